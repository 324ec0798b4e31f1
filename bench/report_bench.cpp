// A 10,000-record scan with six fields, one condition per row and a running total, rendered
// into memory: the cost of the execution pass per record.
#include <zovrtf/zovrtf.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::unique_ptr<zov::TZovMemDataSet> MakeLines(int records) {
    using V = zov::TZovMemValue;
    auto ds = std::make_unique<zov::TZovMemDataSet>(u"Lines");
    ds->AddField(u"No", zov::TZovFieldType::ftInteger);
    ds->AddField(u"Item", zov::TZovFieldType::ftString);
    ds->AddField(u"Qty", zov::TZovFieldType::ftInteger);
    ds->AddField(u"Price", zov::TZovFieldType::ftFloat);
    ds->AddField(u"Note", zov::TZovFieldType::ftString);
    ds->AddField(u"Day", zov::TZovFieldType::ftDate);
    for (int i = 0; i < records; ++i) {
        ds->AppendRecord({V::OfInteger(i + 1), V::OfText(u"Caf\u00E9 {" + zov::IntToStr(i) + u"}"),
                          V::OfInteger(i % 7 + 1), V::OfFloat(1.25L * (i % 50)),
                          V::OfText(u"back\\slash"), V::OfDateTime(45000.0 + i % 365)});
    }
    return ds;
}

const std::string kTemplate =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Invoice\\par "
    "\\\\scan(A), SUM(A:Price, Total)\\\\"
    "\\\\A:No\\\\ \\\\A:Item\\\\ \\\\A:Qty\\\\ \\\\FFIX(A:Price, 2)\\\\ \\\\A:Note\\\\ "
    "\\\\FDTM(A:Day, 'dd.mm.yyyy')\\\\"
    "\\\\if(A:Qty>3)\\\\ bulk\\\\endif\\\\\\par "
    "\\\\endscan\\\\Total \\\\FFIX(Total, 2)\\\\\\par }";

void BM_ScanTenThousandRecords(benchmark::State& state) {
    auto lines = MakeLines(static_cast<int>(state.range(0)));
    zov::TZovRTF report;
    report.SetTemplateBuffer(kTemplate.data(), static_cast<int32_t>(kTemplate.size()));
    int64_t bytes = 0;
    for (auto _ : state) {
        zov::MemoryStream out;
        report.ExecuteStream({lines.get()}, out);
        bytes += out.Size();
        benchmark::DoNotOptimize(out.Data().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ScanTenThousandRecords)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
