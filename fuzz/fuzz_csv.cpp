// Loads any bytes as a CSV dataset and reads every value back.
#include "fuzz/fuzz_dataset.h"
#include <zovrtf/data/csv_source.h>

namespace {

// The loader with the comma, as a plain function of the four arguments the harness passes.
std::unique_ptr<zov::TZovMemDataSet> LoadCsv(const zov::String& name, std::string_view bytes,
                                             const std::string& sourceName,
                                             const std::string& baseDir) {
    return zov::LoadCsvText(name, bytes, sourceName, baseDir);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzDataSetLoader<LoadCsv>(data, size);
}
