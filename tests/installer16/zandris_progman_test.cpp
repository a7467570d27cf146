// ZANDRIS's forms of the Program Manager conversation: its main window is an
// icon while Program Manager works and is restored after, and the uninstall
// deletes only the groups whose group file is there, with "[deletegroup(%s)]".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/installer16/direct.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/progman/progman.h"
#include "platform/kernel/tree.h"
#include "platform/user/layer.h"
#include "tests/support/windows_test.h"

namespace {

namespace zs = installer::zandris;
namespace pm = win::progman;

// A group's title is its section name without the .ENU ending and with blanks for underscores:
// Varnock_KT-9050K.ENU becomes Varnock KT-9050K. The third entry names no group file, so there is
// nothing to find for it and it is not deleted.
constexpr char kGroupsOem[] =
    "[PROGMAN.GROUPS.ENU]\r\ngroup=Varnock_KT-9050K.ENU,VKT9050K.GRP\r\ngroup=Varnock_Extras.ENU,VKEXTRAS.GRP\r\n"
    "group=Varnock_Plain.ENU\r\n";

class ZandrisProgman : public installer16test::ZandrisDirect {
protected:
    // The base SetUp must run first: it resets the whole record and would drop a driver_text
    // loaded before it.
    void SetUp() override {
        ZandrisDirect::SetUp();
        auto& s = zs::I();
        plant("C:\\WINDOWS\\OEM.TXT", kGroupsOem);
        s.driver_text = setupinf::LoadInfFile("C:\\WINDOWS\\OEM.TXT");
        win::WNDCLASS wc{};
        wc.lpfnWndProc = &win::DefWindowProc;
        wc.lpszClassName = "TestMain";
        ASSERT_NE(win::RegisterClass(&wc), 0);
        main_ = win::CreateWindow("TestMain", "main", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    }
    // The driver text is freed and its pointer cleared here because the next SetUp overwrites the
    // record without freeing what it points to.
    void TearDown() override {
        win::DestroyWindow(main_);
        setupinf::FreeInfText(zs::I().driver_text);
        zs::I().driver_text = nullptr;
        WindowsTest::TearDown();
    }
    win::HWND main_ = 0;
};

TEST_F(ZandrisProgman, UninstallDeletesOnlyGroupsWithTheirFileWithTheMainWindowAnIcon) {
    ASSERT_TRUE(pm::start());
    plant("C:\\WINDOWS\\VKT9050K.GRP", "");  // VKEXTRAS.GRP is gone already
    // The two vectors run in parallel: iconic[i] is the window's state when commands[i] was
    // logged.
    struct Seen {
        win::HWND main;
        std::vector<std::string> commands;
        std::vector<bool> iconic;
    } seen{main_, {}, {}};
    pm::set_log_observer(
        [](const std::string& line, void* c) {
            auto* s = static_cast<Seen*>(c);
            // With position 0, rfind tests just the start of the line; the 8 below is the length
            // of "execute ".
            if (line.rfind("execute ", 0) != 0) return;
            s->commands.push_back(line.substr(8));
            s->iconic.push_back(win::IsIconic(s->main) != 0);
        },
        &seen);
    int result = -1;
    win::user::ScriptCall("delete", [&] { result = zs::DeleteProgmanGroups(main_); });
    win::user::RunScript();
    EXPECT_EQ(result, 1);
    // One of the three groups has its file, so a single deletegroup is sent and then exitprogman;
    // the window must be an icon at both.
    EXPECT_EQ(seen.commands, (std::vector<std::string>{"[deletegroup(Varnock KT-9050K)]", "[exitprogman(1)]"}));
    EXPECT_EQ(seen.iconic, (std::vector<bool>{true, true}));
    EXPECT_FALSE(win::IsIconic(main_));
    // The observer holds a pointer to the local seen, so it must be taken off before the test
    // returns.
    pm::set_log_observer(nullptr, nullptr);

    // No group file left: nothing to say to Program Manager, still done.
    remove("C:\\WINDOWS\\VKT9050K.GRP");
    // Emptied so that the check below sees just what the second call sends.
    seen.commands.clear();
    pm::set_log_observer(
        [](const std::string& line, void* c) {
            if (line.rfind("execute ", 0) == 0) static_cast<Seen*>(c)->commands.push_back(line.substr(8));
        },
        &seen);
    win::user::ScriptCall("delete again", [&] { result = zs::DeleteProgmanGroups(main_); });
    win::user::RunScript();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(seen.commands.empty());  // no conversation was needed
    EXPECT_FALSE(win::IsIconic(main_));
    pm::set_log_observer(nullptr, nullptr);
}

}  // namespace
