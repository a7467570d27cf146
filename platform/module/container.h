// Module files: the container every module of the Windows tree is stored in.
//
// A module file holds the module's resources and, for a module with code, the
// link name of its code in the compiled-in registry (registry.h). The layout is
// documented in docs/module-container.md; in short: a 48-byte header, a pool of
// NUL-terminated names, a directory of (type, name, offset, size) entries sorted
// by type and name, and the data, each resource 4-aligned. The writer is
// deterministic: the same resources give the same bytes, so resource offsets
// (which AccessResource hands out) are stable between identical builds.
//
// The reader checks everything before anyone uses it: the file may come from
// anywhere in the tree, so a damaged one must fail cleanly and never lead to a
// read outside its bytes.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win::module {

constexpr char kContainerMagic[4] = {'K', 'M', 'O', 'D'};
constexpr WORD kContainerVersion = 1;
constexpr std::size_t kHeaderSize = 48;
constexpr std::size_t kEntrySize = 16;
constexpr DWORD kNoRef = 0xFFFFFFFFu;
constexpr DWORD kStringRef = 0x80000000u;  // a name ref with this bit is a pool offset

// What a module is. A library has LibMain/WEP/exports (or no code at all: a
// resource library); a program has a WinMain; a device file (a VxD stand-in)
// carries version information only and cannot be loaded.
enum class ModuleKind : WORD { Library = 1, Program = 2, Device = 3 };

// Standard resource types, as numbered on the 16-bit platform.
constexpr WORD RT_CURSOR = 1;
constexpr WORD RT_BITMAP = 2;
constexpr WORD RT_ICON = 3;
constexpr WORD RT_MENU = 4;
constexpr WORD RT_DIALOG = 5;
constexpr WORD RT_STRING = 6;
constexpr WORD RT_FONTDIR = 7;
constexpr WORD RT_FONT = 8;
constexpr WORD RT_ACCELERATOR = 9;
constexpr WORD RT_RCDATA = 10;
constexpr WORD RT_GROUP_CURSOR = 12;
constexpr WORD RT_GROUP_ICON = 14;
constexpr WORD RT_VERSION = 16;

// A resource type or name: a number (1..65535) or an upper-case string.
struct ResName {
    WORD id = 0;       // non-zero: numeric
    std::string text;  // used when id == 0; always upper case

    static ResName number(WORD id) { return ResName{id, {}}; }
    // "#123" is the number 123; any other text is a string name, upper-cased.
    // nullopt for an empty text, "#" without digits or a number outside 1..65535.
    static std::optional<ResName> parse(std::string_view text);
    bool is_number() const { return id != 0; }
    std::string display() const;  // "123" or "\"NAME\""
};
bool operator==(const ResName& a, const ResName& b);
// Numbers sort before strings, numbers by value, strings bytewise.
bool operator<(const ResName& a, const ResName& b);

// Windows-1252 upper case as the 16-bit platform's AnsiUpper does it for the
// characters resource names use (ASCII letters and the Latin-1 range).
char ansi_upper(char c);
std::string ansi_upper(std::string_view s);
bool equal_ci(std::string_view a, std::string_view b);

std::uint32_t crc32(std::span<const BYTE> bytes, std::uint32_t crc = 0);

struct ResourceEntry {
    ResName type;
    ResName name;
    DWORD offset = 0;  // from the start of the file
    DWORD size = 0;
};

// The header fields that are not about resources.
struct ModuleInfo {
    std::string module_name;  // upper case, e.g. "MORVEXLX"
    ModuleKind kind = ModuleKind::Library;
    std::string code_link;    // "" for a module without code
    std::string description;  // the module description ("DLL for BMP Resource"), may be ""
};

// ---- writer ----

struct BuildResource {
    ResName type;
    ResName name;
    std::vector<BYTE> data;
};

// Serialises a module. Fails (nullopt, with a message) on a duplicate
// (type, name), an empty or over-long module name, or a file beyond 4 GB.
std::optional<std::vector<BYTE>> build_container(const ModuleInfo& info, std::vector<BuildResource> resources,
                                                 std::string* error = nullptr);

// ---- checked reader ----

enum class ContainerError : BYTE {
    None = 0,
    Truncated,     // shorter than its header or than the size it records
    BadMagic,
    BadVersion,
    BadCrc,
    BadPool,       // the name pool lies outside the file or is not NUL-terminated
    BadDirectory,  // the directory lies outside the file or its count is absurd
    BadName,       // a type, name or header ref that is neither a number nor a pool string
    EntryOutside,  // a resource's data lies outside the file or is misaligned
    Duplicate,     // two entries with the same (type, name)
    BadKind,
    BadStringTable,  // a string block that does not hold 16 length-prefixed strings
};
const char* container_error_text(ContainerError e);

struct Container {
    ModuleInfo info;
    std::vector<ResourceEntry> entries;  // sorted by (type, name)
    DWORD file_size = 0;

    // The entry of (type, name), or nullptr.
    const ResourceEntry* find(const ResName& type, const ResName& name) const;
};

// Parses and checks a whole module file. The result refers to the bytes by
// offset only, so it may outlive them.
std::optional<Container> read_container(std::span<const BYTE> file, ContainerError* error = nullptr);

// True when the bytes start like a module file (used to tell "not a module" from
// "a damaged module").
bool looks_like_container(std::span<const BYTE> file);

// The 16-bit platform's compressed-file signature ("SZDD" 88h F0h 27h 33h).
bool is_compressed_file(std::span<const BYTE> file);

// One string out of a Win16 string block (16 strings, each a length byte and
// its bytes). nullopt when the block is malformed; "" for an empty slot.
std::optional<std::string_view> string_from_block(std::span<const BYTE> block, unsigned index);
// Builds a block from 16 strings (each at most 255 bytes).
std::vector<BYTE> make_string_block(const std::vector<std::string>& strings);

// Little-endian helpers shared by the writers and readers of the layer.
inline WORD get_u16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD get_u32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
inline void put_u16(std::vector<BYTE>& out, WORD v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}
inline void put_u32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
inline void set_u32(std::vector<BYTE>& out, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace win::module
