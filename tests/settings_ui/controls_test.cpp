// The driver's control classes through real input in a small dialog of their
// own: the spin (steps, limits, the private messages, press and repeat on the
// virtual clock, capture), the frame panel's numbers, the bitmap control's
// fitting, and the subclassing that reports focus and hover as command 91.
#include "driver/ui/controls.h"
#include "driver/ui/toolkit.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/settings_ui/dialog_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace win;
using namespace dlgtest;
using module::DialogItem;
using morvexa::SpinOf;

// The eight frame panels of one test take ids 60 to 67 (kFrame plus the case index), which keeps
// them clear of the spin's 50.
constexpr WORD kSpin = 50, kFrame = 60;

// Builds a stock item with class 0 and then gives it a window class name, so one template can hold
// the driver's own classes next to the system ones.
DialogItem custom(const char* cls, WORD id, DWORD style, INT16 x, INT16 y, INT16 cx, INT16 cy, std::string text) {
    DialogItem it = item(0, id, style, x, y, cx, cy, std::move(text));
    it.class_name = cls;
    return it;
}

using ControlsTest = settingstest::DriverDialogTest;

// Looks the dialog up again on every call. The scripted steps are queued before run() creates the
// window, so no handle could be captured at that point.
HWND dlg() { return user::Resolve(user::Win()); }

// Logs what the owner hears from the spin: "v CODE POS".
BOOL16 SpinOwner(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: return TRUE;
        case WM_VSCROLL:
        case WM_HSCROLL:
            // The position is the low word of lp, read as signed 16 bits so that a value below
            // zero would print with its sign. "v 5 10" is a WM_VSCROLL with code 5 at position 10.
            Log().push_back(std::string(msg == WM_VSCROLL ? "v " : "h ") + std::to_string(wp) + " " +
                            std::to_string(static_cast<INT16>(LOWORD(lp))));
            return TRUE;
        case WM_COMMAND:
            // Only Cancel ends the dialog; any other command is swallowed as handled.
            if (wp == IDCANCEL) EndDialog(h, IDCANCEL);
            return TRUE;
        default: return FALSE;
    }
}

// A point of the spin's first (upper) or second (lower) half, on the screen.
std::pair<INT32, INT32> half(int which) {
    // A RECT's bottom lies one past the last row, so bottom - 3 is the third row from the end,
    // just as top + 2 is the third from the start. Both points therefore stay clear of the edge
    // and of the line between the halves.
    face16::RECT r{};
    GetWindowRect(GetDlgItem(dlg(), kSpin), &r);
    const INT32 x = (r.left + r.right) / 2;
    const INT32 y = which == 1 ? r.top + 2 : r.bottom - 3;
    return {x, y};
}

// The point is worked out inside the queued step, because the spin has no rectangle until the
// dialog is up. Button input goes through the screen position, so the spin gets it as it would a
// real click.
void press(int which) {
    user::ScriptCall("press", [which] {
        auto [x, y] = half(which);
        user::MouseInput(WM_LBUTTONDOWN, x, y, 0);
    });
}
// Each press needs its release: a held button keeps the capture and goes on stepping once the
// virtual clock moves.
void release(int which) {
    user::ScriptCall("release", [which] {
        auto [x, y] = half(which);
        user::MouseInput(WM_LBUTTONUP, x, y, 0);
    });
}
void call(const char* what, std::function<void()> fn) { user::ScriptCall(what, std::move(fn)); }
void note(const std::string& s) { Log().push_back(s); }

// The spin's window text carries its numbers as "minimum,maximum,position"; the low bits of
// spinStyle are the control's own style. The Cancel button only rounds off the dialog, since the
// tests post IDCANCEL themselves.
module::DialogTemplate spin_dialog(DWORD spinStyle, const char* range) {
    return dialog({custom("KT9050KMUScroll", kSpin, spinStyle | WS_TABSTOP, 10, 10, 10, 24, range),
                   item(module::CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 10, 40, 14, "Cancel")});
}

// The steps below are only queued; they are played when run() starts the dialog. The log therefore
// holds the spin's notices and the test's own notes in the order they happened.
TEST_F(ControlsTest, SpinStepsStopsAtItsLimitsAndAnswersItsMessages) {
    // Vertical, range in the text: 1 to 10, at 9.
    call("set", [] {
        // SPM_GETRANGE packs both limits in one result, the minimum in the low word and the
        // maximum in the high word: "1,10,9" gives 1 and 10.
        const HWND s = GetDlgItem(dlg(), kSpin);
        note("range " + std::to_string(LOWORD(SendMessage(s, morvexa::SPM_GETRANGE, 0, 0))) + "-" +
             std::to_string(HIWORD(SendMessage(s, morvexa::SPM_GETRANGE, 0, 0))));
        // 11 lies above the maximum of 10, so the answer is -1, the position stays 9 and the owner
        // hears nothing.
        note("outside " + std::to_string(SendMessage(s, morvexa::SPM_SETPOS, 11, 0)));
        // The owner is told before SendMessage returns, so "v 5 10" stands ahead of "old 9" in the
        // expected log. The result is the position before the change.
        note("old " + std::to_string(SendMessage(s, morvexa::SPM_SETPOS, 10, 0)));
        note("unused " + std::to_string(SendMessage(s, WM_USER + 3, 0, 0)));
    });
    press(2);  // at the maximum without bit 2: told, position unchanged
    release(2);
    call("stop", [] { SendMessage(GetDlgItem(dlg(), kSpin), morvexa::SPM_SETSTOP, 1, 0); });
    press(2);  // with bit 2: silent
    release(2);
    // The upper half counts down from 10 and reports code 0: "v 0 9".
    press(1);
    release(1);
    // Reversing changes the direction of counting but not the code: the upper half still reports
    // 0, now going from 9 back to 10.
    call("reverse", [] { SendMessage(GetDlgItem(dlg(), kSpin), morvexa::SPM_SETREVERSE, 1, 0); });
    press(1);  // reversed: the upper half counts up
    release(1);
    // Posted rather than sent, so this step has returned before the dialog handles the command and
    // ends.
    call("end", [] { PostMessage(dlg(), WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(run(spin_dialog(0x9, "1,10,9"), SpinOwner), IDCANCEL);
    EXPECT_EQ(Log(), (std::vector<std::string>{"range 1-10", "outside -1", "v 5 10", "old 9", "unused 0", "v 1 10",
                                                "v 0 9", "v 0 10"}));
}

// The clock is virtual, so the times are exact. The press itself steps from 50 to 51, 400 ms
// brings 52, and 450 and 500 ms bring 53 and 54.
TEST_F(ControlsTest, HoldingAHalfRepeatsAfter400msThenEvery50msOverThePressedHalfOnly) {
    press(2);
    user::ScriptWait(399);
    // The note marks the last millisecond before the first repeat; in the log it has to fall
    // between 51 and 52.
    call("399", [] { note("at 399"); });
    user::ScriptWait(1);   // 400: timer 500 gives way to 501 and steps
    user::ScriptWait(100); // 450, 500
    // The button stays down while the pointer moves to the other half. The spin has the capture,
    // so it still gets the move and can tell that the pointer has left the pressed half.
    call("leave", [] {
        auto [x, y] = half(1);
        user::MouseInput(WM_MOUSEMOVE, x, y, MK_LBUTTON);
    });
    user::ScriptWait(100);  // outside the pressed half: no steps
    call("back", [] {
        auto [x, y] = half(2);
        user::MouseInput(WM_MOUSEMOVE, x, y, MK_LBUTTON);
    });
    // From 600 to 650 ms is a single period, so coming back gives one step, to 55, without a new
    // 400 ms delay.
    user::ScriptWait(50);
    // The mode is cancelled with the button still down and no release sent, so the spin has to
    // give up the capture by itself. The check follows at once, inside the same step.
    call("cancel mode", [] {
        SendMessage(GetDlgItem(dlg(), kSpin), WM_CANCELMODE, 0, 0);
        note(GetCapture() == 0 ? "released" : "still captured");
    });
    // A repeat timer still alive would step at 700, 750, 800 and 850 ms and add up to four lines
    // to the log.
    user::ScriptWait(200);  // the timers are gone
    call("end", [] { PostMessage(dlg(), WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(run(spin_dialog(0x9, "0,100,50"), SpinOwner), IDCANCEL);
    EXPECT_EQ(Log(), (std::vector<std::string>{"v 1 51", "at 399", "v 1 52", "v 1 53", "v 1 54", "v 1 55",
                                                "released"}));
}

// A panel takes its numbers only from a text of exactly three that fit 16 bits; otherwise it falls
// back to 0, 9, 5. Two numbers, four numbers, 70000 and a leading space all fall back, while a
// negative minimum is fine.
TEST_F(ControlsTest, FramePanelAndSpinNumbersFromTheirText) {
    // kept is what remains of the low four style bits: 3 comes back as 1 and 8 comes back as 8. In
    // "2,8,9" the third number lies outside 2 to 8 and becomes 5, their middle.
    const struct {
        const char* text;
        DWORD style;
        std::int16_t a, b, c;
        DWORD kept;
    } cases[] = {
        {"", 0, 0, 9, 5, 0},         {"2,8,9", 0, 2, 8, 5, 0},     {"1,2", 0, 0, 9, 5, 0},
        {"4,8,6", 3, 4, 8, 6, 1},    {"70000,1,2", 0, 0, 9, 5, 0}, {"1,2,3,4", 0, 0, 9, 5, 0},
        {"-3,3,0", 8, -3, 3, 0, 8},  {" 1,2,3", 0, 0, 9, 5, 0},
    };
    std::vector<DialogItem> items;
    // Rows are 10 units apart and 8 high, so the panels do not overlap.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        items.push_back(custom("KT9050KFrame", static_cast<WORD>(kFrame + i), cases[i].style, 5,
                               static_cast<INT16>(5 + 10 * i), 40, 8, cases[i].text));
    items.push_back(custom("KT9050KMUScroll", kSpin, 0x8, 60, 5, 10, 20, "1,2,7"));
    items.push_back(item(module::CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 10, 40, 14, "Cancel"));
    // Capturing cases by reference works because run() plays this step before the test returns.
    call("read", [&cases] {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const morvexa::FramePanel* f = morvexa::FramePanelOf(GetDlgItem(dlg(), static_cast<INT16>(kFrame + i)));
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->numbers[0], cases[i].a) << cases[i].text;
            EXPECT_EQ(f->numbers[1], cases[i].b) << cases[i].text;
            EXPECT_EQ(f->numbers[2], cases[i].c) << cases[i].text;
            EXPECT_EQ(f->style & 0xF, cases[i].kept) << cases[i].text;
        }
        const morvexa::SpinControl* s = SpinOf(GetDlgItem(dlg(), kSpin));
        ASSERT_NE(s, nullptr);
        // The text "1,2,7" puts 7 outside 1 to 2; the middle is (1 + 2) / 2, which is 1 in whole
        // numbers.
        EXPECT_EQ(s->position, 1) << "a position outside the range becomes the middle";
        // A text longer than the panel keeps: 255 characters.
        const std::string longer(300, 'x');
        SetWindowText(GetDlgItem(dlg(), kFrame), longer.c_str());
        EXPECT_EQ(std::strlen(morvexa::FramePanelOf(GetDlgItem(dlg(), kFrame))->text), 255u);
        PostMessage(dlg(), WM_COMMAND, IDCANCEL, 0);
    });
    auto t = dialog(std::move(items));
    EXPECT_EQ(run(t, SpinOwner), IDCANCEL);
}

// The fitting is plain arithmetic on sizes, so this test needs no dialog and no fixture.
TEST(BitmapControl, StretchKeepsTheAspectAndCentresTheOtherAxis) {
    // The smaller of the two scales wins. A 100x50 bitmap in 200x200 could grow by 2 or by 4; it
    // takes 2, becomes 200x100, and the 100 rows left over are split into 50 above and 50 below.
    // In 400x100 a 200x200 bitmap shrinks to 100x100 and starts at (400 - 100) / 2 = 150.
    const struct {
        int cw, ch, bw, bh;
        GRECT want;
    } cases[] = {
        {333, 107, 333, 107, {0, 0, 333, 107}},
        {200, 200, 100, 50, {0, 50, 200, 150}},
        {100, 300, 50, 50, {0, 100, 100, 200}},
        {400, 100, 200, 200, {150, 0, 250, 100}},
    };
    for (const auto& c : cases) {
        const GRECT r = morvexa::FitKeepingAspect(c.cw, c.ch, c.bw, c.bh);
        // Comparing the edges as vectors makes a failure print all four at once.
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{c.want.left, c.want.top, c.want.right, c.want.bottom}))
            << c.cw << "x" << c.ch << " for " << c.bw << "x" << c.bh;
    }
}

// Every control of the six classes tells its dialog when it gets the focus
// and when the mouse is over it; a combo box's edit speaks for the combo box.
BOOL16 NoticeProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    switch (msg) {
        // The subclassing function is itself the enumeration callback, so one call reaches all the
        // children. It has to run here, when the controls exist but no input has reached them yet.
        case WM_INITDIALOG: EnumChildWindows(h, &morvexa::SUBCLASSCHILDWNDPROC, 0); return TRUE;
        case WM_COMMAND:
            if (wp == morvexa::kControlNoticeCommand) {
                // The low word of lp is the handle of the reporting control; its id goes into the
                // log.
                const std::string n = "91 " + std::to_string(GetDlgCtrlID(static_cast<HWND>(LOWORD(lp))));
                // Equal neighbours are folded into one entry, so the number of mouse messages does
                // not matter, only which control spoke after which.
                if (Log().empty() || Log().back() != n) Log().push_back(n);
            }
            if (wp == IDCANCEL) EndDialog(h, IDCANCEL);
            return TRUE;
        default: return FALSE;
    }
}

// The static, id 15, is not one of the reporting classes, which is why two dashes follow each
// other after "91 50".
TEST_F(ControlsTest, SubclassedControlsReportFocusAndHover) {
    auto t = dialog({item(module::CLASS_BUTTON, 10, WS_TABSTOP, 5, 5, 40, 14, "Push"),
                     item(module::CLASS_EDIT, 11, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 25, 40, 12),
                     item(module::CLASS_LISTBOX, 12, WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 5, 45, 40, 30),
                     item(module::CLASS_COMBOBOX, 13, WS_TABSTOP | CBS_DROPDOWN, 60, 5, 50, 60),
                     item(module::CLASS_SCROLLBAR, 14, SBS_HORZ, 60, 30, 50, 10),
                     custom("KT9050KMUScroll", kSpin, 0x9 | WS_TABSTOP, 120, 5, 10, 20, "1,9,5"),
                     item(module::CLASS_STATIC, 15, 0, 120, 40, 40, 8, "Static"),
                     item(module::CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 140, 80, 40, 14, "Cancel")});
    for (int id : {10, 11, 12, 14, int{kSpin}, 15}) {
        user::ScriptMove(user::Ctl(id));
        // The dash separates the moves, so a control that stays silent shows as an empty stretch,
        // and the same control reporting again would not be folded away.
        call("next", [] { Log().push_back("-"); });
    }
    user::ScriptMove(user::Ctl(13));  // over the combo box's edit
    call("hover", [] {
        Log().push_back("-");
        // Hover is noticed on WM_NCHITTEST, so sending that message is enough without moving the
        // pointer. The hundred reports fold into one "91 10"; the focus change then adds "91 11".
        for (int i = 0; i < 100; ++i) SendMessage(GetDlgItem(dlg(), 10), WM_NCHITTEST, 0, 0);
        SetFocus(GetDlgItem(dlg(), 11));
        PostMessage(dlg(), WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(run(t, NoticeProc), IDCANCEL);
    EXPECT_EQ(Log(), (std::vector<std::string>{"91 10", "-", "91 11", "-", "91 12", "-", "91 14", "-",
                                                "91 50", "-", "-", "91 13", "-", "91 10", "91 11"}));
}

}  // namespace

namespace {

// The variant and the orientation count for a few controls only. 10240 has strings for variants 0
// to 2 and answers variant 7 like variant 0, while 144 and 147 differ between portrait and
// landscape. A result of 0 means there is no hint, as for 65, the hint line in the dialog below.
TEST(HintMap, ControlsAndVariantsToTheirStrings) {
    const struct {
        WORD control, variant;
        bool portrait;
        WORD string;
    } cases[] = {
        {1, 0, true, 22020},      {10819, 0, true, 22020},  {10820, 0, true, 22021},  {10503, 0, true, 22023},
        {10539, 0, true, 22024},  {10320, 0, true, 22001},  {10007, 0, true, 22044},  {67, 0, true, 22113},
        {99, 0, true, 426},       {109, 0, true, 381},      {165, 0, true, 22119},    {10107, 0, true, 22007},
        {10123, 0, true, 22008},  {10122, 0, true, 22019},  {10208, 0, true, 22031},  {10203, 0, true, 22029},
        {10510, 0, true, 22037},  {10305, 0, true, 22049},  {10316, 0, true, 22059},  {10319, 0, true, 22096},
        {10527, 0, true, 22084},  {10705, 0, true, 22061},  {10713, 0, true, 22068},  {10831, 0, true, 22138},
        {10233, 0, true, 22139},  {10233, 3, true, 22105},  {10240, 0, true, 22251},  {10240, 1, true, 22252},
        {10240, 2, true, 22253},  {10240, 7, true, 22251},  {144, 0, true, 22132},    {144, 0, false, 22128},
        {147, 0, true, 22133},    {147, 0, false, 22129},   {142, 0, false, 22128},   {65, 0, true, 0},
        {10102, 0, true, 0},      {10204, 0, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(morvexa::HintStringFor(c.control, c.variant, c.portrait), c.string)
            << c.control << " variant " << c.variant << (c.portrait ? " portrait" : " landscape");
}

// Counts how often the hint line's text is set; reading the text alone could not show a needless
// repeat.
int gHintTexts = 0;
// The procedure the static had before CountingStatic took its place. Every message has to be
// passed on to it, or the text would never be stored.
WNDPROC gStaticProc = nullptr;
LRESULT CountingStatic(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    if (msg == WM_SETTEXT) ++gHintTexts;
    return CallWindowProc(gStaticProc, h, msg, wp, lp);
}

// Holds what ShowControlHint returned last: the string id in the low 15 bits, with bit 15 left to
// the caller.
WORD gHintState = 0;
BOOL16 HintProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            EnumChildWindows(h, &morvexa::SUBCLASSCHILDWNDPROC, 0);
            // The counter goes on last, on top of whatever the subclassing installed, and
            // SetWindowLong hands back the procedure it replaces.
            gStaticProc = reinterpret_cast<WNDPROC>(
                SetWindowLong(GetDlgItem(h, 65), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingStatic)));
            return TRUE;
        case WM_COMMAND:
            // The state goes in and comes back on each notice; that is how a repeated notice for
            // the same control can leave the line alone.
            if (wp == morvexa::kControlNoticeCommand)
                gHintState = morvexa::ShowControlHint(h, static_cast<HWND>(LOWORD(lp)), gHintState, 0);
            if (wp == IDCANCEL) EndDialog(h, IDCANCEL);
            return TRUE;
        default: return FALSE;
    }
}

// 100 moves over one control change the hint line once; another control
// changes it again; bit 15 of the state stays.
TEST_F(ControlsTest, HoverChangesTheHintLineOnce) {
    // Both globals outlive a dialog, so they are set before the run. Starting at 0x8000 makes it
    // visible if bit 15 gets lost.
    gHintTexts = 0;
    gHintState = 0x8000;
    auto t = dialog({item(module::CLASS_BUTTON, 10109, WS_TABSTOP | BS_CHECKBOX, 5, 5, 60, 10, "Collate"),
                     item(module::CLASS_BUTTON, 10110, WS_TABSTOP | BS_CHECKBOX, 5, 20, 60, 10, "By hand"),
                     item(module::CLASS_STATIC, 65, SS_NOPREFIX, 5, 60, 180, 10, ""),
                     item(module::CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 140, 80, 40, 14, "Cancel")});
    // x runs from 10 to 49 and starts over, so each move differs from the one before it while
    // staying on the first check box.
    for (int i = 0; i < 100; ++i) user::ScriptMove(user::Point(static_cast<INT16>(10 + i % 40), 12));
    // After all the moves the count must be 1 and the state 0x8000 | 22009, that is 32768 + 22009
    // = 54777.
    call("first", [] {
        char text[256] = {};
        GetWindowText(GetDlgItem(dlg(), 65), text, sizeof text);
        Log().push_back(std::to_string(gHintTexts) + " " + std::to_string(gHintState) + " " + text);
    });
    // A different control gives a different string id, so the text is set a second time and the
    // state ends in 22010.
    user::ScriptMove(user::Ctl(10110));
    call("second", [] {
        Log().push_back(std::to_string(gHintTexts) + " " + std::to_string(gHintState));
        PostMessage(dlg(), WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(run(t, HintProc), IDCANCEL);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "1 " + std::to_string(0x8000 | 22009) +
                             " The driver sends each copy itself, so copies come out collated.",
                         "2 " + std::to_string(0x8000 | 22010)}));
}

}  // namespace

namespace {

// Picture buttons drawn by the toolkit; a picture that gets the focus acts
// as clicked, which the log shows.
BOOL16 PictureOwner(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: return TRUE;
        case WM_DRAWITEM: {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            // A true result means that this drawing request made the button act as clicked; the
            // log keeps its id.
            if (morvexa::DrawPictureButton(dis, h, nullptr)) note("acts " + std::to_string(dis->CtlID));
            return TRUE;
        }
        case WM_COMMAND:
            if (wp == IDCANCEL) EndDialog(h, IDCANCEL);
            return TRUE;
        default: return FALSE;
    }
}

// WS_GROUP on the first picture and on Cancel encloses the three pictures, so the arrows move
// among them only. Down, down, up goes from 10119 to 10120, 10121 and back to 10120. The focus
// 10119 has at the start leaves no entry.
TEST_F(ControlsTest, APictureThatGetsTheFocusActsAsClickedSoArrowsMoveTheSelection) {
    const DWORD pic = BS_OWNERDRAW;
    const auto t = dialog({item(module::CLASS_BUTTON, 10119, pic | WS_GROUP | WS_TABSTOP, 10, 10, 30, 30),
                           item(module::CLASS_BUTTON, 10120, pic, 45, 10, 30, 30),
                           item(module::CLASS_BUTTON, 10121, pic, 80, 10, 30, 30),
                           item(module::CLASS_BUTTON, IDCANCEL, WS_GROUP | WS_TABSTOP, 120, 10, 40, 14, "Cancel")});
    user::ScriptPress(VK_DOWN);
    user::ScriptPress(VK_DOWN);
    user::ScriptPress(VK_UP);
    call("end", [] { PostMessage(dlg(), WM_COMMAND, IDCANCEL, 0); });
    // The bitmap library is not installed here: the pictures stay empty.
    EXPECT_EQ(run(t, PictureOwner), IDCANCEL);
    EXPECT_EQ(Log(), (std::vector<std::string>{"acts 10120", "acts 10121", "acts 10120"}));
}

}  // namespace

namespace {

// The dialog procedures the driver exports for its companions, through the
// export as they would call them.
TEST_F(ControlsTest, TheExportedDialogProceduresAnswerAsTheirCallersExpect) {
    using Proc = BOOL16(HWND, UINT16, UINT16, LPARAM);
    // Each procedure is fetched by its export name together with the shared dialog signature, and
    // all three must be found before any is used.
    auto* vpd = module::get_proc<Proc>(driver_, "VPDDLGFN", morvexa::sig::DIALOG_PROCEDURE);
    auto* about = module::get_proc<Proc>(driver_, "ABOUTDLGFN", morvexa::sig::DIALOG_PROCEDURE);
    auto* defaults = module::get_proc<Proc>(driver_, "DEFAULTSETFN", morvexa::sig::DIALOG_PROCEDURE);
    ASSERT_TRUE(vpd && about && defaults);

    const auto vpdDialog = dialog({item(module::CLASS_BUTTON, 82, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 80, 12, "Keep"),
                                   item(module::CLASS_BUTTON, IDOK, WS_TABSTOP, 10, 30, 40, 14, "OK")});
    // The result carries the check box: 64 when box 82 is checked on OK, otherwise 0. Each run
    // builds a new dialog with the box clear, so a single click checks it.
    for (bool check : {false, true}) {
        SCOPED_TRACE(check);
        if (check) user::ScriptClick(user::Ctl(82));
        user::ScriptClick(user::Ctl(IDOK));
        EXPECT_EQ(run(vpdDialog, vpd), check ? 64 : 0);
    }

    const auto aboutDialog = dialog({item(module::CLASS_STATIC, 20, 0, 10, 10, 100, 10),
                                     item(module::CLASS_STATIC, 129, 0, 10, 22, 100, 10),
                                     item(module::CLASS_STATIC, 361, 0, 10, 34, 100, 10),
                                     item(module::CLASS_BUTTON, IDOK, WS_TABSTOP, 10, 50, 40, 14, "OK")});
    std::string name;
    // The text has to be copied while the dialog is still up; the comparison comes after run() has
    // returned.
    call("read", [&] {
        char text[64] = {};
        GetWindowText(GetDlgItem(dlg(), 20), text, sizeof text);
        name = text;
    });
    user::ScriptClick(user::Ctl(IDOK));
    static const char kName[] = "Status";
    // The name travels as the init parameter, a pointer to the string, and appears in control 20.
    EXPECT_EQ(run(aboutDialog, about, reinterpret_cast<LPARAM>(kName)), IDOK) << "any command ends it with its id";
    EXPECT_EQ(name, "Status");

    // Called directly with window 0: the procedure claims every message tried here, a command and
    // a paint alike.
    EXPECT_EQ(defaults(0, WM_COMMAND, IDOK, 0), 1);
    EXPECT_EQ(defaults(0, WM_PAINT, 0, 0), 1);
}

}  // namespace

namespace {

// A window's position and size in screen pixels.
struct Placement {
    int x, y, w, h;
};
// A dialog procedure cannot capture locals, so PlacedDialog leaves its measurements in these
// globals and the test reads them after run().
Placement g_placed{};
int g_dropHeights[3] = {};
int g_itemHeight = 0, g_fieldHeight = 0;
constexpr WORD kCombo = 70;

// Turns the edges from GetWindowRect into a width and a height.
Placement PlacementOf(HWND h) {
    face16::RECT r{};
    GetWindowRect(h, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

BOOL16 PlacedDialog(HWND h, UINT16 msg, UINT16 wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: {
            morvexa::CenterDialog(h);
            // Measured right after the centring, before anything else in the dialog changes.
            g_placed = PlacementOf(h);
            const HWND combo = GetDlgItem(h, kCombo);
            // Ten entries lie between the 5 and the 20 asked for below, so the limit to the count
            // shows only in the second call.
            for (int i = 0; i < 10; ++i) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
            g_itemHeight = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
            // Index -1 asks for the height of the selection field instead of a list entry.
            g_fieldHeight = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<UINT16>(-1), 0));
            morvexa::FitDropListHeight(h, kCombo, 5, false);
            g_dropHeights[0] = PlacementOf(combo).h;
            morvexa::FitDropListHeight(h, kCombo, 20, true);
            g_dropHeights[1] = PlacementOf(combo).h;
            morvexa::FitDropListHeight(h, kCombo, 20, false);
            g_dropHeights[2] = PlacementOf(combo).h;
            return TRUE;
        }
        case WM_COMMAND:
            if (wp == IDCANCEL) EndDialog(h, IDCANCEL);
            return TRUE;
        default: return FALSE;
    }
}

// Centred over the owner at 2/5 of the free height, kept on the screen; the
// drop-down fitted to n items (at most the count when asked).
TEST_F(ControlsTest, CentringOverTheOwnerAndFittingADropDown) {
    // One class registration serves both owner windows, so it stands outside the loop.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = 0x0101;
    wc.lpszClassName = "PlacementOwner";
    ASSERT_NE(RegisterClass(&wc), 0);
    const auto t = dialog({item(module::CLASS_COMBOBOX, kCombo, CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 80, 40),
                           item(module::CLASS_BUTTON, IDCANCEL, WS_TABSTOP, 100, 10, 40, 14, "Cancel")});
    struct Case {
        int ownerX, ownerY, ownerW, ownerH;
        bool clampedRight;
    };
    // The second owner reaches from 500 to 800 on a screen 640 wide. Its middle is near 650, so a
    // centred dialog of whatever width would stick out on the right and has to be moved back to
    // end at 640.
    for (const Case c : {Case{100, 50, 400, 300, false}, Case{500, 100, 300, 200, true}}) {
        SCOPED_TRACE(c.ownerX);
        const HWND owner = CreateWindow("PlacementOwner", "owner", WS_OVERLAPPED | WS_VISIBLE,
                                        static_cast<INT16>(c.ownerX), static_cast<INT16>(c.ownerY),
                                        static_cast<INT16>(c.ownerW), static_cast<INT16>(c.ownerH), 0, 0, 0x0101, nullptr);
        ASSERT_NE(owner, 0);
        const Placement ownerAt = PlacementOf(owner);
        face16::RECT client{};
        GetClientRect(owner, &client);
        call("end", [] { PostMessage(dlg(), WM_COMMAND, IDCANCEL, 0); });
        EXPECT_EQ(run(t, PlacedDialog, 0, owner), IDCANCEL);
        // The side borders are equal, so half the difference in width is one border. Counting up
        // from the owner's bottom edge by that border and the client height finds the top of the
        // client area without knowing the caption's height.
        const int border = (ownerAt.w - client.right) / 2;
        const int areaX = ownerAt.x + border, areaY = ownerAt.y + ownerAt.h - border - client.bottom;
        const int wantX = c.clampedRight ? 640 - g_placed.w : areaX + (client.right - g_placed.w) / 2;
        EXPECT_EQ(g_placed.x, wantX);
        // 2/5 of the free height goes above the dialog: with 100 rows free, 40 lie above it and 60
        // below.
        EXPECT_EQ(g_placed.y, areaY + (client.bottom - g_placed.h) * 2 / 5);
        DestroyWindow(owner);
    }
    // Each entry takes its height plus 1, and the field adds its own plus 1. With entries of 16
    // and a field of 20, 5 entries need 5 * 17 + 21 = 106, the count of 10 needs 191 and 20 need
    // 361.
    EXPECT_EQ(g_dropHeights[0], 5 * (g_itemHeight + 1) + g_fieldHeight + 1);
    EXPECT_EQ(g_dropHeights[1], 10 * (g_itemHeight + 1) + g_fieldHeight + 1);
    EXPECT_EQ(g_dropHeights[2], 20 * (g_itemHeight + 1) + g_fieldHeight + 1);
}

}  // namespace
