// Shared helpers of the codec tests: hex fixtures and row generators with a
// fixed seed.
#pragma once

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/codecs/decoders.h"

namespace codectest {

// "82 AA 02" → bytes.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) out.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

inline Bytes Repeat(std::size_t n, std::uint8_t b) { return Bytes(n, b); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A row of `n` zero bytes with `bytes` placed at `at`.
inline Bytes Changed(std::size_t n, std::size_t at, const Bytes& bytes) {
    Bytes row(n, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) row[at + i] = bytes[i];
    return row;
}
inline Bytes Changed(std::size_t n, std::size_t at, std::uint8_t b) { return Changed(n, at, Bytes{b}); }

// One past the last non-zero byte.
inline std::size_t TrimLength(const Bytes& row) {
    std::size_t n = row.size();
    while (n && row[n - 1] == 0) --n;
    return n;
}

enum class RowKind { Sparse, Dense, Runs, Random, Zero };

// Rows shaped like band content: sparse marks on white, dense text-like
// strokes, long runs, plain noise.
inline Bytes MakeRow(std::mt19937& rng, RowKind kind, std::size_t n) {
    Bytes row(n, 0);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pct(0, 99);
    switch (kind) {
        case RowKind::Zero: break;
        case RowKind::Sparse:
            for (auto& b : row)
                if (pct(rng) < 4) b = static_cast<std::uint8_t>(byte(rng) | 1);
            break;
        case RowKind::Dense:
            for (auto& b : row) b = pct(rng) < 60 ? static_cast<std::uint8_t>(byte(rng)) : 0;
            break;
        case RowKind::Runs: {
            std::size_t i = 0;
            while (i < n) {
                const std::size_t len = static_cast<std::size_t>(1 + pct(rng) * pct(rng) / 20);
                const std::uint8_t v = pct(rng) < 30 ? 0 : static_cast<std::uint8_t>(byte(rng) & 0xF0);
                for (std::size_t k = 0; k < len && i < n; ++k) row[i++] = v;
            }
            break;
        }
        case RowKind::Random:
            for (auto& b : row) b = static_cast<std::uint8_t>(byte(rng));
            break;
    }
    return row;
}

// A row like `base` with a few bytes changed (the next row of a text band).
inline Bytes Perturb(std::mt19937& rng, Bytes row, int percent) {
    std::uniform_int_distribution<int> pct(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : row)
        if (pct(rng) < percent) b = static_cast<std::uint8_t>(byte(rng));
    return row;
}

}  // namespace codectest
