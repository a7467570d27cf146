// Pictures of windows, the dialog templates of the tree's module files, the
// built-in test dialog and the shot script reader.
#include "platform/dialog/shot.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dialog/internal.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/tree.h"
#include "platform/module/container.h"
#include "platform/module/templates.h"

namespace win::user {

// Takes pictures of windows, finds the dialog templates worth picturing and drives dialogs from a
// text script. RenderWindow joins the window's own surface with a frame drawn around it.
// TestDialogTemplate and TestDialogProc belong together through the control ids, which the
// procedure uses to fill the lists and set the first choices. QueueShotScript turns each line into
// a deferred action and hands the actions to the Script and Expect calls only once the whole text
// has been read; disks and pictures reach the caller through its hooks.
bool RenderWindow(HWND top, int scale, Picture* out) {
    dlg::Window* w = dlg::FindWnd(top);
    if (!w || !out) return false;
    // A scale outside 1 to 8 is pulled to the nearer end, not refused.
    scale = std::clamp(scale, 1, 8);
    gdi::screen::Surface* s = gdi::screen::RepaintWindow(top);
    if (!s) return false;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both have to be set; a plain
    // test would take a bordered window for one with a caption.
    bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
    int border = (caption || (w->style & (WS_DLGFRAME | WS_THICKFRAME))) ? 3 : (w->style & WS_BORDER) ? 1 : 0;
    int cap = caption ? GetSystemMetrics(SM_CYCAPTION) : 0;
    // A client area of 200 by 100 with a caption of 20 and a border of 3 makes a picture of 206 by
    // 126 before scaling.
    int cw = s->width + 2 * border, ch = s->height + 2 * border + cap;
    // Checked before the first GDI object is made, so this return has nothing to release.
    if (cw * scale > gdi::screen::kMaxSurface || ch * scale > gdi::screen::kMaxSurface) return false;
    // The frame and caption are drawn with the layer's own GDI into a memory bitmap.
    HDC screen = GetDC(0);
    HDC dc = CreateCompatibleDC(screen);
    // The screen DC serves only as the model for the memory DC and can go back at once.
    ReleaseDC(0, screen);
    HBITMAP bm = CreateBitmap(static_cast<INT16>(cw), static_cast<INT16>(ch), 1, 24, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_ACTIVEBORDER));
    GRECT all{0, 0, static_cast<INT16>(cw), static_cast<INT16>(ch)};
    FillRect(dc, &all, frame);
    FrameRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (cap) {
        HBRUSH cb = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
        GRECT cr{static_cast<INT16>(border), static_cast<INT16>(border), static_cast<INT16>(cw - border),
                 static_cast<INT16>(border + cap)};
        FillRect(dc, &cr, cb);
        DeleteObject(cb);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        // DT_NOPREFIX keeps an ampersand in the title from being taken as an underline mark.
        DrawText(dc, w->text.c_str(), static_cast<INT16>(w->text.size()), &cr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    DeleteObject(frame);
    // Rows of a bitmap read this way are padded to 16 bits: a width of 205 needs 615 bytes and
    // takes 616. The stride below must use the same sum.
    std::vector<BYTE> bits(static_cast<std::size_t>(((cw * 3 + 1) / 2) * 2) * ch);
    GetBitmapBits(bm, static_cast<LONG>(bits.size()), bits.data());
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    std::size_t stride = static_cast<std::size_t>(((cw * 3 + 1) / 2) * 2);
    out->width = cw * scale;
    out->height = ch * scale;
    out->rgb.assign(static_cast<std::size_t>(out->width) * out->height * 3, 0);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            BYTE r, g, b;
            // Turns a picture position into a client position. Inside the client area the pixel
            // comes from the window's surface, elsewhere from the frame bitmap, whose middle is
            // therefore never seen.
            int wx = x - border, wy = y - border - cap;
            if (wx >= 0 && wy >= 0 && wx < s->width && wy < s->height) {
                DWORD c = s->at(wx, wy);
                r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            } else {
                const BYTE* q = &bits[y * stride + x * 3];
                // The bitmap stores blue first, while the picture wants red first.
                b = q[0], g = q[1], r = q[2];
            }
            // Each pixel becomes a block of scale by scale. At scale 2 and an output width of 412,
            // pixel (3, 1) starts at (2 * 412 + 6) * 3 = 2490.
            for (int sy = 0; sy < scale; ++sy)
                for (int sx = 0; sx < scale; ++sx) {
                    std::size_t o = (static_cast<std::size_t>(y * scale + sy) * out->width + (x * scale + sx)) * 3;
                    out->rgb[o] = r, out->rgb[o + 1] = g, out->rgb[o + 2] = b;
                }
        }
    return true;
}

// Lists module path and template name for each dialog resource in the two directories, without
// going into subdirectories. A directory that does not resolve and a file that does not read as a
// module are passed over.
std::vector<TemplateRef> AllDialogTemplates() {
    std::vector<TemplateRef> out;
    namespace fs = std::filesystem;
    for (const std::string& dir : {tree::windows_dir(), tree::system_dir()}) {
        dospath::Resolved r = dospath::resolve(dir);
        if (r.error) continue;
        std::vector<fs::path> files;
        std::error_code ec;
        // With an error code given, a directory that cannot be opened yields an empty walk and no
        // exception.
        for (auto& e : fs::directory_iterator(r.host, ec))
            if (e.is_regular_file()) files.push_back(e.path());
        // Directory order is unspecified; sorting gives the same list on each run.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto c = module::read_container(bytes);
            if (!c) continue;
            for (const auto& e : c->entries)
                if (e.type.is_number() && e.type.id == module::RT_DIALOG)
                    out.push_back({dir + "\\" + f.filename().string(), e.name.is_number() ? "#" + std::to_string(e.name.id) : e.name.text});
        }
    }
    return out;
}

// Builds the template in memory with one add() for each control. The order matters, since the
// dialog manager uses it for tabbing, for groups and for finding the control that a label's
// mnemonic leads to.
std::vector<BYTE> TestDialogTemplate() {
    module::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.x = 10, t.y = 10, t.cx = 240, t.cy = 170;
    t.caption = module::NameOrOrdinal::of(std::string("Every control"));
    t.point_size = 8;
    t.face = "Helv";
    auto add = [&](BYTE cls, WORD id, DWORD style, INT16 x, INT16 y, INT16 cx, INT16 cy, std::string text) {
        module::DialogItem it;
        it.class_id = cls;
        it.id = id;
        // Child and visible are added here, so the list below gives only what differs.
        it.style = style | WS_CHILD | WS_VISIBLE;
        it.x = x, it.y = y, it.cx = cx, it.cy = cy;
        it.text = module::NameOrOrdinal::of(std::move(text));
        t.items.push_back(std::move(it));
    };
    using namespace module;
    // The label comes right before the edit control, so Alt+N moves to that control.
    add(CLASS_STATIC, 0xFFFF, SS_LEFT, 8, 8, 60, 8, "&Name:");
    add(CLASS_EDIT, 101, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, 6, 90, 12, "Varnock");
    add(CLASS_BUTTON, 102, BS_GROUPBOX, 8, 24, 110, 52, "Paper");
    // WS_GROUP opens the radio group here and on the check box after the second button closes it,
    // so choosing one button clears only the other.
    add(CLASS_BUTTON, 103, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 16, 36, 90, 10, "&A4");
    add(CLASS_BUTTON, 104, BS_AUTORADIOBUTTON, 16, 48, 90, 10, "&Letter");
    add(CLASS_BUTTON, 105, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 16, 60, 90, 10, "&Duplex");
    add(CLASS_LISTBOX, 106, WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_SORT, 126, 24, 70, 52, "");
    add(CLASS_COMBOBOX, 107, WS_TABSTOP | CBS_DROPDOWNLIST, 8, 84, 110, 60, "");
    add(CLASS_COMBOBOX, 108, WS_TABSTOP | CBS_DROPDOWN, 126, 84, 70, 60, "");
    add(CLASS_SCROLLBAR, 109, SBS_HORZ | WS_TABSTOP, 8, 104, 188, 10, "");
    add(CLASS_EDIT, 110, WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL, 8, 120, 110, 24, "Two lines\r\nof text");
    add(CLASS_STATIC, 0xFFFF, SS_BLACKRECT, 126, 120, 70, 2, "");
    // The doubled ampersand shows as a single one.
    add(CLASS_STATIC, 0xFFFF, SS_CENTER, 126, 126, 70, 16, "Centred && wrapped text");
    add(CLASS_BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 204, 6, 32, 14, "OK");
    add(CLASS_BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 204, 24, 32, 14, "Cancel");
    add(CLASS_BUTTON, 111, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 204, 42, 32, 14, "&Help");
    add(CLASS_STATIC, 0xFFFF, SS_ICON, 208, 64, 0, 0, "#32516");
    return *module::build_dialog(t);
}

// Fills the controls of the test dialog once and handles nothing else; FALSE leaves the other
// messages to the dialog manager.
BOOL16 TestDialogProc(HWND h, UINT16 msg, UINT16, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    for (const char* s : {"Courier", "Helv", "Tms Rmn", "System", "Symbol", "Arial"})
        SendDlgItemMessage(h, 106, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    for (const char* s : {"300 dpi", "600 dpi", "1200 dpi"}) {
        SendDlgItemMessage(h, 107, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessage(h, 108, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    // The index counts from 0 and this box does not sort, so 1 is "600 dpi".
    SendDlgItemMessage(h, 107, CB_SETCURSEL, 1, 0);
    // The list sorts its entries, so index 2 is "Helv", after "Arial" and "Courier", and not the
    // third one added.
    SendDlgItemMessage(h, 106, LB_SETCURSEL, 2, 0);
    CheckRadioButton(h, 103, 104, 103);
    // The range goes first, because SetScrollPos clamps to the range in force.
    SetScrollRange(GetDlgItem(h, 109), SB_CTL, -50, 50, FALSE);
    SetScrollPos(GetDlgItem(h, 109), SB_CTL, 10, FALSE);
    // TRUE lets the dialog manager give the focus to the first control that can take it.
    return TRUE;
}

namespace {

// Reads a key name without regard to case, and leaves vk alone when it fails. Names from the list
// come first, then F1 to F12, then a single letter or digit.
bool key_named(const std::string& n, INT16* vk) {
    static const std::pair<const char*, INT16> names[] = {
        {"TAB", VK_TAB},   {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE},
        {"SPACE", VK_SPACE}, {"UP", VK_UP},       {"DOWN", VK_DOWN},     {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},
        {"HOME", VK_HOME}, {"END", VK_END},       {"PRIOR", VK_PRIOR},   {"NEXT", VK_NEXT},     {"DELETE", VK_DELETE},
        {"BACK", VK_BACK}};
    std::string u = n;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (auto& [name, v] : names)
        if (u == name) return *vk = v, true;
    if (u.size() >= 2 && u[0] == 'F' && std::all_of(u.begin() + 1, u.end(), ::isdigit)) {
        // "F5" gives VK_F1 + 4. A lone "F" is too short for this branch and is the letter key.
        int k = std::stoi(u.substr(1));
        if (k >= 1 && k <= 12) return *vk = static_cast<INT16>(VK_F1 + k - 1), true;
    }
    // The virtual key of a letter or digit equals its upper-case ASCII code, so "a" gives 41h.
    if (u.size() == 1 && std::isalnum(static_cast<unsigned char>(u[0]))) return *vk = u[0], true;
    return false;
}

}  // namespace

// Accepts 1 to 64 characters. With no slash, backslash or colon and no leading dot, the name can
// be neither a path nor "..".
bool ShotNameValid(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // The cast matters: a negative char passed to isalnum is undefined.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

namespace {

bool answer_named(const std::string& n, INT16* id) {
    static const std::pair<const char*, INT16> names[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL}, {"IDYES", IDYES},
                                                          {"IDNO", IDNO},       {"IDABORT", IDABORT},   {"IDRETRY", IDRETRY},
                                                          {"IDIGNORE", IDIGNORE}};
    std::string u = n;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (auto& [name, v] : names)
        if (u == name || u == name + 2) return *id = v, true;
    return false;
}

// `disk X: DIR` puts a disk in a drive; `disk X: none` leaves it empty. A
// drive emptied before any disk went in stands over an empty directory that
// nothing can read, since it is not ready.
void queue_disk(char letter, std::string dir, std::function<void(char, const std::string&)> on_disk) {
    // The work sits in a script step, so the drive changes when the script gets there and not when
    // it is read. An empty dir means that no disk is in the drive.
    ScriptCall("disk " + std::string(1, letter) + ": " + (dir.empty() ? "none" : dir), [letter, dir, on_disk] {
        // The caller hears of the change before it is tried, and so also when it then fails.
        if (on_disk) on_disk(letter, dir);
        if (dir.empty()) {
            // A drive that does not exist yet is mapped over the root of C: so that there is a
            // drive to mark as not ready.
            if (!tree::drive_mapped(letter)) {
                auto root = tree::drive_root('C');
                if (!root || !tree::map_drive(letter, *root, true)) {
                    ReportFailure(std::string("the script empties drive ") + letter + ":, which cannot be made");
                    return;
                }
            }
            // A drive mapped earlier may be a fixed one, which cannot be emptied.
            if (!tree::drive_removable(letter)) {
                ReportFailure(std::string("the script empties drive ") + letter + ":, which is not a removable drive");
                return;
            }
            tree::set_drive_ready(letter, false);
            return;
        }
        if (!tree::map_drive(letter, dir, true)) {
            ReportFailure("the script puts " + dir + " in drive " + std::string(1, letter) + ":, but it is not a directory");
            return;
        }
        // Needed after a "none" step, which left the drive not ready.
        tree::set_drive_ready(letter, true);
    });
}

}  // namespace

// On a bad line returns false with the reason and the line number in error, which may be null. The
// steps act on the window named here, and they run only after this function has queued them.
bool QueueShotScript(const std::string& text, const std::string& window, std::string* error, const ScriptHooks& hooks) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // Every line is read before any step is queued, so a script with a bad
    // line changes nothing.
    std::vector<std::function<void()>> queue;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(n) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error matches the line in an
        // editor.
        ++n;
        // A script saved with CRLF line ends leaves the carriage return on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A # starts a comment anywhere, so text to type or match cannot contain one.
        std::size_t hash = line.find('#');
        std::string body = hash == std::string::npos ? line : line.substr(0, hash);
        // On a line of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased.
        body.erase(body.find_last_not_of(" \t") + 1);  // blanks before a comment are not the text's
        std::istringstream words(body);
        std::string verb;
        if (!(words >> verb)) continue;
        // Reads one word as a control id, such as 101, or as a point, such as 30,45 without
        // blanks. The count of characters used must cover the whole number, so 12x is refused and
        // not read as 12.
        auto target = [&](Target* t) {
            std::string w;
            if (!(words >> w)) return false;
            std::size_t comma = w.find(',');
            try {
                std::size_t used = 0;
                if (comma != std::string::npos) {
                    std::string xs = w.substr(0, comma), ys = w.substr(comma + 1);
                    int x = std::stoi(xs, &used);
                    if (used != xs.size()) return false;
                    int y = std::stoi(ys, &used);
                    if (used != ys.size()) return false;
                    *t = Point(static_cast<INT16>(x), static_cast<INT16>(y), window);
                } else {
                    int id = std::stoi(w, &used);
                    if (used != w.size() || id < 0 || id > 0xFFFF) return false;
                    *t = Ctl(id, window);
                }
            } catch (...) {
                return false;
            }
            return true;
        };
        // Takes the rest of the line as modifiers and returns their bits, or -1 at the first
        // unknown word. No words give 0.
        auto mods = [&]() {
            int m = 0;
            std::string w;
            while (words >> w) {
                if (w == "shift") m |= kShift;
                else if (w == "ctrl") m |= kCtrl;
                else if (w == "alt") m |= kAlt;
                else return -1;
            }
            return m;
        };
        auto rest = [&]() {
            std::string r;
            std::getline(words, r);
            // Only the one blank after the previous word is dropped; further ones belong to the
            // text, so two blanks before "hi" leave " hi".
            if (!r.empty() && r[0] == ' ') r.erase(0, 1);
            return r;
        };
        // Uses up a word when there is one, so it has to be the last check on a line.
        auto nothing_more = [&]() {
            std::string w;
            return !(words >> w);
        };
        Target t;
        if (verb == "click" || verb == "dblclick" || verb == "rclick" || verb == "move") {
            if (!target(&t)) return fail("a control id or X,Y is needed");
            int m = mods();
            if (m < 0) return fail("modifiers are shift, ctrl and alt");
            // The closures copy what they need, since the target and the modifiers belong to this
            // pass of the loop.
            if (verb == "click") queue.push_back([=] { ScriptClick(t, m); });
            else if (verb == "dblclick") queue.push_back([=] { ScriptDoubleClick(t, m); });
            else if (verb == "rclick") queue.push_back([=] { ScriptRightClick(t, m); });
            else queue.push_back([=] { ScriptMove(t, m); });
        } else if (verb == "key") {
            std::string name;
            INT16 vk = 0;
            if (!(words >> name) || !key_named(name, &vk)) return fail("unknown key");
            int m = mods();
            if (m < 0) return fail("modifiers are shift, ctrl and alt");
            queue.push_back([=] { ScriptPress(vk, m); });
        } else if (verb == "type") {
            if (!target(&t)) return fail("a control id is needed");
            std::string r = rest();
            queue.push_back([=] { ScriptType(t, r); });
        } else if (verb == "select") {
            if (!target(&t)) return fail("a control id is needed");
            std::string r = rest();
            queue.push_back([=] { ScriptSelect(t, r); });
        } else if (verb == "selectindex") {
            int i = -1;
            if (!target(&t) || !(words >> i)) return fail("a control id and an index are needed");
            // Ctrl adds to a multiple-selection list, as a user's Ctrl+click does.
            int m = mods();
            if (m < 0) return fail("modifiers are shift, ctrl and alt");
            queue.push_back([=] { ScriptSelectIndex(t, i, m); });
        } else if (verb == "scroll") {
            std::string part;
            int pos = 0;
            if (!target(&t) || !(words >> part)) return fail("a control id and a part are needed");
            // FFFFh serves as the mark for an unknown part, as it is none of the codes above.
            UINT16 code = part == "lineup" ? SB_LINEUP : part == "linedown" ? SB_LINEDOWN : part == "pageup" ? SB_PAGEUP
                          : part == "pagedown" ? SB_PAGEDOWN : part == "thumb" ? SB_THUMBPOSITION : 0xFFFF;
            if (code == 0xFFFF) return fail("parts are lineup, linedown, pageup, pagedown, thumb");
            std::string p;
            // The position may be left out and is then 0.
            if (words >> p) {
                // A position the line does not spell as a number is a typing
                // slip, not position 0.
                std::size_t used = 0;
                try {
                    pos = std::stoi(p, &used);
                } catch (...) {
                    used = 0;
                }
                // The range is checked on the int, before the cast to 16 bits could turn 40000
                // into a negative position.
                if (used == 0 || used != p.size() || pos < -0x8000 || pos > 0x7FFF || !nothing_more())
                    return fail("the scroll position is a number from -32768 to 32767");
            }
            queue.push_back([=] { ScriptScroll(t, code, static_cast<INT16>(pos)); });
        } else if (verb == "menu") {
            long id = -1;
            std::string sys;
            // An id past 16 bits would pick another item than the one named.
            if (!(words >> id) || id < 0 || id > 0xFFFF) return fail("a menu id (0 to 65535) is needed");
            words >> sys;
            if ((!sys.empty() && sys != "system") || !nothing_more())
                return fail("after the menu id only \"system\" may follow");
            queue.push_back([=] { ScriptMenu(window, static_cast<UINT16>(id), sys == "system"); });
        } else if (verb == "close") {
            if (!nothing_more()) return fail("\"close\" takes nothing after it");
            queue.push_back([=] { ScriptCloseBox(window); });
        } else if (verb == "tab") {
            int i = 0;
            if (!(words >> i) || i < 0 || !nothing_more()) return fail("a tab index is needed");
            queue.push_back([=] { ScriptSheetTab(window, i); });
        } else if (verb == "wait") {
            long ms = 0;
            // The upper limit is one day: 24 * 60 * 60 * 1000.
            if (!(words >> ms) || ms < 0 || ms > 86'400'000 || !nothing_more()) return fail("a time in ms (0 to 86400000) is needed");
            queue.push_back([=] { ScriptWait(static_cast<DWORD>(ms)); });
        } else if (verb == "answer") {
            // Three forms share this verb: "file" with a path, "dialog" with a template id, and
            // otherwise a button name with an optional text for the box.
            std::string name;
            INT16 id = 0;
            if (!(words >> name)) return fail("an answer is needed");
            if (name == "file") {
                // The file name the spooler asks for a FILE: port, or its Cancel.
                std::string path = rest();
                if (path.empty()) return fail("a DOS path or \"cancel\" is needed after \"file\"");
                // Only the exact lower-case word cancels; anything else is taken as the path,
                // blanks included.
                bool cancel = path == "cancel";
                queue.push_back([=] { ExpectPrompt(PromptKind::file_name, 0, cancel ? IDCANCEL : IDOK, cancel ? "" : path); });
            } else if (name == "dialog") {
                // A dialog put to the user by its template id, OK or Cancel.
                int tid = -1;
                std::string a;
                // The id stops at 7FFFh because it is passed on as a signed 16-bit number.
                if (!(words >> tid) || tid < 0 || tid > 0x7FFF || !(words >> a) || !answer_named(a, &id) ||
                    (id != IDOK && id != IDCANCEL) || !nothing_more())
                    return fail("\"answer dialog\" takes a template id and IDOK or IDCANCEL");
                queue.push_back([=] { ExpectPrompt(PromptKind::dialog, static_cast<INT16>(tid), id); });
            } else {
                if (!answer_named(name, &id))
                    return fail("an answer is needed: IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY or IDIGNORE");
                std::string r = rest();
                // Without text the answer fits any box; with text it is a glob pattern to match.
                Match m = r.empty() ? Match::Any() : Match::Glob(r);
                queue.push_back([=] { ExpectBox(m, Match::Any(), id); });
            }
        } else if (verb == "disk") {
            std::string drive, dir;
            // The word must be exactly a letter and a colon, so "A:\" is refused.
            if (!(words >> drive) || drive.size() != 2 || drive[1] != ':' || !std::isalpha(static_cast<unsigned char>(drive[0])))
                return fail("a drive is needed, as A:");
            char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
            if (letter == 'C') return fail("drive C: is the Windows tree and holds no disk");
            dir = rest();
            if (dir.empty()) return fail("a directory or \"none\" is needed after the drive");
            // From here on an empty string means no disk, which is why a missing directory had to
            // be refused just above.
            if (dir == "none") dir.clear();
            else {
                std::error_code ec;
                // Reported here with its line number; the mapping can still fail when the step
                // runs, if the directory has gone by then.
                if (!std::filesystem::is_directory(dir, ec)) return fail(dir + " is not a directory");
                // Made absolute now, so a later change of the current directory does not move it.
                dir = std::filesystem::absolute(dir, ec).lexically_normal().string();
            }
            // The hook is copied into the step, which runs after this function has returned, when
            // the caller's hooks may be gone.
            queue.push_back([=, on_disk = hooks.disk] { queue_disk(letter, dir, on_disk); });
        } else if (verb == "shot") {
            std::string name;
            if (!(words >> name) || !nothing_more() || !ShotNameValid(name))
                return fail("a picture name is needed: letters, digits, '-', '_' and '.'");
            if (!hooks.shot) return fail("pictures cannot be taken here");
            auto take = hooks.shot;
            // The outer closure queues the step in its turn; the inner one takes the picture when
            // the script reaches it.
            queue.push_back([=] { ScriptCall("shot " + name, [=] { take(name); }); });
        } else {
            return fail("unknown action \"" + verb + "\"");
        }
    }
    // All lines were good, so the steps are queued in the order of the script.
    for (auto& q : queue) q();
    return true;
}

}  // namespace win::user
