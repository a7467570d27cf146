// A Windows tree in a temporary directory with the kit's driver installed
// and loaded, its settings, and soft fonts planted for LPT1 (copies of a
// resident PFM, as the font installer leaves them).
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/core/devmode.h"
#include "driver/fonts/fontlist.h"
#include "driver/ui/devmode_fns.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/module/standins.h"

namespace kit::bench {

namespace fs = std::filesystem;
using namespace morvexa;

// Setup and teardown act on the platform layer of the whole process, and the destructor resets it,
// so one Tree must be gone before the next is made.
struct Tree {
    fs::path base;
    win::HINSTANCE driver = 0;
    PrivateDevMode dm{};
    explicit Tree(int softFonts) {
        // mkdtemp replaces the six X characters in place and needs a writable, null-terminated
        // buffer, hence the copy into a vector.
        std::string t = (fs::temp_directory_path() / "kit-bench-fontlist-XXXXXX").string();
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        base = ::mkdtemp(buf.data());
        fs::create_directory(base / "C");
        // This directory plays drive C:, so a file written to base/C/PCLFONTS is the one the
        // profile calls C:\PCLFONTS.
        win::tree::create(base / "C", {});
        win::module::install_system_files();
        win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM");
        win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM");
        driver = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
        EXTDEVICEMODE(0, 0, &dm, "Varnock KT-9050K series", "LPT1:", nullptr, nullptr, DM_COPY);
        // Soft fonts: copies of a resident PFM, as the font installer leaves them.
        const auto pfm = win::module::resource_bytes(driver, win::MAKEINTRESOURCE(5), win::rt(kResidentPfmType));
        fs::create_directories(base / "C" / "PCLFONTS");
        // Numbering starts at 1: n = 3 writes F3.PFM and the key SoftFont3. With softFonts = 0 the
        // directory exists but no key is written.
        for (int n = 1; n <= softFonts; ++n) {
            // The stream is a temporary, so the file is closed at the end of this statement,
            // before the profile names it.
            std::ofstream(base / "C" / "PCLFONTS" / ("F" + std::to_string(n) + ".PFM"), std::ios::binary)
                .write(reinterpret_cast<const char*>(pfm.data()), static_cast<std::streamsize>(pfm.size()));
            const std::string key = "SoftFont" + std::to_string(n);
            const std::string path = "C:\\PCLFONTS\\F" + std::to_string(n) + ".PFM";
            win::WriteProfileString("MORVEXA,LPT1", key.c_str(), path.c_str());
        }
    }
    // The driver is released while the layer still stands, and the files go last. The error_code
    // overload keeps a failed delete from throwing out of the destructor.
    ~Tree() {
        // LoadLibrary reports failure as a value below 32, which is not a handle to free.
        if (driver >= 32) win::FreeLibrary(driver);
        win::reset_layer();
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    // Each call allocates a new block and Tree keeps no record of it. GHND zeroes the memory, so
    // only the section needs filling in; it must match the one the soft font keys were written
    // under.
    win::HANDLE Request() {
        const win::HANDLE h = win::GlobalAlloc(win::GHND, sizeof(FontListRequest));
        auto* r = static_cast<FontListRequest*>(win::GlobalLock(h));
        std::strcpy(r->szSection, "MORVEXA,LPT1");
        win::GlobalUnlock(h);
        return h;
    }
};

}  // namespace kit::bench
