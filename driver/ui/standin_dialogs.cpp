// Stand-ins for the settings pages, with the real signatures: the Windows 3.1
// frame (template 5101) and the pages of the Windows 95 sheet are asked of the
// user as one dialog prompt 5101, IDOK or IDCANCEL, with the records as the
// hosts leave them. The settings dialogs replace this file.
#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/settings_ui.h"
#include "platform/include/winres.h"
#include "platform/user/layer.h"

namespace morvexa {

namespace {

constexpr win::INT16 kSetupFrameTemplate = 5101;

std::int16_t AskSettings(win::HWND owner) {
    const std::int16_t answer =
        win::user::AskUser(win::user::PromptKind::dialog, owner, "", "", 0, kSetupFrameTemplate, nullptr);
    return answer == win::IDOK ? win::IDOK : win::IDCANCEL;
}

}  // namespace

std::int16_t RunSettingsDialog(win::HWND hWnd, win::HINSTANCE /*hDriver*/, SettingsWorkBlock31* block) {
    if (block == nullptr) return win::IDCANCEL;
    auto& st = gModule.settings;
    st.workBlock = block;
    if (gModule.adminLock.bLockLoaded == 0) LoadAdminLock();
    // The pages show the user's quality and hand it back in wBaseQuality.
    block->current.dmPrintQuality = block->current.wBaseQuality;
    const std::int16_t result = AskSettings(hWnd);
    block->current.wBaseQuality = block->current.dmPrintQuality;
    block->current.dmPrintQuality = -4;
    st.workBlock = nullptr;
    return result;
}

std::int16_t RunPropertySheetPages(SettingsWorkBlock95* block, win::HWND hWnd, AddPageProc /*addPage*/,
                                   win::LPARAM /*lParam*/) {
    block->working = block->starting;
    block->edited = &block->working;
    for (WORD& present : block->pagePresent) present = 1;
    block->committed = block->working;
    block->edited->bAutoSource = 1;
    block->edited->dmPrintQuality = block->edited->wBaseQuality;
    if (AskSettings(hWnd) == win::IDOK) {
        // OK applies the pages: the edited record becomes the committed one.
        block->applied = 1;
        block->edited->wBaseQuality = block->edited->dmPrintQuality;
        block->changedBits = 0;
        SyncIcmFields(*block->edited);
        block->committed = *block->edited;
        block->committed.dmPrintQuality = -4;
    }
    return FinishPropertySheet(block, block->profile);
}

}  // namespace morvexa
