// Soft fonts on demand under the printer-memory budget (download.h).
#include "driver/fonts/download.h"

#include <algorithm>
#include <cstring>

#include "driver/core/drvfile.h"
#include "driver/core/stream.h"
#include "driver/fonts/fontcache.h"
#include "driver/fonts/fontmetrics.h"
#include "platform/kernel/memory.h"

namespace morvexa {

namespace {

constexpr BYTE kEsc = 0x1B;
// Compound characters nest; deeper (or cyclic) parts are not followed.
constexpr int kCompoundDepth = 8;

std::int16_t Saturated(LONG v) { return static_cast<std::int16_t>(std::clamp<LONG>(v, 0, 32767)); }

// The download file read through a buffer: the scan of a whole file byte by
// byte would otherwise cost one file call per byte.
class FileBytes {
public:
    explicit FileBytes(win::HFILE file) : file_(file) {}
    // The next byte, -1 at the end (or on a failed read).
    int Get() {
        if (at_ == len_ && !Fill()) return -1;
        return buf_[at_++];
    }
    LONG Tell() const { return base_ + static_cast<LONG>(at_); }
    bool Seek(LONG pos) {
        if (pos >= base_ && pos <= base_ + static_cast<LONG>(len_)) {
            at_ = static_cast<std::size_t>(pos - base_);
            return true;
        }
        if (pos < 0 || win::_llseek(file_, pos, 0) != pos) return false;
        base_ = pos;
        at_ = len_ = 0;
        return true;
    }
    // Moves n bytes on; false when that passes the end of the file.
    bool Skip(LONG n) {
        if (n <= 0) return true;
        const LONG target = Tell() + n;
        if (target > Size()) return false;
        return Seek(target);
    }
    LONG Size() {
        if (size_ < 0) {
            const LONG here = win::_llseek(file_, 0, 1);
            size_ = win::_llseek(file_, 0, 2);
            win::_llseek(file_, here, 0);
        }
        return size_;
    }

private:
    bool Fill() {
        base_ += static_cast<LONG>(len_);
        at_ = len_ = 0;
        if (win::_llseek(file_, base_, 0) != base_) return false;
        const win::UINT16 got = win::_lread(file_, buf_, static_cast<win::UINT16>(sizeof buf_));
        if (got == 0 || got == static_cast<win::UINT16>(win::HFILE_ERROR)) return false;
        len_ = got;
        return true;
    }
    win::HFILE file_;
    BYTE buf_[kCopyChunk];
    LONG base_ = 0;
    std::size_t at_ = 0, len_ = 0;
    LONG size_ = -1;
};

// One byte of the file unbuffered (the interface routine's source).
struct FileByte {
    win::HFILE file;
    int Get() {
        BYTE b = 0;
        return win::_lread(file, &b, 1) == 1 ? b : -1;
    }
};

template <class Source>
int ReadDecimalFrom(Source& src, LONG* value) {
    LONG v = 0;
    int c = src.Get();
    for (; c >= '0' && c <= '9'; c = src.Get()) v = std::min<LONG>(v * 10 + (c - '0'), 32767);
    if (value) *value = v;
    return c;
}

bool IsGroupByte(int c) { return c >= 0x60 && c <= 0x7E; }
bool IsTerminator(int c) { return c >= 0x40 && c <= 0x5E; }

// The rest of a parameterized command whose first value field starts at the
// source's position, read as the printer reads it: value fields with sign
// and decimals, a lower-case letter continuing with the next field, an
// upper-case one ending the command; a W group's data is skipped. False when
// the file ends inside it.
bool SkipCommand(FileBytes& src) {
    for (;;) {
        int c = src.Get();
        if (c == '+' || c == '-') c = src.Get();
        LONG v = 0;
        for (; c >= '0' && c <= '9'; c = src.Get()) v = std::min<LONG>(v * 10 + (c - '0'), 32767);
        if (c == '.')
            for (c = src.Get(); c >= '0' && c <= '9'; c = src.Get()) {
            }
        if (c < 0) return false;
        if (c == 'W' || c == 'w') {
            if (!src.Skip(v)) return false;
            if (c == 'W') return true;
            continue;
        }
        if (IsTerminator(c)) return true;
        if (!IsGroupByte(c)) {
            // Not PCL: the byte starts whatever follows.
            src.Seek(src.Tell() - 1);
            return true;
        }
    }
}

struct Map {
    BYTE* bytes = nullptr;
    DownloadMapLayout l;
    bool Sent(DWORD c) const { return MapBit(bytes, l.sent, c); }
    void MarkSent(DWORD c) { SetMapBit(bytes, l.sent, c); }
    bool Compound(DWORD c) const { return MapBit(bytes, l.compound, c); }
    DWORD Position(DWORD c) const { return MapPosition(bytes, l, c); }
    WORD Next(DWORD c) const { return MapNext(bytes, l, c); }
    void SetPosition(DWORD c, DWORD p) { std::memcpy(bytes + l.positions + 4 * c, &p, 4); }
    void SetNext(DWORD c, WORD n) { std::memcpy(bytes + l.next + 2 * c, &n, 2); }
};

// The bytes of character c: from its ESC*c<c>E to the next character's, or
// to the end of the file for the last one.
void SendCharacterBytes(PDEVICE* pdev, win::HFILE file, const Map& map, DWORD c, LONG fileSize) {
    const DWORD from = map.Position(c);
    const WORD next = map.Next(c);
    const LONG to = next == c ? fileSize : static_cast<LONG>(map.Position(next));
    if (win::_llseek(file, static_cast<LONG>(from), 0) != static_cast<LONG>(from)) return;
    (void)CopyFileBytes(pdev, file, to - static_cast<LONG>(from));
}

// The components of compound character c go first, each once in the job.
// They are read only inside the character's own descriptor command.
void SendCompoundParts(PDEVICE* pdev, win::HFILE file, FileBytes& src, Map& map, DWORD c, int depth) {
    if (depth >= kCompoundDepth) return;
    const DWORD at = map.Position(c);
    if (at == 0 || !src.Seek(static_cast<LONG>(at))) return;
    LONG code = 0, n = 0;
    if (src.Get() != kEsc || src.Get() != '*' || src.Get() != 'c' || ReadDecimalFrom(src, &code) != 'E') return;
    if (src.Get() != kEsc || src.Get() != '(' || src.Get() != 's' || ReadDecimalFrom(src, &n) != 'W') return;
    const LONG descriptor = src.Tell();
    if (n < 8 || !src.Skip(6)) return;
    const int count = src.Get();
    if (count < 0 || 8 + 6 * static_cast<LONG>(count) > n) return;
    const LONG size = src.Size();
    for (int k = 0; k < count; ++k) {
        if (!src.Seek(descriptor + 8 + 6 * k)) return;
        const int hi = src.Get(), lo = src.Get();
        if (hi < 0 || lo < 0) return;
        const DWORD part = static_cast<DWORD>(hi << 8 | lo);
        if (part > map.l.last || map.Sent(part)) continue;  // no place in the map: skipped
        map.MarkSent(part);
        if (map.Position(part) == 0) continue;
        if (map.Compound(part)) SendCompoundParts(pdev, file, src, map, part, depth + 1);
        SendCharacterBytes(pdev, file, map, part, size);
    }
}

// Builds the map of a download file the first time in the job and sends the
// header: everything up to the end of the font descriptor. Nothing is sent
// when the file does not begin with its descriptor command.
bool BuildDownloadMap(PDEVICE* pdev, win::HFILE file, FontEntry* entry, Map& map) {
    FileBytes src(file);
    int c = src.Get();
    while (c >= 0 && c != kEsc) c = src.Get();
    if (c < 0) return false;
    // The first command must be the descriptor: a file that begins with its own
    // font ID or a reset would move the font or reset the printer.
    LONG n = 0;
    if (src.Get() != ')' || src.Get() != 's' || ReadDecimalFrom(src, &n) != 'W') return false;
    const LONG header = src.Tell() + n;
    // A descriptor the file does not hold would make the printer take the
    // commands behind it for descriptor bytes.
    if (header > src.Size()) return false;
    DWORD last = 255;
    const int s0 = src.Get(), s1 = src.Get();
    if (s0 >= 0 && s1 >= 0 && (s0 << 8 | s1) >= 40) {
        last = 500;
        if (src.Seek(src.Tell() - 2 + 38)) {
            const int l0 = src.Get(), l1 = src.Get();
            if (l0 >= 0 && l1 >= 0 && (l0 << 8 | l1) != 0) last = static_cast<DWORD>(l0 << 8 | l1);
        }
    }
    if (win::_llseek(file, 0, 0) != 0 || !CopyFileBytes(pdev, file, header)) return false;

    map.l = DownloadMapLayout::For(last);
    const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT | win::GMEM_SHARE, map.l.size);
    map.bytes = h ? static_cast<BYTE*>(win::GlobalLock(h)) : nullptr;
    if (!map.bytes) {
        if (h) win::GlobalFree(h);
        entry->hDownloadMap = 0;
        return false;
    }
    entry->hDownloadMap = static_cast<std::uint16_t>(h);
    const WORD n16 = static_cast<WORD>(last);
    std::memcpy(map.bytes, &n16, 2);

    // The characters: ESC*c<code>E starts one, the first ESC(s<n>W behind it
    // is its descriptor, later ones continue its data.
    const bool scalable = EntryScalable(*entry);
    src.Seek(header);
    DWORD previous = 0;
    bool descriptorSeen = true;
    for (;;) {
        const LONG p = src.Tell();
        const int b0 = src.Get();
        if (b0 != kEsc) break;
        const int b1 = src.Get(), b2 = src.Get();
        if (b1 < 0 || b2 < 0) break;
        if (b1 == '*') {
            descriptorSeen = false;
            if (b2 == 'c') {
                LONG k = 0;
                const int t = ReadDecimalFrom(src, &k);
                if (t == 'E') {
                    if (static_cast<DWORD>(k) <= last) {
                        map.SetNext(previous, static_cast<WORD>(k));
                        map.SetPosition(static_cast<DWORD>(k), static_cast<DWORD>(p));
                        previous = static_cast<DWORD>(k);
                    }
                    continue;
                }
                if (t < 0) break;
                src.Seek(src.Tell() - 1);
                if (!SkipCommand(src)) break;
                continue;
            }
        } else if (b1 == '(' && b2 == 's') {
            const LONG at = src.Tell();
            LONG len = 0;
            if (ReadDecimalFrom(src, &len) == 'W') {
                if (!descriptorSeen && scalable && len >= 4) {
                    if (!src.Skip(3)) break;
                    if (src.Get() == 4 && previous <= last) SetMapBit(map.bytes, map.l.compound, previous);
                    if (!src.Skip(len - 4)) break;
                } else if (!src.Skip(len)) {
                    break;  // a count past the end ends the scan; what was mapped stays
                }
                descriptorSeen = true;
                continue;
            }
            src.Seek(at);
            if (!SkipCommand(src)) break;
            continue;
        }
        // Any other command is passed over as the printer reads it.
        if (b1 >= 0x21 && b1 <= 0x2F) {
            src.Seek(IsGroupByte(b2) ? src.Tell() : src.Tell() - 1);
            if (!SkipCommand(src)) break;
        } else {
            src.Seek(src.Tell() - 1);  // a two-character command; b2 begins the next
        }
    }
    map.SetNext(previous, static_cast<WORD>(previous));
    return true;
}

}  // namespace

// ---- map layout ----

DownloadMapLayout DownloadMapLayout::For(DWORD last) {
    DownloadMapLayout l;
    l.last = last;
    l.words = (last + 1 + 15) / 16;
    l.sent = 2;
    l.compound = 2 + 2 * l.words;
    l.positions = 2 + 4 * l.words;
    l.next = l.positions + 4 * (last + 1);
    l.size = l.next + 2 * (last + 1);
    return l;
}

bool MapBit(const BYTE* map, DWORD at, DWORD code) {
    WORD w = 0;
    std::memcpy(&w, map + at + 2 * (code / 16), 2);
    return (w >> (code % 16)) & 1;
}

void SetMapBit(BYTE* map, DWORD at, DWORD code) {
    WORD w = 0;
    std::memcpy(&w, map + at + 2 * (code / 16), 2);
    w = static_cast<WORD>(w | (1u << (code % 16)));
    std::memcpy(map + at + 2 * (code / 16), &w, 2);
}

DWORD MapPosition(const BYTE* map, const DownloadMapLayout& l, DWORD code) {
    DWORD p = 0;
    std::memcpy(&p, map + l.positions + 4 * code, 4);
    return p;
}

WORD MapNext(const BYTE* map, const DownloadMapLayout& l, DWORD code) {
    WORD n = 0;
    std::memcpy(&n, map + l.next + 2 * code, 2);
    return n;
}

std::int16_t TrueTypeFontId(const PDEVICE* pdev, int record) {
    if (pdev->mode.bOverlayFlags & 2) return static_cast<std::int16_t>(pdev->page.wMaxSoftFonts - record - 1);
    return static_cast<std::int16_t>(0x4001 + record);
}

// ---- file helpers ----

std::int16_t CopyFileBytes(PDEVICE* pdev, win::HFILE file, LONG length) {
    BYTE chunk[kCopyChunk];
    std::int16_t ok = 1;
    while (length > 0) {
        const win::UINT16 want = static_cast<win::UINT16>(std::min<LONG>(length, kCopyChunk));
        const win::UINT16 got = win::_lread(file, chunk, want);
        if (got == 0 || got == static_cast<win::UINT16>(win::HFILE_ERROR)) {
            ok = 0;
            break;
        }
        PutBytes(pdev, chunk, got);
        length -= got;
        if (got < want) {
            ok = 0;
            break;
        }
    }
    FlushBytes(pdev);
    return ok;
}

int ReadDecimal(win::HFILE file, LONG* value) {
    FileByte src{file};
    return ReadDecimalFrom(src, value);
}

// ---- the download ----

std::int16_t SendSoftFontFile(PDEVICE* pdev, const char* path, FontEntry* entry, const BYTE* chars,
                              std::int16_t count) {
    const win::HFILE file = OpenDriverFile(path, win::OF_READ);
    if (file == 0 || file == win::HFILE_ERROR) return 0;
    static const char kPush[] = "\x1B&f0S", kPop[] = "\x1B&f1S";
    PutBytes(pdev, kPush, 5);
    Map map;
    bool ok = true;
    if (entry->hDownloadMap == 0) {
        ok = BuildDownloadMap(pdev, file, entry, map);
    } else {
        map.bytes = static_cast<BYTE*>(win::GlobalLock(entry->hDownloadMap));
        if (map.bytes) {
            WORD last = 0;
            std::memcpy(&last, map.bytes, 2);
            map.l = DownloadMapLayout::For(last);
        }
        ok = map.bytes != nullptr;
    }
    if (ok) {
        FileBytes src(file);
        const LONG size = src.Size();
        for (std::int16_t i = 0; i < count; ++i) {
            const DWORD c = chars[i];
            if (c > map.l.last || map.Sent(c)) continue;
            map.MarkSent(c);
            if (map.Position(c) == 0) continue;  // not in the file: never looked for again
            if (map.Compound(c)) SendCompoundParts(pdev, file, src, map, c, 0);
            SendCharacterBytes(pdev, file, map, c, size);
        }
    }
    if (map.bytes) win::GlobalUnlock(entry->hDownloadMap);
    win::_lclose(file);
    // The cursor stack stays balanced, also when the download failed.
    PutBytes(pdev, kPop, 5);
    return ok ? 1 : 0;
}

std::int16_t DownloadSoftFont(PDEVICE* pdev, std::int16_t index, std::int16_t emHeight, const BYTE* chars,
                              std::int16_t count) {
    if (pdev->text.cSoftFontsLoaded >= pdev->page.wMaxSoftFonts) return 0;
    void* summary = LockFontSummary(pdev);
    if (!summary) return 0;
    std::int16_t result = 0;
    FontEntry* e = SummaryEntry(summary, index);
    do {
        if (!e || (count > 0 && !chars)) break;
        const std::uint32_t memory = e->dwPrinterMemory;  // a packed field: by value
        const LONG m = static_cast<LONG>(std::min<std::uint32_t>(memory, 0x7FFFFFFF - kDownloadReserve));
        // Only a font that is not in the printer takes memory and a place on the
        // page; later strings only add characters to it.
        const bool inPrinter = e->iLruAge != -1;
        if (!inPrinter && (pdev->text.dwFontMemoryLeft < m + kDownloadReserve ||
                           pdev->text.cSoftFontsPage >= pdev->page.wMaxSoftFontsPerPage)) {
            if (!EvictFont(pdev, summary, m, index)) break;
        }
        char path[kFontPathSize];
        if (BuildFontFilePath(summary, index, path, sizeof path, 0) <= 0 || path[0] == '\0') break;
        SendEscape(pdev, '*', 'c', 'D', e->iSoftFontKey);
        if (!SendSoftFontFile(pdev, path, e, chars, count)) break;
        if (!inPrinter) {
            pdev->text.dwFontMemoryLeft -= m;
            pdev->text.cSoftFontsPage = Saturated(LONG{pdev->text.cSoftFontsPage} + 1);
        }
        UpdateSoftFontLru(pdev, summary, index);

        // The selection: the size of a scalable font, then the font by its ID.
        const FontEntryPfm& f = e->pfm;
        const bool variable = (f.dfPitchAndFamily & 1) != 0;
        char select[64];
        int len = 0;
        if (EntryScalable(*e))
            len = FormatFontSizeEscape(select, f.dfPitchAndFamily, emHeight,
                                       static_cast<std::int16_t>(variable ? f.dfVertRes : f.dfHorizRes),
                                       static_cast<std::int16_t>(f.dfAvgWidth), e->wMasterUnits);
        len += FormatEscape(select + len, '(', '0', 'X', e->iSoftFontKey);
        char out[160];
        std::memcpy(out, select, static_cast<std::size_t>(len));
        int total = len;
        if (pdev->text.bCharSetFlag) {
            // The same font as the secondary one, for the characters the
            // primary symbol set lacks.
            for (int i = 0; i < len; ++i) out[total++] = select[i] == '(' ? ')' : select[i];
            static const char kSecondary[] = "\x1B)7J\x1B)s1p4101T";
            std::memcpy(out + total, kSecondary, 14);
            total += 14;
            if (!variable && emHeight != 0) {
                char size[32];
                const int n = FormatFontSizeEscape(size, 1, emHeight, static_cast<std::int16_t>(f.dfVertRes),
                                                   static_cast<std::int16_t>(f.dfAvgWidth), e->wMasterUnits);
                for (int i = 0; i < n; ++i) out[total++] = size[i] == '(' ? ')' : size[i];
            }
        }
        PutBytes(pdev, out, static_cast<WORD>(total));
        result = 1;
    } while (false);
    UnlockFontSummary(pdev);
    return result;
}

void UpdateSoftFontLru(PDEVICE* pdev, void* summary, std::int16_t index) {
    if (summary == nullptr) return;
    const auto* h = static_cast<const FontSummaryHeader*>(summary);
    FontEntry* e = SummaryEntries(summary);
    for (std::int16_t i = 0; i < h->nFonts; ++i) {
        if (e[i].offDownloadName < 0) continue;
        if (i == index) {
            e[i].iLruAge = 0;
            if (e[i].fDownloaded == 0) {
                e[i].fDownloaded = 1;
                pdev->text.cSoftFontsLoaded = Saturated(LONG{pdev->text.cSoftFontsLoaded} + 1);
            }
        } else if (e[i].iLruAge != -1) {
            e[i].iLruAge = static_cast<std::int16_t>(std::min(e[i].iLruAge + 1, 32767));
        }
    }
}

std::int16_t EvictFont(PDEVICE* pdev, void* summary, LONG needed, std::int16_t keep) {
    // TrueType fonts not used on this page. A record still being built has
    // no page yet and stays.
    const int records = pdev->text.wNextTrueTypeId - kFirstTrueTypeRecordId;
    if (records > 0 && pdev->text.hTrueTypeFonts) {
        const DWORD blockSize = win::GlobalSize(pdev->text.hTrueTypeFonts);
        if (auto* base = static_cast<BYTE*>(win::GlobalLock(pdev->text.hTrueTypeFonts))) {
            for (int i = 0; i < records && (i + 1) * sizeof(TrueTypeDownloadRecord) <= blockSize; ++i) {
                TrueTypeDownloadRecord r;
                std::memcpy(&r, base + i * sizeof r, sizeof r);
                if (r.wLastPage == 0 || r.wLastPage == pdev->job.wPageNumber) continue;
                SendEscape(pdev, '*', 'c', 'D', TrueTypeFontId(pdev, i));
                PutBytes(pdev, "\x1B*c2F", 5);
                pdev->text.dwFontMemoryLeft += static_cast<LONG>(std::min<DWORD>(DWORD{r.dwMemory}, 0x3FFFFFFF));
                std::memset(base + i * sizeof r, 0, sizeof r);
                if (pdev->text.wCurTrueTypeId == TrueTypeFontId(pdev, i)) pdev->text.wCurTrueTypeId = -1;
            }
            win::GlobalUnlock(pdev->text.hTrueTypeFonts);
        }
    }
    if (!summary) return 0;
    // One soft font: the oldest that frees enough, the lowest index on ties.
    const auto* h = static_cast<const FontSummaryHeader*>(summary);
    FontEntry* e = SummaryEntries(summary);
    int pick = -1;
    for (int i = 0; i < h->nFonts; ++i) {
        if (i == keep || e[i].offDownloadName < 0 || e[i].iLruAge < 0) continue;
        if (static_cast<LONG>(std::min<std::uint32_t>(std::uint32_t{e[i].dwPrinterMemory}, 0x7FFFFFFF)) < needed) continue;
        if (pick < 0 || e[i].iLruAge > e[pick].iLruAge) pick = i;
    }
    if (pick < 0) return 0;
    FontEntry& x = e[pick];
    x.iLruAge = -1;
    SendEscape(pdev, '*', 'c', 'D', x.iSoftFontKey);
    PutBytes(pdev, "\x1B*c2F", 5);
    pdev->text.dwFontMemoryLeft += static_cast<LONG>(std::min<std::uint32_t>(std::uint32_t{x.dwPrinterMemory}, 0x3FFFFFFF));
    // The printer no longer has it: its next use sends the header again.
    if (x.hDownloadMap) win::GlobalFree(x.hDownloadMap);
    x.hDownloadMap = 0;
    if (x.fDownloaded) {
        x.fDownloaded = 0;
        pdev->text.cSoftFontsLoaded = Saturated(LONG{pdev->text.cSoftFontsLoaded} - 1);
    }
    pdev->text.cSoftFontsPage = Saturated(LONG{pdev->text.cSoftFontsPage} - 1);
    if (pdev->text.wCurFont == pick) pdev->text.wCurFont = -1;
    return 1;
}

LONG SumPermanentFontMemory(PDEVICE* pdev) {
    void* summary = LockFontSummary(pdev);
    if (!summary) return kJobReserve;
    const auto* h = static_cast<const FontSummaryHeader*>(summary);
    FontEntry* e = SummaryEntries(summary);
    LONG sum = 0;
    for (int i = 0; i < h->nFonts; ++i) {
        if (e[i].dwPrinterMemory == 0) continue;
        if (e[i].offDownloadName >= 0 && e[i].iLruAge == -1) continue;
        sum += static_cast<LONG>(std::min<std::uint32_t>(std::uint32_t{e[i].dwPrinterMemory}, 0x3FFFFFFF));
        sum = std::min<LONG>(sum, 0x3FFFFFFF);
        e[i].fDownloaded = 0;
        pdev->text.cSoftFontsPage = Saturated(LONG{pdev->text.cSoftFontsPage} + 1);
    }
    UnlockFontSummary(pdev);
    return sum + kJobReserve;
}

void ResetFontDownloadState(PDEVICE* pdev) {
    if (void* summary = LockFontSummary(pdev)) {
        const auto* h = static_cast<const FontSummaryHeader*>(summary);
        FontEntry* e = SummaryEntries(summary);
        for (int i = 0; i < h->nFonts; ++i) {
            e[i].fDownloaded = 0;
            e[i].iLruAge = -1;
            if (e[i].hDownloadMap) win::GlobalFree(e[i].hDownloadMap);
            e[i].hDownloadMap = 0;
        }
        UnlockFontSummary(pdev);
    }
    pdev->text.cSoftFontsLoaded = 0;
    pdev->text.bDownloadFailed = 0;
    if (pdev->text.hTrueTypeFonts) win::GlobalFree(pdev->text.hTrueTypeFonts);
    pdev->text.hTrueTypeFonts = 0;
}

}  // namespace morvexa
