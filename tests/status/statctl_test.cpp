// The status window's controls on small parents made by the tests, read from
// the rendered surface and the library's getters: the paint order and its
// colours, the style table, the picture control's proportions, the default
// table's life.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/module/container.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "tests/status/fixture.h"
#include "utils/status/statctl.h"

namespace statustest {
namespace {

using namespace win;
using namespace statctl;

// Builds a small picture module in memory, registers the library's two control classes from it,
// paints controls on a 240 x 160 parent and compares single pixels, colour boxes and pixel counts
// with the expected drawing. The parent's window procedure logs the two colour requests that a
// control sends while painting and answers them as the running test chose in answer_. Static
// controls share one counted table of defaults, so a test that changes an entry first keeps a
// control alive or registers by hand. Colours are 0x00BBGGRR, which puts red in the low byte.
constexpr DWORD kGrey = 0xC0C0C0, kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF, kGreen = 0x00FF00, kYellow = 0x00FFFF;

// A 24-bit DIB of one colour (0x00BBGGRR as the surface reads it).
std::vector<BYTE> SolidDib(int w, int h, DWORD colour, bool icon = false) {
    std::vector<BYTE> b;
    // Rows are padded to four bytes: 50 pixels take 150 bytes and a stride of 152, while 32 pixels
    // take 96 and need no padding. The mask has one bit per pixel, so 32 pixels give 4 bytes a
    // row.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    const std::size_t mstride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    module::put_u32(b, 40);
    module::put_u32(b, static_cast<DWORD>(w));
    // An icon's header counts the colour rows and the mask rows together: 32 becomes 64, although
    // the loop below writes only 32 colour rows.
    module::put_u32(b, static_cast<DWORD>(icon ? 2 * h : h));
    module::put_u16(b, 1);
    module::put_u16(b, 24);
    // Six zero fields complete the 40 bytes announced at the start: 4 + 4 + 4 + 2 + 2 + 24. Zero
    // compression means plain RGB rows.
    for (int i = 0; i < 6; ++i) module::put_u32(b, 0);
    for (int y = 0; y < h; ++y) {
        std::vector<BYTE> row(stride, 0);
        for (int x = 0; x < w; ++x) {
            // A DIB stores blue, green, red, so the bytes of the colour go in from the top down:
            // kRed, 0x0000FF, becomes 0, 0, 255.
            row[3 * x] = static_cast<BYTE>(colour >> 16), row[3 * x + 1] = static_cast<BYTE>(colour >> 8);
            row[3 * x + 2] = static_cast<BYTE>(colour);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    if (icon) b.insert(b.end(), mstride * h, 0);  // an opaque mask
    return b;
}

// Writes a group directory of 6 header bytes and one 14-byte entry. The last word is the number of
// the RT_ICON resource that holds the image, so it must match one in the same module.
std::vector<BYTE> IconGroup(WORD image) {
    std::vector<BYTE> g;
    module::put_u16(g, 0), module::put_u16(g, 1), module::put_u16(g, 1);
    for (BYTE v : {32, 32, 0, 0}) g.push_back(v);
    module::put_u16(g, 1), module::put_u16(g, 24), module::put_u32(g, 0), module::put_u16(g, image);
    return g;
}

// What the parent does with the colour request.
enum class Answer { ignore, colour, brush, colour_once, acknowledge };

// Owns the module, the classes and the parent for one test. Controls are children of the parent,
// so a test stopped by a failed ASSERT still has them destroyed in TearDown.
class ControlTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        gSelf = this;
        using module::ResName;
        // Both icon groups, the named LAMP and number 7, lead to the same green icon 1. This lets
        // one test ask by name and by number and expect the same pixels.
        std::vector<module::BuildResource> res = {
            {ResName::number(module::RT_BITMAP), *ResName::parse("WIDE"), SolidDib(200, 100, kRed)},
            {ResName::number(module::RT_BITMAP), *ResName::parse("TALL"), SolidDib(100, 200, kRed)},
            {ResName::number(module::RT_BITMAP), *ResName::parse("SQUARE"), SolidDib(50, 50, kRed)},
            {ResName::number(module::RT_ICON), ResName::number(1), SolidDib(32, 32, kGreen, true)},
            {ResName::number(module::RT_GROUP_ICON), *ResName::parse("LAMP"), IconGroup(1)},
            {ResName::number(module::RT_GROUP_ICON), ResName::number(7), IconGroup(1)},
        };
        auto bytes = module::build_container({"PICS", module::ModuleKind::Library, "", ""}, res);
        ASSERT_TRUE(bytes.has_value());
        // The module must be in place before LoadLibrary asks for it by its bare name.
        plant("C:\\WINDOWS\\SYSTEM\\PICS.DLL", std::string(bytes->begin(), bytes->end()));
        lib_ = LoadLibrary("PICS.DLL");
        // LoadLibrary reports failure as a value below 32, not just as 0.
        ASSERT_GE(lib_, 32);
        ASSERT_TRUE(FREGISTERBITMAPCONTROL(lib_));
        ASSERT_TRUE(REGISTERCPCLASS(lib_));
        WNDCLASS wc{};
        wc.lpfnWndProc = &ParentProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "TestParent";
        ASSERT_NE(RegisterClass(&wc), 0);
        // A borderless popup at 0,0 makes screen coordinates equal to surface coordinates. BoxOf
        // and At rely on this when they index the surface with what GetWindowRect returns.
        parent_ = CreateWindow("TestParent", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 240, 160, 0, 0, 0, nullptr);
    }
    // Undoes SetUp from the windows down: the controls go with the parent, then the classes, then
    // the library they were registered for. The parent is tested first because a failed SetUp can
    // leave it 0.
    void TearDown() override {
        if (IsWindow(parent_)) DestroyWindow(parent_);
        // With the controls gone no user of the default table may remain. A test that registers by
        // hand and forgets the release fails here.
        EXPECT_EQ(CPDEFAULTSCOUNT(), 0);
        UnregisterClass(kBitmapClass, lib_);
        UnregisterClass(kStaticClass, lib_);
        FreeLibrary(lib_);
        CpInstanceEnd(GetTaskInstance(GetCurrentTask()));
        gSelf = nullptr;
        StatusTest::TearDown();
    }

    // The text is a caption for text styles and a resource name for picture classes. Passing lib_
    // as the instance is what lets such a name be found in the planted module.
    HWND Control(const char* text, WORD style, int x, int y, int w, int h, const char* cls = kStaticClass) {
        return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, static_cast<INT16>(x), static_cast<INT16>(y),
                            static_cast<INT16>(w), static_cast<INT16>(h), parent_, 0, lib_, nullptr);
    }
    const gdi::screen::Surface& Paint() { return *gdi::screen::RepaintWindow(parent_); }

    // The colours inside a control and the box of the pixels of one colour.
    struct Box {
        // The start values lie outside the parent on the far side, so the first match sets all
        // four edges. Edges are inclusive, making the width right - left + 1; with no match count
        // stays 0 and the edges mean nothing.
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        int count = 0;
    };
    // Scans the control's window rectangle, whose right and bottom are exclusive, and reports
    // positions from the control's own corner: for a control at 10,10 the surface pixel 15,12
    // counts as 5,2.
    static Box BoxOf(const gdi::screen::Surface& s, HWND control, DWORD colour) {
        RECT r{};
        GetWindowRect(control, &r);
        Box b;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (s.at(x, y) == colour) {
                    b.left = std::min(b.left, x - r.left), b.top = std::min(b.top, y - r.top);
                    b.right = std::max(b.right, x - r.left), b.bottom = std::max(b.bottom, y - r.top);
                    ++b.count;
                }
        return b;
    }
    static DWORD At(const gdi::screen::Surface& s, HWND control, int x, int y) {
        RECT r{};
        GetWindowRect(control, &r);
        return s.at(r.left + x, r.top + y);
    }

    // A window procedure has no object, so it reaches the running test through gSelf and skips the
    // logging and answers while that is null.
    static LRESULT ParentProc(HWND hwnd, UINT16 msg, WPARAM wp, LPARAM lp) {
        ControlTest* t = gSelf;
        // The white laid here is what shows wherever a control paints nothing. Returning 1 tells
        // the system that the erase is done.
        if (msg == WM_ERASEBKGND) {
            RECT r{};
            GetClientRect(hwnd, &r);
            FillRect(wp, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            return 1;
        }
        if (msg == WM_CTLCOLOR && t) {
            // The low word of lp is the control and the high word its kind; 6 is CTLCOLOR_STATIC.
            t->log_.push_back("ctlcolor " + std::to_string(HIWORD(static_cast<DWORD>(lp))));
            if (t->answer_ == Answer::acknowledge) {
                SetTextColor(wp, kGreen);
                // Returning a brush is not enough for the control to use this answer: the parent
                // also acknowledges it, after setting the text colour on the control's device
                // context.
                CPACKCTLCOLOR(static_cast<HWND>(LOWORD(static_cast<DWORD>(lp))));
                return GetStockObject(WHITE_BRUSH);
            }
        }
        if (msg == kColourRequest && t) {
            const HWND c = static_cast<HWND>(wp);
            // The request carries only the window; its attributes lie in a global block kept as a
            // window property. The block is unlocked again before the setters below are called.
            auto* a = static_cast<CtlAttributes*>(GlobalLock(GetProp(c, ATTRPROP)));
            t->log_.push_back("4032 colour " + std::to_string(a->textColour));
            GlobalUnlock(GetProp(c, ATTRPROP));
            switch (t->answer_) {
                case Answer::colour: CPSETCTLFONT(c, 0, kRed); break;
                case Answer::brush: CPSETCTLBRUSH(c, t->brush_); break;
                // Answers one paint and then switches itself off, so that the next paint shows
                // whether the colour was kept.
                case Answer::colour_once:
                    CPSETCTLFONT(c, 0, kRed);
                    t->answer_ = Answer::ignore;
                    break;
                default: break;
            }
        }
        return DefWindowProc(hwnd, msg, wp, lp);
    }

    static ControlTest* gSelf;
    HINSTANCE lib_ = 0;
    HWND parent_ = 0;
    Answer answer_ = Answer::ignore;
    // Created and deleted by the test that uses it; it must live as long as paints can ask for it.
    HBRUSH brush_ = 0;
    std::vector<std::string> log_;
};
ControlTest* ControlTest::gSelf = nullptr;

TEST_F(ControlTest, PaintOrderAndColours) {
    // A single line with no frame leaves just two colours in the control, background and text,
    // which the pixel sum below depends on.
    const HWND c = Control("HHHH", kSingleLine, 10, 10, 100, 24);
    brush_ = CreateSolidBrush(kYellow);
    struct Case {
        Answer answer;
        DWORD text, background;
    } cases[] = {
        {Answer::ignore, kBlack, kGrey},      // black on light grey
        {Answer::colour, kRed, kGrey},
        {Answer::brush, kBlack, kYellow},
        {Answer::acknowledge, kGreen, kWhite},  // the parent's own WM_CTLCOLOR answer
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.answer));
        answer_ = k.answer;
        // Each case expects exactly the messages of its own paint.
        log_.clear();
        const auto& s = Paint();
        // The second request follows even when the first was acknowledged, and it arrives with the
        // text colour reset to kNoColour, so an earlier case leaves no trace.
        EXPECT_EQ(log_, (std::vector<std::string>{"ctlcolor 6", "4032 colour " + std::to_string(kNoColour)}));
        const Box bg = BoxOf(s, c, k.background), text = BoxOf(s, c, k.text);
        // The two counts must add up to all 2400 pixels. A stray third colour, or a strip left
        // unpainted, breaks the sum.
        EXPECT_EQ(bg.count + text.count, 100 * 24);
        EXPECT_GT(text.count, 20);
        // What the parent set lasted this paint: the getters give 0 now.
        EXPECT_EQ(CPGETCTLFONTCOLOR(c), 0u);
        EXPECT_EQ(CPGETCTLBRUSH(c), 0);
        EXPECT_EQ(CPGETACKCTLCOLOR(c), 0);
    }
    // A colour set once is gone at the next paint.
    answer_ = Answer::colour_once;
    EXPECT_GT(BoxOf(Paint(), c, kRed).count, 20);
    EXPECT_EQ(BoxOf(Paint(), c, kRed).count, 0);
    // Black text is back, so the missing red above means a reset colour and not an empty control.
    EXPECT_GT(BoxOf(Paint(), c, kBlack).count, 20);
    DestroyWindow(c);
    DeleteObject(brush_);
}

TEST_F(ControlTest, Frames) {
    struct Case {
        WORD style;
        DWORD topLeft, bottomRight;
    } cases[] = {
        {0, kGrey, kGrey}, {kSunken, 0x808080, kWhite}, {kRaised, kWhite, 0x808080}, {kBlackFrame, kBlack, kBlack},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.style);
        const HWND c = Control("", k.style, 10, 10, 60, 20);
        const auto& s = Paint();
        // In a 60 x 20 control the first two points lie on the left edge, the next two on the
        // bottom edge with 59,19 as its last pixel, and 30,10 is well inside, where no frame may
        // reach.
        EXPECT_EQ(At(s, c, 0, 0), k.topLeft);
        EXPECT_EQ(At(s, c, 0, 10), k.topLeft);
        EXPECT_EQ(At(s, c, 59, 19), k.bottomRight);
        EXPECT_EQ(At(s, c, 30, 19), k.bottomRight);
        EXPECT_EQ(At(s, c, 30, 10), kGrey);
        DestroyWindow(c);
    }
}

TEST_F(ControlTest, TextPlacement) {
    // One word fits a line; two do not.
    struct Case {
        WORD style;
        const char* text;
        // Positions are relative to an 80 x 60 control, so its middle is 40,30. The limits are
        // loose because the exact pixels depend on the font.
        std::function<void(const Box&)> check;
    } cases[] = {
        {kSingleLine, "II", [](const Box& b) { EXPECT_LT(b.left, 10); }},
        {kSingleLine | kCentre, "II", [](const Box& b) { EXPECT_NEAR((b.left + b.right) / 2, 40, 4); }},
        {kSingleLine | kRight, "II", [](const Box& b) { EXPECT_GT(b.right, 70); }},
        {kSingleLine | kBottom, "II", [](const Box& b) { EXPECT_GT(b.bottom, 50); }},
        {kSingleLine | kVCentre, "II", [](const Box& b) { EXPECT_NEAR((b.top + b.bottom) / 2, 30, 4); }},
        {0, "WWWW WWWW", [](const Box& b) { EXPECT_GT(b.bottom - b.top, 20); }},       // wrapped: two lines
        {0x0004, "WWWW WWWW", [](const Box& b) { EXPECT_LT(b.bottom - b.top, 16); }},  // no wrap
        {kSingleLine, "&A", [](const Box& b) { EXPECT_GT(b.bottom, 13); }},            // the prefix underlines
        {kSingleLine | kNoPrefix, "&A", [](const Box& b) { EXPECT_GT(b.right, 9); }},   // '&' drawn
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text + std::string(" ") + std::to_string(k.style));
        const HWND c = Control(k.text, k.style, 10, 10, 80, 60);
        const Box b = BoxOf(Paint(), c, kBlack);
        // An empty box would slip through some checks: its bottom - top is far below 16, which the
        // case without wrapping accepts.
        ASSERT_GT(b.count, 0);
        k.check(b);
        DestroyWindow(c);
    }
}

TEST_F(ControlTest, EmbossedAndEngraved) {
    for (WORD style : {kEmbossed, kEngraved}) {
        SCOPED_TRACE(style);
        const HWND c = Control("HH", kSingleLine | style, 10, 10, 60, 24);
        const auto& s = Paint();
        // On the grey background the only white pixels are those of the highlight, so its box can
        // be compared with that of the black text.
        const Box text = BoxOf(s, c, kBlack), light = BoxOf(s, c, kWhite);
        ASSERT_GT(text.count, 0);
        ASSERT_GT(light.count, 0);
        // Embossed: the highlight one pixel down and right of the text; engraved the reverse.
        const int d = style == kEmbossed ? 1 : -1;
        EXPECT_EQ(light.left - text.left, d);
        EXPECT_EQ(light.top - text.top, d);
        DestroyWindow(c);
    }
}

TEST_F(ControlTest, PictureAndIconStyles) {
    const HWND keep = Control("", 0, 0, 0, 1, 1);  // holds the default table
    const HBITMAP picture = LoadBitmap(lib_, "WIDE");
    // The table takes the bitmap over and deletes it with its last user, so the test does not
    // delete it.
    CPSETDEFAULT(kDefPicture, picture);
    const HWND p = Control("", kKindPicture, 20, 30, 10, 10);
    Paint();  // the first paint moves it; the next covers its new size
    const auto& s = Paint();
    RECT r{};
    GetWindowRect(p, &r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    // The control was made 10 x 10 and takes the bitmap's size while its corner stays. At 20,30
    // the result ends at 220,130, still inside the parent.
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 100);
    EXPECT_EQ(At(s, p, 199, 99), kRed);

    // An icon by name and by the FFh form of a numeric id: sized to the
    // system icon, drawn at 0,0.
    const char numeric[] = {'\xFF', 7, 0, 0};
    for (const char* name : {"LAMP", numeric}) {
        const HWND i = Control(name, kKindIcon, 5, 5, 10, 10);
        Paint();
        const auto& t = Paint();
        GetWindowRect(i, &r);
        EXPECT_EQ(r.right - r.left, 32);
        EXPECT_EQ(r.bottom - r.top, 32);
        // The point 2,2 is at 7,7 on the parent, clear of the picture control that starts at
        // 20,30.
        EXPECT_EQ(At(t, i, 2, 2), kGreen);
        DestroyWindow(i);
    }
    // A missing icon leaves the control undrawn but for its background.
    const HWND none = Control("NOSUCH", kKindIcon, 5, 5, 10, 10);
    Paint();
    // The control was made 10 x 10, so grey at 16,16 also shows that it grew to icon size without
    // an icon.
    EXPECT_EQ(At(Paint(), none, 16, 16), kGrey);
    DestroyWindow(none);
    DestroyWindow(p);
    DestroyWindow(keep);
}

TEST_F(ControlTest, BitmapKeepsItsProportions) {
    // The scale is the smaller of the two ratios. WIDE is 200 x 100: 100/200 is a half, which
    // gives 100 x 50 and leaves (100 - 50) / 2 = 25 above. SQUARE, 50 x 50, is enlarged twofold.
    struct Case {
        const char* name;
        int x, y, w, h;  // where the bitmap lands in the 100 x 100 client
    } cases[] = {
        {"WIDE", 0, 25, 100, 50},    // twice as wide: full width, centred vertically
        {"TALL", 25, 0, 50, 100},
        {"SQUARE", 0, 0, 100, 100},  // equal ratios fill the height
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const HWND c = Control(k.name, 0, 50, 20, 100, 100, kBitmapClass);
        const Box red = BoxOf(Paint(), c, kRed);
        EXPECT_EQ(red.left, k.x);
        EXPECT_EQ(red.top, k.y);
        EXPECT_EQ(red.right - red.left + 1, k.w);
        EXPECT_EQ(red.bottom - red.top + 1, k.h);
        // A count equal to the area means that the box is filled without holes.
        EXPECT_EQ(red.count, k.w * k.h);
        DestroyWindow(c);
    }
    // A missing bitmap: nothing drawn over the white below.
    const HWND c = Control("NOSUCH", 0, 50, 20, 100, 100, kBitmapClass);
    EXPECT_EQ(BoxOf(Paint(), c, kWhite).count, 100 * 100);
    DestroyWindow(c);
}

TEST_F(ControlTest, DefaultTableLivesWithItsControls) {
    EXPECT_EQ(CPGETDEFAULT(kDefBrush), 0u);
    const HWND a = Control("a", 0, 0, 0, 10, 10);
    const HWND b = Control("b", 0, 20, 0, 10, 10);
    // Two controls make two users of one table, not two tables.
    EXPECT_EQ(CPDEFAULTSCOUNT(), 2);
    EXPECT_EQ(CPGETDEFAULT(kDefLightEdge), 0xFFFFFFu);
    EXPECT_EQ(CPGETDEFAULT(kDefDarkEdge), 0x808080u);
    EXPECT_EQ(CPGETDEFAULT(kDefBrush), GetStockObject(LTGRAY_BRUSH));
    EXPECT_EQ(CPGETDEFAULT(41), GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(CPGETDEFAULT(23), 0xC0C0C0u);
    EXPECT_EQ(CPGETDEFAULT(24), 0x800000u);
    EXPECT_EQ(CPGETDEFAULT(kDefHighlight), 0xFFFFFFu);
    EXPECT_EQ(CPGETDEFAULT(kDefPicture), 0u);  // no bitmap 35 in the module: normal
    EXPECT_EQ(CPGETDEFAULT(43), 0u);
    // An index before the start reads as 0, the same answer as an empty entry.
    EXPECT_EQ(CPGETDEFAULT(-1), 0u);

    // Replacing an object entry deletes the old object.
    const std::size_t live = gdi::screen::LiveObjects();
    const HBITMAP first = LoadBitmap(lib_, "SQUARE"), second = LoadBitmap(lib_, "TALL");
    CPSETDEFAULT(kDefPicture, first);
    CPSETDEFAULT(kDefPicture, second);
    BITMAP bm{};
    // GetObject returns 0 for a handle that no longer exists, which serves here as the test for
    // deletion.
    EXPECT_EQ(GetObject(first, sizeof bm, &bm), 0);
    EXPECT_NE(GetObject(second, sizeof bm, &bm), 0);

    DestroyWindow(a);
    EXPECT_EQ(CPDEFAULTSCOUNT(), 1);
    // The first control's end must leave the entries alone, including the one set by the test.
    EXPECT_EQ(CPGETDEFAULT(kDefBrush), GetStockObject(LTGRAY_BRUSH));
    EXPECT_EQ(CPGETDEFAULT(kDefPicture), second);
    DestroyWindow(b);
    EXPECT_EQ(CPDEFAULTSCOUNT(), 0);
    for (INT16 i = 0; i < kDefaults; ++i) EXPECT_EQ(CPGETDEFAULT(i), 0u) << i;
    EXPECT_EQ(GetObject(second, sizeof bm, &bm), 0) << "released with the last control";
    EXPECT_EQ(gdi::screen::LiveObjects(), live);
    CPRELEASEDEFAULTS();  // one release too many changes nothing
    EXPECT_EQ(CPDEFAULTSCOUNT(), 0);
}

TEST_F(ControlTest, SettersNeedTheBlockAndMessages) {
    const HWND plain = CreateWindow("Static", "", WS_CHILD, 0, 0, 10, 10, parent_, 0, 0, nullptr);
    // A plain Static has no attribute block, so setters and getters alike answer 0.
    EXPECT_EQ(CPSETCTLFONT(plain, 0, kRed), 0);
    EXPECT_EQ(CPSETCTLBRUSH(plain, 0), 0);
    EXPECT_EQ(CPACKCTLCOLOR(plain), 0);
    EXPECT_EQ(CPGETCTLFONTCOLOR(plain), 0u);
    const HWND c = Control("x", 0, 0, 0, 10, 10);
    EXPECT_EQ(CPSETCTLFONT(c, 0, kRed), 1);
    // The result 1 reports that the block was found, not that a brush was given: the brush here is
    // 0.
    EXPECT_EQ(CPSETCTLBRUSH(c, 0), 1);
    EXPECT_EQ(CPGETCTLFONTCOLOR(c), kRed);
    // Reading the colour also clears it, so a second read gives 0.
    EXPECT_EQ(CPGETCTLFONTCOLOR(c), 0u);
    // 0x100 is DLGC_STATIC, which keeps the control out of keyboard handling in dialogs.
    EXPECT_EQ(SendMessage(c, WM_GETDLGCODE, 0, 0), 0x100);
    EXPECT_EQ(SendMessage(c, WM_ERASEBKGND, 0, 0), 1);
    // A new text repaints at once: the surface shows it without a repaint of the parent.
    Paint();
    EXPECT_EQ(SendMessage(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("WWWW")), 1);
    // WindowSurface is read in place of Paint, since a repaint by the test would hide a control
    // that had not drawn itself.
    EXPECT_GT(BoxOf(*gdi::screen::WindowSurface(parent_), c, kBlack).count, 10);
    const HFONT font = gdi::screen::CachedFont("Helv", 8, 400);
    SendMessage(c, WM_SETFONT, font, 0);
    EXPECT_EQ(GetWindowWord(c, 0), font);
    DestroyWindow(c);
    DestroyWindow(plain);
}

TEST_F(ControlTest, FramesAndGroovesDrawn) {
    // The drawing below goes straight onto the surface, so the parent must have been painted white
    // before it.
    Paint();
    const HDC dc = GetDC(parent_);
    // No control exists here, so the test itself becomes the user that fills the edge colours; the
    // matching release at the end brings the count back to 0.
    CPREGISTERDEFAULTS();
    const GRECT r{10, 10, 50, 40};
    CPDRAW3DFRAME(dc, &r, 2, FALSE);
    const GRECT g{60, 10, 100, 40};
    CPDRAWGROOVE(dc, &g, 1, FALSE);
    const GRECT v{110, 10, 150, 40};
    CPDRAWGROOVE(dc, &v, 2, TRUE);
    ReleaseDC(parent_, dc);
    const auto& s = *gdi::screen::WindowSurface(parent_);
    EXPECT_EQ(s.at(10, 10), 0x808080u);
    // Width 2 darkens columns 10 and 11, and the inside begins at 12.
    EXPECT_EQ(s.at(11, 20), 0x808080u);
    EXPECT_EQ(s.at(12, 20), kWhite);  // the inside is untouched (the white class background)
    EXPECT_EQ(s.at(49, 39), kWhite);
    EXPECT_EQ(s.at(48, 20), kWhite);
    // The groove runs through the middle of its rectangle: (10 + 40) / 2 = 25, with the dark line
    // just before it at 24 and the light one from 25.
    EXPECT_EQ(s.at(80, 24), 0x808080u);
    EXPECT_EQ(s.at(80, 25), kWhite);
    // The vertical groove has its middle at (110 + 150) / 2 = 130; width 2 puts the dark part on
    // 128 and 129.
    EXPECT_EQ(s.at(128, 20), 0x808080u);
    EXPECT_EQ(s.at(129, 20), 0x808080u);
    EXPECT_EQ(s.at(130, 20), kWhite);
    CPRELEASEDEFAULTS();
    RELEASERESOURCE(0);
}

TEST_F(ControlTest, DisplayTypes) {
    struct Case {
        // Type 1 goes with 480 lines or more in any of the three colour modes, 350 lines in 16
        // colours give 3, and 200 lines give 0 even in true colour.
        INT16 lines;
        gdi::screen::DisplayMode mode;
        INT16 type;
    } cases[] = {
        {480, gdi::screen::DisplayMode::truecolor, 1},  {600, gdi::screen::DisplayMode::palette256, 1},
        {480, gdi::screen::DisplayMode::colors16, 1},   {350, gdi::screen::DisplayMode::colors16, 3},
        {200, gdi::screen::DisplayMode::truecolor, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        user::SetSystemMetric(SM_CYSCREEN, k.lines);
        gdi::screen::SetDisplayMode(k.mode);
        EXPECT_EQ(CPGETDISPLAYTYPE(), k.type);
    }
    // The mode is shared by the whole process, so the loop's last choice is not left to chance for
    // later tests.
    gdi::screen::SetDisplayMode(gdi::screen::DisplayMode::truecolor);
}

}  // namespace
}  // namespace statustest
