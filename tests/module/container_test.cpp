/*
 * Takes the module container format through a full circle: build_container turns a module header
 * and a list of resources into file bytes, and read_container parses them back or reports why it
 * refuses. sample_resources and sample_file supply the valid input that the round-trip, ordering
 * and damage tests compare against or alter. The damage test works on copies and calls refresh_crc
 * where the checksum would otherwise answer first. ResName has its own test because directory
 * lookups and duplicate detection depend on how it parses and folds names.
 */
#include "platform/module/container.h"

#include <gtest/gtest.h>

#include <functional>

namespace win::module {
namespace {

std::vector<BYTE> bytes(std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); }

std::vector<BuildResource> sample_resources() {
    std::vector<BuildResource> r;
    // The empty string keeps its slot, so "three" stays at index 3; the round trip reads back both
    // indices 2 and 3.
    r.push_back({ResName::number(RT_STRING), ResName::number(1), make_string_block({"zero", "one", "", "three"})});
    r.push_back({ResName::number(260), *ResName::parse("clist"), bytes("PCM list")});
    r.push_back({ResName::number(258), ResName::number(1), bytes("paper")});
    r.push_back({*ResName::parse("Custom"), ResName::number(7), bytes("x")});
    return r;
}

std::vector<BYTE> sample_file() {
    ModuleInfo info{"Sample", ModuleKind::Library, "SAMPLECODE", "A test module"};
    return *build_container(info, sample_resources());
}

TEST(Container, RoundTripKeepsHeaderNamesAndData) {
    const auto file = sample_file();
    ContainerError err{};
    auto c = read_container(file, &err);
    ASSERT_TRUE(c) << container_error_text(err);
    EXPECT_EQ(c->info.module_name, "SAMPLE");
    EXPECT_EQ(c->info.code_link, "SAMPLECODE");
    EXPECT_EQ(c->info.description, "A test module");
    EXPECT_EQ(c->info.kind, ModuleKind::Library);
    ASSERT_EQ(c->entries.size(), 4u);
    const ResourceEntry* e = c->find(ResName::number(260), *ResName::parse("CList"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(file.begin() + e->offset, file.begin() + e->offset + e->size), "PCM list");
    // Resource data is aligned to 4 bytes. Offsets count from the start of the file, which is why
    // the check above can index it directly.
    EXPECT_EQ(e->offset % 4, 0u);
    // Names match after folding, so "CUSTOM" finds "Custom", and the text "#7" equals the number
    // 7.
    EXPECT_NE(c->find(*ResName::parse("CUSTOM"), *ResName::parse("#7")), nullptr);
    EXPECT_EQ(c->find(ResName::number(258), ResName::number(2)), nullptr);
    const ResourceEntry* s = c->find(ResName::number(RT_STRING), ResName::number(1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*string_from_block(std::span(file).subspan(s->offset, s->size), 3), "three");
    EXPECT_EQ(*string_from_block(std::span(file).subspan(s->offset, s->size), 2), "");
}

TEST(Container, OutputIsIndependentOfInputOrder) {
    auto r = sample_resources();
    std::reverse(r.begin(), r.end());
    ModuleInfo info{"Sample", ModuleKind::Library, "SAMPLECODE", "A test module"};
    // Compares whole files byte for byte, so the order of entries must come from the writer and
    // not from the caller.
    EXPECT_EQ(*build_container(info, r), sample_file());
}

TEST(Container, WriterRefusesDuplicatesAndBadModuleNames) {
    auto r = sample_resources();
    // "#1" parses to the number 1, so this collides with the existing 258/1 entry despite the
    // different spelling.
    r.push_back({ResName::number(258), *ResName::parse("#1"), bytes("again")});
    std::string error;
    EXPECT_FALSE(build_container({"X", ModuleKind::Library, "", ""}, r, &error));
    EXPECT_NE(error.find("duplicate"), std::string::npos);
    // An empty name, one of nine characters and one with a dot are each refused, even with no
    // resources.
    EXPECT_FALSE(build_container({"", ModuleKind::Library, "", ""}, {}));
    EXPECT_FALSE(build_container({"NINECHARS", ModuleKind::Library, "", ""}, {}));
    EXPECT_FALSE(build_container({"A.B", ModuleKind::Library, "", ""}, {}));
}

TEST(ResName, ParsesNumbersAndFoldsCase) {
    EXPECT_EQ(*ResName::parse("#123"), ResName::number(123));
    EXPECT_EQ(ResName::parse("clist")->text, "CLIST");
    // Folding covers accented letters in the single-byte character set too: 0xE9 becomes 0xC9.
    EXPECT_EQ(ResName::parse("\xe9t\xe9")->text, "\xc9T\xc9");
    // A number must fit 1 to 65535 and be digits to the end, so 65536 and "12a" both fail.
    for (const char* bad : {"", "#", "#0", "#65536", "#12a"}) EXPECT_FALSE(ResName::parse(bad)) << bad;
}

// Fixes the CRC after a deliberate change, so the check behind it is reached.
void refresh_crc(std::vector<BYTE>& f) {
    // The checksum is computed with its own field as zero. Summing over the old value would give a
    // different result and leave the file failing as BadCrc.
    set_u32(f, 12, 0);
    set_u32(f, 12, crc32(f));
}

TEST(Container, DamagedFilesFailWithTheirReason) {
    const auto good = sample_file();
    auto c = *read_container(good);
    // Entries are 16 bytes with the name at +4, the data offset at +8 and the size at +12, so dir
    // + 16 is the second entry.
    const DWORD dir = get_u32(good.data() + 24);
    const DWORD string_block = c.find(ResName::number(RT_STRING), ResName::number(1))->offset;
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
        bool fix_crc;
        ContainerError expected;
    };
    // Cases without a repaired checksum show that length and magic are tested before it. The
    // values aim at 32-bit overflow: 0x10000000 entries of 16 bytes multiply to 0, and offset
    // 0xFFFFFFFC plus a size of 4 or more wraps past zero. The duplicate case copies the second
    // entry's type and name over the third's.
    const Case cases[] = {
        {"truncated header", [](auto& f) { f.resize(20); }, false, ContainerError::Truncated},
        {"truncated body", [](auto& f) { f.resize(f.size() - 8); }, false, ContainerError::Truncated},
        {"bad magic", [](auto& f) { f[0] = 'X'; }, false, ContainerError::BadMagic},
        {"version", [](auto& f) { f[4] = 9; }, true, ContainerError::BadVersion},
        {"one flipped bit", [](auto& f) { f[f.size() - 5] ^= 1; }, false, ContainerError::BadCrc},
        {"kind", [](auto& f) { f[6] = 7; }, true, ContainerError::BadKind},
        {"absurd count", [](auto& f) { set_u32(f, 28, 0x10000000); }, true, ContainerError::BadDirectory},
        {"directory past the end", [dir](auto& f) { set_u32(f, 24, static_cast<DWORD>(f.size()) - 8); }, true,
         ContainerError::BadDirectory},
        {"pool past the end", [](auto& f) { set_u32(f, 20, 0xFFFFFFF0u); }, true, ContainerError::BadPool},
        {"entry outside", [dir](auto& f) { set_u32(f, dir + 12, 0xFFFFFFF0u); }, true, ContainerError::EntryOutside},
        {"entry offset wraps", [dir](auto& f) { set_u32(f, dir + 8, 0xFFFFFFFCu); }, true, ContainerError::EntryOutside},
        {"name ref outside the pool", [dir](auto& f) { set_u32(f, dir + 4, kStringRef | 0x7FFFFFFF); }, true,
         ContainerError::BadName},
        {"numeric name 0", [dir](auto& f) { set_u32(f, dir + 4, 0); }, true, ContainerError::BadName},
        {"duplicate", [dir](auto& f) { std::copy(f.begin() + dir + 16, f.begin() + dir + 24, f.begin() + dir + 32); }, true,
         ContainerError::Duplicate},
        {"bad string table", [string_block](auto& f) { f[string_block] = 200; }, true, ContainerError::BadStringTable},
    };
    for (const Case& k : cases) {
        auto f = good;
        k.damage(f);
        if (k.fix_crc) refresh_crc(f);
        ContainerError err{};
        EXPECT_FALSE(read_container(f, &err)) << k.what;
        EXPECT_EQ(err, k.expected) << k.what << ": " << container_error_text(err);
    }
}

TEST(Container, RecognisesCompressedFiles) {
    const BYTE szdd[] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0};
    EXPECT_TRUE(is_compressed_file(szdd));
    EXPECT_FALSE(is_compressed_file(sample_file()));
}

}  // namespace
}  // namespace win::module
