/*
 * Checks the interpreter first on small .COM snippets, then uses it to run two editions of a
 * yes/no program and compare exit code and output. Each run gets a fresh Options and returns a
 * separate Result, so no state passes between runs. Files come from paths the build supplies as
 * macros, and an unreadable one shows up as an empty byte vector, which the tests check for. The
 * last test runs nothing and reads only the executables' header bytes.
 */
#include "tests/dos86/dos86.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kit::dos86::Options;
using kit::dos86::Result;

std::vector<std::uint8_t> Load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void; a
// missing snippet is therefore reported and still run as an empty image.
Result Snippet(const char* name, Options o = {}) {
    auto bytes = Load(std::string(DOS86_SNIPPETS) + "/" + name + ".com");
    EXPECT_FALSE(bytes.empty()) << name;
    return kit::dos86::RunCom(bytes, o);
}

TEST(Dos86, InterpreterRunsItsOwnSnippets) {
    Result a = Snippet("arith");
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.exitCode, 0) << "failed checks in arith.asm";

    Result s = Snippet("strings");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.exitCode, 7);
    EXPECT_EQ(s.stdoutText, "copied\r\n");
    EXPECT_EQ(s.stderrText, "");
}

TEST(Dos86, UnknownOpcodesStrayWritesAndRunawaysFail) {
    Result b = Snippet("badop");
    EXPECT_FALSE(b.ok);
    // A .COM image starts at offset 0100h, so 0101 is the second byte of the file.
    EXPECT_NE(b.error.find("unknown opcode 37h at 1000:0101"), std::string::npos) << b.error;

    Result v = Snippet("ivt");
    EXPECT_FALSE(v.ok);
    EXPECT_NE(v.error.find("vector table"), std::string::npos) << v.error;

    // A budget far below the default of 1,000,000 ends the endless run sooner.
    Options o;
    o.budget = 10'000;
    Result r = Snippet("spin", o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("runaway"), std::string::npos) << r.error;
}

// The yes/no program of the font installer's download batch file.
struct YesNoCase {
    const char* name;
    std::string tail;
    std::vector<std::uint8_t> keys;
    bool ok;
    int exitCode;
    std::string stderrText;
    std::string console;
};

// Both editions are compared with these same strings, so a change of wording must hold for both.
const std::string kPrompt = "Download PCL fonts to LPT1? [Y/N] ";
const std::string kAgain = "Please press 'y' for yes or 'n' for no.\r\n\r\n";

class YesNo : public ::testing::TestWithParam<const char*> {};

TEST_P(YesNo, AnswersEachKey) {
    const auto exe = Load(GetParam());
    ASSERT_FALSE(exe.empty());
    // Exit code 0 means yes; no argument, a no and Ctrl+C all give 1. In the 300-letter case the
    // leading blank and 126 letters fill the 127 bytes that follow the length byte in the PSP, so
    // the rest is cut off.
    const std::vector<YesNoCase> cases = {
        {"no argument", "", {}, true, 1, "", ""},
        {"blanks only", "   \t ", {}, true, 1, "", ""},
        {"yes", " LPT1:", {'y'}, true, 0, kPrompt + "y\r\n", ""},
        {"Yes", " LPT1", {'Y'}, true, 0, kPrompt + "Y\r\n", ""},
        {"no", " LPT1:", {'n'}, true, 1, kPrompt + "n\r\n", ""},
        {"No", " LPT1:", {'N'}, true, 1, kPrompt + "N\r\n", ""},
        {"other key, then yes", " LPT1:", {'x', 'Y'}, true, 0, kPrompt + "x\r\n" + kAgain + kPrompt + "Y\r\n", ""},
        // An extended key arrives as 00h and a scan code: one reminder, no NUL echoed.
        {"extended key", " LPT1:", {0x00, 0x3B, 'n'}, true, 1, kPrompt + "\r\n" + kAgain + kPrompt + "n\r\n", ""},
        // Ctrl+C must skip the download, not end with code 0.
        {"ctrl+c", " LPT1:", {0x03}, true, 1, kPrompt + "\r\n", "^C\r\n"},
        {"only the first argument", " LPT2: extra words", {'y'}, true, 0,
         "Download PCL fonts to LPT2? [Y/N] y\r\n", ""},
        {"port without colon kept whole", " \\\\SERVER\\QUEUE", {'n'}, true, 1,
         "Download PCL fonts to \\\\SERVER\\QUEUE? [Y/N] n\r\n", ""},
        {"absurd tail", std::string(" ") + std::string(300, 'A'), {'n'}, true, 1,
         "Download PCL fonts to " + std::string(126, 'A') + "? [Y/N] n\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.tail = c.tail;
        o.keys = c.keys;
        Result r = kit::dos86::RunExe(exe, o);
        // A failed run leaves the other fields without meaning, so this stops the whole test,
        // later cases included.
        ASSERT_EQ(r.ok, c.ok) << r.error;
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.stderrText, c.stderrText);
        EXPECT_EQ(r.stdoutText, "") << "nothing goes to standard output";
        EXPECT_EQ(r.console, c.console);
    }
    // With no key ever coming, it waits (the interpreter reports the wait).
    Options o;
    // The key list stays empty, so the first read must end the run with an error instead of
    // hanging.
    o.tail = " LPT1:";
    Result r = kit::dos86::RunExe(exe, o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("waits for a key"), std::string::npos) << r.error;
}

// The labels follow the order of the values; swapping the paths would swap the names.
INSTANTIATE_TEST_SUITE_P(BothEditions, YesNo, ::testing::Values(PCLSF0YN_EN, PCLSF0YN_NL),
                         [](const auto& info) { return std::string(info.index == 0 ? "English" : "Dutch"); });

TEST(YesNoProgram, SizesAndHeaderOfBothEditions) {
    // Size follows from the header: (7 - 1) * 512 + 336 = 3408, as the last page is only partly
    // used.
    struct {
        const char* path;
        std::size_t size;
        int pages, lastPage;
    } rows[] = {{PCLSF0YN_EN, 3408, 7, 336}, {PCLSF0YN_NL, 3312, 7, 240}};
    for (const auto& row : rows) {
        const auto exe = Load(row.path);
        // Must stop on a mismatch, since the reads below index up to byte 25 unchecked.
        ASSERT_EQ(exe.size(), row.size);
        // Header words are little-endian, low byte first.
        auto w = [&](int at) { return exe[at] | (exe[at + 1] << 8); };
        EXPECT_EQ(exe[0], 'M');
        EXPECT_EQ(exe[1], 'Z');
        EXPECT_EQ(w(2), row.lastPage);
        EXPECT_EQ(w(4), row.pages);
        EXPECT_EQ(w(6), 0);      // no relocations
        EXPECT_EQ(w(8), 2);      // 32-byte header
        EXPECT_EQ(w(12), 0xFFFF);
        EXPECT_EQ(w(24), 0x1C);
    }
}

}  // namespace
