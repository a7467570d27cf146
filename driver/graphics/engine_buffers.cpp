// The page's buffers of the colour engines: the colour line buffer, the
// screening work buffers, and the nine row buffers of halftone 259.
#include <algorithm>
#include <cstring>

#include "driver/graphics/cmyk_internal.h"
#include "driver/graphics/engine_internal.h"
#include "driver/graphics/engines.h"
#include "driver/graphics/rgb_internal.h"

namespace morvexa {

namespace {

// The way out when memory is short: the page goes on with halftone 257 and no compression, and
// without screening if a screening buffer was missing.
void Lower(PDEVICE* pdev, bool screening) {
    if (screening) pdev->page.wScreening = 0;
    pdev->mode.wHalftone = 257;
    pdev->mode.bCompression = 0;
}

win::HGLOBAL Alloc(DWORD bytes, WORD flags = win::GMEM_MOVEABLE) { return win::GlobalAlloc(flags, bytes); }

void FreeHandle(HANDLE& h) {
    if (h) win::GlobalFree(h);
    h = 0;
}

}  // namespace

// Pixels in one line as the engines print it: the printable height for landscape pages outside
// HP-GL/2, else the printable width. Poster tiles replace it when the sheet holds one page. A
// negative extent gives 0.
std::uint32_t ColorPlaneWidth(const PDEVICE* pdev) {
    const PaperRecord& rc = DevicePaper(pdev);
    const bool landscape = pdev->wMagic == kMagicLandscape && !pdev->page.bHpgl2;
    std::int32_t w = landscape ? rc.cyPrintable : rc.cxPrintable;
    const BandGeometry& g = DeviceGeometry(const_cast<PDEVICE*>(pdev));
    if (pdev->page.wPagesPerSheet == 1 && g.wPosterTiles > 0) w = landscape ? g.wTileHeight : g.wTileWidth;
    return static_cast<std::uint32_t>(std::max<std::int32_t>(w, 0));
}

// A buffer that exists is kept even if the width has changed, so a new size needs FreeRowBuffers
// first. Failure is not returned; it shows in the lowered mode.
void AllocColorPlaneBuffers(PDEVICE* pdev) {
    const int kind = GetColorKind(pdev);
    const std::uint32_t W = ColorPlaneWidth(pdev);
    if (kind == 2) {
        bool ok = true;
        if (!pdev->engine.hScreenBuf) {
            const DWORD size = ScreenBufferBytes(W);
            pdev->engine.hScreenBuf = Alloc(size);
            pdev->engine.cbScreenBuf = pdev->engine.hScreenBuf ? size : 0;
            ok = pdev->engine.hScreenBuf != 0;
        }
        // The per-band row the screens write into; the engines test for it.
        if (ok && !pdev->engine.hScreenRow) {
            const DWORD size = ScreenRowBytes(pdev, W);
            pdev->engine.hScreenRow = Alloc(size);
            pdev->engine.cbScreenRow2 = pdev->engine.hScreenRow ? size : 0;
            ok = pdev->engine.hScreenRow != 0;
        }
        // A screen buffer obtained before the row failed stays allocated until FreeRowBuffers.
        if (!ok) Lower(pdev, true);
    }
    // Mono pages of setting 1 use the 1026 engine's own block; every other
    // page keeps a line buffer (the 2048 engine alternates its halves too).
    const int lineKind = GetColorKind(pdev) == 3 ? 3 : 1;
    // The kind is asked for again because Lower may have run above; a page that lost its screening
    // can then still get a line buffer.
    const bool wanted = GetColorKind(pdev) != 2 && !(kind == 0 && pdev->mode.bCompression == 1);
    if (wanted && !pdev->engine.hColorLine) {
        const ColorLineLayout l = ColorLineFor(lineKind, W, pdev->mode.bCompression != 0);
        pdev->engine.hColorLine = Alloc(l.size);
        if (pdev->engine.hColorLine) {
            // cbColorLine is the length of one row, cbColorLine2 that of the whole block.
            pdev->engine.cbColorLine = l.row;
            pdev->engine.cbColorLine2 = l.size;
        } else {
            pdev->engine.cbColorLine = pdev->engine.cbColorLine2 = 0;
            Lower(pdev, false);
        }
    }
    pdev->engine.wSeedValid = 0;
}

// May be called twice or before any allocation, since empty handles are skipped and freed ones set
// to 0. The seed rows are not included; they have their own function.
void FreeRowBuffers(PDEVICE* pdev) {
    FreeHandle(pdev->engine.hColorLine);
    pdev->engine.cbColorLine = pdev->engine.cbColorLine2 = 0;
    FreeHandle(pdev->engine.hScreenBuf);
    pdev->engine.cbScreenBuf = 0;
    FreeHandle(pdev->engine.hScreenRow);
    pdev->engine.cbScreenRow2 = 0;
    FreeHandle(pdev->engine.hCmykWork);
    pdev->engine.cbCmykWork = 0;
    pdev->engine.wSeedValid = 0;
}

std::int16_t AllocSeedRowBuffers(PDEVICE* pdev) {
    // The first handle stands for all nine, because a failed allocation below frees the whole set.
    // Existing rows are cleared again for HP-GL/2 pages and otherwise keep their contents.
    if (pdev->engine.hSeedRows[0]) {
        if (pdev->page.bHpgl2)
            for (void* p : pdev->engine.lpSeedRows)
                if (p) std::memset(p, 0, pdev->engine.cbSeedRow);
        return 0;
    }
    const PaperRecord& rc = DevicePaper(pdev);
    const std::int32_t extent = pdev->wMagic == kMagicLandscape ? rc.cyPrintable : rc.cxPrintable;
    // Rounded to a multiple of 4 with at least 4 to spare, then doubled: 4960 gives 4964 * 2 =
    // 9928 bytes. An extent of 0 still gives 8, so the request is never empty.
    const DWORD size = static_cast<DWORD>((std::max<std::int32_t>(extent, 0) + 7) & ~3) * 2;
    for (int i = 0; i < 9; ++i) {
        pdev->engine.hSeedRows[i] = Alloc(size, win::GHND);
        pdev->engine.lpSeedRows[i] = pdev->engine.hSeedRows[i] ? win::GlobalLock(pdev->engine.hSeedRows[i]) : nullptr;
        if (!pdev->engine.lpSeedRows[i]) {
            // Gives back the rows obtained so far, including one that was allocated but not
            // locked.
            FreeSeedRowBuffers(pdev);
            return -1;
        }
    }
    pdev->engine.cbSeedRow = size;
    return 0;
}

void FreeSeedRowBuffers(PDEVICE* pdev) {
    for (int i = 0; i < 9; ++i) {
        if (pdev->engine.hSeedRows[i]) {
            // These rows stay locked from allocation on, so each is unlocked before it is freed. A
            // null pointer marks a block whose lock failed.
            if (pdev->engine.lpSeedRows[i]) win::GlobalUnlock(pdev->engine.hSeedRows[i]);
            win::GlobalFree(pdev->engine.hSeedRows[i]);
        }
        pdev->engine.hSeedRows[i] = 0;
        pdev->engine.lpSeedRows[i] = nullptr;
    }
    pdev->engine.cbSeedRow = 0;
}

}  // namespace morvexa
