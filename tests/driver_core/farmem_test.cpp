// Far and huge memory routines, clip rectangles and bounded strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/farmem.h"

namespace morvexa {
namespace {

// Source and target overlap, so the copy direction matters. Moving "012345" up by two gives
// "0101234589"; a plain front-to-back copy would reread its own output and give "0101010189".
// Moving down needs the opposite order.
TEST(FarMemory, OverlappingCopiesBothWays) {
    char up[] = "0123456789";
    EXPECT_EQ(CopyMemoryFar(up + 2, up, 6), up + 2);
    EXPECT_STREQ(up, "0101234589");
    char down[] = "0123456789";
    CopyMemoryFar(down, down + 2, 6);
    EXPECT_STREQ(down, "2345676789");
    CopyMemoryFar(down, "zz", 0);  // a zero count touches nothing
    EXPECT_STREQ(down, "2345676789");
}

TEST(FarMemory, HugeCopyAndFillRunAcrossSegments) {
    // Three segments and a bit; the block moves by an odd offset over itself.
    const std::size_t n = 3 * 65536 + 123;
    std::vector<unsigned char> block(n + 7);
    for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<unsigned char>(i * 31 >> 3);
    // The expected bytes are saved before the move, because the overlapping copy overwrites most
    // of its own source.
    std::vector<unsigned char> want(block.begin(), block.begin() + static_cast<long>(n));
    // Moves 196731 bytes up by 7 and then back down, so both copy directions have to cross the
    // 65536-byte boundaries.
    EXPECT_EQ(CopyMemoryHuge(block.data() + 7, block.data(), static_cast<win::DWORD>(n)), block.data() + 7);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), block.begin() + 7));
    CopyMemoryHuge(block.data(), block.data() + 7, static_cast<win::DWORD>(n));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), block.begin()));

    // Fills indexes 1 to 65538, two bytes more than one segment. The checks look at the first and
    // last filled byte and at the neighbour on each side, which must keep its old value.
    FillMemoryHuge(block.data() + 1, 0xAB, 65536 + 2);
    EXPECT_EQ(block[0], want[0]);
    EXPECT_EQ(block[1], 0xAB);
    EXPECT_EQ(block[65536 + 2], 0xAB);
    EXPECT_EQ(block[65536 + 3], want[65536 + 3]);
    FillMemoryFar(block.data(), 0, 1);
    EXPECT_EQ(block[0], 0);
}

// The offsets are subtracted, then left and top are held at 0. The result is the new height when
// the width is positive; otherwise it is the width itself. In the third case right becomes 30 - 40
// = -10 and left is held at 0, so -10 comes back and bottom is not moved.
TEST(FarMemory, OffsetClipRect) {
    struct Case {
        win::RECT in;
        std::int16_t dx, dy;
        win::RECT out;
        std::int16_t result;
    };
    const Case cases[] = {
        {{10, 20, 110, 220}, 5, 10, {5, 10, 105, 210}, 200},
        {{10, 20, 110, 220}, 50, 100, {0, 0, 60, 120}, 120},   // left and top clamp at 0
        {{10, 20, 30, 220}, 40, 10, {0, 10, -10, 220}, -10},  // empty width: bottom stays
        {{10, 20, 30, 220}, 20, 10, {0, 10, 10, 210}, 200},
    };
    for (const auto& c : cases) {
        // Works on a copy, since the routine changes the rectangle in place.
        win::RECT r = c.in;
        EXPECT_EQ(OffsetClipRect(&r, c.dx, c.dy), c.result);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

// For CopyStringN the count includes the NUL, so 8 bytes hold at most 7 characters, and the result
// is the number of characters copied. CopyZeroFill instead writes exactly its count, padding with
// zeros and adding no NUL of its own.
TEST(Strings, BoundedCopies) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(CopyStringN(buf, "abc", 0), 0);
    EXPECT_EQ(buf[0], 'x');  // n = 0 writes nothing, not even a NUL
    EXPECT_EQ(CopyStringN(buf, "abc", 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(CopyStringN(buf, "abcdefghijk", sizeof buf), 7);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(CopyStringN(buf, "ab", sizeof buf), 2);
    EXPECT_STREQ(buf, "ab");

    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(CopyZeroFill(buf, "ab", 6), 2);
    // The explicit lengths keep the comparison going past embedded NULs. The seventh byte is still
    // 'x', so the padding stopped at 6.
    EXPECT_EQ(std::string(buf, 7), std::string("ab\0\0\0\0x", 7));
    EXPECT_EQ(CopyZeroFill(buf, "abcdefgh", 4), 4);
    EXPECT_EQ(std::string(buf, 6), std::string("abcd\0\0", 6));  // the rest of the old fill stays
}

// The index counts from 0, and -1 means the character is absent, also for an empty string.
// Reversal works in place and leaves an empty string as it is.
TEST(Strings, FindAndReverse) {
    EXPECT_EQ(FindCharIndex("LPT1:", ':'), 4);
    EXPECT_EQ(FindCharIndex("LPT1", ':'), -1);
    EXPECT_EQ(FindCharIndex("", 'a'), -1);
    char s[] = "abcde";
    ReverseString(s);
    EXPECT_STREQ(s, "edcba");
    char e[] = "";
    ReverseString(e);
    EXPECT_STREQ(e, "");
}

}  // namespace
}  // namespace morvexa
