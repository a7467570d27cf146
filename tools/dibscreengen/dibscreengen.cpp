// dibscreengen: writes the doubled HalftonePattern resources (type 261, ids
// 512, 513, 528, 529) of the driver from driver/graphics/dib_screens.h, one
// file per id (halftone_<id>.bin) in the directory given.
#include <cstdio>
#include <string>

#include "driver/graphics/dib_screens.h"

namespace {

// N is the capacity of the generated array and has to be known at compile time, while
// ResourceBytes() gives the number of bytes that reach the file. Writing to a .tmp name first
// means that a failed write does not leave a partial file under the final name.
template <std::size_t N>
bool write_screen(const std::string& dir, const morvexa::dibscreen::ScreenInfo& s) {
    static_assert(N >= 8192);
    const auto image = morvexa::dibscreen::MakeScreen<N>(s);
    const std::size_t size = morvexa::dibscreen::ResourceBytes(s);
    const std::string path = dir + "/halftone_" + std::to_string(s.id) + ".bin";
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(image.data(), 1, size, f) == size;
    // fclose() stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only there.
    if (std::fclose(f) != 0 || !ok) return false;
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dibscreengen OUTPUT-DIRECTORY\n");
        return 2;
    }
    for (const auto& s : morvexa::dibscreen::kScreens) {
        if (s.width == 16 && s.height == 16) continue;  // tools/halftonegen writes these
        // The run-time size picks one of two instantiations; anything other than 8192 takes the
        // larger one.
        const bool ok = morvexa::dibscreen::ResourceBytes(s) == 8192 ? write_screen<8192>(argv[1], s)
                                                                     : write_screen<16384>(argv[1], s);
        if (!ok) {
            std::fprintf(stderr, "dibscreengen: cannot write screen %d into %s\n", s.id, argv[1]);
            return 1;
        }
    }
    return 0;
}
