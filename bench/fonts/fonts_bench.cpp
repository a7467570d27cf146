// Glyphs per second of the font layer: the TrueType engine's glyph bitmaps
// (the bitmap download's source) at printer sizes, over a tree with the kit's
// fonts. Counter items_per_second = glyphs per second.
#include <benchmark/benchmark.h>

#include "host/fonts/tree_fonts.h"
#include "host/reader/job.h"
#include "platform/kernel/memory.h"
#include "platform/gdi/engine.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/tree.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace win;
namespace fs = std::filesystem;

struct Tree {
    fs::path base;
    Tree() {
        std::string t = (fs::temp_directory_path() / "kit-bench-fonts-XXXXXX").string();
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        base = ::mkdtemp(buf.data());
        fs::create_directory(base / "C");
        tree::create(base / "C", {});
        kit::tree_fonts::install();
    }
    ~Tree() {
        reset_layer();
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

// The glyphs '!' to '~' of a face at range(0) pixels per em at 600 dpi.
void GlyphBitmaps(benchmark::State& state, const char* face, bool italic) {
    Tree tree;
    engine::ResolutionScope at(600);
    LOGFONT lf{};
    lf.lfHeight = static_cast<INT16>(-state.range(0));
    lf.lfItalic = italic ? 1 : 0;
    std::strcpy(lf.lfFaceName, face);
    BYTE font[kEngineFontSize];
    if (!ENGINEREALIZEFONT(&lf, nullptr, font)) {
        state.SkipWithError("no TrueType face");
        return;
    }
    std::vector<BYTE> buf(1 << 20);
    GLYPHBMPMETRICS m{};
    WORD code = 33;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ENGINEGETGLYPHBMP(0, font, code, 1, buf.data(), static_cast<DWORD>(buf.size()), &m));
        code = code == 126 ? 33 : static_cast<WORD>(code + 1);
    }
    state.SetItemsProcessed(state.iterations());
    ENGINEDELETEFONT(font);
}
void BM_EngineGlyphBitmaps(benchmark::State& state) { GlyphBitmaps(state, "Liberation Serif", false); }
// 10 and 24 points at 600 dpi.
BENCHMARK(BM_EngineGlyphBitmaps)->Arg(83)->Arg(200);
// The cost of the slant: one upright face as it is and asked italic.
void BM_EngineUprightGlyphBitmaps(benchmark::State& state) { GlyphBitmaps(state, "DejaVu Sans", false); }
void BM_EngineSlantedGlyphBitmaps(benchmark::State& state) { GlyphBitmaps(state, "DejaVu Sans", true); }
BENCHMARK(BM_EngineUprightGlyphBitmaps)->Arg(83)->Arg(200);
BENCHMARK(BM_EngineSlantedGlyphBitmaps)->Arg(83)->Arg(200);

// GDI's text into a 1-bit band: a line of 80 characters of a 10-point face
// rasterised at 300 dpi, opaque; upright, and in the face's italic, whose
// glyphs reach past their cells and draw from the image's ink boxes.
void DmExtTextOut(benchmark::State& state, bool italic) {
    Tree tree;
    engine::ResolutionScope at(300);
    LOGFONT lf{};
    lf.lfHeight = -42;
    lf.lfItalic = italic ? 1 : 0;
    std::strcpy(lf.lfFaceName, "Liberation Serif");
    BITMAP bm{};
    std::vector<BYTE> bits(2560 / 8 * 64, 0xFF);
    bm.bmWidth = 2560;
    bm.bmHeight = 64;
    bm.bmWidthBytes = 2560 / 8;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 1;
    bm.bmBits = bits.data();
    bm.bmWidthPlanes = static_cast<DWORD>(bits.size());
    TEXTXFORM xf{};
    const DWORD size = DMREALIZEOBJECT(&bm, OBJ_FONT, &lf, nullptr, &xf);
    const HGLOBAL h = GlobalAlloc(GMEM_FIXED, size);
    auto* image = static_cast<BYTE*>(GlobalLock(h));
    DMREALIZEOBJECT(&bm, OBJ_FONT, &lf, image, &xf);
    DRAWMODE dm{};
    dm.bkMode = OPAQUE;
    dm.bkColor = kPhysWhite;
    dm.TextColor = kPhysBlack;
    dm.BreakErr = 1;
    GRECT clip{0, 0, 2560, 64};
    const std::string line = "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN JUGS 0123";
    for (auto _ : state)
        benchmark::DoNotOptimize(DMEXTTEXTOUT(&bm, 10, 5, &clip, line.data(), 80, image + kFontInfoOffset, &dm, &xf,
                                              nullptr, nullptr, 0));
    state.SetItemsProcessed(state.iterations() * 80);
    GlobalUnlock(h);
    GlobalFree(h);
}
void BM_DmExtTextOut(benchmark::State& state) { DmExtTextOut(state, false); }
void BM_DmExtTextOutItalic(benchmark::State& state) { DmExtTextOut(state, true); }
BENCHMARK(BM_DmExtTextOut);
BENCHMARK(BM_DmExtTextOutItalic);

// The reader's text page: 60 lines of 80 characters of a resident 10-point
// face at 300 dpi, read back into the page raster. items = characters.
void BM_ReaderTextPage(benchmark::State& state) {
    std::vector<std::uint8_t> job;
    auto raw = [&](const std::string& s) { job.insert(job.end(), s.begin(), s.end()); };
    raw("\x1B" "E" "\x1B" "&u300D" "\x1B" "&l0o26a4d1e45F" "\x1B" "(19U" "\x1B" "(s1p10v0s0b16901T");
    for (int line = 0; line < 60; ++line) {
        raw("\x1B*p100x" + std::to_string(150 + 50 * line) + "Y");
        raw("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor i");
    }
    raw("\f\x1B" "E");
    for (auto _ : state) {
        const reader::JobResult r = reader::read_job(reader::ByteSpan(job.data(), job.size()));
        benchmark::DoNotOptimize(r.pages.size());
    }
    state.SetItemsProcessed(state.iterations() * 60 * 80);
}
BENCHMARK(BM_ReaderTextPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
