// Pictures of windows: the test dialog renders the same twice, every dialog
// template of every module of the tree renders, and nothing is left behind.
#include "platform/dialog/shot.h"
#include "platform/module/module.h"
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

// An icon image of 32 x 32 pixels, all red and opaque: header (height
// counting the XOR and AND rows), two colours, the XOR rows, the AND rows.
std::vector<BYTE> red_icon_image() {
    std::vector<BYTE> b;
    module::put_u32(b, 40);
    module::put_u32(b, 32);
    module::put_u32(b, 64);
    module::put_u16(b, 1);
    module::put_u16(b, 1);
    for (int i = 0; i < 6; ++i) module::put_u32(b, 0);
    module::put_u32(b, 0x000000);
    module::put_u32(b, 0xFF0000);  // RGBQUAD: blue, green, red, 0
    b.insert(b.end(), 32 * 4, 0xFF);
    b.insert(b.end(), 32 * 4, 0x00);
    return b;
}

// A program's dialog drawn from its module file alone: LoadLibrary refuses a
// program, the resource-only load reads it without running it, and the icon
// the template names by id shows, also where a byte of the id is zero (the
// window text ends there).
TEST_F(ShotTest, AProgramsTemplateRendersFromItsResourcesAlone) {
    for (const WORD id : {WORD{7}, WORD{256}}) {
        SCOPED_TRACE(id);
        module::DialogTemplate t = dialog({item(module::CLASS_EDIT, 101, WS_BORDER, 50, 8, 80, 12),
                                           item(module::CLASS_STATIC, 0xFFFF, SS_ICON, 8, 8, 0, 0)});
        t.items[1].text = module::NameOrOrdinal::of(id);
        std::vector<BYTE> group;
        for (WORD w : {0, 1, 1}) module::put_u16(group, w);
        for (BYTE v : {32, 32, 2, 0}) group.push_back(v);
        module::put_u16(group, 1);
        module::put_u16(group, 1);
        module::put_u32(group, static_cast<DWORD>(red_icon_image().size()));
        module::put_u16(group, 3);
        std::vector<module::BuildResource> res;
        res.push_back({module::ResName::number(module::RT_DIALOG), module::ResName::number(12), *module::build_dialog(t)});
        res.push_back({module::ResName::number(module::RT_GROUP_ICON), module::ResName::number(id), group});
        res.push_back({module::ResName::number(module::RT_ICON), module::ResName::number(3), red_icon_image()});
        auto file = module::build_container({"VIEWME", module::ModuleKind::Program, "VIEWME", ""}, res);
        ASSERT_TRUE(file.has_value());
        plant("C:\\WINDOWS\\VIEWME.EXE", std::string(file->begin(), file->end()));

        EXPECT_EQ(LoadLibrary("VIEWME.EXE"), LOAD_IS_PROGRAM);
        const HINSTANCE inst = module::load_resources("VIEWME.EXE");
        ASSERT_GE(inst, 32);
        auto bytes = module::resource_bytes(inst, MAKEINTRESOURCE(12), MAKEINTRESOURCE(module::RT_DIALOG));
        ASSERT_FALSE(bytes.empty());
        user::Picture p = shoot(bytes, [](HWND, UINT16 m, UINT16, LPARAM) -> BOOL16 { return m == WM_INITDIALOG; }, inst);
        std::size_t red = 0;
        for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) red += p.rgb[i] == 0xFF && p.rgb[i + 1] == 0 && p.rgb[i + 2] == 0;
        EXPECT_EQ(red, 32u * 32u * 4u);  // the whole icon, each pixel as 2 x 2
        module::free_resources(inst);
    }
}

}  // namespace
