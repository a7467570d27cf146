// Helpers of `kit print`: the kit's default Windows tree, PNG files, the
// built-in test document and the checks on --set values.
#pragma once

#include "host/png/png.h"
#include "platform/gdi/gdidefs.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kit::printkit {

constexpr const char* kDeviceName = "Varnock KT-9050K series";
constexpr const char* kDriverName = "MORVEXA";

// Opens (creating on first use) the default tree under `home`: a Windows 95
// or 3.1 tree, the kit's staged files copied in, the printer set up on
// `port` in WIN.INI. False with a message.
// The WIN.INI section of the printer's settings on a port: "<device>,<port>"
// with the port's extension and colon dropped, as the driver names it.
std::string printer_section(const std::string& port, const std::string& device = kDeviceName);

//
// A tree that an installer set up (made by `kit run --fresh`, so without the
// kit's mark) is opened as it stands: nothing is copied or written into it,
// and *kit_made (when given) says false.
bool open_default_tree(const std::filesystem::path& home, bool win31, const std::string& port, std::string& error,
                       bool* kit_made = nullptr);

// The default printer of the open tree as applications find it, WIN.INI
// [windows] device= "device,driver,port". False when the line is missing or
// lacks one of its three fields.
struct DefaultPrinter {
    std::string device, driver, port;
};
bool default_printer(DefaultPrinter& out);

// The ports Windows Setup lists in WIN.INI [ports] (the parallel and serial
// ports and FILE:), written into the open tree when it lists none; programs
// that offer a choice of ports read them there.
void install_ports();

// The mark beside a tree that open_default_tree made: such a tree gets the
// build's files of the kit again whenever it is opened. A new tree of Windows
// alone (`kit run --fresh`) drops the mark.
std::filesystem::path kit_made_mark(const std::filesystem::path& root);

// An RGB image, rows top-down, 3 bytes a pixel.
using Image = kit::png::Picture;
// Reads a document's PNG (any kind; transparency laid on white paper) with
// limits on its size; false with a message for the user.
bool read_png(const std::filesystem::path& file, Image& out, std::string& error);
// Writes a PNG (temporary name, then renamed); false with a message.
bool write_png(const std::filesystem::path& file, const Image& image, std::string& error);

// A --set key=value (or [SECTION]key=value) checked for what a WIN.INI line
// cannot carry; false with a message.
struct Setting {
    std::string section;  // "" means the printer's own section
    std::string key, value;
};
bool parse_setting(const std::string& text, Setting& out, std::string& error);

// The tone each plane value of a raster colour band prints with at this
// resolution (what --capture shows): at 300 dpi the planes are dithered by
// the 8 x 8 threshold table, whose thresholds crowd the dark end (half of
// them lie below 64), so a mid-tone prints lighter than its value; at 600 dpi
// the patterns take every level evenly and a value prints as itself.
std::array<std::uint8_t, 256> printed_tones(int resolution);

// Draws the built-in test document on a page of the DC.
void draw_test_page(win::HDC dc, int page);
// Draws an image as a 24-bit DIB fitted to the page.
void draw_image_page(win::HDC dc, const Image& image);
// Draws text lines in 10-point Courier, six lines to the inch.
void draw_text_page(win::HDC dc, const std::vector<std::string>& lines, std::size_t first, std::size_t count);

}  // namespace kit::printkit
