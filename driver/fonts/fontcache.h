// Sharing the device font list: a module slot names the summary last handed
// out, so contexts with the same font-list key share it through its reference
// count; otherwise the summary is looked up in the port's cache file
// (FS5<port>.PCL in the Windows directory, most recently used first, within a
// size limit) before it is built and added there.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "driver/core/pdevice.h"
#include "platform/kernel/types.h"

namespace morvexa {

constexpr win::UINT16 kKeyFontCacheFile = 1082;
constexpr win::UINT16 kKeyFontCacheLimit = 1083;
constexpr win::UINT16 kIdsFontCachePrefix = 1084;
constexpr win::UINT16 kIdsFontCacheExt = 1085;
constexpr win::UINT16 kIdsFontCacheComment1 = 1087;
constexpr win::UINT16 kIdsFontCacheComment9 = 1095;
constexpr char kDriverVersionText[] = "Version 1.0.9 for Windows 3.1 && Windows95";
constexpr int kCacheVersionChars = 17;
constexpr int kCacheHeaderBytes = 158;
constexpr int kCacheKeyBytes = 407;
constexpr int kCacheFileNameSize = 72;

#pragma pack(push, 1)
struct FontCacheHeader {
    char szVersion[18];
    char szPort[128];
    std::int16_t wChangeCount;
    std::uint16_t wKeySize;
    std::int16_t nSoftFonts;
    std::uint16_t nEntries;
    std::uint32_t dwFirstEntry;
};
#pragma pack(pop)
static_assert(sizeof(FontCacheHeader) == kCacheHeaderBytes);

// The summary for the settings (or, without them, for the device's settings
// at the port): shared, read from the cache file or built. 0 when the build fails.
win::HANDLE GetFontSummary(win::HINSTANCE driver, const PrivateDevMode* settings, const char* device,
                           const char* port);
// Drops the context's reference; the last one frees the summary. Returns 0.
std::int16_t ReleaseFontSummary(PDEVICE* pdev);
// The context's summary, locked once and kept in the context; null when none.
void* LockFontSummary(PDEVICE* pdev);
void UnlockFontSummary(PDEVICE* pdev);

win::HANDLE FindCachedFontSummary(const PrivateDevMode& key);
// The cached summary for the key, or 0; then *request is the build's request.
win::HANDLE ReadFontSummaryCache(const PrivateDevMode& key, const char* port, win::HINSTANCE driver,
                                 win::HANDLE* request);
void WriteFontSummaryCache(win::HANDLE summary, const PrivateDevMode& key, const char* port, win::HINSTANCE driver);
bool CompareFontListKey(const PrivateDevMode& a, const PrivateDevMode& b);
void BuildFontSummaryFileName(char* path, const char* port, win::HINSTANCE driver);
// Moves [from, from + length) down to `to` and what lay in [to, from) up behind it.
void MoveFileBlock(win::HFILE file, std::uint32_t to, std::uint32_t from, std::uint32_t length);

}  // namespace morvexa
