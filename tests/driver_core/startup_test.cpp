// Start-up: tuning keys from WIN.INI, the user name, the libraries and WEP.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "driver/core/modstate.h"
#include "driver/core/startup.h"
#include "driver/core/tuning.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/profile.h"
#include "tests/driver_core/tree_fixture.h"

namespace morvexa {
namespace {

class Startup : public test::TreeTest {
protected:
    void Tune(const char* key, const char* value) {
        ASSERT_TRUE(win::WriteProfileString(kTuningSection, key, value)) << key;
    }
};

TEST_F(Startup, EmptySectionGivesTheVersionDefaults) {
    for (int w95 : {0, 1}) {
        TuningVars vars{};
        ReadTuningKeys(&vars, TuningDefaults(w95));
        const TuningVars want = TuningDefaults(w95);
        for (const auto& row : kTuningKeys) EXPECT_EQ(vars.*row.var, want.*row.var) << row.key << " w95=" << w95;
    }
}

TEST_F(Startup, TuningValuesAsWrittenByHandAndByTheDialog) {
    struct Case {
        const char* key;
        const char* text;
        std::int16_t v31;  // read with the Windows 3.1 defaults
    };
    const Case cases[] = {
        {"AutoWakeUp", "x0081", 0x81},     {"DisableResPFM", "0x0020", 0x20},
        {"DisableResPFM", "300", 300 & 0xFF},
        {"myScan", "0", 0},                {"W95PenModify", "2", 2},
        {"W95PenModify", "3", 0},          // outside its list: the default
        {"ModifyNullColumn", "-1", 0},     {"SetDiBitmap", "garbage", 0},
        {"LogData", "", 1},                {"UseExtTextOut", "  0  ; comment", 0},
        {"AutoWakeUp", "6", 6},            {"AutoWakeUp", "-1", 0x8F},
    };
    for (const auto& c : cases) {
        SetUp();
        Tune(c.key, c.text);
        TuningVars vars{};
        ReadTuningKeys(&vars, TuningDefaults(0));
        for (const auto& row : kTuningKeys) {
            const std::int16_t want = std::string(row.key) == c.key ? c.v31 : TuningDefaults(0).*row.var;
            EXPECT_EQ(vars.*row.var, want) << row.key << " after " << c.key << "=" << c.text;
        }
    }
}

TEST_F(Startup, KeysAndSectionAreCaseBlindAndOnlyTheTableIsRead) {
    ASSERT_TRUE(win::WriteProfileString("VARNOCK kt-9050k", "MYSCAN", "0"));
    ASSERT_TRUE(win::WriteProfileString(kTuningSection, "Arial.PFM", "1"));  // a font override key
    TuningVars vars{};
    ReadTuningKeys(&vars, TuningDefaults(0));
    EXPECT_EQ(vars.myScan, 0);
}

TEST_F(Startup, DialogReloadUsesCurrentValuesAsDefaults) {
    TuningVars current = TuningDefaults(1);
    current.Use16x16Dither = 1;
    Tune("Use16x16Dither", "nonsense");
    TuningVars vars{};
    ReadTuningKeys(&vars, current);
    EXPECT_EQ(vars.Use16x16Dither, 1);
}

TEST_F(Startup, LoadsWithoutTheLibrariesAndPrintsOn) {
    Tune("MonoFineMode", "1");
    Tune("ConvertKtoGray", "0");
    ResetModuleState();
    EXPECT_EQ(MorvexaEntry(40, 0, 0, nullptr), 1);
    const StartupState& s = gModule.startup;
    EXPECT_EQ(s.gInstance, 40);
    EXPECT_EQ(s.tuning.MonoFineMode, 1);
    EXPECT_EQ(gColor.convertKtoGray, 0);  // the colour code's copy of its tuning key
    EXPECT_LT(s.gLanguageLibrary, 32);
    EXPECT_EQ(s.gLanguageDigit, 0);
    EXPECT_STREQ(LoadUiString(1031, 0), "");
    EXPECT_EQ(gModule.adminLock.bLockLoaded, 1);
    EXPECT_EQ(WEP(0), 1);
}

TEST_F(Startup, ResetGivesAFreshModule) {
    gModule.startup.gIsWindows95 = 1;
    gModule.startup.tuning.myScan = 7;
    gColor.convertKtoGray = 0;
    gModule.controls.uiSlots[2][0] = 'x';
    ResetModuleState();
    EXPECT_EQ(gModule.startup.gIsWindows95, 0);
    EXPECT_EQ(gModule.startup.tuning.myScan, 0);
    EXPECT_EQ(gColor.convertKtoGray, 1);
    EXPECT_EQ(gModule.controls.uiSlots[2][0], '\0');
}

}  // namespace
}  // namespace morvexa
