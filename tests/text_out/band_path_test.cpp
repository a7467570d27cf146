// The band path of text output: GDI's own fonts drawn into the band by the
// raster-font engine (colour) or GDI (mono), seen through recording calls:
// the band's type word and the glyph entry after the font's last character
// during the call for each ModifyNullColumn value, the mono text colour,
// band-relative coordinates, and the font image and band header exactly as
// they were afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/fonts/textout.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "tests/driver_core/sink.h"

namespace morvexa {
namespace {

using win::GRECT;
using win::INT16;

// Three characters, so the entry after the last one has index 3 in the glyph table.
constexpr int kFirst = 32, kLast = 34, kPixHeight = 4;
constexpr DWORD kBitsAt = 0x200;  // the font's bits inside its block

// What one recorded call saw. It has to be copied during the call, because the band header and the
// font entry are put back before EXTTEXTOUT returns.
struct Seen {
    int calls = 0;
    bool dm = false;  // GDI's DMEXTTEXTOUT (else the driver's engine)
    INT bandType = -1;
    BYTE entry[6] = {};
    INT16 x = 0, y = 0;
    GRECT clip{};
    DWORD textColor = 0;
};
// Global because the recording calls are plain functions with no parameter for a fixture pointer.
Seen gSeen;
// MakeFont sets the entry size, the entry's place and the block together; Record and the Entry
// helpers read the font through them, so they must describe the font being drawn.
int gEntrySize = 6;
DWORD gEntryAt = 0;
const BYTE* gBlock = nullptr;

void Record(bool dm, INT bandType, INT16 x, INT16 y, const GRECT* clip, const win::DRAWMODE* mode) {
    ++gSeen.calls;
    gSeen.dm = dm;
    gSeen.bandType = bandType;
    std::memcpy(gSeen.entry, gBlock + gEntryAt, static_cast<std::size_t>(gEntrySize));
    gSeen.x = x;
    gSeen.y = y;
    // A null clip leaves the rectangle at zero.
    if (clip) gSeen.clip = *clip;
    gSeen.textColor = mode->TextColor;
}

DWORD RecordDm(void* dev, INT16 x, INT16 y, GRECT* clip, win::LPCSTR, INT16, void*, win::DRAWMODE* dm,
               win::TEXTXFORM*, INT16*, GRECT*, WORD) {
    Record(true, static_cast<const BandBitmap*>(dev)->bmType, x, y, clip, dm);
    return 0;
}

DWORD RecordEngine(const BandBitmap& dest, INT16 x, INT16 y, const GRECT* clip, const BYTE*, INT16,
                   const win::FONTINFO*, win::DRAWMODE* dm, const win::TEXTXFORM*, const INT16*, const GRECT*, WORD) {
    Record(false, dest.bmType, x, y, clip, dm);
    return 0;
}

// Sets up a device in the middle of a banded page and swaps the two drawing calls for recorders. A
// test makes a font, draws with it and then reads gSeen.
class BandPath : public ::testing::Test {
protected:
    void SetUp() override {
        win::reset_layer();
        test::InstallSink();
        pdev = test::NewDevice();
        band.assign(64 * 32 * 3, 0);
        BandBitmap& bm = pdev->band.bmBand;
        bm.bmWidth = 64;
        bm.bmHeight = 32;
        bm.bmWidthBytes = 64;
        bm.bmBits = band.data();
        pdev->band.cBands = 4;
        // Band 2 of 4 is an ordinary drawing band; an index of cBands + 1 selects the text-only
        // pass.
        pdev->band.wBandIndex = 2;
        pdev->band.xBandOrigin = 0;
        // With 32 rows the band covers page rows 100 to 131.
        pdev->band.yBandOrigin = 100;
        pdev->page.wWhiteTextThreshold = 255;
        pdev->rcPaper.cxPrintable = 64;
        pdev->rcPaper.cyPrintable = 400;
        SetBandTextCalls({&RecordDm, &RecordEngine});
        gSeen = {};
    }
    void TearDown() override {
        ResetBandTextCalls();
        // Freed before the layer is reset, while the handle still belongs to it.
        if (font != 0) win::GlobalFree(font);
        // The setting lives in the global module state, so it would carry over into later tests.
        gModule.startup.tuning.ModifyNullColumn = 0;
        win::reset_layer();
    }
    // A GDI font image: 2.0 or 3.0 header, FONTINFO at 66, glyph table, bits.
    win::FONTINFO* MakeFont(WORD version, DWORD nullOffset, WORD type = 0) {
        // A fixed block does not move, so gBlock stays valid until the font is freed. Zero-filling
        // makes every field not set below read as 0.
        font = win::GlobalAlloc(win::GMEM_FIXED | win::GMEM_ZEROINIT, 0x300);
        BYTE* b = static_cast<BYTE*>(win::GlobalLock(font));
        std::memcpy(b, &version, 2);
        auto* fi = reinterpret_cast<win::FONTINFO*>(b + 66);
        fi->dfType = type;
        fi->dfFirstChar = kFirst;
        fi->dfLastChar = kLast;
        fi->dfPixHeight = kPixHeight;
        fi->dfBitsPointer = kBitsAt;
        const bool three = version >= 0x300;
        gEntrySize = three ? 6 : 4;
        // The table follows the header directly: 118 bytes for 2.0 with a word width and a word
        // offset per entry, 148 bytes for 3.0 with a word and a doubleword.
        const DWORD table = three ? 148 : 118;
        // Runs one step past the last character. The three characters get offsets 0x200, 0x210 and
        // 0x220, and the extra entry gets nullOffset.
        for (int i = 0; i <= kLast - kFirst + 1; ++i) {
            const WORD w = 5;
            const DWORD off = i <= kLast - kFirst ? kBitsAt + 16 * static_cast<DWORD>(i) : nullOffset;
            std::memcpy(b + table + i * gEntrySize, &w, 2);
            // A 2.0 entry takes only the low two bytes of the offset, which relies on a
            // little-endian host.
            std::memcpy(b + table + i * gEntrySize + 2, &off, static_cast<std::size_t>(gEntrySize - 2));
        }
        // Three entries into the table: 148 + 3 * 6 = 166 for 3.0, 118 + 3 * 4 = 130 for 2.0.
        gEntryAt = table + static_cast<DWORD>(kLast - kFirst + 1) * static_cast<DWORD>(gEntrySize);
        gBlock = b;
        // None of these 64 bytes is zero, since i * 7 + 1 first reaches a multiple of 256 at i =
        // 73. A glyph column at the font's bits is therefore never blank by accident.
        for (int i = 0; i < 0x40; ++i) b[kBitsAt + i] = static_cast<BYTE>(i * 7 + 1);
        return fi;
    }
    std::string Image() const { return std::string(reinterpret_cast<const char*>(gBlock), 0x300); }
    // Draws codes 33, 34 and 34 at page position (5, 110), with a clip that reaches above and
    // below the band.
    DWORD Draw(win::FONTINFO* fi, INT16 count = 3, DWORD textColor = 0) {
        win::DRAWMODE dm{};
        dm.bkMode = 1;
        // The test's colour goes in here, while TextColor gets a marker that would show if it were
        // passed on unchanged.
        dm.LTextColor = textColor;
        dm.TextColor = 0x123456;  // what GDI made: the mono copy decides itself
        win::TEXTXFORM xf{};
        GRECT clip{0, 90, 64, 200};
        return EXTTEXTOUT(pdev, 5, 110, &clip, "!\"\"", count, fi, &dm, &xf, nullptr, nullptr, 0);
    }
    static WORD EntryWidth() {
        WORD w = 0;
        std::memcpy(&w, gSeen.entry, 2);
        return w;
    }
    static DWORD EntryOffset() {
        DWORD v = 0;
        // The offset starts at byte 2 of the entry. Since v begins as 0, a 2.0 offset comes out
        // with a zero high word.
        std::memcpy(&v, gSeen.entry + 2, static_cast<std::size_t>(gEntrySize - 2));
        return v;
    }

    PDEVICE* pdev = nullptr;
    std::vector<BYTE> band;
    win::HGLOBAL font = 0;
};

TEST_F(BandPath, NullColumnAndTypeWordDuringTheCall) {
    struct Case {
        bool colour;
        WORD version;
        std::int16_t mode;
        DWORD nullOffset;   // the entry's offset before the call
        WORD fontType;
        bool blankColumn;   // the bytes the entry names are all zero
        INT bandType;       // during the call
        bool repointed;
    };
    // 0x260 lies past the pattern bytes, which end at 0x240, so the loop below decides whether the
    // column there is blank.
    const DWORD other = kBitsAt + 0x60;
    const std::vector<Case> cases = {
        // Colour pages: the engine; the type word 0, or 1 for value 2.
        {true, 0x300, 0, other, 0, false, 0, false},
        {true, 0x300, 1, other, 0, false, 0, true},
        {true, 0x300, 2, other, 0, false, 1, false},
        {true, 0x300, 3, other, 0, false, 0, true},
        {true, 0x300, 3, other, 0, true, 0, false},
        {true, 0x300, 1, kBitsAt, 0, false, 0, false},     // already at the bits
        {true, 0x200, 1, other, 0, false, 0, false},       // a 2.0 image is left alone
        {true, 0x300, 1, other, 0x20, false, 0, false},    // 16-bit glyph indexes
        // Mono pages: GDI; the type word is never touched.
        {false, 0x200, 0, other, 0, false, 7, false},
        {false, 0x200, 1, other, 0, false, 7, true},
        {false, 0x300, 1, other + 0x10000, 0, false, 7, false},      // low words differ, high word set
        {false, 0x300, 2, other + 0x10000, 0, false, 7, true},
        {false, 0x300, 1, 0x10000 + kBitsAt, 0, false, 7, false},   // low words equal
        {false, 0x300, 2, 0x10000 + kBitsAt, 0, false, 7, true},
        {false, 0x300, 3, other, 0, true, 7, true},                  // no blank test on this path
        {false, 0x300, 2, kBitsAt, 0, false, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << " " << c.version << " mode " << c.mode << " off "
                                        << c.nullOffset);
        pdev->colorState.wColor = c.colour ? 2 : 0;
        // A marker value: the colour path must replace it during the call, the mono path must
        // leave it, and both must end with it in place.
        pdev->band.bmBand.bmType = 7;
        gModule.startup.tuning.ModifyNullColumn = c.mode;
        // MakeFont overwrites the handle, so the font of the case before is freed first.
        if (font != 0) win::GlobalFree(font);
        win::FONTINFO* fi = MakeFont(c.version, c.nullOffset, c.fontType);
        BYTE* block = static_cast<BYTE*>(win::GlobalLock(font));
        // Only the low word is used as an index, so offset 0x10260 touches byte 0x260 and stays
        // inside the 0x300-byte block. The other branch sets the second byte of the column to make
        // it non-blank.
        if (c.blankColumn) std::memset(block + (c.nullOffset & 0xFFFF), 0, kPixHeight);
        else if ((c.nullOffset & 0xFFFF) < 0x300 - kPixHeight) block[(c.nullOffset & 0xFFFF) + 1] = 9;
        // Taken after the column bytes are set, so the later comparison shows only what the draw
        // call changed.
        const std::string before = Image();
        gSeen = {};
        EXPECT_EQ(Draw(fi), 0u);
        ASSERT_EQ(gSeen.calls, 1);
        EXPECT_EQ(gSeen.dm, !c.colour);
        EXPECT_EQ(gSeen.bandType, c.bandType);
        if (c.repointed) {
            // MakeFont gives each entry width 5, so 8 can only have been written for the call.
            EXPECT_EQ(EntryWidth(), 8);
            EXPECT_EQ(EntryOffset(), kBitsAt);
        } else {
            EXPECT_EQ(EntryWidth(), 5);
            // A 2.0 entry has room for 16 bits, so the expected offset is cut to its low word.
            EXPECT_EQ(EntryOffset(), c.nullOffset & (gEntrySize == 4 ? 0xFFFFu : 0xFFFFFFFFu));
        }
        EXPECT_EQ(Image(), before);
        EXPECT_EQ(pdev->band.bmBand.bmType, 7);
        // Band-relative: the band starts at y 100.
        EXPECT_EQ(gSeen.x, 5);
        EXPECT_EQ(gSeen.y, 10);
        EXPECT_EQ(gSeen.clip.top, 0);  // the clip is cut to the band, then made relative
        // The clip's 200 is cut to the band's end at 132, and 132 - 100 gives 32.
        EXPECT_EQ(gSeen.clip.bottom, 32);
    }
}

TEST_F(BandPath, MonoTextIsBlackOrWhiteByTheThreshold) {
    struct Case {
        DWORD rgb;
        std::int16_t threshold;
        DWORD text;
    };
    // Text is white only if every colour byte reaches the threshold: 0xF0F0F0 passes at 240
    // because equal counts, 0xFEFFFF fails at 255 through one byte, and no byte can reach 300.
    const std::vector<Case> cases = {
        {0xFFFFFF, 255, 0xFFFFFF}, {0xFEFFFF, 255, 0}, {0xF0F0F0, 240, 0xFFFFFF},
        {0xFFFFFF, 300, 0},        {0x808080, 255, 0},
    };
    win::FONTINFO* fi = MakeFont(0x200, kBitsAt);
    for (const Case& c : cases) {
        pdev->page.wWhiteTextThreshold = c.threshold;
        gSeen = {};
        Draw(fi, 3, c.rgb);
        ASSERT_EQ(gSeen.calls, 1);
        EXPECT_EQ(gSeen.textColor, c.text) << c.rgb;
    }
}

TEST_F(BandPath, TheTextOnlyPassDrawsNothing) {
    win::FONTINFO* fi = MakeFont(0x300, kBitsAt);
    for (const INT16 colour : {INT16{2}, INT16{0}}) {
        pdev->colorState.wColor = colour;
        // Index 5 with 4 bands is the text-only pass: the call succeeds with 0, yet neither
        // recorder runs and no output is written.
        pdev->band.wBandIndex = pdev->band.cBands + 1;
        pdev->band.yBandOrigin = 0;
        gSeen = {};
        EXPECT_EQ(Draw(fi), 0u);
        EXPECT_EQ(gSeen.calls, 0);
        EXPECT_EQ(test::Spooled() + test::Buffered(*pdev), "");
        // No band buffer: a string cannot be drawn.
        pdev->band.wBandIndex = 1;
        pdev->band.yBandOrigin = 100;
        pdev->band.bmBand.bmBits = nullptr;
        // On an ordinary band a missing buffer is an error, told apart from the 0 of a pass with
        // nothing to draw.
        EXPECT_EQ(Draw(fi), 0x80000000u);
        EXPECT_EQ(gSeen.calls, 0);
        // The second colour setting needs the buffer again.
        pdev->band.bmBand.bmBits = band.data();
    }
}

TEST_F(BandPath, MemoryBitmapsGoToTheEngineUnpatched) {
    // On a colour band page this value and offset would repoint the entry, so the width of 5
    // checked below shows that the memory bitmap path leaves the font alone.
    gModule.startup.tuning.ModifyNullColumn = 1;
    win::FONTINFO* fi = MakeFont(0x300, kBitsAt + 0x60);
    std::vector<BYTE> bits(16 * 8, 0);
    win::BITMAP bm{};
    bm.bmWidth = 16;
    bm.bmHeight = 8;
    bm.bmWidthBytes = 2;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 1;
    bm.bmBits = bits.data();
    win::DRAWMODE dm{};
    win::TEXTXFORM xf{};
    EXPECT_EQ(EXTTEXTOUT(&bm, 1, 2, nullptr, "!", 1, fi, &dm, &xf, nullptr, nullptr, 0), 0u);
    ASSERT_EQ(gSeen.calls, 1);
    EXPECT_FALSE(gSeen.dm);
    EXPECT_EQ(EntryWidth(), 5);
    // A memory bitmap has no band origin, so y arrives as given.
    EXPECT_EQ(gSeen.y, 2);
    bm.bmBits = nullptr;
    EXPECT_EQ(EXTTEXTOUT(&bm, 1, 2, nullptr, "!", 1, fi, &dm, &xf, nullptr, nullptr, 0), 0x80000000u);
    // STRBLT must report the missing bits in the same way as EXTTEXTOUT.
    EXPECT_EQ(STRBLT(&bm, 1, 2, nullptr, "!", 1, fi, &dm, &xf), 0x80000000u);
}

}  // namespace
}  // namespace morvexa
