// In-process benchmarks: a 10,000-record scan with six fields, one condition per row and a
// running total, rendered into memory (the cost of the execution pass per record); the invoice
// list of bench/compare.sh from a dataset in memory; the compile pass on a template dense with
// fields.
#include "dense_template.h"

#include <zovrtf/data/csv_source.h>
#include <zovrtf/settings.h>
#include <zovrtf/zovrtf.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The whole process of bench/compare.sh also loads the CSV; this is the rest, the report
// written into a file as the command and the hand-written writer do (a report grown in
// memory would time the page faults of its buffer). ZOV_BENCH_INVOICES names a CSV of the
// workload's generator (compare.sh sets it).
void BM_InvoiceListInMemory(benchmark::State& state) {
    const char* csv = std::getenv("ZOV_BENCH_INVOICES");
    if (csv == nullptr) {
        state.SkipWithError("ZOV_BENCH_INVOICES names no invoice CSV (see bench/compare.sh)");
        return;
    }
    auto invoices = zov::LoadCsvFile(u"Invoices", csv);
    zov::SetDefaultFormatSettings(zov::TFormatSettings::FromLocale("en_US"));
    const std::string tpl = ReadFile(ZOV_BENCH_DIR "/invoice_list.rtf");
    zov::TZovRTF report;
    report.SetTemplateBuffer(tpl.data(), static_cast<int32_t>(tpl.size()));
    report.SetUnicodeByDefault(true);
    report.CreateVar(u"Title", zov::String(u"Invoice list \u2014 \u00DCberblick {Q4} 2024"));
    report.CreateVar(u"Date", zov::VarStrToDate(u"{2024-12-31}"), true);
    const std::string output = (std::filesystem::temp_directory_path() /
                                ("zovrtf-bench-" + std::to_string(getpid()) + ".rtf"))
                                   .string();
    report.SetOutFile(std::string_view(output));
    for (auto _ : state) {
        report.Execute({invoices.get()});
    }
    std::filesystem::remove(output);
    state.SetItemsProcessed(state.iterations() * invoices->RecordCount());
}
BENCHMARK(BM_InvoiceListInMemory)->Unit(benchmark::kMillisecond);

// Compiles tpl over the one-record dataset of the generated templates; bytes per second is
// the compile rate.
void CompileTemplate(benchmark::State& state, const std::string& tpl) {
    auto data = zov::LoadCsvText(u"A", zov::bench::DenseTemplateCsv(), "dense.csv");
    zov::TZovRTF report;
    report.SetTemplateBuffer(tpl.data(), static_cast<int32_t>(tpl.size()));
    for (auto _ : state) {
        report.CompileOnly({data.get()});
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(tpl.size()));
}

// A 10 MB template dense with fields.
void BM_CompileDenseTemplate(benchmark::State& state) {
    CompileTemplate(state, zov::bench::DenseTemplate(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CompileDenseTemplate)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Table rows that each hold an if keeping or dropping the row; moving the ifs to the start of
// their rows must cost the rows, not the template.
void BM_CompileRowBlocks(benchmark::State& state) {
    CompileTemplate(state, zov::bench::RowBlockTemplate(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CompileRowBlocks)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
