// The parts of the platform's executable formats that version information
// needs: the DOS stub's pointer to the new header, the NE resource table, the
// PE section table and resource directory, and the LE header's Windows
// resource fields of a virtual device driver. Offsets as the published format
// descriptions give them; the records are read and written as bytes.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>

namespace win::ver::exe {

constexpr std::size_t kNewHeaderPointer = 0x3C;  // DWORD in the DOS header: offset of NE/PE/LE
constexpr std::size_t kDosHeaderSize = 0x40;

// ---- NE (16-bit Windows) ----
constexpr std::size_t kNeResourceTable = 0x24;  // WORD, relative to the NE header
constexpr std::size_t kNeResidentNames = 0x26;  // WORD, relative to the NE header
constexpr std::size_t kNeHeaderSize = 0x40;
constexpr WORD kNeVersionType = 0x8010;  // RT_VERSION with the integer-id bit
constexpr std::size_t kNeTypeInfoSize = 8;   // WORD type, WORD count, DWORD reserved
constexpr std::size_t kNeNameInfoSize = 12;  // WORD offset, length, flags, id, handle, usage

// ---- PE (32-bit Windows) ----
#pragma pack(push, 1)
struct PeFileHeader {
    DWORD Signature;  // "PE\0\0"
    WORD Machine;
    WORD NumberOfSections;
    DWORD TimeDateStamp;
    DWORD PointerToSymbolTable;
    DWORD NumberOfSymbols;
    WORD SizeOfOptionalHeader;
    WORD Characteristics;
};
struct PeSection {
    char Name[8];
    DWORD VirtualSize;
    DWORD VirtualAddress;
    DWORD SizeOfRawData;
    DWORD PointerToRawData;
    DWORD PointerToRelocations;
    DWORD PointerToLinenumbers;
    WORD NumberOfRelocations;
    WORD NumberOfLinenumbers;
    DWORD Characteristics;
};
struct PeResourceDirectory {
    DWORD Characteristics;
    DWORD TimeDateStamp;
    WORD MajorVersion;
    WORD MinorVersion;
    WORD NumberOfNamedEntries;
    WORD NumberOfIdEntries;
};
struct PeResourceEntry {
    DWORD Name;          // bit 31: a string name; else the id
    DWORD OffsetToData;  // bit 31: a subdirectory; offsets from the resource section's start
};
struct PeResourceData {
    DWORD OffsetToData;  // an RVA
    DWORD Size;
    DWORD CodePage;
    DWORD Reserved;
};
#pragma pack(pop)
static_assert(sizeof(PeFileHeader) == 24);
static_assert(offsetof(PeFileHeader, SizeOfOptionalHeader) == 20);
static_assert(sizeof(PeSection) == 40);
static_assert(offsetof(PeSection, VirtualAddress) == 12);
static_assert(offsetof(PeSection, PointerToRawData) == 20);
static_assert(sizeof(PeResourceDirectory) == 16);
static_assert(offsetof(PeResourceDirectory, NumberOfNamedEntries) == 12);
static_assert(sizeof(PeResourceEntry) == 8);
static_assert(sizeof(PeResourceData) == 16);

constexpr WORD kPe32Magic = 0x10B;
constexpr WORD kPe32PlusMagic = 0x20B;
// In the optional header: the number of data directories and the directories.
constexpr std::size_t kPe32DirectoryCount = 92;
constexpr std::size_t kPe32Directories = 96;
constexpr std::size_t kPe32PlusDirectoryCount = 108;
constexpr std::size_t kPe32PlusDirectories = 112;
constexpr std::size_t kPeResourceDirectoryIndex = 2;

// ---- LE (virtual device drivers) ----
// The LE header of a VxD: the linear-executable fields, then the Windows
// resource and device fields that the VMM's loader and version tools read.
#pragma pack(push, 1)
struct LeHeader {
    WORD e32_magic;  // "LE"
    BYTE e32_border;
    BYTE e32_worder;
    DWORD e32_level;
    WORD e32_cpu;
    WORD e32_os;
    DWORD e32_ver;
    DWORD e32_mflags;
    DWORD e32_mpages;
    DWORD e32_startobj;
    DWORD e32_eip;
    DWORD e32_stackobj;
    DWORD e32_esp;
    DWORD e32_pagesize;
    DWORD e32_lastpagesize;
    DWORD e32_fixupsize;
    DWORD e32_fixupsum;
    DWORD e32_ldrsize;
    DWORD e32_ldrsum;
    DWORD e32_objtab;
    DWORD e32_objcnt;
    DWORD e32_objmap;
    DWORD e32_itermap;
    DWORD e32_rsrctab;
    DWORD e32_rsrccnt;
    DWORD e32_restab;
    DWORD e32_enttab;
    DWORD e32_dirtab;
    DWORD e32_dircnt;
    DWORD e32_fpagetab;
    DWORD e32_frectab;
    DWORD e32_impmod;
    DWORD e32_impmodcnt;
    DWORD e32_impproc;
    DWORD e32_pagesum;
    DWORD e32_datapage;
    DWORD e32_preload;
    DWORD e32_nrestab;
    DWORD e32_cbnrestab;
    DWORD e32_nressum;
    DWORD e32_autodata;
    DWORD e32_debuginfo;
    DWORD e32_debuglen;
    DWORD e32_instpreload;
    DWORD e32_instdemand;
    DWORD e32_heapsize;
    BYTE e32_res3[12];
    DWORD e32_winresoff;  // file offset of the Windows resource (the version block)
    DWORD e32_winreslen;  // its length, resource header included
    WORD e32_devid;
    WORD e32_ddkver;
};
// The 16-bit resource header in front of the block: FFh, type, FFh, id, flags, size.
struct LeWinResHeader {
    BYTE type_mark;
    WORD type;
    BYTE name_mark;
    WORD name;
    WORD flags;
    DWORD size;
};
#pragma pack(pop)
static_assert(offsetof(LeHeader, e32_pagesize) == 0x28);
static_assert(offsetof(LeHeader, e32_objtab) == 0x40);
static_assert(offsetof(LeHeader, e32_rsrctab) == 0x50);
static_assert(offsetof(LeHeader, e32_nrestab) == 0x88);
static_assert(offsetof(LeHeader, e32_heapsize) == 0xA8);
static_assert(offsetof(LeHeader, e32_winresoff) == 0xB8);
static_assert(offsetof(LeHeader, e32_winreslen) == 0xBC);
static_assert(offsetof(LeHeader, e32_devid) == 0xC0);
static_assert(offsetof(LeHeader, e32_ddkver) == 0xC2);
static_assert(sizeof(LeHeader) == 0xC4);
static_assert(sizeof(LeWinResHeader) == 12);
static_assert(offsetof(LeWinResHeader, size) == 8);

}  // namespace win::ver::exe
