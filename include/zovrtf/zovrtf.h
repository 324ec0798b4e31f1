// The report component: TZovBaseReport, TZovBaseRTFReport and TZovRTF.
#pragma once

#include <zovrtf/dataset.h>
#include <zovrtf/exceptions.h>
#include <zovrtf/image_format.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/string.h>
#include <zovrtf/udf_list.h>
#include <zovrtf/variables.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zov {

struct TZovRowContent;
struct TZovCmItem;
struct TZovCommandStream;
struct TZovRunState;
struct TZovScanState;
struct TZovTemplateCursor;
struct TZovFieldFormat;
class TZovQuoteTests;
class TZovScanInfo;
class TZovScans;
class TZovValueRender;
class TZovRunContext;
class TZovRenderContext;
struct TZovFragmentLists;
struct TZovDocumentTables;
class TZovOutputTargets;

/// The datasets of a run, in alias order (A, B, ...).
using arrdataset = std::vector<TZovDataSet*>;
/// Template bytes.
using ByteArray = std::vector<uint8_t>;

/// Options of a report; the values are the bit numbers in Options.
enum class TZovRTFOption : uint8_t {
    eoGraphicsWmfCompatible = 0,  ///< pictures are written as metafiles
    eoGraphicsBinary = 1,         ///< picture data as raw binary instead of hexadecimal
    eoClearMissedFields = 2,      ///< a field naming something missing disappears
    eoDotAsColon = 3,             ///< alias.field reads like alias:field
    eoNumericFormatClearZero = 4, ///< number formats write nothing for zero
    eoKeepFrtfPar = 5,            ///< inserted RTF fragments keep their final paragraph mark
    eoProcessFormFields = 6,      ///< form-field groups are scanned for fields
};
using enum TZovRTFOption;

/// A set of TZovRTFOption.
class TZovRTFOptions {
public:
    constexpr TZovRTFOptions() = default;
    /// The set of the listed options.
    constexpr TZovRTFOptions(std::initializer_list<TZovRTFOption> options) {
        for (auto o : options)
            Include(o);
    }
    /// True when the option is in the set.
    constexpr bool Contains(TZovRTFOption o) const { return (FBits >> static_cast<int>(o)) & 1U; }
    /// Adds an option.
    constexpr void Include(TZovRTFOption o) { FBits |= 1U << static_cast<int>(o); }
    /// Removes an option.
    constexpr void Exclude(TZovRTFOption o) { FBits &= ~(1U << static_cast<int>(o)); }
    /// The bits, option n at bit n.
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool operator==(const TZovRTFOptions&) const = default;

private:
    uint32_t FBits = 0;
};

/// An RGB colour; a new colour is black.
class TZovColor {
public:
    uint8_t fr = 0, fg = 0, fb = 0;
    TZovColor() = default;
    /// The colour of three components.
    TZovColor(uint8_t r, uint8_t g, uint8_t b) : fr(r), fg(g), fb(b) {}
    /// fb * 65536 + fg * 256 + fr.
    uint32_t GetColor() const { return (uint32_t{fb} << 16) | (uint32_t{fg} << 8) | fr; }
    /// Stores bits 16-23 in fb, 8-15 in fg and 0-7 in fr.
    void SetColor(uint32_t value) {
        fb = static_cast<uint8_t>(value >> 16);
        fg = static_cast<uint8_t>(value >> 8);
        fr = static_cast<uint8_t>(value);
    }
    void SetFr(uint8_t v) { fr = v; }
    void SetFg(uint8_t v) { fg = v; }
    void SetFb(uint8_t v) { fb = v; }
    bool operator==(const TZovColor&) const = default;
};
using TZovColorArray = std::vector<TZovColor>;

/// A segment of the temporary output and the document table written after it.
struct TZovOutTabRec {
    int32_t n1 = 0; ///< start offset
    int32_t n2 = 0; ///< end offset (exclusive)
    int32_t id = 0; ///< -17 fonts, -18 colours, -19 stylesheet, -20 document information, 0 none
};
using TZovOutTabArray = std::vector<TZovOutTabRec>;

/// A list of texts.
class TZovStringList {
public:
    /// Number of entries.
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    /// Appends an entry and returns its index.
    int32_t Add(String s) {
        FItems.push_back(std::move(s));
        return Count() - 1;
    }
    /// The entry at index.
    const String& operator[](int32_t i) const { return FItems.at(static_cast<size_t>(i)); }
    /// The entry at index, writable.
    String& operator[](int32_t i) { return FItems.at(static_cast<size_t>(i)); }
    /// Removes every entry.
    void Clear() { FItems.clear(); }
    /// The entries.
    const std::vector<String>& Items() const { return FItems; }

private:
    std::vector<String> FItems;
};
/// The output font table, one complete font group per entry.
class TZovFontStringList : public TZovStringList {};
/// The output colour table, one colour definition per entry.
class TZovColorStringList : public TZovStringList {
public:
    /// The colour number of an entry ("\red R\green G\blue B;", letter case ignored);
    /// adds it, after the automatic colour ";" when the list is empty, when missing.
    int32_t UseColor(const String& s);
};

/// A stack of 32-bit integers; Pop of an empty stack gives 0.
class TZovIntStack {
public:
    void Push(int32_t v) { FItems.push_back(v); }
    int32_t Pop() {
        if (FItems.empty()) return 0;
        int32_t v = FItems.back();
        FItems.pop_back();
        return v;
    }
    void Clear() { FItems.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

private:
    std::vector<int32_t> FItems;
};

/// The generic report: template, output targets, command stream, true/false texts,
/// the function list link.
class TZovBaseReport : protected TZovUDFListClient {
public:
    TZovBaseReport();
    virtual ~TZovBaseReport();
    TZovBaseReport(const TZovBaseReport&) = delete;
    TZovBaseReport& operator=(const TZovBaseReport&) = delete;

    /// The interface version, 310.
    static constexpr int32_t Version() { return 310; }

    /// Template file name.
    const String& InFile() const { return FInFile; }
    /// Sets the template file; a new name makes the report forget a template buffer.
    void SetInFile(const String& value);
    void SetInFile(std::string_view utf8) { SetInFile(FromUtf8(utf8)); }
    /// Output file name.
    const String& OutFile() const { return FOutFile; }
    /// Sets the output file name.
    void SetOutFile(const String& value) { FOutFile = value; }
    void SetOutFile(std::string_view utf8) { SetOutFile(FromUtf8(utf8)); }
    /// Text of the true value ("True").
    const String& TrueValue() const { return FTrueValue; }
    void SetTrueValue(const String& value) { FTrueValue = value; }
    /// Text of the false value ("False").
    const String& FalseValue() const { return FFalseValue; }
    void SetFalseValue(const String& value) { FFalseValue = value; }
    /// Characters above 255 of text values are written as Unicode escapes.
    bool UnicodeByDefault() const { return FUnicodeByDefault; }
    void SetUnicodeByDefault(bool value) { FUnicodeByDefault = value; }
    /// Terminator character of FFIXR and FNUMR ("=").
    char16_t DecimalRTerminator() const { return FDecimalRTerminator; }
    void SetDecimalRTerminator(char16_t c) { FDecimalRTerminator = c; }
    /// Separator character of FFIXR and FNUMR ("-").
    char16_t DecimalRSeparator() const { return FDecimalRSeparator; }
    void SetDecimalRSeparator(char16_t c) { FDecimalRSeparator = c; }
    /// The linked user-defined function list, or null.
    TZovUDFList* UDFList() const { return FUDFList; }
    /// Links a function list (not owned); raises EIllegalFunctionUse during a run or for
    /// a list of another version.
    void SetUDFList(TZovUDFList* value);
    /// Called after a successful run with the component as sender.
    std::function<void(TZovBaseReport* Sender)> OnFinished;

    /// Uses the given bytes as the template (copied); raises EIOError during a run.
    void SetTemplateBuffer(const void* Buffer, int32_t Size);
    /// Uses the bytes as the template, taken over without a copy; raises EIOError during a run.
    void SetTemplateBuffer(ByteArray Bytes);
    /// Forgets a template buffer.
    void FreeTemplate();
    /// True while a run is in progress.
    bool Executing() const;

    /// The index of a dataset alias in the current run, or -1.
    virtual int32_t CtoN(const String& c) const;
    /// Asks the shell to open a file; returns its result code (32 or less is a failure).
    virtual int32_t ShellOpenFile(const String& FileName, int32_t ShowCmd);
    /// Creates an empty unique file in the temporary directory and returns its name.
    String CreateTmpFileName(const String& Prefix);

    /// The report variables; hosts may edit the rows directly.
    TZovVarList& VarList() { return FVarList; }
    const TZovVarList& VarList() const { return FVarList; }
    /// Replaces the rows with copies of value's rows, each with its type.
    void SetVarList(const TZovVarList& value);
    /// The shared accessor, re-targeted to VarName and returned; every call returns the same
    /// object and nothing is checked until it is used.
    TZovReportVariable& VarByName(const String& VarName);
    TZovReportVariable& VarByName(std::string_view VarName) { return VarByName(FromUtf8(VarName)); }
    /// Adds a boolean variable written as SetAsBoolean writes it. CreateVar raises EIOError
    /// "Can't add report variable " + Name + " - variable already exists" when GetVarNumber(Name)
    /// finds a row; the row's name is Name trimmed.
    template <std::same_as<bool> B> void CreateVar(const String& Name, B Value) {
        CreateBooleanVar(Name, Value);
    }
    /// Adds a string variable.
    void CreateVar(const String& Name, const String& Value);
    /// Adds a number variable written as SetAsFloat writes it.
    void CreateVar(const String& Name, double Value);
    /// Adds a number variable written as SetAsFloat writes it.
    void CreateVar(const String& Name, long double Value);
    /// Adds a date-time variable: the date form when IgnoreTime, else the date-time form.
    void CreateVar(const String& Name, TDateTime Value, bool IgnoreTime);
    /// Adds a number variable holding an integer's decimal text.
    template <ZovIntegerValue I> void CreateVar(const String& Name, I Value) {
        CreateIntegerVar(Name, static_cast<int64_t>(Value));
    }
    /// The UTF-8 forms of CreateVar.
    template <std::same_as<bool> B> void CreateVar(std::string_view Name, B Value) {
        CreateBooleanVar(FromUtf8(Name), Value);
    }
    void CreateVar(std::string_view Name, std::string_view Value) {
        CreateVar(FromUtf8(Name), FromUtf8(Value));
    }
    void CreateVar(std::string_view Name, double Value) { CreateVar(FromUtf8(Name), Value); }
    void CreateVar(std::string_view Name, long double Value) { CreateVar(FromUtf8(Name), Value); }
    void CreateVar(std::string_view Name, TDateTime Value, bool IgnoreTime) {
        CreateVar(FromUtf8(Name), Value, IgnoreTime);
    }
    template <ZovIntegerValue I> void CreateVar(std::string_view Name, I Value) {
        CreateIntegerVar(FromUtf8(Name), static_cast<int64_t>(Value));
    }
    /// Deletes the first row named Name; an unknown name is ignored.
    void FreeVar(const String& Name);
    void FreeVar(std::string_view Name) { FreeVar(FromUtf8(Name)); }
    /// Deletes every row and empties the shared accessor's name.
    void ClearVars();
    /// The number (1-based) of the first row whose name equals ident, ASCII case ignored; 0
    /// when none.
    int32_t GetVarNumber(std::u16string_view ident) const;
    int32_t GetVarNumber(std::string_view ident) const { return GetVarNumber(FromUtf8(ident)); }
    /// The value text of row number (1-based); EListError when there is no such row.
    String GetVarByNumber(int32_t number) const;
    /// The type of row number (1-based); EListError when there is no such row.
    TZovDataType GetVarTypeByNumber(int32_t number) const;
    /// Writes the "VarDataTypes" block: the row count and one type code per row, 32-bit
    /// little-endian.
    void WriteVarDataType(Stream& s) const;
    /// Reads the "VarDataTypes" block and sets the rows' types. Raises EInOutError
    /// "Stream read error" for short data and EListError when the count exceeds the rows;
    /// the list is unchanged then.
    void ReadVarDataType(Stream& s);
    /// Name of the persisted type block.
    static constexpr std::u16string_view VarDataTypesName = u"VarDataTypes";

protected:
    void UDFListRemoved(TZovUDFList* list) override;

    void CreateBooleanVar(const String& Name, bool Value);
    void CreateIntegerVar(const String& Name, int64_t Value);
    /// Appends Trim(Name)=text with its type unless GetVarNumber(Name) finds a row.
    void AddVar(const String& Name, String text, TZovDataType t);

    // Template bytes (1-based positions).
    void ReadFileBody();
    void CheckRtfSignature();
    void IncPnt(int32_t delta);
    bool FileEof() const;

    // Output targets.
    // A run makes many short writes: they gather in a buffer in front of the target, which
    // every other use of the target empties first (Outf, SetOutfTarget, FlushOut).
    void wr(std::u16string_view s);
    void wrBytes(std::string_view bytes);
    void wrBlock(const ByteArray& Arb, int32_t index, int32_t ln);
    /// The current target, with every byte written so far in it.
    Stream* Outf();
    void SetOutfTarget(Stream* target);
    void FlushOut();
    void SetOutfToNil() { SetOutfTarget(nullptr); }
    void SetOutfToTmp();
    /// Makes the final target current: the host's stream, the pipe or device OutFile names,
    /// or a new temporary file beside the file OutFile names.
    void SetOutf();
    void FreeOutf();
    /// Puts the finished report in place; raises when it cannot be written completely.
    void CommitOutf();
    /// In file mode: finds what OutFile names and deletes an earlier report there.
    void PrepareOutFile();
    /// Creates the temporary stream of the execution pass. Its head stays in memory; when the
    /// head ends, assembledSize gives the size the head takes in the report, its tables in.
    void CreateTmpStream(std::function<int64_t(const std::vector<uint8_t>& head)> assembledSize);
    void FreeTmpStream();
    /// The temporary stream, with every byte written to it so far; null outside a run.
    Stream* TmpStream();
    /// Ends the memory part of the temporary stream; nothing for a stream wholly in memory.
    void EndTmpHead();
    /// The temporary stream's bytes that are kept in memory, or null when all of it is.
    const std::vector<uint8_t>* TmpHead() const;
    /// In file mode, when what follows the temporary stream's head already lies where it
    /// belongs in the report file: writes the assembled head before it and puts the file in
    /// place. False, with nothing done, otherwise.
    bool CommitInPlace(const MemoryStream& assembledHead);

    // Command stream.
    void CreateCmStream();
    void FreeCmStream();
    void SeekToBeginCmStream();
    int32_t CmStoreString(std::u16string_view s);
    String CmGetString(int32_t n) const;
    void CmSaveItemInfo(int32_t id, int32_t skipbytes, int32_t cmfpnt);
    void CmSaveItemPos();
    void CmReadItemInfo();
    void CmReadItemPos();
    void CmSaveBegin();
    void CmSaveEnd();
    void CmWriteInt(int32_t v);
    int32_t CmReadInt();
    uint16_t CmReadWord();
    void CmWriteBool(bool v) { CmWriteInt(v ? 1 : 0); }
    bool CmReadBool() { return CmReadInt() == 1; }
    String CmReadString() { return CmGetString(CmReadInt()); }
    void CmSaveCommand(int32_t id, const String& sout, const String& mpar, uint16_t scannum);
    void CmReadCommand(String& sout, String& mpar, uint16_t& scannum);
    void CmSaveNoBody(int32_t id);
    void CmSaveWordItem(int32_t id, uint16_t scannum);
    void CmReadRowContent(TZovRowContent& rc);
    /// Removes the whole items at byte offsets [from, to) of the command stream and returns
    /// their bytes; the items after them move up.
    ByteString CmTakeItems(int32_t from, int32_t to);
    /// Inserts whole items at byte offset at of the command stream; the items after move down.
    void CmPutItems(int32_t at, const ByteString& items);
    /// Gives every item of items taken from the stream the template position fpnt.
    static void CmSetItemsFpnt(ByteString& items, int32_t fpnt);
    /// Empties the out-text and the paragraph text of the block commands among the items at
    /// byte offsets [from, to).
    void CmClearCommandTexts(int32_t from, int32_t to);
    /// Writes the trailers again from byte offset from on, after items moved there, and
    /// positions the command stream at its end.
    void CmRewrite(int32_t from);
    /// The command stream's position: where the next item will be written or read.
    int32_t CmStreamPosition() const;

    virtual void CmSaveBlocItem();
    virtual void CmReadBlocItem();
    virtual void CmSaveBalancedBlocItem();
    virtual void CmReadBalancedBlocItem();
    virtual void CmSaveTableBegin();
    virtual void CmReadTableBegin();
    virtual void CmSaveTableEnd();
    virtual void CmReadTableEnd();
    virtual void CmSaveRawItem(const String& s);
    virtual void CmReadRawItem(String& s);
    virtual void CmSaveScanItem(const String& sout, const String& mpar, uint16_t scannum);
    virtual void CmReadScanItem(String& sout, String& mpar, uint16_t& scannum);
    virtual void CmSaveScanWhileItem(const String& sout, const String& mpar, uint16_t scannum);
    virtual void CmReadScanWhileItem(String& sout, String& mpar, uint16_t& scannum);
    virtual void CmSaveIfItem(const String& sout, const String& mpar, uint16_t scannum,
                              bool iselse);
    virtual void CmReadIfItem(String& sout, String& mpar, uint16_t& scannum, bool& iselse);
    virtual void CmSaveScanEntryItem(const String& sout, const String& mpar, uint16_t scannum);
    virtual void CmReadScanEntryItem(String& sout, String& mpar, uint16_t& scannum);
    virtual void CmSaveScanFooterItem(const String& sout, const String& mpar, uint16_t scannum);
    virtual void CmReadScanFooterItem(String& sout, String& mpar, uint16_t& scannum);
    virtual void CmSaveEndScanItem(const String& sout, const String& mpar, uint16_t scannum);
    virtual void CmReadEndScanItem(String& sout, String& mpar, uint16_t& scannum);
    virtual void CmSaveEndIfItem(const String& sout, const String& mpar, uint16_t scannum);
    virtual void CmReadEndIfItem(String& sout, String& mpar, uint16_t& scannum);
    virtual void CmSaveScanSkipItem(uint16_t scannum);
    virtual void CmReadScanSkipItem(uint16_t& scannum);
    virtual void CmSaveScanFirstItem(uint16_t scannum);
    virtual void CmReadScanFirstItem(uint16_t& scannum);
    virtual void CmSaveField(int32_t id, const TZovRowContent& rc);
    virtual void CmUpdateField(int32_t n, uint8_t tp, bool defined);
    virtual void CmReadField(TZovRowContent& rc);
    virtual void CmSaveExprBeginItem(const TZovRowContent& rc, bool InDocument, bool IsManage,
                                     uint16_t ScanNum);
    virtual void CmReadExprBeginItem(TZovRowContent& rc, bool& InDocument, bool& IsManage,
                                     uint16_t& ScanNum);
    virtual void CmSaveExprEndItem();
    virtual void CmReadExprEndItem();
    /// Reads the whole command stream into decoded items, once per run.
    void CmDecodeStream();
    /// Takes the next decoded item, as CmReadItemInfo takes the next item of the stream.
    TZovCmItem& CmNextItem();
    /// Makes the decoded item that starts at byte offset cmPos of the stream the next one.
    void CmSeekItem(int32_t cmPos);
    /// Leaves the item just taken to be taken again.
    void CmBackItem();
    virtual void CmSaveExecuteUDFItem(int32_t udfnumber, int32_t parcount, int32_t iifnumber,
                                      int32_t argnumber, int32_t mainudfnumber);
    virtual void CmReadExecuteUDFItem(int32_t& udfnumber, int32_t& parcount, int32_t& iifnumber,
                                      int32_t& argnumber, int32_t& mainudfnumber);

    TZovVarList FVarList;
    TZovReportVariable FReportVariable{this}; ///< the shared accessor of VarByName
    String FTrueValue = u"True";
    String FFalseValue = u"False";
    char16_t FDecimalRTerminator = u'=';
    char16_t FDecimalRSeparator = u'-';
    TZovUDFList* FUDFList = nullptr;
    String FInFile;
    String FOutFile;
    std::unique_ptr<TZovTemplateCursor> FTpl; ///< the template, made with the report
    const int32_t FSzi = 4;
    std::unique_ptr<TZovOutputTargets> FOutput; ///< where the passes write, made with the report
    std::unique_ptr<TZovCommandStream> FCm;     ///< the compiled template, made with the report
    /// What a run is working with: its datasets and their aliases, whether one is going on.
    std::unique_ptr<TZovRunState> FRunState;
    TFormatSettings FmtSett;
    bool FUnicodeByDefault = false;
};

/// The RTF report: character set, language, options, document tables, scanner state.
class TZovBaseRTFReport : public TZovBaseReport {
public:
    TZovBaseRTFReport();
    ~TZovBaseRTFReport() override;

    /// Default character set of fonts (1).
    uint8_t Charset() const { return FCharset; }
    void SetCharset(uint8_t value) { FCharset = value; }
    /// Language number written with values (0).
    uint16_t Lang() const { return FLang; }
    void SetLang(uint16_t value) { FLang = value; }
    /// The options ([eoGraphicsBinary, eoDotAsColon]).
    TZovRTFOptions Options() const { return FOptions; }
    void SetOptions(TZovRTFOptions value) { FOptions = value; }
    /// The output font table.
    const TZovFontStringList& RTFFont() const;
    /// The output colour table.
    const TZovColorStringList& RTFColor() const;
    /// The output stylesheet.
    const TZovStringList& RTFStyle() const;
    /// The template's document information.
    const TZovStringList& RTFDocInfo() const;
    /// True while the execution pass is inside a table.
    bool InTable() const;
    /// The fixed 16-colour palette.
    const TZovColorArray& ColorTable() const;
    /// Number of palette colours (16).
    uint16_t ColorCount() const;

    /// The RTF text of a plain text: reserved characters escaped, control characters as
    /// control words, characters above 127 as escapes.
    String txt2rtf(std::u16string_view s) const;
    /// A fresh file name Directory/Prefix + tick + random + ".doc"; raises EIOError when
    /// Directory is not empty and does not exist.
    virtual String CreateFileName(const String& Directory, const String& Prefix);
    /// The same with the given extension ("." added in front when missing).
    virtual String CreateFileName(const String& Directory, const String& Prefix,
                                  const String& Extension);

protected:
    void CmSaveFontTable() { CmSaveNoBody(-17); }
    void CmReadFontTable() { CmReadItemPos(); }
    void CmSaveColorTable() { CmSaveNoBody(-18); }
    void CmReadColorTable() { CmReadItemPos(); }
    void CmSaveStyleSheet() { CmSaveNoBody(-19); }
    void CmReadStyleSheet() { CmReadItemPos(); }
    void CmSaveDocInfo() { CmSaveNoBody(-20); }
    void CmReadDocInfo() { CmReadItemPos(); }
    /// Records that the temporary output up to here is followed by the table id.
    void SaveToOutTable(int32_t id);
    /// True for the out-table ids whose tables are written into the report.
    static bool IsWrittenTable(int32_t id) { return id == -17 || id == -18 || id == -19; }
    /// Writes to the current target the report made of the temporary output's bytes
    /// [0, upTo) and the tables recorded up to there; copy(from, count) writes the bytes.
    void WriteAssembled(int64_t upTo, const std::function<void(int64_t from, int64_t count)>& copy);
    /// The report's head, from the temporary output's head and the tables recorded in it.
    void AssembleHead(const std::vector<uint8_t>& head, MemoryStream& out);
    /// Forgets the document tables of a run.
    void ClearDocTables();
    /// Writes the document table of an out-table id to the current target.
    virtual void OutDocTable(int32_t id);
    /// Writes "{\fonttbl", the fonts and "}"; then the colour table when the template had
    /// none and the run added colours.
    void OutFontTable();
    /// Writes "{\colortbl", the colours and "}".
    void OutColorTable();
    /// Writes "{\stylesheet", the styles and "}".
    void OutStyle();
    /// The lists that inserted fragments brought, as "{\*\listtable" and
    /// "{\*\listoverridetable" groups; nothing when there are none.
    void OutFragmentLists();
    /// The lists of this run that fragments merge into, created on first use with numbers
    /// above those of the template.
    TZovFragmentLists& FragmentListsForRun();

    // Document-table readers, entered with the read position just after the group's "{".
    void ProcessFontTable();
    void ProcessColorTable();
    void ProcessStyleSheet();
    void ProcessDocInfo();
    /// Reads the inner groups of a table up to its closing brace, one entry per group; with
    /// looseEntries a definition written without braces, up to its ";", becomes a group too.
    void ReadTableEntries(TZovStringList& list, bool looseEntries);

    // Field scanner.
    /// Accounts for the RTF before the next field and returns the field's RTF without its
    /// markers; empty at the end of the template, for an abandoned candidate or an empty field.
    String GetNextReportField();
    /// The same into result, whose room the compile keeps from field to field.
    void ReadNextReportField(String& result);
    /// The byte at the read position, passing over control bytes other than LF and TAB; 0x1A
    /// at the end.
    void ReadFb(uint8_t& ch);
    /// The next n significant bytes from the read position (backwards for negative n), which stays.
    ByteString getns(int32_t n) const;
    /// Passes over a group whose "{" was just read, \bin data included; optionally writes it.
    void SkipBlock(bool write);
    /// The byte just read is "\" and opens a field marker.
    bool IsFieldMarker(uint8_t ch) const;
    /// The byte just read starts a boundary control word; records its position.
    bool IsBoundary(uint8_t ch);
    /// The byte just read opens a group that is never searched for fields.
    bool NeedToSkipBlock(uint8_t ch) const;
    /// The byte just read starts an opening quote marker; sets the scan state's quote.
    bool isLeftQuote(uint8_t ch);
    /// The byte just read starts the marker that closes the open quote kind.
    bool isRightQuote(uint8_t ch);
    /// True for the characters that open a quoted text.
    virtual bool LeftQuote(char16_t c) const;
    /// True when rc closes a quote opened by lc.
    virtual bool RightQuote(char16_t lc, char16_t rc) const;
    /// True when s is one quoted text.
    virtual bool IsQuoted(const String& s) const;

    /// The scanner met the start of a table row, nested in the open rows when they are
    /// any: its items start at command-stream offset cm, at group depth groupDepth.
    virtual void TableRowStarted(int32_t /*cm*/, int32_t /*groupDepth*/) {}
    /// The scanner met the "\cell" or "\nestcell" that ends a cell of the innermost open row.
    virtual void TableCellEnded() {}
    /// The scanner passed the "\row" or "\nestrow" that ends the innermost open row.
    virtual void TableRowEnded() {}

    // Field text.
    /// Splits a field's RTF into its plain field text and the RTF around it.
    void CutRtString(const String& rtstring, String& fldstring, String& outstring);
    /// Takes the paragraph mark of a block command that stands alone in its paragraph;
    /// returns the RTF between the command and that mark, or empty when nothing is taken.
    String KillPar();
    /// The nesting level ("\itap") of the paragraph whose "\pard" the scanner is at; 1 when
    /// its properties do not say.
    int32_t NestingAhead() const;
    /// Passes over a "{\nonesttables ...}" group that stands next.
    void SkipNoNestTablesGroup();
    /// Ends the rows of nested tables still open, innermost first.
    void EndNestedRows();
    /// KillPar for a command in a table row: a paragraph mark past the end of the cell is not
    /// taken, so that the row's end stays where the scanner sees it.
    String KillParInCell();
    /// Appends template bytes to its first argument until it holds the given count or the
    /// range ends; true once the range is complete.
    using TZovRangeReader = std::function<bool(ByteString&, size_t)>;
    /// The cut of CutRtString into the raw field text; with stopAtText it ends at the first
    /// character that survives the squeeze. Returns the index just past the RTF that gave that
    /// character, npos when there is none.
    size_t CutRtText(const String& rtstring, String& fld, String& outstring, bool stopAtText);
    /// Whether the RTF that read yields has field text, read no further than needed; leaves
    /// the unicode skip state as the cut of the whole range leaves it when there is none.
    bool FindFieldText(ByteString& bytes, const TZovRangeReader& read);

    std::unique_ptr<TZovDocumentTables> FTables;
    TZovOutTabArray FOutTab; ///< where a run's tables go in its output
    std::unique_ptr<TZovFragmentLists> FFragmentLists;
    uint8_t FCharset = 1;
    uint16_t FLang = 0;
    TZovRTFOptions FOptions{eoGraphicsBinary, eoDotAsColon};
    /// Where the scanner stands in the template's groups, tables, quotes and paragraphs.
    std::unique_ptr<TZovScanState> FScan;
};

/// A field the report will write as text (or drop, with eoClearMissedFields) because it names
/// nothing the report knows, as the compile pass finds it.
struct TZovFieldWarning {
    int32_t Position = 0; ///< template position (1-based byte) of the field's opening marker
    int32_t Line = 0;     ///< line (1-based) of the opening marker in the template file
    int32_t Column = 0;   ///< column (1-based, in bytes) of the opening marker
    String FieldText;     ///< the field as the template holds it
    String Message;       ///< why, naming the field: "unknown variable Compnay"
    /// Message in UTF-8.
    std::string MessageUtf8() const { return ToUtf8(Message); }
};

/// The executor: the entry operations, the datasets of a run, scan and image events,
/// and the outcome of the last run.
class TZovRTF : public TZovBaseRTFReport {
public:
    TZovRTF();
    ~TZovRTF() override;

    /// Runs the report into OutFile.
    virtual void Execute(const arrdataset& DS);
    /// Runs the report into OutFile and opens it with the desktop's default application.
    virtual void ExecuteOpen(const arrdataset& DS, int32_t ShowCmd);
    /// Runs the report into the caller's stream, from its start; leaves it at position 0.
    virtual void ExecuteStream(const arrdataset& DS, Stream& OutStream);
    /// Compiles the template with the datasets without running it: a faulty template
    /// raises what a run would raise while compiling; nothing is written. Warnings() then
    /// lists the fields a run would write as text.
    void CompileOnly(const arrdataset& DS);

    /// Disable the datasets' data-aware controls during a run (true).
    bool DisableControls() const { return FDisableControls; }
    void SetDisableControls(bool value) { FDisableControls = value; }
    /// True when the last run succeeded.
    bool ExecuteSuccessful() const { return FExecuteSuccessful; }
    /// The message of the last run's failure, or "No errors.".
    const String& LastErrMsg() const { return FLastErrMsg; }
    /// LastErrMsg in UTF-8.
    std::string LastErrMsgUtf8() const { return ToUtf8(FLastErrMsg); }

    /// The warnings of the last compile (CompileOnly or a run), in template order; empty
    /// after a compile that failed with an error. A variable field warns when, at the end of
    /// the compile, no variable of its name exists and no field before it declares one (VAR,
    /// SET, := or the accumulator of SUM, CTN and CTS); a dataset field warns when its dataset
    /// or field is missing from the run's datasets; a call when its function is unknown; any
    /// other field text when it is not an expression.
    const std::vector<TZovFieldWarning>& Warnings() const;
    /// Called once per warning, in template order, when the compile pass has found them all;
    /// a handler that raises ends the run with its exception.
    std::function<void(const TZovFieldWarning& Warning)> OnWarning;
    /// When set, a compile that finds warnings raises ETemplateWarning after OnWarning has seen
    /// them, so the run writes no report (false).
    bool WarningsAsErrors() const { return FWarningsAsErrors; }
    void SetWarningsAsErrors(bool value) { FWarningsAsErrors = value; }

    /// When set, a run keeps the template it compiled and the next runs take it instead of
    /// compiling again, for as long as the template, the datasets' names, the options and the
    /// function list stay the same (false). Meant for many runs of one template over data of
    /// one shape, such as a batch; a later run has the warnings of the kept compile, whatever
    /// variables the host added or removed since. Clearing it drops the kept template.
    bool KeepCompiled() const { return FKeepCompiled; }
    void SetKeepCompiled(bool value);

    /// Called when a scan block is reached.
    std::function<void(TZovScanInfo* ScanInfo)> OnScanBefore;
    /// Called for every record of a scan block.
    std::function<void(TZovScanInfo* ScanInfo)> OnScanRecord;
    /// Called when a scan block's dataset is exhausted.
    std::function<void(TZovScanInfo* ScanInfo)> OnScanEof;
    /// Called with a picture's format before it is written, with the field's image-format
    /// number (FIMG's parameter, else 0); the handler may change the format or assign
    /// another one to it.
    std::function<void(int32_t FormatIndex, TZovImageFormat& ImageFormat)> OnImageFormat;

protected:
    /// Compiles and runs the report into the current output target.
    virtual void PutField();
    /// The frame shared by the entry operations.
    void RunGuarded(const arrdataset& DS, bool open, int32_t showCmd);
    void ExecReport(const arrdataset& DS);
    /// The compilation pass: builds the command stream from the template.
    virtual void CompileReport();
    /// Gives an error the place of the field that raised it (position of its opening marker,
    /// line, column, text), unless it has one already.
    void MarkFieldPlace(Exception& e, int32_t position, const String& fieldText) const;
    /// Gives an error raised by the execution pass the place of the field whose items were
    /// running, unless it has one already.
    void MarkRunPlace(Exception& e) const;
    /// Records the items the field just compiled wrote, from byte cmFrom of the command stream.
    void NoteFieldItems(int32_t cmFrom, const String& fieldText);
    /// Compiles one field the scanner returned; the read position is after its closing
    /// marker. The base keeps the field as template text.
    virtual void CompileField(const String& testf, const String& fldname, const String& fldoutstr);
    /// The execution pass: runs the command stream into the temporary stream.
    virtual void RunCommandStream();
    // Blocks in table rows: a block that opens in one cell of a row and is still open at
    // the cell's end repeats (a scan) or keeps (an if) whole rows.
    void TableRowStarted(int32_t cm, int32_t groupDepth) override;
    void TableCellEnded() override;
    void TableRowEnded() override;
    /// Records a block command just compiled in a table row, its items from cmFrom to the
    /// stream's end, out the RTF it writes in place.
    void NoteRowOpener(int32_t cmFrom, const String& fldname, const String& out, bool isScan);
    /// Whether the block at level, about to end, repeats or keeps whole rows; checks that its
    /// end may stand here. Other blocks ending in a table row are noted.
    bool EndsRowBlock(int32_t level, const String& fldname, bool isScan);
    /// The end of a block that gives whole rows, its items from cmFrom on, is compiled: its
    /// out-text and paragraph text move from its command to where it stands.
    void HoldRowCloserTexts(int32_t cmFrom, String& sout, String& mpar);
    /// A scanentry, scanfooter, else or elsif of the block at level: it must not stand in a
    /// block that gives whole rows.
    void CheckRowBranch(int32_t level, const String& fldname, bool isScan);
    /// Moves the opening items of the blocks open at a cell's end to the start of the row.
    void MoveRowOpeners();
    struct TZovOpenRow;
    struct TZovRowBlock;
    /// Whether a block at level opened in the row's current cell.
    static bool HasRowOpener(const TZovOpenRow& row, int32_t level);
    /// Raises the error of a block that gives whole rows and cannot, at its field's place.
    [[noreturn]] void RaiseRowBlockError(const TZovRowBlock& b, std::u16string_view why);
    /// After a field's items are noted: forgets the row blocks that ended in their cell; the
    /// end of a block that gives whole rows waits for the end of its row, its out-text stays.
    void FinishRowField();
    /// Writes the waiting block ends after the row.
    void FlushRowClosers();
    /// Maps every command-stream offset the compile pass keeps after items moved; map leaves
    /// the offsets before from as they are.
    void RemapCmPositions(int32_t from, const std::function<int32_t(int32_t)>& map);
    // Compilation pass: classification, block commands, expression fields.
    TZovQuoteTests QuoteTests() const;
    bool SplitArgs(std::u16string_view s, std::vector<String>& List) const;
    int32_t fldnum(String& fldname, TZovFieldFormat& fmtvar);
    void FillRowContent(int32_t kind, const String& testf, const String& fldname,
                        const String& fldoutstr, const TZovFieldFormat& fmtvar,
                        TZovRowContent& rc) const;
    void CheckEndOfDocument();
    bool BlockAllowed(int32_t keyword) const;
    void NoteBlockBoundary();
    void WriteCondition(const String& condition, uint16_t scanNum);
    void CompileIf(const String& fldname, const String& fldoutstr);
    void CompileElsIf(const String& fldname, const String& fldoutstr);
    void CompileElse(const String& fldname, const String& fldoutstr);
    void CompileEndIf(const String& fldname, const String& fldoutstr);
    void CompileScan(const String& fldname, const String& fldoutstr);
    void CompileScanEntry(const String& fldname, const String& fldoutstr);
    void CompileScanFooter(const String& fldname, const String& fldoutstr);
    void CompileEndScan(const String& fldname, const String& fldoutstr);
    void WriteScanStep();
    void CompileScanFunctions(const String& fldname, const std::vector<String>& parts);
    bool GetUDFNumber(const String& s, int32_t& udfnumber) const;
    bool CheckUdfFormat(int32_t udfnumber, const TZovFieldFormat& infmtvar) const;
    bool ProcessUDFName(const String& fname, std::vector<String>& udfargs, int32_t& udfnumber);
    /// Compiles a call; false, with the field kept as text, when infldname is not a call of a
    /// known function.
    bool ProcessUDF(const String& infldname, const String& inishexpr, const String& infldoutstr,
                    const TZovFieldFormat& infmtvar);
    /// Records that the field being compiled will be written as text; variable names the
    /// variable whose absence at the end of the compile the warning depends on.
    void WarnField(const String& testf, String message, const String& variable = String());
    /// Warns when a variable or dataset field names nothing the run has.
    void CheckFieldTarget(int32_t kind, const String& testf, const String& fldname,
                          const TZovRowContent& rc);
    /// Why a field text that is not a call of a known function stays text.
    String WhyNotACall(const String& fldname) const;
    /// Drops the warnings of variables declared before their field, places the rest, calls
    /// OnWarning and raises when warnings count as errors.
    void FinishWarnings();
    void ProcessUDFExprBegin(int32_t udfnumber, const String& fname, const String& fldoutstr,
                             TZovRowContent& rc, const TZovFieldFormat& fmt);
    void ProcessUDFArgs(int32_t udfnumber, std::vector<String> udfargs, int32_t iifnumber,
                        int32_t MainUdfNumber, int32_t MainArgNumber);

    // Execution pass.
    std::string_view TemplateBytes(int32_t from, int32_t to) const;
    void OutVar(const TZovCmItem& item);
    void OutConst(const TZovCmItem& item);
    void OutAnyField(TZovCmItem& item);
    /// Resolves a dataset field item once and keeps the result in the decoded item.
    void ResolveField(TZovRowContent& rc);
    /// The dataset of a resolved field, its alias looked up once a run.
    TZovDataSet& FieldDataSet(TZovRowContent& rc);
    void OutField(TZovRowContent& rc);
    /// Resolves the dataset field of R by name or by number.
    void DefineFieldNumber(TZovRowContent& R);
    void RunIfItem(const TZovCmItem& item);
    void RunEndIfItem(const TZovCmItem& item);
    void RunScanItem(const TZovCmItem& item);
    void RunScanEndItem(const TZovCmItem& item);
    void CollectItemBraces(const TZovCmItem& item, String& skeleton, int32_t& depth, int32_t openId,
                           int32_t closeId);
    void SkipToExprEnd();
    void RereadBlockItem(const TZovScanInfo* si);
    void CountIfBalance(const TZovCmItem& item);
    void CountScanBalance(const TZovCmItem& item);
    const String& PassNestedScan();
    int32_t CountScanBalanceFull(const String& scanMPar);
    void SkipBlock(bool isScan);
    void SkipIfBlock();
    void SkipScanBlock();

    // Expression fields at run time.
    struct TEvalState;
    void ApplyNoReset(int32_t udfnumber, TZovUDFArgs& args, TEvalState& st);
    void PushArgumentItem(TZovCmItem& item, TEvalState& st, bool compute);
    TZovUDFResult NewResult(int32_t udfnumber, TEvalState& st);
    void OutUDF(TZovCmItem& begin);
    bool NumberExprShape(const TZovCmItem& begin) const;
    bool OutNumberExpr(const TZovCmItem& begin, TEvalState& st);
    static bool IsArgumentItem(int32_t id);
    void SkipIifPart(int32_t endnumber, int32_t iifcommandnumber, TEvalState& st);
    void SkipCall(int32_t udfnumber, int32_t parcount, TEvalState& st);
    void InitSkipUDF(const TZovCmItem& begin);
    void ExecUDF(int32_t udfnumber, TZovUDFArgs& Args, int32_t ArgCount, TZovUDFResult& UDFResult,
                 const String& ExprText);

    /// Copies the temporary stream into the final target with the document tables.
    virtual void AssembleOutput();

    std::unique_ptr<TZovScans> FScs; ///< the block controller of the current run
    /// What the built-in functions and the value renderer see of the run.
    class TRunContext;
    std::unique_ptr<TRunContext> FRunContext;
    TZovRunContext& RunContext();
    class TRenderContext;
    std::unique_ptr<TRenderContext> FRenderContext;
    TZovRenderContext& RenderContext();
    /// The current block's record, null outside every block or before a run: what the
    /// subsystems below the engine may see of the block controller.
    const TZovScanInfo* CurrentScanInfo() const;
    /// Evaluation states between expressions, kept so that their buffers are allocated once;
    /// the first FLentEvalStates are in use.
    std::vector<std::unique_ptr<TEvalState>> FEvalStates;
    std::size_t FLentEvalStates = 0;
    /// Off, every expression takes the general path (to compare the two).
    bool FNumberExprs = true;
    /// The renderer of the report's values, made on first use and kept: its buffers serve
    /// field after field.
    std::unique_ptr<TZovValueRender> FRender;
    TZovValueRender& Render();
    bool FManageResult = false;
    bool FDisableControls = true;
    bool FExecuteSuccessful = false;
    String FLastErrMsg = u"No errors.";
    /// The table rows the compile is in (engine/table_rows.h).
    struct TZovRowOpener;
    struct TZovRowCloser;
    struct TRowState;
    /// What the compile keeps track of besides the command stream: its warnings, declared
    /// variables, if-chains and table rows (engine/compile_state.h).
    struct TCompileState;
    std::unique_ptr<TCompileState> FCompile;
    bool FWarningsAsErrors = false;

    /// What a compile made that the runs after it read, kept while KeepCompiled is set.
    struct TCompiled;
    std::unique_ptr<TCompiled> FCompiled;
    bool FKeepCompiled = false;
    /// Keeps what the compile just made, for the next runs.
    void KeepCompiledTemplate();
    /// Puts back the kept compile in place of compiling; false when there is none or it was
    /// made for another template, datasets or settings.
    bool RestoreCompiledTemplate();
};

} // namespace zov
