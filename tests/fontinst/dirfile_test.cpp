// The font directory file of a package: parsed inside the main dialog as Add
// Fonts does, its error file line by line, logical drives, the screen-font
// choice at fixed screen sizes, compressed copies, and the writer read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fontinst/dirfile.h"
#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "fontinst/records.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/gdiscreen/screen.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/module/registry.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/szdd.h"

namespace {

using namespace win;
using namespace feldrano;
namespace u = win::user;

constexpr char kMain[] = "Varnock Font Installer";
constexpr char kDirFile[] = "A:\\FINSTALL.DIR";
constexpr char kErrFile[] = "C:\\FINSTALL.ERR";

// One listed font as the parse left it.
struct Listed {
    std::string text;         // the list item
    // Entries read from a directory file carry -1 here, as the first parse test checks; the writer
    // test gives fonts other ids to tell them from such source fonts.
    INT16 font_id = 0;
    BYTE flags = 0;
    BYTE orientation = 0;
    // Download fonts have their font file in file0 and an optional PFM in file1. A cartridge
    // leaves file0 empty and has its PCM in file1.
    std::string file0, file1;  // complete paths
    std::string drive;         // "<number> <id> <label> <description>" of its logical drive
    std::string screen;        // "<description> <path>" of its screen font
};

// The starting values -1 and false cannot be mistaken for a good parse, so a step that did not run
// shows up. The list is freed before the step ends: afterwards its handle may be compared with 0
// but not used.
struct Parsed {
    HGLOBAL list = 0;
    INT16 count = -1;
    std::vector<Listed> fonts;
    int list_items = -1;
    std::string status;
    bool dialog_alive = false;
};

// Reads the raw record: the number is in bytes 2 and 3, low byte first, and the id starts at byte
// 8. The words at 4 and 6 are offsets of label and description counted from that id, so an offset
// of 3 means byte 11. A result looks like "0 1: DISK1.LBL Disk one". A negative record means no
// drive and gives an empty string.
std::string drive_text(INT16 record) {
    if (record < 0) return "";
    BYTE* room = LockFontRecord(record);
    // The question mark keeps a record that cannot be locked apart from an entry that has no drive
    // at all.
    if (!room) return "?";
    const INT16 number = static_cast<INT16>(room[2] | room[3] << 8);
    const WORD label = static_cast<WORD>(room[4] | room[5] << 8), description = static_cast<WORD>(room[6] | room[7] << 8);
    const char* id = reinterpret_cast<const char*>(room + 8);
    std::string s = std::to_string(number) + " " + id + " " + (id + label) + " " + (id + description);
    UnlockFontRecord(record);
    return s;
}

// A screen font keeps its file as path 1 of its record. The description is copied into the result
// while the record is still locked, since the lock is what keeps its memory in place.
std::string screen_text(INT16 record) {
    if (record < 0) return "";
    char path[128] = "";
    GetRecordPath(record, 1, path, sizeof path);
    BYTE* room = LockFontRecord(record);
    if (!room) return "?";
    std::string s = std::string(RecordDescription(reinterpret_cast<FontRecord*>(room))) + " " + path;
    UnlockFontRecord(record);
    return s;
}

// Pairs each entry of the parsed list with the list box item of the same index, so it relies on
// both being in the same order. A null or unlockable list gives an empty vector.
std::vector<Listed> listed(HWND dialog, HGLOBAL list) {
    std::vector<Listed> out;
    auto* h = static_cast<FontListHeader*>(list ? GlobalLock(list) : nullptr);
    if (!h) return out;
    for (WORD i = 0; i < h->count; ++i) {
        const FontListEntry e = ListEntries(h)[i];
        Listed l;
        char text[256] = "";
        SendDlgItemMessage(dialog, feldlex::IDC_RIGHT_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        l.text = text;
        l.font_id = e.font_id;
        l.flags = e.flags;
        char path[128];
        // A path the record does not have leaves the field empty, and the tests compare against
        // that.
        if (GetRecordPath(e.record, 0, path, sizeof path)) l.file0 = path;
        if (GetRecordPath(e.record, 1, path, sizeof path)) l.file1 = path;
        if (BYTE* room = LockFontRecord(e.record)) {
            auto* r = reinterpret_cast<FontRecord*>(room);
            l.orientation = r->orientation;
            // Both record numbers are copied out before the unlock because the record must not be
            // read after it, while the two helpers go on to lock records of their own.
            const INT16 drive = r->logical_drive, screen = r->screen_font;
            UnlockFontRecord(e.record);
            l.drive = drive_text(drive);
            l.screen = screen_text(screen);
        }
        out.push_back(l);
    }
    GlobalUnlock(list);
    return out;
}

class DirectoryFileTest : public kit::test::InstallerTest {
protected:
    // The base fixture is set up first, and a failed module installation ends the set-up with a
    // fatal failure, so the test body does not run without it.
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
        map_drive('A', true);
    }
    INT16 call() { return call_installer(); }
    // Queues the parse of `path` inside the main dialog (the right list then
    // shows what it found) and what it listed; `before` runs first there.
    void queue_parse(Parsed* out, const char* path = kDirFile, BOOL16 report = TRUE,
                     std::function<void(HWND)> before = {}) {
        // The lambda copies the pointers, not what they point to: the result struct and the path
        // text must live until call() has run the dialog.
        u::ScriptCall("parse", [=] {
            HWND dialog = FindWindow(nullptr, kMain);
            if (before) before(dialog);
            OFSTRUCT of{};
            // Opening through the LZ functions lets one code path read plain and compressed
            // directory files alike.
            const HFILE file = LZOpenFile(path, &of, OF_READ);
            // Inside the lambda a failed assertion leaves only this step. The result then keeps
            // its starting values, and the count of -1 fails the caller's checks.
            ASSERT_GE(file, 0);
            out->list = ParseDirectoryFile(dialog, feldlex::IDC_RIGHT_LIST, file, path, kErrFile, report, &out->count);
            LZClose(file);
            // The order matters from here: entries, list box, status and window are all read while
            // the list exists, and the list is freed last. Freeing it is also what lets the leak
            // checks come out empty.
            out->fonts = listed(dialog, out->list);
            out->list_items = static_cast<int>(SendDlgItemMessage(dialog, feldlex::IDC_RIGHT_LIST, LB_GETCOUNT, 0, 0));
            char status[300] = "";
            GetDlgItemText(dialog, feldlex::IDC_STATUS, status, sizeof status);
            out->status = status;
            out->dialog_alive = IsWindow(dialog);
            if (out->list) FreeFontList(out->list);
        });
    }
    // The screen classification box that a reporting parse shows first.
    void expect_classification(const std::string& values = "94:94, type=1:1") {
        u::ExpectBox(u::Match::Exact("aspect ratio=" + values), u::Match::Exact("Screen display classification"),
                     IDOK);
    }
    // Plants the text, parses it in one dialog session and returns what was found. With report set
    // it also queues the classification box and the syntax error box, so use that only for texts
    // that produce at least one error line.
    Parsed parse(const std::string& text, BOOL16 report = FALSE) {
        plant(kDirFile, text);
        Parsed p;
        queue_parse(&p, kDirFile, report);
        if (report) expect_classification();
        if (report) u::ExpectBox(u::Match::Glob("Some syntax errors*"), u::Match::Any(), IDOK);
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
        EXPECT_EQ(call(), 0);
        u::ClearScript();
        return p;
    }
    std::string error_file() { return file_exists(kErrFile) ? read_file(kErrFile) : std::string("<none>"); }
};

// The two entries differ on purpose: one has both orientations and a PFM, the other is portrait
// only, without PFM, and lies in a subdirectory.
constexpr char kTimes[] =
    "PACKAGE\r\n"
    "FAMILY \"Times\" {\r\n"
    "  \"Times 10\" = PL, TR100RPN.USP, TR100RPN.PFM\r\n"
    "  \"Times 12\" = P, FONTS\\TR120RPN.USP\r\n"
    "}\r\n";

TEST_F(DirectoryFileTest, FontEntriesListTheirFilesAndOrientations) {
    const Parsed p = parse(kTimes);
    ASSERT_EQ(p.count, 2);
    ASSERT_EQ(p.fonts.size(), 2u);
    EXPECT_EQ(p.fonts[0].text, "  Times 10");
    // An entry marked PL gets orientation 0 and no suffix in its text; entries marked L show "
    // landscape" in the tests below.
    EXPECT_EQ(p.fonts[0].orientation, 0);
    EXPECT_EQ(p.fonts[0].file0, "A:\\TR100RPN.USP");
    EXPECT_EQ(p.fonts[0].file1, "A:\\TR100RPN.PFM");
    EXPECT_EQ(p.fonts[0].font_id, -1);
    EXPECT_EQ(p.fonts[0].flags, 0);
    // Without PFM the font is built from its download file at installation.
    EXPECT_EQ(p.fonts[1].text, "  Times 12");
    EXPECT_EQ(p.fonts[1].file0, "A:\\FONTS\\TR120RPN.USP");
    EXPECT_EQ(p.fonts[1].file1, "");
    EXPECT_EQ(p.list_items, 2);
    EXPECT_TRUE(p.dialog_alive);
    EXPECT_EQ(error_file(), "<none>");
    EXPECT_EQ(leaks(), "");
}

TEST_F(DirectoryFileTest, EachErrorWritesItsLineAndParsingGoesOn) {
    struct Case {
        const char* what;
        std::string text;
        std::string lines;  // of the error file
        int listed;         // the entry after the faulty one is always listed, when inside a family
    };
    // This valid entry follows the fault in nearly every case, so the count shows that the parser
    // found its way back. In the block that is not closed it stands alone and still counts.
    const std::string ok = "  \"Ok\" = P, OK.SFP\r\n";
    const std::string fam = "FAMILY \"F\" {\r\n";
    // The position is where the parser stood when it gave up. For PACKAGE "Name" the word takes 1
    // to 7, the opening quote is 9, and the reported 14 is the closing quote. For the 600 letters
    // the opening quote is 3, the letters are 4 to 603, and the closing quote is 604. "Last char"
    // stands where the line end was reached.
    const std::vector<Case> cases = {
        {"61 string outside a family", "PACKAGE \"Name\"\r\n" + fam + ok + "}\r\n",
         "Line 1: around char 14: Did not expect a string outside of a FAMILY block\r\n", 1},
        {"62 unknown word", "FOO {\r\n" + fam + ok + "}\r\n", "Line 1: around char 4: Expected a reserved word\r\n", 1},
        {"62 word before ':'", "AB:12 = X, Y.FON\r\n" + fam + ok + "}\r\n",
         "Line 1: around char 3: Expected a reserved word\r\n", 1},
        {"63 empty drive id", "DRIVE = X.LBL\r\n" + fam + ok + "}\r\n", "Line 1: around char 7: Invalid logical drive\r\n", 1},
        {"64 no equal sign", fam + "  \"T\" P, T.SFP\r\n" + ok + "}\r\n", "Line 2: around char 8: Expected an equal sign\r\n", 1},
        {"65 empty label", "DRIVE 1 =\r\n" + fam + ok + "}\r\n", "Line 1: around last char: Invalid .LBL file name\r\n", 1},
        {"66 text after the label", "DRIVE 1 = D.LBL X\r\n" + fam + ok + "}\r\n",
         "Line 1: around last char: Expected ',' before description string\r\n", 1},
        {"67 comma without description", "DRIVE 1 = D.LBL,  \r\n" + fam + ok + "}\r\n",
         "Line 1: around last char: Expected description string since comma was present\r\n", 1},
        {"69 unmatched brace", "}\r\n" + fam + ok + "}\r\n", "Line 1: around char 1: Unmatched closing brace\r\n", 1},
        {"70 string too big", fam + "  \"" + std::string(600, 'x') + "\" = P, T.SFP\r\n" + ok + "}\r\n",
         "Line 2: around char 604: String too big\r\n", 1},
        {"71 orientation", fam + fam + "  \"Times 10\" = X, TR100RPN.USP, TR100RPN.PFM\r\n" + ok + "}\r\n}\r\n",
         "Line 3: around char 17: Invalid orientation\r\n", 1},
        {"72 neither file", fam + "  \"T\" = P,\r\n" + ok + "}\r\n",
         "Line 2: around last char: Expected the name of a downloadable font file\r\n", 1},
        {"72 parent directory", fam + "  \"T\" = P, ..\\T.SFP\r\n" + ok + "}\r\n",
         "Line 2: around last char: Expected the name of a downloadable font file\r\n", 1},
        {"72 rooted name", fam + "  \"T\" = P, \\T.SFP\r\n" + ok + "}\r\n",
         "Line 2: around last char: Expected the name of a downloadable font file\r\n", 1},
        {"72 two extensions", fam + "  \"T\" = P, T.X.SFP\r\n" + ok + "}\r\n",
         "Line 2: around last char: Expected the name of a downloadable font file\r\n", 1},
        {"73 two drives", "DRIVE 1 = D1.LBL\r\nDRIVE 2 = D2.LBL\r\n" + fam + "  \"T\" = P, 1:T.SFP, 2:T.PFM\r\n" + ok + "}\r\n",
         "Line 4: around last char: Cannot use two different logical drives on the same entry\r\n", 1},
        {"74 empty PFM", fam + "  \"T\" = P, T.SFP,\r\n" + ok + "}\r\n",
         "Line 2: around last char: Expected the name of a PFM file\r\n", 1},
        {"75 empty string", fam + "  \"\" = P, T.SFP\r\n" + ok + "}\r\n", "Line 2: around char 4: Unmatched close quote\r\n", 1},
        {"78 no brace", "FAMILY \"F\" X\r\n" + fam + ok + "}\r\n",
         "Line 1: around last char: Expected open brace after FAMILY statement\r\n", 1},
        {"79 block never closed", fam + ok, "Line 2: around last char: Missing close brace\r\n", 1},
        {"79 at the end without line end", fam + "  \"Ok\" = P, OK.SFP",
         "Line 2: around char 18: Missing close brace\r\n", 1},
        {"84 width 0", "0:96 = S, S.FON\r\n" + fam + ok + "}\r\n", "Line 1: around char 2: Invalid aspect-ratio width field\r\n", 1},
        {"84 width above 32767", "99999:1 = S, S.FON\r\n" + fam + ok + "}\r\n",
         "Line 1: around char 6: Invalid aspect-ratio width field\r\n", 1},
        {"85 height not a number", "96:X = S, S.FON\r\n" + fam + ok + "}\r\n",
         "Line 1: around char 5: Invalid aspect-ratio height field\r\n", 1},
        {"86 no file", "96:96 = S\r\n" + fam + ok + "}\r\n", "Line 1: around last char: Expected screen font file name\r\n", 1},
        {"86 description only unsafe characters", "96:96 = ;[]=, S.FON\r\n" + fam + ok + "}\r\n",
         "Line 1: around char 13: Expected screen font file name\r\n", 1},
        {"87 unknown drive id keeps the entry", fam + "  \"T\" = P, XY:T.SFP\r\n" + ok + "}\r\n",
         "Line 2: around last char: {warning} File name contains an unrecognized drive id\r\n", 2},
        {"89 empty PCM", "CARTRIDGE {\r\n  \"C\" =\r\n}\r\n" + fam + ok + "}\r\n",
         "Line 2: around last char: Expected the name of a cartridge PCM file\r\n", 1},
        {"two errors, two lines", fam + "  \"A\" = Q, A.SFP\r\n  \"B\" = P B.SFP\r\n" + ok + "}\r\n",
         "Line 2: around char 10: Invalid orientation\r\nLine 3: around char 12: Expected the name of a downloadable font file\r\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the error file of the previous case could pass for the output of the
        // present one.
        remove(kErrFile);
        const Parsed p = parse(c.text, TRUE);
        EXPECT_EQ(error_file(), c.lines);
        EXPECT_EQ(p.count, c.listed);
    }
}

TEST_F(DirectoryFileTest, ErrorsAreSilentWithoutReportingAndCommentsAndSlashesAreSkipped) {
    // One text covers several liberties: a comment over two lines, a lone slash, the brace on a
    // line of its own, and a lower-case p for portrait. Entry A has a bad orientation and is
    // dropped without any box or error file.
    const Parsed p = parse("/* a package\r\n   of two lines */ PACKAGE /\r\n" "FAMILY \"F\"\r\n{\r\n"
                           "  \"A\" = X, A.SFP\r\n  \"B\" = p, B.SFP /* the last */\r\n}\r\n");
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(error_file(), "<none>");
    ASSERT_EQ(p.fonts.size(), 1u);
    EXPECT_EQ(p.fonts[0].file0, "A:\\B.SFP");
}

TEST_F(DirectoryFileTest, LogicalDrivesAndRealDriveLetters) {
    // Ids are written with and without a colon and come back with one. Numbers follow the order of
    // definition: 0 and 1 for the two at the top, 2 for the one inside block F. Entry B is inside
    // and gets number 2; D comes after the block and gets 1 again. C names a real drive letter and
    // has no logical drive.
    const Parsed p = parse(
        "DRIVE 1 = DISK1.LBL, Disk one\r\n"
        "DRIVE 2: = DISK2.LBL\r\n"
        "FAMILY \"F\" {\r\n"
        "  DRIVE 2 = OTHER.LBL, Replaced inside\r\n"
        "  \"A\" = P, 1:A.SFP, 1:A.PFM\r\n"
        "  \"B\" = L, 2:SUB\\B.SFP\r\n"
        "  \"C\" = L, C:\\FONTS\\C.SFP\r\n"
        "}\r\n"
        "FAMILY \"G\" {\r\n"
        "  \"D\" = L, 2:D.SFP\r\n"
        "}\r\n"
        "CARTRIDGE {\r\n  \"Cart\" = 1:CART.PCM\r\n}\r\n");
    ASSERT_EQ(p.count, 5);
    std::vector<std::string> got;
    // Joining the fields with bars lets one comparison cover text, both paths and drive, and a
    // mismatch prints the whole row.
    for (const Listed& l : p.fonts) got.push_back(l.text + "|" + l.file0 + "|" + l.file1 + "|" + l.drive);
    const std::vector<std::string> expected = {
        "  A|A:\\A.SFP|A:\\A.PFM|0 1: DISK1.LBL Disk one",
        "  B landscape|A:\\SUB\\B.SFP||2 2: OTHER.LBL Replaced inside",
        "  C landscape|C:\\FONTS\\C.SFP||",
        // The replacement lived only in its block.
        "  D landscape|A:\\D.SFP||1 2: DISK2.LBL ",
        "\xA9 Cart||A:\\CART.PCM|0 1: DISK1.LBL Disk one",
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(p.fonts[4].flags, ENTRY_PERMANENT | ENTRY_CARTRIDGE);
    EXPECT_EQ(leaks(), "");
}

TEST_F(DirectoryFileTest, TheFiftyFirstDriveAbortsWithNothingListed) {
    std::string text = "FAMILY \"F\" {\r\n  \"A\" = P, A.SFP\r\n";
    for (int i = 1; i <= 51; ++i) text += "DRIVE " + std::to_string(i) + " = D.LBL\r\n";
    text += "  \"B\" = P, B.SFP\r\n}\r\n";
    const Parsed p = parse(text, TRUE);
    EXPECT_EQ(p.count, 0);
    // Font A was read before the limit was reached, yet it is gone as well: no list handle, a
    // count of zero and an empty list box.
    EXPECT_EQ(p.list, 0);
    EXPECT_EQ(p.list_items, 0);
    EXPECT_EQ(error_file(), "Line 53: around last char: Too many logical drives, aborting\r\n");
    EXPECT_EQ(p.status, "No fonts compatible with this printer found. See Help:Compatible Fonts/Typefaces.");
    EXPECT_EQ(leaks(), "");
}

TEST_F(DirectoryFileTest, ScreenFontOfTheScreensClassAndNearestHeight) {
    // The two entries at the top serve both families, while those inside F serve only font A. In
    // the name "Large=[fonts];" the unsafe characters turn into blanks and those at the end
    // vanish, leaving "Large  fonts".
    const std::string text =
        "96:48 = CGA fonts, CGAFONT.FON\r\n"
        "96:72, 120:90 = EGA fonts, EGAFONT.FON\r\n"
        "FAMILY \"F\" {\r\n"
        "  120:120 = Large=[fonts];, LARGE.FON\r\n"
        "  96:96 = Small fonts, SMALL.FON\r\n"
        "  \"A\" = P, A.SFP\r\n"
        "}\r\n"
        "FAMILY \"G\" {\r\n  \"B\" = P, B.SFP\r\n}\r\n";
    struct Case {
        INT16 cx, cy;
        int mm_x, mm_y;  // 0: derived from the resolution
        std::string box;
        std::string inside, outside;  // the screen fonts of A and B
    };
    // The expected figures agree with pixels times 25 divided by millimetres, rounded down: 1024 *
    // 25 / 208 and 768 * 25 / 156 both give 123. Of the two square choices in F, 96 is nearest to
    // 94 and 120 is nearest to 123. A width of 0 mm yields 0 and an unknown class, so no screen
    // font is picked.
    const std::vector<Case> cases = {
        {640, 480, 0, 0, "94:94, type=1:1", "Small fonts A:\\SMALL.FON", ""},
        {1024, 768, 208, 156, "123:123, type=1:1", "Large  fonts A:\\LARGE.FON", ""},
        {640, 350, 0, 0, "94:68, type=EGA (4:3)", "EGA fonts A:\\EGAFONT.FON", "EGA fonts A:\\EGAFONT.FON"},
        {640, 200, 169, 127, "94:39, type=CGA (2:1)", "CGA fonts A:\\CGAFONT.FON", "CGA fonts A:\\CGAFONT.FON"},
        {640, 480, 0, 127, "0:94, type=*unknown*", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        u::SetSystemMetric(SM_CXSCREEN, c.cx);
        u::SetSystemMetric(SM_CYSCREEN, c.cy);
        // One nonzero value is enough, which is how the last case gets a real width of 0 mm
        // together with a height of 127.
        if (c.mm_x || c.mm_y) {
            gdi::screen::SetPhysicalSize(c.mm_x, c.mm_y);
        }
        plant(kDirFile, text);
        Parsed p;
        // The parse is queued by hand instead of through parse(), because this text is free of
        // errors: the classification box appears but no syntax error box follows.
        queue_parse(&p);
        expect_classification(c.box);
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
        EXPECT_EQ(call(), 0);
        u::ClearScript();
        ASSERT_EQ(p.fonts.size(), 2u);
        EXPECT_EQ(p.fonts[0].screen, c.inside);
        EXPECT_EQ(p.fonts[1].screen, c.outside);
        EXPECT_EQ(error_file(), "<none>");
        // The screen size is state outside the fixture's locals, so it goes back to 640 by 480 at
        // 169 by 127 mm. The cases that give no size of their own depend on this.
        u::SetSystemMetric(SM_CXSCREEN, 640);
        u::SetSystemMetric(SM_CYSCREEN, 480);
        gdi::screen::SetPhysicalSize(169, 127);
    }
}

TEST_F(DirectoryFileTest, ACompressedCopyParsesAsThePlainOne) {
    const Parsed plain = parse(kTimes);
    plant(kDirFile, kit::test::szdd_compress(kTimes));
    // The compressed bytes go under the same file name, so the reader has to recognise them by
    // content and not by extension.
    const Parsed packed = parse(kit::test::szdd_compress(kTimes));
    ASSERT_EQ(packed.fonts.size(), plain.fonts.size());
    for (std::size_t i = 0; i < plain.fonts.size(); ++i) {
        EXPECT_EQ(packed.fonts[i].text, plain.fonts[i].text);
        EXPECT_EQ(packed.fonts[i].file0, plain.fonts[i].file0);
        EXPECT_EQ(packed.fonts[i].file1, plain.fonts[i].file1);
    }
    // A stream cut short ends the parse as the file's end does: what was read
    // before the failed block is kept, nothing of the block is taken.
    std::string cut = kit::test::szdd_compress(std::string(kTimes) + std::string(3000, ' ') + "garbage");
    // The 3000 blanks put the end of the stream far behind the two entries, so dropping four bytes
    // damages only the tail and both fonts still count.
    cut.resize(cut.size() - 4);
    const Parsed broken = parse(cut);
    EXPECT_EQ(broken.count, 2);
    EXPECT_EQ(leaks(), "");
}

TEST_F(DirectoryFileTest, ExitDuringTheParseStopsItAndKeepsTheDialog) {
    plant(kDirFile, kTimes);
    Parsed p;
    // The message is posted before the parse starts and waits in the queue until the parse lets
    // the dialog's messages through. It then ends the parse, not the dialog, which the scripted
    // Cancel closes later.
    queue_parse(&p, kDirFile, FALSE, [](HWND dialog) { PostMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call(), 0);
    EXPECT_TRUE(p.dialog_alive);
    // The first statement ran before the dialog's messages did.
    EXPECT_EQ(p.count, 0);
}

TEST_F(DirectoryFileTest, BadInputEndsCleanly) {
    std::string random(5000, '\0');
    unsigned x = 9050;
    // A fixed seed makes the "random" bytes the same in every run, so a failure can be repeated.
    // Unsigned arithmetic wraps without harm, and the shift takes higher bits because the low bits
    // of such a generator repeat quickly.
    for (char& c : random) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    std::string nested;
    // None of these 10000 blocks is closed, and the one font in the innermost is still expected to
    // be listed.
    for (int i = 0; i < 10000; ++i) nested += "FAMILY \"N\" {\r\n";
    nested += "  \"Deep\" = P, DEEP.SFP\r\n";
    struct Case {
        const char* what;
        std::string text;
        int listed;
    };
    // A listed value of -1 leaves the count unchecked, since nothing definite can be said of
    // random bytes. The text with NULs is built with an explicit length, because a string made
    // from the bare literal would end at the first one.
    const std::vector<Case> cases = {
        {"random bytes", random, -1},
        {"unterminated quote", "FAMILY \"F\" {\r\n  \"Open = P, A.SFP\r\n  \"B\" = P, B.SFP\r\n}", 1},
        {"unterminated comment", "FAMILY \"F\" {\r\n  \"A\" = P, A.SFP\r\n/* to the end", 1},
        {"long token", "FAMILY \"F\" {\r\n" + std::string(2000, 'W') + "\r\n  \"A\" = P, A.SFP\r\n}", 1},
        {"NUL bytes", std::string("FAMILY \"F\" {\r\n  \"A\0B\" = P, A.SFP\0\r\n\0\0}", 37), 1},
        {"deep nesting", nested, 1},
        {"only braces", std::string(3000, '}'), 0},
    };
    // The parse looks for dialog messages as it goes, and the long inputs make it do so many times
    // with none waiting, so the limit on idle peeks is raised well out of the way.
    u::SetIdlePeekLimit(100000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = parse(c.text);
        if (c.listed >= 0) {
            EXPECT_EQ(p.count, c.listed);
        }
        EXPECT_TRUE(p.dialog_alive);
        EXPECT_EQ(leaks(), "");
    }
}

TEST_F(DirectoryFileTest, WrittenFileReadsBackIntoTheSameFonts) {
    std::string written;
    Parsed back;
    plant("C:\\VKFONTS\\TR100RPN.USP", "font");
    // Writing and reading back are two steps of the same dialog session. This one fills a font
    // list by hand, writes it and cleans up, so the parse queued after it starts with empty lists.
    u::ScriptCall("write", [&] {
        HWND dialog = FindWindow(nullptr, kMain);
        char text[256];
        HGLOBAL list = 0;
        struct Font {
            INT16 id;
            const char* description;
            BYTE orientation, cartridge;
            const char *file0, *file1;
        };
        // The fonts are chosen for what the writer must do with them: a PFM to keep, quotes and a
        // tab to replace, a cartridge for its own block, and a source font with id -1 that must
        // not be written.
        const Font fonts[] = {
            {1, "Tms Rmn  10pt", 0, 0, "C:\\VKFONTS\\TR100RPN.USP", "C:\\VKFONTS\\TR100RPN.PFM"},
            {2, "My \"quoted\"\tface", 2, 0, "C:\\VKFONTS\\HV120BPN.USP", nullptr},
            {-101, "Forms Cartridge", 0, 1, nullptr, "C:\\VKFONTS\\FORMS.PCM"},
            {-1, "A source font", 0, 0, "A:\\S.SFP", nullptr},
        };
        for (const Font& f : fonts) {
            const INT16 r = MakeFontRecord(f.description, f.orientation, f.cartridge, f.file0, f.file1);
            // The list begins as 0 and each call returns the handle to pass to the next one, so
            // the result must be stored every time.
            list = InsertFontListItem(dialog, list, feldlex::IDC_LEFT_LIST, f.id, r,
                                      f.cartridge ? ENTRY_PERMANENT | ENTRY_CARTRIDGE : 0, text, sizeof text, nullptr);
        }
        EXPECT_TRUE(WriteDirectoryFile(dialog, "C:\\VKFONTS\\FINSTALL.DIR", list, "LPT1"));
        FreeFontList(list);
        // The list box is emptied along with the freed list; otherwise the dialog would keep items
        // whose entries no longer exist.
        SendDlgItemMessage(dialog, feldlex::IDC_LEFT_LIST, LB_RESETCONTENT, 0, 0);
    });
    queue_parse(&back, "C:\\VKFONTS\\FINSTALL.DIR", FALSE);
    u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    EXPECT_EQ(call(), 0);
    written = read_file("C:\\VKFONTS\\FINSTALL.DIR");
    // Paths shrink to names relative to the directory file. Orientation 2 is written as L and 0 as
    // PL, inner quotes become apostrophes and the tab a blank. "My" precedes "Tms" although it was
    // inserted second, so the file follows the order of the list.
    EXPECT_EQ(written,
              "FAMILY \"Varnock PCL-HPGL/2 on LPT1\" {\r\n"
              "  \"My 'quoted' face\" = L, HV120BPN.USP\r\n"
              "  \"Tms Rmn  10pt\" = PL, TR100RPN.USP, TR100RPN.PFM\r\n"
              "}\r\n"
              "CARTRIDGE {\r\n"
              "  \"Forms Cartridge\" = FORMS.PCM\r\n"
              "}\r\n");
    ASSERT_EQ(back.count, 3);
    std::vector<std::string> got;
    for (const Listed& l : back.fonts) got.push_back(l.text + "|" + l.file0 + "|" + l.file1);
    EXPECT_EQ(got, (std::vector<std::string>{"  My 'quoted' face landscape|C:\\VKFONTS\\HV120BPN.USP|",
                                             "  Tms Rmn  10pt|C:\\VKFONTS\\TR100RPN.USP|C:\\VKFONTS\\TR100RPN.PFM",
                                             "\xA9 Forms Cartridge||C:\\VKFONTS\\FORMS.PCM"}));
}

TEST_F(DirectoryFileTest, AFileThatCannotBeCreatedIsReported) {
    // The two boxes answer the two calls in turn. An empty name fails like an unreachable one, and
    // its message simply ends after "create ".
    u::ExpectBox(u::Match::Exact("Directory file not built, cannot create Q:\\NOWHERE\\FINSTALL.DIR"),
                 u::Match::Exact(kMain), IDOK);
    u::ExpectBox(u::Match::Exact("Directory file not built, cannot create "), u::Match::Exact(kMain), IDOK);
    EXPECT_FALSE(WriteDirectoryFile(0, "Q:\\NOWHERE\\FINSTALL.DIR", 0, "LPT1"));
    EXPECT_FALSE(WriteDirectoryFile(0, "", 0, "LPT1"));
    EXPECT_EQ(u::ScriptStepsLeft(), 0u);
}

TEST_F(DirectoryFileTest, DialogNineteenProposesAsksAndCancels) {
    // The existing file is what triggers the replace question. C:\NEW.DIR does not exist, so the
    // second case passes its OK without another box.
    plant("C:\\VKFONTS\\FINSTALL.DIR", "old");
    struct Case {
        const char* what;
        std::function<void()> script;
        BOOL16 result;
        std::string name;
    };
    std::string proposal;
    const std::vector<Case> cases = {
        {"proposal taken after Yes",
         [&] {
             u::ScriptCall("read", [&] {
                 char t[128] = "";
                 GetDlgItemText(GetActiveWindow(), feldlex::IDC_DIRFILE_NAME, t, sizeof t);
                 proposal = t;
             });
             u::ScriptClick(u::Ctl(IDOK));
             u::ExpectBox(u::Match::Exact("Replace existing directory file?"), u::Match::Exact(kMain), IDYES);
         },
         TRUE, "C:\\VKFONTS\\FINSTALL.DIR"},
        {"No stays, a new name is taken",
         [&] {
             u::ScriptClick(u::Ctl(IDOK));
             u::ExpectBox(u::Match::Exact("Replace existing directory file?"), u::Match::Any(), IDNO);
             u::ScriptType(u::Ctl(feldlex::IDC_DIRFILE_NAME), "c:\\new.dir");
             u::ScriptClick(u::Ctl(IDOK));
         },
         TRUE, "C:\\NEW.DIR"},
        {"Cancel", [&] { u::ScriptClick(u::Ctl(IDCANCEL)); }, FALSE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer starts as "x", so the empty name expected after Cancel must have been written
        // by the function.
        char name[128] = "x";
        c.script();
        // Only the directory of the batch file goes into the proposal: C:\VKFONTS\SFLPT1.BAT leads
        // to C:\VKFONTS\FINSTALL.DIR, which the first case reads from the edit before clicking OK.
        EXPECT_EQ(AskDirectoryFileName(0, "C:\\VKFONTS\\SFLPT1.BAT", name, sizeof name), c.result);
        EXPECT_EQ(u::ScriptStepsLeft(), 0u);
        u::ClearScript();
        EXPECT_EQ(std::string(name), c.name);
    }
    EXPECT_EQ(proposal, "C:\\VKFONTS\\FINSTALL.DIR");
}

}  // namespace
