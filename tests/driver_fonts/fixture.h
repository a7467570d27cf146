// The driver installed and loaded in a fresh tree, with helpers that build
// font lists for its settings and plant soft fonts and cartridges for a port.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/devmode.h"
#include "driver/fonts/fontdata.h"
#include "driver/fonts/fontlist.h"
#include "tests/support/fontmetrics_files.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {

class FontListTest : public kit::test::WindowsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    PrivateDevMode Settings(const char* port = "LPT1:");
    // A zeroed request for the port's section, as the cache reader prepares it.
    win::HANDLE Request(const char* port = "LPT1:", std::int16_t softFonts = 0);
    // The built block's bytes (empty when the build failed), its code in *error.
    std::string Build(const PrivateDevMode& dm, const char* port = "LPT1:", std::int16_t* error = nullptr,
                      std::int16_t softFonts = 0);
    // WIN.INI with these lines added to [MORVEXA,LPT1].
    void PortSection(const std::vector<kit::test::IniKey>& keys, const char* section = "MORVEXA,LPT1");
    // A soft-font PFM with the face and options, planted at the DOS path.
    static std::string SoftPfm(const std::string& face, int orientation = 0, bool etm = true);
    win::HINSTANCE driver_ = 0;
};

// Readers of a summary block's bytes.
const FontSummaryHeader& Header(const std::string& block);
std::vector<FontEntry> Entries(const std::string& block);
std::string PoolText(const std::string& block, int offset);

}  // namespace morvexa::test
