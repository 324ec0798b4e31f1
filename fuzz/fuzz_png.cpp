// Runs any bytes through the PNG decoder.
#include "fuzz/fuzz_picture.h"
#include "platform/picture_loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureDecoder<zov::DecodePng>(data, size);
}
