/*
 * Builds what the bitmap tests work on: packed DIBs in one byte buffer, and memory bitmaps and
 * band devices whose descriptors point into buffers held beside them. The driver's output goes to
 * hooks that append it to one shared string, which Sent flushes and returns. SetUp installs the
 * files, loads the driver, then puts in the hooks and a known colour state, and TearDown undoes
 * this. Pixels are read back through one function for bands and memory bitmaps alike.
 */
#include "tests/dib/dib_fixture.h"

#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"

namespace morvexa::test {

namespace {

// Shared by all devices of a test and emptied only by InstallSink.
std::string gSpooled;

// Returns the full count, which tells the stream that everything was written.
std::int16_t Record(std::int16_t, const BYTE* data, WORD count) {
    gSpooled.append(reinterpret_cast<const char*>(data), count);
    return static_cast<std::int16_t>(count);
}
void NoHeader(PDEVICE*) {}
win::UINT NoFile(HFILE, const BYTE*, win::UINT count) { return count; }
void NoError(PDEVICE*) {}

void PutLe16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

// Lays out the 40-byte header, then extra bytes for masks, then the palette, then the bits. For an
// 8-bit, 4 x 4 bitmap with two colours the bits start at 40 + 8 = 48 and the buffer is 64 bytes
// long.
Dib Header(int bits, int width, int height, const std::vector<Rgb>& palette, std::uint32_t compression,
           std::size_t extra, std::size_t bitsBytes) {
    Dib d;
    const std::size_t table = palette.size() * 4 + extra;
    // The zero fill matters: MakeDib sets 1-bit and 4-bit pixels by OR, and the fourth byte of
    // each palette entry is never written.
    d.data.assign(40 + table + bitsBytes, 0);
    d.bitsAt = 40 + table;
    win::BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = compression;
    h.biClrUsed = static_cast<DWORD>(palette.size());
    std::memcpy(d.data.data(), &h, sizeof h);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        d.data[40 + extra + 4 * i] = palette[i].b;
        d.data[40 + extra + 4 * i + 1] = palette[i].g;
        d.data[40 + extra + 4 * i + 2] = palette[i].r;
    }
    return d;
}

}  // namespace

// pixel is asked with y = 0 as the top row, while the rows are stored bottom up. The value is a
// palette index up to 8 bits, a raw word at 16, and red, green, blue from the high byte down at
// 24.
Dib MakeDib(int bits, int width, int height, const std::vector<Rgb>& palette,
            const std::function<std::uint32_t(int, int)>& pixel, std::uint32_t compression,
            const std::vector<std::uint32_t>& masks) {
    const std::size_t stride = DibStride(width, bits);
    Dib d = Header(bits, width, height, palette, compression, masks.size() * 4,
                   stride * static_cast<std::size_t>(height));
    // The masks directly follow the header, low byte first, in the space that Header reserved as
    // extra.
    for (std::size_t k = 0; k < masks.size(); ++k) {
        d.data[40 + 4 * k] = std::uint8_t(masks[k]);
        d.data[40 + 4 * k + 1] = std::uint8_t(masks[k] >> 8);
        d.data[40 + 4 * k + 2] = std::uint8_t(masks[k] >> 16);
        d.data[40 + 4 * k + 3] = std::uint8_t(masks[k] >> 24);
    }
    for (int y = 0; y < height; ++y) {
        // With a height of 4, y = 0 goes to stored row 3 and y = 3 to row 0.
        const std::size_t row = d.bitsAt + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pixel(x, y);
            switch (bits) {
            // The leftmost pixel is the highest bit of its byte; at 4 bits it is likewise the high
            // nibble.
            case 1: if (v & 1) d.data[row + x / 8] |= std::uint8_t(0x80 >> (x % 8)); break;
            case 4: d.data[row + x / 2] |= std::uint8_t((x & 1) ? (v & 15) : ((v & 15) << 4)); break;
            case 8: d.data[row + x] = std::uint8_t(v); break;
            case 16: PutLe16(d.data, row + 2 * x, v); break;
            case 24:
                d.data[row + 3 * x] = std::uint8_t(v);
                d.data[row + 3 * x + 1] = std::uint8_t(v >> 8);
                d.data[row + 3 * x + 2] = std::uint8_t(v >> 16);
                break;
            }
        }
    }
    return d;
}

Dib MakeRleDib(int bits, int width, int height, const std::vector<Rgb>& palette, const Bytes& codes) {
    Dib d = Header(bits, width, height, palette, bits == 8 ? 1 : 2, 0, codes.size());
    std::memcpy(d.data.data() + d.bitsAt, codes.data(), codes.size());
    // RLE rows have no fixed stride, so the length must be stated; setup refuses an RLE bitmap
    // whose size is 0.
    d.header().biSizeImage = static_cast<DWORD>(codes.size());
    return d;
}

Device MakeDevice(bool colour, int width, int height, int xOrigin, int yOrigin, int resolution) {
    Device d;
    d.pdev = std::make_unique<PDEVICE>();
    PDEVICE* p = d.pdev.get();
    p->wMagic = kMagicPortrait;
    p->wMagicCopy = kMagicPortrait;
    BandBitmap& bm = p->band.bmBand;
    bm.bmWidth = static_cast<INT>(width);
    bm.bmHeight = static_cast<INT>(height);
    bm.bmPlanes = colour ? 3 : 1;
    bm.bmBitsPixel = colour ? 8 : 1;
    // Colour uses one byte per pixel in each of three planes, rounded up to an even width: 5
    // becomes 6. Mono rows fill whole 16-bit words: 17 pixels take 4 bytes.
    bm.bmWidthBytes = static_cast<INT>(colour ? (width + 1) & ~1 : ((width + 15) / 16) * 2);
    bm.bmWidthPlanes = static_cast<DWORD>(bm.bmWidthBytes) * static_cast<DWORD>(height);
    d.bits.assign(bm.bmWidthPlanes * bm.bmPlanes, 0xFF);
    // The pointer stays good when the device is returned, because moving a vector keeps its
    // storage. A unique_ptr member rules out copies.
    bm.bmBits = d.bits.data();
    p->band.xBandOrigin = static_cast<INT>(xOrigin);
    p->band.yBandOrigin = static_cast<INT>(yOrigin);
    p->band.wBandHeight = static_cast<INT>(height);
    // One band covers the whole height, so band and page tests need no band loop.
    p->band.cBands = 1;
    p->band.wLastBandHeight = static_cast<INT>(height);
    p->band.wBandIndex = 1;
    p->colorState.wColor = colour ? 2 : 1;
    p->colorState.wSystemIcm = 1;  // pixels as they are unless a test asks for matching
    p->colorState.wResolution = static_cast<std::int16_t>(resolution);
    p->mode.wResolution = static_cast<WORD>(resolution);
    p->stream.hJob = 1;
    p->stream.wOutStatus = 1;
    p->stream.xCursor = p->stream.yCursor = -1;
    p->job.bPageOpen = 1;
    p->job.bJobFlags = kJobPageHeaderSent;
    p->text.wLastRop = 252;
    return d;
}

Memory MakeMemory(bool colour, int width, int height, void* owner) {
    Memory m;
    m.bm.bmType = 0;
    m.bm.bmWidth = static_cast<INT16>(width);
    m.bm.bmHeight = static_cast<INT16>(height);
    m.bm.bmPlanes = colour ? 3 : 1;
    m.bm.bmBitsPixel = colour ? 8 : 1;
    m.bm.bmWidthBytes = static_cast<INT16>(colour ? (width + 1) & ~1 : ((width + 15) / 16) * 2);
    m.bm.bmWidthPlanes = static_cast<DWORD>(m.bm.bmWidthBytes) * static_cast<DWORD>(height);
    // Starts all white, so a test that must tell unwritten pixels from white ones needs its own
    // fill.
    m.bits.assign(m.bm.bmWidthPlanes * m.bm.bmPlanes, 0xFF);
    m.bm.bmBits = m.bits.data();
    m.bm.bmlpPDevice = owner ? owner : &m.bm;
    return m;
}

// Handles three layouts: three planes in the order red, green, blue; one grey byte per pixel; and
// one bit per pixel, where a set bit is white.
Rgb BandPixel(const BandBitmap& bm, int x, int y) {
    if (bm.bmPlanes == 3) return {BandRowPtr(bm, 0, y)[x], BandRowPtr(bm, 1, y)[x], BandRowPtr(bm, 2, y)[x]};
    if (bm.bmBitsPixel == 8) {
        const std::uint8_t v = BandRowPtr(bm, 0, y)[x];
        return {v, v, v};
    }
    // x = 10 is byte 1, mask 20h.
    const std::uint8_t v = (BandRowPtr(bm, 0, y)[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    return {v, v, v};
}

Rgb MemoryPixel(const Memory& m, int x, int y) { return BandPixel(BandOf(m.bm), x, y); }

void InstallSink() {
    gSpooled.clear();
    SetStreamHooks({&NoHeader, &Record, &NoFile, &NoError});
}

// The flush comes first, since bytes still held by the stream have not reached Record yet.
std::string Sent(PDEVICE* pdev) {
    FlushBytes(pdev);
    return gSpooled;
}

// The files must be in place before the driver is loaded from them. A failed assertion here keeps
// the test body from running.
void DibTest::SetUp() {
    WindowsTest::SetUp();
    ASSERT_TRUE(win::module::install_system_files());
    ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
    driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    // Values below 32 are error codes, not module handles.
    ASSERT_GE(driver_, 32);
    InstallSink();
    // This state is global and outlives a test, so it is reset here rather than trusted to be at
    // its defaults.
    gColor.current.dc = DcColorState{};
    gColor.current.dc.wColor = 2;
    gColor.current.dc.wSystemIcm = 1;
}

void DibTest::TearDown() {
    ResetStreamHooks();
    // TearDown also runs after a failed SetUp, so the driver is freed only if its load succeeded.
    if (driver_ >= 32) win::FreeLibrary(driver_);
    WindowsTest::TearDown();
}

}  // namespace morvexa::test
