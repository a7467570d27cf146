// The exit road through the main dialog's Exit with scripted input only: the
// batch file, the spool job page by page, AUTOEXEC.BAT and WIN.INI as golden
// bytes; the batch name; a description that could redirect the batch file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fontinst/installer.h"
#include "fontinst/records.h"
#include "fontinst/savefonts.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/spooler.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/fontmetrics_files.h"

namespace {

using namespace win;
using namespace feldrano;
namespace u = win::user;

// Scripted clicks name their dialog by its window title, so these two texts must match the titles
// the installer shows, or the queued steps find no dialog to act on.
constexpr char kMain[] = "Varnock Font Installer";
constexpr char kDownload[] = "Download options";

std::string pfm(const std::string& face, int pix) { return kit::test::face_pfm(face, pix); }

// Runs the installer against planted files. Each test plants its WIN.INI, queues the clicks, calls
// the installer and then reads the files, profile keys and delivered spool jobs back.
class SaveFontsTest : public kit::test::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        // The language library must be in place before any exit, because the download program
        // PCLSF0YN.EXE is taken from its resources. The ASSERT stops the set-up here, so a missing
        // library doesn't show up later as a puzzling difference in bytes.
        ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
        plant("C:\\VKFONTS\\TR100RPN.PFM", pfm("Tms Rmn", 42));
        plant("C:\\VKFONTS\\TR100RPN.USP", "\x1B)s64W<font bytes>");
    }
    // Reads one value back from the printer's section. The default is empty, so a missing key and
    // an empty one look the same to the caller.
    std::string key(const std::string& name) {
        char v[256] = "";
        GetProfileString("MORVEXA,LPT1", name.c_str(), "", v, sizeof v);
        return v;
    }
    // Exit with dialog 9 answered by `toggles` (check boxes clicked) and OK.
    INT16 exit_with(const std::vector<INT16>& toggles = {}) {
        // The whole script is queued before the installer is called, because the dialogs are
        // answered while that call runs. The order is the order on screen: Exit in the main
        // dialog, the check boxes, then OK.
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
        for (INT16 id : toggles) u::ScriptClick(u::Ctl(id, kDownload));
        u::ScriptClick(u::Ctl(IDOK, kDownload));
        const INT16 r = call_installer();
        // Zero steps left proves that the download dialog really appeared and took each click. The
        // check is an EXPECT so that the script is still cleared after a failure and can't leak
        // into the next run.
        EXPECT_EQ(u::ScriptStepsLeft(), 0u);
        u::ClearScript();
        return r;
    }
};

// A missing page gives a marker text instead of an index out of range, so the comparison fails
// with a readable message.
std::string page(const spool::JobRecord& job, std::size_t i) {
    if (i >= job.pages.size()) return "<no page>";
    return std::string(job.pages[i].bytes.begin(), job.pages[i].bytes.end());
}

TEST_F(SaveFontsTest, BothDownloadOptionsGiveTheBatchFileTheJobAndTheStartupLine) {
    // A permanent font takes two entries: SoftFontN names the metrics file, and a key spelled like
    // that metrics file names the download file. The number 5 comes back below as the font ID in
    // the printer commands.
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("MORVEXA,LPT1", {
                                                             {"SoftFont5", "C:\\VKFONTS\\TR100RPN.PFM"},
                                                             {"C:\\VKFONTS\\TR100RPN.PFM", "C:\\VKFONTS\\TR100RPN.USP"},
                                                             {"sfdir", "C:\\VKFONTS"},
                                                         }));
    // The file ends in Ctrl-Z, the DOS end-of-file mark. The installer has to drop it before it
    // appends, since lines after the mark would not be read; the golden text below has none.
    plant("C:\\AUTOEXEC.BAT", "PATH C:\\DOS\r\n\x1A");
    EXPECT_EQ(exit_with(), 0);  // nothing changed
    // The escape before E is a literal of its own because a hex escape swallows every hex digit
    // that follows, and E is one. In the copy line /b carries the font through any Ctrl-Z byte in
    // it, while the small command files are text. The list of fonts is gathered in pcl3.tmp and
    // printed last.
    EXPECT_EQ(read_file("C:\\VKFONTS\\SFLPT1.BAT"),
              "rem Varnock PCL -- Downloading fonts\r\n"
              "echo off\r\n"
              "C:\\VKFONTS\\PCLSF0YN.EXE LPT1\r\n"
              "if ERRORLEVEL 1 goto nodownload\r\n"
              "echo \x1B" "E\x1B*c0F > LPT1\r\n"
              "echo \x1B(s3t0b0s12v10h0P\x1B&a0c0RPermanently downloaded font(s):\x1B&l2D > %tmp%\\pcl3.tmp\r\n"
              "echo \x1B*c5D > %tmp%\\pcl1.tmp\r\n"
              "echo \x1B*c5d5F > %tmp%\\pcl2.tmp\r\n"
              "echo \x1B(5X* Tms Rmn  10pt >> %tmp%\\pcl3.tmp\r\n"
              "copy %tmp%\\pcl1.tmp+C:\\VKFONTS\\TR100RPN.USP/b+%tmp%\\pcl2.tmp/a LPT1/b\r\n"
              "echo \f >> %tmp%\\pcl3.tmp\r\n"
              "copy %tmp%\\pcl3.tmp LPT1\r\n"
              "erase %tmp%\\pcl1.tmp\r\n"
              "erase %tmp%\\pcl2.tmp\r\n"
              "erase %tmp%\\pcl3.tmp\r\n"
              ":nodownload\r\n");
    // The program beside it is the language library's resource 256/1.
    EXPECT_EQ(read_file("C:\\VKFONTS\\PCLSF0YN.EXE").size(), 3408u);
    const auto jobs = spool::DeliveredJobs("LPT1");
    // An ASSERT, because the lines below dereference the first job.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->title, "PCL -- Downloading fonts");
    ASSERT_EQ(jobs[0]->pages.size(), 2u);
    // The first page carries the same commands as the batch file, without the line ends that echo
    // adds: reset, delete the old soft fonts, set ID 5, the font's own bytes, then make font 5
    // permanent.
    EXPECT_EQ(page(*jobs[0], 0), "\x1B" "E\x1B*c0F\x1B*c5D\x1B)s64W<font bytes>\x1B*c5d5F");
    EXPECT_EQ(page(*jobs[0], 1),
              "\x1B(s3t0b0s12v10h0P\x1B&a0c0RPermanently downloaded font(s):\x1B&l2D\r\n\x1B(5X* Tms Rmn  10pt\r\n\f");
    EXPECT_EQ(read_file("C:\\AUTOEXEC.BAT"),
              "PATH C:\\DOS\r\nrem The Windows Varnock PCL font installer added the next line\r\n"
              "command /c C:\\VKFONTS\\SFLPT1.BAT\r\n");
    // 48 is 32 + 16. Switching the start-up download off further down leaves 16, so 32 stands for
    // that option.
    EXPECT_EQ(key("sfdlstyle"), "48");
    EXPECT_EQ(key("sfdlbat"), "C:\\VKFONTS\\SFLPT1.BAT");
    // This is the number of fonts, not the highest SoftFont number, which is 5 here.
    EXPECT_EQ(key("SoftFonts"), "1");
    EXPECT_EQ(key("SoftFont5"), "C:\\VKFONTS\\TR100RPN.PFM");
    EXPECT_EQ(key("C:\\VKFONTS\\TR100RPN.PFM"), "C:\\VKFONTS\\TR100RPN.USP");
    EXPECT_TRUE(spool::OpenJobs().empty());

    // Start-up download off: the call line becomes "rem" and blanks in place;
    // on again it comes back; the program is not written a second time.
    const std::string with_line = read_file("C:\\AUTOEXEC.BAT");
    // The dialog opens with the saved style, so one click on the box turns start-up off here, and
    // the same click in the later call turns it on again.
    exit_with({feldlex::IDC_DOWNLOAD_AT_STARTUP});
    std::string off = with_line;
    // The call line is 32 characters long: 11 for "command /c " and 21 for the path. "rem" and 29
    // blanks fill exactly that space, so the file keeps its length and the lines after it don't
    // move.
    off.replace(off.find("command /c"), 32, "rem" + std::string(29, ' '));
    EXPECT_EQ(read_file("C:\\AUTOEXEC.BAT"), off);
    EXPECT_EQ(key("sfdlstyle"), "16");
    plant("C:\\VKFONTS\\PCLSF0YN.EXE", "kept");
    exit_with({feldlex::IDC_DOWNLOAD_AT_STARTUP});
    EXPECT_EQ(read_file("C:\\AUTOEXEC.BAT"), with_line);
    EXPECT_EQ(read_file("C:\\VKFONTS\\PCLSF0YN.EXE"), "kept");
    exit_with();
    EXPECT_EQ(read_file("C:\\AUTOEXEC.BAT"), with_line);  // no second marker
}

// A download file whose 80-byte descriptor holds `key` at bytes 74-75 (and
// `format` at byte 2), then `tail`.
std::string keyed_font(WORD key, BYTE format, const std::string& tail) {
    std::string d(80, '\0');
    d[2] = static_cast<char>(format);
    // The key is stored high byte first, whatever the host's byte order: 9000 is 0x2328 and
    // becomes 0x23, 0x28.
    d[74] = static_cast<char>(key >> 8);
    d[75] = static_cast<char>(key & 0xFF);
    return "\x1B)s80W" + d + tail;
}

// Printer types 1 and 2 download the permanent fonts by the descriptor's
// key, largest first (format 5 counts in thousandths, equal keys keep the
// list's order); type 0 keeps the list's order. The list itself is not
// reordered: SoftFont keys and the list box stay as they were.
TEST_F(SaveFontsTest, TypesOneAndTwoDownloadByTheDescriptorsKey) {
    struct Font {
        int id;
        WORD key;
        BYTE format;
        const char* tail;
    };
    // Font 2 is the telling case. Its raw 9000 would put it first, but format 5 makes it 9, level
    // with font 4, so it must come after 700 and 300 and still ahead of font 4. The tails are
    // unique marks to look for in the job.
    const Font fonts[] = {{1, 300, 0, "<A>"}, {2, 9000, 5, "<B>"}, {3, 700, 0, "<C>"}, {4, 9, 0, "<D>"}};
    std::vector<kit::test::IniKey> keys;
    for (const Font& f : fonts) {
        const std::string n = std::to_string(f.id);
        plant("C:\\VKFONTS\\F" + n + ".PFM", pfm("Face" + n, 42));
        plant("C:\\VKFONTS\\F" + n + ".USP", keyed_font(f.key, f.format, f.tail));
        keys.push_back({"SoftFont" + n, "C:\\VKFONTS\\F" + n + ".PFM"});
        keys.push_back({"C:\\VKFONTS\\F" + n + ".PFM", "C:\\VKFONTS\\F" + n + ".USP"});
    }
    keys.push_back({"sfdir", "C:\\VKFONTS"});
    // Style 16 leaves out the start-up bit of 32 but still sends the fonts to the spooler, which
    // is what the loop below inspects.
    keys.push_back({"sfdlstyle", "16"});
    // The descriptor keys: 300, 9 (9000 / 1000), 700, 9.
    EXPECT_EQ(DownloadSortKey("C:\\VKFONTS\\F2.USP"), 9);
    // A 40-byte descriptor ends before bytes 74-75, so there is no key to read and the result is
    // 0. A file that is no download file, such as the metrics file below, gives 0 too.
    plant("C:\\VKFONTS\\SHORT.USP", "\x1B)s40W" + std::string(40, 'x'));
    EXPECT_EQ(DownloadSortKey("C:\\VKFONTS\\SHORT.USP"), 0);
    EXPECT_EQ(DownloadSortKey("C:\\VKFONTS\\F1.PFM"), 0);

    // Delivered jobs add up over the calls, so the expected count grows by one each round and the
    // newest job is the last.
    std::size_t runs = 0;
    // Type 2 lists nothing in the dialog (it has no list captions): its order
    // is the same rule, taken on records directly.
    {
        std::vector<FontListEntry> entries;
        for (const Font& f : fonts) {
            FontRecord r{};
            r.logical_drive = r.screen_font = -1;
            r.directory[0] = r.directory[1] = -1;
            std::string content(reinterpret_cast<const char*>(&r), sizeof r);
            // The record is the raw structure followed by its name. The terminator is added by
            // hand because a string's size() doesn't count its own, and that size is passed on as
            // the record length.
            content += std::string("Font") + '\0';
            FontListEntry e{};
            e.font_id = static_cast<INT16>(f.id);
            e.record = AddFontRecord(content.data(), RECORD_SOFT_FONT, static_cast<WORD>(content.size()));
            ASSERT_GE(e.record, 0);
            ASSERT_TRUE(SetRecordFile(e.record, 0, ("C:\\VKFONTS\\F" + std::to_string(f.id) + ".USP").c_str()));
            entries.push_back(e);
        }
        OrderForPrinterType(entries, 2);
        std::vector<int> ids;
        for (const FontListEntry& e : entries) ids.push_back(e.font_id);
        EXPECT_EQ(ids, (std::vector<int>{3, 1, 2, 4}));
        // The records added by hand must go before the installer runs below, as the store is
        // shared.
        FreeFontRecordStore();
    }
    for (const INT16 type : {INT16{1}, INT16{0}}) {
        SCOPED_TRACE(type);
        // Planted anew each round, because the exit writes its own keys into this section.
        plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("MORVEXA,LPT1", keys));
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
        u::ScriptClick(u::Ctl(IDOK, kDownload));
        call_installer("MORVEXA", "LPT1", 0, type);
        EXPECT_EQ(u::ScriptStepsLeft(), 0u);
        u::ClearScript();
        const auto jobs = spool::DeliveredJobs("LPT1");
        ASSERT_EQ(jobs.size(), ++runs);
        std::string order;
        for (const auto& p : jobs.back()->pages) {
            const std::string bytes(p.bytes.begin(), p.bytes.end());
            // Letters are collected in page order, so the text shows which font went to the
            // printer first. The character taken is the one between the angle brackets.
            for (const char* t : {"<A>", "<B>", "<C>", "<D>"})
                if (bytes.find(t) != std::string::npos) order += t[1];
        }
        EXPECT_EQ(order, type == 0 ? "ABCD" : "CABD");
        // Holds after the sorted run as well: sorting affects the download, not the numbering in
        // WIN.INI.
        EXPECT_EQ(key("SoftFont1"), "C:\\VKFONTS\\F1.PFM");
    }
}

TEST_F(SaveFontsTest, AutoexecMatchesWholeLinesOnly) {
    plant("C:\\WINDOWS\\WIN.INI", kit::test::ini_section("MORVEXA,LPT1", {
                                                             {"SoftFont5", "C:\\VKFONTS\\TR100RPN.PFM"},
                                                             {"C:\\VKFONTS\\TR100RPN.PFM", "C:\\VKFONTS\\TR100RPN.USP"},
                                                         }));
    // A bare "rem" and a line across a 512-byte boundary.
    const std::string before = "rem\r\n" + std::string(500, 'x') + "\r\nSET A=1\r\n";
    // The first 507 bytes are 5 for the "rem" line and 502 for the x line. "SET A=1" therefore
    // starts at offset 507 and is split at 512 after "SET A". The bare "rem" must not be taken for
    // a call line that was blanked out earlier.
    plant("C:\\AUTOEXEC.BAT", before);
    exit_with();
    const std::string after = read_file("C:\\AUTOEXEC.BAT");
    // The old contents must survive byte for byte, with the marker and the call line added after
    // them.
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size()),
              "rem The Windows Varnock PCL font installer added the next line\r\ncommand /c C:\\VKFONTS\\SFLPT1.BAT\r\n");
    exit_with();
    EXPECT_EQ(read_file("C:\\AUTOEXEC.BAT"), after);
    // A read-only AUTOEXEC.BAT is reported and kept.
    plant("C:\\AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    // The steps are queued by hand from here because exit_with() starts the installer itself,
    // leaving no place for the message box that follows the dialog's OK.
    set_read_only("C:\\AUTOEXEC.BAT");
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    u::ScriptClick(u::Ctl(IDOK, kDownload));
    u::ExpectBox(u::Match::Exact("Cannot setup fonts to download at startup."), u::Match::Exact("AUTOEXEC write protected"),
                 IDOK);
    call_installer();
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
    EXPECT_EQ(read_file("C:\\AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
}

TEST_F(SaveFontsTest, TemporaryFontsOnlyWriteSoftFontsAndTheBatchTextIsMadeHarmless) {
    // Font 1 is temporary: its metrics and download file share one value, split by a comma. Font 2
    // is permanent, with a separate key for its download file, and so brings up the download
    // dialog.
    plant("C:\\WINDOWS\\WIN.INI",
          kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont1", "C:\\VKFONTS\\TR100RPN.PFM,C:\\VKFONTS\\TR100RPN.USP"},
                                                  {"SoftFont2", "C:\\VKFONTS\\EVIL.PFM"},
                                                  {"C:\\VKFONTS\\EVIL.PFM", "C:\\VKFONTS\\EVIL.USP"}}));
    // In an echo line '|', '>' and '<' would be pipes and redirections, so the face name holds all
    // three. Each is expected as a blank, giving "A B C D%E".
    plant("C:\\VKFONTS\\EVIL.PFM", pfm("A|B>C<D%E", 42));
    plant("C:\\VKFONTS\\EVIL.USP", "evil");
    exit_with();
    // One text for both roads; only the batch file doubles the '%'.
    const std::string batch = read_file("C:\\VKFONTS\\SFLPT1.BAT");
    // The '%' is doubled because a batch file reads a single one as the start of a variable; echo
    // then prints one, matching the spooled page.
    EXPECT_NE(batch.find("echo \x1B(2X* A B C D%%E  10pt >> %tmp%\\pcl3.tmp\r\n"), std::string::npos) << batch;
    EXPECT_EQ(key("SoftFonts"), "2");
    const auto jobs = spool::DeliveredJobs("LPT1");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(page(*jobs[0], 1).find("\x1B(2X* A B C D%E  10pt\r\n"), std::string::npos);
    // Only temporary fonts: no dialog 9, SoftFonts counted.
    plant("C:\\WINDOWS\\WIN.INI",
          kit::test::ini_section("MORVEXA,LPT1", {{"SoftFont1", "C:\\VKFONTS\\TR100RPN.PFM,C:\\VKFONTS\\TR100RPN.USP"},
                                                  {"SoftFont3", "C:\\VKFONTS\\TR100RPN.PFM,C:\\VKFONTS\\TR100RPN.USP"}}));
    // A single click is queued, since no second dialog is expected. SoftFont1 and SoftFont3 name
    // the same files, yet count as 2.
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call_installer(), 0);
    EXPECT_EQ(key("SoftFonts"), "2");
}

// The name is "SF", up to six characters of the port and ".BAT", which fits the DOS 8.3 form.
// Server paths keep the part after the last backslash, a colon or an extension is cut, and an
// empty port becomes NONE.
TEST(BatchName, FromThePort) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"LPT1", "SFLPT1.BAT"},  {"LPT2:", "SFLPT2.BAT"}, {"\\\\SERVER\\PRN", "SFPRN.BAT"},
        {"FILE:", "SFFILE.BAT"}, {"", "SFNONE.BAT"},      {"LPT1.DOS", "SFLPT1.BAT"},
        {"COMPUTER7", "SFCOMPUT.BAT"},
    };
    for (const auto& [port, name] : cases) {
        char buffer[13];
        ASSERT_TRUE(MakeBatchName(port.c_str(), buffer, sizeof buffer)) << port;
        EXPECT_STREQ(buffer, name.c_str()) << port;
    }
    // "SFLPT1.BAT" with its terminator needs just 11 bytes, yet 12 are refused: the buffer must
    // hold the longest possible name, 8 + 1 + 3 + 1 = 13.
    char small[12];
    EXPECT_FALSE(MakeBatchName("LPT1", small, sizeof small));
}

}  // namespace
