// Decoders of the ink planes 1026.1 to 1026.4 (see ink_planes.h), registered
// with the reader's method table.
#include "host/reader/ink_planes.h"

#include "host/reader/printer_frame.h"
#include "host/reader/raster.h"
#include "host/reader/vendor_methods.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <functional>

namespace reader {

namespace {

// Turns ink transfers into page pixels in two stages: the row decoders expand coded bytes into
// rows of nibbles or bits, and decode_ink places those rows on the page. Both users of a block,
// decode_ink_block and decode_ink, go through for_each_row and differ in the callback that takes
// each row. Inks arrive in separate transfers, so decode_ink keeps summed levels for the open
// block in the method state, which raster start clears. A block is repainted after its last row
// has decoded, so a malformed block leaves the page as it was before that block.
constexpr unsigned kFull = 14;  // the level of full ink

// Does no bounds check: the caller has to know that d[at] and d[at + 1] exist. read_header tests
// for nine bytes and decode_plane_row for two before they come here.
unsigned be16(ByteSpan d, std::size_t at) { return unsigned(d[at]) << 8 | d[at + 1]; }

// The 90 masks of codec A's units: every cyclic run of 1 to 9 of the 10
// pixels (pixel 0 in bit 9), in ascending order.
constexpr std::array<std::uint16_t, 90> make_masks() {
    // Ten starts times nine lengths fill the 90 slots without duplicates; a run of all ten would
    // be the same mask for every start, so the lengths stop at 9. A run may wrap: start 8, length
    // 3 covers pixels 8, 9 and 0, which are bits 1, 0 and 9, giving 0x203.
    std::array<std::uint16_t, 90> m{};
    int n = 0;
    for (int start = 0; start < 10; ++start)
        for (int len = 1; len <= 9; ++len) {
            unsigned v = 0;
            for (int i = 0; i < len; ++i) v |= 1u << (9 - (start + i) % 10);
            m[std::size_t(n++)] = std::uint16_t(v);
        }
    // The ascending order is part of the code, since a unit code holds an index into this table.
    // After sorting, entry 0 is 0x001 (pixel 9 alone) and entry 89 is 0x3FE (all but pixel 9).
    for (int i = 1; i < 90; ++i)  // insertion sort: constexpr and small
        for (int j = i; j > 0 && m[std::size_t(j - 1)] > m[std::size_t(j)]; --j) {
            const std::uint16_t t = m[std::size_t(j)];
            m[std::size_t(j)] = m[std::size_t(j - 1)];
            m[std::size_t(j - 1)] = t;
        }
    return m;
}
// Built at compile time, so the decoders never depend on the order in which static objects are
// initialised.
constexpr std::array<std::uint16_t, 90> kMasksA = make_masks();

// One half of a codec-B unit from its half code: full-pixel mask in bits 5-3
// (bit 5 the half's first pixel), level / 2 in bits 2-0.
bool half_b(unsigned h, std::uint8_t* px) {
    // The level takes even values from 0 to 14. For h = 0x23 the mask is 100 and the level 6:
    // pixel 0 is full, the pixel after it takes 6, and the half becomes {14, 6, 0}.
    const unsigned mask = h >> 3, level = 2 * (h & 7);
    int full = 0;
    for (int i = 0; i < 3; ++i) {
        px[i] = (mask >> (2 - i)) & 1 ? kFull : 0;
        full += px[i] != 0;
    }
    // Without a level every mask is valid, including mask 0, which is a white half.
    if (!level) return true;
    if (full == 0 || full == 3) return false;  // no full pixel to follow, or no pixel left
    int partial = -1;
    // With two full pixels the partial one can only be the pixel left over, so its place needs no
    // bits of its own.
    if (full == 2) {
        for (int i = 0; i < 3; ++i)
            if (!px[i]) partial = i;
    } else {
        // With one full pixel the partial one follows it cyclically: h = 0x09 makes pixel 2 full
        // and puts level 2 on pixel 0, giving {2, 0, 14}.
        for (int i = 0; i < 3; ++i)
            if (px[i]) partial = (i + 1) % 3;
    }
    px[partial] = std::uint8_t(level);
    return true;
}

// Appends `count` copies of a unit's pixels as bytes (two pixels a byte,
// the first in the high nibble).
void append_units(std::vector<std::uint8_t>& row, const std::uint8_t* px, int n, std::size_t count) {
    // n has to be even, because the pixels are taken in pairs: 10 pixels make 5 bytes and 6 make
    // 3. Levels stay below 16, so each fits its nibble.
    for (std::size_t c = 0; c < count; ++c)
        for (int i = 0; i < n; i += 2) row.push_back(std::uint8_t(px[i] << 4 | px[i + 1]));
}

}  // namespace

// Bits 9-7 hold half the level and bits 6-0 a base that picks the shape. Code 0x18A has level 6
// and base 10, so mask 0 makes pixel 9 full and the level lands on pixel 0 behind it.
bool unit_a_pixels(unsigned code, std::uint8_t (&px)[10]) {
    if (code >= 0x400) return false;
    const std::uint8_t level = std::uint8_t(2 * (code >> 7));
    const unsigned base = code & 0x7F;
    std::fill(std::begin(px), std::end(px), 0);
    // Bases 0 to 9 are units without a full pixel: one pixel at that position takes the level. At
    // level 0 all ten of them give a white unit.
    if (base < 10) {
        px[base] = level;
        return true;
    }
    // Bases 10 to 99 index the 90 masks; 100 to 127 would read past the table.
    if (base >= 100) return false;
    const unsigned mask = kMasksA[base - 10];
    for (int i = 0; i < 10; ++i)
        if (mask >> (9 - i) & 1) px[i] = kFull;
    if (level)
        for (int i = 0; i < 10; ++i)
            if (px[i] == kFull && px[(i + 1) % 10] != kFull) px[(i + 1) % 10] = level;  // after the run
    return true;
}

// Bit 12 chooses between two layouts. When it is clear, two 6-bit half codes follow, first half on
// top: 0x8E0 splits into 0x23 and 0x20 and gives {14, 6, 0, 14, 0, 0}. px may be partly written
// when the result is false.
bool unit_b_pixels(unsigned code, std::uint8_t (&px)[6]) {
    if (code >= 0x2000) return false;
    if (!(code & 0x1000)) return half_b((code >> 6) & 0x3F, px) && half_b(code & 0x3F, px + 3);
    // No full pixels: at most one partial pixel a half, by position bit.
    std::fill(std::begin(px), std::end(px), 0);
    // From the top the fields are position (3 bits) and level (3 bits) of the first half, then the
    // same for the second. Code 0x1540 has position 2 and level bits 5 in the first half, so pixel
    // 1 gets level 10 and the rest stay white.
    const unsigned pos[2] = {(code >> 9) & 7, (code >> 3) & 7};
    const unsigned level[2] = {2 * ((code >> 6) & 7), 2 * (code & 7)};
    for (int h = 0; h < 2; ++h) {
        // A half without a position bit is white whatever its level bits say.
        if (!pos[h]) continue;
        // Two or three position bits would name several partial pixels, which this layout does not
        // have, so the code is refused.
        if (std::popcount(pos[h]) != 1) return false;
        const int at = pos[h] == 4 ? 0 : pos[h] == 2 ? 1 : 2;
        px[3 * h + at] = std::uint8_t(level[h]);
    }
    return true;
}

// Reads tokens until the row holds `bytes` bytes and leaves k behind the last one. Nothing is
// taken from earlier rows. k must not exceed d.size() on entry, because the length tests subtract
// the two as unsigned values.
bool decode_plane_row(ByteSpan d, std::size_t& k, std::size_t bytes, bool codec_b, bool group_start,
                      std::vector<std::uint8_t>& row, std::string& why) {
    row.clear();
    // The marker is consumed here and not by the token loop, where its leading 00 would read as a
    // literal count.
    if (group_start) {
        if (d.size() - k < 2 || d[k] != 0 || d[k + 1] != (codec_b ? 0x0B : 0x09)) {
            why = codec_b ? "codec-B group without its marker 00 0B" : "codec-A group without its marker 00 09";
            return false;
        }
        k += 2;
    }
    const int unit = codec_b ? 6 : 10;  // pixels
    while (row.size() < bytes) {
        if (d.size() - k < 2) {
            why = "plane row cut by the end of the block";
            return false;
        }
        const std::uint8_t b0 = d[k], b1 = d[k + 1];
        const unsigned v = be16(d, k);
        std::size_t before = row.size();
        // The count word is eight times the byte count: 00 18 announces 3 literal bytes. Since the
        // first byte is below 80h, one literal holds at most 4095 bytes.
        if (b0 < 0x80) {  // literal of v / 8 bytes
            const std::size_t n = v >> 3;
            if (n == 0 || (v & 7)) {
                why = "plane literal count not a multiple of 8";
                return false;
            }
            if (d.size() - k - 2 < n) {
                why = "plane literal cut by the end of the block";
                return false;
            }
            row.insert(row.end(), d.begin() + long(k + 2), d.begin() + long(k + 2 + n));
            k += 2 + n;
        } else if (b0 >= 0xA0 && b0 < 0xC0) {  // N words 0000h or EEEEh
            // The count has 12 bits, the low nibble of the first byte on top: B1 02 is 258 words.
            // EEh is two pixels at level 14, so the B0h range gives full ink and the A0h range
            // white.
            const std::size_t n = std::size_t(b0 & 0x0F) << 8 | b1;
            if (n == 0) {
                why = "plane word run of no words";
                return false;
            }
            // Compares with the space left before anything is appended, so an oversized count
            // neither grows the row nor allocates memory.
            if (n * 2 > bytes - before) {
                why = "plane token past the row's end";
                return false;
            }
            row.insert(row.end(), 2 * n, b0 < 0xB0 ? 0x00 : 0xEE);
            k += 2;
        } else if ((!codec_b && b0 < 0xA0) || (codec_b && b0 >= 0xD0 && b0 < 0xE0)) {  // r double units of U
            // The unit follows as raw bytes, 5 for codec A or 3 for codec B, so it can hold levels
            // that the unit codes cannot express. Codec A's 82h repeats its 5 bytes four times,
            // making 40 pixels.
            const unsigned r = codec_b ? b0 - 0xD0u : b0 - 0x80u;
            const std::size_t ub = std::size_t(unit / 2);
            if (r == 0) {
                why = "plane repeat of no units";
                return false;
            }
            if (d.size() - k - 1 < ub) {
                why = "plane repeat cut by the end of the block";
                return false;
            }
            if (2 * r * ub > bytes - before) {
                why = "plane token past the row's end";
                return false;
            }
            for (unsigned c = 0; c < 2 * r; ++c) row.insert(row.end(), d.begin() + long(k + 1), d.begin() + long(k + 1 + ub));
            k += 1 + ub;
        } else if (!codec_b && b0 < 0xE0) {  // code token: C000h + r * 400h + code
            // Three bits of repeat sit above the 10-bit code. C5 8A has r = 1 and code 18Ah, which
            // appends that unit twice.
            const unsigned r = (v - 0xC000) >> 10, code = v & 0x3FF;
            std::uint8_t px[10];
            if (!unit_a_pixels(code, px)) {
                why = "codec-A unit code names no unit";
                return false;
            }
            // r counts pairs of units, and 0 is set aside for a single unit; an odd number above
            // one needs more than one token.
            const std::size_t n = r ? 2 * r : 1;
            if (n * 5 > bytes - before) {
                why = "plane token past the row's end";
                return false;
            }
            append_units(row, px, 10, n);
            k += 2;
        } else if (codec_b && b0 < 0xA0) {  // one unit: 8000h + code
            // The 13 bits below 8000h cannot exceed 1FFFh, so a refusal here comes from the pixel
            // pattern and not from the code's range.
            std::uint8_t px[6];
            if (!unit_b_pixels(v - 0x8000, px)) {
                why = "codec-B unit code names no unit";
                return false;
            }
            if (3 > bytes - before) {
                why = "plane token past the row's end";
                return false;
            }
            append_units(row, px, 6, 1);
            k += 2;
        } else if (codec_b && b0 < 0xD0) {  // r double units, both halves of half code h
            // r is 5 bits, split across the two bytes. C1 A3 gives r = 3 and h = 23h: both halves
            // are {14, 6, 0} and the unit is written six times, 18 bytes in all.
            const unsigned r = unsigned(b0 - 0xC0) << 1 | b1 >> 7, h = b1 & 0x7Fu;
            std::uint8_t px[6];
            if (r == 0 || h >= 0x40 || !half_b(h, px) || !half_b(h, px + 3)) {
                why = "codec-B half-code repeat malformed";
                return false;
            }
            if (2 * r * 3 > bytes - before) {
                why = "plane token past the row's end";
                return false;
            }
            append_units(row, px, 6, 2 * r);
            k += 2;
        } else {
            // First bytes from E0h up reach this branch, for both codecs.
            why = "no plane token starts with this byte";
            return false;
        }
        // Literals are the one token whose length is not compared with the space left beforehand,
        // so an overlong one is caught here and the row cut back to its size.
        if (row.size() > bytes) {
            why = "plane token past the row's end";
            row.resize(bytes);
            return false;
        }
    }
    return true;
}

// Checks no range: r has to be below coded.size() and i below pixels(). After a failed decode
// coded can hold fewer rows than the header's `rows`.
unsigned InkBlock::level(unsigned r, unsigned i) const {
    const std::vector<std::uint8_t>& row = coded[r];
    if (four_bit) {
        const std::uint8_t b = row[i / 2];
        return i & 1 ? b & 15u : b >> 4;
    }
    return (row[i / 8] >> (7 - i % 8)) & 1 ? kFull : 0;
}

namespace {

// x is kept as sent, in bits of the coded row, and has to be divided by the bits a pixel before it
// is used as a position.
struct InkHeader {
    unsigned x = 0, y = 0, rows = 0, words = 0;
    std::size_t end = 0;  // offset after the block
};

// Reads without moving k, so decode_ink can look at a header before for_each_row reads it again.
// `at` and `why` are set on failure alone.
bool read_header(ByteSpan d, std::size_t k, InkHeader& h, std::size_t& at, std::string& why) {
    if (d.size() - k < 9) {
        at = k;
        why = "ink block header cut by the end of the transfer";
        return false;
    }
    const std::size_t len = be16(d, k);
    // The length counts what follows its own two bytes, so the rest of the header already needs 7.
    // A block at offset 0 with length 20 ends at 22.
    if (len < 7 || len > d.size() - k - 2) {
        at = k;
        why = "ink block length outside the transfer";
        return false;
    }
    h = {be16(d, k + 2), be16(d, k + 4), d[k + 6], be16(d, k + 7), k + 2 + len};
    return true;
}

// Decodes the rows of the block at data[k...], handing each to `row`.
bool for_each_row(ByteSpan d, std::size_t& k, int ink, bool four_bit, InkHeader& h, std::size_t& at, std::string& why,
                  const std::function<void(unsigned, const std::vector<std::uint8_t>&)>& row) {
    if (!read_header(d, k, h, at, why)) return false;
    // Cutting the view at the block's end stops a damaged row from taking its bytes out of the
    // next block.
    const ByteSpan block = d.first(h.end);
    std::size_t p = k + 9;
    std::vector<std::uint8_t> prev, cur;
    for (unsigned r = 0; r < h.rows; ++r) {
        bool ok;
        // Black stays with the word codec even in four-bit mode. For the other inks every fourth
        // row, from row 0, opens a group and has to carry the marker.
        if (four_bit && ink != 1) {
            ok = decode_plane_row(block, p, 2 * std::size_t(h.words), ink == 4, r % 4 == 0, cur, why);
        } else {
            // Row 0 gets no previous row, so a block never depends on the one before it.
            ok = decode_word_row(block, p, h.words, r ? &prev : nullptr, cur);
            if (!ok) why = "malformed word-codec row";
        }
        if (!ok) {
            at = p;
            return false;
        }
        // `cur` is lent for the call alone: the swap then makes it the previous row and its buffer
        // is reused. A callback that wants to keep the row has to copy it.
        row(r, cur);
        prev.swap(cur);
    }
    // The rows must use up the block exactly; bytes left over count as an error. k moves on only
    // after this test, so on failure it still points at the block's start.
    if (p != h.end) {
        at = p;
        why = "ink block rows end before the block";
        return false;
    }
    k = h.end;
    return true;
}

}  // namespace

bool decode_ink_block(ByteSpan d, std::size_t& k, int ink, bool four_bit, InkBlock& out, std::size_t& at,
                      std::string& why) {
    InkHeader h;
    // Clearing first keeps rows of an earlier call out of the result. On failure `out` still holds
    // the rows decoded so far, and the header if that could be read.
    out = InkBlock{};
    out.ink = ink;
    out.four_bit = four_bit;
    const bool ok = for_each_row(d, k, ink, four_bit, h, at, why,
                                 [&](unsigned, const std::vector<std::uint8_t>& r) { out.coded.push_back(r); });
    out.x = h.x;
    out.y = h.y;
    out.rows = h.rows;
    out.words = h.words;
    return ok;
}

int ink_block_looks_four_bit(ByteSpan d, std::size_t k, int ink) {
    if (ink == 1) return -1;
    // 00 09 and 00 0B are no word-codec tokens (a literal's count has its low
    // four bits clear), so a group marker decides.
    if (d.size() - k < 11) return 0;
    // The marker would follow the 9 header bytes directly. A block too short to hold one was
    // answered 0 above, as two-level.
    return d[k + 9] == 0 && d[k + 10] == (ink == 4 ? 0x0B : 0x09) ? 1 : 0;
}

Rgb ink_colour(unsigned c, unsigned m, unsigned y, unsigned k, unsigned full) {
    // Guards the division below; with no full level to measure against, the result is white.
    if (full == 0) return kWhite;
    // Without the clamp an excess level would wrap the unsigned differences below.
    c = std::min(c, full), m = std::min(m, full), y = std::min(y, full), k = std::min(k, full);
    const std::uint64_t f2 = std::uint64_t(full) * full;
    auto channel = [&](unsigned ink) {
        // Multiplies before dividing, and adding f2 / 2 rounds to nearest. With full 14, ink 7 and
        // no black this is (24990 + 98) / 196 = 128.
        return std::uint8_t((255 * std::uint64_t(full - ink) * (full - k) + f2 / 2) / f2);
    };
    return {channel(c), channel(m), channel(y)};
}

namespace {

// What the inks of the open block have left on the page, kept in the
// transfer's method state between the inks' transfers: the block's header
// and mode, the inks seen, the block's page rectangle (clipped to the page)
// and per ink the summed levels of the device pixels of each page pixel.
struct InkState {
    // Tells this state from bytes that something else may have left in the shared buffer.
    char magic[4] = {'I', 'N', 'K', 'S'};
    // `inks` has bit ink - 1 set for each ink seen. Behind the struct lie four planes of w x h
    // bytes in ink order, black first.
    std::uint32_t four_bit = 0, inks = 0;
    std::uint32_t x = 0, y = 0, rows = 0, words = 0;
    std::int64_t x0 = 0, y0 = 0, w = 0, h = 0;
};
constexpr std::size_t kStateBytes = sizeof(InkState);

// Copies the struct out with memcpy, as the byte buffer promises no alignment for it. The size
// test then ensures that all four planes are there before anyone indexes them.
bool load_state(const std::vector<std::uint8_t>& s, InkState& st) {
    if (s.size() < kStateBytes) return false;
    std::memcpy(&st, s.data(), kStateBytes);
    return std::memcmp(st.magic, "INKS", 4) == 0 && s.size() == kStateBytes + 4 * std::size_t(st.w * st.h);
}

// Turns an offset within the transfer into one within the job. The caller still has to return;
// nothing is thrown.
void fail(TransferContext& ctx, std::size_t at, std::string message) {
    ctx.failed = true;
    ctx.error.offset = ctx.data_offset + at;
    ctx.error.command_offset = ctx.data_offset;
    ctx.error.message = std::move(message);
}

void finding(TransferContext& ctx, std::size_t at, const char* code, std::string text) {
    if (ctx.findings) ctx.findings->push_back({ctx.data_offset + at, code, std::move(text)});
}

// The printer's screening mode by the job's PJL: 1 four-bit, 0 two-level,
// -1 not said.
int job_mode(const TransferContext& ctx) {
    if (!ctx.pjl_settings) return -1;
    const auto it = ctx.pjl_settings->find("APTMODE");
    if (it == ctx.pjl_settings->end()) return -1;
    // Compares in upper case, so "on4" counts as ON4. Any value other than the two known ones is
    // treated as not said.
    std::string v = it->second;
    for (char& c : v) c = char(std::toupper(static_cast<unsigned char>(c)));
    return v == "ON4" ? 1 : v == "ON" ? 0 : -1;
}

constexpr long kDeviceDpi = 600;
constexpr long kEdge = 100;  // 1/6 inch in device pixels

// A transfer may hold several blocks, one after the other. For each: settle the mode, join or
// replace the open block's state, add the rows' levels, then repaint.
void decode_ink(TransferContext& ctx, int ink) {
    const ByteSpan d = ctx.data;
    std::vector<std::uint8_t>& state = *ctx.method_state;
    const PrinterFrame frame = printer_frame(ctx, kDeviceDpi);
    // Device pixels a page pixel holds, and the sum of their levels at full ink.
    const long sub = ctx.units < kDeviceDpi ? kDeviceDpi / std::max(ctx.units, 1) : 1;
    // At 300 units a page pixel covers 2 x 2 device pixels, so full ink is 14 x 4 = 56; at 600
    // units it is 14.
    const unsigned full = unsigned(kFull * sub * sub);
    std::size_t k = 0;
    while (k < d.size()) {
        InkHeader h;
        std::size_t at = 0;
        std::string why;
        const std::size_t block_at = k;
        if (!read_header(d, k, h, at, why)) return fail(ctx, at, why);
        InkState st;
        const bool have = load_state(state, st);
        // The job's own setting wins, then what the data shows, and for black last the mode of the
        // inks already in the same block.
        int four = job_mode(ctx);
        if (four < 0) four = ink_block_looks_four_bit(d, k, ink);
        if (four < 0) {
            if (have && st.x == h.x && st.y == h.y && st.rows == h.rows && st.words == h.words && st.inks) {
                four = int(st.four_bit);
            } else {
                four = 0;
                finding(ctx, k, "ink-mode-unknown", "black ink block without APTMODE or other inks: read as two-level");
            }
        }
        const unsigned bpp = four ? 4 : 1;
        const unsigned bit = 1u << (ink - 1);
        // Same block as the inks so far? Else this one starts a new block.
        if (!have || st.four_bit != unsigned(four) || st.x != h.x || st.y != h.y || st.rows != h.rows ||
            st.words != h.words || (st.inks & bit)) {
            // An ink that comes a second time also starts afresh, even under an identical header;
            // otherwise its levels would be added twice.
            st = InkState{};
            st.four_bit = unsigned(four);
            st.x = h.x, st.y = h.y, st.rows = h.rows, st.words = h.words;
            // The block's page rectangle from its corner device pixels.
            const long dx0 = long(h.x / bpp), pixels = long(16 * std::size_t(h.words) / bpp);
            // x1 and y1 below x0 and y0 stand for an empty rectangle, which is what a block
            // without rows or width keeps.
            long x0 = 0, y0 = 0, x1 = -1, y1 = -1;
            if (pixels > 0 && h.rows > 0) {
                // Two opposite corners are enough, but the mapping may turn or flip the axes, so
                // the minimum and maximum are taken afterwards.
                const PagePoint a = frame_to_page(frame, dx0 + kEdge, long(h.y) + kEdge);
                const PagePoint b = frame_to_page(frame, dx0 + pixels - 1 + kEdge, long(h.y + h.rows - 1) + kEdge);
                x0 = std::max(0L, std::min(a.x, b.x)), x1 = std::min(ctx.page_width - 1, std::max(a.x, b.x));
                y0 = std::max(0L, std::min(a.y, b.y)), y1 = std::min(ctx.page_height - 1, std::max(a.y, b.y));
            }
            st.x0 = x0, st.y0 = y0;
            st.w = x1 >= x0 ? x1 - x0 + 1 : 0;
            st.h = y1 >= y0 ? y1 - y0 + 1 : 0;
            state.assign(kStateBytes + 4 * std::size_t(st.w * st.h), 0);
        }
        if (h.x % bpp) finding(ctx, k, "ink-x-unaligned", "ink block x is not a whole device pixel");
        st.inks |= bit;
        std::memcpy(state.data(), &st, kStateBytes);
        // Taken after the state was resized, since assign may move the buffer.
        std::uint8_t* const planes = state.data() + kStateBytes;
        const std::size_t area = std::size_t(st.w * st.h);
        std::uint8_t* const mine = planes + std::size_t(ink - 1) * area;
        const long dx0 = long(h.x / bpp);
        std::size_t off_page = 0;
        bool level15 = false;
        // Device pixels a page pixel holds along a row, and where the row's
        // pixels land on the page: the row is one page row (portrait) or
        // column (landscape), its pixels run along the other axis.
        const long q = sub;
        const long along_off = frame.landscape ? frame.y_offset : frame.x_offset;
        // The range of page coordinates the row's pixels may land on, along the direction in which
        // the row runs.
        const long lo = frame.landscape ? st.y0 : st.x0, hi = lo + (frame.landscape ? st.h : st.w);  // [lo, hi)
        const auto add_row = [&](unsigned r, const std::vector<std::uint8_t>& row) {
            const long pixels = long(row.size() * 8 / bpp);
            auto level = [&](long i) -> unsigned {
                if (four) return i & 1 ? row[std::size_t(i / 2)] & 15u : row[std::size_t(i / 2)] >> 4;
                return (row[std::size_t(i / 8)] >> (7 - i % 8)) & 1 ? kFull : 0;
            };
            // Counts inked device pixels, not levels, so that the ones which miss the page can be
            // told apart below.
            std::size_t ink_pixels = 0;
            for (std::uint8_t b : row)
                ink_pixels += four ? (b >> 4 != 0) + ((b & 15) != 0) : unsigned(std::popcount(unsigned(b)));
            if (!ink_pixels) return;
            const PagePoint p0 = frame_to_page(frame, dx0 + kEdge, long(h.y + r) + kEdge);
            const long fixed = frame.landscape ? p0.x : p0.y;
            long i0 = 0, i1 = 0;  // the row's pixels on the page
            if (st.w > 0 && st.h > 0 && fixed >= (frame.landscape ? st.x0 : st.y0) &&
                fixed < (frame.landscape ? st.x0 + st.w : st.y0 + st.h)) {
                // page coordinate of pixel i: floor((dx0 + i + edge - offset) / q)
                const long v0 = dx0 + kEdge - along_off;
                // Solves the floor formula for i, so the loop visits pixels on the page alone.
                // With q = 2, v0 = -20 and a page range of 0 to 50, pixels 20 to 119 are used.
                i0 = std::clamp(lo * q - v0, 0L, pixels);
                i1 = std::clamp(hi * q - v0, i0, pixels);
            }
            std::size_t on = 0;
            for (long i = i0; i < i1; ++i) {
                // Skips a white byte in one step, but just at a byte boundary and when the whole
                // byte lies before i1. The loop's own ++i supplies the last pixel.
                if ((four ? i % 2 : i % 8) == 0 && row[std::size_t(i * long(bpp) / 8)] == 0 && i + (four ? 2 : 8) <= i1) {
                    i += four ? 1 : 7;  // a byte without ink
                    continue;
                }
                unsigned lv = level(i);
                if (!lv) continue;
                ++on;
                // Level 15 is cut to 14 so that a page pixel's sum cannot exceed `full`.
                if (lv > kFull) level15 = true, lv = kFull;
                const PagePoint p = frame_to_page(frame, dx0 + i + kEdge, long(h.y + r) + kEdge);
                std::uint8_t& s = mine[std::size_t((p.y - st.y0) * st.w + (p.x - st.x0))];
                // Several device pixels add up in one byte; the limit of 255 keeps the sum from
                // wrapping to a pale value.
                s = std::uint8_t(std::min<unsigned>(s + lv, 255));
            }
            off_page += ink_pixels - on;
        };
        if (!for_each_row(d, k, ink, four != 0, h, at, why, add_row)) return fail(ctx, at, why);
        if (level15) finding(ctx, block_at, "ink-level-15", "four-bit ink level 15 (printed as 14)");
        if (off_page)
            finding(ctx, block_at, "ink-off-page", std::to_string(off_page) + " device pixels of ink outside the page");
        // Repaint where this ink lies with every ink of the block so far.
        for (long yy = 0; yy < st.h; ++yy)
            for (long xx = 0; xx < st.w; ++xx) {
                const std::size_t i = std::size_t(yy * st.w + xx);
                // Pixels without this ink already show the colour of the earlier inks and need no
                // new paint.
                if (!mine[i]) continue;
                // The planes lie in ink order, black first, while ink_colour takes black last.
                const Rgb c = ink_colour(planes[area + i], planes[2 * area + i], planes[3 * area + i], planes[i], full);
                ctx.paint(st.x0 + xx, st.y0 + yy, c.r, c.g, c.b);
            }
    }
}

// The four wrappers supply the ink number that the method's callback has no parameter for. It
// picks the state plane and the codec.
void decode_black(TransferContext& ctx) { decode_ink(ctx, 1); }
void decode_cyan(TransferContext& ctx) { decode_ink(ctx, 2); }
void decode_magenta(TransferContext& ctx) { decode_ink(ctx, 3); }
void decode_yellow(TransferContext& ctx) { decode_ink(ctx, 4); }

// These objects do their work in their constructors, during static initialisation, and are not
// referred to again.
const RasterMethodRegistrar kInkMethods[] = {
    RasterMethodRegistrar({"1026.1", "black ink plane", nullptr, decode_black, false, true}),
    RasterMethodRegistrar({"1026.2", "cyan ink plane", nullptr, decode_cyan, false, true}),
    RasterMethodRegistrar({"1026.3", "magenta ink plane", nullptr, decode_magenta, false, true}),
    RasterMethodRegistrar({"1026.4", "yellow ink plane", nullptr, decode_yellow, false, true}),
};

}  // namespace
}  // namespace reader
