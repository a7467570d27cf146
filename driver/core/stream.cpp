#include "driver/core/stream.h"

#include "driver/core/farmem.h"
#include "driver/core/jobhooks.h"
#include "driver/core/layer.h"
#include "driver/core/numtext.h"
#include "platform/kernel/files.h"
#include "platform/kernel/reset.h"

namespace morvexa {

namespace {

constexpr char ESC = 0x1B;

std::int16_t SpoolWrite(std::int16_t job, const BYTE* data, WORD count) {
    return layer::WriteSpool(job, reinterpret_cast<const char*>(data), count);
}
win::UINT FileWrite(HFILE file, const BYTE* data, win::UINT count) { return win::_lwrite(file, data, count); }

constexpr StreamHooks kDefaultHooks = {
    &SendPageHeader,
    &SpoolWrite,
    &FileWrite,
    &ReportSpoolFileError,
};

// Only the seams live here; the stream's state is all in the PDEVICE.
StreamHooks gHooks = kDefaultHooks;

const win::ResetRegistration kResetHooks(&ResetStreamHooks);

// A command under construction. Sized for the longest builder with three
// 16-bit numbers (ESC c1 c2 -32768 c3 -32768 c4 -32768 c5 is 24 bytes) plus a
// leading ESC*p0Y of the cursor moves.
struct Command {
    char text[kEscapeMax];
    int len = 0;

    void Put(char c) { text[len++] = c; }
    void Esc(char c1, char c2) {
        Put(ESC);
        Put(c1);
        Put(c2);
    }
    void Int(std::int16_t n) { len += IntToText(n, text + len); }
    void UInt(std::uint16_t n) { len += UIntToText(n, text + len); }
    void Long(std::int32_t n) { len += LongToText(n, text + len); }
    std::int16_t Send(PDEVICE* pdev) const { return PutBytes(pdev, text, static_cast<WORD>(len)); }
};
static_assert(3 + 3 * 6 + 3 <= kEscapeMax, "SendEscapeThree fits");
static_assert(4 + 3 + 6 + 1 + 6 + 1 <= kEscapeMax, "MoveCursor with its ESC*p0Y fits");

// Stores a failed write's result: the spooler's own negative code, or -1 for
// a short write. A short count must not be stored as is: 1 would read as a
// healthy stream and 0 as "no job", while the rest of the buffer is lost.
void LatchFailure(PDEVICE* pdev, std::int16_t result) { pdev->stream.wOutStatus = result < 0 ? result : -1; }

}  // namespace

void SetStreamHooks(const StreamHooks& hooks) {
    if (hooks.pageHeader) gHooks.pageHeader = hooks.pageHeader;
    if (hooks.writeSpool) gHooks.writeSpool = hooks.writeSpool;
    if (hooks.writeCopyFile) gHooks.writeCopyFile = hooks.writeCopyFile;
    if (hooks.reportCopyFileError) gHooks.reportCopyFileError = hooks.reportCopyFileError;
}

void ResetStreamHooks() { gHooks = kDefaultHooks; }

std::int16_t PutBytes(PDEVICE* pdev, const void* bytes, WORD count) {
    // No job open (or the stream has failed): nothing may mark the page
    // header as sent or the printer's language as switched, or the next job
    // would start without its header.
    if (pdev->stream.wOutStatus != 1) return -1;
    if ((pdev->job.bJobFlags & kJobPageHeaderSent) == 0) {
        // The bit is set first: the header writes through PutBytes too and
        // must not bring itself in again. It is always PCL, whatever the next
        // bytes of the page need.
        pdev->job.bJobFlags |= kJobPageHeaderSent;
        const BYTE wanted = pdev->stream.bWantLanguage;
        pdev->stream.bWantLanguage = kLangPcl;
        gHooks.pageHeader(pdev);
        pdev->stream.bWantLanguage = wanted;
    }
    if (pdev->stream.bWantLanguage != pdev->stream.bCurLanguage) {
        const char sw[4] = {ESC, '%', pdev->stream.wKeepPosition != 0 ? '1' : '0',
                            pdev->stream.bWantLanguage == kLangHpgl2 ? 'B' : 'A'};
        AppendBytes(pdev, sw, sizeof sw);
        pdev->stream.bCurLanguage = pdev->stream.bWantLanguage;
    }
    if (count == 0) return 1;
    return AppendBytes(pdev, bytes, count);
}

std::int16_t AppendBytes(PDEVICE* pdev, const void* bytes, WORD count) {
    if (pdev->stream.wOutStatus != 1) return -1;
    const BYTE* p = static_cast<const BYTE*>(bytes);
    WORD remaining = count;
    while (remaining != 0) {
        if (pdev->stream.cbOutBuf + remaining >= kOutBufSize) {
            // Flush before the buffer would fill up; a whole 2,048-byte chunk
            // after the flush is the only way it gets full.
            if (FlushBytes(pdev) < 0 || pdev->stream.wOutStatus != 1) return -1;
            const WORD chunk = remaining < kOutBufSize ? remaining : kOutBufSize;
            CopyMemoryFar(pdev->stream.outBuf, p, chunk);
            pdev->stream.cbOutBuf = chunk;
            p += chunk;
            remaining = static_cast<WORD>(remaining - chunk);
        } else {
            CopyMemoryFar(pdev->stream.outBuf + pdev->stream.cbOutBuf, p, remaining);
            pdev->stream.cbOutBuf = static_cast<WORD>(pdev->stream.cbOutBuf + remaining);
            remaining = 0;
        }
    }
    return 0;
}

std::int16_t FlushBytes(PDEVICE* pdev) {
    const WORD count = pdev->stream.cbOutBuf;
    if (count == 0 || pdev->stream.wOutStatus != 1) return 0;
    std::int16_t written;
    if (pdev->copy.bCopyMethod != 0) {
        const win::UINT took = gHooks.writeCopyFile(pdev->copy.hCopyFile, pdev->stream.outBuf, count);
        written = took == 0xFFFF ? -1 : static_cast<std::int16_t>(took);
        if (written > 0) pdev->copy.dwFilePos += static_cast<DWORD>(written);
        if (written != static_cast<std::int16_t>(count)) {
            LatchFailure(pdev, written);
            gHooks.reportCopyFileError(pdev);
        }
    } else {
        written = gHooks.writeSpool(pdev->stream.hJob, pdev->stream.outBuf, count);
        if (written != static_cast<std::int16_t>(count)) LatchFailure(pdev, written);
    }
    pdev->stream.cbOutBuf = 0;
    return written;
}

std::int16_t SendEscape(PDEVICE* pdev, char c1, char c2, char c3, std::int16_t n) {
    Command c;
    c.Esc(c1, c2);
    c.Int(n);
    c.Put(c3);
    return c.Send(pdev);
}

std::int16_t SendEscapeUnsigned(PDEVICE* pdev, char c1, char c2, char c3, std::uint16_t n) {
    Command c;
    c.Esc(c1, c2);
    c.UInt(n);
    c.Put(c3);
    return c.Send(pdev);
}

std::int16_t SendEscapeSigned(PDEVICE* pdev, char c1, char c2, char c3, std::int16_t n) {
    Command c;
    c.Esc(c1, c2);
    if (n >= 0) c.Put('+');
    c.Int(n);
    c.Put(c3);
    return c.Send(pdev);
}

std::int16_t SendEscapePadded(PDEVICE* pdev, char c1, char c2, char c3, std::int16_t n) {
    char digits[2 + kNumTextMax] = {'0', '0'};
    int len = 2;
    if (n > 0) len += IntToText(n, digits + 2);
    Command c;
    c.Esc(c1, c2);
    for (int i = len - 3; i < len; ++i) c.Put(n < 0 || i < 0 ? '0' : digits[i]);
    c.Put(c3);
    return c.Send(pdev);
}

// A 16-bit y formats exactly as its 32-bit value.
std::int16_t SendEscapeTwo(PDEVICE* pdev, char c1, char c2, char c3, char c4, std::int16_t x, std::int16_t y) {
    return SendEscapeLong(pdev, c1, c2, c3, c4, x, y);
}

std::int16_t SendEscapeThree(PDEVICE* pdev, char c1, char c2, char c3, char c4, char c5, std::int16_t x,
                             std::int16_t y, std::int16_t z) {
    Command c;
    c.Esc(c1, c2);
    c.Int(x);
    c.Put(c3);
    c.Int(y);
    c.Put(c4);
    c.Int(z);
    c.Put(c5);
    return c.Send(pdev);
}

std::int16_t SendEscapeLong(PDEVICE* pdev, char c1, char c2, char c3, char c4, std::int16_t x, std::int32_t y) {
    Command c;
    c.Esc(c1, c2);
    c.Int(x);
    c.Put(c3);
    c.Long(y);
    c.Put(c4);
    return c.Send(pdev);
}

std::int16_t SendNumberTerm(PDEVICE* pdev, char t, std::int16_t n) {
    Command c;
    c.Int(n);
    c.Put(t);
    return c.Send(pdev);
}

std::int16_t FormatEscape(char* buffer, char c1, char c2, char c3, std::int16_t n) {
    std::int16_t len = 0;
    buffer[len++] = ESC;
    buffer[len++] = c1;
    buffer[len++] = c2;
    len = static_cast<std::int16_t>(len + IntToText(n, buffer + len));
    buffer[len++] = c3;
    buffer[len] = '\0';
    return len;
}

std::int16_t FormatFontSizeEscape(char* buffer, WORD flags, std::int16_t h, std::int16_t r, std::int16_t w1,
                                  std::int16_t w2) {
    std::int16_t len = 0;
    buffer[len++] = ESC;
    buffer[len++] = '(';
    buffer[len++] = 's';
    char letter;
    std::int32_t value;
    if (flags & 1) {
        value = RoundToQuarter(h, r);
        letter = 'V';
    } else {
        value = MulDiv32(r, 100, ComputePitch(w1, w2, h, r));
        letter = 'H';
    }
    len = static_cast<std::int16_t>(len + HundredthsToText(value, buffer + len));
    buffer[len++] = letter;
    buffer[len] = '\0';
    return len;
}

std::int16_t SetCursorX(PDEVICE* pdev, std::int16_t x) {
    if (x == pdev->stream.xCursor) return 0;
    pdev->stream.xCursor = x;
    if (pdev->stream.bNoCursorOut) return 0;
    return SendEscape(pdev, '*', 'p', 'X', x < 0 ? std::int16_t{0} : x);
}

namespace {

// A negative y is a move up from the top: the printer takes ESC*p<y>Y as
// relative, so the cursor goes to 0 first.
void PutTopFirst(Command& c, std::int16_t y) {
    if (y >= 0) return;
    c.Esc('*', 'p');
    c.Put('0');
    c.Put('Y');
}

}  // namespace

std::int16_t SetCursorY(PDEVICE* pdev, std::int16_t y) {
    if (y == pdev->stream.yCursor) return 0;
    pdev->stream.yCursor = y;
    if (pdev->stream.bNoCursorOut) return 0;
    Command c;
    PutTopFirst(c, y);
    c.Esc('*', 'p');
    c.Int(y);
    c.Put('Y');
    return c.Send(pdev);
}

std::int16_t MoveCursor(PDEVICE* pdev, LONG position) {
    const auto x = static_cast<std::int16_t>(win::HIWORD(static_cast<DWORD>(position)));
    const auto y = static_cast<std::int16_t>(win::LOWORD(static_cast<DWORD>(position)));
    if (x == pdev->stream.xCursor) return SetCursorY(pdev, y);
    pdev->stream.xCursor = x;
    const std::int16_t xs = x < 0 ? std::int16_t{0} : x;
    if (y != pdev->stream.yCursor) {
        pdev->stream.yCursor = y;
        if (pdev->stream.bNoCursorOut) return 0;
        Command c;
        PutTopFirst(c, y);
        c.Esc('*', 'p');
        c.Int(xs);
        c.Put('x');
        c.Int(y);
        c.Put('Y');
        return c.Send(pdev);
    }
    if (pdev->stream.bNoCursorOut) return 0;
    return SendEscape(pdev, '*', 'p', 'X', xs);
}

}  // namespace morvexa
