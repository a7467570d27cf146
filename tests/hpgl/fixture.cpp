/*
 * Collects the bytes the driver writes for a device and turns them back into something a test can
 * compare. SetUp installs stream hooks that append to one shared string, Device hands out a page
 * with that string emptied, and Take flushes pending bytes into it before returning them. Lines
 * and Text decode such bytes with the reader's tokenizer, while PageJob wraps them as a complete
 * job for ReadPage to render.
 */
#include "tests/hpgl/fixture.h"

#include <cstring>
#include <sstream>

#include "driver/core/modstate.h"
#include "driver/core/stream.h"
#include "host/reader/tokens.h"

namespace morvexa::test {

namespace {

std::string gSpooled;

// Appends by count rather than up to a zero byte, since raster data may contain zeros.
std::int16_t Record(std::int16_t, const BYTE* data, WORD count) {
    gSpooled.append(reinterpret_cast<const char*>(data), count);
    return static_cast<std::int16_t>(count);
}

void NoHeader(PDEVICE*) {}

std::string Number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

void HpglTest::SetUp() {
    kit::test::WindowsTest::SetUp();
    ResetModuleState();
    gSpooled.clear();
    SetStreamHooks({&NoHeader, &Record, nullptr, nullptr});
}

void HpglTest::TearDown() {
    FreeHpglRasterTiles(&dev_);
    ResetStreamHooks();
    kit::test::WindowsTest::TearDown();
}

PDEVICE* HpglTest::Device(int colour, int resolution) {
    // Tiles must go before the next line overwrites dev_ and whatever it refers to. A second call
    // reuses the same object, so a pointer from an earlier call then shows the new device.
    FreeHpglRasterTiles(&dev_);
    dev_ = PDEVICE{};
    PDEVICE* p = &dev_;
    p->wMagic = kMagicPortrait;
    p->stream.hJob = 7;
    p->stream.wOutStatus = 1;
    p->stream.xCursor = p->stream.yCursor = -1;
    p->job.bJobFlags = kJobHeaderSent | kJobPageHeaderSent;
    p->page.bHpgl2 = 1;
    p->colorState.wColor = static_cast<std::int16_t>(colour);
    p->mode.wResolution = static_cast<WORD>(resolution);
    // Sizes scale in whole multiples of 300: 600 gives k = 2 and a printable height of 6300, while
    // anything below 300 would give a page of size zero.
    const int k = resolution / 300;
    p->rcPaper.cxPaper = static_cast<INT>(2550 * k);
    p->rcPaper.cyPaper = static_cast<INT>(3300 * k);
    p->rcPaper.cxPrintable = static_cast<INT>(2400 * k);
    p->rcPaper.cyPrintable = static_cast<INT>(3150 * k);
    std::strcpy(p->rcPaper.szPageCommand, "\x1B&l0o2a8c1e66F");
    p->text.wLastRop = -1;
    BeginHpglPage(p, 0);
    p->stream.bPclState = 3;
    gSpooled.clear();
    return p;
}

std::string HpglTest::Take() {
    FlushBytes(&dev_);
    std::string s = gSpooled;
    gSpooled.clear();
    return s;
}

std::vector<std::string> Lines(const std::string& bytes) {
    // Bytes that do not start with a command continue HP-GL/2.
    const bool inHpgl = !bytes.empty() && bytes[0] != '\x1B';
    // The literal is split because "\x1BE" would read E as another hex digit.
    const std::string job = std::string("\x1B" "E") + (inHpgl ? "\x1B%0B" : "") + bytes;
    const reader::ByteSpan data(reinterpret_cast<const std::uint8_t*>(job.data()), job.size());
    const reader::TokenList list = reader::tokenize(data);
    std::vector<std::string> out;
    // Skips the tokens added above: the reset, and for HP-GL/2 input the mode switch as well.
    for (std::size_t i = inHpgl ? 2 : 1; i < list.tokens.size(); ++i) {
        const reader::Token& t = list.tokens[i];
        if (t.kind != reader::TokenKind::Hpgl) {
            out.push_back(reader::printable(data.subspan(t.offset, t.length), 200));
            continue;
        }
        std::string line = t.hpgl.mnemonic;
        if (t.hpgl.mnemonic == "PE") {
            for (const auto& q : t.hpgl.points)
                line += std::string(" ") + (q.absolute ? "=" : "") + (q.pen_up ? "<" : "") + Number(q.x) + "," +
                        Number(q.y);
        } else {
            for (std::size_t k = 0; k < t.hpgl.params.size(); ++k) line += (k ? "," : "") + Number(t.hpgl.params[k]);
            if (!t.hpgl.label.empty()) line += "\"" + t.hpgl.label + "\"";
        }
        out.push_back(line);
    }
    // A failed parse adds a last line, so a truncated list cannot match the expected text.
    if (!list.ok) out.push_back("error: " + reader::format_error(list.error));
    return out;
}

std::string Text(const std::string& bytes) {
    std::string s;
    for (const auto& l : Lines(bytes)) s += (s.empty() ? "" : " ") + l;
    return s;
}

std::string PageJob(PDEVICE* pdev, const std::string& body) {
    std::string job = "\x1B" "E";
    job += pdev->rcPaper.szPageCommand;
    job += pdev->mode.wResolution == 600 ? "\x1B&u600D\x1B*t600R" : "\x1B*t300R";
    job += body;
    job += "\x1B%0A\f\x1B" "E";
    return job;
}

reader::Page ReadPage(const std::string& job) {
    const reader::ByteSpan data(reinterpret_cast<const std::uint8_t*>(job.data()), job.size());
    reader::JobResult r = reader::read_job(data);
    EXPECT_TRUE(r.ok) << reader::format_error(r.error);
    // Without a page the caller gets a default one instead of an index into an empty vector.
    if (r.pages.empty()) return {};
    return std::move(r.pages[0]);
}

}  // namespace morvexa::test
