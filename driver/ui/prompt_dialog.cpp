// The prompt dialogs of the job output: the re-insertion prompts of manual
// duplex and the generic prompt (an overlay being recorded, ...). They come
// while an application prints, often from behind its window or with the
// status program in front, so the box makes itself topmost and, without an
// owner, active.
#include <cstring>

#include "driver/core/copies.h"
#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/page_parts.h"
#include "driver/ui/toolkit.h"
#include "platform/dialog/dialog.h"
#include "platform/kernel/strings.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

namespace {

constexpr WORD kSystemModal = 0x8000;

// The status program's window is not taken as owner. The resulting 0 also tells DUPLEXFN to
// activate the box itself.
win::HWND PromptOwner() {
    const win::HWND active = win::GetActiveWindow();
    return active != 0 && IsStatusWindow(active) ? 0 : active;
}

// The record travels to DUPLEXFN by address; it may sit on the caller's stack because the call
// returns only once the box is closed.
std::int16_t RunPrompt(std::int16_t templateId, PromptRecord* record) {
    const std::int16_t answer =
        win::DialogBoxParam(gModule.startup.gLanguageLibrary, win::MAKEINTRESOURCE(templateId), record->hwndOwner,
                            &DUPLEXFN, reinterpret_cast<win::LPARAM>(record));
    // Everything but OK counts as Cancel, including the -1 of a box that could not be created.
    return answer == win::IDOK ? win::IDOK : win::IDCANCEL;
}

}  // namespace

// The comparison ignores case. If the class name cannot be read, the buffer stays empty and the
// window does not match.
bool IsStatusWindow(win::HWND hwnd) {
    char name[16] = "";
    win::GetClassName(hwnd, name, sizeof name);
    return win::lstrcmpi(name, "vkstatus") == 0;
}

std::int16_t ShowPromptDialog(PDEVICE* pdev, std::int16_t request) {
    PromptRecord record{static_cast<WORD>(request), PromptOwner(), 0, 0};
    return RunPrompt(PromptTemplateFor(pdev, request), &record);
}

// The caller supplies the caption and text ids, but any owner in its record is overwritten.
std::int16_t ShowPromptDialog(PDEVICE*, PromptRecord* record) {
    record->hwndOwner = PromptOwner();
    return RunPrompt(kPromptTemplateGeneric, record);
}

win::BOOL16 DUPLEXFN(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam) {
    win::BOOL16 answer = win::FALSE;
    // The shared look handling sees each message first; what it answers does not reach the switch.
    if (HandleDialogLook(dialog, msg, wParam, lParam, nullptr, &answer)) return answer;
    switch (msg) {
        case win::WM_INITDIALOG: {
            const auto* record = reinterpret_cast<const PromptRecord*>(lParam);
            win::SetWindowPos(dialog, win::HWND_TOPMOST, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
            // The top bit of wTemplate is the system-modal flag, so it is masked off before the
            // comparison. Other templates keep the texts of their resource.
            if ((record->wTemplate & ~kSystemModal) == static_cast<WORD>(kPromptTemplateGeneric)) {
                win::SetWindowText(dialog, LoadUiString(record->wCaption, 0));
                win::SetDlgItemText(dialog, morvexlx::IDC_PR_TEXT, LoadUiString(record->wText, 1));
            }
            if (record->hwndOwner == 0) win::SetActiveWindow(dialog);
            if (record->wTemplate & kSystemModal) win::SetSysModalWindow(dialog);
            CenterDialog(dialog);
            return win::TRUE;
        }
        case win::WM_COMMAND:
            if (wParam == win::IDOK || wParam == win::IDCANCEL) {
                // This value becomes the result of DialogBoxParam in RunPrompt.
                win::EndDialog(dialog, static_cast<std::int16_t>(wParam));
                return win::TRUE;
            }
            return win::FALSE;
        default: return win::FALSE;
    }
}

}  // namespace morvexa
