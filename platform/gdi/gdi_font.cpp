#include "platform/gdi/gdi_font.h"

#include "platform/gdi/engine.h"
#include "platform/gdi/font_files.h"
#include "platform/gdi/font_registry.h"
#include "platform/kernel/memory.h"

#include <algorithm>
#include <cstring>

namespace win::gdifont {
namespace {

void put16(std::vector<BYTE>& v, std::size_t at, unsigned x) {
    v[at] = static_cast<BYTE>(x);
    v[at + 1] = static_cast<BYTE>(x >> 8);
}
void put32(std::vector<BYTE>& v, std::size_t at, DWORD x) {
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}

// One glyph as column strips of the cell: the engine's bitmap placed at its
// bearing and the baseline, cut to the advance and the cell.
void strips_of(const engine::Glyph& g, int width, int height, int ascent, std::vector<BYTE>& out) {
    const int strips = (width + 7) / 8;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(strips) * height, 0);
    const int rb = (g.width + 7) / 8;
    for (int gy = 0; gy < g.rows; ++gy) {
        const int y = ascent - g.top + gy;
        if (y < 0 || y >= height) continue;
        for (int gx = 0; gx < g.width; ++gx) {
            if (!((g.bits[static_cast<std::size_t>(gy) * rb + gx / 8] >> (7 - gx % 8)) & 1)) continue;
            const int x = g.left + gx;
            if (x < 0 || x >= width) continue;
            out[at + static_cast<std::size_t>(x / 8) * height + y] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
}

// The engine's face rasterised for dfFirstChar..dfLastChar, in the 3.0 form.
std::vector<BYTE> rasterise(const LOGFONT& lf, int resolution) {
    engine::ResolutionScope at(resolution);
    BYTE font[kEngineFontSize];
    if (!ENGINEREALIZEFONT(&lf, nullptr, font)) return {};
    FONTINFO fi;
    std::memcpy(&fi, font, sizeof fi);
    char face[33] = {};
    std::memcpy(face, font + 60, 32);
    const int count = fi.dfLastChar - fi.dfFirstChar + 1;
    const std::size_t table = sizeof(FNTHEADER30) + sizeof(GLYPHENTRY30) * static_cast<std::size_t>(count + 1);
    std::vector<BYTE> bits;
    std::vector<std::pair<int, DWORD>> entries;
    int max_width = 0;
    for (int i = 0; i < count; ++i) {
        engine::Glyph g;
        if (!engine::glyph(font, static_cast<WORD>(fi.dfFirstChar + i), g)) g = engine::Glyph{};
        const int width = std::clamp(g.advance, 0, 0x7FFF);
        entries.push_back({width, static_cast<DWORD>(table + bits.size())});
        strips_of(g, width, fi.dfPixHeight, fi.dfAscent, bits);
        max_width = std::max(max_width, width);
    }
    // The blank entry after the last character: the null column.
    entries.push_back({8, static_cast<DWORD>(table + bits.size())});
    bits.resize(bits.size() + fi.dfPixHeight, 0);
    ENGINEDELETEFONT(font);

    std::vector<BYTE> out(table, 0);
    out.insert(out.end(), bits.begin(), bits.end());
    const std::size_t face_at = out.size();
    out.insert(out.end(), face, face + std::strlen(face) + 1);

    FNTHEADER30 h{};
    h.dfVersion = FNT_VERSION_30;
    h.dfSize = static_cast<DWORD>(out.size());
    std::memcpy(h.dfCopyright, "GDI", 3);
    h.info = fi;
    h.info.dfType = 0;
    h.info.dfMaxWidth = static_cast<WORD>(max_width);
    h.info.dfWidthBytes = 0;
    h.info.dfDevice = 0;
    h.info.dfFace = static_cast<DWORD>(face_at);
    h.info.dfBitsPointer = 0;
    h.info.dfBitsOffset = static_cast<DWORD>(table);
    h.dfFlags = DFF_1COLOR | (fi.dfPixWidth ? DFF_FIXED : DFF_PROPORTIONAL);
    std::memcpy(out.data(), &h, sizeof h);
    for (int i = 0; i <= count; ++i) {
        const std::size_t e = sizeof(FNTHEADER30) + sizeof(GLYPHENTRY30) * static_cast<std::size_t>(i);
        put16(out, e, static_cast<unsigned>(entries[i].first));
        put32(out, e + 2, entries[i].second);
    }
    return out;
}

// The registry's raster image for a LOGFONT that names a raster face.
std::vector<BYTE> raster_face_image(const LOGFONT& lf, int resolution) {
    const fonts::Face* face = fonts::match_raster(lf);
    if (!face) return {};
    int want = lf.lfHeight > 0 ? lf.lfHeight : -lf.lfHeight;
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
    if (image.empty()) image = rasterise(lf, resolution);
    if (image.empty()) return {};
    const WORD version = static_cast<WORD>(image[0] | (image[1] << 8));
    if (!three_plane) {
        if (version != FNT_VERSION_20)
            if (auto v2 = fontfile::convert_fnt(image, FNT_VERSION_20); !v2.empty()) image = std::move(v2);
    } else if (version != FNT_VERSION_30) {
        image = fontfile::convert_fnt(image, FNT_VERSION_30);
    }
    if (xform && !image.empty()) {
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
    const std::span<const BYTE> image(base, size);
    if (!fontfile::check_fnt(image)) return {};
    return image;
}

void set_bits_pointer(BYTE* image) {
    FONTINFO fi;
    std::memcpy(&fi, image + kFontInfoOffset, sizeof fi);
    HGLOBAL h = 0;
    DWORD offset = 0;
    if (!global_block_of(image, &h, &offset) || offset != 0 || fi.dfBitsOffset > 0xFFFF) return;
    fi.dfBitsPointer = MAKELONG(static_cast<WORD>(fi.dfBitsOffset), h);
    std::memcpy(image + kFontInfoOffset, &fi, sizeof fi);
}

}  // namespace win::gdifont
