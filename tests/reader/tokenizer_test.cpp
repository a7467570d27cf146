/*
 * Builds print jobs byte by byte with Job, runs them through reader::tokenize and checks what
 * comes back. A readable job gives ok and a list of tokens, a broken one gives an error with an
 * offset and a message, and an odd but readable one stays ok and adds findings. A job starts with
 * UEL or ESC E, which is token 0, so the tokens under test sit at index 1 or later. The language
 * carries over from token to token: ESC %0B or ESC %1B makes the following bytes HP-GL/2 and ESC
 * %0A returns to PCL, so the order of the calls on a Job matters.
 */
#include "host/reader/raster.h"
#include "host/reader/tokens.h"
#include "tests/reader/job_bytes.h"

#include <gtest/gtest.h>

namespace {

using readertest::Job;
using reader::TokenKind;

// Tokens of a PCL fragment after "ESC E" (the tokenizer wants a job start).
reader::TokenList pcl_tokens(const Job& body) {
    // Static, so the tokenized bytes stay in place after the return. The next call replaces them:
    // finish with one list before asking for another.
    static Job job;
    job = Job{};
    job.esc("E").data(body.bytes);
    return reader::tokenize(job.span());
}

// Flattens a token's groups to one string, so a case can state them as a literal. The payload
// length appears only when it is not zero: value 2, letter v and two data bytes give "[2v:2]",
// while "0W" gives "[0W]".
std::string groups_of(const reader::Token& t) {
    std::string s;
    for (const auto& g : t.groups) {
        s += "[" + g.text + g.letter;
        if (g.payload_length) s += ":" + std::to_string(g.payload_length);
        s += "]";
    }
    return s;
}

TEST(ReaderTokens, PclCommandsSplitIntoGroups) {
    // A group of 0 stands for a command with no group letter, as in ESC (05X, where the digits
    // follow the parameter character directly.
    struct Case {
        const char* name;
        Job body;
        char param, group;
        const char* groups;
    };
    std::vector<Case> cases = {
        {"combined lowercase", Job().esc("*v1oT"), '*', 'v', "[1o][T]"},
        {"empty values", Job().esc("(s3ts10hbP"), '(', 's', "[3t][s][10h][b][P]"},
        {"no group, leading zero kept", Job().esc("(05X"), '(', 0, "[05X]"},
        {"decimals", Job().esc("*b1026.2M"), '*', 'b', "[1026.2M]"},
        {"page set-up", Job().esc("&l0o26a4d1e45F"), '&', 'l', "[0o][26a][4d][1e][45F]"},
        {"at sign ends", Job().esc(")3@"), ')', 0, "[3@]"},
        {"signed move", Job().esc("*p+0X"), '*', 'p', "[+0X]"},
        {"kind-1 row, data after each v", Job().esc("*b2v").data({1, 2}).raw("1v").data({3}).raw("0W"), '*', 'b',
         "[2v:2][1v:1][0W]"},
        {"colour set-up payload", Job().esc("*v6W").data({0, 2, 8, 1, 1, 1}), '*', 'v', "[6W:6]"},
        {"transparent data", Job().esc("&p3X").raw("abc"), '&', 'p', "[3X:3]"},
    };
    for (const auto& c : cases) {
        auto list = pcl_tokens(c.body);
        ASSERT_TRUE(list.ok) << c.name << ": " << reader::format_error(list.error);
        // ESC E and the command: a combined sequence stays one token however many groups or
        // payloads it has.
        ASSERT_EQ(list.tokens.size(), 2u) << c.name;
        const auto& t = list.tokens[1];
        EXPECT_EQ(t.kind, TokenKind::Pcl) << c.name;
        EXPECT_EQ(t.param, c.param) << c.name;
        EXPECT_EQ(t.group, c.group) << c.name;
        EXPECT_EQ(groups_of(t), c.groups) << c.name;
        // The length covers the whole sequence, from ESC through the last payload byte. For ESC
        // *v6W with six data bytes that is 5 + 6 = 11.
        EXPECT_EQ(t.length, c.body.bytes.size()) << c.name;
    }
}

TEST(ReaderTokens, ValuesKeepTheirTextSignAndNumber) {
    auto list = pcl_tokens(Job().esc("*p-25.5x+3Y"));
    ASSERT_TRUE(list.ok);
    const auto& g = list.tokens[1].groups;
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(g[0].has_sign && g[0].negative);
    // The integer part is cut toward zero: -25.5 gives -25, where rounding down would give -26.
    // The fraction survives in number.
    EXPECT_EQ(g[0].integer, -25);
    EXPECT_DOUBLE_EQ(g[0].number, -25.5);
    EXPECT_TRUE(g[1].has_sign && !g[1].negative);
    // method_key gives equal numbers one spelling: trailing zeros of the fraction and leading
    // zeros go, and an empty value counts as 0.
    EXPECT_EQ(reader::method_key("1026.20"), "1026.2");
    EXPECT_EQ(reader::method_key("05"), "5");
    EXPECT_EQ(reader::method_key(""), "0");
}

TEST(ReaderTokens, UelPlaneCommandAndLanguageSwitches) {
    Job j;
    // Each stretch ends in a switch: the plane command's last byte is its mask, ESC %1B opens
    // HP-GL/2 for PU, and ESC %0A goes back to PCL, where the bare x is text and not the start of
    // a mnemonic.
    j.esc("E").data({0x1B, 0x0D, '!', '1', '2', '3', '5', '0', 'P', 0x05}).esc("%1B").raw("PU10,20;").esc("%0A")
        .raw("x").uel();
    auto list = reader::tokenize(j.span());
    ASSERT_TRUE(list.ok) << reader::format_error(list.error);
    std::vector<TokenKind> kinds;
    for (const auto& t : list.tokens) kinds.push_back(t.kind);
    EXPECT_EQ(kinds, (std::vector<TokenKind>{TokenKind::Pcl, TokenKind::Plane, TokenKind::Pcl, TokenKind::Hpgl,
                                             TokenKind::Pcl, TokenKind::Text, TokenKind::Uel}));
    EXPECT_EQ(list.tokens[1].plane_mask, 0x05);
    EXPECT_EQ(list.tokens[3].hpgl.mnemonic, "PU");
    EXPECT_EQ(list.tokens[3].hpgl.params, (std::vector<double>{10, 20}));
}

TEST(ReaderTokens, MalformedStreamsEndInAnErrorAtTheirOffset) {
    // The offset counts from the start of the job, with ESC E taking bytes 0 and 1. For a bad byte
    // it names that byte, for a cut stream usually the end: ESC *b5W fills bytes 2 to 6, its two
    // data bytes 7 and 8, so the missing payload is reported at 9. A lone ESC is reported at its
    // own place.
    struct Case {
        const char* name;
        Job job;
        std::size_t offset;
        const char* words;
    };
    // Twice the limit of ten digits. In ESC *p the digits start at byte 5, so the eleventh, the
    // first one too many, is byte 15.
    const std::string twenty(20, '1');
    // The case "PE ended by a letter" expects 12, not 10: P and D are below the range of closing
    // digits, so they read as digits of an unfinished number, and the error comes at the ';'
    // behind them.
    std::vector<Case> cases = {
        {"20-digit value", Job().esc("E").esc("*p" + twenty + "X"), 15, "more than 10 digits"},
        {"five decimals", Job().esc("E").esc("(s1.23456V"), 11, "more than 4 decimals"},
        {"cut payload", Job().esc("E").esc("*b5W").data({1, 2}), 9, "cut by the end"},
        {"ESC 01h", Job().esc("E").data({0x1B, 0x01}), 3, "after ESC"},
        {"byte out of range", Job().esc("E").esc("*p1").data({0x01}), 6, "out of range"},
        {"negative count", Job().esc("E").esc("*b-5W"), 5, "negative or fractional"},
        {"fractional count", Job().esc("E").esc("*b1.5W"), 5, "negative or fractional"},
        {"command cut", Job().esc("E").esc("*p12"), 7, "cut by the end"},
        {"ESC at the end", Job().esc("E").data({0x1B}), 2, "ESC at the end"},
        {"bad plane command", Job().esc("E").data({0x1B, 0x0D, '!', '1', '2', '3', '4', '0', 'P', 0x0F}), 8, "plane command"},
        {"random start", Job().raw("hello"), 0, "starts with UEL or ESC E"},
        {"NULs only", Job().data({0, 0}), 2, "no job"},
        {"PJL line without LF", Job().uel().raw("@PJL SET X=1"), 21, "no LF"},
        {"PE without ';'", Job().esc("E").esc("%0B").raw("PE").data({191, 191}), 10, "no ';'"},
        {"PE ended by a letter", Job().esc("E").esc("%0B").raw("PE").data({191, 191}).raw("PD;"), 12, "inside PE"},
        {"PE odd count", Job().esc("E").esc("%0B").raw("PE").data({191}).raw(";"), 9, "odd count"},
        {"HP-GL/2 digit for a mnemonic", Job().esc("E").esc("%0B").raw("5X;"), 6, "mnemonic starts"},
        {"HP-GL/2 one-letter mnemonic", Job().esc("E").esc("%0B").raw("P;"), 7, "not two letters"},
        {"label without terminator", Job().esc("E").esc("%0B").raw("LBabc"), 11, "label cut"},
        {"HP-GL/2 number of 20 digits", Job().esc("E").esc("%0B").raw("PA" + twenty), 18, "more than 10 digits"},
    };
    for (const auto& c : cases) {
        auto list = reader::tokenize(c.job.span());
        EXPECT_FALSE(list.ok) << c.name;
        EXPECT_EQ(list.error.offset, c.offset) << c.name << ": " << reader::format_error(list.error);
        // Only a part of the message is compared, so its wording can grow around these words.
        EXPECT_NE(list.error.message.find(c.words), std::string::npos) << c.name << ": " << list.error.message;
    }
}

TEST(ReaderTokens, EncodedPolylinesDecodeFlagsAndNumbers) {
    // (0, 0) absolute pen-up, then relative (1, -1), then (32, 0).
    Job j;
    // The = and < flags mark the next pair as absolute and pen-up. A byte from 191 closes a
    // number, one from 63 adds a lower base-64 digit, and the lowest bit of the result is the
    // sign. So 193 is 2, giving 1; 194 is 3, giving -1; and 63, 192 is 0 + 1 * 64 = 64, giving 32.
    j.esc("E").esc("%0B").raw("PE=<").data({191, 191, 193, 194, 63, 192, 191}).raw(";");
    auto list = reader::tokenize(j.span());
    ASSERT_TRUE(list.ok) << reader::format_error(list.error);
    const auto& pts = list.tokens[2].hpgl.points;
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_TRUE(pts[0].absolute && pts[0].pen_up);
    EXPECT_EQ(pts[0].x, 0);
    // The flags hold for one pair only, so the second point is relative with the pen down again.
    EXPECT_FALSE(pts[1].absolute || pts[1].pen_up);
    EXPECT_EQ(pts[1].x, 1);
    EXPECT_EQ(pts[1].y, -1);
    // Relative points keep their coded distances and are not summed: a running position would give
    // x = 33 and y = -1 here.
    EXPECT_EQ(pts[2].x, 32);
    EXPECT_EQ(pts[2].y, 0);
}

TEST(ReaderTokens, HpglLabelsAndParameters) {
    Job j;
    // Covers the ways a command can end: SC at its ';', PW at the next mnemonic, AA at the ESC.
    // The first label ends at byte 3, the default terminator, so the ';' inside it is text. DT*
    // then makes '*' the terminator for the second label.
    j.esc("E").esc("%0B").raw("SC0,300,0,300;PW.0846,1LBa;b").data({3}).raw("DT*;LBxy*AA1,1,-45.5").esc("%0A");
    auto list = reader::tokenize(j.span());
    ASSERT_TRUE(list.ok) << reader::format_error(list.error);
    ASSERT_GE(list.tokens.size(), 7u);
    EXPECT_EQ(list.tokens[2].hpgl.params, (std::vector<double>{0, 300, 0, 300}));
    EXPECT_DOUBLE_EQ(list.tokens[3].hpgl.params[0], 0.0846);
    EXPECT_EQ(list.tokens[4].hpgl.label, "a;b");
    EXPECT_EQ(list.tokens[6].hpgl.label, "xy");
    EXPECT_EQ(list.tokens[7].hpgl.params, (std::vector<double>{1, 1, -45.5}));
}

TEST(ReaderTokens, PjlLinesKeepTheirSpacingAndLineEnds) {
    Job j;
    j.uel()
        .raw("@PJL \r\n@PJL JOB NAME=\"Report 1\"\r\n@PJL PRINTLOG ITEM = 1,PRINTER\n")
        .raw("@PJL SET GAMMA = ON\n@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE = PCL\n")
        .esc("E");
    auto list = reader::tokenize(j.span());
    ASSERT_TRUE(list.ok) << reader::format_error(list.error);
    // UEL, six PJL lines and the ESC E after the language switch.
    ASSERT_EQ(list.tokens.size(), 8u);
    const auto& l = list.tokens;
    // raw keeps the trailing space but not the line end, which crlf records. The spaces around '='
    // stay in raw and are dropped from key and value.
    EXPECT_EQ(l[1].pjl.raw, "@PJL ");
    EXPECT_TRUE(l[1].pjl.crlf);
    EXPECT_EQ(l[2].pjl.value, "Report 1");
    EXPECT_TRUE(l[2].pjl.quoted && l[2].pjl.crlf);
    EXPECT_EQ(l[3].pjl.key, "ITEM");
    EXPECT_EQ(l[3].pjl.value, "1,PRINTER");
    EXPECT_EQ(l[4].pjl.raw, "@PJL SET GAMMA = ON");
    EXPECT_EQ(l[4].pjl.key, "GAMMA");
    EXPECT_FALSE(l[4].pjl.crlf);
    EXPECT_EQ(l[5].pjl.value, "600");
    EXPECT_EQ(l[7].kind, TokenKind::Pcl);  // ENTER LANGUAGE = PCL switched
    // The streamed text is evaluated only when the check fails, and then findings has an element
    // 0.
    EXPECT_TRUE(list.findings.empty()) << list.findings[0].code;
}

TEST(ReaderTokens, PjlNamesAndCommandsOutsideTheDriversSetAreFlagged) {
    // These lines are readable, so the list stays ok and the code of a finding tells what is odd
    // about them.
    struct Case {
        const char* line;
        const char* code;
    };
    const Case cases[] = {
        {"@PJL JOB NAME=\"a\"b\"\r\n", "pjl-name-quote"},
        {"@PJL JOB NAME=\"a\rb\"\r\n", "pjl-control-byte"},
        {"@PJL RDYMSG DISPLAY=\"x\"\n", "pjl-unknown"},
        {"@PJL SET HOLD=ON\n", "pjl-unknown"},
    };
    for (const auto& c : cases) {
        Job j;
        // The explicit ENTER LANGUAGE closes PJL properly, so pjl-implicit-end does not mix with
        // the finding under test.
        j.uel().raw(c.line).raw("@PJL ENTER LANGUAGE=PCL\n").esc("E");
        auto list = reader::tokenize(j.span());
        ASSERT_TRUE(list.ok) << c.line;
        bool found = false;
        // Searches the whole list, since a line may raise other findings before the expected one.
        for (const auto& f : list.findings) found = found || f.code == c.code;
        EXPECT_TRUE(found) << c.line << " should raise " << c.code;
    }
    // A line without @PJL ends PJL implicitly.
    Job j;
    j.uel().raw("@PJL \r\n").esc("E");
    auto list = reader::tokenize(j.span());
    ASSERT_TRUE(list.ok);
    ASSERT_FALSE(list.findings.empty());
    EXPECT_EQ(list.findings[0].code, "pjl-implicit-end");
}

}  // namespace
