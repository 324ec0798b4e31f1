// Loads any bytes as a JSON dataset and reads every value back.
#include "fuzz/fuzz_dataset.h"
#include <zovrtf/data/json_source.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzDataSetLoader<zov::LoadJsonText>(data, size);
}
