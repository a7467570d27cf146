// The setup-file reader: the line block byte by byte, section, key and field
// lookups, and the model table, file list and driver key list built from a
// driver setup file, with the errors a damaged or hostile file gives.
#include "install/setupinf/setupinf.h"

#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/module/container.h"
#include "platform/module/module.h"
#include "platform/user/layer.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace setupinf;
namespace user = win::user;

// The reader asks for its messages by number through a hook, and SetUp points that hook here.
// Tests build their expected boxes from this same function, so they check which number was asked
// for and how the texts are joined. A number not listed gives "?", which then shows up in the
// compared box text.
std::string english(WORD id) {
    switch (id) {
    case 131: return "Cannot read the information file.";
    case 133: return "Not enough memory to run the Installation program.";
    case 135: return "This driver cannot be installed because it is currently being used by Windows.\n\n";
    case 137:
        return "Wait until Windows is finished using the driver, or close the application that is using the driver, "
               "and then try again.";
    case 163: return "Warning";
    case 238:
        return "The English driver has been installed.\nTo select another language, please reinstall the driver by "
               "using 'Add Printer' in 'Control Panel'.";
    }
    return "?";
}

// Fixture for all the tests below. The reader keeps its state in one object reached through
// CurrentInfReader(), so whatever a test loads or builds there has to be undone in TearDown. Only
// the current text is freed for a test; a text that never became current must be freed by the test
// that loaded it.
class SetupInf : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        user::SetFailureHandler([](const std::string&) {});
        user::SetAnswerMode(user::AnswerMode::lenient);
        CurrentInfReader().text = &english;
    }
    void TearDown() override {
        ResetFileList();
        InfReader& r = CurrentInfReader();
        // LocalFree returns 0 when it succeeds, so the assignment frees the block and clears the
        // handle in one step. A handle left in the reader would point at freed memory.
        if (r.driver_keys) r.driver_keys = win::LocalFree(r.driver_keys);
        while (r.current) FreeInfText();
        user::TakeFailures();
        WindowsTest::TearDown();
    }

    // The block of a file's bytes, up to and with its end mark.
    std::string block_of(const std::string& bytes) {
        plant("C:\\T.INF", bytes);
        LPSTR t = LoadInfFile("C:\\T.INF");
        if (t == nullptr || t == InfEmptyFile()) return "<none>";
        // The block is full of NULs, so strlen cannot measure it. The scan can stop at the first
        // 1Ah, because bytes of that value in the file are dropped at load and only the end mark
        // is left.
        std::size_t n = 0;
        while (t[n] != '\x1A') ++n;
        std::string s(t, n + 1);
        FreeInfText(t);
        return s;
    }

    // Plants a file and loads it, leaving the text loaded for the test to use. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value, so a failed load is
    // reported but the test goes on.
    LPSTR load(const std::string& bytes, const char* path = "C:\\T.INF") {
        plant(path, bytes);
        LPSTR t = LoadInfFile(path);
        EXPECT_NE(t, nullptr);
        EXPECT_NE(t, InfEmptyFile());
        return t;
    }

    // Flattens each message box to "caption|text". A box with no caption therefore begins with
    // "|". The prompts pile up over a whole test, so a comparison with this list also covers boxes
    // raised by earlier steps.
    static std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& p : user::Prompts()) out.push_back(p.caption + "|" + p.text);
        return out;
    }

    // Puts a file record on one line: type byte, disk digit, colon, source name. The type is a
    // digit whose top bit serves as the date flag, so '1' (31h) with the flag is B1h. Expected
    // values are written as "\xB1" "1:..." in two pieces, since a hex escape would otherwise
    // swallow the digit after it.
    static std::string record_bytes(int i) {
        const CopyFileRecord& r = CurrentInfReader().files[static_cast<std::size_t>(i)];
        std::string s;
        s += static_cast<char>(r.bType);
        s += r.cDisk;
        s += r.cColon;
        s += r.szName;
        return s;
    }

    // Joins the names held in the reader's target name block, each followed by "|". The block is a
    // run of NUL-ended strings closed by an empty one, and a zero handle means that no line so far
    // renamed its file.
    static std::string target_names() {
        const HLOCAL h = CurrentInfReader().target_names;
        if (h == 0) return "<none>";
        const char* p = static_cast<const char*>(win::LocalLock(h));
        std::string s;
        while (*p) {
            s += p;
            s += '|';
            p += std::strlen(p) + 1;
        }
        win::LocalUnlock(h);
        return s;
    }
};

using std::string_literals::operator""s;

// Pins the exact layout that the lookups walk over: each line becomes a NUL-ended string, comments
// and blank lines go, and blanks outside quotes are dropped.
TEST_F(SetupInf, TheLineBlockIsByteExact) {
    const std::string file =
        "; a comment as the first line\r\n"
        "[Strings]\r\n"
        "key = \"a value\" ; trailing comment\r\n"
        "plain = a value\n"
        "semi=\"x;y\"\r\n"
        "\r\n"
        "   \t\r\n"
        "; a comment line inside\r\n"
        "  tabbed\t=\t\"t\tq\"\n"
        "[Next]\n"
        "last=line";
    // A header that follows other text has an extra NUL before it, while one at the very start has
    // none, as the short blocks below show. Quotes keep blanks but not semicolons: semi="x;y" is
    // cut to semi="x. The s suffix matters, because a plain literal would end at its first NUL.
    const std::string expected =
        "\0\0[Strings]\0key=\"a value\"\0plain=avalue\0semi=\"x\0tabbed=\"t\tq\"\0\0[Next]\0last=line\0\0\x1A"s;
    EXPECT_EQ(block_of(file), expected);

    // A last line with its line feed ends with one NUL more.
    EXPECT_EQ(block_of("[A]\nk=v\n"), "[A]\0k=v\0\0\0\x1A"s);
    EXPECT_EQ(block_of("[A]\nk=v"), "[A]\0k=v\0\0\x1A"s);
    // NUL and 1Ah bytes of the file end nothing: they are dropped.
    EXPECT_EQ(block_of("[A]\nk=v\0w\x1Ax\n\x1A"s), "[A]\0k=vwx\0\0\0\x1A"s);
    // A quote left open ends with its line.
    EXPECT_EQ(block_of("a=\"x y\nb = c\n"), "a=\"x y\0b=c\0\0\0\x1A"s);
}

TEST_F(SetupInf, LookupsOfSectionsKeysAndFields) {
    // The sections are laid out to sit close to a wrong answer: PATHX comes before PATH, [Empty]
    // is followed at once by another header, [A.B] has a dot in its name, and [Last] ends the text
    // with no line after it.
    LPSTR t = load(
        "[Manufacturer]\n\"Varnock (English)\"=VK.ENU\nVarnock(Deutsch)=VK.DEU\n"
        "[Empty]\n[Strings]\nkey = \"a value\"\nlist=a,\"b,c\",d\nquoted=\" x \"\nPATHX=no\nPATH=\n"
        "eq=a=b\n[PRINTERDRIVER]\nPATH=DRIVERS\n[A.B]\nC=two dots\n"
        "[under_]\nk=1\n[Last]");
    EXPECT_EQ(t, CurrentInfReader().current) << "the first text loaded becomes current";

    struct Case {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    };
    const Case keys[] = {
        {"Strings", "key", true, "a value"},          // blanks and quotes trimmed
        {"strings", "KEY", true, "a value"},          // names are case-blind
        {"Strings", "list", true, "a,\"b,c\",d"},     // verbatim with ',' outside quotes
        {"Strings", "quoted", true, "x"},             // quotes and blanks off both ends
        {"Strings", "PATH", true, ""},                // present and empty; PATHX is no match for PATH
        {"Strings", "PAT", false, ""},                // a key is no prefix of a longer key
        {"Strings", "eq", true, "a=b"},               // verbatim with '='
        {"Empty", "x", false, ""},                    // an empty section is no section
        {"Last", "x", false, ""},                     // a header as the last line
        {"Missing", "x", false, ""},                  //
        {"under\x7F", "k", true, "1"},                // bit 5 pairs '_' with DEL
        {"MANUFACTURER", "\"Varnock (English)\"", true, "VK.ENU"},
    };
    for (const Case& c : keys) {
        // The buffer starts as "junk" so that a failed lookup has to empty it; leaving it
        // untouched would fail the string check.
        char out[64] = "junk";
        // A null text means the current one, which is why the load above must have filled the
        // current slot first.
        EXPECT_EQ(GetSectionKeyValue(nullptr, c.section, c.key, out, sizeof out), c.found ? 1 : 0) << c.key;
        EXPECT_STREQ(out, c.value) << c.section << "." << c.key;
    }
    EXPECT_EQ(FindInfSection(t, "Empty"), nullptr);
    EXPECT_EQ(FindInfSection(t, "Last"), nullptr);
    EXPECT_EQ(FindInfSection(t, "Strin"), nullptr) << "']' must follow the name";
    ASSERT_NE(FindInfSection(t, "manufacturer"), nullptr);
    EXPECT_EQ(CountInfLines(FindInfSection(t, "Manufacturer")), 2);
    // The six are key, list, quoted, PATHX, PATH and eq. A key with no value still counts as a
    // line.
    EXPECT_EQ(CountInfLines(FindInfSection(t, "Strings")), 6) << "counting stops before the next header";

    char out[32];
    // The name is given as section, dot, key. Splitting at the last dot makes "A.B.C" the key C in
    // [A.B]; splitting at the first would look for B.C in [A].
    EXPECT_EQ(GetInfKeyValue("PRINTERDRIVER.PATH", out, sizeof out), 1);
    EXPECT_STREQ(out, "DRIVERS");
    EXPECT_EQ(GetInfKeyValue("A.B.C", out, sizeof out), 1) << "split at the last dot";
    EXPECT_STREQ(out, "twodots");  // blanks outside quotes went at load
    EXPECT_EQ(GetInfKeyValue("NODOT", out, sizeof out), 0);
    // The size includes the closing NUL, so 4 leaves room for three characters. A value that was
    // cut still counts as found and returns 1.
    EXPECT_EQ(GetSectionKeyValue(nullptr, "Strings", "key", out, 4), 1);
    EXPECT_STREQ(out, "a v") << "cut to the buffer";

    struct Field {
        const char* line;
        int n;
        bool found;
        const char* value;
    };
    // Field 0 is the part before '=' and exists only if '=' is the first separator on the line.
    // After that both '=' and ',' separate fields, so "a=b=c" has c as field 2. An empty field is
    // found with an empty value, while a field past the end is not found, and callers can tell the
    // two apart by the result.
    const Field fields[] = {
        {"a=b,\"c,d\" , e", 0, true, "a"},
        {"a=b,\"c,d\" , e", 1, true, "b"},
        {"a=b,\"c,d\" , e", 2, true, "c,d"},  // quotes protect the separator and are dropped
        {"a=b,\"c,d\" , e", 3, true, "e"},
        {"a=b,\"c,d\" , e", 4, false, ""},
        {"x,y", 0, false, ""},  // the first separator is not '=': no field 0
        {"x,y", 1, true, "x"},
        {"x,y", 2, true, "y"},
        {"MORVEXA.drv", 0, false, ""},
        {"MORVEXA.drv", 1, true, "MORVEXA.drv"},
        {"k=", 1, true, ""},
        {"k=", 2, false, ""},
        {"\"Varnock (English)\"=VK.ENU", 0, true, "Varnock (English)"},
        {"a=b=c", 2, true, "c"},
    };
    for (const Field& f : fields) {
        char buf[32] = "junk";
        EXPECT_EQ(GetInfField(f.line, f.n, buf, sizeof buf), f.found ? 1 : 0) << f.line << " " << f.n;
        EXPECT_STREQ(buf, f.value) << f.line << " " << f.n;
    }

    // The walk through a section.
    LPSTR line = FindInfSection(nullptr, "Manufacturer");
    EXPECT_STREQ(line, "\"Varnock (English)\"=VK.ENU");
    // The walk stays inside its section: after the second line it gives null, although more
    // sections follow in the same text.
    line = NextInfLine(line);
    EXPECT_STREQ(line, "Varnock(Deutsch)=VK.DEU");
    EXPECT_EQ(NextInfLine(line), nullptr);
}

TEST_F(SetupInf, UnreadableFilesAndTheCurrentSlot) {
    plant("C:\\EMPTY.INF", "");
    // A file that exists but gives no usable text yields the marker, and a file that cannot be
    // opened yields null. Neither takes the current slot, as the check after the size loop shows.
    EXPECT_EQ(LoadInfFile("C:\\EMPTY.INF"), InfEmptyFile());
    EXPECT_EQ(LoadInfFile("C:\\MISSING.INF"), nullptr);
    // Lengths that a 16-bit count would wrap are refused, not read in part.
    for (std::size_t size : {65536u, 70000u}) {
        // The header line is 4 bytes, so the file has exactly the wanted length. In 16 bits 65,536
        // would wrap to 0 and 70,000 to 4,464, which would look like a short, readable file.
        plant("C:\\BIG.INF", "[A]\n" + std::string(size - 4, 'x'));
        EXPECT_EQ(LoadInfFile("C:\\BIG.INF"), InfEmptyFile()) << size;
    }
    EXPECT_EQ(CurrentInfReader().current, nullptr);

    // The block of a file near the limit still fits a local block of 64 KB.
    win::memory_config().local_heap_bytes = 0x20000;
    // The two short lines take 8 bytes, so the file is 65,000 bytes long, just under the limit
    // tested above.
    plant("C:\\FULL.INF", "[A]\nk=v\n" + std::string(65000 - 8, 'x'));
    LPSTR full = LoadInfFile("C:\\FULL.INF");
    ASSERT_NE(full, nullptr);
    ASSERT_NE(full, InfEmptyFile());
    EXPECT_EQ(CurrentInfReader().current, full);
    char v[8];
    EXPECT_EQ(GetSectionKeyValue(nullptr, "A", "k", v, sizeof v), 1);

    // A second text is not current while the first is.
    LPSTR other = load("[B]\nx=1\n", "C:\\OTHER.INF");
    // A load fills the current slot only when it is empty. The second text can still be searched,
    // but only by passing its pointer.
    EXPECT_EQ(CurrentInfReader().current, full);
    EXPECT_EQ(GetSectionKeyValue(nullptr, "B", "x", v, sizeof v), 0);
    EXPECT_EQ(GetSectionKeyValue(other, "B", "x", v, sizeof v), 1);
    // Freeing the current text empties the slot and does not promote the other text, so that one
    // needs its own call with its pointer.
    FreeInfText();
    EXPECT_EQ(CurrentInfReader().current, nullptr);
    FreeInfText(other);

    // Short memory: 0 for the read buffer and for the block.
    for (int nth : {1, 2}) {
        // The first allocation is the read buffer and the second is the block. When the second
        // fails the first has already been made and must be given back, which the resource check
        // at the end covers.
        win::memory_faults().local_alloc.fail_nth(nth);
        EXPECT_EQ(LoadInfFile("C:\\OTHER.INF"), nullptr) << nth;
        win::memory_faults().clear();
    }
    EXPECT_EQ(new_resources(), "");
}

// A driver setup file with one list per extension rule.
const char kOemSetup[] =
    "[Manufacturer]\n"
    "\"Varnock\"\n"
    "\"Varnock (English)\"=VK.ENU\n"
    "\"Varnock (Nederlands)\"=VK.NLD\n"
    "[VK.ENU]\n"
    "\"Varnock KT-9050K series\"=KT9050K,extra\n"
    "[VK.NLD]\n"
    "\"Varnock KT-9050K series\"=KT9050K.NL\n"
    "M2=x\nM3=x\nM4=x\nM5=x\nM6=x\nM7=x\n"
    "[VK.ENU31]\n"
    "\"Varnock KT-9050K 31\"=KT9050K31\n"
    "[KT9050K]\n"
    "DriverFile=MORVEXA.drv\n"
    "DefaultDataType=RAW\n"
    "CopyFiles=DRIVER,PROGRAMS,LIBS,DATA\n"
    "LanguageMonitor=\"VK Monitor,vkmon.dll\"\n"
    "PrintProcessor=vkproc,vkproc.dll\n"
    "[KT9050K.NL]\n"
    "DriverFile=MORVEXA.drv\n"
    "CopyFiles=LIBS.NL\n"
    "[KT9050K31]\n"
    "DriverFile=MORVEXA.drv\n"
    "CopyFiles=DRIVER\n"
    "[DRIVER]\nMORVEXA.drv\nbi-di.386\n"
    "[DRIVER31]\nMORVEXA.drv\n"
    "[PROGRAMS]\nVKSTATUS.exe\nDEMO.prn\n"
    "[LIBS]\nMORVEXLX.DLL\nvkmon.dll\n"
    "[LIBS.NL]\nFELDLEXA.DLL,FELDLEXB.DLL\nMORVEXLX.DLL\n"
    "[DATA]\nsrgb.icm\nother.dat\nMORVEXLX.DLL\n"
    "[Printer1]\nLanguageMonitor=\"VK Monitor,VKMON.DLL\"\n"
    "[SourceDisksFiles]\n"
    "MORVEXA.drv=1\nbi-di.386=1\nVKSTATUS.exe=1\nDEMO.prn=1\nMORVEXLX.DLL=1\nvkmon.dll=1\n"
    "FELDLEXA.DLL=2\nsrgb.icm=2\nother.dat=2\n";

TEST_F(SetupInf, FileListRecordsByExtension) {
    load(kOemSetup);
    LPSTR man = FindInfSection(nullptr, "Manufacturer");
    ASSERT_EQ(ReadModelSection(0, man, 1, 0), 1);
    // Records keep the order of the lists and of the lines in them, and the digit before the colon
    // is the disk from [SourceDisksFiles]. The repeated MORVEXLX.DLL is not dropped: it gets a
    // record of type '0', so the count still matches the lines.
    const std::vector<std::string> want = {
        "\xB1" "1:MORVEXA.drv",  // drv: date flag
        "\xB2" "1:bi-di.386",    // 386: port driver with the date flag
        "11:VKSTATUS.exe",       // exe: in-use test only
        "01:DEMO.prn",           // prn: only the demo step copies it
        "11:MORVEXLX.DLL",       //
        "11:vkmon.dll",          // the language monitor's file while nobody holds it
        "72:srgb.icm",           // icm: colour profile
        "12:other.dat",          //
        "01:MORVEXLX.DLL",       // a source copied before: once only
    };
    ASSERT_EQ(FileRecordCount(), static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(record_bytes(static_cast<int>(i)), want[i]) << i;
    EXPECT_EQ(record_type(CurrentInfReader().files[0]), '1');
    EXPECT_TRUE(date_flag(CurrentInfReader().files[0]));
    EXPECT_EQ(target_names(), "<none>");
    EXPECT_TRUE(boxes().empty());

    // The same with setinf=0, the monitor's file held, and a second list build.
    ResetFileList();
    // This switch turns the .386 record from type '2' into type '3' and leaves its date flag set,
    // so B2h becomes B3h.
    CurrentInfReader().vxd_setinf_off = true;
    // The setup file writes vkmon.dll and the planted file is VKMON.DLL, so the in-use test has to
    // ignore case. Holding the file changes its record from type '1' to '0'.
    plant("C:\\WINDOWS\\SYSTEM\\VKMON.DLL", "x");
    ASSERT_TRUE(win::files::hold_file("C:\\WINDOWS\\SYSTEM\\VKMON.DLL"));
    ASSERT_EQ(ReadModelSection(0, man, 1, 0), 1);
    win::files::release_file("C:\\WINDOWS\\SYSTEM\\VKMON.DLL");
    EXPECT_EQ(record_bytes(1), "\xB3" "1:bi-di.386");
    EXPECT_EQ(record_bytes(5), "01:vkmon.dll") << "the monitor's file in use is left alone";
}

TEST_F(SetupInf, ModelsDriverNameAndKeyList) {
    load(kOemSetup);
    // The chosen driver name is written to this file, so the path must be set before
    // ReadModelSection runs.
    CurrentInfReader().private_ini = "C:\\WINDOWS\\VKINST.INI";
    LPSTR man = FindInfSection(nullptr, "Manufacturer");
    EXPECT_EQ(FillModelTable(0, man, 2), 5) << "seven model lines fill five entries";
    EXPECT_STREQ(CurrentInfReader().models[0].szName, "Varnock KT-9050K series");
    EXPECT_STREQ(CurrentInfReader().models[4].szName, "M5");
    EXPECT_EQ(CurrentInfReader().models[4].cChosen, '0');
    // The table is not wiped between fills. Entries from the Dutch list may remain behind the new
    // one, so readers must stop at the first empty name.
    EXPECT_EQ(FillModelTable(0, man, 1), 1);
    EXPECT_EQ(CurrentInfReader().models[1].szName[0], '\0') << "an empty name ends the table";

    ASSERT_EQ(ReadModelSection(0, man, 1, 0), 1);
    char v[64];
    win::GetPrivateProfileString("Install", "DriverName", "", v, sizeof v, "C:\\WINDOWS\\VKINST.INI");
    EXPECT_STREQ(v, "Varnock KT-9050K series");
    EXPECT_EQ(CurrentInfReader().driver_name, "Varnock KT-9050K series");
    const HLOCAL h = CurrentInfReader().driver_keys;
    ASSERT_NE(h, 0);
    // The block has a fixed size however little of it is used; a later test checks that a longer
    // list is refused.
    EXPECT_EQ(win::LocalSize(h), 1536);
    const char* keys = static_cast<const char*>(win::LocalLock(h));
    // Each entry is a number, NUL, the value, NUL and a carriage return, and 1Ah closes the list.
    // A key that the install section lacks keeps its number with an empty value, as 2 and 4 do
    // here, so the numbering never shifts.
    const std::string want =
        "0\0MORVEXA.drv\0\r1\0RAW\0\r2\0\0\r3\0VK Monitor,vkmon.dll\0\r4\0\0\r5\0vkproc,vkproc.dll\0\r\x1A"s;
    EXPECT_EQ(std::string(keys, want.size()), want);
    EXPECT_EQ(keys[want.size()], '\0');
    win::LocalUnlock(h);

    // The Dutch line copies the Dutch font installer library under the one name.
    ResetFileList();
    ASSERT_EQ(ReadModelSection(0, man, 2, 0), 1);
    // The line reads "FELDLEXA.DLL,FELDLEXB.DLL", target first and source second. The record holds
    // the source with type '6' for a renamed file, and the target goes to the name list. The disk
    // comes from the target's entry: only FELDLEXA.DLL is listed, with disk 2.
    EXPECT_EQ(record_bytes(0), "62:FELDLEXB.DLL");
    EXPECT_EQ(target_names(), "FELDLEXA.DLL|");

    // Missing pieces on the way.
    user::SetAnswerMode(user::AnswerMode::lenient);
    EXPECT_EQ(ReadModelSection(0, man, 2, 3), 0) << "M4's install section is missing";
    EXPECT_EQ(ReadModelSection(0, man, 5, 0), 0) << "no such language line";
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Error|Cannot read the information file.",
                                                 "Error|Cannot read the information file."}));
}

TEST_F(SetupInf, SilentRunFilterAndInUseTexts) {
    load(kOemSetup);
    InfReader& r = CurrentInfReader();
    r.silent = true;
    LPSTR man = FindInfSection(nullptr, "Manufacturer");
    ASSERT_EQ(ReadModelSection(0, man, 1, 0), 1);
    // List 1 keeps only the .386, list 3 only the .dll files, lists 2 and 4 whole.
    const std::vector<std::string> want = {"\xB2" "1:bi-di.386", "11:VKSTATUS.exe", "01:DEMO.prn", "11:MORVEXLX.DLL",
                                           "11:vkmon.dll", "72:srgb.icm", "12:other.dat", "01:MORVEXLX.DLL"};
    ASSERT_EQ(FileRecordCount(), static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(record_bytes(static_cast<int>(i)), want[i]) << i;

    // The driver held in a silent run: text 238, no caption, and failure.
    plant("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", "x");
    ASSERT_TRUE(win::files::hold_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV"));
    ResetFileList();
    // The driver being held stops the run even though a silent run would not copy it, so the
    // in-use test does not depend on the file having a record.
    EXPECT_EQ(ReadModelSection(0, man, 1, 0), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"|" + english(238)});

    // Not silent: texts 135 and 137 under "Warning".
    r.silent = false;
    ResetFileList();
    EXPECT_EQ(ReadModelSection(0, man, 1, 0), 0);
    win::files::release_file("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_EQ(user::Prompts().size(), 2u);
    EXPECT_EQ(user::Prompts()[1].caption, "Warning");
    EXPECT_EQ(user::Prompts()[1].text, english(135) + english(137));
    EXPECT_EQ(user::Prompts()[1].style, win::MB_OK | win::MB_ICONEXCLAMATION);
    // The driver file is still there but no longer held, and the other name does not exist. Both
    // count as not in use.
    EXPECT_EQ(IsFileInUse("MORVEXA.DRV"), 0);
    EXPECT_EQ(IsFileInUse("MISSING.DRV"), 0);
}

TEST_F(SetupInf, The16BitBuildsRules) {
    load(kOemSetup);
    InfReader& r = CurrentInfReader();
    r.build = InfBuild::win16;
    r.language_monitor_31 = true;
    LPSTR man = FindInfSection(nullptr, "Manufacturer");
    // "31" file lists first, falling back to the plain names; no .icm or .dll rule.
    ASSERT_EQ(ReadModelSection(0, man, 1, 0), 1);
    EXPECT_EQ(r.driver_keys, 0) << "no driver key list in the 16-bit build";
    // The first list comes from [DRIVER31], which has no bi-di.386, so there are eight records
    // instead of nine. The other three lists have no "31" form and use their plain sections. The
    // .icm file gets the ordinary type '1' here, not '7'.
    const std::vector<std::string> want = {"\xB1" "1:MORVEXA.drv", "11:VKSTATUS.exe", "01:DEMO.prn",
                                           "11:MORVEXLX.DLL",      "11:vkmon.dll",    "12:srgb.icm",
                                           "12:other.dat",         "01:MORVEXLX.DLL"};
    ASSERT_EQ(FileRecordCount(), static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(record_bytes(static_cast<int>(i)), want[i]) << i;

    // [WIN95SETUP] "1": the "31" model lists.
    r.win95_setup = true;
    EXPECT_EQ(FillModelTable(0, man, 1), 1);
    EXPECT_STREQ(r.models[0].szName, "Varnock KT-9050K 31");

    // In use means a module of that name is loaded.
    r.win95_setup = false;
    // In this build holding the file open is not what counts, so the test needs a real loadable
    // library whose module name is MORVEXA.
    auto lib = win::module::build_container({"MORVEXA", win::module::ModuleKind::Library, "", ""}, {});
    plant("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV", std::string(lib->begin(), lib->end()));
    const win::HINSTANCE h = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    // LoadLibrary reports failure with values below 32, so a check against zero would let an error
    // code through.
    ASSERT_GE(h, 32);
    ResetFileList();
    EXPECT_EQ(ReadModelSection(0, man, 1, 0), 0);
    win::FreeLibrary(h);
    ASSERT_EQ(user::Prompts().size(), 1u);
    EXPECT_EQ(user::Prompts()[0].text, english(135) + english(137));
}

TEST_F(SetupInf, HostileListsAreRefusedWithTheName) {
    const std::string long_name(141, 'L');
    struct Case {
        const char* what;
        std::string list;      // lines of [LIST]
        std::string disks;     // more lines of [SourceDisksFiles]
        std::string reported;  // the name after " strings = "
    };
    // Most of the bad names also have a disk entry, so that the refusal must come from the name
    // and not from a failed disk lookup. In the two-name lines one name is harmless and the other
    // is a path, which shows that target and source are both checked.
    std::vector<Case> cases = {
        {"backslash", "..\\WIN.INI\n", "..\\WIN.INI=1\n", "..\\WIN.INI"},
        {"slash", "a/b.dll\n", "a/b.dll=1\n", "a/b.dll"},
        {"drive", "C:AUTOEXEC.BAT\n", "", "C:AUTOEXEC.BAT"},
        {"dot dot", "..\n", "", ".."},
        {"renamed to a path", "..\\SYSTEM.INI,x.dll\n", "", "..\\SYSTEM.INI"},
        {"source is a path", "x.dll,C:\\x.dll\n", "x.dll=1\n", "C:\\x.dll"},
        {"no disk entry", "nodisk.dll\n", "", "nodisk.dll"},
        {"141 characters", long_name + "\n", long_name + "=1\n", long_name},
        {"control character", "a\x01.dll\n", "a\x01.dll=1\n", "a\x01.dll"},
    };
    {
        // Names F0 to F160 make 161 lines. The first 160 fill the table, so the one reported is
        // F160.DLL.
        Case many{"161 records", "", "", "F160.DLL"};
        for (int i = 0; i <= 160; ++i) {
            many.list += "F" + std::to_string(i) + ".DLL\n";
            many.disks += "F" + std::to_string(i) + ".DLL=1\n";
        }
        cases.push_back(many);
    }
    for (const Case& c : cases) {
        ResetFileList();
        while (CurrentInfReader().current) FreeInfText();
        load("[LIST]\n" + c.list + "[SourceDisksFiles]\n" + c.disks + "ok.dll=1\n");
        // Prompts from earlier cases are still in the list, so each case is measured from here and
        // must add exactly one box.
        const std::size_t before = user::Prompts().size();
        EXPECT_EQ(AddCopyFilesSection(0, "LIST", 0), 0) << c.what;
        ASSERT_EQ(user::Prompts().size(), before + 1) << c.what;
        EXPECT_EQ(user::Prompts().back().text, english(131) + "\n strings = " + c.reported) << c.what;
        EXPECT_EQ(user::Prompts().back().caption, "Error");
        EXPECT_EQ(user::Prompts().back().style, win::MB_OK | win::MB_ICONSTOP);
    }
    // 160 records fit.
    ResetFileList();
    FreeInfText();
    std::string list, disks;
    for (int i = 0; i < 160; ++i) {
        list += "F" + std::to_string(i) + ".DLL\n";
        disks += "F" + std::to_string(i) + ".DLL=1\n";
    }
    load("[LIST]\n" + list + "[SourceDisksFiles]\n" + disks);
    EXPECT_EQ(AddCopyFilesSection(0, "LIST", 1), 1);
    EXPECT_EQ(FileRecordCount(), 160);

    // Missing sections: the list's name, or none for [SourceDisksFiles].
    FreeInfText();
    ResetFileList();
    load("[LIST]\na.dll\n");
    const std::size_t before = user::Prompts().size();
    // A list that cannot be found is named in the message. When the list exists but
    // [SourceDisksFiles] does not, the text stands alone.
    EXPECT_EQ(AddCopyFilesSection(0, "NOLIST", 0), 0);
    EXPECT_EQ(AddCopyFilesSection(0, "LIST", 0), 0);
    EXPECT_EQ(user::Prompts()[before].text, english(131) + "\n strings = NOLIST");
    EXPECT_EQ(user::Prompts()[before + 1].text, english(131));
}

TEST_F(SetupInf, TargetNamesGrowAcrossSectionsAndKeyListsStayInBounds) {
    // One renamed line reserves 256 bytes; later sections append beyond them.
    std::string more, disks;
    for (int i = 0; i < 20; ++i) {
        const std::string target = std::string(100, static_cast<char>('A' + i)) + ".DLL";
        more += target + ",S" + std::to_string(i) + ".DLL\n";
        disks += target + "=1\n";
    }
    // Each long target is 104 characters and a NUL, so the twenty need 2,100 bytes on top of the 6
    // for T.DLL, far more than the first reservation. Names already stored must survive the
    // growth.
    load("[ONE]\nT.DLL,S.DLL\n[MORE]\n" + more + "[DRV]\nNEW.drv,OLD.drv\n[SourceDisksFiles]\nT.DLL=1\nNEW.drv=1\n" +
         disks);
    ASSERT_EQ(AddCopyFilesSection(0, "ONE", 0), 1);
    ASSERT_EQ(AddCopyFilesSection(0, "MORE", 1), 1);
    // A renamed driver keeps its date flag and its target name.
    ASSERT_EQ(AddCopyFilesSection(0, "DRV", 2), 1);
    // Record 0 comes from [ONE] and 1 to 20 from [MORE], so the driver is record 21: each call
    // adds to the records already there. B6h is type '6' (36h), a renamed file, with the date flag
    // set.
    EXPECT_EQ(record_bytes(21), "\xB6" "1:OLD.drv");
    std::string want = "T.DLL|";
    for (int i = 0; i < 20; ++i) want += std::string(100, static_cast<char>('A' + i)) + ".DLL|";
    EXPECT_EQ(target_names(), want + "NEW.drv|");
    EXPECT_EQ(FileRecordCount(), 22);

    // Memory short for the list: text 133.
    ResetFileList();
    win::memory_faults().local_alloc.fail_nth(1);
    EXPECT_EQ(AddCopyFilesSection(0, "ONE", 0), 0);
    win::memory_faults().clear();
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|" + english(133)});

    // A driver key list that would overflow its 1,536 bytes.
    FreeInfText();
    ResetFileList();
    // The help file name alone is 1,600 characters, longer than the whole key list block. The file
    // list is valid, so the failure comes from the key list, and the message names the install
    // section.
    load("[M]\nL=ML\n[ML]\n\"Model\"=INST\n[INST]\nCopyFiles=L\nHelpFile=" + std::string(1600, 'h') +
         "\n[L]\na.dll\n[SourceDisksFiles]\na.dll=1\n");
    EXPECT_EQ(ReadModelSection(0, FindInfSection(nullptr, "M"), 0, 0), 0);
    EXPECT_EQ(user::Prompts().back().text, english(131) + "\n strings = INST");
    // A model name over 119 characters.
    FreeInfText();
    // The earlier text was freed, so its section pointers are dead and [M] has to be looked up
    // again in the new text.
    load("[M]\nL=ML\n[ML]\n" + std::string(120, 'm') + "=INST\n[INST]\nCopyFiles=L\n[L]\na.dll\n[SourceDisksFiles]\na.dll=1\n");
    EXPECT_EQ(FillModelTable(0, FindInfSection(nullptr, "M"), 0), 0);
    EXPECT_EQ(user::Prompts().back().text, english(131) + "\n strings = " + std::string(120, 'm'));
}

// While a reader is bound, CurrentInfReader() and the calls that use it work on that one;
// unbinding brings back the default reader with its own state untouched.
TEST_F(SetupInf, EachProgramHasItsOwnReader) {
    InfReader mine;
    BindInfReader(&mine);
    load("[A]\nk=1\n");
    EXPECT_NE(mine.current, nullptr);
    UnbindInfReader();
    EXPECT_EQ(CurrentInfReader().current, nullptr);
    // FreeInfText works on the bound reader only, so mine has to be bound again to free its text.
    // It must be unbound before the test ends, because it is a local object and TearDown cleans up
    // only the default reader.
    BindInfReader(&mine);
    FreeInfText();
    UnbindInfReader();
    EXPECT_EQ(mine.current, nullptr);
}

}  // namespace
