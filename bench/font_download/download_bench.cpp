// Font downloads: the scan that maps a 200 KB download file at the first use
// of a soft font in a job and sending every character of it; TrueType
// characters as bitmaps (portrait and landscape) and the outline header of a
// large face.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/core/stream.h"
#include "driver/fonts/download.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "tests/driver_core/sink.h"
#include "host/fonts/tree_fonts.h"
#include "tests/font_download/download_fixtures.h"
#include "tests/support/pcl_softfont.h"

namespace {

namespace fs = std::filesystem;
using namespace morvexa;

struct Setup {
    fs::path base;
    PDEVICE* pdev = nullptr;
    std::size_t fileBytes = 0;
    Setup() {
        std::string t = (fs::temp_directory_path() / "kit-bench-download-XXXXXX").string();
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        base = ::mkdtemp(buf.data());
        fs::create_directory(base / "C");
        win::tree::create(base / "C", {});
        kit::tree_fonts::install();
        // 224 characters of 60 x 100 dots: a 200 KB file.
        kit::test::SoftFontSpec s;
        s.last_code = 255;
        for (int c = 32; c < 256; ++c) {
            kit::test::SoftFontGlyph g;
            g.code = static_cast<std::uint8_t>(c);
            g.width = 60;
            g.height = 100;
            s.glyphs.push_back(g);
        }
        const std::string file = kit::test::build_soft_font(s);
        fileBytes = file.size();
        std::ofstream(base / "C" / "FONT.SFP", std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));

        test::InstallSink();
        pdev = test::NewDevice();
        test::PrepareDownloads(pdev, 4000000);
        test::InstallSummary(pdev, {{"C:\\FONT.SFP", 5}});
    }
    ~Setup() {
        win::reset_layer();
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    void Clear() {
        test::TheSink().spoolWrites.clear();
        pdev->stream.cbOutBuf = 0;
    }
};

// The first use of the font in a job: header and map, no character.
void BM_MapScan(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        state.PauseTiming();
        ResetFontDownloadState(s.pdev);
        s.Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(DownloadSoftFont(s.pdev, 0, 50, nullptr, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.fileBytes));
}

// Every character of the font in one string, after the map is built.
void BM_SendEveryCharacter(benchmark::State& state) {
    Setup s;
    std::vector<BYTE> chars;
    for (int c = 32; c < 256; ++c) chars.push_back(static_cast<BYTE>(c));
    for (auto _ : state) {
        state.PauseTiming();
        ResetFontDownloadState(s.pdev);
        DownloadSoftFont(s.pdev, 0, 50, nullptr, 0);
        s.Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(DownloadSoftFont(s.pdev, 0, 50, chars.data(), static_cast<std::int16_t>(chars.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.fileBytes));
    state.counters["us_per_char"] = benchmark::Counter(static_cast<double>(state.iterations() * chars.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The printable characters of a 12-point face at 300 dpi as bitmap
// characters, each rendered, packed (turned for landscape) and sent; a new
// record every round.
void BM_TrueTypeBitmapGlyphs(benchmark::State& state) {
    Setup s;
    const bool landscape = state.range(0) != 0;
    test::EngineFont f("Liberation Sans", -50);
    std::vector<BYTE> chars;
    for (int c = 33; c < 127; ++c) chars.push_back(static_cast<BYTE>(c));
    for (auto _ : state) {
        state.PauseTiming();
        if (s.pdev->text.hTrueTypeFonts) win::GlobalFree(s.pdev->text.hTrueTypeFonts);
        s.pdev->text.hTrueTypeFonts = 0;
        test::PrepareDownloads(s.pdev, 4000000);
        s.pdev->page.bTrueTypeMode = 2;
        s.pdev->wMagic = landscape ? kMagicLandscape : 0;
        s.Clear();
        state.ResumeTiming();
        SelectTrueTypeFont(s.pdev, f.font(), chars.data(), static_cast<std::int16_t>(chars.size()));
    }
    state.counters["us_per_glyph"] = benchmark::Counter(static_cast<double>(state.iterations() * chars.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The format-15 header of a large face: its tables read, the directory and
// checksums built.
void BM_TrueTypeOutlineHeader(benchmark::State& state) {
    Setup s;
    test::TrueTypeFont f = test::MakeTrueTypeFont("DejaVu Sans", -50);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<BYTE> h = TrueTypeOutlineHeader(s.pdev, f.font(), &f.ext());
        bytes = h.size();
        benchmark::DoNotOptimize(h.data());
    }
    state.counters["header_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_MapScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrueTypeBitmapGlyphs)->Arg(0)->Arg(1)->ArgName("landscape")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrueTypeOutlineHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendEveryCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
