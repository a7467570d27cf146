// One input through the readers of downloads, for the seeded mutation loops
// (CTest) and the libFuzzer targets alike: a download file through the map
// scan, the compound parts and the character copies; a TrueType file through
// the width tables, the code lookup, the outline header and the glyph walk.
// The rig owns a Windows tree in a temporary directory, a recording sink and
// a device context.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/core/modstate.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "tests/font_download/download_fixtures.h"

namespace morvexa::fuzz {

class DownloadRig {
public:
    DownloadRig() {
        std::string t = (std::filesystem::temp_directory_path() / "kit-fuzz-download-XXXXXX").string();
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        base_ = ::mkdtemp(buf.data());
        std::filesystem::create_directory(base_ / "C");
        win::tree::create(base_ / "C", {});
        test::InstallSink();
        pdev_ = test::NewDevice();
        gModule.startup.tuning.UsePCLT = 1;  // the PCLT table is read too
    }
    ~DownloadRig() {
        win::reset_layer();
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    DownloadRig(const DownloadRig&) = delete;
    DownloadRig& operator=(const DownloadRig&) = delete;

    // The file as a scalable and as a bitmap soft font: every code asked for
    // twice (the second call works from the map), then the job reset.
    // The number of downloads that succeeded.
    int soft_font(const std::uint8_t* data, std::size_t size) {
        write(base_ / "C" / "FUZZ.SFP", data, size);
        test::PrepareDownloads(pdev_, 1000000);
        test::InstallSummary(pdev_, {{"C:\\FUZZ.SFP", 5, 1000, true}, {"C:\\FUZZ.SFP", 6, 1000, false}});
        std::vector<BYTE> codes;
        for (int c = 0; c < 256; ++c) codes.push_back(static_cast<BYTE>(c));
        int ok = 0;
        for (std::int16_t font : {0, 1})
            for (int pass = 0; pass < 2; ++pass)
                ok += DownloadSoftFont(pdev_, font, 50, codes.data(), static_cast<std::int16_t>(codes.size()));
        test::DropSummary(pdev_);
        (void)test::TakeOutput(pdev_);
        return ok;
    }

    // The file as the font of a realized TrueType face: its widths, its
    // outline header and every character as an outline font.
    // True when an outline header was built.
    bool truetype(const std::uint8_t* data, std::size_t size) {
        // The registry notices a new file by its name and size: the name
        // alternates, so a mutation of the same size is read again.
        const std::filesystem::path sys = base_ / "C" / "WINDOWS" / "SYSTEM";
        std::error_code ec;
        std::filesystem::remove(sys / (flip_ ? "FUZZA.TTF" : "FUZZB.TTF"), ec);
        flip_ = !flip_;
        write(sys / (flip_ ? "FUZZA.TTF" : "FUZZB.TTF"), data, size);
        test::PrepareDownloads(pdev_, 4000000);
        // Every code once in a while; mostly a spread of them (each glyph is
        // one read of the font file), with the composites 'a' and 'b'.
        std::vector<BYTE> codes;
        const int step = ++rounds_ % 8 == 0 ? 1 : 7;
        for (int c = 32; c < 256; c += step) codes.push_back(static_cast<BYTE>(c));
        codes.push_back('a');
        codes.push_back('b');
        test::TrueTypeFont f = test::MakeTrueTypeFont(kFace, -50);
        std::int16_t widths[256];
        (void)ReadTrueTypeWidths(f.font(), 32, 255, widths, &f.ext());
        const bool header = !TrueTypeOutlineHeader(pdev_, f.font(), &f.ext()).empty();
        pdev_->page.bTrueTypeMode = 0;
        SelectTrueTypeFont(pdev_, f.font(), codes.data(), static_cast<std::int16_t>(codes.size()));
        f.ext().logFont.lfItalic = 1;
        (void)ReadTrueTypeWidths(f.font(), 32, 255, widths, &f.ext());
        if (pdev_->text.hTrueTypeFonts) win::GlobalFree(pdev_->text.hTrueTypeFonts);
        pdev_->text.hTrueTypeFonts = 0;
        if (pdev_->owned.hGlyphBuffer) win::GlobalFree(pdev_->owned.hGlyphBuffer);
        pdev_->owned.hGlyphBuffer = 0;
        (void)test::TakeOutput(pdev_);
        return header;
    }

    static constexpr const char* kFace = "Fuzz Sans";

private:
    static void write(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::path base_;
    PDEVICE* pdev_ = nullptr;
    bool flip_ = false;
    int rounds_ = 0;
};

}  // namespace morvexa::fuzz
