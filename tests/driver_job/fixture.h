// A Windows tree with the driver installed and loaded, and device contexts
// made as GDI makes them: ENABLE for the GDIINFO, a block of the announced
// size, ENABLE again, DISABLE and the block freed at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/core/control.h"
#include "driver/core/enable.h"
#include "driver/core/pdevice.h"
#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "driver/ui/devmode_fns.h"
#include "host/reader/tokens.h"
#include "platform/gdi/gdidefs.h"
#include "platform/spooler/spooler.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {

constexpr const char kDevice[] = "Varnock KT-9050K series";

struct Dc {
    std::vector<std::uint8_t> block;
    win::GDIINFO info{};
    PDEVICE* pdev() { return reinterpret_cast<PDEVICE*>(block.data()); }
    std::int16_t Escape(std::int16_t e, void* in = nullptr, void* out = nullptr) {
        return CONTROL(pdev(), e, in, out);
    }
};

template <class Base>
class DriverTestT : public Base {
protected:
    void SetUp() override;
    void TearDown() override;
    // The settings the driver would take for this printer, to change and hand in.
    PrivateDevMode Settings(const char* port = "LPT1:");
    std::unique_ptr<Dc> Create(const char* port = "LPT1:", const PrivateDevMode* dm = nullptr,
                               win::WORD style = 0);
    void Delete(std::unique_ptr<Dc>& dc);
    // STARTDOC, `pages` blank pages the way GDI prints them (bands or
    // NEWFRAME), ENDDOC; the ENDDOC result.
    std::int16_t PrintBlank(Dc& dc, const char* doc, int pages);
    // A context of these settings (raster mode, mono unless `color`) with the
    // document "doc" started; null when either fails.
    std::unique_ptr<Dc> StartRaster(bool color = false);
    // Every byte of the last job delivered to the port.
    std::string LastJob();
    win::HINSTANCE driver_ = 0;
};

using DriverTest = DriverTestT<kit::test::WindowsTest>;
using Driver95Test = DriverTestT<kit::test::Windows95Test>;

// The stream as one line per token: PJL lines as sent, PCL commands and
// text bytes printable.
std::vector<std::string> TokenLines(const std::string& bytes);
// One page of bands the way GDI drives NEXTBAND; `onBand` runs on every band
// with its index (the text band is cBands + 1). The last NEXTBAND's result.
template <class F>
std::int16_t PrintBands(Dc& dc, F onBand) {
    for (int guard = 0; guard < 1000; ++guard) {
        win::GPOINT shift{};
        win::GRECT rect{};
        const std::int16_t r = dc.Escape(win::NEXTBAND, &shift, &rect);
        if (r != 1) return r;
        if (rect.left == rect.right || rect.top == rect.bottom) return 1;
        onBand(dc.pdev()->band.wBandIndex);
    }
    return -1;
}
inline std::int16_t PrintBands(Dc& dc) {
    return PrintBands(dc, [](int) {});
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts);
std::size_t Count(const std::vector<std::string>& lines, const std::string& what);

}  // namespace morvexa::test
