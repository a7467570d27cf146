// Win16 integer types, handles and the small records every module shares.
//
// The kit's 16-bit code keeps the widths it was written for: int and BOOL are
// 16 bits, LONG 32. Pointers are native; LPARAM and LRESULT are wide enough to
// carry one (WM_COMMAND 220 passes a pointer to the status program).
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;

// The 16-bit face: the API's int, UINT and BOOL.
using INT = std::int16_t;
using UINT = std::uint16_t;
using BOOL = std::int16_t;

using WPARAM = std::uint16_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPBYTE = BYTE*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are 16-bit values out of the layer's tables, never host pointers.
using HANDLE = std::uint16_t;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HINSTANCE = HANDLE;
using HMODULE = HANDLE;
using HTASK = HANDLE;
using HWND = HANDLE;
using HDC = HANDLE;
using HMENU = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HBITMAP = HANDLE;
using HBRUSH = HANDLE;
using HPEN = HANDLE;
using HFONT = HANDLE;
using HRGN = HANDLE;
using HPALETTE = HANDLE;
using HGDIOBJ = HANDLE;
using HRSRC = HANDLE;
using HACCEL = HANDLE;
using ATOM = std::uint16_t;
using HFILE = std::int16_t;

constexpr HFILE HFILE_ERROR = -1;

constexpr WORD LOWORD(std::uint64_t v) { return static_cast<WORD>(v & 0xFFFFu); }
constexpr WORD HIWORD(std::uint64_t v) { return static_cast<WORD>((v >> 16) & 0xFFFFu); }
constexpr BYTE LOBYTE(std::uint32_t v) { return static_cast<BYTE>(v & 0xFFu); }
constexpr BYTE HIBYTE(std::uint32_t v) { return static_cast<BYTE>((v >> 8) & 0xFFu); }
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }

#pragma pack(push, 1)
struct POINT {
    INT x;
    INT y;
};
struct RECT {
    INT left;
    INT top;
    INT right;
    INT bottom;
};
struct SIZE {
    INT cx;
    INT cy;
};
#pragma pack(pop)
static_assert(sizeof(POINT) == 4);
static_assert(sizeof(RECT) == 8);
static_assert(offsetof(RECT, bottom) == 6);

}  // namespace win
