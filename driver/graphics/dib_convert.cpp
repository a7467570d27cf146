// DIB pixel readers and span writers: SetupDibConversion installs one reader
// per pixel format and one writer per destination format for a call; readers
// hand out runs of equal pixels, so the writers fill whole bytes and whole
// pattern bytes at once, and a palette colour is converted once per entry.
#include <algorithm>
#include <cstring>

#include "driver/core/colorstate.h"
#include "driver/core/modstate.h"
#include "driver/graphics/colormap.h"
#include "driver/graphics/dib.h"
#include "driver/graphics/dib_screens.h"
#include "driver/graphics/halftone.h"

namespace morvexa {

namespace {

// Turns rows of a DIB into pixels of a band or memory bitmap, one run of equal colour at a time. A
// caller sets up a DibConversion, then positions the source and destination rows and calls
// DibCopyRow for each row, and ends with EndDibConversion. All state lives in that struct: the
// reader moves x and left and leaves its result in run and skip, and DibWriteSpan turns that into
// bytes at dx. FillDibColorTable and PutDibPixel serve the opposite direction, without that
// struct, and must agree with each other on what an index means.
constexpr std::uint32_t kNoRow = 0xFFFFFFFF;
// A header longer than the largest the platform defines is not a DIB header.
constexpr DWORD kMaxHeaderSize = 124;

// Refers to the live global colour state, so contrast, brightness and the matching switch are
// those in force at the moment of each call.
const DcColorState& ColourState() { return gColor.current.dc; }
bool MatchOnThisPage() { return ColourState().wColor == 2 && ColourState().wSystemIcm == 0; }

DibPixel Pixel(const DibConversion& cv, BYTE p0, BYTE p1, BYTE p2) {
    DibPixel px{{p0, p1, p2}, 0};
    if (cv.mono) px.grey = DibGrey(p0, p1, p2);
    return px;
}

// Red, green, blue to the run colour: through the colour matching on a
// colour page (photographic), as they are otherwise.
DibPixel TrueColour(DibConversion& cv, DWORD raw, BYTE r, BYTE g, BYTE b) {
    // The cache lives for one SetupDibConversion call, which fixes the masks and the matching, so
    // the raw value alone is a sufficient key. Neighbouring runs in a row differ, so a hit comes
    // mainly when a row starts with the colour the last one ended in.
    if (cv.lastValid && cv.lastRaw == raw) return cv.lastPixel;
    DibPixel px;
    if (cv.matchColours) {
        const PhysColor p = MapRgbToDevice(MakeRgb(r, g, b), kMapPhoto);
        px = Pixel(cv, BYTE(p), BYTE(p >> 8), BYTE(p >> 16));
    } else {
        px = Pixel(cv, r, g, b);
    }
    cv.lastRaw = raw;
    cv.lastPixel = px;
    cv.lastValid = true;
    return px;
}

// A row outside the bits: one skipped run over the rest of it.
int SkipRest(DibConversion& cv) {
    const int n = cv.left;
    cv.left = 0;
    cv.x += n;
    cv.skip = true;
    return n;
}

// Leftmost pixel is the high bit: x = 10 reads byte 1, shifted right by 5.
inline int Bit1(const BYTE* row, std::int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
// Even columns are the high nibble, odd columns the low one.
inline int Nibble(const BYTE* row, std::int32_t x) { return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); }

// Extends the run bit by bit up to a byte boundary, then by whole bytes of 00h or FFh. With x = 5
// and set bits throughout, three single pixels reach column 8 and each further FFh byte adds 8.
int Read1(DibConversion& cv) {
    if (cv.left <= 0) return 0;
    if (!cv.row) return SkipRest(cv);
    const BYTE* row = cv.row;
    const std::int32_t x = cv.x;
    const int v = Bit1(row, x);
    const BYTE whole = v ? 0xFF : 0x00;
    int n = 1;
    while (n < cv.left) {
        const std::int32_t xx = x + n;
        // The test for 8 pixels left keeps a whole-byte step from running past count, and so from
        // looking at a byte the row may not have.
        if ((xx & 7) == 0 && cv.left - n >= 8 && row[xx >> 3] == whole) {
            n += 8;
            continue;
        }
        if (Bit1(row, xx) != v) break;
        ++n;
    }
    cv.x += n;
    cv.left -= n;
    cv.skip = false;
    cv.run = cv.table[v];
    return n;
}

// Compares palette indices, not colours, so two table entries with the same colour still make two
// runs. Read8 works the same way.
int Read4(DibConversion& cv) {
    if (cv.left <= 0) return 0;
    if (!cv.row) return SkipRest(cv);
    const std::int32_t x = cv.x;
    const int v = Nibble(cv.row, x);
    int n = 1;
    while (n < cv.left && Nibble(cv.row, x + n) == v) ++n;
    cv.x += n;
    cv.left -= n;
    cv.skip = false;
    cv.run = cv.table[v];
    return n;
}

int Read8(DibConversion& cv) {
    if (cv.left <= 0) return 0;
    // A null row means the requested row lies outside the readable bits. The check must come
    // before the pointer is formed from cv.row.
    if (!cv.row) return SkipRest(cv);
    const BYTE* p = cv.row + cv.x;
    const BYTE v = p[0];
    int n = 1;
    while (n < cv.left && p[n] == v) ++n;
    cv.x += n;
    cv.left -= n;
    cv.skip = false;
    cv.run = cv.table[v];
    return n;
}

// Scales a channel to 8 bits by shifting, without repeating high bits: a 5-bit 31 becomes 248, not
// 255. Channels wider than 8 bits lose their low bits, and an empty mask gives 0.
inline BYTE Channel(const DibConversion& cv, unsigned v, int k) {
    const unsigned c = (v & cv.masks[k]) >> cv.maskShift[k];
    const int bits = cv.maskBits[k];
    if (bits == 0) return 0;
    return static_cast<BYTE>(bits <= 8 ? (c << (8 - bits)) : (c >> (bits - 8)));
}

// Runs are found on the raw little-endian words, before the masks are applied, so pixels that
// differ only in an unused bit are separate runs. The colour is worked out once per run.
int Read16(DibConversion& cv) {
    if (cv.left <= 0) return 0;
    if (!cv.row) return SkipRest(cv);
    const BYTE* p = cv.row + static_cast<std::size_t>(cv.x) * 2;
    const unsigned v = p[0] | (p[1] << 8);
    int n = 1;
    while (n < cv.left && (p[2 * n] | (p[2 * n + 1] << 8)) == static_cast<int>(v)) ++n;
    cv.x += n;
    cv.left -= n;
    cv.skip = false;
    cv.run = TrueColour(cv, v, Channel(cv, v, 0), Channel(cv, v, 1), Channel(cv, v, 2));
    return n;
}

int Read24(DibConversion& cv) {
    if (cv.left <= 0) return 0;
    if (!cv.row) return SkipRest(cv);
    const BYTE* p = cv.row + static_cast<std::size_t>(cv.x) * 3;
    // DIB pixels are stored blue, green, red; the order is turned round here so that plane 0
    // receives red.
    const BYTE b = p[0], g = p[1], r = p[2];
    int n = 1;
    while (n < cv.left && p[3 * n] == b && p[3 * n + 1] == g && p[3 * n + 2] == r) ++n;
    cv.x += n;
    cv.left -= n;
    cv.skip = false;
    cv.run = TrueColour(cv, DWORD(b) | (DWORD(g) << 8) | (DWORD(r) << 16), r, g, b);
    return n;
}

// RLE: the row was decoded by DibBeginRow into indices and skip marks.
int ReadRle(DibConversion& cv) {
    if (cv.left <= 0) return 0;
    const BYTE* idx = cv.rleRow;
    const BYTE* skip = cv.rleRow + cv.width;
    const std::int32_t x = cv.x;
    int n = 1;
    if (skip[x]) {
        while (n < cv.left && skip[x + n]) ++n;
        cv.skip = true;
    } else {
        const BYTE v = idx[x];
        while (n < cv.left && !skip[x + n] && idx[x + n] == v) ++n;
        cv.skip = false;
        cv.run = cv.table[v];
    }
    cv.x += n;
    cv.left -= n;
    return n;
}

// One bounded pass over the codes: where each row's codes begin and at which
// column (a delta may carry the position into the middle of a later row).
// Rows that a delta jumps over, and rows after the end (or after codes cut
// short), have no codes.
void IndexRle(DibConversion& cv, bool four) {
    // Lets DecodeRleRow start at a row directly, so rows can be asked for in any order and more
    // than once. It must follow the codes exactly as DecodeRleRow does, or the stored offsets
    // would point into the middle of a code.
    std::uint32_t* index = cv.rleIndex;
    const std::int32_t height = cv.rows;
    for (std::int32_t r = 0; r < height; ++r) {
        index[2 * r] = kNoRow;
        index[2 * r + 1] = 0;
    }
    const BYTE* b = cv.bits;
    const DWORD size = cv.rleSize;
    DWORD pos = 0;
    std::int32_t x = 0, y = 0;
    // Row 0 has no end-of-line code before it, so its offset is set by hand.
    if (height > 0) index[0] = 0;
    // Codes come in pairs, so both bytes must lie inside the data. An end of line or delta that
    // takes y past the last row also stops the pass.
    while (y < height && pos + 1 < size) {
        const BYTE c0 = b[pos], c1 = b[pos + 1];
        pos += 2;
        if (c0 > 0) {
            // Columns are clamped to the width, so long runs cannot make x grow without limit and
            // a stored start column is at most the width.
            x = std::min<std::int32_t>(x + c0, cv.width);
            continue;
        }
        if (c1 == 0) {
            ++y;
            x = 0;
            if (y < height) index[2 * y] = pos;
        } else if (c1 == 1) {
            break;
        } else if (c1 == 2) {
            if (pos + 1 >= size) break;
            const BYTE ddx = b[pos], ddy = b[pos + 1];
            pos += 2;
            x = std::min<std::int32_t>(x + ddx, cv.width);
            // A delta with no vertical part stays in the row, whose offset is already recorded;
            // DecodeRleRow meets it again and moves x itself. Only a move to a later row needs a
            // new entry.
            if (ddy > 0) {
                y += ddy;
                if (y < height) {
                    index[2 * y] = pos;
                    index[2 * y + 1] = static_cast<std::uint32_t>(x);
                }
            }
        } else {
            const DWORD bytes = four ? (c1 + 1u) / 2u : c1;
            // Literal pixels are padded to an even number of bytes: 5 pixels of RLE4 take 3 bytes,
            // and pos moves on by 4.
            pos += (bytes + 1u) & ~1u;
            x = std::min<std::int32_t>(x + c1, cv.width);
        }
    }
}

// Decodes row `r` into indices and skip marks; every write stays in the row,
// every read in the codes.
void DecodeRleRow(DibConversion& cv, std::int32_t r) {
    const std::int32_t w = cv.width;
    BYTE* idx = cv.rleRow;
    BYTE* skip = cv.rleRow + w;
    std::memset(idx, 0, static_cast<std::size_t>(w));
    // Every column starts as skipped and only put clears the mark, so whatever the codes pass
    // over, or never reach, leaves the destination as it was.
    std::memset(skip, 1, static_cast<std::size_t>(w));
    if (r < 0 || r >= cv.rows || cv.rleIndex[2 * r] == kNoRow) return;
    const bool four = cv.compression == win::BI_RLE4;
    const BYTE* b = cv.bits;
    const DWORD size = cv.rleSize;
    DWORD pos = cv.rleIndex[2 * r];
    std::int32_t x = static_cast<std::int32_t>(cv.rleIndex[2 * r + 1]);
    auto put = [&](std::int32_t at, BYTE v) {
        if (at < w) {
            idx[at] = v;
            skip[at] = 0;
        }
    };
    while (pos + 1 < size) {
        const BYTE c0 = b[pos], c1 = b[pos + 1];
        pos += 2;
        if (c0 > 0) {
            // An RLE4 run alternates the two nibbles, high first: count 5 with 12h gives 1, 2, 1,
            // 2, 1.
            for (int k = 0; k < c0 && x < w; ++k, ++x)
                put(x, four ? static_cast<BYTE>((k & 1) ? (c1 & 0x0F) : (c1 >> 4)) : c1);
            continue;
        }
        if (c1 == 0 || c1 == 1) return;
        if (c1 == 2) {
            if (pos + 1 >= size) return;
            const BYTE ddx = b[pos], ddy = b[pos + 1];
            pos += 2;
            // The codes after a vertical delta belong to a later row, which IndexRle has recorded
            // with its own offset and column.
            if (ddy > 0) return;
            x = std::min<std::int32_t>(x + ddx, w);
            continue;
        }
        const DWORD bytes = four ? (c1 + 1u) / 2u : c1;
        for (int k = 0; k < c1; ++k) {
            const DWORD at = pos + (four ? static_cast<DWORD>(k) / 2u : static_cast<DWORD>(k));
            if (at >= size) return;
            const BYTE v = four ? static_cast<BYTE>((k & 1) ? (b[at] & 0x0F) : (b[at] >> 4)) : b[at];
            // Pixels beyond the width are dropped, but pos still passes over all the literal
            // bytes, so the next code is read from the right place.
            if (x < w) put(x++, v);
        }
        pos += (bytes + 1u) & ~1u;
    }
}

// ---- writers ----

void WriteColour(DibConversion& cv, int n, const DibPixel& px) {
    for (int k = 0; k < 3; ++k) std::memset(cv.planes[k] + cv.dx, px.c[k], static_cast<std::size_t>(n));
}

void WriteGreyBytes(DibConversion& cv, int n, const DibPixel& px) {
    std::memset(cv.planes[0] + cv.dx, px.grey, static_cast<std::size_t>(n));
}

// n one-bit pixels from x: whole bytes take the tile's byte for their offset
// in the row (tileMask + 1 bytes a tile row), the end bytes only the bits of
// the run.
void WriteBits(BYTE* row, int x, int n, const BYTE* tile, int tileMask) {
    // Needs n of at least 1, which DibWriteSpan ensures. For x = 5 and n = 6 the run covers bytes
    // 0 and 1 with masks 07h and E0h. The tile byte is chosen by the byte's position in the row,
    // not in the run, so the screen joins without a seam between neighbouring runs.
    const int b0 = x >> 3, b1 = (x + n - 1) >> 3;
    const BYTE m0 = static_cast<BYTE>(0xFF >> (x & 7));
    const BYTE m1 = static_cast<BYTE>(0xFF << (7 - ((x + n - 1) & 7)));
    // A run inside a single byte needs both masks at once; writing the two ends separately would
    // touch bits outside the run.
    if (b0 == b1) {
        const BYTE m = m0 & m1;
        row[b0] = static_cast<BYTE>((row[b0] & ~m) | (tile[b0 & tileMask] & m));
        return;
    }
    row[b0] = static_cast<BYTE>((row[b0] & ~m0) | (tile[b0 & tileMask] & m0));
    for (int b = b0 + 1; b < b1; ++b) row[b] = tile[b & tileMask];
    row[b1] = static_cast<BYTE>((row[b1] & ~m1) | (tile[b1 & tileMask] & m1));
}

// The screens: the tile row of the pixel's grey level (patternRowBytes is the
// row's offset inside the level), 2 bytes a row (16 wide) or 4 (32 wide).
void WriteScreen16(DibConversion& cv, int n, const DibPixel& px) {
    // For a 16x16 screen a level is 32 bytes, so grey 100 in pattern row 5 starts at 100 x 32 + 10
    // = 3210.
    const BYTE* tile = cv.pattern + static_cast<std::size_t>(px.grey) * static_cast<std::size_t>(cv.patternLevelBytes) +
                       static_cast<std::size_t>(cv.patternRowBytes);
    WriteBits(cv.planes[0], cv.dx, n, tile, 1);
}

void WriteScreen32(DibConversion& cv, int n, const DibPixel& px) {
    const BYTE* tile = cv.pattern + static_cast<std::size_t>(px.grey) * static_cast<std::size_t>(cv.patternLevelBytes) +
                       static_cast<std::size_t>(cv.patternRowBytes);
    WriteBits(cv.planes[0], cv.dx, n, tile, 3);
}

// The ordered dither: one byte for level g / 4 and the row, in every byte.
void WriteOrdered(DibConversion& cv, int n, const DibPixel& px) {
    // Grey 0 to 255 becomes level 0 to 63. The tile is one byte wide, hence the tile mask of 0 in
    // the call below.
    const BYTE tile = dither::kBrushSets[static_cast<std::size_t>(cv.orderedSet)][px.grey / 4]
                                        [static_cast<std::size_t>(cv.patternRowBytes)];
    WriteBits(cv.planes[0], cv.dx, n, &tile, 0);
}

// The writer of each DibWriter, in its order.
constexpr DibWriteRun kWriters[] = {&WriteColour, &WriteGreyBytes, &WriteScreen16, &WriteScreen32,
                                    &WriteScreen16, &WriteScreen16, &WriteOrdered};

}  // namespace

// ---------------------------------------------------------------------------

BYTE DibGrey(BYTE red, BYTE green, BYTE blue) {
    // The weights add up to 16, so white stays 255. wContrast is then added, and wBrightness
    // stretches the distance from 128: with 0 and 64, grey 200 becomes 200 + 72 x 64 / 128 = 236.
    // The clamp comes last, since both steps can leave the byte range.
    int g = (5 * red + 9 * green + 2 * blue) >> 4;
    g += ColourState().wContrast;
    g = g + (g - 128) * ColourState().wBrightness / 128;
    return static_cast<BYTE>(std::clamp(g, 0, 255));
}

std::size_t DibStride(std::int32_t width, int bitCount) {
    if (width <= 0 || bitCount <= 0) return 0;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

int DibColorEntries(const win::BITMAPINFOHEADER& h) {
    // Above 8 bits a table is optional and pixels do not index it, so the count is just what the
    // header states, at most 256. At lower depths 0 means a full table.
    if (h.biBitCount > 8) return static_cast<int>(std::min<DWORD>(h.biClrUsed, 256));
    const DWORD full = 1u << h.biBitCount;
    return static_cast<int>(h.biClrUsed == 0 ? full : std::min<DWORD>(h.biClrUsed, full));
}

// Splits total into a whole part per step and a remainder that NextStep spreads. With 4 steps and
// a total of 10 the steps are 2, 3, 2, 3. Zero steps give 0 rather than a division by zero.
void InitStepper(Stepper& s, std::uint32_t steps, std::uint32_t total) {
    s.steps = steps;
    s.q = steps ? total / steps : 0;
    s.r = steps ? total % steps : 0;
    s.acc = 0;
}

std::uint32_t NextStep(Stepper& s) {
    if (s.r == 0) return s.q;
    // The remainder builds up in acc, and each time it reaches steps one extra unit is handed out,
    // so after all the steps the sum is exactly total.
    s.acc += s.r;
    if (s.acc >= s.steps) {
        s.acc -= s.steps;
        return s.q + 1;
    }
    return s.q;
}


INT SetupDibConversion(DibConversion& cv, const win::BITMAPINFO* info, const BYTE* bits, std::int32_t bitRows,
                       std::int32_t srcX, std::int32_t count, const BandBitmap& dest, int destX, WORD halftone,
                       int yOrigin) {
    // Cleared before the first check, so EndDibConversion may be called after any failure: it
    // finds null handles and does nothing.
    std::memset(&cv, 0, sizeof cv);
    if (!info || !bits) return 0;
    win::BITMAPINFOHEADER h;
    // Working on a copy means info need not be aligned for the struct.
    std::memcpy(&h, info, sizeof h);
    if (h.biSize < sizeof h || h.biSize > kMaxHeaderSize) return 0;
    // A negative height, the mark of a top-down DIB, is refused, as rows are counted from the
    // bottom.
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1) return 0;
    switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: break;
    default: return 0;
    }
    const DWORD comp = h.biCompression;
    const bool rle = comp == win::BI_RLE8 || comp == win::BI_RLE4;
    if (!(comp == win::BI_RGB || (comp == win::BI_RLE8 && h.biBitCount == 8) ||
          (comp == win::BI_RLE4 && h.biBitCount == 4) || (comp == win::BI_BITFIELDS && h.biBitCount == 16)))
        return 0;
    // For run-length codes biSizeImage is the only limit on how far the bits may be read, so it
    // cannot be left at 0.
    if (rle && h.biSizeImage == 0) return 0;
    // The sum is made in 64 bits because srcX + count could overflow 32.
    if (srcX < 0 || count < 0 || static_cast<std::int64_t>(srcX) + count > h.biWidth) return 0;

    // The destination: one of the driver's three formats, with room for its width.
    const bool colour = dest.bmPlanes == 3 && dest.bmBitsPixel == 8;
    const bool grey = dest.bmPlanes == 1 && dest.bmBitsPixel == 8;
    const bool mono = dest.bmPlanes == 1 && dest.bmBitsPixel == 1;
    if (!(colour || grey || mono) || !dest.bmBits || dest.bmWidth < 0 || dest.bmHeight < 0) return 0;
    const std::int32_t needBytes = mono ? (dest.bmWidth + 7) / 8 : dest.bmWidth;
    // The cast reads bmWidthBytes as unsigned, so rows of 32768 bytes or more are not taken for
    // negative.
    if (static_cast<WORD>(dest.bmWidthBytes) < needBytes) return 0;
    if (destX < 0 || destX > dest.bmWidth) return 0;

    cv.bits = bits;
    cv.width = h.biWidth;
    cv.bitCount = h.biBitCount;
    cv.compression = comp;
    cv.stride = DibStride(h.biWidth, h.biBitCount);
    cv.rows = std::max<std::int32_t>(bitRows, 0);
    // A stated image size can only lower the row count, and a partial last row is not counted:
    // with a stride of 100 and a size of 950, 9 rows are readable.
    if (!rle && h.biSizeImage != 0)
        cv.rows = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(cv.rows), h.biSizeImage / cv.stride));
    cv.srcX = srcX;
    cv.count = count;
    cv.dest = dest;
    cv.mono = mono;
    cv.halftone = halftone;
    cv.yOrigin = yOrigin;
    cv.destX = destX;

    // Readers.
    switch (h.biBitCount) {
    case 1: cv.read = &Read1; break;
    case 4: cv.read = comp == win::BI_RLE4 ? &ReadRle : &Read4; break;
    case 8: cv.read = comp == win::BI_RLE8 ? &ReadRle : &Read8; break;
    case 16: cv.read = &Read16; break;
    default: cv.read = &Read24; break;
    }
    if (h.biBitCount == 16) {
        // The 5-5-5 layout is the default for BI_RGB; with BI_BITFIELDS the three masks at offset
        // 40 replace it.
        DWORD m[3] = {0x7C00, 0x03E0, 0x001F};
        if (comp == win::BI_BITFIELDS)
            std::memcpy(m, reinterpret_cast<const BYTE*>(info) + 40, sizeof m);
        for (int k = 0; k < 3; ++k) {
            m[k] &= 0xFFFF;
            cv.masks[k] = m[k];
            int shift = 0, width = 0;
            // Without this test an empty mask would keep the search for its lowest set bit from
            // ending. For 07E0h the result is shift 5 and width 6.
            if (m[k]) {
                while (!((m[k] >> shift) & 1)) ++shift;
                while ((m[k] >> (shift + width)) & 1) ++width;
            }
            cv.maskShift[k] = shift;
            cv.maskBits[k] = width;
        }
    }
    cv.matchColours = h.biBitCount > 8 && MatchOnThisPage();

    // The palette, converted once per entry on a colour page; indices past
    // the DIB's table read as black.
    if (h.biBitCount <= 8) {
        const int entries = DibColorEntries(h);
        const BYTE* quads = reinterpret_cast<const BYTE*>(info) + h.biSize;
        const bool convert = MatchOnThisPage();
        const int mode = (gModule.startup.tuning.BlackAsBlackInBW != 0 && entries == 2) ? kMapKeepBlack : kMapGraphics;
        // All 256 entries are filled whatever the table size, because an 8-bit pixel can hold any
        // index and the readers do not check it.
        for (int i = 0; i < 256; ++i) {
            BYTE r = 0, g = 0, b = 0;
            if (i < entries) {
                b = quads[4 * i];
                g = quads[4 * i + 1];
                r = quads[4 * i + 2];
            }
            if (convert) {
                const PhysColor p = MapRgbToDevice(MakeRgb(r, g, b), mode);
                cv.table[i] = Pixel(cv, BYTE(p), BYTE(p >> 8), BYTE(p >> 16));
            } else {
                cv.table[i] = Pixel(cv, r, g, b);
            }
        }
        cv.tableEntries = entries;
    }

    if (rle) {
        cv.rows = std::min<std::int32_t>(cv.rows, h.biHeight);
        cv.rleSize = h.biSizeImage;
        // At least one row's entry is allocated, so that a call with no rows does not ask for an
        // empty block.
        const DWORD indexBytes = static_cast<DWORD>(std::max<std::int32_t>(cv.rows, 1)) * 8u;
        cv.hRleIndex = win::GlobalAlloc(win::GMEM_MOVEABLE, indexBytes);
        cv.hRleRow = win::GlobalAlloc(win::GMEM_MOVEABLE, static_cast<DWORD>(h.biWidth) * 2u);
        cv.rleIndex = cv.hRleIndex ? static_cast<std::uint32_t*>(win::GlobalLock(cv.hRleIndex)) : nullptr;
        cv.rleRow = cv.hRleRow ? static_cast<BYTE*>(win::GlobalLock(cv.hRleRow)) : nullptr;
        if (!cv.rleIndex || !cv.rleRow) {
            // Either allocation may have succeeded alone, and whichever did is released here
            // before the failure is returned.
            EndDibConversion(cv);
            return 0;
        }
        IndexRle(cv, comp == win::BI_RLE4);
    }

    // Writers: by the destination's format first, then by the halftone word.
    if (colour) {
        cv.writer = DibWriter::Colour;
    } else if (grey) {
        cv.writer = DibWriter::GreyBytes;
    } else {
        // The variant bits are removed from the word before the switch and added to the pattern
        // number: FD10h selects the 16x32 screen and pattern 201h + 10h = 529.
        const WORD variant = halftone & 0x00F0;
        WORD id = variant | 0x100;
        int width = 16, rows = 16;
        switch (halftone & 0xFF0F) {
        case kHalftoneOrdered: cv.writer = DibWriter::Ordered; break;
        case kHalftone16x32: cv.writer = DibWriter::Screen16x32; id = static_cast<WORD>(variant + 0x201); rows = 32; break;
        case kHalftone32x16: cv.writer = DibWriter::Screen32x16; id = variant | 0x200; width = 32; break;
        case kHalftoneMemory: cv.writer = DibWriter::ScreenMemory; id = 256; break;
        default: cv.writer = DibWriter::Screen16x16; break;  // 0000h, and any word no screen knows
        }
        if (cv.writer == DibWriter::Ordered) {
            cv.orderedSet = (halftone >> 4) & 1;
            cv.patternRows = 8;  // level g / 4, 8 rows of one byte
        } else {
            // 32 bytes a level for 16x16 and 64 for the other two shapes; the pattern holds 256
            // such levels, one per grey.
            const int levelBytes = width / 8 * rows;
            LoadHalftonePattern(id, static_cast<DWORD>(levelBytes) * 256u);
            cv.pattern = HalftoneCache();
            cv.patternLevelBytes = levelBytes;
            cv.patternRows = rows;
        }
    }
    // Indexed by the enum's value, so DibWriter and kWriters must be changed together.
    cv.write = kWriters[static_cast<int>(cv.writer)];
    cv.skip = false;
    return 1;
}

void EndDibConversion(DibConversion& cv) {
    if (cv.hRleIndex) {
        win::GlobalUnlock(cv.hRleIndex);
        win::GlobalFree(cv.hRleIndex);
    }
    if (cv.hRleRow) {
        win::GlobalUnlock(cv.hRleRow);
        win::GlobalFree(cv.hRleRow);
    }
    cv.hRleIndex = cv.hRleRow = 0;
    cv.rleIndex = nullptr;
    cv.rleRow = nullptr;
}

// Resets the column and the pixels left, so the same source row can be read again by another call.
// A run-length row is decoded in full here, even when only part of it is wanted.
void DibBeginRow(DibConversion& cv, std::int32_t srcRow) {
    cv.x = cv.srcX;
    cv.left = cv.count;
    cv.skip = false;
    if (cv.compression == win::BI_RLE8 || cv.compression == win::BI_RLE4) {
        DecodeRleRow(cv, srcRow);
        cv.row = nullptr;
        return;
    }
    cv.row = (srcRow >= 0 && srcRow < cv.rows) ? cv.bits + static_cast<std::size_t>(srcRow) * cv.stride : nullptr;
}

// Must come before any span is written, as it sets the plane pointers, the first column and the
// screen row that the writers use. Source and destination rows are set apart, so they need not
// advance together.
void DibBeginDestRow(DibConversion& cv, int destRow) {
    cv.destRow = destRow;
    cv.dx = cv.destX;
    const int planes = cv.writer == DibWriter::Colour ? 3 : 1;
    for (int k = 0; k < planes; ++k) cv.planes[k] = BandRowPtr(cv.dest, k, destRow);
    if (cv.mono) {
        // The screen's row: the page row (band origin plus row), or the
        // bitmap's own row for memory bitmaps.
        const int y = cv.writer == DibWriter::ScreenMemory ? destRow : cv.yOrigin + destRow;
        int row = y % cv.patternRows;
        // The remainder of a negative row is negative in C++: -3 with 16 rows gives -3, which
        // becomes row 13.
        if (row < 0) row += cv.patternRows;
        if (cv.writer == DibWriter::Ordered) {
            // One byte a level row; level g / 4.
            cv.patternRowBytes = row;
        } else {
            cv.patternRowBytes = row * (cv.patternLevelBytes / cv.patternRows);
        }
    }
}

void DibWriteSpan(DibConversion& cv, int n, const DibPixel& px) {
    // With a width of 100, dx at 95 and n = 10, five pixels are written. dx still moves by 10, so
    // later runs keep their true position and fail the m > 0 test.
    const int m = std::min(n, cv.dest.bmWidth - cv.dx);
    if (m > 0 && cv.dx >= 0) cv.write(cv, m, px);
    cv.dx += n;
}

void DibCopyRow(DibConversion& cv) {
    int n;
    while ((n = cv.read(cv)) > 0) {
        // Skipped pixels move the position without a write, which keeps the following runs in
        // their columns.
        if (cv.skip) cv.dx += n;
        else DibWriteSpan(cv, n, cv.run);
    }
}

// ---------------------------------------------------------------------------
// Reverse direction

void FillDibColorTable(win::BITMAPINFO* info) {
    win::BITMAPINFOHEADER h;
    std::memcpy(&h, info, sizeof h);
    BYTE* quads = reinterpret_cast<BYTE*>(info) + h.biSize;
    auto put = [&](int i, BYTE r, BYTE g, BYTE b) {
        quads[4 * i] = b;
        quads[4 * i + 1] = g;
        quads[4 * i + 2] = r;
        quads[4 * i + 3] = 0;
    };
    DWORD used = 0;
    switch (h.biBitCount) {
    case 1:
        put(0, 0, 0, 0);
        put(1, 255, 255, 255);
        used = 2;
        break;
    case 4:
        for (int i = 0; i < 8; ++i)
            put(i, (i & 1) ? 255 : 0, (i & 2) ? 255 : 0, (i & 4) ? 255 : 0);
        used = 8;
        break;
    case 8:
        for (int b = 0; b < 6; ++b)
            for (int g = 0; g < 6; ++g)
                for (int r = 0; r < 6; ++r) put(36 * b + 6 * g + r, BYTE(51 * r), BYTE(51 * g), BYTE(51 * b));
        used = 216;
        break;
    default: break;
    }
    h.biClrUsed = used;
    std::memcpy(info, &h, sizeof h);
}

// Each case produces the index or layout that FillDibColorTable describes. At 1 and 4 bits only
// the pixel's own bits change, so neighbours in the same byte survive and pixels can be put in any
// order.
void PutDibPixel(BYTE* row, std::int32_t x, int bitCount, BYTE r, BYTE g, BYTE b) {
    switch (bitCount) {
    case 1: {
        const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        if ((5 * r + 9 * g + 2 * b) / 16 >= 128) row[x >> 3] |= bit;
        else row[x >> 3] = static_cast<BYTE>(row[x >> 3] & ~bit);
        break;
    }
    case 4: {
        const int v = (r >= 128 ? 1 : 0) | (g >= 128 ? 2 : 0) | (b >= 128 ? 4 : 0);
        BYTE& t = row[x >> 1];
        t = (x & 1) ? static_cast<BYTE>((t & 0xF0) | v) : static_cast<BYTE>((t & 0x0F) | (v << 4));
        break;
    }
    // Dividing by 43 gives 0 to 5 for any byte: (255, 128, 0) becomes 5, 2, 0 and index 17.
    case 8: row[x] = static_cast<BYTE>(36 * (b / 43) + 6 * (g / 43) + r / 43); break;
    case 16: {
        // 5-5-5 with red on top, stored low byte first: (255, 128, 0) is 7E00h, written as 00h,
        // 7Eh.
        const unsigned v = ((r >> 3u) << 10) | ((g >> 3u) << 5) | (b >> 3u);
        row[2 * x] = BYTE(v);
        row[2 * x + 1] = BYTE(v >> 8);
        break;
    }
    case 24:
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
        break;
    default: break;
    }
}

}  // namespace morvexa
