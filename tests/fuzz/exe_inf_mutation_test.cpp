// Seeded mutation loops over the version readers of NE, PE and LE files and
// over the setup-file reader: fields that hold offsets, counts and lengths
// get nasty values, files are cut, bytes flipped. Under the sanitizer build
// any read outside a buffer fails the run.
#include "install/setupinf/setupinf.h"
#include "tests/fuzz/fuzz_body.h"
#include "tests/support/exe/exe_files.h"
#include "tests/support/windows_test.h"

#include "platform/user/layer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using win::BYTE;

// Two tests share this mutator: one hands executables built in memory to the version readers, the
// other plants setup text as a file, loads it and walks it. The buffer is changed in place by one
// to three edits, and the loop ends early when a cut leaves nothing, so callers must accept an
// empty result. Multi-byte values are written low byte first. The setup reader keeps state between
// calls, which is why its test releases the text, file list and driver keys after each walk.
template <class Rng>
void mutate(std::vector<BYTE>& f, Rng& rng) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    // Values at the edges of signed and unsigned 8, 16 and 32 bit fields.
    static const std::uint32_t nasty[] = {0, 1, 4, 0x10, 0x7F, 0x80, 0xFF, 0x1000, 0x7FFF, 0x8000, 0xFFFF,
                                          0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};
    const int edits = 1 + static_cast<int>(pick(3));
    for (int k = 0; k < edits && !f.empty(); ++k) {
        switch (pick(4)) {
        case 0: f[pick(f.size())] ^= static_cast<BYTE>(1u << pick(8)); break;
        case 1:
            if (f.size() >= 4) {
                // Gives an even offset with room for four bytes: for 7 bytes pick yields 0 to 3,
                // which becomes 0 or 2.
                const std::size_t at = pick(f.size() - 3) & ~std::size_t{1};
                const std::uint32_t v = nasty[pick(std::size(nasty))];
                // With two bytes just the low half is written, so 0x10000 is stored as 0.
                const int width = pick(2) ? 2 : 4;
                for (int i = 0; i < width && at + i < f.size(); ++i) f[at + i] = static_cast<BYTE>(v >> (8 * i));
            }
            break;
        case 2: f.resize(pick(f.size() + 1)); break;
        case 3: f.insert(f.begin() + static_cast<long>(pick(f.size() + 1)), static_cast<BYTE>(rng())); break;
        }
    }
}

TEST(ExeFuzz, MutatedExecutablesAreRefusedOrReadSafely) {
    const auto root = kit::test::version_tree(0x00040000, 951, 5, {{"FileVersion", "4.00.951"}});
    const std::vector<std::vector<BYTE>> seeds = {
        kit::test::write_ne(root, {kit::test::ExeResource{6, 1, std::vector<BYTE>(30, 1)}}),
        kit::test::write_pe(root, {kit::test::ExeResource{3, 1, std::vector<BYTE>(30, 1)}}),
        kit::test::write_le(root),
    };
    std::mt19937 rng(9051);
    unsigned read = 0;
    for (int round = 0; round < 30000; ++round) {
        // The rounds take turns over the three formats, 10000 each.
        std::vector<BYTE> f = seeds[static_cast<std::size_t>(round) % seeds.size()];
        mutate(f, rng);
        kit::fuzz::run_version_file(f.data(), f.size());
        // Counts inputs that still yield a version block. Without the floor below, the test would
        // pass even if every file were refused at once.
        if (!win::ver::block_in_file(f).empty()) ++read;
    }
    EXPECT_GT(read, 1000u) << "most mutations should still reach the block parser";
}

class InfFuzz : public kit::test::WindowsTest {};

TEST_F(InfFuzz, MutatedSetupFilesLoadAndWalkSafely) {
    using namespace setupinf;
    win::user::SetFailureHandler([](const std::string&) {});
    win::user::SetAnswerMode(win::user::AnswerMode::lenient);
    const std::string seed =
        "[Manufacturer]\n\"V\"\nV(English)=L\n[L]\n\"M one\"=I,x\n[I]\nCopyFiles=A,B\nDriverFile=a.drv\n"
        "[A]\na.drv\nb.386\nt.dll,s.dll\n[B]\nc.icm\n; note\n[Printer1]\nLanguageMonitor=\"m,s.dll\"\n"
        "[SourceDisksFiles]\na.drv=1\nb.386=1\nt.dll=2\nc.icm=1\n";
    std::mt19937 rng(9052);
    for (int round = 0; round < 3000; ++round) {
        std::vector<BYTE> f(seed.begin(), seed.end());
        mutate(f, rng);
        plant("C:\\F.INF", std::string(f.begin(), f.end()));
        LPSTR t = LoadInfFile("C:\\F.INF");
        // Neither result has text to walk, so the round ends here.
        if (t == nullptr || t == InfEmptyFile()) continue;
        for (const char* section : {"Manufacturer", "L", "I", "A", "B", "SourceDisksFiles", "Printer1"}) {
            for (LPSTR line = FindInfSection(nullptr, section); line; line = NextInfLine(line)) {
                char buf[64];
                // Most lines of the seed have fewer than four fields, so this also asks for fields
                // past the end.
                for (int n = 0; n < 4; ++n) GetInfField(line, n, buf, sizeof buf);
            }
            char v[16];
            // In the seed just [I] has this key; the other sections exercise the failed lookup.
            GetSectionKeyValue(nullptr, section, "CopyFiles", v, sizeof v);
        }
        // An edit may have destroyed the section's name, so it can be absent.
        if (LPSTR man = FindInfSection(nullptr, "Manufacturer")) {
            FillModelTable(0, man, 1);
            ReadModelSection(0, man, 1, 0);
        }
        ResetFileList();
        InfReader& r = CurrentInfReader();
        // LocalFree returns null on success, so the assignment also clears the stored handle.
        if (r.driver_keys) r.driver_keys = win::LocalFree(r.driver_keys);
        FreeInfText();
    }
    win::user::TakeFailures();
    // Checked after the last round, so it covers the whole loop.
    EXPECT_EQ(new_resources(), "");
}

}  // namespace
