// Whole 600-dpi A4 pages (4,676 x 6,764 printable) through each band engine
// into a counting sink: time against one memcpy of the page's raster in the
// same run (counter x_memcpy), bytes out per byte in (out_in).
//
// The page: a text-like block (thin strokes, long white gaps, rows close to
// the previous one), a photo-like block (a noisy gradient) and blank areas.
// Bands are restored from a master copy before each run (the mono engines
// invert theirs), outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "driver/core/bandgeom.h"
#include "driver/core/pdevice.h"
#include "driver/core/stream.h"
#include "driver/graphics/engines.h"

namespace {

using namespace morvexa;

constexpr int kWidth = 4676, kHeight = 6764;

std::size_t gOut = 0;
std::int16_t Count(std::int16_t, const BYTE*, WORD n) {
    gOut += n;
    return static_cast<std::int16_t>(n);
}
void NoHeader(PDEVICE*) {}

// Page content: 0 none to 255 full ink at (x, y).
struct PageSource {
    std::mt19937 rng{2027};
    int Ink(int x, int y) {
        if (y < 2500) {  // text: strokes of 3 dots in lines of 60 rows, words of 20 to 80 dots
            const int line = y % 60;
            if (line >= 40) return 0;
            const int word = (x / 97 + y / 60 * 7) % 5;
            if (word == 0 || (x % 97) > 80) return 0;
            return ((x + line / 8) % 11 < 2 || line % 13 == 0) ? 255 : 0;
        }
        if (y < 5000) {  // photo: a gradient with noise
            const int v = (x * 255 / kWidth + (y - 2500) * 255 / 2500) / 2 + static_cast<int>(rng() % 41) - 20;
            return v < 0 ? 0 : v > 255 ? 255 : v;
        }
        return 0;  // blank
    }
};

struct Page {
    bool color;
    int bandHeight;
    std::vector<std::vector<BYTE>> bands;  // master copies in band layout
    BandBitmap bm{};
    std::size_t raster = 0;  // bytes of the page's raster
};

Page MakePage(bool color) {
    Page p{color, color ? 32 : 128, {}, {}, 0};
    PageSource src;
    for (int y0 = 0; y0 < kHeight; y0 += p.bandHeight) {
        BandBitmap b{};
        b.bmWidth = kWidth;
        b.bmHeight = static_cast<INT>(std::min(p.bandHeight, kHeight - y0));
        b.bmPlanes = color ? 3 : 1;
        b.bmBitsPixel = color ? 8 : 1;
        LayoutBandBitmap(b);
        std::vector<BYTE> bits(BandBufferSize(b) + 16, 0xFF);
        b.bmBits = bits.data();
        ClearBand(b);
        for (int y = 0; y < b.bmHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int ink = src.Ink(x, y0 + y);
                if (!ink) continue;
                if (color) {
                    BandRowPtr(b, 0, y)[x] = static_cast<BYTE>(255 - ink);
                    BandRowPtr(b, 1, y)[x] = static_cast<BYTE>(255 - ink / 2);
                    BandRowPtr(b, 2, y)[x] = static_cast<BYTE>(255 - (ink * x) % 256);
                } else if (ink > 127) {
                    BandRowPtr(b, 0, y)[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
                }
            }
        p.raster += static_cast<std::size_t>(b.bmWidthBytes) * b.bmHeight * b.bmPlanes;
        p.bands.push_back(std::move(bits));
    }
    return p;
}

const Page& MonoPage() {
    static const Page p = MakePage(false);
    return p;
}
const Page& ColorPage() {
    static const Page p = MakePage(true);
    return p;
}

struct Setup {
    bool color;
    BYTE compression;
    std::int16_t screening;
    BYTE hpgl2;
};

void RunPage(benchmark::State& state, const Setup& s) {
    const Page& page = s.color ? ColorPage() : MonoPage();
    auto dev = std::make_unique<PDEVICE>();
    PDEVICE* p = dev.get();
    p->wMagic = kMagicPortrait;
    p->stream.hJob = 7;
    p->stream.wOutStatus = 1;
    p->job.bJobFlags = kJobPageHeaderSent | kJobHeaderSent;
    p->colorState.wColor = s.color ? 2 : 1;
    p->mode.wResolution = 600;
    p->mode.wScale = 100;
    p->mode.wHalftone = 257;
    p->page.wPagesPerSheet = 1;
    p->page.wMediaType = 1;
    p->page.wScreening = s.screening;
    p->page.bHpgl2 = s.hpgl2;
    p->rcPaper = PaperRecord{4960, 7016, kWidth, kHeight, 142, 100, 0, 0, {}, {}};
    std::vector<BYTE> work(page.bands[0].size());
    std::vector<BYTE> copyTo(page.raster);
    SetStreamHooks({&NoHeader, &Count, nullptr, nullptr});
    double engineSeconds = 0, copySeconds = 0;
    std::size_t out = 0;
    for (auto _ : state) {
        p->mode.bCompression = s.compression;
        FreeRowBuffers(p);
        AllocColorPlaneBuffers(p);
        gOut = 0;
        // One memcpy of the page's raster, the yardstick.
        const auto c0 = std::chrono::steady_clock::now();
        std::size_t at = 0;
        for (const auto& b : page.bands) {
            const std::size_t n = std::min(b.size(), copyTo.size() - at);
            std::memcpy(copyTo.data() + at, b.data(), n);
            at += n;
        }
        benchmark::DoNotOptimize(copyTo.data());
        copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
        double t = 0;
        for (std::size_t i = 0; i < page.bands.size(); ++i) {
            std::memcpy(work.data(), page.bands[i].data(), page.bands[i].size());
            BandBitmap& bm = p->band.bmBand;
            bm = BandBitmap{};
            bm.bmWidth = kWidth;
            bm.bmHeight = static_cast<INT>(std::min<int>(page.bandHeight, kHeight - static_cast<int>(i) * page.bandHeight));
            bm.bmPlanes = s.color ? 3 : 1;
            bm.bmBitsPixel = s.color ? 8 : 1;
            LayoutBandBitmap(bm);
            bm.bmBits = work.data();
            p->band.yBandOrigin = static_cast<INT>(i * page.bandHeight);
            p->stream.xCursor = -1;
            p->stream.yCursor = static_cast<std::int16_t>(i * page.bandHeight);
            const auto e0 = std::chrono::steady_clock::now();
            OutputBand(p);
            t += std::chrono::duration<double>(std::chrono::steady_clock::now() - e0).count();
        }
        FlushBytes(p);
        engineSeconds += t;
        out = gOut;
        state.SetIterationTime(t);
    }
    ResetStreamHooks();
    FreeRowBuffers(p);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.raster));
    state.counters["x_memcpy"] = engineSeconds / copySeconds;
    state.counters["out_in"] = static_cast<double>(out) / static_cast<double>(page.raster);
}

#define PAGE(name, ...)                                                            \
    void name(benchmark::State& state) { RunPage(state, Setup{__VA_ARGS__}); }    \
    BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)

PAGE(MonoSegments, false, 0, 0, 0);
PAGE(MonoRows9, false, 9, 0, 0);
PAGE(MonoAdaptive, false, 2, 0, 0);
PAGE(MonoVendor1026, false, 1, 0, 0);
PAGE(Kind1Unencoded, true, 0, 0, 0);
PAGE(Kind1Method9, true, 9, 0, 0);
PAGE(Kind3Unencoded, true, 0, 1, 1);
PAGE(Kind3PackBits, true, 2, 1, 1);
PAGE(Kind3Delta, true, 3, 1, 1);
PAGE(Kind3Method9, true, 9, 1, 1);
PAGE(Cmy2048, true, 1, 0, 0);
PAGE(CmykFourBit, true, 0, 1, 0);
PAGE(CmykTwoLevel, true, 0, 2, 0);

// A device on a healthy stream at 600 dpi with a band of w x h laid out.
std::unique_ptr<PDEVICE> BenchDevice(bool color, bool landscape, int w, int h) {
    auto dev = std::make_unique<PDEVICE>();
    PDEVICE* p = dev.get();
    p->wMagic = landscape ? kMagicLandscape : kMagicPortrait;
    p->stream.hJob = 7;
    p->stream.wOutStatus = 1;
    p->job.bJobFlags = kJobPageHeaderSent | kJobHeaderSent;
    p->colorState.wColor = color ? 2 : 1;
    p->mode.wResolution = 600;
    p->mode.wScale = 100;
    p->mode.wHalftone = 257;
    p->page.wPagesPerSheet = 1;
    p->page.wMediaType = 1;
    p->rcPaper = PaperRecord{4960, 7014, kWidth, kHeight, 142, 150, 0, 0, {}, {}};
    BandBitmap& bm = p->band.bmBand;
    bm.bmWidth = static_cast<INT>(w);
    bm.bmHeight = static_cast<INT>(h);
    bm.bmPlanes = color ? 3 : 1;
    bm.bmBitsPixel = color ? 8 : 1;
    LayoutBandBitmap(bm);
    return dev;
}

// The white-band path: a blank A4 band of 128 rows, mono and colour.
void WhiteBand(benchmark::State& state) {
    const bool color = state.range(0) != 0;
    auto dev = BenchDevice(color, false, kWidth, 128);
    PDEVICE* p = dev.get();
    BandBitmap& bm = p->band.bmBand;
    std::vector<BYTE> bits(BandBufferSize(bm) + 16);
    bm.bmBits = bits.data();
    SetStreamHooks({&NoHeader, &Count, nullptr, nullptr});
    for (auto _ : state) {
        state.PauseTiming();
        ClearBand(bm);
        state.ResumeTiming();
        p->stream.xCursor = -1;
        OutputBand(p);
    }
    FlushBytes(p);
    ResetStreamHooks();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BandBufferSize(bm)));
}
BENCHMARK(WhiteBand)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The column walkers on a landscape strip: 128 dots wide, the page's short side high.
void LandscapeStrip(benchmark::State& state) {
    const bool color = state.range(0) != 0;
    auto dev = BenchDevice(color, true, 128, kWidth);
    PDEVICE* p = dev.get();
    p->mode.bCompression = 9;
    BandBitmap& bm = p->band.bmBand;
    std::vector<BYTE> master(BandBufferSize(bm) + 16, 0xFF), bits(master.size());
    bm.bmBits = master.data();
    ClearBand(bm);
    PageSource src;
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x)
            if (src.Ink(y, 2600 + x) > 127) {
                if (color) BandRowPtr(bm, 0, y)[x] = 0;
                else BandRowPtr(bm, 0, y)[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
            }
    bm.bmBits = bits.data();
    SetStreamHooks({&NoHeader, &Count, nullptr, nullptr});
    AllocColorPlaneBuffers(p);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(bits.data(), master.data(), bits.size());
        state.ResumeTiming();
        p->stream.yCursor = -1;
        OutputBand(p);
    }
    FlushBytes(p);
    ResetStreamHooks();
    FreeRowBuffers(p);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BandBufferSize(bm)));
}
BENCHMARK(LandscapeStrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The screens alone over one group of a 600-dpi A4 row (4,676 pixels; four
// rows, 300 dpi two): the photo block's ink values (a noisy gradient, some
// 0 and 255) and the text block's (mostly none, strokes of full ink).
// Arguments: screen (0-3 phase screens, 4 the cell screen), 600 dpi (1/0),
// content (0 photo, 1 text).
void ScreenRows(benchmark::State& state) {
    const int screen = static_cast<int>(state.range(0));
    const bool dpi600 = state.range(1) != 0;
    const bool text = state.range(2) != 0;
    const int pixels = dpi600 ? kWidth : kWidth / 2;
    PageSource src;
    std::vector<BYTE> rows[4];
    for (int r = 0; r < 4; ++r) {
        rows[r].resize(static_cast<std::size_t>(pixels));
        for (int x = 0; x < pixels; ++x) rows[r][static_cast<std::size_t>(x)] = static_cast<BYTE>(src.Ink(x, (text ? 10 : 3000) + r));
    }
    const BYTE* in[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
    const std::uint32_t outRowBytes = static_cast<std::uint32_t>((pixels + 15) / 16 * 2 * (dpi600 ? 4 : 8));
    std::vector<BYTE> out(4 * outRowBytes + 16);
    std::int32_t n = 0;
    for (auto _ : state) {
        if (screen < 4) ScreenPhase(in, dpi600 ? 4 : 2, out.data(), outRowBytes, pixels, n, dpi600, screen);
        else ScreenCell4x4(in, out.data(), outRowBytes, pixels, n, dpi600);
        benchmark::DoNotOptimize(out.data());
        n += dpi600 ? 4 : 2;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pixels * (dpi600 ? 4 : 2));
}
BENCHMARK(ScreenRows)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}, {0, 1}})
    ->ArgNames({"screen", "dpi600", "text"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
