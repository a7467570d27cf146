// Tagged font metrics: both byte orders, inline and offset values, and files
// whose counts and offsets point outside.
#include "fontinst/tfm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace feldrano;

// A TFM of one directory, written in either byte order; values too large for
// the entry go behind the directory.
class TfmWriter {
public:
    explicit TfmWriter(bool big) : big_(big) {}
    void number(std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        std::string v;
        const int size = type == 1 || type == 2 || type == 16 ? 1 : type == 3 || type == 17 ? 2 : 4;
        put(v, value, size);
        entries_.push_back({tag, type, 1, v});
    }
    void ratio(std::uint16_t tag, std::uint32_t n, std::uint32_t d) {
        std::string v;
        put(v, n, 4);
        put(v, d, 4);
        entries_.push_back({tag, 5, 1, v});
    }
    void text(std::uint16_t tag, const std::string& s) { entries_.push_back({tag, 2, static_cast<std::uint32_t>(s.size()), s}); }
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
    std::string bytes() {
        std::vector<Entry> all = entries_;
        if (!sets_.empty()) all.push_back({404, 1, static_cast<std::uint32_t>(sets_.size() * 14), std::string(sets_.size() * 14, '\0')});
        const std::uint32_t dir = 8;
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
                d += e.value + std::string(4 - e.value.size(), '\0');
            } else {
                put(d, data + static_cast<std::uint32_t>(tail.size()), 4);
                if (e.tag == 404) set_table_at = static_cast<std::uint32_t>(tail.size());
                tail += e.value;
            }
        }
        put(d, loop_to, 4);
        // The symbol-set records now that the data area's offsets are known.
        for (std::size_t i = 0; i < sets_.size(); ++i) {
            std::string r;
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
            tail.replace(set_table_at + i * 14, 14, r);
        }
        return head + d + tail;
    }

private:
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
            const int shift = big_ ? (size - 1 - i) * 8 : i * 8;
            s.push_back(static_cast<char>((v >> shift) & 0xFF));
        }
    }
    bool big_;
    std::vector<Entry> entries_;
    std::vector<Set> sets_;
};

TfmWriter Corvina(bool big) {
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
    w.symbol_set("Windows", "9U", {0, 1, 2, 3, 7, 0xFFFF});
    return w;
}

bool Parse(TfmData* t, const std::string& s) {
    return ParseTfm(t, reinterpret_cast<const win::BYTE*>(s.data()), static_cast<win::DWORD>(s.size())) != 0;
}

TEST(Tfm, BothByteOrdersReadTheSameFont) {
    TfmData ii{}, mm{};
    ASSERT_TRUE(Parse(&ii, Corvina(false).bytes()));
    ASSERT_TRUE(Parse(&mm, Corvina(true).bytes()));
    EXPECT_EQ(ii.byte_order, 0x4949);
    EXPECT_EQ(mm.byte_order, 0x4D4D);
    for (const TfmData* t : {&ii, &mm}) {
        ASSERT_EQ(t->fonts.size(), 1u);
        const TfmFont& f = t->fonts[0];
        EXPECT_STREQ(f.notice, "Copyright type foundry");
        EXPECT_STREQ(f.face, "CorvinaBdIt");
        EXPECT_EQ(f.glyph_count, 4);
        EXPECT_EQ(f.scale.numerator, 3u);
        EXPECT_EQ(f.point_size.numerator, 12u);
        EXPECT_EQ(f.master_units.numerator, 8782u);
        EXPECT_EQ(f.average_width.numerator, 4400u);
        EXPECT_EQ(f.style, 0x20);
        EXPECT_EQ(f.stroke_weight, 180);
        EXPECT_EQ(f.slant, -12);
        EXPECT_EQ(f.family_class, 160);
        EXPECT_EQ(f.cap_height, 6000);
        EXPECT_EQ(f.lower_descent, -1900);
        EXPECT_EQ(f.typeface, 4148);
        EXPECT_EQ(f.widths, (std::vector<win::WORD>{2500, 3000, 3500, 4000}));
        ASSERT_EQ(f.symbol_sets.size(), 1u);
        EXPECT_STREQ(f.symbol_sets[0].designator, "9U");
        EXPECT_STREQ(f.symbol_sets[0].name, "Windows");
        // Glyph 7 lies beyond the glyph count: no glyph.
        EXPECT_EQ(f.symbol_sets[0].map, (std::vector<win::INT16>{0, 1, 2, 3, -1, -1}));
    }
    FreeTfmData(&ii);
    EXPECT_TRUE(ii.fonts.empty());
}

TEST(Tfm, InvalidFilesLeaveTheHolderEmpty) {
    const std::string good = Corvina(false).bytes();
    auto without_ratio = [](std::uint32_t n, std::uint32_t d, std::uint16_t tag) {
        TfmWriter w = Corvina(false);
        w.ratio(tag, n, d);  // a second entry of the tag wins, being read later
        return w.bytes();
    };
    TfmWriter fixed_zero = Corvina(false);
    fixed_zero.number(412, 3, 600);
    fixed_zero.ratio(407, 0, 1);
    TfmWriter fixed_ok = Corvina(false);
    fixed_ok.number(412, 3, 600);
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    std::string bad_order = good;
    bad_order[0] = 'X';
    std::string far_dir = good;
    far_dir[4] = '\xF0';
    std::string big_count = good;
    big_count[8] = '\xFF';
    std::string cut = good.substr(0, good.size() - 6);
    const Case cases[] = {
        {"good", good, true},
        {"unknown byte order", bad_order, false},
        {"seven bytes", good.substr(0, 7), false},
        {"directory outside the file", far_dir, false},
        {"entry count past the end", big_count, false},
        {"cut in the glyph map", cut, false},
        {"zero A denominator", without_ratio(3, 0, 406), false},
        {"zero A numerator", without_ratio(0, 1, 406), false},
        {"zero master-units denominator", without_ratio(1, 0, 408), false},
        {"zero average-width denominator", without_ratio(1, 0, 419), false},
        {"fixed pitch without point size", fixed_zero.bytes(), false},
        {"fixed pitch with point size", fixed_ok.bytes(), true},
    };
    for (const Case& c : cases) {
        TfmData t{};
        EXPECT_EQ(Parse(&t, c.bytes), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(t.fonts.empty()) << c.what;
        }
    }
}

TEST(Tfm, DirectoryLoopsEndTheChain) {
    TfmWriter w = Corvina(true);
    w.loop_to = 8;  // back to itself
    TfmData t{};
    ASSERT_TRUE(Parse(&t, w.bytes()));
    EXPECT_EQ(t.font_count, 1);
}

TEST(Tfm, MutatedFilesAreReadInsideTheirBytes) {
    const std::string good = Corvina(false).bytes();
    std::mt19937 rng(99);
    int valid = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string m = good;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) m[rng() % m.size()] = static_cast<char>(rng());
        if (rng() % 4 == 0) m.resize(rng() % m.size());
        TfmData t{};
        valid += Parse(&t, m);
    }
    EXPECT_GT(valid, 0);
}

}  // namespace
