// LZ expansion (LZEXPAND.DLL): files compressed by the distribution-disk
// compressor (the "SZDD" form) read as their expanded bytes, and plain files
// read unchanged through the same calls.
//
// The compressed form: a 14-byte header (53 5A 44 44 88 F0 27 33, the method
// letter 'A', the original name's last character or 0, the expanded length as
// a u32), then groups of a control byte, read from its lowest bit up, and
// eight items: bit 1 one literal byte, bit 0 a two-byte match b0 b1 that
// copies (b1 & 0Fh) + 3 bytes from the absolute ring position
// b0 | (b1 & F0h) << 4. The ring is 4,096 bytes, filled with blanks, the write
// position starts at 4,080, and every output byte also goes into the ring.
//
// Handles: an LZ handle (400 to 415, at most 16 open) owns the file it was
// made from; any other handle is a plain file handle of the file layer, which
// never hands out the LZ numbers. Results below 0 are the LZERROR_ codes.
#pragma once

#include "platform/kernel/files.h"
#include "platform/kernel/types.h"

#include <cstdint>
#include <vector>

namespace win {

constexpr INT16 LZERROR_BADINHANDLE = -1;
constexpr INT16 LZERROR_BADOUTHANDLE = -2;
constexpr INT16 LZERROR_READ = -3;
constexpr INT16 LZERROR_WRITE = -4;
constexpr INT16 LZERROR_GLOBALLOC = -5;
constexpr INT16 LZERROR_GLOBLOCK = -6;
constexpr INT16 LZERROR_BADVALUE = -7;
constexpr INT16 LZERROR_UNKNOWNALG = -8;

// OpenFile; for a read style (access bits 0, none of OF_CREATE, OF_EXIST,
// OF_DELETE, OF_PARSE) the handle then goes through LZInit, and an LZInit
// error closes the file and is the result. Other styles give OpenFile's result.
HFILE LZOpenFile(LPCSTR name, OFSTRUCT* of, UINT16 style);
// Reads the header at the file's position. Not compressed (or shorter than a
// header): the file is put back at 0 and `file` itself is returned. Compressed
// with another method: LZERROR_UNKNOWNALG and the file stays the caller's.
// Otherwise a new LZ handle that owns `file`.
HFILE LZInit(HFILE file);
// Position in expanded bytes; origin 0 from the start, 1 from the current
// position, 2 from the expanded length. Outside 0..length: LZERROR_BADVALUE
// and the position is kept. A plain handle seeks with _llseek.
LONG LZSeek(HFILE file, LONG offset, INT16 origin);
// Copies from `source` (LZ or plain; a plain one is probed as LZInit does, so
// a compressed file is expanded) to `dest` with _lwrite; the bytes written or
// an LZERROR_ code. Closes neither handle.
LONG LZCopy(HFILE source, HFILE dest);
// An LZ handle frees its state and closes its file; a plain one is _lclosed.
void LZClose(HFILE file);

namespace lz {
// The work of LZRead for both faces: the bytes read (at most `count`, none
// past the expanded length) or an LZERROR_ code. A file that ends before the
// stated length gives LZERROR_READ for this and every later read.
std::int32_t read(HFILE file, void* buffer, std::uint32_t count);
// True for an open LZ handle.
bool is_lz_handle(HFILE file);
// The whole expanded file (a plain file as it is), for readers that want a
// file's bytes whether or not it is compressed. False when the file cannot be
// opened or read, or is compressed with an unknown method.
bool expand_file(const char* dos_path, std::vector<BYTE>& bytes);
}  // namespace lz

namespace face16 {
inline INT16 LZRead(HFILE file, LPVOID buffer, INT16 count) {
    if (count < 0) return LZERROR_BADVALUE;
    return static_cast<INT16>(lz::read(file, buffer, static_cast<std::uint32_t>(count)));
}
}  // namespace face16
namespace face32 {
inline INT32 LZRead(HFILE file, LPVOID buffer, INT32 count) {
    if (count < 0) return LZERROR_BADVALUE;
    return lz::read(file, buffer, static_cast<std::uint32_t>(count));
}
}  // namespace face32

// The exports of LZEXPAND.DLL (the 16-bit library, so LZRead is the 16-bit
// face's) and their signature tags, for callers that look them up by name.
using LZOpenFileProc = HFILE (*)(LPCSTR, OFSTRUCT*, UINT16);
using LZInitProc = HFILE (*)(HFILE);
using LZReadProc = INT16 (*)(HFILE, LPVOID, INT16);
using LZSeekProc = LONG (*)(HFILE, LONG, INT16);
using LZCopyProc = LONG (*)(HFILE, HFILE);
using LZCloseProc = void (*)(HFILE);
namespace lzexpand_sig {
constexpr const char* LZOpenFile = "lzexpand:LZOpenFile";
constexpr const char* LZInit = "lzexpand:LZInit";
constexpr const char* LZRead = "lzexpand:LZRead16";
constexpr const char* LZSeek = "lzexpand:LZSeek";
constexpr const char* LZCopy = "lzexpand:LZCopy";
constexpr const char* LZClose = "lzexpand:LZClose";
}  // namespace lzexpand_sig

}  // namespace win
