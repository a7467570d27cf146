// halftonegen: writes one HalftonePattern resource image of the driver.
//
//   halftonegen ID OUTPUT      (ID 256 dispersed dots, 272 clustered dots)
//
// The image is 256 levels of a 16 x 16 one-bit tile (32 bytes a level) made
// from the threshold matrix in driver/graphics/screen_matrices.h; the output is
// written to a temporary name and renamed over, so a failed run leaves no
// half-written resource behind.
#include "driver/graphics/screen_matrices.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    using namespace morvexa::dither;
    if (argc != 3) {
        std::fprintf(stderr, "usage: halftonegen ID OUTPUT\n");
        return 2;
    }
    std::array<std::uint8_t, kHalftoneBytes> image{};
    if (std::strcmp(argv[1], "256") == 0) {
        image = MakeHalftone(DispersedThreshold);
    } else if (std::strcmp(argv[1], "272") == 0) {
        image = MakeHalftone(ClusteredThreshold);
    } else {
        std::fprintf(stderr, "halftonegen: unknown pattern %s (256 or 272)\n", argv[1]);
        return 2;
    }
    const std::string out = argv[2];
    const std::string tmp = out + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::perror(out.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
