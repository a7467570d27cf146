// The module-wide colour table: when it is built, from which files, and its
// memory. The arithmetic is in colortable.cpp.
#include <cstring>
#include <vector>

#include "driver/core/colorstate.h"
#include "driver/graphics/colortable.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/reset.h"

namespace morvexa {

namespace {

// Each handle stays paired with the pointer of its locked block, and both are set or cleared
// together except while BuildColorLut is still filling a table. The table block holds two tables
// of kLutBytes one after the other.
struct ColorLutModule {
    win::HGLOBAL hTable = 0;
    BYTE* table = nullptr;
    win::HGLOBAL hWeights = 0;
    BYTE* weights = nullptr;
    // Records the settings of the last attempt, successful or not, because it is written before
    // the build starts.
    ColorSettings builtFor{};
    bool forceRebuild = true;
    bool unavailable = false;
    ColorSettings unavailableFor{};
    GammaTables gamma{};
    ToneCurves tone{};
};
ColorLutModule gLut;

// Clears the caller's handle and pointer after the release, so a second call on the same pair does
// nothing.
void FreeBlock(win::HGLOBAL& h, BYTE*& p) {
    if (h) {
        win::GlobalUnlock(h);
        win::GlobalFree(h);
    }
    h = 0;
    p = nullptr;
}

// On success the block comes back locked and h owns it. On failure the result is null and h is 0,
// so there is nothing left for the caller to release.
BYTE* AllocBlock(win::HGLOBAL& h, std::size_t size) {
    h = win::GlobalAlloc(win::GMEM_MOVEABLE, static_cast<win::DWORD>(size));
    if (!h) return nullptr;
    auto* p = static_cast<BYTE*>(win::GlobalLock(h));
    if (!p) {
        win::GlobalFree(h);
        h = 0;
    }
    return p;
}

// Both blocks must go before the assignment, which overwrites their handles and would leak them.
void ResetModule() {
    FreeBlock(gLut.hTable, gLut.table);
    FreeBlock(gLut.hWeights, gLut.weights);
    gLut = ColorLutModule{};
}
win::ResetRegistration reset(&ResetModule);

// A file of the system directory, read whole (the files are small: 30 bytes to
// 33 KB). Empty when it cannot be opened or read.
std::vector<BYTE> ReadSystemFile(const char* relative) {
    char path[256];
    const int n = win::GetSystemDirectory(path, sizeof path);
    std::vector<BYTE> data;
    // The 2 covers the backslash and the terminator: a directory of 17 characters and a name of 18
    // count as 37 of 256. A returned length larger than the buffer is refused here as well.
    if (n <= 0 || n + 2 + std::strlen(relative) >= sizeof path) return data;
    std::strcat(path, "\\");
    std::strcat(path, relative);
    const win::HFILE hf = win::_lopen(path, win::OF_READ);
    if (hf == win::HFILE_ERROR) return data;
    const win::LONG size = win::_llseek(hf, 0, 2);
    // A profile is about 33 KB; refuse absurd sizes rather than allocate them.
    if (size > 0 && size <= 4 * 1024 * 1024 && win::_llseek(hf, 0, 0) == 0) {
        data.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        // Reads at most 32768 bytes at a time, so a 33 KB profile takes two rounds. An early end
        // or an error keeps the bytes already read, and callers must check the length.
        while (got < data.size()) {
            const win::UINT chunk = static_cast<win::UINT>(std::min<std::size_t>(data.size() - got, 32768));
            const win::UINT r = win::_lread(hf, data.data() + got, chunk);
            if (r == 0 || r == static_cast<win::UINT>(-1)) break;
            got += r;
        }
        data.resize(got);
    }
    win::_lclose(hf);
    return data;
}

// The CLUT of one profile: the colour folder first, then the system directory.
bool ReadClut(int profile, BYTE* dest) {
    std::string colour = std::string("color\\") + ProfileFileName(profile);
    // The test is on the parsed result, so a file in the colour folder that exists but is rejected
    // also leads to the system directory.
    if (ReadProfileClut(ReadSystemFile(colour.c_str()), dest)) return true;
    return ReadProfileClut(ReadSystemFile(ProfileFileName(profile)), dest) != 0;
}

}  // namespace

// This snapshot is what GetColorLut compares with builtFor, so a field of dc that is not copied
// here cannot cause a rebuild by itself.
ColorSettings CurrentColorSettings() {
    const auto& dc = CurrentColor().dc;
    ColorSettings s;
    s.wMediaType = dc.wMediaType;
    s.wResolution = dc.wResolution;
    s.wContrast = dc.wContrast;
    s.wBrightness = dc.wBrightness;
    s.wSaturation = dc.wSaturation;
    s.wYellowBlue = dc.wYellowBlue;
    s.wRedGreen = dc.wRedGreen;
    s.wColorTable = dc.wColorTable;
    return s;
}

// Fills the curves that RgbToCmyFallback reads. A set is 12 curves of 256 bytes, so set 2 starts
// at byte 6144. The contrast is negated because these curves give amounts of ink: a positive
// wContrast lowers them.
void LoadToneCurves() {
    const Calibration cal = CalibrationFromFile(ReadSystemFile("tintarol.dat"));
    BuildGammaTables(cal, gLut.gamma);
    const auto& dc = CurrentColor().dc;
    const BYTE* set = ToneCurveSets() + ToneCurveSetForIndex(dc.wColorTable) * 12 * 256;
    std::memcpy(gLut.tone, set, sizeof gLut.tone);
    for (auto& curve : gLut.tone) {
        ApplyBrightness(curve, dc.wBrightness);
        ApplyToneContrast(curve, -dc.wContrast);
    }
}

const GammaTables& FallbackGammaTables() { return gLut.gamma; }
const ToneCurves& FallbackToneCurves() { return gLut.tone; }

int BuildColorLut() {
    FreeBlock(gLut.hTable, gLut.table);
    const ColorSettings s = CurrentColorSettings();
    const Matrix3 matrix = MatrixFromPrimariesFile(ReadSystemFile("tintarpp.dat"));
    const Calibration cal = CalibrationFromFile(ReadSystemFile("tintarol.dat"));

    win::HGLOBAL hWork = 0;
    BYTE* work = AllocBlock(hWork, kWorkBytes);
    if (!work) return 0;
    // The work block holds the Lab grid, then the CLUT of the current profile, then the monitor
    // curves.
    BYTE* lab = work;
    BYTE* clut = work + kLutBytes;
    auto* curves = reinterpret_cast<BYTE(*)[256]>(work + 2 * kLutBytes);  // 3 monitor curves, then free room
    for (int ch = 0; ch < 3; ++ch) MonitorCurve(cal.black[ch], cal.gamma[ch], curves[ch]);
    BuildLabGrid(matrix, curves, lab);
    AdjustCurves adjust;
    BuildAdjustCurves(s, adjust);
    // Done before any profile is read, so the fallback mapping has its curves even when a profile
    // is missing and the build fails.
    LoadToneCurves();

    BYTE* table = AllocBlock(gLut.hTable, kColorLutBytes);
    const ProfilePair pair = ProfilesForIndex(s.wColorTable);
    // Grey balance would cancel a colour shift the settings ask for, so it needs both shifts at 0.
    const bool balance = s.wRedGreen == 0 && s.wYellowBlue == 0;
    bool ok = table != nullptr;
    // Both halves are filled even when the pair names one profile twice, so GetColorLut can pick a
    // half without asking which index is set.
    for (int t = 0; ok && t < 2; ++t) {
        const int profile = t == 0 ? pair.first : pair.second;
        ok = ReadClut(profile, clut);
        if (ok)
            BuildTableFromClut(lab, adjust, clut, gLut.weights, balance && profile != 0 && profile != 3,
                               table + t * kLutBytes);
    }
    FreeBlock(hWork, work);
    if (!ok) {
        FreeBlock(gLut.hTable, gLut.table);
        return 0;
    }
    // The pointer is published only once both halves are complete; until then it stays null.
    gLut.table = table;
    return 1;
}

// The returned pointer is valid only until the next build or FreeColorLut. Null means no memory
// for the weights or a failed build.
const BYTE* GetColorLut(int secondTableFlag) {
    // The weights are built whenever they are missing: DISABLE frees them, and
    // the next mapping of any context needs them again.
    if (!gLut.weights) {
        gLut.weights = AllocBlock(gLut.hWeights, kWeightsBytes);
        if (!gLut.weights) return nullptr;
        BuildTrilinearWeights(gLut.weights);
    }
    const ColorSettings s = CurrentColorSettings();
    if (gLut.forceRebuild || !gLut.table || !(s == gLut.builtFor)) {
        // A build that failed is tried again only for other settings or after
        // ENABLE, never once per colour.
        if (!gLut.forceRebuild && ColorLutUnavailable()) return nullptr;
        // Both are set before the build so that, after a failure, the check above holds back the
        // next call.
        gLut.builtFor = s;
        gLut.forceRebuild = false;
        if (!BuildColorLut()) {
            MarkColorLutUnavailable();
            return nullptr;
        }
        gLut.unavailable = false;
    }
    const int index = s.wColorTable;
    // Index 7 with kMapGraphics reads the second half (profile 7), with kMapPhoto the first
    // (profile 6). For index 5 both halves come from profile 3.
    const bool second =
        index == 5 || (secondTableFlag == 0 && (index == 0 || index == 7 || index == 14 || index == 21 || index == 25));
    return gLut.table + (second ? kLutBytes : 0);
}

const BYTE* ColorLutWeights() { return gLut.weights; }

// Also forgets a recorded failure, since MapRgbToDevice would otherwise not ask for the table
// again. The old table stays allocated until the build replaces it.
void ForceColorLutRebuild() {
    gLut.forceRebuild = true;
    gLut.unavailable = false;
}

// The gamma and tone curves stay loaded, and a failure recorded for the current settings still
// counts.
void FreeColorLut() {
    FreeBlock(gLut.hTable, gLut.table);
    FreeBlock(gLut.hWeights, gLut.weights);
    gLut.forceRebuild = true;
}

bool ColorLutUnavailable() { return gLut.unavailable && gLut.unavailableFor == CurrentColorSettings(); }

// MapRgbToDevice calls this too, which covers a null result that came from missing weights rather
// than a failed build.
void MarkColorLutUnavailable() {
    gLut.unavailable = true;
    gLut.unavailableFor = CurrentColorSettings();
}

}  // namespace morvexa
