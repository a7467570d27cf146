// DIBs handed to the printer: one PCL raster image that the printer scales to
// the destination (HP-GL/2 colour pages), and the finished 8-bit grey band of
// the direct-raster road as an embedded TIFF image (method 1024).
#include <algorithm>
#include <cstring>

#include "driver/fonts/textout.h"
#include "driver/core/stream.h"
#include "driver/graphics/codec.h"
#include "driver/graphics/colormap.h"
#include "driver/graphics/dib.h"
#include "driver/graphics/engine_internal.h"
#include "driver/graphics/engines.h"
#include "platform/kernel/strings.h"

namespace morvexa {

namespace {

// A locked global block freed on every way out.
struct Block {
    // One Alloc per object, and no copies: the destructor frees just the handle it holds, so a
    // second Alloc would leak the first block and a copy would free the same one twice.
    win::HGLOBAL h = 0;
    BYTE* p = nullptr;
    bool Alloc(std::size_t bytes) {
        // A request for zero bytes fails like one that is too large, so true means a locked block
        // of at least one byte, filled with zeros. The RLE expansion needs those zeros for pixels
        // its codes skip.
        if (bytes == 0 || bytes > 0xFF0000) return false;
        h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, static_cast<DWORD>(bytes));
        p = h ? static_cast<BYTE*>(win::GlobalLock(h)) : nullptr;
        return p != nullptr;
    }
    ~Block() {
        // Tests the handle and not p, because a block whose lock failed still has to be freed.
        if (h) {
            win::GlobalUnlock(h);
            win::GlobalFree(h);
        }
    }
};

// The array type fixes the length at the six bytes that the *v6W escape announces; a shorter block
// would make the printer take the bytes after it as colour data.
void SendColourSetup(PDEVICE* pdev, const BYTE (&cid)[6]) {
    PutBytes(pdev, "\033*v6W", 5);
    PutBytes(pdev, cid, 6);
    AfterColourSetup(pdev, false);
}

// Whether palette colours go through the photographic matching: by the
// colour-table index of the page.
int PhotoFlag(int colorTable, int bits) {
    // The first group depends on the depth: table 0 gives 0 for a 4-bit palette but 1 for an 8-bit
    // one. The second group gives 1 at each depth, and an index in neither group gives 0.
    switch (colorTable) {
    case 0: case 7: case 14: case 21: case 25: return (bits == 1 || bits == 4) ? 0 : 1;
    case 1: case 4: case 8: case 11: case 15: case 18: case 22: case 26: return 1;
    default: return 0;
    }
}

// Copies `count` pixels of `bits` bits from pixel x of a row, left-aligned.
void CopyPixels(const BYTE* row, std::int32_t x, std::int32_t count, int bits, BYTE* out, std::size_t outBytes) {
    // Whole-byte pixels need no shifting. The copy is count * bits / 8 bytes long and does not
    // look at outBytes, so the caller's buffer must hold that much.
    if (bits >= 8) {
        std::memcpy(out, row + static_cast<std::size_t>(x) * (bits / 8), static_cast<std::size_t>(count) * (bits / 8));
        return;
    }
    // The loop below only sets bits, and the caller's buffer still holds an older row, so it is
    // cleared first. This also leaves the padding bits after the last pixel at 0.
    std::memset(out, 0, outBytes);
    const std::size_t first = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
    const std::size_t total = static_cast<std::size_t>(count) * static_cast<std::size_t>(bits);
    for (std::size_t b = 0; b < total; ++b) {
        // With 4 bits, x = 3 and count = 2, first is 12: bit 12 is the upper bit of the low nibble
        // of row[1], and it lands in the top bit of out[0].
        const std::size_t s = first + b;
        if ((row[s >> 3] >> (7 - (s & 7))) & 1) out[b >> 3] = static_cast<BYTE>(out[b >> 3] | (0x80 >> (b & 7)));
    }
}

// Expands RLE codes into a bottom-up image; every write stays in its row.
bool ExpandRle(const win::BITMAPINFOHEADER& h, const BYTE* b, DWORD size, BYTE* dest, std::size_t rowBytes,
               std::size_t destSize, bool four) {
    // Returns false when the codes run out before an end code or the last row; pixels written
    // until then stay in dest. Rows are limited to what destSize holds, but columns only by w, so
    // rowBytes must be wide enough for w pixels.
    const std::int32_t w = h.biWidth, rows = h.biHeight;
    if (w <= 0 || rows <= 0 || !b || !dest) return false;
    const std::size_t rowsFit = rowBytes ? destSize / rowBytes : 0;
    const std::int32_t height = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(rows), rowsFit));
    std::int32_t x = 0, y = 0;
    DWORD pos = 0;
    // Writes one pixel at (x, y) and moves right. x stops at w, so the surplus of a run that is
    // too long is dropped and does not wrap into the next row.
    auto put = [&](BYTE v) {
        if (x < w && y < height) {
            BYTE* row = dest + static_cast<std::size_t>(y) * rowBytes;
            if (four) {
                BYTE& t = row[x >> 1];
                // Two pixels share a byte, the even x in the high nibble, so each write has to
                // keep the other half.
                t = (x & 1) ? static_cast<BYTE>((t & 0xF0) | (v & 0x0F)) : static_cast<BYTE>((t & 0x0F) | (v << 4));
            } else {
                row[x] = v;
            }
        }
        if (x < w) ++x;
    };
    while (y < height) {
        if (pos + 1 >= size) return false;
        const BYTE c0 = b[pos], c1 = b[pos + 1];
        pos += 2;
        if (c0 > 0) {
            // An encoded run. For RLE4 the two nibbles of c1 alternate: the codes 05 12 give the
            // pixels 1, 2, 1, 2, 1.
            for (int k = 0; k < c0; ++k) put(four ? static_cast<BYTE>((k & 1) ? (c1 & 0x0F) : (c1 >> 4)) : c1);
            continue;
        }
        if (c1 == 0) {
            ++y;
            x = 0;
        } else if (c1 == 1) {
            return true;
        } else if (c1 == 2) {
            if (pos + 1 >= size) return false;
            // A delta moves right and up without writing, so the skipped pixels keep what dest
            // held before. A y beyond the last row ends the loop.
            x = std::min<std::int32_t>(x + b[pos], w);
            y += b[pos + 1];
            pos += 2;
        } else {
            // A literal run of c1 pixels. Its size is checked as a whole before reading, so a run
            // cut short by the end of the data writes nothing.
            const DWORD bytes = four ? (c1 + 1u) / 2u : c1;
            if (pos + bytes > size) return false;
            for (int k = 0; k < c1; ++k) {
                const BYTE v = b[pos + (four ? static_cast<DWORD>(k / 2) : static_cast<DWORD>(k))];
                put(four ? static_cast<BYTE>((k & 1) ? (v & 0x0F) : (v >> 4)) : v);
            }
            // Literal runs are padded to an even length: five RLE4 pixels take 3 bytes and pos
            // moves by 4. Without the rounding, the next code would be read one byte off.
            pos += (bytes + 1u) & ~1u;
        }
    }
    return true;
}

void PutBe16(BYTE* p, std::uint32_t v) {
    p[0] = BYTE(v >> 8);
    p[1] = BYTE(v);
}
void PutBe32(BYTE* p, std::uint32_t v) {
    p[0] = BYTE(v >> 24);
    p[1] = BYTE(v >> 16);
    p[2] = BYTE(v >> 8);
    p[3] = BYTE(v);
}
// One directory entry; shorts sit left-justified in the value field.
void PutEntry(BYTE* p, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    PutBe16(p, tag);
    PutBe16(p + 2, type);
    PutBe32(p + 4, count);
    // In big-endian order a short fills the first two bytes of the value field, so 8 is stored as
    // 00 08 00 00. Written as a 32-bit number it would be read as 0.
    if (type == 3) {
        PutBe16(p + 8, value);
        p[10] = p[11] = 0;
    } else {
        PutBe32(p + 8, value);
    }
}

// 8 bytes of file header, 2 for the entry count, 13 entries of 12 bytes, 4 for the next-directory
// offset and 8 for the resolution fraction: 8 + 2 + 156 + 4 + 8 = 178. Adding an entry moves each
// offset after the directory.
constexpr std::uint32_t kTiffHeader = 178;

}  // namespace

bool ExpandRle8(const win::BITMAPINFOHEADER& h, const BYTE* bits, DWORD bitsSize, BYTE* dest, std::size_t rowBytes,
                std::size_t size) {
    return ExpandRle(h, bits, bitsSize, dest, rowBytes, size, false);
}
bool ExpandRle4(const win::BITMAPINFOHEADER& h, const BYTE* bits, DWORD bitsSize, BYTE* dest, std::size_t rowBytes,
                std::size_t size) {
    return ExpandRle(h, bits, bitsSize, dest, rowBytes, size, true);
}

// For numbers beyond 16 bits, such as the byte count of a TIFF image. The longest sequence is 3 +
// 10 digits + 1 = 14 characters, which fits buf.
std::int16_t SendEscapeDword(PDEVICE* pdev, char c1, char c2, char c3, std::uint32_t n) {
    char buf[16];
    int len = 0;
    buf[len++] = '\033';
    buf[len++] = c1;
    buf[len++] = c2;
    len += AppendDecimal(buf + len, n);
    buf[len++] = c3;
    return PutBytes(pdev, buf, static_cast<WORD>(len));
}

// Checks and cuts the rectangles, gets its memory, then sends position, sizes, palette and rows.
// Returns the number of source rows sent, or -1 for a DIB or placement it does not take, in which
// case the caller can still draw it another way.
INT SendDibAsRaster(PDEVICE* pdev, const DibRect& destIn, const DibRect& srcIn, const BYTE* lpBits,
                    const win::BITMAPINFO* lpBitmapInfo, const win::GRECT& clip) {
    if (!pdev || !lpBits || !lpBitmapInfo) return -1;
    win::BITMAPINFOHEADER h;
    std::memcpy(&h, lpBitmapInfo, sizeof h);
    // The header is copied first because lpBitmapInfo need not be aligned. Top-down DIBs (negative
    // height) are refused, since the row order below counts on bottom-up storage.
    if (h.biSize < sizeof h || h.biSize > 124 || h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1) return -1;
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return -1;
    const DWORD comp = h.biCompression;
    const bool rle = comp == win::BI_RLE8 || comp == win::BI_RLE4;
    if (!(comp == win::BI_RGB || (comp == win::BI_RLE8 && bits == 8) || (comp == win::BI_RLE4 && bits == 4))) return -1;
    // biSizeImage is the length of the codes; without it the expansion would have no end to stop
    // at.
    if (rle && h.biSizeImage == 0) return -1;
    DibRect dest = destIn, src = srcIn;
    if (dest.x != clip.left || dest.y != clip.top) return -1;
    if (dest.w <= 0 || dest.h <= 0 || src.w <= 0 || src.h <= 0) return -1;
    if (src.x < 0 || src.y < 0 || src.x + src.w > h.biWidth || src.y + src.h > h.biHeight) return -1;
    // Past the clip's right or bottom edge: cut, and the source in proportion.
    if (dest.x + dest.w > clip.right) {
        const std::int32_t w = clip.right - dest.x;
        // Must come before dest.w changes, as the old width is the divisor: a source of 50 on 400
        // pixels, cut to 200, becomes 25.
        src.w = win::face32::MulDiv(src.w, w, dest.w);
        dest.w = w;
    }
    if (dest.y + dest.h > clip.bottom) {
        const std::int32_t hh = clip.bottom - dest.y;
        const std::int32_t cut = win::face32::MulDiv(src.h, hh, dest.h);
        // Bottom-up rows put the top of the picture at the highest y. With src.y = 0, src.h = 100
        // and cut = 60, src.y becomes 40 and rows 40 to 99 are kept.
        src.y += src.h - cut;  // the top rows stay
        src.h = cut;
        dest.h = hh;
    }
    // Tested again because the clip may leave nothing, and a thin source can be scaled down to 0
    // rows or columns.
    if (dest.w <= 0 || dest.h <= 0 || src.w <= 0 || src.h <= 0) return -1;
    if (dest.x > 0x7FFF || dest.y > 0x7FFF || dest.w > 0x7FFF || dest.h > 0x7FFF) return -1;

    // Every block before the first byte: -1 means nothing was sent.
    const std::size_t stride = DibStride(h.biWidth, bits);
    Block expanded;
    const BYTE* image = lpBits;
    if (rle) {
        const std::size_t size = stride * static_cast<std::size_t>(h.biHeight);
        if (!expanded.Alloc(size)) return -1;
        // The result is not tested: if the codes end early, the rows decoded so far are printed
        // and the rest is palette index 0.
        if (comp == win::BI_RLE8) ExpandRle8(h, lpBits, h.biSizeImage, expanded.p, stride, size);
        else ExpandRle4(h, lpBits, h.biSizeImage, expanded.p, stride, size);
        image = expanded.p;
    }
    const std::size_t rowBytes =
        bits == 24 ? static_cast<std::size_t>(src.w) * 3 : (static_cast<std::size_t>(src.w) * bits + 7) / 8;
    // The largest of the three bounds, so that one output buffer serves whichever row method is
    // picked below.
    const std::size_t outBytes = std::max({PackBitsBound(rowBytes), DeltaRowBound(rowBytes),
                                           RgbReplacementDeltaRowBound(rowBytes)});
    Block row, seed, out;
    if (!row.Alloc(rowBytes + 4) || !seed.Alloc(rowBytes + 4) || !out.Alloc(outBytes + 4)) return -1;

    const DcColorState& cs = pdev->colorState;
    EndRaster(pdev);
    SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', static_cast<std::int16_t>(dest.x), static_cast<std::int16_t>(dest.y));
    // The raster is declared in source pixels and the *t escape below gives its size on paper; the
    // printer does the scaling between the two.
    SendEscapeTwo(pdev, '*', 'r', 's', 'T', static_cast<std::int16_t>(src.w), static_cast<std::int16_t>(src.h));
    pdev->raster.wRasterWidth = static_cast<std::int16_t>(src.w);
    pdev->raster.wRasterHeight = static_cast<std::int16_t>(src.h);
    const INT16 res = static_cast<INT16>(pdev->mode.wResolution ? pdev->mode.wResolution : 300);
    // The destination size goes out in 1/720 inch: 2400 pixels at 600 dpi become 2880.
    SendEscapeTwo(pdev, '*', 't', 'h', 'V', win::face16::MulDiv(static_cast<INT16>(dest.w), 720, res),
                  win::face16::MulDiv(static_cast<INT16>(dest.h), 720, res));
    pdev->stream.xCursor = 0;
    pdev->stream.yCursor = 0;

    if (bits == 24) {
        // Direct colour: three bytes per pixel, no palette. The other branch announces indexed
        // pixels of the DIB's own depth.
        SendColourSetup(pdev, {0x00, 0x03, 0x08, 0x08, 0x08, 0x08});
    } else {
        SendColourSetup(pdev, {0x00, 0x01, static_cast<BYTE>(bits), 0x08, 0x08, 0x08});
        const int entries = DibColorEntries(h);
        // The palette follows the header at its stated size, which may be more than 40 bytes. Its
        // entries are stored blue, green, red, hence the order 2, 1, 0.
        const BYTE* quads = reinterpret_cast<const BYTE*>(lpBitmapInfo) + h.biSize;
        const int photo = PhotoFlag(cs.wColorTable, bits);
        for (int i = 0; i < entries; ++i) {
            const PhysColor p = MapRgbToDevice(MakeRgb(quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]), photo);
            SendEscapeThree(pdev, '*', 'v', 'a', 'b', 'C', static_cast<std::int16_t>(BYTE(p)),
                            static_cast<std::int16_t>(BYTE(p >> 8)), static_cast<std::int16_t>(BYTE(p >> 16)));
            // The three components must go out first; this escape then stores them under index i.
            SendEscape(pdev, '*', 'v', 'I', static_cast<std::int16_t>(i));
        }
    }
    PutBytes(pdev, "\033*r3A", 5);
    pdev->raster.bRasterStarted = 1;

    const int setting = pdev->mode.bCompression;
    INT sent = 0;
    BYTE* cur = row.p;
    BYTE* prev = seed.p;
    // Runs from the highest row down, because a bottom-up DIB keeps its top row last while the
    // printer wants the top row first.
    for (std::int32_t y = src.y + src.h - 1; y >= src.y; --y, ++sent) {
        const BYTE* line = image + static_cast<std::size_t>(y) * stride;
        if (bits == 24) {
            for (std::int32_t x = 0; x < src.w; ++x) {
                const BYTE* p = line + static_cast<std::size_t>(src.x + x) * 3;
                const PhysColor c = MapRgbToDevice(MakeRgb(p[2], p[1], p[0]), kMapPhoto);
                cur[3 * x] = BYTE(c);
                cur[3 * x + 1] = BYTE(c >> 8);
                cur[3 * x + 2] = BYTE(c >> 16);
            }
        } else {
            CopyPixels(line, src.x, src.w, bits, cur, rowBytes);
        }
        const std::span<const BYTE> r(cur, rowBytes);
        const std::span<BYTE> o(out.p, outBytes);
        const bool first = sent == 0;
        if (setting == 0) {
            SendRasterRow(pdev, 0, cur, static_cast<std::uint32_t>(rowBytes));
        } else if (setting == 3 && !first) {
            // prev holds the row sent just before, which is also the printer's seed row. The two
            // must agree, or the differences would be applied to the wrong bytes.
            const std::size_t n = EncodeRgbDeltaRow(r, std::span<const BYTE>(prev, rowBytes), o);
            SendRasterRow(pdev, 3, out.p, static_cast<std::uint32_t>(n));
        } else if (setting == 9 && !first) {
            const std::size_t n = EncodeRgbReplacementDeltaRow(r, std::span<BYTE>(prev, rowBytes), o);
            // The row data starts at the second byte of the encoder's output; the first byte is
            // neither sent nor counted.
            SendRasterRow(pdev, 9, out.p + 1, static_cast<std::uint32_t>(n - 1));
        } else {
            // 2 and above 9, the first row of 3 and 9, and the settings no
            // row method stands for (1, 4 to 8): PackBits.
            const std::size_t n = PackBitsEncode(r, o);
            SendRasterRow(pdev, 2, out.p, static_cast<std::uint32_t>(n));
        }
        // The row just sent becomes the seed of the next, whichever method carried it. The old
        // seed buffer is reused and fully overwritten.
        std::swap(cur, prev);
    }
    EndRaster(pdev);
    // Puts the indexed-by-plane colour mode back, so that what follows on the page is not read as
    // pixels of this image.
    SendColourSetup(pdev, {0x00, 0x00, 0x08, 0x08, 0x08, 0x08});
    pdev->hpgl.dwColorHpgl = 0xFF000000;
    return sent;
}

// Strips of at most 65535 bytes with an even number of rows. Width 4960 allows 13 rows, rounded
// down to 12, so a height of 128 gives 11 strips. When not even two rows fit, a strip is one row.
void TiffStrips(std::uint32_t width, std::uint32_t height, std::uint32_t& rowsPerStrip, std::uint32_t& strips) {
    std::uint32_t r = width ? std::min<std::uint32_t>(height, 65535u / width) : height;
    r &= ~1u;
    if (r == 0) r = 1;
    rowsPerStrip = r;
    strips = (height + r - 1) / r;
}

// A single strip has its offset and length inside the directory; from two strips on, two tables of
// 4 bytes per strip follow the fixed part.
std::size_t TiffHeaderBytes(std::uint32_t width, std::uint32_t height) {
    std::uint32_t r, s;
    TiffStrips(width, height, r, s);
    return kTiffHeader + (s >= 2 ? 8u * s : 0u);
}

// out must hold TiffHeaderBytes(W, H) bytes. W and H are stored as shorts and so have to fit 16
// bits. The entries stay in ascending tag order, as TIFF requires.
std::size_t BuildTiffHeader(BYTE* out, std::uint32_t W, std::uint32_t H, int coordShift) {
    std::uint32_t R, S;
    TiffStrips(W, H, R, S);
    std::memset(out, 0, kTiffHeader);
    out[0] = 'M';
    out[1] = 'M';
    PutBe16(out + 2, 42);
    PutBe32(out + 4, 8);
    PutBe16(out + 8, 13);
    BYTE* e = out + 10;
    PutEntry(e, 0x00FF, 3, 1, 1);
    PutEntry(e + 12, 0x0100, 3, 1, W);
    PutEntry(e + 24, 0x0101, 3, 1, H);
    PutEntry(e + 36, 0x0102, 3, 1, 8);
    PutEntry(e + 48, 0x0103, 3, 1, 1);
    PutEntry(e + 60, 0x0106, 3, 1, 1);
    // With one strip this is the offset of the pixels, with more the offset of the table of
    // offsets. Both lie directly after the fixed part.
    PutEntry(e + 72, 0x0111, 4, S, S == 1 ? kTiffHeader : kTiffHeader);
    PutEntry(e + 84, 0x0115, 3, 1, 1);
    PutEntry(e + 96, 0x0116, 4, 1, R);
    PutEntry(e + 108, 0x0117, 4, S, S == 1 ? W * H : kTiffHeader + 4 * S);
    // Both resolutions point to the same fraction at byte 170, written below.
    PutEntry(e + 120, 0x011A, 5, 1, 170);
    PutEntry(e + 132, 0x011B, 5, 1, 170);
    PutEntry(e + 144, 0x011C, 3, 1, 1);
    PutBe32(out + 166, 0);
    PutBe32(out + 170, 300u >> (coordShift & 15));
    PutBe32(out + 174, 1);
    if (S < 2) return kTiffHeader;
    BYTE* t = out + kTiffHeader;
    const std::uint32_t data = kTiffHeader + 8 * S;
    for (std::uint32_t i = 0; i < S; ++i) PutBe32(t + 4 * i, data + i * W * R);
    // The last strip takes what is left: for 4960 x 128 the first ten hold 59520 bytes each and
    // the last one 8 rows, 39680 bytes.
    for (std::uint32_t i = 0; i < S; ++i)
        PutBe32(t + 4 * S + 4 * i, i + 1 < S ? W * R : W * H - W * R * (S - 1));
    return kTiffHeader + 8 * S;
}

// Sends everything up to the first pixel. The byte count covers header and pixels together, so the
// caller must follow with exactly W * H bytes.
INT SendTiffHeader(PDEVICE* pdev, std::uint32_t W, std::uint32_t H) {
    std::uint32_t R, S;
    TiffStrips(W, H, R, S);
    pdev->raster.bLastMethod = 99;
    SendEscape(pdev, '*', 'b', 'M', 1024);
    const std::uint32_t size = kTiffHeader + W * H + (S >= 2 ? 8 * S : 0);
    SendEscapeDword(pdev, '*', 'b', 'W', size);
    const std::size_t bytes = TiffHeaderBytes(W, H);
    Block header;
    if (!header.Alloc(bytes)) return -1;
    BuildTiffHeader(header.p, W, H, pdev->band.wCoordShift);
    // Sent in pieces because the length passed to PutBytes is a WORD, which a header with many
    // strips could exceed.
    for (std::size_t at = 0; at < bytes; at += 0x8000)
        PutBytes(pdev, header.p + at, static_cast<WORD>(std::min<std::size_t>(0x8000, bytes - at)));
    return 0;
}

INT SendDibAsTiff(PDEVICE* pdev) {
    const BandBitmap& bm = pdev->band.bmBand;
    if (!bm.bmBits || bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmPlanes != 1 || bm.bmBitsPixel != 8) return 0;
    const bool landscape = IsLandscape(pdev);
    const std::uint32_t w = static_cast<std::uint32_t>(bm.bmWidth);
    const std::uint32_t hgt = static_cast<std::uint32_t>(bm.bmHeight);
    // Sizes are rounded up to blocks of 4 x 2 pixels, or 2 x 4 in landscape: a portrait width of
    // 4958 becomes 4960.
    const std::uint32_t W = landscape ? (w + 1) & ~1u : (w + 3) & ~3u;
    const std::uint32_t H = landscape ? (hgt + 3) & ~3u : (hgt + 1) & ~1u;
    const std::int32_t xo = pdev->band.xBandOrigin, yo = pdev->band.yBandOrigin;
    const std::int32_t px = pdev->rcPaper.xOffset, py = pdev->rcPaper.yOffset;
    std::int32_t x, y;
    if (landscape) {
        x = (xo & ~1) | (px & 1);
        // The origin is moved so that y plus the paper offset is a multiple of 4, which lines the
        // blocks up with the sheet and not with the printable area. The double remainder keeps
        // negative offsets in 0 to 3: -3 gives 1.
        y = (yo & ~3) - (((py % 4) + 4) % 4);
    } else {
        x = (xo & ~3) - (((px % 4) + 4) % 4);
        y = (yo & ~1) - (((py % 2) + 2) % 2);
    }
    EraseRectPcl(pdev, x, y, static_cast<std::int32_t>(W), static_cast<std::int32_t>(H));
    // Each half is cut to 16 bits before joining; otherwise a negative y would overwrite the x in
    // the upper half.
    MoveCursor(pdev, static_cast<LONG>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) << 16) |
                                       static_cast<std::uint16_t>(y)));
    if (SendTiffHeader(pdev, W, H) != 0) return 0;
    Block line;
    if (!line.Alloc(W)) return 0;
    for (std::uint32_t r = 0; r < H; ++r) {
        // Rows and columns added by the rounding repeat the last real row and pixel, so the edge
        // gets no strip of another grey.
        const BYTE* src = BandRowPtr(bm, 0, static_cast<int>(std::min(r, hgt - 1)));
        std::memcpy(line.p, src, w);
        std::memset(line.p + w, src[w - 1], W - w);
        SendData(pdev, line.p, W);
    }
    return 0;
}

}  // namespace morvexa
