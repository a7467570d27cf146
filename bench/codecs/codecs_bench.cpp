// Throughput of the raster codecs on the rows of a 600-dpi A4 page (4,676 x
// 6,764 printable pixels): text-like rows (sparse strokes, long white gaps,
// each row close to the one above), photo-like rows (a noisy gradient, dithered
// where the plane is one-bit) and blank rows, separately and as a page mix.
//
// Reported per benchmark: bytes/s of input, "out/in" (coded size over input
// size) and "x_memcpy" (the coding time over the time of a memcpy of the same
// input bytes, measured in the same run). Seeds that an encoder XORs in place
// are restored between iterations with the timer paused.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "driver/graphics/codec.h"

using namespace morvexa;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWidth = 4676;             // printable pixels
constexpr std::size_t kMonoBytes = 586;          // ((w + 15) / 16) * 2
constexpr std::size_t kPlaneBytes = 585;         // (w + 7) / 8, one-bit colour planes
constexpr std::size_t kFourBitBytes = 2338;      // w four-bit pixels
constexpr std::size_t kRgbBytes = 3 * kWidth;    // 24-bit rows
constexpr int kRows = 480;                       // rows of each class per iteration
constexpr int kPageRows = 6764;                  // printable rows: a whole page

enum RowClass { kText, kPhoto, kBlank, kMix };
const char* const kClassNames[] = {"text", "photo", "blank", "mix"};

const std::uint8_t kBayer8[64] = {
    0, 32, 8, 40, 2, 34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4, 36, 14, 46, 6, 38,
    60, 28, 52, 20, 62, 30, 54, 22, 3, 35, 11, 43, 1, 33, 9, 41, 51, 19, 59, 27, 49, 17, 57, 25,
    15, 47, 7, 39, 13, 45, 5, 37, 63, 31, 55, 23, 61, 29, 53, 21};

// An 8-bit "ink" value per pixel of row y: 0 = white paper, 255 = full ink.
// Text: glyph cells in lines of 40 rows under 20-row gaps, strokes that change
// slowly from row to row. Photo: a diagonal gradient with noise.
void InkRow(RowClass cls, int y, std::mt19937& rng, std::vector<int>& ink) {
    ink.assign(kWidth, 0);
    if (cls == kBlank) return;
    if (cls == kText) {
        const int line = y % 60;
        if (line >= 40) return;
        for (std::size_t cell = 0; cell + 24 < kWidth; cell += 30) {
            const unsigned glyph = static_cast<unsigned>((cell / 30) * 2654435761u + (y / 60) * 40503u);
            if ((glyph >> 7) % 7 == 0) continue;  // word gaps
            for (int s = 0; s < 3; ++s) {
                const int x0 = static_cast<int>((glyph >> (3 * s)) % 20);
                const int len = 1 + static_cast<int>((glyph >> (5 + s)) % 4);
                if (((glyph >> (s + 11)) + line / 8) % 3 == 0) continue;
                for (int k = 0; k < len; ++k) ink[cell + x0 + k] = 255;
            }
        }
        return;
    }
    std::normal_distribution<double> noise(0.0, 18.0);
    for (std::size_t x = 0; x < kWidth; ++x) {
        const double v = 128 + 100 * std::sin((x + 2.0 * y) / 700.0) + noise(rng);
        ink[x] = std::clamp(static_cast<int>(v), 0, 255);
    }
}

RowClass ClassOf(RowClass cls, int y) {
    if (cls != kMix) return cls;
    // A page: a text block, a photo block and white areas.
    const int band = (y / 96) % 5;
    return band < 2 ? kText : band < 4 ? kPhoto : kBlank;
}

// Rows of one kind for a class: a mono row (1 = black), an 8-bit plane
// (255 = no ink), a 24-bit row, a dithered one-bit plane, a four-bit row.
enum RowForm { kMono, kRgb, kPlane1, kFourBit };

std::vector<Bytes> MakeRows(RowClass cls, RowForm form, int count = kRows) {
    std::mt19937 rng(1234);
    std::vector<Bytes> rows;
    std::vector<int> ink;
    for (int y = 0; y < count; ++y) {
        InkRow(ClassOf(cls, y), y, rng, ink);
        Bytes row;
        switch (form) {
            case kMono:
            case kPlane1: {
                row.assign(form == kMono ? kMonoBytes : kPlaneBytes, 0);
                for (std::size_t x = 0; x < kWidth; ++x)
                    if (ink[x] > kBayer8[(y % 8) * 8 + x % 8] * 4 + 2) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                break;
            }
            case kRgb:
                row.resize(kRgbBytes);
                for (std::size_t x = 0; x < kWidth; ++x) {
                    row[3 * x] = static_cast<std::uint8_t>(255 - ink[x]);
                    row[3 * x + 1] = static_cast<std::uint8_t>(255 - ink[x] * 3 / 4);
                    row[3 * x + 2] = static_cast<std::uint8_t>(255 - ink[x] / 2);
                }
                break;
            case kFourBit:
                row.assign(kFourBitBytes, 0);
                for (std::size_t x = 0; x < kWidth; ++x) {
                    // Screened levels are even; full ink is 14.
                    const int level = std::min(14, (ink[x] * 15 / 256) & ~1);
                    row[x / 2] |= static_cast<std::uint8_t>(level << ((x & 1) ? 0 : 4));
                }
                break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::size_t TotalBytes(const std::vector<Bytes>& rows) {
    std::size_t n = 0;
    for (const Bytes& r : rows) n += r.size();
    return n;
}

double MemcpySeconds(const std::vector<Bytes>& rows, std::int64_t iterations) {
    Bytes dst(rows.front().size());
    const auto t0 = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < iterations; ++i)
        for (const Bytes& r : rows) {
            std::memcpy(dst.data(), r.data(), r.size());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One encoder over the rows; `code(row index, output)` returns bytes written.
// `prepare` restores in-place seeds before each iteration, untimed.
void Run(benchmark::State& state, const std::vector<Bytes>& rows, std::size_t outBytes,
         const std::function<std::size_t(std::size_t, std::span<std::uint8_t>)>& code,
         const std::function<void()>& prepare = nullptr) {
    Bytes out(outBytes);
    std::size_t coded = 0;
    double seconds = 0;
    for (auto _ : state) {
        if (prepare) {
            state.PauseTiming();
            prepare();
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        coded = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) coded += code(i, out);
        benchmark::DoNotOptimize(coded);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const std::size_t input = TotalBytes(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input));
    state.counters["out/in"] = static_cast<double>(coded) / static_cast<double>(input);
    state.counters["x_memcpy"] = seconds / MemcpySeconds(rows, state.iterations());
    state.SetLabel(kClassNames[state.range(0)]);
}

// Seeds for row i: the row above (zero for the first).
std::vector<Bytes> SeedsOf(const std::vector<Bytes>& rows) {
    std::vector<Bytes> seeds;
    seeds.push_back(Bytes(rows.front().size(), 0));
    for (std::size_t i = 1; i < rows.size(); ++i) seeds.push_back(rows[i - 1]);
    return seeds;
}

void BM_Memcpy(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kMono);
    Run(state, rows, kMonoBytes, [&](std::size_t i, std::span<std::uint8_t> out) {
        std::memcpy(out.data(), rows[i].data(), rows[i].size());
        return rows[i].size();
    });
}

void BM_PackBits(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kMono);
    Run(state, rows, PackBitsBound(kMonoBytes),
        [&](std::size_t i, std::span<std::uint8_t> out) { return PackBitsEncode(rows[i], out); });
}

void BM_DeltaRow(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kMono);
    const auto seeds = SeedsOf(rows);
    Run(state, rows, DeltaRowBound(kMonoBytes),
        [&](std::size_t i, std::span<std::uint8_t> out) { return EncodeDeltaRow(rows[i], seeds[i], out); });
}

// The mono rows engine's choice: ChooseRowMethod, then method 9 or unencoded.
void BM_MonoChooseAnd9(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kMono);
    const auto original = SeedsOf(rows);
    auto seeds = original;
    Run(
        state, rows, ReplacementDeltaRowBound(kMonoBytes),
        [&](std::size_t i, std::span<std::uint8_t> out) {
            const std::size_t n = TrimRowLength(rows[i]);
            const std::size_t L = std::max(n, i ? TrimRowLength(rows[i - 1]) : kMonoBytes);
            const std::span<const std::uint8_t> row(rows[i].data(), L);
            const std::span<std::uint8_t> seed(seeds[i].data(), L);
            if (ChooseRowMethod(row, seed, 9) == 9) return EncodeReplacementDeltaRow(seed, row, out);
            return L;
        },
        [&] { seeds = original; });
}

void BM_Rgb9(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kRgb);
    const auto original = SeedsOf(rows);
    auto seeds = original;
    Run(
        state, rows, RgbReplacementDeltaRowBound(kRgbBytes),
        [&](std::size_t i, std::span<std::uint8_t> out) { return EncodeRgbReplacementDeltaRow(rows[i], seeds[i], out) - 1; },
        [&] { seeds = original; });
}

void BM_Rgb3(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kRgb);
    const auto seeds = SeedsOf(rows);
    Run(state, rows, DeltaRowBound(kRgbBytes),
        [&](std::size_t i, std::span<std::uint8_t> out) { return EncodeRgbDeltaRow(rows[i], seeds[i], out); });
}

void BM_RgbPackBits(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kRgb);
    Run(state, rows, PackBitsBound(kRgbBytes),
        [&](std::size_t i, std::span<std::uint8_t> out) { return PackBitsEncode(rows[i], out); });
}

// Method 5 blocks built from the mono rows, sent (dropped) when full.
void BM_AdaptiveBlocks(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kMono);
    Bytes buffer(kAdaptiveBlockBytes);
    Bytes seed(kMonoBytes);
    AdaptiveBlock block{buffer, seed};
    std::size_t whites = 0;
    Run(
        state, rows, 16,
        [&](std::size_t i, std::span<std::uint8_t>) {
            const std::size_t trimmed = TrimRowLength(rows[i]);
            if (!trimmed) {
                ++whites;
                return std::size_t{0};
            }
            // Record bytes this row adds; a full block is sent (dropped here).
            auto append = [&](auto&& add) {
                std::size_t before = block.length;
                if (!add()) {
                    AdaptiveBlockBegin(block);
                    before = 0;
                    add();
                }
                return block.length - before;
            };
            std::size_t n = 0;
            if (whites) n += append([&] { return AdaptiveAppendWhiteRows(block, static_cast<std::uint32_t>(whites)); });
            whites = 0;
            n += append([&] { return AdaptiveAppendRow(block, rows[i], trimmed); });
            if (AdaptiveBlockShouldSend(block, trimmed)) AdaptiveBlockBegin(block);
            return n;
        },
        [&] {
            AdaptiveBlockBegin(block);
            whites = 0;
        });
}

// Methods 1026/2048: one-bit rows coded as words against the row above,
// shifted by 3 bits as a band whose origin is not on a byte.
void BM_WordCodec(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kPlane1);
    const std::size_t coded = (kPlaneBytes + 2) & ~std::size_t{1};
    Bytes w0(coded + 2), w1(coded + 2);
    WordStream stream;
    stream.work[0] = w0;
    stream.work[1] = w1;
    Run(
        state, rows, WordRowBound(coded),
        [&](std::size_t i, std::span<std::uint8_t> out) {
            if (i % 128 == 0) WordStreamBegin(stream);  // 128-row blocks
            return EncodeWordStream(stream, rows[i], 3, 0, coded, out);
        },
        [&] { WordStreamBegin(stream); });
}

void BM_PlaneA(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kFourBit);
    Run(state, rows, PlaneRowBound(kFourBitBytes),
        [&](std::size_t i, std::span<std::uint8_t> out) { return EncodePlaneA(rows[i], i % 4 == 0, out); });
}

void BM_PlaneB(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kFourBit);
    Run(state, rows, PlaneRowBound(kFourBitBytes),
        [&](std::size_t i, std::span<std::uint8_t> out) { return EncodePlaneB(rows[i], i % 4 == 0, out); });
}

// A landscape mono band's column walk: 8 rows per byte column.
void BM_TransposeColumns(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kMono);
    Bytes band;
    for (const Bytes& r : rows) band.insert(band.end(), r.begin(), r.end());
    Bytes dest(8 * ((kRows + 7) / 8));
    std::vector<Bytes> columns(kMonoBytes, Bytes(kRows));  // report per column of input
    Run(state, columns, 16, [&](std::size_t c, std::span<std::uint8_t>) {
        const BandColumn col{band.data() + (kMonoBytes - 1 - c), static_cast<std::uint32_t>(kMonoBytes), 0};
        return TransposeMonoColumn(col, dest.data(), (kRows + 7) / 8, kRows) ? dest.size() : 0;
    });
}

// A whole page of mono rows coded one after the other into one stream, as a
// job sends them, against a memcpy of the same rows into a page buffer. The
// rows above fit in the processor's caches, so their memcpy runs at cache
// speed; a page does not, which is how an encoder meets a printed page.
void BM_PackBitsPage(benchmark::State& state) {
    const auto rows = MakeRows(static_cast<RowClass>(state.range(0)), kMono, kPageRows);
    const std::size_t bound = PackBitsBound(kMonoBytes);
    Bytes stream(rows.size() * bound);
    Bytes copy(rows.size() * kMonoBytes);
    std::size_t coded = 0;
    double seconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        coded = 0;
        for (const Bytes& r : rows) coded += PackBitsEncode(r, std::span(stream.data() + coded, bound));
        benchmark::DoNotOptimize(coded);
        const auto t1 = std::chrono::steady_clock::now();
        std::size_t at = 0;
        for (const Bytes& r : rows) {
            std::memcpy(copy.data() + at, r.data(), r.size());
            at += r.size();
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const std::size_t input = TotalBytes(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input));
    state.counters["out/in"] = static_cast<double>(coded) / static_cast<double>(input);
    state.counters["x_memcpy"] = seconds / copySeconds;
    state.SetLabel(kClassNames[state.range(0)]);
}

#define CLASSES ->Arg(kText)->Arg(kPhoto)->Arg(kBlank)->Arg(kMix)
BENCHMARK(BM_Memcpy) CLASSES;
BENCHMARK(BM_PackBits) CLASSES;
BENCHMARK(BM_DeltaRow) CLASSES;
BENCHMARK(BM_MonoChooseAnd9) CLASSES;
BENCHMARK(BM_AdaptiveBlocks) CLASSES;
BENCHMARK(BM_Rgb9) CLASSES;
BENCHMARK(BM_Rgb3) CLASSES;
BENCHMARK(BM_RgbPackBits) CLASSES;
BENCHMARK(BM_WordCodec) CLASSES;
BENCHMARK(BM_PlaneA) CLASSES;
BENCHMARK(BM_PlaneB) CLASSES;
BENCHMARK(BM_TransposeColumns) CLASSES;
BENCHMARK(BM_PackBitsPage)->Arg(kText)->Arg(kMix);

}  // namespace

BENCHMARK_MAIN();
