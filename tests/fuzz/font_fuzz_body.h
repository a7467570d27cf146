// Inputs through the font readers: raster libraries and images (the NE
// resource table, the glyph tables, the converter), TrueType files as the
// font registry reads them, and downloaded PCL fonts as the printer-data
// reader decodes and checks them. Shared by the seeded mutation tests of
// CTest and the libFuzzer targets. Every reader gets a copy of exactly the
// input's size, so the sanitizers see any read past it.
#pragma once

#include "host/reader/job.h"
#include "host/reader/pcl_fonts.h"
#include "platform/gdi/font_files.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kit::fuzz {

inline void raster_font(const std::uint8_t* data, std::size_t size) {
    using namespace win;
    const std::vector<BYTE> file(data, data + size);
    // A bare image as a block: an ink table after it is read within the block.
    const fontfile::FntInkTable ink(file);
    unsigned inked = 0;
    for (int i = 0; !ink.empty() && i < 256; ++i) {
        fontfile::FntInkRef r;
        if (!ink.box(i, r)) continue;
        const std::size_t n = ((static_cast<std::size_t>(r.width) + 7) / 8) * fontfile::fnt_info(file).dfPixHeight;
        for (std::size_t k = 0; k < n; ++k) inked += file[r.offset + k];
    }
    if (inked == 0xFFFFFFFFu) __builtin_trap();  // keeps the reads
    std::vector<fontfile::Bytes> images;
    if (!fontfile::raster_images(file, images)) return;
    for (const auto& img : images) {
        const FONTINFO info = fontfile::fnt_info(img);
        (void)fontfile::fnt_face(img);
        unsigned sum = 0;
        for (int i = 0; i <= info.dfLastChar - info.dfFirstChar + 1; ++i) {
            const auto g = fontfile::fnt_glyph(img, i);
            if (g.bits)
                for (int k = 0; k < ((g.width + 7) / 8) * info.dfPixHeight; ++k) sum += g.bits[k];
        }
        if (sum == 0xFFFFFFFFu) __builtin_trap();  // keeps the reads
        for (WORD version : {FNT_VERSION_20, FNT_VERSION_30}) {
            const std::vector<BYTE> other = fontfile::convert_fnt(img, version);
            // What the converter writes is a font the readers take.
            if (!other.empty() && !fontfile::check_fnt(other)) __builtin_trap();
        }
    }
}

inline void sfnt_font(const std::uint8_t* data, std::size_t size) {
    const std::vector<win::BYTE> file(data, data + size);
    win::fontfile::SfntFace face;
    (void)win::fontfile::read_sfnt_face(file, face);
}

// The input as the downloads of one font: a two-byte length (big-endian)
// before the font header and before each character that follows, the
// characters under codes 33, 34, ... Wrapped into a job that sets the font
// and prints those codes, read by the checker and the reader.
inline std::vector<std::uint8_t> pcl_font_job(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> job;
    auto put = [&](const std::string& s) { job.insert(job.end(), s.begin(), s.end()); };
    put("\x1B" "E\x1B&l1o1026a1e22F\x1B*c7D");  // a small page keeps each input cheap
    std::size_t at = 0;
    std::string text;
    for (int piece = 0; at + 2 <= size && piece < 224; ++piece) {
        std::size_t n = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
        at += 2;
        if (n > size - at) n = size - at;
        if (piece > 0) {
            const int code = 32 + piece;
            put("\x1B*c" + std::to_string(code) + "E");
            text.push_back(static_cast<char>(code));
        }
        put(std::string("\x1B") + (piece == 0 ? ")s" : "(s") + std::to_string(n) + "W");
        job.insert(job.end(), data + at, data + at + n);
        at += n;
    }
    put("\x1B(s12V\x1B(7X\x1B*p100x200Y");
    put(text);
    put("\x0C\x1B" "E");
    return job;
}

inline void pcl_font(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> job = pcl_font_job(data, size);
    const reader::ByteSpan span(job.data(), job.size());
    for (const auto& f : reader::pclfonts::check_fonts(span))
        if (f.offset > job.size()) __builtin_trap();
    reader::ReadOptions opt;
    opt.on_page = [](reader::Page&) {};
    const reader::JobResult r = reader::read_job(span, opt);
    if (!r.ok && r.error.message.empty()) __builtin_trap();
}

// The input made into a pcl_font input: the pieces with their lengths.
inline std::vector<std::uint8_t> pcl_font_input(const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::vector<std::uint8_t> out;
    for (const auto& p : pieces) {
        out.push_back(static_cast<std::uint8_t>(p.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The seed and `rounds` mutations of it (bits flipped, bytes replaced,
// boundary numbers written over four bytes, the end cut off), each handed to
// `read` as a buffer of exactly its size. The same `rng_seed`, the same inputs.
inline void mutate(const std::vector<std::uint8_t>& seed, const std::function<void(const std::vector<std::uint8_t>&)>& read,
                   unsigned rng_seed, int rounds) {
    std::mt19937 rng(rng_seed);
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const std::uint32_t nasty[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0xFFFF, 0x10000, 0xFFFFFFFFu};
    read(seed);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::uint8_t> f = seed;
        const int edits = 1 + static_cast<int>(pick(4));
        for (int k = 0; k < edits && !f.empty(); ++k) {
            switch (pick(4)) {
            case 0: f[pick(f.size())] ^= static_cast<std::uint8_t>(1u << pick(8)); break;
            case 1: f[pick(f.size())] = static_cast<std::uint8_t>(rng()); break;
            case 2: {
                const std::size_t at = pick(f.size());
                const std::uint32_t v = nasty[pick(std::size(nasty))];
                for (std::size_t i = 0; i < 4 && at + i < f.size(); ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
                break;
            }
            case 3: f.resize(pick(f.size() + 1)); break;
            }
        }
        read(std::vector<std::uint8_t>(f.begin(), f.end()));
    }
}

}  // namespace kit::fuzz
