// The pieces of VKDIAG that read bytes it does not own, each against a table:
// port lines, versions, free memory, device-identification replies, report
// paths, [Devices] lines; and the layer's network and resource answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel/system.h"
#include "tests/diag/fixture.h"

namespace diagtest {
namespace {

using namespace win;
using vkdiag::DeviceIdText;

// No test here starts the program. Each calls single functions directly, with bytes it supplies or
// with system state it has changed beforehand, and compares the plain result, so a failing row
// points at one function.
class PartsTest : public DiagTest {};

TEST_F(PartsTest, PortLinesAndStatusLine) {
    // The idle printer: status DFh, control CCh.
    EXPECT_EQ(vkdiag::StatusLineText(vkdiag::ReadPortLines(1)),
              "BUSY:L,ACK:H,PE:L,SLCT:H,FALT:H,SLIN:L,HBSY:H,INIT:H,STB:H");
    // The text shows a set bit as H and a clear one as L, with no inversion: a zero word is L
    // throughout. The inverted lines of the port are therefore turned round in ReadPortLines; the
    // idle status DFh has its top bit set and still reads BUSY:L.
    EXPECT_EQ(vkdiag::StatusLineText(0), "BUSY:L,ACK:L,PE:L,SLCT:L,FALT:L,SLIN:L,HBSY:L,INIT:L,STB:L");
    // The low byte carries the printer's lines and the high byte the control lines: 08h sets FALT,
    // and 0Fh sets SLIN, HBSY, INIT and STB.
    EXPECT_EQ(vkdiag::StatusLineText(0x0F08), "BUSY:L,ACK:L,PE:L,SLCT:L,FALT:H,SLIN:H,HBSY:H,INIT:H,STB:H");
    BYTE* bios = BiosDataArea();
    // A base address counts up to 3FFh. Anything above is treated like an absent port and gives 0.
    const struct {
        WORD word;
        WORD base;
    } cases[] = {{0x378, 0x378}, {0, 0}, {0x3FF, 0x3FF}, {0x400, 0}, {0xFFFF, 0}};
    for (const auto& c : cases) {
        // The words for the ports start at 08h, two bytes each with the low byte first, so LPT3's
        // is at 0Ch.
        bios[0x0C] = static_cast<BYTE>(c.word);
        bios[0x0D] = static_cast<BYTE>(c.word >> 8);
        EXPECT_EQ(vkdiag::PortBase(3), c.base) << c.word;
    }
    // Port numbers run from 1 to 3; others answer 0 instead of reading a neighbouring word.
    EXPECT_EQ(vkdiag::PortBase(0), 0);
    EXPECT_EQ(vkdiag::PortBase(4), 0);
}

TEST_F(PartsTest, VersionsCompareAsTheirCharacters) {
    EXPECT_LT(vkdiag::VersionValue("3.49"), vkdiag::VersionValue("3.50"));
    EXPECT_LT(vkdiag::VersionValue("4.11"), vkdiag::VersionValue("4.12"));
    EXPECT_LT(vkdiag::VersionValue("4.24"), vkdiag::VersionValue("4.25"));
    EXPECT_LT(vkdiag::VersionValue("4.25"), vkdiag::VersionValue("4.2A"));  // by code, nothing fails
    // The four characters are packed with the first in the top byte: '4' is 34h, '.' 2Eh, '2' 32h
    // and '5' 35h. An unsigned comparison of the values is thus a comparison character by
    // character.
    EXPECT_EQ(vkdiag::VersionValue("4.25"), 0x342E3235u);
}

TEST_F(PartsTest, FreeMemoryFormats) {
    auto& c = system_config();
    // A unit is 64 KB, so 173 units are 10.8 MB. Enhanced mode with DPMI goes by the count of 4 KB
    // pages; FFFFFFFFh there means unknown, and the largest block decides: half of 16 MB, 128
    // units. Without DPMI a fixed figure follows from the processor, 16 for a 486 and 8 for a 386.
    // Standard mode gives 4 even with DPMI present, and real mode 1.
    struct Case {
        DWORD flags;
        bool dpmi;
        DWORD pages, largest;
        WORD units;
        const char* text;
    } cases[] = {
        {WF_ENHANCED | WF_PMODE | WF_CPU486, true, 4096, 16u << 20, 173, "173 (10.8MB)"},
        {WF_ENHANCED | WF_PMODE | WF_CPU486, true, 0xFFFFFFFFu, 16u << 20, 128, "128 (8.0MB)"},
        {WF_ENHANCED | WF_PMODE | WF_CPU486, true, 64, 16u << 20, 4, "4 (0.2MB)"},  // 256 KB
        {WF_ENHANCED | WF_PMODE | WF_CPU486, true, 1048576, 0, 43693, nullptr},     // 4 GB, no wrap
        {WF_ENHANCED | WF_PMODE | WF_CPU486, false, 4096, 0, 16, "16 (1.0MB)"},
        {WF_ENHANCED | WF_PMODE | WF_CPU386, false, 4096, 0, 8, "8 (0.4MB)"},
        {WF_STANDARD | WF_PMODE | WF_CPU286, true, 4096, 0, 4, "4 (0.2MB)"},
        {WF_CPU486, false, 4096, 0, 1, "1 (0.0MB)"},  // real mode
    };
    for (const Case& k : cases) {
        // The configuration is shared, so every row sets all four values and takes nothing over
        // from the row before.
        c.win_flags = k.flags;
        c.dpmi_present = k.dpmi;
        c.dpmi_free.max_locked_pages = k.pages;
        c.dpmi_free.largest_free_block = k.largest;
        EXPECT_EQ(vkdiag::FreeRamUnits(), k.units) << k.flags << " " << k.pages;
        if (k.text) {
            EXPECT_EQ(vkdiag::FreeRamText(k.units), k.text);
        }
    }
    EXPECT_EQ(vkdiag::FreeResourceText(8u << 20), "8.0MB");
    EXPECT_EQ(vkdiag::FreeResourceText((12u << 20) + 1023 * 1024), "12.9MB");  // never "12.10MB"
    EXPECT_EQ(vkdiag::FreeResourceText(1023), "0.0MB");
}

// The length goes in front with its high byte first and counts its own two bytes. It is a separate
// argument so that a row can announce a length that disagrees with the text.
std::vector<BYTE> Reply(const std::string& text, int length) {
    std::vector<BYTE> r = {static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
    for (char c : text) r.push_back(static_cast<BYTE>(c));
    return r;
}

TEST_F(PartsTest, DeviceIdReplies) {
    const std::string id = "MFG:Varnock;MDL:KT-9050K;";
    // A reply is valid when its announced length equals the count received and is at least 2; its
    // text then leaves out the length bytes. An invalid one shows all the raw bytes, length
    // included, which is why two dots precede the identification. Control characters become one
    // dot each, so "A", CR, LF, "[x]", zero, "B" turns into "A..[x].B".
    struct Case {
        std::vector<BYTE> bytes;
        int count;
        bool valid, empty;
        std::string text;
    } cases[] = {
        {Reply(id, 2 + static_cast<int>(id.size())), 2 + static_cast<int>(id.size()), true, false, id},
        {Reply("", 2), 2, true, false, ""},
        {{}, 0, false, true, "No Data!"},
        {Reply("", 0), 2, false, false, std::string("illegal Data!\r\n..")},
        {Reply("", 1), 1, false, false, std::string("illegal Data!\r\n.")},  // length 1 = count: no wrap
        {Reply(id, 10), 2 + static_cast<int>(id.size()), false, false, "illegal Data!\r\n.." + id},
        {Reply(std::string("A\r\n[x]\0B", 8), 10), 10, true, false, "A..[x].B"},  // lines and zeros cannot leave the value
    };
    for (const Case& c : cases) {
        const DeviceIdText r = vkdiag::ParseDeviceId(c.bytes.data(), c.count);
        EXPECT_EQ(r.valid, c.valid) << c.text;
        EXPECT_EQ(r.empty, c.empty) << c.text;
        EXPECT_EQ(r.text, c.text);
    }
    // A count above the buffer: the raw bytes stop at 256.
    std::vector<BYTE> big(300, 'x');
    // The length bytes say 300 as well, so length and count agree and only the size makes the
    // reply invalid. The text is the 15 characters of the heading and 256 raw bytes.
    big[0] = 300 >> 8;
    big[1] = 300 & 0xFF;
    const DeviceIdText r = vkdiag::ParseDeviceId(big.data(), 300);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.text.size(), std::strlen("illegal Data!\r\n") + 256);
}

TEST_F(PartsTest, ReportPaths) {
    // A '.' is appended unless the file name already has one among its last four characters, so
    // ".lo" stays and ".html" gets another. The input may have at most 254 characters, which
    // leaves room for the added '.'; 255 are refused even when nothing would be added.
    const struct {
        std::string in, out;
        bool ok;
    } cases[] = {
        {"C:\\WINDOWS\\vkdiag.log", "C:\\WINDOWS\\vkdiag.log", true},
        {"C:\\WINDOWS\\vkdiag", "C:\\WINDOWS\\vkdiag.", true},
        {"C:\\WINDOWS\\vkdiag.lo", "C:\\WINDOWS\\vkdiag.lo", true},
        {"C:\\WINDOWS\\vkdiag.html", "C:\\WINDOWS\\vkdiag.html.", true},
        {"C:\\A.B\\log", "C:\\A.B\\log.", true},  // the '.' of a directory does not count
        {"C:\\A.\\lg", "C:\\A.\\lg.", true},
        {"", "", false},
        {std::string(254, 'a'), std::string(254, 'a') + ".", true},  // 255 with its '.'
        {std::string(250, 'a') + ".log", std::string(250, 'a') + ".log", true},
        {std::string(251, 'a') + ".log", std::string(251, 'a') + ".log", false},  // 255: refused
    };
    for (const auto& c : cases) {
        // The function changes its argument in place, so it works on a copy; a refused path must
        // come back unchanged.
        std::string p = c.in;
        EXPECT_EQ(vkdiag::FixReportPath(p), c.ok) << c.in.size();
        EXPECT_EQ(p, c.out);
    }
}

TEST_F(PartsTest, DevicesLines) {
    // The file exists but has no version to read, and must give the same "No Data!" as a driver
    // that is not there.
    plant("C:\\WINDOWS\\SYSTEM\\PLAIN.DRV", "not a module");
    const char* sys = "C:\\WINDOWS\\SYSTEM";
    // The driver is the first field after '=', and its version is appended to the line. Lines
    // without a driver stay as they are. A driver name with a path or a drive is not followed,
    // although ..\SYSTEM\MORVEXA would lead back to a driver that has a version.
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"VarnockKT-9050Kseries=MORVEXA,LPT1:", "VarnockKT-9050Kseries=MORVEXA,LPT1:,1.0.0.25"},
        {"Generic/TextOnly=TTY,FILE:", "Generic/TextOnly=TTY,FILE:,No Data!"},
        {"Plain=PLAIN,LPT2:", "Plain=PLAIN,LPT2:,No Data!"},
        {"nodriver", "nodriver"},
        {"empty=,LPT1:", "empty=,LPT1:"},
        {"Path=..\\SYSTEM\\MORVEXA,LPT1:", "Path=..\\SYSTEM\\MORVEXA,LPT1:,No Data!"},
        {"Drive=C:MORVEXA,LPT1:", "Drive=C:MORVEXA,LPT1:,No Data!"},
        {"Alone=MORVEXA", "Alone=MORVEXA,1.0.0.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(vkdiag::DevicesLine(c.in, sys), c.out);
    // An overlong driver name must neither be cut nor spoil the line: all of it comes back, with
    // "No Data!" added.
    const std::string name200 = "X=" + std::string(200, 'D') + ",LPT1:";
    EXPECT_EQ(vkdiag::DevicesLine(name200.c_str(), sys), name200 + ",No Data!");
}

TEST_F(PartsTest, NetworkConnections) {
    char name[64] = {};
    UINT16 size = sizeof name;
    EXPECT_EQ(WNetGetConnection("LPT3:", name, &size), WN_NOT_CONNECTED);
    set_network_connection("LPT3", "\\\\SERVER\\LASER");
    for (const char* local : {"LPT3:", "lpt3", "Lpt3:"}) {
        size = sizeof name;
        EXPECT_EQ(WNetGetConnection(local, name, &size), WN_SUCCESS) << local;
        EXPECT_STREQ(name, "\\\\SERVER\\LASER");
    }
    // The buffer is too small for the name, so the call reports the size needed: 14 characters and
    // the closing zero make 15.
    size = 5;
    EXPECT_EQ(WNetGetConnection("LPT3", name, &size), WN_MORE_DATA);
    EXPECT_EQ(size, 15);
    EXPECT_EQ(WNetGetConnection("LPT3", nullptr, &size), WN_BAD_POINTER);
    // An empty name removes the connection. It was made as "LPT3" and is removed as "LPT3:", so
    // both spellings must lead to the same entry.
    set_network_connection("LPT3:", "");
    // The size is both input and output, so it is set again before each use that needs the whole
    // buffer.
    size = sizeof name;
    EXPECT_EQ(WNetGetConnection("LPT3", name, &size), WN_NOT_CONNECTED);
}

TEST_F(PartsTest, FreeSystemResources) {
    // The figure for the system is the lower of the other two, here 80 against 85.
    EXPECT_EQ(GetFreeSystemResources(GFSR_SYSTEMRESOURCES), 80);
    EXPECT_EQ(GetFreeSystemResources(GFSR_GDIRESOURCES), 85);
    EXPECT_EQ(GetFreeSystemResources(GFSR_USERRESOURCES), 80);
    system_config().free_user_resources = 41;
    EXPECT_EQ(GetFreeSystemResources(GFSR_USERRESOURCES), 41);
    // 7 is none of the named selectors and still gets a figure, the lower one, instead of an
    // error.
    EXPECT_EQ(GetFreeSystemResources(7), 41);
}

}  // namespace
}  // namespace diagtest
