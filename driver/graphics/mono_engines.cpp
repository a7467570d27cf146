// The mono band engines of the PCL methods: segments (setting 0, and the
// fallback of every mono engine), rows (settings 3, 4, 9: PackBits and
// method 9 per row) and adaptive (setting 2, method 5 blocks).
//
// A portrait band goes out row by row. A landscape band is a vertical strip
// whose byte columns are transposed, from the last to the first, into 8 rows
// each; on the paper such rows advance toward -X, so every move "down" a row
// is negative in X and the moves along a row are in Y.
#include <algorithm>
#include <cstring>

#include "driver/core/stream.h"
#include "driver/graphics/codec.h"
#include "driver/graphics/engine_internal.h"
#include "driver/graphics/engines.h"
#include "driver/graphics/mono_walk.h"

namespace morvexa {

MonoWalk::MonoWalk(PDEVICE* p) : pdev(p), bm(DeviceBand(p)) {
    landscape = BandLandscape(p);
    shift = DeviceGeometry(p).wCoordShift;
    rowBytes = landscape ? (static_cast<std::uint32_t>(std::max<INT>(bm.bmHeight, 0)) + 7) / 8
                         : static_cast<std::uint32_t>(std::max<INT>(bm.bmWidthBytes, 0));
    // An HP-GL/2 page declares the band's width in pixels as the source
    // raster width (ESC*r#S), and the printer drops whatever a row holds
    // beyond it: a row there is the bytes of that width, not the scan line,
    // which the bitmap pads to an even length (a tile 120 dots wide has 15
    // bytes of pixels in a 16-byte scan line).
    if (pdev->page.bHpgl2 && !landscape)
        rowBytes = std::min(rowBytes, (static_cast<std::uint32_t>(std::max<INT>(bm.bmWidth, 0)) + 7) / 8);
    fullRowBytes = rowBytes;
}

void MonoWalk::MoveDown(std::int32_t rows) {
    const std::int16_t v = static_cast<std::int16_t>((landscape ? -rows : rows) * (1 << shift));
    if (landscape) MoveCursorX(pdev, v, true);
    else MoveCursorY(pdev, v, true);
}

void MonoWalk::MoveAlong(std::int16_t position) {
    std::int16_t& along = landscape ? pdev->stream.yCursor : pdev->stream.xCursor;
    if (position != along) {
        const std::int16_t delta = static_cast<std::int16_t>(position - along);
        if (landscape) MoveCursorY(pdev, delta, true);
        else MoveCursorX(pdev, delta, true);
        synced = true;
    } else if (!synced) {
        SendLiteral(pdev, landscape ? "\033*p+0Y" : "\033*p+0X");
        synced = true;
    }
}

std::int16_t MonoWalk::Along() const { return landscape ? pdev->stream.yCursor : pdev->stream.xCursor; }

void MonoWalk::CrossWhites() {
    if (whites == 0) return;
    EndRaster(pdev);
    MoveDown(whites);
    whites = 0;
}

namespace {

// Walks the rows of the inverted band (1 = black) in the order they are
// sent, calling row(bytes, length) for each; a blank landscape column yields
// 8 white rows at once through white(8).
template <class Row, class White>
void ForEachRow(MonoWalk& w, Row&& row, White&& white) {
    BandBitmap& bm = w.bm;
    const bool mirror = IsMirrored(w.pdev);
    if (!w.landscape) {
        for (INT y = 0; y < bm.bmHeight; ++y) {
            BYTE* r = BandRowPtr(bm, 0, y);
            if (mirror) MirrorRow(w.pdev, r, w.rowBytes);
            row(r, w.rowBytes);
        }
        return;
    }
    // Eight transposed rows: in the page's rotation buffer, else in a block
    // of this band's own; the segments engine is every engine's fallback, so
    // without either it still has room here (a band 32,767 rows high needs
    // 8 x 4,096 bytes).
    const std::uint32_t n = w.rowBytes;
    BandMemory& mem = DeviceBandMemory(w.pdev);
    BYTE* rows = nullptr;
    const bool rotation = mem.hRotateBand && mem.cbRotateBand >= 8 * n;
    if (rotation) rows = static_cast<BYTE*>(win::GlobalLock(mem.hRotateBand));
    EngineBlock own(rows ? 0 : 8 * n);
    if (!rows) rows = own.bytes;
    BYTE last[8 * 4096];
    if (!rows) rows = last;
    const BandColumn column{bm.bmBits, static_cast<std::uint32_t>(bm.bmWidthBytes), bm.bmScanSegment};
    const std::uint32_t height = static_cast<std::uint32_t>(std::max<INT>(bm.bmHeight, 0));
    for (INT c = (bm.bmWidth + 7) / 8 - 1; c >= 0; --c) {
        BandColumn col = column;
        col.base += c;
        if (!TransposeMonoColumn(col, rows, n, height)) {
            white(8);
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            BYTE* r = rows + k * n;
            if (mirror) MirrorRow(w.pdev, r, n);
            row(r, n);
        }
    }
    if (rotation && rows != own.bytes && rows != last) win::GlobalUnlock(mem.hRotateBand);
}

void InvertBand(BandBitmap& bm) { InvertHugeBuffer(bm.bmBits, BandBufferSize(bm)); }

}  // namespace

int OutputMonoBandSegments(PDEVICE* pdev) {
    MonoWalk w(pdev);
    const BYTE keep = pdev->mode.bCompression;
    pdev->mode.bCompression = 0;
    InvertBand(w.bm);
    ResetRowCursor(pdev, w.landscape);
    RowSegment segs[12];
    ForEachRow(
        w,
        [&](BYTE* row, std::uint32_t n) {
            const std::size_t count = SplitRowSegments({row, n}, segs);
            if (count == 0) {
                ++w.whites;
                return;
            }
            segs[count - 1].end = static_cast<std::uint16_t>(TrimRowLength({row, n}));
            for (std::size_t s = 0; s < count; ++s) {
                const std::int16_t pos = static_cast<std::int16_t>((segs[s].start * 8) << w.shift);
                if (s > 0 || pos != w.Along() || w.whites) EndRaster(pdev);
                if (s > 0) w.MoveDown(-1);  // the row command advanced the cursor
                else w.CrossWhites();
                w.MoveAlong(pos);
                SendRasterRow(pdev, kMethodUnencoded, row + segs[s].start,
                              static_cast<std::uint32_t>(segs[s].end - segs[s].start));
            }
        },
        [&](int rows) { w.whites += rows; });
    EndRaster(pdev);
    w.CrossWhites();
    pdev->mode.bCompression = keep;
    return kEngineSent;
}

int OutputMonoBandRows(PDEVICE* pdev) {
    MonoWalk w(pdev);
    // The seed copy is PDEVICE.seedRow; wider rows go out in segments.
    if (w.rowBytes > sizeof pdev->seedRow) return OutputMonoBandSegments(pdev);
    pdev->raster.bLastMethod = 0;
    InvertBand(w.bm);
    ResetRowCursor(pdev, w.landscape);
    std::uint32_t previous = w.fullRowBytes;
    ForEachRow(
        w,
        [&](BYTE* row, std::uint32_t n) {
            const std::uint32_t len = static_cast<std::uint32_t>(TrimRowLength({row, n}));
            if (len == 0) {
                ++w.whites;
                return;
            }
            const std::uint32_t length = pdev->page.bHpgl2 ? n : len;
            const std::uint32_t L = std::max(length, previous);
            bool packBits = pdev->raster.bLastMethod == 0;
            if (w.whites) {
                w.CrossWhites();
                packBits = true;
            }
            w.MoveAlong(0);
            SendMonoRow(pdev, row, packBits ? -static_cast<int>(L) : static_cast<int>(L));
            previous = length;
        },
        [&](int rows) { w.whites += rows; });
    EndRaster(pdev);
    w.CrossWhites();
    return kEngineSent;
}

int OutputMonoBandAdaptive(PDEVICE* pdev) {
    MonoWalk w(pdev);
    // The seed: the page's mono row buffer when it is there and wide enough,
    // else the PDEVICE's seed row.
    BandMemory& mem = DeviceBandMemory(pdev);
    BYTE* seed = nullptr;
    std::uint32_t seedBytes = 0;
    if (mem.hMonoRow && mem.cbMonoRow >= w.rowBytes) {
        seed = static_cast<BYTE*>(win::GlobalLock(mem.hMonoRow));
        seedBytes = mem.cbMonoRow;
    }
    const bool lockedMonoRow = seed != nullptr;
    if (!seed && w.rowBytes <= sizeof pdev->seedRow) {
        seed = pdev->seedRow;
        seedBytes = sizeof pdev->seedRow;
    }
    if (!seed) return kEngineNoMemory;
    EngineBlock block(kAdaptiveBlockBytes);
    if (!block) {
        if (lockedMonoRow) win::GlobalUnlock(mem.hMonoRow);
        return kEngineNoMemory;
    }
    InvertBand(w.bm);
    ResetRowCursor(pdev, w.landscape);
    AdaptiveBlock ab{{block.bytes, block.size}, {seed, seedBytes}};
    AdaptiveBlockBegin(ab);
    auto send = [&] {
        if (ab.length == 0) return;
        w.MoveAlong(0);
        SendRasterRow(pdev, kMethodAdaptive, block.bytes, static_cast<std::uint32_t>(ab.length));
        AdaptiveBlockBegin(ab);
    };
    ForEachRow(
        w,
        [&](BYTE* row, std::uint32_t n) {
            const std::size_t trimmed = TrimRowLength({row, n});
            if (trimmed == 0) {
                ++w.whites;
                return;
            }
            if (w.whites) {
                if (!AdaptiveAppendWhiteRows(ab, static_cast<std::uint32_t>(w.whites))) {
                    send();
                    AdaptiveAppendWhiteRows(ab, static_cast<std::uint32_t>(w.whites));
                }
                w.whites = 0;
            }
            if (!AdaptiveAppendRow(ab, {row, n}, trimmed)) {
                send();
                AdaptiveAppendRow(ab, {row, n}, trimmed);
            }
            if (AdaptiveBlockShouldSend(ab, n)) send();
        },
        [&](int rows) { w.whites += rows; });
    if (w.whites && ab.length > 0) {
        AdaptiveAppendWhiteRows(ab, static_cast<std::uint32_t>(w.whites));
        w.whites = 0;
    }
    send();
    EndRaster(pdev);
    // White rows at the band's end with nothing left to send: one move.
    w.CrossWhites();
    if (lockedMonoRow) win::GlobalUnlock(mem.hMonoRow);
    return kEngineSent;
}

}  // namespace morvexa
