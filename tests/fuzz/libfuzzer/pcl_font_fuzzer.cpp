// libFuzzer entry over the printer-data reader's font decoder and checker
// (built with clang only): every input as the downloads of one font, a
// header and characters (kit::fuzz::pcl_font_job says how it is cut).
//   build/<config>/tests/fuzz/pcl_font_fuzzer -max_total_time=60
#include "tests/fuzz/font_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    kit::fuzz::pcl_font(data, size);
    return 0;
}
