// Installing the selected source fonts: disk by disk, each font's files
// copied (expanded) into the soft-font directory, its PFM built when the
// source has none, its screen font put into Windows, its key written, and
// the entry moved from the source list to the port's list.
#include "fontinst/installfonts.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fontinst/addfonts.h"
#include "fontinst/autofont.h"
#include "fontinst/download_pfm.h"
#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "fontinst/records.h"
#include "fontinst/roads.h"
#include "fontinst/utils.h"
#include "fontinst/winikeys.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"
#include "platform/module/module.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace feldrano {

using namespace feldlex;

namespace {

// The limit on the port's list. install_one tests it before it looks for an entry with the same
// files, so at 500 entries a replacement is turned away as well.
constexpr WORD kMaxInstalledFonts = 500;
// This is both the buffer size and the size asked of each read. CopyFontFile takes a shorter read
// as the end of the file, so the two must stay equal.
constexpr DWORD kCopyBlock = 1024;

// The result points into `path`, so it lives as long as that text does. "A:\PCL\TR10.SFP" gives
// "TR10.SFP", a bare name gives itself, and a path ending in a separator gives an empty text.
LPCSTR name_of(LPCSTR path) {
    LPCSTR name = path;
    for (LPCSTR p = path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    return name;
}

// The separator stays on, so a file name can be appended directly: "C:\WIN\A.DLL" gives "C:\WIN\"
// and "C:A.DLL" gives "C:". A bare name gives an empty text.
std::string directory_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Whether two DOS paths name one file: the same text, or the same host entry
// under another spelling (a copy onto itself would empty the source).
bool same_file(const std::string& a, const std::string& b) {
    if (lstrcmpi(a.c_str(), b.c_str()) == 0) return true;
    const dospath::Resolved ra = dospath::resolve(a), rb = dospath::resolve(b);
    // A target that does not exist yet cannot be the source, so a path that fails to resolve or is
    // absent counts as a different file.
    if (ra.error != 0 || rb.error != 0 || !ra.exists || !rb.exists) return false;
    std::error_code ec;
    // The overload with `ec` reports a host error instead of throwing; an error then counts as
    // "not the same file".
    return std::filesystem::equivalent(ra.host, rb.host, ec) && !ec;
}

INT16 ok_cancel(HWND dialog, WORD caption, const std::string& text, UINT16 icon = MB_ICONEXCLAMATION) {
    return MessageBox(dialog, text.c_str(), TextOf(caption).c_str(), static_cast<UINT16>(MB_OKCANCEL | icon));
}

// The numbers of a font's logical drive record: drive number, or 0.
INT16 disk_of(INT16 record) {
    // One record is locked at a time: the font's is released before its drive's is taken. A font
    // without a drive gives 0 and so sorts before the numbered disks in InstallSelectedFonts.
    BYTE* room = LockFontRecord(record);
    if (!room) return 0;
    const INT16 drive = reinterpret_cast<FontRecord*>(room)->logical_drive;
    UnlockFontRecord(record);
    if (drive < 0) return 0;
    BYTE* d = LockFontRecord(drive);
    if (!d) return 0;
    // The number lies low byte first, so the bytes 02 01 give 0102h, which is 258.
    const INT16 number = static_cast<INT16>(d[2] | d[3] << 8);
    UnlockFontRecord(drive);
    return number;
}

// A copy of what a record holds, so that no lock is kept while files are copied and dialogs run.
// install_one takes one before it changes the record, to be able to put the paths back, and
// another afterwards. File 0 is the download file, file 1 the PFM.
struct FontFacts {
    INT16 logical_drive = -1;
    INT16 screen_font = -1;
    bool cartridge = false;
    bool has[2] = {false, false};
    std::string path[2];
};
// A record that cannot be locked leaves the defaults: no drive, no screen font, no cartridge.
FontFacts facts_of(INT16 record) {
    FontFacts f;
    if (BYTE* room = LockFontRecord(record)) {
        auto* r = reinterpret_cast<FontRecord*>(room);
        f.logical_drive = r->logical_drive;
        f.screen_font = r->screen_font;
        f.cartridge = r->cartridge_mark == 1;
        UnlockFontRecord(record);
    }
    char path[128];
    for (int k = 0; k < 2; ++k)
        if (GetRecordPath(record, static_cast<INT16>(k), path, sizeof path)) f.has[k] = true, f.path[k] = path;
    return f;
}

// The text of a logical drive for the disk prompt: its description, else its
// label file's name; empty without drive.
std::string disk_name(INT16 drive) {
    BYTE* room = drive >= 0 ? LockFontRecord(drive) : nullptr;
    if (!room) return {};
    // Both words are offsets counted from byte 8, low byte first. With a label offset of 0 and a
    // description offset of 12, the texts start at bytes 8 and 20.
    const WORD label = static_cast<WORD>(room[4] | room[5] << 8), description = static_cast<WORD>(room[6] | room[7] << 8);
    LPCSTR id = reinterpret_cast<LPCSTR>(room + 8);
    // The text is copied into the string because `id` is good only until the record is unlocked.
    std::string text = id + description;
    if (text.empty()) text = id + label;
    UnlockFontRecord(drive);
    return text;
}

}  // namespace

// The work of one Add command.
struct InstallRun {
    HWND dialog = 0;
    std::string section;
    std::string target;  // the soft-font directory
    INT16 replace = -1;  // -1 not asked, 0 no, 1 yes
    // Set when the nearly-full question is put, so that it comes once in a run and not for each
    // file.
    BOOL16 disk_warned = FALSE;
    // Ends the whole run. A font that fails while this stays false is skipped and the next one is
    // tried.
    bool cancelled = false;
    // Set when a screen font was put in place during this run; InstallSelectedFonts then shows the
    // notice and tells the other windows.
    bool screen_fonts = false;
    std::string copied[2];  // the target paths of the font being installed
    PfmBuildArea pfm{};
};

// The answer is kept in `*answer`. Callers pass the run's `replace`, so a single Yes or No covers
// the existing files and the existing list entries of all later fonts in the run.
BOOL16 AskReplace(HWND dialog, INT16* answer) {
    if (*answer < 0) {
        *answer = MessageBox(dialog, TextOf(IDS_REPLACE_FONTS).c_str(), TextOf(IDS_TITLE).c_str(),
                             MB_YESNO | MB_ICONQUESTION) == IDYES
                      ? 1
                      : 0;
    }
    return *answer == 1 ? TRUE : FALSE;
}

// The percentage arrives as the parameter of DialogBoxParam. The dialog ends with the button's id,
// which CheckDiskSpace compares with IDOK.
BOOL16 DUDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        CenterDialog(dialog);
        SetDlgItemInt(dialog, IDC_DISK_PERCENT, static_cast<UINT16>(lparam), FALSE);
        return TRUE;
    }
    if (message == WM_COMMAND && (wparam == IDOK || wparam == IDCANCEL)) {
        EndDialog(dialog, static_cast<INT16>(wparam));
        return TRUE;
    }
    return FALSE;
}

// TRUE lets the copy go on, also when the space cannot be determined; FALSE makes CopyFontFile
// cancel the run.
BOOL16 CheckDiskSpace(HWND dialog, BOOL16* warned, DWORD file_size, LPCSTR source, LPCSTR target) {
    // Clearing bit 20h turns a lower-case letter into upper case ('c' 63h becomes 'C' 43h). A
    // target without a drive letter gives 0 and is not checked.
    const char d = target && target[0] && target[1] == ':' ? static_cast<char>(target[0] & ~0x20) : 0;
    if (d < 'A' || d > 'Z') return TRUE;
    DiskFreeInfo info{};
    if (GetDiskFreeInfo(static_cast<INT16>(d - 'A' + 1), &info) != 0) return TRUE;
    const DWORD cluster = DWORD{info.sectors_per_cluster} * info.bytes_per_sector;
    const DWORD free_bytes = cluster * info.available_clusters;  // 32-bit unsigned, as DOS gives it
    // 4096 bytes must remain beyond the file. With clusters of 2048 bytes and 500 of them
    // available, 1,024,000 bytes are free: a file of 1,020,000 bytes needs 1,024,096 and is
    // refused, one of 100,000 passes.
    if (free_bytes < file_size + 4096) {
        MessageBox(dialog, (TextOf(IDS_NO_DISK_SPACE) + source).c_str(), TextOf(IDS_TITLE).c_str(),
                   MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (free_bytes >= 1048576 || *warned) return TRUE;
    // Dividing the total by 100 first keeps the sum in whole numbers: of 2000 clusters with 500
    // available, 1500 / 20 gives 75 percent, so the question is put.
    const DWORD total = info.total_clusters, available = info.available_clusters;
    // Fewer than 100 clusters in all counts as full.
    const DWORD percent = total / 100 == 0 ? 100 : (total - available) / (total / 100);
    // The flag stays unset here, so a later file of the same run can still bring up the question.
    if (percent < 50) return TRUE;
    *warned = TRUE;
    // Anything but IDOK stops the run, including a dialog that could not be made.
    return DialogBoxParam(installer().language_library, MAKEINTRESOURCE(DLG_DISK_FULL), dialog, DUDLGFN,
                          static_cast<LPARAM>(percent)) == IDOK
               ? TRUE
               : FALSE;
}

namespace {

// The source file of `record`'s file `which` opened through LZ, after the
// disk prompts; -1 (and maybe a cancelled run) when it cannot be.
HFILE open_source(InstallRun& run, const std::string& path, INT16 logical_drive) {
    InstallerState& st = installer();
    for (;;) {
        OFSTRUCT of{};
        // Without the LZ entry point this counts as a failed open and takes the same road as a
        // missing file.
        const HFILE file = st.lz_open_file ? st.lz_open_file(path.c_str(), &of, OF_READ) : -1;
        if (file >= 0) return file;
        const char drive = static_cast<char>(path.empty() ? 0 : path[0] & ~0x20);
        char label[128];
        const bool floppy = path.size() > 1 && path[1] == ':' && (drive == 'A' || drive == 'B');
        // Asking for a disk makes sense only for A: or B:, and only while its label file is not
        // found. With the right disk already in the drive the file itself is missing, and another
        // prompt would just repeat.
        if (!floppy || LabelFilePresent(logical_drive, label, sizeof label)) {
            // OK gives up this file alone; Cancel ends the run.
            if (ok_cancel(run.dialog, IDS_FILE_NOT_COPIED, TextOf(IDS_CANNOT_FIND) + path) == IDCANCEL)
                run.cancelled = true;
            return -1;
        }
        std::string disk = disk_name(logical_drive);
        if (disk.empty()) disk = TextOf(IDS_THE_DISK_WITH) + path;
        const std::string text = TextOf(IDS_PLEASE_INSERT) + disk + TextOf(drive == 'A' ? IDS_INTO_DRIVE_A : IDS_INTO_DRIVE_B);
        // OK goes round the loop and opens the file again, as often as the user confirms.
        if (ok_cancel(run.dialog, IDS_CHANGE_DISKS, text) == IDCANCEL) {
            run.cancelled = true;
            return -1;
        }
    }
}

}  // namespace

// Returns 1 when copied, 2 when the source already is the target, 0 when there is no copy. After a
// 0, `run.cancelled` tells the caller whether just this font or the whole run is over.
INT16 CopyFontFile(InstallRun& run, const std::string& directory, INT16 which, INT16 record, INT16 logical_drive) {
    InstallerState& st = installer();
    char source_path[128];
    run.copied[which].clear();
    if (!GetRecordPath(record, which, source_path, sizeof source_path)) return 0;
    const std::string source = source_path;
    const HFILE in = open_source(run, source, logical_drive);
    if (in < 0) return 0;
    std::string target = directory;
    // "C:\PCLFONTS" gets a separator; "C:\" and "C:" do not, since a '\' after "C:" would turn the
    // current directory into the root.
    if (!target.empty() && target.back() != '\\' && target.back() != ':') target += '\\';
    target += name_of(source_path);
    // Set before any copying, so that a result of 2 also gives the caller a path to put into the
    // record.
    run.copied[which] = target;
    auto fail = [&](WORD text, const std::string& path) {
        if (ok_cancel(run.dialog, IDS_FILE_NOT_COPIED, TextOf(text) + path) == IDCANCEL) run.cancelled = true;
        return INT16{0};
    };
    // Seeking through LZ counts in expanded bytes, so this is the size the copy will take on the
    // target disk. The second seek goes back to the start for the reading below.
    const LONG size = st.lz_seek(in, 0, 2);
    st.lz_seek(in, 0, 0);
    if (size < 0) {
        st.lz_close(in);
        return fail(IDS_CANNOT_FIND, source);
    }
    if (!CheckDiskSpace(run.dialog, &run.disk_warned, static_cast<DWORD>(size), source.c_str(), target.c_str())) {
        st.lz_close(in);
        run.cancelled = true;
        return 0;
    }
    // This must come before OF_CREATE, which cuts an existing file to nothing, and it spares the
    // user a replace question about the font's own file.
    if (same_file(source, target)) {
        st.lz_close(in);
        return 2;
    }
    OFSTRUCT of{};
    // OF_EXIST only tests for the file and leaves no handle open. The question is reached only
    // when the target exists.
    if (OpenFile(target.c_str(), &of, OF_EXIST) != HFILE_ERROR && !AskReplace(run.dialog, &run.replace)) {
        st.lz_close(in);
        return 0;
    }
    const HFILE out = OpenFile(target.c_str(), &of, OF_CREATE | OF_WRITE);
    if (out == HFILE_ERROR) {
        st.lz_close(in);
        return fail(IDS_CANNOT_WRITE, target);
    }
    SetDlgItemText(run.dialog, IDC_STATUS, (TextOf(IDS_ADDING) + name_of(target.c_str())).c_str());
    // A failed read (a corrupt compressed file) or a short write (a full
    // disk) leaves no partial copy that could pass for the font.
    BYTE block[kCopyBlock];
    bool ok = true;
    for (;;) {
        const INT16 n = st.lz_read(in, block, static_cast<INT16>(kCopyBlock));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n > 0 && _lwrite(out, block, static_cast<UINT16>(n)) != static_cast<UINT16>(n)) {
            ok = false;
            break;
        }
        // A short read is the end: 2500 bytes come as 1024, 1024 and 452. A file of exactly 2048
        // bytes needs a third read, which gives 0 and writes nothing.
        if (static_cast<DWORD>(n) < kCopyBlock) break;
    }
    // The close counts too, since the last data may reach the disk only then. It also has to come
    // before the deletion below.
    if (_lclose(out) != 0) ok = false;
    st.lz_close(in);
    if (!ok) {
        DeleteDosFile(target.c_str());
        run.copied[which].clear();
        return fail(IDS_CANNOT_WRITE, target);
    }
    return 1;
}

void DeleteCopiedFile(InstallRun& run, INT16 which) {
    if (!run.copied[which].empty()) DeleteDosFile(run.copied[which].c_str());
    // With the path cleared, a second call for the same file does nothing.
    run.copied[which].clear();
}

// Returns 0 when nothing was installed, 3 when [fonts] already names the file, otherwise the
// result of CopyFontFile. A 0 without a cancel does not keep install_one from installing the
// printer font.
INT16 InstallScreenFont(InstallRun& run, INT16 screen_font, INT16 logical_drive) {
    BYTE* room = LockFontRecord(screen_font);
    if (!room) return 0;
    const std::string key = RecordDescription(reinterpret_cast<FontRecord*>(room));
    UnlockFontRecord(screen_font);
    char source[128];
    // A screen font's file lies in slot 1 of its record, and the record's description serves as
    // the key in [fonts].
    if (key.empty() || !GetRecordPath(screen_font, 1, source, sizeof source)) return 0;
    const std::string fonts = TextOf(IDS_SECTION_FONTS);
    const std::string name = name_of(source);
    char value[128] = "";
    GetProfileString(fonts.c_str(), key.c_str(), "", value, sizeof value);
    // Only the file names are compared, so a value with a full path matches too: "D:\X\HELV.FON"
    // and "helv.fon" are the same here.
    if (lstrcmpi(name_of(value), name.c_str()) == 0 && value[0]) return 3;
    char module[128] = "";
    // The directory the installer's own module was loaded from is where the screen font goes.
    GetModuleFileName(installer().own_instance, module, sizeof module);
    const std::string system = directory_of(module);
    if (system.empty()) return 0;
    // A file of the system directory that [fonts] does not name already is
    // someone else's: it is never overwritten by a package's screen font.
    const std::string target = system + name;
    OFSTRUCT of{};
    if (!dospath::is_8dot3(name) || OpenFile(target.c_str(), &of, OF_EXIST) != HFILE_ERROR) {
        if (ok_cancel(run.dialog, IDS_FILE_NOT_COPIED, TextOf(IDS_CANNOT_WRITE) + target) == IDCANCEL)
            run.cancelled = true;
        return 0;
    }
    // CopyFontFile reports through `copied[1]`, the slot of the printer font's PFM. It is put back
    // so that the screen font's path is not taken for that PFM.
    const std::string keep = run.copied[1];
    const INT16 r = CopyFontFile(run, system, 1, screen_font, logical_drive);
    run.copied[1] = keep;
    if (r == 0) return 0;
    // The key is written after the copy, so that [fonts] does not name a file that failed to
    // arrive.
    if (!WriteProfileString(fonts.c_str(), key.c_str(), name.c_str())) return 0;
    SetRecordDirectory(screen_font, 1, system.c_str());
    return r;
}

namespace {

// A reference, because inserting an entry can give a new block whose handle has to be stored back.
HGLOBAL& target_list() { return installer().left_list; }

// Installs one source entry; true when it was installed.
bool install_one(InstallRun& run, INT16 index, INT16* installed) {
    HWND dialog = run.dialog;
    FontListEntry entry{};
    if (!FontListEntryAt(installer().right_list, index, &entry)) return false;
    const INT16 record = entry.record;
    // Taken before the record changes; the ways out below use these source paths to restore it.
    const FontFacts f = facts_of(record);
    if (!f.has[0] && !f.has[1] && !f.cartridge) return false;  // a scalable typeface: the typeface road's
    if (FontListCount(target_list()) >= kMaxInstalledFonts) {
        ShowFontLimit(dialog);
        run.cancelled = true;
        return false;
    }
    run.copied[0].clear();
    run.copied[1].clear();
    if (f.screen_font >= 0) {
        // One that [fonts] names already (3) was not loaded now: no notice for it.
        const INT16 screen = InstallScreenFont(run, f.screen_font, f.logical_drive);
        if (screen == 1 || screen == 2) run.screen_fonts = true;
        // Only a cancel stops here; a screen font that merely failed leaves the printer font to be
        // installed.
        if (run.cancelled) return false;
    }
    if (f.has[0]) {
        if (CopyFontFile(run, run.target, 0, record, f.logical_drive) == 0) return false;
        // From here on the record names the copy, so a PFM built from the download file is read
        // from the target directory and not from the source disk.
        if (!run.copied[0].empty()) SetRecordFile(record, 0, run.copied[0].c_str());
    }
    auto undo = [&] {
        DeleteCopiedFile(run, 0);
        if (f.has[0]) SetRecordFile(record, 0, f.path[0].c_str());
        if (f.has[1]) SetRecordFile(record, 1, f.path[1].c_str());
        return false;
    };
    if (!f.has[1]) {
        // The PFM is built beside the copied download file.
        std::strncpy(run.pfm.target_directory, run.target.c_str(), sizeof run.pfm.target_directory - 1);
        // From the AutoFont support data when GLUE.TXT describes the font,
        // else from the download file.
        const INT16 autofont = BuildAutoFontMetrics(dialog, &run.pfm, record, f.cartridge, IsTypefaceRoad());
        // A result of 1 from the AutoFont step leads on to the download file, a negative one is a
        // failure, and with others the PFM is done. The builders ask for the end of the run
        // through `cancel_run`.
        if (autofont < 0 || (autofont == 1 && !BuildPfmFromDownloadFile(dialog, &run.pfm, record))) {
            if (run.pfm.cancel_run) run.cancelled = true;
            return undo();
        }
    } else {
        const INT16 r = CopyFontFile(run, run.target, 1, record, f.logical_drive);
        if (r == 0) return undo();
        if (!run.copied[1].empty()) SetRecordFile(record, 1, run.copied[1].c_str());
    }
    // Read again because the copies and the PFM build have changed the record's paths; the key
    // written below takes its file names from here.
    const FontFacts now = facts_of(record);
    char buffer[256];
    // This works only after the record has its target paths: with the source paths still in it, an
    // earlier install of the same files would not be found.
    const INT16 same = FindSameFiles(target_list(), record, buffer, sizeof buffer);
    INT16 id = 0;
    if (same >= 0) {
        if (!AskReplace(dialog, &run.replace)) {
            // The font stays a source font, with its source files.
            if (f.has[0]) SetRecordFile(record, 0, f.path[0].c_str());
            if (f.has[1]) SetRecordFile(record, 1, f.path[1].c_str());
            return false;
        }
        FontListEntry old{};
        FontListEntryAt(target_list(), same, &old);
        // Keeping the old id makes WriteFontKey write over the old entry's key instead of adding a
        // second key for the same files.
        id = old.font_id;
    } else {
        const INT16 n = NextFontId(target_list());
        if (n < 0) return undo();
        // Cartridges get ids of -100 and below, apart from those of soft fonts: 1 becomes -101 and
        // 5 becomes -105.
        id = f.cartridge ? static_cast<INT16>(-(n + 100)) : n;
    }
    // Cartridges and fonts without a download file are permanent, as there is nothing to send for
    // them; a font with a download file starts as temporary.
    const BYTE flags = f.cartridge ? ENTRY_PERMANENT | ENTRY_CARTRIDGE : (!now.has[0] ? ENTRY_PERMANENT : 0);
    // The key first: a font WIN.INI did not take is not counted installed.
    if (!WriteFontKey(run.section.c_str(), id, now.path[1].c_str(), now.path[0].c_str(), FALSE)) {
        char ini[144] = "";
        // At most 128 bytes are filled, which leaves room in the 144 for "\WIN.INI" and its final
        // zero.
        GetWindowsDirectory(ini, 128);
        std::strcat(ini, "\\WIN.INI");
        MessageBox(dialog, (TextOf(IDS_CANNOT_WRITE) + ini).c_str(), TextOf(IDS_TITLE).c_str(), MB_OK | MB_ICONSTOP);
        run.cancelled = true;
        return undo();
    }
    char text[256];
    if (same >= 0) {
        ReplaceFontListItem(dialog, target_list(), IDC_LEFT_LIST, same, record, flags, text, sizeof text);
    } else {
        // An empty block can still have a notice line in its box. It has to go first, because
        // entries and items share their indexes.
        if (FontListCount(target_list()) == 0) SendDlgItemMessage(dialog, IDC_LEFT_LIST, LB_RESETCONTENT, 0, 0);
        HGLOBAL grown = InsertFontListItem(dialog, target_list(), IDC_LEFT_LIST, id, record, flags, text, sizeof text, nullptr);
        if (!grown) {
            // When growing fails the old block has been freed as well, so the handle must not be
            // kept.
            target_list() = 0;
            run.cancelled = true;
            return false;
        }
        target_list() = grown;
    }
    // The holder of the record passes to the port's list: deleting the source entry leaves the
    // record held, and it must not be released here.
    DeleteFontListItem(dialog, installer().right_list, IDC_RIGHT_LIST, index);
    ++*installed;
    return true;
}

}  // namespace

// Returns the number of fonts installed, 0 when nothing suitable is selected or no directory is
// given. Those early returns lie before BeginLongOperation; after it the code runs down to
// EndLongOperation, also on a cancel.
INT16 InstallSelectedFonts(HWND dialog) {
    InstallerState& st = installer();
    auto run = std::make_unique<InstallRun>();
    run->dialog = dialog;
    char section[64];
    if (MakeSectionName(st.module_name, st.port, section, sizeof section) <= 0) return 0;
    run->section = section;
    // Typefaces alone take the typeface road's directories, not dialog 8.
    bool any = false;
    for (INT16 i = 0; i < static_cast<INT16>(FontListCount(st.right_list)) && !any; ++i) {
        FontListEntry e{};
        // LB_GETSEL gives a negative value on error, hence the test for more than 0.
        any = SendDlgItemMessage(dialog, IDC_RIGHT_LIST, LB_GETSEL, static_cast<UINT16>(i), 0) > 0 &&
              FontListEntryAt(st.right_list, i, &e) && !(e.flags & ENTRY_TYPEFACE);
    }
    if (!any) return 0;
    char target[80] = "";
    if (!AskFontDirectory(dialog, target, sizeof target, section) || !target[0]) return 0;
    run->target = target;
    for (INT16 id : {IDC_LEFT_LIST, IDC_RIGHT_LIST}) {
        // YieldLongOperation lets the user's messages through between fonts. With both boxes
        // disabled the selection and the indexes cannot change under the loop.
        EnableWindow(GetDlgItem(dialog, id), FALSE);
        SendDlgItemMessage(dialog, id, LB_SETTOPINDEX, 0, 0);
    }
    SetDlgItemText(dialog, IDC_STATUS, "");
    BeginLongOperation(dialog);
    INT16 installed = 0;
    // Each pass serves one disk, so that floppies are not swapped back and forth: selected entries
    // on disks 2, 1, 2 are taken as 1 and then 2, 2. Every entry tried is deselected, so the
    // passes come to an end.
    while (!run->cancelled) {
        // The lowest disk among the selected entries, then its entries in order.
        const WORD count = FontListCount(st.right_list);
        INT16 disk = 0x7FFF;
        bool any = false;
        for (INT16 i = 0; i < count; ++i) {
            if (SendDlgItemMessage(dialog, IDC_RIGHT_LIST, LB_GETSEL, static_cast<UINT16>(i), 0) <= 0) continue;
            FontListEntry e{};
            if (!FontListEntryAt(st.right_list, i, &e)) continue;
            const INT16 d = disk_of(e.record);
            if (!any || d < disk) disk = d;
            any = true;
        }
        if (!any) break;
        // The count is read anew at each step because installed entries leave the list.
        for (INT16 i = 0; i < static_cast<INT16>(FontListCount(st.right_list)) && !run->cancelled;) {
            FontListEntry e{};
            if (SendDlgItemMessage(dialog, IDC_RIGHT_LIST, LB_GETSEL, static_cast<UINT16>(i), 0) <= 0 ||
                !FontListEntryAt(st.right_list, i, &e) || disk_of(e.record) != disk) {
                ++i;
                continue;
            }
            // Deselected before the attempt, so that a font that fails is not picked again by the
            // next pass.
            SendDlgItemMessage(dialog, IDC_RIGHT_LIST, LB_SETSEL, FALSE, i);
            SendDlgItemMessage(dialog, IDC_RIGHT_LIST, LB_SETTOPINDEX, static_cast<UINT16>(i > 7 ? i - 7 : 0), 0);
            const HCURSOR old = SetCursor(LoadCursor(0, win::IDC_WAIT));
            const bool done = install_one(*run, i, &installed);
            SetCursor(old ? old : LoadCursor(0, win::IDC_ARROW));
            if (!done) ++i;  // an installed entry left the list: the next one took its place
            // Pending messages run here, which is how a press of Cancel is noticed; a font already
            // begun is finished first.
            if (!YieldLongOperation(dialog)) run->cancelled = true;
        }
    }
    for (INT16 id : {IDC_LEFT_LIST, IDC_RIGHT_LIST}) {
        EnableWindow(GetDlgItem(dialog, id), TRUE);
        InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
    }
    EndLongOperation(dialog);
    SetDlgItemText(dialog, IDC_STATUS, "");
    // Fonts installed before a cancel count as well; a run that installed none leaves the counter
    // alone.
    if (installed > 0) BumpChangeCounter();
    if (run->screen_fonts) {
        RunDialog(st.language_library, DLG_SCREEN_FONTS, dialog, GENERICWNDPROC);
        // The section text is a temporary that lives until SendMessage returns. That is enough,
        // since SendMessage waits for the receivers; a posted message would be left with a dead
        // pointer.
        SendMessage(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(TextOf(IDS_SECTION_FONTS).c_str()));
        SendMessage(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    }
    return installed;
}

}  // namespace feldrano
