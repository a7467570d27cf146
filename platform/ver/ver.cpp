/*
 * Finds, reads, builds and queries version blocks, which are trees of length-prefixed nodes. The
 * file calls resolve the name, fetch the bytes through a replaceable source, let the executable's
 * signature choose how the block is located, and check the root node before copying it out.
 * Queries and parsing use views into existing bytes, each bounded by its parent's length, so a
 * wrong length cannot lead outside the parent. The builders go the other way and fill in a node's
 * length after its children are written. Calls share the byte source and a small ring of buffers
 * for converted strings.
 */
#include "platform/ver/ver.h"

#include "platform/kernel/dospath.h"
#include "platform/kernel/reset.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/module/container.h"
#include "platform/module/module.h"
#include "platform/ver/exe_formats.h"

#include <array>
#include <cstring>

namespace win {

namespace ver {
namespace {

using module::get_u16;
using module::get_u32;
using module::put_u16;

// Rounds up to a multiple of four: 38 becomes 40 and 40 stays 40.
std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

// The parts of one node, checked against the bytes it may use. `bytes` is
// bounded by the parent's length (or the root's own). A 16-bit node is
// cbBlock, cbValue, an ANSI key; a 32-bit node wLength, wValueLength, wType
// and a UTF-16 key, its text values counted in characters.
struct NodeView {
    // The spans point into the bytes given to view_node and own nothing, so a view is usable only
    // while that buffer lives. The key is a copy.
    std::span<const BYTE> whole;
    std::string key;  // ANSI (a 32-bit key converted)
    std::span<const BYTE> value;
    bool wide = false;
    bool text = false;  // a 32-bit text value (UTF-16)
    // An offset from the start of this node. For a node without children it can lie past the
    // node's end, which for_each_child takes as an empty list.
    std::size_t children_at = 0;
};

// A 32-bit block's key starts at offset 6 as UTF-16, a 16-bit one's at 4.
bool is_wide(std::span<const BYTE> bytes) { return bytes.size() >= 8 && bytes[6] == 'V' && bytes[7] == 0; }

// UTF-16 code units as Windows-1252 bytes ('?' where there is none).
std::string ansi_of(const BYTE* p, std::size_t units) {
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = get_u16(p + 2 * i);
        if (u == 0) break;
        // dospath::from_host takes UTF-8, so the unit is encoded by hand first: 0xE9 becomes C3
        // A9, and 0x20AC becomes E2 82 AC.
        std::string utf8;
        if (u < 0x80) {
            utf8 += static_cast<char>(u);
        } else if (u < 0x800) {
            utf8 += static_cast<char>(0xC0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (u >> 12));
            utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
        std::string c;
        out += dospath::from_host(utf8, c) && c.size() == 1 ? c : std::string("?");
    }
    return out;
}

// Reads one node at the start of the bytes, which may run on past it into its siblings. A 16-bit
// root with the key VS_VERSION_INFO has its value at 4 + 16 = 20 and, with 52 value bytes, its
// children at 72; the 32-bit one has its value at 6 + 32 = 38, aligned to 40, and its children at
// 92.
std::optional<NodeView> view_node(std::span<const BYTE> bytes, bool wide) {
    const std::size_t head = wide ? 6 : 4;
    if (bytes.size() < head) return std::nullopt;
    const std::size_t length = get_u16(bytes.data());
    const std::size_t value_length = get_u16(bytes.data() + 2);
    // A node holds at least its header and one byte of key. The lower bound also guarantees that
    // for_each_child moves forward, since a length of 0 would keep it at the same offset.
    if (length < head + 1 || length > bytes.size()) return std::nullopt;
    NodeView v;
    v.wide = wide;
    v.whole = bytes.subspan(0, length);
    std::size_t value_at;
    std::size_t value_bytes = value_length;
    if (wide) {
        v.text = get_u16(bytes.data() + 4) == 1;
        std::size_t units = 0;
        for (;; ++units) {
            // The whole code unit has to lie inside the node before it is read, so a key without
            // its terminator ends here and not in a sibling's bytes.
            if (head + 2 * units + 2 > length) return std::nullopt;
            if (get_u16(v.whole.data() + head + 2 * units) == 0) break;
        }
        v.key = ansi_of(v.whole.data() + head, units);
        value_at = align4(head + 2 * (units + 1));
        // Text lengths count characters, so "1.0" with its NUL is stored as 4 and takes 8 bytes.
        if (v.text) value_bytes = 2 * value_length;
    } else {
        const auto* key = reinterpret_cast<const char*>(v.whole.data() + head);
        const void* nul = std::memchr(key, 0, length - head);
        if (nul == nullptr) return std::nullopt;
        v.key.assign(key, static_cast<std::size_t>(static_cast<const char*>(nul) - key));
        value_at = align4(head + v.key.size() + 1);
    }
    // The position is checked only when there is a value. A 16-bit node with an 8-character key
    // and nothing else is 13 bytes long while value_at is already 16, and that is a valid node.
    // Subtracting after the first comparison keeps the second from wrapping.
    if (value_bytes > 0 && (value_at > length || value_bytes > length - value_at)) return std::nullopt;
    v.value = value_bytes > 0 ? v.whole.subspan(value_at, value_bytes) : std::span<const BYTE>();
    v.children_at = align4(value_at + value_bytes);
    return v;
}

// Calls f(child) for each child in order until f returns true; false when a
// child is damaged.
template <class F>
bool for_each_child(const NodeView& node, F&& f) {
    std::size_t at = node.children_at;
    // A true result means either that f stopped the walk or that the children ran out, so callers
    // that need to know which must record it themselves.
    while (at < node.whole.size()) {
        auto child = view_node(node.whole.subspan(at), node.wide);
        if (!child) return false;
        if (f(*child)) return true;
        // A child's length leaves out the padding behind it, so the next one starts at the rounded
        // offset: a 13-byte child at 72 ends at 85 and its sibling starts at 88.
        at = align4(at + child->whole.size());
    }
    return true;
}

// A node's value as the 16-bit face sees it: a 32-bit text in ANSI with its NUL.
std::vector<BYTE> face_value(const NodeView& v) {
    if (!v.text) return std::vector<BYTE>(v.value.begin(), v.value.end());
    const std::string s = ansi_of(v.value.data(), v.value.size() / 2);
    std::vector<BYTE> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// Copies a view and everything below it into nodes that own their data. On false, out may be
// partly filled and is to be dropped.
bool parse_into(const NodeView& v, VerNode& out, int depth) {
    // The root is depth 0, so nine levels are accepted. The limit bounds the recursion on input
    // that nests deeper.
    if (depth > 8) return false;
    out.key = v.key;
    out.value = face_value(v);
    bool ok = true;
    const bool walked = for_each_child(v, [&](const NodeView& c) {
        VerNode child;
        if (!parse_into(c, child, depth + 1)) {
            // Returning true only stops the walk, which then reports success, so the failure below
            // has to travel in ok.
            ok = false;
            return true;
        }
        out.children.push_back(std::move(child));
        return false;
    });
    return ok && walked;
}

// Appends one node to out. Padding is counted from the node's own start, which equals alignment
// within the block because each child is begun on a multiple of four from its parent.
void build_into(const VerNode& n, std::vector<BYTE>& out) {
    const std::size_t start = out.size();
    put_u16(out, 0);
    put_u16(out, static_cast<WORD>(n.value.size()));
    out.insert(out.end(), n.key.begin(), n.key.end());
    out.push_back(0);
    while ((out.size() - start) % 4) out.push_back(0);
    out.insert(out.end(), n.value.begin(), n.value.end());
    for (const VerNode& c : n.children) {
        while ((out.size() - start) % 4) out.push_back(0);
        build_into(c, out);
    }
    // The length is known only now, so it replaces the zero written at the start, low byte first.
    // It includes the children and the padding between them, but not padding the parent adds
    // afterwards.
    const std::size_t size = out.size() - start;
    out[start] = static_cast<BYTE>(size);
    out[start + 1] = static_cast<BYTE>(size >> 8);
}

// The strings of StringFileInfo's tables are text; every other value is binary.
enum class Role { binary, table, text };
// Same scheme as build_into with the wider header. The role says how this node's value is stored
// and, together with its key, which role its children get.
void build_into32(const VerNode& n, std::vector<BYTE>& out, Role role) {
    const bool text = role == Role::text;
    const std::size_t start = out.size();
    std::vector<BYTE> value = n.value;
    WORD value_length = static_cast<WORD>(value.size());
    if (text) {
        // The ANSI string (with its NUL) as UTF-16, counted in characters.
        std::vector<BYTE> wide;
        for (BYTE b : value) {
            put_u16(wide, b);
        }
        // A node's string normally carries its NUL already; one is added only if missing, so it is
        // never doubled. An empty string becomes a single NUL with a length of 1.
        if (value.empty() || value.back() != 0) put_u16(wide, 0);
        value_length = static_cast<WORD>(wide.size() / 2);
        value = std::move(wide);
    }
    put_u16(out, 0);
    put_u16(out, value_length);
    put_u16(out, text ? 1 : 0);
    for (char c : n.key) put_u16(out, static_cast<BYTE>(c));
    put_u16(out, 0);
    while ((out.size() - start) % 4) out.push_back(0);
    out.insert(out.end(), value.begin(), value.end());
    for (const VerNode& c : n.children) {
        while ((out.size() - start) % 4) out.push_back(0);
        // The role moves down the tree: below StringFileInfo come tables, below a table come
        // texts, and other children are binary. Translation under VarFileInfo therefore keeps its
        // raw bytes.
        build_into32(c, out, role == Role::table ? Role::text : n.key == "StringFileInfo" ? Role::table : Role::binary);
    }
    const std::size_t size = out.size() - start;
    out[start] = static_cast<BYTE>(size);
    out[start + 1] = static_cast<BYTE>(size >> 8);
}

// Null selects the default, lz::expand_file. reset_ver goes back to it, so a source set earlier
// does not survive a reset.
ByteSource g_source = nullptr;
void reset_ver() { g_source = nullptr; }
ResetRegistration reset_hook(&reset_ver);

// A file as version information reads it: compressed files expanded.
bool read_file(const char* path, std::vector<BYTE>& out) {
    return g_source ? g_source(path, out) : lz::expand_file(path, out);
}

// Tests whether n bytes at offset at lie inside f. It compares n with the room left and not at + n
// with the size, because that sum could wrap on large values read from a file.
bool in_file(std::span<const BYTE> f, std::uint64_t at, std::uint64_t n) { return at <= f.size() && n <= f.size() - at; }

// NE: the first RT_VERSION entry of the resource table.
std::span<const BYTE> ne_block(std::span<const BYTE> f, std::size_t ne) {
    if (!in_file(f, ne, exe::kNeHeaderSize)) return {};
    // The resource table's offset counts from the NE header, while the resource offsets inside the
    // table count from the start of the file.
    std::uint64_t at = ne + get_u16(f.data() + ne + exe::kNeResourceTable);
    if (!in_file(f, at, 2)) return {};
    const unsigned shift = get_u16(f.data() + at);
    // Limits the shift so that a 16-bit offset or length, widened to 64 bits, cannot lose bits.
    if (shift > 16) return {};
    at += 2;
    for (;;) {
        if (!in_file(f, at, 2)) return {};
        const WORD type = get_u16(f.data() + at);
        if (type == 0) return {};
        if (!in_file(f, at, exe::kNeTypeInfoSize)) return {};
        const WORD count = get_u16(f.data() + at + 2);
        at += exe::kNeTypeInfoSize;
        if (type == exe::kNeVersionType && count > 0) {
            if (!in_file(f, at, exe::kNeNameInfoSize)) return {};
            // Offsets and lengths are stored in alignment units: with a shift of 4, 0x0120 stands
            // for file offset 0x1200.
            const std::uint64_t offset = std::uint64_t{get_u16(f.data() + at)} << shift;
            std::uint64_t length = std::uint64_t{get_u16(f.data() + at + 2)} << shift;
            if (offset >= f.size()) return {};
            // The length is rounded up to the alignment: the last resource
            // may end in padding the file does not hold.
            length = std::min<std::uint64_t>(length, f.size() - offset);
            return f.subspan(offset, length);
        }
        // Skips this type's name entries to reach the next type. The checks at the top of the loop
        // catch a count that leads past the file.
        at += std::uint64_t{count} * exe::kNeNameInfoSize;
    }
}

// PE: resource directory, type 16, its first name, its first language.
std::span<const BYTE> pe_block(std::span<const BYTE> f, std::size_t pe) {
    if (!in_file(f, pe, sizeof(exe::PeFileHeader))) return {};
    const std::size_t sections = get_u16(f.data() + pe + 6);
    const std::size_t optional_size = get_u16(f.data() + pe + 20);
    const std::uint64_t optional = pe + sizeof(exe::PeFileHeader);
    if (!in_file(f, optional, optional_size) || optional_size < 2) return {};
    const WORD magic = get_u16(f.data() + optional);
    const std::size_t count_at = magic == exe::kPe32PlusMagic ? exe::kPe32PlusDirectoryCount : exe::kPe32DirectoryCount;
    const std::size_t dirs_at = magic == exe::kPe32PlusMagic ? exe::kPe32PlusDirectories : exe::kPe32Directories;
    if (magic != exe::kPe32Magic && magic != exe::kPe32PlusMagic) return {};
    // The optional header's size comes from the file, so each field in it is checked against that
    // size before it is read.
    if (count_at + 4 > optional_size) return {};
    const DWORD dir_count = get_u32(f.data() + optional + count_at);
    const std::uint64_t dir = dirs_at + 8 * exe::kPeResourceDirectoryIndex;
    if (dir_count <= exe::kPeResourceDirectoryIndex || dir + 8 > optional_size) return {};
    const DWORD rsrc_rva = get_u32(f.data() + optional + dir);
    const DWORD rsrc_size = get_u32(f.data() + optional + dir + 4);
    const std::uint64_t table = optional + optional_size;
    if (!in_file(f, table, std::uint64_t{sections} * sizeof(exe::PeSection))) return {};
    // An RVA and a length as bytes of the file, through the section that holds them.
    auto bytes_at = [&](std::uint64_t rva, std::uint64_t n) -> std::span<const BYTE> {
        for (std::size_t i = 0; i < sections; ++i) {
            const BYTE* s = f.data() + table + i * sizeof(exe::PeSection);
            const std::uint64_t va = get_u32(s + 12), raw_size = get_u32(s + 16), raw = get_u32(s + 20);
            // The section must hold the address in its stored bytes. With va 0x4000, a raw size of
            // 0x600 and raw 0x1200, address 0x4010 maps to file offset 0x1210. The first section
            // that matches decides; if the range runs past its end, no other is tried.
            if (rva < va || rva - va >= raw_size) continue;
            if (rva - va + n > raw_size || !in_file(f, raw + (rva - va), n)) return {};
            return f.subspan(raw + (rva - va), n);
        }
        return {};
    };
    const auto rsrc = bytes_at(rsrc_rva, rsrc_size);
    if (rsrc.empty()) return {};
    // One directory level: the entry with the id, or the first when id is 0.
    auto entry = [&](std::uint64_t at, DWORD id) -> std::optional<DWORD> {
        if (!in_file(rsrc, at, sizeof(exe::PeResourceDirectory))) return std::nullopt;
        // Named and numbered entries are counted separately but stored in one run, so the sum
        // covers both.
        const std::uint64_t n = std::uint64_t{get_u16(rsrc.data() + at + 12)} + get_u16(rsrc.data() + at + 14);
        const std::uint64_t first = at + sizeof(exe::PeResourceDirectory);
        if (!in_file(rsrc, first, n * sizeof(exe::PeResourceEntry))) return std::nullopt;
        for (std::uint64_t i = 0; i < n; ++i) {
            const BYTE* e = rsrc.data() + first + i * sizeof(exe::PeResourceEntry);
            if (id == 0 || get_u32(e) == id) return get_u32(e + 4);
        }
        return std::nullopt;
    };
    auto type = entry(0, module::RT_VERSION);
    // The high bit marks an entry that leads to another directory, and the low 31 bits are its
    // offset within the resource data. The first two levels must have it and the language level
    // must not, because that one leads to the data record.
    if (!type || !(*type & 0x80000000u)) return {};
    auto name = entry(*type & 0x7FFFFFFFu, 0);
    if (!name || !(*name & 0x80000000u)) return {};
    auto language = entry(*name & 0x7FFFFFFFu, 0);
    if (!language || (*language & 0x80000000u) || !in_file(rsrc, *language, sizeof(exe::PeResourceData))) return {};
    const BYTE* data = rsrc.data() + *language;
    // The data record holds an RVA, not an offset into the resource directory, so it goes through
    // the section table again.
    return bytes_at(get_u32(data), get_u32(data + 4));
}

// LE: the VxD's Windows resource, a 16-bit resource header and a 16-bit block.
std::span<const BYTE> le_block(std::span<const BYTE> f, std::size_t le) {
    if (!in_file(f, le, sizeof(exe::LeHeader))) return {};
    const std::uint64_t at = get_u32(f.data() + le + offsetof(exe::LeHeader, e32_winresoff));
    const std::uint64_t length = get_u32(f.data() + le + offsetof(exe::LeHeader, e32_winreslen));
    // The resource must at least hold its header; this also keeps the subtraction in the size
    // check below from wrapping.
    if (length < sizeof(exe::LeWinResHeader) || !in_file(f, at, length)) return {};
    const BYTE* h = f.data() + at;
    if (h[0] != 0xFF || get_u16(h + 1) != module::RT_VERSION || h[3] != 0xFF) return {};
    const std::uint64_t size = get_u32(h + offsetof(exe::LeWinResHeader, size));
    if (size > length - sizeof(exe::LeWinResHeader)) return {};
    return f.subspan(at + sizeof(exe::LeWinResHeader), size);
}

// The module file's version block, copied out; empty when there is none.
std::vector<BYTE> file_block(LPCSTR file_name) {
    if (file_name == nullptr || *file_name == '\0') return {};
    WORD error = 0;
    const std::string path = module::resolve_module_path(file_name, "", &error);
    if (path.empty()) return {};
    std::vector<BYTE> bytes;
    if (!read_file(path.c_str(), bytes)) return {};
    // The block is a span into bytes, which dies with this call, so the result is copied. An empty
    // span fails in view_node and ends in the same empty answer.
    const auto block = block_in_file(bytes);
    const auto root = view_node(block, is_wide(block));
    if (!root || root->key != "VS_VERSION_INFO") return {};
    // Copies the root's own length and not the whole resource, so padding behind the block is not
    // counted in the reported size.
    return std::vector<BYTE>(root->whole.begin(), root->whole.end());
}

// String answers of 32-bit blocks are converted to ANSI; the converted text
// has to outlive the call, as a pointer into the block would.
const char* keep_answer(std::vector<BYTE> text) {
    // Eight buffers are used in turn, so a returned string stays valid until the eighth converted
    // answer after it reuses its slot.
    static std::array<std::vector<BYTE>, 8> ring;
    static std::size_t next = 0;
    auto& slot = ring[next++ % ring.size()];
    slot = std::move(text);
    return reinterpret_cast<const char*>(slot.data());
}

}  // namespace

std::vector<BYTE> build_block(const VerNode& root) {
    std::vector<BYTE> out;
    build_into(root, out);
    return out;
}

std::vector<BYTE> build_block32(const VerNode& root) {
    std::vector<BYTE> out;
    build_into32(root, out, Role::binary);
    return out;
}

// Accepts both forms and returns no partial tree: one damaged node anywhere fails the whole block.
std::optional<VerNode> parse_block(std::span<const BYTE> block) {
    auto v = view_node(block, is_wide(block));
    if (!v) return std::nullopt;
    VerNode n;
    if (!parse_into(*v, n, 0)) return std::nullopt;
    return n;
}
VS_FIXEDFILEINFO make_fixed(DWORD file_ms, DWORD file_ls, DWORD product_ms, DWORD product_ls, DWORD flags_mask,
                            DWORD flags, DWORD os, DWORD type, DWORD subtype) {
    // Signature and structure version are fixed, and both date fields are zero. A version pair
    // takes one DWORD with the first number in the high word, so 4.10 is 0x0004000A.
    return VS_FIXEDFILEINFO{0xFEEF04BDu, 0x00010000u, file_ms, file_ls, product_ms, product_ls, flags_mask, flags,
                            os,          type,        subtype, 0,       0};
}

std::vector<BYTE> fixed_bytes(const VS_FIXEDFILEINFO& f) {
    std::vector<BYTE> out;
    for (DWORD v : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS, f.dwProductVersionMS,
                    f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags, f.dwFileOS, f.dwFileType, f.dwFileSubtype,
                    f.dwFileDateMS, f.dwFileDateLS})
        module::put_u32(out, v);
    return out;
}

std::span<const BYTE> block_in_module(std::span<const BYTE> file) {
    const auto c = module::read_container(file);
    if (!c) return {};
    for (const auto& e : c->entries)
        if (e.type == module::ResName::number(module::RT_VERSION)) return file.subspan(e.offset, e.size);
    return {};
}

std::span<const BYTE> block_in_file(std::span<const BYTE> file) {
    if (file.size() >= 4 && std::memcmp(file.data(), module::kContainerMagic, 4) == 0) return block_in_module(file);
    if (file.size() < exe::kDosHeaderSize || file[0] != 'M' || file[1] != 'Z') return {};
    const std::size_t at = get_u32(file.data() + exe::kNewHeaderPointer);
    // The size test above makes this subtraction unable to wrap, and the comparison leaves room
    // for the four signature bytes read next.
    if (at > file.size() - 4) return {};
    const BYTE* sig = file.data() + at;
    if (sig[0] == 'N' && sig[1] == 'E') return ne_block(file, at);
    if (sig[0] == 'L' && sig[1] == 'E') return le_block(file, at);
    if (sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 && sig[3] == 0) return pe_block(file, at);
    return {};
}

void set_byte_source(ByteSource source) { g_source = source; }

}  // namespace ver

DWORD GetFileVersionInfoSize(LPCSTR file_name, DWORD* handle) {
    if (handle) *handle = 0;
    return static_cast<DWORD>(ver::file_block(file_name).size());
}

BOOL16 GetFileVersionInfo(LPCSTR file_name, DWORD, DWORD len, LPVOID data) {
    if (data == nullptr || len == 0) return FALSE;
    // The file is located and read again here; nothing is kept from GetFileVersionInfoSize, and
    // the handle is not used.
    const auto block = ver::file_block(file_name);
    if (block.empty()) return FALSE;
    const std::size_t n = std::min<std::size_t>(len, block.size());
    std::memcpy(data, block.data(), n);
    if (n < block.size() && n >= 2) {
        // The copy is cut: its cbBlock says so, so nothing reads past it.
        auto* p = static_cast<BYTE*>(data);
        // Since n is below the block's 16-bit length, it fits in two bytes: a copy cut to 72 bytes
        // starts with 48 00.
        p[0] = static_cast<BYTE>(n);
        p[1] = static_cast<BYTE>(n >> 8);
    }
    return TRUE;
}

BOOL16 VerQueryValue(const void* block, LPCSTR sub_block, LPVOID* value, UINT16* length) {
    // Both outputs are cleared first, so a caller that ignores FALSE finds null and 0. Either
    // pointer may be null.
    if (value) *value = nullptr;
    if (length) *length = 0;
    if (block == nullptr || sub_block == nullptr) return FALSE;
    const auto* p = static_cast<const BYTE*>(block);
    // The caller passes no buffer size, so cbBlock is the only bound for everything that follows.
    const std::size_t cb_block = ver::get_u16(p);
    const std::span<const BYTE> bytes(p, cb_block);
    auto node = ver::view_node(bytes, ver::is_wide(bytes));
    if (!node) return FALSE;
    std::string_view path(sub_block);
    while (!path.empty()) {
        while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
        // Only backslashes were left, so the current node is the answer. For the path "\" that is
        // the root, whose value is the fixed block.
        if (path.empty()) break;
        const std::size_t cut = path.find('\\');
        const std::string_view key = path.substr(0, cut);
        // The rest keeps its leading backslash, which the next round strips:
        // "\VarFileInfo\Translation" gives the key VarFileInfo and leaves "\Translation".
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut);
        std::optional<ver::NodeView> found;
        // The walk's own result is not needed: a damaged child ends the search, and only a match
        // found before it counts.
        ver::for_each_child(*node, [&](const ver::NodeView& c) {
            if (module::equal_ci(c.key, key)) found = c;
            return found.has_value();
        });
        if (!found) return FALSE;
        node = found;
    }
    // Nodes that only group others, such as StringFileInfo, have no value, so a path ending on one
    // answers FALSE.
    if (node->value.empty()) return FALSE;
    if (node->text) {
        // The 16-bit face answers strings in ANSI.
        std::vector<BYTE> text = ver::face_value(*node);
        // Counts ANSI bytes with the NUL, so "1.0" gives 4 although the block stores 8 bytes.
        const auto n = static_cast<UINT16>(text.size());
        const char* kept = ver::keep_answer(std::move(text));
        if (value) *value = const_cast<char*>(kept);
        if (length) *length = n;
        return TRUE;
    }
    // Points into the caller's own block, so the answer lives as long as that block does.
    if (value) *value = const_cast<BYTE*>(node->value.data());
    if (length) *length = static_cast<UINT16>(node->value.size());
    return TRUE;
}

}  // namespace win
