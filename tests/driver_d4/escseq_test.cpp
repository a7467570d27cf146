// ESCSEQ.DEF: the definition a title picks, page selectors, data, tails, the
// titles of the overlay dialog, damaged files; the macro overlay bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/escseq.h"
#include "driver/core/stream.h"
#include "tests/driver_d4/fixture.h"

namespace morvexa {
namespace {

std::string gSpooled;
std::int16_t Capture(std::int16_t, const BYTE* data, WORD count) {
    gSpooled.append(reinterpret_cast<const char*>(data), count);
    // Reports the whole block as written, so the stream sees neither a short write nor an error.
    return static_cast<std::int16_t>(count);
}
void NoHeader(PDEVICE*) {}

class EscSeqTest : public test::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        gSpooled.clear();
        // The hooks are global. Capture has to be in place before a test flushes its first byte,
        // and the empty header hook keeps the compared bytes to what the calls under test send.
        SetStreamHooks({&NoHeader, &Capture, nullptr, nullptr});
    }
    void TearDown() override {
        // The hooks come off before the base fixture runs WEP, so the shutdown no longer writes
        // into this test's string.
        ResetStreamHooks();
        DriverTest::TearDown();
    }
    std::unique_ptr<PDEVICE> Page(const char* title, std::int16_t page) {
        auto pdev = Device();
        win::lstrcpyn(pdev->mode.szOverlayTitle, title, sizeof pdev->mode.szOverlayTitle);
        pdev->job.wPageNumber = page;
        pdev->job.bJobFlags = kJobPageHeaderSent;
        pdev->stream.hJob = 1;
        pdev->stream.wOutStatus = 1;
        return pdev;
    }
    // The flush must come first, as bytes still buffered in the device have not reached Capture.
    // Emptying the string afterwards lets the next case start from nothing.
    static std::string Sent(PDEVICE* pdev) {
        FlushBytes(pdev);
        std::string s = gSpooled;
        gSpooled.clear();
        return s;
    }
};

// The NUL is added as a string of its own because a literal converted to std::string ends at its
// first NUL. It shows that quoted data may hold a zero byte and is sent on past it.
const std::string k45 = std::string("\x1B&l1O") + std::string(1, '\0') + "0123456789012345678901234567890123456789";

TEST_F(EscSeqTest, SelectedDefinitionAndPageSelectors) {
    plant("C:\\WINDOWS\\LOGO.PCL", std::string(400, 'L'));
    // File order matters: Memorandum stands before Memo2, so the title "Memo" picks the former by
    // its beginning, while "Memo2" does not fit Memorandum and goes on to the second. In the
    // Letter tail "@ 1 2 " the blanks between digits are skipped, which makes macro 12 and the
    // bytes ESC&f12y3X.
    plant("C:\\WINDOWS\\ESCSEQ.DEF",
          "Text outside keywords. DDEFSTART TITLE \"Trap\" PAGE A \"trap\" DEFEND\r\n"
          "DEFSTART TITLE \"Memorandum\"\r\n  PAGE 1 \"<p1>\"\r\n  DATAEND A \"<end>\"\r\nDEFEND\r\n"
          "DEFSTART TITLE \"Memo2\" PAGE A \"<memo2>\" DEFEND\r\n"
          "DEFSTART TITLE \"Letter\" PAGE 12 \"<p12>\"#LOGO.PCL# DATAEND 3 \"<e3>\"@ 1 2 DEFEND\r\n"
          "DEFSTART TITLE \"Missing\" PAGE\tA \"x\"#NOFILE.PCL# DATAEND A \"y\"@ DEFEND\r\n"
          "DEFSTART TITLE \"Long\" PAGE A \"" + k45 + "\" DEFEND\r\n"
          "DEFSTART TITLE \"NoSections\" DEFEND DEFSTART TITLE \"After\" PAGE A \"after\" DEFEND\r\n");
    struct Case {
        const char* title;
        std::int16_t page;
        bool dataEnd;
        std::string bytes;
    } cases[] = {
        {"Memo", 1, false, "<p1>"},          // the first title that begins with it
        {"Memo", 12, false, ""},             // selector 1 misses page 12
        {"Memo", 5, true, "<end>"},
        {"Memo2", 2, false, "<memo2>"},
        {"Letter", 1, false, ""},            // selector 12 is not page 1
        {"Letter", 12, false, "<p12>" + std::string(400, 'L')},
        {"Letter", 3, true, "<e3>\x1B&f12y3X"},
        {"Letter", 4, true, ""},
        {"Missing", 1, false, "x"},          // a missing file is skipped
        {"Missing", 1, true, "y"},           // "@" without digits sends nothing
        {"Long", 9, false, k45},
        {"Trap", 1, false, ""},              // DDEFSTART is no DEFSTART
        {"NoSections", 1, false, ""},        // DEFEND comes first
        {"Nothing", 1, false, ""},
    };
    for (const auto& c : cases) {
        auto pdev = Page(c.title, c.page);
        // The result is 0 even where no title or selector fits; a definition that sends nothing is
        // no failure.
        EXPECT_EQ(c.dataEnd ? SendEscSeqDataEnd(pdev.get()) : SendEscSeqPage(pdev.get()), 0);
        EXPECT_EQ(Sent(pdev.get()), c.bytes) << c.title << " page " << c.page << (c.dataEnd ? " end" : "");
    }
}

TEST_F(EscSeqTest, MissingBinaryAndHugeFiles) {
    auto pdev = Page("Big", 1);
    // A file that is not there gives -1, in contrast to the 0 of a file that is there but holds
    // nothing usable.
    EXPECT_EQ(SendEscSeqPage(pdev.get()), -1);
    EXPECT_EQ(Sent(pdev.get()), "");

    std::string binary;
    // Adding i / 13 makes the pattern repeat after 13 x 256 = 3328 bytes instead of 256, and the
    // bytes are the same in each run.
    for (int i = 0; i < 65536; ++i) binary += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    plant("C:\\WINDOWS\\ESCSEQ.DEF", binary);
    EXPECT_EQ(SendEscSeqPage(pdev.get()), 0);
    EXPECT_EQ(SendEscSeqDataEnd(pdev.get()), 0);
    // What the noise may have sent is thrown away here, so that it cannot mix with the next
    // comparison.
    Sent(pdev.get());

    const std::string big(100 * 1024, 'x');
    // The 100 KB string is followed by a file name of 5000 characters and a number of 300 digits
    // that runs into the end of the file, without DEFEND. The string must arrive whole and the two
    // tails must add nothing.
    plant("C:\\WINDOWS\\ESCSEQ.DEF", "DEFSTART TITLE \"Big\" PAGE A \"" + big + "\"#" + std::string(5000, 'n') + "#@" +
                                         std::string(300, '9'));
    EXPECT_EQ(SendEscSeqPage(pdev.get()), 0);
    EXPECT_EQ(Sent(pdev.get()), big);
    EXPECT_EQ(pdev->stream.wOutStatus, 1);
}

// In these rows 0x20 lets the macro be called and 0x10 ties the call to overlayPage: with 0x30 and
// page 3 chosen, page 2 sends nothing. Bit 0 changes the closing sequence, 1x10X against
// 1x1038x8X.
TEST_F(EscSeqTest, OverlayMacroBytes) {
    struct Case {
        const char* what;
        BYTE flags;
        std::int16_t id;
        BYTE overlayPage;
        std::int16_t page;
        BYTE hpgl;
        void (*call)(PDEVICE*);
        std::string bytes;
    } cases[] = {
        {"begin", 0x02, 7, 0, 1, 0, &BeginOverlayMacro, "\x1B&f7y0X"},
        {"begin, negative id", 0x02, -5, 0, 1, 0, &BeginOverlayMacro, "\x1B&f-5y0X"},
        {"end, variant", 0x03, 7, 0, 1, 0, &EndOverlayMacro, "\x1B&f1x1038x8X"},
        {"end", 0x02, 7, 0, 1, 0, &EndOverlayMacro, "\x1B&f1x10X"},
        {"stop at the job's end", 0x02, 7, 0, 1, 0, &EndOverlayMacroRecording, "\x1B&f1x8X"},
        {"call every page", 0x20, 7, 0, 2, 0, &CallOverlayMacro, "\x1B&f7y3X"},
        {"call on page 3 only, page 2", 0x30, 7, 3, 2, 0, &CallOverlayMacro, ""},
        {"call on page 3 only, page 3", 0x30, 7, 3, 3, 0, &CallOverlayMacro, "\x1B&f7y3X"},
        {"call in HP-GL/2 mode", 0x20, 7, 0, 1, 1, &CallOverlayMacro, "\x1B*r32767S\x1B&f7y3X"},
    };
    for (const auto& c : cases) {
        auto pdev = Page("", c.page);
        pdev->mode.bOverlayFlags = c.flags;
        pdev->mode.wOverlayMacroId = c.id;
        pdev->mode.bOverlayPage = c.overlayPage;
        pdev->page.bHpgl2 = c.hpgl;
        c.call(pdev.get());
        EXPECT_EQ(Sent(pdev.get()), c.bytes) << c.what;
        // Ending the macro also has to clear the record flag in the device's mode, which the sent
        // bytes alone would not show.
        if (c.call == &EndOverlayMacro) {
            EXPECT_EQ(pdev->mode.bOverlayFlags & kOverlayRecord, 0) << c.what;
        }
    }
}

// A combo box that keeps what it is given.
std::vector<std::string> gItems;
win::LRESULT ComboProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == CB_ADDSTRING) {
        gItems.emplace_back(reinterpret_cast<const char*>(lp));
        // The zero-based index of the new entry, as a real combo box answers CB_ADDSTRING.
        return static_cast<win::LRESULT>(gItems.size() - 1);
    }
    return win::DefWindowProc(hwnd, msg, wp, lp);
}

TEST_F(EscSeqTest, TitlesOfTheOverlayDialog) {
    gItems.clear();
    win::WNDCLASS wc{};
    wc.lpfnWndProc = &ComboProc;
    wc.lpszClassName = "TestCombo";
    ASSERT_NE(win::RegisterClass(&wc), 0);
    const win::HWND dialog = win::CreateWindow("TestCombo", "Overlays", win::WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, 0, nullptr);
    // For a child window the menu argument carries the control id, by which the fill can find the
    // combo box in the dialog.
    const win::HWND combo = win::CreateWindow("TestCombo", "", win::WS_CHILD, 0, 0, 100, 100, dialog,
                                              static_cast<win::HMENU>(kEscSeqCombo), 0, nullptr);
    ASSERT_NE(combo, 0);

    EXPECT_EQ(FillEscSeqTitles(dialog), -1);
    EXPECT_FALSE(win::IsWindowEnabled(combo));
    EXPECT_TRUE(gItems.empty());

    // The failed fill has disabled the box. It is enabled by hand here, so the later check shows
    // that a successful fill leaves it so.
    win::EnableWindow(combo, win::TRUE);
    // Titles are listed without needing a PAGE section. The 40 letters are cut to 24, and the last
    // title, which has no closing quote, is left out.
    plant("C:\\WINDOWS\\ESCSEQ.DEF", "DEFSTART TITLE \"Memorandum\" DEFEND DEFSTART TITLE \"" +
                                         std::string(40, 'T') + "\" DEFEND DEFSTART TITLE \"Memo2\" DEFEND "
                                         "DEFSTART TITLE \"unterminated");
    EXPECT_EQ(FillEscSeqTitles(dialog), 0);
    EXPECT_EQ(gItems, (std::vector<std::string>{"(None)", "Memorandum", std::string(24, 'T'), "Memo2"}));
    EXPECT_TRUE(win::IsWindowEnabled(combo));
    win::DestroyWindow(dialog);
}

}  // namespace
}  // namespace morvexa
