/*
 * Lists the typefaces of a library, reads the tables inside typeface files and keeps the installed
 * ones in a pair of files in the support directory: font records with paths, and 144-byte
 * descriptions. The three listing routines are called twice with the same count variable: with 0
 * they report how many entries there are, then they fill an array of that size. RegisterTypeface
 * takes such an entry, has the loader build its file if it came from an index, and passes it to
 * AddToScreenLibrary, which reads the file's table again for the record. RemoveTypeface takes
 * record and description out again.
 */
#include "fontinst/tflibrary.h"

#include "fontinst/tfbytes.h"
#include "fontinst/tfloader.h"
#include "fontinst/utils.h"
#include "platform/kernel/tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace feldrano {
namespace {

// Room for the 12-byte header and 32 index entries of 56 bytes: 12 + 32 * 56 = 1804.
constexpr DWORD kIndexBytes = 1804;
// A source file's directory of 50 entries, the most ReadFontIndex accepts, ends at byte 8 + 50 * 6
// = 308 and so fits in this.
constexpr DWORD kDirectoryBytes = 512;
constexpr DWORD kMaxFileBytes = 16u << 20;
constexpr WORD kTypefaceKind = 68;  // 'D'
constexpr DWORD kEndNumber = 0xFFFFFFFFu;

using namespace tfbytes;

bool Inside(std::span<const BYTE> b, size_t at, size_t count) { return tfbytes::Inside(b.size(), at, count); }

std::optional<Bytes> ReadFile(LPCSTR path, DWORD limit, bool* error = nullptr) { return ReadFileBytes(path, limit, error); }

bool WriteFile(LPCSTR path, const Bytes& bytes) {
    const HFILE file = _lcreat(path, 0);
    if (file < 0) return false;
    // Nothing is written for an empty vector, and the file stays at the zero length _lcreat gave
    // it. The result is kept until after the close, so the handle is released on a short write
    // too.
    const bool ok = bytes.empty() || _lwrite(file, bytes.data(), static_cast<UINT32>(bytes.size())) == bytes.size();
    return _lclose(file) == 0 && ok;
}

LONG FileSize(LPCSTR path) {
    // Attribute mask 07h also finds read-only, hidden and system files. A missing file gives -1,
    // which callers tell apart from an empty one with size 0.
    dos::DTA find{};
    return FindFirstFile(&find, path, 0x07) == 0 ? static_cast<LONG>(find.size) : -1;
}

std::string Join(LPCSTR directory, LPCSTR name) {
    char path[260];
    return JoinPath(path, sizeof path, directory, name) ? std::string(path) : std::string();
}

LONG Digits(const BYTE* p, size_t n) {
    LONG v = 0;
    // Stops at the first character that is no digit: "12    " gives 12, and a field that begins
    // with a blank gives 0.
    for (size_t i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// 50 characters compared without regard to case, with the system's
// upper-case rule.
int CompareNames(const char* a, const char* b) {
    for (size_t i = 0; i < 50; ++i) {
        const auto x = static_cast<unsigned char>(AnsiUpper(a[i]));
        const auto y = static_cast<unsigned char>(AnsiUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
        // Both characters are equal here, so one zero test tells that both names end at the same
        // place; what follows the zero in the 50 bytes is not compared.
        if (!x) return 0;
    }
    return 0;
}

void CopyText(char* out, size_t size, const BYTE* in, size_t n) {
    size_t k = 0;
    // Stops at n characters, at a zero byte or when one place is left in the buffer, so the text
    // is always terminated; size must be at least 1.
    for (; k < n && k + 1 < size && in[k]; ++k) out[k] = static_cast<char>(in[k]);
    out[k] = 0;
}

// ---- library source files (FA, FD) ------------------------------------------

struct SourceDirectory {
    std::vector<std::pair<WORD, DWORD>> entries;  // code, offset
};

// The directory of a source file's first 512 bytes; false when it does not lie
// inside them.
bool ReadSourceDirectory(const Bytes& head, SourceDirectory* dir, WORD* count) {
    if (head.size() < 8) return false;
    *count = U16(head, 6);
    // U16 and U32 do not check bounds, so the whole entry table is tested once here before the
    // loop reads it.
    if (!Inside(head, 8, static_cast<size_t>(*count) * 6)) return false;
    for (WORD i = 0; i < *count; ++i) dir->entries.emplace_back(U16(head, 8 + i * 6u), U32(head, 10 + i * 6u));
    return true;
}

bool IsNameCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > ' ' && u < 0x7F;  // letters, digits and punctuation
}

// ---- typeface files ----------------------------------------------------------------

struct Segment {
    size_t at;  // of the content (behind the code and length)
    size_t size;
};

// A segment of a typeface's segment block: its content from byte 6.
std::optional<Segment> FindSegment(std::span<const BYTE> f, size_t block, size_t block_size, WORD code) {
    // The order of the tests matters: the word at the block's start may be read only once the
    // block is known to lie in the file and to hold 6 bytes.
    if (!Inside(f, block, block_size) || block_size < 6 || U16(f, block) != 10) return std::nullopt;
    for (size_t e = block + 6; e + 8 <= block + block_size; e += 8) {
        const WORD c = U16(f, e);
        if (c == 0xFFFF) break;
        if (c != code) continue;
        // Offsets count from the block's start, and the size includes the 6 bytes of code and
        // length. A block at 2000 with an entry of offset 100 and size 98 gives content at 2106
        // with 92 bytes.
        const size_t at = block + U32(f, e + 2);
        const size_t size = U16(f, e + 6);
        if (size < 6 || !Inside(f, at, size) || at + size > block + block_size) return std::nullopt;
        return Segment{at + 6, size - 6};
    }
    return std::nullopt;
}

// The comparison covers 20 bytes, so the blanks behind the text must match too; the closing zero
// is left out.
const char kVendor[21] = "HP                  ";

}  // namespace

// Turns the three values into multiples of ten and returns the index, 0 to 3, of the reference row
// with the smallest key. With 1, 8 and 2 they become 20, 30 and 10, which equal row 0, so the key
// is 0 and the class 0.
WORD TypefaceClass(int digit31, int number19, int digit17) {
    static const int kTable[15] = {1, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 5};
    const int a = (digit31 + 1) * 10;
    // The number is checked before it is used as an index; outside 1 to 15 the value is 0, which
    // is below all rows of the reference table.
    const int b = 10 * (number19 >= 1 && number19 <= 15 ? kTable[number19 - 1] : 0);
    const int c = digit17 % 2 == 1 ? 20 : 10;
    static const int kReference[4][3] = {{20, 30, 10}, {20, 40, 10}, {10, 30, 10}, {10, 40, 10}};
    WORD best = 0;
    unsigned best_key = 0x10000;
    for (WORD k = 0; k < 4; ++k) {
        const int da = (a - kReference[k][0]) / 10;
        const int db = (b - kReference[k][1]) / 10;
        const int dc = (c - kReference[k][2]) / 10;
        // The second value weighs most, then the third, then the first. A negative sum wraps in
        // the WORD to a large key, so a value below the reference counts as far away: -1 in the
        // first place alone gives 2 * -1 + 1 = -1, stored as 65535, while +1 gives 2.
        const auto key = static_cast<WORD>(2 * (da + 16 * dc + 256 * db) + 256 * (db < 0) + 16 * (dc < 0) + (da < 0));
        // The start value 0x10000 is above any WORD, so row 0 is taken at first; on equal keys the
        // earlier row stays.
        if (key < best_key) best_key = key, best = k;
    }
    return best;
}

namespace {

// The table of a typeface file held in memory.
INT16 ParseTypefaceTable(std::span<const BYTE> f, TypefaceTableRecord* records, INT16 room, INT16* count) {
    if (f.size() < 2) return 303;
    // 302 means another kind of file, which ScanTypefaceFiles passes over, while the other codes
    // from here stand for a typeface file that cannot be used.
    if (U16(f, 0) != kTypefaceKind) return 302;
    std::optional<size_t> table;
    for (size_t e = 2;; e += 8) {
        // The end mark may be the file's last two bytes, so 2 bytes are tested for the code and
        // the full 8 only for a real entry.
        if (!Inside(f, e, 2)) return 303;
        const WORD code = U16(f, e);
        if (code == 0xFFFF) break;
        if (!Inside(f, e, 8)) return 303;
        // The loop goes on to the end mark, so with several entries of code 2 the last one counts.
        if (code == 2) table = U32(f, e + 2);
    }
    if (!table) return 303;
    INT16 n = 0;
    for (size_t r = *table;; r += 10) {
        // Here too the end number needs only 4 bytes, and a whole record of 10 bytes is tested
        // after it.
        if (!Inside(f, r, 4)) return 304;
        if (U32(f, r) == kEndNumber || n == kMaxTableRecords) break;
        if (!Inside(f, r, 10)) return 304;
        // A table longer than the caller's array is an error, but reaching kMaxTableRecords above
        // just ends the reading.
        if (n >= room) return 309;
        TypefaceTableRecord rec{};
        rec.number = static_cast<LONG>(U32(f, r));
        rec.offset = static_cast<LONG>(U32(f, r + 4));
        rec.size = U16(f, r + 8);
        // The character directory's first 6 bytes lead to the segment block.
        const size_t data = static_cast<DWORD>(rec.offset);
        if (!Inside(f, data, 6)) return 304;
        const size_t block = U32(f, data);
        const size_t block_size = U16(f, data + 4);
        const std::optional<Segment> s107 = FindSegment(f, block, block_size, 107);
        // Segment 107 has a fixed part of 92 bytes, with a count in bytes 0-1 and the name from
        // byte 2; behind it come the numbers, 4 bytes each, the third one at 92 + 8 = 100.
        if (!s107 || s107->size < 92) return 307;
        CopyText(rec.name, sizeof rec.name, f.data() + s107->at + 2, 50);
        const WORD listed = U16(f, s107->at);
        bool found = false;
        for (WORD i = 0; i < listed && !found; ++i) {
            const size_t at = s107->at + 92 + 4u * i;
            if (at + 4 > s107->at + s107->size) break;
            found = U32(f, at) == static_cast<DWORD>(rec.number);
        }
        // The record's number must appear in its own segment's list, which ties the table to the
        // data it points to.
        if (!found) return 307;
        const std::optional<Segment> s110 = FindSegment(f, block, block_size, 110);
        if (!s110 || s110->size < 2) return 308;
        const size_t end = s110->at + s110->size;
        // Behind the count word each vendor has a 22-byte head, 20 characters of name and a record
        // count, followed by its records of 104 bytes with the typeface number at byte 100.
        size_t at = s110->at + 2;
        found = false;
        for (WORD v = 0, vendors = U16(f, s110->at); v < vendors && !found; ++v) {
            if (at + 22 > end) break;
            const bool ours = std::memcmp(f.data() + at, kVendor, 20) == 0;
            const WORD records_of_vendor = U16(f, at + 20);
            at += 22;
            for (WORD k = 0; k < records_of_vendor && !found; ++k, at += 104) {
                if (at + 104 > end) break;
                // Records of other vendors are stepped over one by one and not skipped at the
                // head, because `at` must arrive at the next vendor's head.
                if (!ours || U32(f, at + 100) != static_cast<DWORD>(rec.number)) continue;
                found = true;
                const BYTE* v_rec = f.data() + at;
                rec.type_class = TypefaceClass(static_cast<int>(Digits(v_rec + 31, 1)),
                                               static_cast<int>(Digits(v_rec + 19, 2)),
                                               static_cast<int>(Digits(v_rec + 17, 1)));
            }
        }
        if (!found) return 308;
        // Stored only when both segments agreed with the number. The caller's count is set after
        // the last record, so an error in a later record leaves it unchanged.
        records[n++] = rec;
    }
    *count = n;
    return 0;
}

// The whole file into `bytes`; false on a failed or short read.
bool ReadInto(HFILE file, BYTE* bytes, DWORD size) {
    for (DWORD done = 0; done < size;) {
        // _lread takes a 16-bit count and returns 0xFFFF on failure, so pieces of at most 32,768
        // bytes keep the two apart. A file of 70,000 bytes is read as 32,768, 32,768 and 4,464.
        const auto want = static_cast<UINT16>(std::min<DWORD>(size - done, 0x8000));
        if (_lread(file, bytes + done, want) != want) return false;
        done += want;
    }
    return true;
}

}  // namespace

// The count is cleared first and set only on success, so after any error code it is 0 and the
// contents of the records array do not count.
INT16 ReadTypefaceFileTable(LPCSTR path, TypefaceTableRecord* records, INT16 room, INT16* count) {
    *count = 0;
    OFSTRUCT of{};
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file < 0) return 301;
    // The file is held in a global block while its table is read, so a file
    // the heap cannot hold (or one beyond the reader's limit) is reported as
    // memory short instead of being read in part.
    INT16 code = 0;
    HGLOBAL block = 0;
    BYTE* bytes = nullptr;
    const LONG size = _llseek(file, 0, 2);
    // The second seek goes back to the start after the first one measured the file. An empty file
    // still asks for 1 byte, since a moveable block of size 0 cannot be locked; the parser then
    // answers 303.
    if (size < 0 || _llseek(file, 0, 0) != 0) {
        code = 304;
    } else if (static_cast<DWORD>(size) > kMaxFileBytes ||
               (block = GlobalAlloc(GMEM_MOVEABLE, std::max<DWORD>(static_cast<DWORD>(size), 1))) == 0 ||
               (bytes = static_cast<BYTE*>(GlobalLock(block))) == nullptr) {
        code = 300;
    } else if (!ReadInto(file, bytes, static_cast<DWORD>(size))) {
        code = 303;
    }
    _lclose(file);
    if (code == 0) code = ParseTypefaceTable({bytes, static_cast<size_t>(size)}, records, room, count);
    // This is reached on every path once the file is open, so each step is undone only if it was
    // taken, and the block is unlocked before it is freed.
    if (bytes) GlobalUnlock(block);
    if (block) GlobalFree(block);
    return code;
}

// Gives 101 without an index file, 100 when a limit is passed and 102 for contents that do not
// fit. The entries array is touched only when the count is not 0 and must then have room for that
// many.
INT16 ReadFontIndex(LPCSTR directory, INT16* count, TypefaceLibraryEntry* entries) {
    bool error = false;
    const std::optional<Bytes> index = ReadFile(Join(directory, "FONTINDX.FI").c_str(), kIndexBytes, &error);
    if (!index) return 101;
    const Bytes& x = *index;
    if (error || x.size() < 12) return 102;
    const WORD n = U16(x, 10);
    if (n > kMaxIndexEntries) return 100;
    if (!Inside(x, 12, 56u * n)) return 102;
    // In an entry the two numbers stand as digits at bytes 0-5 and 6-11, the kind at 35-36 and the
    // file name at 48-55.
    auto entry = [&](WORD i) { return x.data() + 12 + 56u * i; };
    auto kind_is = [&](WORD i, const char* kind) { return entry(i)[35] == kind[0] && entry(i)[36] == kind[1]; };
    auto file_name = [&](WORD i) {
        char name[9];
        CopyText(name, sizeof name, entry(i) + 48, 8);
        // The name field is filled up with blanks, which would otherwise become part of the path.
        for (size_t k = std::strlen(name); k > 0 && name[k - 1] == ' '; --k) name[k - 1] = 0;
        return std::string(name);
    };
    const INT16 wanted = *count;
    INT16 found = 0;
    for (WORD i = 0; i < n; ++i) {
        if (!kind_is(i, "FA")) continue;
        if (wanted == 0) {
            ++found;
            continue;
        }
        // A smaller array than the library needs is no error: the first entries are delivered and
        // the count says how many.
        if (found >= wanted) break;
        TypefaceLibraryEntry e{};
        e.number = Digits(entry(i), 6);
        e.second = Digits(entry(i) + 6, 6);
        bool read_error = false;
        const std::optional<Bytes> head =
            ReadFile(Join(directory, file_name(i).c_str()).c_str(), kDirectoryBytes, &read_error);
        if (!head || read_error) return 102;
        // Tested ahead of ReadSourceDirectory so that too many entries are reported as 100 and not
        // as 102.
        if (head->size() >= 8 && U16(*head, 6) > 50) return 100;
        SourceDirectory dir;
        WORD entries_count = 0;
        if (!ReadSourceDirectory(*head, &dir, &entries_count)) return 102;
        const auto s103 = std::find_if(dir.entries.begin(), dir.entries.end(), [](auto& d) { return d.first == 103; });
        if (s103 == dir.entries.end()) return 102;
        // The name: 50 characters from byte 2 of segment 103.
        OFSTRUCT of{};
        // Opened a second time because the segment may lie far behind the 512 bytes already read.
        const HFILE file = OpenFile(Join(directory, file_name(i).c_str()).c_str(), &of, OF_READ);
        if (file < 0) return 102;
        BYTE segment[256] = {};
        const bool ok = _llseek(file, static_cast<LONG>(s103->second), 0) == static_cast<LONG>(s103->second) &&
                        _lread(file, segment, sizeof segment) >= 52;
        _lclose(file);
        if (!ok) return 102;
        CopyText(e.name, sizeof e.name, segment + 2, 50);
        for (size_t k = std::strlen(e.name); k > 0 && !IsNameCharacter(e.name[k - 1]); --k) e.name[k - 1] = 0;
        // The size adds up all files of the index with this typeface's number, whatever their
        // kind; files that are not there add nothing. Two files of 3,000 and 90,000 bytes give
        // 93,000.
        for (WORD j = 0; j < n; ++j) {
            if (Digits(entry(j), 6) != e.number) continue;
            const LONG size = FileSize(Join(directory, file_name(j).c_str()).c_str());
            if (size > 0) e.size += size;
        }
        if (std::strlen(directory) >= sizeof e.path) return 100;
        // For an index typeface the path is the library's directory, not a file; RegisterTypeface
        // hands it to the loader as the source.
        std::strcpy(e.path, directory);
        entries[found++] = e;
    }
    *count = found;
    return 0;
}

// The counting call keeps its result in libinfo.dsc and the filling call reads it from there, so
// the typeface files are read only once. The second call must follow with the count of the first
// and with the same directory.
INT16 ScanTypefaceFiles(LPCSTR directory, INT16* count, TypefaceLibraryEntry* entries) {
    const std::string here = Join(directory, "libinfo.dsc");
    const std::optional<std::string> temp = win::tree::env("TEMP");
    const std::string spare = temp && !temp->empty() ? Join(temp->c_str(), "libinfo.dsc") : std::string();
    if (*count == 0) {
        dos::DTA find{};
        // Attribute 0 finds ordinary files only, without hidden files, system files or
        // directories.
        if (FindFirstFile(&find, Join(directory, "*.*").c_str(), 0) != 0) return 400;
        Bytes list;
        INT16 found = 0;
        do {
            // A list left from before is not a typeface file. In a do-while loop `continue` still
            // evaluates the condition, so the search moves on to the next file.
            if (lstrcmpi(find.name, "libinfo.dsc") == 0) continue;
            const std::string path = Join(directory, find.name);
            TypefaceTableRecord records[kMaxTableRecords];
            INT16 n = 0;
            const INT16 r = ReadTypefaceFileTable(path.c_str(), records, kMaxTableRecords, &n);
            if (r == 301 || r == 302) continue;  // not a typeface file
            // Any other error ends the scan before a list has been written.
            if (r != 0) return r;
            for (INT16 i = 0; i < n; ++i) {
                TypefaceLibraryEntry e{};
                e.number = records[i].number;
                // All typefaces of one file get the same path and the size of the whole file.
                // Their `second` stays 0, by which RegisterTypeface knows a finished file.
                e.size = static_cast<LONG>(find.size);
                std::memcpy(e.name, records[i].name, sizeof e.name);
                if (path.size() >= sizeof e.path) return 100;
                std::strcpy(e.path, path.c_str());
                const auto* p = reinterpret_cast<const BYTE*>(&e);
                list.insert(list.end(), p, p + sizeof e);
                ++found;
            }
        } while (FindNextFile(&find) == 0);
        // A library on a write-protected disk is listed through TEMP.
        if (found > 0) {
            std::string written = here;
            HFILE file = _lcreat(here.c_str(), 0);
            // The name is changed along with the attempt, so that a failed write deletes the file
            // that was really made.
            if (file < 0 && !spare.empty()) file = _lcreat((written = spare).c_str(), 0);
            if (file < 0) return 405;
            const bool ok = _lwrite(file, list.data(), static_cast<UINT32>(list.size())) == list.size();
            if (_lclose(file) != 0 || !ok) {
                // A list cut short (a full disk) must not be read as the typefaces of this library.
                DeleteDosFile(written.c_str());
                return 406;
            }
        }
        *count = found;
        return 0;
    }
    std::string path = here;
    // The same order as in writing: the library's directory first, then TEMP.
    if (FileSize(path.c_str()) < 0 && !spare.empty()) path = spare;
    const LONG size = FileSize(path.c_str());
    if (size < 0) return 401;
    const DWORD wanted = static_cast<DWORD>(*count) * sizeof(TypefaceLibraryEntry);
    bool error = false;
    // One byte more than needed is asked for, so a longer file shows by its length: for 3 entries
    // 432 bytes are expected and 433 requested.
    const std::optional<Bytes> bytes = ReadFile(path.c_str(), wanted + 1, &error);
    // Deleted before the results are checked, so the list serves one filling call even if that
    // call fails.
    DeleteDosFile(path.c_str());
    if (!bytes) return 401;
    if (error) return 404;
    if (bytes->size() != wanted || static_cast<DWORD>(size) != wanted) return 403;
    std::memcpy(entries, bytes->data(), wanted);
    return 0;
}

INT16 ReadScreenLibrary(INT16* count, TypefaceLibraryEntry* entries, LPCSTR support_directory) {
    const std::string path = Join(support_directory, "if.dsc");
    const LONG size = FileSize(path.c_str());
    const INT16 wanted = *count;
    if (size < 0) {
        if (wanted == 0) *count = 0;
        return 201;
    }
    // Only whole entries are accepted, and no more than an INT16 can count.
    if (size % static_cast<LONG>(sizeof(TypefaceLibraryEntry)) != 0 || size / 144 > 0x7FFF) return 204;
    const auto present = static_cast<INT16>(size / 144);
    if (wanted == 0) {
        *count = present;
        return 0;
    }
    // Asking for fewer than present is allowed and gives the first ones in the file's order.
    if (wanted > present) return 204;
    bool error = false;
    const std::optional<Bytes> bytes = ReadFile(path.c_str(), static_cast<DWORD>(wanted) * 144, &error);
    if (!bytes) return 201;
    if (error || bytes->size() != static_cast<size_t>(wanted) * 144) return 205;
    std::memcpy(entries, bytes->data(), bytes->size());
    return 0;
}

namespace {

// Kind 1 has its own pair of files, and its font records carry negative numbers (see
// AddToScreenLibrary).
const char* FontFileName(INT16 kind) { return kind == 1 ? "hq3.fnt" : "if.fnt"; }
const char* DescriptionFileName(INT16 kind) { return kind == 1 ? "hq3.dsc" : "if.dsc"; }

// if.fnt: a count, 14-byte records, then the path texts. Each path offset
// must lie inside the text area.
struct FontFile {
    // 14 bytes each: number at 0, path offset at 4, data offset at 6, size at 10 and class at 12.
    // Entry i belongs to paths[i], so both vectors must be changed together.
    std::vector<Bytes> records;
    std::vector<std::string> paths;  // in the records' order
};

std::optional<FontFile> ReadFontFile(const std::string& path, INT16* code) {
    FontFile ff;
    // A missing or empty file is a valid empty library. The code is set only along with nullopt
    // and keeps its value otherwise.
    if (FileSize(path.c_str()) < 0) return ff;  // none yet: empty
    bool error = false;
    const std::optional<Bytes> bytes = ReadFile(path.c_str(), kMaxFileBytes, &error);
    if (!bytes || error) {
        *code = 205;
        return std::nullopt;
    }
    const Bytes& b = *bytes;
    if (b.empty()) return ff;
    if (b.size() < 2) {
        *code = 204;
        return std::nullopt;
    }
    const WORD n = U16(b, 0);
    // Path offsets count from the end of the records: with 2 records the texts begin at 2 + 28 =
    // 30.
    const size_t text = 2 + 14u * n;
    if (!Inside(b, 2, 14u * n)) {
        *code = 204;
        return std::nullopt;
    }
    for (WORD i = 0; i < n; ++i) {
        const size_t r = 2 + 14u * i;
        const size_t at = text + U16(b, r + 4);
        if (at >= b.size()) {
            *code = 204;
            return std::nullopt;
        }
        // The end of the file also ends a path, so the last one needs no closing zero.
        size_t end = at;
        while (end < b.size() && b[end]) ++end;
        ff.records.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(r), b.begin() + static_cast<std::ptrdiff_t>(r + 14));
        ff.paths.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return ff;
}

bool WriteFontFile(const std::string& path, const FontFile& ff) {
    Bytes out;
    // Without records the file is written empty, not with a count of 0; ReadFontFile takes that as
    // no records.
    if (!ff.records.empty()) {
        out.resize(2);
        Put16(out, 0, static_cast<WORD>(ff.records.size()));
        size_t text = 0;
        for (size_t i = 0; i < ff.records.size(); ++i) {
            Bytes r = ff.records[i];
            // The offsets are worked out anew at each write, since adding or removing a path moves
            // the others. Paths of 13 and 17 characters get 0 and 14, the closing zero included.
            Put16(r, 4, static_cast<WORD>(text));
            out.insert(out.end(), r.begin(), r.end());
            text += ff.paths[i].size() + 1;
        }
        for (const std::string& p : ff.paths) {
            out.insert(out.end(), p.begin(), p.end());
            out.push_back(0);
        }
    }
    return WriteFile(path.c_str(), out);
}

std::optional<std::vector<TypefaceLibraryEntry>> ReadDescriptions(const std::string& path, INT16* code) {
    std::vector<TypefaceLibraryEntry> list;
    const LONG size = FileSize(path.c_str());
    // As with the font records, no file yet means an empty list and no error.
    if (size < 0) return list;
    if (size % 144 != 0) {
        *code = 204;
        return std::nullopt;
    }
    bool error = false;
    const std::optional<Bytes> bytes = ReadFile(path.c_str(), static_cast<DWORD>(size), &error);
    if (!bytes || error || bytes->size() != static_cast<size_t>(size)) {
        *code = 205;
        return std::nullopt;
    }
    list.resize(bytes->size() / 144);
    if (!list.empty()) std::memcpy(list.data(), bytes->data(), bytes->size());
    return list;
}

bool WriteDescriptions(const std::string& path, const std::vector<TypefaceLibraryEntry>& list) {
    Bytes out(list.size() * 144);
    if (!list.empty()) std::memcpy(out.data(), list.data(), out.size());
    return WriteFile(path.c_str(), out);
}

}  // namespace

INT16 AddToScreenLibrary(const TypefaceLibraryEntry* entry, LPCSTR support_directory, INT16 kind) {
    TypefaceTableRecord records[kMaxTableRecords];
    INT16 n = 0;
    const INT16 r = ReadTypefaceFileTable(entry->path, records, kMaxTableRecords, &n);
    if (r != 0) return r;
    // A file may hold several typefaces, so the record is chosen by the entry's number; 208 means
    // the file lacks it.
    const TypefaceTableRecord* rec = std::find_if(records, records + n, [&](auto& t) { return t.number == entry->number; });
    if (rec == records + n) return 208;
    const LONG number = kind == 1 ? -rec->number : rec->number;
    const std::string fnt = Join(support_directory, FontFileName(kind));
    INT16 code = 0;
    std::optional<FontFile> ff = ReadFontFile(fnt, &code);
    if (!ff) return code;
    // The number is the key of the font file, so a second record with it is refused with 209
    // before anything is written.
    for (const Bytes& b : ff->records)
        if (static_cast<LONG>(U32(b, 0)) == number) return 209;
    // Bytes 4-5 stay 0 here because WriteFontFile fills in the path offset.
    Bytes record(14);
    Put32(record, 0, static_cast<DWORD>(number));
    Put32(record, 6, static_cast<DWORD>(rec->offset));
    Put16(record, 10, rec->size);
    Put16(record, 12, rec->type_class);
    ff->records.push_back(record);
    ff->paths.emplace_back(entry->path);
    if (!WriteFontFile(fnt, *ff)) return 206;
    const std::string dsc = Join(support_directory, DescriptionFileName(kind));
    std::optional<std::vector<TypefaceLibraryEntry>> list = ReadDescriptions(dsc, &code);
    if (!list) return code;
    // The list is kept sorted by name, and the new entry goes before the first name that is not
    // smaller.
    auto at = std::find_if(list->begin(), list->end(), [&](auto& e) { return CompareNames(e.name, entry->name) >= 0; });
    // One description per name is enough: if the name is there already, the font record alone was
    // added and the call succeeds.
    if (at != list->end() && CompareNames(at->name, entry->name) == 0) return 0;
    list->insert(at, *entry);
    return WriteDescriptions(dsc, *list) ? 0 : 206;
}

// A nonzero `second` marks a typeface of an index, whose file the loader builds first. Otherwise
// the file must already be in the typeface directory, because nothing is copied here.
INT16 RegisterTypeface(const TypefaceLibraryEntry* entry, LPCSTR typeface_directory, LPCSTR support_directory,
                       INT16 kind, TypefaceLibraryEntry* registered) {
    if (kind != 0 && kind != 1) return 207;
    TypefaceLibraryEntry e = *entry;
    if (entry->second != 0) {
        // A typeface of an index: the loader builds its .typ file from the
        // library's files.
        std::string directory = typeface_directory;
        while (!directory.empty() && directory.back() == '\\') directory.pop_back();
        char path[96];
        // At least two digits are written: number 7 becomes "07.typ" and 123 becomes "123.typ".
        const int n = std::snprintf(path, sizeof path, "%s\\%.2ld.typ", directory.c_str(), static_cast<long>(entry->number));
        if (n < 0 || n > 80) return -1;
        // An old file of that name goes first, so that it cannot be taken for the loader's result.
        DeleteDosFile(path);
        char number[16], second[16];
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(entry->number));
        std::snprintf(second, sizeof second, "%ld", static_cast<long>(entry->second));
        std::string source = std::string("/d=") + entry->path;
        if (source.back() != '\\') source += '\\';
        const LPCSTR arguments[] = {"loader1.exm", path, number, second, source.c_str()};
        // The first argument is the program's own name, as in argv, and is included in the count
        // of 5. A nonzero result is passed on and nothing is registered.
        if (const INT16 code = RunTypefaceLoader(5, arguments)) return code;
        // From here on the entry describes a finished file; RemoveTypeface compares `second` as
        // well, so the stored description has to carry this 0.
        e.second = 0;
        std::strcpy(e.path, path);
        const LONG size = FileSize(path);
        e.size = size < 0 ? 0 : size;
        // Handed out before the library is changed, so the caller has the path and size even if
        // adding fails.
        if (registered) *registered = e;
        return AddToScreenLibrary(&e, support_directory, kind);
    }
    const char* name = entry->path;
    // Leaves the part behind the last backslash or colon: "A:\FONTS\X.TYP" gives "X.TYP".
    for (const char* p = entry->path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    char path[260];
    if (!JoinPath(path, sizeof path, typeface_directory, name) || std::strlen(path) > 80) return -1;
    std::strcpy(e.path, path);
    const LONG size = FileSize(path);
    e.size = size < 0 ? 0 : size;
    if (registered) *registered = e;
    return AddToScreenLibrary(&e, support_directory, kind);
}

INT16 RemoveTypeface(const TypefaceLibraryEntry* entry, LPCSTR support_directory, BOOL16 delete_file) {
    const std::string fnt = Join(support_directory, "if.fnt");
    INT16 code = 0;
    std::optional<FontFile> ff = ReadFontFile(fnt, &code);
    if (!ff) return code;
    for (size_t i = 0; i < ff->records.size(); ++i) {
        if (static_cast<LONG>(U32(ff->records[i], 0)) != entry->number) continue;
        // The file to delete is the one named in the font record, not the one in the caller's
        // entry.
        if (delete_file) DeleteDosFile(ff->paths[i].c_str());
        ff->records.erase(ff->records.begin() + static_cast<std::ptrdiff_t>(i));
        ff->paths.erase(ff->paths.begin() + static_cast<std::ptrdiff_t>(i));
        if (!WriteFontFile(fnt, *ff)) return 206;
        // Numbers are unique in the font file, and the erase has shifted the indexes, so the loop
        // ends here.
        break;
    }
    const std::string dsc = Join(support_directory, "if.dsc");
    std::optional<std::vector<TypefaceLibraryEntry>> list = ReadDescriptions(dsc, &code);
    if (!list) return code;
    const auto at = std::find_if(list->begin(), list->end(),
                                 [&](auto& e) { return e.number == entry->number && e.second == entry->second; });
    // A typeface without a description, or without a font record, is not an error, so removing it
    // twice also returns 0.
    if (at == list->end()) return 0;
    list->erase(at);
    return WriteDescriptions(dsc, *list) ? 0 : 206;
}

}  // namespace feldrano
