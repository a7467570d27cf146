// The 27 tuning keys of the section "Varnock KT-9050K" in WIN.INI.
//
// One table describes them: key name, the variable, the default on Windows 3.1
// and on Windows 95, and either the list of allowed values (0 to cValues - 1)
// or the mask of allowed bits. Start-up reads them through ReadTuningKeys with
// the table's defaults; the hidden special-settings dialog lists the same rows
// in the same order and re-reads them on Close with the current values as
// defaults. There is no second copy of this table anywhere.
#pragma once

#include <array>
#include <cstdint>

#include "platform/kernel/types.h"

namespace morvexa {

// One 16-bit variable per key, named like the key.
struct TuningVars {
    std::int16_t myScan;
    std::int16_t TopMyPobj;
    std::int16_t DeviceData;
    std::int16_t UseExtTextOut;
    std::int16_t UsePCLT;
    std::int16_t W95PenModify;
    std::int16_t UsemyPixcel;
    std::int16_t SetDiBitmap;
    std::int16_t AutoWakeUp;
    std::int16_t Use600Brush;
    std::int16_t GL2Banding;
    std::int16_t ModifyNullColumn;
    std::int16_t Spool1inN;
    std::int16_t SupportPantone;
    std::int16_t AmiStretchDIB;
    std::int16_t Pm5PdevicePattern;
    std::int16_t Pm5DeviceBitmapBits;
    std::int16_t ConvertKtoGray;
    std::int16_t Use16x16Dither;
    std::int16_t MonoFineMode;
    std::int16_t ConvNwBkColor;
    std::int16_t ROP90PP;
    std::int16_t GL2BezierMode;
    std::int16_t EnableProtect;
    std::int16_t DisableResPFM;
    std::int16_t LogData;
    std::int16_t BlackAsBlackInBW;
};

struct TuningKey {
    const char* key;
    std::int16_t TuningVars::*var;
    std::int16_t default31;
    std::int16_t default95;
    std::uint8_t cValues;  // list key: values 0 to cValues - 1; 0 for a mask key
    std::uint16_t mask;    // mask key: the allowed bits
};

inline constexpr const char kTuningSection[] = "Varnock KT-9050K";
inline constexpr int kTuningKeyCount = 27;

// In the order of the hidden dialog's list.
inline constexpr std::array<TuningKey, kTuningKeyCount> kTuningKeys = {{
    {"myScan", &TuningVars::myScan, 1, 1, 2, 0},
    {"TopMyPobj", &TuningVars::TopMyPobj, 1, 1, 2, 0},
    {"DeviceData", &TuningVars::DeviceData, 0, 0, 2, 0},
    {"UseExtTextOut", &TuningVars::UseExtTextOut, 1, 1, 2, 0},
    {"UsePCLT", &TuningVars::UsePCLT, 0, 0, 2, 0},
    {"W95PenModify", &TuningVars::W95PenModify, 0, 1, 3, 0},
    {"UsemyPixcel", &TuningVars::UsemyPixcel, 1, 1, 2, 0},
    {"SetDiBitmap", &TuningVars::SetDiBitmap, 0, 2, 3, 0},
    {"AutoWakeUp", &TuningVars::AutoWakeUp, 0, 1, 0, 0x8F},
    {"Use600Brush", &TuningVars::Use600Brush, 1, 1, 2, 0},
    {"GL2Banding", &TuningVars::GL2Banding, 0, 1, 2, 0},
    {"ModifyNullColumn", &TuningVars::ModifyNullColumn, 0, 3, 4, 0},
    {"Spool1inN", &TuningVars::Spool1inN, 0, 0, 2, 0},
    {"SupportPantone", &TuningVars::SupportPantone, 1, 1, 2, 0},
    {"AmiStretchDIB", &TuningVars::AmiStretchDIB, 1, 1, 2, 0},
    {"Pm5PdevicePattern", &TuningVars::Pm5PdevicePattern, 0, 0, 2, 0},
    {"Pm5DeviceBitmapBits", &TuningVars::Pm5DeviceBitmapBits, 0, 0, 2, 0},
    {"ConvertKtoGray", &TuningVars::ConvertKtoGray, 1, 1, 2, 0},
    {"Use16x16Dither", &TuningVars::Use16x16Dither, 0, 0, 2, 0},
    {"MonoFineMode", &TuningVars::MonoFineMode, 0, 0, 2, 0},
    {"ConvNwBkColor", &TuningVars::ConvNwBkColor, 0, 0, 2, 0},
    {"ROP90PP", &TuningVars::ROP90PP, 0, 0, 3, 0},
    {"GL2BezierMode", &TuningVars::GL2BezierMode, 0, 0, 2, 0},
    {"EnableProtect", &TuningVars::EnableProtect, 0, 0, 2, 0},
    {"DisableResPFM", &TuningVars::DisableResPFM, 0x4C, 0x4C, 0, 0xFF},
    {"LogData", &TuningVars::LogData, 1, 1, 2, 0},
    {"BlackAsBlackInBW", &TuningVars::BlackAsBlackInBW, 1, 1, 2, 0},
}};

// Parses one tuning value as the dialog writes it and as a user types it:
// blanks, then either a decimal number with an optional "-", or the dialog's
// hex form (blanks and zeros, "x" or "X", 1 to 4 hex digits: "x0081",
// "0x0081"). Returns 1 and the value, or 0 when the text holds no number.
int ParseTuningValue(const char* text, std::int16_t* value);

// Applies a key's rule to a parsed value: a list key outside its list gives
// the default, a mask key keeps only its bits.
std::int16_t ApplyTuningRule(const TuningKey& row, std::int16_t value, std::int16_t fallback);

// Reads every key of the table from WIN.INI into vars. defaults supplies the
// value a missing, empty or non-numeric key takes (start-up passes the
// table's defaults for this Windows version, the special-settings dialog the
// current values).
void ReadTuningKeys(TuningVars* vars, const TuningVars& defaults);
// One key of the table from `section` of WIN.INI, as ReadTuningKeys reads it.
std::int16_t ReadTuningValue(const char* section, const TuningKey& row, std::int16_t fallback);

// The table's defaults for Windows 95 (1) or Windows 3.1 (0).
TuningVars TuningDefaults(int isWindows95);

}  // namespace morvexa
