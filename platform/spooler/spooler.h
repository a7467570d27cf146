// The 16-bit print spooler: the job interface that printer drivers write
// through, and the layer's control of where a job's bytes end up.
//
// A job is opened on an output name (a port such as "LPT1:", "FILE:", a DOS
// path, a network queue "\\SERVER\QUEUE" or "NUL"), cut into pages by
// StartSpoolPage/EndSpoolPage, and filled by WriteSpool. Nothing reaches the
// destination before CloseJob, which delivers the whole job at once (a file is
// written under a temporary name and renamed); DeleteJob delivers nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace win {

// A spool job handle: above 0, or one of the SP_ codes.
using HPJOB = INT;

constexpr INT SP_ERROR = -1;
constexpr INT SP_APPABORT = -2;
constexpr INT SP_USERABORT = -3;
constexpr INT SP_OUTOFDISK = -4;
constexpr INT SP_OUTOFMEMORY = -5;

HPJOB OpenJob(LPCSTR lpOutput, LPCSTR lpTitle, HDC hdc);
INT StartSpoolPage(HPJOB hJob);
INT EndSpoolPage(HPJOB hJob);
// Returns cch, or exactly what an injected failure says (a short count, 0 or an SP_ code).
INT WriteSpool(HPJOB hJob, LPCSTR lpData, WORD cch);
INT CloseJob(HPJOB hJob);
INT DeleteJob(HPJOB hJob, INT nDummy);

}  // namespace win

// The layer's side: inspection of jobs, destinations and failure injection for tests.
namespace win::spool {

enum class JobState { open, closed, deleted };

enum class DestKind {
    port,     // LPT1-LPT4, COM1-COM4: the port's capture directory (or an attached printer)
    file,     // FILE: (the path asked of the user) or a DOS path named as the output
    network,  // \\SERVER\QUEUE: a capture directory per queue
    null,     // NUL: counted and dropped
};

struct Page {
    std::vector<BYTE> bytes;
};

struct JobRecord {
    HPJOB handle = 0;
    std::string output;  // as given to OpenJob
    std::string title;   // the title bytes
    HDC hdc = 0;
    DestKind kind = DestKind::port;
    std::string dest;       // canonical port name ("LPT1"), DOS path or queue name
    std::string host_path;  // the file the job was delivered to (closed jobs written to a file)
    std::vector<Page> pages;
    bool page_open = false;
    JobState state = JobState::open;
    std::uint64_t bytes_written = 0;  // bytes accepted by WriteSpool
    int sequence = 0;                 // capture sequence number on its destination (closed jobs)
    std::uint64_t close_order = 0;    // 1, 2, ... in CloseJob order over the run (0 until closed)
};

// Every job of this run in OpenJob order, open, closed and deleted alike.
const std::vector<JobRecord>& Jobs();
const JobRecord* FindJob(HPJOB job);
// The bytes of a job as delivered: its pages concatenated.
std::vector<BYTE> JobBytes(const JobRecord& job);

// Closed jobs delivered to a port, queue or path (case-blind, ':' optional), in CloseJob order.
std::vector<const JobRecord*> DeliveredJobs(const std::string& dest);

// Jobs still open; a test that leaves one open has leaked it.
std::vector<const JobRecord*> OpenJobs();
// A one-line-per-job description of the open jobs ("" when none): for failure messages.
std::string DescribeOpenJobs();

// True while a job is open on the port (OpenComm answers IE_OPEN then).
bool PortSpoolBusy(const std::string& port);

// The host directory that holds a port's or queue's captures: one file per job,
// JOBnnnnn.PRN with a sequence number, in <windows>\SPOOL\CAP_LPT1 (port names
// are DOS devices, so no directory bears one) or <windows>\SPOOL\NET\<queue>
// (the queue name with every byte but letters, digits, '-' and '_' made '_').
std::string CaptureDirectory(const std::string& dest);

// Bytes dropped by NUL jobs since the last reset.
std::uint64_t NullBytes();

// ---- Failure injection (cleared by the layer reset) ----
void FailOpenJob(INT code);  // the next OpenJob returns code (an SP_ value)
enum class Op { start_page, end_page, close };
void FailNext(Op op, INT code);  // the next call of op returns code and changes nothing
// The k-th WriteSpool of the run (1-based, counting every job) returns `result`
// (a count below cch: that many bytes are taken; 0 or negative: none).
void FailWrite(int k, INT result);
// The disk fills after this many more bytes of file output: the WriteSpool that
// would pass the mark returns SP_OUTOFDISK and takes nothing.
void DiskFullAfter(std::uint64_t bytes);

// ---- A printer on a port, in place of the capture file ----
// Called at CloseJob with the whole job. Replaces the capture for that port.
using PrinterSink = std::function<void(const JobRecord& job, const std::vector<BYTE>& bytes)>;
void AttachPrinter(const std::string& port, PrinterSink sink);
void DetachPrinter(const std::string& port);

}  // namespace win::spool
