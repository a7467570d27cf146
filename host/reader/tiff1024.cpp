// Method 1024: an embedded TIFF image in one transfer, as the driver's
// direct-raster road sends its 8-bit grey bands. The image is placed at the
// cursor, one TIFF pixel over units / x-resolution page pixels. Only the form
// the printer takes is read: big-endian, 8-bit grey, uncompressed, one
// sample, chunky, in strips; anything else is a read error.
#include <algorithm>
#include <cmath>
#include <string>

#include "host/reader/raster.h"

namespace reader {
namespace {

// Walks the TIFF header, directory and strip tables, then sends each grey sample to ctx.paint as a
// square of page pixels. Positions inside the TIFF count from the start of the transfer, and Fail
// turns them into job offsets. The two byte readers check no bounds, so every use of them comes
// after a size test. Nothing is kept between transfers, and the seeds are not touched.
std::uint32_t Be16(ByteSpan d, std::size_t at) { return (std::uint32_t(d[at]) << 8) | d[at + 1]; }
std::uint32_t Be32(ByteSpan d, std::size_t at) { return (Be16(d, at) << 16) | Be16(d, at + 2); }

void Fail(TransferContext& ctx, std::size_t at, std::string message) {
    ctx.failed = true;
    ctx.error.offset = ctx.data_offset + at;
    ctx.error.command_offset = ctx.data_offset;
    ctx.error.message = "TIFF: " + std::move(message);
}

void DecodeTiff(TransferContext& ctx) {
    const ByteSpan d = ctx.data;
    if (d.size() < 8 || d[0] != 'M' || d[1] != 'M' || Be16(d, 2) != 42) return Fail(ctx, 0, "not a big-endian TIFF");
    const std::uint32_t ifd = Be32(d, 4);
    // Subtracting from the size avoids a wrap: ifd + 2 would overflow 32 bits for an ifd of
    // 0xFFFFFFFF and pass the test.
    if (ifd > d.size() || d.size() - ifd < 2) return Fail(ctx, 4, "directory outside the data");
    const std::uint32_t entries = Be16(d, ifd);
    if (entries == 0 || (d.size() - ifd - 2) / 12 < entries) return Fail(ctx, ifd, "directory cut short");
    std::uint32_t width = 0, height = 0, bits = 0, compression = 1, photometric = 1, samples = 1, planar = 1;
    std::uint32_t rowsPerStrip = 0xFFFFFFFF, xres = 300;
    std::uint32_t offCount = 0, offValue = 0, cntCount = 0, cntValue = 0;
    std::uint32_t offType = 4, cntType = 4;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t e = ifd + 2 + 12 * std::size_t{i};
        const std::uint32_t tag = Be16(d, e), type = Be16(d, e + 2), count = Be32(d, e + 4);
        // A 16-bit value (type 3) fills only the first two bytes of the four-byte field; reading
        // all four would turn a width of 640 into 640 * 65536.
        const std::uint32_t value = type == 3 ? Be16(d, e + 8) : Be32(d, e + 8);
        switch (tag) {
        case 0x100: width = value; break;
        case 0x101: height = value; break;
        case 0x102: bits = value; break;
        case 0x103: compression = value; break;
        case 0x106: photometric = value; break;
        case 0x111: offCount = count; offValue = value; offType = type; break;
        case 0x115: samples = value; break;
        case 0x116: rowsPerStrip = value; break;
        case 0x117: cntCount = count; cntValue = value; cntType = type; break;
        case 0x11A:
            // The entry holds the position of a numerator and denominator, so 600/1 gives 600. The
            // size is at least 8 here, so the subtraction cannot wrap. A bad position or a zero
            // denominator leaves 300 in place.
            if (value <= d.size() - 8 && Be32(d, value + 4) != 0) xres = Be32(d, value) / Be32(d, value + 4);
            break;
        case 0x11C: planar = value; break;
        default: break;
        }
    }
    if (bits != 8 || compression != 1 || samples != 1 || planar != 1 || photometric > 1)
        return Fail(ctx, ifd, "only 8-bit grey, uncompressed, one sample is printed");
    if (width == 0 || height == 0 || width > 65535 || height > 65535) return Fail(ctx, ifd, "image size out of range");
    if (offCount == 0 || offCount != cntCount || offType != 4 || cntType != 4) return Fail(ctx, ifd, "strip tables do not match");
    if (rowsPerStrip == 0) return Fail(ctx, ifd, "no rows per strip");
    // The clamp makes the default 0xFFFFFFFF mean one strip for the whole image. The division
    // rounds up: 100 rows at 32 per strip give (100 + 31) / 32 = 4 strips, the last with 4 rows.
    const std::uint64_t strips = (std::uint64_t{height} + std::min(rowsPerStrip, height) - 1) / std::min(rowsPerStrip, height);
    if (strips != offCount) return Fail(ctx, ifd, "strip count does not cover the image");
    auto tableEntry = [&](std::uint32_t count, std::uint32_t value, std::uint32_t i, std::uint32_t& out) {
        // A table of one entry fits in the directory field itself, so the value is the entry and
        // not the position of a table.
        if (count == 1) {
            out = value;
            return true;
        }
        if (value > d.size() || (d.size() - value) / 4 < count) return false;
        out = Be32(d, value + 4 * std::size_t{i});
        return true;
    };
    const double k = xres ? static_cast<double>(ctx.units) / xres : 1.0;
    // With 600 units and a resolution of 300, each sample covers 2 by 2 pixels; a finer image
    // still paints one pixel per sample.
    const long cells = std::max(1L, std::lround(k));
    std::uint32_t row = 0;
    for (std::uint32_t s = 0; s < offCount && row < height; ++s) {
        std::uint32_t off = 0, cnt = 0;
        if (!tableEntry(offCount, offValue, s, off) || !tableEntry(cntCount, cntValue, s, cnt))
            return Fail(ctx, ifd, "strip table outside the data");
        if (off > d.size() || d.size() - off < cnt) return Fail(ctx, off, "strip outside the data");
        const std::uint32_t rows = std::min(height - row, std::min(rowsPerStrip, height));
        // This equality keeps the sample index below inside the strip. Strips are checked one at a
        // time, so those before a failing one are already painted.
        if (std::uint64_t{cnt} != std::uint64_t{rows} * width) return Fail(ctx, off, "strip size does not match its rows");
        for (std::uint32_t r = 0; r < rows; ++r, ++row)
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t v = d[off + std::size_t{r} * width + x];
                // Photometric 0 stores white as 0, so a stored 0 is painted as 255.
                if (photometric == 0) v = static_cast<std::uint8_t>(255 - v);
                // Each position is rounded from the cursor, not from the previous pixel, so
                // rounding errors do not add up along a row.
                const long px = std::lround(ctx.cursor_x + x * k), py = std::lround(ctx.cursor_y + row * k);
                for (long dy = 0; dy < cells; ++dy)
                    for (long dx = 0; dx < cells; ++dx) ctx.paint(px + dx, py + dy, v, v, v);
            }
    }
}

const RasterMethodRegistrar kTiff({"1024", "embedded TIFF", nullptr, &DecodeTiff, false, true});

}  // namespace
}  // namespace reader
