// PNG files of the kit. Every picture the kit reads (a document to print, a
// captured page to compare with) and every one it writes (pages read back,
// captures, window shots) goes through these functions, so that all of them
// take the same PNG kinds and are written the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kit::png {

// An 8-bit RGB picture, rows top-down, 3 bytes a pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// What a read may cost: a file beyond it is refused before its pixels are
// decoded. Zero means no limit of the kit's own (libpng's still apply).
struct Limits {
    std::uint32_t max_side = 0;
    std::uint64_t max_bytes = 0;  // of the decoded picture, counted at 4 bytes a pixel
};

enum class ReadFailure {
    None,
    CannotOpen,   // detail: the system's reason
    NotPng,       // no PNG signature (also a file too short for one)
    Damaged,      // detail: libpng's message
    TooLarge,     // beyond the limits
    PixelFormat,  // decodes to something other than 8-bit samples
    OutOfMemory,
};
struct ReadError {
    ReadFailure failure = ReadFailure::None;
    std::string detail;
};

// Reads a PNG of any kind: grey, palette and colour at every bit depth
// (16-bit samples keep their high byte), interlaced or not. Samples are taken
// as stored, whatever gamma the file declares: the printer prints the values
// an application would hand it. What is transparent (an alpha channel or a
// tRNS colour) is laid on white paper by its coverage, so a transparent pixel
// shows the paper, not the colour stored under it (often black).
bool read(const std::filesystem::path& file, Picture& out, const Limits& limits, ReadError& why);

// Row y (0 = top) of a picture being written: 3 * width bytes of RGB that
// stay valid until the next call.
using RowSource = std::function<const std::uint8_t*(int y)>;

// Writes an 8-bit RGB PNG under a temporary name (file + ".tmp") and renames
// it over `file`, so that a reader never sees half a picture; the temporary
// file is removed when anything fails. False with a message.
bool write(const std::filesystem::path& file, int width, int height, const RowSource& row, std::string& error);
bool write(const std::filesystem::path& file, const Picture& picture, std::string& error);

}  // namespace kit::png
