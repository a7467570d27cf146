// System metrics and colours, the scripted key and cursor state, the comm
// ports' open state, the clock USER reads, and the layer reset of USER.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "platform/kernel/clock.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "platform/user/internal.h"

namespace win::user::detail {

void ResetScheduler();
void ResetWindowState();
void ResetMessages();
void ResetPrompts();

namespace {

// The defaults of a VGA screen at 640 x 480, where the driver's "wider than the
// screen" branches are reachable.
constexpr std::array<INT, SM_CMETRICS> kMetrics = [] {
    std::array<INT, SM_CMETRICS> m{};
    m[SM_CXSCREEN] = 640;
    m[SM_CYSCREEN] = 480;
    m[SM_CXVSCROLL] = 17;
    m[SM_CYHSCROLL] = 17;
    m[SM_CYCAPTION] = 20;
    m[SM_CXBORDER] = 1;
    m[SM_CYBORDER] = 1;
    m[SM_CXDLGFRAME] = 4;
    m[SM_CYDLGFRAME] = 4;
    m[SM_CYVTHUMB] = 17;
    m[SM_CXHTHUMB] = 17;
    m[SM_CXICON] = 32;
    m[SM_CYICON] = 32;
    m[SM_CXCURSOR] = 32;
    m[SM_CYCURSOR] = 32;
    m[SM_CYMENU] = 18;
    m[SM_CXFULLSCREEN] = 640;
    m[SM_CYFULLSCREEN] = 460;
    m[SM_MOUSEPRESENT] = 1;
    m[SM_CYVSCROLL] = 17;
    m[SM_CXHSCROLL] = 17;
    m[SM_CXMIN] = 100;
    m[SM_CYMIN] = 28;
    m[SM_CXSIZE] = 18;
    m[SM_CYSIZE] = 18;
    m[SM_CXFRAME] = 4;
    m[SM_CYFRAME] = 4;
    m[SM_CXMINTRACK] = 100;
    m[SM_CYMINTRACK] = 28;
    m[SM_CXDOUBLECLK] = 4;
    m[SM_CYDOUBLECLK] = 4;
    m[SM_CXICONSPACING] = 68;
    m[SM_CYICONSPACING] = 72;
    m[SM_DBCSENABLED] = 0;
    m[SM_CMOUSEBUTTONS] = 2;
    return m;
}();

// COLORREF 00BBGGRRh.
constexpr std::array<COLORREF, COLOR_COUNT> kColors31 = {
    0xC0C0C0,  // COLOR_SCROLLBAR
    0xC0C0C0,  // COLOR_BACKGROUND
    0x800000,  // COLOR_ACTIVECAPTION
    0xFFFFFF,  // COLOR_INACTIVECAPTION
    0xFFFFFF,  // COLOR_MENU
    0xFFFFFF,  // COLOR_WINDOW
    0x000000,  // COLOR_WINDOWFRAME
    0x000000,  // COLOR_MENUTEXT
    0x000000,  // COLOR_WINDOWTEXT
    0xFFFFFF,  // COLOR_CAPTIONTEXT
    0xC0C0C0,  // COLOR_ACTIVEBORDER
    0xC0C0C0,  // COLOR_INACTIVEBORDER
    0xFFFFFF,  // COLOR_APPWORKSPACE
    0x800000,  // COLOR_HIGHLIGHT
    0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
    0xC0C0C0,  // COLOR_BTNFACE
    0x808080,  // COLOR_BTNSHADOW
    0x808080,  // COLOR_GRAYTEXT
    0x000000,  // COLOR_BTNTEXT
    0x000000,  // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // COLOR_BTNHIGHLIGHT
};

struct SystemState {
    std::array<INT, SM_CMETRICS> metrics = kMetrics;
    bool full_x_set = false, full_y_set = false;
    std::array<COLORREF, COLOR_COUNT> colors = kColors31;
    std::array<bool, COLOR_COUNT> color_set{};
    int look95 = -1;  // -1: the tree's flavour decides
    std::array<bool, 256> down{};
    std::array<bool, 256> toggled{};
    std::array<bool, 256> pressed_since{};
    Point32 cursor{0, 0};
    std::set<std::string> present{"LPT1", "LPT2", "LPT3", "COM1", "COM2"};
    std::map<std::string, HTASK> open;  // port -> task that holds it
    std::set<std::string> spool_busy;
    std::map<WORD, HCURSOR> cursors;  // system cursor id -> its handle, made at the first LoadCursor
    HCURSOR current_cursor = 0;
};

// The system cursors are shapes of their own: a handle stands for each, and
// nothing is drawn.
BYTE cursor_object;

SystemState& SY() {
    static SystemState s;
    return s;
}

COLORREF look_color(INT i) {
    const auto& s = SY();
    if (s.color_set[static_cast<std::size_t>(i)]) return s.colors[static_cast<std::size_t>(i)];
    bool look95 = s.look95 >= 0 ? s.look95 == 1 : tree::exists() && tree::flavour() == WindowsFlavour::Win95;
    if (look95) {
        switch (i) {
            case COLOR_MENU: return 0xC0C0C0;
            case COLOR_BACKGROUND: return 0x808000;
            case COLOR_INACTIVECAPTION: return 0x808080;
            case COLOR_INACTIVECAPTIONTEXT: return 0xC0C0C0;
            case COLOR_APPWORKSPACE: return 0x808080;
            default: break;
        }
    }
    return kColors31[static_cast<std::size_t>(i)];
}

// "LPT1", "lpt1:", "COM2" -> "LPT1"/"COM2"; anything else -> "".
std::string port_name(const std::string& in) {
    std::string s = Upper(in);
    if (!s.empty() && s.back() == ':') s.pop_back();
    if (s.size() != 4 || (s.compare(0, 3, "LPT") != 0 && s.compare(0, 3, "COM") != 0)) return {};
    if (s[3] < '1' || s[3] > '9') return {};
    return s;
}

void reset_user() {
    for (const auto& [id, h] : SY().cursors)
        if (handle_peek(h, HandleKind::Other) == &cursor_object) handle_free(h, HandleKind::Other);
    ResetScheduler();
    ResetWindowState();
    ResetMessages();
    ResetPrompts();
    SY() = SystemState{};
}

ResetRegistration reg(&reset_user);
// The tasks end before the kernel frees their memory and files: a task wound
// down inside a dialog still writes its results into its blocks on the way out.
WindDownRegistration wind_down(&ResetScheduler);

}  // namespace

// USER reads the layer's one clock: virtual in tests (advanced only by script
// steps and RunFor), real in interactive runs.
DWORD Now() { return GetTickCount(); }
void AdvanceClock(DWORD ms) { clock_advance_ms(ms); }
void ResetClock() {}  // the clock's own reset puts it back at its fixed start

std::string Upper(std::string s) {
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        // Windows-1252 letters as AnsiUpper folds them.
        if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 32);
        else if (u >= 0xE0 && u <= 0xFE && u != 0xF7) u = static_cast<unsigned char>(u - 32);
        else if (u == 0x9A || u == 0x9C || u == 0x9E) u = static_cast<unsigned char>(u - 16);
        else if (u == 0xFF) u = 0x9F;
        c = static_cast<char>(u);
    }
    return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && Upper(a) == Upper(b); }

void SetPortSpoolBusy(const std::string& port, bool busy) {
    std::string p = port_name(port);
    if (p.empty()) return;
    if (busy) SY().spool_busy.insert(p);
    else SY().spool_busy.erase(p);
}

Point32 CoreCursor() { return SY().cursor; }

void ReleaseTaskPorts(HTASK task) {
    auto& open = SY().open;
    for (auto it = open.begin(); it != open.end();)
        it = it->second == task ? open.erase(it) : std::next(it);
}

}  // namespace win::user::detail

namespace win {

using namespace user::detail;

INT GetSystemMetrics(INT i) {
    if (i < 0 || i >= SM_CMETRICS) return 0;
    auto& s = SY();
    if (i == SM_CXFULLSCREEN && !s.full_x_set) return s.metrics[SM_CXSCREEN];
    if (i == SM_CYFULLSCREEN && !s.full_y_set) return static_cast<INT>(s.metrics[SM_CYSCREEN] - s.metrics[SM_CYCAPTION]);
    return s.metrics[static_cast<std::size_t>(i)];
}

COLORREF GetSysColor(INT i) {
    if (i < 0 || i >= COLOR_COUNT) return 0;
    return look_color(i);
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    if (instance != 0 || id < IDC_FIRST_SYSTEM || id > IDC_LAST_SYSTEM) return 0;
    auto& cursors = SY().cursors;
    auto it = cursors.find(static_cast<WORD>(id));
    if (it != cursors.end() && handle_peek(it->second, HandleKind::Other) == &cursor_object) return it->second;
    const HCURSOR h = handle_alloc(HandleKind::Other, &cursor_object);
    if (h != 0) cursors[static_cast<WORD>(id)] = h;
    return h;
}

HCURSOR SetCursor(HCURSOR cursor) { return std::exchange(SY().current_cursor, cursor); }

INT GetKeyState(INT vk) {
    auto& s = SY();
    std::size_t k = static_cast<std::size_t>(vk) & 0xFF;
    unsigned v = (s.down[k] ? 0x8000u : 0u) | (s.toggled[k] ? 1u : 0u);
    return static_cast<INT>(static_cast<std::int16_t>(v));
}

INT GetAsyncKeyState(INT vk) {
    auto& s = SY();
    std::size_t k = static_cast<std::size_t>(vk) & 0xFF;
    unsigned v = (s.down[k] ? 0x8000u : 0u) | (s.pressed_since[k] ? 1u : 0u);
    s.pressed_since[k] = false;
    return static_cast<INT>(static_cast<std::int16_t>(v));
}

void SetCursorPos(INT32 x, INT32 y) { SY().cursor = Point32{x, y}; }

INT OpenComm(LPCSTR dev, UINT, UINT) {
    if (!dev) return IE_BADID;
    std::string p = port_name(dev);
    auto& s = SY();
    if (p.empty() || !s.present.count(p)) return IE_BADID;
    // A port is busy while a spool job writes to it or another task holds it.
    if (s.spool_busy.count(p) || s.open.count(p)) return IE_OPEN;
    s.open[p] = GetCurrentTask();
    INT n = static_cast<INT>(p[3] - '1');
    return p[0] == 'L' ? static_cast<INT>(0x80 + n) : n;
}

INT CloseComm(INT id) {
    std::string p = (id & 0x80) ? "LPT" : "COM";
    p += static_cast<char>('1' + (id & 0x7F));
    if (id < 0 || (id & 0x7F) > 8 || !SY().open.erase(p)) return -1;
    return 0;
}

}  // namespace win

namespace win::user {

void SetSystemMetric(INT index, INT value) {
    if (index < 0 || index >= SM_CMETRICS) return;
    auto& s = detail::SY();
    s.metrics[static_cast<std::size_t>(index)] = value;
    if (index == SM_CXFULLSCREEN) s.full_x_set = true;
    if (index == SM_CYFULLSCREEN) s.full_y_set = true;
}

void SetSysColorValue(INT index, COLORREF colour) {
    if (index < 0 || index >= COLOR_COUNT) return;
    detail::SY().colors[static_cast<std::size_t>(index)] = colour;
    detail::SY().color_set[static_cast<std::size_t>(index)] = true;
}

void SetWindows95Look(bool on) { detail::SY().look95 = on ? 1 : 0; }

HCURSOR CurrentCursor() { return detail::SY().current_cursor; }

void SetCommPortPresent(const std::string& port, bool present) {
    std::string p = detail::port_name(port);
    if (p.empty()) return;
    if (present) detail::SY().present.insert(p);
    else detail::SY().present.erase(p);
}

void SetKeyDown(INT vk, bool down) {
    auto& s = detail::SY();
    std::size_t k = static_cast<std::size_t>(vk) & 0xFF;
    if (down && !s.down[k]) {
        s.toggled[k] = !s.toggled[k];
        s.pressed_since[k] = true;
    }
    s.down[k] = down;
}

}  // namespace win::user
