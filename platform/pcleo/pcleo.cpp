/*
 * Answers nine status-returning engine entries from in-process tables and registers them under the
 * link name PCLEO. Every entry first passes through enter, which counts the call and can force a
 * status. CGIFconfig has to accept a record before CGIFfund, CGIFenter or CGIFfont can succeed;
 * CGIFfont then picks the current typeface that CGIFwidth and CGIFpcleo work on, while
 * CGIFsegments is told its typeface directly. A lookup tries the typefaces a test added, then the
 * library files on disk. CGIFexit ends the configuration and drops what was read from disk.
 */
#include "platform/pcleo/pcleo.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/reset.h"
#include "platform/module/registry.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace win::pcleo {
namespace {

struct EngineState {
    std::map<LONG, Typeface> typefaces;
    // Map nodes do not move, so pointers handed out by from_library hold until CGIFexit clears
    // this map or the state is reset.
    std::map<LONG, Typeface> library;  // read from the screen library in this run
    std::map<std::string, WORD> failures;
    std::map<std::string, int> calls;
    Config config{};
    std::vector<BYTE> context;
    // Verdict of the last CGIFconfig that was not forced to fail; CGIFexit clears it.
    bool configured = false;
    // Typeface chosen by the last successful CGIFfont; a refused call leaves the earlier choice in
    // place.
    LONG current = -1;
    WORD current_code = 0;
};

EngineState& state() {
    static EngineState s;
    return s;
}
void reset_state() { state() = EngineState{}; }
ResetRegistration reset_registration(&reset_state);

// Counts the call; the status a test made the entry answer, else 0.
WORD enter(const char* entry) {
    EngineState& s = state();
    // Counted before the failure lookup, so calls with a forced status show up in calls() too.
    ++s.calls[entry];
    const auto it = s.failures.find(entry);
    return it == s.failures.end() ? 0 : it->second;
}

// The top byte is widened to DWORD before the shift because 0x80 or more moved up 24 bits would
// not fit a signed int. Bytes 10 27 00 00 give 0x2710, or 10000.
DWORD le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// An empty result stands for a file that cannot be opened as well as for one with no bytes;
// callers catch both by their size checks.
std::vector<BYTE> read_whole(const std::string& path) {
    std::vector<BYTE> bytes;
    OFSTRUCT of{};
    const HFILE file = OpenFile(path.c_str(), &of, OF_READ);
    if (file < 0) return bytes;
    BYTE block[4096];
    // _lread answers 0 at the end of the file and 0xFFFF on an error; either ends the loop and
    // keeps the bytes read so far.
    for (UINT16 n; (n = _lread(file, block, static_cast<UINT16>(sizeof block))) != 0 && n != 0xFFFF;)
        bytes.insert(bytes.end(), block, block + n);
    _lclose(file);
    return bytes;
}

// Compares n with what remains instead of adding at + n, which could wrap for large offsets. With
// 10 bytes, at 8 and n 3 fail because 3 > 2.
bool inside(const std::vector<BYTE>& b, std::size_t at, std::size_t n) { return at <= b.size() && n <= b.size() - at; }

// A typeface of the screen library the loader wrote: its if.fnt record leads
// to the .typ file and the typeface's data; the character directory's first
// 6 bytes lead to the segment block, whose segments are served from their
// byte 6 (111 and 100 whole). The widths are the stand-in's own: ten times
// the size of each character the file holds.
const Typeface* from_library(LONG number) {
    EngineState& s = state();
    // Successful reads are kept; a number that was not found is searched for on disk again at the
    // next call.
    if (const auto it = s.library.find(number); it != s.library.end()) return &it->second;
    const std::vector<BYTE> fnt = read_whole(std::string(s.config.directory) + "if.fnt");
    if (fnt.size() < 2) return nullptr;
    const std::size_t count = le16(fnt.data());
    // Records of 14 bytes follow the 16-bit count and the path text follows them: with 3 typefaces
    // the text starts at 2 + 42 = 44.
    const std::size_t text = 2 + 14 * count;
    if (!inside(fnt, 2, 14 * count)) return nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* r = fnt.data() + 2 + 14 * i;
        if (static_cast<LONG>(le32(r)) != number) continue;
        // Within a record, bytes 0-3 are the number, 4-5 the path's offset in the text and 6-9 the
        // offset of the data in the .typ file.
        const std::size_t path_at = text + le16(r + 4);
        if (path_at >= fnt.size()) return nullptr;
        std::string path;
        for (std::size_t k = path_at; k < fnt.size() && fnt[k]; ++k) path += static_cast<char>(fnt[k]);
        const std::vector<BYTE> typ = read_whole(path);
        const std::size_t data = le32(r + 6);
        if (!inside(typ, data, 6)) return nullptr;
        const std::size_t block = le32(typ.data() + data);
        const std::size_t block_size = le16(typ.data() + data + 4);
        // The block opens with 6 bytes that the loop below steps over, so a smaller block cannot
        // be used.
        if (!inside(typ, block, block_size) || block_size < 6) return nullptr;
        Typeface t;
        // Entries of 8 bytes: code, 32-bit offset from the start of the block, size. The list ends
        // at code 0xFFFF or where a full entry no longer fits the block.
        for (std::size_t e = block + 6; e + 8 <= block + block_size && le16(typ.data() + e) != 0xFFFF; e += 8) {
            const WORD code = le16(typ.data() + e);
            const std::size_t at = block + le32(typ.data() + e + 2);
            const std::size_t size = le16(typ.data() + e + 6);
            const bool whole = code == 111 || code == 100;
            const std::size_t from = whole ? at : at + 6;
            // A 20-byte segment is served as its last 14 bytes; one shorter than 6 would underflow
            // the subtraction and becomes empty instead.
            const std::size_t n = whole ? size : (size >= 6 ? size - 6 : 0);
            // A segment that runs past the file is left out and the rest of the typeface is still
            // served.
            if (!inside(typ, from, n)) continue;
            t.segments[code].assign(typ.begin() + static_cast<std::ptrdiff_t>(from),
                                    typ.begin() + static_cast<std::ptrdiff_t>(from + n));
        }
        for (std::size_t e = data + 6; inside(typ, e, 8) && le16(typ.data() + e) != 0xFFFF; e += 8) {
            const WORD code = le16(typ.data() + e);
            // Size 700 gives width 7000, while 7000 would give 70000 and is held at 65535. Codes
            // from 256 up have no slot in the table.
            if (code < 256) t.widths[code] = static_cast<WORD>(std::min<std::size_t>(le16(typ.data() + e + 6) * 10u, 0xFFFF));
        }
        return &(s.library[number] = std::move(t));
    }
    return nullptr;
}

// The typeface a test gave, else the screen library's.
const Typeface* find_typeface(LONG number) {
    EngineState& s = state();
    if (const auto it = s.typefaces.find(number); it != s.typefaces.end()) return &it->second;
    // The library path comes from the configuration record, so without an accepted one only
    // typefaces added by a test are found.
    return s.configured ? from_library(number) : nullptr;
}

WORD CGIFinit() { return enter("CGIFinit"); }

WORD CGIFconfig(const Config* config) {
    if (const WORD status = enter("CGIFconfig")) return status;
    if (!config) return 1;
    EngineState& s = state();
    // Stored before it is judged, so last_config also shows a refused record. The copy holds the
    // buffer's address, not its contents.
    s.config = *config;
    const bool ok = config->version == 750 && config->mode == 2 && config->buffer && config->buffer_size == 40960 &&
                    config->kind == 3 && config->directory[0];
    // A refused record also switches off an engine that an earlier one had configured.
    s.configured = ok;
    return ok ? 0 : 2;
}

WORD CGIFfund(WORD kind, void* buffer, DWORD size, WORD* word) {
    if (const WORD status = enter("CGIFfund")) return status;
    // The size must be exactly 32768, since the whole buffer is zeroed below; nothing of it is
    // kept after the call.
    if (kind != 1 || !buffer || size != 32768 || !word || !state().configured) return 3;
    std::memset(buffer, 0, size);
    *word = 0;
    return 0;
}

WORD CGIFenter() {
    if (const WORD status = enter("CGIFenter")) return status;
    return state().configured ? 0 : 4;
}

WORD CGIFfont(const BYTE* context) {
    if (const WORD status = enter("CGIFfont")) return status;
    if (!context) return 5;
    EngineState& s = state();
    // The caller must supply the full 48 bytes. They are kept even when the typeface is then
    // refused, so last_font_context shows what was asked for.
    s.context.assign(context, context + kFontContextSize);
    const LONG number = static_cast<LONG>(le32(context));
    if (!s.configured || !find_typeface(number)) return 6;
    s.current = number;
    // Low byte first: '8' (0x38) at 44 and 'U' (0x55) at 45 make 0x5538, which font_file_bytes
    // writes out as "8U".
    s.current_code = static_cast<WORD>(context[44] | (context[45] << 8));
    return 0;
}

WORD CGIFsegments(LONG typeface, WORD code, WORD* size, BYTE* buffer) {
    if (const WORD status = enter("CGIFsegments")) return status;
    if (!size) return 7;
    const Typeface* tf = find_typeface(typeface);
    const std::vector<BYTE>* segment = nullptr;
    if (tf) {
        const auto it = tf->segments.find(code);
        if (it != tf->segments.end()) segment = &it->second;
    }
    // Size query: an unknown typeface or code is reported as size 0 with status 0, whereas asking
    // to copy it below fails with 8.
    if (!buffer) {
        *size = segment ? static_cast<WORD>(std::min<std::size_t>(segment->size(), 0xFFFF)) : 0;
        return 0;
    }
    if (!segment) return 8;
    // On input *size is the buffer's capacity, and it is not updated with the number of bytes
    // copied.
    std::memcpy(buffer, segment->data(), std::min<std::size_t>(*size, segment->size()));
    return 0;
}

WORD CGIFwidth(WORD first, WORD last, WORD buffer_size, WORD* widths) {
    if (const WORD status = enter("CGIFwidth")) return status;
    const Typeface* tf = find_typeface(state().current);
    if (!tf || !widths || first > last || last > 255) return 9;
    // buffer_size counts bytes and each width takes two: 32 to 126 asks for 95 widths, but a
    // 100-byte buffer receives the first 50.
    const std::size_t count = std::min<std::size_t>(last - first + 1u, buffer_size / 2u);
    std::copy_n(tf->widths.begin() + first, count, widths);
    return 0;
}

WORD CGIFpcleo(LPCSTR path, DWORD* location) {
    if (const WORD status = enter("CGIFpcleo")) return status;
    EngineState& s = state();
    if (!path || !location || !find_typeface(s.current)) return 10;
    const std::vector<BYTE> bytes = font_file_bytes(s.current, s.current_code);
    const HFILE file = _lcreat(path, 0);
    if (file < 0) return 11;
    const bool ok = _lwrite(file, bytes.data(), static_cast<UINT32>(bytes.size())) == bytes.size();
    // The close stands first so that the file is closed after a short write too. *location is set
    // only once everything has succeeded, to the file's length in bytes.
    if (_lclose(file) != 0 || !ok) return 12;
    *location = static_cast<DWORD>(bytes.size());
    return 0;
}

WORD CGIFexit() {
    // A forced status does not stop the cleanup below. Typefaces a test added, forced statuses and
    // call counts outlive the exit.
    const WORD status = enter("CGIFexit");
    state().configured = false;
    state().current = -1;
    state().library.clear();
    return status;
}

const module::Export kExports[] = {
    {1, "CGIFinit", module::proc(&CGIFinit)},         {2, "CGIFconfig", module::proc(&CGIFconfig)},
    {3, "CGIFfund", module::proc(&CGIFfund)},         {4, "CGIFenter", module::proc(&CGIFenter)},
    {5, "CGIFfont", module::proc(&CGIFfont)},         {6, "CGIFsegments", module::proc(&CGIFsegments)},
    {7, "CGIFwidth", module::proc(&CGIFwidth)},       {8, "CGIFpcleo", module::proc(&CGIFpcleo)},
    {9, "CGIFexit", module::proc(&CGIFexit)},
};
const module::CodeDescriptor kCode{.link = "PCLEO", .kind = module::CodeKind::Library, .exports = kExports};
module::CodeRegistration registration(kCode);

}  // namespace

void add_typeface(LONG number, Typeface typeface) { state().typefaces[number] = std::move(typeface); }

void fail_entry(const std::string& entry, WORD status) {
    // Zero is what enter returns for no failure, so the entry is erased rather than stored.
    if (status == 0) state().failures.erase(entry);
    else state().failures[entry] = status;
}

int calls(const std::string& entry) {
    const auto it = state().calls.find(entry);
    return it == state().calls.end() ? 0 : it->second;
}

const Config& last_config() { return state().config; }
const std::vector<BYTE>& last_font_context() { return state().context; }

// Typeface 12 with code 0x5538 gives "KIT SCALABLE FONT 12 8U" and a line break.
std::vector<BYTE> font_file_bytes(LONG typeface, WORD code) {
    // The stand-in's own form: a mark, the typeface number and the code.
    std::string text = "KIT SCALABLE FONT " + std::to_string(typeface) + " " + static_cast<char>(code & 0xFF) +
                       static_cast<char>(code >> 8) + "\r\n";
    return std::vector<BYTE>(text.begin(), text.end());
}

}  // namespace win::pcleo
