// The Edit class, single and multiple line.
//
// Typing replaces the selection, sets the modified flag and sends EN_UPDATE
// then EN_CHANGE for each character. WM_SETTEXT (SetDlgItemText and Int)
// clears the modified flag and sends EN_UPDATE and EN_CHANGE too, even for
// equal text. EM_LIMITTEXT limits typing only (EN_MAXTEXT); without
// ES_AUTOHSCROLL a single-line edit refuses characters beyond its width.
#include <algorithm>
#include <cstring>

#include "platform/dialog/internal.h"
#include "platform/kernel/strings.h"

namespace win::dlg {

namespace {

// Runs the Edit window class: EditProc answers the messages and keeps each control's state in an
// EditState, which st attaches on first use and returns afterwards. Typed text passes through
// type_char, which filters and measures it, then replace_sel, which changes the text, collapses
// the selection and copies the text to the Window. The selection is a pair of offsets: move_caret
// keeps sel_start as the anchor and moves sel_end, so either may be larger and readers go through
// lo and hi. Text-change notifications come last, once text and flags are set, as a handler may
// query or destroy the control.
EditState* st(HWND h) {
    auto* s = As<EditState>(h);
    if (!s) {
        SetState(h, std::make_unique<EditState>());
        s = As<EditState>(h);
        // The style picks the mask only here, when the state is made. EM_SETPASSWORDCHAR can
        // replace it later, and a zero mask shows the plain text.
        if (StyleOf(h) & ES_PASSWORD) s->password = '*';
    }
    return s;
}

bool multiline(HWND h) { return (StyleOf(h) & ES_MULTILINE) != 0; }

int lo(const EditState* s) { return std::min(s->sel_start, s->sel_end); }
int hi(const EditState* s) { return std::max(s->sel_start, s->sel_end); }

// The handler of EN_UPDATE may destroy the window, so EN_CHANGE goes out only if it still exists.
void changed(HWND h) {
    Notify(h, EN_UPDATE);
    if (IsWindow(h)) Notify(h, EN_CHANGE);
}

// The Window keeps its own copy of the text, which DumpWindows and Resolve read instead of the
// EditState, so any change to s->text must be followed by this call.
void sync_window_text(HWND h, const std::string& text) {
    if (Window* w = FindWnd(h)) w->text = text;
}

// The control's font must be selected before DcFont reads the DC; otherwise the widths would be
// those of the DC's default font and both fits and char_at would measure wrongly.
gdi::screen::FontMetrics metrics(HWND h) {
    HDC dc = GetDC(h);
    if (EditState* s = As<EditState>(h); s && s->font) SelectObject(dc, s->font);
    gdi::screen::FontMetrics fm = gdi::screen::DcFont(dc);
    ReleaseDC(h, dc);
    return fm;
}

// The masked string has the same length as the text, so an offset found in it, by char_at for
// instance, is valid in s->text too.
std::string shown(const EditState* s) {
    if (!s->password) return s->text;
    return std::string(s->text.size(), s->password);
}

// Would the text still fit the field (single-line without ES_AUTOHSCROLL)?
bool fits(HWND h, const std::string& text, const EditState* s) {
    if (multiline(h) || (StyleOf(h) & ES_AUTOHSCROLL)) return true;
    gdi::screen::FontMetrics fm = metrics(h);
    std::string t = s->password ? std::string(text.size(), s->password) : text;
    int w = 0;
    // The index is unsigned because characters from 0x80 up would be negative as plain char and
    // read before the table.
    for (unsigned char c : t) w += fm.widths[c];
    GRECT r = Client(h);
    // Room is kept for the margins: a client area 50 wide leaves 44 pixels with a border and 48
    // without.
    int room = r.right - r.left - ((StyleOf(h) & WS_BORDER) ? 6 : 2);
    return w <= room;
}

void replace_sel(HWND h, EditState* s, const std::string& with) {
    int a = lo(s), b = hi(s);
    s->text = s->text.substr(0, static_cast<std::size_t>(a)) + with + s->text.substr(static_cast<std::size_t>(b));
    // The caret ends up behind the inserted text, with nothing selected: replacing 2..5 by "xy"
    // leaves both ends at 4. An empty string makes this a plain deletion.
    s->sel_start = s->sel_end = a + static_cast<int>(with.size());
    sync_window_text(h, s->text);
    InvalidateRect(h, nullptr, TRUE);
}

void type_char(HWND h, EditState* s, unsigned char ch) {
    DWORD style = StyleOf(h);
    if (style & ES_READONLY) {
        MessageBeep(0);
        return;
    }
    if (ch == 8) {  // Backspace
        // With nothing selected, the selection is first stretched back over the character to
        // delete, so that replace_sel handles both cases. In a multiline field a CR LF pair goes
        // as one: with "ab\r\n" and the caret at 4, sel_start drops to 3, then 2, and both bytes
        // are removed.
        if (lo(s) == hi(s)) {
            if (s->sel_start == 0) return;
            s->sel_start -= 1;
            if (multiline(h) && s->sel_start > 0 && s->text[s->sel_start] == '\n' && s->text[s->sel_start - 1] == '\r')
                s->sel_start -= 1;
        }
        replace_sel(h, s, "");
        s->modified = true;
        changed(h);
        return;
    }
    std::string ins;
    if (ch == '\r' || ch == '\n') {
        if (!multiline(h)) return;
        // A line break is stored as two characters, so it counts twice against the limit; the line
        // messages below rely on the "\n" to find line starts.
        ins = "\r\n";
    } else if (ch == '\t') {
        if (!multiline(h)) return;
        ins = "\t";
    } else if (ch < 0x20) {
        return;
    } else {
        char c = static_cast<char>(ch);
        // Case is changed before the OEM round trip, so the character stored is one that has
        // passed the conversion in its final case.
        if (style & ES_UPPERCASE) c = AnsiUpper(c);
        else if (style & ES_LOWERCASE) c = AnsiLower(c);
        if (style & ES_OEMCONVERT) c = OemRoundTrip(c);
        ins = std::string(1, c);
    }
    // The length is counted with the selection already gone: 10 characters, 3 of them selected,
    // and 1 typed give 8. A full field therefore still accepts a character that replaces a
    // selection.
    int after = static_cast<int>(s->text.size()) - (hi(s) - lo(s)) + static_cast<int>(ins.size());
    std::string candidate = s->text.substr(0, static_cast<std::size_t>(lo(s))) + ins + s->text.substr(static_cast<std::size_t>(hi(s)));
    if (after > s->limit || !fits(h, candidate, s)) {
        Notify(h, EN_MAXTEXT);
        MessageBeep(0);
        return;
    }
    replace_sel(h, s, ins);
    // The flag is set before the notifications, so a handler that asks EM_GETMODIFY already gets
    // 1.
    s->modified = true;
    changed(h);
}

void move_caret(HWND h, EditState* s, int to, bool extend) {
    // Callers pass sel_end - 1 or + 1 without checking; the clamp stops the caret at both ends of
    // the text.
    to = std::clamp(to, 0, static_cast<int>(s->text.size()));
    s->sel_end = to;
    if (!extend) s->sel_start = to;
    InvalidateRect(h, nullptr, FALSE);
}

// Gives the offset nearest to a client x by comparing with the middle of each character. With
// 8-pixel characters and no scroll, the first spans 2 to 10: x = 5 gives 0, x = 7 gives 1. Beyond
// the last character it gives the text length.
int char_at(HWND h, EditState* s, INT16 x) {
    gdi::screen::FontMetrics fm = metrics(h);
    std::string t = shown(s);
    int pos = 2 - s->scroll;
    for (std::size_t i = 0; i < t.size(); ++i) {
        int w = fm.widths[static_cast<unsigned char>(t[i])];
        if (x < pos + w / 2) return static_cast<int>(i);
        pos += w;
    }
    return static_cast<int>(t.size());
}

void paint(HWND h, HDC dc) {
    Window* w = FindWnd(h);
    EditState* s = st(h);
    GRECT r = Client(h);
    HBRUSH bg = CtlColor(h, dc, CTLCOLOR_EDIT);
    if ((w->style & WS_DISABLED) || (w->style & ES_READONLY)) {
        // Read-only and disabled fields show the dialog's face.
    }
    FillRect(dc, &r, bg);
    if (w->style & WS_BORDER) FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The previous font is kept and put back at the end, as the DC belongs to the caller.
    HGDIOBJ oldf = s->font ? SelectObject(dc, s->font) : 0;
    // This follows CtlColor, so the grey wins over a text colour set while the brush was fetched.
    if (w->style & WS_DISABLED) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    std::string t = shown(s);
    GRECT tr{static_cast<INT16>(r.left + 3), static_cast<INT16>(r.top + 2), static_cast<INT16>(r.right - 2),
             static_cast<INT16>(r.bottom - 1)};
    // Without DT_NOPREFIX an "&" in the text would be drawn as an underline below the next
    // character.
    UINT16 fmt = DT_NOPREFIX | (multiline(h) ? DT_WORDBREAK : DT_SINGLELINE);
    if (!multiline(h)) {
        if (w->style & ES_CENTER) fmt |= DT_CENTER;
        else if (w->style & ES_RIGHT) fmt |= DT_RIGHT;
    }
    DrawText(dc, t.c_str(), static_cast<INT16>(t.size()), &tr, fmt);
    if (s->focus && lo(s) != hi(s) && !multiline(h)) {
        // The selection, inverted.
        DWORD a = GetTextExtent(dc, t.c_str(), static_cast<INT16>(lo(s)));
        DWORD b = GetTextExtent(dc, t.c_str(), static_cast<INT16>(hi(s)));
        GRECT sr{static_cast<INT16>(tr.left + LOWORD(a)), tr.top, static_cast<INT16>(tr.left + LOWORD(b)),
                 static_cast<INT16>(tr.top + HIWORD(b))};
        InvertRect(dc, &sr);
    }
    if (oldf) SelectObject(dc, oldf);
}

}  // namespace

LRESULT EditProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    EditState* s = st(h);
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<face16::CREATESTRUCT*>(lp);
            // A missing name, or one whose first byte is 0xFF, is not taken as text and leaves the
            // field empty.
            s->text = cs && cs->lpszName && static_cast<unsigned char>(cs->lpszName[0]) != 0xFF ? cs->lpszName : "";
            sync_window_text(h, s->text);
            return 0;
        }
        case WM_GETDLGCODE: {
            UINT16 c = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // Only a multiline field with ES_WANTRETURN asks for all keys, so that Enter reaches
            // it instead of the dialog's default button.
            if (multiline(h) && (StyleOf(h) & ES_WANTRETURN)) c |= DLGC_WANTALLKEYS;
            return c;
        }
        case WM_SETTEXT: {
            const char* t = lp ? reinterpret_cast<const char*>(lp) : "";
            s->text = t;
            s->sel_start = s->sel_end = 0;
            s->scroll = 0;
            s->modified = false;
            sync_window_text(h, s->text);
            InvalidateRect(h, nullptr, TRUE);
            changed(h);
            return TRUE;
        }
        case WM_GETTEXT: {
            if (wp == 0 || !lp) return 0;
            char* buf = reinterpret_cast<char*>(lp);
            // wp is the buffer size with the terminator: size 5 and text "abcdef" copy 4
            // characters and a zero. Size 0 was turned away above, as wp - 1 would wrap.
            std::size_t n = std::min<std::size_t>(s->text.size(), wp - 1u);
            std::memcpy(buf, s->text.data(), n);
            buf[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->text.size());
        case EM_GETSEL: return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(lo(s)), static_cast<WORD>(hi(s))));
        case EM_SETSEL: {
            INT16 a = static_cast<INT16>(LOWORD(lp)), b = static_cast<INT16>(HIWORD(lp));
            int n = static_cast<int>(s->text.size());
            // A start of -1 drops the selection and leaves the caret at sel_end. An end of -1
            // means the end of the text, so 0 and -1 select everything; other end values are read
            // as unsigned, so 40000 is not mistaken for a negative number.
            if (a == -1) {
                s->sel_start = s->sel_end;  // no selection
            } else {
                int ea = std::clamp<int>(a, 0, n);
                int eb = b == -1 ? n : std::clamp<int>(static_cast<WORD>(b), 0, n);
                s->sel_start = ea;
                s->sel_end = eb;
            }
            InvalidateRect(h, nullptr, FALSE);
            return 1;
        }
        case EM_GETMODIFY: return s->modified ? 1 : 0;
        case EM_SETMODIFY: s->modified = wp != 0; return 0;
        case EM_LIMITTEXT: s->limit = wp ? wp : 30000; return 0;
        case EM_SETPASSWORDCHAR:
            s->password = static_cast<char>(wp);
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(s->password);
        case EM_SETREADONLY: {
            Window* w = FindWnd(h);
            // The style bit is the only record of the read-only state; type_char and the Delete
            // key test it each time.
            if (wp) w->style |= ES_READONLY;
            else w->style &= ~static_cast<DWORD>(ES_READONLY);
            return 1;
        }
        case EM_REPLACESEL: {
            const char* t = lp ? reinterpret_cast<const char*>(lp) : "";
            replace_sel(h, s, t);
            changed(h);
            return 0;
        }
        case EM_GETLINECOUNT: {
            int n = 1;
            for (char c : s->text) n += c == '\n';
            return n;
        }
        case EM_LINEINDEX: {
            INT16 line = static_cast<INT16>(wp);
            // Line -1 means the line that holds the caret: the scan keeps the offset behind the
            // last "\n" before sel_end.
            if (line == -1) {
                int start = 0;
                for (int i = 0; i < s->sel_end; ++i)
                    if (s->text[i] == '\n') start = i + 1;
                return start;
            }
            int cur = 0;
            for (std::size_t i = 0; i < s->text.size() && cur < line; ++i)
                if (s->text[i] == '\n' && ++cur == line) return static_cast<LRESULT>(i + 1);
            return line == 0 ? 0 : -1;
        }
        case EM_LINELENGTH: {
            // wp is a character offset, not a line number. The scan runs both ways from it to the
            // line's ends: offset 5 in "ab\r\ncd" gives 4 and 6, so length 2.
            int at = static_cast<INT16>(wp) < 0 ? s->sel_end : wp;
            at = std::clamp(at, 0, static_cast<int>(s->text.size()));
            int a = at, b = at;
            while (a > 0 && s->text[a - 1] != '\n') --a;
            while (b < static_cast<int>(s->text.size()) && s->text[b] != '\r' && s->text[b] != '\n') ++b;
            return b - a;
        }
        case EM_GETLINE: {
            int line = wp, cur = 0;
            std::size_t start = 0;
            for (std::size_t i = 0; i < s->text.size() && cur < line; ++i)
                if (s->text[i] == '\n') ++cur, start = i + 1;
            if (cur < line || !lp) return 0;
            std::size_t end = s->text.find_first_of("\r\n", start);
            if (end == std::string::npos) end = s->text.size();
            char* buf = reinterpret_cast<char*>(lp);
            // The caller puts the buffer size in its first two bytes, low byte first. It must be
            // read before the copy overwrites it. No terminator is added, so the caller has to use
            // the returned count.
            WORD room = static_cast<WORD>(static_cast<unsigned char>(buf[0]) | static_cast<unsigned char>(buf[1]) << 8);
            std::size_t n = std::min<std::size_t>(end - start, room);
            std::memcpy(buf, s->text.data() + start, n);
            return static_cast<LRESULT>(n);
        }
        case EM_CANUNDO: return 0;
        case EM_UNDO: return 0;
        case EM_EMPTYUNDOBUFFER: return 0;
        case WM_CHAR: type_char(h, s, static_cast<unsigned char>(wp)); return 0;
        case WM_KEYDOWN: {
            bool shift = GetKeyState(VK_SHIFT) < 0;
            switch (static_cast<INT16>(wp)) {
                case VK_LEFT: move_caret(h, s, s->sel_end - 1, shift); break;
                case VK_RIGHT: move_caret(h, s, s->sel_end + 1, shift); break;
                case VK_HOME: move_caret(h, s, 0, shift); break;
                case VK_END: move_caret(h, s, static_cast<int>(s->text.size()), shift); break;
                case VK_DELETE:
                    if (StyleOf(h) & ES_READONLY) break;
                    if (lo(s) == hi(s)) {
                        if (s->sel_end >= static_cast<int>(s->text.size())) break;
                        // With nothing selected, the character behind the caret is selected first,
                        // then removed like any selection.
                        s->sel_end += 1;
                    }
                    replace_sel(h, s, "");
                    s->modified = true;
                    changed(h);
                    break;
                default: break;
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (GetFocus() != h) SetFocus(h);
            move_caret(h, s, char_at(h, s, static_cast<INT16>(LOWORD(lp))), GetKeyState(VK_SHIFT) < 0);
            // Capture keeps mouse moves coming when the pointer leaves the field, so a drag can go
            // on selecting. The captured flag marks such a drag for WM_MOUSEMOVE and the release.
            SetCapture(h);
            s->captured = true;
            return 0;
        case WM_MOUSEMOVE:
            if (s->captured) move_caret(h, s, char_at(h, s, static_cast<INT16>(LOWORD(lp))), true);
            return 0;
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            if (s->captured) {
                s->captured = false;
                // Another window may have taken the capture meanwhile; it is released only if this
                // control still holds it.
                if (GetCapture() == h) ReleaseCapture();
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            s->sel_start = 0;
            s->sel_end = static_cast<int>(s->text.size());
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case WM_SETFOCUS:
            s->focus = true;
            InvalidateRect(h, nullptr, FALSE);
            Notify(h, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focus = false;
            InvalidateRect(h, nullptr, FALSE);
            Notify(h, EN_KILLFOCUS);
            return 0;
        case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
        default: {
            LRESULT r = 0;
            // Messages not handled above are offered to the shared control code, which gets paint
            // as a callback. Only if it declines does the default procedure see them.
            if (CommonControlMessage(h, msg, wp, lp, s, &paint, r)) return r;
            return DefWindowProc(h, msg, wp, lp);
        }
    }
}

}  // namespace win::dlg
