// Loads any bytes as a CSV dataset and reads every value back.
#include "fuzz/fuzz_dataset.h"
#include <zovrtf/data/csv_source.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzDataSetLoader<zov::LoadCsvText>(data, size);
}
