// The zovrtf command: renders a template, or only compiles it, with datasets and variables
// given on the command line.
#include "platform/char_class.h"

#include <zovrtf/data/batch.h>
#include <zovrtf/data/csv_source.h>
#include <zovrtf/data/json_source.h>
#include <zovrtf/data/pdf_convert.h>
#include <zovrtf/data/pg_source.h>
#include <zovrtf/data/sqlite_source.h>
#include <zovrtf/scan_info.h>
#include <zovrtf/settings.h>
#include <zovrtf/stream.h>
#include <zovrtf/string.h>
#include <zovrtf/zovrtf.h>

#include <CLI/CLI.hpp>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A usage fault found after CLI11 has parsed the line; reported like CLI11's own.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunSettings {
    std::string Template;
    std::string Output;
    std::vector<std::string> Csv, Json, Sqlite, Pg, Vars, Options, NoOptions;
    std::string Db;
    std::string PgDsn; // empty: libpq's environment
    std::optional<std::string> TrueText, FalseText, Locale;
    std::optional<int> Lang, Charset, CodePage;
    std::optional<std::string> Delimiter;
    bool Unicode = false;
    bool Open = false;
    bool Strict = false;
    bool Quiet = false;
    // One report per record.
    std::optional<std::string> Each, Part;
    std::vector<std::string> Joins;
    int Jobs = 0; // the cores
    bool FailFast = false;
    std::optional<std::string> To; // rtf or pdf; by the output name's end when not given
};

bool EndsWithPdf(const std::string& name) {
    return name.size() > 4 &&
           zov::EqualsAsciiNoCase(std::string_view(name).substr(name.size() - 4), ".pdf");
}

// Whether the reports are converted to PDF: --to, or an output name ending in ".pdf".
bool WantsPdf(const RunSettings& s) {
    return s.To ? *s.To == "pdf" : EndsWithPdf(s.Output);
}

struct DataSetSource {
    enum Kind { Csv, Json, Sqlite, Pg } kind;
    std::string Name;
    std::string Source; // a file, or the query of an SQLite or PostgreSQL dataset
    bool IsQuery() const { return kind == Sqlite || kind == Pg; }
};

// Splits NAME=VALUE; form is how the option's value is written, for the message.
std::pair<std::string, std::string>
SplitAssignment(const std::string& text, const std::string& option, const std::string& form) {
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(option + ": expected " + form + ", got '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

zov::TZovRTFOption OptionByName(const std::string& name) {
    static const std::array<std::pair<std::string_view, zov::TZovRTFOption>, 7> names{{
        {"GraphicsWmfCompatible", zov::eoGraphicsWmfCompatible},
        {"GraphicsBinary", zov::eoGraphicsBinary},
        {"ClearMissedFields", zov::eoClearMissedFields},
        {"DotAsColon", zov::eoDotAsColon},
        {"NumericFormatClearZero", zov::eoNumericFormatClearZero},
        {"KeepFrtfPar", zov::eoKeepFrtfPar},
        {"ProcessFormFields", zov::eoProcessFormFields},
    }};
    for (const auto& [text, option] : names)
        if (zov::EqualsAsciiNoCase(text, name)) return option;
    std::string known;
    for (const auto& entry : names)
        known += (known.empty() ? "" : ", ") + std::string(entry.first);
    throw UsageError("unknown report option '" + name + "' (one of " + known + ")");
}

// Parses exactly `width` decimal digits at text[pos].
bool ReadDigits(std::string_view text, size_t pos, size_t width, int& value) {
    if (pos + width > text.size()) return false;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + width, value);
    return ec == std::errc() && end == text.data() + pos + width;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ValidDate(int y, int m, int d) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= lengths[m - 1] + (m == 2 && leap ? 1 : 0);
}

// A date-time value: whole days since 1899-12-30 and the time as a fraction of a day; before
// that day the fraction still counts forward, so it is subtracted from the negative day.
zov::TDateTime ParseDateTime(const std::string& text, bool withTime, const std::string& var) {
    const std::string_view t(text);
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    bool ok = t.size() == (withTime ? 19U : 10U) && ReadDigits(t, 0, 4, y) && t[4] == '-' &&
              ReadDigits(t, 5, 2, m) && t[7] == '-' && ReadDigits(t, 8, 2, d) && ValidDate(y, m, d);
    if (ok && withTime) {
        ok = t[10] == 'T' && ReadDigits(t, 11, 2, hh) && t[13] == ':' && ReadDigits(t, 14, 2, mm) &&
             t[16] == ':' && ReadDigits(t, 17, 2, ss) && hh < 24 && mm < 60 && ss < 60;
    }
    if (!ok) {
        throw UsageError("--var " + var + ": '" + text + "' is not a " +
                         (withTime ? "date-time YYYY-MM-DDTHH:MM:SS" : "date YYYY-MM-DD"));
    }
    const double days = static_cast<double>(DaysFromCivil(y, m, d) - DaysFromCivil(1899, 12, 30));
    const double time = (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
    return days < 0 ? days - time : days + time;
}

// A variable given more than once takes its last value, as single-valued options do; names
// are compared without ASCII case, as the report compares them.
std::vector<std::string> LastAssignments(const std::vector<std::string>& vars) {
    auto nameOf = [](const std::string& var) {
        std::string name = var.substr(0, std::min(var.find('='), var.find(':')));
        for (char& c : name)
            c = zov::ToLowerAscii(c);
        return name;
    };
    std::vector<std::string> last;
    for (size_t i = 0; i < vars.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < vars.size() && !later; ++j)
            later = nameOf(vars[j]) == nameOf(vars[i]);
        if (!later) last.push_back(vars[i]);
    }
    return last;
}

// A --var read: its name and typed value; a date without a time is kept as a date.
struct TVariable {
    std::string Name;
    zov::TZovMemValue Value;
    bool DateOnly = false;
};

TVariable ParseVariable(const std::string& assignment) {
    auto [name, value] = SplitAssignment(assignment, "--var", "NAME=VALUE");
    std::string type;
    if (size_t colon = name.rfind(':'); colon != std::string::npos) {
        type = name.substr(colon + 1);
        name.resize(colon);
    }
    if (type.empty() || type == "string") {
        return {name, zov::TZovMemValue::OfText(std::string_view(value))};
    } else if (type == "number") {
        double number = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size())
            throw UsageError("--var " + name + ": '" + value + "' is not a number");
        return {name, zov::TZovMemValue::OfFloat(number)};
    } else if (type == "boolean") {
        bool flag = false;
        if (zov::EqualsAsciiNoCase(value, "true") || value == "1")
            flag = true;
        else if (!zov::EqualsAsciiNoCase(value, "false") && value != "0")
            throw UsageError("--var " + name + ": '" + value + "' is not true or false");
        return {name, zov::TZovMemValue::OfBoolean(flag)};
    } else if (type == "date" || type == "datetime") {
        const bool withTime = type == "datetime";
        return {name, zov::TZovMemValue::OfDateTime(ParseDateTime(value, withTime, name)),
                !withTime};
    }
    throw UsageError("--var " + name + ": unknown type '" + type +
                     "' (string, number, boolean, date, datetime)");
}

void AddVariable(zov::TZovRTF& report, const std::string& assignment) {
    const TVariable variable = ParseVariable(assignment);
    const zov::String name = zov::FromUtf8(variable.Name);
    const zov::TZovMemValue& v = variable.Value;
    switch (v.Kind) {
    case zov::TZovMemValue::TKind::Float:
        report.CreateVar(name, static_cast<double>(v.Float));
        break;
    case zov::TZovMemValue::TKind::Boolean:
        report.CreateVar(name, v.Int != 0);
        break;
    case zov::TZovMemValue::TKind::DateTime:
        report.CreateVar(name, static_cast<zov::TDateTime>(v.Float), variable.DateOnly);
        break;
    default:
        report.CreateVar(name, v.Text);
        break;
    }
}

// The variables as values for the named parameters of PostgreSQL queries (":Company").
std::vector<zov::TZovSqlParameter> VariableValues(const RunSettings& s) {
    std::vector<zov::TZovSqlParameter> values;
    for (const std::string& var : LastAssignments(s.Vars)) {
        TVariable variable = ParseVariable(var);
        values.push_back({std::move(variable.Name), std::move(variable.Value)});
    }
    return values;
}

// Datasets in the order their options appear: the first is alias A.
std::vector<DataSetSource> DataSetsInOrder(const CLI::App& command, const RunSettings& s) {
    std::vector<DataSetSource> dataSets;
    size_t csv = 0, json = 0, sqlite = 0, pg = 0;
    for (const CLI::Option* option : command.parse_order()) {
        const std::string& name = option->get_name();
        if (name == "--csv") {
            auto [n, v] = SplitAssignment(s.Csv.at(csv++), "--csv", "NAME=FILE");
            dataSets.push_back({DataSetSource::Csv, n, v});
        } else if (name == "--json") {
            auto [n, v] = SplitAssignment(s.Json.at(json++), "--json", "NAME=FILE");
            dataSets.push_back({DataSetSource::Json, n, v});
        } else if (name == "--sqlite") {
            auto [n, v] = SplitAssignment(s.Sqlite.at(sqlite++), "--sqlite", "NAME=QUERY");
            dataSets.push_back({DataSetSource::Sqlite, n, v});
        } else if (name == "--pg") {
            auto [n, v] = SplitAssignment(s.Pg.at(pg++), "--pg", "NAME=QUERY");
            dataSets.push_back({DataSetSource::Pg, n, v});
        }
    }
    return dataSets;
}

void AddRunOptions(CLI::App& command, RunSettings& s) {
    // A single-valued option given again takes the later value, so wrapper scripts can
    // override what they pass.
    command.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    auto repeated = [&](const char* name, std::vector<std::string>& values, const char* type,
                        const char* help) {
        command.add_option(name, values, help)
            ->type_name(type)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    repeated("--csv", s.Csv, "NAME=FILE", "Dataset NAME from a CSV file (first row = field names)");
    repeated("--json", s.Json, "NAME=FILE", "Dataset NAME from a JSON array of flat objects");
    repeated("--sqlite", s.Sqlite, "NAME=QUERY", "Dataset NAME from a query on the --db database");
    command.add_option("--db", s.Db, "SQLite database for --sqlite datasets")->type_name("FILE");
    repeated("--pg", s.Pg, "NAME=QUERY",
             "Dataset NAME from a query on the PostgreSQL server, in a read-only transaction; "
             ":Name parameters take the --each record's fields (:B_Field) and the variables");
    command
        .add_option("--pg-dsn", s.PgDsn,
                    "PostgreSQL connection for --pg datasets (libpq's host=... dbname=... or a "
                    "postgresql:// URI; libpq's PGHOST, PGDATABASE, PGUSER, ... without it). "
                    "Never a password: the command line shows in the process list; use "
                    "PGPASSWORD, ~/.pgpass or PGPASSFILE")
        ->type_name("CONNINFO");
    repeated("--var", s.Vars, "NAME[:TYPE]=VALUE",
             "A variable; TYPE is number, boolean, date (YYYY-MM-DD) or datetime "
             "(YYYY-MM-DDTHH:MM:SS), a string without it");
    repeated("--option", s.Options, "NAME",
             "Adds a report option (GraphicsWmfCompatible, GraphicsBinary, ClearMissedFields, "
             "DotAsColon, NumericFormatClearZero, KeepFrtfPar, ProcessFormFields)");
    repeated("--no-option", s.NoOptions, "NAME", "Removes a report option");
    command.add_option("--true", s.TrueText, "Text of the true value")->type_name("TEXT");
    command.add_option("--false", s.FalseText, "Text of the false value")->type_name("TEXT");
    command.add_option("--lang", s.Lang, "Language number written with values")
        ->type_name("N")
        ->check(CLI::Range(0, 65535));
    command.add_option("--charset", s.Charset, "Character set of the report")
        ->type_name("N")
        ->check(CLI::Range(0, 255));
    command.add_flag("--unicode", s.Unicode, "Write characters above 255 as Unicode escapes");
    command.add_option("--codepage", s.CodePage, "Process-wide ANSI code page")->type_name("N");
    command.add_option("--locale", s.Locale, "Process-wide format settings from a locale name")
        ->type_name("NAME");
    command.add_option("--delimiter", s.Delimiter, "Field separator of the CSV datasets (,)")
        ->type_name("C");
    command.add_flag("--strict", s.Strict,
                     "Fields that would be written as text are errors (exit 1)");
}

// The one character that separates CSV fields; the quote, CR and LF already mean something.
char CsvDelimiter(const std::optional<std::string>& given) {
    if (!given) return ',';
    const std::string& d = *given;
    if (d.size() != 1 || d[0] == '"' || d[0] == '\r' || d[0] == '\n')
        throw UsageError("--delimiter: expected one character other than a double quote, CR "
                         "or LF, got '" +
                         d + "'");
    return d[0];
}

// Records done per scan on a terminal, redrawn at most ten times a second, with the
// dataset's record count when it is known.
class TProgress {
public:
    using Clock = std::chrono::steady_clock;

    // Counts the records of report's scans; totals gives the record counts the command knows.
    TProgress(zov::TZovRTF& report, std::map<const zov::TZovDataSet*, int64_t> totals)
        : FTotals(std::move(totals)), FLastDraw(Clock::now()) {
        report.OnScanRecord = [this](zov::TZovScanInfo* info) { Count(*info); };
    }
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;
    // A run that was shown, or was long by its records, ends with the final count.
    ~TProgress() {
        if (!FDrawn && !FLong) return;
        Draw();
        std::fputc('\n', stderr);
    }

private:
    void Count(const zov::TZovScanInfo& info) {
        const Clock::time_point now = Clock::now();
        FScan = info.Number();
        FCount = &FCounts[FScan];
        if (FCount->Done++ == 0) FCount->Start = now;
        FLong = FLong || FCount->Done >= 1000;
        auto total = FTotals.find(info.DataSet());
        FTotal = total != FTotals.end() && !info.IsWhile() ? total->second : -1;
        if (now - FLastDraw < std::chrono::milliseconds(100)) return;
        FLastDraw = now;
        Draw();
    }

    void Draw() {
        FDrawn = true;
        // The spaces wipe what a longer line before left.
        if (FTotal >= 0)
            std::fprintf(stderr, "\rzovrtf: scan %d: %lld of %lld records   ", FScan,
                         static_cast<long long>(FCount->Done), static_cast<long long>(FTotal));
        else
            std::fprintf(stderr, "\rzovrtf: scan %d: %lld records, %.0f records/s   ", FScan,
                         static_cast<long long>(FCount->Done), Rate());
    }

    // Records per second of the scan shown, since its first record.
    double Rate() const {
        const double seconds = std::chrono::duration<double>(Clock::now() - FCount->Start).count();
        return seconds > 0 ? static_cast<double>(FCount->Done) / seconds : 0;
    }

    struct TScanCount {
        int64_t Done = 0;
        Clock::time_point Start;
    };

    std::map<const zov::TZovDataSet*, int64_t> FTotals;
    std::map<int32_t, TScanCount> FCounts;
    TScanCount* FCount = nullptr; ///< of the scan shown
    Clock::time_point FLastDraw;
    int FScan = 0;
    int64_t FTotal = -1;
    bool FDrawn = false;
    bool FLong = false; // some scan reached a thousand records
};

// Standard output as the report's stream, written in order. A pipe has no positions; the
// report asks for its start only before and after writing, so a seek stays where it is.
class TStandardOutput final : public zov::FileStream {
public:
    TStandardOutput() : FileStream(::dup(STDOUT_FILENO), "/dev/stdout") {}
    size_t Write(const void* buffer, size_t count) override {
        const size_t done = FileStream::Write(buffer, count);
        FWritten += static_cast<int64_t>(done);
        return done;
    }
    int64_t Seek(int64_t, zov::TSeekOrigin) override { return FWritten; }

private:
    int64_t FWritten = 0;
};

// The template from standard input, read once into the buffer the report keeps: pieces are
// gathered and moved into one buffer of the final size, each freed as soon as it is copied.
zov::ByteArray ReadStandardInput() {
    constexpr size_t piece = 1 << 20;
    std::vector<zov::ByteArray> pieces;
    size_t total = 0;
    for (;;) {
        zov::ByteArray p(piece);
        size_t used = 0;
        while (used < piece) {
            const ssize_t n = ::read(STDIN_FILENO, p.data() + used, piece - used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw zov::EInOutError("Cannot read file \"/dev/stdin\". " +
                                       std::string(std::strerror(errno)));
            if (n == 0) break;
            used += static_cast<size_t>(n);
        }
        p.resize(used);
        total += used;
        pieces.push_back(std::move(p));
        if (used < piece) break;
    }
    zov::ByteArray bytes;
    bytes.reserve(total);
    for (zov::ByteArray& p : pieces) {
        bytes.insert(bytes.end(), p.begin(), p.end());
        zov::ByteArray().swap(p);
    }
    return bytes;
}

// A signal that ends the command removes the named temporary files (unnamed ones go with the
// process) and ends the LibreOffice conversions, then ends the process as the signal would,
// so that the caller sees why.
extern "C" void EndOnSignal(int signal) {
    zov::RemoveTemporaryFiles();
    zov::StopPdfConversions();
    ::raise(signal); // the default action, restored on entry; delivered when this returns
}

void EndCleanlyOnSignals() {
    struct sigaction action {};
    action.sa_handler = EndOnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void PrintWarning(const RunSettings& s, const zov::TZovFieldWarning& w) {
    std::cerr << s.Template << ':' << w.Line << ':' << w.Column << ": warning: " << w.MessageUtf8()
              << '\n';
}

// The component's options, properties and variables as the command line gives them.
void ConfigureReport(zov::TZovRTF& report, const CLI::App& command, const RunSettings& s) {
    zov::TZovRTFOptions options = report.Options();
    size_t added = 0, removed = 0;
    // Options apply in the order given, so a later --no-option wins over --option.
    for (const CLI::Option* option : command.parse_order()) {
        if (option->get_name() == "--option")
            options.Include(OptionByName(s.Options.at(added++)));
        else if (option->get_name() == "--no-option")
            options.Exclude(OptionByName(s.NoOptions.at(removed++)));
    }

    report.SetOptions(options);
    if (s.TrueText) report.SetTrueValue(zov::FromUtf8(*s.TrueText));
    if (s.FalseText) report.SetFalseValue(zov::FromUtf8(*s.FalseText));
    if (s.Lang) report.SetLang(static_cast<uint16_t>(*s.Lang));
    if (s.Charset) report.SetCharset(static_cast<uint8_t>(*s.Charset));
    if (s.Unicode) report.SetUnicodeByDefault(true);
    // Variables are written as text when created, so the true/false texts and the format
    // settings must be in place first.
    for (const std::string& var : LastAssignments(s.Vars))
        AddVariable(report, var);
}

// A query with nothing to bind its parameters from would quietly find no rows (they are
// null), so its parameters are a usage error.
std::unique_ptr<zov::TZovStreamDataSet>
OpenUnboundQuery(zov::TZovSqliteDatabase& db, const DataSetSource& source, const char* where) {
    const std::vector<std::string> parameters = db.ParameterNames(source.Source);
    if (!parameters.empty()) {
        throw UsageError("--sqlite " + source.Name + ": parameter " + parameters[0] +
                         " has no value in " + where +
                         " (parameters take the fields of the --each record)");
    }
    return db.Open(zov::FromUtf8(source.Name), source.Source);
}

// A PostgreSQL query outside a batch, or the records of one: its parameters take the
// variables, and one with nothing to bind is a usage error as for SQLite.
std::unique_ptr<zov::TZovStreamDataSet>
OpenPgQuery(zov::TZovPgDatabase& db, const DataSetSource& source,
            const std::vector<zov::TZovSqlParameter>& variables, const char* where) {
    const zov::String name = zov::FromUtf8(source.Name);
    std::vector<zov::TZovSqlParameter> values;
    for (const std::string& parameter : db.ParameterNames(name, source.Source)) {
        const auto variable = std::ranges::find_if(variables, [&](const auto& v) {
            return zov::EqualsAsciiNoCase(v.Name, std::string_view(parameter).substr(1));
        });
        if (variable == variables.end()) {
            throw UsageError("--pg " + source.Name + ": parameter " + parameter +
                             " has no value in " + where +
                             " (parameters take the fields of the --each record and the "
                             "variables)");
        }
        values.push_back({parameter, variable->Value});
    }
    return db.Open(name, source.Source, values);
}

// The template's bytes, read once for every worker of a batch.
zov::ByteArray ReadTemplate(const std::string& name) {
    if (name == "-") return ReadStandardInput();
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) throw zov::EIOError("Can't read file " + name);
    zov::FileStream file(name, zov::TFileMode::fmOpenRead);
    zov::ByteArray bytes(static_cast<size_t>(file.Size()));
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        throw zov::EIOError("Can't read report template from file: " + name);
    return bytes;
}

// A join D.field=ALIAS:field, split.
struct TJoin {
    std::string DataSet, Field, Alias, RecordField;
};

TJoin ParseJoin(const std::string& text) {
    const size_t eq = text.find('=');
    const size_t dot = text.find('.');
    const size_t colon = text.find(':', eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 >= eq ||
        colon == std::string::npos || colon == eq + 1 || colon + 1 >= text.size())
        throw UsageError("--join: expected D.field=ALIAS:field, got '" + text + "'");
    return {text.substr(0, dot), text.substr(dot + 1, eq - dot - 1),
            text.substr(eq + 1, colon - eq - 1), text.substr(colon + 1)};
}

std::pair<int, int> ParsePart(const std::string& text) {
    const size_t slash = text.find('/');
    int k = 0, n = 0;
    auto number = [](std::string_view digits, int& value) {
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
    };
    if (slash == std::string::npos || !number(std::string_view(text).substr(0, slash), k) ||
        !number(std::string_view(text).substr(slash + 1), n) || n < 1 || k < 1 || k > n)
        throw UsageError("--part: expected K/N with 1 <= K <= N, got '" + text + "'");
    return {k, n};
}

// Reports done of a batch on a terminal, redrawn at most ten times a second.
class TBatchProgress {
public:
    using Clock = std::chrono::steady_clock;
    void Show(const zov::TZovBatchProgress& p) {
        const Clock::time_point now = Clock::now();
        FLast = p;
        if (p.Done + p.Failed < p.Total && now - FDrawn < std::chrono::milliseconds(100)) return;
        FDrawn = now;
        Draw();
    }
    void Draw() {
        FShown = true;
        std::fprintf(stderr, "\rzovrtf: %lld of %lld reports", static_cast<long long>(FLast.Done),
                     static_cast<long long>(FLast.Total));
        if (FLast.Failed > 0)
            std::fprintf(stderr, ", %lld failed", static_cast<long long>(FLast.Failed));
        std::fputs("   ", stderr);
    }
    // A line of its own for a message, after the count.
    void Break() {
        if (FShown) std::fputc('\n', stderr);
        FShown = false;
    }

private:
    zov::TZovBatchProgress FLast;
    Clock::time_point FDrawn;
    bool FShown = false;
};

// One report per record of the --each dataset.
int RunBatch(const CLI::App& command, const RunSettings& s,
             const std::vector<DataSetSource>& dataSets, char delimiter) {
    if (s.Output == "-") throw UsageError("--each needs an output name pattern, not '-'");
    if (s.Open) throw UsageError("--open renders one report; it does not go with --each");
    if (s.To && *s.To == "rtf" && EndsWithPdf(s.Output))
        throw UsageError("--to rtf: the output name pattern ends in .pdf");
    const auto [part, parts] = s.Part ? ParsePart(*s.Part) : std::pair{1, 1};
    std::vector<zov::String> names;
    for (const DataSetSource& source : dataSets)
        names.push_back(zov::FromUtf8(source.Name));
    const int64_t each = zov::AliasIndex(zov::FromUtf8(*s.Each), names);
    if (each < 0) throw UsageError("--each: no dataset has the alias '" + *s.Each + "'");
    const DataSetSource& recordSource = dataSets[static_cast<size_t>(each)];
    std::map<size_t, TJoin> joins;
    for (const std::string& text : s.Joins) {
        TJoin join = ParseJoin(text);
        const int64_t at = zov::AliasIndex(zov::FromUtf8(join.DataSet), names);
        if (at < 0 || at == each || dataSets[static_cast<size_t>(at)].IsQuery())
            throw UsageError("--join " + text + ": '" + join.DataSet +
                             "' is not a CSV or JSON dataset other than the records (a query "
                             "takes :" +
                             recordSource.Name + "_Field parameters)");
        if (zov::AliasIndex(zov::FromUtf8(join.Alias), names) != each)
            throw UsageError("--join " + text + ": '" + join.Alias + "' is not the --each alias");
        if (!joins.emplace(static_cast<size_t>(at), join).second)
            throw UsageError("--join " + text + ": '" + join.DataSet + "' is joined twice");
    }
    const zov::ByteArray templateBytes = ReadTemplate(s.Template);

    auto openFile = [delimiter](const DataSetSource& source) -> std::unique_ptr<zov::TZovDataSet> {
        const zov::String name = zov::FromUtf8(source.Name);
        if (source.kind == DataSetSource::Csv)
            return zov::OpenCsvFile(name, source.Source, delimiter);
        return zov::OpenJsonFile(name, source.Source);
    };
    std::unique_ptr<zov::TZovSqliteDatabase> db;
    zov::TZovPgDatabase pg(s.PgDsn);
    const std::vector<zov::TZovSqlParameter> variables = VariableValues(s);
    std::unique_ptr<zov::TZovDataSet> records;
    std::vector<std::unique_ptr<zov::TZovBatchSource>> sources;
    for (size_t i = 0; i < dataSets.size(); ++i) {
        const DataSetSource& source = dataSets[i];
        const zov::String name = zov::FromUtf8(source.Name);
        if (i == static_cast<size_t>(each)) {
            if (source.kind == DataSetSource::Sqlite) {
                db = std::make_unique<zov::TZovSqliteDatabase>(s.Db);
                records = OpenUnboundQuery(*db, source, "the records of --each");
            } else if (source.kind == DataSetSource::Pg) {
                records = OpenPgQuery(pg, source, variables, "the records of --each");
            } else {
                records = openFile(source);
            }
            sources.push_back(nullptr);
        } else if (source.kind == DataSetSource::Sqlite) {
            sources.push_back(zov::BatchQuery(s.Db, name, source.Source));
        } else if (source.kind == DataSetSource::Pg) {
            sources.push_back(zov::BatchPgQuery(s.PgDsn, name, source.Source, variables));
        } else if (auto join = joins.find(i); join != joins.end()) {
            sources.push_back(zov::BatchJoin(openFile(source), zov::FromUtf8(join->second.Field),
                                             zov::FromUtf8(join->second.RecordField)));
        } else {
            sources.push_back(
                zov::BatchShared(name, [openFile, source] { return openFile(source); }));
        }
    }

    zov::TZovBatch batch(*records, static_cast<size_t>(each), std::move(sources));
    try {
        batch.Plan(s.Output, part, parts);
    } catch (const zov::EBatchSetup& e) {
        throw UsageError(e.what());
    }
    batch.Jobs =
        s.Jobs > 0 ? s.Jobs : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    batch.FailFast = s.FailFast;
    batch.ToPdf = s.To && *s.To == "pdf";
    batch.Prepare = [&](zov::TZovRTF& report) {
        ConfigureReport(report, command, s);
        report.SetTemplateBuffer(templateBytes);
        report.SetWarningsAsErrors(s.Strict);
    };
    // The template is compiled once before the reports; its warnings show then.
    if (s.Strict) batch.OnWarning = [&s](const zov::TZovFieldWarning& w) { PrintWarning(s, w); };
    std::optional<TBatchProgress> progress;
    if (!s.Quiet && isatty(STDERR_FILENO) != 0) {
        progress.emplace();
        batch.OnProgress = [&progress](const zov::TZovBatchProgress& p) { progress->Show(p); };
    }
    batch.OnFailure = [&progress](const zov::TZovBatchFailure& f) {
        if (progress) progress->Break();
        std::cerr << "zovrtf: record " << f.Number << " (" << f.Output << "): " << f.ClassName
                  << ": " << f.Message << '\n';
    };
    const zov::TZovBatchResult result = batch.Run();
    if (progress) progress->Break();
    if (result.Failures.empty()) return 0;
    std::cerr << "zovrtf: " << result.Failures.size() << " of " << batch.Reports().size()
              << " reports failed";
    if (result.NotRun > 0) std::cerr << ", " << result.NotRun << " not run";
    std::cerr << '\n';
    return 1;
}

int Run(const CLI::App& command, const RunSettings& s, bool checkOnly) {
    if (s.Open && s.Output == "-") throw UsageError("--open needs an output file, not '-'");
    std::vector<DataSetSource> dataSets = DataSetsInOrder(command, s);
    for (const DataSetSource& source : dataSets)
        if (source.kind == DataSetSource::Sqlite && s.Db.empty())
            throw UsageError("--sqlite " + source.Name + " needs --db FILE");
    // Refused even though it is already in the process list: so that it is not kept in
    // scripts that run the command.
    if (zov::TZovPgDatabase::HoldsPassword(s.PgDsn))
        throw UsageError("--pg-dsn: no password on the command line, where the process list "
                         "shows it; use PGPASSWORD, ~/.pgpass or PGPASSFILE");

    if (s.Locale && !zov::TFormatSettings::KnownLocale(*s.Locale))
        throw UsageError("--locale: unknown locale '" + *s.Locale + "'");
    const char delimiter = CsvDelimiter(s.Delimiter);
    // The process-wide settings come first: the component and its variables take them when
    // they are made, and every value of one report must be written under one setting.
    if (s.CodePage) zov::SetAnsiCodePage(*s.CodePage);
    if (s.Locale) zov::SetDefaultFormatSettings(zov::TFormatSettings::FromLocale(*s.Locale));

    if (s.Each) return RunBatch(command, s, dataSets, delimiter);
    if (!s.Joins.empty()) throw UsageError("--join needs --each");
    if (s.Part) throw UsageError("--part needs --each");

    zov::TZovRTF report;
    ConfigureReport(report, command, s);

    std::unique_ptr<zov::TZovSqliteDatabase> db;
    zov::TZovPgDatabase pg(s.PgDsn);
    // Read as the report goes, so that memory does not grow with the records.
    std::vector<std::unique_ptr<zov::TZovStreamDataSet>> owned;
    zov::arrdataset datasets;
    for (const DataSetSource& source : dataSets) {
        const zov::String name = zov::FromUtf8(source.Name);
        switch (source.kind) {
        case DataSetSource::Csv:
            owned.push_back(zov::OpenCsvFile(name, source.Source, delimiter));
            break;
        case DataSetSource::Json:
            owned.push_back(zov::OpenJsonFile(name, source.Source));
            break;
        case DataSetSource::Sqlite:
            if (!db) db = std::make_unique<zov::TZovSqliteDatabase>(s.Db);
            owned.push_back(OpenUnboundQuery(*db, source, "a render without --each"));
            break;
        case DataSetSource::Pg:
            owned.push_back(OpenPgQuery(pg, source, VariableValues(s), "a render without --each"));
            break;
        }
        datasets.push_back(owned.back().get());
    }

    if (s.Template == "-") {
        report.SetTemplateBuffer(ReadStandardInput());
    } else {
        report.SetInFile(std::string_view(s.Template));
    }

    // check shows every warning; render only those that --strict makes fail.
    if (checkOnly || s.Strict) {
        report.OnWarning = [&s](const zov::TZovFieldWarning& w) { PrintWarning(s, w); };
    }
    report.SetWarningsAsErrors(s.Strict);

    std::optional<TProgress> progress;
    if (!checkOnly && !s.Quiet && isatty(STDERR_FILENO) != 0) {
        std::map<const zov::TZovDataSet*, int64_t> totals;
        for (const auto& ds : owned)
            if (const std::optional<int64_t> count = ds->KnownRecordCount())
                totals[ds.get()] = *count;
        progress.emplace(report, std::move(totals));
    }

    if (checkOnly) {
        report.CompileOnly(datasets);
        std::cout << "ok\n";
    } else if (WantsPdf(s)) {
        if (s.Output == "-") throw UsageError("PDF output needs an output file, not '-'");
        zov::ExecutePdf(report, datasets, s.Output);
        if (s.Open) {
            const int code = report.ShellOpenFile(zov::FromUtf8(s.Output), 1);
            if (code <= 32) throw zov::EIOError("Failed to open report results.");
        }
    } else if (s.Output == "-") {
        TStandardOutput out;
        report.ExecuteStream(datasets, out);
        out.Flush();
    } else {
        report.SetOutFile(std::string_view(s.Output));
        if (s.Open)
            report.ExecuteOpen(datasets, 1);
        else
            report.Execute(datasets);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    EndCleanlyOnSignals();
    // Batch workers read SQLite side by side; the statistics would make them take turns.
    zov::DisableSqliteMemoryStatistics();
    CLI::App app{"Renders RTF reports from templates with datasets and variables."};
    app.name("zovrtf");
    app.set_version_flag("--version", "zovrtf " ZOV_VERSION_TEXT, "Print the version and exit");
    app.require_subcommand(1);
    app.footer(
        "Example (the bundled invoice; datasets take aliases A, B, ... in the order given):\n"
        "  zovrtf render examples/invoice.rtf -o invoice.rtf --db invoice.db \\\n"
        "      --sqlite Lines=\"SELECT * FROM lines WHERE invoice_id = 1\" \\\n"
        "      --sqlite Invoice=\"SELECT * FROM invoice_heads WHERE id = 1\" \\\n"
        "      --var Company=\"Nordlicht\" --var CompanyAddress=\"Am Hafen 3\" \\\n"
        "      --var Due:date=2026-04-13 --locale en_US --open\n"
        "  zovrtf render letter.rtf -o - --csv Members=members.csv > letters.rtf\n"
        "  zovrtf check letter.rtf --csv Members=members.csv\n"
        "A TEMPLATE or OUTPUT of - is standard input or output. OUTPUT is replaced only by a\n"
        "complete report; a failed run leaves no report there (an earlier one is deleted when\n"
        "the run starts). A link is followed to its file; a pipe or device is written to.\n"
        "check prints TEMPLATE:LINE:COLUMN: warning: MESSAGE on stderr for each field that would\n"
        "be written as text; --strict makes them fail check and render. A render on a terminal\n"
        "shows its progress unless --quiet.\n"
        "Exit status: 0 success, 1 the report failed (stderr: zovrtf: CLASS: message, after\n"
        "TEMPLATE:LINE:COLUMN: when a field caused it),\n"
        "2 usage error (zovrtf alone prints this help on stderr).");

    RunSettings settings;
    CLI::App* render = app.add_subcommand("render", "Render a report");
    render->add_option("TEMPLATE", settings.Template, "Template file, - for standard input")
        ->required();
    render->add_option("-o,--output", settings.Output, "Output file, - for standard output")
        ->type_name("OUTPUT")
        ->required();
    render->add_flag("--open", settings.Open, "Open the result with the desktop's application");
    render->add_flag("-q,--quiet", settings.Quiet, "Show no progress on a terminal");
    render
        ->add_option("--each", settings.Each,
                     "One report per record of dataset ALIAS, standing on that record; OUTPUT "
                     "is a name pattern with {ALIAS:Field} and {#}")
        ->type_name("ALIAS");
    render
        ->add_option("--join", settings.Joins,
                     "With --each: CSV or JSON dataset D keeps the rows whose field equals the "
                     "record's field")
        ->type_name("D.field=ALIAS:field")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    render->add_option("--jobs", settings.Jobs, "With --each: reports rendered at once (cores)")
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    render
        ->add_option("--part", settings.Part,
                     "With --each: only share K of N of the records (record n is in share "
                     "(n - 1) % N + 1)")
        ->type_name("K/N");
    render
        ->add_option("--to", settings.To,
                     "Output format: rtf, or pdf through LibreOffice (by default pdf when "
                     "OUTPUT ends in .pdf)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"rtf", "pdf"}));
    render->add_flag("--fail-fast", settings.FailFast,
                     "With --each: stop at the first report that fails");
    AddRunOptions(*render, settings);

    CLI::App* check = app.add_subcommand(
        "check", "Compile only; print ok or the first error, and a warning per field that "
                 "would be written as text");
    check->add_option("TEMPLATE", settings.Template, "Template file, - for standard input")
        ->required();
    AddRunOptions(*check, settings);

    // Alone, the command shows how to use it; as a usage error, since it did nothing.
    if (argc < 2) {
        std::cerr << app.help();
        return 2;
    }
    // Only the help and the version come before the command, so a first word that is neither
    // is named rather than reported as a missing command.
    const std::string first = argv[1];
    if (first != "-h" && first != "--help" && first != "--version" &&
        std::ranges::none_of(app.get_subcommands({}),
                             [&](const CLI::App* c) { return c->get_name() == first; })) {
        std::cerr << "zovrtf: "
                  << (first.starts_with('-') ? "unknown option '" : "unknown command '") << first
                  << "' (commands: render, check)\nRun with --help for more information.\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here too, with status 0 and their text on stdout.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::cerr << "zovrtf: " << e.what() << "\nRun with --help for more information.\n";
        return 2;
    }

    const bool checkOnly = check->parsed();
    const CLI::App& command = checkOnly ? *check : *render;
    try {
        return Run(command, settings, checkOnly);
    } catch (const UsageError& e) {
        std::cerr << "zovrtf: " << e.what() << "\nRun with --help for more information.\n";
        return 2;
    } catch (const zov::Exception& e) {
        std::cerr << "zovrtf: ";
        if (e.Line() > 0)
            std::cerr << settings.Template << ':' << e.Line() << ':' << e.Column() << ": ";
        std::cerr << e.ClassName() << ": " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "zovrtf: " << e.what() << '\n';
        return 1;
    }
}
