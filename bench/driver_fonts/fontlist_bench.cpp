// The device font list: a build over 400 soft fonts on disk, and the three
// ways GetFontSummary answers (the module slot, the cache file, a build).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontlist.h"
#include "driver/ui/devmode_fns.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/module/standins.h"

namespace {

namespace fs = std::filesystem;
using namespace morvexa;

struct Tree {
    fs::path base;
    win::HINSTANCE driver = 0;
    PrivateDevMode dm{};
    explicit Tree(int softFonts) {
        std::string t = (fs::temp_directory_path() / "kit-bench-fontlist-XXXXXX").string();
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        base = ::mkdtemp(buf.data());
        fs::create_directory(base / "C");
        win::tree::create(base / "C", {});
        win::module::install_system_files();
        win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM");
        win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM");
        driver = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
        EXTDEVICEMODE(0, 0, &dm, "Varnock KT-9050K series", "LPT1:", nullptr, nullptr, DM_COPY);
        // Soft fonts: copies of a resident PFM, as the font installer leaves them.
        const auto pfm = win::module::resource_bytes(driver, win::MAKEINTRESOURCE(5), win::rt(kResidentPfmType));
        fs::create_directories(base / "C" / "PCLFONTS");
        for (int n = 1; n <= softFonts; ++n) {
            std::ofstream(base / "C" / "PCLFONTS" / ("F" + std::to_string(n) + ".PFM"), std::ios::binary)
                .write(reinterpret_cast<const char*>(pfm.data()), static_cast<std::streamsize>(pfm.size()));
            const std::string key = "SoftFont" + std::to_string(n);
            const std::string path = "C:\\PCLFONTS\\F" + std::to_string(n) + ".PFM";
            win::WriteProfileString("MORVEXA,LPT1", key.c_str(), path.c_str());
        }
    }
    ~Tree() {
        if (driver >= 32) win::FreeLibrary(driver);
        win::reset_layer();
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    win::HANDLE Request() {
        const win::HANDLE h = win::GlobalAlloc(win::GHND, sizeof(FontListRequest));
        auto* r = static_cast<FontListRequest*>(win::GlobalLock(h));
        std::strcpy(r->szSection, "MORVEXA,LPT1");
        win::GlobalUnlock(h);
        return h;
    }
};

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
