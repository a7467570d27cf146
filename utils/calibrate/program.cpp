// The program: its start, the main window with its nineteen children, the
// pages of the wizard, painting the patterns and saving the calibration.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/atoms.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"
#include "platform/module/resource.h"
#include "platform/ver/ver.h"
#include "utils/calibrate/tintarol.h"

namespace tintarol {

namespace {

using namespace win;

// The id SetTimer, KillTimer and WM_TIMER share. ShowPage sets one timer under it and kills the
// earlier one first, so MainProc can tell its own ticks by this number.
constexpr UINT16 kTimer = 1;
// These command numbers reach OnCommand through the same WM_COMMAND as the control ids, so they
// must stay apart from the values in ControlId.
constexpr UINT16 kHelpCommand = 102;
constexpr UINT16 kEnterCommand = 103;
constexpr UINT16 kTabCommand = 104;
constexpr UINT16 kBackTabCommand = 105;
// The boxes of these three questions carry the maker's caption in every language.
constexpr const char* kQuestionCaption = "Varnock Monitor Calibration";
// Used twice when the system is not Windows 95: for the class brush in WINMAIN and for the control
// background in WM_CTLCOLOR. Both must give the same colour, or the texts stand on visible
// patches.
constexpr COLORREF kGreyBackground = RGB(0xC0, 0xC0, 0xC0);
// Offset of the first pixel in a DIB block: 40 bytes of header and 256 colours of 4 bytes make
// 1064. NewDib, LockPixels, ShowDib and DibPixels all rely on this layout.
constexpr DWORD kDibHeader = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);

// The page table and HelpTextOf write these ids as plain numbers, so a changed value here has to
// be changed there too. Zero is a real control, the black level bar, and not a sign for "none".
enum ControlId : int {
    kBlackBar = 0,
    kGammaBar = 1,
    kStandard = 5,
    kAdvanced = 6,
    kRestore = 7,
    kOk = 8,
    kCancel = 9,
    kDoneCancel = 10,
    kNext = 11,
    kBack = 12,
    kAbout = 13,
    kScroll = 14,
    kChannelTitle = 15,
    kPageNumber = 16,
    kBlackText = 50,
    kGammaText = 51,
    kDoneText = 52,
};

// Position and size are pixels in the main window's client area. Several children overlap, such as
// kAbout and kScroll, because they belong to different pages and the page table does not show them
// together. The group box starts at -20 and reaches past the right and bottom edges, which keeps
// its frame out of sight.
struct Child {
    int id;
    const char* cls;
    DWORD style;
    INT16 x, y, cx, cy;
    int text;  // text number, -1 for none
};
// In creation order: the group box first, so it lies on top and sees every
// mouse move first.
constexpr Child kChildren[] = {
    {kGroupBoxId, "Button", BS_GROUPBOX, -20, -20, 390, 385, -1},
    {kBlackBar, "ScrollBar", SBS_HORZ, 60, 230, 240, 20, -1},
    {kGammaBar, "ScrollBar", SBS_HORZ, 40, 230, 220, 20, -1},
    {kStandard, "Button", BS_RADIOBUTTON, 105, 115, 300, 20, 1},
    {kAdvanced, "Button", BS_RADIOBUTTON, 105, 145, 300, 20, 2},
    {kRestore, "Button", BS_RADIOBUTTON, 105, 175, 300, 20, 3},
    {kScroll, "Button", BS_CHECKBOX, 275, 230, 80, 20, 19},
    {kOk, "Button", BS_DEFPUSHBUTTON, 105, 165, 85, 25, 11},
    {kDoneCancel, "Button", BS_PUSHBUTTON, 205, 165, 85, 25, 12},
    {kCancel, "Button", BS_PUSHBUTTON, 265, 260, 85, 25, 12},
    {kAbout, "Button", BS_PUSHBUTTON, 265, 230, 85, 25, 21},
    {kNext, "Button", BS_DEFPUSHBUTTON, 105, 260, 85, 25, 5},
    {kBack, "Button", BS_PUSHBUTTON, 10, 260, 85, 25, 4},
    {kBlackText, "Static", SS_LEFT, 40, 10, 210, 80, 8},
    {kGammaText, "Static", SS_LEFT, 40, 10, 210, 80, 9},
    {kDoneText, "Static", SS_LEFT, 115, 80, 210, 40, 10},
    {kChannelTitle, "Static", SS_LEFT, 145, 90, 150, 20, -1},
    {kPageNumber, "Static", SS_LEFT, 290, 10, 70, 20, -1},
};
// The buttons that can carry the default border. SetDefaultButton goes through this list, so a
// push button missing here would neither gain nor lose the border.
constexpr int kPushButtons[] = {kOk, kDoneCancel, kCancel, kAbout, kNext, kBack};

// The page table: for each page, the 17 controls it governs and whether it shows them.
constexpr int kPageIds[17] = {16, 15, 14, 13, 0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 50, 51, 52};
// One flag for each id in kPageIds. The group box and the help line are not in that list, so
// changing the page leaves them visible.
struct PageRow {
    struct Pair {
        int id;
        bool shown;
    } pairs[17];
};
// Builds a full row at compile time from the ids to show; an id not named is hidden. An id that is
// missing from kPageIds is dropped without a message, so a new control must be added there first.
constexpr PageRow Row(std::initializer_list<int> shown) {
    PageRow r{};
    for (int i = 0; i < 17; ++i) {
        bool on = false;
        for (int id : shown) on = on || id == kPageIds[i];
        r.pairs[i] = {kPageIds[i], on};
    }
    return r;
}
// The index is the page number. Pages 1 to 3 are the standard road and 4 to 10 the precise one;
// Next, Back and the IsBlackLevelPage family depend on this order.
constexpr PageRow kPages[kPageCount] = {
    Row({16, 13, 5, 6, 7, 9, 11}),          // choose the method
    Row({16, 0, 9, 11, 12, 50}),            // grey black level
    Row({16, 14, 1, 9, 11, 12, 51}),        // grey gamma
    Row({16, 8, 10, 12, 52}),               // standard done
    Row({16, 15, 0, 9, 11, 12, 50}),        // red black level
    Row({16, 15, 14, 1, 9, 11, 12, 51}),    // red gamma
    Row({16, 15, 0, 9, 11, 12, 50}),        // green black level
    Row({16, 15, 14, 1, 9, 11, 12, 51}),    // green gamma
    Row({16, 15, 0, 9, 11, 12, 50}),        // blue black level
    Row({16, 15, 14, 1, 9, 11, 12, 51}),    // blue gamma
    Row({16, 8, 10, 12, 52}),               // precise done
};
// Both roads count the choosing page as their first, so page 1 reads 2/4 and page 4 reads 2/8.
// Page 0 gives no total because the road is not chosen yet.
constexpr const char* kPageSuffix[kPageCount] = {" 1",   " 2/4", " 3/4", " 4/4", " 2/8", " 3/8",
                                                 " 4/8", " 5/8", " 6/8", " 7/8", " 8/8"};

// Tab order for each kind of page. The first entry gets the focus when the page opens, and each
// entry must be a control the page shows, or Tab would land on a hidden window.
constexpr int kRingChoose[] = {kNext, kAbout, kCancel, kStandard, kAdvanced, kRestore};
constexpr int kRingBlack[] = {kNext, kCancel, kBack, kBlackBar};
constexpr int kRingGamma[] = {kNext, kCancel, kBack, kGammaBar, kScroll};
constexpr int kRingDone[] = {kOk, kDoneCancel, kBack};

// The areas the timer and the sliders repaint.
constexpr RECT kStarArea{126, 111, 232, 217};
// Encloses the band frame with the width of its pen. The frame's right side is drawn at 296 with a
// pen 3 wide, so it reaches 297, inside the exclusive edge 299. If the frame in OnPaint moves,
// this rectangle must move with it.
constexpr RECT kBandArea{61, 111, 299, 219};

// ---- instances ----

std::map<HINSTANCE, std::unique_ptr<State>>& programs() {
    static std::map<HINSTANCE, std::unique_ptr<State>> all;
    return all;
}

// The instance whose code runs: a message sent to its window runs with it as
// the current task.
State& P() {
    // Looked up anew for each message, since the window procedures get no pointer to their state.
    // WINMAIN must therefore enter the State in the map before it creates a window.
    auto& all = programs();
    auto it = all.find(GetTaskInstance(GetCurrentTask()));
    if (it == all.end()) {
        static State none;  // a window outlived its instance: nothing to act on
        return none;
    }
    return *it->second;
}

const char* T(const State& s, int id) { return Text(s.language, id); }
HWND Item(const State& s, int id) { return GetDlgItem(s.main, static_cast<INT16>(id)); }
// The values the sliders edit now. The channel decides which ones, so it has to be set before
// ShowPage or SetSliders is called.
ChannelValues& Current(State& s) { return s.values[Slot(s.channel)]; }
bool Standard(const State& s) { return s.channel == kGrey; }

// ---- start ----

// Windows 95 or 3.1, as the driver decides it: an atom either of them left
// answers at once; else GDI.EXE's file version decides and the answer is
// left as an atom. Without version information it is 3.1 and no atom.
bool DecideWindows95() {
    if (GlobalFindAtom(kAtomWin31)) return false;
    if (GlobalFindAtom(kAtomWin95)) return true;
    char path[160];
    // The 9 bytes held back are the 8 characters of \GDI.EXE and the closing zero. The longest
    // directory accepted has 150 characters, and the path then fills 159 of the 160 bytes.
    const UINT16 n = GetSystemDirectory(path, sizeof path - 9);
    if (n == 0 || n >= sizeof path - 9) return false;
    std::strcpy(path + n, "\\GDI.EXE");
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path, &handle);
    if (size == 0) return false;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == 0) return false;
    DWORD version = 0;
    void* data = GlobalLock(block);
    if (data && GetFileVersionInfo(path, handle, size, data)) {
        void* fixed = nullptr;
        UINT16 len = 0;
        // dwFileVersionMS follows the signature and the structure version.
        if (VerQueryValue(data, "\\", &fixed, &len) && fixed && len >= 16)
            std::memcpy(&version, static_cast<const BYTE*>(fixed) + 8, sizeof version);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    // Zero stands for every failure above: no lock, no version block or no root entry. No atom is
    // left in that case, so the next start asks again.
    if (version == 0) return false;
    const WORD major = HIWORD(version), minor = LOWORD(version);
    // The high word is the major and the low word the minor version. 3.10 gives false, 3.95 and
    // 4.0 give true, and 3.94 is the last version counted as 3.1.
    const bool w95 = major > 3 || (major == 3 && minor > 94);
    GlobalAddAtom(w95 ? kAtomWin95 : kAtomWin31);
    return w95;
}

// ---- the calibration file ----

bool FilePath(const char* name, char* out, std::size_t size) {
    const UINT16 n = GetSystemDirectory(out, static_cast<UINT16>(size));
    const std::size_t add = std::strlen(name);
    // Room is needed for the directory, a backslash, the name and the closing zero. With 160 bytes
    // and the 12 characters of tintarol.$$$ the directory may have up to 146. A buffer too small
    // for the directory fails here as well, because n is then the size that would be needed.
    if (n == 0 || n + 1 + add + 1 > size) return false;
    out[n] = '\\';
    std::memcpy(out + n + 1, name, add + 1);
    return true;
}

// The file's first bytes (up to 30); 0 when it cannot be read.
std::size_t ReadFileBytes(BYTE (&buffer)[kFileSize]) {
    char path[160];
    if (!FilePath(kFileName, path, sizeof path)) return 0;
    const HFILE f = _lopen(path, READ);
    if (f == HFILE_ERROR) return 0;
    const UINT16 n = _lread(f, buffer, static_cast<UINT16>(kFileSize));
    _lclose(f);
    // _lread reports an error as 0xFFFF in its unsigned result, which must not pass for a length.
    // A short file returns its true count, and callers compare that with kFileSize.
    return n == static_cast<UINT16>(HFILE_ERROR) ? 0 : n;
}

// The record goes to a temporary file beside tintarol.dat, is checked, and
// only then takes the old file's place, so a full disk or a file that cannot
// be replaced leaves the old calibration whole and no partial file behind.
bool SaveRecord(const MonitorCalibration& record) {
    char path[160], temp[160];
    if (!FilePath(kFileName, path, sizeof path) || !FilePath("tintarol.$$$", temp, sizeof temp)) return false;
    BYTE bytes[kFileSize];
    std::memcpy(bytes, &record, kFileSize);
    const HFILE f = _lcreat(temp, 0);
    if (f == HFILE_ERROR) return false;
    const UINT16 written = _lwrite(f, bytes, static_cast<UINT16>(kFileSize));
    const bool closed = _lclose(f) == 0;
    // A failed close counts as a failed write, so the old file is touched only after the new one
    // is completely written and closed.
    bool ok = closed && written == kFileSize;
    if (ok) {
        const WORD gone = dos::delete_file(path);
        // DOS error 2 means the file was not found, which is normal for the first save. Any other
        // error stops the replacement.
        ok = gone == 0 || gone == 2;
    }
    // The DOS rename does not overwrite an existing file, so the old one has to be deleted before
    // this step.
    ok = ok && dos::rename_file(temp, path) == 0;
    if (!ok) dos::delete_file(temp);
    return ok;
}

// The flag tells restored defaults from a calibration the user accepted: Restore passes true and
// Accept false. WriteDefaultsUnlessAccepted later reads the difference from wIsDefault.
bool SaveValues(State& s, bool defaults) {
    return SaveRecord(MakeRecord(s.values, defaults));
}

// A display with too few colours writes the defaults, but not over a
// calibration the user accepted: that one would be lost for every display.
void WriteDefaultsUnlessAccepted(State& s) {
    BYTE bytes[kFileSize] = {};
    if (ReadFileBytes(bytes) == kFileSize) {
        MonitorCalibration r{};
        std::memcpy(&r, bytes, kFileSize);
        // Only a file of full length, not marked as default and with valid values is kept. A
        // missing, short or invalid one is replaced by the defaults.
        if (r.wIsDefault == 0 && ValuesValid(r)) return;
    }
    SaveValues(s, true);
}

void ReportSaveFailure(State& s) { MessageBox(s.main, T(s, 35), T(s, 0), MB_OK | MB_ICONEXCLAMATION); }

// ---- GDI objects ----

HGLOBAL NewDib(int width, int height, int stride) {
    // The stride is the length of a row in bytes, and the DIB format wants it to be a multiple of
    // four. Header, colour table and pixels lie in one block, which starts zeroed, so the colours
    // stay black until MakePalette fills them. The caller owns the handle; FreeObjects releases
    // it.
    const DWORD size = kDibHeader + static_cast<DWORD>(stride) * height;
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (h == 0) return 0;
    auto* info = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
    info->biSize = sizeof(BITMAPINFOHEADER);
    info->biWidth = width;
    info->biHeight = height;
    info->biPlanes = 1;
    info->biBitCount = 8;
    info->biCompression = BI_RGB;
    info->biSizeImage = static_cast<DWORD>(stride) * height;
    info->biClrUsed = 256;
    GlobalUnlock(h);
    return h;
}

// Leaves the block locked, so each call needs a GlobalUnlock after the drawing. The handle must
// not be zero; the callers test it first.
BYTE* LockPixels(HGLOBAL dib) { return static_cast<BYTE*>(GlobalLock(dib)) + kDibHeader; }

void RedrawBands(State& s) {
    if (s.bands == 0) return;
    DrawBands(LockPixels(s.bands), s.band_offset);
    GlobalUnlock(s.bands);
}

// Each handle is set to zero once it is released, so a second call does nothing. That matters
// because WM_DESTROY calls this and WINMAIN calls it again at its end, where it also cleans up
// after a window that failed to open.
void FreeObjects(State& s) {
    auto drop = [](auto& h) {
        if (h != 0) DeleteObject(h);
        h = 0;
    };
    drop(s.font);
    for (auto& b : s.brushes) drop(b);
    drop(s.pen);
    drop(s.palette);
    drop(s.picture);
    if (s.star != 0) GlobalFree(s.star);
    if (s.bands != 0) GlobalFree(s.bands);
    s.star = s.bands = 0;
}

bool MakeObjects(State& s) {
    s.font = CreateFont(8, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    // The brushes stand in the order red, green, blue, and OnPaint picks one by Slot of the
    // channel, so the order here has to agree with Slot.
    s.brushes[0] = CreateSolidBrush(RGB(0xFF, 0, 0));  // 0000FFh
    s.brushes[1] = CreateSolidBrush(RGB(0, 0xFF, 0));
    s.brushes[2] = CreateSolidBrush(RGB(0, 0, 0xFF));  // FF0000h
    s.pen = CreatePen(PS_SOLID, 3, RGB(0xFF, 0xFF, 0xFF));
    s.picture = LoadBitmap(s.instance, "BitmapFile");
    s.star = NewDib(kStarSide, kStarSide, kStarSide);
    s.bands = NewDib(kBandWidth, kBandHeight, kBandStride);
    // Only the two pattern DIBs decide success. On failure OnCreate refuses the window, and the
    // objects already made are released by FreeObjects in WINMAIN.
    if (s.star == 0 || s.bands == 0) return false;
    DrawStar(LockPixels(s.star));
    GlobalUnlock(s.star);
    RedrawBands(s);
    return true;
}

// ---- pages ----

void SetDefaultButton(State& s) {
    const HWND focus = GetFocus();
    // Without a focused push button the default is the one that leads on: OK on a done page, Next
    // elsewhere. A push button with the focus takes over the border, but only if the page shows
    // it, since a button of the previous page may still hold the focus.
    int target = IsDonePage(s.page) ? kOk : kNext;
    for (int id : kPushButtons)
        if (Item(s, id) == focus && PageShows(s.page, id)) target = id;
    for (int id : kPushButtons) {
        const HWND h = Item(s, id);
        const DWORD want = id == target ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        // The low four bits of a button's style are its kind. Buttons that already have the right
        // kind are skipped, because BM_SETSTYLE with TRUE redraws them and would make them
        // flicker.
        if ((static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & 0x0F) != want) SendMessage(h, BM_SETSTYLE, want, TRUE);
    }
}

void FocusRingAt(State& s, int position) {
    const int* ring = nullptr;
    const int n = FocusRing(s.page, &ring);
    // Wraps in both directions. In C++ the remainder of a negative number is negative, so with n =
    // 4 position -1 gives -1, then 3, and ends on the last entry; position 4 gives 0.
    s.focus = ((position % n) + n) % n;
    SetFocus(Item(s, ring[s.focus]));
    // Comes after SetFocus because SetDefaultButton asks Windows which control has the focus.
    SetDefaultButton(s);
}

void StepFocus(State& s, int step) {
    const int* ring = nullptr;
    const int n = FocusRing(s.page, &ring);
    const HWND focus = GetFocus();
    // A mouse click can move the focus without changing s.focus, so the real position is looked up
    // first. If the focus is outside the ring, the step counts from the last known position.
    for (int i = 0; i < n; ++i)
        if (Item(s, ring[i]) == focus) s.focus = i;
    FocusRingAt(s, s.focus + step);
}

void SetSliders(State& s) {
    const ChannelValues& v = Current(s);
    SetScrollPos(Item(s, kBlackBar), SB_CTL, static_cast<INT16>(v.black), TRUE);
    SetScrollPos(Item(s, kGammaBar), SB_CTL, static_cast<INT16>(v.slider), TRUE);
}

// The one place that changes the page. The caller must have set the channel already, because the
// title, the sliders and later the palette are taken from it.
void ShowPage(State& s, int page) {
    s.page = page;
    for (const PageRow::Pair& p : kPages[page].pairs) {
        const HWND h = Item(s, p.id);
        // Next and Back stay visible on every page and are only greyed where the table leaves them
        // out: Back on the first page, Next on the two done pages.
        const bool always = p.id == kNext || p.id == kBack;
        ShowWindow(h, p.shown || always ? SW_SHOW : SW_HIDE);
        EnableWindow(h, p.shown);
    }
    const std::string number = std::string(T(s, 18)) + kPageSuffix[page];
    SetWindowText(Item(s, kPageNumber), number.c_str());
    int title = -1;
    if (page >= 4 && page <= 9) title = s.channel == kRed ? 15 : s.channel == kGreen ? 16 : 17;
    SetWindowText(Item(s, kChannelTitle), title < 0 ? "" : T(s, title));
    SetSliders(s);
    // The old timer goes first, as the pages need different speeds: 500 ms on the black level
    // pages and 50 ms on the gamma pages. The choosing and done pages run without one.
    KillTimer(s.main, kTimer);
    s.tick = 0;
    if (IsBlackLevelPage(page)) SetTimer(s.main, kTimer, 500, nullptr);
    if (IsGammaPage(page)) {
        s.band_offset = 0;
        RedrawBands(s);
        SetTimer(s.main, kTimer, 50, nullptr);
    }
    // The focus moves only after the controls are shown and enabled, since the first control of
    // the ring may have been hidden or disabled on the page before.
    FocusRingAt(s, 0);
    InvalidateRect(s.main, nullptr, TRUE);
}

void Next(State& s) {
    switch (s.page) {
        case 0: ShowPage(s, Standard(s) ? 1 : 4); return;
        // The accelerators send Next whatever the button's state: past the
        // last page of either road there is nothing to go to.
        case 3:
        case 10: return;
        default: break;
    }
    const int page = s.page + 1;
    // The precise road has two pages for each colour, so the channel changes on entering 6 and 8.
    // Red needs no line here: Choose has set it before page 4.
    if (page == 6) s.channel = kGreen;
    if (page == 8) s.channel = kBlue;
    ShowPage(s, page);
}

void Back(State& s) {
    if (s.page == 0) return;  // nothing before the first page
    // Page 4 follows page 0 on the precise road. Plain subtraction would lead to page 3, the end
    // of the standard road.
    if (s.page == 4) {
        ShowPage(s, 0);
        return;
    }
    const int page = s.page - 1;
    // The channel changes on the way back at the second page of the earlier colour. From page 8,
    // blue, one step back opens page 7 and has to select green again.
    if (page == 7) s.channel = kGreen;
    if (page == 5) s.channel = kRed;
    ShowPage(s, page);
}

void Choose(State& s, int id) {
    if (s.page != 0) return;
    // The channel doubles as the choice of road: grey means standard, and Next and Standard read
    // it. Red is the first colour of the precise road.
    s.channel = id == kStandard ? kGrey : kRed;
    // BS_RADIOBUTTON does not check itself or clear its neighbour, so both marks are set by hand.
    SendMessage(Item(s, kStandard), BM_SETCHECK, id == kStandard, 0);
    SendMessage(Item(s, kAdvanced), BM_SETCHECK, id == kAdvanced, 0);
    SetFocus(Item(s, id));
    SetDefaultButton(s);
}

void Restore(State& s) {
    if (s.page != 0) return;
    if (MessageBox(s.main, T(s, 7), kQuestionCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
        // The question box took the focus, so it goes back to the option that was chosen, and the
        // default border is worked out again.
        SetFocus(Item(s, kRestore));
        SetDefaultButton(s);
        return;
    }
    if (!SaveValues(s, true)) {
        ReportSaveFailure(s);
        return;
    }
    // The program ends only after a successful save. After a failure the window stays open and the
    // user can try again.
    DestroyWindow(s.main);
}

bool InRange(const ChannelValues& v) {
    const double g = v.gamma;
    // The sliders allow more than this, for example a black level up to 128. A value outside is
    // still legal, but Accept asks about it first: 70 passes, 71 brings up the question.
    return v.black <= 70 && g >= 0.8 && g <= 3.0;
}

void Accept(State& s) {
    if (!IsDonePage(s.page)) return;
    const bool standard = s.page == 3;
    bool ok = true;
    // The standard road has edited only the grey values, so these are checked. The precise road
    // checks red, green and blue and leaves grey aside.
    if (standard) ok = InRange(s.values[Slot(kGrey)]);
    else
        for (int c = kRed; c <= kBlue; ++c) ok = ok && InRange(s.values[Slot(c)]);
    // Yes goes back to the first page with the values kept. Any other answer goes on to the final
    // question, so an unusual calibration can still be saved.
    if (!ok && MessageBox(s.main, T(s, 20), kQuestionCaption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        ShowPage(s, 0);
        return;
    }
    if (MessageBox(s.main, T(s, 13), kQuestionCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
    // The standard road ends with one setting for all colours, so grey is copied into red, green
    // and blue just before the record is made.
    if (standard)
        for (int c = kRed; c <= kBlue; ++c) s.values[Slot(c)] = s.values[Slot(kGrey)];
    if (!SaveValues(s, false)) {
        ReportSaveFailure(s);
        return;
    }
    DestroyWindow(s.main);
}

void About(State& s) {
    if (s.page != 0) return;
    const std::string text = std::string(T(s, 0)) + " Ver 0.06\n29 /Nov /96";
    MessageBox(s.main, text.c_str(), T(s, 34), MB_OK);
}

void ToggleScroll(State& s) {
    if (!IsGammaPage(s.page)) return;
    s.scrolling = !s.scrolling;
    SendMessage(Item(s, kScroll), BM_SETCHECK, s.scrolling, 0);
}

void ShowHelp(State& s, HWND control) {
    const int text = HelpTextOf(GetDlgCtrlID(control), s.page);
    // The mouse reports here on every hit test, so an unchanged text is not set again, or the line
    // would flicker. A negative number means the control has no text of its own, and the last one
    // stays.
    if (text < 0 || text == s.last_help) return;
    s.last_help = text;
    SetWindowText(s.help, T(s, text));
    InvalidateRect(s.help, nullptr, TRUE);
}

void Enter(State& s) {
    const HWND focus = GetFocus();
    // Enter presses the focused button if the page shows it. With the focus on Next, a slider or a
    // radio button, the loop finds nothing and the page's leading button is pressed instead.
    for (int id : {kAbout, kCancel, kDoneCancel, kBack, kOk})
        if (focus != 0 && focus == Item(s, id) && PageShows(s.page, id)) {
            SendMessage(s.main, WM_COMMAND, static_cast<UINT16>(id), 0);
            return;
        }
    SendMessage(s.main, WM_COMMAND, IsDonePage(s.page) ? kOk : kNext, 0);
}

void OnCommand(State& s, UINT16 id, LPARAM lp) {
    switch (id) {
        case kStandard:
        case kAdvanced: Choose(s, id); break;
        case kRestore: Restore(s); break;
        case kOk: Accept(s); break;
        case kCancel:
        case kDoneCancel: DestroyWindow(s.main); break;
        case kNext: Next(s); break;
        case kBack: Back(s); break;
        case kAbout: About(s); break;
        case kScroll: ToggleScroll(s); break;
        // The low word holds the window handle of the control that SUBCLASSPROC reports.
        case kHelpCommand: ShowHelp(s, static_cast<HWND>(LOWORD(lp))); break;
        case kEnterCommand: Enter(s); break;
        case kTabCommand: StepFocus(s, 1); break;
        case kBackTabCommand: StepFocus(s, -1); break;
        default: break;
    }
}

void OnScroll(State& s, UINT16 code, INT16 thumb, HWND bar) {
    const int id = GetDlgCtrlID(bar);
    if (id != kBlackBar && id != kGammaBar) return;
    // These limits must agree with the ranges CreateChildren gives the two bars.
    const int max = id == kBlackBar ? 128 : 255;
    int pos = GetScrollPos(bar, SB_CTL);
    switch (code) {
        case SB_LINELEFT: pos -= 1; break;
        case SB_LINERIGHT: pos += 1; break;
        case SB_PAGELEFT: pos -= 16; break;
        case SB_PAGERIGHT: pos += 16; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: pos = thumb; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = max; break;
        default: return;  // SB_ENDSCROLL: nothing moved
    }
    // Keeps page steps and thumb positions inside the bar: from 120 a page to the right gives 136
    // on the black level bar, which becomes 128; from 10 a page to the left gives -6, which
    // becomes 0.
    pos = pos < 0 ? 0 : pos > max ? max : pos;
    SetScrollPos(bar, SB_CTL, static_cast<INT16>(pos), TRUE);
    ChannelValues& v = Current(s);
    if (id == kBlackBar) {
        v.black = static_cast<WORD>(pos);
    } else {
        v.slider = pos;
        // The gamma is kept beside the slider position it came from. SetSliders puts the bar back
        // from the position, while the palette and the range check use the gamma.
        v.gamma = static_cast<float>(GammaFromSlider(pos));
    }
    if (Standard(s))
        for (int c = kRed; c <= kBlue; ++c) s.values[Slot(c)] = v;
    // Only the pattern is repainted and its background is not erased, which keeps it from
    // flickering while the thumb is dragged.
    InvalidateRect(s.main, id == kBlackBar ? &kStarArea : &kBandArea, FALSE);
}

void OnTimer(State& s) {
    // The tick is handed to BuildPalette at the next paint. The star's pixels are not redrawn by
    // the timer; its repaint only gets a freshly built palette.
    ++s.tick;
    // Clearing the scroll box stops the movement of the bands, but the area below is still
    // repainted on each tick.
    if (IsGammaPage(s.page) && s.scrolling) {
        s.band_offset = NextBandOffset(s.band_offset);
        RedrawBands(s);
    }
    if (IsBlackLevelPage(s.page)) InvalidateRect(s.main, &kStarArea, FALSE);
    if (IsGammaPage(s.page)) InvalidateRect(s.main, &kBandArea, FALSE);
}

// ---- painting ----

void Frame(HDC dc, int left, int top, int right, int bottom) {
    // The outline is drawn with the pen now selected. It ends where it began because LineTo leaves
    // out its last point, and each following line supplies that corner.
    MoveTo(dc, static_cast<INT16>(left), static_cast<INT16>(top));
    LineTo(dc, static_cast<INT16>(right), static_cast<INT16>(top));
    LineTo(dc, static_cast<INT16>(right), static_cast<INT16>(bottom));
    LineTo(dc, static_cast<INT16>(left), static_cast<INT16>(bottom));
    LineTo(dc, static_cast<INT16>(left), static_cast<INT16>(top));
}

// The palette of the page, made anew, and the same colours in the colour
// table of the DIB about to be shown: on a true-colour screen the DIB's table
// gives the colours, on a palette screen the palette does.
void MakePalette(State& s, HGLOBAL dib) {
    PALETTEENTRY entries[256];
    const ChannelValues& v = Current(s);
    BuildPalette(s.channel, IsGammaPage(s.page), v.black, v.gamma, s.tick, entries);
    // LOGPALETTE already contains one entry, so 255 more make room for 256.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    std::memcpy(lp->palPalEntry, entries, sizeof entries);
    const HPALETTE made = CreatePalette(lp);
    // The old palette is given up only when the new one exists; if creation fails, the page keeps
    // its last palette.
    if (made != 0) {
        if (s.palette != 0) DeleteObject(s.palette);
        s.palette = made;
    }
    if (dib == 0) return;
    auto* colours = reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(GlobalLock(dib)) + sizeof(BITMAPINFOHEADER));
    // The fields are assigned one by one because RGBQUAD begins with blue and PALETTEENTRY with
    // red; a plain copy would swap the two colours.
    for (int i = 0; i < 256; ++i) colours[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    GlobalUnlock(dib);
}

void ShowDib(HDC dc, HGLOBAL dib, int x, int y, int cx, int cy, int rows) {
    const BYTE* base = static_cast<const BYTE*>(GlobalLock(dib));
    SetDIBitsToDevice(dc, static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(cx), static_cast<INT16>(cy),
                      0, 0, 0, static_cast<WORD>(rows), base + kDibHeader, reinterpret_cast<const BITMAPINFO*>(base),
                      DIB_RGB_COLORS);
    GlobalUnlock(dib);
}

void OnPaint(State& s, HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    const bool black_page = IsBlackLevelPage(s.page), gamma_page = IsGammaPage(s.page);
    // Must run before SelectPalette: it deletes the previous palette, which may not be selected in
    // a device context at that time. Pages without a pattern pass 0 and get a palette only.
    MakePalette(s, black_page ? s.star : gamma_page ? s.bands : 0);
    const HPALETTE old_palette = s.palette ? SelectPalette(dc, s.palette, FALSE) : 0;
    RealizePalette(dc);
    // The small square beside the title shows the colour being set. Grey pages are left out, as
    // there are brushes for red, green and blue only.
    if (s.page >= 4 && s.page <= 9) {
        const RECT square{130, 92, 140, 102};
        FillRect(dc, &square, s.brushes[Slot(s.channel)]);
    }
    if (black_page || gamma_page) {
        const HGDIOBJ old_pen = SelectObject(dc, s.pen);
        if (black_page) Frame(dc, 128, 113, 230, 215);
        else Frame(dc, 63, 113, 296, 216);
        SelectObject(dc, old_pen);
        if (black_page) ShowDib(dc, s.star, 130, 115, kStarSide - 1, kStarSide - 1, kStarSide);
        else ShowDib(dc, s.bands, 65, 115, kBandWidth, kBandHeight, kBandHeight);
    }
    if (s.page == 0 && s.picture != 0) {
        BITMAP bm{};
        GetObject(s.picture, sizeof bm, &bm);
        const HDC mem = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(mem, s.picture);
        BitBlt(dc, 10, 10, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory context before that is deleted, and it must be free
        // to be selected again at the next paint.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    // Puts the former palette back, so the next MakePalette can delete ours.
    if (old_palette != 0) SelectPalette(dc, old_palette, FALSE);
    EndPaint(hwnd, &ps);
}

// ---- window procedures ----

LRESULT HelpLineProc(HWND hwnd, UINT16 msg, UINT16 wp, LPARAM lp) {
    State& s = P();
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(dc, &r, s.class_brush);
            const HPEN dark = CreatePen(PS_SOLID, 1, RGB(0x64, 0x64, 0x64));
            const HPEN light = CreatePen(PS_SOLID, 1, RGB(0xFF, 0xFF, 0xFF));
            // Dark lines on the left and top and light ones on the right and bottom make the box
            // look sunken. The light lines go on from the point where the dark ones stopped, so
            // the order of the calls matters.
            const HGDIOBJ old_pen = SelectObject(dc, dark);
            MoveTo(dc, 0, static_cast<INT16>(r.bottom - 1));
            LineTo(dc, 0, 0);
            LineTo(dc, static_cast<INT16>(r.right - 1), 0);
            SelectObject(dc, light);
            LineTo(dc, static_cast<INT16>(r.right - 1), static_cast<INT16>(r.bottom - 1));
            LineTo(dc, 0, static_cast<INT16>(r.bottom - 1));
            SelectObject(dc, old_pen);
            DeleteObject(dark);
            DeleteObject(light);
            char text[256];
            GetWindowText(hwnd, text, sizeof text);
            const HGDIOBJ old_font = s.font ? SelectObject(dc, s.font) : 0;
            SetBkMode(dc, TRANSPARENT);
            RECT inner{3, 3, static_cast<INT16>(r.right - 3), static_cast<INT16>(r.bottom - 3)};
            DrawText(dc, text, -1, &inner, DT_WORDBREAK | DT_NOPREFIX);
            if (old_font) SelectObject(dc, old_font);
            EndPaint(hwnd, &ps);
            return 0;
        }
        // WM_PAINT fills the whole area itself, so erasing before it would only cause flicker.
        case WM_ERASEBKGND: return 1;
        default: return DefWindowProc(hwnd, msg, wp, lp);
    }
}

// Every control of the program reports the mouse over it and the focus it
// gets, so the help line follows both; everything then goes to the control's
// class procedure.
LRESULT SUBCLASSPROC(HWND hwnd, UINT16 msg, UINT16 wp, LPARAM lp) {
    State& s = P();
    char cls[32] = {};
    GetClassName(hwnd, cls, sizeof cls);
    // WM_NCHITTEST arrives for each mouse move over the control, before the move itself. Over
    // empty parts of the window it is the group box that reports, which gives the introductory
    // text on page 0.
    if ((msg == WM_SETFOCUS || msg == WM_NCHITTEST) && IsWindow(s.main))
        SendMessage(s.main, WM_COMMAND, kHelpCommand, MAKELONG(hwnd, 0));
    if (msg == WM_KEYDOWN && wp == VK_TAB && lstrcmpi(cls, "scrollbar") == 0 && IsWindow(s.main)) SetFocus(s.main);
    // The original procedure is not stored; it is looked up by class name for each message. That
    // works because the controls belong to system classes, which GetClassInfo finds with instance
    // 0.
    WNDCLASS wc{};
    if (!GetClassInfo(0, cls, &wc) || wc.lpfnWndProc == nullptr) return DefWindowProc(hwnd, msg, wp, lp);
    return CallWindowProc(wc.lpfnWndProc, hwnd, msg, wp, lp);
}

BOOL16 SubclassOne(HWND child, LPARAM) {
    static constexpr const char* kSubclassed[] = {"Button", "ComboBox", "Edit", "ListBox", "scrollbar"};
    char cls[32] = {};
    GetClassName(child, cls, sizeof cls);
    for (const char* name : kSubclassed)
        if (lstrcmpi(cls, name) == 0) {
            // Only the listed classes are redirected. Static texts and the help line keep their
            // own procedures and so report nothing.
            SetWindowLong(child, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SUBCLASSPROC));
            break;
        }
    // TRUE keeps the enumeration going to the next child.
    return TRUE;
}

void SUBCLASSCHILDWNDPROC(HWND main) { EnumChildWindows(main, &SubclassOne, 0); }

LRESULT OnCreate(State& s, HWND hwnd) {
    // Set here because WM_CREATE arrives before CreateWindow returns, and the code that finds
    // controls or shows messages needs the handle.
    s.main = hwnd;
    const HDC screen = GetDC(hwnd);
    const INT16 colours = GetDeviceCaps(screen, NUMCOLORS);
    ReleaseDC(hwnd, screen);
    // -1: more than 256 colours, which is enough.
    if (colours != -1 && colours <= 16) {
        MessageBox(hwnd, T(s, 14), T(s, 0), MB_OK | MB_ICONEXCLAMATION);
        WriteDefaultsUnlessAccepted(s);
        // Refuses the window: CreateWindow then returns 0, and WINMAIN skips the message loop and
        // cleans up.
        return -1;
    }
    // The defaults go in first, and the span holds only the bytes really read; a missing file
    // gives an empty one.
    for (ChannelValues& v : s.values) v = ChannelValues{};
    BYTE bytes[kFileSize] = {};
    const std::size_t n = ReadFileBytes(bytes);
    TakeValues(std::span<const BYTE>(bytes, n), s.values);
    if (!MakeObjects(s)) return -1;
    return 0;
}

LRESULT MainProc(HWND hwnd, UINT16 msg, UINT16 wp, LPARAM lp) {
    State& s = P();
    switch (msg) {
        case WM_CREATE: return OnCreate(s, hwnd);
        case WM_COMMAND: OnCommand(s, wp, lp); return 0;
        case WM_HSCROLL: OnScroll(s, wp, static_cast<INT16>(LOWORD(lp)), static_cast<HWND>(HIWORD(lp))); return 0;
        case WM_TIMER:
            if (wp == kTimer) OnTimer(s);
            return 0;
        case WM_PAINT: OnPaint(s, hwnd); return 0;
        case WM_CTLCOLOR:
            // The colour set behind the text must be that of class_brush, which is returned to
            // fill the rest of the control. Other kinds of control get the default treatment.
            if (HIWORD(lp) == CTLCOLOR_BTN || HIWORD(lp) == CTLCOLOR_STATIC) {
                SetBkColor(static_cast<HDC>(wp), s.windows95 ? GetSysColor(COLOR_MENU) : kGreyBackground);
                return static_cast<LRESULT>(s.class_brush);
            }
            break;
        case WM_DESTROY:
            // The timer stops before its patterns are released. PostQuitMessage then ends the loop
            // in WINMAIN.
            KillTimer(hwnd, kTimer);
            FreeObjects(s);
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

bool RegisterClasses(State& s) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &MainProc;
    wc.hInstance = s.instance;
    wc.hIcon = LoadIcon(s.instance, "myicon");
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = s.class_brush;
    wc.lpszClassName = kClassName;
    if (RegisterClass(&wc) == 0) return false;
    WNDCLASS help{};
    help.lpfnWndProc = &HelpLineProc;
    help.hInstance = s.instance;
    help.hCursor = wc.hCursor;
    help.hbrBackground = s.class_brush;
    help.lpszClassName = kHelpClassName;
    return RegisterClass(&help) != 0;
}

void CreateChildren(State& s) {
    for (const Child& c : kChildren) {
        const char* text = c.text >= 0 ? T(s, c.text) : "";
        // The children are created without WS_VISIBLE, so they appear only when ShowPage shows
        // them. For a child window the menu argument carries its id.
        const HWND h = CreateWindow(c.cls, text, WS_CHILD | c.style, c.x, c.y, c.cx, c.cy, s.main,
                                    static_cast<HMENU>(c.id), s.instance, nullptr);
        SendMessage(h, WM_SETFONT, s.font, FALSE);
    }
    // The page table does not contain the group box, so it is shown once here and stays.
    ShowWindow(Item(s, kGroupBoxId), SW_SHOW);
    SetScrollRange(Item(s, kBlackBar), SB_CTL, 0, 128, FALSE);
    SetScrollRange(Item(s, kGammaBar), SB_CTL, 0, 255, FALSE);
    SendMessage(Item(s, kStandard), BM_SETCHECK, 1, 0);
    SendMessage(Item(s, kScroll), BM_SETCHECK, 1, 0);
}

INT16 WINMAIN(HINSTANCE instance, HINSTANCE, LPSTR cmd, INT16 show) {
    auto owned = std::make_unique<State>();
    State& s = *owned;
    s.instance = instance;
    s.windows95 = DecideWindows95();
    s.language = LanguageOf(cmd);
    // One calibration at a time: a second start brings the first to the front.
    if (const HWND other = FindWindow(kClassName, nullptr)) {
        // A minimized window would stay an icon if it were only brought to the top. This second
        // instance ends before it has entered itself in the map or made anything that needs
        // cleaning up.
        if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
        BringWindowToTop(other);
        return 0;
    }
    programs()[instance] = std::move(owned);
    // Must exist before RegisterClasses, which puts it into both window classes, and is deleted
    // only after they are unregistered.
    s.class_brush = CreateSolidBrush(s.windows95 ? GetSysColor(COLOR_MENU) : kGreyBackground);
    INT16 result = 0;
    if (RegisterClasses(s)) {
        const HWND main = CreateWindow(kClassName, T(s, 0), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                       -500, -500, 0, 0, 0, 0, instance, nullptr);
        if (main != 0) {
            CreateChildren(s);
            MoveWindow(main, 160, 60, 370, 365, TRUE);
            SetSliders(s);
            // The help line has to exist before the first page opens, because setting the focus
            // there already sends it a text.
            s.help = CreateWindow(kHelpClassName, "", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 290, 340, 40, main,
                                  static_cast<HMENU>(kHelpLineId), instance, nullptr);
            SendMessage(s.help, WM_SETFONT, s.font, FALSE);
            ShowWindow(main, show);
            // Subclassing comes before ShowPage, so the first focus change passes through
            // SUBCLASSPROC and the help line starts with the text for Next.
            SUBCLASSCHILDWNDPROC(main);
            ShowPage(s, 0);
            s.accelerators = LoadAccelerators(instance, AcceleratorTableName(s.language));
            MSG m;
            while (GetMessage(&m, 0, 0, 0)) {
                // A key the accelerator table knows has already been sent as WM_COMMAND and must
                // not be dispatched again as a plain key press.
                if (!TranslateAccelerator(main, s.accelerators, &m)) {
                    TranslateMessage(&m);
                    DispatchMessage(&m);
                }
            }
            result = static_cast<INT16>(m.wParam);
            if (IsWindow(main)) DestroyWindow(main);
        }
    }
    UnregisterClass(kHelpClassName, instance);
    UnregisterClass(kClassName, instance);
    FreeObjects(s);
    if (s.class_brush != 0) DeleteObject(s.class_brush);
    // Destroys the State that s refers to, so nothing may use s after this line.
    programs().erase(instance);
    return result;
}

void reset_state() { programs().clear(); }

const module::CodeDescriptor kCode{
    .link = "TINTAROL", .kind = module::CodeKind::Program, .win_main = &WINMAIN, .reset = &reset_state};
// Constructed when the program is loaded, which registers the descriptor, and with it the start
// function, under its link name.
const module::CodeRegistration registration(kCode);

}  // namespace

// Searches by window handle, not by current task, so it can be called from outside the instance.
// The pointer stays valid until WINMAIN erases the entry; an unknown window gives nullptr.
const State* StateOf(HWND main) {
    for (const auto& [instance, state] : programs())
        if (state->main == main) return state.get();
    return nullptr;
}

const BYTE* DibPixels(HGLOBAL dib) {
    const BYTE* base = static_cast<const BYTE*>(GlobalLock(dib));
    GlobalUnlock(dib);
    return base ? base + kDibHeader : nullptr;
}

const RGBQUAD* DibColours(HGLOBAL dib) {
    const BYTE* base = static_cast<const BYTE*>(GlobalLock(dib));
    GlobalUnlock(dib);
    return base ? reinterpret_cast<const RGBQUAD*>(base + sizeof(BITMAPINFOHEADER)) : nullptr;
}

bool IsBlackLevelPage(int page) { return page == 1 || page == 4 || page == 6 || page == 8; }
bool IsGammaPage(int page) { return page == 2 || page == 5 || page == 7 || page == 9; }
bool IsDonePage(int page) { return page == 3 || page == 10; }

bool PageShows(int page, int id) {
    // A page outside the table and an id outside the row both give false, so callers need no check
    // of their own.
    if (page < 0 || page >= kPageCount) return false;
    for (const PageRow::Pair& p : kPages[page].pairs)
        if (p.id == id) return p.shown;
    return false;
}

int FocusRing(int page, const int** ids) {
    // Sets the caller's pointer and returns the length in one step. A page that is none of the
    // three kinds gets the ring of the first page, so the length is never zero and FocusRingAt can
    // divide by it.
    if (IsBlackLevelPage(page)) return *ids = kRingBlack, static_cast<int>(std::size(kRingBlack));
    if (IsGammaPage(page)) return *ids = kRingGamma, static_cast<int>(std::size(kRingGamma));
    if (IsDonePage(page)) return *ids = kRingDone, static_cast<int>(std::size(kRingDone));
    return *ids = kRingChoose, static_cast<int>(std::size(kRingChoose));
}

int HelpTextOf(int id, int page) {
    switch (id) {
        case 0: return 29;
        case 1: return 30;
        case 5: return 23;
        case 6: return 24;
        case 7: return 25;
        case 8: return 31;
        case 9: return 28;
        case 10: return 32;
        case 11: return 27;
        case 12: return 26;
        case 14: return 33;
        // The group box stands for the empty background. It has a text on the first page only; on
        // the others -1 leaves the last help text in place.
        case kGroupBoxId: return page == 0 ? 22 : -1;
        default: return -1;
    }
}

}  // namespace tintarol
