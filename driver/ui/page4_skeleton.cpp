// The duplex page as a bare page (pages.h): the conventions every page
// shares and no controls of its own yet. The duplex page's own file
// replaces this one.
#include "driver/ui/pages.h"

namespace morvexa {

using namespace win;

BOOL16 CHILDPROC4(HWND page, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    return BarePageProc(page, 4, msg, wParam, lParam);
}

}  // namespace morvexa
