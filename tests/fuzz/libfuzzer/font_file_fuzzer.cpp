// libFuzzer entry over the font file readers (built with clang only): every
// input as a raster library or image and as a TrueType file.
//   build/<config>/tests/fuzz/font_file_fuzzer -max_total_time=60
#include "tests/fuzz/font_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    kit::fuzz::raster_font(data, size);
    kit::fuzz::sfnt_font(data, size);
    return 0;
}
