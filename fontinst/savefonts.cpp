// The exit road of a port's list: the final form of the soft-font keys, the
// download style, the permanent soft fonts sent to the printer now (a spool
// job) and at every start (a batch file that AUTOEXEC.BAT calls), SoftFonts,
// and on request the port's directory file.
#include "fontinst/savefonts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fontinst/dirfile.h"
#include "fontinst/fontlist.h"
#include "fontinst/records.h"
#include "fontinst/roads.h"
#include "fontinst/utils.h"
#include "fontinst/winikeys.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/module/resource.h"
#include "platform/spooler/spooler.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace feldrano {

using namespace feldlex;

// Saves one port's font list when the installer is left. SaveFontList copies the list, asks for
// the download style if a font is permanent, settles the batch file's path, and then passes the
// permanent fonts in printer order to a Download. That object feeds two outputs side by side, a
// spool job for now and a batch file for each start, mostly through one helper, so both send the
// same pieces in the same order. UpdateAutoexecBat then switches the call of the batch file on or
// off, and files that run at start are replaced through write_replacing. The style travels to the
// dialog procedure through a global pointer.
constexpr BYTE STYLE_NOW = 0x10;
constexpr BYTE STYLE_AT_STARTUP = 0x20;

namespace {

// Keeps the separator, so a file name can be appended directly: "C:\FONTS\A.SFP" gives "C:\FONTS\"
// and "C:A.SFP" gives "C:". A bare name gives an empty string.
std::string directory_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// "C:\FONTS" gains a backslash, while "C:" and an empty string stay as they are: a backslash there
// would turn the current directory into the root.
std::string with_slash(std::string dir) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    return dir;
}

// OF_EXIST closes the file again itself, so there is no handle to close here.
bool exists(const std::string& path) {
    OFSTRUCT of{};
    return !path.empty() && OpenFile(path.c_str(), &of, OF_EXIST) != HFILE_ERROR;
}

// Writes `bytes` as the file `path` through a temporary file of the same
// directory renamed over it once complete: a failed write leaves the old
// file (or none), never half a file that would run at every start.
bool write_replacing(const std::string& path, const std::string& bytes) {
    // The temporary file has to be in the target's directory, because a DOS rename cannot move a
    // file to another drive.
    const std::string dir = directory_of(path);
    std::string temp;
    for (int n = 0; n < 0x1000 && temp.empty(); ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "~SF%04X.TMP", n);
        if (!exists(dir + name)) temp = dir + name;
    }
    if (temp.empty()) return false;
    OFSTRUCT of{};
    const HFILE file = OpenFile(temp.c_str(), &of, OF_CREATE | OF_WRITE);
    if (file == HFILE_ERROR) return false;
    bool ok = true;
    // _lwrite takes a 16-bit count, so the data goes out in pieces of at most 16384 bytes: 40000
    // bytes are written as 16384, 16384 and 7232. Fewer bytes written than asked, as on a full
    // disk, count as a failure.
    for (std::size_t at = 0; at < bytes.size() && ok;) {
        const UINT16 n = static_cast<UINT16>(std::min<std::size_t>(bytes.size() - at, 0x4000));
        ok = _lwrite(file, bytes.data() + at, n) == n;
        at += n;
    }
    if (_lclose(file) != 0) ok = false;
    // The old file is deleted only once the new one is completely written and closed. It has to go
    // before the rename, which does not replace an existing file.
    if (ok && exists(path) && DeleteDosFile(path.c_str()) != 0) ok = false;
    if (ok && dos::rename_file(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) DeleteDosFile(temp.c_str());
    return ok;
}

// Appends to `out`, so callers start with an empty string. After a read error the blocks already
// read are still in it, and only the result tells that the text is incomplete.
bool read_all(const std::string& path, std::string* out) {
    OFSTRUCT of{};
    const HFILE file = OpenFile(path.c_str(), &of, OF_READ);
    if (file == HFILE_ERROR) return false;
    char block[512];
    for (;;) {
        const UINT16 n = _lread(file, block, sizeof block);
        if (n == static_cast<UINT16>(HFILE_ERROR)) {
            _lclose(file);
            return false;
        }
        out->append(block, n);
        if (n < sizeof block) break;
    }
    _lclose(file);
    return true;
}

}  // namespace

// Reads the sort key from the font file's descriptor. A file that cannot be opened, does not begin
// with the expected sequence or has too short a descriptor gives 0, which places it last in the
// download order.
WORD DownloadSortKey(LPCSTR path) {
    OFSTRUCT of{};
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR) return 0;
    // ESC ")s", the descriptor's length in digits, "W", then the descriptor.
    char head[16] = {};
    const UINT16 got = _lread(file, head, sizeof head);
    WORD key = 0;
    if (got != static_cast<UINT16>(HFILE_ERROR) && got > 4 && head[0] == 0x1B && head[1] == ')' && head[2] == 's') {
        // For ESC ")s257W" the digits stand at 3 to 5, the "W" at 6 and the descriptor starts at
        // 7. The limit in the digit loop keeps the length below a million, so it cannot overflow.
        UINT16 at = 3;
        std::int32_t length = 0;
        while (at < got && head[at] >= '0' && head[at] <= '9' && length < 100000) length = length * 10 + (head[at++] - '0');
        if (at > 3 && at < got && head[at] == 'W') {
            BYTE descriptor[512] = {};
            const auto want = static_cast<UINT16>(std::min<std::int32_t>(length, sizeof descriptor));
            _llseek(file, at + 1, 0);
            const UINT16 n = _lread(file, descriptor, want);
            // Both the declared length and the bytes really read must reach 76, as bytes 74 and 75
            // are used.
            if (n != static_cast<UINT16>(HFILE_ERROR) && n >= 76 && want >= 76) {
                // The high byte comes first: 0x0B and 0xB8 give 3000, which becomes 3 when byte 2
                // of the descriptor is 5.
                key = static_cast<WORD>(descriptor[74] << 8 | descriptor[75]);
                if (descriptor[2] == 5) key = static_cast<WORD>(key / 1000);
            }
        }
    }
    _lclose(file);
    return key;
}

void OrderForPrinterType(std::vector<FontListEntry>& entries, INT16 printer_type) {
    if (printer_type != 1 && printer_type != 2) return;
    // Each key is worked out once and kept beside its entry, so a font file is opened once and not
    // at every comparison of the sort.
    std::vector<std::pair<WORD, FontListEntry>> keyed;
    keyed.reserve(entries.size());
    for (const FontListEntry& e : entries) {
        char path[128] = "";
        keyed.emplace_back(GetRecordPath(e.record, 0, path, sizeof path) ? DownloadSortKey(path) : WORD{0}, e);
    }
    // Largest first; equal keys keep the list's order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = keyed[i].second;
}

namespace {

// Text that reaches the batch file and the list page: a pipe, a redirection
// or a control character would change what the batch file does at every
// start, so each becomes a blank.
std::string echo_safe(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c == '|' || c == '<' || c == '>' || static_cast<BYTE>(c) < 0x20 || c == 0x7F) c = ' ';
    return s;
}
// In the batch file a '%' of such text is a literal percent.
std::string batch_literal(const std::string& text) {
    std::string s;
    for (char c : text) {
        s += c;
        if (c == '%') s += '%';
    }
    return s;
}

// Points to SaveFontList's local style while the download dialog runs and is null at other times,
// which is why the dialog procedure tests it before use.
BYTE* g_style = nullptr;
std::string g_dialog_port;

// What one exit road downloads, and how.
class Download {
public:
    // Only stores its arguments. The calls must be begin, then font for each font, then end: there
    // is no destructor, so end alone closes the job, releases the DC and removes the temporary
    // file.
    Download(HWND dialog, const std::string& port, const std::string& batch, BYTE style)
        : dialog_(dialog), port_(port), batch_path_(batch), style_(style) {}

    void begin() {
        if (style_ & STYLE_NOW) {
            dc_ = GetDC(0);
            job_ = OpenJob(port_.c_str(), TextOf(IDS_DOWNLOAD_JOB_TITLE).c_str(), dc_);
            // A job that cannot be opened becomes 0 and its DC is released. The batch file is
            // still built, as the spool steps test job_ on their own.
            if (job_ <= 0) {
                job_ = 0;
                ReleaseDC(0, dc_);
                dc_ = 0;
            }
        }
        if ((style_ & STYLE_AT_STARTUP) && !batch_path_.empty()) {
            batch_on_ = true;
            batch_ = TextOf(IDS_BATCH_HEADER);
            // The ERRORLEVEL test goes in only together with the program that sets the level;
            // without it the test would act on whatever ran before.
            const std::string program = ExtractYesNoProgram(batch_path_);
            if (!program.empty()) batch_ += program + " " + port_ + "\r\n" + TextOf(IDS_BATCH_IF_ERRORLEVEL);
        }
        // The literal is split because "\x1BE" would be read as one hexadecimal escape. In PCL,
        // ESC E resets the printer and ESC *c0F deletes all its soft fonts, so this has to precede
        // the first font.
        emit(0, "\x1B" "E\x1B*c0F", port_, false);
        // This first list line overwrites the list file of the batch; later lines are appended to
        // it.
        emit(1, TextOf(IDS_DOWNLOAD_LIST_HEADER), TextOf(IDS_TEMP_FILE_3), false);
    }

    void font(INT16 id, const std::string& list_text, const std::string& download) {
        SetDlgItemText(dialog_, IDC_STATUS, (TextOf(IDS_PROCESSING) + list_text).c_str());
        const std::string n = std::to_string(id);
        // The printer gives the font that follows the id set here, so for id 7 the order must be
        // ESC *c7D, the font data, then ESC *c7d5F, which makes the font permanent.
        emit(0, "\x1B*c" + n + "D", TextOf(IDS_TEMP_FILE_1), false);
        if (job_ && page_open_) {
            // The installed copies are expanded: a plain read.
            std::string bytes;
            read_all(download, &bytes);
            for (std::size_t at = 0; at < bytes.size(); at += 512) {
                const std::size_t n_bytes = std::min<std::size_t>(512, bytes.size() - at);
                WriteSpool(job_, bytes.data() + at, static_cast<WORD>(n_bytes));
            }
            // Keeps the spool page open for the command that follows, so that a font and the
            // command making it permanent end up on the same page.
            end_after_next_ = true;
        }
        emit(0, "\x1B*c" + n + "d5F", TextOf(IDS_TEMP_FILE_2), false);
        // ESC (7X selects the font just loaded, so its line on the list page is printed in the
        // font itself.
        emit(1, "\x1B(" + n + "X" + echo_safe(list_text), TextOf(IDS_TEMP_FILE_3), true);
        // A path that could redirect or split the command is left out.
        if (batch_on_ && download.find_first_of("|<> ") == std::string::npos) {
            // One copy command joins the id file, the font and the file with the permanent
            // command, in the same order as the spool side sends them.
            batch_ += TextOf(IDS_BATCH_COPY) + " " + TextOf(IDS_TEMP_FILE_1) + "+" + batch_literal(download) +
                      TextOf(IDS_BATCH_BINARY) + "+" + TextOf(IDS_TEMP_FILE_2) + TextOf(IDS_BATCH_ASCII) + " " +
                      port_ + TextOf(IDS_BATCH_BINARY) + "\r\n";
        }
    }

    // Finishes the list page, removes the temporary file, writes the batch file and closes the
    // job, in that order. The result is false only when the batch file could not be written.
    bool end() {
        if (batch_on_) {
            emit(2, "\f", TextOf(IDS_TEMP_FILE_3), true);
            emit(3, TextOf(IDS_TEMP_FILE_3), port_, false);
        }
        // The list lines were gathered in a temporary file because the spool job was busy with
        // fonts; they now follow on a page of their own, ended by a form feed.
        if (job_ && temp_ != HFILE_ERROR) {
            if (!page_open_ && StartSpoolPage(job_) > 0) page_open_ = true;
            if (page_open_) {
                // The file pointer stands at the end after the writes, so it is set back before
                // the lines are read.
                _llseek(temp_, 0, 0);
                char block[512];
                for (;;) {
                    const UINT16 n = _lread(temp_, block, sizeof block);
                    if (n == 0 || n == static_cast<UINT16>(HFILE_ERROR)) break;
                    WriteSpool(job_, block, n);
                    if (n < sizeof block) break;
                }
                WriteSpool(job_, "\f", 1);
                EndSpoolPage(job_);
                page_open_ = false;
            }
        }
        if (temp_ != HFILE_ERROR) {
            _lclose(temp_);
            DeleteDosFile(temp_name_.c_str());
            temp_ = HFILE_ERROR;
        }
        bool written = true;
        if (batch_on_) {
            for (WORD id : {IDS_TEMP_FILE_1, IDS_TEMP_FILE_2, IDS_TEMP_FILE_3}) emit(5, TextOf(id), "", false);
            batch_ += TextOf(IDS_BATCH_NODOWNLOAD_LABEL);
            written = write_replacing(batch_path_, batch_);
        }
        if (job_) {
            // A page can still be open here when the temporary list file could not be made and the
            // block above was passed over.
            if (page_open_) EndSpoolPage(job_);
            CloseJob(job_);
            job_ = 0;
        }
        if (dc_) ReleaseDC(0, dc_);
        dc_ = 0;
        return written;
    }

private:
    // One line of the batch file and its spool side.
    void emit(int type, const std::string& text, const std::string& target, bool append) {
        if (batch_on_) {
            // Indexed by the type: 0 to 2 echo text into a file or port, 3 and 4 copy a file, the
            // latter with the binary switch, and 5 erases one. On the spool side only 0 and 1 do
            // anything: 0 is sent at once, 1 is kept for the list page.
            static const WORD words[] = {IDS_BATCH_ECHO, IDS_BATCH_ECHO, IDS_BATCH_ECHO,
                                         IDS_BATCH_COPY, IDS_BATCH_COPY, IDS_BATCH_ERASE};
            // Only echoed text has its percent signs doubled; file names for copy and erase go in
            // as they are.
            std::string line = TextOf(words[type]) + " " + (type <= 2 ? batch_literal(text) : text);
            if (type <= 2) line += (append ? " >> " : " > ") + target;
            if (type == 3 || type == 4) line += " " + target + (type == 4 ? TextOf(IDS_BATCH_BINARY) : "");
            batch_ += line + "\r\n";
        }
        if (!job_) return;
        if (type == 0) {
            if (!page_open_) {
                // When no page can be started page_open_ stays false, and font then leaves out the
                // font's data too.
                if (StartSpoolPage(job_) <= 0) return;
                page_open_ = true;
            }
            WriteSpool(job_, text.data(), static_cast<WORD>(text.size()));
            if (end_after_next_) {
                EndSpoolPage(job_);
                page_open_ = false;
                end_after_next_ = false;
            }
        } else if (type == 1) {
            if (temp_ == HFILE_ERROR) {
                char name[144];
                // With a unique number of 0 the file is created by this call, so it can be opened
                // below without OF_CREATE. It is opened for reading as well because end reads it
                // back.
                if (GetTempFileName(0, "PCL", 0, name) == 0) return;
                temp_name_ = name;
                OFSTRUCT of{};
                temp_ = OpenFile(name, &of, OF_READWRITE);
                if (temp_ == HFILE_ERROR) return;
            }
            const std::string line = text + "\r\n";
            _lwrite(temp_, line.data(), static_cast<UINT16>(line.size()));
        }
    }

    HWND dialog_;
    std::string port_, batch_path_;
    BYTE style_;
    bool batch_on_ = false;
    std::string batch_;
    // 0 when nothing is spooled; each spool step depends on it.
    HPJOB job_ = 0;
    HDC dc_ = 0;
    HFILE temp_ = HFILE_ERROR;
    std::string temp_name_;
    bool page_open_ = false;
    bool end_after_next_ = false;
};

}  // namespace

// The name is "SF", at most six characters of the port and ".BAT", which with the final NUL needs
// the 13 bytes asked for. "LPT1:" gives SFLPT1.BAT, "C:\OUT\PRINTER1.PRN" gives SFPRINTE.BAT, and
// a null or empty port gives SFNONE.BAT.
BOOL16 MakeBatchName(LPCSTR port, LPSTR buffer, INT16 size) {
    if (!buffer || size < 13) return FALSE;
    std::string p = port ? port : "";
    if (!p.empty() && p.back() == ':') p.pop_back();
    const std::size_t cut = p.find_last_of(":\\");
    if (cut != std::string::npos) p = p.substr(cut + 1);
    const std::size_t stop = p.find_first_of(":\\.");
    if (stop != std::string::npos) p.resize(stop);
    if (p.size() > 6) p.resize(6);
    const std::string name = "SF" + (p.empty() ? std::string("NONE") : p) + ".BAT";
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    AnsiUpper(buffer);
    return TRUE;
}

// Puts the program from the language library beside the batch file and returns its path, or an
// empty string when that fails. A file already there under this name is used as it is.
std::string ExtractYesNoProgram(const std::string& batch_path) {
    const std::string dir = directory_of(batch_path);
    if (dir.size() >= 80) return {};
    const std::string path = dir + TextOf(IDS_YES_NO_PROGRAM);
    if (exists(path)) return path;
    const HINSTANCE language = installer().language_library;
    const HRSRC resource = FindResource(language, MAKEINTRESOURCE(1), MAKEINTRESOURCE(256));
    if (!resource) return {};
    const DWORD size = SizeofResource(language, resource);
    const HFILE file = AccessResource(language, resource);
    if (file == HFILE_ERROR || size == 0) return {};
    std::string bytes;
    char block[512];
    // The handle is placed at the resource inside the library's own file, so reading must stop
    // after the resource's size and not at the end of the file.
    while (bytes.size() < size) {
        const UINT16 want = static_cast<UINT16>(std::min<DWORD>(sizeof block, size - static_cast<DWORD>(bytes.size())));
        const UINT16 n = _lread(file, block, want);
        if (n == 0 || n == static_cast<UINT16>(HFILE_ERROR)) break;
        bytes.append(block, n);
    }
    _lclose(file);
    // A short read writes nothing, so no incomplete program is left for the batch file to run.
    if (bytes.size() != size || !write_replacing(path, bytes)) return {};
    return path;
}

// Switches the line that calls the batch file on or off. TRUE means the file already had the
// wanted state or was changed; FALSE means it could not be, and the user is told only if the
// download at start was wanted.
BOOL16 UpdateAutoexecBat(HWND dialog, const std::string& batch_path, BYTE style) {
    const std::string active = TextOf(IDS_BATCH_COMMAND) + " " + batch_path;
    if (active.size() >= 128 || batch_path.empty()) return FALSE;
    std::string inactive = TextOf(IDS_BATCH_REM);
    // The inactive form is padded with blanks to the length of the active one, so either can
    // replace the other without moving the text behind it.
    inactive.resize(active.size(), ' ');
    const std::string path = TextOf(IDS_AUTOEXEC_PATH);
    const bool want = (style & STYLE_AT_STARTUP) != 0;
    std::string text;
    const bool had = exists(path);
    auto protect = [&] {
        if (want)
            MessageBox(dialog, TextOf(IDS_NO_STARTUP_DOWNLOAD).c_str(), TextOf(IDS_AUTOEXEC_PROTECTED).c_str(),
                       MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    };
    if (had && !read_all(path, &text)) return protect();
    // Whole lines only: a bare "rem" or a longer line that begins like ours is
    // the user's.
    std::size_t found = std::string::npos;
    bool found_active = false;
    for (std::size_t at = 0; at <= text.size() && found == std::string::npos;) {
        // 0x1A, the DOS end-of-file mark, ends a line too. CR LF yields an extra empty line
        // between the two characters, which matches neither form.
        std::size_t end = text.find_first_of("\r\n\x1A", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line == active || line == inactive) {
            found = at;
            found_active = line == active;
        }
        if (end >= text.size()) break;
        at = end + 1;
    }
    std::string edited = text;
    if (found != std::string::npos) {
        // A line already in the wanted state leaves the file untouched, without a rewrite.
        if (found_active == want) return TRUE;
        edited.replace(found, active.size(), want ? active : inactive);
    } else {
        if (!want) return TRUE;
        // Trailing line ends and an end-of-file mark are cut before the new lines are added, since
        // a command behind 0x1A would not be read.
        std::size_t end = edited.size();
        while (end > 0 && static_cast<BYTE>(edited[end - 1]) < 0x20) --end;
        edited.resize(end);
        edited += "\r\n" + TextOf(IDS_AUTOEXEC_REMARK) + "\r\n" + active + "\r\n";
    }
    if (had) {
        // A read-only AUTOEXEC.BAT stays as it is.
        OFSTRUCT of{};
        const HFILE probe = OpenFile(path.c_str(), &of, OF_READWRITE);
        if (probe == HFILE_ERROR) return protect();
        _lclose(probe);
    }
    if (!write_replacing(path, edited)) return protect();
    return TRUE;
}

BOOL16 DLDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        SetDlgItemText(dialog, IDC_DOWNLOAD_PORT, g_dialog_port.c_str());
        if (g_style) {
            CheckDlgButton(dialog, IDC_DOWNLOAD_NOW, (*g_style & STYLE_NOW) ? 1 : 0);
            CheckDlgButton(dialog, IDC_DOWNLOAD_AT_STARTUP, (*g_style & STYLE_AT_STARTUP) ? 1 : 0);
        }
        return TRUE;
    case WM_COMMAND:
        // The control's id is itself used as the style bit, so the ids of the two check boxes must
        // equal STYLE_NOW and STYLE_AT_STARTUP. The change goes straight into the caller's style;
        // on cancel SaveFontList returns without storing it.
        if ((wparam == IDC_DOWNLOAD_NOW || wparam == IDC_DOWNLOAD_AT_STARTUP) && g_style) {
            *g_style = static_cast<BYTE>(*g_style ^ wparam);
            CheckDlgButton(dialog, static_cast<INT16>(wparam), (*g_style & wparam) ? 1 : 0);
            return TRUE;
        }
        if (wparam == IDC_NOTICE_HELP) {
            RunDialog(installer().language_library, DLG_DOWNLOAD_HELP, dialog, GENERICWNDPROC);
            return TRUE;
        }
        if (wparam == IDOK || wparam == IDCANCEL) {
            EndDialog(dialog, static_cast<INT16>(wparam));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// FALSE comes only from a cancelled dialog. Without a section name there is nothing to save under,
// and the result is TRUE.
BOOL16 SaveFontList(HWND dialog, HGLOBAL list, LPCSTR port, BOOL16 offer_directory_file) {
    InstallerState& st = installer();
    char section[64];
    if (MakeSectionName(st.module_name, port, section, sizeof section) <= 0) return TRUE;
    SetDlgItemText(dialog, IDC_STATUS, "");
    std::vector<FontListEntry> entries;
    if (auto* h = static_cast<FontListHeader*>(list ? GlobalLock(list) : nullptr)) {
        // Works on a copy from here on, so the block does not stay locked while dialogs and
        // downloads run.
        entries.assign(ListEntries(h), ListEntries(h) + h->count);
        GlobalUnlock(list);
    }
    auto is_cartridge = [](const FontListEntry& e) { return (e.flags & ENTRY_CARTRIDGE) != 0 || e.font_id < 0; };
    bool permanent_font = false;
    bool changed = false;
    for (const FontListEntry& e : entries) {
        if (is_cartridge(e) || (e.flags & ENTRY_TYPEFACE)) continue;
        if (e.flags & ENTRY_PERMANENT) permanent_font = true;
        // A font counts as changed when its permanent flag differs from the initial one, in either
        // direction, or when it is permanent and was edited. An edited font that is not permanent
        // does not matter to the batch file.
        if (((e.flags ^ e.initial_flags) & ENTRY_PERMANENT) || ((e.flags & ENTRY_PERMANENT) && (e.flags & ENTRY_CHANGED)))
            changed = true;
    }
    const std::string style_key = TextOf(IDS_KEY_SFDLSTYLE);
    BYTE style = 0;
    if (permanent_font) {
        // The default 48 is 0x10 + 0x20, so both ways of downloading are ticked when no style was
        // stored.
        style = static_cast<BYTE>(GetProfileInt(section, style_key.c_str(), 48));
        g_style = &style;
        g_dialog_port = port ? port : "";
        const INT16 answer = RunDialog(st.language_library, DLG_DOWNLOAD, dialog, DLDLGFN);
        g_style = nullptr;
        if (answer != IDOK) return FALSE;
        WriteProfileString(section, style_key.c_str(), std::to_string(style).c_str());
    }
    if (changed) BumpChangeCounter();

    // The batch file's directory: sfdlbat's, sfdir, else the first font's.
    const std::string bat_key = TextOf(IDS_KEY_SFDLBAT);
    char value[128] = "";
    std::string dir;
    GetProfileString(section, bat_key.c_str(), "", value, sizeof value);
    // This value is the batch file's full path, so only its directory part is taken; the sfdir
    // value below is a directory already.
    if (value[0]) dir = directory_of(value);
    if (dir.empty()) {
        GetProfileString(section, TextOf(IDS_KEY_SFDIR).c_str(), "", value, sizeof value);
        dir = value;
    }
    for (std::size_t i = 0; dir.empty() && i < entries.size(); ++i) {
        char path[128];
        if (GetRecordPath(entries[i].record, 0, path, sizeof path)) dir = directory_of(path);
    }
    std::string batch;
    char name[16];
    if (!dir.empty() && MakeBatchName(port, name, sizeof name)) {
        batch = with_slash(dir) + name;
        if (batch.size() < 80) {
            WriteProfileString(section, bat_key.c_str(), batch.c_str());
        } else {
            // With a path of 80 or more characters the batch name is dropped, and with it the
            // download, the AUTOEXEC.BAT change and the directory file offer; the font count is
            // still written.
            batch.clear();
        }
    }
    // Without a change the batch file on disk is still right, so this is needed only when fonts
    // are to be sent now.
    if (!batch.empty() && (changed || (style & STYLE_NOW))) {
        std::unique_ptr<Download> download;
        // The download's own order: the list block keeps the list box's, so a
        // cancelled dialog 19 leaves the main dialog in step.
        std::vector<FontListEntry> order = entries;
        OrderForPrinterType(order, st.printer_type);
        for (const FontListEntry& e : order) {
            if (is_cartridge(e) || (e.flags & ENTRY_TYPEFACE)) continue;
            char pfm[128] = "", file0[128] = "";
            GetRecordPath(e.record, 1, pfm, sizeof pfm);
            const bool has_download = GetRecordPath(e.record, 0, file0, sizeof file0) != 0;
            if ((e.flags & ENTRY_PERMANENT) && has_download) {
                // Made at the first permanent font that has a download file, so a list without one
                // opens no job and writes no batch file.
                if (!download) {
                    download = std::make_unique<Download>(dialog, port ? port : "", batch, style);
                    download->begin();
                }
                WriteFontKey(section, e.font_id, pfm, file0, TRUE);
                char text[256];
                FormatFontListText(text, sizeof text, TextForm::List, e, e.record);
                download->font(e.font_id, text, file0);
            } else if ((e.initial_flags & ENTRY_PERMANENT) && !(e.flags & ENTRY_PERMANENT)) {
                // A font that was permanent at first and no longer is has its key rewritten in the
                // other form; fonts that never were keep the key they have.
                WriteFontKey(section, e.font_id, pfm, file0, FALSE);
            }
        }
        if (download) {
            download->end();
        } else {
            // With nothing to download the style is cleared, so the call below turns an active
            // AUTOEXEC.BAT line off.
            style = 0;
        }
    }
    if (!batch.empty()) UpdateAutoexecBat(dialog, batch, style);
    // Scalable typefaces are counted by IfwFonts, not SoftFonts.
    std::size_t soft_fonts = 0;
    for (const FontListEntry& e : entries)
        if (!(e.flags & ENTRY_TYPEFACE)) ++soft_fonts;
    WriteProfileString(section, TextOf(IDS_KEY_SOFTFONTS).c_str(), std::to_string(soft_fonts).c_str());
    SetDlgItemText(dialog, IDC_STATUS, "");
    if (offer_directory_file && !batch.empty()) {
        char file[128];
        // Cancelling here returns FALSE, but the keys, the batch file and the counts written above
        // stay.
        if (!AskDirectoryFileName(dialog, batch.c_str(), file, sizeof file)) return FALSE;
        WriteDirectoryFile(dialog, file, list, port);
    }
    return TRUE;
}

}  // namespace feldrano
