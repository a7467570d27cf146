// Typeface libraries made from a small description (test code), and readable
// dumps of the files the font installer writes from them.
//
// One description of a typeface's metrics (`SegmentSpec`) feeds every place
// they appear: the engine segments a test hands the engine stand-in, the
// source segments of a library's attribute (FA) and character (FD) files
// that the loader turns into those engine segments, and the kind-'D'
// typeface files of a library without index. A library made here is
// therefore consistent end to end: FONTINDX.FI's numbers, segment 103's
// number list, the vendor record's typeface digits and its number at 100.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kit::test {

// ---- little-endian bytes ------------------------------------------------------

inline std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string le32(unsigned long v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }
inline void put16(std::string& s, size_t at, unsigned v) { s.replace(at, 2, le16(v)); }
inline void put32(std::string& s, size_t at, unsigned long v) { s.replace(at, 4, le32(v)); }
inline unsigned r16(const std::string& s, size_t at) {
    return static_cast<unsigned char>(s.at(at)) | (static_cast<unsigned char>(s.at(at + 1)) << 8);
}
inline unsigned long r32(const std::string& s, size_t at) { return r16(s, at) | (static_cast<unsigned long>(r16(s, at + 2)) << 16); }
inline void pad16(std::string& s) { s.resize((s.size() + 15) / 16 * 16, '\0'); }
inline std::string digits5(long number) {
    char d[16];
    std::snprintf(d, sizeof d, "%05ld", number % 100000);
    return d;
}

// ---- the metrics of one typeface -------------------------------------------------

// The fields the printer font is made from, named: engine segments 105
// (metrics), 109 (sizes), 110 (the vendor record, ASCII fields counted from
// its byte 24) and 111 (the notice).
struct SegmentSpec {
    unsigned fixed = 0, fixed_width = 0, fallback_width = 0;  // 105 at 2, 58, 6
    unsigned master_units = 8782;                             // 105 at 4
    int cap = 6000, x_height = 4200, underline = -900, underline_width = 300;  // 105 at 36, 38, 50, 52
    unsigned size = 96, min = 28, max = 7988, slant = 0;  // 109 at 46, 34, 36, 50 (eighths of points)
    std::string letters = "XYZ";                          // vendor record bytes 0, 1, 3
    std::string structure = "00", width = "0", posture = "0", stroke = "08", typeface = "04148", classification = "00";
    std::string d31 = "0";  // the digit at 31, the class's A value
    std::string name = "CorvinaMdIt";
    std::string notice = "Copyright the type foundry";
};

inline std::string Segment105(const SegmentSpec& s, size_t size = 66) {
    std::string b(size, '\0');
    put16(b, 2, s.fixed), put16(b, 4, s.master_units), put16(b, 6, s.fallback_width);
    put16(b, 36, static_cast<unsigned>(s.cap)), put16(b, 38, static_cast<unsigned>(s.x_height));
    put16(b, 50, static_cast<unsigned>(s.underline)), put16(b, 52, static_cast<unsigned>(s.underline_width));
    put16(b, 58, s.fixed_width);
    return b;
}
inline std::string Segment109(const SegmentSpec& s, size_t size = 66) {
    std::string b(size, '\0');
    put16(b, 34, s.min), put16(b, 36, s.max), put16(b, 46, s.size), put16(b, 50, s.slant);
    return b;
}
// The 104-byte vendor record; `number` also goes to its 32-bit field at 100.
inline std::string VendorRecord(const SegmentSpec& s, long number) {
    std::string r(104, ' ');
    r[0] = s.letters[0], r[1] = s.letters[1], r[3] = s.letters[2];
    r.replace(12, 2, s.structure), r.replace(15, 1, s.width), r.replace(17, 1, s.posture);
    r.replace(19, 2, s.stroke), r.replace(22, 5, s.typeface), r.replace(28, 2, s.classification);
    r.replace(31, 1, s.d31);
    std::string name = s.name.substr(0, 16);
    name.resize(16, '\0');
    r.replace(35, 16, name);
    put32(r, 100, static_cast<unsigned long>(number));
    return r;
}
// Segment 110's content: one vendor ("HP", blank-padded) with one record.
inline std::string Segment110(const SegmentSpec& s, long number, const std::string& vendor = "HP") {
    std::string v = vendor;
    v.resize(20, ' ');
    return le16(1) + v + le16(1) + VendorRecord(s, number);
}
inline std::string Segment111(const SegmentSpec& s) {
    std::string n = s.notice.substr(0, 62);
    n.resize(62, '\0');
    return n;
}
// Segment 107's content (the attribute file's 103): a count of 1, the name
// at 2, the number at 92 and its 8-byte class record.
inline std::string Segment107(const std::string& name, long number) {
    std::string b = le16(1) + name;
    b.resize(92, '\0');
    return b + le32(static_cast<unsigned long>(number)) + std::string("\x14\0\x1e\x0a\0\0\0\0", 8);
}

// ---- a library with an index: FONTINDX.FI, FA and FD files ------------------------------

// A library file: a header whose word at 6 counts the directory's 6-byte
// entries (code, offset), then the segments in order.
inline std::string SourceFile(const std::vector<std::pair<unsigned, std::string>>& segments) {
    const size_t head = 8 + 6 * segments.size();
    std::string out = std::string(6, '\0') + le16(static_cast<unsigned>(segments.size()));
    size_t at = head;
    for (const auto& [code, bytes] : segments) {
        out += le16(code) + le32(at);
        at += bytes.size();
    }
    for (const auto& s : segments) out += s.second;
    return out;
}

struct Char {
    unsigned code;
    size_t size;
};
struct Group {
    unsigned key, v1, v2;
    std::vector<unsigned> codes;
};
struct Library {
    long number = 4148, second = 1;
    std::string name = "Corvina";
    std::vector<Char> chars = {{70, 40}, {65, 11}, {66, 24}, {67, 13313}, {68, 100}, {90, 16}, {69, 33}};
    int fifth = -1;    // 5003's c5; -1: no 5003
    int count213 = 3;  // -1: no 213
    std::vector<Group> groups = {{7, 1, 2, {65}}, {3, 3, 4, {66, 70}}, {3, 5, 6, {999}}};
    std::vector<unsigned> without;  // source segments left out (of FA, FD or the 502 segment)
    SegmentSpec metrics{};  // its typeface digits and name follow `number` and `name`

    bool has(unsigned code) const {
        for (unsigned c : without)
            if (c == code) return false;
        return true;
    }

    // The metrics as the library's files carry them.
    SegmentSpec spec() const {
        SegmentSpec s = metrics;
        s.typeface = digits5(number);
        s.name = name;
        return s;
    }
};

inline std::string Fa(const Library& l) {
    const SegmentSpec spec = l.spec();
    std::vector<std::pair<unsigned, std::string>> s;
    // The loader keeps the first 62 bytes of 101 and the first 66 of 102.
    s.push_back({101, Segment111(spec) + "trailing notice bytes"});
    s.push_back({102, Segment105(spec, 80)});
    s.push_back({103, Segment107(l.name, l.number)});
    std::string s104(64, '\0');
    for (const Char& c : l.chars) s104 += le16(c.code) + le16(0) + le16(0) + le16(c.code + 1000);
    s.push_back({104, s104});
    s.push_back({107, Segment110(spec, l.number)});
    std::string s201, s211 = "HEAD11", s212 = "HEAD12";
    for (size_t i = 0; i < l.chars.size(); ++i) {
        s201 += le16(static_cast<unsigned>(i)) + le16(l.chars[i].code);
        for (unsigned v = 0; v < 8; ++v) s211 += le16(static_cast<unsigned>(i * 16 + v));
        for (unsigned v = 0; v < 8; ++v) s212 += le16(static_cast<unsigned>(0xF0 + v));
    }
    s.push_back({201, s201});
    s.push_back({211, s211});
    s.push_back({212, s212});
    if (l.count213 >= 0) s.push_back({213, le16(static_cast<unsigned>(l.count213)) + std::string(10 * l.count213, 'g')});
    std::string s231 = le16(static_cast<unsigned>(l.groups.size())), s233, s234;
    for (const Group& g : l.groups) {
        s231 += le16(0) + le16(static_cast<unsigned>(g.codes.size()));
        for (unsigned c : g.codes) s231 += le16(c) + le16(11) + le16(12);
        s233 += le16(g.v1) + le16(g.v2) + std::string(10, '\0');
        s234 += le16(g.key) + std::string(4, '\0');
    }
    s.push_back({231, s231});
    s.push_back({233, s233});
    s.push_back({234, s234});
    std::erase_if(s, [&](const auto& segment) { return !l.has(segment.first); });
    return SourceFile(s);
}

inline std::string CharacterData(size_t i, size_t size) { return std::string(size, static_cast<char>('a' + i)); }

inline std::string Fd(const Library& l) {
    const size_t n = l.chars.size();
    std::string codes;
    for (const Char& c : l.chars) codes += le16(c.code);
    std::string s5003;
    if (l.fifth >= 0) {
        // c1 = 1, c2 = 1, c3 = 1 (padded), c4 = 0, then c5 and its tail.
        s5003 = le16(1) + le16(0x1111) + le16(1) + le16(0x2222) + le16(1) + "ABC" + '\0' + le16(0) +
                le16(static_cast<unsigned>(l.fifth)) + le16(0x3333);
        std::string tail(4 * static_cast<size_t>(l.fifth) + 16, 'z');
        tail.replace(4 * static_cast<size_t>(l.fifth) + 2, 12, "MOVED-BYTES!");
        s5003 += tail.substr(2);
    }
    // The 502 segment: its own directory, 5001, 5002, 5003 and the characters.
    const size_t sub_count = l.fifth >= 0 ? 3 : 2;
    const size_t head = 8 + 6 * sub_count;
    const size_t offsets_size = 4 + 4 * n;
    const size_t chars_at = head + offsets_size + codes.size() + s5003.size();
    std::string offsets = le16(static_cast<unsigned>(n)) + le16(0x4444);
    size_t at = chars_at;
    std::string data;
    for (size_t i = 0; i < n; ++i) {
        offsets += le32(at);
        data += CharacterData(i, l.chars[i].size);
        at += l.chars[i].size;
    }
    std::vector<std::pair<unsigned, std::string>> sub = {{5001, offsets}, {5002, codes}};
    if (l.fifth >= 0) sub.push_back({5003, s5003});
    std::erase_if(sub, [&](const auto& segment) { return !l.has(segment.first); });
    std::vector<std::pair<unsigned, std::string>> s = {{301, Segment109(l.spec(), 70)}, {502, SourceFile(sub) + data}};
    std::erase_if(s, [&](const auto& segment) { return !l.has(segment.first); });
    return SourceFile(s);
}

// The names the index gives the files: "TA" or "TD" and six digits.
inline std::string LibraryFileName(const Library& l, char kind) {
    char name[16];
    std::snprintf(name, sizeof name, "T%c%06ld", kind, l.number % 1000000);
    return name;
}

inline std::string Index(const std::vector<Library>& libs, const char* fa_kind = "FA") {
    std::string out(10, '\0');
    out += le16(static_cast<unsigned>(2 * libs.size()));
    for (const Library& l : libs) {
        for (const char* kind : {fa_kind, "FD"}) {
            std::string e(56, ' ');
            char numbers[16];
            std::snprintf(numbers, sizeof numbers, "%06ld%06ld", l.number % 1000000, l.second % 1000000);
            e.replace(0, 12, numbers);
            e.replace(35, 2, kind);
            e.replace(48, 8, LibraryFileName(l, kind[1]));
            out += e;
        }
    }
    return out;
}

// Every file of a library, by name: FONTINDX.FI and each typeface's FA and FD.
inline std::vector<std::pair<std::string, std::string>> LibraryFiles(const std::vector<Library>& libs) {
    std::vector<std::pair<std::string, std::string>> files = {{"FONTINDX.FI", Index(libs)}};
    for (const Library& l : libs) {
        files.emplace_back(LibraryFileName(l, 'A'), Fa(l));
        files.emplace_back(LibraryFileName(l, 'D'), Fd(l));
    }
    return files;
}

// ---- a library without index: kind-'D' typeface files -----------------------------------

// A typeface of such a file: its number, name, vendor and the class digits
// of its vendor record (at 17, 19-20 and 31).
struct Face {
    long number;
    std::string name;
    std::string vendor = "HP";
    char d17 = '0';
    std::string n19 = "05";
    char d31 = '1';
    SegmentSpec metrics{};

    SegmentSpec spec() const {
        SegmentSpec s = metrics;
        s.typeface = digits5(number);
        s.name = name;
        s.posture = std::string(1, d17);
        s.stroke = n19;
        s.d31 = std::string(1, d31);
        return s;
    }
};

// A typeface file of kind 'D' as the loader writes it: header, directory,
// typeface table, and per typeface a character directory (no characters)
// and a segment block with the segments the installer and the engine read:
// 111, 105, 107 (name, numbers), 109 and 110 (vendor records).
inline std::string TypefaceFile(const std::vector<Face>& faces) {
    std::string f(1056, '\0');
    put16(f, 0, 68);
    put16(f, 2, 1), put32(f, 4, 32), put16(f, 8, 0);
    put16(f, 10, 2), put32(f, 12, 544), put16(f, 16, static_cast<unsigned>(10 * (faces.size() + 1)));
    put16(f, 18, 0xFFFF);
    for (size_t i = 0; i < faces.size(); ++i) {
        const Face& face = faces[i];
        const SegmentSpec spec = face.spec();
        const size_t data = f.size();
        // 111 without code and length; the others with them.
        const std::vector<std::pair<unsigned, std::string>> segments = {
            {111, Segment111(spec)},
            {105, Segment105(spec)},
            {107, Segment107(face.name, face.number)},
            {109, Segment109(spec)},
            {110, Segment110(spec, face.number, face.vendor)},
        };
        const size_t dir_len = 6 + 8 * (segments.size() + 1);
        std::string block = le16(10) + le32(0);
        std::string body;
        size_t at = (dir_len + 15) / 16 * 16;
        for (const auto& [code, content] : segments) {
            const std::string bytes = code == 111 ? content : le16(code) + le32(6 + content.size()) + content;
            block += le16(code) + le32(at) + le16(static_cast<unsigned>(bytes.size()));
            body.resize(at - (dir_len + 15) / 16 * 16, '\0');
            body += bytes;
            at += (bytes.size() + 15) / 16 * 16;
        }
        block += le16(0xFFFF) + le32(0) + le16(0);
        block.resize((dir_len + 15) / 16 * 16, '\0');
        block += body;
        put32(block, 2, block.size());
        // The character directory: segment block offset and size, end entry.
        std::string chars = le32(data + 16) + le16(static_cast<unsigned>(block.size())) + le16(0xFFFF) + std::string(6, '\0');
        pad16(chars);
        f += chars + block;
        pad16(f);
        put32(f, 544 + 10 * i, static_cast<unsigned long>(face.number));
        put32(f, 548 + 10 * i, data);
        put16(f, 552 + 10 * i, 14);
    }
    put32(f, 544 + 10 * faces.size(), 0xFFFFFFFFul);
    return f;
}

// ---- dumps of the files the installer writes ---------------------------------------

namespace dump {

// Reads that stay inside the bytes: a field beyond them reads as 0 and
// marks the dump, so a damaged file still dumps.
struct Reader {
    const std::string& f;
    bool outside = false;
    unsigned w(size_t at) {
        if (at > f.size() || f.size() - at < 2) return outside = true, 0;
        return r16(f, at);
    }
    unsigned long d(size_t at) {
        if (at > f.size() || f.size() - at < 4) return outside = true, 0;
        return r32(f, at);
    }
};

inline std::string Printf(const char* format, auto... v) {
    char line[256];
    std::snprintf(line, sizeof line, format, v...);
    return line;
}

// Lines of 16 bytes: offset, hex, the printable characters.
inline std::string Hex(const std::string& f, size_t at, size_t n, const char* indent) {
    std::string out;
    for (size_t row = 0; row < n; row += 16) {
        std::string hex, text;
        for (size_t k = row; k < row + 16 && k < n; ++k) {
            if (at + k >= f.size()) {
                hex += " ..";
                continue;
            }
            const auto c = static_cast<unsigned char>(f[at + k]);
            hex += Printf(" %02x", c);
            text += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
        }
        out += Printf("%s%04zx%-48s  %s\n", indent, row, hex.c_str(), text.c_str());
    }
    return out;
}

inline std::string Text(const std::string& f, size_t at, size_t max) {
    std::string t;
    for (size_t k = at; k < f.size() && k < at + max && f[k]; ++k) t += f[k];
    return t;
}

}  // namespace dump

// A typeface file: its kind (with length and word sum for 'N' and 'V'), the
// header directory, the typeface table, and per typeface its character
// directory (each character's offset, size, first word and byte sum) and
// its segment block with every segment's bytes.
inline std::string DumpTypefaceFile(const std::string& f) {
    dump::Reader r{f};
    using dump::Printf;
    std::string out;
    const unsigned kind = r.w(0);
    out += Printf("kind %u '%c', %zu bytes\n", kind, kind > 32 && kind < 127 ? static_cast<char>(kind) : '?', f.size());
    const bool d = kind == 68;
    if (!d) out += Printf("length %lu, word sum %04x\n", r.d(2), r.w(6));
    out += "header directory\n";
    size_t table = 0;
    for (size_t e = d ? 2 : 8, n = 0; n < 16 && !r.outside; e += 8, ++n) {
        const unsigned code = r.w(e);
        if (code == 0xFFFF) {
            out += "  end\n";
            break;
        }
        out += Printf("  code %u: offset %lu, size %u\n", code, r.d(e + 2), r.w(e + 6));
        if (code == 2) table = r.d(e + 2);
    }
    out += Printf("table at %zu\n", table);
    std::vector<std::pair<unsigned long, size_t>> faces;
    for (size_t t = table, n = 0; table && n < 50 && !r.outside; t += 10, ++n) {
        const unsigned long number = r.d(t);
        if (number == 0xFFFFFFFFul) {
            out += "  end\n";
            break;
        }
        out += Printf("  typeface %lu: data at %lu, size %u\n", number, r.d(t + 4), r.w(t + 8));
        faces.emplace_back(number, r.d(t + 4));
    }
    for (const auto& [number, data] : faces) {
        const unsigned long block = r.d(data);
        const unsigned block_size = r.w(data + 4);
        out += Printf("typeface %lu\n  character directory at %zu: segment block at %lu, %u bytes\n", number, data,
                      block, block_size);
        for (size_t e = data + 6, n = 0; n < 1001 && !r.outside; e += 8, ++n) {
            const unsigned code = r.w(e);
            if (code == 0xFFFF) {
                out += Printf("    end (directory of %zu bytes)\n", e + 8 - data);
                break;
            }
            const unsigned long at = r.d(e + 2);
            const unsigned size = r.w(e + 6);
            unsigned long sum = 0;
            for (size_t k = at + 2; k < at + size && k < f.size(); ++k) sum += static_cast<unsigned char>(f[k]);
            out += Printf("    char %u: at %lu, %u bytes, first word %u, byte sum %lu\n", code, at, size, r.w(at), sum);
        }
        out += Printf("  segment block: word %u, length %lu\n", r.w(block), r.d(block + 2));
        for (size_t e = block + 6, n = 0; n < 32 && !r.outside; e += 8, ++n) {
            const unsigned code = r.w(e);
            if (code == 0xFFFF) {
                out += Printf("    end: offset %lu, size %u\n", r.d(e + 2), r.w(e + 6));
                break;
            }
            const unsigned long at = r.d(e + 2);
            const unsigned size = r.w(e + 6);
            out += Printf("    segment %u at +%lu, %u bytes\n", code, at, size);
            out += dump::Hex(f, block + at, size, "      ");
        }
    }
    if (r.outside) out += "(a field lies outside the file)\n";
    return out;
}

// if.fnt: the count, each record with the path its offset names, and the
// text area.
inline std::string DumpFontFile(const std::string& f) {
    if (f.empty()) return "empty\n";
    dump::Reader r{f};
    using dump::Printf;
    const unsigned count = r.w(0);
    std::string out = Printf("records: %u\n", count);
    const size_t text = 2 + 14 * static_cast<size_t>(count);
    for (size_t i = 0; i < count && !r.outside; ++i) {
        const size_t at = 2 + 14 * i;
        const unsigned path = r.w(at + 4);
        out += Printf("  typeface %ld: path at %u \"%s\", data at %lu, size %u, class %u\n", static_cast<long>(static_cast<int>(r.d(at))),
                      path, dump::Text(f, text + path, 81).c_str(), r.d(at + 6), r.w(at + 10), r.w(at + 12));
    }
    out += Printf("text area at %zu, %zu bytes\n", text, text <= f.size() ? f.size() - text : 0);
    if (r.outside) out += "(a field lies outside the file)\n";
    return out;
}

// if.dsc (and libinfo.dsc): one line per 144-byte entry.
inline std::string DumpDescriptionFile(const std::string& f) {
    using dump::Printf;
    dump::Reader r{f};
    std::string out = Printf("entries: %zu%s\n", f.size() / 144, f.size() % 144 ? ", and a partial one" : "");
    for (size_t at = 0; at + 144 <= f.size(); at += 144)
        out += Printf("  typeface %ld/%ld: %ld bytes, \"%s\", \"%s\"\n", static_cast<long>(static_cast<int>(r.d(at))),
                      static_cast<long>(static_cast<int>(r.d(at + 4))), static_cast<long>(static_cast<int>(r.d(at + 8))),
                      dump::Text(f, at + 12, 51).c_str(), dump::Text(f, at + 63, 81).c_str());
    return out;
}

}  // namespace kit::test
