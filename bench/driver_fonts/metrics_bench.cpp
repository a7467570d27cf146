// Font realization and widths over a full font summary (the 68 resident
// fonts and soft fonts up to the 451 entries a summary holds): one
// REALIZEOBJECT(font) for each of six kinds of request, and GETCHARWIDTH for
// 32..255 with the width table read each time (cold) or cached (warm).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/driver_fonts/bench_tree.h"
#include "driver/core/pdevice.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontdata.h"
#include "driver/fonts/physfont.h"

namespace {

using namespace morvexa;
using kit::bench::Tree;

struct Context {
    Tree tree{kMaxFontEntries - 68};
    std::unique_ptr<PDEVICE> pdev = std::make_unique<PDEVICE>();
    Context() {
        pdev->wMagic = kMagicPortrait;
        pdev->page.bDeviceFonts = 1;
        pdev->page.wPagesPerSheet = 1;
        pdev->mode.wScale = 100;
        pdev->mode.wResolution = 300;
        pdev->mode.wModelFlags = 0x40;
        pdev->mode.bFontSubstitute = 1;
        pdev->owned.hFontSummary = BuildFontList(&tree.dm, tree.Request(), "LPT1:", tree.driver);
    }
    ~Context() { ReleaseFontSummary(pdev.get()); }
    int Entries() {
        const auto* h = static_cast<const FontSummaryHeader*>(LockFontSummary(pdev.get()));
        const int n = h != nullptr ? h->nFonts : 0;
        UnlockFontSummary(pdev.get());
        return n;
    }
};

win::LOGFONT Request(const char* face, int height, int weight, int italic, int pitchAndFamily) {
    win::LOGFONT lf{};
    lf.lfPitchAndFamily = static_cast<win::BYTE>(pitchAndFamily);
    lf.lfHeight = static_cast<win::INT16>(height);
    lf.lfWeight = static_cast<win::INT16>(weight);
    lf.lfItalic = static_cast<win::BYTE>(italic);
    std::strncpy(lf.lfFaceName, face, 31);
    return lf;
}

// range 0: which request (a resident face by name, an application face the
// table substitutes, an alias in its family, the default fixed face, no face,
// an unknown face).
void BM_RealizeFont(benchmark::State& state) {
    Context c;
    const win::LOGFONT requests[] = {
        Request("Garnet", -50, 400, 0, 0),          Request("Times New Roman", -42, 700, 0, 0x12),
        Request("Helvetica", -50, 400, 1, 0x22),    Request("Courier", 50, 400, 0, 0x31),
        Request("", -58, 400, 0, 0),                Request("Unknown Face", -100, 400, 0, 0x22),
    };
    const win::LOGFONT& lf = requests[state.range(0)];
    state.SetLabel(lf.lfFaceName[0] ? lf.lfFaceName : "(no face)");
    std::vector<win::BYTE> font(1024);
    win::TEXTXFORM x{};
    for (auto _ : state) benchmark::DoNotOptimize(RealizeFont(c.pdev.get(), &lf, font.data(), &x));
    state.counters["entries"] = c.Entries();
}
BENCHMARK(BM_RealizeFont)->DenseRange(0, 5)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// range 0: 0 warm, 1 cold (the table freed before each call), 2 cold for a
// soft font (its table read from its metrics file).
void BM_GetCharWidth(benchmark::State& state) {
    Context c;
    const bool cold = state.range(0) != 0;
    const win::LOGFONT lf = Request("Serano", -50, 400, 0, 0);
    std::vector<win::BYTE> font(1024);
    win::TEXTXFORM x{};
    RealizeFont(c.pdev.get(), &lf, font.data(), &x);
    auto* pf = reinterpret_cast<PhysicalFont*>(font.data());
    if (state.range(0) == 2) {
        // The last entry of the face is one of the soft copies.
        const auto* entries = SummaryEntries(LockFontSummary(c.pdev.get()));
        for (int i = pf->iFontEntry; i < c.Entries() && entries[i].offFace == entries[pf->iFontEntry].offFace; ++i)
            if (entries[i].iResidentPfm < 0) pf->iFontEntry = static_cast<std::int16_t>(i);
        UnlockFontSummary(c.pdev.get());
    }
    state.SetLabel(state.range(0) == 2 ? "soft font" : "resident font");
    const int index = pf->iFontEntry;
    win::INT16 widths[224];
    win::DRAWMODE dm{};
    for (auto _ : state) {
        if (cold) {
            FontEntry* e = SummaryEntries(LockFontSummary(c.pdev.get())) + index;
            if (e->hWidthTable != 0) win::GlobalFree(e->hWidthTable);
            e->hWidthTable = 0;
            UnlockFontSummary(c.pdev.get());
        }
        benchmark::DoNotOptimize(GETCHARWIDTH(c.pdev.get(), widths, 32, 255, font.data(), &dm, &x));
    }
}
BENCHMARK(BM_GetCharWidth)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
