// libFuzzer entry over the module file readers (built with clang only):
//   build/<config>/tests/fuzz/libfuzzer/container_fuzzer -max_total_time=60
#include "tests/fuzz/fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    kit::fuzz::run_one(data, size);
    return 0;
}
