/*
 * Checks the DOS file services: searching, attributes, delete, rename, directories, disk space and
 * the current drive. The WindowsTest fixture maps drive letters to host directories, and plant
 * puts files there for the calls to find. Most services return a DOS error number, 0 for success,
 * so the tests are largely tables of calls and expected numbers. Rows of a table share one tree,
 * and a row that succeeds changes it for the rows after it.
 */
#include "tests/support/windows_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class Dos : public kit::test::WindowsTest {
protected:
    // Every name find first/next give, and the code that ended the search.
    std::vector<std::string> find_all(const char* pattern, win::WORD attributes, win::WORD* first_error = nullptr) {
        std::vector<std::string> names;
        // One DTA must serve the whole search: find_first leaves its state there and find_next
        // goes on from it.
        win::dos::DTA dta;
        win::WORD e = win::dos::find_first(&dta, pattern, attributes);
        if (first_error != nullptr) *first_error = e;
        while (e == 0) {
            names.emplace_back(dta.name);
            e = win::dos::find_next(&dta);
        }
        // Also checked when the first call fails, so a pattern that ends with 2 or 3 does not
        // belong here.
        EXPECT_EQ(e, 18) << "every search ends with 18";
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(Dos, FindFirstAndNextFollowTheAttributeMask) {
    plant("C:\\F\\N.TXT", "normal");
    plant("C:\\F\\R.TXT", "");
    plant("C:\\F\\H.TXT", "");
    plant("C:\\F\\S.TXT", "");
    plant("C:\\F\\low.txt", "");
    plant("C:\\F\\D\\INNER", "");
    plant("C:\\F\\longfilename.txt", "");
    plant("C:\\F\\A.B.C", "");
    plant("C:\\F\\NOEXT", "");
    set_read_only("C:\\F\\R.TXT");
    ASSERT_EQ(win::dos::set_attributes("C:\\F\\H.TXT", win::FA_HIDDEN), 0);
    ASSERT_EQ(win::dos::set_attributes("C:\\F\\S.TXT", win::FA_SYSTEM), 0);

    // Hidden, system and directory bits add entries to the plain files. longfilename.txt and A.B.C
    // do not fit 8.3 and show up in no row, while low.txt appears in capitals. 0x16 is hidden,
    // system and directory together; D is still absent there, as "?.txt" asks for an extension. A
    // "*" without a dot matches names without an extension, and the root has no "." entries.
    struct Row {
        const char* pattern;
        win::WORD attributes;
        Names expected;
    } rows[] = {
        {"C:\\F\\*.*", 0, {"LOW.TXT", "N.TXT", "NOEXT", "R.TXT"}},
        {"C:\\F\\*.*", win::FA_HIDDEN, {"H.TXT", "LOW.TXT", "N.TXT", "NOEXT", "R.TXT"}},
        {"C:\\F\\*.*", win::FA_SYSTEM, {"LOW.TXT", "N.TXT", "NOEXT", "R.TXT", "S.TXT"}},
        {"C:\\F\\*.*", win::FA_DIREC, {".", "..", "D", "LOW.TXT", "N.TXT", "NOEXT", "R.TXT"}},
        {"c:/f/?.txt", 0x16, {"H.TXT", "N.TXT", "R.TXT", "S.TXT"}},
        {"C:\\F\\*", win::FA_DIREC, {".", "..", "D", "NOEXT"}},
        {"C:\\F\\n.txt", 0, {"N.TXT"}},
        {"C:\\*.*", win::FA_DIREC, {"F", "TEMP", "WINDOWS"}},
    };
    for (const Row& row : rows) EXPECT_EQ(find_all(row.pattern, row.attributes), row.expected) << row.pattern;

    win::dos::DTA dta;
    ASSERT_EQ(win::dos::find_first(&dta, "C:\\F\\N.TXT", 0), 0);
    // The plus passes a value, where gtest would otherwise bind a reference to the field itself.
    EXPECT_EQ(+dta.size, 6u);
    EXPECT_EQ(+dta.attrib, 0);
    ASSERT_EQ(win::dos::find_first(&dta, "C:\\F\\R.TXT", 0), 0);
    EXPECT_EQ(+dta.attrib, win::FA_RDONLY);
}

TEST_F(Dos, FindErrorsAndStaleAreas) {
    plant("C:\\F\\ONE.TXT", "");
    plant("C:\\F\\H.TXT", "");
    ASSERT_EQ(win::dos::set_attributes("C:\\F\\H.TXT", win::FA_HIDDEN), 0);
    // 3 is a missing directory, 2 a missing plain name, 18 a wildcard that matches nothing, 15 an
    // unmapped drive. H.TXT exists, but it is hidden and the mask is 0, so it counts as missing.
    struct Row {
        const char* pattern;
        win::WORD error;
    } rows[] = {
        {"C:\\NODIR\\*.*", 3}, {"C:\\F\\NONE.TXT", 2}, {"C:\\F\\*.PFM", 18}, {"C:\\F\\H.TXT", 2}, {"Q:\\*.*", 15},
    };
    for (const Row& row : rows) {
        win::dos::DTA dta;
        EXPECT_EQ(win::dos::find_first(&dta, row.pattern, 0), row.error) << row.pattern;
    }
    // The search state is the layer's: a DTA it did not fill, or one from
    // before a restart, ends the search instead of reading garbage.
    win::dos::DTA dta;
    std::memset(&dta, 0, sizeof dta);
    EXPECT_EQ(win::dos::find_next(&dta), 18);
    ASSERT_EQ(win::dos::find_first(&dta, "C:\\F\\*.*", win::FA_HIDDEN), 0);
    win::dos::DTA copy = dta;
    // A changed byte in the reserved part is noticed, and the copy ends the search like an area
    // never filled.
    copy.reserved[6] ^= 0x55;
    EXPECT_EQ(win::dos::find_next(&copy), 18);
    win::reset_layer();
    EXPECT_EQ(win::dos::find_next(&dta), 18);
    ASSERT_TRUE(win::tree::create(root()));
}

TEST_F(Dos, FileTimesComeFromTheLayerClock) {
    win::HFILE h = win::_lcreat("C:\\TEMP\\T.TXT", 0);
    win::_lwrite(h, "x", 1);
    win::_lclose(h);
    win::WORD date, time;
    win::dos_get_date_time(&date, &time);
    win::dos::DTA dta;
    ASSERT_EQ(win::dos::find_first(&dta, "C:\\TEMP\\T.TXT", 0), 0);
    EXPECT_EQ(+dta.date, date);
    EXPECT_EQ(+dta.time, time);
    EXPECT_EQ(+dta.date, ((1998 - 1980) << 9) | (1 << 5) | 5);
    EXPECT_EQ(+dta.time, (14 << 11) | (3 << 5) | (7 / 2));

    // One whole day, so the date moves from the 5th to the 6th with the next write.
    win::clock_advance_ms(24LL * 3600 * 1000);
    h = win::_lopen("C:\\TEMP\\T.TXT", win::WRITE);
    win::_lwrite(h, "y", 1);
    win::_lclose(h);
    ASSERT_EQ(win::dos::find_first(&dta, "C:\\TEMP\\T.TXT", 0), 0);
    EXPECT_EQ(+dta.date, ((1998 - 1980) << 9) | (1 << 5) | 6);

    // Opening and closing without a write leaves the time alone.
    win::clock_advance_ms(24LL * 3600 * 1000);
    // The clock is at the 7th by now, so a stamp made on close would show.
    h = win::_lopen("C:\\TEMP\\T.TXT", win::READ_WRITE);
    win::_lclose(h);
    ASSERT_EQ(win::dos::find_first(&dta, "C:\\TEMP\\T.TXT", 0), 0);
    EXPECT_EQ(+dta.date, ((1998 - 1980) << 9) | (1 << 5) | 6);
}

TEST_F(Dos, DeleteAndMakeDirectory) {
    plant("C:\\D\\FILE.TXT", "");
    plant("C:\\D\\RO.TXT", "");
    plant("C:\\D\\OPEN.TXT", "");
    set_read_only("C:\\D\\RO.TXT");
    // Stays open through the table below, which is why deleting OPEN.TXT gives 5 there and 0 after
    // the close.
    win::HFILE h = win::_lopen("C:\\D\\OPEN.TXT", win::READ);
    struct Row {
        const char* path;
        win::WORD error;
    } deletes[] = {
        {"C:\\D\\RO.TXT", 5}, {"C:\\D", 5}, {"C:\\D\\OPEN.TXT", 5}, {"C:\\D\\NONE.TXT", 2},
        {"C:\\X\\NONE.TXT", 3}, {"C:\\D\\*.TXT", 2}, {"C:\\D\\FILE.TXT", 0},
    };
    for (const Row& row : deletes) EXPECT_EQ(win::dos::delete_file(row.path), row.error) << row.path;
    EXPECT_FALSE(file_exists("C:\\D\\FILE.TXT"));
    win::_lclose(h);
    EXPECT_EQ(win::dos::delete_file("C:\\D\\OPEN.TXT"), 0);

    // Order matters: the second row finds the directory made by the first in another case, and the
    // last needs it as parent.
    Row mkdirs[] = {
        {"C:\\VKFONTS", 0}, {"C:\\vkfonts", 5}, {"C:\\D\\RO.TXT", 5}, {"C:\\A\\B", 3}, {"C:\\VKFONTS\\Sub", 0},
    };
    for (const Row& row : mkdirs) EXPECT_EQ(win::dos::make_directory(row.path), row.error) << row.path;
    EXPECT_TRUE(std::filesystem::is_directory(root() / "VKFONTS" / "Sub"));
}

TEST_F(Dos, RenameWithinADrive) {
    plant("C:\\R\\NEW.TMP", "new");
    plant("C:\\R\\OLD.DAT", "old");
    plant("C:\\R\\RO.DAT", "");
    plant("C:\\R\\OPEN.DAT", "");
    plant("C:\\R\\SUB\\INNER", "");
    set_read_only("C:\\R\\RO.DAT");
    map_drive('D');
    plant("D:\\OTHER.TXT", "");
    win::HFILE h = win::_lopen("C:\\R\\OPEN.DAT", win::READ);
    // Every row fails, so the files stay as planted for the next one. 0x11 is a move to another
    // drive; a wildcard gives 2 in the source and 3 in the target.
    struct Row {
        const char* from;
        const char* to;
        win::WORD error;
    } rows[] = {
        {"C:\\R\\NEW.TMP", "C:\\R\\OLD.DAT", 5},   // the target exists
        {"C:\\R\\NEW.TMP", "C:\\R\\RO.DAT", 5},    // and is read-only
        {"C:\\R\\NEW.TMP", "c:\\r\\new.tmp", 5},   // itself
        {"C:\\R\\OPEN.DAT", "C:\\R\\SHUT.DAT", 5},
        {"C:\\R\\NONE.TMP", "C:\\R\\X.DAT", 2},
        {"C:\\NODIR\\NEW.TMP", "C:\\R\\X.DAT", 3},
        {"C:\\R\\NEW.TMP", "C:\\NODIR\\X.DAT", 3},
        {"C:\\R\\*.TMP", "C:\\R\\X.DAT", 2},
        {"C:\\R\\NEW.TMP", "C:\\R\\*.DAT", 3},
        {"C:\\R\\NEW.TMP", "D:\\NEW.TMP", 0x11},
        {"D:\\OTHER.TXT", "C:\\R\\OTHER.TXT", 0x11},
        {"C:\\R\\SUB", "C:\\R\\SUB\\DEEPER", 5},  // a directory into itself
    };
    for (const Row& row : rows) EXPECT_EQ(win::dos::rename_file(row.from, row.to), row.error) << row.from << " -> " << row.to;
    EXPECT_EQ(read_file("C:\\R\\NEW.TMP"), "new") << "failed renames change nothing";
    EXPECT_EQ(read_file("C:\\R\\OLD.DAT"), "old");
    win::_lclose(h);

    // The save road: the old file deleted, the new one renamed in its place,
    // keeping its stored attributes; moves between directories and of
    // directories work too.
    ASSERT_EQ(win::dos::set_attributes("C:\\R\\NEW.TMP", win::FA_HIDDEN), 0);
    // Read before the delete, so the later check covers delete and rename together.
    std::uint64_t epoch = win::files::write_epoch();
    ASSERT_EQ(win::dos::delete_file("C:\\R\\OLD.DAT"), 0);
    EXPECT_EQ(win::dos::rename_file("c:\\r\\new.tmp", "C:\\R\\OLD.DAT"), 0);
    EXPECT_GT(win::files::write_epoch(), epoch);
    EXPECT_FALSE(file_exists("C:\\R\\NEW.TMP"));
    EXPECT_EQ(read_file("C:\\R\\OLD.DAT"), "new");
    win::WORD attributes = 0;
    ASSERT_EQ(win::dos::get_attributes("C:\\R\\OLD.DAT", &attributes), 0);
    EXPECT_EQ(attributes, win::FA_HIDDEN);
    EXPECT_EQ(win::dos::rename_file("C:\\R\\OLD.DAT", "C:\\R\\SUB\\MOVED.DAT"), 0);
    EXPECT_EQ(read_file("C:\\R\\SUB\\MOVED.DAT"), "new");
    EXPECT_EQ(win::dos::rename_file("C:\\R\\SUB", "C:\\R\\SUB2"), 0);
    EXPECT_EQ(read_file("C:\\R\\SUB2\\MOVED.DAT"), "new");
}

TEST_F(Dos, DiskFreeAndCurrentDirectory) {
    // Drive numbers count from 1 for A: here, with 0 for the current drive; an ax of 0xFFFF
    // reports failure.
    win::dos::DiskFree f = win::dos::get_disk_free(0);
    EXPECT_NE(f.ax, 0xFFFF);
    EXPECT_EQ(win::dos::get_disk_free(4).ax, 0xFFFF) << "D: is not mapped";
    win::tree::DriveSpace s;
    s.sectors_per_cluster = 4;
    s.bytes_per_sector = 512;
    s.total_clusters = 1000;
    // A cluster is 4 * 512 = 2048 bytes, so ten are free; the 4096 bytes written below take two
    // and leave 8.
    s.free_bytes = 10 * 2048;
    win::tree::set_drive_space('C', s);
    f = win::dos::get_disk_free(3);
    EXPECT_EQ(f.ax, 4);
    EXPECT_EQ(f.bx, 10);
    EXPECT_EQ(f.cx, 512);
    EXPECT_EQ(f.dx, 1000);
    win::HFILE h = win::_lcreat("C:\\TEMP\\G.BIN", 0);
    std::string block(4096, 'g');
    EXPECT_EQ(win::_lwrite(h, block.data(), 4096), 4096);
    win::_lclose(h);
    EXPECT_EQ(win::dos::get_disk_free(0).bx, 8);

    EXPECT_EQ(win::dos::set_current_directory("\\windows\\system"), 0);
    EXPECT_EQ(win::tree::current_directory(), "C:\\WINDOWS\\SYSTEM");
    plant("..\\REL.TXT", "rel");
    EXPECT_EQ(read_file("C:\\WINDOWS\\REL.TXT"), "rel");
    EXPECT_EQ(win::dos::set_current_directory("C:\\NONE"), 3);
    map_drive('D');
    // Counts from 0 for A:, unlike get_disk_free, so 3 is D:.
    EXPECT_EQ(win::dos::set_current_drive(3), 0);
    EXPECT_EQ(win::dos::current_drive(), 3);
    plant("HERE.TXT", "d");
    EXPECT_EQ(read_file("D:\\HERE.TXT"), "d");
    EXPECT_FALSE(file_exists("C:REL.TXT")) << "C: keeps its own current directory";
    // REL.TXT lies one level above the directory kept for C:, so the ".." form reaches it.
    EXPECT_EQ(read_file("C:..\\REL.TXT"), "rel");
    EXPECT_EQ(win::dos::set_current_drive(20), 15);
}

}  // namespace
