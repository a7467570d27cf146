// The RGB band engine (colour kinds 1 and 3): three dithered one-bit planes
// per row, or 24-bit pixel triplets, with the PCL methods 0, 2, 3 and 9.
#include <algorithm>
#include <cstring>

#include "driver/core/stream.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/codec.h"
#include "driver/graphics/dither_tables.h"
#include "driver/graphics/engine_internal.h"
#include "driver/graphics/engines.h"
#include "driver/graphics/rgb_internal.h"

namespace morvexa {

namespace {

// Turns a band of separate R, G and B rows into PCL raster commands. OutputRgbBand walks the band
// row by row, or column by column from the right edge when landscape, turns white rows into cursor
// moves and passes the others to SendRgbRow. That builds the row in one half of the line buffer,
// codes it with the other half as seed, sends it and swaps the halves. Both functions share the
// seed flags and the dither position in pdev, so a gap between rows must reset the seed. Without a
// large enough buffer, rows go out unencoded in pieces.
constexpr BYTE kSetupPlanes[6] = {0x00, 0x02, 0x08, 0x01, 0x01, 0x01};
constexpr BYTE kSetupPixels[6] = {0x00, 0x03, 0x08, 0x08, 0x08, 0x08};
constexpr BYTE kSetupRestore[6] = {0x00, 0x00, 0x08, 0x08, 0x08, 0x08};

void SendSetup(PDEVICE* pdev, const BYTE (&bytes)[6]) {
    SendLiteral(pdev, "\033*v6W");
    PutBytes(pdev, bytes, 6);
}

// The % operator keeps the sign of the dividend, so a negative coordinate would index before a
// table: Mod(-3, 8) has r = -3 and returns 5. m must be positive.
constexpr std::int32_t Mod(std::int32_t a, std::int32_t m) {
    const std::int32_t r = a % m;
    return r < 0 ? r + m : r;
}

// Ten digits at most and the terminator fit in buf. A lower-case `term` keeps the PCL escape
// sequence open for another number, an upper-case one ends it.
void SendNumber(PDEVICE* pdev, std::uint32_t n, char term) {
    char buf[16];
    int len = AppendDecimal(buf, n);
    buf[len++] = term;
    PutBytes(pdev, buf, static_cast<WORD>(len));
}

// Bytes the worst row of `n` bytes codes to under any of the row methods.
constexpr std::uint32_t RowCodeBound(std::uint32_t n) {
    // The maximum over all methods is needed because rows of one band change method: PackBits
    // while there is no seed, then the one that was set.
    return static_cast<std::uint32_t>(
        std::max({PackBitsBound(n), DeltaRowBound(n), ReplacementDeltaRowBound(n), RgbReplacementDeltaRowBound(n)}));
}

}  // namespace

ColorLineLayout ColorLineFor(int kind, std::uint32_t width, bool compressing) {
    ColorLineLayout l;
    if (kind == 3) {
        // The width is rounded up to four pixels before tripling: 10 pixels give 12 * 3 = 36
        // bytes, with the coded output at offset 72.
        l.row = ((width + 3) & ~3u) * 3;
        l.half = l.row;
        l.outBytes = compressing ? RowCodeBound(l.row) : 0;
        l.size = std::max(compressing ? 4 * l.row : 2 * l.row, 2 * l.half + l.outBytes);
    } else {
        // One bit per pixel, rounded up to 32 bytes: 600 pixels are 75 bytes, so L = 96, a half is
        // 288 and the output starts at 576. A width of 0 gets a fixed row size instead of an empty
        // buffer.
        std::uint32_t L = ((width + 7) / 8 + 31) & ~31u;
        if (L == 0) L = 1275;
        l.row = L;
        l.half = 3 * L;
        l.outBytes = compressing ? RowCodeBound(L) : 0;
        l.size = std::max(compressing ? 13 * L : 4 * L, 2 * l.half + 3 * l.outBytes);
    }
    l.out = 2 * l.half;
    return l;
}

// A count of 0 passes as white; otherwise the first byte other than 0xFF in any plane ends the
// test.
bool IsRgbRowsWhite(const BYTE* r, const BYTE* g, const BYTE* b, std::uint32_t count) {
    const BYTE* rows[3] = {r, g, b};
    for (const BYTE* p : rows) {
        std::uint32_t i = 0;
        // Most rows of a page are white: 32 bytes a step before four.
        for (; i + 32 <= count; i += 32) {
            std::uint64_t v[4];
            std::memcpy(v, p + i, sizeof v);
            // The AND of the four words is all ones only if each of them is, so one compare
            // settles 32 bytes.
            if ((v[0] & v[1] & v[2] & v[3]) != ~std::uint64_t{0}) return false;
        }
        for (; i + 4 <= count; i += 4) {
            std::uint32_t v;
            std::memcpy(&v, p + i, 4);
            if (v != 0xFFFFFFFFu) return false;
        }
        for (; i < count; ++i)
            if (p[i] != 0xFF) return false;
    }
    return true;
}

// A bit is 1 where the plane value reaches its threshold, the leftmost pixel in the high bit. `y`
// picks one row of eight thresholds and `x` only shifts the start within it, so neighbouring bands
// join without a seam if both are page positions. `bits` must hold (pixels + 7) / 8 bytes.
void DitherPlaneRow8x8(const BYTE* plane, BYTE* bits, std::int32_t x, std::int32_t y, int pixels) {
    const BYTE* t = kDither8x8.data() + Mod(y, 8) * 8;
    const std::int32_t x0 = Mod(x, 8);
    int i = 0;
    std::uint32_t out = 0;
    for (; i + 8 <= pixels; i += 8, ++out) {
        // Eight pixels all without ink or all full give the byte at once.
        std::uint64_t v;
        std::memcpy(&v, plane + i, 8);
        // This shortcut equals the comparison below only as long as no threshold in the table is
        // 0.
        if (v == 0) {
            bits[out] = 0x00;
            continue;
        }
        if (v == ~0ull) {
            bits[out] = 0xFF;
            continue;
        }
        BYTE b = 0;
        for (int k = 0; k < 8; ++k) b = static_cast<BYTE>(b << 1 | (plane[i + k] >= t[(x0 + i + k) & 7]));
        bits[out] = b;
    }
    if (i < pixels) {
        BYTE b = 0;
        int k = 0;
        for (; i + k < pixels; ++k) b = static_cast<BYTE>(b << 1 | (plane[i + k] >= t[(x0 + i + k) & 7]));
        // Unused low bits are set to 1, the value of full pixels: with 10 pixels the second byte
        // has two dithered bits and then six ones.
        for (; k < 8; ++k) b = static_cast<BYTE>(b << 1 | 1);
        bits[out] = b;
    }
}

void DitherPlaneRowPattern(const BYTE* plane, BYTE* bits, int type, std::int32_t x, std::int32_t y, int pixels) {
    if (Use16x16Dither()) type = 99;
    const ThresholdPattern& p = PatternForType(type);
    // These patterns run from the opposite side: with a width of 16, x = 5 becomes 11. For x = 0
    // the result is the full width, which the Mod on the next line brings back into range.
    if (type == 99 || (type >= 3 && type <= 5)) x = p.width - Mod(x, p.width);
    const std::int32_t start = Mod(x + p.xOffset, p.width);
    const std::int32_t row = Mod(y + p.yOffset, p.height);
    DitherRowByThresholds(plane, bits, static_cast<std::size_t>(pixels),
                          p.table.subspan(static_cast<std::size_t>(row) * p.width, p.width),
                          static_cast<std::size_t>(start));
}

void DitherColorPlane(PDEVICE* pdev, int k, const BYTE* plane, BYTE* bits, std::int32_t x, std::int32_t y,
                      int pixels) {
    if (pdev->mode.wResolution == 600) {
        int type = k;
        if (pdev->page.bHpgl2 && PageLandscape(pdev)) {
            // The landscape types take the position measured from the far edge: 4800 printable,
            // 100 pixels at x = 200 give 4500.
            type = 3 + k;
            x = DevicePaper(pdev).cxPrintable - pixels - x;
        }
        DitherPlaneRowPattern(plane, bits, type, x, y, pixels);
    } else {
        DitherPlaneRow8x8(plane, bits, x, y, pixels);
    }
}

void InterleaveRgbRow(BYTE* dest, const BYTE* const (&planes)[3], int pixels, bool mirror) {
    if (!mirror) {
        for (int i = 0; i < pixels; ++i) {
            dest[3 * i] = planes[0][i];
            dest[3 * i + 1] = planes[1][i];
            dest[3 * i + 2] = planes[2][i];
        }
        return;
    }
    for (int i = 0; i < pixels; ++i) {
        // Only the order of the pixels is reversed; inside a triplet R, G, B stay in place, which
        // reversing the bytes of the row would not keep.
        const int j = pixels - 1 - i;
        dest[3 * i] = planes[0][j];
        dest[3 * i + 1] = planes[1][j];
        dest[3 * i + 2] = planes[2][j];
    }
}

namespace {

// The method a colour row goes out with.
int RowMethod(PDEVICE* pdev, int setting) {
    if (setting == 0) {
        pdev->raster.bLastMethod = 255;
        return kMethodUnencoded;
    }
    // Delta methods need the preceding row, so the first row of a band and the first after skipped
    // white rows go out as PackBits under any non-zero setting. Settings 1 and 2 stay with
    // PackBits throughout.
    const bool seedValid = pdev->engine.wSeedValid && setting > 2;
    if (!seedValid) return kMethodPackBits;
    if (setting == 3) return kMethodDeltaRow;
    if (setting == 9) return kMethodReplacementDelta;
    return kMethodUnencoded;  // 4 to 8 are no colour methods: sent unencoded, labelled so
}

// Does its work once per raster: later rows return at once until endRaster clears bRasterStarted.
// Height and width are sent only when they differ from the values last sent.
void StartColorRaster(PDEVICE* pdev, int kind, int pixels) {
    if (pdev->raster.bRasterStarted) return;
    pdev->raster.bRasterStarted = 1;
    SendSetup(pdev, kind == 1 ? kSetupPlanes : kSetupPixels);
    pdev->hpgl.dwColorHpgl = 0xFF000000;
    AfterColourSetup(pdev, true);
    const BandBitmap& bm = DeviceBand(pdev);
    if (pdev->page.bHpgl2 && bm.bmHeight != pdev->raster.wRasterHeight) {
        pdev->raster.wRasterHeight = static_cast<std::int16_t>(bm.bmHeight);
        SendLiteral(pdev, "\033*r");
        SendNumber(pdev, static_cast<std::uint16_t>(bm.bmHeight), 'T');
    }
    const std::int16_t w = static_cast<std::int16_t>(pdev->page.bHpgl2 ? bm.bmWidth : pixels);
    if (w != pdev->raster.wRasterWidth) {
        pdev->raster.wRasterWidth = w;
        SendLiteral(pdev, "\033*r");
        // The cast undoes the signed storage: a width of 40000 is kept as -25536 and must still
        // print as 40000.
        SendNumber(pdev, static_cast<std::uint16_t>(w), 's');
        // Completes the sequence that the lower-case s left open, so a width of 600 gives ESC
        // *r600s1A.
        SendLiteral(pdev, "1A");
    } else {
        SendLiteral(pdev, "\033*r1A");
    }
}

// Codes `n` bytes of `row` against `seed` (which method 9 leaves XORed).
std::uint32_t CodeRow(int method, BYTE* row, BYTE* seed, std::uint32_t n, BYTE* out, std::uint32_t outBytes,
                      bool pixels24, const BYTE** data) {
    std::size_t len = 0;
    switch (method) {
    case kMethodPackBits: len = PackBitsEncode({row, n}, {out, outBytes}); break;
    case kMethodDeltaRow: len = EncodeDeltaRow({row, n}, {seed, n}, {out, outBytes}); break;
    case kMethodReplacementDelta:
        if (pixels24) {
            len = EncodeRgbReplacementDeltaRow({row, n}, {seed, n}, {out, outBytes});
            *data = out + 1;  // the command count is not sent
            return static_cast<std::uint32_t>(len - 1);
        }
        // Overwriting the seed is harmless, as its half takes the next row after the swap. `row`
        // must stay intact, because it is the next seed.
        XorRow({row, n}, {seed, n});
        len = EncodeReplacementDeltaRow({seed, n}, {row, n}, {out, outBytes});
        break;
    // Unencoded data is sent straight from the row, so the output area may be empty.
    default: *data = row; return n;
    }
    *data = out;
    return static_cast<std::uint32_t>(len);
}

// Kind 1 without a line buffer: the planes are dithered and sent unencoded
// in pieces (a mirrored row from its end).
void SendPlanesUnbuffered(PDEVICE* pdev, int pixels, const BYTE* const (&planes)[3]) {
    const std::uint32_t P = (static_cast<std::uint32_t>(pixels) + 7) / 8;
    const bool mirror = IsMirrored(pdev);
    BYTE piece[512];
    constexpr std::uint32_t kPieceBytes = sizeof piece;
    for (int k = 0; k < 3; ++k) {
        // The lower-case v keeps one escape sequence open across the data of the first two planes;
        // the W of the third ends the row.
        if (k == 0) SendRowHead(pdev, kMethodUnencoded, P, 'v');
        else SendNumber(pdev, P, k == 2 ? 'W' : 'v');
        for (std::uint32_t done = 0; done < P; done += kPieceBytes) {
            // A mirrored row of P = 600 bytes takes bytes 88 to 599 first and 0 to 87 second; with
            // each piece reversed, the two join into the whole row reversed.
            const std::uint32_t n = std::min(kPieceBytes, P - done);
            // Bytes [first, first + n) of the row as dithered.
            const std::uint32_t first = mirror ? P - done - n : done;
            // The piece that holds the end of the row may have fewer than n * 8 pixels, and the
            // dither must not read past the plane.
            const int px = std::min<int>(pixels - static_cast<int>(first * 8), static_cast<int>(n * 8));
            DitherColorPlane(pdev, k, planes[k] + first * 8, piece, pdev->raster.xDither + static_cast<std::int32_t>(first * 8),
                             pdev->raster.yDither, px);
            if (mirror) ReverseRowBits(piece, n);
            PutBytes(pdev, piece, static_cast<WORD>(n));
        }
    }
}

}  // namespace

void SendRgbRow(PDEVICE* pdev, int method, int pixels, const BYTE* const (&planes)[3]) {
    const int kind = GetColorKind(pdev) == 3 ? 3 : 1;
    int m = RowMethod(pdev, method);
    BYTE* line = pdev->engine.hColorLine ? static_cast<BYTE*>(win::GlobalLock(pdev->engine.hColorLine)) : nullptr;
    // The method comes first because coding needs more room. Even an unencoded row must pass the
    // size check, since it is built in the buffer.
    const ColorLineLayout l = ColorLineFor(kind, static_cast<std::uint32_t>(pixels), m != kMethodUnencoded);
    const bool fits = line && l.size <= pdev->engine.cbColorLine2;
    if (!fits) m = kMethodUnencoded;
    StartColorRaster(pdev, kind, pixels);
    const bool mirror = IsMirrored(pdev);
    if (kind == 3) {
        const std::uint32_t n = 3u * static_cast<std::uint32_t>(pixels);
        if (!fits) {
            SendRowHead(pdev, m, n, 'W');
            BYTE piece[3 * 170];
            for (int i = 0; i < pixels; i += 170) {
                const int c = std::min(170, pixels - i);
                // Mirrored pieces come from the right end: 400 pixels start at 230, 60 and 0, with
                // 170, 170 and 60 pixels.
                const BYTE* part[3] = {planes[0] + (mirror ? pixels - i - c : i), planes[1] + (mirror ? pixels - i - c : i),
                                       planes[2] + (mirror ? pixels - i - c : i)};
                InterleaveRgbRow(piece, part, c, mirror);
                PutBytes(pdev, piece, static_cast<WORD>(3 * c));
            }
        } else {
            // The toggle selects the half for this row; the other still holds the row sent before
            // it.
            BYTE* cur = line + pdev->engine.bSeedToggle * l.half;
            BYTE* seed = line + (pdev->engine.bSeedToggle ^ 1) * l.half;
            InterleaveRgbRow(cur, planes, pixels, mirror);
            const BYTE* data = nullptr;
            const std::uint32_t len = CodeRow(m, cur, seed, n, line + l.out, l.outBytes, true, &data);
            SendRowHead(pdev, m, len, 'W');
            SendData(pdev, data, len);
            pdev->engine.bSeedToggle ^= 1;
        }
    } else if (!fits) {
        SendPlanesUnbuffered(pdev, pixels, planes);
    } else {
        const std::uint32_t P = (static_cast<std::uint32_t>(pixels) + 7) / 8;
        const BYTE* data[3];
        std::uint32_t len[3];
        for (int k = 0; k < 3; ++k) {
            BYTE* cur = line + pdev->engine.bSeedToggle * l.half + k * l.row;
            BYTE* seed = line + (pdev->engine.bSeedToggle ^ 1) * l.half + k * l.row;
            // Halftone 259 has no dither of its own here: its rows are
            // dithered as 257's, so nothing of the buffer's past goes out.
            DitherColorPlane(pdev, k, planes[k], cur, pdev->raster.xDither, pdev->raster.yDither, pixels);
            if (mirror) MirrorRow(pdev, cur, P);
            // Each plane has its own output slot, since all three are coded before the first is
            // sent.
            len[k] = CodeRow(m, cur, seed, P, line + l.out + k * l.outBytes, l.outBytes, false, &data[k]);
        }
        SendRowHead(pdev, m, len[0], 'v');
        SendData(pdev, data[0], len[0]);
        SendNumber(pdev, len[1], 'v');
        SendData(pdev, data[1], len[1]);
        SendNumber(pdev, len[2], 'W');
        SendData(pdev, data[2], len[2]);
        pdev->engine.bSeedToggle ^= 1;
    }
    if (line) win::GlobalUnlock(pdev->engine.hColorLine);
    pdev->engine.wSeedValid = 1;
}

int OutputRgbBand(PDEVICE* pdev) {
    BandBitmap& bm = DeviceBand(pdev);
    const BandGeometry& g = DeviceGeometry(pdev);
    const bool landscape = BandLandscape(pdev);
    const int setting = pdev->mode.bCompression;
    // Cleared for the duration of the band; both returns put the saved setting back.
    pdev->mode.bCompression = 0;
    pdev->engine.wSeedValid = 0;
    pdev->engine.bSeedToggle = 0;
    ResetRowCursor(pdev, landscape);
    const int shift = g.wCoordShift;
    if (landscape) {
        pdev->raster.xDither = g.yBandOrigin;
        // Columns are sent from the right, so the dither row starts at the last column and counts
        // down.
        pdev->raster.yDither = g.xBandOrigin + bm.bmWidth - 1;
    } else {
        pdev->raster.xDither = g.xBandOrigin;
        pdev->raster.yDither = g.yBandOrigin;
    }
    std::int32_t whites = 0;
    bool synced = false;
    auto endRaster = [&] {
        if (!pdev->raster.bRasterStarted) return;
        SendLiteral(pdev, "\033*rB");
        pdev->raster.bRasterStarted = 0;
        SendSetup(pdev, kSetupRestore);
        AfterColourSetup(pdev, false);
    };
    // Moves over the pending white rows in one step. The cursor distance is scaled by the shift,
    // the dither position is not: 3 rows with a shift of 1 move 6 units but advance yDither by 3.
    auto crossWhites = [&] {
        if (!whites) return;
        if (landscape) {
            MoveCursorX(pdev, static_cast<std::int16_t>(-(whites << shift)), true);
            pdev->raster.yDither -= whites;
        } else {
            MoveCursorY(pdev, static_cast<std::int16_t>(whites << shift), true);
            pdev->raster.yDither += whites;
        }
        whites = 0;
    };
    auto row = [&](const BYTE* const (&planes)[3], int pixels) {
        // On an HP-GL/2 page white rows are sent as well, in keeping with the full band height
        // that StartColorRaster declares.
        if (!pdev->page.bHpgl2 && IsRgbRowsWhite(planes[0], planes[1], planes[2], static_cast<std::uint32_t>(pixels))) {
            // The next row sent follows a raster restart, so it must not be coded against the row
            // before the gap.
            pdev->engine.wSeedValid = 0;
            pdev->engine.bSeedToggle = 0;
            ++whites;
            return;
        }
        std::int16_t& along = landscape ? pdev->stream.yCursor : pdev->stream.xCursor;
        // The raster has to be closed before the cursor moves; SendRgbRow opens a new one.
        if (along != 0 || whites) endRaster();
        crossWhites();
        if (along != 0) {
            if (landscape) MoveCursorY(pdev, static_cast<std::int16_t>(-along), true);
            else MoveCursorX(pdev, static_cast<std::int16_t>(-along), true);
            synced = true;
        } else if (!synced) {
            SendLiteral(pdev, landscape ? "\033*p+0Y" : "\033*p+0X");
            synced = true;
        }
        SendRgbRow(pdev, setting, pixels, planes);
        pdev->raster.yDither += landscape ? -1 : 1;
    };
    if (!landscape) {
        for (INT y = 0; y < bm.bmHeight; ++y) {
            const BYTE* planes[3] = {BandRowPtr(bm, 0, y), BandRowPtr(bm, 1, y), BandRowPtr(bm, 2, y)};
            row(planes, bm.bmWidth);
        }
    } else {
        const std::uint32_t h = static_cast<std::uint32_t>(std::max<INT>(bm.bmHeight, 0));
        BandMemory& mem = DeviceBandMemory(pdev);
        BYTE* rot = nullptr;
        // The shared rotate buffer is used only if it holds three planes of one column, h bytes
        // each.
        const bool own = !(mem.hRotateBand && mem.cbRotateBand >= 3 * h);
        EngineBlock block(own ? 3 * h : 0);
        if (own) rot = block.bytes;
        else rot = static_cast<BYTE*>(win::GlobalLock(mem.hRotateBand));
        if (!rot) {
            pdev->mode.bCompression = static_cast<BYTE>(setting);
            return kEngineNoMemory;
        }
        BYTE* const dest[3] = {rot, rot + h, rot + 2 * h};
        const BYTE* const planes[3] = {rot, rot + h, rot + 2 * h};
        // With a segment index set, the rows of the three planes alternate, so the next row of the
        // same plane lies three widths further on.
        const std::uint32_t stride = bm.bmSegmentIndex ? 3u * bm.bmWidthBytes : static_cast<std::uint32_t>(bm.bmWidthBytes);
        for (INT x = bm.bmWidth - 1; x >= 0; --x) {
            BandColumn cols[3];
            for (int k = 0; k < 3; ++k) cols[k] = BandColumn{BandRowPtr(bm, k, 0) + x, stride, bm.bmScanSegment};
            if (!GatherColourColumn(cols, dest, h) && !pdev->page.bHpgl2) {
                pdev->engine.wSeedValid = 0;
                pdev->engine.bSeedToggle = 0;
                ++whites;
                continue;
            }
            row(planes, static_cast<int>(h));
        }
        if (!own) win::GlobalUnlock(mem.hRotateBand);
    }
    // White rows at the end of the band are still pending here; crossing them leaves the cursor
    // past the band.
    endRaster();
    crossWhites();
    pdev->mode.bCompression = static_cast<BYTE>(setting);
    return kEngineSent;
}

}  // namespace morvexa
