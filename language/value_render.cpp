#include "language/value_render.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/variables.h>
#include <zovrtf/zovrtf.h>

#include "platform/char_class.h"
#include "platform/date_time.h"
#include "rtf/fragment_merge.h"
#include "rtf/fragment_stream.h"
#include "rtf/picture_writer.h"
#include "rtf/text_encoding.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <variant>

namespace zov {

namespace {

std::u16string_view TrimRightView(std::u16string_view s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] <= u' ')
        --e;
    return s.substr(0, e);
}

String TrimRight(std::u16string_view s) {
    return String(TrimRightView(s));
}

// A format parameter piece: decimal digits with optional leading blanks, as a 32-bit value.
int32_t ParamToInt(std::u16string_view text) {
    int64_t v = StrToInt64(text);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EConvertError(u"'" + String(text) + u"' is not a valid integer value");
    return static_cast<int32_t>(v);
}

// A parameter of a number format or FIMG: digits and blanks, with colons only inside.
bool ParamCharsAllowed(std::u16string_view param) {
    for (std::size_t i = 0; i < param.size(); ++i) {
        char16_t c = param[i];
        if (Digit(c) || c == u' ') continue;
        if (c == u':' && i != 0 && i + 1 != param.size()) continue;
        return false;
    }
    return true;
}

// Lets an inserted fragment ask whether the report is inside a table and read and rebuild
// the report's font, colour and style lists.
class TZovReportFragmentOwner : public TZovFragmentOwner {
public:
    TZovReportFragmentOwner(bool inTable, TZovStringList& fonts, TZovStringList& colors,
                            TZovStringList& styles, TZovFragmentLists& lists)
        : FInTable(inTable), FFonts(fonts), FColors(colors), FStyles(styles), FLists(lists) {}
    bool InTable() const override { return FInTable; }
    TZovStringList& FragmentFonts() override { return FFonts; }
    TZovStringList& FragmentColors() override { return FColors; }
    TZovStringList& FragmentStyles() override { return FStyles; }
    TZovFragmentLists* FragmentLists() override { return &FLists; }

private:
    bool FInTable; // the report stays in or out of its table while a fragment goes in
    TZovStringList& FFonts;
    TZovStringList& FColors;
    TZovStringList& FStyles;
    TZovFragmentLists& FLists;
};

} // namespace

TZovValueRender::TZovValueRender(TZovRenderContext& run) : FRun(run), FReport(run.Report()) {}

// ---- compile time ----

namespace {

// SplitArgs, which gives add each argument as a view of s.
template <class TAdd>
bool SplitArgsBy(std::u16string_view s, const TZovQuoteTests& quotes, TAdd add) {
    if (TrimView(s).empty()) return true;
    int32_t depth = 0;
    bool inQuote = false;
    char16_t openQuote = u' ';
    // An argument is the text between two commas outside brackets and quotes; a comma stands
    // after the last one.
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        const char16_t c = i < s.size() ? s[i] : u',';
        if (inQuote) {
            if (quotes.RightQuote(openQuote, c)) inQuote = false;
        } else if (quotes.LeftQuote(c)) {
            inQuote = true;
            openQuote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (--depth < 0) {
                add(s.substr(start, i - start));
                return false;
            }
        } else if (c == u',' && depth == 0) {
            add(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // An unclosed bracket or quote swallowed the final comma: the unfinished argument is
    // kept (without that comma) rather than dropped.
    if (inQuote || depth > 0) add(s.substr(start));
    return depth == 0;
}

} // namespace

bool TZovValueRender::SplitArgs(std::u16string_view s, std::vector<String>& List,
                                const TZovQuoteTests& quotes) {
    List.clear();
    // Calls take few arguments: room for them is taken once.
    if (!TrimView(s).empty()) List.reserve(4);
    return SplitArgsBy(s, quotes, [&List](std::u16string_view arg) { List.emplace_back(arg); });
}

bool TZovValueRender::CheckFormat(String& s, TZovFieldFormat& Result) {
    Result = TZovFieldFormat{};
    if (s.empty()) return false;
    // p is 0-based here: the first character that is not an ASCII letter.
    std::size_t p = 0;
    while (p < s.size() && IsLetter(s[p]))
        ++p;
    if (p >= s.size() || s[p] != u'(' || p + 3 > s.size() || s.back() != u')') return false;
    const std::u16string_view name = std::u16string_view(s).substr(0, p);
    const TZovBaseFormatIDs* row = nullptr;
    for (const auto& r : ZovBaseFormatsArr) {
        if (EqualsAsciiNoCase(r.name, name)) {
            row = &r;
            break;
        }
    }
    if (row == nullptr || row->id == zovfmtNOFORMAT) return false;

    // A format takes two arguments at most: the rest are only counted.
    std::array<std::u16string_view, 2> args;
    int32_t count = 0;
    if (!SplitArgsBy(std::u16string_view(s).substr(p + 1, s.size() - p - 2), FRun.QuoteTests(),
                     [&](std::u16string_view arg) {
                         if (count < static_cast<int32_t>(args.size()))
                             args[static_cast<size_t>(count)] = arg;
                         ++count;
                     }))
        throw EIllegalFunctionUse(u"Brackets balance violation in format function " + s);
    if (count < row->argmin)
        throw EIllegalFunctionUse(u"Illegal format function use: " + s +
                                  u" - number of arguments is less than minimum required");
    if (count > row->argmax)
        throw EIllegalFunctionUse(u"Illegal format function use: " + s +
                                  u" - number of arguments is more than maximum allowed");

    // Views of s, which changes only at the end.
    const std::u16string_view first = args[0];
    const std::optional<std::u16string_view> param =
        count == 2 ? std::optional<std::u16string_view>(args[1]) : std::nullopt;
    int32_t pv = 0; // the part before ":"
    int32_t dv = 0; // the part after ":", or the whole parameter
    if (param && (row->isfloat || row->id == zovfmtFIMG)) {
        if (!ParamCharsAllowed(*param))
            throw EIllegalFunctionUse(u"Illegal use of format function " + String(first) +
                                      u" - cannot understand argument " + String(*param));
        std::size_t colon = param->find(u':');
        if (colon == String::npos) {
            dv = ParamToInt(*param);
        } else {
            pv = ParamToInt(param->substr(0, colon));
            dv = ParamToInt(param->substr(colon + 1));
        }
    }

    Result.fmtnumber = row->id;
    switch (row->id) {
    case zovfmtFEXP:
    case zovfmtFFIX:
    case zovfmtFNUM:
    case zovfmtFFIXR:
    case zovfmtFNUMR:
        if (param) Result.decimals = dv;
        if (pv > 0) Result.precision = pv;
        break;
    case zovfmtFCUR:
        Result.decimals = param ? dv : FRun.FormatSettings().CurrencyDecimals;
        if (pv > 0) Result.precision = pv;
        break;
    case zovfmtFIMG:
        Result.ImgFmt() = !param ? 0 : (pv > 0 ? pv : dv);
        break;
    case zovfmtFDTM:
        Result.NDtStr() = FRun.StoreString(*param);
        break;
    default: // FLNK, FBOOL, FRTF take no parameter
        break;
    }
    CutDownTo(s, first); // a view of s
    return true;
}

String TZovValueRender::DateConstToStr(std::u16string_view s) {
    auto piece = [&](std::size_t pos1, std::size_t len) {
        return pos1 - 1 < s.size() ? s.substr(pos1 - 1, len) : std::u16string_view();
    };
    const int32_t year = ParamToInt(piece(2, 4));
    const int32_t month = ParamToInt(piece(7, 2));
    const int32_t day = ParamToInt(piece(10, 2));
    return DateToStr(EncodeDate(year, month, day), DefaultFormatSettings());
}

// ---- execution time ----

void TZovValueRender::Write(std::u16string_view s) {
    if (!s.empty()) FRun.Write(s); // most fields have no RTF of their own after the value
}

void TZovValueRender::WriteStandard(std::u16string_view text, const String& soutrtf) {
    // The escaped text is ASCII, made as bytes and written as they are. The \langN in front
    // stays in the kept buffer while the language does.
    const int32_t lang = FReport.Lang();
    if (FRtfLang == lang) {
        FRtfText.resize(FRtfPrefix);
    } else {
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, lang).ptr;
        FRtfText.assign("\\lang");
        FRtfText.append(static_cast<const char*>(digits), end);
        FRtfText += ' ';
        FRtfLang = lang;
        FRtfPrefix = FRtfText.size();
    }
    const bool unicode = FReport.UnicodeByDefault();
    if (char* room = FRun.AsciiRoom(FRtfPrefix + MaxRtfTextBytes(text.size()))) {
        // Straight into the output's buffer.
        std::memcpy(room, FRtfText.data(), FRtfPrefix);
        FRun.Wrote(WriteTextRtf(room + FRtfPrefix, text, unicode));
    } else {
        FRtfText.resize(FRtfPrefix + MaxRtfTextBytes(text.size()));
        const char* end = WriteTextRtf(FRtfText.data() + FRtfPrefix, text, unicode);
        FRun.WriteAscii(
            std::string_view(FRtfText.data(), static_cast<size_t>(end - FRtfText.data())));
    }
    Write(soutrtf);
}

void TZovValueRender::MakeFloatString(String& s, const TZovFieldFormat& fmt) const {
    const TZovBaseFormatIDs* row = FormatRow(fmt.fmtnumber);
    if (row == nullptr || !row->isfloat) return;
    if (TrimString(s).empty()) return;
    const TFormatSettings& fs = DefaultFormatSettings();
    String text = s;
    if (fs.DecimalSeparator != u'.') {
        std::size_t dot = text.find(u'.');
        if (dot != String::npos) text[dot] = fs.DecimalSeparator;
    }
    long double v = 0;
    if (!TryStrToFloat(text, v, fs)) return;
    s = FloatFormatText(v, *row, fmt);
}

String TZovValueRender::FloatFormatText(long double v, const TZovBaseFormatIDs& row,
                                        const TZovFieldFormat& fmt) const {
    String text;
    FloatFormatInto(text, v, row, fmt);
    return text;
}

void TZovValueRender::FloatFormatInto(String& text, long double v, const TZovBaseFormatIDs& row,
                                      const TZovFieldFormat& fmt) const {
    const TFormatSettings& fs = DefaultFormatSettings();
    AssignFloatToStrF(text, v, row.floatformat, fmt.precision, fmt.decimals, fs);
    // Only a currency string or a separator can bring blanks; most texts are kept as made.
    if (const std::u16string_view trimmed = TrimView(text); trimmed.size() != text.size())
        CutDownTo(text, trimmed);
    if (ZeroOut(text) && FReport.Options().Contains(eoNumericFormatClearZero)) {
        text.clear();
        return;
    }
    if (row.id == zovfmtFFIXR || row.id == zovfmtFNUMR) {
        std::size_t sep = text.find(fs.DecimalSeparator);
        if (sep == String::npos) {
            text += FReport.DecimalRTerminator();
        } else {
            text[sep] = FReport.DecimalRSeparator();
            int64_t tail = 0;
            if (sep + 1 < text.size() &&
                TryStrToInt64(std::u16string_view(text).substr(sep + 1), tail) && tail == 0) {
                text.resize(sep + 1);
                text[sep] = FReport.DecimalRTerminator();
            }
        }
    }
}

std::u16string_view TZovValueRender::DateTimePattern(const TZovFieldFormat& fmt) {
    if (fmt.precision == FQuotedPatternNumber && fmt.precision >= 0) return FQuotedPattern;
    // Into a buffer kept from value to value.
    FPattern.assign(TrimView(FRun.StoredString(fmt.precision)));
    if (FPattern.empty()) return {};
    if (FRun.IsQuoted(FPattern)) {
        // A stored text stays as it is for the run.
        FQuotedPattern.assign(std::u16string_view(FPattern).substr(1, FPattern.size() - 2));
        FQuotedPatternNumber = fmt.precision;
        return FQuotedPattern;
    }
    FPattern = FReport.VarByName(FPattern).AsString();
    return FPattern;
}

String TZovValueRender::FormatDateText(std::u16string_view text, const TZovFieldFormat& fmt) {
    const TFormatSettings& fs = DefaultFormatSettings();
    const TDateTime dt = StrToDateTime(text, fs);
    return FormatDateTime(DateTimePattern(fmt), dt, fs);
}

String TZovValueRender::BooleanText(std::u16string_view s) const {
    return s == FReport.TrueValue() || EqualsAsciiNoCase(s, u"TRUE") ? FReport.TrueValue()
                                                                     : FReport.FalseValue();
}

void TZovValueRender::RaiseUnknownFormat(int32_t fmtnumber) {
    const TZovBaseFormatIDs* row = FormatRow(fmtnumber);
    throw EIllegalFunctionUse(u"Unknown format function " +
                              (row ? String(row->name) : IntToStr(fmtnumber)));
}

void TZovValueRender::WriteNumberRTF(long double v, const TZovFieldFormat& fmt,
                                     const String& soutrtf) {
    assert(IsFloatFormat(fmt.fmtnumber) && "a number format");
    FloatFormatInto(FNumberText, v, *FormatRow(fmt.fmtnumber), fmt);
    WriteStandard(FNumberText, soutrtf);
}

void TZovValueRender::WriteVarRTF(String s, const TZovFieldFormat& fmt, const String& soutrtf) {
    if (IsFloatFormat(fmt.fmtnumber)) {
        MakeFloatString(s, fmt);
        WriteStandard(s, soutrtf);
        return;
    }
    switch (fmt.fmtnumber) {
    case zovfmtNOFORMAT:
        WriteStandard(s, soutrtf);
        break;
    case zovfmtFIMG:
        WriteGraphicVarRTF(s, fmt, soutrtf);
        break;
    case zovfmtFLNK:
        WriteLink(s, soutrtf);
        break;
    case zovfmtFDTM:
        WriteStandard(FormatDateText(s, fmt), soutrtf);
        break;
    case zovfmtFBOOL:
        WriteStandard(BooleanText(s), soutrtf);
        break;
    case zovfmtFRTF:
        InsertRtfFragment(s);
        Write(soutrtf);
        break;
    default:
        RaiseUnknownFormat(fmt.fmtnumber);
    }
}

String TZovValueRender::GetFieldString(TZovField& Fld, const TZovFieldFormat& fmt) {
    const TZovFieldType type = Fld.DataType();
    if (type == TZovFieldType::ftBoolean)
        return Fld.AsBoolean() ? FReport.TrueValue() : FReport.FalseValue();
    if (type == TZovFieldType::ftDate || type == TZovFieldType::ftDateTime) {
        if (fmt.fmtnumber == zovfmtFDTM) {
            // A missing date is no date: it must not show as day 0 (30 December 1899).
            if (Fld.IsNull()) return String();
            return FormatDateTime(DateTimePattern(fmt), Fld.AsDateTime(), DefaultFormatSettings());
        }
        String text = Fld.AsString();
        const std::size_t blank = text.find(u' ');
        // Past the eighth character the blank separates the time from the date.
        if (blank != String::npos && blank + 1 > 8) text.resize(blank);
        return text;
    }
    if (IsFloatFormat(fmt.fmtnumber)) {
        // A number field gives its number without making its text and reading it back.
        long double v = 0;
        if (Fld.TextNumber(v)) return FloatFormatText(v, *FormatRow(fmt.fmtnumber), fmt);
        String text = TrimRight(Fld.AsString());
        MakeFloatString(text, fmt);
        return text;
    }
    String text = TrimRight(Fld.AsString());
    if (fmt.fmtnumber == zovfmtFDTM) {
        // An empty value has no date to convert; it stays empty.
        if (!TrimString(text).empty()) text = FormatDateText(text, fmt);
    } else if (fmt.fmtnumber == zovfmtFBOOL) {
        text = BooleanText(text);
    }
    return text;
}

namespace {

// A type whose value GetFieldString takes as its text or number, rather than naming it true or
// false or writing it as a date.
bool NotBooleanOrDate(TZovFieldType type) {
    return type != TZovFieldType::ftBoolean && type != TZovFieldType::ftDate &&
           type != TZovFieldType::ftDateTime;
}

} // namespace

void TZovValueRender::WriteFieldRTF(TZovField& Fld, TZovFieldFormat fmt, const String& soutrtf) {
    const TZovFieldType type = Fld.DataType(); // a field's type stays as it is
    if (fmt.fmtnumber == zovfmtFIMG || type == TZovFieldType::ftGraphic) {
        if (fmt.fmtnumber != zovfmtFIMG) fmt = TZovFieldFormat{zovfmtFIMG, 0, fmt.decimals};
        WriteGraphicRTF(Fld, fmt, soutrtf);
        return;
    }
    if (FormatRow(fmt.fmtnumber) == nullptr) RaiseUnknownFormat(fmt.fmtnumber);
    if (fmt.fmtnumber == zovfmtFLNK) {
        WriteLink(Fld.AsString(), soutrtf);
    } else if (fmt.fmtnumber == zovfmtFRTF) {
        InsertRtfFieldFragment(Fld.AsString());
        Write(soutrtf);
    } else if (fmt.fmtnumber == zovfmtFDTM && !Fld.IsNull() &&
               (type == TZovFieldType::ftDate || type == TZovFieldType::ftDateTime)) {
        // GetFieldString's date, made in a kept buffer.
        FFieldText.clear();
        const std::u16string_view pattern = DateTimePattern(fmt);
        // Read once while fields keep asking for the same pattern; a quoted pattern read for
        // this run is known by its number, without comparing it.
        if (FDatePatternNumber < 0 || fmt.precision != FDatePatternNumber ||
            fmt.precision != FQuotedPatternNumber) {
            if (!FDatePattern || FDatePattern->Text() != pattern) FDatePattern.emplace(pattern);
            FDatePatternNumber = fmt.precision == FQuotedPatternNumber ? fmt.precision : -1;
        }
        FDatePattern->Append(FFieldText, Fld.AsDateTime(), DefaultFormatSettings());
        WriteStandard(FFieldText, soutrtf);
    } else if (fmt.fmtnumber == zovfmtNOFORMAT && NotBooleanOrDate(type)) {
        // GetFieldString's text, read in place.
        WriteStandard(TrimRightView(Fld.TextView(FFieldText)), soutrtf);
    } else if (long double v = 0;
               IsFloatFormat(fmt.fmtnumber) && NotBooleanOrDate(type) && Fld.TextNumber(v)) {
        // GetFieldString's number, made in a kept buffer.
        FloatFormatInto(FNumberText, v, *FormatRow(fmt.fmtnumber), fmt);
        WriteStandard(FNumberText, soutrtf);
    } else { // number formats, FDTM, FBOOL
        WriteStandard(GetFieldString(Fld, fmt), soutrtf);
    }
}

void TZovValueRender::WriteConstRTF(int32_t kind, const String& text, TZovFieldFormat fmt,
                                    const String& soutrtf) {
    switch (kind) {
    case 2: {
        // Through a number variable, so the point becomes the locale's decimal separator.
        TZovReportVariable tmp(&FReport);
        tmp.SetLocal(true);
        tmp.SetAsString(text);
        tmp.SetDataType(zovdtNumber);
        WriteVarRTF(tmp.AsString(), fmt, soutrtf);
        break;
    }
    case 3:
        WriteVarRTF(text, fmt, soutrtf);
        break;
    case 4:
        if (fmt.fmtnumber == zovfmtNOFORMAT) fmt.fmtnumber = zovfmtFBOOL;
        WriteVarRTF(text, fmt, soutrtf);
        break;
    case 5:
        WriteVarRTF(DateConstToStr(text), fmt, soutrtf);
        break;
    default:
        assert(false && "WriteConstRTF takes the constant kinds 2 to 5");
    }
}

void TZovValueRender::WriteResultRTF(const TZovUDFResult& result, const TZovFieldFormat& fmt,
                                     const String& soutrtf) {
    if (auto* var = std::get_if<TZovReportVariable*>(&result); var && *var) {
        WriteVarRTF((*var)->AsString(), fmt, soutrtf);
        return;
    }
    if (auto* pic = std::get_if<TZovPicture*>(&result); pic && *pic) {
        WritePictureRTF(**pic, fmt);
    } else if (auto* ms = std::get_if<MemoryStream*>(&result); ms && *ms) {
        FRun.WriteBytes((*ms)->Bytes());
    }
    Write(soutrtf);
}

void TZovValueRender::WriteLink(std::u16string_view s, const String& soutrtf) {
    std::u16string_view address = s;
    std::u16string_view shown;
    const std::size_t bar = s.find(u'|');
    if (bar == 0) {
        address = {};
    } else if (bar != std::u16string_view::npos) {
        address = s.substr(0, bar);
        shown = s.substr(bar + 1);
    }
    if (shown.empty()) shown = address;
    // The instruction opens its own group: some readers know a link only in that shape.
    Write(u"{\\field{\\*\\fldinst{ HYPERLINK \"" + FReport.txt2rtf(address) +
          u"\" }}{\\fldrslt \\lang" + IntToStr(FReport.Lang()) + u" " + FReport.txt2rtf(shown) +
          u"}}" + soutrtf);
}

// ---- pictures and fragments ----

void TZovValueRender::WriteGraphicVarRTF(const String& s, const TZovFieldFormat& fmt,
                                         const String& soutrtf) {
    TZovPicture picture;
    try {
        picture.LoadFromFile(s);
    } catch (const Exception&) {
        // A picture file that cannot be read is reported in the document; the report goes on.
        Write(FReport.txt2rtf(u"#Can't load file " + s) + soutrtf);
        return;
    } catch (const std::bad_alloc&) {
        Write(FReport.txt2rtf(u"#Can't load file " + s) + soutrtf);
        return;
    }
    WritePictureRTF(picture, fmt);
    Write(soutrtf);
}

void TZovValueRender::WriteGraphicRTF(TZovField& Fld, const TZovFieldFormat& fmt,
                                      const String& soutrtf) {
    const std::string bytes = Fld.BlobBytes(); // EInvalidCast for a field that is no blob
    // Twenty bytes or fewer cannot be a picture: the field counts as empty.
    if (Fld.IsNull() || bytes.size() <= 20) {
        Write(soutrtf);
        return;
    }
    // GIF and JPEG bytes are told apart by their headers, so one decoder call serves both.
    TZovPicture picture;
    try {
        picture.LoadFromBytes(std::string_view(bytes));
    } catch (const EInvalidGraphic& e) {
        throw EInvalidGraphic(u"Field " + Fld.FieldName() + u" holds no readable picture: " +
                              e.Message());
    }
    if (!picture.Empty()) WritePictureRTF(picture, fmt);
    Write(soutrtf);
}

void TZovValueRender::WritePictureRTF(TZovPicture& picture, const TZovFieldFormat& fmt) {
    TZovPictureTarget target;
    target.Out = FRun.Out();
    target.Binary = FReport.Options().Contains(eoGraphicsBinary);
    target.FormatIndex = fmt.fmtnumber == zovfmtFIMG ? fmt.precision : 0;
    target.OnImageFormat = &FRun.OnImageFormat();
    target.Palette = &FReport.ColorTable();
    target.Colors = &FRun.Colors();
    if (FReport.Options().Contains(eoGraphicsWmfCompatible)) {
        WritePictureWMF(picture, target);
    } else {
        WritePicture(picture, target);
    }
}

void TZovValueRender::InsertRtfFragment(const String& RtfContent) {
    if (FRun.Out() == nullptr) return;
    TZovReportFragmentOwner owner(FReport.InTable(), FRun.Fonts(), FRun.Colors(), FRun.Styles(),
                                  FRun.FragmentLists());
    if (FReport.Options().Contains(eoKeepFrtfPar))
        InsertRtfMemo(owner, *FRun.Out(), RtfContent);
    else
        InsertRtfMemoPar(owner, *FRun.Out(), RtfContent);
}

void TZovValueRender::InsertRtfFieldFragment(const String& RtfContent) {
    if (FRun.Out() == nullptr) return;
    TZovReportFragmentOwner owner(FReport.InTable(), FRun.Fonts(), FRun.Colors(), FRun.Styles(),
                                  FRun.FragmentLists());
    MemoryStream bytes(StringToAnsi(RtfContent));
    if (FReport.Options().Contains(eoKeepFrtfPar))
        InsertRtfMemoStream(owner, *FRun.Out(), bytes);
    else
        InsertRtfMemoStreamPar(owner, *FRun.Out(), bytes);
}

} // namespace zov
