#include <zovrtf/data/csv_source.h>

#include "data/source_values.h"

#include <zovrtf/exceptions.h>

#include <csv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zov {

namespace {

// Splits CSV lines into records. A line read between records whose fields are plain or
// quoted within it is one record split here, its cells viewing the line; any other goes to
// libcsv, which reads quoted fields across lines into cells of their own.
// libcsv's callbacks never throw (they run inside C code): a fault of their own (memory
// running out) is kept and raised once parsing returns.
class TCsvReader {
public:
    TCsvReader(std::unique_ptr<TSourceBytes> bytes, const String& source, char delimiter)
        : FBytes(std::move(bytes)), FSource(source), FDelimiter(delimiter) {
        FEndsPlain[static_cast<unsigned char>(delimiter)] = true;
        FEndsPlain[static_cast<unsigned char>('"')] = true;
        Init();
        FBytes->SkipBom();
    }
    ~TCsvReader() { csv_free(&FParser); }
    TCsvReader(const TCsvReader&) = delete;
    TCsvReader& operator=(const TCsvReader&) = delete;

    // Reads the next record's cells; false past the last record.
    bool Next() {
        FCount = 0;
        FDone = false;
        if (!FOpen) FRecordLine = 0;
        std::string_view line;
        while (FBytes->NextLine(line)) {
            ++FLine;
            std::string_view content = line;
            while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
                content.remove_suffix(1);
            if (!FOpen) {
                if (content.empty()) continue; // a blank line is no record
                FRecordLine = FLine;
                if (SplitPlain(content) || Split(content)) return EndRecord();
                FCount = 0;
            }
            FOpen = true;
            if (csv_parse(&FParser, line.data(), line.size(), OnField, OnRecord, this) !=
                    line.size() &&
                !FFailure) {
                Fail(FLine, csv_error(&FParser) == CSV_EPARSE
                                ? u"misplaced quote in field " + FieldNumber()
                                : FromUtf8(csv_strerror(csv_error(&FParser))));
            }
            if (FFailure) std::rethrow_exception(FFailure);
            if (FDone) {
                FOpen = false;
                ViewKeptCells();
                return EndRecord();
            }
        }
        if (!FOpen) return false;
        FOpen = false;
        if (csv_fini(&FParser, OnField, OnRecord, this) != 0 && !FFailure) {
            Fail(FRecordLine, u"field " + FieldNumber() + u" has no closing quote");
        }
        if (FFailure) std::rethrow_exception(FFailure);
        ViewKeptCells();
        return FDone && EndRecord();
    }

    size_t CellCount() const { return FCount; }
    // A cell of the record read last, valid until the next is read.
    std::string_view Cell(size_t i) const { return FCells[i]; }
    // The line the last record read begins on.
    int32_t RecordLine() const { return FRecordLine; }
    // Every later record must have as many cells as the header.
    void ExpectCells(size_t count) { FExpected = count; }

    // Where the next record begins (blank lines before it included), and the lines before.
    int64_t Offset() const { return FBytes->Offset(); }
    int32_t Lines() const { return FLine; }
    void Seek(int64_t offset, int32_t lines) {
        if (FOpen) {
            csv_free(&FParser);
            Init();
            FOpen = false;
        }
        FBytes->Seek(offset);
        FLine = lines;
    }

    [[noreturn]] void Fail(int32_t line, const String& what) const {
        throw EIOError(FSource + u":" + IntToStr(line) + u": " + what);
    }

private:
    void Init() {
        if (csv_init(&FParser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
            throw EIOError(FSource + u": cannot start the CSV reader");
        }
        csv_set_delim(&FParser, static_cast<unsigned char>(FDelimiter));
        // Blanks belong to the field, as RFC 4180 has it.
        csv_set_space_func(&FParser, [](unsigned char) { return 0; });
    }

    void AddCell(std::string_view cell) {
        if (FCount == FCells.size()) [[unlikely]]
            FCells.resize(FCount * 2 + 8);
        FCells[FCount++] = cell;
    }

    // Splits a line without quotes at its delimiters, found sixteen bytes at a time; false,
    // with no cells, for a line with a quote. The bytes held after the line may be read, and
    // are left out of the hits.
    bool SplitPlain(std::string_view content) {
#if defined(__SSE2__)
        const char* const begin = content.data();
        const char* const held = FBytes->HeldEnd();
        const size_t size = content.size();
        const __m128i delimiter = _mm_set1_epi8(FDelimiter), quote = _mm_set1_epi8('"');
        size_t cell = 0; // where the current cell begins
        for (size_t at = 0; at < size; at += 16) {
            __m128i bytes;
            if (held - (begin + at) >= 16) {
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
            } else {
                char last[16] = {};
                std::memcpy(last, begin + at, std::min<size_t>(16, size - at));
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last));
            }
            const unsigned inLine = size - at >= 16 ? 0xFFFFu : (1u << (size - at)) - 1;
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)) & inLine) != 0) {
                FCount = 0;
                return false;
            }
            for (auto hits =
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, delimiter))) &
                     inLine;
                 hits != 0; hits &= hits - 1) {
                const size_t end = at + static_cast<size_t>(std::countr_zero(hits));
                AddCell(content.substr(cell, end - cell));
                cell = end + 1;
            }
        }
        AddCell(content.substr(cell));
        return true;
#else
        return false;
#endif
    }

    // Splits a line without quotes, or whose quoted fields each open at the field's start and
    // close before a delimiter or the line's end; false for any other, which libcsv reads (a
    // quote inside a field, a field going on past the line, an error). A quoted field with
    // doubled quotes is unquoted into FUnquoted, the others are views of the line.
    bool Split(std::string_view content) {
        // Room for the whole line: the views into it never move.
        FUnquoted.clear();
        FUnquoted.reserve(content.size());
        const char* p = content.data();
        const char* const end = p + content.size();
        for (;;) {
            if (p != end && *p == '"') {
                const char* const begin = ++p;
                const char* quote = FindQuote(p, end);
                if (quote == nullptr) return false;
                if (quote + 1 != end && quote[1] == '"') {
                    const size_t first = FUnquoted.size();
                    do {
                        FUnquoted.append(p, quote + 1); // a doubled quote gives one
                        p = quote + 2;
                        quote = FindQuote(p, end);
                        if (quote == nullptr) return false;
                    } while (quote + 1 != end && quote[1] == '"');
                    FUnquoted.append(p, quote);
                    AddCell(std::string_view(FUnquoted).substr(first));
                } else {
                    AddCell(std::string_view(begin, static_cast<size_t>(quote - begin)));
                }
                p = quote + 1;
                if (p == end) return true;
                if (*p != FDelimiter) return false;
                ++p;
            } else {
                const char* const begin = p;
                p = PlainEnd(p, end);
                if (p != end && *p == '"') return false;
                AddCell(std::string_view(begin, static_cast<size_t>(p - begin)));
                if (p == end) return true;
                ++p;
            }
        }
    }

    // The delimiter or quote that ends an unquoted field, or end: sixteen bytes at a time
    // while the line has them.
    const char* PlainEnd(const char* p, const char* end) const {
#if defined(__SSE2__)
        const __m128i delimiter = _mm_set1_epi8(FDelimiter), quote = _mm_set1_epi8('"');
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int hits = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, delimiter), _mm_cmpeq_epi8(bytes, quote)));
            if (hits != 0) return p + std::countr_zero(static_cast<unsigned>(hits));
        }
#endif
        while (p != end && !FEndsPlain[static_cast<unsigned char>(*p)])
            ++p;
        return p;
    }

    static const char* FindQuote(const char* p, const char* end) {
        return static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
    }

    // libcsv's fields, kept until the record ends; their buffers stay from record to record.
    void KeepCell(std::string_view cell) {
        if (FCount == FKept.size()) FKept.emplace_back();
        FKept[FCount++].assign(cell);
    }

    // The cells view the kept fields, once no more are added to move them.
    void ViewKeptCells() {
        if (FCells.size() < FCount) FCells.resize(FCount * 2);
        for (size_t i = 0; i < FCount; ++i)
            FCells[i] = FKept[i];
    }

    static void OnField(void* data, size_t len, void* self) {
        static_cast<TCsvReader*>(self)->Guarded([&](TCsvReader& r) {
            r.KeepCell(len == 0 ? std::string_view()
                                : std::string_view(static_cast<char*>(data), len));
        });
    }

    static void OnRecord(int, void* self) {
        static_cast<TCsvReader*>(self)->Guarded([](TCsvReader& r) { r.FDone = true; });
    }

    // Runs a callback's work unless a fault is already kept; keeps the exception it raises.
    template <class TWork> void Guarded(TWork&& work) noexcept {
        if (FFailure) return;
        try {
            work(*this);
        } catch (...) {
            FFailure = std::current_exception();
        }
    }

    bool EndRecord() {
        if (FExpected && FCount != *FExpected) {
            Fail(FRecordLine, u"expected " + IntToStr(static_cast<int64_t>(*FExpected)) +
                                  u" fields, found " + IntToStr(static_cast<int64_t>(FCount)));
        }
        return true;
    }

    String FieldNumber() const {
        return IntToStr(static_cast<int64_t>(FCount) + 1);
    }

    std::unique_ptr<TSourceBytes> FBytes;
    String FSource;
    char FDelimiter;
    csv_parser FParser{};
    bool FOpen = false; // libcsv holds a record begun
    bool FDone = false; // libcsv ended a record
    int32_t FLine = 0;
    int32_t FRecordLine = 0;
    std::optional<size_t> FExpected;
    std::array<bool, 256> FEndsPlain{};   // the bytes that end an unquoted field: delimiter, quote
    std::vector<std::string_view> FCells; // grown, never shrunk: the first FCount are the record's
    std::vector<std::string> FKept;       // libcsv's fields
    std::string FUnquoted;                // Split's quoted fields with doubled quotes
    size_t FCount = 0;
    std::exception_ptr FFailure;
};

std::string_view TrimName(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A CSV source: its header read, the types of its columns settled, and its records read in
// turn into values of those types.
class TCsvSource {
public:
    TCsvSource(std::unique_ptr<TSourceBytes> bytes, const std::string& sourceName,
               const std::string& baseDir, char delimiter)
        : FSource(FromUtf8(sourceName)), FBaseDir(baseDir) {
        // Lines are cut at CR and LF before the fields are split, and the quote opens a field.
        if (delimiter == '"' || delimiter == '\r' || delimiter == '\n') {
            throw EIOError(FSource + u": a CSV delimiter cannot be a double quote, CR or LF");
        }
        FReader.emplace(std::move(bytes), FSource, delimiter);
        ReadHeader();
    }

    // The columns, named and typed.
    size_t Columns() const { return FNames.size(); }
    const std::string& Name(size_t c) const { return FNames[c]; }
    TZovFieldType Type(size_t c) const { return FTypes[c]; }
    // The number of records, when a first pass counted them.
    std::optional<int64_t> Count() const { return FCount; }

    // Reads the next record; with values, stores its values there (one per column).
    bool Read(std::vector<TZovMemValue>* values) {
        if (!FReader->Next()) return false;
        if (values == nullptr) return true;
        for (size_t c = 0; c < FTypes.size(); ++c) {
            TZovMemValue& v = (*values)[c];
            std::string_view cell = FReader->Cell(c);
            if (cell.empty()) {
                v.Kind = TZovMemValue::TKind::Null; // its buffers stay for the next record
                continue;
            }
            try {
                if (FTypes[c] == TZovFieldType::ftGraphic) {
                    v = TZovMemValue::OfBytes(ReadPictureFile(cell, FBaseDir));
                } else {
                    TextIntoMemValue(cell, FTypes[c], v);
                }
            } catch (const EConvertError& e) {
                ColumnFault(c, e);
            }
        }
        return true;
    }

    // Where the next record begins: its byte offset and the lines before it.
    TZovStreamDataSet::TPosition Position() const { return {FReader->Offset(), FReader->Lines()}; }
    void Seek(const TZovStreamDataSet::TPosition& position) {
        FReader->Seek(position.Offset, static_cast<int32_t>(position.Line));
    }

private:
    void ReadHeader() {
        if (!FReader->Next()) throw EIOError(FSource + u": no header row");
        const int32_t line = FReader->RecordLine();
        std::vector<char> typed;         // read for every cell of the survey: no bit vector
        std::unordered_set<String> seen; // upper-cased, as fields are found
        for (size_t i = 0; i < FReader->CellCount(); ++i) {
            std::string_view cell = TrimName(FReader->Cell(i));
            TZovTypedName column;
            try {
                column = SplitTypedName(cell);
            } catch (const EConvertError& e) {
                FReader->Fail(line, u"column " + QuotedUtf8(cell) + u": " + e.Message());
            }
            column.Name = std::string(TrimName(column.Name));
            if (column.Name.empty()) {
                FReader->Fail(line,
                              u"column " + IntToStr(static_cast<int64_t>(i) + 1) + u" has no name");
            }
            if (!seen.insert(UpperCaseAscii(FromUtf8(column.Name))).second) {
                FReader->Fail(line, u"duplicate column name " + QuotedUtf8(column.Name));
            }
            FNames.push_back(column.Name);
            FTypes.push_back(column.Type.value_or(TZovFieldType::ftString));
            typed.push_back(column.Type.has_value());
        }
        FReader->ExpectCells(FNames.size());
        if (std::find(typed.begin(), typed.end(), char{0}) != typed.end()) Survey(typed);
    }

    // The first pass, for columns without a type: each takes the type all its values share.
    // It reads the whole file, so it also checks every record and counts them.
    void Survey(const std::vector<char>& typed) {
        const TZovStreamDataSet::TPosition start = Position();
        std::vector<TZovTypeGuess> guesses(FTypes.size());
        int64_t count = 0;
        while (FReader->Next()) {
            ++count;
            for (size_t c = 0; c < FTypes.size(); ++c) {
                std::string_view cell = FReader->Cell(c);
                if (cell.empty()) continue;
                if (!typed[c]) {
                    guesses[c].Add(cell);
                } else if (FTypes[c] != TZovFieldType::ftGraphic) {
                    try {
                        TextToMemValue(cell, FTypes[c]);
                    } catch (const EConvertError& e) {
                        ColumnFault(c, e);
                    }
                }
            }
        }
        for (size_t c = 0; c < FTypes.size(); ++c) {
            if (!typed[c]) FTypes[c] = guesses[c].Result();
        }
        FCount = count;
        Seek(start);
    }

    [[noreturn]] void ColumnFault(size_t c, const EConvertError& e) const {
        FReader->Fail(FReader->RecordLine(),
                      u"column " + QuotedUtf8(FNames[c]) + u": " + e.Message());
    }

    String FSource;
    std::string FBaseDir;
    std::optional<TCsvReader> FReader;
    std::vector<std::string> FNames;
    std::vector<TZovFieldType> FTypes;
    std::optional<int64_t> FCount;
};

using TCsvDataSet = TZovSourceDataSet<TCsvSource>;

std::unique_ptr<TZovStreamDataSet> OpenCsv(const String& name, std::unique_ptr<TSourceBytes> bytes,
                                           const std::string& sourceName,
                                           const std::string& baseDir, char delimiter) {
    return WithMemoryGuard(FromUtf8(sourceName), [&]() -> std::unique_ptr<TZovStreamDataSet> {
        return std::make_unique<TCsvDataSet>(
            name, std::make_unique<TCsvSource>(std::move(bytes), sourceName, baseDir, delimiter));
    });
}

} // namespace

std::unique_ptr<TZovMemDataSet> LoadCsvText(const String& name, std::string_view bytes,
                                            const std::string& sourceName,
                                            const std::string& baseDir, char delimiter) {
    auto ds = OpenCsv(name, std::make_unique<TSourceBytes>(bytes), sourceName, baseDir, delimiter);
    return WithMemoryGuard(FromUtf8(sourceName), [&] { return ds->ReadAll(); });
}

std::unique_ptr<TZovMemDataSet> LoadCsvFile(const String& name, const std::string& path,
                                            char delimiter) {
    auto ds = OpenCsvFile(name, path, delimiter);
    return WithMemoryGuard(FromUtf8(path), [&] { return ds->ReadAll(); });
}

std::unique_ptr<TZovStreamDataSet> OpenCsvFile(const String& name, const std::string& path,
                                               char delimiter) {
    return OpenCsv(name, std::make_unique<TSourceBytes>(path, FromUtf8(path)), path,
                   DirectoryOf(path), delimiter);
}

} // namespace zov
