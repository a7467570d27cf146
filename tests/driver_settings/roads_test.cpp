// EXTDEVICEMODE's roads with the scripted user: the busy rule, OK and
// Cancel, the environment (3.1) and the printer data (95).
#include <vector>

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "driver/core/settings.h"
#include "driver/ui/settings_ui.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/spooler/printerdata.h"
#include "platform/user/layer.h"
#include "platform/dialog/layer.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "tests/driver_settings/fixture.h"

namespace morvexa::test {
namespace {

// The paper page's OK and Cancel of the Windows 3.1 frame, clicked.
void ClickFramesOk() { win::user::ScriptClick(win::user::Ctl(morvexlx::IDC_P1_OK)); }
// Both must be called before the entry that opens the dialog, because that entry does not return
// until the dialog closes.
void ClickFramesCancel() { win::user::ScriptClick(win::user::Ctl(morvexlx::IDC_P1_CANCEL)); }

// Device names received with WM_DEVMODECHANGE, in order. It is global because a window procedure
// cannot reach the fixture, so SetUp has to empty it for each test.
std::vector<std::string> g_changes;

win::LRESULT Listener(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == win::WM_DEVMODECHANGE) {
        // lParam points to the name of the changed device. The text is copied into a string here,
        // as the pointer is good only while the message is handled.
        g_changes.push_back(reinterpret_cast<const char*>(lp));
        return 0;
    }
    return win::DefWindowProc(hwnd, msg, wp, lp);
}

// A top-level window that counts WM_DEVMODECHANGE.
template <class Base>
class RoadsT : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        this->plant("C:\\WINDOWS\\WIN.INI", "[windows]\r\n");
        g_changes.clear();
        win::user::SetFailureHandler([](const std::string& r) { ADD_FAILURE() << r; });
        win::WNDCLASS wc{};
        wc.lpfnWndProc = Listener;
        wc.hInstance = 0x0101;
        wc.lpszClassName = "SettingsListener";
        ASSERT_NE(win::RegisterClass(&wc), 0);
        // No parent: a broadcast reaches top-level windows, so a child window would miss the
        // message.
        ASSERT_NE(win::CreateWindow("SettingsListener", "app", win::WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0x0101,
                                    nullptr),
                  0);
    }
    void TearDown() override {
        EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
        Base::TearDown();
    }
    // Reads the stored record directly, without EXTDEVICEMODE, which could rebuild it on the way.
    // If no record of full size is there, the result is all zero, so a check for 3 copies fails
    // and does not pass by accident.
    PrivateDevMode Environment() {
        PrivateDevMode dm{};
        BYTE bytes[kDevModeBytes] = {};
        if (GetDeviceEnvironment(kDevice, bytes, kDevModeBytes, "LPT1:") == kDevModeBytes) FromBytes(bytes, dm);
        return dm;
    }
};

using Roads = RoadsT<SettingsTest>;
using Roads95 = RoadsT<Settings95Test>;

TEST_F(Roads, ModeZeroOnlyRemembersThePort) {
    const std::string before = ini();
    // Mode 0 answers with the size of the whole record, 407 bytes, and needs no output buffer.
    EXPECT_EQ(EXTDEVICEMODE(0, 0, nullptr, kDevice, "COM2:", nullptr, nullptr, 0), 407);
    EXPECT_STREQ(gModule.settings.gCurrentPort, "COM2:");
    EXPECT_EQ(gModule.settings.gSettingsBusy, 0);
    EXPECT_EQ(ini(), before);
    BYTE probe[8];
    EXPECT_EQ(GetDeviceEnvironment(kDevice, probe, sizeof probe, "COM2:"), 0);
}

TEST_F(Roads, ACopyMayRunWhileThePromptIsOpenAnUpdateMayNot) {
    std::int16_t copy = 0, update = 0, busy = 0;
    // Runs while the prompt is open, playing another application that calls the driver. It must be
    // scripted before the Cancel click, which closes the dialog.
    win::user::ScriptCall("second application", [&] {
        PrivateDevMode dm{};
        busy = static_cast<std::int16_t>(gModule.settings.gSettingsBusy);
        copy = EXTDEVICEMODE(0, 0, &dm, kDevice, "LPT1:", nullptr, nullptr, DM_COPY);
        update = EXTDEVICEMODE(0, 0, &dm, kDevice, "LPT1:", nullptr, nullptr, DM_UPDATE);
    });
    ClickFramesCancel();
    EXPECT_EQ(EXTDEVICEMODE(0, 0, nullptr, kDevice, "LPT1:", nullptr, nullptr, DM_PROMPT), win::IDCANCEL);
    // The busy field holds the mode of the call under way. It lets the plain copy through and
    // makes the update return -1.
    EXPECT_EQ(busy, DM_PROMPT);
    EXPECT_EQ(copy, 1);
    EXPECT_EQ(update, -1);
    EXPECT_EQ(gModule.settings.gSettingsBusy, 0);
}

TEST_F(Roads, OkStoresWritesAndBroadcastsOnce) {
    PrivateDevMode in = Current();
    in.dmFields = DM_COPIES;
    in.dmCopies = 3;
    ClickFramesOk();
    PrivateDevMode out{};
    // OK has four effects, checked in turn: the caller's buffer, the environment, WIN.INI and a
    // single broadcast all carry the result of the merge.
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, kDevice, "LPT1:", &in, nullptr, DM_COPY | DM_MODIFY | DM_PROMPT | DM_UPDATE),
              win::IDOK);
    EXPECT_EQ(V(out.dmCopies), 3);
    EXPECT_EQ(V(Environment().dmCopies), 3);
    EXPECT_EQ(win::GetProfileInt("Varnock KT-9050K series,LPT1", "Copies", std::int16_t{0}), 3);
    EXPECT_EQ(g_changes, (std::vector<std::string>{kDevice}));
}

TEST_F(Roads, CancelCopiesTheStartingRecordAndWritesNothing) {
    const PrivateDevMode env = Current();  // the environment now holds the record
    // Taken after Current(), so that anything the first read stores is not blamed on the cancelled
    // call.
    const std::string before = ini();
    PrivateDevMode in = env;
    in.dmFields = DM_COPIES;
    in.dmCopies = 9;
    ClickFramesCancel();
    PrivateDevMode out{};
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, kDevice, "LPT1:", &in, nullptr, DM_COPY | DM_MODIFY | DM_PROMPT | DM_UPDATE),
              win::IDCANCEL);
    // On 3.1 Cancel hands back the record without the caller's 9 copies. The 95 test further down
    // expects the opposite.
    EXPECT_EQ(V(out.dmCopies), V(env.dmCopies));
    EXPECT_EQ(V(Environment().dmCopies), V(env.dmCopies));
    EXPECT_EQ(ini(), before);
    EXPECT_TRUE(g_changes.empty());
}

TEST_F(Roads, AQualityChosenInTheDialogSurvivesARestart) {
    // Writes straight into the open dialog's work block in place of clicking the quality control.
    // The OK click has to follow, as it is what saves the block.
    win::user::ScriptCall("the user picks draft", [] { gModule.settings.workBlock->current.dmPrintQuality = -1; });
    ClickFramesOk();
    EXPECT_EQ(DEVICEMODE(0, 0, kDevice, "LPT1:"), 1);
    EXPECT_EQ(win::GetProfileInt("Varnock KT-9050K series,LPT1", "PrintQuality", std::int16_t{0}), -1);
    // Dropping the environment entry imitates the restart: the next read can find the choice only
    // in WIN.INI.
    win::SetEnvironment("Varnock KT-9050K series,LPT1", nullptr, 0);
    const PrivateDevMode dm = Current();
    // The saved -1 comes back as the base quality, while dmPrintQuality itself reads -4.
    EXPECT_EQ(V(dm.wBaseQuality), -1);
    EXPECT_EQ(V(dm.dmPrintQuality), -4);
}

TEST_F(Roads, ABadEnvironmentIsRebuiltAndStored) {
    // 407 bytes have the right length but a senseless content; 100 bytes already fail by length.
    // Both must lead to a rebuilt record that is also stored.
    for (std::size_t size : {std::size_t{407}, std::size_t{100}}) {
        SCOPED_TRACE(size);
        std::vector<BYTE> junk(size, 0x5A);
        win::SetEnvironment("Varnock KT-9050K series,LPT1", junk.data(), static_cast<WORD>(size));
        const PrivateDevMode dm = Current();
        EXPECT_TRUE(IsValidDevMode(dm));
        EXPECT_STREQ(V(dm.dmDeviceName), kDevice);
        EXPECT_TRUE(IsValidDevMode(Environment()));
    }
    // Another device's valid record under this key.
    PrivateDevMode other = Current();
    // Everything but the name stays valid, so the name check alone has to reject this record.
    SetText(other.dmDeviceName, "Other printer");
    const DevModeBytes b = ToBytes(other);
    win::SetEnvironment("Varnock KT-9050K series,LPT1", b.data(), kDevModeBytes);
    EXPECT_STREQ(V(Current().dmDeviceName), kDevice);
}

TEST_F(Roads, NoMemoryForTheWorkBlock) {
    const std::string before = ini();
    win::memory_faults().global_alloc.fail_nth(1);
    PrivateDevMode out{};
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, kDevice, "LPT1:", nullptr, nullptr, DM_COPY | DM_UPDATE), -5);
    // The failing call must also release the busy mark, or later updates would be refused.
    EXPECT_EQ(gModule.settings.gSettingsBusy, 0);
    EXPECT_EQ(ini(), before);
}

// ---- Windows 95: the printer data ----

class Printer95 : public Roads95 {
protected:
    // The printer is added after the base has set up the fresh system; its data is where the 95
    // driver keeps the record.
    void SetUp() override {
        Roads95::SetUp();
        ASSERT_TRUE(win::spool::AddPrinter(kDevice, kDevice));
    }
    // Looks at the stored bytes without going through the driver. An absent entry and one of the
    // wrong size both give nullopt, so tests assert Saved() before using its value.
    std::optional<PrivateDevMode> Saved() {
        const auto bytes = win::spool::PrinterDataEntry(kDevice, win::INT_PD_DEFAULT_DEVMODE());
        if (!bytes || bytes->size() != kDevModeBytes) return std::nullopt;
        PrivateDevMode dm{};
        FromBytes(*bytes, dm);
        return dm;
    }
    void Save(const void* data, std::size_t size) {
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(win::DRVSETPRINTERDATA(kDevice, win::INT_PD_DEFAULT_DEVMODE(), win::REG_BINARY,
                                         static_cast<const BYTE*>(data), static_cast<win::DWORD>(size)),
                  0u);
    }
};

TEST_F(Printer95, ASavedRecordOfAnotherDeviceOrSizeIsRebuiltAndStored) {
    PrivateDevMode other = Current();
    // The 95 form is recognised by the name in its private part, so this change alone makes the
    // record another device's.
    SetText(other.szDeviceCopy, "Other model");
    other.dmCopies = 4;
    const DevModeBytes b = ToBytes(other);
    Save(b.data(), b.size());
    PrivateDevMode dm = Current();
    EXPECT_STREQ(V(dm.szDeviceCopy), kDevice);
    EXPECT_EQ(V(dm.dmCopies), 4) << "the public fields of the old record are merged";
    ASSERT_TRUE(Saved());
    EXPECT_TRUE(IsWindows95Form(*Saved()));
    EXPECT_STREQ(V(Saved()->szDeviceCopy), kDevice);
    win::DWORD type = 0, needed = 0;
    BYTE probe[kDevModeBytes];
    EXPECT_EQ(win::DRVGETPRINTERDATA(kDevice, win::INT_PD_DEFAULT_DEVMODE(), &type, probe, sizeof probe, &needed),
              0u);
    EXPECT_EQ(type, win::REG_BINARY);
    EXPECT_EQ(needed, kDevModeBytes);

    // Too short to be a record, so there is nothing to merge and the defaults must replace it.
    const std::vector<BYTE> small(100, 0x33);
    Save(small.data(), small.size());
    EXPECT_STREQ(V(Current().szDeviceCopy), kDevice);
    ASSERT_TRUE(Saved());
}

TEST_F(Printer95, AZeroUserPaperBecomesTheSmallestSize) {
    // The first read makes the driver store a record, which the test then spoils and saves back.
    PrivateDevMode dm = Current();
    ASSERT_TRUE(Saved());
    PrivateDevMode saved = *Saved();
    saved.wUserPaperWidth = 0;
    const DevModeBytes b = ToBytes(saved);
    Save(b.data(), b.size());
    dm = Current();
    // A width of 0 is replaced by 899, and length and unit are expected as 1480 and 0 along with
    // it.
    EXPECT_EQ(V(dm.wUserPaperWidth), 899);
    EXPECT_EQ(V(dm.wUserPaperLength), 1480);
    EXPECT_EQ(V(dm.wUserPaperUnit), 0);
}

TEST_F(Printer95, AnUpdateWithoutThePromptStoresTheStartingRecord) {
    PrivateDevMode in = Current();
    in.dmFields = DM_COPIES;
    in.dmCopies = 5;
    // Without DM_PROMPT no dialog opens, so no click is scripted, and the answer is still IDOK.
    EXPECT_EQ(EXTDEVICEMODE(0, 0, nullptr, kDevice, "LPT1:", &in, nullptr, DM_UPDATE | DM_MODIFY), win::IDOK);
    ASSERT_TRUE(Saved());
    EXPECT_EQ(V(Saved()->dmCopies), 5);
    EXPECT_EQ(V(Saved()->dmPrintQuality), -4);
    EXPECT_STREQ(V(Saved()->dmDeviceName), kDevice);
    // One entry for the whole test, so the plain copy made by Current() does not broadcast.
    EXPECT_EQ(g_changes, (std::vector<std::string>{kDevice}));
}

TEST_F(Printer95, PromptOkStoresCancelStoresTheCommittedRecord) {
    PrivateDevMode in = Current();
    in.dmFields = DM_COPIES;
    in.dmCopies = 6;
    // The 95 sheet has the standard IDOK and IDCANCEL buttons, not the paper page's own ones used
    // on 3.1.
    win::user::ScriptClick(win::user::Ctl(win::IDOK));
    PrivateDevMode out{};
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, kDevice, "LPT1:", &in, nullptr, DM_COPY | DM_MODIFY | DM_PROMPT | DM_UPDATE),
              win::IDOK);
    EXPECT_EQ(V(out.dmCopies), 6);
    EXPECT_EQ(V(Saved()->dmCopies), 6);
    win::user::ScriptClick(win::user::Ctl(win::IDCANCEL));
    in.dmCopies = 8;
    // DM_UPDATE is left out here. The caller sees its 8 copies, while the saved record keeps the 6
    // from the OK and no second broadcast follows.
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, kDevice, "LPT1:", &in, nullptr, DM_COPY | DM_MODIFY | DM_PROMPT), win::IDCANCEL);
    EXPECT_EQ(V(out.dmCopies), 8) << "Cancel copies out the starting record, the caller's merge in it";
    EXPECT_EQ(V(Saved()->dmCopies), 6);
    EXPECT_EQ(g_changes.size(), 1u);
}

TEST_F(Printer95, NoMemoryForEitherBlock) {
    PrivateDevMode out{};
    win::memory_faults().global_alloc.fail_nth(1);
    // The answer tells which block was missing: -5 for the first allocation, -1 for the second.
    // Although DM_UPDATE is set, neither call may store or broadcast anything.
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, kDevice, "LPT1:", nullptr, nullptr, DM_COPY | DM_UPDATE), -5);
    win::memory_faults().global_alloc.fail_nth(2);  // the sheet's own block
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, kDevice, "LPT1:", nullptr, nullptr, DM_COPY | DM_UPDATE), -1);
    EXPECT_EQ(gModule.settings.gSettingsBusy, 0);
    EXPECT_FALSE(Saved());
    EXPECT_TRUE(g_changes.empty());
}

TEST_F(Printer95, ThePrinterDataCannotBeReadOrWritten) {
    win::spool::FailGetPrinterData(win::ERROR_FILE_NOT_FOUND, 2);
    win::spool::FailSetPrinterData(win::ERROR_WRITE_FAULT, 1);
    // Current() itself expects success, so with reading and writing both failing the caller must
    // still get a complete record in the 95 form, though none is saved.
    const PrivateDevMode dm = Current();
    EXPECT_TRUE(IsWindows95Form(dm));
    EXPECT_STREQ(V(dm.dmDeviceName), kDevice);
    EXPECT_FALSE(Saved());
}

}  // namespace
}  // namespace morvexa::test
