// Version information of the platform's own executables: NE, PE (32-bit
// block) and LE files beside the module container, plain and compressed, and
// files whose offsets and counts point outside themselves.
#include "platform/module/container.h"
#include "platform/ver/exe_formats.h"
#include "platform/ver/ver.h"
#include "tests/support/exe/exe_files.h"
#include "tests/support/run_program.h"
#include "tests/support/szdd.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace win {
namespace {

using kit::test::ExeResource;

// The range constructor keeps zero bytes, so binary contents survive for planting and for exact
// comparison.
std::string str(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

ver::VerNode tree() {
    return kit::test::version_tree(0x00010002, 0x00030004, 2,
                                   {{"CompanyName", "Varnock"}, {"FileDescription", "Caf\xE9 library"}, {"FileVersion", "1.2.3.4"}});
}

// The version block goes in as resource number 1 of type RT_VERSION, in the 16-bit form that
// build_block makes. The result of build_container is dereferenced without a check, so the tree
// must be one it accepts.
std::string container_file(const ver::VerNode& root) {
    std::vector<module::BuildResource> r;
    r.push_back({module::ResName::number(module::RT_VERSION), module::ResName::number(1), ver::build_block(root)});
    auto b = module::build_container({"VERTEST", module::ModuleKind::Library, "", ""}, std::move(r));
    return std::string(b->begin(), b->end());
}

// The fixed block and one string of a file, as a caller reads them.
struct Read {
    std::string fixed;
    std::string description;
    bool ok = false;
};
// Follows the order the API needs: size, then block, then queries into that block. Any early
// return leaves ok false. The description query does not stop the reading, so a missing string
// shows as an empty description while ok can still become true.
Read read_version(const char* path) {
    Read r;
    DWORD h = 0;
    const DWORD size = GetFileVersionInfoSize(path, &h);
    if (size == 0) return r;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfo(path, h, size, block.data())) return r;
    void* p = nullptr;
    UINT16 len = 0;
    if (!VerQueryValue(block.data(), "\\", &p, &len)) return r;
    // The pointer leads to data tied to the local block, so the bytes are copied out before the
    // function returns. Assigning with len keeps embedded zeros and makes the length part of the
    // later comparison.
    r.fixed.assign(static_cast<const char*>(p), len);
    if (VerQueryValue(block.data(), "\\StringFileInfo\\040904e4\\FileDescription", &p, &len))
        r.description.assign(static_cast<const char*>(p), len);
    // Four bytes are one translation pair, a 16-bit language followed by a 16-bit character set.
    r.ok = VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &p, &len) && len == 4;
    return r;
}

class ExeVersion : public kit::test::WindowsTest {};

TEST_F(ExeVersion, EveryFormatPlainAndCompressedGivesTheSameFixedBlock) {
    // The file version pair is repeated as the product version, and the 2 near the end is the file
    // type that tree() passes as its third argument.
    const std::string want = str(ver::fixed_bytes(
        ver::make_fixed(0x00010002, 0x00030004, 0x00010002, 0x00030004, 0x3F, 0, 0x00010001, 2, 0)));
    // The NE and PE files also carry a 40-byte resource of another type, so a reader that takes
    // whatever resource it meets, without checking the type, would return sevens instead of a
    // version block.
    const std::pair<const char*, std::string> files[] = {
        {"KMOD.DLL", container_file(tree())},
        {"NE.DLL", str(kit::test::write_ne(tree(), {ExeResource{6, 1, std::vector<BYTE>(40, 7)}}))},
        {"PE.DLL", str(kit::test::write_pe(tree(), {ExeResource{3, 1, std::vector<BYTE>(40, 7)}}))},
        {"LE.386", str(kit::test::write_le(tree()))},
    };
    for (const auto& [name, bytes] : files) {
        plant(std::string("C:\\WINDOWS\\SYSTEM\\") + name, bytes);
        std::string packed_name = name;
        // The last character gives way to an underscore, so KMOD.DLL becomes KMOD.DL_ and LE.386
        // becomes LE.38_.
        packed_name.back() = '_';
        plant(std::string("C:\\DISK1\\") + packed_name, kit::test::szdd_compress(bytes));
        // Each file is read by full path, by bare name, which has to be searched for, and in its
        // compressed copy. All three must give the same answer.
        for (const std::string& path :
             {std::string("C:\\WINDOWS\\SYSTEM\\") + name, std::string(name), std::string("C:\\DISK1\\") + packed_name}) {
            const Read r = read_version(path.c_str());
            EXPECT_EQ(r.fixed, want) << path;
            // The reported length counts the terminator, so the expected value has it appended: 12
            // characters and a zero make 13 bytes.
            EXPECT_EQ(r.description, std::string("Caf\xE9 library") + '\0') << path << ": ANSI in both forms";
            EXPECT_TRUE(r.ok) << path;
        }
        // The caller names the file it has: the '_' form is not looked for.
        EXPECT_EQ(GetFileVersionInfoSize((std::string("C:\\DISK1\\") + name).c_str(), nullptr), 0u) << name;
    }
}

TEST_F(ExeVersion, The32BitBlockAnswersLikeThe16BitOne) {
    const auto block = ver::build_block32(tree());
    // In this form three 16-bit words come before the key, which puts its first character at
    // offset 6. The zero after it is the high byte of a UTF-16 unit; in the 16-bit form the key
    // starts at offset 4 with one byte per character.
    EXPECT_EQ(block[6], 'V');
    EXPECT_EQ(block[7], 0);
    void* p = nullptr;
    UINT16 len = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &p, &len));
    // The header takes 6 bytes and the key 16 units of 2 bytes, terminator included, which ends at
    // 38. Rounding up to a multiple of 4 gives 40.
    EXPECT_EQ(static_cast<const BYTE*>(p) - block.data(), 40) << "the fixed block after the UTF-16 key";
    EXPECT_EQ(len, 52);
    ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\CompanyName", &p, &len));
    EXPECT_STREQ(static_cast<const char*>(p), "Varnock");
    // Seven characters and the terminator, counted as ANSI bytes and not as the 16 bytes the
    // UTF-16 text takes.
    EXPECT_EQ(len, 8);
    EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\Missing", &p, &len));
    const auto back = ver::parse_block(block);
    ASSERT_TRUE(back);
    // Rebuilding in the 16-bit form compares the whole tree at once: a key, value or child lost or
    // reordered by the parser would change the bytes.
    EXPECT_EQ(ver::build_block(*back), ver::build_block(tree())) << "the same tree in either form";
}

// Debian's resource tool reads our NE and PE fixtures as the platform's own.
TEST_F(ExeVersion, WrestoolListsAndExtractsTheVersionResource) {
    const std::string tool = "/usr/bin/wrestool";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "icoutils is on the kit's package list";
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("kit-wrestool-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::pair<std::string, std::vector<BYTE>> cases[] = {
        {"ne.dll", kit::test::write_ne(tree())},
        {"pe.dll", kit::test::write_pe(tree())},
    };
    for (const auto& [name, bytes] : cases) {
        const auto path = dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        std::string listing;
        ASSERT_EQ(kit::test::run_program({tool, "-l", path.string()}, &listing), 0) << name;
        // 16 is the resource type number of version information.
        EXPECT_NE(listing.find("--type=16"), std::string::npos) << name << ": " << listing;
        std::string raw;
        ASSERT_EQ(kit::test::run_program({tool, "-x", "--raw", "--type=16", path.string()}, &raw), 0) << name;
        // A PE file holds the 32-bit block and an NE file the 16-bit one, so the expected bytes
        // depend on the format.
        const auto block = name == "pe.dll" ? ver::build_block32(tree()) : ver::build_block(tree());
        // An NE resource's length is counted in alignment units: the block,
        // then the zero padding to the next 16 bytes.
        std::string want = str(block);
        // Rounds up to a multiple of 16: 200 bytes would become 208, and 208 would stay. The PE
        // case is compared without padding.
        if (name == "ne.dll") want.resize((want.size() + 15) / 16 * 16, '\0');
        EXPECT_EQ(raw, want) << name;
    }
    std::filesystem::remove_all(dir);
}

// Offsets and counts outside the file: no version, nothing read outside it.
TEST_F(ExeVersion, DamagedExecutablesHaveNoVersion) {
    namespace exe = ver::exe;
    const auto ne = kit::test::write_ne(tree());
    const auto pe = kit::test::write_pe(tree());
    const auto le = kit::test::write_le(tree());
    // With a string table before the version resource, so its count is skipped.
    const auto ne2 = kit::test::write_ne(tree(), {ExeResource{6, 1, std::vector<BYTE>(40, 7)}});
    // Takes the file by value and returns the changed copy, so the cases below each carry one
    // piece of damage and the intact original remains usable. Bytes go in low first, and the
    // offset must lie inside the file.
    auto set16 = [](std::vector<BYTE> f, std::size_t at, WORD v) {
        f[at] = static_cast<BYTE>(v);
        f[at + 1] = static_cast<BYTE>(v >> 8);
        return f;
    };
    auto set32 = [](std::vector<BYTE> f, std::size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<BYTE>(v >> (8 * i));
        return f;
    };
    const std::size_t h = 0x80;  // every writer puts the new header there
    // The header field holds an offset from the new header, not from the start of the file, hence
    // the added h.
    const std::size_t ne_rsrc = h + module::get_u16(ne.data() + h + exe::kNeResourceTable);
    const std::size_t opt = h + sizeof(exe::PeFileHeader);
    // A directory entry is 8 bytes, the RVA and then the size, so the cases below patch the size
    // at rsrc_dir + 4.
    const std::size_t rsrc_dir = opt + exe::kPe32Directories + 8 * exe::kPeResourceDirectoryIndex;
    // The section table follows the optional header, which is 224 bytes in PE32: 96 bytes of
    // fields and 16 directory entries of 8.
    const std::size_t sec = opt + 224;
    // Unlike the NE table offset, this one counts from the start of the file, so h is not added.
    const std::size_t le_res = module::get_u32(le.data() + h + offsetof(exe::LeHeader, e32_winresoff));
    // In the NE table a 2-byte shift comes first, then an 8-byte type entry with its count at +2,
    // then the resource's offset and length; so ne_rsrc + 2 + 8 is the first offset. The PE
    // resource directory starts at 0x200, with the entry count at +14 and entries from +16. The LE
    // resource has its type at +1, its size at +8 and the block from +12.
    const std::pair<const char*, std::vector<BYTE>> cases[] = {
        {"new header beyond the file", set32(ne, exe::kNewHeaderPointer, 0xFFFFFFF0u)},
        {"NE cut inside its header", std::vector<BYTE>(ne.begin(), ne.begin() + h + 0x20)},
        {"NE resource table beyond the file", set16(ne, h + exe::kNeResourceTable, 0xFFF0)},
        {"NE alignment shift 31", set16(ne, ne_rsrc, 31)},
        {"NE resource count beyond the table", set16(ne2, ne_rsrc + 4, 0xFFFF)},
        {"NE resource offset beyond the file", set16(ne, ne_rsrc + 2 + 8, 0xFFFF)},
        {"NE block longer than its resource", set16(ne, ne_rsrc + 2 + 8 + 2, 1)},
        {"PE section count beyond the file", set16(pe, h + 6, 0xFFFF)},
        {"PE optional header beyond the file", set16(pe, h + 20, 0xFFFF)},
        {"PE resource RVA in no section", set32(pe, rsrc_dir, 0x9000)},
        {"PE resource size beyond its section", set32(pe, rsrc_dir + 4, 0x7FFFFFFF)},
        {"PE raw data beyond the file", set32(pe, sec + 20, 0xFFFFFF00u)},
        {"PE entry count beyond the directory", set16(pe, 0x200 + 14, 0xFFFF)},
        {"PE subdirectory beyond the section", set32(pe, 0x200 + 16 + 4, 0xFFFFFFFFu)},
        {"PE no directories", set32(pe, opt + exe::kPe32DirectoryCount, 2)},
        {"LE resource offset beyond the file", set32(le, h + offsetof(exe::LeHeader, e32_winresoff), 0xFFFFFFF0u)},
        {"LE resource length beyond the file", set32(le, h + offsetof(exe::LeHeader, e32_winreslen), 0x7FFFFFFF)},
        {"LE block size beyond the resource", set32(le, le_res + 8, 0x10000)},
        {"LE resource of another type", set16(le, le_res + 1, 6)},
        {"LE cut inside its header", std::vector<BYTE>(le.begin(), le.begin() + h + 0x40)},
        {"LE block's own length beyond the resource", set16(le, le_res + 12, 0xFFFF)},
    };
    for (const auto& [what, bytes] : cases) {
        // An exactly sized copy, so the sanitizers see any read past it.
        const std::vector<BYTE> copy = bytes;
        // The same name is planted again for each case, so every query must look at the new
        // contents and not at an earlier answer.
        plant("C:\\WINDOWS\\BAD.DLL", str(copy));
        EXPECT_EQ(GetFileVersionInfoSize("C:\\WINDOWS\\BAD.DLL", nullptr), 0u) << what;
    }
    // The intact files do have one.
    for (const auto* f : {&ne, &ne2, &pe, &le}) {
        plant("C:\\WINDOWS\\GOOD.DLL", str(*f));
        EXPECT_GT(GetFileVersionInfoSize("C:\\WINDOWS\\GOOD.DLL", nullptr), 100u);
    }
}

}  // namespace
}  // namespace win
