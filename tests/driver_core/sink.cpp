/*
 * Records what the driver's stream sends, in place of a real spooler and copies file. InstallSink
 * starts a fresh shared record and points the stream hooks at the recorders here, so it must run
 * before the code under test. Each recorder logs the bytes it accepts and can answer from a
 * script, which lets a test stage short writes and errors. Devices from NewDevice live until the
 * next InstallSink.
 */
#include "tests/driver_core/sink.h"

#include <memory>

namespace morvexa::test {

namespace {

Sink gSink;
std::vector<std::unique_ptr<PDEVICE>> gDevices;

// The number of writes logged so far is the index into the script, so even a refused write must
// add an entry, an empty one. A script value of 10 against 3000 bytes logs 10 and returns 10; a
// negative value logs nothing and is returned as the error.
std::int16_t RecordSpool(std::int16_t, const BYTE* data, WORD count) {
    auto& s = gSink;
    const std::size_t k = s.spoolWrites.size();
    std::int32_t took = count;
    if (k < s.spoolScript.size() && s.spoolScript[k] != kTakeAll) took = s.spoolScript[k];
    const std::int32_t kept = took < count ? took : count;
    if (kept > 0) s.spoolWrites.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(kept));
    else s.spoolWrites.emplace_back();
    return static_cast<std::int16_t>(took);
}

win::UINT RecordFile(HFILE, const BYTE* data, win::UINT count) {
    auto& s = gSink;
    const std::size_t k = s.fileWrites.size();
    std::int32_t took = static_cast<std::int32_t>(count);
    if (k < s.fileScript.size() && s.fileScript[k] != kTakeAll) took = s.fileScript[k];
    const std::int32_t kept = took < static_cast<std::int32_t>(count) ? took : static_cast<std::int32_t>(count);
    if (kept > 0) s.fileWrites.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(kept));
    else s.fileWrites.emplace_back();
    // The result is unsigned, so any negative script value is reported as 0xFFFF, the failure
    // result of a 16-bit file write.
    return took < 0 ? 0xFFFF : static_cast<win::UINT>(took);
}

void MarkerHeader(PDEVICE* pdev) {
    ++gSink.headers;
    // The marker goes through PutBytes like real output, so its place among the other bytes shows
    // when the header was sent.
    PutBytes(pdev, gSink.headerBytes.data(), static_cast<WORD>(gSink.headerBytes.size()));
}

void CountFileError(PDEVICE*) { ++gSink.fileErrors; }

}  // namespace

Sink& TheSink() { return gSink; }

Sink& InstallSink() {
    gSink = Sink{};
    gDevices.clear();
    SetStreamHooks({&MarkerHeader, &RecordSpool, &RecordFile, &CountFileError});
    return gSink;
}

std::string Spooled() {
    std::string all;
    for (const auto& w : gSink.spoolWrites) all += w;
    return all;
}

std::string Buffered(const PDEVICE& pdev) {
    return std::string(reinterpret_cast<const char*>(pdev.stream.outBuf), pdev.stream.cbOutBuf);
}

PDEVICE* NewDevice() {
    // Each device has its own allocation, so earlier pointers stay good when the vector grows.
    gDevices.push_back(std::make_unique<PDEVICE>());
    PDEVICE* p = gDevices.back().get();
    p->wMagic = kMagicPortrait;
    p->stream.hJob = 7;
    p->stream.wOutStatus = 1;
    p->stream.xCursor = -1;
    p->stream.yCursor = -1;
    return p;
}

std::string CursorBytes(std::int16_t x, std::int16_t y, std::int16_t cacheX, std::int16_t cacheY) {
    PDEVICE scratch{};
    scratch.wMagic = kMagicPortrait;
    scratch.stream.hJob = 7;
    scratch.stream.wOutStatus = 1;
    // With the header marked as sent, the cursor bytes are not preceded by a page header.
    scratch.job.bJobFlags = kJobPageHeaderSent;
    scratch.stream.xCursor = cacheX;
    scratch.stream.yCursor = cacheY;
    // The point is packed with y in the low word and x in the high word. The bytes are then read
    // straight from the scratch device's buffer.
    MoveCursor(&scratch, static_cast<LONG>(win::MAKELONG(static_cast<WORD>(y), static_cast<WORD>(x))));
    return Buffered(scratch);
}

}  // namespace morvexa::test
