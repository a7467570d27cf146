// The band renderer on whole pages, driven as GDI drives the driver: STARTDOC,
// NEXTBAND for every band, the page's figures clipped to each band through
// BITBLT and OUTPUT, ENDDOC into the NUL port.
//
//   Rects: a page full of filled rectangles (PATCOPY with solid brushes).
//   Lines: a page full of 1-pixel lines (the scanlines GDI makes of them:
//          full-width rows and one-pixel spans of vertical lines).
//
// Counters: pixels/s of the page; the share of the time in the drawing calls
// (entry points and renderer) against NEXTBAND (the band engines, the output
// stream and the band clearing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/core/control.h"
#include "driver/core/devmode.h"
#include "driver/core/enable.h"
#include "driver/core/pdevice.h"
#include "driver/core/settings.h"
#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "driver/ui/devmode_fns.h"
#include "driver/graphics/gfx_entry.h"
#include "driver/graphics/physobj.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/reset.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"

namespace {

namespace fs = std::filesystem;
using namespace morvexa;
using Clock = std::chrono::steady_clock;

constexpr const char kDevice[] = "Varnock KT-9050K series";

// One Windows tree for the whole run, with the driver installed and loaded.
bool Session() {
    // The static runs the set-up once for all benchmarks and keeps its result, so a failed set-up
    // is not tried again.
    static bool ready = [] {
        win::reset_layer();
        std::string templ = (fs::temp_directory_path() / "kit-bench-XXXXXX").string();
        // mkdtemp writes the final name into templ itself, so root can be formed only after this
        // call.
        if (!::mkdtemp(templ.data())) return false;
        const fs::path root = fs::path(templ) / "C";
        fs::create_directory(root);
        win::TreeOptions options;
        options.flavour = win::WindowsFlavour::Win95;
        if (!win::tree::create(root, options)) return false;
        win::set_windows_version(win::WindowsVersion::Win95);
        return win::module::install_system_files() &&
               win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM") &&
               win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM") &&
               win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV") >= 32;
    }();
    return ready;
}

// The driver's device block is kept as raw bytes, since its size is known only at run time. pdev()
// points into the vector and is valid only once Open has sized it; another assign could move it.
struct Context {
    win::GDIINFO info{};
    std::vector<BYTE> block;
    PDEVICE* pdev() { return reinterpret_cast<PDEVICE*>(block.data()); }
};

// Takes the default settings, patches them and enables the driver in two calls: the first fills
// GDIINFO, whose dpDEVICEsize gives the length of the block that the second initialises. Any step
// that fails ends with false.
bool Open(Context& c, bool colour) {
    PrivateDevMode dm{};
    if (EXTDEVICEMODE(0, 0, &dm, kDevice, "NUL", nullptr, nullptr, win::DM_COPY) != 1) return false;
    DevModeBytes bytes = ToBytes(dm);
    // The setting is a word stored low byte first, 2 for colour and 1 for mono, so byte 61 is its
    // zero high byte.
    bytes[60] = colour ? 2 : 1;
    bytes[61] = 0;
    // OR keeps the other bits of this byte as the driver set them.
    bytes[41] = static_cast<BYTE>(bytes[41] | 0x08);
    bytes[403] = 0xFE;  // -2: the finer quality, 600 dpi
    bytes[404] = 0xFF;
    bytes[155] = 0;  // raster pages
    // The patched bytes go back through FromBytes, which can refuse them; the driver is then not
    // enabled.
    if (!FromBytes(bytes, dm)) return false;
    if (ENABLE(&c.info, win::ENABLE_GDIINFO, kDevice, "NUL", &dm) <= 0) return false;
    c.block.assign(c.info.dpDEVICEsize, 0);
    return ENABLE(c.block.data(), 0, kDevice, "NUL", &dm) == 1;
}

// A rectangle in page coordinates and a borrowed brush. The pointer goes to an element of the
// brush vector in BM_Page, which must not grow or shrink while figures exist.
struct Figure {
    win::GRECT r;
    std::vector<BYTE>* brush;
};

enum class Page { Rects, Lines };

// One page: the drawing calls and NEXTBAND timed apart.
void PrintPage(Context& c, Page kind, const std::vector<Figure>& rects, std::vector<BYTE>& pen, double& tDraw,
               double& tBands) {
    PDEVICE* pdev = c.pdev();
    char name[] = "bench";
    CONTROL(pdev, win::STARTDOC, name, nullptr);
    win::DRAWMODE dm{};
    dm.Rop2 = win::R2_COPYPEN;
    dm.bkMode = win::OPAQUE;
    dm.bkColor = win::kPhysWhite;
    const int width = c.info.dpHorzRes, height = c.info.dpVertRes;
    std::vector<win::GPOINT> record;
    // The limit ends the page even if the driver keeps handing out bands.
    for (int guard = 0; guard < 10000; ++guard) {
        win::GPOINT shift{};
        win::GRECT band{};
        const auto t0 = Clock::now();
        if (CONTROL(pdev, win::NEXTBAND, &shift, &band) != 1) break;
        const auto t1 = Clock::now();
        tBands += std::chrono::duration<double>(t1 - t0).count();
        // An empty rectangle means that the page has no more bands. The time of this last NEXTBAND
        // is already in tBands.
        if (band.left == band.right || band.top == band.bottom) break;
        if (kind == Page::Rects) {
            for (const Figure& f : rects) {
                // Cuts the figure to the band: rows 4 to 260 in a band of rows 0 to 128 leave 4 to
                // 128, a height of 124. Figures that miss the band come out empty and are skipped.
                const int l = std::max<int>(f.r.left, band.left), t = std::max<int>(f.r.top, band.top);
                const int r = std::min<int>(f.r.right, band.right), b = std::min<int>(f.r.bottom, band.bottom);
                if (l >= r || t >= b) continue;
                BITBLT(pdev, static_cast<INT16>(l), static_cast<INT16>(t), nullptr, 0, 0, static_cast<INT16>(r - l),
                       static_cast<INT16>(b - t), win::PATCOPY, f.brush->data(), &dm);
            }
        } else {
            const int x0 = std::max<int>(band.left, 0), x1 = std::min<int>(band.right, width);
            for (int y = std::max<int>(band.top, 0); y < std::min<int>(band.bottom, height); ++y) {
                // The first point carries the row in its second coordinate. Each later point is a
                // span, from its first coordinate up to but not including its second.
                record.assign(1, win::GPOINT{0, static_cast<INT16>(y)});
                // Every 16th row is a full line; the rows between get one pixel in every 16, which
                // together make vertical lines.
                if (y % 16 == 0) {
                    record.push_back(win::GPOINT{static_cast<INT16>(x0), static_cast<INT16>(x1)});
                } else {
                    // Starts at the first multiple of 16 at or after the band's left edge: 20
                    // gives 32, and 32 stays 32. The lines thus keep their place on the page
                    // wherever a band begins.
                    for (int x = (x0 + 15) / 16 * 16; x < x1; x += 16)
                        record.push_back(win::GPOINT{static_cast<INT16>(x), static_cast<INT16>(x + 1)});
                }
                // The count includes the leading row point.
                OUTPUT(pdev, win::OS_SCANLINES, static_cast<INT16>(record.size()), record.data(), pen.data(), nullptr,
                       &dm, nullptr);
            }
        }
        // Measured from the end of NEXTBAND, so the clipping and the building of records count as
        // drawing time. STARTDOC and ENDDOC are in neither sum.
        tDraw += std::chrono::duration<double>(Clock::now() - t1).count();
    }
    CONTROL(pdev, win::ENDDOC, nullptr, nullptr);
}

// The first argument picks colour or mono, the second rectangles or lines. Brushes, pen and
// figures are made before the timed loop, so a page costs only its bands and drawing calls.
void BM_Page(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    const Page kind = state.range(1) == 0 ? Page::Rects : Page::Lines;
    Context c;
    if (!Session() || !Open(c, colour)) {
        state.SkipWithError("no driver context");
        return;
    }
    PDEVICE* pdev = c.pdev();
    // Solid brushes of 12 colours and a black 1-pixel pen, realized by the driver.
    std::vector<std::vector<BYTE>> brushes;
    for (int i = 0; i < 12; ++i) {
        win::LOGBRUSHBLOCK lb{};
        lb.brush = win::LOGBRUSH{win::BS_SOLID, win::RGB(BYTE(i * 20), BYTE(255 - i * 20), BYTE(i * 7)), 0, 0xFFFFFF};
        // Called without an output buffer, REALIZEOBJECT returns the size the object needs; the
        // next call fills a buffer of that size. The pen is made in the same way.
        brushes.emplace_back(REALIZEOBJECT(pdev, win::OBJ_BRUSH, &lb, nullptr, nullptr));
        REALIZEOBJECT(pdev, win::OBJ_BRUSH, &lb, brushes.back().data(), nullptr);
    }
    win::LOGPENBLOCK lp{};
    lp.pen = win::LOGPEN{win::PS_SOLID, {1, 0}, 0};
    std::vector<BYTE> pen(REALIZEOBJECT(pdev, win::OBJ_PEN, &lp, nullptr, nullptr));
    REALIZEOBJECT(pdev, win::OBJ_PEN, &lp, pen.data(), nullptr);
    const int width = c.info.dpHorzRes, height = c.info.dpVertRes;
    std::vector<Figure> rects;
    const int cols = 16, rows = 24;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const int l = i * width / cols, t = j * height / rows;
            // Each cell of the 16 by 24 grid is drawn 4 pixels short on every side: at a width of
            // 4,800 the first spans 4 to 296. Multiplying before dividing spreads any remainder
            // over the cells. The index i + j gives neighbouring cells different brushes, and the
            // brush vector is complete by now, so the pointers hold.
            rects.push_back(Figure{{static_cast<INT16>(l + 4), static_cast<INT16>(t + 4),
                                    static_cast<INT16>((i + 1) * width / cols - 4),
                                    static_cast<INT16>((j + 1) * height / rows - 4)},
                                   &brushes[static_cast<std::size_t>(i + j) % brushes.size()]});
        }
    // Summed over all iterations; only their ratio is reported, so the number of pages does not
    // matter.
    double tDraw = 0, tBands = 0;
    for (auto _ : state) PrintPage(c, kind, rects, pen, tDraw, tBands);
    const double pixels = double(width) * height;
    state.counters["pixels"] = benchmark::Counter(pixels * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_share"] = tDraw / (tDraw + tBands);
    state.counters["engine_share"] = tBands / (tDraw + tBands);
    state.SetLabel(std::string(colour ? "colour" : "mono") + " 600 dpi " + (kind == Page::Rects ? "rectangles" : "1-pixel lines"));
    // Comes while c still owns the block that pdev points into.
    DISABLE(pdev);
}
BENCHMARK(BM_Page)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
