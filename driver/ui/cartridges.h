// The cartridge, soft-font and overlay dialog of the device page (template
// 5115): the font cartridges in the printer's slots, the soft-font installer,
// the escape-sequence definition and the PCL overlay macro.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "driver/ui/pages.h"
#include "platform/kernel/types.h"

namespace morvexa {

inline constexpr int kCartridgeSlots = 8;
inline constexpr int kCartridgeTableUsed = 49;  // the no-cartridge entry and 48 cartridges
inline constexpr int kCartridgeTitleBytes = 42;
inline constexpr int kMacroIdsMax = 32;

// One entry of the work block's cartridge table (48 bytes).
struct CartridgeEntry {
    char title[kCartridgeTitleBytes];  // zero-terminated
    std::int16_t number;               // minus the resource id, minus n of Cartridge<n>; 0: no cartridge
    std::int32_t one;                  // always 1
};

CartridgeEntry CartridgeEntryAt(const SettingsTables& tables, int index);

// Reads row 0 of the model table into `row` (numbered), the count (0 or 1).
WORD EnumModelRows(ModelRow* row);
// Builds the table: the no-cartridge entry, the cartridges of the driver's
// list resource, the Cartridge<n> keys of the port's section.
void ListCartridges(win::HWND dialog, const PageSettings& s);
// Fills list 89 (first fill) or follows its selection (afterwards), keeping
// `record`'s slots in step with it; at most `maximum` slots.
void FillCartridgeList(win::HWND dialog, win::HWND list, const PageSettings& s, PrivateDevMode& record, int maximum);
int FindCartridgeEntry(const SettingsTables& tables, std::int16_t slotNumber);
// Shifts the slots after `slot` down, clears the last; the new count.
int RemoveCartridgeSlot(PrivateDevMode& record, int slot, int count);
// Fills combo 161 with the ids of a reply ("1,5,20" in double quotes, within
// the text up to its NUL): ids clamped to 0..32767, at most 32; the count.
int ParseMacroIdList(win::HWND dialog, const char* reply, WORD* ids, std::int16_t current);
void ShowOverlayControls(win::HWND dialog, PrivateDevMode& record);
void ShowCardMessage(win::UINT16 id);

win::BOOL16 CARDDLGFN(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

}  // namespace morvexa
