// Small decoders of the raster methods, written from the wire rules alone and
// sharing nothing with the encoders, so that an encoder's misreading of a
// format shows up as a failed round trip. Each returns false on any malformed
// or overrunning input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codectest {

using Bytes = std::vector<std::uint8_t>;

// Extension bytes: add them while they are FFh, the last one included.
inline bool ReadExt(const Bytes& d, std::size_t& k, std::size_t& v) {
    // The sum goes on top of what the caller already holds in v, so an offset of 31 followed by
    // FFh 05h becomes 31 + 255 + 5 = 291. A sum that ends on a full FFh needs a closing 00h, and
    // input that stops before a byte below FFh fails.
    for (;;) {
        if (k >= d.size()) return false;
        const std::uint8_t b = d[k++];
        v += b;
        if (b != 0xFF) return true;
    }
}

// Method 2 into a row of `rowBytes`, zero-filled past the data.
inline bool DecodePackBits(const Bytes& d, std::size_t rowBytes, Bytes& row) {
    row.assign(rowBytes, 0);
    std::size_t pos = 0;
    for (std::size_t k = 0; k < d.size();) {
        // The signed reading picks the branch: 02h copies three bytes, FEh is -2 and writes the
        // next byte 1 + 2 = 3 times. 80h is -128, matches neither branch and is skipped alone.
        const int c = static_cast<std::int8_t>(d[k++]);
        if (c >= 0) {
            const std::size_t n = static_cast<std::size_t>(c) + 1;
            if (k + n > d.size() || pos + n > rowBytes) return false;
            for (std::size_t i = 0; i < n; ++i) row[pos++] = d[k++];
        } else if (c != -128) {
            const std::size_t n = static_cast<std::size_t>(1 - c);
            if (k >= d.size() || pos + n > rowBytes) return false;
            const std::uint8_t b = d[k++];
            for (std::size_t i = 0; i < n; ++i) row[pos++] = b;
        }
    }
    return true;
}

// Method 3 applied to the seed (which becomes the row).
inline bool DecodeDeltaRow(const Bytes& d, Bytes& seed) {
    std::size_t pos = 0;
    for (std::size_t k = 0; k < d.size();) {
        const std::uint8_t c = d[k++];
        // The offset counts from the end of the previous command, not from the row start. With pos
        // at 4, 45h gives count 3 and offset 5 and replaces bytes 9 to 11. Bytes stepped over keep
        // their seed values, so empty input repeats the seed row.
        const std::size_t count = (c >> 5) + 1;
        std::size_t offset = c & 31;
        if (offset == 31 && !ReadExt(d, k, offset)) return false;
        pos += offset;
        // Earlier commands have already changed the seed by the time a later one fails, so after
        // false it is neither the old row nor the new one.
        if (k + count > d.size() || pos + count > seed.size()) return false;
        for (std::size_t i = 0; i < count; ++i) seed[pos++] = d[k++];
    }
    return true;
}

// Method 9 commands applied to the seed; `commands` limits the count (24-bit
// rows carry it in a byte the engine does not send), SIZE_MAX for none.
inline bool DecodeReplacementDelta(const Bytes& d, Bytes& seed, std::size_t commands = SIZE_MAX) {
    std::size_t pos = 0;
    std::size_t k = 0;
    for (std::size_t done = 0; k < d.size() && done < commands; ++done) {
        const std::uint8_t c = d[k++];
        if (!(c & 0x80)) {
            std::size_t offset = (c >> 3) & 15;
            std::size_t count = (c & 7) + 1;
            if (offset == 15 && !ReadExt(d, k, offset)) return false;
            // The raw field is tested because count already has its one added: a field of 7 means
            // 8 plus the extension. The offset's extension comes first in the data, so these two
            // reads must keep their order.
            if ((c & 7) == 7 && !ReadExt(d, k, count)) return false;
            pos += offset;
            if (k + count > d.size() || pos + count > seed.size()) return false;
            for (std::size_t i = 0; i < count; ++i) seed[pos++] = d[k++];
        } else {
            std::size_t offset = (c >> 5) & 3;
            // Runs start at two bytes. 9Fh 05h has offset 0 and a full count field, giving 31 + 2
            // + 5 = 38 copies of the byte after it.
            std::size_t count = (c & 31) + 2;
            if (offset == 3 && !ReadExt(d, k, offset)) return false;
            if ((c & 31) == 31 && !ReadExt(d, k, count)) return false;
            pos += offset;
            if (k >= d.size() || pos + count > seed.size()) return false;
            const std::uint8_t b = d[k++];
            for (std::size_t i = 0; i < count; ++i) seed[pos++] = b;
        }
    }
    // This can only fail when the command limit ended the loop with bytes left over. Data that
    // ends before the limit is reached is accepted.
    return k == d.size();
}

// One row of the word codec: decoded until exactly `words` words exist.
// `seed` may be null (the first row of a block).
inline bool DecodeWordRow(const Bytes& d, std::size_t& k, std::size_t words, const Bytes* seed, Bytes& row) {
    row.clear();
    // The caller's k is left just past the last command read, so consecutive rows can be decoded
    // from one buffer.
    while (row.size() < 2 * words) {
        if (k + 2 > d.size()) return false;
        const std::uint8_t b0 = d[k];
        const std::uint8_t b1 = d[k + 1];
        k += 2;
        std::size_t n;
        if (b0 < 0x80) {
            // A literal keeps its word count in the upper bits and needs the low four clear: 00h
            // 20h is two words, so four bytes follow.
            const unsigned v = (b0 << 8) | b1;
            if (v & 15) return false;
            n = v >> 4;
            if (n == 0 || k + 2 * n > d.size()) return false;
            row.insert(row.end(), d.begin() + static_cast<long>(k), d.begin() + static_cast<long>(k + 2 * n));
            k += 2 * n;
        } else if (b0 < 0xA0) {
            n = static_cast<std::size_t>((b0 - 0x80) << 8 | b1);
            if (k + 2 > d.size()) return false;
            for (std::size_t i = 0; i < n; ++i) {
                row.push_back(d[k]);
                row.push_back(d[k + 1]);
            }
            k += 2;
        } else if (b0 < 0xC0) {
            // The fill nibble takes four bits of b0, and its lowest bit is the top of a nine-bit
            // count. A7h 05h gives nibble 3 and 256 + 5 = 261 words of 3333h.
            const std::uint8_t nib = static_cast<std::uint8_t>((b0 - 0xA0) >> 1);
            n = static_cast<std::size_t>((b0 & 1) << 8 | b1);
            for (std::size_t i = 0; i < 2 * n; ++i) row.push_back(static_cast<std::uint8_t>(nib << 4 | nib));
        } else if (b0 < 0xE0) {
            n = b0 - 0xC0u;
            for (std::size_t i = 0; i < 2 * n; ++i) row.push_back(b1);
        } else {
            n = static_cast<std::size_t>((b0 - 0xE0) << 8 | b1);
            if (!seed || seed->size() < row.size() + 2 * n) return false;
            // The start is saved because row.size() grows with each push. The copy comes from the
            // same position in the seed row.
            const std::size_t at = row.size();
            for (std::size_t i = 0; i < 2 * n; ++i) row.push_back((*seed)[at + i]);
        }
        if (n == 0) return false;
    }
    // The last command may run past the row end, which stops the loop but fails here.
    return row.size() == 2 * words;
}

// The 90 masks of plane codec A, found by testing every 10-bit value for one
// cyclic run of 1 to 9 set bits (pixel 0 in bit 9).
inline std::vector<int> PlaneMasksA() {
    std::vector<int> masks;
    for (int m = 1; m < 1023; ++m) {
        int transitions = 0;
        for (int p = 0; p < 10; ++p) {
            const bool a = (m >> (9 - p)) & 1;
            const bool b = (m >> (9 - (p + 1) % 10)) & 1;
            transitions += a != b;
        }
        // Two value changes around the circle mean one run, which may wrap: 513 sets pixels 0 and
        // 9. Ten starts times nine lengths give 90 masks, and their ascending order is what
        // DecodeUnitA indexes.
        if (transitions == 2) masks.push_back(m);
    }
    return masks;
}

// The low seven bits choose the shape and the upper three an even level from 0 to 14. Shapes 0 to
// 9 are one partial pixel; 10 to 99 index the masks. Code 394 is level 6 with shape 10, mask 1:
// pixel 9 is full and the partial pixel wraps to pixel 0.
inline void DecodeUnitA(int code, std::uint8_t* px) {
    static const std::vector<int> masks = PlaneMasksA();
    const int lvl = 2 * (code >> 7);
    const int base = code & 0x7F;
    for (int p = 0; p < 10; ++p) px[p] = 0;
    if (base < 10) {
        px[base] = static_cast<std::uint8_t>(lvl);
        return;
    }
    const int m = masks.at(static_cast<std::size_t>(base - 10));
    int last = -1;
    for (int p = 0; p < 10; ++p)
        if ((m >> (9 - p)) & 1) px[p] = 14;
    // The partial pixel follows the run: the set pixel whose successor is clear.
    for (int p = 0; p < 10; ++p)
        if (px[p] == 14 && px[(p + 1) % 10] != 14) last = p;
    if (lvl) px[(last + 1) % 10] = static_cast<std::uint8_t>(lvl);
}

inline void DecodeHalfB(int h, std::uint8_t* px) {
    const int mask = h >> 3;
    const int lvl = 2 * (h & 7);
    int full = 0;
    for (int k = 0; k < 3; ++k) {
        px[k] = ((mask >> (2 - k)) & 1) ? 14 : 0;
        full += px[k] == 14;
    }
    if (!lvl) return;
    // With two full pixels the level goes to the clear one, with one full pixel to its cyclic
    // successor. Value 11 has mask 1 and level 6, giving 6, 0, 14.
    if (full == 2) {
        for (int k = 0; k < 3; ++k)
            if (!px[k]) px[k] = static_cast<std::uint8_t>(lvl);
    } else if (full == 1) {
        for (int k = 0; k < 3; ++k)
            if (px[k] == 14) {
                // Leaving the loop at once matters when lvl is 14, since the pixel just written
                // would otherwise count as full and spread further.
                px[(k + 1) % 3] = static_cast<std::uint8_t>(lvl);
                break;
            }
    }
}

inline void DecodeUnitB(int code, std::uint8_t* px) {
    for (int p = 0; p < 6; ++p) px[p] = 0;
    // This bit selects the form where each half has a mask and one level for all its set pixels.
    // 1940h sets only pixel 0, to 10.
    if (code & 0x1000) {
        const int l1 = 2 * ((code >> 6) & 7);
        const int l2 = 2 * (code & 7);
        for (int k = 0; k < 3; ++k) {
            if (code & (0x800 >> k)) px[k] = static_cast<std::uint8_t>(l1);
            if (code & (0x20 >> k)) px[3 + k] = static_cast<std::uint8_t>(l2);
        }
        return;
    }
    DecodeHalfB((code >> 6) & 0x3F, px);
    DecodeHalfB(code & 0x3F, px + 3);
}

inline void PutPixels(Bytes& row, const std::uint8_t* px, int count) {
    // The first pixel of a pair takes the high nibble, so count must be even; 14 and 6 become E6h.
    for (int p = 0; p < count; p += 2) row.push_back(static_cast<std::uint8_t>(px[p] << 4 | px[p + 1]));
}

// One row of plane codec A (b = false) or B (b = true) of `rowBytes` bytes.
inline bool DecodePlaneRow(const Bytes& d, std::size_t& k, std::size_t rowBytes, bool b, bool groupStart, Bytes& row) {
    row.clear();
    if (groupStart) {
        if (k + 2 > d.size() || d[k] != 0x00 || d[k + 1] != (b ? 0x0B : 0x09)) return false;
        k += 2;
    }
    const std::size_t unit = b ? 3 : 5;
    const int pixels = b ? 6 : 10;
    std::uint8_t px[10];
    while (row.size() < rowBytes) {
        if (k + 2 > d.size()) return false;
        const std::uint8_t b0 = d[k];
        const std::uint8_t b1 = d[k + 1];
        const unsigned v = (b0 << 8) | b1;
        if (b0 < 0x80) {
            // The group header values 0009h and 000Bh both have low bits set, so a header in the
            // middle of a group is rejected here.
            if (v == 0 || (v & 7)) return false;
            const std::size_t n = v / 8;
            k += 2;
            if (k + n > d.size()) return false;
            row.insert(row.end(), d.begin() + static_cast<long>(k), d.begin() + static_cast<long>(k + n));
            k += n;
        } else if ((b0 & 0xF0) == 0xA0 || (b0 & 0xF0) == 0xB0) {
            const std::size_t n = (b0 & 0x0F) << 8 | b1;
            if (n == 0) return false;
            const std::uint8_t fill = (b0 & 0xF0) == 0xA0 ? 0x00 : 0xEE;
            row.insert(row.end(), 2 * n, fill);
            k += 2;
        } else if (!b && b0 >= 0x81 && b0 <= 0x9F) {
            const std::size_t r = b0 - 0x80u;
            // The control is a single byte here, so the unit starts at k + 1, in the byte already
            // read as b1.
            if (k + 1 + unit > d.size()) return false;
            for (std::size_t i = 0; i < 2 * r; ++i)
                row.insert(row.end(), d.begin() + static_cast<long>(k + 1), d.begin() + static_cast<long>(k + 1 + unit));
            k += 1 + unit;
        } else if (!b && b0 >= 0xC0 && b0 <= 0xDF) {
            const unsigned r = (v - 0xC000) >> 10;
            const int code = static_cast<int>(v & 0x3FF);
            if ((code & 0x7F) >= 100) return false;
            DecodeUnitA(code, px);
            // A zero repeat field means one unit; otherwise it counts pairs. C58Ah has r = 1 and
            // code 394, so 60 00 00 00 0E is written twice.
            for (unsigned i = 0; i < (r ? 2 * r : 1); ++i) PutPixels(row, px, pixels);
            k += 2;
        } else if (b && b0 >= 0x80 && b0 <= 0x9F) {
            DecodeUnitB(static_cast<int>(v - 0x8000), px);
            PutPixels(row, px, pixels);
            k += 2;
        } else if (b && b0 >= 0xC0 && b0 <= 0xCF) {
            // The repeat's lowest bit is the top bit of b1. C1h 8Bh gives r = 3 and h = 11, which
            // fills both halves and writes 60 E6 0E six times.
            const unsigned r = ((b0 - 0xC0u) << 1) | (b1 >> 7);
            const int h = b1 & 0x7F;
            if (r == 0 || h >= 0x40) return false;
            DecodeHalfB(h, px);
            DecodeHalfB(h, px + 3);
            for (unsigned i = 0; i < 2 * r; ++i) PutPixels(row, px, pixels);
            k += 2;
        } else if (b && b0 >= 0xD1 && b0 <= 0xDF) {
            const std::size_t r = b0 - 0xD0u;
            if (k + 1 + unit > d.size()) return false;
            for (std::size_t i = 0; i < 2 * r; ++i)
                row.insert(row.end(), d.begin() + static_cast<long>(k + 1), d.begin() + static_cast<long>(k + 1 + unit));
            k += 1 + unit;
        } else {
            return false;
        }
    }
    // Units are written whole, so a row that overshoots rowBytes fails rather than being cut.
    return row.size() == rowBytes;
}

}  // namespace codectest
