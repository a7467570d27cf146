/*
 * Turns a SoftFontSpec into the bytes of a PCL download file. The output is one growing string: an
 * optional font id command, the font descriptor, any junk bytes, then each glyph as a code command
 * followed by its data. An escape command states how many bytes follow it, so data is assembled
 * first and counted from its real size, except where the spec forces another descriptor count.
 * Descriptor and character heads are filled at fixed offsets in zeroed buffers.
 */
#include "tools/fontfiles/pcl_softfont.h"

#include <algorithm>

namespace kit::fontfiles {
namespace {

// Overwrites two bytes in place, high byte first; the string must already reach past at + 1, since
// nothing here grows it.
void be16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v >> 8);
    out[at + 1] = static_cast<char>(v & 0xFF);
}

// The largest count a PCL value carries, and the blocks a bitmap too big for
// one goes in.
constexpr std::size_t kMaxCount = 32767;
// Leaves room for the 16-byte character head: 16384 + 16 = 16400, well under kMaxCount.
constexpr std::size_t kBigGlyphBlock = 16384;

// For example, escape('(', 's', 18, 'W') gives ESC ( s 18 W, which announces 18 data bytes.
std::string escape(char group, char kind, long value, char command) {
    return std::string("\x1B") + group + kind + std::to_string(value) + command;
}

}  // namespace

// The counter is an int so that a last code of 255 ends the loop. Code 65 gives a width of 6 + 65
// % 17 = 20 dots and an advance of 22 x 4 = 88 quarter dots. The raster stays empty, which makes
// build_soft_font fill the rectangle.
std::vector<SoftFontGlyph> rectangle_glyphs(std::uint8_t first, std::uint8_t last, std::uint16_t height) {
    std::vector<SoftFontGlyph> glyphs;
    for (int c = first; c <= last; ++c) {
        SoftFontGlyph g;
        g.code = static_cast<std::uint8_t>(c);
        g.width = static_cast<std::uint16_t>(6 + c % 17);
        g.height = height;
        g.top = static_cast<std::int16_t>(height);
        g.delta_x = static_cast<std::int16_t>((g.width + 2) * 4);
        glyphs.push_back(g);
    }
    return glyphs;
}

std::string build_soft_font(const SoftFontSpec& spec) {
    std::string out;
    if (spec.font_id) out += "\x1B*c" + std::to_string(*spec.font_id) + "D";
    // The descriptor as written: at least the 64 bytes it has fields for, cut
    // to the stated size afterwards (a short descriptor loses its tail).
    std::string d(std::max<std::size_t>(spec.descriptor_size, 127), '\0');
    be16(d, 0, spec.descriptor_size);
    d[2] = static_cast<char>(spec.header_format);
    d[3] = static_cast<char>(spec.font_type);
    be16(d, 6, spec.baseline);
    be16(d, 8, spec.cell_width);
    be16(d, 10, spec.cell_height);
    d[12] = static_cast<char>(spec.orientation);
    d[13] = static_cast<char>(spec.spacing);
    be16(d, 14, spec.symbol_set);
    be16(d, 16, spec.pitch);
    be16(d, 18, spec.height);
    d[23] = static_cast<char>(spec.style);
    d[24] = static_cast<char>(spec.stroke_weight);
    d[25] = static_cast<char>(spec.typeface);
    be16(d, 36, spec.first_code);
    be16(d, 38, spec.last_code);
    // Both lengths are capped at 16, so the replacement keeps the buffer's length and later
    // offsets do not shift.
    d.replace(48, std::min<std::size_t>(spec.name.size(), 16), spec.name.substr(0, 16));
    // The resolution ends at byte 67, where the notice would begin, so a descriptor carries one or
    // the other.
    if (spec.header_format == 20) {
        be16(d, 64, spec.resolution);
        be16(d, 66, spec.resolution);
    } else {
        d.replace(67, std::min<std::size_t>(spec.notice.size(), 60), spec.notice.substr(0, 60));
    }
    // A size of 64 drops both the resolution and the notice; 68 keeps the resolution.
    d.resize(spec.descriptor_size);
    out += escape(')', 's', static_cast<long>(spec.stated_descriptor_bytes.value_or(spec.descriptor_size)), 'W') + d;
    out += spec.junk;
    for (const SoftFontGlyph& g : spec.glyphs) {
        if (!g.components.empty()) {
            // Class 4: the component count at 6, six bytes per component from 8
            // (its code, then its x and y offsets).
            std::string compound(8, '\0');
            compound[0] = 10;
            compound[2] = 2;
            compound[3] = 4;
            compound[6] = static_cast<char>(g.components.size());
            for (std::uint16_t part : g.components) {
                std::string c(6, '\0');
                be16(c, 0, part);
                compound += c;
            }
            out += "\x1B*c" + std::to_string(g.code) + "E";
            out += escape('(', 's', static_cast<long>(compound.size()), 'W') + compound;
            continue;
        }
        // A width of 20 takes 3 bytes a row and leaves 4 spare bits, so the last byte of each row
        // becomes 0xF0.
        const std::size_t row = (g.width + 7u) / 8u;
        std::string raster = g.raster;
        if (raster.empty()) {
            raster.assign(row * g.height, '\xFF');
            // Clear the bits past the width in each row's last byte.
            const unsigned spare = static_cast<unsigned>(row * 8 - g.width);
            if (spare != 0) {
                for (std::size_t y = 0; y < g.height; ++y) raster[y * row + row - 1] = static_cast<char>(0xFF << spare);
            }
        }
        std::string head(16, '\0');
        head[0] = 4;   // format
        head[1] = 0;   // not a continuation
        head[2] = 14;  // descriptor size
        head[3] = 1;   // bitmap class
        head[4] = static_cast<char>(g.orientation);
        be16(head, 6, static_cast<std::uint16_t>(g.left));
        be16(head, 8, static_cast<std::uint16_t>(g.top));
        be16(head, 10, g.width);
        be16(head, 12, g.height);
        be16(head, 14, static_cast<std::uint16_t>(g.delta_x));
        out += "\x1B*c" + std::to_string(g.code) + "E";
        std::size_t block = spec.block_bytes;
        // A raster of 32751 bytes still fits one command with its head (32767); one byte more
        // switches to blocks.
        if (block == 0) block = 16 + raster.size() > kMaxCount ? kBigGlyphBlock : raster.size();
        const std::size_t first = std::min(block, raster.size());
        out += escape('(', 's', static_cast<long>(16 + first), 'W') + head + raster.substr(0, first);
        // Later blocks carry a 2-byte head with the continuation flag set. A raster of 40000 bytes
        // goes out as 16384, 16384 and 7232, under counts of 16400, 16386 and 7234.
        for (std::size_t at = first; at < raster.size(); at += block) {
            const std::string part = raster.substr(at, block);
            out += escape('(', 's', static_cast<long>(2 + part.size()), 'W') + std::string("\x04\x01", 2) + part;
        }
    }
    return out;
}

}  // namespace kit::fontfiles
