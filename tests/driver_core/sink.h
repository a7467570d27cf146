// A recording spooler and copies-file sink for the driver's stream tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/pdevice.h"
#include "driver/core/stream.h"

namespace morvexa::test {

constexpr std::int32_t kTakeAll = -1000;

struct Sink {
    std::vector<std::string> spoolWrites;  // each WriteSpool call's bytes
    std::vector<std::string> fileWrites;   // each copies-file write
    // Scripted results by call index (0-based); kTakeAll, or calls past the end,
    // take every byte.
    std::vector<std::int32_t> spoolScript;  // empty or shorter: take everything
    std::vector<std::int32_t> fileScript;
    int headers = 0;  // SendPageHeader calls
    int fileErrors = 0;
    std::string headerBytes = "<HDR>";
};

Sink& TheSink();
// Installs the recording hooks over a fresh sink and returns it.
Sink& InstallSink();

// All bytes that reached the spooler, then what is still buffered.
std::string Spooled();
std::string Buffered(const PDEVICE& pdev);

// A zeroed device with a healthy stream on a fresh page, as STARTDOC leaves it.
PDEVICE* NewDevice();

// What MoveCursor sends for the point (x, y) from the cursor cache (cacheX, cacheY).
std::string CursorBytes(std::int16_t x, std::int16_t y, std::int16_t cacheX = -1, std::int16_t cacheY = -1);

}  // namespace morvexa::test
