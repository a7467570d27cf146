// The PCL pieces of text output on a recording sink: the text colour on
// colour and mono pages, rules in the four directions and the HP-GL/2 bar,
// the white and coloured rectangles, relative moves with their carried
// fraction, and characters with an overstrike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/stream.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/colormap.h"
#include "platform/kernel/reset.h"
#include "tests/driver_core/sink.h"

namespace morvexa {
namespace {

const std::string E = "\x1b";

// Each test gets a new mono device at 300 dpi with its page header marked as sent, so the bytes
// compared are those of the call under test and no page start comes before them.
class PclText : public ::testing::Test {
protected:
    void SetUp() override {
        win::reset_layer();
        test::InstallSink();
        pdev = test::NewDevice();
        pdev->job.bJobFlags = kJobPageHeaderSent;
        pdev->mode.wResolution = 300;
    }
    void TearDown() override { win::reset_layer(); }
    // What has reached the spooler comes first, then what still sits in the stream buffer, so a
    // test reads the same bytes whether or not a flush happened in between.
    std::string Out() { return test::Spooled() + test::Buffered(*pdev); }
    // Drops the bytes but keeps the device state: cursor cache, bPclState, last grey and dirty
    // flag carry over, so a test that needs them in a known state sets them itself.
    void Clear() {
        test::TheSink().spoolWrites.clear();
        pdev->stream.cbOutBuf = 0;
    }
    // What MoveCursor sends from the current cache for (x, y).
    std::string Cursor(std::int16_t x, std::int16_t y) {
        // The move is worked out on a second device, so that neither the cache nor the output of
        // pdev changes. Call this before the drawing under test, while pdev still has the cache
        // the drawing will start from.
        PDEVICE* other = test::NewDevice();
        other->job.bJobFlags = kJobPageHeaderSent;
        other->stream.xCursor = pdev->stream.xCursor;
        other->stream.yCursor = pdev->stream.yCursor;
        // The point is packed with y in the low word and x in the high word.
        MoveCursor(other, static_cast<LONG>(win::MAKELONG(static_cast<WORD>(y), static_cast<WORD>(x))));
        return test::Buffered(*other);
    }
    void Colour() { pdev->colorState.wColor = 2; }

    PDEVICE* pdev = nullptr;
};

TEST_F(PclText, MonoTextColourIsTheGreyOfTheColour) {
    struct Case {
        DWORD rgb;
        BYTE lastGrey, dirty, pclState;
        WORD modelFlags;
        std::string bytes;
        BYTE greyAfter;
    };
    // The percentages fit 100 - grey x 100 / 255 with the division cut off: grey 79 gives 100 - 30
    // = 70, and 254 gives 100 - 99 = 1, so a near white still gets a pattern. Greys 0 and 255 take
    // no percentage; they select black or white directly.
    const std::vector<Case> cases = {
        {0x000000, 0, 0, 0, 0, E + "*v1O", 0},                       // black already selected
        {0x000000, 0, 1, 0, 0, E + "*v1O" + E + "*v1oT", 0},         // dirty: black again
        {0x010101, 0, 0, 2, 0, E + "*c100G" + E + "*v130T", 1},       // ESC*v1O already sent
        {0x808080, 0, 0, 0, 0, E + "*v1O" + E + "*c50G" + E + "*v130T", 128},
        {0xFEFEFE, 0, 0, 2, 0, E + "*c1G" + E + "*v130T", 254},
        {0xFFFFFF, 0, 0, 2, 0, E + "*v1T", 255},
        {0x808080, 128, 0, 2, 0, "", 128},                            // unchanged grey
        {0x0000FF, 0, 0, 2, 0, E + "*c70G" + E + "*v130T", 79},        // (5 x 255) / 16 = 79
        {0xFFFFFF, 0, 1, 0, 0x20, "", 0},                              // no grey text on this model
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        Clear();
        pdev->hpgl.bLastGrey = c.lastGrey;
        pdev->hpgl.bColorDirty = c.dirty;
        pdev->stream.bPclState = c.pclState;
        pdev->mode.wModelFlags = c.modelFlags;
        SelectPclColor(pdev, c.rgb, 1);
        EXPECT_EQ(Out(), c.bytes);
        EXPECT_EQ(pdev->hpgl.bLastGrey, c.greyAfter);
        // On the model with flag 0x20 the call leaves before it sends anything, so the dirty flag
        // and the state bit are checked just for the other rows.
        if (c.modelFlags == 0) {
            EXPECT_EQ(pdev->hpgl.bColorDirty, 0);
            EXPECT_NE(pdev->stream.bPclState & 2, 0);
        }
    }
}

TEST_F(PclText, ColourTextGoesToPaletteEntryNine) {
    Colour();
    // Physical colours as they stand; a change, the same again, then dirty.
    SelectPclColor(pdev, 0x00302010, 0);
    // Red is the low byte of the colour: 0x302010 gives 16, 32, 48. ESC*v1O follows because bit 2
    // of bPclState is still clear; the resend below goes without it, as Clear leaves that bit set.
    EXPECT_EQ(Out(), E + "*v16a32b48C" + E + "*v9I" + E + "*v9S" + E + "*v1O");
    EXPECT_EQ(pdev->hpgl.wLastColorR, 0x10);
    // Green is in the low byte and blue in the high byte.
    EXPECT_EQ(pdev->hpgl.wLastColorGB, 0x3020);
    Clear();
    SelectPclColor(pdev, 0x00302010, 0);
    EXPECT_EQ(Out(), "");
    pdev->hpgl.bColorDirty = 1;
    SelectPclColor(pdev, 0x00302010, 0);
    EXPECT_EQ(Out(), E + "*v16a32b48C" + E + "*v9I" + E + "*v9S");
    EXPECT_EQ(pdev->hpgl.bColorDirty, 0);
    // A logical colour is matched to the device first; black stays black.
    for (const DWORD rgb : {DWORD{0x0000FF}, DWORD{0x000000}, DWORD{0xFFFFFF}}) {
        Clear();
        // The expected components come from the mapping itself. Neighbouring colours in the list
        // must map to different values, since a repeated colour sends nothing.
        const PhysColor p = MapRgbToDevice(rgb, kMapKeepBlack);
        SelectPclColor(pdev, rgb, 1);
        EXPECT_EQ(Out(), E + "*v" + std::to_string(p & 0xFF) + "a" + std::to_string((p >> 8) & 0xFF) + "b" +
                             std::to_string((p >> 16) & 0xFF) + "C" + E + "*v9I" + E + "*v9S");
        if (rgb == 0) {
            EXPECT_EQ(p, 0u);
        }
    }
}

TEST_F(PclText, WhiteTextNeedsEveryComponentAtTheThreshold) {
    struct Case {
        DWORD rgb;
        std::int16_t threshold;
        bool white;
    };
    // 0xF0EFF0 fails at 240 through its green of 239. Thresholds 256 and 300 are out of reach for
    // a byte, which turns white text off; cut to a byte they would be 0 and 44, and white would
    // pass.
    const std::vector<Case> cases = {
        {0xFFFFFF, 255, true}, {0xFFFFFE, 255, false}, {0xF0F0F0, 240, true}, {0xF0EFF0, 240, false},
        {0x000000, 0, true},   {0xFFFFFF, 300, false}, {0xFFFFFF, 256, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWhiteText(c.rgb, c.threshold), c.white) << c.rgb << " " << c.threshold;
}

TEST_F(PclText, RulesInTheFourDirections) {
    struct Case {
        std::int16_t direction;
        std::int32_t offset;
        BYTE grey;
        std::string bytes;
    };
    // The cursor stands at the end of the text, so the rule first steps back by its own length.
    // This follows the rotation, which makes both relative moves run along the turned axes.
    const std::string body = E + "*p-100X";
    const std::vector<Case> cases = {
        {0, 5, 0, E + "&f0S" + body + E + "*p+5Y" + E + "*c100a3B" + E + "*c0P" + E + "&f1S"},
        {900, -20, 255, E + "&f0S" + E + "&a90P" + body + E + "*p-20Y" + E + "*c100a3B" + E + "*c1P" + E + "&a0P" +
                            E + "&f1S"},
        {1800, 7, 128, E + "&f0S" + E + "&a180P" + body + E + "*p+7Y" + E + "*c100a3B" + E + "*c130P" + E +
                           "&a0P" + E + "&f1S"},
        {2700, 0, 0, E + "&f0S" + E + "&a270P" + body + E + "*p+0Y" + E + "*c100a3B" + E + "*c0P" + E + "&a0P" +
                         E + "&f1S"},
        // A raster page cannot rotate other angles: the bar is drawn unrotated.
        {450, 5, 0, E + "&f0S" + body + E + "*p+5Y" + E + "*c100a3B" + E + "*c0P" + E + "&f1S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Clear();
        // The last grey picks the fill: 0 gives pattern 0, 255 gives pattern 1, and a grey between
        // them the current pattern, 130.
        pdev->hpgl.bLastGrey = c.grey;
        DrawTextRule(pdev, 100, 3, c.offset, c.direction, 0);
        EXPECT_EQ(Out(), c.bytes);
    }
}

TEST_F(PclText, HpglBarCornersFollowTheDirection) {
    pdev->page.bHpgl2 = 1;
    pdev->rcPaper.cyPrintable = 3000;
    // 90 degrees through the bar: a rule 100 long, 4 thick, 10 below the
    // baseline from (500, 800) runs up the page; the corners are those of
    // (510, 800) (510, 700) (514, 700) (514, 800).
    DrawTextRule(pdev, 100, 4, 10, 900, static_cast<LONG>(win::MAKELONG(800, 500)));
    const std::string quarter = Out();
    // The cursor push ESC&f0S is five bytes long, so the rotation must come right after it.
    EXPECT_EQ(quarter.find(E + "&a90P"), 0u + 5);  // PCL can print a quarter turn itself
    Clear();
    DrawTextRule(pdev, 100, 4, 10, 450, static_cast<LONG>(win::MAKELONG(800, 500)));
    const std::string bar = Out();
    // Push and pop take five bytes each; with fewer than five bytes the substr from the end below
    // would throw.
    ASSERT_GE(bar.size(), 10u);
    EXPECT_EQ(bar.substr(0, 5), E + "&f0S");
    EXPECT_EQ(bar.substr(bar.size() - 5), E + "&f1S");
    // PM0 opens the polygon and PM2 closes it, then FP fills it and EP draws its edge. The corners
    // between them are in PE's encoded form.
    EXPECT_NE(bar.find("PM0PE"), std::string::npos);
    EXPECT_NE(bar.find("PM2FPEP"), std::string::npos);
    EXPECT_EQ(bar.find(E + "*c"), std::string::npos);  // no PCL rule besides the bar
}

TEST_F(PclText, EraseAndFillEndWithBlackPattern) {
    // White under an image.
    const std::string to = Cursor(10, 20);
    pdev->hpgl.bLastGrey = 128;
    EraseRectPcl(pdev, 10, 20, 30, 40);
    // The white pattern is followed by black again, and the last grey of 128 becomes 0 to match
    // what the printer now has selected.
    EXPECT_EQ(Out(), to + E + "*v1T" + E + "*c30A" + E + "*c40B" + E + "*c1P" + E + "*v1oT");
    EXPECT_EQ(pdev->hpgl.bLastGrey, 0);

    struct Case {
        bool colour;
        DWORD rgb;
        std::string colourBytes, fill;
    };
    const std::vector<Case> cases = {
        {false, 0x808080, E + "*c50G" + E + "*v130T", "5P"},
        {false, 0xFFFFFF, E + "*v1T", "1P"},
        {false, 0x000000, E + "*v1oT", "0P"},
        {true, 0x000000, E + "*v0a0b0C" + E + "*v9I" + E + "*v9S", "0P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        pdev->colorState.wColor = c.colour ? 2 : 0;
        // The earlier erase left the cursor at this very point. With the cache unset the fill must
        // send the full move again, the one held in "to".
        pdev->stream.xCursor = pdev->stream.yCursor = -1;
        pdev->stream.bPclState = 2;
        // Grey 7 matches no row and the dirty flag is set, so the colour bytes go out even for
        // black.
        pdev->hpgl.bLastGrey = 7;
        pdev->hpgl.bColorDirty = 1;
        Clear();
        FillRectPcl(pdev, 10, 20, 30, 40, c.rgb);
        EXPECT_EQ(Out(), to + c.colourBytes + E + "*c30a40b" + c.fill + E + "*v1oT");
        if (!c.colour) {
            EXPECT_EQ(pdev->hpgl.bLastGrey, 0);
        }
    }
    // The next grey text after a fill sends its grey again.
    pdev->colorState.wColor = 0;
    Clear();
    SelectPclColor(pdev, 0x808080, 1);
    // The select leaves 128 as the last grey and the fill puts it back to 0. If 128 stayed, the
    // next select would take the grey as unchanged and send nothing, and the text would print in
    // the black the fill ended with.
    FillRectPcl(pdev, 10, 20, 30, 40, 0x808080);
    Clear();
    SelectPclColor(pdev, 0x808080, 1);
    EXPECT_EQ(Out(), E + "*c50G" + E + "*v130T");
}

TEST_F(PclText, RectanglesClampToTheSixteenBitRange) {
    // Values past the range stop at its ends and do not wrap: 40000 becomes 32767, where a plain
    // cut to 16 bits would give -25536.
    EraseRectPcl(pdev, 40000, 10, 70000, 100000);
    const std::string out = Out();
    EXPECT_NE(out.find(E + "*c32767A" + E + "*c32767B"), std::string::npos);
    EXPECT_EQ(pdev->stream.xCursor, 32767);
    Clear();
    FillRectPcl(pdev, -50000, 10, 5, 5, 0);
    EXPECT_EQ(pdev->stream.xCursor, -32768);
    Clear();
    // Nothing to fill, nothing sent.
    EraseRectPcl(pdev, 0, 0, 0, 10);
    FillRectPcl(pdev, 0, 0, 10, -1, 0);
    EXPECT_EQ(Out(), "");
    // The step back of 100000 and the offset of -70000 both stop at -32768, and the length stops
    // at 32767.
    DrawTextRule(pdev, 100000, 3, -70000, 0, 0);
    EXPECT_NE(Out().find(E + "*p-32768X" + E + "*p-32768Y" + E + "*c32767a3B"), std::string::npos);
}

TEST_F(PclText, RelativeMovesCarryTheFraction) {
    struct Case {
        WORD resolution;
        std::int16_t remainder;
        std::int32_t dots;
        std::string bytes;
        std::int16_t after;
    };
    // A decipoint is 1/720 inch, so a dot is 12/5 of one at 300 dpi and 6/5 at 600. The sum in
    // fifths is rounded up and the excess kept as a remainder from -4 to 0: one dot is 12 fifths,
    // sent as 3 with -3 left; the next is 12 - 3 = 9, sent as 2 with -1 left. A clamped move
    // leaves no remainder.
    const std::vector<Case> cases = {
        {300, 0, 1, E + "&a+3H", -3},  {300, -3, 1, E + "&a+2H", -1}, {300, -1, 0, "", -1},
        {300, 0, -1, E + "&a-2H", -2}, {300, 0, 10, E + "&a+24H", 0}, {600, 0, 1, E + "&a+2H", -4},
        {600, -4, 1, E + "&a+1H", -3}, {600, 0, 0, "", 0},             {600, -3, -1, E + "&a-1H", -4},
        {300, 0, 100000, E + "&a+32767H", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resolution << " " << c.remainder << " " << c.dots);
        Clear();
        pdev->mode.wResolution = c.resolution;
        pdev->text.wMoveRemainder = c.remainder;
        pdev->stream.wKeepPosition = 0;
        MoveRelativeX(pdev, c.dots);
        EXPECT_EQ(Out(), c.bytes);
        EXPECT_EQ(pdev->text.wMoveRemainder, c.after);
        EXPECT_EQ(pdev->stream.wKeepPosition, 0);
    }
    // Ten one-dot moves at 300 dpi are 24 decipoints in all, none lost.
    Clear();
    pdev->mode.wResolution = 300;
    pdev->text.wMoveRemainder = 0;
    int total = 0;
    for (int i = 0; i < 10; ++i) {
        Clear();
        MoveRelativeX(pdev, 1);
        const std::string out = Out();
        // Skips ESC, "&a" and the plus sign. The moves here are always positive, since a dot adds
        // 12 fifths and the remainder takes off at most 4: they run 3, 2, 3, 2, 2 and then the
        // same again.
        total += std::stoi(out.substr(4));
    }
    EXPECT_EQ(total * 5 + pdev->text.wMoveRemainder, 10 * 12);
}

TEST_F(PclText, CharactersWithOverstrikeAndTheHardSpace) {
    struct Case {
        BYTE c, over;
        bool noWidth;
        std::string bytes;
    };
    // The accent is struck after a backspace between a cursor push and pop, so the cursor ends up
    // behind the base letter whatever the accent's width. Code 160 becomes a plain space when the
    // font has no width for it. The zero byte needs the counted constructor, as a literal would
    // give an empty string.
    const std::vector<Case> cases = {
        {'A', 0, false, "A"},
        {'e', 0x60, false, "e" + E + "&f0S\x08`" + E + "&f1S"},
        {160, 0, true, " "},
        {160, 0, false, "\xA0"},
        {0, 0, false, std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        Clear();
        OutputChar(pdev, c.c, c.over, {false, c.noWidth});
        EXPECT_EQ(Out(), c.bytes) << int{c.c};
    }
}

}  // namespace
}  // namespace morvexa
