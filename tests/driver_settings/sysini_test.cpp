// SYSTEM.INI editing for the port driver line: byte-exact results, the
// backup SYSTEM.B95, and a file left as it was whenever a write fails.
#include <random>
#include <string>
#include <vector>

#include "driver/ui/settings_ui.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/tree.h"
#include "platform/user/layer.h"
#include "tests/driver_settings/fixture.h"

namespace morvexa::test {
namespace {

using win::user::ExpectBox;
using win::user::Match;

// Runs the functions that add and comment out a device line in SYSTEM.INI on files planted under
// C:\WINDOWS, then compares the results and the backup byte for byte. Message boxes are scripted:
// the expected boxes and their answers are queued before the call that shows them, and the
// fixture's teardown fails if a step is left over. The table tests reuse the same two paths, so a
// row must clear the old backup and plant its input before the call. Fault tests inject failing
// allocations, writes and disk space, and two seeded fuzz tests finish with random files.
constexpr const char kIni[] = "C:\\WINDOWS\\SYSTEM.INI";
constexpr const char kBackup[] = "C:\\WINDOWS\\SYSTEM.B95";
constexpr const char kAsk[] = "Install the bi-directional port driver? This adds a line to SYSTEM.INI.";
constexpr const char kAskRemove[] = "Remove the bi-directional port driver from SYSTEM.INI?";
constexpr const char kRestart[] = "The change takes effect when Windows is restarted.";
constexpr const char kFailed[] = "SYSTEM.INI could not be changed. It was left as it was.";
// The yes/no question has this style in both directions, adding and removing; the restart notice
// has the same flags without MB_YESNO.
constexpr win::UINT16 kAskStyle = win::MB_TASKMODAL | win::MB_ICONINFORMATION | win::MB_YESNO;

// An SZDD file of literals only (a valid stream any expander reads).
std::string Szdd(const std::string& plain) {
    // The explicit length 8 fixes how many signature bytes are copied, whatever their values.
    std::string out("SZDD\x88\xF0\x27\x33", 8);
    out += 'A';
    out += 'I';
    const std::uint32_t n = static_cast<std::uint32_t>(plain.size());
    // The expanded size goes out low byte first: 37 bytes of text give 25h, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    for (std::size_t i = 0; i < plain.size(); i += 8) {
        const std::size_t k = std::min<std::size_t>(8, plain.size() - i);
        // Each group of up to eight bytes is preceded by a flag byte with one set bit per literal.
        // A full group gets FFh; 37 bytes make four full groups and a last one of 5, whose flag is
        // 1Fh.
        out += static_cast<char>((1u << k) - 1);
        out += plain.substr(i, k);
    }
    return out;
}

class SystemIni : public SettingsTest {
protected:
    // The base fixture is set up first. The handler then turns whatever the box script reports as
    // wrong into a failure of the running test.
    void SetUp() override {
        SettingsTest::SetUp();
        win::user::SetFailureHandler([](const std::string& r) { ADD_FAILURE() << r; });
    }
    // The leftover checks run before the base teardown. A box that was expected but not shown
    // leaves a step behind and fails here, even if the test's own comparisons passed.
    void TearDown() override {
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        // No temporary file stays behind.
        for (const auto& e : std::filesystem::directory_iterator(host_path("C:\\WINDOWS")))
            EXPECT_EQ(e.path().filename().string().rfind("~SYS", 0), std::string::npos) << e.path();
        SettingsTest::TearDown();
    }
    std::string Backup() { return file_exists(kBackup) ? read_file(kBackup) : std::string("<none>"); }
};

TEST_F(SystemIni, AddingTheLine) {
    const std::string kLine = "device=bi-di.386\r\n";
    struct Row {
        const char* what;
        std::string in;
        std::string out;  // "" when the file stays as it was (result 1, nothing asked)
    };
    // The key text starts at offset 302 of this line, after "x=" and 300 letters. It belongs to
    // the value of x, so it must not count as the device line being present, and the insert still
    // has to happen.
    const std::string longLine = "x=" + std::string(300, 'a') + "device=bi-di.386\r\n";
    // The rows fix where the line goes: directly below an existing header, otherwise below a new
    // header at the end of the file. An unfinished last line is closed first, and when the header
    // ends the file a blank line follows the new entry. The added line ends in CR LF even among
    // CR-only lines.
    const Row rows[] = {
        {"after the header", "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\nkeyboard=*vkd\r\n",
         "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\n" + kLine + "keyboard=*vkd\r\n"},
        {"no [386Enh]", "[boot]\r\nshell=x\r\n", "[boot]\r\nshell=x\r\n[386Enh]\r\n" + kLine},
        {"no final line feed", "[boot]\r\nshell=x", "[boot]\r\nshell=x\r\n[386Enh]\r\n" + kLine},
        {"header as the last line", "[boot]\r\n[386Enh]\r\n", "[boot]\r\n[386Enh]\r\n" + kLine + "\r\n"},
        {"header last without a line feed", "[386ENH]", "[386ENH]\r\n" + kLine + "\r\n"},
        {"an end-of-file mark stays last", std::string("[boot]\r\nx=1\r\n\x1A"),
         "[boot]\r\nx=1\r\n[386Enh]\r\n" + kLine + "\x1A"},
        {"CR-only lines", "  [386Enh]\rkeyboard=*vkd\r", "  [386Enh]\r" + kLine + "keyboard=*vkd\r"},
        {"NUL bytes", std::string("[386Enh]\r\nx=\0y\r\n", 16), "[386Enh]\r\n" + kLine + std::string("x=\0y\r\n", 6)},
        {"a line over 256 bytes is one line", "[386Enh]\r\n" + longLine, "[386Enh]\r\n" + kLine + longLine},
        {"present in another case", "[386Enh]\r\n  DEVICE = Bi-Di.386\r\n", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Without this, the backup of the previous row would satisfy or spoil the check on
        // Backup() below.
        remove(kBackup);
        plant(kIni, r.in);
        // Boxes are queued only for rows that change the file. For the row where the line is
        // present already, a shown box would have no step to match.
        if (!r.out.empty()) {
            ExpectBox(Match::Exact(kAsk), Match::Exact(""), kAskStyle, win::IDYES);
            ExpectBox(Match::Exact(kRestart), Match::Exact(""), win::MB_TASKMODAL | win::MB_ICONINFORMATION, win::IDOK);
        }
        // 2 means the line was added after a Yes, 1 that it was there already. The 0 for a refusal
        // or a failed write is covered by other tests.
        EXPECT_EQ(AddBidiDeviceLine(0, "bi-di.386"), r.out.empty() ? 1 : 2);
        EXPECT_EQ(read_file(kIni), r.out.empty() ? r.in : r.out);
        EXPECT_EQ(Backup(), r.out.empty() ? "<none>" : r.in);
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    }
}

TEST_F(SystemIni, AddingAsksAndACompressedFileIsExpanded) {
    const std::string plain = "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\n";
    // The planted file is compressed, yet backup and result are both expected as plain text, so
    // the backup holds the expanded contents and not the original bytes.
    plant(kIni, Szdd(plain));
    ExpectBox(Match::Exact(kAsk), Match::Exact(""), kAskStyle, win::IDYES);
    ExpectBox(Match::Exact(kRestart), Match::Any(), win::IDOK);
    EXPECT_EQ(AddBidiDeviceLine(0, "bi-di.386"), 2);
    EXPECT_EQ(Backup(), plain);
    EXPECT_EQ(read_file(kIni), plain + "device=bi-di.386\r\n\r\n");

    // No: nothing changes.
    plant(kIni, plain);
    // The first half left a backup. It has to go, or the check that No creates none would fail.
    remove(kBackup);
    ExpectBox(Match::Exact(kAsk), Match::Exact(""), kAskStyle, win::IDNO);
    EXPECT_EQ(AddBidiDeviceLine(0, "bi-di.386"), 0);
    EXPECT_EQ(read_file(kIni), plain);
    EXPECT_EQ(Backup(), "<none>");

    // No SYSTEM.INI: the profile function makes one, nothing is asked.
    remove(kIni);
    // The result is 1, as for a line that is already present, and no restart notice is scripted
    // for this road.
    EXPECT_EQ(AddBidiDeviceLine(0, "bi-di.386"), 1);
    EXPECT_EQ(read_file(kIni), "[386Enh]\r\ndevice=bi-di.386\r\n");
}

TEST_F(SystemIni, CommentingTheLineOut) {
    // The function is given the note without the semicolon and the final blank; it adds both
    // itself, so they are part of the expected bytes.
    const std::string c = ";Removed by Varnock Driver: ";
    struct Row {
        const char* what;
        std::string in;
        std::string out;  // "" when nothing matched
    };
    // A line holding just the device is commented out in place. A list is rewritten without the
    // item, and the old line is kept below it as a comment: "a.386,bi-di.386 b.386" becomes
    // "a.386,b.386". The row with 65536 letters has a line longer than a 16-bit count can hold.
    const Row rows[] = {
        {"the line", "[386Enh]\r\ndevice=bi-di.386\r\nkeyboard=*vkd\r\n",
         "[386Enh]\r\n" + c + "device=bi-di.386\r\nkeyboard=*vkd\r\n"},
        {"the first match only", "[386Enh]\ndevice = BI-DI.386\ndevice=bi-di.386\n",
         "[386Enh]\n" + c + "device = BI-DI.386\ndevice=bi-di.386\n"},
        {"an item among others", "[386Enh]\r\ndevice=a.386,bi-di.386 b.386\r\n",
         "[386Enh]\r\ndevice=a.386,b.386\r\n" + c + "device=a.386,bi-di.386 b.386\r\n"},
        {"the last item", "[386Enh]\r\ndevice=a.386,bi-di.386", "[386Enh]\r\ndevice=a.386" + c +
                                                                 "device=a.386,bi-di.386"},
        {"only in another section", "[boot]\r\ndevice=bi-di.386\r\n[386Enh]\r\nx=1\r\n", ""},
        {"after the section", "[386Enh]\r\n[other]\r\ndevice=bi-di.386\r\n", ""},
        {"a long line whose tail looks like it", "[386Enh]\r\nx=" + std::string(300, 'a') + "device=bi-di.386\r\n",
         ""},
        {"a 64 KB line before it", "[386Enh]\r\nx=" + std::string(65536, 'b') + "\r\ndevice=bi-di.386\r\n\x1A",
         "[386Enh]\r\nx=" + std::string(65536, 'b') + "\r\n" + c + "device=bi-di.386\r\n\x1A"},
        {"CR-only lines", "[386Enh]\rdevice=bi-di.386\r", "[386Enh]\r" + c + "device=bi-di.386\r"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        remove(kBackup);
        plant(kIni, r.in);
        // This call asks nothing, so no box is scripted. It returns 1 for a changed file and 0
        // when nothing matched, in which case no backup may appear either.
        EXPECT_EQ(CommentOutSystemIniLine("SYSTEM.INI", "386Enh", "device", "bi-di.386", "Removed by Varnock Driver:"),
                  r.out.empty() ? 0 : 1);
        EXPECT_EQ(read_file(kIni), r.out.empty() ? r.in : r.out);
        EXPECT_EQ(Backup(), r.out.empty() ? "<none>" : r.in);
    }
    // The line form, when no buffer can be had, gives the same bytes.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("line by line: ") + r.what);
        remove(kBackup);
        plant(kIni, r.in);
        // The count is taken before the fault is armed, so the check after the call can show that
        // exactly one allocation was refused and the fallback really ran. Without that check the
        // loop could pass by repeating the buffered form.
        const auto failed = win::memory_faults().global_alloc.failures();
        win::memory_faults().global_alloc.fail_nth(1);
        EXPECT_EQ(CommentOutSystemIniLine("SYSTEM.INI", "386Enh", "device", "bi-di.386", "Removed by Varnock Driver:"),
                  r.out.empty() ? 0 : 1);
        EXPECT_EQ(win::memory_faults().global_alloc.failures(), failed + 1);
        EXPECT_EQ(read_file(kIni), r.out.empty() ? r.in : r.out);
    }
}

// The name is passed in capitals while the file has it in small letters: the match ignores case,
// and the commented line keeps the file's own spelling. The last call finds just the comment,
// which no longer counts as the device line.
TEST_F(SystemIni, RemovingAsksFirst) {
    const std::string in = "[386Enh]\r\ndevice=bi-di.386\r\n";
    plant(kIni, in);
    ExpectBox(Match::Exact(kAskRemove), Match::Exact(""), kAskStyle, win::IDNO);
    EXPECT_EQ(RemoveSystemIniDevice(0, "BI-DI.386"), 0);
    EXPECT_EQ(read_file(kIni), in);
    ExpectBox(Match::Exact(kAskRemove), Match::Exact(""), kAskStyle, win::IDYES);
    EXPECT_EQ(RemoveSystemIniDevice(0, "BI-DI.386"), 1);
    EXPECT_EQ(read_file(kIni), "[386Enh]\r\n;Removed by Varnock Driver: device=bi-di.386\r\n");
    EXPECT_EQ(Backup(), in);
    EXPECT_EQ(RemoveSystemIniDevice(0, "BI-DI.386"), 0) << "no longer there: nothing asked";
}

// A write that fails, a full disk or a read-only file: SYSTEM.INI stays
// byte for byte, the failure is shown and returned.
TEST_F(SystemIni, FailedWritesLeaveTheFileAsItWas) {
    // The text is 3054 bytes long, and adding the 18-byte device line makes it 3072; the full-disk
    // case depends on these sizes.
    const std::string in = "[boot]\r\nshell=progman.exe\r\n[386Enh]\r\nkeyboard=*vkd\r\n" + std::string(3000, ';') + "\r\n";
    enum Fault { shortWrite, fullDisk, readOnly };
    for (Fault f : {shortWrite, fullDisk, readOnly}) {
        // The trace prints the fault as a number: 0 for shortWrite, 1 for fullDisk, 2 for
        // readOnly.
        SCOPED_TRACE(f);
        remove(kBackup);
        plant(kIni, in);
        ExpectBox(Match::Exact(kAsk), Match::Exact(""), kAskStyle, win::IDYES);
        ExpectBox(Match::Exact(kFailed), Match::Exact("Varnock KT-9050K"), win::MB_ICONWARNING, win::IDOK);
        if (f == shortWrite) {
            win::files::file_faults().write.fail_nth(2);  // the backup's write goes through
            win::files::file_faults().short_count = 5;
        } else if (f == fullDisk) {
            win::tree::DriveSpace space;
            // With 3154 bytes free, the 3054-byte backup leaves 100, far less than the 3072 the
            // new file needs.
            space.free_bytes = in.size() + 100;  // room for the backup, not for the new file
            win::tree::set_drive_space('C', space);
        } else {
            set_read_only(kIni);
        }
        EXPECT_EQ(AddBidiDeviceLine(0, "bi-di.386"), 0);
        // The faults are lifted before the files are read back, and the read-only mark is taken
        // off so that the next plant can overwrite the file.
        win::files::file_faults().write.clear();
        win::files::file_faults().short_count = -1;
        win::tree::set_drive_space('C', win::tree::DriveSpace{});
        if (f == readOnly) set_read_only(kIni, false);
        EXPECT_EQ(read_file(kIni), in);
        // The backup must be gone as well, even where its own write succeeded before the later one
        // failed.
        EXPECT_EQ(Backup(), "<none>");
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);

        plant(kIni, "[386Enh]\r\ndevice=bi-di.386\r\n");
        const std::string before = read_file(kIni);
        if (f == readOnly) set_read_only(kIni);
        if (f == shortWrite) win::files::file_faults().write.fail_nth(2);
        // The second half tries the same faults on commenting out. Disk space was reset above and
        // is not limited again, so the fullDisk round is an ordinary success with result 1 and
        // skips the unchanged-file checks.
        EXPECT_EQ(CommentOutSystemIniLine("SYSTEM.INI", "386Enh", "device", "bi-di.386", "x:"), f == fullDisk ? 1 : 0);
        win::files::file_faults().write.clear();
        if (f == readOnly) set_read_only(kIni, false);
        if (f != fullDisk) {
            EXPECT_EQ(read_file(kIni), before);
            EXPECT_EQ(Backup(), "<none>");
        }
    }
}

TEST_F(SystemIni, BackupNames) {
    struct Row {
        const char* in;
        const char* out;
    };
    // An extension of one to three characters is replaced; with none, or with the four of "CDEF",
    // the new one is appended. The dot in "WIN.DIR" belongs to a directory and is not taken for an
    // extension.
    const Row rows[] = {{"SYSTEM.INI", "SYSTEM.B95"}, {"SYSTEM", "SYSTEM.B95"}, {"A.B.CDEF", "A.B.CDEF.B95"},
                        {"X.Y", "X.B95"}, {"C:\\WIN.DIR\\SYSTEM", "C:\\WIN.DIR\\SYSTEM.B95"}, {"AB.C", "AB.B95"}};
    for (const Row& r : rows) {
        char out[144];
        MakeBackupName(r.in, out);
        EXPECT_STREQ(out, r.out) << r.in;
    }
}

// Random files: nothing is read outside a buffer (the sanitizer build sees
// it), and the result is the input but for the one line commented out.
TEST_F(SystemIni, SeededFuzzChangesOnlyTheOneLine) {
    // The fixed seed repeats the same files on each run, so the round number in a failure is
    // enough to find the input again.
    std::mt19937 rng(2026);
    const std::vector<std::string> pieces = {
        "[386Enh]", "[boot]", " [386enh]", "[", "device=bi-di.386", "DEVICE = BI-DI.386", "device=x.386",
        "keyboard=*vkd", ";comment", "", std::string("a\0b", 3), std::string(300, 'q'), "device=", "=bi-di.386",
        "\x1A"};
    // The empty ending must stay last: inner lines draw from the first three entries, and just the
    // final line may go without an end.
    const std::vector<std::string> ends = {"\r\n", "\n", "\r", ""};
    const std::string prefix = ";Removed by Varnock Driver: ";
    for (int round = 0; round < 300; ++round) {
        std::string in;
        const int lines = static_cast<int>(rng() % 12);
        for (int i = 0; i < lines; ++i) {
            in += pieces[rng() % pieces.size()];
            in += ends[i + 1 == lines ? rng() % ends.size() : rng() % 3];
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        remove(kBackup);
        plant(kIni, in);
        const std::int16_t r =
            CommentOutSystemIniLine("SYSTEM.INI", "386Enh", "device", "bi-di.386", "Removed by Varnock Driver:");
        const std::string out = read_file(kIni);
        if (r == 0) {
            EXPECT_EQ(out, in);
            EXPECT_EQ(Backup(), "<none>");
            continue;
        }
        // None of the pieces contains the prefix, so the first hit is the inserted one.
        const std::size_t at = out.find(prefix);
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(at == 0 || out[at - 1] == '\n' || out[at - 1] == '\r');
        // Cutting the 28-byte prefix out must give back the input. This holds because no piece
        // lists several devices; a list would also gain a rewritten line.
        EXPECT_EQ(out.substr(0, at) + out.substr(at + prefix.size()), in);
        EXPECT_EQ(Backup(), in);
    }
}

// Random files given to the insert: afterwards the line is found where the
// driver looks for it, and the backup is the file as it was.
TEST_F(SystemIni, SeededFuzzOfTheInsert) {
    std::mt19937 rng(95);
    const std::vector<std::string> pieces = {"[386Enh]", "[boot]", "[386enh", "device=x.386", "keyboard=*vkd",
                                             "", std::string("\0\0", 2), std::string(700, 'z'), "\x1A", "[", "="};
    const std::vector<std::string> ends = {"\r\n", "\n", "\r", ""};
    for (int round = 0; round < 200; ++round) {
        std::string in;
        const int lines = static_cast<int>(rng() % 10);
        for (int i = 0; i < lines; ++i) {
            in += pieces[rng() % pieces.size()];
            in += ends[i + 1 == lines ? rng() % ends.size() : rng() % 3];
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        plant(kBackup, in);
        // The insert reads the backup and writes SYSTEM.INI. The 3 bytes planted here must be
        // replaced, as the size check below asks for at least 18.
        plant(kIni, "old");
        ASSERT_EQ(InsertIniLine("386Enh", "device", "bi-di.386", kBackup, kIni), 1);
        EXPECT_EQ(FindIniKeyValue("386Enh", "device", "bi-di.386", kIni), 1);
        const std::string out = read_file(kIni);
        // The device line is 18 bytes with its CR LF. The bound is a minimum because a new header
        // or line end may be added too.
        EXPECT_GE(out.size(), in.size() + 18);
        EXPECT_EQ(Backup(), in);
    }
}

}  // namespace
}  // namespace morvexa::test
