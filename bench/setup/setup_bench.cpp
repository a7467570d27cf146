// The installers' setup files and the disks' compressor: loading the largest
// setup file the line block holds (64,000 bytes of sections, keys, quotes and
// comments) and compressing 1 MB of a module-like mix (text, tables, noise).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "install/setupinf/setupinf.h"
#include "platform/kernel/kernel.h"
#include "platform/module/embedded.h"
#include "tools/szdd/szdd.h"

namespace {

// Makes the same text for the same size on every call and cuts it to exactly that many bytes, so
// the last line may be incomplete.
std::string setup_file(std::size_t size) {
    std::string s;
    for (int i = 0; s.size() < size; ++i) {
        s += "[SECTION" + std::to_string(i) + "]\r\n; a comment line\r\n";
        for (int k = 0; k < 12 && s.size() < size; ++k)
            s += "Key" + std::to_string(k) + " = \"a quoted value " + std::to_string(i) + "\", 2:FILE" +
                 std::to_string(k) + ".DLL ; why\r\n";
    }
    s.resize(size);
    return s;
}

void BM_LoadSetupFile(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("kit-bench-setup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    win::reset_layer();
    win::tree::create(dir);
    // 0x30000 is 196,608 bytes, about three times the text that is loaded.
    win::memory_config().local_heap_bytes = 0x30000;
    const std::string text = setup_file(64000);
    win::module::write_tree_file("C:\\BIG.INF", std::span(reinterpret_cast<const win::BYTE*>(text.data()), text.size()));
    for (auto _ : state) {
        win::LPSTR t = setupinf::LoadInfFile("C:\\BIG.INF");
        // A load can fail in two ways, with null or with the shared empty text, and neither is
        // passed to FreeInfText. The break is needed because SkipWithError does not leave the loop
        // by itself.
        if (t == nullptr || t == setupinf::InfEmptyFile()) {
            state.SkipWithError("not loaded");
            break;
        }
        // This section starts some 59,000 bytes into the 64,000, so it lies near the end of the
        // text.
        benchmark::DoNotOptimize(setupinf::FindInfSection(t, "SECTION99"));
        setupinf::FreeInfText(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    win::reset_layer();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadSetupFile)->Unit(benchmark::kMicrosecond);

void BM_CompressOneMegabyte(benchmark::State& state) {
    std::vector<std::uint8_t> data;
    // A fixed seed gives the same noise, and so the same compressed size, on every run.
    std::mt19937 rng(1);
    // A round adds 3,000 + 256 + 700 = 3,956 bytes, so 266 rounds pass 1 MB and the resize cuts
    // off the excess.
    while (data.size() < (1u << 20)) {
        const std::string t = setup_file(3000);
        data.insert(data.end(), t.begin(), t.end());
        for (int i = 0; i < 256; ++i) data.push_back(static_cast<std::uint8_t>(i));
        // The mask leaves values from 0 to 63, so the noise uses a quarter of the byte values.
        for (int i = 0; i < 700; ++i) data.push_back(static_cast<std::uint8_t>(rng() & 0x3F));
    }
    data.resize(1u << 20);
    std::size_t out = 0;
    for (auto _ : state) out = kit::szdd::compress(data, 'L').size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["out/in"] = static_cast<double>(out) / static_cast<double>(data.size());
}
BENCHMARK(BM_CompressOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
