// Routines the 16-bit program carries beside its steps. No step of a run
// calls them today; they are kept whole and correct so that a later step can.
#include "install/installer/installer.h"

#if !KIT_FACE32

#include <cstring>

#include "platform/dialog/dialog.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/lzexpand/lzexpand.h"

namespace installer {
// Small independent helpers for paths, text, memory and profile entries, plus a copy routine that
// expands its source block by block. They keep no state between calls; the directories and the
// main window come from I(). They are compiled only when KIT_FACE32 is zero.
inline namespace KIT_INSTALLER_NS {

// The digit picks the directory; '4' is the "sample" directory below the font path. Any other
// digit gives an empty string, which the caller must test for.
std::string DemoFilePath(char digit, const std::string& name) {
    const Installer& s = I();
    switch (digit) {
        case '1': return JoinPath(s.source_path, name);
        case '2': return JoinPath(s.font_path, name);
        case '3': return JoinPath(s.system_dir, name);
        case '4': return JoinPath(JoinPath(s.font_path, "sample"), name);
        default: return {};
    }
}

// The result is an offset from 0. Null arguments and no match both give -1, and an empty text is
// found at 0.
int FindText(const char* line, const char* text) {
    if (line == nullptr || text == nullptr) return -1;
    const char* at = std::strstr(line, text);
    return at == nullptr ? -1 : static_cast<int>(at - line);
}

// Returns 1 for equal, unlike strcmp: "abc" and "abd" give 1 for n = 2 and 0 for n = 3. A null
// pointer never counts as equal.
int CompareChars(const char* a, const char* b, int n) {
    if (a == nullptr || b == nullptr) return 0;
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return 0;
        if (a[i] == '\0') break;  // both end here
    }
    return 1;
}

bool IsRemovableDrive(char letter) {
    // Setting bit 0x20 makes the letter lower case, so 'C' and 'c' both give 2; the 16-bit
    // GetDriveType counts drives from 0 for A.
    const int drive = (letter | 0x20) - 'a';
    return GetDriveType(static_cast<INT16>(drive)) == DRIVE_REMOVABLE;
}

bool EndsInDollar(const std::string& name) { return !name.empty() && name.back() == '$'; }

// Returns the number of expanded bytes written, or a negative code: -1 source not opened, -2
// target not created, -3 read error, -4 write error, -5 aborted.
long CopyCompressedBlocks(const std::string& source, const std::string& target, BlockProgress progress, void* context,
                          const bool* abort) {
    OFSTRUCT of{};
    const HFILE in = LZOpenFile(source.c_str(), &of, OF_READ);
    if (in < 0) return -1;
    const HFILE out = _lcreat(target.c_str(), 0);
    if (out == HFILE_ERROR) {
        LZClose(in);
        return -2;
    }
    long total = 0, result = 0;
    char block[512];
    for (;;) {
        // Tested before every block, so a flag set inside the progress call stops the copy before
        // the next read.
        if (abort != nullptr && *abort) {
            result = -5;
            break;
        }
        const INT16 n = LZRead(in, block, static_cast<INT16>(sizeof block));
        if (n < 0) {
            result = -3;
            break;
        }
        if (n == 0) break;
        // A short write, as on a full disk, counts as an error.
        if (_lwrite(out, block, static_cast<UINT16>(n)) != static_cast<UINT16>(n)) {
            result = -4;
            break;
        }
        total += n;
        if (progress != nullptr) progress(context, total);
    }
    // Both files are closed first, so the deletion below doesn't meet an open target.
    _lclose(out);
    LZClose(in);
    // A copy that did not finish leaves no half file behind.
    if (result < 0) {
        dos::delete_file(target.c_str());
        return result;
    }
    return total;
}

HGLOBAL AllocHalving(DWORD& size) {
    // Tries 30720, 15360, 7680 and so on down to 1 byte. size ends as the amount obtained, or 0
    // together with a zero handle.
    for (size = 30720; size > 0; size /= 2) {
        if (const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size)) return h;
        MessageBox(I().main, "Retry Alloc!!", "Information", MB_OK | MB_ICONINFORMATION);
    }
    return 0;
}

void FreeHalving(HGLOBAL block) {
    if (block != 0) GlobalFree(block);
}

void WriteDevicesLines(const std::string& printer, const std::string& driver) {
    const INT16 not_selected = GetProfileInt("windows", "DeviceNotSelectedTimeout", 15);
    const INT16 retry = GetProfileInt("windows", "TransmissionRetryTimeout", 45);
    // With the defaults this is ",15,45", and the PrinterPorts line becomes
    // "driver,LPT1:,15,45,FILE:,15,45".
    const std::string times = "," + std::to_string(not_selected) + "," + std::to_string(retry);
    WriteProfileString("devices", printer.c_str(), (driver + ",LPT1:,FILE:").c_str());
    WriteProfileString("PrinterPorts", printer.c_str(), (driver + ",LPT1:" + times + ",FILE:" + times).c_str());
}

// Copies at most size - 1 characters and always terminates a usable target. A null source gives an
// empty string.
void FarStringCopy(char* target, const char* source, std::size_t size) {
    if (target == nullptr || size == 0) return;
    std::size_t i = 0;
    for (; source != nullptr && i + 1 < size && source[i] != '\0'; ++i) target[i] = source[i];
    target[i] = '\0';
}

// Removes one backslash at most: "C:\X\" becomes "C:\X".
std::string WithoutTrailingBackslash(std::string path) {
    // A drive's root keeps its '\'.
    if (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':')) path.pop_back();
    return path;
}

// An empty directory returns the name alone, since a leading backslash would point it at the
// drive's root.
std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '\\' ? directory + name : directory + "\\" + name;
}

}  // namespace KIT_INSTALLER_NS
}  // namespace installer

#endif
