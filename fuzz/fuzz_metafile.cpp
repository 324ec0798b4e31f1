// Runs any bytes through the enhanced and the Windows metafile readers, the first byte
// choosing which.
#include "fuzz/fuzz_picture.h"
#include "platform/picture_loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) return FuzzPictureDecoder<zov::ReadWmf>(data + 1, size - 1);
    return FuzzPictureDecoder<zov::ReadEmf>(data + 1, size - 1);
}
