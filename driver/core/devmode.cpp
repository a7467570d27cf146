/*
 * Copies the 407-byte device-mode record to and from raw bytes, recognises and stamps its two
 * header forms, and handles a few single fields. Checking and stamping use the same constants, so
 * a record passed through SetDevModeForm satisfies IsValidDevMode.
 */
#include "driver/core/devmode.h"

#include <cstring>

namespace morvexa {

DevModeBytes ToBytes(const PrivateDevMode& dm) {
    DevModeBytes out;
    std::memcpy(out.data(), &dm, kDevModeBytes);
    return out;
}

bool FromBytes(std::span<const BYTE> bytes, PrivateDevMode& dm) {
    // Longer input is accepted; the bytes after the first 407 are ignored.
    if (bytes.size() < kDevModeBytes) return false;
    std::memcpy(&dm, bytes.data(), kDevModeBytes);
    return true;
}

bool IsWindows95Form(const PrivateDevMode& dm) {
    return dm.dmSpecVersion == kSpecVersion95 && dm.dmSize == kDmSize95 &&
           dm.dmDriverExtra == kDriverExtra95;
}

bool IsValidDevMode(const PrivateDevMode& dm) {
    if (dm.dmDriverVersion != kDriverVersion) return false;
    if (IsWindows95Form(dm)) return true;
    return dm.dmSpecVersion == kSpecVersion31 && dm.dmSize == kDmSize31 &&
           dm.dmDriverExtra == kDriverExtra31;
}

void SetDevModeForm(PrivateDevMode& dm, bool windows95) {
    dm.dmDriverVersion = kDriverVersion;
    dm.dmSpecVersion = windows95 ? kSpecVersion95 : kSpecVersion31;
    dm.dmSize = windows95 ? kDmSize95 : kDmSize31;
    dm.dmDriverExtra = windows95 ? kDriverExtra95 : kDriverExtra31;
}

WORD SingleChannelWord(const PrivateDevMode& dm) {
    return win::MAKEWORD(dm.bSingleChannel, dm.bSingleChannelOn);
}

void SetSingleChannelWord(PrivateDevMode& dm, WORD w) {
    dm.bSingleChannel = win::LOBYTE(w);
    dm.bSingleChannelOn = win::HIBYTE(w);
}

void SetText(char* field, std::size_t size, const char* text) {
    if (size == 0) return;
    std::size_t n = 0;
    if (text != nullptr) {
        while (n + 1 < size && text[n] != '\0') ++n;
        std::memcpy(field, text, n);
    }
    // Clears the whole tail, because records are compared byte for byte. The loop stops at size -
    // 1, so one NUL remains, and a null text clears the field.
    std::memset(field + n, 0, size - n);
}

}  // namespace morvexa
