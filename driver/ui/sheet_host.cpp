// The Windows 95 host: the four pages on the system's property sheet of
// COMMCTRL.DLL, loaded at run time, either shown by the driver or handed one
// by one to a caller's AddPage callback (EXTDEVICEMODEPROPSHEET).
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/devmode_fns.h"
#include "driver/ui/pages.h"
#include "driver/ui/settings_ui.h"
#include "platform/commctrl/commctrl.h"
#include "platform/kernel/strings.h"
#include "platform/module/module.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace win;

namespace {

constexpr int kTitleChars = 44;
constexpr UINT16 kPageTitleStrings[kPageCount] = {22203, 22204, 22205, 22207};
constexpr face16::DLGPROC kPageProcs[kPageCount] = {CHILDPROC1, CHILDPROC2, CHILDPROC3, CHILDPROC4};

WORD PageTemplate(int index) {
    switch (index) {
        case 0:
            return GetSystemMetrics(SM_DBCSENABLED) != 0 ? morvexlx::DLG_PAGE1_95_DBCS : morvexlx::DLG_PAGE1_95;
        case 1: return morvexlx::DLG_PAGE2_95;
        case 2: return morvexlx::DLG_PAGE3_95;
        default: return morvexlx::DLG_PAGE4_95;
    }
}

// The release of the first page ends an AddPage road's sheet: the block
// lives until then, and goes with it exactly once (only the first page
// carries this callback, and the system releases each page once).
UINT16 ReleaseSheetBlock(HWND, UINT16 message, PROPSHEETPAGE* page) {
    if (message != PSPCB_RELEASE) return 1;
    if (page == nullptr || page->lParam == 0) return 0;
    auto* block = reinterpret_cast<SettingsWorkBlock95*>(page->lParam);
    page->lParam = 0;
    FinishPropertySheet(block, nullptr);
    return 0;
}

struct SheetPages {
    PROPSHEETPAGE records[kPageCount];
    char titles[kPageCount][kTitleChars + 1];
};

void BuildPageRecords(SettingsWorkBlock95* block, SheetPages& pages) {
    for (int i = 0; i < kPageCount; ++i) {
        lstrcpyn(pages.titles[i], LoadUiString(kPageTitleStrings[i], 0), kTitleChars + 1);
        PROPSHEETPAGE& p = pages.records[i];
        p = PROPSHEETPAGE{};
        p.dwSize = kPropSheetPageSize16;
        p.dwFlags = PSP_USETITLE | PSP_HASHELP;
        p.hInstance = block->languageInstance;
        p.pszTemplate = MAKEINTRESOURCE(PageTemplate(i));
        p.pszTitle = pages.titles[i];
        p.pfnDlgProc = kPageProcs[i];
        p.lParam = reinterpret_cast<LPARAM>(block);
    }
}

struct CommonControls {
    PropertySheetProc propertySheet = nullptr;
    CreatePropertySheetPageProc createPage = nullptr;
    DestroyPropertySheetPageProc destroyPage = nullptr;
};

// Loads COMMCTRL.DLL into the block and takes its entries; false when the
// library or one of the entries is missing.
bool LoadCommonControls(SettingsWorkBlock95* block, CommonControls& cc) {
    const HINSTANCE lib = LoadLibrary("COMMCTRL.DLL");
    if (lib < 32) return false;
    block->commctrlInstance = lib;
    cc.propertySheet = module::get_proc<INT16(const PROPSHEETHEADER*)>(lib, "PropertySheet", commctrl_sig::PropertySheet);
    cc.createPage = module::get_proc<HPROPSHEETPAGE(const PROPSHEETPAGE*)>(lib, "CreatePropertySheetPage",
                                                                        commctrl_sig::CreatePropertySheetPage);
    cc.destroyPage = module::get_proc<BOOL16(HPROPSHEETPAGE)>(lib, "DestroyPropertySheetPage",
                                                             commctrl_sig::DestroyPropertySheetPage);
    auto* init = module::get_proc<void()>(lib, MAKEINTRESOURCE(17), commctrl_sig::InitCommonControls);
    if (cc.propertySheet == nullptr || cc.createPage == nullptr || init == nullptr) return false;
    init();
    return true;
}

std::int16_t ShowSheet(SettingsWorkBlock95* block, HWND hWnd, const CommonControls& cc, const SheetPages& pages) {
    char caption[sizeof block->deviceName + 4 + kPortTextSize] = {};
    lstrcpy(caption, block->deviceName);
    if (block->road == 1) {
        lstrcat(caption, " on ");
        lstrcat(caption, block->tables.portText);
    }
    PROPSHEETHEADER header{};
    header.dwSize = kPropSheetHeaderSize16;
    header.dwFlags = PSH_PROPTITLE | PSH_USEICONID | PSH_PROPSHEETPAGE;
    header.hwndParent = hWnd;
    header.hInstance = block->languageInstance;
    header.pszIcon = MAKEINTRESOURCE(morvexlx::ICON_DRIVER);
    header.pszCaption = caption;
    header.nPages = kPageCount;
    header.nStartPage = 0;
    header.ppsp = pages.records;
    // What the sheet answers is not used: the pages' Apply says what
    // happened. A sheet that could not be made at all (a page template
    // missing or damaged) has no result, so nothing is stored.
    gModule.settings.frame = SettingsFrameState{};
    if (cc.propertySheet(&header) < 0) block->resultValid = 0;
    gModule.settings.frame = SettingsFrameState{};
    return FinishPropertySheet(block, block->profile);
}

// Hands the pages to the caller. The first page carries the release that
// finishes the block; once it is out, a failure leaves the finishing to it,
// so the block goes exactly once whatever the caller does with the pages.
std::int16_t HandOutPages(SettingsWorkBlock95* block, const CommonControls& cc, SheetPages& pages,
                          AddPageProc addPage, LPARAM lParam) {
    pages.records[0].dwFlags |= PSP_USECALLBACK;
    pages.records[0].pfnCallback = ReleaseSheetBlock;
    for (int i = 0; i < kPageCount; ++i) {
        const HPROPSHEETPAGE page = cc.createPage(&pages.records[i]);
        if (page == 0) {
            block->resultValid = 0;
            if (i == 0) return FinishPropertySheet(block, nullptr);
            return -1;
        }
        if (addPage(page, lParam)) continue;
        // Refused: the page is ours to destroy. The first one's release
        // finishes the block with no result.
        block->resultValid = 0;
        if (cc.destroyPage) cc.destroyPage(page);
        return -1;
    }
    return 1;
}

}  // namespace

std::int16_t RunPropertySheetPages(SettingsWorkBlock95* block, HWND hWnd, AddPageProc addPage, LPARAM lParam) {
    // 5
    block->working = block->starting;
    block->edited = &block->working;
    for (WORD& present : block->pagePresent) present = 1;
    block->committed = block->working;
    block->macroIdCount = -1;
    SheetPages pages{};
    BuildPageRecords(block, pages);
    block->edited->bAutoSource = 1;

    // 6
    CommonControls cc;
    if (!LoadCommonControls(block, cc)) {
        block->resultValid = 0;
        return FinishPropertySheet(block, block->profile);
    }
    block->edited->dmPrintQuality = static_cast<INT>(block->edited->wBaseQuality);

    // 7, 8
    if (addPage == nullptr) return ShowSheet(block, hWnd, cc, pages);
    return HandOutPages(block, cc, pages, addPage, lParam);
}

std::int16_t EXTDEVICEMODEPROPSHEET(HWND hWnd, HINSTANCE hDriver, const char* device, const char* port, DWORD /*reserved*/,
                                    AddPageProc addPage, LPARAM lParam) {
    lstrcpyn(gModule.settings.gCurrentPort, port != nullptr ? port : "", sizeof gModule.settings.gCurrentPort);
    return RunPropertySheet(hWnd, hDriver, nullptr, device, port, nullptr, nullptr, DM_UPDATE | DM_PROMPT, 1,
                            addPage, lParam);
}

}  // namespace morvexa
