// The engines of the printer's own methods: mono 1026 / 1027 (blocks of
// word-coded rows at printer positions, collected into transfers of about
// 16 KB) and colour 2048 (three dithered one-bit planes per block of at most
// 32 rows).
#include <algorithm>
#include <cstring>

#include "driver/core/stream.h"
#include "driver/graphics/codec.h"
#include "driver/graphics/engine_internal.h"
#include "driver/graphics/engines.h"
#include "driver/graphics/rgb_internal.h"
#include "driver/graphics/row_words.h"
#include "platform/kernel/strings.h"

namespace morvexa {

namespace {

constexpr std::size_t kTransferBudget = 16384;

std::int32_t FloorDiv(std::int32_t a, std::int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void SendCount(PDEVICE* pdev, std::uint32_t n) {
    char cmd[24];
    int len = 0;
    cmd[len++] = '\033';
    cmd[len++] = '*';
    cmd[len++] = 'b';
    len += AppendDecimal(cmd + len, n);
    cmd[len++] = 'W';
    PutBytes(pdev, cmd, static_cast<WORD>(len));
}

// The transfer of the 1026/1027 engine: blocks back to back, sent together.
struct Transfer {
    PDEVICE* pdev = nullptr;
    bool ras1200 = false;
    BYTE* buf = nullptr;
    std::size_t cap = 0;
    std::size_t len = 0;
    std::size_t used = 0;       // the budget taken by closed blocks
    bool begun = false;         // the band's first transfer went out
    // the open block
    bool open = false;
    std::size_t head = 0;
    std::uint16_t rows = 0, x = 0, words = 0;
    std::int32_t y = 0;
    WordStream stream;

    void Send() {
        if (open) Close();
        if (len == 0) return;
        if (!begun) {
            SendLiteral(pdev, "\033*r1A");
            SendLiteral(pdev, ras1200 ? "\033*b1027M" : "\033*b1026M");
            pdev->raster.bLastMethod = 255;  // the printer's method is now its own
            pdev->raster.bRasterStarted = 1;
            begun = true;
        }
        SendCount(pdev, static_cast<std::uint32_t>(len));
        SendData(pdev, buf, static_cast<std::uint32_t>(len));
        len = used = 0;
    }
    void Begin(std::int32_t yFirst, std::uint16_t xBlock, std::uint16_t wordsPerRow) {
        open = true;
        head = len;
        len += kBlockHeader9Bytes;
        rows = 0;
        y = yFirst;
        x = xBlock;
        words = wordsPerRow;
        WordStreamBegin(stream);
    }
    void Close() {
        if (!open) return;
        open = false;
        if (rows == 0) {
            len = head;
            return;
        }
        WriteBlockHeader9({buf + head, kBlockHeader9Bytes}, len - head - kBlockHeader9Bytes, x,
                          static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(rows), words);
        used += len - head;
    }
    // Codes one row into the open block; then, when the block with its
    // header no longer fits what is left of the budget, the block is closed
    // there and the transfer sent; the caller's next row opens a new block.
    // Returns false when the block was closed.
    bool Add(std::span<const BYTE> row, int shift, int leadingZeros, std::size_t coded) {
        const std::size_t n = EncodeWordStream(stream, row, shift, leadingZeros, coded, {buf + len, cap - len});
        len += n;
        ++rows;
        if (len - head > kTransferBudget - std::min(used, kTransferBudget)) {
            Close();
            Send();
            return false;
        }
        return true;
    }
    void End() {
        Send();
        if (begun) EndRaster(pdev);
    }
};

struct VendorSetup {
    int R, Ex, Ey, h;
    std::int32_t L;
};

VendorSetup SetupFor(const PDEVICE* pdev, const PaperRecord& rc) {
    const bool ras1200 = pdev->mode.wRas1200 == 1200;
    VendorSetup s{};
    if (ras1200) s = {128, 200, 100, 1200, 40};
    else if (pdev->mode.wResolution == 300) s = {64, 50, 50, 300, 10};
    else s = {128, 100, 100, 600, 20};
    s.L += win::face16::MulDiv(static_cast<win::INT16>(rc.dyUserMargin), static_cast<win::INT16>(s.h), 720);
    return s;
}

}  // namespace

int OutputMonoBandVendor(PDEVICE* pdev) {
    BandBitmap& bm = DeviceBand(pdev);
    const PaperRecord& rc = DevicePaper(pdev);
    // Blocks carry positions on the upright sheet, so a band of a landscape
    // HP-GL/2 page is turned here like a landscape raster band, although
    // OutputBand hands it over as a portrait band.
    const bool vector = pdev->page.bHpgl2 != 0;
    const bool landscape = vector ? pdev->engine.wVectorMagic == kMagicLandscape : BandLandscape(pdev);
    const bool ras1200 = pdev->mode.wRas1200 == 1200;
    const VendorSetup s = SetupFor(pdev, rc);
    const std::uint32_t height = static_cast<std::uint32_t>(std::max<INT>(bm.bmHeight, 0));
    const std::uint32_t B = landscape ? (height + 7) / 8 : static_cast<std::uint32_t>(std::max<INT>(bm.bmWidthBytes, 0));
    // Coded rows are at most B + 6 bytes (leading zeros, the shifted-out
    // byte, rounding to words); landscape rows at most B + 6 too.
    const std::size_t rowMax = B + 8;
    const std::size_t transferCap = kTransferBudget + kBlockHeader9Bytes + WordRowBound(rowMax) + 16;
    const std::size_t formula = 4 * (B + 5) + 2 * s.R + 16397;
    const std::size_t need = transferCap + 2 * (rowMax + 2) + 8 * rowMax;
    EngineBlock block(static_cast<std::uint32_t>(std::max(formula, need)));
    if (!block) return kEngineNoMemory;  // the band is untouched: the fallback inverts it
    InvertHugeBuffer(bm.bmBits, BandBufferSize(bm));

    Transfer t{};
    t.pdev = pdev;
    t.ras1200 = ras1200;
    t.buf = block.bytes;
    t.cap = transferCap;
    BYTE* work = block.bytes + transferCap;
    t.stream.work[0] = {work, rowMax + 2};
    t.stream.work[1] = {work + rowMax + 2, rowMax + 2};
    BYTE* rot = work + 2 * (rowMax + 2);

    // Band extents in printer pixels: along x (portrait: band columns;
    // landscape: band rows) and along y.
    const std::int32_t extentX = landscape ? static_cast<std::int32_t>(height) : bm.bmWidth;
    const std::int32_t extentY = landscape ? 8 * ((bm.bmWidth + 7) / 8) : static_cast<std::int32_t>(height);

    // The printer position of the band's first pixel. A raster band starts
    // at the cursor row (landscape: ends at the cursor column). An HP-GL/2
    // band lies at its own place on the page, the cursor cache having been
    // cleared for the relative moves of the other engines.
    std::int32_t x0, y0;
    const std::int32_t bx = pdev->engine.xVectorBand, by = pdev->engine.yVectorBand;
    if (!landscape) {
        x0 = rc.xOffset - s.Ex + s.L + (vector ? bx : 0);
        y0 = rc.yOffset + (vector ? by : pdev->stream.yCursor) - s.Ey;
    } else {
        x0 = rc.yOffset - s.Ex + s.L + (vector ? by : 0);
        y0 = rc.cxPaper - rc.xOffset - (vector ? bx + extentY : pdev->stream.xCursor) - s.Ey;
    }
    if (pdev->page.wPagesPerSheet == 2 || pdev->page.wPagesPerSheet == 4) {
        const std::int32_t dx = landscape ? pdev->page.yNupOrigin + pdev->job.xCellOrigin : pdev->page.xNupOrigin + pdev->job.xCellOrigin;
        const std::int32_t dy = landscape ? pdev->page.xNupOrigin + pdev->job.yCellOrigin : pdev->page.yNupOrigin + pdev->job.yCellOrigin;
        x0 += ras1200 ? 2 * dx : dx;
        y0 += dy;
    }

    // Kept window in printer coordinates (no cut without a binding shift).
    std::int32_t keepX0 = INT32_MIN, keepX1 = INT32_MAX, keepY0 = INT32_MIN, keepY1 = INT32_MAX;
    if (pdev->job.wBindingShift != 0) {
        std::int32_t X, Y;
        const bool nup = pdev->page.wPagesPerSheet == 2 || pdev->page.wPagesPerSheet == 4;
        const std::int32_t cx = nup ? pdev->page.wPaperWidthDots : rc.cxPaper;
        const std::int32_t cy = nup ? pdev->page.wPaperHeightDots : rc.cyPaper;
        X = landscape ? cy : cx;
        Y = landscape ? cx : cy;
        if (nup && pdev->mode.wResolution == 600) {
            Y *= 2;
            X *= ras1200 ? 4 : 2;
        }
        if (pdev->job.bJobFlags & 0x40) {
            x0 += win::face16::MulDiv(pdev->job.wBindingShift, static_cast<win::INT16>(s.h), 720);
            if (x0 < s.L) keepX0 = s.L;
            else keepX1 = X - 2 * s.Ex + s.L;
        } else {
            y0 += win::face16::MulDiv(pdev->job.wBindingShift, static_cast<win::INT16>(pdev->mode.wResolution), 720);
            if (y0 < 0) keepY0 = 0;
            else keepY1 = Y - 2 * s.Ey;
        }
        // Landscape byte columns run upward from the band's last column.
        const std::int32_t lo = std::max(keepX0, x0), hi = std::min(keepX1, x0 + extentX);
        const std::int32_t ylo = std::max(keepY0, y0), yhi = std::min(keepY1, y0 + extentY);
        if (lo >= hi || ylo >= yhi) return kEngineSent;  // the whole band is cut: nothing, not even a raster end
        // Clear what lies outside: the engines below then drop it as white.
        const std::uint32_t stride = static_cast<std::uint32_t>(bm.bmWidthBytes);
        auto clearBits = [&](std::int32_t from, std::int32_t to) {  // band pixel columns [from, to)
            for (std::int32_t c = std::max(from, 0); c < std::min<std::int32_t>(to, bm.bmWidth);) {
                const std::int32_t byte = c / 8;
                const int first = c % 8;
                const int last = static_cast<int>(std::min<std::int32_t>(to - byte * 8, 8));
                const BYTE keep = static_cast<BYTE>(~((0xFF >> first) & (0xFF << (8 - last))));
                MaskColumn(bm.bmBits + byte, stride, bm.bmScanSegment, height, keep);
                c = (byte + 1) * 8;
            }
        };
        auto clearRows = [&](std::int32_t from, std::int32_t to) {  // band rows [from, to)
            for (std::int32_t r = std::max(from, 0); r < std::min<std::int32_t>(to, height); ++r)
                std::memset(BandRowPtr(bm, 0, r), 0, bm.bmWidthBytes);
        };
        if (!landscape) {
            clearBits(0, lo - x0);
            clearBits(hi - x0, bm.bmWidth);
            clearRows(0, ylo - y0);
            clearRows(yhi - y0, height);
        } else {
            clearRows(0, lo - x0);
            clearRows(hi - x0, height);
            // printer row y0 + i is band column (8 * columns - 1 - i)
            const std::int32_t last = extentY - 1;
            clearBits(last - (ylo - y0) + 1, bm.bmWidth);
            clearBits(0, last - (yhi - 1 - y0));
        }
    }
    const bool mirror = IsMirrored(pdev);

    if (!landscape) {
        const std::int32_t F = FloorDiv(x0, 8), D = x0 - 8 * F;
        for (std::uint32_t y = 0; y < height;) {
            BYTE* row = BandRowPtr(bm, 0, static_cast<int>(y));
            if (mirror) MirrorRow(pdev, row, B);
            if (LastNonZero(row, B) == 0) {
                ++y;
                continue;
            }
            // The block: consecutive non-white rows up to a multiple of R.
            std::uint32_t end = y + 1;
            const std::int32_t py = y0 + static_cast<std::int32_t>(y);
            while (end < height && (py + static_cast<std::int32_t>(end - y)) % s.R != 0) {
                BYTE* next = BandRowPtr(bm, 0, static_cast<int>(end));
                if (mirror) MirrorRow(pdev, next, B);
                if (LastNonZero(next, B) == 0) {
                    if (mirror) MirrorRow(pdev, next, B);  // examined again as the next block's row
                    break;
                }
                ++end;
            }
            std::size_t first = B, last = 0;
            for (std::uint32_t r = y; r < end; ++r) {
                const BYTE* p = BandRowPtr(bm, 0, static_cast<int>(r));
                first = std::min(first, FirstNonZero(p, B));
                last = std::max(last, LastNonZero(p, B));
            }
            const BYTE highMask = static_cast<BYTE>(0xFF << D);  // bits left of the low D bits
            int P = D ? 1 : 0, Q = 0;
            for (std::uint32_t r = y; r < end; ++r) {
                const BYTE* p = BandRowPtr(bm, 0, static_cast<int>(r));
                if (p[first] & highMask) P = 0;
                if (D && LastNonZero(p, B) == last && (p[last - 1] & ((1 << D) - 1))) Q = 1;
            }
            const std::int32_t c0 = F + static_cast<std::int32_t>(first) + P;
            const std::int32_t N = ((c0 % 4) + 4) % 4;
            std::size_t S = static_cast<std::size_t>((static_cast<std::int32_t>(last - first) + N - P + Q + 1) & ~1);
            const std::uint16_t xHead = static_cast<std::uint16_t>((c0 - N) * 8);
            const int shift = D ? static_cast<int>(D) : 8;
            t.Begin(py, xHead, static_cast<std::uint16_t>(S / 2));
            for (std::uint32_t r = y; r < end; ++r) {
                const BYTE* p = BandRowPtr(bm, 0, static_cast<int>(r));
                if (!t.Add({p + first, B - first}, shift, N - P, S) && r + 1 < end)
                    t.Begin(y0 + static_cast<std::int32_t>(r + 1), xHead, static_cast<std::uint16_t>(S / 2));
            }
            t.Close();
            y = end;
        }
    } else {
        // Kept band rows: white rows at both ends are left out.
        std::int32_t J = 0, Jend = static_cast<std::int32_t>(height);
        if (!mirror) {
            while (J < Jend && LastNonZero(BandRowPtr(bm, 0, J), bm.bmWidthBytes) == 0) ++J;
            while (Jend > J && LastNonZero(BandRowPtr(bm, 0, Jend - 1), bm.bmWidthBytes) == 0) --Jend;
            if (J == Jend) return kEngineSent;
        }
        const std::uint32_t K = static_cast<std::uint32_t>(Jend - J);
        const std::int32_t G = ((J + x0) % 32 + 32) % 32;
        const std::uint16_t xHead = static_cast<std::uint16_t>(J + x0 - G);
        const std::uint16_t words = static_cast<std::uint16_t>((G + K + 15) / 16);
        const std::size_t rowBytes = 2u * words;
        std::int32_t y = y0;
        const INT lastColumn = (bm.bmWidth + 7) / 8 - 1;
        for (INT k = lastColumn; k >= 0; --k) {
            const BandColumn col{bm.bmBits + k, static_cast<std::uint32_t>(bm.bmWidthBytes), bm.bmScanSegment,
                                 static_cast<std::uint32_t>(J)};
            // Clears all 8 rows itself, so nothing of the previous column stays.
            if (!RotateColumnToPlanes(static_cast<std::uint32_t>(G), K, col, rot, rowBytes)) {
                t.Close();
                y += 8;
                continue;
            }
            for (int r = 0; r < 8; ++r, ++y) {
                BYTE* row = rot + r * rowBytes;
                if (mirror) MirrorRow(pdev, row, static_cast<std::uint32_t>(rowBytes));
                if (LastNonZero(row, rowBytes) == 0) {
                    if (t.open) {
                        t.Close();
                        if (kTransferBudget - std::min(t.used, kTransferBudget) < 8) t.Send();
                    }
                    continue;
                }
                if (!t.open) t.Begin(y, xHead, words);
                const bool kept = t.Add({row, rowBytes}, 8, 0, rowBytes);
                if (kept && ((y + 1) % s.R + s.R) % s.R == 0) t.Close();
            }
        }
    }
    t.End();
    return kEngineSent;
}

// ---------------------------------------------------------------------------
// Method 2048

namespace {

struct Planes2048 {
    PDEVICE* pdev = nullptr;
    BYTE* data[3] = {};
    std::size_t cap = 0;
    std::size_t len[3] = {0, 0, 0};
    WordStream streams[3];
    std::uint16_t rows = 0;
    std::int32_t yFirst = 0;  // page row of the block's first row
    std::uint16_t words = 0;
};

void SendCmyBlock2048(Planes2048& b) {
    if (b.rows == 0) return;
    PDEVICE* pdev = b.pdev;
    const std::size_t total = kBlock2048HeaderBytes + b.len[0] + b.len[1] + b.len[2];
    SendCount(pdev, static_cast<std::uint32_t>(total));
    BYTE head[kBlock2048HeaderBytes];
    WriteBlockHeader2048(head, b.len[0], b.len[1], b.len[2], 0, static_cast<std::uint16_t>(b.yFirst),
                         static_cast<std::uint8_t>(b.rows), b.words);
    PutBytes(pdev, head, sizeof head);
    for (int k = 0; k < 3; ++k) {
        SendData(pdev, b.data[k], static_cast<std::uint32_t>(b.len[k]));
        b.len[k] = 0;
        WordStreamBegin(b.streams[k]);
    }
    b.rows = 0;
}

}  // namespace

int OutputCmyBand2048(PDEVICE* pdev) {
    BandBitmap& bm = DeviceBand(pdev);
    const BandGeometry& g = DeviceGeometry(pdev);
    const PaperRecord& rc = DevicePaper(pdev);
    const bool landscape = BandLandscape(pdev);
    const std::uint32_t pixels = static_cast<std::uint32_t>(std::max<INT>(landscape ? bm.bmHeight : bm.bmWidth, 0));
    const std::uint32_t rows = static_cast<std::uint32_t>(std::max<INT>(landscape ? bm.bmWidth : bm.bmHeight, 0));
    const std::uint32_t P = (pixels + 7) / 8;
    const std::uint32_t Pe = (P + 1) & ~1u;
    const std::int32_t E = pdev->mode.wResolution == 600 ? 100 : 50;
    const int shift = g.wCoordShift;
    // Per plane 32 coded rows; two halves of three plane rows; gathered columns.
    const std::size_t planeCap = 32 * WordRowBound(Pe);
    const std::size_t halves = 2 * 3 * static_cast<std::size_t>(Pe);
    const std::size_t gathered = landscape ? 3 * static_cast<std::size_t>(pixels) : 0;
    EngineBlock block(static_cast<std::uint32_t>(3 * planeCap + halves + gathered));
    if (!block) return kEngineNoMemory;
    Planes2048 b{};
    b.pdev = pdev;
    for (int k = 0; k < 3; ++k) b.data[k] = block.bytes + k * planeCap;
    b.cap = planeCap;
    b.words = static_cast<std::uint16_t>((pixels + 15) / 16);
    BYTE* half = block.bytes + 3 * planeCap;
    BYTE* gather = half + halves;
    for (auto& s : b.streams) WordStreamBegin(s);
    const bool mirror = IsMirrored(pdev);
    pdev->raster.xDither = landscape ? g.yBandOrigin : g.xBandOrigin;
    pdev->raster.yDither = landscape ? g.xBandOrigin + bm.bmWidth - 1 : g.yBandOrigin;
    // Page row of the row cursor.
    auto pageRow = [&]() -> std::int32_t {
        return landscape ? rc.cxPaper - rc.xOffset - pdev->stream.xCursor - E : rc.yOffset + pdev->stream.yCursor - E;
    };
    auto advance = [&](std::int32_t n) {
        if (landscape) pdev->stream.xCursor = static_cast<std::int16_t>(pdev->stream.xCursor - (n << shift));
        else pdev->stream.yCursor = static_cast<std::int16_t>(pdev->stream.yCursor + (n << shift));
    };
    auto sendBlock = [&] {
        const std::uint16_t n = b.rows;
        SendCmyBlock2048(b);
        advance(n);
    };
    std::int32_t whites = 0;
    const std::uint32_t stride = bm.bmSegmentIndex ? 3u * bm.bmWidthBytes : static_cast<std::uint32_t>(bm.bmWidthBytes);
    for (std::uint32_t i = 0; i < rows; ++i) {
        const BYTE* planes[3];
        bool white;
        if (!landscape) {
            for (int k = 0; k < 3; ++k) planes[k] = BandRowPtr(bm, k, static_cast<int>(i));
            white = IsRgbRowsWhite(planes[0], planes[1], planes[2], pixels);
        } else {
            const INT column = bm.bmWidth - 1 - static_cast<INT>(i);
            BandColumn cols[3];
            BYTE* dest[3] = {gather, gather + pixels, gather + 2 * static_cast<std::size_t>(pixels)};
            for (int k = 0; k < 3; ++k) {
                cols[k] = BandColumn{BandRowPtr(bm, k, 0) + column, stride, bm.bmScanSegment};
                planes[k] = dest[k];
            }
            BYTE* const (&d)[3] = reinterpret_cast<BYTE* const (&)[3]>(dest);
            white = !GatherColourColumn(cols, d, pixels);
            if (white && pdev->page.bHpgl2)
                for (BYTE* p : dest) std::memset(p, 0xFF, pixels);
        }
        if (white && !pdev->page.bHpgl2) {
            sendBlock();
            ++whites;
            continue;
        }
        if (whites) {
            advance(whites);
            pdev->raster.yDither += landscape ? -whites : whites;
            whites = 0;
        }
        if (landscape) pdev->stream.yCursor = 0;
        else pdev->stream.xCursor = 0;
        if (!pdev->raster.bRasterStarted) {
            SendLiteral(pdev, "\033*r-3U");
            SendLiteral(pdev, "\033*b2048M");
            pdev->raster.bLastMethod = 255;  // the printer's method is now its own
            pdev->raster.bRasterStarted = 1;
        }
        if (b.rows == 0) b.yFirst = pageRow();
        // CodeCmyRow2048: dither as the kind-1 rows (halftone 259 too), pad
        // odd rows with FFh to whole words, mirror, code against the plane's
        // previous row of the block.
        BYTE* rowHalf = half + (b.rows & 1) * 3 * static_cast<std::size_t>(Pe);
        for (int k = 0; k < 3; ++k) {
            BYTE* bits = rowHalf + k * static_cast<std::size_t>(Pe);
            DitherColorPlane(pdev, k, planes[k], bits, pdev->raster.xDither, pdev->raster.yDither, static_cast<int>(pixels));
            if (Pe != P) bits[P] = 0xFF;
            if (mirror) MirrorRow(pdev, bits, P);
            b.len[k] += EncodeWordStream(b.streams[k], {bits, Pe}, 0, 0, Pe, {b.data[k] + b.len[k], b.cap - b.len[k]});
        }
        ++b.rows;
        pdev->raster.yDither += landscape ? -1 : 1;
        if (((pageRow() + b.rows) % 32 + 32) % 32 == 0) sendBlock();
    }
    sendBlock();
    if (whites) advance(whites);
    EndRaster(pdev);
    return kEngineSent;
}

}  // namespace morvexa
