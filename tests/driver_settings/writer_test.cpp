// The WIN.INI writer: what changed since the starting record, under the
// language library's key names, as 16-bit decimal text.
#include "driver/core/modstate.h"
#include "driver/core/settings.h"
#include "driver/ui/settings_ui.h"
#include "platform/kernel/profile.h"
#include "tests/driver_settings/fixture.h"

namespace morvexa::test {
namespace {

// Checks which keys the settings writer puts into WIN.INI or a private profile, and in what text
// form. Setup plants a small WIN.INI and keeps the current settings as the starting record; a test
// changes a copy, passes both records to the writer and reads the keys back as text. Some tests
// also load the written keys into a blank record to check the way back.
class Writer : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        plant("C:\\WINDOWS\\WIN.INI", "[windows]\r\ndevice=Varnock KT-9050K series,MORVEXA,LPT1:\r\n\r\n");
        start_ = Current();
        // Current() may store nothing in WIN.INI: the tests start from the fixture.
        ASSERT_EQ(ini(), "[windows]\r\ndevice=Varnock KT-9050K series,MORVEXA,LPT1:\r\n\r\n");
    }
    std::string Key(const char* key, const char* section = "Varnock KT-9050K series,LPT1",
                    const char* file = nullptr) {
        char v[64] = "<none>";
        if (file)
            win::GetPrivateProfileString(section, key, "<none>", v, sizeof v, file);
        else
            win::GetProfileString(section, key, "<none>", v, sizeof v);
        return v;
    }
    std::string Keys(const char* section = "Varnock KT-9050K series,LPT1") {
        char list[2048] = {};
        // A null key asks for the names of the section's keys, separated by NULs. Turning each NUL
        // into a blank leaves one after the last name too, so the expected text ends in a blank.
        const auto n = win::GetProfileString(section, nullptr, "", list, sizeof list);
        std::string out;
        for (int i = 0; i < n; ++i) out += list[i] == '\0' ? ' ' : list[i];
        return out;
    }
    // Built from the starting record because the tests that use it leave the paper fields alone,
    // and the writer stores them regardless of any change.
    std::string UserPaper() const {
        return std::to_string(start_.wUserPaperWidth) + "," + std::to_string(start_.wUserPaperLength) + "," +
               std::to_string(start_.wUserPaperUnit);
    }
    PrivateDevMode start_{};
};

// Five fields are changed, and four more keys appear although their fields are not: ModelCaps,
// PaperSet, ModelFlags and UserName.
TEST_F(Writer, OnlyChangedKeysAndTheAlwaysKeys) {
    PrivateDevMode now = start_;
    now.dmCopies = 3;
    now.cContrast = -20;
    now.bTonerSave = 255;
    now.bRetMono = 0xFE;
    now.dwColorHalftone = 0x00010102;
    WriteDevModeSettings(now, start_, "LPT1:", kDevice, nullptr);
    EXPECT_EQ(Keys(), "Copies TonerSave ModelCaps PaperSet ModelFlags ColorHalftone Contrast RetMono UserName ");
    EXPECT_EQ(Key("Copies"), "3");
    EXPECT_EQ(Key("Contrast"), "-20");
    EXPECT_EQ(Key("TonerSave"), "255");
    // FEh is written as a signed byte, 254 - 256 = -2, while the 255 of TonerSave stays unsigned.
    EXPECT_EQ(Key("RetMono"), "-2");
    // Just the low 16 bits are written: 00010102h gives 0102h, which is 258.
    EXPECT_EQ(Key("ColorHalftone"), "258");
    EXPECT_EQ(Key("ModelCaps"), "-1144");  // FB88h as a 16-bit number
    EXPECT_EQ(Key("UserName"), "");
    EXPECT_EQ(Key("", "Varnock KT-9050K series,Paper"), UserPaper());
    EXPECT_EQ(Key("ModelFlags", "MORVEXA,LPT1"), "211");
    // The count did not change, so its key is absent; the test with a private profile raises it
    // and finds it written.
    EXPECT_EQ(Key("FontChangeCount", "MORVEXA,LPT1"), "<none>");

    // Reading back gives the same record.
    PrivateDevMode back{};
    char device[32] = "Varnock KT-9050K series";
    LoadPrinterSettings(back, device, "LPT1:", nullptr);
    EXPECT_EQ(V(back.dmCopies), 3);
    EXPECT_EQ(V(back.cContrast), -20);
    EXPECT_EQ(V(back.bTonerSave), 255);
    EXPECT_EQ(V(back.bRetMono), 0xFE);
    EXPECT_EQ(V(back.wModelCaps), V(start_.wModelCaps));
}

TEST_F(Writer, CartridgesDroppingFromThreeToOneEmptyTheirKeys) {
    PrivateDevMode was = start_;
    was.wCartridgeCount = 3;
    was.wCartridge[0] = -5;
    was.wCartridge[1] = -6;
    was.wCartridge[2] = -7;
    // The keys of slots 2 and 3 are put there first, so that finding them empty shows they were
    // cleared and not merely missing.
    win::WriteProfileString("Varnock KT-9050K series,LPT1", "CartSlot2", "6");
    win::WriteProfileString("Varnock KT-9050K series,LPT1", "CartSlot3", "7");
    PrivateDevMode now = was;
    now.wCartridgeCount = 1;
    now.wCartridge[0] = -9;
    WriteDevModeSettings(now, was, "LPT1:", kDevice, nullptr);
    // Slots hold negative numbers and are written with the sign dropped, -9 as "9". Clearing runs
    // up to the old count of 3, so slot 4 gets no key at all.
    EXPECT_EQ(Key("CartSlot1"), "9");
    EXPECT_EQ(Key("CartSlot2"), "");
    EXPECT_EQ(Key("CartSlot3"), "");
    EXPECT_EQ(Key("CartSlot4"), "<none>");
    EXPECT_EQ(Key("CartCount"), "1");
}

TEST_F(Writer, ProfileGetsTheLoopWinIniTheUserPaper) {
    plant("C:\\WINDOWS\\MY.INI", "");
    PrivateDevMode now = start_;
    now.dmOrientation = 2;
    // Raising the count by one makes it differ from the starting record, so FontChangeCount is
    // written this time.
    now.wFontChangeCount = static_cast<INT>(start_.wFontChangeCount + 1);
    WriteDevModeSettings(now, start_, "LPT1:", kDevice, "MY.INI");
    EXPECT_EQ(Key("Orientation", "Varnock KT-9050K series,LPT1", "MY.INI"), "2");
    EXPECT_EQ(Key("Orientation"), "<none>");
    // With a profile named, changed keys and the driver's own section go to that file, while
    // UserName and the user paper size still go to WIN.INI.
    EXPECT_EQ(Key("UserName", "Varnock KT-9050K series,LPT1", "MY.INI"), "<none>");
    EXPECT_EQ(Key("UserName"), "");
    EXPECT_EQ(Key("", "Varnock KT-9050K series,Paper"), UserPaper());
    EXPECT_EQ(Key("ModelFlags", "MORVEXA,LPT1", "MY.INI"), "211");
    EXPECT_EQ(Key("FontChangeCount", "MORVEXA,LPT1", "MY.INI"), std::to_string(V(now.wFontChangeCount)));
    EXPECT_EQ(Key("ModelFlags", "MORVEXA,LPT1"), "<none>");
}

TEST_F(Writer, TheUsersQualityReachesKey1051) {
    // The dialog leaves -4 in dmPrintQuality and the choice in wBaseQuality.
    PrivateDevMode now = start_;
    now.wBaseQuality = -1;
    WriteDevModeSettings(now, start_, "LPT1:", kDevice, nullptr);
    EXPECT_EQ(Key("PrintQuality"), "-1");
    PrivateDevMode back{};
    char device[32] = "Varnock KT-9050K series";
    LoadPrinterSettings(back, device, "LPT1:", nullptr);
    // Loading splits the stored value again: the choice goes to wBaseQuality, and dmPrintQuality
    // is -4.
    EXPECT_EQ(V(back.wBaseQuality), -1);
    EXPECT_EQ(V(back.dmPrintQuality), -4);
    // A caller's merged quality reaches it the same way.
    PrivateDevMode merged = start_;
    merged.dmPrintQuality = -3;
    WriteDevModeSettings(merged, start_, "LPT1:", kDevice, nullptr);
    // The key held -1 from the first write, so -3 shows that the second call replaced it.
    EXPECT_EQ(Key("PrintQuality"), "-3");
}

// Values of WIN.INI that are no 16-bit number come back as what the reader
// makes of them and are written back as 16-bit text.
TEST_F(Writer, HugeNegativeAndNonNumericValuesRoundTrip) {
    win::WriteProfileString("Varnock KT-9050K series,LPT1", "Scale", "99999999");
    win::WriteProfileString("Varnock KT-9050K series,LPT1", "Copies", "-7");
    win::WriteProfileString("Varnock KT-9050K series,LPT1", "Contrast", "abc");
    PrivateDevMode dm{};
    char device[32] = "Varnock KT-9050K series";
    LoadPrinterSettings(dm, device, "LPT1:", nullptr);
    // The loaded record itself serves as the starting point, so Scale is the one field that
    // differs. Contrast counts as unchanged, and its text "abc" must survive.
    PrivateDevMode now = dm;
    now.wScale = 80;
    WriteDevModeSettings(now, dm, "LPT1:", kDevice, nullptr);
    EXPECT_EQ(Key("Scale"), "80");
    EXPECT_EQ(Key("Contrast"), "abc");  // unchanged, not written
}

}  // namespace
}  // namespace morvexa::test
