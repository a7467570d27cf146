/*
 * Builds two 256-entry case tables at compile time and rests the folding, the case-blind
 * comparison and the character classes on them. The face16 and face32 functions share the same
 * helpers and differ in the width of their integers. A char is cast to BYTE before it indexes a
 * table, since a plain char may be negative from 0x80 up.
 */
#include "platform/kernel/strings.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace win {

namespace {

struct FoldTables {
    std::array<BYTE, 256> upper{};
    std::array<BYTE, 256> lower{};
};

constexpr FoldTables make_tables() {
    FoldTables t{};
    // Both tables start as the identity, so a byte that gets no pair below folds to itself.
    for (int i = 0; i < 256; ++i) {
        t.upper[i] = static_cast<BYTE>(i);
        t.lower[i] = static_cast<BYTE>(i);
    }
    auto pair = [&t](int up, int low) {
        t.upper[low] = static_cast<BYTE>(up);
        t.lower[up] = static_cast<BYTE>(low);
    };
    for (int c = 'a'; c <= 'z'; ++c) pair(c - 0x20, c);
    // Lower case lies 0x20 above upper case here: 0xE9 pairs with 0xC9. 0xF7 is left out because
    // it and 0xD7 are the division and multiplication signs. 0xFF can't join the loop, as it would
    // pair with 0xDF, which is a letter of its own; its partner 0x9F is set below.
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) pair(c - 0x20, c);
    pair(0x8A, 0x9A);
    pair(0x8C, 0x9C);
    pair(0x8E, 0x9E);
    pair(0x9F, 0xFF);
    return t;
}

constexpr FoldTables kFold = make_tables();

// Letters without a case partner: ƒ ª µ º ß.
constexpr bool caseless_letter(BYTE c) { return c == 0x83 || c == 0xAA || c == 0xB5 || c == 0xBA || c == 0xDF; }

// A value below 0x10000 is taken as a character, not as an address, so it must never be
// dereferenced.
bool is_char_form(const void* p) { return reinterpret_cast<std::uintptr_t>(p) < 0x10000; }

LPSTR fold_string(LPSTR s, const std::array<BYTE, 256>& table) {
    if (!s) return s;
    if (is_char_form(s)) {
        const auto c = static_cast<BYTE>(reinterpret_cast<std::uintptr_t>(s) & 0xFF);
        return reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(table[c]));
    }
    for (char* p = s; *p; ++p) *p = static_cast<char>(table[static_cast<BYTE>(*p)]);
    return s;
}

WORD fold_buffer(LPSTR s, WORD length, const std::array<BYTE, 256>& table) {
    if (!s) return 0;
    for (WORD i = 0; i < length; ++i) s[i] = static_cast<char>(table[static_cast<BYTE>(s[i])]);
    return length;
}

// The shorter string sorts first, because its NUL is below any other byte: "ab" against "abc"
// gives 0 against 'c', hence -1. Folding to lower case decides where the bytes between 'Z' and 'a'
// go: '_' (0x5F) comes before "A" when folded to 0x61, but after it as raw 0x41.
int compare(LPCSTR a, LPCSTR b, bool fold) {
    const auto* p = reinterpret_cast<const BYTE*>(a ? a : "");
    const auto* q = reinterpret_cast<const BYTE*>(b ? b : "");
    for (;; ++p, ++q) {
        const BYTE x = fold ? kFold.lower[*p] : *p;
        const BYTE y = fold ? kFold.lower[*q] : *q;
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

std::size_t length(LPCSTR s) { return s ? std::strlen(s) : 0; }

LPSTR copy_n(LPSTR dst, LPCSTR src, std::int64_t n) {
    if (!dst || !src) return nullptr;
    if (n <= 0) return dst;
    std::int64_t i = 0;
    // Stops at n-1 to leave room for the NUL: "HELLO" with n = 4 becomes "HEL". Unlike strncpy, it
    // doesn't pad the rest of the buffer.
    for (; i < n - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

}  // namespace

BYTE cp1252_upper(BYTE c) { return kFold.upper[c]; }
BYTE cp1252_lower(BYTE c) { return kFold.lower[c]; }

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
    if (!dst || !src) return nullptr;
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

LPSTR lstrcat(LPSTR dst, LPCSTR src) {
    if (!dst || !src) return nullptr;
    // Both lengths are taken before a byte moves, and memmove allows overlap, so appending a
    // string to itself works: "ab" becomes "abab". A byte-by-byte loop would overwrite the NUL it
    // is looking for.
    std::memmove(dst + std::strlen(dst), src, std::strlen(src) + 1);
    return dst;
}

LPSTR AnsiUpper(LPSTR s) { return fold_string(s, kFold.upper); }
LPSTR AnsiLower(LPSTR s) { return fold_string(s, kFold.lower); }
char AnsiUpper(char c) { return static_cast<char>(kFold.upper[static_cast<BYTE>(c)]); }
char AnsiLower(char c) { return static_cast<char>(kFold.lower[static_cast<BYTE>(c)]); }
WORD AnsiUpperBuff(LPSTR s, WORD n) { return fold_buffer(s, n, kFold.upper); }
WORD AnsiLowerBuff(LPSTR s, WORD n) { return fold_buffer(s, n, kFold.lower); }

LPSTR AnsiNext(LPCSTR p) {
    if (!p) return nullptr;
    return const_cast<LPSTR>(*p ? p + 1 : p);
}

LPSTR AnsiPrev(LPCSTR start, LPCSTR p) {
    if (!p) return nullptr;
    return const_cast<LPSTR>(p > start ? p - 1 : p);
}

BOOL16 IsCharUpper(char c) {
    const auto b = static_cast<BYTE>(c);
    return kFold.lower[b] != b;
}

BOOL16 IsCharLower(char c) {
    const auto b = static_cast<BYTE>(c);
    // The upper table maps the caseless letters to themselves, so they need the extra test to
    // count as lower case, and through it as letters in IsCharAlpha.
    return kFold.upper[b] != b || caseless_letter(b);
}

BOOL16 IsCharAlpha(char c) { return IsCharUpper(c) || IsCharLower(c); }

BOOL16 IsCharAlphaNumeric(char c) { return IsCharAlpha(c) || (c >= '0' && c <= '9'); }

std::int64_t muldiv_rounded(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t lo, std::int64_t hi) {
    if (c == 0) return -1;
    // Operands are at most 32 bits, so the product fits in 64 bits.
    const std::int64_t product = a * b;
    std::int64_t q = product / c;
    const std::int64_t r = product % c;
    const std::int64_t abs_r = r < 0 ? -r : r;
    const std::int64_t abs_c = c < 0 ? -c : c;
    // Division truncates towards zero, so a remainder of at least half of c moves q one step
    // outward: 7/2 gives 3 with remainder 1 and becomes 4, -7/2 becomes -4. The direction comes
    // from the signs of product and c, since q may be 0 and carry no sign: -1/2 becomes -1.
    if (2 * abs_r >= abs_c) q += ((product < 0) != (c < 0)) ? -1 : 1;
    return q < lo || q > hi ? -1 : q;
}

namespace face16 {
INT16 lstrlen(LPCSTR s) { return static_cast<INT16>(length(s)); }
INT16 lstrcmp(LPCSTR a, LPCSTR b) { return static_cast<INT16>(compare(a, b, false)); }
INT16 lstrcmpi(LPCSTR a, LPCSTR b) { return static_cast<INT16>(compare(a, b, true)); }
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, INT16 n) { return copy_n(dst, src, n); }
// The range check runs on the wide quotient, before the cast could wrap it: 300*300/2 is 45000,
// above 32767, so the result is -1.
INT16 MulDiv(INT16 a, INT16 b, INT16 c) { return static_cast<INT16>(muldiv_rounded(a, b, c, INT16_MIN, INT16_MAX)); }
}  // namespace face16

namespace face32 {
INT32 lstrlen(LPCSTR s) { return static_cast<INT32>(length(s)); }
INT32 lstrcmp(LPCSTR a, LPCSTR b) { return compare(a, b, false); }
INT32 lstrcmpi(LPCSTR a, LPCSTR b) { return compare(a, b, true); }
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, INT32 n) { return copy_n(dst, src, n); }
INT32 MulDiv(INT32 a, INT32 b, INT32 c) { return static_cast<INT32>(muldiv_rounded(a, b, c, INT32_MIN, INT32_MAX)); }
}  // namespace face32

}  // namespace win
