// Runs any bytes as a template into memory: the engine must fail cleanly, never crash. Two
// small datasets, A and B, give scans records to repeat.
#include <zovrtf/dataset.h>
#include <zovrtf/zovrtf.h>

#include <cstddef>
#include <cstdint>

namespace {

void Fill(zov::TZovMemDataSet& ds, int records) {
    using V = zov::TZovMemValue;
    ds.AddField(u"Name", zov::TZovFieldType::ftString);
    ds.AddField(u"Fee", zov::TZovFieldType::ftInteger);
    ds.AddField(u"Status", zov::TZovFieldType::ftString);
    for (int i = 0; i < records; ++i)
        ds.AppendRecord({V::OfText(u"Ann"), V::OfInteger(120 + i), V::OfText(u"paid")});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zov::TZovMemDataSet a(u"Fees"), b(u"Marks");
    Fill(a, 3);
    Fill(b, 2);
    zov::TZovRTF report;
    report.SetTemplateBuffer(data, static_cast<int32_t>(size));
    zov::MemoryStream out;
    try {
        report.ExecuteStream({&a, &b}, out);
    } catch (const zov::Exception&) {
        // Bad templates are expected to fail with the library's own errors.
    }
    return 0;
}
