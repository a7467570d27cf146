// The output stream: buffering, the failure latch, header and language
// switch, the builders and the cursor cache.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/core/stream.h"
#include "platform/kernel/reset.h"
#include "tests/driver_core/sink.h"

namespace morvexa {
namespace {

using test::Buffered;
using test::InstallSink;
using test::NewDevice;
using test::Sink;
using test::Spooled;

// The escape byte has a string of its own because a hex escape takes in every hex digit that
// follows it; joined with +, an expected command can go on with any character.
const std::string E = "\x1b";

// Byte i is (7 * i + seed) modulo 256, so seed 0 gives 0, 7, 14 and so on, repeating after 256
// bytes. Another seed shifts the sequence, which gives each write of a case a different first
// byte.
std::string Pattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return s;
}

// Fixture whose state is rebuilt by SetUp alone, so the table-driven tests call SetUp again for
// each case. The sink and pdev pointers are replaced each time: a script or a device field set
// before that call does not carry over to the new objects.
class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        win::reset_layer();
        sink = &InstallSink();
        pdev = NewDevice();
        // Most tests look at the buffering alone: the page header is out.
        pdev->job.bJobFlags = kJobPageHeaderSent;
    }
    void TearDown() override { win::reset_layer(); }
    // The length passes through a WORD, so a string must stay below 65536 bytes or its count
    // wraps. The tests read 0 as accepted and -1 as refused.
    std::int16_t Put(const std::string& s) { return PutBytes(pdev, s.data(), static_cast<WORD>(s.size())); }

    Sink* sink = nullptr;
    PDEVICE* pdev = nullptr;
};

// The rule behind the numbers: when the bytes held plus the new ones reach 2048, the held bytes go
// out first, as a write of their own. Then whole chunks of 2048 leave while more than 2048 remain,
// and the rest stays. For {10, 6000} the spooler sees 10, 2048 and 2048, and 6000 - 4096 = 1904
// bytes stay buffered.
TEST_F(Stream, BufferingFlushesBeforeTheBufferFills) {
    struct Case {
        std::vector<std::size_t> writes;
        std::vector<std::size_t> spooled;  // sizes the spooler saw, in order
        std::size_t buffered;
    };
    const std::vector<Case> cases = {
        {{2047, 1}, {2047}, 1},
        {{5000}, {2048, 2048}, 904},
        {{2048}, {}, 2048},           // one whole chunk after a (no-op) flush stays
        {{2048, 1}, {2048}, 1},
        {{1000, 1047}, {}, 2047},
        {{1000, 1048}, {1000}, 1048},
        {{10, 6000}, {10, 2048, 2048}, 1904},
    };
    for (const auto& c : cases) {
        // Buffer and sink must start empty, as the sizes below are totals for one case.
        SetUp();
        std::string all;
        int seed = 0;
        for (std::size_t n : c.writes) {
            std::string s = Pattern(n, seed++);
            all += s;
            EXPECT_EQ(Put(s), 0);
        }
        std::vector<std::size_t> sizes;
        for (const auto& w : sink->spoolWrites) sizes.push_back(w.size());
        EXPECT_EQ(sizes, c.spooled) << "first write " << c.writes[0];
        EXPECT_EQ(pdev->stream.cbOutBuf, c.buffered);
        EXPECT_EQ(Spooled() + Buffered(*pdev), all);  // nothing lost, nothing reordered
    }
}

TEST_F(Stream, FlushReportsCountAndEmptiesBuffer) {
    EXPECT_EQ(FlushBytes(pdev), 0);  // empty
    Put("abc");
    EXPECT_EQ(FlushBytes(pdev), 3);
    EXPECT_EQ(pdev->stream.cbOutBuf, 0);
    EXPECT_EQ(Spooled(), "abc");
    EXPECT_EQ(FlushBytes(pdev), 0);
    // Three flushes made one spooler call: a flush of an empty buffer answers 0 by itself and must
    // not reach the spooler.
    EXPECT_EQ(sink->spoolWrites.size(), 1u);
}

// The status is 1 on a healthy stream and 0 between jobs, so a failure has to be stored as
// something else. Negative answers are kept as they are; a count other than the 10 bytes offered,
// 100 included, becomes -1.
TEST_F(Stream, FailedWriteLatchesAndStopsOutput) {
    struct Case {
        std::int32_t result;   // what the spooler answers to the first write
        std::int16_t status;   // what the stream keeps
    };
    // A refusal keeps the spooler's code; a short write of 1 or 0 must not
    // read as "healthy" or "between jobs".
    for (const Case c : {Case{-3, -3}, Case{-1, -1}, Case{1, -1}, Case{0, -1}, Case{100, -1}}) {
        SetUp();
        sink->spoolScript = {c.result};
        Put("0123456789");
        const std::int16_t flushed = FlushBytes(pdev);
        // The caller gets the spooler's raw answer, while wOutStatus holds the adjusted one: for
        // an answer of 1 the flush returns 1 but the stream latches -1.
        EXPECT_EQ(flushed, static_cast<std::int16_t>(c.result));
        EXPECT_EQ(pdev->stream.wOutStatus, c.status) << c.result;
        // The buffer is emptied although the write failed. The unsent bytes are dropped, which is
        // why the later flush finds nothing and answers 0 rather than an error.
        EXPECT_EQ(pdev->stream.cbOutBuf, 0);
        EXPECT_EQ(Put("more"), -1);
        EXPECT_EQ(AppendBytes(pdev, "x", 1), -1);
        EXPECT_EQ(FlushBytes(pdev), 0);
        EXPECT_EQ(sink->spoolWrites.size(), 1u);  // nothing more reached the spooler
        EXPECT_EQ(pdev->stream.wOutStatus, c.status);
    }
}

// The 100 bytes held must go out before the 5000 new ones. The spooler takes 50 of them, the
// stream latches, and neither of the two 2048-byte chunks is tried.
TEST_F(Stream, ShortFlushInsideALargeWriteStopsAtOnce) {
    Put(std::string(100, 'a'));
    sink->spoolScript = {50};
    EXPECT_EQ(Put(Pattern(5000, 1)), -1);
    EXPECT_EQ(sink->spoolWrites.size(), 1u);
    EXPECT_EQ(pdev->stream.wOutStatus, -1);
}

TEST_F(Stream, StreamBetweenJobsTakesNothing) {
    pdev->stream.wOutStatus = 0;
    pdev->job.bJobFlags = 0;
    pdev->stream.bWantLanguage = kLangHpgl2;
    EXPECT_EQ(Put("x"), -1);
    // On a running stream a null write of length 0 is how a caller brings out a pending page
    // header alone. Here it must be refused before the header is considered.
    EXPECT_EQ(PutBytes(pdev, nullptr, 0), -1);
    // No header ran and none is marked as sent, no language switch is taken
    // for done: the next job starts from a clean page.
    EXPECT_EQ(pdev->stream.cbOutBuf, 0);
    EXPECT_EQ(sink->headers, 0);
    EXPECT_EQ(pdev->job.bJobFlags & kJobPageHeaderSent, 0);
    EXPECT_EQ(pdev->stream.bCurLanguage, kLangPcl);
}

// A nonzero bCopyMethod sends flushed bytes to the copy file instead of the spooler. The position
// moves from 8 to 8 + 6 = 14.
TEST_F(Stream, CopyMethodWritesTheFileAndAdvancesPosition) {
    pdev->copy.bCopyMethod = 1;
    pdev->copy.hCopyFile = 5;
    pdev->copy.dwFilePos = 8;
    Put("header");
    EXPECT_EQ(FlushBytes(pdev), 6);
    EXPECT_EQ(pdev->copy.dwFilePos, 14u);
    ASSERT_EQ(sink->fileWrites.size(), 1u);
    EXPECT_EQ(sink->fileWrites[0], "header");
    EXPECT_TRUE(sink->spoolWrites.empty());
    EXPECT_EQ(sink->fileErrors, 0);

    // The file takes part of the six bytes, none of them, or reports an error. All three latch -1
    // and raise one file error.
    for (std::int32_t took : {3, 0, -1}) {
        SetUp();
        pdev->copy.bCopyMethod = 2;
        pdev->copy.dwFilePos = 8;
        sink->fileScript = {took};
        Put("abcdef");
        FlushBytes(pdev);
        EXPECT_EQ(pdev->stream.wOutStatus, -1) << took;
        // The position follows what the file really took, so it still matches the file after a
        // failure: 3 bytes give 11, while 0 and -1 leave 8.
        EXPECT_EQ(pdev->copy.dwFilePos, 8u + static_cast<DWORD>(took > 0 ? took : 0));
        EXPECT_EQ(sink->fileErrors, 1);
        EXPECT_EQ(Put("x"), -1);
    }
}

TEST_F(Stream, FirstByteOfPageBringsHeaderThenLanguageSwitch) {
    // SetUp marks the header as sent; clearing the flag makes this the start of a page.
    pdev->job.bJobFlags = 0;
    pdev->stream.bWantLanguage = kLangHpgl2;
    // The answer is 1, not the 0 of an ordinary write, although no data was passed.
    EXPECT_EQ(PutBytes(pdev, nullptr, 0), 1);
    EXPECT_EQ(sink->headers, 1);
    // The header is PCL; the switch the page wanted follows it.
    EXPECT_EQ(Buffered(*pdev), "<HDR>" + E + "%0B");
    EXPECT_EQ(pdev->stream.bCurLanguage, kLangHpgl2);
    EXPECT_EQ(pdev->stream.bWantLanguage, kLangHpgl2);
    EXPECT_TRUE(pdev->job.bJobFlags & kJobPageHeaderSent);
    Put("PD;");
    EXPECT_EQ(sink->headers, 1);
    EXPECT_EQ(Buffered(*pdev), "<HDR>" + E + "%0B" + "PD;");
}

// The header has to be written in PCL, so a stream still in HP-GL/2 leaves it first and enters it
// again afterwards. The digit in both switches comes from wKeepPosition: 1 gives %1A and %1B, 0
// gives %0A and %0B.
TEST_F(Stream, HeaderOfAPageLeftInHpglSwitchesBackToPclFirst) {
    pdev->job.bJobFlags = 0;
    pdev->stream.bCurLanguage = kLangHpgl2;
    pdev->stream.bWantLanguage = kLangHpgl2;
    pdev->stream.wKeepPosition = 1;
    Put("IN;");
    EXPECT_EQ(Buffered(*pdev), E + "%1A<HDR>" + E + "%1BIN;");
    // Changing the wanted language sends nothing yet; the next Put compares it with the current
    // one and writes the switch ahead of its data.
    pdev->stream.bWantLanguage = kLangPcl;
    pdev->stream.wKeepPosition = 0;
    Put("x");
    EXPECT_EQ(Buffered(*pdev), E + "%1A<HDR>" + E + "%1BIN;" + E + "%0Ax");
    EXPECT_EQ(sink->headers, 1);
}

// Each builder differs in how it writes the number. The signed form puts a plus even before 0. The
// padded form has exactly three digits: 7 becomes 007, 1234 keeps its last three as 234, and a
// negative value becomes 000. The extreme values check that the minimum of each type is printed in
// full.
TEST_F(Stream, BuildersComposeOneCommandEach) {
    struct Case {
        std::function<std::int16_t(PDEVICE*)> send;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {[](PDEVICE* p) { return SendEscape(p, '*', 'p', 'X', 120); }, E + "*p120X"},
        {[](PDEVICE* p) { return SendEscape(p, '*', 'p', 'X', -32768); }, E + "*p-32768X"},
        {[](PDEVICE* p) { return SendEscapeUnsigned(p, '*', 'b', 'W', 65535); }, E + "*b65535W"},
        {[](PDEVICE* p) { return SendEscapeSigned(p, '&', 'a', 'H', 30); }, E + "&a+30H"},
        {[](PDEVICE* p) { return SendEscapeSigned(p, '&', 'a', 'H', 0); }, E + "&a+0H"},
        {[](PDEVICE* p) { return SendEscapeSigned(p, '&', 'a', 'H', -30); }, E + "&a-30H"},
        {[](PDEVICE* p) { return SendEscapePadded(p, '&', 'l', 'X', 7); }, E + "&l007X"},
        {[](PDEVICE* p) { return SendEscapePadded(p, '&', 'l', 'X', 0); }, E + "&l000X"},
        {[](PDEVICE* p) { return SendEscapePadded(p, '&', 'l', 'X', 999); }, E + "&l999X"},
        {[](PDEVICE* p) { return SendEscapePadded(p, '&', 'l', 'X', 1234); }, E + "&l234X"},
        {[](PDEVICE* p) { return SendEscapePadded(p, '&', 'l', 'X', -5); }, E + "&l000X"},
        {[](PDEVICE* p) { return SendEscapeTwo(p, '*', 'p', 'x', 'Y', 100, 200); }, E + "*p100x200Y"},
        {[](PDEVICE* p) { return SendEscapeThree(p, '*', 'r', 'a', 'b', 'C', -32768, -32768, -32768); },
         E + "*r-32768a-32768b-32768C"},
        {[](PDEVICE* p) { return SendEscapeLong(p, '(', 's', 'a', 'W', 5, -2000000); }, E + "(s5a-2000000W"},
        {[](PDEVICE* p) { return SendEscapeLong(p, '(', 's', 'a', 'W', 5, INT32_MIN); }, E + "(s5a-2147483648W"},
        {[](PDEVICE* p) { return SendNumberTerm(p, 'W', 42); }, "42W"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(c.send(pdev), 0);
        EXPECT_EQ(Buffered(*pdev), c.bytes);
    }
    // On a failed stream the builders answer -1.
    SetUp();
    // The stored status is -2 but the builder still answers -1, so a caller learns the exact code
    // from wOutStatus only.
    pdev->stream.wOutStatus = -2;
    EXPECT_EQ(SendEscape(pdev, '*', 'p', 'X', 1), -1);
}

// The return value is the length without the terminating zero: escape, two characters, four digits
// and the final letter make 8. The second argument of FormatFontSizeEscape selects height in
// points (1, ending in V) or pitch (0, ending in H).
TEST_F(Stream, FormatEscapesWriteTheirBufferOnly) {
    char buf[kEscapeMax];
    EXPECT_EQ(FormatEscape(buf, '(', 's', 'T', 4148), 8);
    EXPECT_EQ(std::string(buf), E + "(s4148T");
    // 50 dots at 300 dpi: 12 points.
    EXPECT_EQ(FormatFontSizeEscape(buf, 1, 50, 300, 0, 0), 9);
    EXPECT_EQ(std::string(buf), E + "(s12.00V");
    // Width half the height of a 12-point cell at 300 dpi: 25 dots, 12 cpi.
    FormatFontSizeEscape(buf, 0, 50, 300, 1, 2);
    EXPECT_EQ(std::string(buf), E + "(s12.00H");
    // A zero pitch must not trap.
    FormatFontSizeEscape(buf, 0, 50, 300, 1, 0);
    EXPECT_EQ(std::string(buf), E + "(s0.00H");
    EXPECT_EQ(pdev->stream.cbOutBuf, 0);
}

// The cache holds the position asked for, not the one sent. A negative x is sent as 0 but
// remembered, so -5 twice sends once, while -7 followed by -8 sends 0 twice. A negative y cannot
// be sent directly, because PCL reads a signed value as relative: the cursor goes to 0 first and
// then moves up from there.
TEST_F(Stream, CursorCacheSendsOnlyChanges) {
    struct Step {
        std::function<std::int16_t(PDEVICE*)> move;
        std::string bytes;  // what this step adds
        std::int16_t x, y;  // cache afterwards
    };
    // The packed position has x in the high word and y in the low word: (100, 200) is 0x006400C8.
    // The casts to WORD keep a negative y from spilling its sign into x.
    auto pos = [](int x, int y) { return static_cast<LONG>(win::MAKELONG(static_cast<WORD>(y), static_cast<WORD>(x))); };
    const std::vector<Step> steps = {
        {[](PDEVICE* p) { return SetCursorX(p, -5); }, E + "*p0X", -5, -1},
        {[](PDEVICE* p) { return SetCursorX(p, -5); }, "", -5, -1},
        {[](PDEVICE* p) { return SetCursorY(p, -5); }, E + "*p0Y" + E + "*p-5Y", -5, -5},
        {[](PDEVICE* p) { return SetCursorY(p, -5); }, "", -5, -5},
        {[](PDEVICE* p) { return SetCursorY(p, 40); }, E + "*p40Y", -5, 40},
        {[=](PDEVICE* p) { return MoveCursor(p, pos(100, 200)); }, E + "*p100x200Y", 100, 200},
        {[=](PDEVICE* p) { return MoveCursor(p, pos(100, 200)); }, "", 100, 200},
        {[=](PDEVICE* p) { return MoveCursor(p, pos(100, 300)); }, E + "*p300Y", 100, 300},
        {[=](PDEVICE* p) { return MoveCursor(p, pos(150, 300)); }, E + "*p150X", 150, 300},
        {[=](PDEVICE* p) { return MoveCursor(p, pos(-7, -9)); }, E + "*p0Y" + E + "*p0x-9Y", -7, -9},
        {[=](PDEVICE* p) { return MoveCursor(p, pos(-7, -2)); }, E + "*p0Y" + E + "*p-2Y", -7, -2},
        {[=](PDEVICE* p) { return MoveCursor(p, pos(-8, -2)); }, E + "*p0X", -8, -2},
    };
    // Nothing is flushed during the steps, so the buffer is compared with everything sent so far.
    std::string expected;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& s = steps[i];
        EXPECT_EQ(s.move(pdev), 0) << i;
        expected += s.bytes;
        EXPECT_EQ(Buffered(*pdev), expected) << "step " << i;
        EXPECT_EQ(pdev->stream.xCursor, s.x) << i;
        EXPECT_EQ(pdev->stream.yCursor, s.y) << i;
    }
    // Suppressed output: the cache follows, nothing is sent.
    pdev->stream.bNoCursorOut = 1;
    EXPECT_EQ(MoveCursor(pdev, pos(1, 2)), 0);
    EXPECT_EQ(SetCursorX(pdev, 3), 0);
    EXPECT_EQ(SetCursorY(pdev, 4), 0);
    EXPECT_EQ(Buffered(*pdev), expected);
    EXPECT_EQ(pdev->stream.xCursor, 3);
    EXPECT_EQ(pdev->stream.yCursor, 4);
}

// The cache takes the new x even though the command was refused, so the cached position alone does
// not show that the printer has moved.
TEST_F(Stream, CursorMoveOnAFailedStreamReportsTheFailure) {
    pdev->stream.wOutStatus = -1;
    EXPECT_EQ(SetCursorX(pdev, 10), -1);
    EXPECT_EQ(pdev->stream.xCursor, 10);
}

}  // namespace
}  // namespace morvexa
