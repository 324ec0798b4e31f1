// TZovRTF: the entry operations and the frame of a run.
#include <zovrtf/zovrtf.h>

#include "engine/expression_fields.h"
#include "engine/row_content.h"
#include "engine/scans.h"
#include "platform/files.h"
#include "platform/shell.h"

#include <algorithm>

namespace zov {

namespace {

String MessageOf(const std::exception& e) {
    if (const auto* z = dynamic_cast<const Exception*>(&e)) return z->Message();
    return FromUtf8(e.what());
}

} // namespace

TZovRTF::TZovRTF() = default;
TZovRTF::~TZovRTF() = default;

void TZovRTF::Execute(const arrdataset& DS) {
    FUseStream = false;
    FOutStream = nullptr;
    RunGuarded(DS, false, 0);
}

void TZovRTF::ExecuteOpen(const arrdataset& DS, int32_t ShowCmd) {
    FUseStream = false;
    FOutStream = nullptr;
    RunGuarded(DS, true, ShowCmd);
}

void TZovRTF::ExecuteStream(const arrdataset& DS, Stream& OutStream) {
    FOutStream = &OutStream;
    FUseStream = true;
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
            FControlStatus.clear();
            for (TZovDataSet* ds : DS) {
                FControlStatus.push_back(ds->ControlsDisabled());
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
        FUseStream = false;
        if (OnFinished) OnFinished(this);
    } catch (const std::exception& e) {
        FUseStream = false;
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
            r.FDocColorTable.clear();
            r.FDocColorCount = 0;
            r.FScs.reset();
            r.FreeTmpStream();
            r.FreeOutf();
            r.FreeCmStream();
            if (!r.FTmLoaded) {
                r.FPFile.clear();
                r.FPFile.shrink_to_fit();
                r.Flent = -1;
            }
            r.ClearDocTables();
            r.FOutTab.clear();
            r.FInTable = false;
            r.FExecute = false;
            r.FInDList.clear();
            r.FInDListOneCharExists = false;
            r.FDFiles.clear();
        }
    } scope{*this};

    FExecute = true;
    FScs = std::make_unique<TZovScans>(*this);
    FScs->SetManageResultSource([this] { return FManageResult; });
    FiifNumber = 0;

    FDFiles = DS;
    FInDList.clear();
    FInDListOneCharExists = false;
    for (size_t i = 0; i < DS.size(); ++i) {
        String name = DS[i]->Name();
        FInDList.emplace_back(UpperCaseAscii(name), static_cast<int32_t>(i));
        if (name.size() == 1) FInDListOneCharExists = true;
    }

    FDocColorTable.clear();
    FDocColorCount = 0;
    SetOutfToNil();
    ClearDocTables();
    FLastBoundaryPnt = -1;
    FKwdPnt = -1;
    FOutTab.clear();

    PutField();
}

void TZovRTF::CompileOnly(const arrdataset& DS) {
    MemoryStream discarded;
    FCompileOnly = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{FCompileOnly};
    ExecuteStream(DS, discarded);
}

void TZovRTF::PutField() {
    CompileReport();
    if (FCompileOnly) return;
    RunCommandStream();
    AssembleOutput();
}

const TZovScanInfo* TZovRTF::CurrentScanInfo() const {
    return FScs ? FScs->CurrentScanInfo() : nullptr;
}

void TZovRTF::CompileReport() {
    CreateCmStream();
    ReadFileBody();
    CheckRtfSignature();
    PrepareOutFile();
    CmSaveBegin();
    FUnicodeSkipCount = 1;
    FUcStack.Clear();
    FTextBoundaryPnt = -1;
    FElsIfCounts.clear();
    FQuoteIndex = 0;
    FQuoteSkip = 0;
    FQuoteStr.clear();
    // A row left open by a failed run must not end this run's first table early.
    FInTable = false;
    FTableRowOpen = false;
    while (!FileEof()) {
        String testf = GetNextReportField();
        try {
            String fldname;
            String fldoutstr;
            CutRtString(testf, fldname, fldoutstr);
            CompileField(testf, fldname, fldoutstr);
        } catch (Exception& e) {
            MarkFieldPlace(e, FKwdPnt, testf);
            throw;
        }
    }
    CmSaveEnd();
    FInTable = false;
    CheckEndOfDocument();
}

void TZovRTF::MarkFieldPlace(Exception& e, int32_t position, const String& fieldText) const {
    // An error raised inside a nested field keeps the place of the innermost field.
    if (e.Position() >= 0 || position < 1) return;
    const int32_t end = std::min<int32_t>(position, Flent + 1);
    int32_t line = 1, lineStart = 1;
    for (int32_t p = 1; p < end; ++p) {
        const uint8_t c = FPFile[static_cast<size_t>(p - 1)];
        // CR LF, LF and a lone CR each end a line.
        if (c == '\n' || (c == '\r' && (p == Flent || FPFile[static_cast<size_t>(p)] != '\n'))) {
            ++line;
            lineStart = p + 1;
        }
    }
    e.SetPlace(position, line, position - lineStart + 1, fieldText);
}

void TZovRTF::AssembleOutput() {
    SaveToOutTable(0);
    Stream& tmp = *FTmpStream;
    const int64_t size = tmp.Size();
    auto copyTmp = [&](int64_t from, int64_t count) {
        tmp.SetPosition(from);
        FOutf->CopyFrom(tmp, count);
    };
    const std::vector<uint8_t>* head = TmpHead();
    const auto headSize = head != nullptr ? static_cast<int64_t>(head->size()) : int64_t{0};
    const bool tablesInHead =
        head != nullptr && std::none_of(FOutTab.begin(), FOutTab.end(), [&](const auto& rec) {
            return IsWrittenTable(rec.id) && rec.n2 > headSize;
        });
    if (!tablesInHead) {
        SetOutf();
        WriteAssembled(size, copyTmp);
        CommitOutf();
        return;
    }
    // Only the head takes the tables; the rest of the report follows it unchanged.
    MemoryStream assembled;
    AssembleHead(*head, assembled);
    if (CommitInPlace(assembled)) return;
    SetOutf();
    FOutf->CopyFrom(assembled, 0);
    if (size > headSize) copyTmp(headSize, size - headSize);
    CommitOutf();
}

} // namespace zov
