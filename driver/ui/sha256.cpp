/*
 * Computes SHA-256 digests and builds HMAC and PBKDF2 on top of them, with the running state in a
 * Sha256 that the caller owns. Init comes first, Update may follow with pieces of any size, and
 * Final pads the message and uses the state up, so it needs Init again before another message.
 * Compress mixes a block in as soon as 64 bytes are gathered. HMAC prepares two states that have
 * already taken in the key, copies them for a message, and PBKDF2 chains those HMAC calls until
 * the output is full.
 */
#include "driver/ui/sha256.h"

#include <cstring>

namespace morvexa {

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block at p into h. The sums must wrap modulo 2^32, which the unsigned 32-bit
// type gives; a wider type would change the digest.
void Compress(std::uint32_t (&h)[8], const std::uint8_t* p) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t{p[4 * i]} << 24) | (std::uint32_t{p[4 * i + 1]} << 16) |
               (std::uint32_t{p[4 * i + 2]} << 8) | std::uint32_t{p[4 * i + 3]};
    // Starting at 16 keeps the look-backs, the farthest being w[i - 16], on words that are already
    // filled.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's old value before that neighbour
        // is overwritten, and e needs d before d takes c.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state, not replacing it, chains this block to the ones before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

// The inner and outer hash states of one HMAC key, so that PBKDF2's many
// rounds hash only the message blocks.
struct HmacKeyState {
    Sha256 inner;
    Sha256 outer;
};

// Brings the key to exactly one block: a 100-byte key becomes its 32-byte digest and 32 zeros, a
// 20-byte key gets 44 zeros.
HmacKeyState HmacKey(std::span<const std::uint8_t> key) {
    std::uint8_t k[64] = {};
    if (key.size() > 64) {
        const Sha256Digest d = Sha256Of(key);
        std::memcpy(k, d.data(), d.size());
    } else if (!key.empty()) {
        std::memcpy(k, key.data(), key.size());
    }
    std::uint8_t pad[64];
    HmacKeyState st;
    for (int i = 0; i < 64; ++i) pad[i] = static_cast<std::uint8_t>(k[i] ^ 0x36);
    Sha256Init(st.inner);
    // The pad fills a whole block, so it is compressed at once and the state is left with used at
    // 0 and length at 64.
    Sha256Update(st.inner, pad);
    for (int i = 0; i < 64; ++i) pad[i] = static_cast<std::uint8_t>(k[i] ^ 0x5c);
    Sha256Init(st.outer);
    Sha256Update(st.outer, pad);
    return st;
}

Sha256Digest HmacWith(const HmacKeyState& key, std::span<const std::uint8_t> a,
                      std::span<const std::uint8_t> b = {}) {
    // Works on a copy, so the prepared key states stay as they were and serve the next call too.
    Sha256 s = key.inner;
    Sha256Update(s, a);
    Sha256Update(s, b);
    const Sha256Digest inner = Sha256Final(s);
    s = key.outer;
    Sha256Update(s, inner);
    return Sha256Final(s);
}

}  // namespace

void Sha256Init(Sha256& s) {
    static constexpr std::uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(s.h, kStart, sizeof kStart);
    s.used = 0;
    s.length = 0;
}

void Sha256Update(Sha256& s, std::span<const std::uint8_t> data) {
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    s.length += n;
    while (n > 0) {
        // Takes what still fits: with 60 bytes waiting and 10 arriving, 4 complete the block and
        // the other 6 start the next.
        const std::size_t take = n < 64 - s.used ? n : 64 - s.used;
        std::memcpy(s.block + s.used, p, take);
        s.used += take;
        p += take;
        n -= take;
        if (s.used == 64) {
            Compress(s.h, s.block);
            s.used = 0;
        }
    }
}

Sha256Digest Sha256Final(Sha256& s) {
    // Taken before the padding, which is written straight into block and must not count as message
    // length.
    const std::uint64_t bits = s.length * 8;
    s.block[s.used++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail reaches 56 with the marker and still fits;
    // a 56-byte tail reaches 57 and spills into a second block.
    if (s.used > 56) {
        std::memset(s.block + s.used, 0, 64 - s.used);
        Compress(s.h, s.block);
        s.used = 0;
    }
    std::memset(s.block + s.used, 0, 56 - s.used);
    for (int i = 0; i < 8; ++i) s.block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Compress(s.h, s.block);
    Sha256Digest d;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) d[4 * i + j] = static_cast<std::uint8_t>(s.h[i] >> (24 - 8 * j));
    return d;
}

Sha256Digest Sha256Of(std::span<const std::uint8_t> data) {
    Sha256 s;
    Sha256Init(s);
    Sha256Update(s, data);
    return Sha256Final(s);
}

Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    return HmacWith(HmacKey(key), message);
}

// Each pass yields 32 bytes, so a 40-byte output takes block 1 whole and 8 bytes of block 2. The
// first HMAC is made outside the inner loop, so iterations of 0 gives the same as 1.
void Pbkdf2HmacSha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                      std::uint32_t iterations, std::span<std::uint8_t> out) {
    const HmacKeyState key = HmacKey(password);
    std::size_t done = 0;
    for (std::uint32_t blockIndex = 1; done < out.size(); ++blockIndex) {
        const std::uint8_t index[4] = {static_cast<std::uint8_t>(blockIndex >> 24),
                                       static_cast<std::uint8_t>(blockIndex >> 16),
                                       static_cast<std::uint8_t>(blockIndex >> 8),
                                       static_cast<std::uint8_t>(blockIndex)};
        Sha256Digest u = HmacWith(key, salt, index);
        Sha256Digest t = u;
        for (std::uint32_t i = 1; i < iterations; ++i) {
            u = HmacWith(key, u);
            for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
        }
        const std::size_t take = out.size() - done < t.size() ? out.size() - done : t.size();
        std::memcpy(out.data() + done, t.data(), take);
        done += take;
    }
}

// Gathers the differences of all bytes and tests them once at the end; an early exit would let the
// time show where the first one lies.
bool EqualConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) return false;
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace morvexa
