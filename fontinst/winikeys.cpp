/*
 * Keeps the numbered font keys of a WIN.INI section: finds a free number, walks the existing keys,
 * and writes, renames or deletes them. For a walk, LoadSectionKeys copies the key names into a
 * global block, and each reader call moves the one cursor stored in that block, so soft-font and
 * cartridge walks over the same block share their position. The block is handed over unlocked and
 * the caller owns it. The writers build their key names with FormatFontKeyName and pass on whether
 * the profile write succeeded.
 */
#include "fontinst/winikeys.h"

#include "fontinst/utils.h"
#include "platform/include/fontmetrics.h"
#include "platform/include/softfont_keys.h"
#include "platform/module/resource.h"
#include "resources/fontlang-en/feldlex_ids.h"

#include <cstring>

namespace feldrano {
namespace {

// The names area starts at 4096 bytes and gains 1024 with each retry, so the last of the 16
// attempts has 4096 + 15 x 1024 = 19456.
constexpr DWORD kFirstNamesSize = 4096;
constexpr DWORD kNamesGrowth = 1024;
constexpr int kNamesRetries = 15;
constexpr DWORD kSpareZeros = 20;
constexpr std::size_t kValueBytes = 260;

// The key words the writers use come from the language library; the readers
// use the fixed words, which the libraries carry unchanged.
void key_word(BOOL16 cartridge, LPSTR buffer, INT16 size) {
    const WORD id = cartridge ? feldlex::IDS_KEY_CARTRIDGE : feldlex::IDS_KEY_SOFTFONT;
    const HINSTANCE lang = installer().language_library;
    // LoadLibrary reports failure as a value below 32, so such a handle means no language library;
    // then, or when the string is missing, the fixed word is used.
    if (lang >= 32 && LoadString(lang, id, buffer, size) > 0) return;
    const std::string_view word = cartridge ? fontkeys::kCartridgeWord : fontkeys::kSoftFontWord;
    const std::size_t n = word.size() < static_cast<std::size_t>(size) ? word.size() : static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, word.data(), n);
    buffer[n] = '\0';
}

INT16 next_installed(HGLOBAL block, LPSTR value, INT16 size, BOOL16 cartridge) {
    if (block == 0 || value == nullptr || size <= 0) return -1;
    auto* keys = static_cast<SectionKeys*>(GlobalLock(block));
    if (keys == nullptr) return -1;
    LPSTR names = SectionKeyNames(keys);
    INT16 result = -1;
    while (keys->cursor < keys->size && names[keys->cursor] != '\0') {
        LPCSTR name = names + keys->cursor;
        const std::size_t len = std::strlen(name);
        // The cursor passes the name before the tests below, so the next call starts behind it
        // whether it was returned or skipped.
        keys->cursor += static_cast<DWORD>(len + 1);
        bool earlier = false;
        // The value is looked up by name, so a repeated name would report one font twice: after
        // SoftFont3, a later SOFTFONT3 is passed over.
        for (LPCSTR p = names; p < name; p += std::strlen(p) + 1) {
            if (lstrcmpi(p, name) == 0) {
                earlier = true;
                break;
            }
        }
        if (earlier) continue;
        const INT16 n = cartridge ? fontkeys::cartridge_key_number(name) : fontkeys::soft_font_key_number(name);
        if (n < 1) continue;
        value[0] = '\0';
        if (GetProfileString(keys->section, name, "", value, size) <= 0) continue;
        result = n;
        break;
    }
    GlobalUnlock(block);
    return result;
}

}  // namespace

INT16 NextFontId(HGLOBAL list) {
    if (list == 0) return 1;
    auto* header = static_cast<FontListHeader*>(GlobalLock(list));
    if (header == nullptr) return -1;
    const FontListEntry* entries = ListEntries(header);
    INT32 n = 1;
    // The entries need not be sorted, so passes repeat until one leaves n alone. With ids 2, 1,
    // -103 the first pass takes n from 1 to 2, the second to 3 and, through the cartridge id, to
    // 4; the third changes nothing and 4 is returned.
    for (bool added = true; added;) {
        added = false;
        for (WORD i = 0; i < header->count; ++i) {
            if (entries[i].font_id == n || entries[i].font_id == -(n + 100)) {
                ++n;
                added = true;
            }
        }
    }
    GlobalUnlock(list);
    return static_cast<INT16>(n);
}

HGLOBAL LoadSectionKeys(LPCSTR section) {
    // 63 characters and the NUL just fill the 64-byte section field that strcpy writes below.
    if (section == nullptr || std::strlen(section) > 63) return 0;
    DWORD names_size = kFirstNamesSize;
    for (int attempt = 0; attempt <= kNamesRetries; ++attempt, names_size += kNamesGrowth) {
        // The memory must start zeroed, because the zeros left behind the names are what the fit
        // test counts.
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(SectionKeys) + names_size);
        if (block == 0) return 0;
        auto* keys = static_cast<SectionKeys*>(GlobalLock(block));
        if (keys == nullptr) {
            GlobalFree(block);
            return 0;
        }
        std::strcpy(keys->section, section);
        keys->cursor = 0;
        keys->size = names_size;
        LPSTR names = SectionKeyNames(keys);
        GetProfileString(section, nullptr, "", names, static_cast<INT32>(names_size));
        // A list that did not fit fills the area up to its last two bytes, so
        // the zeros left at the end tell whether everything came.
        DWORD spare = 0;
        while (spare < names_size && names[names_size - 1 - spare] == '\0') ++spare;
        GlobalUnlock(block);
        // A section without keys leaves the area all zero and passes at once; names that fit with
        // fewer than 20 zeros to spare still cause a larger try.
        if (spare >= kSpareZeros) return block;
        GlobalFree(block);
    }
    return 0;
}

INT16 NextInstalledSoftFont(HGLOBAL keys, LPSTR value, INT16 size) { return next_installed(keys, value, size, FALSE); }
INT16 NextInstalledCartridge(HGLOBAL keys, LPSTR value, INT16 size) { return next_installed(keys, value, size, TRUE); }

INT16 ReadCartridgeTitle(LPCSTR path, LPSTR buffer, INT16 size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    const InstallerState& st = installer();
    if (st.lz_init == nullptr || st.lz_read == nullptr || st.lz_seek == nullptr || st.lz_close == nullptr) return 0;
    OFSTRUCT of{};
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR) return 0;
    const HFILE lz = st.lz_init(file);
    if (lz < 0) {
        _lclose(file);
        return 0;
    }
    INT16 result = 0;
    PCMHEADER header{};
    // The bound on the title offset keeps it from turning negative when it is cast to LONG for the
    // seek.
    if (st.lz_read(lz, &header, sizeof header) == sizeof header && header.pcmMagic == kPcmMagic &&
        header.pcmVersion == kPcmVersion && header.pcmTitle <= 0x7FFFFFFF &&
        st.lz_seek(lz, static_cast<LONG>(header.pcmTitle), 0) == static_cast<LONG>(header.pcmTitle)) {
        const INT16 n = st.lz_read(lz, buffer, static_cast<INT16>(size - 1));
        if (n > 0) {
            INT16 len = 0;
            while (len < n && buffer[len] != '\0') ++len;
            buffer[len] = '\0';
            // The length includes the NUL, so a five-letter title gives 6; reading size - 1 bytes
            // left room for it.
            result = static_cast<INT16>(len + 1);
        } else {
            buffer[0] = '\0';
        }
    }
    st.lz_close(lz);
    return result;
}

void FormatFontKeyName(BOOL16 cartridge, INT16 number, LPSTR buffer, INT16 size) {
    char digits[12];
    const INT16 n = FormatInt(number, digits);
    key_word(cartridge, buffer, size);
    const std::size_t word = std::strlen(buffer);
    // The word, the digits and the NUL must all fit: an eight-letter word with 12 needs 11 bytes.
    // A cut name could address another font's key, so the buffer is emptied instead.
    if (word + static_cast<std::size_t>(n) + 1 > static_cast<std::size_t>(size)) {
        buffer[0] = '\0';
        return;
    }
    std::memcpy(buffer + word, digits, static_cast<std::size_t>(n) + 1);
}

BOOL16 RenameFontKey(LPCSTR section, INT16 old_id, INT16 new_id, LPSTR buffer, INT16 size) {
    if (old_id == new_id) return TRUE;
    if (old_id < 1 || new_id < 1) return FALSE;
    char own[kValueBytes];
    if (buffer == nullptr || size <= 0) {
        buffer = own;
        size = sizeof own;
    }
    char old_key[32];
    char new_key[32];
    FormatFontKeyName(FALSE, old_id, old_key, sizeof old_key);
    FormatFontKeyName(FALSE, new_id, new_key, sizeof new_key);
    buffer[0] = '\0';
    // The text in the buffer is what gets written under the new key, so a caller's buffer must
    // hold the whole value.
    if (GetProfileString(section, old_key, "", buffer, size) <= 0) return FALSE;
    // The old key goes only once the value stands under the new one.
    if (!WriteProfileString(section, new_key, buffer)) return FALSE;
    return WriteProfileString(section, old_key, nullptr) ? TRUE : FALSE;
}

BOOL16 DeleteKeyIfSet(LPCSTR section, LPCSTR key) {
    char value[kValueBytes];
    // A missing key and one with an empty value look alike here; both give TRUE without a write.
    if (GetProfileString(section, key, "", value, sizeof value) <= 0) return TRUE;
    return WriteProfileString(section, key, nullptr);
}

BOOL16 WriteFontKey(LPCSTR section, INT16 id, LPCSTR file1_path, LPCSTR file0_path, BOOL16 permanent) {
    // -32768 is refused because its positive counterpart does not fit in an INT16.
    if (id == 0 || id == -32768 || file1_path == nullptr || file1_path[0] == '\0') return FALSE;
    char key[32];
    FormatFontKeyName(id < 0 ? TRUE : FALSE, static_cast<INT16>(id < 0 ? -id : id), key, sizeof key);
    // A cartridge has no download file, so file0_path is ignored for a negative id.
    const bool has_download = id > 0 && file0_path != nullptr && file0_path[0] != '\0';
    if (!has_download) return WriteProfileString(section, key, file1_path);
    if (permanent) {
        // A permanent font's download file is found under its PFM path. That
        // key goes first: a path WIN.INI cannot take as a name is refused
        // before anything is written, and it gets its old value back when the font's
        // own key cannot be written.
        char previous[kValueBytes];
        const bool had = GetProfileString(section, file1_path, "", previous, sizeof previous) > 0;
        if (!WriteProfileString(section, file1_path, file0_path)) return FALSE;
        if (WriteProfileString(section, key, file1_path)) return TRUE;
        // A null value deletes the key, which is right when the path had no value before.
        WriteProfileString(section, file1_path, had ? previous : nullptr);
        return FALSE;
    }
    char value[kValueBytes];
    const std::size_t a = std::strlen(file1_path);
    const std::size_t b = std::strlen(file0_path);
    // The comma and the NUL take two of the 260 bytes, so the two paths may have 258 characters
    // together.
    if (a + 1 + b + 1 > sizeof value) return FALSE;
    std::memcpy(value, file1_path, a);
    value[a] = ',';
    std::memcpy(value + a + 1, file0_path, b + 1);
    return WriteProfileString(section, key, value);
}

}  // namespace feldrano
