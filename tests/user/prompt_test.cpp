// The scripted user: boxes answered by the script, unexpected boxes and idle
// loops failing with a dump instead of hanging, script steps feeding a loop.
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "tests/user/fixture.h"

using namespace win;
using user::Match;

namespace {

// Puts up boxes, prompts and message loops with no person present, and checks what they return and
// what the layer records. A test queues its script steps first and then makes the call that uses
// them up, in the order they were queued. Results are read back from the logs of prompts, beeps
// and help calls. A test that provokes a failure must take it with failures(), because the
// fixture's TearDown turns what is left into a test failure.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Adds no handling of its own, so the results come from the layer and not from a reaction of the
// window.
LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

class PromptTest : public usertest::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = 0x0101;
        wc.lpszClassName = "Owner";
        RegisterClass(&wc);
    }
};

TEST_F(PromptTest, ScriptedAnswersAndTheLog) {
    HWND owner = CreateWindow("Owner", "Main", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0x0101, nullptr);
    // One step answers one box, in this order, from strict to loose: exact text, caption and
    // style; then a pattern, where "Port * busy" fits "Port LPT2 busy"; then anything at all.
    user::ExpectBox(Match::Exact("Not enough memory"), Match::Exact("Warning"), MB_OK | MB_ICONHAND | MB_SYSTEMMODAL, IDOK);
    user::ExpectBox(Match::Glob("Port * busy"), Match::Any(), IDRETRY);
    user::ExpectBox(Match::Any(), Match::Any(), IDCANCEL);
    EXPECT_EQ(MessageBox(0, "Not enough memory", "Warning", MB_OK | MB_ICONHAND | MB_SYSTEMMODAL), IDOK);
    EXPECT_EQ(MessageBox(owner, "Port LPT2 busy", "KT on LPT2:", MB_ICONERROR | MB_RETRYCANCEL), IDRETRY);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner is enabled again after the box";
    EXPECT_EQ(MessageBox(0, "\x93quoted\x94\r\n", nullptr, MB_RETRYCANCEL), IDCANCEL);

    const auto& log = user::Prompts();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].owner, owner);
    EXPECT_EQ(log[1].caption, "KT on LPT2:");
    EXPECT_EQ(log[1].style, MB_ICONERROR | MB_RETRYCANCEL);
    EXPECT_EQ(log[2].text, "\x93quoted\x94\r\n") << "the exact bytes";
    EXPECT_EQ(log[2].caption, "Error") << "a NULL caption shows \"Error\"";
    for (auto& r : log) EXPECT_TRUE(r.scripted);
    // Nothing is left over, so each of the three boxes used up exactly one step.
    EXPECT_EQ(user::ScriptStepsLeft(), 0u);
}

TEST_F(PromptTest, OwnerIsDisabledWhileTheBoxIsUp) {
    HWND owner = CreateWindow("Owner", "Main", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0x0101, nullptr);
    // Starts out true, so the EXPECT_FALSE below holds only if the step really ran and found the
    // owner disabled.
    static bool enabled_during = true;
    // The call has to be queued ahead of the answer: it then runs while the box is still waiting.
    // Behind the answer it would come too late to see the disabled owner.
    user::ScriptCall("look at the owner", [owner] { enabled_during = IsWindowEnabled(owner); });
    user::ExpectBox(Match::Any(), Match::Any(), IDYES);
    EXPECT_EQ(MessageBox(owner, "Save?", "Q", MB_YESNO), IDYES);
    EXPECT_FALSE(enabled_during);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(PromptTest, FailuresEndTheBoxInsteadOfLooping) {
    struct Case {
        const char* name;
        // When false, no expectation is queued, and scripted_answer and expected_text go unused.
        bool script;
        UINT style;
        INT scripted_answer;
        const char* expected_text;
        INT result;  // what the box gives back when it fails: the way out
        const char* reason;
    };
    // The result is the button that gives up: Cancel of Retry/Cancel, No of Yes/No, and OK where
    // it is the only button.
    const Case cases[] = {
        {"unexpected box", false, MB_RETRYCANCEL, 0, "Printer busy", IDCANCEL, "the script has no answer"},
        {"answer not offered", true, MB_OK, IDRETRY, "Printer busy", IDOK, "does not offer the script's answer IDRETRY"},
        {"other text", true, MB_YESNO, IDYES, "Something else", IDNO, "the text differs"},
    };
    for (const Case& c : cases) {
        // A failure leaves the session winding down, which changes how later boxes are answered,
        // so each case starts on a fresh layer.
        win::reset_layer();
        if (c.script) user::ExpectBox(Match::Exact(c.expected_text), Match::Any(), c.scripted_answer);
        // A Retry loop around a box: with nobody to answer it would spin for ever.
        int shown = 0;
        INT r;
        do {
            r = MessageBox(0, "Printer busy", "KT on LPT1:", c.style);
            ++shown;
        } while (r == IDRETRY && shown < 100);
        EXPECT_EQ(r, c.result) << c.name;
        // One showing proves that the failed box did not answer Retry. The bound of 100 only keeps
        // a wrong answer from hanging the test.
        EXPECT_EQ(shown, 1) << c.name;
        auto f = failures();
        ASSERT_EQ(f.size(), 1u) << c.name;
        EXPECT_TRUE(contains(f[0], "unexpected MessageBox")) << f[0];
        EXPECT_TRUE(contains(f[0], c.reason)) << f[0];
        EXPECT_TRUE(contains(f[0], "\"Printer busy\"")) << f[0];
        EXPECT_TRUE(contains(f[0], "session dump")) << f[0];
    }
}

// After a failure the session winds down on way-out answers. A loop that
// shows its question again until the user confirms the cancel would spin on
// the one way out ("No" to the confirmation) and fill the memory with its
// log: a box that comes back gets its next button, so the loop ends.
TEST_F(PromptTest, RepeatedBoxWhileWindingDownGetsItsOtherButton) {
    EXPECT_EQ(MessageBox(0, "Printer busy", "KT on LPT1:", MB_OK), IDOK);  // unexpected: the session winds down
    int rounds = 0;
    std::vector<INT> confirmations;
    for (; rounds < 100; ++rounds) {
        // (The question the user would cancel, a dialog, keeps its Cancel.)
        confirmations.push_back(MessageBox(0, "Do you really want to cancel?", "Q", MB_YESNO | MB_DEFBUTTON2));
        if (confirmations.back() == IDYES) break;
    }
    // The first pass gets No and counts up to 1; the second gets Yes and breaks before the
    // increment, so two answers go with a count of 1.
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(confirmations, (std::vector<INT>{IDNO, IDYES}));
    // Only the box that started the winding down is reported; the unscripted confirmations after
    // it add no failures.
    EXPECT_EQ(failures().size(), 1u);
}

TEST_F(PromptTest, LenientModeAnswersTheDefaultButton) {
    user::SetAnswerMode(user::AnswerMode::lenient);
    // The buttons stand in the order Yes, No, Cancel, so MB_DEFBUTTON2 makes No the default.
    EXPECT_EQ(MessageBox(0, "Continue?", "Q", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    user::ExpectBox(Match::Any(), Match::Any(), IDCANCEL);
    // The default here would be Yes, so Cancel can only have come from the script.
    EXPECT_EQ(MessageBox(0, "Continue?", "Q", MB_YESNOCANCEL), IDCANCEL) << "the script still answers when it can";
    ASSERT_EQ(user::Prompts().size(), 2u);
    EXPECT_FALSE(user::Prompts()[0].scripted);
    EXPECT_TRUE(failures().empty());
}

TEST_F(PromptTest, IdleLoopFailsWithADump) {
    HWND w = CreateWindow("Owner", "Lonely", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0x0101, nullptr);
    // This timer cannot end the wait below, since WM_TIMER is outside the loop's WM_USER filter.
    // It does appear in the dump.
    SetTimer(w, 3, 1000, nullptr);
    MSG m;
    // A loop that waits for a message nobody sends: it ends with a failure.
    int loops = 0;
    while (GetMessage(&m, 0, WM_USER, WM_USER)) ++loops;
    EXPECT_EQ(loops, 0);
    auto f = failures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(contains(f[0], "a message loop would wait for ever")) << f[0];
    EXPECT_TRUE(contains(f[0], "title \"Lonely\"")) << f[0];
    EXPECT_TRUE(contains(f[0], "timer id 3")) << f[0];
}

TEST_F(PromptTest, BusyPeekLoopCountsAsIdle) {
    // A loop that spins without yielding has to be caught just like one that yields.
    for (UINT16 flags : {PM_REMOVE, static_cast<UINT16>(PM_REMOVE | PM_NOYIELD)}) {
        win::reset_layer();
        user::SetIdlePeekLimit(500);
        MSG m;
        long spins = 0;
        for (;;) {
            if (PeekMessage(&m, 0, 0, 0, flags)) {
                // WM_QUIT is the only way out of this loop, so the test ends only if the idle
                // limit makes the layer deliver one.
                if (m.message == WM_QUIT) break;
            }
            ++spins;
        }
        // The peek that brings WM_QUIT is not counted as a spin: if it is the 500th, 499 went
        // before it.
        EXPECT_GE(spins, 499) << flags;
        auto f = failures();
        ASSERT_EQ(f.size(), 1u) << flags;
        EXPECT_TRUE(contains(f[0], "PeekMessage loop")) << f[0];
    }
}

TEST_F(PromptTest, ScriptStepsFeedAWaitingLoop) {
    HWND w = CreateWindow("Owner", "Main", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0x0101, nullptr);
    SetTimer(w, 1, 500, nullptr);
    SetFocus(w);  // keys go to the focus window
    user::ScriptPost(w, WM_USER, 1, 0);
    user::ScriptAdvance(400);  // not yet due
    // 400 + 100 reaches the 500 ms interval, so the timer message and all that follows carry time
    // 500.
    user::ScriptAdvance(100);
    user::ScriptKey(VK_SHIFT, true);
    user::ScriptKey('A', true);
    user::ScriptCall("end the loop", [] { PostQuitMessage(5); });
    std::vector<std::string> got;
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
        got.push_back(std::to_string(m.message) + "@" + std::to_string(m.time - kClockStartTicks));
        // TranslateMessage adds a WM_CHAR for the letter but none for Shift, so two key presses
        // give three entries. Nothing is dispatched, as the loop only records.
        TranslateMessage(&m);
        if (m.message == WM_CHAR) {
            EXPECT_EQ(m.wParam, 'A') << "shift held";
        }
    }
    EXPECT_EQ(m.wParam, 5);
    EXPECT_EQ(got, (std::vector<std::string>{std::to_string(WM_USER) + "@0", std::to_string(WM_TIMER) + "@500",
                                             std::to_string(WM_KEYDOWN) + "@500", std::to_string(WM_KEYDOWN) + "@500",
                                             std::to_string(WM_CHAR) + "@500"}));
    EXPECT_TRUE(failures().empty());
}

TEST_F(PromptTest, OtherPromptsAndHelp) {
    // The last argument is the text the scripted user types, which AskUser hands back through its
    // path pointer.
    user::ExpectPrompt(user::PromptKind::file_name, 0, IDOK, "C:\\OUT.PRN");
    std::string path;
    EXPECT_EQ(user::AskUser(user::PromptKind::file_name, 0, "Output file", "Print to File", 0, 0, &path), IDOK);
    EXPECT_EQ(path, "C:\\OUT.PRN");
    user::ExpectPrompt(user::PromptKind::dialog, 0x40, IDCANCEL);
    EXPECT_EQ(user::AskUser(user::PromptKind::dialog, 0, "", "", 0, 0x40, nullptr), IDCANCEL);

    MessageBeep(MB_ICONEXCLAMATION);
    ASSERT_EQ(user::Beeps().size(), 1u);
    EXPECT_EQ(user::Beeps()[0].type, MB_ICONEXCLAMATION);
    // Pairs of control id and help context, closed by a pair of zeros. The 99s after it must not
    // show up in the recorded ids.
    const DWORD ids[] = {101, 5001, 102, 5002, 0, 0, 99, 99};
    EXPECT_TRUE(WinHelp(0, "morvexa.hlp", HELP_WM_HELP, reinterpret_cast<std::uintptr_t>(ids)));
    EXPECT_TRUE(WinHelp(0, "morvexa.hlp", HELP_CONTEXT, 4711));
    ASSERT_EQ(user::HelpCalls().size(), 2u);
    EXPECT_EQ(user::HelpCalls()[0].ids, (std::vector<std::pair<DWORD, DWORD>>{{101, 5001}, {102, 5002}}));
    EXPECT_EQ(user::HelpCalls()[1].data, 4711u);
}

}  // namespace
