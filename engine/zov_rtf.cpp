// TZovRTF: the entry operations and the frame of a run.
#include <zovrtf/zovrtf.h>

#include "engine/compile_state.h"
#include "engine/compiled_template.h"
#include "engine/expression_fields.h"
#include "engine/output_targets.h"
#include "engine/row_content.h"
#include "engine/run_state.h"
#include "engine/scans.h"
#include "engine/table_rows.h"
#include "language/value_render.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "rtf/document_tables.h"
#include "rtf/template_cursor.h"
#include "values/run_context.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace zov {

namespace {

String MessageOf(const std::exception& e) {
    if (const auto* z = dynamic_cast<const Exception*>(&e)) return z->Message();
    return FromUtf8(e.what());
}

// Lines and columns of template positions asked in increasing order: the bytes are read once.
class TLineCounter {
public:
    TLineCounter(const ByteArray& file, int32_t lent) : FFile(file), FLent(lent) {}
    // The line and the column (1-based, in bytes) of a 1-based position.
    std::pair<int32_t, int32_t> At(int32_t position) {
        const int32_t end = std::min<int32_t>(position, FLent + 1);
        for (; FPos < end; ++FPos) {
            const uint8_t c = FFile[static_cast<size_t>(FPos - 1)];
            // CR LF, LF and a lone CR each end a line.
            if (c == '\n' ||
                (c == '\r' && (FPos == FLent || FFile[static_cast<size_t>(FPos)] != '\n'))) {
                ++FLine;
                FLineStart = FPos + 1;
            }
        }
        return {FLine, position - FLineStart + 1};
    }

private:
    const ByteArray& FFile;
    int32_t FLent;
    int32_t FPos = 1;
    int32_t FLine = 1;
    int32_t FLineStart = 1;
};

} // namespace

// The run as the built-in functions see it.
class TZovRTF::TRunContext final : public TZovRunContext {
public:
    explicit TRunContext(TZovRTF& report) : FReport(report) {}
    TZovBaseReport& Report() override { return FReport; }
    const std::vector<TZovDataSet*>& DataSets() const override {
        return FReport.FRunState->DataSets;
    }
    const TFormatSettings& FormatSettings() const override { return FReport.FmtSett; }
    const TZovScanInfo* CurrentScanInfo() const override { return FReport.CurrentScanInfo(); }

private:
    TZovRTF& FReport;
};

// The run as the value renderer sees it.
class TZovRTF::TRenderContext final : public TZovRenderContext {
public:
    explicit TRenderContext(TZovRTF& report) : FReport(report) {}
    TZovBaseRTFReport& Report() override { return FReport; }
    Stream* Out() override { return FReport.Outf(); }
    void Write(std::u16string_view s) override { FReport.wr(s); }
    void WriteBytes(std::string_view bytes) override { FReport.wrBytes(bytes); }
    void WriteAscii(std::string_view ascii) override { FReport.FOutput->WriteAscii(ascii); }
    char* AsciiRoom(std::size_t n) override { return FReport.FOutput->AsciiRoom(n); }
    void Wrote(const char* end) override { FReport.FOutput->Wrote(end); }
    int32_t StoreString(std::u16string_view s) override { return FReport.CmStoreString(s); }
    std::u16string_view StoredString(int32_t n) const override {
        return FReport.FCm->Strings.View(n);
    }
    const TFormatSettings& FormatSettings() const override { return FReport.FmtSett; }
    bool IsQuoted(const String& s) const override { return FReport.IsQuoted(s); }
    TZovQuoteTests QuoteTests() const override { return FReport.QuoteTests(); }
    const TZovOnImageFormat& OnImageFormat() const override { return FReport.OnImageFormat; }
    TZovFontStringList& Fonts() override { return FReport.FTables->RTFFont; }
    TZovColorStringList& Colors() override { return FReport.FTables->RTFColor; }
    TZovStringList& Styles() override { return FReport.FTables->RTFStyle; }
    TZovFragmentLists& FragmentLists() override { return FReport.FragmentListsForRun(); }

private:
    TZovRTF& FReport;
};

TZovRTF::TZovRTF() : FCompile(std::make_unique<TCompileState>()) {}
TZovRTF::~TZovRTF() = default;

TZovRunContext& TZovRTF::RunContext() {
    if (!FRunContext) FRunContext = std::make_unique<TRunContext>(*this);
    return *FRunContext;
}

TZovValueRender& TZovRTF::Render() {
    if (!FRender) FRender = std::make_unique<TZovValueRender>(RenderContext());
    return *FRender;
}

TZovRenderContext& TZovRTF::RenderContext() {
    if (!FRenderContext) FRenderContext = std::make_unique<TRenderContext>(*this);
    return *FRenderContext;
}

void TZovRTF::Execute(const arrdataset& DS) {
    FOutput->UseHostStream(nullptr);
    RunGuarded(DS, false, 0);
}

void TZovRTF::ExecuteOpen(const arrdataset& DS, int32_t ShowCmd) {
    FOutput->UseHostStream(nullptr);
    RunGuarded(DS, true, ShowCmd);
}

void TZovRTF::ExecuteStream(const arrdataset& DS, Stream& OutStream) {
    FOutput->UseHostStream(&OutStream);
    RunGuarded(DS, false, 0);
}

void TZovRTF::RunGuarded(const arrdataset& DS, bool open, int32_t showCmd) {
    FExecuteSuccessful = true;
    FLastErrMsg = u"No errors.";
    // Controls are enabled once for every dataset this run disabled, so a dataset the host
    // had disabled keeps exactly its own disable count.
    size_t disabled = 0;
    auto restoreControls = [&] {
        for (size_t i = 0; i < disabled; ++i)
            DS[i]->EnableControls();
        disabled = 0;
    };
    try {
        for (size_t i = 0; i < DS.size(); ++i) {
            if (DS[i] == nullptr) {
                throw EIOError(u"Dataset " + IntToStr(static_cast<int64_t>(i)) +
                               u" of the report is not assigned");
            }
        }
        if (FDisableControls) {
            FRunState->ControlStatus.clear();
            for (TZovDataSet* ds : DS) {
                FRunState->ControlStatus.push_back(ds->ControlsDisabled());
                ds->DisableControls();
                ++disabled;
            }
        }
        ExecReport(DS);
        if (open) {
            int32_t code = ShellOpenFile(FOutFile, showCmd);
            if (code <= 32) {
                throw EIOError(u"Failed to open report results. Error message: " +
                               ShellErrorText(code));
            }
        }
        FOutput->UseHostStream(nullptr);
        if (OnFinished) OnFinished(this);
    } catch (const std::exception& e) {
        FOutput->UseHostStream(nullptr);
        FExecuteSuccessful = false;
        FLastErrMsg = MessageOf(e);
        try {
            restoreControls();
        } catch (const std::exception&) {
            // The run's own failure is what the caller must see.
        }
        throw;
    }
    restoreControls();
}

void TZovRTF::ExecReport(const arrdataset& DS) {
    // Releases everything the run created, on every path out of it.
    struct TRunScope {
        TZovRTF& r;
        ~TRunScope() {
            r.FTables->DocColorTable.clear();
            r.FTables->DocColorCount = 0;
            r.FScs.reset();
            r.FreeTmpStream();
            r.FreeOutf();
            r.FreeCmStream();
            if (!r.FTpl->TmLoaded) r.FTpl->Release();
            r.ClearDocTables();
            r.FOutTab.clear();
            r.FScan->InTable = false;
            r.FRunState->Execute = false;
            r.FRunState->InDList.clear();
            r.FRunState->InDListOneCharExists = false;
            r.FRunState->DataSets.clear();
            r.FCm->FieldItems.clear();
            r.FCm->FieldTexts.Clear();
        }
    } scope{*this};

    FRunState->Execute = true;
    if (FRender) FRender->NewRun();
    FScs = std::make_unique<TZovScans>(*this);
    FScs->SetManageResultSource([this] { return FManageResult; });

    FRunState->DataSets = DS;
    FRunState->InDList.clear();
    FRunState->InDListOneCharExists = false;
    for (size_t i = 0; i < DS.size(); ++i) {
        String name = DS[i]->Name();
        FRunState->InDList.emplace_back(UpperCaseAscii(name), static_cast<int32_t>(i));
        if (name.size() == 1) FRunState->InDListOneCharExists = true;
    }

    FTables->DocColorTable.clear();
    FTables->DocColorCount = 0;
    SetOutfToNil();
    ClearDocTables();
    FOutTab.clear();

    PutField();
}

void TZovRTF::CompileOnly(const arrdataset& DS) {
    MemoryStream discarded;
    FRunState->CompileOnly = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{FRunState->CompileOnly};
    ExecuteStream(DS, discarded);
}

void TZovRTF::PutField() {
    // A check compiles afresh, so that it sees the template as it is now.
    if (FRunState->CompileOnly || !RestoreCompiledTemplate()) {
        CompileReport();
        if (FKeepCompiled) KeepCompiledTemplate();
    }
    if (FRunState->CompileOnly) return;
    try {
        RunCommandStream();
    } catch (Exception& e) {
        MarkRunPlace(e);
        throw;
    }
    AssembleOutput();
}

const std::vector<TZovFieldWarning>& TZovRTF::Warnings() const {
    return FCompile->Warnings;
}

const TZovScanInfo* TZovRTF::CurrentScanInfo() const {
    return FScs ? FScs->CurrentScanInfo() : nullptr;
}

void TZovRTF::CompileReport() {
    CreateCmStream();
    ReadFileBody();
    CheckRtfSignature();
    // Room for the items of a template dense with fields, taken once: growing by doubling
    // copied the stream again and again. Pages not written are never touched.
    FCm->Stream->Reserve(int64_t{FTpl->Lent} * 8);
    PrepareOutFile();
    CmSaveBegin();
    // A row left open by a failed run must not end this run's first table early.
    *FScan = TZovScanState{};
    FScan->Ansi = AnsiTable();
    *FCompile = TCompileState{};
    FCm->FieldItems.clear();
    FCm->FieldTexts.Clear();
    // The same for the record of each field and the number of each stored text, as a template
    // dense with fields needs them; a denser one grows them.
    FCm->FieldItems.reserve(static_cast<size_t>(FTpl->Lent) / 16);
    FCm->Strings.Reserve(static_cast<size_t>(FTpl->Lent) / 4);
    // A compile that fails with an error reports that error, not the warnings before it.
    struct TDropWarnings {
        TZovRTF& r;
        bool keep = false;
        ~TDropWarnings() {
            if (!keep) r.FCompile->Warnings.clear();
        }
    } dropWarnings{*this};
    // Kept from field to field, so that their room is taken once.
    String testf;
    String fldname;
    String fldoutstr;
    while (!FileEof()) {
        ReadNextReportField(testf);
        const auto itemsFrom = CmStreamPosition();
        try {
            CutRtString(testf, fldname, fldoutstr);
            CompileField(testf, fldname, fldoutstr);
        } catch (Exception& e) {
            MarkFieldPlace(e, FScan->KwdPnt, testf);
            throw;
        }
        NoteFieldItems(itemsFrom, testf);
        FinishRowField();
    }
    // A template that ends inside rows: the block ends come last, the innermost first.
    for (; !FCompile->Rows.Rows.empty(); FCompile->Rows.Rows.pop_back())
        FlushRowClosers();
    CmSaveEnd();
    FScan->InTable = false;
    CheckEndOfDocument();
    dropWarnings.keep = true;
    FinishWarnings();
}

void TZovRTF::MarkFieldPlace(Exception& e, int32_t position, const String& fieldText) const {
    // An error raised inside a nested field keeps the place of the innermost field.
    if (e.Position() >= 0 || position < 1) return;
    const auto [line, column] = TLineCounter(FTpl->PFile, FTpl->Lent).At(position);
    e.SetPlace(position, line, column, fieldText);
}

void TZovRTF::FinishWarnings() {
    // By name, and for each name its first declaration first.
    std::ranges::sort(FCompile->DeclaredVars);
    std::vector<bool> known(FCompile->Warnings.size(), false);
    for (const auto& [index, name] : FCompile->UnknownVars) {
        // A declaration after the field comes too late: the run writes the field first.
        auto first = std::ranges::lower_bound(FCompile->DeclaredVars, name, {},
                                              &std::pair<String, int32_t>::first);
        known[index] = first != FCompile->DeclaredVars.end() && first->first == name &&
                       first->second < FCompile->Warnings[index].Position;
    }
    FCompile->UnknownVars.clear();
    FCompile->DeclaredVars.clear();
    std::erase_if(FCompile->Warnings,
                  [&, i = size_t{0}](const TZovFieldWarning&) mutable { return known[i++]; });
    TLineCounter lines(FTpl->PFile, FTpl->Lent);
    for (TZovFieldWarning& w : FCompile->Warnings) {
        std::tie(w.Line, w.Column) = lines.At(w.Position);
    }
    if (OnWarning) {
        for (const TZovFieldWarning& w : FCompile->Warnings)
            OnWarning(w);
    }
    if (FWarningsAsErrors && !FCompile->Warnings.empty()) {
        const size_t n = FCompile->Warnings.size();
        throw ETemplateWarning(
            IntToStr(static_cast<int64_t>(n)) +
            (n == 1 ? u" field would be written as text" : u" fields would be written as text"));
    }
}

void TZovRTF::NoteFieldItems(int32_t cmFrom, const String& fieldText) {
    const auto cmTo = CmStreamPosition();
    // A field kept as template text joins a block and cannot fail at run time.
    if (cmTo <= cmFrom || FCm->LastId == cmiBlock) return;
    FCm->FieldItems.push_back({cmFrom, cmTo, FScan->KwdPnt, FCm->FieldTexts.Add(fieldText)});
}

void TZovRTF::MarkRunPlace(Exception& e) const {
    // The item taken last belongs to the field that was running: an expression's items, a
    // block command's, and the items a scan or endscan wrote for its functions.
    if (FCm->Next == 0 || FCm->Next > FCm->Items.size()) return;
    const int32_t cmPos = FCm->Items[FCm->Next - 1].cmPos;
    auto it = std::ranges::upper_bound(FCm->FieldItems, cmPos, {}, &TZovFieldItems::cmFrom);
    if (it == FCm->FieldItems.begin()) return;
    --it;
    if (cmPos < it->cmTo) MarkFieldPlace(e, it->kwdPnt, FCm->FieldTexts.Get(it->text));
}

void TZovRTF::AssembleOutput() {
    SaveToOutTable(0);
    Stream& tmp = *TmpStream();
    const int64_t size = tmp.Size();
    auto* memoryTmp = dynamic_cast<MemoryStream*>(&tmp);
    auto copyTmp = [&](int64_t from, int64_t count) {
        if (memoryTmp != nullptr) {
            Outf()->WriteBuffer(memoryTmp->Data().data() + from, static_cast<size_t>(count));
            return;
        }
        tmp.SetPosition(from);
        Outf()->CopyFrom(tmp, count);
    };
    // A memory target grows once, by about the body; the tables add little.
    auto reserveTarget = [&] {
        if (auto* target = dynamic_cast<MemoryStream*>(Outf()))
            target->Reserve(target->Size() + size + (int64_t{64} << 10));
    };
    const std::vector<uint8_t>* head = TmpHead();
    const auto headSize = head != nullptr ? static_cast<int64_t>(head->size()) : int64_t{0};
    const bool tablesInHead =
        head != nullptr && std::none_of(FOutTab.begin(), FOutTab.end(), [&](const auto& rec) {
            return IsWrittenTable(rec.id) && rec.n2 > headSize;
        });
    if (!tablesInHead) {
        SetOutf();
        reserveTarget();
        WriteAssembled(size, copyTmp);
        CommitOutf();
        return;
    }
    // Only the head takes the tables; the rest of the report follows it unchanged.
    MemoryStream assembled;
    AssembleHead(*head, assembled);
    if (CommitInPlace(assembled)) return;
    SetOutf();
    reserveTarget();
    Outf()->CopyFrom(assembled, 0);
    if (size > headSize) copyTmp(headSize, size - headSize);
    CommitOutf();
}

} // namespace zov
