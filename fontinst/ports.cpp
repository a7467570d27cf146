// Copy Fonts to New Port: the other port chosen in dialog 5, and the
// selected fonts moved or copied between the two ports' lists and sections.
#include <cstring>
#include <string>
#include <vector>

#include "fontinst/addfonts.h"
#include "fontinst/fontlist.h"
#include "fontinst/installfonts.h"
#include "fontinst/records.h"
#include "fontinst/roads.h"
#include "fontinst/utils.h"
#include "fontinst/winikeys.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace feldrano {

using namespace feldlex;

namespace {

// The list offered stops growing at this many ports, which also keeps each index well inside the
// INT16 of g_chosen.
constexpr std::size_t kMaxPortsOffered = 64;
constexpr WORD kMaxListFonts = 500;

// The port as the section-name rule forms it: up to its first '.', without
// one trailing ':'.
std::string port_part(const std::string& port) {
    // Without a '.', find gives npos and substr keeps the whole text. "LPT1:" and "LPT1.DOS" both
    // come out as "LPT1", so two spellings of one port compare equal.
    std::string p = port.substr(0, port.find('.'));
    if (!p.empty() && p.back() == ':') p.pop_back();
    return p;
}

// Borrowed from ChooseOtherPort, whose local vector it points to. It is set only while the dialog
// runs, and g_chosen is an index into that vector, or -1 for no choice.
std::vector<std::string>* g_ports = nullptr;
INT16 g_chosen = -1;

// A negative id goes to FormatFontKeyName as a flag and a positive number: -101 is passed as true
// and 101, while 7 is passed as false and 7.
std::string key_name(INT16 id) {
    char key[40];
    FormatFontKeyName(id < 0, static_cast<INT16>(id < 0 ? -id : id), key, sizeof key);
    return key;
}

}  // namespace

// Dialog procedure for the port list. It ends with IDOK after storing the choice in g_chosen, with
// IDCANCEL, or with -1 when the list box runs out of memory; ChooseOtherPort takes anything but
// IDOK as no choice.
BOOL16 COPYDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        if (g_ports) {
            for (const std::string& p : *g_ports)
                if (SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.c_str())) ==
                    LB_ERRSPACE) {
                    EndDialog(dialog, -1);
                    return TRUE;
                }
        }
        SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_SETCURSEL, 0, 0);
        EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
        return TRUE;
    case WM_COMMAND: {
        const UINT16 code = static_cast<UINT16>(HIWORD(lparam));
        // Shared by the OK button and a double click. With no row selected it returns early and
        // the dialog stays open.
        auto choose = [&] {
            const INT16 at = static_cast<INT16>(SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_GETCURSEL, 0, 0));
            if (at < 0) return;
            char text[128] = "";
            SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_GETTEXT, static_cast<UINT16>(at), reinterpret_cast<LPARAM>(text));
            g_chosen = -1;
            // The row is matched by its text and not by its position, so the result does not
            // depend on the order in which the list box keeps its rows.
            for (std::size_t i = 0; g_ports && i < g_ports->size(); ++i)
                if ((*g_ports)[i] == text) g_chosen = static_cast<INT16>(i);
            EndDialog(dialog, IDOK);
        };
        if (wparam == IDC_PORT_LIST) {
            // The notification code arrives as an unsigned word, while LBN_ERRSPACE is negative;
            // without the cast the two would never compare equal.
            if (static_cast<INT16>(code) == LBN_ERRSPACE) EndDialog(dialog, -1);
            if (code == LBN_SELCHANGE)
                EnableWindow(GetDlgItem(dialog, IDOK),
                             SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_GETCURSEL, 0, 0) >= 0);
            if (code == LBN_DBLCLK) choose();
            return TRUE;
        }
        if (wparam == IDOK) {
            choose();
            return TRUE;
        }
        if (wparam == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

// Fills `port` only on success; once the arguments are accepted, every failure leaves it an empty
// string. The text is copied as the profile spells it, not in its port_part form.
BOOL16 ChooseOtherPort(HWND dialog, LPSTR port, INT16 size) {
    if (!port || size <= 0) return FALSE;
    port[0] = 0;
    InstallerState& st = installer();
    const std::string ports_section = TextOf(IDS_SECTION_PORTS);
    std::vector<char> names(1024);
    for (;;) {
        // A null key asks for all key names in the section, as a list of strings closed by an
        // empty one. A full buffer is reported as its size less 2, so 1022 of 1024 means the list
        // may be cut, and the buffer doubles up to 16384 bytes.
        const INT16 n = GetProfileString(ports_section.c_str(), nullptr, "", names.data(), static_cast<INT16>(names.size()));
        if (n < static_cast<INT16>(names.size()) - 2 || names.size() >= 16384) break;
        names.resize(names.size() * 2);
    }
    const std::string current = port_part(st.port);
    std::vector<std::string> offered;
    // Comparing port_part leaves out other spellings of the current port, which would lead to the
    // same section as source and target.
    for (const char* p = names.data(); *p && offered.size() < kMaxPortsOffered; p += std::strlen(p) + 1)
        if (lstrcmpi(port_part(p).c_str(), current.c_str()) != 0) offered.emplace_back(p);
    if (offered.empty()) {
        MessageBox(dialog, TextOf(IDS_NO_OTHER_PORTS).c_str(), TextOf(IDS_CANNOT_COPY_PORTS).c_str(),
                   MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    g_ports = &offered;
    g_chosen = -1;
    const INT16 r = RunDialog(st.language_library, DLG_COPY_PORT, dialog, COPYDLGFN);
    g_ports = nullptr;
    if (r != IDOK || g_chosen < 0) return FALSE;
    const std::string& chosen = offered[static_cast<std::size_t>(g_chosen)];
    // A name that does not fit is refused whole, since a shortened port name would point to
    // another section.
    if (chosen.size() + 1 > static_cast<std::size_t>(size)) return FALSE;
    std::memcpy(port, chosen.c_str(), chosen.size() + 1);
    return TRUE;
}

// Transfers the selected fonts from one list to the other and returns how many were completed.
// Left belongs to st.port and right to st.other_port. For each font the target key is written,
// then the target list is changed, and a move removes the source last.
INT16 TransferFontsBetweenPorts(HWND dialog, BOOL16 to_other_port, BOOL16 move) {
    InstallerState& st = installer();
    const INT16 source_id = to_other_port ? IDC_LEFT_LIST : IDC_RIGHT_LIST;
    const INT16 target_id = to_other_port ? IDC_RIGHT_LIST : IDC_LEFT_LIST;
    // These are references into the installer state, so a new handle assigned to `target` after an
    // insertion is seen by all later users of that list.
    HGLOBAL& source = to_other_port ? st.left_list : st.right_list;
    HGLOBAL& target = to_other_port ? st.right_list : st.left_list;
    char source_section[64], target_section[64];
    if (MakeSectionName(st.module_name, to_other_port ? st.port : st.other_port, source_section,
                        sizeof source_section) <= 0 ||
        MakeSectionName(st.module_name, to_other_port ? st.other_port : st.port, target_section,
                        sizeof target_section) <= 0)
        return 0;
    for (INT16 id : {source_id, target_id}) {
        SendDlgItemMessage(dialog, id, WM_SETREDRAW, FALSE, 0);
        SendDlgItemMessage(dialog, id, LB_SETTOPINDEX, 0, 0);
    }
    SendDlgItemMessage(dialog, target_id, LB_SETSEL, FALSE, -1);
    const HCURSOR old = SetCursor(LoadCursor(0, win::IDC_WAIT));
    // Stepping through the buttons by number relies on their four ids being consecutive.
    for (INT16 id = IDC_LEFT_PERMANENT; id <= IDC_RIGHT_TEMPORARY; ++id) EnableWindow(GetDlgItem(dialog, id), FALSE);
    BeginLongOperation(dialog);
    const std::string prefix = TextOf(move ? IDS_MOVING : IDS_COPYING);
    // Kept outside the loop and passed by address, so whatever AskReplace stores here lasts for
    // the whole transfer.
    INT16 replace = -1;
    INT16 done = 0;
    bool cancelled = false;
    // The count is read again on each pass because a move shortens the source. After row 3 is
    // moved, the old row 4 is row 3, so `i` advances only when the row stays.
    for (INT16 i = 0; i < static_cast<INT16>(FontListCount(source)) && !cancelled;) {
        FontListEntry e{};
        if (SendDlgItemMessage(dialog, source_id, LB_GETSEL, static_cast<UINT16>(i), 0) <= 0 || !FontListEntryAt(source, i, &e)) {
            ++i;
            continue;
        }
        SendDlgItemMessage(dialog, source_id, LB_SETSEL, FALSE, i);
        if (e.flags & ENTRY_TYPEFACE) {
            ++i;
            continue;
        }
        char text[256];
        FormatFontListText(text, sizeof text, TextForm::List, e, e.record);
        SetDlgItemText(dialog, IDC_STATUS, (prefix + text).c_str());
        char buffer[256];
        // The same font listed on both ports is one shared record.
        INT16 same = -1;
        for (INT16 t = 0; t < static_cast<INT16>(FontListCount(target)) && same < 0; ++t) {
            FontListEntry other{};
            if (FontListEntryAt(target, t, &other) && other.record == e.record) same = t;
        }
        // Files are compared only if no target entry has the same record number. Either kind of
        // match leads to replacing that entry instead of adding a second one.
        if (same < 0) same = FindSameFiles(target, e.record, buffer, sizeof buffer);
        char file0[128] = "", file1[128] = "";
        const bool has_download = GetRecordPath(e.record, 0, file0, sizeof file0) != 0;
        GetRecordPath(e.record, 1, file1, sizeof file1);
        const bool cartridge = (e.flags & ENTRY_CARTRIDGE) != 0 || e.font_id < 0;
        // A font with a download file gets no permanent flag, and one without it does; cartridges
        // are marked permanent in both cases. A negative id counts as a cartridge even if its flag
        // is not set.
        const BYTE flags = cartridge ? ENTRY_PERMANENT | ENTRY_CARTRIDGE : (has_download ? 0 : ENTRY_PERMANENT);
        INT16 id = 0;
        if (same >= 0) {
            if (!AskReplace(dialog, &replace)) {
                ++i;
                continue;
            }
            FontListEntry old{};
            FontListEntryAt(target, same, &old);
            // Reusing the id of the matched entry makes the write below go to its existing key.
            id = old.font_id;
        } else {
            if (FontListCount(target) >= kMaxListFonts) {
                ShowFontLimit(dialog);
                break;
            }
            const INT16 n = NextFontId(target);
            if (n < 0) break;
            // Cartridge ids are kept in the negative range below -99: a next id of 1 becomes -101.
            id = cartridge ? static_cast<INT16>(-(n + 100)) : n;
        }
        // The target key first: a failed write must not lose the font from
        // both ports.
        if (!WriteFontKey(target_section, id, file1, file0, FALSE)) {
            ++i;
            continue;
        }
        AddFontReference(e.record);  // the target entry's holder
        if (same >= 0) {
            ReplaceFontListItem(dialog, target, target_id, same, e.record, flags, text, sizeof text);
        } else {
            // Rows and list entries are addressed by the same index, so the first entry has to go
            // into an empty list box.
            if (FontListCount(target) == 0) SendDlgItemMessage(dialog, target_id, LB_RESETCONTENT, 0, 0);
            HGLOBAL grown = InsertFontListItem(dialog, target, target_id, id, e.record, flags, text, sizeof text, nullptr);
            if (!grown) {
                ReleaseFontRecord(e.record);
                target = 0;
                cancelled = true;
                break;
            }
            target = grown;
        }
        if (move) {
            // The source key is named after the source entry's id, as the target may have given
            // the font a different one.
            DeleteKeyIfSet(source_section, key_name(e.font_id).c_str());
            // A permanent font's path key goes with it.
            if (file1[0]) DeleteKeyIfSet(source_section, file1);
            DeleteFontListItem(dialog, source, source_id, i);
            // Gives up the source entry's hold. The target's was added earlier, so a use count of
            // 1 goes to 2 and back to 1 and the record is never freed in between.
            ReleaseFontRecord(e.record);
        } else {
            ++i;
        }
        ++done;
        // Cancelling takes effect between fonts, so the font in hand is finished in both lists and
        // sections.
        if (!YieldLongOperation(dialog)) cancelled = true;
    }
    for (INT16 id : {source_id, target_id}) {
        SendDlgItemMessage(dialog, id, WM_SETREDRAW, TRUE, 0);
        SendDlgItemMessage(dialog, id, LB_SETTOPINDEX, 0, 0);
        InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
    }
    SetCursor(old ? old : LoadCursor(0, win::IDC_ARROW));
    EndLongOperation(dialog);
    BumpChangeCounter();
    // A copy changes one port's section and a move changes two, so a move raises the counter
    // twice.
    if (move) BumpChangeCounter();
    return done;
}

}  // namespace feldrano
