// Device contexts, objects, drawing calls and the banding replay.
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen_side.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dm.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/font_files.h"
#include "platform/gdi/font_registry.h"
#include "platform/gdi/scan.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/system.h"
#include "platform/module/module.h"

#include <algorithm>
#include <strings.h>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace win {
namespace gdi {
namespace {

// The kind of a bitmap, which is selected but not realized: realize() passes the pen, brush and
// font kinds to drivers as styles and turns this one away in its default case.
constexpr INT16 kObjBitmap = 4;

// A logical object, shared by reference between the handle table, the DCs it is selected in, its
// realizations and the recorded calls. Freeing its handle therefore does not destroy it while a
// page waiting for replay still needs it. kind decides which of the fields below carry a meaning.
struct Object {
    INT16 kind = 0;  // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, kObjBitmap
    HGDIOBJ handle = 0;
    bool stock = false;
    bool deleted = false;
    // SelectObject counts this up and down for bitmaps alone; above 0 it keeps a second DC from
    // taking the same bitmap.
    int selections = 0;  // DCs that have it selected (bitmaps)
    LOGPEN pen{};
    BYTE join = 0;
    LOGBRUSH brush{};
    std::shared_ptr<OwnedBitmap> pattern;  // BS_PATTERN: GDI's copy of the bitmap
    LOGFONT font{};
    std::shared_ptr<OwnedBitmap> bitmap;   // bitmaps
};
using ObjRef = std::shared_ptr<Object>;

// The entry points found in one driver module. create_device refuses a driver that lacks one of
// the first eight, so those are called without a test; strblt and the ones after it may be null
// and must be tested before use. A device DC and the memory DCs made from it share one Driver, and
// DeleteDC frees the module with the last of them.
struct Driver {
    HINSTANCE module = 0;
    EnableProc enable = nullptr;
    DisableProc disable = nullptr;
    ControlProc control = nullptr;
    RealizeObjectProc realize = nullptr;
    BitBltProc bitblt = nullptr;
    OutputProc output = nullptr;
    PixelProc pixel = nullptr;
    ColorInfoProc colorinfo = nullptr;
    StrBltProc strblt = nullptr;
    ExtTextOutProc exttextout = nullptr;
    GetCharWidthProc getcharwidth = nullptr;
    EnumDFontsProc enumdfonts = nullptr;
    SetDIBitsToDeviceProc setdibits = nullptr;
    StretchDIBitsProc stretchdib = nullptr;
};

// GDI's own functions stand in for a driver on memory DCs without a device.
INT16 dm_output(void* d, INT16 s, INT16 c, GPOINT* p, void* pen, void* br, DRAWMODE* dm, GRECT* clip) {
    return DMOUTPUT(d, s, c, p, pen, br, dm, clip);
}
DWORD dm_pixel(void* d, INT16 x, INT16 y, PHYSCOLOR c, DRAWMODE* dm) {
    return static_cast<DWORD>(static_cast<INT32>(DMPIXEL(d, x, y, c, dm)));
}

// Realized fonts live in global blocks (drivers take "the segment of the
// font" from them, GDI's images need FONTINFO at 66 of their block); pens and
// brushes in plain memory.
struct PhysFree {
    // 0 marks memory from new[]. Otherwise the lock and the block are given back together, the way
    // the memory was obtained.
    HGLOBAL block = 0;
    void operator()(BYTE* p) const {
        if (block) {
            GlobalUnlock(block);
            GlobalFree(block);
        } else {
            delete[] p;
        }
    }
};
using PhysPtr = std::unique_ptr<BYTE[], PhysFree>;

// One object as realized for one DC, by the driver or by GDI itself. An entry whose phys is null
// records a failed attempt, so that the same object is not tried again at each call. phase, bk and
// xform belong to this realization; for a brush, realize() compares phase and bk to see whether it
// still fits.
struct Realized {
    ObjRef obj;
    INT16 style = 0;
    PhysPtr phys;  // never moved: drivers keep pointers into it
    bool gdiFont = false;  // GDI's own image: the font is its FONTINFO at 66
    BYTE* font() const { return phys ? phys.get() + (gdiFont ? kFontInfoOffset : 0) : nullptr; }
    DWORD size = 0;
    GPOINT phase{};
    COLORREF bk = 0;
    TEXTXFORM xform{};
};

// The state a drawing call carries (recorded with it on a banding device).
struct CallState {
    // References, not handles: a pen deleted after the drawing call is still there when the page
    // is replayed.
    ObjRef pen, brush, font;
    DRAWMODE dm{};
    GPOINT brushOrg{};
    std::optional<GRECT> clip;
};

enum class Op : BYTE { Figure, Blt, Pixel, SetDib, StretchDib, Text };

// One drawing call, complete in itself. Points, source bitmap, DIB, text and widths are copies
// owned by the call, because on a banding device it runs at the end of the page, when the caller's
// buffers may be gone or changed. op decides which fields count, and execute() goes by it.
struct Call {
    Op op = Op::Figure;
    CallState st;
    INT16 style = 0;
    std::vector<GPOINT> pts;
    INT16 x = 0, y = 0, w = 0, h = 0;
    INT16 sx = 0, sy = 0, sw = 0, sh = 0;
    DWORD rop = 0;
    std::shared_ptr<OwnedBitmap> src;
    COLORREF color = 0;
    std::shared_ptr<std::vector<BYTE>> dib;  // BITMAPINFO + colours, then bits at dibBits
    std::size_t dibBits = 0;
    WORD iScan = 0, cScans = 0;
    std::string text;
    std::vector<INT16> dx;
    WORD options = 0;
    GRECT rect{};
};

enum class DcKind : BYTE { Device, Info, Memory };

// One device context. Colours are kept twice, as RGB in bkLogical and textLogical and in the
// device's own form inside dm, and both must change together. pen, brush and font are what the
// program selected; curPen, curBrush and curFont are what was last realized, and they may lag
// behind until a call needs the new object.
struct Dc {
    HDC handle = 0;
    DcKind kind = DcKind::Device;
    std::shared_ptr<Driver> drv;  // null for a memory DC without a device
    GDIINFO info{};
    std::unique_ptr<BYTE[]> pdev;
    WORD pdevSize = 0;
    void* ownerDevice = nullptr;  // memory DC: the PDEVICE it is compatible with
    DRAWMODE dm{};
    COLORREF bkLogical = RGB(255, 255, 255), textLogical = 0;
    INT16 polyFill = ALTERNATE;
    GPOINT brushOrg{};
    GPOINT pos{};
    std::optional<GRECT> clip;
    ObjRef pen, brush, font, bitmap;
    // Owns the realizations; curPen, curBrush and curFont point into it. An entry may be erased
    // only when no slot points at it any more.
    std::vector<std::unique_ptr<Realized>> realized;
    Realized* curPen = nullptr;
    Realized* curBrush = nullptr;
    Realized* curFont = nullptr;
    // printing
    bool docOpen = false;
    bool pageOpen = false;
    bool banding = false;
    int bandInfo = -1;  // QUERYESCSUPPORT(BANDINFO), -1 unknown
    // The calls recorded since the page began, in drawing order. Each band replays all of them.
    std::vector<Call> page;
    ABORTPROC abort = nullptr;
    BandObserver observer;
    bool hasObserver = false;
    TextObserver textObserver;
    bool hasTextObserver = false;
    // replay
    GPOINT bandOrg{};
    // Like bandOrg and shift, this holds for the band being replayed: end_page sets it for each
    // band and puts it back afterwards, and submit resets it before drawing directly.
    bool textPass = false;
    int shift = 0;
};

// Everything the handles of this part stand for. objects and dcs are keyed by handle; a stock
// object is in both stock and objects.
struct State {
    std::unordered_map<HANDLE, ObjRef> objects;
    std::map<INT16, ObjRef> stock;
    std::unordered_map<HDC, std::unique_ptr<Dc>> dcs;
    std::string lastError;
};
State& st() {
    static State s;
    return s;
}
// The handles are given back first, while the maps whose keys they are still exist.
void reset_state() {
    State& s = st();
    for (auto& [h, dc] : s.dcs) handle_free(h, HandleKind::Dc);
    for (auto& [h, o] : s.objects) handle_free(h, HandleKind::GdiObject);
    s.dcs.clear();
    s.objects.clear();
    s.stock.clear();
    s.lastError.clear();
}
ResetRegistration g_reset(&reset_state);

// The handle table is asked for the kind first, so a handle of another kind gives null instead of
// a wrong lookup. The map keeps ownership, and the pointer is good until DeleteDC erases the
// entry.
Dc* dc_of(HDC h) {
    if (!handle_peek(h, HandleKind::Dc)) return nullptr;
    auto it = st().dcs.find(h);
    return it == st().dcs.end() ? nullptr : it->second.get();
}
// Returns a counted reference, so a caller may go on using the object even if its handle is freed
// in the meantime.
ObjRef obj_of(HGDIOBJ h) {
    if (!handle_peek(h, HandleKind::GdiObject)) return nullptr;
    auto it = st().objects.find(h);
    return it == st().objects.end() ? nullptr : it->second;
}
// Enters an object in the handle table and writes the handle back into it, since GetStockObject
// and SelectObject answer with o->handle. With no handle left the result is 0 and nothing is
// stored.
HGDIOBJ add_object(ObjRef o) {
    const HANDLE h = handle_alloc(HandleKind::GdiObject, o.get());
    if (!h) return 0;
    o->handle = h;
    st().objects[h] = std::move(o);
    return h;
}

// The device pointer drivers and DM functions get: the PDEVICE, or the
// selected bitmap's header.
void* dev_of(Dc& dc) {
    if (dc.kind == DcKind::Memory) return dc.bitmap ? &dc.bitmap->bitmap->bm : nullptr;
    return dc.pdev.get();
}

// The device's own value for an RGB colour. It is asked for on the current surface, which is why
// refresh_colours must run again after another bitmap has been selected.
PHYSCOLOR phys_color(Dc& dc, COLORREF rgb) {
    PHYSCOLOR p = 0;
    void* dev = dev_of(dc);
    if (dc.drv && dc.drv->colorinfo) {
        dc.drv->colorinfo(dev, rgb, &p);
    } else {
        DMCOLORINFO(dev, rgb, &p);
    }
    return p;
}

// Rectangles that do not meet give an empty one, not an inverted one: for 0..10 and 20..30 left is
// 20 and right is raised from 10 to 20.
GRECT intersect(GRECT a, GRECT b) {
    GRECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}
bool empty(const GRECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The whole drawable area: the selected bitmap, or the resolution the driver reported. A memory DC
// without a bitmap has an empty one, so nothing passes the clip.
GRECT surface_rect(Dc& dc) {
    if (dc.kind == DcKind::Memory) {
        const BITMAP* bm = static_cast<const BITMAP*>(dev_of(dc));
        return bm ? GRECT{0, 0, bm->bmWidth, bm->bmHeight} : GRECT{0, 0, 0, 0};
    }
    return GRECT{0, 0, dc.info.dpHorzRes, dc.info.dpVertRes};
}

// ---- realization ----

void delete_realized(Dc& dc, Realized& r) {
    // A negative style asks for the deletion of an object realized with the positive one. It must
    // go to the side that made it, hence the test of gdiFont, and while the DC still has the
    // surface it was made for. The memory itself is freed later, with the Realized entry.
    void* dev = dev_of(dc);
    if (dc.drv && !r.gdiFont) {
        dc.drv->realize(dev, static_cast<INT16>(-r.style), r.phys.get(), r.phys.get(), nullptr);
    } else {
        DMREALIZEOBJECT(dev, static_cast<INT16>(-r.style), r.phys.get(), r.phys.get(), nullptr);
    }
}

// With all set, the three pointers to keep are ignored. Both callers work that way and clear
// curPen, curBrush and curFont beforehand, because those would point at erased entries.
void drop_realized(Dc& dc, Realized* keep1, Realized* keep2, Realized* keep3, bool all) {
    auto& v = dc.realized;
    for (auto it = v.begin(); it != v.end();) {
        Realized* r = it->get();
        const bool keep = !all && (r == keep1 || r == keep2 || r == keep3);
        if (keep) {
            ++it;
            continue;
        }
        delete_realized(dc, *r);
        it = v.erase(it);
    }
}

// Realizes an object for the DC at first use (and a brush again when its
// phase or background colour changed): the size query, exactly that much
// memory, then the call that fills it.
Realized* realize(Dc& dc, const ObjRef& obj, Realized*& current) {
    if (!obj) return nullptr;
    const INT16 style = obj->kind;
    GPOINT phase{};
    if (style == OBJ_BRUSH) {
        // Brush patterns repeat every 8 pixels, so only the origin modulo 8 matters, taken
        // relative to the band. The second addition and modulo handle negative remainders: origin
        // 0 in a band starting at 100 gives -100, remainder -4, phase 4.
        const int px = dc.brushOrg.x - dc.bandOrg.x, py = dc.brushOrg.y - dc.bandOrg.y;
        phase = GPOINT{static_cast<INT16>(((px % 8) + 8) % 8), static_cast<INT16>(((py % 8) + 8) % 8)};
    }
    // The same object is reused as it stands, except a brush whose phase or background colour has
    // changed. A remembered failure is answered here too, with null.
    if (current && current->obj == obj) {
        const bool brushSame = style != OBJ_BRUSH ||
                               (current->phase.x == phase.x && current->phase.y == phase.y && current->bk == dc.bkLogical);
        if (brushSame) return current->phys ? current : nullptr;
    }
    // Build the logical block the driver reads.
    LOGPENBLOCK lp{};
    LOGBRUSHBLOCK lb{};
    LOGFONT lf{};
    void* logical = nullptr;
    void* arg = nullptr;
    auto r = std::make_unique<Realized>();
    r->obj = obj;
    r->style = style;
    r->phase = phase;
    r->bk = dc.bkLogical;
    switch (style) {
        case OBJ_PEN:
            lp.pen = obj->pen;
            lp.bJoin = obj->join;
            logical = &lp;
            break;
        case OBJ_BRUSH:
            // The DC's background colour is put into the brush at this point, so one logical brush
            // can serve DCs with different backgrounds.
            lb.brush = obj->brush;
            lb.brush.lbBkColor = dc.bkLogical;
            lb.lpPattern = obj->pattern ? &obj->pattern->bm : nullptr;
            logical = &lb;
            arg = brush_origin_arg(phase.x, phase.y);
            break;
        case OBJ_FONT:
            lf = obj->font;
            logical = &lf;
            arg = &r->xform;
            break;
        default:
            return nullptr;
    }
    void* dev = dev_of(dc);
    // Fonts are realized at the DC's resolution (the engine reads it).
    engine::ResolutionScope at(dc.drv ? dc.info.dpLogPixelsY : 96);
    // A null out asks for the size and a real one for the object; both questions must go to the
    // same side, driver or GDI.
    auto call = [&](void* out, bool gdi_own) -> DWORD {
        return dc.drv && !gdi_own ? dc.drv->realize(dev, style, logical, out, arg)
                                  : DMREALIZEOBJECT(dev, style, logical, out, arg);
    };
    // One try with one side. It leaves r->phys null when that side cannot do it, and the code
    // below reads the outcome from that.
    auto attempt = [&](bool gdi_own) {
        const DWORD size = call(nullptr, gdi_own);
        // No memory is taken for a size of 0, nor for 1,048,576 bytes or more.
        if (size == 0 || size >= 0x100000) return;
        if (style == OBJ_FONT) {
            const HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
            auto* p = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
            if (!p) {
                if (h) GlobalFree(h);
                return;
            }
            r->phys = PhysPtr(p, PhysFree{h});
        } else {
            r->phys = PhysPtr(new BYTE[size]);
            std::memset(r->phys.get(), 0, size);
        }
        r->size = size;
        r->gdiFont = (gdi_own || !dc.drv) && style == OBJ_FONT;
        // A zero from the filling call voids the try. gdiFont is cleared as well, so that font()
        // and a second try do not go by the failed one.
        if (call(r->phys.get(), gdi_own) == 0) {
            r->phys.reset();
            r->gdiFont = false;
        }
    };
    attempt(false);
    // A device that does not realize the font itself gets GDI's own.
    if (!r->phys && style == OBJ_FONT && dc.drv) attempt(true);
    if (!r->phys) r->size = 0;
    // The object this one replaces is deleted unless another slot still uses it.
    Realized* old = current;
    // The slot must get the new entry before the old one is compared with the slots below;
    // otherwise the old one would still be found in its own slot and would not be removed. Moving
    // r into the vector does not move what it points at, so the slot stays valid.
    current = r.get();
    dc.realized.push_back(std::move(r));
    if (old) {
        auto it = std::find_if(dc.realized.begin(), dc.realized.end(), [&](auto& p) { return p.get() == old; });
        if (it != dc.realized.end() && old != dc.curPen && old != dc.curBrush && old != dc.curFont) {
            if (old->phys) delete_realized(dc, *old);
            dc.realized.erase(it);
        }
    }
    return current->phys ? current : nullptr;
}

// Keeps what the three slots point at and deletes the rest, such as gap pens and objects that were
// deleted while a page was being recorded.
void release_unused(Dc& dc) {
    auto& v = dc.realized;
    for (auto it = v.begin(); it != v.end();) {
        Realized* r = it->get();
        if (r == dc.curPen || r == dc.curBrush || r == dc.curFont) {
            ++it;
            continue;
        }
        if (r->phys) delete_realized(dc, *r);
        it = v.erase(it);
    }
}

// Deletes the realizations of a deleted object in every DC that holds one
// (a banding DC keeps them until its page has been replayed).
void forget_object(const ObjRef& obj) {
    for (auto& [h, dcp] : st().dcs) {
        Dc& dc = *dcp;
        // The recorded calls of this page may still need the object, and end_page sweeps it out
        // through release_unused once the replay is over.
        if (dc.pageOpen && dc.banding) continue;
        // The slots are emptied before the entries go, since they point at them; the next call
        // that needs a pen, brush or font then realizes one anew.
        for (Realized** slot : {&dc.curPen, &dc.curBrush, &dc.curFont}) {
            if (*slot && (*slot)->obj == obj) *slot = nullptr;
        }
        auto& v = dc.realized;
        for (auto it = v.begin(); it != v.end();) {
            if ((*it)->obj == obj) {
                if ((*it)->phys) delete_realized(dc, **it);
                it = v.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// ---- executing one call on a surface ----

bool pen_is_null(const ObjRef& pen) { return !pen || pen->pen.lopnStyle == PS_NULL; }
// A missing brush counts as hollow, so a figure without one is drawn unfilled.
bool brush_is_hollow(const ObjRef& b) { return !b || b->brush.lbStyle == BS_HOLLOW; }

// Does the device draw this figure itself?
bool figure_cap(const Dc& dc, INT16 style, const ObjRef& pen) {
    const GDIINFO& i = dc.info;
    WORD caps = 0, bit = 0;
    switch (style) {
        case OS_POLYLINE: caps = i.dpLines; bit = LC_POLYLINE; break;
        case OS_RECTANGLE: caps = i.dpPolygonals; bit = PC_RECTANGLE; break;
        case OS_ALTPOLYGON: caps = i.dpPolygonals; bit = PC_POLYGON; break;
        case OS_WINDPOLYGON: caps = i.dpPolygonals; bit = PC_WINDPOLYGON; break;
        case OS_ELLIPSE: caps = i.dpCurves; bit = CC_ELLIPSES; break;
        case OS_CIRCLE: caps = i.dpCurves; bit = CC_CIRCLES; break;
        case OS_ARC: caps = i.dpCurves; bit = CC_ELLIPSES; break;
        case OS_PIE: caps = i.dpCurves; bit = CC_PIE; break;
        case OS_CHORD: caps = i.dpCurves; bit = CC_CHORD; break;
        case OS_ROUNDRECT: caps = i.dpCurves; bit = CC_ROUNDRECT; break;
        default: return false;
    }
    if (!(caps & bit)) return false;
    // A null pen asks nothing of the device. Otherwise the pen's needs add up: a dashed pen of
    // width 3 requires the wide, the styled and the wide-styled bit, and if one is missing the
    // figure is simulated.
    if (!pen_is_null(pen)) {
        const bool wide = pen->pen.lopnWidth.x > 1;
        const bool styled = pen->pen.lopnStyle >= PS_DASH && pen->pen.lopnStyle <= PS_DASHDOTDOT;
        if (wide && styled && !(caps & CAPS_WIDESTYLED)) return false;
        if (wide && !(caps & CAPS_WIDE)) return false;
        if (styled && !(caps & CAPS_STYLED)) return false;
    }
    return true;
}

struct Procs {
    OutputProc output;
    BitBltProc bitblt;
    PixelProc pixel;
};
// The three calls all simulated drawing ends in. Taking them from here lets the same code draw
// through a driver or, on a memory DC without a device, through GDI's own functions.
Procs procs_of(Dc& dc) {
    if (dc.drv) return Procs{dc.drv->output, dc.drv->bitblt, dc.drv->pixel};
    return Procs{&dm_output, &DMBITBLT, &dm_pixel};
}

// Turns a page coordinate into one of a band drawn at reduced resolution: with a shift of 1, 101
// becomes 50. Outside such a band the value is unchanged.
int sc(const Dc& dc, int v) { return dc.shift > 0 ? (v >> dc.shift) : v; }

// Brings back the state recorded with a call. It has to come before anything is realized, because
// realize() reads brushOrg and bkLogical from the DC, and the drawing functions are handed the
// DC's dm.
void apply_state(Dc& dc, const CallState& s) {
    dc.dm = s.dm;
    dc.brushOrg = s.brushOrg;
    dc.bkLogical = s.dm.LbkColor;
}

// Made without add_object, so it has no handle and no program can select or delete it.
ObjRef gap_pen(COLORREF colour) {
    auto o = std::make_shared<Object>();
    o->kind = OBJ_PEN;
    o->pen = LOGPEN{PS_SOLID, {1, 0}, colour};
    return o;
}

// Draws a figure as horizontal runs. figure_rows gives its vertical extent, scan_figure the runs
// of border, gaps and interior for the rows of this band only, and these go out as OS_SCANLINES
// calls between OS_BEGINNSCAN and OS_ENDNSCAN.
void simulate_figure(Dc& dc, const Call& c, GRECT clip, void* pen, void* brush) {
    if (dc.textPass) return;  // the driver draws no graphics in the text-only pass
    Procs p = procs_of(dc);
    void* dev = dev_of(dc);
    ScanPen sp;
    if (!pen_is_null(c.st.pen)) {
        sp.style = static_cast<INT16>(c.st.pen->pen.lopnStyle);
        // A pen of width 0, like the stock pens, still draws one pixel.
        sp.width = std::max<int>(1, c.st.pen->pen.lopnWidth.x);
        if (sp.width > 1 && sp.style != PS_INSIDEFRAME) sp.style = PS_SOLID;  // wide pens draw solid
    } else {
        sp.style = PS_NULL;
    }
    // The pen is there but could not be realized: the figure is then scanned as if it had none.
    if (!pen) sp.style = PS_NULL;
    std::vector<GPOINT> pts = c.pts;
    if (dc.shift > 0)
        for (GPOINT& q : pts) q = GPOINT{static_cast<INT16>(sc(dc, q.x)), static_cast<INT16>(sc(dc, q.y))};
    int top = 0, bottom = 0;
    if (!figure_rows(c.style, pts.data(), static_cast<int>(pts.size()), sp, top, bottom)) return;
    // Only rows inside the clip are scanned, so a tall figure costs each band no more than its own
    // rows.
    const int y0 = std::max<int>(top, clip.top), y1 = std::min<int>(bottom, clip.bottom);
    if (y0 >= y1) return;  // the figure misses this band
    LineAspect asp{std::max<int>(1, dc.info.dpAspectX), std::max<int>(1, dc.info.dpAspectY),
                   std::max<int>(1, dc.info.dpAspectXY), std::max<int>(1, dc.info.dpStyleLen)};
    FigureSpans fig;
    const bool fill = brush && !brush_is_hollow(c.st.brush);
    if (!scan_figure(c.style, pts.data(), static_cast<int>(pts.size()), sp, fill, asp, y0, y1, fig)) return;
    clip_x(fig.border, clip.left, clip.right);
    clip_x(fig.gaps, clip.left, clip.right);
    clip_x(fig.interior, clip.left, clip.right);
    void* gapPen = nullptr;
    // In opaque mode the gaps of a styled line take the background colour. The pen for them is new
    // each time and sits in a local slot, so none of the DC's slots is disturbed; its realization
    // stays in dc.realized until one of the sweeps removes it.
    if (c.st.dm.bkMode == OPAQUE && !fig.gaps.empty()) {
        Realized* slot = nullptr;
        Realized* r = realize(dc, gap_pen(c.st.dm.LbkColor), slot);
        gapPen = r ? r->phys.get() : nullptr;
    }
    DRAWMODE* dm = &dc.dm;
    // The scanline calls need this opening and the closing call after them; nothing between the
    // two may return early.
    p.output(dev, OS_BEGINNSCAN, 0, nullptr, pen, brush, dm, &clip);
    std::vector<GPOINT> line;
    // Sends one call per row that has runs. The first point holds the number of runs and the row,
    // the others the start and end of each run: runs 2..5 and 9..12 on row 7 go out as (2,7),
    // (2,5), (9,12), with a count of 3.
    auto emit = [&](const Rows& rows, void* rpen, void* rbrush) {
        for (std::size_t i = 0; i < rows.rows.size(); ++i) {
            const Row& r = rows.rows[i];
            if (r.empty()) continue;
            line.clear();
            line.push_back(GPOINT{static_cast<INT16>(r.size()), static_cast<INT16>(rows.y0 + static_cast<int>(i))});
            for (const Span& s : r) line.push_back(GPOINT{static_cast<INT16>(s.x0), static_cast<INT16>(s.x1)});
            p.output(dev, OS_SCANLINES, static_cast<INT16>(line.size()), line.data(), rpen, rbrush, dm, &clip);
        }
    };
    // The interior goes first, so the border wins wherever both should cover a pixel.
    if (fill) emit(fig.interior, nullptr, brush);
    if (pen) emit(fig.border, pen, nullptr);
    if (gapPen) emit(fig.gaps, gapPen, nullptr);
    p.output(dev, OS_ENDNSCAN, 0, nullptr, pen, brush, dm, &clip);
}

// Offers the figure to the driver first and simulates it when the driver cannot take it. Open
// figures, polylines and arcs, get no brush, so they are never filled.
void exec_figure(Dc& dc, const Call& c, GRECT clip) {
    Realized* rp = pen_is_null(c.st.pen) ? nullptr : realize(dc, c.st.pen, dc.curPen);
    Realized* rb = (c.style == OS_POLYLINE || c.style == OS_ARC) ? nullptr : realize(dc, c.st.brush, dc.curBrush);
    void* pen = rp ? rp->phys.get() : nullptr;
    void* brush = rb ? rb->phys.get() : nullptr;
    if (dc.drv && figure_cap(dc, c.style, c.st.pen)) {
        // A copy, because the driver takes a writable array and the recorded points are needed
        // again for the next band.
        std::vector<GPOINT> pts = c.pts;
        const INT16 r = dc.drv->output(dev_of(dc), c.style, static_cast<INT16>(pts.size()), pts.data(), pen, brush,
                                       &dc.dm, &clip);
        // -1 hands the figure back to be simulated; any other answer, 0 included, ends the matter
        // here.
        if (r != -1) return;
    }
    simulate_figure(dc, c, clip, pen, brush);
}

void exec_blt(Dc& dc, const Call& c, GRECT clip) {
    int dx = sc(dc, c.x), dy = sc(dc, c.y), w = c.w, h = c.h, sx = c.sx, sy = c.sy;
    // Clip the destination to band, page and DC clip; move the source alike.
    if (dx < clip.left) { sx += clip.left - dx; w -= clip.left - dx; dx = clip.left; }
    // What is cut off the top is skipped in the source too: with clip.top 100, dy 90, sy 0 and h
    // 30 this gives sy 10, h 20 and dy 100.
    if (dy < clip.top) { sy += clip.top - dy; h -= clip.top - dy; dy = clip.top; }
    if (dx + w > clip.right) w = clip.right - dx;
    if (dy + h > clip.bottom) h = clip.bottom - dy;
    if (c.src) {
        const BITMAP& s = c.src->bm;
        // Source pixels left of the bitmap do not exist, so the destination moves right instead:
        // sx -5, dx 0, w 20 become sx 0, dx 5, w 15. BitBlt relies on this when its source copy
        // begins inside the rectangle asked for.
        if (sx < 0) { dx -= sx; w += sx; sx = 0; }
        if (sy < 0) { dy -= sy; h += sy; sy = 0; }
        if (sx + w > s.bmWidth) w = s.bmWidth - sx;
        if (sy + h > s.bmHeight) h = s.bmHeight - sy;
    }
    if (w <= 0 || h <= 0) return;
    void* brush = nullptr;
    // Only an operation that uses a pattern costs a realization; the others are passed a null
    // brush.
    if (rop3_uses_pattern(c.rop)) {
        Realized* rb = realize(dc, c.st.brush, dc.curBrush);
        brush = rb ? rb->phys.get() : nullptr;
    }
    procs_of(dc).bitblt(dev_of(dc), static_cast<INT16>(dx), static_cast<INT16>(dy), c.src ? &c.src->bm : nullptr,
                        static_cast<INT16>(sx), static_cast<INT16>(sy), static_cast<INT16>(w), static_cast<INT16>(h),
                        c.rop, brush, &dc.dm);
}

void exec_pixel(Dc& dc, const Call& c, GRECT clip) {
    const int x = sc(dc, c.x), y = sc(dc, c.y);
    // The right and bottom edges are outside, as in every rectangle here. The colour is converted
    // only after this test.
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
    procs_of(dc).pixel(dev_of(dc), static_cast<INT16>(x), static_cast<INT16>(y), phys_color(dc, c.color), &dc.dm);
}

const BITMAPINFO* dib_info(const Call& c) { return reinterpret_cast<const BITMAPINFO*>(c.dib->data()); }
const BYTE* dib_bits(const Call& c) { return c.dib->data() + c.dibBits; }

// GDI's own DIB drawing: stretch in DIB space, convert to a compatible
// bitmap through the device's colours, then BITBLT with the operation.
void simulate_dib(Dc& dc, const Call& c, GRECT clip, int dstX, int dstY, int dstW, int dstH, int srcX, int srcY,
                  int srcW, int srcH, DWORD rop) {
    // A text-only band takes no graphics, and the extents are divisors below, so a 0 must not get
    // past this line.
    if (dc.textPass || dstW == 0 || dstH == 0 || srcW == 0 || srcH == 0) return;
    const BITMAPINFOHEADER& bh = dib_info(c)->bmiHeader;
    const int W = bh.biWidth, H = bh.biHeight, bits = bh.biBitCount;
    // Only the visible part of the destination is converted.
    const GRECT dst{static_cast<INT16>(std::min(dstX, dstX + dstW)), static_cast<INT16>(std::min(dstY, dstY + dstH)),
                    static_cast<INT16>(std::max(dstX, dstX + dstW)), static_cast<INT16>(std::max(dstY, dstY + dstH))};
    const GRECT vis = intersect(dst, clip);
    if (empty(vis)) return;
    const int planes = dc.kind == DcKind::Memory ? static_cast<const BITMAP*>(dev_of(dc))->bmPlanes : dc.info.dpPlanes;
    const int bpp = dc.kind == DcKind::Memory ? static_cast<const BITMAP*>(dev_of(dc))->bmBitsPixel : dc.info.dpBitsPixel;
    OwnedBitmap tmp;
    // GDI converts into one of two formats: 3 x 8 for a surface of three planes, 1 x 1 for the
    // rest.
    if (!alloc_bitmap(tmp, vis.right - vis.left, vis.bottom - vis.top, planes == 3 ? 3 : 1, planes == 3 ? 8 : 1,
                      dev_of(dc))) {
        return;
    }
    tmp.bm.bmlpPDevice = dc.kind == DcKind::Memory ? dev_of(dc) : dc.pdev.get();
    const RGBQUAD* pal = dib_info(c)->bmiColors;
    const DWORD rowBytes = dib_row_bytes(W, bits);
    // Remembers the device value of each colour met, so COLORINFO is asked once per distinct
    // colour and not once per pixel.
    std::map<COLORREF, PHYSCOLOR> cache;
    const bool mono = !(planes == 3 && bpp == 8);
    for (int y = vis.top; y < vis.bottom; ++y) {
        // Destination row to source row; the source rectangle's y counts from the DIB's bottom.
        const int ady = std::abs(dstH), top = std::min(dstY, dstY + dstH);
        int t = y - top;
        if (dstH < 0) t = ady - 1 - t;
        // Rows are counted from the top here. With H 10, srcY 2 and srcH 4 the source starts at
        // row 10 - 2 - 4 = 4; stretched to 8 rows, t = 7 gives 4 + 7 x 4 / 8 = 7. The next line
        // turns that into stored row 9 - 7 = 2.
        const int srow = (H - srcY - std::abs(srcH)) + t * std::abs(srcH) / ady;
        const int dibRow = H - 1 - std::clamp(srow, 0, H - 1);  // bottom-up storage
        const BYTE* row = dib_bits(c) + static_cast<std::size_t>(dibRow) * rowBytes;
        for (int x = vis.left; x < vis.right; ++x) {
            const int adx = std::abs(dstW), left = std::min(dstX, dstX + dstW);
        int u = x - left;
        // The picture is mirrored when just one of the widths is negative; two negative ones
        // cancel out.
        if ((dstW < 0) != (srcW < 0)) u = adx - 1 - u;
        const int scol = std::min(srcX, srcX + srcW) + u * std::abs(srcW) / adx;
            // A source rectangle reaching past the DIB repeats its edge pixels instead of reading
            // outside the row.
            const int px = std::clamp(scol, 0, W - 1);
            COLORREF rgb = 0;
            switch (bits) {
                // The leftmost pixel sits in the highest bit: pixel 10 is in byte 1, shifted right
                // by 7 - 2 = 5.
                case 1: { const RGBQUAD q = pal[(row[px >> 3] >> (7 - (px & 7))) & 1]; rgb = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); break; }
                // The even pixel of a pair is in the high half of the byte, the odd one in the low
                // half.
                case 4: { const RGBQUAD q = pal[(row[px >> 1] >> ((px & 1) ? 0 : 4)) & 15]; rgb = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); break; }
                case 8: { const RGBQUAD q = pal[row[px]]; rgb = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); break; }
                // A 24-bit DIB stores blue, green, red in that order.
                case 24: rgb = RGB(row[px * 3 + 2], row[px * 3 + 1], row[px * 3]); break;
                default: break;
            }
            const int tx = x - vis.left, ty = y - vis.top;
            if (mono) {
                // A one-bit surface gets white from a brightness of 128 up and black below; no
                // dithering takes place.
                mono_put(bitmap_row(tmp.bm, 0, ty), tx, luminance(rgb) >= 128);
            } else {
                auto it = cache.find(rgb);
                if (it == cache.end()) it = cache.emplace(rgb, phys_color(dc, rgb)).first;
                // Plane k holds byte k of the device colour. GetPixel puts the three together in
                // the same order.
                for (int k = 0; k < 3; ++k) bitmap_row(tmp.bm, k, ty)[tx] = static_cast<BYTE>(it->second >> (8 * k));
            }
        }
    }
    void* brush = nullptr;
    if (rop3_uses_pattern(rop)) {
        Realized* rb = realize(dc, c.st.brush, dc.curBrush);
        brush = rb ? rb->phys.get() : nullptr;
    }
    procs_of(dc).bitblt(dev_of(dc), vis.left, vis.top, &tmp.bm, 0, 0, static_cast<INT16>(vis.right - vis.left),
                        static_cast<INT16>(vis.bottom - vis.top), rop, brush, &dc.dm);
    free_bitmap(tmp);
}

void exec_setdib(Dc& dc, const Call& c, GRECT clip) {
    const BITMAPINFOHEADER& bh = dib_info(c)->bmiHeader;
    // The DIB's top-left lands where its source rectangle's top row is asked to go.
    const INT16 X = static_cast<INT16>(c.x - c.sx);
    // ySrc counts from the DIB's bottom. For y 100, cy 50, ySrc 10 and a DIB of 80 rows, Y is 100
    // + 50 - 80 + 10 = 80: the source rectangle starts 20 rows below the DIB's top and so lands at
    // 100. Y may be negative; the rectangle r does the cutting.
    const INT16 Y = static_cast<INT16>(c.y + c.h - bh.biHeight + c.sy);
    GRECT r = intersect(GRECT{c.x, c.y, static_cast<INT16>(c.x + c.w), static_cast<INT16>(c.y + c.h)}, clip);
    if (empty(r)) return;
    // The driver must both export the function and announce it in its raster capabilities. An
    // answer of -1 sends the DIB on to GDI's own drawing.
    if (dc.drv && dc.drv->setdibits && (dc.info.dpRaster & RC_DIBTODEV)) {
        const INT16 res = dc.drv->setdibits(dev_of(dc), X, Y, c.iScan, c.cScans, &r, &dc.dm, dib_bits(c), dib_info(c),
                                            nullptr);
        if (res != -1) return;
    }
    // GDI's way: the whole DIB at 1:1, clipped to the rectangle asked for.
    simulate_dib(dc, c, r, X, Y, bh.biWidth, bh.biHeight, 0, 0, bh.biWidth, bh.biHeight, SRCCOPY);
}

void exec_stretchdib(Dc& dc, const Call& c, GRECT clip) {
    // Chosen as in exec_setdib, by export and capability bit together; -1 again means that GDI
    // does the drawing.
    if (dc.drv && dc.drv->stretchdib && (dc.info.dpRaster & RC_STRETCHDIB)) {
        const INT16 res = dc.drv->stretchdib(dev_of(dc), 0, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh,
                                             const_cast<BYTE*>(dib_bits(c)), dib_info(c), nullptr, c.rop,
                                             dc.curBrush ? dc.curBrush->phys.get() : nullptr, &dc.dm, &clip);
        if (res != -1) return;
    }
    simulate_dib(dc, c, clip, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, c.rop);
}

// What the capture needs of a text call in a device font: the call, the
// state it ran with and the widths the driver gives for its characters.
void observe_text(Dc& dc, const Call& c, const GRECT& clip, Realized& rf) {
    FONTINFO fi;
    std::memcpy(&fi, rf.font(), sizeof fi);
    if (!(fi.dfType & 0x0180)) return;  // a font the device does not draw itself
    TextCall t;
    t.x = c.x;
    t.y = c.y;
    t.options = c.options;
    t.clip = clip;
    t.opaque = c.rect;
    t.text = c.text;
    t.app_widths = c.dx;
    t.dm = dc.dm;
    t.xform = rf.xform;
    t.lf = c.st.font ? c.st.font->font : LOGFONT{};
    // The whole block is copied, not just the FONTINFO part, so the observer can read what the
    // font's offsets refer to within it.
    t.font.assign(rf.phys.get(), rf.phys.get() + rf.size);
    // Counted only where the font is emboldened beyond its own weight, say 700 asked of a 400
    // font. The driver's widths then include the overhang, and it is taken off again: 52 with an
    // overhang of 2 is reported as 50.
    const int overhang = rf.xform.txfWeight > fi.dfWeight ? rf.xform.txfOverhang : 0;
    for (char ch : c.text) {
        // Stays 0 when the driver has no GETCHARWIDTH or the call fails, so widths has one entry
        // per character in either case.
        INT16 w = 0;
        const WORD code = static_cast<BYTE>(ch);
        if (dc.drv->getcharwidth &&
            dc.drv->getcharwidth(dev_of(dc), &w, code, code, rf.font(), &dc.dm, &rf.xform) != 0)
            w = static_cast<INT16>(w - overhang);
        t.widths.push_back(w);
    }
    dc.textObserver.text(dc.textObserver.ctx, t);
}

void exec_text(Dc& dc, const Call& c, GRECT clip) {
    Realized* rf = realize(dc, c.st.font, dc.curFont);
    if (!rf) return;
    GRECT opaque = c.rect;
    // The functions get a rectangle only when an option makes use of it, and null otherwise.
    GRECT* rect = (c.options & (ETO_OPAQUE | ETO_CLIPPED)) ? &opaque : nullptr;
    // A copy, since the functions take a writable array and the same call may run again for the
    // next band.
    std::vector<INT16> dx = c.dx;
    if (!dc.drv) {
        DMEXTTEXTOUT(dev_of(dc), c.x, c.y, &clip, c.text.data(), static_cast<INT16>(c.text.size()), rf->font(), &dc.dm,
                     &rf->xform, dx.empty() ? nullptr : dx.data(), rect, c.options);
        return;
    }
    // Only the text pass is observed, so a driver that reports a text band and a graphics band
    // does not have its text captured twice. Text in GDI's own fonts is left out.
    if (dc.hasTextObserver && dc.textPass && !rf->gdiFont) observe_text(dc, c, clip, *rf);
    // The fuller call needs the capability bit as well as the export. STRBLT, the fallback, has no
    // arguments for widths, rectangle or options, so these do not reach it.
    if ((dc.info.dpRaster & RC_GDI20_OUTPUT) && dc.drv->exttextout) {
        dc.drv->exttextout(dev_of(dc), c.x, c.y, &clip, c.text.data(), static_cast<INT16>(c.text.size()), rf->font(),
                           &dc.dm, &rf->xform, dx.empty() ? nullptr : dx.data(), rect, c.options);
    } else if (dc.drv->strblt) {
        dc.drv->strblt(dev_of(dc), c.x, c.y, &clip, c.text.data(), static_cast<INT16>(c.text.size()), rf->font(),
                       &dc.dm, &rf->xform);
    }
}

// Runs one call on the current surface or band; submit comes here once per call, end_page once per
// call and band. The state goes in first, then the clip is narrowed by the call's own clip and by
// the surface, and a call with nothing left visible costs no realization.
void execute(Dc& dc, const Call& c, GRECT clip) {
    apply_state(dc, c.st);
    if (c.st.clip) clip = intersect(clip, *c.st.clip);
    clip = intersect(clip, surface_rect(dc));
    if (empty(clip)) return;
    switch (c.op) {
        case Op::Figure: exec_figure(dc, c, clip); break;
        case Op::Blt: exec_blt(dc, c, clip); break;
        case Op::Pixel: exec_pixel(dc, c, clip); break;
        case Op::SetDib: exec_setdib(dc, c, clip); break;
        case Op::StretchDib: exec_stretchdib(dc, c, clip); break;
        case Op::Text: exec_text(dc, c, clip); break;
    }
}

// Takes the state as it is at the moment of the call, so that selecting another pen or setting
// another colour later does not alter what has been recorded.
CallState capture(Dc& dc) {
    CallState s;
    s.pen = dc.pen;
    s.brush = dc.brush;
    s.font = dc.font;
    s.dm = dc.dm;
    s.brushOrg = dc.brushOrg;
    s.clip = dc.clip;
    return s;
}

// A drawing call: recorded for a banding page, else drawn now.
BOOL16 submit(Dc& dc, Call c) {
    // An information context can be asked and measured with, but not drawn on.
    if (dc.kind == DcKind::Info) return FALSE;
    c.st = capture(dc);
    if (dc.kind == DcKind::Device && dc.banding) {
        // TRUE means here that the call has been recorded; whether it can be drawn shows only in
        // end_page.
        dc.pageOpen = true;
        dc.page.push_back(std::move(c));
        return TRUE;
    }
    if (dc.kind == DcKind::Memory && !dev_of(dc)) return FALSE;
    // Direct drawing has no band: the origin is 0,0, there is no scaling, and text and graphics
    // are drawn together.
    dc.bandOrg = GPOINT{};
    dc.textPass = false;
    dc.shift = 0;
    if (dc.kind == DcKind::Device) dc.pageOpen = true;
    execute(dc, c, surface_rect(dc));
    return TRUE;
}

ObjRef stock_object(INT16 id);

// Sets the logical state only. The device colours in dm are left at zero, so refresh_colours has
// to follow as soon as the DC has a surface to ask with.
void init_dc_defaults(Dc& dc) {
    dc.dm = DRAWMODE{};
    dc.dm.Rop2 = R2_COPYPEN;
    dc.dm.bkMode = OPAQUE;
    dc.dm.BreakErr = 1;
    dc.dm.StretchBltMode = BLACKONWHITE;
    dc.bkLogical = RGB(255, 255, 255);
    dc.textLogical = 0;
    dc.dm.LbkColor = dc.bkLogical;
    dc.dm.LTextColor = dc.textLogical;
    dc.pen = stock_object(BLACK_PEN);
    dc.brush = stock_object(WHITE_BRUSH);
    dc.font = stock_object(DEVICE_DEFAULT_FONT);
}
void refresh_colours(Dc& dc) {
    dc.dm.bkColor = phys_color(dc, dc.bkLogical);
    dc.dm.TextColor = phys_color(dc, dc.textLogical);
}

// Stock objects are made at first request and then kept in the table, so the same id gives the
// same handle until the state is reset. An unknown id gives null.
ObjRef stock_object(INT16 id) {
    auto& s = st().stock;
    auto it = s.find(id);
    if (it != s.end()) return it->second;
    auto o = std::make_shared<Object>();
    o->stock = true;
    switch (id) {
        case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: {
            // Indexed by the stock ids themselves, which run from WHITE_BRUSH 0 to BLACK_BRUSH 4:
            // LTGRAY_BRUSH, 1, gives 192.
            static constexpr BYTE greys[] = {255, 192, 128, 64, 0};
            o->kind = OBJ_BRUSH;
            o->brush = LOGBRUSH{BS_SOLID, RGB(greys[id], greys[id], greys[id]), 0, 0};
            break;
        }
        case NULL_BRUSH:
            o->kind = OBJ_BRUSH;
            o->brush = LOGBRUSH{BS_HOLLOW, 0, 0, 0};
            break;
        case WHITE_PEN: case BLACK_PEN: case NULL_PEN:
            o->kind = OBJ_PEN;
            o->pen = LOGPEN{static_cast<WORD>(id == NULL_PEN ? PS_NULL : PS_SOLID), {0, 0},
                            id == WHITE_PEN ? RGB(255, 255, 255) : 0};
            // The join is settled when the pen is made, from the system version set then;
            // CreatePenIndirect follows the same rule.
            o->join = system_config().version == WindowsVersion::Win95 ? PS_JOIN_ROUND_BYTE : 0;
            break;
        case DEVICE_DEFAULT_FONT:
            o->kind = OBJ_FONT;
            o->font.lfHeight = 50;
            o->font.lfWeight = 400;
            std::strcpy(o->font.lfFaceName, "Courier");
            break;
        default:
            return nullptr;
    }
    if (!add_object(o)) return nullptr;
    s[id] = o;
    return o;
}

std::optional<std::vector<BYTE>> normalize_dib(const BITMAPINFO* info, const void* bits, WORD usage, WORD startScan,
                                               WORD numScans, std::size_t* bitsAt);

HDC create_device(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode, bool ic);

}  // namespace

const std::string& last_error() { return st().lastError; }

void set_band_observer(HDC hdc, const BandObserver* observer) {
    if (Dc* dc = dc_of(hdc)) {
        // The observer is copied, so the caller's structure need not outlive the call; what its
        // ctx points to must. Null takes the observer off.
        dc->hasObserver = observer != nullptr;
        dc->observer = observer ? *observer : BandObserver{};
    }
}

void set_text_observer(HDC hdc, const TextObserver* observer) {
    if (Dc* dc = dc_of(hdc)) {
        dc->hasTextObserver = observer != nullptr;
        dc->textObserver = observer ? *observer : TextObserver{};
    }
}

void* device_block(HDC hdc) {
    // A memory DC has no device block of its own and gives null. The block belongs to the DC and
    // goes with it.
    Dc* dc = dc_of(hdc);
    return dc && dc->kind != DcKind::Memory ? dc->pdev.get() : nullptr;
}
const GDIINFO* device_info(HDC hdc) {
    Dc* dc = dc_of(hdc);
    return dc ? &dc->info : nullptr;
}

namespace {

// Finds an export by name and signature. out is null when it is not there, which is all that
// callers of the optional functions go by.
template <class F>
bool lookup(HINSTANCE module, const char* name, const char* sig, F*& out) {
    out = module::get_proc<F>(module, name, sig);
    return out != nullptr;
}

// Adds the default extension when the file name has none. Only the part after the last separator
// is looked at, so the dot in C:\SYS.1\PRINTER does not count and the result is
// C:\SYS.1\PRINTER.DRV.
std::string driver_file(LPCSTR driver) {
    std::string name = driver ? driver : "";
    const auto slash = name.find_last_of("\\:/");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.find('.') == std::string::npos) name += ".DRV";
    return name;
}

// Loads the driver, collects its functions, then calls ENABLE twice: for the GDIINFO and for the
// device block. Each failure leaves its reason in lastError and undoes what had been done up to
// there, the library reference included; a step added here has to be undone in the exits after it.
HDC create_device(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode, bool ic) {
    State& s = st();
    s.lastError.clear();
    if (!driver || !*driver) {
        s.lastError = "no driver named";
        return 0;
    }
    const std::string file = driver_file(driver);
    const HINSTANCE h = LoadLibrary(file.c_str());
    // LoadLibrary returns an error code, not a module, when the value is below 32.
    if (h < 32) {
        s.lastError = "the driver " + file + " cannot be loaded (error " + std::to_string(h) + ")";
        return 0;
    }
    auto drv = std::make_shared<Driver>();
    drv->module = h;
    const char* missing = nullptr;
    // The chain stops at the first required function that is missing, and that is the one the
    // message names.
    if (!lookup(h, "ENABLE", driver_sig::ENABLE, drv->enable)) missing = "ENABLE";
    else if (!lookup(h, "DISABLE", driver_sig::DISABLE, drv->disable)) missing = "DISABLE";
    else if (!lookup(h, "CONTROL", driver_sig::CONTROL, drv->control)) missing = "CONTROL";
    else if (!lookup(h, "REALIZEOBJECT", driver_sig::REALIZEOBJECT, drv->realize)) missing = "REALIZEOBJECT";
    else if (!lookup(h, "BITBLT", driver_sig::BITBLT, drv->bitblt)) missing = "BITBLT";
    else if (!lookup(h, "OUTPUT", driver_sig::OUTPUT, drv->output)) missing = "OUTPUT";
    else if (!lookup(h, "PIXEL", driver_sig::PIXEL, drv->pixel)) missing = "PIXEL";
    else if (!lookup(h, "COLORINFO", driver_sig::COLORINFO, drv->colorinfo)) missing = "COLORINFO";
    if (missing) {
        s.lastError = "the driver " + file + " does not export " + missing;
        FreeLibrary(h);
        return 0;
    }
    // These results are ignored on purpose: the pointer stays null and the drawing code takes
    // another way.
    lookup(h, "STRBLT", driver_sig::STRBLT, drv->strblt);
    lookup(h, "EXTTEXTOUT", driver_sig::EXTTEXTOUT, drv->exttextout);
    lookup(h, "GETCHARWIDTH", driver_sig::GETCHARWIDTH, drv->getcharwidth);
    lookup(h, "ENUMDFONTS", driver_sig::ENUMDFONTS, drv->enumdfonts);
    lookup(h, "SETDIBITSTODEVICE", driver_sig::SETDIBITSTODEVICE, drv->setdibits);
    lookup(h, "DRVSTRETCHDIBITS", driver_sig::DRVSTRETCHDIBITS, drv->stretchdib);

    auto dc = std::make_unique<Dc>();
    dc->kind = ic ? DcKind::Info : DcKind::Device;
    dc->drv = drv;
    const WORD ics = ic ? ENABLE_INFO_CONTEXT : 0;
    void* data = const_cast<void*>(devmode);
    // First call: the GDIINFO, whose dpDEVICEsize is the block to allocate.
    GDIINFO info{};
    // A device size below 2 bytes counts as a refusal too, even if the call itself reported
    // success.
    if (drv->enable(&info, static_cast<WORD>(ics | ENABLE_GDIINFO), device, port, data) == 0 || info.dpDEVICEsize < 2) {
        s.lastError = "the driver " + file + " refused the device (ENABLE)";
        FreeLibrary(h);
        return 0;
    }
    dc->info = info;
    dc->pdevSize = info.dpDEVICEsize;
    dc->pdev.reset(new BYTE[info.dpDEVICEsize]);
    // Fresh, not zeroed: ENABLE clears what it relies on.
    std::memset(dc->pdev.get(), kFreshFill, info.dpDEVICEsize);
    // The second call goes without ENABLE_GDIINFO and sets up the block just allocated. Only after
    // it succeeds is there a device to DISABLE.
    if (drv->enable(dc->pdev.get(), ics, device, port, data) == 0) {
        s.lastError = "the driver " + file + " could not set up the device (ENABLE)";
        dc->pdev.reset();
        FreeLibrary(h);
        return 0;
    }
    dc->banding = (info.dpRaster & RC_BANDING) != 0;
    // From here on ENABLE has succeeded, so giving up must also call DISABLE, and do so before the
    // library goes.
    const HDC hdc = handle_alloc(HandleKind::Dc, dc.get());
    if (!hdc) {
        drv->disable(dc->pdev.get());
        FreeLibrary(h);
        s.lastError = "no handle for the device context";
        return 0;
    }
    dc->handle = hdc;
    // In this order: refresh_colours turns the default colours set here into device colours
    // through the driver, which needs the finished block.
    init_dc_defaults(*dc);
    refresh_colours(*dc);
    s.dcs[hdc] = std::move(dc);
    return hdc;
}

}  // namespace
}  // namespace gdi

using gdi::Call;
using gdi::Dc;
using gdi::DcKind;
using gdi::ObjRef;
using gdi::Op;

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode) {
    return gdi::create_device(driver, device, port, devmode, false);
}
// Goes through the same steps as CreateDC, with ENABLE_INFO_CONTEXT added to both ENABLE calls.
// Drawing on the result returns FALSE, while capabilities, text measuring and escapes still work.
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode) {
    return gdi::create_device(driver, device, port, devmode, true);
}

HDC CreateCompatibleDC(HDC hdc) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->CreateCompatibleDC(hdc);
    // 0 is a valid argument and gives a DC without a driver, described as a one-bit surface and
    // drawn by GDI's own functions. A handle that is not a DC is refused.
    Dc* parent = hdc ? gdi::dc_of(hdc) : nullptr;
    if (hdc && !parent) return 0;
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Memory;
    if (parent) {
        // Sharing the Driver keeps the module loaded even if the parent DC is deleted first.
        dc->drv = parent->drv;
        dc->info = parent->info;
        dc->ownerDevice = parent->kind == DcKind::Memory ? parent->ownerDevice : parent->pdev.get();
    } else {
        dc->info.dpPlanes = 1;
        dc->info.dpBitsPixel = 1;
        dc->info.dpAspectX = dc->info.dpAspectY = 1;
        dc->info.dpAspectXY = 1;
        dc->info.dpStyleLen = 1;
    }
    const HDC h = handle_alloc(HandleKind::Dc, dc.get());
    if (!h) return 0;
    dc->handle = h;
    // A new memory DC holds a 1 x 1 mono bitmap.
    const HBITMAP one = CreateBitmap(1, 1, 1, 1, nullptr);
    dc->bitmap = gdi::obj_of(one);
    if (dc->bitmap) dc->bitmap->selections++;
    gdi::init_dc_defaults(*dc);
    gdi::refresh_colours(*dc);
    // Only the handle goes. dc->bitmap holds a reference of its own, so the bitmap lives on with
    // the DC.
    if (dc->bitmap) DeleteObject(one);  // owned by the DC from here on
    gdi::st().dcs[h] = std::move(dc);
    return h;
}

// Takes the DC down in a fixed order: end an open document, forget the recorded page, delete the
// realizations, disable the device, free the handle, and unload the driver last. Realizations must
// go before DISABLE, because the driver is handed its device block to delete them.
BOOL16 DeleteDC(HDC hdc) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->DeleteDC(hdc);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return FALSE;
    if (dc->kind != DcKind::Memory && dc->docOpen) {
        // The driver must not believe a document is still open.
        dc->drv->control(dc->pdev.get(), ABORTDOC, nullptr, nullptr);
        dc->docOpen = false;
    }
    dc->page.clear();
    dc->pageOpen = false;
    dc->curPen = dc->curBrush = dc->curFont = nullptr;
    gdi::drop_realized(*dc, nullptr, nullptr, nullptr, true);
    if (dc->bitmap) dc->bitmap->selections--;
    // A reference of this function's own: the Dc is erased below, and the driver is still needed
    // after that.
    std::shared_ptr<gdi::Driver> drv = dc->drv;
    if (dc->kind != DcKind::Memory) {
        drv->disable(dc->pdev.get());
        dc->pdev.reset();
    }
    handle_free(hdc, HandleKind::Dc);
    gdi::st().dcs.erase(hdc);
    // A count of 1 means only the local reference is left, so no other DC uses the module. Memory
    // DCs made from a deleted printer DC keep it loaded until they go too.
    if (drv && drv.use_count() == 1) FreeLibrary(drv->module);
    return TRUE;
}

INT16 GetDeviceCaps(HDC hdc, INT16 index) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->GetDeviceCaps(hdc, index);
    Dc* dc = gdi::dc_of(hdc);
    // The index is the byte offset of a 16-bit field in GDIINFO, hence even and at most 108. Index
    // 8 reads bytes 8 and 9.
    if (!dc || index < 0 || index > 108 || (index & 1)) return 0;
    INT16 v = 0;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(&dc->info) + index, 2);
    return v;
}

// ---- documents ----

INT16 SetAbortProc(HDC hdc, ABORTPROC proc) {
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || dc->kind != DcKind::Device) return SP_ERROR;
    // Kept for end_page, which asks the procedure between bands. The driver is told as well, but
    // its answer does not affect the result.
    dc->abort = proc;
    HDC h = hdc;
    dc->drv->control(dc->pdev.get(), SETABORTPROC, &h, nullptr);
    return 1;
}

INT16 StartDoc(HDC hdc, const DOCINFO* info) {
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || dc->kind != DcKind::Device) return SP_ERROR;
    const char* name = info && info->lpszDocName ? info->lpszDocName : "";
    // The driver gets the name as input and the whole DOCINFO through the output argument; a
    // missing name becomes an empty string.
    const INT16 r = dc->drv->control(dc->pdev.get(), STARTDOC, const_cast<char*>(name), const_cast<DOCINFO*>(info));
    // Only a positive answer opens the document. Calls recorded before it are dropped and do not
    // appear on the first page.
    if (r > 0) {
        dc->docOpen = true;
        dc->page.clear();
        dc->pageOpen = false;
    }
    return r;
}

namespace gdi {
namespace {

// The program's abort procedure says 0 to stop. Without a procedure printing goes on.
bool aborted(Dc& dc) { return dc.abort && !dc.abort(dc.handle, 0); }

// Replays the page into every band the driver hands out, then ends it.
INT16 end_page(Dc& dc) {
    void* pdev = dc.pdev.get();
    INT16 result = 1;
    // On a device without banding the calls were drawn as they came, so only the page feed is left
    // to do.
    if (!dc.banding) {
        result = dc.drv->control(pdev, NEWFRAME, nullptr, nullptr);
    } else {
        // Asked once and remembered for the life of the DC, since the answer is needed again at
        // each page.
        if (dc.bandInfo < 0) {
            INT16 esc = BANDINFO;
            dc.bandInfo = dc.drv->control(pdev, QUERYESCSUPPORT, &esc, nullptr) > 0 ? 1 : 0;
        }
        const GRECT page = surface_rect(dc);
        bool first = true;
        GRECT prev{};
        bool prevText = false;
        for (;;) {
            // The band just drawn is shown before NEXTBAND is called, while its bitmap still holds
            // it. The last band is covered too, because the loop comes round once more to get the
            // empty rectangle. Text-only bands are not shown.
            if (!first && !prevText && dc.hasObserver && dc.observer.band) {
                const auto* head = static_cast<const PDEVICEHEAD*>(pdev);
                dc.observer.band(dc.observer.ctx, head->bmBand, prev);
            }
            // Asked between bands only, so the first band is drawn in any case.
            if (!first && aborted(dc)) {
                result = SP_APPABORT;
                break;
            }
            GPOINT shift{0, 0};
            GRECT rect{0, 0, 0, 0};
            const INT16 r = dc.drv->control(pdev, NEXTBAND, &shift, &rect);
            if (r != 1) {
                // Anything but 1 ends the page with an error. Negative codes are passed on; 0 and
                // unexpected positive values become SP_ERROR, so the caller does not take them for
                // success.
                result = r > 0 ? SP_ERROR : r;
                if (result == 0) result = SP_ERROR;
                break;
            }
            // An empty rectangle is the driver's sign that the page is complete; result keeps its
            // 1.
            if (empty(rect)) break;
            dc.textPass = false;
            if (dc.bandInfo > 0) {
                BANDINFOSTRUCT bi{};
                // The question is put anew for each band, as a driver may hand out text and
                // graphics bands in turn. If it fails, the band takes both.
                if (dc.drv->control(pdev, BANDINFO, nullptr, &bi) > 0) dc.textPass = bi.fGraphics == 0;
            }
            dc.shift = shift.x > 0 ? shift.x : 0;
            // realize() measures the brush phase from here, so patterns join without a seam from
            // band to band.
            dc.bandOrg = GPOINT{rect.left, rect.top};
            const GRECT clip = intersect(rect, page);
            for (const Call& c : dc.page) execute(dc, c, clip);
            prev = rect;
            prevText = dc.textPass;
            first = false;
        }
        // Back to the values for direct use, so that measuring or realizing after the page does
        // not work with the last band's origin.
        dc.bandOrg = GPOINT{};
        dc.textPass = false;
        dc.shift = 0;
    }
    dc.page.clear();
    dc.pageOpen = false;
    // Objects deleted while the page was open were spared by forget_object; with the calls gone,
    // their realizations can go as well.
    release_unused(dc);
    // Reported for failed and aborted pages too, with false, and also on devices without banding.
    if (dc.hasObserver && dc.observer.page_done) dc.observer.page_done(dc.observer.ctx, result > 0);
    return result;
}

}  // namespace
}  // namespace gdi

INT16 StartPage(HDC hdc) {
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || dc->kind != DcKind::Device) return SP_ERROR;
    // Nothing is sent to the driver here; calls left from a page that was not ended are dropped.
    dc->page.clear();
    dc->pageOpen = true;
    return 1;
}

INT16 EndPage(HDC hdc) {
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || dc->kind != DcKind::Device) return SP_ERROR;
    if (!dc->docOpen) return SP_ERROR;
    return gdi::end_page(*dc);
}

INT16 EndDoc(HDC hdc) {
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || dc->kind != DcKind::Device || !dc->docOpen) return SP_ERROR;
    INT16 r = 1;
    // A page with recorded calls that was not ended is printed now, so a missing EndPage does not
    // lose it. An empty one adds no blank sheet.
    if (dc->pageOpen && !dc->page.empty()) r = gdi::end_page(*dc);
    const INT16 e = dc->drv->control(dc->pdev.get(), ENDDOC, nullptr, nullptr);
    dc->docOpen = false;
    // ENDDOC is sent even after a failed page, to close the document at the driver, but the page's
    // error is the one returned.
    return r > 0 ? e : r;
}

INT16 AbortDoc(HDC hdc) {
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || dc->kind != DcKind::Device || !dc->docOpen) return SP_ERROR;
    // The recorded page is thrown away unprinted. docOpen is cleared whatever the driver answers,
    // so a second AbortDoc returns SP_ERROR.
    dc->page.clear();
    dc->pageOpen = false;
    gdi::release_unused(*dc);
    const INT16 r = dc->drv->control(dc->pdev.get(), ABORTDOC, nullptr, nullptr);
    dc->docOpen = false;
    return r;
}

// The older way to the document calls. Those that change the DC's own state are sent through the
// functions above, so docOpen, page and abort stay right whichever way a program uses; the rest go
// straight to the driver.
INT16 Escape(HDC hdc, INT16 escape, INT16, LPCSTR in, void* out) {
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || dc->kind == DcKind::Memory) return SP_ERROR;
    switch (escape) {
        case NEWFRAME: {
            const INT16 r = EndPage(hdc);
            // Programs using this escape do not start pages themselves, so the next one is opened
            // at once.
            if (r > 0) StartPage(hdc);
            return r;
        }
        case STARTDOC: {
            DOCINFO di{sizeof(DOCINFO), in, nullptr};
            return StartDoc(hdc, &di);
        }
        case ENDDOC:
            return EndDoc(hdc);
        case ABORTDOC:
            return AbortDoc(hdc);
        case SETABORTPROC:
            return SetAbortProc(hdc, reinterpret_cast<ABORTPROC>(const_cast<char*>(in)));
        default:
            return dc->drv->control(dc->pdev.get(), escape, const_cast<char*>(in), out);
    }
}

// ---- objects ----

HGDIOBJ GetStockObject(INT16 object) {
    ObjRef o = gdi::stock_object(object);
    return o ? o->handle : 0;
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen || pen->lopnStyle > PS_INSIDEFRAME) return 0;
    auto o = std::make_shared<gdi::Object>();
    o->kind = OBJ_PEN;
    o->pen = *pen;
    // Only the three colour bytes are kept; the top byte of a COLORREF does not reach the drivers.
    o->pen.lopnColor &= 0x00FFFFFF;
    // The sign of a width is dropped: -3 draws like 3.
    if (o->pen.lopnWidth.x < 0) o->pen.lopnWidth.x = static_cast<INT16>(-o->pen.lopnWidth.x);
    o->join = system_config().version == WindowsVersion::Win95 ? PS_JOIN_ROUND_BYTE : 0;
    return gdi::add_object(o);
}
HPEN CreatePen(INT16 style, INT16 width, COLORREF color) {
    LOGPEN lp{static_cast<WORD>(style), {width, 0}, color};
    return CreatePenIndirect(&lp);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return 0;
    // For this style lbHatch carries a bitmap handle, not a hatch number.
    if (brush->lbStyle == BS_PATTERN) return CreatePatternBrush(static_cast<HBITMAP>(brush->lbHatch));
    if (brush->lbStyle > BS_PATTERN) return 0;
    if (brush->lbStyle == BS_HATCHED && (brush->lbHatch < HS_HORIZONTAL || brush->lbHatch > HS_DIAGCROSS)) return 0;
    auto o = std::make_shared<gdi::Object>();
    o->kind = OBJ_BRUSH;
    // The background colour stays 0 here; realize() fills it in from the DC the brush is used on.
    o->brush = LOGBRUSH{brush->lbStyle, brush->lbColor & 0x00FFFFFF, brush->lbHatch, 0};
    return gdi::add_object(o);
}
HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH lb{BS_SOLID, color, 0, 0};
    return CreateBrushIndirect(&lb);
}
HBRUSH CreateHatchBrush(INT16 hatch, COLORREF color) {
    LOGBRUSH lb{BS_HATCHED, color, hatch, 0};
    return CreateBrushIndirect(&lb);
}
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    ObjRef b = gdi::obj_of(bitmap);
    if (!b || b->kind != gdi::kObjBitmap) return 0;
    const BITMAP& src = b->bitmap->bm;
    auto copy = std::make_shared<gdi::OwnedBitmap>();
    // Brushes repeat 8 x 8 pixels, so only the top left corner of a larger bitmap is taken. Being
    // a copy, the brush survives changes to the bitmap and its deletion.
    const int w = std::min<int>(src.bmWidth, 8), h = std::min<int>(src.bmHeight, 8);
    if (!gdi::alloc_bitmap(*copy, w, h, src.bmPlanes, src.bmBitsPixel, nullptr)) return 0;
    copy->bm.bmlpPDevice = &copy->bm;
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < src.bmPlanes; ++k)
            std::memcpy(bitmap_row(copy->bm, k, y), bitmap_row(src, k, y), static_cast<WORD>(copy->bm.bmWidthBytes));
    auto o = std::make_shared<gdi::Object>();
    o->kind = OBJ_BRUSH;
    o->brush = LOGBRUSH{BS_PATTERN, 0, static_cast<INT16>(bitmap), 0};
    // An OwnedBitmap does not free its block by itself, so the deleter does. It also holds copy,
    // which keeps the structure alive until the block has been freed.
    o->pattern = std::shared_ptr<gdi::OwnedBitmap>(copy.get(), [copy](gdi::OwnedBitmap* p) { gdi::free_bitmap(*p); });
    return gdi::add_object(o);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font) return 0;
    auto o = std::make_shared<gdi::Object>();
    o->kind = OBJ_FONT;
    o->font = *font;
    // Forces an end on a name that fills all 32 bytes, since it is read as a string later.
    o->font.lfFaceName[31] = 0;
    return gdi::add_object(o);
}

namespace gdi {
namespace {
HBITMAP new_bitmap(int w, int h, int planes, int bits, void* pdev) {
    // The deleter frees the bits with the structure, also when the allocation below fails:
    // free_bitmap passes over a block handle of 0. The bitmap thus lives as long as a handle, a DC
    // or a recorded call refers to it.
    auto ob = std::shared_ptr<OwnedBitmap>(new OwnedBitmap, [](OwnedBitmap* p) {
        free_bitmap(*p);
        delete p;
    });
    if (!alloc_bitmap(*ob, w, h, planes, bits, pdev)) return 0;
    if (!pdev) ob->bm.bmlpPDevice = &ob->bm;
    auto o = std::make_shared<Object>();
    o->kind = kObjBitmap;
    o->bitmap = ob;
    return add_object(o);
}
}  // namespace
}  // namespace gdi

HBITMAP CreateBitmap(INT16 width, INT16 height, BYTE planes, BYTE bitsPixel, const void* bits) {
    // 24- and 32-bit bitmaps are the screen's.
    if (const auto* screen = gdi::screen_side(); screen && planes == 1 && (bitsPixel == 24 || bitsPixel == 32))
        return screen->CreateBitmap(width, height, planes, bitsPixel, bits);
    const HBITMAP h = gdi::new_bitmap(width, height, planes, bitsPixel, nullptr);
    if (h && bits) {
        // Initial bits in the platform's row order: rows of bmWidthBytes, plane after plane.
        const BITMAP& bm = gdi::obj_of(h)->bitmap->bm;
        // The caller's data must hold planes x height x bmWidthBytes bytes, as its length is not
        // passed. Going through bitmap_row puts each row in its place in the segmented layout too.
        const BYTE* p = static_cast<const BYTE*>(bits);
        for (int k = 0; k < bm.bmPlanes; ++k)
            for (int y = 0; y < bm.bmHeight; ++y) {
                std::memcpy(bitmap_row(bm, k, y), p, static_cast<WORD>(bm.bmWidthBytes));
                p += static_cast<WORD>(bm.bmWidthBytes);
            }
    }
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, INT16 width, INT16 height) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->CreateCompatibleBitmap(hdc, width, height);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return 0;
    if (dc->kind == DcKind::Memory) {
        // The format follows the bitmap now selected, not the device: on a new memory DC that is
        // the 1 x 1 one, so the result is a one-bit bitmap until a colour one has been selected.
        const BITMAP* bm = static_cast<const BITMAP*>(gdi::dev_of(*dc));
        return gdi::new_bitmap(width, height, bm->bmPlanes, bm->bmBitsPixel, bm->bmlpPDevice);
    }
    return gdi::new_bitmap(width, height, dc->info.dpPlanes, dc->info.dpBitsPixel, dc->pdev.get());
}

namespace gdi {
namespace {
const ScreenSide* g_screen_side = nullptr;
}  // namespace
// Only the pointer is kept, so what it points to must stay alive while it is installed. Null
// removes the screen side, and the calls then stay with this part.
void set_screen_side(const ScreenSide* side) { g_screen_side = side; }
const ScreenSide* screen_side() { return g_screen_side; }

bool logical_object(HGDIOBJ object, LogicalObject* out) {
    ObjRef o = obj_of(object);
    if (!o || !out) return false;
    out->kind = o->kind;
    out->stock = o->stock;
    out->pen = o->pen;
    out->brush = o->brush;
    out->font = o->font;
    // The two header pointers lead into the object itself and are valid only as long as it exists.
    out->bitmap = o->bitmap ? &o->bitmap->bm : nullptr;
    out->pattern = o->pattern ? &o->pattern->bm : nullptr;
    return true;
}
}  // namespace gdi

const BITMAP* GetBitmapHeader(HBITMAP bitmap) {
    ObjRef o = gdi::obj_of(bitmap);
    return o && o->kind == gdi::kObjBitmap ? &o->bitmap->bm : nullptr;
}

// Puts an object in the DC's place for its kind and returns the handle of the one it replaces.
// Pens, brushes and fonts are only noted here and realized at the first call that needs them; a
// bitmap changes the surface and with it everything realized so far.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SelectObject(hdc, object);
    Dc* dc = gdi::dc_of(hdc);
    ObjRef o = gdi::obj_of(object);
    if (!dc || !o) return 0;
    ObjRef* slot = nullptr;
    switch (o->kind) {
        case OBJ_PEN: slot = &dc->pen; break;
        case OBJ_BRUSH: slot = &dc->brush; break;
        case OBJ_FONT: slot = &dc->font; break;
        case gdi::kObjBitmap:
            if (dc->kind != DcKind::Memory) return 0;
            if (o->selections > 0 && o != dc->bitmap) return 0;  // a bitmap is in one DC at a time
            {
                const BITMAP& bm = o->bitmap->bm;
                // One-bit bitmaps fit every memory DC. Others must match the device's planes and
                // depth exactly, unless the DC has no driver.
                if (dc->drv && !(bm.bmPlanes == dc->info.dpPlanes && bm.bmBitsPixel == dc->info.dpBitsPixel) &&
                    !(bm.bmPlanes == 1 && bm.bmBitsPixel == 1)) {
                    return 0;
                }
            }
            slot = &dc->bitmap;
            break;
        default: return 0;
    }
    ObjRef old = *slot;
    if (o->kind == gdi::kObjBitmap) {
        // Objects realized for the old surface are not valid on another one.
        dc->curPen = dc->curBrush = dc->curFont = nullptr;
        // Must run before the slot changes: deletion passes the DC's surface, and that has to be
        // the one the objects were realized on.
        gdi::drop_realized(*dc, nullptr, nullptr, nullptr, true);
        // Down first, then up, so selecting the bitmap that is already there leaves its count as
        // it was.
        if (old) old->selections--;
        o->selections++;
        *slot = o;
        // The device colours in dm belong to the old surface and are asked for again, now that
        // dev_of gives the new bitmap.
        gdi::refresh_colours(*dc);
    } else {
        *slot = o;
    }
    return old ? old->handle : 0;
}

BOOL16 DeleteObject(HGDIOBJ object) {
    const auto* screen = gdi::screen_side();
    if (screen && screen->owns_object(object)) return screen->DeleteObject(object);
    ObjRef o = gdi::obj_of(object);
    if (!o) return FALSE;
    // Deleting a stock object reports success and does nothing, since every DC shares it.
    if (o->stock) return TRUE;
    if (screen && screen->holds_object(object)) return FALSE;  // selected in a window or screen-memory DC
    // A selected object stays alive with the DCs that hold it.
    for (auto& [h, dc] : gdi::st().dcs) {
        // Refused while one of the DCs has it selected; the program must select something else
        // first.
        if (dc->pen == o || dc->brush == o || dc->font == o) return FALSE;
        if (dc->bitmap == o && o->selections > 0 && dc->bitmap->handle == object) {
            // The 1x1 bitmap of a new memory DC is owned by the DC itself.
            if (dc->bitmap->bitmap->bm.bmWidth != 1) return FALSE;
        }
    }
    o->deleted = true;
    // The realizations go while the object can still be compared with. Recorded calls hold
    // references of their own, so a pen may be deleted right after drawing with it.
    gdi::forget_object(o);
    if (screen) screen->forget_object(object);
    handle_free(object, HandleKind::GdiObject);
    gdi::st().objects.erase(object);
    return TRUE;
}

// ---- attributes ----

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetBkColor(hdc, color);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return CLR_INVALID;
    const COLORREF old = dc->bkLogical;
    // Three values move together: the logical colour, its copy in dm, and the device value in dm.
    // Brushes notice the change by themselves, as realize() compares bkLogical.
    dc->bkLogical = color & 0x00FFFFFF;
    dc->dm.LbkColor = dc->bkLogical;
    dc->dm.bkColor = gdi::phys_color(*dc, dc->bkLogical);
    return old;
}
COLORREF SetTextColor(HDC hdc, COLORREF color) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetTextColor(hdc, color);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return CLR_INVALID;
    const COLORREF old = dc->textLogical;
    // Kept in step in the same way as the background colour; drivers read the device value, while
    // the logical one is what the next call returns.
    dc->textLogical = color & 0x00FFFFFF;
    dc->dm.LTextColor = dc->textLogical;
    dc->dm.TextColor = gdi::phys_color(*dc, dc->textLogical);
    return old;
}
INT16 SetBkMode(HDC hdc, INT16 mode) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetBkMode(hdc, mode);
    Dc* dc = gdi::dc_of(hdc);
    // 0 is the answer for a wrong DC and for a wrong mode alike, and in both cases the state stays
    // as it was. The setters below follow the same pattern.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const INT16 old = dc->dm.bkMode;
    dc->dm.bkMode = mode;
    return old;
}
INT16 SetROP2(HDC hdc, INT16 rop2) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetROP2(hdc, rop2);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    const INT16 old = dc->dm.Rop2;
    dc->dm.Rop2 = rop2;
    return old;
}
INT16 SetPolyFillMode(HDC hdc, INT16 mode) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetPolyFillMode(hdc, mode);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    const INT16 old = dc->polyFill;
    dc->polyFill = mode;
    return old;
}
INT16 SetStretchBltMode(HDC hdc, INT16 mode) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetStretchBltMode(hdc, mode);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || mode < BLACKONWHITE || mode > COLORONCOLOR) return 0;
    const INT16 old = dc->dm.StretchBltMode;
    dc->dm.StretchBltMode = mode;
    return old;
}
DWORD SetBrushOrg(HDC hdc, INT16 x, INT16 y) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetBrushOrg(hdc, x, y);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return 0;
    // Both old coordinates travel in one value, x in the low word and y in the high word.
    const DWORD old = MAKELONG(static_cast<WORD>(dc->brushOrg.x), static_cast<WORD>(dc->brushOrg.y));
    dc->brushOrg = GPOINT{x, y};
    return old;
}
INT16 IntersectClipRect(HDC hdc, INT16 left, INT16 top, INT16 right, INT16 bottom) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->IntersectClipRect(hdc, left, top, right, bottom);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return 0;
    GRECT r{left, top, right, bottom};
    // The first call starts from the whole surface, later ones from the clip so far, so the area
    // can only shrink here. An empty clip is kept as such: drawing still succeeds but leaves
    // nothing.
    dc->clip = dc->clip ? gdi::intersect(*dc->clip, r) : gdi::intersect(gdi::surface_rect(*dc), r);
    return gdi::empty(*dc->clip) ? 0 : 1;
}

// ---- drawing ----

namespace gdi {
namespace {
// The common way in for lines and shapes. The meaning of the points depends on the style, and
// submit decides whether they are drawn or recorded.
BOOL16 figure(HDC hdc, INT16 style, std::vector<GPOINT> pts) {
    Dc* dc = dc_of(hdc);
    if (!dc) return FALSE;
    Call c;
    c.op = Op::Figure;
    c.style = style;
    c.pts = std::move(pts);
    return submit(*dc, std::move(c));
}
// The first two points are the corners of the box. What a shape needs besides follows them: the
// corner ellipse of a round rectangle, or the two end points of an arc.
BOOL16 box_figure(HDC hdc, INT16 style, INT16 l, INT16 t, INT16 r, INT16 b, std::vector<GPOINT> extra = {}) {
    std::vector<GPOINT> pts{{l, t}, {r, b}};
    pts.insert(pts.end(), extra.begin(), extra.end());
    return figure(hdc, style, std::move(pts));
}
}  // namespace
}  // namespace gdi

DWORD MoveTo(HDC hdc, INT16 x, INT16 y) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->MoveTo(hdc, x, y);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return 0;
    const DWORD old = MAKELONG(static_cast<WORD>(dc->pos.x), static_cast<WORD>(dc->pos.y));
    dc->pos = GPOINT{x, y};
    return old;
}
BOOL16 LineTo(HDC hdc, INT16 x, INT16 y) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->LineTo(hdc, x, y);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return FALSE;
    const GPOINT from = dc->pos;
    // The position moves before the line is drawn, so it also advances when the call fails.
    dc->pos = GPOINT{x, y};
    return gdi::figure(hdc, OS_POLYLINE, {from, GPOINT{x, y}});
}
BOOL16 Polyline(HDC hdc, const GPOINT* points, INT16 count) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->Polyline(hdc, points, count);
    if (!points || count < 2) return FALSE;
    return gdi::figure(hdc, OS_POLYLINE, std::vector<GPOINT>(points, points + count));
}
BOOL16 Polygon(HDC hdc, const GPOINT* points, INT16 count) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->Polygon(hdc, points, count);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || !points || count < 2) return FALSE;
    std::vector<GPOINT> pts(points, points + count);
    // The scan code and drivers get a closed outline: a triangle of 3 points is sent as 4, the
    // first repeated. One that is already closed stays as it is.
    if (pts.front().x != pts.back().x || pts.front().y != pts.back().y) pts.push_back(pts.front());
    return gdi::figure(hdc, dc->polyFill == WINDING ? OS_WINDPOLYGON : OS_ALTPOLYGON, std::move(pts));
}
BOOL16 Rectangle(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->Rectangle(hdc, l, t, r, b);
    return gdi::box_figure(hdc, OS_RECTANGLE, l, t, r, b);
}
BOOL16 Ellipse(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->Ellipse(hdc, l, t, r, b);
    return gdi::box_figure(hdc, OS_ELLIPSE, l, t, r, b);
}
BOOL16 RoundRect(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b, INT16 ew, INT16 eh) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->RoundRect(hdc, l, t, r, b, ew, eh);
    // The fifth pair is a size, the width and height of the corner ellipse, and not a point.
    return gdi::box_figure(hdc, OS_ROUNDRECT, l, t, r, b, {GPOINT{ew, eh}});
}
BOOL16 Arc(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b, INT16 x1, INT16 y1, INT16 x2, INT16 y2) {
    return gdi::box_figure(hdc, OS_ARC, l, t, r, b, {GPOINT{x1, y1}, GPOINT{x2, y2}});
}
BOOL16 Pie(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b, INT16 x1, INT16 y1, INT16 x2, INT16 y2) {
    return gdi::box_figure(hdc, OS_PIE, l, t, r, b, {GPOINT{x1, y1}, GPOINT{x2, y2}});
}
BOOL16 Chord(HDC hdc, INT16 l, INT16 t, INT16 r, INT16 b, INT16 x1, INT16 y1, INT16 x2, INT16 y2) {
    return gdi::box_figure(hdc, OS_CHORD, l, t, r, b, {GPOINT{x1, y1}, GPOINT{x2, y2}});
}

COLORREF SetPixel(HDC hdc, INT16 x, INT16 y, COLORREF color) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetPixel(hdc, x, y, color);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc) return CLR_INVALID;
    const GRECT s = gdi::surface_rect(*dc);
    if (x < s.left || y < s.top || x >= s.right || y >= s.bottom) return CLR_INVALID;  // dropped, not drawn
    Call c;
    c.op = Op::Pixel;
    c.x = x;
    c.y = y;
    c.color = color & 0x00FFFFFF;
    // The colour returned is the one asked for, without the top byte; the device may show another.
    return gdi::submit(*dc, std::move(c)) ? (color & 0x00FFFFFF) : CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, INT16 x, INT16 y) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->GetPixel(hdc, x, y);
    Dc* dc = gdi::dc_of(hdc);
    // Only a memory DC has pixels that can be read back; device DCs answer CLR_INVALID.
    if (!dc || dc->kind != DcKind::Memory) return CLR_INVALID;
    BITMAP* bm = static_cast<BITMAP*>(gdi::dev_of(*dc));
    if (!bm || x < 0 || y < 0 || x >= bm->bmWidth || y >= bm->bmHeight) return CLR_INVALID;
    if (gdi::is_color_bitmap(bm)) {
        const PHYSCOLOR p = static_cast<PHYSCOLOR>(bitmap_row(*bm, 0, y)[x]) |
                            (static_cast<PHYSCOLOR>(bitmap_row(*bm, 1, y)[x]) << 8) |
                            (static_cast<PHYSCOLOR>(bitmap_row(*bm, 2, y)[x]) << 16);
        // With a null last argument COLORINFO works the other way round and returns the RGB colour
        // of a device value.
        return dc->drv ? dc->drv->colorinfo(bm, p, nullptr) : DMCOLORINFO(bm, p, nullptr);
    }
    return mono_get(bitmap_row(*bm, 0, y), x) ? 0x00FFFFFF : 0;
}

namespace gdi {
namespace {
// A copy of the source rectangle, so later drawing into the source does not
// change a recorded page; null when the source cannot serve.
std::shared_ptr<OwnedBitmap> snapshot(HDC src, int sx, int sy, int w, int h, int& ox, int& oy) {
    Dc* s = dc_of(src);
    if (!s || s->kind != DcKind::Memory) return nullptr;  // a printer DC is no source
    const BITMAP* bm = static_cast<const BITMAP*>(dev_of(*s));
    if (!bm || !bm->bmBits) return nullptr;
    const GRECT r = intersect(GRECT{static_cast<INT16>(sx), static_cast<INT16>(sy), static_cast<INT16>(sx + w),
                                    static_cast<INT16>(sy + h)},
                              GRECT{0, 0, bm->bmWidth, bm->bmHeight});
    auto copy = std::shared_ptr<OwnedBitmap>(new OwnedBitmap, [](OwnedBitmap* p) {
        free_bitmap(*p);
        delete p;
    });
    // How far the copy begins inside the rectangle asked for. For sx -5 and w 20 on a bitmap 100
    // wide the copy covers 0..15 and ox is 5.
    ox = r.left - sx;
    oy = r.top - sy;
    const int cw = std::max(1, r.right - r.left), ch = std::max(1, r.bottom - r.top);
    if (!alloc_bitmap(*copy, cw, ch, bm->bmPlanes, bm->bmBitsPixel, bm->bmlpPDevice)) return nullptr;
    // Nothing of the source is visible: the zero-filled 1 x 1 copy stands in, and the call does
    // not fail.
    if (empty(r)) return copy;
    for (int y = 0; y < ch; ++y)
        for (int k = 0; k < bm->bmPlanes; ++k) {
            const BYTE* from = bitmap_row(*bm, k, r.top + y);
            BYTE* to = bitmap_row(copy->bm, k, y);
            if (bm->bmBitsPixel == 8) {
                std::memcpy(to, from + r.left, static_cast<std::size_t>(cw));
            } else {
                // Bit by bit, because r.left may lie inside a byte while the copy starts at bit 0.
                for (int x = 0; x < cw; ++x) mono_put(to, x, mono_get(from, r.left + x));
            }
        }
    return copy;
}
}  // namespace
}  // namespace gdi

BOOL16 BitBlt(HDC dst, INT16 x, INT16 y, INT16 w, INT16 h, HDC src, INT16 sx, INT16 sy, DWORD rop) {
    if (const auto* screen = gdi::screen_dc(dst)) return screen->StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
    Dc* dc = gdi::dc_of(dst);
    if (!dc || w <= 0 || h <= 0) return FALSE;
    Call c;
    c.op = Op::Blt;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.rop = rop;
    if (rop3_uses_source(rop)) {
        int ox = 0, oy = 0;
        c.src = gdi::snapshot(src, sx, sy, w, h, ox, oy);
        if (!c.src) return FALSE;
        // The copy starts at the visible part of the source.
        c.sx = static_cast<INT16>(-ox);
        // An offset of 5 becomes a source position of -5; exec_blt then moves the destination by 5
        // and leaves the missing part untouched.
        c.sy = static_cast<INT16>(-oy);
    }
    return gdi::submit(*dc, std::move(c));
}

BOOL16 PatBlt(HDC hdc, INT16 x, INT16 y, INT16 w, INT16 h, DWORD rop) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->PatBlt(hdc, x, y, w, h, rop);
    // There is no source DC to read from, so an operation that needs one is refused.
    if (rop3_uses_source(rop)) return FALSE;
    return BitBlt(hdc, x, y, w, h, 0, 0, 0, rop);
}

BOOL16 StretchBlt(HDC dst, INT16 x, INT16 y, INT16 w, INT16 h, HDC src, INT16 sx, INT16 sy, INT16 sw, INT16 sh,
                  DWORD rop) {
    if (const auto* screen = gdi::screen_dc(dst)) return screen->StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
    // Without a source there is nothing to stretch, and with equal sizes a plain copy does; only
    // real scaling goes on from here.
    if (!rop3_uses_source(rop)) return PatBlt(dst, x, y, w, h, rop);
    if (w == sw && h == sh) return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
    Dc* dc = gdi::dc_of(dst);
    if (!dc || w == 0 || h == 0 || sw == 0 || sh == 0) return FALSE;
    int ox = 0, oy = 0;
    // A negative extent runs left or up from the starting point, so the smaller end becomes the
    // corner and the extent its size. Direction is dealt with below, by flipX and flipY.
    auto whole = gdi::snapshot(src, std::min(sx, static_cast<INT16>(sx + sw)), std::min(sy, static_cast<INT16>(sy + sh)),
                               std::abs(sw), std::abs(sh), ox, oy);
    if (!whole) return FALSE;
    // GDI stretches by nearest pixel into a bitmap of the destination size.
    const int dw = std::abs(w), dh = std::abs(h);
    auto out = std::shared_ptr<gdi::OwnedBitmap>(new gdi::OwnedBitmap, [](gdi::OwnedBitmap* p) {
        gdi::free_bitmap(*p);
        delete p;
    });
    const BITMAP& s = whole->bm;
    if (!gdi::alloc_bitmap(*out, dw, dh, s.bmPlanes, s.bmBitsPixel, s.bmlpPDevice)) return FALSE;
    // Mirrored only when source and destination run in opposite directions.
    const bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
    const int aw = std::abs(sw), ah = std::abs(sh);
    for (int ty = 0; ty < dh; ++ty) {
        // The row of the source this row comes from, less the offset of the copy: 4 rows stretched
        // to 8 put destination row 5 on source row 5 x 4 / 8 = 2.
        const int fy = (flipY ? dh - 1 - ty : ty) * ah / dh - oy;
        for (int tx = 0; tx < dw; ++tx) {
            const int fx = (flipX ? dw - 1 - tx : tx) * aw / dw - ox;
            // Pixels whose source lies outside the bitmap keep the zero fill of the new bitmap.
            if (fx < 0 || fy < 0 || fx >= s.bmWidth || fy >= s.bmHeight) continue;
            for (int k = 0; k < s.bmPlanes; ++k) {
                if (s.bmBitsPixel == 8) {
                    bitmap_row(out->bm, k, ty)[tx] = bitmap_row(s, k, fy)[fx];
                } else {
                    mono_put(bitmap_row(out->bm, k, ty), tx, mono_get(bitmap_row(s, k, fy), fx));
                }
            }
        }
    }
    Call c;
    c.op = Op::Blt;
    // The mirroring is already in the pixels, so the call gets the upper left corner and positive
    // sizes, with the source starting at 0,0.
    c.x = std::min(x, static_cast<INT16>(x + w));
    c.y = std::min(y, static_cast<INT16>(y + h));
    c.w = static_cast<INT16>(dw);
    c.h = static_cast<INT16>(dh);
    c.rop = rop;
    c.src = out;
    return gdi::submit(*dc, std::move(c));
}

namespace gdi {
namespace {

// 67,108,864 bytes; normalize_dib turns down a larger uncompressed picture before it allocates
// anything.
constexpr DWORD kMaxDibBytes = 64u << 20;

// Checks a DIB and turns it into a bottom-up, uncompressed DIB with a
// 40-byte header and RGB colours: the only form drivers are given. Rows
// outside the bits supplied stay white.
std::optional<std::vector<BYTE>> normalize_dib(const BITMAPINFO* info, const void* bits, WORD usage, WORD startScan,
                                               WORD numScans, std::size_t* bitsAt) {
    if (!info || !bits || usage != DIB_RGB_COLORS) return std::nullopt;
    DWORD hsize = 0;
    // Both header forms begin with their own size, and this alone tells them apart. It is copied
    // out because the caller's pointer need not be aligned.
    std::memcpy(&hsize, info, 4);
    INT32 w = 0, h = 0;
    int bc = 0;
    DWORD comp = BI_RGB, used = 0;
    const BYTE* colours = nullptr;
    int quadSize = 4;
    if (hsize == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER ch;
        std::memcpy(&ch, info, sizeof ch);
        w = ch.bcWidth;
        h = ch.bcHeight;
        bc = ch.bcBitCount;
        colours = reinterpret_cast<const BYTE*>(info) + 12;
        // The older header is 12 bytes long and its colours are three bytes each, without the
        // fourth, unused one.
        quadSize = 3;
    } else if (hsize >= 40) {
        BITMAPINFOHEADER bh;
        std::memcpy(&bh, info, sizeof bh);
        w = bh.biWidth;
        h = bh.biHeight;
        bc = bh.biBitCount;
        comp = bh.biCompression;
        used = bh.biClrUsed;
        // Longer headers are accepted: their first 40 bytes are read and the colours are looked
        // for after the full size given.
        colours = reinterpret_cast<const BYTE*>(info) + hsize;
    } else {
        return std::nullopt;
    }
    const bool topDown = h < 0;
    // A negative height marks a DIB stored top row first. It is worked with as a positive one, and
    // the rows are turned round when they are copied.
    if (topDown) h = -h;
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return std::nullopt;
    if (bc != 1 && bc != 4 && bc != 8 && bc != 24) return std::nullopt;
    if (comp == BI_RLE8 && bc != 8) return std::nullopt;
    if (comp == BI_RLE4 && bc != 4) return std::nullopt;
    if (comp != BI_RGB && comp != BI_RLE8 && comp != BI_RLE4) return std::nullopt;
    if (topDown && comp != BI_RGB) return std::nullopt;
    const DWORD rowBytes = dib_row_bytes(w, bc);
    // Multiplied in 64 bits: at the largest sizes allowed above, the product would not fit in 32.
    if (static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(h) > kMaxDibBytes) return std::nullopt;
    // 0 colours used means the full table, and a count beyond the depth is cut: 300 at 8 bits
    // becomes 256. A 24-bit DIB has none.
    const int ncol = bc == 24 ? 0 : (used ? static_cast<int>(std::min<DWORD>(used, 1u << bc)) : 1 << bc);
    if (startScan >= h) return std::nullopt;
    const int scans = std::min<int>(numScans, h - startScan);
    if (scans <= 0) return std::nullopt;
    // The table always gets its full length, so pixel values past the colours supplied still find
    // an entry, a black one. At 8 bits the bits start at 40 + 4 x 256 = 1064; a 24-bit DIB keeps
    // one unused entry, and they start at 44.
    std::vector<BYTE> out(40 + 4 * static_cast<std::size_t>(1 << (bc == 24 ? 0 : bc)));
    BITMAPINFOHEADER nh{40, w, h, 1, static_cast<WORD>(bc), BI_RGB, rowBytes * static_cast<DWORD>(h), 0, 0,
                        bc == 24 ? 0u : static_cast<DWORD>(1 << bc), 0};
    std::memcpy(out.data(), &nh, 40);
    for (int i = 0; i < ncol; ++i) {
        RGBQUAD q{colours[i * quadSize], colours[i * quadSize + 1], colours[i * quadSize + 2], 0};
        std::memcpy(out.data() + 40 + 4 * i, &q, 4);
    }
    *bitsAt = out.size();
    out.resize(out.size() + static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(h), 0xFF);
    BYTE* dst = out.data() + *bitsAt;
    const BYTE* src = static_cast<const BYTE*>(bits);
    if (comp == BI_RGB) {
        for (int r = 0; r < scans; ++r) {
            const int row = startScan + r;  // bottom-up index
            // Row startScan + r counts from the bottom. In a top-down DIB the lowest of the
            // supplied rows is the last one in memory, so those are read backwards.
            const BYTE* s = src + static_cast<std::size_t>(topDown ? (scans - 1 - r) : r) * rowBytes;
            std::memcpy(dst + static_cast<std::size_t>(row) * rowBytes, s, rowBytes);
        }
        return out;
    }
    // RLE: decoded with every run checked against the bitmap.
    const std::size_t limit = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(h) * 2 + 4096;
    // Runs fill the rows upwards from startScan, since the data describes a bottom-up picture.
    int x = 0, y = startScan;
    std::size_t i = 0;
    auto put = [&](int px, int v) {
        // Pixels outside the bitmap are dropped here, so a run that is too long or a jump beyond
        // the edge cannot write elsewhere in the buffer.
        if (px < 0 || px >= w || y < 0 || y >= h) return;
        BYTE* row = dst + static_cast<std::size_t>(y) * rowBytes;
        if (bc == 8) {
            row[px] = static_cast<BYTE>(v);
        } else {
            BYTE& b = row[px >> 1];
            // Two pixels share a byte at 4 bits; the other half has to be kept.
            b = (px & 1) ? static_cast<BYTE>((b & 0xF0) | (v & 15)) : static_cast<BYTE>((b & 0x0F) | (v << 4));
        }
    };
    for (;;) {
        if (i + 2 > limit) return std::nullopt;
        const int n = src[i], v = src[i + 1];
        i += 2;
        if (n > 0) {
            // An encoded run: n pixels of one value. At 4 bits the byte holds two colours that
            // alternate, the high half first: 5 pixels of 0x12 give 1, 2, 1, 2, 1.
            for (int k = 0; k < n; ++k) put(x++, bc == 8 ? v : ((k & 1) ? (v & 15) : (v >> 4)));
        } else if (v == 0) {
            // 0, 0 ends the row; the next one lies above it.
            x = 0;
            ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (i + 2 > limit) return std::nullopt;
            // 0, 2 is a jump to the right and up by the next two bytes; the pixels passed over
            // keep their fill.
            x += src[i];
            y += src[i + 1];
            i += 2;
        } else {
            // A literal run of v pixels, padded to an even number of bytes. At 4 bits, 5 pixels
            // take 3 bytes and the position moves on by 4.
            const std::size_t bytes = bc == 8 ? static_cast<std::size_t>(v) : (static_cast<std::size_t>(v) + 1) / 2;
            if (i + bytes > limit) return std::nullopt;
            for (int k = 0; k < v; ++k) put(x++, bc == 8 ? src[i + k] : ((k & 1) ? (src[i + k / 2] & 15) : (src[i + k / 2] >> 4)));
            i += (bytes + 1) & ~static_cast<std::size_t>(1);
        }
        // Once the top row is done decoding stops, so an end code is not required.
        if (y >= h) break;
    }
    return out;
}
}  // namespace
}  // namespace gdi

INT16 SetDIBitsToDevice(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, INT16 xSrc, INT16 ySrc, WORD startScan,
                        WORD numScans, const void* bits, const BITMAPINFO* info, WORD usage) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->SetDIBitsToDevice(hdc, x, y, cx, cy, xSrc, ySrc, startScan, numScans, bits, info, usage);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || cx <= 0 || cy <= 0) return 0;
    std::size_t at = 0;
    auto dib = gdi::normalize_dib(info, bits, usage, startScan, numScans, &at);
    if (!dib) return 0;
    const INT32 h = reinterpret_cast<const BITMAPINFOHEADER*>(dib->data())->biHeight;
    Call c;
    c.op = Op::SetDib;
    c.x = x;
    c.y = y;
    c.w = cx;
    c.h = cy;
    c.sx = xSrc;
    c.sy = ySrc;
    // The normalized DIB has all its rows, whatever part the caller supplied, so the driver is
    // always given the range from 0 to the full height.
    c.iScan = 0;
    c.cScans = static_cast<WORD>(h);
    c.dib = std::make_shared<std::vector<BYTE>>(std::move(*dib));
    c.dibBits = at;
    // The answer counts the rows taken from the caller: with 100 rows, a start of 90 and 20
    // offered, it is 10.
    return gdi::submit(*dc, std::move(c)) ? static_cast<INT16>(std::min<int>(numScans, h - startScan)) : 0;
}

INT16 StretchDIBits(HDC hdc, INT16 x, INT16 y, INT16 cx, INT16 cy, INT16 xSrc, INT16 ySrc, INT16 cxSrc,
                    INT16 cySrc, const void* bits, const BITMAPINFO* info, WORD usage, DWORD rop) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->StretchDIBits(hdc, x, y, cx, cy, xSrc, ySrc, cxSrc, cySrc, bits, info, usage, rop);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return 0;
    std::size_t at = 0;
    // This call has no row range. 0x7FFF rows from 0 covers every height normalize_dib accepts,
    // and the count is cut to the DIB's own.
    auto dib = gdi::normalize_dib(info, bits, usage, 0, 0x7FFF, &at);
    if (!dib) return 0;
    const INT32 h = reinterpret_cast<const BITMAPINFOHEADER*>(dib->data())->biHeight;
    Call c;
    c.op = Op::StretchDib;
    c.x = x;
    c.y = y;
    c.w = cx;
    c.h = cy;
    c.sx = xSrc;
    c.sy = ySrc;
    c.sw = cxSrc;
    c.sh = cySrc;
    c.rop = rop;
    c.dib = std::make_shared<std::vector<BYTE>>(std::move(*dib));
    c.dibBits = at;
    // The result is the height of the DIB, not the number of rows drawn.
    return gdi::submit(*dc, std::move(c)) ? static_cast<INT16>(h) : 0;
}

BOOL16 ExtTextOut(HDC hdc, INT16 x, INT16 y, WORD options, const GRECT* rect, LPCSTR text, INT16 count,
                  const INT16* dx) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->ExtTextOut(hdc, x, y, options, rect, text, count, dx);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || !text || count < 0) return FALSE;
    Call c;
    c.op = Op::Text;
    c.x = x;
    c.y = y;
    // The rectangle is what ETO_OPAQUE fills and ETO_CLIPPED clips to;
    // without one those options ask for nothing.
    c.options = rect ? options : static_cast<WORD>(options & ~(ETO_OPAQUE | ETO_CLIPPED));
    if (rect) c.rect = *rect;
    // The length comes from count alone, so the text may contain zero bytes and needs none at its
    // end. dx, if given, must have count entries.
    c.text.assign(text, static_cast<std::size_t>(count));
    if (dx) c.dx.assign(dx, dx + count);
    return gdi::submit(*dc, std::move(c));
}
BOOL16 TextOut(HDC hdc, INT16 x, INT16 y, LPCSTR text, INT16 count) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->ExtTextOut(hdc, x, y, 0, nullptr, text, count, nullptr);
    return ExtTextOut(hdc, x, y, 0, nullptr, text, count, nullptr);
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, INT16 count) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->GetTextExtent(hdc, text, count);
    Dc* dc = gdi::dc_of(hdc);
    if (!dc || !text || count <= 0) return 0;
    // The font may be realized here for the first time; a drawing call with the same font then
    // uses the result again.
    gdi::Realized* rf = gdi::realize(*dc, dc->font, dc->curFont);
    if (!rf) return 0;
    GRECT clip = gdi::surface_rect(*dc);
    // A negative count asks for the extent only; the measure must not move
    // the DC's break error.
    DRAWMODE dm = dc->dm;
    // GDI measures when there is no driver, or when the font is its own and the driver has no
    // EXTTEXTOUT. A driver that has the function measures GDI's fonts too, as exec_text draws them
    // through it.
    if (!dc->drv || (rf->gdiFont && !dc->drv->exttextout))
        return DMEXTTEXTOUT(gdi::dev_of(*dc), 0, 0, &clip, text, static_cast<INT16>(-count), rf->font(), &dm,
                            &rf->xform, nullptr, nullptr, 0);
    if (!dc->drv->exttextout) return 0;
    return dc->drv->exttextout(gdi::dev_of(*dc), 0, 0, &clip, text, static_cast<INT16>(-count), rf->font(), &dm,
                               &rf->xform, nullptr, nullptr, 0);
}

// ---- fonts of printer and memory DCs ----

namespace {

// The font realized for a printer or memory DC now, with its FONTINFO.
gdi::Realized* current_font(gdi::Dc& dc, FONTINFO* fi) {
    // Asking for metrics realizes the font like drawing does, so the numbers belong to the font
    // that will really be used and not to the one asked for.
    gdi::Realized* rf = gdi::realize(dc, dc.font, dc.curFont);
    if (!rf) return nullptr;
    std::memcpy(fi, rf->font(), sizeof *fi);
    return rf;
}

std::string face_of(const gdi::Realized& rf, const FONTINFO& fi) {
    char face[LF_FACESIZE + 1] = {};
    if (rf.gdiFont) {
        // GDI's images count their offsets from the image's start.
        const fontfile::Bytes image(rf.phys.get(), rf.size);
        return fontfile::fnt_face(image);
    }
    // A driver's font counts its offsets from the FONTINFO, so the name is looked up from there.
    font_far_string(rf.font(), fi.dfFace, face, sizeof face);
    return face;
}

bool same_face(const char* a, const std::string& b) { return strncasecmp(a, b.c_str(), LF_FACESIZE) == 0; }

// Enumeration over the device, then the registry's faces the device did not report.
struct Enumeration {
    // Travels as ctx through the device's, the engine's and the raster enumeration, so that
    // forward can join them into one. stopped is kept apart from result because each stage must be
    // able to see that the callback has had enough.
    EnumFontsCallback callback = nullptr;
    void* data = nullptr;
    std::vector<std::string> reported;
    INT16 result = 1;
    bool stopped = false;
    bool skip_reported = false;
};
INT16 forward(const LOGFONT* lf, const TEXTMETRIC* tm, WORD type, void* ctx) {
    auto* e = static_cast<Enumeration*>(ctx);
    std::string name(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
    // In the later stages a face the device has already reported is passed over; 1 tells the
    // enumerator to go on.
    if (e->skip_reported)
        for (const std::string& r : e->reported)
            if (same_face(r.c_str(), name)) return 1;
    // Names are collected during the device stage only. The engine may therefore report one face
    // several times, once for each style, without losing any to this filter.
    if (!e->skip_reported) e->reported.push_back(name);
    e->result = e->callback(lf, tm, type, e->data);
    if (e->result == 0) e->stopped = true;
    return e->result;
}

// The registry's raster faces: without a face one callback for each (its
// first size), as for every other kind of face; for a face one per size.
void enumerate_raster(Enumeration& e, LPCSTR face) {
    std::vector<std::string> done;
    for (const fonts::Face& f : fonts::registry().faces) {
        if (e.stopped || f.kind != fonts::FaceKind::Raster) continue;
        if (face && *face && !same_face(face, f.family)) continue;
        bool dup = false;
        // Only a listing of all faces drops repeated families; when one face is asked for, each
        // registry entry of it is gone through.
        for (const auto& d : done) dup = dup || (!(face && *face) && same_face(d.c_str(), f.family));
        if (dup) continue;
        done.push_back(f.family);
        const std::vector<BYTE> file = fonts::read_face_file(f);
        std::vector<fontfile::Bytes> images;
        // A file that cannot be read as raster fonts is left out, and the enumeration goes on with
        // the next face.
        if (!fontfile::raster_images(file, images)) continue;
        for (const fonts::RasterSize& size : f.sizes) {
            if (size.image >= static_cast<int>(images.size()) || e.stopped) continue;
            const FONTINFO fi = fontfile::fnt_info(images[size.image]);
            LOGFONT lf{};
            lf.lfHeight = static_cast<INT16>(fi.dfPixHeight);
            lf.lfWidth = static_cast<INT16>(fi.dfAvgWidth);
            lf.lfWeight = static_cast<INT16>(fi.dfWeight);
            lf.lfItalic = fi.dfItalic;
            lf.lfCharSet = fi.dfCharSet;
            lf.lfPitchAndFamily = fi.dfPitchAndFamily;
            std::strncpy(lf.lfFaceName, f.family.c_str(), LF_FACESIZE - 1);
            const TEXTMETRIC tm = fontfile::text_metrics(fi);
            forward(&lf, &tm, RASTER_FONTTYPE, &e);
            // Listing all faces shows just the first size of each.
            if (!(face && *face)) break;
        }
    }
}

}  // namespace

BOOL16 GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->GetTextMetrics(hdc, tm);
    gdi::Dc* dc = gdi::dc_of(hdc);
    FONTINFO fi;
    gdi::Realized* rf = dc && tm ? current_font(*dc, &fi) : nullptr;
    if (!rf) return FALSE;
    *tm = fontfile::text_metrics(fi);
    // The heavier of the two counts: a 400 font emboldened to 700 reports 700, and a 700 font
    // without a transformation stays at 700.
    tm->tmWeight = static_cast<INT16>(rf->xform.txfWeight > fi.dfWeight ? rf->xform.txfWeight : fi.dfWeight);
    tm->tmItalic = static_cast<BYTE>(fi.dfItalic | rf->xform.txfItalic);
    tm->tmUnderlined = rf->xform.txfUnderline;
    tm->tmStruckOut = rf->xform.txfStrikeOut;
    // 0xF1 keeps the family in the high half and the lowest pitch bit; the bits for device and
    // TrueType fonts are set afresh from dfType. 0x31 for a device font becomes 0x39.
    BYTE pf = static_cast<BYTE>(fi.dfPitchAndFamily & 0xF1);
    if (fi.dfType & 0x0080) pf |= 0x08;  // a device font
    if (fi.dfType & 0x0100) pf |= 0x04;  // TrueType
    tm->tmPitchAndFamily = pf;
    tm->tmOverhang = rf->xform.txfOverhang;
    return TRUE;
}

INT16 GetTextFace(HDC hdc, INT16 size, LPSTR face) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->GetTextFace(hdc, size, face);
    gdi::Dc* dc = gdi::dc_of(hdc);
    FONTINFO fi;
    gdi::Realized* rf = dc && face && size > 0 ? current_font(*dc, &fi) : nullptr;
    if (!rf) return 0;
    const std::string name = face_of(*rf, fi);
    // One byte is kept for the terminating zero: a buffer of 4 gets "Cou" for "Courier", and the
    // result is 3, without the zero.
    const std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(face, name.data(), n);
    face[n] = '\0';
    return static_cast<INT16>(n);
}

DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, void* buffer, DWORD count) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->GetFontData(hdc, table, offset, buffer, count);
    gdi::Dc* dc = gdi::dc_of(hdc);
    if (!dc) return GDI_ERROR;
    // The engine is given the logical font as selected; nothing is realized for this call.
    return engine::font_data(dc->font ? dc->font->font : LOGFONT{}, table, offset, buffer, count);
}

BOOL16 GetCharWidth(HDC hdc, WORD first, WORD last, INT16* widths) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->GetCharWidth(hdc, first, last, widths);
    gdi::Dc* dc = gdi::dc_of(hdc);
    FONTINFO fi;
    // The caller's array must hold last - first + 1 entries.
    gdi::Realized* rf = dc && widths && last >= first ? current_font(*dc, &fi) : nullptr;
    if (!rf) return FALSE;
    void* dev = gdi::dev_of(*dc);
    // The driver knows only fonts it realized itself; widths of GDI's own come from GDI, even on a
    // printer DC.
    if (dc->drv && dc->drv->getcharwidth && !rf->gdiFont)
        return dc->drv->getcharwidth(dev, widths, first, last, rf->font(), &dc->dm, &rf->xform) != 0;
    return DMGETCHARWIDTH(dev, widths, first, last, rf->font(), &dc->dm, &rf->xform) != 0;
}

INT16 EnumFonts(HDC hdc, LPCSTR face, EnumFontsCallback callback, void* data) {
    if (!callback) return 0;
    gdi::Dc* dc = gdi::screen_dc(hdc) ? nullptr : gdi::dc_of(hdc);
    // A screen DC is accepted without a Dc of this part: the device stage is skipped for it and
    // the registry's fonts are listed.
    if (!dc && !gdi::screen_dc(hdc)) return 0;
    Enumeration e;
    e.callback = callback;
    e.data = data;
    if (dc && dc->drv && dc->drv->enumdfonts) {
        // Sizes are worked out at the printer's resolution for the length of this scope.
        engine::ResolutionScope at(dc->info.dpLogPixelsY);
        dc->drv->enumdfonts(gdi::dev_of(*dc), face, &forward, &e);
        if (e.stopped) return 0;
    }
    // From here forward() filters by the names collected so far, so it must not be set before the
    // device stage has ended.
    e.skip_reported = true;
    {
        engine::ResolutionScope at(dc && dc->drv ? dc->info.dpLogPixelsY : 96);
        ENGINEENUMERATEFONT(face && *face ? face : nullptr, &forward, &e);
    }
    if (e.stopped) return 0;
    enumerate_raster(e, face);
    // 0 when the callback stopped the listing, otherwise its last answer, or 1 if it was not
    // called at all.
    return e.stopped ? 0 : e.result;
}

INT16 EnumFontFamilies(HDC hdc, LPCSTR family, EnumFontsCallback callback, void* data) {
    return EnumFonts(hdc, family, callback, data);
}

namespace {
// The text fields of a DC of either side: TextOut, ExtTextOut and
// GetTextExtent read them on every DC.
DRAWMODE* text_mode(HDC hdc) {
    if (const auto* screen = gdi::screen_dc(hdc)) return screen->text_mode(hdc);
    gdi::Dc* dc = gdi::dc_of(hdc);
    return dc ? &dc->dm : nullptr;
}
}  // namespace

INT16 SetTextJustification(HDC hdc, INT16 extra, INT16 count) {
    // The pointer leads into the DC itself, so the change holds for later text calls. Recorded
    // ones keep the mode they were made with.
    DRAWMODE* dm = text_mode(hdc);
    if (!dm) return 0;
    gdi::set_justification(*dm, extra, count);
    return 1;
}

INT16 SetTextCharacterExtra(HDC hdc, INT16 extra) {
    DRAWMODE* dm = text_mode(hdc);
    // 0x8000 marks the failure, because 0 and small negative numbers are ordinary spacings.
    if (!dm) return static_cast<INT16>(0x8000);
    const INT16 old = dm->CharacterExtra;
    dm->CharacterExtra = extra;
    return old;
}

}  // namespace win
