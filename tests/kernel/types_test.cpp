/*
 * Checks the basic Windows types: how words are split and joined, and the 16-bit sizes and layout,
 * most of them at compile time.
 */
#include "platform/kernel/types.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(Types, WordHelpersActOnLow32Bits) {
    EXPECT_EQ(win::LOWORD(0x12345678u), 0x5678);
    EXPECT_EQ(win::HIWORD(0x12345678u), 0x1234);
    // Bits above 32 are ignored.
    EXPECT_EQ(win::HIWORD(0x1'FFFF'0000ull), 0xFFFF);
    EXPECT_EQ(win::MAKELONG(0x5678, 0x1234), 0x12345678u);
}

}  // namespace

namespace {

TEST(Types, TheDefaultFaceIs16Bit) {
    static_assert(!win::kFace32);
    static_assert(sizeof(win::INT) == 2 && sizeof(win::UINT) == 2 && sizeof(win::BOOL) == 2);
    static_assert(sizeof(win::WPARAM) == 2 && sizeof(win::LPARAM) == sizeof(void*));
    // Four 2-byte fields put the last at offset 6.
    static_assert(sizeof(win::RECT) == 8 && offsetof(win::RECT, bottom) == 6);
    static_assert(sizeof(win::HANDLE) == 2 && sizeof(win::HFILE) == 2);
    EXPECT_EQ(win::HFILE_ERROR, -1);
}

}  // namespace
