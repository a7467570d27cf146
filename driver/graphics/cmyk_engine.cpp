// The driver's own CMYK separation and screening (colour kind 2) and the
// 1026.1 to 1026.4 ink planes.
//
// A band goes out in groups of 4 rows (600 dpi) or 2 rows (300 dpi; each
// pixel covers 2 x 2 device pixels). Every group is separated into cyan,
// magenta, yellow and black, each ink screened into four-bit pixels (phase
// screens) or one-bit cells, and the device rows coded per ink into the
// open block. Blocks start on page rows that are multiples of 4 (four-bit)
// or 16 (two-level) device rows and carry their printer position in their
// headers, so no cursor command goes out.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/core/stream.h"
#include "driver/graphics/cmyk_internal.h"
#include "driver/graphics/codec.h"
#include "driver/graphics/engine_internal.h"
#include "driver/graphics/engines.h"
#include "driver/graphics/screen_tables.h"

namespace morvexa {

namespace {

constexpr std::int32_t Mod(std::int32_t a, std::int32_t m) {
    const std::int32_t r = a % m;
    return r < 0 ? r + m : r;
}

// The value of the low `bits` bits of v as a signed number.
constexpr std::int32_t SignExtend(std::int32_t v, int bits) {
    const std::int32_t m = 1 << bits;
    v &= m - 1;
    return v >= m / 2 ? v - m : v;
}

bool FourBit(const PDEVICE* pdev) { return (pdev->page.wScreening & 1) != 0; }
bool BlackOnly(const PDEVICE* pdev) { return (pdev->page.wScreening & 0x40) != 0; }
bool Dpi600(const PDEVICE* pdev) { return pdev->mode.wResolution == 600; }

// Bits of the coded row per band pixel.
std::uint32_t ScaleOf(const PDEVICE* pdev) {
    if (FourBit(pdev)) return Dpi600(pdev) ? 4 : 8;
    return Dpi600(pdev) ? 1 : 2;
}

constexpr Ink kInkOrder[4] = {Ink::Cyan, Ink::Magenta, Ink::Yellow, Ink::Black};

}  // namespace

std::uint32_t InkRowBytes(const PDEVICE* pdev, std::uint32_t pixels) { return 2 * ((pixels + 15) / 16) * ScaleOf(pdev); }

std::uint32_t ScreenRowBytes(const PDEVICE* pdev, std::uint32_t width) { return 4 * InkRowBytes(pdev, width) + 16; }

namespace {

// The under-colour tables as what each ink loses at w: d = w - add[w] (never
// negative, so an ink is its value less d and no sum wraps), and the black.
// Entry 255 is pure black: every ink loses all of its 255, black is 255.
// The four bytes of an entry lie together (cyan, magenta, yellow loss, black),
// so one load fetches all of a pixel's.
enum { kLossC, kLossM, kLossY, kBlack };
struct Separation {
    BYTE entry[256][4];
};

Separation MakeSeparation(bool fourBit) {
    Separation t{};
    for (int w = 0; w < 255; ++w) {
        const int addC = fourBit ? kUnderColour4[w].addC : kUnderColour2[w].add;
        const int addM = fourBit ? kUnderColour4[w].addM : kUnderColour2[w].add;
        const int addY = fourBit ? kUnderColour4[w].addY : kUnderColour2[w].add;
        t.entry[w][kLossC] = static_cast<BYTE>(w - std::min(addC, w));
        t.entry[w][kLossM] = static_cast<BYTE>(w - std::min(addM, w));
        t.entry[w][kLossY] = static_cast<BYTE>(w - std::min(addY, w));
        t.entry[w][kBlack] = fourBit ? kUnderColour4[w].black : kUnderColour2[w].black;
    }
    for (BYTE& b : t.entry[255]) b = 255;
    return t;
}

const Separation& SeparationFor(bool fourBit) {
    static const Separation four = MakeSeparation(true), two = MakeSeparation(false);
    return fourBit ? four : two;
}

}  // namespace

void SeparateCmyk(BYTE* p0, BYTE* p1, BYTE* p2, BYTE* black, int pixels, bool fourBit, bool mirror) {
    if (mirror) {
        ReverseBytes({p0, static_cast<std::size_t>(pixels)});
        ReverseBytes({p1, static_cast<std::size_t>(pixels)});
        ReverseBytes({p2, static_cast<std::size_t>(pixels)});
    }
    const Separation& t = SeparationFor(fourBit);
    int i = 0;
#if defined(__SSE2__)
    // Sixteen pixels a step: the inks and w = min(inks) = 255 - max(R, G, B)
    // as vectors, the table's entries fetched four bytes a pixel and turned
    // from pixel order into one vector per ink; white pixels (w = 0) lose
    // nothing and have no black, so a white step needs no lookup.
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    const auto entry = [&t](const BYTE* ws, int k) {
        std::int32_t v;
        std::memcpy(&v, t.entry[ws[k]], 4);
        return v;
    };
    // Four pixels' entries, one a 32-bit lane (bytes: cyan ... black).
    const auto quad = [&](const BYTE* ws, int k) {
        return _mm_set_epi32(entry(ws, k + 3), entry(ws, k + 2), entry(ws, k + 1), entry(ws, k));
    };
    // Eight pixels' entries (two quads) as the eight cyan and eight magenta
    // bytes (low) and the yellow and black bytes (high).
    const auto split = [](__m128i a, __m128i b, __m128i& cm, __m128i& yk) {
        const __m128i t0 = _mm_unpacklo_epi8(a, b), t1 = _mm_unpackhi_epi8(a, b);
        const __m128i u0 = _mm_unpacklo_epi8(t0, t1), u1 = _mm_unpackhi_epi8(t0, t1);
        cm = _mm_unpacklo_epi8(u0, u1);
        yk = _mm_unpackhi_epi8(u0, u1);
    };
    for (; i + 16 <= pixels; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + i));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + i));
        const __m128i cy = _mm_xor_si128(r, ones), mg = _mm_xor_si128(g, ones), ye = _mm_xor_si128(b, ones);
        const __m128i w = _mm_min_epu8(_mm_min_epu8(cy, mg), ye);
        __m128i lc = _mm_setzero_si128(), lm = lc, ly = lc, k = lc;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(w, lc)) != 0xFFFF) {
            alignas(16) BYTE ws[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(ws), w);
            __m128i cm0, yk0, cm1, yk1;
            split(quad(ws, 0), quad(ws, 4), cm0, yk0);
            split(quad(ws, 8), quad(ws, 12), cm1, yk1);
            lc = _mm_unpacklo_epi64(cm0, cm1);
            lm = _mm_unpackhi_epi64(cm0, cm1);
            ly = _mm_unpacklo_epi64(yk0, yk1);
            k = _mm_unpackhi_epi64(yk0, yk1);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(black + i), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p0 + i), _mm_sub_epi8(cy, lc));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p1 + i), _mm_sub_epi8(mg, lm));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p2 + i), _mm_sub_epi8(ye, ly));
    }
#endif
    for (; i < pixels; ++i) {
        const int cy = 255 - p0[i], mg = 255 - p1[i], ye = 255 - p2[i];
        const int w = std::min({cy, mg, ye});
        p0[i] = static_cast<BYTE>(cy - t.entry[w][kLossC]);
        p1[i] = static_cast<BYTE>(mg - t.entry[w][kLossM]);
        p2[i] = static_cast<BYTE>(ye - t.entry[w][kLossY]);
        black[i] = t.entry[w][kBlack];
    }
}

void SeparateBlackOnly(BYTE* p0, const BYTE* p1, const BYTE* p2, int pixels, bool mirror) {
    if (mirror) {
        // Only plane 0 is read afterwards; the others are read mirrored here.
        for (int i = 0, j = pixels - 1; i < j; ++i, --j) std::swap(p0[i], p0[j]);
        for (int i = 0; i < pixels; ++i) {
            const int j = pixels - 1 - i;
            p0[i] = static_cast<BYTE>(255 - kWeightRed[p0[i]] - kWeightGreen[p1[j]] - kWeightBlue[p2[j]]);
        }
        return;
    }
    for (int i = 0; i < pixels; ++i)
        p0[i] = static_cast<BYTE>(255 - kWeightRed[p0[i]] - kWeightGreen[p1[i]] - kWeightBlue[p2[i]]);
}

// ScreenPhase and ScreenCell4x4 are in screen_rows.cpp.

namespace {

// One band of the CMYK engines.
struct CmykBand {
    PDEVICE* pdev;
    bool landscape, fourBit, blackOnly, dpi600;
    std::uint32_t pixels = 0;   // band pixels of a row
    std::uint32_t rowBytes = 0;  // coded bytes of a device row
    std::uint32_t words = 0;     // header width in words
    InkPlane planes[4];          // C, M, Y, K
    std::int32_t blockP = 0;     // page row of the block's first row
    std::uint16_t blockRows = 0; // device rows in the block
    std::uint16_t x = 0;         // header x (already scaled)
    std::int32_t yBase = 0;      // header y of page row 0 (device rows)

    int inkCount() const { return blackOnly ? 1 : 4; }
    InkPlane& plane(int i) { return planes[blackOnly ? 3 : i]; }
    Ink ink(int i) const { return blackOnly ? Ink::Black : kInkOrder[i]; }
};

void SendPlanes(CmykBand& b) {
    if (b.blockRows == 0) return;
    PDEVICE* pdev = b.pdev;
    const int scaleY = b.dpi600 ? 1 : 2;
    const std::uint16_t y = static_cast<std::uint16_t>(b.blockP * scaleY);
    for (int i = 0; i < b.inkCount(); ++i) {
        InkPlane& p = b.plane(i);
        const Ink ink = b.ink(i);
        char method[16] = "\033*b1026.0M";
        method[8] = static_cast<char>('0' + static_cast<int>(ink));
        SendLiteral(pdev, method);
        char cmd[24];
        int len = 0;
        cmd[len++] = '\033';
        cmd[len++] = '*';
        cmd[len++] = 'b';
        len += AppendDecimal(cmd + len, static_cast<std::uint32_t>(p.length + kBlockHeader9Bytes));
        cmd[len++] = 'W';
        PutBytes(pdev, cmd, static_cast<WORD>(len));
        BYTE head[kBlockHeader9Bytes];
        WriteBlockHeader9(head, p.length, b.x, y, static_cast<std::uint8_t>(b.blockRows), static_cast<std::uint16_t>(b.words));
        PutBytes(pdev, head, sizeof head);
        SendData(pdev, p.data.data(), static_cast<std::uint32_t>(p.length));
        InkPlaneBegin(p);
    }
    // The printer's method is now its own: the next PCL row states its method.
    pdev->raster.bLastMethod = 255;
    b.blockRows = 0;
}

int ScreenBand(PDEVICE* pdev) {
    BandBitmap& bm = DeviceBand(pdev);
    const BandGeometry& g = DeviceGeometry(pdev);
    const PaperRecord& rc = DevicePaper(pdev);
    CmykBand b{};
    b.pdev = pdev;
    b.landscape = BandLandscape(pdev);
    b.fourBit = FourBit(pdev);
    b.blackOnly = BlackOnly(pdev);
    b.dpi600 = Dpi600(pdev);
    b.pixels = static_cast<std::uint32_t>(std::max<INT>(b.landscape ? bm.bmHeight : bm.bmWidth, 0));
    const std::uint32_t rows = static_cast<std::uint32_t>(std::max<INT>(b.landscape ? bm.bmWidth : bm.bmHeight, 0));
    b.rowBytes = InkRowBytes(pdev, b.pixels);
    b.words = b.rowBytes / 2;
    const int G = b.dpi600 ? 4 : 2;       // source rows per group
    const int devPerRow = b.dpi600 ? 1 : 2;
    const std::uint32_t devBlock = b.fourBit ? 4 : 16;  // device rows per block
    const std::int32_t E = b.dpi600 ? 100 : 50;
    const std::int32_t m = b.dpi600 ? 16 : 8;
    const bool placed = pdev->mode.wScale >= 100 || g.wPosterTiles > 0;
    const int shift = g.wCoordShift;

    // Work memory of the band: the inks' coded data and codec rows, the
    // black and white rows, the screened rows, the gathered columns.
    const std::size_t inkData = devBlock * InkRowBound(b.rowBytes);
    const std::size_t inkWork = 2 * (b.rowBytes + 2);
    const std::size_t screened = ScreenRowBytes(pdev, b.pixels);
    const std::size_t gathered = b.landscape ? 3u * G * b.pixels : 0;
    const std::size_t total = 4 * (inkData + inkWork) + (G + 1) * static_cast<std::size_t>(b.pixels) + screened + gathered + 16;
    if (total > 0xFFFFFFFFu) return kEngineNoMemory;
    // The block is kept from band to band of the page (a fresh one a band
    // would cost as much as the screening); a wider band takes a larger one.
    PdevEngine& e = pdev->engine;
    if (e.hCmykWork && e.cbCmykWork < total) {
        win::GlobalFree(e.hCmykWork);
        e.hCmykWork = 0;
        e.cbCmykWork = 0;
    }
    if (!e.hCmykWork) {
        e.hCmykWork = win::GlobalAlloc(win::GMEM_MOVEABLE, static_cast<DWORD>(total));
        if (!e.hCmykWork) return kEngineNoMemory;
        e.cbCmykWork = static_cast<DWORD>(total);
    }
    BYTE* const work = static_cast<BYTE*>(win::GlobalLock(e.hCmykWork));
    if (!work) return kEngineNoMemory;
    struct Unlock {
        HANDLE h;
        ~Unlock() { win::GlobalUnlock(h); }
    } unlock{e.hCmykWork};
    BYTE* at = work;
    for (InkPlane& p : b.planes) {
        p.data = {at, inkData};
        at += inkData;
        p.words.work[0] = {at, b.rowBytes + 2};
        p.words.work[1] = {at + b.rowBytes + 2, b.rowBytes + 2};
        at += inkWork;
        InkPlaneBegin(p);
    }
    BYTE* kRows = at;  // G black rows
    at += G * b.pixels;
    BYTE* zeros = at;  // a row without ink
    std::memset(zeros, 0, b.pixels);
    at += b.pixels;
    BYTE* screen = at;
    const std::uint32_t screenRowBytes = b.rowBytes;
    at += screened;
    BYTE* gather = at;

    // Row cursor and the page row number, aligned so that the band starts on
    // a multiple of 16 (8 at 300 dpi) page rows.
    std::int32_t p;
    if (b.landscape) {
        pdev->stream.yCursor = 0;
        const std::int32_t width = placed ? rc.cxPaper : 2 * pdev->page.wPaperWidthDots;
        p = width - rc.xOffset - pdev->stream.xCursor - E;
        const std::int32_t s = SignExtend(Mod(p, m), b.dpi600 ? 4 : 3);
        pdev->stream.xCursor = static_cast<std::int16_t>(pdev->stream.xCursor + s);
        p -= s;
        b.x = static_cast<std::uint16_t>(placed ? (rc.yOffset + pdev->stream.yCursor - E) * static_cast<std::int32_t>(ScaleOf(pdev)) : 0);
    } else {
        pdev->stream.xCursor = 0;
        p = rc.yOffset + pdev->stream.yCursor - E;
        const std::int32_t s = SignExtend(Mod(p, m), b.dpi600 ? 4 : 3);
        pdev->stream.yCursor = static_cast<std::int16_t>(pdev->stream.yCursor - s);
        p -= s;
        b.x = static_cast<std::uint16_t>(placed ? (rc.xOffset + pdev->stream.xCursor - E) * static_cast<std::int32_t>(ScaleOf(pdev)) : 0);
    }
    const bool mirror = IsMirrored(pdev);
    const std::uint32_t stride = bm.bmSegmentIndex ? 3u * bm.bmWidthBytes : static_cast<std::uint32_t>(bm.bmWidthBytes);

    for (std::uint32_t i = 0; i < rows; i += G) {
        const int gRows = static_cast<int>(std::min<std::uint32_t>(G, rows - i));
        BYTE* planes[4][3] = {};
        bool white = true;
        for (int r = 0; r < gRows; ++r) {
            if (!b.landscape) {
                for (int k = 0; k < 3; ++k) planes[r][k] = BandRowPtr(bm, k, static_cast<int>(i) + r);
            } else {
                const INT column = bm.bmWidth - 1 - static_cast<INT>(i) - r;
                BandColumn cols[3];
                BYTE* dest[3];
                for (int k = 0; k < 3; ++k) {
                    cols[k] = BandColumn{BandRowPtr(bm, k, 0) + column, stride, bm.bmScanSegment};
                    dest[k] = planes[r][k] = gather + (3 * r + k) * static_cast<std::size_t>(b.pixels);
                }
                BYTE* const (&d)[3] = reinterpret_cast<BYTE* const (&)[3]>(dest);
                if (!GatherColourColumn(cols, d, b.pixels))
                    for (int k = 0; k < 3; ++k) std::memset(dest[k], 0xFF, b.pixels);
            }
            if (!IsRgbRowsWhite(planes[r][0], planes[r][1], planes[r][2], b.pixels)) white = false;
        }
        if (white) {
            SendPlanes(b);
            p += gRows;
            continue;
        }
        if (b.blockRows == 0) b.blockP = p;
        // Separate; rows past the band's end are no ink.
        const BYTE* ink[4][4];  // [ink C, M, Y, K][row]
        for (int r = 0; r < 4; ++r) {
            if (r >= gRows) {
                for (auto& col : ink) col[r] = zeros;
                continue;
            }
            BYTE* kRow = kRows + r * static_cast<std::size_t>(b.pixels);
            if (b.blackOnly) {
                SeparateBlackOnly(planes[r][0], planes[r][1], planes[r][2], static_cast<int>(b.pixels), mirror);
                ink[3][r] = planes[r][0];
            } else {
                SeparateCmyk(planes[r][0], planes[r][1], planes[r][2], kRow, static_cast<int>(b.pixels), b.fourBit, mirror);
                ink[0][r] = planes[r][0];
                ink[1][r] = planes[r][1];
                ink[2][r] = planes[r][2];
                ink[3][r] = kRow;
            }
        }
        const int devRows = gRows * devPerRow;
        // A block whose header length would pass 16 bits is sent first.
        for (int n = 0; n < b.inkCount(); ++n)
            if (b.plane(n).length + static_cast<std::size_t>(devRows) * InkRowBound(b.rowBytes) + 7 > 0xFFFF) {
                SendPlanes(b);
                b.blockP = p;
                break;
            }
        for (int n = 0; n < b.inkCount(); ++n) {
            const int inkIndex = b.blackOnly ? 3 : n;
            const BYTE* const(&src)[4] = ink[inkIndex];
            if (b.fourBit) {
                static constexpr int kScreenOf[4] = {1, 2, 3, 0};
                ScreenPhase(src, gRows, screen, screenRowBytes, static_cast<int>(b.pixels), p, b.dpi600, kScreenOf[inkIndex]);
            } else {
                ScreenCell4x4(src, screen, screenRowBytes, static_cast<int>(b.pixels), p, b.dpi600);
            }
            for (int r = 0; r < devRows; ++r) {
                const std::span<const BYTE> row{screen + r * static_cast<std::size_t>(screenRowBytes), screenRowBytes};
                // The inks' buffers hold a whole block at the codecs' bounds, so
                // this cannot fail; if it did, the band ends here rather than go
                // out twice (its planes are already separated).
                if (!EncodePlaneRow(b.plane(n), b.ink(n), b.fourBit, row)) {
                    SendPlanes(b);
                    return kEngineSent;
                }
            }
        }
        b.blockRows = static_cast<std::uint16_t>(b.blockRows + devRows);
        p += gRows;
        if (static_cast<std::uint32_t>(Mod(p * devPerRow, static_cast<std::int32_t>(devBlock))) == 0) SendPlanes(b);
    }
    SendPlanes(b);
    // The cursor cache follows the rows sent or skipped.
    const std::int32_t moved = static_cast<std::int32_t>(rows) << shift;
    if (b.landscape) pdev->stream.xCursor = static_cast<std::int16_t>(pdev->stream.xCursor - moved);
    else pdev->stream.yCursor = static_cast<std::int16_t>(pdev->stream.yCursor + moved);
    return kEngineSent;
}

}  // namespace

int ScreenCmykBandPortrait(PDEVICE* pdev) { return ScreenBand(pdev); }
int ScreenCmykBandLandscape(PDEVICE* pdev) { return ScreenBand(pdev); }
int ScreenBlackBandPortrait(PDEVICE* pdev) { return ScreenBand(pdev); }
int ScreenBlackBandLandscape(PDEVICE* pdev) { return ScreenBand(pdev); }

int OutputCmykBand(PDEVICE* pdev) {
    const bool landscape = BandLandscape(pdev);
    if (BlackOnly(pdev)) return landscape ? ScreenBlackBandLandscape(pdev) : ScreenBlackBandPortrait(pdev);
    return landscape ? ScreenCmykBandLandscape(pdev) : ScreenCmykBandPortrait(pdev);
}

}  // namespace morvexa
