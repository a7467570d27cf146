// The output stream of MORVEXA and its PCL command builders.
//
// Every byte the driver sends to the printer goes through PutBytes on the
// context's PDEVICE. The stream
//   - brings the page header (and, once per job, the PJL job header) in front of
//     the first byte of every page: PutBytes calls SendPageHeader when bit 3 of
//     PDEVICE.bJobFlags is clear, with the wanted language set to PCL meanwhile;
//   - switches the printer between PCL and HP-GL/2 (ESC%0A, ESC%1A, ESC%0B,
//     ESC%1B; digit 1 when PDEVICE.wKeepPosition is set) whenever
//     PDEVICE.bWantLanguage differs from PDEVICE.bCurLanguage;
//   - collects bytes in PDEVICE.outBuf (2,048 bytes) and hands each full buffer
//     to the spool job (WriteSpool on PDEVICE.hJob), or to the copies file
//     PDEVICE.hCopyFile while PDEVICE.bCopyMethod is not 0;
//   - latches the first failure: PDEVICE.wOutStatus is 0 between jobs, 1 while
//     healthy (STARTDOC sets it), otherwise the failing write's result (the
//     spooler's negative code, or -1 for a short write). While it is not 1,
//     every write returns -1 and nothing more reaches the spooler.
//
// Writers:
//   PutBytes(pdev, p, n)  -> 0 taken, -1 the stream has failed. n = 0 only
//                            forces the header and a pending language switch
//                            and returns 1, also on a failed stream; callers
//                            that need the state read PDEVICE.wOutStatus.
//   AppendBytes(pdev, p, n) -> 0 / -1: the buffer alone, no header and no
//                            language switch (the stream itself and PASSTHROUGH).
//   FlushBytes(pdev)      -> the count the last write took; 0 when the buffer was
//                            empty or the stream is not healthy; negative when
//                            the spooler refused.
//
// Builders compose one command in a small stack buffer, make exactly one
// PutBytes call and return its result. c1 is the parameter character, c2 the
// group character, c3 to c5 the terminating letters; numbers are decimal text
// (numtext.h):
//   SendEscape(pdev, '*', 'p', 'X', 120)            ESC*p120X
//   SendEscapeUnsigned(...)                         n as unsigned 16-bit
//   SendEscapeSigned(pdev, '&', 'a', 'H', 30)       ESC&a+30H (relative moves)
//   SendEscapePadded(pdev, '&', 'l', 'X', 7)        ESC&l007X (last three digits)
//   SendEscapeTwo(pdev, '*', 'p', 'x', 'Y', 100, 200)   ESC*p100x200Y
//   SendEscapeThree(..., x, y, z)                   ESC c1 c2 x c3 y c4 z c5
//   SendEscapeLong(..., x, y)                       as Two with y signed 32-bit
//   SendNumberTerm(pdev, 'W', 42)                   42W (tail of a combined command)
//
// Cursor cache (PDEVICE.xCursor / yCursor, -1 = unknown, reset at every page
// start): SetCursorX, SetCursorY and MoveCursor send nothing for a position
// already sent and return 0 then; PDEVICE.bNoCursorOut updates the cache
// without sending anything.
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"
#include "platform/kernel/types.h"

namespace morvexa {

// ---- writers ----
std::int16_t PutBytes(PDEVICE* pdev, const void* bytes, WORD count);
std::int16_t AppendBytes(PDEVICE* pdev, const void* bytes, WORD count);
std::int16_t FlushBytes(PDEVICE* pdev);

// ---- PCL builders ----
std::int16_t SendEscape(PDEVICE* pdev, char c1, char c2, char c3, std::int16_t n);
std::int16_t SendEscapeUnsigned(PDEVICE* pdev, char c1, char c2, char c3, std::uint16_t n);
std::int16_t SendEscapeSigned(PDEVICE* pdev, char c1, char c2, char c3, std::int16_t n);
// Exactly three digits: the last three of "00" followed by n (7 -> 007,
// 1234 -> 234). Callers clamp to 0-999; a negative n gives 000.
std::int16_t SendEscapePadded(PDEVICE* pdev, char c1, char c2, char c3, std::int16_t n);
std::int16_t SendEscapeTwo(PDEVICE* pdev, char c1, char c2, char c3, char c4, std::int16_t x, std::int16_t y);
std::int16_t SendEscapeThree(PDEVICE* pdev, char c1, char c2, char c3, char c4, char c5, std::int16_t x,
                             std::int16_t y, std::int16_t z);
std::int16_t SendEscapeLong(PDEVICE* pdev, char c1, char c2, char c3, char c4, std::int16_t x, std::int32_t y);
std::int16_t SendNumberTerm(PDEVICE* pdev, char t, std::int16_t n);

// Room every Format* buffer must have.
constexpr int kEscapeMax = 32;
// Writes ESC c1 c2 n c3 and a NUL; returns the length without the NUL.
std::int16_t FormatEscape(char* buffer, char c1, char c2, char c3, std::int16_t n);
// Writes the font size command ESC(s<height>V (flags bit 0 set: the height h
// dots at r dpi rounded to a quarter point) or ESC(s<pitch>H (bit 0 clear:
// r x 100 / ComputePitch(w1, w2, h, r), 0 for a zero pitch), both in
// hundredths text, and a NUL; returns the length without the NUL.
std::int16_t FormatFontSizeEscape(char* buffer, WORD flags, std::int16_t h, std::int16_t r, std::int16_t w1,
                                  std::int16_t w2);

// Keeps the printer's position across language switches while it lives
// (PDEVICE.wKeepPosition set, the old value put back).
struct KeepPosition {
    PDEVICE* pdev;
    std::int16_t old;
    explicit KeepPosition(PDEVICE* p) : pdev(p), old(p->stream.wKeepPosition) { p->stream.wKeepPosition = 1; }
    ~KeepPosition() { pdev->stream.wKeepPosition = old; }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;
};

// ---- cursor cache ----
std::int16_t SetCursorX(PDEVICE* pdev, std::int16_t x);
std::int16_t SetCursorY(PDEVICE* pdev, std::int16_t y);
// position: x in the high word, y in the low word (both signed 16-bit).
std::int16_t MoveCursor(PDEVICE* pdev, LONG position);

// ---- what the stream calls outside itself ----
// The stream reaches the job's page header, the spooler and the copies file
// through this table. Production runs with the defaults (ResetStreamHooks);
// tests put a recording sink or a marker header in. Null members keep the
// current entry.
struct StreamHooks {
    void (*pageHeader)(PDEVICE* pdev);                                   // SendPageHeader
    std::int16_t (*writeSpool)(std::int16_t job, const BYTE* data, WORD count);  // the spooler's WriteSpool
    win::UINT (*writeCopyFile)(HFILE file, const BYTE* data, win::UINT count);  // _lwrite
    void (*reportCopyFileError)(PDEVICE* pdev);                          // ReportSpoolFileError
};
void SetStreamHooks(const StreamHooks& hooks);
void ResetStreamHooks();

}  // namespace morvexa
