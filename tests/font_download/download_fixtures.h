// What the download tests, the fuzz loops and the benchmarks set up: a font
// summary of soft fonts, a TrueType font as the driver realizes it (header
// and extension in one block), and the bytes a device context sent.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/stream.h"
#include "driver/fonts/download.h"
#include "driver/fonts/fontdata.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/ttdownload.h"
#include "platform/gdi/engine.h"
#include "platform/kernel/memory.h"
#include "tests/driver_core/sink.h"

namespace morvexa::test {

// One soft font of a summary.
struct SummaryFont {
    std::string file;       // DOS path of the download file; "" for a font without one
    std::int16_t id = 5;    // iSoftFontKey
    std::uint32_t memory = 0;
    bool scalable = false;
    bool fixed = false;
};

// The summary of these fonts (header, entries, pool), made the context's.
inline void InstallSummary(PDEVICE* pdev, const std::vector<SummaryFont>& fonts) {
    std::string pool(1, '\0');
    std::vector<FontEntry> entries;
    for (const SummaryFont& f : fonts) {
        FontEntry e{};
        e.iResidentPfm = -1;
        e.iSoftFontKey = f.id;
        e.offPfmDir = e.offPfmName = e.offDownloadDir = e.offSelect = -1;
        e.offDownloadName = -1;
        if (!f.file.empty()) {
            e.offDownloadName = static_cast<std::int16_t>(pool.size());
            pool += f.file + '\0';
        }
        e.iLruAge = -1;
        e.dwPrinterMemory = f.memory;
        e.fScalable = f.scalable ? 1 : 0;
        e.wMasterUnits = f.scalable ? 8782 : 0;
        e.pfm.dfPitchAndFamily = f.fixed ? 0x30 : 0x21;
        e.pfm.dfVertRes = e.pfm.dfHorizRes = 300;
        e.pfm.dfAvgWidth = 25;
        entries.push_back(e);
    }
    const std::size_t size = sizeof(FontSummaryHeader) + entries.size() * sizeof(FontEntry) + pool.size();
    const win::HGLOBAL h = win::GlobalAlloc(win::GHND | win::GMEM_SHARE, static_cast<DWORD>(size));
    auto* p = static_cast<char*>(win::GlobalLock(h));
    FontSummaryHeader head{};
    head.wRefCount = 1;
    head.nFonts = static_cast<std::int16_t>(entries.size());
    std::memcpy(p, &head, sizeof head);
    std::memcpy(p + sizeof head, entries.data(), entries.size() * sizeof(FontEntry));
    std::memcpy(p + sizeof head + entries.size() * sizeof(FontEntry), pool.data(), pool.size());
    win::GlobalUnlock(h);
    if (pdev->owned.hFontSummary) win::GlobalFree(pdev->owned.hFontSummary);
    pdev->owned.hFontSummary = h;
}

inline void DropSummary(PDEVICE* pdev) {
    ResetFontDownloadState(pdev);
    if (pdev->owned.hFontSummary) win::GlobalFree(pdev->owned.hFontSummary);
    pdev->owned.hFontSummary = 0;
}

// A TrueType font as REALIZEOBJECT leaves it for the download: the FONTINFO
// with the TrueType flag and the extension behind it (dfBitsOffset), the
// LOGFONT in the extension.
struct TrueTypeFont {
    std::vector<BYTE> bytes = std::vector<BYTE>(sizeof(win::FONTINFO) + sizeof(TrueTypeExtension), 0);
    win::FONTINFO& info() { return *reinterpret_cast<win::FONTINFO*>(bytes.data()); }
    TrueTypeExtension& ext() { return *reinterpret_cast<TrueTypeExtension*>(bytes.data() + sizeof(win::FONTINFO)); }
    void* font() { return bytes.data(); }
};
inline TrueTypeFont MakeTrueTypeFont(const char* face, int height, int width = 0) {
    TrueTypeFont f;
    f.info().dfType = kFontTypeTrueType;
    f.info().dfBitsOffset = sizeof(win::FONTINFO);
    f.info().dfVertRes = f.info().dfHorizRes = 300;
    f.info().dfPixHeight = 58;
    f.info().dfInternalLeading = 8;
    f.info().dfFirstChar = 32;
    f.info().dfLastChar = 255;
    f.info().dfDefaultChar = 0;
    f.info().dfBreakChar = 0;
    f.info().dfPoints = 12;
    f.info().dfMaxWidth = 60;
    win::LOGFONT lf{};
    lf.lfHeight = static_cast<win::INT16>(height);
    lf.lfWidth = static_cast<win::INT16>(width);
    lf.lfWeight = 400;
    std::strncpy(lf.lfFaceName, face, 31);
    std::memcpy(&f.ext().logFont, &lf, sizeof lf);
    return f;
}

// A TrueType font as REALIZEOBJECT makes it: the engine's 96 bytes and the
// extension behind them in one global block, the widths from the font.
class EngineFont {
public:
    EngineFont(const char* face, int height, bool italic = false) {
        h_ = win::GlobalAlloc(win::GHND, win::kEngineFontSize + sizeof(TrueTypeExtension));
        bytes_ = static_cast<BYTE*>(win::GlobalLock(h_));
        win::LOGFONT lf{};
        lf.lfHeight = static_cast<win::INT16>(height);
        lf.lfWeight = 400;
        lf.lfItalic = italic ? 1 : 0;
        std::strncpy(lf.lfFaceName, face, 31);
        win::TEXTXFORM xf{};
        realized_ = win::ENGINEREALIZEFONT(&lf, &xf, bytes_) != 0;
        win::FONTINFO fi;
        std::memcpy(&fi, bytes_, sizeof fi);
        fi.dfType = static_cast<WORD>(fi.dfType | kFontTypeTrueType);
        fi.dfBitsOffset = win::font_far_pointer(bytes_ + win::kEngineFontSize);
        std::memcpy(bytes_, &fi, sizeof fi);
        std::memcpy(&ext()->logFont, &lf, sizeof lf);
        if (!ReadTrueTypeWidths(bytes_, fi.dfFirstChar, fi.dfLastChar, ext()->aWidths, ext()))
            (void)win::ENGINEGETCHARWIDTH(bytes_, fi.dfFirstChar, fi.dfLastChar, ext()->aWidths);
    }
    ~EngineFont() {
        if (realized_) win::ENGINEDELETEFONT(bytes_);
        win::GlobalUnlock(h_);
        win::GlobalFree(h_);
    }
    bool ok() const { return realized_; }
    void* font() { return bytes_; }
    win::FONTINFO info() const {
        win::FONTINFO fi;
        std::memcpy(&fi, bytes_, sizeof fi);
        return fi;
    }
    TrueTypeExtension* ext() { return reinterpret_cast<TrueTypeExtension*>(bytes_ + win::kEngineFontSize); }

private:
    win::HGLOBAL h_ = 0;
    BYTE* bytes_ = nullptr;
    bool realized_ = false;
};

// Everything the context sent since the last call.
inline std::string TakeOutput(PDEVICE* pdev) {
    FlushBytes(pdev);
    std::string all;
    for (const auto& w : TheSink().spoolWrites) all += w;
    TheSink().spoolWrites.clear();
    return all + Buffered(*pdev);
}

// A context ready to download: page header sent, limits of the model rows,
// a roomy budget, no TrueType record, page 1.
inline void PrepareDownloads(PDEVICE* pdev, LONG memory) {
    pdev->job.bJobFlags = kJobPageHeaderSent;
    pdev->mode.wResolution = 300;
    pdev->page.wMaxSoftFonts = pdev->page.wMaxSoftFontsPerPage = 32767;
    pdev->text.dwFontMemory = pdev->text.dwFontMemoryLeft = memory;
    pdev->text.wNextTrueTypeId = kFirstTrueTypeRecordId;
    pdev->text.wCurTrueTypeId = -1;
    pdev->job.wPageNumber = 1;
}

}  // namespace morvexa::test
