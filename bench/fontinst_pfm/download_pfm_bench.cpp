// Reading PCL download files: a 1 MB font of 256 characters in full mode
// (plain and compressed), with the LZ calls it costs per byte, and quick mode
// over 1,000 files as a source scan classifies them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fontinst/download_pfm.h"
#include "fontinst/state.h"
#include "platform/kernel/kernel.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/pcl_softfont.h"
#include "tests/support/szdd.h"

namespace fs = std::filesystem;
using namespace feldrano;

namespace {

// Holds the reads of one pass, not a running total: BM_FullModeMegabyte sets it to zero before
// each parse and copies it out right after.
long g_lz_calls = 0;
// The reader that Tree displaced from the installer state. It is null until Tree has run, so
// CountingRead may be called only after Tree.
LZReadProc g_lz_read = nullptr;
INT16 CountingRead(HFILE file, LPVOID buffer, INT16 count) {
    ++g_lz_calls;
    return g_lz_read(file, buffer, count);
}

// Builds the Windows tree in a directory named after the process id and hooks the counter into the
// LZ calls. The reader is saved before it is replaced; in the other order CountingRead would call
// itself without end.
fs::path Tree() {
    win::reset_layer();
    const fs::path root = fs::temp_directory_path() / ("kit-bench-pfm-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    win::tree::create(root);
    win::module::install_system_files();
    win::module::install_embedded("BENCHXLT.DLL", "C:\\WINDOWS\\SYSTEM");
    ResetInstallerState();
    LoadLzExpand();
    installer().own_instance = win::LoadLibrary("BENCHXLT.DLL");
    g_lz_read = installer().lz_read;
    installer().lz_read = CountingRead;
    return root;
}

// Undoes Tree. The library is freed before ResetInstallerState because its handle is read from the
// state being reset.
void Untree() {
    installer().lz_read = g_lz_read;
    win::FreeLibrary(installer().own_instance);
    FreeLzExpand();
    ResetInstallerState();
}

// At one bit a dot a glyph of 128 x 256 takes 16 * 256 = 4,096 bytes, so the 256 of them make
// 1,048,576 bytes of bitmap, headers not counted.
std::string BigFont() {
    kit::test::SoftFontSpec s;
    s.descriptor_size = 127;
    for (int c = 0; c < 256; ++c) {
        kit::test::SoftFontGlyph g;
        g.code = static_cast<std::uint8_t>(c);
        g.width = 128;
        g.height = 256;
        g.top = 200;
        // PCL gives the advance in quarter dots: 400 to 516 here, which is 100 to 129 dots.
        g.delta_x = static_cast<std::int16_t>(4 * (100 + c % 30));
        s.glyphs.push_back(g);
    }
    return kit::test::build_soft_font(s);
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void BM_FullModeMegabyte(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    const fs::path root = Tree();
    // Static, because the library calls this function several times while it settles the iteration
    // count. The packed copy is made on the first compressed run only.
    static const std::string font = BigFont();
    static std::string packed;
    if (compressed && packed.empty()) packed = kit::test::szdd_compress(font);
    Write(root / "BIG.USP", compressed ? packed : font);
    auto area = std::make_unique<PfmBuildArea>();
    long calls = 0;
    bool ok = true;
    for (auto _ : state) {
        win::OFSTRUCT of{};
        const HFILE h = installer().lz_open_file("C:\\BIG.USP", &of, win::OF_READ);
        // Reset after the open and read before the close, so the count covers the parse alone.
        g_lz_calls = 0;
        // Once a parse has failed, the && skips all later ones; the error is reported after the
        // loop, when Untree has run.
        ok = ok && ReadDownloadFontHeader(h, FALSE, &area->header, area->widths, &area->etm, &area->driver_info,
                                          area->face, sizeof area->face, area->buffer, sizeof area->buffer,
                                          &area->stats);
        calls = g_lz_calls;
        installer().lz_close(h);
    }
    Untree();
    if (!ok) state.SkipWithError("the font was not read");
    // Both variants count the unpacked size, so the plain and compressed rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(font.size()) * state.iterations());
    state.counters["lz_calls_per_byte"] = static_cast<double>(calls) / static_cast<double>(font.size());
}
BENCHMARK(BM_FullModeMegabyte)->Arg(0)->Arg(1)->ArgNames({"szdd"})->Unit(benchmark::kMillisecond);

void BM_QuickModeThousandFiles(benchmark::State& state) {
    const fs::path root = Tree();
    kit::test::SoftFontSpec s;
    s.descriptor_size = 127;
    s.glyphs = kit::test::rectangle_glyphs(32, 126);
    const std::string font = kit::test::build_soft_font(s);
    fs::create_directories(root / "SRC");
    for (int i = 0; i < 1000; ++i) Write(root / "SRC" / ("F" + std::to_string(i) + ".USP"), font);
    BYTE buffer[256];
    int found = 0;
    for (auto _ : state) {
        // Starts again on each pass, so the counter ends as the files recognised in one pass:
        // 1,000 if all are.
        found = 0;
        for (int i = 0; i < 1000; ++i) {
            const std::string path = "C:\\SRC\\F" + std::to_string(i) + ".USP";
            win::OFSTRUCT of{};
            const HFILE h = installer().lz_open_file(path.c_str(), &of, win::OF_READ);
            // Quick mode gets no output areas, only the 256-byte work buffer; a result other than
            // 0 counts as a download file.
            found += ReadDownloadFontHeader(h, TRUE, nullptr, nullptr, nullptr, nullptr, nullptr, 0, buffer,
                                            sizeof buffer) != 0;
            installer().lz_close(h);
        }
    }
    Untree();
    state.counters["download_files"] = found;
    state.counters["files/s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuickModeThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace
