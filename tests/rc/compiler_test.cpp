// The resource compiler: text conversion, the preprocessor, statements,
// defaults, errors with their place, determinism and the dumper.
#include "platform/include/winres.h"
#include "platform/module/templates.h"
#include "tests/module/fixture_module.h"
#include "tools/rc/dump.h"
#include "tools/rc/rc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace rc {
namespace {

using namespace win;
using namespace win::module;

// Each test feeds a resource script held in a string through the compiler and checks what comes
// out: resource bytes, error texts, the dump of a built module or generated source and dependency
// text. The fixture gives each test its own temporary directory and fresh options, so a test may
// add defines or write headers without touching the next one. Most tests run compile first, stop
// if the result is not ok, then pick out one resource by type and name and decode it with the
// module readers. The last test needs none of this and calls the code page converter directly.
class Compiler : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name is part of the path because the seed is the same for a whole run; without
        // the name, two tests running at once would share and delete each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("kit-rc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // Scripts include "platform/include/winres.h" relative to the source root, while the
        // script itself is placed in the temporary directory, so the root has to be on the search
        // path.
        options_.include_dirs.push_back(kit::test::source_root());
        options_.module.module_name = "T";
    }
    // GoogleTest calls this after a failed ASSERT too, so a test that stops halfway still removes
    // its directory.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The text is passed in memory; the path names the script in error messages and places it in
    // dir_, where the missing-file cases look in vain and where ids.h is found by the preprocessor
    // test.
    Result compile(const std::string& text) { return compile_text(text, (dir_ / "t.rc").string(), options_); }
    // The one resource of a type and name, or an empty vector.
    std::vector<BYTE> resource(const Result& r, WORD type, WORD name) {
        for (const auto& res : r.resources)
            if (res.type == ResName::number(type) && res.name == ResName::number(name)) return res.data;
        // A resource that exists but holds no data looks the same to the caller as an absent one.
        return {};
    }
    std::string string_of(const Result& r, WORD id) {
        // String tables are stored as blocks of 16 strings, and blocks are numbered from 1. Id 107
        // gives 107 / 16 + 1 = block 7 and slot 107 % 16 = 11.
        auto block = resource(r, RT_STRING, static_cast<WORD>(id / 16 + 1));
        auto s = string_from_block(block, id % 16);
        // The marker differs from an empty string, so a lookup that fails cannot pass where "" is
        // expected, as for id 5 in the first test.
        return s ? std::string(*s) : std::string("<none>");
    }
    // Returning an empty text when there is no error lets the error tests fail on their
    // comparisons instead of calling front() on an empty vector.
    std::string first_error(const Result& r) { return r.errors.empty() ? std::string() : r.errors.front(); }

    std::filesystem::path dir_;
    Options options_;
};

TEST_F(Compiler, StringsBecomeWindows1252WithEscapes) {
    // The script arrives as UTF-8, and the C++ literal adds its own layer of escaping: \\x1b here
    // is the escape \x1b in the script. Entry 2 also leaves out the comma after the id, and entry
    // 4 relies on adjacent strings being joined.
    const Result r = compile(
        "STRINGTABLE BEGIN\n"
        "  1, \"caf\xC3\xA9 \xE2\x82\xAC \xC5\xA0\"\n"
        "  2 \"\\x1b\\r\\n\\t\\\\\\\"\\0x\\101\"\n"
        "  3, \"say \"\"hi\"\"\"\n"
        "  4, \"joined \" \"text\"\n"
        "  5, \"\"\n"
        "END\n");
    ASSERT_TRUE(r.ok) << first_error(r);
    EXPECT_EQ(string_of(r, 1), "caf\xE9 \x80 \x8A");
    // The length is given because the seventh byte is NUL and would otherwise end the string. The
    // octal escape \0 stops at the x, and \101 is octal for 65, the letter A, which makes 9 bytes.
    EXPECT_EQ(string_of(r, 2), std::string("\x1b\r\n\t\\\"\0xA", 9));
    EXPECT_EQ(string_of(r, 3), "say \"hi\"");
    EXPECT_EQ(string_of(r, 4), "joined text");
    EXPECT_EQ(string_of(r, 5), "");
}

TEST_F(Compiler, ErrorsNameFileLineAndColumn) {
    const std::string file = (dir_ / "t.rc").string();
    const struct {
        const char* script;
        const char* where;  // ":line:col:"
        const char* message;
    } cases[] = {
        {"STRINGTABLE BEGIN\n 1, \"ok\"\n 2, \"x \xE2\x98\x83 y\"\nEND\n", ":3:8:", "Windows-1252"},
        {"STRINGTABLE BEGIN\n 1, \"a\"\n 1, \"b\"\nEND\n", ":3:2:", "duplicate string id 1"},
        {"STRINGTABLE BEGIN\n 1, \"\\q\"\nEND\n", ":2:6:", "unknown escape"},
        {"STRINGTABLE BEGIN\n 1, \"open\nEND\n", ":2:5:", "unterminated string"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n FOO \"x\", 1, 0, 0, 1, 1\nEND\n", ":3:2:", "unknown control statement"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n LTEXT \"x\", 1, 0, 0, 1, UNDEFINED_NAME\nEND\n", ":3:25:", "undefined name"},
        {"1 258 BEGIN 1 END\n1 258 BEGIN 2 END\n", ":2:1:", "duplicate resource"},
        {"#include \"nowhere.h\"\n", ":1:1:", "cannot find include file"},
        {"#if 1\n", ":2:1:", "#if without #endif"},
        {"#define F(x) x\n", ":1:1:", "function-like"},
        {"1 BITMAP \"missing.bmp\"\n", ":1:10:", "cannot find file"},
        {"\xC3\xA9 258 BEGIN END\n", ":1:1:", "unexpected character"},
        {"1 ACCELERATORS BEGIN \"ab\", 1 END\n", ":1:22:", "one character"},
        {"1 ACCELERATORS BEGIN \"a\", 1, SHIFT END\n", ":1:22:", "VIRTKEY"},
    };
    for (const auto& c : cases) {
        const Result r = compile(c.script);
        EXPECT_FALSE(r.ok) << c.script;
        const std::string e = first_error(r);
        // With a start position of 0, rfind can match only at the beginning, so this demands that
        // the message open with the script path.
        EXPECT_EQ(e.rfind(file, 0), 0u) << e;
        // The closing colon in the pattern matters: ":3:2:" does not match a message that says
        // ":3:25:".
        EXPECT_NE(e.find(c.where), std::string::npos) << c.script << " -> " << e;
        EXPECT_NE(e.find(c.message), std::string::npos) << c.script << " -> " << e;
    }
    // The two compiles sit on either side of the limit: 256 characters between the quotes are
    // refused and 255 are accepted.
    const Result long_string = compile("STRINGTABLE BEGIN 1, \"" + std::string(256, 'x') + "\" END\n");
    EXPECT_NE(first_error(long_string).find("longer than 255"), std::string::npos);
    EXPECT_TRUE(compile("STRINGTABLE BEGIN 1, \"" + std::string(255, 'x') + "\" END\n").ok);
}

TEST_F(Compiler, PreprocessorDefinesIncludesAndConditions) {
    {
        // The inner block closes the stream, so the header is flushed to disk before the compiler
        // reads it.
        std::ofstream h(dir_ / "ids.h");
        h << "#pragma once\n#define IDS_BASE 100\nconstexpr WORD IDS_NEXT = IDS_BASE + 1;\n";
    }
    options_.defines.push_back({"FLAVOUR", "2"});
    // RC_INVOKED is not defined by the test, so the compiler has to supply it for PICK to become
    // "two". The #if 0 group holds a stray quote and a character outside Windows-1252, which would
    // be errors if skipped lines were still scanned as script. IDS_NEXT comes from a constexpr
    // line in the header, not from a #define.
    const Result r = compile(
        "#include \"ids.h\"\n#include \"ids.h\"\n"
        "#ifdef IDS_BASE\n#define GOT \"defined\"\n#else\n#define GOT \"not\"\n#endif\n"
        "#if FLAVOUR == 2 && defined(RC_INVOKED)\n#define PICK \"two\"\n#elif FLAVOUR == 3\n#define PICK \"three\"\n"
        "#else\n#define PICK \"other\"\n#endif\n"
        "#if 0\n this line is not rc at all \xE2\x98\x83 \"\n#endif\n"
        "STRINGTABLE BEGIN\n IDS_BASE, GOT\n IDS_NEXT, PICK\n IDS_BASE + 2 * 3, \"sum\" // comment\n"
        " /* a block\n comment */ 107, \"after\"\nEND\n");
    ASSERT_TRUE(r.ok) << first_error(r);
    EXPECT_EQ(string_of(r, 100), "defined");
    EXPECT_EQ(string_of(r, 101), "two");
    // Multiplication binds tighter: 100 + 2 * 3 is 106, where evaluation from left to right would
    // give 306.
    EXPECT_EQ(string_of(r, 106), "sum");
    EXPECT_EQ(string_of(r, 107), "after");
    EXPECT_EQ(r.dependencies.size(), 1u);  // ids.h once: #pragma once holds
}

TEST_F(Compiler, TheSharedHeaderGivesTheLayersValues) {
    // Numbers without an L suffix take two bytes each in raw data, so the 11 values must fill
    // exactly 22 bytes.
    const Result r = compile(
        "#include \"platform/include/winres.h\"\n"
        "1 258 BEGIN WS_OVERLAPPEDWINDOW, DS_SETFONT, LBS_STANDARD, ES_OEMCONVERT, MF_POPUP, VK_F10, FALT,"
        " VS_FFI_SIGNATURE, IDCANCEL, CBS_DROPDOWNLIST, SBS_VERT END\n");
    ASSERT_TRUE(r.ok) << first_error(r);
    const auto d = resource(r, 258, 1);
    ASSERT_EQ(d.size(), 22u);
    // This C++ file includes the same header as the script, so the test compares how the resource
    // compiler and the C++ compiler evaluate it.
    const DWORD expected[] = {WS_OVERLAPPEDWINDOW, DS_SETFONT, LBS_STANDARD, ES_OEMCONVERT, MF_POPUP, VK_F10, FALT,
                              VS_FFI_SIGNATURE, static_cast<DWORD>(IDCANCEL), CBS_DROPDOWNLIST, SBS_VERT};
    // Only low words were stored, so the expected values are cut to match: VS_FFI_SIGNATURE,
    // 0xFEEF04BD, is compared as 0x04BD.
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(get_u16(d.data() + 2 * i), expected[i] & 0xFFFF) << i;
}

TEST_F(Compiler, ControlStatementsUseTheClassicDefaults) {
    std::string script = "#include \"platform/include/winres.h\"\n1 DIALOG 0, 0, 100, 100\nBEGIN\n";
    // The script gets one statement for each table entry, in table order, so that item i of the
    // parsed dialog can later be matched with entry i. No style is written, which leaves the
    // defaults as the only source of style bits.
    for (const auto& c : control_defaults()) {
        // ICON is written without width and height, and its first operand is the number of an icon
        // instead of a text.
        if (std::string(c.statement) == "ICON") {
            script += " ICON 1, 10, 1, 2\n";
        } else if (c.has_text) {
            script += std::string(" ") + c.statement + " \"t\", 10, 1, 2, 3, 4\n";
        } else {
            script += std::string(" ") + c.statement + " 10, 1, 2, 3, 4\n";
        }
    }
    script += "END\n";
    const Result r = compile(script);
    ASSERT_TRUE(r.ok) << first_error(r);
    const auto d = parse_dialog(resource(r, RT_DIALOG, 1));
    ASSERT_TRUE(d);
    // This must stop the test on a mismatch, since the loop below uses the item index to read the
    // table as well.
    ASSERT_EQ(d->items.size(), control_defaults().size());
    // The defaults as the classic compiler gave them, plus WS_CHILD | WS_VISIBLE.
    const DWORD base = WS_CHILD | WS_VISIBLE;
    // The values are spelled out here instead of being read from the compiler's table, so a wrong
    // table entry shows up. A statement added to the table needs an entry here too, because at()
    // throws for a missing key.
    const std::map<std::string, std::pair<BYTE, DWORD>> expected = {
        {"LTEXT", {CLASS_STATIC, base | SS_LEFT | WS_GROUP}},
        {"RTEXT", {CLASS_STATIC, base | SS_RIGHT | WS_GROUP}},
        {"CTEXT", {CLASS_STATIC, base | SS_CENTER | WS_GROUP}},
        {"PUSHBUTTON", {CLASS_BUTTON, base | BS_PUSHBUTTON | WS_TABSTOP}},
        {"DEFPUSHBUTTON", {CLASS_BUTTON, base | BS_DEFPUSHBUTTON | WS_TABSTOP}},
        {"CHECKBOX", {CLASS_BUTTON, base | BS_CHECKBOX | WS_TABSTOP}},
        {"AUTOCHECKBOX", {CLASS_BUTTON, base | BS_AUTOCHECKBOX | WS_TABSTOP}},
        {"RADIOBUTTON", {CLASS_BUTTON, base | BS_RADIOBUTTON}},
        {"AUTORADIOBUTTON", {CLASS_BUTTON, base | BS_AUTORADIOBUTTON}},
        {"STATE3", {CLASS_BUTTON, base | BS_3STATE | WS_TABSTOP}},
        {"AUTO3STATE", {CLASS_BUTTON, base | BS_AUTO3STATE | WS_TABSTOP}},
        {"GROUPBOX", {CLASS_BUTTON, base | BS_GROUPBOX}},
        {"EDITTEXT", {CLASS_EDIT, base | ES_LEFT | WS_BORDER | WS_TABSTOP}},
        {"LISTBOX", {CLASS_LISTBOX, base | LBS_NOTIFY | WS_BORDER}},
        {"COMBOBOX", {CLASS_COMBOBOX, base | CBS_SIMPLE | WS_TABSTOP}},
        {"SCROLLBAR", {CLASS_SCROLLBAR, base | SBS_HORZ}},
        {"ICON", {CLASS_STATIC, base | SS_ICON}},
    };
    for (std::size_t i = 0; i < d->items.size(); ++i) {
        const auto& want = expected.at(control_defaults()[i].statement);
        EXPECT_EQ(d->items[i].class_id, want.first) << control_defaults()[i].statement;
        EXPECT_EQ(d->items[i].style, want.second) << control_defaults()[i].statement;
    }
}

TEST_F(Compiler, DialogStyleRulesAndExplicitBits) {
    // Dialog 1 has no options, dialog 2 adds a caption and a numeric menu, and dialog 3 sets its
    // own style, font and named menu and holds the controls with explicit bits.
    const Result r = compile(
        "#include \"platform/include/winres.h\"\n"
        "1 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n"
        "2 DIALOG 0, 0, 10, 10\nCAPTION \"c\"\nMENU 7\nBEGIN\nEND\n"
        "3 DIALOG 0, 0, 10, 10\nSTYLE WS_CHILD\nFONT 8, \"Helv\"\nMENU \"Main\"\nBEGIN\n"
        " LISTBOX 103, 0, 0, 10, 10, LBS_SORT | LBS_MULTIPLESEL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | "
        "LBS_NOTIFY | WS_VSCROLL | NOT WS_BORDER\n"
        " EDITTEXT 38, 0, 0, 10, 10, ES_OEMCONVERT | ES_AUTOHSCROLL\n"
        " CONTROL \"Tac\", 5, \"VkTac\", 0x0001, 0, 0, 1, 1\n"
        " CONTROL \"b\", 6, BUTTON, BS_AUTOCHECKBOX, 0, 0, 1, 1\nEND\n");
    ASSERT_TRUE(r.ok) << first_error(r);
    EXPECT_EQ(parse_dialog(resource(r, RT_DIALOG, 1))->style, static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_SYSMENU));
    const auto d2 = parse_dialog(resource(r, RT_DIALOG, 2));
    // CAPTION adds WS_CAPTION to the default style and does not replace it.
    EXPECT_EQ(d2->style, static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION));
    EXPECT_EQ(d2->menu, NameOrOrdinal::of(WORD{7}));
    const auto d3 = parse_dialog(resource(r, RT_DIALOG, 3));
    // An explicit STYLE drops the popup, border and system menu defaults, yet FONT still adds
    // DS_SETFONT on top.
    EXPECT_EQ(d3->style, static_cast<DWORD>(WS_CHILD | DS_SETFONT));
    // The script says "Main"; names are stored in upper case.
    EXPECT_EQ(d3->menu, NameOrOrdinal::of(std::string("MAIN")));
    // Explicit bits are added to the defaults, so the list box loses its default border only
    // through NOT WS_BORDER.
    EXPECT_EQ(d3->items[0].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_MULTIPLESEL |
                                                      LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL));
    EXPECT_EQ(d3->items[1].style,
              static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_OEMCONVERT | ES_AUTOHSCROLL));
    // A quoted class name that is not predefined keeps its spelling, while the bare word BUTTON in
    // the next control becomes a class number.
    EXPECT_EQ(d3->items[2].class_name, "VkTac");
    EXPECT_EQ(d3->items[2].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | 1));
    EXPECT_EQ(d3->items[3].class_id, CLASS_BUTTON);
}

TEST_F(Compiler, VersionInfoAndCustomData) {
    const Result r = compile(
        "#include \"platform/include/winres.h\"\n"
        "1 VERSIONINFO FILEVERSION 4,0,0,950 PRODUCTVERSION 4,0,0,950 FILEOS VOS_DOS_WINDOWS16 FILETYPE VFT_VXD\n"
        "BEGIN BLOCK \"StringFileInfo\" BEGIN BLOCK \"040904E4\" BEGIN VALUE \"FileVersion\", \"4.00.950\" END END\n"
        " BLOCK \"VarFileInfo\" BEGIN VALUE \"Translation\", 0x409, 1252 END END\n"
        "\"CLIST\" 260 BEGIN 19, 20L, \"x\" END\n"
        "7 \"MYTYPE\" BEGIN 1 END\n");
    ASSERT_TRUE(r.ok) << first_error(r);
    const auto v = resource(r, RT_VERSION, 1);
    // The 72 bytes are a 20-byte head, made of two 16-bit lengths and the 16-byte key with its
    // NUL, followed by the 52-byte fixed block. The reads below stay within them.
    ASSERT_GE(v.size(), 72u);
    // The first word counts the whole resource with its nested blocks; the second counts only the
    // fixed block.
    EXPECT_EQ(get_u16(v.data()), v.size());
    EXPECT_EQ(get_u16(v.data() + 2), 52);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data() + 4)), "VS_VERSION_INFO");
    EXPECT_EQ(get_u32(v.data() + 20), 0xFEEF04BDu);
    // Each pair of version parts shares a 32-bit value, the first part in the high word: 4,0 gives
    // 0x00040000 and 0,950 gives 950.
    EXPECT_EQ(get_u32(v.data() + 28), 0x00040000u);  // file version MS
    EXPECT_EQ(get_u32(v.data() + 32), 950u);         // LS
    EXPECT_EQ(get_u32(v.data() + 20 + 32), 0x00010001u);  // OS
    EXPECT_EQ(get_u32(v.data() + 20 + 36), 5u);           // VXD
    // The byte check sits inside a condition, so the flag is needed to make the test fail when the
    // resource is absent.
    bool found = false;
    for (const auto& res : r.resources) {
        if (res.type == ResName::number(260) && res.name == *ResName::parse("clist")) {
            // 19 takes two bytes, 20L takes four because of its suffix, and the string adds its
            // one character with no terminating NUL. The lower-case "clist" finds it because
            // parsed names compare equal whatever their case.
            EXPECT_EQ(res.data, (std::vector<BYTE>{19, 0, 20, 0, 0, 0, 'x'}));
            found = true;
        }
        if (!res.type.is_number()) {
            EXPECT_EQ(res.type.text, "MYTYPE");
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(Compiler, TwoBuildsAreByteIdenticalAndTheDumpIsCanonical) {
    Options a = options_, b = options_;
    // The fixture's "T" is cleared because the dump below expects the module name FIXTURE, which
    // must come from elsewhere than these options.
    a.module.module_name = b.module.module_name = "";
    const Result ra = kit::test::compile_fixture(dir_, a);
    const Result rb = kit::test::compile_fixture(dir_, b);
    ASSERT_TRUE(ra.ok) << first_error(ra);
    const auto ba = build(ra, a, nullptr);
    const auto bb = build(rb, b, nullptr);
    ASSERT_TRUE(ba && bb);
    // Equality of whole files means that nothing varying between runs, such as a time or an
    // address, may enter the output.
    EXPECT_EQ(*ba, *bb);
    const std::string dump = dump_container(*ba);
    // Each entry is searched for as a substring, so lines whose tail is left open, like the
    // dialog's size, may be cut short. The leading spaces are part of the check on nesting. Bytes
    // outside plain ASCII are expected as \x escapes, which keeps the dump independent of the
    // terminal's code page.
    for (const char* line : {
             "module FIXTURE kind library code \"\" description \"\"",
             "  string 233 \"\\x1B&l0O\\r\\n\"",
             "  string 700 \"caf\\xE9 \\x80\"",
             "resource DIALOG 5101 size",
             "  style 0x80C800C0 rect 10 20 200 100",
             "  menu none class \"VkStatus\" caption \"R\\xE9glages\"",
             "  font 8 \"Helv\"",
             "  control 102 class \"KT9050KMUScroll\" style 0x50010000 rect 60 80 20 14 text none extra 0",
             "  control 104 class Static style 0x50000003 rect 5 50 0 0 text #1 extra 0",
             "  dib 3x2 planes 1 bpp 4 compression 0 palette 16",
             "  key 0x0070 command 100 flags 0x01",
             "  popup \"&File\" flags 0x0010",
             "    item 2 \"E&xit\" flags 0x0001",
             "resource 258 1 size 8",
             "resource 260 \"CLIST\" size 30",
             "  image 1 16x16 bpp 4 bytes 10",
         })
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    auto damaged = *ba;
    // Flipping one bit is certain to change the byte, and the dumper must then return only the
    // checksum message, with no partial listing before it.
    damaged[damaged.size() / 2] ^= 1;
    EXPECT_EQ(dump_container(damaged), "damaged module file: checksum mismatch\n");
}

TEST_F(Compiler, EmbeddedSourceAndDepfile) {
    const std::vector<BYTE> bytes = {1, 2, 255};
    const std::string src = embed_source(bytes, "A\"B.DLL", "win95");
    // Bytes are expected as decimal numbers, so 255 must not be printed as a character.
    EXPECT_NE(src.find(" 1, 2, 255,"), std::string::npos);
    EXPECT_NE(src.find("\"A\\\"B.DLL\", \"win95\""), std::string::npos);
    // Make splits prerequisites at spaces, so the space in "a b.rc" needs a backslash; the other
    // backslashes continue the line.
    EXPECT_EQ(depfile_text("out.cpp", {"a b.rc", "c.h"}), "out.cpp: \\\n  a\\ b.rc \\\n  c.h\n");
}

TEST(Cp1252, ConvertsWhatItCanAndStopsAtTheRest) {
    std::string out;
    std::size_t bad = 0;
    // The input mixes characters that keep their Latin-1 value, such as E9 and A0, with ones that
    // Windows-1252 moves into 80 to 9F, such as the euro sign at 80.
    EXPECT_TRUE(utf8_to_cp1252("A\xC3\xA9\xE2\x82\xAC\xE2\x84\xA2\xC5\xB8\xC2\xA0", out, &bad));
    EXPECT_EQ(out, "A\xE9\x80\x99\x9F\xA0");
    const struct {
        const char* in;
        std::size_t at;
    } bad_cases[] = {{"ab\xE2\x98\x83", 2}, {"\xC2\x81", 0}, {"x\xC3", 1}, {"\xC0\xAF", 0}, {"\xFF", 0}, {"a\xF0\x9F\x98\x80", 1}};
    for (const auto& c : bad_cases) {
        EXPECT_FALSE(utf8_to_cp1252(c.in, out, &bad)) << c.in;
        EXPECT_EQ(bad, c.at) << c.in;
    }
}

}  // namespace
}  // namespace rc
