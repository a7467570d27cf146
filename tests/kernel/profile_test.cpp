/*
 * Checks the Windows profile calls, which read and write INI files, against files planted in a
 * test copy of drive C:. The reading tests plant a file, then look at returned values, cut lengths
 * and key or section lists, down to the bytes past the end of a list. The rewriting tests compare
 * the whole file byte for byte after a write, so an unrelated change to a comment, a line end or
 * the spelling of a key shows up. Later tests arm write faults, fill the drive, change files
 * behind the profile calls and look at file modes. Each test plants what it needs before its first
 * call, because the calls find their files by name in that tree.
 */
#include "tests/support/windows_test.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Adds a checked string read to the Windows test fixture; the default "<def>" is a value that no
// planted file holds, so a result equal to it means the key was not found.
class Profile : public kit::test::WindowsTest {
protected:
    // The buffer starts full of '#', so the length check passes only if the call itself wrote a
    // NUL straight after the n characters it reports. The result is a std::string built up to that
    // first NUL, which is why values with embedded NULs are read without this helper.
    std::string get(const char* section, const char* key, const char* def = "<def>", int size = 256) {
        std::vector<char> buf(static_cast<std::size_t>(size) + 1, '#');
        win::INT32 n = win::GetProfileString(section, key, def, buf.data(), size);
        EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(buf.data()));
        return buf.data();
    }
};

// Sample file for the integer and string tests. Dup and DUP are the same key to a case-blind
// search, and the first one wins. The closing [tune] repeats the section name, so Later sits in a
// second copy that lookups do not reach.
const char kTuning[] =
    "; tuning keys\r\n"
    "[Tune]\r\n"
    "Neg=-12\r\n"
    "Mixed=102abc\r\n"
    "Hex=x0081\r\n"
    "Empty=\r\n"
    "Big=65535\r\n"
    "Plus= +7\r\n"
    "Blank=   \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "Dup=5\r\n"
    "DUP=6\r\n"
    "  Spaced Key \t=  v  \r\n"
    "Semi=a;b\r\n"
    ";Commented=3\r\n"
    "[tune]\r\n"
    "Later=1\r\n";

// A key that is present but holds no number gives 0, not the default; -999 comes back just for
// keys that are not found.
TEST_F(Profile, IntegersOfPresentKeysNeverGiveTheDefault) {
    plant("C:\\WINDOWS\\WIN.INI", kTuning);
    // Digits are read up to the first character that is none: 102abc gives 102, while x0081 starts
    // with a letter and gives 0. Later expects -999 because it stands in the second [tune].
    struct Row {
        const char* key;
        int expected;
    } rows[] = {
        {"Missing", -999}, {"Neg", -12},  {"Mixed", 102}, {"Hex", 0},        {"Empty", 0},     {"Big", -1},
        {"Plus", 7},       {"Blank", 0},  {"Dup", 5},     {"Commented", -999}, {"Later", -999}, {"neg", -12},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(win::GetProfileInt("TUNE", row.key, -999), row.expected) << row.key;
        // The 16-bit call wraps 65535 to 65535 - 65536 = -1, while the face32 one keeps 65535. The
        // s suffix makes this a comparison of text; two plain literals would compare addresses.
        EXPECT_EQ(win::face32::GetProfileInt("Tune", row.key, -999), row.key == "Big"s ? 65535 : row.expected)
            << row.key;
    }
    // A presence test: read with default 0, then with -1.
    EXPECT_EQ(win::GetProfileInt("Tune", "Hex", -1), 0);
    EXPECT_EQ(win::GetProfileInt("Tune", "Nothing", 0x7FFF), 0x7FFF);
}

// A matching pair of quotes is removed and protects the blanks inside it; a pair that does not
// match stays in the value. Blanks around section names, keys and unquoted values do not count.
TEST_F(Profile, StringsTrimUnquoteAndMatchCaseBlind) {
    plant("C:\\WINDOWS\\WIN.INI", kTuning);
    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    } rows[] = {
        {"Tune", "Quoted", "  spaced  "}, {"Tune", "Single", "x"},    {"Tune", "Mismatch", "\"abc'"},
        {"Tune", "Empty", ""},            {"Tune", "Blank", ""},      {"TUNE", "spaced key", "v"},
        {" tune ", "Semi", "a;b"},        {"Tune", "Missing", "<def>"}, {"Nope", "Neg", "<def>"},
        {"Tune", "dup", "5"},
    };
    for (const Row& row : rows) EXPECT_EQ(get(row.section, row.key), row.expected) << row.key;
    // A null default acts as an empty string.
    EXPECT_EQ(get("Tune", "Missing", nullptr), "");
    // The size includes the terminating NUL, so 4 leaves room for three characters, and the cut is
    // made after the quotes are gone. The default in the next check is cut the same way.
    EXPECT_EQ(get("Tune", "Quoted", "", 4), "  s");
    EXPECT_EQ(get("Tune", "Nothing", "default", 4), "def");
}

// Comment lines, lines without an equals sign and the key with the empty name are left out of the
// list, while ALPHA is listed although alpha came before it.
TEST_F(Profile, KeyListsKeepOrderAndDuplicatesAndSkipTheEmptyName) {
    plant("C:\\WINDOWS\\WIN.INI", "[P]\r\nalpha=1\r\n=unnamed\r\nbeta=2\r\nALPHA=3\r\n; c=4\r\nno equals\r\ng=\r\n[Q]\r\nz=1\r\n");
    char buf[64];
    std::memset(buf, 'X', sizeof buf);
    win::INT32 n = win::GetProfileString("p", nullptr, "def", buf, sizeof buf);
    // The s suffix keeps the embedded NULs. The names with their NULs take 6 + 5 + 6 + 2 = 19
    // bytes, and one more NUL ends the list; the returned count leaves out that last one, so it is
    // 19 of 20.
    const std::string full = "alpha\0beta\0ALPHA\0g\0\0"s;
    EXPECT_EQ(n, static_cast<win::INT32>(full.size() - 1));
    EXPECT_EQ(std::string(buf, full.size()), full);
    EXPECT_EQ(buf[full.size()], 'X') << "nothing after the terminating NULs";

    // Key "" is an ordinary key when asked by name.
    EXPECT_EQ(get("P", ""), "unnamed");

    // Missing section: an empty list, not the default.
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(win::GetProfileString("None", nullptr, "def", buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], '\0');
}

// A list that does not fit is cut to size - 2 characters, and two NULs fill the rest. For size 9
// that is "alpha", its NUL and "b", seven characters; for size 12 it is ten, ending with "beta".
TEST_F(Profile, ACutKeyListEndsInTwoNulsAndLeavesTheTail) {
    plant("C:\\WINDOWS\\WIN.INI", "[P]\r\nalpha=1\r\nbeta=2\r\ngamma=3\r\n");
    struct Row {
        int size;
        std::string expected;  // the buffer's first `size` bytes
    } rows[] = {
        {9, "alpha\0b\0\0"s},      // the last name cut
        {8, "alpha\0\0\0"s},       // cut at a name's end
        {12, "alpha\0beta\0\0"s},  // whole names only just fit, the list does not
        {2, "\0\0"s},
        {18, "alpha\0beta\0gamma\0\0"s},  // fits exactly
    };
    for (const Row& row : rows) {
        char buf[32];
        // 0x7F is positive whether char is signed or not, so the comparison with the int 0x7F
        // further down holds on either kind of platform.
        std::memset(buf, 0x7F, sizeof buf);
        win::INT32 n = win::GetProfileString("P", nullptr, "", buf, row.size);
        // The full list needs 6 + 5 + 6 + 1 = 18 bytes and returns 17, size - 1. A cut list
        // returns size - 2, which is how a caller tells the two apart.
        bool fits = row.size == 18;
        EXPECT_EQ(n, fits ? 17 : row.size - 2) << row.size;
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(row.size)), row.expected) << row.size;
        for (std::size_t i = static_cast<std::size_t>(row.size); i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], 0x7F) << "byte " << i << " written for size " << row.size;
    }
}

// The key above the first header adds no name, and [one] is listed although [One] came earlier.
// Three names of three letters, each with a NUL, make the 12 that is returned; the 13th byte ends
// the list.
TEST_F(Profile, SectionListsFollowTheSameRules) {
    plant("C:\\WINDOWS\\WIN.INI", "x=1\r\n[One]\r\n[Two]\r\na=1\r\n[one]\r\n");
    char buf[32];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(win::GetProfileString(nullptr, nullptr, "", buf, sizeof buf), 12);
    EXPECT_EQ(std::string(buf, 13), "One\0Two\0one\0\0"s);
}

// One write and the exact file contents around it. A null value deletes the key, and a null key
// deletes the whole section. The contents are std::string because some hold NUL bytes.
struct Rewrite {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// GoogleTest finds this overload by argument lookup and prints the label in place of the raw
// members, which may run to 10,000 characters.
void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.what; }

class ProfileRewrite : public kit::test::WindowsTest, public ::testing::WithParamInterface<Rewrite> {};

TEST_P(ProfileRewrite, ChangesOnlyTheBytesItMust) {
    const Rewrite& c = GetParam();
    plant("C:\\WINDOWS\\KIT.INI", c.before);
    // The file was planted as KIT.INI, so the lower-case name also checks that file names match
    // without regard to case.
    EXPECT_EQ(win::WritePrivateProfileString(c.section, c.key, c.value, "kit.ini"), win::TRUE);
    EXPECT_EQ(ini("KIT.INI"), c.after);
    if (c.key != nullptr) {
        char buf[64];
        // Reads the value back through the API. After a delete the default must appear, which also
        // shows that no duplicate of the key was left to be found.
        win::GetPrivateProfileString(c.section, c.key, "<gone>", buf, sizeof buf, "KIT.INI");
        EXPECT_STREQ(buf, c.value != nullptr ? c.value : "<gone>");
    }
}

// Ends with an empty [t], so the added key belongs at the very end and the long line before it
// must come through whole.
const std::string kLong = "[s]\r\nlong=" + std::string(10000, 'x') + "\r\n[t]\r\n";
// The s suffix is needed: without it the string would stop at the \x00 in the middle of the value.
const std::string kBinary = "[s]\r\nbin=\x01\x02\xff\x00z\r\n\x80\x81 junk\r\n"s;

// A replaced line keeps its key's spelling and its own line end, but an added line ends in CR LF
// even in an LF-only file. A new section gets a blank line before it unless the file is empty or
// already ends with one. Cases are named by index, as the labels hold blanks and punctuation that
// test names do not allow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRewrite,
    ::testing::Values(
        Rewrite{"replace keeps the file's spelling and comments", "; c\r\n[s]\r\n; note\r\nKey = 1\r\n\r\n[t]\r\nx=2\r\n",
                "S", "KEY", "9", "; c\r\n[s]\r\n; note\r\nKey=9\r\n\r\n[t]\r\nx=2\r\n"},
        Rewrite{"add after the last non-blank line", "[s]\r\na=1\r\n; end\r\n\r\n[t]\r\n", "s", "b", "2",
                "[s]\r\na=1\r\n; end\r\nb=2\r\n\r\n[t]\r\n"},
        Rewrite{"LF-only replace", "[s]\na=1\nb=2\n", "s", "a", "3", "[s]\na=3\nb=2\n"},
        Rewrite{"LF-only add", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\r\n"},
        Rewrite{"CR-only line ends", "[s]\ra=1\r", "s", "a", "2", "[s]\ra=2\r"},
        Rewrite{"no final newline, add key", "[s]\r\na=1", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
        Rewrite{"no final newline, new section", "[s]\r\na=1", "t", "x", "1", "[s]\r\na=1\r\n\r\n[t]\r\nx=1\r\n"},
        Rewrite{"empty file", "", "t", "x", "1", "[t]\r\nx=1\r\n"},
        Rewrite{"ends with an empty line", "[s]\r\n\r\n", "t", "x", "1", "[s]\r\n\r\n[t]\r\nx=1\r\n"},
        Rewrite{"empty value", "[s]\r\n", "s", "k", "", "[s]\r\nk=\r\n"},
        Rewrite{"empty key by name", "[s]\r\n=old\r\n", "s", "", "new", "[s]\r\n=new\r\n"},
        Rewrite{"duplicate sections: writes go to the first", "[s]\r\na=1\r\n[t]\r\n[S]\r\na=2\r\nb=3\r\n", "s", "b",
                "4", "[s]\r\na=1\r\nb=4\r\n[t]\r\n[S]\r\na=2\r\nb=3\r\n"},
        Rewrite{"duplicate keys: deletes remove them all", "[s]\r\na=1\r\nA=5\r\n[t]\r\n[S]\r\na=2\r\nb=3\r\n", "s",
                "a", nullptr, "[s]\r\n[t]\r\n[S]\r\nb=3\r\n"},
        Rewrite{"section delete removes every copy", "x\r\n[s]\r\na=1\r\n; mine\r\n[t]\r\nb=1\r\n[S]\r\nc=1", "s",
                nullptr, nullptr, "x\r\n[t]\r\nb=1\r\n"},
        Rewrite{"lines before the first section are not keys", "x=1\r\n[s]\r\nno equals\r\n", "s", "x", "2",
                "x=1\r\n[s]\r\nno equals\r\nx=2\r\n"},
        Rewrite{"a final 1Ah stays last", "[s]\r\na=1\r\n\x1A", "t", "x", "1", "[s]\r\na=1\r\n\r\n[t]\r\nx=1\r\n\x1A"},
        Rewrite{"a 10,000-character line", kLong, "t", "x", "1", kLong + "x=1\r\n"},
        Rewrite{"binary bytes", kBinary, "s", "k", "v", kBinary.substr(0, kBinary.size()) + "k=v\r\n"},
        Rewrite{"a PFM path is an ordinary key", "[s]\r\n", "s", "C:\\FONTS\\TR100.PFM", "1",
                "[s]\r\nC:\\FONTS\\TR100.PFM=1\r\n"}),
    [](const ::testing::TestParamInfo<Rewrite>& info) { return "case" + std::to_string(info.index); });

TEST_F(Profile, BinaryAndLongLinesReadBack) {
    plant("C:\\WINDOWS\\WIN.INI", kBinary + "[L]\r\nlong=" + std::string(10000, 'y') + "\r\nafter=ok");
    char buf[16];
    // The value has a NUL as its fourth byte, so the count of 5 is the true length where strlen
    // would give 3. The six bytes compared next include the terminator.
    EXPECT_EQ(win::GetProfileString("s", "bin", "", buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 6), "\x01\x02\xff\x00z\0"s);
    // Found although it follows a 10,000-character line and has no line end of its own.
    EXPECT_EQ(get("L", "after"), "ok");
    std::vector<char> big(20000);
    EXPECT_EQ(win::GetProfileString("L", "long", "", big.data(), 20000), 10000);
}

TEST_F(Profile, FailedWritesKeepTheOldFile) {
    const std::string before = "[s]\r\na=1\r\n";
    // Run after each failed write: the old bytes must still be there, and the directory must hold
    // just the two expected entries, so a leftover temporary file would make it three.
    auto unchanged = [&](const char* why) {
        EXPECT_EQ(ini("KIT.INI"), before) << why;
        int entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(root() / "WINDOWS")) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 2) << why << ": a temporary file was left behind";  // SYSTEM and KIT.INI
    };
    plant("C:\\WINDOWS\\KIT.INI", before);

    // Arms the next write to fail once. A short_count of 3 makes it a partial write, and the -1
    // used below makes it an outright error, so the fault is armed again for the second case.
    win::files::file_faults().write.fail_nth(1);
    win::files::file_faults().short_count = 3;
    EXPECT_EQ(win::WritePrivateProfileString("s", "a", "2", "KIT.INI"), win::FALSE);
    unchanged("short write");

    win::files::file_faults().write.fail_nth(1);
    win::files::file_faults().short_count = -1;
    EXPECT_EQ(win::WritePrivateProfileString("s", "a", "2", "KIT.INI"), win::FALSE);
    unchanged("failed write");

    win::tree::DriveSpace full;
    // Four bytes are too few even for the added line, as b=2 with CR LF takes five.
    full.free_bytes = 4;
    win::tree::set_drive_space('C', full);
    EXPECT_EQ(win::WritePrivateProfileString("s", "b", "2", "KIT.INI"), win::FALSE);
    unchanged("full drive");
    win::tree::DriveSpace roomy;
    // Gives the drive its default space again, so that the next refusal can come from the
    // read-only mark alone.
    win::tree::set_drive_space('C', roomy);

    set_read_only("C:\\WINDOWS\\KIT.INI");
    EXPECT_EQ(win::WritePrivateProfileString("s", "a", "2", "KIT.INI"), win::FALSE);
    unchanged("read-only");
    set_read_only("C:\\WINDOWS\\KIT.INI", false);

    EXPECT_EQ(win::WritePrivateProfileString("s", "a", "2", "C:\\NODIR\\KIT.INI"), win::FALSE);
    EXPECT_FALSE(file_exists("C:\\NODIR\\KIT.INI"));
    // The same write now succeeds, which shows that the failures above left nothing behind that
    // blocks later writes.
    EXPECT_EQ(win::WritePrivateProfileString("s", "a", "2", "KIT.INI"), win::TRUE);
}

// Each refused name or value would read back as something else: a=b would split at the first
// equals sign, ;x would be a comment, and a line break in a value would start a new line, here
// even a new section.
TEST_F(Profile, RefusedNamesWriteNothing) {
    plant("C:\\WINDOWS\\WIN.INI", "[s]\r\na=1\r\n");
    struct Row {
        const char* section;
        const char* key;
        const char* value;
    } rows[] = {
        {"s", "a=b", "1"}, {"s", "a\rb", "1"}, {"s", "a\nb", "1"}, {"s", ";x", "1"}, {"s", " [x", "1"},
        {"a]b", "k", "1"}, {"a\nb", "k", "1"}, {"a\rb", "k", "1"}, {"s", "k", "v\r\n[evil]"}, {"s", "k", "v\n"},
        {nullptr, "k", "1"}, {nullptr, nullptr, "1"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(win::WriteProfileString(row.section, row.key, row.value), win::FALSE) << (row.key ? row.key : "");
    }
    EXPECT_EQ(ini(), "[s]\r\na=1\r\n");
    // Three nulls are a valid call, unlike the two rows above that pass a null section along with
    // a value.
    EXPECT_EQ(win::WriteProfileString(nullptr, nullptr, nullptr), win::TRUE) << "a flush";
}

TEST_F(Profile, RawAppendsAndOutsideRewritesShowAtOnce) {
    plant("C:\\WINDOWS\\VKDIAG.LOG", "[Port1]\r\nCount1=x\r\n");
    EXPECT_EQ(get("Port1", "Count1"), "<def>") << "WIN.INI, not the log";
    char buf[32];
    win::GetPrivateProfileString("Port1", "Count1", "", buf, sizeof buf, "vkdiag.log");
    EXPECT_STREQ(buf, "x");

    win::HFILE h = win::_lopen("C:\\WINDOWS\\VKDIAG.LOG", win::WRITE);
    ASSERT_NE(h, win::HFILE_ERROR);
    // Origin 2 is the end of the file; without the seek the new bytes would overwrite the first
    // header.
    win::_llseek(h, 0, 2);
    const char more[] = "Count2=y\r\n\r\n[Appended]\r\nz=1\r\n";
    // The - 1 keeps the literal's closing NUL out of the file.
    EXPECT_EQ(win::_lwrite(h, more, sizeof more - 1), sizeof more - 1);
    win::_lclose(h);

    EXPECT_EQ(win::WritePrivateProfileString("Port1", "Count3", "w", "VKDIAG.LOG"), win::TRUE);
    // Count3 lands after the appended Count2 and before the blank line, so the write worked from
    // the file as it now stands and not from contents remembered before the append.
    EXPECT_EQ(ini("VKDIAG.LOG"), "[Port1]\r\nCount1=x\r\nCount2=y\r\nCount3=w\r\n\r\n[Appended]\r\nz=1\r\n");
    win::GetPrivateProfileString("Appended", "z", "", buf, sizeof buf, "VKDIAG.LOG");
    EXPECT_STREQ(buf, "1");

    // Same size, same second: an outside rewrite still shows.
    plant("C:\\WINDOWS\\WIN.INI", "[a]\r\nk=1\r\n");
    // This read must come before the second plant: it gives the old contents a chance to be
    // remembered, which is what the next read checks against.
    EXPECT_EQ(get("a", "k"), "1");
    plant("C:\\WINDOWS\\WIN.INI", "[a]\r\nk=2\r\n");
    EXPECT_EQ(get("a", "k"), "2");
}

TEST_F(Profile, FilesAreFoundCreatedAndKeepTheirMode) {
    char buf[32];
    // A missing file reads as defaults; a write creates it.
    EXPECT_EQ(win::GetPrivateProfileInt("Install", "Language", -1, "qs7100.ini"), -1);
    // A bare file name means the Windows directory, as the read by full path below confirms.
    EXPECT_EQ(win::WritePrivateProfileString("Install", "Language", "2", "qs7100.ini"), win::TRUE);
    EXPECT_EQ(ini("QS7100.INI"), "[Install]\r\nLanguage=2\r\n");
    EXPECT_EQ(win::GetPrivateProfileInt("install", "language", -1, "C:\\WINDOWS\\QS7100.INI"), 2);

    // With a path, as given.
    plant("C:\\KIT\\REPORT.INI", "[r]\r\nk=here\r\n");
    win::GetPrivateProfileString("r", "k", "", buf, sizeof buf, "C:\\KIT\\REPORT.INI");
    EXPECT_STREQ(buf, "here");

    // Deleting from a file that does not exist makes no file.
    EXPECT_EQ(win::WritePrivateProfileString("x", "y", nullptr, "NONE.INI"), win::TRUE);
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\NONE.INI"));

    // 0640 is set by hand so that a rewrite that puts a new file in place of the old one has to
    // carry the mode over. The mask 07777 in the check drops the file type bits from st_mode.
    ASSERT_EQ(::chmod(host_path("C:\\WINDOWS\\QS7100.INI").c_str(), 0640), 0);
    EXPECT_EQ(win::WritePrivateProfileString("Install", "Language", "3", "QS7100.INI"), win::TRUE);
    struct stat st{};
    ASSERT_EQ(::stat(host_path("C:\\WINDOWS\\QS7100.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The section name holds a comma, which is ordinary text in a header. Deleting its last key leaves
// the header in place.
TEST_F(Profile, WriteThenReadRoundTripsNegatives) {
    EXPECT_EQ(win::WriteProfileString("KT-9050K,LPT1", "Margin", "-20"), win::TRUE);
    EXPECT_EQ(win::GetProfileInt("kt-9050k,lpt1", "margin", 0), -20);
    EXPECT_EQ(win::WriteProfileString("KT-9050K,LPT1", "Margin", nullptr), win::TRUE);
    EXPECT_EQ(win::GetProfileInt("KT-9050K,LPT1", "Margin", -999), -999);
    EXPECT_EQ(ini(), "[KT-9050K,LPT1]\r\n");
}

}  // namespace
