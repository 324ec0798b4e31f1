// Inserts any bytes as an RTF fragment into a report with tables of its own: the merge must
// keep the report well formed or fail with the library's own error. The first byte chooses
// the path (a variable or a memo field) and whether the fragment keeps its last paragraph.
#include <zovrtf/dataset.h>
#include <zovrtf/zovrtf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kTemplate =
    "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
    "{\\colortbl;\\red0\\green0\\blue255;}{\\stylesheet{\\s0 Normal;}{\\s1 Heading;}}"
    "\\pard a \\\\FRTF(Doc)\\\\ b\\par \\\\FRTF(A:Doc)\\\\\\par}";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const zov::String text = zov::AnsiToString(bytes);

    zov::TZovMemDataSet memos(u"Memos");
    memos.AddField(u"Doc", zov::TZovFieldType::ftMemo);
    memos.AppendRecord({zov::TZovMemValue::OfText((mode & 2) ? text : zov::String())});
    memos.First();

    zov::TZovRTF report;
    report.CreateVar(u"Doc", (mode & 2) ? zov::String() : text);
    zov::TZovRTFOptions options = report.Options();
    if (mode & 1) options.Include(zov::eoKeepFrtfPar);
    report.SetOptions(options);
    report.SetTemplateBuffer(kTemplate.data(), static_cast<int32_t>(kTemplate.size()));
    zov::MemoryStream out;
    try {
        report.ExecuteStream({&memos}, out);
    } catch (const zov::Exception&) {
        // Broken fragments may fail with the library's own errors.
    }
    return 0;
}
