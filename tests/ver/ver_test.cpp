// Version information read from module files without loading them.
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/ver/ver.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace win {
namespace {

using module::BuildResource;
using module::ModuleKind;
using module::ResName;

// GetFileVersionMS as the driver's start-up reads it: 0 unless the fixed block
// is 52 bytes.
DWORD file_version_ms(const char* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path, &handle);
    if (size == 0) return 0;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfo(path, handle, size, block.data())) return 0;
    void* fixed = nullptr;
    UINT16 len = 0;
    // The query succeeds for a shorter value too, so the length has to be tested separately before
    // the bytes are used as a VS_FIXEDFILEINFO.
    if (!VerQueryValue(block.data(), "\\", &fixed, &len) || len != 52) return 0;
    return static_cast<const VS_FIXEDFILEINFO*>(fixed)->dwFileVersionMS;
}

// Returns an empty string on any failure, which cannot be confused with a version since a
// formatted one has three dots. Unlike file_version_ms it does not test the length of the fixed
// block.
std::string version_text(const char* path) {
    DWORD h = 0;
    std::vector<BYTE> block(GetFileVersionInfoSize(path, &h));
    if (block.empty() || !GetFileVersionInfo(path, h, static_cast<DWORD>(block.size()), block.data())) return "";
    void* p = nullptr;
    UINT16 len = 0;
    if (!VerQueryValue(block.data(), "\\", &p, &len)) return "";
    const auto* f = static_cast<const VS_FIXEDFILEINFO*>(p);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", f->dwFileVersionMS >> 16, f->dwFileVersionMS & 0xFFFF,
                  f->dwFileVersionLS >> 16, f->dwFileVersionLS & 0xFFFF);
    return buf;
}

// Takes finished bytes instead of a tree, so a test can wrap a block whose root key or value
// length is wrong.
std::string module_with_block(std::vector<BYTE> block) {
    std::vector<BuildResource> r;
    r.push_back({ResName::number(module::RT_VERSION), ResName::number(1), std::move(block)});
    auto b = module::build_container({"VERTEST", ModuleKind::Library, "", ""}, std::move(r));
    return std::string(b->begin(), b->end());
}

// The tree has one string and one translation under a root whose fixed value can be given a wrong
// length.
ver::VerNode sample_root(std::size_t fixed_size) {
    ver::VerNode root{"VS_VERSION_INFO", ver::fixed_bytes(ver::make_fixed(0x0003000A, 0, 0x0003000A, 0, 0x3F, 0,
                                                                          0x00010001, 2, 0)),
                      {}};
    // 52 leaves the value whole, while 48 drops its last four bytes. The root's value length
    // follows, because build_block runs after this.
    root.value.resize(fixed_size);
    ver::VerNode strings{"StringFileInfo", {}, {{"040904E4", {}, {{"CompanyName", {'V', 'k', 0}, {}}}}}};
    // The bytes are the words 0x0409 and 0x04E4, low byte first, and match the string table key
    // 040904E4 above.
    ver::VerNode vars{"VarFileInfo", {}, {{"Translation", {0x09, 0x04, 0xE4, 0x04}, {}}}};
    // Strings come first and variables second; the round-trip test finds them by position.
    root.children = {strings, vars};
    return root;
}

class Version31 : public kit::test::WindowsTest {};
class Version95 : public kit::test::Windows95Test {};

TEST_F(Version31, GdiOfAWindows31TreeIs310) {
    // The files must exist before the first query. The same call in the Windows 95 test leads to
    // other versions, so the fixture decides which tree is installed.
    ASSERT_TRUE(module::install_system_files());
    EXPECT_EQ(file_version_ms("C:\\WINDOWS\\SYSTEM\\GDI.EXE"), 0x0003000Au);
    EXPECT_EQ(version_text("GDI.EXE"), "3.10.0.0");  // a bare name is searched
    EXPECT_EQ(version_text("COMM.DRV"), "3.10.0.0");
    EXPECT_EQ(GetFileVersionInfoSize("lpt.vxd", nullptr), 0u);  // not in a 3.1 tree
    EXPECT_TRUE(module::loaded_module_names().empty());        // nothing was loaded
}

TEST_F(Version95, GdiOfAWindows95TreeIsAbove394AndLptVxdIs4_0_0_950) {
    ASSERT_TRUE(module::install_system_files());
    const DWORD ms = file_version_ms("C:\\WINDOWS\\SYSTEM\\GDI.EXE");
    // The minor number counts only when the major is exactly 3: 4.0 passes on the first half,
    // while 3.10 would fail because 10 is below 95.
    EXPECT_TRUE((ms >> 16) > 3 || ((ms >> 16) == 3 && (ms & 0xFFFF) >= 95)) << std::hex << ms;
    EXPECT_EQ(version_text("C:\\WINDOWS\\SYSTEM\\lpt.vxd"), "4.0.0.950");
    EXPECT_EQ(version_text("USER.EXE"), "4.0.0.950");

    DWORD h = 0;
    // The size call fills h while the vector is being built, so the handle is ready for the next
    // statement.
    std::vector<BYTE> block(GetFileVersionInfoSize("lpt.vxd", &h));
    ASSERT_TRUE(GetFileVersionInfo("lpt.vxd", h, static_cast<DWORD>(block.size()), block.data()));
    void* p = nullptr;
    UINT16 len = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &p, &len));
    ASSERT_EQ(len, 4);
    // The two words of the translation, written as hex digits one after the other, form the table
    // name 040904e4 used in the string query below.
    EXPECT_EQ(module::get_u16(static_cast<BYTE*>(p)), 0x0409);
    EXPECT_EQ(module::get_u16(static_cast<BYTE*>(p) + 2), 0x04E4);
    ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904e4\\FileVersion", &p, &len));
    // The text is a string of its own and is not formatted from the fixed block, which
    // version_text shows as 4.0.0.950. Its length is eight characters and the terminator.
    EXPECT_STREQ(static_cast<char*>(p), "4.00.950");
    EXPECT_EQ(len, 9);
    EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\Missing", &p, &len));
    // p still held the FileVersion string from the query before, so this shows that a failed query
    // clears the pointer.
    EXPECT_EQ(p, nullptr);
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &p, &len));
    EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(p)->dwFileType, 5u);  // VFT_VXD
}

TEST_F(Version31, AFixedBlockOf48BytesIsToldApart) {
    plant("C:\\WINDOWS\\SHORT.DLL", module_with_block(ver::build_block(sample_root(48))));
    plant("C:\\WINDOWS\\GOOD.DLL", module_with_block(ver::build_block(sample_root(52))));
    // The version field lies within the first 48 bytes, so the zero comes from the length test in
    // file_version_ms and not from absent data.
    EXPECT_EQ(file_version_ms("C:\\WINDOWS\\SHORT.DLL"), 0u);
    EXPECT_EQ(file_version_ms("C:\\WINDOWS\\GOOD.DLL"), 0x0003000Au);
    DWORD h = 0;
    std::vector<BYTE> block(GetFileVersionInfoSize("SHORT.DLL", &h));
    ASSERT_TRUE(GetFileVersionInfo("SHORT.DLL", h, static_cast<DWORD>(block.size()), block.data()));
    void* p = nullptr;
    UINT16 len = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &p, &len));
    // The query reports the stored length as it is and leaves the judgement to the caller.
    EXPECT_EQ(len, 48);
    // The children are still found behind the shorter value.
    EXPECT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &p, &len));
}

TEST_F(Version31, FilesWithoutABlockGiveZero) {
    const auto no_version = module::build_container({"NOVER", ModuleKind::Library, "", ""}, {});
    plant("C:\\WINDOWS\\NOVER.DLL", std::string(no_version->begin(), no_version->end()));
    // The file begins with the MZ signature, so a check of the first two bytes is not enough to
    // turn it away.
    plant("C:\\WINDOWS\\TEXT.EXE", "MZ not a module file");
    std::string damaged = module_with_block(ver::build_block(sample_root(52)));
    // One flipped bit near the end leaves the file's size and its beginning as they were, and
    // still no version may be reported.
    damaged[damaged.size() - 3] ^= 1;
    plant("C:\\WINDOWS\\DAMAGED.DLL", damaged);
    // This tree is well formed except for the root key, so the key alone must cause the refusal.
    plant("C:\\WINDOWS\\BADKEY.DLL", module_with_block([] {
              auto root = sample_root(52);
              root.key = "SOMETHING_ELSE";
              return ver::build_block(root);
          }()));
    // The last two names are a file that was not planted and an empty name.
    for (const char* f : {"NOVER.DLL", "TEXT.EXE", "DAMAGED.DLL", "BADKEY.DLL", "MISSING.DLL", ""}) {
        // Starting from 7 shows that the call itself writes the zero, even when it fails.
        DWORD h = 7;
        EXPECT_EQ(GetFileVersionInfoSize(f, &h), 0u) << f;
        EXPECT_EQ(h, 0u);
        BYTE buf[64];
        EXPECT_FALSE(GetFileVersionInfo(f, 0, sizeof buf, buf)) << f;
    }
}

TEST_F(Version31, AShortCopyStaysInsideItself) {
    plant("C:\\WINDOWS\\GOOD.DLL", module_with_block(ver::build_block(sample_root(52))));
    const DWORD full = GetFileVersionInfoSize("GOOD.DLL", nullptr);
    ASSERT_GT(full, 100u);
    // Every cut: the copy's cbBlock says how much is there, and queries stay
    // within it (ASan would see a read past the heap block).
    for (DWORD n = 4; n < full; ++n) {
        std::vector<BYTE> copy(n);
        ASSERT_TRUE(GetFileVersionInfo("GOOD.DLL", 0, n, copy.data()));
        // The first word is rewritten to the size copied. Left at the full length, it would send
        // queries past the end of the buffer.
        EXPECT_EQ(module::get_u16(copy.data()), n);
        void* p = nullptr;
        UINT16 len = 0;
        for (const char* q : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\CompanyName"}) {
            // A cut may remove the node asked for, so a failed query is accepted and a successful
            // one must stay in bounds. The fixed value takes offsets 20 to 72, so at n = 60 a hit
            // could report at most 40 bytes from there.
            if (VerQueryValue(copy.data(), q, &p, &len)) {
                EXPECT_LE(static_cast<BYTE*>(p) + len, copy.data() + n) << n << " " << q;
            }
        }
    }
}

// Works on memory alone, so it needs no Windows fixture.
TEST(VerBlock, BuildAndParseRoundTripWithAlignment) {
    const auto root = sample_root(52);
    const auto bytes = ver::build_block(root);
    // The second word is the length of the root's value, and the key follows at offset 4 as a
    // zero-terminated string of single bytes.
    EXPECT_EQ(module::get_u16(bytes.data() + 2), 52);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 4)), "VS_VERSION_INFO");
    const auto back = ver::parse_block(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->children.size(), 2u);
    EXPECT_EQ(back->children[0].children[0].children[0].key, "CompanyName");
    EXPECT_EQ(back->children[1].children[0].value, (std::vector<BYTE>{0x09, 0x04, 0xE4, 0x04}));
    // Every shorter prefix, the empty one included, must be refused, because its first word, if
    // present, still gives the full length. This differs from the short copies of
    // GetFileVersionInfo, whose length word is adjusted.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        auto cut = bytes;
        cut.resize(n);
        EXPECT_FALSE(ver::parse_block(cut)) << n;
    }
}

}  // namespace
}  // namespace win
