// The papers of the KT-9050K as its page set-up commands select them: the
// reader's own table, so that a page's size and origin come from the command
// the driver sent and never from a count inside the data.
#pragma once

#include <string_view>

namespace reader {

struct PaperEntry {
    const char* command;   // the page set-up after ESC: "&l0o26a4d1e45F"
    bool landscape;
    int size_code;         // the PCL paper size value (the "a" group)
    // Dots at 300 dpi.
    int cx_paper, cy_paper, cx_printable, cy_printable, x_offset, y_offset;
};

// nullptr when no record has this command (text after ESC).
const PaperEntry* find_paper_by_command(std::string_view after_esc);
// By PCL paper size value and orientation (ESC&l#A and ESC&l#O sent apart).
const PaperEntry* find_paper_by_code(int size_code, bool landscape);
// The paper PCL assumes after ESC E before any page command: Letter portrait.
const PaperEntry& default_paper();

}  // namespace reader
