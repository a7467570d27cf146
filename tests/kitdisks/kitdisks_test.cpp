// The kit's own setup files, read with the installers' reader, and the
// distribution disks the build lays out from them.
#include "install/setupinf/setupinf.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/user/layer.h"
#include "platform/ver/ver.h"
#include "tests/support/run_program.h"
#include "tests/support/windows_test.h"
#include "tools/kitdisks/layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace setupinf;

// Changes ASCII letters alone, so bytes from 0x80 up compare exactly.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened gives
// an empty string.
std::string host_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A file of a directory by its name, case-blind.
fs::path find_in(const fs::path& dir, const std::string& name) {
    // With the error code a missing directory gives an empty loop instead of an exception, and the
    // caller gets the empty path.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (upper(e.path().filename().string()) == upper(name)) return e.path();
    return {};
}

// Stands in for the installers' text lookup, so each message shows as its number.
std::string english(WORD id) { return "text " + std::to_string(id); }

// The boxes shown so far, one per line.
std::string user_boxes() {
    // An empty result means that no box was shown, which is how the tests check for a silent run.
    std::string s;
    for (const auto& p : win::user::Prompts()) s += p.caption + ": " + p.text + "\n";
    return s;
}

// Loads both setup files through the installers' reader for each test. The reader is shared state:
// its current text, file list, model table and key buffer outlive a call, so the tests reset the
// list before refilling it and TearDown releases the rest.
class KitSetupFiles : public kit::test::Windows95Test {
protected:
    void SetUp() override {
        Windows95Test::SetUp();
        // Failures and boxes must not stop the run; the tests look at what was gathered instead.
        win::user::SetFailureHandler([](const std::string&) {});
        win::user::SetAnswerMode(win::user::AnswerMode::lenient);
        ASSERT_TRUE(win::tree::map_drive('D', KIT_DATA_DIR));
        CurrentInfReader().text = &english;
        // OEMSETUP.INF goes first: the first text loaded is expected to remain the current one, as
        // checked below. Tests that pass nullptr for the text look for its sections.
        oem_ = LoadInfFile("D:\\OEMSETUP.INF");
        inf_ = LoadInfFile("D:\\INSTALL.INF");
        ASSERT_NE(oem_, nullptr);
        // The loader has two ways to say there is nothing to use, null and a special empty-file
        // value, and both are ruled out.
        ASSERT_NE(oem_, InfEmptyFile());
        ASSERT_NE(inf_, nullptr);
        ASSERT_NE(inf_, InfEmptyFile());
        ASSERT_EQ(CurrentInfReader().current, oem_);
    }
    // The list and the key buffer go before the texts, and the base class comes last because its
    // tree was set up first.
    void TearDown() override {
        ResetFileList();
        InfReader& r = CurrentInfReader();
        // LocalFree returns null on success, so the assignment also clears the shared handle.
        if (r.driver_keys) r.driver_keys = win::LocalFree(r.driver_keys);
        FreeInfText(inf_);
        FreeInfText(oem_);
        win::user::TakeFailures();
        Windows95Test::TearDown();
    }
    std::string first_line(const char* section) {
        LPSTR l = FindInfSection(inf_, section);
        return l ? l : "<none>";
    }
    std::string key(LPSTR text, const char* section, const char* k) {
        std::string v;
        return FindInfKeyValue(text, section, k, v) ? v : "<none>";
    }
    LPSTR oem_ = nullptr;
    LPSTR inf_ = nullptr;
};

TEST_F(KitSetupFiles, InstallInfSaysWhatBothInstallersNeed) {
    EXPECT_EQ(first_line("PRIVATE.INI"), "VKINST.INI");
    EXPECT_EQ(first_line("OEM.INF"), "OEMSETUP.INF");
    EXPECT_EQ(key(inf_, "PRINTERDRIVER", "PATH"), "");
    EXPECT_EQ(first_line("EXECUTE"), "zandris");
    EXPECT_EQ(first_line("EXECUTE32"), "zandriw");
    EXPECT_EQ(first_line("REBOOTSYSTEM"), "1");
    EXPECT_EQ(first_line("VxD"), "0:bi-di.386");
    EXPECT_EQ(key(inf_, "VxD", "message"), "TRUE");
    EXPECT_EQ(key(inf_, "DEMOFILE", "file"), "1:DEMO.prn");
    EXPECT_NE(FindInfSection(inf_, "LanguageMonitor"), nullptr) << "ZANDRIS takes the \"31\" lists";
    EXPECT_NE(FindInfSection(inf_, "InstVersion"), nullptr);
    // With [WIN95SETUP] "1" ZANDRIW would leave the driver to the wizard; with
    // [DEL.INST] "1" it would delete the installer the uninstall item starts.
    EXPECT_EQ(FindInfSection(inf_, "WIN95SETUP"), nullptr);
    EXPECT_EQ(FindInfSection(inf_, "DEL.INST"), nullptr);
    std::string tag;
    // The second field of a disk line is its tag file, looked for on the finished disks in a later
    // test.
    ASSERT_TRUE(InfField(FindInfSection(inf_, "DISK2"), 2, tag));
    EXPECT_EQ(upper(tag.substr(tag.size() - 4)), ".TT_") << "the fonts disk";
    // Every font of the list has its files and its space entry.
    std::string fonts = key(inf_, "TRUETYPEFONTS", "FONTLIST"), font;
    int n = 0;
    // Fields of the list count from 1, and the loop ends at the first number that has no field.
    // The counter n ends up as the number of fonts.
    for (int k = 1; InfField(fonts.c_str(), k, font); ++k, ++n) {
        std::string space;
        EXPECT_TRUE(FindInfKeyValue(inf_, "NEEDED.SPACE", font.c_str(), space)) << font;
        // The section name is derived from the list entry, so a font added to the list needs a
        // section of the same name plus ".TrueType".
        LPSTR files = FindInfSection(inf_, (font + ".TrueType").c_str());
        ASSERT_NE(files, nullptr) << font;
        std::string file, face;
        ASSERT_TRUE(InfField(files, 1, file));
        ASSERT_TRUE(InfField(files, 2, face));
        // The file must carry "2:", matching the fonts disk checked above, and the face name "0:".
        EXPECT_EQ(file.substr(0, 2), "2:") << font;
        EXPECT_EQ(face.substr(0, 2), "0:") << font;
    }
    EXPECT_EQ(n, 2);
    // [DeleteIni]: a switch line, then entries of the INI editor's form.
    LPSTR del = FindInfSection(inf_, "DeleteIni");
    ASSERT_NE(del, nullptr);
    // Entries start with '2', so the first line must not, or it could be taken for an entry.
    EXPECT_NE(del[0], '2');
    std::string sw;
    ASSERT_TRUE(InfField(del, 1, sw));
    EXPECT_EQ(sw.substr(0, 2), "5:");
    // Starts at the second line, since the first is the switch line.
    for (LPSTR e = NextInfLine(del); e; e = NextInfLine(e)) {
        std::string spec, comment;
        EXPECT_EQ(e[0], '2');
        EXPECT_TRUE(InfField(e, 5, comment)) << e;
    }
    EXPECT_EQ(CountInfLines(FindInfSection(inf_, "WIN.INI")), 3) << "three lines per model";
}

TEST_F(KitSetupFiles, EveryLanguageLineInstallsTheModelWithItsFiles) {
    LPSTR man = FindInfSection(nullptr, "Manufacturer");
    ASSERT_NE(man, nullptr);
    std::string plain;
    // Field 0 fails on this plain line, although field 1 of the same line can be read in the next
    // test.
    EXPECT_FALSE(InfField(man, 0, plain)) << "a plain manufacturer line first";
    // The tags name the six languages of the installers.
    const char* names[] = {"Engl", "Fran", "Deut", "Nede", "Nors", "Sven"};
    int line = 1;
    for (LPSTR l = NextInfLine(man); l; l = NextInfLine(l), ++line) {
        std::string label;
        ASSERT_TRUE(InfField(l, 0, label));
        // The four characters after the bracket identify the language, so the order of the lines
        // is checked too.
        const auto open = label.find('(');
        ASSERT_NE(open, std::string::npos) << label;
        EXPECT_EQ(label.substr(open + 1, 4), names[line - 1]) << label;

        // Without this the records of the previous language would stay in front, and index 0 below
        // would not be this language's first file.
        ResetFileList();
        // The model table is filled first; the section is then read for entry 0 of it.
        ASSERT_EQ(FillModelTable(0, man, line), 1) << label;
        EXPECT_STREQ(CurrentInfReader().models[0].szName, "Varnock KT-9050K series");
        ASSERT_EQ(ReadModelSection(0, man, line, 0), 1) << label;
        const InfReader& r = CurrentInfReader();
        EXPECT_STREQ(r.files[0].szName, "MORVEXA.drv");
        EXPECT_EQ(record_type(r.files[0]), kTypeSystem);
        EXPECT_TRUE(date_flag(r.files[0]));
        // The key buffer is a memory handle and has to be locked for reading. Its 14 bytes are
        // "0", a NUL, the eleven characters of the driver name and a NUL; the explicit length
        // keeps the embedded NULs in the comparison.
        EXPECT_EQ(std::string(static_cast<const char*>(win::LocalLock(r.driver_keys)), 14),
                  std::string("0\0MORVEXA.drv\0", 14));
        win::LocalUnlock(r.driver_keys);
        // Collects the kinds of record, whatever their order or number.
        std::set<char> types;
        for (int i = 0; i < FileRecordCount(); ++i) types.insert(record_type(r.files[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(types.count(kTypeVxd)) << "bi-di.386";
        EXPECT_TRUE(types.count(kTypeProfile)) << "colour profiles";
        EXPECT_TRUE(types.count(kTypeSkip)) << "the demo file waits for the demo step";
        // A renamed file is expected for the Dutch line and for no other.
        EXPECT_EQ(types.count(kTypeRenamed), label.find("Nederlands") != std::string::npos ? 1u : 0u) << label;
    }
    // The counter started at 1, so six language lines leave it at 7.
    EXPECT_EQ(line, 7);
    EXPECT_EQ(user_boxes(), "");

    // ZANDRIS: the "31" lists first; Windows 3.1 keeps its parallel-port driver.
    InfReader& r = CurrentInfReader();
    // The reader is switched to the 16-bit build after the loop, so the language checks above run
    // with its initial settings.
    r.build = InfBuild::win16;
    r.language_monitor_31 = true;
    // The list still holds the records of the last language and must be emptied before this read.
    ResetFileList();
    ASSERT_EQ(ReadModelSection(0, man, 1, 0), 1);
    // Looks through the whole list, since the name must be absent at any position.
    for (int i = 0; i < FileRecordCount(); ++i) EXPECT_STRNE(r.files[static_cast<std::size_t>(i)].szName, "lpt.bz");
    EXPECT_EQ(user_boxes(), "");
}

TEST_F(KitSetupFiles, NamesArePlainAndExactExtensionsAreLowerCase) {
    for (LPSTR l = FindInfSection(nullptr, "SourceDisksFiles"); l; l = NextInfLine(l)) {
        std::string name;
        ASSERT_TRUE(InfField(l, 0, name));
        EXPECT_TRUE(IsPlainFileName(name.c_str())) << name;
        const auto dot = name.find('.');
        ASSERT_NE(dot, std::string::npos) << name;
        const std::string ext = name.substr(dot + 1);
        // The installers compare drv, 386, prn and exe exactly.
        for (const char* exact : {"drv", "386", "prn", "exe"})
            if (upper(ext) == upper(exact)) {
                // The outer test ignores case, so "DRV" gets this far and fails here; other
                // extensions may be spelled freely.
                EXPECT_EQ(ext, exact) << name;
            }
    }
    // The model's install section names the driver's main file first.
    EXPECT_STREQ(FindInfSection(nullptr, "KT9050K"), "DriverFile=MORVEXA.drv");
    EXPECT_STREQ(FindInfSection(nullptr, "KT9050K.NLD"), "DriverFile=MORVEXA.drv");
    // The first line of [Manufacturer] leads to the model as well (the
    // installers' "already installed" test).
    std::string list;
    // Field 1 of the plain line is the name of the section that lists the models.
    ASSERT_TRUE(InfField(FindInfSection(nullptr, "Manufacturer"), 1, list));
    LPSTR model = FindInfSection(nullptr, list.c_str());
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model, "\"Varnock KT-9050K series\"=KT9050K");
    // A group per language with the kit's programs and the uninstall item.
    std::set<std::string> on_disks;
    // Names are gathered in upper case first, so the program check below does not depend on
    // spelling.
    for (LPSTR l = FindInfSection(nullptr, "SourceDisksFiles"); l; l = NextInfLine(l)) {
        std::string name;
        InfField(l, 0, name);
        on_disks.insert(upper(name));
    }
    for (const char* code : {"ENU", "FRC", "DEU", "NLD", "NOR", "SVE"}) {
        LPSTR g = FindInfSection(nullptr, (std::string("PROGMAN.GROUPS.") + code).c_str());
        ASSERT_NE(g, nullptr) << code;
        std::string section;
        // The group line leads on to a second section, which holds the items themselves.
        ASSERT_TRUE(InfField(g, 1, section));
        int uninstall = 0;
        for (LPSTR item = FindInfSection(nullptr, section.c_str()); item; item = NextInfLine(item)) {
            std::string command, argument;
            ASSERT_TRUE(InfField(item, 2, command)) << item;
            // Guarantees that the first character can be read and that something is left after the
            // five skipped below.
            ASSERT_GT(command.size(), 5u) << item;
            if (command[0] == '6') {
                // The installer itself, with the private INI in the Windows directory.
                ++uninstall;
                ASSERT_TRUE(InfField(item, 3, argument)) << item;
                EXPECT_EQ(argument.substr(5), "VKINST.INI") << "the file name at the sixth character";
            } else {
                EXPECT_EQ(command[0], '3') << item;
                // Cutting five characters leaves the file name, which must be among the files
                // listed for the disks.
                EXPECT_TRUE(on_disks.count(upper(command.substr(5)))) << command << " is on a disk";
            }
        }
        // Exactly one per language: none would leave the kit without a way to remove it, and two
        // would show the item twice.
        EXPECT_EQ(uninstall, 1) << code;
    }
}

// Every source file of a disk file, where the build made it.
fs::path source_of(const std::string& name) {
    // The directories are searched in this order and the first match wins, so a built module comes
    // before a staged file of the same name.
    for (const fs::path& dir : {fs::path(KIT_MODULES_DIR), fs::path(KIT_STAGE_DIR) / "SYSTEM",
                                fs::path(KIT_STAGE_DIR) / "SYSTEM" / "COLOR", fs::path(KIT_GEN_DIR)})
        if (auto p = find_in(dir, name); !p.empty()) return p;
    // The fonts are not looked up by name: each has a fixed path of its own.
    if (upper(name) == "DJVSANS.TTF") return KIT_FONT_SANS;
    if (upper(name) == "DJVMONO.TTF") return KIT_FONT_MONO;
    // An empty path tells the caller that no source is known, and the test then fails with the
    // file's name.
    return {};
}

TEST_F(KitSetupFiles, TheDisksHoldEveryListedFileExpandingToItsModule) {
    const fs::path disks = KIT_DISKS_DIR;
    ASSERT_TRUE(fs::is_directory(disks / "DISK1")) << "the build makes the disks";
    // The layer reads the disks through drive A, so each disk is a directory below its root.
    ASSERT_TRUE(win::tree::map_drive('A', disks));
    std::set<std::string> listed;
    std::set<int> used;
    for (LPSTR l = FindInfSection(nullptr, "SourceDisksFiles"); l; l = NextInfLine(l)) {
        std::string name, disk;
        InfField(l, 0, name);
        InfField(l, 1, disk);
        listed.insert(upper(name));
        // The disk number is a single digit; '2' - '0' gives 2.
        const int d = disk[0] - '0';
        used.insert(d);
        const fs::path dir = disks / kit::disks::disk_dir(d);
        // Files that stay plain are looked up under their full name, and their contents are not
        // compared here.
        if (kit::disks::stays_plain(name)) {
            EXPECT_FALSE(find_in(dir, name).empty()) << name << " stays plain on disk " << d;
            continue;
        }
        // A packed file has its last character replaced by '_', so lpt.bz is stored as lpt.b_.
        std::string packed = name;
        packed.back() = '_';
        const fs::path file = find_in(dir, packed);
        // Must hold before the header byte is read below, as a missing file would give an empty
        // string.
        ASSERT_FALSE(file.empty()) << packed << " on disk " << d;
        const fs::path source = source_of(name);
        ASSERT_FALSE(source.empty()) << name;
        const std::string want = host_bytes(source);
        std::vector<win::BYTE> got;
        const std::string dos = "A:\\" + kit::disks::disk_dir(d) + "\\" + file.filename().string();
        ASSERT_TRUE(win::lz::expand_file(dos.c_str(), got)) << dos;
        EXPECT_TRUE(std::string(got.begin(), got.end()) == want) << name << ": the layer's expansion";
        std::string out;
        // A second expander has to give the same bytes, so the check does not rest on the layer's
        // own code alone.
        EXPECT_EQ(kit::test::run_program({"/usr/bin/msexpand"}, &out, file.string()), 0) << name;
        EXPECT_TRUE(out == want) << name << ": msexpand";
        // The compressed header keeps the character lost from the name at offset 9, for lpt.b_ a
        // 'z'.
        EXPECT_EQ(host_bytes(file)[9], name.back()) << name << ": the replaced character";
    }
    // Tag files.
    for (int d : used) {
        // Each disk in use needs its tag file, whose name is the second field of the disk's line.
        std::string tag;
        ASSERT_TRUE(InfField(FindInfSection(inf_, ("DISK" + std::to_string(d)).c_str()), 2, tag)) << d;
        EXPECT_FALSE(find_in(disks / kit::disks::disk_dir(d), tag).empty()) << tag;
    }
    // Every module the build makes goes on a disk, except the layer's own
    // programs, which say so in their version information.
    for (const auto& e : fs::directory_iterator(KIT_MODULES_DIR)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        // Copied into the tree because the version calls take a DOS path. The same name is used
        // again for each module.
        plant("C:\\MODULE.BIN", host_bytes(e.path()));
        win::DWORD h = 0;
        // A module without version information gives size 0 and an empty buffer. It then counts as
        // an ordinary module and must be listed.
        std::vector<win::BYTE> info(win::GetFileVersionInfoSize("C:\\MODULE.BIN", &h));
        void* company = nullptr;
        win::UINT16 n = 0;
        // The conditions run in order, so the company name is read once the earlier calls have
        // succeeded.
        if (!info.empty() &&
            win::GetFileVersionInfo("C:\\MODULE.BIN", h, static_cast<win::DWORD>(info.size()), info.data()) &&
            win::VerQueryValue(info.data(), "\\StringFileInfo\\040904E4\\CompanyName", &company, &n) &&
            std::string(static_cast<const char*>(company)) == "Kit system stand-in")
            continue;
        EXPECT_TRUE(listed.count(upper(name))) << name << " is made by the build but on no disk";
    }
    // The launcher lies plain on disk 1, beside both installers it may pick
    // (INSTALL.INF's [EXECUTE] and [EXECUTE32] and ".exe", or their '_' form).
    EXPECT_FALSE(find_in(disks / "DISK1", "PERLOMA.EXE").empty());
    // The section's first line gives the name without extension: zandris becomes zandris.exe, or
    // zandris.ex_ when packed. Either form will do.
    for (const char* section : {"EXECUTE", "EXECUTE32"}) {
        const std::string name = first_line(section) + ".exe";
        std::string packed = name;
        packed.back() = '_';
        EXPECT_TRUE(!find_in(disks / "DISK1", name).empty() || !find_in(disks / "DISK1", packed).empty()) << name;
    }
    // The disk copy of INSTALL.INF carries figures instead of placeholders.
    const std::string installed = host_bytes(disks / "DISK1" / "INSTALL.INF");
    EXPECT_EQ(installed.find('@'), std::string::npos);
    // Loaded from the finished disk and separate from the text the fixture holds, so it is freed
    // here and not in TearDown.
    win::LPSTR disk_inf = LoadInfFile("A:\\DISK1\\INSTALL.INF");
    ASSERT_NE(disk_inf, nullptr);
    // The conversion stops at the first character that is not a digit, so the figure has to lead
    // the line.
    const int kb = std::atoi(FindInfSection(disk_inf, "NEEDED.DiskSpace"));
    EXPECT_GT(kb, 500) << "the driver files' kilobytes";
    FreeInfText(disk_inf);
    // lpt.bz expands to an LE driver of 4.0.0.951 once its "BZ" is "MZ" again.
    std::vector<win::BYTE> lpt;
    // Two rounds of compression: lpt.b_ expands to lpt.bz, which is itself a packed file and is
    // expanded again below.
    ASSERT_TRUE(win::lz::expand_file("A:\\DISK1\\lpt.b_", lpt));
    plant("C:\\WINDOWS\\SYSTEM\\lpt.bz", std::string(lpt.begin(), lpt.end()));
    std::vector<win::BYTE> vxd;
    ASSERT_TRUE(win::lz::expand_file("C:\\WINDOWS\\SYSTEM\\lpt.bz", vxd));
    ASSERT_GE(vxd.size(), 2u);
    EXPECT_EQ(vxd[0], 'B');
    EXPECT_EQ(vxd[1], 'Z');
    // One byte is enough, as the 'Z' is already in place.
    vxd[0] = 'M';
    // Written back to the tree since the version calls read from a file and not from memory.
    plant("C:\\WINDOWS\\SYSTEM\\LPTNEW.VXD", std::string(vxd.begin(), vxd.end()));
    win::DWORD h = 0;
    std::vector<win::BYTE> block(win::GetFileVersionInfoSize("C:\\WINDOWS\\SYSTEM\\LPTNEW.VXD", &h));
    // An empty block would mean that no version information was found in the patched driver.
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(win::GetFileVersionInfo("C:\\WINDOWS\\SYSTEM\\LPTNEW.VXD", h, static_cast<win::DWORD>(block.size()),
                                        block.data()));
    void* p = nullptr;
    win::UINT16 len = 0;
    // The path "\\" asks for the root block, the fixed part with the version numbers.
    ASSERT_TRUE(win::VerQueryValue(block.data(), "\\", &p, &len));
    const auto* f = static_cast<const win::VS_FIXEDFILEINFO*>(p);
    // Each half holds two 16-bit numbers: 0x00040000 is 4 and 0, and 951 is 0 and 951.
    EXPECT_EQ(f->dwFileVersionMS, 0x00040000u);
    EXPECT_EQ(f->dwFileVersionLS, 951u);
}

}  // namespace
