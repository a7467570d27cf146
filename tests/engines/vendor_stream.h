// Splits the engines' bytes into the commands the printer's own methods use:
// method selections (ESC*b<value>M, value text kept: "1026.2") and data
// transfers (ESC*b<n>W), other escapes kept by their text.
#pragma once

#include <string>
#include <vector>

#include "tests/codecs/decoders.h"

namespace enginetest {

struct Command {
    std::string text;   // "*b1026.2M", "*b2048M", "*r1A", "W" for data
    codectest::Bytes data;
};

inline std::vector<Command> SplitCommands(const std::string& s) {
    std::vector<Command> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\033') {
            out.push_back({std::string(1, s[i]), {}});
            ++i;
            continue;
        }
        // ESC, group chars, then parameters: [+-]digits[.digits] letter; lower
        // case letters combine, upper case ends.
        std::size_t k = i + 1;
        std::string head = s.substr(k, 2);
        k += 2;
        for (;;) {
            std::size_t start = k;
            while (k < s.size() && (isdigit(static_cast<unsigned char>(s[k])) || s[k] == '.' || s[k] == '+' || s[k] == '-')) ++k;
            if (k >= s.size()) return out;
            const char letter = s[k++];
            const std::string value = s.substr(start, k - 1 - start);
            if (head == "*b" && (letter == 'W' || letter == 'w')) {
                const std::size_t n = std::stoul(value);
                out.push_back({"W", codectest::Bytes(s.begin() + static_cast<long>(k), s.begin() + static_cast<long>(k + n))});
                k += n;
            } else {
                out.push_back({head + value + letter, {}});
            }
            if (letter >= 'A' && letter <= 'Z') break;
        }
        i = k;
    }
    return out;
}

inline unsigned Be16(const codectest::Bytes& d, std::size_t at) { return unsigned(d[at]) << 8 | d[at + 1]; }

}  // namespace enginetest
