// A module compiled from a resource script by the kit's compiler, with one
// resource of each kind the layer reads. Shared by the resource, compiler and
// version tests.
#pragma once

#include "platform/module/container.h"
#include "tools/rc/rc.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kit::test {

inline std::string source_root() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

inline void write_host_file(const std::filesystem::path& p, const std::vector<win::BYTE>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 3 x 2 pixel, 4-bit BMP file: 14-byte file header, 40-byte info header,
// 16 palette entries, two rows of 4 bytes.
inline std::vector<win::BYTE> small_bmp() {
    std::vector<win::BYTE> b;
    auto u16 = [&](unsigned v) { win::module::put_u16(b, static_cast<win::WORD>(v)); };
    auto u32 = [&](unsigned v) { win::module::put_u32(b, v); };
    b.push_back('B');
    b.push_back('M');
    u32(14 + 40 + 64 + 8);
    u32(0);
    u32(14 + 40 + 64);
    u32(40);
    u32(3);
    u32(2);
    u16(1);
    u16(4);
    for (int i = 0; i < 6; ++i) u32(0);
    for (unsigned i = 0; i < 16; ++i) u32(i * 0x111111u);
    for (win::BYTE v : {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0}) b.push_back(v);
    return b;
}

// An icon file with one 16 x 16 image (its bytes are only carried).
inline std::vector<win::BYTE> small_ico() {
    std::vector<win::BYTE> b;
    win::module::put_u16(b, 0);
    win::module::put_u16(b, 1);
    win::module::put_u16(b, 1);
    for (win::BYTE v : {16, 16, 16, 0}) b.push_back(v);
    win::module::put_u16(b, 1);
    win::module::put_u16(b, 4);
    win::module::put_u32(b, 10);
    win::module::put_u32(b, 22);
    for (int i = 0; i < 10; ++i) b.push_back(static_cast<win::BYTE>(0xA0 + i));
    return b;
}

// The bytes a type-260 resource carries from its offset 16 on: a record that
// callers reach by an absolute seek in the module file.
constexpr const char kPcmTail[] = "PFM-INSIDE-PCM";

inline const char* fixture_script() {
    return R"(#include "platform/include/winres.h"
#define IDD_MAIN 5101

STRINGTABLE
BEGIN
    1, "Hello"
    15, "End of block 0"
    16, "Block 1"
    233, "\x1b&l0O\r\n"
    514, "Registered User"
    700, "caf\xe9 \u20ac"
END

IDD_MAIN DIALOG 10, 20, 200, 100
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "R\u00e9glages"
CLASS "VkStatus"
FONT 8, "Helv"
BEGIN
    LTEXT "&Name:", 100, 5, 5, 40, 8
    EDITTEXT 101, 50, 5, 100, 12, ES_AUTOHSCROLL
    DEFPUSHBUTTON "OK", IDOK, 10, 80, 40, 14
    CONTROL "", 102, "KT9050KMUScroll", WS_TABSTOP, 60, 80, 20, 14
    RADIOBUTTON "One", 103, 5, 30, 40, 10, WS_GROUP | NOT WS_VISIBLE
    ICON 1, 104, 5, 50
END

1 BITMAP "pic.bmp"
1 ICON "app.ico"
1 258 BEGIN 0x0102, 0x03040506L, "AB" END
"CLIST" 260 "pcm.bin"
19 260 BEGIN "nineteen" END

5199 ACCELERATORS
BEGIN
    VK_F1, 100, VIRTKEY
    "^C", 101
    "a", 102, ALT
    "x", 103, VIRTKEY, SHIFT, CONTROL, NOINVERT
END

"MyAccelaratorsENG" ACCELERATORS BEGIN "x", 1 END

10 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 1
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 2, GRAYED
    END
    MENUITEM "&Help", 3, HELP
END
)";
}

// Writes the files the script names into `dir` and compiles it there.
inline rc::Result compile_fixture(const std::filesystem::path& dir, rc::Options& options) {
    std::string script = fixture_script();
    // \u escapes are spelled out as UTF-8 here, as an editor would save them.
    auto replace = [&](const std::string& from, const std::string& to) {
        for (std::size_t at; (at = script.find(from)) != std::string::npos;) script.replace(at, from.size(), to);
    };
    replace("\\u00e9", "\xC3\xA9");
    replace("\\u20ac", "\xE2\x82\xAC");
    write_host_file(dir / "pic.bmp", small_bmp());
    write_host_file(dir / "app.ico", small_ico());
    const std::string pcm = std::string(16, 'U') + kPcmTail;
    write_host_file(dir / "pcm.bin", std::vector<win::BYTE>(pcm.begin(), pcm.end()));
    options.include_dirs.push_back(source_root());
    if (options.module.module_name.empty()) options.module.module_name = "FIXTURE";
    return rc::compile_text(script, (dir / "fixture.rc").string(), options);
}

inline std::vector<win::BYTE> fixture_module(const std::filesystem::path& dir) {
    rc::Options options;
    const rc::Result r = compile_fixture(dir, options);
    std::string error;
    auto bytes = rc::build(r, options, &error);
    return bytes ? *bytes : std::vector<win::BYTE>();
}

}  // namespace kit::test
