// The language library as the driver uses it: every text the driver's core
// takes from MORVEXLX.DLL is there, and the settings key names can serve as
// WIN.INI keys.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/core/modstate.h"
#include "driver/core/startup.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/strings.h"
#include "platform/module/embedded.h"
#include "tests/support/windows_test.h"

namespace morvexa {
namespace {

class LanguageLibrary : public kit::test::WindowsTest {
protected:
    // The library has to be installed before the entry runs, because start-up is what loads it.
    // Resetting first drops any state from an earlier test. A handle below 32 is a loader error,
    // and then no text could be read.
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        ResetModuleState();
        MorvexaEntry(40, 0, 0, nullptr);
        ASSERT_GE(gModule.startup.gLanguageLibrary, 32);
    }
    void TearDown() override {
        // WEP frees the libraries, so it runs before the base fixture takes its environment down.
        WEP(0);
        WindowsTest::TearDown();
    }
    // Slot 0 is used again by the next call, so the text is copied into a string at once.
    static std::string Text(win::UINT16 id) { return LoadUiString(id, 0); }
};

// Checks the 81 names from 1000 to 1080 against what an INI file can hold: "=" would end a key
// early, and ";" or "[" would turn the line into a comment or a section.
TEST_F(LanguageLibrary, SettingsKeyNamesAreUsableIniKeys) {
    std::set<std::string> seen;
    for (win::UINT16 id = 1000; id <= 1080; ++id) {
        const std::string key = Text(id);
        EXPECT_FALSE(key.empty()) << id;
        EXPECT_LE(key.size(), 15u) << id << " " << key;
        EXPECT_EQ(key.find_first_of("=;[]\r\n"), std::string::npos) << id << " " << key;
        EXPECT_NE(key.front(), ' ') << id;
        EXPECT_NE(key.back(), ' ') << id;
        EXPECT_NE(win::lstrcmpi(key.c_str(), "Extras"), 0) << id;
        std::string folded = key;
        // INI keys match without regard to case, so two names that differ only in case would share
        // one entry. The set therefore holds upper-case forms.
        win::AnsiUpper(folded.data());
        EXPECT_TRUE(seen.insert(folded).second) << id << " repeats " << key;
    }
    EXPECT_EQ(Text(1031), "UserName");
    EXPECT_EQ(Text(1140), "SoftFonts");
    // Id 1140 lies outside the loop's range, so this clash has to be looked for separately, in the
    // folded spelling.
    EXPECT_EQ(seen.count("SOFTFONTS"), 0u) << "a settings key shadows the soft-font key";
}

// A missing id loads as an empty text, so a non-empty result shows that the string is there.
TEST_F(LanguageLibrary, EveryTextOfTheCoreIsThere) {
    EXPECT_EQ(Text(IDS_LANGUAGE), "0");
    EXPECT_EQ(gModule.startup.gLanguageDigit, 0);
    const win::UINT16 ids[] = {250,  252,  253,  255,  423,  1112, 1113, 1114, 1116, 1141, 1153, 1154,
                               1120, 1121, 1122, 1123, 1124, 1125, 1126, 1127, 1128, 1129, 1130, 1131,
                               1132, 1133, 1134, 22224, 22225};
    for (win::UINT16 id : ids) EXPECT_FALSE(Text(id).empty()) << id;
    // The status program cuts its title at the first ":".
    EXPECT_EQ(Text(1153).find(':'), std::string::npos);
}

}  // namespace
}  // namespace morvexa
