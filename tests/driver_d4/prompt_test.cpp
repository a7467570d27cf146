// The prompt dialogs of the job output, shown from the language library and
// answered by clicks: which template a request shows, the generic prompt's
// caption and text, topmost and system-modal boxes, and their owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/copies.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/user/layer.h"
#include "tests/driver_d4/fixture.h"

namespace morvexa {
namespace {

using win::user::ScriptCall;
using win::user::ScriptClick;

// Shows the driver's prompt boxes for real and answers them by script, because a modal box does
// not return until somebody clicks. NoteAndClick queues two steps ahead of the call: one describes
// the open box as a line of text in Seen, the other presses the answer. The tests then compare
// that line and the value ShowPromptDialog returns. Seen is shared by all the tests, so it has to
// be cleared before each box.
class PromptTest : public test::DriverTest {};

// A list at function scope can be reached from the scripted step, which captures nothing.
std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
}

// Notes the open box: which picture or text it holds, its caption, whether
// it is topmost, system-modal and owned; then clicks `answer`.
void NoteAndClick(std::int16_t answer) {
    ScriptCall("note", [] {
        const win::HWND box = win::GetActiveWindow();
        std::string s;
        // The ids of all the pictures found are joined, so a box holding two of them would give a
        // string that matches no row.
        for (int id = 10825; id <= 10829; ++id)
            if (win::GetDlgItem(box, static_cast<win::INT16>(id))) s += std::to_string(id);
        char text[256] = {};
        if (win::GetDlgItem(box, 32001)) {
            win::GetDlgItemText(box, 32001, text, sizeof text);
            s += std::string("text \"") + text + "\"";
        }
        win::GetWindowText(box, text, sizeof text);
        s += std::string(" caption \"") + text + "\"";
        // The marks are added in a fixed order, topmost, system-modal, owned, because the table
        // compares the whole line.
        if (win::GetWindowLong(box, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST) s += " topmost";
        if (win::GetSysModalWindow() == box) s += " system-modal";
        if (win::GetWindow(box, win::GW_OWNER)) s += " owned";
        Seen().push_back(s);
    });
    ScriptClick(win::user::Ctl(answer));
}

TEST_F(PromptTest, EachRequestShowsItsTemplate) {
    // Request 0 shows 10826 upright and 10827 in landscape, 0x40 shows 10828 and 10829, and 3
    // shows 10825 for both. With 8 pages per sheet, 0x40 falls back to the upright picture despite
    // landscape. The high bit adds system-modal and leaves the choice alone; 0x8040 needs the cast
    // because it does not fit a signed 16-bit value and is stored as -32704.
    const struct {
        std::int16_t request;
        bool landscape;
        int pagesPerSheet;
        std::int16_t answer;
        const char* seen;
    } cases[] = {
        {0, false, 1, win::IDOK, "10826 caption \"Manual Duplex\" topmost"},
        {0, true, 1, win::IDOK, "10827 caption \"Manual Duplex\" topmost"},
        {0, true, 2, win::IDOK, "10827 caption \"Manual Duplex\" topmost"},
        {0x40, false, 1, win::IDCANCEL, "10828 caption \"Manual Duplex\" topmost"},
        {0x40, true, 4, win::IDOK, "10829 caption \"Manual Duplex\" topmost"},
        {0x40, true, 8, win::IDOK, "10828 caption \"Manual Duplex\" topmost"},  // not a fitted layout
        {3, false, 1, win::IDOK, "10825 caption \"Manual Duplex\" topmost"},
        {3, true, 1, win::IDCANCEL, "10825 caption \"Manual Duplex\" topmost"},
        {static_cast<std::int16_t>(0x8040), true, 1, win::IDOK,
         "10829 caption \"Manual Duplex\" topmost system-modal"},
    };
    for (const auto& c : cases) {
        Seen().clear();
        auto pdev = Device();
        // The orientation is read from the device's magic number, so that is what a row has to
        // set.
        pdev->wMagic = c.landscape ? kMagicLandscape : kMagicPortrait;
        pdev->page.wPagesPerSheet = static_cast<WORD>(c.pagesPerSheet);
        NoteAndClick(c.answer);
        EXPECT_EQ(ShowPromptDialog(pdev.get(), c.request), c.answer) << c.request;
        EXPECT_EQ(Seen(), std::vector<std::string>{c.seen}) << c.request << (c.landscape ? " landscape" : "");
        EXPECT_EQ(win::GetSysModalWindow(), 0) << "a closed box is system-modal no more";
    }
}

TEST_F(PromptTest, TheGenericPromptTakesCaptionAndTextFromItsRecord) {
    Seen().clear();
    auto pdev = Device();
    PromptRecord record{kPromptTemplateGeneric, 0, 1154, 423};
    NoteAndClick(win::IDCANCEL);
    EXPECT_EQ(ShowPromptDialog(pdev.get(), &record), win::IDCANCEL);
    ASSERT_EQ(Seen().size(), 1u);
    // A search that may match at position 0 alone is a test for how the line begins, which shows
    // that the box holds the text control and none of the pictures.
    EXPECT_EQ(Seen()[0].rfind("text \"", 0), 0u) << Seen()[0];
    EXPECT_NE(Seen()[0].find("caption \"Varnock KT-9050K\" topmost"), std::string::npos) << Seen()[0];
    // No window was active, so there is no owner to enter in the record.
    EXPECT_EQ(record.hwndOwner, 0);
}

win::LRESULT PlainWindow(win::HWND h, win::UINT16 m, win::UINT16 w, win::LPARAM l) { return win::DefWindowProc(h, m, w, l); }

// An application's window owns the box; the status program's does not, so
// the box is not hidden or disabled with it.
TEST_F(PromptTest, TheActiveWindowOwnsTheBoxUnlessItIsTheStatusProgram) {
    for (const char* cls : {"AppFrame", "vkstatus"}) {
        win::WNDCLASS wc{};
        wc.lpfnWndProc = &PlainWindow;
        wc.lpszClassName = cls;
        // The class and the window are given the same instance, which is not 0, as for the window
        // of a separate program.
        wc.hInstance = 0x0100;
        ASSERT_NE(win::RegisterClass(&wc), 0);
        const win::HWND w = win::CreateWindow(cls, "Window", win::WS_OVERLAPPED | win::WS_VISIBLE, 0, 0, 300, 200,
                                              0, 0, 0x0100, nullptr);
        win::SetActiveWindow(w);
        Seen().clear();
        auto pdev = Device();
        PromptRecord record{kPromptTemplateGeneric, 0, 1154, 423};
        NoteAndClick(win::IDOK);
        EXPECT_EQ(ShowPromptDialog(pdev.get(), &record), win::IDOK);
        // ShowPromptDialog writes the owner it chose back into the record, so the choice can be
        // checked after the box has gone.
        EXPECT_EQ(record.hwndOwner, std::string(cls) == "vkstatus" ? 0 : w) << cls;
        ASSERT_EQ(Seen().size(), 1u);
        EXPECT_EQ(Seen()[0].find("owned") != std::string::npos, std::string(cls) != "vkstatus") << Seen()[0];
        // Both rounds run in one setup. The window has to go before the next is made, or two of
        // them would be candidates for the active one.
        win::DestroyWindow(w);
    }
}

}  // namespace
}  // namespace morvexa
