/*
 * Runs the dialog for a paper size of the user's own and keeps named sizes in WIN.INI, in a
 * section made from the device name. ShowPaperSizeDialog takes a snapshot of the record, runs
 * PAPERSIZEDLGPROC, then keeps or undoes the edit and drops a name that WIN.INI does not hold at
 * that size. The record and WIN.INI hold sizes in tenths of a millimetre; the unit decides only
 * how they are shown and typed. The handlers share record, snapshot and unit through a
 * PaperDialogState, which InitPaperDialog attaches to the window first. FillPaperNameList rebuilds
 * the list and brings the record back in line with it.
 */
#include "driver/ui/paper_size.h"

#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/numtext.h"
#include "driver/core/uihooks.h"
#include "driver/ui/controls.h"
#include "driver/ui/page_parts.h"
#include "driver/ui/pages.h"
#include "driver/ui/toolkit.h"
#include "platform/dialog/dialog.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace morvexlx;

namespace {

constexpr win::UINT16 kRangeCaption = 386;
constexpr win::UINT16 kWidthRangeText = 387;
constexpr win::UINT16 kLengthRangeText = 388;
constexpr win::UINT16 kPaperNameText = 391;
// Room for the whole key list of the section, each name with its terminator.
constexpr std::int32_t kKeyListBytes = 2560;
// Characters without the terminator: name buffers are 26 bytes.
constexpr int kNameChars = 25;

// What the dialog works on, kept in its DWL_USER.
struct PaperDialogState {
    PrivateDevMode* record;
    // The size and name to fall back on when the record's name is not in the list or the dialog is
    // cancelled.
    PaperSnapshot* snapshot;
    WORD* unit;  // the unit the dialog shows now
    // May be null; both places that use it test for that.
    WORD* hint;
};

// The state lives on the stack of ShowPaperSizeDialog, so the pointer holds only while the modal
// dialog runs.
PaperDialogState* StateOf(win::HWND dialog) {
    return reinterpret_cast<PaperDialogState*>(win::GetWindowLong(dialog, win::DWL_USER));
}

// The 32 bytes of the device name may be full with no terminator, hence the 33rd byte.
void DeviceOf(const PrivateDevMode* record, char (&device)[33]) {
    std::memcpy(device, record->dmDeviceName, 32);
    device[32] = '\0';
}
// Worst case is 32 characters of device name, 6 of ",Paper" and the terminator: 39 of the 40
// bytes. ReadNamedPaperSize builds the same section name, so the two must change together.
void SectionOf(const PrivateDevMode* record, char (&section)[40]) {
    char device[33];
    DeviceOf(record, device);
    win::lstrcpy(section, device);
    win::lstrcat(section, ",Paper");
}

void NameOf(const PrivateDevMode* record, char (&name)[26]) {
    std::memcpy(name, record->szUserPaperName, 26);
    name[25] = '\0';
}
void SetName(PrivateDevMode* record, const char* name) {
    // Clears the whole field first, so that no tail of a longer old name stays behind the new one;
    // the field is also copied as raw bytes into the snapshot.
    std::memset(record->szUserPaperName, 0, sizeof record->szUserPaperName);
    win::lstrcpyn(record->szUserPaperName, name, kNameChars + 1);
}

// The combo's text without blanks around it, at most 25 characters.
void ComboName(win::HWND dialog, char (&name)[26]) {
    char text[100];
    win::GetDlgItemText(dialog, IDC_UP_NAME, text, sizeof text);
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    std::size_t n = std::strlen(p);
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) --n;
    // Cuts after the leading blanks are skipped, so they do not use up any of the 25 characters.
    if (n > kNameChars) n = kNameChars;
    std::memcpy(name, p, n);
    name[n] = '\0';
}

// A unit of 0 means tenths of a millimetre, anything else hundredths of an inch.
std::int32_t ToShown(std::int32_t tenths, int unit) { return unit ? TenthsMmToInches(tenths) : tenths; }
std::int32_t FromShown(std::int32_t value, int unit) { return unit ? InchesToTenthsMm(value) : value; }

// Setting the text also clears the edit fields' modify flags, so after this ReadSizeField takes
// the record's exact values until the user types again.
void ShowSize(win::HWND dialog, const PrivateDevMode* record, int unit) {
    SetDlgNumber(win::GetDlgItem(dialog, IDC_UP_WIDTH), ToShown(record->wUserPaperWidth, unit), unit);
    SetDlgNumber(win::GetDlgItem(dialog, IDC_UP_LENGTH), ToShown(record->wUserPaperLength, unit), unit);
}

// One field in tenths of a millimetre: a field not typed in since it was
// shown gives the record's own value, so switching units back and forth
// never drifts by the rounding of the shown text.
std::int32_t ReadSizeField(win::HWND dialog, win::UINT16 id, std::int32_t stored, int unit, win::UINT16 errorId) {
    const win::HWND field = win::GetDlgItem(dialog, id);
    // Example of the drift: 2100 tenths are shown as 827 hundredths of an inch, and reading 827
    // back would give 2101.
    if (win::SendMessage(field, win::EM_GETMODIFY, 0, 0) == 0) return stored;
    const bool width = id == IDC_UP_WIDTH;
    // The limits are in the unit of the typed text, since the check comes before the conversion to
    // tenths.
    const std::int32_t lo = unit ? (width ? kUserWidthMinIn : kUserLengthMinIn) : (width ? kUserWidthMin : kUserLengthMin);
    const std::int32_t hi = unit ? (width ? kUserWidthMaxIn : kUserLengthMaxIn) : (width ? kUserWidthMax : kUserLengthMax);
    const std::int32_t v = GetDlgNumberInRange(field, lo, hi, errorId, unit);
    // The refusal must be passed on before converting: -1 is a mark here, not a size.
    return v < 0 ? -1 : FromShown(v, unit);
}

// Width, then length, each with its message: false when either is refused.
bool ReadSize(win::HWND dialog, const PrivateDevMode* record, int unit, std::int32_t& width, std::int32_t& length) {
    width = ReadSizeField(dialog, IDC_UP_WIDTH, record->wUserPaperWidth, unit, kWidthRangeText);
    // Stops at the first refused field, so the user gets one message at a time; `length` is then
    // left unset and must not be used.
    if (width < 0) return false;
    length = ReadSizeField(dialog, IDC_UP_LENGTH, record->wUserPaperLength, unit, kLengthRangeText);
    return length >= 0;
}

// Makes OK the default button as well as the focused one, so that Enter closes the dialog after a
// save or delete instead of repeating it.
void FocusOk(win::HWND dialog) {
    win::SendMessage(dialog, win::DM_SETDEFID, win::IDOK, 0);
    win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
}

void ShowUnit(win::HWND dialog, int unit) {
    win::CheckRadioButton(dialog, IDC_UP_MM, IDC_UP_INCH, unit ? IDC_UP_INCH : IDC_UP_MM);
    ShowPaperSizeLimits(dialog, unit);
}

// Converts the dialog to the other unit. Both fields are read in the old unit before anything is
// written, so a refused field leaves record, unit and limits as they were.
void SwitchUnit(win::HWND dialog, int to) {
    PaperDialogState* s = StateOf(dialog);
    const int from = *s->unit;
    if (to == from) return;
    PrivateDevMode* r = s->record;
    // The error id 0 keeps these two reads silent; a message comes only after the radio buttons
    // are back in place.
    const std::int32_t width = ReadSizeField(dialog, IDC_UP_WIDTH, r->wUserPaperWidth, from, 0);
    const std::int32_t length = ReadSizeField(dialog, IDC_UP_LENGTH, r->wUserPaperLength, from, 0);
    if (width < 0 || length < 0) {
        // Puts the mark back on the unit still in force, then reads the bad field again, this time
        // only to show its message. With both fields bad, only the width is reported.
        win::CheckRadioButton(dialog, IDC_UP_MM, IDC_UP_INCH, from ? IDC_UP_INCH : IDC_UP_MM);
        if (width < 0)
            ReadSizeField(dialog, IDC_UP_WIDTH, r->wUserPaperWidth, from, kWidthRangeText);
        else
            ReadSizeField(dialog, IDC_UP_LENGTH, r->wUserPaperLength, from, kLengthRangeText);
        return;
    }
    // The record must hold the new size before ShowSize below, which shows the record and would
    // otherwise overwrite what was typed.
    r->wUserPaperWidth = static_cast<INT>(width);
    r->wUserPaperLength = static_cast<INT>(length);
    r->wUserPaperUnit = static_cast<INT>(to);
    *s->unit = static_cast<WORD>(to);
    ShowUnit(dialog, to);
    ShowSize(dialog, r, to);
}

void ShowNameBox(win::HWND dialog) {
    win::MessageBox(dialog, LoadUiString(kPaperNameText, 0), LoadUiString(kRangeCaption, 1), win::MB_ICONERROR);
}

// Stores the shown size under the typed name. Size, name and the write to WIN.INI must all succeed
// before the record changes; any failure leaves the dialog open with the record untouched.
void SaveName(win::HWND dialog) {
    PaperDialogState* s = StateOf(dialog);
    PrivateDevMode* r = s->record;
    const int unit = *s->unit;
    std::int32_t width, length;
    if (!ReadSize(dialog, r, unit, width, length)) return;
    char name[26];
    ComboName(dialog, name);
    // The name becomes a key of WIN.INI: one that would change the file's
    // lines is refused before anything is written.
    if (!IsValidPaperName(name)) {
        ShowNameBox(dialog);
        return;
    }
    // The value is "width,length,unit", the form ReadNamedPaperSize parses. The size is in tenths
    // whatever the unit: 2100 by 2970 entered while inches are shown gives "2100,2970,1".
    char value[3 * kNumTextMax];
    char* p = value;
    p += LongToText(width, p);
    *p++ = ',';
    p += LongToText(length, p);
    *p++ = ',';
    LongToText(unit, p);
    char section[40];
    SectionOf(r, section);
    if (!win::WriteProfileString(section, name, value)) {
        ShowNameBox(dialog);
        return;
    }
    r->wUserPaperWidth = static_cast<INT>(width);
    r->wUserPaperLength = static_cast<INT>(length);
    SetName(r, name);
    // The record already carries the new name, so the rebuilt list finds and selects it.
    FillPaperNameList(dialog, r, unit, s->snapshot, 1);
    FocusOk(dialog);
}

// Deletes the name selected in the list, not one merely typed. With no selection nothing is
// removed, but the list is still rebuilt and the size shown again from the record.
void DeleteName(win::HWND dialog) {
    PaperDialogState* s = StateOf(dialog);
    const win::HWND combo = win::GetDlgItem(dialog, IDC_UP_NAME);
    const auto at = static_cast<std::int16_t>(win::SendMessage(combo, win::CB_GETCURSEL, 0, 0));
    if (at >= 0) {
        char name[100] = "";
        const auto length = static_cast<std::int16_t>(
            win::SendMessage(combo, win::CB_GETLBTEXTLEN, static_cast<win::UINT16>(at), 0));
        // CB_GETLBTEXT takes no buffer size, so the length has to be checked first; 99 characters
        // is the longest that fits with its terminator.
        if (length > 0 && length < static_cast<std::int16_t>(sizeof name)) {
            win::SendMessage(combo, win::CB_GETLBTEXT, static_cast<win::UINT16>(at), reinterpret_cast<win::LPARAM>(name));
            char section[40];
            SectionOf(s->record, section);
            // A null value removes the key from the section.
            win::WriteProfileString(section, name, nullptr);
        }
    }
    // If the deleted name was the record's, mode 1 falls back to the snapshot here.
    FillPaperNameList(dialog, s->record, *s->unit, s->snapshot, 1);
    if (win::SendMessage(combo, win::CB_GETCOUNT, 0, 0) == 0) EnablePaperNameButtons(dialog, false, false);
    FocusOk(dialog);
}

// Loads the size and unit stored under the chosen name into the record and the dialog, replacing
// whatever was typed in the size fields.
void NameSelected(win::HWND dialog) {
    PaperDialogState* s = StateOf(dialog);
    const win::HWND combo = win::GetDlgItem(dialog, IDC_UP_NAME);
    const auto at = static_cast<std::int16_t>(win::SendMessage(combo, win::CB_GETCURSEL, 0, 0));
    if (at < 0) {
        // Without a selection there is no stored name to delete, but typed text can still be
        // saved.
        EnablePaperNameButtons(dialog, win::GetWindowTextLength(combo) > 0, false);
        return;
    }
    char name[100] = "";
    const auto length =
        static_cast<std::int16_t>(win::SendMessage(combo, win::CB_GETLBTEXTLEN, static_cast<win::UINT16>(at), 0));
    if (length > 0 && length < static_cast<std::int16_t>(sizeof name))
        win::SendMessage(combo, win::CB_GETLBTEXT, static_cast<win::UINT16>(at), reinterpret_cast<win::LPARAM>(name));
    PrivateDevMode* r = s->record;
    SetName(r, name);
    char device[33];
    DeviceOf(r, device);
    WORD width, lengthValue, unit;
    // The unit is stored with the name, so choosing one may also switch the dialog between
    // millimetres and inches.
    if (ReadNamedPaperSize(device, name, width, lengthValue, unit)) {
        r->wUserPaperWidth = width;
        r->wUserPaperLength = lengthValue;
        r->wUserPaperUnit = unit;
        *s->unit = unit;
        ShowUnit(dialog, unit);
        ShowSize(dialog, r, unit);
        EnablePaperNameButtons(dialog, true, true);
    } else {
        // The value is missing or refused: the list is read again from WIN.INI, and if the name is
        // gone the record returns to the snapshot.
        FillPaperNameList(dialog, r, *s->unit, s->snapshot, 1);
    }
}

// Moves the fields into the record; false means a size was refused and the dialog must stay open.
// The name is taken unchecked, because ShowPaperSizeDialog clears it unless WIN.INI holds it at
// this very size.
bool EndWithOk(win::HWND dialog) {
    PaperDialogState* s = StateOf(dialog);
    PrivateDevMode* r = s->record;
    std::int32_t width, length;
    if (!ReadSize(dialog, r, *s->unit, width, length)) return false;
    r->wUserPaperWidth = static_cast<INT>(width);
    r->wUserPaperLength = static_cast<INT>(length);
    char name[26];
    ComboName(dialog, name);
    SetName(r, name);
    return true;
}

void InitPaperDialog(win::HWND dialog, PaperDialogState* s) {
    // Must come before anything that calls StateOf.
    win::SetWindowLong(dialog, win::DWL_USER, reinterpret_cast<win::LONG_PTR>(s));
    win::SetDlgItemText(dialog, IDC_HINT, "");
    if (s->hint) *s->hint = 0;
    CenterDialog(dialog);
    PrivateDevMode* r = s->record;
    // Any stored unit other than 1 counts as millimetres.
    const int unit = r->wUserPaperUnit == 1 ? 1 : 0;
    *s->unit = static_cast<WORD>(unit);
    ShowUnit(dialog, unit);
    ShowSize(dialog, r, unit);
    // Mode 0 keeps the record's size, just shown above, and only checks whether its name still
    // belongs to it.
    FillPaperNameList(dialog, r, unit, s->snapshot, 0);
    win::SendDlgItemMessage(dialog, IDC_UP_NAME, win::CB_LIMITTEXT, kNameChars, 0);
    win::EnumChildWindows(dialog, &SUBCLASSCHILDWNDPROC, 0);
    ApplyDialogFont(dialog);
}

}  // namespace

// Gives hundredths of an inch, an inch being 254 tenths of a millimetre. Adding half the divisor
// rounds to the nearest: 2970 gives 297127 / 254 = 1169, that is 11.69 inches. This holds for
// values that are not negative.
std::int32_t TenthsMmToInches(std::int32_t tenths) { return (tenths * 100 + 127) / 254; }
std::int32_t InchesToTenthsMm(std::int32_t hundredths) { return (hundredths * 254 + 50) / 100; }

// Returns the number, or -1 when the text is not a number or is out of range; callers test for a
// negative result, so `minimum` must not be negative. An `errorId` of 0 refuses without a message.
std::int32_t GetDlgNumberInRange(win::HWND control, std::int32_t minimum, std::int32_t maximum,
                                 win::UINT16 errorId, int unit) {
    char text[100];
    win::GetWindowText(control, text, sizeof text);
    const std::int16_t v = TextToFixed(text, unit ? 1 : 0);
    if (v != kBadFixed && v >= minimum && v <= maximum) return v;
    if (errorId != 0)
        win::MessageBox(win::GetParent(control), LoadUiString(errorId, 0), LoadUiString(kRangeCaption, 1),
                        win::MB_ICONERROR);
    return -1;
}

void SetDlgNumber(win::HWND control, std::int32_t value, int unit) {
    char text[kNumTextMax];
    FixedDecimalsToText(value, text, unit ? 1 : 0);
    win::SetWindowText(control, text);
}

void ShowPaperSizeLimits(win::HWND dialog, int unit) {
    SetDlgNumber(win::GetDlgItem(dialog, IDC_UP_WIDTH_MIN), unit ? kUserWidthMinIn : kUserWidthMin, unit);
    SetDlgNumber(win::GetDlgItem(dialog, IDC_UP_WIDTH_MAX), unit ? kUserWidthMaxIn : kUserWidthMax, unit);
    SetDlgNumber(win::GetDlgItem(dialog, IDC_UP_LENGTH_MIN), unit ? kUserLengthMinIn : kUserLengthMin, unit);
    SetDlgNumber(win::GetDlgItem(dialog, IDC_UP_LENGTH_MAX), unit ? kUserLengthMaxIn : kUserLengthMax, unit);
}

void EnablePaperNameButtons(win::HWND dialog, bool save, bool erase) {
    // The focus is read before the buttons change: a disabled button that kept it would leave the
    // dialog without keyboard input.
    const win::HWND focus = win::GetFocus();
    const win::HWND saveButton = win::GetDlgItem(dialog, IDC_UP_SAVE);
    const win::HWND deleteButton = win::GetDlgItem(dialog, IDC_UP_DELETE);
    const bool lost = (focus == saveButton && !save) || (focus == deleteButton && !erase);
    win::EnableWindow(saveButton, save);
    win::EnableWindow(deleteButton, erase);
    if (lost) {
        win::SetFocus(win::GetDlgItem(dialog, IDC_UP_NAME));
        win::SendMessage(dialog, win::DM_SETDEFID, win::IDOK, 0);
    }
}

// A leading ';' or '[' would make the line a comment or a section, and "A=B" would be read back as
// key A. The unsigned cast lets accented characters from 0x80 up pass the control character test.
bool IsValidPaperName(const char* name) {
    if (name[0] == '\0' || name[0] == ';' || name[0] == '[') return false;
    for (const char* p = name; *p; ++p)
        if (*p == '=' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// Parses strictly: three unsigned numbers parted by commas, with spaces allowed around them.
// "2100, 2970,0" has the right form, "2100,2970" fails at the second comma. The outputs are
// written only on success, so callers may read them only after true.
bool ReadNamedPaperSize(const char* device, const char* name, WORD& width, WORD& length, WORD& unit) {
    if (!name || name[0] == '\0') return false;
    char section[40];
    win::lstrcpyn(section, device, 33);
    win::lstrcat(section, ",Paper");
    char text[100];
    // A line break cannot be a stored value: it marks a missing key.
    win::GetProfileString(section, name, "\n", text, sizeof text);
    std::int32_t numbers[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        while (*p == ' ') ++p;
        if (*p < '0' || *p > '9') return false;
        std::int32_t v = 0;
        // The cap is tested at each digit, so a long run of digits cannot overflow the 32 bits.
        for (; *p >= '0' && *p <= '9'; ++p)
            if ((v = v * 10 + (*p - '0')) > 99999) return false;
        while (*p == ' ') ++p;
        if (*p != (i < 2 ? ',' : '\0')) return false;
        if (i < 2) ++p;
        numbers[i] = v;
    }
    // The size is checked in tenths even when the stored unit is inches.
    if (numbers[0] < kUserWidthMin || numbers[0] > kUserWidthMax || numbers[1] < kUserLengthMin ||
        numbers[1] > kUserLengthMax || numbers[2] > 1)
        return false;
    width = static_cast<WORD>(numbers[0]);
    length = static_cast<WORD>(numbers[1]);
    unit = static_cast<WORD>(numbers[2]);
    return true;
}

// Walks the key list, names each ended by a zero byte with an empty one at the end, and returns
// the position of `name` or -1. Case is ignored, as it is for profile keys. With `add` set, every
// name also goes into the combo.
std::int16_t FindPaperName(win::HWND dialog, const char* keys, const char* name, std::int32_t length, int add) {
    const win::HWND combo = win::GetDlgItem(dialog, IDC_UP_NAME);
    std::int16_t found = -1;
    std::int16_t index = 0;
    // The position counts keys, and the caller selects that combo row, so the combo must start
    // empty and keep the order of adding. The loop runs on after a match so that the remaining
    // names are added too.
    for (const char* p = keys; p < keys + length && *p; p += std::strlen(p) + 1, ++index) {
        if (found < 0 && name[0] != '\0' && win::lstrcmpi(p, name) == 0) found = index;
        if (add) win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(p));
    }
    return found;
}

// Rebuilds the combo from WIN.INI and returns the selected row, or -1. Mode 0, at opening, drops
// the record's name if its stored size differs from the record's. Mode 1, after a change, keeps a
// listed name; otherwise it tries the snapshot's name, then the snapshot's size without a name,
// and shows the result.
std::int16_t FillPaperNameList(win::HWND dialog, PrivateDevMode* record, int unit, PaperSnapshot* snapshot,
                               int mode) {
    const win::HWND combo = win::GetDlgItem(dialog, IDC_UP_NAME);
    win::SendMessage(combo, win::CB_RESETCONTENT, 0, 0);
    char section[40];
    SectionOf(record, section);
    char device[33];
    DeviceOf(record, device);
    char name[26];
    NameOf(record, name);

    std::int16_t at = -1;
    std::int32_t length = 0;
    const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, kKeyListBytes);
    char* keys = block ? static_cast<char*>(win::GlobalLock(block)) : nullptr;
    // A null key asks for all key names of the section at once.
    if (keys) length = win::GetProfileString(section, nullptr, "", keys, kKeyListBytes);

    // The unit is left alone: the size is in tenths, so it stays right in whichever unit is shown.
    auto takeSnapshot = [&] {
        record->wUserPaperWidth = snapshot->width;
        record->wUserPaperLength = snapshot->length;
        SetName(record, "");
    };
    WORD width, height, storedUnit;
    if (length <= 0) {
        // No names (or no memory for them): an unnamed size.
        takeSnapshot();
    } else {
        at = FindPaperName(dialog, keys, name, length, 1);
        if (mode == 0) {
            const bool same = at >= 0 && ReadNamedPaperSize(device, name, width, height, storedUnit) &&
                              width == record->wUserPaperWidth && height == record->wUserPaperLength;
            if (!same) {
                at = -1;
                SetName(record, "");
            }
        } else if (at < 0) {
            char old[26];
            std::memcpy(old, snapshot->name, 26);
            old[25] = '\0';
            // Here `add` is 0, since the first search has already filled the combo.
            at = FindPaperName(dialog, keys, old, length, 0);
            if (at >= 0 && ReadNamedPaperSize(device, old, width, height, storedUnit) && width == snapshot->width &&
                height == snapshot->length) {
                record->wUserPaperWidth = snapshot->width;
                record->wUserPaperLength = snapshot->length;
                SetName(record, old);
            } else {
                at = -1;
                takeSnapshot();
            }
        }
    }
    if (keys) win::GlobalUnlock(block);
    if (block) win::GlobalFree(block);

    // A row of -1 clears both the selection and the combo's edit text.
    win::SendMessage(combo, win::CB_SETCURSEL, static_cast<win::UINT16>(at), 0);
    if (mode == 1) {
        // The record's unit wins over the one passed in; the shared unit, radio buttons and limits
        // must follow before the size is shown.
        const int recordUnit = record->wUserPaperUnit == 1 ? 1 : 0;
        if (recordUnit != unit) {
            PaperDialogState* s = StateOf(dialog);
            if (s) *s->unit = static_cast<WORD>(recordUnit);
            ShowUnit(dialog, recordUnit);
            unit = recordUnit;
        }
        ShowSize(dialog, record, unit);
    }
    EnablePaperNameButtons(dialog, at >= 0, at >= 0);
    if (!gModule.startup.gIsWindows95) FitDropListHeight(dialog, IDC_UP_NAME, 5, false);
    return at;
}

// Returns the dialog's result, 1 for OK. In every case the record leaves with either a name that
// WIN.INI holds at the record's size, or no name at all.
std::int16_t ShowPaperSizeDialog(win::HWND owner, PrivateDevMode* record, void* block) {
    const PageSettings settings = SettingsOfBlock(block);
    auto* snapshot = reinterpret_cast<PaperSnapshot*>(settings.paperSnapshot);
    WORD* unit = settings.paperDialogUnit;
    snapshot->width = static_cast<WORD>(record->wUserPaperWidth);
    snapshot->length = static_cast<WORD>(record->wUserPaperLength);
    snapshot->unit = static_cast<WORD>(record->wUserPaperUnit);
    std::memcpy(snapshot->name, record->szUserPaperName, sizeof snapshot->name);

    PaperDialogState state{record, snapshot, unit, settings.dialogHintState};
    const std::int16_t result =
        win::DialogBoxParam(gModule.startup.gLanguageLibrary, win::MAKEINTRESOURCE(DLG_USER_PAPER), owner,
                            &PAPERSIZEDLGPROC, reinterpret_cast<win::LPARAM>(&state));
    // OK makes the edited size the new reference for the check below; any other result, including
    // a dialog that could not open, puts size, unit and name back.
    if (result == 1) {
        snapshot->width = static_cast<WORD>(record->wUserPaperWidth);
        snapshot->length = static_cast<WORD>(record->wUserPaperLength);
    } else {
        record->wUserPaperWidth = snapshot->width;
        record->wUserPaperLength = snapshot->length;
        record->wUserPaperUnit = snapshot->unit;
        std::memcpy(record->szUserPaperName, snapshot->name, sizeof snapshot->name);
    }
    char device[33];
    DeviceOf(record, device);
    char name[26];
    NameOf(record, name);
    WORD width, length, storedUnit;
    // Needed after Cancel too: saving and deleting names write to WIN.INI at once and are not
    // undone, so the restored name may be gone or hold another size.
    const bool same = ReadNamedPaperSize(device, name, width, length, storedUnit) && width == snapshot->width &&
                      length == snapshot->length;
    if (!same) {
        record->wUserPaperWidth = snapshot->width;
        record->wUserPaperLength = snapshot->length;
        SetName(record, "");
    }
    return result;
}

win::BOOL16 PAPERSIZEDLGPROC(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam) {
    win::BOOL16 answer = win::FALSE;
    // The shared look handling comes first, and a message it answers does not reach the switch.
    if (HandleDialogLook(dialog, msg, wParam, lParam, nullptr, &answer)) return answer;
    switch (msg) {
        case win::WM_INITDIALOG:
            InitPaperDialog(dialog, reinterpret_cast<PaperDialogState*>(lParam));
            return win::TRUE;
        case win::WM_COMMAND: {
            const win::UINT16 code = win::HIWORD(lParam);
            switch (wParam) {
                case IDC_UP_MM:
                case IDC_UP_INCH:
                    if (code == win::BN_CLICKED) SwitchUnit(dialog, wParam == IDC_UP_INCH ? 1 : 0);
                    return win::TRUE;
                case IDC_UP_NAME:
                    // Typed text is a name not yet stored: it can be saved but not deleted. Blanks
                    // alone count as empty, since ComboName trims them.
                    if (code == win::CBN_EDITCHANGE) {
                        char name[26];
                        ComboName(dialog, name);
                        EnablePaperNameButtons(dialog, name[0] != '\0', false);
                    } else if (code == win::CBN_SELCHANGE) {
                        NameSelected(dialog);
                    }
                    return win::TRUE;
                case IDC_UP_SAVE: SaveName(dialog); return win::TRUE;
                case IDC_UP_DELETE: DeleteName(dialog); return win::TRUE;
                case win::IDOK:
                    // A refused size leaves the dialog open for correction.
                    if (EndWithOk(dialog)) win::EndDialog(dialog, 1);
                    return win::TRUE;
                case win::IDCANCEL: win::EndDialog(dialog, 2); return win::TRUE;
                case IDC_HINT_NOTICE: {
                    PaperDialogState* s = StateOf(dialog);
                    // The state is null if a notice arrives before WM_INITDIALOG has attached it.
                    if (s && s->hint)
                        *s->hint = ShowControlHint(dialog, static_cast<win::HWND>(win::LOWORD(lParam)), *s->hint, 0);
                    return win::TRUE;
                }
                default: return win::FALSE;
            }
        }
        default: return win::FALSE;
    }
}

}  // namespace morvexa
