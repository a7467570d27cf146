/*
 * Checks how a printer settings record is filled from defaults, the model row, WIN.INI and an
 * optional profile file, and how it turns into 407 bytes and back. The fixture builds the key
 * names and the model row in memory, so no resource module is needed. A test plants ini text, then
 * Load runs LoadPrinterSettings for the model on LPT1:, and the result is compared field by field
 * or as a hex dump of the whole record. The ini text and the Windows 95 flag must be in place
 * before the load, because both decide what is read.
 */
#include "driver/core/settings.h"

#include "driver/core/modstate.h"
#include "platform/kernel/profile.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

using morvexa::PrivateDevMode;
using morvexa::SettingsSources;

constexpr const char kModel[] = "Varnock KT-9050K series";
// The fields are separated by the percent sign that also opens the row. Two of them come back in
// the checks below: 64392 is 0xFB88 in wModelCaps, and 211 is 0xD3 in wModelFlags.
constexpr const char kRow[] = "%Varnock KT-9050K series%2285%2MB%64392%211%0%68%32767%32767%2%0";

// The language library's key names as the tests know them: "k<id>", and the
// two names other code uses literally.
SettingsSources Sources() {
    SettingsSources src;
    for (win::UINT id = morvexa::kFirstSettingsKey; id <= morvexa::kLastSettingsKey; ++id) {
        std::string name = id == 1031 ? "UserName" : "k" + std::to_string(id);
        // The array starts at the first key, so a name sits at its id minus kFirstSettingsKey.
        std::strcpy(src.keyNames[id - morvexa::kFirstSettingsKey].data(), name.c_str());
    }
    // The parse result is kept as the flag, which lets SetUp stop a test whose row did not parse.
    src.hasModelRow = morvexa::ParseModelRow(kRow, src.modelRow);
    src.hasPaperMasks = true;
    src.paperMasks[0] = 0xC1BF;
    src.paperMasks[1] = 0x81CF;
    return src;
}

// Reads a text dump into bytes. Empty lines and lines starting with # are skipped, and whatever
// stands before a colon is dropped as a label. A file that cannot be opened yields no bytes and so
// fails the size check, which prints its name.
std::vector<win::BYTE> Golden(const std::string& name) {
    std::ifstream in(std::string(MORVEXA_GOLDEN_DIR) + "/" + name);
    std::vector<win::BYTE> bytes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Without a colon, find gives npos and npos + 1 wraps to 0, so the whole line is read as
        // hex.
        std::istringstream hex(line.substr(line.find(':') + 1));
        unsigned v;
        while (hex >> std::hex >> v) bytes.push_back(static_cast<win::BYTE>(v));
    }
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(bytes.size(), 407u) << name;
    return bytes;
}

// Dumps the record sixteen bytes to a line, so a failed comparison shows which line, and so which
// offsets, differ.
std::string Hex(const PrivateDevMode& dm) {
    const auto b = morvexa::ToBytes(dm);
    std::string out;
    char buf[8];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%02x", i % 16 == 0 ? "\n" : " ", b[i]);
        out += buf;
    }
    return out;
}

// Sends the golden bytes through a record so that both sides of a comparison are printed by the
// same code. The result of FromBytes is not looked at; Golden has already reported a wrong length.
std::string Hex(const std::vector<win::BYTE>& b) {
    PrivateDevMode dm{};
    morvexa::FromBytes(b, dm);
    return Hex(dm);
}

class Settings : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // Built afresh for each test, so a test may clear the row flag or the key names without
        // affecting the next one.
        src = Sources();
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(src.hasModelRow);
    }

    // Replaces the whole of WIN.INI, so sections from an earlier call in the same test are gone
    // and the country line must be given again where it matters.
    void WinIni(const std::string& text) { plant("C:\\WINDOWS\\WIN.INI", text); }

    // The record LoadPrinterSettings makes for the model on LPT1:.
    PrivateDevMode Load(const char* profile = nullptr) {
        // The name is reset on each call because LoadPrinterSettings may overwrite it. Tests read
        // device afterwards to see the name it settled on, and a test that needs another name must
        // call LoadPrinterSettings itself.
        std::strcpy(device, kModel);
        PrivateDevMode dm;
        morvexa::LoadPrinterSettings(dm, device, "LPT1:", profile, src);
        return dm;
    }

    // Load passes this copy, so changes a test makes to it take effect at the next Load.
    SettingsSources src;
    char device[32] = {};
};

// Compares whole records with stored dumps, first the plain defaults and then the loaded record,
// so a change in any byte shows even where no other test checks the field.
TEST_F(Settings, GoldenRecords) {
    struct Case {
        bool win95;
        const char* intl;
        const char* defaults;
        const char* loaded;
    };
    const Case cases[] = {
        {true, "[intl]\r\nicountry=49\r\n", "default_win95_a4.hex", "loaded_win95_a4.hex"},
        {false, "[intl]\r\nicountry=1\r\n", "default_win31_letter.hex", "loaded_win31_letter.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaults);
        // Set before the defaults are filled, since the record's form differs between the two
        // systems.
        morvexa::gModule.startup.gIsWindows95 = c.win95 ? 1 : 0;
        WinIni(c.intl);
        PrivateDevMode dm;
        morvexa::FillDefaultDevMode(kModel, dm, src);
        EXPECT_TRUE(morvexa::IsValidDevMode(dm));
        EXPECT_EQ(Hex(dm), Hex(Golden(c.defaults)));
        dm = Load();
        // The model's own name must come back unchanged.
        EXPECT_STREQ(device, kModel);
        EXPECT_EQ(Hex(dm), Hex(Golden(c.loaded)));
    }
}

// Pins the byte layout: words are stored low byte first, with no padding, so many start at odd
// offsets. The values are chosen so that swapped bytes, a lost sign or a field moved by one byte
// would show.
TEST_F(Settings, RecordBytesAtTheirOffsets) {
    PrivateDevMode dm{};
    dm.wMaxSoftFonts = 0x1234;
    dm.wWhiteTextThreshold = 300;
    dm.wMonoHalftone = 0x0101;
    dm.wBindingOffset = -2;
    dm.dwColorHalftone = 0x01020304;
    dm.cContrast = -50;
    dm.cSaturation = 50;
    dm.dmPrintQuality = -4;
    dm.wBaseQuality = -1;
    // The word is stored as two separate byte fields, 0x03 at offset 405 and 0x80 at 406, the last
    // byte of the record.
    morvexa::SetSingleChannelWord(dm, 0x8003);
    const auto b = morvexa::ToBytes(dm);
    // Low byte first: 0x1234 gives 0x34 at 223 and 0x12 at 224.
    EXPECT_EQ(b[223], 0x34);
    EXPECT_EQ(b[224], 0x12);
    EXPECT_EQ(b[227] | b[228] << 8, 300);
    EXPECT_EQ(b[233] | b[234] << 8, 0x0101);
    // -2 is 0xFFFE as a word, hence FE and then FF.
    EXPECT_EQ(b[267], 0xFE);
    EXPECT_EQ(b[268], 0xFF);
    EXPECT_EQ(b[375], 0x04);
    EXPECT_EQ(b[378], 0x01);
    // -50 in one signed byte is 256 - 50 = 206, which is 0xCE.
    EXPECT_EQ(b[379], 0xCE);
    EXPECT_EQ(b[383], 50);
    EXPECT_EQ(b[58], 0xFC);
    EXPECT_EQ(b[403], 0xFF);
    EXPECT_EQ(b[405], 0x03);
    EXPECT_EQ(b[406], 0x80);

    PrivateDevMode back{};
    // One byte short of 407 must be refused.
    EXPECT_FALSE(morvexa::FromBytes(std::span<const win::BYTE>(b.data(), 406), back));
    ASSERT_TRUE(morvexa::FromBytes(b, back));
    // The unary plus makes a promoted copy. The assertion macros take references, which cannot
    // bind to a packed field, and a byte field would otherwise print as a character.
    EXPECT_EQ(+back.cContrast, -50);
    EXPECT_EQ(+back.wBindingOffset, -2);

    // Only the two forms with driver version 0019h are ours.
    morvexa::SetDevModeForm(back, false);
    EXPECT_TRUE(morvexa::IsValidDevMode(back));
    // Another size must be refused even though the driver version still fits.
    back.dmSize = 148;
    EXPECT_FALSE(morvexa::IsValidDevMode(back));
    morvexa::SetDevModeForm(back, true);
    // The form is set again before this, and 0x18 is one below the accepted 0x19.
    back.dmDriverVersion = 0x18;
    EXPECT_FALSE(morvexa::IsValidDevMode(back));
}

// Each case plants a few keys and checks the fields they touch. Together they show which values
// are taken, which fall back to a default and which keys give way to others.
TEST_F(Settings, KeyRules) {
    struct Case {
        const char* keys;  // lines of [Varnock KT-9050K series,LPT1]
        // The lambdas take auto&, which becomes a const reference when called through this type.
        std::function<void(const PrivateDevMode&)> check;
    };
    // Key 1073 wins over 1033 for duplex. Alone, 1033 is held to 15, so 31 gives 15, while 1073
    // can carry more, as the 0x1B of the round trip shows.
    const Case cases[] = {
        {"k1033=5\r\nk1073=13\r\n", [](auto& d) { EXPECT_EQ(+d.bDuplex, 13); }},
        {"k1033=31\r\n", [](auto& d) { EXPECT_EQ(+d.bDuplex, 15); }},
        {"k1034=1\r\nk1074=2\r\nk1035=50\r\nk1075=70\r\n",
         [](auto& d) {
             // Keys 1074 and 1075 win over 1034 and 1035 in the same way: 2 over 1, and 70 over
             // 50.
             EXPECT_EQ(+d.bBinding, 2);
             EXPECT_EQ(+d.wBindingOffset, 70);
         }},
        {"k1007=12\r\nk1040=1\r\nk1041=2\r\nk1042=3\r\nk1043=4\r\nk1044=5\r\nk1045=6\r\nk1046=7\r\nk1047=-8\r\n",
         [](auto& d) {
             // Eight slots read; the row then allows two, the others keep their numbers.
             EXPECT_EQ(+d.wCartridgeCount, 2);
             // Slots hold the negated number, so 1 is stored as -1 and 7 as -7. The negative -8 is
             // not taken and leaves its slot at 0.
             EXPECT_EQ(+d.wCartridge[0], -1);
             EXPECT_EQ(+d.wCartridge[6], -7);
             EXPECT_EQ(+d.wCartridge[7], 0);
             // Only slots within the allowed count of two are switched on.
             EXPECT_EQ(+d.wCartridgeOn[1], 1);
             EXPECT_EQ(+d.wCartridgeOn[2], 0);
         }},
        {"k1007=1\r\nk1040=4\r\nk1041=5\r\n",
         [](auto& d) {
             // With a count of 1 just the first slot is read, so the 5 under k1041 is ignored.
             EXPECT_EQ(+d.wCartridgeCount, 1);
             EXPECT_EQ(+d.wCartridge[0], -4);
             EXPECT_EQ(+d.wCartridge[1], 0);
         }},
        {"k1051=-1\r\n",
         [](auto& d) {
             EXPECT_EQ(+d.dmPrintQuality, -4);
             EXPECT_EQ(+d.wBaseQuality, -1);
         }},
        {"k1028=1\r\n", [](auto& d) { EXPECT_EQ(+d.bBidi, 3); }},
        {"k1028=2\r\n", [](auto& d) { EXPECT_EQ(+d.bBidi, 2); }},
        {"k1029=4\r\n",
         [](auto& d) {
             // The megabytes are kept as given, and the kilobytes derived from them stay below 4 *
             // 1024 = 4096.
             EXPECT_EQ(+d.wMemoryMb, 4);
             EXPECT_EQ(+d.wMemoryKb, 3535);
         }},
        {"k1029=40\r\n",
         [](auto& d) {
             EXPECT_EQ(+d.wMemoryMb, 40);
             EXPECT_EQ(+d.wMemoryKb, 29995);
         }},
        {"k1029=0\r\n", [](auto& d) { EXPECT_EQ(+d.wMemoryKb, 1645); }},
        // B5 envelope is in the model's paper set; C5 is a known code it lacks.
        {"k1000=34\r\n", [](auto& d) { EXPECT_EQ(+d.dmPaperSize, 34); }},
        {"k1000=28\r\n", [](auto& d) { EXPECT_EQ(+d.dmPaperSize, 9); }},
        {"k1000=262\r\n", [](auto& d) { EXPECT_EQ(+d.dmPaperSize, 262); }},
        {"k1000=3\r\n", [](auto& d) { EXPECT_EQ(+d.dmPaperSize, 9); }},
        {"k1001=0\r\nk1002=3\r\nk1005=5\r\n",
         [](auto& d) {
             // All three values are out of range, and each field falls back to 1 on its own.
             EXPECT_EQ(+d.dmCopies, 1);
             EXPECT_EQ(+d.dmOrientation, 1);
             EXPECT_EQ(+d.dmDefaultSource, 1);
         }},
        {"k1001=7\r\nk1002=2\r\nk1005=3\r\n",
         [](auto& d) {
             EXPECT_EQ(+d.dmCopies, 7);
             EXPECT_EQ(+d.dmOrientation, 2);
             EXPECT_EQ(+d.dmDefaultSource, 3);
         }},
        // The single-channel word with its high bit: both spellings of it.
        {"k1080=-32765\r\n",
         [](auto& d) {
             // -32765 + 65536 = 32771 = 0x8003, so the low byte is 3 and the high byte 0x80. The
             // next case writes the same word as 32771.
             EXPECT_EQ(+d.bSingleChannel, 3);
             EXPECT_EQ(+d.bSingleChannelOn, 0x80);
         }},
        {"k1080=32771\r\n", [](auto& d) { EXPECT_EQ(morvexa::SingleChannelWord(d), 0x8003); }},
        {"k1059=-1\r\nk1060=-30\r\nk1064=300\r\n",
         [](auto& d) {
             // The colour halftone takes a full 32-bit value, so -1 sets every bit.
             EXPECT_EQ(+d.dwColorHalftone, 0xFFFFFFFFu);
             EXPECT_EQ(+d.cContrast, -30);
             // Not clamped: only the low byte is kept, and 300 - 256 = 44.
             EXPECT_EQ(+d.cSaturation, 44);
         }},
        // Flags as they stand when 1024 and 1025 are read.
        {"k1016=32\r\nk1024=5\r\nk1025=0\r\n",
         [](auto& d) {
             // With 32 under k1016 neither key is taken: the 5 is dropped, and the 0 does not
             // clear bHpgl2. The next case leaves k1016 out, and both values go in.
             EXPECT_EQ(+d.bModelOption, 0);
             EXPECT_EQ(+d.bHpgl2, 1);
             EXPECT_EQ(+d.wModelFlags, 0xD3);  // the row's again after the copy
         }},
        {"k1024=5\r\nk1025=0\r\n",
         [](auto& d) {
             EXPECT_EQ(+d.bModelOption, 5);
             EXPECT_EQ(+d.bHpgl2, 0);
         }},
        {"k1067=-3\r\nk1048=3\r\nk1049=10\r\nk1004=1200\r\n",
         [](auto& d) {
             // None of the four values is accepted: -3, 3, 10 and 1200 give way to 1, 1, 100 and
             // 600.
             EXPECT_EQ(+d.wPosterFactor, 1);
             EXPECT_EQ(+d.wPagesPerSheet, 1);
             EXPECT_EQ(+d.wScale, 100);
             EXPECT_EQ(+d.wResolution, 600);
         }},
        {"k1067=0\r\nk1048=4\r\nk1049=25\r\nk1004=300\r\n",
         [](auto& d) {
             // Zero is a valid poster factor, unlike -3 above, and 25 is accepted as a scale where
             // 10 was not.
             EXPECT_EQ(+d.wPosterFactor, 0);
             EXPECT_EQ(+d.wPagesPerSheet, 4);
             EXPECT_EQ(+d.wScale, 25);
             EXPECT_EQ(+d.wResolution, 300);
         }},
        {"k1006=5\r\nk1003=2\r\nk1013=16\r\n",
         [](auto& d) {
             // These keys have no effect on the three fields; wModelCaps still shows the row's
             // 64392.
             EXPECT_EQ(+d.wModelIndex, 0);
             EXPECT_EQ(+d.wResolutionShift, 0);
             EXPECT_EQ(+d.wModelCaps, 0xFB88);
         }},
        {"k1023=Letterhead\r\nUserName=Card\r\nExtras=12\r\n",
         [](auto& d) {
             // UserName and Extras are spelled out in the ini text. The title is cut to what its
             // field holds: the last case keeps 25 characters.
             EXPECT_STREQ(d.szOverlayTitle, "Letterhead");
             EXPECT_STREQ(d.szUserPaperName, "Card");
             EXPECT_EQ(+d.wExtras, 12);
         }},
        {"k1023=A title of thirty characters!\r\n",
         [](auto& d) { EXPECT_STREQ(d.szOverlayTitle, "A title of thirty charact"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Country 49 makes 9 the default paper, which the rejected paper codes above fall back to.
        WinIni("[intl]\r\nicountry=49\r\n[Varnock KT-9050K series,LPT1]\r\n" + std::string(c.keys));
        const PrivateDevMode dm = Load();
        EXPECT_TRUE(morvexa::IsValidDevMode(dm));
        c.check(dm);
    }
}

// The count lives in a section named after the driver, not the model, and a negative number reads
// as 0.
TEST_F(Settings, FontChangeCountFromTheDriversOwnSection) {
    WinIni("[MORVEXA,LPT1]\r\nk1012=17\r\n");
    EXPECT_EQ(+Load().wFontChangeCount, 17);
    WinIni("[MORVEXA,LPT1]\r\nk1012=-1\r\n");
    EXPECT_EQ(+Load().wFontChangeCount, 0);
}

TEST_F(Settings, GarbageEmptyAndAbsurdValues) {
    WinIni("[intl]\r\nicountry=49\r\n");
    // The reference: a load with no driver keys at all. A value that is no number must give the
    // same record as a missing key.
    const std::string clean = Hex(Load());
    // Every number key (the two text keys take any text).
    for (const char* value : {"abc", "", "   ", "x12", "--4", "+"}) {
        SCOPED_TRACE(std::string("value '") + value + "'");
        std::string text = "[intl]\r\nicountry=49\r\n[Varnock KT-9050K series,LPT1]\r\n";
        for (win::UINT id = 1000; id <= 1080; ++id) {
            // Keys 1023 and 1031 are left out because they would store the garbage as valid text
            // and change the record.
            if (id != 1023 && id != 1031) text += std::string(src.KeyName(id)) + "=" + value + "\r\n";
        }
        // Key 1012 is given in the driver's own section too, as the font change count is read from
        // there.
        text += "[MORVEXA,LPT1]\r\nk1012=" + std::string(value) + "\r\n";
        WinIni(text);
        EXPECT_EQ(Hex(Load()), clean);
    }
    // The values go past 16 bits, sit at both ends of the signed 32-bit range, and in the last
    // case exceed even 64 bits.
    for (const char* value : {"99999", "-99999", "2147483647", "-2147483648", "99999999999999999999"}) {
        SCOPED_TRACE(std::string("value ") + value);
        std::string text = "[intl]\r\nicountry=49\r\n[Varnock KT-9050K series,LPT1]\r\n";
        for (win::UINT id = 1000; id <= 1080; ++id) {
            // Only 1031 is left out here; the overlay title may take the digits as text.
            if (id != 1031) text += std::string(src.KeyName(id)) + "=" + value + "\r\n";
        }
        WinIni(text);
        const PrivateDevMode dm = Load();
        EXPECT_TRUE(morvexa::IsValidDevMode(dm));
        // Fields with a fixed choice must fall back to an exact value, while those with a range
        // are only held to its limits.
        EXPECT_EQ(+dm.dmPaperSize, 9);
        EXPECT_EQ(+dm.wResolution, 600);
        EXPECT_TRUE(dm.wPagesPerSheet == 1);
        EXPECT_GE(+dm.wPosterFactor, 0);
        EXPECT_GE(+dm.wScale, 25);
        EXPECT_LE(+dm.wScale, 100);
        EXPECT_GE(+dm.wCartridgeCount, 0);
        EXPECT_LE(+dm.wCartridgeCount, 2);
        // The memory must not come out as zero or negative, however large or small the megabyte
        // value.
        EXPECT_GE(+dm.wMemoryKb, 1);
        EXPECT_EQ(+dm.dmPrintQuality, -4);
        EXPECT_EQ(+dm.wModelIndex, 0);
        EXPECT_EQ(+dm.wModelCaps, 0xFB88);
    }
}

TEST_F(Settings, ProfileFileGivesTheNumbersWinIniTheTexts) {
    WinIni("[Varnock KT-9050K series,LPT1]\r\nk1001=3\r\nk1023=Memo\r\nUserName=Card\r\nk1035=50\r\n"
           "[Varnock KT-9050K series,Paper]\r\nCard=1500,2500,1\r\n");
    plant("C:\\WINDOWS\\OTHER.INI",
          "[Varnock KT-9050K series,LPT1]\r\nk1001=9\r\nk1023=Other\r\nUserName=Other\r\nk1035=40\r\n");
    // The bare file name is looked up in the Windows directory, where the file was planted.
    const PrivateDevMode dm = Load("OTHER.INI");
    // The number comes from the profile file, 9 and not 3, while the title and the paper name come
    // from WIN.INI although the file has its own.
    EXPECT_EQ(+dm.dmCopies, 9);
    EXPECT_STREQ(dm.szOverlayTitle, "Memo");
    EXPECT_STREQ(dm.szUserPaperName, "Card");
    EXPECT_EQ(+dm.wUserPaperWidth, 1500);
    EXPECT_EQ(+dm.wBindingOffset, 50);  // WIN.INI's second read comes after the file's

    WinIni("[Varnock KT-9050K series,LPT1]\r\nk1035=32767\r\n");
    // 32767 in WIN.INI does not count as a value in that second read, so the file's 40 stands.
    EXPECT_EQ(+Load("OTHER.INI").wBindingOffset, 40);
    WinIni("[Varnock KT-9050K series,LPT1]\r\nk1035=50\r\n");
    // Without a profile file, WIN.INI alone supplies the offset.
    EXPECT_EQ(+Load().wBindingOffset, 50);
}

TEST_F(Settings, Windows95ReadsOnlyTheUserPaper) {
    // With this flag set, the copies in WIN.INI are passed over, yet the user paper's name and its
    // size are still read from there.
    morvexa::gModule.startup.gIsWindows95 = 1;
    WinIni("[Varnock KT-9050K series,LPT1]\r\nk1001=3\r\nUserName=Card\r\n"
           "[Varnock KT-9050K series,Paper]\r\nCard=1500,2500,1\r\n");
    const PrivateDevMode dm = Load();
    EXPECT_EQ(+dm.dmCopies, 1);
    EXPECT_STREQ(dm.szUserPaperName, "Card");
    EXPECT_EQ(+dm.wUserPaperWidth, 1500);
    EXPECT_EQ(+dm.wUserPaperLength, 2500);
    EXPECT_EQ(+dm.wUserPaperUnit, 1);
}

// Covers how the device name is settled. The model's name and an alias of it, in upper or lower
// case, are kept. An unknown name gives way to the default device if that is an alias, otherwise
// to the model name.
TEST_F(Settings, DeviceNamesAndAliases) {
    struct Case {
        const char* ini;
        const char* device;
        const char* result;
        win::INT copies;  // from the section of the resulting name
    };
    const Case cases[] = {
        {"[MyColour,LPT1]\r\nk1001=2\r\n", kModel, kModel, 1},
        {"[PrinterAliases]\r\nMyColour=varnock kt-9050k SERIES\r\n[MyColour,LPT1]\r\nk1001=2\r\n", "MyColour",
         "MyColour", 2},
        {"[PrinterAliases]\r\nMyColour=Varnock KT-9050K series\r\n[windows]\r\ndevice=MyColour,MORVEXA,LPT1:\r\n"
         "[MyColour,LPT1]\r\nk1001=3\r\n",
         "Other Printer", "MyColour", 3},
        {"[windows]\r\ndevice=Other Printer,OTHER,LPT2:\r\n[Other Printer,LPT1]\r\nk1001=4\r\n", "Other Printer",
         kModel, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WinIni(c.ini);
        // Load would put the model name back, so the call is made directly.
        std::strcpy(device, c.device);
        PrivateDevMode dm;
        morvexa::LoadPrinterSettings(dm, device, "LPT1:", nullptr, src);
        EXPECT_STREQ(device, c.result);
        EXPECT_STREQ(dm.dmDeviceName, c.result);
        // The count shows which section was read. In the last case the 4 under Other Printer is
        // ignored, because the name has become the model's.
        EXPECT_EQ(+dm.dmCopies, c.copies);
        // The capabilities come from the row even when the device goes by an alias.
        EXPECT_EQ(+dm.wModelCaps, 0xFB88);
        // Device fonts by outline only for the model's own name.
        EXPECT_EQ(+dm.bTrueTypeMode, std::strcmp(c.result, kModel) == 0 ? 0 : 1);
    }
}

TEST_F(Settings, MissingRowOrLibrary) {
    // Both spellings of the section are planted, so the single copy expected below proves that
    // neither is read without a row.
    WinIni("[Varnock KT-9050K series,LPT1]\r\nk1001=3\r\n[Varnock KT-9050K,LPT1]\r\nk1001=3\r\n");
    src.hasModelRow = false;
    PrivateDevMode dm = Load();
    // Without a row the name falls back to one without the word series.
    EXPECT_STREQ(device, "Varnock KT-9050K");
    EXPECT_STREQ(dm.dmDeviceName, "Varnock KT-9050K");
    EXPECT_EQ(+dm.dmCopies, 1);
    // Built-in values, unlike the 0xFB88 and 0xD3 that the row supplies.
    EXPECT_EQ(+dm.wModelCaps, 0xCB80);
    EXPECT_EQ(+dm.wModelFlags, 0x0003);
    EXPECT_EQ(+dm.wMemoryKb, 700);
    EXPECT_EQ(+dm.wResidentFontCount, 15);
    EXPECT_EQ(+dm.wMaxSoftFonts, 0x7FFF);
    EXPECT_EQ(+dm.dmDefaultSource, 1);
    EXPECT_TRUE((dm.dmFields & morvexa::DM_DEFAULTSOURCE) != 0);
    EXPECT_EQ(+dm.wCartridgeOn[0], 1);  // from the defaults; no row, no slot set-up

    // No language library: no key has a name, every field keeps its default.
    src = Sources();
    WinIni("[intl]\r\nicountry=49\r\n");
    const std::string clean = Hex(Load());
    // An empty name must not match the ini lines that begin with an equals sign. The size under
    // the empty key in the Paper section is not taken by Load either, though ReadUserPaperSize
    // called directly does read one.
    for (auto& name : src.keyNames) name[0] = '\0';
    WinIni("[intl]\r\nicountry=49\r\n[Varnock KT-9050K series,LPT1]\r\nk1001=3\r\n=5\r\n"
           "[Varnock KT-9050K series,Paper]\r\n=1500,2500,1\r\n");
    EXPECT_EQ(Hex(Load()), clean);
}

// The values sit on both sides of each limit: 2 and 3, 49 and 50, 59 and 60, 499 and 500, 599 and
// 600. A missing key counts as a letter country, but -1 does not.
TEST_F(Settings, LetterCountries) {
    struct Case {
        const char* value;  // nullptr: no key
        bool letter;
    };
    const Case cases[] = {{"0", true},    {"2", true},    {"3", false},  {"49", false},  {"50", true},
                          {"59", true},   {"60", false},  {"499", false}, {"500", true}, {"599", true},
                          {"600", false}, {nullptr, true}, {"-1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        WinIni(c.value ? std::string("[intl]\r\nicountry=") + c.value + "\r\n" : std::string());
        EXPECT_EQ(morvexa::IsLetterCountry(), c.letter);
        PrivateDevMode dm;
        morvexa::FillDefaultDevMode(kModel, dm, src);
        // Paper 1 is letter and 9 is A4 in the Windows numbering. The unit of the user paper
        // follows the country as well.
        EXPECT_EQ(+dm.dmPaperSize, c.letter ? 1 : 9);
        EXPECT_EQ(+dm.wUserPaperUnit, c.letter ? 1 : 0);
    }
}

TEST_F(Settings, UserPaperSize) {
    struct Case {
        const char* intl;
        const char* value;  // nullptr: no key
        win::INT width, length, unit;
    };
    // Missing or zero sizes give 1000 by 2100, and large ones stop at 2159 by 3556. Characters
    // that are not digits are skipped, so 15x00 reads as 1500 and -2500mm as 2500. The country
    // decides the unit only when the key is missing; otherwise it is 1 for a third number of 1,
    // else 0, as in the case with 1500 alone.
    const Case cases[] = {
        {"1", nullptr, 1000, 2100, 1},
        {"49", nullptr, 1000, 2100, 0},
        {"49", "2100,2970,1", 2100, 2970, 1},
        {"1", "2100,2970,2", 2100, 2970, 0},
        {"1", "0,0,0", 1000, 2100, 0},
        {"1", "99999,99999,1", 2159, 3556, 1},
        {"1", " 15x00 , -2500mm ,1", 1500, 2500, 1},
        {"1", "1500", 1500, 2100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        std::string text = std::string("[intl]\r\nicountry=") + c.intl + "\r\n";
        if (c.value) text += std::string("[Varnock KT-9050K series,Paper]\r\nCard=") + c.value + "\r\n";
        WinIni(text);
        PrivateDevMode dm;
        // The defaults must go in first, as they fill the whole record; the name set next is the
        // key that ReadUserPaperSize looks up.
        morvexa::FillDefaultDevMode(kModel, dm, src);
        morvexa::SetText(dm.szUserPaperName, "Card");
        morvexa::ReadUserPaperSize(dm);
        EXPECT_EQ(+dm.wUserPaperWidth, c.width);
        EXPECT_EQ(+dm.wUserPaperLength, c.length);
        EXPECT_EQ(+dm.wUserPaperUnit, c.unit);
    }

    // The unnamed user size lives under the empty key.
    WinIni("[Varnock KT-9050K series,Paper]\r\n=1800,2600,0\r\n");
    PrivateDevMode dm;
    morvexa::FillDefaultDevMode(kModel, dm, src);
    morvexa::ReadUserPaperSize(dm);
    EXPECT_EQ(+dm.wUserPaperWidth, 1800);
    EXPECT_EQ(+dm.wUserPaperLength, 2600);
}

// The settings a device-mode writer stores for a record, key by key, as
// decimal numbers and texts; reading them back gives the record again.
std::string WriteSection(const PrivateDevMode& d, const SettingsSources& src) {
    std::string s = "[Varnock KT-9050K series,LPT1]\r\n";
    // Names are taken from src, so the section matches the names the later load will ask for.
    auto put = [&](win::UINT id, long v) { s += std::string(src.KeyName(id)) + "=" + std::to_string(v) + "\r\n"; };
    put(1000, d.dmPaperSize);
    put(1001, d.dmCopies);
    put(1002, d.dmOrientation);
    put(1004, d.wResolution);
    put(1005, d.dmDefaultSource);
    put(1007, d.wCartridgeCount);
    put(1009, d.wWhiteTextThreshold);
    put(1010, d.bTonerSave);
    put(1017, d.bPageProtect);
    put(1018, d.bOption232);
    put(1019, d.wMonoHalftone);
    put(1020, d.bTrueTypeMode);
    put(1022, d.wMonoFine);
    s += std::string(src.KeyName(1023)) + "=" + d.szOverlayTitle + "\r\n";
    put(1024, d.bModelOption);
    put(1025, d.bHpgl2);
    put(1026, d.bOption269);
    put(1027, d.bCompression);
    put(1028, d.bBidi);
    // Only the megabytes are written; a load works out wMemoryKb from them.
    put(1029, d.wMemoryMb);
    put(1030, d.bFontSubstitute);
    s += std::string("UserName=") + d.szUserPaperName + "\r\n";
    put(1032, d.bTime264);
    // Written under 1073 to 1075, which win over 1033 to 1035. Key 1033 would cut a duplex value
    // of 0x1B down to 15.
    put(1073, d.bDuplex);
    put(1074, d.bBinding);
    put(1075, d.wBindingOffset);
    put(1036, d.bOverlayFlags);
    put(1037, d.wOverlayMacroId);
    put(1038, d.bOverlayPage);
    put(1039, d.wOption314);
    // The sign is turned back: slot value -12 is written as 12, and the load negates it again.
    for (int i = 0; i < 8; ++i) put(1040 + i, -d.wCartridge[i]);
    put(1048, d.wPagesPerSheet);
    put(1049, d.wScale);
    put(1050, d.wCopyHandling);
    put(1051, d.wBaseQuality);
    put(1052, d.wMediaType);
    put(1053, d.dmColor);
    put(1054, d.wColorMatching);
    put(1055, d.wPage2State);
    put(1057, d.bSleepMinutes);
    put(1058, d.wColorMode);
    put(1059, static_cast<win::INT>(d.dwColorHalftone));
    put(1060, d.cContrast);
    put(1061, d.cBrightness);
    put(1062, d.cRedGreen);
    put(1063, d.cYellowBlue);
    put(1064, d.cSaturation);
    put(1067, d.wPosterFactor);
    put(1068, d.bRetMono);
    put(1069, d.wScreening);
    put(1070, d.bRetColor);
    put(1071, d.wRas1200);
    put(1072, d.bSleepLearning);
    put(1076, d.wCopiesBeforeLock);
    put(1077, d.wColorBeforeLock);
    put(1078, d.wPosterBeforeLock);
    put(1079, d.bSpecialColor);
    // The high bit may come out as a negative or a large positive number, and the load accepts
    // either form.
    put(1080, static_cast<win::INT>(morvexa::SingleChannelWord(d)));
    s += "Extras=" + std::to_string(d.wExtras) + "\r\n";
    // The size is filed under the paper's own name, so a load must know UserName before it can
    // find it.
    s += "[Varnock KT-9050K series,Paper]\r\n" + std::string(d.szUserPaperName) + "=" +
         std::to_string(d.wUserPaperWidth) + "," + std::to_string(d.wUserPaperLength) + "," +
         std::to_string(d.wUserPaperUnit) + "\r\n";
    // The key name is spelled out here and must agree with the pattern used in Sources.
    s += "[MORVEXA,LPT1]\r\nk1012=" + std::to_string(d.wFontChangeCount) + "\r\n";
    return s;
}

TEST_F(Settings, RecordWrittenAndReadBackIsEqual) {
    WinIni("[intl]\r\nicountry=49\r\n");
    // Starting from a loaded record gives the fields that have no key the same values on both
    // sides of the comparison.
    PrivateDevMode dm = Load();
    dm.dmPaperSize = 34;
    dm.dmCopies = 3;
    dm.dmOrientation = 2;
    dm.wResolution = 300;
    dm.dmDefaultSource = 2;
    dm.wCartridge[0] = -12;
    dm.wCartridge[1] = -3;
    dm.wCartridgeCount = 2;
    // No key stores this flag. It is set by hand because a load switches on both slots for a count
    // of 2.
    dm.wCartridgeOn[1] = 1;
    // 300 does not fit in a byte, nor do 256 and 257 further down, so a field read back at byte
    // width would differ.
    dm.wWhiteTextThreshold = 300;
    dm.bTonerSave = 2;
    dm.bPageProtect = 3;
    dm.wMonoHalftone = 256;
    dm.bTrueTypeMode = 2;
    morvexa::SetText(dm.szOverlayTitle, "Letterhead");
    dm.bHpgl2 = 0;
    dm.bCompression = 3;
    dm.bBidi = 3;
    dm.wMemoryMb = 40;
    dm.wMemoryKb = 29995;
    morvexa::SetText(dm.szUserPaperName, "Card");
    dm.wUserPaperWidth = 1500;
    dm.wUserPaperLength = 2500;
    dm.wUserPaperUnit = 1;
    // Above 15 on purpose, which only key 1073 can bring back.
    dm.bDuplex = 0x1B;
    dm.bBinding = 3;
    dm.wBindingOffset = 125;
    dm.bOverlayFlags = 5;
    dm.wOverlayMacroId = 77;
    dm.bOverlayPage = 9;
    dm.wPagesPerSheet = 2;
    dm.wScale = 64;
    dm.wCopyHandling = 3;
    dm.wBaseQuality = -1;
    dm.wMediaType = 256;
    dm.dmColor = 1;
    dm.wColorMatching = 3;
    dm.bSleepMinutes = 0x80 | 15;
    dm.wColorMode = 130;
    dm.dwColorHalftone = 257;
    dm.cContrast = -50;
    dm.cBrightness = 20;
    dm.cSaturation = 50;
    dm.wPosterFactor = 3;
    dm.bRetMono = 2;
    dm.wScreening = 0x81;
    dm.bRetColor = 4;
    dm.wRas1200 = 600;
    dm.bSleepLearning = 0;
    dm.wCopiesBeforeLock = 3;
    dm.wColorBeforeLock = 1;
    dm.wPosterBeforeLock = 3;
    dm.bSpecialColor = 4;
    morvexa::SetSingleChannelWord(dm, 0x8004);
    dm.wExtras = 6;
    dm.wFontChangeCount = 7199;

    // The country line is repeated because this call replaces the whole file, and the defaults
    // depend on it.
    WinIni("[intl]\r\nicountry=49\r\n" + WriteSection(dm, src));
    // Comparing the full dumps also catches a key that changes a field it should not touch.
    EXPECT_EQ(Hex(Load()), Hex(dm));
}

}  // namespace
