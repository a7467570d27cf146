/*
 * Installs and loads the driver for a test, has it build a font list, and takes the resulting
 * block apart. Settings and Request supply the two inputs of BuildFontList, and Build copies its
 * global block into a string. Header, Entries and PoolText then read that string as a header, an
 * entry array and a text pool lying back to back.
 */
#include "tests/driver_fonts/fixture.h"

#include <cstring>

#include "driver/ui/devmode_fns.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"

namespace morvexa::test {

constexpr const char kDevice[] = "Varnock KT-9050K series";

void FontListTest::SetUp() {
    WindowsTest::SetUp();
    ASSERT_TRUE(win::module::install_system_files());
    ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
    driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_GE(driver_, 32);
}

void FontListTest::TearDown() {
    // TearDown also runs after a failed SetUp, when driver_ may hold an error code below 32
    // instead of a module handle.
    if (driver_ >= 32) win::FreeLibrary(driver_);
    WindowsTest::TearDown();
}

PrivateDevMode FontListTest::Settings(const char* port) {
    PrivateDevMode dm{};
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &dm, kDevice, port, nullptr, nullptr, DM_COPY), 1);
    return dm;
}

win::HANDLE FontListTest::Request(const char* port, std::int16_t softFonts) {
    const win::HANDLE h = win::GlobalAlloc(win::GHND, sizeof(FontListRequest));
    auto* r = static_cast<FontListRequest*>(win::GlobalLock(h));
    std::string section = std::string("MORVEXA,") + port;
    // The section name carries no colon: LPT1: becomes MORVEXA,LPT1.
    if (!section.empty() && section.back() == ':') section.pop_back();
    // GHND zeroes the block, so stopping one byte short keeps the name terminated.
    std::strncpy(r->szSection, section.c_str(), sizeof r->szSection - 1);
    r->nSoftFonts = softFonts;
    win::GlobalUnlock(h);
    return h;
}

// The result is a copy, so the global block can be freed here and callers own nothing. A failed
// build gives an empty string, which must not be passed to Header or Entries; the reason is left
// in error.
std::string FontListTest::Build(const PrivateDevMode& dm, const char* port, std::int16_t* error,
                                std::int16_t softFonts) {
    std::int16_t code = 0;
    const win::HANDLE h = BuildFontList(&dm, Request(port, softFonts), port, driver_, &code);
    if (error != nullptr) *error = code;
    if (h == 0) return {};
    const auto* p = static_cast<const char*>(win::GlobalLock(h));
    std::string bytes(p, win::GlobalSize(h));
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    return bytes;
}

// Appends to WIN.INI, so sections planted earlier stay; a second call for the same section adds
// another one instead of merging the keys.
void FontListTest::PortSection(const std::vector<kit::test::IniKey>& keys, const char* section) {
    const std::string before = file_exists("C:\\WINDOWS\\WIN.INI") ? ini() : std::string();
    plant("C:\\WINDOWS\\WIN.INI", before + kit::test::ini_section(section, keys));
}

std::string FontListTest::SoftPfm(const std::string& face, int orientation, bool etm) {
    kit::test::PfmSpec spec;
    spec.face = face;
    // Without etm the orientation argument has no effect.
    if (etm) spec.etm = kit::test::FieldValues{{"etmOrientation", orientation}, {"etmMinScale", 1}, {"etmMaxScale", 1}};
    spec.driver_info = kit::test::FieldValues{{"epSymbolSet", 20}};
    return kit::test::build_pfm(spec);
}

// The reference points into the string's own storage, so the block must outlive it and stay
// unmodified.
const FontSummaryHeader& Header(const std::string& block) {
    return *reinterpret_cast<const FontSummaryHeader*>(block.data());
}

std::vector<FontEntry> Entries(const std::string& block) {
    std::vector<FontEntry> out(static_cast<std::size_t>(Header(block).nFonts));
    std::memcpy(out.data(), block.data() + sizeof(FontSummaryHeader), out.size() * sizeof(FontEntry));
    return out;
}

std::string PoolText(const std::string& block, int offset) {
    if (offset < 0) return "<none>";
    // Offsets count from the end of the entry array: with three entries, offset 0 is the byte
    // right after the third. A negative offset means no text.
    const std::size_t pool = sizeof(FontSummaryHeader) + sizeof(FontEntry) * Entries(block).size();
    return std::string(block.c_str() + pool + offset);
}

}  // namespace morvexa::test
