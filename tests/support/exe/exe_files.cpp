/*
 * Builds small NE, PE and LE images in memory and returns them as byte vectors. Each writer starts
 * from the same DOS stub, reserves a zeroed header behind it, appends the tables and resource
 * bytes, and fills in header fields once the offsets they hold are known. The NE and PE writers
 * take a list of resources sorted by type, into which the version block has been merged, while the
 * LE writer stores the version block alone. The version tree that the writers turn into a block
 * can come from the builder at the end.
 */
#include "tests/support/exe/exe_files.h"

#include "platform/module/container.h"
#include "platform/ver/exe_formats.h"

#include <algorithm>
#include <cstring>

namespace kit::test {
namespace {

using win::BYTE;
using win::DWORD;
using win::WORD;
namespace exe = win::ver::exe;

// Stores little-endian and in place, so 0x014C becomes 4C 01. The vector is not grown: at + 2 must
// already lie within it, which is why the writers resize first and patch afterwards.
void put16(std::vector<BYTE>& f, std::size_t at, WORD v) {
    f[at] = static_cast<BYTE>(v);
    f[at + 1] = static_cast<BYTE>(v >> 8);
}
void put32(std::vector<BYTE>& f, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<BYTE>(v >> (8 * i));
}
// Rounds up to a multiple of a, which must not be zero: 0x81 with 16 gives 0x90, while 0x80 stays
// as it is.
std::size_t align(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

// The DOS header with its stub and the pointer to the new header at 80h.
std::vector<BYTE> dos_stub() {
    // The size is also the position of the new header: the writers take f.size() as its start, so
    // it must agree with the pointer stored below.
    std::vector<BYTE> f(0x80, 0);
    f[0] = 'M';
    f[1] = 'Z';
    put16(f, 2, 0x80);  // bytes on the last page
    put16(f, 4, 1);     // pages
    // Four paragraphs of 16 bytes end the DOS header at 40h, where the message is copied.
    put16(f, 8, 4);     // header paragraphs
    put16(f, 0x18, 0x40);
    put32(f, exe::kNewHeaderPointer, 0x80);
    static const char msg[] = "This program requires Microsoft Windows.\r\n$";
    std::memcpy(f.data() + 0x40, msg, sizeof msg - 1);
    return f;
}

// Adds the version block as id 1 and orders the list by type, since PE resource directories list
// numeric ids in ascending order. The stable sort keeps resources of equal type in the order
// given, with the added version block after the caller's.
std::vector<ExeResource> with_version(const std::vector<BYTE>& block, const std::vector<ExeResource>& extra) {
    std::vector<ExeResource> all = extra;
    all.push_back({win::module::RT_VERSION, 1, block});
    std::stable_sort(all.begin(), all.end(), [](const ExeResource& a, const ExeResource& b) { return a.type < b.type; });
    return all;
}

}  // namespace

std::vector<BYTE> write_ne(const win::ver::VerNode& root, const std::vector<ExeResource>& extra) {
    const auto resources = with_version(win::ver::build_block(root), extra);
    // Resource offsets and lengths are stored in units of 1 << 4 = 16 bytes, so file offset 0x140
    // is written as 0x14.
    constexpr unsigned kShift = 4;
    std::vector<BYTE> f = dos_stub();
    const std::size_t ne = f.size();
    f.resize(ne + exe::kNeHeaderSize, 0);

    // Resource table: shift, one TYPEINFO per resource (each its own type
    // group), the end mark, no resource names.
    const std::size_t rsrc = f.size();
    // The trailing 2 + 1 bytes are the zero type id that ends the list and the empty name list.
    // They stay zero, as the loop further down fills only the entries before them.
    std::vector<BYTE> table(2 + resources.size() * (exe::kNeTypeInfoSize + exe::kNeNameInfoSize) + 2 + 1, 0);
    put16(table, 0, kShift);
    f.insert(f.end(), table.begin(), table.end());
    // Resident names: the module name with ordinal 0, then the end.
    const std::size_t resident = f.size();
    static const char kName[] = "VERFILE";
    // A resident name is a length byte, the characters and a 16-bit ordinal. The third zero pushed
    // after it is a zero length, which ends the table.
    f.push_back(static_cast<BYTE>(sizeof kName - 1));
    f.insert(f.end(), kName, kName + sizeof kName - 1);
    f.push_back(0);
    f.push_back(0);
    f.push_back(0);
    const std::size_t modref = f.size();  // no module references, no imported names
    f.push_back(0);
    const std::size_t entry = f.size();  // an empty entry table
    f.push_back(0);
    f.push_back(0);
    const std::size_t nonresident = f.size();
    f.push_back(0);

    // Skips the shift word. The table is already in the file, so entries are patched there while
    // the resource data grows behind it.
    std::size_t at = 2;
    for (const ExeResource& r : resources) {
        // Padding must come before the offset is taken, because the shift drops the low four bits.
        f.resize(align(f.size(), std::size_t{1} << kShift), 0);
        const std::size_t offset = f.size();
        f.insert(f.end(), r.data.begin(), r.data.end());
        // The length is counted in whole units too, so it includes this padding: 100 bytes of data
        // grow to 112 and are recorded as 7.
        f.resize(align(f.size(), std::size_t{1} << kShift), 0);
        // The high bit marks a numeric type; without it the word would be an offset to a name. The
        // same holds for the id below.
        put16(f, rsrc + at, static_cast<WORD>(0x8000 | r.type));
        put16(f, rsrc + at + 2, 1);
        at += exe::kNeTypeInfoSize;
        put16(f, rsrc + at, static_cast<WORD>(offset >> kShift));
        put16(f, rsrc + at + 2, static_cast<WORD>((f.size() - offset) >> kShift));
        put16(f, rsrc + at + 4, 0x0030);  // moveable, pure
        put16(f, rsrc + at + 6, static_cast<WORD>(0x8000 | r.id));
        at += exe::kNeNameInfoSize;
    }

    f[ne] = 'N';
    f[ne + 1] = 'E';
    f[ne + 2] = 5;  // linker version
    // Table offsets in the NE header count from the header itself, hence the subtraction of ne.
    // The non-resident name table is the exception and is given as a file offset.
    put16(f, ne + 0x04, static_cast<WORD>(entry - ne));
    put16(f, ne + 0x06, 2);
    put16(f, ne + 0x0C, 0x8001);  // library, single data
    put16(f, ne + 0x20, 1);
    put16(f, ne + 0x22, static_cast<WORD>(rsrc - ne));  // segment table (none) at the resource table
    put16(f, ne + exe::kNeResourceTable, static_cast<WORD>(rsrc - ne));
    put16(f, ne + exe::kNeResidentNames, static_cast<WORD>(resident - ne));
    put16(f, ne + 0x28, static_cast<WORD>(modref - ne));
    put16(f, ne + 0x2A, static_cast<WORD>(modref - ne));
    put32(f, ne + 0x2C, static_cast<DWORD>(nonresident));
    put16(f, ne + 0x32, kShift);
    put16(f, ne + 0x34, static_cast<WORD>(resources.size()));
    f[ne + 0x36] = 2;  // Windows
    put16(f, ne + 0x3E, 0x030A);
    return f;
}

std::vector<BYTE> write_pe(const win::ver::VerNode& root, const std::vector<ExeResource>& extra) {
    const auto resources = with_version(win::ver::build_block32(root), extra);
    constexpr DWORD kRsrcRva = 0x1000;
    constexpr std::size_t kFileAlign = 0x200;
    std::vector<BYTE> f = dos_stub();
    const std::size_t pe = f.size();
    // 224 bytes are a PE32 optional header with 16 data directories: 96 + 16 * 8. The single
    // section header follows directly.
    f.resize(pe + sizeof(exe::PeFileHeader) + 224 + sizeof(exe::PeSection), 0);
    f.resize(align(f.size(), kFileAlign), 0);
    const std::size_t headers = f.size();

    // .rsrc: root directory, then per type a name and a language directory
    // and the data entry, then the data.
    const std::size_t n = resources.size();
    // A directory is 16 bytes plus 8 per entry. Each resource thus needs 24 for its name
    // directory, 24 for its language directory and 16 for its data entry, the 64 bytes by which
    // sub advances. With one resource, sub is 24, the data entry lies at 72 and the data starts at
    // 88.
    std::vector<BYTE> s(16 + 8 * n + n * (24 + 24 + 16), 0);
    put16(s, 14, static_cast<WORD>(n));
    std::size_t sub = 16 + 8 * n;
    std::vector<std::size_t> data_entries;
    for (std::size_t i = 0; i < n; ++i) {
        put32(s, 16 + 8 * i, resources[i].type);
        // Offsets inside the tree count from the section start, and the high bit says that the
        // target is another directory. The language entry leaves it clear because it leads to a
        // data entry.
        put32(s, 16 + 8 * i + 4, static_cast<DWORD>(0x80000000u | sub));
        put16(s, sub + 14, 1);
        put32(s, sub + 16, resources[i].id);
        put32(s, sub + 20, static_cast<DWORD>(0x80000000u | (sub + 24)));
        put16(s, sub + 24 + 14, 1);
        put32(s, sub + 24 + 16, 0x0409);
        put32(s, sub + 24 + 20, static_cast<DWORD>(sub + 48));
        data_entries.push_back(sub + 48);
        sub += 64;
    }
    // Data follows the complete tree, so the data entries can only be filled now. Unlike the tree
    // offsets they hold an RVA: data at section offset 88 is recorded as 0x1058.
    for (std::size_t i = 0; i < n; ++i) {
        s.resize(align(s.size(), 8), 0);
        put32(s, data_entries[i], static_cast<DWORD>(kRsrcRva + s.size()));
        put32(s, data_entries[i] + 4, static_cast<DWORD>(resources[i].data.size()));
        put32(s, data_entries[i] + 8, 1252);
        s.insert(s.end(), resources[i].data.begin(), resources[i].data.end());
    }
    // Taken before the padding: the section and directory sizes use this true length, while the
    // raw size in the file uses the padded one.
    const std::size_t virtual_size = s.size();
    s.resize(align(s.size(), kFileAlign), 0);
    f.insert(f.end(), s.begin(), s.end());

    f[pe] = 'P';
    f[pe + 1] = 'E';
    put16(f, pe + 4, 0x014C);  // i386
    put16(f, pe + 6, 1);
    put16(f, pe + 20, 224);
    put16(f, pe + 22, 0x210E);  // executable, 32-bit, no line numbers or symbols, DLL
    const std::size_t opt = pe + sizeof(exe::PeFileHeader);
    put16(f, opt, exe::kPe32Magic);
    f[opt + 2] = 2;
    put32(f, opt + 8, static_cast<DWORD>(s.size()));
    put32(f, opt + 28, 0x10000000);  // image base
    put32(f, opt + 32, 0x1000);      // section alignment
    put32(f, opt + 36, kFileAlign);
    put16(f, opt + 40, 4);
    put16(f, opt + 48, 4);
    // The image ends at a section boundary, so a virtual size of 0x300 gives 0x2000.
    put32(f, opt + 56, static_cast<DWORD>(kRsrcRva + align(virtual_size, 0x1000)));
    put32(f, opt + 60, static_cast<DWORD>(headers));
    put16(f, opt + 68, 2);  // GUI
    put32(f, opt + 72, 0x100000);
    put32(f, opt + 76, 0x1000);
    put32(f, opt + 80, 0x100000);
    put32(f, opt + 84, 0x1000);
    put32(f, opt + exe::kPe32DirectoryCount, 16);
    put32(f, opt + exe::kPe32Directories + 8 * exe::kPeResourceDirectoryIndex, kRsrcRva);
    put32(f, opt + exe::kPe32Directories + 8 * exe::kPeResourceDirectoryIndex + 4, static_cast<DWORD>(virtual_size));
    const std::size_t sec = opt + 224;
    std::memcpy(f.data() + sec, ".rsrc", 5);
    put32(f, sec + 8, static_cast<DWORD>(virtual_size));
    put32(f, sec + 12, kRsrcRva);
    put32(f, sec + 16, static_cast<DWORD>(s.size()));
    put32(f, sec + 20, static_cast<DWORD>(headers));
    put32(f, sec + 36, 0x40000040);  // initialised data, readable
    return f;
}

std::vector<BYTE> write_le(const win::ver::VerNode& root, WORD device_id) {
    const std::vector<BYTE> block = win::ver::build_block(root);
    std::vector<BYTE> f = dos_stub();
    const std::size_t le = f.size();
    f.resize(le + sizeof(exe::LeHeader), 0);
    f.resize(align(f.size(), 16), 0);
    const std::size_t res = f.size();
    f.resize(res + sizeof(exe::LeWinResHeader), 0);
    // 0xFF announces that a number follows instead of a name, first for the type and then for the
    // id.
    f[res] = 0xFF;
    put16(f, res + 1, win::module::RT_VERSION);
    f[res + 3] = 0xFF;
    put16(f, res + 4, 1);
    put16(f, res + 6, 0x0030);
    put32(f, res + offsetof(exe::LeWinResHeader, size), static_cast<DWORD>(block.size()));
    f.insert(f.end(), block.begin(), block.end());

    f[le] = 'L';
    f[le + 1] = 'E';
    put16(f, le + offsetof(exe::LeHeader, e32_cpu), 2);  // 80386
    put16(f, le + offsetof(exe::LeHeader, e32_os), 4);   // Windows 386
    put32(f, le + offsetof(exe::LeHeader, e32_mflags), 0x00038000);  // a virtual device driver
    put32(f, le + offsetof(exe::LeHeader, e32_pagesize), 0x1000);
    // This is an offset from the start of the file, not from the LE header, and the length beside
    // it counts the resource header as well as the block.
    put32(f, le + offsetof(exe::LeHeader, e32_winresoff), static_cast<DWORD>(res));
    put32(f, le + offsetof(exe::LeHeader, e32_winreslen), static_cast<DWORD>(sizeof(exe::LeWinResHeader) + block.size()));
    put16(f, le + offsetof(exe::LeHeader, e32_devid), device_id);
    put16(f, le + offsetof(exe::LeHeader, e32_ddkver), 0x0400);
    return f;
}

win::ver::VerNode version_tree(DWORD file_ms, DWORD file_ls, DWORD file_type,
                               const std::vector<std::pair<std::string, std::string>>& strings) {
    using win::ver::VerNode;
    // The version pair is passed twice, so file and product version agree. File type 5, a virtual
    // device driver, gets the 32-bit Windows system value; other types get 16-bit Windows on DOS.
    VerNode root{"VS_VERSION_INFO",
                 win::ver::fixed_bytes(win::ver::make_fixed(file_ms, file_ls, file_ms, file_ls, 0x3F, 0,
                                                            file_type == 5 ? 0x00000004u : 0x00010001u, file_type, 0)),
                 {}};
    // The key is language 0409h and code page 04E4h (1252) in hex digits. The Translation value
    // below holds the same pair as little-endian words, and the two must be changed together.
    VerNode table{"040904E4", {}, {}};
    for (const auto& [key, text] : strings) {
        VerNode s{key, std::vector<BYTE>(text.begin(), text.end()), {}};
        // The terminating zero belongs to the value, so an empty text still has one byte.
        s.value.push_back(0);
        table.children.push_back(std::move(s));
    }
    // The braces copy the table, so its strings must be complete by this point.
    root.children.push_back(VerNode{"StringFileInfo", {}, {table}});
    root.children.push_back(VerNode{"VarFileInfo", {}, {VerNode{"Translation", {0x09, 0x04, 0xE4, 0x04}, {}}}});
    return root;
}

}  // namespace kit::test
