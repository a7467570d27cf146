/*
 * Adds one typeface from a source library to an output file, creating the file when it does not
 * exist. RunTypefaceLoader looks up a pair of numbers in the library index, reads the two source
 * files it names, and splits them into spans by segment code. The usable characters are sorted
 * once into a kept list, and the segment helpers and the final character directory follow that
 * order. The segments are packed in memory into one buffer of at most 13312 bytes before the
 * output is opened for writing, so a fault in the sources leaves the output untouched.
 */
#include "fontinst/tfloader.h"

#include "fontinst/tfbytes.h"
#include "fontinst/utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace feldrano {
namespace {

using namespace tfbytes;

constexpr DWORD kMaxFileBytes = 16u << 20;
// Room for a 12-byte head and 32 entries of 56 bytes: 12 + 32 x 56 = 1804.
constexpr size_t kIndexBytes = 1804;
constexpr size_t kDirectoryBytes = 512;
constexpr size_t kSegmentBuffer = 13312;
// Holds a 6-byte head and 16 bytes for each of 1000 characters, the largest 211 or 212 segment
// that Nibbles accepts.
constexpr size_t kWorkBuffer = 16006;
constexpr size_t kOffsetsBytes = 4010;
constexpr size_t kCodesBytes = 2004;
constexpr size_t kMaxCharacters = 1000;
constexpr size_t kMaxGroupItems = 10;
// Ends the directories, and also marks a dropped character. Kept codes have the top bit clear, so
// they cannot be mistaken for it.
constexpr WORD kEnd = 0xFFFF;

size_t Round16(size_t n) { return (n + 15) / 16 * 16; }

// Folds a failed read into "no bytes", for callers with a single result code for both. The two
// source files are read with ReadFileBytes directly, because there a missing file (106) and a
// failed read (111) are told apart.
std::optional<Bytes> ReadWhole(LPCSTR path, size_t limit) {
    bool error = false;
    std::optional<Bytes> bytes = ReadFileBytes(path, limit, &error);
    if (error) return std::nullopt;
    return bytes;
}

bool ParseNumber(LPCSTR text, LONG* value) {
    if (!text || !*text) return false;
    LONG v = 0;
    for (const char* p = text; *p; ++p) {
        // The limit is tested before multiplying, so v is at most 99999999 x 10 + 9 = 999999999
        // and fits a LONG. Signs, blanks and a tenth significant digit are refused, and *value
        // stays as it was on failure.
        if (*p < '0' || *p > '9' || v > 99999999) return false;
        v = v * 10 + (*p - '0');
    }
    *value = v;
    return true;
}

// Compares without regard to case. A text shorter than the prefix fails at its terminating zero,
// so nothing behind it is read.
bool PrefixIs(LPCSTR text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (AnsiUpper(text[i]) != AnsiUpper(prefix[i])) return false;
    return true;
}

// A segment of a library source file: [at, at + size).
struct Span {
    size_t at = 0;
    size_t size = 0;
};

// The directory of a source file (from its first 512 bytes) or of its 502
// segment: segment code -> span, each running to the next entry's offset (the
// last to the end of `total`). Offsets are relative to `base`.
bool ReadDirectory(const Bytes& f, size_t base, size_t total, std::vector<std::pair<WORD, Span>>* out) {
    const size_t head = std::min(kDirectoryBytes, total);
    if (head < 8) return false;
    const WORD count = U16(f, base + 6);
    // An entry is a code word and a 32-bit offset behind an 8-byte head, and the whole directory
    // must lie in the first 512 bytes. That allows 84 entries: 8 + 6 x 84 = 512.
    if (8 + 6u * count > head) return false;
    std::vector<std::pair<WORD, size_t>> entries;
    for (WORD i = 0; i < count; ++i) entries.emplace_back(U16(f, base + 8 + 6u * i), U32(f, base + 10 + 6u * i));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = entries[i].second;
        const size_t end = i + 1 < entries.size() ? entries[i + 1].second : total;
        // Offsets may repeat, giving an empty span, but may not go down. With a total of 1000 and
        // offsets 100 and 400, the spans are 100 to 400 and 400 to 1000. Since every span ends
        // within the total, later checks can be made against the span alone.
        if (at > end || end > total) return false;
        out->emplace_back(entries[i].first, Span{base + at, end - at});
    }
    return true;
}

// The first entry wins when a code occurs twice.
std::optional<Span> Find(const std::vector<std::pair<WORD, Span>>& dir, WORD code) {
    for (const auto& [c, s] : dir)
        if (c == code) return s;
    return std::nullopt;
}

// The index survives the sort by code. It is what leads back to the character's records in
// segments 201, 211 and 212, which stay in source order.
struct Character {
    WORD code;
    DWORD offset;  // from the start of the 502 segment
    DWORD size;
    size_t index;  // position in the source's character order
};

// Segment 100 from 5003: the counts' items, then c5 (at most 10 becomes 210)
// and, when c5 was not 0, the 12 bytes that begin 4 x c5 + 4 bytes after it
// moved to 4 bytes after it.
INT16 Segment100(const Bytes& fd, Span s5003, Bytes* out, WORD* fifth) {
    size_t at = s5003.at;
    const size_t end = s5003.at + s5003.size;
    // Steps over one counted list and leaves `at` at the next. The 3-byte lists are padded to an
    // even length, so 3 items take 9 + 1 bytes. After a failure `at` may lie past the end, and the
    // calls that follow then fail too.
    auto count = [&](size_t item, bool pad) -> std::optional<WORD> {
        if (at + 2 > end) return std::nullopt;
        const WORD c = U16(fd, at);
        size_t bytes = item * c;
        if (pad) bytes += bytes % 2;
        at += 2 + bytes;
        if (at > end) return std::nullopt;
        return c;
    };
    // The initialisers run from left to right, which matters because each call starts where the
    // one before it stopped.
    const auto c1 = count(2, false), c2 = count(2, false), c3 = count(3, true), c4 = count(3, true);
    if (!c1 || !c2 || !c3 || !c4) return 100;
    const size_t c5_at = at;
    if (c5_at + 2 > end) return 100;
    const WORD c5 = U16(fd, c5_at);
    // This equals the distance to c5 plus 16: the four count words are 8 of the 24 bytes that 3 x
    // 8 adds. For counts 3, 0, 1, 0, c5 lies at 8 + 6 + 3 + 1 = 18 and the size is 6 + 27 + 1 =
    // 34.
    const size_t size = 2 * (*c1 + *c2) + 3 * (*c3 + *c4 + 8) + (*c3 % 2) + (*c4 % 2);
    // Covers the 12 bytes moved below, which end at 4 x c5 + 16 behind c5, and with them the
    // shorter stretch copied to the output.
    if (!Inside(end - s5003.at, c5_at - s5003.at, 4u * c5 + 16)) return 100;
    out->assign(fd.begin() + static_cast<std::ptrdiff_t>(s5003.at),
                fd.begin() + static_cast<std::ptrdiff_t>(s5003.at + size));
    const size_t rel = c5_at - s5003.at;
    // A c5 of 0 also becomes 210. The caller still receives the source value through `fifth` and
    // applies the same rule for segment 106.
    Put16(*out, rel, c5 <= 10 ? 210 : c5);
    if (c5 != 0)
        std::memcpy(out->data() + rel + 4, fd.data() + c5_at + 4u * c5 + 4, 12);
    *fifth = c5;
    return 0;
}

// One segment of the buffer: its code, directory size and written bytes.
struct Piece {
    // The directory size is what the buffer's directory records and what places the next piece.
    // The bytes may be longer, but not beyond that size rounded up to 16, or the next piece would
    // overlap them. Pieces 105 and 109 write 72 bytes under a size of 66, which takes 80.
    WORD code;
    size_t directory_size;
    Bytes bytes;
};

// The size is stored as given and not computed from the content, so the caller must count these 6
// bytes itself where they belong to the size.
Bytes WithHeader(WORD code, size_t directory_size, const Bytes& content) {
    Bytes b(6);
    Put16(b, 0, code);
    Put32(b, 2, static_cast<DWORD>(directory_size));
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

// Does no bounds check: the caller must already know that at + n lies within the file.
Bytes Slice(const Bytes& f, size_t at, size_t n) {
    return Bytes(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + n));
}
// A segment shorter than n is filled up with zeros, so the result has exactly n bytes even for an
// empty span.
Bytes FirstBytes(const Bytes& f, Span s, size_t n) {
    Bytes b = Slice(f, s.at, std::min(n, s.size));
    b.resize(n, 0);
    return b;
}

// Segments 102/103 from 211/212: the header's 6 bytes, then 4 packed bytes of
// each kept character's 16-byte record.
INT16 Nibbles(const Bytes& fa, Span s, const std::vector<Character>& kept, Bytes* out) {
    if (s.size > kWorkBuffer || s.size < 6) return 100;
    *out = Slice(fa, s.at, 6);
    for (const Character& c : kept) {
        const size_t r = s.at + 6 + 16 * c.index;
        if (!Inside(s.at + s.size, r, 16)) return 100;
        for (size_t k = 0; k < 4; ++k) {
            // Each byte takes the low four bits of two neighbouring words, the first as the high
            // half: words 0003h and 000Ah give 3Ah. The 8 words of a record become 4 bytes.
            const WORD hi = U16(fa, r + 4 * k) & 0xF, lo = U16(fa, r + 4 * k + 2) & 0xF;
            out->push_back(static_cast<BYTE>(hi << 4 | lo));
        }
    }
    return 0;
}

// Segment 108: the groups of 231 with their keys (234) and values (233), the
// item codes translated through 104, in ascending key order.
INT16 Groups(const Bytes& fa, Span s231, Span s233, Span s234, Span s104, size_t characters, Bytes* out) {
    if (s231.size > kWorkBuffer || s233.size + s234.size + s104.size > kWorkBuffer) return 100;
    const size_t end231 = s231.at + s231.size;
    if (s231.size < 2) return 100;
    const WORD n = U16(fa, s231.at);
    struct Group {
        WORD key;
        Bytes bytes;
    };
    std::vector<Group> groups;
    size_t at = s231.at + 2;
    for (WORD i = 0; i < n; ++i) {
        if (!Inside(end231, at, 4)) return 100;
        // A group in 231 is two words and then m items of 6 bytes. The first word is not used: the
        // key comes from 234.
        const WORD m = U16(fa, at + 2);
        if (m > kMaxGroupItems || !Inside(end231, at + 4, 6u * m)) return 100;
        // Group i is matched with 234 and 233 by position, in strides of 6 and 14 bytes. Only the
        // bytes read here need to be present, so the last record may be cut short behind them.
        if (!Inside(s234.at + s234.size, s234.at + 6u * i, 2) || !Inside(s233.at + s233.size, s233.at + 14u * i, 4))
            return 100;
        Group g;
        g.key = U16(fa, s234.at + 6u * i);
        g.bytes.resize(8);
        Put16(g.bytes, 0, g.key);
        Put16(g.bytes, 2, U16(fa, s233.at + 14u * i));
        Put16(g.bytes, 4, U16(fa, s233.at + 14u * i + 2));
        Put16(g.bytes, 6, m);
        for (WORD k = 0; k < m; ++k) {
            const size_t item = at + 4 + 6u * k;
            const WORD code = U16(fa, item);
            // Stays 0 when 104 has no record for the code. Its 8-byte records start at byte 64,
            // with the code first and the translation at byte 6. The search ends at the first
            // match, after as many records as the source has characters, or at the end of the
            // segment.
            WORD translated = 0;
            for (size_t r = 0; r < characters; ++r) {
                const size_t rec = s104.at + 64 + 8 * r;
                if (!Inside(s104.at + s104.size, rec, 8)) break;
                if (U16(fa, rec) == code) {
                    translated = U16(fa, rec + 6);
                    break;
                }
            }
            Bytes it = Slice(fa, item, 6);
            Put16(it, 0, translated);
            g.bytes.insert(g.bytes.end(), it.begin(), it.end());
        }
        groups.push_back(std::move(g));
        // Moves by the source group's length, which the check on m has already shown to lie within
        // 231.
        at += 4 + 6u * m;
    }
    // Neighbours exchanged, as a bubble sort does: equal keys keep their order.
    for (size_t pass = 0; pass + 1 < groups.size(); ++pass)
        for (size_t i = 0; i + 1 < groups.size() - pass; ++i)
            if (groups[i].key > groups[i + 1].key) std::swap(groups[i], groups[i + 1]);
    out->resize(2);
    Put16(*out, 0, n);
    for (const Group& g : groups) out->insert(out->end(), g.bytes.begin(), g.bytes.end());
    return 0;
}

bool WriteAt(HFILE file, LONG at, const Bytes& bytes) {
    // A seek that lands elsewhere counts as a failure. An empty run only moves the pointer, which
    // suits the zero-length gap in front of a new file's first typeface.
    if (_llseek(file, at, 0) != at) return false;
    return bytes.empty() || _lwrite(file, bytes.data(), static_cast<UINT32>(bytes.size())) == bytes.size();
}

}  // namespace

// Answers 0 or a code for the step that failed. The arguments are the output path, the typeface's
// two numbers, and optionally a value and a source directory.
INT16 RunTypefaceLoader(INT16 argc, const LPCSTR* argv) {
    // 1. Arguments.
    if (argc < 4 || argc > 6 || !argv) return 99;
    std::string output = argv[1] ? argv[1] : "";
    WORD kind = 'D';
    // Only a slash with exactly one character behind it is a kind suffix: "out/n" gives path "out"
    // and kind 'N'. A longer tail stays part of the path, and without a suffix the kind is 'D'.
    if (const size_t slash = output.rfind('/'); slash != std::string::npos && slash + 2 == output.size()) {
        const char letter = static_cast<char>(AnsiUpper(output[slash + 1]));
        if (letter != 'D' && letter != 'N' && letter != 'V') return 101;
        kind = static_cast<WORD>(letter);
        output.resize(slash);
    }
    if (output.empty()) return 99;
    if (output.size() > 80) return -1;
    LONG number = 0, second = 0;
    if (!ParseNumber(argv[2], &number) || !ParseNumber(argv[3], &second)) return 99;
    std::string library = "a:\\";
    LONG value = 0;
    auto value_option = [&](LPCSTR text) {
        if (!text) return false;
        const char* digits = PrefixIs(text, "/o=") ? text + 3 : text;
        return ParseNumber(digits, &value);
    };
    auto source_option = [&](LPCSTR text) {
        if (!text || !PrefixIs(text, "/d=")) return false;
        library = text + 3;
        return !library.empty();
    };
    // A single option may be either one, but two must come as the value and then the directory.
    if (argc == 5 && !source_option(argv[4]) && !value_option(argv[4])) return 99;
    if (argc == 6 && (!value_option(argv[4]) || !source_option(argv[5]))) return 99;
    if (library.size() > 80) return -1;

    // 2. The index and the typeface's two files.
    char path[260];
    if (!JoinPath(path, sizeof path, library.c_str(), "FONTINDX.FI")) return -1;
    OFSTRUCT probe{};
    if (OpenFile(path, &probe, OF_EXIST) < 0) return 102;
    const std::optional<Bytes> index = ReadWhole(path, kIndexBytes);
    if (!index || index->size() < 12) return 103;
    const WORD entries = U16(*index, 10);
    if (entries > 32) return 104;
    if (12 + 56u * entries > index->size()) return 103;
    std::string fa_name, fd_name;
    for (WORD i = 0; i < entries; ++i) {
        const BYTE* e = index->data() + 12 + 56u * i;
        LONG a = 0, b = 0;
        // Each number is up to six digits and ends at the first other character, so a field that
        // starts with a blank reads as 0.
        for (int k = 0; k < 6 && e[k] >= '0' && e[k] <= '9'; ++k) a = a * 10 + (e[k] - '0');
        for (int k = 6; k < 12 && e[k] >= '0' && e[k] <= '9'; ++k) b = b * 10 + (e[k] - '0');
        if (a != number || b != second) continue;
        std::string name(reinterpret_cast<const char*>(e + 48), 8);
        // Cuts the 8-byte name at its first zero. The string adds its own terminator, so a name
        // that fills all 8 bytes is measured correctly.
        name.resize(std::strlen(name.c_str()));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (e[35] == 'F' && e[36] == 'A' && fa_name.empty()) fa_name = name;
        if (e[35] == 'F' && e[36] == 'D' && fd_name.empty()) fd_name = name;
    }
    if (fa_name.empty() || fd_name.empty()) return 105;
    char fa_path[260], fd_path[260];
    if (!JoinPath(fa_path, sizeof fa_path, library.c_str(), fa_name.c_str()) ||
        !JoinPath(fd_path, sizeof fd_path, library.c_str(), fd_name.c_str()))
        return 106;
    // Both files are read whole before the segments are assembled from them,
    // so a failed read of either is the assembly's read failure.
    bool fa_error = false, fd_error = false;
    const std::optional<Bytes> fa_file = ReadFileBytes(fa_path, kMaxFileBytes, &fa_error);
    const std::optional<Bytes> fd_file = ReadFileBytes(fd_path, kMaxFileBytes, &fd_error);
    if (!fa_file || !fd_file) return 106;
    if (fa_error || fd_error) return 111;
    const Bytes& fa = *fa_file;
    const Bytes& fd = *fd_file;
    std::vector<std::pair<WORD, Span>> fa_dir, fd_dir, sub;
    if (!ReadDirectory(fa, 0, fa.size(), &fa_dir)) return 106;
    if (!ReadDirectory(fd, 0, fd.size(), &fd_dir)) return 106;

    // 3. The character table from the character file's 502 segment.
    const std::optional<Span> s502 = Find(fd_dir, 502);
    if (!s502 || !ReadDirectory(fd, s502->at, s502->size, &sub)) return 109;
    const std::optional<Span> s5001 = Find(sub, 5001);
    if (!s5001 || s5001->size < 4) return 109;
    const std::optional<Span> s5002 = Find(sub, 5002);
    if (!s5002) return 110;
    const std::optional<Span> s5003 = Find(sub, 5003);
    const size_t offsets_bytes = std::min(s5001->size, kOffsetsBytes);
    const size_t codes_bytes = std::min(s5002->size, kCodesBytes);
    const size_t count = U16(fd, s5001->at);
    if (count > kMaxCharacters) return 100;
    // Segment 5001 holds the count, one more word and a 32-bit offset per character; 5002 holds a
    // code word per character. Checking both here covers all reads in the loop below.
    if (4 + 4 * count > offsets_bytes || 2 * count > codes_bytes) return 109;
    const WORD value5001 = U16(fd, s5001->at + 2);
    std::vector<Character> table;
    for (size_t i = 0; i < count; ++i) {
        Character c{U16(fd, s5002->at + 2 * i), U32(fd, s5001->at + 4 + 4 * i), 0, i};
        // A character runs to the next offset that is not FFFFFFFFh, or to the end of the 502
        // segment. Offsets 1000, FFFFFFFFh, 1400 give the first a size of 400 and the second a
        // size of 0, which drops it.
        size_t next = s502->size;
        for (size_t j = i + 1; j < count; ++j) {
            const DWORD o = U32(fd, s5001->at + 4 + 4 * j);
            if (o != 0xFFFFFFFFu) {
                next = o;
                break;
            }
        }
        c.size = c.offset != 0xFFFFFFFFu && next > c.offset ? static_cast<DWORD>(next - c.offset) : 0;
        // At least 12 bytes are needed, and the upper limit lets the size fit the WORD fields
        // written later.
        const bool usable = c.size >= 12 && c.size <= kSegmentBuffer && (c.code & 0x8000) == 0 &&
                            Inside(s502->size, c.offset, c.size);
        if (!usable) c.code = kEnd;
        table.push_back(c);
    }
    // Character order: by code, dropped ones (FFFFh) last.
    std::stable_sort(table.begin(), table.end(), [](const Character& a, const Character& b) { return a.code < b.code; });
    std::vector<Character> kept;
    for (const Character& c : table)
        if (c.code != kEnd) kept.push_back(c);

    // 5. The segments, in their order.
    std::vector<Piece> pieces;
    {
        const std::optional<Span> s101 = Find(fa_dir, 101);
        if (!s101) return 113;
        pieces.push_back({111, 62, FirstBytes(fa, *s101, 62)});
    }
    WORD fifth = 0;
    if (s5003) {
        Bytes b;
        if (const INT16 r = Segment100(fd, *s5003, &b, &fifth)) return r;
        pieces.push_back({100, b.size(), b});
    }
    {
        const std::optional<Span> s201 = Find(fa_dir, 201);
        if (!s201) return 115;
        // One check for all characters, since every index is below count.
        if (s201->size < 4 * count) return 100;
        Bytes content;
        for (const Character& c : kept) {
            const Bytes e = Slice(fa, s201->at + 4 * c.index, 4);
            content.insert(content.end(), e.begin(), e.end());
        }
        pieces.push_back({104, 4 * kept.size() + 6, WithHeader(104, 4 * kept.size() + 6, content)});
    }
    {
        WORD v = static_cast<WORD>(value);
        // A value of 0, given or by default, means the number from segment 5003. Without that
        // segment it stays 0.
        if (value == 0 && s5003) v = fifth <= 10 ? 210 : fifth;
        Bytes content(4);
        Put16(content, 0, v);
        Put16(content, 2, value5001);
        pieces.push_back({106, 10, WithHeader(106, 10, content)});
    }
    {
        const std::optional<Span> s102 = Find(fa_dir, 102);
        if (!s102) return 1004;
        pieces.push_back({105, 66, WithHeader(105, 66, FirstBytes(fa, *s102, 66))});
    }
    if (const std::optional<Span> s213 = Find(fa_dir, 213)) {
        if (s213->size < 2) return 100;
        const size_t c = U16(fa, s213->at);
        if (2 + 10 * c > s213->size) return 100;
        pieces.push_back({101, 10 * c + 8, WithHeader(101, 10 * c + 8, Slice(fa, s213->at, 2 + 10 * c))});
    }
    // Both source segments are optional, and one that is missing leaves no entry in the buffer's
    // directory.
    for (const auto& [source, code] : {std::pair<WORD, WORD>{211, 102}, {212, 103}}) {
        const std::optional<Span> s = Find(fa_dir, source);
        if (!s) continue;
        Bytes content;
        if (const INT16 r = Nibbles(fa, *s, kept, &content)) return r;
        pieces.push_back({code, 4 * kept.size() + 12, WithHeader(code, 4 * kept.size() + 12, content)});
    }
    {
        const std::optional<Span> s103 = Find(fa_dir, 103);
        if (!s103) return 1008;
        if (s103->size < 2) return 100;
        const size_t c = U16(fa, s103->at);
        if (92 + 12 * c > s103->size) return 100;
        pieces.push_back({107, 12 * c + 98, WithHeader(107, 12 * c + 98, Slice(fa, s103->at, 92 + 12 * c))});
    }
    const std::optional<Span> s231 = Find(fa_dir, 231);
    {
        const std::optional<Span> s233 = Find(fa_dir, 233), s234 = Find(fa_dir, 234), s104 = Find(fa_dir, 104);
        if (s231 && s233 && s234 && s104) {
            Bytes content;
            if (const INT16 r = Groups(fa, *s231, *s233, *s234, *s104, table.size(), &content)) return r;
            pieces.push_back({108, 6 + content.size(), WithHeader(108, 6 + content.size(), content)});
        }
    }
    {
        const std::optional<Span> s301 = Find(fd_dir, 301);
        if (!s301) return 1001;
        pieces.push_back({109, 66, WithHeader(109, 66, FirstBytes(fd, *s301, 66))});
    }
    if (const std::optional<Span> s107 = Find(fa_dir, 107)) {
        size_t at = s107->at + 2;
        const size_t end = s107->at + s107->size;
        if (s107->size < 2) return 100;
        // The length of 107 is found by walking it: each vendor has 22 bytes, the last word of
        // them counting the 104-byte records that follow. Only the stretch walked is copied.
        for (WORD v = 0, vendors = U16(fa, s107->at); v < vendors; ++v) {
            if (!Inside(end, at, 22)) return 100;
            at += 22 + 104u * U16(fa, at + 20);
            if (at > end) return 100;
        }
        const size_t content = at - s107->at;
        pieces.push_back({110, 6 + content, WithHeader(110, 6 + content, Slice(fa, s107->at, content))});
    }
    // The buffer: word 10, its length, the directory (108 counted whenever
    // 231 is there), then each segment at a 16-byte boundary.
    const bool wrote108 = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.code == 108; });
    // The extra 1 is the end mark. The count must be final here, since it fixes where the first
    // segment starts: 9 pieces make 10 entries, 6 + 80 = 86 bytes, so the first lies at 96.
    const size_t directory_entries = pieces.size() + 1 + (s231 && !wrote108 ? 1 : 0);
    size_t offset = Round16(6 + 8 * directory_entries);
    Bytes buffer(offset, 0);
    size_t e = 6;
    for (const Piece& p : pieces) {
        if (offset + std::max(p.bytes.size(), p.directory_size) > kSegmentBuffer) return 100;
        Put16(buffer, e, p.code);
        Put32(buffer, e + 2, static_cast<DWORD>(offset));
        Put16(buffer, e + 6, static_cast<WORD>(p.directory_size));
        e += 8;
        buffer.resize(std::max(buffer.size(), offset + p.bytes.size()), 0);
        std::memcpy(buffer.data() + offset, p.bytes.data(), p.bytes.size());
        // Advances by the directory size and not by the bytes written, keeping each segment on a
        // 16-byte boundary.
        offset += Round16(p.directory_size);
    }
    Put16(buffer, e, kEnd);
    buffer.resize(std::max(buffer.size(), std::min(offset, kSegmentBuffer)), 0);
    Put16(buffer, 0, 10);
    Put32(buffer, 2, static_cast<DWORD>(buffer.size()));

    // 4. The output file: a new one, or a typeface added to an existing one.
    const bool big = kind == 'D';
    const size_t header_size = big ? 1056 : 96;
    const size_t table_at = big ? 544 : 64;
    const size_t room = big ? 50 : 2;
    // Six bytes of head, 8 for each character and 8 for the end entry: 3 characters give 38,
    // written as 48. With at most 1000 characters it fits a WORD.
    const size_t directory_length = 8 * kept.size() + 14;
    OFSTRUCT of{};
    const bool exists = OpenFile(output.c_str(), &of, OF_EXIST) >= 0;
    Bytes header;
    LONG at = 0;
    size_t old_size = 0;
    if (!exists) {
        header.assign(header_size, 0);
        Put16(header, 0, kind);
        // In the small kinds bytes 2 to 7 are left for the file length and word sum that are
        // filled in last, so the entries start at 8.
        const size_t d = big ? 2 : 8;
        Put16(header, d, 1), Put32(header, d + 2, 32), Put16(header, d + 6, 0);
        Put16(header, d + 8, 2), Put32(header, d + 10, static_cast<DWORD>(table_at)), Put16(header, d + 14, 20);
        Put16(header, d + 16, kEnd);
        Put32(header, table_at, static_cast<DWORD>(number));
        Put32(header, table_at + 4, static_cast<DWORD>(header_size));
        Put16(header, table_at + 8, static_cast<WORD>(directory_length));
        Put32(header, table_at + 10, 0xFFFFFFFFu);
        at = static_cast<LONG>(header_size);
        old_size = header_size;
    } else {
        const std::optional<Bytes> old = ReadWhole(output.c_str(), kMaxFileBytes);
        if (!old || old->size() < header_size) return 121;
        if (U16(*old, 0) != kind) return 122;
        header = Slice(*old, 0, header_size);
        size_t records = 0;
        // The table ends at a number of FFFFFFFFh, which must be found within the first `room`
        // records. A number already present is refused and not replaced.
        while (records < room && U32(header, table_at + 10 * records) != 0xFFFFFFFFu) {
            if (static_cast<LONG>(U32(header, table_at + 10 * records)) == number) return 116;
            ++records;
        }
        if (records >= room) return 123;
        old_size = old->size();
        at = static_cast<LONG>(Round16(old_size));
        size_t slot = 0;
        while (slot < records && static_cast<LONG>(U32(header, table_at + 10 * slot)) < number) ++slot;
        // Opens a gap at the slot that keeps the numbers ascending and moves the end mark along.
        // With 49 records in kind 'D' the mark ends at 544 + 10 x 51 = 1054, still inside the
        // 1056-byte header.
        std::memmove(header.data() + table_at + 10 * (slot + 1), header.data() + table_at + 10 * slot,
                     10 * (records - slot + 1));
        Put32(header, table_at + 10 * slot, static_cast<DWORD>(number));
        Put32(header, table_at + 10 * slot + 4, static_cast<DWORD>(at));
        Put16(header, table_at + 10 * slot + 8, static_cast<WORD>(directory_length));
    }

    // 6. Character directory, segment buffer, characters; the directory
    // written again with their offsets.
    const HFILE file = exists ? OpenFile(output.c_str(), &of, OF_READWRITE) : OpenFile(output.c_str(), &of, OF_CREATE | OF_READWRITE);
    if (file < 0) return 126;
    const size_t directory_written = Round16(directory_length);
    // The first write of this directory only holds its place. The offsets are filled in as the
    // characters are written, and the end mark after the last of them.
    Bytes directory(directory_written, 0);
    Put32(directory, 0, static_cast<DWORD>(at + directory_written));
    Put16(directory, 4, static_cast<WORD>(buffer.size()));
    // An added typeface starts at a 16-byte boundary behind the old end.
    bool ok = WriteAt(file, 0, header) && WriteAt(file, static_cast<LONG>(old_size), Bytes(static_cast<size_t>(at) - old_size, 0)) &&
              WriteAt(file, at, directory) &&
              WriteAt(file, at + static_cast<LONG>(directory_written), buffer);
    LONG end = at + static_cast<LONG>(directory_written + buffer.size());
    for (size_t i = 0; ok && i < kept.size(); ++i) {
        const Character& c = kept[i];
        end = static_cast<LONG>(Round16(static_cast<size_t>(end)));
        Bytes data = Slice(fd, s502->at + c.offset, c.size);
        // The first word of the character's data is replaced by its size without the padding, the
        // same figure its directory entry carries.
        Put16(data, 0, static_cast<WORD>(c.size));
        data.resize(Round16(data.size()), 0);
        ok = WriteAt(file, end, data);
        Put16(directory, 6 + 8 * i, c.code);
        Put32(directory, 8 + 8 * i, static_cast<DWORD>(end));
        Put16(directory, 12 + 8 * i, static_cast<WORD>(c.size));
        end += static_cast<LONG>(data.size());
    }
    if (ok) {
        Put16(directory, 6 + 8 * kept.size(), kEnd);
        ok = WriteAt(file, at, directory);
    }
    // 7. Kinds 'N' and 'V' carry the file's length and the sum of its words.
    if (ok && !big) {
        // The file is closed and read back so that the sum covers its whole content, including
        // typefaces that were there before.
        _lclose(file);
        const std::optional<Bytes> all = ReadWhole(output.c_str(), kMaxFileBytes);
        if (!all) return 121;
        WORD sum = 0;
        // The sum starts at byte 8, behind the length and the sum itself, so old values there have
        // no effect. It wraps at 65536.
        for (size_t k = 8; k + 1 < all->size(); k += 2) sum = static_cast<WORD>(sum + U16(*all, k));
        const HFILE again = OpenFile(output.c_str(), &of, OF_READWRITE);
        if (again < 0) return 126;
        Bytes six(6);
        Put32(six, 0, static_cast<DWORD>(all->size()));
        Put16(six, 4, sum);
        ok = WriteAt(again, 2, six);
        if (_lclose(again) != 0) ok = false;
        return ok ? 0 : 126;
    }
    // The file is closed on failure as well, and a failed close turns a good result into 126.
    if (_lclose(file) != 0) ok = false;
    return ok ? 0 : 126;
}

}  // namespace feldrano
