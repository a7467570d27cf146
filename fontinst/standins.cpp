// Forms of the roads that adding, moving, editing, saving and the scalable
// typefaces will take, each with the signature its own routine keeps: they
// act on nothing and report that nothing was done, so the main dialog runs
// whole in the meantime.
#include "fontinst/standins.h"

#include "fontinst/fontlist.h"

namespace feldrano {

// To be replaced by the scalable typefaces.
INT16 InstallTypefaces(HWND) { return 0; }

}  // namespace feldrano
