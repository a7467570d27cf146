// The installer's own dialogs of the start: language (built in memory), mode,
// model, restart (built in memory), the F3 key hook and the message boxes'
// texts in the chosen language.
#include "install/installer/installer.h"

#include <algorithm>
#include <cstring>

#include "platform/dialog/dialog.h"
#include "platform/gdiscreen/screen.h"
#include "platform/include/winres.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"
#include "platform/module/resource.h"
#include "platform/user/exitwin.h"

namespace installer {
// Three dialog kinds run here, and their answers land in the shared object that I() returns:
// language, mode and the chosen flags of the models. For the two dialogs built in memory, a layout
// function makes a DialogTemplate, a second function adds texts, TemplateBytes encodes it and
// RunTemplate shows it with its procedure. The mode and model procedures fill their controls at
// WM_INITDIALOG and write the answer back on OK. Two pieces of file state have a limited life:
// g_choice is set only while the language dialog runs, and the F3 hook lasts from HookF3 to
// UnhookF3. A hooked dialog must therefore end through EndHookedDialog or after UnhookF3.
inline namespace KIT_INSTALLER_NS {

namespace {

using module::CLASS_BUTTON;
using module::CLASS_STATIC;
using module::DialogItem;
using module::DialogTemplate;
using module::NameOrOrdinal;

constexpr WORD kExit = 118;

// Ids from 100 up exist once per language, 1000 apart: id 150 in language 2 loads string 2150. Ids
// below 100 are the same for every language. The clamp turns a language outside 0 to 5 into the
// nearest valid one, and the zeroed buffer makes a load that writes nothing come back as an empty
// string. Texts are cut at 255 characters.
std::string TextIn(WORD id, int language) {
    char buffer[256] = {};
    const WORD real = id >= 100 ? static_cast<WORD>(id + 1000 * std::clamp(language, 0, 5)) : id;
    LoadString(I().instance, real, buffer, sizeof buffer);
    return buffer;
}

// The font every control of the in-memory dialogs gets: 8 point (ZANDRIW)
// or 10 point (ZANDRIS) at the screen's 96 dots per inch.
HFONT DialogFont() {
    // Created at the first call and kept, since controls go on using the handle after WM_SETFONT.
    // A failed creation leaves 0, so the next call tries again.
    static HFONT font = 0;
    // Adding 36 before dividing by 72 rounds to the nearest pixel: 8 points give 804 / 72 = 11, 10
    // points give 996 / 72 = 13. The minus sign asks for that character height instead of the cell
    // height.
    if (font == 0)
        font = CreateFont(static_cast<INT16>(-(kTemplatePoints * 96 + 36) / 72), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0,
                          VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    return font;
}

BOOL16 SetFontOnChild(HWND child, LPARAM font) {
    // The last argument 0 asks for no immediate redraw.
    SendMessage(child, WM_SETFONT, static_cast<WPARAM>(font), 0);
    return TRUE;
}

// Walks the direct children through the window list, so the controls must exist already; the
// callers do this at WM_INITDIALOG.
void SetControlsFont(HWND dialog) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT))
        SetFontOnChild(c, static_cast<LPARAM>(DialogFont()));
}

// ---- 32-bit template writer -------------------------------------------------

void put16(std::vector<BYTE>& b, WORD v) {
    // The low byte goes first whatever the host's byte order: 0x1234 is written as 34 12. put32
    // builds on this and writes its low word first.
    b.push_back(static_cast<BYTE>(v & 0xFF));
    b.push_back(static_cast<BYTE>(v >> 8));
}
void put32(std::vector<BYTE>& b, DWORD v) {
    put16(b, static_cast<WORD>(v & 0xFFFF));
    put16(b, static_cast<WORD>(v >> 16));
}
// Each cp1252 byte becomes one 16-bit unit, followed by a zero unit, so an empty string takes two
// bytes. The cast to BYTE keeps characters from 0x80 up from turning negative where char is
// signed.
void put_text(std::vector<BYTE>& b, const std::string& s) {
    for (char c : s) put16(b, module::cp1252_to_utf16(static_cast<BYTE>(c)));
    put16(b, 0);
}
// The template format has three forms for such a field: a single zero word for none, 0xFFFF and a
// number for an ordinal, or a zero-terminated string. An empty text gives the same bytes as none.
void put_name(std::vector<BYTE>& b, const NameOrOrdinal& n) {
    if (n.kind == NameOrOrdinal::Kind::None) put16(b, 0);
    else if (n.kind == NameOrOrdinal::Kind::Ordinal) {
        put16(b, 0xFFFF);
        put16(b, n.ordinal);
    } else put_text(b, n.text);
}

// Items start with an empty text; the template functions or the dialog procedure fill it in later.
// Positions and sizes are dialog units, which scale with the dialog's font.
DialogItem Item(BYTE cls, WORD id, DWORD style, INT16 x, INT16 y, INT16 cx, INT16 cy) {
    DialogItem it;
    it.class_id = cls;
    it.id = id;
    it.style = WS_CHILD | WS_VISIBLE | style;
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    it.text = NameOrOrdinal::of(std::string());
    return it;
}

}  // namespace

// Writes the classic Win32 dialog template, in which the fields have no names or offsets of their
// own. The order of the writes is the format, so none of them can be moved or left out.
std::vector<BYTE> EncodeTemplate32(const DialogTemplate& d) {
    std::vector<BYTE> b;
    put32(b, d.style);
    // The extended style, which is zero here and for each item below.
    put32(b, 0);
    put16(b, static_cast<WORD>(d.items.size()));
    for (INT16 v : {d.x, d.y, d.cx, d.cy}) put16(b, static_cast<WORD>(v));
    put_name(b, d.menu);
    put_name(b, d.class_name);
    put_name(b, d.caption);
    // The reader looks for the point size and face only if DS_SETFONT is set. The same bit must
    // decide here, or all that follows would be read at the wrong place.
    if (d.style & DS_SETFONT) {
        put16(b, d.point_size);
        put_text(b, d.face);
    }
    // Every item header has to begin at a multiple of four bytes from the start. The strings
    // before it have odd lengths, so zero bytes fill the gap: after 46 bytes two are added and the
    // item starts at 48.
    for (const auto& it : d.items) {
        while (b.size() % 4 != 0) b.push_back(0);
        put32(b, it.style);
        put32(b, 0);
        for (INT16 v : {it.x, it.y, it.cx, it.cy}) put16(b, static_cast<WORD>(v));
        put16(b, it.id);
        // A predefined class is written as 0xFFFF and its number; a class_id of 0 means the class
        // is given by name.
        if (it.class_id != 0) {
            put16(b, 0xFFFF);
            put16(b, it.class_id);
        } else put_text(b, it.class_name);
        put_name(b, it.text);
        // An item without creation data writes a zero here and nothing after it.
        put16(b, static_cast<WORD>(it.extra.size()));
        b.insert(b.end(), it.extra.begin(), it.extra.end());
    }
    return b;
}

// Stacks n question lines, then n radio buttons, then the OK and Cancel row. Line k owns the ids 3
// + k for its question and 20 + k for its radio button, and SelLangProcImpl computes the same ids.
// The push buttons must stay items 0 and 1, because LanguageDialogTemplate reaches them by index.
DialogTemplate LanguageDialogLayout(int n, const std::string& face) {
    DialogTemplate d;
    d.style = WS_POPUP | DS_MODALFRAME | WS_CAPTION | DS_3DLOOK | WS_VISIBLE | DS_SETFONT;
    // The distance between radio buttons shrinks as lines are added: 16 for two lines, 14 for
    // three, 12 for four, then 10. With n = 2 the questions stand at 7 and 17, the radio buttons
    // at 32 and 48, the push buttons at 77, and the dialog is 97 high.
    const int g = n > 4 ? 10 : 20 - 2 * n;
    d.cx = kLanguageDialogWidth;
    d.cy = static_cast<INT16>(n * (g + 10) + 45);
    d.caption = NameOrOrdinal::of(std::string());
    d.point_size = kTemplatePoints;
    d.face = face;
    const auto button_y = static_cast<INT16>(n * (g + 10) + 25);
    d.items.push_back(Item(CLASS_BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 30, button_y, 50, 14));
    d.items.push_back(Item(CLASS_BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 90, button_y, 50, 14));
    for (int k = 0; k < n; ++k) {
        d.items.push_back(Item(CLASS_STATIC, static_cast<WORD>(3 + k), SS_LEFT, 17, static_cast<INT16>(7 + 10 * k),
                               kLanguageStaticWidth, 8));
        d.items.push_back(Item(CLASS_BUTTON, static_cast<WORD>(20 + k), BS_AUTORADIOBUTTON, 50,
                               static_cast<INT16>(7 + 10 * (n - 1) + 15 + k * g), 50, 10));
    }
    return d;
}

DialogTemplate RestartDialogLayout(const std::string& return_text, const std::string& face) {
    DialogTemplate d;
    d.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT;
    const int len = static_cast<int>(return_text.size());
    // From 27 characters on, the width follows the return button's text at 4.5 units a character
    // plus a margin: 27 characters give 121 + 20 = 141. Shorter texts use the fixed 230.
    const int w = len >= 27 ? len * 45 / 10 + 20 : 230;
    d.cx = static_cast<INT16>(w);
    d.cy = 100;
    d.caption = NameOrOrdinal::of(std::string());
    d.point_size = kTemplatePoints;
    d.face = face;
    // The computed width can't be 230 by chance, since 46 characters give 227 and 47 give 231, so
    // this test does tell the two layouts apart. At 230 two buttons of 100 units share the row at
    // y 60; otherwise each is w - 20 wide and the second goes below, at y 80.
    const bool one_row = w == 230;
    const auto bw = static_cast<INT16>(one_row ? 100 : w - 20);
    // The order restart, return, message is relied on by RestartDialogTemplate, which sets the
    // texts by index.
    d.items.push_back(Item(CLASS_BUTTON, 1020, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 60, bw, 14));
    d.items.push_back(Item(CLASS_BUTTON, 1021, BS_PUSHBUTTON | WS_TABSTOP, static_cast<INT16>(one_row ? 120 : 10),
                           static_cast<INT16>(one_row ? 60 : 80), bw, 14));
    d.items.push_back(Item(CLASS_STATIC, 145, SS_LEFT, 25, 20, static_cast<INT16>(w - 40), 26));
    return d;
}

// The form is fixed at build time. A 16-bit template that can't be built comes back as an empty
// vector, which RunTemplate treats as a failure.
std::vector<BYTE> TemplateBytes(const DialogTemplate& d) {
    if constexpr (!kTemplates16) return EncodeTemplate32(d);
    auto b = module::build_dialog(d);
    return b ? *b : std::vector<BYTE>{};
}

// The language is passed in because the installer's own language changes only after the dialog was
// answered with OK.
DialogTemplate LanguageDialogTemplate(int lines, int language) {
    DialogTemplate d = LanguageDialogLayout(lines, LoadLangString(kTxtFontFace));
    if constexpr (kTemplates16) {
        // The 16-bit template carries its button texts, in the default line's language.
        d.items[0].text = NameOrOrdinal::of(TextIn(kTxtOk, language));
        d.items[1].text = NameOrOrdinal::of(TextIn(kTxtCancel, language));
    }
    return d;
}

// Fills the items by their position in RestartDialogLayout. The return text is loaded for the
// layout as well, since its length decides the width. The dialog procedure sets the same texts
// again when it starts.
DialogTemplate RestartDialogTemplate() {
    DialogTemplate d = RestartDialogLayout(LoadLangString(kTxtReturn), LoadLangString(kTxtFontFace));
    d.caption = NameOrOrdinal::of(LoadLangString(kTxtCaption));
    d.items[0].text = NameOrOrdinal::of(LoadLangString(kTxtRestart));
    d.items[1].text = NameOrOrdinal::of(LoadLangString(kTxtReturn));
    d.items[2].text = NameOrOrdinal::of(LoadLangString(I().mode == 1 ? kTxtRestartUninstalled : kTxtRestartNeeded));
    return d;
}

namespace {

// Runs a template built in memory, in the build's own template form.
INT16 RunTemplate(const DialogTemplate& d, HWND owner, face16::DLGPROC proc) {
    const std::vector<BYTE> bytes = TemplateBytes(d);
    // An empty template and a failed allocation take the same way out: the no-memory message and
    // -1, which the callers also get when the dialog can't be created.
    const HGLOBAL h = bytes.empty() ? 0 : GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    if (h == 0) {
        Box(owner, LoadLangString(kTxtNoMemory), kTxtWarning, MB_OK | MB_SYSTEMMODAL | MB_ICONINFORMATION);
        return -1;
    }
    // The block is movable, so its address holds only between the lock and the unlock; the dialog
    // call then takes the handle.
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    INT16 r;
    if constexpr (!kTemplates16) r = face32::DialogBoxIndirectParam(I().instance, h, owner, proc, 0);
    else r = face16::DialogBoxIndirectParam(I().instance, h, owner, proc, 0);
    // The dialog is modal, so it has ended by now and the template is no longer needed.
    GlobalFree(h);
    if (r == -1) MessageBox(owner, "cannot create dialogbox", "error", MB_OK);
    return r;
}

// ---- language -------------------------------------------------------------------

struct LanguageChoice {
    // table and line_of grow together, so one table index serves both. order holds each table
    // index once.
    std::vector<InstallLanguageEntry> table;
    std::vector<int> line_of;  // the entry's line index in [Manufacturer]
    std::vector<int> order;    // display position -> table index
    int selected = 0;          // table index
};
// Points at a local of ShowLanguageDialog. SelLangProcImpl dereferences it at every message, so it
// must be set before the dialog is created and stay valid until it has closed.
LanguageChoice* g_choice = nullptr;

// Changes only the caption and the push buttons. The questions and radio buttons keep their texts,
// since each is already in or about its own language. The installer's language is left alone, so a
// cancelled dialog has no effect on it.
void ShowLanguageTexts(HWND dlg, int language) {
    SetWindowText(dlg, TextIn(kTxtLanguageCaption, language).c_str());
    SetDlgItemText(dlg, IDOK, TextIn(kTxtOk, language).c_str());
    SetDlgItemText(dlg, IDCANCEL, TextIn(kTxtCancel, language).c_str());
}

BOOL16 SelLangProcImpl(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    LanguageChoice& c = *g_choice;
    switch (msg) {
        case WM_INITDIALOG: {
            PlaceDialog(dlg);
            SetControlsFont(dlg);
            const WORD question = I().mode == 1 ? kTxtWhichLanguageUninstall : kTxtWhichLanguage;
            // Every offered language asks the question in its own words. The display position k
            // ties together the control ids and order[k], which leads to the table entry.
            for (std::size_t k = 0; k < c.order.size(); ++k) {
                const int lang = c.table[static_cast<std::size_t>(c.order[k])].language;
                SetDlgItemText(dlg, static_cast<INT16>(3 + k), TextIn(question, lang).c_str());
                SetDlgItemText(dlg, static_cast<INT16>(20 + k), c.table[static_cast<std::size_t>(c.order[k])].name);
                if (c.order[k] == c.selected) CheckDlgButton(dlg, static_cast<INT16>(20 + k), 1);
            }
            ShowLanguageTexts(dlg, c.table[static_cast<std::size_t>(c.selected)].language);
            // A single late call: after 800 ms WM_TIMER stops the timer and brings the dialog to
            // the top. Without the KillTimer it would come forward again every 800 ms.
            SetTimer(dlg, 1, 800, nullptr);
            return TRUE;
        }
        case WM_TIMER:
            KillTimer(dlg, 1);
            BringWindowToTop(dlg);
            return TRUE;
        case WM_COMMAND:
            // A click on a radio button. The id gives the display position and order turns it into
            // a table index: with order {1, 0, 2}, id 21 selects table entry 0. The buttons then
            // switch to that language at once.
            if (wParam >= 20 && wParam < 20 + c.order.size()) {
                c.selected = c.order[wParam - 20];
                ShowLanguageTexts(dlg, c.table[static_cast<std::size_t>(c.selected)].language);
                return TRUE;
            }
            // The buttons' real state is read again, so the check mark on the screen decides. If
            // none is checked, the earlier selection stands.
            if (wParam == IDOK) {
                for (std::size_t k = 0; k < c.order.size(); ++k)
                    if (IsDlgButtonChecked(dlg, static_cast<INT16>(20 + k))) c.selected = c.order[k];
                EndDialog(dlg, 1);
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                EndDialog(dlg, 0);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

BOOL16 SelLangProc(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM lParam) { return SelLangProcImpl(dlg, msg, wParam, lParam); }

// Returns 1 when a language is settled, 0 on cancel and -1 when the dialog couldn't be shown.
// After 0 or -1, line_index and the installer's language are unchanged. A null manufacturer means
// no lines and gives 1 with line_index 0.
int ShowLanguageDialog(HWND owner, LPSTR manufacturer, int& line_index) {
    Installer& s = I();
    LanguageChoice c;
    int lines = 0;
    int index = 0;
    // At most eight entries are taken. index also advances on continue, so it stays the line's
    // true position in the section however many lines are skipped.
    for (LPSTR line = manufacturer; line != nullptr && c.table.size() < 8; line = setupinf::NextInfLine(line), ++index) {
        std::string name;
        setupinf::InfField(line, 0, name);
        // A first line without a bracket is left out of the count but still uses up index 0, so
        // the first language line then has index 1.
        if (index == 0 && name.find_first_of("([") == std::string::npos) continue;  // the maker's own line
        // Counts invalid entries too. Two lines of which one is invalid therefore still bring up
        // the dialog, with a single choice.
        ++lines;
        int language = -1;
        // Only the four characters after the first bracket count, in upper or lower case:
        // "(Deutsch)" gives "Deut" and language 2. A shorter tag matches nothing and the entry is
        // reported as invalid.
        if (auto open = name.find_first_of("(["); open != std::string::npos) {
            static constexpr const char* kTags[] = {"Engl", "Fran", "Deut", "Nede", "Nors", "Sven"};
            const std::string tag = name.substr(open + 1);
            for (int l = 0; l < 6 && language < 0; ++l)
                if (tag.size() >= 4 && lstrcmpi(tag.substr(0, 4).c_str(), kTags[l]) == 0) language = l;
        }
        if (language < 0) {
            char text[300];
            wsprintf(text, "oem.inf\n section [Manufacturer]\n Entry ' %s ' is invalid", name.c_str());
            MessageBox(owner, text, "Error", MB_OK);
            continue;
        }
        InstallLanguageEntry e{};
        // The names have one id per language, so they are loaded with language 0; another value
        // would move the id a second time.
        lstrcpyn(e.name, TextIn(static_cast<WORD>(kTxtLanguageName + language), 0).c_str(), sizeof e.name);
        e.language = language;
        // The size before the push is the index the entry is about to get. If the current language
        // occurs twice, the later entry is preselected.
        if (language == s.language) c.selected = static_cast<int>(c.table.size());
        c.table.push_back(e);
        c.line_of.push_back(index);
    }
    // With fewer than two lines, or no valid one, there is nothing to ask. One valid entry sets
    // the language; with none the language stays as it is.
    if (lines < 2 || c.table.empty()) {
        line_index = c.table.size() == 1 ? c.line_of[0] : 0;
        if (c.table.size() == 1) s.language = c.table[0].language;
        return 1;
    }
    // English first when the table does not start with it.
    int english = -1;
    for (std::size_t i = 0; i < c.table.size() && english < 0; ++i)
        if (c.table[i].language == 0) english = static_cast<int>(i);
    // Only an English entry further down has to be moved. For German, English, French, english is
    // 1 and order becomes {1, 0, 2}; the loop below leaves it out so that it doesn't appear twice.
    // With English at 0 or absent, the table's order is kept.
    if (english > 0) c.order.push_back(english);
    for (int i = 0; i < static_cast<int>(c.table.size()); ++i)
        if (i != english || english <= 0) c.order.push_back(i);
    bool found_default = false;
    for (const auto& e : c.table) found_default |= e.language == s.language;
    // Without a match selected is still 0, which may not be the first line shown, so the selection
    // moves to the top of the display.
    if (!found_default) c.selected = c.order[0];

    const DialogTemplate d = LanguageDialogTemplate(static_cast<int>(c.order.size()),
                                                    c.table[static_cast<std::size_t>(c.selected)].language);
    g_choice = &c;
    const INT16 r = RunTemplate(d, owner, &SelLangProc);
    // c ends with this function, so the pointer is cleared as soon as the dialog has closed.
    g_choice = nullptr;
    if (r < 1) return r;
    line_index = c.line_of[static_cast<std::size_t>(c.selected)];
    s.language = c.table[static_cast<std::size_t>(c.selected)].language;
    return 1;
}

// ---- mode and model -----------------------------------------------------------------

BOOL16 ModeInstall(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    Installer& s = I();
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            SetControlsFont(dlg);
            SetWindowText(dlg, LoadLangString(232).c_str());
            SetDlgItemText(dlg, 620, LoadLangString(kTxtInstall).c_str());
            SetDlgItemText(dlg, 621, LoadLangString(231).c_str());
            SetDlgItemText(dlg, 653, LoadLangString(233).c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(kTxtOk).c_str());
            SetDlgItemText(dlg, IDCANCEL, LoadLangString(kTxtCancel).c_str());
            // Disables only the button. The check mark below still follows s.mode.
            if (IsSavedIniCommand()) EnableWindow(GetDlgItem(dlg, 620), FALSE);
            CheckRadioButton(dlg, 620, 621, static_cast<INT16>(s.mode == 1 ? 621 : 620));
            return TRUE;
        case WM_COMMAND:
            if (wParam == IDOK) {
                // The mode is written only on OK: 1 for uninstalling, 0 for installing. Cancel
                // leaves it unchanged.
                s.mode = IsDlgButtonChecked(dlg, 621) ? 1 : 0;
                EndDialog(dlg, IDOK);
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

namespace {
// There is one hook at a time, serving one dialog. Zero in g_hook means none is installed.
HHOOK g_hook = 0;
HWND g_hooked = 0;
}  // namespace

// Turns F3 into the command of the button with id 118, so the dialog's own cancel branch handles
// both. The command is posted, which lets the filter return before the dialog reacts. Other
// messages go on to the next hook.
LRESULT MsgFltr(INT16 code, UINT16 wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && g_hooked != 0) {
        const auto* m = reinterpret_cast<const face16::MSG*>(lParam);
        // The key message belongs to the control with the focus, hence the test for children. A
        // message box over the dialog is not its child, so F3 pressed there passes through.
        if (m && m->message == WM_KEYDOWN && m->wParam == static_cast<UINT16>(VK_F3) &&
            (m->hwnd == g_hooked || IsChild(g_hooked, m->hwnd))) {
            PostMessage(g_hooked, WM_COMMAND, kExit, 0);
            // A nonzero result tells the dialog loop that the key is dealt with.
            return 1;
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// A second call while the hook is installed only changes the dialog it serves. The hook is limited
// to the current task.
void HookF3(HWND dialog) {
    g_hooked = dialog;
    if (g_hook == 0) g_hook = SetWindowsHookEx(WH_MSGFILTER, &MsgFltr, I().instance, GetCurrentTask());
}

void UnhookF3() {
    // Both variables are reset, so a repeated call does nothing and the next HookF3 installs a new
    // hook.
    if (g_hook != 0) UnhookWindowsHookEx(g_hook);
    g_hook = 0;
    g_hooked = 0;
}

void EndHookedDialog(HWND dialog, INT16 result) {
    // The hook goes first, so F3 can't post a command to a dialog that is closing.
    UnhookF3();
    EndDialog(dialog, result);
}

// Any answer but yes leaves the dialog open and its hook in place.
void ExitOnConfirm(HWND dialog, INT16 result) {
    if (ConfirmCancel(dialog) == IDYES) EndHookedDialog(dialog, result);
}

// The list box's style comes from the dialog resource and decides which messages it answers:
// LB_SETCURSEL and LB_GETCURSEL need a single-selection list, LB_SETSEL a multiple-selection one.
// SelectDriver and ModelChoice ask here before they choose.
bool ModelListIsMultiple(HWND dlg) {
    return (GetWindowLong(GetDlgItem(dlg, 119), GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// The selected list items, in list order.
std::vector<int> ModelChoice(HWND dlg) {
    std::vector<int> out;
    if (!ModelListIsMultiple(dlg)) {
        const auto sel = static_cast<int>(SendDlgItemMessage(dlg, 119, LB_GETCURSEL, 0, 0));
        // LB_ERR is negative, so a list without a selection gives an empty result.
        if (sel >= 0) out.push_back(sel);
        return out;
    }
    const auto n = static_cast<int>(SendDlgItemMessage(dlg, 119, LB_GETCOUNT, 0, 0));
    // Only a positive answer means selected; 0 is not selected and LB_ERR is negative.
    for (int i = 0; i < n; ++i)
        if (SendDlgItemMessage(dlg, 119, LB_GETSEL, static_cast<UINT16>(i), 0) > 0) out.push_back(i);
    return out;
}

namespace {

// A chosen 600 dpi model needs 6 MB of printer memory.
void Warn600(HWND dlg) {
    for (const auto& m : I().reader.models) {
        if (m.szName[0] == '\0') break;
        const std::string name = m.szName;
        // The length test comes before the comparison, because size() - 3 would wrap round for
        // shorter names. The message appears once for each chosen model that matches.
        if (m.cChosen != '1' || name.size() < 3 || name.compare(name.size() - 3, 3, "600") != 0) continue;
        Box(dlg, LoadLangString(175) + LoadLangString(176) + LoadLangString(177), kTxtNote, MB_OK | MB_ICONEXCLAMATION);
    }
}

}  // namespace

BOOL16 SelectDriver(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    Installer& s = I();
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            HookF3(dlg);
            SetWindowText(dlg, LoadLangString(193).c_str());
            SetDlgItemText(dlg, 146, LoadLangString(191).c_str());
            SetDlgItemText(dlg, 147, LoadLangString(192).c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(kTxtInstall).c_str());
            SetDlgItemText(dlg, kExit, LoadLangString(kTxtCancel).c_str());
            for (const auto& m : s.reader.models) {
                // OK uses the list positions as indices into reader.models, so the list has to
                // keep this order; a sorting list box would mark the wrong models. An empty name
                // ends the table.
                if (m.szName[0] == '\0') break;
                SendDlgItemMessage(dlg, 119, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.szName));
            }
            if (ModelListIsMultiple(dlg)) SendDlgItemMessage(dlg, 119, LB_SETSEL, 1, 0);
            else SendDlgItemMessage(dlg, 119, LB_SETCURSEL, 0, 0);
            return TRUE;
        case WM_COMMAND: {
            const WORD code = HIWORD(lParam);
            if (wParam == 119 && code == LBN_SELCHANGE) {
                // ZANDRIS's OK follows the selection only with [WIN95SETUP] "1".
                if (!kZandris || s.win95_line) EnableWindow(GetDlgItem(dlg, IDOK), !ModelChoice(dlg).empty());
                return TRUE;
            }
            if (wParam == IDOK) {
                const std::vector<int> chosen = ModelChoice(dlg);
                // OK without a selection leaves the dialog open.
                if (chosen.empty()) return TRUE;
                // Each named model is set to '1' or '0', so nothing of an earlier choice remains.
                // With positions 0 and 2 chosen out of three, the flags are 1, 0, 1.
                for (int m = 0; m < setupinf::kMaxModels && s.reader.models[static_cast<std::size_t>(m)].szName[0]; ++m)
                    s.reader.models[static_cast<std::size_t>(m)].cChosen =
                        std::find(chosen.begin(), chosen.end(), m) != chosen.end() ? '1' : '0';
                // Reads the flags just written, so it has to come after the loop.
                Warn600(dlg);
                EndHookedDialog(dlg, IDOK);
                return TRUE;
            }
            // The button and F3 send kExit, Escape sends IDCANCEL.
            if (wParam == kExit || wParam == IDCANCEL) {
                ExitOnConfirm(dlg, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

// ---- restart ----------------------------------------------------------------------

namespace {

BOOL16 SelWinRestartImpl(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    Installer& s = I();
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            if constexpr (kZandris) SetControlsFont(dlg);
            SetWindowText(dlg, LoadLangString(kTxtCaption).c_str());
            SetDlgItemText(dlg, 1020, LoadLangString(kTxtRestart).c_str());
            SetDlgItemText(dlg, 1021, LoadLangString(kTxtReturn).c_str());
            SetDlgItemText(dlg, 145, LoadLangString(s.mode == 1 ? kTxtRestartUninstalled : kTxtRestartNeeded).c_str());
            return TRUE;
        case WM_COMMAND:
            if (wParam == 1020) {
                if constexpr (kRestartKind) {
                    // Kind 1 only logs the user off; any other value restarts the machine.
                    if (s.reboot_kind == 1) face32::ExitWindowsEx(EWX_LOGOFF, 0xFFFFFFFFu);
                    else face32::ExitWindowsEx(EWX_REBOOT, 0);
                } else {
                    // Windows restarts without running the exit clean-up:
                    // the working copies go first.
                    DeleteWorkingCopies();
                    face16::ExitWindows(0, EW_RESTARTWINDOWS);
                }
                // Reached when the exit call returns, whatever its outcome; the caller gets 1020.
                EndDialog(dlg, 1020);
                return TRUE;
            }
            // Escape and closing the window count as the return button.
            if (wParam == 1021 || wParam == IDCANCEL) {
                EndDialog(dlg, 1021);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

BOOL16 SelWinRestart(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    return SelWinRestartImpl(dlg, msg, wParam, lParam);
}

// Gives 1020 for restart, 1021 for return and -1 if the dialog couldn't be shown.
int ShowRestartDialog(HWND owner) { return RunTemplate(RestartDialogTemplate(), owner, &SelWinRestart); }

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
