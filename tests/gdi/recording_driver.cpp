/*
 * Acts as a one-bit banding printer driver whose work can be inspected afterwards. Nearly all
 * entry points log their call, and drawing goes through GDI's DM functions into one reusable strip
 * bitmap, with y shifted by the strip's top. NEXTBAND copies the finished strip into g_page before
 * it opens the next, so a page is complete only once the band after the last strip has been
 * requested. ENABLE builds the Pdev in the block GDI supplies and STARTDOC sizes g_page, so both
 * come before the first strip. Configuration, log and page are globals shared with the tests.
 */
#include "tests/gdi/recording_driver.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdi_font.h"
#include "platform/module/container.h"
#include "platform/module/embedded.h"
#include "platform/module/registry.h"

#include <cstring>

namespace rec {
namespace {

using namespace win;

// Lives in GDI's memory block, so ENABLE creates it with placement new and DISABLE runs the
// destructor by hand. The announced size, also after the 20 bytes an IC loses, must leave room for
// it. wMagic has to stay first, because is_device looks at the first word alone.
struct Pdev {
    WORD wMagic;
    BITMAP bmBand;
    gdi::OwnedBitmap band;
    // 0 means that no band is open, 1 to bands are the graphics strips, and bands + 1 is the text
    // pass.
    INT16 bandIndex;  // bands handed out on this page
    INT16 bands;      // graphics bands per page
    GRECT rect;
    bool textPass;
    bool ic;
};

Config g_config;
std::vector<Entry> g_log;
std::vector<std::vector<bool>> g_page;

// The new entry stays at the back of g_log, where callers add text, arguments or a rectangle
// through g_log.back(). Points and clip are copied, so the log does not depend on the caller's
// memory.
void note(const char* name, std::vector<long> args, const GRECT* clip = nullptr,
          const GPOINT* pts = nullptr, int n = 0, std::string text = {}) {
    Entry e{name, std::move(args), clip ? *clip : GRECT{}, {}, std::move(text)};
    if (pts && n > 0) e.points.assign(pts, pts + n);
    g_log.push_back(std::move(e));
}

// A memory bitmap begins with a zero type word, while ENABLE stores 0x8888 there, so the first
// word tells a device from a bitmap.
bool is_device(void* dev) { return dev && *static_cast<WORD*>(dev) != 0; }
Pdev* pdev_of(void* dev) { return is_device(dev) ? static_cast<Pdev*>(dev) : nullptr; }

// Pulls the drawn band into the page image before the band moves on.
void keep_band(Pdev& p) {
    // Index 0 has no strip to save. In the text pass rect spans the whole page while the bitmap
    // holds one strip, so copying would read past its rows and overwrite the finished page.
    if (p.textPass || p.bandIndex == 0) return;
    for (int y = 0; y < p.rect.bottom - p.rect.top; ++y)
        for (int x = 0; x < g_config.width; ++x)
            g_page[static_cast<std::size_t>(p.rect.top + y)][static_cast<std::size_t>(x)] =
                mono_get(bitmap_row(p.bmBand, 0, y), x);
}

INT16 ENABLE(void* info, WORD style, LPCSTR device, LPCSTR port, void* data) {
    note("ENABLE", {style, reinterpret_cast<long>(data)});
    g_log.back().text = std::string(device ? device : "") + "|" + (port ? port : "");
    const bool ic = (style & 0x8000) != 0;
    // Both ENABLE calls must arrive at the same size, because the second one touches exactly that
    // many bytes: by default 301 for a DC and 281 for an IC.
    const WORD size = static_cast<WORD>(g_config.pdevSize - (ic ? 20 : 0));
    if (style & 1) {
        GDIINFO gi{};
        gi.dpVersion = 0x0400;
        gi.dpTechnology = DT_RASPRINTER;
        gi.dpHorzRes = g_config.width;
        gi.dpVertRes = g_config.height;
        gi.dpBitsPixel = 1;
        gi.dpPlanes = 1;
        gi.dpDEVICEsize = size;
        gi.dpCurves = g_config.curves;
        gi.dpLines = g_config.lines;
        gi.dpPolygonals = g_config.polygonals;
        gi.dpRaster = g_config.raster;
        gi.dpAspectX = 300;
        gi.dpAspectY = 300;
        gi.dpAspectXY = 424;
        gi.dpStyleLen = 848;
        std::memcpy(info, &gi, sizeof gi);
        return sizeof(GDIINFO);
    }
    // Tested after the log entry and the GDIINFO branch, so only the second call fails and both
    // appear in the log.
    if (g_config.failEnable) return 0;
    // The whole announced block is ours: touch every byte (ASan sees a short block).
    auto* bytes = static_cast<BYTE*>(info);
    // Has to be read before the memset wipes it; tests find it as args[2] of the second ENABLE
    // entry.
    g_log.back().args.push_back(bytes[size - 1]);  // what GDI left there
    std::memset(bytes, 0, size);
    auto* p = new (info) Pdev{};
    p->wMagic = 0x8888;
    p->ic = ic;
    gdi::alloc_bitmap(p->band, g_config.width, g_config.bandHeight, 1, 1, nullptr);
    p->bmBand = p->band.bm;
    // Rounds up so that a partial last strip counts: (90 + 32 - 1) / 32 = 3.
    p->bands = static_cast<INT16>((g_config.height + g_config.bandHeight - 1) / g_config.bandHeight);
    return 1;
}

// Frees the strip's bits before the destructor ends the Pdev; the block itself is left to GDI,
// which supplied it.
INT16 DISABLE(void* dev) {
    note("DISABLE", {});
    Pdev* p = pdev_of(dev);
    gdi::free_bitmap(p->band);
    p->~Pdev();
    return 1;
}

INT16 CONTROL(void* dev, INT16 esc, void* in, void* out) {
    Pdev* p = pdev_of(dev);
    note("CONTROL", {esc});
    switch (esc) {
        case QUERYESCSUPPORT:
            return *static_cast<INT16*>(in) == BANDINFO ? 1 : 0;
        case STARTDOC:
            g_log.back().text = static_cast<const char*>(in);
            g_page.assign(static_cast<std::size_t>(g_config.height), std::vector<bool>(static_cast<std::size_t>(g_config.width), true));
            return 7;
        // With 90 rows and strips of 32, successive calls give rows 0-32, 32-64 and 64-90, then
        // the whole page for text, then an empty rectangle that ends the page.
        case NEXTBAND: {
            auto* shift = static_cast<GPOINT*>(in);
            auto* rect = static_cast<GRECT*>(out);
            *shift = GPOINT{0, 0};
            // Must run before the index, textPass and rect change, since they still describe the
            // strip whose pixels are in the bitmap.
            keep_band(*p);
            ++p->bandIndex;
            if (g_config.failNextBandAt == p->bandIndex) {
                *rect = GRECT{};
                return -1;
            }
            if (p->bandIndex <= p->bands) {
                const INT16 top = static_cast<INT16>((p->bandIndex - 1) * g_config.bandHeight);
                *rect = GRECT{0, top, g_config.width, std::min<INT16>(g_config.height, static_cast<INT16>(top + g_config.bandHeight))};
                p->textPass = false;
                std::memset(p->bmBand.bmBits, 0xFF, gdi::bitmap_bytes(p->bmBand));
            } else if (p->bandIndex == p->bands + 1) {
                *rect = GRECT{0, 0, g_config.width, g_config.height};
                p->textPass = true;
            } else {
                *rect = GRECT{};
                // Back to 0, so the next call opens strip 1 of a new page and keep_band skips the
                // closing empty band.
                p->bandIndex = 0;
                p->textPass = false;
            }
            p->rect = *rect;
            g_log.back().clip = *rect;
            return 1;
        }
        case BANDINFO: {
            auto* bi = static_cast<BANDINFOSTRUCT*>(out);
            // Asks for graphics in the strips only. The drawing calls still test textPass
            // themselves, because calls such as PIXEL arrive in the text pass too.
            bi->fGraphics = p->textPass ? 0 : 1;
            bi->fText = 1;
            return 1;
        }
        case NEWFRAME:
        case ENDDOC:
        case ABORTDOC:
        case SETABORTPROC:
            return 1;
        default:
            return 0;
    }
}

// A null phys asks for the size, a block gets filled, and a negative style deletes. Pens and
// brushes are GDI's own realization behind a prefix of kPenExtra or kBrushExtra bytes, which
// gdi_pen and gdi_brush skip again when drawing.
DWORD REALIZEOBJECT(void* dev, INT16 style, void* log, void* phys, void* arg) {
    note("REALIZEOBJECT", {style, phys ? 1L : 0L});
    if (style == OBJ_PEN || style == OBJ_BRUSH) {
        auto& e = g_log.back();
        if (style == OBJ_PEN) e.args.push_back(static_cast<const LOGPENBLOCK*>(log)->pen.lopnStyle);
        if (style == OBJ_BRUSH) {
            const auto* lb = static_cast<const LOGBRUSHBLOCK*>(log);
            e.args.push_back(lb->brush.lbStyle);
            e.args.push_back(static_cast<long>(lb->brush.lbBkColor));
            const GPOINT o = brush_origin_of(arg);
            e.args.push_back(o.x);
            e.args.push_back(o.y);
        }
    }
    // The DM functions work on bitmaps, so a device is replaced by its strip header and a memory
    // bitmap passes through unchanged.
    void* gdiDev = pdev_of(dev) ? static_cast<void*>(&pdev_of(dev)->bmBand) : dev;
    const DWORD extra = style == OBJ_PEN || style == -OBJ_PEN ? kPenExtra : kBrushExtra;
    if (style < 0) {
        if (style == -OBJ_FONT) return 1;
        return DMREALIZEOBJECT(gdiDev, style, static_cast<BYTE*>(log) + extra, static_cast<BYTE*>(phys) + extra, nullptr);
    }
    if (style == OBJ_FONT && g_config.deviceFont) {
        // A resident device font: FONTINFO with the device bit, the face behind it.
        if (!phys) return kFontSize;
        std::memset(phys, 0, kFontSize);
        FONTINFO fi{};
        fi.dfType = 0x0080;
        fi.dfPoints = 12;
        fi.dfVertRes = fi.dfHorizRes = 300;
        fi.dfAscent = 45;
        fi.dfPixHeight = 58;
        fi.dfWeight = 400;
        fi.dfPitchAndFamily = 0x21;
        fi.dfAvgWidth = 25;
        fi.dfMaxWidth = 60;
        fi.dfFirstChar = 32;
        fi.dfLastChar = 255;
        fi.dfDefaultChar = 0;
        // Offset of the face name from the start of the block. It must match the strcpy below; the
        // name and its terminator end at byte 82, within the 109 of kFontSize.
        fi.dfFace = MAKELONG(76, 0);
        std::memcpy(phys, &fi, sizeof fi);
        std::strcpy(static_cast<char*>(phys) + 76, "Arvel");
        if (arg) {
            auto* xf = static_cast<TEXTXFORM*>(arg);
            *xf = TEXTXFORM{};
            xf->txfHeight = 58;
            xf->txfWeight = static_cast<const LOGFONT*>(log)->lfWeight;
            xf->txfOverhang = xf->txfWeight >= 700 ? 2 : 0;
        }
        return kFontSize;
    }
    if (style == OBJ_FONT) {
        if (g_config.fontRefused) return 0;
        if (!phys) return kFontSize;
        std::memset(phys, 0x46, kFontSize);
        return 1;
    }
    const DWORD own = DMREALIZEOBJECT(gdiDev, style, log, nullptr, arg);
    // A size of 0 from GDI is passed on without the prefix, since adding it would make a refused
    // object look like a small valid one.
    if (!phys) return own ? own + extra : 0;
    std::memset(phys, 0x50, extra);
    return DMREALIZEOBJECT(gdiDev, style, log, static_cast<BYTE*>(phys) + extra, arg);
}

// Null means that no pen is given, so it must stay null instead of becoming a small offset.
void* gdi_pen(void* pen) { return pen ? static_cast<BYTE*>(pen) + kPenExtra : nullptr; }
void* gdi_brush(void* brush) { return brush ? static_cast<BYTE*>(brush) + kBrushExtra : nullptr; }

INT16 OUTPUT(void* dev, INT16 style, INT16 count, GPOINT* pts, void* pen, void* brush, DRAWMODE* dm, GRECT* clip) {
    note("OUTPUT", {style, count, pen ? 1L : 0L, brush ? 1L : 0L}, clip, pts, count);
    Pdev* p = pdev_of(dev);
    // Comes before the memory-bitmap branch, so the refusal applies there as well. Scan lines and
    // their begin and end markers are exempt, because GDI simulates a refused figure with them.
    if (style != OS_SCANLINES && style != OS_BEGINNSCAN && style != OS_ENDNSCAN && g_config.figuresRefused) return -1;
    if (!p) return DMOUTPUT(dev, style, count, pts, gdi_pen(pen), gdi_brush(brush), dm, clip);
    if (p->textPass) return 1;
    if (style != OS_SCANLINES) return style == OS_BEGINNSCAN || style == OS_ENDNSCAN ? 1 : -1;
    std::vector<GPOINT> band(pts, pts + count);
    // Only the first point carries the row, in y; the later ones hold start and end columns. Row
    // 40 in the strip starting at 32 becomes row 8. The shift is made on a copy, as pts belongs to
    // the caller.
    band[0].y = static_cast<INT16>(band[0].y - p->rect.top);
    GRECT c = clip ? *clip : p->rect;
    c.top = static_cast<INT16>(c.top - p->rect.top);
    c.bottom = static_cast<INT16>(c.bottom - p->rect.top);
    return DMOUTPUT(&p->bmBand, style, count, band.data(), gdi_pen(pen), gdi_brush(brush), dm, &c);
}

INT16 BITBLT(void* dst, INT16 x, INT16 y, void* src, INT16 sx, INT16 sy, INT16 w, INT16 h, DWORD rop, void* brush, DRAWMODE* dm) {
    note("BITBLT", {x, y, sx, sy, w, h, static_cast<long>(rop)});
    Pdev* p = pdev_of(dst);
    if (!p) return DMBITBLT(dst, x, y, src, sx, sy, w, h, rop, gdi_brush(brush), dm);
    if (p->textPass) return 1;
    return DMBITBLT(&p->bmBand, x, static_cast<INT16>(y - p->rect.top), src, sx, sy, w, h, rop, gdi_brush(brush), dm);
}

DWORD PIXEL(void* dev, INT16 x, INT16 y, PHYSCOLOR c, DRAWMODE* dm) {
    note("PIXEL", {x, y, static_cast<long>(c)});
    Pdev* p = pdev_of(dev);
    if (!p) return static_cast<DWORD>(DMPIXEL(dev, x, y, c, dm));
    if (p->textPass) return 1;
    return static_cast<DWORD>(DMPIXEL(&p->bmBand, x, static_cast<INT16>(y - p->rect.top), c, dm));
}

// Logs nothing, so colour lookups never appear in names() or calls().
DWORD COLORINFO(void* dev, DWORD in, PHYSCOLOR* out) {
    return DMCOLORINFO(dev, in, out);
}

DWORD EXTTEXTOUT(void* dev, INT16 x, INT16 y, GRECT* clip, LPCSTR s, INT16 n, void* font, DRAWMODE* dm, TEXTXFORM* xf,
                 INT16* widths, GRECT* opaque, WORD options) {
    note("EXTTEXTOUT", {x, y, n, font ? static_cast<BYTE*>(font)[0] : 0}, clip, nullptr, 0, n > 0 ? std::string(s, static_cast<std::size_t>(n)) : "");
    if (dm) {
        auto& e = g_log.back();
        for (INT16 v : {dm->TBreakExtra, dm->BreakExtra, dm->BreakErr, dm->BreakRem, dm->BreakCount, dm->CharacterExtra})
            e.args.push_back(v);
    }
    // GDI's own fonts (an image around the FONTINFO) are drawn into the band
    // with GDI's text function, as a driver without raster-font code does.
    if (!gdifont::image_of_font(font).empty()) {
        Pdev* p = pdev_of(dev);
        // Measuring (a negative n) does not depend on the strip, and a memory bitmap has none, so
        // both go through with unshifted coordinates.
        if (n < 0 || !p) return DMEXTTEXTOUT(p ? &p->bmBand : dev, x, y, clip, s, n, font, dm, xf, widths, opaque, options);
        if (p->textPass) return 0;
        GRECT c = clip ? *clip : p->rect;
        c.top = static_cast<INT16>(c.top - p->rect.top);
        c.bottom = static_cast<INT16>(c.bottom - p->rect.top);
        // Shifted on a copy as well; a null opaque is still passed on as null below, not as this
        // empty rectangle.
        GRECT o = opaque ? *opaque : GRECT{};
        o.top = static_cast<INT16>(o.top - p->rect.top);
        o.bottom = static_cast<INT16>(o.bottom - p->rect.top);
        return DMEXTTEXTOUT(&p->bmBand, x, static_cast<INT16>(y - p->rect.top), &c, s, n, font, dm, xf, widths,
                            opaque ? &o : nullptr, options);
    }
    // Measuring gives 10 units per character and a height of 20, so n = -3 yields 30 by 20. Actual
    // text in such a font is logged but not drawn.
    return n < 0 ? MAKELONG(static_cast<WORD>(-n * 10), 20) : 1;
}

// Widths of the device font: 20 + the code mod 7, plus the overhang of simulated bold.
INT16 GETCHARWIDTH(void*, INT16* out, WORD first, WORD last, void* font, DRAWMODE*, TEXTXFORM* xf) {
    note("GETCHARWIDTH", {first, last});
    if (!out || !font) return 0;
    // Code 65 gives 20 + 65 % 7 = 22, or 24 with the overhang of 2. The caller's array needs last
    // - first + 1 elements.
    for (WORD c = first; c <= last; ++c) out[c - first] = static_cast<INT16>(20 + c % 7 + (xf ? xf->txfOverhang : 0));
    return 1;
}

INT16 ENUMDFONTS(void*, LPCSTR face, EnumFontsCallback callback, void* data) {
    note("ENUMDFONTS", {}, nullptr, nullptr, 0, face ? face : "");
    INT16 r = 1;
    for (const std::string& name : g_config.deviceFaces) {
        if (face && *face && name != face) continue;
        LOGFONT lf{};
        lf.lfHeight = 50;
        lf.lfWeight = 400;
        std::strncpy(lf.lfFaceName, name.c_str(), sizeof lf.lfFaceName - 1);
        TEXTMETRIC tm{};
        tm.tmHeight = 50;
        // A callback result of 0 ends the enumeration at once and is handed back to the caller.
        r = callback(&lf, &tm, DEVICE_FONTTYPE, data);
        if (r == 0) return 0;
    }
    return 1;
}

// Claims all scan lines without drawing them, so DIBs show up in the log but not in page().
INT16 SETDIBITSTODEVICE(void*, INT16 x, INT16 y, WORD iScan, WORD cScans, GRECT* clip, DRAWMODE*, const BYTE*, const BITMAPINFO* bi, void*) {
    note("SETDIBITSTODEVICE", {x, y, iScan, cScans, bi->bmiHeader.biHeight, static_cast<long>(bi->bmiHeader.biSize)}, clip);
    return static_cast<INT16>(cScans);
}

const module::Export kExports[] = {
    {1, "BITBLT", module::proc(&BITBLT), driver_sig::BITBLT},
    {2, "COLORINFO", module::proc(&COLORINFO), driver_sig::COLORINFO},
    {3, "CONTROL", module::proc(&CONTROL), driver_sig::CONTROL},
    {4, "DISABLE", module::proc(&DISABLE), driver_sig::DISABLE},
    {5, "ENABLE", module::proc(&ENABLE), driver_sig::ENABLE},
    {8, "OUTPUT", module::proc(&OUTPUT), driver_sig::OUTPUT},
    {9, "PIXEL", module::proc(&PIXEL), driver_sig::PIXEL},
    {10, "REALIZEOBJECT", module::proc(&REALIZEOBJECT), driver_sig::REALIZEOBJECT},
    {14, "EXTTEXTOUT", module::proc(&EXTTEXTOUT), driver_sig::EXTTEXTOUT},
    {15, "ENUMDFONTS", module::proc(&ENUMDFONTS), driver_sig::ENUMDFONTS},
    {16, "GETCHARWIDTH", module::proc(&GETCHARWIDTH), driver_sig::GETCHARWIDTH},
    {21, "SETDIBITSTODEVICE", module::proc(&SETDIBITSTODEVICE), driver_sig::SETDIBITSTODEVICE},
};
// Globals survive a module reset; tests restore them through config() and clear(), and STARTDOC
// renews the page.
void reset_driver() {}
const module::CodeDescriptor kCode{.link = "RECDRV", .kind = module::CodeKind::Library, .exports = kExports, .reset = &reset_driver};
module::CodeRegistration g_reg(kCode);

}  // namespace

Config& config() { return g_config; }
std::vector<Entry>& log() { return g_log; }
void clear() { g_log.clear(); }
const std::vector<std::vector<bool>>& page() { return g_page; }

// Compares complete names, not prefixes; an empty list takes every entry.
std::string names(const std::vector<std::string>& only) {
    std::string out;
    for (const Entry& e : g_log) {
        bool take = only.empty();
        for (const auto& o : only) take = take || e.name == o;
        if (!take) continue;
        if (!out.empty()) out += ' ';
        out += e.name;
    }
    return out;
}

std::vector<Entry> calls(const std::string& name) {
    std::vector<Entry> out;
    for (const Entry& e : g_log)
        if (e.name == name) out.push_back(e);
    return out;
}

void install() {
    auto bytes = module::build_container({"RECDRV", module::ModuleKind::Library, "RECDRV", "test driver"}, {});
    module::write_tree_file("C:\\WINDOWS\\SYSTEM\\RECDRV.DRV", *bytes);
}

}  // namespace rec
