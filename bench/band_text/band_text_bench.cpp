// The raster-font text engine on a 600-dpi colour page: 60 lines of 80
// characters of a 10-point raster face (42 pixels high at 600 dpi), drawn
// band by band into 5,100 x 96 three-plane bands (huge layout) as GDI
// replays text for every band it touches. Counters: glyph_rows (characters x
// dfPixHeight drawn) per second and ns per 8-pixel group. Each runs with the
// specialised group combiners (combiners:0, the engine's default) and the
// general strip-by-strip path (combiners:1). BM_InkBoxes draws the same
// page from an image whose every glyph has an ink box 8 columns wider than
// its cell (as a slanted TrueType face's glyphs reach past their cells), to
// show what drawing from the boxes costs.
#include <benchmark/benchmark.h>

#include "driver/fonts/band_text.h"
#include "tests/support/font_files.h"

#include "platform/gdi/font_files.h"
#include "platform/kernel/memory.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace morvexa;

struct Page {
    std::string image;
    win::HGLOBAL h = 0;
    BYTE* p = nullptr;
    std::vector<BYTE> mem;
    BandBitmap band{};
    int height = 42;
    explicit Page(bool withInk) {
        kit::test::FntSpec s;
        s.pix_height = height;
        s.ascent = 34;
        s.first = 32;
        s.last = 126;
        for (int c = 32; c <= 126; ++c) {
            kit::test::FntGlyph g;
            g.width = 18 + c % 12;
            g.rows.assign(height, std::string(g.width, '.'));
            for (int y = 4; y < height - 4; ++y)
                for (int x = 0; x < g.width; ++x)
                    if ((x + y * c) % 3 == 0 || x == 2 || x == g.width - 3) g.rows[y][x] = '#';
            s.glyphs.push_back(g);
        }
        image = kit::test::make_fnt(s);
        if (withInk) {
            // Each glyph's cell again, 8 columns wider: one strip more.
            std::vector<win::fontfile::FntInkBox> boxes;
            for (const kit::test::FntGlyph& g : s.glyphs) {
                win::fontfile::FntInkBox b;
                b.width = g.width + 8;
                b.strips.assign(static_cast<std::size_t>((b.width + 7) / 8) * height, 0);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < g.width; ++x)
                        if (g.rows[y][x] == '#')
                            b.strips[static_cast<std::size_t>(x / 8) * height + y] |= static_cast<BYTE>(0x80 >> (x % 8));
                boxes.push_back(std::move(b));
            }
            const std::vector<BYTE> table = win::fontfile::write_ink_table(boxes, height, 0);
            image.append(table.begin(), table.end());
        }
        h = win::GlobalAlloc(win::GMEM_FIXED, static_cast<DWORD>(image.size()));
        p = static_cast<BYTE*>(win::GlobalLock(h));
        std::memcpy(p, image.data(), image.size());
        band.bmWidth = 5100;
        band.bmHeight = 96;
        band.bmPlanes = 3;
        band.bmBitsPixel = 8;
        LayoutBandBitmap(band);
        mem.assign(BandBufferSize(band), 0xFF);
        band.bmBits = mem.data();
    }
    const win::FONTINFO* font() const { return reinterpret_cast<const win::FONTINFO*>(p + win::kFontInfoOffset); }
};

void Run(benchmark::State& state, bool opaque, bool bold, bool ink = false) {
    static Page cells(false), boxes(true);
    Page& page = ink ? boxes : cells;
    std::string line;
    for (int i = 0; i < 80; ++i) line += static_cast<char>('!' + (i * 7) % 90);
    win::DRAWMODE dm{};
    dm.bkMode = opaque ? 2 : 1;
    dm.TextColor = 0x0040A0;
    dm.bkColor = 0xFFFFFF;
    win::TEXTXFORM xf{};
    xf.txfWeight = bold ? 700 : 400;
    const int lineStep = 110, pageHeight = 60 * lineStep + 200;
    std::int64_t rows = 0, groups = 0;
    SetBandTextCombiners(state.range(0) == 0 ? BandTextCombiners::Groups : BandTextCombiners::Strips);
    for (auto _ : state) {
        for (int top = 0; top < pageHeight; top += 96) {
            const win::GRECT clip{0, 0, 5100, 96};
            for (int l = 0; l < 60; ++l) {
                const int y = 100 + l * lineStep - top;
                if (y + page.height <= 0 || y >= 96) continue;
                BandExtTextOut(page.band, 150, static_cast<win::INT16>(y), &clip,
                               reinterpret_cast<const BYTE*>(line.data()), 80, page.font(), &dm, &xf, nullptr, nullptr,
                               0);
                const int visible = std::min(y + page.height, 96) - std::max(y, 0);
                rows += 80 * visible;
                groups += static_cast<std::int64_t>(visible) * (80 * 24 / 8);
            }
        }
        benchmark::DoNotOptimize(page.mem.data());
    }
    state.counters["glyph_rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["ns_per_group"] = benchmark::Counter(
        static_cast<double>(groups), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    SetBandTextCombiners(BandTextCombiners::Groups);
}

void BM_Transparent(benchmark::State& s) { Run(s, false, false); }
void BM_Opaque(benchmark::State& s) { Run(s, true, false); }
void BM_Bold(benchmark::State& s) { Run(s, false, true); }
void BM_InkBoxes(benchmark::State& s) { Run(s, false, false, true); }
BENCHMARK(BM_Transparent)->ArgName("combiners")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Opaque)->ArgName("combiners")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bold)->ArgName("combiners")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InkBoxes)->ArgName("combiners")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
