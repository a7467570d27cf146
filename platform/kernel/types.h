// Win16 integer types, handles and the small records every module shares.
//
// The kit's 16-bit code keeps the widths it was written for: int and BOOL are
// 16 bits, LONG 32. Pointers are native; LPARAM and LRESULT are wide enough to
// carry one (WM_COMMAND 220 passes a pointer to the status program).
//
// One source serves a 16-bit and a 32-bit program (the two installers), so the
// types whose width differs between the two APIs (int, UINT, BOOL, WPARAM and
// the records made of them) come from a face header: face16.h by default,
// face32.h when the target defines KIT_FACE32. The layer's own declarations
// use only the fixed-width names below (INT16, BOOL16, WORD, ...), so either
// face can call them.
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

// Fixed widths for the layer's declarations, whichever face the caller uses.
using INT16 = std::int16_t;
using UINT16 = std::uint16_t;
using BOOL16 = std::int16_t;
using INT32 = std::int32_t;
using UINT32 = std::uint32_t;

using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;

constexpr int TRUE = 1;
constexpr int FALSE = 0;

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

}  // namespace win

#include "platform/kernel/face.h"
