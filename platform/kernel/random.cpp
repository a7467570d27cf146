/*
 * Hands out bytes from one of two sources, chosen by one process-wide state: getrandom() while it
 * is unseeded, a 64-bit generator once seed() has run, until the reset hook restores the unseeded
 * state.
 */
#include "platform/kernel/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/reset.h"

namespace win::random {

namespace {

struct State {
    bool seeded = false;
    std::uint64_t s = 0;
};
State g;

// splitmix64: a fixed, well-spread sequence for seeded runs.
std::uint64_t Next() {
    std::uint64_t z = (g.s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Reset() { g = State{}; }
ResetRegistration reg(&Reset);

}  // namespace

bool fill(void* out, std::size_t count) {
    auto* p = static_cast<unsigned char*>(out);
    if (g.seeded) {
        while (count > 0) {
            const std::uint64_t v = Next();
            // A tail shorter than 8 bytes still uses up a whole step: 10 bytes take 8 and then 2,
            // so two fills of 5 don't give the bytes of one fill of 10.
            const std::size_t take = count < 8 ? count : 8;
            std::memcpy(p, &v, take);
            p += take;
            count -= take;
        }
        return true;
    }
    while (count > 0) {
        const ssize_t n = getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void seed(std::uint64_t seed) {
    g.seeded = true;
    g.s = seed;
}

}  // namespace win::random
