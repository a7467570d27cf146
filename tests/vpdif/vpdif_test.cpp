// The client wrappers against a fake port driver (what each wrapper loads and
// how it turns AX and the carry into its result), and the whole cycle against
// the simulated bi-di.386.
#include "vpdif/vpdif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/vpd/vpd.h"
#include "platform/vpd/vxd.h"
#include "tests/vpd/sim_client.h"

namespace {

using namespace vpdif;
using vpdtest::FreshPort;
using win::WORD;

// A port driver that answers every call with the scripted AX and carry and
// keeps the registers it was called with.
struct Fake {
    // The answer is set before a wrapper is called and stays in force until it is changed, so one
    // setting can serve several calls.
    WORD ax = 0;
    bool carry = false;
    std::vector<win::VxdRegs> seen;
};
// The entry is a plain function without a context argument, so it finds the current test's Fake
// through this pointer. It must be set before the first call.
Fake* g_fake = nullptr;
void fake_call(win::VxdRegs& r) {
    // The copy is taken before AX and the carry are overwritten, so seen holds what the wrapper
    // loaded and not what the fake answered.
    g_fake->seen.push_back(r);
    r.ax = g_fake->ax;
    r.carry = g_fake->carry;
}
const win::VxdEntry kFakeEntry{&fake_call};

class Wrappers : public FreshPort {
protected:
    // The reset comes first, as it could otherwise undo the installation of the fake. The lookup
    // comes last, because it stores the entry that is installed at that moment.
    void SetUp() override {
        FreshPort::SetUp();
        g_fake = &fake;
        win::vxd::install(kVpdDevice, &kFakeEntry);
        VpdClientInit(client, &data_segment);
        ASSERT_EQ(GETVXDENTRYPOINT(client), 0);
        // If the lookup had found the simulated driver, the tests below would check the wrong one,
        // so a mismatch stops the test here.
        ASSERT_EQ(client.entry, &kFakeEntry);
    }
    void TearDown() override {
        // The Fake dies with the fixture, so the pointer to it is dropped. The reset that follows
        // clears the layer for the tests against the simulated driver.
        g_fake = nullptr;
        FreshPort::TearDown();
    }
    Fake fake;
    VpdClient client;
    // Its address alone matters: it is what the receive routine gets as its argument, and being
    // non-null it lets the routines below count their calls.
    int data_segment = 0;
    char buffer[4096] = {};
};

// An address to register. The fake driver never calls back, so an empty body is enough.
void routine_a(void*) {}

using Call = std::function<long(VpdClient&, char*)>;

// One scripted answer and what the wrapper must make of it. expected is a long, so that it can
// hold both signed 16-bit results and the 32-bit port mode.
struct ResultCase {
    const char* name;
    Call call;
    WORD ax;
    bool carry;
    long expected;
};

TEST_F(Wrappers, TurnAxAndCarryIntoTheirResults) {
    // long{} allows widening only, so a signed result keeps its sign: AX FFFEh comes out as -2 in
    // the 1Bh row.
    const Call version = [](VpdClient& c, char*) { return long{GETVXDVERSION(c)}; };
    const Call oem = [](VpdClient& c, char* b) { return long{GETVXDOEMVERSION(c, b)}; };
    const Call hook = [](VpdClient& c, char*) { return long{HOOKVXDOEMCALLBACK(c, &routine_a, 1)}; };
    const Call release = [](VpdClient& c, char*) { return long{RELEASEVXDOEMCALLBACK(c, &routine_a, 1)}; };
    const Call rx = [](VpdClient& c, char* b) { return long{GETVXDOEMRXDATA(c, b, 2048, 1)}; };
    const Call tx = [](VpdClient& c, char* b) { return long{PUTVXDOEMTXDATA(c, b, 9, 1)}; };
    const Call exterr = [](VpdClient& c, char*) { return long{GETVXDOEMEXTENDEDERROR(c, 1)}; };
    const Call avail = [](VpdClient& c, char*) { return long{CHECKVXDDATAAVAILABLE(c, 1)}; };
    const Call hookex = [](VpdClient& c, char*) { return long{HOOKVXDOEMCALLBACKEX(c, &routine_a, 0x8101)}; };
    const Call mode = [](VpdClient& c, char*) { return long{GETVXDPORTMODE(c)}; };
    const Call devid = [](VpdClient& c, char* b) { return long{GETVXDDEVICEID(c, b, 256, 1)}; };
    const Call c18 = [](VpdClient& c, char*) { return long{VXDCALL18(c, 1)}; };
    const Call c1b = [](VpdClient& c, char* b) { return long{VXDCALL1B(c, b, 10, 1)}; };
    const Call c21 = [](VpdClient& c, char* b) { return long{VXDCALL21(c, b, 10, 1)}; };
    // The wrappers follow different rules. Some turn the carry into -1; others ignore it and pass
    // AX on; 10h and 12h drop AX and give 0 on success. 13h and 1Fh limit the count to the size
    // asked for, so AX 5000 with CX 2048 gives 2048. 1Ch puts the carry into the high word: FFFFh
    // with carry becomes 0001FFFFh.
    const ResultCase cases[] = {
        {"00h AX", version, 0x0400, false, 0x0400},
        {"00h carry", version, 0x0400, true, -1},
        {"10h drops AX", oem, 5, false, 0},
        {"10h carry", oem, 5, true, -1},
        {"11h ignores carry", hook, 3, true, 3},
        {"11h wrong driver", hook, 0x00FF, false, 0x00FF},
        {"12h drops AX", release, 1, false, 0},
        {"12h carry", release, 0, true, -1},
        {"13h count", rx, 100, false, 100},
        {"13h clamped to CX", rx, 5000, false, 2048},
        {"13h ignores carry", rx, 7, true, 7},
        {"14h count", tx, 9, true, 9},
        {"15h AX", exterr, 2, true, 2},
        {"16h AX", avail, 0x7FFF, false, 0x7FFF},
        {"17h ignores carry", hookex, 4, true, 4},
        {"1Ch byte mode", mode, 1, false, 0x00000001},
        {"1Ch ECP", mode, 0, true, 0x00010000},
        {"1Ch error and ECP", mode, 0xFFFF, true, 0x0001FFFF},
        {"1Fh clamped to CX", devid, 300, false, 256},
        {"1Fh count", devid, 77, false, 77},
        {"18h AX whatever the carry", c18, 6, true, 6},
        {"1Bh AX", c1b, 0xFFFE, false, -2},
        {"21h AX", c21, 6, false, 6},
        {"21h carry", c21, 6, true, -1},
    };
    for (const auto& c : cases) {
        fake.ax = c.ax;
        fake.carry = c.carry;
        EXPECT_EQ(c.call(client, buffer), c.expected) << c.name;
    }
}

// The registers one wrapper must load. es_di says which address is expected there: the caller's
// buffer, the client's thunk, or null for a call that passes no pointer.
struct Loading {
    const char* name;
    Call call;
    WORD dx, bx, cx;
    enum { none, buffer, thunk } es_di;
};

TEST_F(Wrappers, LoadTheRegistersEachCallNeeds) {
    const Loading cases[] = {
        {"00h", [](VpdClient& c, char*) { return long{GETVXDVERSION(c)}; }, 0x00, 0, 0, Loading::none},
        {"10h", [](VpdClient& c, char* b) { return long{GETVXDOEMVERSION(c, b)}; }, 0x10, 0, 0, Loading::buffer},
        {"11h", [](VpdClient& c, char*) { return long{HOOKVXDOEMCALLBACK(c, &routine_a, 3)}; }, 0x11, 3, 0,
         Loading::thunk},
        {"12h", [](VpdClient& c, char*) { return long{RELEASEVXDOEMCALLBACK(c, &routine_a, 2)}; }, 0x12, 2, 0,
         Loading::thunk},
        {"13h", [](VpdClient& c, char* b) { return long{GETVXDOEMRXDATA(c, b, 2048, 1)}; }, 0x13, 1, 2048,
         Loading::buffer},
        {"14h", [](VpdClient& c, char* b) { return long{PUTVXDOEMTXDATA(c, b, 42, 4)}; }, 0x14, 4, 42,
         Loading::buffer},
        {"15h", [](VpdClient& c, char*) { return long{GETVXDOEMEXTENDEDERROR(c, 2)}; }, 0x15, 2, 0, Loading::none},
        {"16h", [](VpdClient& c, char*) { return long{CHECKVXDDATAAVAILABLE(c, 3)}; }, 0x16, 3, 0, Loading::none},
        {"17h port word unchanged", [](VpdClient& c, char*) { return long{HOOKVXDOEMCALLBACKEX(c, &routine_a, 0x8102)}; },
         0x17, 0x8102, 0, Loading::thunk},
        {"1Ch", [](VpdClient& c, char*) { return long{GETVXDPORTMODE(c)}; }, 0x1C, 0, 0, Loading::none},
        {"1Fh", [](VpdClient& c, char* b) { return long{GETVXDDEVICEID(c, b, 256, 1)}; }, 0x1F, 1, 256,
         Loading::buffer},
        {"19h", [](VpdClient& c, char*) { return long{VXDCALL19(c, 2)}; }, 0x19, 2, 0, Loading::none},
        {"1Ah", [](VpdClient& c, char*) { return long{VXDCALL1A(c, 2)}; }, 0x1A, 2, 0, Loading::none},
        {"23h", [](VpdClient& c, char*) { return long{VXDCALL23(c, 3)}; }, 0x23, 3, 0, Loading::none},
        {"1Dh", [](VpdClient& c, char* b) { return long{VXDCALL1D(c, b, 5, 1)}; }, 0x1D, 1, 5, Loading::buffer},
        {"1Eh", [](VpdClient& c, char* b) { return long{VXDCALL1E(c, b, 6, 2)}; }, 0x1E, 2, 6, Loading::buffer},
        {"20h", [](VpdClient& c, char* b) { return long{VXDCALL20(c, b, 7, 3)}; }, 0x20, 3, 7, Loading::buffer},
        {"22h", [](VpdClient& c, char* b) { return long{VXDCALL22(c, b, 8, 1)}; }, 0x22, 1, 8, Loading::buffer},
    };
    // The list is emptied for each row, so the size check proves that a wrapper makes exactly one
    // driver call.
    for (const auto& c : cases) {
        fake.seen.clear();
        c.call(client, buffer);
        ASSERT_EQ(fake.seen.size(), 1u) << c.name;
        const win::VxdRegs& r = fake.seen[0];
        EXPECT_EQ(r.dx, c.dx) << c.name;
        EXPECT_EQ(r.bx, c.bx) << c.name;
        // Registers a call has no use for must be 0, as the rows with a zero BX or CX demand;
        // leftovers from the caller would fail here.
        EXPECT_EQ(r.cx, c.cx) << c.name;
        // DS carries the client itself on each call, which is how the driver can tell one program
        // from another.
        EXPECT_EQ(r.ds, &client) << c.name;
        const void* want = c.es_di == Loading::buffer ? static_cast<void*>(buffer)
                           : c.es_di == Loading::thunk ? static_cast<void*>(&client.thunk)
                                                       : nullptr;
        EXPECT_EQ(r.es_di, want) << c.name;
    }
}

TEST_F(Wrappers, EveryClaimAndReleaseWritesTheOneSlotBeforeTheCall) {
    // Static variables can be used by lambdas without a capture, and only such lambdas convert to
    // the plain function pointer that the slot takes. They outlive the test, hence the explicit
    // zeroing.
    static int a_calls, b_calls;
    a_calls = b_calls = 0;
    // A call counts only if it brings a data segment, so the counters also prove that the thunk
    // passes one on.
    const VpdReceiveProc a = [](void* ds) { a_calls += ds != nullptr; };
    const VpdReceiveProc b = [](void* ds) { b_calls += ds != nullptr; };
    HOOKVXDOEMCALLBACK(client, a, 1);
    EXPECT_EQ(client.receive, a);
    RELEASEVXDOEMCALLBACK(client, b, 2);  // another port, another routine: the last writer wins
    EXPECT_EQ(client.receive, b);
    // The claim on port 1 named a, but the release on port 2 has since put b into the slot. The
    // thunk knows no port and calls whatever is there, so a program should pass the same routine
    // in all its calls.
    ASMCALLBACKRX(&client.thunk);
    EXPECT_EQ(a_calls, 0);
    EXPECT_EQ(b_calls, 1);
    HOOKVXDOEMCALLBACKEX(client, a, 0x8103);
    ASMCALLBACKRX(&client.thunk);
    EXPECT_EQ(a_calls, 1);
    // A release after a failed claim still passes the routine and the port.
    fake.seen.clear();
    fake.ax = 1;
    // The driver refuses the claim with 1, yet the release still goes out: two calls are seen, the
    // second with port 3 and the thunk.
    EXPECT_EQ(HOOKVXDOEMCALLBACK(client, b, 3), 1);
    RELEASEVXDOEMCALLBACK(client, b, 3);
    ASSERT_EQ(fake.seen.size(), 2u);
    EXPECT_EQ(fake.seen[1].bx, 3);
    EXPECT_EQ(fake.seen[1].es_di, &client.thunk);
    // An empty slot: the thunk returns without a call.
    client.receive = nullptr;
    ASMCALLBACKRX(&client.thunk);
    // The total stays at the two calls counted before, one for each routine.
    EXPECT_EQ(a_calls + b_calls, 2);
}

TEST_F(Wrappers, WithoutAnEntryPointNothingIsCalled) {
    VpdClient none;
    // Initialising a client does not look for the driver, so this one has no entry point although
    // the fake is installed.
    VpdClientInit(none, nullptr);
    char buf[64];
    EXPECT_EQ(GETVXDVERSION(none), -1);
    EXPECT_EQ(GETVXDOEMVERSION(none, buf), -1);
    EXPECT_EQ(HOOKVXDOEMCALLBACK(none, &routine_a, 1), -1);
    EXPECT_EQ(RELEASEVXDOEMCALLBACK(none, &routine_a, 1), -1);
    EXPECT_EQ(GETVXDOEMEXTENDEDERROR(none, 1), -1);
    EXPECT_EQ(HOOKVXDOEMCALLBACKEX(none, &routine_a, 0x8101), -1);
    // The -1 can be told from a driver's FFFFh, which comes back as 0000FFFFh or 0001FFFFh.
    EXPECT_EQ(GETVXDPORTMODE(none), -1);
    EXPECT_EQ(VXDCALL18(none, 1), -1);
    EXPECT_EQ(VXDCALL21(none, buf, 4, 1), -1);
    // Byte counts are 0: nothing received, nothing sent, nothing waiting.
    EXPECT_EQ(GETVXDOEMRXDATA(none, buf, 64, 1), 0);
    EXPECT_EQ(PUTVXDOEMTXDATA(none, buf, 64, 1), 0);
    EXPECT_EQ(CHECKVXDDATAAVAILABLE(none, 1), 0);
    EXPECT_EQ(GETVXDDEVICEID(none, buf, 64, 1), 0);
    // The fake was there to be called all along, so an empty list proves that the wrappers turned
    // back on their own.
    EXPECT_TRUE(fake.seen.empty());
}

TEST_F(Wrappers, AFailedLookupKeepsTheStoredEntry) {
    // Removing the driver after SetUp leaves a client that has already stored its entry. The
    // result -1 reports the failed lookup, but the old entry stays, so a null check on it says
    // nothing about the latest lookup.
    win::vxd::remove(kVpdDevice);
    EXPECT_EQ(GETVXDENTRYPOINT(client), -1);
    EXPECT_EQ(client.entry, &kFakeEntry);
    VpdClient fresh;
    VpdClientInit(fresh, nullptr);
    EXPECT_EQ(GETVXDENTRYPOINT(fresh), -1);
    EXPECT_EQ(fresh.entry, nullptr);
}

TEST_F(Wrappers, TheBreakpointIsALayerTrapThatReturns) {
    const unsigned before = win::vxd::breakpoint_count();
    VXDBREAKPOINT();
    EXPECT_EQ(win::vxd::breakpoint_count(), before + 1);
}

// ---- against the simulated port driver ----

using Contract = FreshPort;

TEST_F(Contract, IdentifiesItself) {
    vpdtest::Program prog;
    ASSERT_NE(prog.client.entry, nullptr);
    EXPECT_EQ(GETVXDVERSION(prog.client), 0x0400);
    unsigned char buf[kOemVersionBuffer];
    std::memset(buf, 0xAA, sizeof buf);
    ASSERT_EQ(GETVXDOEMVERSION(prog.client, buf), 0);
    VpdOemVersionRecord rec;
    // The record is copied out, which avoids reading it through a cast from a byte buffer. Its
    // fields of 26, 1 and 4 bytes make 31, so index 31 is the first byte after it.
    std::memcpy(&rec, buf, sizeof rec);
    EXPECT_EQ(std::string(rec.achId, 26), "ZWVARNOCK VPD KELDO Driver");
    EXPECT_EQ(rec.bReserved, 0x20);
    EXPECT_EQ(std::string(rec.abVersion, 4), "4.25");
    EXPECT_EQ(buf[31], 0);     // read as text, it ends after the record
    EXPECT_EQ(buf[32], 0xAA);  // nothing beyond
}

TEST_F(Contract, ClaimSendReceiveRelease) {
    vpdtest::Program prog;
    // The receive routine will ask for the waiting count while the send is still running, which
    // shows that the driver can be called from inside it.
    prog.check_in_receive = true;
    ASSERT_EQ(prog.claim(1), 0);
    EXPECT_EQ(win::vpd::holder(1), &prog.client.thunk);
    EXPECT_EQ(GETVXDPORTMODE(prog.client), 0);  // nibble, no ECP chip
    ASSERT_EQ(prog.send(vpdtest::kAskStatus, 1), static_cast<win::INT16>(vpdtest::kAskStatus.size()));
    // The receive routine ran inside the send, with the reply already waiting.
    EXPECT_EQ(prog.receive_calls, 1);
    const std::string reply =
        "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"00 READY\"\r\nONLINE=TRUE\r\n\f";
    // The routine saw all 64 bytes of the reply, so they are stored before the routine is called
    // and not after.
    EXPECT_EQ(prog.waiting_at_call, reply.size());
    EXPECT_EQ(prog.receive_all(1), reply);
    EXPECT_EQ(prog.release(1), 0);
    EXPECT_EQ(win::vpd::holder(1), nullptr);
    // The extended error can still be asked for once the port is given up, and it is 0 after a
    // clean cycle.
    EXPECT_EQ(GETVXDOEMEXTENDEDERROR(prog.client, 1), 0);
}

TEST_F(Contract, AReceiveNeverWritesPastItsCount) {
    vpdtest::Program prog;
    ASSERT_EQ(prog.claim(1), 0);
    // 10,000 bytes are enough to fill the receive buffer, so far more is waiting than the read
    // below may take.
    win::vpd::flood_unsolicited(1, 10000);
    ASSERT_EQ(win::vpd::pending_bytes(1), win::vpd::kReceiveBuffer);
    char buf[2049];
    // The byte after the 2048 asked for holds a marker, and a read that wrote one byte too many
    // would change it.
    buf[2048] = 0x5A;
    EXPECT_EQ(GETVXDOEMRXDATA(prog.client, buf, 2048, 1), 2048);
    EXPECT_EQ(buf[2048], 0x5A);  // the caller's terminator byte is still its own
}

TEST_F(Contract, DeviceIdLeadsWithItsBigEndianLength) {
    vpdtest::Program prog;
    ASSERT_EQ(prog.claim(2), 0);
    unsigned char buf[256];
    const std::string text = win::vpd::kDefaultDeviceId;
    // The count covers the two length bytes as well as the text, and the length stored in them
    // does too. For a total of 300 they would hold 1 and 44, since 1 * 256 + 44 = 300.
    const win::INT16 n = GETVXDDEVICEID(prog.client, buf, sizeof buf, 2);
    ASSERT_EQ(n, static_cast<win::INT16>(text.size() + 2));
    EXPECT_EQ(buf[0] * 256 + buf[1], n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 2, text.size()), text);
    // A buffer that is too small gets as much as fits, and the call does not fail. The length in
    // the first two bytes is then the way to notice that the text was cut.
    EXPECT_EQ(GETVXDDEVICEID(prog.client, buf, 10, 2), 10);
}

}  // namespace
