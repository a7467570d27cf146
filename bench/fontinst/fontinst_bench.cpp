// The font installer's bulk paths: the record store under a font package's
// load (5,000 fonts over 50 shared directories, half released and added
// again), reading 20 MB through LZRead in 1 KB blocks (plain and compressed),
// and listing the fonts of a section of 1,000 keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fontinst/records.h"
#include "fontinst/winikeys.h"
#include "platform/kernel/kernel.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/module/standins.h"
#include "tests/support/szdd.h"

namespace fs = std::filesystem;
using namespace feldrano;

namespace {

// Each benchmark calls this first and gets an empty tree: the layer is reset, then the directory
// of the same process id is wiped and made again. The returned host path is what the code sees as
// C:\.
fs::path Tree() {
    win::reset_layer();
    const fs::path root = fs::temp_directory_path() / ("kit-bench-fontinst-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    win::tree::create(root);
    return root;
}

// Lays out a record as the fixed struct followed by its zero-terminated strings. The offsets in
// name count from the start of the text, not of the record: for i = 7 the title takes 17 bytes
// with its zero, so name[0] is 17, and "F7.SFP" takes 7 more, so name[1] is 24.
std::string font_content(int i, INT16 dir) {
    FontRecord r{};
    r.logical_drive = -1;
    r.screen_font = -1;
    r.directory[0] = dir;
    r.directory[1] = dir;
    std::string text = "Font " + std::to_string(i) + " 10pt bold";
    text += '\0';
    r.name[0] = static_cast<WORD>(text.size());
    text += "F" + std::to_string(i) + ".SFP";
    text += '\0';
    r.name[1] = static_cast<WORD>(text.size());
    text += "F" + std::to_string(i) + ".PFM";
    text += '\0';
    // The explicit size is needed because the struct's bytes contain zeros.
    return std::string(reinterpret_cast<const char*>(&r), sizeof r) + text;
}

// The directory record comes first because its index goes into the font's content. Fonts 2, 52 and
// 102 share PACKAGE2.
INT16 AddFont(int i) {
    INT16 dir = -1;
    LPCSTR name = nullptr;
    const std::string path = "C:\\FONTS\\PACKAGE" + std::to_string(i % 50) + "\\F.SFP";
    AddDirectoryRecord(path.c_str(), &dir, &name);
    AddFontReference(dir);  // both files lie in it
    const std::string c = font_content(i, dir);
    return AddFontRecord(c.data(), RECORD_SOFT_FONT, static_cast<WORD>(c.size()));
}

void BM_RecordStorePackage(benchmark::State& state) {
    Tree();
    std::vector<INT16> fonts(5000);
    DWORD compactions = 0;
    for (auto _ : state) {
        // Cleared each round, so the counter reported is that of the last round and not a sum.
        installer().store_compactions = 0;
        for (int i = 0; i < 5000; ++i) fonts[static_cast<std::size_t>(i)] = AddFont(i);
        // Releasing every second font leaves gaps between live records. The replacement i + 5000
        // falls in the same directory as font i; below i = 1000 its numbers have more digits, so
        // its record is larger than the one released, and from there on the sizes are equal.
        for (int i = 0; i < 5000; i += 2) ReleaseFontRecord(fonts[static_cast<std::size_t>(i)]);
        for (int i = 0; i < 5000; i += 2) fonts[static_cast<std::size_t>(i)] = AddFont(i + 5000);
        compactions = installer().store_compactions;
        FreeFontRecordStore();
    }
    state.counters["compactions"] = static_cast<double>(compactions);
    // 7,500 is the 5,000 first additions plus the 2,500 replacements; releases are not counted.
    state.counters["fonts/s"] = benchmark::Counter(7500.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordStorePackage)->Unit(benchmark::kMillisecond);

// 2 MB of text, read ten times over: 20 MB through LZRead in 1 KB blocks.
void BM_LzRead(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    const fs::path root = Tree();
    // The fixed seed gives the same text on every call, which is what lets packed be kept below.
    std::mt19937 rng(7);
    static const char* words[] = {"printer ", "font ", "cartridge ", "page ", "\r\n", "KT-9050K ", "soft ", "00 "};
    std::string text;
    while (text.size() < (2u << 20)) text += words[rng() % 8];
    // The library may call this function several times while it settles the iteration count, so
    // the compressed copy is static and made once.
    static std::string packed;
    if (compressed && packed.empty()) packed = kit::test::szdd_compress(text);
    {
        std::ofstream f(root / "DATA.BIN", std::ios::binary);
        const std::string& bytes = compressed ? packed : text;
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    win::OFSTRUCT of{};
    const win::HFILE h = win::LZOpenFile("C:\\DATA.BIN", &of, win::OF_READ);
    char block[1024];
    std::size_t total = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 10; ++pass) {
            // Without the seek, each pass after the first would start at the end of the data and
            // read nothing.
            win::LZSeek(h, 0, 0);
            for (;;) {
                const INT16 n = win::face16::LZRead(h, block, sizeof block);
                // Zero is the end of the data and a negative value an error; both end the pass.
                // Only bytes delivered are added, after expansion for the compressed file.
                if (n <= 0) break;
                total += static_cast<std::size_t>(n);
            }
        }
    }
    win::LZClose(h);
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_LzRead)->Arg(0)->Arg(1)->ArgNames({"szdd"})->Unit(benchmark::kMillisecond);

void BM_ListSectionOf1000Keys(benchmark::State& state) {
    const fs::path root = Tree();
    {
        std::ofstream f(root / "WINDOWS" / "WIN.INI", std::ios::binary);
        // The section name includes the port after the comma and must match the string given to
        // LoadSectionKeys.
        f << "[MORVEXA,LPT1]\r\n";
        for (int i = 1; i <= 1000; ++i) f << "SoftFont" << i << "=C:\\VKFONTS\\F" << i << ".PFM,C:\\VKFONTS\\F" << i << ".SFP\r\n";
    }
    int found = 0;
    for (auto _ : state) {
        // The walk below passes the same handle each time and no index, so each round loads a new
        // list to begin at its first key.
        const HGLOBAL keys = LoadSectionKeys("MORVEXA,LPT1");
        char value[128];
        found = 0;
        while (NextInstalledSoftFont(keys, value, sizeof value) > 0) ++found;
        GlobalFree(keys);
    }
    // Comes to 1,000 when every key written above is listed.
    state.counters["keys"] = found;
}
BENCHMARK(BM_ListSectionOf1000Keys)->Unit(benchmark::kMillisecond);

}  // namespace
