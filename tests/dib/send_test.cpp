// DIBs sent to the printer: scaled raster and the TIFF band.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>

#include "driver/graphics/dib.h"
#include "host/reader/job.h"
#include "host/reader/raster.h"
#include "tests/dib/dib_fixture.h"

// Handed to posix_spawnp so the tools run with the environment of the test; POSIX leaves it to the
// program to declare this variable.
extern char** environ;

namespace morvexa::test {
namespace {

using DibSendTest = DibTest;

// Reads a big-endian 32-bit number, the byte order of a TIFF that starts with MM. Each char is
// first made unsigned: a plain char may be signed, and 0xE8 would then fill the upper bits with
// ones. The caller must see to it that four bytes follow `at`.
std::uint32_t Be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
}

// Pins the TIFF header byte by byte for a band that needs two strips. 64 rows of 1,000 bytes make
// a strip of 64,000 bytes, and the other 36 rows make one of 36,000.
TEST_F(DibSendTest, TiffHeaderOfTheThousandByHundredBand) {
    std::uint32_t r, s;
    TiffStrips(1000, 100, r, s);
    EXPECT_EQ(r, 64u);
    EXPECT_EQ(s, 2u);
    std::string h(TiffHeaderBytes(1000, 100), '\0');
    // 178 bytes for header, directory and resolution, then two offsets and two byte counts of 4
    // bytes each: 178 + 8 + 8 = 194.
    ASSERT_EQ(h.size(), 194u);
    BuildTiffHeader(reinterpret_cast<BYTE*>(h.data()), 1000, 100, 0);
    // The length is passed to std::string because the text holds zero bytes, which would end a
    // plain literal early. After the signature come the directory's offset, 8, and its entry
    // count, 13.
    EXPECT_EQ(h.substr(0, 10), std::string("MM\0\x2A\0\0\0\x08\0\x0D", 10));
    // Width as a left-justified short, strip tables after the header.
    EXPECT_EQ(h.substr(22, 12), std::string("\x01\x00\x00\x03\x00\x00\x00\x01\x03\xE8\x00\x00", 12));
    // Directory entries are 12 bytes and start at 10, so 82 is the seventh entry and 118 the
    // tenth. Within an entry the count is at +4 and the value, or the offset of a longer table, at
    // +8.
    EXPECT_EQ(Be32(h, 82 + 4), 2u);
    EXPECT_EQ(Be32(h, 82 + 8), 178u);
    EXPECT_EQ(Be32(h, 118 + 8), 178u + 8u);
    // The directory ends at 10 + 13 * 12 + 4 = 170, and the eight bytes from there to 178 follow
    // it directly.
    EXPECT_EQ(Be32(h, 170), 300u);
    EXPECT_EQ(Be32(h, 178), 194u);
    // The second strip starts where the first one ends: 194 + 64000 = 64194.
    EXPECT_EQ(Be32(h, 182), 64194u);
    EXPECT_EQ(Be32(h, 186), 64000u);
    EXPECT_EQ(Be32(h, 190), 36000u);

    Device dev = MakeDevice(false, 4, 4);
    SendTiffHeader(dev.pdev.get(), 1000, 100);
    const std::string out = Sent(dev.pdev.get());
    // The transfer length covers header and pixels together: 194 + 1000 * 100 = 100194. The two
    // commands are 8 and 10 characters long, so the header starts at 18.
    EXPECT_EQ(out.substr(0, 18), "\033*b1024M\033*b100194W");
    EXPECT_EQ(out.substr(18), h);
    EXPECT_EQ(dev.pdev->raster.bLastMethod, 99);
    InstallSink();
    SendEscapeDword(dev.pdev.get(), '*', 'b', 'W', 0);
    // 4000000000 does not fit in a signed 32-bit number; it must be printed as unsigned, without a
    // minus sign.
    SendEscapeDword(dev.pdev.get(), '*', 'b', 'W', 4000000000u);
    EXPECT_EQ(Sent(dev.pdev.get()), "\033*b0W\033*b4000000000W");
}

// A grey band of 998 x 5: rows padded with their last byte to 1,000, the odd
// height with the last row again.
struct TiffBand {
    // `all` is the complete stream with the commands before the picture; `tiff` starts after the
    // transfer command and runs to the end of the stream.
    std::string all, tiff;
    std::vector<std::uint8_t> band;  // 998 x 5
};
// Sends a hand-made picture through SendDibAsTiff and splits the stream. The device's small band
// is replaced by a description of t.band, so that vector must keep its storage until the send is
// done.
TiffBand SendGreyBand() {
    Device dev = MakeDevice(false, 4, 4);
    PDEVICE* p = dev.pdev.get();
    BandBitmap& bm = p->band.bmBand;
    TiffBand t;
    t.band.resize(998 * 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 998; ++x) t.band[y * 998 + x] = std::uint8_t((x * 7 + y * 50) & 0xFF);
    bm.bmWidth = 998;
    bm.bmHeight = 5;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 8;
    bm.bmWidthBytes = 998;
    bm.bmWidthPlanes = 998 * 5;
    bm.bmBits = t.band.data();
    // Column 13 and row 7 sit on neither a multiple of 4 nor an even number, so the origin has to
    // be aligned before sending.
    p->band.xBandOrigin = 13;
    p->band.yBandOrigin = 7;
    SendDibAsTiff(p);
    t.all = Sent(p);
    const auto at = t.all.find("\033*b1024M");
    // The search starts 8 characters on, behind the method command, and so finds the W that closes
    // the transfer command.
    const auto w = t.all.find('W', at + 8);
    t.tiff = t.all.substr(w + 1);
    return t;
}

TEST_F(DibSendTest, TiffBandPadsWithTheLastByteAndRow) {
    const TiffBand t = SendGreyBand();
    // Portrait: x down to a multiple of 4, y to even; white erased first.
    EXPECT_NE(t.all.find("\033*c1000A"), std::string::npos);
    EXPECT_NE(t.all.find("\033*c6B"), std::string::npos);
    // Six rows fit in one strip, so its offset and byte count are held in the directory itself and
    // no strip tables follow: the pixels begin at 178 and not at 194.
    ASSERT_EQ(t.tiff.size(), 178u + 1000u * 6u);
    for (int y = 0; y < 6; ++y) {
        // Row 5 repeats row 4, the last real one; columns 998 and 999 likewise repeat column 997.
        const int src = std::min(y, 4);
        for (int x = 0; x < 1000; ++x)
            ASSERT_EQ(std::uint8_t(t.tiff[178 + y * 1000 + x]), t.band[src * 998 + std::min(x, 997)]) << x << "," << y;
    }
    // The project's reader takes it back.
    const reader::RasterMethod* m = reader::find_method("1024");
    ASSERT_NE(m, nullptr);
    std::vector<std::uint8_t> img(1000 * 6, 1);
    reader::TransferContext ctx;
    ctx.data = reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(t.tiff.data()), t.tiff.size());
    // The reader paints by signed coordinates, so the bounds are checked before indexing. The band
    // is grey, and one channel is enough.
    ctx.paint = [&](long x, long y, std::uint8_t r, std::uint8_t, std::uint8_t) {
        if (x >= 0 && x < 1000 && y >= 0 && y < 6) img[y * 1000 + x] = r;
    };
    m->transfer(ctx);
    ASSERT_FALSE(ctx.failed) << ctx.error.message;
    for (int x = 0; x < 998; ++x) EXPECT_EQ(img[2 * 1000 + x], t.band[2 * 998 + x]);
}

// libtiff's own tools on the bytes after ESC*b<n>W.
std::string RunTool(const std::vector<std::string>& argv, const std::string& out) {
    // posix_spawnp wants an array of char pointers closed by a null pointer. The pointers refer to
    // the strings in argv, which outlive the call.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptor 1 is opened on the output file first and then copied to 2, so warnings land in
    // the same text. In the other order the error output would still go to the old descriptor.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return "<cannot run>";
    int status = 0;
    // The child must have ended before the file is read, otherwise its output could be cut short.
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DibSendTest, LibtiffReadsTheBand) {
    if (access("/usr/bin/tiffdump", X_OK) != 0) GTEST_SKIP() << "libtiff-tools are not installed";
    const TiffBand t = SendGreyBand();
    const std::string file = host_path("C:\\BAND.TIF");
    {
        // The inner block closes the file, and so writes out its buffer, before the tools open it.
        std::ofstream f(file, std::ios::binary);
        f << t.tiff;
    }
    const std::string dump = RunTool({"tiffdump", file}, file + ".dump");
    EXPECT_NE(dump.find("Directory 0: offset 8 (0x8) next 0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("StripByteCounts (279) LONG (4) 1<6000>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ImageWidth (256) SHORT (3) 1<1000>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ImageLength (257) SHORT (3) 1<6>"), std::string::npos) << dump;
    // With -d tiffinfo also reads the image data, so the strip is tested as well as the directory.
    const std::string info = RunTool({"tiffinfo", "-d", file}, file + ".info");
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    // The first letter is left off so that both "Error" and "error" are found.
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 1000 Image Length: 6"), std::string::npos) << info;
}

// Each case breaks one condition of the scaled raster road, and the answer must be -1. The stream
// is looked at once after the loop, so a single byte sent by any case fails the test.
TEST_F(DibSendTest, ScaledRasterRefusesWithoutSendingAnything) {
    Dib d = MakeDib(8, 4, 4, {{1, 2, 3}}, [](int, int) { return 0u; });
    Device dev = MakeDevice(true, 4, 4);
    const win::GRECT clip{10, 10, 100, 100};
    struct { const char* what; DibRect dest, src; std::function<void(Dib&)> edit; } cases[] = {
        {"left differs from the clip", {11, 10, 8, 8}, {0, 0, 4, 4}, nullptr},
        {"zero size", {10, 10, 0, 8}, {0, 0, 4, 4}, nullptr},
        {"source outside the DIB", {10, 10, 8, 8}, {1, 0, 4, 4}, nullptr},
        {"bitfields", {10, 10, 8, 8}, {0, 0, 4, 4}, [](Dib& x) { x.header().biBitCount = 16; x.header().biCompression = 3; }},
        {"RLE without a size", {10, 10, 8, 8}, {0, 0, 4, 4}, [](Dib& x) { x.header().biCompression = 1; }},
    };
    for (const auto& c : cases) {
        // Works on a copy, so an edit made to the header in one case does not reach the next.
        Dib x = d;
        if (c.edit) c.edit(x);
        EXPECT_EQ(SendDibAsRaster(dev.pdev.get(), c.dest, c.src, x.bits(), x.info(), clip), -1) << c.what;
    }
    EXPECT_EQ(Sent(dev.pdev.get()), "");
}

TEST_F(DibSendTest, ScaledRasterBytes) {
    // 12 colours used: 12 palette pairs; rows from the top; setting 9.
    std::vector<Rgb> pal(12, Rgb{10, 20, 30});
    Dib d = MakeDib(8, 6, 3, pal, [](int x, int y) { return static_cast<std::uint32_t>(x + y); });
    Device dev = MakeDevice(true, 4, 4);
    dev.pdev->mode.bCompression = 9;
    const win::GRECT clip{10, 20, 100, 100};
    EXPECT_EQ(SendDibAsRaster(dev.pdev.get(), {10, 20, 60, 30}, {0, 0, 6, 3}, d.bits(), d.info(), clip), 3);
    const std::string out = Sent(dev.pdev.get());
    auto count = [&](const std::string& s) {
        std::size_t n = 0;
        for (auto at = out.find(s); at != std::string::npos; at = out.find(s, at + 1)) ++n;
        return n;
    };
    // The source size goes out in pixels and the destination size in decipoints, 720 to the inch:
    // at 600 dots per inch 60 x 30 dots become 60 * 720 / 600 = 72 by 36.
    EXPECT_EQ(out.find("\033*p10x20Y\033*r6s3T\033*t72h36V\033*v6W"), 0u) << out.substr(0, 40);
    EXPECT_NE(out.find(std::string("\033*v6W\0\x01\x08\x08\x08\x08", 11)), std::string::npos);
    // The pattern needs another ESC*v behind the I. Twelve entries have eleven such neighbours,
    // since something else follows the last; the two checks below confirm that index 11 is the
    // highest.
    EXPECT_EQ(count("I\033*v"), 11u);  // 12 entries: ESC*v#I after each
    EXPECT_NE(out.find("\033*v11I"), std::string::npos);
    EXPECT_EQ(out.find("\033*v12I"), std::string::npos);
    EXPECT_NE(out.find("\033*r3A\033*b2m"), std::string::npos);
    EXPECT_EQ(count("\033*b9m"), 1u);
    EXPECT_NE(out.find(std::string("\033*rB\033*v6W\0\0\x08\x08\x08\x08", 15)), std::string::npos);
    EXPECT_EQ(dev.pdev->hpgl.dwColorHpgl, 0xFF000000u);
    // The first row is the DIB's top row: PackBits of 0 to 5.
    const auto first = out.find("\033*r3A\033*b2m");
    // The two commands found are 5 characters each, so the row starts at +10. Its 7 bytes are one
    // count byte, 5, meaning six literal bytes in PackBits, and the six indices 0 to 5.
    EXPECT_EQ(out.substr(first + 10, 9), std::string("7W\x05\x00\x01\x02\x03\x04\x05", 9));
}

TEST_F(DibSendTest, ScaledRasterOneBitAndAnUnalignedFourBitSource) {
    Dib one = MakeDib(1, 8, 1, {{0, 0, 0}, {255, 255, 255}}, [](int x, int) { return x & 1u; });
    Device dev = MakeDevice(true, 4, 4);
    const win::GRECT clip{0, 0, 100, 100};
    ASSERT_EQ(SendDibAsRaster(dev.pdev.get(), {0, 0, 8, 1}, {0, 0, 8, 1}, one.bits(), one.info(), clip), 1);
    EXPECT_NE(Sent(dev.pdev.get()).find(std::string("\033*v6W\0\x01\x01\x08\x08\x08", 11)), std::string::npos);
    // Starts a new stream, so the second part is not mixed with the first.
    InstallSink();
    // Pixels 1..3 of a 4-bit row 0x12 0x34: sent left-aligned as 0x23 0x40.
    std::vector<Rgb> pal(16);
    Dib four = MakeDib(4, 4, 1, pal, [](int x, int) { return static_cast<std::uint32_t>(x + 1); });
    // The source starts at pixel 1, in the middle of a byte, so each nibble moves left by one
    // place: 2, 3, 4 become 0x23 0x40, with the unused last nibble zero.
    ASSERT_EQ(SendDibAsRaster(dev.pdev.get(), {0, 0, 3, 1}, {1, 0, 3, 1}, four.bits(), four.info(), clip), 1);
    const std::string out = Sent(dev.pdev.get());
    EXPECT_NE(out.find(std::string("\033*b2W\x23\x40", 7)), std::string::npos);
}

// A DIB sent as a scaled raster reads back at its destination's size and
// place: every source pixel a block of the scale, nothing around it.
TEST_F(DibSendTest, ScaledRasterReadsBackAtItsSizeAndPlace) {
    struct Case {
        const char* what;
        int bits;
    };
    for (const Case c : {Case{"1 bit, palette", 1}, Case{"8 bits, palette", 8}, Case{"24 bits", 24}}) {
        SCOPED_TRACE(c.what);
        // A checker of black and white with a stripe: 8 x 3 source pixels.
        auto black = [](int x, int y) { return (x + y) % 2 == 0 || x == 7; };
        Dib d = c.bits == 24 ? MakeDib(24, 8, 3, {}, [&](int x, int y) { return black(x, 2 - y) ? 0u : 0xFFFFFFu; })
                             : MakeDib(c.bits, 8, 3, {{0, 0, 0}, {255, 255, 255}},
                                       [&](int x, int y) { return black(x, 2 - y) ? 0u : 1u; });
        Device dev = MakeDevice(true, 4, 4);
        const win::GRECT clip{40, 50, 400, 400};
        ASSERT_EQ(SendDibAsRaster(dev.pdev.get(), {40, 50, 24, 9}, {0, 0, 8, 3}, d.bits(), d.info(), clip), 3);
        // Wraps the raster in a small complete job for the reader. The literals are split after
        // \x1b because a hex escape takes in every hex digit that follows, and the E would become
        // part of the number.
        const std::string job = std::string("\x1b" "E" "\x1b" "&u600D" "\x1b" "&l0o2a4d1e42F" "\x1b" "*t600R") +
                                Sent(dev.pdev.get()) + "\f\x1b" "E";
        const auto r = reader::read_job(reader::ByteSpan(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()));
        ASSERT_TRUE(r.ok) << reader::format_error(r.error);
        ASSERT_EQ(r.pages.size(), 1u);
        const reader::Image& im = r.pages[0].raster;
        for (const auto& f : r.findings) EXPECT_NE(f.code, "raster-scale-mode") << f.text;
        std::size_t wrong = 0;
        long wx = -1, wy = -1;
        // A window of 120 x 120 reaches well past the picture at columns 40 to 63 and rows 50 to
        // 58, so a wrong scale or place shows as black outside it.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool inside = x >= 40 && x < 64 && y >= 50 && y < 59;
                const bool want = inside && black((x - 40) / 3, (y - 50) / 3);
                const reader::Rgb got = im.get(x, y);
                // Counts the wrong pixels but remembers just the first, so a misplaced picture
                // gives one message and not thousands.
                if (!(got == (want ? reader::kBlack : reader::kWhite)) && wrong++ == 0) wx = x, wy = y;
            }
        EXPECT_EQ(wrong, 0u) << "first at " << wx << "," << wy;
    }
}

}  // namespace
}  // namespace morvexa::test
