// The PCL raster commands as the band engines send them, the cursor moves
// between rows and segments, and the row helpers every engine shares.
#include <algorithm>
#include <cstring>

#include "driver/core/stream.h"
#include "driver/graphics/codec.h"
#include "driver/graphics/engine_internal.h"
#include "driver/graphics/engines.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

// Bit reversal of one byte.
constexpr BYTE ReverseBits(BYTE b) {
    // Nibbles are swapped first, then bit pairs, then single neighbours: 0x01 becomes 0x10, then
    // 0x40, then 0x80.
    b = static_cast<BYTE>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<BYTE>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<BYTE>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Being constexpr, the table is filled at compile time, so mirroring a row costs one lookup per
// byte.
struct BitReverseTable {
    BYTE t[256];
    constexpr BitReverseTable() : t{} {
        for (int i = 0; i < 256; ++i) t[i] = ReverseBits(static_cast<BYTE>(i));
    }
};
constexpr BitReverseTable kReverse;

// ESC*b<m>m<n><term> or ESC*b<n><term>.
void SendRowCommand(PDEVICE* pdev, int method, std::uint32_t count, char term) {
    // The longest command takes 25 bytes: ESC*b, two numbers of at most 10 digits, 'm' and the
    // terminator.
    char buf[40];
    int len = 0;
    buf[len++] = '\033';
    buf[len++] = '*';
    buf[len++] = 'b';
    // The printer keeps the compression method between rows, so it is sent just when it changes:
    // ESC*b3m12W may be followed by plain ESC*b7W. bLastMethod must therefore match what the
    // printer last received.
    if (method != pdev->raster.bLastMethod) {
        pdev->raster.bLastMethod = static_cast<BYTE>(method);
        len += AppendDecimal(buf + len, method);
        buf[len++] = 'm';
    }
    len += AppendDecimal(buf + len, count);
    buf[len++] = term;
    PutBytes(pdev, buf, static_cast<WORD>(len));
}

}  // namespace

// Digits are produced lowest first and copied back in reverse. The do-while makes 0 come out as
// "0". No terminator is written; the return value is the length, at most 10.
int AppendDecimal(char* out, std::uint32_t v) {
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

void SendLiteral(PDEVICE* pdev, const char* text) { PutBytes(pdev, text, static_cast<WORD>(std::strlen(text))); }

void SendData(PDEVICE* pdev, const BYTE* data, std::uint32_t count) {
    while (count) {
        // PutBytes takes a 16-bit count, so long data goes out in pieces: 70000 bytes become
        // 32768, 32768 and 4464.
        const WORD part = static_cast<WORD>(std::min<std::uint32_t>(count, 0x8000));
        PutBytes(pdev, data, part);
        data += part;
        count -= part;
    }
}

// xCursor is updated together with each command so that it follows the printer's position. PCL
// reads a signed number as a relative move, so absolute values must not be negative.
void MoveCursorX(PDEVICE* pdev, std::int16_t value, bool relative) {
    if (relative) {
        pdev->stream.xCursor = static_cast<std::int16_t>(pdev->stream.xCursor + value);
        SendEscapeSigned(pdev, '*', 'p', 'X', value);
    } else {
        pdev->stream.xCursor = value;
        SendEscape(pdev, '*', 'p', 'X', value);
    }
}

void MoveCursorY(PDEVICE* pdev, std::int16_t value, bool relative) {
    if (relative) {
        pdev->stream.yCursor = static_cast<std::int16_t>(pdev->stream.yCursor + value);
        SendEscapeSigned(pdev, '*', 'p', 'Y', value);
    } else {
        pdev->stream.yCursor = value;
        SendEscape(pdev, '*', 'p', 'Y', value);
    }
}

void StartRaster(PDEVICE* pdev, std::int16_t width) {
    // SendRasterRow calls this for every row; the flag lets one start command through until
    // EndRaster clears it.
    if (pdev->raster.bRasterStarted) return;
    pdev->raster.bRasterStarted = 1;
    // EndRaster leaves wRasterWidth alone, so a later block of the same width takes the short form
    // below.
    if (pdev->page.bHpgl2 && width != pdev->raster.wRasterWidth) {
        pdev->raster.wRasterWidth = width;
        char buf[24];
        int len = 0;
        buf[len++] = '\033';
        buf[len++] = '*';
        buf[len++] = 'r';
        // The unsigned cast keeps a width above 32767 from being sign-extended into a ten-digit
        // number.
        len += AppendDecimal(buf + len, static_cast<std::uint16_t>(width));
        std::memcpy(buf + len, "s1A", 3);
        len += 3;
        PutBytes(pdev, buf, static_cast<WORD>(len));
    } else {
        SendLiteral(pdev, "\033*r1A");
    }
}

// The order is fixed: the printer takes the `count` bytes right after the 'W' as row data, so
// nothing may be sent between the command and the data.
void SendRasterRow(PDEVICE* pdev, int method, const BYTE* row, std::uint32_t count) {
    StartRaster(pdev, static_cast<std::int16_t>(DeviceBand(pdev).bmWidth));
    SendRowCommand(pdev, method, count, 'W');
    SendData(pdev, row, count);
}

// Unlike SendRasterRow this neither starts raster graphics nor sends data; the caller does both.
void SendRowHead(PDEVICE* pdev, int method, std::uint32_t count, char term) {
    SendRowCommand(pdev, method, count, term);
}

void EndRaster(PDEVICE* pdev) {
    if (!pdev->raster.bRasterStarted) return;
    SendLiteral(pdev, "\033*rB");
    pdev->raster.bRasterStarted = 0;
}

bool IsMirrored(const PDEVICE* pdev) { return pdev->page.wMediaType == 256; }

void ReverseRowBits(BYTE* row, std::uint32_t count) {
    // An empty row must leave here, as the end pointer below would fall before the row.
    if (count == 0) return;
    BYTE* a = row;
    BYTE* b = row + count - 1;
    // The outer bytes trade places with their bits reversed, so {0x01, 0x02} becomes {0x40, 0x80};
    // an odd count leaves a middle byte for the last line.
    while (a < b) {
        const BYTE t = kReverse.t[*a];
        *a++ = kReverse.t[*b];
        *b-- = t;
    }
    if (a == b) *a = kReverse.t[*a];
}

void MirrorRow(PDEVICE* pdev, BYTE* row, std::uint32_t count) {
    // A poster tile printed one page per sheet mirrors over the tile, not the
    // whole band row.
    if (pdev->page.wPagesPerSheet == 1 && DeviceGeometry(pdev).wPosterTiles > 0) {
        const BandGeometry& g = DeviceGeometry(pdev);
        const std::int32_t tile = pdev->wMagic == kMagicLandscape ? g.wTileHeight : g.wTileWidth;
        // Dots are rounded up to bytes, so a tile of 301 dots mirrors 38. A negative size is
        // raised to 0 before the unsigned cast.
        const std::uint32_t n = static_cast<std::uint32_t>(std::max<std::int32_t>(tile + 7, 0) / 8);
        count = std::min(count, n);
    }
    ReverseRowBits(row, count);
}

void ResetRowCursor(PDEVICE* pdev, bool landscape) {
    std::int16_t& along = landscape ? pdev->stream.yCursor : pdev->stream.xCursor;
    if (along == 0) return;
    // In this case just the tracked position is zeroed and no command is sent, so later moves
    // count from where the printer's cursor stands.
    if (IsMirrored(pdev) && pdev->page.wPagesPerSheet == 1 && pdev->mode.wScale < 100 && DeviceGeometry(pdev).wPosterTiles == 0) {
        along = 0;
        return;
    }
    if (landscape) MoveCursorY(pdev, 0, false);
    else MoveCursorX(pdev, 0, false);
}

// The sign of `length` picks the coding: negative means PackBits over -length bytes, otherwise the
// row goes out as replacement delta or unencoded. The magnitude must not exceed seedRow, which
// bounds both `out` and the copies.
void SendMonoRow(PDEVICE* pdev, BYTE* row, int length) {
    BYTE* seed = pdev->seedRow;
    BYTE out[ReplacementDeltaRowBound(sizeof pdev->seedRow)];
    static_assert(PackBitsBound(sizeof pdev->seedRow) <= sizeof out);
    if (length < 0) {
        const std::size_t n = static_cast<std::size_t>(-length);
        const std::size_t coded = PackBitsEncode({row, n}, {out, sizeof out});
        SendRasterRow(pdev, kMethodPackBits, out, static_cast<std::uint32_t>(coded));
        std::memcpy(seed, row, n);
        return;
    }
    const std::size_t n = static_cast<std::size_t>(length);
    const int method = ChooseRowMethod({row, n}, {seed, n}, kMethodReplacementDelta);
    if (method == kMethodReplacementDelta) {
        const std::size_t coded = EncodeReplacementDeltaRow({seed, n}, {row, n}, {out, sizeof out});
        SendRasterRow(pdev, kMethodReplacementDelta, out, static_cast<std::uint32_t>(coded));
    } else {
        SendRasterRow(pdev, kMethodUnencoded, row, static_cast<std::uint32_t>(n));
    }
    // The seed becomes the row just sent, whichever method carried it, because the next delta row
    // is coded against it. Copying before encoding would compare the row with itself.
    std::memcpy(seed, row, n);
}

void ShowNotEnoughMemory() {
    win::MessageBox(0, "Not enough memory", "Warning", win::MB_SYSTEMMODAL | win::MB_ICONHAND | win::MB_OK);
}

}  // namespace morvexa
