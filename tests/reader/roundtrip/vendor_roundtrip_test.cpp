// The real engines of the printer's own methods read back through the
// reader: the CMYK ink planes against the screened band, the landscape
// blocks of 1026 and 2048 against the band they were given.
#include <cstring>
#include <map>

#include "driver/graphics/cmyk_internal.h"
#include "driver/graphics/dither_tables.h"
#include "driver/graphics/screen_tables.h"
#include "host/reader/ink_planes.h"
#include "tests/engines/fixture.h"

namespace {

using enginetest::Device;
using morvexa::BYTE;

// The reader's A4 records at 300 dpi (portrait, landscape), scaled.
morvexa::PaperRecord A4(bool landscape, int dpi) {
    const int s = dpi / 300;
    morvexa::PaperRecord rc{};
    if (!landscape) {
        rc.cxPaper = 2480 * s, rc.cyPaper = 3507 * s, rc.cxPrintable = 2338 * s, rc.cyPrintable = 3382 * s;
        rc.xOffset = 71 * s, rc.yOffset = 75 * s;
    } else {
        rc.cxPaper = 3507 * s, rc.cyPaper = 2480 * s, rc.cxPrintable = 3389 * s, rc.cyPrintable = 2376 * s;
        rc.xOffset = 59 * s, rc.yOffset = 50 * s;
    }
    return rc;
}

// A job around the engine's bytes as the driver frames a page: the PJL
// screening mode, units and resolution `dpi`, the A4 page set-up.
reader::JobResult ReadJob(const std::string& bytes, int dpi, bool landscape, const char* aptmode) {
    std::string j;
    j += '\0';
    j += "\033%-12345X@PJL \r\n@PJL JOB NAME=\"t\"\r\n";
    if (aptmode) j += std::string("@PJL SET APTMODE = ") + aptmode + "\n";
    j += "@PJL ENTER LANGUAGE=PCL\n\033E\033&u" + std::to_string(dpi) + "D";
    j += landscape ? "\033&l1o26a1e46F" : "\033&l0o26a4d1e45F";
    j += "\033*t" + std::to_string(dpi) + "R";
    j += bytes;
    j += "\f\033E\033%-12345X@PJL EOJ NAME=\"t\"\r\n\033%-12345X";
    return reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(j.data()), j.size()));
}

std::string Rgb(reader::Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// ---- CMYK ----

// The device rows each ink's screen makes of the band, worked out group by
// group with the driver's separation and screens (ink 0 cyan .. 3 black),
// indexed from the band's first device row.
struct Screened {
    std::vector<std::vector<BYTE>> rows[4];
    bool fourBit = false;
    int rep = 1;  // device pixels per band pixel, both ways
    unsigned level(int ink, std::size_t row, std::size_t col) const {
        if (row >= rows[ink].size()) return 0;
        const std::vector<BYTE>& r = rows[ink][row];
        if (fourBit) return col / 2 < r.size() ? (col & 1 ? r[col / 2] & 15u : r[col / 2] >> 4u) : 0;
        return col / 8 < r.size() && (r[col / 8] >> (7 - col % 8) & 1) ? 14 : 0;
    }
};

Screened ScreenBand(Device& d, long p0) {
    morvexa::PDEVICE* p = d.get();
    const bool blackOnly = p->page.wScreening & 0x40, dpi600 = p->mode.wResolution == 600;
    const bool landscape = p->wMagic == morvexa::kMagicLandscape;
    const int pixels = landscape ? d.bm().bmHeight : d.bm().bmWidth;
    const int rows = landscape ? d.bm().bmWidth : d.bm().bmHeight;
    const int G = dpi600 ? 4 : 2;
    Screened s;
    s.fourBit = p->page.wScreening & 1;
    s.rep = dpi600 ? 1 : 2;
    const std::uint32_t rowBytes = morvexa::InkRowBytes(p, static_cast<std::uint32_t>(pixels));
    std::vector<BYTE> zero(static_cast<std::size_t>(pixels), 0);
    for (int i = 0; i < rows; i += G) {
        const int g = std::min(G, rows - i);
        std::vector<BYTE> pl[4][3], kRow[4];
        bool white = true;
        for (int r = 0; r < g; ++r)
            for (int k = 0; k < 3; ++k) {
                pl[r][k].resize(static_cast<std::size_t>(pixels));
                for (int x = 0; x < pixels; ++x) {
                    pl[r][k][x] = landscape ? d.Row(k, x)[d.bm().bmWidth - 1 - (i + r)] : d.Row(k, i + r)[x];
                    white = white && pl[r][k][x] == 255;
                }
            }
        for (auto& ink : s.rows) ink.resize(static_cast<std::size_t>((i + g) * s.rep));
        if (white) continue;
        const BYTE* ink[4][4];
        for (int r = 0; r < 4; ++r) {
            if (r >= g) {
                for (auto& c : ink) c[r] = zero.data();
                continue;
            }
            kRow[r].assign(static_cast<std::size_t>(pixels), 0);
            if (blackOnly) {
                morvexa::SeparateBlackOnly(pl[r][0].data(), pl[r][1].data(), pl[r][2].data(), pixels, false);
                ink[3][r] = pl[r][0].data();
                ink[0][r] = ink[1][r] = ink[2][r] = zero.data();
            } else {
                morvexa::SeparateCmyk(pl[r][0].data(), pl[r][1].data(), pl[r][2].data(), kRow[r].data(), pixels, s.fourBit, false);
                for (int k = 0; k < 3; ++k) ink[k][r] = pl[r][k].data();
                ink[3][r] = kRow[r].data();
            }
        }
        for (int n = blackOnly ? 3 : 0; n < 4; ++n) {
            std::vector<BYTE> screen(4 * rowBytes + 16);
            static constexpr int kScreenOf[4] = {1, 2, 3, 0};
            const auto pr = static_cast<std::int32_t>(p0 + i);
            if (s.fourBit) morvexa::ScreenPhase(ink[n], g, screen.data(), rowBytes, pixels, pr, dpi600, kScreenOf[n]);
            else morvexa::ScreenCell4x4(ink[n], screen.data(), rowBytes, pixels, pr, dpi600);
            for (int r = 0; r < g * s.rep; ++r)
                s.rows[n][static_cast<std::size_t>(i * s.rep + r)].assign(screen.begin() + r * rowBytes, screen.begin() + (r + 1) * rowBytes);
        }
    }
    return s;
}

void PaintBand(Device& d) {
    const int w = d.bm().bmWidth, h = d.bm().bmHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if ((d->wMagic == morvexa::kMagicLandscape ? x : y) / 4 == 2) continue;  // a white group
            d.Color(x, y, static_cast<BYTE>(x * 5 + y), static_cast<BYTE>(255 - (x + 2 * y) % 256), static_cast<BYTE>((x * y) % 256));
        }
    d.Color(w - 1, h - 1, 0, 0, 0);
    d.Color(0, 0, 0, 255, 255);  // an asymmetric corner: pure cyan
}

TEST(CmykRoundTrip, PagesAreTheScreenedPlanesAsPrintedColours) {
    struct Case {
        bool landscape;
        int dpi;
        int screening;  // bit 0 four-bit, bit 6 black only (2: two-level)
        int w, h;
        int misalign;   // page rows off the alignment the engine keeps
    };
    const Case cases[] = {{false, 600, 1, 70, 37, 0},  {false, 600, 2, 70, 37, 0}, {false, 300, 1, 33, 21, 0},
                          {false, 300, 2, 33, 21, 0},  {false, 600, 0x41, 50, 20, 0}, {false, 600, 0x40, 50, 23, 0},
                          {true, 600, 1, 24, 61, 0},   {true, 300, 2, 20, 45, 0},  {true, 300, 1, 17, 30, 0},
                          {true, 600, 0x40, 21, 40, 0}, {false, 600, 1, 40, 24, 5}, {false, 300, 0x41, 30, 9, 3}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.dpi) + (c.landscape ? " landscape" : " portrait") + " screening " +
                                 std::to_string(c.screening) + " misaligned " + std::to_string(c.misalign);
        Device d(true, c.landscape);
        d->mode.wResolution = static_cast<morvexa::WORD>(c.dpi);
        d->page.wScreening = static_cast<std::int16_t>(c.screening);
        d->rcPaper = A4(c.landscape, c.dpi);
        morvexa::AllocColorPlaneBuffers(d.get());
        d.Band(c.w, c.h);
        PaintBand(d);
        // The band's first page row: 160 / 80 (a multiple of 16 / 8) plus the misalignment.
        const long E = c.dpi == 600 ? 100 : 50, m = c.dpi == 600 ? 16 : 8;
        const long want = (c.dpi == 600 ? 160 : 80) + c.misalign;
        long cursor;
        if (!c.landscape) {
            cursor = want + E - d->rcPaper.yOffset;
            d->stream.yCursor = static_cast<std::int16_t>(cursor);
        } else {
            cursor = d->rcPaper.cxPaper - d->rcPaper.xOffset - E - want;
            d->stream.xCursor = static_cast<std::int16_t>(cursor);
        }
        // The engine moves the band to the nearest aligned page row (a signed
        // remainder): so does the expectation.
        long shift = want % m;
        if (shift >= m / 2) shift -= m;
        const long p0 = want - shift;
        const Screened s = ScreenBand(d, p0);
        const bool fourBit = c.screening & 1;
        const reader::JobResult r = ReadJob(enginetest::SendBand(d), c.dpi, c.landscape, fourBit ? "ON4" : "ON");
        ASSERT_TRUE(r.ok) << what << ": " << reader::format_error(r.error);
        ASSERT_EQ(r.pages.size(), 1u) << what;
        EXPECT_FALSE(r.has_finding("ink-mode-unknown")) << what;
        EXPECT_FALSE(r.has_finding("ink-off-page")) << what;
        const reader::Image& page = r.pages[0].raster;
        // Band pixel (x, y) and where it lies on the page; group row i is
        // band row i (portrait) or band column W - 1 - i (landscape).
        const int rows = c.landscape ? c.w : c.h, pixels = c.landscape ? c.h : c.w;
        const unsigned full = 14u * s.rep * s.rep;
        std::size_t ink = 0, bad = 0;
        std::string first;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < pixels; ++j) {
                unsigned sum[4] = {0, 0, 0, 0};
                for (int n = 0; n < 4; ++n)
                    for (int dy = 0; dy < s.rep; ++dy)
                        for (int dx = 0; dx < s.rep; ++dx)
                            sum[n] += s.level(n, static_cast<std::size_t>(i * s.rep + dy), static_cast<std::size_t>(j * s.rep + dx));
                const reader::Rgb e = reader::ink_colour(sum[0], sum[1], sum[2], sum[3], full);
                const long px = c.landscape ? cursor - 1 - i + shift : j;
                const long py = c.landscape ? j : cursor + i - shift;
                const reader::Rgb g = page.get(static_cast<int>(px), static_cast<int>(py));
                if (!e.white()) ++ink;
                if (!(e == g) && bad++ == 0)
                    first = "row " + std::to_string(i) + " pixel " + std::to_string(j) + ": expected " + Rgb(e) + " got " + Rgb(g);
            }
        EXPECT_EQ(bad, 0u) << what << ": " << first;
        EXPECT_EQ(page.ink_pixels(), ink) << what << ": ink outside the band";
        EXPECT_GT(ink, 0u) << what;
    }
}

// Coverage per screen period against the ink the separation asked for: the
// screens are tone curves of their own, so the page's coverage must rise
// with the ink, be exact at none and full, and stay near the asked value.
TEST(CmykRoundTrip, CoverageFollowsTheSeparatedInk) {
    for (int screening : {1, 2}) {
        const int w = 120, h = 60;  // whole periods of every screen (8, 20, 6; cells of 4)
        Device d(true);
        d->page.wScreening = static_cast<std::int16_t>(screening);
        d->rcPaper = A4(false, 600);
        morvexa::AllocColorPlaneBuffers(d.get());
        double last = -1;
        for (int v : {0, 48, 128, 208, 255}) {
            d.Band(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) d.Color(x, y, static_cast<BYTE>(255 - v), 255, 255);  // cyan ink v
            const int top = 160 + 100 - 150;  // page row number 160
            d->stream.yCursor = top;
            const reader::JobResult r = ReadJob(enginetest::SendBand(d), 600, false, screening & 1 ? "ON4" : "ON");
            ASSERT_TRUE(r.ok) << reader::format_error(r.error);
            double cov = 0;
            if (v) {
                const reader::Image& page = r.pages.at(0).raster;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const reader::Rgb g = page.get(x, top + y);
                        EXPECT_EQ(g.g, 255);
                        EXPECT_EQ(g.b, 255);
                        cov += (255 - g.r) / 255.0;
                    }
                cov /= w * h;
            } else {
                EXPECT_TRUE(r.pages.empty() || r.pages[0].raster.blank());
            }
            EXPECT_GT(cov, last) << screening << " at " << v;
            EXPECT_NEAR(cov, v / 255.0, v == 0 || v == 255 ? 0.0 : 0.2) << screening << " at " << v;
            last = cov;
        }
    }
}

// ---- landscape blocks of 1026 and 2048 ----

// A landscape band whose ink is the band's own: band column c lies on page
// column cursor - W + c, band row j on page row j.
std::string CompareLandscape(Device& d, const std::vector<reader::Rgb>& band, const reader::Image& page, long cursor) {
    const int w = d.bm().bmWidth, h = d.bm().bmHeight;
    return enginetest::CompareBand(band, w, h, page, static_cast<int>(cursor - w), 0);
}

TEST(VendorRoundTrip, LandscapeMonoBlocksReadBackAsTheBand) {
    struct Case {
        int dpi;
        int w, h;
    };
    for (const Case& c : {Case{600, 32, 300}, Case{300, 48, 200}, Case{600, 16, 700}}) {
        Device d(false, true);
        d->mode.bCompression = 1;
        d->mode.wResolution = static_cast<morvexa::WORD>(c.dpi);
        d->rcPaper = A4(true, c.dpi);
        d.Band(c.w, c.h);
        // An asymmetric mark: a long column, a short one beside it, a foot.
        for (int y = 10; y < c.h - 10; ++y) d.Ink(c.w - 1, y);
        d.Ink(c.w - 2, 20);
        for (int x = 0; x < c.w / 2; ++x) d.Ink(x, c.h - 1);
        for (int y = 0; y < 40; ++y) d.Ink(3, y + 100);
        const long cursor = 1000;
        d->stream.xCursor = static_cast<std::int16_t>(cursor);
        const auto band = d.Snapshot();
        const reader::JobResult r = ReadJob(enginetest::SendBand(d), c.dpi, true, nullptr);
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        EXPECT_EQ(CompareLandscape(d, band, r.pages.at(0).raster, cursor), "") << c.dpi << " " << c.w;
    }
}

TEST(VendorRoundTrip, LandscapeColourBlocksReadBackAsTheDitheredBand) {
    Device d(true, true);
    d->mode.bCompression = 1;
    d->rcPaper = A4(true, 600);
    morvexa::AllocColorPlaneBuffers(d.get());
    d.Band(40, 70);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 40; ++x)
            if (x != 12) d.Color(x, y, static_cast<BYTE>(x * 6), static_cast<BYTE>(y * 3), static_cast<BYTE>(x + y));
    const long cursor = 800;
    d->stream.xCursor = static_cast<std::int16_t>(cursor);
    // The dither phase of band column c and row j: (j, c) with the band at
    // origin 0 (columns are taken from the last, the phase row falling).
    auto band = d.Snapshot();
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 40; ++x) {
            reader::Rgb& px = band[static_cast<std::size_t>(y) * 40 + x];
            if (px.white()) continue;
            for (int k = 0; k < 3; ++k) {
                const auto& pk = morvexa::PatternForType(k);
                const int t = pk.table[static_cast<std::size_t>((x + pk.yOffset) % pk.height) * pk.width +
                                       static_cast<std::size_t>((y + pk.xOffset) % pk.width)];
                std::uint8_t& ch = k == 0 ? px.r : k == 1 ? px.g : px.b;
                ch = static_cast<std::uint8_t>(ch >= t ? 255 : 0);
            }
        }
    const reader::JobResult r = ReadJob(enginetest::SendBand(d), 600, true, nullptr);
    ASSERT_TRUE(r.ok) << reader::format_error(r.error);
    EXPECT_EQ(CompareLandscape(d, band, r.pages.at(0).raster, cursor), "");
}

}  // namespace
