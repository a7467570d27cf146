// What the graphics tests share: memory bitmaps in both layouts (GDI's own
// allocator, so the sanitizers see every byte past a bitmap), a device block
// with a band, draw modes, and objects realized through REALIZEOBJECT.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/core/pdevice.h"
#include "driver/graphics/band_render.h"
#include "driver/graphics/gfx_entry.h"
#include "driver/graphics/gfx_pending.h"
#include "driver/graphics/physobj.h"
#include "platform/gdi/bitmap.h"
#include "platform/kernel/memory.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {

using win::BITMAP;
using win::BYTE;
using win::DRAWMODE;
using win::DWORD;
using win::GPOINT;
using win::INT16;
using win::WORD;

// Row y of plane k, computed here from the layout rules (not through the
// driver's helper): the tests' own reference accessor.
inline BYTE* RefRow(const BITMAP& bm, int k, int y) {
    if (bm.bmSegmentIndex == 0) return bm.bmBits + k * bm.bmWidthPlanes + y * bm.bmWidthBytes;
    const int seg = y / bm.bmScanSegment, r = y % bm.bmScanSegment;
    return bm.bmBits + seg * 65536 + (bm.bmPlanes * r + k) * bm.bmWidthBytes;
}
inline bool RefBit(const BITMAP& bm, int x, int y) { return (RefRow(bm, 0, y)[x >> 3] & (0x80 >> (x & 7))) != 0; }

inline DRAWMODE Mode(INT16 rop2 = win::R2_COPYPEN, DWORD bk = win::kPhysWhite, DWORD text = win::kPhysBlack,
                     INT16 bkMode = win::OPAQUE) {
    DRAWMODE dm{};
    dm.Rop2 = rop2;
    dm.bkMode = bkMode;
    dm.bkColor = bk;
    dm.TextColor = text;
    return dm;
}

class GfxTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ResetModuleState();
        gColor.current.dc.wColor = 2;
    }
    void TearDown() override {
        for (auto& d : devices_)
            if (d->owned.hPoints) win::GlobalFree(d->owned.hPoints);
        devices_.clear();
        for (auto& b : owned_) win::gdi::free_bitmap(*b);
        owned_.clear();
        WindowsTest::TearDown();
    }

    // A zero-filled bitmap of GDI's layout (huge above 64 KB), filled with `fill`.
    BITMAP& Bitmap(int w, int h, int planes = 3, int bits = 8, int fill = -1) {
        owned_.push_back(std::make_unique<win::gdi::OwnedBitmap>());
        EXPECT_TRUE(win::gdi::alloc_bitmap(*owned_.back(), w, h, planes, bits, nullptr));
        BITMAP& bm = owned_.back()->bm;
        if (fill >= 0) Fill(bm, static_cast<BYTE>(fill));
        return bm;
    }
    static void Fill(BITMAP& bm, BYTE v) {
        for (int y = 0; y < bm.bmHeight; ++y)
            for (int k = 0; k < bm.bmPlanes; ++k) std::memset(RefRow(bm, k, y), v, static_cast<std::size_t>(bm.bmWidthBytes));
    }

    // A raster device whose band is a bitmap of the given size; colour: 3 x 8.
    PDEVICE& Device(int w, int h, bool colour) {
        BITMAP& band = Bitmap(w, h, colour ? 3 : 1, colour ? 8 : 1, 0xFF);
        devices_.push_back(std::make_unique<PDEVICE>());
        PDEVICE& d = *devices_.back();
        d.wMagic = kMagicPortrait;
        std::memcpy(&d.band.bmBand, &band, sizeof band);
        d.band.cBands = 4;
        d.band.wBandHeight = static_cast<INT16>(h);
        d.colorState.wColor = colour ? 2 : 1;
        d.mode.wResolution = 300;
        d.owned.hPoints = win::GlobalAlloc(win::GMEM_MOVEABLE, 128 * 4);
        d.owned.cPointsMax = 128;
        return d;
    }
    static BITMAP& BandOfDevice(PDEVICE& d) { return *reinterpret_cast<BITMAP*>(&d.band.bmBand); }

    // REALIZEOBJECT into a block of the size it asks for.
    std::vector<BYTE> Realize(void* dev, INT16 style, const void* logical, DWORD origin = 0) {
        void* arg = reinterpret_cast<void*>(static_cast<std::uintptr_t>(origin));
        const DWORD size = REALIZEOBJECT(dev, style, const_cast<void*>(logical), nullptr, arg);
        EXPECT_GT(size, 0u);
        std::vector<BYTE> obj(size, 0xCD);
        EXPECT_NE(REALIZEOBJECT(dev, style, const_cast<void*>(logical), obj.data(), arg), 0u);
        return obj;
    }
    std::vector<BYTE> Pen(void* dev, WORD style, INT16 width, DWORD color) {
        win::LOGPENBLOCK lp{};
        lp.pen = win::LOGPEN{style, {width, 0}, color};
        return Realize(dev, win::OBJ_PEN, &lp);
    }
    std::vector<BYTE> Brush(void* dev, WORD style, DWORD color, INT16 hatch = 0, DWORD bk = 0xFFFFFF,
                            const BITMAP* pattern = nullptr, DWORD origin = 0) {
        win::LOGBRUSHBLOCK lb{};
        lb.brush = win::LOGBRUSH{style, color, hatch, bk};
        lb.lpPattern = pattern;
        return Realize(dev, win::OBJ_BRUSH, &lb, origin);
    }
    static PhysicalBrush& Phys(std::vector<BYTE>& b) { return *reinterpret_cast<PhysicalBrush*>(b.data()); }

    std::vector<std::unique_ptr<win::gdi::OwnedBitmap>> owned_;
    std::vector<std::unique_ptr<PDEVICE>> devices_;
};

}  // namespace morvexa::test
