// The standard control classes registered as system classes (they replace
// USER's placeholders), and what each control holds, for the dump.
#include <cstdio>

#include "platform/dialog/internal.h"

namespace win::dlg {

LRESULT ButtonProc(HWND, UINT16, UINT16, LPARAM);
LRESULT StaticProc(HWND, UINT16, UINT16, LPARAM);
LRESULT EditProc(HWND, UINT16, UINT16, LPARAM);
LRESULT ListBoxProc(HWND, UINT16, UINT16, LPARAM);
LRESULT ComboBoxProc(HWND, UINT16, UINT16, LPARAM);
LRESULT ScrollBarProc(HWND, UINT16, UINT16, LPARAM);

namespace {

// Fields not set here stay zero from the braces, so the class gets no instance, cursor or
// background brush of its own.
void reg(const char* name, face16::WNDPROC proc, UINT16 style, INT16 extra) {
    face16::WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.lpszClassName = name;
    user::RegisterSystemClass(wc);
}

// The constructor runs during static initialisation, so the classes are registered without an
// explicit call at startup.
struct Registration {
    Registration() { RegisterControls(); }
} registration;

// Wraps text in quotes and writes control characters, bytes from 0x7F up, quotes and backslashes
// as \xNN, so a dump stays on one line of plain ASCII. A"B comes out as "A\x22B".
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Lists at most 50 items, with a star before each selected one. Items a and b with cur 1 and top 0
// give: items 2 ["a", *"b"] cur 1 top 0.
std::string list_items(const ListData& l, bool multi) {
    std::string out = " items " + std::to_string(l.items.size()) + " [";
    for (std::size_t i = 0; i < l.items.size() && i < 50; ++i) {
        if (i) out += ", ";
        // A multiple-selection list keeps a flag per item; any other list has the one index cur,
        // and a negative cur stars nothing.
        bool sel = multi ? l.items[i].sel : static_cast<int>(i) == l.cur;
        out += (sel ? "*" : "") + quote(l.items[i].text);
        if (l.items[i].data) out += "=" + std::to_string(l.items[i].data);
    }
    if (l.items.size() > 50) out += ", ...";
    out += "] cur " + std::to_string(l.cur) + " top " + std::to_string(l.top);
    return out;
}

}  // namespace

void RegisterControls() {
    reg("Button", &ButtonProc, CS_DBLCLKS | CS_PARENTDC, 0);
    reg("Static", &StaticProc, CS_PARENTDC, 0);
    reg("Edit", &EditProc, CS_DBLCLKS | CS_PARENTDC, 0);
    reg("ListBox", &ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0);
    reg("ComboBox", &ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, 0);
    reg("ScrollBar", &ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, 0);
    // The extra bytes hold the DWL_ slots that DefDlgProc reads and writes on each dialog window.
    reg("#32770", &face16::DefDlgProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA);
    // Dialog windows keep DWL_MSGRESULT, DWL_DLGPROC and DWL_USER pointer-wide.
    user::MarkDialogClass("#32770", 0);
}

// The type of the state object picks the branch, not the class name. A window with no matching
// state gives an empty string.
std::string DescribeControl(HWND h) {
    std::string out;
    if (auto* b = As<ButtonState>(h)) {
        if (b->check) out += b->check == 2 ? " indeterminate" : " checked";
        if (b->pushed) out += " pushed";
        if (ClassIs(h, "Button") && KindOf(h) == BS_DEFPUSHBUTTON) out += " default";
    } else if (auto* e = As<EditState>(h)) {
        // The selection may run backwards, so start 5 and end 2 are printed as 2-5.
        out += " edit " + quote(e->text) + " sel " + std::to_string(std::min(e->sel_start, e->sel_end)) + "-" +
               std::to_string(std::max(e->sel_start, e->sel_end));
        if (e->modified) out += " modified";
        if (e->limit != 30000) out += " limit " + std::to_string(e->limit);
    } else if (auto* l = As<ListBoxState>(h)) {
        out += list_items(l->list, (StyleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0);
    } else if (auto* c = As<ComboState>(h)) {
        out += list_items(c->list, false);
        if (c->dropped) out += " dropped";
    } else if (auto* s = As<ScrollState>(h)) {
        out += " range " + std::to_string(s->min) + ".." + std::to_string(s->max) + " pos " + std::to_string(s->pos);
    } else if (auto* st = As<StaticState>(h)) {
        if (st->icon) out += " icon";
    } else if (auto* d = As<DialogState>(h)) {
        if (d->defid) out += " defid " + std::to_string(d->defid);
        if (d->ended) out += " ended " + std::to_string(d->result);
    }
    return out;
}

// Returns true when the message is dealt with and its answer is in result. False leaves result
// untouched and the message to the caller.
bool CommonControlMessage(HWND h, UINT16 msg, UINT16 wp, LPARAM lp, ControlState* s, void (*paint)(HWND, HDC),
                          LRESULT& result) {
    switch (msg) {
        case WM_SETFONT:
            if (!s) return false;
            s->font = wp;
            // The low word of lp is the redraw flag; without it the new font shows at the next
            // paint.
            if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
            result = 0;
            return true;
        case WM_GETFONT:
            if (!s) return false;
            result = s->font;
            return true;
        // Claims the background is erased without drawing, so paint must cover the whole control
        // itself.
        case WM_ERASEBKGND: result = 1; return true;
        case WM_PAINT: {
            face16::PAINTSTRUCT ps{};
            HDC dc = face16::BeginPaint(h, &ps);
            if (dc) paint(h, dc);
            // Runs even when BeginPaint gave no DC, to keep the two calls paired.
            face16::EndPaint(h, &ps);
            result = 0;
            return true;
        }
        case WM_NCDESTROY:
            // Frees the state object, so an s that came from StateOf must not be used after this
            // point.
            DropState(h);
            result = DefWindowProc(h, msg, wp, lp);
            return true;
        default: return false;
    }
}

}  // namespace win::dlg
