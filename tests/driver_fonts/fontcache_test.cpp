// Sharing the font list: the module slot, the cache file (its bytes, its
// order, its limit and its name) and crafted cache files.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/fonts/fontcache.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "tests/driver_fonts/fixture.h"

namespace morvexa::test {
namespace {

using kit::test::IniKey;

// Asks for font summaries through GetFontSummary and checks two places they are kept: the shared
// block in gModule.fonts.hSummarySlot and the port's cache file. Pdev wraps a handle in a zeroed
// PDEVICE so that ReleaseFontSummary can drop that reference. Releasing the last one empties the
// slot, so the next request has to go to the file or build again. Most tests here rely on that
// request-then-release order to reach the file code.
class FontCache : public FontListTest {
protected:
    PDEVICE* Pdev(win::HANDLE summary) {
        blocks_.emplace_back(sizeof(PDEVICE), 0);
        auto* p = reinterpret_cast<PDEVICE*>(blocks_.back().data());
        p->owned.hFontSummary = summary;
        return p;
    }
    const FontSummaryHeader* Lock(win::HANDLE h) { return static_cast<const FontSummaryHeader*>(win::GlobalLock(h)); }
    std::string CacheFile() { return read_file("C:\\WINDOWS\\FS5LPT1.PCL"); }
    // Owns the PDEVICE storage until the test ends. Growing the outer vector moves the inner ones
    // without moving their bytes, so pointers from earlier Pdev calls stay valid.
    std::vector<std::vector<char>> blocks_;
};

TEST_F(FontCache, TwoContextsShareOneBlock) {
    const PrivateDevMode dm = Settings();
    const win::HANDLE a = GetFontSummary(driver_, &dm, "x", "LPT1:");
    ASSERT_NE(a, 0);
    const win::HANDLE b = GetFontSummary(driver_, &dm, "x", "LPT1:");
    EXPECT_EQ(a, b);
    const auto* h = Lock(a);
    EXPECT_EQ(h->wRefCount, 2);
    // A build sets this flag; the second request, served from the slot, finds it cleared.
    EXPECT_EQ(h->fJustBuilt, 0);
    win::GlobalUnlock(a);
    PDEVICE* first = Pdev(a);
    PDEVICE* second = Pdev(b);
    EXPECT_NE(LockFontSummary(first), nullptr);
    // One reference is left after this, so the slot must still hold the handle.
    EXPECT_EQ(ReleaseFontSummary(first), 0);
    EXPECT_EQ(gModule.fonts.hSummarySlot, a);
    EXPECT_EQ(win::GlobalSize(a), win::GlobalSize(b));
    ReleaseFontSummary(second);
    EXPECT_EQ(gModule.fonts.hSummarySlot, 0);
    EXPECT_EQ(second->owned.hFontSummary, 0);
    EXPECT_EQ(win::GlobalSize(a), 0u);  // freed
}

// Builds the expected file byte by byte: a 158-byte header, the comment text, then one entry made
// of the settings key, a 16-bit block size and the block.
TEST_F(FontCache, TheFileAfterOneBuildHoldsHeaderCommentAndEntry) {
    const PrivateDevMode dm = Settings();
    const win::HANDLE h = GetFontSummary(driver_, &dm, "x", "LPT1:");
    ASSERT_NE(h, 0);
    const std::string file = CacheFile();
    const auto* block = static_cast<const char*>(win::GlobalLock(h));
    const std::size_t size = win::GlobalSize(h);
    std::string comment;
    // The comment is the run of strings from 1087 up to the first one missing, joined without
    // separators.
    for (win::UINT16 id = 1087; id <= 1095; ++id) {
        char text[256] = {};
        if (win::LoadString(gModule.startup.gLanguageLibrary, id, text, sizeof text) <= 0) break;
        comment += text;
    }
    ASSERT_FALSE(comment.empty());
    // Bytes not set below must be zero in the file too, including byte 17, which ends the version
    // text just before the port name.
    std::string want(158, '\0');
    std::memcpy(want.data(), "Version 1.0.9 for", 17);
    std::memcpy(want.data() + 18, "LPT1:", 5);
    // 407 is the size of the settings key, stored low byte first: 0x97, then 0x01.
    want[148] = static_cast<char>(407 & 0xFF);
    want[149] = static_cast<char>(407 >> 8);
    want[152] = 1;
    // Offset of the first entry; a comment of 500 characters would give 658.
    const std::uint32_t first = 158 + static_cast<std::uint32_t>(comment.size());
    std::memcpy(want.data() + 154, &first, 4);
    want += comment;
    want.append(reinterpret_cast<const char*>(&dm), sizeof dm);
    want.push_back(static_cast<char>(size & 0xFF));
    want.push_back(static_cast<char>(size >> 8));
    want.append(block, size);
    win::GlobalUnlock(h);
    EXPECT_EQ(file.size(), want.size());
    EXPECT_TRUE(file == want);
    char path[80] = {};
    win::GetProfileString("MORVEXA,LPT1", "FontCacheFile", "", path, sizeof path);
    EXPECT_STREQ(path, "C:\\WINDOWS\\FS5LPT1.PCL");
    PDEVICE* p = Pdev(h);
    // Drops the last reference, so the request below cannot be met from the slot and has to read
    // the file.
    ReleaseFontSummary(p);

    // A new context reads the summary back without building it.
    const win::HANDLE again = GetFontSummary(driver_, &dm, "x", "LPT1:");
    const auto* r = Lock(again);
    EXPECT_EQ(r->fJustBuilt, 0);
    EXPECT_EQ(r->wRefCount, 1);
    EXPECT_EQ(r->nFonts, 68);
    win::GlobalUnlock(again);
    ReleaseFontSummary(Pdev(again));
}

// Stores three summaries under different keys, then asks for the middle one again and checks that
// its entry moves ahead while the others keep their order.
TEST_F(FontCache, TheSummaryAskedForMovesToTheFront) {
    std::vector<PrivateDevMode> keys(3, Settings());
    for (int i = 0; i < 3; ++i) {
        // Flips bit 0x4000 for key 1 alone; key 2 differs by orientation, so no two keys match.
        keys[static_cast<std::size_t>(i)].wModelCaps ^= static_cast<win::WORD>(0x4000 * (i == 1));
        keys[static_cast<std::size_t>(i)].dmOrientation = i == 2 ? 2 : 1;
        ReleaseFontSummary(Pdev(GetFontSummary(driver_, &keys[static_cast<std::size_t>(i)], "x", "LPT1:")));
    }
    auto order = [&] {
        const std::string f = CacheFile();
        std::uint32_t pos;
        std::memcpy(&pos, f.data() + 154, 4);
        std::vector<int> seen;
        for (int n = 0; n < static_cast<unsigned char>(f[152]); ++n) {
            PrivateDevMode k;
            std::memcpy(&k, f.data() + pos, sizeof k);
            for (int i = 0; i < 3; ++i)
                if (CompareFontListKey(k, keys[static_cast<std::size_t>(i)])) seen.push_back(i);
            // An entry is 407 key bytes, 2 size bytes and the block, so a block of 5000 bytes
            // (0x88, 0x13) moves pos by 5409. The casts stop 0x88 from turning negative where char
            // is signed.
            pos += 409 + (static_cast<unsigned char>(f[pos + 407]) | (static_cast<unsigned char>(f[pos + 408]) << 8));
        }
        // The last entry must end exactly at the end of the file, with no stale bytes behind it.
        EXPECT_EQ(pos, f.size());
        return seen;
    };
    EXPECT_EQ(order(), (std::vector<int>{2, 1, 0}));
    ReleaseFontSummary(Pdev(GetFontSummary(driver_, &keys[1], "x", "LPT1:")));
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 0}));
}

TEST_F(FontCache, ChangeCounterAndLimitRules) {
    PrivateDevMode dm = Settings();
    ReleaseFontSummary(Pdev(GetFontSummary(driver_, &dm, "x", "LPT1:")));
    const std::size_t one = CacheFile().size();
    win::WriteProfileString("MORVEXA,LPT1", "FontChangeCount", "3");
    dm.wFontChangeCount = 3;
    ReleaseFontSummary(Pdev(GetFontSummary(driver_, &dm, "x", "LPT1:")));
    const std::string f = CacheFile();
    // An appended entry would have made the file larger than it was with one.
    EXPECT_EQ(f.size(), one);  // created anew: one entry
    EXPECT_EQ(f[146], 3);

    remove("C:\\WINDOWS\\FS5LPT1.PCL");
    // A null value deletes the key, so the zero-limit case starts with neither a file nor a
    // configured path.
    win::WriteProfileString("MORVEXA,LPT1", "FontCacheFile", nullptr);
    win::WriteProfileString("MORVEXA,LPT1", "FontCacheLimit", "0");
    dm.wFontChangeCount = 4;
    ReleaseFontSummary(Pdev(GetFontSummary(driver_, &dm, "x", "LPT1:")));
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\FS5LPT1.PCL"));

    // A limit of 10 KB keeps only the newest entry; 5000 acts as 1500 and keeps all.
    win::WriteProfileString("MORVEXA,LPT1", "FontCacheLimit", "10");
    for (int i = 0; i < 3; ++i) {
        dm.dmOrientation = static_cast<std::int16_t>(1 + i % 2);
        // The third round repeats orientation 1, so this flip is what makes its key new.
        dm.wModelCaps ^= static_cast<win::WORD>(i == 2 ? 0x4000 : 0);
        ReleaseFontSummary(Pdev(GetFontSummary(driver_, &dm, "x", "LPT1:")));
    }
    EXPECT_EQ(CacheFile()[152], 1);
    win::WriteProfileString("MORVEXA,LPT1", "FontCacheLimit", "5000");
    // The surviving entry has the flipped caps and orientation 1. The two requests from here use
    // the flipped-back caps with orientations 1 and 2, both dropped earlier, which brings the
    // count to 3.
    dm.wModelCaps ^= 0x4000;
    ReleaseFontSummary(Pdev(GetFontSummary(driver_, &dm, "x", "LPT1:")));
    dm.dmOrientation = 2;
    ReleaseFontSummary(Pdev(GetFontSummary(driver_, &dm, "x", "LPT1:")));
    EXPECT_EQ(CacheFile()[152], 3);
}

// The name takes at most five characters from the last part of the port, without colon or
// extension; with FS5 in front that fits the eight characters of a DOS name.
TEST_F(FontCache, FileNames) {
    struct Case {
        const char* port;
        const char* name;
    };
    for (const Case& c : {Case{"LPT1:", "C:\\WINDOWS\\FS5LPT1.PCL"}, Case{"COM1", "C:\\WINDOWS\\FS5COM1.PCL"},
                          Case{"FILE:", "C:\\WINDOWS\\FS5FILE.PCL"},
                          Case{"\\\\SERVER\\LASERPRINTER", "C:\\WINDOWS\\FS5LASER.PCL"},
                          Case{"C:\\OUT\\A.PRN", "C:\\WINDOWS\\FS5A.PCL"}, Case{"", "C:\\WINDOWS\\FS5NONE.PCL"}}) {
        char path[72];
        BuildFontSummaryFileName(path, c.port, driver_);
        EXPECT_STREQ(path, c.name) << c.port;
    }
    // A configured path in the system directory, or not one of ours, is replaced.
    const PrivateDevMode dm = Settings();
    for (const char* configured : {"C:\\WINDOWS\\SYSTEM\\FS5LPT1.PCL", "C:\\WINDOWS\\WIN.INI"}) {
        win::WriteProfileString("MORVEXA,LPT1", "FontCacheFile", configured);
        const std::string before = read_file("C:\\WINDOWS\\WIN.INI");
        PrivateDevMode k = dm;
        k.wFontChangeCount = static_cast<std::int16_t>(k.wFontChangeCount + 1);
        ReleaseFontSummary(Pdev(GetFontSummary(driver_, &k, "x", "LPT1:")));
        EXPECT_FALSE(file_exists("C:\\WINDOWS\\SYSTEM\\FS5LPT1.PCL"));
        EXPECT_TRUE(file_exists("C:\\WINDOWS\\FS5LPT1.PCL"));
        char path[80] = {};
        // The path is read from WIN.INI, so this also needs that file to be intact after it was
        // itself configured as the cache.
        win::GetProfileString("MORVEXA,LPT1", "FontCacheFile", "", path, sizeof path);
        EXPECT_STREQ(path, "C:\\WINDOWS\\FS5LPT1.PCL");
        remove("C:\\WINDOWS\\FS5LPT1.PCL");
    }
}

// The block at from lands at to, and the bytes between them shift up by length. With 0, 100, 50,
// bytes 100-149 go to 0-49 and bytes 0-99 go to 50-149.
TEST_F(FontCache, MoveFileBlockIsARotation) {
    struct Case {
        std::uint32_t to, from, length, total;
    };
    for (const Case& c : {Case{0, 100, 50, 200}, Case{10, 8000, 7000, 16000}, Case{0, 6000, 200, 7000},
                          Case{100, 300, 6000, 7000}, Case{50, 50, 10, 100}, Case{80, 50, 10, 100}}) {
        std::string bytes(c.total, '\0');
        // i * 7 alone repeats every 256 bytes; the i / 251 term breaks that, so a chunk misplaced
        // by 256 shows up.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
        plant("C:\\MOVE.BIN", bytes);
        const win::HFILE f = win::_lopen("C:\\MOVE.BIN", win::OF_READWRITE);
        MoveFileBlock(f, c.to, c.from, c.length);
        win::_lclose(f);
        std::string want = bytes;
        // When to is not below from, the file must stay as it was.
        if (c.to < c.from)
            std::rotate(want.begin() + c.to, want.begin() + c.from, want.begin() + c.from + c.length);
        EXPECT_TRUE(read_file("C:\\MOVE.BIN") == want) << c.to << " " << c.from << " " << c.length;
    }
}

// Crafted or foreign cache files are a miss: the list is built again.
TEST_F(FontCache, CraftedCacheFilesAreRebuilt) {
    const PrivateDevMode dm = Settings();
    ReleaseFontSummary(Pdev(GetFontSummary(driver_, &dm, "x", "LPT1:")));
    const std::string good = CacheFile();
    std::uint32_t first;
    std::memcpy(&first, good.data() + 154, 4);
    // Skips the 407-byte key and the 2-byte size. Inside the block, 417 bytes of header come
    // before the first font entry.
    const std::size_t block = first + 409;
    // Overwrites bytes in place and keeps the file length. The strings passed in carry explicit
    // lengths because some contain zero bytes.
    auto with = [&](std::size_t at, std::string bytes) {
        std::string f = good;
        f.replace(at, bytes.size(), bytes);
        return f;
    };
    const std::vector<std::string> crafted = {
        good.substr(0, good.size() - 10),                        // truncated
        good.substr(0, 100),                                     // header cut
        with(first + 407, std::string("\x10\x00", 2)),           // block size below 417
        with(block + 2, std::string("\xC4\x01", 2)),             // nFonts 452
        with(block + 417 + 6, std::string("\xFF\x7F", 2)),       // face offset past the pool
        with(block + 417 + 2, std::string("\x63\x00", 2)),       // kind 99
        with(18, std::string("COM2:\0", 6)),                     // another port
    };
    for (std::size_t i = 0; i < crafted.size(); ++i) {
        // Planted anew for each case, since the rebuild of the round before may have replaced the
        // file; the release at the end of the round leaves the slot empty.
        plant("C:\\WINDOWS\\FS5LPT1.PCL", crafted[i]);
        const win::HANDLE h = GetFontSummary(driver_, &dm, "x", "LPT1:");
        ASSERT_NE(h, 0) << i;
        const auto* s = Lock(h);
        EXPECT_EQ(s->fJustBuilt, 1) << i;  // built, not read
        EXPECT_EQ(s->nFonts, 68) << i;
        win::GlobalUnlock(h);
        ReleaseFontSummary(Pdev(h));
    }
}

}  // namespace
}  // namespace morvexa::test
