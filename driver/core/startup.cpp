/*
 * Brings the driver module into a usable state on load and takes it down on unload, with most of
 * its state in gModule.startup. MorvexaEntry stores the instance and runs LibMain, whose steps
 * feed one another: the Windows version picks the tuning defaults, the tuning values decide
 * whether the user name is read, and the language library must be loaded before its digit. A step
 * that fails does not stop start-up, so WEP tests the handles before it releases them.
 */
#include "driver/core/startup.h"

#include <cstring>

#include "driver/core/farmem.h"
#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "driver/core/tuning.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"

namespace morvexa {

namespace {

constexpr win::DWORD kFixedVersionInfoSize = 52;

// The atoms serve as a cache shared by the whole system: while one exists, GDI.EXE is not opened.
// The 3.1 atom is asked first, so it wins if both exist.
void DecideWindowsVersion(StartupState& s) {
    if (layer::GlobalFindAtom(kAtomWin31)) {
        s.gIsWindows95 = 0;
        return;
    }
    if (layer::GlobalFindAtom(kAtomWin95)) {
        s.gIsWindows95 = 1;
        return;
    }
    char path[160];
    const win::DWORD v = SystemFilePath("GDI.EXE", path, sizeof path) ? GetFileVersionMS(path) : 0;
    if (v == 0) {
        // Unknown: Windows 3.1, and no atom, so that the next load asks again.
        s.gIsWindows95 = 0;
        return;
    }
    const win::WORD major = win::HIWORD(v);
    const win::WORD minor = win::LOWORD(v);
    // Version 3.10 has minor 10 and counts as Windows 3.1, while 3.95 and 4.0 both count as
    // Windows 95.
    if (major > 3 || (major == 3 && minor >= 95)) {
        layer::GlobalAddAtom(kAtomWin95);
        s.gIsWindows95 = 1;
    } else {
        layer::GlobalAddAtom(kAtomWin31);
        s.gIsWindows95 = 0;
    }
}

// The name goes into a PJL line of the job header unquoted; a CR, LF or ESC in
// it would start a command of its own there, so control bytes become blanks.
void ReadUserName(StartupState& s) {
    s.gUserName[0] = '\0';
    char path[160];
    if (!SystemFilePath("USER.EXE", path, sizeof path)) return;
    const win::HINSTANCE user = layer::LoadLibrary(path);
    // LoadLibrary reports failure as a value below 32, not just as zero; the other library handle
    // tests here follow the same rule.
    if (user < 32) return;
    char scratch[672];
    if (layer::LoadString(user, IDS_USERNAME, scratch, sizeof scratch) > 0)
        CopyStringN(s.gUserName, scratch, sizeof s.gUserName);
    // Through unsigned char, accented letters from 0x80 up stay; as signed values they would be
    // below 0x20 and turn blank.
    for (char* p = s.gUserName; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < 0x20) *p = ' ';
    layer::FreeLibrary(user);
}

void ReadLanguageDigit(StartupState& s) {
    s.gLanguageDigit = 0;
    if (s.gLanguageLibrary < 32) return;
    char text[14];
    if (layer::LoadString(s.gLanguageLibrary, IDS_LANGUAGE, text, sizeof text) > 0)
        s.gLanguageDigit = static_cast<std::int16_t>(text[0] - '0');
}

void MakeGdiObjects(StartupState& s) {
    s.gGreyBrush = layer::GetStockObject(layer::LTGRAY_BRUSH);
    s.gMenuBrush = layer::CreateSolidBrush(layer::GetSysColor(layer::COLOR_MENU));
    layer::LOGFONT lf{};
    lf.lfHeight = 8;
    lf.lfWeight = 400;
    CopyStringN(lf.lfFaceName, "MS Sans Serif", sizeof lf.lfFaceName);
    s.gDialogFont = layer::CreateFontIndirect(&lf);
}

}  // namespace

bool SystemFilePath(const char* file, char* path, std::size_t size) {
    const win::UINT16 n = win::GetSystemDirectory(path, static_cast<win::UINT32>(size));
    // GetSystemDirectory returns the needed length when the buffer is too small, so a result of
    // size or more means no usable path.
    if (n == 0 || n >= size) return false;
    const std::size_t len = std::strlen(path);
    const std::size_t add = std::strlen(file);
    // The two ones are the backslash and the terminator: a 17-character directory and GDI.EXE need
    // 17 + 1 + 7 + 1 = 26 bytes.
    if (len + 1 + add + 1 > size) return false;
    path[len] = '\\';
    std::memcpy(path + len + 1, file, add + 1);
    return true;
}

win::DWORD GetFileVersionMS(const char* path) {
    win::DWORD handle = 0;
    const win::DWORD size = layer::GetFileVersionInfoSize(path, &handle);
    if (size == 0) return 0;
    const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, size);
    if (block == 0) return 0;
    win::DWORD result = 0;
    void* data = win::GlobalLock(block);
    if (data && layer::GetFileVersionInfo(path, handle, size, data)) {
        void* fixed = nullptr;
        win::UINT16 len = 0;
        // The fixed pointer leads into the locked block, so the value is copied out before the
        // unlock below.
        if (layer::VerQueryValue(data, "\\", &fixed, &len) && fixed && len == kFixedVersionInfoSize) {
            // dwFileVersionMS follows the signature and the structure version.
            std::memcpy(&result, static_cast<const win::BYTE*>(fixed) + 8, sizeof result);
        }
    }
    win::GlobalUnlock(block);
    win::GlobalFree(block);
    return result;
}

// The fallback serves twice: it is the result when the text does not parse, and the rule of the
// row receives it along with a parsed value.
std::int16_t ReadTuningValue(const char* section, const TuningKey& row, std::int16_t fallback) {
    char text[32];
    win::GetProfileString(section, row.key, "", text, sizeof text);
    std::int16_t value;
    return ParseTuningValue(text, &value) ? ApplyTuningRule(row, value, fallback) : fallback;
}

void ReadTuningKeys(TuningVars* vars, const TuningVars& defaults) {
    for (const TuningKey& row : kTuningKeys) vars->*row.var = ReadTuningValue(kTuningSection, row, defaults.*row.var);
}

void LibMain() {
    StartupState& s = gModule.startup;
    DecideWindowsVersion(s);
    ReadTuningKeys(&s.tuning, TuningDefaults(s.gIsWindows95));
    gColor.convertKtoGray = s.tuning.ConvertKtoGray;
    if (s.tuning.LogData != 0) ReadUserName(s);
    s.gLanguageLibrary = layer::LoadLibrary(kLanguageLibraryName);
    s.gBitmapLibrary = layer::LoadLibrary(kBitmapLibraryName);
    ReadLanguageDigit(s);
    MakeGdiObjects(s);
    RegisterFrameClass(s.gInstance);
    RegisterBitmapClass(s.gInstance);
    RegisterMicroScrollClass(s.gInstance);
    InitControlSubclassing(s.gInstance);
    LoadAdminLock();
}

win::INT16 MorvexaEntry(win::HINSTANCE instance, win::WORD dataSegment, win::WORD heapSize, win::LPSTR) {
    if (heapSize != 0) win::LocalInit(dataSegment, 0, heapSize);
    // LocalInit leaves the data segment locked; 0xFFFF means the current data segment, which may
    // move again after this.
    win::UnlockSegment(0xFFFF);
    gModule.startup.gInstance = instance;
    LibMain();
    return 1;
}

win::INT16 WEP(win::INT16) {
    StartupState& s = gModule.startup;
    // The handle is zeroed once released, as the others below are, so a second call would not free
    // it again.
    win::HGLOBAL& table = gModule.colorTable.hColorTable;
    if (table != 0) {
        win::GlobalUnlock(table);
        win::GlobalFree(table);
        table = 0;
    }
    if (s.gLanguageLibrary >= 32) layer::FreeLibrary(s.gLanguageLibrary);
    if (s.gBitmapLibrary >= 32) layer::FreeLibrary(s.gBitmapLibrary);
    s.gLanguageLibrary = s.gBitmapLibrary = 0;
    // The grey brush is a stock object: it is not the driver's to delete.
    if (s.gMenuBrush) layer::DeleteObject(s.gMenuBrush);
    if (s.gDialogFont) layer::DeleteObject(s.gDialogFont);
    s.gMenuBrush = s.gDialogFont = 0;
    layer::UnregisterClass(kFrameClassName, s.gInstance);
    layer::UnregisterClass(kBitmapClassName, s.gInstance);
    layer::UnregisterClass(kMicroScrollClassName, s.gInstance);
    FreeControlSubclassing();
    return 1;
}

}  // namespace morvexa
