// A seeded mutation loop over module files: flipped bits, cut files, grown
// counts, sizes and offsets, with the checksum repaired most of the time so
// the mutations reach the checks behind it. Under the sanitizer build any
// read outside a file fails the run.
#include "tests/fuzz/fuzz_body.h"
#include "tests/module/fixture_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <unistd.h>

namespace {

using win::BYTE;

void refresh_crc(std::vector<BYTE>& f) {
    if (f.size() < 16) return;
    win::module::set_u32(f, 12, 0);
    win::module::set_u32(f, 12, win::module::crc32(f));
}

std::vector<BYTE> seed_module() {
    const auto dir = std::filesystem::temp_directory_path() / ("kit-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<BYTE> seed = kit::test::fixture_module(dir);
    std::filesystem::remove_all(dir);
    return seed;
}

TEST(ContainerFuzz, MutatedModulesAreRefusedOrReadSafely) {
    const std::vector<BYTE> seed = seed_module();
    ASSERT_FALSE(seed.empty());
    std::mt19937 rng(9050);
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    // Values that break sizes and offsets in interesting ways.
    const std::uint32_t nasty[] = {0, 1, 3, 4, 15, 16, 0x7F, 0x80, 0xFF, 0x100, 0xFFFF, 0x10000,
                                   0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};
    unsigned accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<BYTE> f = seed;
        const int edits = 1 + static_cast<int>(pick(4));
        for (int k = 0; k < edits && !f.empty(); ++k) {
            switch (pick(5)) {
            case 0: f[pick(f.size())] ^= static_cast<BYTE>(1u << pick(8)); break;
            case 1: f[pick(f.size())] = static_cast<BYTE>(rng()); break;
            case 2:
                if (f.size() >= 4) {
                    // A 32-bit field of the header, the directory or the data.
                    const std::size_t at = pick(f.size() - 3) & ~std::size_t{3};
                    win::module::set_u32(f, at, nasty[pick(std::size(nasty))]);
                }
                break;
            case 3: f.resize(pick(f.size() + 1)); break;
            case 4: {
                // A 16-bit length inside a resource (cbBlock, counts, string lengths).
                const std::size_t at = pick(f.size());
                if (at + 1 < f.size()) {
                    const auto v = static_cast<win::WORD>(nasty[pick(std::size(nasty))]);
                    f[at] = static_cast<BYTE>(v);
                    f[at + 1] = static_cast<BYTE>(v >> 8);
                }
                break;
            }
            }
        }
        if (pick(8) != 0) refresh_crc(f);
        kit::fuzz::run_one(f.data(), f.size());
        if (win::module::read_container(f)) ++accepted;
    }
    // Some mutations must get through the container check, or the loop
    // never exercised the resource parsers.
    EXPECT_GT(accepted, 100u);
}

}  // namespace
