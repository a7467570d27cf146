// The Win16 binary layouts of dialog templates, menu templates, accelerator
// tables and packed DIBs: one parser and one builder for each, shared by the
// resource compiler, its dumper and (later) the dialog manager and menus.
//
// Parsers take (bytes, size) and refuse anything that would run past the end;
// a template built in memory by a program (an item appended after the
// compiler's items) parses the same way.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win::module {

// A template field that is absent (0), an ordinal (FFh + u16) or a string.
struct NameOrOrdinal {
    enum class Kind : BYTE { None, Ordinal, Text } kind = Kind::None;
    WORD ordinal = 0;
    std::string text;

    static NameOrOrdinal none() { return {}; }
    static NameOrOrdinal of(WORD id) { return {Kind::Ordinal, id, {}}; }
    static NameOrOrdinal of(std::string s) { return {Kind::Text, 0, std::move(s)}; }
    bool operator==(const NameOrOrdinal&) const = default;
};

// Predefined control classes of dialog items (the class byte).
constexpr BYTE CLASS_BUTTON = 0x80;
constexpr BYTE CLASS_EDIT = 0x81;
constexpr BYTE CLASS_STATIC = 0x82;
constexpr BYTE CLASS_LISTBOX = 0x83;
constexpr BYTE CLASS_SCROLLBAR = 0x84;
constexpr BYTE CLASS_COMBOBOX = 0x85;
// "Button" and so on for a class byte; nullptr for another value.
const char* predefined_class_name(BYTE id);
// The class byte of a predefined class name (case-blind), or 0.
BYTE predefined_class_id(std::string_view name);

constexpr DWORD DIALOG_SETFONT = 0x0040;  // DS_SETFONT: a point size and face follow the caption

struct DialogItem {
    INT16 x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    DWORD style = 0;
    BYTE class_id = 0;       // 80h..85h, or 0 when class_name is used
    std::string class_name;  // a registered class ("KT9050KMUScroll")
    NameOrOrdinal text;      // a string, or FFh + u16 (an icon's resource id)
    std::vector<BYTE> extra;
    bool operator==(const DialogItem&) const = default;
};

struct DialogTemplate {
    DWORD style = 0;
    INT16 x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal class_name;
    NameOrOrdinal caption;
    WORD point_size = 0;  // with DS_SETFONT
    std::string face;     // with DS_SETFONT
    std::vector<DialogItem> items;
    bool operator==(const DialogTemplate&) const = default;
};

// Reads a template. Extra bytes after the last item are allowed (a resource
// may be padded); a field or item that does not fit is not.
std::optional<DialogTemplate> parse_dialog(std::span<const BYTE> bytes);
// One character between cp1252 and UTF-16 (the 32-bit templates' texts); a
// UTF-16 character cp1252 lacks becomes '?'.
WORD cp1252_to_utf16(BYTE c);
char utf16_to_cp1252(WORD w);
// Reads a 32-bit template (DLGTEMPLATE: DWORD styles, UTF-16 names, items on
// DWORD boundaries) into the same record, texts in cp1252; bounded like parse_dialog.
std::optional<DialogTemplate> parse_dialog32(std::span<const BYTE> bytes);
// Writes one; nullopt for more than 255 items or an item with more than 255 extra bytes.
std::optional<std::vector<BYTE>> build_dialog(const DialogTemplate& dialog);
// The bytes of one item, as a program appends it to a template built in memory.
std::vector<BYTE> build_dialog_item(const DialogItem& item);

constexpr WORD MENU_GRAYED = 0x0001;
constexpr WORD MENU_DISABLED = 0x0002;
constexpr WORD MENU_CHECKED = 0x0008;
constexpr WORD MENU_POPUP = 0x0010;
constexpr WORD MENU_MENUBARBREAK = 0x0020;
constexpr WORD MENU_MENUBREAK = 0x0040;
constexpr WORD MENU_END = 0x0080;
constexpr WORD MENU_HELP = 0x4000;

struct MenuItem {
    WORD flags = 0;  // without MENU_END, which the layout adds to each level's last item
    WORD id = 0;     // not stored for a popup
    std::string text;
    std::vector<MenuItem> children;  // a popup's items
    bool operator==(const MenuItem&) const = default;
};
// A menu template: header (version 0, offset 0) and the items. Nesting is
// limited to 16 levels; an empty popup is allowed.
std::optional<std::vector<MenuItem>> parse_menu(std::span<const BYTE> bytes);
std::vector<BYTE> build_menu(const std::vector<MenuItem>& items);

constexpr BYTE ACCEL_VIRTKEY = 0x01;
constexpr BYTE ACCEL_NOINVERT = 0x02;
constexpr BYTE ACCEL_SHIFT = 0x04;
constexpr BYTE ACCEL_CONTROL = 0x08;
constexpr BYTE ACCEL_ALT = 0x10;
constexpr BYTE ACCEL_LAST = 0x80;

struct Accelerator {
    BYTE flags = 0;  // without ACCEL_LAST
    WORD key = 0;
    WORD command = 0;
    bool operator==(const Accelerator&) const = default;
};
// Entries of 5 bytes up to the one flagged last (80h); nullopt when there is
// no such entry inside the bytes or the table is empty.
std::optional<std::vector<Accelerator>> parse_accelerators(std::span<const BYTE> bytes);
std::vector<BYTE> build_accelerators(const std::vector<Accelerator>& table);

// A packed DIB: BITMAPINFOHEADER (40 bytes), the colour table and the rows.
struct DibInfo {
    LONG width = 0;
    LONG height = 0;  // negative for a top-down DIB
    WORD planes = 0;
    WORD bit_count = 0;
    DWORD compression = 0;
    DWORD palette_entries = 0;  // RGBQUADs in the table
    DWORD bits_offset = 0;      // where the rows start, from the header
    DWORD stride = 0;           // bytes per row (padded to 4), for uncompressed DIBs
};
// Checks the header, the table and (for uncompressed DIBs) that every row is
// there.
std::optional<DibInfo> parse_dib(std::span<const BYTE> bytes);

}  // namespace win::module
