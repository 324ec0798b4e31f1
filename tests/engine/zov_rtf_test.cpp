/*
 * Runs whole reports from small templates and checks what reaches the target, what stays in the
 * scratch folder and what state the report object is left in. Most tests share a fixture that
 * joins one report to one scratch folder: a test sets a template, executes into a file or stream,
 * then compares bytes and lists the folder for strays. Stub datasets, streams with a write hook
 * and a replaceable opener let a test look inside a run, since some rules hold only while it
 * lasts. The last tests cover dataset aliases, the link to a function list and the template buffer
 * without a full run.
 */
#include "support/expect_raises.h"
#include "support/test_report.h"
#include "support/test_support.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace zov {
namespace {

using test::ReadFileBytes;
using test::TScratchDir;
using test::TTestReport;
using test::WriteFileBytes;

// Holds no field, so a run has to give it back byte for byte, line breaks included. That makes it
// both the template and the expected output in most tests below.
const std::string kPlainRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n\\pard Hello, world\\par\n}";

// A dataset with a name and a control disable count, nothing else.
class TNamedDataSet : public TZovDataSet {
public:
    // Stands at its beginning and its end at once and has no fields, so it suits runs whose
    // template reads no data.
    explicit TNamedDataSet(String name) : FName(std::move(name)) {}
    String Name() const override { return FName; }
    void First() override {}
    void Next() override {}
    void Prior() override {}
    void Last() override {}
    bool Eof() const override { return true; }
    bool Bof() const override { return true; }
    int32_t FieldCount() const override { return 0; }
    TZovField& Field(int32_t) override { throw EListError("no fields"); }
    TZovField* FindField(std::u16string_view) override { return nullptr; }
    void DisableControls() override { ++DisableCount; }
    void EnableControls() override { --DisableCount; }
    bool ControlsDisabled() const override { return DisableCount > 0; }
    TZovBookmark GetBookmark() const override { return {}; }
    void GotoBookmark(const TZovBookmark&) override {}
    // A count rather than a flag, so a test can tell the host's own disable from the one the run
    // adds on top. A run that restores too much or too little leaves a wrong number here.
    int DisableCount = 0;

private:
    String FName;
};

class ReportRun : public ::testing::Test {
protected:
    // Must be declared before out, whose initializer asks it for a path. As the first member it is
    // also destroyed last, after the report that writes into the folder.
    TScratchDir dir;
    TZovRTF rtf;
    std::string out = dir.File("out.rtf");

    void SetUp() override { rtf.SetOutFile(out); }
    void UseTemplate(const std::string& bytes) {
        // Several tests pass a temporary string that is gone before Execute starts, so they rely
        // on the report not needing the caller's bytes after this call.
        rtf.SetTemplateBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Everything in the scratch folder except the files a test made on purpose.
    std::vector<std::string> Leftovers(std::initializer_list<std::string> expected) {
        std::vector<std::string> left;
        for (const auto& e : dir.Entries()) {
            // Works in one direction only: an expected name that is absent is not reported. An
            // empty result therefore shows that nothing else is there, not that the expected files
            // exist; tests read those separately.
            if (std::find(expected.begin(), expected.end(), e) == expected.end()) {
                left.push_back(e);
            }
        }
        return left;
    }
};

TEST(ReportDefaults, EveryPropertyStartsAsDocumented) {
    TZovRTF r;
    EXPECT_EQ(r.InFile(), u"");
    EXPECT_EQ(r.OutFile(), u"outfile.doc");
    EXPECT_EQ(r.TrueValue(), u"True");
    EXPECT_EQ(r.FalseValue(), u"False");
    EXPECT_EQ(r.UDFList(), nullptr);
    EXPECT_FALSE(r.UnicodeByDefault());
    EXPECT_EQ(r.Charset(), 1);
    EXPECT_EQ(r.Lang(), 0);
    EXPECT_EQ(r.Options(), (TZovRTFOptions{eoGraphicsBinary, eoDotAsColon}));
    // Pins the bit positions as well as the set: bits 1 and 3 give 2 + 8 = 10. Reordering the
    // option values would pass the comparison above and fail here.
    EXPECT_EQ(r.Options().Bits(), 0b1010u);
    EXPECT_TRUE(r.DisableControls());
    EXPECT_FALSE(r.ExecuteSuccessful());
    EXPECT_EQ(r.LastErrMsg(), u"No errors.");
    EXPECT_EQ(r.DecimalRTerminator(), u'=');
    EXPECT_EQ(r.DecimalRSeparator(), u'-');
    // The mismatch message checked in UDFListLink quotes the same number, so the two change
    // together.
    EXPECT_EQ(TZovRTF::Version(), 310);
    EXPECT_FALSE(r.InTable());
    // Asserted rather than expected, because the lines below index up to 15 and would read past
    // the end of a shorter table.
    ASSERT_EQ(r.ColorCount(), 16);
    ASSERT_EQ(r.ColorTable().size(), 16u);
    EXPECT_EQ(r.ColorTable()[1], TZovColor(0, 0, 255));
    EXPECT_EQ(r.ColorTable()[12], TZovColor(128, 0, 0));
    EXPECT_EQ(r.ColorTable()[15], TZovColor(192, 192, 192));
}

TEST(ReportDefaults, ColorPacksRedIntoTheLowByte) {
    TZovColor c;
    EXPECT_EQ(c.GetColor(), 0u);
    c.SetColor(0x123456);
    // 0x123456 splits from the low end: 0x56 is the first component, 0x34 the second and 0x12 the
    // third. Setting the second to 0xFF then gives 0x12FF56, with the outer two bytes kept.
    EXPECT_EQ(c, TZovColor(0x56, 0x34, 0x12));
    c.SetFg(0xFF);
    EXPECT_EQ(c.GetColor(), 0x12FF56u);
}

TEST_F(ReportRun, TemplateWithoutFieldsComesOutUnchangedFromAFile) {
    std::string in = dir.File("in.rtf");
    WriteFileBytes(in, kPlainRtf);
    rtf.SetInFile(in);
    rtf.Execute({});
    EXPECT_EQ(ReadFileBytes(out), kPlainRtf);
    EXPECT_TRUE(rtf.ExecuteSuccessful());
    EXPECT_EQ(Leftovers({"in.rtf", "out.rtf"}), std::vector<std::string>{});
    // A report file gets the ordinary mode of a new file, not the private temporary mode.
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The mask can only be read by setting another, so it is put back at once. It belongs to the
    // whole process: a file created by another thread between the two calls would get the wrong
    // mode.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this expects 0666 & ~022 = 0644. A temporary file's usual 0600 would
    // fail.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ReportRun, TemplateBufferServesEveryRunAndAFileIsReadAgain) {
    UseTemplate(kPlainRtf);
    rtf.Execute({});
    rtf.Execute({});
    EXPECT_EQ(ReadFileBytes(out), kPlainRtf);

    std::string in = dir.File("in.rtf");
    WriteFileBytes(in, "{\\rtf1 one}");
    rtf.SetInFile(in);
    rtf.Execute({});
    EXPECT_EQ(ReadFileBytes(out), "{\\rtf1 one}");
    // The file changes without another SetInFile, so the second run gives "two" only if the
    // template is read from disk at each Execute.
    WriteFileBytes(in, "{\\rtf1 two}");
    rtf.Execute({});
    EXPECT_EQ(ReadFileBytes(out), "{\\rtf1 two}");
}

TEST_F(ReportRun, SettingTheSameInFileKeepsTheBuffer) {
    UseTemplate(kPlainRtf);
    // Setting a buffer leaves InFile empty, so an empty name is no change and the buffer survives.
    // The different name further down does replace it, and the run then fails on the missing file
    // instead of using the old bytes.
    rtf.SetInFile(u"");
    rtf.Execute({});
    EXPECT_EQ(ReadFileBytes(out), kPlainRtf);
    rtf.SetInFile(dir.File("missing.rtf"));
    test::ExpectRaises<EIOError>([&] { rtf.Execute({}); },
                                 "Can't read file " + dir.File("missing.rtf"));
}

TEST_F(ReportRun, StreamModeWritesFromTheStartAndLeavesTheStreamAtZero) {
    UseTemplate(kPlainRtf);
    MemoryStream ms;
    // Leaves the stream with content and its position after it. A run that wrote from there would
    // give "old" followed by the report.
    ms.WriteBytes("old");
    rtf.ExecuteStream({}, ms);
    EXPECT_EQ(ms.Position(), 0);
    EXPECT_EQ(ms.Bytes(), kPlainRtf);
    EXPECT_EQ(Leftovers({}), std::vector<std::string>{}); // no temporary file in memory mode
}

// A stream that is not in memory, and that records what the run is doing while it writes.
class TRecordingStream : public MemoryStream {
public:
    std::function<void()> OnWrite;
    size_t Write(const void* buffer, size_t count) override {
        // The hook runs before the bytes are passed on, so it sees the report in the middle of its
        // run.
        if (OnWrite) OnWrite();
        return MemoryStream::Write(buffer, count);
    }
};

// Derives from Stream directly, so a run cannot treat it as a memory stream and has to take the
// path for other targets. The file is created anew by each constructor.
class TFileBackedStream : public Stream {
public:
    explicit TFileBackedStream(const std::string& name) : FFile(name, TFileMode::fmCreate) {}
    size_t Read(void* b, size_t n) override { return FFile.Read(b, n); }
    size_t Write(const void* b, size_t n) override {
        if (OnWrite) OnWrite();
        return FFile.Write(b, n);
    }
    int64_t Seek(int64_t o, TSeekOrigin s) override { return FFile.Seek(o, s); }
    void SetSize(int64_t s) override { FFile.SetSize(s); }
    std::function<void()> OnWrite;

private:
    FileStream FFile;
};

// Used to go through a named zvr file in $TMPDIR, which a killed run left behind.
TEST_F(ReportRun, OtherStreamsGoThroughAnUnnamedTemporaryFile) {
    UseTemplate(kPlainRtf);
    TFileBackedStream fs(dir.File("target"));
    // Starts with a value that no folder listing gives. If the hook never ran, the comparison with
    // an empty list would fail instead of passing unnoticed.
    std::vector<std::string> seenDuringRun{"not called"};
    fs.OnWrite = [&] { seenDuringRun = Leftovers({"target"}); };
    rtf.ExecuteStream({}, fs);
    EXPECT_EQ(seenDuringRun, std::vector<std::string>{});
    EXPECT_EQ(Leftovers({"target"}), std::vector<std::string>{});
    EXPECT_EQ(fs.Position(), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("target")), kPlainRtf);
}

// Whatever the target and however the tables and the body fall around the part of the report
// kept in memory, every target gets the bytes a memory stream gets.
TEST_F(ReportRun, EveryTargetGetsTheSameReport) {
    // Bytes past the part of the report kept in memory, half of them in a scan's record.
    const std::string big = "\\\\BIG()\\\\";
    TZovUDFList list;
    // BIG writes 1,126,400 bytes in one call. HALF writes 614,400, less than that, but three
    // records make 1,843,200, so the same size is passed in the middle of a scan.
    for (const auto& [name, bytes] :
         {std::pair{"BIG", 1100 * 1024}, std::pair{"HALF", 600 * 1024}}) {
        const size_t size = bytes;
        // The size is captured by value because the list calls the function long after this loop
        // has ended.
        list.AddFunction(name, 0, 0, udfrTMemoryStream,
                         [size](TZovBaseReport*, const TZovUDFArgs&, int32_t, TZovUDFResult r) {
                             std::get<MemoryStream*>(r)->WriteBytes(std::string(size, 'x'));
                         });
    }
    // The list is a local and dies before the fixture's report. That works because a list tells
    // its report when it is destroyed, as UDFListLink checks.
    rtf.SetUDFList(&list);
    const std::string tables = "{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0\\green0\\blue255;}";
    // Brings a font and a colour that the template's tables lack: Arial beside Times, red beside
    // blue. Inserting it therefore has to widen tables that may have been written long before.
    const String fragment =
        u"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\cf1 red\\par}";
    struct TCase {
        const char* name;
        std::string body;
    };
    // The cases move the long block before, between and after the tables and the fragment, because
    // a table entry added late has to reach output that may no longer be in memory.
    const TCase cases[] = {
        {"small", tables + "Hello \\\\Who\\\\"},
        {"no tables", "Hello \\\\Who\\\\ " + big},
        {"tables, then a long body", tables + big + "\\\\Who\\\\"},
        {"a fragment early, its mark blanked", tables + "\\\\FRTF(Doc)\\\\" + big},
        {"a fragment after the head widens the tables", tables + big + "\\\\FRTF(Doc)\\\\"},
        {"a long body before the tables", big + tables + "\\\\FRTF(Doc)\\\\"},
        {"a table repeated by a scan", "{\\fonttbl{\\f0 Times;}}\\\\scan(A)\\\\\\\\HALF()\\\\"
                                       "{\\colortbl;\\red1\\green2\\blue3;}\\\\endscan\\\\"},
    };
    TZovMemDataSet rows(u"Rows");
    rows.AddField(u"N", TZovFieldType::ftInteger);
    for (int i = 0; i < 3; ++i)
        rows.AppendRecord({TZovMemValue::OfInteger(i)});
    rtf.CreateVar(u"Who", u"you");
    rtf.CreateVar(u"Doc", fragment);
    // Made once, outside the loop, since a second symlink of that name would fail. Its target does
    // not exist yet: the first case has to create linked.rtf through the link, the later ones
    // overwrite it.
    ASSERT_EQ(::symlink("linked.rtf", dir.File("link").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseTemplate("{\\rtf1\\ansi " + c.body + "}");
        MemoryStream memory;
        rtf.ExecuteStream({&rows}, memory);
        const std::string want = memory.Bytes();

        rtf.Execute({&rows});
        // Compared inside EXPECT_TRUE so that a failure prints the target's name and not two
        // reports of over a megabyte.
        EXPECT_TRUE(ReadFileBytes(out) == want) << "file";
        rtf.SetOutFile(dir.File("link"));
        rtf.Execute({&rows});
        EXPECT_TRUE(ReadFileBytes(dir.File("linked.rtf")) == want) << "through a link";
        rtf.SetOutFile(out);
        {
            // The inner block destroys the stream, and with it the open file, before the file is
            // read back.
            TFileBackedStream fs(dir.File("stream"));
            rtf.ExecuteStream({&rows}, fs);
        }
        EXPECT_TRUE(ReadFileBytes(dir.File("stream")) == want) << "a host's stream";
        EXPECT_EQ(Leftovers({"out.rtf", "link", "linked.rtf", "stream"}),
                  std::vector<std::string>{});
    }
}

// What a pipe's writers send, up to their end; gives up after ten seconds without data, so
// that a writer that never comes fails the test instead of hanging it.
std::string ReadPipe(const std::string& name) {
    // Without O_NONBLOCK, opening a pipe for reading waits until a writer opens it, and the time
    // limit below would never come into play.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
    std::string got;
    pollfd p{fd, POLLIN, 0};
    // The ten seconds start again at each wait, so a slow writer is fine as long as it keeps
    // sending. Waiting first also matters because a read with no writer present returns 0, which
    // would look like the end.
    while (fd >= 0 && ::poll(&p, 1, 10000) > 0) {
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero means that the writers have closed their end. EAGAIN only means nothing is there
        // yet, so the loop waits again; other errors stop it with what has been read so far.
        if (n == 0 || (n < 0 && errno != EAGAIN)) break;
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    return got;
}

// A link is followed to its file, which gets the report and keeps its permissions; a pipe
// or a device is written to and stays what it is. Used to replace the link or the node by
// a new file, so that the link's file kept the old report and a pipe's reader got nothing.
TEST_F(ReportRun, LinksPipesAndDevicesAreWrittenThroughNotReplaced) {
    UseTemplate(kPlainRtf);
    WriteFileBytes(dir.File("old.rtf"), "old report");
    // A mode that a new file would not get under the common mask 022, which gives 0644. Finding
    // 0640 afterwards shows that the old file was written into and not replaced.
    ASSERT_EQ(::chmod(dir.File("old.rtf").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("old.rtf", dir.File("to-old").c_str()), 0);
    // The link may be made before its folder, as symlink does not check the target. By the time of
    // the run the folder exists but the file does not, so the report has to be created at the
    // link's far end.
    ASSERT_EQ(::symlink("sub/new.rtf", dir.File("to-new").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);

    rtf.SetOutFile(dir.File("to-old"));
    rtf.Execute({});
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a plain file.
    ASSERT_EQ(::lstat(dir.File("to-old").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(dir.File("old.rtf")), kPlainRtf);
    ASSERT_EQ(::stat(dir.File("old.rtf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    rtf.SetOutFile(dir.File("to-new"));
    rtf.Execute({});
    EXPECT_EQ(ReadFileBytes(dir.File("sub/new.rtf")), kPlainRtf);

    std::string read;
    // Reader and writer have to run at the same time: opening a pipe for writing waits for a
    // reader, and a full pipe holds the writer up until someone reads.
    std::thread reader([&] { read = ReadPipe(dir.File("fifo")); });
    rtf.SetOutFile(dir.File("fifo"));
    rtf.Execute({});
    // The string is filled by the other thread, so it may be looked at only after the join.
    reader.join();
    EXPECT_EQ(read, kPlainRtf);
    ASSERT_EQ(::lstat(dir.File("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    rtf.SetOutFile(u"/dev/null");
    rtf.Execute({});
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Leftovers({"old.rtf", "to-old", "to-new", "sub", "fifo"}),
              std::vector<std::string>{});
}

// A full device fails the run with the device's name and the reason.
TEST_F(ReportRun, AFullDeviceNamesItselfAndTheReason) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    UseTemplate(kPlainRtf);
    rtf.SetOutFile(u"/dev/full");
    try {
        rtf.Execute({});
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        // The device refuses each write with ENOSPC, whose system text ends the message.
        EXPECT_STREQ(e.what(), "Cannot write file \"/dev/full\". No space left on device");
    }
    struct stat st {};
    // A failed run removes its unfinished report file, but a device node named as the target has
    // to survive the failure.
    ASSERT_EQ(::lstat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// While a report is written nothing named stands beside it or in $TMPDIR; an existing report
// is gone from the start, as a failed run leaves none.
TEST_F(ReportRun, NothingNamedStandsBesideTheReportWhileItIsWritten) {
    WriteFileBytes(out, "old report");
    TZovMemDataSet rows(u"Rows");
    rows.AddField(u"N", TZovFieldType::ftInteger);
    rows.AppendRecord({TZovMemValue::OfInteger(1)});
    std::vector<std::string> seen{"not called"};
    // Lists the folder with nothing allowed, so even out.rtf must be absent while the scan runs,
    // although an old report stood there when the run began.
    rtf.OnScanRecord = [&](TZovScanInfo*) { seen = Leftovers({}); };
    UseTemplate("{\\rtf1 \\\\scan(A)\\\\\\\\A:N\\\\\\\\endscan\\\\}");
    rtf.Execute({&rows});
    EXPECT_EQ(seen, std::vector<std::string>{});
    // The field's value is written with a language mark before it; the 0 agrees with the default
    // Lang. The old report's text is gone.
    EXPECT_EQ(ReadFileBytes(out), "{\\rtf1 \\lang0 1}");
}

TEST_F(ReportRun, TemplateErrorsCarryTheirMessages) {
    struct TCase {
        const char* name;
        std::string bytes;
    };
    // Covers no bytes at all, a signature cut short, plain text and the signature in capitals. The
    // last one shows that the check heeds case.
    const TCase notRtf[] = {
        {"empty", ""}, {"short", "{\\rt"}, {"text", "Hello"}, {"upper", "{\\RTF1 x}"}};
    for (const auto& c : notRtf) {
        SCOPED_TRACE(c.name);
        std::string in = dir.File("t.rtf");
        WriteFileBytes(in, c.bytes);
        rtf.SetInFile(in);
        test::ExpectRaises<EBadRtfFormat>([&] { rtf.Execute({}); }, u"Template is not RTF file.");
        EXPECT_EQ(rtf.LastErrMsg(), u"Template is not RTF file.");
    }
    std::string missing = dir.File("nope.rtf");
    rtf.SetInFile(missing);
    test::ExpectRaises<EIOError>([&] { rtf.Execute({}); }, "Can't read file " + missing);
    // The output file is missing from the allowed names, so none of the five failed runs may have
    // created it.
    EXPECT_EQ(Leftovers({"t.rtf"}), std::vector<std::string>{});
}

// Compiling alone touches no output and runs nothing: a scan's events never fire, an existing
// report stays, and a template fault still raises with its message.
TEST_F(ReportRun, CompileOnlyChecksTheTemplateWithoutRunningIt) {
    WriteFileBytes(out, "old");
    bool ran = false;
    rtf.OnScanBefore = [&](TZovScanInfo*) { ran = true; };
    TZovMemDataSet items(u"Items");
    items.AddField(u"Name", TZovFieldType::ftString);
    items.AppendRecord({TZovMemValue::OfText(u"tea")});
    UseTemplate("{\\rtf1 \\\\scan(A)\\\\ \\\\A:Name\\\\ \\\\endscan\\\\}");
    rtf.CompileOnly({&items});
    EXPECT_TRUE(rtf.ExecuteSuccessful());
    EXPECT_FALSE(ran);
    EXPECT_EQ(ReadFileBytes(out), "old");

    // The scan is never closed. This is found only at the end of the document, so compiling has to
    // go through the whole template.
    UseTemplate("{\\rtf1 \\\\scan(A)\\\\ x}");
    test::ExpectRaises<EIllegalScanUse>(
        [&] { rtf.CompileOnly({&items}); },
        u"Nesting error - endscan expected, but end of document found");
    EXPECT_FALSE(rtf.ExecuteSuccessful());
    // The next run is a whole one again.
    UseTemplate(kPlainRtf);
    // Shows that compiling alone is not a lasting mode: the same object writes its output again,
    // over the report that both compile calls left untouched.
    rtf.Execute({});
    EXPECT_NE(ReadFileBytes(out), "old");
    EXPECT_EQ(Leftovers({"out.rtf"}), std::vector<std::string>{});
}

TEST_F(ReportRun, OutcomeIsKeptUntilTheNextRun) {
    rtf.SetInFile(dir.File("nope.rtf"));
    test::ExpectRaises<EIOError>([&] { rtf.Execute({}); },
                                 "Can't read file " + dir.File("nope.rtf"));
    EXPECT_FALSE(rtf.ExecuteSuccessful());
    EXPECT_EQ(rtf.LastErrMsgUtf8(), "Can't read file " + dir.File("nope.rtf"));
    UseTemplate(kPlainRtf);
    rtf.Execute({});
    EXPECT_TRUE(rtf.ExecuteSuccessful());
    EXPECT_EQ(rtf.LastErrMsg(), u"No errors.");
}

// The template is checked before the output is touched, so this failure keeps the old report. A
// failure after writing has begun removes it, as the assembly test below shows.
TEST_F(ReportRun, ATemplateThatIsNotRtfLeavesTheOldReportAlone) {
    WriteFileBytes(out, "old report");
    std::string in = dir.File("in.rtf");
    WriteFileBytes(in, "not rtf");
    rtf.SetInFile(in);
    test::ExpectRaises<EBadRtfFormat>([&] { rtf.Execute({}); }, "Template is not RTF file.");
    EXPECT_EQ(ReadFileBytes(out), "old report");
    EXPECT_EQ(Leftovers({"in.rtf", "out.rtf"}), std::vector<std::string>{});
}

// Fails while the final report is being written.
class TFailingAssembly : public TZovRTF {
protected:
    // Throws after some bytes have been written, so the run has to clean up output that it has
    // already started.
    void AssembleOutput() override {
        SetOutf();
        wrBytes("{\\rtf1 half");
        throw EIOError("disk full");
    }
};

TEST_F(ReportRun, AFailedAssemblyLeavesNoHalfWrittenReport) {
    // Used to leave the first part of the report in OutFile.
    WriteFileBytes(out, "old report");
    TFailingAssembly r;
    r.SetOutFile(out);
    r.SetTemplateBuffer(kPlainRtf.data(), static_cast<int32_t>(kPlainRtf.size()));
    test::ExpectRaises<EIOError>([&] { r.Execute({}); }, "disk full");
    EXPECT_EQ(r.LastErrMsg(), u"disk full");
    // No name is allowed, so neither the half report nor the old one may remain: once output has
    // begun, a failure leaves no file under that name.
    EXPECT_EQ(Leftovers({}), std::vector<std::string>{});
}

TEST_F(ReportRun, AMissingOutputDirectoryFailsWithThePlatformMessage) {
    UseTemplate(kPlainRtf);
    // Two folders of the path do not exist. The run must not create them, and the message has to
    // name the full path with the system's reason.
    std::string bad = dir.File("no/such/out.rtf");
    rtf.SetOutFile(bad);
    test::ExpectRaises<EFOpenError>([&] { rtf.Execute({}); }, "Cannot create file \"" + bad +
                                                                  "\". No such file or directory");
    EXPECT_EQ(Leftovers({}), std::vector<std::string>{});
}

TEST_F(ReportRun, TemplateBufferCannotChangeDuringARun) {
    UseTemplate(kPlainRtf);
    TRecordingStream ms;
    int raised = 0;
    ms.OnWrite = [&] {
        // Tries both ways to set a template, by pointer and length and by handing over an array,
        // as each needs its own guard.
        for (const bool taken : {false, true}) {
            try {
                if (taken)
                    rtf.SetTemplateBuffer(ByteArray{'x'});
                else
                    rtf.SetTemplateBuffer("x", 1);
            } catch (const EIOError& e) {
                // Adds 1 only when the message matches. The exceptions are caught here so that
                // they do not pass through the stream into the run.
                raised += e.Message() == u"Can't set template while executing report";
            }
        }
    };
    rtf.ExecuteStream({}, ms);
    // One write gives two refusals. The number of writes is left open, so more are accepted.
    EXPECT_GE(raised, 2);
    EXPECT_EQ(ms.Bytes(), kPlainRtf);
}

TEST_F(ReportRun, ControlsAreRestoredExactlyAfterSuccessAndFailure) {
    UseTemplate(kPlainRtf);
    TNamedDataSet a(u"Orders"), b(u"Lines");
    b.DisableControls(); // the host's own
    std::vector<int> during;
    // Takes the counts while the run still holds the controls disabled: 0 + 1 for the first
    // dataset, 1 + 1 for the second. Afterwards they must be back at 0 and 1, so the run undoes
    // its own disable and keeps the host's.
    rtf.OnFinished = [&](TZovBaseReport*) { during = {a.DisableCount, b.DisableCount}; };
    rtf.Execute({&a, &b});
    EXPECT_EQ(during, (std::vector<int>{1, 2}));
    EXPECT_EQ(a.DisableCount, 0);
    EXPECT_EQ(b.DisableCount, 1);

    rtf.SetInFile(dir.File("nope.rtf"));
    test::ExpectRaises<EIOError>(
        [&] {
            rtf.Execute({&a, &b});
        },
        "Can't read file " + dir.File("nope.rtf"));
    EXPECT_EQ(a.DisableCount, 0);
    EXPECT_EQ(b.DisableCount, 1);

    rtf.SetDisableControls(false);
    UseTemplate(kPlainRtf);
    during.clear();
    rtf.Execute({&a, &b});
    // With the option off the run adds nothing, so the counts are those from before it.
    EXPECT_EQ(during, (std::vector<int>{0, 1}));
}

TEST_F(ReportRun, ANullDatasetIsRejectedBeforeAnythingIsTouched) {
    UseTemplate(kPlainRtf);
    TNamedDataSet a(u"A");
    test::ExpectRaises<EIOError>(
        [&] {
            rtf.Execute({&a, nullptr});
        },
        "Dataset 1 of the report is not assigned");
    EXPECT_EQ(a.DisableCount, 0);
    EXPECT_EQ(rtf.LastErrMsg(), u"Dataset 1 of the report is not assigned");
}

TEST_F(ReportRun, OnFinishedSeesTheComponentAfterASuccessfulRunOnly) {
    UseTemplate(kPlainRtf);
    TZovBaseReport* sender = nullptr;
    rtf.OnFinished = [&](TZovBaseReport* s) { sender = s; };
    rtf.Execute({});
    EXPECT_EQ(sender, &rtf);
    sender = nullptr;
    rtf.SetInFile(dir.File("nope.rtf"));
    test::ExpectRaises<EIOError>([&] { rtf.Execute({}); },
                                 "Can't read file " + dir.File("nope.rtf"));
    EXPECT_EQ(sender, nullptr);
}

// The opener is one setting shared by all reports, and the tests' openers capture local variables.
// Clearing it in the destructor keeps it from outliving them, even when an assertion leaves the
// test early. It resets to none and does not bring back an earlier opener.
class OpenerGuard {
public:
    explicit OpenerGuard(TShellOpener o) { SetShellOpener(std::move(o)); }
    ~OpenerGuard() { SetShellOpener(nullptr); }
};

TEST_F(ReportRun, ExecuteOpenHandsTheFinishedReportToTheOpener) {
    UseTemplate(kPlainRtf);
    String opened;
    std::string contentWhenOpened;
    OpenerGuard g([&](const String& f, int) {
        opened = f;
        contentWhenOpened = ReadFileBytes(ToUtf8(f));
        // Follows the convention of the Windows ShellExecute call, where results above 32 mean
        // success. The failure test below therefore goes up to 32.
        return 42;
    });
    rtf.ExecuteOpen({}, 1);
    EXPECT_EQ(ToUtf8(opened), out);
    EXPECT_EQ(contentWhenOpened, kPlainRtf);
    EXPECT_TRUE(rtf.ExecuteSuccessful());
}

TEST_F(ReportRun, ExecuteOpenFailureNamesTheShellReason) {
    struct TCase {
        int code;
        const char16_t* text;
    };
    // The codes are out of order on purpose of coverage only: 0 and 32 are the ends of the failing
    // range, and 7 has no text of its own and gets the general one.
    const TCase cases[] = {
        {31, u"There is no application associated with the given filename extension."},
        {2, u"The specified file was not found."},
        {0, u"The operating system is out of memory or resources."},
        {32, u"The specified dynamic-link library was not found."},
        {7, u"Reason unknown."},
    };
    UseTemplate(kPlainRtf);
    TNamedDataSet a(u"A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Made anew for each case and gone at the end of it, so the reference to the case stays
        // valid while the opener is set.
        OpenerGuard g([&](const String&, int) { return c.code; });
        bool finished = false;
        rtf.OnFinished = [&](TZovBaseReport*) { finished = true; };
        test::ExpectRaises<EIOError>([&] { rtf.ExecuteOpen({&a}, 1); },
                                     String(u"Failed to open report results. Error message: ") +
                                         c.text);
        // Failing to open counts as a failed run: OnFinished stays silent and the run is not
        // successful, although the report itself is complete on disk.
        EXPECT_FALSE(finished);
        EXPECT_EQ(ReadFileBytes(out), kPlainRtf); // written completely before opening
        EXPECT_EQ(a.DisableCount, 0);
        EXPECT_FALSE(rtf.ExecuteSuccessful());
    }
}

TEST(DatasetAliases, FollowTheLetterAndNameRules) {
    TTestReport r;
    TNamedDataSet orders(u"Orders"), lines(u"lines"), b(u"B"), x(u"X");
    struct TCase {
        const char* name;
        arrdataset ds;
        const char16_t* alias;
        int32_t index;
    };
    // A dataset's name is looked for before the letter is used: "B" gives 1 by letter, but 2 when
    // the third dataset is named B. Blanks and case are ignored, and -1 means no match. A letter
    // is not checked against the array, so "C" gives 2 even with one dataset, and a caller has to
    // check the range.
    const TCase cases[] = {
        {"letter", {&orders, &lines}, u"B", 1},
        {"letterBeyondTheArray", {&orders}, u"C", 2},
        {"lowerLetter", {&orders, &lines}, u" b ", 1},
        {"nameAnyCase", {&orders, &lines}, u"ORDERS", 0},
        {"nameLower", {&orders, &lines}, u"Lines", 1},
        {"missingName", {&orders}, u"Other", -1},
        {"empty", {&orders}, u"  ", -1},
        {"oneCharNameWins", {&orders, &lines, &b}, u"B", 2},
        {"oneCharNameOtherLetter", {&x, &orders}, u"B", 1},
        {"oneCharNameNotLetter", {&orders}, u"1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.SetAliases(c.ds);
        EXPECT_EQ(r.CtoN(c.alias), c.index);
    }
}

class TOtherVersionList : public TZovUDFList {
public:
    // Differs from the report's 310, which is enough for the list to be refused.
    int32_t Version() const override { return 300; }
};

TEST(UDFListLink, FollowsTheVersionAndRunRules) {
    TZovRTF r;
    TOtherVersionList old;
    test::ExpectRaises<EIllegalFunctionUse>(
        [&] { r.SetUDFList(&old); }, u"TZovRTF version 310 doesn't equal TZovUDFList version 300");
    EXPECT_EQ(r.UDFList(), nullptr);

    // Held by a pointer so that the list can be destroyed while the report lives on. The report
    // must then drop its own pointer, or it would keep one to freed memory.
    auto list = std::make_unique<TZovUDFList>();
    r.SetUDFList(list.get());
    r.SetUDFList(list.get()); // the same list again changes nothing
    EXPECT_EQ(r.UDFList(), list.get());
    list.reset(); // the report hears of the removal
    EXPECT_EQ(r.UDFList(), nullptr);
}

TEST(UDFListLink, CannotChangeDuringARun) {
    TTestReport r;
    TZovUDFList list;
    // Raises the running flag by hand, so the guard is tested without a template or a run. It is
    // lowered again before the two objects are destroyed.
    r.Run().Execute = true;
    test::ExpectRaises<EIllegalFunctionUse>([&] { r.SetUDFList(&list); },
                                            u"Can't set UDFList while executing report");
    r.Run().Execute = false;
}

TEST(UDFListLink, AReportGoneBeforeItsListIsForgotten) {
    // Declared outside the inner block so that the report dies first. Nothing is compared here: a
    // list that still knew the report would touch freed memory in its destructor, which shows as a
    // crash or in a memory checker.
    TZovUDFList list;
    {
        TZovRTF r;
        r.SetUDFList(&list);
    }
    // Destroying the list must not reach the destroyed report.
}

// Bytes handed over are the template without a copy, and forget a template file.
TEST(TemplateBuffer, TakesBytesOver) {
    TTestReport r;
    r.SetInFile(u"some.rtf");
    ByteArray bytes{'{', '\\', 'r', 't', 'f', '1', '}'};
    // Taken before the move. The same address afterwards proves that the array changed hands and
    // its bytes were not copied.
    const uint8_t* data = bytes.data();
    r.SetTemplateBuffer(std::move(bytes));
    EXPECT_TRUE(r.Tpl().TmLoaded);
    EXPECT_EQ(r.Tpl().Lent, 7);
    EXPECT_EQ(r.Tpl().PFile.data(), data);
    EXPECT_EQ(r.InFile(), u"");
}

TEST(TemplateBuffer, FreeTemplateForgetsTheBytes) {
    TTestReport r;
    r.SetTemplateBuffer("{\\rtf1}", 7);
    EXPECT_TRUE(r.Tpl().TmLoaded);
    EXPECT_EQ(r.Tpl().Lent, 7);
    EXPECT_EQ(r.InFile(), u"");
    r.FreeTemplate();
    EXPECT_FALSE(r.Tpl().TmLoaded);
    // -1 marks that no buffer is set, which a length of 0 could not tell from an empty one. The
    // position goes back to 1, not 0.
    EXPECT_EQ(r.Tpl().Lent, -1);
    EXPECT_EQ(r.Tpl().Pnt, 1);
}

} // namespace
} // namespace zov
