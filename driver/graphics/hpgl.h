// HP-GL/2 vector output of MORVEXA.
//
// On a page in vector mode (PDEVICE.page.bHpgl2) figures, pixels and the
// rules of text are not drawn into a band: they go out at once as HP-GL/2
// embedded in the PCL stream. Every HP-GL/2 byte goes through HpglPutBytes,
// which asks the output stream for HP-GL/2 for that one call, so the stream
// switches the printer's language (ESC%0B / ESC%0A) only when it changes.
//
// Units: the page set-up scales P1-P2 so that one user unit is one device
// dot; y goes out as H - y with H the printable height of the page's paper
// record (rcPaper.cyPrintable). All arithmetic on coordinates is 32-bit, so
// points near +-32,767 neither wrap in H - y nor in relative moves.
//
// State that the printer keeps (pen, width, line type, line attributes,
// fill type, user fill pattern, input window, logical operation) is sent only
// when it differs from what was last sent; BeginHpglPage(pdev, 0) at every
// page reset makes every "last sent" value "none", so the first pen and fill
// of each page go out in full.
//
// Figures:
//   - every encoded polyline (PE) ends with ';' before the next mnemonic (in
//     the 8-bit PE form letters are coordinate digits);
//   - a fill command (RR, FP) is sent only for a brush that paints (not
//     hollow), an edge (ER, EP) only for a pen that is not PS_NULL;
//   - an ellipse, arc, pie or chord with an empty box sends nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "driver/core/pdevice.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

using win::INT16;

// ---------------------------------------------------------------------------
// What the vector output reads of a physical pen and brush. The graphics
// entry points hand over their physical objects; PenOf and BrushOf read
// them (hpgl_objects.cpp).

struct HpglPen {
    WORD style = win::PS_SOLID;  // PS_SOLID .. PS_NULL (PS_INSIDEFRAME and unknown: solid)
    std::int16_t width = 1;      // dots; 0 counts as 1
    DWORD color = 0;             // logical RGB
    BYTE join = 0;               // Windows 95 join byte (20h round, 10h miter, 08h bevel)
};

struct HpglBrush {
    WORD style = win::BS_SOLID;  // BS_SOLID, BS_HOLLOW, BS_HATCHED, BS_PATTERN
    DWORD color = 0;             // logical RGB; a colour pattern keeps FFFFFFFFh
    std::int16_t hatch = 0;      // HS_*
    DWORD bkColor = 0;           // the background at realization (hatches on a mono page)
    BYTE rows[8] = {};           // one-bit pattern rows, bit 7 leftmost, 1 = white
    BYTE planes[3][8][8] = {};   // colour pattern: plane values (255 = no ink)
};

// Readers of the graphics part's PhysicalPen / PhysicalBrush. Null gives
// nullopt-like defaults: `present` false.
bool PenOf(const void* physPen, HpglPen& out);
bool BrushOf(const void* physBrush, HpglBrush& out);

// ---------------------------------------------------------------------------
// Numbers and bytes

// One argument of HpglPrintf: an integer (16 or 32 bits), a string or a
// character, typed at the call so a format that asks for the wrong kind
// writes "?" instead of reading garbage.
struct HpglArg {
    enum Kind : BYTE { Int, Str, Chr } kind;
    std::int32_t n = 0;
    const char* s = nullptr;
    template <class T>
        requires std::is_integral_v<T>
    constexpr HpglArg(T v)
        : kind(std::is_same_v<T, char> ? Chr : Int),
          n(std::is_same_v<T, char> ? static_cast<BYTE>(v) : static_cast<std::int32_t>(v)) {}
    constexpr HpglArg(const char* v) : kind(Str), s(v) {}
};

// Formats into `out` (NUL-terminated, at most size - 1 bytes) and returns
// the length. %d decimal; %l and the letter after it a 32-bit decimal; %s;
// %c; %%; %n dots to plotter units (MulDiv32(v, 1016, res)); %m dots to
// millimetres (v = MulDiv32(v, 254000, res) ten-thousandths: [v / 10000] "."
// four digits); %w a line-type pattern length (MulDiv32(v, 2286000, res) +
// 85000, written as %m). Digits between % and the letter are ignored.
int FormatHpgl(char* out, int size, std::int32_t resolution, const char* format,
               std::initializer_list<HpglArg> args);
// Formats and sends it as HP-GL/2; the stream's result (0 / -1).
std::int16_t HpglPrintf(PDEVICE* pdev, const char* format, std::initializer_list<HpglArg> args = {});
// Sends bytes as HP-GL/2.
std::int16_t HpglPutBytes(PDEVICE* pdev, const void* bytes, WORD count);

// One PE number (8-bit form): n = 2v (v >= 0) or 1 - 2v, base 64, least
// significant group first, 63 + g for every group but the last, 191 + g for
// the last. Returns the count written (at most kPeNumberMax).
constexpr int kPeNumberMax = 6;
int EncodePeNumber(std::int32_t v, BYTE* out);
// A point of an encoded polyline: x first, though the caller names y first.
std::int16_t EncodePolylinePoint(PDEVICE* pdev, std::int32_t dy, std::int32_t dx);

// ---------------------------------------------------------------------------
// Job, page and escapes

// The initialisation string (mono or colour); sent once per job after ESC E.
std::int16_t SendHpglInit(PDEVICE* pdev);
// start 1: the page set-up (picture frame, scaling); start 0: the state reset.
std::int16_t BeginHpglPage(PDEVICE* pdev, std::int16_t start);
// Escapes 4096-4109: 4099, 4102, 4104 and 4108 act, the others return 0.
// A null input (or, for 4099, a null output) returns 0.
std::int16_t HandleHpglEscape(PDEVICE* pdev, std::int16_t escape, const void* lpInData, void* lpOutData);
// "TR%d;"
std::int16_t SendHpglTransparency(PDEVICE* pdev, std::int16_t mode);

// The PCL logical operation of a binary raster operation (1..16) before a
// figure: ESC*l#O when it differs from the one last sent, ESC*v1N once per
// page. SendLogicalOperation takes the ternary index itself.
void SendHpglRop2(PDEVICE* pdev, std::int16_t rop2);
void SendLogicalOperation(PDEVICE* pdev, std::int16_t index);
// Ternary index of a binary operation (1..16), 252 for anything else.
std::int16_t Rop2ToRop3Index(std::int16_t rop2);

// ---------------------------------------------------------------------------
// Figures

INT16 HpglOutput(PDEVICE* pdev, INT16 style, INT16 count, win::GPOINT* lpPoints, void* lpPPen, void* lpPBrush,
                 win::DRAWMODE* lpDrawMode, win::GRECT* lpClipRect);
// The same over read pens and brushes (null: none).
INT16 HpglOutputWith(PDEVICE* pdev, INT16 style, INT16 count, const win::GPOINT* points, const HpglPen* pen,
                     const HpglBrush* brush, const win::DRAWMODE* dm, const win::GRECT* clip);
// Rectangle fill of a pattern BitBlt: 1, 0 without a brush.
INT16 HpglRectFill(PDEVICE* pdev, const HpglBrush* brush, const win::GRECT& rect, const win::DRAWMODE* dm);
DWORD HpglPixel(PDEVICE* pdev, INT16 x, INT16 y, DWORD color, win::DRAWMODE* lpDrawMode);

// Pens and fills (hpgl_state.cpp), for the figures and the labels.
void SelectHpglPen(PDEVICE* pdev, const HpglPen& pen, bool closed);
// Area fill protocol: the caller sends the fill command after pass 0 (2 for
// polygons) and once more when pass 1 (3) returns 1.
std::int16_t SelectHpglAreaFill(PDEVICE* pdev, const HpglBrush* brush, const win::DRAWMODE* dm, std::int16_t pass);
// Scan-line fill; ends with "PE".
void SelectHpglFill(PDEVICE* pdev, const HpglBrush* brush, const HpglPen* pen, const win::DRAWMODE* dm);
// Does the brush paint anything (not missing, not hollow)?
bool BrushPaints(const HpglBrush* brush);

// ---------------------------------------------------------------------------
// Labels for rotated device-font text (text output)

// kind 1 height-sized, 2 pitch-sized, 0 only the shade (mono). size is the
// size text of the PCL font selection ("12.00"). escapement in tenths.
void BeginGl2Label(PDEVICE* pdev, std::int16_t kind, const char* size, std::int16_t symbolSet,
                   std::int16_t escapement);
void SendGl2LabelChar(PDEVICE* pdev, BYTE c);
void SetGl2LabelDirection(PDEVICE* pdev, std::int16_t tenths);
// The text rule bar: a filled bar of the four corners (device dots).
void SetGl2TextPen(PDEVICE* pdev, const win::GPOINT (&corners)[4]);
// "AC%d,%d" at (x, H - y).
void SendGl2Anchor(PDEVICE* pdev, std::int16_t x, std::int16_t y);
// v x k / 1000 rounded half away from zero, k in thousandths.
std::int32_t ScaleGl2Value(std::int32_t v, std::int32_t k);
// The SD1 value of a driver symbol-set code, 0 when it has none.
std::int16_t Gl2SymbolSetValue(std::int16_t code);

// ---------------------------------------------------------------------------
// Angles (tables of whole degrees with linear interpolation)

// Angle of the vector (dx, dy) (y up) in tenths of a degree, 0..3599.
std::int16_t VectorAngle(std::int32_t dx, std::int32_t dy);
// 16384 x sine / cosine of an angle in tenths of a degree.
std::int32_t SinTenths(std::int32_t tenths);
std::int32_t CosTenths(std::int32_t tenths);

// ---------------------------------------------------------------------------
// Raster tiles (hpgl_tiles.cpp)

INT16 HpglBitBlt(PDEVICE* pdev, INT16 DestX, INT16 DestY, void* lpSrcDev, INT16 SrcX, INT16 SrcY, INT16 xExt,
                 INT16 yExt, DWORD Rop3, void* lpPBrush, win::DRAWMODE* lpDrawMode, INT16 colourWord);
// The tile's logical operation, or -5 when its bits or the table cannot be
// had (then nothing is left behind).
std::int16_t AddHpglRasterTile(PDEVICE* pdev, const win::GRECT& rect, bool reuse);
void FlushTile(PDEVICE* pdev);
std::int16_t FlushHpglRasterTiles(PDEVICE* pdev);
void FreeHpglRasterTiles(PDEVICE* pdev);

// One tile record of PDEVICE.owned.hTiles. The table grows and shrinks by
// one record (the record holds native pointers, so it is wider than the
// 64 bytes a 16-bit record takes).
struct HpglTile {
    std::int16_t left, top, right, bottom;
    BandBitmap bitmap;   // the tile's bits in the page's band format
    HANDLE hBits;
    std::int16_t use;
    std::int16_t sent;
    std::int16_t rop;
    DWORD size;
};
constexpr WORD kTileRecordSize = sizeof(HpglTile);

}  // namespace morvexa
