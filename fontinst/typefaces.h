// Scalable typefaces: printer fonts built through the typeface engine
// PCLEO.DLL (loaded by name; the kit carries only a stand-in). Each printer
// font is built in an engine run of its own; the run ends, and every block it
// allocated is freed, on every road.
#pragma once

#include "platform/include/fontmetrics.h"
#include "platform/kernel/kernel.h"
#include "fontinst/state.h"
#include "platform/pcleo/pcleo.h"

namespace feldrano {

using namespace win;

// True when [Intellifont] SupportFiles is not empty and the key ifwstatus
// exists (a value of -1 counts as missing); the support-files directory, where
// the screen library lives, goes to `directory` (66 characters).
BOOL16 IsIntellifontAvailable(LPSTR directory = nullptr, INT16 size = 0);

// ---- typeface lists ------------------------------------------------------------

// A record of a typeface list: kind 2, its length (162 + the two texts with
// their NULs), the selected mark, the use count, the library entry, the
// position in the source list box (-1 until listed), then the offsets of the
// name and file texts, which follow.
#pragma pack(push, 1)
struct TypefaceRecord {
    WORD kind;
    WORD length;
    WORD selected;
    WORD use_count;
    BYTE entry[144];  // a TypefaceLibraryEntry
    LONG list_position;
    WORD unused;
    WORD name_offset;
    WORD file_offset;
};
#pragma pack(pop)
static_assert(sizeof(TypefaceRecord) == 162);
constexpr WORD kTypefaceListFirstBytes = 1000;

// 1, or 0 when memory is short (the list unchanged). `entry` is the 144-byte
// library entry.
INT16 AddTypefaceRecord(TypefaceList* list, LPCSTR file, LPCSTR name, WORD kind, const void* entry);
void FreeTypefaceList(TypefaceList* list);
// Calls `f(record, name)` for each record in order (the name "" when it has
// none) until it answers false.
template <typename F>
void ForEachTypefaceRecord(TypefaceList& list, F f) {
    auto* base = list.block ? static_cast<BYTE*>(GlobalLock(list.block)) : nullptr;
    if (!base) return;
    std::size_t at = 0;
    for (WORD k = 0; k < list.count; ++k) {
        auto* t = reinterpret_cast<TypefaceRecord*>(base + at);
        const WORD length = t->length;
        const char* name = t->name_offset ? reinterpret_cast<const char*>(base + at + t->name_offset) : "";
        if (!f(*t, name)) break;
        at += length;
    }
    GlobalUnlock(list.block);
}
// The installed typefaces of the screen library into the list box `list_id`
// (entries with id -1 and the typeface flag) and installer().installed_typefaces;
// IfwFonts of the port's section gets their count, which is returned.
INT16 ListInstalledTypefaces(HWND dialog, INT16 list_id, HGLOBAL* list);

// The typefaces of a source library (its index, else its files through
// libinfo.dsc) into the source list box and installer().source_typefaces;
// more than 250 show dialog 24 and list nothing. The number listed is added
// to *count.
INT16 ListSourceTypefaces(HWND dialog, LPCSTR directory, INT16 list_id, HGLOBAL* list, INT16* count);

// Links each record of installer().source_typefaces to the position of its
// item in the source list `list` (-1 when it has none), after items came or
// went.
void LinkTypefacePositions(HGLOBAL list);
// The selected marks of the source typeface records from the selection of
// the list box `list_id`.
void MarkSelectedTypefaces(HWND dialog, INT16 list_id);
// Add in typeface mode: dialog 21, the directories (22, or 23 for screen
// fonts only), and for each marked typeface its registration in the screen
// library, its check through PCLEO.DLL and, unless screen fonts only, its
// printer font as a soft font of the port. The number installed.
INT16 InstallTypefaces(HWND dialog);

// Dialog 21: the symbol set of the printer fonts into
// installer().symbol_set_code, and installer().screen_only.
BOOL16 SSBOXDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM lparam);

// A symbol-set code is a word with its first character in the low byte.
constexpr WORD SymbolCode(char a, char b) { return static_cast<WORD>(static_cast<BYTE>(a) | (static_cast<BYTE>(b) << 8)); }
constexpr WORD kScreenOnlyCode = SymbolCode('0', '0');

// The printer-font symbol sets of the symbol-set dialog, entries 1-22.
struct TypefaceSymbolSet {
    WORD code;           // "WN"
    const char* command; // the PCL set, "9U"
    BYTE first, last;
    WORD kind;           // DRIVERINFO's symbol-set kind
};
// The row of a code; null for "00" and unknown codes.
const TypefaceSymbolSet* FindTypefaceSymbolSet(WORD code);
const TypefaceSymbolSet* TypefaceSymbolSetEntry(INT16 entry);  // 1-22, else null

// One engine run: the engine's entries and the blocks the run and the PFM
// build allocate.
struct EngineRun {
    HINSTANCE engine;
    BOOL16 started;
    HGLOBAL work;         // 40,960 bytes
    HGLOBAL fundamental;  // 32,768 bytes
    HGLOBAL segments[5];  // 107, 105, 109, 110, 111 while a PFM is built
    win::pcleo::Config config;
};
// 1 when the engine is ready for font requests, else 0 (call EndEngineRun
// either way).
INT16 StartEngineRun(EngineRun* run, HINSTANCE engine);
// CGIFexit when the run started or `force_exit`, and every block freed.
void EndEngineRun(EngineRun* run, BOOL16 force_exit);

// Style flags of a printer font.
constexpr WORD TYPEFACE_BOLD = 0x0001;
constexpr WORD TYPEFACE_ITALIC = 0x0002;

// Builds "<directory>\XYZ00<code>O.PFM"; `path` holds the directory on entry
// and the PFM path on success (size at least 128). The face (70 bytes) and
// style flags go to the caller. Check-only: succeeds when the engine has
// the typeface's font header, and writes nothing. 1 on success.
INT16 BuildTypefacePfm(HINSTANCE engine, LONG typeface, WORD code, LPSTR path, LPSTR face, WORD* style,
                       BOOL16 check_only);
// The PFM of a typeface from its engine segments and the 256 widths of
// CGIFwidth; false when a segment is shorter than the fields read.
BOOL16 WriteTypefacePfmParts(std::vector<BYTE>* pfm, WORD code, const BYTE* s105, WORD n105, const BYTE* s109,
                             WORD n109, const BYTE* s110, WORD n110, const BYTE* s111, WORD n111,
                             const WORD* widths, LPSTR face, WORD* style);
// The 8.3 name of a printer font from its font header (segment 110):
// "XYZ00WN" + suffix ("O.PFM" or "O.SFS"); false when the header is short.
BOOL16 PrinterFontName(const BYTE* s110, WORD n110, WORD code, LPCSTR suffix, LPSTR name, INT16 size);
// "<directory>\XYZ00<code>O.SFS" into `path`: kept when it exists, else
// written by CGIFpcleo. 1 when the file exists or was written.
INT16 BuildPcleoFile(HINSTANCE engine, LPCSTR directory, WORD code, LONG typeface, LPSTR path, INT16 size);
// 1 when copied, or when both paths name the same file.
INT16 CopyTypefaceFile(LPCSTR source, LPCSTR target);

}  // namespace feldrano
