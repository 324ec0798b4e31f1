// Format functions: the format table, recognising a format call in a field text, and
// rendering values (variables, constants, dataset fields) as RTF under their format.
#pragma once

#include <zovrtf/dataset.h>
#include <zovrtf/string.h>
#include <zovrtf/udf_list.h>

#include "language/expression_parser.h"
#include "language/field_format.h"
#include "language/render_context.h"
#include "platform/date_time.h"
#include "platform/numbers.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace zov {

/// A set of result kinds (256 bits, one per possible TZovUDFResultType value).
class TZovUDFResultTypes {
public:
    constexpr TZovUDFResultTypes() = default;
    /// The set of the listed kinds.
    constexpr TZovUDFResultTypes(std::initializer_list<TZovUDFResultType> kinds) {
        for (auto k : kinds)
            Include(k);
    }
    /// True when the kind is in the set.
    constexpr bool Contains(TZovUDFResultType k) const {
        auto n = static_cast<unsigned>(k);
        return (FWords[n / 64] >> (n % 64)) & 1U;
    }
    /// Adds a kind.
    constexpr void Include(TZovUDFResultType k) {
        auto n = static_cast<unsigned>(k);
        FWords[n / 64] |= uint64_t{1} << (n % 64);
    }
    /// True when no kind is in the set.
    constexpr bool Empty() const {
        return FWords[0] == 0 && FWords[1] == 0 && FWords[2] == 0 && FWords[3] == 0;
    }
    constexpr bool operator==(const TZovUDFResultTypes&) const = default;

private:
    std::array<uint64_t, 4> FWords{};
};

/// One format function: number, upper-case name, argument counts, the result kinds of a
/// call it may format, and how a number format writes its value.
struct TZovBaseFormatIDs {
    int32_t id;
    std::u16string_view name;
    int32_t argmin;
    int32_t argmax;
    TZovUDFResultTypes argtype;
    bool isfloat;
    TFloatFormat floatformat;
};

/// Format numbers; each is its row's position in ZovBaseFormatsArr.
inline constexpr int32_t zovfmtNOFORMAT = 0;
inline constexpr int32_t zovfmtFEXP = 1;
inline constexpr int32_t zovfmtFFIX = 2;
inline constexpr int32_t zovfmtFNUM = 3;
inline constexpr int32_t zovfmtFCUR = 4;
inline constexpr int32_t zovfmtFIMG = 5;
inline constexpr int32_t zovfmtFLNK = 6;
inline constexpr int32_t zovfmtFFIXR = 7;
inline constexpr int32_t zovfmtFNUMR = 8;
inline constexpr int32_t zovfmtFDTM = 9;
inline constexpr int32_t zovfmtFBOOL = 10;
inline constexpr int32_t zovfmtFRTF = 11;

/// The format functions; the row at position i has id i.
inline constexpr std::array<TZovBaseFormatIDs, 12> ZovBaseFormatsArr{{
    {zovfmtNOFORMAT, u"NOFORMAT", 1, 1, {}, false, TFloatFormat::ffGeneral},
    {zovfmtFEXP, u"FEXP", 1, 2, {udfrTZovReportVariable}, true, TFloatFormat::ffExponent},
    {zovfmtFFIX, u"FFIX", 1, 2, {udfrTZovReportVariable}, true, TFloatFormat::ffFixed},
    {zovfmtFNUM, u"FNUM", 1, 2, {udfrTZovReportVariable}, true, TFloatFormat::ffNumber},
    {zovfmtFCUR, u"FCUR", 1, 2, {udfrTZovReportVariable}, true, TFloatFormat::ffCurrency},
    {zovfmtFIMG,
     u"FIMG",
     1,
     2,
     {udfrTZovReportVariable, udfrTPicture},
     false,
     TFloatFormat::ffGeneral},
    {zovfmtFLNK, u"FLNK", 1, 1, {udfrTZovReportVariable}, false, TFloatFormat::ffGeneral},
    {zovfmtFFIXR, u"FFIXR", 1, 2, {udfrTZovReportVariable}, true, TFloatFormat::ffFixed},
    {zovfmtFNUMR, u"FNUMR", 1, 2, {udfrTZovReportVariable}, true, TFloatFormat::ffNumber},
    {zovfmtFDTM, u"FDTM", 2, 2, {udfrTZovReportVariable}, false, TFloatFormat::ffGeneral},
    {zovfmtFBOOL, u"FBOOL", 1, 1, {udfrTZovReportVariable}, false, TFloatFormat::ffGeneral},
    {zovfmtFRTF, u"FRTF", 1, 1, {udfrTZovReportVariable}, false, TFloatFormat::ffGeneral},
}};

namespace format_table_checks {
constexpr bool IsUpperName(std::u16string_view n) {
    if (n.empty()) return false;
    for (char16_t c : n)
        if (c < u'A' || c > u'Z') return false;
    return true;
}
constexpr bool TableIsConsistent() {
    for (std::size_t i = 0; i < ZovBaseFormatsArr.size(); ++i) {
        const auto& r = ZovBaseFormatsArr[i];
        if (r.id != static_cast<int32_t>(i) || !IsUpperName(r.name)) return false;
        if (r.argmin < 1 || r.argmin > r.argmax || r.argmax > 2) return false;
        // Only number formats pick a float-to-text kind.
        if (!r.isfloat && r.floatformat != TFloatFormat::ffGeneral) return false;
        if (r.isfloat && r.floatformat == TFloatFormat::ffGeneral) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (ZovBaseFormatsArr[j].name == r.name) return false;
    }
    // NOFORMAT formats nothing, so no call may carry it.
    return ZovBaseFormatsArr[zovfmtNOFORMAT].argtype.Empty();
}
} // namespace format_table_checks
static_assert(format_table_checks::TableIsConsistent(),
              "format rows: id = position, unique upper-case names, sane argument counts");

/// The row of a format number, or null outside the table.
constexpr const TZovBaseFormatIDs* FormatRow(int32_t fmtnumber) {
    if (fmtnumber < 0 || fmtnumber >= static_cast<int32_t>(ZovBaseFormatsArr.size()))
        return nullptr;
    return &ZovBaseFormatsArr[static_cast<std::size_t>(fmtnumber)];
}
/// True for the number formats (FEXP, FFIX, FNUM, FCUR, FFIXR, FNUMR).
constexpr bool IsFloatFormat(int32_t fmtnumber) {
    const TZovBaseFormatIDs* row = FormatRow(fmtnumber);
    return row != nullptr && row->isfloat;
}

/// Renders values of a run under their formats and recognises format calls, through the run's
/// render context (output writer, settings, command-stream texts, document tables).
class TZovValueRender {
public:
    /// A renderer for one run context, which must outlive it.
    explicit TZovValueRender(TZovRenderContext& run);
    virtual ~TZovValueRender() = default;
    TZovValueRender(const TZovValueRender&) = delete;
    TZovValueRender& operator=(const TZovValueRender&) = delete;

    // ---- compile time ----

    /// Splits the text between a call's brackets into arguments (blanks kept, texts quoted by
    /// the given quote tests kept whole); false when the brackets are unbalanced, List then
    /// holds the arguments up to the fault. An empty or blank text gives no arguments.
    static bool SplitArgs(std::u16string_view s, std::vector<String>& List,
                          const TZovQuoteTests& quotes);
    /// Recognises a format call such as FFIX(x, 10:2). On success s becomes the first
    /// argument (untrimmed), Result the format, and true is returned; otherwise s is left
    /// alone, Result is the empty format and false is returned. FDTM's pattern text goes into
    /// the command stream's string table. Raises EIllegalFunctionUse for a malformed call and
    /// EConvertError for a parameter that is not an integer.
    bool CheckFormat(String& s, TZovFieldFormat& Result);
    /// The text of a date constant {YYYY-MM-DD} in the process-wide short date format;
    /// EConvertError for pieces that are not a date.
    static String DateConstToStr(std::u16string_view s);

    // ---- execution time ----

    /// A number text under a number format; text that is not a number is left unchanged.
    void MakeFloatString(String& s, const TZovFieldFormat& fmt) const;
    /// The text of the number format row gives v; empty when zeros are cleared.
    String FloatFormatText(long double v, const TZovBaseFormatIDs& row,
                           const TZovFieldFormat& fmt) const;
    /// The same into text, whose room is kept.
    void FloatFormatInto(String& text, long double v, const TZovBaseFormatIDs& row,
                         const TZovFieldFormat& fmt) const;
    /// Writes a text value under fmt, followed by soutrtf.
    void WriteVarRTF(String s, const TZovFieldFormat& fmt, const String& soutrtf);
    /// Writes a number under a number format, followed by soutrtf: what WriteVarRTF writes for
    /// a text that reads as the number.
    void WriteNumberRTF(long double v, const TZovFieldFormat& fmt, const String& soutrtf);
    /// The text of a dataset field under fmt (boolean fields always give TrueValue or
    /// FalseValue).
    String GetFieldString(TZovField& Fld, const TZovFieldFormat& fmt);
    /// Writes a dataset field under fmt, followed by soutrtf; graphic fields are pictures
    /// whatever the format.
    void WriteFieldRTF(TZovField& Fld, TZovFieldFormat fmt, const String& soutrtf);
    /// Writes a constant field: kind 2 number, 3 string (text without its quotes), 4 boolean
    /// (FBOOL when it has no format), 5 date {YYYY-MM-DD}.
    void WriteConstRTF(int32_t kind, const String& text, TZovFieldFormat fmt,
                       const String& soutrtf);
    /// Writes the result of an expression field by its kind, soutrtf after it: no value writes
    /// soutrtf alone, a report variable its text under fmt, a picture its picture group, a
    /// memory stream its bytes from the start (nothing when empty).
    void WriteResultRTF(const TZovUDFResult& result, const TZovFieldFormat& fmt,
                        const String& soutrtf);
    /// Writes s ("address|caption", "address" or "|...") as an RTF HYPERLINK field, then
    /// soutrtf.
    void WriteLink(std::u16string_view s, const String& soutrtf);
    /// Writes "\lang" + Lang + " " + the RTF of text + soutrtf.
    void WriteStandard(std::u16string_view text, const String& soutrtf);
    /// The FDTM pattern of fmt: the stored text trimmed; a quoted text without its quotes, an
    /// unquoted one names a report variable whose text is the pattern. Valid until the next
    /// call.
    std::u16string_view DateTimePattern(const TZovFieldFormat& fmt);
    /// Forgets what the last run's stored texts gave.
    void NewRun() {
        FQuotedPatternNumber = -1;
        FDatePatternNumber = -1;
    }

protected:
    /// FIMG of a text value: s names a picture file. Writes the picture, then soutrtf; a file
    /// that cannot be loaded writes "#Can't load file " and its name as text instead.
    virtual void WriteGraphicVarRTF(const String& s, const TZovFieldFormat& fmt,
                                    const String& soutrtf);
    /// FIMG of a dataset field, or a graphic field under any format. Writes the picture,
    /// then soutrtf; a null field or one of 20 bytes or fewer writes soutrtf alone. Raises
    /// EInvalidCast for a field that is no blob and EInvalidGraphic for undecodable bytes.
    virtual void WriteGraphicRTF(TZovField& Fld, const TZovFieldFormat& fmt, const String& soutrtf);
    /// A picture object as a picture group, without soutrtf: a Windows metafile under
    /// eoGraphicsWmfCompatible, else an enhanced one; data as \bin under eoGraphicsBinary.
    virtual void WritePictureRTF(TZovPicture& picture, const TZovFieldFormat& fmt);
    /// FRTF of a text value: inserts the RTF fragment into the current output, merging its
    /// fonts, colours and styles into the report's tables; its last paragraph mark is kept
    /// only under eoKeepFrtfPar. The caller writes soutrtf afterwards.
    virtual void InsertRtfFragment(const String& RtfContent);
    /// FRTF of a dataset field: the same for the field's text, inserted as bytes in the ANSI
    /// code page.
    virtual void InsertRtfFieldFragment(const String& RtfContent);

    /// Writes report text through the output writer.
    void Write(std::u16string_view s);

private:
    String BooleanText(std::u16string_view s) const;
    String FormatDateText(std::u16string_view text, const TZovFieldFormat& fmt);
    [[noreturn]] static void RaiseUnknownFormat(int32_t fmtnumber);

    TZovRenderContext& FRun;
    TZovBaseRTFReport& FReport; ///< the run's report, the same for the renderer's life
    String FPattern;            ///< what DateTimePattern gave last, its buffer kept
    // A quoted pattern, the same for every value of the run: its stored text's number.
    int32_t FQuotedPatternNumber = -1;
    String FQuotedPattern;
    std::optional<TDateTimePattern> FDatePattern; ///< the date pattern of the last FDTM field
    int32_t FDatePatternNumber = -1; ///< the quoted pattern's number FDatePattern was read from
    std::string FRtfText;            ///< the RTF of a value's text, its buffer kept
    std::optional<int32_t> FRtfLang; ///< the language of the \langN FRtfText starts with
    std::size_t FRtfPrefix = 0;      ///< the length of that
    String FFieldText;  ///< a field's text where the field does not hold it, its buffer kept
    String FNumberText; ///< a formatted number, its buffer kept
};

} // namespace zov
