// One report per record of a dataset: the record's dataset stands on that record alone, the
// other datasets follow it, and each report gets its file name from a pattern. The reports
// run on a pool of workers, each with a component of its own.
#pragma once

#include <zovrtf/data/pdf_convert.h>
#include <zovrtf/data/sql_parameter.h>
#include <zovrtf/dataset.h>
#include <zovrtf/exceptions.h>
#include <zovrtf/zovrtf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov {

/// A fault of a batch found before any report is written: a name pattern, a join, a query
/// parameter, a share, two records giving one name.
ZOV_DECLARE_EXCEPTION(EBatchSetup, Exception);

/// The position among datasets named names that alias names, as a report resolves it: a
/// dataset's name, or a letter (A the first dataset) unless a dataset has that one-letter
/// name; -1 for none.
int64_t AliasIndex(std::u16string_view alias, const std::vector<String>& names);

/// What the sources of a batch may see of its records: their dataset, for the fields, and
/// which aliases name it.
class TZovBatchRecords {
public:
    /// The records are the dataset at position index among datasets named names.
    TZovBatchRecords(TZovDataSet& records, size_t index, std::vector<String> names);
    /// The records' dataset.
    TZovDataSet& DataSet() const { return FRecords; }
    /// Its name.
    const String& Name() const { return FNames[FIndex]; }
    /// Whether alias names the records (AliasIndex).
    bool IsAlias(std::u16string_view alias) const {
        return AliasIndex(alias, FNames) == static_cast<int64_t>(FIndex);
    }
    /// The index of the records' field of that name; raises EBatchSetup "<what>: B has no
    /// field 'X'" when there is none.
    int32_t FieldIndex(std::u16string_view field, const String& what) const;

private:
    TZovDataSet& FRecords;
    size_t FIndex;
    std::vector<String> FNames;
};

/// A dataset of a batch for one worker: the dataset of each record's run.
class TZovBatchView {
public:
    virtual ~TZovBatchView() = default;
    /// The dataset for the run of record (a one-record dataset standing on it); valid until
    /// the next call.
    virtual TZovDataSet& ForRecord(TZovDataSet& record) = 0;
};

/// Where a dataset of a batch comes from, other than the records.
class TZovBatchSource {
public:
    virtual ~TZovBatchSource() = default;
    /// The dataset's name.
    virtual String Name() const = 0;
    /// Checks what the source takes from the records, before any work; raises EBatchSetup.
    virtual void Check(const TZovBatchRecords& /*records*/) {}
    /// A view of its own for a worker, made on the calling thread after Check.
    virtual std::unique_ptr<TZovBatchView> NewView(const TZovBatchRecords& records) = 0;
};

/// A query on an SQLite database run for each record, its named parameters bound from the
/// record's fields: ":B_Id" (or "@B_Id", "$B_Id") is field Id of the records called B. Each
/// worker opens the database itself. Check raises EBatchSetup for a parameter that names no
/// field of the records.
std::unique_ptr<TZovBatchSource> BatchQuery(std::string dbPath, String name, std::string sql);

/// A query on a PostgreSQL server (TZovPgDatabase) run for each record: ":B_Id" is field Id of
/// the records called B, another ":Name" the variable Name among variables. Each worker
/// connects itself. Check connects and prepares the query, raising EIOError for a fault of
/// either; EBatchSetup for a parameter that is neither a field of the records nor a variable.
std::unique_ptr<TZovBatchSource> BatchPgQuery(std::string conninfo, String name, std::string sql,
                                              std::vector<TZovSqlParameter> variables);

/// The rows of all whose field equals (as text) the record's field recordField: the rows are
/// read into memory once. Check raises EBatchSetup when either field is missing.
std::unique_ptr<TZovBatchSource> BatchJoin(std::unique_ptr<TZovDataSet> all, String field,
                                           String recordField);

/// The same dataset for every record, opened once per worker by open.
std::unique_ptr<TZovBatchSource> BatchShared(String name,
                                             std::function<std::unique_ptr<TZovDataSet>()> open);

/// An output name pattern: text with {ALIAS:Field} for a field of the record and {#} for the
/// record number (from 1). Its folder is the directory before the first placeholder; nothing
/// is named outside it.
class TZovNamePattern {
public:
    /// Raises EBatchSetup for a brace left open or standing alone, a placeholder of another
    /// form, a ".." after the folder, or a pattern that names no file.
    explicit TZovNamePattern(std::string_view pattern);
    /// Raises EBatchSetup when a placeholder names another alias or a missing field.
    void Check(const TZovBatchRecords& records) const;
    /// The name for the current record of records, number from 1.
    std::string Name(TZovDataSet& records, int64_t number) const;
    /// The folder the names stay in ("." when the pattern has no directory).
    const std::string& Folder() const { return FFolder; }

private:
    struct TPiece {
        std::string Text;   ///< literal text, or the alias of a placeholder
        String Field;       ///< the field of a placeholder; empty for {#} and literals
        bool Value = false; ///< a placeholder
        mutable int32_t Index = -1;
    };
    std::string FPattern;
    std::string FFolder;
    std::vector<TPiece> FPieces;
};

/// A value made safe as part of a file name: path separators, control characters and ".."
/// become "_".
std::string SafeNamePart(std::string_view value);

/// The report of one record: its number (from 1) and its output file.
struct TZovBatchReport {
    int64_t Number = 0;
    std::string Output;
    size_t Row = 0; ///< the record's values among those read
};

/// A report that failed.
struct TZovBatchFailure {
    int64_t Number = 0;
    std::string Output;
    std::string ClassName; ///< of the exception, "EIOError"
    std::string Message;
};

/// How far a batch is.
struct TZovBatchProgress {
    int64_t Done = 0; ///< reports written
    int64_t Failed = 0;
    int64_t Total = 0; ///< reports of this share
};

/// The outcome of a batch.
struct TZovBatchResult {
    int64_t Written = 0;
    int64_t NotRun = 0;                     ///< left when a failure stopped the batch
    std::vector<TZovBatchFailure> Failures; ///< in the order they happened
};

/// One report per record of a dataset. The workers share only what the library keeps for
/// the process (the code page, the format settings, the screen resolution): set those before
/// Run, never while it runs.
class TZovBatch {
public:
    /// The records are the dataset at position index of each run; sources gives the other
    /// positions (null at index).
    TZovBatch(TZovDataSet& records, size_t index,
              std::vector<std::unique_ptr<TZovBatchSource>> sources);
    ~TZovBatch();
    TZovBatch(const TZovBatch&) = delete;
    TZovBatch& operator=(const TZovBatch&) = delete;

    /// Sets up a worker's component (template, options, variables); called once per worker,
    /// on the calling thread, before any report.
    std::function<void(TZovRTF& report)> Prepare;
    /// Called after every report, one call at a time, on a worker's thread.
    std::function<void(const TZovBatchProgress& progress)> OnProgress;
    /// Called for each warning of the template when Run compiles it with the first record,
    /// before any report; a template that does not compile (or warns, when the component's
    /// warnings count as errors) makes Run raise then, with no report written.
    std::function<void(const TZovFieldWarning& warning)> OnWarning;
    /// Called for every failed report, one call at a time, on a worker's thread.
    std::function<void(const TZovBatchFailure& failure)> OnFailure;
    /// Workers (at least 1; no more than there are reports).
    int Jobs = 1;
    /// Stop at the first failure; the reports that have started still finish.
    bool FailFast = false;
    /// How the reports whose names end in ".pdf" (or all with ToPdf) are converted: each
    /// worker renders them as RTF into a folder of its own beside them and converts them in
    /// groups of PdfGroup per LibreOffice process.
    TZovPdfSettings Pdf;
    bool ToPdf = false;
    int PdfGroup = 25;

    /// Checks the pattern and the sources, reads the records and names every report; keeps
    /// those of share part of parts (record number n is in share (n - 1) % parts + 1).
    /// Raises EBatchSetup for a fault, among them two records giving one name (checked over
    /// all shares, so that every share sees it); EIOError when PDF output finds no LibreOffice.
    void Plan(std::string_view pattern, int part = 1, int parts = 1);
    /// The reports of the share, after Plan.
    const std::vector<TZovBatchReport>& Reports() const { return FReports; }
    /// Renders the reports of the share. A failure is reported and the batch goes on unless
    /// FailFast; reports written stay. Raises before any report what setting up the workers
    /// or compiling the template raises.
    TZovBatchResult Run();

private:
    struct TWorker;
    void Work(TWorker& worker);
    /// Puts the worker's datasets on the report's record.
    void StandOn(TWorker& worker, const TZovBatchReport& report);
    /// Renders a report; false when it waits for its group's conversion.
    bool RenderOne(TWorker& worker, size_t index);
    /// Converts the reports waiting in the worker's group.
    void ConvertGroup(TWorker& worker);
    void Done(std::optional<TZovBatchFailure> failure);
    static std::string RtfOf(const TWorker& worker, const TZovBatchReport& report);
    bool IsPdf(const std::string& name) const;

    TZovBatchRecords FRecords;
    std::vector<std::unique_ptr<TZovBatchSource>> FSources;
    std::vector<TZovFieldType> FTypes; ///< the records' fields
    std::vector<String> FFieldNames;
    std::vector<std::vector<TZovMemValue>> FRows; ///< the values of every record read
    std::vector<TZovBatchReport> FReports;
    std::string FFolder;
    bool FNamedDirectories = false; ///< placeholders stand in directory names
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace zov
