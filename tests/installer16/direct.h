// ZANDRIS's routines called directly: the program's module loaded (its texts
// and templates) and its record filled as start-up leaves it, on the Windows
// 3.1 tree.
#pragma once

#include <gtest/gtest.h>

#include "install/installer/installer.h"
#include "platform/kernel/tree.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/windows_test.h"

namespace installer16test {

namespace zs = installer::zandris;

class ZandrisDirect : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(win::module::install_system_files());
        ASSERT_TRUE(win::tree::make_directories("C:\\KIT"));
        ASSERT_TRUE(win::module::install_embedded("ZANDRIS.EXE", "C:\\KIT"));
        auto& s = zs::I();
        s = zs::Installer{};
        s.instance = win::module::add_instance(win::module::load_program("C:\\KIT\\ZANDRIS.EXE"));
        s.windows_dir = "C:\\WINDOWS";
        s.system_dir = "C:\\WINDOWS\\SYSTEM";
        s.source_path = "A:";
        s.font_path = "C:\\VKFONTS";
    }
};

}  // namespace installer16test
