// The driver's own resources and the language library as module files of the
// tree: the paper table 258/1, the model row (string 600) and the key names.
#include "driver/core/modstate.h"
#include "driver/core/paper.h"
#include "driver/core/settings.h"
#include "platform/module/container.h"
#include "platform/module/module.h"
#include "tests/driver_paper/fixture.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using win::module::BuildResource;
using win::module::ResName;

// String blocks of 16 strings each (block n holds ids 16(n-1) to 16n-1).
void AddStrings(std::vector<BuildResource>& out, const std::map<win::UINT, std::string>& strings) {
    // Grouping by block first lets each block go out as one resource. Id 600 lands in block 600 /
    // 16 + 1 = 38 at slot 600 % 16 = 8, and 601 follows in slot 9 of the same block.
    std::map<win::UINT, std::vector<std::string>> blocks;
    for (const auto& [id, text] : strings) {
        auto& b = blocks[id / 16 + 1];
        // Resizing again for a later id of the same block keeps the texts already placed; ids not
        // given stay empty strings.
        b.resize(16);
        b[id % 16] = text;
    }
    for (const auto& [block, texts] : blocks)
        out.push_back({ResName::number(win::module::RT_STRING), ResName::number(static_cast<win::WORD>(block)),
                       win::module::make_string_block(texts)});
}

class DriverResources : public kit::test::WindowsTest {
protected:
    // Builds a library module around the resources, plants it at the path and loads it. The caller
    // must list the handle in loaded, or TearDown will not free it.
    win::HINSTANCE Plant(const char* path, const char* name, std::vector<BuildResource> res) {
        const auto bytes = win::module::build_container({name, win::module::ModuleKind::Library, "", ""}, res);
        EXPECT_TRUE(bytes.has_value());
        plant(path, std::string(bytes->begin(), bytes->end()));
        const win::HINSTANCE h = win::LoadLibrary(path);
        // LoadLibrary reports an error as a value below 32.
        EXPECT_GE(h, 32);
        return h;
    }
    void TearDown() override {
        // The modules are freed while the base fixture is still up.
        for (win::HINSTANCE h : loaded) win::FreeLibrary(h);
        WindowsTest::TearDown();
    }
    std::vector<win::HINSTANCE> loaded;
};

TEST_F(DriverResources, SettingsAndPaperFromModuleFiles) {
    std::vector<BuildResource> driver;
    const auto& table = paper_test::PaperTable();
    driver.push_back({ResName::number(258), ResName::number(1), table});
    AddStrings(driver, {{600, "%Varnock KT-9050K series%2285%2MB%64392%211%0%68%32767%32767%2%0"}, {601, "%"}});
    std::map<win::UINT, std::string> names;
    for (win::UINT id = 1000; id <= 1080; ++id) names[id] = id == 1031 ? "UserName" : "Key" + std::to_string(id);
    std::vector<BuildResource> language;
    AddStrings(language, names);

    // LoadSettingsSources takes no arguments, so both handles have to be in the startup state
    // before it runs.
    auto& st = morvexa::gModule.startup;
    st.gInstance = Plant("C:\\WINDOWS\\SYSTEM\\TESTDRV.DRV", "TESTDRV", driver);
    st.gLanguageLibrary = Plant("C:\\WINDOWS\\SYSTEM\\TESTLX.DLL", "TESTLX", language);
    loaded = {st.gInstance, st.gLanguageLibrary};

    const morvexa::SettingsSources src = morvexa::LoadSettingsSources();
    ASSERT_TRUE(src.hasModelRow);
    EXPECT_STREQ(src.modelRow.szModelName, "Varnock KT-9050K series");
    EXPECT_STREQ(src.KeyName(1001), "Key1001");
    EXPECT_STREQ(src.KeyName(1031), "UserName");
    ASSERT_TRUE(src.hasPaperMasks);
    EXPECT_EQ(src.paperMasks[0], 0xC1BF);
    // The capitals differ from the row's spelling, so the match must ignore case.
    EXPECT_TRUE(morvexa::IsModelInTable("VARNOCK KT-9050K SERIES"));

    plant("C:\\WINDOWS\\WIN.INI", "[Varnock KT-9050K series,LPT1]\r\nKey1001=4\r\nKey1000=34\r\n");
    // A writable array, because LoadPrinterSettings can replace the device name in place.
    char device[32] = "Varnock KT-9050K series";
    morvexa::PrivateDevMode dm;
    morvexa::LoadPrinterSettings(dm, device, "LPT1:", nullptr);
    EXPECT_EQ(+dm.dmCopies, 4);
    EXPECT_EQ(+dm.dmPaperSize, 34);
    // No memory key is planted, so this is the figure without one.
    EXPECT_EQ(+dm.wMemoryKb, 1645);

    morvexa::BandPaperRecord out{};
    dm.dmPaperSize = 9;
    ASSERT_TRUE(morvexa::FindPaperFormat(out, st.gInstance, dm, 9));
    EXPECT_EQ(+out.rec.cxPrintable, 4676);

    // A driver without its table finds no paper.
    EXPECT_FALSE(morvexa::FindPaperFormat(out, st.gLanguageLibrary, dm, 9));
    // The language module holds string blocks only, so the mask lookup has to fail as well. Just
    // the return value is checked, not the two words.
    win::WORD masks[2] = {1, 2};
    EXPECT_FALSE(morvexa::GetPaperMasks(st.gLanguageLibrary, masks));
}

}  // namespace
