// Device contexts for the width and realization tests: a per-device block
// holding a font summary the driver built from its resident fonts and the
// soft fonts planted for the port, fonts realized into global blocks as GDI
// allocates them, and a TrueType engine of known answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/core/pdevice.h"
#include "driver/fonts/physfont.h"
#include "driver/fonts/ttengine.h"
#include "tests/driver_fonts/fixture.h"

namespace morvexa::test {

// A soft font for the port: its PFM (build_pfm plus optional records behind
// it) and an optional download file.
struct SoftFont {
    std::string pfm;
    bool download = false;
};

// Appends records behind a PFM and points the extension's field at them.
std::string WithTrailer(kit::test::PfmSpec spec, const char* field, const std::string& records);

class FontContextTest : public FontListTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Plants the soft fonts as SoftFont1.. of LPT1 (before the first Context).
    void PlantSoftFonts(const std::vector<SoftFont>& fonts);
    // A device context at the resolution with its own summary, or sharing
    // the summary of `share`.
    PDEVICE& Context(int resolution = 300, PDEVICE* share = nullptr);
    // The summary's entry index of the first entry with the face, -1 none.
    int IndexOf(PDEVICE& pdev, const char* face);
    FontEntry Entry(PDEVICE& pdev, int index);

    // REALIZEOBJECT(font) as GDI runs it: the size, a global block of it,
    // the call. The block's address, null when either call gave 0.
    void* Realize(PDEVICE& pdev, const win::LOGFONT& lf, win::TEXTXFORM* xform = nullptr, DWORD* size = nullptr);

    static win::LOGFONT Lf(const char* face, int height, int weight = 400, int pitchAndFamily = 0);

    std::vector<std::unique_ptr<PDEVICE>> contexts_;
    std::vector<win::HGLOBAL> blocks_;
};

// An engine of known answers: it realizes every face of `faces` (else the
// first one), at a size of `size`, and records what it was asked.
struct FakeEngine {
    static void Install(int size = 96);
    static void Remove();
    static inline std::vector<std::string> faces = {"Liberation Sans"};
    static inline int size = 96;
    static inline int realized = 0, deleted = 0, widthCalls = 0;
    static inline bool fail = false;
    static inline std::vector<std::string> enumerated;  // faces reported by enumerate
};

}  // namespace morvexa::test
