// libFuzzer entry over the soft-font download (map scan, compound parts,
// character copies), built with clang only:
//   build/<config>/tests/font_download/softfont_download_fuzzer -max_total_time=60
#include "tests/font_download/fuzz_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // Never destroyed: at exit the layer's own statics may already be gone,
    // and the rig's clean-up resets the layer.
    static auto& rig = *new morvexa::fuzz::DownloadRig;
    rig.soft_font(data, size);
    return 0;
}
