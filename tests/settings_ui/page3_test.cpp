// The device page on both hosts by real input: the maintenance jobs, the
// minutes that must be set before the page is left, and the administrator
// lock applied to the edited record and stored at once.
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/ui/lockrecord.h"
#include "driver/ui/pages.h"
#include "platform/spooler/spooler.h"
#include "tests/settings_ui/fixture.h"

namespace morvexa::test {
namespace {

using namespace win::user;
using win::user::Match;

// The record is looked up through currentPage on each call, so the reference follows the page that
// is current at that moment. It is the live record: a write changes the settings being edited,
// which the tests use to set start values. Call it from a scripted step, while the settings are
// open.
PrivateDevMode& Edited() { return *PageSettingsOf(gModule.settings.frame.currentPage).record; }

constexpr const char kSheet[] = "Varnock KT-9050K series on LPT1: Properties";
// The literal is split after the first escape because a hex escape takes in every hex digit that
// follows: unsplit, the E would be read as part of the number. The second escape is followed by a
// percent sign and needs no split.
constexpr const char kPurge[] = "\x1B" "E\x1B%-12345X@PJL EXECUTE PURGE\r\n";

// The host fixture is the base class and depends on T, so the typed test bodies must reach its
// members through this->.
template <class T>
class Page3 : public T {};
using Hosts = ::testing::Types<SettingsUi31, SettingsUi95>;
TYPED_TEST_SUITE(Page3, Hosts);

// The device page's tab from page 1, on either host.
template <class T>
void ToDevicePage(T* t) {
    // Sheet tabs count from 0: index 2 here matches IDC_P1_TAB3, as index 3 matches IDC_P3_TAB4
    // further down.
    if (t->Windows95()) ScriptSheetTab(kSheet, 2);
    else ScriptClick(Ctl(morvexlx::IDC_P1_TAB3));
}
template <class T>
void CancelSettings(T* t) {
    // The sheet has one Cancel for all its pages, but on the frame the button clicked is page 3's
    // own, so that page must still be current.
    if (t->Windows95()) ScriptClick(Ctl(win::IDCANCEL));
    else ScriptClick(Ctl(morvexlx::IDC_P3_CANCEL));
}

// Reads pages[0] directly, so the text can be checked while the device page is the current one.
// The buffer holds seven characters and the terminator.
std::string Page1CopiesText() {
    char text[8] = {};
    win::GetDlgItemText(gModule.settings.frame.pages[0], morvexlx::IDC_P1_COPIES, text, sizeof text);
    return text;
}
bool Page1CopiesTabStop() {
    const win::HWND edit = win::GetDlgItem(gModule.settings.frame.pages[0], morvexlx::IDC_P1_COPIES);
    return (win::GetWindowLong(edit, win::GWL_STYLE) & win::WS_TABSTOP) != 0;
}

// On the sheet the layer routes no click to a page created after the sheet
// opened (it lies below the tab control), so the clicks run on the frame.
using Page3Frame = SettingsUi31;

TEST_F(Page3Frame, ThePurgePictureSpoolsItsJobAndFailuresLeaveNone) {
    struct Case {
        const char* what;
        // Run as a step after the page is reached and just before the picture is clicked, so the
        // fault meets the purge job and not the opening of the settings.
        std::function<void()> fault;
        bool delivered;
    };
    const Case cases[] = {
        {"plain", [] {}, true},
        {"the write fails", [] { win::spool::FailWrite(1, -1); }, false},
        {"the job cannot be opened", [] { win::spool::FailOpenJob(win::SP_ERROR); }, false},
    };
    for (const Case& c : cases) {
        // The job list keeps growing over the cases, so the jobs from this index on are the ones
        // of the current case.
        const std::size_t before = win::spool::Jobs().size();
        const SettingsRun run = this->Open([&] {
            ToDevicePage(this);
            ScriptCall("fault", c.fault);
            ScriptClick(Ctl(morvexlx::IDC_P3_MAINT3));
            CancelSettings(this);
        });
        EXPECT_EQ(run.result, win::IDCANCEL) << c.what;
        const auto delivered = win::spool::DeliveredJobs("LPT1");
        std::vector<const win::spool::JobRecord*> fresh;
        for (std::size_t i = before; i < win::spool::Jobs().size(); ++i) fresh.push_back(&win::spool::Jobs()[i]);
        if (c.delivered) {
            ASSERT_EQ(fresh.size(), 1u) << c.what;
            const auto bytes = win::spool::JobBytes(*fresh[0]);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(kPurge)) << c.what;
            EXPECT_EQ(fresh[0]->output, "LPT1:");
        } else {
            // A failed case may leave a job record or none at all; what must not appear is one in
            // the closed state.
            for (const auto* j : fresh) EXPECT_NE(j->state, win::spool::JobState::closed) << c.what;
        }
        EXPECT_TRUE(win::spool::OpenJobs().empty()) << c.what;
    }
}

TYPED_TEST(Page3, SleepMinutesOfZeroAreSetToThirtyAndThePageStays) {
    std::vector<std::string> seen;
    const SettingsRun run = this->Open([&] {
        ToDevicePage(this);
        // The high bit is set and the minutes in the lower bits are 0, the value that may not be
        // left behind.
        ScriptCall("minutes 0", [] { Edited().bSleepMinutes = 0x80; });
        if (this->Windows95()) ScriptSheetTab(kSheet, 3);
        else ScriptClick(Ctl(morvexlx::IDC_P3_TAB4));
        ExpectBox(Match::Exact("The value is outside the allowed range. Please enter it again."),
                  Match::Exact("Sleep time"), win::MB_ICONERROR, win::IDOK);
        ScriptCall("stayed", [&] {
            // Only the minutes are replaced and the high bit stays: 0x80 | 30 is 0x9E.
            EXPECT_EQ(Edited().bSleepMinutes, 0x80 | 30);
            EXPECT_EQ(gModule.settings.frame.currentPage,
                      this->Windows95() ? gModule.settings.frame.currentPage : gModule.settings.frame.pages[2]);
            EXPECT_TRUE(win::IsWindowVisible(gModule.settings.frame.currentPage));
            char text[8] = {};
            win::GetDlgItemText(gModule.settings.frame.currentPage, morvexlx::IDC_P3_SLEEP_MINUTES, text, sizeof text);
            seen.push_back(text);
        });
        CancelSettings(this);
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
    // Also proves that the scripted check ran once: had it been skipped, the list would be empty.
    EXPECT_EQ(seen, std::vector<std::string>{"30"});
}

TEST_F(Page3Frame, TheLockAppliesToTheRecordAndIsStoredAtOnce) {
    constexpr const char* kLock = "Administrator Lock";
    constexpr const char* kNew = "New Password";
    PrivateDevMode before{};
    const SettingsRun run = this->Open([&] {
        ToDevicePage(this);
        ScriptCall("before", [&] {
            // Start values that all differ from what the lock forces, so each change shows: copies
            // 3 to 1, colour to monochrome, colour mode 127 to 0.
            Edited().dmCopies = 3;
            Edited().dmColor = DMCOLOR_COLOR;
            Edited().wColorMode = 127;
            before = Edited();
        });
        ScriptClick(Ctl(morvexlx::IDC_P3_LOCK));
        ScriptClick(Ctl(morvexlx::IDC_LK_BUTTON1, kLock));
        // The password is entered twice in the nested dialog, which must be closed with OK before
        // the check boxes of the lock dialog are clicked.
        ScriptType(Ctl(morvexlx::IDC_NP_PASSWORD, kNew), "Alpha1");
        ScriptType(Ctl(morvexlx::IDC_NP_CONFIRM, kNew), "Alpha1");
        ScriptClick(Ctl(win::IDOK, kNew));
        ScriptClick(Ctl(morvexlx::IDC_LK_CHECK1, kLock));
        ScriptClick(Ctl(morvexlx::IDC_LK_CHECK3, kLock));
        ScriptClick(Ctl(win::IDOK, kLock));
        ScriptCall("applied", [&] {
            EXPECT_EQ(Edited().dmCopies, 1);
            // The old count is kept in the record beside the forced one; the undo step below
            // expects this 3 back in dmCopies.
            EXPECT_EQ(Edited().wCopiesBeforeLock, 3);
            EXPECT_EQ(Edited().dmColor, DMCOLOR_MONOCHROME);
            EXPECT_EQ(Edited().wColorBeforeLock, DMCOLOR_COLOR);
            EXPECT_EQ(Edited().wColorMode, 0);
            EXPECT_EQ(gModule.adminLock.bLockBusy, 0);
            // Page 1 shows the one copy and takes no tab into its copies.
            EXPECT_EQ(Page1CopiesText(), "1");
            EXPECT_FALSE(Page1CopiesTabStop());
        });
        // Undone again: the copies come back.
        ScriptClick(Ctl(morvexlx::IDC_P3_LOCK));
        // With a password set, the second visit enters it and presses the second button before the
        // check box is changed.
        ScriptType(Ctl(morvexlx::IDC_LK_PASSWORD, kLock), "Alpha1");
        ScriptClick(Ctl(morvexlx::IDC_LK_BUTTON2, kLock));
        // The same click now clears the first box. The third stays checked, so the copies are
        // released while monochrome remains in force.
        ScriptClick(Ctl(morvexlx::IDC_LK_CHECK1, kLock));
        ScriptClick(Ctl(win::IDOK, kLock));
        ScriptCall("undone", [&] {
            EXPECT_EQ(Edited().dmCopies, 3);
            EXPECT_EQ(Edited().dmColor, DMCOLOR_MONOCHROME);
            EXPECT_EQ(Page1CopiesText(), "3");
            EXPECT_TRUE(Page1CopiesTabStop());
        });
        CancelSettings(this);
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
    // Stored although the settings were cancelled: hashed, monochrome only.
    const std::string file = this->read_file("C:\\WINDOWS\\SYSTEM\\vkcolor.dat");
    // The file is two bytes longer than the 48-byte record; only the record is copied out and
    // unscrambled, in place.
    ASSERT_EQ(file.size(), 50u);
    std::uint8_t record[48];
    std::memcpy(record, file.data(), 48);
    UnscrambleLockRecord(record);
    // The flags as left by the second visit, with the copies restriction already gone. The same
    // value holds the colour at monochrome in the graphics page's test.
    EXPECT_EQ(record[4], 0x84);
    EXPECT_EQ(record[5], kLockFormHashed);
    EXPECT_EQ(file.find("Alpha1"), std::string::npos);
}

}  // namespace
}  // namespace morvexa::test
