// Whole documents, used as templates without fields, must come out of the engine with the text
// a word processor reads from the original: the project's fixture documents always, the
// corpus of real documents when it is there.
#include "support/documents.h"
#include "support/test_support.h"
#include "support/text_reader.h"

#include <zovrtf/zovrtf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zov {
namespace {

void ExpectTextThroughTheEngine(const std::vector<test::TDocument>& documents,
                                const std::string& savePrefix) {
    test::TScratchDir dir;
    std::vector<test::TReadBack> reports;
    for (const test::TDocument& d : documents) {
        if (d.TextFile.empty()) continue;
        SCOPED_TRACE(d.Name);
        const std::string out = dir.File(d.Name + ".rtf");
        TZovRTF rtf;
        rtf.SetInFile(d.RtfFile);
        rtf.SetOutFile(out);
        EXPECT_NO_THROW(rtf.Execute({}));
        reports.push_back({d.Name, out, test::ReadFileBytes(d.TextFile), d.RtfFile});
    }
    ASSERT_FALSE(reports.empty());
    test::ExpectReadBack(reports, savePrefix);
}

TEST(FixtureDocuments, KeepTheirTextThroughTheEngine) {
    ExpectTextThroughTheEngine(test::FixtureDocuments(), "fixture_");
}

TEST(CorpusDocuments, KeepTheirTextThroughTheEngine) {
    if (!test::HaveCorpus()) GTEST_SKIP() << test::NoCorpusReason();
    ExpectTextThroughTheEngine(test::CorpusDocuments(), "");
}

} // namespace
} // namespace zov
