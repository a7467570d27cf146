// The font step: the target directory, the choice of fonts with the space
// they need, the not-enough-space dialog and the drive change, then the
// copy of the chosen fonts.
#include "install/installer/installer.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/dialog/dialog.h"
#include "platform/include/winres.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/wsprintf.h"

namespace installer {
// FontStep leads through two dialogs and then fills the copy list. Direc_Set hands the entered
// path to ValidateFontPath, which alone settles s.font_path; FONT_Set leaves the chosen names in
// g_choice once CheckFontSpace agrees. If space is short, Enough_Size can open Change_Drv, which
// goes through ValidateFontPath again before the check is repeated. Sizes are in units of 1000
// bytes, and the font drive and the Windows drive are counted apart. The chosen fonts' INF lines
// finally become records in s.reader.files for CopyFileList.
inline namespace KIT_INSTALLER_NS {

namespace {

constexpr WORD kExit = 118;

// Set when the directory dialog starts and compared on OK, to tell whether the user kept the
// proposal.
std::string g_proposal;
std::string g_choice;  // the chosen fonts, joined by ',', blanks as '_'

// Empty parts are dropped, so "a,,b" gives two parts and later ones move up.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(list);
    while (std::getline(in, part, ','))
        if (!part.empty()) out.push_back(part);
    return out;
}

// The INF writes font names with '_' where the list box shows blanks. The same function converts
// both ways.
std::string Blanks(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// Clearing bit 0x20 makes the letter upper case, so 'c' and 'C' compare equal. An empty path
// counts as drive C.
char DriveOf(const std::string& path) { return static_cast<char>(path.empty() ? 'C' : path[0] & ~0x20); }

long FreeKilobytesTimes1000(char drive) {
    // DOS numbers the drives from 1 for A. It answers with sectors per cluster in ax, free
    // clusters in bx and bytes per sector in cx; 0xFFFF in ax means an invalid drive.
    const dos::DiskFree f = dos::get_disk_free(static_cast<BYTE>(drive - 'A' + 1));
    if (f.ax == 0xFFFF) return -1;
    // The result is in bytes: 1000 clusters of 8 sectors of 512 bytes give 4096000, which
    // Thousands shows as "4096". The product is formed in 64 bits and capped, so a large disk
    // doesn't turn negative.
    return static_cast<long>(std::min<std::uint64_t>(std::uint64_t{f.bx} * f.ax * f.cx, 0x7FFFFFFF));
}

// The error value -1 is shown as "0" as well.
std::string Thousands(long bytes) { return bytes < 1000 ? std::string("0") : std::to_string(bytes / 1000); }

}  // namespace

// Returns 1 with the completed path in s.font_path, or 0 with s.font_path as it was. The checks
// run from cheap to lasting: form of the path, room on the disk, and only then the creation of
// directories.
int ValidateFontPath(HWND dialog, const std::string& entered) {
    Installer& s = I();
    std::string path = entered;
    while (!path.empty() && path.back() == ' ') path.pop_back();
    // Incomplete entries are completed: with Windows in "C:\WINDOWS", "\FONTS" becomes "C:\FONTS",
    // while "FONTS" goes below the system directory. Nothing entered means the system directory
    // itself. Trailing backslashes are removed, but not the one of "C:\".
    if (path.empty()) path = s.system_dir;
    else if (path[0] == '\\') path = s.windows_dir.substr(0, 2) + path;
    else if (path.size() < 2 || path[1] != ':') path = s.system_dir + "\\" + path;
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    // Shows the completed path, not the text as entered, and supplies the 0 to return.
    const auto bad = [&] {
        Box(dialog, LoadLangString(kTxtNoDir) + LoadLangString(kTxtFullPath) + path, kTxtCaption, MB_OK | MB_ICONSTOP);
        return 0;
    };
    // The path must name a directory below a drive's root, with plain parts.
    if (path.size() < 4 || path[2] != '\\' || path.size() > 127 || path.find("..") != std::string::npos) return bad();
    const auto parsed = dospath::parse(path);
    if (parsed.error != 0) return bad();
    // The write test goes to the deepest directory that exists already.
    std::string existing = path;
    // Climbs until a directory exists: for "C:\A\B\C" with only "C:\A" present it stops there. It
    // also stops at a drive's root.
    while (existing.size() > 3) {
        const auto r = dospath::resolve(existing);
        if (r.error == 0 && r.exists && r.is_dir) break;
        existing = DirectoryOf(existing);
    }
    // CheckDiskSpace has no parameter for a path or an amount, so both are replaced in the shared
    // object for this one call. They are put back before any return, or a failed test would leave
    // the trial values behind.
    const std::string keep = s.font_path, keep_kb = s.needed_kb;
    s.font_path = existing;
    s.needed_kb = "1";
    const int room = CheckDiskSpace(dialog, true, 1);
    s.needed_kb = keep_kb;
    s.font_path = keep;
    if (!room) return 0;
    // Comes after the test for room, so a full disk gets no new directories.
    if (!CreatePathDirectories(dialog, path)) return bad();
    s.font_path = path;
    return 1;
}

namespace {

BOOL16 Direc_Set(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    Installer& s = I();
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            HookF3(dlg);
            // ZANDRIS proposes the font path of the private INI.
            g_proposal = kProposeFontPath ? s.font_path : s.windows_dir + "\\FONTS";
            SetWindowText(dlg, LoadLangString(217).c_str());
            SetDlgItemText(dlg, 131, LoadLangString(194).c_str());
            SetDlgItemText(dlg, 132, LoadLangString(195).c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(kTxtOk).c_str());
            SetDlgItemText(dlg, kExit, LoadLangString(kTxtCancel).c_str());
            // The limit of 260 fits the 262-byte buffer that OK reads into, with its terminator.
            SendDlgItemMessage(dlg, 117, EM_LIMITTEXT, 260, 0);
            SetDlgItemText(dlg, 117, g_proposal.c_str());
            return TRUE;
        case WM_COMMAND:
            if (wParam == 117 && HIWORD(lParam) == EN_CHANGE) {
                // OK is available only while the field holds some text.
                EnableWindow(GetDlgItem(dlg, IDOK), GetWindowTextLength(GetDlgItem(dlg, 117)) > 0);
                return TRUE;
            }
            if (wParam == IDOK) {
                char text[262] = {};
                GetDlgItemText(dlg, 117, text, sizeof text);
                // A rejected path leaves the dialog open for another try.
                if (ValidateFontPath(dlg, text)) {
                    // Compares the text as entered, ignoring case, with the proposal. Another
                    // spelling of the same directory therefore doesn't count as the default.
                    s.default_font_dir = lstrcmpi(text, g_proposal.c_str()) == 0;
                    UnhookF3();
                    EndDialog(dlg, 1);
                }
                return TRUE;
            }
            if (wParam == kExit || wParam == IDCANCEL) {
                if (ConfirmCancel(dlg) == IDYES) {
                    UnhookF3();
                    EndDialog(dlg, 0);
                }
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

BOOL16 Change_Drv(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            SetWindowText(dlg, LoadLangString(kTxtCaption).c_str());
            SetDlgItemText(dlg, 139, LoadLangString(195).c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(kTxtOk).c_str());
            SetDlgItemText(dlg, IDCANCEL, LoadLangString(kTxtCancel).c_str());
            SetDlgItemText(dlg, 117, I().font_path.c_str());
            // Selects the whole path, so that typing replaces it.
            SendDlgItemMessage(dlg, 117, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
            return TRUE;
        case WM_COMMAND:
            if (wParam == IDOK) {
                char text[262] = {};
                GetDlgItemText(dlg, 117, text, sizeof text);
                // The result 1 means that s.font_path already holds the new directory.
                if (ValidateFontPath(dlg, text)) EndDialog(dlg, 1);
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

BOOL16 Enough_Size(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            PlaceDialog(dlg);
            SetWindowText(dlg, LoadLangString(kTxtCaption).c_str());
            for (WORD k = 0; k < 5; ++k) SetDlgItemText(dlg, static_cast<INT16>(140 + k), LoadLangString(static_cast<WORD>(204 + k)).c_str());
            SetDlgItemText(dlg, 2, LoadLangString(209).c_str());
            SetDlgItemText(dlg, 1, LoadLangString(210).c_str());
            SetDlgItemText(dlg, kExit, LoadLangString(202).c_str());
            return TRUE;
        case WM_COMMAND:
            // Escape sends IDCANCEL, whose value is 2, so it also leads back to the font list.
            if (wParam == 2) {
                EndDialog(dlg, 2);
                return TRUE;
            }
            if (wParam == 1) {
                // Only a path that was accepted is stored and ends this dialog with 1. After a
                // cancelled change the user still has the choices here.
                if (DialogBox(I().instance, "CHANGE", dlg, &Change_Drv) == 1) {
                    WritePrivateProfileString("Install", "FontPath", I().font_path.c_str(), I().private_ini.c_str());
                    EndDialog(dlg, 1);
                }
                return TRUE;
            }
            if (wParam == kExit || wParam == IDCANCEL) {
                if (ConfirmCancel(dlg) == IDYES) EndDialog(dlg, 0);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

// Gives the names with '_' again, because they serve as keys in NEEDED.SPACE and as the first part
// of the section names.
std::vector<std::string> SelectedFonts(HWND dlg) {
    std::vector<std::string> out;
    const auto n = static_cast<int>(SendDlgItemMessage(dlg, 110, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        if (SendDlgItemMessage(dlg, 110, LB_GETSEL, static_cast<UINT16>(i), 0) <= 0) continue;
        char text[128] = {};
        SendDlgItemMessage(dlg, 110, LB_GETTEXT, static_cast<UINT16>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(Blanks(text, ' ', '_'));
    }
    return out;
}

void ShowFontFigures(HWND dlg) {
    Installer& s = I();
    const char font_drive = DriveOf(s.font_path), win_drive = DriveOf(s.windows_dir);
    SetDlgItemText(dlg, 127, (std::string(1, font_drive) + ":").c_str());
    SetDlgItemText(dlg, 125, Thousands(FreeKilobytesTimes1000(font_drive)).c_str());
    const FontSpace need = ComputeFontSpace(SelectedFonts(dlg));
    // Two drives get a line each; on a shared drive both needs are added up in the one field.
    if (font_drive != win_drive) {
        SetDlgItemText(dlg, 128, (std::string(1, win_drive) + ":").c_str());
        SetDlgItemText(dlg, 126, Thousands(FreeKilobytesTimes1000(win_drive)).c_str());
        SetDlgItemText(dlg, 129, "K");
        SetDlgItemText(dlg, 130, "K");
        SetDlgItemText(dlg, 112, std::to_string(need.font_drive).c_str());
        SetDlgItemText(dlg, 113, std::to_string(need.windows_drive).c_str());
    } else {
        SetDlgItemText(dlg, 112, std::to_string(need.font_drive + need.windows_drive).c_str());
    }
    // OK needs a selection with a known size; a total of zero disables it.
    EnableWindow(GetDlgItem(dlg, IDOK), need.font_drive + need.windows_drive > 0);
}

BOOL16 FONT_Set(HWND dlg, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    Installer& s = I();
    switch (msg) {
        case WM_INITDIALOG: {
            PlaceDialog(dlg);
            HookF3(dlg);
            SetWindowText(dlg, LoadLangString(kTxtCaption).c_str());
            for (WORD k = 0; k < 5; ++k) SetDlgItemText(dlg, static_cast<INT16>(133 + k), LoadLangString(static_cast<WORD>(196 + k)).c_str());
            SetDlgItemText(dlg, IDOK, LoadLangString(201).c_str());
            SetDlgItemText(dlg, kExit, LoadLangString(202).c_str());
            SetDlgItemText(dlg, 111, LoadLangString(203).c_str());
            std::string list;
            setupinf::FindInfKeyValue(s.inf_text, "TRUETYPEFONTS", "FONTLIST", list);
            for (const auto& f : Split(list))
                SendDlgItemMessage(dlg, 110, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Blanks(f, '_', ' ').c_str()));
            // The index -1 selects every font in the list.
            SendDlgItemMessage(dlg, 110, LB_SETSEL, 1, -1);
            // Reads the selection, so it has to follow the line above.
            ShowFontFigures(dlg);
            return TRUE;
        }
        case WM_COMMAND:
            if (wParam == 110 && HIWORD(lParam) == LBN_SELCHANGE) {
                ShowFontFigures(dlg);
                return TRUE;
            }
            if (wParam == 111) {
                std::string text;
                for (WORD id = kTxtHelpFirst; id <= kTxtHelpLast; ++id) text += LoadLangString(id);
                Box(dlg, text, kTxtCaption, MB_OK | MB_TASKMODAL);
                return TRUE;
            }
            if (wParam == IDOK) {
                // Answer 1 from the space dialog means a new font path, and the check starts again
                // with it. Answer 0 ends the font dialog, and 2 keeps it open for a smaller
                // selection.
                for (;;) {
                    if (CheckFontSpace(dlg)) {
                        std::string joined;
                        for (const auto& f : SelectedFonts(dlg)) joined += (joined.empty() ? "" : ",") + f;
                        g_choice = joined;
                        UnhookF3();
                        EndDialog(dlg, 1);
                        return TRUE;
                    }
                    const INT16 r = DialogBox(s.instance, "KEIKOKU", dlg, &Enough_Size);
                    if (r == 0) {
                        UnhookF3();
                        EndDialog(dlg, 0);
                        return TRUE;
                    }
                    // The font path may be on another drive now, so the figures are renewed before
                    // the list is used again.
                    ShowFontFigures(dlg);
                    if (r == 2) return TRUE;  // back to the list
                }
            }
            if (wParam == kExit || wParam == IDCANCEL) {
                if (ConfirmCancel(dlg) == IDYES) {
                    UnhookF3();
                    EndDialog(dlg, 0);
                }
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

// An entry reads size, kind and perhaps a second size. Kind 0 puts the size on the font drive and
// kind 1 on the Windows drive; "120,2,30" needs 120 on the font drive and 30 on the Windows drive.
// A missing kind counts as 0. Fonts without an entry and unknown kinds add nothing.
FontSpace ComputeFontSpace(const std::vector<std::string>& fonts) {
    Installer& s = I();
    FontSpace need;
    for (const auto& f : fonts) {
        std::string value;
        if (!setupinf::FindInfKeyValue(s.inf_text, "NEEDED.SPACE", f.c_str(), value)) continue;
        const auto parts = Split(value + ",");
        // A part that is absent or has no leading number counts as 0.
        auto num = [&](std::size_t k) { return k < parts.size() ? std::strtol(parts[k].c_str(), nullptr, 10) : 0L; };
        const std::string kind = parts.size() > 1 ? parts[1] : "0";
        if (kind == "0") need.font_drive += num(0);
        else if (kind == "1") need.windows_drive += num(0);
        else if (kind == "2") {
            need.font_drive += num(0);
            need.windows_drive += num(2);
        }
    }
    return need;
}

int CheckFontSpace(HWND dlg) {
    Installer& s = I();
    const FontSpace need = ComputeFontSpace(SelectedFonts(dlg));
    const char font_drive = DriveOf(s.font_path), win_drive = DriveOf(s.windows_dir);
    const long font_free = FreeKilobytesTimes1000(font_drive);
    // On a shared drive the sum must fit: needs of 200 and 50 take 250000 free bytes. An
    // unreadable drive reports -1 and so fails even if nothing is needed.
    if (font_drive == win_drive) return font_free - 1000L * (need.font_drive + need.windows_drive) >= 0;
    return font_free - 1000L * need.font_drive >= 0 && FreeKilobytesTimes1000(win_drive) - 1000L * need.windows_drive >= 0;
}

void FontStep(HWND hwnd) {
    Installer& s = I();
    if (!s.fonts_offered) return;
    MakeCurrent(s.inf_text);
    if (Box(hwnd, LoadLangString(kTxtAskFonts), kTxtQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (DialogBox(s.instance, "DIRECTORY", hwnd, &Direc_Set) != 1) return;
    // The path is stored as soon as it is accepted, even if the font dialog is then cancelled.
    WritePrivateProfileString("Install", "FontPath", s.font_path.c_str(), s.private_ini.c_str());
    if (DialogBox(s.instance, "FONT", hwnd, &FONT_Set) != 1) return;

    // The records: per chosen font, each field of its lines from 1 on.
    std::vector<setupinf::CopyFileRecord> records;
    // Starting the wrong way round lets the first font file set both limits. If there is none, low
    // stays above high and the loop over the disks doesn't run.
    char low = '9', high = '1';
    for (const auto& font : Split(g_choice)) {
        for (LPSTR line = setupinf::FindInfSection(s.inf_text, (font + ".TrueType").c_str()); line;
             line = setupinf::NextInfLine(line)) {
            for (int n = 1;; ++n) {
                std::string f;
                // Fields look like "2:NAME", with the disk digit first. The first field of another
                // form ends the line, which is also how the loop stops.
                if (!setupinf::InfField(line, n, f) || f.size() < 3 || f[1] != ':') break;
                setupinf::CopyFileRecord r{};
                if (f[0] >= '1' && f[0] <= '9') {
                    if (!setupinf::IsPlainFileName(f.c_str() + 2)) break;
                    r.bType = static_cast<BYTE>(setupinf::kTypeTrueType);
                    low = std::min(low, f[0]);
                    high = std::max(high, f[0]);
                } else if (f[0] == '0') {
                    // A field for disk 0 becomes a skip record belonging to the font file before
                    // it. One with '=' ends the line.
                    if (f.find('=') != std::string::npos) break;
                    r.bType = static_cast<BYTE>(setupinf::kTypeSkip);
                } else {
                    break;
                }
                r.cDisk = f[0];
                r.cColon = ':';
                lstrcpyn(r.szName, f.c_str() + 2, sizeof r.szName);
                records.push_back(r);
            }
        }
    }
    auto& files = s.reader.files;
    std::size_t out = 0;
    // Sorts by disk, so the files of one disk stand together, and keeps the INF order within a
    // disk. A skip record moves along with its font: 2:A, 0:B, 1:C becomes 1:C, 2:A, 0:B. The
    // limit of out + 1 leaves room for both records of such a pair.
    for (char d = low; d <= high; ++d)
        for (std::size_t i = 0; i < records.size() && out + 1 < files.size(); ++i)
            if (setupinf::record_type(records[i]) == setupinf::kTypeTrueType && records[i].cDisk == d) {
                files[out++] = records[i];
                if (i + 1 < records.size() && setupinf::record_type(records[i + 1]) == setupinf::kTypeSkip)
                    files[out++] = records[i + 1];
            }
    // Clears what an earlier list left behind, so that only font records remain to be copied.
    for (std::size_t i = out; i < files.size(); ++i) files[i] = {};
    // A restart that is already due must not be lost, so kRestart is kept.
    if (s.state != kRestart) s.state = kInstalled;
    OpenCopyProgress(hwnd);
    // A failed copy sets state 1 itself; a cancelled disk or font question
    // only ends the fonts, the driver installed before stays installed.
    CopyFileList(hwnd, true);
    CloseCopyProgress(hwnd);
    // Tells all top-level windows that the fonts have changed. It is sent however the copy ended,
    // since some fonts may have been installed by then.
    SendMessage(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
