// The poll step's reading of a printer reply: the fields, their bounds, bad
// input, the Roman-8 table; and a seeded mutation loop over replies (under the
// sanitizer build a read or write outside the receive buffer fails it).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/status/fixture.h"
#include "utils/status/vkstatus.h"
#include "utils/status/vkstatus_ids.h"

namespace statustest {
namespace {

using vkstatus::ParseReply;
using vkstatus::ReplyFacts;

// The reply in a receive buffer of the program's size, a zero behind it.
struct Buffer {
    std::vector<char> bytes = std::vector<char>(vkstatus::kReceiveData + 1, '\x55');
    explicit Buffer(const std::string& reply) {
        const std::size_t n = std::min(reply.size(), vkstatus::kReceiveData);
        std::memcpy(bytes.data(), reply.data(), n);
        bytes[n] = '\0';
    }
    std::string text() const { return bytes.data(); }
};

TEST(Reply, Fields) {
    struct Case {
        const char* what;
        win::WORD mode;
        std::string reply;
        bool display;
        std::string text;  // the buffer's start afterwards, when display
        win::DWORD code;
        bool online;
    } cases[] = {
        {"ready", 1, "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"00 READY\"\r\nONLINE=TRUE\r\n\f", true, "00 READY", 10001, true},
        {"jam off line", 1, "@PJL USTATUS DEVICE\r\nCODE=40021\r\nDISPLAY=\"40 PAPER JAM\"\r\nONLINE=FALSE\r\n\f", true,
         "40 PAPER JAM", 40021, false},
        {"LF-only lines", 1, "CODE=40021\nDISPLAY=\"40 PAPER JAM\"\nONLINE=FALSE\n", true, "40 PAPER JAM", 40021, false},
        {"unterminated", 1, "CODE=12\r\nDISPLAY=\"ABC", true, "ABC", 12, true},
        {"no fields", 1, "@PJL INFO STATUS\r\nHELLO\r\n\f", false, "", 0, true},
        {"quotes only", 1, "DISPLAY=\"\"\"\"\r\n", true, "", 0, true},
        {"a field at the very end", 1, "CODE=5\r\nDISPLAY=", false, "", 5, true},
        {"the last display wins", 1, "DISPLAY=\"11 ONE\"\r\nDISPLAY=\"02 TWO\"\r\n\f", true, "02 TWO", 0, true},
        {"any two letters", 1, "DISPxxY=\"X\"\r\n", true, "X", 0, true},
        {"the last ONLINE wins", 1, "ONLINE=FALSE\r\nONLINE=TRUE\r\n", false, "", 0, true},
        {"code digits only, to the line end", 1, "CODE=4a0b0c2d1\r\n99", false, "", 40021, true},
        {"a 30-digit code saturates", 1, "CODE=123456789012345678901234567890\r\n", false, "", 0xFFFFFFFFu, true},
        {"mode 0 reads MESSAGE", 0, "VKSTAT\r\nCODE=10001\r\nMESSAGE=\"00 READY\"\r\n\f", true, "00 READY", 10001, true},
        {"mode 0 has no on-line field", 0, "ONLINE=FALSE\r\nDISPLAY=\"X\"\r\n", false, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer b(c.reply);
        const ReplyFacts f = ParseReply(b.bytes.data(), c.mode, true);
        EXPECT_EQ(f.display, c.display);
        if (c.display) {
            EXPECT_EQ(b.text(), c.text);
        }
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.online, c.online);
    }
}

TEST(Reply, PatternSearchRestartsWithoutSteppingBack) {
    const char text[] = "DDISPLAY=x DISPLAY=y";
    // After the mismatch at the second D the pattern starts again at the I:
    // the first field is missed, the second found.
    const char* at = vkstatus::FindReplyField(text, "DISP??Y=");
    EXPECT_EQ(std::string(at), "y");
    EXPECT_EQ(*vkstatus::FindReplyField("nothing", "CODE="), '\0');
}

TEST(Reply, FullBufferIsTerminatedInside) {
    std::string reply = "DISPLAY=\"";
    reply.append(vkstatus::kReceiveData, 'A');
    Buffer b(reply);
    EXPECT_EQ(b.bytes[vkstatus::kReceiveData], '\0');
    const ReplyFacts f = ParseReply(b.bytes.data(), 1, true);
    EXPECT_TRUE(f.display);
    EXPECT_EQ(b.text(), std::string(vkstatus::kReceiveData - 9, 'A'));
}

TEST(Reply, Roman8) {
    // The table's rows as they stand, with the five lower-case letters that
    // must stay lower case: a grave, e grave, i circumflex, i grave, i diaeresis.
    const std::pair<win::BYTE, win::BYTE> cases[] = {
        {0x41, 0x41}, {0x9F, 0x9F}, {0xA0, 0x20}, {0xA1, 0xC0}, {0xA9, 0x60}, {0xAF, 0xA3}, {0xB4, 0xC7},
        {0xC0, 0xE2}, {0xC8, 0xE0}, {0xC9, 0xE8}, {0xCF, 0xFC}, {0xD1, 0xEE}, {0xD9, 0xEC}, {0xDD, 0xEF},
        {0xDE, 0xDF}, {0xE0, 0xC1}, {0xEF, 0xFF}, {0xF6, 0x96}, {0xFC, 0x95}, {0xFF, 0x20},
    };
    for (auto [from, to] : cases) EXPECT_EQ(vkstatus::Roman8ToAnsi(from), to) << std::hex << static_cast<int>(from);
    char text[] = "00 PR\xA4T";
    vkstatus::TranslateRoman8(text);
    EXPECT_STREQ(text, "00 PR\xCAT");
}

TEST(Reply, PanelColours) {
    const std::pair<const char*, win::WORD> cases[] = {
        {"00 READY", 2}, {"02 WARMING UP", 1}, {"0", 2}, {"40 PAPER JAM", 0}, {"9", 0}, {"", 2}, {"PAPER", 2},
    };
    for (auto [text, colour] : cases) EXPECT_EQ(vkstatus::PanelColour(text), colour) << text;
}

TEST(ReplyFuzz, MutatedRepliesStayInsideTheBuffer) {
    const std::vector<std::string> seeds = {
        "@PJL USTATUS DEVICE\r\nCODE=40021\r\nDISPLAY=\"40 PAPER JAM\"\r\nONLINE=FALSE\r\n\f",
        "VKSTAT\r\nCODE=10001\r\nMESSAGE=\"00 READY\"\r\n\f",
        "DISPLAY=\"\"\"DISPLAY=ONLINE=TCODE=9999999999999",
        std::string(vkstatus::kReceiveData, 'D'),
    };
    std::mt19937 rng(9050);
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
    const char* pieces[] = {"DISPLAY=", "MESSAGE=", "ONLINE=", "CODE=", "\"", "\r", "\n", "\f", "\xFF", "DISP"};
    for (int round = 0; round < 20000; ++round) {
        std::string r = seeds[pick(seeds.size())];
        const int edits = 1 + static_cast<int>(pick(6));
        for (int k = 0; k < edits; ++k) {
            switch (pick(4)) {
                case 0:
                    if (!r.empty()) r[pick(r.size())] = static_cast<char>(rng());
                    break;
                case 1: r.insert(pick(r.size() + 1), pieces[pick(std::size(pieces))]); break;
                case 2: r.resize(pick(r.size() + 1)); break;
                case 3: r.append(pick(3000), static_cast<char>(rng())); break;
            }
        }
        // Exactly the program's buffer on the heap, so a step past it is caught.
        const std::size_t n = std::min(r.size(), vkstatus::kReceiveData);
        std::vector<char> buffer(n + 1);
        std::memcpy(buffer.data(), r.data(), n);
        buffer[n] = '\0';
        const std::size_t before = std::strlen(buffer.data());
        const ReplyFacts f = ParseReply(buffer.data(), static_cast<win::WORD>(pick(2)), true);
        if (f.display) {
            ASSERT_LE(std::strlen(buffer.data()), before);
            vkstatus::TranslateRoman8(buffer.data());
        }
    }
}

// A reply as long as the buffer, through the program: it reads 2,048 bytes,
// terminates them inside the buffer, and shows what the field held.
class LongReplyTest : public StatusTest {};

TEST_F(LongReplyTest, ProgramShowsTheTruncatedField) {
    std::string reply = "DISPLAY=\"";
    reply.append(3000, 'A');
    reply += "\"\r\n\f";
    win::vpd::setup(1).garbage = std::vector<win::BYTE>(reply.begin(), reply.end());
    const win::HWND h = Start("KT-9050K on LPT1:1");
    ASSERT_NE(h, 0);
    win::user::RunFor(2000);
    EXPECT_EQ(win::GetWindowTextLength(win::GetDlgItem(h, vkstatus::IDC_PRINTER)),
              static_cast<win::INT16>(vkstatus::kReceiveData - 9));
}

}  // namespace
}  // namespace statustest
