// Colour matching: the cost of building the table (done once per colour
// setting) and of mapping one colour through it (done per pen, brush, text
// colour and DIB pixel).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "driver/core/colorstate.h"
#include "driver/graphics/colormap.h"
#include "driver/graphics/colortable.h"
#include "platform/kernel/kernel.h"

namespace fs = std::filesystem;
using namespace morvexa;

namespace {

// The process id keeps two running copies of the program apart, but every call inside one process
// gets the same path. The tree left by the call before is therefore deleted first, and the COLOR
// files are copied in before LoadColorState runs.
void Setup(int index) {
    win::reset_layer();
    const fs::path root = fs::temp_directory_path() / ("kit-bench-colour-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    win::TreeOptions o;
    o.flavour = win::WindowsFlavour::Win95;
    win::tree::create(root, o);
    fs::copy(fs::path(KIT_STAGE_DIR) / "SYSTEM" / "COLOR", root / "WINDOWS" / "SYSTEM" / "COLOR",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    DcColorState dc{};
    dc.wColor = 2;
    dc.wColorTable = std::int16_t(index);
    dc.wResolution = 600;
    LoadColorState(dc, 0);
    ForceColorLutRebuild();
}

void BM_BuildColorTable(benchmark::State& state) {
    Setup(8);
    for (auto _ : state) {
        // Has to be inside the loop: a table is built once per setting, so without this later
        // passes would only time fetching it.
        ForceColorLutRebuild();
        benchmark::DoNotOptimize(GetColorLut(0));
    }
    FreeColorLut();
}
BENCHMARK(BM_BuildColorTable)->Unit(benchmark::kMillisecond);

void BM_MapColours(benchmark::State& state) {
    Setup(8);
    // Called ahead of the loop so that building the table is not counted in the time per colour.
    GetColorLut(1);
    std::uint32_t rgb = 0x123456;
    for (auto _ : state) {
        // Unsigned arithmetic wraps at 32 bits. The multiplier is one more than a multiple of 4
        // and the increment is odd, so the low 24 bits run through all 16,777,216 colours before
        // repeating.
        rgb = rgb * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(MapRgbToDevice(rgb & 0xFFFFFF, kMapPhoto));
    }
    state.SetItemsProcessed(state.iterations());
    FreeColorLut();
}
BENCHMARK(BM_MapColours);

void BM_MapColoursFallback(benchmark::State& state) {
    // Index 9 in place of 8 is the one difference from BM_MapColours; the colour sequence is the
    // same, so the two times compare directly.
    Setup(9);
    GetColorLut(1);
    std::uint32_t rgb = 0x123456;
    for (auto _ : state) {
        rgb = rgb * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(MapRgbToDevice(rgb & 0xFFFFFF, kMapPhoto));
    }
    state.SetItemsProcessed(state.iterations());
    FreeColorLut();
}
BENCHMARK(BM_MapColoursFallback);

}  // namespace

BENCHMARK_MAIN();
