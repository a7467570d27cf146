/*
 * Hands each device context a font summary from the cheapest source that has one: the module slot,
 * then the port's cache file, then a full build whose result is offered to that file.
 * GetFontSummary drives these steps and leaves the result in the slot; ReleaseFontSummary drops a
 * reference and frees the block with the last one. The cache file holds a header, a comment text
 * and a run of entries, each a key, a 16-bit size and a summary block, and entries move to the
 * front when used. LockFontSummary and UnlockFontSummary work on the handle a context already
 * holds.
 */
#include "driver/fonts/fontcache.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "driver/core/settings.h"
#include "driver/fonts/fontdata.h"
#include "driver/fonts/fontlist.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"

namespace morvexa {

namespace {

// A key is a raw PrivateDevMode of 407 bytes, so an entry's block starts 409 bytes into the entry.
// An entry with a 2000-byte block takes 2409 bytes, and the next one follows directly.
constexpr std::uint32_t kEntryHead = kCacheKeyBytes + 2;  // key and block size
constexpr int kDefaultLimitKb = 100;
constexpr int kMaxLimitKb = 1500;
// MoveFileBlock needs two buffers of this size at once, whatever the length of the entry it moves.
constexpr std::uint32_t kMoveChunk = 5120;

// A text of the language library; "" when it or the library is missing.
std::string LangString(win::UINT16 id, int max = 255) {
    // LoadString counts the NUL in its size, so max + 1 yields at most max characters: a max of 4
    // passes 5. Handles below 32 are error codes of a failed library load, not modules.
    char buffer[256] = {};
    const win::HINSTANCE lang = gModule.startup.gLanguageLibrary;
    if (lang < 32 || win::LoadString(lang, id, buffer, static_cast<win::INT16>(std::min(max + 1, 256))) <= 0)
        return {};
    return buffer;
}

// What the port's profile section says about its fonts. A key name stays empty when the language
// library cannot supply it, and the callers then skip the profile access that would use it.
struct PortSection {
    char name[64] = {};
    std::string cacheFileKey, cacheLimitKey;
    std::int16_t changeCount = 0;
    std::int16_t softFonts = 0;
};

// Both counts fall back to 0, whether the key name or the profile value is missing. They are later
// compared with the cache file's header, so a change to either one in the profile makes the
// existing file stale.
PortSection ReadPortSection(const char* port) {
    PortSection s;
    MakeDevicePortKey(kDriverModuleName, port != nullptr ? port : "", s.name, sizeof s.name);
    s.cacheFileKey = LangString(kKeyFontCacheFile);
    s.cacheLimitKey = LangString(kKeyFontCacheLimit);
    const std::string change = LangString(kKeyFontChangeCount);
    const std::string soft = LangString(kIdsSoftFonts);
    if (!change.empty()) s.changeCount = win::GetProfileInt(s.name, change.c_str(), static_cast<win::INT16>(0));
    if (!soft.empty()) s.softFonts = win::GetProfileInt(s.name, soft.c_str(), static_cast<win::INT16>(0));
    return s;
}

// Succeeds only when the seek lands exactly on pos and every byte arrives; a short read counts as
// a failure. The file position is then just behind the bytes read, which ReadFontSummaryCache uses
// to read a block straight after its head.
bool ReadAt(win::HFILE file, std::uint32_t pos, void* buffer, std::uint32_t count) {
    if (win::_llseek(file, static_cast<win::LONG>(pos), 0) != static_cast<win::LONG>(pos)) return false;
    return win::face32::_lread(file, buffer, count) == count;
}
bool WriteAt(win::HFILE file, std::uint32_t pos, const void* buffer, std::uint32_t count) {
    if (win::_llseek(file, static_cast<win::LONG>(pos), 0) != static_cast<win::LONG>(pos)) return false;
    return win::face32::_lwrite(file, buffer, count) == count;
}

// Decides whether the whole file can be used; one differing field discards all its entries. Only
// the first 17 characters of the version text count, "Version 1.0.9 for". The key size is checked
// because the entry walk steps by it, so a file written with another PrivateDevMode layout must
// not be walked.
bool HeaderMatches(const FontCacheHeader& h, std::int16_t changeCount, const char* port, std::int16_t softFonts) {
    return win::face16::lstrcmpi(std::string(h.szVersion, strnlen(h.szVersion, sizeof h.szVersion)).c_str(),
                                 std::string(kDriverVersionText, kCacheVersionChars).c_str()) == 0 &&
           h.wChangeCount == changeCount &&
           win::lstrcmpi(std::string(h.szPort, strnlen(h.szPort, sizeof h.szPort)).c_str(), port) == 0 &&
           h.wKeySize == kCacheKeyBytes && h.nSoftFonts == softFonts;
}

// A block from the cache file is outside input that is then used as a
// summary and freed through its handles: it is taken only when every count
// and pool offset lies inside it, and its handles and download state start
// fresh.
bool AcceptCachedBlock(char* base, std::uint32_t size) {
    // The size test comes before the header is looked at, and the count is bounded before it is
    // multiplied. With 10 fonts the pool starts at 417 + 10 * 84 = 1257, and a block shorter than
    // that is refused.
    if (size < sizeof(FontSummaryHeader)) return false;
    auto* h = reinterpret_cast<FontSummaryHeader*>(base);
    if (h->nFonts < 0 || h->nFonts > kMaxFontEntries) return false;
    const std::uint32_t poolStart = sizeof(FontSummaryHeader) + sizeof(FontEntry) * static_cast<std::uint32_t>(h->nFonts);
    if (poolStart > size) return false;
    const std::uint32_t poolSize = size - poolStart;
    // An offset of -1 means no string and passes only for optional fields. Any other offset must
    // find a NUL before the block ends, otherwise a later string read would run past the
    // allocation.
    auto inPool = [&](std::int32_t off, bool required) {
        if (off == -1 && !required) return true;
        if (off < 0 || static_cast<std::uint32_t>(off) >= poolSize) return false;
        return std::memchr(base + poolStart + off, 0, poolSize - static_cast<std::uint32_t>(off)) != nullptr;
    };
    FontEntry* e = SummaryEntries(base);
    for (int i = 0; i < h->nFonts; ++i) {
        FontEntry x;
        std::memcpy(&x, e + i, sizeof x);
        if (x.wSymbolSetKind < 1 || x.wSymbolSetKind > 20 || !inPool(x.offFace, true) ||
            !inPool(x.offSelect, false) || !inPool(x.offPfmDir, false) || !inPool(x.offDownloadDir, false) ||
            !inPool(x.offPfmName, false) || !inPool(x.offDownloadName, false))
            return false;
        // Handles stored in the file belonged to the session that wrote it. Left in place,
        // FreeSummaryBlock would free memory that is not this summary's, and a nonzero fDownloaded
        // would claim a font is in the printer.
        x.hWidthTable = 0;
        x.hDownloadMap = 0;
        x.fDownloaded = 0;
        x.iLruAge = -1;
        std::memcpy(e + i, &x, sizeof x);
    }
    // The count restarts at one for the context that asked, since the stored value counted the
    // holders at the time of writing.
    h->wRefCount = 1;
    h->fJustBuilt = 0;
    return true;
}

// Joins the consecutive comment strings and stops at the first missing one. The text lies between
// the header and the first entry, which is why entries are found through dwFirstEntry and not at a
// fixed position.
std::string CommentText() {
    std::string text;
    for (win::UINT16 id = kIdsFontCacheComment1; id <= kIdsFontCacheComment9; ++id) {
        const std::string s = LangString(id);
        if (s.empty()) break;
        text += s;
    }
    return text;
}

// Frees what the entries own before the block, because the block holds the only handles this code
// has to the width tables and download maps. If the block cannot be locked, it is still freed
// itself.
void FreeSummaryBlock(win::HANDLE summary) {
    if (auto* base = static_cast<char*>(win::GlobalLock(summary))) {
        const auto* h = reinterpret_cast<const FontSummaryHeader*>(base);
        FontEntry* e = SummaryEntries(base);
        for (int i = 0; i < h->nFonts; ++i) {
            if (e[i].hWidthTable != 0) win::GlobalFree(e[i].hWidthTable);
            if (e[i].hDownloadMap != 0) win::GlobalFree(e[i].hDownloadMap);
            e[i].hWidthTable = 0;
            e[i].hDownloadMap = 0;
        }
        win::GlobalUnlock(summary);
    }
    win::GlobalFree(summary);
}

}  // namespace

// Names the settings that decide which fonts are listed; two settings that differ only in other
// fields share one summary. The device name is copied first because its field need not end in a
// NUL, and it is compared without regard to case, while the rest must be equal.
bool CompareFontListKey(const PrivateDevMode& a, const PrivateDevMode& b) {
    char na[sizeof a.dmDeviceName + 1] = {}, nb[sizeof b.dmDeviceName + 1] = {};
    std::memcpy(na, a.dmDeviceName, sizeof a.dmDeviceName);
    std::memcpy(nb, b.dmDeviceName, sizeof b.dmDeviceName);
    return win::lstrcmpi(na, nb) == 0 && a.dmOrientation == b.dmOrientation && a.wModelIndex == b.wModelIndex &&
           a.wFirstResidentFont == b.wFirstResidentFont && a.wResidentFontCount == b.wResidentFontCount &&
           a.wCartridgeCount == b.wCartridgeCount &&
           std::memcmp(a.wCartridge, b.wCartridge, sizeof a.wCartridge) == 0 &&
           std::memcmp(a.wCartridgeOn, b.wCartridgeOn, sizeof a.wCartridgeOn) == 0 &&
           std::memcmp(a.wCartridgeAux, b.wCartridgeAux, sizeof a.wCartridgeAux) == 0 &&
           a.wModelCaps == b.wModelCaps && a.wFontChangeCount == b.wFontChangeCount;
}

// Takes the reference for the caller while the block is locked, so every nonzero return must be
// paired with a ReleaseFontSummary. A mismatch leaves the count and the slot alone.
win::HANDLE FindCachedFontSummary(const PrivateDevMode& key) {
    const win::HANDLE slot = gModule.fonts.hSummarySlot;
    if (slot == 0) return 0;
    auto* h = static_cast<FontSummaryHeader*>(win::GlobalLock(slot));
    if (h == nullptr) return 0;
    const bool match = CompareFontListKey(h->dmKey, key);
    if (match) {
        ++h->wRefCount;
        h->fJustBuilt = 0;
    }
    win::GlobalUnlock(slot);
    return match ? slot : 0;
}

// Forms an 8.3 name from the port. "LPT1:" gives FS5LPT1.PCL with the fallback prefix and
// extension. "C:\TEMP\OUT.PRN" is cut to "OUT.PRN", joined to "FS5OUT.PRN", shortened to eight
// characters as "FS5OUT.P" and cut at the dot, giving FS5OUT.PCL.
void BuildFontSummaryFileName(char* path, const char* port, win::HINSTANCE) {
    std::string name = LangString(kIdsFontCachePrefix, 4);
    if (name.empty()) name = "FS5";
    if (port != nullptr && port[0] != '\0') {
        std::string p = port;
        if (p.back() == ':') p.pop_back();
        const std::size_t cut = p.find_last_of(":\\");
        if (cut != std::string::npos) p = p.substr(cut + 1);
        name += p.substr(0, 7);
    } else {
        name += "NONE";
    }
    if (name.size() > 8) name.resize(8);
    // Walks from the end to the front, so the name ends before the first separator or dot. The
    // first character is never tested, which keeps the name from becoming empty here.
    for (std::size_t i = name.size(); i-- > 1;) {
        if (name[i] == ':' || name[i] == '\\' || name[i] == '.') name.resize(i);
    }
    if (name.empty()) name = "FSNONE";
    std::string ext = LangString(kIdsFontCacheExt, 3);
    if (ext.empty()) ext = "PCL";
    name += "." + ext;
    char dir[260] = {};
    const win::UINT16 n = win::GetWindowsDirectory(dir, sizeof dir);
    std::string full = name;
    // The Windows directory is put in front only when the full path and its NUL fit the 72-byte
    // buffer; otherwise the bare file name is returned.
    if (n > 0 && n + 1 + name.size() < static_cast<std::size_t>(kCacheFileNameSize)) full = std::string(dir) + "\\" + name;
    std::memcpy(path, full.c_str(), std::min<std::size_t>(full.size() + 1, kCacheFileNameSize));
    path[kCacheFileNameSize - 1] = '\0';
}

// Rotates the file region in place, one chunk at a time, without needing memory for the whole
// entry. An entry of 12000 bytes moves as 5120, 5120 and 1760 bytes. After each round both
// positions advance by the chunk, so the moved block keeps its byte order and the displaced
// entries keep theirs.
void MoveFileBlock(win::HFILE file, std::uint32_t to, std::uint32_t from, std::uint32_t length) {
    if (to >= from) return;
    const win::HANDLE hbuf = win::GlobalAlloc(win::GMEM_MOVEABLE, 2 * kMoveChunk);
    if (hbuf == 0) return;
    auto* taken = static_cast<char*>(win::GlobalLock(hbuf));
    if (taken == nullptr) {
        win::GlobalFree(hbuf);
        return;
    }
    char* piece = taken + kMoveChunk;
    while (length > 0) {
        const std::uint32_t chunk = std::min(length, kMoveChunk);
        if (!ReadAt(file, from, taken, chunk)) break;
        // Shift the bytes between the two positions up by the chunk, from the end back.
        bool ok = true;
        // The source and target ranges overlap, and working from the end means each write lands on
        // bytes already saved: the first on the chunk in the taken buffer, later ones on bytes
        // already shifted. Going forward would overwrite bytes not yet read.
        for (std::uint32_t end = from; end > to && ok;) {
            const std::uint32_t n = std::min(chunk, end - to);
            ok = ReadAt(file, end - n, piece, n) && WriteAt(file, end - n + chunk, piece, n);
            end -= n;
        }
        if (!ok || !WriteAt(file, to, taken, chunk)) break;
        to += chunk;
        from += chunk;
        length -= chunk;
    }
    win::GlobalUnlock(hbuf);
    win::GlobalFree(hbuf);
}

win::HANDLE ReadFontSummaryCache(const PrivateDevMode& key, const char* port, win::HINSTANCE, win::HANDLE* request) {
    *request = 0;
    const PortSection s = ReadPortSection(port);
    // The request is prepared before the lookup so that each later return of 0 leaves the caller
    // with what BuildFontList needs. GHND zeroes it, and the build relies on an error code and
    // handles that start at 0.
    const win::HANDLE hreq = win::GlobalAlloc(win::GHND, sizeof(FontListRequest));
    if (hreq != 0) {
        if (auto* r = static_cast<FontListRequest*>(win::GlobalLock(hreq))) {
            std::memcpy(r->szSection, s.name, sizeof r->szSection);
            r->nSoftFonts = s.softFonts;
            win::GlobalUnlock(hreq);
        }
    }
    *request = hreq;
    if (s.cacheFileKey.empty()) return 0;
    char path[256] = {};
    win::GetProfileString(s.name, s.cacheFileKey.c_str(), "", path, sizeof path);
    if (path[0] == '\0') return 0;
    win::HFILE file = OpenDriverFile(path, win::OF_READ);
    if (file == 0 || file == win::HFILE_ERROR) return 0;
    FontCacheHeader h{};
    win::HANDLE found = 0;
    std::uint32_t foundAt = 0, foundLength = 0;
    if (ReadAt(file, 0, &h, sizeof h) && HeaderMatches(h, s.changeCount, port != nullptr ? port : "", s.softFonts)) {
        std::uint32_t pos = h.dwFirstEntry;
        // Entries have no index, so each head must be read to learn where the next one starts. The
        // first matching key ends the search even if its block is refused, and the caller then
        // builds the list anew.
        for (int i = 0; i < h.nEntries; ++i) {
            std::uint8_t head[kEntryHead];
            if (!ReadAt(file, pos, head, sizeof head)) break;
            PrivateDevMode stored;
            std::memcpy(&stored, head, sizeof stored);
            const std::uint32_t size = head[kCacheKeyBytes] | (head[kCacheKeyBytes + 1] << 8);
            if (CompareFontListKey(stored, key)) {
                const win::HANDLE block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_SHARE, size);
                char* base = block != 0 ? static_cast<char*>(win::GlobalLock(block)) : nullptr;
                const bool ok = base != nullptr && win::face32::_lread(file, base, size) == size &&
                                AcceptCachedBlock(base, size);
                if (base != nullptr) win::GlobalUnlock(block);
                if (ok) {
                    found = block;
                    foundAt = pos;
                    foundLength = kEntryHead + size;
                } else if (block != 0) {
                    // A refused block goes through plain GlobalFree and not FreeSummaryBlock,
                    // because the handles inside it may still be the values from the file.
                    win::GlobalFree(block);
                }
                break;
            }
            pos += kEntryHead + size;
        }
    }
    win::_lclose(file);
    if (found == 0) return 0;
    // The file is opened for writing only when the order must change, so a hit on the front entry
    // never writes. The summary is already in memory, so a failure to reopen or move does not
    // affect the result.
    if (foundAt != h.dwFirstEntry) {
        file = OpenDriverFile(path, win::OF_READWRITE);
        if (file != 0 && file != win::HFILE_ERROR) {
            MoveFileBlock(file, h.dwFirstEntry, foundAt, foundLength);
            win::_lclose(file);
        }
    }
    win::GlobalFree(*request);
    *request = 0;
    return found;
}

void WriteFontSummaryCache(win::HANDLE summary, const PrivateDevMode& key, const char* port, win::HINSTANCE driver) {
    const PortSection s = ReadPortSection(port);
    const char* portName = port != nullptr ? port : "";
    int limitKb = kDefaultLimitKb;
    if (!s.cacheLimitKey.empty())
        limitKb = win::GetProfileInt(s.name, s.cacheLimitKey.c_str(), static_cast<win::INT32>(kDefaultLimitKb));
    // Zero turns the cache off. A negative limit or one above 1500 is taken as 1500 KB, and
    // without an entry the limit is 100 KB, or 102400 bytes.
    if (limitKb == 0) return;
    if (limitKb < 0 || limitKb > kMaxLimitKb) limitKb = kMaxLimitKb;
    const std::uint32_t limit = static_cast<std::uint32_t>(limitKb) * 1024;
    const win::DWORD blockSize = win::GlobalSize(summary);
    // The entry's size field is 16 bits: a larger summary stays uncached.
    if (blockSize == 0 || blockSize > 0xFFFF) return;

    // A path from WIN.INI is taken only for a file of ours outside the system directory.
    std::string path;
    char value[256] = {};
    if (!s.cacheFileKey.empty()) win::GetProfileString(s.name, s.cacheFileKey.c_str(), "", value, sizeof value);
    if (value[0] != '\0') {
        path = value;
        for (char& c : path) c = win::AnsiUpper(c);
        const std::size_t cut = path.find_last_of("\\:");
        const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
        std::string prefix = LangString(kIdsFontCachePrefix, 4);
        if (prefix.empty()) prefix = "FS5";
        for (char& c : prefix) c = win::AnsiUpper(c);
        char sys[260] = {};
        const win::UINT16 n = win::GetSystemDirectory(sys, sizeof sys);
        std::string sysDir = sys;
        for (char& c : sysDir) c = win::AnsiUpper(c);
        // The path may later be handed to _lcreat, which empties an existing file, so the name
        // must start with the first three characters of the cache prefix. A refused path falls
        // back to the generated name.
        const bool ours = last.size() >= 3 && prefix.size() >= 3 && last.compare(0, 3, prefix, 0, 3) == 0;
        const bool inSystem = n > 0 && path.compare(0, sysDir.size(), sysDir) == 0;
        if (!ours || inSystem || path.size() >= kCacheFileNameSize) path.clear();
    }
    if (path.empty()) {
        char name[kCacheFileNameSize];
        BuildFontSummaryFileName(name, port, driver);
        path = name;
    }

    auto* lock = static_cast<const char*>(win::GlobalLock(summary));
    if (lock == nullptr) return;
    // The count comes from the summary itself, so the header records the soft font count the list
    // was built with.
    const std::int16_t softFonts = reinterpret_cast<const FontSummaryHeader*>(lock)->nSoftFontKeys;
    std::vector<char> block(lock, lock + blockSize);
    win::GlobalUnlock(summary);

    FontCacheHeader h{};
    win::OFSTRUCT of{};
    win::HFILE file = win::OpenFile(path.c_str(), &of, win::OF_READWRITE);
    bool reuse = false;
    if (file != win::HFILE_ERROR) {
        reuse = ReadAt(file, 0, &h, sizeof h) && HeaderMatches(h, s.changeCount, portName, softFonts);
        if (!reuse) {
            win::_lclose(file);
            file = win::HFILE_ERROR;
        }
    }
    if (!reuse) {
        file = win::_lcreat(path.c_str(), 0);
        if (file == win::HFILE_ERROR) return;
        h = FontCacheHeader{};
        std::memcpy(h.szVersion, kDriverVersionText, kCacheVersionChars);
        if (std::strlen(portName) < sizeof h.szPort) std::strcpy(h.szPort, portName);
        h.wChangeCount = s.changeCount;
        h.wKeySize = kCacheKeyBytes;
        h.nSoftFonts = softFonts;
        const std::string comment = CommentText();
        // The first entry starts right behind the 158-byte header and the comment; a 200-character
        // comment puts it at 358. The entry count is still 0 here.
        h.dwFirstEntry = kCacheHeaderBytes + static_cast<std::uint32_t>(comment.size());
        if (!WriteAt(file, 0, &h, sizeof h) ||
            (!comment.empty() && !WriteAt(file, kCacheHeaderBytes, comment.data(), static_cast<std::uint32_t>(comment.size())))) {
            win::_lclose(file);
            return;
        }
    }
    // Reserves space for the new block first. With a limit of 102400 and a block of 20000 bytes,
    // old entries are kept while they end below 82400. The file is ordered by use, so the first
    // entry that does not fit and all behind it, the longest unused, are dropped.
    const std::uint32_t room = blockSize > limit ? 0 : limit - blockSize;
    std::uint32_t pos = h.dwFirstEntry;
    int kept = 0;
    for (int i = 0; i < h.nEntries; ++i) {
        std::uint8_t head[kEntryHead];
        if (!ReadAt(file, pos, head, sizeof head)) break;
        const std::uint32_t end = pos + kEntryHead + (head[kCacheKeyBytes] | (head[kCacheKeyBytes + 1] << 8));
        if (end >= room) break;
        pos = end;
        ++kept;
    }
    std::vector<char> entry(kEntryHead + blockSize);
    std::memcpy(entry.data(), &key, kCacheKeyBytes);
    entry[kCacheKeyBytes] = static_cast<char>(blockSize & 0xFF);
    entry[kCacheKeyBytes + 1] = static_cast<char>(blockSize >> 8);
    std::memcpy(entry.data() + kEntryHead, block.data(), blockSize);
    // The new entry overwrites the first dropped one, and the zero-length write cuts at the
    // position just behind it. The header count is written before the rotation, which then brings
    // the entry to the front; with nothing kept it is already there.
    if (WriteAt(file, pos, entry.data(), static_cast<std::uint32_t>(entry.size()))) {
        win::face32::_lwrite(file, entry.data(), 0);  // cut the file behind the new entry
        h.nEntries = static_cast<std::uint16_t>(kept + 1);
        if (WriteAt(file, 0, &h, sizeof h) && kept > 0)
            MoveFileBlock(file, h.dwFirstEntry, pos, static_cast<std::uint32_t>(entry.size()));
        if (s.name[0] != '\0' && !s.cacheFileKey.empty())
            win::WriteProfileString(s.name, s.cacheFileKey.c_str(), path.c_str());
    }
    win::_lclose(file);
}

// Without settings, the device's stored environment is the key, and failing that, settings loaded
// for the device and port. The key is cleared between the two attempts so that nothing of a failed
// first one remains.
win::HANDLE GetFontSummary(win::HINSTANCE driver, const PrivateDevMode* settings, const char* device,
                           const char* port) {
    PrivateDevMode key{};
    if (settings != nullptr) {
        key = *settings;
    } else {
        char name[32] = {};
        if (device != nullptr) std::strncpy(name, device, sizeof name - 1);
        std::memcpy(key.dmDeviceName, name, sizeof key.dmDeviceName);
        if (GetDeviceEnvironment(name, &key, sizeof key, port != nullptr ? port : "") <= 0) {
            key = PrivateDevMode{};
            std::memcpy(key.dmDeviceName, name, sizeof key.dmDeviceName);
            LoadPrinterSettings(key, name, port != nullptr ? port : "", nullptr);
        }
    }
    win::HANDLE result = FindCachedFontSummary(key);
    if (result == 0) {
        win::HANDLE request = 0;
        result = ReadFontSummaryCache(key, port, driver, &request);
        if (result == 0) {
            // BuildFontList takes over the request and frees it, so it must not be touched after
            // this call.
            result = BuildFontList(&key, request, port != nullptr ? port : "", driver);
            if (result != 0) WriteFontSummaryCache(result, key, port, driver);
        } else if (request != 0) {
            win::GlobalFree(request);
        }
    }
    // The slot holds no reference of its own. A summary it stops naming lives on for its contexts
    // until the last of them releases it; it is just no longer found for sharing.
    gModule.fonts.hSummarySlot = result;
    return result;
}

// The temporary lock taken here and the one LockFontSummary may have left in the context are
// separate, so both are undone before the block is freed. The slot is cleared if it names the
// freed block, since FindCachedFontSummary would otherwise lock a dead handle.
std::int16_t ReleaseFontSummary(PDEVICE* pdev) {
    const win::HANDLE summary = pdev->owned.hFontSummary;
    if (summary == 0) return 0;
    auto* h = static_cast<FontSummaryHeader*>(win::GlobalLock(summary));
    if (h == nullptr) return 0;
    if (--h->wRefCount <= 0) {
        win::GlobalUnlock(summary);
        if (pdev->owned.lpFontSummary != nullptr) win::GlobalUnlock(summary);
        FreeSummaryBlock(summary);
        if (gModule.fonts.hSummarySlot == summary) gModule.fonts.hSummarySlot = 0;
        pdev->owned.hFontSummary = 0;
    } else {
        win::GlobalUnlock(summary);
        if (pdev->owned.lpFontSummary != nullptr) win::GlobalUnlock(summary);
    }
    pdev->owned.lpFontSummary = nullptr;
    return 0;
}

// Repeated calls return the same pointer and take no further lock, so one UnlockFontSummary ends
// the lock however many calls came before. Pointers obtained earlier are invalid after that.
void* LockFontSummary(PDEVICE* pdev) {
    if (pdev->owned.lpFontSummary == nullptr && pdev->owned.hFontSummary != 0)
        pdev->owned.lpFontSummary = win::GlobalLock(pdev->owned.hFontSummary);
    return pdev->owned.lpFontSummary;
}

void UnlockFontSummary(PDEVICE* pdev) {
    if (pdev->owned.lpFontSummary == nullptr) return;
    win::GlobalUnlock(pdev->owned.hFontSummary);
    pdev->owned.lpFontSummary = nullptr;
}

}  // namespace morvexa
