// The hidden "Special Setting" dialog: a technician's view of the driver's
// tuning keys in WIN.INI. Page 1 opens it on a double click with Ctrl and
// Shift held in its banner. Its template is not a resource: it is built in a
// global block here, with fixed English texts, so the language library cannot
// hide or rename it.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "driver/core/tuning.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace morvexa {

// SpecialSettingEntry.format: the low four bits say how a value is shown,
// the high four bits which section holds the key.
constexpr BYTE kSettingUnsigned = 0;  // "%u"
constexpr BYTE kSettingSigned = 1;    // "%d"
constexpr BYTE kSettingHex = 2;       // "x%04X"
constexpr BYTE kSettingText = 3;      // "%s"
// Section kinds (format >> 4): 0 and 5 up the tuning section, 1
// <device>,<port>, 2 the entry's section, 3 <device>,<entry's section>, 4 the
// section named by the record's device-name copy.
constexpr BYTE kSectionDevicePort = 1;
constexpr BYTE kSectionOwn = 2;
constexpr BYTE kSectionDeviceOwn = 3;
constexpr BYTE kSectionDeviceCopy = 4;
// SpecialSettingEntry.kind: the low four bits are the name kind (1: keyName
// is a language string id, as MAKEINTRESOURCE makes it), then the rule.
constexpr BYTE kSettingNameIsString = 0x01;
constexpr BYTE kSettingMaskRule = 0x10;   // any combination of the bits of `minimum`
constexpr BYTE kSettingRangeRule = 0x20;  // minimum..maximum

constexpr int kSettingTextSize = 65;  // what the edit takes, 64 characters

struct SpecialSettingEntry {
    const char* keyName;
    const char* section;         // section kinds 2 and 3
    void* variable;              // std::int16_t, or char[kSettingTextSize] for a text; null: "???"
    WORD minimum;                // minimum, the mask, or the count of listed values
    DWORD maximum;               // maximum (low 16 bits)
    const std::int16_t* values;  // the listed values (neither rule flag, `minimum` of them)
    BYTE format;
    BYTE kind;
};

// What the dialog works on: the record's device name and its copy, the port,
// which keys were written, and the table (built per call: its variables are
// the running driver's).
struct SpecialSettingsParam {
    const char* deviceName;
    const char* deviceCopy;
    const char* port;
    WORD written[kTuningKeyCount];
    SpecialSettingEntry entries[kTuningKeyCount];
};

// The table of the tuning keys, in their order, over `vars`: list keys with
// their values 0..n-1, mask keys in the x form.
void BuildSpecialSettingTable(SpecialSettingEntry (&entries)[kTuningKeyCount], TuningVars* vars);

// ---- the template in memory ----
struct TemplateCursor {
    BYTE* p;
    BYTE* end;
    bool headerDone;
};
// The first call writes the dialog header (classOrCount: the item count,
// text: the caption, face and point size of the dialog's font), each later
// call one item (classOrCount: 80h to 85h, or 0 with className). styleHigh
// and styleLow are the two halves of the 32-bit style. False, with nothing
// written, when the bytes would pass the block's end.
bool AddTemplateItem(TemplateCursor& cursor, WORD classOrCount, const char* className, std::int16_t x,
                     std::int16_t y, std::int16_t cx, std::int16_t cy, WORD id, WORD styleHigh, WORD styleLow,
                     const char* text);
// The whole template of the dialog in a moveable global block sized to its
// items; 0 when no block can be had or the items do not fit it.
win::HGLOBAL BuildSpecialSettingsTemplate(win::DWORD blockSize = 0);

// Runs the dialog modally over the tuning keys; nothing happens when the
// template's block cannot be had.
void ShowSpecialSettingsDialog(win::HWND owner, const PrivateDevMode* record, const char* deviceCopy,
                               const char* port);
win::BOOL16 WININISETPROC(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

// ---- values ----
// An "x" (either case) and one to four hexadecimal digits, after blanks and
// zeros; trailing blanks are allowed. 1 and the value, else 0.
int ParseHexValue(std::int32_t* value, const char* text);
// A typed or stored value: 1 a number (decimal, signed for `isSigned`, within
// 16 bits; or the x form), -1 empty or "NotDef" (the key is absent), 0 invalid.
int ParseEditText(const char* text, std::int32_t* value, bool isSigned);
int ReadEditValue(win::HWND control, std::int32_t* value, bool isSigned);
// The next value of the entry by `step` (0: the value as it stands), from the
// edit `editId` of `dialog`, or from WIN.INI when dialog is 0. Returns 1 with
// its text ("" for an absent key without a step), 0 when it breaks the
// entry's rule without a step. text: at least kSettingTextSize bytes.
int StepSettingValue(win::HWND dialog, win::UINT16 editId, const SpecialSettingEntry& entry,
                     const SpecialSettingsParam* param, int step, char* text);
// The stored number (`absent` when the key is missing).
std::int32_t ReadTuningKey(const SpecialSettingsParam* param, const SpecialSettingEntry& entry,
                           std::int32_t absent);
// The stored text; false when the key is missing.
bool ReadTuningKeyText(const SpecialSettingsParam* param, const SpecialSettingEntry& entry, char* buffer,
                       int size);
// Writes the text under the entry's key (null deletes it) and marks it written.
win::BOOL16 WriteTuningKey(SpecialSettingsParam* param, int entry, const char* text);
// The entry's section; section: at least 80 bytes.
void GetTuningKeySection(const SpecialSettingsParam* param, const SpecialSettingEntry& entry, char* section);
void ShowSettingValues(win::HWND dialog, int entry, const SpecialSettingsParam* param);

}  // namespace morvexa
