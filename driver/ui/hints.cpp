// The hint line of the settings dialogs: the text that says what the control
// under the mouse (or with the focus) does, shown in static 65.
#include <cstring>

#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"
#include "driver/ui/controls.h"
#include "driver/ui/settings_ui.h"
#include "platform/user/user.h"

namespace morvexa {

using namespace win;

namespace {

struct HintSpan {
    WORD first, last;  // controls first..last
    WORD string;       // the first control's string; the others follow on (step 1) or share it
    bool consecutive;
};

// Control ids and their strings, in the order of the map.
constexpr HintSpan kHints[] = {
    {1, 1, 22020, false},         {10000, 10000, 22020, false}, {10127, 10127, 22020, false},
    {10224, 10224, 22020, false}, {10323, 10323, 22020, false}, {10819, 10819, 22020, false},
    {2, 2, 22021, false},         {10001, 10001, 22021, false}, {10128, 10128, 22021, false},
    {10225, 10225, 22021, false}, {10324, 10324, 22021, false}, {10820, 10820, 22021, false},
    {10002, 10002, 22022, false}, {10129, 10129, 22022, false}, {10226, 10226, 22022, false},
    {10325, 10325, 22022, false}, {10821, 10821, 22022, false}, {10003, 10003, 22023, false},
    {10130, 10130, 22023, false}, {10227, 10227, 22023, false}, {10326, 10326, 22023, false},
    {10503, 10503, 22023, false}, {10822, 10822, 22023, false}, {10004, 10004, 22024, false},
    {10131, 10131, 22024, false}, {10228, 10228, 22024, false}, {10327, 10327, 22024, false},
    {10539, 10539, 22024, false}, {10823, 10823, 22024, false}, {10005, 10005, 22001, false},
    {10124, 10124, 22001, false}, {10221, 10221, 22001, false}, {10320, 10320, 22001, false},
    {10006, 10006, 22025, false}, {10007, 10007, 22044, false},
    // Cartridges, fonts, user paper, duplex page.
    {10, 10, 22124, false},       {16, 16, 22071, false},       {31, 31, 22123, false},
    {89, 89, 22123, false},       {66, 67, 22113, false},       {99, 99, 426, false},
    {100, 100, 376, false},       {101, 101, 377, false},       {106, 106, 382, false},
    {107, 107, 383, false},       {108, 109, 381, false},       {110, 110, 384, false},
    {111, 111, 385, false},       {119, 119, 22134, false},     {121, 121, 22136, false},
    {140, 140, 22126, false},     {142, 142, 22128, false},     {143, 143, 22130, false},
    {145, 145, 22129, false},     {146, 146, 22131, false},     {154, 154, 22135, false},
    {161, 161, 22115, false},     {162, 168, 22116, true},      {169, 169, 22114, false},
    {202, 202, 22124, false},
    // Paper page.
    {10100, 10100, 22002, false}, {10101, 10101, 22003, false}, {10104, 10107, 22004, true},
    {10108, 10108, 22008, false}, {10123, 10123, 22008, false}, {10109, 10109, 22009, false},
    {10110, 10110, 22010, false}, {10112, 10112, 22011, false}, {10113, 10113, 22012, false},
    {10114, 10114, 22013, false}, {10115, 10115, 22092, false}, {10117, 10117, 22014, false},
    {10118, 10118, 22015, false}, {10119, 10122, 22016, true},  {10136, 10136, 22031, false},
    {10208, 10208, 22031, false}, {10138, 10138, 22211, false},
    // Graphics page.
    {10200, 10203, 22026, true},  {10207, 10207, 22030, false}, {10209, 10209, 22032, false},
    {10210, 10210, 22250, false}, {10211, 10211, 22034, false}, {10212, 10212, 22035, false},
    {10213, 10213, 22036, false}, {10509, 10509, 22036, false}, {10214, 10214, 22037, false},
    {10510, 10510, 22037, false}, {10215, 10215, 22038, false}, {10216, 10216, 22039, false},
    {10217, 10217, 22042, false}, {10218, 10218, 22106, false}, {10230, 10230, 22108, false},
    {10231, 10231, 22110, false}, {10232, 10232, 22109, false}, {10237, 10237, 22107, false},
    {10243, 10243, 22212, false},
    // Device page.
    {10300, 10303, 22045, true},  {10304, 10305, 22049, false}, {10306, 10306, 22050, false},
    {10307, 10308, 22051, false}, {10309, 10316, 22052, true},  {10317, 10319, 22094, true},
    {10333, 10333, 22112, false}, {10334, 10334, 22125, false}, {10336, 10336, 22210, false},
    // Colour adjustment.
    {10500, 10500, 22088, false}, {10501, 10501, 22089, false}, {10502, 10502, 22090, false},
    {10505, 10507, 22085, true},  {10511, 10511, 22073, false}, {10512, 10512, 22075, false},
    {10513, 10513, 22074, false}, {10515, 10515, 22076, false}, {10517, 10517, 22079, false},
    {10518, 10519, 22080, false}, {10520, 10521, 22081, false}, {10522, 10523, 22082, false},
    {10524, 10525, 22083, false}, {10526, 10527, 22084, false}, {10540, 10540, 22093, false},
    {10546, 10546, 22111, false},
    // Control options and the rest of the duplex page.
    {10700, 10703, 22069, true},  {10704, 10705, 22060, true},  {10706, 10707, 22062, false},
    {10708, 10713, 22063, true},  {10805, 10805, 22127, false}, {10830, 10830, 22137, false},
    {10831, 10831, 22138, false},
};

// Whether the duplex page's binding pictures show the portrait set: always
// on Windows 95; on Windows 3.1 by the edited record's effective orientation
// (landscape with 1 or 4 pages per sheet, or portrait with 2, is landscape).
bool BindingPortrait() {
    if (gModule.startup.gIsWindows95) return true;
    const SettingsWorkBlock31* b = gModule.settings.workBlock;
    if (b == nullptr) return true;
    const bool landscape = b->current.dmOrientation == 2;
    const bool twoUp = b->current.wPagesPerSheet == 2;
    return landscape == twoUp;
}

}  // namespace

WORD HintStringFor(WORD control, WORD variant, bool portrait) {
    switch (control) {
        case 10233: return variant ? 22105 : 22139;
        case 10240: return variant == 1 ? 22252 : variant == 2 ? 22253 : 22251;
        case 144: return portrait ? 22132 : 22128;
        case 147: return portrait ? 22133 : 22129;
        default: break;
    }
    for (const HintSpan& h : kHints)
        if (control >= h.first && control <= h.last)
            return static_cast<WORD>(h.consecutive ? h.string + (control - h.first) : h.string);
    return 0;
}

WORD ShowControlHint(HWND dialog, HWND control, WORD state, WORD variant) {
    const WORD id = control ? static_cast<WORD>(GetDlgCtrlID(control)) : 0;
    const WORD string = HintStringFor(id, variant, BindingPortrait());
    // Bit 15 of the state is the caller's; the rest is the string shown.
    if ((state & 0x7FFF) == string) return state;
    const HWND line = GetDlgItem(dialog, 65);
    if (line) SetWindowText(line, string ? LoadUiString(string, 2) : "");
    return static_cast<WORD>((state & 0x8000) | string);
}

}  // namespace morvexa
