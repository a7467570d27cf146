/*
 * Turns INI files into compact blocks of zero-ended lines and answers section, key and field
 * lookups by walking those blocks. LoadIniText filters the file in one pass; FindIniSection then
 * gives a pointer to a header line, NextIniLine steps from it to the lines below, and
 * GetSectionKeyValue joins both to fetch a value. GetIniField splits a single line. The pointers
 * handed out lead into blocks owned by the reader, so they end with FreeIniText or with the reader
 * itself.
 */
#include "utils/diag/inireader.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/files.h"

namespace vkdiag {

namespace {

using namespace win;

constexpr std::size_t kReadBuffer = 1024;
constexpr char kEnd = 0x1A;

bool AtEnd(const char* line) { return line[0] == '\0' && line[1] == '\0' && line[2] == kEnd; }

// Copies text[from, to) without leading blanks and quotes and without
// trailing ones, into out (bounded).
void CopyTrimmed(const char* from, const char* to, char* out, std::size_t size, bool drop_quotes) {
    while (from < to && (*from == ' ' || *from == '\t' || *from == '"')) ++from;
    while (to > from && (to[-1] == ' ' || to[-1] == '\t' || to[-1] == '"')) --to;
    // One place is kept for the zero, so a long value is cut to size - 1 characters.
    std::size_t n = 0;
    for (; from < to && n + 1 < size; ++from)
        if (!drop_quotes || *from != '"') out[n++] = *from;
    if (size > 0) out[n] = '\0';
}

}  // namespace

// Pairs other than letters fall together too: '[' (5Bh) and '{' (7Bh), or a zero byte and a blank.
// GetSectionKeyValue therefore tests for the line's zero before it compares.
bool SameNameChar(char a, char b) { return (a | 0x20) == (b | 0x20); }

const IniText* IniReader::LoadIniFile(const char* path) {
    const HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return nullptr;
    const IniText* text = LoadIniText(file);
    _lclose(file);
    return text;
}

// Example: the line a=1, an empty line and the line [b] become a=1, zero, zero, [b], zero and then
// the end marker.
const IniText* IniReader::LoadIniText(HFILE file) {
    auto text = std::make_unique<IniText>();
    // The whole length: a file over 64 KB is read whole, not cut to its low
    // 16 bits.
    const LONG length = _llseek(file, 0, 2);
    // The second seek goes back to the start after the length was taken; without it the reads
    // would begin at the end of the file.
    const bool empty = length <= 0 || length == 0xFFFF || _llseek(file, 0, 0) != 0;
    if (!empty) {
        // Each line feed turns into a zero and, before a header, one more:
        // at most three bytes out for every two in, plus the end marker.
        const std::size_t size = static_cast<std::size_t>(length) + static_cast<std::size_t>(length) / 2 + 4;
        text->reserve(size);
        char buffer[kReadBuffer];
        // These outlive the 1024-byte buffer, so a line or a quoted part may run across two reads.
        bool quoted = false, comment = false, skipping = false;
        auto put = [&](char c) {
            if (text->size() + 3 < size) text->push_back(c);
        };
        for (;;) {
            const std::int64_t got = files::read(file, buffer, kReadBuffer);
            if (got <= 0) break;
            for (std::int64_t i = 0; i < got; ++i) {
                const char c = buffer[i];
                // After a line feed, blanks and further line feeds are swallowed, so empty lines
                // vanish. The zero that ends the line before is written once the next visible
                // character is known: none yet for a comment line, two before a header.
                if (skipping) {
                    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
                    skipping = false;
                    if (c != ';') put('\0');
                    if (c == '[') put('\0');
                    quoted = false;
                }
                if (c == '\n') {
                    comment = false;
                    skipping = true;
                    continue;
                }
                if (comment || c == '\r') continue;
                // A semicolon starts a comment inside quotes as well.
                if (c == ';') {
                    comment = true;
                    continue;
                }
                if ((c == ' ' || c == '\t') && !quoted) continue;
                if (c == '"') quoted = !quoted;
                put(c);
            }
        }
        // The last line's zero, whether or not a line feed ended the file.
        if (!text->empty()) text->push_back('\0');
    }
    text->push_back('\0');
    text->push_back('\0');
    text->push_back(kEnd);
    // Held by unique_ptr, so the addresses given out stay the same while texts_ grows.
    texts_.push_back(std::move(text));
    if (current_ == nullptr) current_ = texts_.back().get();
    return texts_.back().get();
}

void IniReader::FreeIniText(const IniText* text) {
    if (text == nullptr) text = current_;
    if (text == nullptr) return;
    // The slot stays empty until the next load; another text already loaded does not move into it.
    if (text == current_) current_ = nullptr;
    texts_.erase(std::remove_if(texts_.begin(), texts_.end(), [&](const auto& t) { return t.get() == text; }),
                 texts_.end());
}

const char* IniReader::FindIniSection(const IniText* text, const char* name) const {
    if (text == nullptr) text = current_;
    if (text == nullptr || text->size() < 3) return nullptr;
    const std::size_t n = std::strlen(name);
    const char* p = text->data();
    const char* end = text->data() + text->size() - 3;  // the end marker
    while (p < end) {
        // Only line starts are tested, so a '[' inside a value is no header. The extra zero before
        // a header counts as an empty line and is stepped over.
        if (*p == '[') {
            std::size_t i = 0;
            while (i < n && p + 1 + i < end && SameNameChar(p[1 + i], name[i])) ++i;
            // The ']' must follow directly, so "font" does not find [fonts].
            if (i == n && p + 1 + n < end && p[1 + n] == ']') return p;
        }
        p += std::strlen(p) + 1;
    }
    return nullptr;
}

const char* IniReader::NextIniLine(const char* line) {
    if (AtEnd(line)) return nullptr;
    line += std::strlen(line) + 1;
    // A zero here is either the extra one before a header or the start of the end marker.
    if (line[0] == '\0' || line[0] == '[') return nullptr;
    return line;
}

int IniReader::CountIniLines(const char* line) {
    int n = 0;
    for (; line != nullptr && line[0] != '\0'; line = NextIniLine(line)) ++n;
    return n;
}

bool IniReader::GetSectionKeyValue(const IniText* text, const char* section, const char* key, char* out,
                                   std::size_t size) const {
    if (size > 0) out[0] = '\0';
    const char* header = FindIniSection(text, section);
    if (header == nullptr) return false;
    const std::size_t n = std::strlen(key);
    for (const char* line = NextIniLine(header); line != nullptr; line = NextIniLine(line)) {
        std::size_t i = 0;
        while (i < n && line[i] != '\0' && SameNameChar(line[i], key[i])) ++i;
        if (i != n) continue;
        const char* at = line + n;
        while (*at == ' ' || *at == '\t') ++at;
        // Turns away longer keys that merely start with the name: "dev" stops at the 'i' of
        // "device=".
        if (*at != '=') continue;
        const char* value = at + 1;
        const char* stop = value + std::strlen(value);
        bool quoted = false, separators = false;
        for (const char* c = value; c < stop; ++c) {
            if (*c == '"') quoted = !quoted;
            else if (!quoted && (*c == '=' || *c == ',')) separators = true;
        }
        // A value with a separator outside quotes is copied as it stands, quotes included; a
        // single value loses its outer blanks and quotes.
        if (separators) {
            std::size_t k = 0;
            for (const char* c = value; c < stop && k + 1 < size; ++c) out[k++] = *c;
            if (size > 0) out[k] = '\0';
        } else {
            CopyTrimmed(value, stop, out, size, false);
        }
        return true;
    }
    return false;
}

// For key=a,"b,c",d the fields 0 to 3 are key, a, b,c and d, and field 4 gives false.
bool IniReader::GetIniField(const char* line, int n, char* out, std::size_t size) {
    if (size > 0) out[0] = '\0';
    if (n < 0) return false;
    const char* end = line + std::strlen(line);
    // The first separator outside quotes decides where the fields start.
    const char* first = nullptr;
    bool quoted = false;
    for (const char* c = line; c < end; ++c) {
        if (*c == '"') quoted = !quoted;
        else if (!quoted && (*c == '=' || *c == ',')) {
            first = c;
            break;
        }
    }
    const bool has_key = first != nullptr && *first == '=';
    if (n == 0) {
        if (!has_key) return false;
        CopyTrimmed(line, first, out, size, true);
        return true;
    }
    const char* start = has_key ? first + 1 : line;
    for (int field = 1;; ++field) {
        const char* stop = start;
        quoted = false;
        while (stop < end) {
            if (*stop == '"') quoted = !quoted;
            else if (!quoted && (*stop == '=' || *stop == ',')) break;
            ++stop;
        }
        if (field == n) {
            // An empty field at the end counts if a comma opens it: "a=1," has an empty field 2,
            // while "a=" has no field 1.
            if (start >= end && stop == start && !(start > line && start[-1] == ',')) return false;
            CopyTrimmed(start, stop, out, size, true);
            return true;
        }
        if (stop >= end) return false;
        start = stop + 1;
    }
}

}  // namespace vkdiag
