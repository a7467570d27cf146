// The driver's job-output parts on a fresh Windows tree: the language library
// loaded, the module state fresh, the layer's failures collected.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/core/pdevice.h"
#include "driver/core/startup.h"
#include "platform/module/embedded.h"
#include "platform/spooler/spooler.h"
#include "tests/user/fixture.h"

namespace morvexa::test {

class DriverTest : public usertest::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ResetModuleState();
        MorvexaEntry(40, 0, 0, nullptr);
        ASSERT_GE(gModule.startup.gLanguageLibrary, 32);
    }
    void TearDown() override {
        WEP(0);
        UserTest::TearDown();
    }

    // A device on `output` as ENABLE leaves it.
    static std::unique_ptr<PDEVICE> Device(const char* output = "LPT1:", const char* device = "KT-9050K") {
        auto pdev = std::make_unique<PDEVICE>();
        pdev->wMagic = kMagicPortrait;
        win::lstrcpyn(pdev->page.szDevice, device, sizeof pdev->page.szDevice);
        win::lstrcpyn(pdev->page.szOutput, output, sizeof pdev->page.szOutput);
        win::lstrcpyn(pdev->job.szJobOutput, output, sizeof pdev->job.szJobOutput);
        pdev->page.wPagesPerSheet = 1;
        pdev->page.wCopies = 1;
        return pdev;
    }

    // Every delivered job on the destination, in CloseJob order.
    static std::vector<std::string> Delivered(const std::string& dest = "LPT1") {
        std::vector<std::string> out;
        for (const auto* job : win::spool::DeliveredJobs(dest)) {
            const auto bytes = win::spool::JobBytes(*job);
            out.emplace_back(bytes.begin(), bytes.end());
        }
        return out;
    }
};

inline std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
inline std::string Le32(unsigned long v) { return Le16(v & 0xFFFF) + Le16(v >> 16 & 0xFFFF); }

}  // namespace morvexa::test
