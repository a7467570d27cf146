// The installer's small routines: arithmetic that never traps, number texts
// at the 32-bit limits, the section name and path rules, the DOS services.
#include "fontinst/state.h"
#include "fontinst/utils.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

using namespace feldrano;

// For the tests that need the simulated disk and modules; the other routines are tested without a
// fixture.
class Utils : public kit::test::WindowsTest {};

TEST(Arithmetic, DividesWithoutTrappingAndSaturates) {
    // The product keeps its low 32 bits: 4,900,000,000 less 2^32 is 605,032,704. Unlike the
    // estimates and ratios below, multiplication wraps and doesn't saturate.
    EXPECT_EQ(Multiply32(70000, 70000), static_cast<LONG>(4900000000LL - 4294967296LL));
    EXPECT_EQ(Multiply32(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(Divide32(-7, 2), -3);
    EXPECT_EQ(Remainder32(-7, 2), -1);
    EXPECT_EQ(Divide32(5, 0), 0);
    EXPECT_EQ(Remainder32(5, 0), 0);
    // The true quotient, 2^31, doesn't fit in 32 bits, and a plain C++ division would be undefined
    // here. The result wraps back to the smallest value, with remainder 0.
    EXPECT_EQ(Divide32(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(Remainder32(INT32_MIN, -1), 0);
    LONG v = 100;
    // The divisor comes first: 100 / 7 is 14, both returned and stored. A zero divisor returns 0
    // and leaves the stored value alone.
    EXPECT_EQ(DivideInPlace(7, &v), 14);
    EXPECT_EQ(v, 14);
    EXPECT_EQ(DivideInPlace(0, &v), 0);
    EXPECT_EQ(v, 14);
    // 3 x (50 x 3 + 63) for 20 dots of width; a huge font saturates.
    EXPECT_EQ(EstimateFontMemory(3, 20, 50), 3 * (50 * 3 + 63));
    EXPECT_EQ(EstimateFontMemory(256, 2000000, 30000), INT32_MAX);
    // Three factors over two divisors: 10 x 20 x 30 / (4 x 5) = 6000 / 20 = 300. A zero divisor
    // gives 0.
    EXPECT_EQ(ScaleRatio(10, 20, 30, 4, 5), 300);
    EXPECT_EQ(ScaleRatio(-7, 1, 1, 1, 2), -3);  // truncated toward zero
    EXPECT_EQ(ScaleRatio(1, 2, 3, 0, 5), 0);
    // The product is 2^63 - 2^33 + 2, just inside a signed 64-bit number, and is then cut to the
    // 32-bit limit.
    EXPECT_EQ(ScaleRatio(INT32_MAX, INT32_MAX, 2, 1, 1), INT32_MAX);
    const TfmScaleRatios r{1, 8782, 8782, 1};
    // One 8782 cancels out, leaving 100 x 12 x 300 / 8782 = 40.99, which the cast cuts to 40.
    EXPECT_EQ(ScaleTfmValue(&r, 12, 8782 * 100), static_cast<LONG>(8782.0 * 100 * 12 * 300 / 8782 / 8782));
    const TfmScaleRatios zero{1, 0, 8782, 1};
    EXPECT_EQ(ScaleTfmValue(&zero, 12, 5), 0);
}

TEST(NumberTexts, FormatAndParseAtTheLimits) {
    char buf[16];
    const struct {
        LONG value;
        const char* text;
    } longs[] = {{0, "0"}, {-305, "-305"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}, {10, "10"}};
    // The returned length leaves out the terminator. The smallest value matters most, as it has no
    // positive counterpart in 32 bits.
    for (const auto& c : longs) {
        EXPECT_EQ(FormatLong(c.value, buf), static_cast<INT16>(std::strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
    }
    EXPECT_EQ(FormatInt(-305, buf), 4);
    EXPECT_STREQ(buf, "-305");
    EXPECT_EQ(FormatInt(-32768, buf), 6);
    EXPECT_STREQ(buf, "-32768");
    // Blanks and tabs are skipped, then one sign is taken, then digits up to the first other
    // character. In "- 5" the blank after the sign ends the number at once, so the result is 0.
    // Values out of range stop at the nearest limit.
    const struct {
        const char* text;
        LONG value;
    } texts[] = {{" \t -42", -42}, {"+7x", 7}, {"   ", 0}, {"", 0}, {"- 5", 0}, {"99999999999", INT32_MAX},
                 {"-99999999999", INT32_MIN}, {"-2147483648", INT32_MIN}, {"12ab34", 12}};
    for (const auto& c : texts) EXPECT_EQ(TextToLong(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ParseDigits("0042"), 42);
    // This is 2^32, whose low 32 bits are 0, so a wrapping parser would return 0 here and not the
    // limit.
    EXPECT_EQ(ParseDigits("4294967296"), INT32_MAX);
}

TEST(Texts, ReverseAndCopyPadded) {
    char s[] = "abcde";
    ReverseText(s);
    EXPECT_STREQ(s, "edcba");
    char buf[10];
    std::memset(buf, 'x', sizeof buf);
    // Returns the characters copied, not the bytes written: 3 letters, then zeros up to 8, with
    // the last two x's untouched. When the text fills the field, as in the next call, no
    // terminator is added.
    EXPECT_EQ(CopyPadded(buf, "abc", 8), 3);
    EXPECT_EQ(std::string(buf, 10), std::string("abc\0\0\0\0\0xx", 10));
    EXPECT_EQ(CopyPadded(buf, "abcdefghij", 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    char a[] = "0123456789";
    // The ranges overlap with the target higher up. A plain forward copy would read bytes it had
    // already overwritten and repeat "01". The move below covers the opposite direction.
    EXPECT_EQ(MoveBytes(a + 2, a, 6), a + 2);
    EXPECT_STREQ(a, "0101234589");
    MoveBytes(a, a + 2, 6);
    EXPECT_STREQ(a, "0123454589");
    FillBytes(a, '-', 3);
    EXPECT_STREQ(a, "---3454589");
}

TEST(Names, SectionNameCutsThePort) {
    // The module loses its extension. The port loses one final colon, so "LPT1::" keeps the other,
    // or everything from its dot.
    const struct {
        const char* module;
        const char* port;
        const char* section;
    } cases[] = {{"MORVEXA", "LPT1", "MORVEXA,LPT1"},         {"MORVEXA", "LPT1:", "MORVEXA,LPT1"},
                 {"MORVEXA", "LPT1.DOS", "MORVEXA,LPT1"},     {"MORVEXA.DRV", "FILE:", "MORVEXA,FILE"},
                 {"MORVEXA", "COM2:", "MORVEXA,COM2"},        {"MORVEXA", "LPT1::", "MORVEXA,LPT1:"},
                 {"MORVEXA", "\\\\SERVER\\QUEUE.1", "MORVEXA,\\\\SERVER\\QUEUE"}};
    for (const auto& c : cases) {
        char buf[64];
        EXPECT_EQ(MakeSectionName(c.module, c.port, buf, sizeof buf), static_cast<INT16>(std::strlen(c.section)));
        EXPECT_STREQ(buf, c.section);
    }
    // "MORVEXA,LPT1" is 12 characters, so 12 bytes lack room for the terminator. The result is
    // then 0 and an empty text, not a cut name; 13 bytes are just enough.
    char small[12];
    EXPECT_EQ(MakeSectionName("MORVEXA", "LPT1", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    char exact[13];
    EXPECT_EQ(MakeSectionName("MORVEXA", "LPT1", exact, sizeof exact), 12);
}

TEST(Paths, ReplaceTheDirectory) {
    // The result "C:\VKFONTS\TR100.SFP" is 20 characters, so size 21 passes and 20 is refused. A
    // directory without a drive is refused too. A bare "C:" gets no backslash, so the path stays
    // relative to that drive's current directory.
    const struct {
        const char* dir;
        const char* path;
        bool keep;
        int size;
        const char* result;  // nullptr: refused, the path unchanged
    } cases[] = {
        {"C:\\VKFONTS", "A:\\FONTS\\TR100.SFP", false, 128, "C:\\VKFONTS\\TR100.SFP"},
        {"C:\\VKFONTS", "A:\\FONTS\\TR100.SFP", true, 128, "C:\\VKFONTS\\FONTS\\TR100.SFP"},
        {"C:\\VKFONTS\\", "A:TR100.SFP", false, 128, "C:\\VKFONTS\\TR100.SFP"},
        {"C:", "A:\\FONTS\\TR100.SFP", false, 128, "C:TR100.SFP"},
        {"D:\\A", "TR100.SFP", false, 128, "D:\\A\\TR100.SFP"},
        {"D:\\A", "TR100.SFP", true, 128, "D:\\A\\TR100.SFP"},
        {"C:\\VKFONTS", "A:\\FONTS\\TR100.SFP", false, 21, "C:\\VKFONTS\\TR100.SFP"},
        {"C:\\VKFONTS", "A:\\FONTS\\TR100.SFP", false, 20, nullptr},
        {"\\VKFONTS", "A:\\TR100.SFP", false, 128, nullptr},
    };
    for (const auto& c : cases) {
        char path[128];
        std::strcpy(path, c.path);
        const BOOL16 ok = PathReplaceDir(c.dir, path, static_cast<INT16>(c.size), c.keep ? TRUE : FALSE);
        EXPECT_EQ(ok != 0, c.result != nullptr) << c.dir << " " << c.path;
        EXPECT_STREQ(path, c.result ? c.result : c.path) << c.dir << " " << c.path;
    }
    // A null directory stands for the installer's source directory. That state is global, so it is
    // reset at the end for the tests that follow.
    std::strcpy(installer().source_directory, "B:\\SRC");
    char path[128] = "X:\\OLD\\F.PFM";
    EXPECT_TRUE(PathReplaceDir(nullptr, path, sizeof path, FALSE));
    EXPECT_STREQ(path, "B:\\SRC\\F.PFM");
    ResetInstallerState();
}

TEST_F(Utils, DosServicesGiveDosErrors) {
    plant("C:\\FONTS\\A.PFM", "a");
    plant("C:\\FONTS\\B.PFM", "bb");
    // Holds the search position between the calls, so the same block must be passed on to
    // FindNextFile.
    dos::DTA dta{};
    EXPECT_EQ(FindFirstFile(&dta, "C:\\FONTS\\*.PFM", 0), 0);
    EXPECT_STREQ(dta.name, "A.PFM");
    EXPECT_EQ(FindNextFile(&dta), 0);
    EXPECT_STREQ(dta.name, "B.PFM");
    EXPECT_EQ(FindNextFile(&dta), 18);
    // With no match, a wildcard gives 18 (no more files), an exact name 2 (file not found) and a
    // missing directory 3 (path not found).
    EXPECT_EQ(FindFirstFile(&dta, "C:\\FONTS\\*.SFP", 0), 18);
    EXPECT_EQ(FindFirstFile(&dta, "C:\\FONTS\\NONE.PFM", 0), 2);
    EXPECT_EQ(FindFirstFile(&dta, "C:\\NODIR\\*.*", 0), 3);
    EXPECT_EQ(MakeDosDirectory("C:\\NEW"), 0);
    // Making a directory that already exists gives 5, access denied.
    EXPECT_EQ(MakeDosDirectory("C:\\NEW"), 5);
    EXPECT_EQ(DeleteDosFile("C:\\FONTS\\A.PFM"), 0);
    EXPECT_EQ(DeleteDosFile("C:\\FONTS\\A.PFM"), 2);
    DiskFreeInfo info{};
    // Drives count from 1 for A, so 3 is C and 25 is Y, a drive that isn't there: error 15.
    EXPECT_EQ(GetDiskFreeInfo(3, &info), 0);
    EXPECT_GT(info.available_clusters, 0);
    EXPECT_GT(info.bytes_per_sector, 0);
    EXPECT_GE(info.total_clusters, info.available_clusters);
    EXPECT_EQ(GetDiskFreeInfo(25, &info), 15);
}

TEST_F(Utils, OpenFileOrModuleDirTriesTheInstallersDirectory) {
    ASSERT_TRUE(module::install_system_files());
    const HINSTANCE lib = LoadLibrary("LZEXPAND.DLL");  // any module in C:\WINDOWS\SYSTEM stands for the installer
    // LoadLibrary returns an error code below 32 when it fails.
    ASSERT_GE(lib, 32);
    installer().own_instance = lib;
    plant("C:\\WINDOWS\\SYSTEM\\FONT.PFM", "pfm");
    OFSTRUCT of{};
    // The given directory doesn't exist, so the bare file name is tried beside the module in
    // own_instance. The structure must then report the path really opened.
    const HFILE h = OpenFileOrModuleDir("A:\\GONE\\FONT.PFM", &of, OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_STREQ(of.szPathName, "C:\\WINDOWS\\SYSTEM\\FONT.PFM");
    _lclose(h);
    EXPECT_EQ(OpenFileOrModuleDir("A:\\NONE.PFM", &of, OF_READ), HFILE_ERROR);
    // Beside the module this name would take 18 + 110 characters and a terminator, 129 bytes, one
    // more than the 128 of szPathName. It must end as a plain failure to open.
    const std::string long_name = "A:\\" + std::string(110, 'X');
    EXPECT_EQ(OpenFileOrModuleDir(long_name.c_str(), &of, OF_READ), HFILE_ERROR);
    FreeLibrary(lib);
    // Clears own_instance, which would otherwise still hold the handle just freed.
    ResetInstallerState();
}

}  // namespace
