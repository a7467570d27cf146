/*
 * Forms the device and port key, opens files with a second try beside the driver's module, and
 * reads or stores environments. Both environment routines build their key through
 * MakeDevicePortKey, so data stored under a name and port is found again with the same pair.
 */
#include "driver/core/drvfile.h"

#include <cstring>

#include "driver/core/farmem.h"
#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "platform/kernel/files.h"

namespace morvexa {

std::int16_t MakeDevicePortKey(const char* name, const char* port, char* key, win::WORD size) {
    if (size == 0) return 0;
    const std::size_t nameLen = std::strlen(name);
    if (nameLen + 1 + std::strlen(port) + 1 > size) return CopyStringN(key, name, size);
    std::memcpy(key, name, nameLen);
    std::size_t len = nameLen;
    key[len++] = ',';
    for (const char* p = port; *p != '\0' && *p != '.'; ++p) key[len++] = *p;
    if (len > nameLen + 1 && key[len - 1] == ':') --len;
    key[len] = '\0';
    return static_cast<std::int16_t>(len);
}

win::HFILE OpenDriverFile(const char* name, win::WORD style) {
    win::OFSTRUCT of{};
    const win::HFILE h = win::OpenFile(name, &of, style);
    if (h != win::HFILE_ERROR) return h;
    // Not where it was named: try the last component next to the driver's own
    // module file, where the kit installs its files.
    const char* base = name;
    // Each separator moves base past itself, so "C:\KIT\A.DAT" gives "A.DAT" and a name without
    // separators stays whole.
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '\\' || *p == ':') base = p + 1;
    char path[260];
    const int n = layer::GetModuleFileName(gModule.startup.gInstance, path, sizeof path);
    int dirLen = 0;
    for (int i = 0; i < n; ++i)
        if (path[i] == '\\' || path[i] == ':') dirLen = i + 1;
    const std::size_t baseLen = std::strlen(base);
    // Without a module path dirLen stays 0 and the bare name is tried. The limit also keeps the
    // copy and its NUL inside the 260-byte buffer.
    if (dirLen + baseLen > 128) return 0;
    std::memcpy(path + dirLen, base, baseLen + 1);
    return win::OpenFile(path, &of, style);
}

std::int16_t SetDeviceEnvironment(const char* name, const void* data, win::WORD count, const char* port) {
    char key[kDevicePortKeySize];
    MakeDevicePortKey(name, port, key, sizeof key);
    return layer::SetEnvironment(key, data, count);
}

std::int16_t GetDeviceEnvironment(const char* name, void* data, win::WORD count, const char* port) {
    char key[kDevicePortKeySize];
    MakeDevicePortKey(name, port, key, sizeof key);
    return layer::GetEnvironment(key, data, count);
}

}  // namespace morvexa
