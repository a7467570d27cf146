// The font record store: sharing, revival, best fit and split, compaction and
// growth with stable numbers, the release cascade, rebuilding records, and a
// seeded model run (with allocation and lock failures injected) against a
// plain map of what must be there.
#include "fontinst/records.h"

#include "tests/fontinst/fontinst_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace feldrano;

// Content with the 2-byte placeholder in front.
std::string directory_content(const std::string& text) { return std::string(2, '\0') + text + '\0'; }

// Builds the bytes of a font record: the fixed FontRecord, then the description and the file
// names, each ended by a zero byte. A name field is an offset counted from the start of that text,
// not from the start of the record. "Tms Rmn 10pt" takes 13 bytes with its zero, so "TR100.SFP"
// gets offset 13 and a second name offset 23. An empty name leaves its field 0, which is where the
// description starts, so 0 can mean no name.
std::string font_content(const std::string& description, INT16 dir0, const std::string& name0, INT16 dir1,
                         const std::string& name1, BYTE orientation = 0, INT16 drive = -1, INT16 screen = -1) {
    FontRecord r{};
    r.orientation = orientation;
    r.logical_drive = drive;
    r.screen_font = screen;
    r.directory[0] = dir0;
    r.directory[1] = dir1;
    std::string text = description + '\0';
    if (!name0.empty()) {
        r.name[0] = static_cast<WORD>(text.size());
        text += name0 + '\0';
    }
    if (!name1.empty()) {
        r.name[1] = static_cast<WORD>(text.size());
        text += name1 + '\0';
    }
    // The byte count is given explicitly because the struct and the text both hold zero bytes.
    return std::string(reinterpret_cast<const char*>(&r), sizeof r) + text;
}

// The size passed on covers the 2-byte placeholder and the final zero. Tests take a negative
// result as a failed add.
INT16 add(const std::string& content, WORD kind) {
    return AddFontRecord(content.data(), kind, static_cast<WORD>(content.size()));
}

// A copy of one directory entry, so that tests can compare entries after the block is unlocked or
// has moved.
struct Slot {
    WORD kind;
    WORD uses;
    WORD size;
    LONG offset;
};

class Store : public kit::test::InstallerTest {
public:
    // The store goes first, while the base fixture's environment is still up.
    void TearDown() override {
        FreeFontRecordStore();
        kit::test::InstallerTest::TearDown();
    }
    // The directory as it stands, read through the blocks themselves.
    std::vector<Slot> slots() {
        std::vector<Slot> out;
        auto* h = static_cast<RecordStoreHeader*>(GlobalLock(installer().store));
        // An empty result stands for a store that cannot be locked. Nothing was locked in that
        // case, so the unlock below is skipped too.
        if (h == nullptr) return out;
        for (WORD i = 0; i < h->slot_count; ++i) {
            const RecordSlot& s = StoreSlots(h)[i];
            out.push_back({s.kind, s.use_count, s.size, s.offset});
        }
        GlobalUnlock(installer().store);
        return out;
    }
    DWORD data_size() {
        auto* h = static_cast<RecordStoreHeader*>(GlobalLock(installer().store));
        if (h == nullptr) return 0;
        const DWORD n = h->data_size;
        GlobalUnlock(installer().store);
        return n;
    }
    // Rooms tile the data block from 0 without overlap, and each room's first
    // word is its own slot number. "" when all holds.
    std::string check_rooms() {
        if (installer().store == 0) return "";
        std::vector<std::pair<LONG, WORD>> rooms;
        const std::vector<Slot> s = slots();
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Offset -1 marks a slot without a room. Free slots that still have a room are kept
            // in, since the tiling must count them as well.
            if (s[i].offset != -1) rooms.push_back({s[i].offset, static_cast<WORD>(i)});
        }
        // Pairs sort by offset first, so the walk below goes through the data block from front to
        // back whatever the slot numbers are.
        std::sort(rooms.begin(), rooms.end());
        const auto* data = static_cast<const BYTE*>(GlobalLock(installer().store_data));
        std::string problems;
        LONG at = 0;
        for (const auto& [offset, n] : rooms) {
            if (offset != at) problems += "room " + std::to_string(n) + " at " + std::to_string(offset) + ", expected " + std::to_string(at) + "\n";
            WORD word;
            // Copied rather than read through a WORD pointer, because rooms can have odd sizes and
            // so start at odd offsets.
            std::memcpy(&word, data + offset, 2);
            if (word != n) problems += "room " + std::to_string(n) + " carries number " + std::to_string(word) + "\n";
            // Goes on from the room's real offset, so one gap or overlap is reported once and not
            // again for the rooms behind it.
            at = offset + s[n].size;
        }
        // Unused space behind the last room is allowed; only passing the end is a problem.
        if (static_cast<DWORD>(at) > data_size()) problems += "rooms pass the data block\n";
        GlobalUnlock(installer().store_data);
        return problems;
    }
    // Returns the record in the form the content builders make: the slot number in the first word
    // is put back to two zero bytes, so the result compares directly with what was added. The
    // length includes those two bytes. A null lock or a wrong number gives a marker text that
    // equals no content built here.
    std::string content_of(INT16 n, std::size_t length) {
        BYTE* p = LockFontRecord(n);
        if (p == nullptr) return "<null>";
        WORD word;
        std::memcpy(&word, p, 2);
        std::string s = std::string(2, '\0') + std::string(reinterpret_cast<char*>(p) + 2, length - 2);
        UnlockFontRecord(n);
        return word == static_cast<WORD>(n) ? s : "<wrong number>";
    }
    WORD uses(INT16 n) {
        WORD kind = 0;
        WORD count = 0xFFFF;
        GetFontRecordInfo(n, &kind, &count);
        // A free slot counts as 0 holders, whatever count is stored in it. The preset 0xFFFF shows
        // up if the call fills in nothing.
        return (kind & RECORD_FREE) ? 0 : count;
    }
};

TEST_F(Store, EqualDirectoriesShareAndFreedFontsRevive) {
    const INT16 a = add(directory_content("C:\\VKFONTS\\"), RECORD_DIRECTORY);
    const INT16 b = add(directory_content("C:\\VKFONTS\\"), RECORD_DIRECTORY);
    EXPECT_EQ(a, b);
    EXPECT_EQ(uses(a), 2);
    EXPECT_NE(add(directory_content("C:\\VKFONTS\\X\\"), RECORD_DIRECTORY), a);
    // Never-share content and content of another kind get their own records.
    EXPECT_NE(add(directory_content("C:\\VKFONTS\\"), RECORD_DIRECTORY | RECORD_NEVER_SHARE), a);
    EXPECT_NE(add(directory_content("C:\\VKFONTS\\"), RECORD_LOGICAL_DRIVE), a);
    EXPECT_EQ(ReleaseFontRecord(a), a);
    // The first release takes the count from 2 to 1, this one to 0. Both return the number; a
    // further release of the free record returns -1 and must not count below zero.
    EXPECT_EQ(ReleaseFontRecord(a), a);
    EXPECT_EQ(uses(a), 0);
    EXPECT_EQ(LockFontRecord(a), nullptr);
    EXPECT_EQ(ReleaseFontRecord(a), -1);

    const std::string font = font_content("Tms Rmn 10pt", -1, "TR100.SFP", -1, "TR100.PFM");
    const INT16 f = add(font, RECORD_SOFT_FONT);
    ASSERT_EQ(ReleaseFontRecord(f), f);
    // The freed content is still in its room, so an equal add takes the same slot back instead of
    // making a new record.
    EXPECT_EQ(add(font, RECORD_SOFT_FONT), f);  // revived: same number
    EXPECT_EQ(uses(f), 1);
    EXPECT_EQ(content_of(f, font.size()), font);
    // A cartridge shares the kind bit; its mark keeps its bytes apart.
    std::string cart = font_content("Tms Rmn 10pt", -1, "", -1, "TR100.PFM");
    cart[3] = 1;
    EXPECT_NE(add(cart, RECORD_SOFT_FONT | RECORD_CARTRIDGE), f);
}

TEST_F(Store, ABestFitRoomIsSplitOnlyWhenMoreThan20BytesAreLeft) {
    // The record put into the room below needs 100 bytes. A room of 130 leaves 30, more than 20,
    // and is split; a room of 115 leaves 15 and is handed over whole.
    for (const int room : {130, 115}) {
        // Two placeholder bytes, room - 3 letters and the final zero make exactly the wanted room
        // size.
        const INT16 a = add(std::string(2, '\0') + std::string(static_cast<std::size_t>(room - 3), 'a') + '\0', RECORD_DIRECTORY);
        // A live record behind the first one, so the room freed next is a hole between records and
        // not the end of the used data.
        const INT16 b = add(directory_content("behind"), RECORD_DIRECTORY);
        ASSERT_EQ(ReleaseFontRecord(a), a);
        const INT16 c = add(std::string(2, '\0') + std::string(97, 'c') + '\0', RECORD_DIRECTORY);
        EXPECT_EQ(c, a) << room;  // the smallest free room that fits
        const std::vector<Slot> s = slots();
        if (room == 130) {
            EXPECT_EQ(s[c].size, 100);
            // The remainder's slot number is not known in advance, so it is looked up by where it
            // must start: 100 bytes into the old room.
            const auto rest = std::find_if(s.begin(), s.end(), [&](const Slot& x) { return x.offset == s[c].offset + 100; });
            ASSERT_NE(rest, s.end());
            EXPECT_EQ(rest->size, 30);
            EXPECT_EQ(rest->kind, RECORD_FREE);
        } else {
            EXPECT_EQ(s[c].size, 115);
        }
        EXPECT_EQ(check_rooms(), "");
        ReleaseFontRecord(b);
        ReleaseFontRecord(c);
        // The second size starts from an empty store, so no room left by the first can be the
        // better fit.
        FreeFontRecordStore();
    }
}

TEST_F(Store, ReplacingKeepsTheNumberAndHoldersAndFreesTheOldRoom) {
    const INT16 d = add(directory_content("C:\\VKFONTS\\"), RECORD_DIRECTORY);
    const INT16 f = add(font_content("Old name 10pt", d, "A.SFP", d, "A.PFM"), RECORD_SOFT_FONT);
    // Adding a font does not raise the counts of the directories it names; it takes over holds the
    // caller already has. The directory therefore needs one hold from its own add and one from
    // here.
    AddFontReference(d);  // the font holds its directory twice: once per file
    AddFontReference(f);  // and is shown in both lists
    EXPECT_EQ(uses(f), 2);
    // Two holds from before, plus one for each of the font's two directory fields when the font
    // got its second holder: 2 + 2 = 4.
    EXPECT_EQ(uses(d), 4);
    const std::vector<Slot> before = slots();
    ASSERT_TRUE(SetRecordDescription(f, "New name 12pt"));
    EXPECT_EQ(uses(f), 2);
    EXPECT_EQ(uses(d), 4);
    char path[64];
    ASSERT_TRUE(GetRecordPath(f, 0, path, sizeof path));
    EXPECT_STREQ(path, "C:\\VKFONTS\\A.SFP");
    BYTE* p = LockFontRecord(f);
    EXPECT_STREQ(RecordDescription(reinterpret_cast<FontRecord*>(p)), "New name 12pt");
    UnlockFontRecord(f);
    // The slot that now holds the old content is free and unheld.
    const std::vector<Slot> after = slots();
    // Replacing moves the content to another room but keeps the number, so the old room is found
    // by the offset it had before.
    const auto old_room = std::find_if(after.begin(), after.end(), [&](const Slot& s) { return s.offset == before[f].offset; });
    ASSERT_NE(old_room, after.end());
    EXPECT_EQ(old_room->kind & RECORD_FREE, RECORD_FREE);
    EXPECT_EQ(old_room->uses, 0);
    EXPECT_EQ(ReplaceFontRecord(f, "xx", RECORD_SOFT_FONT | RECORD_NEVER_SHARE, 2), -1);
    // Nothing was ever added under 77, so there is no record to replace.
    EXPECT_EQ(ReplaceFontRecord(77, "xx\0", RECORD_DIRECTORY, 3), -1);
    EXPECT_EQ(check_rooms(), "");
}

TEST_F(Store, ReleasingAFontReleasesWhatItReferences) {
    const INT16 d0 = add(directory_content("A:\\FONTS\\"), RECORD_DIRECTORY);
    const INT16 d1 = add(directory_content("A:\\PFM\\"), RECORD_DIRECTORY);
    const INT16 drive = add(directory_content("1:"), RECORD_LOGICAL_DRIVE);
    const INT16 sdir = add(directory_content("A:\\SCREEN\\"), RECORD_DIRECTORY);
    const INT16 screen = add(font_content("Screen 10", -1, "", sdir, "SCR.FON"), RECORD_SCREEN_FONT);
    const INT16 f = add(font_content("Font 10pt", d0, "F.SFP", d1, "F.PFM", 0, drive, screen), RECORD_SOFT_FONT);
    // Zeroing alone would not do for the reference fields: 0 is a possible slot number, so "no
    // screen font" has to be written as -1.
    DirectoryFileBlockRefs block{};
    block.drive_count = 1;
    block.drives[0] = drive;
    block.screen_font = -1;
    // The block's own hold on the drive. The first hold, from the add, belongs to the font.
    AddFontReference(drive);
    const INT16 b = AddFontRecord(&block, RECORD_DIRECTORY_FILE_BLOCK, sizeof block);
    EXPECT_EQ(AddFontReference(f), f);  // the cascade goes down the references too
    EXPECT_EQ(uses(d0), 2);
    // One hold for the block and two for the font, which now has two holders itself.
    EXPECT_EQ(uses(drive), 3);
    // Two levels down: the font's second holder adds one to the screen font, which in turn adds
    // one to its own directory.
    EXPECT_EQ(uses(sdir), 2);
    ReleaseFontRecord(f);
    ReleaseFontRecord(f);
    EXPECT_EQ(uses(f), 0);
    EXPECT_EQ(uses(d0), 0);
    EXPECT_EQ(uses(d1), 0);
    EXPECT_EQ(uses(screen), 0);
    EXPECT_EQ(uses(sdir), 0);
    // Two releases of the font drop its two holds on the drive, 3 - 2 = 1. What is left is the
    // block's.
    EXPECT_EQ(uses(drive), 1);
    ReleaseFontRecord(b);
    EXPECT_EQ(uses(drive), 0);
}

TEST_F(Store, PathsFilesAndDirectoriesOfARecord) {
    INT16 d0;
    INT16 d1;
    LPCSTR n0;
    LPCSTR n1;
    ASSERT_TRUE(AddDirectoryRecord("C:\\VKFONTS\\TR100.SFP", &d0, &n0));
    ASSERT_TRUE(AddDirectoryRecord("TR100.PFM", &d1, &n1));
    EXPECT_STREQ(n0, "TR100.SFP");
    // A bare file name has no directory part, so no record is made and -1 stands for it.
    EXPECT_EQ(d1, -1);
    EXPECT_STREQ(n1, "TR100.PFM");
    const INT16 f = add(font_content("Tms 10pt", d0, n0, d1, n1), RECORD_SOFT_FONT);
    AddFontReference(f);  // the font's second holder holds its directory too
    char path[64];
    ASSERT_TRUE(GetRecordPath(f, 0, path, sizeof path));
    EXPECT_STREQ(path, "C:\\VKFONTS\\TR100.SFP");
    ASSERT_TRUE(GetRecordPath(f, 1, path, sizeof path));
    EXPECT_STREQ(path, "TR100.PFM");
    // The path is 20 characters long, 11 for the directory and 9 for the name, and needs 21 bytes
    // with its zero. One byte short must fail and leave an empty string, not a cut path.
    EXPECT_FALSE(GetRecordPath(f, 0, path, 20));
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(GetRecordPath(f, 2, path, sizeof path));
    EXPECT_FALSE(GetRecordPath(99, 0, path, sizeof path));

    // The new directory gets the record's two holders, the old one loses them.
    ASSERT_TRUE(SetRecordFile(f, 1, "D:\\METRICS\\TR100.PFM"));
    ASSERT_TRUE(GetRecordPath(f, 1, path, sizeof path));
    EXPECT_STREQ(path, "D:\\METRICS\\TR100.PFM");
    // File 1 had no directory before, so the change touches no count of the directory that file 0
    // uses.
    EXPECT_EQ(uses(d0), 2);
    EXPECT_EQ(uses(f), 2);
    ASSERT_TRUE(SetRecordFile(f, 0, "E:TR100.SFP"));
    // Both of the font's holders leave the old directory at once, so its count falls from 2 to 0.
    EXPECT_EQ(uses(d0), 0);
    // Given without a closing backslash; the path read back below must have one between directory
    // and name.
    ASSERT_TRUE(SetRecordDirectory(f, 0, "F:\\NEW"));
    ASSERT_TRUE(GetRecordPath(f, 0, path, sizeof path));
    EXPECT_STREQ(path, "F:\\NEW\\TR100.SFP");
    BYTE* p = LockFontRecord(f);
    const INT16 dir = reinterpret_cast<FontRecord*>(p)->directory[0];
    UnlockFontRecord(f);
    EXPECT_EQ(uses(dir), 2);
    EXPECT_EQ(check_rooms(), "");
    // A bare name leaves file 0 without a directory, so both holds on the last one are given up.
    EXPECT_TRUE(SetRecordFile(f, 0, "TR100.SFP"));
    EXPECT_EQ(uses(dir), 0);
}

TEST_F(Store, FilesOfAFontHeldByBothListsStay) {
    plant("C:\\VKFONTS\\A.SFP", "sfp");
    plant("C:\\VKFONTS\\A.PFM", "pfm");
    INT16 d;
    LPCSTR n;
    ASSERT_TRUE(AddDirectoryRecord("C:\\VKFONTS\\A.SFP", &d, &n));
    // One hold per file, since both files name this directory.
    AddFontReference(d);
    const INT16 f = add(font_content("A 10pt", d, "A.SFP", d, "A.PFM"), RECORD_SOFT_FONT);
    // The second holder stands for the font being shown in the other list too. While it is there,
    // deleting the files is refused.
    AddFontReference(f);
    char buf[128];
    EXPECT_FALSE(DeleteFontFiles(f, buf, sizeof buf));
    EXPECT_TRUE(file_exists("C:\\VKFONTS\\A.SFP"));
    ReleaseFontRecord(f);
    EXPECT_TRUE(DeleteFontFiles(f, buf, sizeof buf));
    EXPECT_FALSE(file_exists("C:\\VKFONTS\\A.SFP"));
    EXPECT_FALSE(file_exists("C:\\VKFONTS\\A.PFM"));
    EXPECT_FALSE(DeleteFontFiles(f, buf, sizeof buf));  // marked: never twice
    EXPECT_FALSE(DeleteFontFiles(d, buf, sizeof buf));  // not a font
}

TEST_F(Store, LocksOfBadNumbersAreNullAndCountNothing) {
    EXPECT_EQ(LockFontRecord(0), nullptr);  // no store yet
    const INT16 a = add(directory_content("C:\\"), RECORD_DIRECTORY);
    // Numbers below zero, at both sides of the end of an 80-slot directory, far beyond it, and an
    // unused slot inside it.
    for (INT16 bad : {INT16(-1), INT16(79), INT16(80), INT16(32767), INT16(5)}) EXPECT_EQ(LockFontRecord(bad), nullptr);
    EXPECT_EQ(installer().store_locks, 0);
    BYTE* p = LockFontRecord(a);
    ASSERT_NE(p, nullptr);
    // Locks nest: each successful lock counts and needs an unlock of its own.
    EXPECT_NE(LockFontRecord(a), nullptr);
    EXPECT_EQ(installer().store_locks, 2);
    // Unlocking a bad number must not use up the lock of a real record.
    UnlockFontRecord(-1);
    EXPECT_EQ(installer().store_locks, 2);
    UnlockFontRecord(a);
    UnlockFontRecord(a);
    EXPECT_EQ(installer().store_locks, 0);
    // The memory block's own lock count must be back at 0 as well, or the block would stay fixed
    // in place.
    EXPECT_EQ(GlobalFlags(installer().store) & GMEM_LOCKCOUNT, 0);
}

// What a record must be: its content and its holders.
struct Expected {
    std::string content;
    WORD kind;
    // At least 1 for an entry in the model; an entry whose count reaches 0 is erased.
    WORD uses;
};

// Applies random adds, releases, references and replacements both to the store and to a map of
// what must be live, and compares the two as it goes. With inject set, calls may fail, and a
// failed call must leave the store matching the unchanged map.
void model_run(Store* t, unsigned seed, bool inject) {
    std::mt19937 rng(seed);
    std::map<INT16, Expected> model;
    auto text = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + rng() % 26);
        return s;
    };
    // A pool of texts, so adds often meet equal records.
    std::vector<std::string> pool;
    for (int i = 0; i < 60; ++i) pool.push_back(text(1 + rng() % 300));
    int added = 0;
    int failed = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const unsigned op = rng() % 10;
        if (inject) {  // at every step, at one of the next few calls
            switch (rng() % 3) {
                case 0: win::memory_faults().global_realloc.fail_nth(1); break;
                // An operation may lock more than once, so the failing lock is picked among the
                // next four.
                case 1: win::memory_faults().global_lock.fail_nth(1 + rng() % 4); break;
                default: win::memory_faults().global_alloc.fail_nth(1); break;
            }
        }
        // About half the steps add. With no live record there is nothing to release or change, so
        // the step adds as well.
        if (op < 5 || model.empty()) {
            const WORD kind = rng() % 2 ? RECORD_DIRECTORY : RECORD_LOGICAL_DRIVE;
            const std::string c = directory_content(pool[rng() % pool.size()]);
            const INT16 n = add(c, kind);
            // Cleared before anything is checked, so an unused fault cannot hit the locks of the
            // checks themselves.
            win::memory_faults().clear();
            if (n < 0) {
                ASSERT_TRUE(inject) << "an add failed without a fault";
                ++failed;
            } else {
                ++added;
                // A live equal record of the kind must be the one shared.
                for (const auto& [num, e] : model) {
                    if (e.content == c && e.kind == kind) {
                        ASSERT_EQ(n, num);
                    }
                }
                auto it = model.find(n);
                if (it != model.end()) {
                    // A number that is live in the model may come back only for the same content;
                    // otherwise a record in use was handed out again.
                    ASSERT_EQ(it->second.content, c);
                    ++it->second.uses;
                } else {
                    model[n] = {c, kind, 1};
                }
            }
        } else {
            auto it = model.begin();
            std::advance(it, static_cast<long>(rng() % model.size()));
            const INT16 n = it->first;
            // Releases and references run without faults here, and must succeed.
            win::memory_faults().clear();
            if (op < 8) {
                ASSERT_EQ(ReleaseFontRecord(n), n);
                // The number was copied above because the entry may be erased here.
                if (--it->second.uses == 0) model.erase(it);
            } else if (op == 8) {
                ASSERT_EQ(AddFontReference(n), n);
                ++it->second.uses;
            } else {
                const std::string c = directory_content(text(1 + rng() % 200));
                if (inject && rng() % 2) win::memory_faults().global_realloc.fail_nth(1);
                const INT16 r = ReplaceFontRecord(n, c.data(), it->second.kind, static_cast<WORD>(c.size()));
                win::memory_faults().clear();
                // On failure the model keeps the old content, and the comparison below then
                // demands that the store kept it too.
                if (r >= 0) {
                    ASSERT_EQ(r, n);
                    it->second.content = c;
                } else {
                    ASSERT_TRUE(inject);
                }
            }
        }
        // Comparing every record is costly, so a plain run does it every 25 steps. With faults it
        // is done after each step, so that damage shows at the step that caused it.
        if (step % 25 == 0 || inject) {
            for (const auto& [n, e] : model) {
                ASSERT_EQ(t->content_of(n, e.content.size()), e.content) << "record " << n;
                ASSERT_EQ(t->uses(n), e.uses) << "record " << n;
            }
            ASSERT_EQ(t->check_rooms(), "");
        }
    }
    EXPECT_GT(added, 1000);
    if (inject) {
        // Without one real failure the injected run would prove nothing.
        EXPECT_GT(failed, 0);
    } else {
        // The run went past the first directory and data sizes.
        EXPECT_GT(t->slots().size(), 80u);
        EXPECT_GT(t->data_size(), 1024u);
        EXPECT_GT(installer().store_compactions, 0u);
    }
}

TEST_F(Store, ASeededRunAgreesWithAPlainModel) { model_run(this, 9050, false); }

TEST_F(Store, FailuresDuringARunLeaveEveryRecordAsItWas) { model_run(this, 31, true); }

TEST_F(Store, ARebuildThatFailsAnywhereChangesNothing) {
    INT16 d = -1;
    INT16 f = -1;
    // A store with holes and no room at its end, so a rebuild must compact and grow.
    const auto setup = [&] {
        // Each round starts from the same fresh store, so the k-th call is the same call every
        // time and the rounds cover the calls one by one.
        FreeFontRecordStore();
        std::vector<INT16> filler;
        // The running number at the end keeps the contents distinct; equal ones would be shared
        // and leave fewer slots in use.
        for (int i = 0; i < 79; ++i) filler.push_back(add(directory_content("D" + std::string(9, char('a' + i % 26)) + std::to_string(i)), RECORD_DIRECTORY));
        LPCSTR n;
        AddDirectoryRecord("C:\\OLD\\A.SFP", &d, &n);
        f = add(font_content("A 10pt", d, "A.SFP", -1, "A.PFM"), RECORD_SOFT_FONT);
        AddFontReference(f);
        // Every second filler goes. The live ones between keep the holes apart, each about 15
        // bytes, so no hole can take a rebuilt record until the store is compacted.
        for (int i = 0; i < 79; i += 2) ReleaseFontRecord(filler[static_cast<std::size_t>(i)]);
    };
    // Everything a caller can see of the font, as one text: both paths, the description, and the
    // holders of the font and of its first directory.
    const auto state = [&] {
        char a[64];
        char b[64];
        GetRecordPath(f, 0, a, sizeof a);
        GetRecordPath(f, 1, b, sizeof b);
        BYTE* p = LockFontRecord(f);
        const std::string text = p ? RecordDescription(reinterpret_cast<FontRecord*>(p)) : "<null>";
        UnlockFontRecord(f);
        return std::string(a) + "|" + b + "|" + text + "|" + std::to_string(uses(f)) + "|" + std::to_string(uses(d));
    };
    const std::string desc(300, 'x');  // larger than any free room
    int failures = 0;
    for (int op = 0; op < 3; ++op) {
        for (int fault = 0; fault < 3; ++fault) {
            // No upper bound is needed: k grows until the operation finishes without reaching its
            // k-th call, which ends the loop below.
            for (std::uint32_t k = 1;; ++k) {
                SCOPED_TRACE("op " + std::to_string(op) + " fault " + std::to_string(fault) + " at call " + std::to_string(k));
                setup();
                const std::string before = state();
                FaultPoint& point = fault == 0   ? memory_faults().global_lock
                                    : fault == 1 ? memory_faults().global_realloc
                                                 : memory_faults().global_alloc;
                // Armed after the setup and the first snapshot, so calls are counted from the
                // start of the rebuild.
                point.fail_nth(k);
                BOOL16 ok = FALSE;
                switch (op) {
                    case 0: ok = SetRecordFile(f, 0, "E:\\NEW\\PLACE\\A.SFP"); break;
                    case 1: ok = SetRecordDescription(f, desc.c_str()); break;
                    default: ok = SetRecordDirectory(f, 0, "F:\\FONTS"); break;
                }
                const bool hit = point.failures() > 0;
                memory_faults().clear();
                if (!hit) {
                    ASSERT_TRUE(ok);  // past the last call that can fail
                    // Shows that the operation does change the snapshot, so equal snapshots after
                    // a failure mean something.
                    ASSERT_NE(state(), before);
                    break;
                }
                ++failures;
                ASSERT_FALSE(ok);
                ASSERT_EQ(state(), before);
                ASSERT_EQ(check_rooms(), "");
            }
        }
    }
    // Three operations times three kinds of fault make 9 pairs, so there must be more than one
    // failure per pair on average.
    EXPECT_GT(failures, 9);
}

TEST_F(Store, AFailedGrowthOnTheFirstAddLeavesNoStoreBehind) {
    // The first allocation succeeds and the second fails, so there is already a block to give
    // back.
    memory_faults().global_alloc.fail_nth(2);
    EXPECT_EQ(add(directory_content("C:\\"), RECORD_DIRECTORY), -1);
    EXPECT_EQ(installer().store, 0);
    EXPECT_EQ(leaks(), "");
}

}  // namespace
