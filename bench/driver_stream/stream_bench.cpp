// Throughput of the driver's output stream into a spooler that discards,
// against a plain memcpy of the same bytes into a buffer of the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "driver/core/pdevice.h"
#include "driver/core/stream.h"

namespace {

using namespace morvexa;

// Returns the whole count, so the stream sees a complete write and takes no error or partial-write
// path. DoNotOptimize keeps the data pointer in use, since nothing else reads the bytes.
std::int16_t Discard(std::int16_t, const BYTE* data, WORD count) {
    benchmark::DoNotOptimize(data);
    return static_cast<std::int16_t>(count);
}
void NoHeader(PDEVICE*) {}

std::unique_ptr<PDEVICE> Device() {
    // The hooks are set by a free function and not on the device, so a benchmark that calls
    // Device() has to end with ResetStreamHooks(), or the next one would start with these hooks in
    // place.
    SetStreamHooks({&NoHeader, &Discard, nullptr, nullptr});
    auto p = std::make_unique<PDEVICE>();
    p->wMagic = kMagicPortrait;
    p->stream.wOutStatus = 1;
    p->job.bJobFlags = kJobPageHeaderSent;
    // Both coordinates start at a position that neither cursor benchmark asks for first (200, 100
    // and 1, 1).
    p->stream.xCursor = p->stream.yCursor = -1;
    return p;
}

void BM_PutBytes(benchmark::State& state) {
    auto pdev = Device();
    const std::vector<BYTE> bytes(static_cast<std::size_t>(state.range(0)), 0x55);
    for (auto _ : state) benchmark::DoNotOptimize(PutBytes(pdev.get(), bytes.data(), static_cast<WORD>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
    ResetStreamHooks();
}
BENCHMARK(BM_PutBytes)->Arg(1)->Arg(8)->Arg(64)->Arg(1000)->Arg(5000);

// The floor: the same bytes copied into a 2,048-byte buffer, emptied when full.
void BM_Memcpy(benchmark::State& state) {
    static BYTE buf[kOutBufSize];
    std::size_t used = 0;
    const std::vector<BYTE> bytes(static_cast<std::size_t>(state.range(0)), 0x55);
    for (auto _ : state) {
        std::size_t left = bytes.size();
        const BYTE* p = bytes.data();
        while (left != 0) {
            // The wrap comes before n is computed, so n is at least 1 and the loop ends. As used
            // outlives the iteration, copies start at shifting offsets: with 1,000 bytes the third
            // round copies 48 to fill the buffer, then 952 from its start.
            if (used == sizeof buf) used = 0;
            const std::size_t n = std::min(left, sizeof buf - used);
            std::memcpy(buf + used, p, n);
            used += n;
            p += n;
            left -= n;
        }
        benchmark::DoNotOptimize(buf);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(8)->Arg(64)->Arg(1000)->Arg(5000);

void BM_SendEscape(benchmark::State& state) {
    auto pdev = Device();
    std::int16_t n = 0;
    // The number grows each round, so the count of digits to format varies.
    for (auto _ : state) benchmark::DoNotOptimize(SendEscape(pdev.get(), '*', 'p', 'X', n++));
    state.SetItemsProcessed(state.iterations());
    ResetStreamHooks();
}
BENCHMARK(BM_SendEscape);

void BM_MoveCursorHit(benchmark::State& state) {
    auto pdev = Device();
    // Asks for the position once before timing, so that each timed call repeats the previous
    // request. MAKELONG puts x in the low word and y in the high word: 0x006400C8.
    MoveCursor(pdev.get(), static_cast<LONG>(win::MAKELONG(200, 100)));
    for (auto _ : state) benchmark::DoNotOptimize(MoveCursor(pdev.get(), static_cast<LONG>(win::MAKELONG(200, 100))));
    state.SetItemsProcessed(state.iterations());
    ResetStreamHooks();
}
BENCHMARK(BM_MoveCursorHit);

void BM_MoveCursorMiss(benchmark::State& state) {
    auto pdev = Device();
    WORD x = 0;
    for (auto _ : state) {
        // Stepping before the call makes the first request (1, 1), and both coordinates differ
        // from the previous round even when the WORD wraps from 65,535 to 0.
        ++x;
        benchmark::DoNotOptimize(MoveCursor(pdev.get(), static_cast<LONG>(win::MAKELONG(x, x))));
    }
    state.SetItemsProcessed(state.iterations());
    ResetStreamHooks();
}
BENCHMARK(BM_MoveCursorMiss);

}  // namespace
