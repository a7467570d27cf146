// MORVEXLX.DLL: every string the driver reads is there and fits the buffer it
// is read into, and the settings key names are usable as WIN.INI keys. The
// settings pages add their ids to this table as they are built.
#include "platform/module/embedded.h"
#include "platform/module/resource.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

namespace {

using namespace win;

// Loads the built string library by name and holds its texts against tables of id ranges and
// length limits. The LanguageLibrary fixture installs and loads the library before each test, and
// its text() turns one LoadString call into an optional that the tests on it share. One test walks
// the tables, one checks single strings, and one compares the key names with each other and with
// reserved names. The last fixture leaves the library uninstalled to show what a reader gets when
// loading fails.
struct Need {
    WORD first;
    WORD last;
    std::size_t max;   // longest text the reader's buffer holds
    const char* what;  // who reads it
};

constexpr std::size_t kUi = 223;  // a LoadUiString slot less its NUL

// Both ends of a range are included, and where ranges overlap the tighter limit decides. Id 22103
// lies in 22097 to 22104 with room for 223 characters, but its own row cuts that to 13. Ids in no
// row, such as 1081 and 1086, are not required by this table.
constexpr Need kNeeds[] = {
    {1000, 1080, 15, "settings key names"},
    {1012, 1012, 15, "font change counter key"},
    {1082, 1083, 15, "font cache keys"},
    {1084, 1084, 4, "font cache file prefix"},
    {1085, 1085, 3, "font cache file extension"},
    {1087, 1095, kUi, "font cache comment lines"},
    {1112, 1114, 23, "bin names"},
    {1116, 1116, 23, "bin names"},
    {1117, 1119, kUi, "font progress suffixes"},
    {1120, 1134, 63, "paper names"},
    {1135, 1138, kUi, "page protection"},
    {1140, 1141, kUi, "soft font key, no-entry text"},
    {1151, 1151, kUi, "about box"},
    {1153, 1154, kUi, "status separator, caption"},
    {1157, 1159, kUi, "TrueType list"},
    {250, 250, kUi, "port errors"},
    {252, 253, kUi, "port errors"},
    {255, 255, kUi, "port errors"},
    {346, 347, kUi, "graphics language list"},
    {355, 358, kUi, "compression list"},
    {376, 377, kUi, "hints"},
    {381, 385, kUi, "hints"},
    {386, 390, kUi, "range messages, about box"},
    {418, 423, kUi, "overlay messages, prompt"},
    {426, 426, kUi, "hints"},
    {444, 446, kUi, "SYSTEM.INI messages"},
    {502, 504, kUi, "font dialog messages"},
    {522, 522, kUi, "soft fonts left on the old port"},
    {9000, 9000, kUi, "compression list"},
    {20120, 20134, kUi, "paper descriptions"},
    {20201, 20205, kUi, "scaling list, quality notes"},
    {21006, 21008, kUi, "media list"},
    {21010, 21014, kUi, "resolution enhancement list"},
    {22097, 22104, kUi, "captions, language digit, media"},
    {22103, 22103, 13, "language digit"},
    {22200, 22207, 44, "tab labels and page titles"},
    {22208, 22218, kUi, "screening, hints, lock messages"},
    {22224, 22224, 63, "temporary file error caption"},
    {22225, 22225, 255, "temporary file error"},
    {22245, 22247, kUi, "one-colour names"},
    {22250, 22253, kUi, "hints"},
};

// The hint line's texts, by the control map of the settings pages.
constexpr WORD kHints[] = {
    22001, 22002, 22003, 22004, 22005, 22006, 22007, 22008, 22009, 22010, 22011, 22012, 22013, 22014, 22015, 22016,
    22017, 22018, 22019, 22020, 22021, 22022, 22023, 22024, 22025, 22026, 22027, 22028, 22029, 22030, 22031, 22032,
    22034, 22035, 22036, 22037, 22038, 22039, 22042, 22044, 22045, 22046, 22047, 22048, 22049, 22050, 22051, 22052,
    22053, 22054, 22055, 22056, 22057, 22058, 22059, 22060, 22061, 22062, 22063, 22064, 22065, 22066, 22067, 22068,
    22069, 22070, 22071, 22072, 22073, 22074, 22075, 22076, 22079, 22080, 22081, 22082, 22083, 22084, 22085, 22086,
    22087, 22088, 22089, 22090, 22092, 22093, 22094, 22095, 22096, 22105, 22106, 22107, 22108, 22109, 22110, 22111,
    22112, 22113, 22114, 22115, 22116, 22117, 22118, 22119, 22120, 22121, 22122, 22123, 22124, 22125, 22126, 22127,
    22128, 22129, 22130, 22131, 22132, 22133, 22134, 22135, 22136, 22137, 22138, 22139,
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A name of the form <prefix><digits>, which the font list takes for a font key.
bool is_numbered(const std::string& name, const std::string& prefix) {
    const std::string l = lower(name);
    // Only the name is lowered, so callers must pass the prefix in lower case. A name no longer
    // than the prefix is refused here, so at least one digit must follow: "SoftFont12" counts,
    // "SoftFont" and "SoftFonts" do not.
    if (l.size() <= prefix.size() || l.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < l.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(l[i]))) return false;
    return true;
}

class LanguageLibrary : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(module::install_embedded("MORVEXLX.DLL", tree::system_dir()));
        lib_ = LoadLibrary("MORVEXLX.DLL");  // by name, along the search order
        ASSERT_GE(lib_, 32);
    }
    void TearDown() override {
        FreeLibrary(lib_);
        WindowsTest::TearDown();
    }
    // The string, or nullopt when it is missing (or empty: the driver cannot
    // tell the two apart).
    std::optional<std::string> text(WORD id) {
        // Larger than the widest limit in the table, 255, so a text that is too long comes back
        // with its excess and fails the size check instead of being cut to fit.
        char buf[512];
        const INT16 n = LoadString(lib_, id, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        return std::string(buf, static_cast<std::size_t>(n));
    }
    // Googletest runs TearDown even when an assertion in SetUp fails, so this needs a defined
    // value from the start.
    HINSTANCE lib_ = 0;
};

TEST_F(LanguageLibrary, EveryIdTheDriverReadsIsThereAndFits) {
    for (const Need& n : kNeeds) {
        // An unsigned counter can step past a last id of 65535, where a WORD would wrap to 0 and
        // never end the loop.
        for (unsigned id = n.first; id <= n.last; ++id) {
            const auto t = text(static_cast<WORD>(id));
            // Ends the test, because the next line dereferences the optional; an overlong text is
            // only recorded, so one run can report several.
            ASSERT_TRUE(t) << "string " << id << " (" << n.what << ") is missing";
            EXPECT_LE(t->size(), n.max) << "string " << id << " (" << n.what << "): \"" << *t << "\"";
        }
    }
    for (WORD id : kHints) {
        const auto t = text(id);
        ASSERT_TRUE(t) << "hint " << id << " is missing";
        EXPECT_LE(t->size(), kUi) << "hint " << id;
    }
}

TEST_F(LanguageLibrary, TextsWithARuleOfTheirOwn) {
    EXPECT_EQ(text(1031), "UserName");
    EXPECT_EQ(text(1140), "SoftFonts");
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text(22103)->front())));
    EXPECT_EQ(text(22103)->front(), '0');  // English
    EXPECT_EQ(text(1153)->find(':'), std::string::npos) << "the status program cuts its command line at ':'";
    // First and last occurrence agree when there is one placeholder, but also when there is none,
    // since both are then npos. With the next check the text must hold exactly one %d.
    EXPECT_EQ(text(20203)->find("%d"), text(20203)->rfind("%d"));
    EXPECT_NE(text(20203)->find("%d"), std::string::npos);
    EXPECT_EQ(text(20123), "A4");  // a paper description and a page-protection entry
    EXPECT_FALSE(text(1115)) << "1115 is not a bin";
}

TEST_F(LanguageLibrary, KeyNamesAreUsableAndDistinct) {
    // Names other components write into the sections the driver's keys share.
    const std::set<std::string> taken = {"extras", "softfonts", "sfdir", "sfdlbat", "sfdlstyle", "typdir", "ifwfonts"};
    const std::string own_keys[] = {lower(*text(1012)), lower(*text(1082)), lower(*text(1083))};
    std::map<std::string, WORD> seen;
    for (WORD id = 1000; id <= 1083; ++id) {
        if (id == 1081) continue;
        const auto name = text(id);
        ASSERT_TRUE(name) << "key name " << id << " is empty";
        EXPECT_LE(name->size(), 15u) << id;
        EXPECT_EQ(name->find_first_of("=;[] \t"), std::string::npos) << id << ": " << *name;
        EXPECT_FALSE(is_numbered(*name, "softfont")) << id << ": " << *name;
        EXPECT_FALSE(is_numbered(*name, "cartridge")) << id << ": " << *name;
        // Profile lookups ignore case, so the reserved names and the duplicate check both work on
        // the lowered form.
        const std::string l = lower(*name);
        EXPECT_EQ(taken.count(l), 0u) << id << ": " << *name;
        // 1012, 1082 and 1083 are the own_keys entries themselves and would each match their own
        // name.
        if (id != 1012 && id < 1082) {
            for (const auto& k : own_keys) EXPECT_NE(l, k) << id << " takes a name of the port's font section";
        }
        // emplace keeps the existing entry on a clash, so it->second is the id that used the name
        // first and the message can give both.
        auto [it, fresh] = seen.emplace(l, id);
        EXPECT_TRUE(fresh) << id << " and " << it->second << " are both \"" << *name << "\"";
    }
}

class MissingLanguageLibrary : public kit::test::WindowsTest {};

TEST_F(MissingLanguageLibrary, EveryTextComesOutEmpty) {
    const HINSTANCE lib = LoadLibrary("MORVEXLX.DLL");
    EXPECT_EQ(lib, LOAD_FILE_NOT_FOUND);
    // Filled beforehand so that the empty result below proves LoadString wrote a terminator even
    // though the load had failed.
    char buf[32] = "stale";
    EXPECT_EQ(LoadString(lib, 22103, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    FreeLibrary(lib);
}

}  // namespace
