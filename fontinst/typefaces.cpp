/*
 * Lists the typefaces of a library and of the installed screen library, and installs chosen ones
 * together with the printer files built through the CGIF engine. ListSourceTypefaces fills the
 * source list, LinkTypefacePositions ties its records to list box items, and MarkSelectedTypefaces
 * copies the user's selection into the records. InstallTypefaces then works through the marked
 * ones: it registers each, checks it with the engine and, unless only screen fonts are wanted,
 * builds a PFM and a soft font file. The lists, the chosen symbol set and the profile section are
 * shared through installer(). An engine run goes from StartEngineRun over SelectFont and
 * FetchSegment to EndEngineRun, which frees the blocks that fetched segments point into.
 */
#include "fontinst/typefaces.h"
#include "fontinst/addfonts.h"

#include "fontinst/face_names.h"
#include "fontinst/installfonts.h"
#include "fontinst/winikeys.h"
#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "fontinst/records.h"
#include "fontinst/tflibrary.h"
#include "fontinst/utils.h"
#include "platform/module/module.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace feldrano {

using namespace feldlex;

namespace {

using namespace win::pcleo;

// The order of the rows matters: TypefaceSymbolSetEntry takes a position in the symbol set dialog
// as an index here, so rows and dialog strings must stay in step. Each row holds the code, the
// text for the printer's select command, the first and last character, and the value stored as
// epSymbolSet.
const TypefaceSymbolSet kSets[] = {
    {SymbolCode('W', 'N'), "9U", 0, 255, 17},  {SymbolCode('D', '1'), "11L", 0, 255, 17},
    {SymbolCode('D', '2'), "12L", 0, 255, 17}, {SymbolCode('D', '3'), "13L", 0, 255, 17},
    {SymbolCode('D', 'S'), "10L", 0, 255, 17}, {SymbolCode('D', 'V'), "9U", 0, 255, 17},
    {SymbolCode('D', 'T'), "7J", 0, 254, 17},  {SymbolCode('E', '1'), "0N", 0, 255, 17},
    {SymbolCode('L', 'G'), "1U", 0, 127, 7},   {SymbolCode('M', '8'), "8M", 0, 254, 3},
    {SymbolCode('M', 'S'), "5M", 0, 254, 6},   {SymbolCode('P', 'B'), "6J", 0, 248, 17},
    {SymbolCode('P', 'C'), "10U", 1, 254, 17}, {SymbolCode('P', 'D'), "11U", 1, 254, 17},
    {SymbolCode('P', 'I'), "15U", 0, 127, 16}, {SymbolCode('P', 'M'), "12U", 1, 254, 17},
    {SymbolCode('R', '8'), "8U", 0, 254, 17},  {SymbolCode('T', 'S'), "10J", 0, 251, 17},
    {SymbolCode('U', 'S'), "0U", 0, 127, 17},  {SymbolCode('V', 'I'), "13J", 0, 255, 17},
    {SymbolCode('V', 'M'), "6M", 0, 255, 17},  {SymbolCode('V', 'U'), "14J", 0, 255, 17},
};

// Segment codes in the order they are fetched, and the bytes each must hold
// for the fields the PFM reads (107 is fetched, not read).
struct SegmentNeed {
    WORD code;
    // WriteTypefacePfmParts checks segments 105, 109 and 110 against this before it reads any
    // field.
    WORD least;
};
// The sizes follow from the last field read. In 105 that is the word at 58, hence 60; in 109 the
// word at 50, hence 52; in 110 byte 50 of the record that starts at 24, hence 75. The position in
// this table is also the slot in EngineRun.
constexpr SegmentNeed kSegments[5] = {{107, 1}, {105, 60}, {109, 52}, {110, 24 + 51}, {111, 1}};

// Must stay below 65536, because the engine's configuration takes the size as a WORD.
constexpr DWORD kWorkBytes = 40960;
constexpr DWORD kFundamentalBytes = 32768;
constexpr size_t kFaceField = 70;
constexpr size_t kDeviceField = 32;
constexpr size_t kSelectField = 32;

// Gives null both without an engine and for a name the library does not export, so callers test
// the pointer before they call through it.
template <typename Proc>
Proc Entry(HINSTANCE engine, const char* name) {
    return engine ? reinterpret_cast<Proc>(GetProcAddress(engine, name)) : nullptr;
}

// Segment words are stored low byte first and may lie at odd offsets, so they are put together
// from bytes. Nothing is bounded here; the caller must have checked the segment's length.
WORD Word(const BYTE* p, size_t at) { return static_cast<WORD>(p[at] | (p[at + 1] << 8)); }
INT16 Signed(const BYTE* p, size_t at) { return static_cast<INT16>(Word(p, at)); }

// An ASCII digit of the font header's record (segment 110 from byte 24); a
// byte that is no digit reads as 0.
int Digit(const BYTE* record, size_t at) {
    const BYTE c = record[at];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Zero is the regular weight: 0 gives 400, 3 gives 700, -1 gives 350 and -7 gives 50. Values
// outside -7 to 7 give 0.
WORD WeightOfStrokeValue(int s) {
    static const WORD kUp[] = {400, 500, 600, 700, 750, 800, 850, 900};
    static const WORD kDown[] = {350, 300, 250, 200, 150, 100, 50};
    if (s >= 0 && s <= 7) return kUp[s];
    if (s >= -7 && s <= -1) return kDown[-s - 1];
    return 0;
}

// The order of the tests matters, since 0, 1 and 8 must be taken out before the range below 8. So
// 2 to 7 give 17, 9 to 11 give 65 and anything higher gives 1. In the results the high four bits
// are the Windows font family and bit 0 marks variable pitch, which is why the fixed value 48
// lacks it.
BYTE PitchAndFamilyOf(bool fixed, int k) {
    if (fixed) return 48;
    if (k == 0 || k == 1 || k == 8) return 33;
    if (k < 8) return 17;
    if (k > 11) return 1;
    return 65;
}

// Writes the fields byte by byte at fixed offsets, low byte first, so the layout does not depend
// on structure packing. Typeface 92500 (16954h) becomes 54 69 01 00 at offset 0. Bytes not named
// here stay 0.
void FillContext(BYTE* context, LONG typeface, WORD code) {
    std::memset(context, 0, kFontContextSize);
    auto put32 = [&](size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) context[at + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
    };
    auto put16 = [&](size_t at, WORD v) {
        context[at] = static_cast<BYTE>(v);
        context[at + 1] = static_cast<BYTE>(v >> 8);
    };
    put32(0, static_cast<DWORD>(typeface));
    put16(4, 96);
    put16(6, 96);
    put32(12, 65536);
    put32(16, 65536);
    put32(24, 3780);
    put32(28, 3780);
    put32(32, 65536);
    put32(36, 65536);
    put16(44, code);
}

// Must succeed before the widths are asked for or a soft font is made, because those two engine
// calls take no typeface of their own.
bool SelectFont(EngineRun* run, LONG typeface, WORD code) {
    const auto font = Entry<CGIFfontProc>(run->engine, "CGIFfont");
    BYTE context[kFontContextSize];
    FillContext(context, typeface, code);
    return font && font(context) == 0;
}

// Fetches one segment into a block of the run (freed when the run ends).
const BYTE* FetchSegment(EngineRun* run, int slot, LONG typeface, WORD code, WORD* size) {
    const auto segments = Entry<CGIFsegmentsProc>(run->engine, "CGIFsegments");
    // The first call passes no buffer and only learns the size; the second one fills the block. An
    // empty segment counts as a failure.
    if (!segments || segments(typeface, code, size, nullptr) != 0 || *size == 0) return nullptr;
    // Use each slot once per run, since an earlier handle would be overwritten and its block never
    // freed. The block stays locked, so the returned pointer holds until EndEngineRun, which also
    // frees it when the second call fails.
    run->segments[slot] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, *size);
    BYTE* bytes = run->segments[slot] ? static_cast<BYTE*>(GlobalLock(run->segments[slot])) : nullptr;
    if (!bytes || segments(typeface, code, size, bytes) != 0) return nullptr;
    return bytes;
}


bool Exists(LPCSTR path) {
    OFSTRUCT of{};
    // OF_EXIST closes the file again by itself, so there is no handle to give back.
    return OpenFile(path, &of, OF_EXIST) >= 0;
}

// Copies the object's memory as it is, so T must be laid out exactly as the file wants it, without
// padding.
template <typename T>
void Append(std::vector<BYTE>& out, const T& record) {
    const auto* p = reinterpret_cast<const BYTE*>(&record);
    out.insert(out.end(), p, p + sizeof record);
}
// Writes exactly field bytes whatever the text's length, because the offsets in the PFM count on
// it. The 22 characters of the device name in a field of 32 are followed by 10 zeros; a longer
// text is cut to field - 1.
void AppendField(std::vector<BYTE>& out, const char* text, size_t field) {
    const size_t n = std::min(std::strlen(text), field - 1);
    out.insert(out.end(), text, text + n);
    out.insert(out.end(), field - n, 0);
}

}  // namespace

BOOL16 IsTypefaceRoad(LPCSTR module_name) {
    // A null name means the module now being installed for. Just the first six characters are
    // compared, with case, so longer names with the same start match too.
    const char* m = module_name ? module_name : installer().module_name;
    return std::strncmp(m, "HPPCL5", 6) == 0 || std::strncmp(m, "TELKAN", 6) == 0;
}

// Needs both a support directory and a status other than "-1"; a missing status entry reads as
// "-1". The directory is copied out even when the answer is FALSE, cut to size if need be.
BOOL16 IsIntellifontAvailable(LPSTR directory, INT16 size) {
    char support[66];
    GetProfileString("Intellifont", "SupportFiles", "", support, sizeof support);
    char status[16];
    GetProfileString("Intellifont", "ifwstatus", "-1", status, sizeof status);
    if (directory && size > 0) std::snprintf(directory, static_cast<size_t>(size), "%s", support);
    return support[0] != 0 && std::strcmp(status, "-1") != 0;
}

// Keeps the records back to back in one global block, each followed by its name and then its file
// text, sorted by name. Answers 0 when the block cannot hold the record, and the records already
// there are then unchanged.
INT16 AddTypefaceRecord(TypefaceList* list, LPCSTR file, LPCSTR name, WORD kind, const void* entry) {
    const size_t name_bytes = name ? std::strlen(name) + 1 : 0;
    const size_t file_bytes = file ? std::strlen(file) + 1 : 0;
    const size_t length = sizeof(TypefaceRecord) + name_bytes + file_bytes;
    // Lengths and offsets are kept in WORDs, so the sum is tested in size_t before it is narrowed.
    if (length > 0xFFFF || list->used + length > 0xFFFF) return 0;
    const auto need = static_cast<WORD>(list->used + length);
    if (!list->block) {
        list->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<WORD>(kTypefaceListFirstBytes, need));
        if (!list->block) return 0;
        list->capacity = std::max<WORD>(kTypefaceListFirstBytes, need);
        list->used = list->count = 0;
    } else if (need > list->capacity) {
        // Grown to exactly the size needed; the old block stays on failure.
        const HGLOBAL grown = GlobalReAlloc(list->block, need, GMEM_MOVEABLE);
        if (!grown) return 0;
        list->block = grown;
        list->capacity = need;
    }
    // Locked only after any growth, since reallocating may move the block. Pointers to records
    // from before this call must not be used again.
    auto* base = static_cast<BYTE*>(GlobalLock(list->block));
    if (!base) return 0;
    TypefaceRecord r{};
    r.kind = kind;
    r.length = static_cast<WORD>(length);
    r.use_count = 1;
    std::memcpy(r.entry, entry, sizeof r.entry);
    // Stays -1, meaning no list item, until LinkTypefacePositions finds one.
    r.list_position = -1;
    // Offsets count from the start of the record, and 0 means the text is absent. The file text
    // follows the name, or the structure itself when there is no name.
    r.name_offset = name ? static_cast<WORD>(sizeof r) : 0;
    r.file_offset = file ? static_cast<WORD>(sizeof r + name_bytes) : 0;
    // Before the first record whose name is not smaller (case-blind).
    size_t at = 0;
    for (WORD i = 0; i < list->count; ++i) {
        const auto* other = reinterpret_cast<const TypefaceRecord*>(base + at);
        const WORD other_name = other->name_offset;
        const char* text = other_name ? reinterpret_cast<const char*>(base + at + other_name) : "";
        // Stopping at an equal name puts a new record in front of older ones with the same name.
        if (lstrcmpi(text, name ? name : "") >= 0) break;
        at += other->length;
    }
    // The tail overlaps its new place, hence memmove. When the new record goes last, zero bytes
    // are moved.
    std::memmove(base + at + length, base + at, list->used - at);
    std::memcpy(base + at, &r, sizeof r);
    if (name) std::memcpy(base + at + sizeof r, name, name_bytes);
    if (file) std::memcpy(base + at + sizeof r + name_bytes, file, file_bytes);
    list->used = need;
    ++list->count;
    GlobalUnlock(list->block);
    return 1;
}

void FreeTypefaceList(TypefaceList* list) {
    if (list->block) GlobalFree(list->block);
    *list = TypefaceList{};
}

namespace {

// Compares what follows the last '\' or ':', without regard to case, so "A:plugin.tyq" matches.
// These files are kept out of both lists.
bool SpecialTypefaceFile(const char* path) {
    const char* file = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':') file = p + 1;
    return lstrcmpi(file, "HQ3UPDT.TYQ") == 0 || lstrcmpi(file, "PLUGIN.TYQ") == 0 || lstrcmpi(file, "SCREEN.TYS") == 0;
}

// A typeface record of the font record store (a soft-font record whose
// description is the name) listed with id -1; -1 when it cannot be.
INT16 ListTypeface(HWND dialog, INT16 list_id, HGLOBAL* list, const TypefaceLibraryEntry& e) {
    FontRecord r{};
    r.logical_drive = r.screen_font = -1;
    r.directory[0] = r.directory[1] = -1;
    // The record goes into the store as one run of bytes, structure first and then the name with
    // its NUL. e.name must therefore be terminated, which both listing functions see to.
    std::vector<BYTE> content(sizeof r);
    std::memcpy(content.data(), &r, sizeof r);
    content.insert(content.end(), e.name, e.name + std::strlen(e.name) + 1);
    const INT16 record = AddFontRecord(content.data(), RECORD_SOFT_FONT, static_cast<WORD>(content.size()));
    if (record < 0) return -1;
    char text[160];
    const HGLOBAL grown = InsertFontListItem(dialog, *list, list_id, -1, record, ENTRY_TYPEFACE, text, sizeof text, nullptr);
    if (!grown) {
        // Without a list item nothing refers to the new record any more, so it is given back here.
        ReleaseFontRecord(record);
        *list = 0;
        return -1;
    }
    *list = grown;
    return record;
}

}  // namespace

// Reads the library's index, or scans the directory for typeface files when there is no usable
// index. Both readers are called twice, first without a buffer to get the number and then to fill
// the entries. The number listed is returned and also added to *count.
INT16 ListSourceTypefaces(HWND dialog, LPCSTR directory, INT16 list_id, HGLOBAL* list, INT16* count) {
    InstallerState& st = installer();
    std::string dir = directory;
    // Drops a closing '\' except after a drive: "A:\LIB\" becomes "A:\LIB", while "A:\" stays,
    // since "A:" alone would mean the drive's current directory.
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
    INT16 n = 0;
    bool indexed = ReadFontIndex(dir.c_str(), &n, nullptr) == 0 && n > 0;
    if (!indexed) {
        n = 0;
        if (ScanTypefaceFiles(dir.c_str(), &n, nullptr) != 0) n = 0;
    }
    if (n <= 0) return 0;
    std::vector<TypefaceLibraryEntry> entries(static_cast<size_t>(n));
    const INT16 r = indexed ? ReadFontIndex(dir.c_str(), &n, entries.data()) : ScanTypefaceFiles(dir.c_str(), &n, entries.data());
    if (r != 0) return 0;
    // Above 250 nothing is listed at all, not even the first 250.
    if (n > 250) {
        ShowTypefaceLimit(dialog);
        return 0;
    }
    INT16 listed = 0;
    for (TypefaceLibraryEntry& e : entries) {
        // The entries come from a file, so both texts are ended by force before any string
        // function sees them.
        e.name[sizeof e.name - 1] = 0;
        e.path[sizeof e.path - 1] = 0;
        if (SpecialTypefaceFile(e.path)) continue;
        const INT16 record = ListTypeface(dialog, list_id, list, e);
        if (record < 0) break;
        if (!AddTypefaceRecord(&st.source_typefaces, e.path, e.name, 2, &e)) break;
        ++listed;
    }
    // Done once after the loop, because it resets all links and walks the whole list. It also runs
    // after an early stop, so the items listed until then are linked.
    LinkTypefacePositions(*list);
    if (count) *count = static_cast<INT16>(*count + listed);
    return listed;
}

// Call this again whenever the source list box changes, since the records hold plain item
// positions. A null list just clears the links.
void LinkTypefacePositions(HGLOBAL list) {
    TypefaceList& source = installer().source_typefaces;
    ForEachTypefaceRecord(source, [](TypefaceRecord& t, const char*) { t.list_position = -1; return true; });
    // Each typeface record learns its item's position in the source list:
    // the first record of the item's name not linked yet.
    auto* h = list ? static_cast<FontListHeader*>(GlobalLock(list)) : nullptr;
    for (WORD i = 0; h && i < h->count; ++i) {
        if (!(ListEntries(h)[i].flags & ENTRY_TYPEFACE)) continue;
        const INT16 record = ListEntries(h)[i].record;
        auto* room = reinterpret_cast<FontRecord*>(LockFontRecord(record));
        if (!room) continue;
        // The name is copied because the record's memory must not be used after the unlock.
        const std::string name = RecordDescription(room);
        UnlockFontRecord(record);
        ForEachTypefaceRecord(source, [&](TypefaceRecord& t, const char* text) {
            // Skipping linked records lets two typefaces of one name pair up in order: the first
            // item takes the first record and the second item the next. Returning false ends the
            // walk at the match.
            if (t.list_position >= 0 || name != text) return true;
            t.list_position = i;
            return false;
        });
    }
    if (h) GlobalUnlock(list);
}

// Relies on current links from LinkTypefacePositions. A record without an item counts as not
// selected.
void MarkSelectedTypefaces(HWND dialog, INT16 list_id) {
    ForEachTypefaceRecord(installer().source_typefaces, [&](TypefaceRecord& t, const char*) {
        const LONG position = t.list_position;
        // LB_GETSEL answers a negative value on error, so only a value above 0 counts as selected.
        t.selected = position >= 0 && SendDlgItemMessage(dialog, list_id, LB_GETSEL, static_cast<UINT16>(position), 0) > 0;
        return true;
    });
}

// Leaves its result in installer(): symbol_set_code and screen_only, which InstallTypefaces reads
// after the dialog closes.
BOOL16 SSBOXDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) {
    InstallerState& st = installer();
    switch (message) {
    case WM_INITDIALOG: {
        const HWND box = GetDlgItem(dialog, IDC_SYMBOL_SET_LIST);
        // Drawing is off while the strings go in, so the list box is not repainted for each one.
        SendMessage(box, WM_SETREDRAW, FALSE, 0);
        for (WORD id = IDS_SYMBOL_SET_FIRST; id <= IDS_SYMBOL_SET_LAST; ++id) {
            char text[80];
            LoadText(id, text, sizeof text);
            SendMessage(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendMessage(box, WM_SETREDRAW, TRUE, 0);
        // Item 0 stands for screen fonts only, so item 1 preselects the first row of kSets.
        SendMessage(box, LB_SETCURSEL, 1, 0);
        CenterDialog(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (wparam == IDOK) {
            const auto entry = static_cast<INT16>(SendDlgItemMessage(dialog, IDC_SYMBOL_SET_LIST, LB_GETCURSEL, 0, 0));
            // Item 0 and the -1 that stands for no selection both give null here, and both mean
            // screen fonts only.
            const TypefaceSymbolSet* set = TypefaceSymbolSetEntry(entry);
            st.symbol_set_code = set ? set->code : kScreenOnlyCode;
            st.screen_only = set ? FALSE : TRUE;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (wparam == IDC_HELP) {
            WinHelp(dialog, "feldras.hlp", HELP_INDEX, 0);
            st.help_opened = 1;
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// Shows the typefaces of the screen library in the installed list and rebuilds installed_typefaces
// to match. Without Intellifont support it returns 0 and leaves the earlier records alone.
INT16 ListInstalledTypefaces(HWND dialog, INT16 list_id, HGLOBAL* list) {
    InstallerState& st = installer();
    char support[66];
    if (!IsIntellifontAvailable(support, sizeof support)) return 0;
    INT16 count = 0;
    if (ReadScreenLibrary(&count, nullptr, support) != 0 || count <= 0) count = 0;
    std::vector<TypefaceLibraryEntry> entries(static_cast<size_t>(count));
    // If the second read fails, the half-filled entries are dropped and nothing is listed.
    if (count > 0 && ReadScreenLibrary(&count, entries.data(), support) != 0) entries.clear();
    FreeTypefaceList(&st.installed_typefaces);
    INT16 listed = 0;
    for (TypefaceLibraryEntry& e : entries) {
        e.name[sizeof e.name - 1] = 0;
        e.path[sizeof e.path - 1] = 0;
        if (SpecialTypefaceFile(e.path)) continue;
        if (ListTypeface(dialog, list_id, list, e) < 0) break;
        if (!AddTypefaceRecord(&st.installed_typefaces, e.path, e.name, 2, &e)) break;
        ++listed;
        if (listed % 10 == 0 && dialog) {
            char status[160];
            // At most 158 characters and a NUL are read, so the added dot and its NUL just fit the
            // 160 bytes. The dot shows progress after each ten typefaces.
            GetDlgItemText(dialog, IDC_STATUS, status, sizeof status - 1);
            std::strcat(status, ".");
            SetDlgItemText(dialog, IDC_STATUS, status);
        }
    }
    char section[64], number[12];
    if (MakeSectionName(st.module_name, st.port, section, sizeof section) > 0) {
        // The number written is that of the typefaces really listed, so special files left out
        // above do not count.
        FormatInt(listed, number);
        WriteProfileString(section, "IfwFonts", number);
    }
    return listed;
}

// Returns a pointer into the constant table, which is not to be freed, or null for an unknown
// code.
const TypefaceSymbolSet* FindTypefaceSymbolSet(WORD code) {
    for (const TypefaceSymbolSet& s : kSets)
        if (s.code == code) return &s;
    return nullptr;
}

// Positions count from 1: entry 1 is the first row and 22 the last. Anything else gives null.
const TypefaceSymbolSet* TypefaceSymbolSetEntry(INT16 entry) {
    return entry >= 1 && entry <= static_cast<INT16>(std::size(kSets)) ? &kSets[entry - 1] : nullptr;
}

// Brings the engine up in the order init, config, fundamental data, enter, and gives up at the
// first step that fails. The blocks taken so far stay in run, so the caller must call EndEngineRun
// after a failure too.
INT16 StartEngineRun(EngineRun* run, HINSTANCE engine) {
    *run = EngineRun{};
    run->engine = engine;
    char directory[64];
    GetProfileString("Intellifont", "SupportFiles", "c:\\TD", directory, sizeof directory - 1);
    directory[sizeof directory - 2] = 0;  // 62 characters at most, room for the '\'
    const size_t n = std::strlen(directory);
    std::memcpy(run->config.directory_as_read, directory, n + 1);
    std::memcpy(run->config.directory, directory, n + 1);
    // Only this copy gets a closing '\', so "c:\TD" becomes "c:\TD\"; directory_as_read keeps the
    // profile's text.
    if (n > 0 && directory[n - 1] != '\\' && directory[n - 1] != '/') std::strcpy(run->config.directory + n, "\\");
    run->work = GlobalAlloc(GMEM_MOVEABLE, kWorkBytes);
    void* work = run->work ? GlobalLock(run->work) : nullptr;
    if (!work) return 0;
    const auto init = Entry<CGIFinitProc>(engine, "CGIFinit");
    if (!init || init() != 0) return 0;
    run->config.version = 750;
    run->config.mode = 2;
    // The engine works in this block from now on, so it stays locked until EndEngineRun.
    run->config.buffer = work;
    run->config.buffer_size = static_cast<WORD>(kWorkBytes);
    run->config.kind = 3;
    const auto config = Entry<CGIFconfigProc>(engine, "CGIFconfig");
    if (!config || config(&run->config) != 0) return 0;
    run->fundamental = GlobalAlloc(GMEM_MOVEABLE, kFundamentalBytes);
    void* fundamental = run->fundamental ? GlobalLock(run->fundamental) : nullptr;
    if (!fundamental) return 0;
    WORD word = 0;
    const auto fund = Entry<CGIFfundProc>(engine, "CGIFfund");
    if (!fund || fund(1, fundamental, kFundamentalBytes, &word) != 0) return 0;
    const auto enter = Entry<CGIFenterProc>(engine, "CGIFenter");
    if (!enter || enter() != 0) return 0;
    run->started = TRUE;
    return 1;
}

// A run that failed before started was set still gets CGIFexit when force_exit is given. The exit
// comes before the blocks are freed, since the engine holds pointers into them. Each handle is
// cleared when freed, so a second call frees nothing twice.
void EndEngineRun(EngineRun* run, BOOL16 force_exit) {
    if (run->started || force_exit) {
        if (const auto exit = Entry<CGIFexitProc>(run->engine, "CGIFexit")) exit();
    }
    auto release = [](HGLOBAL* block) {
        if (!*block) return;
        GlobalUnlock(*block);
        GlobalFree(*block);
        *block = 0;
    };
    for (HGLOBAL& s : run->segments) release(&s);
    release(&run->fundamental);
    release(&run->work);
    run->started = FALSE;
}

BOOL16 PrinterFontName(const BYTE* s110, WORD n110, WORD code, LPCSTR suffix, LPSTR name, INT16 size) {
    // Byte 27 is the last one read, hence at least 28 bytes.
    if (!s110 || n110 < 28 || size <= 0) return FALSE;
    // The letters come from a typeface library on a disk: only letters and
    // digits, so the name cannot leave the font directory.
    char letters[3];
    const size_t at[3] = {24, 25, 27};
    for (int i = 0; i < 3; ++i) {
        char c = static_cast<char>(s110[at[i]]);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        letters[i] = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    }
    // Three letters, "00", the two code characters and the suffix's "O" make the eight characters
    // of a DOS name. Header characters 'c', 'g' and '/' with code characters W and N give
    // "CG_00WNO.PFM". A name that does not fit size makes the answer FALSE.
    const int n = std::snprintf(name, static_cast<size_t>(size), "%c%c%c00%c%c%s", letters[0], letters[1], letters[2],
                                static_cast<char>(code & 0xFF), static_cast<char>(code >> 8), suffix);
    return n > 0 && n < size;
}

// Works out all offsets first and appends the parts at the end, so the order of the Append calls
// must match the offsets. For a proportional font that order is header, widths, extension, face,
// device, text metrics, driver info and select string; a fixed one has no widths. On FALSE the
// output is empty.
BOOL16 WriteTypefacePfmParts(std::vector<BYTE>* out, WORD code, const BYTE* s105, WORD n105, const BYTE* s109,
                             WORD n109, const BYTE* s110, WORD n110, const BYTE* s111, WORD n111,
                             const WORD* widths, LPSTR face_out, WORD* style_out) {
    out->clear();
    const TypefaceSymbolSet* set = FindTypefaceSymbolSet(code);
    if (!set || !s105 || n105 < kSegments[1].least || !s109 || n109 < kSegments[2].least || !s110 ||
        n110 < kSegments[3].least || !widths)
        return FALSE;
    const BYTE* record = s110 + 24;
    const bool fixed = Word(s105, 2) != 0;
    const WORD fixed_width = Word(s105, 58) ? Word(s105, 58) : Word(s105, 6);
    const int structure = Digit(record, 12) * 10 + Digit(record, 13);
    const int width = Digit(record, 15);
    const int posture = Digit(record, 17);
    // The digits are stored 8 too high: "08" gives 0, which is weight 400, and "11" gives 3, which
    // is weight 700.
    const int stroke = Digit(record, 19) * 10 + Digit(record, 20) - 8;
    const int classification = Digit(record, 28) * 10 + Digit(record, 29);
    const BYTE first = set->first, last = set->last;
    const bool italic = posture == 1 || posture == 2;

    PFMHEADER h{};
    h.dfVersion = 256;
    if (s111) std::memcpy(h.dfCopyright, s111, std::min<size_t>(n111, sizeof h.dfCopyright));
    h.dfType = 128;
    // Turns eighths of a point into whole points, rounded: 96 gives 12 and 100 gives 13.
    h.dfPoints = static_cast<WORD>((Word(s109, 46) + 4) / 8);
    h.dfVertRes = h.dfHorizRes = 300;
    h.dfAscent = 6614;
    h.dfExternalLeading = 1755;
    h.dfItalic = italic ? 1 : 0;
    h.dfWeight = WeightOfStrokeValue(stroke);
    h.dfPixWidth = fixed ? fixed_width : 0;
    h.dfPitchAndFamily = PitchAndFamilyOf(fixed, classification);
    h.dfFirstChar = first;
    h.dfLastChar = last;
    // The driver takes both relative to the first character.
    h.dfDefaultChar = static_cast<BYTE>(46 - first);
    h.dfBreakChar = static_cast<BYTE>(32 - first);
    // The 147 bytes are the 117 of the header and the 30 of the extension. A proportional font
    // adds a WORD per character and one more at the end: for 0 to 255 that is 257 * 2 = 514, so
    // the face starts at 661 and the device name at 731.
    h.dfFace = fixed ? 147 : 147 + (static_cast<DWORD>(last - first) + 2) * 2;
    h.dfDevice = h.dfFace + kFaceField;
    std::vector<WORD> table;
    if (!fixed) {
        // The counter is an int because a BYTE could never pass a last character of 255. A
        // printable character without a width takes that of the space, while control characters
        // keep 0.
        for (int c = first; c <= last; ++c) table.push_back(widths[c] == 0 && c >= 32 ? widths[32] : widths[c]);
        // The width of 'X' serves as the average; without one, twice the space is taken.
        h.dfAvgWidth = widths['X'] ? widths['X'] : static_cast<WORD>(2 * widths[32]);
        h.dfMaxWidth = *std::max_element(table.begin(), table.end());
    } else {
        h.dfAvgWidth = h.dfMaxWidth = fixed_width;
    }

    PFMEXTENSION x{};
    x.dfSizeFields = 30;
    x.dfExtMetricsOffset = h.dfDevice + kDeviceField;
    x.dfExtentTable = fixed ? 0 : 117;
    x.dfDriverInfo = x.dfExtMetricsOffset + sizeof(EXTTEXTMETRIC);

    // Goes from eighths of a point to dots at 300 per inch, rounding both times. 96 gives 12
    // points, and (3600 + 36) / 72 gives 50 dots.
    const auto scale = [](WORD w) { return static_cast<INT16>((((w + 4) / 8) * 300 + 36) / 72); };
    EXTTEXTMETRIC e{};
    e.etmSize = 52;
    e.etmPointSize = static_cast<INT16>(h.dfPoints * 20);
    e.etmMasterHeight = static_cast<INT16>((h.dfPoints * 300 + 36) / 72);
    e.etmMinScale = scale(Word(s109, 34));
    e.etmMaxScale = scale(Word(s109, 36));
    e.etmMasterUnits = static_cast<INT16>(Word(s105, 4));
    e.etmCapHeight = Signed(s105, 36);
    const INT16 x_height = Signed(s105, 38);
    e.etmXHeight = e.etmLowerCaseAscent = e.etmLowerCaseDescent = x_height;
    const WORD slant = Word(s109, 50);
    // Rounds tenths to whole units, so 173 becomes 17.
    e.etmSlant = slant ? static_cast<INT16>((slant + 5) / 10) : 0;
    e.etmSuperScript = static_cast<INT16>(e.etmCapHeight - x_height);
    e.etmSubScript = static_cast<INT16>(-x_height);
    e.etmSuperScriptSize = e.etmSubScriptSize = e.etmMasterUnits;
    e.etmUnderlineOffset = Signed(s105, 50);
    e.etmUnderlineWidth = Signed(s105, 52);
    e.etmDoubleUpperUnderlineOffset = e.etmUnderlineOffset;
    e.etmDoubleLowerUnderlineOffset = static_cast<INT16>(e.etmUnderlineOffset + 2 * e.etmUnderlineWidth);
    e.etmDoubleUpperUnderlineWidth = e.etmDoubleLowerUnderlineWidth = e.etmUnderlineWidth;
    e.etmStrikeOutOffset = static_cast<INT16>(x_height / 2);
    e.etmStrikeOutWidth = static_cast<INT16>(x_height / 4);

    DRIVERINFO d{};
    d.epSize = 22;
    d.epVersion = 1;
    // Points just behind the driver info, where the select string is appended below.
    d.epEscape = x.dfDriverInfo + sizeof(DRIVERINFO);
    d.epSymbolSet = set->kind;
    h.dfSize = d.epEscape;

    // The face: the typeface name of the header (16 characters) made plain.
    char name[17] = {};
    // Reads no further than byte 50 of the record, which the length check on segment 110 covers.
    // The 17th byte of name stays NUL.
    for (size_t i = 0; i < 16 && record[35 + i]; ++i) name[i] = static_cast<char>(record[35 + i]);
    char plain[64];
    NormalizeFaceName(plain, name, sizeof plain);
    char face[kFaceField];
    // 60 characters, a space and the code in brackets come to 65, which leaves room in the 70-byte
    // field.
    std::snprintf(face, sizeof face, "%.60s (%c%c)", plain, static_cast<char>(code & 0xFF), static_cast<char>(code >> 8));
    // Typeface digits from the header; anything else would become part of a
    // printer command, so it is written as '0'.
    char digits[6];
    for (int i = 0; i < 5; ++i) {
        const BYTE c = record[22 + i];
        digits[i] = c >= '0' && c <= '9' ? static_cast<char>(c) : '0';
    }
    digits[5] = 0;
    // Real headers give at most 31 characters; the field keeps 31 and a NUL.
    char select[64];
    // The style value packs three parts: structure 1, width 2 and posture 1 give 32 + 8 + 1 = 41.
    // The command then selects the symbol set, spacing, style, stroke weight and typeface.
    std::snprintf(select, sizeof select, "\x1b(%s\x1b(s%s%ds%db%sT\x1b(s%s", set->command, fixed ? "0p" : "1p",
                  structure * 32 + width * 4 + posture, stroke, digits, fixed ? "#PITCHH" : "#HEIGHTV");

    Append(*out, h);
    for (WORD w : table) Append(*out, w);
    // This closing zero is the additional WORD that dfFace allows for.
    if (!fixed) Append(*out, WORD{0});
    Append(*out, x);
    AppendField(*out, face, kFaceField);
    AppendField(*out, "PCL5 / HP LaserJet III", kDeviceField);
    Append(*out, e);
    Append(*out, d);
    AppendField(*out, select, kSelectField);
    // face_out must have room for kFaceField bytes. Callers add the style words themselves, using
    // style_out.
    if (face_out) std::snprintf(face_out, kFaceField, "%s", face);
    // Anything heavier than 400 counts as bold, so weight 500 does as well.
    if (style_out) *style_out = static_cast<WORD>((italic ? TYPEFACE_ITALIC : 0) | (h.dfWeight > 400 ? TYPEFACE_BOLD : 0));
    return TRUE;
}

// On entry path holds the directory, and after success the full name of the new file, so its
// buffer must hold up to 128 bytes. With check_only the engine is merely asked whether segment 110
// exists; no file is written and path, face and style stay untouched.
INT16 BuildTypefacePfm(HINSTANCE engine, LONG typeface, WORD code, LPSTR path, LPSTR face, WORD* style,
                       BOOL16 check_only) {
    EngineRun run{};
    if (!StartEngineRun(&run, engine)) {
        // A failed start may already have taken blocks, so the run is ended on this path too.
        EndEngineRun(&run, TRUE);
        return 0;
    }
    if (check_only) {
        const auto segments = Entry<CGIFsegmentsProc>(engine, "CGIFsegments");
        WORD size = 0;
        const bool ok = segments && segments(typeface, 110, &size, nullptr) == 0 && size != 0;
        EndEngineRun(&run, TRUE);
        return ok ? 1 : 0;
    }
    bool ok = SelectFont(&run, typeface, code) && FindTypefaceSymbolSet(code);
    const BYTE* bytes[5] = {};
    WORD sizes[5] = {};
    // Stops at the first segment that cannot be fetched; all five are required, including 107,
    // which is not passed on.
    for (int i = 0; ok && i < 5; ++i) {
        bytes[i] = FetchSegment(&run, i, typeface, kSegments[i].code, &sizes[i]);
        ok = bytes[i] != nullptr;
    }
    WORD widths[256] = {};
    if (ok) {
        const auto width = Entry<CGIFwidthProc>(engine, "CGIFwidth");
        ok = width && width(0, 255, sizeof widths, widths) == 0;
    }
    char name[16];
    char target[128];
    // Slot 3 is segment 110, which carries the letters of the file name.
    ok = ok && PrinterFontName(bytes[3], sizes[3], code, "O.PFM", name, sizeof name) &&
         JoinPath(target, sizeof target, path, name);
    HFILE file = -1;
    if (ok) {
        file = _lcreat(target, 0);
        ok = file >= 0;
    }
    if (ok) {
        std::vector<BYTE> pfm;
        ok = WriteTypefacePfmParts(&pfm, code, bytes[1], sizes[1], bytes[2], sizes[2], bytes[3], sizes[3], bytes[4],
                                   sizes[4], widths, face, style) &&
             _lwrite(file, pfm.data(), static_cast<UINT32>(pfm.size())) == pfm.size();
    }
    if (file >= 0) {
        // A close that fails counts as a failed write. The file exists from _lcreat on, so a
        // failure after that point deletes it and no partial PFM is left.
        if (_lclose(file) != 0) ok = false;
        if (!ok) DeleteDosFile(target);
    }
    // Comes after the PFM is written, because bytes[] points into the blocks freed here.
    EndEngineRun(&run, TRUE);
    if (ok) std::strcpy(path, target);
    return ok ? 1 : 0;
}

// Makes the soft font file that goes with the PFM, named by the same rule but ending in "O.SFS".
// path is set only on success, and the length check above the copy keeps it within size.
INT16 BuildPcleoFile(HINSTANCE engine, LPCSTR directory, WORD code, LONG typeface, LPSTR path, INT16 size) {
    EngineRun run{};
    bool ok = StartEngineRun(&run, engine) && SelectFont(&run, typeface, code);
    WORD header_size = 0;
    const BYTE* header = ok ? FetchSegment(&run, 3, typeface, 110, &header_size) : nullptr;
    char name[16];
    char target[128];
    ok = header && PrinterFontName(header, header_size, code, "O.SFS", name, sizeof name) &&
         JoinPath(target, sizeof target, directory, name) && std::strlen(target) < static_cast<size_t>(size);
    // A file of that name already there is taken as it is, and the engine is not asked to build it
    // again.
    if (ok && !Exists(target)) {
        const auto pcleo = Entry<CGIFpcleoProc>(engine, "CGIFpcleo");
        DWORD location = 0;
        // Success needs both the engine's 0 and a file that is really there.
        ok = pcleo && pcleo(target, &location) == 0 && Exists(target);
    }
    EndEngineRun(&run, TRUE);
    if (ok) std::strcpy(path, target);
    return ok ? 1 : 0;
}

INT16 CopyTypefaceFile(LPCSTR source, LPCSTR target) {
    // The layer's full DOS forms, so "A:FOO" and "A:\FOO" are one file.
    OFSTRUCT from{}, to{};
    if (OpenFile(source, &from, OF_PARSE) < 0 || OpenFile(target, &to, OF_PARSE) < 0) return 0;
    // Creating the target would empty the source if both were one file, so this case ends here as
    // a success.
    if (lstrcmpi(from.szPathName, to.szPathName) == 0) return 1;
    const HFILE in = OpenFile(source, &from, OF_READ);
    if (in < 0) return 0;
    const HFILE out = OpenFile(target, &to, OF_CREATE | OF_WRITE);
    if (out < 0) {
        _lclose(in);
        return 0;
    }
    std::vector<BYTE> buffer(10240);
    BYTE* block = buffer.data();
    bool ok = true;
    for (;;) {
        const UINT16 n = _lread(in, block, static_cast<UINT16>(buffer.size()));
        if (n == 0xFFFF) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // Fewer bytes written than asked for, as on a full disk, fails the copy, and the partial
        // target is deleted below.
        if (_lwrite(out, block, n) != n) {
            ok = false;
            break;
        }
    }
    _lclose(in);
    if (_lclose(out) != 0) ok = false;
    if (!ok) DeleteDosFile(target);
    return ok ? 1 : 0;
}

}  // namespace feldrano

namespace feldrano {

namespace {

// One chosen typeface as the install loop takes it from the source list.
struct ChosenTypeface {
    // A copy and not a pointer, so the install loop does not depend on the source list's block
    // while lists change around it.
    TypefaceLibraryEntry entry;
    std::string name;
    // The item in the right-hand list, or -1. InstallTypefaces lowers it as earlier items are
    // removed.
    LONG position;
};

// A box of the road: its text from the language library, else the fixed
// text without caption.
void typeface_box(HWND dialog, const std::string& text, const char* fixed, UINT16 style) {
    const std::string caption = TextOf(IDS_TITLE);
    const bool have = !text.empty();
    // Without a text from the language library there is no caption either, and MessageBox then
    // shows its standard one.
    MessageBox(dialog, have ? text.c_str() : fixed, have && !caption.empty() ? caption.c_str() : nullptr, style);
}

// The installed list's "no fonts" item goes before its first entry comes.
void drop_no_fonts_item(HWND dialog) {
    if (FontListCount(installer().left_list) == 0) SendDlgItemMessage(dialog, IDC_LEFT_LIST, LB_RESETCONTENT, 0, 0);
}

// The printer font of a typeface that passed its check, built into the font
// directory and made a soft font of the port; false when it was not built.
bool install_printer_font(HWND dialog, HINSTANCE engine, const ChosenTypeface& t, LPCSTR font_dir, LPCSTR section,
                          INT16* replace_answer) {
    InstallerState& st = installer();
    SetDlgItemText(dialog, IDC_STATUS, (TextOf(IDS_BUILDING_SCALABLE) + t.name).c_str());
    char pfm[128], face[70] = "", sfs[128] = "";
    WORD style = 0;
    // BuildTypefacePfm takes the directory in this buffer and replaces it with the file's full
    // name.
    std::snprintf(pfm, sizeof pfm, "%s", font_dir);
    // The PFM comes first because it supplies the face and style from which the description is
    // made.
    if (!engine || !BuildTypefacePfm(engine, t.entry.number, st.symbol_set_code, pfm, face, &style, FALSE) ||
        !BuildPcleoFile(engine, font_dir, st.symbol_set_code, t.entry.number, sfs, sizeof sfs))
        return false;
    std::string description = face;
    if (style & TYPEFACE_BOLD) description += TextOf(IDS_BOLD);
    if (style & TYPEFACE_ITALIC) description += TextOf(IDS_ITALIC);
    const INT16 record = MakeFontRecord(description.c_str(), 0, 0, sfs, pfm);
    if (record < 0) return false;
    char text[256];
    const INT16 same = FindSameFiles(st.left_list, record, text, sizeof text);
    INT16 id = -1;
    bool added = false;
    // A font with the same files is already listed. The answer lives in the caller's variable,
    // shared by all typefaces of one install.
    if (same >= 0) {
        if (!AskReplace(dialog, replace_answer)) {
            ReleaseFontRecord(record);
            return true;  // built; the installed one stays
        }
        id = ReplaceFontListItem(dialog, st.left_list, IDC_LEFT_LIST, same, record, 0, text, sizeof text);
    } else {
        // An id of 0 or below skips the insert, and the record is given back as after a failed
        // insert.
        id = NextFontId(st.left_list);
        drop_no_fonts_item(dialog);
        const HGLOBAL grown = id > 0 ? InsertFontListItem(dialog, st.left_list, IDC_LEFT_LIST, id, record, 0, text,
                                                          sizeof text, nullptr)
                                     : HGLOBAL{0};
        if (!grown) {
            ReleaseFontRecord(record);
            return false;
        }
        st.left_list = grown;
        added = true;
    }
    if (id < 0 || !WriteFontKey(section, id, pfm, sfs, FALSE)) return false;
    // A replaced font takes the place of one the port already counts.
    if (added) {
        char number[12];
        FormatInt(static_cast<INT16>(GetProfileInt(section, "SoftFonts", 0) + 1), number);
        WriteProfileString(section, "SoftFonts", number);
    }
    return true;
}

}  // namespace

// Expects the records to be marked by MarkSelectedTypefaces and linked to their items. Each
// typeface is registered in the screen library, checked with the engine, listed as installed and
// taken out of the source list, and then gets its printer font. Returns the number installed.
INT16 InstallTypefaces(HWND dialog) {
    InstallerState& st = installer();
    TypefaceList& source = st.source_typefaces;
    if (!source.block || source.count == 0) return 0;
    // The chosen ones, in the list's order of names.
    std::vector<ChosenTypeface> chosen;
    ForEachTypefaceRecord(source, [&](TypefaceRecord& t, const char* name) {
        if (t.selected >= 1 && t.use_count >= 1) {
            ChosenTypeface c{};
            std::memcpy(&c.entry, t.entry, sizeof c.entry);
            c.entry.name[sizeof c.entry.name - 1] = 0;
            c.entry.path[sizeof c.entry.path - 1] = 0;
            c.name = name[0] ? name : c.entry.name;
            c.position = t.list_position;
            chosen.push_back(c);
        }
        return true;
    });
    auto clear_marks = [&] {
        ForEachTypefaceRecord(source, [](TypefaceRecord& t, const char*) { t.selected = 0; return true; });
    };
    if (chosen.empty()) return 0;
    // Runs before the directories are asked for, because screen_only decides whether one or two
    // are needed.
    RunDialog(st.language_library, DLG_SYMBOL_SET, dialog, &SSBOXDLGFN);
    char typeface_dir[128] = "", font_dir[128] = "";
    const BOOL16 asked = st.screen_only
                             ? AskTypefaceDirectory(dialog, typeface_dir, sizeof typeface_dir, st.section)
                             : AskBothDirectories(dialog, typeface_dir, sizeof typeface_dir, font_dir, sizeof font_dir,
                                                  st.section);
    if (!asked) {
        clear_marks();
        return 0;
    }
    const HCURSOR old_cursor = SetCursor(LoadCursor(0, win::IDC_WAIT));
    INT16 ifw = static_cast<INT16>(GetProfileInt(st.section, "IfwFonts", 0));
    char support[66] = "";
    IsIntellifontAvailable(support, sizeof support);
    HINSTANCE engine = 0;
    bool engine_loaded = false;
    bool added_any = false;
    INT16 replace_answer = -1;
    INT16 installed = 0;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        ChosenTypeface& t = chosen[i];
        SetDlgItemText(dialog, IDC_STATUS, (TextOf(IDS_INSTALLING_SOURCE_FONT) + t.name).c_str());
        // A library without index: the file is copied under its number, and
        // the copy is what the screen library names.
        std::string target = typeface_dir;
        if (!target.empty() && target.back() != '\\') target += '\\';
        // Typeface 92500 in C:\TD gives "C:\TD\92500.TYP".
        target += std::to_string(t.entry.number) + ".TYP";
        if (t.entry.second == 0) {
            // The >= leaves room for the NUL in entry.path, into which the name is copied next.
            if (target.size() >= sizeof t.entry.path || !CopyTypefaceFile(t.entry.path, target.c_str())) continue;
            std::memcpy(t.entry.path, target.c_str(), target.size() + 1);
        }
        TypefaceLibraryEntry in_library = t.entry;
        const INT16 registered = RegisterTypeface(&t.entry, typeface_dir, support, 0, &in_library);
        bool checked = false;
        if (registered == 0 || registered == 209) {
            // From here on the typeface is the screen library's entry: a
            // typeface of an index is held there with second number 0 and
            // its new .typ file, and only that entry removes it again.
            t.entry = in_library;
            if (!engine_loaded) {
                // Set before the attempt, so a library that cannot be loaded is tried once and not
                // again for each typeface.
                engine_loaded = true;
                const HINSTANCE h = LoadLibrary("PCLEO.DLL");
                // Under 16-bit Windows LoadLibrary answers an error code below 32 on failure,
                // which must not be used as a handle.
                engine = h >= 32 ? h : 0;
            }
            char probe[128];
            std::snprintf(probe, sizeof probe, "%s", font_dir[0] ? font_dir : typeface_dir);
            char face[70];
            WORD style = 0;
            checked = engine && BuildTypefacePfm(engine, t.entry.number, st.symbol_set_code, probe, face, &style, TRUE);
        }
        if (!checked) {
            // Takes the registration back, so a typeface the engine cannot read does not stay in
            // the screen library. The loop then goes on with the next one.
            RemoveTypeface(&t.entry, support, FALSE);
            const std::string number = std::to_string(t.entry.number);
            const std::string first = TextOf(IDS_TYPEFACE_FILE_ERROR), second = TextOf(IDS_TYPEFACE_NOT_INSTALLED);
            const std::string fixed = "Error in typeface file - " + number + ".typ.\nFont not installed!";
            typeface_box(dialog, first.empty() || second.empty() ? std::string() : first + number + second,
                         fixed.c_str(), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // Only answer 0 raises the count and adds an entry to the installed list. A typeface
        // answered with 209 goes on to its printer font without either.
        if (registered == 0) {
            if (ifw >= 250) {
                ShowFontLimit(dialog);
                break;
            }
            ++ifw;
            added_any = true;
            drop_no_fonts_item(dialog);
            if (ListTypeface(dialog, IDC_LEFT_LIST, &st.left_list, t.entry) >= 0)
                AddTypefaceRecord(&st.installed_typefaces, t.entry.path, t.entry.name, 2, &t.entry);
        }
        // Out of the source list; the later items move up by one.
        if (t.position >= 0) {
            FontListEntry e{};
            // The font record is given back only once its item is gone, since the item refers to
            // it.
            if (FontListEntryAt(st.right_list, static_cast<INT16>(t.position), &e) &&
                DeleteFontListItem(dialog, st.right_list, IDC_RIGHT_LIST, static_cast<INT16>(t.position)))
                ReleaseFontRecord(e.record);
            // With chosen positions 2, 5 and 7, removing item 2 turns the others into 4 and 6.
            // Without this the next round would delete the wrong item.
            for (std::size_t k = i + 1; k < chosen.size(); ++k)
                if (chosen[k].position > t.position) --chosen[k].position;
            LinkTypefacePositions(st.right_list);
        }
        ++installed;
        // The typeface is already counted as installed, so a printer font that fails brings a
        // message but does not undo the screen font.
        if (!st.screen_only && !install_printer_font(dialog, engine, t, font_dir, st.section, &replace_answer))
            typeface_box(dialog, TextOf(IDS_SCALABLE_NOT_BUILT), "Scalable printer font file not built!",
                         MB_OK | MB_SYSTEMMODAL);
    }
    // Without this a later install would take the same records again.
    clear_marks();
    for (INT16 id : {IDC_LEFT_LIST, IDC_RIGHT_LIST}) {
        EnableWindow(GetDlgItem(dialog, id), TRUE);
        SendDlgItemMessage(dialog, id, LB_SETTOPINDEX, 0, 0);
        SendDlgItemMessage(dialog, id, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
    }
    EnableWindow(GetDlgItem(dialog, IDC_ADD_FONTS), TRUE);
    SetDlgItemText(dialog, IDC_STATUS, "");
    // The profile is touched only if a typeface was newly counted.
    if (added_any) {
        char number[12];
        FormatInt(ifw, number);
        WriteProfileString(st.section, "IfwFonts", number);
    }
    // Freed after the loop, since all typefaces share the one loaded engine.
    if (engine) FreeLibrary(engine);
    SetCursor(old_cursor ? old_cursor : LoadCursor(0, win::IDC_ARROW));
    if (installed > 0) BumpChangeCounter();
    return installed;
}

}  // namespace feldrano
