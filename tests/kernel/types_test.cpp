#include "platform/kernel/types.h"

#include <gtest/gtest.h>

namespace {

TEST(Types, WordHelpersActOnLow32Bits) {
    EXPECT_EQ(win::LOWORD(0x12345678u), 0x5678);
    EXPECT_EQ(win::HIWORD(0x12345678u), 0x1234);
    EXPECT_EQ(win::HIWORD(0x1'FFFF'0000ull), 0xFFFF);
    EXPECT_EQ(win::MAKELONG(0x5678, 0x1234), 0x12345678u);
}

}  // namespace
