// The 16-bit print spooler. A job is kept whole until CloseJob delivers it:
// to the port's capture directory in the Windows tree (one file per job), to
// a printer attached to the port, to a file named by the user or the output
// name, to a network queue's capture directory, or to nowhere (NUL). A file is
// written under a temporary name and renamed, so a job that is deleted or
// fails leaves nothing behind.
#include "platform/spooler/spooler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "platform/kernel/diag.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "platform/user/internal.h"
#include "platform/user/layer.h"

namespace fs = std::filesystem;

namespace win::spool {

namespace {

// Each job lives as a JobRecord in one shared SpoolState: OpenJob classifies the output name and
// appends the record, StartSpoolPage and WriteSpool grow its pages in memory, and CloseJob passes
// it to deliver, which picks the destination. Records stay in the list after closing or deletion,
// so the inspection calls can still read finished jobs until a layer reset clears them. WriteSpool
// takes bytes only while a page is open. Injected failures sit in the same state and pre-empt the
// normal work of the calls they are aimed at. Port busy flags are recomputed from the job list
// after each open, close or delete.
struct Injection {
    std::optional<INT> open_job;
    // One pending code per operation: a second FailNext for the same op replaces the first.
    std::map<Op, INT> next;
    std::map<int, INT> writes;  // k-th WriteSpool -> result
    // Empty means no limit; zero means that the next non-empty write fails.
    std::optional<std::uint64_t> disk_left;
};

struct SpoolState {
    std::vector<JobRecord> jobs;
    HPJOB next_handle = 1;
    int write_calls = 0;
    std::uint64_t closes = 0;
    std::uint64_t null_bytes = 0;
    Injection inject;
    std::map<std::string, PrinterSink> printers;  // by port name
};

// A function-local static is built on first use, so code that runs during static initialisation
// can reach it too.
SpoolState& SP() {
    static SpoolState s;
    return s;
}

std::string upper(const std::string& s) { return dospath::upper(s); }

// "lpt1:", "LPT1" -> "LPT1" for the ports the spooler knows; "" otherwise.
std::string port_of(const std::string& name) {
    std::string s = upper(name);
    if (!s.empty() && s.back() == ':') s.pop_back();
    // The digit test limits the ports to 1 to 4: "LPT5" or "COM0" gives "" and is then judged as
    // some other kind of output.
    if (s.size() == 4 && (s.compare(0, 3, "LPT") == 0 || s.compare(0, 3, "COM") == 0) && s[3] >= '1' && s[3] <= '4')
        return s;
    return {};
}

bool is_network(const std::string& s) {
    return s.size() > 2 && (s[0] == '\\' || s[0] == '/') && (s[1] == '\\' || s[1] == '/');
}

// A queue name as one directory name: letters, digits, '-' and '_' stay (upper
// case), every other byte, the separators included, becomes '_'.
std::string queue_dir_name(const std::string& q) {
    // For example "\\srv\Laser 1" loses its leading separators and becomes "SRV_LASER_1".
    std::string s = q;
    std::size_t start = s.find_first_not_of("\\/");
    s = start == std::string::npos ? std::string() : s.substr(start);
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        // The 0x80 test keeps the result independent of the locale, in which isalnum may accept
        // high bytes.
        c = (std::isalnum(u) && u < 0x80) || c == '-' || c == '_' ? static_cast<char>(std::toupper(u)) : '_';
    }
    // A leading '_' gives an empty name something to stand on and turns a device name into one a
    // directory may have.
    if (s.empty() || dospath::is_device_name(s)) s = "_" + s;
    return s;
}

// Port names are DOS device names, which no directory may have: the capture
// of LPT1 lies in SPOOL\CAP_LPT1, a queue's in SPOOL\NET\<queue>.
std::string capture_dos_dir(const JobRecord& j) {
    std::string base = tree::windows_dir() + "\\SPOOL\\";
    if (j.kind == DestKind::network) return base + "NET\\" + queue_dir_name(j.dest);
    return base + "CAP_" + j.dest;
}

// The pointer goes into the jobs vector, so it holds only until OpenJob appends another record or
// a reset clears the list.
JobRecord* find(HPJOB h) {
    for (auto& j : SP().jobs)
        if (j.handle == h) return &j;
    return nullptr;
}

// The gate for every call that changes a job: unknown, closed and deleted handles all give null,
// which the callers answer with SP_ERROR.
JobRecord* open_job(HPJOB h) {
    JobRecord* j = find(h);
    return j && j->state == JobState::open ? j : nullptr;
}

// Consumes the pending code, so it strikes once. Callers look up the job first, so a call with a
// bad handle leaves the injection waiting.
bool take_injected(Op op, INT* code) {
    auto& n = SP().inject.next;
    auto it = n.find(op);
    if (it == n.end()) return false;
    *code = it->second;
    n.erase(it);
    return true;
}

// Scans all jobs instead of clearing the flag, because two jobs may be open on one port and
// closing one must leave it busy. Call it after the job's state has changed; an empty name, passed
// for jobs that are not on a port, does nothing.
void update_busy(const std::string& port) {
    if (port.empty()) return;
    bool busy = false;
    for (auto& j : SP().jobs)
        if (j.state == JobState::open && j.kind == DestKind::port && j.dest == port) busy = true;
    user::detail::SetPortSpoolBusy(port, busy);
}

// Takes the highest number present plus one, not the file count, so gaps are harmless:
// JOB00001.PRN and JOB00007.PRN give 8. A directory that is empty or cannot be opened gives 1.
int next_sequence(const fs::path& dir) {
    int best = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        std::string n = upper(e.path().filename().string());
        // Twelve characters are "JOB", five digits and ".PRN"; temporary files with their longer
        // names are passed over.
        if (n.size() == 12 && n.compare(0, 3, "JOB") == 0 && n.compare(8, 4, ".PRN") == 0) {
            int k = std::atoi(n.substr(3, 5).c_str());
            best = std::max(best, k);
        }
    }
    return best + 1;
}

// Writes bytes to `target` through a temporary name in the same directory.
INT write_file(const fs::path& target, char drive, const std::vector<BYTE>& bytes) {
    // The drive may grant less than was asked, and a partial grant has to go back: with 5000 bytes
    // wanted and 3000 granted, the 3000 are returned before the job fails.
    std::uint64_t granted = tree::take_drive_space(drive, bytes.size());
    if (granted < bytes.size()) {
        tree::give_drive_space(drive, granted);
        return SP_OUTOFDISK;
    }
    fs::path tmp = target;
    tmp += ".~sp";
    {
        // The inner block ends the stream's life before the rename, so the file is flushed and
        // closed when it takes its final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.good()) {
            out.close();
            std::error_code ec;
            fs::remove(tmp, ec);
            tree::give_drive_space(drive, granted);
            return SP_ERROR;
        }
    }
    std::error_code ec;
    // The old size must be read before the rename replaces the file. Its space is returned only
    // after success, so overwriting 300 bytes with 500 costs the drive 200 in the end.
    std::uintmax_t old = fs::exists(target, ec) ? fs::file_size(target, ec) : 0;
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        tree::give_drive_space(drive, granted);
        return SP_ERROR;
    }
    if (old) tree::give_drive_space(drive, old);
    return 1;
}

// Returns a value above 0 on success, which CloseJob uses to choose between closed and deleted.
// Only a job written to a file gets a host_path; NUL jobs and those taken by a printer leave it
// empty.
INT deliver(JobRecord& j) {
    std::vector<BYTE> bytes = JobBytes(j);
    if (j.kind == DestKind::null) {
        SP().null_bytes += bytes.size();
        return 1;
    }
    if (j.kind == DestKind::port) {
        // The printer is looked up at delivery, so one attached after OpenJob still receives the
        // job, and one detached before CloseJob does not.
        auto it = SP().printers.find(j.dest);
        if (it != SP().printers.end()) {
            it->second(j, bytes);
            return 1;
        }
    }
    if (!tree::exists()) {
        diag_note("spooler: no Windows tree to deliver job " + std::to_string(j.handle) + " to");
        return SP_ERROR;
    }
    std::string dos;
    if (j.kind == DestKind::file) {
        dos = j.dest;
    } else {
        std::string dir = capture_dos_dir(j);
        // The directory has to exist before next_sequence scans it and write_file creates the
        // temporary file in it.
        if (!tree::make_directories(dir)) return SP_ERROR;
        dospath::Resolved rd = dospath::resolve(dir);
        if (rd.error) return SP_ERROR;
        j.sequence = next_sequence(rd.host);
        char name[32];
        std::snprintf(name, sizeof name, "\\JOB%05d.PRN", j.sequence);
        dos = dir + name;
    }
    dospath::Resolved r = dospath::resolve(dos);
    if (r.error || r.is_dir) return SP_ERROR;
    INT rc = write_file(r.host, r.drive, bytes);
    if (rc > 0) j.host_path = r.host.string();
    return rc;
}

void reset_spooler() {
    auto& s = SP();
    // The busy flags live outside SpoolState, so they are cleared while the job list still tells
    // which ports are in use.
    for (auto& j : s.jobs)
        if (j.state == JobState::open && j.kind == DestKind::port) user::detail::SetPortSpoolBusy(j.dest, false);
    // Moved out first, so the sinks are destroyed on return, when the fresh state is already in
    // place.
    auto printers = std::move(s.printers);
    s = SpoolState{};
    (void)printers;  // attached printers belong to the run that attached them
}

ResetRegistration reg(&reset_spooler);

// A job that is neither closed nor deleted when a test ends has leaked.
std::string open_jobs_check() { return DescribeOpenJobs(); }
EndCheckRegistration end_check(&open_jobs_check);

}  // namespace

const std::vector<JobRecord>& Jobs() { return SP().jobs; }

const JobRecord* FindJob(HPJOB job) { return find(job); }

std::vector<BYTE> JobBytes(const JobRecord& job) {
    std::vector<BYTE> out;
    for (auto& p : job.pages) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

std::vector<const JobRecord*> DeliveredJobs(const std::string& dest) {
    std::string want = port_of(dest);
    // Queue names are compared in their directory form on both sides, so "//srv/q" finds jobs
    // opened on "\\SRV\Q". A file is matched by its resolved DOS path, not by the name first given
    // to OpenJob.
    if (want.empty()) want = is_network(dest) ? queue_dir_name(dest) : upper(dest);
    std::vector<const JobRecord*> closed;
    for (auto& j : SP().jobs) {
        if (j.state != JobState::closed) continue;
        std::string have = j.kind == DestKind::network ? queue_dir_name(j.dest) : upper(j.dest);
        if (have == want) closed.push_back(&j);
    }
    // The list is in OpenJob order, and jobs may close in another. The pointers returned go into
    // that list and end with the next OpenJob.
    std::sort(closed.begin(), closed.end(), [](auto* a, auto* b) { return a->close_order < b->close_order; });
    return closed;
}

std::vector<const JobRecord*> OpenJobs() {
    std::vector<const JobRecord*> out;
    for (auto& j : SP().jobs)
        if (j.state == JobState::open) out.push_back(&j);
    return out;
}

std::string DescribeOpenJobs() {
    std::string out;
    for (const JobRecord* j : OpenJobs())
        out += "spool job " + std::to_string(j->handle) + " on \"" + j->output + "\" (\"" + j->title + "\", " +
               std::to_string(j->pages.size()) + " pages, " + std::to_string(j->bytes_written) +
               " bytes) was neither closed nor deleted\n";
    return out;
}

bool PortSpoolBusy(const std::string& port) {
    std::string p = port_of(port);
    for (auto& j : SP().jobs)
        if (j.state == JobState::open && j.kind == DestKind::port && j.dest == p) return true;
    return false;
}

std::string CaptureDirectory(const std::string& dest) {
    if (!tree::exists()) return {};
    // A throwaway record lets capture_dos_dir build the path exactly as it does for a delivery.
    // Nothing is created here, so the directory may not exist yet.
    JobRecord probe;
    std::string p = port_of(dest);
    if (!p.empty()) {
        probe.kind = DestKind::port;
        probe.dest = p;
    } else if (is_network(dest)) {
        probe.kind = DestKind::network;
        probe.dest = dest;
    } else {
        return {};
    }
    dospath::Resolved r = dospath::resolve(capture_dos_dir(probe));
    return r.error ? std::string() : r.host.string();
}

std::uint64_t NullBytes() { return SP().null_bytes; }

void FailOpenJob(INT code) { SP().inject.open_job = code; }
void FailNext(Op op, INT code) { SP().inject.next[op] = code; }
// The key is an absolute call number: after 3 counted calls, k = 2 is stored under 5 and strikes
// the second call from now.
void FailWrite(int k, INT result) { SP().inject.writes[SP().write_calls + k] = result; }
void DiskFullAfter(std::uint64_t bytes) { SP().inject.disk_left = bytes; }

void AttachPrinter(const std::string& port, PrinterSink sink) { SP().printers[port_of(port)] = std::move(sink); }
void DetachPrinter(const std::string& port) { SP().printers.erase(port_of(port)); }

}  // namespace win::spool

namespace win {

using namespace spool;

// Tests for a port first, then NUL, a queue and last a file. The order matters: "LPT1:" has a
// colon and a queue name has backslashes, so either would pass the path test. The record is built
// locally and gets its handle after all checks, so a refused open adds nothing to the job list.
HPJOB OpenJob(LPCSTR lpOutput, LPCSTR lpTitle, HDC hdc) {
    auto& s = SP();
    if (s.inject.open_job) {
        INT code = *s.inject.open_job;
        s.inject.open_job.reset();
        return code;
    }
    if (!lpOutput) return SP_ERROR;
    JobRecord j;
    j.output = lpOutput;
    j.title = lpTitle ? lpTitle : "";
    j.hdc = hdc;
    std::string out = lpOutput;
    std::string up = upper(out);
    std::string bare = !up.empty() && up.back() == ':' ? up.substr(0, up.size() - 1) : up;
    if (std::string p = port_of(out); !p.empty()) {
        j.kind = DestKind::port;
        j.dest = p;
    } else if (bare == "NUL") {
        j.kind = DestKind::null;
        j.dest = "NUL";
    } else if (is_network(out)) {
        j.kind = DestKind::network;
        j.dest = out;
    } else {
        std::string path;
        if (bare == "FILE") {
            // The user names the file; the answer is a DOS path like any other,
            // so it stays inside the tree.
            INT a = user::AskUser(user::PromptKind::file_name, 0, "Output File Name:", "Print To File", 0, 0, &path);
            if (a != IDOK || path.empty()) return SP_USERABORT;
        } else if (out.find_first_of("\\:.") != std::string::npos) {
            path = out;
        } else {
            return SP_ERROR;
        }
        dospath::Resolved r = dospath::resolve(path);
        if (r.error || r.is_dir || r.parts.empty()) return SP_ERROR;
        j.kind = DestKind::file;
        j.dest = r.dos;
    }
    // Handles must stay above 0, since callers read negative results as SP_ codes.
    if (s.next_handle <= 0) s.next_handle = 1;
    j.handle = s.next_handle++;
    s.jobs.push_back(std::move(j));
    update_busy(s.jobs.back().kind == DestKind::port ? s.jobs.back().dest : std::string());
    return s.jobs.back().handle;
}

INT StartSpoolPage(HPJOB hJob) {
    JobRecord* j = open_job(hJob);
    if (!j) return SP_ERROR;
    INT code;
    if (take_injected(Op::start_page, &code)) return code;
    // A page start while one is open begins the next page: the bytes keep their order.
    j->pages.push_back(Page{});
    j->page_open = true;
    return 1;
}

INT EndSpoolPage(HPJOB hJob) {
    JobRecord* j = open_job(hJob);
    if (!j) return SP_ERROR;
    INT code;
    if (take_injected(Op::end_page, &code)) return code;
    j->page_open = false;
    return 1;
}

INT WriteSpool(HPJOB hJob, LPCSTR lpData, WORD cch) {
    auto& s = SP();
    JobRecord* j = open_job(hJob);
    if (!j) return SP_ERROR;
    // Counted before the page check, so a write outside a page still uses up a number that
    // FailWrite counts by.
    int call = ++s.write_calls;
    if (!j->page_open) {
        diag_note("WriteSpool on job " + std::to_string(hJob) + " outside a page");
        return SP_ERROR;
    }
    if (auto it = s.inject.writes.find(call); it != s.inject.writes.end()) {
        INT r = it->second;
        s.inject.writes.erase(it);
        // Only a short count stores data: with cch 100, a result of 40 keeps the first 40 bytes. A
        // result of cch or more is returned without storing any.
        if (r > 0 && r < static_cast<INT>(cch)) {
            auto& p = j->pages.back().bytes;
            p.insert(p.end(), lpData, lpData + r);
            j->bytes_written += static_cast<std::uint64_t>(r);
        }
        return r;
    }
    if (cch == 0) return 0;
    if (!lpData) return SP_ERROR;
    if (s.inject.disk_left && j->kind != DestKind::null) {
        // A write is taken whole or not at all: with 100 left, 60 bytes leave 40, a further 60
        // fail and leave the 40, and a later 40 still fit. NUL jobs do not count.
        if (*s.inject.disk_left < cch) return SP_OUTOFDISK;
        *s.inject.disk_left -= cch;
    }
    auto& p = j->pages.back().bytes;
    p.insert(p.end(), lpData, lpData + cch);
    j->bytes_written += cch;
    return static_cast<INT>(cch);
}

INT CloseJob(HPJOB hJob) {
    JobRecord* j = open_job(hJob);
    if (!j) return SP_ERROR;
    INT code;
    // An injected failure returns before any change, so the job stays open and can be closed again
    // or deleted.
    if (take_injected(Op::close, &code)) return code;
    j->page_open = false;
    // The job still counts as open during delivery, so its port stays busy while an attached
    // printer runs.
    INT rc = deliver(*j);
    // A job that could not be delivered is gone, as DeleteJob leaves it.
    j->state = rc > 0 ? JobState::closed : JobState::deleted;
    if (rc > 0) j->close_order = ++SP().closes;
    update_busy(j->kind == DestKind::port ? j->dest : std::string());
    return rc;
}

// Only the state changes; the record and its pages remain for inspection, and a second delete
// gives SP_ERROR.
INT DeleteJob(HPJOB hJob, INT) {
    JobRecord* j = open_job(hJob);
    if (!j) return SP_ERROR;
    j->state = JobState::deleted;
    j->page_open = false;
    update_busy(j->kind == DestKind::port ? j->dest : std::string());
    return 1;
}

}  // namespace win
