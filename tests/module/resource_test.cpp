// Resources of loaded modules: finding, loading, sizes, file access, strings.
#include "platform/include/winres.h"
#include "platform/kernel/files.h"
#include "platform/module/resource.h"
#include "platform/module/standins.h"
#include "platform/module/templates.h"
#include "tests/module/fixture_module.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstring>

namespace win::module {
namespace {

class Resources : public kit::test::WindowsTest {
protected:
    // The base class sets up first. The ASSERTs stop the test body from running with a bad handle:
    // LoadLibrary reports failure as a value below 32, so 32 is the lowest handle accepted.
    void SetUp() override {
        WindowsTest::SetUp();
        bytes_ = kit::test::fixture_module(root());
        ASSERT_FALSE(bytes_.empty());
        plant("C:\\WINDOWS\\SYSTEM\\FIXTURE.DLL", std::string(bytes_.begin(), bytes_.end()));
        h_ = LoadLibrary("FIXTURE.DLL");
        ASSERT_GE(h_, 32);
    }
    // The order matters: blocks from LoadResource may go with the library, so the leak check has
    // to follow FreeLibrary, and the base class is torn down last.
    void TearDown() override {
        FreeLibrary(h_);
        EXPECT_EQ(new_resources(), "");
        WindowsTest::TearDown();
    }
    // The module exactly as planted, kept for the file length check and as the source of the
    // damaged copy.
    std::vector<BYTE> bytes_;
    // Still 0 if SetUp stops before the load, as gtest runs TearDown even then.
    HINSTANCE h_ = 0;
};

// The size counts the terminator but the result does not: with size 5, "Hello" becomes "Hell" plus
// a NUL, and 4 comes back. Sizes 6 and 16 both hold the whole text and give 5.
TEST_F(Resources, LoadStringCopiesAtMostSizeMinusOneBytes) {
    char buf[16];
    const struct {
        INT16 size;
        INT16 count;
        const char* text;
    } cases[] = {{1, 0, ""}, {2, 1, "H"}, {5, 4, "Hell"}, {6, 5, "Hello"}, {16, 5, "Hello"}};
    for (const auto& c : cases) {
        // Filling with 'x' shows that the terminator was written by this call and not left by an
        // earlier one.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(LoadString(h_, 1, buf, c.size), c.count) << c.size;
        EXPECT_STREQ(buf, c.text) << c.size;
    }
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(LoadString(h_, 1, buf, 0), 0);
    EXPECT_EQ(buf[0], 'x');  // size 0 writes nothing
    // Missing ids, a missing block, a failed load's handle: 0 and an empty buffer.
    for (UINT16 id : {2, 17, 9999}) {
        // Strings are stored in blocks of 16 ids, block number id / 16 + 1. Ids 2 and 17 share
        // blocks with the present strings 1 and 16, so their entries are empty; 9999 would need
        // block 625.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(LoadString(h_, id, buf, sizeof buf), 0) << id;
        EXPECT_STREQ(buf, "") << id;
    }
    // Values below 32 are what LoadLibrary returns on failure, so a caller that did not check its
    // result still gets an empty string.
    for (HINSTANCE bad : {0, 2, 11, 31}) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(LoadString(bad, 1, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "");
    }
    // The block edges, control characters, Windows-1252.
    EXPECT_EQ(LoadString(h_, 15, buf, sizeof buf), 14);
    // Id 15 is the last entry of block 1 and id 16 the first of block 2, so an error of one in the
    // block arithmetic shows up here.
    EXPECT_EQ(LoadString(h_, 16, buf, sizeof buf), 7);
    EXPECT_EQ(LoadString(h_, 233, buf, sizeof buf), 7);
    // Seven bytes: escape, four printable characters, CR and LF. Control characters must come
    // through unchanged.
    EXPECT_STREQ(buf, "\x1b&l0O\r\n");
    EXPECT_EQ(LoadString(h_, 700, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "caf\xE9 \x80");
}

TEST_F(Resources, FindResourceTakesIdsNumberTextAndNamesCaseBlind) {
    const HRSRC dlg = FindResource(h_, MAKEINTRESOURCE(5101), rt(RT_DIALOG));
    ASSERT_NE(dlg, 0);
    // RT_DIALOG is type 5, so "#5" and "#5101" spell the same type and id as decimal text.
    EXPECT_EQ(FindResource(h_, "#5101", "#5"), dlg);  // the same resource, the same handle
    EXPECT_NE(FindResource(h_, "clist", MAKEINTRESOURCE(260)), 0);
    EXPECT_NE(FindResource(h_, "CList", "#260"), 0);
    EXPECT_NE(FindResource(h_, "myaccelaratorseng", rt(RT_ACCELERATOR)), 0);
    EXPECT_NE(FindResource(h_, MAKEINTRESOURCE(1), MAKEINTRESOURCE(258)), 0);
    // Looked up and absent: a clean 0.
    for (const char* absent : {"ALIST", "BLIST"}) EXPECT_EQ(FindResource(h_, absent, MAKEINTRESOURCE(260)), 0);
    EXPECT_EQ(FindResource(h_, MAKEINTRESOURCE(256), MAKEINTRESOURCE(261)), 0);
    // Id 0, a null name and a failed load's handle must all give 0 like any other absent resource.
    EXPECT_EQ(FindResource(h_, "#0", rt(RT_DIALOG)), 0);
    EXPECT_EQ(FindResource(h_, nullptr, rt(RT_DIALOG)), 0);
    EXPECT_EQ(FindResource(11, MAKEINTRESOURCE(5101), rt(RT_DIALOG)), 0);
}

TEST_F(Resources, LoadResourceSharesOneCountedBlock) {
    const HRSRC r = FindResource(h_, MAKEINTRESOURCE(1), MAKEINTRESOURCE(258));
    EXPECT_EQ(SizeofResource(h_, r), 8u);  // 0102h as a word, 03040506h as a long, "AB" without NUL
    const HGLOBAL a = LoadResource(h_, r);
    ASSERT_NE(a, 0);
    // The second load returns the same handle and adds a use, which is why two FreeResource calls
    // follow.
    EXPECT_EQ(LoadResource(h_, r), a);
    const BYTE* p = static_cast<const BYTE*>(LockResource(a));
    ASSERT_NE(p, nullptr);
    // Integers are stored low byte first: 0102h is 02 01, and 03040506h is 06 05 04 03.
    const BYTE expected[] = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 'A', 'B'};
    EXPECT_EQ(std::memcmp(p, expected, sizeof expected), 0);
    UnlockResource(a);
    // FreeResource returns FALSE on success, so the third call below, on a block already gone, has
    // to return nonzero.
    EXPECT_EQ(FreeResource(a), FALSE);
    EXPECT_NE(GlobalSize(a), 0u);  // one use left
    EXPECT_EQ(FreeResource(a), FALSE);
    EXPECT_EQ(GlobalSize(a), 0u);
    EXPECT_NE(FreeResource(a), FALSE);  // no longer a resource block
    // A resource of another module's handle is refused.
    EXPECT_EQ(LoadResource(11, r), 0);
    EXPECT_EQ(SizeofResource(11, r), 0u);
}

TEST_F(Resources, BlocksStillLoadedAreFreedAtUnload) {
    const HRSRC r = FindResource(h_, MAKEINTRESOURCE(5101), rt(RT_DIALOG));
    // Deliberately left without a FreeResource, so the unload has to release the block.
    EXPECT_NE(LoadResource(h_, r), 0);
    // TearDown frees the library and checks that nothing is left.
}

TEST_F(Resources, AccessResourceIsAFileHandleOnTheModuleAtTheData) {
    const HRSRC r = FindResource(h_, "CLIST", MAKEINTRESOURCE(260));
    const DWORD size = SizeofResource(h_, r);
    const HFILE f = AccessResource(h_, r);
    ASSERT_NE(f, HFILE_ERROR);
    // Moving by 0 from the current position (origin 1) reports the position without changing it.
    const LONG at = _llseek(f, 0, 1);
    EXPECT_EQ(static_cast<DWORD>(at), resource_offset(h_, r));
    std::vector<BYTE> read(size);
    EXPECT_EQ(_lread(f, read.data(), static_cast<UINT16>(size)), size);
    const HGLOBAL g = LoadResource(h_, r);
    EXPECT_EQ(std::memcmp(LockResource(g), read.data(), size), 0);
    UnlockResource(g);
    FreeResource(g);
    // Absolute positions address the whole file: a record inside the resource.
    char tail[sizeof kit::test::kPcmTail] = {};
    // Origin 0 counts from the start of the file, so the resource's own offset has to be added to
    // reach byte 16 of its data.
    EXPECT_EQ(_llseek(f, at + 16, 0), at + 16);
    // One byte less than the array is read, which leaves the final zero in place for the string
    // comparison.
    EXPECT_EQ(_lread(f, tail, sizeof tail - 1), sizeof tail - 1);
    EXPECT_STREQ(tail, kit::test::kPcmTail);
    // Reads may go on past the resource, up to the end of the file.
    EXPECT_EQ(_llseek(f, 0, 2), static_cast<LONG>(bytes_.size()));
    // The file handle belongs to the caller, who has to close it.
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(AccessResource(11, r), HFILE_ERROR);
}

TEST_F(Resources, TypedLoadersHandOnTheResourceBytes) {
    const HBITMAP bmp = LoadBitmap(h_, MAKEINTRESOURCE(1));
    ASSERT_NE(bmp, 0);
    const auto* dib = resource_object(bmp, ObjectKind::Bitmap);
    ASSERT_NE(dib, nullptr);
    const auto info = parse_dib(*dib);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 3);
    EXPECT_EQ(info->height, 2);
    EXPECT_EQ(info->bit_count, 4);
    EXPECT_EQ(info->palette_entries, 16u);
    // A 40-byte header, 16 palette entries of 4 bytes, and two rows: 3 pixels of 4 bits are 12
    // bits, padded to 4 bytes a row, which makes 8.
    EXPECT_EQ(dib->size(), 40u + 64 + 8);  // the BMP file header is gone
    EXPECT_TRUE(destroy_resource_object(bmp, ObjectKind::Bitmap));

    const HACCEL acc = LoadAccelerators(h_, MAKEINTRESOURCE(5199));
    ASSERT_NE(acc, 0);
    const auto table = parse_accelerators(*resource_object(acc, ObjectKind::Accelerators));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 4u);
    EXPECT_EQ((*table)[0], (Accelerator{ACCEL_VIRTKEY, VK_F1, 100}));
    // Without ACCEL_VIRTKEY the key is a character code, and 3 is the one Ctrl+C produces.
    EXPECT_EQ((*table)[1], (Accelerator{0, 3, 101}));
    EXPECT_EQ((*table)[2], (Accelerator{ACCEL_ALT, 'a', 102}));
    EXPECT_EQ((*table)[3], (Accelerator{ACCEL_VIRTKEY | ACCEL_SHIFT | ACCEL_CONTROL | ACCEL_NOINVERT, 'X', 103}));
    destroy_resource_object(acc, ObjectKind::Accelerators);
    const HACCEL named = LoadAccelerators(h_, "MyAccelaratorsENG");
    EXPECT_NE(named, 0);
    destroy_resource_object(named, ObjectKind::Accelerators);

    const HMENU menu = LoadMenu(h_, MAKEINTRESOURCE(10));
    ASSERT_NE(menu, 0);
    const auto items = parse_menu(*resource_object(menu, ObjectKind::Menu));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].text, "&File");
    ASSERT_EQ((*items)[0].children.size(), 3u);
    EXPECT_EQ((*items)[0].children[2], (MenuItem{MENU_GRAYED, 2, "E&xit", {}}));
    EXPECT_EQ((*items)[1], (MenuItem{MENU_HELP, 3, "&Help", {}}));

    const HICON icon = LoadIcon(h_, MAKEINTRESOURCE(1));
    ASSERT_NE(icon, 0);
    EXPECT_EQ(resource_object(icon, ObjectKind::Icon)->size(), 10u);
    // Stock icons come from instance 0. This one is not destroyed here, yet the leak check in
    // TearDown must still find nothing.
    EXPECT_NE(LoadIcon(0, MAKEINTRESOURCE(32512)), 0);  // a stock icon

    for (HANDLE none : {LoadBitmap(h_, MAKEINTRESOURCE(2)), LoadMenu(11, MAKEINTRESOURCE(10)),
                        LoadAccelerators(h_, "nothing"), LoadIcon(h_, MAKEINTRESOURCE(9))})
        EXPECT_EQ(none, 0);
    // Objects that are still alive are the caller's: the test deletes them.
    for (auto [h, k] : {std::pair{menu, ObjectKind::Menu}, std::pair{icon, ObjectKind::Icon}})
        destroy_resource_object(h, k);
}

TEST_F(Resources, TheDialogTemplateParsesBackFieldByField) {
    const auto bytes = resource_bytes(h_, MAKEINTRESOURCE(5101), rt(RT_DIALOG));
    const auto d = parse_dialog(bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->style, static_cast<DWORD>(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT));
    EXPECT_EQ(d->x, 10);
    EXPECT_EQ(d->y, 20);
    EXPECT_EQ(d->cx, 200);
    EXPECT_EQ(d->cy, 100);
    EXPECT_EQ(d->menu, NameOrOrdinal::none());
    EXPECT_EQ(d->class_name, NameOrOrdinal::of(std::string("VkStatus")));
    EXPECT_EQ(d->caption, NameOrOrdinal::of(std::string("R\xE9glages")));
    EXPECT_EQ(d->point_size, 8);
    EXPECT_EQ(d->face, "Helv");
    // An ASSERT, because the loop below indexes the six expected rows by the parsed item count.
    ASSERT_EQ(d->items.size(), 6u);
    const DWORD base = WS_CHILD | WS_VISIBLE;
    // A control's class is either a predefined number or a name, so a row with a name has cls 0.
    // Item 103 leaves out the shared base style because it is not visible.
    const struct {
        WORD id;
        BYTE cls;
        const char* class_name;
        DWORD style;
        INT16 x, y, cx, cy;
        NameOrOrdinal text;
    } expected[] = {
        {100, CLASS_STATIC, "", base | SS_LEFT | WS_GROUP, 5, 5, 40, 8, NameOrOrdinal::of(std::string("&Name:"))},
        {101, CLASS_EDIT, "", base | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 5, 100, 12,
         NameOrOrdinal::none()},
        {IDOK, CLASS_BUTTON, "", base | BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 80, 40, 14,
         NameOrOrdinal::of(std::string("OK"))},
        {102, 0, "KT9050KMUScroll", base | WS_TABSTOP, 60, 80, 20, 14, NameOrOrdinal::of(std::string(""))},
        {103, CLASS_BUTTON, "", WS_CHILD | BS_RADIOBUTTON | WS_GROUP, 5, 30, 40, 10,
         NameOrOrdinal::of(std::string("One"))},
        {104, CLASS_STATIC, "", base | SS_ICON, 5, 50, 0, 0, NameOrOrdinal::of(WORD{1})},
    };
    for (std::size_t i = 0; i < d->items.size(); ++i) {
        const DialogItem& it = d->items[i];
        const auto& e = expected[i];
        EXPECT_EQ(it.id, e.id) << i;
        EXPECT_EQ(it.class_id, e.cls) << i;
        EXPECT_EQ(it.class_name, e.class_name) << i;
        EXPECT_EQ(it.style, e.style) << i;
        EXPECT_EQ(it.x, e.x) << i;
        EXPECT_EQ(it.y, e.y) << i;
        EXPECT_EQ(it.cx, e.cx) << i;
        EXPECT_EQ(it.cy, e.cy) << i;
        // A missing text and an empty one are treated as equal, so the comparison does not depend
        // on which form the parser reports.
        EXPECT_EQ(it.text.kind == NameOrOrdinal::Kind::None ? NameOrOrdinal::of(std::string("")) : it.text,
                  e.text.kind == NameOrOrdinal::Kind::None ? NameOrOrdinal::of(std::string("")) : e.text)
            << i;
        EXPECT_TRUE(it.extra.empty()) << i;
    }
    // A program appending an item to the template in memory, as the special
    // settings dialog builds its own: the parser takes the result.
    std::vector<BYTE> grown(bytes.begin(), bytes.end());
    // The item count is the byte after the 4-byte style. It has to rise from 6 to 7, or the parser
    // would not expect the appended item.
    grown[4] = 7;
    const auto item = build_dialog_item({1, 2, 3, 4, 900, base, CLASS_BUTTON, "", NameOrOrdinal::of(std::string("x")), {9}});
    grown.insert(grown.end(), item.begin(), item.end());
    const auto g = parse_dialog(grown);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->items.back().id, 900);
    EXPECT_EQ(g->items.back().extra, std::vector<BYTE>{9});
    // Every cut of the template is refused, none is read past.
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(parse_dialog(bytes.subspan(0, n))) << n;
}

TEST_F(Resources, DamagedModulesFailToLoad) {
    auto damaged = bytes_;
    // A single missing byte at the end must be enough for the load to be refused.
    damaged.resize(damaged.size() - 1);
    plant("C:\\WINDOWS\\CUT.DLL", std::string(damaged.begin(), damaged.end()));
    EXPECT_EQ(LoadLibrary("CUT.DLL"), LOAD_BAD_FORMAT);
}

class UserName : public kit::test::WindowsTest {};

// The name given in the options is written into the generated USER.EXE, and must come back through
// an ordinary LoadString on that module.
TEST_F(UserName, UserExeCarriesTheRegisteredNameAsString514) {
    StandinOptions options;
    // Replacing five of the 40 letters with the five of "Jane " keeps the length at 40, the count
    // expected below, and puts a space inside the name.
    options.user_name = std::string(40, 'N').replace(0, 5, "Jane ");
    ASSERT_TRUE(install_system_files(options));
    char sys[128];
    GetSystemDirectory(sys, sizeof sys);
    const HINSTANCE user = LoadLibrary((std::string(sys) + "\\USER.EXE").c_str());
    ASSERT_GE(user, 32);
    char scratch[672];
    EXPECT_EQ(LoadString(user, 514, scratch, sizeof scratch), 40);
    EXPECT_EQ(std::string(scratch), options.user_name);
    FreeLibrary(user);
}

}  // namespace
}  // namespace win::module
