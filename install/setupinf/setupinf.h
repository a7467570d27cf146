// The setup-file reader of the installers and the launcher: INSTALL.INF and
// the driver setup file loaded into a compact line block, lookups of
// sections, keys and fields, and the lists the installer works from (model
// table, file list, target-name list, driver key list).
//
// The line block: every non-empty line of the file without its blanks and
// tabs outside double quotes, without carriage returns and comments, ended by
// a NUL; one NUL more in front of every section header, so a section ends
// where a NUL follows a line's NUL; at the very end NUL, NUL, 1Ah.
//
// ZANDRIW, ZANDRIS and PERLOMA each carry a copy of the reader, so its state
// (the current text, the lists, the build's rules) is one `InfReader` per
// program, bound to the task that runs it. The launcher links only
// install_setupinf_text: loading, section and key lookup, first lines and
// freeing.
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <cstddef>
#include <string>

namespace setupinf {

using win::BOOL16;
using win::BYTE;
using win::HFILE;
using win::HLOCAL;
using win::HWND;
using win::INT16;
using win::LPCSTR;
using win::LPSTR;
using win::WORD;

// ---- records of the installer's global state --------------------------------

constexpr int kMaxModels = 5;
constexpr int kModelNameMax = 119;
constexpr int kMaxFileRecords = 160;
constexpr int kSourceNameMax = 140;
constexpr int kDriverKeyListBytes = 1536;
constexpr int kTargetNameRoom = 256;  // bytes reserved per line of a renamed-files section
constexpr unsigned kMaxInfFileBytes = 65535;

#pragma pack(push, 1)
struct InstallModelEntry {
    char szName[kModelNameMax + 1];  // empty: the table ends here
    char cChosen;                    // '1' chosen (or found installed), '0' not
    char cNul;
};

// One file of the file list. bType is the type character with bit 7 as the
// "compare the installed file's date first" flag; a record whose bType is 0
// ends the list.
struct CopyFileRecord {
    BYTE bType;
    char cDisk;   // '1' to '9'
    char cColon;  // ':'
    char szName[kSourceNameMax + 1];
};

// Six items "n\0value\0\r", ended by 1Ah: 0 DriverFile, 1 DefaultDataType,
// 2 HelpFile, 3 LanguageMonitor, 4 PortMonitor, 5 PrintProcessor.
struct DriverKeyList {
    char text[kDriverKeyListBytes];
};
#pragma pack(pop)
static_assert(sizeof(InstallModelEntry) == 122);
static_assert(offsetof(InstallModelEntry, cChosen) == 120);
static_assert(sizeof(CopyFileRecord) == 144);
static_assert(offsetof(CopyFileRecord, cDisk) == 1);
static_assert(offsetof(CopyFileRecord, cColon) == 2);
static_assert(offsetof(CopyFileRecord, szName) == 3);
static_assert(sizeof(DriverKeyList) == 1536);

// Record types (the type byte without bit 7).
constexpr char kTypeSkip = '0';
constexpr char kTypeSystem = '1';
constexpr char kTypeVxd = '2';
constexpr char kTypePlain = '3';
constexpr char kTypeLanguageDir = '4';
constexpr char kTypeTrueType = '5';
constexpr char kTypeRenamed = '6';
constexpr char kTypeProfile = '7';
constexpr BYTE kDateFlag = 0x80;

// Callers look at the type and the flag through these, never at the raw byte.
inline char record_type(const CopyFileRecord& r) { return static_cast<char>(r.bType & 0x7F); }
inline bool date_flag(const CopyFileRecord& r) { return (r.bType & kDateFlag) != 0; }
inline void set_record_type(CopyFileRecord& r, char type) {
    r.bType = static_cast<BYTE>((r.bType & kDateFlag) | (static_cast<BYTE>(type) & 0x7F));
}
inline void clear_date_flag(CopyFileRecord& r) { r.bType = static_cast<BYTE>(r.bType & 0x7F); }

// ---- the reader's state, one per program ---------------------------------------

// Which program's rules the list builders follow.
enum class InfBuild : BYTE {
    win32,  // ZANDRIW: driver key list, silent filter, .icm and .dll rules, open-file in-use test
    win16,  // ZANDRIS: "31" sections, module-loaded in-use test
};

// The calling program's string table: a text by id, in its language.
using InfTextFn = std::string (*)(WORD id);

// Text ids of the installer's string table that the reader shows.
constexpr WORD kTextCannotRead = 131;
constexpr WORD kTextNoMemory = 133;
constexpr WORD kTextDriverInUse = 135;
constexpr WORD kTextWaitInUse = 137;
constexpr WORD kTextWarning = 163;
constexpr WORD kTextSilentEnglishOnly = 238;

struct InfReader {
    // The current text (0 when none).
    LPSTR current = nullptr;

    // Set by the program before the list builders run.
    InfBuild build = InfBuild::win32;
    InfTextFn text = nullptr;
    bool silent = false;               // "/1" (32-bit build only)
    bool vxd_setinf_off = false;       // INSTALL.INF [VxD] setinf=0: .386 files are type '3'
    bool win95_setup = false;          // ZANDRIS: INSTALL.INF [WIN95SETUP] "1" ("31" model lists)
    bool language_monitor_31 = false;  // ZANDRIS: INSTALL.INF has [LanguageMonitor] ("31" file lists)
    std::string private_ini;           // full path of the private INI ([Install] DriverName)
    bool uninstall = false;            // the uninstall reads the list: no install-time in-use test

    // Built by the list builders.
    std::array<InstallModelEntry, kMaxModels> models{};
    std::array<CopyFileRecord, kMaxFileRecords> files{};
    HLOCAL target_names = 0;  // NUL-separated, ended by an empty name
    HLOCAL driver_keys = 0;   // DriverKeyList (32-bit build)
    std::string driver_name;
};

// The reader of the task that runs now: the one bound to it, else the
// process-wide default (tests and tools use that one).
InfReader& CurrentInfReader();
// A program binds its own reader when it starts and unbinds it at exit.
void BindInfReader(InfReader* reader);
void UnbindInfReader();

// ---- loading and lookups (install_setupinf_text) --------------------------------

// LoadInfText's and LoadInfFile's answer for an empty (or unreadable) file.
LPSTR InfEmptyFile();

// The line block of an open file; 0 when memory is short or the file cannot
// be positioned or read; InfEmptyFile() when the file is empty or longer than
// 65,535 bytes (the 16-bit length the block format is made for).
LPSTR LoadInfText(HFILE file);
// Opens, loads and closes a file; the text becomes current when none is.
// 0 when the file cannot be opened.
LPSTR LoadInfFile(LPCSTR path);
// Frees the text (none: the current one); the slot empties when it held it.
void FreeInfText(LPSTR text = nullptr);

// The first line of the section, or none (also for an empty section). Names
// compare equal when they are equal with bit 5 set on both sides.
LPSTR FindInfSection(LPSTR text, LPCSTR section);
// The next line of the same section, or none at its end.
LPSTR NextInfLine(LPSTR line);
INT16 CountInfLines(LPSTR line);

// 1 and the key's value, or 0 and an empty buffer. The value stays verbatim
// (quotes included) when it holds '=' or ',' outside quotes; otherwise blanks
// and quotes are trimmed off both ends. `size` bytes with the NUL.
BOOL16 GetSectionKeyValue(LPSTR text, LPCSTR section, LPCSTR key, LPSTR out, int size);
// "SECTION.KEY" in the current text, split at the last '.'.
BOOL16 GetInfKeyValue(LPCSTR section_key, LPSTR out, int size);

// The value of a key as a whole (no buffer limit), for the builders and tools.
bool FindInfKeyValue(LPSTR text, LPCSTR section, LPCSTR key, std::string& value);

// A name that may become a path component: not empty, ".", "..", and without
// '\', '/', ':' or control characters.
bool IsPlainFileName(const char* name);

// ---- fields, lists and errors (install_setupinf) ------------------------------

// 1 and field n of a line; 0 and an empty buffer when there is no such field.
BOOL16 GetInfField(LPCSTR line, int n, LPSTR out, int size);
// The same without a buffer limit.
bool InfField(LPCSTR line, int n, std::string& out);

// Text 131, "\n strings = " and the name (just text 131 without a name),
// caption "Error", error icon.
void ReportInfError(HWND hwnd, LPCSTR name);

// Number of models of the language line's model list put into the table.
INT16 FillModelTable(HWND hwnd, LPSTR manufacturer, int language_line);
// Adds the model's files to the file list; 1 when every list was added.
BOOL16 ReadModelSection(HWND hwnd, LPSTR manufacturer, int language_line, int model);
// Adds one file-list section (position 0, 1, 2 ... in CopyFiles); 1 when
// every line was added.
BOOL16 AddCopyFilesSection(HWND hwnd, LPCSTR section, int position);
// 1 when the file in the system directory is held by another program.
BOOL16 IsFileInUse(LPCSTR name);

// Empties the file list and frees the target-name list (a new list build).
void ResetFileList();
// Number of records before the end mark.
int FileRecordCount();

}  // namespace setupinf
