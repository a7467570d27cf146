// `kit shot` run in-process: a program's dialog template drawn from its module
// file without the program running, and a failure the layer reports after the
// picture failing the command.
#include "host/shot/shot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/module/container.h"
#include "platform/module/embedded.h"
#include "platform/module/registry.h"
#include "platform/module/templates.h"
#include "platform/user/user.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

// A library of one dialog whose control puts up a message box when it is
// destroyed, which happens once the picture is taken and the dialog ends: a
// box that no script answers is a failure of the session.
LRESULT GoodbyeProc(HWND hwnd, UINT16 msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) MessageBox(0, "Goodbye", "Goodbye", MB_OK);
    return DefWindowProc(hwnd, msg, wp, lp);
}

INT16 GoodbyeLibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &GoodbyeProc;
    wc.hInstance = instance;
    wc.lpszClassName = "Goodbye";
    return RegisterClass(&wc) != 0;
}

const module::CodeDescriptor kGoodbye{.link = "GOODBYE", .kind = module::CodeKind::Library, .lib_main = &GoodbyeLibMain};
const module::CodeRegistration goodbye_code(kGoodbye);

const std::vector<BYTE>& goodbye_file() {
    static const std::vector<BYTE> bytes = [] {
        module::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        t.cx = 120, t.cy = 60;
        t.caption = module::NameOrOrdinal::of(std::string("Goodbye"));
        module::DialogItem it;
        it.class_name = "Goodbye";
        it.style = WS_CHILD | WS_VISIBLE;
        it.x = 10, it.y = 10, it.cx = 40, it.cy = 20;
        t.items.push_back(it);
        std::vector<module::BuildResource> res{
            {module::ResName::number(module::RT_DIALOG), module::ResName::number(1), *module::build_dialog(t)}};
        return *module::build_container({"GOODBYE", module::ModuleKind::Library, "GOODBYE", ""}, res);
    }();
    return bytes;
}
const module::EmbeddedFile kGoodbyeFile{"GOODBYE.DLL", "", goodbye_file().data(), goodbye_file().size()};
const module::EmbeddedRegistration goodbye_file_registration(kGoodbyeFile);

class KitShot : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("kit-shot-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // The command's exit status, its stderr in *err.
    int shot(std::vector<std::string> args, std::string* err) {
        ::testing::internal::CaptureStderr();
        const int status = kit::shot::main(args);
        *err = ::testing::internal::GetCapturedStderr();
        return status;
    }
};

TEST_F(KitShot, DrawsAProgramsTemplateWithoutStartingIt) {
    std::string err;
    const fs::path about = dir / "about.png";
    EXPECT_EQ(shot({"--template", "C:\\WINDOWS\\SYSTEM\\VKDIAG.EXE:ABOUTBOX", "--out", about.string()}, &err), 0) << err;
    EXPECT_GT(fs::file_size(about), 100u);
    // The status window's labels are controls the program registers when it runs.
    const fs::path status = dir / "status.png";
    EXPECT_EQ(shot({"--template", "VKSTATUS.EXE:#20", "--out", status.string()}, &err), 1);
    EXPECT_NE(err.find("control class \"VkTac\" is the program's own"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(status));
}

TEST_F(KitShot, AFailureAfterThePictureFailsTheCommand) {
    std::string err;
    const fs::path png = dir / "goodbye.png";
    EXPECT_EQ(shot({"--template", "GOODBYE.DLL:1", "--out", png.string()}, &err), 1);
    EXPECT_TRUE(fs::exists(png));  // the picture was taken first
    EXPECT_NE(err.find("Goodbye"), std::string::npos) << err;
}

}  // namespace
