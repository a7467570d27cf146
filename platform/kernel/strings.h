// String functions of the layer, on Windows-1252 bytes end to end.
//
// Case folding is cp1252's, never the host locale's: a-z, E0-FE except F7,
// 9A/8A, 9C/8C, 9E/8E, FF/9F; DF and B5 have no upper case. lstrcmpi compares
// the bytes folded to lower case, lstrcmp the raw bytes; that is also the order
// of the layer's sorted lists.
//
// A NULL string reads as "" (lstrlen, the comparisons); a copy with a NULL
// source or destination writes nothing and returns NULL.
#pragma once

#include "platform/kernel/types.h"

namespace win {

BYTE cp1252_upper(BYTE c);
BYTE cp1252_lower(BYTE c);

LPSTR lstrcpy(LPSTR dst, LPCSTR src);
LPSTR lstrcat(LPSTR dst, LPCSTR src);

// The string form folds in place and returns s. The character form of 16-bit
// code passes the character in the low byte of a pointer whose upper part is
// 0 and gets the folded character back the same way.
LPSTR AnsiUpper(LPSTR s);
LPSTR AnsiLower(LPSTR s);
char AnsiUpper(char c);
char AnsiLower(char c);
WORD AnsiUpperBuff(LPSTR s, WORD length);
WORD AnsiLowerBuff(LPSTR s, WORD length);
// Single-byte text: the next character (stopping at the NUL) and the
// previous one (stopping at the start).
LPSTR AnsiNext(LPCSTR p);
LPSTR AnsiPrev(LPCSTR start, LPCSTR p);

BOOL16 IsCharAlpha(char c);
BOOL16 IsCharAlphaNumeric(char c);
BOOL16 IsCharUpper(char c);
BOOL16 IsCharLower(char c);

// Rounded a*b/c, half away from zero, over a 64-bit product; -1 when c is 0
// or the result lies outside [lo, hi].
std::int64_t muldiv_rounded(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t lo, std::int64_t hi);

// Functions whose int is the face's int. MulDiv's product is 32-bit in the
// 16-bit face (16-bit operands) and 64-bit in the 32-bit face.
namespace face16 {
INT16 lstrlen(LPCSTR s);
INT16 lstrcmp(LPCSTR a, LPCSTR b);
INT16 lstrcmpi(LPCSTR a, LPCSTR b);
// Copies at most n-1 bytes and a NUL; n <= 0 writes nothing.
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, INT16 n);
INT16 MulDiv(INT16 a, INT16 b, INT16 c);
}  // namespace face16

namespace face32 {
INT32 lstrlen(LPCSTR s);
INT32 lstrcmp(LPCSTR a, LPCSTR b);
INT32 lstrcmpi(LPCSTR a, LPCSTR b);
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, INT32 n);
INT32 MulDiv(INT32 a, INT32 b, INT32 c);
}  // namespace face32

}  // namespace win
