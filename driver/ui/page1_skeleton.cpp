// The paper page as a bare page (pages.h): the conventions every page
// shares and no controls of its own yet. The paper page's own file
// replaces this one.
#include "driver/ui/pages.h"

namespace morvexa {

using namespace win;

// The page that replaces this one recomputes the poster maximum and refills
// its scaling list here.
void RefreshPosterChoices(HWND) {}

BOOL16 CHILDPROC1(HWND page, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    return BarePageProc(page, 1, msg, wParam, lParam);
}

}  // namespace morvexa
