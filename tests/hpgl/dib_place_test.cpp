// DIBs on a vector page go out as bands of PCL raster at the DIB's place;
// read back, the picture stands where the application put it.
#include <cstring>
#include <vector>

#include "driver/core/stream.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/dib.h"
#include "tests/hpgl/fixture.h"

namespace morvexa::test {
namespace {

// A bottom-up one-bit DIB, black (index 0) where `ink` says so.
struct MonoDib {
    std::vector<BYTE> data;
    std::size_t bitsAt = 0;
    MonoDib(int w, int h, bool (*ink)(int x, int y)) {
        const std::size_t stride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
        bitsAt = 40 + 8;
        data.assign(bitsAt + stride * static_cast<std::size_t>(h), 0);
        win::BITMAPINFOHEADER hd{};
        hd.biSize = 40;
        hd.biWidth = w;
        hd.biHeight = h;
        hd.biPlanes = 1;
        hd.biBitCount = 1;
        hd.biClrUsed = 2;
        std::memcpy(data.data(), &hd, sizeof hd);
        std::memset(&data[40 + 4], 0xFF, 3);  // index 1 white
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!ink(x, y))
                    data[bitsAt + static_cast<std::size_t>(h - 1 - y) * stride + x / 8] |= BYTE(0x80 >> (x % 8));
    }
    win::BITMAPINFO* info() { return reinterpret_cast<win::BITMAPINFO*>(data.data()); }
    BYTE* bits() { return data.data() + bitsAt; }
};

bool Frame(int x, int y) { return x < 4 || y < 4 || x >= 36 || y >= 20; }

class HpglDibPlace : public HpglTest {};

TEST_F(HpglDibPlace, SetDibitsToDeviceLandsAtItsPositionNotTheLeftEdge) {
    struct Case {
        int colour;
        INT16 x, y;
    };
    for (const Case c : {Case{1, 1200, 900}, Case{1, 0, 40}, Case{2, 630, 1500}}) {
        PDEVICE* p = Device(c.colour);
        MonoDib dib(40, 24, &Frame);
        EXPECT_EQ(SETDIBITSTODEVICE(p, c.x, c.y, 0, 24, nullptr, nullptr, dib.bits(), dib.info(), nullptr), 24);
        const std::string bytes = Take();
        // Once at the band origin, the rows start there without another
        // absolute move along x.
        if (c.x != 0) {
            EXPECT_EQ(bytes.find("\x1B*p0X"), std::string::npos) << Text(bytes);
        }
        const reader::Page page = ReadPage(PageJob(p, bytes));
        ASSERT_GT(page.raster.width, 0);
        long inked = 0, misplaced = 0;
        for (int y = 0; y < page.raster.height; ++y)
            for (int x = 0; x < page.raster.width; ++x) {
                const bool want = x >= c.x && x < c.x + 40 && y >= c.y && y < c.y + 24 && Frame(x - c.x, y - c.y);
                const bool got = !page.raster.get(x, y).white();
                inked += got;
                misplaced += got != want;
            }
        EXPECT_EQ(misplaced, 0) << c.colour << " at " << c.x << "," << c.y;
        EXPECT_GT(inked, 0);
    }
}

// A DIB's colour set-ups make new palettes: text in the colour chosen before
// the DIB is chosen again after it, or it would print black.
TEST_F(HpglDibPlace, TheTextColourGoesOutAgainAfterADib) {
    PDEVICE* p = Device(2);
    SelectPclColor(p, 0x0000FF, 1);
    ASSERT_NE(Take().find("\x1B*v9S"), std::string::npos);
    MonoDib dib(40, 24, &Frame);
    // Through the bands, and stretched as one raster with its own palette.
    EXPECT_EQ(SETDIBITSTODEVICE(p, 100, 100, 0, 24, nullptr, nullptr, dib.bits(), dib.info(), nullptr), 24);
    Take();
    SelectPclColor(p, 0x0000FF, 1);
    std::string again = Take();
    EXPECT_NE(again.find("\x1B*v9S"), std::string::npos) << Text(again);
    EXPECT_GT(DRVSTRETCHDIBITS(p, 0, 100, 200, 80, 48, 0, 0, 40, 24, dib.bits(), dib.info(), nullptr, win::SRCCOPY,
                               nullptr, nullptr, nullptr),
              0);
    const std::string stretched = Take();
    EXPECT_NE(stretched.find("\x1B*v6W"), std::string::npos) << Text(stretched);
    SelectPclColor(p, 0x0000FF, 1);
    again = Take();
    EXPECT_NE(again.find("\x1B*v9S"), std::string::npos) << Text(again);
}

}  // namespace
}  // namespace morvexa::test
