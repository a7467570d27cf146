// The device page as a bare page (pages.h): the conventions every page
// shares and no controls of its own yet. The device page's own file
// replaces this one.
#include "driver/ui/pages.h"

namespace morvexa {

using namespace win;

BOOL16 CHILDPROC3(HWND page, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    return BarePageProc(page, 3, msg, wParam, lParam);
}

}  // namespace morvexa
