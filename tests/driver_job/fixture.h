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
#include "driver/core/standins.h"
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
    // Every byte of the last job delivered to the port.
    std::string LastJob();
    win::HINSTANCE driver_ = 0;
};

using DriverTest = DriverTestT<kit::test::WindowsTest>;
using Driver95Test = DriverTestT<kit::test::Windows95Test>;

// The stream as one line per token: PJL lines as sent, PCL commands and
// text bytes printable.
std::vector<std::string> TokenLines(const std::string& bytes);

}  // namespace morvexa::test
