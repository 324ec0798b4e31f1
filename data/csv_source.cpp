#include <zovrtf/data/csv_source.h>

#include "data/source_values.h"

#include <zovrtf/exceptions.h>

#include <csv.h>

#include <exception>
#include <optional>
#include <vector>

namespace zov {

namespace {

struct TCsvRow {
    int32_t Line = 0; // where the record begins
    std::vector<std::string> Cells;
};

// Splits CSV bytes into records with libcsv. The bytes are fed one physical line at a time
// so that every record knows the line it begins on. The callbacks never throw (they run
// inside C code): the first fault is kept and raised once parsing returns, an exception of
// their own (memory running out) included.
class TCsvRecords {
public:
    TCsvRecords(const std::string& sourceName, char delimiter)
        : FSource(FromUtf8(sourceName)), FDelimiter(delimiter) {}

    std::vector<TCsvRow> Read(std::string_view bytes) {
        csv_parser parser;
        if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
            throw EIOError(FSource + u": cannot start the CSV reader");
        }
        TParserGuard guard{&parser};
        csv_set_delim(&parser, static_cast<unsigned char>(FDelimiter));
        // Blanks belong to the field, as RFC 4180 has it.
        csv_set_space_func(&parser, [](unsigned char) { return 0; });
        size_t pos = 0;
        while (pos < bytes.size() && !FError && !FFailure) {
            size_t end = bytes.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) {
                end = bytes.size();
            } else {
                end += (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2
                                                                                                : 1;
            }
            std::string_view segment = bytes.substr(pos, end - pos);
            ++FLine;
            if (FRecordLine == 0 && segment.find_first_not_of("\r\n") != std::string_view::npos) {
                FRecordLine = FLine;
            }
            if (csv_parse(&parser, segment.data(), segment.size(), OnField, OnRecord, this) !=
                    segment.size() &&
                !FError && !FFailure) {
                Fail(FLine, csv_error(&parser) == CSV_EPARSE
                                ? u"misplaced quote in field " + FieldNumber()
                                : FromUtf8(csv_strerror(csv_error(&parser))));
            }
            pos = end;
        }
        if (!FError && csv_fini(&parser, OnField, OnRecord, this) != 0 && !FError && !FFailure) {
            Fail(FRecordLine, u"field " + FieldNumber() + u" has no closing quote");
        }
        if (FFailure) std::rethrow_exception(FFailure);
        if (FError) throw EIOError(*FError);
        return std::move(FRows);
    }

private:
    struct TParserGuard {
        csv_parser* Parser;
        ~TParserGuard() { csv_free(Parser); }
    };

    static void OnField(void* data, size_t len, void* self) {
        static_cast<TCsvRecords*>(self)->Guarded([&](TCsvRecords& r) {
            r.FCells.emplace_back(len == 0 ? std::string()
                                           : std::string(static_cast<char*>(data), len));
        });
    }

    static void OnRecord(int, void* self) {
        static_cast<TCsvRecords*>(self)->Guarded([](TCsvRecords& r) { r.EndRecord(); });
    }

    // Runs a callback's work unless a fault is already kept; keeps the exception it raises.
    template <class TWork> void Guarded(TWork&& work) noexcept {
        if (FError || FFailure) return;
        try {
            work(*this);
        } catch (...) {
            FFailure = std::current_exception();
        }
    }

    void EndRecord() {
        if (FRows.empty()) {
            FExpected = FCells.size();
        } else if (FCells.size() != FExpected) {
            Fail(FRecordLine, u"expected " + IntToStr(static_cast<int64_t>(FExpected)) +
                                  u" fields, found " +
                                  IntToStr(static_cast<int64_t>(FCells.size())));
            return;
        }
        FRows.push_back(TCsvRow{FRecordLine, std::move(FCells)});
        FCells.clear();
        FRecordLine = 0;
    }

    String FieldNumber() const { return IntToStr(static_cast<int64_t>(FCells.size()) + 1); }

    void Fail(int32_t line, const String& what) {
        FError = FSource + u":" + IntToStr(line) + u": " + what;
    }

    String FSource;
    char FDelimiter;
    int32_t FLine = 0;
    int32_t FRecordLine = 0; // 0 between records
    size_t FExpected = 0;
    std::vector<std::string> FCells;
    std::vector<TCsvRow> FRows;
    std::optional<String> FError;
    std::exception_ptr FFailure;
};

std::string_view TrimName(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

namespace {

std::unique_ptr<TZovMemDataSet> ReadCsvText(const String& name, std::string_view bytes,
                                            const std::string& sourceName,
                                            const std::string& baseDir, char delimiter) {
    String source = FromUtf8(sourceName);
    // Lines are cut at CR and LF before the fields are split, and the quote opens a field.
    if (delimiter == '"' || delimiter == '\r' || delimiter == '\n') {
        throw EIOError(source + u": a CSV delimiter cannot be a double quote, CR or LF");
    }
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
    std::vector<TCsvRow> rows = TCsvRecords(sourceName, delimiter).Read(bytes);
    if (rows.empty()) throw EIOError(source + u": no header row");

    const TCsvRow& header = rows.front();
    auto at = [&](int32_t line) { return source + u":" + IntToStr(line) + u": "; };
    std::vector<TZovTypedName> columns;
    for (size_t i = 0; i < header.Cells.size(); ++i) {
        std::string_view cell = TrimName(header.Cells[i]);
        try {
            columns.push_back(SplitTypedName(cell));
        } catch (const EConvertError& e) {
            throw EIOError(at(header.Line) + u"column " + QuotedUtf8(cell) + u": " + e.Message());
        }
        columns.back().Name = std::string(TrimName(columns.back().Name));
        if (columns.back().Name.empty()) {
            throw EIOError(at(header.Line) + u"column " + IntToStr(static_cast<int64_t>(i) + 1) +
                           u" has no name");
        }
    }

    auto ds = std::make_unique<TZovMemDataSet>(name);
    for (size_t c = 0; c < columns.size(); ++c) {
        TZovFieldType type = TZovFieldType::ftString;
        if (columns[c].Type) {
            type = *columns[c].Type;
        } else {
            TZovTypeGuess guess;
            for (size_t r = 1; r < rows.size(); ++r) {
                if (!rows[r].Cells[c].empty()) guess.Add(rows[r].Cells[c]);
            }
            type = guess.Result();
        }
        try {
            ds->AddField(FromUtf8(columns[c].Name), type);
        } catch (const EListError&) {
            throw EIOError(at(header.Line) + u"duplicate column name " +
                           QuotedUtf8(columns[c].Name));
        }
    }

    for (size_t r = 1; r < rows.size(); ++r) {
        std::vector<TZovMemValue> values(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string& cell = rows[r].Cells[c];
            if (cell.empty()) continue;
            try {
                TZovFieldType type = ds->Field(static_cast<int32_t>(c)).DataType();
                values[c] = type == TZovFieldType::ftGraphic
                                ? TZovMemValue::OfBytes(ReadPictureFile(cell, baseDir))
                                : TextToMemValue(cell, type);
            } catch (const EConvertError& e) {
                throw EIOError(at(rows[r].Line) + u"column " + QuotedUtf8(columns[c].Name) + u": " +
                               e.Message());
            }
        }
        ds->AppendRecord(std::move(values));
    }
    ds->First();
    return ds;
}

} // namespace

std::unique_ptr<TZovMemDataSet> LoadCsvText(const String& name, std::string_view bytes,
                                            const std::string& sourceName,
                                            const std::string& baseDir, char delimiter) {
    return WithMemoryGuard(FromUtf8(sourceName), [&] {
        return ReadCsvText(name, bytes, sourceName, baseDir, delimiter);
    });
}

std::unique_ptr<TZovMemDataSet> LoadCsvFile(const String& name, const std::string& path,
                                            char delimiter) {
    return LoadCsvText(name, ReadSourceFile(path), path, DirectoryOf(path), delimiter);
}

} // namespace zov
