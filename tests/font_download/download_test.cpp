// Soft fonts put into the printer on demand: the header and map at the first
// use in a job, then only the characters still missing, under the budget of
// printer memory, with fonts deleted when it runs short and everything reset
// at the next job. Download files come from the test soft-font writer; the
// bytes go to the recording sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/stream.h"
#include "driver/fonts/download.h"
#include "driver/fonts/fontdata.h"
#include "platform/kernel/memory.h"
#include "tests/driver_core/sink.h"
#include "tests/font_download/download_fixtures.h"
#include "tests/support/pcl_softfont.h"
#include "tests/support/windows_test.h"

namespace morvexa {
namespace {

using kit::test::SoftFontGlyph;
using kit::test::SoftFontSpec;

const std::string E = "\x1b";

using Font = test::SummaryFont;

class Download : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        test::InstallSink();
        pdev = test::NewDevice();
        test::PrepareDownloads(pdev, 1000000);
    }
    void TearDown() override {
        test::DropSummary(pdev);
        WindowsTest::TearDown();
    }

    void Summary(const std::vector<Font>& fonts) { test::InstallSummary(pdev, fonts); }
    FontEntry Entry(int i) {
        auto* p = static_cast<char*>(win::GlobalLock(pdev->owned.hFontSummary));
        FontEntry e;
        std::memcpy(&e, p + sizeof(FontSummaryHeader) + i * sizeof(FontEntry), sizeof e);
        win::GlobalUnlock(pdev->owned.hFontSummary);
        return e;
    }
    // The map's N and whether code c is marked sent.
    std::pair<int, bool> MapOf(int i, int c) {
        const FontEntry e = Entry(i);
        if (!e.hDownloadMap) return {-1, false};
        const BYTE* m = static_cast<const BYTE*>(win::GlobalLock(e.hDownloadMap));
        WORD n = 0;
        std::memcpy(&n, m, 2);
        const bool sent = c <= n && MapBit(m, 2, static_cast<DWORD>(c));
        win::GlobalUnlock(e.hDownloadMap);
        return {n, sent};
    }
    std::int16_t Get(std::int16_t index, const std::string& chars, std::int16_t em = 50) {
        return DownloadSoftFont(pdev, index, em, reinterpret_cast<const BYTE*>(chars.data()),
                                static_cast<std::int16_t>(chars.size()));
    }
    std::string Out() { return test::TakeOutput(pdev); }

    PDEVICE* pdev = nullptr;
};

// Glyphs in the given file order; each one's bytes are its ESC*c<code>E up to
// the next character's.
SoftFontSpec Spec(const std::string& order) {
    SoftFontSpec s;
    for (char c : order) {
        SoftFontGlyph g;
        g.code = static_cast<std::uint8_t>(c);
        g.width = static_cast<std::uint16_t>(8 + (c & 7));
        g.height = 12;
        s.glyphs.push_back(g);
    }
    return s;
}
std::string CharBytes(const std::string& file, char c) {
    const std::string start = E + "*c" + std::to_string(int(static_cast<unsigned char>(c))) + "E";
    const std::size_t at = file.find(start);
    if (at == std::string::npos) return "";
    const std::size_t next = file.find(E + "*c", at + 1);
    return file.substr(at, next == std::string::npos ? std::string::npos : next - at);
}
std::string HeaderBytes(const std::string& file) { return file.substr(0, file.find(E + "*c")); }

TEST_F(Download, TheFirstUseSendsTheHeaderThenOnlyMissingCharactersEachOnce) {
    const std::string file = kit::test::build_soft_font(Spec("ACB"));
    plant("C:\\FONTS\\T.SFP", file);
    Summary({{"C:\\FONTS\\T.SFP", 5, 20000}});
    ASSERT_EQ(Get(0, "AB"), 1);
    // The last character of the file is copied to its end.
    EXPECT_EQ(Out(), E + "*c5D" + E + "&f0S" + HeaderBytes(file) + CharBytes(file, 'A') + CharBytes(file, 'B') + E +
                         "&f1S" + E + "(05X");
    EXPECT_EQ(pdev->text.dwFontMemoryLeft, 1000000 - 20000);
    EXPECT_EQ(pdev->text.cSoftFontsPage, 1);
    EXPECT_EQ(pdev->text.cSoftFontsLoaded, 1);

    ASSERT_EQ(Get(0, "BC"), 1);
    EXPECT_EQ(Out(), E + "*c5D" + E + "&f0S" + CharBytes(file, 'C') + E + "&f1S" + E + "(05X");
    ASSERT_EQ(Get(0, "ABC"), 1);
    EXPECT_EQ(Out(), E + "*c5D" + E + "&f0S" + E + "&f1S" + E + "(05X");
    // A font already in the printer is charged and counted once.
    EXPECT_EQ(pdev->text.dwFontMemoryLeft, 1000000 - 20000);
    EXPECT_EQ(pdev->text.cSoftFontsPage, 1);
    EXPECT_EQ(pdev->text.cSoftFontsLoaded, 1);
    EXPECT_EQ(Entry(0).iLruAge, 0);
}

TEST_F(Download, TheMapCoversTheDescriptorsCodesAndMarksWhatTheFileLacks) {
    struct Case {
        std::uint16_t descriptor, last;
        int n;
    };
    for (const Case c : {Case{30, 0, 255}, Case{64, 0, 500}, Case{64, 66, 66}, Case{64, 300, 300}}) {
        SoftFontSpec s = Spec("ABC");
        s.descriptor_size = c.descriptor;
        s.last_code = c.last;
        const std::string file = kit::test::build_soft_font(s);
        plant("C:\\FONTS\\T.SFP", file);
        Summary({{"C:\\FONTS\\T.SFP"}});
        ASSERT_EQ(Get(0, "CZ"), 1);
        EXPECT_EQ(MapOf(0, 'C').first, c.n);
        const std::string out = Out();
        if (c.n < 'C') {
            // Above the map: never sent, never marked.
            EXPECT_EQ(out.find(E + "*c67E"), std::string::npos);
            EXPECT_FALSE(MapOf(0, 'C').second);
        } else {
            EXPECT_NE(out.find(CharBytes(file, 'C')), std::string::npos);
            EXPECT_TRUE(MapOf(0, 'Z').second);  // not in the file: marked, never looked for again
        }
        ResetFontDownloadState(pdev);
        win::GlobalFree(pdev->owned.hFontSummary);
        pdev->owned.hFontSummary = 0;
    }
}

TEST_F(Download, CompoundCharactersSendTheirComponentsFirstEachOnce) {
    SoftFontSpec s = Spec("ABC");
    SoftFontGlyph d;
    d.code = 'D';
    d.components = {'A', 'B', 'D', 600};  // itself and a code above the map are passed over
    s.glyphs.push_back(d);
    SoftFontGlyph e;
    e.code = 'E';
    e.components = {'D', 'C'};  // a compound of a compound
    s.glyphs.push_back(e);
    s.last_code = 'E';
    const std::string file = kit::test::build_soft_font(s);
    plant("C:\\FONTS\\S.SFP", file);
    Summary({{"C:\\FONTS\\S.SFP", 7, 0, true}});
    ASSERT_EQ(Get(0, "EA"), 1);
    const std::string out = Out();
    const std::string chars = CharBytes(file, 'A') + CharBytes(file, 'B') + CharBytes(file, 'D') +
                              CharBytes(file, 'C') + CharBytes(file, 'E');
    EXPECT_NE(out.find(E + "&f0S" + HeaderBytes(file) + chars + E + "&f1S"), std::string::npos);
    // A scalable font's selection carries its size first.
    EXPECT_NE(out.find(E + "(s12.00V" + E + "(07X"), std::string::npos) << out;
}

TEST_F(Download, TheSecondaryFontFollowsThePrimaryAfterSetCharset) {
    const std::string file = kit::test::build_soft_font(Spec("A"));
    plant("C:\\FONTS\\T.SFP", file);
    Summary({{"C:\\FONTS\\T.SFP", 5, 0, false, true}});
    pdev->text.bCharSetFlag = 1;
    ASSERT_EQ(Get(0, "A", 50), 1);
    const std::string out = Out();
    EXPECT_EQ(out.substr(out.find(E + "&f1S") + 5), E + "(05X" + E + ")05X" + E + ")7J" + E + ")s1p4101T" + E + ")s12.00V");
}

TEST_F(Download, AShortBudgetDeletesTheOldestSoftFontAndItsNextUseStartsAgain) {
    const std::string file = kit::test::build_soft_font(Spec("AB"));
    plant("C:\\FONTS\\T.SFP", file);
    Summary({{"C:\\FONTS\\T.SFP", 5, 300000}, {"C:\\FONTS\\T.SFP", 6, 300000}, {"C:\\FONTS\\T.SFP", 8, 300000}});
    pdev->text.dwFontMemoryLeft = 700000;
    ASSERT_EQ(Get(0, "A"), 1);
    ASSERT_EQ(Get(1, "A"), 1);
    Out();
    EXPECT_EQ(pdev->text.dwFontMemoryLeft, 100000);
    // The third needs 300,000 + 50,000: font 0 (the oldest) goes.
    pdev->text.wCurFont = 0;
    ASSERT_EQ(Get(2, "A"), 1);
    const std::string out = Out();
    EXPECT_EQ(out.rfind(E + "*c5D" + E + "*c2F", 0), 0u) << out;
    EXPECT_EQ(pdev->text.dwFontMemoryLeft, 100000);
    EXPECT_EQ(pdev->text.wCurFont, -1);
    EXPECT_EQ(Entry(0).iLruAge, -1);
    EXPECT_EQ(Entry(0).hDownloadMap, 0);
    EXPECT_EQ(pdev->text.cSoftFontsPage, 2);
    EXPECT_EQ(pdev->text.cSoftFontsLoaded, 2);
    // Its next use sends the header again (font 1 is now the oldest and goes).
    ASSERT_EQ(Get(0, "A"), 1);
    EXPECT_NE(Out().find(HeaderBytes(file)), std::string::npos);
}

TEST_F(Download, WithoutADeletableSoftFontTheDownloadFailsAlthoughTrueTypeFontsWent) {
    const std::string file = kit::test::build_soft_font(Spec("A"));
    plant("C:\\FONTS\\T.SFP", file);
    Summary({{"C:\\FONTS\\T.SFP", 5, 10000}});
    // Two TrueType records: one of an earlier page, one of this page.
    pdev->text.hTrueTypeFonts = win::GlobalAlloc(win::GHND, 920);
    auto* r = static_cast<TrueTypeDownloadRecord*>(win::GlobalLock(pdev->text.hTrueTypeFonts));
    r[0].dwMemory = 4000;
    r[0].wLastPage = 1;
    r[1].dwMemory = 3000;
    r[1].wLastPage = 2;
    win::GlobalUnlock(pdev->text.hTrueTypeFonts);
    pdev->text.wNextTrueTypeId = kFirstTrueTypeRecordId + 2;
    pdev->job.wPageNumber = 2;
    pdev->text.dwFontMemoryLeft = 40000;
    EXPECT_EQ(Get(0, "A"), 0);
    EXPECT_EQ(Out(), E + "*c16385D" + E + "*c2F");
    EXPECT_EQ(pdev->text.dwFontMemoryLeft, 44000);
    EXPECT_EQ(Entry(0).iLruAge, -1);
    // With the overlay taking the low IDs the records count down from the last.
    pdev->mode.bOverlayFlags = 2;
    pdev->page.wMaxSoftFonts = 100;
    EXPECT_EQ(TrueTypeFontId(pdev, 0), 99);
    EXPECT_EQ(TrueTypeFontId(pdev, 3), 96);
    // The ID limit fails at once, without deleting anything.
    pdev->text.cSoftFontsLoaded = 100;
    EXPECT_EQ(Get(0, "A"), 0);
    EXPECT_EQ(Out(), "");
}

TEST_F(Download, TheJobStartPutsEveryFontOutAndChargesThePermanentOnes) {
    const std::string file = kit::test::build_soft_font(Spec("A"));
    plant("C:\\FONTS\\T.SFP", file);
    // A permanent soft font (no download file) and a downloadable one.
    Summary({{"", 3, 90000}, {"C:\\FONTS\\T.SFP", 5, 20000}});
    ASSERT_EQ(Get(1, "A"), 1);
    EXPECT_NE(Entry(1).hDownloadMap, 0);
    pdev->text.bDownloadFailed = 1;
    ResetFontDownloadState(pdev);
    EXPECT_EQ(Entry(1).hDownloadMap, 0);
    EXPECT_EQ(Entry(1).iLruAge, -1);
    EXPECT_EQ(Entry(1).fDownloaded, 0);
    EXPECT_EQ(pdev->text.cSoftFontsLoaded, 0);
    EXPECT_EQ(pdev->text.bDownloadFailed, 0);
    const std::int16_t page = pdev->text.cSoftFontsPage;
    EXPECT_EQ(SumPermanentFontMemory(pdev), 90000 + kJobReserve);
    EXPECT_EQ(pdev->text.cSoftFontsPage, page + 1);
    win::GlobalFree(pdev->owned.hFontSummary);
    pdev->owned.hFontSummary = 0;
    EXPECT_EQ(SumPermanentFontMemory(pdev), kJobReserve);
}

// Damaged and hostile download files: refused before anything of the font
// goes out (the fallback font prints) or read safely, the cursor stack kept
// balanced, nothing read past the file.
TEST_F(Download, DamagedFilesAreRefusedOrReadSafely) {
    const std::string good = kit::test::build_soft_font(Spec("AB"));
    const std::string header = HeaderBytes(good);
    struct Case {
        const char* name;
        std::string file;
        std::int16_t result;
    };
    SoftFontSpec huge = Spec("A");
    huge.stated_descriptor_bytes = 900000;
    const Case cases[] = {
        {"no ESC", "plain text without a command", 0},
        {"descriptor without W", [&] {
             std::string bad = good;
             bad[bad.find('W')] = 'X';
             return bad;
         }(), 0},
        {"own font ID first", E + "*c9D" + good, 0},
        {"reset first", E + "E" + good, 0},
        {"descriptor past the end", kit::test::build_soft_font(huge), 0},
        {"truncated inside a character", good.substr(0, good.size() - 5), 1},
        {"20-digit numbers", header + E + "*c00000000000000000065E" + E + "(s99999999999999999999W", 1},
        {"data count below 4", header + E + "*c65E" + E + "(s2W" + "xx" + E + "*c66E" + E + "(s1W" + "y", 1},
        {"other commands between", header + E + "*p100X" + E + "(8U" + E + "9" + CharBytes(good, 'A'), 1},
        {"code above the map", header + E + "*c999E" + E + "(s4Wabcd", 1},
    };
    for (const Case& c : cases) {
        plant("C:\\FONTS\\BAD.SFP", c.file);
        Summary({{"C:\\FONTS\\BAD.SFP", 5, 1000, true}});
        EXPECT_EQ(Get(0, "AB"), c.result) << c.name;
        const std::string out = Out();
        if (out.find(E + "&f0S") != std::string::npos) {
            EXPECT_NE(out.find(E + "&f1S"), std::string::npos) << c.name;
        }
        if (c.result == 0) {
            EXPECT_EQ(pdev->text.dwFontMemoryLeft, 1000000) << c.name;
        }
        ResetFontDownloadState(pdev);
        win::GlobalFree(pdev->owned.hFontSummary);
        pdev->owned.hFontSummary = 0;
        pdev->text.dwFontMemoryLeft = 1000000;
    }
    // A compound character that contains itself through another ends.
    SoftFontSpec cyc = Spec("A");
    SoftFontGlyph x, y;
    x.code = 'X';
    x.components = {'Y'};
    y.code = 'Y';
    y.components = {'X', 'A'};
    cyc.glyphs.push_back(x);
    cyc.glyphs.push_back(y);
    cyc.last_code = 'Z';
    plant("C:\\FONTS\\CYC.SFP", kit::test::build_soft_font(cyc));
    Summary({{"C:\\FONTS\\CYC.SFP", 5, 0, true}});
    EXPECT_EQ(Get(0, "X"), 1);
    const std::string out = Out();
    EXPECT_EQ(out.find(E + "*c88E"), out.rfind(E + "*c88E"));  // X once
    EXPECT_NE(out.find(E + "*c65E"), std::string::npos);
}

TEST_F(Download, ReadDecimalSaturatesAndStopsAtTheFirstOtherByte) {
    plant("C:\\N.TXT", "00012W99999999999999999999E7");
    const win::HFILE f = win::_lopen("C:\\N.TXT", win::OF_READ);
    ASSERT_NE(f, win::HFILE_ERROR);
    LONG v = -1;
    EXPECT_EQ(ReadDecimal(f, &v), 'W');
    EXPECT_EQ(v, 12);
    EXPECT_EQ(ReadDecimal(f, &v), 'E');
    EXPECT_EQ(v, 32767);
    EXPECT_EQ(ReadDecimal(f, &v), -1);
    EXPECT_EQ(v, 7);
    win::_lclose(f);
}

}  // namespace
}  // namespace morvexa
