/*
 * Renders a module file as text, one resource after another. dump_container reads the directory
 * and hands each entry with its bytes to dump_entry, which picks a parser by resource type and
 * falls back to hex for the others. The helpers append to one shared output string, so the order
 * of calls is the order of the text. A resource that a parser rejects gives a line saying so, and
 * the dump goes on with the next.
 */
#include "tools/rc/dump.h"

#include "platform/module/container.h"
#include "platform/module/templates.h"
#include "platform/ver/ver.h"

#include <cstdio>

namespace rc {

using namespace win;
using namespace win::module;

namespace {

// width is a minimum with leading zeros, not a limit: hex(0x12345, 4) still prints five digits.
// The buffer holds 0x, the eight digits of a full DWORD and the terminator.
std::string hex(DWORD v, int width = 8) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", width, static_cast<unsigned>(v));
    return buf;
}

// Named types print their name and unknown numbers print as digits. ICON is the group directory,
// the resource a script's ICON statement names; the single images inside it are ICON_IMAGE.
std::string type_name(const ResName& t) {
    if (!t.is_number()) return t.display();
    switch (t.id) {
    case RT_BITMAP: return "BITMAP";
    case RT_ICON: return "ICON_IMAGE";
    case RT_MENU: return "MENU";
    case RT_DIALOG: return "DIALOG";
    case RT_STRING: return "STRINGS";
    case RT_ACCELERATOR: return "ACCELERATORS";
    case RT_RCDATA: return "RCDATA";
    case RT_GROUP_ICON: return "ICON";
    case RT_VERSION: return "VERSIONINFO";
    default: return std::to_string(t.id);
    }
}

std::string name_or_ordinal(const NameOrOrdinal& n) {
    switch (n.kind) {
    case NameOrOrdinal::Kind::None: return "none";
    case NameOrOrdinal::Kind::Ordinal: return "#" + std::to_string(n.ordinal);
    case NameOrOrdinal::Kind::Text: return escape_string(n.text);
    }
    return "?";
}

void hex_dump(std::string& out, std::span<const BYTE> b) {
    for (std::size_t i = 0; i < b.size(); i += 16) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "  %06zx ", i);
        out += buf;
        for (std::size_t k = i; k < i + 16 && k < b.size(); ++k) {
            std::snprintf(buf, sizeof buf, " %02x", b[k]);
            out += buf;
        }
        out += "\n";
    }
}

// Indents two more spaces for each level. A popup has no command id to print; its children follow
// on their own lines.
void dump_menu(std::string& out, const std::vector<MenuItem>& items, int depth) {
    for (const auto& m : items) {
        out += std::string(2 + 2 * depth, ' ');
        if (m.flags & MENU_POPUP) {
            out += "popup " + escape_string(m.text) + " flags " + hex(m.flags, 4) + "\n";
            dump_menu(out, m.children, depth + 1);
        } else {
            out += "item " + std::to_string(m.id) + " " + escape_string(m.text) + " flags " + hex(m.flags, 4) + "\n";
        }
    }
}

void dump_version(std::string& out, const ver::VerNode& n, int depth) {
    out += std::string(2 + 2 * depth, ' ') + "block " + escape_string(n.key);
    // Only the root block carries the fixed file information, which is 13 DWORDs or 52 bytes. A
    // version number takes two of them, high word first: 0003000Ah and 00000067h print as
    // 3.10.0.103.
    if (depth == 0 && n.value.size() == 52) {
        auto w = [&](int i) { return get_u32(n.value.data() + 4 * i); };
        out += " fixed signature " + hex(w(0)) + " struc " + hex(w(1)) + " file " + std::to_string(w(2) >> 16) + "." +
               std::to_string(w(2) & 0xFFFF) + "." + std::to_string(w(3) >> 16) + "." + std::to_string(w(3) & 0xFFFF) +
               " product " + std::to_string(w(4) >> 16) + "." + std::to_string(w(4) & 0xFFFF) + "." +
               std::to_string(w(5) >> 16) + "." + std::to_string(w(5) & 0xFFFF) + " mask " + hex(w(6)) + " flags " +
               hex(w(7)) + " os " + hex(w(8)) + " type " + std::to_string(w(9)) + " subtype " + std::to_string(w(10));
    } else if (!n.value.empty()) {
        // The block's text flag is not consulted; the bytes decide. A value of two or more bytes
        // ending in zero is taken as text, and that one zero is dropped.
        const bool text = n.value.back() == 0 && n.value.size() > 1;
        if (text) {
            out += " = " + escape_string(std::string(n.value.begin(), n.value.end() - 1));
        } else {
            out += " =";
            // Printed as 16-bit words, which suits a translation value: the bytes 09 04 E4 04 give
            // 0x0409 0x04E4.
            for (std::size_t i = 0; i + 1 < n.value.size(); i += 2) out += " " + hex(get_u16(n.value.data() + i), 4);
        }
    }
    out += "\n";
    for (const auto& c : n.children) dump_version(out, c, depth + 1);
}

void dump_entry(std::string& out, const ResourceEntry& e, std::span<const BYTE> b) {
    out += "resource " + type_name(e.type) + " " + e.name.display() + " size " + std::to_string(e.size) + " offset " +
           std::to_string(e.offset) + "\n";
    // Named types have no known layout, so they go to hex, as do numbers above RT_VERSION.
    if (!e.type.is_number() || e.type.id > RT_VERSION) return hex_dump(out, b);
    switch (e.type.id) {
    case RT_STRING:
        for (unsigned i = 0; i < 16; ++i) {
            auto s = string_from_block(b, i);
            // Strings are stored in blocks of 16 and blocks count from 1, so slot 3 of block 7 is
            // string (7 - 1) * 16 + 3 = 99. Empty slots are left out, because a block has all 16
            // whether they are used or not.
            if (s && !s->empty())
                out += "  string " + std::to_string((e.name.id - 1) * 16 + i) + " " + escape_string(*s) + "\n";
        }
        return;
    case RT_DIALOG: {
        auto d = parse_dialog(b);
        if (!d) {
            out += "  damaged dialog template\n";
            return;
        }
        out += "  style " + hex(d->style) + " rect " + std::to_string(d->x) + " " + std::to_string(d->y) + " " +
               std::to_string(d->cx) + " " + std::to_string(d->cy) + "\n";
        out += "  menu " + name_or_ordinal(d->menu) + " class " + name_or_ordinal(d->class_name) + " caption " +
               name_or_ordinal(d->caption) + "\n";
        // The template holds a point size and face only when this style bit is set.
        if (d->style & DIALOG_SETFONT) out += "  font " + std::to_string(d->point_size) + " " + escape_string(d->face) + "\n";
        for (const auto& it : d->items) {
            const char* cls = predefined_class_name(it.class_id);
            // Standard window classes are stored as a number and print by name; a null result
            // means the control brought its own class text.
            out += "  control " + std::to_string(it.id) + " class " +
                   (cls ? std::string(cls) : escape_string(it.class_name)) + " style " + hex(it.style) + " rect " +
                   std::to_string(it.x) + " " + std::to_string(it.y) + " " + std::to_string(it.cx) + " " +
                   std::to_string(it.cy) + " text " + name_or_ordinal(it.text) + " extra " +
                   std::to_string(it.extra.size()) + "\n";
        }
        return;
    }
    case RT_MENU: {
        auto m = parse_menu(b);
        if (!m) out += "  damaged menu template\n";
        else dump_menu(out, *m, 0);
        return;
    }
    case RT_ACCELERATOR: {
        auto a = parse_accelerators(b);
        if (!a) {
            out += "  damaged accelerator table\n";
            return;
        }
        for (const auto& k : *a)
            out += "  key " + hex(k.key, 4) + " command " + std::to_string(k.command) + " flags " + hex(k.flags, 2) + "\n";
        return;
    }
    case RT_BITMAP: {
        auto d = parse_dib(b);
        if (!d) {
            out += "  damaged DIB\n";
            return;
        }
        out += "  dib " + std::to_string(d->width) + "x" + std::to_string(d->height) + " planes " +
               std::to_string(d->planes) + " bpp " + std::to_string(d->bit_count) + " compression " +
               std::to_string(d->compression) + " palette " + std::to_string(d->palette_entries) + "\n";
        return;
    }
    case RT_GROUP_ICON:
        if (b.size() >= 6) {
            const WORD n = get_u16(b.data() + 4);
            // A 6-byte header with the count at offset 4 is followed by 14-byte entries. The
            // second condition stops at the last complete entry if the count promises more than
            // the data holds: 34 bytes have room for two, since 6 + 14 * 2 = 34.
            for (WORD i = 0; i < n && 6 + 14u * (i + 1) <= b.size(); ++i) {
                const BYTE* p = b.data() + 6 + 14 * i;
                // The image number at offset 12 is the name of the matching ICON_IMAGE resource. A
                // width or height of 0 stands for 256 in this format.
                out += "  image " + std::to_string(get_u16(p + 12)) + " " + std::to_string(p[0]) + "x" +
                       std::to_string(p[1]) + " bpp " + std::to_string(get_u16(p + 6)) + " bytes " +
                       std::to_string(get_u32(p + 8)) + "\n";
            }
        }
        return;
    case RT_VERSION: {
        auto v = ver::parse_block(b);
        if (!v) out += "  damaged version block\n";
        else dump_version(out, *v, 0);
        return;
    }
    default: hex_dump(out, b);
    }
}

}  // namespace

std::string escape_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            // The unsigned copy matters: where char is signed, a byte such as E9h would be
            // negative and print with extra digits. Two digits are written each time, so a
            // following character that looks like a hex digit is not read as part of the escape.
            if (u < 0x20 || u >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", u);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string dump_container(std::span<const BYTE> file) {
    ContainerError err{};
    auto c = read_container(file, &err);
    if (!c) return std::string("damaged module file: ") + container_error_text(err) + "\n";
    // Indexed by the numeric value of the kind, so the order here must follow the enum.
    static const char* kinds[] = {"?", "library", "program", "device"};
    std::string out = "module " + c->info.module_name + " kind " + kinds[static_cast<int>(c->info.kind)] + " code " +
                      escape_string(c->info.code_link) + " description " + escape_string(c->info.description) +
                      " size " + std::to_string(c->file_size) + "\n";
    // subspan makes no range check of its own, so this relies on read_container returning entries
    // that lie inside the file.
    for (const auto& e : c->entries) dump_entry(out, e, file.subspan(e.offset, e.size));
    return out;
}

}  // namespace rc
