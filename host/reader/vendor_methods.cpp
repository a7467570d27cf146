// Decoders of the printer's own methods 1026, 1027 and 2048 (see
// vendor_methods.h), registered with the reader's method table.
#include "host/reader/vendor_methods.h"

#include "host/reader/printer_frame.h"
#include "host/reader/raster.h"

#include <string>

namespace reader {

bool decode_word_row(ByteSpan d, std::size_t& k, std::size_t words, const std::vector<std::uint8_t>* seed,
                     std::vector<std::uint8_t>& row) {
    row.clear();
    while (row.size() < 2 * words) {
        if (d.size() - k < 2) return false;
        const std::uint8_t b0 = d[k], b1 = d[k + 1];
        k += 2;
        std::size_t n = 0;
        if (b0 < 0x80) {  // literal: BE16 N * 16
            const unsigned v = unsigned(b0) << 8 | b1;
            if (v & 15) return false;
            n = v >> 4;
            if (d.size() - k < 2 * n) return false;
            row.insert(row.end(), d.begin() + long(k), d.begin() + long(k + 2 * n));
            k += 2 * n;
        } else if (b0 < 0xA0) {  // N copies of a word
            n = std::size_t(b0 - 0x80) << 8 | b1;
            if (d.size() - k < 2) return false;
            for (std::size_t i = 0; i < n; ++i) row.insert(row.end(), {d[k], d[k + 1]});
            k += 2;
        } else if (b0 < 0xC0) {  // N words of one nibble
            const std::uint8_t nib = std::uint8_t((b0 - 0xA0) >> 1);
            n = std::size_t(b0 & 1) << 8 | b1;
            row.insert(row.end(), 2 * n, std::uint8_t(nib << 4 | nib));
        } else if (b0 < 0xE0) {  // N words of one byte
            n = b0 - 0xC0u;
            row.insert(row.end(), 2 * n, b1);
        } else {  // N words from the seed
            n = std::size_t(b0 - 0xE0) << 8 | b1;
            if (!seed || seed->size() < row.size() + 2 * n) return false;
            const std::size_t at = row.size();
            row.insert(row.end(), seed->begin() + long(at), seed->begin() + long(at + 2 * n));
        }
        if (n == 0) return false;
    }
    return row.size() == 2 * words;
}

namespace {

unsigned be16(ByteSpan d, std::size_t at) { return unsigned(d[at]) << 8 | d[at + 1]; }

void fail(TransferContext& ctx, std::size_t at, std::string message) {
    ctx.failed = true;
    ctx.error.offset = ctx.data_offset + at;
    ctx.error.command_offset = ctx.data_offset;
    ctx.error.message = std::move(message);
}

// The 1/6-inch edge in page pixels at the raster resolution.
int edge(const TransferContext& ctx) { return ctx.resolution >= 600 ? 100 : 50; }

// Paints the page pixels of one frame pixel (along, down from the paper's edges).
void paint_frame_pixel(TransferContext& ctx, const PrinterFrame& f, long along, long down, std::uint8_t r,
                       std::uint8_t g, std::uint8_t b) {
    const PagePoint p = frame_to_page(f, along, down);
    const long k = page_pixels_per_frame_pixel(f);
    for (long dy = 0; dy < k; ++dy)
        for (long dx = 0; dx < k; ++dx) ctx.paint(p.x + dx, p.y + dy, r, g, b);
}

// 1026 / 1027: blocks back to back, bit t of row r at printer (x + t, y + r).
void decode_mono_blocks(TransferContext& ctx, bool ras1200) {
    const ByteSpan d = ctx.data;
    const int ex = ras1200 ? 200 : edge(ctx), ey = edge(ctx), left = ras1200 ? 40 : ctx.resolution >= 600 ? 20 : 10;
    // Rows are 600-dpi rows in the 1200-dpi mode, whose columns are halved.
    const PrinterFrame frame = printer_frame(ctx, ras1200 ? 600 : ctx.resolution);
    std::size_t k = 0;
    std::vector<std::uint8_t> prev, cur;
    while (k < d.size()) {
        if (d.size() - k < 9) return fail(ctx, k, "block header cut by the end of the transfer");
        const std::size_t end = k + 2 + be16(d, k);
        if (end > d.size() || end < k + 9) return fail(ctx, k, "block length outside the transfer");
        const unsigned x = be16(d, k + 2), y = be16(d, k + 4), rows = d[k + 6], words = be16(d, k + 7);
        std::size_t p = k + 9;
        for (unsigned r = 0; r < rows; ++r) {
            if (!decode_word_row(d.first(end), p, words, r ? &prev : nullptr, cur))
                return fail(ctx, p, "malformed word-codec row");
            for (unsigned t = 0; t < 16 * words; ++t)
                if (cur[t / 8] & (0x80 >> (t % 8))) {
                    // Printer positions count from 1/6 inch (and the left
                    // reference) inside the paper's edges.
                    const long px = long(x + t) + ex - left, py = long(y + r) + ey;
                    paint_frame_pixel(ctx, frame, ras1200 ? px / 2 : px, py, 0, 0, 0);
                }
            prev.swap(cur);
        }
        if (p != end) return fail(ctx, p, "block rows end before the block");
        k = end;
    }
}

void decode_1026(TransferContext& ctx) { decode_mono_blocks(ctx, false); }
void decode_1027(TransferContext& ctx) { decode_mono_blocks(ctx, true); }

// 2048: one block of three planes; a bit of 1 is a channel at full light.
void decode_2048(TransferContext& ctx) {
    const ByteSpan d = ctx.data;
    if (d.size() < 13 || be16(d, 0) != d.size() - 2) return fail(ctx, 0, "method-2048 block length");
    const unsigned x = be16(d, 2), y = be16(d, 4), rows = d[6], words = be16(d, 7);
    const std::size_t off[4] = {13, 9 + std::size_t(be16(d, 9)), 9 + std::size_t(be16(d, 11)), d.size()};
    std::vector<std::vector<std::uint8_t>> planes[3];
    for (int k = 0; k < 3; ++k) {
        if (off[k] > off[k + 1]) return fail(ctx, 9, "method-2048 plane offsets out of order");
        std::size_t p = off[k];
        for (unsigned r = 0; r < rows; ++r) {
            std::vector<std::uint8_t> row;
            if (!decode_word_row(d.first(off[k + 1]), p, words, r ? &planes[k].back() : nullptr, row))
                return fail(ctx, p, "malformed method-2048 row");
            planes[k].push_back(std::move(row));
        }
        if (p != off[k + 1]) return fail(ctx, p, "method-2048 plane ends early");
    }
    const PrinterFrame frame = printer_frame(ctx, ctx.resolution);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned t = 0; t < 16 * words; ++t) {
            const auto bit = [&](int k) { return (planes[k][r][t / 8] & (0x80 >> (t % 8))) ? 255 : 0; };
            const int red = bit(0), green = bit(1), blue = bit(2);
            if (red & green & blue) continue;
            // x is the cursor's along the row (from the printable origin),
            // y the page row from 1/6 inch inside the paper's edge.
            const long along = long(x + t) + (ctx.landscape ? frame.y_offset : frame.x_offset);
            paint_frame_pixel(ctx, frame, along, long(y + r) + edge(ctx), std::uint8_t(red), std::uint8_t(green),
                              std::uint8_t(blue));
        }
}

const RasterMethodRegistrar kMethods[] = {
    RasterMethodRegistrar({"1026", "word blocks", nullptr, decode_1026, true, true}),
    RasterMethodRegistrar({"1027", "word blocks, 1200 dpi", nullptr, decode_1027, true, true}),
    RasterMethodRegistrar({"2048", "three one-bit planes", nullptr, decode_2048, false, true}),
};

}  // namespace
}  // namespace reader
