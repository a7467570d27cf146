/*
 * Pins down the string, rounding and formatting helpers of the 16-bit and 32-bit faces with tables
 * of inputs and expected answers. Rounding, case folding and the copy and compare calls are tested
 * as plain functions with no setup. The formatting tests share a fixture that resets the layer,
 * installs a fault handler and counts its calls, so a test can check both the text and the number
 * of faults. Two small templates run a format through one face and hand back the text.
 */
#include "platform/kernel/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/kernel/diag.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/wsprintf.h"

namespace {

using namespace win;

TEST(MulDiv, RoundsHalfAwayFromZeroAndFailsAsMinusOne) {
    struct Row {
        // One set of operands serves both faces; the wanted values differ where the quotient
        // leaves the 16-bit range.
        int a, b, c, want16, want32;
    };
    // Worked rows: 2000*100/254 is 787.4 and gives 787, while 189*720/600 is 226.8 and gives 227.
    // 30000*30000/1 is 900000000, too large for a 16-bit result, so that face answers -1.
    const Row rows[] = {
        {2000, 100, 254, 787, 787},     // user paper margin
        {189, 720, 600, 227, 227},      // 226.8
        {50, 720, 254, 142, 142},       // binding shift, 141.7
        {-50, 720, 254, -142, -142},    // landscape margins
        {-5, 1, 2, -3, -3},             // -2.5 goes away from zero
        {5, 1, 2, 3, 3},
        {5, -1, -2, 3, 3},
        {7, 1, 4, 2, 2},                // 1.75
        {6, 1, 4, 2, 2},                // 1.5
        {5, 1, 4, 1, 1},                // 1.25
        {1, 1, 0, -1, -1},              // divide by zero
        {30000, 30000, 1, -1, 900000000},  // outside the 16-bit int only
        {32767, 2, 2, 32767, 32767},    // the product passes 16 bits, the result fits
        {-32768, 1, 1, -32768, -32768},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + "*" + std::to_string(r.b) + "/" + std::to_string(r.c));
        // The operands in the table all fit 16 bits, so these casts lose nothing and both faces
        // see the same numbers.
        EXPECT_EQ(face16::MulDiv(static_cast<INT16>(r.a), static_cast<INT16>(r.b), static_cast<INT16>(r.c)), r.want16);
        EXPECT_EQ(face32::MulDiv(r.a, r.b, r.c), r.want32);
    }
    // The 32-bit face's product is 64 bits wide.
    EXPECT_EQ(face32::MulDiv(2'000'000'000, 3, 4), 1'500'000'000);
    // The quotient would be 4000000000, above the largest 32-bit int, so the call fails with -1
    // instead of wrapping.
    EXPECT_EQ(face32::MulDiv(2'000'000'000, 2, 1), -1);
    // Negating INT32_MIN gives 2147483648, one more than an int can hold.
    EXPECT_EQ(face32::MulDiv(INT32_MIN, -1, 1), -1);
}

TEST(Strings, FoldingIsCp1252) {
    struct Row {
        BYTE lower, upper;
    };
    // The distance between partners is not constant: 0xE0 and 0xC0 are 0x20 apart, 0x9A and 0x8A
    // are 0x10 apart, and 0xFF pairs with 0x9F. A fold that just adds or subtracts 0x20 fails
    // here.
    const Row pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xEB, 0xCB}, {0xFE, 0xDE},
                         {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
    for (const Row& r : pairs) {
        EXPECT_EQ(cp1252_upper(r.lower), r.upper) << int(r.lower);
        EXPECT_EQ(cp1252_lower(r.upper), r.lower) << int(r.upper);
    }
    // No case partner: ÷ ×, ß, µ, the list marks and the digits.
    for (BYTE c : {0xF7, 0xD7, 0xDF, 0xB5, 0xA9, 0xB7, int{'1'}, int{'_'}}) {
        // Some of these sit 0x20 away from another character, so a range test alone would go
        // wrong: 0xF7 would become 0xD7, and 0xDF would lower to 0xFF.
        EXPECT_EQ(cp1252_upper(c), c) << int(c);
        EXPECT_EQ(cp1252_lower(c), c) << int(c);
    }
    // A writable array, because the conversion happens in place and the same pointer comes back.
    char text[] = "Dutch \xEB and \xDF\xFF";
    EXPECT_EQ(AnsiUpper(text), text);
    EXPECT_STREQ(text, "DUTCH \xCB AND \xDF\x9F");
    AnsiLower(text);
    EXPECT_STREQ(text, "dutch \xEB and \xDF\xFF");
    // The character forms: a char, and 16-bit code's character in a pointer.
    EXPECT_EQ(AnsiUpper('\xE9'), '\xC9');
    // The pointer's value is the character itself, 0x71 in and 0x51 out, so such a small value
    // must not be read through as an address.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(std::uintptr_t{'q'}))), 'Q');
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(AnsiLower(reinterpret_cast<LPSTR>(std::uintptr_t{0xC0}))), 0xE0u);
    // The buffer form goes by the count and not by a terminator: the letters behind the NUL are
    // converted too.
    char buf[4] = {'a', '\0', 'b', 'c'};
    EXPECT_EQ(AnsiUpperBuff(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), std::string("A\0BC", 4));
    EXPECT_TRUE(IsCharAlpha('\xDF'));
    EXPECT_TRUE(IsCharUpper('\xC9'));
    EXPECT_FALSE(IsCharUpper('\xF7'));
    // Having no upper-case partner does not stop 0xB5 from counting as a lower-case letter.
    EXPECT_TRUE(IsCharLower('\xB5'));
    EXPECT_TRUE(IsCharAlphaNumeric('7'));
    EXPECT_FALSE(IsCharAlpha('\xA9'));
}

TEST(Strings, CompareCopyAndConcatenate) {
    struct Row {
        const char* a;
        const char* b;
        int raw, folded;  // signs
    };
    // The raw column follows byte order: 'A' is 0x41 and 'a' 0x61, hence -1. In the folded column
    // '_' (0x5F) stays below 'a' (0x61); folding to upper case would put it above 'A' and flip
    // that row. A null string compares equal to an empty one.
    const Row rows[] = {
        {"abc", "abc", 0, 0},
        {"ABC", "abc", -1, 0},
        {"\xC9t\xE9", "\xE9T\xC9", -1, 0},  // Été
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {"_x", "ax", -1, -1},              // folded to lower case: '_' before letters
        {"Zeta", "alpha", -1, 1},
        {"\x8A", "\x9A", -1, 0},
        {"\xFF", "\x9F", 1, 0},
        {nullptr, "", 0, 0},
    };
    // Just the sign of a comparison is pinned, so its size may change freely.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Row& r : rows) {
        // The first string may be null, and a std::string must not be built from a null pointer.
        SCOPED_TRACE(std::string(r.a ? r.a : "(null)") + " / " + r.b);
        EXPECT_EQ(sign(face16::lstrcmp(r.a, r.b)), r.raw);
        EXPECT_EQ(sign(face16::lstrcmpi(r.a, r.b)), r.folded);
        // With the operands swapped the sign has to turn round as well.
        EXPECT_EQ(sign(face32::lstrcmpi(r.b, r.a)), -r.folded);
    }
    char buf[16];
    // The filler shows whether a copy writes past its terminator.
    std::memset(buf, '#', sizeof buf);
    // The count includes the terminator: 4 leaves room for "abc" and the NUL at index 3, and index
    // 4 keeps its filler.
    EXPECT_EQ(face16::lstrcpyn(buf, "abcdef", 4), buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], '#');
    face16::lstrcpyn(buf, "ab", 8);
    EXPECT_STREQ(buf, "ab");
    // A count of 1 has room for the terminator alone, so the old text is replaced by an empty
    // string.
    face16::lstrcpyn(buf, "xyz", 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(face16::lstrcpyn(buf, "xyz", 0), buf);
    // The copy returns its destination, which is what lets the append be wrapped around it.
    EXPECT_EQ(lstrcat(lstrcpy(buf, "Varnock"), " KT"), buf);
    EXPECT_STREQ(buf, "Varnock KT");
    EXPECT_EQ(face16::lstrlen(buf), 10);
    EXPECT_EQ(face16::lstrlen(nullptr), 0);
    // A null on either side makes the copy answer null.
    EXPECT_EQ(lstrcpy(nullptr, "x"), nullptr);
    EXPECT_EQ(lstrcpy(buf, nullptr), nullptr);
    const char* s = "ab";
    EXPECT_EQ(AnsiNext(s), s + 1);
    // Stepping stops at the ends: forward at the terminator, backward at the start of the string.
    EXPECT_EQ(AnsiNext(s + 2), s + 2);
    EXPECT_EQ(AnsiPrev(s, s + 1), s);
    EXPECT_EQ(AnsiPrev(s, s), s);
}

// ---- wsprintf ----------------------------------------------------------------

class Wsprintf : public ::testing::Test {
protected:
    // The handler is installed after the reset, so nothing the reset does can undo it. The counter
    // starts at zero for each test.
    void SetUp() override {
        reset_layer();
        faults = 0;
        set_wsprintf_fault_handler([](LPCSTR, std::size_t, const char*) { ++faults; });
    }
    void TearDown() override { reset_layer(); }
    // Static because the handler lambda captures nothing and so cannot reach a member of the
    // fixture object.
    static inline int faults = 0;
};

// Also checks that the returned count equals the length of the text, so formats with an embedded
// NUL do not belong here.
template <class... Args>
std::string format16(const char* fmt, const Args&... args) {
    char buf[kWsprintfMax];
    const int n = face16::wsprintf(buf, fmt, args...);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
}

template <class... Args>
std::string format32(const char* fmt, const Args&... args) {
    char buf[kWsprintfMax];
    face32::wsprintf(buf, fmt, args...);
    return buf;
}

TEST_F(Wsprintf, IntegersTakeTheFacesWidth) {
    // 40000 does not fit a signed 16-bit int and reads as 40000 - 65536 = -25536.
    EXPECT_EQ(format16("%d", 40000), "-25536");
    EXPECT_EQ(format16("%u", -1), "65535");
    EXPECT_EQ(format16("%i|%d", -5, 32767), "-5|32767");
    EXPECT_EQ(format16("%x %X", 0xBEEF, 0xbeef), "beef BEEF");
    EXPECT_EQ(format16("%lx", 0x12345678), "12345678");
    EXPECT_EQ(format16("%ld", 40000L), "40000");
    EXPECT_EQ(format16("%lu", -1), "4294967295");
    // 'l' is 32 bits, whatever the host's long is.
    EXPECT_EQ(format16("%ld", static_cast<long>(0x1'0000'0005LL)), "5");
    EXPECT_EQ(format16("%ld", -2'147'483'647 - 1), "-2147483648");
    // A character takes the low byte of its argument: 0x14B leaves 0x4B, 'K'.
    EXPECT_EQ(format16("%c%c", 'o', 0x14B), "oK");
    EXPECT_EQ(format32("%d %u", 40000, -1), "40000 4294967295");
    // The 'h' brings the 16-bit width back in the 32-bit face.
    EXPECT_EQ(format32("%hd", 40000), "-25536");
    EXPECT_EQ(faults, 0);
}

TEST_F(Wsprintf, FlagsWidthsAndPrecision) {
    struct Row {
        const char* fmt;
        int value;
        const char* want;
    };
    // Zero padding goes between sign and digits, so -42 at width 5 is "-0042", and '-' overrides
    // '0'. With "%6.3d", -7 first becomes "-007" and is then padded with two spaces. A zero gets
    // no "0x", a lone '%' at the end vanishes, and an unknown letter is printed without its '%'.
    const Row rows[] = {
        {"x%04X", 0x2A, "x002A"},  // the tuning keys' form
        {"[%5d]", 42, "[   42]"},
        {"[%-5d]", 42, "[42   ]"},
        {"[%05d]", -42, "[-0042]"},
        {"[%-05d]", 42, "[42   ]"},
        {"[%#x]", 255, "[0xff]"},
        {"[%#X]", 255, "[0XFF]"},
        {"[%#x]", 0, "[0]"},
        {"[%.3d]", 7, "[007]"},
        {"[%6.3d]", -7, "[  -007]"},
        {"%%d", 1, "%d"},
        {"100%", 1, "100"},
        {"%y", 1, "y"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(format16(r.fmt, r.value), r.want) << r.fmt;
    }
    EXPECT_EQ(format16("%02d:%02d:%02d", 14, 3, 7), "14:03:07");
    EXPECT_EQ(faults, 0);
}

TEST_F(Wsprintf, Strings) {
    // A typed null pointer and a bare nullptr are different argument types to the template, and
    // both must print as nothing.
    const char* none = nullptr;
    EXPECT_EQ(format16("[%s]", "abc"), "[abc]");
    EXPECT_EQ(format16("[%s]", none), "[]");
    EXPECT_EQ(format16("[%s]", nullptr), "[]");
    EXPECT_EQ(format16("[%6s]", "abc"), "[   abc]");
    EXPECT_EQ(format16("[%-6s]", "abc"), "[abc   ]");
    // The '0' flag has no effect on strings; the padding stays blank.
    EXPECT_EQ(format16("[%06s]", "abc"), "[   abc]");
    EXPECT_EQ(format16("[%.2s]", "abc"), "[ab]");
    EXPECT_EQ(format16("[%5.1s]", "abc"), "[    a]");
    char name[] = "KT\xA9";
    // Pointers to unsigned char are accepted as strings as well.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>("\xB7x");
    EXPECT_EQ(format16("%s,%s", name, bytes), "KT\xA9,\xB7x");
    EXPECT_EQ(format16("[%s]\r\n%s=%d (%d.%dMB)\r\n", "Memory", "Free RAM", 173, 10, 8),
              "[Memory]\r\nFree RAM=173 (10.8MB)\r\n");
    EXPECT_EQ(faults, 0);
}

TEST_F(Wsprintf, MismatchedArgumentsPrintAQuestionMark) {
    const char* text = "abc";
    // The mismatched argument is still used up, so the next directive prints 6 and not 5.
    EXPECT_EQ(format16("%s|%d", 5, 6), "?|6");
    EXPECT_EQ(faults, 1);
    EXPECT_EQ(format16("%d|%s", text, text), "?|abc");
    EXPECT_EQ(faults, 2);
    EXPECT_EQ(format16("%c", text), "?");
    // A missing argument counts as a fault, just like one of the wrong type.
    EXPECT_EQ(format16("%d-%d", 1), "1-?");
    EXPECT_EQ(faults, 4);
    // Extra arguments are ignored, as on Windows.
    EXPECT_EQ(format16("%d", 1, 2), "1");
    EXPECT_EQ(faults, 4);
}

TEST_F(Wsprintf, DefaultHandlerNotesTheFault) {
    // A null handler brings back the default one, whose behaviour depends on the build.
    set_wsprintf_fault_handler(nullptr);
#ifdef NDEBUG
    EXPECT_EQ(format16("%s", 7), "?");
    EXPECT_TRUE(diag_has("wsprintf: argument 1"));
#else
    // The death check runs its statement in a child process, so the test program itself goes on.
    EXPECT_DEATH(format16("%s", 7), "wsprintf");
#endif
}

TEST_F(Wsprintf, OutputIsCappedAtTheBufferOr1024Bytes) {
    const std::string long_text(3000, 'a');
    std::string big(2000, '#');
    // A bare pointer carries no size, so the general limit applies: 1023 characters and a NUL at
    // index 1023, with index 1024 untouched.
    const int n = face16::wsprintf(big.data(), "%s", long_text.c_str());
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(big[1023], '\0');
    EXPECT_EQ(big[1024], '#');
    char small[8];
    // An array passes its size along: 8 bytes hold seven characters, "12345-a", and the NUL.
    EXPECT_EQ(face16::wsprintf(small, "%d-%s", 12345, "abcdef"), 7);
    EXPECT_STREQ(small, "12345-a");
    // A larger array does not lift the limit of 1024.
    char wide[2000];
    EXPECT_EQ(face16::wsprintf(wide, "%1500d", 1), 1023);
}

TEST_F(Wsprintf, ForwardedArgumentsKeepTheirTypes) {
    // The captured values are not narrowed yet: the same array gives -25536 in one face and 40000
    // in the other, so the width is applied while formatting.
    const FormatArg args[] = {format_detail::capture(40000), format_detail::capture("x")};
    char buf[64];
    EXPECT_EQ(face16::wvsprintf(buf, "%d %s", args), 8);
    EXPECT_STREQ(buf, "-25536 x");
    EXPECT_EQ(face32::wvsprintf(buf, "%d %s", args), 7);
    EXPECT_STREQ(buf, "40000 x");
}

}  // namespace
