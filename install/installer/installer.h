// The installer: one source, two programs. ZANDRIW.EXE is built with the
// 32-bit face (KIT_FACE32) and ZANDRIS.EXE with the 16-bit one; every
// difference between them is a switch of build_config.h. Both builds are
// linked into one binary, so the code lives in a namespace per build
// (KIT_INSTALLER_NS).
#pragma once

#include "install/installer/build_config.h"
#include "install/setupinf/setupinf.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

#include <string>
#include <vector>

#include "platform/kernel/lasterror.h"
#include "platform/kernel/winerror.h"
#include "platform/module/templates.h"

namespace installer {
inline namespace KIT_INSTALLER_NS {

using namespace win;

// ---- texts (ids of 100 and more are per language: id + 1,000 x language) ------
enum Text : WORD {
    kTxtLanguageCode = 26,  // 26..31: ENU FRC DEU NLD NOR SVE
    kTxtFontFace = 52,
    kTxtLanguageName = 60,  // 60..65
    kTxtHelpFirst = 115,
    kTxtHelpLast = 122,
    kTxtCancelAsk = 123,
    kTxtFinishAsk = 124,
    kTxtNoDir = 125,
    kTxtFullPath = 126,
    kTxtInsert = 128,
    kTxtIntoDrive = 129,
    kTxtCannotRead = 131,
    kTxtNotFound = 132,
    kTxtNoMemory = 133,
    kTxtRunning = 134,
    kTxtAskInstall = 139,
    kTxtAskDemo = 142,
    kTxtAskFonts = 143,
    kTxtExists = 144,
    kTxtVer = 145,
    kTxtWith = 146,
    kTxtGermanTail = 147,
    kTxtNeeds = 148,
    kTxtNeedsTail = 149,
    kTxtDrive = 150,
    kTxtInvalidDrive = 151,
    kTxtReadOnlyDrive = 152,
    kTxtFailed = 153,
    kTxtNotRemoved = 154,
    kTxtRemoved = 155,
    kTxtFinished = 156,
    kTxtSysIniChanged = 157,
    kTxtWinIniChanged = 158,
    kTxtCopying = 159,
    kTxtDeleting = 160,
    kTxtCaption = 161,
    kTxtNote = 162,
    kTxtWarning = 163,
    kTxtQuestion = 164,
    kTxtVxdFirst = 165,
    kTxtHandshake = 170,
    kTxtCannotRun = 171,
    kTxt600First = 175,
    kTxtWin95First = 178,
    kTxtFontInstalled = 182,
    kTxtFontsCaption = 183,
    kTxtPathMissing = 184,
    kTxtFontFileMissing = 185,
    kTxtOk = 186,
    kTxtCancel = 187,
    kTxtWhichLanguage = 188,
    kTxtLanguageCaption = 189,
    kTxtInstall = 190,
    kTxtRestart = 213,
    kTxtReturn = 214,
    kTxtRestartNeeded = 215,
    kTxtVersionCheck = 216,
    kTxtSilentEnglish = 238,
    kTxtFileNotFound = 237,
    kTxtRestartUninstalled = 230,
    kTxtWhichLanguageUninstall = 234,
    kTxtNoProgman = 239,
};

constexpr char kMainClass[] = "WLInstallWClass";
constexpr char kWorkInf[] = "~VK00001.txt";  // also the launcher's handshake file
constexpr char kWorkDriverInf[] = "~VK00002.txt";
constexpr std::size_t kHandshakeMax = 143;

enum RunState : int { kStart = 0, kFailed = 1, kNotRemoved = 2, kRemoved = 3, kInstalled = 4, kRestart = 5 };

struct InstallLanguageEntry {
    char name[32];
    std::int32_t language;
};
static_assert(sizeof(InstallLanguageEntry) == 36);

// The program instance: every step reads and writes this one record.
struct Installer {
    HINSTANCE instance = 0;
    HWND main = 0;
    std::string command_line;
    bool silent = false;
    std::string windows_dir, system_dir, own_dir;
    std::string private_ini, source_path, driver_path, font_path, icm_dir;
    int language = 0;
    std::string language_code = "ENU";
    int mode = 0;  // 0 install, 1 uninstall
    int state = kStart;
    int ini_changed = 0;  // bit 0 SYSTEM.INI, bit 1 the driver step ran
    bool backup_sysini = false, backup_winini = false;  // recorded in this run
    bool driver_offered = false, fonts_offered = false, demo_offered = false;
    bool vxd_message = false, vxd_setinf_off = false, delete_installer = false;
    int reboot_kind = 0;
    std::string version_text;
    bool win95_setup = false, short_versions = false, check_ecp = false;
    bool win95_line = false;  // [WIN95SETUP] is "1", whatever Windows says
    bool installed = false, groups = false;
    std::string printer_name;
    int language_line = 0;

    // The [DeleteIni] pass: the switch text ("5:Other driver" ...) and the
    // flag set when the user keeps the other driver.
    std::string ini_switch = "0";
    bool own_driver_off = false;

    // Setup texts: INSTALL.INF's working copy and the driver setup file's.
    std::string inf_work, driver_inf;
    LPSTR inf_text = nullptr, driver_text = nullptr;
    bool restored_copies = false;  // this run put setup files into the system directory
    std::string restored_driver_inf;  // the driver setup file it put there

    // Copy state.
    int current_disk = 1, disk_counter = 1;
    std::string chosen_source;
    bool ask_replace = true, default_font_dir = false;
    std::string current_file;
    std::string needed_kb = "1";
    // A copy stopped at the user's word (a cancelled disk or font question)
    // has posted the finish itself: the step that ran it posts nothing more,
    // so the finish runs once.
    bool finish_posted = false;

    // Uninstall state.
    int installed_models = 0;
    std::string monitor_file;  // the language monitor's file to delete with it, empty: it stays
    HWND copy_dialog = 0, progress = 0, name_bar = 0;
    HFONT bold = 0;

    setupinf::InfReader reader;
};

Installer& I();

// ---- start-up and main window ----------------------------------------------
INT16 InstallerWinMain(HINSTANCE instance, LPSTR command_line, INT16 show);
int InitInstaller();
HWND CreateMainWindow(INT16 show);
LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int IsDriverInstalled();
int RestoreSavedInfs(const std::string& saved_ini);
void SaveInfCopies();
void DeleteInfCopies(bool all);
// Deletes the working copies of the two setup files in the Windows directory.
void DeleteWorkingCopies();
int CopySetupFile(const std::string& source, const std::string& target);
int ConfirmCancel(HWND owner);
void PlaceDialog(HWND dialog);
void PaintMainWindow(HWND hwnd, HDC dc);
// The main window's blue bands: height of one band and the first band's blue.
struct MainBands {
    int height = 0;
    int first_blue = 0;
};
MainBands MainWindowBands(int client_height);
std::string LoadLangString(WORD id);
int Box(HWND owner, const std::string& text, WORD caption, UINT16 style);
// The in-memory dialogs: their layout, and the 32-bit template bytes of it.
module::DialogTemplate LanguageDialogLayout(int lines, const std::string& face);
module::DialogTemplate RestartDialogLayout(const std::string& return_text, const std::string& face);
std::vector<BYTE> EncodeTemplate32(const module::DialogTemplate& dialog);
// The two in-memory dialogs as the program shows them (texts in place), and
// a template in the build's own form (16-bit for ZANDRIS, 32-bit for ZANDRIW).
module::DialogTemplate LanguageDialogTemplate(int lines, int language);
module::DialogTemplate RestartDialogTemplate();
std::vector<BYTE> TemplateBytes(const module::DialogTemplate& dialog);
int ShowLanguageDialog(HWND owner, LPSTR manufacturer, int& line_index);
int ShowRestartDialog(HWND owner);
BOOL16 SelLangProc(HWND, UINT16, UINT16, LPARAM);
BOOL16 SelWinRestart(HWND, UINT16, UINT16, LPARAM);
void HookF3(HWND dialog);
void UnhookF3();
// Ends a dialog that set the F3 hook; ExitOnConfirm does it once the user
// confirms the cancel question.
void EndHookedDialog(HWND dialog, INT16 result);
void ExitOnConfirm(HWND dialog, INT16 result);
// The model list 119 of a model dialog: whether it takes several models, and
// its selected items in list order.
bool ModelListIsMultiple(HWND dlg);
std::vector<int> ModelChoice(HWND dlg);
BOOL16 ModeInstall(HWND, UINT16, UINT16, LPARAM);
BOOL16 SelectDriver(HWND, UINT16, UINT16, LPARAM);
LRESULT MsgFltr(INT16 code, UINT16 wParam, LPARAM lParam);
void MakeCurrent(LPSTR text);
bool IsSavedIniCommand();
// ZANDRIW's "/ND": the driver step is skipped.
bool IsNoDriverRun();

// ---- copy engine ----------------------------------------------------------
int CopyFileList(HWND hwnd, bool with_callback);
void CopyProgressCallback(HWND hwnd, int kind, int value, LPCSTR name);
int CheckFileVersion(HWND hwnd, int position);
bool IsInstalledFileNewer(const std::string& installed, const std::string& disk);
void SortRecordsByDisk();
int CheckDiskSpace(HWND hwnd, bool write_test, int selector);
int CreatePathDirectories(HWND hwnd, const std::string& path);
int ValidateFontPath(HWND dialog, const std::string& entered);
void OpenCopyProgress(HWND main);
void CloseCopyProgress(HWND main);
void RegisterCopyClasses(HINSTANCE instance);
BOOL16 AbortProc();
std::string VerCheckText(const std::string& name, const std::string& installed, const std::string& disk);
// ZANDRIS's date and time text of VER_CHECK from a DOS date and time.
std::string DosDateTimeText(WORD date, WORD time);
// The progress bar's picture for (range, position, inner right edge).
struct ProgressFill {
    bool full = false;
    std::int32_t width = 0;
    std::string text;
};
ProgressFill ProgressBarFill(int range, int position, int inner_right);
// Required kilobytes of the chosen fonts on the font drive and the Windows drive.
struct FontSpace {
    long font_drive = 0;
    long windows_drive = 0;
};
FontSpace ComputeFontSpace(const std::vector<std::string>& fonts);
int CheckFontSpace(HWND dialog);
void FontStep(HWND hwnd);
bool FileExists(const std::string& path);
std::string DirectoryOf(const std::string& path);

// ---- INI editing with numbered backups (ini_edit.cpp) -------------------------
// Expanding copy (a compressed source is expanded); a half-written target is
// deleted. False when the source cannot be opened or a write fails.
bool ExpandCopy(const std::string& source, const std::string& target);
// 1 when the file existed and was copied (expanded) to its backup; `backup`
// holds the backup's name either way.
int MakeNumberedBackup(const std::string& path, std::string& backup);
int AddSystemIniDevice(HWND hwnd, const std::string& file);
// key=value added at the top of the section of `ini` (an identical older line
// commented out), from a numbered backup recorded as BFileWinIni or
// BFileSysIni; through the profile functions when the file does not exist.
int AddIniLineAtTop(const std::string& ini, const std::string& section, const std::string& key,
                    const std::string& value, bool win_ini);
// 0 when [DeleteIni] is missing, else 1 after the pass.
int RemoveConflictingIniEntries(HWND hwnd);
// Rewrites `ini` from `backup` with the first matching line of the section
// commented out: 0 when the backup cannot be read, 1 when nothing was
// commented out (the INI is left as it is), 2 when a line was.
int CommentOutIniEntry(HWND hwnd, const std::string& section, const std::string& key, const std::string& value_spec,
                       const std::string& comment, const std::string& backup, const std::string& ini);
// [DEL.WIN.INI] for the chosen models and, when `remaining` is 1 (none
// remains), the own device line; 1 when a pass ran.
int UninstallIniEntries(HWND hwnd, int remaining);
// ZANDRIS: the per-model WIN.INI lines; 1 when WIN.INI changed and its backup
// was recorded.
int WriteWinIniPrinterLines(const char* section);

// The records of an enumeration: the fixed block first, then as large a
// block as the spooler says it needs, so every entry is compared.
template <class Enumerate>
 std::vector<BYTE> EnumerateAll(DWORD first_size, DWORD& returned, Enumerate enumerate) {
    std::vector<BYTE> block(first_size);
    DWORD needed = 0;
    returned = 0;
    if (enumerate(block.data(), first_size, &needed, &returned)) return block;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= first_size) {
        returned = 0;
        return {};
    }
    block.assign(needed, 0);
    if (!enumerate(block.data(), needed, &needed, &returned)) returned = 0;
    return block;
}

// ---- Windows 95 spooler registration (spooler_setup.cpp, ZANDRIW) ----------------
// The value of item n of the driver key list, or none.
const char* GetDriverKeyItem(const char* list, int item);
// Field n (1 = first) of a comma list, double quotes around a field allowed;
// false when the text has fewer fields. The text is left as it is.
bool GetCommaField(const char* text, int n, std::string& out);
// 1 when the spooler lists a driver of that name; empties the printer name.
int IsPrinterDriverRegistered(const std::string& driver_name);
// 1 when a local printer has that name (case-blind).
int IsPrinterNameUsed(const std::string& name);
// PRINTERNAME with a free " (Copy n)" proposal; 1 when a name was chosen.
int AskPrinterName(HWND hwnd);
BOOL16 PrinterNameDlgProc(HWND, UINT16, UINT16, LPARAM);
int CreatePrinter(HWND hwnd);
int ReplaceLptDriver(HWND hwnd);
int DetectEcpPorts(HWND hwnd);
int ReadIcmPath(std::string& path);
void WriteIcmPath(const std::string& path);

// ---- Program Manager groups over DDE (progman.cpp) ----------------------------
// 1 when every group of [PROGMAN.GROUPS.<language>] was made; 0 without the
// section or without a Program Manager that answers.
int CreateProgmanGroups(HWND main);
// 1 when the section exists and its groups were deleted; 0 when a needed
// conversation could not be held.
int DeleteProgmanGroups(HWND main);
HWND CreateProgmanGroup(const std::string& name, const std::string& path, bool delete_first);
HWND DeleteProgmanGroup(const std::string& name);
int AddProgmanItem(const std::string& command, const std::string& argument, const std::string& name,
                   const std::string& icon, int index);
// 1 and the path when a group file's path field counts.
int ResolveProgmanPath(const std::string& field, std::string& out);
HWND StartDdeConversation(const std::string& directory, const char* application, const char* topic, bool start);
// The acknowledgement's status, or 0 when the server gave none.
int SendProgmanCommand(HWND server, const std::string& command);

// ---- the uninstall (uninstall.cpp) ------------------------------------------------
// The uninstall road of message 400: 1 when it ran to its end (the state
// tells what was removed), 0 when it stopped.
int UninstallDriver(HWND hwnd);
// Marks the installed models of the table ('1'); their number, at least 1
// (none found: the first model).
int MarkInstalledModels(int models);
// SELECTDRVMULTI: the installed models, any of them chosen for removal.
BOOL16 SelectDriver2(HWND, UINT16, UINT16, LPARAM);
// 0 failed (state 2), 1 every model and the files removed, 2 models remain
// (files kept).
int UninstallDriverFiles(HWND main);
// The file list from the spooler's dependent files of the model's driver; 0
// only when memory is short.
int CollectPrinterDriverFiles(int model);
// Deletes every record not marked '0' in the copy dialog's deleting form; 1.
int DeleteFileList(HWND hwnd, bool with_callback);
void DeletePrintersOfModel(int model);
void DeleteLanguageMonitor();
// Field 1 (monitor name) or 2 (file) of [Printer1] LanguageMonitor of the
// driver setup file; 0 and empty when missing.
int GetLanguageMonitorField(std::string& out, int field);
// The font and colour-profile registrations of a copied file.
// 1 when the registry holds the value, 0 when not, -1 for another failure.
int FontRegistryLookup(const std::string& value_name);
void RegisterFont(const std::string& path, const std::string& face);
// ZANDRIS: the font resource file of a copied TrueType file, in the system
// directory (its name with the last three characters "FOT"); "" for a name
// too short to carry them.
std::string FontResourceName(const std::string& truetype_path);
void RegisterProfile(const std::string& path);

#if !KIT_FACE32
// ---- ZANDRIS's routines beside its steps (extras16.cpp; no step calls them) -------
// A demo file's path by a digit: '1' the source path, '2' the font path, '3'
// the system directory, '4' the font path's "sample"; "" for another digit.
std::string DemoFilePath(char digit, const std::string& name);
// The offset of `text` in `line`, or -1.
int FindText(const char* line, const char* text);
// 1 when the first n characters are equal (exactly).
int CompareChars(const char* a, const char* b, int n);
bool IsRemovableDrive(char letter);
bool EndsInDollar(const std::string& name);
// Expands `source` into `target` in 512-byte blocks, telling `progress` the
// bytes written so far and stopping when `*abort` is set: the byte count, or
// -1 (source), -2 (target), -3 (read), -4 (write), -5 (aborted); a copy that
// does not finish deletes its target.
using BlockProgress = void (*)(void* context, long bytes);
long CopyCompressedBlocks(const std::string& source, const std::string& target, BlockProgress progress, void* context,
                          const bool* abort);
// A block of 30,720 bytes, halved after every failure ("Retry Alloc!!"); 0
// when not even one byte could be had. `size` is what was allocated.
HGLOBAL AllocHalving(DWORD& size);
void FreeHalving(HGLOBAL block);
// WIN.INI [devices] and [PrinterPorts] for a printer on LPT1: and FILE:, with
// [windows]' two timeouts.
void WriteDevicesLines(const std::string& printer, const std::string& driver);
void FarStringCopy(char* target, const char* source, std::size_t size);
std::string WithoutTrailingBackslash(std::string path);
std::string JoinPath(const std::string& directory, const std::string& name);
// INSTALL.INF [RegistIni]: each line's key=value at the top of its section;
// 0 without the section.
int RegistIniPass(HWND hwnd);
#endif

}  // namespace KIT_INSTALLER_NS
}  // namespace installer
