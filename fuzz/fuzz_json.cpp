// Loads any bytes as a JSON dataset and reads every value back.
#include <zovrtf/data/json_source.h>
#include "fuzz/fuzz_dataset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzDataSetLoader<zov::LoadJsonText>(data, size);
}
