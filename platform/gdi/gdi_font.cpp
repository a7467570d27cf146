/*
 * Turns a LOGFONT into one contiguous raster-font image. The registry's raster face is tried
 * first, and the engine's rasterised glyphs are the fallback; the winner is converted to the
 * version the destination takes, and any ink table goes on last. The caller then puts the bytes in
 * a global block. Only there can the bits pointer be set and a FONTINFO pointer be traced back to
 * its image, since both look the block up by address.
 */
#include "platform/gdi/gdi_font.h"

#include "platform/gdi/engine.h"
#include "platform/gdi/font_files.h"
#include "platform/gdi/font_registry.h"
#include "platform/kernel/memory.h"

#include <algorithm>
#include <cstring>

namespace win::gdifont {
namespace {

// Columns x0 .. x0 + width and rows y0 .. y0 + rows (from the origin and
// the cell's top) of one glyph as column strips of those rows: the engine's
// bitmap placed at its bearing and the baseline, cut to that box.
void strips_of(const engine::Glyph& g, int x0, int width, int y0, int rows, int ascent, std::vector<BYTE>& out) {
    // Strips are 8 pixels wide and stored one after another, each with one byte per row. With
    // width 10 and rows 16 there are 2 strips in 32 bytes, and pixel (9, 3) is bit 40h of byte 1 x
    // 16 + 3 = 19.
    const int strips = (width + 7) / 8;
    out.assign(static_cast<std::size_t>(strips) * rows, 0);
    const int rb = (g.width + 7) / 8;
    for (int gy = 0; gy < g.rows; ++gy) {
        // g.top counts up from the baseline and y counts down from y0: with ascent 12, top 9 and
        // y0 0, the bitmap's first row lands on row 3.
        const int y = ascent - g.top + gy - y0;
        if (y < 0 || y >= rows) continue;
        for (int gx = 0; gx < g.width; ++gx) {
            if (!((g.bits[static_cast<std::size_t>(gy) * rb + gx / 8] >> (7 - gx % 8)) & 1)) continue;
            const int x = g.left + gx - x0;
            if (x < 0 || x >= width) continue;
            out[static_cast<std::size_t>(x / 8) * rows + y] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
}

}  // namespace

std::vector<BYTE> engine_image(const LOGFONT& lf, int resolution, std::vector<BYTE>* ink) {
    engine::ResolutionScope at(resolution);
    BYTE font[kEngineFontSize];
    if (!ENGINEREALIZEFONT(&lf, nullptr, font)) return {};
    FNTHEADER30 h{};
    h.dfVersion = FNT_VERSION_30;
    std::memcpy(h.dfCopyright, "GDI", 3);
    std::memcpy(&h.info, font, sizeof h.info);
    FONTINFO& fi = h.info;
    char face[33] = {};
    std::memcpy(face, font + 60, 32);
    // Both ends are included, so 32..255 gives 224 cells; the BYTE fields widen to int, so 0..255
    // gives 256 without wrapping.
    const int count = fi.dfLastChar - fi.dfFirstChar + 1;
    std::vector<fontfile::FntCell> cells(static_cast<std::size_t>(count));
    std::vector<engine::Glyph> glyphs(static_cast<std::size_t>(count));
    // The rows every glyph's ink fits in, from the cell's top.
    int top = 0, bottom = fi.dfPixHeight;
    // This pass must finish before any ink strips are cut, because all boxes share one row range.
    // The range starts as the cell and only grows: with ascent 12, a glyph whose top is 14 moves
    // `top` to -2.
    for (int i = 0; i < count; ++i) {
        engine::Glyph& g = glyphs[i];
        // A glyph the engine cannot supply still takes its slot, so index i stays character
        // dfFirstChar + i.
        if (!engine::glyph(font, static_cast<WORD>(fi.dfFirstChar + i), g)) g = engine::Glyph{};
        if (g.rows > 0) {
            top = std::min(top, fi.dfAscent - g.top);
            bottom = std::max(bottom, fi.dfAscent - g.top + g.rows);
        }
    }
    std::vector<fontfile::FntInkBox> boxes(ink ? static_cast<std::size_t>(count) : 0);
    int max_width = 0;
    bool one_width = true;
    for (int i = 0; i < count; ++i) {
        const engine::Glyph& g = glyphs[i];
        // A negative advance becomes a zero-width cell, and the upper limit keeps the width within
        // a signed 16-bit value.
        cells[i].width = std::clamp(g.advance, 0, 0x7FFF);
        strips_of(g, 0, cells[i].width, 0, fi.dfPixHeight, fi.dfAscent, cells[i].strips);
        // Ink the cell cuts off keeps the glyph's whole box in the table.
        const bool across = g.left < 0 || g.left + g.width > cells[i].width;
        const bool down = fi.dfAscent - g.top < 0 || fi.dfAscent - g.top + g.rows > fi.dfPixHeight;
        if (ink && g.width > 0 && g.rows > 0 && (across || down)) {
            boxes[i].left = g.left;
            boxes[i].width = g.width;
            // Starting at g.left puts the first bitmap column in column 0, so ink left of the
            // origin is kept.
            strips_of(g, g.left, g.width, top, bottom - top, fi.dfAscent, boxes[i].strips);
        }
        max_width = std::max(max_width, cells[i].width);
        one_width = one_width && cells[i].width == cells[0].width;
    }
    // The engine font is needed until the last glyph is fetched; what follows uses the copied
    // header and glyphs.
    ENGINEDELETEFONT(font);
    fi.dfType = 0;
    fi.dfMaxWidth = static_cast<WORD>(max_width);
    fi.dfWidthBytes = 0;
    // A fixed-pitch image advances by its cells: the width the layout of a
    // fixed-pitch font takes must be the one its glyphs have.
    if (fi.dfPixWidth && one_width && count > 0) fi.dfPixWidth = fi.dfAvgWidth = static_cast<WORD>(cells[0].width);
    if (ink) *ink = fontfile::write_ink_table(boxes, bottom - top, top);
    return fontfile::write_fnt(h, face, cells);
}

namespace {

// The registry's raster image for a LOGFONT that names a raster face.
std::vector<BYTE> raster_face_image(const LOGFONT& lf, int resolution) {
    const fonts::Face* face = fonts::match_raster(lf, resolution);
    if (!face) return {};
    int want = lf.lfHeight > 0 ? lf.lfHeight : -lf.lfHeight;
    // Height 0 asks for 12 points, rounded to the nearest pixel: at 75 dpi, (900 + 36) / 72 = 13.
    if (want == 0) want = (12 * resolution + 36) / 72;
    const fonts::RasterSize* size = fonts::raster_size_for(*face, want);
    if (!size) return {};
    const std::vector<BYTE> file = fonts::read_face_file(*face);
    std::vector<fontfile::Bytes> images;
    if (!fontfile::raster_images(file, images) || size->image >= static_cast<int>(images.size())) return {};
    const fontfile::Bytes img = images[size->image];
    return std::vector<BYTE>(img.begin(), img.end());
}

}  // namespace

std::vector<BYTE> build_image(const LOGFONT& lf, int resolution, bool three_plane, TEXTXFORM* xform) {
    std::vector<BYTE> image = raster_face_image(lf, resolution);
    std::vector<BYTE> ink;
    // Only this path fills `ink`, so a registry image never gets an ink table.
    if (image.empty()) image = engine_image(lf, resolution, &ink);
    if (image.empty()) return {};
    const WORD version = static_cast<WORD>(image[0] | (image[1] << 8));
    if (!three_plane) {
        // A failed conversion to 2.0 keeps the image as it is, whereas a failed conversion to 3.0
        // below leaves it empty and the build fails.
        if (version != FNT_VERSION_20)
            if (auto v2 = fontfile::convert_fnt(image, FNT_VERSION_20); !v2.empty()) image = std::move(v2);
    } else if (version != FNT_VERSION_30) {
        image = fontfile::convert_fnt(image, FNT_VERSION_30);
    }
    // The ink table follows the image in whichever format it ends in.
    if (!image.empty()) image.insert(image.end(), ink.begin(), ink.end());
    if (xform && !image.empty()) {
        // Read after the conversion, so the transform describes the image returned. When the build
        // fails, the caller's transform is left untouched.
        const FONTINFO fi = fontfile::fnt_info(image);
        TEXTXFORM& x = *xform;
        x = TEXTXFORM{};
        x.txfHeight = static_cast<INT16>(fi.dfPixHeight);
        x.txfWidth = static_cast<INT16>(fi.dfAvgWidth);
        x.txfEscapement = lf.lfEscapement;
        x.txfOrientation = lf.lfOrientation;
        x.txfWeight = lf.lfWeight ? lf.lfWeight : 400;
        x.txfItalic = lf.lfItalic ? 1 : 0;
        x.txfUnderline = lf.lfUnderline ? 1 : 0;
        x.txfStrikeOut = lf.lfStrikeOut ? 1 : 0;
        x.txfOutPrecision = 2;
        x.txfClipPrecision = 1;
        // Uses the weight after its default of 400 is applied: a request for 700 on a 400 font
        // gives 1, on a 700 font 0.
        x.txfOverhang = static_cast<INT16>(x.txfWeight >= 600 && fi.dfWeight < 600 ? 1 : 0);
    }
    return image;
}

std::span<const BYTE> image_of_font(const void* font) {
    HGLOBAL h = 0;
    DWORD offset = 0;
    if (!font || !global_block_of(font, &h, &offset) || offset != kFontInfoOffset) return {};
    const DWORD size = GlobalSize(h);
    const auto* base = static_cast<const BYTE*>(font) - kFontInfoOffset;
    // The span is a view of the block, not a copy, and runs to the block's end, so it takes in an
    // ink table behind the image.
    const std::span<const BYTE> image(base, size);
    if (!fontfile::check_fnt(image)) return {};
    return image;
}

void set_bits_pointer(BYTE* image) {
    FONTINFO fi;
    std::memcpy(&fi, image + kFontInfoOffset, sizeof fi);
    HGLOBAL h = 0;
    DWORD offset = 0;
    // The offset must fit the low word and count from the block's start, otherwise the image is
    // left unchanged. Offset 0400h in block 1234h gives 12340400h.
    if (!global_block_of(image, &h, &offset) || offset != 0 || fi.dfBitsOffset > 0xFFFF) return;
    fi.dfBitsPointer = MAKELONG(static_cast<WORD>(fi.dfBitsOffset), h);
    std::memcpy(image + kFontInfoOffset, &fi, sizeof fi);
}

}  // namespace win::gdifont
