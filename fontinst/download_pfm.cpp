/*
 * Builds a PFM metrics file from a printer download font file. A reader walks the file's escape
 * commands; an accepted font header fills the PFM header, extended metrics and driver info, and
 * the character records after it add widths and statistics, from which the remaining fields are
 * computed at the end of the file. The build routine then creates a target name from those
 * metrics, asks for a face name if none was found, writes and closes the file, swaps it for an
 * identical earlier one and stores the path in the record. The installer state supplies the
 * printer type, the LZ functions and the string library, and the build area carries the buffers
 * and the user's answers.
 */
#include "fontinst/download_pfm.h"

#include "fontinst/fontlist.h"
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

namespace feldrano {
using namespace feldlex;
namespace {

constexpr BYTE ESC = 0x1B;
// Ceiling for a parsed count. A command with such a count runs into the end of the file when its
// data is skipped, so it fails there instead of wrapping to a small number.
constexpr UINT32 kHugeCount = 0xFFFFFFFFu;
constexpr INT16 kMinDescriptor = 26;  // through the typeface byte
constexpr size_t kDescriptorFields = 160;  // through the notice of formats 5 and 9
constexpr WORD kTranslationType = 257;

// The download file, read through the installer's LZ functions a block at a
// time so that the parser's byte-by-byte walk costs one call per block.
class BlockReader {
public:
    // The handle is only borrowed; whoever opened the file closes it.
    explicit BlockReader(HFILE file) : file_(file) {}
    // The next byte, or -1 at the end of the file.
    int next() {
        // Bytes come back as 0 to 255, so -1 cannot be mistaken for data.
        if (pos_ == len_ && next_block() == 0) return -1;
        return block_[pos_++];
    }
    // Up to count bytes into out; the number read.
    UINT32 read(BYTE* out, UINT32 count) {
        UINT32 done = 0;
        while (done < count) {
            if (pos_ == len_ && next_block() == 0) break;
            const UINT32 take = std::min<UINT32>(count - done, static_cast<UINT32>(len_ - pos_));
            // A null out skips the bytes: the position advances in the same way, only the copy is
            // left out.
            if (out) std::memcpy(out + done, block_ + pos_, take);
            pos_ += static_cast<INT16>(take);
            done += take;
        }
        return done;
    }

private:
    INT16 next_block() {
        // Once a read has returned nothing or an error, lz_read is not called again. A read error
        // therefore looks like the end of the file to the parser.
        if (ended_) return 0;
        const INT16 got = installer().lz_read(file_, block_, sizeof block_);
        if (got <= 0) {
            ended_ = true;
            return 0;
        }
        len_ = got;
        pos_ = 0;
        return got;
    }
    HFILE file_;
    BYTE block_[512];
    INT16 pos_ = 0;
    INT16 len_ = 0;
    bool ended_ = false;
};

// Decimal digits saturating at kHugeCount; the first byte that is no digit
// is left in *stop.
UINT32 ReadCount(BlockReader& in, int* stop) {
    std::uint64_t value = 0;
    int c = in.next();
    while (c >= '0' && c <= '9') {
        // Clamping after each digit keeps the 64-bit product from overflowing however many digits
        // follow. For "4294967296" the last step gives 4294967296, which is cut to 4294967295.
        // With no digit at all the count is 0.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), kHugeCount);
        c = in.next();
    }
    *stop = c;
    return static_cast<UINT32>(value);
}

// Words in the download file are stored high byte first: 0x01 0x2C gives 300.
WORD Be16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }
INT16 SignedBe16(const BYTE* p) { return static_cast<INT16>(Be16(p)); }

// Saturates a 64-bit intermediate into the 16-bit and 32-bit fields.
INT16 Clamp16(std::int64_t v) { return static_cast<INT16>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX)); }
WORD ClampWord(std::int64_t v) { return static_cast<WORD>(std::clamp<std::int64_t>(v, 0, 0xFFFF)); }
LONG Clamp32(std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// Where one parse puts its results. ReadDownloadFontHeader substitutes local storage for missing
// outputs, so every pointer except face can be used without a check.
struct Outputs {
    PFMHEADER* header;
    WORD* widths;
    EXTTEXTMETRIC* etm;
    DRIVERINFO* info;
    LPSTR face;
    INT16 face_size;
    CharacterStatistics* stats;
};

// Which header formats the current printer type takes.
bool AcceptsFormat(INT16 printer_type, BYTE format) {
    // Printer types outside 0 to 5 take any format byte, but font_header derives descriptor fields
    // only for types up to 5. For higher types the outputs start out cleared apart from a few
    // fixed values.
    switch (printer_type) {
    case 0:
    case 4:
    case 5: return format == 0;
    case 1: return format == 5;
    case 2: return format == 5 || format == 9;
    case 3: return false;
    default: return true;
    }
}

// Uses the descriptor of format 0. Baseline and cell height are taken as whole dots at 300 per
// inch, while pitch and height are in quarter dots, hence the divisions by 4. The caller has
// cleared the outputs and passes a zero-filled copy, so fields beyond a short descriptor read as
// 0.
void FillFromFormat0(const BYTE* d, Outputs& o) {
    PFMHEADER& h = *o.header;
    EXTTEXTMETRIC& e = *o.etm;
    const WORD baseline = Be16(d + 6);
    const WORD cell_height = Be16(d + 10);
    const BYTE orientation = d[12];
    const WORD symbol_set = Be16(d + 14);
    const WORD pitch = Be16(d + 16);
    const WORD height = Be16(d + 18);
    const SymbolSetInfo set = SymbolSetOf(symbol_set, d[3]);

    o.info->epSymbolSet = set.kind;
    h.dfVersion = 0x0100;
    std::memcpy(h.dfCopyright, d + 67, sizeof h.dfCopyright);
    h.dfType = 0x80;
    // Quarter dots run 1200 to the inch and points 72, so a height of 200 gives 200 * 72 / 1200 =
    // 12 points.
    h.dfPoints = ClampWord(static_cast<std::int64_t>(height) * 72 / 1200);
    h.dfVertRes = h.dfHorizRes = 300;
    h.dfAscent = baseline;
    h.dfPixHeight = cell_height;
    // The height is rounded to whole dots before it is subtracted: with a cell of 60 and a height
    // of 200, 60 - 202 / 4 leaves 10.
    h.dfInternalLeading = static_cast<WORD>(cell_height - (height + 2) / 4);
    h.dfExternalLeading = static_cast<WORD>(height / 4 - baseline);
    h.dfItalic = d[23] == 1;
    // The stroke byte is signed, so it must be widened through int8_t: 0xFD is -3 and yields
    // weight 300, where an unsigned 253 would fall outside the table.
    h.dfWeight = WeightOfStroke(static_cast<std::int8_t>(d[24]));
    h.dfCharSet = set.char_set;

    char face[80] = {};
    // Sets only the family in the high nibble; finish() adds the variable pitch bit once the
    // widths are known.
    h.dfPitchAndFamily = TypefaceFace(d[25], face, sizeof face);
    // The suffix is added only to a face that was found. An empty face has to stay empty, because
    // that is what makes BuildPfmFromDownloadFile ask for a name.
    if (face[0] && set.suffix_string) {
        const INT16 len = static_cast<INT16>(std::strlen(face));
        LoadString(installer().language_library, set.suffix_string, face + len, static_cast<INT16>(sizeof face - len));
    }
    if (o.face && o.face_size > 0) {
        std::strncpy(o.face, face, static_cast<size_t>(o.face_size - 1));
        o.face[o.face_size - 1] = 0;
    }
    // Seeds the width of the space from the pitch, 120 quarter dots giving 30. A character record
    // for code 32 replaces it; otherwise finish() still has a width to use for a fixed pitch font.
    o.widths[32] = static_cast<WORD>(pitch / 4);

    // Twentieths of a point, 1440 to the inch: 50 dots at 300 per inch give 240.
    e.etmPointSize = Clamp16(static_cast<std::int64_t>(cell_height) * 1440 / 300);
    e.etmOrientation = orientation == 0 ? 1 : 2;
    e.etmMasterHeight = e.etmMinScale = e.etmMaxScale = e.etmMasterUnits = static_cast<INT16>(cell_height);
    // The text height less the part of the cell below the baseline: height 200, baseline 45 and
    // cell 60 give 50 + 45 - 60 = 35.
    e.etmCapHeight = static_cast<INT16>((height + 2) / 4 + baseline - cell_height);
    e.etmSuperScriptSize = e.etmSubScriptSize = static_cast<INT16>(cell_height);
}

// Header formats 5 and 9 of the other printers: the text height stands for
// the cell.
void FillFromFormat5(const BYTE* d, Outputs& o) {
    PFMHEADER& h = *o.header;
    EXTTEXTMETRIC& e = *o.etm;
    const WORD text_height = static_cast<WORD>(Be16(d + 32) / 4);
    WORD ascent = static_cast<WORD>(text_height * 3 / 4);
    // Rounds the three-quarter ascent up when the division by 4 leaves 2 or 3, since these count
    // as 50 and 75 against the limit of 33. A text height of 50 gives 150 / 4 = 37, remainder 2,
    // so the ascent is 38 and the internal leading below is 12 * 2 / 3 = 8.
    if (text_height * 3 % 4 * 100 / 4 > 33) ++ascent;
    const WORD internal = static_cast<WORD>((text_height - ascent) * 2 / 3);
    h.dfVersion = 0x0100;
    std::memcpy(h.dfCopyright, d + 92, sizeof h.dfCopyright);
    h.dfType = 0x80;
    h.dfVertRes = h.dfHorizRes = 300;
    h.dfPixHeight = text_height;
    h.dfAscent = ascent;
    h.dfInternalLeading = internal;
    h.dfExternalLeading = static_cast<WORD>(internal / 2);
    // Adding half the divisor rounds to the nearest point: 50 - 8 = 42 dots give (3024 + 150) /
    // 300 = 10.
    h.dfPoints = ClampWord((static_cast<std::int64_t>(text_height - internal) * 72 + 150) / 300);
    h.dfWeight = 400;
    o.info->epSymbolSet = 19;
    // The factor 24 / 5 is 1440 / 300, so this is again dots to twentieths of a point.
    e.etmPointSize = Clamp16(static_cast<std::int64_t>(text_height) * 24 / 5);
    e.etmOrientation = 1;
    e.etmMasterHeight = e.etmMinScale = e.etmMaxScale = e.etmMasterUnits = static_cast<INT16>(text_height);
    e.etmXHeight = static_cast<INT16>(Be16(d + 20));
    e.etmStrikeOutOffset = static_cast<INT16>(Be16(d + 20) / 2);
    e.etmLowerCaseAscent = static_cast<INT16>(static_cast<LONG>(text_height) * 58 / 400);
    e.etmLowerCaseDescent = static_cast<INT16>(static_cast<LONG>(text_height) * 18 / 400);
    e.etmUnderlineOffset = d[30];
    e.etmUnderlineWidth = d[31];
    e.etmSuperScriptSize = e.etmSubScriptSize = static_cast<INT16>(text_height);
}

// Parses one download file from start to end. The caller's buffer holds the data of the latest
// command only, because each take() clears and overwrites it; whatever must outlast a command goes
// into the outputs or the members. The destructor releases the translation table.
class DownloadReader {
public:
    DownloadReader(HFILE file, bool quick, Outputs o, BYTE* buffer, INT16 size)
        : in_(file), quick_(quick), o_(o), buffer_(buffer), size_(size) {}
    ~DownloadReader() {
        if (table_handle_) FreeResource(table_handle_);
    }

    // The variable c is the next byte still to be judged. Until a header is accepted, any byte
    // that does not fit the expected commands fails the file; afterwards such bytes are passed
    // over. ESC )s<n>W carries the font header, ESC *c<n>E sets the character code and ESC (s<n>W
    // carries the character for that code, so the code command has to come first.
    bool run() {
        int c = in_.next();
        while (c >= 0) {
            if (c != ESC) {
                if (!header_seen_) return false;
                c = in_.next();
                continue;
            }
            const int kind = in_.next();
            if (kind < 0) break;
            if (kind == ')' || kind == '(' || kind == '*') {
                const bool code = kind == '*';
                UINT32 n = 0;
                if (!shaped(code ? 'c' : 's', code ? 'E' : 'W', &n, &c)) {
                    if (!header_seen_) return false;
                    continue;  // c is the byte that broke the shape
                }
                if (code) {
                    // Counts over 255, saturated ones included, become 0, so code_ stays within a
                    // byte's range for the table comparison and the index into the widths.
                    code_ = n > 255 ? 0 : static_cast<INT16>(n);
                } else if (kind == ')') {
                    // A header that is not accepted or is cut short fails the whole file, even
                    // after an earlier header was accepted.
                    if (font_header(n) <= 0) return false;
                    // Quick mode stops at the first accepted header, so finish() does not run and
                    // the fields that depend on characters are not set.
                    if (quick_) return true;
                } else {
                    // The header decides the layout of a character record and the symbol set, so a
                    // character cannot be interpreted before it.
                    if (!header_seen_) return false;
                    if (!character(n)) return false;
                }
                c = in_.next();
            } else {
                if (!header_seen_) return false;
                // The byte after ESC is judged again as the start of something new, so in ESC ESC
                // )s... the second ESC still opens a command.
                c = kind;
            }
        }
        // A quick run has already returned at its header, so reaching the end of the file means
        // that it found none.
        if (!header_seen_ || quick_) return false;
        finish();
        return true;
    }

private:
    // The rest of a command ESC x <second> <n> <final>; false, with the byte
    // that does not fit in *c, for any other shape.
    bool shaped(int second, int final, UINT32* n, int* c) {
        *c = in_.next();
        if (*c != second) return false;
        int stop = 0;
        *n = ReadCount(in_, &stop);
        if (stop != final) {
            *c = stop;
            return false;
        }
        return true;
    }

    // Reads the first min(n, buffer) bytes of a command into a cleared
    // buffer and skips the rest; false when the file ends inside it.
    bool take(UINT32 n, UINT32* got) {
        const UINT32 want = std::min<UINT32>(n, static_cast<UINT32>(size_));
        std::memset(buffer_, 0, static_cast<size_t>(size_));
        *got = in_.read(buffer_, want);
        if (*got < want) return false;
        // Skipping goes through the same reader: with n = 1000 and a buffer of 512, 512 bytes are
        // kept and 488 must still be there to pass over.
        return in_.read(nullptr, n - want) == n - want;
    }

    // 1 accepted, 0 not accepted, -1 short file.
    int font_header(UINT32 n) {
        UINT32 got = 0;
        if (!take(n, &got)) return -1;
        const INT16 type = installer().printer_type;
        // Offset 25 is the last one the format 0 fields need besides the notice, so both the
        // command and the buffer must reach 26 bytes.
        if (type <= 5 && (n < static_cast<UINT32>(kMinDescriptor) || size_ < kMinDescriptor)) return 0;
        if (!AcceptsFormat(type, buffer_[2])) return 0;
        // Each accepted header starts afresh, so in a file with several the outputs describe the
        // last one. Clearing happens after the checks, so a refused header leaves the earlier
        // results as they were.
        std::memset(o_.header, 0, sizeof *o_.header);
        std::memset(o_.widths, 0, 256 * sizeof(WORD));
        std::memset(o_.etm, 0, sizeof *o_.etm);
        std::memset(o_.info, 0, sizeof *o_.info);
        if (o_.face && o_.face_size > 0) o_.face[0] = 0;
        *o_.stats = CharacterStatistics{};
        // Starts at the top so that the first code passed to widen() lowers it.
        o_.stats->lowest = 255;
        o_.info->epSize = sizeof(DRIVERINFO);
        o_.info->epVersion = 1;
        format_ = buffer_[2];
        if (type <= 5) {
            // The fields are read from a zero-filled copy as large as the
            // largest descriptor read, whatever the caller's buffer.
            BYTE d[kDescriptorFields] = {};
            std::memcpy(d, buffer_, std::min<size_t>(static_cast<size_t>(size_), std::min<size_t>(got, sizeof d)));
            if (format_ == 0) FillFromFormat0(d, o_);
            else FillFromFormat5(d, o_);
        }
        // The table was chosen by the previous header's symbol set, so it is dropped here and
        // account() loads the right one at the next character.
        if (table_handle_) FreeResource(table_handle_);
        table_handle_ = 0;
        table_ = nullptr;
        header_seen_ = true;
        return 1;
    }

    // Returns false only when the file ends inside the record or the translation table cannot be
    // loaded. Records too short to hold a width are ignored and the walk goes on.
    bool character(UINT32 n) {
        UINT32 got = 0;
        if (!take(n, &got)) return false;
        if (quick_) return true;
        const BYTE* d = buffer_;
        LONG width = 0;
        if (format_ == 0) {
            // A continuation block carries more raster of the previous glyph.
            if (got < 16 || d[1] != 0) return true;
            // The width is signed and in quarter dots: 120 gives 30.
            width = SignedBe16(d + 14) / 4;
        } else {
            // The other printers' character records carry the width at 6-7.
            if (got < 8) return true;
            width = Be16(d + 6);
        }
        return account(width, d);
    }

    bool account(LONG width, const BYTE* d) {
        CharacterStatistics& s = *o_.stats;
        // Comparing with the preceding width is enough: if any two widths in the font differ, some
        // neighbouring pair differs too.
        if (s.count > 0 && width != s.previous_width) s.widths_differ = TRUE;
        if (s.count == 0) s.first_width = width;
        s.previous_width = width;
        ++s.count;
        s.width_sum = Clamp32(static_cast<std::int64_t>(s.width_sum) + width);
        s.max_width = std::max(s.max_width, width);
        const WORD w = ClampWord(width);
        // Codes below 128 keep their position. The upper half of the widths is filled only through
        // the translation table, and one character may serve both.
        if (code_ < 128) {
            o_.widths[code_] = w;
            widen(code_);
        }
        if (!table_) {
            // Loaded at the first character after a header, because the symbol set is not known
            // earlier.
            table_handle_ = LoadTranslationTable(installer().own_instance, &table_, static_cast<INT16>(o_.info->epSymbolSet));
            if (!table_handle_) return false;
        }
        // The table holds two entries for each ANSI code from 128 on, so positions 10 and 11 both
        // belong to 133. The even entry takes precedence and overwrites; the odd one counts only
        // while the code has no width yet, whichever order the characters come in.
        for (int i = 0; i < 255; ++i) {
            if (table_[i] != code_) continue;
            const int ansi = 128 + i / 2;
            if (o_.widths[ansi] == 0 || i % 2 == 0) o_.widths[ansi] = w;
            widen(static_cast<INT16>(ansi));
        }
        if (format_ == 0) metrics(d);
        return true;
    }

    void widen(INT16 code) {
        o_.stats->lowest = std::min(o_.stats->lowest, code);
        o_.stats->highest = std::max(o_.stats->highest, code);
    }

    // Certain glyphs serve as gauges for the font's metrics. Here offset is the distance of the
    // glyph's top from the baseline and extent its height.
    void metrics(const BYTE* d) {
        const bool landscape = d[4] != 0;
        // In landscape the raster is turned, so the other pair of fields supplies the vertical
        // offset and size.
        const INT16 offset = SignedBe16(d + (landscape ? 6 : 8));
        const INT16 extent = SignedBe16(d + (landscape ? 10 : 12));
        EXTTEXTMETRIC& e = *o_.etm;
        switch (code_) {
        case '-':
            e.etmStrikeOutWidth = extent;
            // Lower edge of the hyphen: a top at 14 and a height of 3 give 11.
            e.etmStrikeOutOffset = static_cast<INT16>(offset - extent);
            break;
        case '_':
            e.etmUnderlineWidth = extent;
            e.etmUnderlineOffset = offset;
            break;
        case 'd': e.etmLowerCaseAscent = offset; break;
        // The part of the glyph below the baseline: height 30 less 20 above it gives 10.
        case 'p': e.etmLowerCaseDescent = static_cast<INT16>(extent - offset); break;
        case 'x': e.etmXHeight = offset; break;
        default: break;
        }
    }

    // Computes what depends on the whole set of characters, so it has to run after the last
    // record.
    void finish() {
        PFMHEADER& h = *o_.header;
        EXTTEXTMETRIC& e = *o_.etm;
        CharacterStatistics& s = *o_.stats;
        // The range must start no later than the space. That keeps the break character's offset
        // below from going negative and brings widths[32] into the range.
        s.lowest = std::min<INT16>(s.lowest, 32);
        const WORD pitch = o_.widths[32];
        // WritePfmFile looks at this bit to decide whether the file gets a width table.
        if (s.widths_differ) h.dfPitchAndFamily |= 1;
        h.dfPixWidth = s.widths_differ ? 0 : pitch;
        if (s.count > 0) h.dfAvgWidth = ClampWord(s.width_sum / s.count);
        h.dfMaxWidth = ClampWord(s.max_width);
        h.dfFirstChar = static_cast<BYTE>(s.lowest);
        // Without any characters the highest code could lie below the lowest; the last character
        // is then the first.
        h.dfLastChar = static_cast<BYTE>(std::max(s.highest, s.lowest));
        // The PFM format stores the default and break characters relative to the first: with a
        // first character of 32 they are 95 and 0.
        h.dfDefaultChar = static_cast<BYTE>(127 - h.dfFirstChar);
        h.dfBreakChar = static_cast<BYTE>(32 - h.dfFirstChar);
        // Approximates the raster size as one row of all glyphs side by side, rounded up to bytes,
        // times the cell height, plus 63. A height of 50 and a width sum of 2000 give 50 * 250 +
        // 63 = 12563.
        const std::int64_t memory = static_cast<std::int64_t>(h.dfPixHeight) * ((static_cast<std::int64_t>(s.width_sum) + 7) / 8) + 63;
        o_.info->epMemUsage = static_cast<DWORD>(std::clamp<std::int64_t>(memory, 0, INT32_MAX));
        e.etmSuperScript = static_cast<INT16>(e.etmCapHeight - e.etmXHeight);
        e.etmSubScript = static_cast<INT16>(-e.etmLowerCaseDescent);
        // Two line widths away from the lower line, which leaves a gap one line wide between them.
        e.etmDoubleUpperUnderlineOffset = static_cast<INT16>(e.etmUnderlineOffset + 2 * e.etmUnderlineWidth);
        e.etmDoubleLowerUnderlineOffset = e.etmUnderlineOffset;
        e.etmDoubleUpperUnderlineWidth = e.etmDoubleLowerUnderlineWidth = e.etmUnderlineWidth;
    }

    BlockReader in_;
    bool quick_;
    Outputs o_;
    BYTE* buffer_;
    INT16 size_;
    bool header_seen_ = false;
    BYTE format_ = 0;
    INT16 code_ = 0;
    HGLOBAL table_handle_ = 0;
    const BYTE* table_ = nullptr;
};

bool FileExists(LPCSTR path) {
    dos::DTA find{};
    return FindFirstFile(&find, path, 0x07) == 0;  // read-only, hidden and system names count
}

// Index just past the last backslash or colon: 9 for "C:\FONTS\A.SFP", and 0 for a bare name.
INT16 NameStart(LPCSTR path) {
    INT16 start = 0;
    for (INT16 i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == ':') start = static_cast<INT16>(i + 1);
    return start;
}

// Compares block by block, with one half of the buffer for each file. A failed open or read,
// differing lengths or fewer than 6 bytes count as not the same. A block shorter than the half
// marks the common end; files that end exactly on a block boundary reach it with a final read of 0
// bytes.
bool SameFiles(LPCSTR a, LPCSTR b, BYTE* buffer, INT16 size) {
    OFSTRUCT ofa{}, ofb{};
    const HFILE fa = OpenFile(a, &ofa, OF_READ);
    if (fa < 0) return false;
    const HFILE fb = OpenFile(b, &ofb, OF_READ);
    if (fb < 0) {
        _lclose(fa);
        return false;
    }
    const UINT16 half = static_cast<UINT16>(size / 2);
    bool same = half >= 6;
    bool first = true;
    while (same) {
        const UINT16 ga = _lread(fa, buffer, half);
        const UINT16 gb = _lread(fb, buffer + half, half);
        if (ga == 0xFFFF || gb == 0xFFFF || ga != gb) same = false;
        else if (first && ga < 6) same = false;
        else if (std::memcmp(buffer, buffer + half, ga) != 0) same = false;
        else if (ga < half) break;
        first = false;
    }
    _lclose(fa);
    _lclose(fb);
    return same;
}

}  // namespace

// The first value goes into epSymbolSet and later selects the translation table; a suffix string
// of 0 means that nothing is appended to the face. For symbol sets not listed, the font type
// decides between 17 and 16.
SymbolSetInfo SymbolSetOf(WORD symbol_set, BYTE font_type) {
    switch (symbol_set) {
    case 2: return {16, 182, IDS_SET_LINEDRAW};
    case 14: return {18, 0, 0};
    case 21: return {4, 0, 0};
    case 53: return {16, 185, IDS_SET_US_LEGAL};
    case 145: return {16, 183, IDS_SET_PC_LINE};
    case 269: return {17, 180, IDS_SET_MATH8};
    case 277: return {1, 0, 0};
    case 369: return {18, 0, 0};
    case 501: return {17, 181, IDS_SET_PI_FONT};
    case 529: return {19, 186, 0};
    default: return {static_cast<WORD>(font_type != 0 ? 17 : 16), 0, 0};
    }
}

WORD WeightOfStroke(INT16 stroke) {
    static constexpr WORD kWeights[15] = {100, 100, 200, 200, 300, 300, 400, 400, 500, 600, 700, 700, 800, 800, 900};
    // Strokes run from -7 to 7 and index the table at stroke + 7, so 0 gives 400 and 3 gives 700.
    // Anything outside yields 0.
    return stroke >= -7 && stroke <= 7 ? kWeights[stroke + 7] : 0;
}

// The values are the Windows font family codes in the high nibble: decorative, modern, roman,
// script and swiss. The low nibble stays free for the pitch bit, and 0 means no particular family.
BYTE FamilyOfLetter(char letter) {
    switch (letter) {
    case 'D': return 0x50;
    case 'M': return 0x30;
    case 'R': return 0x10;
    case 'S': return 0x40;
    case 'W': return 0x20;
    default: return 0;
    }
}

// The resource string starts with the family letter and one separating character, and the face
// name follows. "R Name" gives the face "Name" and the family 0x10. Fewer than 3 characters mean
// that there is no name: the face is empty and the result 0. The caller must pass a face buffer of
// at least one byte.
BYTE TypefaceFace(INT16 typeface, LPSTR face, INT16 size) {
    char text[96] = {};
    face[0] = 0;
    const INT16 len = LoadString(installer().language_library, static_cast<UINT16>(IDS_TYPEFACE_BASE + typeface), text,
                                 sizeof text);
    if (len < 3) return 0;
    std::strncpy(face, text + 2, static_cast<size_t>(size - 1));
    face[size - 1] = 0;
    return FamilyOfLetter(text[0]);
}

BOOL16 ReadDownloadFontHeader(HFILE file, BOOL16 quick, PFMHEADER* header, WORD* widths, EXTTEXTMETRIC* etm,
                              DRIVERINFO* driver_info, LPSTR face, INT16 face_size, BYTE* descriptor,
                              INT16 buffer_size, CharacterStatistics* stats) {
    // Outputs the caller does not want are gathered here and dropped.
    PFMHEADER own_header;
    WORD own_widths[256];
    EXTTEXTMETRIC own_etm;
    DRIVERINFO own_info;
    CharacterStatistics own_stats;
    Outputs o{header ? header : &own_header, widths ? widths : own_widths, etm ? etm : &own_etm,
              driver_info ? driver_info : &own_info, face, face_size, stats ? stats : &own_stats};
    // The descriptor buffer is the one pointer that cannot be left out besides the optional
    // outputs, since all command data passes through it.
    if (!descriptor || buffer_size <= 0 || !installer().lz_read) return FALSE;
    DownloadReader reader(file, quick != 0, o, descriptor, buffer_size);
    return reader.run() ? TRUE : FALSE;
}

// On success the caller owns the returned handle and must release it with FreeResource; *table
// points into that resource and goes with it. On failure the result is 0 and *table is null.
HGLOBAL LoadTranslationTable(HINSTANCE instance, const BYTE** table, INT16 kind) {
    WORD id = 3;
    switch (kind) {
    case 4: id = 1; break;
    case 1: id = 2; break;
    case 2:
    case 3:
    case 17: id = 4; break;
    case 18: id = 5; break;
    case 19: id = 6; break;
    default: id = 3; break;
    }
    *table = nullptr;
    const HRSRC found = FindResource(instance, MAKEINTRESOURCE(id), MAKEINTRESOURCE(kTranslationType));
    if (!found) return 0;
    // Positions 0-254 are read; a shorter resource is no table.
    if (SizeofResource(instance, found) < 256) return 0;
    const HGLOBAL handle = LoadResource(instance, found);
    if (!handle) return 0;
    *table = static_cast<const BYTE*>(LockResource(handle));
    if (!*table) {
        FreeResource(handle);
        return 0;
    }
    return handle;
}

// Computes all offsets before writing, and stores them in the header, the extension and the
// metrics it is given. The result is the number of bytes written, which the caller compares with
// dfSize to detect a failure.
LONG WritePfmFile(HFILE file, PFMHEADER* header, const WORD* widths, PFMEXTENSION* extension, EXTTEXTMETRIC* etm,
                  const DRIVERINFO* driver_info, LPCSTR face, LPCSTR device) {
    const bool variable = (header->dfPitchAndFamily & 1) != 0;
    // One word for each character plus one extra: 32 to 126 gives 96 words, or 192 bytes. A fixed
    // pitch font gets no table.
    const int span = header->dfLastChar - header->dfFirstChar + 2;
    const DWORD width_words = variable && span > 0 ? static_cast<DWORD>(span) : 0;
    const DWORD face_len = static_cast<DWORD>(std::strlen(face));
    const DWORD device_len = static_cast<DWORD>(std::strlen(device));
    header->dfFace = sizeof(PFMHEADER) + sizeof(PFMEXTENSION) + width_words * 2;
    header->dfDevice = header->dfFace + face_len + 1;
    std::memset(extension, 0, sizeof *extension);
    extension->dfSizeFields = sizeof(PFMEXTENSION);
    extension->dfExtMetricsOffset = header->dfDevice + device_len + 1;
    extension->dfDriverInfo = extension->dfExtMetricsOffset + sizeof(EXTTEXTMETRIC);
    header->dfSize = extension->dfDriverInfo + sizeof(DRIVERINFO);
    etm->etmSize = sizeof(EXTTEXTMETRIC);

    LONG written = 0;
    auto put = [&](const void* data, DWORD count) {
        if (count == 0) return;
        const UINT32 n = _lwrite(file, data, static_cast<UINT32>(count));
        // A failed write adds nothing, so the total falls short of dfSize.
        if (n != 0xFFFFFFFFu) written += static_cast<LONG>(n);
    };
    // The order of the writes must match the offsets computed above: header, widths, extension,
    // face, device, extended metrics, driver info.
    put(header, sizeof *header);
    if (variable) {
        // The words from dfFirstChar on; the last lies one past dfLastChar.
        WORD table[257] = {};
        // A full range of 0 to 255 needs 257 words, and the extra one, for code 256, has no width
        // and is written as 0.
        for (DWORD i = 0; i < width_words; ++i) {
            const DWORD code = header->dfFirstChar + i;
            table[i] = code < 256 ? widths[code] : 0;
        }
        put(table, width_words * 2);
    }
    put(extension, sizeof *extension);
    put(face, face_len + 1);
    put(device, device_len + 1);
    put(etm, sizeof *etm);
    put(driver_info, sizeof *driver_info);
    return written;
}

// Creates the PFM under a free name and returns its open handle, leaving the path in the area. The
// name is two characters of the source, orientation, style, three digits of point size and a
// serial character: TR12.SFP as a portrait, regular 12 point font becomes TRPR0120.PFM. The
// metrics must have been read before. It returns -1 when the path is too long or all serials are
// taken.
HFILE MakePfmName(PfmBuildArea* area, INT16 record) {
    char source[128];
    if (!GetRecordPath(record, 0, source, sizeof source)) return -1;
    const char* name = source + NameStart(source);
    char stem[9];
    // Two characters of the download file's name, padded with 'x'.
    const bool has_first = name[0] && name[0] != '.';
    stem[0] = has_first ? name[0] : 'x';
    stem[1] = has_first && name[1] && name[1] != '.' ? name[1] : 'x';
    const PFMHEADER& h = area->header;
    stem[2] = area->etm.etmOrientation == 1 ? 'P' : area->etm.etmOrientation == 2 ? 'L' : 'X';
    const bool italic = h.dfItalic != 0;
    const bool bold = h.dfWeight > 400;
    stem[3] = italic && bold ? 'E' : bold ? 'B' : italic ? 'I' : 'R';
    // Rounds from dots to points: a pixel height of 60 less a leading of 10 gives (3600 + 36) /
    // 300 = 12. The INT16 cast lets a leading larger than the height show up as negative, which is
    // printed as 0.
    const LONG points = (static_cast<LONG>(static_cast<INT16>(h.dfPixHeight - h.dfInternalLeading)) * 72 + 36) / 300;
    char digits[12];
    std::snprintf(digits, sizeof digits, "%03ld", static_cast<long>(points < 0 ? 0 : points));
    // Only three digits are taken, which keeps the stem at 7 characters even for sizes of four
    // digits.
    std::memcpy(stem + 4, digits, 3);
    stem[7] = 0;

    const char* dir = area->target_directory;
    const size_t dir_len = std::strlen(dir);
    // After a colon no backslash is added, since "C:\" would mean the root instead of the drive's
    // current directory.
    const bool needs_slash = dir_len > 0 && dir[dir_len - 1] != '\\' && dir[dir_len - 1] != ':';
    // The 12 stands for the 8 name characters and ".PFM"; using >= leaves room for the terminating
    // null.
    if (dir_len + (needs_slash ? 1 : 0) + 12 >= sizeof area->pfm_path) return -1;
    static constexpr char kLast[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The length was checked above: directory, backslash, 7 characters, the last and ".PFM".
    char* path = area->pfm_path;
    size_t at = dir_len;
    std::memmove(path, dir, dir_len);
    if (needs_slash) path[at++] = '\\';
    std::memcpy(path + at, stem, 7);
    const size_t last = at + 7;
    std::memcpy(path + last + 1, ".PFM", 5);
    for (const char* c = kLast; *c; ++c) {
        path[last] = *c;
        // Names already in use are skipped, so an existing PFM is not overwritten; the serials
        // allow 36 files for one stem.
        if (FileExists(area->pfm_path)) continue;
        OFSTRUCT of{};
        return OpenFile(area->pfm_path, &of, OF_CREATE | OF_WRITE);
    }
    area->pfm_path[0] = 0;
    return -1;
}

// Looks for an equal file among the lower serials of the same name. On a match the new file is
// deleted and path changed in place to the earlier name, which has the same length; otherwise path
// stays as it is. The file must be closed before the call.
BOOL16 ReuseIdenticalPfm(LPSTR path, BYTE* buffer, INT16 size) {
    const char* dot = std::strrchr(path + NameStart(path), '.');
    if (!dot || dot == path) return FALSE;
    const INT16 at = static_cast<INT16>(dot - path - 1);
    const char last = path[at];
    const bool letter = last >= 'A' && last <= 'Z';
    // Serial 0 is left out because no lower one exists.
    const bool digit = last > '0' && last <= '9';
    if (!letter && !digit) return FALSE;
    char candidate[128];
    std::strncpy(candidate, path, sizeof candidate - 1);
    candidate[sizeof candidate - 1] = 0;
    char c = last;
    while (true) {
        // Steps across the gap between letters and digits in ASCII: from C the candidates are B,
        // A, 9 and so on down to 0.
        if (c == 'A') c = '9';
        else if (c == '0') break;
        else --c;
        candidate[at] = c;
        if (FileExists(candidate) && SameFiles(path, candidate, buffer, size)) {
            DeleteDosFile(path);
            std::strcpy(path, candidate);
            return TRUE;
        }
    }
    return FALSE;
}

// Runs in stages, each only if ok still holds. The flag answered turns false when the user cancels
// the name question, which suppresses the failure message, and pfm stays -1 until a file has been
// created.
BOOL16 BuildPfmFromDownloadFile(HWND dialog, PfmBuildArea* area, INT16 record) {
    char source[128];
    bool ok = false;
    bool answered = true;
    HFILE pfm = -1;
    if (GetRecordPath(record, 0, source, sizeof source) && installer().lz_open_file) {
        OFSTRUCT of{};
        const HFILE in = installer().lz_open_file(source, &of, OF_READ);
        if (in >= 0) {
            ok = ReadDownloadFontHeader(in, FALSE, &area->header, area->widths, &area->etm, &area->driver_info,
                                        area->face, sizeof area->face, area->buffer, sizeof area->buffer,
                                        &area->stats) != 0;
            installer().lz_close(in);
        }
    }
    if (ok) {
        pfm = MakePfmName(area, record);
        ok = pfm >= 0;
    }
    if (ok && dialog) {
        char status[192];
        const INT16 len = LoadString(installer().language_library, IDS_BUILDING_PFM, status, sizeof status);
        std::snprintf(status + len, sizeof status - static_cast<size_t>(len), "%s", area->pfm_path);
        SetWindowText(GetDlgItem(dialog, IDC_STATUS), status);
    }
    // The face is empty when the typeface number has no string, and also for the formats other
    // than 0, whose fill routine sets no face.
    if (ok && !area->face[0]) {
        char size_style[64];
        FormatSizeAndStyle(size_style, sizeof size_style, static_cast<INT16>(area->header.dfPixHeight),
                           static_cast<INT16>(area->header.dfInternalLeading),
                           static_cast<INT16>(area->header.dfWeight), area->header.dfItalic);
        // Once the user has chosen to apply the answer to all, later fonts built with the same
        // area take the stored name and family without a question.
        if (!area->unknown_apply_all) {
            char proposed[13];
            const char* name = source + NameStart(source);
            // Twelve characters hold a full 8.3 name; strncpy adds no null when all are used, so
            // it is set separately.
            std::strncpy(proposed, name, 12);
            proposed[12] = 0;
            BYTE family = 0;
            BOOL16 apply_all = FALSE;
            if (AskUnknownFont(dialog, proposed, size_style, area->unknown_name, sizeof area->unknown_name, &family,
                               &apply_all) != IDOK) {
                answered = false;
                area->cancel_run = TRUE;
            } else {
                area->unknown_family = family;
                area->unknown_apply_all = apply_all;
            }
        }
        if (answered) {
            std::strncpy(area->face, area->unknown_name, sizeof area->face - 1);
            area->face[sizeof area->face - 1] = 0;
            // Only the family nibble is replaced. The low nibble holds the variable pitch bit that
            // WritePfmFile still needs: 0x01 with family 0x20 becomes 0x21.
            area->header.dfPitchAndFamily = static_cast<BYTE>((area->header.dfPitchAndFamily & 0x0F) |
                                                              (area->unknown_family & 0xF0));
            char description[160];
            std::snprintf(description, sizeof description, "%s%s", area->face, size_style);
            SetRecordDescription(record, description);
        }
        ok = answered;
    }
    if (ok) {
        LoadString(installer().language_library, IDS_PFM_DEVICE, area->device, sizeof area->device);
        const LONG written = WritePfmFile(pfm, &area->header, area->widths, &area->extension, &area->etm,
                                          &area->driver_info, area->face, area->device);
        // A full disk shows up here as a short count.
        ok = written == static_cast<LONG>(area->header.dfSize);
    }
    if (pfm >= 0) {
        // Closing comes first because the comparison opens the file again and may delete it. An
        // error on closing counts as a failed write.
        if (_lclose(pfm) != 0) ok = false;
        if (ok) {
            ReuseIdenticalPfm(area->pfm_path, area->buffer, sizeof area->buffer);
            // Stored after the reuse step, so the record gets the path of the file that was kept.
            ok = SetRecordFile(record, 1, area->pfm_path) != 0;
        }
        if (!ok) DeleteDosFile(area->pfm_path);
    }
    if (!ok && answered) ReportPfmFailure(dialog, area);
    return ok ? TRUE : FALSE;
}

// OK leaves the run going with the next font, while Cancel sets the flag that asks for the run to
// end.
void ReportPfmFailure(HWND dialog, PfmBuildArea* area) {
    char caption[80], text[160];
    LoadString(installer().language_library, IDS_CANNOT_ADD_FILE, caption, sizeof caption);
    LoadString(installer().language_library, IDS_PFM_FAILED, text, sizeof text);
    if (MessageBox(dialog, text, caption, MB_OKCANCEL) == IDCANCEL) area->cancel_run = TRUE;
}

}  // namespace feldrano
