// The simulated bi-di.386: claims and holders, the identification, the call
// log, and what reaches the receive buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "platform/parport/parport.h"
#include "platform/user/user.h"
#include "platform/vpd/vpd.h"
#include "tests/vpd/sim_client.h"
#include "vpdif/vpdif.h"

namespace {

using namespace vpdif;
using vpdtest::Program;
namespace vpd = win::vpd;
using Bidi = vpdtest::FreshPort;

// One row of the claim table: before sets the scene with a second program at hand, then the
// program under test claims port. holder_after names the program whose thunk must hold the port
// afterwards, which is not the same as asking whether result was 0.
struct ClaimCase {
    const char* name;
    std::function<void(Program& other)> before;
    win::WORD port;
    win::INT16 result;
    enum { none, self, other } holder_after;
};

TEST_F(Bidi, ClaimResults) {
    const ClaimCase cases[] = {
        {"idle printer", [](Program&) {}, 1, 0, ClaimCase::self},
        {"LPT2", [](Program&) {}, 2, 0, ClaimCase::self},
        {"no BIOS base", [](Program&) {}, 4, 1, ClaimCase::none},
        {"port 0", [](Program&) {}, 0, 1, ClaimCase::none},
        {"port 5", [](Program&) {}, 5, 1, ClaimCase::none},
        {"base 400h", [](Program&) { win::parport::set_port_base(1, 0x400); }, 1, 1, ClaimCase::none},
        {"no printer", [](Program&) { vpd::set_present(1, false); }, 1, 2, ClaimCase::none},
        {"not bi-di", [](Program&) { vpd::setup(1).bidi = false; }, 1, 2, ClaimCase::none},
        {"off line", [](Program&) { vpd::set_online(1, false); }, 1, 3, ClaimCase::self},
        {"busy", [](Program&) { vpd::set_busy(1, true); }, 1, 3, ClaimCase::self},
        {"paper out", [](Program&) { vpd::set_paper_out(1, true); }, 1, 3, ClaimCase::self},
        {"held by another", [](Program& o) { ASSERT_EQ(o.claim(1), 0); }, 1, 4, ClaimCase::other},
        {"wrong driver", [](Program&) { vpd::force_answer(vpd::kCallHook, 9, false); }, 1, 9, ClaimCase::none},
    };
    // The reset keeps a row's knobs, such as a changed port base or a forced answer, out of the
    // next row. Both programs are built after it, so that each looks up its entry point in the
    // fresh layer.
    for (const auto& c : cases) {
        win::reset_layer();
        Program other, me;
        c.before(other);
        EXPECT_EQ(me.claim(c.port), c.result) << c.name;
        // A holder is known by the address of its client's thunk. Result 3 (off line, busy, paper
        // out) still leaves the claimer as holder, so a caller that gets 3 has a port to release,
        // while results 1, 2 and 9 leave none.
        const win::VxdThunk* want = c.holder_after == ClaimCase::self    ? &me.client.thunk
                                    : c.holder_after == ClaimCase::other ? &other.client.thunk
                                                                         : nullptr;
        EXPECT_EQ(vpd::holder(c.port), want) << c.name;
        // The forced answer 9 has no counterpart here and is passed over. Ports 0 and 5 show that
        // the two calls differ: the claim answers 1, the extended error 0.
        if (c.result <= 4) {
            const win::INT16 want_error = c.port >= 1 && c.port <= 4 ? c.result : 0;
            EXPECT_EQ(GETVXDOEMEXTENDEDERROR(me.client, c.port), want_error) << c.name;
        }
    }
}

TEST_F(Bidi, TheHolderClaimingAgainKeepsWhatWaits) {
    Program me;
    ASSERT_EQ(me.claim(1), 0);
    me.send(vpdtest::kAskStatus, 1);
    // No delay is set, so the reply is in the buffer as soon as send returns, and the count can be
    // compared after the second claim.
    const std::size_t waiting = vpd::pending_bytes(1);
    ASSERT_GT(waiting, 0u);
    EXPECT_EQ(me.claim(1), 0);
    EXPECT_EQ(vpd::pending_bytes(1), waiting);
    // A new holder starts with an empty buffer.
    ASSERT_EQ(me.release(1), 0);
    Program next;
    ASSERT_EQ(next.claim(1), 0);
    EXPECT_EQ(vpd::pending_bytes(1), 0u);
}

TEST_F(Bidi, TheExtendedClaimNeedsVersion412AndThePortWord) {
    Program me;
    // Port word 0x8101 claims port 1. The next word, 0x0102, lacks the top bit and is answered
    // with 1.
    EXPECT_EQ(HOOKVXDOEMCALLBACKEX(me.client, &Program::on_receive, 0x8101), 0);
    EXPECT_EQ(vpd::holder(1), &me.client.thunk);
    EXPECT_EQ(HOOKVXDOEMCALLBACKEX(me.client, &Program::on_receive, 0x0102), 1);
    vpd::set_identification(vpd::kDefaultId, "4.11");
    // The word has the accepted form again, so the refusal comes from the identification alone:
    // 4.11 is below the version asked for.
    EXPECT_EQ(HOOKVXDOEMCALLBACKEX(me.client, &Program::on_receive, 0x8102), -1);  // FFFFh
    EXPECT_EQ(vpd::holder(2), nullptr);
}

TEST_F(Bidi, OnlyTheHolderReleasesReadsAndWrites) {
    Program holder, intruder;
    ASSERT_EQ(holder.claim(1), 0);
    holder.send(vpdtest::kAskStatus, 1);
    const std::size_t waiting = vpd::pending_bytes(1);
    // Clearing drops the holder's own claim and send, which leaves the log with the intruder's
    // five calls in order: release, check, read, send, device ID.
    vpd::clear_calls();
    char buf[64];
    // The driver answers AX 1 with the carry set. The release wrapper ignores AX and turns the
    // carry into -1, which is why the log entry is compared separately below.
    EXPECT_EQ(intruder.release(1), -1);
    EXPECT_EQ(vpd::holder(1), &holder.client.thunk);
    EXPECT_EQ(CHECKVXDDATAAVAILABLE(intruder.client, 1), 0);
    EXPECT_EQ(GETVXDOEMRXDATA(intruder.client, buf, sizeof buf, 1), 0);
    EXPECT_EQ(intruder.send(vpdtest::kAskStatus, 1), 0);
    EXPECT_EQ(GETVXDDEVICEID(intruder.client, buf, sizeof buf, 1), 0);
    EXPECT_EQ(vpd::pending_bytes(1), waiting);
    const auto& log = vpd::calls();
    ASSERT_EQ(log.size(), 5u);
    // Four of the five calls gave the intruder a plain 0, the same as an empty buffer would. The
    // violation mark is what tells a refusal from having nothing to do.
    for (const auto& c : log) EXPECT_TRUE(c.violation) << vpd::describe_calls();
    EXPECT_EQ(log[0].ax, 1);
    EXPECT_TRUE(log[0].carry);
    EXPECT_EQ(vpd::received(1).size(), 1u);  // the intruder's request never reached the printer
    // Releasing a port nobody holds is harmless (callers do it after results 1 and 2).
    EXPECT_EQ(intruder.release(2), 0);
}

TEST_F(Bidi, TheLogKeepsTheOrderOfAHandover) {
    Program status_program, driver;
    ASSERT_EQ(status_program.claim(1), 0);
    // The first claim is set-up. Without this the log would hold six entries and the indexes below
    // would be off by one.
    vpd::clear_calls();
    status_program.release(1);
    driver.claim(1);
    driver.send(vpdtest::kAskFree, 1);
    driver.release(1);
    status_program.claim(1);
    const auto& log = vpd::calls();
    ASSERT_EQ(log.size(), 5u) << vpd::describe_calls();
    // The expected handover: release, claim, send, release, claim. AX of the send is the number of
    // bytes taken, 52 for the whole of kAskFree; the other calls answer 0.
    const struct {
        win::WORD call;
        const void* who;
        win::WORD ax;
    } want[] = {{0x12, &status_program.client, 0}, {0x11, &driver.client, 0}, {0x14, &driver.client, 52},
                {0x12, &driver.client, 0}, {0x11, &status_program.client, 0}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(log[i].call, want[i].call) << i;
        // The caller is the client's address, which the wrappers pass in DS. It tells two programs
        // apart even though both run in the same task here.
        EXPECT_EQ(log[i].caller, want[i].who) << i;
        EXPECT_EQ(log[i].ax, want[i].ax) << i;
        EXPECT_EQ(log[i].task, win::GetCurrentTask()) << i;
    }
    EXPECT_EQ(log[1].thunk, &driver.client.thunk);
    EXPECT_EQ(vpdtest::text_of(log[2].bytes), vpdtest::kAskFree);
}

TEST_F(Bidi, IdentificationRecordVariants) {
    Program prog;
    unsigned char buf[kOemVersionBuffer];
    // The fill shows which bytes the driver wrote. An empty identification sets byte 0 to zero and
    // leaves byte 1 at 0xAA, so a caller must not read further.
    std::memset(buf, 0xAA, sizeof buf);
    vpd::set_identification_empty(true);
    ASSERT_EQ(GETVXDOEMVERSION(prog.client, buf), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0xAA);
    vpd::set_identification_empty(false);
    vpd::set_identification("ZWSOMEONE ELSE", "3.49");
    ASSERT_EQ(GETVXDOEMVERSION(prog.client, buf), 0);
    // The name field is 26 bytes wide and padded with blanks: 14 characters and 12 blanks here.
    // One byte separates it from the version, which therefore starts at offset 27.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 26), "ZWSOMEONE ELSE            ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 27, 4), "3.49");
    // Not loaded: no entry point at all.
    vpd::set_loaded(false);
    // A client of its own is needed, because prog found its entry point when it was built. The
    // same client can look again later and succeed once the driver is loaded.
    VpdClient absent;
    VpdClientInit(absent, nullptr);
    EXPECT_EQ(GETVXDENTRYPOINT(absent), -1);
    vpd::set_loaded(true);
    EXPECT_EQ(GETVXDENTRYPOINT(absent), 0);
}

TEST_F(Bidi, PortModeAnswersForTheLatestClaim) {
    Program prog;
    // The low word is FFFFh and the high word 0, so this is 65535 and not the -1 that the wrapper
    // gives when there is no entry point.
    EXPECT_EQ(GETVXDPORTMODE(prog.client), 0xFFFF);  // nothing claimed yet
    vpd::setup(2).port_mode = 1;
    vpd::setup(2).ecp = true;
    ASSERT_EQ(prog.claim(1), 0);
    EXPECT_EQ(GETVXDPORTMODE(prog.client), 0);
    // Port 1 is still held at this point. The call takes no port, so the second claim alone moves
    // the answer to LPT2: mode 1 in the low word, ECP as 1 in the high word.
    ASSERT_EQ(prog.claim(2), 0);
    EXPECT_EQ(GETVXDPORTMODE(prog.client), 0x00010001);
}

TEST_F(Bidi, TheSendLimitAndAnOffLinePrinterShortenSends) {
    Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    // Ten bytes are the nine of the leading UEL and the first @ of the request. The printer's
    // record holds what was taken, not what was offered, so a caller has to compare the result
    // with its count.
    vpd::setup(1).send_limit = 10;
    EXPECT_EQ(prog.send(vpdtest::kAskConfig, 1), 10);
    ASSERT_EQ(vpd::received(1).size(), 1u);
    EXPECT_EQ(vpdtest::text_of(vpd::received(1)[0].bytes), vpdtest::kAskConfig.substr(0, 10));
    // The claim survives the printer going off line, but a send then takes 0 bytes and adds no
    // entry to what was received.
    vpd::set_online(1, false);
    EXPECT_EQ(prog.send(vpdtest::kAskConfig, 1), 0);
    EXPECT_EQ(vpd::received(1).size(), 1u);
}

TEST_F(Bidi, OtherCallsAreLoggedAndAnswerZero) {
    Program prog;
    char buf[8] = {};
    // No claim is made first: these calls answer 0 and reach the log all the same. CX in the
    // second entry is the size of buf, 8.
    EXPECT_EQ(VXDCALL18(prog.client, 1), 0);
    EXPECT_EQ(VXDCALL22(prog.client, buf, sizeof buf, 1), 0);
    ASSERT_EQ(vpd::calls().size(), 2u);
    EXPECT_EQ(vpd::calls()[1].call, 0x22);
    EXPECT_EQ(vpd::calls()[1].cx, 8);
}

TEST_F(Bidi, AFloodOfUnsolicitedStatusKeepsTheOldestBytes) {
    Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    // The count is a lower bound, because whole messages are sent until it is reached. That is why
    // the total is compared with "at least" further down.
    vpd::flood_unsolicited(1, 1 << 20);
    ASSERT_EQ(vpd::pending_bytes(1), vpd::kReceiveBuffer);
    const auto& reps = vpd::replies(1);
    ASSERT_FALSE(reps.empty());
    std::size_t total = 0;
    std::string stream;
    for (const auto& r : reps) {
        EXPECT_FALSE(r.solicited);
        total += r.bytes.size();
        // The expected text is gathered until it covers the receive buffer, which is all that can
        // be read back. The total still counts every message.
        if (stream.size() < vpd::kReceiveBuffer) stream += vpdtest::text_of(r.bytes);
    }
    EXPECT_GE(total, std::size_t{1} << 20);
    EXPECT_EQ(vpd::dropped_bytes(1), total - vpd::kReceiveBuffer);
    // The receive routine ran only while bytes still went in.
    const std::size_t message = reps[0].bytes.size();
    // This is a division rounded up, and it relies on messages of equal length. With messages of
    // 100 bytes, a buffer of 4096 would give (4096 + 99) / 100 = 41 calls: 40 for whole messages
    // and one for the part that still fitted.
    EXPECT_EQ(prog.receive_calls, static_cast<int>((vpd::kReceiveBuffer + message - 1) / message));
    EXPECT_EQ(prog.receive_all(1), stream.substr(0, vpd::kReceiveBuffer));
    EXPECT_EQ(stream.compare(0, 21, "@PJL USTATUS DEVICE\r\n"), 0);
    // Room again: the next message arrives whole.
    vpd::send_unsolicited(1);
    EXPECT_EQ(vpd::pending_bytes(1), message);
}

TEST_F(Bidi, DataWithoutAHolderIsDropped) {
    vpd::send_unsolicited(1);
    EXPECT_EQ(vpd::pending_bytes(1), 0u);
    // The delivery is logged even though no one received it. Its null holder and the dropped count
    // together show where the bytes went.
    ASSERT_EQ(vpd::deliveries(1).size(), 1u);
    EXPECT_EQ(vpd::deliveries(1)[0].holder, nullptr);
    EXPECT_EQ(vpd::dropped_bytes(1), vpd::deliveries(1)[0].bytes.size());
}

TEST_F(Bidi, ResetFreesEveryPortAndRestoresTheDefaults) {
    // The program stays alive across the reset, so the port is freed by the reset itself and not
    // by its holder going away.
    auto prog = std::make_unique<Program>();
    ASSERT_EQ(prog->claim(3), 0);
    vpd::setup(3).no_answer = true;
    vpd::set_identification("XX", "1.00");
    win::reset_layer();
    EXPECT_EQ(vpd::holder(3), nullptr);
    EXPECT_FALSE(vpd::setup(3).no_answer);
    EXPECT_TRUE(vpd::calls().empty());
    // A new program looks up its entry point after the reset. The first two letters are enough to
    // tell the default name from the XX set above.
    Program again;
    unsigned char buf[kOemVersionBuffer];
    GETVXDOEMVERSION(again.client, buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "ZW");
}

}  // namespace
