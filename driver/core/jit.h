// Job-interval learning (MORVEXA.JIT) and the printer wake-up.
//
// The printer falls asleep after the time the PJL job header sets. Per output
// the driver keeps the gaps between jobs in MORVEXA.JIT and learns from them
// the sleep time of the next job header; and when an application sets its
// abort procedure after the printer has been idle for ten minutes or more, a
// tiny job (ESC E) wakes it up while the first page is rendered.
//
// MORVEXA.JIT, little-endian: u16 record count at 0, then JobIntervalRecord k
// at 2 + 118·k. The file comes from outside the driver's control (it is
// shared by every context and survives crashes), so nothing read from it is
// trusted: a name is compared within its 32 bytes, a gap count above 20 is
// taken as 20, and a count that runs past the end of the file makes the file
// unusable, which the next job end rewrites with one record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/pdevice.h"

namespace morvexa {

constexpr char kJitFileName[] = "MORVEXA.JIT";
constexpr int kJitMaxGaps = 20;
constexpr int kJitNameSize = 32;

#pragma pack(push, 1)
struct JobIntervalRecord {
    char szOutput[kJitNameSize];  // PDEVICE.job.szJobOutput, NUL-terminated, case-blind
    DWORD dwLastJob;              // end of the last job, seconds since 1970
    WORD wGaps;                   // gaps kept, 0 to 20
    DWORD dwGaps[kJitMaxGaps];    // seconds, oldest first
};
#pragma pack(pop)
static_assert(sizeof(JobIntervalRecord) == 118);
static_assert(offsetof(JobIntervalRecord, dwLastJob) == 32);
static_assert(offsetof(JobIntervalRecord, wGaps) == 36);
static_assert(offsetof(JobIntervalRecord, dwGaps) == 38);

constexpr std::int16_t kJitMeasure = 0;  // STARTDOC: measure the gap and learn
constexpr std::int16_t kJitRecord = 1;   // job end: record the job

// mode kJitMeasure: with a record for the job's output and no gap measured
// yet, measures the gap since the last job into PDEVICE.job.dwSecondsSinceJob
// and sets PDEVICE.mode.bSleepMinutes from it (a sleep time that is off, bit
// 7, is kept). mode kJitRecord: stamps the job's end into the output's record
// (creating it, or rewriting an unusable file), appends the measured gap, and
// clears PDEVICE.job.dwSecondsSinceJob.
void UpdateJobIntervalFile(PDEVICE* pdev, std::int16_t mode);

// The sleep minutes learnt from the record's gaps and the current gap
// PDEVICE.job.dwSecondsSinceJob (10 to 60).
BYTE LearnSleepTime(const JobIntervalRecord* record, const PDEVICE* pdev);

// 1 when WIN.INI [Devices] names this driver on PDEVICE.page.szOutput for
// PDEVICE.page.szDevice ("MORVEXA," + output, case-blind, read up to 200
// characters); else 0.
std::int16_t IsDeviceOnPort(const PDEVICE* pdev);

// "Tue,05 Mar 2024 09:07:03" of the layer's local time, in a module buffer
// (English names, no locale).
const char* DateTimeText();

// The wake-up marker of an output: "Varnock KT-9050K" and the port digit for
// LPT1 to LPT4, else the model name and the output name. It names the global
// atom that keeps two contexts from waking the printer together, and the
// 4-byte environment entry with the tick of the last job end or wake-up.
// Returns the name's length; the name is cut to size - 1.
int WakeUpMarkerName(const char* output, char* name, int size);

// SETABORTPROC: the warning beep and the wake-up job, by the flags of the
// tuning key AutoWakeUp (bit 1 beep, bit 2 wake even when the printer was
// busy lately, bit 3 network outputs and no status read, bit 7 without sleep
// learning). hdc is the application's context.
void CheckPrinterWakeUp(PDEVICE* pdev, win::HDC hdc);

// ENDDOC: the tick of the job's end under the marker of PDEVICE.job.szJobOutput.
void StampJobEnd(PDEVICE* pdev);

// How many times the wake-up reads a port register before it gives up on two
// reads that agree (a flapping line would otherwise hold it for ever).
constexpr int kMaxStableReads = 100;
// Reads port register `address` until two reads in a row agree on
// (value XOR flip) AND mask; that value, or -1 when none agreed.
std::int16_t ReadStablePort(WORD address, BYTE flip, BYTE mask);

}  // namespace morvexa
