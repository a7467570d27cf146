// The typeface loader on generated libraries: the index, attribute and
// character files made from a small description, and the .typ files read back
// by their directories.
#include "driver/fonts/fontdata.h"
#include "driver/fonts/fontlist.h"
#include "driver/ui/devmode_fns.h"
#include "fontinst/tfloader.h"
#include "fontinst/tflibrary.h"
#include "fontinst/typefaces.h"
#include "fontinst/utils.h"
#include "platform/kernel/tree.h"
#include "tests/fontinst/fontinst_test.h"
#include "tests/fontinst_pfm/typeface_fixtures.h"
#include "tests/support/golden.h"
#include "tests/support/typeface_library.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kit::test {
namespace {

using namespace feldrano;

// Feeds the loader libraries generated from short descriptions, each an index, an attribute file
// and a character file, and takes the .typ files it writes apart again. ReadTypeface follows the
// offsets in a finished file, and the tests compare what it finds with values worked out from the
// description; text dumps are held against golden files as well. The later tests pass the result
// on: registration puts it into the screen library, the engine turns it into a printer font and
// the driver lists that font. Failing reads and random damage test the result codes.
void ExpectGolden(const std::string& name, const std::string& text) { kit::test::ExpectGolden(TYPEFACE_GOLDEN_DIR, name, text); }

// A segment of a typeface in a .typ file: [at, at + directory size).
struct TypSegment {
    unsigned code;
    size_t at, size;
};
struct Typeface {
    // File offsets: data is where the typeface's character directory starts, block is where its
    // segment block starts.
    size_t data, block;
    // Taken from the character directory. The block states its own size once more, and
    // NewTypefaceFile checks that the two agree.
    unsigned block_size;
    std::vector<std::pair<unsigned, unsigned long>> chars;  // code, file offset
    // Runs parallel to chars: the same index belongs to the same character.
    std::vector<unsigned> char_sizes;
    std::vector<TypSegment> segments;
};
// Takes the file offset of a 10-byte table record and follows it to the typeface's data and from
// there to the segment block. Both directories end at a code of FFFF and nothing else stops the
// loops, so this is meant for files that the loader finished with success.
Typeface ReadTypeface(const std::string& f, size_t table_record) {
    Typeface t{};
    t.data = r32(f, table_record + 4);
    t.block = r32(f, t.data);
    t.block_size = r16(f, t.data + 4);
    // A 6-byte head holds the segment block's offset and size. The 8-byte entries behind it are a
    // code, a 4-byte file offset and a size.
    for (size_t e = t.data + 6; r16(f, e) != 0xFFFF; e += 8) {
        t.chars.emplace_back(r16(f, e), r32(f, e + 2));
        t.char_sizes.push_back(r16(f, e + 6));
    }
    // The segment directory has the same entry form, but its offsets count from the start of the
    // block. They are turned into file offsets here, so callers can index the file directly.
    for (size_t e = t.block + 6; r16(f, e) != 0xFFFF; e += 8)
        t.segments.push_back({r16(f, e), t.block + r32(f, e + 2), r16(f, e + 6)});
    return t;
}
// Returns the first segment with the code, or null if the typeface has none. The pointer leads
// into t.segments and is good as long as t is alive and unchanged.
const TypSegment* Seg(const Typeface& t, unsigned code) {
    for (const TypSegment& s : t.segments)
        if (s.code == code) return &s;
    return nullptr;
}

class LoaderTest : public InstallerTest {
protected:
    // Writes the files of all the given typefaces into one directory with a common index. Files of
    // the same name are replaced, while others from an earlier call stay.
    void plant_library(const std::string& dir, const std::vector<Library>& libs) {
        for (const auto& [name, bytes] : LibraryFiles(libs)) plant(dir + "\\" + name, bytes);
    }
    // Calls the loader in the manner of a program's main, with the program name as the first
    // argument. The pointers in v refer to the strings in args, which live until the call has
    // returned.
    INT16 load(std::vector<std::string> args) {
        std::vector<LPCSTR> v;
        for (const std::string& a : args) v.push_back(a.c_str());
        return RunTypefaceLoader(static_cast<INT16>(v.size()), v.data());
    }
    void SetUp() override {
        InstallerTest::SetUp();
        // Makes the output directory exist. The loader does not create one, as the NODIR case in
        // ArgumentsAndResultCodes shows.
        plant("C:\\TYPE\\KEEP.TXT", "");
    }
};

// Writes one typeface into a file that does not exist yet and checks the layout from the header
// down to single segments. The golden dump at the end covers the bytes that are not named here.
TEST_F(LoaderTest, NewTypefaceFile) {
    Library lib;
    // This makes the loader write segment 100. The next test keeps the default and expects no such
    // segment.
    lib.fifth = 5;
    plant_library("C:\\LIB", {lib});
    // The arguments are the output file, the two numbers that pick the typeface from the index, a
    // value for segment 106 and the library's directory. The directory ends in a backslash here
    // and goes without one in the next test.
    ASSERT_EQ(load({"loader1.exm", "C:\\TYPE\\4148.typ", "4148", "1", "/O=300", "/d=C:\\LIB\\"}), 0);
    const std::string f = read_file("C:\\TYPE\\4148.typ");
    // Header: kind, directory, table at 544, typeface at 1,056.
    EXPECT_EQ(r16(f, 0), 68u);
    EXPECT_EQ(f.substr(2, 18), le16(1) + le32(32) + le16(0) + le16(2) + le32(544) + le16(20) + le16(0xFFFF));
    // The record's size is 54: a 6-byte head, five entries of 8 bytes and 8 more for the end mark.
    // The table closes with a record whose number is FFFFFFFF.
    EXPECT_EQ(f.substr(544, 20), le32(4148) + le32(1056) + le16(54) + le32(0xFFFFFFFFul) + std::string(6, '\0'));
    const Typeface t = ReadTypeface(f, 544);
    EXPECT_EQ(t.data, 1056u);
    EXPECT_EQ(t.block, 1056u + 64);  // 5 characters: 54 bytes, written as 64
    // Kept characters in code order; 11 and 13,313 bytes dropped.
    std::vector<unsigned> codes, sizes;
    for (const auto& c : t.chars) codes.push_back(c.first);
    EXPECT_EQ(codes, (std::vector<unsigned>{66, 68, 69, 70, 90}));
    EXPECT_EQ(t.char_sizes, (std::vector<unsigned>{24, 100, 33, 40, 16}));
    // Characters start at multiples of 16, but the recorded size is the true one. Rounded sizes
    // would show up at once in the 33-byte character.
    for (size_t i = 0; i < t.chars.size(); ++i) {
        const unsigned long at = t.chars[i].second;
        EXPECT_EQ(at % 16, 0u);
        EXPECT_EQ(r16(f, at), t.char_sizes[i]);  // the first word is the size
    }
    EXPECT_EQ(f.substr(t.chars[0].second + 2, 22), std::string(22, 'c'));  // code 66 was the third character
    // The segments, in their order, each at a 16-byte boundary.
    std::vector<unsigned> order;
    for (const TypSegment& s : t.segments) order.push_back(s.code);
    EXPECT_EQ(order, (std::vector<unsigned>{111, 100, 104, 106, 105, 101, 102, 103, 107, 108, 109, 110}));
    // Twelve segments and the end mark make 13 directory entries, so the directory ends at 110 and
    // the first segment starts at 112.
    EXPECT_EQ(t.segments[0].at - t.block, 112u);  // 6 + 13 x 8 rounded up
    // The distance to the next segment is the size rounded up to 16. Segment 111 has 62 bytes and
    // takes 64.
    for (size_t i = 1; i < t.segments.size(); ++i)
        EXPECT_EQ(t.segments[i].at - t.segments[i - 1].at, (t.segments[i - 1].size + 15) / 16 * 16);
    EXPECT_EQ(r16(f, t.block), 10u);
    EXPECT_EQ(r32(f, t.block + 2), t.block_size);
    EXPECT_EQ(f.substr(Seg(t, 111)->at, 62), Segment111(lib.spec()));
    EXPECT_EQ(Seg(t, 101)->size, 38u);
    // Four bytes for each of the five kept characters, behind the 6-byte segment head of code and
    // size. Counting the dropped characters would make this larger.
    EXPECT_EQ(Seg(t, 104)->size, 4u * 5 + 6);
    EXPECT_EQ(Seg(t, 105)->size, 66u);
    EXPECT_EQ(Seg(t, 109)->size, 66u);
    EXPECT_EQ(Seg(t, 107)->size, 12u + 98);
    EXPECT_EQ(Seg(t, 110)->size, 8u + 22 + 104);
    // Segment 100: c5 of 5 holds 210, and the 12 bytes behind 4 x c5 + 4 moved.
    const TypSegment* s100 = Seg(t, 100);
    ASSERT_NE(s100, nullptr);
    // Comes to 4 + 27 + 1 = 32 bytes.
    EXPECT_EQ(s100->size, 2u * 2 + 3 * (1 + 0 + 8) + 1);
    // The fields in front add up to 16 bytes. The moved text starts 4 bytes further on at 20 and
    // has 12 bytes, so it ends exactly at the segment's size of 32.
    const size_t c5 = s100->at + 2 + 2 + 2 + 2 + 2 + 4 + 2;
    EXPECT_EQ(r16(f, c5), 210u);
    EXPECT_EQ(f.substr(c5 + 4, 12), "MOVED-BYTES!");
    // Segment 106: the value option, then 5001's value.
    EXPECT_EQ(f.substr(Seg(t, 106)->at, 10), le16(106) + le32(10) + le16(300) + le16(0x4444));
    // 104: each kept character's 201 entry; 102: the packed nibbles.
    EXPECT_EQ(f.substr(Seg(t, 104)->at + 6, 4), le16(2) + le16(66));
    // The length of 4 is given so that the binary bytes are taken as they are. Eight nibbles from
    // 0 to 7 pack into these 4 bytes: 0 and 1 become 01, 2 and 3 become 23.
    EXPECT_EQ(f.substr(Seg(t, 102)->at + 6, 10), "HEAD11" + std::string("\x01\x23\x45\x67", 4));
    // 108: the groups by key, equal keys in their order, codes through 104.
    const size_t g = Seg(t, 108)->at + 6;
    EXPECT_EQ(r16(f, g), 3u);
    // A group has 8 bytes of head, with its key first and its item count last, then 6 bytes per
    // item. This one has two items and takes 20 bytes, so the next begins at 2 + 20 = 22.
    EXPECT_EQ(f.substr(g + 2, 8 + 12), le16(3) + le16(3) + le16(4) + le16(2) + le16(1066) + le16(11) + le16(12) +
                                           le16(1070) + le16(11) + le16(12));
    EXPECT_EQ(f.substr(g + 22, 14), le16(3) + le16(5) + le16(6) + le16(1) + le16(0) + le16(11) + le16(12));
    // The second group has one item and takes 14 bytes, which puts the third at 36. The keys now
    // read 3, 3, 7.
    EXPECT_EQ(f.substr(g + 36, 8), le16(7) + le16(1) + le16(2) + le16(1));
    EXPECT_EQ(Seg(t, 108)->size, 6u + 2 + (8 + 12) + (8 + 6) + (8 + 6));
    ExpectGolden("loader_new_file.txt", DumpTypefaceFile(f));
}

// Loads the higher number first, so that the second run has to insert its record in front of an
// existing one while the data goes to the end of the file.
TEST_F(LoaderTest, TypefaceAddedToAnExistingFile) {
    Library first, second;
    second.number = 4150;
    second.name = "Alpha";
    plant_library("C:\\LIB", {first, second});
    ASSERT_EQ(load({"loader1.exm", "C:\\TYPE\\BOTH.typ", "4150", "1", "/d=C:\\LIB"}), 0);
    // Measured before the second run. Nothing else tells where the added data has to begin.
    const size_t old_size = read_file("C:\\TYPE\\BOTH.typ").size();
    ASSERT_EQ(load({"loader1.exm", "C:\\TYPE\\BOTH.typ", "4148", "1", "/d=C:\\LIB"}), 0);
    const std::string f = read_file("C:\\TYPE\\BOTH.typ");
    // The old end is rounded up to 16, so that the boundaries inside the new typeface hold for the
    // whole file too.
    const size_t added = (old_size + 15) / 16 * 16;
    // The table in number order; the added typeface's directory is 54 bytes too.
    EXPECT_EQ(f.substr(544, 30), le32(4148) + le32(added) + le16(54) + le32(4150) + le32(1056) + le16(54) +
                                     le32(0xFFFFFFFFul) + std::string(6, '\0'));
    // The record at 544 is now 4148's, although its data lies behind that of 4150, whose offset of
    // 1056 has not changed.
    const Typeface t = ReadTypeface(f, 544);
    EXPECT_EQ(t.block, added + 64);
    EXPECT_EQ(t.chars.size(), 5u);
    // Loading the same typeface again is refused. The checks below still use the contents read
    // before this call.
    EXPECT_EQ(load({"loader1.exm", "C:\\TYPE\\BOTH.typ", "4148", "1", "/d=C:\\LIB"}), 116);
    // Without 5003 and value option the segment value is 0.
    EXPECT_EQ(f.substr(Seg(t, 106)->at + 6, 2), le16(0));
    EXPECT_EQ(Seg(t, 100), nullptr);
    ExpectGolden("loader_added_typeface.txt", DumpTypefaceFile(f));
}

// A letter behind the output path chooses another kind of file. Such files carry their length and
// a checksum and keep a much smaller table than kind 'D'.
TEST_F(LoaderTest, KindsNAndVCarryLengthAndSum) {
    plant_library("C:\\LIB", {Library{}});
    for (const char* kind : {"/n", "/V"}) {
        // The output path is built without the suffix. The loader has to strip "/n" or "/V" from
        // its argument before it creates the file.
        const std::string out = std::string("C:\\TYPE\\K") + kind[1] + ".typ";
        ASSERT_EQ(load({"x", out + kind, "4148", "1", "/d=C:\\LIB\\"}), 0) << kind;
        const std::string f = read_file(out);
        // The letter is accepted in either case and stored as a capital.
        EXPECT_EQ(r16(f, 0), static_cast<unsigned>(std::toupper(kind[1])));
        EXPECT_EQ(r32(f, 2), f.size());
        unsigned sum = 0;
        // Adds up the 16-bit words from offset 8 to the end and keeps the low 16 bits. Starting at
        // 8 leaves out the kind, the length and the sum itself, which could not be part of its own
        // value.
        for (size_t k = 8; k + 1 < f.size(); k += 2) sum = (sum + r16(f, k)) & 0xFFFF;
        EXPECT_EQ(r16(f, 6), sum);
        // The directory is that of kind 'D' moved from 2 to 8 to make room for length and sum. Its
        // table is at 64 instead of 544, and the first typeface follows at 96.
        EXPECT_EQ(f.substr(8, 18), le16(1) + le32(32) + le16(0) + le16(2) + le32(64) + le16(20) + le16(0xFFFF));
        EXPECT_EQ(r32(f, 64 + 4), 96u);
        ExpectGolden(std::string("loader_kind_") + static_cast<char>(std::toupper(kind[1])) + ".txt", DumpTypefaceFile(f));
        // A second typeface of another kind's file is refused.
        EXPECT_EQ(load({"x", out, "4148", "1", "/d=C:\\LIB\\"}), 122);
    }
}

// Goes through the loader's refusals in four groups: arguments, a damaged index, libraries that
// lack or exceed something, and output files that cannot be used.
TEST_F(LoaderTest, ArgumentsAndResultCodes) {
    // A plain directory on the host stands for the floppy drive, because the default source is the
    // root of A:.
    const std::filesystem::path floppy = *win::tree::drive_root('C') / "FLOPPY";
    std::filesystem::create_directories(floppy);
    ASSERT_TRUE(win::tree::map_drive('A', floppy, true));
    plant_library("A:", {Library{}});
    // Four arguments: the library on "a:\", value 0.
    ASSERT_EQ(load({"x", "C:\\TYPE\\A.typ", "4148", "1"}), 0);
    plant_library("C:\\LIB", {Library{}});
    // The name has 3 + 80 + 4 = 87 characters.
    const std::string long_path = "C:\\" + std::string(80, 'P') + ".typ";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        INT16 code;
    };
    const Case cases[] = {
        {"three arguments", {"x", "C:\\TYPE\\B.typ", "4148"}, 99},
        {"seven arguments", {"x", "C:\\TYPE\\B.typ", "4148", "1", "0", "/d=C:\\LIB", "y"}, 99},
        {"a fifth of another form", {"x", "C:\\TYPE\\B.typ", "4148", "1", "/x=C:\\LIB"}, 99},
        {"a sixth that is no source", {"x", "C:\\TYPE\\B.typ", "4148", "1", "/o=3", "3"}, 99},
        {"a number that is no number", {"x", "C:\\TYPE\\B.typ", "41x8", "1", "/d=C:\\LIB"}, 99},
        {"another kind letter", {"x", "C:\\TYPE\\B.typ/x", "4148", "1", "/d=C:\\LIB"}, 101},
        {"a path over 80 characters", {"x", long_path, "4148", "1", "/d=C:\\LIB"}, -1},
        {"no index", {"x", "C:\\TYPE\\B.typ", "4148", "1", "/d=C:\\NONE"}, 102},
        {"a typeface not in the index", {"x", "C:\\TYPE\\B.typ", "4148", "2", "/d=C:\\LIB"}, 105},
    };
    // All of these point at the same output name, or at the long one, and must fail before a
    // usable typeface file comes about.
    for (const Case& c : cases) EXPECT_EQ(load(c.args), c.code) << c.what;
    std::string many = Index({Library{}});
    // Byte 10 is the low half of the index's entry count. The high half is 0 for a single library,
    // so the count becomes 33.
    many[10] = 33;
    plant("C:\\LIB\\FONTINDX.FI", many);
    EXPECT_EQ(load({"x", "C:\\TYPE\\B.typ", "4148", "1", "/d=C:\\LIB"}), 104);
    // Eleven bytes end in the middle of the count, so the head itself cannot be read in full.
    plant("C:\\LIB\\FONTINDX.FI", many.substr(0, 11));
    EXPECT_EQ(load({"x", "C:\\TYPE\\B.typ", "4148", "1", "/d=C:\\LIB"}), 103);

    // Libraries short of what the loader needs, or beyond its limits.
    auto without = [](std::vector<unsigned> codes) {
        Library l;
        l.without = std::move(codes);
        return l;
    };
    Library many_chars, big_group;
    many_chars.chars.clear();
    // Each character has 16 bytes, a size the loader keeps, so it is the number of characters that
    // brings the refusal.
    for (unsigned c = 0; c < 1001; ++c) many_chars.chars.push_back({c, 16});
    // A single group of 11 items, all for code 65, so nothing else about the groups is unusual.
    big_group.groups = {{1, 1, 1, std::vector<unsigned>(11, 65)}};
    struct LibraryCase {
        const char* what;
        Library library;
        INT16 code;
    };
    const LibraryCase libraries[] = {
        {"no attribute segment 101", without({101}), 113},
        {"no attribute segment 102", without({102}), 1004},
        {"no attribute segment 103", without({103}), 1008},
        {"no attribute segment 201", without({201}), 115},
        {"no character segment 301", without({301}), 1001},
        {"no character segment 502", without({502}), 109},
        {"no offsets segment 5001", without({5001}), 109},
        {"no codes segment 5002", without({5002}), 110},
        {"1,001 characters", many_chars, 100},
        {"a group of 11 items", big_group, 100},
    };
    for (const LibraryCase& c : libraries) {
        // Replaces all three library files, among them the index that was cut short above and the
        // damaged files of the row before.
        plant_library("C:\\LIB", {c.library});
        // A leftover output file would take the loader down the path for adding a typeface, where
        // other codes can come first.
        DeleteDosFile("C:\\TYPE\\C.typ");
        EXPECT_EQ(load({"x", "C:\\TYPE\\C.typ", "4148", "1", "/d=C:\\LIB"}), c.code) << c.what;
    }

    // The output file: missing character file, a directory that is not
    // there, a file shorter than its header, a kind-'N' file that is full.
    Library second, third;
    second.number = 4150;
    third.number = 4152;
    plant_library("C:\\LIB", {Library{}, second, third});
    // The index still lists 4152 and its attribute file is there. Only the character file is gone.
    DeleteDosFile("C:\\LIB\\TD004152");
    EXPECT_EQ(load({"x", "C:\\TYPE\\D.typ", "4152", "1", "/d=C:\\LIB"}), 106);
    EXPECT_EQ(load({"x", "C:\\NODIR\\D.typ", "4148", "1", "/d=C:\\LIB"}), 126);
    // One byte holds the right kind letter but no directory.
    plant("C:\\TYPE\\SHORT.typ", "D");
    EXPECT_EQ(load({"x", "C:\\TYPE\\SHORT.typ", "4148", "1", "/d=C:\\LIB"}), 121);
    // Puts the character file back. Without it the last call of this test would stop at 106 and
    // never reach the full table.
    plant("C:\\LIB\\TD004152", Fd(third));
    ASSERT_EQ(load({"x", "C:\\TYPE\\N.typ/n", "4148", "1", "/d=C:\\LIB"}), 0);
    ASSERT_EQ(load({"x", "C:\\TYPE\\N.typ/n", "4150", "1", "/d=C:\\LIB"}), 0);
    // A kind 'N' table has the 32 bytes from 64 to 96. That is room for three 10-byte records, two
    // typefaces and the end mark, so a third typeface does not fit.
    EXPECT_EQ(load({"x", "C:\\TYPE\\N.typ/n", "4152", "1", "/d=C:\\LIB"}), 123);
}

// A disk that fails a read under the loader: the index is unreadable (103);
// a source file read in part is the segments' read failure (111), and the
// registration that ran the loader leaves no typeface file behind.
TEST_F(LoaderTest, ReadFailuresOfTheLibrary) {
    plant_library("C:\\LIB", {Library{}});
    plant("C:\\TD\\KEEP.TXT", "");
    struct Case {
        const char* what;
        const char* file;
        INT16 code;
    };
    const Case cases[] = {
        {"the index", "FONTINDX.FI", 103},
        {"the attribute file", "TA004148", 111},
        {"the character file", "C:\\LIB\\TD004148", 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault is tied to one source file, so reads of the other two succeed and the failure
        // comes at a known stage of the loader.
        win::files::file_faults().only_on(c.file);
        win::files::file_faults().read.fail_nth(1);
        EXPECT_EQ(load({"x", "C:\\TYPE\\E.typ", "4148", "1", "/d=C:\\LIB"}), c.code);
        // Exactly one failure means that the loader gave up at the first bad read and did not go
        // on to the same file again.
        EXPECT_EQ(win::files::file_faults().read.failures(), 1u);
        win::files::file_faults() = win::files::FileFaults{};
        // The loader must not leave a started output file behind, as the next run would try to add
        // to it.
        EXPECT_FALSE(file_exists("C:\\TYPE\\E.typ"));
        EXPECT_EQ(leaks(), "");
    }
    INT16 n = 1;
    TypefaceLibraryEntry e{};
    ASSERT_EQ(ReadFontIndex("C:\\LIB", &n, &e), 0);
    // A file already lies where the registration wants its output. It is gone after the failure as
    // well, so a failed registration leaves nothing under that name.
    plant("C:\\TYPE\\4148.typ", "an old file of the name");
    win::files::file_faults().only_on("TA004148");
    win::files::file_faults().read.fail_nth(1);
    // An index entry has no finished typeface file, so registration runs the loader and hands its
    // code on unchanged.
    EXPECT_EQ(RegisterTypeface(&e, "C:\\TYPE", "C:\\TD", 0), 111);
    EXPECT_FALSE(file_exists("C:\\TYPE\\4148.typ"));
    // The library files are written after the typeface file is complete. A loader failure
    // therefore finds them not yet created.
    EXPECT_FALSE(file_exists("C:\\TD\\if.fnt"));
    EXPECT_FALSE(file_exists("C:\\TD\\if.dsc"));
    EXPECT_EQ(leaks(), "");
}

// The path of an indexed entry is a directory, so registration makes the output name from the
// number: 4148 becomes 4148.typ.
TEST_F(LoaderTest, RegisteringATypefaceOfAnIndex) {
    plant_library("C:\\LIB", {Library{}});
    plant("C:\\TD\\KEEP.TXT", "");
    INT16 n = 0;
    ASSERT_EQ(ReadFontIndex("C:\\LIB", &n, nullptr), 0);
    ASSERT_EQ(n, 1);
    TypefaceLibraryEntry e{};
    ASSERT_EQ(ReadFontIndex("C:\\LIB", &n, &e), 0);
    EXPECT_STREQ(e.name, "Corvina");
    ASSERT_EQ(RegisterTypeface(&e, "C:\\TYPE", "C:\\TD", 0), 0);
    EXPECT_TRUE(file_exists("C:\\TYPE\\4148.typ"));
    INT16 count = 0;
    ASSERT_EQ(ReadScreenLibrary(&count, nullptr, "C:\\TD"), 0);
    ASSERT_EQ(count, 1);
    TypefaceLibraryEntry screen{};
    ASSERT_EQ(ReadScreenLibrary(&count, &screen, "C:\\TD"), 0);
    EXPECT_EQ(screen.number, 4148);
    // The second number served to find the typeface in the index, where it is 1. The screen
    // library does not keep it.
    EXPECT_EQ(screen.second, 0);
    EXPECT_STREQ(screen.path, "C:\\TYPE\\4148.typ");
    EXPECT_EQ(screen.size, static_cast<LONG>(read_file("C:\\TYPE\\4148.typ").size()));
    // The repeat is recognised by the library and gets 209, registration's own code, not the
    // loader's 116 for a typeface already in the file.
    EXPECT_EQ(RegisterTypeface(&e, "C:\\TYPE", "C:\\TD", 0), 209);
    ExpectGolden("screen_library_fnt.txt", DumpFontFile(read_file("C:\\TD\\if.fnt")));
    ExpectGolden("screen_library_dsc.txt", DumpDescriptionFile(read_file("C:\\TD\\if.dsc")));
}

// A generated library through the loader into the screen library, from
// there through the engine (which reads that library) into a printer font,
// and that soft font in the kit's driver's font list.
TEST_F(LoaderTest, RoundTripToThePrinterFont) {
    plant_library("C:\\LIB", {Library{}});
    plant("C:\\TD\\KEEP.TXT", "");
    INT16 n = 1;
    TypefaceLibraryEntry e{};
    ASSERT_EQ(ReadFontIndex("C:\\LIB", &n, &e), 0);
    ASSERT_EQ(RegisterTypeface(&e, "C:\\TYPE", "C:\\TD", 0), 0);
    // The engine finds the screen library through this profile entry, so it has to be written
    // before the first font is built.
    WriteProfileString("Intellifont", "SupportFiles", "C:\\TD");
    ASSERT_TRUE(win::module::install_embedded("PCLEO.DLL", "C:\\WINDOWS\\SYSTEM"));
    const HINSTANCE engine = win::LoadLibrary("PCLEO.DLL");
    // LoadLibrary reports a failure by a value below 32.
    ASSERT_GE(engine, 32);
    plant("C:\\FONTS\\KEEP.TXT", "");
    // Used in both directions: it goes in as the directory and comes back as the full name of the
    // file written.
    char path[128] = "C:\\FONTS";
    char face[70];
    WORD style = 0;
    const WORD wn = SymbolCode('W', 'N');
    // Called with TRUE first and then with FALSE on the same buffers. The second call still starts
    // from the directory in path.
    EXPECT_EQ(BuildTypefacePfm(engine, 4148, wn, path, face, &style, TRUE), 1);
    ASSERT_EQ(BuildTypefacePfm(engine, 4148, wn, path, face, &style, FALSE), 1);
    EXPECT_STREQ(path, "C:\\FONTS\\XYZ00WNO.PFM");
    EXPECT_STREQ(face, "Corvina (WN)");
    const std::string pfm = read_file(path);
    // The checks below index up to the end of the fixed part, and the width table begins right
    // behind it at 117.
    ASSERT_GE(pfm.size(), 117u);
    EXPECT_EQ(r16(pfm, 68), 12u);                // dfPoints from segment 109
    EXPECT_EQ(static_cast<unsigned char>(pfm[90]), 33u);  // proportional
    EXPECT_EQ(r16(pfm, 117 + 2 * 66), 240u);      // the stand-in's width of code 66 (24 bytes)
    EXPECT_NE(pfm.find("\x1b(9U\x1b(s1p0s0b04148T\x1b(s#HEIGHTV"), std::string::npos);
    char sfs[128];
    ASSERT_EQ(BuildPcleoFile(engine, "C:\\FONTS", wn, 4148, sfs, sizeof sfs), 1);
    EXPECT_STREQ(sfs, "C:\\FONTS\\XYZ00WNO.SFS");
    win::FreeLibrary(engine);

    // The soft font in the kit's driver's port section, as the installer
    // writes it, is in the driver's font list under its face.
    WriteProfileString("MORVEXA,LPT1", "SoftFont1", (std::string(path) + "," + sfs).c_str());
    WriteProfileString("MORVEXA,LPT1", "SoftFonts", "1");
    for (const char* file : {"MORVEXLX.DLL", "MORVEXA.DRV", "vkcolor.dat"})
        ASSERT_TRUE(win::module::install_embedded(file, "C:\\WINDOWS\\SYSTEM"));
    const HINSTANCE driver = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_GE(driver, 32);
    morvexa::PrivateDevMode dm{};
    // DM_COPY has the driver fill dm with its settings, which the font list then starts from.
    ASSERT_EQ(morvexa::EXTDEVICEMODE(0, 0, &dm, "Varnock KT-9050K series", "LPT1:", nullptr, nullptr, morvexa::DM_COPY), 1);
    const HANDLE request = GlobalAlloc(GHND, sizeof(morvexa::FontListRequest));
    auto* r = static_cast<morvexa::FontListRequest*>(GlobalLock(request));
    std::strcpy(r->szSection, "MORVEXA,LPT1");
    // Has to agree with the SoftFonts count written to the same section above.
    r->nSoftFonts = 1;
    GlobalUnlock(request);
    std::int16_t code = 0;
    const HANDLE list = morvexa::BuildFontList(&dm, request, "LPT1:", driver, &code);
    ASSERT_NE(list, 0) << code;
    const auto* block = static_cast<const char*>(GlobalLock(list));
    const auto& header = *reinterpret_cast<const morvexa::FontSummaryHeader*>(block);
    std::vector<morvexa::FontEntry> entries(static_cast<size_t>(header.nFonts));
    // The block is a head, then the entries, then a pool of strings. The entries are copied out,
    // and the pool starts right behind the last one.
    std::memcpy(entries.data(), block + sizeof header, entries.size() * sizeof(morvexa::FontEntry));
    const char* pool = block + sizeof header + entries.size() * sizeof(morvexa::FontEntry);
    int found = 0;
    for (const morvexa::FontEntry& f : entries) {
        // Passes over fonts that did not come from SoftFont1. The offsets in an entry count from
        // the start of the pool.
        if (f.iSoftFontKey != 1) continue;
        ++found;
        EXPECT_STREQ(pool + f.offFace, "Corvina (WN)");
        EXPECT_STREQ(pool + f.offPfmName, "XYZ00WNO.PFM");
        EXPECT_STREQ(pool + f.offDownloadName, "XYZ00WNO.SFS");
        EXPECT_EQ(f.pfm.dfPoints, 12);
    }
    // Without this the loop would pass silently if the font were not listed at all.
    EXPECT_EQ(found, 1);
    GlobalUnlock(list);
    GlobalFree(list);
    win::FreeLibrary(driver);
}

// One description, two roads to the engine: the library the loader took in
// (served from the screen library) and the engine's fixture tables give the
// same printer font, fixed and proportional.
TEST_F(LoaderTest, TheLibraryAndTheTablesOfOneDescriptionGiveOnePfm) {
    plant("C:\\TD\\KEEP.TXT", "");
    plant("C:\\FONTS\\LIB\\KEEP.TXT", "");
    plant("C:\\FONTS\\TAB\\KEEP.TXT", "");
    WriteProfileString("Intellifont", "SupportFiles", "C:\\TD");
    ASSERT_TRUE(win::module::install_embedded("PCLEO.DLL", "C:\\WINDOWS\\SYSTEM"));
    const HINSTANCE engine = win::LoadLibrary("PCLEO.DLL");
    ASSERT_GE(engine, 32);
    Library fixed, proportional;
    fixed.number = 4150;
    // The two descriptions differ on purpose in number, width, letters, slant and stroke, so that
    // a field lost on one of the roads makes the files differ.
    fixed.metrics.fixed = 1;
    fixed.metrics.fixed_width = 2000;
    fixed.metrics.letters = "FIX";
    proportional.metrics.slant = 120;
    proportional.metrics.stroke = "11";
    plant_library("C:\\LIB", {proportional, fixed});
    for (const Library& lib : {proportional, fixed}) {
        SCOPED_TRACE(lib.number);
        INT16 n = 2;
        TypefaceLibraryEntry e[2]{};
        ASSERT_EQ(ReadFontIndex("C:\\LIB", &n, e), 0);
        // Picks the entry by its number, so the test does not depend on the order of the index.
        TypefaceLibraryEntry* entry = e[0].number == lib.number ? &e[0] : &e[1];
        ASSERT_EQ(RegisterTypeface(entry, "C:\\TYPE", "C:\\TD", 0), 0);
        char from_library[128] = "C:\\FONTS\\LIB", from_tables[128] = "C:\\FONTS\\TAB";
        char face[70];
        WORD style = 0;
        const WORD wn = SymbolCode('W', 'N');
        ASSERT_EQ(BuildTypefacePfm(engine, lib.number, wn, from_library, face, &style, FALSE), 1);
        // The stand-in's widths of a library typeface: ten times each kept
        // character's size.
        win::pcleo::Typeface table = MakeTypeface(lib.spec());
        // Drops the table's own widths. Characters that the loader would not keep must have width
        // 0, as they have on the library road.
        table.widths.fill(0);
        for (const Char& c : lib.chars)
            if (c.size >= 12 && c.size <= 13312) table.widths[c.code] = static_cast<WORD>(10 * c.size);
        // The table is added after the first font has been built. The library result above
        // therefore cannot have come from it.
        win::pcleo::add_typeface(lib.number, table);
        ASSERT_EQ(BuildTypefacePfm(engine, lib.number, wn, from_tables, face, &style, FALSE), 1);
        // Both directories, with their closing backslash, are 13 characters long, so what is left
        // to compare is the file name.
        EXPECT_EQ(std::string(from_library).substr(13), std::string(from_tables).substr(13));
        EXPECT_EQ(read_file(from_library), read_file(from_tables));
    }
    win::FreeLibrary(engine);
}

TEST_F(LoaderTest, MutatedLibrariesGiveResultCodes) {
    Library lib;
    lib.fifth = 5;
    const std::string fa = Fa(lib), fd = Fd(lib), index = Index({lib});
    std::mt19937 rng(5151);
    for (int round = 0; round < 300; ++round) {
        std::string mfa = fa, mfd = fd, mindex = index;
        // Damages one file per round, taking the attribute file, the character file and the index
        // in turn.
        std::string* target = round % 3 == 0 ? &mfa : round % 3 == 1 ? &mfd : &mindex;
        for (int i = 0, k = 1 + static_cast<int>(rng() % 4); i < k; ++i) {
            // Counts and offsets of the directories and the 502 segment first.
            const size_t at = rng() % 2 ? rng() % std::min<size_t>(target->size(), 160) : rng() % target->size();
            (*target)[at] = static_cast<char>(rng());
        }
        if (rng() % 6 == 0) target->resize(rng() % target->size());
        // All three files are written again from the good copies, two of them unchanged, so damage
        // does not add up over the rounds.
        plant("C:\\LIB\\FONTINDX.FI", mindex);
        plant("C:\\LIB\\TA004148", mfa);
        plant("C:\\LIB\\TD004148", mfd);
        // A file written by an earlier successful round would turn this one into an addition and
        // hide the path for new files.
        DeleteDosFile("C:\\TYPE\\M.typ");
        const INT16 code = load({"x", "C:\\TYPE\\M.typ", "4148", "1", "/d=C:\\LIB"});
        // Success is allowed, since a changed byte may be one that the loader does not judge. A
        // negative code or one from 1 to 98 is not.
        EXPECT_TRUE(code == 0 || code >= 99) << code;
    }
}

}  // namespace
}  // namespace kit::test
