// The colour adjustment and one-colour dialogs on a work block, by real
// input: the sliders' limits and steps, the halftone, matching and RET
// choices, Default, the snapshot that Cancel restores, the preview's colour
// table against a reference of the written formulas, and the one-colour
// choice that keeps the word's high byte.
#include "driver/core/modstate.h"
#include "driver/graphics/colortable.h"
#include "driver/ui/colour_dialogs.h"
#include "driver/ui/settings_ui.h"
#include "platform/dialog/shot.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "tests/settings_ui/dialog_block_fixture.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace win;
using namespace morvexa;
using namespace morvexlx;
using user::Ctl;

constexpr const char* kAdjust = "Colour Adjustment";
constexpr const char* kOneColour = "One Colour";

// Keeps a colour value within one byte, 0 to 255.
int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The preview's entry from the written formulas.
std::array<int, 3> Reference(int r, int g, int b, int contrast, int brightness, int rg, int yb, int sat) {
    // The balance and saturation step is the driver's own function, so what this reference checks
    // independently is the contrast and brightness that follow. The colour goes in as blue, green,
    // red and comes back with red in the lowest byte.
    const DWORD a = PreviewColorAdjust(static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), rg, sat, yb);
    std::array<int, 3> v = {static_cast<int>(a & 0xFF), static_cast<int>((a >> 8) & 0xFF),
                            static_cast<int>((a >> 16) & 0xFF)};
    // Each division cuts towards zero, so the order counts: contrast 50 gives 12750 / 100 = 127,
    // then 508 / 5 = 101. One single division would give 102.
    const int k = static_cast<int>(static_cast<long>(static_cast<long>(contrast) * 255 / 100) * 4 / 5);
    for (int& c : v) {
        // Contrast moves the value by k and is limited first; brightness then scales the distance
        // from 128. At brightness 50 a value of 200 becomes 200 + 72 * 50 / 100 = 236, while 128
        // stays put. Limiting just once at the end would give other results for very light and
        // very dark colours.
        c = Clamp(c + k);
        c = Clamp(c + (c - 128) * brightness / 100);
    }
    return v;
}

TEST(ColourPreview, PaletteFollowsTheAdjustments) {
    struct Row {
        const char* what;
        int contrast, brightness, rg, yb, sat;
        bool mono;
    };
    // The monochrome row has balance and saturation set on purpose, so that a preview which used
    // them would differ from the expected grey-mode result.
    const Row rows[] = {
        {"none", 0, 0, 0, 0, 0, false},          {"contrast +50 (k = 101)", 50, 0, 0, 0, 0, false},
        {"contrast -50 (k = -101)", -50, 0, 0, 0, 0, false}, {"brightness -50", 0, -50, 0, 0, 0, false},
        {"brightness +50", 0, 50, 0, 0, 0, false}, {"balance and saturation", 10, -20, 30, -40, 25, false},
        {"monochrome ignores the balance", 20, 10, 50, -50, 50, true},
    };
    const int colours[][3] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {200, 30, 10},
                              {10, 200, 30}, {30, 10, 200}, {255, 255, 0}, {64, 192, 160}};
    for (const Row& row : rows) {
        PrivateDevMode dm{};
        dm.cContrast = static_cast<std::int8_t>(row.contrast);
        dm.cBrightness = static_cast<std::int8_t>(row.brightness);
        dm.cRedGreen = static_cast<std::int8_t>(row.rg);
        dm.cYellowBlue = static_cast<std::int8_t>(row.yb);
        dm.cSaturation = static_cast<std::int8_t>(row.sat);
        // Entries are four bytes in the order blue, green, red and a spare one. The output starts
        // as zeros, so finding 0x5A in its fourth byte shows that the byte was carried over.
        std::vector<BYTE> in, out(4 * std::size(colours));
        for (const auto& c : colours) in.insert(in.end(), {static_cast<BYTE>(c[2]), static_cast<BYTE>(c[1]),
                                                           static_cast<BYTE>(c[0]), 0x5A});
        AdjustPreviewColours(in.data(), out.data(), static_cast<int>(std::size(colours)), dm, row.mono);
        for (std::size_t i = 0; i < std::size(colours); ++i) {
            // In monochrome the reference gets zeros for balance and saturation, but contrast and
            // brightness still count.
            const auto want = row.mono ? Reference(colours[i][0], colours[i][1], colours[i][2], row.contrast,
                                                   row.brightness, 0, 0, 0)
                                       : Reference(colours[i][0], colours[i][1], colours[i][2], row.contrast,
                                                   row.brightness, row.rg, row.yb, row.sat);
            // Offset 2 is red, 1 is green and 0 is blue, hence the reversed indexes. A difference
            // of one step from the reference is accepted.
            EXPECT_NEAR(out[4 * i + 2], want[0], 1) << row.what << " entry " << i;
            EXPECT_NEAR(out[4 * i + 1], want[1], 1) << row.what << " entry " << i;
            EXPECT_NEAR(out[4 * i + 0], want[2], 1) << row.what << " entry " << i;
            EXPECT_EQ(out[4 * i + 3], 0x5A);
        }
    }
}

TEST(ColourSnapshot, RestoresEveryByteItKeeps) {
    PrivateDevMode a{}, b{};
    auto* ra = reinterpret_cast<BYTE*>(&a);
    auto* rb = reinterpret_cast<BYTE*>(&b);
    // The two patterns differ at each offset: their difference is 4i - 2, which is never a
    // multiple of 256. A byte taken from the wrong structure therefore cannot go unnoticed.
    for (std::size_t i = 0; i < sizeof a; ++i) ra[i] = static_cast<BYTE>(i * 7 + 3), rb[i] = static_cast<BYTE>(i * 11 + 1);
    BYTE snap[kColourSnapshotBytes];
    SaveColorSnapshot(a, snap);
    // Restoring into a copy of the second structure keeps the original at hand for comparing the
    // bytes that must stay untouched.
    PrivateDevMode c = b;
    RestoreColorSnapshot(c, snap);
    const auto* rc = reinterpret_cast<const BYTE*>(&c);
    struct Field {
        std::size_t offset, size;
    };
    // The fields that the snapshot covers, 21 bytes in sum. The entry for cContrast spans five
    // bytes, so it takes in the fields that follow it as well.
    const Field kept[] = {{offsetof(PrivateDevMode, wColorMode), 2}, {offsetof(PrivateDevMode, wColorMatching), 2},
                          {offsetof(PrivateDevMode, cContrast), 5},  {offsetof(PrivateDevMode, dwColorHalftone), 4},
                          {offsetof(PrivateDevMode, wMonoHalftone), 2}, {offsetof(PrivateDevMode, bRetMono), 1},
                          {offsetof(PrivateDevMode, bRetColor), 1},  {offsetof(PrivateDevMode, wMonoFine), 2},
                          {offsetof(PrivateDevMode, wScreening), 2}};
    std::vector<bool> isKept(sizeof c, false);
    std::size_t total = 0;
    for (const Field& f : kept) {
        total += f.size;
        for (std::size_t i = 0; i < f.size; ++i) isKept[f.offset + i] = true;
    }
    // Fails when the snapshot's size changes without a matching row above, so a new field in the
    // snapshot needs its row here.
    EXPECT_EQ(total, static_cast<std::size_t>(kColourSnapshotBytes));
    // Checks both sides: a kept byte comes from the first structure, and any other byte still has
    // the value of the second.
    for (std::size_t i = 0; i < sizeof c; ++i) EXPECT_EQ(rc[i], isKept[i] ? ra[i] : rb[i]) << "byte " << i;
}

class ColourDialogTest : public settingstest::SettingsDialogTest {
protected:
    INT16 Run(WORD id, face16::DLGPROC proc) { return RunDialog(id, proc); }
};

HWND Adjust() { return user::Resolve(user::Win(kAdjust)); }
// SB_CTL because the slider is a scroll bar control of its own, not a bar on a window's edge.
INT16 Pos(WORD id) { return GetScrollPos(GetDlgItem(Adjust(), static_cast<INT16>(id)), SB_CTL); }
std::string Text(WORD id) {
    char b[32] = {};
    GetDlgItemText(Adjust(), static_cast<INT16>(id), b, sizeof b);
    return b;
}

// The settings are read while the dialog is still open, as the dialog writes a change into them at
// once and does not wait for OK.
TEST_F(ColourDialogTest, SlidersStayInTheirRangeAndDefaultResets) {
    Dm().dmColor = DMCOLOR_COLOR;
    Dm().dmPrintQuality = -3;
    Dm().cContrast = 45;
    Dm().cSaturation = -7;
    Dm().wColorMatching = 1;
    Dm().wColorMode = 130;
    const user::Target contrast = Ctl(IDC_CA_SLIDER1, kAdjust), saturation = Ctl(IDC_CA_SLIDER5, kAdjust);
    // 45 + 10 would be 55, so the limit of 50 is reached; one line up afterwards gives the 49
    // checked below.
    user::ScriptScroll(contrast, SB_PAGEDOWN);  // +10: clamped at 50
    user::ScriptScroll(contrast, SB_LINEDOWN);  // the arrow at the end: stays
    user::ScriptCall("at the top", [] {
        EXPECT_EQ(Pos(IDC_CA_SLIDER1), 50);
        EXPECT_EQ(Text(IDC_CA_NUMBER1), "50");
    });
    user::ScriptScroll(contrast, SB_LINEUP);
    // Dragged right to the lower end, so the line step after it has nowhere to go.
    user::ScriptScroll(saturation, SB_THUMBPOSITION, -50);
    user::ScriptScroll(saturation, SB_LINEUP);  // stays at -50
    user::ScriptCall("after the steps", [this] {
        EXPECT_EQ(Dm().cContrast, 49);
        EXPECT_EQ(Dm().cSaturation, -50);
        EXPECT_EQ(Pos(IDC_CA_SLIDER5), -50);
        EXPECT_EQ(Text(IDC_CA_NUMBER5), "-50");
        EXPECT_EQ(GetFocus(), GetDlgItem(Adjust(), IDC_CA_SLIDER5));
    });
    user::ScriptSelectIndex(Ctl(IDC_CA_RET, kAdjust), 3);
    // The mode starts at 130, so 129 in the next check shows that this click was taken.
    user::ScriptClick(Ctl(IDC_CA_RENDER2, kAdjust));
    user::ScriptCall("choices", [this] {
        EXPECT_EQ(Dm().bRetColor, 3);
        EXPECT_EQ(Dm().wColorMode, 129);
    });
    user::ScriptClick(Ctl(IDC_CA_DEFAULT, kAdjust));
    user::ScriptCall("defaults", [this] {
        EXPECT_EQ(Dm().cContrast, 0);
        EXPECT_EQ(Dm().cSaturation, 0);
        EXPECT_EQ(Pos(IDC_CA_SLIDER5), 0);
        EXPECT_EQ(Dm().bRetColor, 0);
        EXPECT_EQ(Dm().wColorMode, 129);  // quality -3
        EXPECT_EQ(Dm().wMonoHalftone, 257);
        EXPECT_EQ(Dm().wColorMatching, 1);
    });
    user::ScriptClick(Ctl(IDC_CA_OK, kAdjust));
    EXPECT_EQ(Run(DLG_COLOUR_ADJUST, CUSTOMSETTING), IDOK);
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
    DWORD halftone;
    // Copied out by its offset, which works whatever the alignment of the field within the
    // structure.
    std::memcpy(&halftone, reinterpret_cast<const BYTE*>(&Dm()) + offsetof(PrivateDevMode, dwColorHalftone), 4);
    EXPECT_EQ(halftone, 259u);
}

// The start values are ones that monochrome or the dialog cannot keep: a balance of 20, an unknown
// RET value and matching 3. They have to be put right when the dialog opens, before any input.
TEST_F(ColourDialogTest, MonochromeDisablesTheColourOnlyControls) {
    Dm().dmColor = DMCOLOR_MONOCHROME;
    Dm().cRedGreen = 20;
    Dm().cContrast = 5;
    Dm().wMonoHalftone = 257;
    Dm().bRetMono = 9;  // unknown: shown as the first entry
    Dm().wColorMatching = 3;
    user::ScriptCall("init", [this] {
        // The slider ids lie two apart, hence + 4 and + 6. The casts give the list's elements one
        // common type, which a braced list in a range-for needs.
        for (WORD id : {IDC_CA_SLIDER1 + 4, IDC_CA_SLIDER1 + 6, static_cast<int>(IDC_CA_SLIDER5),
                        static_cast<int>(IDC_CA_CHECK1), static_cast<int>(IDC_CA_CHECK2),
                        static_cast<int>(IDC_CA_RENDER1)})
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Adjust(), static_cast<INT16>(id)))) << id;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Adjust(), IDC_CA_SLIDER1)));
        EXPECT_TRUE(IsDlgButtonChecked(Adjust(), IDC_CA_HALFTONE2));
        EXPECT_EQ(Dm().cRedGreen, 0);
        EXPECT_EQ(Dm().bRetMono, 0);
        EXPECT_EQ(Dm().wColorMatching, 1) << "no colour management on Windows 3.1";
    });
    // Two changes for Cancel to face: the other halftone, then Default, which sets the halftone
    // back to 257 and the contrast to 0.
    user::ScriptClick(Ctl(IDC_CA_HALFTONE1, kAdjust));
    user::ScriptClick(Ctl(IDC_CA_DEFAULT, kAdjust));
    user::ScriptClick(Ctl(IDC_CA_CANCEL, kAdjust));
    BYTE snap[kColourSnapshotBytes];
    // Must be taken before Run(), because opening the dialog already alters the balance, RET and
    // matching values.
    SaveColorSnapshot(Dm(), snap);
    const PrivateDevMode before = Dm();
    EXPECT_EQ(Run(DLG_COLOUR_ADJUST, CUSTOMSETTING), IDCANCEL);
    // Cancel itself leaves the changed values: the contrast is 0 from Default, not the 5 it began
    // with. Putting them back is the work of the caller that holds the snapshot, which here is the
    // test.
    EXPECT_EQ(Dm().cContrast, 0);
    EXPECT_EQ(Dm().wMonoHalftone, 257);
    RestoreColorSnapshot(Dm(), snap);
    // Compares the whole structure, so it also shows that the dialog changed nothing outside the
    // fields of the snapshot.
    EXPECT_EQ(std::memcmp(&before, &Dm(), sizeof before), 0) << "Cancel's snapshot puts every byte back";
}

// The preview's pixels as the screen shows them.
std::vector<std::uint8_t> PreviewPixels(int* width = nullptr) {
    user::Picture pic;
    // An EXPECT and not an ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that has to return one.
    EXPECT_TRUE(user::RenderWindow(Adjust(), 1, &pic));
    face16::RECT d{}, p{};
    GetWindowRect(Adjust(), &d);
    GetWindowRect(GetDlgItem(Adjust(), IDC_CA_PREVIEW), &p);
    std::vector<std::uint8_t> out;
    // The picture starts at the dialog's own corner while both rectangles are in screen
    // coordinates, so the dialog's position is taken off. Pixels are three bytes each, in rows of
    // pic.width.
    for (int y = p.top - d.top; y < p.bottom - d.top; ++y)
        for (int x = p.left - d.left; x < p.right - d.left; ++x)
            for (int c = 0; c < 3; ++c) out.push_back(pic.rgb[(static_cast<std::size_t>(y) * pic.width + x) * 3 + c]);
    if (width) *width = p.right - p.left;
    return out;
}

TEST_F(ColourDialogTest, ThePreviewRedrawsWithTheAdjustments) {
    Dm().dmColor = DMCOLOR_COLOR;
    std::vector<std::uint8_t> plain, brighter;
    user::ScriptCall("plain", [&] { plain = PreviewPixels(); });
    // Two ids after the first slider is the one for brightness, as the check at the end of the
    // test shows.
    user::ScriptScroll(Ctl(IDC_CA_SLIDER1 + 2, kAdjust), SB_THUMBPOSITION, 40);
    user::ScriptCall("brighter", [&] { brighter = PreviewPixels(); });
    user::ScriptClick(Ctl(IDC_CA_CANCEL, kAdjust));
    EXPECT_EQ(Run(DLG_COLOUR_ADJUST, CUSTOMSETTING), IDCANCEL);
    // Comes before the comparison, since two empty pictures would prove nothing.
    ASSERT_FALSE(plain.empty());
    // Each pixel is packed into one number, so the set's size is the count of different colours;
    // an evenly filled area would give just one.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < plain.size(); i += 3)
        colours.insert(plain[i] << 16 | plain[i + 1] << 8 | plain[i + 2]);
    EXPECT_GT(colours.size(), 8u) << "the picture is drawn";
    EXPECT_NE(plain, brighter);
    EXPECT_NEAR(Dm().cBrightness, 40, 1) << "the thumb lands where the pointer let go";
}

TEST_F(ColourDialogTest, OneColourKeepsTheHighByte) {
    struct Case {
        BYTE start, on;
        WORD click;
        INT16 answer;
        BYTE want;
    };
    // A start value of 0 is none of the choices and shows as the first button. The third case ends
    // with Cancel and still expects 5: the click stores the choice at once and Cancel does not
    // take it back.
    for (const Case& c : {Case{0, 0x80, IDC_OC_MODE4, IDOK, 4}, Case{5, 0x80, IDC_OC_MODE3, IDOK, 3},
                          Case{4, 0x00, IDC_OC_MODE5, IDCANCEL, 5}}) {
        Dm().bSingleChannel = c.start;
        Dm().bSingleChannelOn = c.on;
        user::ScriptCall("shown", [&] {
            const HWND d = user::Resolve(user::Win(kOneColour));
            const WORD shown = c.start == 4 ? IDC_OC_MODE4 : c.start == 5 ? IDC_OC_MODE5 : IDC_OC_MODE3;
            // The tab stop is used to tell which radio button of the group is the current one when
            // the dialog opens.
            EXPECT_TRUE(GetWindowLong(GetDlgItem(d, static_cast<INT16>(shown)), GWL_STYLE) & WS_TABSTOP);
        });
        user::ScriptClick(Ctl(c.click, kOneColour));
        user::ScriptClick(Ctl(c.answer, kOneColour));
        EXPECT_EQ(Run(DLG_ONE_COLOUR, SELCOLORMODE), c.answer);
        EXPECT_EQ(Dm().bSingleChannel, c.want);
        // The neighbouring byte must come through unchanged, whether it was 0x80 or 0.
        EXPECT_EQ(Dm().bSingleChannelOn, c.on);
    }
}

}  // namespace
