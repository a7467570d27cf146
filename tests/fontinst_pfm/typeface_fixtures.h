// Fixture generators of the scalable-typeface road (test code): kind-'D'
// typeface files for a library without index, as the loader writes them,
// and the engine segments of a typeface with the fields the PFM reads named.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "fontinst/typefaces.h"
#include "platform/pcleo/pcleo.h"

namespace kit::test {

using namespace feldrano;

inline void put16(std::string& s, size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, size_t at, unsigned long v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::string le16(unsigned v) {
    std::string s(2, '\0');
    put16(s, 0, v);
    return s;
}
inline std::string le32(unsigned long v) {
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}
inline void pad16(std::string& s) { s.resize((s.size() + 15) / 16 * 16, '\0'); }

// A typeface file of kind 'D' as the loader writes it: header, directory,
// typeface table, and per typeface a character directory and a segment block
// with segments 107 (name, numbers) and 110 (vendor records).
struct Face {
    long number;
    std::string name;
    std::string vendor = "HP";
    char d17 = '0';
    std::string n19 = "05";
    char d31 = '1';
};
inline std::string TypefaceFile(const std::vector<Face>& faces) {
    std::string f(1056, '\0');
    put16(f, 0, 68);
    put16(f, 2, 1), put32(f, 4, 32), put16(f, 8, 0);
    put16(f, 10, 2), put32(f, 12, 544), put16(f, 16, static_cast<unsigned>(10 * (faces.size() + 1)));
    put16(f, 18, 0xFFFF);
    for (size_t i = 0; i < faces.size(); ++i) {
        const Face& face = faces[i];
        const size_t data = f.size();
        // Segment 107: count, name, numbers from 92, class records.
        std::string s107 = le16(1) + face.name;
        s107.resize(92, '\0');
        s107 += le32(static_cast<unsigned long>(face.number)) + std::string(8, '\0');
        // Segment 110: one vendor with one record.
        std::string rec(104, ' ');
        rec[17] = face.d17;
        rec.replace(19, 2, face.n19);
        rec[31] = face.d31;
        put32(rec, 100, static_cast<unsigned long>(face.number));
        std::string vendor = face.vendor;
        vendor.resize(20, ' ');
        const std::string s110 = le16(1) + vendor + le16(1) + rec;
        std::string block = le16(10) + le32(0);
        const size_t dir_len = 6 + 3 * 8;
        const size_t at107 = (dir_len + 15) / 16 * 16;
        const size_t at110 = at107 + (6 + s107.size() + 15) / 16 * 16;
        block += le16(107) + le32(at107) + le16(static_cast<unsigned>(6 + s107.size()));
        block += le16(110) + le32(at110) + le16(static_cast<unsigned>(6 + s110.size()));
        block += le16(0xFFFF) + le32(0) + le16(0);
        block.resize(at107, '\0');
        block += le16(107) + le32(6 + s107.size()) + s107;
        block.resize(at110, '\0');
        block += le16(110) + le32(6 + s110.size()) + s110;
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

// The segments of one typeface, with the fields the PFM reads named.
struct SegmentSpec {
    WORD fixed = 0, fixed_width = 0, fallback_width = 0;  // 105 at 2, 58, 6
    WORD master_units = 8782;                             // 105 at 4
    INT16 cap = 6000, x_height = 4200, underline = -900, underline_width = 300;
    WORD size = 96, min = 28, max = 7988, slant = 0;  // 109 at 46, 34, 36, 50 (eighths of points)
    std::string letters = "XYZ";                      // 110 record bytes 0, 1, 3
    std::string structure = "00", width = "0", posture = "0", stroke = "08", typeface = "04148", classification = "00";
    std::string name = "CorvinaMdIt";
    std::string notice = "Copyright the type foundry";
};

inline void put16(std::vector<BYTE>& s, size_t at, WORD v) {
    s[at] = static_cast<BYTE>(v);
    s[at + 1] = static_cast<BYTE>(v >> 8);
}
inline void put_text(std::vector<BYTE>& s, size_t at, const std::string& t) { std::memcpy(s.data() + at, t.data(), t.size()); }

inline win::pcleo::Typeface MakeTypeface(const SegmentSpec& spec) {
    win::pcleo::Typeface t;
    std::vector<BYTE> s105(66), s109(66), s110(24 + 104, ' '), s107(16);
    put16(s105, 2, spec.fixed);
    put16(s105, 4, spec.master_units);
    put16(s105, 6, spec.fallback_width);
    put16(s105, 36, static_cast<WORD>(spec.cap));
    put16(s105, 38, static_cast<WORD>(spec.x_height));
    put16(s105, 50, static_cast<WORD>(spec.underline));
    put16(s105, 52, static_cast<WORD>(spec.underline_width));
    put16(s105, 58, spec.fixed_width);
    put16(s109, 34, spec.min);
    put16(s109, 36, spec.max);
    put16(s109, 46, spec.size);
    put16(s109, 50, spec.slant);
    const size_t r = 24;
    s110[r + 0] = static_cast<BYTE>(spec.letters[0]);
    s110[r + 1] = static_cast<BYTE>(spec.letters[1]);
    s110[r + 3] = static_cast<BYTE>(spec.letters[2]);
    put_text(s110, r + 12, spec.structure);
    put_text(s110, r + 15, spec.width);
    put_text(s110, r + 17, spec.posture);
    put_text(s110, r + 19, spec.stroke);
    put_text(s110, r + 22, spec.typeface);
    put_text(s110, r + 28, spec.classification);
    std::string name = spec.name;
    name.resize(16, '\0');
    put_text(s110, r + 35, name);
    std::vector<BYTE> s111(spec.notice.begin(), spec.notice.end());
    s111.resize(62);
    t.segments = {{105, s105}, {107, s107}, {109, s109}, {110, s110}, {111, s111}};
    for (int c = 0; c < 256; ++c) t.widths[c] = static_cast<WORD>(c < 32 ? 0 : 1000 + c);
    t.widths[40] = 0;   // a code without glyph: the space's width
    t.widths['X'] = 1500;
    return t;
}

}  // namespace kit::test
