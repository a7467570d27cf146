// The texts of the font installer's language libraries, both editions: the
// exact set of ids, the bytes other programs and files depend on, and the
// rules that keep the translated batch-file lines harmless.
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/reslib/reslib_test.h"

#include <set>

namespace kit::test {
namespace {

using win::WORD;
constexpr WORD kString = 6;

std::set<WORD> ranges(std::initializer_list<std::pair<int, int>> list) {
    std::set<WORD> out;
    for (auto [a, b] : list)
        for (int i = a; i <= b; ++i) out.insert(static_cast<WORD>(i));
    return out;
}

// Every string id the installer reads: 274 of them.
const std::set<WORD>& string_ids() {
    static const std::set<WORD> s = ranges({{1, 1},     {13, 18},   {24, 37},   {42, 48},   {50, 139},  {141, 150},
                                            {154, 155}, {162, 167}, {186, 191}, {222, 236}, {238, 247}, {249, 250},
                                            {255, 256}, {261, 263}, {301, 333}, {335, 353}, {357, 376}, {391, 391},
                                            {442, 445}, {576, 598}});
    return s;
}

// The texts that must be byte-identical in both editions.
const std::set<WORD>& fixed_ids() {
    static const std::set<WORD> s =
        ranges({{25, 25},   {30, 36},   {42, 43},   {57, 57},   {60, 60},   {88, 88},   {90, 90},   {93, 93},
                {100, 103}, {108, 108}, {164, 164}, {222, 232}, {235, 236}, {243, 245}, {250, 250}, {255, 256},
                {301, 333}, {335, 353}, {357, 376}, {391, 391}, {442, 445}, {577, 598}});
    return s;
}

class FeldlexStrings : public ResLibTest {
protected:
    void SetUp() override {
        ResLibTest::SetUp();
        en_ = load("feldlexa.DLL");
        nl_ = load("FELDLEXB.DLL");
    }
    win::HINSTANCE en_ = 0, nl_ = 0;
};

TEST_F(FeldlexStrings, BothEditionsHoldExactlyTheInstallersIds) {
    ASSERT_EQ(string_ids().size(), 274u);
    ASSERT_EQ(fixed_ids().size(), 139u);
    for (win::HINSTANCE h : {en_, nl_}) {
        std::set<WORD> have;
        for (int id = 0; id < 2000; ++id)
            if (!text(h, static_cast<WORD>(id)).empty()) have.insert(static_cast<WORD>(id));
        EXPECT_EQ(have, string_ids());
        // No string block beyond the ones those ids need (nothing above 2000 hides).
        for (const auto& e : entries(h, kString)) EXPECT_LE(e.name.id, 2000 / 16 + 1);
        char buf[8] = "x";
        for (WORD absent : {19, 20, 21, 22, 23, 334}) {
            EXPECT_EQ(win::LoadString(h, absent, buf, sizeof buf), 0) << absent;
            EXPECT_STREQ(buf, "") << absent;
        }
    }
}

TEST_F(FeldlexStrings, TextsOthersDependOnAreByteIdentical) {
    for (WORD id : fixed_ids()) EXPECT_EQ(text(en_, id), text(nl_, id)) << id;
}

TEST_F(FeldlexStrings, ExactBytes) {
    struct Case {
        WORD id;
        const char* en;
        const char* nl;  // nullptr: the same as English
    };
    const Case cases[] = {
        {233, "\x1B(s3t0b0s12v10h0P\x1B&a0c0RPermanently downloaded font(s):\x1B&l2D", nullptr},
        {234, "rem Varnock PCL -- Downloading fonts\r\necho off\r\n", nullptr},
        {243, "if ERRORLEVEL 1 goto nodownload\r\n", nullptr},
        {244, ":nodownload\r\n", nullptr},
        {245, "PCLSF0YN.EXE", nullptr},
        {250, "CARTRIDGE {\r\n", nullptr},
        {136, ".typ.\nFont not installed!", nullptr},
        {101, "A:\\", nullptr},
        {103, "C:\\FINSTALL.ERR", nullptr},
        {230, "%tmp%\\pcl1.tmp", nullptr},
        {246, "FAMILY \"Varnock PCL-HPGL/2 on ", nullptr},
        {109, "C:\\VKFONTS", "C:\\PCLFONTS"},
        {256, "C:\\TD\\TYPE", nullptr},
        {13, "V&arnock Printer on ", nullptr},
        {18, "&Varnock KT-670 on ", nullptr},
        {26, " bold", nullptr},
        {56, " font(s) ready for installation.", nullptr},
        {58, "Varnock Font Installer", "Varnock Font Installatie"},
        {31, "SoftFont", nullptr},
        {236, "sfdlstyle", nullptr},
        {93, "Varnock PCL-HPGL/2", nullptr},
        {576, "Cartridge - Screen fonts only", nullptr},
        {577, "WN:  Windows", nullptr},
        {598, "VU:  Ventura US", nullptr},
        {306, "M,LinePrinter", nullptr},
        {309, "M,Courier", nullptr},
        {311, "R,Tms Rmn", nullptr},
        {391, "W,Univers Cond", nullptr},
        {445, "R,Bitstream Amerigo", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(en_, c.id), c.en) << c.id;
        if (c.nl) {
            EXPECT_EQ(text(nl_, c.id), c.nl) << c.id;
        }
        if (!c.nl && fixed_ids().count(c.id)) {
            EXPECT_EQ(text(nl_, c.id), c.en) << c.id;
        }
    }
    // The symbol sets: a two-letter code, a colon and two blanks, in both editions.
    for (WORD id = 577; id <= 598; ++id) EXPECT_EQ(text(nl_, id).substr(2, 3), ":  ") << id;
}

// The installer joins texts to numbers, names and paths without separators of
// its own, so these blanks must survive in every edition.
TEST_F(FeldlexStrings, LeadingAndTrailingBlanksBelongToTheTexts) {
    const std::set<WORD> leading = {26, 27, 56, 91, 92, 94, 95, 96, 115, 116, 119, 120, 155, 263, 301, 302, 303, 304, 305};
    const std::set<WORD> trailing = {13,  14,  15,  16,  17,  18,  48,  80,  81,  83,  110, 118, 122, 123, 124,
                                     125, 126, 127, 129, 130, 133, 134, 135, 149, 150, 165, 166, 167, 241, 246,
                                     247, 261, 262};
    for (win::HINSTANCE h : {en_, nl_}) {
        for (WORD id : leading) EXPECT_EQ(text(h, id).front(), ' ') << id;
        for (WORD id : trailing) EXPECT_EQ(text(h, id).back(), ' ') << id;
        for (WORD id : string_ids()) {
            const std::string t = text(h, id);
            if (!leading.count(id)) {
                EXPECT_NE(t.front(), ' ') << id;
            }
            if (!trailing.count(id)) {
                EXPECT_NE(t.back(), ' ') << id;
            }
        }
    }
}

// 234 and 242 become lines of the download batch file and of AUTOEXEC.BAT: a
// translation that did not start with "rem " would run a command at every
// boot. The download list header keeps its printer commands, the directory
// file's FAMILY line what its parser reads back.
TEST_F(FeldlexStrings, BatchAndFileLinesKeepTheirForm) {
    for (win::HINSTANCE h : {en_, nl_}) {
        const std::string header = text(h, 234), remark = text(h, 242);
        EXPECT_EQ(header.rfind(text(h, 229) + " ", 0), 0u) << header;
        EXPECT_EQ(remark.rfind("rem ", 0), 0u) << remark;
        EXPECT_EQ(remark.find_first_of("\r\n&|<>%"), std::string::npos) << remark;
        ASSERT_GE(header.size(), 12u);
        EXPECT_EQ(header.substr(header.size() - 12), "\r\necho off\r\n");
        EXPECT_EQ(header.find_first_of("\r\n"), header.size() - 12);  // one remark line, then echo off
        const std::string list = text(h, 233);
        EXPECT_EQ(list.rfind("\x1B(s3t0b0s12v10h0P\x1B&a0c0R", 0), 0u);
        EXPECT_EQ(list.substr(list.size() - 5), "\x1B&l2D");
        const std::string family = text(h, 246);
        EXPECT_EQ(family.rfind("FAMILY \"", 0), 0u);
        EXPECT_EQ(family.back(), ' ');
        EXPECT_EQ(text(h, 136).rfind(".typ.\n", 0), 0u);
    }
}

// Windows-1252 throughout: no text over 255 bytes, no UTF-8 left over from the
// sources, no control characters but the ones the texts are made of.
TEST_F(FeldlexStrings, TextsAreShortWindows1252) {
    for (win::HINSTANCE h : {en_, nl_})
        for (WORD id : string_ids()) {
            const std::string t = text(h, id);
            EXPECT_LE(t.size(), 255u) << id;
            for (std::size_t i = 0; i < t.size(); ++i) {
                const auto c = static_cast<unsigned char>(t[i]);
                EXPECT_FALSE(c == 0xC3 && i + 1 < t.size() && (static_cast<unsigned char>(t[i + 1]) & 0xC0) == 0x80)
                    << "UTF-8 in " << id;
                if (c < 0x20) {
                    EXPECT_TRUE(c == 0x1B || c == '\r' || c == '\n') << id;
                }
            }
        }
    EXPECT_EQ(text(nl_, 166), "Kopi\xEBren: ");
}

// The Dutch edition installed under the English file name serves the
// installer, which knows only "feldlexa.DLL": Dutch texts, the same WIN.INI
// names and directory-file words as the English edition.
TEST_F(ResLibTest, DutchEditionServesUnderTheEnglishFileName) {
    const std::string english = embedded("FELDLEXA.DLL");
    plant("C:\\WINDOWS\\SYSTEM\\FELDLEXA.DLL", embedded("FELDLEXB.DLL"));
    const win::HINSTANCE h = load("feldlexa.DLL");
    EXPECT_EQ(text(h, 58), "Varnock Font Installatie");
    EXPECT_EQ(text(h, 109), "C:\\PCLFONTS");
    plant("C:\\WINDOWS\\ENGLISH.DLL", english);
    const win::HINSTANCE en = load("C:\\WINDOWS\\ENGLISH.DLL");
    for (WORD id : {31, 57, 60, 90, 108, 164, 222, 236, 255, 32, 33, 88, 250, 243})
        EXPECT_EQ(text(h, id), text(en, id)) << id;
}

// A damaged library does not load: every LoadString of the installer then
// fails cleanly (0, empty buffer), and the installer falls back to its
// built-in message. A missing id fails the same way.
TEST_F(FeldlexStrings, DamagedLibraryOrMissingIdFailsCleanly) {
    const std::string whole = embedded("FELDLEXA.DLL");
    for (std::size_t cut : {std::size_t{0}, std::size_t{47}, whole.size() - 1}) {
        plant("C:\\WINDOWS\\SYSTEM\\DAMAGED.DLL", whole.substr(0, cut));
        const win::HINSTANCE bad = win::LoadLibrary("damaged.dll");
        EXPECT_LT(bad, 32) << cut;
        char buf[64] = "x";
        EXPECT_EQ(win::LoadString(bad, 1, buf, sizeof buf), 0) << cut;
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(win::FindResource(bad, win::MAKEINTRESOURCE(1), win::rt(5)), 0);
    }
    char buf[64] = "x";
    EXPECT_EQ(win::LoadString(en_, 19, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

}  // namespace
}  // namespace kit::test
