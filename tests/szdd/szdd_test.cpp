// The disk compressor against the layer's LZ expansion and Debian's msexpand:
// every length that matters, real modules, and the same bytes every time.
#include "tools/szdd/szdd.h"

#include "platform/lzexpand/lzexpand.h"
#include "platform/module/embedded.h"
#include "tests/support/run_program.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies by range, so zero bytes inside the data survive.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Inputs: the short lengths mscompress gets wrong, ring-sized ones, runs,
// text, noise and a real module.
std::vector<std::pair<std::string, Bytes>> inputs() {
    std::vector<std::pair<std::string, Bytes>> v;
    v.push_back({"empty", {}});
    // Each input is a prefix of the 15-character literal; at n = 15 the last index read is 14,
    // just before the terminator.
    for (int n = 1; n <= 15; ++n) {
        Bytes b;
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>("abcabcabcabcabc"[i]));
        v.push_back({std::to_string(n) + " bytes", b});
    }
    v.push_back({"4 KB + 1 of one byte", Bytes(4097, 'x')});
    v.push_back({"blanks", Bytes(5000, ' ')});
    Bytes text;
    // Section names come round every 37 lines while key numbers keep growing, so the text mixes
    // long repeats with small changes. The size is tested before a line is added, so the last line
    // may run past 20000.
    for (int i = 0; text.size() < 20000; ++i) {
        const std::string line = "[Section" + std::to_string(i % 37) + "]\r\nKey" + std::to_string(i) + "=Value, more\r\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    v.push_back({"text", text});
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    Bytes noise(9000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    v.push_back({"noise", noise});
    const auto* module = win::module::find_embedded("FELDLEXA.DLL");
    // ASSERT cannot be used in a function that returns a value, so a missing module is recorded as
    // a failure and the other inputs are still tested.
    EXPECT_NE(module, nullptr);
    if (module) v.push_back({"FELDLEXA.DLL", Bytes(module->data, module->data + module->size)});
    return v;
}

class Szdd : public kit::test::WindowsTest {};

TEST_F(Szdd, TheLayersExpansionGivesTheOriginalBack) {
    for (const auto& [what, data] : inputs()) {
        const Bytes packed = kit::szdd::compress(data, 'L');
        // Byte 9 of an SZDD header holds the character that the underscore replaced in the file
        // name.
        EXPECT_EQ(packed[9], 'L') << what;
        EXPECT_EQ(packed.size() >= kit::szdd::kHeaderSize, true);
        plant("C:\\DISK1\\FILE.DL_", str(packed));
        std::vector<win::BYTE> back;
        ASSERT_TRUE(win::lz::expand_file("C:\\DISK1\\FILE.DL_", back)) << what;
        EXPECT_TRUE(back == data) << what;
        // A second run over the same input must give equal bytes, which would catch state kept
        // between calls.
        EXPECT_EQ(kit::szdd::compress(data, 'L'), packed) << what << ": deterministic";
    }
}

TEST_F(Szdd, MsexpandGivesTheOriginalBack) {
    const std::string tool = "/usr/bin/msexpand";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "mscompress is on the kit's package list";
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kit-szdd-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const auto& [what, data] : inputs()) {
        const auto path = (dir / "IN.BI_").string();
        const Bytes packed = kit::szdd::compress(data, 'N');
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool reads the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                                    static_cast<std::streamsize>(packed.size()));
        std::string out;
        EXPECT_EQ(kit::test::run_program({tool}, &out, path), 0) << what;
        EXPECT_EQ(out, str(data)) << what;
    }
    std::filesystem::remove_all(dir);
}

TEST(SzddCompressor, FindsRealMatchesAndNamesTheDiskFile) {
    Bytes text;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = "device=bi-di.386 ; line " + std::to_string(i % 10) + "\r\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // Each line is 27 bytes and the ten variants repeat every 270 bytes, well inside the format's
    // 4096-byte window, so nearly everything after the first round can be a match.
    EXPECT_LT(kit::szdd::compress(text, 0).size(), text.size() / 5);
    // A match covers at most 18 bytes and costs two bytes and a flag bit. 100000 zeros thus need
    // about 5556 matches, or some 11800 bytes, against the limit of 12500, so matches must run at
    // nearly full length.
    EXPECT_LT(kit::szdd::compress(Bytes(100000, 0), 0).size(), 100000u / 8);

    char replaced = 1;
    EXPECT_EQ(kit::szdd::packed_name("MORVEXA.drv", &replaced), "MORVEXA.dr_");
    EXPECT_EQ(replaced, 'v');
    // With no extension nothing is replaced, and the call must write 0 over the 'v' left by the
    // call before.
    EXPECT_EQ(kit::szdd::packed_name("README", &replaced), "README._");
    EXPECT_EQ(replaced, 0);
}

}  // namespace
