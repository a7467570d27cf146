// The tuning-key table and the reading rule of its values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/core/tuning.h"
#include "platform/kernel/types.h"

namespace morvexa {
namespace {

// Looks a row up by name. A missing name records a failure and returns the first row, so the
// caller still has a valid reference and the test runs on to report the rest.
const TuningKey& Row(const char* key) {
    for (const auto& r : kTuningKeys)
        if (std::string(r.key) == key) return r;
    ADD_FAILURE() << "no row " << key;
    return kTuningKeys[0];
}

TEST(TuningTable, RowsAreDistinctAndVersionDefaultsDifferOnlyWhereTheyShould) {
    std::set<std::string> keys;
    // Every row has a variable of its own: writing each row's marker leaves
    // all 27 markers in place.
    TuningVars marks{};
    std::int16_t n = 0;
    for (const auto& r : kTuningKeys) marks.*r.var = ++n;
    n = 0;
    for (const auto& r : kTuningKeys) EXPECT_EQ(marks.*r.var, ++n) << r.key;
    for (const auto& r : kTuningKeys) {
        keys.insert(r.key);
        // The comparison of the two tests for zero is an exclusive or, so a row with neither a
        // list nor a mask fails as well.
        EXPECT_TRUE((r.cValues == 0) != (r.mask == 0)) << r.key;  // a list or a mask, never both
    }
    // The set drops repeated names, so a duplicate key would lower this count.
    EXPECT_EQ(keys.size(), 27u);
    EXPECT_STREQ(kTuningKeys.front().key, "myScan");
    EXPECT_STREQ(kTuningKeys.back().key, "BlackAsBlackInBW");

    const TuningVars w31 = TuningDefaults(0);
    const TuningVars w95 = TuningDefaults(1);
    struct Differs {
        const char* key;
        std::int16_t v31, v95;
    };
    const Differs differ[] = {{"W95PenModify", 0, 1}, {"SetDiBitmap", 0, 2}, {"AutoWakeUp", 0, 1},
                              {"GL2Banding", 0, 1},   {"ModifyNullColumn", 0, 3}};
    // Counting the differences over the whole table, then checking the five named rows, proves
    // that no other row changes between the two versions.
    int differing = 0;
    for (const auto& r : kTuningKeys) differing += w31.*r.var != w95.*r.var;
    EXPECT_EQ(differing, 5);
    for (const auto& d : differ) {
        EXPECT_EQ(w31.*Row(d.key).var, d.v31) << d.key;
        EXPECT_EQ(w95.*Row(d.key).var, d.v95) << d.key;
    }
    EXPECT_EQ(w31.DisableResPFM, 0x4C);
    EXPECT_EQ(w31.LogData, 1);
    EXPECT_EQ(Row("AutoWakeUp").mask, 0x8F);
    EXPECT_EQ(Row("DisableResPFM").mask, 0xFF);
}

// Leading blanks are skipped. Zeros before an x are allowed and the digits after it are hex;
// without an x, leading zeros stay decimal, so 0081 is 81. Decimal values are clamped to 16 bits
// and may have trailing text. Hex takes at most four digits and wraps, so xffff is -1 and x12345
// is refused.
TEST(TuningValues, DecimalAndTheDialogsHexForm) {
    struct Case {
        const char* text;
        int ok;
        std::int16_t value;
    };
    const Case cases[] = {
        {"1", 1, 1},         {"  12", 1, 12},       {"-3", 1, -3},        {"7abc", 1, 7},
        {"0081", 1, 81},     {"x0081", 1, 0x81},    {"X81", 1, 0x81},     {"0x0081", 1, 0x81},
        {" 00xFF", 1, 0xFF}, {"xffff", 1, -1},      {"99999", 1, 32767},  {"-99999", 1, -32768},
        {"", 0, 0},          {"   ", 0, 0},         {"abc", 0, 0},        {"-", 0, 0},
        {"x", 0, 0},         {"0x", 0, 0},          {"x12345", 0, 0},     {"xg1", 0, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1234, so a parse that reports success without storing a value is
        // caught.
        std::int16_t v = -1234;
        EXPECT_EQ(ParseTuningValue(c.text, &v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
}

// A value outside a row's list is replaced by the fallback in the third argument. A mask row
// ignores the fallback and keeps the permitted bits: 0xFF & 0x8F is 0x8F, and 0x1234 & 0xFF is
// 0x34, not 0x4C.
TEST(TuningValues, ListsFallBackMasksKeepTheirBits) {
    EXPECT_EQ(ApplyTuningRule(Row("W95PenModify"), 2, 1), 2);
    EXPECT_EQ(ApplyTuningRule(Row("W95PenModify"), 3, 1), 1);
    EXPECT_EQ(ApplyTuningRule(Row("W95PenModify"), -1, 1), 1);
    EXPECT_EQ(ApplyTuningRule(Row("ModifyNullColumn"), 3, 0), 3);
    EXPECT_EQ(ApplyTuningRule(Row("AutoWakeUp"), 0x81, 0), 0x81);
    EXPECT_EQ(ApplyTuningRule(Row("AutoWakeUp"), 0xFF, 0), 0x8F);
    EXPECT_EQ(ApplyTuningRule(Row("AutoWakeUp"), 6, 0), 6);
    EXPECT_EQ(ApplyTuningRule(Row("DisableResPFM"), 0x1234, 0x4C), 0x34);
}

}  // namespace
}  // namespace morvexa
