// Pictures of windows: the test dialog renders the same twice, every dialog
// template of every module of the tree renders, and nothing is left behind.
#include "platform/dialog/shot.h"
#include "platform/module/container.h"
#include "platform/module/resource.h"
#include "platform/module/standins.h"
#include "tests/dialogs/fixture.h"

using namespace win;
using namespace dlgtest;

namespace {

class ShotTest : public Dialog95Test {
protected:
    user::Picture shoot(std::span<const BYTE> bytes, face16::DLGPROC proc, HINSTANCE inst = 0) {
        static user::Picture pic;
        pic = user::Picture{};
        user::ScriptType(user::Ctl(101), "typed");
        user::ScriptCall("shot", [] {
            HWND d = user::Resolve(user::Win());
            EXPECT_TRUE(user::RenderWindow(d, 2, &pic));
            EndDialog(d, 0);
        });
        HGLOBAL h = block_of(std::vector<BYTE>(bytes.begin(), bytes.end()));
        EXPECT_EQ(DialogBoxIndirectParam(inst, h, 0, proc, 0), 0);
        GlobalFree(h);
        user::ClearScript();
        return pic;
    }
};

TEST_F(ShotTest, TheTestDialogRendersTheSameEveryTime) {
    auto bytes = user::TestDialogTemplate();
    user::Picture a = shoot(bytes, user::TestDialogProc);
    user::Picture b = shoot(bytes, user::TestDialogProc);
    ASSERT_GT(a.width, 0);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.rgb, b.rgb);
    // The edit shows what was typed: its pixels are not all the field colour.
    EXPECT_GT(std::count(a.rgb.begin(), a.rgb.end(), 0), 100);
    EXPECT_EQ(gdi::screen::LiveDcs(), 0u);
}

TEST_F(ShotTest, EveryTemplateOfEveryModuleRenders) {
    ASSERT_TRUE(module::install_system_files());
    // A module of templates of its own beside the tree's modules.
    module::ModuleInfo info{"DLGLIB", module::ModuleKind::Library, "", ""};
    std::vector<module::BuildResource> res;
    res.push_back({*module::ResName::parse("#5"), *module::ResName::parse("#12"), user::TestDialogTemplate()});
    auto file = module::build_container(info, res);
    ASSERT_TRUE(file.has_value());
    plant("C:\\WINDOWS\\SYSTEM\\DLGLIB.DLL", std::string(file->begin(), file->end()));
    auto all = user::AllDialogTemplates();
    ASSERT_FALSE(all.empty());
    for (const auto& ref : all) {
        HINSTANCE inst = LoadLibrary(ref.module.c_str());
        ASSERT_GE(inst, 32) << ref.module;
        LPCSTR name = ref.name[0] == '#' ? MAKEINTRESOURCE(static_cast<WORD>(std::stoi(ref.name.substr(1)))) : ref.name.c_str();
        auto bytes = module::resource_bytes(inst, name, MAKEINTRESOURCE(module::RT_DIALOG));
        ASSERT_FALSE(bytes.empty()) << ref.module << " " << ref.name;
        user::Picture p = shoot(bytes, [](HWND, UINT16 m, UINT16, LPARAM) -> BOOL16 { return m == WM_INITDIALOG; }, inst);
        EXPECT_GT(p.width, 0) << ref.module << " " << ref.name;
        FreeLibrary(inst);
    }
}

}  // namespace
