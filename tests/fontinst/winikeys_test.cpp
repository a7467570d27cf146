// The soft-font keys of a printer section: the free font number, reading the
// keys as the driver reads them, cartridge titles from plain and compressed
// PCM files, and writers that say whether WIN.INI was written.
#include "fontinst/winikeys.h"

#include "tests/fontinst/fontinst_test.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/szdd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace feldrano;
using kit::test::IniKey;
using kit::test::ini_section;

// Exercises the functions that work on a printer's section of WIN.INI: choosing a free font
// number, walking the font and cartridge keys, reading a cartridge's title, and writing, renaming
// and deleting keys. Each test plants its files, calls the function and compares the return value
// with the resulting text of WIN.INI or with the buffer. Failures are injected through
// memory_faults() and file_faults(), where fail_nth counts from the point at which it is set, so
// the order of calls after it matters. Global handles made by the helpers or returned by
// LoadSectionKeys are freed by whoever receives them.
class Keys : public kit::test::InstallerTest {
protected:
    static constexpr const char* kSection = "MORVEXA,LPT1";
    // Builds a font list that holds only the ids. GHND zeroes the rest of each entry, and the
    // block has room for 100, so ids must not be longer than that. The caller frees the handle.
    HGLOBAL list_of(const std::vector<INT16>& ids) {
        const HGLOBAL h = GlobalAlloc(GHND, sizeof(FontListHeader) + 100 * sizeof(FontListEntry));
        auto* l = static_cast<FontListHeader*>(GlobalLock(h));
        l->capacity = 100;
        l->count = static_cast<WORD>(ids.size());
        l->focus = -1;
        for (std::size_t i = 0; i < ids.size(); ++i) ListEntries(l)[i].font_id = ids[i];
        GlobalUnlock(h);
        return h;
    }
    // Drains one of the two readers. The arguments are the same on each turn, so the position in
    // the section is kept between calls, and a second walk needs a freshly loaded block.
    std::vector<std::pair<INT16, std::string>> read_keys(bool cartridges) {
        std::vector<std::pair<INT16, std::string>> got;
        const HGLOBAL keys = LoadSectionKeys(kSection);
        EXPECT_NE(keys, 0);
        char value[128];
        for (;;) {
            const INT16 n = cartridges ? NextInstalledCartridge(keys, value, sizeof value)
                                       : NextInstalledSoftFont(keys, value, sizeof value);
            if (n < 0) break;
            got.emplace_back(n, value);
        }
        GlobalFree(keys);
        return got;
    }
};

TEST_F(Keys, NextFontIdSkipsFontsAndCartridges) {
    // A cartridge is listed as a negative id of 100 plus its slot, and that slot is taken for
    // fonts too: in {1, 2, 4, -103} the cartridge occupies 3, so 5 is the first free number. An id
    // of -1 blocks nothing, so {3, 5, -1} gives 1.
    const struct {
        std::vector<INT16> ids;
        INT16 next;
    } cases[] = {{{1, 2, 4, -103}, 5}, {{}, 1}, {{2, 1}, 3}, {{-101}, 2}, {{3, 5, -1}, 1}, {{1, -102, 3, -104}, 5}};
    for (const auto& c : cases) {
        const HGLOBAL h = list_of(c.ids);
        EXPECT_EQ(NextFontId(h), c.next);
        GlobalFree(h);
    }
    EXPECT_EQ(NextFontId(0), 1);
    const HGLOBAL h = list_of({1});
    // A list that exists but cannot be locked gives -1, unlike a null handle, which counts as an
    // empty list and gives 1.
    memory_faults().global_lock.fail_nth(1);
    EXPECT_EQ(NextFontId(h), -1);
    GlobalFree(h);
}

TEST_F(Keys, TheReadersTakeExactlyTheFontKeysInFileOrder) {
    // Key names match without regard to case, and the rest of the name must be a number in range,
    // which drops SoftFonts, SoftFontX2, SoftFont7a, SoftFont0 and SoftFont99999999999. SoftFont12
    // is dropped for its empty value.
    plant("C:\\WINDOWS\\WIN.INI",
          ini_section("MORVEXA,LPT2", {{"SoftFont1", "C:\\OTHER.PFM"}}) +
              ini_section(kSection, {{"softfont7", "C:\\F\\A.PFM"},
                                     {"SoftFont3", "C:\\F\\B.PFM,C:\\F\\B.SFP"},
                                     {"SoftFont7", "C:\\F\\DUP.PFM"},
                                     {"SoftFont12", ""},
                                     {"SoftFonts", "3"},
                                     {"Cartridge105", "C:\\F\\C.PCM"},
                                     {"SoftFontX2", "C:\\F\\X.PFM"},
                                     {"SoftFont7a", "C:\\F\\Y.PFM"},
                                     {"SoftFont0", "C:\\F\\Z.PFM"},
                                     {"SoftFont99999999999", "C:\\F\\W.PFM"},
                                     {"C:\\F\\A.PFM", "C:\\F\\A.SFP"},
                                     {"SOFTFONT5", "C:\\F\\E.PFM"},
                                     {"cartridge7", "C:\\F\\D.PCM"}}));
    // Number 7 appears once, with the value of the first of its two keys. The order is that of the
    // section, not of the numbers, and a value with a comma is handed over whole.
    const std::vector<std::pair<INT16, std::string>> fonts = {{7, "C:\\F\\A.PFM"}, {3, "C:\\F\\B.PFM,C:\\F\\B.SFP"},
                                                              {5, "C:\\F\\E.PFM"}};
    EXPECT_EQ(read_keys(false), fonts);
    // Cartridge numbers come back positive, as written in the key, and may lie below 100.
    const std::vector<std::pair<INT16, std::string>> carts = {{105, "C:\\F\\C.PCM"}, {7, "C:\\F\\D.PCM"}};
    EXPECT_EQ(read_keys(true), carts);
}

TEST_F(Keys, TheKeyBlockGrowsUntilTheNamesFit) {
    const auto section_of = [](int keys) {
        std::vector<IniKey> k;
        for (int i = 1; i <= keys; ++i) k.push_back({"SoftFont" + std::to_string(i), "C:\\F.PFM"});
        return ini_section(kSection, k);
    };
    // About 12 bytes a name: 500 names are 6 KB, 1,750 are 21 KB.
    plant("C:\\WINDOWS\\WIN.INI", section_of(500));
    HGLOBAL keys = LoadSectionKeys(kSection);
    ASSERT_NE(keys, 0);
    auto* k = static_cast<SectionKeys*>(GlobalLock(keys));
    EXPECT_GT(k->size, 4096u);  // grown: 6 KB of names do not fit the first 4 KB
    // The block carries the section's name, so the readers can look up values with nothing but the
    // handle.
    EXPECT_STREQ(k->section, kSection);
    GlobalUnlock(keys);
    char value[64];
    int count = 0;
    while (NextInstalledSoftFont(keys, value, sizeof value) > 0) ++count;
    EXPECT_EQ(count, 500);
    GlobalFree(keys);
    plant("C:\\WINDOWS\\WIN.INI", section_of(1750));
    // 21 KB of names is more than the block may grow to. The result is 0 rather than a shortened
    // list, and the leak check shows that the blocks tried on the way were released.
    EXPECT_EQ(LoadSectionKeys(kSection), 0);
    EXPECT_EQ(leaks(), "");
    plant("C:\\WINDOWS\\WIN.INI", "");
    keys = LoadSectionKeys(kSection);
    EXPECT_EQ(NextInstalledSoftFont(keys, value, sizeof value), -1);
    GlobalFree(keys);
    memory_faults().global_alloc.fail_nth(1);
    EXPECT_EQ(LoadSectionKeys(kSection), 0);
}

TEST_F(Keys, CartridgeTitlesFromPlainAndCompressedFiles) {
    kit::test::PcmSpec spec;
    spec.title = "Forms and Barcodes Cartridge";
    spec.pfms = {kit::test::build_pfm({})};
    const std::string pcm = kit::test::build_pcm(spec);
    plant("C:\\F\\PLAIN.PCM", pcm);
    plant("C:\\F\\PACKED.PCM", kit::test::szdd_compress(pcm));
    char title[64];
    for (const char* path : {"C:\\F\\PLAIN.PCM", "C:\\F\\PACKED.PCM"}) {
        // The count includes the NUL: 28 characters and the terminator make 29. With a buffer of 6
        // it is five characters and the NUL.
        EXPECT_EQ(ReadCartridgeTitle(path, title, sizeof title), 29) << path;
        EXPECT_STREQ(title, "Forms and Barcodes Cartridge");
        // A title longer than the buffer is cut and terminated.
        EXPECT_EQ(ReadCartridgeTitle(path, title, 6), 6);
        EXPECT_STREQ(title, "Forms");
    }
    const auto bad = [&](kit::test::PcmSpec s) {
        plant("C:\\F\\BAD.PCM", kit::test::build_pcm(s));
        // The junk shows that a refused file clears the buffer, so a caller who ignores the 0 does
        // not display an old title.
        std::strcpy(title, "junk");
        const INT16 n = ReadCartridgeTitle("C:\\F\\BAD.PCM", title, sizeof title);
        EXPECT_STREQ(title, "");
        return n;
    };
    kit::test::PcmSpec s = spec;
    s.version = 0x0300;
    EXPECT_EQ(bad(s), 0);
    s = spec;
    s.magic = 0x0CAD;
    EXPECT_EQ(bad(s), 0);
    s = spec;
    // An offset past the end of the file. The next one, 0xFFFFFFF0, is -16 when taken as a signed
    // 32-bit number, so it also covers a seek to before the start.
    s.title_offset = 100000;
    EXPECT_EQ(bad(s), 0);
    s.title_offset = 0xFFFFFFF0u;
    EXPECT_EQ(bad(s), 0);
    // A title without NUL at the end of the file: cut there and terminated.
    s = spec;
    // The PFMs have to go as well, otherwise the title would not be the last thing in the file.
    s.pfms.clear();
    s.title_nul = false;
    plant("C:\\F\\NONUL.PCM", kit::test::build_pcm(s));
    EXPECT_EQ(ReadCartridgeTitle("C:\\F\\NONUL.PCM", title, sizeof title), 29);
    EXPECT_STREQ(title, "Forms and Barcodes Cartridge");
    // Ten bytes end inside the PCM header.
    plant("C:\\F\\SHORT.PCM", pcm.substr(0, 10));
    EXPECT_EQ(ReadCartridgeTitle("C:\\F\\SHORT.PCM", title, sizeof title), 0);
    kit::test::SzddHeader other;
    // The stream itself is well formed; only the method letter in its header is unknown.
    other.method = 'Q';
    plant("C:\\F\\Q.PCM", kit::test::szdd_stream(kit::test::szdd_literals(pcm), other));
    EXPECT_EQ(ReadCartridgeTitle("C:\\F\\Q.PCM", title, sizeof title), 0);
    EXPECT_EQ(ReadCartridgeTitle("C:\\F\\NONE.PCM", title, sizeof title), 0);
    EXPECT_EQ(leaks(), "");  // every handle closed
}

TEST_F(Keys, WritersGiveTheExactFormsAndReportFailures) {
    plant("C:\\WINDOWS\\WIN.INI", "");
    EXPECT_TRUE(WriteFontKey(kSection, 3, "C:\\VKFONTS\\A.PFM", "C:\\VKFONTS\\A.SFP", FALSE));
    EXPECT_TRUE(WriteFontKey(kSection, 4, "C:\\VKFONTS\\B.PFM", nullptr, FALSE));
    // The permanent form takes two keys: the PFM path as a key name with the SFP as its value,
    // then the numbered key with the PFM alone. The path key is written first.
    EXPECT_TRUE(WriteFontKey(kSection, 5, "C:\\VKFONTS\\C.PFM", "C:\\VKFONTS\\C.SFP", TRUE));
    // A negative id writes a Cartridge key with the sign dropped. Without a second path the
    // permanent flag changes nothing.
    EXPECT_TRUE(WriteFontKey(kSection, -103, "C:\\VKFONTS\\D.PCM", nullptr, TRUE));
    EXPECT_EQ(ini(), "[MORVEXA,LPT1]\r\n"
                     "SoftFont3=C:\\VKFONTS\\A.PFM,C:\\VKFONTS\\A.SFP\r\n"
                     "SoftFont4=C:\\VKFONTS\\B.PFM\r\n"
                     "C:\\VKFONTS\\C.PFM=C:\\VKFONTS\\C.SFP\r\n"
                     "SoftFont5=C:\\VKFONTS\\C.PFM\r\n"
                     "Cartridge103=C:\\VKFONTS\\D.PCM\r\n");
    const std::string before = ini();
    // Names and values that would change the file's structure are refused.
    EXPECT_FALSE(WriteFontKey(kSection, 6, "C:\\A=B.PFM", "C:\\A.SFP", TRUE));
    EXPECT_FALSE(WriteFontKey(kSection, 7, "C:\\A.PFM\r\nX=1", nullptr, FALSE));
    EXPECT_FALSE(WriteFontKey(kSection, 0, "C:\\A.PFM", nullptr, FALSE));
    EXPECT_EQ(ini(), before);
    // A WIN.INI that cannot be written is reported, also for the second key of the permanent form.
    files::file_faults().write.fail_nth(1);
    EXPECT_FALSE(WriteFontKey(kSection, 8, "C:\\E.PFM", nullptr, FALSE));
    // The path key gets through and the numbered key fails, so the path key must be removed again.
    files::file_faults().write.fail_nth(2);
    EXPECT_FALSE(WriteFontKey(kSection, 9, "C:\\F.PFM", "C:\\F.SFP", TRUE));
    EXPECT_EQ(ini(), before);  // the path key was taken back
}

TEST_F(Keys, RenameWritesTheNewKeyBeforeDeletingTheOld) {
    plant("C:\\WINDOWS\\WIN.INI", ini_section(kSection, {{"SoftFont3", "C:\\A.PFM,C:\\A.SFP"}, {"SoftFont9", ""}}));
    char buf[128];
    // Moving a key to its own number succeeds, while 0 and negative numbers are refused.
    EXPECT_TRUE(RenameFontKey(kSection, 3, 3, buf, sizeof buf));
    EXPECT_FALSE(RenameFontKey(kSection, 0, 3, buf, sizeof buf));
    EXPECT_FALSE(RenameFontKey(kSection, 3, -1, buf, sizeof buf));
    EXPECT_FALSE(RenameFontKey(kSection, 9, 10, nullptr, 0));  // nothing to move
    // The first write is that of the new key. When it fails, the old key has not been touched yet,
    // so the font stays installed.
    files::file_faults().write.fail_nth(1);
    EXPECT_FALSE(RenameFontKey(kSection, 3, 4, buf, sizeof buf));
    EXPECT_NE(ini().find("SoftFont3=C:\\A.PFM,C:\\A.SFP"), std::string::npos);  // kept
    EXPECT_EQ(ini().find("SoftFont4"), std::string::npos);
    // Now the new key is written and deleting the old one fails, which must be reported as well.
    files::file_faults().write.fail_nth(2);
    EXPECT_FALSE(RenameFontKey(kSection, 3, 4, buf, sizeof buf));
    files::file_faults().write.clear();
    // The work buffer is optional: null with size 0 moves the value just the same.
    EXPECT_TRUE(RenameFontKey(kSection, 3, 6, nullptr, 0));
    EXPECT_EQ(ini().find("SoftFont3"), std::string::npos);
    EXPECT_NE(ini().find("SoftFont6=C:\\A.PFM,C:\\A.SFP"), std::string::npos);
    // Success does not mean that a key was removed: an empty key is left in place and still gives
    // TRUE.
    EXPECT_TRUE(DeleteKeyIfSet(kSection, "SoftFont9"));
    EXPECT_NE(ini().find("SoftFont9="), std::string::npos);  // an empty key stays
    EXPECT_TRUE(DeleteKeyIfSet(kSection, "SoftFont6"));
    EXPECT_EQ(ini().find("SoftFont6"), std::string::npos);
}

}  // namespace

namespace {

class LzBinding : public kit::test::InstallerTest {};

TEST_F(LzBinding, AMissingLibraryOrEntryPointShows) {
    // Drops the present binding, so that the load below has to look the entry points up again.
    feldrano::FreeLzExpand();
    win::module::remove_export("LZEXPAND", "LZSeek");
    // -2 stands for a library that loads but lacks an entry point, -1 for one that cannot be
    // loaded. After -2 no pointer may remain, not even lz_read, whose own export is still there,
    // and the library's reference is given back.
    EXPECT_EQ(feldrano::LoadLzExpand(), -2);
    EXPECT_EQ(feldrano::installer().lz_read, nullptr);
    EXPECT_EQ(win::GetModuleHandle("LZEXPAND"), 0);  // freed again
    win::module::remove_code("LZEXPAND");
    EXPECT_EQ(feldrano::LoadLzExpand(), -1);
}

}  // namespace
