// The device font list: a build over 400 soft fonts on disk, and the three
// ways GetFontSummary answers (the module slot, the cache file, a build).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/driver_fonts/bench_tree.h"
#include "driver/core/modstate.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontlist.h"
#include "platform/kernel/memory.h"

namespace {

using namespace morvexa;
using kit::bench::Tree;

void Release(win::HANDLE h) {
    std::vector<char> block(sizeof(PDEVICE), 0);
    auto* p = reinterpret_cast<PDEVICE*>(block.data());
    p->owned.hFontSummary = h;
    ReleaseFontSummary(p);
}

void BM_BuildWith400SoftFonts(benchmark::State& state) {
    Tree tree(400);
    for (auto _ : state) {
        const win::HANDLE h = BuildFontList(&tree.dm, tree.Request(), "LPT1:", tree.driver);
        benchmark::DoNotOptimize(h);
        win::GlobalFree(h);
    }
}
BENCHMARK(BM_BuildWith400SoftFonts)->Unit(benchmark::kMillisecond);

// kind 0: the module slot; 1: the cache file; 2: a build (and its write).
void BM_GetFontSummary(benchmark::State& state) {
    Tree tree(0);
    const int kind = static_cast<int>(state.range(0));
    const win::HANDLE held = GetFontSummary(tree.driver, &tree.dm, "x", "LPT1:");
    if (kind != 0) Release(held);
    for (auto _ : state) {
        if (kind == 2) win::WriteProfileString("MORVEXA,LPT1", "FontCacheFile", nullptr);
        const win::HANDLE h = GetFontSummary(tree.driver, &tree.dm, "x", "LPT1:");
        benchmark::DoNotOptimize(h);
        Release(h);
    }
    if (kind == 0) Release(held);
}
BENCHMARK(BM_GetFontSummary)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
