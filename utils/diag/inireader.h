// The INI text reader of VKDIAG: a whole INI file in one block in the compact
// line format the installers' setup-file reader uses (each line without
// blanks and tabs outside quotes, without carriage returns and comments,
// followed by a zero byte; an extra zero byte before each section header;
// zero, zero, 1Ah at the end). Unlike the installers' reader, a section lookup
// answers the header line itself (so an empty section is found) and a section
// ends at the next header or the end marker as well as at the empty line.
#pragma once

#include <memory>
#include <vector>

#include "platform/kernel/types.h"

namespace vkdiag {

using IniText = std::vector<char>;

class IniReader {
public:
    // nullptr when the file cannot be opened; an empty text (the end marker
    // alone) for a file of length 0 or FFFFh or one that cannot be positioned.
    // The first text loaded becomes the current one.
    const IniText* LoadIniFile(const char* path);
    const IniText* LoadIniText(win::HFILE file);
    // Frees the text (or the current one); the current slot empties with it.
    void FreeIniText(const IniText* text = nullptr);
    const IniText* Current() const { return current_; }

    // The header line "[name]" of a section, or nullptr.
    const char* FindIniSection(const IniText* text, const char* name) const;
    // The next line of the same section; nullptr at its end.
    static const char* NextIniLine(const char* line);
    // Lines from `line` (included) to the end of its section.
    static int CountIniLines(const char* line);
    // The value of a key of a section, as the installers' key lookup gives it.
    bool GetSectionKeyValue(const IniText* text, const char* section, const char* key, char* out,
                            std::size_t size) const;
    // Field n of a line: 0 the text before the first '='; 1 and up after it.
    static bool GetIniField(const char* line, int n, char* out, std::size_t size);

private:
    std::vector<std::unique_ptr<IniText>> texts_;
    const IniText* current_ = nullptr;
};

// Bit 5 set on both sides: case-blind for letters.
bool SameNameChar(char a, char b);

}  // namespace vkdiag
