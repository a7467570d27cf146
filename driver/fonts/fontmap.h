// Mapping an application's LOGFONT onto the device fonts of the font summary
// and the TrueType engine's fonts: the penalty of a candidate, the typeface
// aliases, the face substitutions, and the records GDI gets back.
#pragma once

#include <cstdint>

#include "driver/fonts/fontdata.h"
#include "platform/gdi/gdidefs.h"

namespace morvexa {

constexpr std::uint32_t kNoCutOff = 0xFFFFFFFFu;
// The cut-off after a face substitution when substitution is on: a device
// font that at least has the character set beats the TrueType font.
constexpr std::uint32_t kSubstituteCutOff = 0x4000;

// The heights (device dots) a named scalable face is enumerated at, after
// its report at kEnumHeight.
inline constexpr std::int16_t kEnumHeights[10] = {25, 33, 46, 50, 58, 75, 100, 125, 150, 200};
constexpr std::int16_t kEnumHeight = 42;

// How badly a candidate (its PFM header fields and face) matches the
// request: a sum that stops as soon as it passes the cut-off. A candidate
// whose resolutions are 0 cannot be measured and gets kNoCutOff.
std::uint32_t FontMatchPenalty(const FontEntryPfm& candidate, const win::LOGFONT& lf, const char* face,
                               std::uint32_t cutOff, bool scalable, int resolution);

// Are the requested face and the candidate face interchangeable in the
// requested family (one group of the typeface alias table)?
bool IsFaceAlias(const win::LOGFONT& lf, const char* face);
// The resident face a fixed-pitch request without a face falls to.
bool IsDefaultFixedFace(const char* face);
// The resident face printed in place of `face`, or null.
const char* FaceSubstitute(const char* face);

// Faces compared as GDI does: case-blind, at most 32 characters.
bool SameFace(const char* a, const char* b);

// The entry's PFM header fields into a FONTINFO (the rest untouched).
void CopyEntryToFontInfo(const FontEntry& e, win::FONTINFO* fi);

// The records GDI gets of a font: kind 1 LOGFONT, 2 TEXTMETRIC (both for the
// enumeration), 5 the text transform of a realized font (lf: the request).
constexpr int kFillLogFont = 1;
constexpr int kFillTextMetric = 2;
constexpr int kFillTextXform = 5;
void FillFontRecords(int kind, const win::FONTINFO& fi, const char* face, const win::LOGFONT* lf, int resolution,
                     bool device, void* out);

}  // namespace morvexa
