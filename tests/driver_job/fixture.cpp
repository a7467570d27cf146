/*
 * Installs and loads the driver in a simulated Windows tree, then plays GDI's part towards it.
 * Settings supplies a record, Create turns it into a live context through two ENABLE calls,
 * PrintBlank or StartRaster sends escapes to it, and Delete ends it with DISABLE. What reached the
 * port is read back through LastJob, and TokenLines turns those bytes into lines that tests can
 * compare. A job must be ended or its context deleted before the test finishes, because TearDown
 * reports jobs left open.
 */
#include "tests/driver_job/fixture.h"

#include <algorithm>

#include "driver/core/modstate.h"
#include "platform/kernel/leaks.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"

namespace morvexa::test {

template <class Base>
void DriverTestT<Base>::SetUp() {
    Base::SetUp();
    ASSERT_TRUE(win::module::install_system_files());
    ASSERT_TRUE(win::module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(win::module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
    driver_ = win::LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    // Handles below 32 are LoadLibrary's error codes; TearDown uses the same limit, so a failed
    // load is not freed.
    ASSERT_GE(driver_, 32);
}

template <class Base>
void DriverTestT<Base>::TearDown() {
    EXPECT_TRUE(win::spool::OpenJobs().empty()) << win::spool::DescribeOpenJobs();
    if (driver_ >= 32) win::FreeLibrary(driver_);
    Base::TearDown();
}

template <class Base>
PrivateDevMode DriverTestT<Base>::Settings(const char* port) {
    PrivateDevMode dm{};
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &dm, kDevice, port, nullptr, nullptr, DM_COPY), 1);
    return dm;
}

template <class Base>
std::unique_ptr<Dc> DriverTestT<Base>::Create(const char* port, const PrivateDevMode* dm, win::WORD style) {
    auto dc = std::make_unique<Dc>();
    void* data = const_cast<PrivateDevMode*>(dm);
    // The first call only fills the GDIINFO, whose dpDEVICEsize decides how large the block for
    // the second call must be.
    if (ENABLE(&dc->info, static_cast<win::WORD>(style | win::ENABLE_GDIINFO), kDevice, port, data) != kGdiInfoSize)
        return nullptr;
    // The filler is not zero, so a field that ENABLE leaves unset does not pass for a cleared one.
    dc->block.assign(dc->info.dpDEVICEsize, 0xCD);
    if (ENABLE(dc->block.data(), style, kDevice, port, data) != 1) return nullptr;
    return dc;
}

// Takes the caller's pointer by reference and empties it, so the block goes only after DISABLE has
// used it. A null pointer is accepted.
template <class Base>
void DriverTestT<Base>::Delete(std::unique_ptr<Dc>& dc) {
    if (dc) {
        EXPECT_EQ(DISABLE(dc->pdev()), 1);
    }
    dc.reset();
}

// The codes -100 and -101 tell a failed STARTDOC or NEWFRAME from the driver's own results, which
// are passed on for NEXTBAND and ENDDOC.
template <class Base>
std::int16_t DriverTestT<Base>::PrintBlank(Dc& dc, const char* doc, int pages) {
    char name[140];
    // Escape takes a writable pointer, so the name is copied; one longer than 139 characters is
    // cut.
    win::lstrcpyn(name, doc, sizeof name);
    if (dc.Escape(win::STARTDOC, name, nullptr) <= 0) return -100;
    const bool banding = (dc.info.dpRaster & win::RC_BANDING) != 0;
    for (int p = 0; p < pages; ++p) {
        if (!banding) {
            if (dc.Escape(win::NEWFRAME) != 1) return -101;
            continue;
        }
        for (int guard = 0; guard < 1000; ++guard) {
            win::GPOINT shift{};
            win::GRECT rect{};
            const std::int16_t r = dc.Escape(win::NEXTBAND, &shift, &rect);
            if (r != 1) return r;
            // An empty rectangle is the driver's sign that the page has no more bands.
            if (rect.left == rect.right || rect.top == rect.bottom) break;
        }
    }
    return dc.Escape(win::ENDDOC);
}

template <class Base>
std::unique_ptr<Dc> DriverTestT<Base>::StartRaster(bool color) {
    PrivateDevMode dm = Settings();
    dm.bHpgl2 = 0;
    dm.dmColor = color ? 2 : 1;
    auto dc = Create("LPT1:", &dm);
    char name[] = "doc";
    if (!dc || dc->Escape(win::STARTDOC, name, nullptr) <= 0) return nullptr;
    return dc;
}

template <class Base>
std::string DriverTestT<Base>::LastJob() {
    const auto& jobs = win::spool::Jobs();
    if (jobs.empty()) return {};
    const auto bytes = win::spool::JobBytes(jobs.back());
    return std::string(bytes.begin(), bytes.end());
}

// The method bodies are in this source file, so a fixture on another base needs its own line here
// to link.
template class DriverTestT<kit::test::WindowsTest>;
template class DriverTestT<kit::test::Windows95Test>;

std::vector<std::string> TokenLines(const std::string& bytes) {
    const reader::ByteSpan data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const reader::TokenList list = reader::tokenize(data);
    std::vector<std::string> out;
    for (const auto& t : list.tokens) {
        if (t.kind == reader::TokenKind::Pjl)
            out.push_back(t.pjl.raw + (t.pjl.crlf ? "<CRLF>" : ""));
        else
            out.push_back(reader::printable(data.subspan(t.offset, t.length), 128));
    }
    // A stream that cannot be read to its end gets an extra last line, so a comparison with the
    // expected lines fails and shows the reason.
    if (!list.ok) out.push_back("error: " + reader::format_error(list.error));
    return out;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& what) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), what));
}


}  // namespace morvexa::test
