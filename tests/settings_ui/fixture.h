// The printer's settings opened as the Control Panel opens them: the kit's
// modules in a fresh Windows 3.1 or 95 tree, MORVEXA.DRV loaded, and
// EXTDEVICEMODE(DM_UPDATE | DM_COPY | DM_PROMPT) through the driver's export
// while a script of real input (queued before the call) drives the frame or
// the sheet. What the call left: its result, the record handed out, the
// WIN.INI lines that changed and the printer data's record.
//
//     TEST_F(SettingsUi31, ...) {
//         const SettingsRun run = Open([] { ScriptClick(Ctl(morvexlx::IDC_P1_OK)); });
//         EXPECT_EQ(run.result, IDOK);
//     }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/devmode.h"
#include "driver/ui/devmode_fns.h"
#include "platform/dialog/layer.h"
#include "platform/gdi/gdidefs.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/spooler/printerdata.h"
#include "platform/user/layer.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "tests/driver_settings/fixture.h"

namespace morvexa::test {

inline constexpr const char kPort[] = "LPT1:";

struct SettingsRun {
    std::int16_t result = 0;
    PrivateDevMode record{};                  // what DM_COPY handed out
    std::vector<std::string> changedLines;    // WIN.INI lines that are new after the call
    std::optional<PrivateDevMode> printerData;  // the printer's saved record (Windows 95)
};

template <class Base>
class SettingsUiT : public SettingsTestT<Base> {
protected:
    void SetUp() override {
        SettingsTestT<Base>::SetUp();
        this->plant("C:\\WINDOWS\\WIN.INI", "[windows]\r\n");
        win::user::SetFailureHandler([](const std::string& r) { ADD_FAILURE() << r; });
        if (Windows95()) {
            ASSERT_TRUE(win::spool::AddPrinter(kDevice, kDevice));
        }
    }
    void TearDown() override {
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        win::user::ClearScript();
        SettingsTestT<Base>::TearDown();
    }

public:
    using SettingsTestT<Base>::Current;
    std::string Ini() const { return this->ini(); }

    bool Windows95() const { return this->tree_options().flavour == win::WindowsFlavour::Win95; }

    // The driver's export of that name and tag.
    template <class F>
    F* Export(const char* name, const char* tag) {
        return win::module::get_proc<F>(this->driver_, name, tag);
    }

    // Queues `script`, then opens the settings with `wMode` (and `input`
    // merged with DM_MODIFY when given) and reports what the call left.
    SettingsRun Open(const std::function<void()>& script, const PrivateDevMode* input = nullptr,
                     win::WORD wMode = DM_UPDATE | DM_COPY | DM_PROMPT) {
        auto* entry = Export<std::remove_pointer_t<win::ExtDeviceModeProc>>("EXTDEVICEMODE",
                                                                            win::driver_sig::EXTDEVICEMODE);
        SettingsRun run;
        if (entry == nullptr) {
            ADD_FAILURE() << "no EXTDEVICEMODE";
            return run;
        }
        const std::vector<std::string> before = Lines(this->ini());
        if (script) script();
        PrivateDevMode in{};
        if (input != nullptr) {
            in = *input;
            wMode = static_cast<win::WORD>(wMode | DM_MODIFY);
        }
        run.result = entry(0, this->driver_, &run.record, kDevice, kPort, input != nullptr ? &in : nullptr, nullptr, wMode);
        for (const std::string& line : Lines(this->ini()))
            if (std::find(before.begin(), before.end(), line) == before.end()) run.changedLines.push_back(line);
        run.printerData = PrinterData();
        return run;
    }

    std::optional<PrivateDevMode> PrinterData() const {
        if (!Windows95()) return std::nullopt;
        const auto bytes = win::spool::PrinterDataEntry(kDevice, win::INT_PD_DEFAULT_DEVMODE());
        if (!bytes || bytes->size() != kDevModeBytes) return std::nullopt;
        PrivateDevMode dm{};
        FromBytes(*bytes, dm);
        return dm;
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }
};

using SettingsUi31 = SettingsUiT<kit::test::WindowsTest>;
using SettingsUi95 = SettingsUiT<kit::test::Windows95Test>;

}  // namespace morvexa::test
