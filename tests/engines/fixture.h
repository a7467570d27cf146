// A device with a band of its own, a recording spooler, and the way back from
// the engines' bytes to a page image through the project's printer-data
// reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/core/bandgeom.h"
#include "driver/core/pdevice.h"
#include "driver/core/stream.h"
#include "driver/graphics/engines.h"
#include "host/reader/job.h"
#include "platform/kernel/memory.h"
#include "tests/support/windows_test.h"

namespace enginetest {

using morvexa::BandBitmap;
using morvexa::BYTE;
using morvexa::PDEVICE;
using Bytes = std::vector<std::uint8_t>;

inline std::string& Captured() {
    static std::string bytes;
    return bytes;
}

inline std::int16_t Capture(std::int16_t, const BYTE* data, morvexa::WORD count) {
    Captured().append(reinterpret_cast<const char*>(data), count);
    return static_cast<std::int16_t>(count);
}
inline void NoHeader(PDEVICE*) {}

// A4 at 600 dpi: printable 4,676 x 6,764.
inline morvexa::PaperRecord A4At600() {
    morvexa::PaperRecord rc{};
    rc.cxPaper = 4960;
    rc.cyPaper = 7014;
    rc.cxPrintable = 4676;
    rc.cyPrintable = 6764;
    rc.xOffset = 142;
    rc.yOffset = 150;
    return rc;
}

struct Device {
    std::unique_ptr<PDEVICE> p = std::make_unique<PDEVICE>();
    std::vector<BYTE> bits;

    PDEVICE* operator->() { return p.get(); }
    PDEVICE* get() { return p.get(); }
    BandBitmap& bm() { return p->band.bmBand; }

    explicit Device(bool color = false, bool landscape = false) {
        p->wMagic = landscape ? morvexa::kMagicLandscape : morvexa::kMagicPortrait;
        p->stream.hJob = 7;
        p->stream.wOutStatus = 1;
        p->job.bJobFlags = morvexa::kJobPageHeaderSent | morvexa::kJobHeaderSent;
        p->raster.bLastMethod = 255;
        // An earlier band of the page sent the pattern transparency with its
        // raster colour (OutputBand): these tests read the engines' bytes.
        p->stream.bPclState = 0x02;
        p->raster.wRasterWidth = p->raster.wRasterHeight = -1;
        p->colorState.wColor = color ? 2 : 1;
        p->mode.wResolution = 600;
        p->mode.wScale = 100;
        p->mode.wHalftone = 257;
        p->page.wPagesPerSheet = 1;
        p->page.wMediaType = 1;
        p->rcPaper = A4At600();
    }
    ~Device() {
        morvexa::FreeRowBuffers(p.get());
        morvexa::FreeSeedRowBuffers(p.get());
    }

    // Lays the band out (huge when over 64 KB) and clears it to white.
    void Band(int width, int height) {
        BandBitmap& b = bm();
        b = BandBitmap{};
        b.bmWidth = static_cast<morvexa::INT>(width);
        b.bmHeight = static_cast<morvexa::INT>(height);
        const bool color = p->colorState.wColor == 2;
        b.bmPlanes = color ? 3 : 1;
        b.bmBitsPixel = color ? 8 : 1;
        morvexa::LayoutBandBitmap(b);
        bits.assign(morvexa::BandBufferSize(b) + 16, 0xCD);
        b.bmBits = bits.data();
        morvexa::ClearBand(b);
    }
    BYTE* Row(int plane, int y) { return morvexa::BandRowPtr(bm(), plane, y); }
    bool Huge() { return bm().bmSegmentIndex != 0; }

    // Mono pixel (1 = black ink) and colour pixel.
    void Ink(int x, int y) { Row(0, y)[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8))); }
    void Color(int x, int y, BYTE r, BYTE g, BYTE b) {
        Row(0, y)[x] = r;
        Row(1, y)[x] = g;
        Row(2, y)[x] = b;
    }

    // What the band holds, pixel by pixel (row-major).
    std::vector<reader::Rgb> Snapshot() {
        std::vector<reader::Rgb> v;
        const bool color = p->colorState.wColor == 2;
        for (int y = 0; y < bm().bmHeight; ++y)
            for (int x = 0; x < bm().bmWidth; ++x) {
                if (color) v.push_back({Row(0, y)[x], Row(1, y)[x], Row(2, y)[x]});
                else v.push_back((Row(0, y)[x / 8] & (0x80 >> (x % 8))) ? reader::kWhite : reader::kBlack);
            }
        return v;
    }
};

// The page equals the snapshot placed at (ox, oy), white elsewhere; "" when
// it does, else where it first does not.
inline std::string CompareBand(const std::vector<reader::Rgb>& band, int w, int h, const reader::Image& page, int ox,
                               int oy) {
    std::size_t ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const reader::Rgb e = band[static_cast<std::size_t>(y) * w + x];
            if (!e.white()) ++ink;
            const reader::Rgb g = page.contains(ox + x, oy + y) ? page.get(ox + x, oy + y) : reader::kWhite;
            if (!(e == g))
                return "band (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " + std::to_string(e.r) + "," +
                       std::to_string(e.g) + "," + std::to_string(e.b) + " got " + std::to_string(g.r) + "," +
                       std::to_string(g.g) + "," + std::to_string(g.b);
        }
    if (page.ink_pixels() != ink)
        return "ink outside the band: " + std::to_string(page.ink_pixels()) + " pixels, band " + std::to_string(ink);
    return "";
}

// Runs the band through the engines with the stream captured.
inline std::string Run(Device& d, const std::function<void()>& call) {
    Captured().clear();
    morvexa::SetStreamHooks({&NoHeader, &Capture, nullptr, nullptr});
    call();
    morvexa::FlushBytes(d.get());
    morvexa::ResetStreamHooks();
    return Captured();
}
inline std::string SendBand(Device& d) {
    return Run(d, [&] { morvexa::OutputBand(d.get()); });
}

// A job around the engine's bytes: units and raster resolution 600, the page,
// the cursor at (x, y) (dots), the bytes, a form feed.
inline reader::JobResult ReadBack(const std::string& engineBytes, int x, int y, bool landscape = false) {
    std::string j;
    j += "\033E\033&u600D";
    j += landscape ? "\033&l1o26a1e46F" : "\033&l0o26a4d1e45F";
    j += "\033*t600R";
    j += "\033*p" + std::to_string(x) + "x" + std::to_string(y) + "Y";
    j += engineBytes;
    j += "\f\033E";
    return reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(j.data()), j.size()));
}

// Random ink: a fixed seed per test.
inline std::mt19937& Rng() {
    static std::mt19937 rng(12345);
    return rng;
}

// Where the reader paints a one-pixel raster row sent at cursor (0, 0): the
// page pixel of the printable origin, portrait or landscape.
inline std::pair<int, int> Origin(bool landscape) {
    static std::pair<int, int> known[2] = {{-1, -1}, {-1, -1}};
    if (known[landscape].first >= 0) return known[landscape];
    const std::string bytes = std::string("\033*r1A\033*b1W") + '\x80' + "\033*rB";
    const auto r = ReadBack(bytes, landscape ? 1 : 0, 0, landscape);
    EXPECT_TRUE(r.ok);
    const auto& im = r.pages.at(0).raster;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (!im.white_at(x, y)) return known[landscape] = {x, y};
    ADD_FAILURE() << "no pixel";
    return {0, 0};
}

// Sends the band with the device's settings from cursor (x0, y0) and
// compares the page with the band as it was.
inline void ExpectRoundTrip(Device& d, int x0, int y0, const char* what,
                            const std::function<void(std::vector<reader::Rgb>&)>& expect = nullptr) {
    const bool landscape = d->wMagic == morvexa::kMagicLandscape;
    const auto [ox, oy] = Origin(landscape);
    // Portrait bands start at X 0 (the engine resets it); landscape strips
    // run from the cursor toward -X, so the cursor stands right of the strip.
    const bool color = d->colorState.wColor == 2;
    const int columns = landscape ? (color ? d.bm().bmWidth : (d.bm().bmWidth + 7) / 8 * 8) : 0;
    d->stream.xCursor = static_cast<std::int16_t>(landscape ? x0 + columns : 0);
    d->stream.yCursor = static_cast<std::int16_t>(y0);
    auto band = d.Snapshot();
    if (expect) expect(band);
    const std::string bytes = SendBand(d);
    const auto r = ReadBack(bytes, landscape ? x0 + columns : 0, y0, landscape);
    ASSERT_TRUE(r.ok) << what << ": " << reader::format_error(r.error);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(CompareBand(band, d.bm().bmWidth, d.bm().bmHeight, r.pages[0].raster, ox + x0, oy + (landscape ? 0 : y0)), "")
        << what;
    EXPECT_EQ(d->raster.bRasterStarted, 0) << what;
}

}  // namespace enginetest
