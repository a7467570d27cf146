// The printer behind the port: the bytes of each request and reply, its
// status messages, replies in chunks and late, replies that never come or
// come garbled, and print jobs from the spooler.
#include <gtest/gtest.h>

#include <functional>

#include "platform/kernel/clock.h"
#include "platform/spooler/spooler.h"
#include "tests/support/windows_test.h"
#include "platform/vpd/vpd.h"
#include "tests/vpd/sim_client.h"
#include "vpdif/vpdif.h"

namespace {

using namespace vpdif;
using vpdtest::kUel;
using vpdtest::Program;
namespace vpd = win::vpd;
using Printer = vpdtest::FreshPort;

// The reply is 64 bytes long and ends in a form feed, the mark by which a caller knows it is
// complete. The chunk and time-out tests below depend on both.
const std::string kReady = "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"00 READY\"\r\nONLINE=TRUE\r\n\f";
const std::string kConfig =
    "@PJL INFO CONFIG\r\nIN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\nMEMORY=33554432\r\n"
    "DISPLAY LINES=1\r\nDISPLAY CHARACTER SIZE=16\r\n\f";

// One request and the exact bytes it must bring back. setup runs after the reset and before the
// claim; an empty reply means that the printer stays silent.
struct RequestCase {
    const char* name;
    std::function<void()> setup;
    std::string request;
    std::string reply;
};

TEST_F(Printer, AnswersEachRequestWithItsReply) {
    // The lengths are pinned because other tests expect them as send results. For kAskConfig: 9
    // for the UEL, 6 for the bare @PJL line, 18 for the INFO line and 9 for the closing UEL make
    // 42.
    ASSERT_EQ(vpdtest::kAskConfig.size(), 42u);
    ASSERT_EQ(vpdtest::kAskFree.size(), 52u);
    ASSERT_EQ(vpdtest::kAskMacros.size(), 54u);
    const auto none = [] {};
    // The last three rows hide ESC*s1M where it is data. ESC*b7W swallows seven bytes, the five of
    // the inquiry and two dots; ESC&p5X swallows exactly five; and everything between ESC%1B and
    // ESC%0A is HP-GL/2. If one of them were read as a command, the memory reply would come before
    // the macro list.
    const RequestCase cases[] = {
        {"INFO STATUS", none, vpdtest::kAskStatus, kReady},
        {"INFO CONFIG", none, vpdtest::kAskConfig, kConfig},
        {"INFO MEMORY", none, kUel + "@PJL INFO MEMORY\r\n" + kUel,
         "@PJL INFO MEMORY\r\nTOTAL=2097152\r\nLARGEST=1048576\r\n\f"},
        {"PCL free memory", none, vpdtest::kAskFree, "PCL\r\nINFO MEMORY\r\nTOTAL=2097152\r\nLARGEST=1048576\r\n\f"},
        {"PCL macros", none, vpdtest::kAskMacros, "PCL\r\nINFO MACROS\r\nIDLIST=\"1,5,20\"\r\n\f"},
        {"PCL no macros", [] { vpd::setup(1).macros.clear(); }, vpdtest::kAskMacros,
         "PCL\r\nINFO MACROS\r\nERROR=NONE\r\n\f"},
        {"PCL fonts", [] { vpd::setup(1).fonts = {3, 7}; }, "\x1B*s0I", "PCL\r\nINFO FONTS\r\nIDLIST=\"3,7\"\r\n\f"},
        {"PCL other entity", none, "\x1B*s2I", "PCL\r\nERROR=INVALID ENTITY\r\n\f"},
        {"maker status on", none, "\x1B%-31212X", "VKSTAT\r\nCODE=10001\r\nMESSAGE=\"00 READY\"\r\n\f"},
        {"case-blind, free blanks", none, kUel + "@pjl   Info\tstatus  \r\n", kReady},
        {"LF alone ends a line", none, kUel + "@PJL INFO STATUS\n", kReady},
        {"memory set-up", [] { vpd::setup(1).memory_installed = 67108864; }, vpdtest::kAskConfig,
         "@PJL INFO CONFIG\r\nIN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\nMEMORY=67108864\r\n"
         "DISPLAY LINES=1\r\nDISPLAY CHARACTER SIZE=16\r\n\f"},
        {"German panel", none, kUel + "@PJL SET LANG = GERMAN\r\n@PJL INFO STATUS\r\n",
         "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"00 BEREIT\"\r\nONLINE=TRUE\r\n\f"},
        {"French panel in Roman-8", none, kUel + "@PJL SET LANG=FRENCH\r\n@PJL INFO STATUS\r\n",
         "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"00 PR\xA4T\"\r\nONLINE=TRUE\r\n\f"},
        {"status knob", [] { vpd::set_status(1, vpd::kCodeWarmingUp, std::nullopt, true); }, vpdtest::kAskStatus,
         "@PJL INFO STATUS\r\nCODE=10003\r\nDISPLAY=\"02 WARMING UP\"\r\nONLINE=TRUE\r\n\f"},
        {"status knob with its own text", [] { vpd::set_status(1, 10099, std::string("07 CLEANING"), true); },
         vpdtest::kAskStatus, "@PJL INFO STATUS\r\nCODE=10099\r\nDISPLAY=\"07 CLEANING\"\r\nONLINE=TRUE\r\n\f"},
        {"unknown PJL: no reply", none, kUel + "@PJL INFO PAGECOUNT\r\n@PJL ECHO HI\r\n", ""},
        {"not a PJL line: PCL text", none, kUel + "HELLO @PJL INFO STATUS\r\n", ""},
        {"raster data is not a command", none, std::string("\x1B*b7W\x1B*s1M..") + "\x1B*s1I",
         "PCL\r\nINFO MACROS\r\nIDLIST=\"1,5,20\"\r\n\f"},
        {"transparent data is not a command", none, std::string("\x1B&p5X\x1B*s1M\x1B*s1I"),
         "PCL\r\nINFO MACROS\r\nIDLIST=\"1,5,20\"\r\n\f"},
        {"HP-GL/2 to ESC%0A", none, std::string("\x1B%1BIN;SP1;\x1B*s1M;PD;\x1B%0A\x1B*s1I"),
         "PCL\r\nINFO MACROS\r\nIDLIST=\"1,5,20\"\r\n\f"},
    };
    for (const auto& c : cases) {
        win::reset_layer();
        c.setup();
        Program prog;
        ASSERT_EQ(prog.claim(1), 0) << c.name;
        // The printer takes the whole request even when it does not understand it, so the send
        // result says nothing about whether a reply will come.
        EXPECT_EQ(prog.send(c.request, 1), static_cast<win::INT16>(c.request.size())) << c.name;
        EXPECT_EQ(prog.receive_all(1), c.reply) << c.name;
        // With no chunk size set, a reply arrives in one piece and causes one receive call.
        // Silence causes none, which is all that a caller can notice.
        EXPECT_EQ(prog.receive_calls, c.reply.empty() ? 0 : 1) << c.name;
    }
}

TEST_F(Printer, LogsTheCommandsOfARequest) {
    Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    prog.send(vpdtest::kAskMacros, 1);
    std::vector<std::string> seen;
    for (const auto& c : vpd::commands(1)) {
        EXPECT_EQ(c.road, vpd::Road::port_driver);
        seen.push_back(c.text);
    }
    // The combined sequence ESC*s2t1I is logged as two commands: the small t ends the first, and
    // the second takes over the same ESC*s prefix. PJL lines are logged without their @.
    const std::vector<std::string> want = {"UEL",          "PJL ENTER LANGUAGE = PCL", "PCL ESC E", "PCL ESC*s2T",
                                           "PCL ESC*s1I", "UEL"};
    EXPECT_EQ(seen, want);
    // Six commands produce a single reply, because the inquiry is the only one that asks for
    // something.
    ASSERT_EQ(vpd::replies(1).size(), 1u);
    EXPECT_EQ(vpd::replies(1)[0].kind, "R5");
}

TEST_F(Printer, UnsolicitedStatusWhileUstatusIsOnAcrossClaims) {
    Program status_program;
    ASSERT_EQ(status_program.claim(1), 0);
    status_program.send(kUel + "@PJL\r\n@PJL USTATUS DEVICE = ON\r\n" + kUel, 1);
    EXPECT_TRUE(vpd::status(1).ustatus);
    // Switching USTATUS on sends nothing by itself; the first message comes with the next change.
    EXPECT_EQ(status_program.receive_all(1), "");
    vpd::set_online(1, false);
    EXPECT_EQ(status_program.receive_all(1),
              "@PJL USTATUS DEVICE\r\nCODE=10002\r\nDISPLAY=\"00 OFF LINE\"\r\nONLINE=FALSE\r\n\f");
    vpd::set_online(1, true);
    // This reads away the on-line message, so that what follows starts from an empty buffer.
    status_program.receive_all(1);
    // USTATUS stays on when the status program gives the port up.
    ASSERT_EQ(status_program.release(1), 0);
    Program driver;
    ASSERT_EQ(driver.claim(1), 0);
    vpd::set_busy(1, true);
    // The driver never asked for status, yet its receive routine runs. A program that claims the
    // port must expect such messages ahead of the reply to its own request.
    EXPECT_EQ(driver.receive_calls, 1);
    EXPECT_EQ(driver.receive_all(1),
              "@PJL USTATUS DEVICE\r\nCODE=10023\r\nDISPLAY=\"05 PRINTING\"\r\nONLINE=TRUE\r\n\f");
    // A knob that changes nothing sends nothing; USTATUSOFF ends it.
    vpd::set_busy(1, true);
    driver.send(kUel + "@PJL USTATUSOFF\r\n", 1);
    vpd::set_busy(1, false);
    // The count is still 1 after three events: the repeated busy knob, the USTATUSOFF request, and
    // a real change that came after it.
    EXPECT_EQ(driver.receive_calls, 1);
    EXPECT_FALSE(vpd::status(1).ustatus);
}

TEST_F(Printer, MakerStatusFollowsChangesUntilSwitchedOff) {
    Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    const std::string on = "\x1B%-31212X", off = "\x1B%-31221X";
    prog.send(on, 1);
    // Switching this status on is answered at once with the current state. That message is thrown
    // away here, so that the next read shows the change alone.
    prog.receive_all(1);
    vpd::set_paper_out(1, true);
    EXPECT_EQ(prog.receive_all(1), "VKSTAT\r\nCODE=41201\r\nMESSAGE=\"41 LOAD PAPER\"\r\n\f");
    // Running out of paper has put the printer off line, so the request to switch off is lost and
    // the status messages go on. The next change is therefore still reported.
    EXPECT_EQ(prog.send(off, 1), 0);  // an off-line printer takes nothing
    vpd::set_paper_out(1, false);
    EXPECT_TRUE(vpd::status(1).online);
    EXPECT_EQ(prog.receive_all(1), "VKSTAT\r\nCODE=10001\r\nMESSAGE=\"00 READY\"\r\n\f");
    // All nine bytes are taken now that the printer is on line again, and the busy change below
    // stays unreported.
    EXPECT_EQ(prog.send(off, 1), 9);
    vpd::set_busy(1, true);
    EXPECT_EQ(prog.receive_all(1), "");
}

TEST_F(Printer, ChunksArriveOneThunkCallEach) {
    vpd::setup(1).chunk_size = 10;
    Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    prog.send(vpdtest::kAskStatus, 1);
    // Division rounded up: 64 bytes in chunks of 10 give (64 + 9) / 10 = 7 calls, six full chunks
    // and one of 4. Nothing is read in between, so the buffer joins them again.
    EXPECT_EQ(prog.receive_calls, static_cast<int>((kReady.size() + 9) / 10));
    EXPECT_EQ(prog.receive_all(1), kReady);
}

TEST_F(Printer, DelayedChunksArriveAtTheirTimes) {
    // With these values the 64-byte reply comes in two parts: 40 bytes after 200 ms and the other
    // 24 after 250 ms.
    vpd::setup(1).delay_ms = 200;
    vpd::setup(1).chunk_size = 40;
    vpd::setup(1).chunk_interval_ms = 50;
    Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    const win::DWORD t0 = win::GetTickCount();
    prog.send(vpdtest::kAskStatus, 1);
    EXPECT_EQ(prog.receive_calls, 0);
    // One millisecond short of the delay nothing has arrived. The next step lands exactly on it
    // and delivers.
    vpd::advance(199);
    EXPECT_EQ(prog.receive_calls, 0);
    vpd::advance(1);
    EXPECT_EQ(prog.receive_calls, 1);
    EXPECT_EQ(vpd::deliveries(1).back().tick, t0 + 200);
    EXPECT_EQ(prog.receive_all(1), kReady.substr(0, 40));
    // Time moved by someone else: the next call into the driver delivers.
    win::clock_advance_ms(50);
    // Moving the clock directly runs no delivery, so the check has to bring in the chunk that is
    // due before it counts. It finds 24 bytes, and the receive routine has run from inside this
    // call.
    EXPECT_EQ(CHECKVXDDATAAVAILABLE(prog.client, 1), static_cast<win::INT16>(kReady.size() - 40));
    EXPECT_EQ(prog.receive_calls, 2);
    EXPECT_EQ(prog.receive_all(1), kReady.substr(40));
    // A later reply does not overtake one still on its way.
    vpd::setup(1).chunk_size = 0;
    // The first reply is due in 300 ms and the second at once. The second has to wait behind the
    // first, so the buffer is still empty straight after both sends.
    vpd::setup(1).delay_ms = 300;
    prog.send(vpdtest::kAskStatus, 1);
    vpd::setup(1).delay_ms = 0;
    prog.send(vpdtest::kAskFree, 1);
    EXPECT_EQ(prog.receive_all(1), "");
    vpd::advance(300);
    EXPECT_EQ(prog.receive_all(1).substr(0, kReady.size()), kReady);
}

// A caller's poll: up to `polls` times, `every` ms apart, until a form feed
// ends the reply. Returns what came, and whether it completed.
std::pair<std::string, bool> poll_for_reply(Program& prog, int polls, std::uint32_t every) {
    std::string got;
    for (int i = 0; i < polls; ++i) {
        // Reading comes before waiting, so a reply that is already there costs no time. A poll
        // that fails has waited polls times every milliseconds.
        got += prog.receive_all(1);
        // The form feed is looked for at the end of all that was gathered, so a reply may be
        // spread over several polls.
        if (!got.empty() && got.back() == '\f') return {got, true};
        vpd::advance(every);
    }
    return {got, false};
}

TEST_F(Printer, ARequestThatIsNeverAnsweredEndsInTheCallersTimeOut) {
    struct Case {
        const char* name;
        std::function<void()> knob;
        std::string got;
    };
    const Case cases[] = {
        {"no answer", [] { vpd::setup(1).no_answer = true; }, ""},
        {"never complete", [] { vpd::setup(1).never_complete = true; }, kReady.substr(0, kReady.size() - 1)},
        {"not bi-di after the claim", [] { vpd::setup(1).bidi = false; }, ""},
    };
    for (const auto& c : cases) {
        win::reset_layer();
        // The claim has to come before the knob: with bidi already false it would answer 2, and
        // there would be no holder to send from.
        Program prog;
        ASSERT_EQ(prog.claim(1), 0);
        c.knob();
        prog.send(vpdtest::kAskStatus, 1);
        const win::DWORD t0 = win::GetTickCount();
        // Twenty polls of 100 ms make the 2000 ms checked below. In the second row 63 of the 64
        // bytes arrive; the missing one is the form feed, so the caller waits just as long as for
        // no answer at all.
        const auto [got, complete] = poll_for_reply(prog, 20, 100);
        EXPECT_FALSE(complete) << c.name;
        EXPECT_EQ(got, c.got) << c.name;
        EXPECT_EQ(win::GetTickCount() - t0, 2000u) << c.name;
    }
}

TEST_F(Printer, AGarbledReplyStillEnds) {
    vpd::setup(1).garbage = vpd::default_garbage();
    Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    prog.send(vpdtest::kAskFree, 1);
    const auto [got, complete] = poll_for_reply(prog, 5, 100);
    // The garbled bytes do end in a form feed, so the poll reports a complete reply. A caller must
    // therefore look for TOTAL= as well before it uses the contents.
    EXPECT_TRUE(complete);
    EXPECT_EQ(got, vpdtest::text_of(vpd::default_garbage()));
    EXPECT_EQ(got.find("TOTAL="), std::string::npos);
    ASSERT_EQ(vpd::replies(1).size(), 1u);
    // The kind follows the request that was made, not the bytes that were sent back.
    EXPECT_EQ(vpd::replies(1)[0].kind, "R4");
}

TEST_F(Printer, PrintJobsReachThePrinterAndAreLogged) {
    // The literal is split after \x1B because E is a hexadecimal digit and would otherwise become
    // part of the escape. The five bytes after ESC*b5W spell an inquiry but are raster data.
    const std::string job = kUel + "@PJL JOB NAME = \"Memo\"\r\n@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E" +
                            "\x1B*r1A\x1B*b5W\x1B*s1M\x1B*rB" + "Hello\f" + kUel;
    // No program has claimed the port: a job goes to the printer by its own road and needs no
    // holder.
    EXPECT_TRUE(vpd::printer_receive_job(1, std::vector<win::BYTE>(job.begin(), job.end())));
    EXPECT_TRUE(vpd::printer_receive_job(1, std::vector<win::BYTE>(kUel.begin(), kUel.end())));
    const auto jobs = vpd::jobs(1);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(vpdtest::text_of(jobs[0]), job);
    std::vector<std::string> seen;
    for (const auto& c : vpd::commands(1)) {
        EXPECT_EQ(c.road, vpd::Road::job);
        seen.push_back(c.text);
    }
    // The raster bytes and the printed text leave no entry. The last UEL belongs to the second
    // job, which consists of nothing else.
    const std::vector<std::string> want = {"UEL",         "PJL JOB NAME = \"Memo\"", "PJL ENTER LANGUAGE = PCL",
                                           "PCL ESC E",   "PCL ESC*r1A",            "PCL ESC*b5W",
                                           "PCL ESC*rB",  "UEL",                    "UEL"};
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(vpd::replies(1).empty());  // the raster bytes held an inquiry's look-alike
    const std::string log = vpd::printer_log_text(1);
    // The byte count covers both jobs: 96 for the first and 9 for the second, 105 together.
    EXPECT_NE(log.find("jobs: 2, " + std::to_string(job.size() + kUel.size()) + " bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("command (job): PJL ENTER LANGUAGE = PCL"), std::string::npos) << log;
    // Nobody on LPT2: the job is lost and says so.
    vpd::set_present(2, false);
    EXPECT_FALSE(vpd::printer_receive_job(2, {'x'}));
    EXPECT_TRUE(vpd::received(2).empty());
}

TEST_F(Printer, SpooledPortJobsReachThePrinterOnceConnected) {
    // The connection has to be made before the job is closed, as this is what carries a spooled
    // job over to the simulated printer.
    vpd::connect_spooler();
    const std::string bytes = kUel + "@PJL ENTER LANGUAGE = PCL\r\n\x1B" "EPage\f" + kUel;
    const win::HPJOB job = win::OpenJob("LPT2:", "Memo", 0);
    ASSERT_GT(job, 0);
    ASSERT_EQ(win::StartSpoolPage(job), 1);
    ASSERT_EQ(win::WriteSpool(job, bytes.data(), static_cast<win::WORD>(bytes.size())), static_cast<win::INT>(bytes.size()));
    ASSERT_EQ(win::EndSpoolPage(job), 1);
    ASSERT_GT(win::CloseJob(job), 0);
    // The job is looked for after CloseJob and must match byte for byte, so the spooler may add
    // nothing of its own. The port name decides the printer: LPT2 has the job and LPT1 none.
    const auto jobs = vpd::jobs(2);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(vpdtest::text_of(jobs[0]), bytes);
    EXPECT_TRUE(vpd::jobs(1).empty());
    EXPECT_EQ(vpd::commands(2).back().text, "UEL");
}

TEST_F(Printer, AJobsRequestIsAnsweredToTheHolder) {
    Program status_program;
    ASSERT_EQ(status_program.claim(1), 0);
    // The request arrives inside a print job, but the reply goes to whoever holds the port. A
    // status program can thus receive an answer that it did not ask for.
    vpd::printer_receive_job(1, std::vector<win::BYTE>(vpdtest::kAskStatus.begin(), vpdtest::kAskStatus.end()));
    EXPECT_EQ(status_program.receive_all(1), kReady);
}

TEST_F(Printer, HostileInputStaysBounded) {
    Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    // Three loads in one job: a PJL line of 100,000 characters, an escape sequence with a
    // 100-digit number, and then every byte value once. The UEL and the status request at the end
    // show whether the parser finds its way back.
    std::string junk = kUel + "@PJL " + std::string(100000, 'A') + "\r\n" + "\x1B*s" + std::string(100, '9') + "M";
    for (int c = 0; c < 256; ++c) junk += static_cast<char>(c);
    junk += kUel + "@PJL INFO STATUS\r\n";
    vpd::printer_receive_job(1, std::vector<win::BYTE>(junk.begin(), junk.end()));
    const auto& cmds = vpd::commands(1);
    ASSERT_GE(cmds.size(), 2u);
    // Entry 0 is the leading UEL. The long line is logged under a fixed text in place of its
    // contents, which keeps the log small.
    EXPECT_EQ(cmds[1].text, "PJL (line too long)");
    EXPECT_EQ(cmds.back().text, "PJL INFO STATUS");
    EXPECT_EQ(prog.receive_all(1).substr(0, 4), "PCL\r");  // the long ESC*s...M still asked for memory
}

// This test needs the file tree and read_file, so it uses the Windows fixture in place of the port
// one.
class PrinterLog : public kit::test::WindowsTest {};

TEST_F(PrinterLog, IsWrittenIntoTheTree) {
    vpd::printer_receive_job(1, std::vector<win::BYTE>(kUel.begin(), kUel.end()));
    ASSERT_TRUE(vpd::write_printer_log(1, "C:\\WINDOWS\\PRINTER1.LOG"));
    EXPECT_EQ(read_file("C:\\WINDOWS\\PRINTER1.LOG"), vpd::printer_log_text(1));
    EXPECT_NE(vpd::printer_log_text(1).find("command (job): UEL"), std::string::npos);
    // A path that cannot be opened makes the call return false, so a caller can tell that no log
    // was written.
    EXPECT_FALSE(vpd::write_printer_log(1, "Q:\\NOWHERE\\PRINTER1.LOG"));
}

}  // namespace
