/*
 * Builds module container files in memory and reads them back, with helpers for names, checksums
 * and string blocks. build_container sorts the resources, gathers the strings into one pool, lays
 * out header, pool, directory and data in that order, and fills the header last. read_container
 * settles magic, version, size and CRC before it follows an offset, and returns entries sorted by
 * type and name, the order Container::find needs for its binary search. Resource names are
 * compared byte for byte, so ResName::parse turns them into upper case and the reader refuses
 * others.
 */
#include "platform/module/container.h"

#include <algorithm>
#include <array>
#include <map>

namespace win::module {

namespace {

// Header offsets (docs/module-container.md).
constexpr std::size_t kOffVersion = 4;
constexpr std::size_t kOffKind = 6;
constexpr std::size_t kOffFileSize = 8;
constexpr std::size_t kOffCrc = 12;
constexpr std::size_t kOffPoolOffset = 16;
constexpr std::size_t kOffPoolSize = 20;
constexpr std::size_t kOffDirOffset = 24;
constexpr std::size_t kOffDirCount = 28;
constexpr std::size_t kOffModuleName = 32;
constexpr std::size_t kOffCodeLink = 36;
constexpr std::size_t kOffDescription = 40;
constexpr std::size_t kMaxModuleName = 8;  // a 16-bit module name is at most 8 characters

// Entry i is the CRC register after byte i has been shifted out bit by bit, using the reflected
// CRC-32 polynomial. Entry 128, for example, shifts down to 1 in seven steps and becomes EDB88320h
// in the eighth.
std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

// Adds 0 to 3 zero bytes, so a size of 45 becomes 48; the reader refuses a resource whose offset
// is not a multiple of 4.
void pad4(std::vector<BYTE>& out) {
    while (out.size() % 4) out.push_back(0);
}

// The CRC of a file with its CRC field taken as zero.
std::uint32_t file_crc(std::span<const BYTE> file) {
    // The field itself is never read, so the result is the same before and after the CRC is
    // stored, and writer and reader can share this function. The file must have at least 16 bytes;
    // both callers ensure a whole header.
    static const BYTE zeros[4] = {0, 0, 0, 0};
    std::uint32_t crc = crc32(file.subspan(0, kOffCrc));
    crc = crc32(std::span<const BYTE>(zeros, 4), crc);
    return crc32(file.subspan(kOffCrc + 4), crc);
}

}  // namespace

// Works on Windows-1252 codes, whatever the locale. The cast comes first because a plain char may
// be signed, and E0h would then compare as negative. Code DFh, the sharp s, stays as it is.
char ansi_upper(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
    // Latin-1 lower case letters E0h-FEh except the division sign F7h.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
    if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 16);  // s, oe, z with caron
    if (u == 0xFF) return static_cast<char>(0x9F);
    return c;
}

std::string ansi_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ansi_upper(c);
    return out;
}

bool equal_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ansi_upper(a[i]) != ansi_upper(b[i])) return false;
    return true;
}

// The inversions on exit and on entry cancel out between calls, so the result for one span can be
// passed as crc for the next; file_crc joins three spans this way.
std::uint32_t crc32(std::span<const BYTE> bytes, std::uint32_t crc) {
    static const auto table = make_crc_table();
    crc = ~crc;
    for (BYTE b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Text starting with # must be a number from 1 to 65535 and is otherwise refused, not kept as
// text: #12 gives id 12, while #0 and #12a give nothing. With at most five digits v stays below
// 100000 and cannot overflow. Other text gets id 0, which marks a text name.
std::optional<ResName> ResName::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text[0] == '#') {
        if (text.size() < 2 || text.size() > 6) return std::nullopt;
        unsigned v = 0;
        for (char c : text.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        if (v == 0 || v > 0xFFFF) return std::nullopt;
        return ResName::number(static_cast<WORD>(v));
    }
    return ResName{0, ansi_upper(text)};
}

std::string ResName::display() const {
    if (is_number()) return std::to_string(id);
    return "\"" + text + "\"";
}

// The text counts only when both ids are 0; whatever text a numbered name carries is ignored.
bool operator==(const ResName& a, const ResName& b) { return a.id == b.id && (a.id != 0 || a.text == b.text); }

// Numbers come before texts, so 2 < 10 < "ABC". The sorts in writer and reader and the search in
// find all rest on this order, so it has to agree with operator==.
bool operator<(const ResName& a, const ResName& b) {
    if (a.is_number() != b.is_number()) return a.is_number();
    if (a.is_number()) return a.id < b.id;
    return a.text < b.text;
}

// ---- writer ----

std::optional<std::vector<BYTE>> build_container(const ModuleInfo& info, std::vector<BuildResource> resources,
                                                 std::string* error) {
    auto fail = [&](std::string msg) -> std::optional<std::vector<BYTE>> {
        if (error) *error = std::move(msg);
        return std::nullopt;
    };
    const std::string module_name = ansi_upper(info.module_name);
    if (module_name.empty() || module_name.size() > kMaxModuleName)
        return fail("module name must have 1 to 8 characters: \"" + info.module_name + "\"");
    for (char c : module_name)
        if (c == '\0' || c == '.' || c == '\\' || c == ' ') return fail("bad character in module name");

    // resources is the function's own copy, so the caller's order is untouched. Sorting also puts
    // equal keys side by side, which the duplicate test below relies on when it compares
    // neighbours only.
    std::sort(resources.begin(), resources.end(), [](const BuildResource& a, const BuildResource& b) {
        if (a.type == b.type) return a.name < b.name;
        return a.type < b.type;
    });
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const auto& r = resources[i];
        if ((!r.type.is_number() && r.type.text.empty()) || (!r.name.is_number() && r.name.text.empty()))
            return fail("empty resource type or name");
        if (i > 0 && resources[i - 1].type == r.type && resources[i - 1].name == r.name)
            return fail("duplicate resource " + r.type.display() + " " + r.name.display());
    }

    // The pool: every distinct string once, in order of first use.
    std::vector<BYTE> pool;
    std::map<std::string, DWORD> pooled;
    // Returns the offset of s in the pool, adding it with a closing NUL if it is new. If APP goes
    // in first, at 0, the next new string starts at 4, and a second APP gives 0 again.
    auto intern = [&](const std::string& s) -> DWORD {
        auto it = pooled.find(s);
        if (it != pooled.end()) return it->second;
        const auto at = static_cast<DWORD>(pool.size());
        pool.insert(pool.end(), s.begin(), s.end());
        pool.push_back(0);
        pooled.emplace(s, at);
        return at;
    };
    // A number is its own reference; a text is its pool offset with the kStringRef bit set, and
    // that bit is how the reader tells the two apart.
    auto ref = [&](const ResName& n) -> DWORD { return n.is_number() ? n.id : (kStringRef | intern(n.text)); };

    const DWORD name_ref = kStringRef | intern(module_name);
    const DWORD link_ref = info.code_link.empty() ? kNoRef : (kStringRef | intern(info.code_link));
    const DWORD desc_ref = info.description.empty() ? kNoRef : (kStringRef | intern(info.description));
    std::vector<std::pair<DWORD, DWORD>> refs;
    refs.reserve(resources.size());
    // refs[i] belongs to resources[i], so the sort has to be done by now. All strings must also be
    // interned before the pool is copied into out.
    for (const auto& r : resources) refs.emplace_back(ref(r.type), ref(r.name));

    std::vector<BYTE> out(kHeaderSize, 0);
    const auto pool_offset = static_cast<DWORD>(out.size());
    out.insert(out.end(), pool.begin(), pool.end());
    pad4(out);
    const auto dir_offset = static_cast<DWORD>(out.size());
    out.resize(out.size() + resources.size() * kEntrySize, 0);
    for (std::size_t i = 0; i < resources.size(); ++i) {
        pad4(out);
        // The limit leaves room for the last padding, so offsets and the file size fit in 32 bits.
        if (out.size() + resources[i].data.size() > 0xFFFFFFF0ull) return fail("module file too large");
        const std::size_t e = dir_offset + i * kEntrySize;
        set_u32(out, e, refs[i].first);
        set_u32(out, e + 4, refs[i].second);
        set_u32(out, e + 8, static_cast<DWORD>(out.size()));
        set_u32(out, e + 12, static_cast<DWORD>(resources[i].data.size()));
        out.insert(out.end(), resources[i].data.begin(), resources[i].data.end());
    }
    // Done before the size is stored, so the padding counts as part of the file.
    pad4(out);

    std::copy(std::begin(kContainerMagic), std::end(kContainerMagic), out.begin());
    out[kOffVersion] = static_cast<BYTE>(kContainerVersion);
    out[kOffVersion + 1] = static_cast<BYTE>(kContainerVersion >> 8);
    out[kOffKind] = static_cast<BYTE>(info.kind);
    out[kOffKind + 1] = 0;
    set_u32(out, kOffFileSize, static_cast<DWORD>(out.size()));
    set_u32(out, kOffPoolOffset, pool_offset);
    set_u32(out, kOffPoolSize, static_cast<DWORD>(pool.size()));
    set_u32(out, kOffDirOffset, dir_offset);
    set_u32(out, kOffDirCount, static_cast<DWORD>(resources.size()));
    set_u32(out, kOffModuleName, name_ref);
    set_u32(out, kOffCodeLink, link_ref);
    set_u32(out, kOffDescription, desc_ref);
    // Stored last, because the CRC covers the header fields set above.
    set_u32(out, kOffCrc, file_crc(out));
    return out;
}

// ---- reader ----

const char* container_error_text(ContainerError e) {
    switch (e) {
    case ContainerError::None: return "no error";
    case ContainerError::Truncated: return "truncated";
    case ContainerError::BadMagic: return "not a module file";
    case ContainerError::BadVersion: return "unknown format version";
    case ContainerError::BadCrc: return "checksum mismatch";
    case ContainerError::BadPool: return "bad name pool";
    case ContainerError::BadDirectory: return "bad directory";
    case ContainerError::BadName: return "bad type or name";
    case ContainerError::EntryOutside: return "resource outside the file";
    case ContainerError::Duplicate: return "duplicate resource";
    case ContainerError::BadKind: return "unknown module kind";
    case ContainerError::BadStringTable: return "bad string table";
    }
    return "?";
}

bool looks_like_container(std::span<const BYTE> file) {
    return file.size() >= 4 && std::equal(std::begin(kContainerMagic), std::end(kContainerMagic), file.begin());
}

// Tests only the signature that the LZ decoder also looks for; the method byte and the rest of the
// header are not examined, so LZInit may still refuse the file.
bool is_compressed_file(std::span<const BYTE> file) {
    static const BYTE sig[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
    return file.size() >= 8 && std::equal(std::begin(sig), std::end(sig), file.begin());
}

// A block is 16 strings, each a length byte and that many characters. The walk goes through all 16
// even after index is found, so a result means that the whole block is well formed; read_container
// asks for string 15 for just that check. An empty string is a result of length 0, not nullopt.
// The view points into block and must not outlive its bytes.
std::optional<std::string_view> string_from_block(std::span<const BYTE> block, unsigned index) {
    if (index >= 16) return std::nullopt;
    std::size_t at = 0;
    std::string_view found;
    for (unsigned i = 0; i < 16; ++i) {
        if (at >= block.size()) return std::nullopt;
        const std::size_t len = block[at];
        if (len > block.size() - at - 1) return std::nullopt;
        if (i == index) found = std::string_view(reinterpret_cast<const char*>(block.data() + at + 1), len);
        at += 1 + len;
    }
    return found;
}

// Writes exactly 16 strings: missing ones become a single 0 byte, those past the sixteenth are
// left out, and one over 255 characters is cut, since its length has to fit one byte. The strings
// A and BC begin the block with 01 41 02 42 43.
std::vector<BYTE> make_string_block(const std::vector<std::string>& strings) {
    std::vector<BYTE> out;
    for (unsigned i = 0; i < 16; ++i) {
        const std::string s = i < strings.size() ? strings[i] : std::string();
        const std::size_t n = std::min<std::size_t>(s.size(), 255);
        out.push_back(static_cast<BYTE>(n));
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

// entries must be sorted by type, then name, as read_container leaves them. The result points into
// entries, so changing that vector can invalidate it.
const ResourceEntry* Container::find(const ResName& type, const ResName& name) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(&type, &name),
                               [](const ResourceEntry& e, const std::pair<const ResName*, const ResName*>& key) {
                                   if (e.type == *key.first) return e.name < *key.second;
                                   return e.type < *key.first;
                               });
    if (it != entries.end() && it->type == type && it->name == name) return &*it;
    return nullptr;
}

std::optional<Container> read_container(std::span<const BYTE> file, ContainerError* error) {
    auto fail = [&](ContainerError e) -> std::optional<Container> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (file.size() < 4 || !looks_like_container(file)) return fail(ContainerError::BadMagic);
    if (file.size() < kHeaderSize) return fail(ContainerError::Truncated);
    const BYTE* h = file.data();
    if (get_u16(h + kOffVersion) != kContainerVersion) return fail(ContainerError::BadVersion);
    // Sizes and offsets are widened to 64 bits so that the sums below, such as pool_off +
    // pool_size, cannot wrap and slip past the checks.
    const std::uint64_t size = get_u32(h + kOffFileSize);
    if (size > file.size()) return fail(ContainerError::Truncated);
    if (size < kHeaderSize) return fail(ContainerError::Truncated);
    // Bytes after the recorded size are not part of the module; everything below
    // looks only at the recorded span.
    file = file.subspan(0, static_cast<std::size_t>(size));
    if (file_crc(file) != get_u32(h + kOffCrc)) return fail(ContainerError::BadCrc);

    const WORD kind = get_u16(h + kOffKind);
    if (kind < 1 || kind > 3) return fail(ContainerError::BadKind);

    const std::uint64_t pool_off = get_u32(h + kOffPoolOffset);
    const std::uint64_t pool_size = get_u32(h + kOffPoolSize);
    if (pool_off < kHeaderSize || pool_off + pool_size > size) return fail(ContainerError::BadPool);
    // An empty pool passes here, but then the module name cannot be resolved and the result is
    // BadName.
    if (pool_size > 0 && file[static_cast<std::size_t>(pool_off + pool_size - 1)] != 0)
        return fail(ContainerError::BadPool);
    const std::span<const BYTE> pool = file.subspan(static_cast<std::size_t>(pool_off), static_cast<std::size_t>(pool_size));

    const std::uint64_t dir_off = get_u32(h + kOffDirOffset);
    const std::uint64_t count = get_u32(h + kOffDirCount);
    // The count is bounded by the file: every entry takes 16 bytes of it.
    if (dir_off < kHeaderSize || count > size / kEntrySize || dir_off + count * kEntrySize > size)
        return fail(ContainerError::BadDirectory);

    // A pool string starts at a ref's offset and ends at the next NUL, which
    // the check above guarantees lies inside the pool.
    auto pool_string = [&](DWORD ref, std::string& out) -> bool {
        if (!(ref & kStringRef)) return false;
        const std::uint64_t at = ref & ~kStringRef;
        if (at >= pool.size()) return false;
        const char* s = reinterpret_cast<const char*>(pool.data() + at);
        out.assign(s);
        return !out.empty();
    };
    auto res_name = [&](DWORD ref, ResName& out) -> bool {
        if (ref & kStringRef) {
            out.id = 0;
            if (!pool_string(ref, out.text)) return false;
            // ResName::parse upper-cases what is looked up and operator== compares bytes, so a
            // lower-case name in the file could not be found by a parsed one.
            return ansi_upper(out.text) == out.text;
        }
        if (ref == 0 || ref > 0xFFFF) return false;
        out = ResName::number(static_cast<WORD>(ref));
        return true;
    };

    Container c;
    c.file_size = static_cast<DWORD>(size);
    c.info.kind = static_cast<ModuleKind>(kind);
    if (!pool_string(get_u32(h + kOffModuleName), c.info.module_name) || c.info.module_name.size() > kMaxModuleName)
        return fail(ContainerError::BadName);
    for (auto [off, target] : {std::pair{kOffCodeLink, &c.info.code_link}, std::pair{kOffDescription, &c.info.description}}) {
        // These two are optional: kNoRef leaves the string empty, while any other value has to
        // resolve.
        const DWORD r = get_u32(h + off);
        if (r != kNoRef && !pool_string(r, *target)) return fail(ContainerError::BadName);
    }

    c.entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const BYTE* e = file.data() + dir_off + i * kEntrySize;
        ResourceEntry r;
        if (!res_name(get_u32(e), r.type) || !res_name(get_u32(e + 4), r.name)) return fail(ContainerError::BadName);
        r.offset = get_u32(e + 8);
        r.size = get_u32(e + 12);
        if (r.offset % 4 != 0 || r.offset < kHeaderSize ||
            static_cast<std::uint64_t>(r.offset) + r.size > size)
            return fail(ContainerError::EntryOutside);
        if (r.type == ResName::number(RT_STRING) && !string_from_block(file.subspan(r.offset, r.size), 15))
            return fail(ContainerError::BadStringTable);
        c.entries.push_back(std::move(r));
    }
    auto less = [](const ResourceEntry& a, const ResourceEntry& b) {
        if (a.type == b.type) return a.name < b.name;
        return a.type < b.type;
    };
    // The writer sorts; a file that is not sorted was made by something else,
    // and is sorted here so lookups can bisect.
    if (!std::is_sorted(c.entries.begin(), c.entries.end(), less)) std::sort(c.entries.begin(), c.entries.end(), less);
    // Equal keys are sure to be neighbours only after the sort above, so this test has to follow
    // it.
    for (std::size_t i = 1; i < c.entries.size(); ++i)
        if (c.entries[i - 1].type == c.entries[i].type && c.entries[i - 1].name == c.entries[i].name)
            return fail(ContainerError::Duplicate);
    if (error) *error = ContainerError::None;
    return c;
}

}  // namespace win::module
