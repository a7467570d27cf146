/*
 * Builds a printer's settings record in layers: fixed defaults, then the model row, then the
 * numbers and texts stored in WIN.INI or a profile file, then the model row again so that stored
 * keys cannot override the model's own fields. LoadSettingsSources gathers what does not depend on
 * the printer (key names, row, paper masks), and the loaders take it as an argument.
 * LoadPrinterSettings runs the whole sequence and ends by repairing values the model cannot use.
 * Its steps depend on their order, because later ones read fields that earlier ones settled.
 */
#include "driver/core/settings.h"

#include "driver/core/drvfile.h"
#include "driver/core/modstate.h"
#include "platform/module/resource.h"
#include "driver/core/paper.h"
#include "driver/core/uihooks.h"
#include "platform/kernel/profile.h"

#include <algorithm>
#include <cstring>

namespace morvexa {

namespace {

constexpr int kSectionSize = 80;
constexpr int kTextKeySize = 26;  // overlay title and user paper name: 25 characters
constexpr int kNumberTextSize = 64;

bool HasText(const char* s) { return s != nullptr && s[0] != '\0'; }

// A key's number as the settings keep it: blanks, an optional sign, decimal
// digits, read in 32 bits. A missing or empty key, or one without a leading
// number, is absent: the field keeps its value. (An integer read with a
// "below -998 means absent" default would lose present values such as the
// single-channel word with its high bit set, and read garbage as 0.)
bool ParseKeyNumber(const char* text, std::int32_t& out) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // Either sign is consumed, but only '-' sets the flag. A sign with no digit right after it
    // fails the next test, so "-" and "- 5" count as absent.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    // Unsigned arithmetic makes too many digits wrap modulo 2^32 instead of overflowing a signed
    // value. "-5" becomes FFFFFFFBh, which reads back as -5. Text after the digits is ignored, so
    // "600dpi" gives 600.
    std::uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative) v = 0u - v;
    out = static_cast<std::int32_t>(v);
    return true;
}

// The empty default turns a missing key into empty text, which the parser rejects. On false, `out`
// is untouched, so callers may pass an uninitialised variable but must test the result before
// using it. A null or empty profile means WIN.INI.
bool ReadKeyNumber(const char* section, const char* key, const char* profile, std::int32_t& out) {
    char text[kNumberTextSize];
    if (HasText(profile))
        win::GetPrivateProfileString(section, key, "", text, kNumberTextSize, profile);
    else
        win::GetProfileString(section, key, "", text, kNumberTextSize);
    return ParseKeyNumber(text, out);
}

// A text key from WIN.INI into a record field; a missing key keeps the field.
void ReadKeyText(const char* section, const char* key, char (&field)[kTextKeySize]) {
    // The field may fill all its bytes without a NUL, so a terminated copy serves as the default.
    // When the key is missing that copy comes back and the field is rewritten with its own text.
    char current[kTextKeySize];
    std::memcpy(current, field, kTextKeySize);
    current[kTextKeySize - 1] = '\0';
    char text[kTextKeySize];
    win::GetProfileString(section, key, current, text, kTextKeySize);
    SetText(field, text);
}

// INT is 16 bits here, so the low word is reinterpreted as signed: 65534 and -2 both give -2. The
// range tests in StoreKey see this signed value.
INT Low16(std::int32_t v) { return static_cast<INT>(static_cast<std::uint16_t>(v)); }
BYTE LowByte(std::int32_t v) { return static_cast<BYTE>(v); }

INT CountryPaper() { return IsLetterCountry() ? DMPAPER_LETTER : DMPAPER_A4; }

// Copies at most 31 characters and always terminates, so `dst` needs 32 bytes; a null source gives
// an empty name. The length is taken before the move, and memmove tolerates overlapping buffers.
void CopyName(char* dst, const char* src) {
    std::size_t n = 0;
    if (src != nullptr) {
        while (n < 31 && src[n] != '\0') ++n;
        std::memmove(dst, src, n);
    }
    dst[n] = '\0';
}

// PrinterAliases maps a device name onto the model's; without an entry the
// name stands for itself.
void ResolveAlias(const char* name, char (&out)[32]) {
    // Cleared first so that a null or empty name, for which no lookup is made, still reaches the
    // fallback below with a defined buffer.
    out[0] = '\0';
    if (HasText(name)) win::GetProfileString("PrinterAliases", name, "", out, 32);
    if (out[0] == '\0') CopyName(out, name);
}

// The model-dependent fields from the row.
void ApplyModelRow(PrivateDevMode& dm, const ModelRow& row) {
    // On HP-GL/2 models the KB figure comes from wMemoryMb, which must already be set: 2 MB gives
    // 1645. On other models the row's figure replaces whatever a memory key had stored.
    dm.wMemoryKb = (row.wModelFlags & kModelFlagHpgl2) != 0 ? MemoryKbFromMb(dm.wMemoryMb)
                                                             : static_cast<INT>(row.wDefaultMemoryKb);
    dm.wFirstResidentFont = static_cast<INT>(row.wFirstResidentFont);
    dm.wResidentFontCount = static_cast<INT>(row.wResidentFontCount);
    dm.wModelCaps = row.wModelCaps;
    dm.wModelFlags = row.wModelFlags;
    dm.wMaxSoftFonts = static_cast<INT>(row.wMaxSoftFonts);
    dm.wMaxSoftFontsPerPage = static_cast<INT>(row.wMaxSoftFontsPerPage);
    dm.wPaperSet = static_cast<INT>(row.wPaperSet);
    // The row can only lower the cartridge count, so a smaller stored count survives.
    if (dm.wCartridgeCount > static_cast<INT>(row.wMaxCartridges))
        dm.wCartridgeCount = static_cast<INT>(row.wMaxCartridges);
}

bool IsKnownSource(INT v) { return (v >= 1 && v <= 4) || v == DMBIN_AUTO; }

// One present integer key into its field.
void StoreKey(PrivateDevMode& dm, win::UINT id, std::int32_t v) {
    const INT w = Low16(v);
    switch (id) {
    case 1000:
        // Codes the driver does not know at all fall back at once; whether
        // the model's paper set has the paper is checked after the row copy.
        dm.dmPaperSize = PaperCodeToMask(w) != 0 ? w : CountryPaper();
        break;
    case 1001: dm.dmCopies = w > 0 ? w : INT{1}; break;
    // The stored number is ignored; the presence of the key just resets the field. Key 1006 below
    // works the same way.
    case 1002: dm.dmOrientation = (w == 1 || w == 2) ? w : INT{1}; break;
    case 1003: dm.wResolutionShift = 0; break;
    case 1004:
        // The printer has 300 and 600 dpi; anything else keeps the default.
        if (w == 300 || w == 600) dm.wResolution = w;
        break;
    case 1005: dm.dmDefaultSource = IsKnownSource(w) ? w : INT{1}; break;
    case 1006: dm.wModelIndex = 0; break;
    // This bound matters to keys 1040 to 1047, which come later and store a cartridge only when
    // its slot is below the count.
    case 1007: dm.wCartridgeCount = static_cast<INT>(std::clamp<std::int32_t>(w, 0, 8)); break;
    case 1009: dm.wWhiteTextThreshold = w; break;
    case 1010: dm.bTonerSave = LowByte(v); break;
    case 1013: dm.wModelCaps = static_cast<WORD>(w); break;
    case 1014: dm.wPaperSet = w; break;
    case 1016: dm.wModelFlags = static_cast<WORD>(w); break;
    case 1017: dm.bPageProtect = LowByte(v); break;
    case 1018: dm.bOption232 = LowByte(v); break;
    case 1019: dm.wMonoHalftone = static_cast<WORD>(w); break;
    case 1020: dm.bTrueTypeMode = LowByte(v); break;
    case 1022: dm.wMonoFine = w; break;
    // This case and the next test wModelFlags, which by now holds the row's value or that of key
    // 1016, read earlier. Without the HP-GL/2 flag the stored bHpgl2 is ignored and 1 is kept.
    case 1024: dm.bModelOption = (dm.wModelFlags & kModelFlagNoPageProtect) != 0 ? BYTE{0} : LowByte(v); break;
    case 1025: dm.bHpgl2 = (dm.wModelFlags & kModelFlagHpgl2) != 0 ? LowByte(v) : BYTE{1}; break;
    case 1026: dm.bOption269 = LowByte(v); break;
    case 1027: dm.bCompression = LowByte(v); break;
    // Bit 0 turns the whole byte into 3, so 1 becomes 3, while an even value such as 2 is stored
    // as it is.
    case 1028: dm.bBidi = (w & 1) != 0 ? BYTE{3} : LowByte(v); break;
    case 1029:
        // No memory or less is no setting; the KB figure follows the MB.
        if (w >= 1) {
            dm.wMemoryMb = w;
            dm.wMemoryKb = MemoryKbFromMb(w);
        }
        break;
    case 1030:
        dm.bFontSubstitute = LowByte(v);
        dm.wModelIndex = 0;
        break;
    case 1032: dm.bTime264 = LowByte(v); break;
    // Only the low four bits are taken here. Key 1073 writes the same field later with the full
    // byte, so it wins when both are present.
    case 1033: dm.bDuplex = static_cast<BYTE>(v & 0x0F); break;
    case 1034:
    // Two ids share this field, as they do for the binding offset below. Keys are read in
    // ascending order, so the higher id wins.
    case 1074: dm.bBinding = LowByte(v); break;
    case 1035:
    case 1075: dm.wBindingOffset = w; break;
    case 1036: dm.bOverlayFlags = LowByte(v); break;
    case 1037: dm.wOverlayMacroId = w; break;
    case 1038: dm.bOverlayPage = LowByte(v); break;
    case 1039: dm.wOption314 = w; break;
    case 1040: case 1041: case 1042: case 1043:
    case 1044: case 1045: case 1046: case 1047: {
        // With a count of 3, keys 1040 to 1042 are stored and 1043 onwards dropped. The number is
        // kept negated, so 5 is stored as -5, and a negative one becomes 0.
        const INT slot = static_cast<INT>(id - 1040);
        if (slot < dm.wCartridgeCount) dm.wCartridge[slot] = static_cast<INT>(-std::max<INT>(w, 0));
        break;
    }
    case 1048: dm.wPagesPerSheet = (w == 1 || w == 2 || w == 4) ? w : INT{1}; break;
    case 1049:
        // A percentage of the page area: ENABLE takes its square root.
        dm.wScale = (w >= 25 && w <= 100) ? w : INT{100};
        break;
    case 1050: dm.wCopyHandling = w; break;
    case 1051: dm.dmPrintQuality = w; break;
    case 1052: dm.wMediaType = w; break;
    case 1053: dm.dmColor = w; break;
    case 1054: dm.wColorMatching = w; break;
    case 1055: dm.wPage2State = w; break;
    case 1057: dm.bSleepMinutes = LowByte(v); break;
    case 1058: dm.wColorMode = w; break;
    // Widening through a signed 32-bit value extends the sign, so -1 is stored as FFFFFFFFh.
    case 1059: dm.dwColorHalftone = static_cast<DWORD>(static_cast<std::int32_t>(w)); break;
    // This and the next four keys keep the low byte as a signed number, so 200 would be stored as
    // -56.
    case 1060: dm.cContrast = static_cast<std::int8_t>(v); break;
    case 1061: dm.cBrightness = static_cast<std::int8_t>(v); break;
    case 1062: dm.cRedGreen = static_cast<std::int8_t>(v); break;
    case 1063: dm.cYellowBlue = static_cast<std::int8_t>(v); break;
    case 1064: dm.cSaturation = static_cast<std::int8_t>(v); break;
    case 1067:
        // 0 is valid (free percentage); a negative factor is no poster.
        dm.wPosterFactor = w < 0 ? INT{1} : w;
        break;
    case 1068: dm.bRetMono = LowByte(v); break;
    case 1069: dm.wScreening = w; break;
    case 1070: dm.bRetColor = LowByte(v); break;
    case 1071: dm.wRas1200 = w; break;
    case 1072: dm.bSleepLearning = LowByte(v); break;
    case 1073: dm.bDuplex = LowByte(v); break;
    case 1076: dm.wCopiesBeforeLock = w; break;
    case 1077: dm.wColorBeforeLock = w; break;
    case 1078: dm.wPosterBeforeLock = w; break;
    case 1079: dm.bSpecialColor = LowByte(v); break;
    case 1080: SetSingleChannelWord(dm, static_cast<WORD>(w)); break;
    default: break;  // 1008, 1011, 1012, 1015, 1021, 1056, 1065, 1066: not settings of the record
    }
}

}  // namespace

const char* SettingsSources::KeyName(win::UINT id) const {
    // An id outside the range gives an empty name rather than null, the same answer as for a
    // string that failed to load; callers skip both with HasText.
    if (id < kFirstSettingsKey || id > kLastSettingsKey) return "";
    return keyNames[id - kFirstSettingsKey].data();
}

SettingsSources LoadSettingsSources() {
    SettingsSources src;
    for (win::UINT id = kFirstSettingsKey; id <= kLastSettingsKey; ++id) {
        auto& name = src.keyNames[id - kFirstSettingsKey];
        if (win::LoadString(gModule.startup.gLanguageLibrary, static_cast<win::UINT16>(id), name.data(),
                              kSettingsKeyNameSize) <= 0)
            name[0] = '\0';
    }
    // The row and the masks are meaningful only when their flags are true, so readers must test
    // the flag first.
    src.hasModelRow = ReadModelRow(0, src.modelRow);
    src.hasPaperMasks = GetDriverPaperMasks(src.paperMasks);
    return src;
}

bool IsLetterCountry() {
    // A missing entry counts as 1, hence Letter. Code 52 gives Letter and 49 gives A4. The value
    // is read again on each call.
    const INT c = win::GetProfileInt("intl", "icountry", INT{1});
    return (c >= 0 && c <= 2) || (c >= 50 && c <= 59) || (c >= 500 && c <= 599);
}

INT MemoryKbFromMb(INT mb) {
    // The cap equals the formula's result for 32 MB (32 * 945 - 245 = 29995). Without it, 35 MB
    // would give 32830, more than a 16-bit INT holds. Callers pass at least 1, which gives 700; 0
    // would give a negative size.
    if (mb >= 33) return 29995;
    return static_cast<INT>(std::int32_t{mb} * 945 - 245);
}

void FillDefaultDevMode(const char* device, PrivateDevMode& dm, const SettingsSources& src) {
    // The record is reset before `device` is read, so `device` must not point into `dm`.
    dm = PrivateDevMode{};
    const bool letter = IsLetterCountry();
    SetText(dm.dmDeviceName, device);
    SetDevModeForm(dm, gModule.startup.gIsWindows95 != 0);
    dm.dmFields = kDefaultDmFields;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = letter ? DMPAPER_LETTER : DMPAPER_A4;
    dm.dmCopies = 1;
    dm.dmDefaultSource = DMBIN_AUTO;
    dm.dmPrintQuality = -2;
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmDuplex = 1;
    dm.dmICMMethod = 1;
    dm.dmICMIntent = 3;
    dm.dmMediaType = 1;
    dm.dmDitherType = 259;
    dm.wResolution = 600;
    dm.bHpgl2 = 1;
    dm.wCartridgeCount = 1;
    dm.wCartridgeOn[0] = 1;
    dm.wMemoryMb = 2;
    dm.wWhiteTextThreshold = 255;
    dm.bCompression = 9;
    dm.bOption232 = 1;
    dm.wMonoHalftone = 257;
    dm.bTrueTypeMode = SameModelName(device != nullptr ? device : "", "Varnock KT-9050K series") ? 0 : 1;
    dm.bFontSubstitute = 1;
    dm.bTime264 = 30;
    dm.wUserPaperWidth = 1000;
    dm.wUserPaperLength = 2100;
    dm.wUserPaperUnit = letter ? 1 : 0;
    dm.bOverlayPage = 1;
    dm.wPagesPerSheet = 1;
    dm.wScale = 100;
    dm.wMediaType = 1;
    dm.wColorMatching = 1;
    dm.bSleepMinutes = 30;
    dm.dwColorHalftone = 259;
    dm.bAutoSource = 1;
    dm.wPosterFactor = 1;
    dm.bSleepLearning = 1;
    dm.wBaseQuality = -2;
    dm.bSingleChannel = 3;
    // The model row gives the same model fields here as in a loaded record.
    if (src.hasModelRow) ApplyModelRow(dm, src.modelRow);
    // The lock data are loaded once per module, on the first fill that finds them not loaded.
    if (gModule.adminLock.bLockLoaded == 0) LoadAdminLock();
    // These copies must follow the defaults they are taken from. Keys 1076 to 1078 can replace
    // them when the stored settings are read.
    dm.wColorBeforeLock = dm.dmColor;
    dm.wCopiesBeforeLock = dm.dmCopies;
    dm.wPosterBeforeLock = dm.wPosterFactor;
}

// Loads all the sources again on each call; code that fills several records should load them once
// and use the other overload.
void FillDefaultDevMode(const char* device, PrivateDevMode& dm) {
    FillDefaultDevMode(device, dm, LoadSettingsSources());
}

// The size is stored under "<device>,Paper" with the paper's name as key and "width,length,unit"
// as value. The device name and szUserPaperName must therefore be set before the call.
void ReadUserPaperSize(PrivateDevMode& dm) {
    char name[33];
    std::memcpy(name, dm.dmDeviceName, 32);
    name[32] = '\0';
    char section[40 + 6];
    std::strcpy(section, name);
    std::strcat(section, ",Paper");
    char key[kTextKeySize];
    std::memcpy(key, dm.szUserPaperName, kTextKeySize);
    key[kTextKeySize - 1] = '\0';
    char text[100];
    win::GetProfileString(section, key, IsLetterCountry() ? "1000,2100,1" : "1000,2100,0", text, sizeof text);
    const char* p = text;
    // Capping at 32767 before the cast keeps a large number from turning negative: 40000 ends at
    // the upper limit 2159, not at the lower one. The three fields must be read in the order of
    // the text.
    const INT w = static_cast<INT>(std::min<win::WORD>(ParseNumberField(p, ','), 32767));
    const INT l = static_cast<INT>(std::min<win::WORD>(ParseNumberField(p, ','), 32767));
    const win::WORD u = ParseNumberField(p, ',');
    // The sizes the user paper dialog allows: 100 x 210 to 215.9 x 355.6 mm.
    dm.wUserPaperWidth = std::clamp<INT>(w, 1000, 2159);
    dm.wUserPaperLength = std::clamp<INT>(l, 2100, 3556);
    dm.wUserPaperUnit = u == 1 ? 1 : 0;
}

void ReadPrinterSettings(PrivateDevMode& dm, const char* port, const char* profile, const SettingsSources& src) {
    char device[33];
    std::memcpy(device, dm.dmDeviceName, 32);
    device[32] = '\0';
    char section[kSectionSize];
    MakeDevicePortKey(device, port, section, kSectionSize);

    // Ascending order is part of the logic: 1007 must precede the cartridge keys, 1016 the keys
    // that test the model flags, and 1033, 1034 and 1035 the later ids that override them.
    for (win::UINT id = kFirstSettingsKey; id <= kLastSettingsKey; ++id) {
        const char* key = src.KeyName(id);
        if (!HasText(key)) continue;
        if (id == 1023) {
            ReadKeyText(section, key, dm.szOverlayTitle);
            continue;
        }
        // The name must be in the record before the size is looked up, because it is the key of
        // that lookup. Both come from WIN.INI even when a profile file is given.
        if (id == kKeyUserPaperName) {
            ReadKeyText(section, key, dm.szUserPaperName);
            ReadUserPaperSize(dm);
            continue;
        }
        std::int32_t v;
        if (ReadKeyNumber(section, key, profile, v)) StoreKey(dm, id, v);
        if (id == 1035 && HasText(profile)) {
            // With a profile file the binding offset may also stand in
            // WIN.INI; 7FFFh there means absent. 1075 still comes later.
            if (ReadKeyNumber(section, key, nullptr, v) && Low16(v) != 0x7FFF) dm.wBindingOffset = Low16(v);
        }
    }

    dm.wExtras = win::GetProfileInt(section, "Extras", INT{0});

    const char* countKey = src.KeyName(kKeyFontChangeCount);
    if (HasText(countKey)) {
        char own[kSectionSize];
        // The font change count is kept per port under the driver's own name, not the printer's,
        // so printers on the same port share it. A negative value is ignored.
        MakeDevicePortKey(kDriverModuleName, port, own, kSectionSize);
        std::int32_t v;
        if (ReadKeyNumber(own, countKey, profile, v) && Low16(v) >= 0) dm.wFontChangeCount = Low16(v);
    }
}

void LoadPrinterSettings(PrivateDevMode& dm, char* device, const char* port, const char* profile,
                         const SettingsSources& src) {
    const char* model = src.hasModelRow ? src.modelRow.szModelName : "";

    // 1-2: the name the model is known by here; a foreign device becomes the
    // default printer when that one is ours, else the model itself.
    char resolved[32];
    // `device` is both input and output: the steps below may replace its text, so the buffer must
    // hold 32 bytes. `resolved` holds the model name behind it and is used only for comparing.
    ResolveAlias(device, resolved);
    if (!SameModelName(resolved, model)) {
        char def[80];
        win::GetProfileString("windows", "device", "", def, sizeof def);
        // The entry has the form "name,driver,port"; only the name is wanted.
        if (char* comma = std::strchr(def, ',')) *comma = '\0';
        char defResolved[32];
        ResolveAlias(def, defResolved);
        if (HasText(def) && SameModelName(defResolved, model)) {
            // The caller gets the default printer's own name, under which its settings are stored,
            // while `resolved` takes the model name it stands for.
            CopyName(device, def);
            CopyName(resolved, defResolved);
        } else {
            CopyName(device, model);
            CopyName(resolved, model);
        }
    }

    // 3-4
    FillDefaultDevMode(device, dm, src);
    // On Windows 95 only the user paper's name and size are read here; the other fields keep their
    // defaults and no profile file is consulted.
    if (gModule.startup.gIsWindows95 != 0) {
        char section[kSectionSize];
        MakeDevicePortKey(device, port, section, kSectionSize);
        const char* key = src.KeyName(kKeyUserPaperName);
        if (HasText(key)) {
            ReadKeyText(section, key, dm.szUserPaperName);
            ReadUserPaperSize(dm);
        }
    } else {
        ReadPrinterSettings(dm, port, profile, src);
    }

    // 5-6: the only row is row 0.
    if (dm.wModelIndex != 0 || !src.hasModelRow || !SameModelName(src.modelRow.szModelName, resolved))
        dm.wModelIndex = 0;
    const bool rowFound = dm.wModelIndex == 0 && src.hasModelRow;
    if (rowFound) {
        // The defaults already had the row, but stored keys such as 1013, 1014 and 1016 may have
        // changed model fields since. Applying it again restores them, and on HP-GL/2 models
        // recomputes the KB figure from the stored megabytes.
        ApplyModelRow(dm, src.modelRow);
    } else {
        // The built-in model; every key read is dropped with the defaults.
        CopyName(device, kFallbackModelName);
        FillDefaultDevMode(device, dm, src);
        dm.wMemoryKb = 700;
        dm.wFirstResidentFont = 0;
        dm.wResidentFontCount = 15;
        dm.wCartridgeCount = 1;
        dm.wModelCaps = 0xCB80;
        dm.wModelFlags = 0x0003;
        dm.wMaxSoftFonts = 0x7FFF;
        dm.wMaxSoftFontsPerPage = 0x7FFF;
        dm.wPaperSet = 0;
    }

    // A stored paper the model's paper set lacks would fail every ENABLE of
    // this printer: the country's paper instead.
    WORD mask = 0xFFFF;
    // Without masks the FFFFh lets through each paper PaperCodeToMask knows, while an unknown code
    // still gives 0 and is replaced. A paper set other than 0 or 1 has no papers, so the country's
    // paper is taken.
    if (src.hasPaperMasks) mask = (dm.wPaperSet >= 0 && dm.wPaperSet < 2) ? src.paperMasks[dm.wPaperSet] : 0;
    if ((PaperCodeToMask(dm.dmPaperSize) & mask) == 0) dm.dmPaperSize = CountryPaper();

    // 7: the source rule.
    if ((dm.wModelCaps & 0x22A8) == 0x20) {
        dm.dmFields &= ~DM_DEFAULTSOURCE;
        dm.dmDefaultSource = 1;
    } else {
        dm.dmFields |= DM_DEFAULTSOURCE;
        if ((dm.wModelCaps & 0x8) == 0) dm.dmDefaultSource = 1;
    }

    // 8
    if (rowFound) {
        dm.dmDuplex = 1;
        dm.dmFields &= ~DM_DUPLEX;
        // The upper bound of 8 matches the eight cartridge keys and limits the loop even if the
        // row allows more.
        const INT slots = std::clamp<INT>(INT{dm.wCartridgeCount}, 0, 8);
        for (INT i = 0; i < slots; ++i) {
            dm.wCartridgeOn[i] = 1;
            dm.wCartridgeAux[i] = 0;
        }
        dm.wCartridgeCount = slots;
    }

    // 9-10
    dm.wModelCaps = static_cast<WORD>(dm.wModelCaps & ~0x10);
    dm.dmICMMethod = 1;
    dm.dmDitherType = 259;
    // The quality read from the settings must be saved before the next line replaces it with -4;
    // swapped, both fields would hold -4.
    dm.wBaseQuality = dm.dmPrintQuality;
    dm.dmPrintQuality = -4;
}

void LoadPrinterSettings(PrivateDevMode& dm, char* device, const char* port, const char* profile) {
    LoadPrinterSettings(dm, device, port, profile, LoadSettingsSources());
}

}  // namespace morvexa
