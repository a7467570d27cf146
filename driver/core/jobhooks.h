// Routines of the spool job and of the copies file that the output stream
// calls. They belong to the job code (page set-up and PJL job header) and to
// the copies and manual-duplex file; until those land, standin_job.cpp holds
// definitions with the real signatures that do the least: no header bytes,
// and a copies-file failure that only closes nothing.
#pragma once

#include "driver/core/pdevice.h"

namespace morvexa {

// Writes the page set-up (once per job preceded by the PJL job header) through
// PutBytes. Called by PutBytes when bit 3 of PDEVICE.bJobFlags is clear.
void SendPageHeader(PDEVICE* pdev);

// Tells the user that the copies file could not be written, then closes and
// deletes it. Called by FlushBytes after a short write to the file.
void ReportSpoolFileError(PDEVICE* pdev);

}  // namespace morvexa
