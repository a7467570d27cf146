// The spool job: opening and closing it, spool pages, the PJL job header and
// the PCL page set-up in front of every page, page ends and the end of the
// job. Everything goes through the output stream (stream.h); the page header
// is pulled in by PutBytes itself (SendPageHeader, jobhooks.h).
#pragma once

#include <cstdint>

#include "driver/core/pdevice.h"

namespace morvexa {

// Copy counts the printer command takes (three digits).
std::int16_t ClampCopies(std::int32_t copies);

// 1 to 4 when the name ends in a digit 1 to 4 followed by ":", else 0.
std::int16_t IsNumberedPort(const char* name);

// PDEVICE.job.szJobName for a document: '"', at most 134 characters of the
// name with '"' made "'" and every byte below 20h a blank, '"' CR LF. The
// PJL JOB and EOJ lines carry it, so the name cannot end them early.
void MakeJobName(const char* document, char* out /* kJobNameSize */);
// The title of a job split off in mid-document (poster tiles): the quoted
// name without its CR LF, at most `size` - 1 characters.
void MakeSplitJobTitle(const PDEVICE* pdev, char* out, int size);

std::int16_t BeginSpoolJob(const char* output, const char* document, PDEVICE* pdev);
std::int16_t BeginSpoolPage(PDEVICE* pdev);
std::int16_t SendResolution(PDEVICE* pdev);
std::int16_t ResetPageState(PDEVICE* pdev, std::int16_t resetOnly);
// mode 0 ends a page, 1 the job.
std::int16_t EndPageOrJob(PDEVICE* pdev, std::int16_t mode);
void FinishSpoolJob(PDEVICE* pdev);
void CancelSpoolJob(PDEVICE* pdev);
// Ends an open job on a failure or an abort: the end of the job while the
// stream works, then the spool job is deleted; job handle and status 0.
void EndJobState(PDEVICE* pdev);
// 1 on a landscape page with 1, 2 or 4 pages per sheet.
std::int16_t IsLandscapeFitMode(const PDEVICE* pdev);

// The driver's one-document rule: the context whose STARTDOC holds it.
bool DocumentOpen();
void TakeDocument(PDEVICE* pdev);
// Only the owner releases it.
void ReleaseDocument(PDEVICE* pdev);
// DISABLE of a context in mid-job: the job is cancelled as ABORTDOC does.
void AbandonJobOf(PDEVICE* pdev);
// RESETDEVICE: the document moves to the new context.
void MoveDocument(PDEVICE* from, PDEVICE* to);

}  // namespace morvexa
