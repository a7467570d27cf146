// The cartridge, soft-font and overlay dialog (5115).
#include "driver/ui/cartridges.h"

#include <cstring>

#include "driver/core/drvfile.h"
#include "driver/core/escseq.h"
#include "driver/core/modelrow.h"
#include "driver/core/modstate.h"
#include "driver/core/statuslink.h"
#include "driver/core/uihooks.h"
#include "driver/fonts/fontlist.h"
#include "driver/ui/controls.h"
#include "driver/ui/printer_query.h"
#include "driver/ui/toolkit.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/include/softfont_installer.h"
#include "platform/include/winres.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"
#include "platform/kernel/wsprintf.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/user/user.h"
#include "resources/langlib-en/morvexlx_ids.h"

namespace morvexa {

using namespace win;
using namespace morvexlx;

// Runs the dialog in which the user picks cartridges, starts the soft-font installer and sets up
// overlay macros. Opening it stores the settings block in the window, copies the record to a work
// block, builds the cartridge table and list, and starts a query for the printer's macro ids,
// which a timer picks up later. Cartridge slots and the overlay title are edited in the work copy
// and written back on OK, while the overlay flags and the installer's result go straight to the
// record. Handlers find their state through the window, so the block pointer has to be stored
// before anything else runs.
static_assert(sizeof(CartridgeEntry) == kCartridgeEntryBytes);

namespace {

constexpr WORD kCartridgeResourceType = 260;
constexpr UINT16 IDS_NO_CARTRIDGE = 1141;
constexpr UINT16 IDS_CARD_CAPTION = 503;
constexpr UINT16 IDS_ERR_FONTINSTALLER = 502;
constexpr UINT16 IDS_ERR_TOOMANYFONTS = 504;
constexpr UINT16 IDS_MACRO_NONE = 420;
constexpr UINT16 IDS_MACRO_UNKNOWN = 419;
constexpr UINT16 IDS_MACRO_OVERWRITE = 421;
constexpr UINT16 IDS_MACRO_NEW = 422;
constexpr UINT16 IDS_MACRO_PAGE = 418;
constexpr UINT16 IDS_RANGE_NUMBER = 389;
constexpr UINT16 IDS_DRIVER_TITLE = 1154;
constexpr const char kCardHelpFile[] = "PASKETOR.HLP";
constexpr DWORD kCardHelpContext = 4;
constexpr int kDropItems = 5;

// Bits of bOverlayFlags. kRecordMacro and kCallMacro exclude each other: each check box clears the
// other's bit, and ShowOverlayControls zeroes the whole byte if it finds both. kRecordMode matters
// while recording and kOnePage while calling, but each keeps its value when its radio buttons are
// disabled.
constexpr BYTE kRecordMacro = 0x02, kRecordMode = 0x01, kCallMacro = 0x20, kOnePage = 0x10;
// Window property that holds the global handle of the work copy; InitCards sets it and WM_DESTROY
// removes it and frees the memory.
constexpr const char kWorkProp[] = "KT9050KCards";

SettingsFrameState& Frame() { return gModule.settings.frame; }

// Builds the settings view from the block pointer that InitCards puts in DWL_USER, so nothing may
// rely on it before WM_INITDIALOG has been handled.
PageSettings SettingsOf(HWND dialog) {
    return SettingsOfBlock(reinterpret_cast<void*>(GetWindowLong(dialog, DWL_USER)));
}

// The slots and the title the dialog works on, committed on OK only.
PrivateDevMode* WorkOf(HWND dialog) {
    // Null when the block could not be allocated, so callers have to test the result. Each
    // non-null result holds a lock that the caller gives back with UnlockWork.
    const HANDLE h = GetProp(dialog, kWorkProp);
    return h ? static_cast<PrivateDevMode*>(GlobalLock(h)) : nullptr;
}
void UnlockWork(HWND dialog) {
    if (const HANDLE h = GetProp(dialog, kWorkProp)) GlobalUnlock(h);
}

// Builds the entry in a zeroed local and copies it as bytes, because a table row is raw storage of
// exactly the size the static_assert checks. An over-long title is cut. The index isn't checked
// here: callers pass 0 or a count still below kCartridgeTableUsed.
void PutEntry(SettingsTables& t, int index, const char* title, std::int16_t number) {
    CartridgeEntry e{};
    lstrcpyn(e.title, title, sizeof e.title);
    e.number = number;
    e.one = 1;
    std::memcpy(t.cartridgeTable[index], &e, sizeof e);
}

// LB_GETSEL gives a positive value for a selected item, 0 for an unselected one and LB_ERR
// (negative) for a bad index, so a bad index reads as not selected.
bool Selected(HWND list, int index) { return SendMessage(list, LB_GETSEL, static_cast<UINT16>(index), 0) > 0; }
// LB_SETSEL takes the state in wParam and the index in the low word of lParam, the reverse of what
// LB_GETSEL suggests.
void Select(HWND list, int index, bool on) { SendMessage(list, LB_SETSEL, on, MAKELONG(static_cast<WORD>(index), 0)); }

// Goes from a slot to its list index through the cartridge number; -1 when the table no longer has
// that number.
int SlotEntry(const SettingsTables& t, const PrivateDevMode& r, int slot) {
    return FindCartridgeEntry(t, static_cast<std::int16_t>(r.wCartridge[slot]));
}

// Appends at the end, so slot 0 is the oldest choice. There is no bounds check: the count must be
// below kCartridgeSlots, which is why FollowSelection drops slot 0 first when all are taken.
void AddSlot(PrivateDevMode& r, std::int16_t number) {
    const int n = r.wCartridgeCount;
    r.wCartridge[n] = number;
    r.wCartridgeOn[n] = 1;
    r.wCartridgeAux[n] = 0;
    r.wCartridgeCount = static_cast<INT>(n + 1);
}

// Removes the slot and deselects its entry.
void DropSlot(HWND list, const SettingsTables& t, PrivateDevMode& r, int slot) {
    // Looked up before the removal, since the later slots then move down and this index would name
    // another cartridge.
    const int entry = SlotEntry(t, r, slot);
    if (entry >= 0) Select(list, entry, false);
    RemoveCartridgeSlot(r, slot, r.wCartridgeCount);
}

// Brings a stored count into 0..kCartridgeSlots, so that loops over the slot arrays stay inside
// them whatever the record holds.
int SlotCount(const PrivateDevMode& r) {
    const int n = r.wCartridgeCount;
    return n < 0 ? 0 : n > kCartridgeSlots ? kCartridgeSlots : n;
}

// Fills the list from the table and selects what the slots name; here the slots lead and the
// selection follows, the opposite of FollowSelection. Slots whose number isn't in the table are
// dropped, which also clears out cartridges that vanished while the font installer ran.
void FirstFill(HWND list, const PageSettings& s, PrivateDevMode& r) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    const SettingsTables& t = *s.tables;
    // The list is drawn by DrawCartridge, so the value added is the table index and not a text; it
    // comes back as itemData.
    for (int i = 0; i < t.cartridgeTableCount; ++i) SendMessage(list, LB_ADDSTRING, 0, i);
    // Index -1 (0xFFFF) applies the change to the whole list: everything is deselected before the
    // slots are selected.
    SendMessage(list, LB_SETSEL, FALSE, MAKELONG(0xFFFF, 0));
    r.wCartridgeCount = static_cast<INT>(SlotCount(r));
    // The slot index advances only when the slot is kept: after a removal the next slot has moved
    // into the same position and must be looked at too.
    for (int slot = 0; slot < r.wCartridgeCount;) {
        const int entry = SlotEntry(t, r, slot);
        // The no-cartridge entry is dropped beside other slots. Slots {0, -5} with both numbers in
        // the table become {-5}, and only that entry is selected.
        if (entry < 0 || (entry == 0 && r.wCartridgeCount > 1)) {
            RemoveCartridgeSlot(r, slot, r.wCartridgeCount);
            continue;
        }
        Select(list, entry, true);
        ++slot;
    }
    // An empty set is shown as the no-cartridge entry, so that the list has a selection.
    if (r.wCartridgeCount == 0) {
        AddSlot(r, 0);
        Select(list, 0, true);
    }
    // Scrolls to the first selected entry, which could otherwise lie below the visible part.
    for (int i = 0; i < t.cartridgeTableCount; ++i)
        if (Selected(list, i)) {
            SendMessage(list, LB_SETTOPINDEX, static_cast<UINT16>(i), 0);
            break;
        }
}

// Brings the slots in line with the selection after a click, keeping the order in which cartridges
// were chosen. From slot {0}, selecting entry 3 leaves both entries selected; step 2 appends entry
// 3 and step 3 removes and deselects the no-cartridge entry. From two cartridges, selecting entry
// 0 drops both in step 1, and step 2 adds the 0 slot.
void FollowSelection(HWND list, const PageSettings& s, PrivateDevMode& r, int maximum) {
    const SettingsTables& t = *s.tables;
    r.wCartridgeCount = static_cast<INT>(SlotCount(r));
    // 1. Slots whose entry is no longer chosen; the no-cartridge entry
    // chosen clears the others.
    const bool noneChosen = Selected(list, 0);
    for (int slot = 0; slot < r.wCartridgeCount;) {
        const int entry = SlotEntry(t, r, slot);
        // Three reasons to drop a slot: its number isn't in the table, its entry was deselected,
        // or the no-cartridge entry is now selected. DropSlot also deselects the entry, so step 2
        // doesn't add it back.
        if (entry < 0 || !Selected(list, entry) || (noneChosen && entry != 0)) {
            DropSlot(list, t, r, slot);
            continue;
        }
        ++slot;
    }
    // 2. Chosen entries without a slot.
    for (int entry = 0; entry < t.cartridgeTableCount; ++entry) {
        if (!Selected(list, entry)) continue;
        bool slotted = false;
        for (int slot = 0; slot < r.wCartridgeCount; ++slot) slotted |= SlotEntry(t, r, slot) == entry;
        if (slotted) continue;
        const CartridgeEntry e = CartridgeEntryAt(t, entry);
        if (entry == 0) {
            if (r.wCartridgeCount < 2) AddSlot(r, 0);
            else Select(list, 0, false);
            continue;
        }
        // With all slots taken the oldest choice makes room, since AddSlot would otherwise write
        // past the arrays.
        if (r.wCartridgeCount >= kCartridgeSlots) DropSlot(list, t, r, 0);
        AddSlot(r, e.number);
    }
    // 3. Never empty; the no-cartridge entry only alone.
    if (r.wCartridgeCount == 0) {
        AddSlot(r, 0);
        Select(list, 0, true);
    } else if (r.wCartridgeCount > 1) {
        // Removes each 0 slot without touching the selection; the one deselect after the loop
        // covers them.
        for (int slot = 0; slot < r.wCartridgeCount;) {
            if (r.wCartridge[slot] == 0) {
                RemoveCartridgeSlot(r, slot, r.wCartridgeCount);
                continue;
            }
            ++slot;
        }
        Select(list, 0, false);
    }
    // 4. What the model can hold: the oldest go first.
    while (r.wCartridgeCount > maximum && r.wCartridgeCount > 0) DropSlot(list, t, r, 0);
}

// Called for each tick of the query timer; does nothing until PollPrinterQuery reports an outcome.
// The macro count has three meanings that CardsOk relies on: -1 is unknown, 0 is a printer without
// macros, and above 0 is the number of ids held.
void PollMacros(HWND dialog) {
    const PageSettings s = SettingsOf(dialog);
    std::intptr_t answer = 0;
    if (!PollPrinterQuery(dialog, s, kInfoMacros, &answer)) return;
    // Tested before the sign of the answer, because a positive answer is used as a pointer to the
    // reply text.
    if (answer == kReplyPending) return;  // no reply in time: the ids stay unknown
    if (answer > 0) {
        *s.macroIdCount = static_cast<std::int16_t>(
            ParseMacroIdList(dialog, reinterpret_cast<const char*>(answer), s.macroIds,
                             static_cast<std::int16_t>(s.record->wOverlayMacroId)));
    } else {
        *s.macroIdCount = 0;
        SendDlgItemMessage(dialog, IDC_CT_OVERLAY_FILE, CB_RESETCONTENT, 0, 0);
    }
}

// The port as the font installer names it: cut at its first '.', no ':'.
void InstallerPort(const char* port, char (&out)[kPortTextSize]) {
    // For example, "LPT1:" and "LPT1.DOS" both become "LPT1". Only a single ':' at the very end is
    // removed.
    lstrcpyn(out, port, sizeof out);
    if (char* dot = std::strchr(out, '.')) *dot = 0;
    const std::size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] == ':') out[n - 1] = 0;
}

// FELDRANO.DLL from the driver's own directory, else the system directory:
// never from the current directory or the path.
HINSTANCE LoadFontInstaller() {
    char path[144];
    const INT16 n = GetModuleFileName(gModule.startup.gInstance, path, sizeof path);
    if (n > 0) {
        char* slash = std::strrchr(path, '\\');
        // The directory with its backslash, plus the file name with its terminator (counted by
        // sizeof), must fit in path; otherwise the system directory is tried.
        if (slash != nullptr && static_cast<std::size_t>(slash - path) + 1 + sizeof contract::kFontInstallerFile <= sizeof path) {
            std::strcpy(slash + 1, contract::kFontInstallerFile);
            OFSTRUCT of{};
            // Once the file exists here, its load result is final: a failure value below 32 goes
            // back to the caller, and the system directory isn't tried.
            if (OpenFile(path, &of, OF_EXIST) != HFILE_ERROR) return LoadLibrary(path);
        }
    }
    const UINT16 len = GetSystemDirectory(path, sizeof path);
    // GetSystemDirectory returns the size it needs when the buffer is too small, so this test also
    // catches that case before anything is appended.
    if (len == 0 || len + 1 + sizeof contract::kFontInstallerFile > sizeof path) return 0;
    std::strcat(path, "\\");
    std::strcat(path, contract::kFontInstallerFile);
    OFSTRUCT of{};
    if (OpenFile(path, &of, OF_EXIST) == HFILE_ERROR) return 0;
    return LoadLibrary(path);
}

// Rebuilds the table and the list from scratch. The filled flag goes to 0 first, so that
// FillCartridgeList takes the first-fill path and selects from the slots; with the flag still 1 it
// would read the just emptied list as a selection and drop the slots. When the model takes no
// cartridges the list stays empty and the flag stays 0, so list clicks are ignored.
void RefillCartridges(HWND dialog, const PageSettings& s, PrivateDevMode& work) {
    ListCartridges(dialog, s);
    const HWND list = GetDlgItem(dialog, IDC_CT_LIST);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    *s.cartridgeListFilled = 0;
    const int maximum = s.tables->modelRow.wMaxCartridges;
    if (maximum > 0) {
        FillCartridgeList(dialog, list, s, work, maximum);
        *s.cartridgeListFilled = 1;
    }
}

// Loads the installer library, calls it once and unloads it. A positive result is the new font
// change count, 0 changes nothing, and a negative one is reported. The count goes into the record
// at once and not into the work copy, because the installed fonts remain whichever way the dialog
// ends.
void RunFontInstaller(HWND dialog) {
    const PageSettings s = SettingsOf(dialog);
    PrivateDevMode& dm = *s.record;
    const HINSTANCE lib = LoadFontInstaller();
    // A 16-bit LoadLibrary reports failure with a value below 32, so only a handle of 32 or more
    // is used or freed.
    const auto install = lib >= 32 ? module::get_proc<std::remove_pointer_t<contract::InstallSoftFontProc>>(
                                         lib, contract::kInstallSoftFontName, contract::kInstallSoftFontSignature)
                                   : nullptr;
    if (install == nullptr) {
        if (lib >= 32) FreeLibrary(lib);
        ShowCardMessage(IDS_ERR_FONTINSTALLER);
        return;
    }
    char port[kPortTextSize];
    InstallerPort(s.tables->portText, port);
    // GetKeyState is negative while a key is down, so this is 1 only with Shift and Ctrl held
    // together.
    const INT16 shiftCtrl = (GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0) ? 1 : 0;
    const WORD flags = dm.wModelFlags;
    // Bit 0x20 is tested first: flags of 0x60 give 5, not 4. ListCartridges tests the same bits in
    // the same order to choose its list.
    const INT16 type = (flags & 0x20) ? 5 : (flags & 0x40) ? 4 : 0;
    const INT16 result = install(dialog, "MORVEXA", port, shiftCtrl, static_cast<INT16>(dm.wFontChangeCount), type);
    FreeLibrary(lib);
    if (result > 0) {
        // The installer's changes are made: there is nothing left to cancel.
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
        // The system menu's Close is another way to cancel, so it is greyed together with the
        // button.
        EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        dm.wFontChangeCount = result;
        if (PrivateDevMode* work = WorkOf(dialog)) {
            RefillCartridges(dialog, s, *work);
            UnlockWork(dialog);
        }
    } else if (result < 0) {
        // Its own failures (no LZ library, an entry missing) say nothing themselves.
        ShowCardMessage(IDS_ERR_FONTINSTALLER);
    }
    SetFocus(GetDlgItem(dialog, IDC_CT_FONTS));
}

// Common end for OK and Cancel: the printer query is stopped and the help window closed while the
// dialog still exists. The work copy isn't freed here but in WM_DESTROY.
void EndCards(HWND dialog, INT16 result) {
    const PageSettings s = SettingsOf(dialog);
    StopPrinterQuery(dialog, s);
    if (Frame().dialogHelpOpened) {
        WinHelp(dialog, kCardHelpFile, HELP_QUIT, 0);
        Frame().dialogHelpOpened = 0;
    }
    if (result == IDOK) {
        if (PrivateDevMode* work = WorkOf(dialog)) {
            PrivateDevMode& dm = *s.record;
            // Only the slots and the title are copied. The rest of the work copy dates from the
            // opening of the dialog, and copying it whole would undo the overlay flags and font
            // change count written to the record since.
            std::memcpy(dm.wCartridge, work->wCartridge, sizeof dm.wCartridge);
            dm.wCartridgeCount = work->wCartridgeCount;
            std::memcpy(dm.wCartridgeOn, work->wCartridgeOn, sizeof dm.wCartridgeOn);
            std::memcpy(dm.wCartridgeAux, work->wCartridgeAux, sizeof dm.wCartridgeAux);
            std::memcpy(dm.szOverlayTitle, work->szOverlayTitle, sizeof dm.szOverlayTitle);
            UnlockWork(dialog);
        }
    }
    EndDialog(dialog, result);
}

// A number of 0 or more in the text, else -1.
long NonNegativeNumber(const char* text) {
    while (*text == ' ') ++text;
    if (*text < '0' || *text > '9') return -1;
    long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        // Checked at each digit, so a long run of digits is rejected before v can overflow. " 12 "
        // gives 12, while "12a", "32768" and an empty text give -1.
        if (v > 32767) return -1;
    }
    while (*text == ' ') ++text;
    return *text == 0 ? v : -1;
}

// Checks the overlay settings and closes the dialog only when they pass; each failed check returns
// with the dialog still open. With neither recording nor calling chosen, the macro id and page
// keep their values and aren't checked.
void CardsOk(HWND dialog) {
    const PageSettings s = SettingsOf(dialog);
    PrivateDevMode& dm = *s.record;
    if (PrivateDevMode* work = WorkOf(dialog)) {
        const LRESULT sel = SendDlgItemMessage(dialog, IDC_CT_OVERLAY, CB_GETCURSEL, 0, 0);
        std::memset(work->szOverlayTitle, 0, sizeof work->szOverlayTitle);
        // Index 0 stands for no title and a negative result for no selection; both leave the
        // cleared title empty.
        if (sel > 0) {
            char title[64] = {};
            SendDlgItemMessage(dialog, IDC_CT_OVERLAY, CB_GETLBTEXT, static_cast<UINT16>(sel), reinterpret_cast<LPARAM>(title));
            lstrcpyn(work->szOverlayTitle, title, sizeof work->szOverlayTitle);
        }
        UnlockWork(dialog);
    }
    const BYTE flags = dm.bOverlayFlags;
    const bool recording = flags & kRecordMacro, calling = flags & kCallMacro;
    if (recording || calling) {
        const int known = *s.macroIdCount;
        // The printer has answered and holds no macro, so calling can't work; the option is
        // switched off and the controls redrawn. An unknown count (-1) doesn't stop here.
        if (calling && known == 0) {
            MessageBox(dialog, LoadUiString(IDS_MACRO_NONE, 0), LoadUiString(IDS_CARD_CAPTION, 1), MB_ICONERROR);
            dm.bOverlayFlags = static_cast<BYTE>(dm.bOverlayFlags & ~kCallMacro);
            ShowOverlayControls(dialog, dm);
            return;
        }
        char text[16] = {};
        GetDlgItemText(dialog, IDC_CT_OVERLAY_FILE, text, sizeof text);
        const long id = NonNegativeNumber(text);
        if (id < 0) {
            MessageBox(dialog, LoadUiString(IDS_RANGE_NUMBER, 0), LoadUiString(IDS_CARD_CAPTION, 1), MB_ICONERROR);
            return;
        }
        // With the ids unknown, the number is accepted without comparing it or asking. Otherwise
        // calling needs an id the printer holds, while recording accepts either case after the
        // user confirms overwriting or creating it.
        if (known >= 0) {
            bool held = false;
            for (int i = 0; i < known && i < kMacroIdsMax; ++i) held |= s.macroIds[i] == id;
            if (calling && !held) {
                MessageBox(dialog, LoadUiString(IDS_MACRO_UNKNOWN, 0), LoadUiString(IDS_CARD_CAPTION, 1), MB_ICONERROR);
                return;
            }
            if (recording &&
                MessageBox(dialog, LoadUiString(held ? IDS_MACRO_OVERWRITE : IDS_MACRO_NEW, 0),
                           LoadUiString(IDS_DRIVER_TITLE, 1), MB_ICONQUESTION | MB_OKCANCEL) != IDOK)
                return;
        }
        if (calling && (flags & kOnePage)) {
            BOOL16 ok = FALSE;
            const UINT16 page = GetDlgItemInt(dialog, IDC_CT_EDIT, &ok, FALSE);
            // The page is kept in one byte, hence 255 as the upper limit; ok is false when the
            // text isn't a number.
            if (!ok || page < 1 || page > 255) {
                MessageBox(dialog, LoadUiString(IDS_MACRO_PAGE, 0), LoadUiString(IDS_CARD_CAPTION, 1), MB_ICONERROR);
                return;
            }
            dm.bOverlayPage = static_cast<BYTE>(page);
        }
        // Stored only after the checks above, so a refused OK leaves the previous id in the
        // record.
        dm.wOverlayMacroId = static_cast<INT>(id);
    }
    EndCards(dialog, IDOK);
}

// Selects the stored title in the overlay list, falling back to entry 0 when the title is empty or
// not found.
void SelectTitle(HWND dialog, const char* title) {
    const HWND combo = GetDlgItem(dialog, IDC_CT_OVERLAY);
    const int n = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
    int pick = 0;
    for (int i = 1; i < n && title[0] != 0; ++i) {
        char text[64] = {};
        SendMessage(combo, CB_GETLBTEXT, static_cast<UINT16>(i), reinterpret_cast<LPARAM>(text));
        // Compares only the length of the stored title, since CardsOk may have cut it to fit the
        // record. The first entry that begins with it wins.
        if (std::strncmp(text, title, std::strlen(title)) == 0) {
            pick = i;
            break;
        }
    }
    SendMessage(combo, CB_SETCURSEL, static_cast<UINT16>(pick), 0);
}

// The order matters: the block pointer comes first because SettingsOf reads it, the work copy must
// exist before the cartridges are filled into it, and the model row must be read before
// RefillCartridges takes the maximum from it. The printer query starts late, and its reply is
// handled by PollMacros.
void InitCards(HWND dialog, LPARAM block) {
    SetWindowLong(dialog, DWL_USER, block);
    const PageSettings s = SettingsOf(dialog);
    PrivateDevMode& dm = *s.record;
    Frame().dialogHelpOpened = 0;
    const HANDLE work = GlobalAlloc(GHND, sizeof(PrivateDevMode));
    if (work != 0) {
        std::memcpy(GlobalLock(work), &dm, sizeof dm);
        GlobalUnlock(work);
        SetProp(dialog, kWorkProp, work);
    }
    *s.macroIdCount = -1;
    // Reads the model row in place; wMaxCartridges in it decides whether the list is filled at
    // all.
    s.tables->modelRowCount = EnumModelRows(&s.tables->modelRow);
    if (PrivateDevMode* w = WorkOf(dialog)) {
        RefillCartridges(dialog, s, *w);
        UnlockWork(dialog);
    }
    // Taken from the record and not from the work copy, where FirstFill may already have added a
    // no-cartridge slot.
    const bool noSlots = dm.wCartridgeCount <= 0;
    if (s.updateFlag == 0 || ((dm.wModelCaps & 0x10) && noSlots)) EnableWindow(GetDlgItem(dialog, IDC_CT_FONTS), FALSE);
    SetDlgItemText(dialog, IDC_HINT, "");
    ShowOverlayControls(dialog, dm);
    SetDlgItemInt(dialog, IDC_CT_OVERLAY_FILE, static_cast<UINT16>(dm.wOverlayMacroId), TRUE);
    SetDlgItemInt(dialog, IDC_CT_EDIT, dm.bOverlayPage, FALSE);
    FillEscSeqTitles(dialog);
    SelectTitle(dialog, dm.szOverlayTitle);
    if (s.dialogHintState) *s.dialogHintState = 0;
    face16::EnumChildWindows(dialog, SUBCLASSCHILDWNDPROC, 0);
    StartPrinterQuery(dialog, s, kInfoMacros);
    CenterDialog(dialog);
    ApplyDialogFont(dialog);
}

void DrawCartridge(HWND dialog, const DRAWITEMSTRUCT& item) {
    const PageSettings s = SettingsOf(dialog);
    // An empty list box asks for item -1 to be drawn, which as an unsigned number lies past the
    // count and is skipped here.
    if (s.tables == nullptr || item.itemID >= s.tables->cartridgeTableCount) return;
    // itemData is the table index that FirstFill added, not a pointer to text.
    const CartridgeEntry e = CartridgeEntryAt(*s.tables, static_cast<int>(item.itemData));
    const bool selected = item.itemState & ODS_SELECTED;
    const HBRUSH brush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(item.hDC, &item.rcItem, brush);
    // The brush is created for each draw and has to be deleted each time, or GDI objects would run
    // out.
    DeleteObject(brush);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    GRECT r = item.rcItem;
    r.left = static_cast<INT16>(r.left + 2);
    DrawText(item.hDC, e.title, -1, &r, DT_SINGLELINE | DT_VCENTER);
}

// Handles the dialog's commands. Cases that change overlay flags break out to the
// ShowOverlayControls call at the end, which brings checks and enabled states in line with the
// flags; the others return directly.
BOOL16 CardsCommand(HWND dialog, UINT16 id, LPARAM lParam) {
    const PageSettings s = SettingsOf(dialog);
    PrivateDevMode& dm = *s.record;
    // A reference into the record, so each flag change below takes effect there at once and not in
    // the work copy.
    BYTE& f = dm.bOverlayFlags;
    // In 16-bit Windows, WM_COMMAND carries the notification code in the high word of lParam and
    // the control's window in the low word.
    const UINT16 code = HIWORD(lParam);
    switch (id) {
        case IDOK: CardsOk(dialog); return TRUE;
        case IDCANCEL:
            // After the font installer ran, Cancel is disabled: Esc does nothing.
            if (IsWindowEnabled(GetDlgItem(dialog, IDCANCEL))) EndCards(dialog, IDCANCEL);
            return TRUE;
        case IDC_CT_LIST:
            // Selection changes count only once the list has been filled; the slots are then
            // brought in line with the new selection.
            if (code == LBN_SELCHANGE && *s.cartridgeListFilled)
                if (PrivateDevMode* w = WorkOf(dialog)) {
                    FillCartridgeList(dialog, GetDlgItem(dialog, IDC_CT_LIST), s, *w, s.tables->modelRow.wMaxCartridges);
                    UnlockWork(dialog);
                }
            return TRUE;
        case IDC_CT_FONTS: RunFontInstaller(dialog); return TRUE;
        // Each check box toggles its own bit and clears the other's when turning on: from 0x20, a
        // click here gives (0x20 | 0x02) & ~0x20 = 0x02.
        case IDC_CT_CHECK1:
            f = (f & kRecordMacro) ? static_cast<BYTE>(f & ~kRecordMacro)
                                   : static_cast<BYTE>((f | kRecordMacro) & ~kCallMacro);
            break;
        case IDC_CT_CHECK2:
            f = (f & kCallMacro) ? static_cast<BYTE>(f & ~kCallMacro)
                                 : static_cast<BYTE>((f | kCallMacro) & ~kRecordMacro);
            break;
        case IDC_CT_RADIO1: f = static_cast<BYTE>(f & ~kRecordMode); break;
        case IDC_CT_RADIO2: f = static_cast<BYTE>(f | kRecordMode); break;
        case IDC_CT_RADIO3: f = static_cast<BYTE>(f & ~kOnePage); break;
        case IDC_CT_RADIO4:
            f = static_cast<BYTE>(f | kOnePage);
            // The page edit must be enabled before it can take the focus, so this case updates the
            // controls itself instead of breaking.
            ShowOverlayControls(dialog, dm);
            SetFocus(GetDlgItem(dialog, IDC_CT_EDIT));
            return TRUE;
        // Resets the overlay settings in all places that hold them: flags, id and page in the
        // record, the title in the work copy, and the controls. The cartridge slots stay as they
        // are.
        case IDC_CT_DEFAULT:
            f = 0;
            dm.wOverlayMacroId = 0;
            dm.bOverlayPage = 1;
            SetDlgItemInt(dialog, IDC_CT_OVERLAY_FILE, 0, TRUE);
            SetDlgItemInt(dialog, IDC_CT_EDIT, 1, FALSE);
            if (PrivateDevMode* w = WorkOf(dialog)) {
                std::memset(w->szOverlayTitle, 0, sizeof w->szOverlayTitle);
                UnlockWork(dialog);
            }
            SendDlgItemMessage(dialog, IDC_CT_OVERLAY, CB_SETCURSEL, 0, 0);
            break;
        case IDC_CT_EDIT: {
            const HWND edit = GetDlgItem(dialog, IDC_CT_EDIT);
            // The modify flag is 0 when the text was set by code and not typed. Selecting it all
            // lets the next key replace it, while typed text isn't reselected at each key.
            if (code == EN_CHANGE && GetFocus() == edit && SendMessage(edit, EM_GETMODIFY, 0, 0) == 0)
                SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
            return TRUE;
        }
        case IDC_CT_HELP:
            WinHelp(dialog, kCardHelpFile, HELP_CONTEXT, kCardHelpContext);
            Frame().dialogHelpOpened = 1;
            return TRUE;
        case kReadBackNotify: return TRUE;  // read on the timer
        case kControlNoticeCommand:
            // The hint state goes in and the returned one is kept, so that the next notice knows
            // what is on show; without a place for it no hint is shown.
            if (s.dialogHintState)
                *s.dialogHintState = ShowControlHint(dialog, static_cast<HWND>(LOWORD(lParam)), *s.dialogHintState, 0);
            return TRUE;
        default: return FALSE;
    }
    ShowOverlayControls(dialog, dm);
    return TRUE;
}

}  // namespace

// Returns a copy, so callers can't change the table through it. An index outside the table gives a
// zeroed entry with an empty title and number 0, and the last title byte is forced to 0, so the
// title can be used as a string.
CartridgeEntry CartridgeEntryAt(const SettingsTables& tables, int index) {
    CartridgeEntry e{};
    if (index >= 0 && index < kCartridgeTableEntries) std::memcpy(&e, tables.cartridgeTable[index], sizeof e);
    e.title[kCartridgeTitleBytes - 1] = 0;
    return e;
}

// Reads row 0 only, so the count is 1, or 0 when the row can't be read.
WORD EnumModelRows(ModelRow* row) {
    if (!ReadModelRow(0, *row)) return 0;
    row->wRowNumber = 0;
    return 1;
}

// Builds the table in a fixed order: the no-cartridge entry at index 0, the driver's own
// cartridges, then those installed for the port. Numbers are 0 for none and negated ids or key
// numbers for the rest, and slots store these numbers, not indexes. Code elsewhere relies on entry
// 0 being the no-cartridge one.
void ListCartridges(HWND dialog, const PageSettings& s) {
    (void)dialog;
    SettingsTables& t = *s.tables;
    const PrivateDevMode& dm = *s.record;
    const char* none = LoadUiString(IDS_NO_CARTRIDGE, 0);
    // The fixed text stands in when the string can't be loaded, so entry 0 has a title to show.
    PutEntry(t, 0, none[0] ? none : "No Cartr.", 0);
    int count = 1;
    // The cartridges the driver knows: ids of cartridge metrics up to a 0.
    const HINSTANCE driver = gModule.startup.gInstance;
    const WORD flags = dm.wModelFlags;
    const char* listName = (flags & 0x20) ? "ALIST" : (flags & 0x40) ? "CLIST" : "BLIST";
    if (const HRSRC res = FindResource(driver, listName, rt(kCartridgeResourceType)); res != 0) {
        const DWORD size = SizeofResource(driver, res);
        const HGLOBAL h = LoadResource(driver, res);
        const auto* ids = static_cast<const BYTE*>(h ? LockResource(h) : nullptr);
        // Each id takes two bytes, low byte first: 0x34, 0x12 gives 0x1234. Testing at + 1 against
        // the size keeps an odd last byte from being read as half an id.
        for (DWORD at = 0; ids != nullptr && at + 1 < size && count < kCartridgeTableUsed; at += 2) {
            const WORD id = static_cast<WORD>(ids[at] | (ids[at + 1] << 8));
            if (id == 0) break;
            char title[kCartridgeTitleBytes] = {};
            // The file argument carries a resource id here, whereas the port's cartridges pass a
            // file name. One byte is held back so that the zeroed buffer stays terminated. Ids
            // without a readable title get no entry.
            if (ReadPcmTitle(driver, MAKEINTRESOURCE(id), title, kCartridgeTitleBytes - 1) > 0)
                PutEntry(t, count++, title, static_cast<std::int16_t>(-static_cast<int>(id)));
        }
        if (h) FreeResource(h);
    }
    // The cartridges installed for the port.
    char section[80];
    MakeDevicePortKey("MORVEXA", t.portText, section, sizeof section);
    if (const HANDLE keys = ReadPrinterSection(section); keys != 0) {
        char file[144];
        // A negative key number ends the walk. Entries without a readable title are skipped and
        // don't use up room.
        for (std::int16_t n; (n = NextCartridgeKey(keys, file, sizeof file)) >= 0;) {
            char title[kCartridgeTitleBytes] = {};
            if (ReadPcmTitle(driver, file, title, kCartridgeTitleBytes - 1) <= 0) continue;
            // The message appears only when a further cartridge with a title was found, not when
            // the table is just full. Leaving by break still frees the section buffer and sets the
            // count below.
            if (count >= kCartridgeTableUsed) {
                ShowCardMessage(IDS_ERR_TOOMANYFONTS);
                break;
            }
            PutEntry(t, count++, title, static_cast<std::int16_t>(-n));
        }
        FreeSectionBuffer(keys);
    }
    t.cartridgeTableCount = static_cast<WORD>(count);
}

// Chooses by the filled flag: 0 fills the list from the slots, otherwise the slots follow the
// list. The flag isn't set here; RefillCartridges does that after the first fill. The maximum is
// applied only in the second case.
void FillCartridgeList(HWND dialog, HWND list, const PageSettings& s, PrivateDevMode& record, int maximum) {
    (void)dialog;
    if (*s.cartridgeListFilled == 0) FirstFill(list, s, record);
    else FollowSelection(list, s, record, maximum);
}

// Returns the first entry with the number, or -1. Should a driver cartridge and an installed one
// share a number, the driver's is found, as it comes earlier in the table.
int FindCartridgeEntry(const SettingsTables& tables, std::int16_t slotNumber) {
    for (int i = 0; i < tables.cartridgeTableCount && i < kCartridgeTableEntries; ++i)
        if (CartridgeEntryAt(tables, i).number == slotNumber) return i;
    return -1;
}

// Closes the gap by moving the later slots down in all three arrays, which must stay in step, then
// clears the freed last slot. Removing slot 0 from {-3, -5, -7} leaves {-5, -7, 0} and returns 2.
// A slot outside the count changes nothing and returns the count, limited to kCartridgeSlots.
int RemoveCartridgeSlot(PrivateDevMode& r, int slot, int count) {
    if (count > kCartridgeSlots) count = kCartridgeSlots;
    if (slot < 0 || slot >= count) return count;
    for (int i = slot; i + 1 < count; ++i) {
        r.wCartridge[i] = r.wCartridge[i + 1];
        r.wCartridgeOn[i] = r.wCartridgeOn[i + 1];
        r.wCartridgeAux[i] = r.wCartridgeAux[i + 1];
    }
    r.wCartridge[count - 1] = r.wCartridgeOn[count - 1] = r.wCartridgeAux[count - 1] = 0;
    r.wCartridgeCount = static_cast<INT>(count - 1);
    return count - 1;
}

// Takes the first quoted text in the reply as a comma-separated list of ids, fills the combo box
// and ids, and returns how many there are. A reply of "3, 12," within quotes gives 3 and 12.
// Without a closed quoted list the combo box stays empty and the result is 0, which CardsOk treats
// as a printer without macros.
int ParseMacroIdList(HWND dialog, const char* reply, WORD* ids, std::int16_t current) {
    SendDlgItemMessage(dialog, IDC_CT_OVERLAY_FILE, CB_RESETCONTENT, 0, 0);
    if (reply == nullptr) return 0;
    const char* p = std::strchr(reply, '"');
    if (p == nullptr) return 0;
    ++p;
    // Only a list that closes within the reply counts.
    const char* end = std::strchr(p, '"');
    if (end == nullptr) return 0;
    WORD found[kMacroIdsMax];
    int n = 0;
    while (p < end && n < kMacroIdsMax) {
        while (p < end && (*p < '0' || *p > '9') && *p != ',') ++p;
        // Steps over a comma, so empty items such as those in "3,,12" add nothing.
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        long v = 0;
        bool digits = false;
        while (p < end && *p != ',') {
            if (*p >= '0' && *p <= '9') {
                digits = true;
                // Digits stop being added once v is above 32767, which keeps it from overflowing
                // however long the item is; such an item is stored as 32767. For 99999, v reaches
                // 99999 and is then cut.
                if (v <= 32767) v = v * 10 + (*p - '0');
            }
            ++p;
        }
        if (digits) found[n++] = static_cast<WORD>(v > 32767 ? 32767 : v);
    }
    int pick = -1;
    for (int i = 0; i < n; ++i) {
        ids[i] = found[i];
        char text[8];
        wsprintf(text, "%u", static_cast<unsigned>(found[i]));
        const LRESULT at = SendDlgItemMessage(dialog, IDC_CT_OVERLAY_FILE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // Remembers the position of the first id equal to the record's current one, so that the
        // user's macro is selected again; a negative current id selects nothing.
        if (found[i] == static_cast<WORD>(current) && current >= 0 && pick < 0) pick = static_cast<int>(at);
    }
    if (n > 0) {
        FitDropListHeight(dialog, IDC_CT_OVERLAY_FILE, kDropItems, true);
        if (pick >= 0) SendDlgItemMessage(dialog, IDC_CT_OVERLAY_FILE, CB_SETCURSEL, static_cast<UINT16>(pick), 0);
    }
    return n;
}

// Makes the overlay controls match the flags. It can also change the record: recording and calling
// together are contradictory, so the whole byte is then reset, including both mode bits.
void ShowOverlayControls(HWND dialog, PrivateDevMode& r) {
    BYTE& f = r.bOverlayFlags;
    if ((f & kRecordMacro) && (f & kCallMacro)) f = 0;
    const bool recording = f & kRecordMacro, calling = f & kCallMacro;
    CheckDlgButton(dialog, IDC_CT_CHECK1, recording);
    CheckRadioButton(dialog, IDC_CT_RADIO1, IDC_CT_RADIO2, (f & kRecordMode) ? IDC_CT_RADIO2 : IDC_CT_RADIO1);
    EnableWindow(GetDlgItem(dialog, IDC_CT_RADIO1), recording);
    EnableWindow(GetDlgItem(dialog, IDC_CT_RADIO2), recording);
    CheckDlgButton(dialog, IDC_CT_CHECK2, calling);
    CheckRadioButton(dialog, IDC_CT_RADIO3, IDC_CT_RADIO4, (f & kOnePage) ? IDC_CT_RADIO4 : IDC_CT_RADIO3);
    EnableWindow(GetDlgItem(dialog, IDC_CT_RADIO3), calling);
    EnableWindow(GetDlgItem(dialog, IDC_CT_RADIO4), calling);
    // The page number is needed only when calling a macro on a single page, so the edit requires
    // both bits.
    EnableWindow(GetDlgItem(dialog, IDC_CT_EDIT), calling && (f & kOnePage));
}

void ShowCardMessage(UINT16 id) { MessageBox(0, LoadUiString(id, 0), LoadUiString(IDS_CARD_CAPTION, 1), MB_OK); }

// Dialog procedure: routes messages to the handlers above. Cancelling through WM_CLOSE obeys the
// same rule as the Cancel button, so once the font installer has made changes, neither ends the
// dialog.
BOOL16 CARDDLGFN(HWND dialog, UINT16 msg, UINT16 wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: InitCards(dialog, lParam); return TRUE;
        case WM_TIMER:
            if (wParam == kQueryTimer) PollMacros(dialog);
            return TRUE;
        // Windows may send this while creating the list box, before WM_INITDIALOG, so the handler
        // uses only the message's own data and not SettingsOf.
        case WM_MEASUREITEM: {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (mi != nullptr && mi->CtlID == IDC_CT_LIST) mi->itemHeight = 14;
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item == nullptr || item->CtlID != IDC_CT_LIST) return FALSE;
            DrawCartridge(dialog, *item);
            return TRUE;
        }
        case WM_CLOSE:
            if (IsWindowEnabled(GetDlgItem(dialog, IDCANCEL))) EndCards(dialog, IDCANCEL);
            return TRUE;
        case WM_DESTROY:
            // The property has to be removed before the window is gone; RemoveProp returns the
            // handle, so the work copy is freed once, after OK and Cancel alike.
            if (const HANDLE work = RemoveProp(dialog, kWorkProp)) GlobalFree(work);
            return FALSE;
        case WM_COMMAND: return CardsCommand(dialog, wParam, lParam);
        default: return FALSE;
    }
}

}  // namespace morvexa
