// A host that lacks one file of the font packages: the tree gets every other
// font with its [fonts] line, that one is left out, and the kit names the
// file it looked for.
#include "tests/support/windows_test.h"

#include "host/fonts/tree_fonts.h"
#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kit::tree_fonts::kTreeFonts;

class TreeFonts : public kit::test::Windows95Test {};

TEST_F(TreeFonts, AMissingPackageFileIsLeftOutAndNamed) {
    // The packages as the host has them, less Liberation Mono Bold.
    const fs::path packages = map_drive('P');
    const std::string_view gone = "LiberationMono-Bold.ttf";
    for (const auto& f : kTreeFonts) {
        if (f.source == gone) continue;
        const fs::path real = kit::tree_fonts::source_path(f);
        ASSERT_TRUE(fs::is_regular_file(real)) << real << " of the font packages is not on this host";
        const fs::path here = packages / real.relative_path();
        fs::create_directories(here.parent_path());
        fs::create_symlink(real, here);
    }
    std::vector<std::string> missing;
    ASSERT_TRUE(kit::tree_fonts::install(&missing, packages));
    const std::string looked_for = (packages / "usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf").string();
    ASSERT_EQ(missing, std::vector<std::string>{looked_for});

    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    kit::tree_fonts::report_missing(missing, out);
    std::fclose(out);
    const std::string said(text, size);
    std::free(text);
    EXPECT_EQ(said, "kit: font file " + looked_for + " is missing; its font is left out\n");

    win::profile::drop_cache();
    auto fonts_line = [](const char* key) {
        char value[32] = {};
        win::GetProfileString("fonts", key, "", value, sizeof value);
        return std::string(value);
    };
    EXPECT_EQ(fonts_line("Liberation Mono Bold (TrueType)"), "");
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\FONTS\\LIBMONOB.TTF"));
    EXPECT_EQ(fonts_line("Liberation Mono (TrueType)"), "LIBMONO.TTF");
    EXPECT_EQ(read_file("C:\\WINDOWS\\FONTS\\LIBMONO.TTF").size(),
              fs::file_size("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"));
    EXPECT_EQ(fonts_line("MS Sans Serif 8,10,12 (VGA res)"), "SSERIFE.FON") << "the raster fonts do not depend on it";
}

}  // namespace
