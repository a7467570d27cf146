/*
 * Builds the font summary for one printer setting in three phases: the driver's resident fonts,
 * the cartridge fonts, then the port's soft fonts. A phase reader fills the pending font and
 * stores its strings in the pool; RunPhase passes it on to AddFontEntry, which inserts it by face
 * into the growing summary block. A Builder carries the shared state, and the error code in the
 * request tells a failed build from a phase that ran out of fonts. FinishFontSummary appends the
 * pool and writes the header, and BuildFontList releases the working memory on success and failure
 * alike.
 */
#include "driver/fonts/fontlist.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "platform/dialog/dialog.h"
#include "platform/include/fontmetrics.h"
#include "platform/include/softfont_keys.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

// RunPhase compares with > before it counts, so 451 attempts are possible, which matches
// kMaxFontEntries. A larger value could produce a summary that AcceptCachedBlock refuses when it
// is read back.
constexpr int kAttemptLimit = 450;
constexpr win::DWORD kKeyListStart = 72;
constexpr win::DWORD kKeyListFirstSize = 2048;
constexpr int kPoolStep = 2048;
// The pool grows in steps of 2048 while it is no larger than this, so it ends at 22528 bytes at
// most. That keeps offsets within the 16-bit signed fields of an entry, and a full summary of 417
// + 451 * 84 + 22528 = 60829 bytes within the cache file's 16-bit size.
constexpr int kPoolNoGrowth = 20480;
constexpr int kPoolMaxStrings = 1000;
constexpr std::size_t kPfmHeaderBytes = 117;
constexpr std::size_t kPfmShortest = 120;  // dfType .. dfBitsOffset end at 120
constexpr std::size_t kMaxText = 255;
constexpr int kProgressThreshold = 20;

// Sits at the front of the key list block, followed by the NUL-separated key names. The cursor is
// an offset from the block's start, so it stays valid between calls when the block is unlocked and
// may move.
struct KeyListHead {
    char section[64];
    std::uint32_t cursor;
    std::uint32_t size;
};
static_assert(sizeof(KeyListHead) == kKeyListStart);

// The values index PendingFont::off, so their order must match that array. The two path kinds hold
// only the file name in their own place; the directory goes to the matching directory kind.
enum PoolKind { kFace, kSelect, kPfmDir, kDownloadDir, kPfmPath, kDownloadPath };

// The values of the font being added.
struct PendingFont {
    // The defaults describe a font that has nothing optional: no resource, no soft font number and
    // no strings. Each reader resets the whole struct before filling it, so no value of the
    // previous font carries over.
    std::int16_t kind = 17;
    std::int16_t residentPfm = -1;
    std::int16_t softFont = -1;
    std::int16_t off[6] = {-1, -1, -1, -1, -1, -1};  // face, select, pfm dir, dl dir, pfm name, dl name
    std::int16_t flag10 = 0, flag20 = 0, scalable = 0, masterUnits = 0;
    std::uint32_t pfmOffset = 0;
    // Printer memory a soft font takes once downloaded (its DRIVERINFO's
    // epMemUsage); resident and cartridge fonts take none of the budget.
    std::uint32_t printerMemory = 0;
    FontEntryPfm pfm{};
};

struct Builder {
    FontListRequest* req = nullptr;
    win::HANDLE summary = 0;
    win::HANDLE pool = 0;
    int poolSize = 0;
    int poolUsed = 0;
    // Offsets rather than pointers, because the pool is movable memory and may change its address
    // when it grows.
    std::vector<int> strings;  // pool offsets of the stored strings
    int filter = 0;
    int attempts = 0;
    win::HINSTANCE driver = 0;
    PendingFont font;
    // cartridge phase
    std::uint32_t pcmEnd = 0;
    // Both cartridge positions count from the start of the file, not of the PCM, because a PCM may
    // be a resource in the middle of the driver module.
    std::uint32_t pcmNext = 0;
    bool pcmFirst = false;
    std::string pcmPath;
};

bool EqualCi(const char* a, const char* b) { return win::lstrcmpi(a, b) == 0; }

// Every read of metrics goes through a bounded view: an offset past the data
// gives nothing, never a read past it.
struct Bytes {
    std::span<const std::uint8_t> data;
    // Compares by subtraction so that a huge offset taken from a file cannot wrap the sum. The
    // number readers below do not check for themselves; each caller asks has() for the range
    // first.
    bool has(std::size_t off, std::size_t n) const { return off <= data.size() && n <= data.size() - off; }
    std::uint16_t u16(std::size_t off) const { return static_cast<std::uint16_t>(data[off] | (data[off + 1] << 8)); }
    std::uint32_t u32(std::size_t off) const {
        return u16(off) | (static_cast<std::uint32_t>(u16(off + 2)) << 16);
    }
    // A NUL-terminated text of at most 255 characters that ends inside the data.
    bool text(std::size_t off, std::string& out) const {
        out.clear();
        if (off >= data.size()) return false;
        for (std::size_t i = off; i < data.size() && out.size() < kMaxText; ++i) {
            if (data[i] == 0) return true;
            out.push_back(static_cast<char>(data[i]));
        }
        return true;  // cut at the end of the data or at 255 characters
    }
};

// ---- the string pool ----

char* PoolBase(Builder& b) { return static_cast<char*>(win::GlobalLock(b.pool)); }

// The offset of the string in the pool, stored once (case-blind); -1 refused.
int PoolString(Builder& b, const std::string& s) {
    // A string that differs from a stored one only in case yields the stored one's offset, so the
    // first spelling is what all its users see. Sharing also keeps faces and directories repeated
    // by many fonts from filling the pool.
    char* base = PoolBase(b);
    if (base == nullptr) return -1;
    for (int off : b.strings) {
        if (EqualCi(base + off, s.c_str())) {
            win::GlobalUnlock(b.pool);
            return off;
        }
    }
    win::GlobalUnlock(b.pool);
    if (static_cast<int>(b.strings.size()) >= kPoolMaxStrings) return -1;
    const int need = static_cast<int>(s.size()) + 1;
    const int free = b.poolSize - b.poolUsed;
    // Only one step of growth is tried, so a string that would need more is refused. With 10 bytes
    // free and 30 needed, a pool of 2048 grows to 4096. The pool must be unlocked here and locked
    // again afterwards, because the reallocation may move it.
    if (need > free) {
        if (b.poolSize > kPoolNoGrowth || need > free + kPoolStep) return -1;
        if (win::GlobalReAlloc(b.pool, static_cast<win::DWORD>(b.poolSize + kPoolStep), win::GMEM_MOVEABLE) == 0)
            return -1;
        b.poolSize += kPoolStep;
    }
    base = PoolBase(b);
    if (base == nullptr) return -1;
    std::memcpy(base + b.poolUsed, s.c_str(), static_cast<std::size_t>(need));
    win::GlobalUnlock(b.pool);
    const int off = b.poolUsed;
    b.poolUsed += need;
    b.strings.push_back(off);
    return off;
}

// Searches all stored strings regardless of kind. The resident phase uses it to drop a row whose
// selection string is already there.
bool IsStringInPool(Builder& b, const std::string& s) {
    const char* base = PoolBase(b);
    if (base == nullptr) return false;
    bool found = false;
    for (int off : b.strings) found = found || EqualCi(base + off, s.c_str());
    win::GlobalUnlock(b.pool);
    return found;
}

// Adds a string of the kind; a path is split behind its last '\' or ':' into
// its directory (with that character) and its name.
bool AddPoolString(Builder& b, PoolKind kind, const std::string& s) {
    // "C:\FONTS\TR.PFM" stores "C:\FONTS\" as the directory and "TR.PFM" as the name, so joining
    // the two gives the path back. A path without a separator leaves the directory at -1. The
    // recursion stops after one level, since a directory kind is stored whole.
    if (kind == kPfmPath || kind == kDownloadPath) {
        const std::size_t cut = s.find_last_of("\\:");
        const PoolKind dirKind = kind == kPfmPath ? kPfmDir : kDownloadDir;
        if (cut != std::string::npos && !AddPoolString(b, dirKind, s.substr(0, cut + 1))) return false;
        const int off = PoolString(b, cut == std::string::npos ? s : s.substr(cut + 1));
        if (off < 0) return false;
        b.font.off[kind] = static_cast<std::int16_t>(off);
        return true;
    }
    const int off = PoolString(b, s);
    if (off < 0) return false;
    b.font.off[kind] = static_cast<std::int16_t>(off);
    return true;
}

// ---- the summary block ----

bool GrowFontSummary(Builder& b, win::DWORD needed) {
    // Grows so that 2048 bytes are free afterwards, which spares a reallocation for most fonts.
    // With 20 bytes free and 84 needed, 2028 are added, enough for 24 entries. The block must not
    // be locked by the caller, because it may move.
    const win::DWORD free = b.req->dwFreeBytes;
    if (free >= needed) return true;
    const win::DWORD add = std::max<win::DWORD>(needed - free, kPoolStep - free);
    const win::DWORD size = win::GlobalSize(b.summary);
    if (win::GlobalReAlloc(b.summary, size + add, win::GMEM_MOVEABLE) == 0) return false;
    b.req->dwFreeBytes = free + add;
    return true;
}

bool IsSymbolFace(const char* face) {
    static constexpr const char* kFaces[] = {"ITC Zapf Dingbats", "ITCZapfDingbats", "Zapf Dingbats", "ZapfDingbats",
                                             "Symbol"};
    return std::any_of(std::begin(kFaces), std::end(kFaces), [&](const char* f) { return EqualCi(face, f); });
}

// Locks the summary and the pool together; error -5 when either fails.
bool LockBlocks(Builder& b, char*& base, const char*& pool) {
    base = static_cast<char*>(win::GlobalLock(b.summary));
    pool = PoolBase(b);
    if (base != nullptr && pool != nullptr) return true;
    if (base != nullptr) win::GlobalUnlock(b.summary);
    if (pool != nullptr) win::GlobalUnlock(b.pool);
    b.req->wError = kFontListNoLock;
    return false;
}

bool AddFontEntry(Builder& b) {
    // Room is made before locking, as the growth may move the block. It also guarantees the one
    // free slot that the shift of the entries below needs.
    if (!GrowFontSummary(b, sizeof(FontEntry))) {
        b.req->wError = kFontListNoMemory;
        return false;
    }
    char* base = nullptr;
    const char* pool = nullptr;
    if (!LockBlocks(b, base, pool)) return false;
    FontEntry* entries = SummaryEntries(base);
    const int n = b.req->nEntries;
    const char* face = pool + b.font.off[kFace];
    // Equal faces compare as <= 0, so a new font goes behind those already there and fonts of one
    // face stay in the order the phases found them. With Arial, Courier and Times present, a
    // second Courier goes to index 2.
    int at = 0;
    while (at < n && win::lstrcmpi(pool + entries[at].offFace, face) <= 0) ++at;
    std::memmove(entries + at + 1, entries + at, sizeof(FontEntry) * static_cast<std::size_t>(n - at));
    FontEntry e{};
    const PendingFont& f = b.font;
    e.iResidentPfm = f.residentPfm;
    e.wSymbolSetKind = f.kind;
    e.iSoftFontKey = f.softFont;
    e.offFace = static_cast<std::uint16_t>(f.off[kFace]);
    e.offSelect = f.off[kSelect];
    e.offPfmDir = f.off[kPfmDir];
    e.offDownloadDir = f.off[kDownloadDir];
    e.offPfmName = f.off[kPfmPath];
    e.offDownloadName = f.off[kDownloadPath];
    e.dwPfmOffset = f.pfmOffset;
    e.fPcmFlag10 = f.flag10;
    e.fPcmFlag20 = f.flag20;
    e.fScalable = f.scalable;
    e.wMasterUnits = f.masterUnits;
    e.iLruAge = -1;
    e.dwPrinterMemory = f.printerMemory;
    e.wReserved27 = -1;
    e.wReserved29 = -1;
    e.pfm = f.pfm;
    // The character set 2 is the Windows symbol set. It is forced for these faces whatever the
    // metrics say, and only in the entry; the pending font keeps its own value.
    if (IsSymbolFace(face)) e.pfm.dfCharSet = 2;
    std::memcpy(entries + at, &e, sizeof e);
    win::GlobalUnlock(b.pool);
    win::GlobalUnlock(b.summary);
    ++b.req->nEntries;
    b.req->dwFreeBytes -= sizeof(FontEntry);
    return true;
}

// The 33 header bytes dfType .. dfBreakChar of a PFM whose first 120 bytes are there.
FontEntryPfm PfmFields(const Bytes& pfm) {
    FontEntryPfm f{};
    // One copy is enough because FontEntryPfm is packed and lists the fields in the PFM's order.
    std::memcpy(&f, pfm.data.data() + offsetof(win::PFMHEADER, dfType), sizeof f);
    return f;
}

// Reads one PFM (its bytes from its first one to the end of its file or PCM)
// into the pending font: fields, orientation, scale, symbol set, the selection
// string and the face. False skips the font.
bool ReadPfmForEntry(Builder& b, const Bytes& pfm, bool inPcm, bool downloadNamed) {
    // Returns false in two senses: with no error code set the font is merely skipped, with one the
    // pool refused a string and the build must end. Callers have to look at wError to tell them
    // apart.
    if (!pfm.has(0, kPfmShortest)) return false;
    const std::uint8_t first = pfm.data[offsetof(win::PFMHEADER, dfFirstChar)];
    const std::uint8_t last = pfm.data[offsetof(win::PFMHEADER, dfLastChar)];
    if (last < first) return false;
    const bool variable = (pfm.data[offsetof(win::PFMHEADER, dfPitchAndFamily)] & 1) != 0;
    // A variable-pitch PFM has a table of 16-bit widths between header and extension, with one
    // item more than a terminator-free table. For characters 32 to 255 that is 225 items or 450
    // bytes, so the extension starts at 117 + 450 = 567. The order check on the two characters
    // keeps this count positive.
    const std::size_t ext = kPfmHeaderBytes + (variable ? 2u * (last - first + 2u) : 0u);
    if (!pfm.has(ext, sizeof(win::PFMEXTENSION))) return false;
    const std::uint32_t etmOff = pfm.u32(ext + offsetof(win::PFMEXTENSION, dfExtMetricsOffset));
    const std::uint32_t infoOff = pfm.u32(ext + offsetof(win::PFMEXTENSION, dfDriverInfo));
    int orientation = 0;
    b.font.scalable = 0;
    b.font.masterUnits = 0;
    if (etmOff != 0) {
        if (!pfm.has(etmOff, sizeof(win::EXTTEXTMETRIC))) return false;
        orientation = static_cast<std::int16_t>(pfm.u16(etmOff + offsetof(win::EXTTEXTMETRIC, etmOrientation)));
        // A font whose smallest and largest scale differ can be set in more than one size and
        // counts as scalable.
        b.font.scalable = pfm.u16(etmOff + offsetof(win::EXTTEXTMETRIC, etmMinScale)) !=
                                  pfm.u16(etmOff + offsetof(win::EXTTEXTMETRIC, etmMaxScale))
                              ? 1
                              : 0;
        b.font.masterUnits =
            static_cast<std::int16_t>(pfm.u16(etmOff + offsetof(win::EXTTEXTMETRIC, etmMasterUnits)));
    }
    std::string select;
    bool haveSelect = false;
    // A fallback for fonts without driver information, chosen only by whether the characters reach
    // 255. The DRIVERINFO value replaces it when there is one.
    b.font.kind = last == 255 ? 17 : 16;
    if (infoOff != 0 && pfm.has(infoOff, sizeof(win::DRIVERINFO))) {
        b.font.kind = static_cast<std::int16_t>(pfm.u16(infoOff + offsetof(win::DRIVERINFO, epSymbolSet)));
        // A cartridge font without extended metrics and with an empty translation table carries
        // its orientation and two flags in one byte. A value of 0x12 gives orientation 2, flag10
        // set and flag20 clear.
        if (inPcm && etmOff == 0 && pfm.u16(infoOff + offsetof(win::DRIVERINFO, epTransLength)) == 0) {
            const std::uint8_t flags = pfm.data[infoOff + offsetof(win::DRIVERINFO, epTransLast)];
            orientation = flags & 3;
            b.font.flag10 = (flags & 0x10) ? 1 : 0;
            b.font.flag20 = (flags & 0x20) ? 1 : 0;
        }
        if (!inPcm) b.font.printerMemory = pfm.u32(infoOff + offsetof(win::DRIVERINFO, epMemUsage));
        const std::uint32_t escape = pfm.u32(infoOff + offsetof(win::DRIVERINFO, epEscape));
        // A font that comes with a download file gets no selection string, so offSelect stays -1
        // for it.
        if (escape != 0 && !downloadNamed) {
            if (!pfm.text(escape, select)) return false;  // a selection past the file
            haveSelect = true;
        }
    }
    const std::uint32_t faceOff = pfm.u32(offsetof(win::PFMHEADER, dfFace));
    if (faceOff == 0) return false;
    // Orientation 0 passes either filter. This test comes before any string is stored, so fonts of
    // the wrong orientation use no pool space.
    if ((b.filter == 1 || b.filter == 2) && orientation != 0 && orientation != b.filter) return false;
    std::string face;
    if (!pfm.text(faceOff, face)) return false;
    b.font.pfm = PfmFields(pfm);
    if (haveSelect && !AddPoolString(b, kSelect, select)) {
        b.req->wError = kFontListPoolRefused;
        return false;
    }
    if (!AddPoolString(b, kFace, face)) {
        b.req->wError = kFontListPoolRefused;
        return false;
    }
    return true;
}

// ---- resident phase ----

bool ReadNextResidentFont(Builder& b) {
    // Resident rows and their metrics belong to the driver itself, so a malformed one ends the
    // build with an error, while a bad cartridge or soft font is just skipped. A row for the other
    // orientation, or one whose selection string is already stored, passes without an error.
    FontListRequest& r = *b.req;
    for (;;) {
        if (r.wRowCursor > r.wLastRow) return false;
        char row[256] = {};
        const win::UINT16 id = static_cast<win::UINT16>(kResidentRowBase + r.wRowCursor);
        // The cursor advances before the row is examined, so every way of skipping a row still
        // moves to the next one.
        ++r.wRowCursor;
        if (win::LoadString(b.driver, id, row, sizeof row) <= 0) {
            r.wError = kFontListBadResident;
            return false;
        }
        // The first character of a row sets its separator. With a comma, ",120,PL," and a
        // selection string mean PFM resource 120, usable in portrait and landscape. All that
        // follows the third separator is the selection string, even if it contains the separator
        // again.
        const char sep = row[0];
        const char* p = row + 1;
        int pfmId = 0;
        bool digits = false;
        for (; *p != '\0' && *p != sep; ++p) {
            if (*p < '0' || *p > '9') break;
            pfmId = pfmId * 10 + (*p - '0');
            digits = true;
            // The number has to fit the signed 16-bit field of the entry. Leaving the loop on a
            // digit makes the separator test below fail, so a larger number is reported as a bad
            // row.
            if (pfmId > 32767) break;
        }
        if (*p != sep || !digits || pfmId == 0) {
            r.wError = kFontListBadResident;
            return false;
        }
        ++p;
        bool portrait = false, landscape = false;
        for (; *p != '\0' && *p != sep; ++p) {
            portrait = portrait || *p == 'P' || *p == 'p';
            landscape = landscape || *p == 'L' || *p == 'l';
        }
        if (*p != sep) {
            r.wError = kFontListBadResident;
            return false;
        }
        const std::string select(p + 1);
        const bool accepted = b.filter == 0 || (b.filter == 1 && portrait) || (b.filter == 2 && landscape);
        if (!accepted || select.empty() || IsStringInPool(b, select)) continue;

        PendingFont& f = b.font;
        f = PendingFont{};
        f.residentPfm = static_cast<std::int16_t>(pfmId);
        f.kind = SymbolSetKindFromSelect(select.c_str());
        const auto bytes = win::module::resource_bytes(b.driver, win::MAKEINTRESOURCE(static_cast<win::WORD>(pfmId)),
                                                       win::rt(kResidentPfmType));
        const Bytes pfm{bytes};
        if (!pfm.has(0, kPfmShortest) || pfm.data[offsetof(win::PFMHEADER, dfLastChar)] <
                                              pfm.data[offsetof(win::PFMHEADER, dfFirstChar)]) {
            r.wError = kFontListBadResident;
            return false;
        }
        // A '#' in the selection string marks the font as scalable, with 8782 master units.
        // Extended metrics, read only for variable pitch here, replace the units but not the
        // scalable mark.
        if (select.find('#') != std::string::npos) {
            f.scalable = 1;
            f.masterUnits = static_cast<std::int16_t>(kScalableResidentMasterUnits);
        }
        if (pfm.data[offsetof(win::PFMHEADER, dfPitchAndFamily)] & 1) {
            const std::uint8_t first = pfm.data[offsetof(win::PFMHEADER, dfFirstChar)];
            const std::uint8_t last = pfm.data[offsetof(win::PFMHEADER, dfLastChar)];
            const std::size_t ext = kPfmHeaderBytes + 2u * (last - first + 2u);
            if (!pfm.has(ext, sizeof(win::PFMEXTENSION))) {
                r.wError = kFontListPoolRefused;
                return false;
            }
            const std::uint32_t etm = pfm.u32(ext + offsetof(win::PFMEXTENSION, dfExtMetricsOffset));
            if (etm != 0) {
                if (!pfm.has(etm, sizeof(win::EXTTEXTMETRIC))) {
                    r.wError = kFontListPoolRefused;
                    return false;
                }
                f.masterUnits = static_cast<std::int16_t>(pfm.u16(etm + offsetof(win::EXTTEXTMETRIC, etmMasterUnits)));
            }
        }
        f.pfm = PfmFields(pfm);
        std::string face;
        const std::uint32_t faceOff = pfm.u32(offsetof(win::PFMHEADER, dfFace));
        if (faceOff == 0 || !pfm.text(faceOff, face) || !AddPoolString(b, kFace, face) ||
            !AddPoolString(b, kSelect, select)) {
            r.wError = kFontListPoolRefused;
            return false;
        }
        return true;
    }
}

// ---- cartridge phase ----

void CloseCartridge(Builder& b) {
    // A second call does nothing, because the handle is reset to HFILE_ERROR. ReadCartridgeFonts
    // relies on this when a last font also fails to read.
    if (b.req->hCartridgeFile != win::HFILE_ERROR) win::_lclose(b.req->hCartridgeFile);
    b.req->hCartridgeFile = win::HFILE_ERROR;
}

bool ReadAt(win::HFILE file, std::uint32_t pos, void* buffer, std::uint32_t count) {
    if (win::_llseek(file, static_cast<win::LONG>(pos), 0) != static_cast<win::LONG>(pos)) return false;
    return win::face32::_lread(file, buffer, count) == count;
}

// Opens the PCM of the next slot (from the last to the first); false when no
// slot is left.
bool OpenNextCartridge(Builder& b) {
    FontListRequest& r = *b.req;
    // A slot that is empty, cannot be opened or has a bad header is passed over, so one missing
    // cartridge does not keep the others out of the list.
    while (r.nSlotsLeft > 0) {
        --r.nSlotsLeft;
        int number = r.wCartridge[r.nSlotsLeft];
        // Slots are matched by the absolute value of their number. The driver's own resource of
        // that number is preferred, and only without one is the CARTRIDGE<n> entry of the port's
        // section consulted.
        if (number < 0) number = -number;
        if (number == 0) continue;
        win::HFILE file = win::HFILE_ERROR;
        std::uint32_t start = 0;
        const win::HRSRC res =
            win::FindResource(b.driver, win::MAKEINTRESOURCE(static_cast<win::WORD>(number)), win::rt(kCartridgeType));
        if (res != 0) {
            char path[260] = {};
            win::GetModuleFileName(b.driver, path, sizeof path);
            b.pcmPath = path;
            file = win::AccessResource(b.driver, res);
            // For a resource, start is its place in the module file; for a separate PCM file it
            // stays 0. The offsets in the PCM header are relative to it.
            start = win::module::resource_offset(b.driver, res);
        } else {
            char key[24];
            std::snprintf(key, sizeof key, "CARTRIDGE%d", number);
            char path[256] = {};
            win::GetProfileString(r.szSection, key, "", path, sizeof path);
            if (path[0] == '\0') continue;
            b.pcmPath = path;
            file = OpenDriverFile(path, win::OF_READ);
            if (file == 0) file = win::HFILE_ERROR;
        }
        if (file == win::HFILE_ERROR) continue;
        r.hCartridgeFile = file;
        std::uint8_t head[sizeof(win::PCMHEADER)];
        const Bytes h{head};
        if (!ReadAt(file, start, head, sizeof head) || h.u16(0) != win::kPcmMagic || h.u16(2) != win::kPcmVersion) {
            CloseCartridge(b);
            continue;
        }
        b.pcmEnd = start + h.u32(4);
        b.pcmNext = start + h.u32(12);
        b.pcmFirst = true;
        // From here on these two fields no longer count resident rows: they hold the pool offsets
        // of the cartridge's file name and directory, with -1 until the first usable font stores
        // them.
        r.wRowCursor = -1;
        r.wLastRow = -1;
        // The first comparison catches a size that wraps past 32 bits. The second guarantees that
        // pcmEnd minus the position is positive, which the length computation of the reader
        // depends on.
        if (b.pcmEnd < start || b.pcmNext >= b.pcmEnd) {
            CloseCartridge(b);
            continue;
        }
        return true;
    }
    return false;
}

// Delivers one font per call and keeps its place in the open file between calls. When a cartridge
// is used up, the same loop opens the next, so the phase sees all cartridges as one sequence.
bool ReadCartridgeFonts(Builder& b) {
    FontListRequest& r = *b.req;
    for (;;) {
        if (r.hCartridgeFile == win::HFILE_ERROR && !OpenNextCartridge(b)) return false;
        const std::uint32_t pos = b.pcmNext;
        std::uint8_t head[66];
        if (!ReadAt(r.hCartridgeFile, pos, head, sizeof head)) {
            CloseCartridge(b);
            continue;
        }
        const std::uint32_t size = Bytes{head}.u32(2);
        // A PFM's size leads to the next one; one that does not get past this
        // PFM's own header, or runs past the PCM, is the last.
        const bool last = size < kPfmShortest || size > b.pcmEnd - pos;
        // With a PFM at 1000 and the PCM ending at 5000, a stated size of 4500 exceeds the 4000
        // bytes left, so those 4000 are read and the file is finished. The same happens for a size
        // below 120, which could not lead forward properly.
        const std::uint32_t length = last ? b.pcmEnd - pos : size;
        std::vector<std::uint8_t> bytes(length);
        const bool read = ReadAt(r.hCartridgeFile, pos, bytes.data(), length);
        b.pcmNext = pos + length;
        if (last || b.pcmNext >= b.pcmEnd) CloseCartridge(b);
        if (!read) {
            CloseCartridge(b);
            continue;
        }
        PendingFont& f = b.font;
        f = PendingFont{};
        f.pfmOffset = pos;
        if (!ReadPfmForEntry(b, Bytes{bytes}, true, false)) {
            if (r.wError != 0) return false;
            continue;
        }
        // The path is stored only once a font of the cartridge is accepted, so a cartridge without
        // usable fonts leaves no path in the pool. Later fonts copy the two offsets and skip the
        // string search.
        if (b.pcmFirst) {
            if (!AddPoolString(b, kPfmPath, b.pcmPath)) {
                r.wError = kFontListPoolRefused;
                return false;
            }
            r.wRowCursor = f.off[kPfmPath];
            r.wLastRow = f.off[kPfmDir];
            b.pcmFirst = false;
        }
        f.off[kPfmPath] = r.wRowCursor;
        f.off[kPfmDir] = r.wLastRow;
        return true;
    }
}

// ---- soft-font phase ----

bool ReadFileBytes(win::HFILE file, std::vector<std::uint8_t>& out) {
    // Seeking to the end gives the size. At most 65536 bytes are taken; metrics offsets beyond
    // them are caught by the bounds checks of Bytes.
    const win::LONG size = win::_llseek(file, 0, 2);
    if (size < 0 || win::_llseek(file, 0, 0) != 0) return false;
    out.resize(static_cast<std::size_t>(std::min<win::LONG>(size, 0x10000)));
    return win::face32::_lread(file, out.data(), static_cast<win::UINT32>(out.size())) == out.size();
}

bool ReadNextSoftFont(Builder& b) {
    FontListRequest& r = *b.req;
    for (;;) {
        char value[256];
        const std::int16_t n = NextSoftFontKey(r.hKeyList, value, sizeof value);
        if (n < 0) return false;
        std::string pfmPath = value, downloadPath;
        // The profile value is the metrics file, optionally followed by a comma and the download
        // file, as in "C:\FONTS\TR.PFM,C:\FONTS\TR.SFP". Only the first comma splits.
        if (const auto comma = pfmPath.find(','); comma != std::string::npos) {
            downloadPath = pfmPath.substr(comma + 1);
            pfmPath.resize(comma);
        }
        const win::HFILE file = OpenDriverFile(pfmPath.c_str(), win::OF_READ);
        // A font whose metrics file cannot be opened is left out and the next key is tried, so a
        // stale profile entry does not stop the build.
        if (file == 0 || file == win::HFILE_ERROR) continue;
        std::vector<std::uint8_t> bytes;
        const bool read = ReadFileBytes(file, bytes);
        win::_lclose(file);
        PendingFont& f = b.font;
        f = PendingFont{};
        if (!read || !ReadPfmForEntry(b, Bytes{bytes}, false, !downloadPath.empty())) {
            if (r.wError != 0) return false;
            continue;
        }
        f.softFont = n;
        if (!AddPoolString(b, kPfmPath, pfmPath) ||
            (!downloadPath.empty() && !AddPoolString(b, kDownloadPath, downloadPath))) {
            r.wError = kFontListPoolRefused;
            return false;
        }
        return true;
    }
}

// ---- progress window ----

win::BOOL16 FontProgressDlgProc(win::HWND, win::UINT16, win::UINT16, win::LPARAM) { return 0; }

struct Progress {
    win::HWND dlg = 0;
    char suffix[3][32] = {};
};

// The window is optional: if a text or the dialog is unavailable, the build goes on without it.
// The port name is appended to the dialog's caption, and the whole is cut to 63 characters.
bool ShowFontListProgress(Progress& p, const char* port) {
    const win::HINSTANCE lang = gModule.startup.gLanguageLibrary;
    if (lang < 32) return false;
    for (int i = 0; i < 3; ++i) {
        if (win::LoadString(lang, static_cast<win::UINT16>(kIdsPointSuffix + i), p.suffix[i], sizeof p.suffix[i]) <= 0)
            return false;
    }
    p.dlg = win::CreateDialog(lang, win::MAKEINTRESOURCE(kFontProgressDialog), 0, FontProgressDlgProc);
    if (p.dlg == 0) return false;
    char caption[64] = {};
    win::GetWindowText(p.dlg, caption, sizeof caption);
    std::string text = caption;
    text += port;
    if (text.size() > 63) text.resize(63);
    win::SetWindowText(p.dlg, text.c_str());
    return true;
}

void UpdateFontListProgress(Progress& p, int added, int announced, const char* face, const FontEntryPfm* pfm) {
    // With 7 of 30 fonts added this shows 23%. The announced number comes from the profile and may
    // be too low, hence the cap at 100.
    int percent = announced > 0 ? added * 100 / announced : 100;
    percent = std::min(percent, 100);
    char number[16];
    std::snprintf(number, sizeof number, "%d%%", percent);
    win::SetDlgItemText(p.dlg, kFontProgressPercent, number);
    if (face == nullptr) return;
    std::string line;
    if (std::strlen(face) < 79) line = face;
    line += ' ';
    if (line.size() >= 70) return;
    // A suffix that would bring the line to 80 characters or more is left out whole, never cut in
    // the middle.
    auto append = [&](const std::string& s) {
        if (line.size() + s.size() < 80) line += s;
    };
    if (pfm->dfPixHeight != 0) {
        // Converts the height without internal leading from 300 dots per inch to points, rounded
        // to the nearest. A height of 50 with 8 of leading gives (42 * 72 + 150) / 300 = 10.
        const int points = ((pfm->dfPixHeight - pfm->dfInternalLeading) * 72 + 150) / 300;
        append(std::to_string(points) + p.suffix[0]);
    }
    if (pfm->dfWeight > 400) append(p.suffix[1]);
    if (pfm->dfItalic) append(p.suffix[2]);
    win::SetDlgItemText(p.dlg, kFontProgressLine, line.c_str());
}

// ---- the phases ----

// One attempt counter serves the three phases: a phase ends at its first
// attempt that yields no font or cannot be added, and that attempt counts.
template <typename Read, typename Added>
void RunPhase(Builder& b, Read read, Added added) {
    // Fonts that a reader skips inside its own loop cost no attempt; only its calls do. No more
    // than one entry is added per attempt, so the counter also bounds the entries of all phases
    // together.
    for (;;) {
        if (b.attempts > kAttemptLimit) return;
        ++b.attempts;
        if (!read(b) || !AddFontEntry(b)) return;
        added();
    }
}

bool FinishFontSummary(Builder& b, const PrivateDevMode& key) {
    FontListRequest& r = *b.req;
    const win::DWORD used = sizeof(FontSummaryHeader) + sizeof(FontEntry) * static_cast<win::DWORD>(r.nEntries);
    // Trims the spare space kept for further entries and makes room for the pool in one step. The
    // pool must start right behind the last entry, where SummaryPool looks for it: with 3 fonts at
    // 417 + 3 * 84 = 669.
    if (win::GlobalReAlloc(b.summary, used + static_cast<win::DWORD>(b.poolUsed), win::GMEM_MOVEABLE) == 0) {
        r.wError = kFontListNoMemory;
        return false;
    }
    char* base = nullptr;
    const char* pool = nullptr;
    if (!LockBlocks(b, base, pool)) return false;
    std::memcpy(base + used, pool, static_cast<std::size_t>(b.poolUsed));
    FontSummaryHeader h{};
    h.wRefCount = 1;
    h.nFonts = r.nEntries;
    h.wReserved4 = 0xFFFF;
    h.fJustBuilt = 1;
    h.nSoftFontKeys = r.nSoftFonts;
    h.dmKey = key;
    std::memcpy(base, &h, sizeof h);
    win::GlobalUnlock(b.pool);
    win::GlobalUnlock(b.summary);
    return true;
}

bool FillFontList(Builder& b, const PrivateDevMode& settings, const char* port) {
    FontListRequest& r = *b.req;
    // On failure this function just returns; what it has stored in the request and the Builder by
    // then is released by BuildFontList.
    r.hKeyList = ReadPrinterSection(r.szSection);
    if (r.hKeyList == 0) {
        r.wError = kFontListNoMemory;
        return false;
    }
    b.pool = win::GlobalAlloc(win::GMEM_MOVEABLE, kPoolStep);
    if (b.pool == 0) {
        r.wError = kFontListNoMemory;
        return false;
    }
    b.poolSize = kPoolStep;
    // With model flag 0x4000 fonts of both orientations are listed; otherwise the setting's
    // orientation, 1 for portrait or 2 for landscape, filters them.
    b.filter = (settings.wModelCaps & 0x4000) ? 0 : settings.dmOrientation;
    PrivateDevMode key = settings;

    r.hCartridgeFile = win::HFILE_ERROR;
    r.wRowCursor = static_cast<std::int16_t>(settings.wFirstResidentFont);
    // The last row is inclusive: a first row of 10 and a count of 5 cover 10 to 14. A count of 0
    // puts it before the first, and the phase ends at once.
    r.wLastRow = static_cast<std::int16_t>(settings.wFirstResidentFont + settings.wResidentFontCount - 1);
    RunPhase(b, ReadNextResidentFont, [] {});
    if (r.wError != 0) return false;

    const int slots = std::clamp<int>(settings.wCartridgeCount, 0, 8);
    for (int i = 0; i < slots; ++i) r.wCartridge[i] = static_cast<std::int16_t>(settings.wCartridge[i]);
    r.nSlotsLeft = static_cast<std::int16_t>(slots);
    RunPhase(b, ReadCartridgeFonts, [] {});
    // The phase can stop in the middle of a PCM, at the attempt limit or on an error, with the
    // file still open.
    CloseCartridge(b);
    if (r.wError != 0) return false;

    // A build started from inside another build's progress window (its
    // messages) leaves the soft fonts out, and says so in its key.
    if (gModule.fonts.fProgressUp) key.wModelCaps |= 0x10;
    if ((key.wModelCaps & 0x10) == 0) {
        Progress progress;
        const bool shown = r.nSoftFonts > kProgressThreshold && ShowFontListProgress(progress, port);
        if (shown) gModule.fonts.fProgressUp = true;
        int added = 0;
        RunPhase(b, ReadNextSoftFont, [&] {
            // The count is raised even without a window, but the window is updated only after
            // AddFontEntry has succeeded. The face is read through the pool again here because the
            // pool may have moved.
            ++added;
            if (!shown) return;
            const char* pool = PoolBase(b);
            if (pool == nullptr) return;
            UpdateFontListProgress(progress, added, r.nSoftFonts, pool + b.font.off[kFace], &b.font.pfm);
            win::GlobalUnlock(b.pool);
        });
        if (shown) {
            // Skipped or missing soft fonts leave the display short of the announced number, so it
            // is brought to 100% before the window closes. Window and flag are cleared before the
            // error check, since a flag left set would drop the soft fonts from later builds.
            if (added < r.nSoftFonts) UpdateFontListProgress(progress, r.nSoftFonts, r.nSoftFonts, nullptr, nullptr);
            win::DestroyWindow(progress.dlg);
            gModule.fonts.fProgressUp = false;
        }
        if (r.wError != 0) return false;
    }
    return FinishFontSummary(b, key);
}

// Walks on from where the last call stopped and returns the number of the next key of the kind
// that has a value, with the value in buffer. An empty name ends the list, and -1 means no more
// keys.
std::int16_t NextKeyOfKind(win::HANDLE keys, char* buffer, std::int16_t size, bool cartridge) {
    auto* base = static_cast<char*>(win::GlobalLock(keys));
    if (base == nullptr) return -1;
    auto* head = reinterpret_cast<KeyListHead*>(base);
    std::int16_t result = -1;
    while (head->cursor < head->size && base[head->cursor] != '\0') {
        const char* name = base + head->cursor;
        head->cursor += static_cast<std::uint32_t>(std::strlen(name)) + 1;
        bool earlier = false;
        // Values are fetched by name, so a name listed twice would give the same value and the
        // same font again. Names before the current one are searched, and a repeated key is
        // skipped.
        for (std::uint32_t p = kKeyListStart; p < static_cast<std::uint32_t>(name - base) && !earlier;
             p += static_cast<std::uint32_t>(std::strlen(base + p)) + 1)
            earlier = EqualCi(base + p, name);
        if (earlier) continue;
        if (!(cartridge ? IsCartridgeKey(name) : IsSoftFontKey(name))) continue;
        if (size <= 0) continue;
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        win::GetProfileString(head->section, name, "", buffer, size);
        const std::int16_t n = ParseKeyNumber(name);
        if (buffer[0] == '\0' || n < 0) continue;
        result = n;
        break;
    }
    win::GlobalUnlock(keys);
    return result;
}

}  // namespace

bool FontProgressShowing() { return gModule.fonts.fProgressUp; }

win::HANDLE ReadPrinterSection(const char* section) {
    win::DWORD size = kKeyListFirstSize;
    // GetProfileString with no key name returns all key names of the section, cut to fit if
    // needed. The sizes tried run from 2048 to 17408 in steps of 1024; a section that fills even
    // the last gives 0.
    for (int attempt = 0; attempt < 16; ++attempt, size += 1024) {
        const win::HANDLE h = win::GlobalAlloc(win::GHND, size);
        if (h == 0) return 0;
        auto* base = static_cast<char*>(win::GlobalLock(h));
        if (base == nullptr) {
            win::GlobalFree(h);
            return 0;
        }
        auto* head = reinterpret_cast<KeyListHead*>(base);
        // The block starts zeroed, so copying at most 62 characters leaves the section name
        // terminated.
        std::strncpy(head->section, section, 62);
        head->cursor = kKeyListStart;
        head->size = size;
        win::GetProfileString(section, nullptr, "", base + kKeyListStart, static_cast<win::INT32>(size - kKeyListStart));
        win::DWORD zeros = 0;
        while (zeros < size - kKeyListStart && base[size - 1 - zeros] == '\0') ++zeros;
        win::GlobalUnlock(h);
        // At least 20 zero bytes at the end show that the list stopped well before the end of the
        // block and is complete.
        if (zeros >= 20) return h;
        win::GlobalFree(h);  // the list may have been cut: try a larger block
    }
    return 0;
}

std::int16_t NextSoftFontKey(win::HANDLE keys, char* buffer, std::int16_t size) {
    return NextKeyOfKind(keys, buffer, size, false);
}
std::int16_t NextCartridgeKey(win::HANDLE keys, char* buffer, std::int16_t size) {
    return NextKeyOfKind(keys, buffer, size, true);
}

std::int16_t FreeSectionBuffer(win::HANDLE keys) {
    if (keys == 0) return -1;
    win::GlobalFree(keys);
    return 0;
}

bool IsSoftFontKey(const char* name) { return win::fontkeys::soft_font_key_number(name) > 0; }
bool IsCartridgeKey(const char* name) { return win::fontkeys::cartridge_key_number(name) > 0; }

// Reads the first run of digits, so "SoftFont12" gives 12. Without a digit the result is -1, and
// larger numbers stop at 32767 to fit the return type.
std::int16_t ParseKeyNumber(const char* name) {
    const char* p = name;
    while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
    if (*p == '\0') return -1;
    int n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) n = std::min(n * 10 + (*p - '0'), 32767);
    return static_cast<std::int16_t>(n);
}

// Finds the first symbol set command, ESC ( number letter, and maps it to the driver's kind. Sets
// outside the table, and strings without such a command, give 17.
std::int16_t SymbolSetKindFromSelect(const char* select) {
    struct Set {
        const char* name;
        std::int16_t kind;
    };
    static constexpr Set kSets[] = {{"8U", 1},  {"8K", 2},  {"8M", 3},  {"0U", 4},  {"0B", 5},  {"0A", 6},
                                    {"1U", 7},  {"0E", 8},  {"0D", 9},  {"1E", 10}, {"0F", 11}, {"0G", 12},
                                    {"0I", 13}, {"0S", 14}, {"1S", 15}, {"0O", 16}, {"0N", 18}, {"11Q", 18},
                                    {"1O", 19}, {"19U", 20}};
    for (const char* p = select; *p != '\0'; ++p) {
        if (p[0] != 0x1B || p[1] != '(') continue;
        const char* q = p + 2;
        int number = 0;
        for (; *q >= '0' && *q <= '9'; ++q) number = std::min(number * 10 + (*q - '0'), 2047);
        // Other commands also begin with ESC (, such as the spacing command ESC ( s, which has a
        // lowercase letter there. They are passed over, and the search goes on behind them.
        if (*q < 'A' || *q > 'Z') continue;
        // The PCL value of a set is its number times 32 plus the letter's place in the alphabet:
        // 8U is 8 * 32 + 21 = 277. The table names are turned into values in the same way, so
        // leading zeros in the command do not matter.
        const int value = number * 32 + (*q - 64);
        for (const Set& s : kSets) {
            int n = 0;
            const char* c = s.name;
            for (; *c >= '0' && *c <= '9'; ++c) n = n * 10 + (*c - '0');
            if (n * 32 + (*c - 64) == value) return s.kind;
        }
        return 17;
    }
    return 17;
}

// Copies the title of a PCM, given as a resource number or as a path, and returns the number of
// bytes stored including the NUL. It returns 0 and leaves the buffer alone when the file or its
// header cannot be used.
std::int16_t ReadPcmTitle(win::HINSTANCE driver, const char* source, char* buffer, std::int16_t count) {
    if (count <= 0) return 0;
    win::HFILE file = win::HFILE_ERROR;
    std::uint32_t start = 0;
    if (win::IS_INTRESOURCE(source)) {
        const win::HRSRC res = win::FindResource(driver, source, win::rt(kCartridgeType));
        if (res == 0) return 0;
        file = win::AccessResource(driver, res);
        start = win::module::resource_offset(driver, res);
    } else {
        file = OpenDriverFile(source, win::OF_READ);
        if (file == 0) return 0;
    }
    if (file == win::HFILE_ERROR) return 0;
    std::uint8_t head[sizeof(win::PCMHEADER)];
    const Bytes h{head};
    std::int16_t copied = 0;
    // The title must begin inside the stated size, or the subtraction that bounds the read would
    // wrap.
    if (ReadAt(file, start, head, sizeof head) && h.u16(0) == win::kPcmMagic && h.u16(2) == win::kPcmVersion &&
        h.u32(8) < h.u32(4)) {
        const std::uint32_t want = std::min<std::uint32_t>(static_cast<std::uint32_t>(count), h.u32(4) - h.u32(8));
        std::vector<char> text(want);
        if (win::_llseek(file, static_cast<win::LONG>(start + h.u32(8)), 0) >= 0) {
            const std::int64_t got = win::files::read(file, text.data(), want);
            if (got > 0) {
                for (std::int64_t i = 0; i < got; ++i) {
                    buffer[i] = text[i];
                    ++copied;
                    if (text[i] == '\0') break;
                }
                if (copied > 0 && buffer[copied - 1] != '\0') {
                    // cut: the title always ends in a NUL inside the buffer
                    if (copied == count) --copied;
                    buffer[copied++] = '\0';
                }
            }
        }
    }
    win::_lclose(file);
    return copied;
}

// Takes ownership of the request and frees it on every path, also when it cannot be locked. The
// request must arrive zeroed, because wError is not reset here and any nonzero value makes the
// build fail.
win::HANDLE BuildFontList(const PrivateDevMode* settings, win::HANDLE request, const char* port,
                          win::HINSTANCE driver, std::int16_t* error) {
    auto* req = static_cast<FontListRequest*>(win::GlobalLock(request));
    if (req == nullptr) {
        if (request != 0) win::GlobalFree(request);
        if (error != nullptr) *error = kFontListNoLock;
        return 0;
    }
    Builder b;
    b.req = req;
    b.driver = driver;
    // Only the header is allocated at first; entries get their room from GrowFontSummary, which is
    // why dwFreeBytes starts at 0.
    b.summary = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_SHARE | win::GMEM_ZEROINIT, sizeof(FontSummaryHeader));
    req->dwFreeBytes = 0;
    if (b.summary == 0) req->wError = kFontListNoMemory;
    else FillFontList(b, *settings, port);
    // A handle of 0 means the build ended before FillFontList set the field to HFILE_ERROR, so no
    // cartridge was opened.
    if (req->hCartridgeFile != win::HFILE_ERROR && req->hCartridgeFile != 0) CloseCartridge(b);
    FreeSectionBuffer(req->hKeyList);
    if (b.pool != 0) win::GlobalFree(b.pool);
    // The code has to be saved before the request is freed. It alone decides the outcome, so a
    // summary that was partly filled when the error came is freed and never handed out.
    const std::int16_t code = req->wError;
    win::GlobalUnlock(request);
    win::GlobalFree(request);
    if (error != nullptr) *error = code;
    if (code != 0) {
        if (b.summary != 0) win::GlobalFree(b.summary);
        return 0;
    }
    return b.summary;
}

}  // namespace morvexa
