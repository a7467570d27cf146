// Stand-in for the copies file's error report, with its real signature. The
// copies and manual-duplex file replaces this file.
#include "driver/core/jobhooks.h"

namespace morvexa {

void ReportSpoolFileError(PDEVICE*) {}

}  // namespace morvexa
