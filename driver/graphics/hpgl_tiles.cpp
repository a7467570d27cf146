// Raster tiles of vector pages: BITBLT on an HP-GL/2 page.
//
// Pattern fills of a rectangle become an HP-GL/2 rectangle fill. Every other
// raster operation renders the source into a tile, a bitmap in the page's
// band format that covers exactly the destination rectangle, and sends it at
// once as PCL raster at the rectangle's position through the page's band
// engine, with the BitBlt's operation as the PCL logical operation.
//
// A new tile starts with use count 4, so FlushTile sends and frees it before
// HpglBitBlt returns: the table is empty between calls. When the table or
// the tile's bits cannot be had, the BitBlt sends nothing and returns 0.
#include <algorithm>
#include <cstring>

#include "driver/core/bandgeom.h"
#include "driver/core/modstate.h"
#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "driver/core/stream.h"
#include "driver/graphics/engines.h"
#include "driver/graphics/hpgl.h"
#include "driver/fonts/textout.h"
#include "driver/graphics/gfx_entry.h"
#include "platform/kernel/memory.h"

namespace morvexa {

namespace {

constexpr std::int16_t kNoTile = -5;
constexpr std::int16_t kKeepColour = 0x4000;

struct TableLock {
    PDEVICE* pdev;
    HpglTile* tiles = nullptr;
    explicit TableLock(PDEVICE* p) : pdev(p) {
        if (p->owned.hTiles != 0) tiles = static_cast<HpglTile*>(win::GlobalLock(p->owned.hTiles));
    }
    ~TableLock() {
        if (tiles) win::GlobalUnlock(pdev->owned.hTiles);
    }
};

// The tile's bits: the page's band format, the block sized for the height
// rounded up to 8 rows, 4 spare bytes, every byte FFh (no ink).
bool AllocTileBitmap(PDEVICE* pdev, HpglTile& t) {
    const std::int32_t w = t.right - t.left, h = t.bottom - t.top;
    if (w <= 0 || h <= 0) return false;
    BandBitmap bm{};
    bm.bmWidth = static_cast<INT>(w);
    bm.bmHeight = static_cast<INT>((h + 7) / 8 * 8);
    if (IsColorPage(pdev)) {
        bm.bmPlanes = 3;
        bm.bmBitsPixel = 8;
    } else {
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 1;
    }
    LayoutBandBitmap(bm);
    const DWORD size = BandBufferSize(bm);
    if (size == 0 || size > 0xFFFFFFFF - 4) return false;
    const win::HGLOBAL hBits = win::GlobalAlloc(win::GMEM_MOVEABLE, size + 4);
    if (hBits == 0) return false;
    auto* bits = static_cast<BYTE*>(win::GlobalLock(hBits));
    if (bits == nullptr) {
        win::GlobalFree(hBits);
        return false;
    }
    std::memset(bits, 0xFF, size + 4);
    bm.bmBits = bits;
    bm.bmHeight = static_cast<INT>(h);
    bm.bmlpPDevice = pdev;
    t.bitmap = bm;
    t.hBits = hBits;
    t.size = size + 4;
    return true;
}

void FreeTileBits(HpglTile& t) {
    if (t.hBits != 0) {
        win::GlobalUnlock(t.hBits);
        win::GlobalFree(t.hBits);
    }
    t.hBits = 0;
    t.bitmap.bmBits = nullptr;
}

// Resizes the table to `count` records; frees it at 0. False when it cannot grow.
bool ResizeTable(PDEVICE* pdev, std::int16_t count) {
    if (count <= 0) {
        if (pdev->owned.hTiles != 0) win::GlobalFree(pdev->owned.hTiles);
        pdev->owned.hTiles = 0;
        return true;
    }
    const DWORD bytes = static_cast<DWORD>(count) * kTileRecordSize;
    win::HGLOBAL h = pdev->owned.hTiles == 0 ? win::GlobalAlloc(win::GHND, bytes)
                                             : win::GlobalReAlloc(pdev->owned.hTiles, bytes, win::GMEM_MOVEABLE);
    if (h == 0) return false;
    pdev->owned.hTiles = h;
    return true;
}

void RemoveTile(PDEVICE* pdev, std::int16_t index) {
    PdevHpgl& hp = pdev->hpgl;
    {
        TableLock lock(pdev);
        if (lock.tiles == nullptr) return;
        for (std::int16_t i = index; i + 1 < hp.cTiles; ++i) lock.tiles[i] = lock.tiles[i + 1];
    }
    --hp.cTiles;
    if (!ResizeTable(pdev, hp.cTiles)) {
        // Shrinking cannot really fail; the old, larger block stays.
    }
    hp.iTile = 0;
}

// Sends the band header's bitmap (a tile) at its rectangle.
void SendTile(PDEVICE* pdev, const HpglTile& t) {
    MoveCursor(pdev, static_cast<LONG>((static_cast<std::uint32_t>(static_cast<WORD>(t.left)) << 16) |
                                       static_cast<WORD>(t.top)));
    AnchorVectorBand(pdev, t.left, t.top);
    OutputBand(pdev);
    // Raster rows leave the cursor below the tile.
    pdev->stream.xCursor = t.left;
    pdev->stream.yCursor = t.bottom;
}

std::int32_t Luminance(DWORD c) { return (5 * (c & 0xFF) + 9 * ((c >> 8) & 0xFF) + 2 * ((c >> 16) & 0xFF)) >> 4; }

}  // namespace

std::int16_t AddHpglRasterTile(PDEVICE* pdev, const win::GRECT& rect, bool reuse) {
    PdevHpgl& hp = pdev->hpgl;
    std::int16_t found = -1;
    if (reuse && hp.cTiles > 0) {
        TableLock lock(pdev);
        for (std::int16_t i = 0; lock.tiles && i < hp.cTiles; ++i) {
            const HpglTile& t = lock.tiles[i];
            if (t.left == rect.left && t.top == rect.top && t.right == rect.right && t.bottom == rect.bottom) {
                found = i;
                ++lock.tiles[i].use;
                break;
            }
        }
    }
    if (found < 0) {
        HpglTile t{};
        t.left = rect.left;
        t.top = rect.top;
        t.right = rect.right;
        t.bottom = rect.bottom;
        t.use = 4;
        t.rop = hp.wTileRop;
        if (!AllocTileBitmap(pdev, t)) return kNoTile;
        if (!ResizeTable(pdev, static_cast<std::int16_t>(hp.cTiles + 1))) {
            FreeTileBits(t);
            return kNoTile;
        }
        TableLock lock(pdev);
        if (lock.tiles == nullptr) {
            FreeTileBits(t);
            ResizeTable(pdev, hp.cTiles);
            return kNoTile;
        }
        found = hp.cTiles++;
        lock.tiles[found] = t;
    }
    TableLock lock(pdev);
    if (lock.tiles == nullptr) return kNoTile;
    const HpglTile& t = lock.tiles[found];
    hp.iTile = found;
    pdev->band.bmBand = t.bitmap;
    hp.wTileUse = t.use;
    hp.wTileSent = t.sent;
    return t.rop;
}

void FlushTile(PDEVICE* pdev) {
    PdevHpgl& hp = pdev->hpgl;
    if (hp.cTiles <= 0 || hp.iTile < 0 || hp.iTile >= hp.cTiles) return;
    HpglTile t;
    {
        TableLock lock(pdev);
        if (lock.tiles == nullptr) return;
        t = lock.tiles[hp.iTile];
    }
    if (t.use < 3) return;
    if (t.sent == 0) {
        pdev->band.bmBand = t.bitmap;
        SendTile(pdev, t);
    }
    FreeTileBits(t);
    pdev->band.bmBand.bmBits = nullptr;
    RemoveTile(pdev, hp.iTile);
}

std::int16_t FlushHpglRasterTiles(PDEVICE* pdev) {
    PdevHpgl& hp = pdev->hpgl;
    for (std::int16_t i = 0; i < hp.cTiles; ++i) {
        HpglTile t;
        {
            TableLock lock(pdev);
            if (lock.tiles == nullptr) break;
            t = lock.tiles[i];
        }
        if (t.sent == 0 && t.bitmap.bmBits != nullptr) {
            pdev->band.bmBand = t.bitmap;
            SendTile(pdev, t);
        }
        FreeTileBits(t);
        TableLock lock(pdev);
        if (lock.tiles) {
            lock.tiles[i].sent = 1;
            lock.tiles[i].hBits = 0;
            lock.tiles[i].bitmap.bmBits = nullptr;
        }
    }
    pdev->band.bmBand.bmBits = nullptr;
    hp.cTiles = 0;
    hp.iTile = 0;
    return 1;
}

void FreeHpglRasterTiles(PDEVICE* pdev) {
    PdevHpgl& hp = pdev->hpgl;
    {
        TableLock lock(pdev);
        for (std::int16_t i = 0; lock.tiles && i < hp.cTiles; ++i) FreeTileBits(lock.tiles[i]);
    }
    if (pdev->owned.hTiles != 0) win::GlobalFree(pdev->owned.hTiles);
    pdev->owned.hTiles = 0;
    hp.cTiles = 0;
    hp.iTile = 0;
}

INT16 HpglBitBlt(PDEVICE* pdev, INT16 DestX, INT16 DestY, void* lpSrcDev, INT16 SrcX, INT16 SrcY, INT16 xExt,
                 INT16 yExt, DWORD Rop3, void* lpPBrush, win::DRAWMODE* lpDrawMode, INT16 colourWord) {
    if (pdev == nullptr) return 0;
    PdevHpgl& hp = pdev->hpgl;
    const win::GRECT rect{DestX, DestY, static_cast<INT16>(DestX + xExt), static_cast<INT16>(DestY + yExt)};
    const std::int16_t index = win::rop3_index(Rop3);
    HpglBrush brush;
    const bool hasBrush = BrushOf(lpPBrush, brush);
    if (index == 0xF0 || (index == 0x5A && gModule.startup.tuning.ROP90PP == 2)) {
        SendLogicalOperation(pdev, index);
        return HpglRectFill(pdev, hasBrush ? &brush : nullptr, rect, lpDrawMode);
    }
    if (xExt <= 0 || yExt <= 0 || std::int32_t{DestX} + xExt > 0x7FFF || std::int32_t{DestY} + yExt > 0x7FFF)
        return xExt == 0 || yExt == 0 ? 1 : 0;

    hp.wTileRop = index;
    const BandBitmap saved = pdev->band.bmBand;
    const std::int16_t op = AddHpglRasterTile(pdev, rect, true);
    if (op < 0) {
        pdev->band.bmBand = saved;
        return 0;
    }
    SendLogicalOperation(pdev, op);
    pdev->job.bBandFlags |= kBandFlagBandDrawn | kBandFlagDrawn;

    DWORD transfer = win::SRCCOPY;
    if (lpDrawMode && Luminance(lpDrawMode->LbkColor) < Luminance(lpDrawMode->LTextColor)) transfer = win::NOTSRCCOPY;
    const INT16 result = BlitToBand(&pdev->band.bmBand, 0, 0, lpSrcDev, SrcX, SrcY, xExt, yExt, transfer, lpPBrush,
                                    lpDrawMode, colourWord);
    if (hasBrush) SelectPclColor(pdev, brush.color, 1);
    if (pdev->mode.wHalftone == 259 && AllocSeedRowBuffers(pdev) != 0) pdev->mode.wHalftone = 257;
    hp.wOperation = static_cast<std::int16_t>(hp.wOperation | kKeepColour);
    FlushTile(pdev);
    hp.wOperation = static_cast<std::int16_t>(hp.wOperation & ~kKeepColour);
    pdev->band.bmBand = saved;
    return result;
}

}  // namespace morvexa
