// libFuzzer entry over the TrueType download's table readers (widths, code
// lookup, outline header, glyph and composite walk), built with clang only.
// Seed it with TrueType files:
//   build/<config>/tests/font_download/truetype_download_fuzzer -max_total_time=60 CORPUS_DIR
#include "tests/font_download/fuzz_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static morvexa::fuzz::DownloadRig rig;
    rig.truetype(data, size);
    return 0;
}
