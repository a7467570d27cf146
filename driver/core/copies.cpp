/*
 * Spools a print job into a temporary file as length-prefixed records and replays them in the
 * order that collated copies or manual duplex need. CreateCopyFile opens the file, each
 * MarkSheetEnd closes a record, and FinishCopyFile writes the end mark and record count, then
 * replays the file and deletes it. The replay takes the first record as the job header, the last
 * as its end and those between as sheets, so callers must close records in that order. wOutStatus
 * carries success as 1 through all steps. The remaining functions work out the binding shift and
 * the prompt template for manual duplex.
 */
#include "driver/core/copies.h"

#include <cstring>

#include "driver/core/job.h"
#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/user/layer.h"

namespace morvexa {

namespace {

// The file starts with a four-byte record count. Each record is a four-byte length, which counts
// itself, followed by its data, and a zero length marks the end.
constexpr DWORD kFirstRecordStart = 4;
constexpr DWORD kFirstRecordData = 8;
constexpr WORD kReplayBuffer = 1024;
constexpr int kPassTitleMax = 61;

// Both 0 and the negative HFILE_ERROR count as no file.
bool CopyFileOpen(const PDEVICE* pdev) { return pdev->copy.hCopyFile > 0; }

// The first failure wins, since a status other than 1 is left alone. A negative result is kept as
// the code, and zero or a positive one, such as a short write, becomes -1.
void Latch(PDEVICE* pdev, std::int16_t result) {
    if (pdev->stream.wOutStatus == 1) pdev->stream.wOutStatus = result < 0 ? result : -1;
}

// Stores the low byte first, so 0x1234 becomes 34 12 00 00. The file position is left behind the
// value, so a caller that goes on appending must seek back.
bool WriteU32At(HFILE f, DWORD offset, DWORD value) {
    const BYTE le[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                        static_cast<BYTE>(value >> 24)};
    if (win::_llseek(f, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) return false;
    return win::_lwrite(f, le, 4) == 4;
}

bool ReadU32At(HFILE f, DWORD offset, DWORD* value) {
    BYTE le[4];
    if (win::_llseek(f, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) return false;
    if (win::_lread(f, le, 4) != 4) return false;
    *value = static_cast<DWORD>(le[0]) | static_cast<DWORD>(le[1]) << 8 | static_cast<DWORD>(le[2]) << 16 |
             static_cast<DWORD>(le[3]) << 24;
    return true;
}

// Can be called again without effect, because the handle and the name are both cleared. The file
// is closed first, as it was opened for exclusive use.
void CloseAndDelete(PDEVICE* pdev) {
    if (CopyFileOpen(pdev)) win::_lclose(pdev->copy.hCopyFile);
    pdev->copy.hCopyFile = 0;
    if (pdev->copy.szCopyFile[0] != '\0') {
        win::OFSTRUCT of{};
        win::OpenFile(pdev->copy.szCopyFile, &of, win::OF_DELETE);
        pdev->copy.szCopyFile[0] = '\0';
    }
}

// A failure of the file itself: the box, the file gone, the job failed.
void FileFailed(PDEVICE* pdev) {
    Latch(pdev, -1);
    ReportSpoolFileError(pdev);
}

struct RecordEntry {
    DWORD offset;  // of the data
    DWORD length;  // of the data
};

// Sends records by index and remembers the first failure in ok_, after which every further send or
// pass does nothing. The table is borrowed and must outlive the object.
class Replay {
public:
    Replay(PDEVICE* pdev, const RecordEntry* records, WORD count) : pdev_(pdev), records_(records), count_(count) {}

    // Record i when the replay still runs; false once it failed.
    bool Send(WORD i) {
        if (!ok_) return false;
        if (i >= count_) return true;
        ok_ = ReplayRecord(pdev_, records_[i].offset, records_[i].length);
        return ok_;
    }
    // The next pass: a new spool job and the user's go-ahead. False when the
    // job could not be opened (the replay has failed) or the user cancelled.
    bool NextPass(std::int16_t request) {
        if (!ok_) return false;
        if (NewJobForNextPass(pdev_) != 1) {
            ok_ = false;
            return false;
        }
        return ShowPromptDialog(pdev_, request) != win::IDCANCEL;
    }
    bool ok() const { return ok_; }

    // With step 1 this sends every sheet, with step 2 from 1 the odd ones. The index cannot wrap:
    // count is at most 65535, so s is at most 65533 and k + 2 at most 65535.
    void Sheets(WORD s, WORD first, WORD step) {
        for (WORD k = first; k <= s && ok_; k = static_cast<WORD>(k + step)) Send(k);
    }
    // Clearing the low bit starts at the highest even sheet: s = 5 sends 4, then 2. With s below 2
    // nothing is sent.
    void EvenSheetsDown(WORD s) {
        for (WORD k = static_cast<WORD>(s & ~1u); k >= 2 && ok_; k = static_cast<WORD>(k - 2)) Send(k);
    }

private:
    PDEVICE* pdev_;
    const RecordEntry* records_;
    WORD count_;
    bool ok_ = true;
};

// Header, the sheets in the feature's order, the end. Sheets are records 1 to
// s; a cancelled prompt skips what is left but the end record still goes.
void ReplayInOrder(PDEVICE* pdev, const RecordEntry* records, WORD count) {
    Replay r(pdev, records, count);
    if (count == 0) return;
    r.Send(0);
    if (count < 2) return;
    // Record 0 is the header and the last record the end, so count = 7 gives sheets 1 to 5 and end
    // 6. With count = 2 there are no sheets.
    const WORD s = static_cast<WORD>(count - 2);
    const WORD end = static_cast<WORD>(count - 1);
    // Either 0 or the picture bit that ApplyBindingShift set; it becomes the prompt's request.
    const std::int16_t turnOver = pdev->job.bDuplex & kDuplexPromptPicture;
    const std::int16_t copies = pdev->page.wCopies < 1 ? 1 : pdev->page.wCopies;
    if (s >= 1) {
        switch (pdev->copy.bCopyMethod) {
        case kCopyCollate:
            for (std::int16_t c = 0; c < copies && r.ok(); ++c) r.Sheets(s, 1, 1);
            break;
        // Five sheets go out as 4, 2, then a new job and the prompt, then 1, 3, 5. A single sheet
        // has no even side and needs no prompt.
        case kCopyDuplex:
            if (s > 1) r.EvenSheetsDown(s);
            if (s >= 2 && !r.NextPass(turnOver)) break;
            r.Sheets(s, 1, 2);
            break;
        case kCopyCollateDuplex:
            for (std::int16_t c = 0; c < copies && r.ok(); ++c) {
                // Every copy after the first begins with its own job and prompt, as the previous
                // copy ended on the odd sheets. Two copies of four sheets give 4, 2, prompt, 1, 3,
                // prompt, 4, 2, prompt, 1, 3.
                if (c > 0 && !r.NextPass(kPromptManualDuplex)) break;
                r.EvenSheetsDown(s);
                if (s > 1 && !r.NextPass(turnOver)) break;
                r.Sheets(s, 1, 2);
            }
            break;
        default:
            r.Sheets(s, 1, 1);
            break;
        }
    }
    // After a failure this sends nothing, because ok_ is false. After a cancel it goes into the
    // job that NextPass has just opened.
    r.Send(end);
}

}  // namespace

// The two tests are independent, so both bits can be set together. A single copy is not collated
// even when the mode asks for it.
BYTE DecideCopyMethod(const PDEVICE* pdev) {
    BYTE method = kCopyNone;
    if ((pdev->mode.bCopyMode & 0x01) != 0 && pdev->page.wCopies > 1) method |= kCopyCollate;
    if ((pdev->job.bDuplex & kDuplexManual) != 0) method |= kCopyDuplex;
    return method;
}

bool CreateCopyFile(PDEVICE* pdev) {
    pdev->copy.hCopyFile = 0;
    pdev->copy.szCopyFile[0] = '\0';
    char name[128];
    if (layer::GetTempFileName(0, "cl", 0, name) != 0) {
        // Stored before the open, so that CloseAndDelete can remove the file if opening or seeking
        // fails.
        win::lstrcpyn(pdev->copy.szCopyFile, name, sizeof pdev->copy.szCopyFile);
        win::OFSTRUCT of{};
        const HFILE f = win::OpenFile(name, &of, win::OF_READWRITE | win::OF_SHARE_EXCLUSIVE);
        // Leaves room for the record count and the first record's length, which are filled in
        // later.
        if (f != win::HFILE_ERROR && win::_llseek(f, kFirstRecordData, 0) == kFirstRecordData) {
            pdev->copy.hCopyFile = f;
            pdev->copy.wRecordCount = 0;
            pdev->copy.dwRecordStart = kFirstRecordStart;
            pdev->copy.dwFilePos = kFirstRecordData;
            return true;
        }
        // hCopyFile is still 0 here, so CloseAndDelete would not close this handle.
        if (f != win::HFILE_ERROR) win::_lclose(f);
        CloseAndDelete(pdev);
    }
    pdev->copy.bCopyMethod = kCopyNone;
    return false;
}

// Ends the current record by writing its length into the gap left before its data, then opens the
// next one. With 100 data bytes in the first record, start is 4 and position 108: length 104 is
// written at 4, the next record starts at 108 and its data at 112.
void CloseCopyRecord(PDEVICE* pdev) {
    if (!CopyFileOpen(pdev)) return;
    FlushBytes(pdev);
    // Tested again after the flush: a record is closed only while the file is open and the status
    // still good.
    if (!CopyFileOpen(pdev) || pdev->stream.wOutStatus != 1) return;
    PdevCopyFile& c = pdev->copy;
    // Only the length gap exists, so there is no data. A second call in a row therefore adds no
    // empty record.
    if (c.dwFilePos - c.dwRecordStart <= 4) return;
    ++c.wRecordCount;
    const bool ok = WriteU32At(c.hCopyFile, c.dwRecordStart, c.dwFilePos - c.dwRecordStart);
    c.dwRecordStart = c.dwFilePos;
    c.dwFilePos += 4;
    // Writing the length moved the file position back; without this seek the next data would
    // overwrite the record.
    if (!ok || win::_llseek(c.hCopyFile, static_cast<LONG>(c.dwFilePos), 0) != static_cast<LONG>(c.dwFilePos))
        FileFailed(pdev);
}

void MarkSheetEnd(PDEVICE* pdev) { CloseCopyRecord(pdev); }

void FinishCopyFile(PDEVICE* pdev) {
    if (!CopyFileOpen(pdev)) return;
    CloseCopyRecord(pdev);
    if (!CopyFileOpen(pdev) || pdev->stream.wOutStatus != 1) {
        CloseAndDelete(pdev);
        return;
    }
    // The end mark goes into the length gap of the record that was opened but got no data.
    if (!WriteU32At(pdev->copy.hCopyFile, pdev->copy.dwRecordStart, 0) ||
        !WriteU32At(pdev->copy.hCopyFile, 0, pdev->copy.wRecordCount)) {
        FileFailed(pdev);
        return;
    }
    ReplayTempFile(pdev);
}

void ReplayTempFile(PDEVICE* pdev) {
    if (!CopyFileOpen(pdev)) return;
    const HFILE f = pdev->copy.hCopyFile;
    if (pdev->stream.wOutStatus != 1) {
        CloseAndDelete(pdev);
        return;
    }
    const LONG size = win::_llseek(f, 0, 2);
    DWORD count = 0;
    // The smallest valid file is the count plus the end mark, 8 bytes. The upper limit keeps the
    // WORD index n from wrapping.
    if (size < 8 || !ReadU32At(f, 0, &count) || count > 0xFFFF) {
        FileFailed(pdev);
        return;
    }
    // The two spare entries keep the size above zero even for a count of 0.
    const win::HGLOBAL h = layer::GlobalAlloc(win::GMEM_MOVEABLE, (count + 2) * sizeof(RecordEntry));
    auto* table = h != 0 ? static_cast<RecordEntry*>(layer::GlobalLock(h)) : nullptr;
    if (table == nullptr) {
        if (h != 0) layer::GlobalFree(h);
        FileFailed(pdev);
        return;
    }
    // Walk the records: the count or the end mark stops it; a length that
    // cannot be (below its own 4 bytes, or beyond the end mark) is damage.
    const DWORD endMark = static_cast<DWORD>(size) - 4;
    DWORD offset = kFirstRecordStart;
    WORD n = 0;
    bool damaged = false;
    while (n < count) {
        DWORD length = 0;
        if (offset > endMark || !ReadU32At(f, offset, &length)) {
            damaged = true;
            break;
        }
        if (length == 0) break;
        // The subtraction cannot underflow, since offset was checked against endMark above. With a
        // file of 112 bytes endMark is 108, and a record at 4 may have a length of up to 104.
        if (length < 4 || length > endMark - offset) {
            damaged = true;
            break;
        }
        // The table points past the length field: offset 4 and length 104 become data at 8 with
        // 100 bytes.
        table[n++] = {offset + 4, length - 4};
        offset += length;
    }
    if (damaged) {
        FileFailed(pdev);
    } else {
        ReplayInOrder(pdev, table, n);
    }
    layer::GlobalUnlock(h);
    layer::GlobalFree(h);
    // After damage the file is already gone and this does nothing; otherwise it removes the file
    // whether or not the replay succeeded.
    CloseAndDelete(pdev);
}

// Copies the data to the spool job in pieces of up to 1024 bytes, so 2500 bytes go as 1024, 1024
// and 452. A short read or write ends the record and sets the job's status.
bool ReplayRecord(PDEVICE* pdev, DWORD offset, DWORD length) {
    const HFILE f = pdev->copy.hCopyFile;
    if (win::_llseek(f, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) {
        Latch(pdev, -1);
        return false;
    }
    char buffer[kReplayBuffer];
    while (length != 0) {
        const WORD n = length > kReplayBuffer ? kReplayBuffer : static_cast<WORD>(length);
        if (win::_lread(f, buffer, n) != n) {
            Latch(pdev, -1);
            return false;
        }
        const std::int16_t took = static_cast<std::int16_t>(layer::WriteSpool(pdev->stream.hJob, buffer, n));
        if (took != static_cast<std::int16_t>(n)) {
            Latch(pdev, took);
            return false;
        }
        length -= n;
    }
    return true;
}

// Ends the current spool job and starts another with the same output. Returns 1, or the negative
// status that it also stores in wOutStatus.
std::int16_t NewJobForNextPass(PDEVICE* pdev) {
    layer::EndSpoolPage(pdev->stream.hJob);
    layer::CloseJob(pdev->stream.hJob);
    pdev->job.bPageOpen = 0;
    char title[kPassTitleMax + 1];
    int len = 0;
    // The title stops at the first line break or after 61 characters, leaving room for the
    // terminator.
    for (const char* p = pdev->job.szJobName; *p != '\0' && *p != '\r' && *p != '\n' && len < kPassTitleMax; ++p)
        title[len++] = *p;
    title[len] = '\0';
    const win::HPJOB job = layer::OpenJob(pdev->job.szJobOutput, title, pdev->job.hdc);
    if (job <= 0) {
        pdev->stream.hJob = 0;
        pdev->stream.wOutStatus = job < 0 ? static_cast<std::int16_t>(job) : -1;
        return pdev->stream.wOutStatus;
    }
    pdev->stream.hJob = static_cast<std::int16_t>(job);
    const win::INT started = layer::StartSpoolPage(job);
    if (started != 1) {
        pdev->stream.wOutStatus = started < 0 ? static_cast<std::int16_t>(started) : -1;
        return pdev->stream.wOutStatus;
    }
    // Set only once the page has started, so a failure above leaves bPageOpen at 0.
    pdev->job.bPageOpen = 1;
    pdev->stream.wOutStatus = 1;
    return 1;
}

void ReportSpoolFileError(PDEVICE* pdev) {
    char text[256] = "";
    char caption[64] = "";
    const win::HINSTANCE lib = gModule.startup.gLanguageLibrary;
    // Windows uses module handles below 32 as load error codes. Without the library the box still
    // appears, with empty texts.
    if (lib >= 32) {
        layer::LoadString(lib, 22225, text, sizeof text);
        layer::LoadString(lib, 22224, caption, sizeof caption);
    }
    layer::MessageBox(0, text, caption, win::MB_OK);
    CloseAndDelete(pdev);
}

// Also resets the copy method, which CloseAndDelete leaves as it was.
void DeleteCopyFile(PDEVICE* pdev) {
    CloseAndDelete(pdev);
    pdev->copy.bCopyMethod = kCopyNone;
}

// The first call of a job fixes the shift, its sign and the prompt picture; later calls only flip
// the sign when the sheet changes between odd and even. Repeating a call for the same sheet
// changes nothing.
void ApplyBindingShift(PDEVICE* pdev) {
    PdevJob& j = pdev->job;
    const int p = j.bDuplex & kDuplexPictureMask;
    const bool landscape = IsLandscape(pdev);
    const int pps = pdev->page.wPagesPerSheet < 1 ? 1 : pdev->page.wPagesPerSheet;
    // Rounds the page number up to its sheet: with 2 pages per sheet, page 3 gives (3 + 1) / 2 =
    // 2, an even sheet.
    const bool oddSheet = (((j.wPageNumber + pps - 1) / pps) & 1) != 0;
    const bool alternates = p == 0 || p == 1 || p == 3 || p == 4;

    if ((j.bJobFlags & kJobShiftStarted) == 0) {
        j.bJobFlags |= kJobShiftStarted;
        j.wBindingShift = 0;
        if ((j.bDuplex & kDuplexManual) == 0) return;
        // Scales the offset by 720/254 with rounding, so 254 gives 720 and 100 gives 283.
        const std::int16_t shift = win::MulDiv(j.wBindingOffset, 720, 254);
        const bool on = (j.bJobFlags & kJobBindingOffset) != 0 && shift != 0;
        auto setPicture = [&](bool set) {
            j.bDuplex = static_cast<BYTE>(set ? j.bDuplex | kDuplexPromptPicture : j.bDuplex & ~kDuplexPromptPicture);
        };
        auto setLeft = [&](bool set) {
            j.bJobFlags = static_cast<BYTE>(set ? j.bJobFlags | kJobShiftLeft : j.bJobFlags & ~kJobShiftLeft);
        };
        // Even without a shift the picture must be chosen, because the replay prompt uses it.
        if (!on) {
            if (p == 0 || p == 3) setPicture(false);
            if (p == 1 || p == 4) setPicture(true);
            if (p == 2 || p == 5) setPicture(landscape);
            return;
        }
        switch (p) {
        case 0:
        case 3:
            setLeft(true);
            setPicture(false);
            break;
        case 1:
        case 4:
            setLeft(false);
            setPicture(true);
            break;
        case 2:
        case 5:
            setLeft(landscape);
            setPicture(landscape);
            break;
        default:
            // Pictures 6 and 7 bind on no edge: no shift at all, rather than one
            // that changes its sign in the middle of the job.
            return;
        }
        // Pictures 3 to 5 take the opposite sign. With a shift of 283, picture 0 gives 283 on odd
        // sheets and -283 on even ones, picture 3 the reverse; pictures 2 and 5 keep one sign.
        j.wBindingShift = (p >= 3) ? static_cast<std::int16_t>(-shift) : shift;
        if (alternates) {
            if (oddSheet) {
                j.bJobFlags |= kJobShiftOddSign;
            } else {
                j.wBindingShift = static_cast<std::int16_t>(-j.wBindingShift);
                j.bJobFlags &= static_cast<BYTE>(~kJobShiftOddSign);
            }
        }
        return;
    }
    if (j.wBindingShift == 0 || !alternates) return;
    // kJobShiftOddSign records which sign wBindingShift now holds, so it must change together with
    // every negation.
    const bool oddSign = (j.bJobFlags & kJobShiftOddSign) != 0;
    if (oddSheet && !oddSign) {
        j.wBindingShift = static_cast<std::int16_t>(-j.wBindingShift);
        j.bJobFlags |= kJobShiftOddSign;
    } else if (!oddSheet && oddSign) {
        j.wBindingShift = static_cast<std::int16_t>(-j.wBindingShift);
        j.bJobFlags &= static_cast<BYTE>(~kJobShiftOddSign);
    }
}

std::int16_t PromptTemplateFor(const PDEVICE* pdev, std::int16_t request) {
    const bool landscape = IsLandscapeFitMode(pdev) != 0;
    // The top bit is dropped before comparing, so 0x8040 selects the same template as 0x40.
    const std::int16_t r = static_cast<std::int16_t>(request & 0x7FFF);
    if (r == 0) return landscape ? kPromptTemplateTurnLandscape : kPromptTemplateTurnPortrait;
    if (r == 0x40) return landscape ? kPromptTemplateTurn40Landscape : kPromptTemplateTurn40Portrait;
    return kPromptTemplateOther;
}

}  // namespace morvexa
