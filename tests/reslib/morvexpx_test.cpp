// MORVEXPX.DLL, the driver's bitmap library: every picture the settings pages
// name, at its size and depth, as a packed DIB on the key colour the pages
// replace on Windows 95.
#include "tests/reslib/reslib_test.h"
#include "tools/bmpgen/bmpgen.h"

#include <cstring>
#include <map>
#include <set>

namespace kit::test {
namespace {

using win::BYTE;
using win::DWORD;
using win::WORD;
constexpr WORD kBitmap = 2;

struct Range {
    WORD first, last;
};
struct Group {
    std::vector<Range> ids;
    int width, height, bits;
    DWORD key;  // background colour
    const char* what;
};

// The library's table as the settings pages read it.
const std::vector<Group>& groups() {
    static const std::vector<Group> g = {
        {{{20000, 20001}, {20004, 20005}, {20008, 20013}, {20116, 20117}, {20120, 20120}, {20163, 20167},
          {20174, 20177}, {20191, 20191}, {20207, 20208}, {20213, 20214}, {20300, 20307}},
         51, 51, 8, 0xC0C0C0, "choice pictures"},
        {{{20002, 20003}, {20160, 20162}, {20178, 20178}, {20192, 20195}, {20215, 20217}}, 44, 44, 8, 0xC0C0C0,
         "orientation and quality pictures"},
        {{{20006, 20007}, {20118, 20119}}, 51, 51, 4, 0xC0C0C0, "source pictures"},
        {{{20105, 20105}, {20124, 20124}}, 145, 116, 8, 0xC0C0C0, "colour-adjustment previews"},
        {{{20106, 20115}}, 47, 47, 8, 0x808080, "maintenance pictures"},
        {{{20125, 20150}, {20169, 20170}}, 40, 60, 8, 0xC0C0C0, "paper pictures"},
        {{{20168, 20168}}, 333, 107, 4, 0xC0C0C0, "stretched picture"},
        {{{20171, 20173}, {20179, 20190}, {20210, 20212}}, 32, 32, 4, 0xC0C0C0, "binding and toner pictures"},
        {{{20196, 20198}}, 172, 172, 8, 0xC0C0C0, "large pictures"},
        {{{20199, 20200}}, 172, 172, 4, 0xC0C0C0, "large pictures, 4 bits"},
    };
    return g;
}

struct Expected {
    int width, height, bits;
    DWORD key;
};
std::map<WORD, Expected> expected_pictures() {
    std::map<WORD, Expected> out;
    for (const Group& g : groups())
        for (Range r : g.ids)
            for (int id = r.first; id <= r.last; ++id)
                out[static_cast<WORD>(id)] = {g.width, g.height, g.bits, g.key};
    return out;
}

DWORD u32(const std::string& b, std::size_t at) {
    DWORD v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
WORD u16(const std::string& b, std::size_t at) {
    WORD v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
DWORD table_entry(const std::string& dib, int i) {  // RGBQUAD as 0xRRGGBB
    const auto* q = reinterpret_cast<const BYTE*>(dib.data() + 40 + 4 * i);
    return DWORD{q[2]} << 16 | DWORD{q[1]} << 8 | q[0];
}
int pixel_index(const std::string& dib, int bits, int colours, int width, int height, int x, int y_top) {
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    const std::size_t row = static_cast<std::size_t>(height - 1 - y_top);  // bottom-up rows
    const auto b = static_cast<BYTE>(dib[40 + 4 * colours + row * stride + (bits == 8 ? x : x / 2)]);
    return bits == 8 ? b : (x % 2 == 0 ? b >> 4 : b & 15);
}

class Morvexpx : public ResLibTest {};

TEST_F(Morvexpx, EveryPictureHasItsSizeDepthAndKeyColour) {
    const win::HINSTANCE h = load("morvexpx.dll");
    const auto want = expected_pictures();
    ASSERT_EQ(want.size(), 116u);
    for (const auto& [id, e] : want) {
        SCOPED_TRACE(id);
        const win::HRSRC r = win::FindResource(h, win::MAKEINTRESOURCE(id), win::rt(kBitmap));
        ASSERT_NE(r, 0);
        const int colours = e.bits == 8 ? 256 : 16;
        const std::size_t stride = (static_cast<std::size_t>(e.width) * e.bits + 31) / 32 * 4;
        EXPECT_EQ(win::SizeofResource(h, r), 40 + 4 * colours + stride * e.height);
        const std::string dib = resource(h, kBitmap, id);
        ASSERT_EQ(dib.size(), 40 + 4 * colours + stride * e.height);
        EXPECT_EQ(u32(dib, 0), 40u);                              // biSize
        EXPECT_EQ(static_cast<int>(u32(dib, 4)), e.width);        // biWidth
        EXPECT_EQ(static_cast<int>(u32(dib, 8)), e.height);       // biHeight > 0: bottom-up
        EXPECT_EQ(u16(dib, 12), 1);                               // biPlanes
        EXPECT_EQ(u16(dib, 14), e.bits);                          // biBitCount
        EXPECT_EQ(u32(dib, 16), 0u);                              // BI_RGB
        EXPECT_EQ(u32(dib, 20), stride * e.height);               // biSizeImage
        EXPECT_EQ(u32(dib, 32), static_cast<DWORD>(colours));     // biClrUsed: the full table
        EXPECT_EQ(u32(dib, 36), 0u);                              // biClrImportant

        // The key colour is exactly one table entry, and the corners show it.
        int key_entries = 0, key_index = -1;
        for (int i = 0; i < colours; ++i)
            if (table_entry(dib, i) == e.key) ++key_entries, key_index = i;
        EXPECT_EQ(key_entries, 1);
        for (auto [x, y] : {std::pair{0, 0}, {e.width - 1, 0}, {0, e.height - 1}, {e.width - 1, e.height - 1}})
            EXPECT_EQ(pixel_index(dib, e.bits, colours, e.width, e.height, x, y), key_index) << x << "," << y;
    }
}

TEST_F(Morvexpx, HoldsExactlyTheListedPicturesAndNothingElse) {
    const win::HINSTANCE h = load("morvexpx.dll");
    const auto want = expected_pictures();
    const auto bitmaps = entries(h, kBitmap);
    std::set<WORD> have;
    DWORD total = 0;
    for (const auto& e : bitmaps) {
        ASSERT_TRUE(e.name.is_number());
        have.insert(e.name.id);
        total += e.size;
    }
    std::set<WORD> listed;
    for (const auto& [id, e] : want) listed.insert(id);
    EXPECT_EQ(have, listed);
    EXPECT_EQ(total, 493'436u);
    // Bitmaps only: no dialogs, strings or version block.
    win::module::ModuleView v;
    ASSERT_TRUE(win::module::view(h, &v));
    EXPECT_EQ(v.container->entries.size(), 116u);
    EXPECT_EQ(v.module_name, "MORVEXPX");
    EXPECT_EQ(v.container->info.description, "DLL for BMP Resource");
    EXPECT_EQ(v.code, nullptr);  // a resource library: loading always succeeds, nothing exported
    for (WORD absent : {20121, 20122, 20123, 20209})
        EXPECT_EQ(win::FindResource(h, win::MAKEINTRESOURCE(absent), win::rt(kBitmap)), 0) << absent;
}

// The pictures the settings pages name control by control, and the two
// previews the graphics page reads itself: all present, the maintenance
// pictures with their not-pressed partner at id + 1, the papers with portrait.
TEST_F(Morvexpx, ServesEveryPictureTheSettingsPagesName) {
    const win::HINSTANCE h = load("morvexpx.dll");
    const std::vector<WORD> named = {
        20125, 20127, 20129, 20131, 20133, 20135, 20137, 20139, 20141, 20169, 20143, 20145, 20147, 20149,  // paper
        20002, 20003, 20163, 20117, 20005, 20012, 20165, 20174, 20176, 20175, 20177, 20013, 20166, 20120, 20167,
        20007, 20118, 20006, 20119,                                                                // paper page
        20179, 20181, 20183, 20180, 20182, 20184, 20185, 20187, 20189, 20186, 20188, 20190,        // binding
        20215, 20160, 20192, 20216, 20161, 20193, 20162, 20194, 20217, 20178, 20195, 20000, 20191, 20207, 20208,
        20001, 20214, 20008, 20011, 20213, 20009, 20171, 20172, 20173, 20212, 20210, 20211,        // graphics
        20300, 20301, 20302, 20306, 20303, 20304, 20305, 20307,                                    // one colour
        20106, 20108, 20110, 20112, 20114, 20168, 20196, 20197, 20198, 20199, 20200, 20105, 20124};
    for (WORD id : named) {
        EXPECT_NE(win::FindResource(h, win::MAKEINTRESOURCE(id), win::rt(kBitmap)), 0) << id;
        const bool pair = (id >= 20106 && id <= 20115) || (id >= 20125 && id <= 20150) || id == 20169;
        if (pair) {
            EXPECT_NE(win::FindResource(h, win::MAKEINTRESOURCE(id + 1), win::rt(kBitmap)), 0) << id + 1;
        }
    }
    const win::HBITMAP b = win::LoadBitmap(h, win::MAKEINTRESOURCE(20105));
    EXPECT_NE(b, 0);
    win::module::destroy_resource_object(b, win::module::ObjectKind::Bitmap);
}

// The graphics page builds its palette from the previews' tables: the
// monochrome one is grey throughout.
TEST_F(Morvexpx, MonochromePreviewHasAGreyTable) {
    const win::HINSTANCE h = load("morvexpx.dll");
    const std::string dib = resource(h, kBitmap, 20124);
    ASSERT_FALSE(dib.empty());
    for (int i = 0; i < 256; ++i) {
        const DWORD c = table_entry(dib, i);
        EXPECT_EQ(c >> 16, c & 0xFF) << i;
        EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF) << i;
    }
}

// The shipped pictures are what the generator draws, and drawing is a pure
// function of its table: two runs give the same bytes.
TEST_F(Morvexpx, PicturesAreTheGeneratorsDeterministicOutput) {
    const win::HINSTANCE h = load("morvexpx.dll");
    for (const auto& p : kit::bmpgen::morvexpx_pictures()) {
        const auto first = kit::bmpgen::bmp_file(kit::bmpgen::draw(p));
        const auto second = kit::bmpgen::bmp_file(kit::bmpgen::draw(p));
        ASSERT_EQ(first, second) << p.id;
        const std::string dib = resource(h, kBitmap, p.id);
        ASSERT_EQ(dib.size() + 14, first.size()) << p.id;
        EXPECT_EQ(0, std::memcmp(dib.data(), first.data() + 14, dib.size())) << p.id;
    }
}

// A damaged library does not load, so the driver keeps its picture controls
// empty; a missing id leaves just that picture empty.
TEST_F(Morvexpx, DamagedLibraryOrMissingIdFailsCleanly) {
    const std::string whole = embedded("MORVEXPX.DLL");
    ASSERT_FALSE(whole.empty());
    plant("C:\\WINDOWS\\SYSTEM\\MORVEXPX.DLL", whole.substr(0, whole.size() / 2));
    const win::HINSTANCE bad = win::LoadLibrary("morvexpx.dll");
    EXPECT_LT(bad, 32);
    EXPECT_EQ(win::FindResource(bad, win::MAKEINTRESOURCE(20105), win::rt(kBitmap)), 0);
    EXPECT_EQ(win::LoadBitmap(bad, win::MAKEINTRESOURCE(20105)), 0);

    plant("C:\\WINDOWS\\SYSTEM\\MORVEXPX.DLL", whole);
    const win::HINSTANCE h = load("morvexpx.dll");
    EXPECT_EQ(win::LoadBitmap(h, win::MAKEINTRESOURCE(20121)), 0);
    EXPECT_EQ(win::FindResource(h, win::MAKEINTRESOURCE(20209), win::rt(kBitmap)), 0);
}

}  // namespace
}  // namespace kit::test
