// A 5,000-character page of device-font text through EXTTEXTOUT in the
// page's text-only pass into a spooler that discards: 50 lines of 100
// characters, plain and justified (breaks from the draw mode).
// Counters: ns per character (the time per iteration / 5,000) and bytes per
// character sent.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "driver/core/pdevice.h"
#include "driver/core/stream.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/textout.h"
#include "platform/kernel/memory.h"

namespace {

using namespace morvexa;

// Count adds to this from the stream's write hook; Page sets it to zero before its loop.
std::size_t gBytes = 0;
// Takes the place of the spooler: it reports the whole block as written and keeps only its length.
std::int16_t Count(std::int16_t, const BYTE*, WORD count) {
    gBytes += count;
    return static_cast<std::int16_t>(count);
}
void NoHeader(PDEVICE*) {}

// Fills in a device block by hand instead of enabling the driver. The stream hooks it sets are
// shared by the whole process, so Page resets them at the end.
std::unique_ptr<PDEVICE> Device() {
    SetStreamHooks({&NoHeader, &Count, nullptr, nullptr});
    auto p = std::make_unique<PDEVICE>();
    p->wMagic = kMagicPortrait;
    p->stream.hJob = 7;
    p->stream.wOutStatus = 1;
    p->job.bJobFlags = kJobPageHeaderSent;
    p->stream.xCursor = p->stream.yCursor = -1;
    p->mode.wResolution = 600;
    p->rcPaper.cxPrintable = 4800;
    // At 600 dpi the printable area is 8 inches wide and about 10.6 high.
    p->rcPaper.cyPrintable = 6350;
    p->band.cBands = 3;
    p->band.wBandIndex = 4;
    p->text.wCurFont = -1;
    return p;
}

// A fixed-pitch device font: average and maximum width are both 40 dots, so 100 characters take
// 4,000 dots.
PhysicalFont Font() {
    PhysicalFont f{};
    f.info.dfType = kFontTypeDevice;
    f.info.dfVertRes = f.info.dfHorizRes = 600;
    f.info.dfAscent = 80;
    f.info.dfWeight = 400;
    f.info.dfPixWidth = f.info.dfAvgWidth = f.info.dfMaxWidth = 40;
    f.info.dfPixHeight = 100;
    f.info.dfFirstChar = 32;
    f.info.dfLastChar = 255;
    f.wSymbolSetKind = 20;
    f.wCellHeight = 100;
    return f;
}

void Page(benchmark::State& state, bool justified) {
    auto pdev = Device();
    PhysicalFont font = Font();
    std::string line;
    // Every seventh character is a space, at positions 6, 13 and so on to 97. That makes 14
    // breaks, the number BreakCount gives below.
    for (int i = 0; i < 100; ++i) line.push_back(i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26));
    win::DRAWMODE dm{};
    dm.bkMode = 1;
    if (justified) {
        // The parts agree: 14 breaks of 2 dots and a remainder of 9 make the total of 37.
        dm.TBreakExtra = 37;
        dm.BreakExtra = 2;
        dm.BreakRem = 9;
        dm.BreakErr = 1;
        dm.BreakCount = 14;
    }
    win::TEXTXFORM xf{};
    gBytes = 0;
    for (auto _ : state) {
        // The last line starts at 300 + 49 * 110 = 5,690, still inside the 6,350 dots of the page.
        for (int l = 0; l < 50; ++l)
            benchmark::DoNotOptimize(EXTTEXTOUT(pdev.get(), 300, static_cast<win::INT16>(300 + l * 110), nullptr,
                                                line.data(), 100, &font, &dm, &xf, nullptr, nullptr, 0));
        // Sends what the stream still buffers, so that each iteration's bytes reach Count.
        FlushBytes(pdev.get());
    }
    const double chars = 5000.0 * static_cast<double>(state.iterations());
    // A rate turned over is seconds per character; the console prints it with a prefix such as n.
    state.counters["ns_per_char"] = benchmark::Counter(chars, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_char"] = static_cast<double>(gBytes) / chars;
    state.counters["chars_per_s"] = benchmark::Counter(chars, benchmark::Counter::kIsRate);
    // Deleting the PDEVICE does not release a global memory handle stored in it.
    if (pdev->owned.hTextWidths) win::GlobalFree(pdev->owned.hTextWidths);
    ResetStreamHooks();
}

void BM_TextPagePlain(benchmark::State& state) { Page(state, false); }
void BM_TextPageJustified(benchmark::State& state) { Page(state, true); }
BENCHMARK(BM_TextPagePlain);
BENCHMARK(BM_TextPageJustified);

}  // namespace
