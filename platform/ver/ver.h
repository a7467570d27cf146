// Version information (VER): the VS_VERSION_INFO block of a file, read from
// the file alone, without loading it: module containers of the tree, and the
// platform's own executables (NE, PE, and LE virtual device drivers), also
// when the file is stored compressed.
//
// The 16-bit block: u16 cbBlock, u16 cbValue, the key "VS_VERSION_INFO\0", the
// 52-byte VS_FIXEDFILEINFO at offset 20, then the children StringFileInfo and
// VarFileInfo. Every node is the same shape (cbBlock, cbValue, key, value,
// children), each part 4-aligned from the start of the block. The 32-bit
// block (PE files) adds a u16 type after the lengths (1: the value is text)
// and writes keys and texts in UTF-16; its fixed block is at offset 40.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win {

#pragma pack(push, 1)
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // FEEF04BDh
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
#pragma pack(pop)
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileType) == 36);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileDateLS) == 48);

// The size of the file's version block, 0 when it has none, is damaged or is
// no file with version information. The file is read under the name given (a
// compressed file is expanded; its '_' name is not looked for). *handle is set to 0 (it only has to be passed back). A bare name is
// searched as LoadLibrary does.
DWORD GetFileVersionInfoSize(LPCSTR file_name, DWORD* handle);
// Copies min(len, size) bytes of the block. A cut copy carries cbBlock reduced
// to the copied length, so VerQueryValue on it stays inside the copy.
BOOL16 GetFileVersionInfo(LPCSTR file_name, DWORD handle, DWORD len, LPVOID data);
// Either block form. "\\" gives the fixed block (its length is the block's
// cbValue, which callers check is 52); strings come back in ANSI, also from a
// 32-bit block; "\\VarFileInfo\\Translation" the language and code page pair;
// "\\StringFileInfo\\040904E4\\Name" a NUL-terminated string. Never reads past
// the block's cbBlock. FALSE when the path is not there.
BOOL16 VerQueryValue(const void* block, LPCSTR sub_block, LPVOID* value, UINT16* length);

namespace ver {

// One node of a version block.
struct VerNode {
    std::string key;
    std::vector<BYTE> value;  // a string value includes its NUL
    std::vector<VerNode> children;
};

// Serialises a node tree (the root's key is "VS_VERSION_INFO"): the 16-bit
// form, and the 32-bit form (the strings of StringFileInfo's tables as text).
std::vector<BYTE> build_block(const VerNode& root);
std::vector<BYTE> build_block32(const VerNode& root);
// Parses a block of either form, checking every size against its parent;
// nullopt when damaged. Texts of a 32-bit block come back in ANSI.
std::optional<VerNode> parse_block(std::span<const BYTE> block);

// The fixed block's bytes as a record, built from versions "a.b.c.d".
VS_FIXEDFILEINFO make_fixed(DWORD file_ms, DWORD file_ls, DWORD product_ms, DWORD product_ls, DWORD flags_mask,
                            DWORD flags, DWORD os, DWORD type, DWORD subtype);
std::vector<BYTE> fixed_bytes(const VS_FIXEDFILEINFO& fixed);

// Version block of a whole module file (the first RT_VERSION resource): empty
// when there is none or the file is not a valid module.
std::span<const BYTE> block_in_module(std::span<const BYTE> module_file);
// The same for any file: a module container, or an NE, PE or LE executable
// (chosen by "MZ" and the signature at the DWORD at 3Ch). Every offset and
// count is checked against the file.
std::span<const BYTE> block_in_file(std::span<const BYTE> file);

// Where version information reads a file from. The default reads the tree's
// file expanded by the LZ module, so a compressed file on an installation
// disk shows the version of what it expands to.
using ByteSource = bool (*)(const char* dos_path, std::vector<BYTE>& out);
void set_byte_source(ByteSource source);  // nullptr restores the default

}  // namespace ver
}  // namespace win
