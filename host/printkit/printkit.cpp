#include "host/printkit/printkit.h"

#include "host/command.h"

#include "host/fonts/tree_fonts.h"
#include "host/reader/image.h"
#include "host/reader/printer_fonts.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/module/embedded.h"
#include "platform/spooler/printerdata.h"
#include "platform/winspool/winspool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fstream>

namespace kit::printkit {

std::string printer_section(const std::string& port, const std::string& device) {
    std::string key = port.substr(0, port.find('.'));
    if (key.size() > 1 && key.back() == ':') key.pop_back();
    return device + "," + key;
}

namespace fs = std::filesystem;
using namespace win;

// The administrator lock's file in the system directory.
constexpr const char kLockFile[] = "vkcolor.dat";

fs::path kit_made_mark(const fs::path& root) { return fs::path(root.string() + ".kit-made"); }

namespace {

// The kit's driver and printer known to the Windows 95 spooler; an existing
// registration is left as it is.
void RegisterWithSpooler(const std::string& port) {
    HPRINTER h = 0;
    if (OpenPrinter(kDeviceName, &h, nullptr)) {
        ClosePrinter(h);
        return;
    }
    std::string name = kDeviceName, env = "Windows 4.0", file = std::string(kDriverName) + ".DRV", type = "RAW",
                processor = "WinPrint", where = port;
    char none[2] = {};
    DRIVER_INFO_3 d{};
    d.cVersion = 0x400;
    d.pName = name.data();
    d.pEnvironment = env.data();
    d.pDriverPath = d.pDataFile = d.pConfigFile = file.data();
    d.pDependentFiles = none;
    d.pDefaultDataType = type.data();
    if (!AddPrinterDriver(nullptr, 3, reinterpret_cast<const BYTE*>(&d))) return;
    PRINTER_INFO_2 p{};
    p.pPrinterName = name.data();
    p.pPortName = where.data();
    p.pDriverName = name.data();
    p.pPrintProcessor = processor.data();
    p.pDatatype = type.data();
    p.Attributes = PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_ENABLE_BIDI;
    p.Priority = p.DefaultPriority = 1;
    if (HPRINTER added = AddPrinter(nullptr, 2, reinterpret_cast<const BYTE*>(&p))) ClosePrinter(added);
}

// Notepad and Write stand where Windows keeps them, in the Windows directory,
// where the diagnostics program starts them to show and print its report.
// Every other file goes to the system directory; so does PROGMAN.EXE, for the
// default tree runs without the Program Manager as its shell.
std::string StandinDirectory(const char* file) {
    for (const char* editor : {"NOTEPAD.EXE", "WRITE.EXE"})
        if (strcasecmp(file, editor) == 0) return tree::windows_dir();
    return tree::system_dir();
}

}  // namespace

bool open_default_tree(const fs::path& home, bool win31, const std::string& port, std::string& error, bool* kit_made) {
    const fs::path root = home / (win31 ? "tree-win31" : "tree-win95");
    std::error_code ec;
    const bool fresh = !fs::exists(root / "WINDOWS", ec);
    // A tree this command made holds the kit's files as the build made them;
    // after a rebuild they are brought up to date, or the driver's code would
    // meet an older module file of itself. A tree without the mark (made by
    // `kit run --fresh` and an installer) is used as it stands.
    const bool refresh = !fresh && fs::exists(kit_made_mark(root), ec);
    if (kit_made) *kit_made = fresh || refresh;
    fs::create_directories(root, ec);
    if (ec) {
        error = "cannot make the default tree at " + root.string() + ": " + ec.message();
        return false;
    }
    TreeOptions o;
    o.flavour = win31 ? WindowsFlavour::Win31 : WindowsFlavour::Win95;
    set_windows_version(win31 ? WindowsVersion::Win31 : WindowsVersion::Win95);
    if (!tree::create(root, o)) {
        error = "cannot open the default tree at " + root.string();
        return false;
    }
    // The installer's work is not ours to touch: its printer is the one
    // device= names, its files are the ones it copied.
    if (!fresh && !refresh) return true;
    if (fresh || refresh) {
        // The kit's built files, laid out as under C:\WINDOWS.
        const fs::path stage = KIT_STAGE_DIR;
        if (fs::is_directory(stage, ec)) {
            fs::copy(stage, root / "WINDOWS",
                     fs::copy_options::recursive |
                         (fresh ? fs::copy_options::skip_existing : fs::copy_options::update_existing),
                     ec);
            if (ec) {
                error = "cannot copy the kit's files from " + stage.string() + ": " + ec.message();
                return false;
            }
        }
        for (const module::EmbeddedFile* f : module::embedded_files()) {
            const std::string variant = f->variant ? f->variant : "";
            if (!variant.empty() && variant != (win31 ? "win31" : "win95")) continue;
            // The lock file is the administrator's once the tree has one: a
            // tree starts with the "no lock" file, as an installation does.
            if (strcasecmp(f->file_name, kLockFile) == 0) {
                OFSTRUCT of{};
                const std::string lock = tree::system_dir() + "\\" + kLockFile;
                if (OpenFile(lock.c_str(), &of, OF_EXIST) != HFILE_ERROR) continue;
            }
            module::install_embedded(f->file_name, StandinDirectory(f->file_name), variant);
        }
        if (fresh) std::ofstream(kit_made_mark(root)) << "made by the kit command\n";
    }
    install_ports();
    // The kit's fonts, once per tree (and again when a package came later).
    char have[8];
    if (fresh || GetProfileString("fonts", "Liberation Sans (TrueType)", "", have, sizeof have) == 0) {
        std::vector<std::string> missing;
        kit::tree_fonts::install(&missing);
        kit::tree_fonts::report_missing(missing);
    }
    // Windows 95: the printer registered with the spooler, as the installer
    // registers it (which also writes its WIN.INI lines).
    if (!win31) RegisterWithSpooler(port);
    // The printer on its port, as the installer sets it up (the port may
    // change from one command to the next).
    const std::string entry = std::string(kDriverName) + "," + port;
    WriteProfileString("devices", kDeviceName, entry.c_str());
    WriteProfileString("PrinterPorts", kDeviceName, (entry + ",15,45").c_str());
    WriteProfileString("windows", "device", (std::string(kDeviceName) + "," + entry).c_str());
    // Windows 95 knows the printer by name in its printer data, where the
    // driver keeps the printer's settings record.
    if (!win31 && !spool::AddPrinter(kDeviceName, kDeviceName)) {
        error = "cannot register the printer in the printer data of " + root.string();
        return false;
    }
    return true;
}

void install_ports() {
    char names[16] = {};
    if (GetProfileString("ports", nullptr, "", names, sizeof names) > 0) return;
    for (const char* port : {"LPT1:", "LPT2:", "LPT3:"}) WriteProfileString("ports", port, "");
    for (const char* port : {"COM1:", "COM2:", "COM3:", "COM4:"}) WriteProfileString("ports", port, "9600,n,8,1,x");
    WriteProfileString("ports", "FILE:", "");
}

bool default_printer(DefaultPrinter& out) {
    char line[260] = {};
    GetProfileString("windows", "device", "", line, sizeof line);
    std::string fields[3];
    std::size_t at = 0;
    const std::string text = line;
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = k < 2 ? text.find(',', at) : std::string::npos;
        fields[k] = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        while (!fields[k].empty() && fields[k].front() == ' ') fields[k].erase(0, 1);
        while (!fields[k].empty() && fields[k].back() == ' ') fields[k].pop_back();
        if (fields[k].empty() || (k < 2 && comma == std::string::npos)) return false;
        at = comma + 1;
    }
    out = {fields[0], fields[1], fields[2]};
    return true;
}

bool read_png(const fs::path& file, Image& out, std::string& error) {
    // A document is refused before its pixels are decoded when it is larger
    // than any page could show: 20000 pixels a side, 256 MB decoded.
    constexpr png::Limits kDocument{20000, 256ull << 20};
    png::ReadError why;
    if (png::read(file, out, kDocument, why)) return true;
    switch (why.failure) {
    case png::ReadFailure::CannotOpen: error = "cannot read " + file.string(); break;
    case png::ReadFailure::NotPng: error = file.string() + " is not a PNG file"; break;
    case png::ReadFailure::TooLarge: error = file.string() + " is too large to print"; break;
    case png::ReadFailure::PixelFormat: error = file.string() + " has a pixel format that cannot be printed"; break;
    case png::ReadFailure::OutOfMemory: error = "out of memory reading " + file.string(); break;
    default: error = file.string() + " is damaged"; break;
    }
    return false;
}

bool write_png(const fs::path& file, const Image& image, std::string& error) {
    if (png::write(file, image, error)) return true;
    error = "cannot write " + file.string();
    return false;
}

bool parse_setting(const std::string& text, Setting& out, std::string& error) {
    out = Setting{};
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        error = "--set: line breaks and NUL cannot stand in WIN.INI";
        return false;
    }
    if (text.size() > 250) {
        error = "--set: the line is too long for WIN.INI";
        return false;
    }
    std::string rest = text;
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos || close == 1) {
            error = "--set: [SECTION]KEY=VALUE expected";
            return false;
        }
        out.section = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (out.section.find_first_of("[]=") != std::string::npos) {
            error = "--set: a section name cannot hold '[', ']' or '='";
            return false;
        }
    }
    const auto eq = rest.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "--set: KEY=VALUE expected";
        return false;
    }
    out.key = rest.substr(0, eq);
    out.value = rest.substr(eq + 1);
    if (out.key.find_first_of("[]") != std::string::npos || out.key.front() == ';') {
        error = "--set: a key cannot hold '[' or ']' or start with ';'";
        return false;
    }
    return true;
}

namespace {

void fill_rect(HDC dc, int l, int t, int r, int b, COLORREF c) {
    HBRUSH br = CreateSolidBrush(c);
    HGDIOBJ old = SelectObject(dc, br);
    PatBlt(dc, static_cast<INT16>(l), static_cast<INT16>(t), static_cast<INT16>(r - l), static_cast<INT16>(b - t), PATCOPY);
    SelectObject(dc, old);
    DeleteObject(br);
}

}  // namespace

std::array<std::uint8_t, 256> printed_tones(int resolution) {
    std::array<std::uint8_t, 256> tone{};
    const auto& table = reader::dither_300dpi().values;
    for (int v = 0; v < 256; ++v) {
        int white = 0;
        for (int t : table) white += v >= t;
        const int n = static_cast<int>(table.size());
        tone[static_cast<std::size_t>(v)] =
            resolution == 300 ? static_cast<std::uint8_t>((255 * white + n / 2) / n) : static_cast<std::uint8_t>(v);
    }
    return tone;
}

// A deterministic table laid out from the page size: pen styles and widths,
// every figure and both fill modes, brushes, the binary and a grid of ternary
// operations, DIBs at several scales, memory bitmaps; asymmetric corner
// marks show mirroring and rotation. Figures cross band boundaries.
namespace {

// The first device face that is none of the printer's resident faces: a soft
// font (or a cartridge font) installed for the port.
INT16 first_download_face(const LOGFONT* lf, const TEXTMETRIC*, WORD type, void* data) {
    if (!(type & DEVICE_FONTTYPE)) return 1;
    for (const auto& r : kit::printer_fonts::kResidentFonts)
        if (r.face == lf->lfFaceName) return 1;
    std::strncpy(static_cast<char*>(data), lf->lfFaceName, LF_FACESIZE - 1);
    return 0;
}

void text_line(HDC dc, int x, int y, const char* face, int height, int weight, bool italic, int width,
               const std::string& text) {
    LOGFONT lf{};
    lf.lfHeight = static_cast<INT16>(-height);
    lf.lfWidth = static_cast<INT16>(width);
    lf.lfWeight = static_cast<INT16>(weight);
    lf.lfItalic = italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    const HFONT font = CreateFontIndirect(&lf);
    if (!font) return;
    const HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, static_cast<INT16>(x), static_cast<INT16>(y), text.c_str(), static_cast<INT16>(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}

// Text in TrueType faces the printer has no resident face for (the italic
// of a narrow face in two sizes, an italic asked of an upright
// face, a face squeezed to a width), and in the port's soft font when it
// has one.
void draw_font_lines(HDC dc, int u) {
    // Below the page's title, or in the right half where a landscape page has no room below.
    const int W = GetDeviceCaps(dc, HORZRES), H = GetDeviceCaps(dc, VERTRES);
    const bool below = H >= 50 * u;
    const int x = below ? 2 * u : W / 2 + u, y = below ? 33 * u : 29 * u;
    text_line(dc, x, y, "Liberation Sans Narrow", u, 400, true, 0, "TrueType: Liberation Sans Narrow italic");
    text_line(dc, x, y + 5 * u / 4, "Liberation Sans Narrow", 3 * u / 2, 400, true, 0, "the same face, half as large again");
    text_line(dc, x, y + 3 * u, "DejaVu Sans", u, 400, true, 0, "DejaVu Sans asked in italic 0123456789");
    text_line(dc, x, y + 17 * u / 4, "DejaVu Serif", u, 700, false, u / 3, "DejaVu Serif bold, narrowed {}[]<>");
    char soft[LF_FACESIZE] = {};
    EnumFonts(dc, nullptr, &first_download_face, soft);
    if (soft[0]) text_line(dc, x, y + 11 * u / 2, soft, u, 400, false, 0, std::string("Soft font: ") + soft);
}

}  // namespace

void draw_test_page(HDC dc, int page) {
    const int W = GetDeviceCaps(dc, HORZRES), H = GetDeviceCaps(dc, VERTRES);
    const int u = std::max(4, std::min(W, H) / 40);  // the grid unit
    // Corner marks: an L at the top left, a bar at the top right, a dot at the bottom left.
    fill_rect(dc, 0, 0, 4 * u, u / 2, RGB(0, 0, 0));
    fill_rect(dc, 0, 0, u / 2, 6 * u, RGB(0, 0, 0));
    fill_rect(dc, W - 3 * u, 0, W, u / 2, RGB(0, 0, 0));
    fill_rect(dc, 0, H - u, u, H, RGB(0, 0, 0));
    // Pen styles 0-5 and widths 0-12, in colours.
    const COLORREF colours[6] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 128, 0), RGB(128, 0, 128)};
    int y = 2 * u;
    for (int s = 0; s <= 5; ++s, y += u) {
        HPEN p = CreatePen(static_cast<INT16>(s), 1, colours[s]);
        HGDIOBJ old = SelectObject(dc, p);
        MoveTo(dc, static_cast<INT16>(2 * u), static_cast<INT16>(y));
        LineTo(dc, static_cast<INT16>(W / 2), static_cast<INT16>(y + u / 2));
        SelectObject(dc, old);
        DeleteObject(p);
    }
    for (int w = 0; w <= 12; w += 2, y += u) {
        HPEN p = CreatePen(PS_SOLID, static_cast<INT16>(w * u / 16 + (w ? 1 : 0)), colours[(w / 2) % 6]);
        HGDIOBJ old = SelectObject(dc, p);
        MoveTo(dc, static_cast<INT16>(2 * u), static_cast<INT16>(y));
        LineTo(dc, static_cast<INT16>(W / 2), static_cast<INT16>(y));
        SelectObject(dc, old);
        DeleteObject(p);
    }
    // Figures with brushes: solid, grey, every hatch opaque and transparent, hollow.
    int x = W / 2 + u;
    y = 2 * u;
    HPEN border = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, border);
    for (int k = 0; k < 10; ++k) {
        HBRUSH b = k < 2 ? CreateSolidBrush(k ? RGB(128, 128, 128) : colours[k]) : k < 8 ? CreateHatchBrush(static_cast<INT16>(k - 2), colours[k % 6])
                                                                                      : static_cast<HBRUSH>(0);
        HGDIOBJ oldBrush = SelectObject(dc, b ? b : GetStockObject(NULL_BRUSH));
        SetBkMode(dc, k % 2 ? TRANSPARENT : OPAQUE);
        const INT16 l = static_cast<INT16>(x + (k % 5) * 3 * u), t = static_cast<INT16>(y + (k / 5) * 3 * u);
        switch (k % 5) {
            case 0: Rectangle(dc, l, t, static_cast<INT16>(l + 2 * u), static_cast<INT16>(t + 2 * u)); break;
            case 1: Ellipse(dc, l, t, static_cast<INT16>(l + 2 * u), static_cast<INT16>(t + 2 * u)); break;
            case 2: RoundRect(dc, l, t, static_cast<INT16>(l + 2 * u), static_cast<INT16>(t + 2 * u), static_cast<INT16>(u), static_cast<INT16>(u)); break;
            case 3: Pie(dc, l, t, static_cast<INT16>(l + 2 * u), static_cast<INT16>(t + 2 * u), static_cast<INT16>(l + 2 * u), t, l, t); break;
            default: Chord(dc, l, t, static_cast<INT16>(l + 2 * u), static_cast<INT16>(t + 2 * u), static_cast<INT16>(l + 2 * u), static_cast<INT16>(t + u), l, static_cast<INT16>(t + u)); break;
        }
        SelectObject(dc, oldBrush);
        if (b) DeleteObject(b);
    }
    SetBkMode(dc, OPAQUE);
    // A star in both fill modes.
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    for (int m = 0; m < 2; ++m) {
        SetPolyFillMode(dc, m ? WINDING : ALTERNATE);
        const int cx = W / 2 + u + m * 7 * u, cy = 9 * u;
        const GPOINT star[5] = {{static_cast<INT16>(cx + 3 * u), static_cast<INT16>(cy)},
                                {static_cast<INT16>(cx + 5 * u), static_cast<INT16>(cy + 6 * u)},
                                {static_cast<INT16>(cx), static_cast<INT16>(cy + 2 * u)},
                                {static_cast<INT16>(cx + 6 * u), static_cast<INT16>(cy + 2 * u)},
                                {static_cast<INT16>(cx + u), static_cast<INT16>(cy + 6 * u)}};
        Polygon(dc, star, 5);
    }
    SelectObject(dc, oldPen);
    DeleteObject(border);
    // The 16 binary operations over a grey band, and a grid of ternary operations.
    y = 18 * u;
    fill_rect(dc, 2 * u, y, 2 * u + 16 * u, y + 2 * u, RGB(128, 128, 128));
    HPEN thick = CreatePen(PS_SOLID, static_cast<INT16>(u / 2 + 1), RGB(0, 0, 0));
    oldPen = SelectObject(dc, thick);
    for (int r2 = 1; r2 <= 16; ++r2) {
        SetROP2(dc, static_cast<INT16>(r2));
        MoveTo(dc, static_cast<INT16>(2 * u + (r2 - 1) * u + u / 2), static_cast<INT16>(y - u / 2));
        LineTo(dc, static_cast<INT16>(2 * u + (r2 - 1) * u + u / 2), static_cast<INT16>(y + 3 * u));
    }
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, oldPen);
    DeleteObject(thick);
    // Memory bitmaps: a mono checker and a colour one, blitted through ternary operations.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, static_cast<INT16>(2 * u), static_cast<INT16>(2 * u));
    HGDIOBJ oldBm = SelectObject(mem, bm);
    PatBlt(mem, 0, 0, static_cast<INT16>(2 * u), static_cast<INT16>(2 * u), WHITENESS);
    fill_rect(mem, 0, 0, u, u, RGB(255, 0, 0));
    fill_rect(mem, u, u, 2 * u, 2 * u, RGB(0, 0, 255));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    const DWORD ops[8] = {SRCCOPY, SRCPAINT, SRCAND, SRCINVERT, NOTSRCCOPY, MERGECOPY, PATINVERT, DSTINVERT};
    y = 22 * u;
    for (int i = 0; i < 8; ++i) {
        fill_rect(dc, 2 * u + i * 3 * u, y, 2 * u + i * 3 * u + u, y + 2 * u, RGB(0, 0, 0));
        BitBlt(dc, static_cast<INT16>(2 * u + i * 3 * u), static_cast<INT16>(y), static_cast<INT16>(2 * u),
               static_cast<INT16>(2 * u), mem, 0, 0, ops[i]);
    }
    // Scaled and flipped.
    StretchBlt(dc, static_cast<INT16>(2 * u), static_cast<INT16>(26 * u), static_cast<INT16>(4 * u), static_cast<INT16>(4 * u), mem, 0, 0,
               static_cast<INT16>(2 * u), static_cast<INT16>(2 * u), SRCCOPY);
    StretchBlt(dc, static_cast<INT16>(7 * u + 2 * u), static_cast<INT16>(26 * u), static_cast<INT16>(-2 * u), static_cast<INT16>(2 * u), mem, 0, 0,
               static_cast<INT16>(2 * u), static_cast<INT16>(2 * u), SRCCOPY);
    SelectObject(dc, oldBrush);
    DeleteObject(hatch);
    SelectObject(mem, oldBm);
    DeleteObject(bm);
    DeleteDC(mem);
    // DIBs: 24-bit gradient at 1:1, x2 and x1/2; an 8-bit RLE strip; a 1-bit one.
    const int dw = 4 * u, dh = 2 * u;
    std::vector<BYTE> buf(sizeof(BITMAPINFOHEADER) + 256 * 4);
    auto* bi = reinterpret_cast<BITMAPINFO*>(buf.data());
    bi->bmiHeader = BITMAPINFOHEADER{40, dw, dh, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> bits(static_cast<std::size_t>(dib_row_bytes(dw, 24)) * dh);
    for (int r = 0; r < dh; ++r)
        for (int c = 0; c < dw; ++c) {
            BYTE* p = bits.data() + static_cast<std::size_t>(r) * dib_row_bytes(dw, 24) + c * 3;
            p[0] = static_cast<BYTE>(255 * r / dh);
            p[1] = static_cast<BYTE>(255 * c / dw);
            p[2] = static_cast<BYTE>(255 - 255 * c / dw);
        }
    SetDIBitsToDevice(dc, static_cast<INT16>(W / 2 + u), static_cast<INT16>(18 * u), static_cast<INT16>(dw), static_cast<INT16>(dh), 0, 0, 0,
                      static_cast<WORD>(dh), bits.data(), bi, DIB_RGB_COLORS);
    StretchDIBits(dc, static_cast<INT16>(W / 2 + u), static_cast<INT16>(21 * u), static_cast<INT16>(2 * dw), static_cast<INT16>(2 * dh), 0, 0,
                  static_cast<INT16>(dw), static_cast<INT16>(dh), bits.data(), bi, DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(dc, static_cast<INT16>(W / 2 + 10 * u), static_cast<INT16>(21 * u), static_cast<INT16>(dw / 2), static_cast<INT16>(-dh / 2), 0, 0,
                  static_cast<INT16>(dw), static_cast<INT16>(dh), bits.data(), bi, DIB_RGB_COLORS, SRCCOPY);
    // An 8-bit RLE DIB: runs of the palette's greys.
    bi->bmiHeader = BITMAPINFOHEADER{40, 64, 8, 1, 8, BI_RLE8, 0, 0, 0, 256, 0};
    for (int i = 0; i < 256; ++i) {
        RGBQUAD q{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 0};
        std::memcpy(buf.data() + 40 + 4 * i, &q, 4);
    }
    std::vector<BYTE> rle;
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 4; ++k) {
            rle.push_back(16);
            rle.push_back(static_cast<BYTE>((r * 4 + k) * 8));
        }
        rle.push_back(0);
        rle.push_back(r == 7 ? 1 : 0);
    }
    StretchDIBits(dc, static_cast<INT16>(W / 2 + u), static_cast<INT16>(26 * u), static_cast<INT16>(8 * u), static_cast<INT16>(2 * u), 0, 0, 64, 8,
                  rle.data(), bi, DIB_RGB_COLORS, SRCCOPY);
    // The page number as a row of squares, and a frame crossing the page edges.
    for (int i = 0; i <= page && i < 20; ++i) fill_rect(dc, W - (i + 2) * u, H - 2 * u, W - (i + 2) * u + u / 2, H - u, RGB(0, 0, 0));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, static_cast<INT16>(-u), static_cast<INT16>(H - 4 * u), static_cast<INT16>(W + u), static_cast<INT16>(H + u));
    TextOut(dc, static_cast<INT16>(2 * u), static_cast<INT16>(31 * u), "Varnock KT-9050K test page", 26);
    // Pages after the first carry their number in large type beside the title.
    if (page > 0)
        text_line(dc, 18 * u, 30 * u, "DejaVu Sans", 2 * u, 400, true, 0, "Page " + std::to_string(page + 1));
    draw_font_lines(dc, u);
}

void draw_image_page(HDC dc, const Image& image) {
    const int W = GetDeviceCaps(dc, HORZRES), H = GetDeviceCaps(dc, VERTRES);
    const int dw = image.width, dh = image.height;
    // Fitted to the page, keeping the aspect ratio.
    int fw = W, fh = static_cast<int>(static_cast<std::int64_t>(W) * dh / dw);
    if (fh > H) {
        fh = H;
        fw = static_cast<int>(static_cast<std::int64_t>(H) * dw / dh);
    }
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, dw, -dh, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const DWORD rowBytes = dib_row_bytes(dw, 24);
    std::vector<BYTE> bits(static_cast<std::size_t>(rowBytes) * dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const std::uint8_t* s = image.rgb.data() + (static_cast<std::size_t>(y) * dw + x) * 3;
            BYTE* d = bits.data() + static_cast<std::size_t>(y) * rowBytes + x * 3;
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    StretchDIBits(dc, static_cast<INT16>((W - fw) / 2), static_cast<INT16>((H - fh) / 2), static_cast<INT16>(fw), static_cast<INT16>(fh), 0, 0,
                  static_cast<INT16>(dw), static_cast<INT16>(dh), bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
}

void draw_text_page(HDC dc, const std::vector<std::string>& lines, std::size_t first, std::size_t count) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    const int lh = std::max(1, dpi / 6);
    // Typewriter text: 10-point Courier at six lines to the inch, the same
    // size on the page at every resolution.
    LOGFONT lf{};
    lf.lfHeight = static_cast<INT16>(-(dpi * 10 + 36) / 72);
    lf.lfWeight = 400;
    lf.lfPitchAndFamily = 0x31;  // modern, fixed pitch
    std::strcpy(lf.lfFaceName, "Courier");
    const HFONT font = CreateFontIndirect(&lf);
    const HGDIOBJ old = font ? SelectObject(dc, font) : 0;
    for (std::size_t i = 0; i < count && first + i < lines.size(); ++i) {
        const std::string& s = lines[first + i];
        TextOut(dc, static_cast<INT16>(lh), static_cast<INT16>(lh + static_cast<int>(i) * lh), s.c_str(), static_cast<INT16>(std::min<std::size_t>(s.size(), 255)));
    }
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
}

}  // namespace kit::printkit

namespace kit {

std::string kit_home() {
    if (const char* h = std::getenv("KIT_HOME"); h && *h) return h;
    return ".kit";
}

}  // namespace kit
