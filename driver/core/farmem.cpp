#include "driver/core/farmem.h"

#include <cstring>

namespace morvexa {

std::int16_t OffsetClipRect(win::RECT* rect, std::int16_t dx, std::int16_t dy) {
    rect->left = static_cast<win::INT>(rect->left - dx);
    rect->right = static_cast<win::INT>(rect->right - dx);
    if (rect->left < 0) rect->left = 0;
    rect->top = static_cast<win::INT>(rect->top - dy);
    if (rect->top < 0) rect->top = 0;
    const std::int16_t width = static_cast<std::int16_t>(rect->right - rect->left);
    if (width <= 0) return width;
    rect->bottom = static_cast<win::INT>(rect->bottom - dy);
    return static_cast<std::int16_t>(rect->bottom - rect->top);
}

std::int16_t CopyStringN(char* dest, const char* src, win::WORD n) {
    if (n == 0) return 0;
    win::WORD i = 0;
    for (; i + 1 < n && src[i] != '\0'; ++i) dest[i] = src[i];
    dest[i] = '\0';
    return static_cast<std::int16_t>(i);
}

std::int16_t CopyZeroFill(char* dest, const char* src, win::WORD n) {
    win::WORD i = 0;
    for (; i < n && src[i] != '\0'; ++i) dest[i] = src[i];
    const win::WORD copied = i;
    for (; i < n; ++i) dest[i] = '\0';
    return static_cast<std::int16_t>(copied);
}

std::int16_t FindCharIndex(const char* text, char ch) {
    for (std::int16_t i = 0; text[i] != '\0'; ++i)
        if (text[i] == ch) return i;
    return -1;
}

void ReverseString(char* text) {
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n / 2; ++i) {
        char t = text[i];
        text[i] = text[n - 1 - i];
        text[n - 1 - i] = t;
    }
}

}  // namespace morvexa
