// Start-up and unload: the Windows version and its atoms, the tuning keys in
// WIN.INI, the registered user name, the libraries, WEP and a reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "driver/core/startup.h"
#include "driver/core/tuning.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/atoms.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/ver/ver.h"
#include "tests/driver_core/modfiles.h"
#include "tests/support/windows_test.h"

namespace morvexa {
namespace {

using test::ModuleBytes;
using test::ModuleSpec;
using test::Version;
using win::module::ModuleKind;

// Reads of GDI.EXE's version block, to show when it was not consulted.
int gGdiReads = 0;
// Counts reads by comparing the last seven characters of the path without regard to case, then
// reads the file as usual. The count is raised before the read, so an attempt that finds no file
// counts too.
bool CountingSource(const char* dos_path, std::vector<win::BYTE>& out) {
    const std::string p(dos_path);
    if (p.size() >= 7 && win::module::equal_ci(p.substr(p.size() - 7), "GDI.EXE")) ++gGdiReads;
    return win::module::read_tree_file(dos_path, out);
}

class Startup : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        gGdiReads = 0;
        // Version reads go through the counter from here on; TearDown removes it before the base
        // fixture goes.
        win::ver::set_byte_source(&CountingSource);
    }
    void TearDown() override {
        win::ver::set_byte_source(nullptr);
        WindowsTest::TearDown();
    }
    void Tune(const char* key, const char* value) {
        ASSERT_TRUE(win::WriteProfileString(kTuningSection, key, value)) << key;
    }
    void PlantGdi(win::DWORD versionMS, std::size_t fixedLength = 52) {
        plant("C:\\WINDOWS\\SYSTEM\\GDI.EXE",
              ModuleBytes({"GDI", ModuleKind::Library, "", {}, versionMS, fixedLength}));
    }
    // The name is stored as string IDS_USERNAME, the one start-up reads from USER.
    void PlantUser(const std::string& name) {
        plant("C:\\WINDOWS\\SYSTEM\\USER.EXE",
              ModuleBytes({"USER", ModuleKind::Library, "", {{IDS_USERNAME, name}}, Version(3, 10)}));
    }
    void PlantLanguageLibrary(const std::string& digit) {
        plant("C:\\WINDOWS\\SYSTEM\\MORVEXLX.DLL",
              ModuleBytes({"MORVEXLX", ModuleKind::Library, "",
                           {{IDS_LANGUAGE, digit}, {1031, "UserName"}, {1140, "SoftFonts"}}, 0}));
    }
    // The code link ties the planted file to the driver's code, so that loading it runs the entry
    // and unloading it runs WEP. The other planted modules hold resources only.
    void PlantDriver() {
        plant("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", ModuleBytes({"MORVEXA", ModuleKind::Library, "MORVEXA", {}, 0}));
    }
    // Loads the driver as GDI does; its start-up runs in the load.
    win::HINSTANCE LoadDriver() {
        const win::HINSTANCE h = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
        EXPECT_GE(h, 32);
        return h;
    }
    // Start-up straight from the entry, for tests that need no module file.
    void Start() {
        // Module state is global and would carry over from the test before, so it is reset before
        // the entry fills it. The 40 stands for the instance handle a loader would pass.
        ResetModuleState();
        MorvexaEntry(40, 0, 0, nullptr);
    }
    const StartupState& S() const { return gModule.startup; }
};

// Version 3.95 is the boundary: 3.94 counts as Windows 3.1 and 3.95 as Windows 95. When no version
// can be read, the 3.1 behaviour applies but no atom is added, so a failed read is not recorded as
// an answer.
TEST_F(Startup, WindowsVersionFromGdiAndItsAtom) {
    struct Case {
        bool file;
        win::DWORD version;
        int w95;
        const char* atom;  // the atom added, or nullptr
        std::size_t fixed = 52;
    };
    const Case cases[] = {
        {true, Version(3, 94), 0, kAtomWin31}, {true, Version(3, 95), 1, kAtomWin95},
        {true, Version(4, 0), 1, kAtomWin95},  {true, Version(3, 10), 0, kAtomWin31},
        {true, 0, 0, nullptr},                 // no version information
        {false, 0, 0, nullptr},                // no GDI.EXE
        {true, Version(4, 0), 0, nullptr, 48},  // a fixed block of 48 bytes is no version
    };
    for (const auto& c : cases) {
        // Rebuilding the fixture clears the atoms and planted files of the case before; a leftover
        // atom would decide the next case without a look at GDI.EXE.
        TearDown();
        SetUp();
        if (c.file) PlantGdi(c.version, c.fixed);
        Start();
        EXPECT_EQ(S().gIsWindows95, c.w95) << std::hex << c.version;
        const bool has31 = win::GlobalFindAtom(kAtomWin31) != 0;
        const bool has95 = win::GlobalFindAtom(kAtomWin95) != 0;
        EXPECT_EQ(has31, c.atom == kAtomWin31) << std::hex << c.version;
        EXPECT_EQ(has95, c.atom == kAtomWin95) << std::hex << c.version;
        WEP(0);
    }
}

// The planted GDI.EXE contradicts the atom each time, so the flag shows which of the two was
// believed. The zero read count shows the file was not even opened.
TEST_F(Startup, AnAtomAlreadyThereDecidesWithoutReadingGdi) {
    PlantGdi(Version(4, 0));
    win::GlobalAddAtom(kAtomWin31);
    win::GlobalAddAtom(kAtomWin95);  // 3.1 wins when both are there
    Start();
    EXPECT_EQ(S().gIsWindows95, 0);
    EXPECT_EQ(gGdiReads, 0);
    WEP(0);

    TearDown();
    SetUp();
    PlantGdi(Version(3, 10));
    win::GlobalAddAtom(kAtomWin95);
    Start();
    EXPECT_EQ(S().gIsWindows95, 1);
    EXPECT_EQ(gGdiReads, 0);
    WEP(0);
}

// Walks the key table through its member pointers, so a key added to the table is covered without
// a change here.
TEST_F(Startup, EmptySectionGivesEachVersionsDefaults) {
    for (win::DWORD v : {Version(3, 10), Version(4, 0)}) {
        TearDown();
        SetUp();
        PlantGdi(v);
        Start();
        const TuningVars want = TuningDefaults(S().gIsWindows95);
        for (const auto& row : kTuningKeys)
            EXPECT_EQ(S().tuning.*row.var, want.*row.var) << row.key << " w95=" << S().gIsWindows95;
        WEP(0);
    }
}

// Numbers may be decimal or hexadecimal with "x" or "0x". DisableResPFM keeps only the low byte,
// so 300 becomes 44. Empty text, words without a number and values outside a key's list give the
// default.
TEST_F(Startup, TuningValuesAsWrittenByHandAndByTheDialog) {
    struct Case {
        const char* key;
        const char* text;
        std::int16_t value;  // with the Windows 3.1 defaults
    };
    const Case cases[] = {
        {"AutoWakeUp", "x0081", 0x81},   {"DisableResPFM", "0x0020", 0x20}, {"DisableResPFM", "300", 300 & 0xFF},
        {"myScan", "0", 0},              {"W95PenModify", "2", 2},
        {"W95PenModify", "3", 0},        // outside its list: the default
        {"ModifyNullColumn", "-1", 0},   {"SetDiBitmap", "garbage", 0},  {"LogData", "", 1},
        {"UseExtTextOut", " 0 ", 0},     {"AutoWakeUp", "6", 6},          {"AutoWakeUp", "-1", 0x8F},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case keeps the key written by one case from reaching the next.
        TearDown();
        SetUp();
        Tune(c.key, c.text);
        TuningVars vars{};
        ReadTuningKeys(&vars, TuningDefaults(0));
        for (const auto& row : kTuningKeys) {
            // Only the key under test may move; each other row must still hold its default.
            const std::int16_t want = std::string(row.key) == c.key ? c.value : TuningDefaults(0).*row.var;
            EXPECT_EQ(vars.*row.var, want) << row.key << " after " << c.key << "=" << c.text;
        }
    }
}

// Profile sections and keys match without regard to case, so the odd spelling still reaches
// myScan. A key that is not in the table is passed over.
TEST_F(Startup, SectionIsCaseBlindAndOnlyTheTableIsRead) {
    ASSERT_TRUE(win::WriteProfileString("VARNOCK kt-9050k", "MYSCAN", "0"));
    ASSERT_TRUE(win::WriteProfileString(kTuningSection, "Arial.PFM", "1"));  // a font override key
    TuningVars vars{};
    ReadTuningKeys(&vars, TuningDefaults(0));
    EXPECT_EQ(vars.myScan, 0);

    // The dialog's reload: the current value stands for a key that says nothing.
    TuningVars current = TuningDefaults(1);
    // The second argument is what an unreadable value falls back to. Passing the current settings
    // instead of the defaults therefore keeps the 1 set here.
    current.Use16x16Dither = 1;
    Tune("Use16x16Dither", "nonsense");
    ReadTuningKeys(&vars, current);
    EXPECT_EQ(vars.Use16x16Dither, 1);
}

// Control characters become blanks, one for one, and the name is then held to 31 characters: 12
// for "Jan de Vries", 2 blanks, 17 for "Accounting Depart".
TEST_F(Startup, UserNameIsCutAndBlanked) {
    // 40 characters with a CR and an ESC among the first 31.
    PlantUser("Jan de Vries\r\x1b" "Accounting Department Room 12B");
    Start();
    EXPECT_STREQ(S().gUserName, "Jan de Vries  Accounting Depart");
    EXPECT_EQ(std::string(S().gUserName).size(), 31u);
    // USER is loaded just for this string, so no handle to it may remain after start-up.
    EXPECT_EQ(win::GetModuleHandle("USER"), 0);  // freed again
    WEP(0);
}

TEST_F(Startup, NoUserNameWithoutLogDataOrWithoutTheString) {
    PlantUser("Somebody");
    Tune("LogData", "0");
    int userReads = 0;
    // The reader is passed as a plain function, so the lambda cannot capture the local counter.
    // The static pointer carries it in and is set anew on each run.
    static int* reads;
    reads = &userReads;
    win::module::set_file_reader([](const char* path, std::vector<win::BYTE>& out) {
        if (std::string(path).find("USER.EXE") != std::string::npos) ++*reads;
        return win::module::default_file_reader(path, out);
    });
    Start();
    // The default reader must return before the function ends, because the pointer leads to a
    // local variable.
    win::module::set_file_reader(nullptr);
    EXPECT_STREQ(S().gUserName, "");
    EXPECT_EQ(userReads, 0);
    WEP(0);

    TearDown();
    SetUp();
    // String 515 shares block 33 with 514. The block is found, but the slot for the name is empty.
    plant("C:\\WINDOWS\\SYSTEM\\USER.EXE", ModuleBytes({"USER", ModuleKind::Library, "", {{515, "x"}}, 0}));
    Start();
    EXPECT_STREQ(S().gUserName, "");
    WEP(0);
}

// The digit comes from the text IDS_LANGUAGE, so "3" gives 3. Both libraries must be loaded by
// start-up and freed by WEP, with no resource left over.
TEST_F(Startup, LanguageLibraryGivesDigitAndTexts) {
    PlantLanguageLibrary("3");
    plant("C:\\WINDOWS\\SYSTEM\\MORVEXPX.DLL", ModuleBytes({"MORVEXPX", ModuleKind::Library, "", {}, 0}));
    Start();
    EXPECT_GE(S().gLanguageLibrary, 32);
    EXPECT_GE(S().gBitmapLibrary, 32);
    EXPECT_EQ(S().gLanguageDigit, 3);
    // Three slots: each keeps its text until the same slot is used again.
    const char* a = LoadUiString(1031, 0);
    const char* b = LoadUiString(1140, 1);
    EXPECT_STREQ(a, "UserName");
    EXPECT_STREQ(b, "SoftFonts");
    EXPECT_STREQ(LoadUiString(9999, 2), "");
    EXPECT_STREQ(a, "UserName");
    EXPECT_STREQ(LoadUiString(1140, 0), "SoftFonts");
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(win::GetModuleHandle("MORVEXLX"), 0);
    EXPECT_EQ(win::GetModuleHandle("MORVEXPX"), 0);
    EXPECT_EQ(new_resources(), "");
}

// The first read succeeds, so the zero after it can only come from the failed allocation. A
// missing file gives the same zero, and neither failure may leave a resource behind.
TEST_F(Startup, VersionReadWithoutMemoryIsNoVersion) {
    PlantGdi(Version(4, 0));
    EXPECT_EQ(GetFileVersionMS("C:\\WINDOWS\\SYSTEM\\GDI.EXE"), Version(4, 0));
    win::memory_faults().global_alloc.fail_nth(1);
    EXPECT_EQ(GetFileVersionMS("C:\\WINDOWS\\SYSTEM\\GDI.EXE"), 0u);
    EXPECT_EQ(GetFileVersionMS("C:\\WINDOWS\\SYSTEM\\NONE.EXE"), 0u);
    EXPECT_EQ(new_resources(), "");
}

// Handles below 32 are loader errors. Start-up still runs to its end without the libraries: texts
// come back empty, the language digit is 0, and WEP returns 1 although it has no library to free.
TEST_F(Startup, MissingLanguageLibraryLeavesPrintingWorking) {
    Start();
    EXPECT_LT(S().gLanguageLibrary, 32);
    EXPECT_LT(S().gBitmapLibrary, 32);
    EXPECT_EQ(S().gLanguageDigit, 0);
    EXPECT_STREQ(LoadUiString(1031, 0), "");
    EXPECT_EQ(gModule.adminLock.bLockLoaded, 1);
    EXPECT_EQ(WEP(0), 1);
}

// The colour code reads gColor, not the tuning values, so start-up has to pass the setting on.
TEST_F(Startup, ConvertKtoGrayReachesTheColourCode) {
    Tune("ConvertKtoGray", "0");
    Start();
    EXPECT_EQ(gColor.convertKtoGray, 0);
    WEP(0);
}

// Runs load, unload and load again through the module loader. The tuning value changes between the
// loads to show that it is read afresh, while the version is not looked up a second time.
TEST_F(Startup, UnloadAndReloadStartAfresh) {
    PlantDriver();
    PlantGdi(Version(4, 0));
    PlantLanguageLibrary("0");
    Tune("Spool1inN", "1");
    win::HINSTANCE h = LoadDriver();
    EXPECT_EQ(S().gInstance, h);
    EXPECT_EQ(S().gIsWindows95, 1);
    EXPECT_EQ(S().tuning.Spool1inN, 1);
    // This count is compared again after the second load.
    const int reads = gGdiReads;
    EXPECT_GT(reads, 0);
    EXPECT_GE(S().gLanguageLibrary, 32);

    // The driver's own directory serves files named elsewhere.
    plant("C:\\WINDOWS\\SYSTEM\\ESCSEQ.DEF", "x");
    // The given directory does not exist, so the file is found by its name alone in the driver's
    // directory. A name found in neither place gives HFILE_ERROR.
    const win::HFILE f = OpenDriverFile("D:\\NOWHERE\\ESCSEQ.DEF", win::OF_READ);
    EXPECT_GT(f, 0);
    if (f > 0) win::_lclose(f);
    EXPECT_EQ(OpenDriverFile("NOWHERE.DEF", win::OF_READ), win::HFILE_ERROR);

    // Releasing the last reference runs WEP once and unloads the driver.
    win::FreeLibrary(h);
    EXPECT_EQ(win::module::loader_counts("MORVEXA").wep, 1u);
    EXPECT_EQ(win::GetModuleHandle("MORVEXLX"), 0);  // WEP freed it
    EXPECT_EQ(S().gInstance, 0);  // the unload reset the module state
    EXPECT_EQ(S().tuning.Spool1inN, 0);

    Tune("Spool1inN", "0");
    h = LoadDriver();
    EXPECT_EQ(S().gIsWindows95, 1);
    // The version atom outlives the driver's unload, so the second start-up finds its answer there
    // and leaves GDI.EXE alone.
    EXPECT_EQ(gGdiReads, reads);  // the atom answered this time
    EXPECT_EQ(S().tuning.Spool1inN, 0);
    win::FreeLibrary(h);
}

// Soils one value in each area the reset must cover. convertKtoGray has to return to 1, so
// clearing everything to zero would not be enough.
TEST_F(Startup, ResetGivesAFreshModule) {
    gModule.startup.gIsWindows95 = 1;
    gModule.startup.tuning.myScan = 7;
    gColor.convertKtoGray = 0;
    gModule.controls.uiSlots[2][0] = 'x';
    ResetModuleState();
    EXPECT_EQ(gModule.startup.gIsWindows95, 0);
    EXPECT_EQ(gModule.startup.tuning.myScan, 0);
    EXPECT_EQ(gColor.convertKtoGray, 1);
    EXPECT_EQ(gModule.controls.uiSlots[2][0], '\0');
}

}  // namespace
}  // namespace morvexa

namespace morvexa {
namespace {

class StartupClasses : public kit::test::WindowsTest {};

// The classes are registered for instance 40, the handle given to the entry, and must be looked up
// with the same one. WEP has to remove them, or they would still name procedures of an unloaded
// driver.
TEST_F(StartupClasses, ControlClassesLiveFromStartUpToWep) {
    ResetModuleState();
    MorvexaEntry(40, 0, 0, nullptr);
    for (const char* name : {kFrameClassName, kBitmapClassName, kMicroScrollClassName}) {
        win::WNDCLASS wc{};
        EXPECT_TRUE(win::GetClassInfo(40, name, &wc)) << name;
        // The bitmap class differs from the other two in a single style bit, 0x0008.
        EXPECT_EQ(wc.style, std::string(name) == kBitmapClassName ? 0x4003 : 0x400B) << name;
    }
    // The spin class was registered before the subclassing table took its procedure.
    EXPECT_NE(gModule.controls.classProcs[5], nullptr);
    EXPECT_EQ(gModule.controls.subclassingReady, 1);
    EXPECT_EQ(WEP(0), 1);
    for (const char* name : {kFrameClassName, kBitmapClassName, kMicroScrollClassName}) {
        win::WNDCLASS wc{};
        EXPECT_FALSE(win::GetClassInfo(40, name, &wc)) << name;
    }
    // The flag is cleared along with the classes, so a later start-up sets the subclassing up
    // again.
    EXPECT_EQ(gModule.controls.subclassingReady, 0);
}

}  // namespace
}  // namespace morvexa

namespace morvexa {
namespace {

// Start-up on the system files a fresh tree of each Windows version holds.
template <class Base>
class StandardTree : public Base {
protected:
    void Run(const char* userName, int w95) {
        win::module::StandinOptions o;
        o.user_name = userName;
        ASSERT_TRUE(win::module::install_system_files(o));
        ResetModuleState();
        MorvexaEntry(40, 0, 0, nullptr);
        EXPECT_EQ(gModule.startup.gIsWindows95, w95);
        // The atom must agree with the flag, because later loads decide by the atom alone.
        EXPECT_NE(win::GlobalFindAtom(w95 ? kAtomWin95 : kAtomWin31), 0);
        const TuningVars want = TuningDefaults(w95);
        for (const auto& row : kTuningKeys) EXPECT_EQ(gModule.startup.tuning.*row.var, want.*row.var) << row.key;
        // Called directly, WEP leaves the module state standing, so the tests can still read
        // gUserName after Run. An unload through the loader resets it.
        EXPECT_EQ(WEP(0), 1);
    }
};
class Windows31Tree : public StandardTree<kit::test::WindowsTest> {};
class Windows95Tree : public StandardTree<kit::test::Windows95Test> {};

TEST_F(Windows31Tree, StartsAsWindows31) {
    Run("Ada Lovelace", 0);
    EXPECT_STREQ(gModule.startup.gUserName, "Ada Lovelace");
}

// The name is longer than the 31 characters kept, so it ends after "for".
TEST_F(Windows95Tree, StartsAsWindows95) {
    Run("A name that is far too long for the print log", 1);
    EXPECT_STREQ(gModule.startup.gUserName, "A name that is far too long for");
}

}  // namespace
}  // namespace morvexa
