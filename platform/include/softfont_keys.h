// The one rule by which the driver and the font installer recognise the font
// keys of a printer section in WIN.INI: SoftFont<n> (the soft font with PCL
// font ID n) and Cartridge<n> (an installed cartridge metrics file).
//
// A name is such a key when it is the word, compared case-blind, followed by
// one or more decimal digits and nothing else, with 1 <= n <= 32,767. So
// "softfont7" is font 7, while "SoftFonts", "SoftFontX2", "SoftFont7a",
// "SoftFont 7" and "SoftFont0" are not font keys. The installer writes only
// this form, so what it lists is exactly what the driver uses.
#pragma once

#include <cstdint>
#include <string_view>

namespace win::fontkeys {

constexpr std::string_view kSoftFontWord = "SoftFont";
constexpr std::string_view kCartridgeWord = "Cartridge";
constexpr std::int32_t kMaxKeyNumber = 32767;

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// n of `word`<n>, or -1 when the name is not of that form.
constexpr std::int16_t key_number(std::string_view name, std::string_view word) {
    if (name.size() <= word.size()) return -1;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (ascii_upper(name[i]) != ascii_upper(word[i])) return -1;
    }
    std::int32_t n = 0;
    for (std::size_t i = word.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
        if (n > kMaxKeyNumber) return -1;
    }
    return n >= 1 ? static_cast<std::int16_t>(n) : -1;
}

constexpr std::int16_t soft_font_key_number(std::string_view name) { return key_number(name, kSoftFontWord); }
constexpr std::int16_t cartridge_key_number(std::string_view name) { return key_number(name, kCartridgeWord); }

static_assert(soft_font_key_number("softfont7") == 7);
static_assert(soft_font_key_number("SoftFont32767") == 32767);
static_assert(soft_font_key_number("SoftFont32768") == -1);
static_assert(soft_font_key_number("SoftFonts") == -1);
static_assert(cartridge_key_number("CARTRIDGE105") == 105);

}  // namespace win::fontkeys
