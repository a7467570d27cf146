/*
 * Checks the Windows file calls: name search, path rules, error numbers, sharing, transfers,
 * injected faults, drive space and temporary names. Files live in a host directory tree set up by
 * the WindowsTest fixture; the calls go through the layer, and the tests look at the outcome with
 * read_file, fs::exists or stat. file_faults() is one shared plan whose settings last from call to
 * call, so tests arm it for the calls meant to fail and clear what was not used. Drive space is
 * likewise layer state, set before the writes that count against it.
 */
#include "tests/support/windows_test.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Files : public kit::test::WindowsTest {
protected:
    // The whole contents of an open file, from the start.
    std::string contents(win::HFILE h) {
        // Moves the handle's position and leaves it at the end, so a caller that goes on must seek
        // first.
        win::_llseek(h, 0, 0);
        std::string out;
        char buf[64];
        for (;;) {
            win::UINT n = win::_lread(h, buf, sizeof buf);
            // _lread returns an unsigned count, so the error value is cast before comparing. A
            // failed read ends the loop like the end of the file, and the text so far is returned.
            if (n == 0 || n == static_cast<win::UINT>(win::HFILE_ERROR)) break;
            out.append(buf, n);
        }
        return out;
    }
    std::string open_and_read(const char* name, win::OFSTRUCT* of) {
        win::HFILE h = win::OpenFile(name, of, win::OF_READ);
        // The error goes into the text, so one comparison covers both outcomes, as with "<error
        // 21>" for a drive that is not ready.
        if (h == win::HFILE_ERROR) return "<error " + std::to_string(of->nErrCode) + ">";
        std::string text = contents(h);
        win::_lclose(h);
        return text;
    }
};

std::string exe_dir() { return "C:\\APP"; }

TEST_F(Files, OpenFileSearchesInWindowsOrder) {
    // The order of the rows is the expected search order, and the text tells which copy was
    // opened.
    struct Place {
        const char* dir;
        const char* text;
    } places[] = {
        {"C:\\WORK", "current"}, {"C:\\WINDOWS", "windows"}, {"C:\\WINDOWS\\SYSTEM", "system"},
        {"C:\\APP", "executable"}, {"C:\\TOOLS", "path"},
    };
    for (const Place& p : places) plant(std::string(p.dir) + "\\FIND.ME", p.text);
    ASSERT_EQ(win::dos::set_current_directory("C:\\WORK"), 0);
    win::tree::set_exe_dir_hook(&exe_dir);
    // C:\NOWHERE does not exist, so the search must pass over it to reach C:\TOOLS.
    win::tree::set_env("PATH", "C:\\NOWHERE;C:\\TOOLS");

    // The copy just found is removed, so the next turn has to find the next place; after the last
    // one nothing is left.
    for (const Place& p : places) {
        win::OFSTRUCT of;
        EXPECT_EQ(open_and_read("find.me", &of), p.text);
        EXPECT_EQ(std::string(of.szPathName), std::string(p.dir) + "\\FIND.ME");
        remove(std::string(p.dir) + "\\FIND.ME");
    }
    win::OFSTRUCT of;
    EXPECT_EQ(win::OpenFile("find.me", &of, win::OF_READ), win::HFILE_ERROR);
    EXPECT_EQ(+of.nErrCode, 2);
    EXPECT_STREQ(of.szPathName, "C:\\WORK\\FIND.ME");

    // OF_CREATE makes the file in the current directory, never elsewhere.
    plant("C:\\WINDOWS\\MADE.TXT", "old");
    win::HFILE h = win::OpenFile("Made.txt", &of, win::OF_CREATE | win::OF_WRITE);
    ASSERT_NE(h, win::HFILE_ERROR);
    win::_lclose(h);
    EXPECT_STREQ(of.szPathName, "C:\\WORK\\MADE.TXT");
    EXPECT_TRUE(fs::exists(root() / "WORK" / "Made.txt")) << "a new file keeps the caller's spelling";
    EXPECT_EQ(read_file("C:\\WINDOWS\\MADE.TXT"), "old");
    win::tree::set_exe_dir_hook(nullptr);
}

TEST_F(Files, PathsAreCaseBlindAndStayInsideTheTree) {
    plant("C:\\WINDOWS\\Sub\\File.Txt", "sub");
    win::OFSTRUCT of;
    EXPECT_EQ(open_and_read("c:/windows/SUB/file.TXT", &of), "sub");
    EXPECT_STREQ(of.szPathName, "C:\\WINDOWS\\SUB\\FILE.TXT");
    EXPECT_EQ(open_and_read("C:\\..\\..\\WINDOWS\\.\\sub\\..\\SUB\\FILE.TXT", &of), "sub") << "'..' stops at the root";
    EXPECT_STREQ(of.szPathName, "C:\\WINDOWS\\SUB\\FILE.TXT");

    // Two host names that differ only in case: the exact spelling wins, else name order.
    plant("C:\\CASE\\a.txt", "lower");
    // Made through the host, as the layer matches names without case and could take the existing
    // a.txt for this one.
    std::FILE* f = std::fopen((root() / "CASE" / "A.TXT").c_str(), "w");
    std::fputs("upper", f);
    std::fclose(f);
    EXPECT_EQ(open_and_read("C:\\CASE\\a.txt", &of), "lower");
    EXPECT_EQ(open_and_read("C:\\CASE\\A.TXT", &of), "upper");
    // Neither host name is spelled A.txt; capitals sort before small letters, so A.TXT comes
    // first.
    EXPECT_EQ(open_and_read("C:\\CASE\\A.txt", &of), "upper");

    // Windows-1252 names are UTF-8 on the host, and fold case as Windows does.
    win::HFILE h = win::_lcreat("C:\\CAF\xC9.TXT", 0);
    ASSERT_NE(h, win::HFILE_ERROR);
    win::_lclose(h);
    // The cp1252 byte C9 is U+00C9, which UTF-8 writes as C3 89.
    EXPECT_TRUE(fs::exists(root() / "CAF\xC3\x89.TXT"));
    EXPECT_NE(win::OpenFile("c:\\caf\xE9.txt", &of, win::OF_EXIST), win::HFILE_ERROR);

    // Symlinks may not lead out of the tree.
    fs::path outside = root().parent_path() / "outside";
    fs::create_directories(outside);
    std::FILE* o = std::fopen((outside / "SECRET.TXT").c_str(), "w");
    std::fclose(o);
    fs::create_directory_symlink(outside, root() / "OUT");
    fs::create_symlink(outside / "SECRET.TXT", root() / "LINK.TXT");
    fs::create_symlink(root() / "WINDOWS" / "SUB" / "File.Txt", root() / "INSIDE.TXT");
    EXPECT_EQ(win::OpenFile("C:\\OUT\\SECRET.TXT", &of, win::OF_READ), win::HFILE_ERROR);
    EXPECT_EQ(+of.nErrCode, 3);
    EXPECT_EQ(win::OpenFile("C:\\LINK.TXT", &of, win::OF_READ), win::HFILE_ERROR);
    EXPECT_EQ(+of.nErrCode, 5);
    EXPECT_EQ(open_and_read("C:\\INSIDE.TXT", &of), "sub");
}

TEST_F(Files, FailuresGiveTheirDosErrors) {
    plant("C:\\WINDOWS\\RO.TXT", "ro");
    set_read_only("C:\\WINDOWS\\RO.TXT");
    plant("C:\\WINDOWS\\DATA.TXT", "data");
    // 3 + 60 + 1 + 60 + 9 = 133 characters, more than the 128 bytes of szPathName.
    std::string long_name = "C:\\" + std::string(60, 'D') + "\\" + std::string(60, 'E') + "\\FILE.TXT";
    // Device names are refused with 5 whatever their case, extension or directory, as nul.txt and
    // COM1.DAT show. RO.TXT refuses writing, creating over it and deleting alike, and Q: is not
    // mapped, hence 15.
    struct Row {
        const char* name;
        win::UINT style;
        win::WORD error;
    } rows[] = {
        {"C:\\WINDOWS\\NONE.TXT", win::OF_READ, 2},
        {"C:\\NODIR\\NONE.TXT", win::OF_READ, 3},
        {"C:\\WINDOWS\\RO.TXT", win::OF_WRITE, 5},
        {"C:\\WINDOWS\\RO.TXT", win::OF_CREATE, 5},
        {"C:\\WINDOWS\\RO.TXT", win::OF_DELETE, 5},
        {"C:\\WINDOWS", win::OF_READ, 5},
        {"CON", win::OF_READ, 5},
        {"nul.txt", win::OF_WRITE, 5},
        {"LPT1:", win::OF_WRITE, 5},
        {"C:\\WINDOWS\\COM1.DAT", win::OF_CREATE, 5},
        {long_name.c_str(), win::OF_CREATE, 3},
        {"Q:\\FILE.TXT", win::OF_READ, 15},
    };
    for (const Row& row : rows) {
        win::OFSTRUCT of;
        EXPECT_EQ(win::OpenFile(row.name, &of, row.style), win::HFILE_ERROR) << row.name;
        EXPECT_EQ(+of.nErrCode, row.error) << row.name;
    }
    EXPECT_EQ(read_file("C:\\WINDOWS\\RO.TXT"), "ro");

    // Too many open files.
    win::files::file_faults().max_open = 1;
    win::OFSTRUCT of;
    win::HFILE h = win::OpenFile("C:\\WINDOWS\\DATA.TXT", &of, win::OF_READ);
    EXPECT_EQ(win::OpenFile("C:\\WINDOWS\\RO.TXT", &of, win::OF_READ), win::HFILE_ERROR);
    EXPECT_EQ(+of.nErrCode, 4);
    // max_open stays at 1 for the rest of the test, so without this close the next opens would
    // fail with 4, not 5.
    win::_lclose(h);

    // An injected failure for one name, bare or full.
    win::files::file_faults().fail_open("data.txt", 5);
    EXPECT_EQ(win::OpenFile("C:\\WINDOWS\\DATA.TXT", &of, win::OF_READ), win::HFILE_ERROR);
    EXPECT_EQ(+of.nErrCode, 5);
    // The named fault is not used up by the first open. _lopen fills no OFSTRUCT, so the error is
    // read from last_error.
    EXPECT_EQ(win::_lopen("c:\\windows\\data.txt", win::READ), win::HFILE_ERROR);
    EXPECT_EQ(win::files::last_error(), 5);
}

TEST_F(Files, ExistDeleteAndParseLeaveNothingOpen) {
    plant("C:\\WINDOWS\\GONE.TXT", "x");
    win::OFSTRUCT of;
    // OF_EXIST opens the file and closes it again: the result tells success but is no handle to
    // close.
    EXPECT_GE(win::OpenFile("gone.txt", &of, win::OF_EXIST), 0);
    EXPECT_STREQ(of.szPathName, "C:\\WINDOWS\\GONE.TXT");
    EXPECT_EQ(static_cast<std::size_t>(of.cBytes), sizeof(win::OFSTRUCT));
    EXPECT_EQ(+of.fFixedDisk, 1);
    EXPECT_EQ(win::files::open_handle_count(), 0u);
    // With no name given, the path comes from szPathName, so this has to be the same record that
    // the first call filled.
    EXPECT_GE(win::OpenFile(nullptr, &of, win::OF_REOPEN | win::OF_DELETE), 0) << "reopen by the stored name";
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\GONE.TXT"));
    // Parsing just builds the full name; C:\SUB need not exist.
    EXPECT_EQ(win::OpenFile("C:\\sub\\new.txt", &of, win::OF_PARSE), 0);
    EXPECT_STREQ(of.szPathName, "C:\\SUB\\NEW.TXT");
    EXPECT_EQ(win::files::open_handle_count(), 0u);
}

TEST_F(Files, ShareModesHoldAcrossHandles) {
    plant("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "drv");
    const char* path = "C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV";
    // The check goes both ways: what the first open denies against what the second wants, and what
    // the second denies against what the first already has. In the fifth row a writer that denies
    // nothing is open, and a reader that denies writing is refused. Opens without a share flag get
    // along, as the last row shows.
    struct Row {
        win::UINT first;
        win::UINT second;
        bool second_opens;
    } rows[] = {
        {win::OF_READ | win::OF_SHARE_EXCLUSIVE, win::OF_READ, false},
        {win::OF_READ, win::OF_READ | win::OF_SHARE_EXCLUSIVE, false},
        {win::OF_READ | win::OF_SHARE_DENY_WRITE, win::OF_READ | win::OF_SHARE_DENY_NONE, true},
        {win::OF_READ | win::OF_SHARE_DENY_WRITE, win::OF_WRITE | win::OF_SHARE_DENY_NONE, false},
        {win::OF_WRITE | win::OF_SHARE_DENY_NONE, win::OF_READ | win::OF_SHARE_DENY_WRITE, false},
        {win::OF_READ | win::OF_SHARE_DENY_READ, win::OF_READ, false},
        {win::OF_READ, win::OF_READWRITE, true},
    };
    for (const Row& row : rows) {
        win::OFSTRUCT of;
        win::HFILE a = win::OpenFile(path, &of, row.first);
        ASSERT_NE(a, win::HFILE_ERROR);
        win::HFILE b = win::OpenFile(path, &of, row.second);
        EXPECT_EQ(b != win::HFILE_ERROR, row.second_opens) << row.first << " then " << row.second;
        if (b == win::HFILE_ERROR) {
            EXPECT_EQ(+of.nErrCode, 0x20);
        } else {
            win::_lclose(b);
        }
        win::_lclose(a);
    }
    // Another program holds the driver: the in-use test opens it exclusively.
    ASSERT_TRUE(win::files::hold_file(path));
    win::OFSTRUCT of;
    EXPECT_EQ(win::OpenFile(path, &of, win::OF_READ | win::OF_SHARE_EXCLUSIVE), win::HFILE_ERROR);
    EXPECT_EQ(+of.nErrCode, 0x20);
    EXPECT_EQ(win::dos::delete_file(path), 5);
    win::files::release_file(path);
    EXPECT_NE(win::OpenFile(path, &of, win::OF_READ | win::OF_SHARE_EXCLUSIVE | win::OF_EXIST), win::HFILE_ERROR);
}

TEST_F(Files, ReadsWritesAndSeeks) {
    win::HFILE h = win::_lcreat("C:\\TEMP\\RW.BIN", 0);
    ASSERT_NE(h, win::HFILE_ERROR);
    EXPECT_EQ(win::_lwrite(h, "0123456789", 10), 10);
    EXPECT_EQ(win::_llseek(h, 4, 0), 4);
    // The position is 4 and the file 10 bytes long, so this cuts it to "0123".
    EXPECT_EQ(win::_lwrite(h, "", 0), 0) << "a 0-byte write sets the size";
    EXPECT_EQ(win::_llseek(h, 0, 2), 4);
    EXPECT_EQ(win::_llseek(h, -5, 1), -1) << "a position before 0";
    EXPECT_EQ(win::_llseek(h, 0, 1), 4) << "the missed seek kept the position";
    EXPECT_EQ(win::_llseek(h, 2, 2), 6) << "past the end is allowed";
    EXPECT_EQ(win::_lwrite(h, "X", 1), 1);
    // The write at 6 leaves bytes 4 and 5 unwritten; they read as zeros. The length is given
    // because the literal holds zero bytes.
    EXPECT_EQ(contents(h), std::string("0123\0\0X", 7));
    win::_llseek(h, 5, 0);
    char buf[16];
    EXPECT_EQ(win::_lread(h, buf, sizeof buf), 2) << "short at the end";
    EXPECT_EQ(win::_lread(h, buf, sizeof buf), 0);
    EXPECT_EQ(win::_lclose(h), 0);
    EXPECT_EQ(win::_lclose(h), win::HFILE_ERROR) << "a closed handle";
    EXPECT_TRUE(win::diag_has("bad handle"));

    // A read-only handle does not write; a write-only one does not read.
    h = win::_lopen("C:\\TEMP\\RW.BIN", win::READ);
    EXPECT_EQ(win::_lwrite(h, "x", 1), static_cast<win::UINT>(win::HFILE_ERROR));
    win::_lclose(h);
    h = win::_lopen("C:\\TEMP\\RW.BIN", win::WRITE);
    EXPECT_EQ(win::_lread(h, buf, 1), static_cast<win::UINT>(win::HFILE_ERROR));
    win::_lclose(h);
    EXPECT_EQ(read_file("C:\\TEMP\\RW.BIN"), std::string("0123\0\0X", 7));
}

TEST_F(Files, InjectedShortAndFailedTransfers) {
    win::HFILE h = win::_lcreat("C:\\TEMP\\F.BIN", 0);
    // Calls are counted from here, so the second write fails; a short count of 3 lets it store
    // three bytes first.
    win::files::file_faults().write.fail_nth(2);
    win::files::file_faults().short_count = 3;
    EXPECT_EQ(win::_lwrite(h, "abcdef", 6), 6);
    EXPECT_EQ(win::_lwrite(h, "ghijkl", 6), 3) << "the 2nd write is short";
    win::files::file_faults().write.fail_nth(1);
    // -1 makes the failure a plain error with nothing stored, so the file stays at 6 + 3 = 9
    // bytes.
    win::files::file_faults().short_count = -1;
    EXPECT_EQ(win::_lwrite(h, "mnop", 4), static_cast<win::UINT>(win::HFILE_ERROR));
    win::files::file_faults().read.fail_nth(1);
    win::_llseek(h, 0, 0);
    char buf[16];
    EXPECT_EQ(win::_lread(h, buf, sizeof buf), static_cast<win::UINT>(win::HFILE_ERROR));
    EXPECT_EQ(win::_lread(h, buf, sizeof buf), 9);
    win::_lclose(h);
    EXPECT_EQ(read_file("C:\\TEMP\\F.BIN"), "abcdefghi");
}

// Faults narrowed to one file count and fail only its calls, whichever
// handle and whichever name form (bare or full path) reaches it; a failed
// seek keeps the position; the layer's own rewrites of a profile file count
// as writes of that file.
TEST_F(Files, InjectedFaultsNarrowedToOneFile) {
    plant("C:\\TEMP\\A.BIN", "aaaa");
    plant("C:\\TEMP\\B.BIN", "bbbb");
    win::files::FileFaults& faults = win::files::file_faults();
    char buf[8];
    for (const char* name : {"B.BIN", "c:\\temp\\b.bin"}) {
        SCOPED_TRACE(name);
        faults.only_on(name);
        faults.read.fail_nth(1);
        faults.seek.fail_nth(1);
        win::HFILE a = win::_lopen("C:\\TEMP\\A.BIN", win::READ);
        win::HFILE b = win::_lopen("C:\\TEMP\\B.BIN", win::READ);
        // Both calls on A.BIN come first and would use up the faults if they were counted.
        EXPECT_EQ(win::_lread(a, buf, 2), 2u);
        EXPECT_EQ(win::_llseek(a, 0, 0), 0);
        EXPECT_EQ(win::_lread(b, buf, 2), static_cast<win::UINT>(win::HFILE_ERROR));
        EXPECT_EQ(win::_llseek(b, 3, 0), win::HFILE_ERROR);
        EXPECT_EQ(win::_lread(b, buf, 8), 4u) << "the failed seek kept the position";
        // One failed and one good read of B.BIN. In the second round it is 2 again, so setting the
        // plan up starts the count anew.
        EXPECT_EQ(faults.read.calls(), 2u) << "calls on A.BIN do not count";
        win::_lclose(a);
        win::_lclose(b);
    }
    // The bare name above matched the file in its directory; a full path has to match as a whole.
    faults.only_on("C:\\OTHER\\B.BIN");
    faults.read.fail_nth(1);
    win::OFSTRUCT of{};
    EXPECT_EQ(open_and_read("C:\\TEMP\\B.BIN", &of), "bbbb") << "another directory's B.BIN";
    // The read fault never struck, so it is still armed and has to be taken away.
    faults.read.clear();

    // A full disk under a profile rewrite: a short count, the old file kept.
    plant("C:\\WINDOWS\\KIT.INI", "[s]\r\na=1\r\n");
    faults.only_on("KIT.INI");
    faults.write.fail_nth(1);
    faults.short_count = 0;
    // Must not use up the fault, or the next call would succeed.
    EXPECT_EQ(win::WriteProfileString("s", "a", "2"), win::TRUE) << "WIN.INI is another file";
    EXPECT_EQ(win::WritePrivateProfileString("s", "a", "2", "KIT.INI"), win::FALSE);
    EXPECT_EQ(read_file("C:\\WINDOWS\\KIT.INI"), "[s]\r\na=1\r\n");
    EXPECT_EQ(faults.write.failures(), 1u);
}

// A write of 0 bytes sets the file's size to the position, and fails like
// every other write: by the fault plan (narrowed to its file or not), on a
// full disk when it would grow the file, and when the host cannot set the
// size. A failed one leaves the file and the drive's free space as they were.
TEST_F(Files, AZeroByteWriteFailsLikeEveryOtherWrite) {
    win::files::FileFaults& faults = win::files::file_faults();
    win::tree::DriveSpace space;
    // 8 MB leaves room for the 2 MB row, so that one fails by the host's limit and not for lack of
    // space.
    space.free_bytes = 8u << 20;
    win::tree::set_drive_space('C', space);
    constexpr win::UINT kError = static_cast<win::UINT>(win::HFILE_ERROR);
    constexpr long kBeyondTheLimit = 2l << 20;  // the host's file size limit is set to 1 MB for it
    struct Row {
        const char* what;
        const char* only;  // the faults narrowed to this file; "" every file
        bool faulted;      // the plan fails the call
        long short_count;  // -1: it fails; 0: the disk is full
        long position;     // where the end is to be: the file holds 6 bytes
        win::UINT result;
        std::size_t size;
    } rows[] = {
        {"no fault, shrinking", "", false, -1, 2, 0, 2},
        {"no fault, growing", "", false, -1, 9, 0, 9},
        {"the plan fails it", "", true, -1, 2, kError, 6},
        {"the plan fails it on its own file", "Z.BIN", true, -1, 9, kError, 6},
        {"the plan narrowed to another file", "OTHER.BIN", true, -1, 2, 0, 2},
        {"a full disk cannot grow the file", "", true, 0, 9, kError, 6},
        {"a full disk can shrink it", "", true, 0, 2, 0, 2},
        {"the host cannot set the size", "", false, -1, kBeyondTheLimit, kError, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Planted anew for every row, since the row before may have resized it; free space is read
        // after that, so planting does not count.
        plant("C:\\TEMP\\Z.BIN", "abcdef");
        const std::uint64_t free_before = win::tree::drive_space('C').free_bytes;
        win::HFILE h = win::_lopen("C:\\TEMP\\Z.BIN", win::READ_WRITE);
        ASSERT_NE(h, win::HFILE_ERROR);
        ASSERT_EQ(win::_llseek(h, row.position, 0), row.position);
        faults.only_on(row.only);
        faults.short_count = row.short_count;
        if (row.faulted) faults.write.fail_nth(1);
        rlimit was{};
        void (*was_signal)(int) = SIG_DFL;
        if (row.position == kBeyondTheLimit) {
            getrlimit(RLIMIT_FSIZE, &was);
            rlimit limit = was;
            // Lowering the soft limit alone lets the process raise it back afterwards.
            limit.rlim_cur = 1u << 20;
            // Growing a file past the limit raises SIGXFSZ, which ends the process by default;
            // with the signal ignored, the host call fails with an error instead.
            was_signal = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        const win::UINT result = win::_lwrite(h, "", 0);
        if (row.position == kBeyondTheLimit) {
            // Put back before the results are checked, as the limit holds for the whole process.
            setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, was_signal);
        }
        EXPECT_EQ(result, row.result);
        win::_lclose(h);
        // A plan that did not strike, as in the row narrowed to OTHER.BIN, would carry over into
        // the next row.
        faults.write.clear();
        faults.only_on("");
        faults.short_count = -1;
        // The first size bytes of the text padded with three zeros: 2 gives "ab", 9 the six
        // letters and three zeros.
        EXPECT_EQ(read_file("C:\\TEMP\\Z.BIN"), std::string("abcdef\0\0\0", 9).substr(0, row.size));
        // Growing to 9 costs 3 bytes, shrinking to 2 gives back 4, a failure changes nothing.
        // Adding 6 first keeps the unsigned sum from passing below zero.
        EXPECT_EQ(win::tree::drive_space('C').free_bytes, free_before + 6 - row.size);
    }
}

TEST_F(Files, AFullDriveMakesWritesShort) {
    win::tree::DriveSpace space;
    space.free_bytes = 100;
    win::tree::set_drive_space('C', space);
    win::HFILE h = win::_lcreat("C:\\TEMP\\BIG.BIN", 0);
    std::string block(150, 'b');
    // 150 bytes are asked for and 100 are free, so the count is short; with nothing left the next
    // write gives 0, not the error value.
    EXPECT_EQ(win::_lwrite(h, block.data(), 150), 100);
    EXPECT_EQ(win::_lwrite(h, block.data(), 10), 0);
    EXPECT_EQ(win::_llseek(h, 0, 0), 0);
    EXPECT_EQ(win::_lwrite(h, block.data(), 50), 50) << "overwriting needs no space";
    win::_lclose(h);
    EXPECT_EQ(win::dos::get_disk_free(3).bx, 0);
    EXPECT_EQ(win::dos::delete_file("C:\\TEMP\\BIG.BIN"), 0);
    EXPECT_EQ(win::dos::get_disk_free(3).bx, 0) << "100 bytes is less than a cluster";
}

TEST_F(Files, TempFileNamesAreUniqueAndPrivate) {
    char name[144];
    win::UINT n = win::GetTempFileName(0, "PCL", 0, name);
    ASSERT_NE(n, 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "C:\\TEMP\\~PCL%04X.TMP", n);
    EXPECT_STREQ(name, expected);
    struct stat st{};
    // With 0 as the number the call makes the file itself: empty, and open to its owner alone.
    ASSERT_EQ(::stat(host_path(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Same clock, same first choice: the taken name is skipped.
    char second[144];
    win::UINT m = win::GetTempFileName(0, "PCL", 0, second);
    EXPECT_EQ(m, static_cast<win::UINT>(n + 1));

    // A number given: only the name; a long prefix is cut to 3 characters.
    EXPECT_EQ(win::GetTempFileName(0, "clxyz", 0x1A2B, name), 0x1A2B);
    EXPECT_STREQ(name, "C:\\TEMP\\~CLX1A2B.TMP");
    EXPECT_FALSE(file_exists(name));

    // Without TEMP, the Windows directory.
    win::tree::set_env("TEMP", "");
    EXPECT_EQ(win::GetTempFileName(0, "cl", 7, name), 7);
    EXPECT_STREQ(name, "C:\\WINDOWS\\~CL0007.TMP");
}

TEST_F(Files, RemovableDrivesCanBeSwappedAndNotReady) {
    fs::path disk1 = map_drive('A', true);
    // A second host directory plays the other disk; mapping the same letter to it is the swap.
    fs::path disk2 = root().parent_path() / "disk2";
    fs::create_directories(disk2);
    plant("A:\\SETUP.INF", "one");
    win::OFSTRUCT of;
    EXPECT_EQ(open_and_read("A:\\SETUP.INF", &of), "one");
    EXPECT_EQ(+of.fFixedDisk, 0);
    ASSERT_TRUE(win::tree::map_drive('A', disk2, true));
    plant("A:\\SETUP.INF", "two");
    EXPECT_EQ(open_and_read("a:\\setup.inf", &of), "two");
    win::tree::set_drive_ready('A', false);
    // The drive is still mapped but not ready, hence 21 and not the 15 of an unmapped letter.
    EXPECT_EQ(open_and_read("A:\\SETUP.INF", &of), "<error 21>");
    EXPECT_EQ(win::dos::get_disk_free(1).ax, 0xFFFF);
    EXPECT_EQ(win::dos::get_disk_free(2).ax, 0xFFFF) << "B: is not mapped";
}

TEST_F(Files, CreatedAttributesAndLeakAccounting) {
    // The attributes bind later opens, not this one: the write below works, and _lopen for writing
    // fails until they are cleared.
    win::HFILE h = win::_lcreat("C:\\WINDOWS\\HID.DAT", win::FA_HIDDEN | win::FA_RDONLY);
    ASSERT_NE(h, win::HFILE_ERROR);
    EXPECT_EQ(win::_lwrite(h, "x", 1), 1) << "the creating handle may write";
    EXPECT_NE(new_resources().find("C:\\WINDOWS\\HID.DAT"), std::string::npos) << new_resources();
    win::_lclose(h);
    EXPECT_EQ(new_resources(), "");
    win::WORD attr = 0;
    EXPECT_EQ(win::dos::get_attributes("C:\\WINDOWS\\HID.DAT", &attr), 0);
    EXPECT_EQ(attr, win::FA_HIDDEN | win::FA_RDONLY);
    EXPECT_EQ(win::_lopen("C:\\WINDOWS\\HID.DAT", win::WRITE), win::HFILE_ERROR);
    EXPECT_EQ(win::dos::set_attributes("C:\\WINDOWS\\HID.DAT", 0), 0);
    h = win::_lopen("C:\\WINDOWS\\HID.DAT", win::READ_WRITE);
    EXPECT_NE(h, win::HFILE_ERROR);
    win::_lclose(h);
}

}  // namespace
