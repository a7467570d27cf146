// EXTDEVICEMODE on a Windows 3.1 tree whose WIN.INI holds 32 KB of other
// applications' sections besides the printer's:
//
//   CopyValid:    DM_COPY with a valid environment record (no INI read of
//                 the settings).
//   CopyInvalid:  DM_COPY with the environment record gone, so the record is
//                 rebuilt from WIN.INI every time.
//   Update40Keys: DM_UPDATE|DM_MODIFY of a record that differs from the
//                 stored one in 40 keys (each call flips them back and forth).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/core/devmode.h"
#include "driver/ui/devmode_fns.h"
#include "driver/ui/settings_ui.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/reset.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"

namespace {

namespace fs = std::filesystem;
using namespace morvexa;

constexpr const char kDevice[] = "Varnock KT-9050K series";
constexpr const char kKey[] = "Varnock KT-9050K series,LPT1";

bool Session() {
    static bool ready = [] {
        win::reset_layer();
        std::string templ = (fs::temp_directory_path() / "kit-bench-XXXXXX").string();
        if (!::mkdtemp(templ.data())) return false;
        const fs::path root = fs::path(templ) / "C";
        fs::create_directory(root);
        if (!win::tree::create(root, win::TreeOptions{})) return false;
        win::set_windows_version(win::WindowsVersion::Win31);
        // 32 KB of sections of other programs, the printer's in the middle.
        std::string ini = "[windows]\r\ndevice=Varnock KT-9050K series,MORVEXA,LPT1:\r\n";
        for (int s = 0; ini.size() < 16 * 1024; ++s) {
            ini += "[Application " + std::to_string(s) + "]\r\n";
            for (int k = 0; k < 12; ++k) ini += "Setting" + std::to_string(k) + "=value " + std::to_string(s * k) + "\r\n";
        }
        ini += "[Varnock KT-9050K series,LPT1]\r\nCopies=1\r\n";
        for (int s = 1000; ini.size() < 32 * 1024; ++s) {
            ini += "[Application " + std::to_string(s) + "]\r\n";
            for (int k = 0; k < 12; ++k) ini += "Setting" + std::to_string(k) + "=value " + std::to_string(k) + "\r\n";
        }
        std::ofstream(root / "WINDOWS" / "WIN.INI", std::ios::binary) << ini;
        return win::module::install_system_files() &&
               win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM") &&
               win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM") &&
               win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV") >= 32;
    }();
    return ready;
}

void CopyValid(benchmark::State& state) {
    if (!Session()) return state.SkipWithError("no tree");
    PrivateDevMode dm{};
    EXTDEVICEMODE(0, 0, &dm, kDevice, "LPT1:", nullptr, nullptr, DM_COPY);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EXTDEVICEMODE(0, 0, &dm, kDevice, "LPT1:", nullptr, nullptr, DM_COPY));
    }
}
BENCHMARK(CopyValid);

void CopyInvalid(benchmark::State& state) {
    if (!Session()) return state.SkipWithError("no tree");
    PrivateDevMode dm{};
    for (auto _ : state) {
        win::SetEnvironment(kKey, nullptr, 0);
        benchmark::DoNotOptimize(EXTDEVICEMODE(0, 0, &dm, kDevice, "LPT1:", nullptr, nullptr, DM_COPY));
    }
}
BENCHMARK(CopyInvalid);

// 40 keys that a valid record of this driver carries in its private part.
void Change40(PrivateDevMode& dm, int v) {
    dm.dmFields = DM_COPIES;
    dm.dmCopies = static_cast<INT>(1 + v);
#define FLIP(f) dm.f = static_cast<decltype(dm.f)>(dm.f ^ 1)
    FLIP(wMonoFine); FLIP(wScreening); FLIP(wScale); FLIP(wCopyHandling); FLIP(wMediaType); FLIP(wPage2State); FLIP(wColorMode); FLIP(wColorMatching); FLIP(wPosterFactor); FLIP(wRas1200); FLIP(wBindingOffset); FLIP(wOverlayMacroId); FLIP(wOption314); FLIP(wUserPaperWidth); FLIP(wColorBeforeLock); FLIP(wCopiesBeforeLock); FLIP(wPosterBeforeLock); FLIP(wWhiteTextThreshold); FLIP(wResolution); FLIP(wMemoryMb);
    FLIP(bOption232); FLIP(bTrueTypeMode); FLIP(bFontSubstitute); FLIP(bOption269); FLIP(bModelOption); FLIP(bCompression); FLIP(bPageProtect); FLIP(bTonerSave); FLIP(bTime264); FLIP(bSleepMinutes); FLIP(bBinding); FLIP(bOverlayFlags); FLIP(bOverlayPage); FLIP(bSpecialColor); FLIP(bBidi); FLIP(bRetMono); FLIP(bRetColor); FLIP(bSleepLearning); FLIP(bSingleChannel);
#undef FLIP
}

void Update40Keys(benchmark::State& state) {
    if (!Session()) return state.SkipWithError("no tree");
    PrivateDevMode dm{};
    EXTDEVICEMODE(0, 0, &dm, kDevice, "LPT1:", nullptr, nullptr, DM_COPY);
    int v = 0;
    for (auto _ : state) {
        Change40(dm, v ^= 1);
        benchmark::DoNotOptimize(EXTDEVICEMODE(0, 0, nullptr, kDevice, "LPT1:", &dm, nullptr, DM_UPDATE | DM_MODIFY));
    }
}
BENCHMARK(Update40Keys);

}  // namespace

BENCHMARK_MAIN();
