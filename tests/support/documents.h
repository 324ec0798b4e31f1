// Whole RTF documents to run through the engine: the project's own fixture documents, always
// there, and the optional corpus of real documents from many word processors.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zov::test {

/// A document and the text LibreOffice reads from it.
struct TDocument {
    std::string Name;
    std::string RtfFile;
    std::string TextFile; ///< empty when the text is not known
};

void PrintTo(const TDocument& document, std::ostream* os);

/// The documents of tests/fixtures/documents, sorted by name; each has its text beside it.
std::vector<TDocument> FixtureDocuments();

/// The folder of the corpus: $ZOV_CORPUS_DIR, else the one the build was configured with.
std::string CorpusDir();
/// True when the corpus folder holds documents and their texts (in text/).
bool HaveCorpus();
/// Why a corpus test skips: "no RTF corpus at PATH; set ZOV_CORPUS_DIR".
std::string NoCorpusReason();
/// The corpus documents sorted by name; none without a corpus.
std::vector<TDocument> CorpusDocuments();

} // namespace zov::test
