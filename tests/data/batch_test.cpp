/*
 * Exercises batch rendering from name pattern to finished files. The fixture keeps three invoices
 * in memory and a scratch folder; its helpers join order lines to the invoices and supply a
 * template. A test builds a batch, calls Plan, which settles the output names and raises setup
 * errors, creates the output folder where it is needed, and then calls Run. Faults in the template
 * and in single reports show up only in Run.
 */
#include <zovrtf/data/batch.h>

#include <zovrtf/exceptions.h>

#include "support/expect_raises.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>

namespace zov {
namespace {

using FT = TZovFieldType;

// One faulty pattern with the exact message expected for it. GoogleTest makes name part of the
// test's name, so it must be unique and free of spaces and punctuation.
struct TPatternFault {
    const char* name;
    const char* pattern;
    const char* message;
};

// In the two rows about leaving a folder, the message names the part before the first placeholder:
// "out", or "." when the pattern opens with {#}.
constexpr TPatternFault patternFaults[] = {
    {"OpenBrace", "out/{B:Number.rtf", "name pattern 'out/{B:Number.rtf': a '{' left open"},
    {"LoneCloser", "out/a}.rtf", "name pattern 'out/a}.rtf': a '}' without its '{'"},
    {"NoField", "out/{B}.rtf",
     "name pattern 'out/{B}.rtf': '{B}' is neither {ALIAS:Field} nor {#}"},
    {"EmptyAlias", "out/{:Id}.rtf",
     "name pattern 'out/{:Id}.rtf': '{:Id}' is neither {ALIAS:Field} nor {#}"},
    {"LeavesFolder", "out/{#}/../../x.rtf",
     "name pattern 'out/{#}/../../x.rtf': it leaves its "
     "folder 'out'"},
    {"LeavesAtOnce", "{#}/../x.rtf", "name pattern '{#}/../x.rtf': it leaves its folder '.'"},
    {"NoFile", "out/{#}/", "name pattern 'out/{#}/': it names no file"},
};

class NamePatternFault : public ::testing::TestWithParam<TPatternFault> {};

// The constructor alone must raise the error. It sees no records, so an unknown alias or field
// cannot be found here and is left to Plan.
TEST_P(NamePatternFault, IsASetupError) {
    test::ExpectRaises<EBatchSetup>([] { TZovNamePattern pattern(GetParam().pattern); },
                                    GetParam().message);
}
INSTANTIATE_TEST_SUITE_P(Cases, NamePatternFault, ::testing::ValuesIn(patternFaults),
                         [](const auto& i) { return std::string(i.param.name); });

// Slashes, backslashes and control bytes become one underscore each, and so does each dot of a
// pair. Of three dots the first two are replaced and the third stays; a single dot, spaces and
// UTF-8 letters are kept.
TEST(SafeNamePart, ReplacesWhatCouldLeaveTheFolder) {
    EXPECT_EQ(SafeNamePart("a/b\\c"), "a_b_c");
    EXPECT_EQ(SafeNamePart(".."), "__");
    EXPECT_EQ(SafeNamePart("../../etc/passwd"), "______etc_passwd");
    EXPECT_EQ(SafeNamePart("x...y"), "x__.y");
    // The NUL is appended as a character, because a NUL inside a literal converted without a
    // length would cut the string short there.
    EXPECT_EQ(SafeNamePart(std::string("tab\there\nnul", 12) + '\0' + "\x7f"), "tab_here_nul__");
    EXPECT_EQ(SafeNamePart("M\xC3\xBCller & S\xC3\xB6hne.v2"), "M\xC3\xBCller & S\xC3\xB6hne.v2");
}

void SetTemplate(TZovRTF& report, std::string_view rtf) {
    report.SetTemplateBuffer(rtf.data(), static_cast<int32_t>(rtf.size()));
}

// Invoices and their lines in memory: datasets A (lines) and B (invoices) of the template.
class Batch : public ::testing::Test {
protected:
    // The numbers are chosen for file naming: one is harmless, one holds a separator and one is
    // only dots. The dates are consecutive days, so each report's name can be told by its date
    // too.
    void SetUp() override {
        invoices.AddField("Id", FT::ftLargeint);
        invoices.AddField("Number", FT::ftString);
        invoices.AddField("Issued", FT::ftDate);
        AddInvoice(1, "INV-1", 46095); // 2026-03-14
        AddInvoice(2, "INV/2", 46096);
        AddInvoice(3, "..", 46097);
    }
    void AddInvoice(int64_t id, std::string_view number, double issued) {
        invoices.AppendRecord({TZovMemValue::OfInteger(id), TZovMemValue::OfText(number),
                               TZovMemValue::OfDateTime(issued)});
    }
    // Builds a new set on each call, since the join takes ownership of it. The rows of invoice 1
    // are not adjacent, invoice 3 has none and id 9 belongs to no invoice, so a join that relied
    // on order or let strays through would be noticed.
    static std::unique_ptr<TZovMemDataSet> Lines() {
        auto lines = std::make_unique<TZovMemDataSet>("Lines");
        lines->AddField("invoice_id", FT::ftLargeint);
        lines->AddField("Item", FT::ftString);
        for (auto [id, item] : {std::pair{1, "Desk"}, {2, "Cup"}, {1, "Chair"}, {9, "Lost"}})
            lines->AppendRecord({TZovMemValue::OfInteger(id), TZovMemValue::OfText(item)});
        return lines;
    }
    std::unique_ptr<TZovBatch> JoinedBatch() {
        std::vector<std::unique_ptr<TZovBatchSource>> sources;
        // A source's position is its dataset letter: slot 0 is A, the lines whose invoice_id
        // equals the invoice's Id. Slot 1 is B, left null because the records themselves fill it,
        // which the 1 passed to the batch says as well.
        sources.push_back(BatchJoin(Lines(), u"invoice_id", u"Id"));
        sources.push_back(nullptr);
        auto batch = std::make_unique<TZovBatch>(invoices, 1, std::move(sources));
        batch->Prepare = [](TZovRTF& report) {
            // The string is raw, so both backslashes of each pair reach the template, where RTF
            // reads them as one literal backslash. The scan writes every item in brackets after
            // the invoice number.
            SetTemplate(report, R"({\rtf1 \\B:Number\\:\\scan(A)\\[\\A:Item\\]\\endscan\\})");
        };
        return batch;
    }
    // Only names the folder. Tests that run a batch create it themselves after planning.
    std::string Folder() const { return scratch.File("out"); }
    // The text of a report without the language control words of its values.
    static std::string Plain(const std::string& path) {
        std::string text = test::ReadFileBytes(path);
        // Each cut runs through the space that ends the control word, so "\lang1033 Desk" becomes
        // "Desk". It relies on that space being there.
        for (size_t at = text.find("\\lang"); at != std::string::npos; at = text.find("\\lang")) {
            size_t end = text.find(' ', at);
            text.erase(at, end - at + 1);
        }
        return text;
    }

    TZovMemDataSet invoices{"Invoices"};
    test::TScratchDir scratch;
};

TEST_F(Batch, RendersEachRecordWithItsJoinedRowsOnWorkers) {
    auto batch = JoinedBatch();
    batch->Jobs = 2;
    // B and Invoices name the same records, once by letter and once by dataset name; {#} is the
    // record's number, counted from 1. The folder does not exist yet, so planning must work
    // without it.
    batch->Plan(Folder() + "/{B:Issued}-{Invoices:Number}-{#}.rtf");
    std::filesystem::create_directory(Folder());
    const TZovBatchResult result = batch->Run();
    EXPECT_EQ(result.Written, 3);
    EXPECT_TRUE(result.Failures.empty());
    // Separators and ".." in values stay inside the folder.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"2026-03-14-INV-1-1.rtf", "2026-03-15-INV_2-2.rtf",
                                            "2026-03-16-__-3.rtf"}));
    // The closing brace in the searched text proves that no further item follows. The values
    // appear unaltered inside the reports, as in "INV/2", though the file names had them changed.
    EXPECT_NE(Plain(Folder() + "/2026-03-14-INV-1-1.rtf").find("INV-1:[Desk][Chair]}"),
              std::string::npos);
    EXPECT_NE(Plain(Folder() + "/2026-03-15-INV_2-2.rtf").find("INV/2:[Cup]}"), std::string::npos);
    EXPECT_NE(Plain(Folder() + "/2026-03-16-__-3.rtf").find("..:[ ]}"), std::string::npos);
}

TEST_F(Batch, SharesTogetherNameEveryRecordOnce) {
    // Eleven records do not divide evenly by three: the shares are 1, 4, 7, 10, then 2, 5, 8, 11,
    // then 3, 6, 9.
    for (int i = 4; i <= 11; ++i)
        AddInvoice(i, "N" + std::to_string(i), 46100 + i);
    // A multiset, because a plain set would hide a record that two shares both took.
    std::multiset<int64_t> numbers;
    for (int part = 1; part <= 3; ++part) {
        auto batch = JoinedBatch();
        batch->Plan(Folder() + "/{#}.rtf", part, 3);
        for (const TZovBatchReport& r : batch->Reports()) {
            // Number counts over all the records and not within the share, so {#} gives different
            // names in different shares. Record 5 gives (5 - 1) % 3 + 1 = 2, the second share.
            EXPECT_EQ((r.Number - 1) % 3 + 1, part);
            numbers.insert(r.Number);
        }
    }
    EXPECT_EQ(numbers, (std::multiset<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(Batch, SetupFaultsComeBeforeAnyReport) {
    struct TCase {
        const char* pattern;
        int part, parts;
        const char* message;
    };
    const TCase cases[] = {
        {"{C:Number}.rtf", 1, 1,
         "name pattern '{C:Number}.rtf': 'C' is not the alias of the records (Invoices)"},
        {"{B:Nmber}.rtf", 1, 1, "name pattern '{B:Nmber}.rtf': Invoices has no field 'Nmber'"},
        {"{Invoices:Number}-x.rtf", 3, 2, "share 3/2: K/N needs 1 <= K <= N"},
    };
    AddInvoice(4, "INV_2", 46096);
    // Each case gets a new batch, so no state from a failed Plan carries over to the next.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto batch = JoinedBatch();
        test::ExpectRaises<EBatchSetup>([&] { batch->Plan(c.pattern, c.part, c.parts); },
                                        c.message);
    }
    // "INV/2" and "INV_2" would be one file.
    auto batch = JoinedBatch();
    // Names are compared after the values have been made fit for a file name, so two different
    // numbers can still collide.
    test::ExpectRaises<EBatchSetup>([&] { batch->Plan(Folder() + "/{B:Number}.rtf"); },
                                    "records 2 and 4 both give the name " + Folder() +
                                        "/INV_2.rtf");

    std::vector<std::unique_ptr<TZovBatchSource>> sources;
    // Lines has invoice_id but no field "invoice". The batch is constructed without complaint, and
    // the fault surfaces in Plan.
    sources.push_back(BatchJoin(Lines(), u"invoice", u"Id"));
    sources.push_back(nullptr);
    TZovBatch badJoin(invoices, 1, std::move(sources));
    test::ExpectRaises<EBatchSetup>([&] { badJoin.Plan("{#}.rtf"); },
                                    "join of Lines: Lines has no field 'invoice'");
    // The scratch folder is still empty, so planning did not even create the output folder.
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST_F(Batch, AFailedReportIsReportedAndTheOthersGoOn) {
    // The directory already holds the name 2.rtf, so the second report cannot be written there.
    // The call creates the output folder as well.
    std::filesystem::create_directories(Folder() + "/2.rtf"); // a folder where a report goes
    for (bool failFast : {false, true}) {
        SCOPED_TRACE(failFast);
        auto batch = JoinedBatch();
        batch->FailFast = failFast;
        batch->Plan(Folder() + "/{#}.rtf");
        std::vector<int64_t> failed;
        // Collects the numbers the callback receives, to show that it is called once for the
        // failure, besides the entry in the result.
        batch->OnFailure = [&](const TZovBatchFailure& f) { failed.push_back(f.Number); };
        const TZovBatchResult result = batch->Run();
        EXPECT_EQ(failed, std::vector<int64_t>{2});
        ASSERT_EQ(result.Failures.size(), 1U);
        EXPECT_EQ(result.Failures[0].Output, Folder() + "/2.rtf");
        // With FailFast, record 1 is written, 2 fails and 3 is never started, giving 1 written and
        // 1 not run. Without it, 1 and 3 are both written. The counts need the records to be
        // handled in order.
        EXPECT_EQ(result.Written, failFast ? 1 : 2);
        EXPECT_EQ(result.NotRun, failFast ? 1 : 0);
        EXPECT_EQ(std::filesystem::exists(Folder() + "/3.rtf"), !failFast);
        // Clears the reports for the next pass, where a leftover 3.rtf would look like a report
        // written despite FailFast. Removing a file that is not there is no error.
        std::filesystem::remove(Folder() + "/1.rtf");
        std::filesystem::remove(Folder() + "/3.rtf");
    }
}

TEST_F(Batch, AFaultyTemplateEndsTheBatchBeforeAnyReport) {
    auto batch = JoinedBatch();
    // The scan is never closed, a fault every report would share, so Run throws instead of listing
    // a failure for each record. Plan does not notice it.
    batch->Prepare = [](TZovRTF& report) { SetTemplate(report, R"({\rtf1 \\scan(A)\\ x})"); };
    batch->Jobs = 2;
    batch->Plan(Folder() + "/{#}.rtf");
    std::filesystem::create_directory(Folder());
    test::ExpectRaises<EIllegalScanUse>(
        [&] { batch->Run(); }, "Nesting error - endscan expected, but end of document found");
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

// Writes a database with the given statements; the batch only reads it.
void MakeDatabase(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this function and not the test that called it, and GoogleTest
    // allows it only where the function returns void.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message is copied before SQLite's buffer is freed, and the database is closed before the
    // result is asserted, since the assertion may return early.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

TEST_F(Batch, QueriesTakeTheRecordsFieldsAsBoundParameters) {
    const std::string db = scratch.File("lines.db");
    MakeDatabase(db, "CREATE TABLE lines(inv TEXT, day TEXT, item TEXT);"
                     "INSERT INTO lines VALUES ('INV-1', '2026-03-14', 'Desk'),"
                     "('INV-1', '2026-03-14', 'Chair'), ('INV/2', '2026-03-15', 'Cup'),"
                     "('INV-1', '2026-03-15', 'Other day');");
    // A value that would change the query if it were pasted into the SQL.
    AddInvoice(4, "x' OR '1'='1", 46095);
    std::vector<std::unique_ptr<TZovBatchSource>> sources;
    // Parameters are written as dataset, underscore, field, with either : or @ in front, and the
    // dataset may be given by letter or name. The date must arrive as text like 2026-03-14 to
    // equal the day column, which keeps "Other day" out of the first report.
    sources.push_back(BatchQuery(db, u"Lines",
                                 "SELECT item AS Item FROM lines WHERE inv = :B_Number AND "
                                 "day = @Invoices_Issued ORDER BY rowid"));
    sources.push_back(nullptr);
    TZovBatch batch(invoices, 1, std::move(sources));
    batch.Prepare = [](TZovRTF& report) {
        SetTemplate(report, R"({\rtf1 \\scan(A)\\[\\A:Item\\]\\endscan\\})");
    };
    batch.Jobs = 3;
    batch.Plan(Folder() + "/{#}.rtf");
    std::filesystem::create_directory(Folder());
    // Invoice 4 shares its date with Desk and Chair. Pasted into the SQL, its number would make
    // the condition true for both rows; bound as a value it matches none, so its report stays
    // blank.
    EXPECT_EQ(batch.Run().Written, 4);
    EXPECT_NE(Plain(Folder() + "/1.rtf").find("[Desk][Chair]}"), std::string::npos);
    EXPECT_NE(Plain(Folder() + "/2.rtf").find("[Cup]}"), std::string::npos);
    // An empty scan writes its body once, with blank fields.
    EXPECT_NE(Plain(Folder() + "/4.rtf").find("{\\rtf1 [ ]}"), std::string::npos)
        << Plain(Folder() + "/4.rtf");

    std::vector<std::unique_ptr<TZovBatchSource>> bad;
    // The prefix B is known but the records have no field Nr, and Plan reports that before a query
    // runs for any report.
    bad.push_back(BatchQuery(db, u"Lines", "SELECT item FROM lines WHERE inv = :B_Nr"));
    bad.push_back(nullptr);
    TZovBatch badBatch(invoices, 1, std::move(bad));
    test::ExpectRaises<EBatchSetup>([&] { badBatch.Plan("{#}.rtf"); },
                                    "query of Lines: Invoices has no field 'Nr'");
    std::vector<std::unique_ptr<TZovBatchSource>> other;
    // Lines is the query's own dataset. Parameters can take values only from the records, so this
    // prefix is refused even though the table has a column inv.
    other.push_back(BatchQuery(db, u"Lines", "SELECT item FROM lines WHERE inv = :Lines_inv"));
    other.push_back(nullptr);
    TZovBatch otherBatch(invoices, 1, std::move(other));
    test::ExpectRaises<EBatchSetup>(
        [&] { otherBatch.Plan("{#}.rtf"); },
        "query of Lines: parameter ':Lines_inv' is not :Invoices_Field (a field of the records)");
}

} // namespace
} // namespace zov
