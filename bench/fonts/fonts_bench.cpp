// Glyphs per second of the font layer: the TrueType engine's glyph bitmaps
// (the bitmap download's source) at printer sizes, over a tree with the kit's
// fonts. Counter items_per_second = glyphs per second.
#include <benchmark/benchmark.h>

#include "host/fonts/tree_fonts.h"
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

void BM_EngineGlyphBitmaps(benchmark::State& state) {
    Tree tree;
    engine::ResolutionScope at(600);
    LOGFONT lf{};
    lf.lfHeight = static_cast<INT16>(-state.range(0));
    std::strcpy(lf.lfFaceName, "Liberation Serif");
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
// 10 and 24 points at 600 dpi.
BENCHMARK(BM_EngineGlyphBitmaps)->Arg(83)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
