// The installer's test fixture: a fresh tree with the system files and the
// English language library loaded as the installer loads it, the LZ entry
// points bound by name, and the installer's state put back at the end.
#pragma once

#include <string>
#include <vector>

#include "fontinst/installer.h"
#include "platform/user/user.h"
#include "fontinst/state.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"
#include "platform/module/standins.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/windows_test.h"

namespace kit::test {

// The texts of a list box's items, in order.
inline std::vector<std::string> ListBoxItems(win::HWND dialog, win::INT16 id) {
    std::vector<std::string> out;
    const int n = static_cast<int>(win::SendDlgItemMessage(dialog, id, win::LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char t[256] = "";
        win::SendDlgItemMessage(dialog, id, win::LB_GETTEXT, static_cast<win::UINT16>(i), reinterpret_cast<win::LPARAM>(t));
        out.push_back(t);
    }
    return out;
}

// A fixed-pitch PFM of a face and a height in pixels, weight 400, upright.
inline std::string face_pfm(const std::string& face, int pix) {
    PfmSpec s;
    s.face = face;
    s.header = {{"dfPixHeight", pix}, {"dfInternalLeading", 0}, {"dfWeight", 400}, {"dfPitchAndFamily", 0},
                {"dfFirstChar", 32}, {"dfLastChar", 126}};
    return build_pfm(s);
}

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
    // Loads FELDRANO.DLL by name (installed into the tree by the test) and
    // calls its export as the driver does.
    win::INT16 call_installer(const char* module_name = "MORVEXA", const char* port = "LPT1", win::INT16 counter = 0,
                              win::INT16 type = 0) {
        const win::HINSTANCE lib = win::LoadLibrary("FELDRANO.DLL");
        EXPECT_GE(lib, 32);
        if (lib < 32) return -100;
        auto* entry = win::module::get_proc<std::remove_pointer_t<feldrano::InstallSoftFontProc>>(
            lib, "INSTALLSOFTFONT", feldrano::kInstallSoftFontSignature);
        EXPECT_NE(entry, nullptr);
        const win::INT16 r = entry ? entry(0, module_name, port, 0, counter, type) : -100;
        win::FreeLibrary(lib);
        return r;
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
