// The device font list: the resident rows, the port's soft fonts and
// cartridges, the shared attempt counter, the key list, and bad metrics files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/inject.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "tests/driver_fonts/fixture.h"

namespace morvexa::test {
namespace {

using kit::test::FieldValues;
using kit::test::IniKey;
using kit::test::PfmSpec;

// Plants metrics files and a port section in WIN.INI, builds the font list from them and reads the
// resulting block back. Build returns the block as bytes, Entries unpacks its font entries, and
// PoolText follows an entry's offsets to the strings stored in the block. An entry's origin shows
// in its fields: a resident font has its PFM number, a soft font the number of its key, and a
// cartridge font has -1 in both. Files and keys must be in place before Build is called, and the
// settings then decide which of them are used.
class FontList : public FontListTest {};

TEST_F(FontList, EmptyPortGivesTheResidentFontsSortedByFace) {
    const std::string block = Build(Settings());
    ASSERT_FALSE(block.empty());
    // The word at offset 2 is the font count: 0x44 is 68.
    EXPECT_EQ(block.substr(0, 10), std::string("\x01\x00\x44\x00\xFF\xFF\x01\x00\x00\x00", 10));
    const auto entries = Entries(block);
    ASSERT_EQ(entries.size(), 68u);
    std::vector<int> ids;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FontEntry& e = entries[i];
        ids.push_back(e.iResidentPfm);
        EXPECT_EQ(e.iSoftFontKey, -1);
        // Resident fonts have no file of their own, so their name and directory offsets are -1
        // instead of a place in the pool.
        EXPECT_EQ(e.offPfmName, -1);
        EXPECT_EQ(e.offPfmDir, -1);
        EXPECT_EQ(e.iLruAge, -1);
        EXPECT_EQ(e.wReserved27, -1);
        EXPECT_EQ(e.dwPfmOffset, 0u);
        // The order ignores case, and equal neighbours are allowed because several rows share a
        // face.
        if (i > 0) {
            EXPECT_LE(win::lstrcmpi(PoolText(block, entries[i - 1].offFace).c_str(),
                                    PoolText(block, e.offFace).c_str()), 0);
        }
    }
    std::sort(ids.begin(), ids.end());
    // After sorting, this holds only if PFMs 1 to 68 appear exactly once.
    for (int i = 0; i < 68; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], i + 1);
    const FontSummaryHeader& h = Header(block);
    const PrivateDevMode settings = Settings();
    // The header keeps a copy of the settings it was built for, which is what the font cache
    // compares.
    EXPECT_EQ(std::memcmp(&h.dmKey, &settings, sizeof(PrivateDevMode)), 0);

    // Entry of PFM 5: its template, kind 19U, scalable in its own units; equal
    // faces keep the order of the rows (5 before 6).
    auto of = [&](int id) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].iResidentPfm == id) return i;
        // A missing id gives an index past the end, so ask only for ids that the check above has
        // found.
        return entries.size();
    };
    const FontEntry& e5 = entries[of(5)];
    EXPECT_EQ(PoolText(block, e5.offSelect), "\x1B(19U\x1B(s4101t0b0s#HEIGHTv1P");
    EXPECT_EQ(e5.wSymbolSetKind, 20);
    EXPECT_EQ(e5.fScalable, 1);
    EXPECT_EQ(e5.wMasterUnits, 1000);
    EXPECT_EQ(e5.pfm.dfPoints, 12);
    EXPECT_LT(of(5), of(6));
    const FontEntry& e13 = entries[of(13)];
    EXPECT_EQ(e13.wMasterUnits, 8782);
    // The fixed-pitch template leaves the pitch to be filled in, where the proportional one of PFM
    // 5 leaves the height.
    EXPECT_EQ(PoolText(block, e13.offSelect), "\x1B(19U\x1B(s4099t0b0s#PITCHh0P");
    const FontEntry& e63 = entries[of(63)];
    EXPECT_EQ(e63.fScalable, 0);
    EXPECT_EQ(e63.wSymbolSetKind, 16);
    EXPECT_EQ(entries[of(64)].wSymbolSetKind, 19);
    EXPECT_EQ(entries[of(61)].pfm.dfCharSet, 2);
}

TEST_F(FontList, RepeatedTemplatesAreDroppedAndTheLastRowsRead) {
    PrivateDevMode dm = Settings();
    dm.wResidentFontCount = 92;  // rows 800-891
    const std::string block = Build(dm);
    const auto entries = Entries(block);
    // 92 rows less 20 repeats leaves 72: the 68 usual fonts and the four from rows 888 to 891.
    ASSERT_EQ(entries.size(), 72u);  // 868-887 repeat earlier templates
    int fixedSize = 0;
    for (const auto& e : entries)
        if (e.iResidentPfm >= 69) {
            ++fixedSize;
            EXPECT_EQ(e.wSymbolSetKind, 18);
            EXPECT_EQ(PoolText(block, e.offSelect).substr(PoolText(block, e.offSelect).size() - 14), "08.50v16.66h0P");
        }
    EXPECT_EQ(fixedSize, 4);
}

TEST_F(FontList, ResidentErrorsFailTheBuild) {
    PrivateDevMode dm = Settings();
    std::int16_t error = 0;
    // The count stays at 68, so the range runs off the end of the rows. A missing resident row
    // fails the whole build, whereas a missing soft font is skipped.
    dm.wFirstResidentFont = 90;  // rows 890 ... 957: 892 does not exist
    EXPECT_TRUE(Build(dm, "LPT1:", &error).empty());
    EXPECT_EQ(error, -2);
    dm = Settings();
    // Counts allocations, so one added ahead of the key list would shift this fault to a different
    // step.
    win::memory_faults().global_alloc.fail_nth(2);  // the key list
    EXPECT_TRUE(Build(dm, "LPT1:", &error).empty());
    EXPECT_EQ(error, -4);
    // Cleared so that the next case fails on the reallocation and not on this fault.
    win::memory_faults().global_alloc.clear();
    win::memory_faults().global_realloc.fail_always();  // the block cannot grow
    EXPECT_TRUE(Build(dm, "LPT1:", &error).empty());
    EXPECT_EQ(error, -4);
    win::memory_faults().global_realloc.clear();
}

// Of the seven keys, two count as soft fonts: the first SoftFont3 and softfont12. Names match in
// any case, and a value with two paths comes back whole.
TEST_F(FontList, KeyListSkipsDuplicatesEmptyValuesAndLookalikes) {
    PortSection({{"SoftFonts", "3"},
                 {"SoftFont3", "C:\\FONTS\\A.PFM"},
                 {"softfont3", "C:\\FONTS\\B.PFM"},
                 {"SoftFont7", ""},
                 {"SoftFontX2", "C:\\FONTS\\C.PFM"},
                 {"softfont12", "C:\\FONTS\\D.PFM,C:\\FONTS\\D.SFP"},
                 {"Cartridge5", "C:\\FONTS\\E.PCM"}});
    const win::HANDLE keys = ReadPrinterSection("MORVEXA,LPT1");
    ASSERT_NE(keys, 0);
    char value[256];
    EXPECT_EQ(NextSoftFontKey(keys, value, sizeof value), 3);
    EXPECT_STREQ(value, "C:\\FONTS\\A.PFM");
    EXPECT_EQ(NextSoftFontKey(keys, value, sizeof value), 12);
    EXPECT_STREQ(value, "C:\\FONTS\\D.PFM,C:\\FONTS\\D.SFP");
    EXPECT_EQ(NextSoftFontKey(keys, value, sizeof value), -1);
    EXPECT_EQ(FreeSectionBuffer(keys), 0);
    // Repeated calls step through the list, and the buffer was freed above, so the cartridge keys
    // are read from a new copy.
    const win::HANDLE again = ReadPrinterSection("MORVEXA,LPT1");
    EXPECT_EQ(NextCartridgeKey(again, value, sizeof value), 5);
    EXPECT_EQ(NextCartridgeKey(again, value, sizeof value), -1);
    FreeSectionBuffer(again);
    EXPECT_EQ(FreeSectionBuffer(0), -1);

    struct Case {
        const char* name;
        bool soft, cartridge;
        int number;
    };
    // ParseKeyNumber takes the first run of digits wherever it stands, so x12y34 gives 12 and
    // SoftFontX2 gives 2 although it is not a soft-font key. A number alone therefore does not
    // prove a key valid; the two name checks do that.
    for (const Case& c : {Case{"SoftFont7", true, false, 7}, Case{"SOFTFONT32767", true, false, 32767},
                          Case{"SoftFonts", false, false, -1}, Case{"SoftFontX2", false, false, 2},
                          Case{"Cartridge19", false, true, 19}, Case{"x12y34", false, false, 12}}) {
        EXPECT_EQ(IsSoftFontKey(c.name), c.soft) << c.name;
        EXPECT_EQ(IsCartridgeKey(c.name), c.cartridge) << c.name;
        EXPECT_EQ(ParseKeyNumber(c.name), c.number) << c.name;
    }
}

// The symbol set is found whether its escape comes before or after the typeface escape: the
// template with s3T first still gives 10. A template cut off after the bracket falls back to 17.
TEST_F(FontList, SymbolSetKindsFromTemplates) {
    struct Case {
        const char* select;
        int kind;
    };
    for (const Case& c : {Case{"\x1B(8U", 1}, Case{"\x1B(0N\x1B(s0T", 18}, Case{"\x1B(11Q", 18},
                          Case{"\x1B(19U", 20}, Case{"\x1B(1O", 19}, Case{"\x1B(0O", 16}, Case{"\x1B(10U", 17},
                          Case{"\x1B(s3T\x1B(1E", 10}, Case{"", 17}, Case{"\x1B(", 17}})
        EXPECT_EQ(SymbolSetKindFromSelect(c.select), c.kind) << c.select + 1;
}

TEST_F(FontList, SoftFontsAreAddedFilteredAndSorted) {
    plant("C:\\FONTS\\SYM.PFM", SoftPfm("Symbol"));
    // Orientation 1 makes a portrait-only font; 0, used for the next one, suits both.
    plant("C:\\FONTS\\PORT.PFM", SoftPfm("Aardvark Portrait", 1));
    plant("C:\\FONTS\\BOTH.PFM", SoftPfm("Aardvark Both", 0));
    PortSection({{"SoftFonts", "4"},
                 {"SoftFont3", "C:\\FONTS\\SYM.PFM,C:\\FONTS\\SYM.SFP"},
                 {"SoftFont4", "C:\\FONTS\\PORT.PFM"},
                 {"SoftFont5", "C:\\FONTS\\BOTH.PFM"},
                 {"SoftFont6", "C:\\FONTS\\MISSING.PFM"}});
    PrivateDevMode dm = Settings();
    dm.wModelCaps &= static_cast<win::WORD>(~0x4000);
    const std::string portrait = Build(dm, "LPT1:", nullptr, 4);
    // 68 resident fonts and three soft fonts; the key whose file is missing adds nothing.
    ASSERT_EQ(Entries(portrait).size(), 71u);
    // This is the number passed in with the request, so it stays 4 although one file could not be
    // read.
    EXPECT_EQ(Header(portrait).nSoftFontKeys, 4);
    const auto e = Entries(portrait);
    EXPECT_EQ(PoolText(portrait, e[0].offFace), "Aardvark Both");
    EXPECT_EQ(PoolText(portrait, e[1].offFace), "Aardvark Portrait");
    for (const auto& x : e) {
        // The key number comes from the name SoftFont3, not from its position in the section.
        if (x.iSoftFontKey != 3) continue;
        EXPECT_EQ(x.pfm.dfCharSet, 2);
        EXPECT_EQ(x.iResidentPfm, -1);
        EXPECT_EQ(PoolText(portrait, x.offPfmDir), "C:\\FONTS\\");
        EXPECT_EQ(PoolText(portrait, x.offPfmName), "SYM.PFM");
        EXPECT_EQ(x.offDownloadDir, x.offPfmDir);  // stored once
        EXPECT_EQ(PoolText(portrait, x.offDownloadName), "SYM.SFP");
    }
    dm.dmOrientation = 2;
    const std::string landscape = Build(dm);
    EXPECT_EQ(Entries(landscape).size(), 70u);  // the portrait-only font is left out
    // Setting this bit turns the orientation filter off, so the portrait font returns even in
    // landscape.
    dm.wModelCaps |= 0x4000;
    EXPECT_EQ(Entries(Build(dm)).size(), 71u);
    // This bit leaves out soft fonts altogether, and the 68 resident fonts remain.
    dm.wModelCaps |= 0x10;
    EXPECT_EQ(Entries(Build(dm)).size(), 68u);
}

TEST_F(FontList, TheAttemptCounterEndsTheListAt449Fonts) {
    // One face and one directory for all the files, so each font adds just its file name to the
    // string pool and the pool does not fill before the counter stops.
    const std::string pfm = SoftPfm("Soft Face");
    std::vector<IniKey> keys;
    for (int n = 1; n <= 500; ++n) {
        const std::string path = "C:\\SF\\F" + std::to_string(n) + ".PFM";
        keys.push_back({"SoftFont" + std::to_string(n), path});
        plant(path, pfm);
    }
    PortSection(keys);
    const std::string block = Build(Settings());
    const auto entries = Entries(block);
    // 68 resident fonts use up the first attempts, which leaves 381 for soft fonts.
    ASSERT_EQ(entries.size(), 449u);
    int highest = 0;
    for (const auto& e : entries) highest = std::max<int>(highest, e.iSoftFontKey);
    EXPECT_EQ(highest, 381);  // the 382nd soft font is never read
}

TEST_F(FontList, APoolOfAThousandStringsRefusesTheNextAndFailsTheBuild) {
    // Each soft font with its own face in its own directory adds three strings.
    std::vector<IniKey> keys;
    // 350 fonts with three strings each make 1050, past the pool's limit of 1000. Together with
    // the 68 resident fonts they come to 418, so the limit of 449 fonts does not end the list
    // first.
    for (int n = 1; n <= 350; ++n) {
        const std::string path = "C:\\SF" + std::to_string(n) + "\\F" + std::to_string(n) + ".PFM";
        keys.push_back({"SoftFont" + std::to_string(n), path});
        plant(path, SoftPfm("Face " + std::to_string(n)));
    }
    PortSection(keys);
    std::int16_t error = 0;
    EXPECT_TRUE(Build(Settings(), "LPT1:", &error).empty());
    // A full pool is an error for the whole build; it does not return a shortened list.
    EXPECT_EQ(error, -3);
}

TEST_F(FontList, CartridgeFilesOfNegativeSlots) {
    kit::test::PcmSpec pcm;
    PfmSpec scalable;
    scalable.face = "Cart Scalable";
    // Different minimum and maximum scales are what make the entry scalable, and the master units
    // are carried over to it.
    scalable.etm = FieldValues{{"etmMinScale", 1}, {"etmMaxScale", 999}, {"etmMasterUnits", 8782}};
    scalable.driver_info = FieldValues{{"epSymbolSet", 1}};
    scalable.select = "\x1B(8U\x1B(s4101T";
    PfmSpec flagged;
    flagged.face = "Cart Flagged";
    // In a cartridge font epTransLast is read as a set of bits: 0x20 shows up as fPcmFlag20, and
    // 0x02 on the next font gets it left out of this portrait list.
    flagged.driver_info = FieldValues{{"epSymbolSet", 18}, {"epTransLength", 0}, {"epTransLast", 0x20}};
    PfmSpec landscape;
    landscape.face = "Cart Landscape";
    landscape.driver_info = FieldValues{{"epSymbolSet", 20}, {"epTransLast", 0x02}};
    pcm.pfms = {kit::test::build_pfm(scalable), kit::test::build_pfm(flagged), kit::test::build_pfm(landscape)};
    plant("C:\\FONTS\\CART5.PCM", kit::test::build_pcm(pcm));
    PortSection({{"CARTRIDGE5", "C:\\FONTS\\CART5.PCM"}});
    PrivateDevMode dm = Settings();
    dm.wModelCaps &= static_cast<win::WORD>(~0x4000);
    dm.wCartridgeCount = 2;
    // Slot -5 leads to the file under key number 5, and slot 0 adds no fonts.
    dm.wCartridge[0] = -5;
    dm.wCartridge[1] = 0;
    const std::string block = Build(dm);
    const auto entries = Entries(block);
    // 68 resident fonts and two of the cartridge's three.
    ASSERT_EQ(entries.size(), 70u);
    char title[64];
    // The result counts the terminating zero: 14 characters and one more.
    EXPECT_EQ(ReadPcmTitle(driver_, "C:\\FONTS\\CART5.PCM", title, sizeof title), 15);
    EXPECT_STREQ(title, "Test Cartridge");
    for (const auto& e : entries) {
        const std::string face = PoolText(block, e.offFace);
        // True for names that do not start with Cart, so resident fonts are passed over.
        if (face.rfind("Cart", 0) != 0) continue;
        EXPECT_EQ(PoolText(block, e.offPfmName), "CART5.PCM");
        EXPECT_EQ(e.iSoftFontKey, -1);
        EXPECT_NE(face, "Cart Landscape");
        if (face == "Cart Scalable") {
            EXPECT_EQ(e.fScalable, 1);
            EXPECT_EQ(e.wMasterUnits, 8782);
            EXPECT_EQ(e.wSymbolSetKind, 1);
            EXPECT_EQ(PoolText(block, e.offSelect), "\x1B(8U\x1B(s4101T");
            EXPECT_GT(e.dwPfmOffset, 0u);
        } else {
            EXPECT_EQ(e.fPcmFlag20, 1);
            EXPECT_EQ(e.fPcmFlag10, 0);
            EXPECT_EQ(e.wSymbolSetKind, 18);
        }
    }
}

// Broken metrics files are skipped (soft fonts, cartridges), never read past.
TEST_F(FontList, BrokenMetricsFilesAreSkipped) {
    const std::string good = SoftPfm("Good Face");
    std::vector<std::string> bad;
    // Shorter than the 117-byte header, so even the fixed fields are incomplete.
    bad.push_back(good.substr(0, 100));  // truncated
    {
        PfmSpec s;
        // With the last code below the first, a width count worked out from them would be
        // negative: 100 - 200 + 2 is -98.
        s.header = {{"dfFirstChar", 200}, {"dfLastChar", 100}};
        bad.push_back(kit::test::build_pfm(s));
    }
    {
        PfmSpec s;
        // The face name would lie far beyond the end of the file.
        s.header = {{"dfFace", 100000}};
        bad.push_back(kit::test::build_pfm(s));
    }
    {
        PfmSpec s;
        s.extension = {{"dfExtMetricsOffset", 60000}};
        bad.push_back(kit::test::build_pfm(s));
    }
    {
        PfmSpec s;
        // Offset 0 points at the header itself, so there is no face name to read.
        s.header = {{"dfFace", 0}};
        bad.push_back(kit::test::build_pfm(s));
    }
    {
        PfmSpec s;
        s.select = "\x1B(8U";
        // The selection string is present, but its offset points past the end.
        s.driver_info = FieldValues{{"epEscape", 90000}};
        bad.push_back(kit::test::build_pfm(s));
    }
    std::vector<IniKey> keys;
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const std::string path = "C:\\BAD\\B" + std::to_string(i) + ".PFM";
        plant(path, bad[i]);
        keys.push_back({"SoftFont" + std::to_string(i + 1), path});
    }
    plant("C:\\BAD\\GOOD.PFM", good);
    // The overlong part is the download path, not the metrics path, so this font must still be
    // listed.
    keys.push_back({"SoftFont99", "C:\\BAD\\GOOD.PFM," + std::string(300, 'D')});
    // A cartridge whose PFMs chain by dfSize 0 and past the end.
    kit::test::PcmSpec pcm;
    PfmSpec zero;
    zero.face = "Zero Size";
    // Adding a size of 0 leads back to the same PFM, so a reader that simply followed the chain
    // would list this font again and again.
    zero.header = {{"dfSize", 0}};
    // The second PFM cannot be reached through a size of 0. If it were, Good Face would be counted
    // twice below.
    pcm.pfms = {kit::test::build_pfm(zero), good};
    plant("C:\\BAD\\ZERO.PCM", kit::test::build_pcm(pcm));
    PfmSpec past;
    past.face = "Past End";
    // The font itself is readable and counts once; its size leads past the end of the file, so the
    // chain stops there.
    past.header = {{"dfSize", 70000}};
    pcm.pfms = {kit::test::build_pfm(past)};
    plant("C:\\BAD\\PAST.PCM", kit::test::build_pcm(pcm));
    // The contents are the same as in PAST.PCM, so a count of one for Past End also shows that the
    // wrong magic number was refused.
    pcm.magic = 0x1234;
    plant("C:\\BAD\\MAGIC.PCM", kit::test::build_pcm(pcm));
    keys.push_back({"Cartridge7", "C:\\BAD\\ZERO.PCM"});
    keys.push_back({"Cartridge8", "C:\\BAD\\PAST.PCM"});
    keys.push_back({"Cartridge9", "C:\\BAD\\MAGIC.PCM"});
    PortSection(keys);
    PrivateDevMode dm = Settings();
    dm.wCartridgeCount = 3;
    dm.wCartridge[0] = 7;
    dm.wCartridge[1] = 8;
    dm.wCartridge[2] = 9;
    const std::string block = Build(dm);
    int zeros = 0, pasts = 0, goods = 0;
    for (const auto& e : Entries(block)) {
        const std::string face = PoolText(block, e.offFace);
        zeros += face == "Zero Size";
        pasts += face == "Past End";
        goods += face == "Good Face";
    }
    EXPECT_EQ(zeros, 1);  // read once, not once per attempt
    EXPECT_EQ(pasts, 1);
    EXPECT_EQ(goods, 1);  // the soft font with a 300-character download path
    // 68 resident fonts plus one each of Zero Size, Past End and Good Face; the six broken soft
    // fonts add nothing.
    EXPECT_EQ(Entries(block).size(), 71u);
}

}  // namespace
}  // namespace morvexa::test
