/*
 * Finds the RTF documents that tests run over, either the fixtures in the source tree or an
 * optional corpus. Both lists come from DocumentsIn; fixtures have their expected text beside
 * them, the corpus in a "text" subfolder. Without that subfolder the corpus counts as absent and
 * its list is empty.
 */
#include "support/documents.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace zov::test {

namespace fs = std::filesystem;

namespace {

// Every NAME.rtf of folder, with its text at textFolder/NAME.txt where that exists.
std::vector<TDocument> DocumentsIn(const fs::path& folder, const fs::path& textFolder) {
    std::vector<TDocument> documents;
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives no entries instead of an exception.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".rtf") continue;
        const std::string name = e.path().stem().string();
        const fs::path text = textFolder / (name + ".txt");
        documents.push_back({name, e.path().string(), fs::exists(text) ? text.string() : ""});
    }
    // Directory order is unspecified; sorting keeps the test order stable.
    std::sort(documents.begin(), documents.end(),
              [](const TDocument& a, const TDocument& b) { return a.Name < b.Name; });
    return documents;
}

} // namespace

void PrintTo(const TDocument& document, std::ostream* os) {
    *os << document.Name;
}

std::vector<TDocument> FixtureDocuments() {
    const fs::path folder = fs::path(ZOV_FIXTURES_DIR) / "documents";
    return DocumentsIn(folder, folder);
}

std::string CorpusDir() {
    const char* dir = std::getenv("ZOV_CORPUS_DIR");
    // An empty variable counts as unset.
    return dir != nullptr && *dir != '\0' ? dir : ZOV_CORPUS_DIR;
}

bool HaveCorpus() {
    return fs::is_directory(fs::path(CorpusDir()) / "text");
}

std::string NoCorpusReason() {
    return "no RTF corpus at " + CorpusDir() + "; set ZOV_CORPUS_DIR";
}

std::vector<TDocument> CorpusDocuments() {
    if (!HaveCorpus()) return {};
    const fs::path folder(CorpusDir());
    return DocumentsIn(folder, folder / "text");
}

} // namespace zov::test
