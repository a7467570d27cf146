// Stand-ins for the spool job's page header and the copies file's error
// report, with their real signatures. The job code replaces this file.
#include "driver/core/jobhooks.h"

namespace morvexa {

void SendPageHeader(PDEVICE*) {}

void ReportSpoolFileError(PDEVICE*) {}

}  // namespace morvexa
