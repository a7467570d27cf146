/*
 * Turns a run-together metrics-file name into a spaced face name without its style words. The name
 * is cut, a vendor prefix is split off, and blanks go in where a small letter meets a capital.
 * Style words are then taken out of the work text and trailing blanks trimmed before it is copied
 * out. "CGTimesBdIt" thus grows to "CG Times Bd It" and ends as "CG Times".
 */
#include "fontinst/face_names.h"

#include <cstring>
#include <string_view>

namespace feldrano {
namespace {

constexpr size_t kCut = 19;
constexpr size_t kWork = 64;

// The letters that join a word: 'a'/'z' and 'A'/'Z' do not count.
bool InnerLower(char c) { return c >= 'b' && c <= 'y'; }
bool InnerUpper(char c) { return c >= 'B' && c <= 'Y'; }

// Appends to a bounded work text, dropping a blank behind a blank.
struct Work {
    char text[kWork + 1] = {};
    size_t length = 0;
    void put(char c) {
        if (c == ' ' && length > 0 && text[length - 1] == ' ') return;
        if (length < kWork) text[length++] = c;
        text[length] = 0;
    }
    void put(std::string_view s) {
        for (char c : s) put(c);
    }
    // Removes the first occurrence of `word` not followed by a letter that
    // would make it part of a longer word.
    void remove(std::string_view word) {
        const std::string_view all(text, length);
        for (size_t at = all.find(word); at != std::string_view::npos; at = all.find(word, at + 1)) {
            if (InnerLower(text[at + word.size()])) continue;
            std::memmove(text + at, text + at + word.size(), length - at - word.size() + 1);
            length -= word.size();
            return;
        }
    }
};

}  // namespace

INT16 NormalizeFaceName(LPSTR output, LPCSTR name, INT16 size) {
    char cut[kCut + 1] = {};
    std::strncpy(cut, name ? name : "", kCut);
    std::string_view rest(cut);
    Work work;
    auto starts = [&](std::string_view prefix) { return rest.substr(0, prefix.size()) == prefix; };
    if (starts("CG")) {
        work.put("CG ");
        rest.remove_prefix(2);
    } else if (starts("VGC")) {
        work.put("VGC ");
        rest.remove_prefix(3);
    } else if (starts("ITC")) {
        work.put("ITC ");
        rest.remove_prefix(3);
        if (starts("LSC") || starts("L&C")) {
            work.put(rest.substr(0, 3));
            work.put(' ');
            rest.remove_prefix(3);
            // The C can belong to both parts: "ITCLSCentury" leaves "entury" here, and the added C
            // makes it "ITC LSC Century".
            if (!rest.empty() && InnerLower(rest[0])) work.put('C');
        }
    }
    char previous = 0;
    for (char c : rest) {
        if (InnerUpper(c) && InnerLower(previous)) work.put(' ');
        work.put(c);
        previous = c;
    }
    // "Italic" must come before "It": remove() does not count an 'a' as joining, so "It" would be
    // cut out of "Italic" and leave "alic".
    for (std::string_view word : {"Italic", "It", "Ob", "Dia", "Krsv", "Rmn", "Antiqua", "Bd", "Hlb", "ITALIC", "Bold",
                                  "BOLD", "Bk", "Md", "Rg"})
        work.remove(word);
    while (work.length > 0 && work.text[work.length - 1] == ' ') work.text[--work.length] = 0;
    if (size <= 0) return 1;
    INT16 out = 0;
    for (size_t i = 0; i < work.length && out < size - 1; ++i) {
        // Removing a word from the middle leaves the blanks on both its sides, which put() no
        // longer sees.
        if (work.text[i] == ' ' && out > 0 && output[out - 1] == ' ') continue;
        output[out++] = work.text[i];
    }
    output[out] = 0;
    return 1;
}

}  // namespace feldrano
