// Parsing a font package's directory file: 3,000 font entries in families
// over five logical drives, with screen-font lines, read through LZ into a
// list of records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fontinst/dirfile.h"
#include "fontinst/fontlist.h"
#include "fontinst/records.h"
#include "platform/kernel/kernel.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace fs = std::filesystem;
using namespace feldrano;

namespace {

// Builds five DRIVE lines and 30 families of 100 faces; n runs through all families from 0 to
// 2,999, so face and file names are unique.
std::string package_text() {
    std::string t = "PACKAGE\r\n";
    for (int d = 1; d <= 5; ++d) t += "DRIVE " + std::to_string(d) + " = DISK" + std::to_string(d) + ".LBL, Disk " + std::to_string(d) + "\r\n";
    for (int f = 0; f < 30; ++f) {
        t += "FAMILY \"Family " + std::to_string(f) + "\" {\r\n";
        t += "  96:96, 120:120 = Screen " + std::to_string(f) + ", SCR" + std::to_string(f) + ".FON\r\n";
        for (int i = 0; i < 100; ++i) {
            const int n = f * 100 + i;
            // Neighbouring entries go to different drives, 20 per drive in each family. Entry 7
            // becomes "Face 7 13pt" with 3:F7.SFP and 3:F7.PFM.
            const std::string d = std::to_string(n % 5 + 1);
            t += "  \"Face " + std::to_string(n) + " " + std::to_string(6 + i % 30) + "pt\" = PL, " + d + ":F" +
                 std::to_string(n) + ".SFP, " + d + ":F" + std::to_string(n) + ".PFM\r\n";
        }
        t += "}\r\n";
    }
    return t;
}

void BM_ParseDirectoryFile3000(benchmark::State& state) {
    win::reset_layer();
    // The process id keeps parallel runs apart.
    const fs::path root = fs::temp_directory_path() / ("kit-bench-dirfile-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    win::tree::create(root);
    win::module::install_system_files();
    // The library has to be in the system directory before LoadLibrary below looks it up by its
    // bare name.
    win::module::install_embedded("FELDLEXA.DLL", "C:\\WINDOWS\\SYSTEM");
    ResetInstallerState();
    installer().language_library = win::LoadLibrary("feldlexa.DLL");
    LoadLzExpand();
    win::user::SetIdlePeekLimit(1 << 30);
    {
        // The inner scope closes the stream, so the whole text is on disk before the first
        // LZOpenFile. Binary mode keeps the \r\n endings as written.
        std::ofstream f(root / "FINSTALL.DIR", std::ios::binary);
        f << package_text();
    }
    INT16 count = 0;
    for (auto _ : state) {
        // A round times the open, the parse, the close and both releases. Freeing the list and the
        // record store here keeps one round's records from piling up under the next.
        win::OFSTRUCT of{};
        const win::HFILE file = win::LZOpenFile("C:\\FINSTALL.DIR", &of, win::OF_READ);
        HGLOBAL list = ParseDirectoryFile(0, feldlex::IDC_RIGHT_LIST, file, "C:\\FINSTALL.DIR", "", FALSE, &count);
        win::LZClose(file);
        FreeFontList(list);
        FreeFontRecordStore();
    }
    // This is the parser's own count from the last round, while the rate below assumes 3,000; a
    // different value here means that the rate is off.
    state.counters["fonts"] = count;
    state.counters["fonts/s"] = benchmark::Counter(3000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    FreeLzExpand();
    ResetInstallerState();
    fs::remove_all(root);
}
BENCHMARK(BM_ParseDirectoryFile3000)->Unit(benchmark::kMillisecond);

}  // namespace
