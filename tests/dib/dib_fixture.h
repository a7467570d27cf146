// Hand-made DIBs, devices with a band of their own and a recording spooler
// for the DIB tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/pdevice.h"
#include "driver/graphics/dib.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {

using Bytes = std::vector<std::uint8_t>;

// A packed DIB: header, colour table, bits (bottom-up rows padded to 4).
struct Dib {
    Bytes data;
    std::size_t bitsAt = 0;
    const win::BITMAPINFO* info() const { return reinterpret_cast<const win::BITMAPINFO*>(data.data()); }
    win::BITMAPINFO* info() { return reinterpret_cast<win::BITMAPINFO*>(data.data()); }
    const std::uint8_t* bits() const { return data.data() + bitsAt; }
    std::uint8_t* bits() { return data.data() + bitsAt; }
    win::BITMAPINFOHEADER& header() { return *reinterpret_cast<win::BITMAPINFOHEADER*>(data.data()); }
};

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// An uncompressed DIB of `bits` bits; pixel(x, y) with y from the top gives
// the palette index (1/4/8 bits) or the 16-bit value, or for 24 bits the
// colour as 0xRRGGBB.
Dib MakeDib(int bits, int width, int height, const std::vector<Rgb>& palette,
            const std::function<std::uint32_t(int x, int y)>& pixel, std::uint32_t compression = 0,
            const std::vector<std::uint32_t>& masks = {});
// An RLE DIB from its codes (the tests write them), biSizeImage = codes.
Dib MakeRleDib(int bits, int width, int height, const std::vector<Rgb>& palette, const Bytes& codes);

// A device context with one band of its own (3 planes of 8 bits, or 1 bit),
// a healthy stream and the given band origin.
struct Device {
    std::unique_ptr<PDEVICE> pdev;
    std::vector<std::uint8_t> bits;
};
Device MakeDevice(bool colour, int width, int height, int xOrigin = 0, int yOrigin = 0, int resolution = 600);
// A memory bitmap of the driver's formats (bmType 0) over its own bits.
struct Memory {
    win::BITMAP bm{};
    std::vector<std::uint8_t> bits;
};
Memory MakeMemory(bool colour, int width, int height, void* owner = nullptr);

// Pixel (x, y) of a band or bitmap: planes 0..2 (colour) or 0/255 (mono).
Rgb BandPixel(const BandBitmap& bm, int x, int y);
inline Rgb DevicePixel(const Device& d, int x, int y) { return BandPixel(d.pdev->band.bmBand, x, y); }
Rgb MemoryPixel(const Memory& m, int x, int y);

// The bytes the device's stream sent (the spooler's, then what is buffered).
void InstallSink();
std::string Sent(PDEVICE* pdev);

// Fixture: a fresh tree with the driver loaded, so its resources are found.
class DibTest : public kit::test::WindowsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    win::HINSTANCE driver_ = 0;
};

}  // namespace morvexa::test
