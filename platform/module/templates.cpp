/*
 * Converts dialog templates, menus and accelerator tables between their packed bytes and plain
 * records, and checks the header of a packed DIB. The dialog and menu parsers pull fields through
 * a Reader whose ok flag stays false after the first short read, so they can read a run of fields
 * and test once. The builders append to a byte vector and work out counts and end flags from the
 * size of the containers, not from stored values. Both dialog parsers fill the same
 * DialogTemplate, although their field order, text width and alignment differ. Nothing is kept
 * between calls.
 */
#include "platform/module/templates.h"

#include "platform/module/container.h"

namespace win::module {

namespace {

// A cursor over bytes that fails instead of reading past the end.
struct Reader {
    // at must not pass bytes.size() while ok is true, because need() subtracts the two as unsigned
    // values. Code that moves at by hand has to check first, or clear ok as parse_dialog32 does
    // after aligning.
    std::span<const BYTE> bytes;
    std::size_t at = 0;
    bool ok = true;

    // Compares n with what remains, since at + n could wrap. A failure is permanent: later reads
    // give 0 or an empty string and leave at where it was.
    bool need(std::size_t n) {
        if (!ok || n > bytes.size() - at) ok = false;
        return ok;
    }
    BYTE u8() { return need(1) ? bytes[at++] : 0; }
    WORD u16() {
        if (!need(2)) return 0;
        const WORD v = get_u16(bytes.data() + at);
        at += 2;
        return v;
    }
    DWORD u32() {
        if (!need(4)) return 0;
        const DWORD v = get_u32(bytes.data() + at);
        at += 4;
        return v;
    }
    // The terminator is required. Running out of bytes before it clears ok, so the partial string
    // returned must not be used without testing ok.
    std::string sz() {
        std::string s;
        while (ok) {
            const BYTE c = u8();
            if (!ok || c == 0) break;
            s.push_back(static_cast<char>(c));
        }
        return s;
    }
    // The first byte selects the form: FF 05 00 gives ordinal 5 and a lone 00 gives none. Any
    // other byte is already the first character, so it is only peeked at and left for sz() to
    // read.
    NameOrOrdinal name_or_ordinal() {
        if (!need(1)) return {};
        if (bytes[at] == 0) {
            ++at;
            return NameOrOrdinal::none();
        }
        if (bytes[at] == 0xFF) {
            ++at;
            return NameOrOrdinal::of(u16());
        }
        return NameOrOrdinal::of(sz());
    }
};

void put_sz(std::vector<BYTE>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

void put_name_or_ordinal(std::vector<BYTE>& out, const NameOrOrdinal& n) {
    switch (n.kind) {
    case NameOrOrdinal::Kind::None: out.push_back(0); break;
    case NameOrOrdinal::Kind::Ordinal:
        out.push_back(0xFF);
        put_u16(out, n.ordinal);
        break;
    case NameOrOrdinal::Kind::Text: put_sz(out, n.text); break;
    }
}

// The order is the encoding: index plus 80h is the class byte, so ListBox at index 3 is 83h. Both
// lookups below depend on it.
constexpr const char* kClassNames[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};

}  // namespace

const char* predefined_class_name(BYTE id) {
    if (id < CLASS_BUTTON || id > CLASS_COMBOBOX) return nullptr;
    return kClassNames[id - CLASS_BUTTON];
}

BYTE predefined_class_id(std::string_view name) {
    // The bound must match the length of kClassNames. 0 can stand for "not found" because class
    // bytes start at 80h.
    for (BYTE i = 0; i < 6; ++i)
        if (equal_ci(name, kClassNames[i])) return static_cast<BYTE>(CLASS_BUTTON + i);
    return 0;
}

std::optional<DialogTemplate> parse_dialog(std::span<const BYTE> bytes) {
    Reader r{bytes};
    DialogTemplate d;
    d.style = r.u32();
    const BYTE count = r.u8();
    d.x = static_cast<INT16>(r.u16());
    d.y = static_cast<INT16>(r.u16());
    d.cx = static_cast<INT16>(r.u16());
    d.cy = static_cast<INT16>(r.u16());
    d.menu = r.name_or_ordinal();
    d.class_name = r.name_or_ordinal();
    d.caption = r.name_or_ordinal();
    if (d.style & DIALOG_SETFONT) {
        d.point_size = r.u16();
        d.face = r.sz();
    }
    // Testing r.ok here stops a truncated template with a large count from filling the list with
    // zeroed items.
    for (unsigned i = 0; i < count && r.ok; ++i) {
        DialogItem it;
        it.x = static_cast<INT16>(r.u16());
        it.y = static_cast<INT16>(r.u16());
        it.cx = static_cast<INT16>(r.u16());
        it.cy = static_cast<INT16>(r.u16());
        it.id = r.u16();
        it.style = r.u32();
        // The class field has no length or tag, only its top bit: 82h is Static, while a byte
        // below 80h starts a class name. A byte from 86h up names no predefined class and refuses
        // the whole template.
        if (r.need(1) && (r.bytes[r.at] & 0x80)) {
            it.class_id = r.u8();
            if (!predefined_class_name(it.class_id)) return std::nullopt;
        } else {
            it.class_name = r.sz();
        }
        it.text = r.name_or_ordinal();
        const BYTE extra = r.u8();
        // The range is checked before the iterators are formed, as an iterator past the end would
        // be undefined behaviour. An extra count of 0 passes and copies nothing.
        if (r.need(extra)) {
            it.extra.assign(r.bytes.begin() + static_cast<std::ptrdiff_t>(r.at),
                            r.bytes.begin() + static_cast<std::ptrdiff_t>(r.at + extra));
            r.at += extra;
        }
        d.items.push_back(std::move(it));
    }
    if (!r.ok) return std::nullopt;
    return d;
}

namespace {

// Each UTF-16 unit becomes one character, so a surrogate pair turns into two question marks.
std::string wide_sz(Reader& r) {
    std::string s;
    while (r.ok) {
        const WORD c = r.u16();
        if (!r.ok || c == 0) break;
        s.push_back(utf16_to_cp1252(c));
    }
    return s;
}

// The wide counterpart of Reader::name_or_ordinal: words 0 and FFFFh take the place of bytes 00
// and FFh. The first word of a text stays unread so that wide_sz sees the whole string.
NameOrOrdinal wide_name(Reader& r) {
    if (!r.need(2)) return {};
    const WORD first = get_u16(r.bytes.data() + r.at);
    if (first == 0) {
        r.at += 2;
        return NameOrOrdinal::none();
    }
    if (first == 0xFFFF) {
        r.at += 2;
        return NameOrOrdinal::of(r.u16());
    }
    return NameOrOrdinal::of(wide_sz(r));
}

}  // namespace

namespace {
// The characters 80h to 9Fh of cp1252; the rest is Latin-1.
constexpr WORD kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
}  // namespace

// Five positions in the table, such as 81h, hold their own value, so every byte survives a trip to
// UTF-16 and back.
WORD cp1252_to_utf16(BYTE c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

// Codes outside the two direct ranges are searched for in the table: 2026h sits at index 5 and
// gives 85h. The code 85h itself is not in the table and gives '?'.
char utf16_to_cp1252(WORD w) {
    if (w < 0x80 || (w >= 0xA0 && w < 0x100)) return static_cast<char>(w);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == w) return static_cast<char>(0x80 + i);
    return '?';
}

std::optional<DialogTemplate> parse_dialog32(std::span<const BYTE> bytes) {
    Reader r{bytes};
    DialogTemplate d;
    d.style = r.u32();
    r.u32();  // extended style: the layer draws none
    const WORD count = r.u16();
    d.x = static_cast<INT16>(r.u16());
    d.y = static_cast<INT16>(r.u16());
    d.cx = static_cast<INT16>(r.u16());
    d.cy = static_cast<INT16>(r.u16());
    d.menu = wide_name(r);
    d.class_name = wide_name(r);
    d.caption = wide_name(r);
    if (d.style & DIALOG_SETFONT) {
        d.point_size = r.u16();
        d.face = wide_sz(r);
    }
    for (unsigned i = 0; i < count && r.ok; ++i) {
        // Items start on a multiple of 4 counted from the start of bytes, so the span has to begin
        // at the template itself. An item that would start at 26 is read from 28.
        r.at = (r.at + 3) & ~std::size_t{3};
        // Rounding up can step over the end. Clearing ok here keeps need() from subtracting a
        // larger at from the size.
        if (r.at > bytes.size()) r.ok = false;
        DialogItem it;
        it.style = r.u32();
        r.u32();
        it.x = static_cast<INT16>(r.u16());
        it.y = static_cast<INT16>(r.u16());
        it.cx = static_cast<INT16>(r.u16());
        it.cy = static_cast<INT16>(r.u16());
        it.id = r.u16();
        const NameOrOrdinal cls = wide_name(r);
        if (cls.kind == NameOrOrdinal::Kind::Ordinal) {
            // The range test comes before the narrowing cast: ordinal 180h would otherwise be cut
            // to 80h and pass as Button.
            if (cls.ordinal > 0xFF || !predefined_class_name(static_cast<BYTE>(cls.ordinal))) return std::nullopt;
            it.class_id = static_cast<BYTE>(cls.ordinal);
        } else {
            it.class_name = cls.text;
        }
        it.text = wide_name(r);
        // build_dialog_item writes absent and empty text as the same zero byte, but the two kinds
        // compare unequal as records.
        if (it.text.kind == NameOrOrdinal::Kind::None) it.text = NameOrOrdinal::of(std::string());
        // A word here, not a byte as in the 16-bit layout, so an item can hold more extra bytes
        // than build_dialog accepts.
        const WORD extra = r.u16();
        if (r.need(extra)) {
            it.extra.assign(r.bytes.begin() + static_cast<std::ptrdiff_t>(r.at),
                            r.bytes.begin() + static_cast<std::ptrdiff_t>(r.at + extra));
            r.at += extra;
        }
        d.items.push_back(std::move(it));
    }
    if (!r.ok) return std::nullopt;
    return d;
}

// The caller must keep extra within 255 bytes, since its size is stored in one byte; build_dialog
// checks this before calling.
std::vector<BYTE> build_dialog_item(const DialogItem& it) {
    std::vector<BYTE> out;
    for (INT16 v : {it.x, it.y, it.cx, it.cy}) put_u16(out, static_cast<WORD>(v));
    put_u16(out, it.id);
    put_u32(out, it.style);
    if (it.class_id != 0)
        out.push_back(it.class_id);
    else
        put_sz(out, it.class_name);
    if (it.text.kind == NameOrOrdinal::Kind::None)
        out.push_back(0);
    else
        put_name_or_ordinal(out, it.text);
    out.push_back(static_cast<BYTE>(it.extra.size()));
    out.insert(out.end(), it.extra.begin(), it.extra.end());
    return out;
}

std::optional<std::vector<BYTE>> build_dialog(const DialogTemplate& d) {
    if (d.items.size() > 255) return std::nullopt;
    std::vector<BYTE> out;
    put_u32(out, d.style);
    out.push_back(static_cast<BYTE>(d.items.size()));
    for (INT16 v : {d.x, d.y, d.cx, d.cy}) put_u16(out, static_cast<WORD>(v));
    put_name_or_ordinal(out, d.menu);
    put_name_or_ordinal(out, d.class_name);
    put_name_or_ordinal(out, d.caption);
    // Must test the same style bit as parse_dialog, or everything after the caption would be read
    // at the wrong place. Without the bit, point_size and face are dropped.
    if (d.style & DIALOG_SETFONT) {
        put_u16(out, d.point_size);
        put_sz(out, d.face);
    }
    for (const auto& it : d.items) {
        if (it.extra.size() > 255) return std::nullopt;
        const auto b = build_dialog_item(it);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

namespace {

// Reads one level up to its item flagged MENU_END. A popup's children follow its text directly, so
// they are consumed before its next sibling. With flags 90h (popup and end) the children are read
// first, then this level ends.
bool parse_menu_level(Reader& r, std::vector<MenuItem>& out, int depth) {
    // Limits the recursion, which input made of nested popups could otherwise drive as deep as its
    // length allows.
    if (depth > 16) return false;
    for (;;) {
        MenuItem m;
        const WORD flags = r.u16();
        // A failed read yields flags 0, which never carry MENU_END, so the loop needs this exit.
        if (!r.ok) return false;
        m.flags = static_cast<WORD>(flags & ~MENU_END);
        if (!(flags & MENU_POPUP)) m.id = r.u16();
        m.text = r.sz();
        if (!r.ok) return false;
        if ((flags & MENU_POPUP) && !parse_menu_level(r, m.children, depth + 1)) return false;
        out.push_back(std::move(m));
        if (flags & MENU_END) return true;
    }
}

void build_menu_level(std::vector<BYTE>& out, const std::vector<MenuItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& m = items[i];
        // The end flag comes from the position alone, so items can be moved or appended without
        // touching their flags.
        WORD flags = static_cast<WORD>(m.flags & ~MENU_END);
        if (i + 1 == items.size()) flags |= MENU_END;
        put_u16(out, flags);
        if (!(flags & MENU_POPUP)) put_u16(out, m.id);
        put_sz(out, m.text);
        if (flags & MENU_POPUP) {
            // Parsing this back gives a popup with one child (flags 0, id 0, empty text), not an
            // empty child list.
            if (m.children.empty()) {
                // An empty popup still needs a level: one separator ends it.
                put_u16(out, MENU_END);
                put_u16(out, 0);
                out.push_back(0);
            } else {
                build_menu_level(out, m.children);
            }
        }
    }
}

}  // namespace

std::optional<std::vector<MenuItem>> parse_menu(std::span<const BYTE> bytes) {
    Reader r{bytes};
    const WORD version = r.u16();
    const WORD offset = r.u16();
    // The offset counts from the end of the four header bytes, and is checked before the cursor
    // moves.
    if (!r.ok || version != 0 || !r.need(offset)) return std::nullopt;
    r.at += offset;
    std::vector<MenuItem> items;
    if (r.at == bytes.size()) return items;  // an empty menu
    if (!parse_menu_level(r, items, 0)) return std::nullopt;
    return items;
}

std::vector<BYTE> build_menu(const std::vector<MenuItem>& items) {
    std::vector<BYTE> out;
    put_u16(out, 0);
    put_u16(out, 0);
    // With no items nothing is added, and parse_menu reads the bare four-byte header as an empty
    // menu.
    build_menu_level(out, items);
    return out;
}

std::optional<std::vector<Accelerator>> parse_accelerators(std::span<const BYTE> bytes) {
    std::vector<Accelerator> out;
    // An entry is a flag byte, a key word and a command word: 81 41 00 E8 03 is the last entry,
    // with flags 01h, key 41h and command 1000. Bytes after the last entry are ignored.
    for (std::size_t at = 0; at + 5 <= bytes.size(); at += 5) {
        const BYTE flags = bytes[at];
        out.push_back({static_cast<BYTE>(flags & ~ACCEL_LAST), get_u16(bytes.data() + at + 1),
                       get_u16(bytes.data() + at + 3)});
        if (flags & ACCEL_LAST) return out;
    }
    return std::nullopt;
}

// An empty table gives no bytes at all, which parse_accelerators refuses.
std::vector<BYTE> build_accelerators(const std::vector<Accelerator>& table) {
    std::vector<BYTE> out;
    for (std::size_t i = 0; i < table.size(); ++i) {
        BYTE flags = static_cast<BYTE>(table[i].flags & ~ACCEL_LAST);
        if (i + 1 == table.size()) flags |= ACCEL_LAST;
        out.push_back(flags);
        put_u16(out, table[i].key);
        put_u16(out, table[i].command);
    }
    return out;
}

std::optional<DibInfo> parse_dib(std::span<const BYTE> bytes) {
    if (bytes.size() < 40) return std::nullopt;
    const BYTE* p = bytes.data();
    const DWORD header = get_u32(p);
    if (header != 40 || bytes.size() < header) return std::nullopt;
    DibInfo d;
    d.width = static_cast<LONG>(get_u32(p + 4));
    d.height = static_cast<LONG>(get_u32(p + 8));
    d.planes = get_u16(p + 12);
    d.bit_count = get_u16(p + 14);
    d.compression = get_u32(p + 16);
    const DWORD clr_used = get_u32(p + 32);
    // These limits also protect the arithmetic below: width times bit count fits in 32 bits, and a
    // negative height can be negated.
    if (d.planes != 1 || d.width <= 0 || d.height == 0 || d.width > 0x7FFF || d.height > 0x7FFF || d.height < -0x7FFF)
        return std::nullopt;
    switch (d.bit_count) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
    }
    const DWORD full = d.bit_count <= 8 ? (1u << d.bit_count) : 0;
    // A colour count of 0 means a full table up to 8 bits per pixel (16 entries at 4 bits) and no
    // table above that.
    d.palette_entries = clr_used != 0 ? clr_used : full;
    if (d.bit_count <= 8 && d.palette_entries > full) return std::nullopt;
    // Deeper formats may carry a table too, so this cap applies to them as well and keeps the
    // offset below from overflowing.
    if (d.palette_entries > 256) return std::nullopt;
    d.bits_offset = header + 4 * d.palette_entries;
    if (d.bits_offset > bytes.size()) return std::nullopt;
    // Rounds the row's bits up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which
    // gives 16 bytes.
    d.stride = ((static_cast<DWORD>(d.width) * d.bit_count + 31) / 32) * 4;
    // The length of compressed rows does not follow from the stride, so they are not checked. The
    // product is taken in 64 bits so that it cannot wrap.
    if (d.compression == 0) {
        const std::uint64_t rows = static_cast<std::uint64_t>(d.height < 0 ? -d.height : d.height);
        if (d.bits_offset + rows * d.stride > bytes.size()) return std::nullopt;
    }
    return d;
}

}  // namespace win::module
