// Module-wide state of the ESCSEQ.DEF reader.
#pragma once

#include <cstdint>

namespace morvexa {

constexpr int kEscSeqBufferSize = 256;

struct EscSeqModuleState {
    // One read buffer for the definitions file, emptied at every open.
    std::uint8_t buffer[kEscSeqBufferSize];
    std::int16_t count;  // bytes in buffer
    std::int16_t pos;    // next byte
};

}  // namespace morvexa
