/*
 * Runs a dialog that shows and edits tuning keys in the Windows profile next to the driver
 * variables they feed. The dialog template is built in memory, and a table made from kTuningKeys
 * gives each key its format, rule and variable. That table travels in a SpecialSettingsParam on
 * the opener's stack, which the dialog procedure finds through DWL_USER. Set and the default
 * buttons write keys at once, while the variables change when Close reads the keys back. Reading,
 * stepping and writing share the same section and name lookup, so they meet at the same key.
 */
#include "driver/ui/special_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/include/winres.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"

namespace morvexa {

namespace {

constexpr win::UINT16 kList = 257;
constexpr win::UINT16 kCurrentValue = 259;
constexpr win::UINT16 kIniValue = 261;
constexpr win::UINT16 kEdit = 263;
constexpr win::UINT16 kSpin = 264;
constexpr win::UINT16 kSet = 265;
constexpr win::UINT16 kDefault = 266;
// The same number as IDOK, so Enter on the default button closes the dialog in the same way as a
// click.
constexpr win::UINT16 kClose = 1;
constexpr win::UINT16 kAllDefault = 267;

constexpr win::UINT16 kInvalidValueText = 389;
constexpr win::UINT16 kCaptionText = 1154;

constexpr char kNotDef[] = "NotDef";
constexpr std::int32_t kNoValue = 0x7FFFFFFF;  // beyond any 16-bit value
// Buffers given to GetTuningKeySection must have this size, because it fills them up to this bound
// without being told their length.
constexpr int kSectionSize = 80;

// The values a list key allows, shared by every list row (0 to n - 1).
constexpr std::int16_t kListValues[] = {0, 1, 2, 3, 4, 5, 6, 7};

// The template's header and its 13 items, as the dialog shows them.
struct ItemSpec {
    WORD classId;  // 80h to 85h; 0: className
    const char* className;
    std::int16_t x, y, cx, cy;
    WORD id;
    win::DWORD style;
    const char* text;
};
constexpr win::DWORD kChild = win::WS_CHILD | win::WS_VISIBLE;
constexpr win::DWORD kPush = kChild | win::BS_PUSHBUTTON | win::WS_TABSTOP;
// The order here is the Tab order, and a label's & letter moves the focus to the control that
// follows it; a label must stay right before its control.
constexpr ItemSpec kItems[] = {
    {0x82, nullptr, 3, 10, 80, 10, 256, kChild | win::SS_LEFT, "Setting &List :"},
    {0x85, nullptr, 3, 22, 80, 80, kList,
     kChild | win::CBS_DROPDOWNLIST | win::CBS_SORT | win::WS_VSCROLL | win::WS_TABSTOP, ""},
    {0x82, nullptr, 86, 10, 50, 10, 258, kChild | win::SS_RIGHT, "Current Value :"},
    {0x82, nullptr, 138, 10, 50, 10, kCurrentValue, kChild | win::SS_LEFT, ""},
    {0x82, nullptr, 86, 20, 50, 10, 260, kChild | win::SS_RIGHT, "INI File Value :"},
    {0x82, nullptr, 138, 20, 50, 10, kIniValue, kChild | win::SS_LEFT, ""},
    {0x82, nullptr, 86, 35, 50, 10, 262, kChild | win::SS_RIGHT, "Change &Value :"},
    {0x81, nullptr, 138, 35, 30, 12, kEdit, kChild | win::WS_BORDER | win::ES_AUTOHSCROLL | win::WS_TABSTOP, ""},
    {0, kMicroScrollClassName, 168, 35, 8, 12, kSpin, kChild | 0x0001, ""},  // vertical
    {0x80, nullptr, 138, 53, 40, 12, kSet, kPush, "&Set"},
    {0x80, nullptr, 88, 53, 40, 12, kDefault, kPush, "&Default"},
    {0x80, nullptr, 10, 80, 50, 12, kClose, kChild | win::BS_DEFPUSHBUTTON | win::WS_TABSTOP, "&Close"},
    {0x80, nullptr, 70, 80, 50, 12, kAllDefault, kPush, "&All Default"},
};
constexpr int kItemCount = static_cast<int>(sizeof kItems / sizeof kItems[0]);
// DS_SETFONT tells Windows that a point size and a face name follow the caption. AddTemplateItem
// writes both into the header, so without this style they would be read as the first item.
constexpr win::DWORD kDialogStyle =
    win::DS_MODALFRAME | win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::DS_SETFONT;
constexpr const char kCaption[] = "Special Setting";
constexpr const char kFace[] = "Helv";
constexpr WORD kPointSize = 10;

// Must agree with the header branch of AddTemplateItem: style 4, item count 1, rectangle 8, menu
// 1, class 1, caption, point size 2, face. The two sizeof terms include the terminators, which
// makes 38 bytes here.
constexpr win::DWORD HeaderBytes() {
    return 4 + 1 + 8 + 1 + 1 + (sizeof kCaption) + 2 + (sizeof kFace);
}
constexpr win::DWORD ItemBytes(const ItemSpec& it) {
    // The last 1 is either the class byte or the terminator of a class name. "&Set" takes 15
    // bytes, 4 of text, its terminator and the extra-data count, 21 in all, the same as
    // AddTemplateItem asks for.
    win::DWORD n = 8 + 2 + 4 + 1;
    if (it.classId == 0) n += static_cast<win::DWORD>(std::char_traits<char>::length(it.className));
    return n + static_cast<win::DWORD>(std::char_traits<char>::length(it.text)) + 1 + 1;
}
constexpr win::DWORD TemplateBytes() {
    win::DWORD n = HeaderBytes();
    for (const ItemSpec& it : kItems) n += ItemBytes(it);
    return n;
}

void Put16(BYTE*& p, WORD v) {
    *p++ = static_cast<BYTE>(v);
    *p++ = static_cast<BYTE>(v >> 8);
}
void PutText(BYTE*& p, const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    std::memcpy(p, s, n);
    p += n;
}

SpecialSettingsParam* ParamOf(win::HWND dialog) {
    return reinterpret_cast<SpecialSettingsParam*>(win::GetWindowLong(dialog, win::DWL_USER));
}

// Returns the index into param->entries, not the row, since the sorted list puts the rows in
// another order. With no selection it returns -1, which callers must test before indexing.
int SelectedEntry(win::HWND dialog) {
    const win::HWND list = win::GetDlgItem(dialog, kList);
    const auto index = static_cast<std::int16_t>(win::SendMessage(list, win::CB_GETCURSEL, 0, 0));
    if (index < 0) return -1;
    return static_cast<int>(win::SendMessage(list, win::CB_GETITEMDATA, static_cast<win::UINT16>(index), 0));
}

// The key's name, out of the shared string slots when it is a string id.
void KeyNameOf(const SpecialSettingEntry& entry, char* out, int size) {
    if (entry.kind & kSettingNameIsString) {
        // With this flag set, the pointer field carries a string number and must not be read as an
        // address.
        const auto id = static_cast<win::UINT16>(reinterpret_cast<std::uintptr_t>(entry.keyName));
        win::lstrcpyn(out, LoadUiString(id, 0), size);
    } else {
        win::lstrcpyn(out, entry.keyName ? entry.keyName : "", size);
    }
}

// Reduces the value to 16 bits first, so -1 prints as -1 signed, 65535 unsigned and xFFFF in hex.
// The high half of format is ignored, which lets callers pass the whole byte.
void FormatValue(BYTE format, std::int32_t value, char* text) {
    switch (format & 0x0F) {
        case kSettingSigned: std::snprintf(text, kSettingTextSize, "%d", static_cast<std::int16_t>(value)); break;
        case kSettingHex: std::snprintf(text, kSettingTextSize, "x%04X", static_cast<unsigned>(value & 0xFFFF)); break;
        default: std::snprintf(text, kSettingTextSize, "%u", static_cast<unsigned>(value & 0xFFFF)); break;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void ShowSelected(win::HWND dialog) {
    const int entry = SelectedEntry(dialog);
    if (entry >= 0) ShowSettingValues(dialog, entry, ParamOf(dialog));
}

// Writes the value in its normal form, not as typed: 0x80 in a hex entry whose mask allows it is
// stored as x0080. An empty or NotDef edit gives an empty text, which removes the key.
void SetValue(win::HWND dialog) {
    SpecialSettingsParam* param = ParamOf(dialog);
    const int entry = SelectedEntry(dialog);
    if (entry < 0) return;
    char text[kSettingTextSize];
    if (!StepSettingValue(dialog, kEdit, param->entries[entry], param, 0, text)) {
        // The two strings ask for different slots, 0 and 1, because both must be intact during the
        // one call.
        win::MessageBox(dialog, LoadUiString(kInvalidValueText, 0), LoadUiString(kCaptionText, 1),
                        win::MB_TASKMODAL | win::MB_ICONERROR);
        return;
    }
    WriteTuningKey(param, entry, text[0] ? text : nullptr);
    ShowSettingValues(dialog, entry, param);
}

// Close: every variable takes its key again, read as start-up reads it, with
// its present value for a key that is missing or not a number, so a value
// set here works at once and in the x form too.
void ReloadVariables(const SpecialSettingsParam* param) {
    for (int i = 0; i < kTuningKeyCount; ++i) {
        // Entry i and kTuningKeys[i] describe the same key, as BuildSpecialSettingTable laid them
        // out; sorting the entries would break this pairing.
        const SpecialSettingEntry& e = param->entries[i];
        if (!e.variable) continue;
        char section[kSectionSize];
        GetTuningKeySection(param, e, section);
        if ((e.format & 0x0F) == kSettingText) {
            char key[kSettingTextSize];
            KeyNameOf(e, key, sizeof key);
            char* variable = static_cast<char*>(e.variable);
            char text[kSettingTextSize];
            // The variable itself is the default for a missing key. The result goes through a
            // buffer of its own, so the call does not read and write the same memory.
            win::GetProfileString(section, key, variable, text, sizeof text);
            win::lstrcpyn(variable, text, kSettingTextSize);
            continue;
        }
        auto* variable = static_cast<std::int16_t*>(e.variable);
        *variable = ReadTuningValue(section, kTuningKeys[static_cast<std::size_t>(i)], *variable);
    }
}

void InitDialog(win::HWND dialog, SpecialSettingsParam* param) {
    // Comes before the rest because ShowSelected below gets the table through this window value.
    win::SetWindowLong(dialog, win::DWL_USER, reinterpret_cast<win::LONG_PTR>(param));
    const win::HWND list = win::GetDlgItem(dialog, kList);
    const bool noPort = param->port == nullptr || param->port[0] == '\0';
    // The combo sorts its names case-blind; the item data keeps the entry.
    for (int i = 0; i < kTuningKeyCount; ++i) {
        const SpecialSettingEntry& e = param->entries[i];
        // Without a port there is no device and port section to name, so such keys are left out of
        // the list, and All Default does not touch them either.
        if ((e.format >> 4) == kSectionDevicePort && noPort) continue;
        char key[kSettingTextSize];
        KeyNameOf(e, key, sizeof key);
        const auto at = static_cast<std::int16_t>(
            win::SendMessage(list, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(key)));
        // The row returned is right only until the next insertion, so the entry is attached at
        // once; from then on it moves with its row.
        if (at >= 0) win::SendMessage(list, win::CB_SETITEMDATA, static_cast<win::UINT16>(at), i);
    }
    std::fill(std::begin(param->written), std::end(param->written), WORD{0});
    // Setting the selection by message sends no CBN_SELCHANGE, which is why ShowSelected is called
    // explicitly at the end.
    win::SendMessage(list, win::CB_SETCURSEL, 0, 0);
    win::SendDlgItemMessage(dialog, kEdit, win::EM_LIMITTEXT, kSettingTextSize - 1, 0);
    ShowSelected(dialog);
}

}  // namespace

// Uses minimum in two senses: as the mask of allowed bits when a row has no value count, else as
// the number of list values. A count must not exceed the 8 entries of kListValues. With vars null
// the entries have no variable.
void BuildSpecialSettingTable(SpecialSettingEntry (&entries)[kTuningKeyCount], TuningVars* vars) {
    for (int i = 0; i < kTuningKeyCount; ++i) {
        const TuningKey& row = kTuningKeys[static_cast<std::size_t>(i)];
        SpecialSettingEntry& e = entries[i];
        e = SpecialSettingEntry{};
        e.keyName = row.key;
        e.variable = vars ? &(vars->*row.var) : nullptr;
        if (row.cValues == 0) {
            e.minimum = row.mask;
            e.format = kSettingHex;
            e.kind = kSettingMaskRule;
        } else {
            e.minimum = row.cValues;
            e.values = kListValues;
            e.format = kSettingUnsigned;
        }
    }
}

// Appends the header on the first call and an item on later ones. The size is checked before
// anything is written, so a false return leaves the cursor and the block as they were.
bool AddTemplateItem(TemplateCursor& cursor, WORD classOrCount, const char* className, std::int16_t x,
                     std::int16_t y, std::int16_t cx, std::int16_t cy, WORD id, WORD styleHigh, WORD styleLow,
                     const char* text) {
    if (!text) text = "";
    const std::size_t textBytes = std::strlen(text) + 1;
    BYTE* p = cursor.p;
    if (!cursor.headerDone) {
        // In this branch className is the font face and classOrCount the number of items that must
        // follow.
        const std::size_t need = 4 + 1 + 8 + 1 + 1 + textBytes + 2 + (className ? std::strlen(className) + 1 : 1);
        if (p > cursor.end || static_cast<std::size_t>(cursor.end - p) < need) return false;
        Put16(p, styleLow);
        Put16(p, styleHigh);
        *p++ = static_cast<BYTE>(classOrCount);
        Put16(p, static_cast<WORD>(x));
        Put16(p, static_cast<WORD>(y));
        Put16(p, static_cast<WORD>(cx));
        Put16(p, static_cast<WORD>(cy));
        *p++ = 0;  // no menu
        *p++ = 0;  // the dialog class
        PutText(p, text);
        Put16(p, id);  // the header's "id" is the font's point size
        PutText(p, className ? className : "");
        cursor.p = p;
        cursor.headerDone = true;
        return true;
    }
    // A predefined class takes one byte; 0 means that the name is written out with its terminator.
    const std::size_t classBytes = classOrCount != 0 ? 1 : std::strlen(className ? className : "") + 1;
    const std::size_t need = 8 + 2 + 4 + classBytes + textBytes + 1;
    if (p > cursor.end || static_cast<std::size_t>(cursor.end - p) < need) return false;
    Put16(p, static_cast<WORD>(x));
    Put16(p, static_cast<WORD>(y));
    Put16(p, static_cast<WORD>(cx));
    Put16(p, static_cast<WORD>(cy));
    Put16(p, id);
    Put16(p, styleLow);
    Put16(p, styleHigh);
    if (classOrCount != 0)
        *p++ = static_cast<BYTE>(classOrCount);
    else
        PutText(p, className ? className : "");
    PutText(p, text);
    *p++ = 0;  // no extra bytes
    cursor.p = p;
    return true;
}

// Returns an unlocked block that the caller must free, or 0. A size of 0 asks for the exact size;
// a given size that is too small makes an append fail, and the block is freed here.
win::HGLOBAL BuildSpecialSettingsTemplate(win::DWORD blockSize) {
    if (blockSize == 0) blockSize = TemplateBytes();
    const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, blockSize);
    if (!block) return 0;
    auto* base = static_cast<BYTE*>(win::GlobalLock(block));
    if (!base) {
        win::GlobalFree(block);
        return 0;
    }
    TemplateCursor cursor{base, base + blockSize, false};
    bool ok = AddTemplateItem(cursor, kItemCount, kFace, 3, 37, 210, 100, kPointSize,
                              static_cast<WORD>(kDialogStyle >> 16), static_cast<WORD>(kDialogStyle), kCaption);
    for (const ItemSpec& it : kItems) {
        if (!ok) break;
        ok = AddTemplateItem(cursor, it.classId, it.className, it.x, it.y, it.cx, it.cy, it.id,
                             static_cast<WORD>(it.style >> 16), static_cast<WORD>(it.style), it.text);
    }
    win::GlobalUnlock(block);
    if (!ok) {
        win::GlobalFree(block);
        return 0;
    }
    return block;
}

void ShowSpecialSettingsDialog(win::HWND owner, const PrivateDevMode* record, const char* deviceCopy,
                               const char* port) {
    const win::HGLOBAL block = BuildSpecialSettingsTemplate();
    if (!block) return;
    char device[33] = "";
    if (record) {
        // The name field may have no terminator when full, so the 33rd byte is set by hand.
        std::memcpy(device, record->dmDeviceName, 32);
        device[32] = '\0';
    }
    char copy[33] = "";
    if (deviceCopy) win::lstrcpyn(copy, deviceCopy, sizeof copy);
    SpecialSettingsParam param{};
    param.deviceName = device;
    param.deviceCopy = copy;
    param.port = port ? port : "";
    // The variables are those of the running driver, so what Close loads takes effect without a
    // restart.
    BuildSpecialSettingTable(param.entries, &gModule.startup.tuning);
    // The call returns after the dialog has ended, which keeps param, device and copy on this
    // stack alive while the dialog uses them.
    win::DialogBoxIndirectParam(gModule.startup.gInstance, block, owner, &WININISETPROC,
                                reinterpret_cast<win::LPARAM>(&param));
    win::GlobalFree(block);
}

win::BOOL16 WININISETPROC(win::HWND dialog, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam) {
    switch (msg) {
        case win::WM_INITDIALOG:
            InitDialog(dialog, reinterpret_cast<SpecialSettingsParam*>(lParam));
            return win::TRUE;
        case win::WM_VSCROLL: {
            // The spin's upper half (0) steps up, the lower half (1) down;
            // its own position plays no part.
            if (static_cast<win::HWND>(win::HIWORD(lParam)) != win::GetDlgItem(dialog, kSpin)) return win::FALSE;
            // Other scroll codes, such as the end of scrolling, count as handled but must not step
            // the value.
            if (wParam != 0 && wParam != 1) return win::TRUE;
            SpecialSettingsParam* param = ParamOf(dialog);
            const int entry = SelectedEntry(dialog);
            if (entry < 0) return win::TRUE;
            char text[kSettingTextSize];
            // The new value goes into the edit only; the key is not written until Set. An
            // unreadable edit is left as it is.
            if (StepSettingValue(dialog, kEdit, param->entries[entry], param, wParam == 0 ? 1 : -1, text))
                win::SetDlgItemText(dialog, kEdit, text);
            return win::TRUE;
        }
        case win::WM_COMMAND:
            switch (wParam) {
                case kList:
                    if (win::HIWORD(lParam) == win::CBN_SELCHANGE) ShowSelected(dialog);
                    return win::TRUE;
                case kSet: SetValue(dialog); return win::TRUE;
                case kDefault: {
                    const int entry = SelectedEntry(dialog);
                    if (entry >= 0) {
                        // A null text removes the key. The current value on display stays, because
                        // the variable is not reloaded before Close.
                        WriteTuningKey(ParamOf(dialog), entry, nullptr);
                        ShowSettingValues(dialog, entry, ParamOf(dialog));
                    }
                    return win::TRUE;
                }
                case kAllDefault: {
                    const win::HWND list = win::GetDlgItem(dialog, kList);
                    const auto count = static_cast<std::int16_t>(win::SendMessage(list, win::CB_GETCOUNT, 0, 0));
                    // Walks the list rows rather than the table, so keys that InitDialog left out
                    // are not removed.
                    for (std::int16_t i = 0; i < count; ++i) {
                        const auto entry = static_cast<int>(
                            win::SendMessage(list, win::CB_GETITEMDATA, static_cast<win::UINT16>(i), 0));
                        WriteTuningKey(ParamOf(dialog), entry, nullptr);
                    }
                    ShowSelected(dialog);
                    return win::TRUE;
                }
                case kClose:
                    ReloadVariables(ParamOf(dialog));
                    win::EndDialog(dialog, 1);
                    return win::TRUE;
                // Ends without reading the keys back: the variables keep their values, while keys
                // already written by Set stay written.
                case win::IDCANCEL: win::EndDialog(dialog, 1); return win::TRUE;
                default: return win::FALSE;
            }
        default: return win::FALSE;
    }
}

// Accepts an x with or without zeros before it, then one to four hex digits: x1F and 0x1F both
// give 31, while 0080 has no x and is refused. The result is stored on success only, so a caller
// may try another form afterwards.
int ParseHexValue(std::int32_t* value, const char* text) {
    const char* p = text;
    while (IsBlank(*p)) ++p;
    while (*p == '0') ++p;
    if (*p != 'x' && *p != 'X') return 0;
    ++p;
    std::int32_t v = 0;
    int digits = 0;
    for (;; ++p) {
        int d;
        if (*p >= '0' && *p <= '9') d = *p - '0';
        else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
        else break;
        // Four digits are the most that fit 16 bits; leading zeros after the x count too, so
        // x00080 is refused.
        if (++digits > 4) return 0;
        v = v << 4 | d;
    }
    while (IsBlank(*p)) ++p;
    if (digits == 0 || *p != '\0') return 0;
    *value = v;
    return 1;
}

// Returns 1 for a number, 0 for text that is not valid, and -1 for blank or NotDef, which stands
// for a missing key. Blanks around the text are ignored.
int ParseEditText(const char* text, std::int32_t* value, bool isSigned) {
    const char* p = text;
    while (IsBlank(*p)) ++p;
    const char* end = p + std::strlen(p);
    while (end > p && IsBlank(end[-1])) --end;
    const auto length = static_cast<std::size_t>(end - p);
    if (length == 0) return -1;
    if (length == sizeof kNotDef - 1 && win::lstrcmpi(std::string(p, length).c_str(), kNotDef) == 0) return -1;
    // Tried before the decimal form, which would stop at the x and refuse the text.
    if (ParseHexValue(value, p)) return 1;
    bool negative = false;
    if (*p == '-') {
        if (!isSigned) return 0;
        negative = true;
        ++p;
    }
    if (p == end) return 0;
    std::int32_t v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return 0;
        v = v * 10 + (*p - '0');
        // Checked after each digit, so v is at most 65535 before the next multiplication and
        // cannot overflow however long the text is.
        if (v > 65535) return 0;
    }
    if (negative) v = -v;
    if (isSigned ? (v < -32768 || v > 32767) : v > 65535) return 0;
    *value = v;
    return 1;
}

int ReadEditValue(win::HWND control, std::int32_t* value, bool isSigned) {
    // The edit limits typing, not what a stored key put there: read it whole.
    const auto length = static_cast<std::int16_t>(win::GetWindowTextLength(control));
    std::string text(static_cast<std::size_t>(std::max<std::int16_t>(length, 0)) + 1, '\0');
    win::GetWindowText(control, text.data(), static_cast<std::int16_t>(text.size()));
    return ParseEditText(text.c_str(), value, isSigned);
}

// Checks the value when step is 0 and moves it by step otherwise, leaving the formatted result in
// text. With a dialog the value comes from the edit, without one from the stored key. Returns 0,
// with text empty, when the value cannot be read or, at step 0, breaks the entry's rule. The text
// buffer needs kSettingTextSize bytes.
int StepSettingValue(win::HWND dialog, win::UINT16 editId, const SpecialSettingEntry& entry,
                     const SpecialSettingsParam* param, int step, char* text) {
    text[0] = '\0';
    const BYTE format = entry.format & 0x0F;
    if (format == kSettingText) {
        // A text has no steps: whatever is there is the value.
        if (dialog)
            win::GetDlgItemText(dialog, editId, text, kSettingTextSize);
        else
            ReadTuningKeyText(param, entry, text, kSettingTextSize);
        return 1;
    }
    const bool isSigned = format == kSettingSigned;
    std::int32_t value = 0;
    int state;
    if (dialog) {
        state = ReadEditValue(win::GetDlgItem(dialog, editId), &value, isSigned);
    } else {
        value = ReadTuningKey(param, entry, kNoValue);
        state = value == kNoValue ? -1 : 1;
    }
    if (state == 0) return 0;
    if (state < 0) {
        if (step == 0) return 1;  // absent: valid, and nothing to show
        // Stepping from a missing key starts at the value the driver is using now.
        value = entry.variable ? *static_cast<const std::int16_t*>(entry.variable) : 0;
        // Drops the sign bits of a negative variable. Otherwise bits above the 16 would lie
        // outside the mask below and reset the value to 0.
        if (!isSigned) value &= 0xFFFF;
    }

    if (entry.kind & kSettingRangeRule) {
        const std::int32_t lo = isSigned ? static_cast<std::int16_t>(entry.minimum) : entry.minimum;
        const std::int32_t hi = isSigned ? static_cast<std::int16_t>(entry.maximum & 0xFFFF)
                                         : static_cast<std::int32_t>(entry.maximum & 0xFFFF);
        // A value outside is brought to the nearer limit and not stepped as well; one inside
        // wraps. From 0 to 10, a step takes 12 to 10, and a step up takes 10 to 0.
        if (value < lo || value > hi) {
            if (step == 0) return 0;
            value = value < lo ? lo : hi;
        } else if (step != 0) {
            value += step;
            if (value < lo) value = hi;
            if (value > hi) value = lo;
        }
    } else if (entry.kind & kSettingMaskRule) {
        // Under this rule minimum is the set of permitted bits, not a lower limit.
        const std::uint32_t mask = entry.minimum;
        if ((static_cast<std::uint32_t>(value) & ~mask) != 0) {
            if (step == 0) return 0;
            value = 0;
        } else if (step != 0) {
            // The mask's bits, lowest first, are the bits of an index that
            // counts through every combination.
            std::uint32_t index = 0;
            int k = 0;
            for (int bit = 0; bit < 16; ++bit)
                if (mask & (1u << bit)) {
                    if (static_cast<std::uint32_t>(value) & (1u << bit)) index |= 1u << k;
                    ++k;
                }
            // k permitted bits give 2^k combinations. With mask x0050, value x0010 has index 1; a
            // step up makes it 2, which is x0040, then x0050, then 0 again.
            const std::int64_t n = std::int64_t{1} << k;
            // The remainder of a negative number is negative in C++, so n is added before the
            // second remainder: a step down from 0 with n 4 gives 3, not -1.
            index = static_cast<std::uint32_t>(((static_cast<std::int64_t>(index) + step) % n + n) % n);
            value = 0;
            k = 0;
            for (int bit = 0; bit < 16; ++bit)
                if (mask & (1u << bit)) {
                    if (index & (1u << k)) value |= static_cast<std::int32_t>(1u << bit);
                    ++k;
                }
        }
    } else if (entry.minimum > 0 && entry.values) {
        // Steps move through positions, not numbers, so the values need not be consecutive. A
        // value not in the list starts again at the first one.
        const int n = entry.minimum;
        int at = -1;
        for (int i = 0; i < n; ++i)
            if ((isSigned ? entry.values[i] : (entry.values[i] & 0xFFFF)) == value) {
                at = i;
                break;
            }
        if (at < 0) {
            if (step == 0) return 0;
            value = entry.values[0];
        } else if (step != 0) {
            at = ((at + step) % n + n) % n;
            value = entry.values[at];
        }
    } else {
        // No rule applies, so no limit is checked; FormatValue then keeps the low 16 bits, and
        // unsigned 65535 stepped up shows 0.
        value += step;
    }
    FormatValue(format, value, text);
    return 1;
}

// Gives the stored number, or absent if the key is missing or a hex text does not parse. The
// caller should choose an absent value outside 16 bits, as kNoValue is, or it could be taken for a
// stored one.
std::int32_t ReadTuningKey(const SpecialSettingsParam* param, const SpecialSettingEntry& entry,
                           std::int32_t absent) {
    char section[kSectionSize];
    GetTuningKeySection(param, entry, section);
    char key[kSettingTextSize];
    KeyNameOf(entry, key, sizeof key);
    if ((entry.format & 0x0F) == kSettingHex) {
        // An integer read would take "x0080" for 0; the x form is read as
        // start-up reads it.
        char text[kSettingTextSize];
        if (!ReadTuningKeyText(param, entry, text, sizeof text)) return absent;
        std::int16_t v;
        // Going through WORD keeps x8000 at 32768; a direct conversion from the signed result
        // would make it negative.
        return ParseTuningValue(text, &v) ? static_cast<std::int32_t>(static_cast<WORD>(v)) : absent;
    }
    const std::int16_t first = win::face16::GetProfileInt(section, key, 0);
    // A result other than 0 cannot be the default, so the key exists. A 0 is ambiguous, and the
    // second read tells the cases apart: -1 then means missing, since a stored -1 would have
    // returned here.
    if (first != 0) return (entry.format & 0x0F) == kSettingSigned ? first : static_cast<WORD>(first);
    return win::face16::GetProfileInt(section, key, -1) == -1 ? absent : 0;
}

// Returns true for a key that exists with an empty value, which callers can thus tell from a
// missing one; in both cases buffer is a terminated string.
bool ReadTuningKeyText(const SpecialSettingsParam* param, const SpecialSettingEntry& entry, char* buffer,
                       int size) {
    char section[kSectionSize];
    GetTuningKeySection(param, entry, section);
    char key[kSettingTextSize];
    KeyNameOf(entry, key, sizeof key);
    // A line break can never be a stored value, so it marks a missing key.
    win::GetProfileString(section, key, "\n", buffer, size);
    if (std::strcmp(buffer, "\n") == 0) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

// A null text deletes the key, so start-up falls back to its default. An index outside the table
// is refused before anything is written.
win::BOOL16 WriteTuningKey(SpecialSettingsParam* param, int entry, const char* text) {
    if (entry < 0 || entry >= kTuningKeyCount) return win::FALSE;
    const SpecialSettingEntry& e = param->entries[entry];
    // Key, section and value each get a buffer of their own: the key name
    // may come from the string slots that the value or section came from.
    char value[kSettingTextSize];
    if (text) win::lstrcpyn(value, text, sizeof value);
    char section[kSectionSize];
    GetTuningKeySection(param, e, section);
    char key[kSettingTextSize];
    KeyNameOf(e, key, sizeof key);
    // Set before the write, so it records the attempt even if the profile call then fails.
    param->written[entry] = 1;
    return win::WriteProfileString(section, key, text ? value : nullptr);
}

// Picks the section by the high half of format. Missing names become empty strings, and param
// itself may be null. With device LX and section Tune, the device-own form gives LX,Tune.
void GetTuningKeySection(const SpecialSettingsParam* param, const SpecialSettingEntry& entry, char* section) {
    const char* device = param && param->deviceName ? param->deviceName : "";
    switch (entry.format >> 4) {
        case kSectionDevicePort:
            MakeDevicePortKey(device, param && param->port ? param->port : "", section, kSectionSize);
            break;
        case kSectionOwn: win::lstrcpyn(section, entry.section ? entry.section : "", kSectionSize); break;
        case kSectionDeviceOwn:
            std::snprintf(section, kSectionSize, "%s,%s", device, entry.section ? entry.section : "");
            break;
        case kSectionDeviceCopy:
            win::lstrcpyn(section, param && param->deviceCopy ? param->deviceCopy : "", kSectionSize);
            break;
        default: win::lstrcpyn(section, kTuningSection, kSectionSize); break;
    }
}

void ShowSettingValues(win::HWND dialog, int entry, const SpecialSettingsParam* param) {
    if (entry < 0 || entry >= kTuningKeyCount) return;
    const SpecialSettingEntry& e = param->entries[entry];
    // A hand-edited key may be longer than the edit takes by typing; it is
    // shown as it stands (within what a profile line holds here).
    char stored[256];
    if (ReadTuningKeyText(param, e, stored, sizeof stored)) {
        win::SetDlgItemText(dialog, kIniValue, stored);
        // The edit gets the stored text unformatted, so a value that breaks the rule stays visible
        // and is refused when Set is pressed.
        win::SetDlgItemText(dialog, kEdit, stored);
    } else {
        win::SetDlgItemText(dialog, kIniValue, kNotDef);
        win::SetDlgItemText(dialog, kEdit, "");
    }
    // Stays on display for an entry that has no variable to read.
    char current[kSettingTextSize] = "???";
    if (e.variable) {
        if ((e.format & 0x0F) == kSettingText)
            win::lstrcpyn(current, static_cast<const char*>(e.variable), sizeof current);
        else
            FormatValue(e.format, *static_cast<const std::int16_t*>(e.variable), current);
    }
    win::SetDlgItemText(dialog, kCurrentValue, current);
}

}  // namespace morvexa
