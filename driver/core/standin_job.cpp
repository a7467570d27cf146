// Stand-in for the spool job's page header, with its real signature. The job
// code replaces this file.
#include "driver/core/jobhooks.h"

namespace morvexa {

void SendPageHeader(PDEVICE*) {}

}  // namespace morvexa
