// LZ expansion: the decoder state of every LZ handle lives in a global block
// of its own (so a failed allocation shows as LZERROR_GLOBALLOC, as the
// callers expect), with the ring and an input buffer. Seeks are lazy: they
// only move the wanted position; the next read decodes up to it, restarting
// from the first compressed byte when it lies behind what was decoded.
#include "platform/lzexpand/lzexpand.h"

#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/module/registry.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace win {
namespace {

constexpr BYTE kMagic[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
constexpr BYTE kMethodA = 0x41;
constexpr DWORD kHeaderBytes = 14;
constexpr std::size_t kRingBytes = 4096;
constexpr WORD kRingMask = kRingBytes - 1;
constexpr WORD kRingStart = kRingBytes - 16;
constexpr BYTE kRingFill = 0x20;
constexpr std::size_t kMaxOpen = files::kLzHandleCount;

// The memory comes from GlobalAlloc and is cast to this type, so no constructor or default
// initializer runs: a new field needs a value in new_state or restart, or must be right as zero.
// in_pos never passes in_len, and produced never passes length.
struct LzState {
    HFILE file;
    DWORD length;    // expanded length from the header
    DWORD produced;  // expanded bytes decoded so far
    DWORD wanted;    // the caller's position
    WORD ring_pos;
    WORD match_src;
    WORD match_left;  // bytes of the current match still to copy
    BYTE control;
    BYTE control_bits;  // items of the control byte not yet used
    bool failed;        // the input ended before the stated length
    // Unlike failed, this is cleared by restart, because decoding again from the start reads the
    // file again.
    bool input_end;
    std::uint32_t in_pos;
    std::uint32_t in_len;
    BYTE ring[kRingBytes];
    BYTE in[4096];
};

// block and state are set and cleared together; a null state marks the slot as free.
struct Slot {
    HGLOBAL block = 0;
    LzState* state = nullptr;
};

struct LzTable {
    std::array<Slot, kMaxOpen> slots{};
};

LzTable& table() {
    static LzTable t;
    return t;
}

// The layer's reset frees every global block, so only the table goes.
void reset_table() { table() = LzTable{}; }
ResetRegistration reset_registration(&reset_table);

// The slot index is the handle less the first LZ handle, so 403 is slot 3. Handles outside the
// range and free slots both give null, which is how the other functions tell a plain handle from
// an LZ one.
LzState* state_of(HFILE file) {
    if (file < files::kLzFirstHandle || file >= files::kLzFirstHandle + static_cast<HFILE>(kMaxOpen)) return nullptr;
    return table().slots[static_cast<std::size_t>(file - files::kLzFirstHandle)].state;
}

// Puts the decoder back at the first compressed byte but leaves wanted alone, so decode can then
// run forward to it. The ring is refilled because an early match may copy from positions not yet
// written. control and match_src need no reset: with their counters at 0 they are loaded before
// they are used. failed is not cleared, so an error lasts as long as the state.
void restart(LzState& s) {
    std::memset(s.ring, kRingFill, sizeof s.ring);
    s.ring_pos = kRingStart;
    s.produced = 0;
    s.match_left = 0;
    s.control_bits = 0;
    s.in_pos = s.in_len = 0;
    s.input_end = false;
    if (_llseek(s.file, kHeaderBytes, 0) != static_cast<LONG>(kHeaderBytes)) s.failed = true;
}

// Returns 0 to 255, or -1 at the end, hence the int. A read that fails or gives nothing sets
// input_end, so later calls return -1 without touching the file.
int next_input(LzState& s) {
    if (s.in_pos == s.in_len) {
        if (s.input_end) return -1;
        const std::int64_t n = files::read(s.file, s.in, sizeof s.in);
        if (n <= 0) {
            s.input_end = true;
            return -1;
        }
        s.in_len = static_cast<std::uint32_t>(n);
        s.in_pos = 0;
    }
    return s.in[s.in_pos++];
}

// The next expanded byte, or -1 when the compressed bytes ran out.
int next_output(LzState& s) {
    BYTE b;
    for (;;) {
        if (s.match_left != 0) {
            // Byte by byte: a match may overlap the bytes it is producing.
            b = s.ring[s.match_src];
            s.match_src = (s.match_src + 1) & kRingMask;
            --s.match_left;
            break;
        }
        if (s.control_bits == 0) {
            const int c = next_input(s);
            if (c < 0) return -1;
            s.control = static_cast<BYTE>(c);
            s.control_bits = 8;
        }
        const bool literal = (s.control & 1) != 0;
        s.control >>= 1;
        --s.control_bits;
        if (literal) {
            const int c = next_input(s);
            if (c < 0) return -1;
            b = static_cast<BYTE>(c);
            break;
        }
        const int b0 = next_input(s);
        const int b1 = b0 < 0 ? -1 : next_input(s);
        if (b1 < 0) return -1;
        // For b0 = F0h and b1 = F2h the source is F0h | F00h = FF0h (4080) and the length 2 + 3 =
        // 5. A length is thus 3 to 18, and the source at most 4095, inside the ring.
        s.match_src = static_cast<WORD>(b0 | ((b1 & 0xF0) << 4));
        s.match_left = static_cast<WORD>((b1 & 0x0F) + 3);
    }
    // Literals and copied bytes both enter the ring. A match whose source is one behind ring_pos
    // therefore repeats the last byte, each copy reading the one just stored here.
    s.ring[s.ring_pos] = b;
    s.ring_pos = (s.ring_pos + 1) & kRingMask;
    ++s.produced;
    return b;
}

// Up to `count` bytes at the wanted position; LZERROR_READ once the input
// has ended short (and from then on).
std::int32_t decode(LzState& s, BYTE* out, std::uint32_t count) {
    if (s.failed) return LZERROR_READ;
    // A position behind produced costs a full restart: with produced at 5000 and wanted at 100,
    // 100 bytes are decoded and dropped before the first one is returned. A position ahead just
    // drops the bytes between.
    if (s.wanted < s.produced) restart(s);
    while (!s.failed && s.produced < s.wanted) {
        if (next_output(s) < 0) s.failed = true;
    }
    if (s.failed) return LZERROR_READ;
    // LZSeek keeps wanted within length, so produced is at most length here and the subtraction
    // cannot wrap. At the end n is 0, which copy_out and lz::expand_file take as end of file.
    const std::uint32_t n = std::min<std::uint32_t>(count, s.length - s.produced);
    for (std::uint32_t i = 0; i < n; ++i) {
        const int c = next_output(s);
        if (c < 0) {
            s.failed = true;
            return LZERROR_READ;
        }
        out[i] = static_cast<BYTE>(c);
    }
    s.wanted = s.produced;
    return static_cast<std::int32_t>(n);
}

enum class Probe { Plain, Compressed, UnknownMethod, ReadError };

// Reads the header at the file's position; a plain file goes back to 0.
Probe probe(HFILE file, DWORD* length) {
    BYTE header[kHeaderBytes];
    const std::int64_t n = files::read(file, header, kHeaderBytes);
    if (n < 0) return Probe::ReadError;
    if (n < static_cast<std::int64_t>(kHeaderBytes) || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        _llseek(file, 0, 0);
        return Probe::Plain;
    }
    // *length is set only for Compressed. It is stored low byte first: 00 10 00 00 in bytes 10 to
    // 13 means 4096.
    if (header[8] != kMethodA) return Probe::UnknownMethod;
    *length = static_cast<DWORD>(header[10]) | static_cast<DWORD>(header[11]) << 8 |
              static_cast<DWORD>(header[12]) << 16 | static_cast<DWORD>(header[13]) << 24;
    return Probe::Compressed;
}

// A decoder state in a locked global block; 0 with *error set on failure.
HGLOBAL new_state(HFILE file, DWORD length, LzState** out, INT16* error) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(LzState));
    if (block == 0) {
        *error = LZERROR_GLOBALLOC;
        return 0;
    }
    // The block stays locked until free_state, because the slot or LZCopy goes on using the raw
    // pointer.
    auto* s = static_cast<LzState*>(GlobalLock(block));
    if (s == nullptr) {
        GlobalFree(block);
        *error = LZERROR_GLOBLOCK;
        return 0;
    }
    s->file = file;
    s->length = length;
    s->wanted = 0;
    s->failed = false;
    // Needs file set, for its seek, and must follow failed = false, which would otherwise wipe a
    // seek error. Such an error does not make new_state fail; the first decode reports it as
    // LZERROR_READ.
    restart(*s);
    *out = s;
    return block;
}

void free_state(HGLOBAL block) {
    GlobalUnlock(block);
    GlobalFree(block);
}

// Moving by 0 from the current position tests the handle without changing where it stands.
bool plain_handle_ok(HFILE file) { return file >= 0 && !lz::is_lz_handle(file) && _llseek(file, 0, 1) >= 0; }

// Copies from the current position to the end, through the decoder when s is given and straight
// from source otherwise. An error part way leaves the blocks already written in dest.
LONG copy_out(LzState* s, HFILE source, HFILE dest) {
    BYTE buffer[4096];
    LONG total = 0;
    for (;;) {
        std::int64_t n;
        if (s != nullptr) {
            n = decode(*s, buffer, sizeof buffer);
        } else {
            n = files::read(source, buffer, sizeof buffer);
            if (n < 0) n = LZERROR_READ;
        }
        if (n < 0) return static_cast<LONG>(n);
        if (n == 0) return total;
        const std::int64_t w = files::write(dest, buffer, static_cast<std::uint32_t>(n));
        if (w != n) return LZERROR_WRITE;
        if (total > 0x7FFFFFFF - n) return LZERROR_WRITE;
        total += static_cast<LONG>(n);
    }
}

}  // namespace

bool lz::is_lz_handle(HFILE file) { return state_of(file) != nullptr; }

// On each error path the file stays open and belongs to the caller; LZOpenFile and lz::expand_file
// close it themselves.
HFILE LZInit(HFILE file) {
    if (!plain_handle_ok(file)) return LZERROR_BADINHANDLE;
    DWORD length = 0;
    switch (probe(file, &length)) {
        case Probe::Plain: return file;
        case Probe::UnknownMethod: return LZERROR_UNKNOWNALG;
        case Probe::ReadError: return LZERROR_READ;
        case Probe::Compressed: break;
    }
    auto& slots = table().slots;
    const auto free_slot = std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return s.state == nullptr; });
    if (free_slot == slots.end()) return LZERROR_GLOBALLOC;
    INT16 error = 0;
    LzState* s = nullptr;
    const HGLOBAL block = new_state(file, length, &s, &error);
    if (block == 0) return error;
    *free_slot = Slot{block, s};
    return static_cast<HFILE>(files::kLzFirstHandle + (free_slot - slots.begin()));
}

HFILE LZOpenFile(LPCSTR name, OFSTRUCT* of, UINT16 style) {
    const HFILE file = OpenFile(name, of, style);
    if (file == HFILE_ERROR) return LZERROR_BADINHANDLE;
    const bool reading = (style & 0x0003) == OF_READ && (style & (OF_CREATE | OF_EXIST | OF_DELETE | OF_PARSE)) == 0;
    if (!reading) return file;
    const HFILE lz = LZInit(file);
    if (lz < 0) _lclose(file);
    return lz;
}

std::int32_t lz::read(HFILE file, void* buffer, std::uint32_t count) {
    if (LzState* s = state_of(file)) return decode(*s, static_cast<BYTE*>(buffer), count);
    if (!plain_handle_ok(file)) return LZERROR_BADINHANDLE;
    const std::int64_t n = files::read(file, buffer, count);
    return n < 0 ? LZERROR_READ : static_cast<std::int32_t>(n);
}

LONG LZSeek(HFILE file, LONG offset, INT16 origin) {
    LzState* s = state_of(file);
    if (s == nullptr) {
        if (!plain_handle_ok(file)) return LZERROR_BADINHANDLE;
        if (origin < 0 || origin > 2) return LZERROR_BADVALUE;
        const LONG pos = _llseek(file, offset, origin);
        return pos < 0 ? LZERROR_BADVALUE : pos;
    }
    std::int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = s->wanted; break;
        case 2: base = s->length; break;
        default: return LZERROR_BADVALUE;
    }
    // Worked in 64 bits, since a DWORD base plus a signed offset can leave both 32-bit ranges.
    // With length 1000, origin 2 and offset -100 the position is 900; 1000 itself is allowed, and
    // the next read then gives 0 bytes.
    const std::int64_t pos = base + offset;
    if (pos < 0 || pos > static_cast<std::int64_t>(s->length) || pos > 0x7FFFFFFF) return LZERROR_BADVALUE;
    s->wanted = static_cast<DWORD>(pos);
    return static_cast<LONG>(pos);
}

LONG LZCopy(HFILE source, HFILE dest) {
    if (lz::is_lz_handle(dest) || !plain_handle_ok(dest)) return LZERROR_BADOUTHANDLE;
    // An open LZ source is copied from its wanted position, not from the start.
    if (LzState* s = state_of(source)) return copy_out(s, source, dest);
    if (!plain_handle_ok(source)) return LZERROR_BADINHANDLE;
    DWORD length = 0;
    switch (probe(source, &length)) {
        case Probe::Plain: return copy_out(nullptr, source, dest);
        case Probe::UnknownMethod: return LZERROR_UNKNOWNALG;
        case Probe::ReadError: return LZERROR_READ;
        case Probe::Compressed: break;
    }
    // A private state: the caller keeps its plain handle and closes it itself.
    INT16 error = 0;
    LzState* s = nullptr;
    const HGLOBAL block = new_state(source, length, &s, &error);
    if (block == 0) return error;
    const LONG result = copy_out(s, source, dest);
    free_state(block);
    return result;
}

void LZClose(HFILE file) {
    if (state_of(file) == nullptr) {
        _lclose(file);
        return;
    }
    Slot& slot = table().slots[static_cast<std::size_t>(file - files::kLzFirstHandle)];
    // Fetched first because free_state releases the memory that holds it.
    const HFILE owned = slot.state->file;
    free_state(slot.block);
    slot = Slot{};
    _lclose(owned);
}

bool lz::expand_file(const char* dos_path, std::vector<BYTE>& bytes) {
    bytes.clear();
    const HFILE file = _lopen(dos_path, READ);
    if (file == HFILE_ERROR) return false;
    // For a plain file h is file itself, so the loop and LZClose below serve both kinds.
    const HFILE h = LZInit(file);
    if (h < 0) {
        _lclose(file);
        return false;
    }
    BYTE buffer[4096];
    bool ok = true;
    for (;;) {
        const std::int32_t n = read(h, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    LZClose(h);
    if (!ok) bytes.clear();
    return ok;
}

namespace {

const module::Export kExports[] = {
    {1, "LZInit", module::proc(&LZInit), lzexpand_sig::LZInit},
    {2, "LZOpenFile", module::proc(&LZOpenFile), lzexpand_sig::LZOpenFile},
    {3, "LZRead", module::proc(&face16::LZRead), lzexpand_sig::LZRead},
    {4, "LZSeek", module::proc(&LZSeek), lzexpand_sig::LZSeek},
    {5, "LZCopy", module::proc(&LZCopy), lzexpand_sig::LZCopy},
    {6, "LZClose", module::proc(&LZClose), lzexpand_sig::LZClose},
};
const module::CodeDescriptor kCode{.link = "LZEXPAND", .kind = module::CodeKind::Library, .exports = kExports};
// Constructed during static initialization, after kExports and kCode because they are defined
// earlier in this file.
module::CodeRegistration registration(kCode);

}  // namespace
}  // namespace win
