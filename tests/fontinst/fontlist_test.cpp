// The font lists' pieces that stand on their own: reading a PFM summary from
// bytes that may be cut or corrupt, the size text, the display shortening and
// the download-file proposal of dialog 17; and dialog 17 itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fontinst/fontlist.h"
#include "fontinst/records.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/user/user.h"
#include "platform/user/layer.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/support/fontmetrics_files.h"

namespace {

using namespace win;
using namespace feldrano;
namespace u = win::user;

// Most tests here pass bytes or strings straight to one function and compare the result. For the
// PFM summary, pfm_bytes builds a valid file, put32 bends single offsets in it, and parse hands
// the bytes over with their true length. The last test puts a directory record and a font record
// into the installer's state, queues its script, and only then runs dialog 17, whose answer is
// read back from the record.
class FontListTest : public kit::test::InstallerTest {};

// Orientation defaults to 2 so that a value read from the extended metrics differs from the 0
// reported when they can't be reached. With variable set, the pitch bit is 1 and a width table
// precedes the extension.
std::string pfm_bytes(bool variable = false, int first = 32, int last = 126, int orientation = 2) {
    kit::test::PfmSpec s;
    s.face = "Courier";
    s.header = {{"dfPixHeight", 42}, {"dfInternalLeading", 0}, {"dfPitchAndFamily", variable ? 1 : 0},
                {"dfFirstChar", first}, {"dfLastChar", last}};
    s.etm = kit::test::FieldValues{{"etmOrientation", orientation}};
    return kit::test::build_pfm(s);
}

// The length goes along with the pointer, so a cut file is bounded by the bytes it really has.
BOOL16 parse(const std::string& bytes, PfmSummary* s) {
    return ParsePfmSummary(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), s);
}

// Changes an offset field, low byte first, without moving the data behind it.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

TEST_F(FontListTest, PfmSummaryReadsGoodFilesAndRefusesBadOnes) {
    PfmSummary s{};
    ASSERT_TRUE(parse(pfm_bytes(), &s));
    EXPECT_STREQ(s.description, "Courier  10pt");
    EXPECT_EQ(s.orientation, 2);
    // Here the extension lies behind the width table, and the orientation must still be found.
    ASSERT_TRUE(parse(pfm_bytes(true), &s));
    EXPECT_EQ(s.orientation, 2);

    const std::string good = pfm_bytes(true);
    std::string face_past_end = good, unterminated = good, no_etm = good;
    put32(face_past_end, 105, static_cast<std::uint32_t>(good.size() + 10));
    // A face running to the end of the file without its NUL: read bounded.
    unterminated += "Garamond";
    // The face now points at the G of the appended "Garamond", whose eight letters run to the last
    // byte.
    put32(unterminated, 105, static_cast<std::uint32_t>(good.size()));
    // The widths start at 117 and take two bytes each: 126 - 32 + 2 = 96 entries, 192 bytes, so
    // the extension begins at 309.
    const std::size_t ext = 117 + 2 * (126 - 32 + 2);
    put32(no_etm, ext + 2, 0x7FFFFFF0);
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // A cut at 200 falls inside the table that runs from 117 to 309. With first 100 and last 50
    // the entry count would be 50 - 100 + 2 = -48.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"header only", good.substr(0, 118), false},
        {"cut in the width table", good.substr(0, 200), false},
        {"face past the end", face_past_end, false},
        {"last below first", pfm_bytes(true, 100, 50), false},
        {"face without NUL", unterminated, true},
        {"extended metrics past the end", no_etm, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PfmSummary out{};
        EXPECT_EQ(parse(c.bytes, &out) != 0, c.ok);
    }
    PfmSummary out{};
    ASSERT_TRUE(parse(unterminated, &out));
    EXPECT_STREQ(out.description, "Garamond  10pt");
    ASSERT_TRUE(parse(no_etm, &out));
    // Unreachable extended metrics don't refuse the file; the orientation just falls back from 2
    // to 0.
    EXPECT_EQ(out.orientation, 0);
}

TEST_F(FontListTest, SizeTextsAndShortening) {
    char text[64];
    // Points are (height - leading) * 72 / 300: 42 gives 10, 500 gives 120, and 5000 - 100 = 4900
    // gives 1176. The number is padded to three places behind one space, and four digits widen the
    // text. Weight 400 is still regular, 401 already bold.
    FormatSizeAndStyle(text, sizeof text, 42, 0, 400, FALSE);
    EXPECT_STREQ(text, "  10pt");
    FormatSizeAndStyle(text, sizeof text, 500, 0, 700, TRUE);
    EXPECT_STREQ(text, " 120pt bold italic");
    FormatSizeAndStyle(text, sizeof text, 5000, 100, 401, FALSE);
    EXPECT_STREQ(text, " 1176pt bold");
    char caption[64] = "Varnock KT-670 on a very long port name";
    // Shortens in the caller's buffer: 27 characters stay and two dots follow. The 22 characters
    // of the second caption are left as they are.
    ShortenForDisplay(caption);
    EXPECT_STREQ(caption, "Varnock KT-670 on a very lo..");
    char short_one[64] = "Varnock KT-670 on LPT1";
    ShortenForDisplay(short_one);
    EXPECT_STREQ(short_one, "Varnock KT-670 on LPT1");
}

TEST_F(FontListTest, DownloadFileProposal) {
    struct Case {
        const char* pfm;
        const char* proposal;
    };
    // The last letter of the base name becomes N and moves to the end of the new extension: ABCX
    // gives ABCN.USX, AB gives AN.USB. Without a dot or a base name the proposal is empty.
    for (const Case& c : {Case{"C:\\F\\ABCX.PFM", "C:\\F\\ABCN.USX"}, Case{"C:\\F\\AB.P", "C:\\F\\AN.USB"},
                          Case{"C:\\F\\NODOT", ""}, Case{"C:\\F\\.PFM", ""}}) {
        char out[128];
        ProposeDownloadName(c.pfm, out, sizeof out);
        EXPECT_STREQ(out, c.proposal) << c.pfm;
    }
}

TEST_F(FontListTest, DialogSeventeenTakesOnlyAnExistingFile) {
    plant("C:\\F\\ABCN.USX", "soft font");
    plant("C:\\F\\ABCX.PFM", pfm_bytes());
    INT16 dir = -1;
    LPCSTR name = nullptr;
    ASSERT_TRUE(AddDirectoryRecord("C:\\F\\ABCX.PFM", &dir, &name));
    std::string content(sizeof(FontRecord), '\0');
    FontRecord r{};
    r.logical_drive = r.screen_font = -1;
    // Slot 0, the download file, has no directory yet; slot 1 points at the PFM.
    r.directory[0] = -1;
    r.directory[1] = dir;
    // Name offsets count from the end of the struct: "Courier" and its NUL fill bytes 0 to 7, so
    // "ABCX.PFM" starts at 8.
    r.name[1] = 8;
    std::memcpy(content.data(), &r, sizeof r);
    // The NULs are appended as single characters because a literal added to the string would end
    // at its first one.
    content += std::string("Courier", 7) + '\0' + "ABCX.PFM" + '\0';
    const INT16 record = AddFontRecord(content.data(), RECORD_SOFT_FONT, static_cast<WORD>(content.size()));
    ASSERT_GE(record, 0);
    // A wrong name gets the warning and keeps the dialog; the proposal is taken.
    u::ScriptCall("init", [] {});
    u::ScriptType(u::Ctl(feldlex::IDC_UNKNOWN_FILE), "C:\\F\\NONE.USX");
    u::ScriptClick(u::Ctl(IDOK));
    u::ExpectBox(u::Match::Exact("C:\\F\\NONE.USX not found, please include the full path to the file."), u::Match::Any(),
                 IDOK);
    u::ScriptType(u::Ctl(feldlex::IDC_UNKNOWN_FILE), "C:\\F\\ABCN.USX");
    u::ScriptClick(u::Ctl(IDOK));
    EXPECT_EQ(RunNoDownloadDialog(0, record), IDOK);
    char path[128];
    // Slot 0 had no file before the dialog, so this path can only come from the accepted answer.
    ASSERT_TRUE(GetRecordPath(record, 0, path, sizeof path));
    EXPECT_STREQ(path, "C:\\F\\ABCN.USX");
}

}  // namespace
