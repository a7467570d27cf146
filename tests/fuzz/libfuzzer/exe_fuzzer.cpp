// libFuzzer entry over the version readers of NE, PE and LE files (built with
// clang only):
//   build/<config>/tests/fuzz/exe_fuzzer -max_total_time=60
#include "tests/fuzz/fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    kit::fuzz::run_version_file(data, size);
    return 0;
}
