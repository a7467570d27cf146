// CONTROL and the escapes. The job start and end, the page set-up and the
// band output are the spool job's (job.h); the escapes here dispatch to it
// and carry the small escapes themselves.
#include "driver/core/control.h"

#include <cstring>

#include "driver/core/drvfile.h"
#include "driver/core/enable.h"
#include "driver/core/farmem.h"
#include "driver/core/job.h"
#include "driver/core/modstate.h"
#include "driver/core/settings.h"
#include "driver/graphics/engines.h"
#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "driver/fonts/physfont.h"
#include "driver/ui/settings_ui.h"
#include "driver/graphics/hpgl.h"
#include "driver/core/stream.h"
#include "driver/core/uihooks.h"
#include "driver/fonts/textout.h"
#include "platform/spooler/spooler.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

using win::GPOINT;
using win::GRECT;

// Most escapes branch on this. A vector page is handed out as one band and its spool page is
// opened ahead of time, while a raster page goes through the band loop in NextBand.
bool Hpgl(const PDEVICE* pdev) { return pdev->page.bHpgl2 != 0; }

// Copies byte by byte, so the application's pointer may have any alignment. It does not test for
// null; that is the caller's job.
std::int16_t ReadWord(const void* p) {
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Once the mode has dropped to 257 further calls do nothing, so calling this at several points of
// a page costs nothing.
void HalftoneFallback(PDEVICE* pdev) {
    // The 259 halftone needs the seed rows; without them the page prints with 257.
    if (pdev->mode.wHalftone == 259 && AllocSeedRowBuffers(pdev) != 0) pdev->mode.wHalftone = 257;
}

void CloseCopyPage(PDEVICE* pdev) {
    if (pdev->copy.bCopyMethod == 0) return;
    // The buffer is emptied before the record is closed, so that bytes still waiting in it belong
    // to the record of this page and not to whatever follows.
    FlushBytes(pdev);
    CloseCopyRecord(pdev);
}

// A job that cannot go on: the rest is dropped and the document freed.
std::int16_t FailBand(PDEVICE* pdev, GRECT* rect) {
    // The status is saved before the job is torn down, so the application gets the value that
    // stopped the job whatever the calls below leave in the stream state.
    const std::int16_t status = pdev->stream.wOutStatus;
    if (rect) *rect = GRECT{0, 0, 0, 0};
    EndJobState(pdev);
    ReleaseDocument(pdev);
    return status;
}

// On a vector page this ends the current spool page and opens the next one at once, just as
// StartDoc opens the first, so a running vector job has a page open between frames. On a raster
// page NextBand has already ended the page, and only the sub-mode and the copy record are left to
// settle.
std::int16_t NewFrame(PDEVICE* pdev) {
    if (Hpgl(pdev)) {
        // Tiles still held back belong to the page that is ending, so they are sent and freed
        // before EndPageOrJob runs.
        if (pdev->owned.hTiles != 0) {
            HalftoneFallback(pdev);
            FlushHpglRasterTiles(pdev);
            FreeHpglRasterTiles(pdev);
        }
        pdev->stream.wOutStatus = EndPageOrJob(pdev, 0);
        // Each step runs only while the status is still 1, so the first failure is the one that is
        // returned.
        if (pdev->stream.wOutStatus == 1) pdev->stream.wOutStatus = BeginSpoolPage(pdev);
        if (pdev->stream.wOutStatus == 1 && ResetPageState(pdev, 0) == -2) return -2;
    }
    pdev->job.wColorSubMode = 0;
    CloseCopyPage(pdev);
    return pdev->stream.wOutStatus;
}

// NEXTBAND gives the application one scaling shift for both axes. The pointer may be null, in
// which case nothing is reported.
void WriteShift(void* lpInData, std::int16_t shift) {
    if (lpInData == nullptr) return;
    const GPOINT p{shift, shift};
    std::memcpy(lpInData, &p, sizeof p);
}

// Positions the printer, sends the band and makes it ready for reuse. Clearing the bitmap and the
// drawn flags must come after OutputBand: the next band starts white, and unless something is
// drawn into it NextBand can skip it.
void SendFinishedBand(PDEVICE* pdev) {
    const BandPage page = BandPageOf(pdev);
    // BandOutputOffset expects the index of the finished band plus one, which is what wBandIndex
    // holds here, because NextBand stored index + 1 when it handed the band out.
    const win::POINT at = BandOutputOffset(pdev->band, page, pdev->rcPaper, pdev->band.wBandIndex);
    // Normally only the axis along which bands advance is positioned: X for landscape strips, Y
    // for portrait bands. A reduced, mirrored transparency with one page per sheet and no poster
    // needs the other axis as well.
    const bool special = page.pagesPerSheet == 1 && page.mediaType == 256 && page.scale < 100 &&
                         pdev->band.wPosterTiles <= 0;
    if (page.landscape) {
        SetCursorX(pdev, at.x);
        if (special) SetCursorY(pdev, at.y);
    } else {
        SetCursorY(pdev, at.y);
        if (special) SetCursorX(pdev, at.x);
    }
    if (pdev->colorState.wColorTable == 6 && (pdev->job.wColorSubMode == 0 || pdev->job.wColorSubMode == 1))
        pdev->job.wColorSubMode = 2;
    OutputBand(pdev);
    // -1 is no real position, so the remembered cursor cannot be taken for the place where the
    // band output left the printer.
    pdev->stream.xCursor = pdev->stream.yCursor = -1;
    ClearBand(pdev->band.bmBand);
    pdev->job.bBandFlags &= static_cast<BYTE>(~(kBandFlagBandDrawn | kBandFlagBand8));
}

// Works as a state machine on wBandIndex. 0 means no page has begun; otherwise it is the index of
// the band last handed out plus one. With cBands 3 the calls for one page leave 1, 2, 3 for the
// graphics bands, 4 for the text-only band, and then 0 with an empty rectangle, which tells the
// application that the page is done.
std::int16_t NextBand(PDEVICE* pdev, void* lpInData, GRECT* rect) {
    // The status is tested before the rectangle pointer, so a failed job is torn down even when
    // the application passes no rectangle.
    if (pdev->stream.wOutStatus != 1) return FailBand(pdev, rect);
    if (rect == nullptr) return 0;
    const PaperRecord& rc = pdev->rcPaper;

    if (Hpgl(pdev)) {
        if (pdev->band.wBandIndex == 0) {
            HalftoneFallback(pdev);
            const std::int16_t r = PreparePageBuffers(pdev->bandMem, BandPageOf(pdev), rc);
            if (r < 0) {
                ShowNotEnoughMemory();
                return r;
            }
            AllocColorPlaneBuffers(pdev);
            *rect = GRECT{0, 0, rc.cxPaper, rc.cyPaper};
            // Marks the single full-page band as handed out. Index 2 with cBands 2 also differs
            // from cBands + 1, the value that stands for the text-only band.
            pdev->band.wBandIndex = 2;
            pdev->band.cBands = 2;
            WriteShift(lpInData, pdev->band.wCoordShift);
            return pdev->stream.wOutStatus;
        }
        // Second call for a vector page: the empty rectangle ends the application's loop, and
        // NewFrame closes this page and opens the next one.
        pdev->band.wBandIndex = 0;
        *rect = GRECT{0, 0, 0, 0};
        WriteShift(lpInData, 0);
        return NewFrame(pdev);
    }

    if (pdev->band.wBandIndex == 0) {
        // The page starts.
        pdev->job.wColorSubMode = 0;
        pdev->stream.wOutStatus = BeginSpoolPage(pdev);
        if (pdev->stream.wOutStatus != 1) return FailBand(pdev, rect);
        // A poster starts at its first tile. NextBandRect moves on through the tiles while the
        // same application page is repeated.
        pdev->band.wTileColumn = pdev->band.wTileRow = 0;
        pdev->raster.xDither = pdev->raster.yDither = 0;
        // The header is laid out anew for each page, because AllocBandBuffers does nothing once
        // band memory exists.
        SetupBandBitmap(pdev->band, BandPageOf(pdev), rc, pdev->band.wCoordShift, false);
        // AllocBandBuffers skips a page that no graphics call has marked, so the flag has to be
        // set before it is called.
        pdev->job.bBandFlags |= kBandFlagDrawn;
        HalftoneFallback(pdev);
        std::int16_t r = PreparePageBuffers(pdev->bandMem, BandPageOf(pdev), rc);
        if (r < 0) {
            ShowNotEnoughMemory();
            return r;
        }
        r = AllocBandBuffers(pdev->band, pdev->bandMem, BandPageOf(pdev), rc, pdev->job.bBandFlags, false);
        if (r < 0) {
            // PreparePageBuffers releases the rotation buffer when it fails itself, but here it
            // succeeded and the band memory failed. Handle and size are zeroed together, so that a
            // later page allocates the buffer again and FreeBandMemory does not free it twice.
            if (pdev->bandMem.hRotateBand != 0) win::GlobalFree(pdev->bandMem.hRotateBand);
            pdev->bandMem.hRotateBand = 0;
            pdev->bandMem.cbRotateBand = 0;
            ShowNotEnoughMemory();
            return r;
        }
        AllocColorPlaneBuffers(pdev);
        if (ResetPageState(pdev, 0) == -2) return -2;
        PutBytes(pdev, nullptr, 0);
    } else if (pdev->job.bForceBandOut ||
               ((pdev->job.bBandFlags & kBandFlagDraft) == 0 && (pdev->job.bBandFlags & kBandFlagBandDrawn))) {
        // A band that was not drawn into, or any band in draft mode, is not sent; bForceBandOut
        // overrides both conditions.
        SendFinishedBand(pdev);
    }

    // Saved because NextBandRect overwrites wBandIndex with the band it took, and the count below
    // must continue from the value before that call.
    const std::int16_t index = pdev->band.wBandIndex;
    win::RECT band{};
    const INT r = NextBandRect(pdev->band, BandPageOf(pdev), rc, index, band);
    *rect = GRECT{band.left, band.top, band.right, band.bottom};
    if (r == 0) {
        // Back to 0, so the next NEXTBAND takes the branch that starts a page.
        pdev->band.wBandIndex = 0;
        pdev->stream.wOutStatus = EndPageOrJob(pdev, 0);
        *rect = GRECT{0, 0, 0, 0};
    } else if (r == -1) {
        pdev->stream.wOutStatus = EndPageOrJob(pdev, 0);
        // NextBandRect has already returned band 0 of the new tile, so the index restarts at 1
        // instead of continuing from the old tile's count.
        pdev->band.wBandIndex = 1;
        PutBytes(pdev, nullptr, 0);
    } else {
        pdev->band.wBandIndex = static_cast<INT>(index + 1);
    }
    // The text-only band is reported with shift 0, meaning full device coordinates; the other
    // results carry the context's own shift.
    WriteShift(lpInData, pdev->band.wBandIndex == pdev->band.cBands + 1 ? 0 : pdev->band.wCoordShift);
    // Catches a failure of the page end above as well as one during band output, so the
    // application does not get a rectangle to draw into for a dead job.
    if (pdev->stream.wOutStatus != 1) return FailBand(pdev, rect);
    return pdev->stream.wOutStatus;
}

// Used when the user cancels a prompt in StartDoc. Setting the status back to 0 matters, because
// StartDoc answers -4 while it is anything else.
std::int16_t AbortJob(PDEVICE* pdev) {
    CancelSpoolJob(pdev);
    pdev->stream.hJob = 0;
    pdev->stream.wOutStatus = 0;
    ReleaseDocument(pdev);
    return 0;
}

std::int16_t StartDoc(PDEVICE* pdev, const char* name, const win::DOCINFO* info) {
    pdev->job.wColorSubMode = 0;
    // Two conditions must hold: this context has no job running, and no document is open according
    // to DocumentOpen. The document is then taken before any job state is touched.
    if (pdev->stream.wOutStatus != 0 || DocumentOpen()) return -4;
    TakeDocument(pdev);

    LoadDcColorState(pdev);
    // Only the binding-offset flag survives from the previous job. The numbered-port flag is
    // worked out again below, so this line has to stay ahead of it.
    pdev->job.bJobFlags &= kJobBindingOffset;
    pdev->job.wPageNumber = 0;
    // Drops bit 7 and keeps the duplex choice itself, including bit 3, which the manual duplex
    // prompt below tests.
    pdev->job.bDuplex &= 0x7F;
    ResetFontDownloadState(pdev);
    // Permanent fonts stay in the printer from job to job, so their share is taken off before this
    // job's downloads are counted.
    pdev->text.dwFontMemoryLeft = pdev->text.dwFontMemory - SumPermanentFontMemory(pdev);
    pdev->band.wBandIndex = 0;
    pdev->raster.wRasterWidth = pdev->raster.wRasterHeight = -1;
    pdev->job.wHpglJobState[0] = pdev->job.wHpglJobState[1] = -1;

    const char* document = name;
    // The name given as escape input wins, then the one in DOCINFO, then an empty string, so the
    // code below never sees null. The output port is chosen alike: DOCINFO first, else the
    // context's own.
    if (document == nullptr && info != nullptr) document = info->lpszDocName;
    if (document == nullptr) document = "";
    const char* output = (info != nullptr && info->lpszOutput != nullptr) ? info->lpszOutput : pdev->page.szOutput;
    CopyStringN(pdev->job.szJobOutput, output, sizeof pdev->job.szJobOutput);
    if (IsNumberedPort(pdev->job.szJobOutput)) pdev->job.bJobFlags |= kJobNumberedPort;
    MakeJobName(document, pdev->job.szJobName);

    const std::int16_t job = BeginSpoolJob(pdev->job.szJobOutput, document, pdev);
    if (job < 1) {
        // No job: nothing more is done and the spooler's answer goes back.
        pdev->stream.hJob = 0;
        pdev->stream.wOutStatus = 0;
        ReleaseDocument(pdev);
        return job;
    }
    // Handle and running status are set before the prompts, because AbortJob needs a valid job to
    // cancel.
    pdev->stream.hJob = job;
    pdev->stream.wOutStatus = 1;
    pdev->stream.cbOutBuf = 0;

    if (pdev->mode.bSleepLearning != 0) UpdateJobIntervalFile(pdev, 0);
    pdev->text.wNextTrueTypeId = 0x4000;

    if (pdev->mode.bOverlayFlags & 0x02) {
        PromptRecord prompt{kPromptTemplateGeneric, 0, 1154, 423};
        if (ShowPromptDialog(pdev, &prompt) == win::IDCANCEL) {
            // After a cancel the bit is cleared, so the next document does not ask again unless
            // the setting is turned back on.
            pdev->mode.bOverlayFlags &= static_cast<BYTE>(~0x02);
            return AbortJob(pdev);
        }
    }
    // The user is asked only for a numbered port, and only when bit 3 of the duplex setting is on.
    if ((pdev->job.bDuplex & 0x08) && (pdev->job.bJobFlags & kJobNumberedPort)) {
        if (ShowPromptDialog(pdev, kPromptManualDuplex) == win::IDCANCEL) return AbortJob(pdev);
    }
    // The first vector page is opened here, since NextBand opens pages only for raster output and
    // NewFrame opens only the following ones.
    if (Hpgl(pdev)) {
        pdev->stream.wOutStatus = BeginSpoolPage(pdev);
        if (pdev->stream.wOutStatus != 1 || ResetPageState(pdev, 0) == -2) return -2;
        AllocColorPlaneBuffers(pdev);
    }
    return pdev->stream.hJob;
}

std::int16_t EndDoc(PDEVICE* pdev) {
    pdev->job.wColorSubMode = 0;
    FreeSeedRowBuffers(pdev);
    if (pdev->stream.hJob <= 0) {
        ReleaseDocument(pdev);
        return -1;
    }
    if (pdev->job.bJobFlags & kJobHeaderSent) pdev->job.bJobFlags |= kJobPageHeaderSent;
    std::int16_t result = pdev->stream.wOutStatus;
    // NextBand has already ended the last raster page, so a page is opened to carry the end of the
    // job. A vector job still has one open from StartDoc or NewFrame.
    if (!Hpgl(pdev) && result == 1) result = pdev->stream.wOutStatus = BeginSpoolPage(pdev);
    if (result == 1) result = EndPageOrJob(pdev, 1);
    if (result == 1) {
        FinishSpoolJob(pdev);
        pdev->stream.wOutStatus = 0;
        ReleaseDocument(pdev);
        StampJobEnd(pdev);
        return 1;
    }
    // The job failed somewhere on its way: it is deleted, the status window
    // hears of its end, and the application sees the failure.
    if (pdev->stream.wOutStatus == 1) pdev->stream.wOutStatus = result;
    pdev->job.bJobFlags |= kJobPageHeaderSent;
    EndJobState(pdev);
    ReleaseDocument(pdev);
    StampJobEnd(pdev);
    // A status of 0 or above would look like success to the application, so it is turned into -1.
    return result < 0 ? result : -1;
}

// The input is a word holding the byte count, then the bytes themselves. The driver's own buffered
// output is flushed first to keep the order of the stream, and the data is flushed again before
// the spool page is ended and a new one started.
std::int16_t PassThrough(PDEVICE* pdev, const void* lpInData) {
    if (lpInData == nullptr || pdev->stream.hJob <= 0) return -1;
    if (!pdev->job.bPageOpen) {
        if (win::StartSpoolPage(pdev->stream.hJob) != 1) return -1;
        pdev->job.bPageOpen = 1;
    }
    const std::int16_t count = ReadWord(lpInData);
    std::int16_t result = -1;
    // A count of 0 or less sends nothing and returns -1, but the spool page is still closed and
    // reopened below.
    if (count >= 1) {
        FlushBytes(pdev);
        if (AppendBytes(pdev, static_cast<const BYTE*>(lpInData) + 2, static_cast<WORD>(count)) == 0) result = count;
        FlushBytes(pdev);
        if (pdev->stream.wOutStatus != 1) result = -1;
    }
    const win::INT16 ended = static_cast<win::INT16>(win::EndSpoolPage(pdev->stream.hJob));
    const win::INT16 started = static_cast<win::INT16>(win::StartSpoolPage(pdev->stream.hJob));
    pdev->job.bPageOpen = started == 1 ? 1 : 0;
    // A status other than 1 is kept, so the earliest failure is the one remembered. Trouble in the
    // page change does not alter this call's result; it shows at the next NEXTBAND, which tests
    // the status.
    if (pdev->stream.wOutStatus == 1 && ended != 1) pdev->stream.wOutStatus = ended;
    if (pdev->stream.wOutStatus == 1 && started != 1) pdev->stream.wOutStatus = started;
    return result;
}

// The old value goes out before the new one is read in. Either pointer may be null, which makes
// the call a pure query or a pure set.
std::int16_t LineAttribute(std::int16_t& field, const void* lpInData, void* lpOutData) {
    if (lpOutData != nullptr) std::memcpy(lpOutData, &field, sizeof field);
    if (lpInData != nullptr) field = ReadWord(lpInData);
    return 1;
}

// Pages listed in the first test take text and graphics together. On other pages the bands carry
// both, and the last one text only: with cBands 3, indexes 1 to 3 report graphics and index 4 does
// not.
std::int16_t BandInfo(PDEVICE* pdev, void* lpOutData) {
    win::BANDINFOSTRUCT info{};
    if (Hpgl(pdev) || pdev->page.wDirectRaster != 0 || (pdev->mode.wRas1200 != 0 && pdev->mode.wResolution == 600)) {
        info.fGraphics = 1;
        info.fText = 1;
    } else {
        // Asking for band information counts as marking the page, even when there is no output
        // buffer to fill.
        pdev->job.bBandFlags |= kBandFlagDrawn;
        const bool textBand = pdev->band.wBandIndex == pdev->band.cBands + 1;
        info.fGraphics = textBand ? 0 : 1;
        info.fText = 1;
    }
    if (lpOutData == nullptr) return 0;
    std::memcpy(lpOutData, &info, sizeof info);
    return 1;
}

std::int16_t DrawPatternRect(PDEVICE* pdev, const void* lpInData) {
    if (lpInData == nullptr) return 0;
    pdev->job.bBandFlags |= kBandFlagDrawn;
    // The rectangle is a printer command, not pixels, so on a banded page it is sent only during
    // the text-only band. The application repeats the call in each band; the other bands answer 1
    // without sending it, and it prints once.
    if (!Hpgl(pdev) && pdev->band.wBandIndex != pdev->band.cBands + 1) return 1;
    DRAWPATRECT r;
    std::memcpy(&r, lpInData, sizeof r);
    std::int16_t p = 0, t = 0;
    switch (r.wStyle) {
    case 0:
    case 1: t = static_cast<std::int16_t>(r.wStyle); break;
    case 2:
        // Out-of-range patterns are clamped, not refused: a grey of 0 becomes 1 and 150 becomes
        // 100. Hatch numbers below are held to 1 to 6 in the same way.
        p = static_cast<std::int16_t>(r.wPattern < 1 ? 1 : r.wPattern > 100 ? 100 : r.wPattern);
        t = (pdev->mode.wModelFlags & 0x20) ? 2 : 130;
        break;
    case 3:
        p = static_cast<std::int16_t>(r.wPattern < 1 ? 1 : r.wPattern > 6 ? 6 : r.wPattern);
        t = 3;
        break;
    default: break;
    }
    if (pdev->stream.bPclState & 0x02) {
        PutBytes(pdev, "\x1B*vO", 4);
        // The bit is cleared together with sending the command, so the command is not repeated for
        // following rectangles until something sets the bit again.
        pdev->stream.bPclState &= static_cast<BYTE>(~0x02);
    }
    if (IsColorPage(pdev)) SelectPclColor(pdev, 0, 0);
    MoveCursor(pdev, static_cast<LONG>(win::MAKELONG(static_cast<WORD>(r.ptPosition.y), static_cast<WORD>(r.ptPosition.x))));
    std::int32_t w = r.ptSize.x;
    // The part left of the page edge is cut from the width: x = -20 with width 100 leaves 80. A
    // rectangle wholly outside ends at 0, not at a negative size. The sum is done in 32 bits so
    // that negating the smallest 16-bit x cannot overflow.
    if (r.ptPosition.x < 0) w -= -std::int32_t{r.ptPosition.x};
    if (w < 0) w = 0;
    SendEscapeTwo(pdev, '*', 'c', 'a', 'B', static_cast<std::int16_t>(w), r.ptSize.y);
    if (p != 0) SendEscape(pdev, '*', 'c', 'G', p);
    SendEscape(pdev, '*', 'c', 'P', t);
    return 1;
}

std::int16_t GetSetPaperBins(PDEVICE* pdev, const void* lpInData, void* lpOutData) {
    std::int16_t numbers[16] = {};
    if (lpInData == nullptr) {
        if (lpOutData == nullptr) return 0;
        BININFO info{};
        const std::int16_t r = GetPaperBinNames(pdev, nullptr, &info, numbers, 16);
        std::memcpy(lpOutData, &info, sizeof info);
        return r;
    }
    // The low 15 bits are an index into the bin list, not a bin number. Bit 15 asks for a change
    // in this job only: 8001h switches the open context to the second bin, while 0001h writes that
    // bin to the stored settings if it differs from the current one.
    const WORD w = static_cast<WORD>(ReadWord(lpInData));
    BININFO info{};
    GetPaperBinNames(pdev, nullptr, &info, numbers, 16);
    // The bin information is returned before the index is checked, so the caller gets it even when
    // the request is refused.
    if (lpOutData != nullptr) std::memcpy(lpOutData, &info, sizeof info);
    const std::int16_t index = static_cast<std::int16_t>(w & 0x7FFF);
    if (index < 0 || index >= info.NumOfBins) return 0;
    const std::int16_t b = numbers[index];
    if ((w & 0x8000) == 0 && b != pdev->page.wPaperSource) {
        ChangeStoredSetting(pdev, 2, b);
    } else {
        pdev->page.wPaperSource = b;
        pdev->job.bPageSetupDirty = 1;
    }
    return 1;
}

// Returns the orientation that held before the call. A change goes to the stored settings; the
// context itself keeps its orientation.
std::int16_t GetSetPrintOrient(PDEVICE* pdev, const void* lpInData) {
    const std::int16_t current = pdev->wMagic == kMagicLandscape ? 2 : pdev->wMagic == kMagicPortrait ? 1 : -1;
    if (lpInData == nullptr) return current;
    const std::int16_t wanted = ReadWord(lpInData);
    if (wanted != 1 && wanted != 2) return -1;
    if (wanted != current) ChangeStoredSetting(pdev, 1, wanted);
    return current;
}

// ResetDevice turns device fonts off when this is false. Mirrored, poster, scaled and
// several-per-sheet pages all fail the test. Screening on a colour page rules fonts out for raster
// output but not for a vector page.
bool FontsUsableOn(const PDEVICE* pdev) {
    if (pdev->page.wMediaType == 256) return false;
    if (win::GetSystemMetrics(win::SM_DBCSENABLED) != 0) return false;
    if (pdev->band.wPosterTiles > 0) return false;
    const bool color = IsColorPage(pdev);
    if (color && pdev->mode.bCompression == 1) return false;
    if (color && pdev->page.wScreening != 0 && !Hpgl(pdev)) return false;
    if (pdev->page.wPagesPerSheet != 1 || pdev->mode.wScale != 100) return false;
    if (pdev->job.bDuplex & 0x08) return false;
    if (pdev->mode.bCopyMode & 0x03) return false;
    return true;
}

// 5 rounded to 4 gives (5 + 3) / 4 * 4 = 8, and 8 stays 8. A step of 1 or less returns n
// unchanged, which also keeps zero out of the division.
std::int16_t RoundUpTo(std::int16_t n, std::int16_t m) {
    return m > 1 ? static_cast<std::int16_t>((n + m - 1) / m * m) : n;
}

// Moves a running job from the old PDEVICE in lpInData to the new one. The job state is copied,
// the old block is stripped of what it must no longer end or free, and the paper and
// pages-per-sheet differences are then settled.
std::int16_t ResetDevice(PDEVICE* pdev, void* lpInData) {
    if (lpInData == nullptr) return 0;
    auto* old = static_cast<PDEVICE*>(lpInData);
    if (old->wMagic != kMagicPortrait && old->wMagic != kMagicLandscape) return 0;
    if (old == pdev) return 1;

    // Read before the mode group is copied, because that copy replaces wModelFlags with the old
    // block's value.
    const bool modelHpgl = (pdev->mode.wModelFlags & 0x40) != 0;
    // The job state travels whole, group by group.
    pdev->mode = old->mode;
    pdev->job = old->job;
    pdev->stream = old->stream;
    pdev->text = old->text;
    pdev->raster = old->raster;
    pdev->hpgl = old->hpgl;
    pdev->copy = old->copy;
    // Only these two colour fields follow the job; the adjustments and the rest of the colour
    // state stay as the new context was set up.
    pdev->colorState.wColor = old->colorState.wColor;
    pdev->colorState.wColorTable = old->colorState.wColorTable;
    if (modelHpgl) pdev->page.bHpgl2 = old->page.bHpgl2;
    std::memcpy(pdev->page.szDevice, old->page.szDevice, sizeof pdev->page.szDevice);
    std::memcpy(pdev->page.szOutput, old->page.szOutput, sizeof pdev->page.szOutput);
    // The old block keeps nothing of the job: its DISABLE must not end it.
    old->stream.hJob = 0;
    old->stream.wOutStatus = 0;
    old->stream.cbOutBuf = 0;
    old->copy = PdevCopyFile{};
    // The downloaded TrueType records now belong to the new block; the old
    // one's DISABLE would free them a second time.
    old->text.hTrueTypeFonts = 0;
    old->text.cTrueTypeFonts = 0;
    MoveDocument(old, pdev);

    // Has to follow the copies above, since the test reads the compression, scale and duplex
    // fields that have just come from the old block.
    pdev->page.bDeviceFonts = FontsUsableOn(pdev) ? 1 : 0;
    if (!pdev->page.bDeviceFonts) {
        pdev->page.bTrueTypeMode = 1;
        pdev->mode.bFontSubstitute = 0;
    }
    const std::int16_t oldPages = old->page.wPagesPerSheet;
    const std::int16_t newPages = pdev->page.wPagesPerSheet;
    if (IsColorPage(pdev) && pdev->mode.bCompression == 1 && oldPages > 1) pdev->mode.bCompression = 9;
    // Leaving a several-per-sheet layout closes the sheet in the count: with 4 per sheet, page 5
    // moves to 8, so the next page begins a fresh sheet.
    if (newPages != oldPages && (oldPages == 2 || oldPages == 4))
        pdev->job.wPageNumber = RoundUpTo(pdev->job.wPageNumber, oldPages);

    const bool paperSame = pdev->page.wPaperSource == old->page.wPaperSource &&
                           pdev->page.wPaperSize == old->page.wPaperSize && pdev->wMagic == old->wMagic &&
                           pdev->rcPaper.cxPrintable == old->rcPaper.cxPrintable;
    const bool newNup = newPages == 2 || newPages == 4;
    // Entered when the paper changed, or when the job switches to a different several-per-sheet
    // layout. Only a paper change makes the page set-up due again.
    if (!(paperSame && (newPages == oldPages || !newNup))) {
        if (!paperSame) pdev->job.bPageSetupDirty = 1;
        if (newNup) {
            if (pdev->copy.bCopyMethod != 0) {
                // A form feed ends the page inside the open copy record before it is closed, so
                // the new layout does not continue on it.
                const char ff = 0x0C;
                AppendBytes(pdev, &ff, 1);
                FlushBytes(pdev);
                CloseCopyRecord(pdev);
            }
            pdev->job.wPageNumber = RoundUpTo(pdev->job.wPageNumber, newPages);
        }
    }
    // A vector page is already open at this point and NextBand does not reset the page state for
    // it, so the new settings must be applied here.
    if (Hpgl(pdev)) {
        if (ResetPageState(pdev, 1) == -2) return -2;
        AllocColorPlaneBuffers(pdev);
    }
    return 1;
}

// In the packed FONTINFO layout the character set byte follows the two-byte weight at offset 17.
BYTE FontCharSet(const void* font) {
    BYTE c;
    std::memcpy(&c, static_cast<const BYTE*>(font) + 19, 1);
    return c;
}

WORD FontType(const void* font) {
    WORD t;
    std::memcpy(&t, font, sizeof t);
    return t;
}

std::int16_t SetAllJustValues(PDEVICE* pdev, const void* lpInData) {
    if (lpInData == nullptr) return 0;
    const auto* data = static_cast<const EXTTEXTDATA*>(lpInData);
    // The justification in GDI's draw mode is neutralised first, so that it is not added on top of
    // the values set here. This happens even when the call then fails for want of a font or
    // values.
    if (data->lpDrawMode != nullptr) {
        win::DRAWMODE* dm = data->lpDrawMode;
        dm->TBreakExtra = 0;
        dm->BreakExtra = 0;
        dm->BreakErr = 1;
        dm->BreakRem = 0;
        dm->BreakCount = 0;
        dm->CharacterExtra = 0;
    }
    if (data->lpFont == nullptr || data->lpInData == nullptr) return 0;
    // 255 is the OEM character set; justification is switched off for such fonts.
    if (FontCharSet(data->lpFont) == 255) {
        pdev->text.wJustifyMode = 0;
        return 0;
    }
    const ALLJUSTVALUES v = *data->lpInData;
    InitJustifyStep(pdev->text.justifyBreak, v.nBreakExtra, v.nBreakCount);
    InitJustifyStep(pdev->text.justifyChar, v.nCharExtra, v.nCharCount);
    const auto& b = pdev->text.justifyBreak;
    const auto& c = pdev->text.justifyChar;
    // With no quotient and no remainder in either step there is nothing to add, so the mode is 0.
    // Otherwise a remainder in the character step selects 2: an extra of 7 over 3 characters
    // leaves 1 and gives mode 2, while 6 over 3 gives mode 1.
    if (b[0] == 0 && b[1] == 0 && c[0] == 0 && c[1] == 0)
        pdev->text.wJustifyMode = 0;
    else
        pdev->text.wJustifyMode = c[1] != 0 ? 2 : 1;
    return 1;
}

std::int16_t FontMetrics(PDEVICE* pdev, const void* lpInData, void* lpOutData, std::int16_t kind) {
    if (!pdev->page.bDeviceFonts || lpInData == nullptr) return 0;
    const auto* data = static_cast<const EXTTEXTDATA*>(lpInData);
    return GetFontMetricsTable(pdev, data->lpFont, lpOutData, kind);
}

}  // namespace

// Splits an extra width over count places into a whole part for each place and a remainder to
// spread, followed by the starting error term, the count and a zero.
void InitJustifyStep(std::int16_t* step, std::int16_t extra, std::int16_t count) {
    // No places to spread over: the zero parts mean no adjustment, and the division below is
    // avoided.
    if (count == 0) {
        step[0] = 0;
        step[1] = 0;
        step[2] = 1;
        step[3] = 0;
        step[4] = 0;
        return;
    }
    std::int16_t q = static_cast<std::int16_t>(extra / count);
    std::int16_t r = static_cast<std::int16_t>(extra % count);
    // C++ division rounds towards zero, so a negative extra leaves a negative remainder. For a
    // positive count it is moved into 0 to count - 1: -7 over 3 gives -2 and -1, corrected to -3
    // and 2, and 3 * -3 + 2 is -7 again.
    if (r < 0) {
        q = static_cast<std::int16_t>(q - 1);
        r = static_cast<std::int16_t>(r + count);
    }
    step[0] = q;
    step[1] = r;
    // Half the count plus one, as GDI starts its own BreakErr: a count of 4 gives 3.
    step[2] = static_cast<std::int16_t>(count / 2 + 1);
    step[3] = count;
    step[4] = 0;
}

// Reads the stored settings, changes one field, writes them back and announces the change. Kind 1
// is the orientation and other values mean the paper source. The PDEVICE is only read, so the open
// context keeps its settings.
win::LRESULT ChangeStoredSetting(PDEVICE* pdev, std::int16_t kind, std::int16_t value) {
    PrivateDevMode dm{};
    char device[32];
    CopyStringN(device, pdev->page.szDevice, sizeof device);
    LoadPrinterSettings(dm, device, pdev->page.szOutput, nullptr);
    if (kind == 1)
        dm.dmOrientation = value;
    else
        dm.dmDefaultSource = value;
    const DevModeBytes bytes = ToBytes(dm);
    SetDeviceEnvironment(pdev->page.szDevice, bytes.data(), kDevModeBytes, pdev->page.szOutput);
    return BroadcastDevModeChange(pdev->page.szDevice);
}

std::int16_t GetPaperBinNames(PDEVICE* pdev, void* names, BININFO* binInfo, std::int16_t* numbers,
                              std::int16_t count) {
    // Cleared first, so BinNumber stays 0 when the current paper source is not among the bins
    // offered.
    if (binInfo != nullptr) *binInfo = BININFO{};
    WORD bins[4];
    const int offered = GetBinNumbers(pdev->mode.wModelCaps, pdev->page.bAutoSource, bins);
    std::int16_t found = 0;
    for (int i = 0; i < offered && found < count; ++i) {
        const auto bin = static_cast<std::int16_t>(bins[i]);
        const win::UINT16 id = BinNameId(bins[i]);
        if (numbers != nullptr) numbers[found] = bin;
        if (names != nullptr) {
            auto* base = static_cast<BYTE*>(names);
            const std::int16_t index = found;
            // The buffer holds count index words, then count name slots. Names start after the
            // full word array, even when fewer bins are found: with room for 4, entry 1 has its
            // index at byte 2 and its name at 8 + kBinNameSize. The caller must supply count * (2
            // + kBinNameSize) bytes.
            std::memcpy(base + 2 * found, &index, sizeof index);
            // Zeroed because the whole slot is copied out, so the bytes after a short name are
            // zeros.
            char name[kBinNameSize] = {};
            CopyStringN(name, LoadUiString(id, 0), sizeof name);
            std::memcpy(base + 2 * count + kBinNameSize * found, name, kBinNameSize);
        }
        if (binInfo != nullptr && bin == pdev->page.wPaperSource) binInfo->BinNumber = found;
        ++found;
    }
    if (binInfo != nullptr) binInfo->NumOfBins = found;
    return count >= 1 ? 1 : 0;
}

// Only reports. ProcessEscape does not consult it, so an escape may be answered 0 here and still
// be carried out when called. The first test lists those supported in any state; the switch holds
// those that depend on the page, the model or a tuning key.
std::int16_t QueryEscSupport(const PDEVICE* pdev, std::int16_t e) {
    const bool hpgl = Hpgl(pdev);
    if ((e >= 1 && e <= 3) || (e >= 6 && e <= 14) || e == 17 || e == 20 || (e >= 29 && e <= 31) || e == 128 ||
        e == 771 || e == 772)
        return 1;
    switch (e) {
    case 19: return gModule.startup.tuning.DeviceData != 0 ? 1 : 0;
    case 21:
    case 22:
    case 23:
    case 4099:
    case 4102:
    case 4108: return hpgl ? 1 : 0;
    case 24: return hpgl ? 0 : 1;
    case 28: return (pdev->mode.wModelCaps & 0x1400) ? 1 : 0;
    case 256:
    case 258:
    case 259: return pdev->page.bDeviceFonts ? 1 : 0;
    case 4104: return (hpgl && gModule.startup.tuning.GL2BezierMode != 0) ? 1 : 0;
    default: return 0;
    }
}

std::int16_t ProcessEscape(PDEVICE* pdev, std::int16_t escape, void* lpInData, void* lpOutData) {
    // On a vector page the whole vector range is handed over before the switch, so a case below
    // cannot catch a number within it.
    if (Hpgl(pdev) && escape >= kEscHpglFirst && escape <= kEscHpglLast)
        return HandleHpglEscape(pdev, escape, lpInData, lpOutData);
    switch (escape) {
    case win::NEWFRAME: return NewFrame(pdev);
    case win::ABORTDOC:
        if (pdev->job.bJobFlags & kJobHeaderSent) pdev->job.bJobFlags |= kJobPageHeaderSent;
        EndJobState(pdev);
        ReleaseDocument(pdev);
        return 1;
    case win::NEXTBAND: return NextBand(pdev, lpInData, static_cast<GRECT*>(lpOutData));
    case win::FLUSHOUTPUT: FlushBytes(pdev); return 1;
    case win::DRAFTMODE:
        if (lpInData == nullptr) return 0;
        if (ReadWord(lpInData) != 0)
            pdev->job.bBandFlags |= kBandFlagDraft;
        else
            pdev->job.bBandFlags &= static_cast<BYTE>(~kBandFlagDraft);
        return 1;
    case win::SETABORTPROC: {
        if (lpInData == nullptr) return 0;
        const auto hdc = static_cast<win::HDC>(ReadWord(lpInData));
        CheckPrinterWakeUp(pdev, hdc);
        pdev->job.hdc = hdc;
        return 1;
    }
    case win::STARTDOC:
        return StartDoc(pdev, static_cast<const char*>(lpInData), static_cast<const win::DOCINFO*>(lpOutData));
    case win::ENDDOC: return EndDoc(pdev);
    case win::GETPHYSPAGESIZE:
    case win::GETPRINTINGOFFSET: {
        if (lpOutData == nullptr) return 0;
        // A poster is reported to the application as one large page: with wPosterTiles 1 the
        // factor is 2, and both paper size and offset are doubled.
        const std::int16_t f = static_cast<std::int16_t>(pdev->band.wPosterTiles + 1);
        const bool size = escape == win::GETPHYSPAGESIZE;
        const GPOINT p{static_cast<std::int16_t>(f * (size ? pdev->rcPaper.cxPaper : pdev->rcPaper.xOffset)),
                       static_cast<std::int16_t>(f * (size ? pdev->rcPaper.cyPaper : pdev->rcPaper.yOffset))};
        std::memcpy(lpOutData, &p, sizeof p);
        return 1;
    }
    case win::GETSCALINGFACTOR: {
        if (lpOutData == nullptr) return 0;
        const GPOINT p{pdev->band.wCoordShift, pdev->band.wCoordShift};
        std::memcpy(lpOutData, &p, sizeof p);
        return 1;
    }
    case win::SETCOPYCOUNT: {
        if (lpInData == nullptr) return 0;
        // The printer command has three digits: 0 asks for one copy, more
        // than 999 for the most it takes.
        const std::int16_t n = ClampCopies(static_cast<WORD>(ReadWord(lpInData)));
        // A running vector job has its page open already, so a changed count is sent at once. In
        // other cases it is only stored.
        if (Hpgl(pdev) && pdev->stream.wOutStatus == 1 && n != pdev->page.wCopies)
            SendEscapePadded(pdev, '&', 'l', 'X', n);
        pdev->page.wCopies = n;
        if (lpOutData != nullptr) std::memcpy(lpOutData, &n, sizeof n);
        return 1;
    }
    case win::PASSTHROUGH: return PassThrough(pdev, lpInData);
    case win::GETTECHNOLOGY:
        if (lpOutData == nullptr) return 0;
        // Four bytes, so the terminating zero is copied too.
        std::memcpy(lpOutData, "PCL", 4);
        return 1;
    case win::SETLINECAP: return LineAttribute(pdev->hpgl.wLineCap, lpInData, lpOutData);
    case win::SETLINEJOIN: return LineAttribute(pdev->hpgl.wLineJoin, lpInData, lpOutData);
    case win::SETMITERLIMIT: return LineAttribute(pdev->hpgl.wMiterLimit, lpInData, lpOutData);
    case win::BANDINFO: return BandInfo(pdev, lpOutData);
    case win::DRAWPATTERNRECT: return DrawPatternRect(pdev, lpInData);
    case win::GETSETPAPERBINS: return GetSetPaperBins(pdev, lpInData, lpOutData);
    case win::GETSETPRINTORIENT: return GetSetPrintOrient(pdev, lpInData);
    case win::ENUMPAPERBINS: {
        if (lpInData == nullptr || lpOutData == nullptr) return 0;
        // The input word is the room in the output buffer, counted in entries, and it also fixes
        // where the names begin.
        const std::int16_t n = ReadWord(lpInData);
        if (n <= 0) return 0;
        return GetPaperBinNames(pdev, lpOutData, nullptr, nullptr, n);
    }
    case win::RESETDEVICE: return ResetDevice(pdev, lpInData);
    case win::GETEXTENDEDTEXTMETRICS:
        if (gModule.startup.tuning.DisableResPFM & 0x02) return 0;
        return FontMetrics(pdev, lpInData, lpOutData, 2);
    case win::GETPAIRKERNTABLE: return FontMetrics(pdev, lpInData, lpOutData, 3);
    case win::GETTRACKKERNTABLE: return FontMetrics(pdev, lpInData, lpOutData, 4);
    case win::SETALLJUSTVALUES: return SetAllJustValues(pdev, lpInData);
    case win::SETCHARSET:
        if (lpInData == nullptr) return 0;
        if (ReadWord(lpInData) != 0) {
            pdev->text.bCharSetFlag = 1;
        } else {
            pdev->text.bCharSetFlag = 0;
            PutBytes(pdev, "\x1B)3@", 4);
        }
        return 1;
    default: return 0;
    }
}

std::int16_t CONTROL(void* lpDevice, std::int16_t escape, void* lpInData, void* lpOutData) {
    auto* pdev = static_cast<PDEVICE*>(lpDevice);
    // A zero wMagic marks a block that is not a live PDEVICE, so no escape, not even a support
    // query, is answered for it.
    if (pdev == nullptr || pdev->wMagic == 0) return 0;
    if (escape == win::QUERYESCSUPPORT) {
        if (lpInData == nullptr) return 0;
        return QueryEscSupport(pdev, ReadWord(lpInData));
    }
    if (escape == win::GETEXTENDEDTEXTMETRICS && lpInData != nullptr) {
        const auto* data = static_cast<const EXTTEXTDATA*>(lpInData);
        // Fonts with this type bit get no extended metrics, and the refusal comes before the
        // tuning key or the device-font setting is looked at.
        if (data->lpFont != nullptr && (FontType(data->lpFont) & 0x0100)) return 0;
    }
    return ProcessEscape(pdev, escape, lpInData, lpOutData);
}

}  // namespace morvexa
