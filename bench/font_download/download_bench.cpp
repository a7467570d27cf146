// Soft-font downloads: the scan that maps a 200 KB download file at the first
// use of the font in a job, and sending every character of it.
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
        pdev->job.bJobFlags = kJobPageHeaderSent;
        pdev->page.wMaxSoftFonts = pdev->page.wMaxSoftFontsPerPage = 32767;
        pdev->text.dwFontMemory = pdev->text.dwFontMemoryLeft = 4000000;
        const std::string pool = std::string(1, '\0') + "C:\\FONT.SFP" + '\0';
        FontEntry e{};
        e.iSoftFontKey = 5;
        e.offPfmDir = e.offPfmName = e.offDownloadDir = e.offSelect = -1;
        e.offDownloadName = 1;
        e.iLruAge = -1;
        const std::size_t size = sizeof(FontSummaryHeader) + sizeof e + pool.size();
        const win::HGLOBAL h = win::GlobalAlloc(win::GHND | win::GMEM_SHARE, static_cast<DWORD>(size));
        auto* p = static_cast<char*>(win::GlobalLock(h));
        FontSummaryHeader head{};
        head.nFonts = 1;
        std::memcpy(p, &head, sizeof head);
        std::memcpy(p + sizeof head, &e, sizeof e);
        std::memcpy(p + sizeof head + sizeof e, pool.data(), pool.size());
        win::GlobalUnlock(h);
        pdev->owned.hFontSummary = h;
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

BENCHMARK(BM_MapScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendEveryCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
