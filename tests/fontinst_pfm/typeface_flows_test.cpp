// The scalable-typeface road through the main dialog by scripted input
// (module "HPPCL5A", [Intellifont] seeded, the engine stand-in installed): a
// source library without index listed by the scan, Add with dialog 21 and the
// directory dialogs, the typeface registered and its printer font made a soft
// font of the port; screen fonts only; a failed check; a font file the engine
// cannot write; the typeface limit; and Delete taking a typeface away again.
#include "fontinst/tflibrary.h"
#include "fontinst/typefaces.h"
#include "fontinst/utils.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/profile.h"
#include "platform/module/registry.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/fontinst_pfm/typeface_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kit::test {
namespace {

namespace u = win::user;
namespace pcleo = win::pcleo;

constexpr char kMain[] = "Varnock Font Installer";
constexpr char kSymbolSets[] = "Symbol Set Selection";
constexpr char kSection[] = "HPPCL5A,LPT1";
constexpr char kCorvina[] = "\xB7 Corvina";

class TypefaceFlowTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        ASSERT_TRUE(win::module::install_embedded("FELDRANO.DLL", "C:\\WINDOWS\\SYSTEM"));
        ASSERT_TRUE(win::module::install_embedded("PCLEO.DLL", "C:\\WINDOWS\\SYSTEM"));
        WriteProfileString("Intellifont", "SupportFiles", "C:\\TD");
        WriteProfileString("Intellifont", "ifwstatus", "1");
        plant("C:\\TD\\TYPE\\KEEP", "");
        plant("C:\\VKFONTS\\KEEP", "");
        plant("C:\\LIB\\ONE.TYP", TypefaceFile({{4148, "Corvina"}}));
        // The same typeface in a library with an index, which the loader reads.
        for (const auto& [name, bytes] : LibraryFiles({Library{}})) plant("C:\\IDX\\" + name, bytes);
        pcleo::add_typeface(4148, MakeTypeface(SegmentSpec{}));
    }
    std::string key(const char* name, const char* section = kSection) {
        char v[256] = "";
        GetProfileString(section, name, "", v, sizeof v);
        return v;
    }
    static std::vector<std::string> items(INT16 id) { return ListBoxItems(FindWindow(nullptr, kMain), id); }
    // Add Fonts on C:\LIB (or `source`), Corvina chosen, Add, dialog 21 answered with
    // `entry`, the directory dialog accepted.
    void add_corvina(int entry, const char* source = "C:\\LIB") {
        u::ScriptClick(u::Ctl(feldlex::IDC_ADD_FONTS, kMain));
        u::ScriptType(u::Ctl(feldlex::IDC_SOURCE), source);
        u::ScriptClick(u::Ctl(IDOK));
        u::ScriptSelect(u::Ctl(feldlex::IDC_RIGHT_LIST, kMain), kCorvina);
        u::ScriptClick(u::Ctl(feldlex::IDC_MOVE, kMain));
        u::ScriptSelectIndex(u::Ctl(feldlex::IDC_SYMBOL_SET_LIST, kSymbolSets), entry);
        u::ScriptClick(u::Ctl(IDOK, kSymbolSets));
        u::ScriptClick(u::Ctl(IDOK));  // dialog 22 (or 23): C:\TD\TYPE and C:\VKFONTS
    }
    void finish(std::vector<std::string>* left, std::vector<std::string>* right) {
        u::ScriptCall("lists", [=] {
            *left = items(feldlex::IDC_LEFT_LIST);
            *right = items(feldlex::IDC_RIGHT_LIST);
        });
        u::ScriptClick(u::Ctl(IDCANCEL, kMain));
    }
    INT16 call() {
        const INT16 r = call_installer("HPPCL5A", "LPT1");
        EXPECT_EQ(u::ScriptStepsLeft(), 0u);
        u::ClearScript();
        return r;
    }
    std::vector<std::string> screen_library() {
        INT16 n = 0;
        std::vector<std::string> names;
        if (ReadScreenLibrary(&n, nullptr, "C:\\TD") != 0 || n <= 0) return names;
        std::vector<TypefaceLibraryEntry> e(static_cast<size_t>(n));
        if (ReadScreenLibrary(&n, e.data(), "C:\\TD") != 0) return names;
        for (const auto& x : e) names.push_back(std::string(x.name) + "=" + x.path);
        return names;
    }
};

TEST_F(TypefaceFlowTest, ATypefaceAndItsPrinterFontAreInstalled) {
    std::vector<std::string> left, right;
    add_corvina(1);  // WN
    finish(&left, &right);
    EXPECT_GT(call(), 0);
    // The library had no index: the file was copied under its number, and
    // the copy is what the screen library names.
    EXPECT_EQ(read_file("C:\\TD\\TYPE\\4148.TYP"), read_file("C:\\LIB\\ONE.TYP"));
    EXPECT_EQ(screen_library(), (std::vector<std::string>{"Corvina=C:\\TD\\TYPE\\4148.TYP"}));
    EXPECT_EQ(key("SoftFont1"), "C:\\VKFONTS\\XYZ00WNO.PFM,C:\\VKFONTS\\XYZ00WNO.SFS");
    EXPECT_TRUE(file_exists("C:\\VKFONTS\\XYZ00WNO.SFS"));
    EXPECT_EQ(key("IfwFonts"), "1");
    EXPECT_EQ(key("typdir"), "C:\\TD\\TYPE");
    EXPECT_EQ(key("SoftFonts"), "1");  // the typeface is IfwFonts'
    EXPECT_EQ(right, std::vector<std::string>{});
    EXPECT_EQ(left, (std::vector<std::string>{"  Corvina (WN)", kCorvina}));
    EXPECT_EQ(pcleo::calls("CGIFpcleo"), 1);

    // The same again: already in the screen library (209), not counted
    // again, its printer font built anew into the same files (reused .SFS).
    add_corvina(1);
    u::ExpectBox(u::Match::Exact("Replace existing fonts with the same names?"), u::Match::Any(), IDYES);
    finish(&left, &right);
    call();
    EXPECT_EQ(key("IfwFonts"), "1");
    EXPECT_EQ(pcleo::calls("CGIFpcleo"), 1);
    EXPECT_EQ(screen_library().size(), 1u);

    // Delete with its files: out of the screen library, IfwFonts back to 0.
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), kCorvina);
    u::ScriptClick(u::Ctl(feldlex::IDC_DELETE, kMain));
    u::ExpectBox(u::Match::Any(), u::Match::Any(), IDYES);
    finish(&left, &right);
    call();
    EXPECT_EQ(screen_library(), std::vector<std::string>{});
    EXPECT_FALSE(file_exists("C:\\TD\\TYPE\\4148.TYP"));
    EXPECT_EQ(key("IfwFonts"), "0");
}

// A typeface of an index goes into the screen library under its new .typ
// file (second number 0); deleting it in the same session takes out exactly
// that entry and file.
TEST_F(TypefaceFlowTest, ATypefaceOfAnIndexIsDeletedAgainInTheSameSession) {
    std::vector<std::string> left, right;
    add_corvina(0, "C:\\IDX");
    u::ScriptCall("installed", [&] { left = items(feldlex::IDC_LEFT_LIST); });
    u::ScriptSelect(u::Ctl(feldlex::IDC_LEFT_LIST, kMain), kCorvina);
    u::ScriptClick(u::Ctl(feldlex::IDC_DELETE, kMain));
    u::ExpectBox(u::Match::Any(), u::Match::Any(), IDYES);
    std::vector<std::string> after;
    finish(&after, &right);
    call();
    EXPECT_EQ(left, std::vector<std::string>{kCorvina});
    EXPECT_EQ(after, std::vector<std::string>{"_No fonts installed"});
    EXPECT_EQ(read_file("C:\\TD\\if.dsc"), "");
    EXPECT_EQ(read_file("C:\\TD\\if.fnt"), "");
    EXPECT_FALSE(file_exists("C:\\TD\\TYPE\\4148.typ"));
    EXPECT_EQ(key("IfwFonts"), "0");
}

TEST_F(TypefaceFlowTest, ScreenFontsOnlyAskTheTypefaceDirectoryAlone) {
    std::vector<std::string> left, right;
    add_corvina(0);
    finish(&left, &right);
    call();
    EXPECT_EQ(screen_library().size(), 1u);
    EXPECT_EQ(key("SoftFont1"), "");
    EXPECT_FALSE(file_exists("C:\\VKFONTS\\XYZ00WNO.PFM"));
    EXPECT_EQ(pcleo::calls("CGIFpcleo"), 0);
    EXPECT_EQ(key("IfwFonts"), "1");
}

// What goes wrong, one row each: the box shown, and what is left.
TEST_F(TypefaceFlowTest, FailuresAreReportedAndLeaveNothingHalfDone) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* box;
        bool in_library;
        const char* ifw;
        const char* source = "C:\\LIB";
    };
    const Case cases[] = {
        {"the check fails: out of the screen library again",
         [] { pcleo::fail_entry("CGIFsegments", 3); }, "Error in typeface file - 4148.typ.\nFont not installed!", false,
         "0"},
        {"the font file cannot be written: no key", [] { pcleo::fail_entry("CGIFpcleo", 5); },
         "Scalable printer font file not built!", true, "1"},
        {"a typeface of an index fails the check: its screen-library entry (second number 0) goes too",
         [] { pcleo::fail_entry("CGIFsegments", 3); }, "Error in typeface file - 4148.typ.\nFont not installed!", false,
         "0", "C:\\IDX"},
        {"the engine is missing", [] { win::module::remove_code("PCLEO"); },
         "Error in typeface file - 4148.typ.\nFont not installed!", false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProfileString(kSection, nullptr, nullptr);
        DeleteDosFile("C:\\TD\\if.fnt");
        DeleteDosFile("C:\\TD\\if.dsc");
        c.arrange();
        std::vector<std::string> left, right;
        add_corvina(1, c.source);
        u::ExpectBox(u::Match::Exact(c.box), u::Match::Any(), IDOK);
        finish(&left, &right);
        call();
        EXPECT_EQ(screen_library().size(), c.in_library ? 1u : 0u);
        if (!c.in_library) {
            EXPECT_EQ(read_file("C:\\TD\\if.fnt"), "");
        }
        EXPECT_EQ(key("SoftFont1"), "");
        EXPECT_EQ(key("IfwFonts"), c.ifw);
        pcleo::fail_entry("CGIFsegments", 0);
        pcleo::fail_entry("CGIFpcleo", 0);
    }
}

TEST_F(TypefaceFlowTest, TheTwoHundredFiftyFirstTypefaceShowsDialogFifteen) {
    std::vector<std::string> left, right;
    // Counted after the main dialog took the screen library's count.
    u::ScriptCall("250 typefaces", [] { WriteProfileString(kSection, "IfwFonts", "250"); });
    add_corvina(1);
    u::ScriptClick(u::Ctl(IDOK));  // dialog 15
    finish(&left, &right);
    call();
    EXPECT_EQ(key("IfwFonts"), "250");
    EXPECT_EQ(key("SoftFont1"), "");
}

// HQ3UPDT.TYQ, PLUGIN.TYQ and SCREEN.TYS belong to the screen rasterizer:
// listed neither as installed typefaces nor from a source. A source of more
// than 250 typefaces shows dialog 24 and lists nothing.
TEST_F(TypefaceFlowTest, SpecialFilesAreNeverListedAndAFullSourceShowsDialog24) {
    long number = 7000;
    for (const char* file : {"HQ3UPDT.TYQ", "PLUGIN.TYQ", "SCREEN.TYS", "7003.TYP"}) {
        const std::string name = std::string("Face ") + file;
        plant(std::string("C:\\TD\\TYPE\\") + file, TypefaceFile({{number, name}}));
        plant(std::string("C:\\LIB\\") + file, TypefaceFile({{number + 100, "Source " + name}}));
        TypefaceLibraryEntry e{};
        e.number = number++;
        std::strcpy(e.name, name.c_str());
        std::strcpy(e.path, (std::string("A:\\") + file).c_str());
        ASSERT_EQ(RegisterTypeface(&e, "C:\\TD\\TYPE", "C:\\TD", 0), 0) << file;
    }
    // 251 typefaces in eight files (a table holds 32 at most).
    for (int file = 0, n = 0; n < 251; ++file) {
        std::vector<Face> faces;
        for (; n < 251 && faces.size() < 32; ++n) faces.push_back({8000 + n, "Many " + std::to_string(n)});
        plant("C:\\BIG\\F" + std::to_string(file) + ".TYP", TypefaceFile(faces));
    }
    std::vector<std::string> installed, source, full;
    u::ScriptCall("installed", [&] { installed = items(feldlex::IDC_LEFT_LIST); });
    u::ScriptClick(u::Ctl(feldlex::IDC_ADD_FONTS, kMain));
    u::ScriptType(u::Ctl(feldlex::IDC_SOURCE), "C:\\LIB");
    u::ScriptClick(u::Ctl(IDOK));
    u::ScriptCall("source", [&] { source = items(feldlex::IDC_RIGHT_LIST); });
    u::ScriptClick(u::Ctl(feldlex::IDC_ADD_FONTS, kMain));  // Close Drive
    u::ScriptClick(u::Ctl(feldlex::IDC_ADD_FONTS, kMain));
    u::ScriptType(u::Ctl(feldlex::IDC_SOURCE), "C:\\BIG");
    u::ScriptClick(u::Ctl(IDOK));
    u::ScriptCall("dialog 24", [] { EXPECT_NE(u::DumpSession().find("Maximum number of typeface files"), std::string::npos); });
    u::ScriptClick(u::Ctl(IDOK));  // dialog 24
    std::vector<std::string> left;
    finish(&left, &full);
    call();
    EXPECT_EQ(installed, std::vector<std::string>{"\xB7 Face 7003.TYP"});
    EXPECT_EQ(key("IfwFonts"), "1");
    EXPECT_EQ(source, (std::vector<std::string>{kCorvina, "\xB7 Source Face 7003.TYP"}));
    EXPECT_EQ(full, std::vector<std::string>{});
}

}  // namespace
}  // namespace kit::test
