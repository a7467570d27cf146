// Far memory, rectangle and string routines shared by every part of the driver.
//
// A huge block is one allocation whose 64 KB segments lie one after the other
// (segment s at +s x 65,536), so a huge pointer is a plain pointer and the
// 32-bit-count routines run straight across segment boundaries. Every copy is
// overlap-safe in both directions. All memory routines return dest.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/kernel/types.h"

namespace morvexa {

// Inline: the stream copies every byte of a page through CopyMemoryFar, most
// of them a few at a time. memmove picks the direction itself, which is what
// the backward copy of overlapping moves is for.
inline void* CopyMemoryFar(void* dest, const void* src, win::WORD n) {
    if (n != 0) std::memmove(dest, src, n);
    return dest;
}
inline void* CopyMemoryHuge(void* dest, const void* src, win::DWORD n) {
    if (n != 0) std::memmove(dest, src, n);
    return dest;
}
inline void* FillMemoryFar(void* dest, win::BYTE value, win::WORD n) {
    if (n != 0) std::memset(dest, value, n);
    return dest;
}
inline void* FillMemoryHuge(void* dest, win::BYTE value, win::DWORD n) {
    if (n != 0) std::memset(dest, value, n);
    return dest;
}

// Moves a clip rectangle by (-dx, -dy), clamping left and top at 0. Returns the
// new height; when the width became empty, returns that width (<= 0) and
// leaves the bottom where it was.
std::int16_t OffsetClipRect(win::RECT* rect, std::int16_t dx, std::int16_t dy);

// Copies at most n - 1 characters and always terminates; n = 0 copies nothing.
// Returns the count of characters copied. Every copy into a fixed char field
// of the driver goes through here (or CopyZeroFill).
std::int16_t CopyStringN(char* dest, const char* src, win::WORD n);
// Copies up to the source's NUL or n characters, then zero-fills the rest of
// the n bytes (no terminator when src has n or more characters). Returns the
// count copied.
std::int16_t CopyZeroFill(char* dest, const char* src, win::WORD n);
// Index of the first ch in text, or -1.
std::int16_t FindCharIndex(const char* text, char ch);
// Reverses text in place.
void ReverseString(char* text);

}  // namespace morvexa
