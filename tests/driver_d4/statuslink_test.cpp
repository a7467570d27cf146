// The status link: starting VKSTATUS, and the read-back session against the
// simulated bi-di.386 and printer, with a status program that lends the port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/statuslink.h"
#include "driver/core/uihooks.h"
#include "platform/parport/parport.h"
#include "platform/kernel/atoms.h"
#include "platform/kernel/clock.h"
#include "platform/user/layer.h"
#include "platform/vpd/vpd.h"
#include "tests/driver_d4/fixture.h"
#include "tests/vpd/sim_client.h"

namespace morvexa {
namespace {

using win::user::ExpectBox;
using win::user::Match;

constexpr char kTitle1[] = "KT-9050K on LPT1:";

// The status program's window: records its commands, gives the port up on
// 227 and claims it again on 226 with a client of its own.
struct StandIn {
    vpdtest::Program program;
    std::vector<win::WPARAM> commands;
    std::string document;
    win::HWND hwnd = 0;
};
StandIn* gStandIn = nullptr;

win::LRESULT StandInProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == win::WM_COMMAND && gStandIn != nullptr) {
        gStandIn->commands.push_back(wp);
        // The text is copied during the message, so the record does not depend on the sender's
        // buffer afterwards.
        if (wp == 220) gStandIn->document = reinterpret_cast<const char*>(lp);
        if (wp == 227) gStandIn->program.release(1);
        if (wp == 226) gStandIn->program.claim(1);
        return 0;
    }
    return win::DefWindowProc(hwnd, msg, wp, lp);
}

win::INT16 StatusMain(win::HINSTANCE inst, win::HINSTANCE prev, win::LPSTR cmd, win::INT16) {
    // A class is shared by the instances of a program, so a later instance must not register it
    // again.
    if (!prev) {
        win::WNDCLASS wc{};
        wc.lpfnWndProc = &StandInProc;
        wc.hInstance = inst;
        wc.lpszClassName = "VkStatus";
        if (!win::RegisterClass(&wc)) return 1;
    }
    std::string title = cmd;
    // The command line "KT-9050K on LPT2:1" becomes the title "KT-9050K on LPT2:", the same text
    // BuildStatusTitle gives for that device.
    if (!title.empty()) title.pop_back();  // the language digit
    win::CreateWindow("VkStatus", title.c_str(), win::WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, inst, nullptr);
    win::MSG m;
    while (win::GetMessage(&m, 0, 0, 0)) win::DispatchMessage(&m);
    return 0;
}

class StatusLinkTest : public test::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The program has to be in place before a test asks the driver to start it.
        plant_program("C:\\WINDOWS\\vkstatus.exe", "VKSTATUS", &StatusMain);
    }
    void TearDown() override {
        // The window goes first, while gStandIn still points to a live object that its procedure
        // may use. The pointer is cleared next and the object freed last.
        if (standIn_) win::DestroyWindow(standIn_->hwnd);
        gStandIn = nullptr;
        standIn_.reset();
        DriverTest::TearDown();
    }
    // A status window of the test for LPT1, holding the port.
    StandIn& HoldingStandIn() {
        standIn_ = std::make_unique<StandIn>();
        gStandIn = standIn_.get();
        win::WNDCLASS wc{};
        wc.lpfnWndProc = &StandInProc;
        wc.lpszClassName = "vkstatus";
        win::RegisterClass(&wc);
        standIn_->hwnd = win::CreateWindow("vkstatus", kTitle1, win::WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
        EXPECT_EQ(standIn_->program.claim(1), 0);
        return *standIn_;
    }
    win::HWND NotifyWindow() {
        win::WNDCLASS wc{};
        wc.lpfnWndProc = &win::DefWindowProc;
        wc.lpszClassName = "SettingsPage";
        win::RegisterClass(&wc);
        return win::CreateWindow("SettingsPage", "page", win::WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
    }
    // Takes the waiting commands out of the queue while counting, so a later call counts new
    // notices alone.
    static int Notices(win::HWND hwnd) {
        int n = 0;
        win::MSG m;
        while (win::PeekMessage(&m, hwnd, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE | win::PM_NOYIELD))
            if (m.wParam == kReadBackNotify) ++n;
        return n;
    }
    static std::vector<std::string> Claims() {
        std::vector<std::string> out;
        for (const auto& c : win::vpd::calls()) {
            if (c.call != 0x11 && c.call != 0x12) continue;
            const bool driver = c.caller == &gModule.statusLink.client;
            out.push_back(std::string(driver ? "driver " : "stand-in ") + (c.call == 0x11 ? "claim" : "release"));
        }
        return out;
    }
    std::unique_ptr<StandIn> standIn_;
};

TEST_F(StatusLinkTest, ParseLptPort) {
    // The low byte is the port number from 1 to 4, in any spelling and with or without the colon.
    // Anything else, LPT0 and LPT5 included, leaves it 0: "lpt4" gives 0x1104 and "COM1:" gives
    // 0x1100.
    const std::pair<const char*, WORD> cases[] = {{"LPT1:", 0x1101}, {"lpt4", 0x1104}, {"Lpt2:", 0x1102},
                                                  {"LPT5:", 0x1100}, {"LPT0", 0x1100}, {"COM1:", 0x1100},
                                                  {"", 0x1100},      {"LP", 0x1100}};
    for (auto [name, want] : cases) EXPECT_EQ(ParseLptPort(name), want) << name;
}

TEST_F(StatusLinkTest, StartRules) {
    auto pdev = Device("LPT2:");
    pdev->mode.bBidi = 1;
    // With this setting the call returns a plain status value and starts no program, so the window
    // handle stays 0.
    EXPECT_EQ(StartStatusMonitor(pdev.get()), 0x1101);
    EXPECT_EQ(pdev->job.hwndStatus, 0);

    pdev->mode.bBidi = 3;
    // The two first letters are changed and the rest is kept. That is enough for the port driver
    // to be taken as a foreign one, with the same -1 as when none is loaded.
    win::vpd::set_identification("XXVARNOCK VPD KELDO Driver", "4.25");
    EXPECT_EQ(StartStatusMonitor(pdev.get()), -1);
    win::vpd::set_loaded(false);
    EXPECT_EQ(StartStatusMonitor(pdev.get()), -1);
    win::vpd::set_loaded(true);
    win::vpd::set_identification("ZWVARNOCK VPD KELDO Driver", "4.25");

    EXPECT_STREQ(BuildStatusTitle(pdev.get()), "KT-9050K on LPT2:");
    const LONG first = StartStatusMonitor(pdev.get());
    ASSERT_GT(first, 0);
    EXPECT_EQ(pdev->job.hwndStatus, first);
    // The second call must find the running window by itself and return the same handle.
    const LONG again = StartStatusMonitor(pdev.get());
    EXPECT_EQ(again, first);
    // Counts the tasks as well, since an equal handle alone would not rule out a second copy of
    // the program.
    int started = 0;
    for (const auto& t : win::user::Tasks())
        if (t.module == "VKSTATUS") {
            ++started;
            EXPECT_EQ(t.cmd_line, "KT-9050K on LPT2:1");
            EXPECT_EQ(t.show, win::SW_SHOWNOACTIVATE);
        }
    EXPECT_EQ(started, 1);

    auto file = Device("C:\\OUT.PRN");
    file->mode.bBidi = 3;
    // The title always ends in a colon here: one is added to a file name, while "LPT2:" keeps the
    // one it has.
    EXPECT_STREQ(BuildStatusTitle(file.get()), "KT-9050K on C:\\OUT.PRN:");
    win::SendMessage(static_cast<win::HWND>(first), win::WM_CLOSE, 0, 0);
    win::user::Pump();
}

TEST_F(StatusLinkTest, FullReadBackSession) {
    StandIn& standIn = HoldingStandIn();
    const win::HWND page = NotifyWindow();
    struct Case {
        std::int16_t kind;
        const std::string& request;
        std::intptr_t value;  // -100: the macro list
    } cases[] = {
        {kInfoInstalledMemory, vpdtest::kAskConfig, 32768},
        {kInfoFreeMemory, vpdtest::kAskFree, 2048},
        {kInfoMacros, vpdtest::kAskMacros, -100},
    };
    EXPECT_EQ(vpdtest::kAskConfig.size(), 42u);
    EXPECT_EQ(vpdtest::kAskFree.size(), 52u);
    EXPECT_EQ(vpdtest::kAskMacros.size(), 54u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        win::vpd::clear_calls();
        standIn.commands.clear();
        // One successful request hands the port over, claims it, sets the three atoms and sends
        // the question, all before it returns.
        ASSERT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", c.kind), 1);
        EXPECT_EQ(standIn.commands, std::vector<win::WPARAM>{227});
        EXPECT_EQ(win::global_atom_count(kTitle1), 1);
        EXPECT_EQ(win::global_atom_count("GetMemoryFromPrinter"), 1);
        EXPECT_EQ(win::global_atom_count("Varnock1StatusReadBack"), 1);
        const auto& sent = win::vpd::calls();
        // Each logged 0x14 call overwrites the flag, so it is the last of them that has to carry
        // the expected request.
        bool requested = false;
        for (const auto& call : sent)
            if (call.call == 0x14) requested = vpdtest::text_of(call.bytes) == c.request;
        EXPECT_TRUE(requested);
        EXPECT_GE(Notices(page), 1);

        // A second request while this one runs touches nothing.
        const std::size_t before = win::vpd::calls().size();
        // The refusal must come before any side effect: no further port call is logged and the
        // status program gets no second 227.
        EXPECT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", c.kind), 0);
        EXPECT_EQ(win::vpd::calls().size(), before);
        EXPECT_EQ(standIn.commands.size(), 1u);

        const std::intptr_t got = ReadPrinterInfoReply(1, c.kind);
        // For the macro list the returned integer is the address of a text, so 0 means that there
        // is none. The other kinds return the number itself.
        if (c.value == -100) {
            ASSERT_NE(got, 0);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 8), "\"1,5,20\"");
        } else {
            EXPECT_EQ(got, c.value);
        }
        EndStatusSession(1);
        // Ending twice must not send 226 again, because the status program would claim a port it
        // already holds.
        EndStatusSession(1);  // a second end does nothing
        EXPECT_EQ(standIn.commands, (std::vector<win::WPARAM>{227, 226}));
        EXPECT_EQ(win::global_atom_count(kTitle1), 0);
        EXPECT_EQ(win::global_atom_count("GetMemoryFromPrinter"), 0);
        EXPECT_EQ(win::global_atom_count("Varnock1StatusReadBack"), 0);
        // The order is the point: the holder lets go before the driver claims, and the driver lets
        // go before the holder claims again.
        EXPECT_EQ(Claims(), (std::vector<std::string>{"stand-in release", "driver claim", "driver release",
                                                      "stand-in claim"}));
        EXPECT_EQ(win::vpd::holder(1), &standIn.program.client.thunk);
    }
    // The macro list without IDLIST= is 0.
    win::vpd::setup(1).macros.clear();
    ASSERT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", kInfoMacros), 1);
    EXPECT_EQ(ReadPrinterInfoReply(1, kInfoMacros), 0);
    EndStatusSession(1);
    win::DestroyWindow(page);
}

TEST_F(StatusLinkTest, RequestsThatDoNotStart) {
    // Every obstacle is removed again before the next one is set up, so that each refusal has a
    // single cause.
    const win::HWND page = NotifyWindow();
    EXPECT_EQ(RequestPrinterInfo(page, "COM1:", "KT-9050K", 64), 0);
    EXPECT_EQ(RequestPrinterInfo(page, "LPT4:", "KT-9050K", 64), 0) << "no BIOS base";
    win::parport::set_ieee1284_transfer(1, true);
    EXPECT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", 64), 0) << "select bit clear";
    win::parport::set_ieee1284_transfer(1, false);
    win::parport::flap(1, 2, 1000, 0x08);
    EXPECT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", 64), 0) << "the control register never settles";
    win::parport::flap(1, 2, 0, 0);
    const win::INT16 held = win::OpenJob("LPT1:", "other", 0);
    EXPECT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", 64), 0) << "spooling on the port";
    win::DeleteJob(held, 0);
    win::vpd::set_loaded(false);
    EXPECT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", 64), 0) << "no port driver";
    win::vpd::set_loaded(true);
    win::GlobalAddAtom("GetMemoryFromPrinter");
    EXPECT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", 64), 0) << "a read-back elsewhere";
    win::GlobalDeleteAtom(win::GlobalFindAtom("GetMemoryFromPrinter"));
    // Refused requests leave no atom behind; one that stayed would block later sessions, as the
    // planted one above does.
    EXPECT_TRUE(win::global_atom_list().empty());
    // None of these refusals gets as far as claiming the port.
    for (const auto& c : win::vpd::calls()) EXPECT_NE(c.call, 0x11);
    win::DestroyWindow(page);
}

// Each row forces one answer to the driver's claim. Codes 1, 3, 4 and 9 bring up a message, while
// 2 fails silently. After 1, 2 and 3 the driver still issues a release, and after 4 and 9 it does
// not. In all five the status program gets its port back.
TEST_F(StatusLinkTest, ClaimRefusals) {
    StandIn& standIn = HoldingStandIn();
    const win::HWND page = NotifyWindow();
    struct Case {
        WORD code;
        win::UINT16 text;  // 0: silent
        bool released;
    } cases[] = {{1, 250, true}, {2, 0, true}, {3, 252, true}, {4, 253, false}, {9, 255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        win::vpd::clear_calls();
        standIn.commands.clear();
        win::vpd::force_answer(0x11, c.code, false);
        if (c.text != 0)
            ExpectBox(Match::Exact(LoadUiString(c.text, 0)), Match::Exact(kTitle1),
                      win::MB_ICONERROR | win::MB_RETRYCANCEL, win::IDCANCEL);
        EXPECT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", 64), 0);
        win::vpd::clear_forced_answers();
        // No step left means that the expected box did appear; for the silent code it shows that
        // nothing was queued.
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        EXPECT_EQ(standIn.commands, (std::vector<win::WPARAM>{227, 226}));
        EXPECT_EQ(Claims().back(), "stand-in claim") << "the port goes back to the status program";
        bool driverRelease = false;
        for (const auto& s : Claims()) driverRelease |= s == "driver release";
        EXPECT_EQ(driverRelease, c.released);
        EXPECT_EQ(win::global_atom_count("GetMemoryFromPrinter"), 0);
    }
    // Retry runs the hand-over again and then succeeds.
    standIn.commands.clear();
    win::vpd::force_answer(0x11, 3, false);
    // Queued ahead of the answer to the box, so that the forced refusal is gone by the time Retry
    // claims once more.
    win::user::ScriptCall("the printer comes on line", [] { win::vpd::clear_forced_answers(); });
    ExpectBox(Match::Exact(LoadUiString(252, 0)), Match::Exact(kTitle1), win::IDRETRY);
    EXPECT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", 32), 1);
    // The first refusal returns the port with 226 even though the user then retries, so the second
    // attempt has to ask for it again.
    EXPECT_EQ(standIn.commands, (std::vector<win::WPARAM>{227, 226, 227}));
    EXPECT_EQ(ReadPrinterInfoReply(1, 32), 2048);
    EndStatusSession(1);
    win::DestroyWindow(page);
}

TEST_F(StatusLinkTest, RepliesThatMisbehave) {
    const win::HWND page = NotifyWindow();
    struct Case {
        const char* what;
        void (*setup)();
        std::int16_t kind;
        std::intptr_t value;  // kReplyPending: never complete within the polls
    } cases[] = {
        {"never complete", [] { win::vpd::setup(1).never_complete = true; }, 64, kReplyPending},
        {"no answer", [] { win::vpd::setup(1).no_answer = true; }, 64, kReplyPending},
        {"garbage", [] { win::vpd::setup(1).garbage = win::vpd::default_garbage(); }, 64, kReplyAbsent},
        {"chunked and late",
         [] {
             auto& s = win::vpd::setup(1);
             // The answer comes in pieces of 7 bytes at intervals of 30 ms after a delay of 200
             // ms, so it has to be put together over several polls.
             s.chunk_size = 7;
             s.chunk_interval_ms = 30;
             s.delay_ms = 200;
         },
         64, 32768},
        {"unsolicited status first", [] { win::vpd::set_status(1, win::vpd::kCodeReady, std::nullopt, true); }, 32,
         2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings such as never_complete stay in the simulated printer, so each further row gets
        // a new setup. This also takes the old notify window away, and a new one is made.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        const win::HWND w = &c == cases ? page : NotifyWindow();
        c.setup();
        if (std::string(c.what) == "unsolicited status first") {
            // The status program left USTATUS on: a message arrives with the reply.
            vpdtest::Program other;
            other.claim(1);
            other.send(vpdtest::kUel + "@PJL USTATUS DEVICE = ON\r\n" + vpdtest::kUel, 1);
            other.release(1);
        }
        ASSERT_EQ(RequestPrinterInfo(w, "LPT1:", "KT-9050K", c.kind), 1);
        // Sent after the request and before the first poll, so the message is in the stream the
        // reply is read from.
        if (std::string(c.what) == "unsolicited status first") win::vpd::send_unsolicited(1);
        std::intptr_t got = kReplyPending;
        // At most 50 polls of 100 ms, about 5 seconds of simulated time. The loop ends early on a
        // value or on kReplyAbsent, which is a complete answer without the wanted entry.
        for (int poll = 0; poll < 50 && got == kReplyPending; ++poll) {
            got = ReadPrinterInfoReply(1, c.kind);
            win::vpd::advance(100);
        }
        EXPECT_EQ(got, c.value);
        EndStatusSession(1);  // the page's time-out ends the session
        EXPECT_EQ(win::vpd::holder(1), nullptr);
        EXPECT_TRUE(win::global_atom_list().empty());
    }
}

TEST_F(StatusLinkTest, FloodOfUnsolicitedStatus) {
    const win::HWND page = NotifyWindow();
    ASSERT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", kInfoInstalledMemory), 1);
    // One megabyte of status messages follows a request whose reply must still be found by a
    // single poll.
    win::vpd::flood_unsolicited(1, 1 << 20);
    EXPECT_EQ(ReadPrinterInfoReply(1, kInfoInstalledMemory), 32768);
    EndStatusSession(1);

    // A flood that fills the port driver's buffer before the reply: the reply
    // is lost there; polling stays bounded and the session ends cleanly.
    ASSERT_EQ(RequestPrinterInfo(page, "LPT1:", "KT-9050K", kInfoFreeMemory), 1);
    std::intptr_t got = kReplyPending;
    for (int poll = 0; poll < 20; ++poll) {
        // The flood is renewed before each read, so the reader faces a full buffer at every poll.
        win::vpd::flood_unsolicited(1, 1 << 20);
        got = ReadPrinterInfoReply(1, kInfoFreeMemory);
        if (got != kReplyPending) break;
    }
    // Whether the reply got through is left open, but a wrong number read out of the status
    // messages would fail.
    EXPECT_TRUE(got == kReplyPending || got == 2048);
    EndStatusSession(1);
    win::DestroyWindow(page);
}

}  // namespace
}  // namespace morvexa
