// Stand-ins with the real signatures of routines later parts of the driver
// own (see standins.h). Each does the least its callers rely on; the part
// named above each group replaces it and deletes it here.
#include "driver/core/standins.h"

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/fonts/fontdata.h"
#include "driver/fonts/physfont.h"
#include "platform/kernel/memory.h"

namespace morvexa {

// ---- administrator lock: replaced by the lock dialog's part ----

std::int16_t LoadAdminLock() {
    gModule.adminLock.gLockFlags = 0;
    gModule.adminLock.bLockLoaded = 1;
    return 0;
}

}  // namespace morvexa
