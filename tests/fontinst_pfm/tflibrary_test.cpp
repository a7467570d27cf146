// The typeface library files: typeface files' tables and their classes, the
// screen library's register/remove round trip, libraries with and without an
// index, and mutated files.
#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "fontinst/records.h"
#include "fontinst/tflibrary.h"
#include "fontinst/typefaces.h"
#include "platform/dialog/layer.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "fontinst/utils.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/fontinst_pfm/typeface_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kit::test {
namespace {

using namespace feldrano;


// Checks the typeface file reader, the class calculation and the typeface libraries by planting
// small hand-built files on the test drive, calling one routine and comparing its result code, its
// records and the bytes left on disk. Most of the listing routines are called twice: a null list
// with a count of 0 asks for the number of entries, then a second call with that number fills the
// list. The directory scan keeps its result between those two calls in a temporary libinfo.dsc, so
// their order matters. The later tests make the disk or the heap fail, drive the dialog by script
// and feed in randomly damaged files.
TEST(TypefaceLibrary, ClassDerivation) {
    // (digit at 31, number at 19, digit at 17) -> class; the keys of the four
    // reference classes worked out by hand from their differences.
    struct Case {
        int d31, n19, d17;
        WORD expected;
    };
    const Case cases[] = {
        {1, 5, 0, 1},   // keys FF00, FD00, FF02, FD02
        {1, 7, 0, 0},   // 0, FF00, 2, FF02
        {1, 10, 0, 1},  // 200, 0, 202, 2
        {0, 7, 0, 2},   // FFFF, FEFF, 0, FF00
        {0, 10, 0, 3},  // 1FF, FFFF, 200, 0
        {0, 12, 1, 1},  // 41F, 21F, 420, 220
        {1, 0, 0, 1},   // n19 outside 1-15: table value 0
        {1, 99, 0, 1},
        {9, 15, 1, 1},
        {0, 3, 0, 1},
    };
    // The expected class is the index of the smallest key, taken as unsigned 16-bit numbers. For
    // (1, 5, 0) the keys are FF00, FD00, FF02 and FD02, and FD00 at index 1 wins. For (0, 7, 0)
    // the third key has wrapped round to 0, so the class is 2.
    for (const Case& c : cases) EXPECT_EQ(TypefaceClass(c.d31, c.n19, c.d17), c.expected) << c.d31 << " " << c.n19 << " " << c.d17;
}

// Gives the tests the two directories that registration works on, TD for the description files and
// TYPE for the typeface files, with helpers to build an entry and to read the screen library back.
class TypefaceLibraryTest : public InstallerTest {
protected:
    // The base class has to set up the test drive first. The planted files are empty and serve to
    // make both directories exist before a library file is written there.
    void SetUp() override {
        InstallerTest::SetUp();
        plant("C:\\TD\\KEEP.TXT", "");
        plant("C:\\TYPE\\KEEP.TXT", "");
    }
    // Fields not passed stay zero, the size among them, so a size seen later in the library must
    // have come from the typeface file. The strings are copied without a length check and have to
    // fit the entry's arrays.
    TypefaceLibraryEntry entry(long number, const char* name, const char* path, long second = 0) {
        TypefaceLibraryEntry e{};
        e.number = number;
        e.second = second;
        std::strcpy(e.name, name);
        std::strcpy(e.path, path);
        return e;
    }
    // Reads the screen library by the two-call protocol. A failure and an empty library both give
    // an empty vector, so callers that expect entries check the size before they index.
    std::vector<TypefaceLibraryEntry> screen() {
        INT16 n = 0;
        // The count of 0 passed in is what selects the counting mode. With a null list and another
        // count the routine does not reset the count, as DescriptionFilesOfTheWrongSize shows.
        if (ReadScreenLibrary(&n, nullptr, "C:\\TD") != 0 || n == 0) return {};
        std::vector<TypefaceLibraryEntry> list(static_cast<size_t>(n));
        EXPECT_EQ(ReadScreenLibrary(&n, list.data(), "C:\\TD"), 0);
        return list;
    }
};

// Takes the good path first, with two typefaces in one file, then changes one thing at a time in
// that file so that a result code can be traced to a single cause.
TEST_F(TypefaceLibraryTest, ReadsATypefaceFilesTable) {
    Face corvina{4148, "CorvinaMdIt"};
    // With 10 here and the digit 0 at d31 the class comes out as 3, the (0, 10, 0) row of
    // ClassDerivation. The second face keeps the defaults and gives 1, so the two records show
    // that the class is worked out per typeface.
    corvina.n19 = "10";
    corvina.d31 = '0';
    plant("C:\\LIB\\TWO.TYP", TypefaceFile({corvina, {4150, "Alpha"}}));
    TypefaceTableRecord records[kMaxTableRecords];
    INT16 n = 0;
    ASSERT_EQ(ReadTypefaceFileTable("C:\\LIB\\TWO.TYP", records, kMaxTableRecords, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(records[0].number, 4148);
    EXPECT_STREQ(records[0].name, "CorvinaMdIt");
    EXPECT_EQ(records[0].type_class, 3);
    // The size of the character directory: 6 bytes of head and one 8-byte entry.
    EXPECT_EQ(records[0].size, 14);
    EXPECT_EQ(records[0].offset, 1056);
    EXPECT_EQ(records[1].number, 4150);
    EXPECT_EQ(records[1].type_class, 1);

    // Each result code from a file that provokes it.
    std::string not_d = TypefaceFile({corvina});
    // The first byte is the file's kind, and 'D' is the kind this reader accepts.
    not_d[0] = 'N';
    std::string far_table = TypefaceFile({corvina});
    // Offset 12 holds the position of the typeface table, normally 544. 900,000 lies far behind
    // the end of this small file.
    put32(far_table, 12, 900000);
    std::string far_data = TypefaceFile({corvina});
    // The first table record starts at 544 with a 4-byte number, so 548 is its data offset. The
    // table itself stays readable here, which sends the error through the second range check.
    put32(far_data, 548, 900000);
    Face other_vendor = corvina;
    other_vendor.vendor = "XY";
    std::string missing_number = TypefaceFile({corvina});
    // Changes the number in the table record alone. The name table inside the typeface's data
    // still says 4148, so the search for 4149 finds nothing.
    put32(missing_number, 544, 4149);
    struct Case {
        const char* what;
        std::string bytes;
        INT16 room, code;
    };
    const Case cases[] = {
        {"another kind", not_d, 32, 302},
        {"a table outside the file", far_table, 32, 304},
        {"data outside the file", far_data, 32, 304},
        {"more typefaces than room", TypefaceFile({corvina, {4150, "Alpha"}}), 1, 309},
        {"no vendor record", TypefaceFile({other_vendor}), 32, 308},
        {"a number not in its name table", missing_number, 32, 307},
        {"one byte", "D", 32, 303},
    };
    // One file name is planted again for each case, so a case sees its own bytes and nothing of
    // the one before. The room passed in is 32 except in the case that has one place for two
    // typefaces.
    for (const Case& c : cases) {
        plant("C:\\LIB\\BAD.TYP", c.bytes);
        EXPECT_EQ(ReadTypefaceFileTable("C:\\LIB\\BAD.TYP", records, c.room, &n), c.code) << c.what;
    }
    // This name was never planted, so the open itself fails, with a code apart from those for bad
    // contents.
    EXPECT_EQ(ReadTypefaceFileTable("C:\\LIB\\NONE.TYP", records, 32, &n), 301);
}

// Follows two typefaces through registration, a repeated registration and removal, and compares
// the library files byte for byte, since other programs' view of the library depends on their
// exact layout.
TEST_F(TypefaceLibraryTest, RegisterAndRemoveRoundTrip) {
    plant("C:\\TYPE\\ZETA.TYP", TypefaceFile({{5001, "Zeta"}}));
    plant("C:\\TYPE\\ALPHA.TYP", TypefaceFile({{5002, "Alpha"}}));
    // The entry's path names a file on A:, but nothing is planted there. The typeface file already
    // lies in TYPE under the same name, and registration uses that one.
    const TypefaceLibraryEntry zeta = entry(5001, "Zeta", "A:\\ZETA.TYP");
    const TypefaceLibraryEntry alpha = entry(5002, "Alpha", "A:\\ALPHA.TYP");
    EXPECT_EQ(RegisterTypeface(&zeta, "C:\\TYPE", "C:\\TD", 0), 0);
    EXPECT_EQ(RegisterTypeface(&alpha, "C:\\TYPE", "C:\\TD", 0), 0);
    // if.dsc sorted by name; if.fnt in registration order.
    const std::vector<TypefaceLibraryEntry> list = screen();
    // The size is asserted before indexing because screen() answers a failure with an empty
    // vector.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, "Alpha");
    EXPECT_STREQ(list[0].path, "C:\\TYPE\\ALPHA.TYP");
    // The entry went in with size 0, so this value was taken from the file in TYPE.
    EXPECT_EQ(list[0].size, static_cast<LONG>(read_file("C:\\TYPE\\ALPHA.TYP").size()));
    EXPECT_STREQ(list[1].name, "Zeta");
    const std::string fnt = read_file("C:\\TD\\if.fnt");
    const std::string paths = "C:\\TYPE\\ZETA.TYP" + std::string(1, '\0') + "C:\\TYPE\\ALPHA.TYP" + std::string(1, '\0');
    // After the 2-byte count come records of 14 bytes: number, path offset, data offset, directory
    // size and class. Path offsets count from the start of the text behind the records. The first
    // path has 16 characters and a closing zero, so the second begins at 17.
    std::string expected = le16(2) + le32(5001) + le16(0) + le32(1056) + le16(14) + le16(1) + le32(5002) + le16(17) +
                           le32(1056) + le16(14) + le16(1) + paths;
    EXPECT_EQ(fnt, expected);

    // A second registration changes nothing.
    const std::string dsc = read_file("C:\\TD\\if.dsc");
    // The duplicate is refused with 209, and both files are compared afterwards because a refusal
    // that came after one of them was written would leave the pair out of step.
    EXPECT_EQ(RegisterTypeface(&zeta, "C:\\TYPE", "C:\\TD", 0), 209);
    EXPECT_EQ(read_file("C:\\TD\\if.fnt"), fnt);
    EXPECT_EQ(read_file("C:\\TD\\if.dsc"), dsc);

    // Removing the first record moves the second one's path down.
    EXPECT_EQ(RemoveTypeface(&zeta, "C:\\TD", TRUE), 0);
    EXPECT_FALSE(file_exists("C:\\TYPE\\ZETA.TYP"));
    // Alpha's path offset goes from 17 to 0, because Zeta's 17 bytes of text went away with its
    // record. A record kept with its old offset would point behind the text.
    EXPECT_EQ(read_file("C:\\TD\\if.fnt"),
              le16(1) + le32(5002) + le16(0) + le32(1056) + le16(14) + le16(1) + "C:\\TYPE\\ALPHA.TYP" + '\0');
    ASSERT_EQ(screen().size(), 1u);
    EXPECT_EQ(RemoveTypeface(&alpha, "C:\\TD", FALSE), 0);
    // Removing the last typeface leaves both library files in place with no bytes, not even a
    // count of 0. Existence is checked by itself so that an empty read cannot hide a deleted file.
    EXPECT_TRUE(file_exists("C:\\TD\\if.fnt"));
    EXPECT_EQ(read_file("C:\\TD\\if.fnt"), "");
    EXPECT_EQ(read_file("C:\\TD\\if.dsc"), "");
    EXPECT_TRUE(file_exists("C:\\TYPE\\ALPHA.TYP"));
}

// Collects registrations that must be turned down before the library is touched, then the second
// library's number form and a damaged library file.
TEST_F(TypefaceLibraryTest, RegistrationRefusals) {
    plant("C:\\TYPE\\ZETA.TYP", TypefaceFile({{5001, "Zeta"}}));
    // The file's own table says 5001, so an entry that claims 5009 does not match what would be
    // registered.
    const TypefaceLibraryEntry wrong_number = entry(5009, "Zeta", "A:\\ZETA.TYP");
    EXPECT_EQ(RegisterTypeface(&wrong_number, "C:\\TYPE", "C:\\TD", 0), 208);
    const TypefaceLibraryEntry zeta = entry(5001, "Zeta", "A:\\ZETA.TYP");
    // The last argument chooses the library: 0 is if.fnt, 1 is hq3.fnt, and 2 names neither.
    EXPECT_EQ(RegisterTypeface(&zeta, "C:\\TYPE", "C:\\TD", 2), 207);
    // The directory has 73 characters, and with a backslash and ZETA.TYP the full name would reach
    // 82.
    const std::string deep = "C:\\" + std::string(70, 'D');
    EXPECT_EQ(RegisterTypeface(&zeta, deep.c_str(), "C:\\TD", 0), -1);
    // The three refusals above must not have created the library, not even as an empty file.
    EXPECT_FALSE(file_exists("C:\\TD\\if.fnt"));
    // The second library keeps its numbers negated.
    EXPECT_EQ(RegisterTypeface(&zeta, "C:\\TYPE", "C:\\TD", 1), 0);
    // The number follows the 2-byte count. As a 32-bit value -5001 is FFFFEC77, stored with the
    // low byte first.
    EXPECT_EQ(read_file("C:\\TD\\hq3.fnt").substr(2, 4), le32(static_cast<unsigned long>(-5001)));
    EXPECT_FALSE(file_exists("C:\\TD\\if.fnt"));
    // A path offset outside the text area is a size error, not a read beyond.
    plant("C:\\TD\\if.fnt", le16(1) + le32(7) + le16(900) + le32(0) + le16(0) + le16(0) + "X" + '\0');
    // The planted file has one whole record and 2 bytes of text, while its path offset says 900.
    EXPECT_EQ(RegisterTypeface(&zeta, "C:\\TYPE", "C:\\TD", 0), 204);
}

// Sets the two ways of listing a library side by side: FONTINDX.FI with its attribute files, and a
// scan of the .TYP files themselves. The index fixtures are built by hand so that their fields can
// be damaged one at a time.
TEST_F(TypefaceLibraryTest, LibrariesWithAndWithoutIndex) {
    // An index without "FA" entries counts nothing; the scan finds the files.
    std::string index(12 + 56, ' ');
    // The index head has 12 bytes with the entry count at 10. The 56-byte entries behind it hold
    // two 6-digit numbers at 0 and 6, a kind at 35 and a file name at 48.
    put16(index, 10, 1);
    index.replace(12, 6, "004148");
    index.replace(18, 6, "000001");
    index.replace(12 + 35, 2, "FD");
    index.replace(12 + 48, 8, "TF004148");
    plant("C:\\LIB\\FONTINDX.FI", index);
    INT16 n = 0;
    // Finding no "FA" entry is a success with a count of 0, not an error, although the head says
    // there is 1 entry.
    EXPECT_EQ(ReadFontIndex("C:\\LIB", &n, nullptr), 0);
    EXPECT_EQ(n, 0);
    plant("C:\\LIB\\ONE.TYP", TypefaceFile({{4148, "Corvina"}, {4150, "Alpha"}}));
    n = 0;
    // The counting call reads the typeface files and leaves the finished list in libinfo.dsc for
    // the call that follows.
    ASSERT_EQ(ScanTypefaceFiles("C:\\LIB", &n, nullptr), 0);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(file_exists("C:\\LIB\\libinfo.dsc"));
    std::vector<TypefaceLibraryEntry> list(2);
    // This call takes the list from libinfo.dsc and then deletes the file, which is why a third
    // call fails.
    ASSERT_EQ(ScanTypefaceFiles("C:\\LIB", &n, list.data()), 0);
    EXPECT_FALSE(file_exists("C:\\LIB\\libinfo.dsc"));
    EXPECT_EQ(list[0].number, 4148);
    EXPECT_EQ(list[0].second, 0);
    EXPECT_STREQ(list[0].name, "Corvina");
    EXPECT_STREQ(list[1].path, "C:\\LIB\\ONE.TYP");
    EXPECT_EQ(list[1].size, static_cast<LONG>(read_file("C:\\LIB\\ONE.TYP").size()));
    EXPECT_EQ(ScanTypefaceFiles("C:\\LIB", &n, list.data()), 401);  // read once, then gone

    // An index with an attribute file: numbers, name, sizes of the files.
    std::string fa(8 + 6 + 64, '\0');
    // The attribute file has an 8-byte head with its entry count at 6, then 6-byte directory
    // entries of a code and an offset. The single entry sends segment 103 to offset 14, right
    // behind the directory.
    put16(fa, 6, 1);
    put16(fa, 8, 103);
    put32(fa, 10, 14);
    fa.replace(14 + 2, 12, "Corvina Bd\x01\x02");
    std::string index2(12 + 2 * 56, ' ');
    put16(index2, 10, 2);
    // Both entries carry the same pair of numbers: the attribute file under "FA" and the character
    // file under "FD". Together they are one typeface, so the count below is 1, not 2.
    for (int i = 0; i < 2; ++i) {
        index2.replace(12 + 56 * i, 12, "004148000001");
        index2.replace(12 + 56 * i + 35, 2, i == 0 ? "FA" : "FD");
        index2.replace(12 + 56 * i + 48, 8, i == 0 ? "TA004148" : "TD004148");
    }
    plant("C:\\IDX\\FONTINDX.FI", index2);
    plant("C:\\IDX\\TA004148", fa);
    plant("C:\\IDX\\TD004148", std::string(300, 'c'));
    n = 0;
    ASSERT_EQ(ReadFontIndex("C:\\IDX", &n, nullptr), 0);
    ASSERT_EQ(n, 1);
    TypefaceLibraryEntry e{};
    ASSERT_EQ(ReadFontIndex("C:\\IDX", &n, &e), 0);
    EXPECT_EQ(e.number, 4148);
    EXPECT_EQ(e.second, 1);
    EXPECT_STREQ(e.name, "Corvina Bd");  // trailing control characters cut
    // The size adds up both files of the typeface, 78 bytes of attributes and 300 of characters,
    // which gives 378.
    EXPECT_EQ(e.size, static_cast<LONG>(fa.size() + 300));
    // For an indexed library the path is the directory, whereas a scanned entry carries the full
    // file name.
    EXPECT_STREQ(e.path, "C:\\IDX");

    std::string many = index2;
    // The index still holds two entries. That the answer is 100 and not 102 shows that the limit
    // on the count is tested before the count is compared with the bytes present. The attribute
    // file with 51 entries works the same way.
    put16(many, 10, 33);
    std::string big_dir = fa;
    put16(big_dir, 6, 51);
    struct Case {
        const char* what;
        std::string index, fa;
        INT16 code;
    };
    const Case cases[] = {
        {"more than 32 entries", many, fa, 100},
        {"an attribute file of 51 entries", index2, big_dir, 100},
        {"entries beyond the bytes read", index2.substr(0, 40), fa, 102},
        {"a directory beyond the file", index2, fa.substr(0, 10), 102},
    };
    // Both files are planted again in each round, so the damage of one case does not reach the
    // next. The index needs 124 bytes and is cut to 40, and the attribute file's directory ends at
    // 14 and is cut to 10.
    for (const Case& c : cases) {
        plant("C:\\IDX\\FONTINDX.FI", c.index);
        plant("C:\\IDX\\TA004148", c.fa);
        n = 1;
        EXPECT_EQ(ReadFontIndex("C:\\IDX", &n, &e), c.code) << c.what;
    }
    EXPECT_EQ(ReadFontIndex("C:\\NOWHERE", &n, &e), 101);
}

// The description files' sizes: if.dsc missing or not whole entries, more
// entries asked than it holds; libinfo.dsc of another size than asked.
TEST_F(TypefaceLibraryTest, DescriptionFilesOfTheWrongSize) {
    TypefaceLibraryEntry e[2]{};
    INT16 n = 5;
    // A count other than 0 is taken as the number of entries wanted, so the missing file gives its
    // code and the count stays as it was.
    EXPECT_EQ(ReadScreenLibrary(&n, nullptr, "C:\\TD"), 201);
    EXPECT_EQ(n, 5);  // only the count mode answers 0
    n = 0;
    EXPECT_EQ(ReadScreenLibrary(&n, nullptr, "C:\\TD"), 201);
    EXPECT_EQ(n, 0);
    plant("C:\\TD\\if.dsc", std::string(145, 'x'));
    // An entry takes 144 bytes, so 145 cannot be a whole number of them.
    EXPECT_EQ(ReadScreenLibrary(&n, nullptr, "C:\\TD"), 204);
    plant("C:\\TD\\if.dsc", std::string(144, '\0'));
    // Asks for two entries from a file that holds exactly one.
    n = 2;
    EXPECT_EQ(ReadScreenLibrary(&n, e, "C:\\TD"), 204);
    plant("C:\\LIB\\ONE.TYP", TypefaceFile({{4148, "Corvina"}}));
    n = 0;
    ASSERT_EQ(ScanTypefaceFiles("C:\\LIB", &n, nullptr), 0);
    ASSERT_EQ(n, 1);
    // The scan has just stored one entry, and asking for two makes libinfo.dsc the wrong size. The
    // file is deleted on this failure too, so that an outdated list is not picked up by a later
    // call.
    n = 2;
    EXPECT_EQ(ScanTypefaceFiles("C:\\LIB", &n, e), 403);
    EXPECT_FALSE(file_exists("C:\\LIB\\libinfo.dsc"));
}

TEST_F(TypefaceLibraryTest, ScanOfAWriteProtectedLibraryUsesTemp) {
    plant("C:\\LIB\\ONE.TYP", TypefaceFile({{4148, "Corvina"}}));
    // With a full path the fault hits the library's own directory alone, and the scan falls back
    // to TEMP.
    win::files::file_faults().fail_open("C:\\LIB\\LIBINFO.DSC", 5);
    INT16 n = 0;
    ASSERT_EQ(ScanTypefaceFiles("C:\\LIB", &n, nullptr), 0);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(file_exists("C:\\TEMP\\libinfo.dsc"));
    TypefaceLibraryEntry e{};
    // The fault is still set, so this call has to find the list in TEMP by itself and delete it
    // there.
    ASSERT_EQ(ScanTypefaceFiles("C:\\LIB", &n, &e), 0);
    EXPECT_EQ(e.number, 4148);
    EXPECT_FALSE(file_exists("C:\\TEMP\\libinfo.dsc"));
    // A bare file name matches in both directories, which leaves the scan no place for its list.
    win::files::file_faults().fail_open("LIBINFO.DSC", 5);
    n = 0;
    EXPECT_EQ(ScanTypefaceFiles("C:\\LIB", &n, nullptr), 405);
    n = 0;
    EXPECT_EQ(ScanTypefaceFiles("C:\\EMPTY", &n, nullptr), 400);
}

// A disk that fails a read, a seek or a write in the middle of a routine, or
// a heap that is full: each gives its code, leaves no part of a list behind
// and holds no handle or block afterwards.
TEST_F(TypefaceLibraryTest, DiskAndMemoryFaultsGiveTheirCodes) {
    plant("C:\\LIB\\ONE.TYP", TypefaceFile({{4148, "Corvina"}}));
    plant("C:\\TYPE\\ZETA.TYP", TypefaceFile({{5001, "Zeta"}}));
    plant("C:\\TYPE\\ALPHA.TYP", TypefaceFile({{5002, "Alpha"}}));
    const TypefaceLibraryEntry zeta = entry(5001, "Zeta", "A:\\ZETA.TYP");
    const TypefaceLibraryEntry alpha = entry(5002, "Alpha", "A:\\ALPHA.TYP");
    // Zeta is registered while the disk is sound, so both library files exist with known contents.
    // Alpha is merely planted and is the typeface that the failing calls work on.
    ASSERT_EQ(RegisterTypeface(&zeta, "C:\\TYPE", "C:\\TD", 0), 0);
    const std::string fnt = read_file("C:\\TD\\if.fnt");
    const std::string dsc = read_file("C:\\TD\\if.dsc");
    TypefaceLibraryEntry entries[2]{};
    TypefaceTableRecord records[kMaxTableRecords];
    INT16 n = 0;
    // The count goes back to 0 on each call, as an earlier case may have left another value that
    // would turn this into a request for the list.
    auto list_library = [&] {
        n = 0;
        return ScanTypefaceFiles("C:\\LIB", &n, nullptr);
    };
    auto read_list = [&] {
        n = 1;
        return ScanTypefaceFiles("C:\\LIB", &n, entries);
    };
    enum Fault { kRead, kSeek, kDiskFull, kMemory };
    struct Case {
        const char* what;
        std::function<INT16()> before;  // runs without faults, or null
        Fault fault;
        const char* file;               // the one file the disk fails on
        std::function<INT16()> call;
        INT16 code;
    };
    // Reading libinfo.dsc needs a file that is already there, so that row lets list_library write
    // it before the fault is armed. Alpha is not in the library, so 205 from its removal also
    // shows that the read failure is reported and not taken for a missing entry.
    const Case cases[] = {
        {"if.dsc unreadable", nullptr, kRead, "C:\\TD\\IF.DSC",
         [&] { n = 1; return ReadScreenLibrary(&n, entries, "C:\\TD"); }, 205},
        {"if.fnt unreadable while registering", nullptr, kRead, "IF.FNT",
         [&] { return RegisterTypeface(&alpha, "C:\\TYPE", "C:\\TD", 0); }, 205},
        {"if.dsc unreadable while removing", nullptr, kRead, "IF.DSC",
         [&] { return RemoveTypeface(&alpha, "C:\\TD", FALSE); }, 205},
        {"libinfo.dsc unreadable", list_library, kRead, "LIBINFO.DSC", read_list, 404},
        {"libinfo.dsc on a full disk", nullptr, kDiskFull, "LIBINFO.DSC", list_library, 406},
        {"a typeface file unreadable", nullptr, kRead, "ONE.TYP",
         [&] { return ReadTypefaceFileTable("C:\\LIB\\ONE.TYP", records, kMaxTableRecords, &n); }, 303},
        {"a typeface file that cannot be sized", nullptr, kSeek, "ONE.TYP",
         [&] { return ReadTypefaceFileTable("C:\\LIB\\ONE.TYP", records, kMaxTableRecords, &n); }, 304},
        {"no memory for a typeface file", nullptr, kMemory, nullptr,
         [&] { return ReadTypefaceFileTable("C:\\LIB\\ONE.TYP", records, kMaxTableRecords, &n); }, 300},
        {"no memory while listing", nullptr, kMemory, nullptr, list_library, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs before the fault is armed. Otherwise the preparing call would use up the fault.
        if (c.before) {
            ASSERT_EQ(c.before(), 0);
        }
        win::files::FileFaults& disk = win::files::file_faults();
        if (c.file) disk.only_on(c.file);
        switch (c.fault) {
            case kRead: disk.read.fail_nth(1); break;
            case kSeek: disk.seek.fail_nth(1); break;
            case kDiskFull:
                disk.write.fail_nth(1);
                disk.short_count = 100;  // the list is cut short where the disk ran out
                break;
            case kMemory: win::memory_faults().global_alloc.fail_nth(1); break;
        }
        EXPECT_EQ(c.call(), c.code);
        // An expected code could also come from some other failure on the way. A count of exactly
        // 1 proves that the armed fault was reached and that the routine did not try again.
        const std::uint32_t injected = c.fault == kMemory ? win::memory_faults().global_alloc.failures()
                                                          : disk.read.failures() + disk.seek.failures() + disk.write.failures();
        EXPECT_EQ(injected, 1u) << "the fault was not reached once";
        // Replaces the whole fault object, which clears the file filter and the short count along
        // with the failure counters. The next row's preparing call needs a sound disk.
        disk = win::files::FileFaults{};
        win::memory_faults().clear();
        EXPECT_FALSE(file_exists("C:\\LIB\\libinfo.dsc"));
        EXPECT_FALSE(file_exists("C:\\TEMP\\libinfo.dsc"));
        // Registration changes two files, so a failure half-way must not leave one of them
        // altered.
        EXPECT_EQ(read_file("C:\\TD\\if.fnt"), fnt);
        EXPECT_EQ(read_file("C:\\TD\\if.dsc"), dsc);
        EXPECT_EQ(leaks(), "");
    }
}

// Runs the modal dialog once per choice. The scripted steps are queued before RunDialog because it
// does not return until the dialog has been closed.
TEST_F(TypefaceLibraryTest, SymbolSetDialog) {
    struct Case {
        const char* select;  // null: the entry selected at the start
        WORD code;
        BOOL16 screen_only;
    };
    const Case cases[] = {
        {nullptr, SymbolCode('W', 'N'), FALSE},
        {"R8:  Roman-8", SymbolCode('R', '8'), FALSE},
        {"VU:  Ventura US", SymbolCode('V', 'U'), FALSE},
        {"Cartridge - Screen fonts only", kScreenOnlyCode, TRUE},
    };
    for (const Case& c : cases) {
        // The selection has to be queued ahead of the OK click. A null select leaves the list
        // alone and tests the entry that the dialog picks itself.
        if (c.select) win::user::ScriptSelect(win::user::Ctl(feldlex::IDC_SYMBOL_SET_LIST, "Symbol Set Selection"), c.select);
        win::user::ScriptClick(win::user::Ctl(win::IDOK, "Symbol Set Selection"));
        // Clears the code left by the round before, so that the value checked below was written by
        // this run of the dialog.
        installer().symbol_set_code = 0;
        EXPECT_EQ(RunDialog(installer().language_library, feldlex::DLG_SYMBOL_SET, 0, &SSBOXDLGFN), win::IDOK);
        EXPECT_EQ(installer().symbol_set_code, c.code) << (c.select ? c.select : "default");
        EXPECT_EQ(installer().screen_only, c.screen_only);
    }
}

// The source listing into a dialog's list box (dialog 21 serves as the host).
TEST_F(TypefaceLibraryTest, SourceTypefacesAreListed) {
    plant("C:\\LIB\\ONE.TYP", TypefaceFile({{4148, "Corvina"}, {4150, "Alpha"}}));
    // The .TYS file holds a valid typeface, yet the scan must pass it over for its extension.
    plant("C:\\LIB\\SCREEN.TYS", TypefaceFile({{9, "Screen"}}));
    std::vector<std::string> items;
    INT16 count = 3, listed = -1;
    HGLOBAL list = 0;
    // The listing needs a live list box, so this work runs as a script step while the dialog is
    // open. The texts are copied out here because the box is gone when RunDialog returns.
    win::user::ScriptCall("list", [&] {
        HWND dialog = win::user::Resolve(win::user::Win("Symbol Set Selection"));
        // Removes the symbol sets that the dialog put into its box, so that positions start at 0.
        SendDlgItemMessage(dialog, feldlex::IDC_SYMBOL_SET_LIST, LB_RESETCONTENT, 0, 0);
        listed = ListSourceTypefaces(dialog, "C:\\LIB\\", feldlex::IDC_SYMBOL_SET_LIST, &list, &count);
        const auto n = SendDlgItemMessage(dialog, feldlex::IDC_SYMBOL_SET_LIST, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[100];
            SendDlgItemMessage(dialog, feldlex::IDC_SYMBOL_SET_LIST, LB_GETTEXT, static_cast<UINT16>(i), reinterpret_cast<LPARAM>(text));
            items.emplace_back(text);
        }
    });
    win::user::ScriptClick(win::user::Ctl(win::IDOK, "Symbol Set Selection"));
    RunDialog(installer().language_library, feldlex::DLG_SYMBOL_SET, 0, &SSBOXDLGFN);
    EXPECT_EQ(listed, 2);
    // The count starts at 3 and two typefaces are added: the listing raises the caller's total,
    // while its return value counts the new ones.
    EXPECT_EQ(count, 5);
    // The host box keeps the order of insertion; each record learns its place.
    EXPECT_EQ(items, (std::vector<std::string>{"\xB7 Corvina", "\xB7 Alpha"}));
    const TypefaceList& source = installer().source_typefaces;
    ASSERT_EQ(source.count, 2);
    const auto* base = static_cast<const BYTE*>(GlobalLock(source.block));
    TypefaceRecord first, second;
    std::memcpy(&first, base, sizeof first);
    // Records differ in length, so the second one starts where the first says it ends. They are
    // copied out with memcpy, which makes no demand on their alignment.
    std::memcpy(&second, base + first.length, sizeof second);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + first.name_offset), "Alpha");
    // The records are ordered by name, the box by insertion. Alpha comes first in the block but
    // stands at position 1 in the box. Its name and file offsets count from the start of its own
    // record.
    EXPECT_EQ(first.list_position, 1);
    EXPECT_EQ(second.list_position, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + first.length + second.file_offset), "C:\\LIB\\ONE.TYP");
    GlobalUnlock(source.block);
    EXPECT_FALSE(file_exists("C:\\LIB\\libinfo.dsc"));
    // The typeface list, the font list and the record store are separate blocks. All three have to
    // be given back before the leak check.
    FreeTypefaceList(&installer().source_typefaces);
    FreeFontList(list);
    FreeFontRecordStore();
    EXPECT_EQ(leaks(), "");
}

TEST_F(TypefaceLibraryTest, MutatedFilesGiveResultCodes) {
    const std::string seed = TypefaceFile({{4148, "Corvina"}, {4150, "Alpha"}});
    // A fixed seed makes the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(4148);
    for (int round = 0; round < 400; ++round) {
        std::string m = seed;
        for (int i = 0, k = 1 + static_cast<int>(rng() % 4); i < k; ++i) {
            // Counts, offsets and sizes first: the header, the table, the
            // character directories and the segment blocks' starts.
            const size_t spots[] = {2, 4, 12, 16, 544, 548, 552, 1056, 1060, 1072, 1078, 1090};
            // Two times out of three a byte within 4 of a chosen spot is hit, otherwise any byte
            // of the file. Purely random positions would seldom reach the counts and offsets.
            const size_t at = rng() % 3 ? spots[rng() % std::size(spots)] + rng() % 4 : rng() % m.size();
            m[at] = static_cast<char>(rng());
        }
        // One round in five also cuts the file short, down to nothing at the extreme.
        if (rng() % 5 == 0) m.resize(rng() % m.size());
        plant("C:\\LIB\\M.TYP", m);
        TypefaceTableRecord records[kMaxTableRecords];
        INT16 n = 0;
        const INT16 code = ReadTypefaceFileTable("C:\\LIB\\M.TYP", records, kMaxTableRecords, &n);
        EXPECT_TRUE(code == 0 || (code >= 300 && code <= 309)) << code;
        if (code == 0) {
            // A damaged file may still be read with success. Then the names must end inside their
            // arrays.
            for (INT16 i = 0; i < n; ++i) EXPECT_LT(std::strlen(records[i].name), sizeof records[i].name);
        }
    }
    // if.fnt mutated: a code, never a read outside.
    plant("C:\\TYPE\\ZETA.TYP", TypefaceFile({{5001, "Zeta"}}));
    const TypefaceLibraryEntry zeta = entry(5001, "Zeta", "A:\\ZETA.TYP");
    ASSERT_EQ(RegisterTypeface(&zeta, "C:\\TYPE", "C:\\TD", 0), 0);
    const std::string fnt = read_file("C:\\TD\\if.fnt");
    for (int round = 0; round < 100; ++round) {
        std::string m = fnt;
        // The first 8 bytes are the count, the first record's number and its path offset. Each
        // round starts again from the good if.fnt, but if.dsc is not planted again and stays as
        // the earlier removals left it.
        m[rng() % 8] = static_cast<char>(rng());
        if (rng() % 3 == 0) m.resize(rng() % m.size());
        plant("C:\\TD\\if.fnt", m);
        const INT16 code = RemoveTypeface(&zeta, "C:\\TD", FALSE);
        // A changed number means that the typeface is no longer found under 5001, and that too
        // must end in one of these two codes.
        EXPECT_TRUE(code == 0 || code == 204) << code;
    }
}

}  // namespace
}  // namespace kit::test
