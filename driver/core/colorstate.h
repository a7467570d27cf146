// The colour state of a device context and the module-wide copy of it that the
// colour code reads. The driver's data segment is shared by every context, so
// every drawing, text and object entry point first copies the calling
// context's state into gCurrentColorState (LoadDcColorState).
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvexa {

#pragma pack(push, 1)
// Eleven words inside the PDEVICE.
struct DcColorState {
    std::int16_t wColor;       // 1 mono, 2 colour
    std::int16_t wColorTable;  // colour-table index 0 to 28
    std::int16_t wMatching;    // 0 the driver's matching, 1 system colour matching, 2 none
    std::int16_t wResolution;
    std::int16_t wSystemIcm;
    std::int16_t wContrast;    // the five colour adjustments, sign-extended
    std::int16_t wBrightness;
    std::int16_t wRedGreen;
    std::int16_t wYellowBlue;
    std::int16_t wSaturation;
    std::int16_t wMediaType;
};
#pragma pack(pop)
static_assert(sizeof(DcColorState) == 22);
static_assert(offsetof(DcColorState, wSaturation) == 18);

struct CurrentColorState {
    DcColorState dc;
    std::int16_t bSpecialColor;  // 3, 4 or 5: one plane only (sign-extended byte)
};

// Module-wide colour state of the driver: a part of the module state
// (modstate.h), reset with it when the driver is reloaded.
struct ColorModuleState {
    CurrentColorState current{};
    // 1 when the last ENABLE resolved the print quality to -4 or -3.
    std::int16_t qualityFlag = 0;
    // The tuning key ConvertKtoGray (default 1), copied at start-up.
    std::int16_t convertKtoGray = 1;
};
extern ColorModuleState& gColor;

// The colour code of subsystems 2 and 3 reads this copy.
inline const CurrentColorState& CurrentColor() { return gColor.current; }
inline void LoadColorState(const DcColorState& dc, std::uint8_t specialColor) {
    gColor.current.dc = dc;
    gColor.current.bSpecialColor = static_cast<std::int8_t>(specialColor);
}

}  // namespace morvexa
