// libFuzzer entry over the TrueType download's table readers (widths, code
// lookup, outline header, glyph and composite walk), built with clang only.
// Seed it with TrueType files:
//   build/<config>/tests/font_download/truetype_download_fuzzer -max_total_time=60 CORPUS_DIR
#include "tests/font_download/fuzz_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // Never destroyed: at exit the layer's own statics may already be gone,
    // and the rig's clean-up resets the layer.
    static auto& rig = *new morvexa::fuzz::DownloadRig;
    rig.truetype(data, size);
    return 0;
}
