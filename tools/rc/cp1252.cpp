/*
 * Converts UTF-8 text to Windows-1252 bytes and refuses what has no such byte. utf8_to_cp1252
 * decodes one character at a time and to_cp1252 looks up its code, using kHigh for the range where
 * the two sets differ.
 */
#include "tools/rc/rc.h"

namespace rc {

namespace {

// Code points of bytes 80h..9Fh in Windows-1252 (0 where the byte is unused).
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// ASCII and A0h..FFh have the same number in both sets; the rest is searched in kHigh, where
// U+20AC sits at index 0 and gives 80h. Unicode's control codes U+0080..U+009F yield -1.
int to_cp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace

// in must not view out, which is cleared first. On failure out keeps the characters converted so
// far and bad_at, if given, receives the byte offset where the refused character starts.
bool utf8_to_cp1252(std::string_view in, std::string& out, std::size_t* bad_at) {
    out.clear();
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        char32_t c;
        std::size_t n;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            n = 4;
        } else {
            if (bad_at) *bad_at = i;
            return false;
        }
        if (i + n > in.size()) {
            if (bad_at) *bad_at = i;
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const auto cb = static_cast<unsigned char>(in[i + k]);
            if ((cb & 0xC0) != 0x80) {
                if (bad_at) *bad_at = i;
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 2h to 82h to 20ACh.
            c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms are not characters.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin holds the smallest code point that needs n bytes. C0 80 decodes to 0, which is
        // below 80h, so it is refused instead of becoming a zero byte.
        const int v = c < kMin[n] ? -1 : to_cp1252(c);
        if (v < 0) {
            if (bad_at) *bad_at = i;
            return false;
        }
        out.push_back(static_cast<char>(v));
        i += n;
    }
    return true;
}

}  // namespace rc
