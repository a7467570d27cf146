/*
 * Joins a device name and a port into one key string, falling back to the cut name when both do
 * not fit.
 */
#include "driver/core/drvfile.h"

#include <cstring>

#include "driver/core/farmem.h"

namespace morvexa {

std::int16_t MakeDevicePortKey(const char* name, const char* port, char* key, win::WORD size) {
    if (size == 0) return 0;
    const std::size_t nameLen = std::strlen(name);
    // The test above counts the uncut port, so the loop below cannot outgrow key.
    if (nameLen + 1 + std::strlen(port) + 1 > size) return CopyStringN(key, name, size);
    std::memcpy(key, name, nameLen);
    std::size_t len = nameLen;
    key[len++] = ',';
    for (const char* p = port; *p != '\0' && *p != '.'; ++p) key[len++] = *p;
    if (len > nameLen + 1 && key[len - 1] == ':') --len;
    key[len] = '\0';
    return static_cast<std::int16_t>(len);
}

}  // namespace morvexa
