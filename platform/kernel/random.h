// Random bytes from the host, for salts and the like. Tests seed the source
// so that what the kit writes with them is the same on every run; reset_layer()
// returns to the host's source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win::random {

// Fills `count` bytes; false when the host could not give them.
bool fill(void* out, std::size_t count);

// From now on a fixed sequence that depends only on `seed`.
void seed(std::uint64_t seed);

}  // namespace win::random
