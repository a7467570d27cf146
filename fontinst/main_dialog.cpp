/*
 * Runs the installer's main dialog. InstallSoftFont fills the shared InstallerState, shows the
 * dialog and cleans up after it; SFDLGFN passes commands to on_command, which starts the work and
 * then refreshes the status line and buttons from mode_flags. The right list holds either source
 * fonts or another port's fonts, and each mode must be closed before the other takes over the
 * list. Long work is bracketed by BeginLongOperation and EndLongOperation with YieldLongOperation
 * called in between, so that the Cancel button can clear RUN_LONG_OPERATION and stop it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "fontinst/autofont.h"
#include "fontinst/records.h"
#include "fontinst/roads.h"
#include "fontinst/typefaces.h"
#include "fontinst/utils.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/include/winres.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace feldrano {

using namespace feldlex;

namespace {

// Built-in fallbacks for the message box in RunDialog and RunAboutDialog, used when the language
// library yields no string.
constexpr char kNoDialogMemory[] = "Not enough memory to bring up dialog box";
constexpr char kTitle[] = "Varnock Font Installer";
constexpr char kHelpFile[] = "feldras.hlp";
// Compared byte for byte, case included, with the class names in the about template. If no control
// carries this name the splice still succeeds and the copy equals the original.
constexpr char kAboutPlaceholder[] = "bitmapClassx";

// Copies at most `count` characters, stops early at the end of `in`, and keeps one byte of `room`
// for the terminator. With count 5 and room 4, "abcdef" becomes "abc". `room` must be at least 1,
// because the terminator is written in any case.
void copy_cut(LPSTR out, LPCSTR in, std::size_t count, std::size_t room) {
    std::size_t n = 0;
    while (n < count && n + 1 < room && in[n]) out[n] = in[n], ++n;
    out[n] = 0;
}

HWND item(HWND dialog, INT16 id) { return GetDlgItem(dialog, id); }
void enable(HWND dialog, INT16 id, BOOL16 on) { EnableWindow(item(dialog, id), on); }
void show(HWND dialog, INT16 id, BOOL16 on) { ShowWindow(item(dialog, id), on ? SW_SHOW : SW_HIDE); }

// Clears, disables and (for the right list outside port mode) leaves hidden
// the two radios of a list.
void clear_radios(HWND dialog, BOOL16 right) {
    // The loop relies on each list's temporary radio having the id right after its permanent one.
    const INT16 first = right ? IDC_RIGHT_PERMANENT : IDC_LEFT_PERMANENT;
    for (INT16 id = first; id <= first + 1; ++id) {
        CheckDlgButton(dialog, id, 0);
        enable(dialog, id, FALSE);
    }
}

// Empties the right list box and disables it.
void clear_right_list(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_RIGHT_LIST, LB_RESETCONTENT, 0, 0);
    enable(dialog, IDC_RIGHT_LIST, FALSE);
    SetDlgItemText(dialog, IDC_RIGHT_CAPTION, "");
    SetDlgItemText(dialog, feldlex::IDC_ARROW, "");
}

// Closes Add Fonts mode: the source list released, the right side cleared.
void close_source(HWND dialog) {
    // The handle is zeroed right after the release, so that free_everything can't release the same
    // list again at exit. Glue data and source typefaces belong to the source fonts and go with
    // them, while the installed typefaces stay.
    InstallerState& st = installer();
    if (st.right_list) FreeFontList(st.right_list);
    st.right_list = 0;
    FreeGlueData();
    FreeTypefaceList(&st.source_typefaces);
    clear_right_list(dialog);
    SetItemToString(dialog, IDC_ADD_FONTS, IDS_ADD_FONTS_BUTTON);
    SetItemToString(dialog, IDC_MOVE, IDS_MOVE_BUTTON);
    st.mode_flags &= static_cast<WORD>(~(MODE_SOURCE_FONTS | MODE_SELECTION_RIGHT));
    clear_radios(dialog, TRUE);
}

// Ends port mode: the other port's fonts saved without directory file.
BOOL16 end_port_mode(HWND dialog) {
    InstallerState& st = installer();
    // Saving comes first: on failure nothing has been changed yet, so port mode goes on with its
    // list intact and the user can try again.
    if (st.right_list && !SaveFontList(dialog, st.right_list, st.other_port, FALSE)) return FALSE;
    if (st.right_list) FreeFontList(st.right_list);
    st.right_list = 0;
    st.port_mode = 0;
    SetItemToString(dialog, IDC_COPY_PORT, IDS_COPY_PORT_BUTTON);
    st.mode_flags &= static_cast<WORD>(~(MODE_OTHER_PORT | MODE_SELECTION_RIGHT));
    clear_right_list(dialog);
    clear_radios(dialog, TRUE);
    show(dialog, IDC_RIGHT_PERMANENT, FALSE);
    show(dialog, IDC_RIGHT_TEMPORARY, FALSE);
    // on_copy_port hid this button on entering port mode.
    show(dialog, IDC_ADD_FONTS, TRUE);
    return TRUE;
}

// Removes the selection of the list that holds it.
void deselect(HWND dialog) {
    InstallerState& st = installer();
    const BOOL16 right = (st.mode_flags & MODE_SELECTION_RIGHT) != 0;
    // With no selection in either list there is nothing to undo, and `right` would wrongly point
    // at the left list.
    if (!(st.mode_flags & (MODE_SELECTION_RIGHT | MODE_SELECTION_LEFT))) return;
    const INT16 id = right ? IDC_RIGHT_LIST : IDC_LEFT_LIST;
    // Index -1 addresses all items of a multiple-selection list box and 0 clears them. A selection
    // set by message sends no LBN_SELCHANGE, so ApplySelection has to be called by hand.
    SendDlgItemMessage(dialog, id, LB_SETSEL, 0, -1);
    ApplySelection(dialog, id, st.mode_flags, FALSE, right ? st.right_list : st.left_list);
}

// Drops the dialog's pending messages; paint requests still get painted.
void drop_pending_messages(HWND dialog) {
    // Called when a long operation is cancelled, so that clicks and keys queued up meanwhile don't
    // act on the dialog afterwards.
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd)) {
            // Not ours: let it happen as it would have.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            continue;
        }
        // A paint request stays pending until the window is painted. Skipping it like the other
        // messages would make PeekMessage return it again and the loop would not end.
        if (msg.message == WM_PAINT) IsDialogMessage(dialog, &msg);
    }
}

// Runs twice on a normal exit, once from on_exit and once from InstallSoftFont, which also covers
// a dialog ended by a list box out of space. The list handles are zeroed for that reason, and the
// other release functions called here must bear a repeated call.
void free_everything() {
    InstallerState& st = installer();
    if (st.left_list) FreeFontList(st.left_list);
    if (st.right_list) FreeFontList(st.right_list);
    st.left_list = st.right_list = 0;
    FreeGlueData();
    FreeTypefaceList(&st.installed_typefaces);
    FreeTypefaceList(&st.source_typefaces);
    FreeFontRecordStore();
}

// Serves the Exit button, the same button while it reads Cancel, and the system menu's Close.
void on_exit(HWND dialog) {
    InstallerState& st = installer();
    if (st.help_opened) {
        WinHelp(dialog, kHelpFile, HELP_QUIT, 0);
        st.help_opened = 0;
    }
    // During a long operation this only cancels: clearing the flag makes YieldLongOperation return
    // FALSE. The dialog stays open, and a second press is needed to leave.
    if (st.run_flags & RUN_LONG_OPERATION) {
        drop_pending_messages(dialog);
        st.run_flags &= static_cast<BYTE>(~RUN_LONG_OPERATION);
        return;
    }
    deselect(dialog);
    // A failed save returns before EndDialog, so the dialog stays open with its lists still held.
    // The right list is saved only in port mode, since otherwise it holds source fonts that belong
    // to no port. Shift+Ctrl affects the left list's save only.
    if (st.left_list && !SaveFontList(dialog, st.left_list, st.port, ShiftCtrlHeld())) return;
    if (st.right_list && st.port_mode && !SaveFontList(dialog, st.right_list, st.other_port, FALSE)) return;
    EndDialog(dialog, IDOK);
    free_everything();
}

// Reached through the message that WM_INITDIALOG posts, so the window is already on screen while
// the fonts load. Until then Add Fonts and Exit are disabled. An earlier list is released first,
// which allows the command to be sent again.
void on_load_installed(HWND dialog) {
    InstallerState& st = installer();
    if (st.left_list) FreeFontList(st.left_list);
    st.left_list = LoadInstalledFonts(dialog, IDC_LEFT_LIST, st.module_name, st.port);
    enable(dialog, IDC_ADD_FONTS, TRUE);
    enable(dialog, IDCANCEL, TRUE);
    SetFocus(item(dialog, IDC_ADD_FONTS));
    UpdateDialogButtons(dialog);
    // A cartridge-only printer keeps its note until the first selection.
    if (!st.cartridge_only) SetItemToString(dialog, IDC_STATUS, IDS_ADD_FONTS_HINT);
}

// One button opens and closes the source: while a mode is active a press ends it, otherwise it
// asks for a source and fills the right list.
void on_add_fonts(HWND dialog) {
    InstallerState& st = installer();
    if (st.mode_flags & (MODE_SOURCE_FONTS | MODE_OTHER_PORT)) {
        if (st.port_mode) {
            end_port_mode(dialog);
        } else {
            close_source(dialog);
        }
        UpdateDialogButtons(dialog);
        return;
    }
    INT16 count = 0;
    HGLOBAL list = AddFontsFromSource(dialog, ShiftCtrlHeld(), &count);
    // The list handle is adopted only when it holds fonts. An empty list is freed below, so
    // right_list and MODE_SOURCE_FONTS are set together or not at all.
    if (list && count > 0) {
        st.right_list = list;
        st.mode_flags |= MODE_SOURCE_FONTS;
        SetItemToString(dialog, IDC_ADD_FONTS, IDS_CLOSE_DRIVE);
        SetItemToString(dialog, IDC_MOVE, IDS_ADD_BUTTON);
        ShowOperationResult(dialog, IDC_RIGHT_LIST, count, IDS_READY_FOR_INSTALLATION, FALSE);
        enable(dialog, IDC_RIGHT_LIST, TRUE);
    } else if (list) {
        FreeFontList(list);
    }
    UpdateDialogButtons(dialog);
}

// Toggles port mode. Add Fonts is hidden before the port is chosen and comes back if the choice is
// cancelled or when end_port_mode succeeds.
void on_copy_port(HWND dialog) {
    InstallerState& st = installer();
    if (st.port_mode) {
        end_port_mode(dialog);
        UpdateDialogButtons(dialog);
        return;
    }
    show(dialog, IDC_ADD_FONTS, FALSE);
    char other[128];
    if (!ChooseOtherPort(dialog, other, sizeof other)) {
        show(dialog, IDC_ADD_FONTS, TRUE);
        return;
    }
    // Done only after a port was chosen, so cancelling keeps the open source. It must come before
    // right_list is overwritten below, or the source list's handle would be lost.
    if (st.mode_flags & MODE_SOURCE_FONTS) close_source(dialog);
    copy_cut(st.other_port, other, sizeof st.other_port - 1, sizeof st.other_port);
    st.port_mode = 1;
    st.right_list = LoadInstalledFonts(dialog, IDC_RIGHT_LIST, st.module_name, st.other_port);
    SetItemToString(dialog, IDC_COPY_PORT, IDS_END_COPY_PORT_BUTTON);
    st.mode_flags |= MODE_OTHER_PORT;
    show(dialog, IDC_RIGHT_PERMANENT, TRUE);
    show(dialog, IDC_RIGHT_TEMPORARY, TRUE);
    clear_radios(dialog, TRUE);
    UpdateDialogButtons(dialog);
}


void on_command(HWND dialog, UINT16 id, UINT16 code) {
    InstallerState& st = installer();
    // Both selections are read once before the switch, so a case keeps naming the list the user
    // had selected even if the operation itself changes mode_flags.
    const BOOL16 right_selected = (st.mode_flags & MODE_SELECTION_RIGHT) != 0;
    const BOOL16 left_selected = (st.mode_flags & MODE_SELECTION_LEFT) != 0;
    switch (id) {
    case CMD_LOAD_INSTALLED: on_load_installed(dialog); return;
    // While radio_busy is set, the radio cases below ignore their messages; the notification word
    // of this command turns it on (nonzero) or off (zero).
    case CMD_RADIO_BUSY: st.radio_busy = code != 0 ? 1 : 0; return;
    case IDC_LEFT_LIST:
    case IDC_RIGHT_LIST: {
        // The notification arrives unsigned and LBN_ERRSPACE is negative: FFFEh has to be cast to
        // INT16 to compare equal to -2.
        if (static_cast<INT16>(code) == LBN_ERRSPACE) {
            // The result -1 is also what DialogBox returns when a dialog can't be created, so
            // RunDialog shows its out-of-memory box for this case too.
            EndDialog(dialog, -1);
            return;
        }
        if (code != LBN_SELCHANGE) return;
        HGLOBAL list = id == IDC_LEFT_LIST ? st.left_list : st.right_list;
        st.mode_flags = ApplySelection(dialog, static_cast<INT16>(id), st.mode_flags, ShiftCtrlHeld(), list);
        UpdateDialogButtons(dialog);
        return;
    }
    // The button has three meanings: move to the other port, add from the source, or move back
    // from the other port. The tests match those in UpdateDialogButtons, and a press that fits
    // none of them only refreshes the buttons.
    case IDC_MOVE: {
        if (left_selected && st.port_mode) {
            ShowOperationResult(dialog, IDC_LEFT_LIST, TransferFontsBetweenPorts(dialog, TRUE, TRUE),
                                IDS_FONTS_MOVED, TRUE);
        } else if (right_selected && (st.mode_flags & MODE_SOURCE_FONTS)) {
            // The typefaces chosen are noted before the soft fonts leave the list.
            if (IsTypefaceRoad()) MarkSelectedTypefaces(dialog, IDC_RIGHT_LIST);
            INT16 n = InstallSelectedFonts(dialog);
            if (IsTypefaceRoad()) {
                // Installing soft fonts can take entries out of the right list, so the typefaces'
                // positions are linked anew before InstallTypefaces uses them.
                LinkTypefacePositions(st.right_list);
                const INT16 t = InstallTypefaces(dialog);
                if (t > 0) st.typefaces_changed = 1;
                // Both kinds share one status line: 3 soft fonts and 2 typefaces are reported as
                // 5.
                n = static_cast<INT16>(n + t);
            }
            ShowOperationResult(dialog, IDC_RIGHT_LIST, n, IDS_FONTS_ADDED, FALSE);
            // Once the last font has been added the source closes by itself, which also gives the
            // buttons back their usual captions.
            if (SendDlgItemMessage(dialog, IDC_RIGHT_LIST, LB_GETCOUNT, 0, 0) <= 0) close_source(dialog);
        } else if (right_selected && st.port_mode) {
            ShowOperationResult(dialog, IDC_RIGHT_LIST, TransferFontsBetweenPorts(dialog, FALSE, TRUE),
                                IDS_FONTS_MOVED, TRUE);
        }
        UpdateDialogButtons(dialog);
        return;
    }
    case IDC_COPY:
        if (st.port_mode && (left_selected || right_selected)) {
            ShowOperationResult(dialog, right_selected ? IDC_RIGHT_LIST : IDC_LEFT_LIST,
                                TransferFontsBetweenPorts(dialog, left_selected, FALSE), IDS_FONTS_COPIED, TRUE);
            UpdateDialogButtons(dialog);
        }
        return;
    case IDC_DELETE:
        if (left_selected || right_selected) {
            const INT16 list_id = right_selected ? IDC_RIGHT_LIST : IDC_LEFT_LIST;
            ShowOperationResult(dialog, list_id, RemoveFonts(dialog, list_id), IDS_FONTS_REMOVED, TRUE);
            // Set after a removal whatever its count, so InstallSoftFont updates the profile entry
            // and enumerates the fonts at the end.
            st.typefaces_changed = 1;
            UpdateDialogButtons(dialog);
        }
        return;
    case IDC_EDIT_FONTS:
        // Source fonts can't be edited: a selection on the right counts only in port mode.
        if (left_selected || (right_selected && st.port_mode)) {
            const INT16 list_id = right_selected ? IDC_RIGHT_LIST : IDC_LEFT_LIST;
            ShowOperationResult(dialog, list_id, EditFonts(dialog, list_id), IDS_FONTS_EDITED, FALSE);
            UpdateDialogButtons(dialog);
        }
        return;
    case IDC_LEFT_PERMANENT:
    case IDC_LEFT_TEMPORARY:
    case IDC_RIGHT_PERMANENT:
    case IDC_RIGHT_TEMPORARY:
        if (st.radio_busy) return;
        // The comparison picks the list by id, which requires both left radios to be numbered
        // below both right ones.
        SetPermanentState(dialog, static_cast<INT16>(id), id <= IDC_LEFT_TEMPORARY ? st.left_list : st.right_list);
        return;
    case IDC_ADD_FONTS: on_add_fonts(dialog); return;
    case IDC_COPY_PORT: on_copy_port(dialog); return;
    case IDC_ABOUT: RunAboutDialog(dialog); return;
    case IDC_HELP:
        WinHelp(dialog, kHelpFile, HELP_INDEX, 0);
        // Remembered so that on_exit tells the help program to quit only if it was started from
        // here.
        st.help_opened = 1;
        return;
    case IDCANCEL: on_exit(dialog); return;
    default: return;
    }
}

// Walks one NUL-terminated string (or an FFh-and-ordinal) of a template;
// false when it runs past the end.
bool skip_name(const BYTE* t, std::size_t size, std::size_t* at, bool ordinal_allowed) {
    if (*at >= size) return false;
    if (ordinal_allowed && t[*at] == 0xFF) {
        *at += 3;
        return *at <= size;
    }
    while (*at < size && t[*at]) ++*at;
    if (*at >= size) return false;
    ++*at;
    return true;
}

}  // namespace

// The buffer holds a terminated string whenever `size` is positive, empty if the string can't be
// loaded. Callers may therefore use it without looking at the result, as TextOf and
// SetItemToString do.
INT16 LoadText(WORD id, LPSTR buffer, INT16 size) {
    if (size <= 0) return 0;
    buffer[0] = 0;
    const INT16 n = LoadString(installer().language_library, id, buffer, size);
    if (n <= 0) buffer[0] = 0;
    return n > 0 ? n : 0;
}

// Text beyond 299 characters is cut off by the buffer.
std::string TextOf(WORD id) {
    char buffer[300];
    LoadText(id, buffer, sizeof buffer);
    return buffer;
}

void SetItemToString(HWND dialog, INT16 control, WORD id) {
    char text[256];
    LoadText(id, text, sizeof text);
    SetDlgItemText(dialog, control, text);
}

// GetKeyState sets the top bit for a key held down, which makes its INT16 result negative.
BOOL16 ShiftCtrlHeld() { return GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0; }

// Counts from 1 to kMaxChangeCounter and wraps to 1, not 0, because InstallSoftFont returns 0 for
// a run without changes. The sum is formed in 32 bits so that it can't overflow before the test.
void BumpChangeCounter() {
    InstallerState& st = installer();
    INT32 next = static_cast<INT32>(st.change_counter) + 1;
    if (next > kMaxChangeCounter) next = 1;
    st.change_counter = static_cast<INT16>(next);
    st.run_flags |= RUN_CHANGED;
}

// Returns the dialog's own result. A -1, whether from a failed creation or from EndDialog, is
// reported here, so callers needn't show a message of their own.
INT16 RunDialog(HINSTANCE language, WORD template_id, HWND owner, DLGPROC procedure) {
    const INT16 r = DialogBox(language, MAKEINTRESOURCE(template_id), owner, procedure);
    if (r == -1) {
        char text[128], caption[64];
        if (LoadString(language, IDS_NO_DIALOG_MEMORY, text, sizeof text) <= 0) std::strcpy(text, kNoDialogMemory);
        if (LoadString(language, IDS_TITLE, caption, sizeof caption) <= 0) std::strcpy(caption, kTitle);
        // A system-modal box with the hand icon needs hardly any memory, which matters as memory
        // is what has just run out.
        MessageBox(owner, text, caption, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    }
    return r;
}

BOOL16 SpliceDialogClass(const BYTE* t, std::size_t size, LPCSTR from, LPCSTR to, std::vector<BYTE>* out);

// Rebuilds the template in `out`, replacing each control class equal to `from` by `to` and copying
// all else unchanged. The 16-bit template is packed without alignment, so a name of another length
// just shifts what follows: a 3-letter class in place of a 12-letter one shortens it by 9 bytes.
// Each step is checked against `size`; on FALSE, `out` may hold a partial copy and must not be
// used.
BOOL16 SpliceDialogClass(const BYTE* t, std::size_t size, LPCSTR from, LPCSTR to, std::vector<BYTE>* out) {
    // Header: style (4), count (1), x y cx cy (8), menu, class, caption,
    // and with DS_SETFONT a point size and face.
    if (size < 13) return FALSE;
    // The bytes are little-endian: 40h 00h C8h 80h give 80C80040h, which has DS_SETFONT (40h) set.
    // The top byte is widened before its shift, since shifting it as an int could run into the
    // sign bit.
    DWORD style = static_cast<DWORD>(t[0] | t[1] << 8 | t[2] << 16) | static_cast<DWORD>(t[3]) << 24;
    const int count = t[4];
    std::size_t at = 13;
    if (!skip_name(t, size, &at, true) || !skip_name(t, size, &at, false) || !skip_name(t, size, &at, false))
        return FALSE;
    if (style & DS_SETFONT) {
        // Skips the point size; skip_name then rejects an offset that has gone past the end.
        at += 2;
        if (!skip_name(t, size, &at, false)) return FALSE;
    }
    out->assign(t, t + at);
    const std::size_t from_len = std::strlen(from);
    for (int i = 0; i < count; ++i) {
        // x y cx cy id (10), style (4), then the class.
        if (at + 14 > size) return FALSE;
        out->insert(out->end(), t + at, t + at + 14);
        at += 14;
        if (at >= size) return FALSE;
        // A byte with the top bit set is the one-byte code of a predefined class, not the start of
        // a name, and is never replaced.
        if (t[at] & 0x80) {
            out->push_back(t[at++]);
        } else {
            const std::size_t start = at;
            if (!skip_name(t, size, &at, false)) return FALSE;
            // The difference includes the terminator, hence the -1. Comparing lengths first
            // prevents a match on a mere prefix and keeps memcmp inside the name.
            const bool match = at - start - 1 == from_len && std::memcmp(t + start, from, from_len) == 0;
            if (match) {
                out->insert(out->end(), to, to + std::strlen(to) + 1);
            } else {
                out->insert(out->end(), t + start, t + at);
            }
        }
        const std::size_t text_start = at;
        if (!skip_name(t, size, &at, true)) return FALSE;
        if (at >= size) return FALSE;
        // A count byte follows the control's text, then that many bytes of creation data. With a
        // count of 0, extra_end is just past the count byte.
        const std::size_t extra_end = at + 1 + t[at];
        if (extra_end > size) return FALSE;
        out->insert(out->end(), t + text_start, t + extra_end);
        at = extra_end;
    }
    return TRUE;
}

// Without a class name, or if any step of building the private copy fails, the dialog is run from
// the plain template instead.
INT16 RunAboutDialog(HWND owner) {
    InstallerState& st = installer();
    if (!st.about_class[0]) return RunDialog(st.language_library, DLG_ABOUT, owner, &GENERICWNDPROC);
    // The class goes into a private copy of the template; the resource stays
    // as every other user of the library sees it.
    HRSRC found = FindResource(st.language_library, MAKEINTRESOURCE(DLG_ABOUT), rt(module::RT_DIALOG));
    HGLOBAL res = found ? LoadResource(st.language_library, found) : 0;
    const BYTE* bytes = res ? static_cast<const BYTE*>(LockResource(res)) : nullptr;
    std::vector<BYTE> copy;
    const bool ok = bytes && SpliceDialogClass(bytes, SizeofResource(st.language_library, found), kAboutPlaceholder,
                                               st.about_class, &copy);
    // The spliced copy owns its bytes, so the resource can be released before the dialog runs;
    // `bytes` must not be used from here on.
    if (res) FreeResource(res);
    if (!ok) return RunDialog(st.language_library, DLG_ABOUT, owner, &GENERICWNDPROC);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(copy.size()));
    LPVOID p = block ? GlobalLock(block) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        return RunDialog(st.language_library, DLG_ABOUT, owner, &GENERICWNDPROC);
    }
    std::memcpy(p, copy.data(), copy.size());
    GlobalUnlock(block);
    INT16 r = DialogBoxIndirect(st.language_library, block, owner, &GENERICWNDPROC);
    // The block has to live until DialogBoxIndirect returns, and it is freed before the result is
    // examined so that both outcomes release it.
    GlobalFree(block);
    if (r == -1) {
        char text[128], caption[64];
        if (LoadText(IDS_NO_DIALOG_MEMORY, text, sizeof text) <= 0) std::strcpy(text, kNoDialogMemory);
        if (LoadText(IDS_TITLE, caption, sizeof caption) <= 0) std::strcpy(caption, kTitle);
        MessageBox(owner, text, caption, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    }
    return r;
}

// Centres the dialog over the widest window among its parents, or over the screen if it has none,
// and then keeps it on the screen.
void CenterDialog(HWND dialog) {
    HWND widest = 0;
    INT32 widest_width = -1;
    HWND parent = GetParent(dialog);
    HWND walk = parent;
    int levels = 0;
    for (; walk && levels < 32; ++levels) {
        RECT r;
        GetWindowRect(walk, &r);
        // The strict comparison lets the nearer window win when two are equally wide.
        if (r.right - r.left > widest_width) {
            widest_width = r.right - r.left;
            widest = walk;
        }
        walk = GetParent(walk);
    }
    // The limit of 32 guards against a parent chain that doesn't end; the direct parent is used
    // then.
    if (levels >= 32) widest = parent;
    RECT d;
    GetWindowRect(dialog, &d);
    const INT32 w = d.right - d.left, h = d.bottom - d.top;
    const INT32 sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    INT32 ax = 0, ay = 0, aw = sx, ah = sy;
    if (widest) {
        // The client area lies inside the frame's borders, below its caption.
        RECT c, wr;
        GetClientRect(widest, &c);
        GetWindowRect(widest, &wr);
        aw = c.right - c.left, ah = c.bottom - c.top;
        // The side borders are what the window is wider than its client area: 400 against 392
        // gives 4. The top is measured from the bottom edge, because a caption or menu takes an
        // unknown height above the client area.
        const INT32 border = ((wr.right - wr.left) - aw) / 2;
        ax = wr.left + border, ay = wr.bottom - border - ah;
    }
    INT32 x = ax + (aw - w) / 2;
    // Only two fifths of the spare height go above the dialog, so it sits a little over the
    // middle. On a 640 by 480 screen without a parent, a 300 by 200 dialog lands at x 170, y 112.
    INT32 y = ay + (ah - h) * 2 / 5;
    if (x + w > sx) x = sx - w;
    if (y + h > sy) y = sy - h;
    // Tested last, so a dialog larger than the screen keeps its top left corner visible.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    MoveWindow(dialog, x, y, w, h, IsWindowVisible(dialog));
}

// Serves dialogs that need no logic: any command closes them, and its control id becomes the
// result.
BOOL16 GENERICWNDPROC(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) {
    if (message == WM_INITDIALOG) {
        CenterDialog(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        EndDialog(dialog, static_cast<INT16>(wparam));
        return TRUE;
    }
    return FALSE;
}

// Returning nonzero keeps the enumeration going to its end; the fonts themselves are not looked
// at.
INT16 ENUMFUNC(const LOGFONT*, const TEXTMETRIC*, WORD, void*) { return 1; }

// Derives the button states from mode_flags and port_mode alone, so it has to be called after
// either changes. Without a selection all four buttons are disabled.
void UpdateDialogButtons(HWND dialog) {
    const InstallerState& st = installer();
    const BOOL16 left = (st.mode_flags & MODE_SELECTION_LEFT) != 0;
    const BOOL16 right = (st.mode_flags & MODE_SELECTION_RIGHT) != 0;
    // Cartridges and typefaces can be moved, copied or deleted, but a selection containing one
    // can't be edited.
    const BOOL16 special = (st.mode_flags & (MODE_CARTRIDGE_SELECTED | MODE_TYPEFACE_SELECTED)) != 0;
    BOOL16 move = FALSE, copy = FALSE, del = FALSE, edit = FALSE;
    if (left && st.port_mode) {
        move = copy = del = TRUE, edit = !special;
    } else if (left) {
        del = TRUE, edit = !special;
    } else if (right && st.port_mode) {
        move = copy = del = TRUE, edit = !special;
    } else if (right && (st.mode_flags & MODE_SOURCE_FONTS)) {
        move = TRUE;
    }
    enable(dialog, IDC_MOVE, move);
    enable(dialog, IDC_COPY, copy);
    enable(dialog, IDC_DELETE, del);
    enable(dialog, IDC_EDIT_FONTS, edit);
    SetDlgItemText(dialog, feldlex::IDC_ARROW, left && st.port_mode ? "===>" : right ? "<===" : "");
}

// Call it once the list has reached its final state, as it also clears the list's radios and
// disables a list left empty. A count of 0 blanks the status line.
void ShowOperationResult(HWND dialog, INT16 list_id, INT16 count, WORD text_id, BOOL16 add_no_fonts_item) {
    clear_radios(dialog, list_id == IDC_RIGHT_LIST);
    char text[300] = "";
    if (count != 0 && text_id != 0) {
        // FormatInt's result is the offset at which the text is appended: a count of 12 takes 2
        // characters and leaves 298 bytes for LoadText.
        INT16 n = FormatInt(count, text);
        LoadText(text_id, text + n, static_cast<INT16>(sizeof text - n));
    }
    SetDlgItemText(dialog, IDC_STATUS, text);
    if (SendDlgItemMessage(dialog, list_id, LB_GETCOUNT, 0, 0) <= 0) {
        enable(dialog, list_id, FALSE);
        if (add_no_fonts_item) AddNoFontsItem(dialog, list_id);
    }
}

void BeginLongOperation(HWND dialog) {
    InstallerState& st = installer();
    st.run_flags |= RUN_LONG_OPERATION;
    SetItemToString(dialog, IDCANCEL, IDS_CANCEL_BUTTON);
    // Treats the ids from IDC_MOVE to IDC_EDIT_FONTS as one unbroken run. EndLongOperation doesn't
    // enable them again; that is left to UpdateDialogButtons, which knows the selection.
    for (INT16 id = IDC_MOVE; id <= IDC_EDIT_FONTS; ++id) enable(dialog, id, FALSE);
    enable(dialog, IDC_ADD_FONTS, FALSE);
}

// To be called regularly during long work, which must stop when this returns FALSE. Handling the
// queue here is what lets a press on Cancel reach on_exit and clear the flag.
BOOL16 YieldLongOperation(HWND dialog) {
    MSG msg;
    // The flag is tested before each PeekMessage, so no further message is taken from the queue
    // once the user has cancelled.
    while ((installer().run_flags & RUN_LONG_OPERATION) && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return (installer().run_flags & RUN_LONG_OPERATION) != 0;
}

// Also needed after a cancel: on_exit clears only the flag, while the button's caption and Add
// Fonts are restored here.
void EndLongOperation(HWND dialog) {
    InstallerState& st = installer();
    SetItemToString(dialog, IDCANCEL, IDS_EXIT_BUTTON);
    st.run_flags &= static_cast<BYTE>(~RUN_LONG_OPERATION);
    enable(dialog, IDC_ADD_FONTS, TRUE);
}

BOOL16 SFDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam) {
    InstallerState& st = installer();
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        LoadListLabels();
        if (st.cartridge_only) {
            SetItemToString(dialog, IDC_STATUS, IDS_CARTRIDGE_ONLY);
        } else {
            SetDlgItemText(dialog, IDC_STATUS, "");
        }
        for (INT16 id : {IDC_LEFT_LIST, IDC_RIGHT_LIST, IDC_LEFT_PERMANENT, IDC_LEFT_TEMPORARY, IDC_ADD_FONTS,
                         static_cast<INT16>(IDCANCEL)})
            enable(dialog, id, FALSE);
        show(dialog, IDC_RIGHT_PERMANENT, FALSE);
        show(dialog, IDC_RIGHT_TEMPORARY, FALSE);
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
        // Posted, not called, so that WM_INITDIALOG can finish before the loading starts.
        PostMessage(dialog, WM_COMMAND, CMD_LOAD_INSTALLED, 0);
        return TRUE;
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        // This message can arrive before WM_INITDIALOG, which is why InstallSoftFont prepares the
        // metrics before it runs the dialog.
        m->itemHeight = static_cast<UINT16>(list_metrics().item_height);
        return TRUE;
    }
    case WM_DRAWITEM:
        DrawFontListItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
    case WM_COMMAND:
        on_command(dialog, wparam, static_cast<UINT16>(HIWORD(lparam)));
        return TRUE;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off: F063h
        // still counts as SC_CLOSE (F060h).
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            on_exit(dialog);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// Returns 0 if nothing was changed, the code of LoadLzExpand if that fails, and otherwise the new
// change counter. State left by an earlier call is reset first.
INT16 InstallSoftFont(HWND parent, LPCSTR module_name, LPCSTR port, INT16, INT16 change_counter, INT16 printer_type) {
    InstallerState& st = installer();
    // Keeps the data segment in place while the dialog runs; each return path below has to undo
    // it.
    LockSegment(0xFFFF);
    st.change_counter = change_counter;
    st.mode_flags = 0;
    st.run_flags = 0;
    st.left_list = st.right_list = 0;
    st.typefaces_changed = 0;
    st.port_mode = 0;
    st.radio_busy = 0;
    st.help_opened = 0;
    st.about_class[0] = 0;

    const char* module = module_name ? module_name : "";
    // A '%' separates the module name from the about box's class: "DRV%ABOUT" gives module_name
    // "DRV" and about_class "ABOUT". Without one, about_class stays empty and RunAboutDialog uses
    // the plain template.
    const char* cut = std::strchr(module, '%');
    const std::size_t module_len = cut ? static_cast<std::size_t>(cut - module) : std::strlen(module);
    if (cut) copy_cut(st.about_class, cut + 1, 15, sizeof st.about_class);
    copy_cut(st.module_name, module, module_len < 31 ? module_len : 31, sizeof st.module_name);
    copy_cut(st.port, port ? port : "", 127, sizeof st.port);
    copy_cut(st.caption_port, port ? port : "", 127, sizeof st.caption_port);
    st.printer_type = printer_type;
    st.cartridge_only = 0;
    // The flag is moved into cartridge_only and the type itself becomes 0, so later code doesn't
    // meet the flag as a printer type.
    if (printer_type & kCartridgeOnlyType) {
        st.printer_type = 0;
        st.cartridge_only = 1;
    }
    // Built from the stored, possibly shortened names, so it has to follow the copies above.
    MakeSectionName(st.module_name, st.port, st.section, sizeof st.section);

    const INT16 lz = LoadLzExpand();
    if (lz != 0) {
        UnlockSegment(0xFFFF);
        return lz;
    }
    PrepareListMetrics(parent);
    RunDialog(st.language_library, DLG_MAIN, parent, &SFDLGFN);
    // The dialog may have ended at once (no room in a list): what it held goes.
    free_everything();
    FreeListMetrics();
    FreeLzExpand();

    if (st.typefaces_changed) {
        char value[8];
        GetProfileString("Intellifont", "FontSumUpdt", "", value, sizeof value);
        // Written only if the entry isn't already "1", which spares a needless change to the
        // profile.
        if (std::strcmp(value, "1") != 0) WriteProfileString("Intellifont", "FontSumUpdt", "1");
        HDC dc = GetDC(parent);
        EnumFonts(dc, nullptr, &ENUMFUNC, nullptr);
        ReleaseDC(parent, dc);
    }
    UnlockSegment(0xFFFF);
    if (!(st.run_flags & RUN_CHANGED)) return 0;
    // A changed run must not return 0, so a counter that isn't positive is reported as 1.
    return st.change_counter > 0 ? st.change_counter : 1;
}

}  // namespace feldrano
