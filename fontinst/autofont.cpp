/*
 * Turns GLUE.TXT, a text list of cartridges and PCL soft fonts, and the TFM files it names into
 * Windows metrics: one PFM for a soft font, one PCM for a cartridge. LoadGlueData parses the list
 * into a global block in the shared installer state, so it has to succeed before
 * BuildAutoFontMetrics can match a font record against that block. A cartridge match reads
 * GLUE.TXT a second time for the cartridge's own fonts, while a soft font uses the matched item
 * directly. Both roads end in WriteAutoFontPfm, which has BuildAutoFontPfm assemble the complete
 * PFM in memory before writing it at the current file position.
 */
#include "fontinst/autofont.h"

#include "fontinst/face_names.h"
#include "fontinst/records.h"
#include "fontinst/state.h"
#include "fontinst/utils.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace feldrano {

using namespace feldlex;

namespace {

constexpr size_t kLineLength = 99;
constexpr DWORD kMaxGlueBytes = 16u << 20;  // far above any real list

// ---- GLUE.TXT lines ---------------------------------------------------------

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The file's lines as the readers see them: at most 99 characters (the rest
// of a longer line is dropped, not read as a line of its own), trailing
// blanks and control characters removed, empty and comment lines left out.
std::vector<std::string> GlueLines(HFILE file) {
    std::vector<std::string> lines;
    // Starting from the beginning makes the result independent of where the handle stood. A failed
    // seek, a failed read and an oversized file give an empty list, so callers see the same as for
    // an empty file.
    if (_llseek(file, 0, 0) != 0) return lines;
    std::string text;
    char block[4096];
    for (;;) {
        const UINT16 n = _lread(file, block, static_cast<UINT16>(sizeof block));
        // 0xFFFF is the error return of _lread. The size is tested before the append, so the text
        // cannot grow past the limit.
        if (n == 0xFFFF || text.size() + n > kMaxGlueBytes) return lines;
        text.append(block, n);
        // A short block marks the end of the file. A file of exactly 4096 bytes takes one more
        // read, which returns 0.
        if (n < sizeof block) break;
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // The cut comes before the trimming, so a line cut in the middle of a gap also loses its
        // trailing blanks. A carriage return before the newline goes with them.
        std::string line = text.substr(at, std::min(end - at, kLineLength));
        at = end + 1;
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
        // Leading blanks stay in the stored line; FirstChar and Keyword skip them again when they
        // look at it.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

char FirstChar(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? 0 : line[first];
}

// The rest of the line behind the keyword, or null when the line does not
// begin (behind blanks) with it.
const char* Keyword(const std::string& line, std::string_view keyword) {
    const char* p = line.c_str();
    while (Blank(*p)) ++p;
    // The comparison is case-sensitive and asks for no blank behind the keyword, so "{ABC Name"
    // matches "{" and leaves "ABC Name". The pointer returned by the function points into the line
    // and lives only as long as that string does.
    if (std::strncmp(p, keyword.data(), keyword.size()) != 0) return nullptr;
    return p + keyword.size();
}

// Splits the rest of a line into `count` fields at runs of blanks; the last
// field runs to a ';' or '}' and loses its trailing blanks. Missing fields
// are empty.
std::vector<std::string> Fields(const char* rest, int count) {
    // With count 2, " ABC My Cartridge }" gives "ABC" and "My Cartridge": a blank ends the first
    // field, but the last one keeps its inner blanks.
    std::vector<std::string> fields(static_cast<size_t>(count));
    const char* p = rest;
    for (int i = 0; i < count; ++i) {
        while (Blank(*p)) ++p;
        const char* start = p;
        if (i + 1 < count) {
            while (*p && !Blank(*p) && *p != ';' && *p != '}') ++p;
        } else {
            while (*p && *p != ';' && *p != '}') ++p;
        }
        const char* end = p;
        while (end > start && Blank(end[-1])) --end;
        fields[static_cast<size_t>(i)].assign(start, end);
        // A terminator ends the whole line, so the fields not yet reached keep their empty
        // strings.
        if (*p == ';' || *p == '}') break;
    }
    return fields;
}

// Takes everything up to ';' or '}' as one value, inner blanks included. A list of point sizes
// therefore arrives as a single string.
std::string Field(const char* rest) { return Fields(rest, 1)[0]; }

// Copies the value into its fixed field; false (the field empty) when it
// does not fit, which makes the item unusable rather than cut.
template <size_t N>
bool Put(char (&field)[N], const std::string& value) {
    // A value of exactly N characters is refused too, because the terminating zero needs the last
    // place.
    if (value.size() >= N) {
        field[0] = 0;
        return false;
    }
    // Clearing the whole field first supplies the terminator and leaves no stray bytes behind the
    // value. ReadGlueCartridge copies such a field at its full width.
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), value.size());
    return true;
}

// The lines of an entry's attributes: from the line behind the entry up to
// the next entry or section.
size_t AttributesEnd(const std::vector<std::string>& lines, size_t entry) {
    // An entry begins with '{' or with the F of FONT, a section with '['. The attributes of a
    // cartridge therefore stop at its first FONT line and do not mix with those of its fonts.
    size_t i = entry + 1;
    while (i < lines.size() && std::string_view("[{F").find(FirstChar(lines[i])) == std::string_view::npos) ++i;
    return i;
}

// The first matching line wins and later duplicates are ignored. Null means the attribute is
// absent, whereas an attribute without a value gives a pointer to an empty rest.
const char* Attribute(const std::vector<std::string>& lines, size_t entry, std::string_view keyword) {
    const size_t end = AttributesEnd(lines, entry);
    for (size_t i = entry + 1; i < end; ++i)
        if (const char* rest = Keyword(lines[i], keyword)) return rest;
    return nullptr;
}

// The lines of a section: behind its title up to the next section.
bool Section(const std::vector<std::string>& lines, std::string_view title, size_t* begin, size_t* end) {
    // The first section with this title is used. When none is found, begin and end keep the values
    // the caller gave them.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!Keyword(lines[i], title)) continue;
        *begin = i + 1;
        *end = *begin;
        while (*end < lines.size() && FirstChar(lines[*end]) != '[') ++*end;
        return true;
    }
    return false;
}

GlueItem CartridgeItem(const std::vector<std::string>& lines, size_t entry, const char* rest) {
    GlueItem item{};
    const std::vector<std::string> f = Fields(rest, 2);
    bool ok = !f[0].empty() && !f[1].empty();
    // Put stands before "&& ok" so that it runs even after an earlier failure and each field is
    // still filled or emptied.
    ok = Put(item.file, f[0]) && ok;
    ok = Put(item.name, f[1]) && ok;
    const char* cls = Attribute(lines, entry, "/class");
    const std::string letter = cls ? Field(cls) : std::string();
    // An unusable entry stays in the list under its own kind instead of being dropped;
    // BuildAutoFontMetrics passes over it by testing the kind.
    item.kind = !ok ? GLUE_UNUSABLE : letter.starts_with('O') ? GLUE_SCALABLE_CARTRIDGE : GLUE_CARTRIDGE;
    return item;
}

// Name, font file and TFM are required. The other attributes have defaults, but a symbol set too
// long for its field also makes the item unusable.
GlueItem FontItem(const std::vector<std::string>& lines, size_t entry, const char* rest) {
    GlueItem item{};
    bool ok = Put(item.name, Field(rest)) && item.name[0];
    if (const char* v = Attribute(lines, entry, "/symset")) ok = Put(item.symbol_set, Field(v)) && ok;
    const char* weight = Attribute(lines, entry, "/weight");
    ok = Put(item.weight_suffix, GlueWeightSuffix(weight ? TextToLong(weight) : 130)) && ok;
    if (const char* v = Attribute(lines, entry, "/slant"); v && TextToLong(v) != 0) Put(item.italic, " italic");
    const char* file = Attribute(lines, entry, "/font file");
    const char* tfm = Attribute(lines, entry, "/tfm");
    ok = file && Put(item.file, Field(file)) && item.file[0] && ok;
    ok = tfm && Put(item.tfm, Field(tfm)) && item.tfm[0] && ok;
    // This value becomes the printer memory figure in the PFM's driver information. It stays 0
    // when the line is missing.
    if (const char* v = Attribute(lines, entry, "/resource")) item.resource = TextToLong(v);
    item.kind = ok ? GLUE_PCL_FONT : GLUE_UNUSABLE;
    return item;
}

// Copies the records byte for byte into a movable block that the caller must free. 0 stands for an
// empty list as well as for failed allocation, and handles inside the records are not released
// here.
template <typename T>
HGLOBAL Block(const std::vector<T>& records) {
    if (records.empty()) return 0;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(records.size() * sizeof(T)));
    if (!block) return 0;
    std::memcpy(GlobalLock(block), records.data(), records.size() * sizeof(T));
    GlobalUnlock(block);
    return block;
}

// ---- names and paths --------------------------------------------------------

INT16 NameStart(LPCSTR path) {
    // The result is the index behind the last '\' or ':', so "C:\FONTS\A.SFP" gives 9 and a bare
    // file name gives 0.
    INT16 start = 0;
    for (INT16 i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == ':') start = static_cast<INT16>(i + 1);
    return start;
}

// directory + '\' + name, false when it does not fit.

// The directory part of a path ("C:\PKG\" of "C:\PKG\GLUE.TXT").
std::string DirectoryOf(LPCSTR path) { return std::string(path, static_cast<size_t>(NameStart(path))); }

// Without a dialog the build runs silently. The tail, usually a file name, is cut to the space
// left behind the loaded text, and null counts as an empty tail.
void ShowStatus(HWND dialog, WORD text_id, LPCSTR tail) {
    if (!dialog) return;
    char status[256];
    const INT16 len = LoadString(installer().language_library, text_id, status, sizeof status);
    std::snprintf(status + len, sizeof status - static_cast<size_t>(len), "%s", tail ? tail : "");
    SetWindowText(GetDlgItem(dialog, IDC_STATUS), status);
}

// ---- the PFM ------------------------------------------------------------------

std::int64_t Quotient(std::int64_t a, std::int64_t b) { return b == 0 ? 0 : a / b; }
// Saturates instead of wrapping: 40000 becomes 32767 and not a negative number.
INT16 Short(std::int64_t v) { return static_cast<INT16>(std::clamp<std::int64_t>(v, -32768, 32767)); }
// Negative values become 0 here, since the PFM fields filled through this are unsigned.
WORD Word(std::int64_t v) { return static_cast<WORD>(std::clamp<std::int64_t>(v, 0, 65535)); }

// One size in the forms the PFM needs: whole points for scaling, twentieths for the metrics, and
// the original text for the select sequence.
struct PointSize {
    bool given = false;
    LONG points = 0;   // rounded to whole points
    LONG whole = 0;
    LONG twips = 0;    // the fraction in twentieths of a point
    std::string text;  // up to the first blank
};

PointSize ParsePointSize(LPCSTR text) {
    PointSize p;
    // A null text leaves "given" false, which asks BuildAutoFontPfm for a scalable font. An empty
    // text still counts as a given size of 0.
    if (!text) return p;
    while (Blank(*text)) ++text;
    const char* end = text;
    while (*end && !Blank(*end)) ++end;
    // Stopping at the first blank lets the caller pass a pointer into the middle of a size list
    // without cutting it up.
    p.text.assign(text, end);
    const char* c = text;
    while (*c >= '0' && *c <= '9' && p.whole < 10000) p.whole = p.whole * 10 + (*c++ - '0');
    int first = 0, second = 0;
    if (*c == '.') {
        ++c;
        if (*c >= '0' && *c <= '9') first = *c++ - '0';
        if (*c >= '0' && *c <= '9') second = *c - '0';
    }
    p.given = true;
    // Each value is rounded on one following digit. "8.57" gives 9 points, while whole 8 and twips
    // 2 * 5 + 1 = 11 later make 8 * 20 + 11 = 171 twentieths.
    p.points = p.whole + (first > 4 ? 1 : 0);
    p.twips = 2 * first + (second > 4 ? 1 : 0);
    return p;
}

// Tries the wanted set, then "10L", then the first one in the font, so null comes back only for a
// font without symbol sets. The result points into the font and must not outlive it.
const TfmSymbolSet* PickSymbolSet(const TfmFont& font, LPCSTR wanted) {
    for (const TfmSymbolSet& s : font.symbol_sets)
        if (lstrcmpi(s.designator, wanted) == 0) return &s;
    for (const TfmSymbolSet& s : font.symbol_sets)
        if (lstrcmpi(s.designator, "10L") == 0) return &s;
    return font.symbol_sets.empty() ? nullptr : &font.symbol_sets.front();
}

// 100 x pd x ad x mn / (pn x an x md x pitch), rounded half up, as "%d.%02d";
// false when it does not fit 32 bits.
bool PitchText(const TfmFont& f, char* out, size_t size) {
    using U = unsigned __int128;
    // Four factors can outgrow 64 bits, hence the 128-bit products.
    const U num = U(100) * f.point_size.denominator * f.scale.denominator * f.master_units.numerator;
    const U den = U(f.point_size.numerator) * f.scale.numerator * f.master_units.denominator * f.fixed_pitch;
    // A zero pitch or another zero factor would divide by zero, so no pitch text is made.
    if (den == 0) return false;
    // Adding half the divisor rounds half up: for num 5 and den 2 this is (10 + 2) / 4 = 3.
    const U hundredths = (2 * num + den) / (2 * den);
    if (hundredths > 0x7FFFFFFF) return false;
    const auto h = static_cast<unsigned long>(hundredths);
    // The two-digit remainder keeps its leading zero, so 1005 hundredths print as "10.05".
    std::snprintf(out, size, "%lu.%02lu", h / 100, h % 100);
    return true;
}

// The bytes in memory become the bytes in the file, so the layout and packing of the record types
// are part of the file format.
template <typename T>
void Append(std::vector<BYTE>& out, const T& record) {
    const auto* p = reinterpret_cast<const BYTE*>(&record);
    out.insert(out.end(), p, p + sizeof record);
}
// Adds the text with its terminating zero; the offsets computed in BuildAutoFontPfm count that
// byte.
void AppendText(std::vector<BYTE>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace

// ---- tables -------------------------------------------------------------------

LPCSTR GlueWeightSuffix(LONG weight) {
    static const char* const kSuffix[] = {" Utn", " Xtn", " Tn", " Xl", " Lt", " Dl", " Sl", "",
                                          " Sb",  " Db",  " Bd", " Xb", " Blk", " Xbl", " UBl"};
    if (weight < 18) return kSuffix[0];
    if (weight > 255) return "";
    // Buckets are 17 wide: 18 to 34 give index 1, and 255 gives 254 / 17 = 14, the last entry. The
    // two tests above keep the index inside the table.
    return kSuffix[(weight - 1) / 17];
}

WORD AutoFontWeight(BYTE stroke) {
    // Uses the same 17-wide buckets as GlueWeightSuffix, so 130 gives index 7 and the value 400. A
    // byte cannot exceed 255, so no upper test is needed.
    static const WORD kWeight[] = {50, 100, 150, 200, 250, 300, 350, 400, 500, 600, 700, 750, 800, 850, 900};
    if (stroke < 18) return kWeight[0];
    return kWeight[(stroke - 1) / 17];
}

BYTE AutoFontPitchAndFamily(BOOL16 fixed_pitch, BYTE family_class) {
    // Fixed pitch wins over the family class. It is also the one result with the lowest bit clear,
    // the bit that marks variable pitch in a PFM.
    if (fixed_pitch) return 0x30;
    // The order of the tests matters: 151 to 169 are taken out here, so that the last return is
    // left with 150 and 170 to 254.
    if ((family_class >= 1 && family_class <= 36) || (family_class >= 151 && family_class <= 169)) return 0x21;
    if (family_class < 150) return 0x11;
    if (family_class > 254) return 0x01;
    return 0x41;
}

// The codes do not run in order: they fall from 4 to 0 as the class rises to 155, then 156 to 209
// give 6 and the rest 7. BuildAutoFontPfm multiplies the code by 4 inside the style value.
INT16 AutoFontWidthCode(BYTE width_class) {
    if (width_class <= 20) return 4;
    if (width_class < 48) return 3;
    if (width_class <= 74) return 2;
    if (width_class <= 128) return 1;
    if (width_class <= 155) return 0;
    if (width_class >= 210) return 7;
    return 6;
}

INT16 AutoFontLastChar(LPCSTR designator, INT16 map_length) {
    struct Row {
        const char* set;
        INT16 last;
    };
    static const Row kRows[] = {{"0U", 127},  {"1U", 127},  {"15U", 127}, {"5M", 254},  {"7J", 254},
                                {"8M", 254},  {"8U", 254},  {"10U", 254}, {"11U", 254}, {"12U", 254},
                                {"6J", 248},  {"10J", 251}};
    // The map's own length is the upper bound and a table row can only lower it. "0U" with 256
    // entries ends at 127, but with 100 entries at 99.
    INT16 last = static_cast<INT16>(map_length - 1);
    for (const Row& r : kRows)
        if (std::strcmp(designator, r.set) == 0) last = std::min<INT16>(r.last, last);
    return last;
}

// Gives the two letters put in parentheses behind the face name. The match is case-sensitive, and
// an unlisted set gets "UD".
LPCSTR SymbolSetCode(LPCSTR designator) {
    static const char* const kCodes[][2] = {
        {"0N", "E1"},  {"0U", "US"},  {"1U", "LG"},  {"5M", "MS"},  {"6J", "PB"},  {"6M", "VM"},
        {"7J", "DT"},  {"8M", "M8"},  {"8U", "R8"},  {"9L", "DV"},  {"9U", "WN"},  {"10J", "TS"},
        {"10L", "DS"}, {"10U", "PC"}, {"11L", "D1"}, {"11U", "PD"}, {"12L", "D2"}, {"12U", "PM"},
        {"13J", "VI"}, {"13L", "D3"}, {"14J", "VU"}, {"15U", "PI"}};
    for (const auto& row : kCodes)
        if (std::strcmp(designator, row[0]) == 0) return row[1];
    return "UD";
}

WORD SymbolSetKind(LPCSTR designator) {
    if (std::strcmp(designator, "0U") == 0 || std::strcmp(designator, "15U") == 0) return 16;
    if (std::strcmp(designator, "1U") == 0) return 7;
    if (std::strcmp(designator, "5M") == 0) return 6;
    if (std::strcmp(designator, "8M") == 0) return 3;
    return 17;
}

void GlueFontDescription(const GlueItem* item, LPSTR buffer, INT16 size) {
    if (size <= 0) return;
    // BuildAutoFontMetrics compares this text exactly with the record's description, so a change
    // in spacing or order here stops records from matching. "Foo", " Bd" and " italic" give "Foo
    // Bd (WN) italic". The width limits keep the text to 74 characters.
    std::snprintf(buffer, static_cast<size_t>(size), "%.50s%.11s (WN)%.8s", item->name, item->weight_suffix,
                  item->italic);
}

// ---- reading GLUE.TXT -----------------------------------------------------------

HGLOBAL ReadGlueFile(HFILE file, INT16* cartridges, INT16* fonts) {
    *cartridges = *fonts = 0;
    const std::vector<std::string> lines = GlueLines(file);
    // Cartridges come first and soft fonts behind them in one array, so the two counts are enough
    // to tell the groups apart. Both counts include unusable items.
    std::vector<GlueItem> items;
    size_t begin = 0, end = 0;
    if (Section(lines, "[Cartridge]", &begin, &end)) {
        for (size_t i = begin; i < end; ++i)
            if (const char* rest = Keyword(lines[i], "{")) items.push_back(CartridgeItem(lines, i, rest));
    }
    const size_t cartridge_count = items.size();
    if (Section(lines, "[PCL fonts]", &begin, &end)) {
        for (size_t i = begin; i < end; ++i)
            if (const char* rest = Keyword(lines[i], "FONT")) items.push_back(FontItem(lines, i, rest));
    }
    const HGLOBAL block = Block(items);
    // The counts are set only after this test, so without a block they stay 0.
    if (!block) return 0;
    *cartridges = static_cast<INT16>(cartridge_count);
    *fonts = static_cast<INT16>(items.size() - cartridge_count);
    return block;
}

HGLOBAL ReadGlueCartridge(HFILE file, LPCSTR short_name, INT16* count) {
    *count = 0;
    const std::vector<std::string> lines = GlueLines(file);
    size_t begin = 0, end = 0;
    if (!Section(lines, "[Cartridge]", &begin, &end)) return 0;
    // "end" stands for not found and also keeps the search loop running until the first match.
    size_t entry = end;
    for (size_t i = begin; i < end && entry == end; ++i)
        if (const char* rest = Keyword(lines[i], "{"); rest && Fields(rest, 2)[0] == short_name) entry = i;
    if (entry == end) return 0;
    std::vector<GlueCartridgeFont> fonts;
    // The cartridge's fonts reach up to the next '{' or the end of the section. Attribute lines in
    // between are passed over here and fetched through the font's own line.
    for (size_t i = entry + 1; i < end && FirstChar(lines[i]) != '{'; ++i) {
        if (!Keyword(lines[i], "FONT")) continue;
        GlueCartridgeFont font{};
        bool ok = true;
        if (const char* v = Attribute(lines, i, "/class")) font.class_letter = Field(v).c_str()[0];
        font.orientation = 1;
        if (const char* v = Attribute(lines, i, "/orient")) {
            const std::string o = Field(v);
            // A leading R is skipped to reach the letter that counts: "RL" and "L" give 2, while
            // "RP", a lone "R" and an empty value give 1.
            const char c = !o.empty() && o[0] == 'R' ? o.c_str()[1] : o.c_str()[0];
            font.orientation = c == 'L' ? 2 : 1;
        }
        std::string sets;
        // A font may have several /symset lines, so they are walked here; Attribute would return
        // just the first.
        for (size_t k = i + 1; k < AttributesEnd(lines, i); ++k) {
            const char* v = Keyword(lines[k], "/symset");
            if (!v) continue;
            char set[4] = {};
            ok = Put(set, Field(v)) && set[0] && ok;
            // Each set takes four bytes, zero-filled, which gives WriteCartridgeFont a fixed
            // stride and makes the count the size divided by 4.
            sets.append(set, sizeof set);
        }
        if (const char* v = Attribute(lines, i, "/ptsize")) {
            ok = Put(font.sizes, Field(v)) && ok;
            // Counts the blank-separated runs, so "8 10 12.5" gives 3. The text itself is kept,
            // because the select sequence needs the sizes as they were written.
            for (const char* p = font.sizes; *p;) {
                while (Blank(*p)) ++p;
                if (!*p) break;
                ++font.size_count;
                while (*p && !Blank(*p)) ++p;
            }
        }
        const char* tfm = Attribute(lines, i, "/tfm");
        ok = tfm && Put(font.tfm, Field(tfm)) && ok;
        // A font that cannot be built keeps no TFM name, so the cartridge's
        // PCM fails as a whole rather than lacking that font.
        if (!ok) font.tfm[0] = 0;
        font.symbol_set_count = static_cast<WORD>(sets.size() / 4);
        if (!sets.empty()) {
            font.symbol_sets = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(sets.size()));
            if (!font.symbol_sets) {
                font.symbol_set_count = 0;
                font.tfm[0] = 0;
            } else {
                std::memcpy(GlobalLock(font.symbol_sets), sets.data(), sets.size());
                GlobalUnlock(font.symbol_sets);
            }
        }
        fonts.push_back(font);
    }
    const HGLOBAL block = Block(fonts);
    // The records own their symbol set handles until the block exists, so these must be released
    // here or they would be lost.
    if (!block) {
        for (const GlueCartridgeFont& f : fonts)
            if (f.symbol_sets) GlobalFree(f.symbol_sets);
        return 0;
    }
    *count = static_cast<INT16>(fonts.size());
    return block;
}

// The nested symbol set blocks have to go first, since their handles are stored in the block freed
// last. The count must be the one ReadGlueCartridge returned with this block.
void FreeGlueCartridge(HGLOBAL block, INT16 count) {
    if (!block) return;
    auto* fonts = static_cast<GlueCartridgeFont*>(GlobalLock(block));
    for (INT16 i = 0; fonts && i < count; ++i)
        if (fonts[i].symbol_sets) GlobalFree(fonts[i].symbol_sets);
    GlobalUnlock(block);
    GlobalFree(block);
}

BOOL16 LoadGlueData(LPCSTR path) {
    // The old list goes first, so a load that fails further down leaves no items of an earlier
    // package behind.
    FreeGlueData();
    InstallerState& st = installer();
    if (std::strlen(path) >= sizeof st.glue_path) return FALSE;
    OFSTRUCT of{};
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file < 0) return FALSE;
    st.glue_items = ReadGlueFile(file, &st.glue_cartridges, &st.glue_fonts);
    _lclose(file);
    // The path is needed later: TFM files are looked for in its directory, and cartridge details
    // are read from the file again. The length test above makes this copy fit.
    std::strcpy(st.glue_path, path);
    return st.glue_items != 0;
}

void FreeGlueData() {
    InstallerState& st = installer();
    if (st.glue_items) GlobalFree(st.glue_items);
    // Clearing the handle allows repeated calls, such as the one at the start of LoadGlueData.
    st.glue_items = 0;
    st.glue_cartridges = st.glue_fonts = 0;
    st.glue_path[0] = 0;
}

// ---- writing PFMs -------------------------------------------------------------------

BOOL16 BuildAutoFontPfm(const TfmData* tfm, LONG printer_memory, LPCSTR point_text, LPCSTR wanted_set,
                        INT16 orientation, BOOL16 typeface_mode, std::vector<BYTE>* out) {
    // The buffer holds a complete PFM only when TRUE is returned; a late failure leaves a partial
    // one. A null point_text builds a scalable font in design units, otherwise the metrics are
    // scaled to that size.
    out->clear();
    if (!tfm || tfm->fonts.empty()) return FALSE;
    const TfmFont& f = tfm->fonts.front();
    const PointSize ps = ParsePointSize(point_text);
    const bool sized = ps.given;
    const bool fixed = f.fixed_pitch != 0;
    if (sized && f.master_units.numerator == 0) return FALSE;
    const TfmSymbolSet* set = PickSymbolSet(f, wanted_set);
    if (!set || set->map.empty()) return FALSE;
    const char* designator = set->designator;
    // Limiting the map to 256 entries keeps the last character within the byte field of the
    // header.
    const INT16 last = AutoFontLastChar(designator, static_cast<INT16>(std::min<size_t>(set->map.size(), 256)));

    const TfmScaleRatios ratios{static_cast<LONG>(f.scale.numerator), static_cast<LONG>(f.scale.denominator),
                                static_cast<LONG>(f.master_units.numerator),
                                static_cast<LONG>(f.master_units.denominator)};
    // Design values pass unchanged for a scalable font. For a sized one they are clamped first,
    // because ScaleTfmValue takes a 32-bit value.
    auto scaled = [&](std::int64_t v) -> std::int64_t {
        return sized ? ScaleTfmValue(&ratios, ps.points, static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX))) : v;
    };
    const std::int64_t an = f.scale.numerator, ad = f.scale.denominator;
    const std::int64_t point_ratio = Quotient(f.point_size.numerator, f.point_size.denominator);

    PFMHEADER h{};
    h.dfVersion = 0x0100;
    CopyPadded(h.dfCopyright, f.notice, sizeof h.dfCopyright);
    h.dfType = 0x80;
    h.dfPoints = Word(sized ? ps.points : point_ratio);
    h.dfVertRes = h.dfHorizRes = 300;
    h.dfAscent = Word(scaled(Quotient(std::int64_t(f.cap_height) * ad, 72 * an)));
    h.dfExternalLeading = Word(scaled(f.leading / 6));
    h.dfItalic = f.slant != 0;
    h.dfWeight = AutoFontWeight(f.stroke_weight);
    h.dfPixWidth = Word(scaled(f.fixed_pitch));
    // At 300 dots per inch and 72 points per inch, 12 points are 12 * 300 / 72 = 50 dots. A
    // scalable font has no fixed height and gets 0.
    h.dfPixHeight = Word(sized ? std::int64_t(ps.points) * 300 / 72 : 0);
    h.dfPitchAndFamily = AutoFontPitchAndFamily(fixed, f.family_class);
    h.dfAvgWidth = Word(scaled(Quotient(f.average_width.numerator, f.average_width.denominator)));
    h.dfMaxWidth = Word(scaled(f.max_width));
    h.dfFirstChar = 0;
    h.dfLastChar = static_cast<BYTE>(last);
    h.dfDefaultChar = 127;
    h.dfBreakChar = 32;
    // The device text follows the 117-byte header, the width table and the 30-byte extension.
    // Fixed pitch has no table: 117 + 30 = 147. Otherwise there are last + 2 words, so 255 gives
    // 117 + 514 + 30 = 661.
    h.dfDevice = fixed ? 147 : 151 + 2 * static_cast<DWORD>(last);
    // The device text below is 22 characters plus its zero. A change to that text must change this
    // number too.
    h.dfFace = h.dfDevice + 23;
    Append(*out, h);
    if (!fixed) {
        for (INT16 code = 0; code <= last; ++code) {
            const INT16 glyph = set->map[static_cast<size_t>(code)];
            // A negative map entry means the code has no glyph; it gets width 0 so that the table
            // still has one word per code.
            const WORD width = glyph < 0 ? 0 : f.widths[static_cast<size_t>(glyph)];
            Append(*out, Word(scaled(width)));
        }
        // This closing word is part of the header's offsets above; without it the names behind it
        // would lie two bytes too early.
        Append(*out, WORD{0});
    }
    // The extension stands before the names, but its offsets depend on the length of the face
    // name. Its space is reserved now and filled once the names are written.
    const size_t extension_at = out->size();
    out->resize(out->size() + sizeof(PFMEXTENSION));
    AppendText(*out, "PCL5 / HP LaserJet III");
    char face[51];
    NormalizeFaceName(face, f.face, sizeof face);
    AppendText(*out, std::string(face) + " (" + SymbolSetCode(designator) + ")");

    PFMEXTENSION x{};
    x.dfSizeFields = 30;
    x.dfExtMetricsOffset = static_cast<DWORD>(out->size());
    // The width table starts right behind the 117-byte header and is named as the extent table
    // only for a scalable proportional font.
    x.dfExtentTable = !fixed && !sized ? 117 : 0;
    x.dfDriverInfo = x.dfExtMetricsOffset + 52;
    // The position was kept as an index because appending may have moved the vector's storage.
    std::memcpy(out->data() + extension_at, &x, sizeof x);

    EXTTEXTMETRIC e{};
    e.etmSize = 52;
    e.etmOrientation = orientation;
    if (sized) {
        const INT16 dots = Short(std::int64_t(ps.points) * 300 / 72);
        e.etmPointSize = Short(std::int64_t(ps.whole) * 20 + ps.twips);
        e.etmMasterHeight = e.etmMinScale = e.etmMaxScale = e.etmMasterUnits = dots;
    } else {
        e.etmPointSize = Short(Quotient(20 * std::int64_t(f.point_size.numerator), f.point_size.denominator));
        e.etmMasterHeight = Short(Quotient(300 * an * f.point_size.numerator, ad * f.point_size.denominator));
        // Both limits use the same factor, 300 * an / ad. With a ratio of 1/72 they come to 1200 /
        // 72 = 16 and 299700 / 72 = 4162 after truncation.
        e.etmMinScale = Short(Quotient(300 * 4 * an, ad));
        e.etmMaxScale = Short(Quotient(300 * 999 * an, ad));
        e.etmMasterUnits = Short(Quotient(f.master_units.numerator, f.master_units.denominator));
    }
    e.etmCapHeight = Short(scaled(f.cap_height));
    e.etmXHeight = Short(scaled(f.x_height));
    e.etmLowerCaseAscent = Short(scaled(f.lower_ascent));
    e.etmLowerCaseDescent = Short(scaled(f.lower_descent));
    // An angle does not grow with the size.
    e.etmSlant = f.slant;
    e.etmUnderlineOffset = Short(scaled(f.underline_offset));
    e.etmUnderlineWidth = Short(scaled(f.underline_width));
    // The values from here on derive from fields set just above, which were already scaled and
    // clamped, so they must follow them and are not scaled again.
    e.etmSuperScript = Short(std::int64_t(e.etmCapHeight) - e.etmXHeight);
    e.etmSubScript = Short(-std::int64_t(e.etmLowerCaseDescent));
    e.etmSuperScriptSize = e.etmSubScriptSize = e.etmMasterUnits;
    e.etmDoubleUpperUnderlineOffset = e.etmUnderlineOffset;
    e.etmDoubleLowerUnderlineOffset = Short(std::int64_t(e.etmUnderlineOffset) + 2 * e.etmUnderlineWidth);
    e.etmDoubleUpperUnderlineWidth = e.etmDoubleLowerUnderlineWidth = e.etmUnderlineWidth;
    e.etmStrikeOutOffset = static_cast<INT16>(e.etmXHeight / 2);
    e.etmStrikeOutWidth = static_cast<INT16>(e.etmXHeight / 4);
    Append(*out, e);

    DRIVERINFO d{};
    d.epSize = 22;
    d.epVersion = 1;
    d.epMemUsage = static_cast<DWORD>(printer_memory);
    // The select string comes directly behind this record, which is not appended yet; hence its
    // own size is added.
    d.epEscape = static_cast<DWORD>(out->size() + sizeof d);
    d.epSymbolSet = SymbolSetKind(designator);
    Append(*out, d);

    const int width_code = AutoFontWidthCode(f.width_class);
    // Packs three parts into one number. Style 8, width class 100 and a slant give 1 * 32 + 4 * 1
    // + 1 = 37.
    const long style = (f.style >> 3) * 32L + 4L * width_code + (f.slant != 0 ? 1 : 0);
    // Outside typeface mode only the low byte of the typeface number is used: 4101 becomes 5.
    const long typeface = typeface_mode ? static_cast<long>(f.typeface) : static_cast<long>(f.typeface % 256);
    char select[160];
    // The stroke weight becomes a signed value around 0: 130 / 17 - 7 = 0 and 200 / 17 - 7 = 4.
    // The sequence is left open at its end, so one of the two branches below must complete it.
    int n = std::snprintf(select, sizeof select, "\x1b(%s\x1b(s%s%lds%db%ldT\x1b(s", designator, fixed ? "0p" : "1p",
                          style, f.stroke_weight / 17 - 7, typeface);
    if (sized) {
        char pitch[24] = "";
        if (fixed && !PitchText(f, pitch, sizeof pitch)) return FALSE;
        // A lower-case v lets the PCL sequence go on to the pitch, while an upper-case letter ends
        // it. The size is inserted as written, so "8.5" is not rounded.
        n += std::snprintf(select + n, sizeof select - static_cast<size_t>(n), fixed ? "%.16sv%sH" : "%.16sV",
                           ps.text.c_str(), pitch);
    } else {
        n += std::snprintf(select + n, sizeof select - static_cast<size_t>(n), "%s", fixed ? "#PITCHH" : "#HEIGHTV");
    }
    AppendText(*out, select);
    // The total size is known only now, so it is patched into the header that was written first.
    const auto size = static_cast<DWORD>(out->size());
    std::memcpy(out->data() + offsetof(PFMHEADER, dfSize), &size, sizeof size);
    return TRUE;
}

// Writes at the current position and returns the position behind the PFM, or -1. Calls in a row
// therefore put PFMs end to end, as a PCM needs them.
LONG WriteAutoFontPfm(const TfmData* tfm, HFILE file, LONG printer_memory, LPCSTR point_size, LPCSTR symbol_set,
                      INT16 orientation, BOOL16 typeface_mode) {
    std::vector<BYTE> pfm;
    if (!BuildAutoFontPfm(tfm, printer_memory, point_size, symbol_set, orientation, typeface_mode, &pfm)) return -1;
    const LONG start = _llseek(file, 0, 1);
    if (start < 0) return -1;
    if (_lwrite(file, pfm.data(), static_cast<UINT32>(pfm.size())) != pfm.size()) return -1;
    return start + static_cast<LONG>(pfm.size());
}

// ---- building for a record -----------------------------------------------------------

namespace {

// Reads one TFM named in GLUE.TXT, from the directory GLUE.TXT lies in.
bool ReadGlueTfm(HWND dialog, TfmData* tfm, LPCSTR name) {
    char path[160];
    // An empty name fails here, which is how a font marked as unbuildable by ReadGlueCartridge
    // makes its cartridge fail. After success the caller must release the data with FreeTfmData.
    if (!name[0] || !JoinPath(path, sizeof path, DirectoryOf(installer().glue_path).c_str(), name)) return false;
    ShowStatus(dialog, IDS_READING, name);
    return ReadTfmFile(tfm, path) != 0;
}

bool BuildPclFontPfm(HWND dialog, PfmBuildArea* area, const GlueItem& item, BOOL16 typeface_mode) {
    // Only the font file's name: the PFM lies in the target directory.
    std::string name = item.file + NameStart(item.file);
    // The extension is replaced, not added to, so "CG12.SFP" becomes "CG12.PFM".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    name += ".PFM";
    if (!JoinPath(area->pfm_path, sizeof area->pfm_path, area->target_directory, name.c_str())) return false;
    TfmData tfm{};
    // The TFM is read before the file is created, so a missing TFM neither leaves an empty PFM nor
    // truncates one already there.
    if (!ReadGlueTfm(dialog, &tfm, item.tfm)) return false;
    ShowStatus(dialog, IDS_WRITING, area->pfm_path);
    const HFILE file = _lcreat(area->pfm_path, 0);
    if (file < 0) return false;
    bool ok = WriteAutoFontPfm(&tfm, file, item.resource, nullptr, "9U", 0, typeface_mode) >= 0;
    FreeTfmData(&tfm);
    // A failed close counts as a failed write, and the incomplete file is then deleted.
    if (_lclose(file) != 0) ok = false;
    if (!ok) DeleteDosFile(area->pfm_path);
    return ok;
}

// The PFMs of one cartridge font: one for a scalable font, else one for every
// symbol set and point size.
bool WriteCartridgeFont(HWND dialog, HFILE file, const GlueCartridgeFont& font, BOOL16 typeface_mode) {
    TfmData tfm{};
    if (!ReadGlueTfm(dialog, &tfm, font.tfm)) return false;
    bool ok = true;
    if (font.class_letter == 'O') {
        ok = WriteAutoFontPfm(&tfm, file, 0, nullptr, "9U", static_cast<INT16>(font.orientation), typeface_mode) >= 0;
    } else {
        const auto* sets = static_cast<const char*>(font.symbol_sets ? GlobalLock(font.symbol_sets) : nullptr);
        for (WORD s = 0; ok && sets && s < font.symbol_set_count; ++s) {
            // The fifth byte stays zero and terminates the set taken from its four-byte slot.
            char set[5] = {};
            std::memcpy(set, sets + 4 * s, 4);
            for (const char* p = font.sizes; ok && *p;) {
                while (Blank(*p)) ++p;
                if (!*p) break;
                // The pointer goes in with the remaining sizes behind it, since the parser stops
                // at the blank. Two sets and three sizes make six calls.
                ok = WriteAutoFontPfm(&tfm, file, 0, p, set, static_cast<INT16>(font.orientation), typeface_mode) >= 0;
                while (*p && !Blank(*p)) ++p;
            }
        }
        if (font.symbol_sets) GlobalUnlock(font.symbol_sets);
    }
    FreeTfmData(&tfm);
    return ok;
}

bool BuildCartridgePcm(HWND dialog, PfmBuildArea* area, const GlueItem& item, BOOL16 typeface_mode) {
    // Five characters of the short name, reduced to letters and digits, so the
    // name stays a plain 8.3 name in the target directory.
    char name[13] = "CRT";
    size_t n = 3;
    for (size_t i = 0; i < 5 && item.file[i]; ++i) {
        const char c = item.file[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        name[n++] = plain ? c : '_';
    }
    // "CRT", up to five characters, ".PCM" and the zero fill the 13 bytes exactly. A short name
    // "A-B" gives "CRTA_B.PCM".
    std::strcpy(name + n, ".PCM");
    if (!JoinPath(area->pfm_path, sizeof area->pfm_path, area->target_directory, name)) return false;
    INT16 count = 0;
    HGLOBAL fonts = 0;
    {
        OFSTRUCT of{};
        const HFILE glue = OpenFile(installer().glue_path, &of, OF_READ);
        if (glue < 0) return false;
        // The item list holds just the cartridge's names and kind, so its fonts are read from the
        // file now.
        fonts = ReadGlueCartridge(glue, item.file, &count);
        _lclose(glue);
    }
    if (!fonts) return false;
    ShowStatus(dialog, IDS_WRITING, area->pfm_path);
    const HFILE file = _lcreat(area->pfm_path, 0);
    // No early return from here on, because the font block must still be freed at the end.
    bool ok = file >= 0;
    if (ok) {
        const size_t title = std::strlen(item.name);
        // The title starts behind the 16-byte header and the first PFM behind the title and its
        // zero: a title of 3 characters gives 3 + 17 = 20. The size is 0 for now.
        PCMHEADER h{kPcmMagic, kPcmVersion, 0, 16, static_cast<DWORD>(title + 17)};
        ok = _lwrite(file, &h, static_cast<UINT16>(sizeof h)) == sizeof h &&
             _lwrite(file, item.name, static_cast<UINT16>(title + 1)) == title + 1;
        const auto* list = static_cast<const GlueCartridgeFont*>(GlobalLock(fonts));
        for (INT16 i = 0; ok && i < count; ++i) ok = WriteCartridgeFont(dialog, file, list[i], typeface_mode);
        GlobalUnlock(fonts);
        const LONG size = ok ? _llseek(file, 0, 2) : -1;
        // With the PFMs written, the end position is the file size; it goes into the header field
        // at offset 4.
        ok = size > 0 && _llseek(file, 4, 0) == 4 && _lwrite(file, &size, UINT16{4}) == 4;
        if (_lclose(file) != 0) ok = false;
        if (!ok) DeleteDosFile(area->pfm_path);
    }
    FreeGlueCartridge(fonts, count);
    return ok;
}

}  // namespace

// Returns 0 when the metrics were built and entered in the record, 1 when there is no list, record
// or matching item, and -1 when the build failed and was reported.
INT16 BuildAutoFontMetrics(HWND dialog, PfmBuildArea* area, INT16 record, BOOL16 cartridge, BOOL16 typeface_mode) {
    const InstallerState& st = installer();
    if (!st.glue_items) return 1;
    char description[160] = "";
    if (auto* r = reinterpret_cast<FontRecord*>(LockFontRecord(record))) {
        std::snprintf(description, sizeof description, "%s", RecordDescription(r));
        UnlockFontRecord(record);
    } else {
        return 1;
    }
    char file0[128] = "";
    // A soft font is matched by its file name as well as its description; a cartridge by its
    // description alone.
    if (!cartridge) GetRecordPath(record, 0, file0, sizeof file0);
    const INT16 total = static_cast<INT16>(st.glue_cartridges + st.glue_fonts);
    const auto* items = static_cast<const GlueItem*>(GlobalLock(st.glue_items));
    GlueItem match{};
    bool found = false;
    for (INT16 i = 0; items && i < total && !found; ++i) {
        const GlueItem& item = items[i];
        if (cartridge) {
            found = (item.kind == GLUE_CARTRIDGE || item.kind == GLUE_SCALABLE_CARTRIDGE) &&
                    std::strcmp(item.name, description) == 0;
        } else if (item.kind == GLUE_PCL_FONT) {
            char text[96];
            GlueFontDescription(&item, text, sizeof text);
            // The description must agree to the letter, while the file names are compared without
            // directories and without regard to case.
            found = std::strcmp(text, description) == 0 &&
                    lstrcmpi(item.file + NameStart(item.file), file0 + NameStart(file0)) == 0;
        }
        // The item is copied because the block is unlocked before the build begins.
        if (found) match = item;
    }
    GlobalUnlock(st.glue_items);
    if (!found) return 1;
    ShowStatus(dialog, IDS_AUTOFONT_INSTALLING, nullptr);
    const bool ok = cartridge ? BuildCartridgePcm(dialog, area, match, typeface_mode)
                              : BuildPclFontPfm(dialog, area, match, typeface_mode);
    if (ok && SetRecordFile(record, 1, area->pfm_path)) return 0;
    // The metrics were written but the record did not take their path, so the file is removed
    // instead of being left without a record.
    if (ok) DeleteDosFile(area->pfm_path);
    ReportPfmFailure(dialog, area);
    return -1;
}

}  // namespace feldrano
