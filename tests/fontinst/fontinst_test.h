// The installer's test fixture: a fresh tree with the system files and the
// English language library loaded as the installer loads it, the LZ entry
// points bound by name, and the installer's state put back at the end.
#pragma once

#include "fontinst/state.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/windows_test.h"

namespace kit::test {

class InstallerTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(win::module::install_system_files());
        ASSERT_TRUE(win::module::install_embedded("FELDLEXA.DLL", "C:\\WINDOWS\\SYSTEM"));
        feldrano::ResetInstallerState();
        feldrano::installer().language_library = win::LoadLibrary("feldlexa.DLL");
        ASSERT_GE(feldrano::installer().language_library, 32);
        ASSERT_EQ(feldrano::LoadLzExpand(), 0);
        ready_ = win::leak_snapshot();
    }
    // What is alive now that was not when the installer was set up.
    std::string leaks() const { return win::leak_report(win::leak_diff(ready_, win::leak_snapshot())); }
    void TearDown() override {
        feldrano::FreeLzExpand();
        win::FreeLibrary(feldrano::installer().language_library);
        feldrano::ResetInstallerState();
        WindowsTest::TearDown();
    }

private:
    win::LeakSnapshot ready_;
};

}  // namespace kit::test
