#include "driver/core/jit.h"

#include <cstring>

#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "driver/core/statuslink.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"
#include "platform/kernel/wsprintf.h"
#include "platform/parport/parport.h"

namespace morvexa {

namespace {

constexpr char kModelName[] = "Varnock KT-9050K";
constexpr char kDriverModule[] = "MORVEXA";
constexpr WORD kRecordSize = sizeof(JobIntervalRecord);
constexpr DWORD kLongGap = 3600;     // an hour: the printer surely slept
constexpr DWORD kShortGap = 600;     // ten minutes
constexpr DWORD kWakeUpIdleMs = 600000;

constexpr DWORD RecordOffset(DWORD k) { return 2 + kRecordSize * k; }

// What a record's bytes mean, whatever the file held.
void SanitizeRecord(JobIntervalRecord& r) {
    if (r.wGaps > kJitMaxGaps) r.wGaps = kJitMaxGaps;
}

// The name as it is stored: the job's output, at most 31 characters.
void StoredName(const PDEVICE* pdev, char (&name)[kJitNameSize]) {
    std::memset(name, 0, sizeof name);
    win::lstrcpyn(name, pdev->job.szJobOutput, kJitNameSize);
}

// Case-blind, and never beyond the record's 32 bytes: a name without its NUL
// is 32 characters long and matches no stored name.
bool NameMatches(const JobIntervalRecord& r, const char* name) {
    char stored[kJitNameSize + 1];
    std::memcpy(stored, r.szOutput, kJitNameSize);
    stored[kJitNameSize] = '\0';
    return win::lstrcmpi(stored, name) == 0;
}

bool ReadAt(HFILE f, DWORD offset, void* p, WORD n) {
    if (win::_llseek(f, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) return false;
    return win::_lread(f, p, n) == n;
}

void WriteAt(HFILE f, DWORD offset, const void* p, WORD n) {
    if (win::_llseek(f, static_cast<LONG>(offset), 0) == static_cast<LONG>(offset)) win::_lwrite(f, p, n);
}

void NewRecord(const PDEVICE* pdev, LONG now, JobIntervalRecord& r) {
    std::memset(&r, 0, sizeof r);
    StoredName(pdev, r.szOutput);
    r.dwLastJob = static_cast<DWORD>(now);
}

// Count 1 and one record from offset 0; whatever followed is cut off.
void RewriteWithOneRecord(HFILE f, const JobIntervalRecord& r) {
    BYTE bytes[2 + kRecordSize];
    bytes[0] = 1;
    bytes[1] = 0;
    std::memcpy(bytes + 2, &r, kRecordSize);
    WriteAt(f, 0, bytes, sizeof bytes);
    win::_lwrite(f, bytes, 0);
}

enum class Lookup { found, not_found, unusable };

// Finds the record of `name`: its index in *index and the record in r.
Lookup FindRecord(HFILE f, const char* name, WORD* count, WORD* index, JobIntervalRecord& r) {
    BYTE head[2 + kRecordSize];
    if (!ReadAt(f, 0, head, sizeof head)) {
        // A file of the count alone (or less) holds no record to find.
        *count = 0;
        return Lookup::unusable;
    }
    *count = static_cast<WORD>(head[0] | head[1] << 8);
    if (*count == 0) return Lookup::not_found;
    std::memcpy(&r, head + 2, kRecordSize);
    for (DWORD k = 0;; ++k) {
        if (k != 0 && !ReadAt(f, RecordOffset(k), &r, kRecordSize)) return Lookup::unusable;
        SanitizeRecord(r);
        if (NameMatches(r, name)) {
            *index = static_cast<WORD>(k);
            return Lookup::found;
        }
        if (k + 1 >= *count) return Lookup::not_found;
    }
}

void AppendGap(JobIntervalRecord& r, LONG gap) {
    if (r.wGaps >= kJitMaxGaps) {
        std::memmove(r.dwGaps, r.dwGaps + 1, sizeof(DWORD) * (kJitMaxGaps - 1));
        r.wGaps = kJitMaxGaps - 1;
    }
    r.dwGaps[r.wGaps++] = static_cast<DWORD>(gap);
}

}  // namespace

BYTE LearnSleepTime(const JobIntervalRecord* record, const PDEVICE* pdev) {
    const DWORD g = static_cast<DWORD>(pdev->job.dwSecondsSinceJob);
    const int n = record->wGaps > kJitMaxGaps ? kJitMaxGaps : record->wGaps;
    DWORD total = g;
    std::int16_t counter = 0;
    if (g >= kLongGap) {
        total = kLongGap;
        counter = 1;
    }
    for (int i = n - 1; i >= 0; --i) {
        const DWORD gap = record->dwGaps[i];
        if (gap < kLongGap) {
            total += gap;
            if (gap <= kShortGap) --counter;
        } else {
            if (counter > 3) return 10;
            ++counter;
            total += kLongGap;
        }
    }
    const DWORD average = total / (static_cast<DWORD>(n + 1) * 60);
    const LONG minutes = 70 - static_cast<LONG>(average);
    return static_cast<BYTE>(minutes > 60 ? 60 : minutes);
}

void UpdateJobIntervalFile(PDEVICE* pdev, std::int16_t mode) {
    const LONG now = win::crt_time(nullptr);
    win::OFSTRUCT of{};
    HFILE f = win::OpenFile(kJitFileName, &of, win::OF_READWRITE);
    if (f == win::HFILE_ERROR) {
        char path[160];
        const win::UINT16 len = win::GetSystemDirectory(path, 140);
        if (len == 0 || len >= 140) return;
        win::lstrcpyn(path + len, "\\MORVEXA.JIT", static_cast<win::INT16>(sizeof path - len));
        f = win::OpenFile(path, &of, win::OF_CREATE | win::OF_READWRITE);
        if (f == win::HFILE_ERROR) return;
        if (mode == kJitRecord) {
            JobIntervalRecord r;
            NewRecord(pdev, now, r);
            RewriteWithOneRecord(f, r);
        }
        win::_lclose(f);
        pdev->job.dwSecondsSinceJob = 0;
        return;
    }

    char name[kJitNameSize];
    StoredName(pdev, name);
    WORD count = 0, index = 0;
    JobIntervalRecord r{};
    const Lookup found = FindRecord(f, name, &count, &index, r);

    if (mode == kJitRecord) {
        if (found == Lookup::found) {
            r.dwLastJob = static_cast<DWORD>(now);
            if (pdev->job.dwSecondsSinceJob != 0) AppendGap(r, pdev->job.dwSecondsSinceJob);
            WriteAt(f, RecordOffset(index), &r, kRecordSize);
        } else {
            NewRecord(pdev, now, r);
            if (found == Lookup::not_found && count < 0xFFFF) {
                WriteAt(f, RecordOffset(count), &r, kRecordSize);
                const WORD next = static_cast<WORD>(count + 1);
                const BYTE le[2] = {static_cast<BYTE>(next), static_cast<BYTE>(next >> 8)};
                WriteAt(f, 0, le, 2);
            } else {
                RewriteWithOneRecord(f, r);
            }
        }
        pdev->job.dwSecondsSinceJob = 0;
    } else if (found != Lookup::found) {
        pdev->job.dwSecondsSinceJob = 0;
    } else if (pdev->job.dwSecondsSinceJob == 0) {
        const LONG gap = static_cast<LONG>(static_cast<DWORD>(now) - r.dwLastJob);
        pdev->job.dwSecondsSinceJob = gap;
        BYTE minutes;
        if (gap > static_cast<LONG>(kLongGap)) {
            if (r.wGaps == 0)
                minutes = 30;
            else if (r.dwGaps[r.wGaps - 1] <= kLongGap)
                minutes = LearnSleepTime(&r, pdev);
            else
                minutes = 10;
        } else if (gap >= static_cast<LONG>(kShortGap)) {
            minutes = LearnSleepTime(&r, pdev);
        } else {
            minutes = 60;
        }
        // A sleep time that is switched off stays off.
        if ((pdev->mode.bSleepMinutes & 0x80) == 0) pdev->mode.bSleepMinutes = minutes;
    }
    win::_lclose(f);
}

std::int16_t IsDeviceOnPort(const PDEVICE* pdev) {
    char entry[201];
    layer::GetProfileString("Devices", pdev->page.szDevice, "", entry, sizeof entry);
    char wanted[sizeof kDriverModule + 1 + kOutputNameSize];
    win::lstrcpyn(wanted, kDriverModule, sizeof wanted);
    const int len = static_cast<int>(std::strlen(wanted));
    wanted[len] = ',';
    win::lstrcpyn(wanted + len + 1, pdev->page.szOutput, static_cast<win::INT16>(sizeof wanted - len - 1));
    return win::lstrcmpi(entry, wanted) == 0 ? 1 : 0;
}

const char* DateTimeText() {
    static constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const win::CrtTm t = win::crt_localtime(win::crt_time(nullptr));
    win::wsprintf(gModule.jit.szDateTime, "%s,%02d %s %04d %02d:%02d:%02d", kDays[((t.tm_wday % 7) + 7) % 7], t.tm_mday,
                  kMonths[((t.tm_mon % 12) + 12) % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return gModule.jit.szDateTime;
}

int WakeUpMarkerName(const char* output, char* name, int size) {
    if (size <= 0) return 0;
    win::lstrcpyn(name, kModelName, static_cast<win::INT16>(size));
    int len = static_cast<int>(std::strlen(name));
    const int n = ParseLptPort(output) & 0xFF;
    if (n >= 1 && n <= 4) {
        if (len + 1 < size) {
            name[len++] = static_cast<char>('0' + n);
            name[len] = '\0';
        }
    } else {
        win::lstrcpyn(name + len, output, static_cast<win::INT16>(size - len));
        len = static_cast<int>(std::strlen(name));
    }
    return len;
}

std::int16_t ReadStablePort(WORD address, BYTE flip, BYTE mask) {
    std::int16_t previous = -1;
    for (int i = 0; i < kMaxStableReads; ++i) {
        const std::int16_t v = static_cast<BYTE>((win::inp(address) ^ flip) & mask);
        if (v == previous) return v;
        previous = v;
    }
    return -1;
}

namespace {

constexpr std::int16_t kWakeBeep = 0x02;
constexpr std::int16_t kWakeAlways = 0x04;
constexpr std::int16_t kWakeNetwork = 0x08;
constexpr std::int16_t kWakeWithoutLearning = 0x80;

// Whether the wake-up flags cover this output at all: learning on (or bit 7),
// and a numbered LPT port or, with bit 3, a network path. *lpt gets n.
bool WakeUpCovers(const PDEVICE* pdev, std::int16_t flags, const char* output, int* lpt) {
    if ((pdev->mode.bSleepLearning & 0x01) == 0 && (flags & kWakeWithoutLearning) == 0) return false;
    *lpt = ParseLptPort(output) & 0xFF;
    if (*lpt >= 1 && *lpt <= 4) return true;
    return (flags & kWakeNetwork) != 0 && (pdev->mode.bSleepLearning & 0x80) != 0;
}

// Selected, no error, paper in, not busy: the status bits the wake-up needs.
bool PrinterReady(int lpt) {
    const WORD base = win::BiosLptBase(lpt);
    if (base == 0 || base >= 1024) return false;
    const std::int16_t status = ReadStablePort(static_cast<WORD>(base + 1), 0x80, 0xF8);
    return status >= 0 && (status & 0xB8) == 0x18;
}

}  // namespace

void CheckPrinterWakeUp(PDEVICE* pdev, win::HDC hdc) {
    const std::int16_t flags = gModule.startup.tuning.AutoWakeUp;
    if (flags == 0) return;
    if (flags & kWakeBeep) layer::MessageBeep(win::MB_ICONEXCLAMATION);
    int lpt = 0;
    if (!WakeUpCovers(pdev, flags, pdev->page.szOutput, &lpt)) return;
    if (!IsDeviceOnPort(pdev)) return;
    if ((flags & kWakeNetwork) == 0 && !PrinterReady(lpt)) return;

    char marker[kOutputNameSize + sizeof kModelName];
    WakeUpMarkerName(pdev->page.szOutput, marker, sizeof marker);
    // Another context is waking this printer right now.
    if (layer::GlobalFindAtom(marker) != 0) return;
    const win::ATOM atom = layer::GlobalAddAtom(marker);
    if (atom == 0) return;  // no lock, no job: two wake-ups must not race
    DWORD stored = 0;
    const bool known = layer::GetEnvironment(marker, &stored, sizeof stored) == sizeof stored;
    const DWORD now = win::GetTickCount();
    if (!known || now - stored >= kWakeUpIdleMs || (flags & kWakeAlways) != 0) {
        const win::HPJOB job = layer::OpenJob(pdev->page.szOutput, pdev->page.szDevice, hdc);
        if (job > 0) {
            if (layer::StartSpoolPage(job) == 1 && layer::WriteSpool(job, "\x1B" "E", 2) == 2) {
                layer::EndSpoolPage(job);
                layer::CloseJob(job);
                const DWORD tick = win::GetTickCount();
                layer::SetEnvironment(marker, &tick, sizeof tick);
            } else {
                layer::DeleteJob(job, 0);
            }
        }
    }
    layer::GlobalDeleteAtom(atom);
}

void StampJobEnd(PDEVICE* pdev) {
    const std::int16_t flags = gModule.startup.tuning.AutoWakeUp;
    if (flags == 0) return;
    int lpt = 0;
    if (!WakeUpCovers(pdev, flags, pdev->job.szJobOutput, &lpt)) return;
    char marker[kOutputNameSize + sizeof kModelName];
    WakeUpMarkerName(pdev->job.szJobOutput, marker, sizeof marker);
    const DWORD tick = win::GetTickCount();
    layer::SetEnvironment(marker, &tick, sizeof tick);
}

}  // namespace morvexa
