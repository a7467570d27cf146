// Pixels per second of DIBs stretched over an A4 page at 600 dpi (4,960 x
// 7,016 dots), drawn band by band into 3-plane colour bands and mono bands,
// for 24-, 8- and 1-bit photographs of 640 x 480.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "driver/core/colorstate.h"
#include "driver/core/pdevice.h"
#include "driver/graphics/dib.h"

namespace {

using namespace morvexa;

constexpr int kPageW = 4960, kPageH = 7016, kBand = 128;
constexpr int kSrcW = 640, kSrcH = 480;

// Returns one packed block: a 40-byte header, the palette, then the rows. For 8 bits that is 40 +
// 1,024 + 640 x 480 = 308,264 bytes. Stretch works out the offset of the rows again, so the two
// must change together.
std::vector<std::uint8_t> Photo(int bits) {
    const std::size_t stride = DibStride(kSrcW, bits);
    const int colours = bits <= 8 ? 1 << bits : 0;
    std::vector<std::uint8_t> d(40 + 4 * colours + stride * kSrcH);
    win::BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = kSrcW;
    h.biHeight = kSrcH;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    std::memcpy(d.data(), &h, sizeof h);
    for (int i = 0; i < colours; ++i) {
        // Palette entries are blue, green, red and a reserved byte that stays 0. The cast wraps:
        // entry 40 gets blue 280 - 256 = 24.
        d[40 + 4 * i] = std::uint8_t(i * 7);
        d[40 + 4 * i + 1] = std::uint8_t(255 - i);
        d[40 + 4 * i + 2] = std::uint8_t(i);
    }
    std::uint8_t* bitsAt = d.data() + 40 + 4 * colours;
    // x counts bytes, not pixels. At 24 bits the three bytes of pixel p all give x / 3 = p, so the
    // picture is grey. At 1 bit the bytes alternate 0x0F and 0xF0, which makes runs of eight equal
    // pixels, inverted every 8 rows.
    for (int y = 0; y < kSrcH; ++y)
        for (std::size_t x = 0; x < stride; ++x)
            bitsAt[y * stride + x] = std::uint8_t(bits == 1 ? ((x + y / 8) & 1 ? 0xF0 : 0x0F) : (x / 3 + y / 5));
    return d;
}

void Stretch(benchmark::State& state, int bits, bool colour) {
    const auto dib = Photo(bits);
    const auto* info = reinterpret_cast<const win::BITMAPINFO*>(dib.data());
    const std::uint8_t* bitsAt = dib.data() + 40 + 4 * (bits <= 8 ? 1 << bits : 0);
    auto pdev = std::make_unique<PDEVICE>();
    pdev->wMagic = kMagicPortrait;
    BandBitmap& bm = pdev->band.bmBand;
    bm.bmWidth = kPageW;
    bm.bmHeight = kBand;
    bm.bmPlanes = colour ? 3 : 1;
    bm.bmBitsPixel = colour ? 8 : 1;
    // Mono rows are padded to whole 16-bit words: 4,960 dots take 310 words, or 620 bytes. Colour
    // rows hold one byte per dot in each plane, so a colour band needs 3 x 4,960 x 128 = 1,904,640
    // bytes.
    bm.bmWidthBytes = colour ? kPageW : (kPageW + 15) / 16 * 2;
    bm.bmWidthPlanes = static_cast<DWORD>(bm.bmWidthBytes) * kBand;
    std::vector<std::uint8_t> band(bm.bmWidthPlanes * bm.bmPlanes, 0xFF);
    bm.bmBits = band.data();
    pdev->mode.wResolution = 600;
    // gColor is global and outlives each benchmark, so it is cleared before this run's settings go
    // in; otherwise a mono run could inherit fields from a colour one.
    gColor.current.dc = DcColorState{};
    gColor.current.dc.wColor = colour ? 2 : 1;
    gColor.current.dc.wSystemIcm = 1;
    for (auto _ : state) {
        // Each call passes the rectangle of the whole page, and only yBandOrigin tells the bands
        // apart. 7,016 rows take 55 bands; the last starts at 6,912 and has 104 rows on the page.
        for (int top = 0; top < kPageH; top += kBand) {
            pdev->band.yBandOrigin = static_cast<INT>(top);
            StretchDibToBand(pdev.get(), 0, 0, kPageW, kPageH, 0, 0, kSrcW, kSrcH, bitsAt, info, nullptr, 0);
        }
        benchmark::DoNotOptimize(band.data());
    }
    // Counts each page dot once, 34,799,360 per iteration, leaving out the 24 rows of the last
    // band that lie below the page. The 64-bit factor keeps the product from overflowing an int.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kPageW} * kPageH);
    state.SetLabel("destination pixels");
}

void BM_Stretch24Colour(benchmark::State& s) { Stretch(s, 24, true); }
void BM_Stretch8Colour(benchmark::State& s) { Stretch(s, 8, true); }
void BM_Stretch1Colour(benchmark::State& s) { Stretch(s, 1, true); }
void BM_Stretch24Mono(benchmark::State& s) { Stretch(s, 24, false); }
void BM_Stretch8Mono(benchmark::State& s) { Stretch(s, 8, false); }
void BM_Stretch1Mono(benchmark::State& s) { Stretch(s, 1, false); }
BENCHMARK(BM_Stretch24Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stretch8Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stretch1Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stretch24Mono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stretch8Mono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stretch1Mono)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
