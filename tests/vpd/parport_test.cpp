// The parallel ports: the BIOS table, the registers and the line levels the
// printer drives.
#include "platform/parport/parport.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/vpd/vpd.h"
#include "tests/vpd/sim_client.h"

namespace {

using namespace win;
using Ports = vpdtest::FreshPort;

TEST_F(Ports, TheBiosTableHoldsTheBaseAddresses) {
    const BYTE* bda = BiosDataArea();
    const WORD want[] = {0x378, 0x278, 0x3BC, 0};
    for (int i = 0; i < 4; ++i) {
        // Each table word is stored low byte first from offset 8: LPT1 has 78h at 8 and 03h at 9,
        // and LPT4 starts at 8 + 2 * 3 = 0Eh.
        EXPECT_EQ(MAKEWORD(bda[8 + 2 * i], bda[9 + 2 * i]), want[i]) << "LPT" << i + 1;
        EXPECT_EQ(parport::port_base(i + 1), want[i]);
    }
    EXPECT_EQ(parport::port_base(0), 0);
    EXPECT_EQ(parport::port_base(5), 0);
    parport::set_port_base(4, 0x2BC);
    EXPECT_EQ(parport::bios_word(0x0E), 0x2BC);
}

struct StatusCase {
    const char* name;
    std::function<void()> knob;
    BYTE status;
};

TEST_F(Ports, TheStatusRegisterShowsThePrintersLines) {
    // The expected bytes differ from the idle DFh by the lines involved. Off line clears 18h and
    // gives C7h; paper out clears 18h too but sets 20h, giving E7h; busy clears 80h and gives 5Fh,
    // as that line reads inverted.
    const StatusCase cases[] = {
        {"idle", [] {}, 0xDF},
        {"off line", [] { vpd::set_online(1, false); }, 0xC7},
        {"paper out", [] { vpd::set_paper_out(1, true); }, 0xE7},
        {"busy", [] { vpd::set_busy(1, true); }, 0x5F},
        {"no printer", [] { vpd::set_present(1, false); }, 0x7F},
        {"status knob off line", [] { vpd::set_status(1, vpd::kCodePaperJam, std::nullopt, false); }, 0xC7},
    };
    for (const auto& c : cases) {
        reset_layer();
        c.knob();
        EXPECT_EQ(inp(0x379), c.status) << c.name;
        EXPECT_EQ(inp(0x279), 0xDF) << c.name << ": LPT2 is not touched";
    }
}

TEST_F(Ports, ControlRegisterAndUnmappedAddresses) {
    EXPECT_EQ(inp(0x37A), 0xCC);
    // Transfer mode clears bit 08h, so CCh becomes C4h.
    parport::set_ieee1284_transfer(1, true);
    EXPECT_EQ(inp(0x37A), 0xC4);
    outp(0x37A, 0x05);
    EXPECT_EQ(parport::control_latch(1), 0xC5);  // the top bits read as 1
    outp(0x378, 0x41);
    EXPECT_EQ(inp(0x378), 0x41);
    EXPECT_EQ(inp(0x300), 0xFF);
    // A port the BIOS table does not know is not there.
    parport::set_port_base(2, 0);
    EXPECT_EQ(inp(0x279), 0xFF);
}

TEST_F(Ports, AFlappingRegisterSettlesAfterItsReads) {
    // The first three reads alternate in bit 80h, starting with the flipped value; from the fourth
    // on the register is steady.
    parport::flap(1, 1, 3, 0x80);
    // A braced list is evaluated from left to right, so seen[0] is certain to be the first read.
    const BYTE seen[] = {inp(0x379), inp(0x379), inp(0x379), inp(0x379), inp(0x379)};
    EXPECT_EQ(seen[0], 0x5F);
    EXPECT_EQ(seen[1], 0xDF);
    EXPECT_EQ(seen[2], 0x5F);
    EXPECT_EQ(seen[3], 0xDF);
    EXPECT_EQ(seen[4], 0xDF);
    EXPECT_EQ(parport::read_count(1, 1), 5u);
    // A register that never settles: code that reads until two reads agree
    // must give up on its own.
    parport::flap(1, 2, 1000, 0x08);
    // Each comparison reads the register twice, 200 reads in all, well within the 1000 that flap.
    // The order of the two reads does not matter to an inequality.
    for (int i = 0; i < 100; ++i) ASSERT_NE(inp(0x37A), inp(0x37A));
}

TEST_F(Ports, ResetRestoresTheTableAndTheLatches) {
    parport::set_port_base(1, 0);
    // The latch is changed on LPT2 and the base on LPT1, so the reset has to reach more than one
    // port.
    outp(0x27A, 0x00);
    vpd::set_busy(2, true);
    reset_layer();
    EXPECT_EQ(parport::port_base(1), 0x378);
    EXPECT_EQ(inp(0x27A), 0xCC);
    EXPECT_EQ(inp(0x279), 0xDF);
}

}  // namespace
