// The user paper size dialog (template 21) with its named sizes in
// <device>,Paper of WIN.INI, and the number fields in tenths of a millimetre
// or hundredths of an inch that it shares with the duplex page.
#pragma once

#include <cstdint>

#include "driver/core/devmode.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace morvexa {

// The paper snapshot of a work block (32 bytes): what the record held when
// the dialog opened.
struct PaperSnapshot {
    WORD width;   // tenths of a millimetre
    WORD length;
    WORD unit;    // 0 millimetres, 1 inches
    char name[26];
};
static_assert(sizeof(PaperSnapshot) == 32);

// Size limits in tenths of a millimetre and in hundredths of an inch.
constexpr std::int16_t kUserWidthMin = 1000, kUserWidthMax = 2159;
constexpr std::int16_t kUserLengthMin = 2100, kUserLengthMax = 3556;
constexpr std::int16_t kUserWidthMinIn = 394, kUserWidthMaxIn = 850;
constexpr std::int16_t kUserLengthMinIn = 827, kUserLengthMaxIn = 1400;

// Record values (tenths of a millimetre) to hundredths of an inch and back,
// rounded half up (values are never negative).
std::int32_t TenthsMmToInches(std::int32_t tenths);
std::int32_t InchesToTenthsMm(std::int32_t hundredths);

// The field's text as a number with one decimal (unit 0) or two (unit 1),
// when it lies within minimum..maximum; otherwise -1, after a box (caption
// 386, text errorId) when errorId is not 0. At most 99 characters are read.
std::int32_t GetDlgNumberInRange(win::HWND control, std::int32_t minimum, std::int32_t maximum,
                                 win::UINT16 errorId, int unit);
// Shows the value with exactly one decimal (unit 0) or two (unit 1).
void SetDlgNumber(win::HWND control, std::int32_t value, int unit);

// Runs the dialog on the record; block is the work block of the running
// system's form (its paper snapshot and the dialog's unit). 1 OK, 2 Cancel.
std::int16_t ShowPaperSizeDialog(win::HWND owner, PrivateDevMode* record, void* block);
win::BOOL16 PAPERSIZEDLGPROC(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam);

// Refills combo 108 from <device>,Paper and settles the record's name (mode
// 0 when the dialog opens, 1 after a change); the list index of the name, or -1.
std::int16_t FillPaperNameList(win::HWND dialog, PrivateDevMode* record, int unit, PaperSnapshot* snapshot,
                               int mode);
// The index of name among the NUL-separated key names (case-blind), -1 when
// it is not there; add 1 puts every name into combo 108 on the way.
std::int16_t FindPaperName(win::HWND dialog, const char* keys, const char* name, std::int32_t length, int add);
void ShowPaperSizeLimits(win::HWND dialog, int unit);
void EnablePaperNameButtons(win::HWND dialog, bool save, bool erase);

// The size stored under name in <device>,Paper: three decimal numbers
// (width, length, unit) within the dialog's limits; false for a missing key
// or anything else.
bool ReadNamedPaperSize(const char* device, const char* name, WORD& width, WORD& length, WORD& unit);
// Whether a paper name can be a key of WIN.INI as it stands: not empty, no
// '=', line break or other control character, no ';' or '[' in front.
bool IsValidPaperName(const char* name);

}  // namespace morvexa
