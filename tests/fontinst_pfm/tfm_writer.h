// Tagged font metrics files written by the tests: one directory in either
// byte order, and the proportional Corvina the tests start from.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kit::test {

// A TFM of one directory, written in either byte order; values too large for
// the entry go behind the directory.
class TfmWriter {
public:
    explicit TfmWriter(bool big) : big_(big) {}
    void number(std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        std::string v;
        // The entry type fixes the width: types 1, 2 and 16 take one byte, 3 and 17 take two, and
        // the others take four. Higher bits of the value are dropped by put.
        const int size = type == 1 || type == 2 || type == 16 ? 1 : type == 3 || type == 17 ? 2 : 4;
        put(v, value, size);
        entries_.push_back({tag, type, 1, v});
    }
    // Two 4-byte numbers make 8 bytes, so a ratio goes behind the directory. Zero denominators are
    // written as given, which the invalid-file cases rely on.
    void ratio(std::uint16_t tag, std::uint32_t n, std::uint32_t d) {
        std::string v;
        put(v, n, 4);
        put(v, d, 4);
        entries_.push_back({tag, 5, 1, v});
    }
    // No terminator is added, and the count is the text's exact length. "4148" therefore fits
    // inside its entry, while the 11 bytes of "CorvinaBdIt" go to the data area.
    void text(std::uint16_t tag, const std::string& s) { entries_.push_back({tag, 2, static_cast<std::uint32_t>(s.size()), s}); }
    // The count is in words, not bytes: four widths give count 4 and 8 bytes of data.
    void words(std::uint16_t tag, const std::vector<std::uint16_t>& w) {
        std::string v;
        for (auto x : w) put(v, x, 2);
        entries_.push_back({tag, 3, static_cast<std::uint32_t>(w.size()), v});
    }
    // One symbol set whose name, designator and map follow in the data area.
    void symbol_set(const std::string& name, const std::string& designator, const std::vector<std::uint16_t>& map) {
        sets_.push_back({name, designator, map});
    }
    std::uint32_t loop_to = 0;  // a next-directory link (0 ends the chain)
    // Works on a copy of the entries, so a second call doesn't add the symbol-set entry twice.
    // Offsets depend on the number of entries, so the list must be complete before any is written.
    std::string bytes() {
        std::vector<Entry> all = entries_;
        // Reserves 14 zero bytes per set, to be filled in below. Even one set exceeds 4 bytes, so
        // the table lands in the data area, where it can be patched.
        if (!sets_.empty()) all.push_back({404, 1, static_cast<std::uint32_t>(sets_.size() * 14), std::string(sets_.size() * 14, '\0')});
        const std::uint32_t dir = 8;
        // First offset behind the directory: 2 bytes of count, 12 per entry and 4 for the link.
        // Corvina's 17 entries give 8 + 2 + 204 + 4 = 218.
        std::uint32_t data = dir + 2 + static_cast<std::uint32_t>(all.size()) * 12 + 4;
        std::string head = big_ ? "MM" : "II";
        put(head, 42, 2);
        put(head, dir, 4);
        std::string d, tail;
        put(d, static_cast<std::uint32_t>(all.size()), 2);
        std::uint32_t set_table_at = 0;
        for (auto& e : all) {
            put(d, e.tag, 2);
            put(d, e.type, 2);
            put(d, e.count, 4);
            if (e.value.size() <= 4) {
                // Short values sit at the front of the 4-byte field in both byte orders. 6000 in
                // big-endian form becomes 17 70 00 00.
                d += e.value + std::string(4 - e.value.size(), '\0');
            } else {
                put(d, data + static_cast<std::uint32_t>(tail.size()), 4);
                // Kept relative to tail, not to the file, because the records are patched in tail.
                if (e.tag == 404) set_table_at = static_cast<std::uint32_t>(tail.size());
                tail += e.value;
            }
        }
        put(d, loop_to, 4);
        // The symbol-set records now that the data area's offsets are known.
        for (std::size_t i = 0; i < sets_.size(); ++i) {
            std::string r;
            // Each offset is taken before its data is appended, so it points at the first byte of
            // what follows.
            const std::uint32_t name_at = data + static_cast<std::uint32_t>(tail.size());
            tail += sets_[i].name + '\0';
            const std::uint32_t des_at = data + static_cast<std::uint32_t>(tail.size());
            tail += sets_[i].designator + '\0';
            const std::uint32_t map_at = data + static_cast<std::uint32_t>(tail.size());
            for (auto g : sets_[i].map) put(tail, g, 2);
            put(r, name_at, 4);
            put(r, des_at, 4);
            put(r, map_at, 4);
            put(r, static_cast<std::uint32_t>(sets_[i].map.size()), 2);
            // The record is 4 + 4 + 4 + 2 = 14 bytes, the same as the space reserved. A different
            // length would shift the data behind it and spoil offsets already written.
            tail.replace(set_table_at + i * 14, 14, r);
        }
        return head + d + tail;
    }

private:
    // The count is in units of the type, while value holds bytes already in the file's order.
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count;
        std::string value;
    };
    struct Set {
        std::string name, designator;
        std::vector<std::uint16_t> map;
    };
    void put(std::string& s, std::uint32_t v, int size) const {
        for (int i = 0; i < size; ++i) {
            // Picks the byte to write next. 0x1770 in two bytes uses shifts 8 and 0 for big-endian
            // (17 70), and 0 and 8 for little-endian (70 17).
            const int shift = big_ ? (size - 1 - i) * 8 : i * 8;
            s.push_back(static_cast<char>((v >> shift) & 0xFF));
        }
    }
    bool big_;
    std::vector<Entry> entries_;
    std::vector<Set> sets_;
};

inline TfmWriter Corvina(bool big) {
    TfmWriter w(big);
    w.text(401, "Copyright type foundry");
    w.number(403, 4, 4);
    w.ratio(406, 3, 1);
    w.ratio(407, 12, 1);
    w.ratio(408, 8782, 1);
    w.number(410, 1, 0x20);
    w.number(411, 1, 180);
    w.number(412, 3, 0);
    w.number(413, 17, static_cast<std::uint16_t>(-12));
    w.number(415, 1, 160);
    w.text(417, "CorvinaBdIt");
    w.ratio(419, 4400, 1);
    w.number(423, 17, 6000);
    w.number(428, 17, static_cast<std::uint16_t>(-1900));
    w.words(433, {2500, 3000, 3500, 4000});
    w.text(442, "4148");
    // With four glyphs, code 7 is out of range and 0xFFFF is -1 as a signed word, so the map
    // covers both ways to have no glyph.
    w.symbol_set("Windows", "9U", {0, 1, 2, 3, 7, 0xFFFF});
    return w;
}

}  // namespace kit::test
