// The in-memory dialog templates, the main window's bands and the progress
// bar's picture: pure figures, checked against independent writers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/installer/installer.h"

namespace {

namespace zw = installer::zandriw;

// A second, independent writer of the 32-bit template form.
struct Writer {
    // Bytes written so far. align() pads by this length, so one Writer has to hold a template from
    // its very first byte.
    std::vector<std::uint8_t> b;
    // Low byte first. Bits above the lowest 16 are dropped.
    void w(unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void d(unsigned long v) {
        w(static_cast<unsigned>(v & 0xFFFF));
        w(static_cast<unsigned>(v >> 16));
    }
    // Each character becomes a 16-bit unit. The cast through unsigned char keeps codes above 0x7F
    // from being sign-extended.
    void s(const char* t) {
        for (; *t; ++t) w(static_cast<unsigned char>(*t));
        w(0);
    }
    void align() {
        while (b.size() % 4) b.push_back(0);
    }
    // Padding goes before an item and not after it, so the template ends without filler. An item
    // takes 26 bytes, which leaves 2 bytes of padding in front of the next one.
    void item(unsigned long style, int x, int y, int cx, int cy, unsigned id, unsigned cls) {
        align();
        d(0x50000000ul | style);  // WS_CHILD | WS_VISIBLE
        d(0);
        for (int v : {x, y, cx, cy}) w(static_cast<unsigned>(v) & 0xFFFF);
        w(id);
        // This word tells the reader that the class follows as a number and not as a name.
        w(0xFFFF);
        w(cls);
        w(0);  // empty text
        w(0);  // no extra bytes
    }
};

TEST(LanguageTemplate, IsByteExactForTwoThreeAndSixLines) {
    // The figures depend on each other: the first radio button is at 12 + 10n, the next ones
    // follow at steps of gap, and OK is at 12 + 10n + n * gap + 13. For n = 3 that gives 42, 56,
    // 70 and 97; the height is 20 more, 117.
    struct Case {
        int n, gap, height, ok_y;
        std::vector<int> radio_y;
    };
    const Case cases[] = {{2, 16, 97, 77, {32, 48}}, {3, 14, 117, 97, {42, 56, 70}}, {6, 10, 165, 145, {72, 82, 92, 102, 112, 122}}};
    for (const auto& c : cases) {
        Writer e;
        e.d(0x80000000ul | 0x80 | 0x00C00000ul | 0x04 | 0x10000000ul | 0x40);
        e.d(0);
        // Has to equal the number of item() calls below: two buttons, then a text and a radio
        // button per line, so 8 for n = 3.
        e.w(static_cast<unsigned>(2 + 2 * c.n));
        for (int v : {0, 0, 174, c.height}) e.w(static_cast<unsigned>(v));
        e.w(0);  // menu
        e.w(0);  // class
        e.w(0);  // caption (set when the dialog opens)
        e.w(8);
        e.s("MS Sans Serif");
        e.item(0x0001 | 0x00010000ul, 30, c.ok_y, 50, 14, 1, 0x80);
        e.item(0x00010000ul, 90, c.ok_y, 50, 14, 2, 0x80);
        for (int k = 0; k < c.n; ++k) {
            // Text ids run from 3 and radio ids from 20, so for six lines they are 3 to 8 and 20
            // to 25 and do not meet.
            e.item(0, 17, 7 + 10 * k, 144, 8, static_cast<unsigned>(3 + k), 0x82);
            e.item(0x0009, 50, c.radio_y[static_cast<std::size_t>(k)], 50, 10, static_cast<unsigned>(20 + k), 0x80);
        }
        const auto got = zw::EncodeTemplate32(zw::LanguageDialogLayout(c.n, "MS Sans Serif"));
        EXPECT_EQ(got, e.b) << "n = " << c.n;
        // The layer reads it back into the same layout.
        const auto back = win::module::parse_dialog32(got);
        ASSERT_TRUE(back.has_value()) << c.n;
        EXPECT_EQ(back->items.size(), static_cast<std::size_t>(2 + 2 * c.n));
        EXPECT_EQ(back->face, "MS Sans Serif");
        // A template cut short is refused, not overread.
        EXPECT_FALSE(win::module::parse_dialog32(std::span(got.data(), got.size() - 3)).has_value());
    }
}

TEST(RestartTemplate, LongReturnTextStacksTheButtons) {
    // Two buttons of 100 with margins of 10 fill one row: the second starts at 120 and the dialog
    // is 230 wide.
    const auto one_row = zw::RestartDialogLayout("Return to current &Windows", "MS Sans Serif");  // 26 characters
    EXPECT_EQ(one_row.cx, 230);
    EXPECT_EQ(one_row.items[1].x, 120);
    EXPECT_EQ(one_row.items[1].y, 60);
    EXPECT_EQ(one_row.items[0].cx, 100);
    EXPECT_EQ(one_row.items[2].cx, 190);
    const std::string long_text(60, 'x');
    const auto stacked = zw::RestartDialogLayout(long_text, "MS Sans Serif");
    // 4.5 units a character, in whole numbers: 2700 / 10 + 20 = 290. The button then takes 270,
    // from 10 to 280.
    EXPECT_EQ(stacked.cx, 60 * 45 / 10 + 20);
    EXPECT_EQ(stacked.items[1].x, 10);
    EXPECT_EQ(stacked.items[1].y, 80);
    EXPECT_EQ(stacked.items[1].cx, stacked.cx - 20);
}

TEST(MainWindow, BandsFollowTheClientHeight) {
    struct Case {
        int height, band, blue;
    };
    // The first blue row is twice the number of whole bands in the height: 479 / 4 is 119, giving
    // 238, and 767 / 8 is 95, giving 190.
    for (const auto& c : {Case{479, 4, 238}, Case{599, 6, 198}, Case{767, 8, 190}, Case{100, 2, 100}}) {
        const auto b = zw::MainWindowBands(c.height);
        EXPECT_EQ(b.height, c.band) << c.height;
        EXPECT_EQ(b.first_blue, c.blue) << c.height;
    }
}

TEST(ProgressBar, FillAndTextForRangePositionAndWidth) {
    struct Case {
        int range, position, width;
        std::int32_t fill;
        const char* text;
        bool full;
    };
    // The fill is position * width / range + 1, held to the width: 50 of 100 over 200 gives 101,
    // while 100 of 100 stays at 200. The text is padded to four characters.
    const Case cases[] = {
        {100, 0, 200, 1, "  0%", false},    {100, 50, 200, 101, " 50%", false}, {100, 100, 200, 200, "100%", true},
        {0, 0, 100, 1, "  0%", false},      // a range of 0 counts as 1
        {250, 140, 250, 141, " 56%", false},  // 140 x 250 needs more than 16 bits
    };
    for (const auto& c : cases) {
        const auto f = zw::ProgressBarFill(c.range, c.position, c.width);
        EXPECT_EQ(f.width, c.fill) << c.range << "/" << c.position;
        EXPECT_EQ(f.text, c.text) << c.range << "/" << c.position;
        EXPECT_EQ(f.full, c.full) << c.range << "/" << c.position;
    }
}

}  // namespace
