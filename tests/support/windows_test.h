// The fixture every layer and kit test stands on: a fresh Windows tree in a
// temporary host directory, the layer reset (virtual clock at its fixed
// start, no injected failures), and at the end a check that no file handle
// was left open.
//
//     class MyTest : public kit::test::WindowsTest {};
//     TEST_F(MyTest, Reads) { plant("C:\\WINDOWS\\WIN.INI", "[x]\r\na=1\r\n"); ... }
//
// Windows95Test does the same on the Windows 95 flavour of the tree (and
// GetVersion answers Windows 95); a test may also override tree_options() for
// its own directories.
#pragma once

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kit::test {

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The tree the test gets; the default is Windows 3.1 with C:\WINDOWS.
    virtual win::TreeOptions tree_options() const { return {}; }

    // Host directory standing for C:\.
    const std::filesystem::path& root() const { return root_; }
    // Host path of a DOS path (which need not exist yet).
    std::filesystem::path host_path(std::string_view dos) const;

    // Writes bytes at a DOS path, making the missing directories. New names
    // keep the given spelling on the host.
    void plant(std::string_view dos, std::string_view bytes) const;
    // The bytes of a file; a missing file fails the test and gives "".
    std::string read_file(std::string_view dos) const;
    bool file_exists(std::string_view dos) const;
    // The text of an INI file: a bare name lies in the Windows directory.
    std::string ini(std::string_view name = "WIN.INI") const;
    // Sets or clears the host's write permission (the DOS read-only attribute).
    void set_read_only(std::string_view dos, bool read_only = true) const;
    void remove(std::string_view dos) const;

    // Makes a fresh host directory and maps a drive letter onto it.
    std::filesystem::path map_drive(char letter, bool removable = false);

    // Resources alive now that were not at the end of SetUp (open files,
    // global and local blocks, ...), as a report; "" when there are none.
    std::string new_resources() const;
    const win::LeakSnapshot& start_snapshot() const { return start_; }

private:
    std::filesystem::path base_;  // temporary directory of the test
    std::filesystem::path root_;
    win::LeakSnapshot start_;
    int drives_made_ = 0;
};

class Windows95Test : public WindowsTest {
protected:
    win::TreeOptions tree_options() const override {
        win::TreeOptions o;
        o.flavour = win::WindowsFlavour::Win95;
        return o;
    }
};

// Windows 95 with the kit's fonts in WINDOWS\FONTS and their WIN.INI lines.
class Windows95FontsTest : public WindowsTest {
protected:
    win::TreeOptions tree_options() const override {
        win::TreeOptions o;
        o.flavour = win::WindowsFlavour::Win95;
        o.fonts = true;
        return o;
    }
};

// The pixels of a w x h plane that `black(x, y)` finds inked, and how many
// of them differ from `want` (row-major, true = ink).
struct InkCount {
    int ink = 0, differ = 0;
};
template <class Black>
InkCount CountInk(int w, int h, const std::vector<bool>& want, Black black) {
    InkCount n;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool b = black(x, y);
            n.ink += b;
            n.differ += b != want[static_cast<std::size_t>(y) * w + x];
        }
    return n;
}

}  // namespace kit::test
