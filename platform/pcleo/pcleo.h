// The scalable-typeface engine PCLEO.DLL as its callers see it: nine entries
// looked up by name, each returning a 16-bit status (0 success), and the
// records they take. The kit carries no engine; platform/pcleo is the
// stand-in's code (link PCLEO), serving typefaces from tables a test gives
// and answering the controls below.
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace win::pcleo {

// The configuration record CGIFconfig takes (a native record: it holds a
// pointer).
struct Config {
    WORD version;      // 750
    WORD mode;         // 2
    void* buffer;      // the work buffer
    WORD buffer_size;  // 40960
    WORD kind;         // 3
    char directory[64];          // the support directory, ending in '\' or '/'
    char directory_as_read[64];  // the same as read
};

// The font context CGIFfont takes: 48 bytes, little-endian; the typeface
// number at 0, the symbol-set code (first character in the low byte) at 44.
constexpr std::size_t kFontContextSize = 48;

using CGIFinitProc = WORD (*)();
using CGIFconfigProc = WORD (*)(const Config* config);
using CGIFfundProc = WORD (*)(WORD kind, void* buffer, DWORD size, WORD* word);
using CGIFenterProc = WORD (*)();
using CGIFfontProc = WORD (*)(const BYTE* context);
// buffer null: the segment's size (0 when absent) into *size; else the
// segment's first *size bytes.
using CGIFsegmentsProc = WORD (*)(LONG typeface, WORD code, WORD* size, BYTE* buffer);
using CGIFwidthProc = WORD (*)(WORD first, WORD last, WORD buffer_size, WORD* widths);
using CGIFpcleoProc = WORD (*)(LPCSTR path, DWORD* location);
using CGIFexitProc = WORD (*)();

// ---- the stand-in's controls (tests and the kit's runner) -------------------

// One typeface the stand-in serves: its segments by code and the widths of
// codes 0-255 in every symbol set. Typefaces no test gave are looked up in
// the screen library of the configured support directory (if.fnt and the
// .typ files the loader wrote).
struct Typeface {
    std::map<WORD, std::vector<BYTE>> segments;
    std::array<WORD, 256> widths{};
};
void add_typeface(LONG number, Typeface typeface);
// Makes an entry ("CGIFfont") answer `status` from now on (0 puts it back).
void fail_entry(const std::string& entry, WORD status);
// Calls of an entry since the last reset.
int calls(const std::string& entry);
// What the last CGIFconfig and CGIFfont were handed.
const Config& last_config();
const std::vector<BYTE>& last_font_context();
// The bytes CGIFpcleo writes for a typeface and symbol-set code.
std::vector<BYTE> font_file_bytes(LONG typeface, WORD code);

}  // namespace win::pcleo
