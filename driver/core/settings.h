// The default device mode and the settings reader: one printer's record from
// the model row, the country, the WIN.INI section <device>,<port> (keys
// named by the language library, ids 1000 to 1080) and the user paper size.
//
// The writer of the section and the merge of an application's record are the
// device-mode functions'; this file reads.
#pragma once

#include "driver/core/devmode.h"
#include "driver/core/modelrow.h"

#include <array>

namespace morvexa {

constexpr win::UINT kFirstSettingsKey = 1000;
constexpr win::UINT kLastSettingsKey = 1080;
constexpr int kSettingsKeyCount = kLastSettingsKey - kFirstSettingsKey + 1;
constexpr int kSettingsKeyNameSize = 16;  // key names have at most 15 characters
constexpr win::UINT kKeyUserPaperName = 1031;  // "UserName"
constexpr win::UINT kKeyFontChangeCount = 1012;

constexpr const char kFallbackModelName[] = "Varnock KT-9050K";
constexpr const char kDriverModuleName[] = "MORVEXA";

// What the reader takes from the driver's resources and the language library.
// LoadSettingsSources fills it from gModule; tests may build one by hand.
struct SettingsSources {
    // Language strings 1000 to 1080: the key names ("" when missing: the key
    // is not read).
    std::array<std::array<char, kSettingsKeyNameSize>, kSettingsKeyCount> keyNames{};
    // Row 0 of the model table (the only row); absent: the built-in model.
    bool hasModelRow = false;
    ModelRow modelRow{};
    // The papers of each paper set (GetPaperMasks); absent: the fixed list
    // of paper codes the settings accept.
    bool hasPaperMasks = false;
    WORD paperMasks[2] = {0, 0};

    const char* KeyName(win::UINT id) const;
};

SettingsSources LoadSettingsSources();

// 1 when WIN.INI [intl] icountry (default 1) is 0-2, 50-59 or 500-599:
// Letter paper and inches by default.
bool IsLetterCountry();

// wMemoryKb for a memory size in MB: MB x 945 - 245, at most 29,995 (from
// 33 MB on).
INT MemoryKbFromMb(INT mb);

// The default record of `device` in the form of the running system.
void FillDefaultDevMode(const char* device, PrivateDevMode& dm, const SettingsSources& src);
void FillDefaultDevMode(const char* device, PrivateDevMode& dm);

// Reads keys 1000 to 1080 of <dmDeviceName>,<port>: integers from `profile`
// when it names a file, else from WIN.INI; the overlay title, the user paper
// name and the second read of 1035 from WIN.INI.
void ReadPrinterSettings(PrivateDevMode& dm, const char* port, const char* profile, const SettingsSources& src);

// The user paper size "w,l,u" named by szUserPaperName in <dmDeviceName>,Paper.
void ReadUserPaperSize(PrivateDevMode& dm);

// The whole record of a printer. `device` (at least 32 bytes, at most 31
// characters) may be replaced by the resolved model name or the default
// printer's name.
void LoadPrinterSettings(PrivateDevMode& dm, char* device, const char* port, const char* profile,
                         const SettingsSources& src);
void LoadPrinterSettings(PrivateDevMode& dm, char* device, const char* port, const char* profile);

}  // namespace morvexa
