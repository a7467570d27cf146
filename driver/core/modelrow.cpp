/*
 * Turns a model's string resource into a ModelRow by moving one cursor through the text.
 * ReadModelRow loads the string and ParseModelRow takes the fields strictly in row order, each
 * helper leaving the cursor where the next field starts. Nothing is cached, so every lookup loads
 * and parses again. A failed parse can leave a partly filled row, so the result must be tested
 * first.
 */
#include "driver/core/modelrow.h"

#include "driver/core/modstate.h"
#include "platform/module/resource.h"
#include "platform/kernel/strings.h"

#include <cstring>

namespace morvexa {

namespace {

// Copies the field at p (up to the separator) into out, cut to size - 1;
// false when the text ends before the separator.
bool TextField(const char*& p, char separator, char* out, std::size_t size) {
    std::size_t n = 0;
    while (*p != '\0' && *p != separator) {
        // The cursor moves on even when out is full, so an overlong field is cut without shifting
        // the fields after it.
        if (n + 1 < size) out[n++] = *p;
        ++p;
    }
    out[n] = '\0';
    if (*p != separator) return false;
    ++p;
    return true;
}

// A number field; false when the text ended before it. Only the last field
// may end with the text instead of a separator.
bool NumberField(const char*& p, char separator, win::WORD& out, bool last) {
    if (*p == '\0') return false;
    out = ParseNumberField(p, separator);
    // The text was not at its end, so p has moved at least once and p[-1] is readable.
    return last || p[-1] == separator;
}

}  // namespace

win::WORD ParseNumberField(const char*& p, char separator) {
    std::uint32_t v = 0;
    while (*p != '\0' && *p != separator) {
        if (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<std::uint32_t>(*p - '0');
            // Clamping at each digit keeps the next v * 10 + 9 at 655,359 or less, so v cannot
            // wrap; "70000" gives 65,535.
            if (v > 0xFFFF) v = 0xFFFF;
        }
        ++p;
    }
    if (*p == separator && *p != '\0') ++p;
    return static_cast<win::WORD>(v);
}

bool ParseModelRow(const char* text, ModelRow& row) {
    row = ModelRow{};
    if (text == nullptr || text[0] == '\0') return false;
    const char sep = text[0];
    const char* p = text + 1;
    // The table's closing "%" fails here: it is taken as the separator and no name follows.
    if (!TextField(p, sep, row.szModelName, sizeof row.szModelName) || row.szModelName[0] == '\0') return false;
    if (!NumberField(p, sep, row.wDefaultMemoryKb, false)) return false;
    if (!TextField(p, sep, row.szMemoryText, sizeof row.szMemoryText)) return false;
    // Must follow the row's field order; wRowNumber is left out and stays 0.
    win::WORD* const numbers[] = {&row.wModelCaps,         &row.wModelFlags,   &row.wFirstResidentFont,
                                  &row.wResidentFontCount, &row.wMaxSoftFonts, &row.wMaxSoftFontsPerPage,
                                  &row.wMaxCartridges,     &row.wPaperSet};
    for (win::WORD* f : numbers) {
        if (!NumberField(p, sep, *f, f == &row.wPaperSet)) return false;
    }
    return true;
}

void ExtractModelName(const char* text, char* name, std::size_t size) {
    if (size == 0) return;
    name[0] = '\0';
    if (text == nullptr || text[0] == '\0') return;
    const char* p = text + 1;
    // The result is ignored, so a name without its closing separator is still returned.
    TextField(p, text[0], name, size < 42 ? size : 42);
}

bool ReadModelRow(win::INT row, ModelRow& out) {
    out = ModelRow{};
    if (row < 0) return false;
    char text[kModelRowTextSize];
    const auto id = static_cast<win::UINT16>(kModelRowBase + static_cast<win::UINT>(row));
    if (win::LoadString(gModule.startup.gInstance, id, text, kModelRowTextSize) <= 0) return false;
    return ParseModelRow(text, out);
}

bool SameModelName(const char* a, const char* b) { return win::lstrcmpi(a, b) == 0; }

bool IsModelInTable(const char* name) {
    ModelRow row;
    return ReadModelRow(0, row) && SameModelName(name, row.szModelName);
}

}  // namespace morvexa
