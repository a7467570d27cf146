// `kit print --capture`: each page as the driver drew it, written as
// page-N.png. The graphics bands are assembled as GDI hands them out; the
// text the driver printed in its own fonts (resident or downloaded TrueType)
// is drawn over them as the printer draws it, so the capture compares with
// the printer data's read-back (`kit render`) by the reader's text rule.
#pragma once

#include "host/printkit/printkit.h"
#include "host/reader/pcl_fonts.h"
#include "platform/gdi/gdi.h"

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit::printkit {

class Capture {
public:
    // Watches the bands and the device-font text of a printer DC; its pages
    // go into `dir` (which must exist). The capture must outlive the DC's
    // printing. The soft fonts of `port` draw from their download files.
    void attach(win::HDC dc, const std::filesystem::path& dir, const std::string& port = "LPT1:");

    const std::vector<std::filesystem::path>& written() const { return written_; }
    const std::string& error() const { return error_; }  // a page that could not be written

private:
    static void on_band(void* ctx, const win::BITMAP& band, const win::GRECT& rect);
    static void on_page(void* ctx, bool ok);
    static void on_text(void* ctx, const win::gdi::TextCall& t);
    void render(const win::gdi::TextCall& t);  // the call's glyph pixels into ink_
    void draw_texts();                          // ink_ onto the page
    const std::map<std::string, int>& soft_faces();

    std::filesystem::path dir_;
    bool landscape_ = false;               // bands are strips cut from the right edge
    std::array<std::uint8_t, 256> tone_{};  // what each plane value prints as
    int page_ = 0;
    Image image_;
    std::vector<std::filesystem::path> written_;
    std::string error_;
    int resolution_ = 300;
    std::vector<std::pair<long, long>> ink_;  // device-font text of the page, drawn over the bands last
    reader::pclfonts::FontStore fonts_;
    std::string port_;
    // The port's soft fonts by the face of their metrics, each loaded from
    // its download file under its key's number; read at the first soft-font text.
    std::optional<std::map<std::string, int>> soft_faces_;
};

}  // namespace kit::printkit
