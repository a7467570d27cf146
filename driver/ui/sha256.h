// SHA-256, HMAC-SHA256 and PBKDF2-HMAC-SHA256 for the administrator lock's
// password hash. The driver has no crypto library of the system to call, so it
// carries these few routines itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvexa {

using Sha256Digest = std::array<std::uint8_t, 32>;

struct Sha256 {
    std::uint32_t h[8];
    std::uint8_t block[64];
    std::size_t used;      // bytes in block
    std::uint64_t length;  // bytes hashed so far
};

void Sha256Init(Sha256& s);
void Sha256Update(Sha256& s, std::span<const std::uint8_t> data);
Sha256Digest Sha256Final(Sha256& s);
Sha256Digest Sha256Of(std::span<const std::uint8_t> data);

Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);

// PBKDF2 with HMAC-SHA256: out.size() bytes of the derived key.
void Pbkdf2HmacSha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                      std::uint32_t iterations, std::span<std::uint8_t> out);

// Equal in time that depends only on the length, not on where they differ.
bool EqualConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace morvexa
