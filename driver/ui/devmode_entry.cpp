// EXTDEVICEMODE, DEVICEMODE and DEVICECAPABILITIES, the merge of a caller's
// record and the writer of the WIN.INI settings section.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "driver/core/numtext.h"
#include "driver/core/paper.h"
#include "driver/core/settings.h"
#include "driver/core/uihooks.h"
#include "driver/ui/devmode_fns.h"
#include "driver/ui/settings_ui.h"
#include "platform/include/winres.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/strings.h"
#include "platform/spooler/printerdata.h"
#include "platform/user/user.h"

namespace morvexa {

namespace {

// Answers the calls through which programs read, change and store a printer's device mode.
// EXTDEVICEMODE takes the busy flag in gModule.settings and hands over to ExtDeviceModeCall, which
// builds the current record from the GDI environment or the stored settings, keeps a starting
// copy, merges the caller's record, may run the dialog, and then copies out or saves the result.
// WriteDevModeSettings compares the final record with the starting copy to decide which keys to
// write. DEVICECAPABILITIES works on a record of its own and answers one question from it. Records
// from callers pass through TakeForeignRecord first, which bounds their size.
constexpr std::size_t kHeaderBytes = offsetof(PrivateDevMode, dmFields);
constexpr WORD kLockActive = 0x80;
constexpr WORD kLockOneCopy = 0x01;
constexpr WORD kLockMonochrome = 0x04;
constexpr int kSectionSize = kDevicePortKeySize;

bool HasText(const char* s) { return s != nullptr && s[0] != '\0'; }
const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

// Both bits must be set: flags 0x81 hold the copies to one, while 0x01 without the active bit
// restricts nothing.
bool LockActive(WORD restriction) {
    const WORD flags = gModule.adminLock.gLockFlags;
    return (flags & kLockActive) != 0 && (flags & restriction) != 0;
}

// A valid record of the running system's form.
bool IsRunningForm(const PrivateDevMode& dm) {
    return IsValidDevMode(dm) && IsWindows95Form(dm) == (gModule.startup.gIsWindows95 != 0);
}

// Joins two bytes, low one first, so the offset need not be aligned.
WORD ReadWord(const DevModeBytes& b, std::size_t at) {
    return static_cast<WORD>(b[at] | (b[at + 1] << 8));
}

// The printer's record as Windows 95 keeps it: the saved default device mode,
// else one built from the model's settings. Used where no sheet runs.
void PrinterDataRecord(PrivateDevMode& dm, const char* device, const char* port) {
    BYTE bytes[kDevModeBytes] = {};
    win::DWORD type = 0, needed = 0;
    const win::DWORD r =
        win::DRVGETPRINTERDATA(device, win::INT_PD_DEFAULT_DEVMODE(), &type, bytes, sizeof bytes, &needed);
    // Only an answer of exactly one record's length is decoded; another size falls through to the
    // model's settings.
    if (r == 0 && needed == kDevModeBytes) {
        FromBytes(bytes, dm);
        if (dm.dmDriverVersion == kDriverVersion && win::lstrcmpi(dm.dmDeviceName, device) == 0) return;
    }
    // If the model name cannot be read, the device name stands in for it. The buffer is one byte
    // longer than the length asked for, and the cut at index 31 ends the text in either case.
    char model[33] = {};
    if (win::DRVGETPRINTERDATA(device, win::INT_PD_PRINTER_MODEL(), &type, reinterpret_cast<BYTE*>(model), 32,
                               &needed) != 0)
        win::lstrcpyn(model, device, 32);
    model[31] = '\0';
    // A refused record may already have been decoded into dm, so it is cleared before the settings
    // are loaded.
    dm = PrivateDevMode{};
    LoadPrinterSettings(dm, model, port, nullptr);
    // The settings were loaded under the model name, so the device's own name is put in
    // afterwards.
    SetText(dm.dmDeviceName, device);
}

// The Windows 3.1 record: the GDI environment, else the stored settings.
void EnvironmentRecord(PrivateDevMode& dm, const char* device, const char* port) {
    BYTE bytes[kDevModeBytes] = {};
    // Less than a whole record counts as no environment. A whole one must also carry this driver
    // version and device name, otherwise the stored settings are used.
    if (GetDeviceEnvironment(device, bytes, kDevModeBytes, port) >= static_cast<std::int16_t>(kDevModeBytes)) {
        FromBytes(bytes, dm);
        if (dm.dmDriverVersion == kDriverVersion && win::lstrcmpi(dm.dmDeviceName, device) == 0) return;
    }
    char name[32];
    win::lstrcpyn(name, device, sizeof name);
    dm = PrivateDevMode{};
    LoadPrinterSettings(dm, name, port, nullptr);
}

}  // namespace

// ---- records from outside ----

PrivateDevMode TakeForeignRecord(const void* record, std::size_t available) {
    // Copies in two steps: first the header, to learn the claimed size, then as much as the claim,
    // the available bytes and our own record size allow. The caller's memory is not read past
    // available, and a null or too short record gives a cleared one.
    PrivateDevMode dm{};
    if (record == nullptr || available < kHeaderBytes) return dm;
    DevModeBytes b{};
    std::memcpy(b.data(), record, kHeaderBytes);
    // Added as size_t, because two 16-bit sizes can together exceed 65535.
    const std::size_t claimed = std::size_t{ReadWord(b, offsetof(PrivateDevMode, dmSize))} +
                                ReadWord(b, offsetof(PrivateDevMode, dmDriverExtra));
    // A claim of 10 bytes is raised to the header size, and a claim of 65535 is cut to
    // kDevModeBytes, or to available if that is less. Bytes not copied stay zero.
    const std::size_t n = std::min({std::max(claimed, kHeaderBytes), available, std::size_t{kDevModeBytes}});
    std::memcpy(b.data(), record, n);
    FromBytes(b, dm);
    // A field the record does not reach is not one it names.
    struct FieldBit {
        DWORD bit;
        std::size_t end;
    };
    // Each end is the field's offset plus its two bytes, so a field that is only half inside the
    // record counts as not reached.
    static constexpr FieldBit kFieldEnds[] = {
        {DM_ORIENTATION, offsetof(PrivateDevMode, dmOrientation) + 2},
        {DM_PAPERSIZE, offsetof(PrivateDevMode, dmPaperSize) + 2},
        {DM_PAPERLENGTH, offsetof(PrivateDevMode, dmPaperLength) + 2},
        {DM_PAPERWIDTH, offsetof(PrivateDevMode, dmPaperWidth) + 2},
        {DM_SCALE, offsetof(PrivateDevMode, dmScale) + 2},
        {DM_COPIES, offsetof(PrivateDevMode, dmCopies) + 2},
        {DM_DEFAULTSOURCE, offsetof(PrivateDevMode, dmDefaultSource) + 2},
        {DM_PRINTQUALITY, offsetof(PrivateDevMode, dmPrintQuality) + 2},
        {DM_COLOR, offsetof(PrivateDevMode, dmColor) + 2},
        {DM_DUPLEX, offsetof(PrivateDevMode, dmDuplex) + 2},
    };
    // Fields are measured against dmSize, not the whole length: bytes beyond dmSize belong to the
    // private part. A record whose dmSize ends before dmDuplex loses DM_DUPLEX even if it has many
    // private bytes.
    const std::size_t publicEnd = std::min<std::size_t>(dm.dmSize, n);
    for (const FieldBit& f : kFieldEnds)
        if (f.end > publicEnd) dm.dmFields &= ~f.bit;
    // If dmFields itself is not wholly inside the public part, none of its bits can be used.
    if (publicEnd < offsetof(PrivateDevMode, dmFields) + 4) dm.dmFields = 0;
    return dm;
}

// ---- MergeDevMode ----

void MergeDevMode(const WORD (&paperMasks)[kPaperMaskCount], PrivateDevMode& t, PrivateDevMode i) {
    // The input is taken by value because the duplex step changes it. The target changes only
    // where the input names a field with an acceptable value, or where the private part is taken
    // over.
    const DWORD f = i.dmFields;
    // 1. The private part only from a whole record of this driver and system
    // (on Windows 95 also of the same model).
    bool takePrivate = i.dmDriverVersion == kDriverVersion && IsRunningForm(i);
    if (takePrivate && gModule.startup.gIsWindows95 != 0)
        takePrivate = SameModelName(i.szDeviceCopy, t.szDeviceCopy);

    // 2-5. The public fields.
    if ((f & DM_ORIENTATION) && (i.dmOrientation == DMORIENT_PORTRAIT || i.dmOrientation == DMORIENT_LANDSCAPE))
        t.dmOrientation = i.dmOrientation;
    // The lock wins over the caller: with it, a request for 5 copies becomes 1. Without DM_COPIES
    // the target's number stays, locked or not.
    if (f & DM_COPIES) t.dmCopies = LockActive(kLockOneCopy) ? INT{1} : i.dmCopies;
    // Accepts the four symbolic qualities, -4 to -1. A positive resolution such as 600 is ignored
    // and leaves both fields as they were.
    if ((f & DM_PRINTQUALITY) && i.dmPrintQuality >= -4 && i.dmPrintQuality <= -1) {
        t.dmPrintQuality = i.dmPrintQuality;
        t.wResolutionShift = 0;
    }
    if (f & DM_PAPERSIZE) {
        // A paper set outside the table gives an empty mask, so no paper is accepted and the
        // target keeps its own.
        const WORD mask = (t.wPaperSet >= 0 && t.wPaperSet < kPaperMaskCount) ? paperMasks[t.wPaperSet] : 0;
        const WORD bit = PaperCodeToMask(i.dmPaperSize);
        if (bit != 0 && (bit & mask) != 0) t.dmPaperSize = i.dmPaperSize;
    }

    // 7. The duplex rule: it works on the input's copy, which the private
    // part below then carries over.
    if ((f & DM_DUPLEX) && (t.dmFields & DM_DUPLEX)) {
        // Keeps dmDuplex and the private bDuplex in agreement. Whatever goes into the target's
        // bDuplex must also be in the input's, since the private part copies that byte later and
        // would otherwise undo the choice made here.
        switch (i.dmDuplex) {
        case 1:
            // One-sided printing cannot keep a two-sided code. If the input holds 128 and the
            // target 129, the high bit is dropped and both become 1. An input value of 0 to 5 is
            // taken as it is.
            if (i.bDuplex > 5) {
                t.bDuplex = static_cast<BYTE>(t.bDuplex & 0x7F);
                i.bDuplex = t.bDuplex;
            } else {
                t.bDuplex = i.bDuplex;
            }
            t.dmDuplex = 1;
            break;
        case 2:
            t.bDuplex = i.bDuplex = 128;
            t.dmDuplex = 2;
            break;
        case 3:
            t.bDuplex = i.bDuplex = 129;
            t.dmDuplex = 3;
            break;
        case -1:
            // The value -1 counts only together with a private code from 130 to 133; otherwise
            // this step changes nothing in the target.
            if (i.bDuplex >= 130 && i.bDuplex <= 133) {
                t.dmDuplex = -1;
                t.bDuplex = i.bDuplex;
            }
            break;
        default: break;
        }
    }

    // 6. The private part, in the order the settings depend on each other.
    if (takePrivate) {
        // The fields that describe the model, such as wModelFlags, wModelCaps, wPaperSet and the
        // cartridges, are not in this list, so the target keeps its own. A new private setting has
        // to be added here or callers cannot pass it in.
        t.bOption232 = i.bOption232;
        t.wMonoHalftone = i.wMonoHalftone;
        t.bTrueTypeMode = i.bTrueTypeMode;
        t.bFontSubstitute = i.bFontSubstitute;
        t.bOption269 = i.bOption269;
        t.bBidi = i.bBidi;
        t.bModelOption = i.bModelOption;
        // Decided by the target's flags, not the caller's, so a record cannot switch this on for a
        // model that has the flag.
        t.bHpgl2 = (t.wModelFlags & kModelFlagNoPageProtect) != 0 ? BYTE{0} : i.bHpgl2;
        t.bCompression = i.bCompression;
        std::memcpy(t.szOverlayTitle, i.szOverlayTitle, sizeof t.szOverlayTitle);
        t.wResolution = i.wResolution;
        t.wRas1200 = i.wRas1200;
        t.bPageProtect = i.bPageProtect;
        t.wWhiteTextThreshold = i.wWhiteTextThreshold;
        t.bTonerSave = i.bTonerSave;
        t.bTime264 = i.bTime264;
        t.bSleepMinutes = i.bSleepMinutes;
        t.bBinding = i.bBinding;
        t.wBindingOffset = i.wBindingOffset;
        t.wUserPaperWidth = i.wUserPaperWidth;
        t.wUserPaperLength = i.wUserPaperLength;
        t.bOverlayFlags = i.bOverlayFlags;
        t.bOverlayPage = i.bOverlayPage;
        t.wOverlayMacroId = i.wOverlayMacroId;
        t.wOption314 = i.wOption314;
        t.wMonoFine = i.wMonoFine;
        t.wScreening = i.wScreening;
        t.wPagesPerSheet = i.wPagesPerSheet;
        t.wScale = i.wScale;
        t.wCopyHandling = i.wCopyHandling;
        t.wMediaType = i.wMediaType;
        t.wPage2State = i.wPage2State;
        t.wColorMode = i.wColorMode;
        t.cContrast = i.cContrast;
        t.cBrightness = i.cBrightness;
        t.wColorBeforeLock = i.wColorBeforeLock;
        t.wCopiesBeforeLock = i.wCopiesBeforeLock;
        t.wPosterBeforeLock = i.wPosterBeforeLock;
        // This is the only place the merge sets the colour. A record whose private part is refused
        // leaves it unchanged even when DM_COLOR is set.
        t.dmColor = LockActive(kLockMonochrome) ? INT{DMCOLOR_MONOCHROME} : i.dmColor;
        t.wColorMatching = i.wColorMatching;
        t.cRedGreen = i.cRedGreen;
        t.cYellowBlue = i.cYellowBlue;
        t.cSaturation = i.cSaturation;
        t.dmDitherType = i.dmDitherType;
        t.dwColorHalftone = i.dwColorHalftone;
        t.wMemoryMb = i.wMemoryMb;
        // Carries over the byte as the duplex step left it, so that step has to run first.
        t.bDuplex = i.bDuplex;
        t.bSpecialColor = i.bSpecialColor;
        // Moved as a 16-bit word, the same width the key table uses for this field.
        SetSingleChannelWord(t, SingleChannelWord(i));
        t.wMemoryKb = i.wMemoryKb;
        t.wUserPaperUnit = i.wUserPaperUnit;
        t.wPosterFactor = i.wPosterFactor;
        t.bRetMono = i.bRetMono;
        t.bRetColor = i.bRetColor;
        t.bSleepLearning = i.bSleepLearning;
        t.wBaseQuality = i.wBaseQuality;
        std::memcpy(t.szUserPaperName, i.szUserPaperName, sizeof t.szUserPaperName);
    }

    // 8. A source the model has.
    if ((f & DM_DEFAULTSOURCE) && (t.dmFields & DM_DEFAULTSOURCE)) {
        // Source 1 is accepted for every model and the others depend on the capability bits. With
        // caps 0x0028, source 2 is accepted, while 4 is refused because 0x0020 is set, and 3 and 7
        // because their bits are missing.
        const WORD caps = t.wModelCaps;
        const INT s = i.dmDefaultSource;
        const bool offered = s == 1 || (s == 2 && (caps & 0x0008)) || (s == 4 && (caps & 0x0020) == 0) ||
                             (s == 7 && (caps & 0x2000)) || (s == 3 && (caps & 0x0280));
        if (offered) t.dmDefaultSource = s;
    }
}

// ---- WriteDevModeSettings ----

namespace {

// Most rules compare the starting and the final record, so a setting nobody touched leaves its key
// as it is.
enum class KeyRule : BYTE {
    changed,     // when the value differs from the starting one
    always,      // unless it reads FFFFh
    text,        // a text field, when the texts differ
    notFlag20,   // when changed, never for models with flag 20h
    onlyFlag40,  // when changed, only for models with flag 40h
    lowNibble,   // the low four bits, when they changed
    quality,     // the user's quality (see WriteDevModeSettings)
};

// Describes a field by its place in the record's byte image, so that one loop can handle fields of
// different types.
struct SettingsKey {
    win::UINT16 id;
    std::uint16_t offset;
    BYTE width;  // 1 or 2 bytes (a 32-bit field: its low word)
    bool isSigned;
    KeyRule rule;
};

// Takes the offset from the field name, so moving a field in the record needs no change here. The
// width and sign are given by hand and must fit the field. Several fields have two keys: bBinding
// goes to 1034 and 1074, wBindingOffset to 1035 and 1075, and bDuplex to 1033 and 1073.
#define MORVEXA_KEY(id, field, width, sign, rule) \
    SettingsKey { id, offsetof(PrivateDevMode, field), width, sign, KeyRule::rule }
// The keys the loop writes, by key id; 1031 (user paper) and 1040-1047
// (cartridges) have rules of their own.
constexpr SettingsKey kSettingsKeys[] = {
    MORVEXA_KEY(1000, dmPaperSize, 2, true, changed),
    MORVEXA_KEY(1001, dmCopies, 2, true, changed),
    MORVEXA_KEY(1002, dmOrientation, 2, true, changed),
    MORVEXA_KEY(1003, wResolutionShift, 2, true, changed),
    MORVEXA_KEY(1004, wResolution, 2, true, changed),
    MORVEXA_KEY(1005, dmDefaultSource, 2, true, changed),
    MORVEXA_KEY(1006, wModelIndex, 2, true, changed),
    MORVEXA_KEY(1007, wCartridgeCount, 2, true, changed),
    MORVEXA_KEY(1009, wWhiteTextThreshold, 2, true, changed),
    MORVEXA_KEY(1010, bTonerSave, 1, false, changed),
    MORVEXA_KEY(1013, wModelCaps, 2, true, always),
    MORVEXA_KEY(1014, wPaperSet, 2, true, always),
    MORVEXA_KEY(1016, wModelFlags, 2, true, always),
    MORVEXA_KEY(1017, bPageProtect, 1, false, changed),
    MORVEXA_KEY(1018, bOption232, 1, false, changed),
    MORVEXA_KEY(1019, wMonoHalftone, 2, true, changed),
    MORVEXA_KEY(1020, bTrueTypeMode, 1, false, changed),
    MORVEXA_KEY(1022, wMonoFine, 2, true, changed),
    MORVEXA_KEY(1023, szOverlayTitle, 0, false, text),
    MORVEXA_KEY(1024, bModelOption, 1, false, notFlag20),
    MORVEXA_KEY(1025, bHpgl2, 1, false, onlyFlag40),
    MORVEXA_KEY(1026, bOption269, 1, false, changed),
    MORVEXA_KEY(1027, bCompression, 1, false, changed),
    MORVEXA_KEY(1028, bBidi, 1, false, changed),
    MORVEXA_KEY(1029, wMemoryMb, 2, true, changed),
    MORVEXA_KEY(1030, bFontSubstitute, 1, false, changed),
    MORVEXA_KEY(1032, bTime264, 1, false, changed),
    MORVEXA_KEY(1033, bDuplex, 1, false, lowNibble),
    MORVEXA_KEY(1034, bBinding, 1, false, changed),
    MORVEXA_KEY(1074, bBinding, 1, false, changed),
    MORVEXA_KEY(1035, wBindingOffset, 2, true, changed),
    MORVEXA_KEY(1075, wBindingOffset, 2, true, changed),
    MORVEXA_KEY(1036, bOverlayFlags, 1, false, changed),
    MORVEXA_KEY(1037, wOverlayMacroId, 2, true, changed),
    MORVEXA_KEY(1038, bOverlayPage, 1, false, changed),
    MORVEXA_KEY(1039, wOption314, 2, true, changed),
    MORVEXA_KEY(1048, wPagesPerSheet, 2, true, changed),
    MORVEXA_KEY(1049, wScale, 2, true, changed),
    MORVEXA_KEY(1050, wCopyHandling, 2, true, changed),
    MORVEXA_KEY(1051, dmPrintQuality, 2, true, quality),
    MORVEXA_KEY(1052, wMediaType, 2, true, changed),
    MORVEXA_KEY(1053, dmColor, 2, true, changed),
    MORVEXA_KEY(1054, wColorMatching, 2, true, changed),
    MORVEXA_KEY(1055, wPage2State, 2, true, changed),
    MORVEXA_KEY(1057, bSleepMinutes, 1, false, changed),
    MORVEXA_KEY(1058, wColorMode, 2, true, changed),
    MORVEXA_KEY(1059, dwColorHalftone, 2, true, changed),
    MORVEXA_KEY(1060, cContrast, 1, true, changed),
    MORVEXA_KEY(1061, cBrightness, 1, true, changed),
    MORVEXA_KEY(1062, cRedGreen, 1, true, changed),
    MORVEXA_KEY(1063, cYellowBlue, 1, true, changed),
    MORVEXA_KEY(1064, cSaturation, 1, true, changed),
    MORVEXA_KEY(1067, wPosterFactor, 2, true, changed),
    MORVEXA_KEY(1068, bRetMono, 1, true, changed),
    MORVEXA_KEY(1069, wScreening, 2, true, changed),
    MORVEXA_KEY(1070, bRetColor, 1, true, changed),
    MORVEXA_KEY(1071, wRas1200, 2, true, changed),
    MORVEXA_KEY(1072, bSleepLearning, 1, true, changed),
    MORVEXA_KEY(1073, bDuplex, 1, false, changed),
    MORVEXA_KEY(1076, wCopiesBeforeLock, 2, true, changed),
    MORVEXA_KEY(1077, wColorBeforeLock, 2, true, changed),
    MORVEXA_KEY(1078, wPosterBeforeLock, 2, true, changed),
    MORVEXA_KEY(1079, bSpecialColor, 1, true, changed),
    MORVEXA_KEY(1080, bSingleChannel, 2, true, changed),
};
#undef MORVEXA_KEY

// The value as the key holds it: 16 bits, bytes sign- or zero-extended.
std::int16_t FieldValue(const DevModeBytes& b, const SettingsKey& k) {
    // The same reading is used for both records, so the comparison sees exactly what would be
    // written.
    if (k.width == 1) {
        const BYTE v = b[k.offset];
        // A bDuplex of 129 reads as 1 for key 1033 and as 129 for key 1073. A change from 0 to 128
        // leaves the low bits at 0, so only key 1073 is written.
        if (k.rule == KeyRule::lowNibble) return static_cast<std::int16_t>(v & 0x0F);
        // The sign flag matters for small negative settings: byte 0xFB is -5 when signed and 251
        // when not.
        return k.isSigned ? static_cast<std::int16_t>(static_cast<std::int8_t>(v)) : static_cast<std::int16_t>(v);
    }
    return static_cast<std::int16_t>(ReadWord(b, k.offset));
}

// Ties a section to the file it lives in, so the writing code need not ask each time whether a
// profile was given.
struct SettingsTarget {
    char section[kSectionSize];
    const char* profile;  // null: WIN.INI

    void Write(const char* key, const char* value) const {
        if (profile != nullptr)
            win::WritePrivateProfileString(section, key, value, profile);
        else
            win::WriteProfileString(section, key, value);
    }
    void WriteNumber(const char* key, std::int16_t v) const {
        char text[kNumTextMax];
        IntToText(v, text);
        Write(key, text);
    }
    // The default comes back when the key is missing. The cartridge loop passes -1 so that a
    // missing key does not look like 0.
    std::int16_t ReadInt(const char* key, std::int16_t def) const {
        return profile != nullptr ? win::GetPrivateProfileInt(section, key, def, profile)
                                  : win::GetProfileInt(section, key, def);
    }
};

void WriteUserPaper(const PrivateDevMode& now, const char* device, const char* section, const char* nameKey) {
    // One byte longer than the field, so a name that fills it completely still ends in a zero.
    char name[sizeof now.szUserPaperName + 1] = {};
    std::memcpy(name, now.szUserPaperName, sizeof now.szUserPaperName);
    // Only a paper without a name has its size stored here, as width, length and unit: 2100, 2970
    // and 1 give the text 2100,2970,1. It goes into a section formed from the device and the word
    // Paper.
    if (name[0] == '\0') {
        char paperSection[kSectionSize];
        MakeDevicePortKey(device, "Paper", paperSection, kSectionSize);
        char w[kNumTextMax], l[kNumTextMax], u[kNumTextMax];
        IntToText(now.wUserPaperWidth, w);
        IntToText(now.wUserPaperLength, l);
        IntToText(now.wUserPaperUnit, u);
        // Room for three numbers and the two commas.
        char size[3 * kNumTextMax + 2];
        std::strcpy(size, w);
        std::strcat(size, ",");
        std::strcat(size, l);
        std::strcat(size, ",");
        std::strcat(size, u);
        win::WriteProfileString(paperSection, "", size);
    }
    // Written even when empty, so that an earlier name does not stay in force beside the new size.
    win::WriteProfileString(section, nameKey, name);
}

}  // namespace

// Writes to up to three places: the printer's section in WIN.INI or the profile, the user paper in
// WIN.INI, and the driver's own section for the port. Pass the record as it was before any edits
// as start; giving the same record twice would leave out the changed settings.
void WriteDevModeSettings(const PrivateDevMode& now, const PrivateDevMode& start, const char* port,
                          const char* device, const char* profile) {
    const SettingsSources src = LoadSettingsSources();
    SettingsTarget target{};
    // An empty profile name counts as none and selects WIN.INI.
    target.profile = HasText(profile) ? profile : nullptr;
    MakeDevicePortKey(OrEmpty(device), OrEmpty(port), target.section, kSectionSize);
    const DevModeBytes a = ToBytes(start);
    const DevModeBytes d = ToBytes(now);

    for (const SettingsKey& k : kSettingsKeys) {
        const char* key = src.KeyName(k.id);
        // Handled before the numbers, because the text entry has width 0 and cannot go through
        // FieldValue.
        if (k.rule == KeyRule::text) {
            // The extra byte ends a text that uses all 26. Comparing as strings ignores leftovers
            // after the end of the text, which would otherwise look like a change.
            char oldText[27] = {}, newText[27] = {};
            std::memcpy(oldText, a.data() + k.offset, 26);
            std::memcpy(newText, d.data() + k.offset, 26);
            if (std::strcmp(oldText, newText) != 0) target.Write(key, newText);
            continue;
        }
        const std::int16_t was = FieldValue(a, k);
        const std::int16_t is = FieldValue(d, k);
        switch (k.rule) {
        case KeyRule::always:
            if (is != -1) target.WriteNumber(key, is);
            break;
        // The flag tests below use the final record, so a key the model does not support stays
        // untouched even when its field changed.
        case KeyRule::notFlag20:
            if (is != was && (now.wModelFlags & kModelFlagNoPageProtect) == 0) target.WriteNumber(key, is);
            break;
        case KeyRule::onlyFlag40:
            if (is != was && (now.wModelFlags & kModelFlagHpgl2) != 0) target.WriteNumber(key, is);
            break;
        case KeyRule::quality:
            // The settings pages keep the user's quality in wBaseQuality and
            // leave -4 in dmPrintQuality; the reader takes the key back into
            // wBaseQuality, so a quality chosen there must reach the key.
            if (now.wBaseQuality != start.wBaseQuality)
                target.WriteNumber(key, now.wBaseQuality);
            else if (is != was)
                target.WriteNumber(key, is);
            break;
        // Covers the plain comparison and the low four bits, which FieldValue has already cut out.
        default:
            if (is != was) target.WriteNumber(key, is);
            break;
        }
    }

    // Cartridges: the slots in use, and the keys of slots no longer in use emptied.
    const INT newCount = std::clamp(INT{now.wCartridgeCount}, INT{0}, INT{8});
    // Both counts are held to 0 to 8, so a damaged count cannot lead beyond the eight slots and
    // their keys 1040 to 1047.
    const INT oldCount = std::clamp(INT{start.wCartridgeCount}, INT{0}, INT{8});
    for (INT n = 0; n < 8; ++n) {
        const char* key = src.KeyName(static_cast<win::UINT>(1040 + n));
        // Going from 3 cartridges to 1, slot 0 is compared and written only if it changed, while
        // slots 1 and 2 get their keys emptied. Slots 3 to 7 were not in use before either and are
        // left alone.
        if (n < newCount) {
            if (now.wCartridge[n] != start.wCartridge[n])
                target.WriteNumber(key, static_cast<std::int16_t>(std::abs(int{now.wCartridge[n]})));
        } else if (n < oldCount && target.ReadInt(key, -1) != 0) {
            // An empty value keeps the key name in the section. A key that already reads 0 is not
            // written again.
            target.Write(key, "");
        }
    }

    // The user paper size lives in WIN.INI even with a profile file.
    WriteUserPaper(now, OrEmpty(device), target.section, src.KeyName(kKeyUserPaperName));

    // This section is named after the driver module and the port, not the printer, so printers on
    // the same port share it.
    SettingsTarget own{};
    own.profile = target.profile;
    MakeDevicePortKey(kDriverModuleName, OrEmpty(port), own.section, kSectionSize);
    // Written on every call, without comparing, so the section exists with current flags even when
    // nothing was edited.
    own.WriteNumber(src.KeyName(1016), static_cast<std::int16_t>(now.wModelFlags));
    if (now.wFontChangeCount != start.wFontChangeCount)
        own.WriteNumber(src.KeyName(kKeyFontChangeCount), now.wFontChangeCount);
}

// ---- bins, colour management, paper masks, broadcast ----

int GetBinNumbers(WORD caps, BYTE autoSource, WORD (&bins)[4]) {
    // Fills the list in a fixed order and returns its length, from 1 to 4. With autoSource set,
    // caps 0x2008 gives sources 1, 2, 4 and automatic; with autoSource 0 the same caps give just 1
    // and 4.
    int n = 0;
    bins[n++] = 1;
    if (autoSource != 0 && (caps & 0x0008)) bins[n++] = 2;
    if ((caps & 0x0020) == 0) bins[n++] = 4;
    if (autoSource != 0 && (caps & 0x2000)) bins[n++] = DMBIN_AUTO;
    return n;
}

win::UINT16 BinNameId(WORD bin) {
    switch (bin) {
    case 1: return 1112;  // upper tray
    case 2: return 1113;  // lower tray
    case 4: return 1114;  // manual feed
    default: return 1116;  // automatic selection
    }
}

int GetBinNames(WORD caps, WORD /*modelFlags: the same bins for every model*/, char* out, BYTE autoSource) {
    WORD bins[4];
    const int n = GetBinNumbers(caps, autoSource, bins);
    // Without a buffer only the number is returned, so a caller can ask first and then provide
    // kBinNameSize bytes for each name.
    if (out != nullptr) {
        for (int i = 0; i < n; ++i) {
            win::lstrcpyn(out + i * kBinNameSize, LoadUiString(BinNameId(bins[i]), 0), kBinNameSize);
        }
    }
    return n;
}

// Derives the three fields from the colour settings and overwrites what they held, including a
// dmDitherType taken over in a merge. The values on the next line hold for modes other than 129
// and 130. Mode 130 with matching 3 gives method 2, intent 1 and dither 257; mode 129 with
// matching 3 changes only the method.
void SyncIcmFields(PrivateDevMode& dm) {
    DWORD method = 1, intent = 2, dither = 259;
    if (dm.wColorMode == 129) {
        if (dm.wColorMatching == 3) method = 2;
    } else if (dm.wColorMode == 130) {
        dither = 257;
        if (dm.wColorMatching == 3) {
            method = 2;
            intent = 1;
        }
    }
    dm.dmICMMethod = method;
    dm.dmICMIntent = intent;
    dm.dmDitherType = dither;
}

void FillPaperMasks(WORD (&paperMasks)[kPaperMaskCount]) {
    // Only the first kPaperSetsUsed entries are set; the caller provides zeros for the rest, so
    // that an unused set accepts no paper.
    WORD masks[kPaperSetsUsed] = {0, 0};
    GetDriverPaperMasks(masks);
    for (int i = 0; i < kPaperSetsUsed; ++i) paperMasks[i] = masks[i];
}

win::LRESULT BroadcastDevModeChange(const char* device) {
    // Sent rather than posted, so the name behind the pointer has to stay valid only until this
    // returns.
    return win::SendMessage(win::HWND_BROADCAST, win::WM_DEVMODECHANGE, 0, reinterpret_cast<win::LPARAM>(device));
}

// ---- EXTDEVICEMODE ----

namespace {

// Steps 3 to 12 with the busy flag held as the caller decided.
std::int16_t ExtDeviceModeCall(win::HWND hWnd, win::HINSTANCE hDriver, PrivateDevMode* out, const char* device,
                               const char* port, const PrivateDevMode* in, const char* profile, WORD wMode) {
    // GHND clears the memory, so fields not set below, such as the unused paper masks, start at
    // zero.
    const win::HGLOBAL h = win::GlobalAlloc(win::GHND, sizeof(SettingsWorkBlock31));
    if (h == 0) return -5;
    auto* block = static_cast<SettingsWorkBlock31*>(win::GlobalLock(h));
    // Each exit after the allocation has to free the block, and unlock it first where the lock
    // succeeded.
    if (block == nullptr) {
        win::GlobalFree(h);
        return -5;
    }
    block->updateFlag = static_cast<WORD>(wMode & DM_UPDATE);
    win::lstrcpyn(block->tables.portText, port, kPortTextSize);

    // On Windows 95 the property sheet gets the caller's arguments directly and does the rest, so
    // the block is given back before the call.
    if (gModule.startup.gIsWindows95 != 0) {
        win::GlobalUnlock(h);
        win::GlobalFree(h);
        return RunPropertySheet(hWnd, hDriver, out, device, port, in, profile, wMode, 1, nullptr, 0);
    }

    // 5. The environment record, unless a profile or a bad record says otherwise.
    PrivateDevMode& cur = block->current;
    SetText(cur.dmDeviceName, device);
    bool fromEnvironment = false;
    if (profile == nullptr) {
        BYTE bytes[kDevModeBytes] = {};
        if (GetDeviceEnvironment(device, bytes, kDevModeBytes, port) >= static_cast<std::int16_t>(kDevModeBytes)) {
            PrivateDevMode env{};
            FromBytes(bytes, env);
            // Besides being whole, the record must be valid, not of the Windows 95 form, and made
            // out to this device; otherwise it is rebuilt from the settings.
            if (IsValidDevMode(env) && !IsWindows95Form(env) && win::lstrcmpi(env.dmDeviceName, device) == 0) {
                cur = env;
                fromEnvironment = true;
            }
        }
    }
    if (!fromEnvironment) {
        char name[32];
        win::lstrcpyn(name, device, sizeof name);
        cur = PrivateDevMode{};
        LoadPrinterSettings(cur, name, port, profile);
        // The rebuilt record is stored in the environment even when the caller did not ask for an
        // update, so the next call can find it there. With a profile the environment is left out
        // of it.
        if (profile == nullptr) {
            const DevModeBytes bytes = ToBytes(cur);
            SetDeviceEnvironment(device, bytes.data(), kDevModeBytes, port);
        }
    }

    // 6-8
    FillPaperMasks(block->tables.paperMasks);
    // Taken before the merge, so that the caller's changes count as changes when the settings are
    // written, and Cancel can hand back the state without them.
    block->starting = cur;
    if ((wMode & DM_MODIFY) && in != nullptr) MergeDevMode(block->tables.paperMasks, cur, TakeForeignRecord(in));
    SetText(cur.szDeviceCopy, device);
    // Makes GetBinNumbers offer sources 2 and automatic where the model has them.
    cur.bAutoSource = 1;

    // 9-10
    const std::int16_t result = (wMode & DM_PROMPT) ? RunSettingsDialog(hWnd, hDriver, block) : win::IDOK;
    // Runs after the merge and the dialog, since both can change the colour settings it reads, and
    // before the record is copied or saved.
    SyncIcmFields(cur);

    // 11-12
    if ((wMode & DM_COPY) && out != nullptr) {
        // After anything but OK the caller gets the starting record, without its own merged
        // changes.
        const DevModeBytes bytes = ToBytes(result == win::IDOK ? cur : block->starting);
        // Writes a full kDevModeBytes, so the caller's buffer must be that large; a call with mode
        // 0 returns the size.
        std::memcpy(static_cast<void*>(out), bytes.data(), kDevModeBytes);
    }
    // The broadcast comes last, so that programs reading the settings again in answer to it find
    // the new values.
    if ((wMode & DM_UPDATE) && result == win::IDOK) {
        // With a profile the change goes to that file and the printer's active environment stays
        // as it was.
        if (profile == nullptr) {
            const DevModeBytes bytes = ToBytes(cur);
            SetDeviceEnvironment(device, bytes.data(), kDevModeBytes, port);
        }
        WriteDevModeSettings(cur, block->starting, port, device, profile);
        BroadcastDevModeChange(device);
    }
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    return result;
}

}  // namespace

std::int16_t EXTDEVICEMODE(win::HWND hWnd, win::HINSTANCE hDriver, PrivateDevMode* lpdmOutput,
                           const char* lpszDevice, const char* lpszPort, const PrivateDevMode* lpdmInput,
                           const char* lpszProfile, WORD wMode) {
    auto& st = gModule.settings;
    const char* port = OrEmpty(lpszPort);
    // Recorded for every call, even one that only asks for the size.
    win::lstrcpyn(st.gCurrentPort, port, sizeof st.gCurrentPort);
    if (wMode == 0) return static_cast<std::int16_t>(kDevModeBytes);

    // A DM_COPY or DM_MODIFY call may run while a dialog is open; only the
    // call that set the flag clears it.
    const WORD b = static_cast<WORD>(wMode & (DM_UPDATE | DM_PROMPT));
    bool setBusy = false;
    // With the flag free, a call that neither updates nor prompts stores 0, which leaves it free.
    if (st.gSettingsBusy == 0) {
        st.gSettingsBusy = b;
        setBusy = b != 0;
    } else if (b != 0) {
        // While a dialog is open, a second call with DM_UPDATE or DM_PROMPT is refused here, but
        // one with only DM_COPY has b equal to 0 and goes on.
        return -1;
    }
    const char* profile = HasText(lpszProfile) ? lpszProfile : nullptr;
    const std::int16_t result =
        ExtDeviceModeCall(hWnd, hDriver, lpdmOutput, OrEmpty(lpszDevice), port, lpdmInput, profile, wMode);
    // Clearing it unconditionally would let a nested DM_COPY call free the flag while the outer
    // dialog is still open.
    if (setBusy) st.gSettingsBusy = 0;
    return result;
}

// Reduces the result to yes or no: only IDOK gives 1, while Cancel, the busy code -1 and the
// memory failure -5 all give 0.
std::int16_t DEVICEMODE(win::HWND hWnd, win::HINSTANCE hDriver, const char* lpszDevice, const char* lpszPort) {
    return EXTDEVICEMODE(hWnd, hDriver, nullptr, lpszDevice, lpszPort, nullptr, nullptr,
                         static_cast<WORD>(DM_UPDATE | DM_PROMPT)) == win::IDOK
               ? 1
               : 0;
}

// ---- DEVICECAPABILITIES ----

namespace {

// The papers of the record's set, in code order.
int RecordPapers(const PrivateDevMode& dm, WORD (&codes)[DMPAPER_USER]) {
    WORD masks[kPaperSetsUsed] = {0, 0};
    GetDriverPaperMasks(masks);
    // A record with an unknown paper set gets an empty mask, and the count is then 0.
    const WORD mask = (dm.wPaperSet >= 0 && dm.wPaperSet < kPaperSetsUsed) ? masks[dm.wPaperSet] : 0;
    int n = 0;
    // The codes run from 1 to DMPAPER_USER, so the array has room even if every one is accepted.
    for (INT code = 1; code <= DMPAPER_USER; ++code) {
        const WORD bit = PaperCodeToMask(code);
        if (bit != 0 && (bit & mask) != 0) codes[n++] = static_cast<WORD>(code);
    }
    return n;
}

// Writes byte by byte, low byte first, so the caller's buffer need not be aligned. The index
// counts words, not bytes.
void PutWord(char* out, int index, WORD v) {
    out[index * 2] = static_cast<char>(v & 0xFF);
    out[index * 2 + 1] = static_cast<char>(v >> 8);
}

// Gives width and height in tenths of a millimetre. Papers that cannot be measured are left out
// and the rest move up; without a buffer the pairs are only counted.
win::DWORD PaperSizes(const PrivateDevMode& dm, const WORD* codes, int count, char* out) {
    PrivateDevMode base = dm;
    if (base.wPosterFactor < 2) {
        // Without a poster the scale is an area: the sides shrink by its root.
        const int side = static_cast<int>(std::pow(static_cast<double>(base.wScale) * 100.0, 0.5));
        // A scale of 25 gives the root of 2500, a side of 50; a scale of 50 gives 70. The limits
        // keep a damaged scale from producing absurd sizes.
        base.wScale = static_cast<INT>(std::clamp(side, 50, 100));
    }
    // Resolution 600 with wMonoFine set is measured as 300.
    const INT r = (base.wResolution == 600 && base.wMonoFine != 0) ? INT{300} : base.wResolution;
    // Landscape and two pages per sheet each turn the page, so the sides are exchanged when
    // exactly one of them applies.
    const bool swap = (base.dmOrientation == DMORIENT_LANDSCAPE && base.wPagesPerSheet != 2) ||
                      (base.dmOrientation != DMORIENT_LANDSCAPE && base.wPagesPerSheet == 2);
    win::DWORD n = 0;
    for (int i = 0; i < count; ++i) {
        // A fresh copy for each paper, so that one lookup cannot affect the next.
        PrivateDevMode c = base;
        BandPaperRecord paper{};
        if (!FindPaperFormat(paper, gModule.startup.gInstance, c, codes[i])) continue;
        const INT k = ScaleLength(c, r);
        if (k == 0) continue;
        // An inch is 254 tenths of a millimetre: 2480 units at 300 to the inch give 2099. The
        // product, 629920, needs 32 bits.
        const auto x = static_cast<std::int16_t>(std::int32_t{paper.rec.cxPaper} * 254 / k);
        const auto y = static_cast<std::int16_t>(std::int32_t{paper.rec.cyPaper} * 254 / k);
        if (out != nullptr) {
            PutWord(out, static_cast<int>(n * 2), static_cast<WORD>(swap ? y : x));
            PutWord(out, static_cast<int>(n * 2 + 1), static_cast<WORD>(swap ? x : y));
        }
        ++n;
    }
    return n;
}

}  // namespace

// Answers from the caller's record if it is valid, otherwise from the printer's own. For the list
// questions a null lpOutput returns the count alone; with a buffer, the caller must have made it
// large enough for that count.
win::DWORD DEVICECAPABILITIES(const char* lpszDevice, const char* lpszPort, WORD nIndex, char* lpOutput,
                              const void* lpDevMode) {
    const char* device = OrEmpty(lpszDevice);
    const char* port = OrEmpty(lpszPort);
    // The caller's record only when it is a whole one of ours; a copy either way.
    PrivateDevMode dm = TakeForeignRecord(lpDevMode);
    if (lpDevMode == nullptr || !IsValidDevMode(dm)) {
        if (gModule.startup.gIsWindows95 != 0)
            PrinterDataRecord(dm, device, port);
        else
            EnvironmentRecord(dm, device, port);
    }

    switch (nIndex) {
    case win::DC_FIELDS: return dm.dmFields;
    case win::DC_PAPERS:
    case win::DC_PAPERSIZE:
    case win::DC_PAPERNAMES: {
        WORD codes[DMPAPER_USER];
        const int count = RecordPapers(dm, codes);
        if (nIndex == win::DC_PAPERSIZE) return PaperSizes(dm, codes, count, lpOutput);
        if (nIndex == win::DC_PAPERS) {
            if (lpOutput != nullptr)
                for (int i = 0; i < count; ++i) PutWord(lpOutput, i, codes[i]);
            return static_cast<win::DWORD>(count);
        }
        // A name that cannot be loaded takes no slot but counts.
        int slot = 0;
        // Without a buffer the loop does not run and only the count is returned.
        for (int i = 0; i < count && lpOutput != nullptr; ++i) {
            const char* name = LoadUiString(PaperMaskToNameId(PaperCodeToMask(codes[i])), 0);
            if (name[0] == '\0') continue;
            win::lstrcpyn(lpOutput + slot * kPaperNameSize, name, kPaperNameSize);
            ++slot;
        }
        return static_cast<win::DWORD>(count);
    }
    case win::DC_BINS: {
        WORD bins[4];
        const int n = GetBinNumbers(dm.wModelCaps, dm.bAutoSource, bins);
        if (lpOutput != nullptr)
            for (int i = 0; i < n; ++i) PutWord(lpOutput, i, bins[i]);
        return static_cast<win::DWORD>(n);
    }
    case win::DC_BINNAMES:
        return static_cast<win::DWORD>(GetBinNames(dm.wModelCaps, dm.wModelFlags, lpOutput, dm.bAutoSource));
    // Either of the two capability bits is enough for a yes.
    case win::DC_DUPLEX: return (dm.wModelCaps & 0x1400) != 0 ? 1 : 0;
    case win::DC_SIZE: return dm.dmSize;
    case win::DC_EXTRA: return dm.dmDriverExtra;
    case win::DC_VERSION: return 0x0400;
    case win::DC_DRIVER: return dm.dmDriverVersion;
    case win::DC_TRUETYPE: return 3;
    case win::DC_ORIENTATION: return 90;
    case win::DC_COPIES: return (dm.wModelFlags & kModelFlagHpgl2) != 0 ? 999 : 99;
    case win::DC_EMF_COMPLIANT: return 1;
    case win::DC_MANUFACTURER: return 0x4E524156;  // "VARN"
    case win::DC_MODEL: return 0x33424338;         // "8CB3"
    // This is -1 as a 32-bit value, the usual answer for a question the driver does not support.
    default: return 0xFFFFFFFFu;
    }
}

}  // namespace morvexa
