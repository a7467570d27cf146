// The face tables font realization reads: every group belongs to one family
// and holds a resident face to print with, every substitution names a
// resident face of the requested face's own alias group, and the packed alias
// table walks back to the same entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "driver/fonts/facetables.h"
#include "host/reader/printer_fonts.h"

namespace morvexa::test {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::set<std::string> ResidentFaces() {
    std::set<std::string> faces;
    for (const auto& r : kit::printer_fonts::kResidentFonts) faces.insert(Lower(r.face));
    return faces;
}

const FaceAliasEntry* FindAlias(std::string_view name) {
    for (const auto& e : kFaceAliases)
        if (Lower(e.name) == Lower(name)) return &e;
    return nullptr;
}

TEST(FaceTables, AliasGroupsAreOneFamilyEachAndHoldAResidentFace) {
    const auto residents = ResidentFaces();
    std::map<int, std::uint8_t> family;
    std::map<int, int> residentsInGroup;
    std::set<std::string> names;
    for (const auto& e : kFaceAliases) {
        SCOPED_TRACE(std::string(e.name));
        ASSERT_GE(e.group, 1);
        ASSERT_LE(e.group, kFaceAliasGroups);
        EXPECT_TRUE(e.family == kFamilyRoman || e.family == kFamilySwiss || e.family == kFamilyModern ||
                    e.family == kFamilyScript);
        const auto [it, fresh] = family.emplace(e.group, e.family);
        EXPECT_EQ(it->second, e.family) << "group " << int(e.group) << " mixes families";
        EXPECT_TRUE(names.insert(Lower(e.name)).second) << "named twice";
        EXPECT_FALSE(e.name.empty());
        EXPECT_LT(e.name.size(), 32u);  // a LOGFONT face with its NUL
        if (residents.count(Lower(e.name))) ++residentsInGroup[e.group];
    }
    EXPECT_EQ(family.size(), static_cast<std::size_t>(kFaceAliasGroups));
    for (int g = 1; g <= kFaceAliasGroups; ++g) EXPECT_GE(residentsInGroup[g], 1) << "group " << g;
    // Every resident face is in the table, so a request for any of them finds its group.
    for (const auto& face : residents) EXPECT_NE(FindAlias(face), nullptr) << face;
    // The application faces the kit's tree maps onto its free faces.
    for (const auto& a : kit::printer_fonts::kFaceAliases) {
        EXPECT_NE(FindAlias(a.alias), nullptr) << a.alias;
        EXPECT_NE(FindAlias(a.face), nullptr) << a.face;
    }
}

TEST(FaceTables, TheDefaultFixedFaceIsTheResidentTypewriter) {
    const auto* row = kit::printer_fonts::resident_font(13);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->typeface, 4099);
    EXPECT_EQ(kDefaultFixedFace, row->face);
    EXPECT_EQ(row->spacing, kit::printer_fonts::Spacing::Fixed);
    const auto* e = FindAlias(kDefaultFixedFace);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->family, kFamilyModern);
}

TEST(FaceTables, SubstitutionsPrintInAResidentFaceOfTheSameGroup) {
    const auto residents = ResidentFaces();
    std::set<std::string> requested;
    for (const auto& s : kFaceSubstitutions) {
        SCOPED_TRACE(std::string(s.requested));
        EXPECT_TRUE(residents.count(Lower(s.printer))) << s.printer << " is no resident face";
        EXPECT_FALSE(residents.count(Lower(s.requested))) << "a resident face needs no substitute";
        EXPECT_TRUE(requested.insert(Lower(s.requested)).second) << "substituted twice";
        const auto* a = FindAlias(s.requested);
        const auto* p = FindAlias(s.printer);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(a->group, p->group) << "prints in another design";
    }
    // The kit's TrueType faces and every face its tree substitutes, and the
    // Windows raster faces.
    for (const auto& a : kit::printer_fonts::kFaceAliases) {
        EXPECT_TRUE(requested.count(Lower(a.alias))) << a.alias;
        EXPECT_TRUE(requested.count(Lower(a.face))) << a.face;
    }
    for (const char* raster : {"Helv", "Tms Rmn", "Courier", "MS Sans Serif", "MS Serif"})
        EXPECT_TRUE(requested.count(Lower(raster))) << raster;
}

TEST(FaceTables, ThePackedAliasTableWalksToTheSameEntries) {
    const std::uint8_t* p = FaceAliasImage();
    const std::size_t size = FaceAliasImageSize();
    ASSERT_GT(size, kFaceAliasFirstEntry);
    EXPECT_EQ(p[0], kFaceAliasCount);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1)), kDefaultFixedFace);
    for (std::size_t i = 1 + kDefaultFixedFace.size(); i < kFaceAliasFirstEntry; ++i) EXPECT_EQ(p[i], 0) << i;
    std::size_t at = kFaceAliasFirstEntry;
    for (const auto& e : kFaceAliases) {
        ASSERT_LT(at + 2, size);
        EXPECT_EQ(p[at], e.family);
        EXPECT_EQ(p[at + 1], e.group);
        const char* name = reinterpret_cast<const char*>(p + at + 2);
        ASSERT_NE(std::memchr(name, 0, size - at - 2), nullptr);
        EXPECT_EQ(std::string_view(name), e.name);
        at += 2 + std::strlen(name) + 1;
    }
    EXPECT_EQ(at, size);
}

}  // namespace
}  // namespace morvexa::test
