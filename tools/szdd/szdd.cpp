/*
 * Turns a byte buffer into an SZDD stream and works out the name it is stored under. compress
 * writes the header, then walks the input from front to back: at each position Finder looks for
 * the longest earlier copy, and Writer emits either that copy's ring position and length or one
 * literal byte, grouped behind shared control bytes. Finder must have been given the positions
 * before the current one, and none beyond, when it is asked for a match.
 */
#include "tools/szdd/szdd.h"

#include <array>

namespace kit::szdd {
namespace {

constexpr std::size_t kRing = 4096;
constexpr std::size_t kStart = 0xFF0;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 18;
// A match may reach back no further than the ring holds the bytes unchanged
// while the match itself is written.
constexpr std::size_t kMaxDistance = kRing - kMaxMatch;
constexpr std::size_t kHashBits = 13;
// Bounds the time spent where many positions share a hash. A longer match further down the chain
// is then missed, which costs size but not correctness.
constexpr int kMaxChain = 128;

struct Match {
    std::size_t length = 0;
    std::size_t from = 0;  // input index the match copies from
};

class Finder {
public:
    explicit Finder(std::span<const std::uint8_t> d) : data_(d), prev_(d.size(), kNone) { head_.fill(kNone); }

    // Puts every index below `upto` into the chains.
    void insert_upto(std::size_t upto) {
        for (; inserted_ < upto; ++inserted_) {
            // The last two indices have no three bytes to hash, so they stay out of the chains
            // while inserted_ still moves past them.
            if (inserted_ + kMinMatch > data_.size()) continue;
            const std::size_t h = hash(inserted_);
            prev_[inserted_] = head_[h];
            head_[h] = inserted_;
        }
    }

    // Were `at` itself already in the chains, it would match itself at distance 0. A length of 0
    // means that nothing of at least three bytes was found.
    Match longest(std::size_t at) const {
        Match best;
        if (at + kMinMatch > data_.size()) return best;
        const std::size_t limit = std::min(kMaxMatch, data_.size() - at);
        int chain = kMaxChain;
        for (std::size_t cand = head_[hash(at)]; cand != kNone && chain-- > 0; cand = prev_[cand]) {
            // Later candidates are older and lie still further back, so the walk can stop here.
            if (at - cand > kMaxDistance) break;
            // The comparison may run past `at`, so a match can overlap the bytes it produces: 19
            // equal bytes become one literal and a match of 18 from index 0.
            std::size_t n = 0;
            while (n < limit && data_[cand + n] == data_[at + n]) ++n;
            // The nearest of equally long matches wins: chains run newest first.
            if (n > best.length) {
                best = Match{n, cand};
                if (n == limit) break;
            }
        }
        if (best.length < kMinMatch) best = Match{};
        return best;
    }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t hash(std::size_t i) const {
        const std::uint32_t v = (std::uint32_t{data_[i]} << 16) | (std::uint32_t{data_[i + 1]} << 8) | data_[i + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    std::span<const std::uint8_t> data_;
    std::array<std::size_t, std::size_t{1} << kHashBits> head_{};
    std::vector<std::size_t> prev_;
    std::size_t inserted_ = 0;
};

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void literal(std::uint8_t b) {
        begin_item(true);
        out_.push_back(b);
    }
    void match(std::size_t ring_pos, std::size_t length) {
        begin_item(false);
        out_.push_back(static_cast<std::uint8_t>(ring_pos & 0xFF));
        // Position FF0h with length 18 is stored as F0 FF.
        out_.push_back(static_cast<std::uint8_t>(((ring_pos >> 4) & 0xF0) | (length - kMinMatch)));
    }

private:
    void begin_item(bool literal) {
        // bit_ starts at 8, so the first item opens a control byte and empty input gets none.
        if (bit_ == 8) {
            // Kept as an index because push_back may move the buffer.
            control_at_ = out_.size();
            out_.push_back(0);
            bit_ = 0;
        }
        if (literal) out_[control_at_] = static_cast<std::uint8_t>(out_[control_at_] | (1u << bit_));
        ++bit_;
    }
    std::vector<std::uint8_t>& out_;
    std::size_t control_at_ = 0;
    unsigned bit_ = 8;
};

}  // namespace

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, char replaced_char) {
    std::vector<std::uint8_t> out = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 'A',
                                     static_cast<std::uint8_t>(replaced_char)};
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    Finder finder(data);
    Writer writer(out);
    std::size_t at = 0;
    while (at < data.size()) {
        finder.insert_upto(at);
        Match m = finder.longest(at);
        if (m.length >= kMinMatch && m.length < kMaxMatch && at + 1 < data.size()) {
            // One step of lazy evaluation: a longer match one byte on is worth a literal.
            finder.insert_upto(at + 1);
            const Match next = finder.longest(at + 1);
            if (next.length > m.length) {
                writer.literal(data[at]);
                ++at;
                continue;
            }
        }
        if (m.length >= kMinMatch) {
            // Input byte i sits at ring position (FF0h + i) mod 4096, so index 16 maps to 0.
            writer.match((kStart + m.from) % kRing, m.length);
            at += m.length;
        } else {
            writer.literal(data[at]);
            ++at;
        }
    }
    return out;
}

// "SETUP.EXE" gives "SETUP.EX_" and 'E'; "README" gives "README._" and 0.
std::string packed_name(const std::string& name, char* replaced) {
    std::string out = name;
    char r = 0;
    if (out.find('.') == std::string::npos) {
        out += "._";
    } else if (out.back() == '.') {
        out += '_';
    } else {
        r = out.back();
        out.back() = '_';
    }
    if (replaced) *replaced = r;
    return out;
}

}  // namespace kit::szdd
