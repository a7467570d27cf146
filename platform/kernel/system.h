// System values: the Windows and DOS versions, GetWinFlags, the DPMI
// free-memory answers, GetFreeSpace, and GDI's device environment store.
// All are set by the test (or the tree's flavour) through system_config() and
// go back to their defaults on reset_layer().
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>

#include "platform/kernel/types.h"

namespace win {

constexpr DWORD WF_PMODE = 0x0001;
constexpr DWORD WF_CPU286 = 0x0002;
constexpr DWORD WF_CPU386 = 0x0004;
constexpr DWORD WF_CPU486 = 0x0008;
constexpr DWORD WF_STANDARD = 0x0010;
constexpr DWORD WF_WIN286 = 0x0010;
constexpr DWORD WF_ENHANCED = 0x0020;
constexpr DWORD WF_WIN386 = 0x0020;
constexpr DWORD WF_CPU086 = 0x0040;
constexpr DWORD WF_CPU186 = 0x0080;
constexpr DWORD WF_LARGEFRAME = 0x0100;
constexpr DWORD WF_SMALLFRAME = 0x0200;
constexpr DWORD WF_80x87 = 0x0400;

enum class WindowsVersion { Win31, Win95 };

// What DPMI function 0500h fills in. FFFFFFFFh in a field means "unknown".
struct DpmiFreeMemInfo {
    DWORD largest_free_block;   // bytes
    DWORD max_unlocked_pages;
    DWORD max_locked_pages;     // the most pages that can be locked
    DWORD linear_space_pages;
    DWORD total_unlocked_pages;
    DWORD free_pages;
    DWORD total_physical_pages;
    DWORD free_linear_pages;
    DWORD paging_file_pages;
    BYTE reserved[12];
};
static_assert(sizeof(DpmiFreeMemInfo) == 48);
static_assert(offsetof(DpmiFreeMemInfo, largest_free_block) == 0);
static_assert(offsetof(DpmiFreeMemInfo, max_locked_pages) == 8);
static_assert(offsetof(DpmiFreeMemInfo, paging_file_pages) == 32);

constexpr DWORD kDpmiUnknown = 0xFFFFFFFFu;

struct SystemConfig {
    WindowsVersion version = WindowsVersion::Win31;
    // DOS major in the high byte, minor in the low one: 6.22 under Windows
    // 3.1, 7.0 under Windows 95 (set_windows_version keeps them together).
    WORD dos_version = 0x0616;
    // 386 enhanced mode, protected mode, a 486 with its coprocessor.
    DWORD win_flags = WF_ENHANCED | WF_CPU486 | WF_PMODE | WF_80x87;
    bool dpmi_present = true;
    DWORD dpmi_page_size = 4096;
    DpmiFreeMemInfo dpmi_free = default_dpmi_free();
    // GetFreeSpace(0) and GlobalCompact's answer, in bytes.
    DWORD free_space = 8u * 1024 * 1024;
    // GetFreeSystemResources: percent free of the system, GDI and USER heaps.
    // 80/85/80 is a plain Windows session with a few programs open.
    WORD free_system_resources = 80;
    WORD free_gdi_resources = 85;
    WORD free_user_resources = 80;

    static constexpr DpmiFreeMemInfo default_dpmi_free() {
        DpmiFreeMemInfo info{};
        info.largest_free_block = 16u * 1024 * 1024;
        info.max_unlocked_pages = kDpmiUnknown;
        info.max_locked_pages = 4096;  // 16 MB of 4 KB pages
        info.linear_space_pages = kDpmiUnknown;
        info.total_unlocked_pages = kDpmiUnknown;
        info.free_pages = kDpmiUnknown;
        info.total_physical_pages = kDpmiUnknown;
        info.free_linear_pages = kDpmiUnknown;
        info.paging_file_pages = kDpmiUnknown;
        for (BYTE& b : info.reserved) b = 0xFF;
        return info;
    }
};

SystemConfig& system_config();
// Windows 3.1 (DOS 6.22) or Windows 95 (DOS 7.0).
void set_windows_version(WindowsVersion version);

DWORD GetWinFlags();
// GetDriveType(drive, 0 = A:): 0 for a drive the tree does not map, else
// DRIVE_REMOVABLE or DRIVE_FIXED as the drive was mapped.
constexpr UINT16 DRIVE_REMOVABLE = 2;
constexpr UINT16 DRIVE_FIXED = 3;
UINT16 GetDriveType(INT16 drive);
// GetFreeSpace(flags): the configured free global memory.
DWORD GetFreeSpace(WORD flags);

// GetFreeSystemResources (USER): the configured percentage of the heap the
// flag names; the smallest of the three for any other flag, as USER answers
// for the two heaps together.
constexpr UINT16 GFSR_SYSTEMRESOURCES = 0;
constexpr UINT16 GFSR_GDIRESOURCES = 1;
constexpr UINT16 GFSR_USERRESOURCES = 2;
UINT16 GetFreeSystemResources(UINT16 flag);

// WNetGetConnection (the network driver through USER): the network name a
// local device ("LPT1", "lpt1:", case-blind, ':' optional) is redirected to.
// WN_SUCCESS and the name; WN_MORE_DATA with the needed size (with its zero)
// in *size when the buffer is short; WN_NOT_CONNECTED for a device nothing
// redirects; WN_BAD_POINTER for a missing argument.
constexpr UINT16 WN_SUCCESS = 0x0000;
constexpr UINT16 WN_BAD_POINTER = 0x0004;
constexpr UINT16 WN_MORE_DATA = 0x0003;
constexpr UINT16 WN_NOT_CONNECTED = 0x0030;
UINT16 WNetGetConnection(LPCSTR local, LPSTR remote, UINT16* size);
// The test knob: redirects a local device ("LPT3") to a network name; an
// empty name removes the redirection. reset_layer() removes them all.
void set_network_connection(const std::string& local, const std::string& remote);

// The 16-bit face: low byte the major version, next byte the minor (3.10 is
// 0A03h, Windows 95 says 3.95, 5F03h), high word the DOS version. The 32-bit
// face: 4.0 on Windows 95 and 3.10 (Win32s) on Windows 3.1, with the top bit
// set as on every Windows that is not NT.
namespace face16 {
DWORD GetVersion();
}
namespace face32 {
DWORD GetVersion();
}

// DPMI (INT 31h). False (the carry flag) when DPMI is absent.
bool dpmi_get_page_size(DWORD* bytes);               // function 0604h
bool dpmi_get_free_memory_info(DpmiFreeMemInfo* out);  // function 0500h
// Lockable pages times the page size, as a 64-bit product: 1,048,576 pages of
// 4 KB is 4 GB, which a 32-bit product wraps to 0. False when DPMI is absent
// or the page count is unknown.
bool dpmi_lockable_bytes(std::uint64_t* bytes);

// GDI's device environment: bytes stored under a name (a port, or "device,
// port") for as long as Windows runs. Names match case-blind and may be 120
// bytes long at most; longer names fail (0).
//
// GetEnvironment copies min(size, stored) bytes and returns that count; 0 when
// there is no entry; the stored size when buffer is NULL.
INT16 GetEnvironment(LPCSTR name, LPVOID buffer, WORD size);
// Returns count; count 0 deletes the entry and returns -1; a count above
// 32,767 fails (0).
INT16 SetEnvironment(LPCSTR name, LPCVOID data, WORD count);

constexpr std::size_t kEnvironmentNameMax = 120;

}  // namespace win
