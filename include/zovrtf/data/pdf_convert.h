// RTF documents converted to PDF by LibreOffice run headless, several per process.
#pragma once

#include <zovrtf/zovrtf.h>

#include <string>
#include <utility>
#include <vector>

namespace zov {

/// How LibreOffice is run.
struct TZovPdfSettings {
    /// The program, looked up on PATH unless it holds a "/".
    std::string Program = "soffice";
    /// The time one process may take: this many seconds per document, and at least MinSeconds.
    int SecondsPerDocument = 20;
    int MinSeconds = 120;
};

/// A LibreOffice with a profile folder of its own, so that converters running at once (in
/// threads or processes) do not share one; the folder is removed with the converter.
class TZovPdfConverter {
public:
    /// Raises EIOError "PDF output needs LibreOffice: ..." naming what to install when the
    /// program is not found, and EInOutError when the profile folder cannot be made.
    explicit TZovPdfConverter(TZovPdfSettings settings = {});
    ~TZovPdfConverter();
    TZovPdfConverter(const TZovPdfConverter&) = delete;
    TZovPdfConverter& operator=(const TZovPdfConverter&) = delete;

    /// One document: the RTF file and where its PDF goes.
    struct TJob {
        std::string Rtf;
        std::string Pdf;
    };
    /// Converts the documents with one process; their RTF files must have distinct base
    /// names. Each PDF is made in workDir (on the file system of the targets) and renamed to
    /// its target when complete. Returns per job an empty text, or why it has no PDF.
    std::vector<std::string> Convert(const std::vector<TJob>& jobs, const std::string& workDir);

    /// Raises the constructor's EIOError when the program is not found (on PATH, or at its
    /// path).
    static void CheckAvailable(const std::string& program);

private:
    TZovPdfSettings FSettings;
    std::string FProfile;
};

/// Ends the LibreOffice processes of the conversions running; async-signal-safe, for a
/// host's handler of a signal that ends the process (they run in process groups of their own,
/// which a terminal's signal does not reach).
void StopPdfConversions() noexcept;

/// Runs the report into a PDF file: the RTF is made in a folder of its own beside the PDF and
/// converted there; the PDF is renamed into place when complete. Raises what the run raises,
/// and EIOError when the conversion fails.
void ExecutePdf(TZovRTF& report, const arrdataset& datasets, const std::string& pdfFile,
                const TZovPdfSettings& settings = {});

} // namespace zov
