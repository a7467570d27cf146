// The paper and duplex pages in the real hosts, through the driver's
// EXTDEVICEMODE and real input: what OK or Apply leaves in WIN.INI (3.1) or
// in the printer data (95), and the page-4 help on the sheet.
#include <string>
#include <vector>

#include "driver/ui/pages.h"
#include "tests/settings_ui/fixture.h"

namespace morvexa::test {
namespace {

using namespace win::user;

// A4, three copies with the driver's collated copies, landscape, then page 4:
// manual duplex by its picture, a margin of 5 mm.
void EditBothPages(bool win95) {
    ScriptSelect(Ctl(morvexlx::IDC_P1_PAPER), "A4 210 x 297 mm");
    ScriptType(Ctl(morvexlx::IDC_P1_COPIES), "3");
    ScriptClick(Ctl(morvexlx::IDC_P1_COLLATE));
    ScriptClick(Ctl(morvexlx::IDC_P1_LANDSCAPE));
    if (win95)
        ScriptSheetTab("", 3);
    else
        ScriptClick(Ctl(morvexlx::IDC_P1_TAB4));
    ScriptClick(Ctl(145));
    ScriptClick(Ctl(morvexlx::IDC_P4_MARGIN));
    ScriptType(Ctl(morvexlx::IDC_P4_MARGIN_WIDTH), "5");
}

TEST_F(SettingsUi31, PaperAndDuplexPagesEndInWinIni) {
    const SettingsRun run = Open([] {
        EditBothPages(false);
        ScriptClick(Ctl(morvexlx::IDC_P4_OK));
    });
    EXPECT_EQ(run.result, win::IDOK);
    EXPECT_EQ(run.record.dmPaperSize, 9);
    EXPECT_EQ(run.record.dmCopies, 3);
    EXPECT_EQ(run.record.dmOrientation, 2);
    EXPECT_EQ(run.record.wCopyHandling, 5) << "the driver's copies, collated, bit 2 on OK";
    EXPECT_EQ(run.record.bDuplex, 0x0B);
    EXPECT_EQ(run.record.bBinding, 2);
    EXPECT_EQ(run.record.wBindingOffset, 50);
    std::string lines;
    for (const auto& l : run.changedLines) lines += l + "\n";
    EXPECT_FALSE(run.changedLines.empty()) << "WIN.INI keeps the settings";
    EXPECT_NE(lines.find("=9"), std::string::npos) << lines;
    EXPECT_NE(lines.find("=3"), std::string::npos) << lines;
}

TEST_F(SettingsUi95, PaperAndDuplexPagesEndInThePrinterData) {
    const SettingsRun run = Open([] {
        EditBothPages(true);
        ScriptClick(Ctl(win::IDOK));
    });
    EXPECT_EQ(run.result, win::IDOK);
    ASSERT_TRUE(run.printerData.has_value());
    const PrivateDevMode& dm = *run.printerData;
    EXPECT_EQ(dm.dmPaperSize, 9);
    EXPECT_EQ(dm.dmCopies, 3);
    EXPECT_EQ(dm.dmOrientation, 2);
    EXPECT_EQ(dm.wCopyHandling, 5);
    EXPECT_EQ(dm.bDuplex, 0x0B);
    EXPECT_EQ(dm.wBindingOffset, 50);
}

TEST_F(SettingsUi95, TheDuplexPagesHelpIsContext155) {
    const std::size_t before = HelpCalls().size();
    const SettingsRun run = Open([] {
        ScriptSheetTab("", 3);
        ScriptClick(Ctl(win::IDHELP));  // the sheet's Help: PSN_HELP to the page
        ScriptClick(Ctl(win::IDCANCEL));
    });
    EXPECT_EQ(run.result, win::IDCANCEL);
    bool found = false;
    for (std::size_t i = before; i < HelpCalls().size(); ++i)
        if (HelpCalls()[i].data == 155) found = true;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace morvexa::test
