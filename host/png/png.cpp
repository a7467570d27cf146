#include "host/png/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace kit::png {

namespace fs = std::filesystem;

namespace {

// What a decode leaves behind. It lives in the caller's frame: libpng leaves
// a failed call by longjmp, and locals of the function that set the jump and
// changed after it would be indeterminate when it lands.
struct Decoding {
    png_uint_32 width = 0, height = 0;
    int channels = 3;               // 4 when the picture has coverage to lay on the paper
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    ReadFailure failure = ReadFailure::None;
    char message[64] = "";  // libpng's last error, kept without allocating
};

// libpng's messages would go to stderr beside the kit's own: the caller
// reports a failure once, in its own words, with libpng's reason kept.
[[noreturn]] void on_error(png_structp ps, png_const_charp message) {
    auto* d = static_cast<Decoding*>(png_get_error_ptr(ps));
    std::snprintf(d->message, sizeof d->message, "%s", message);
    png_longjmp(ps, 1);
}
void on_warning(png_structp, png_const_charp) {}

void decode(std::FILE* f, const Limits& limits, Decoding& d) {
    png_structp ps = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, &on_error, &on_warning);
    png_infop info = ps ? png_create_info_struct(ps) : nullptr;
    if (!info) {
        png_destroy_read_struct(&ps, nullptr, nullptr);
        d.failure = ReadFailure::OutOfMemory;
        return;
    }
    if (setjmp(png_jmpbuf(ps))) {
        // libpng checks the signature itself: a failure while reading it
        // (a wrong one, or a file too short to hold one) means no PNG at all.
        const bool at_signature = (png_get_io_state(ps) & PNG_IO_MASK_LOC) == PNG_IO_SIGNATURE;
        d.failure = at_signature ? ReadFailure::NotPng : ReadFailure::Damaged;
        png_destroy_read_struct(&ps, &info, nullptr);
        return;
    }
    png_init_io(ps, f);
    png_read_info(ps, info);
    d.width = png_get_image_width(ps, info);
    d.height = png_get_image_height(ps, info);
    const std::uint64_t bytes = std::uint64_t(d.width) * d.height * 4;
    if ((limits.max_side && (d.width > limits.max_side || d.height > limits.max_side)) ||
        (limits.max_bytes && bytes > limits.max_bytes)) {
        d.failure = ReadFailure::TooLarge;
        png_destroy_read_struct(&ps, &info, nullptr);
        return;
    }
    png_set_strip_16(ps);
    png_set_palette_to_rgb(ps);
    png_set_expand_gray_1_2_4_to_8(ps);
    png_set_gray_to_rgb(ps);
    // A picture with transparency comes with each pixel's coverage; an
    // opaque one is read as RGB straight away.
    if ((png_get_color_type(ps, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(ps, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(ps);
        d.channels = 4;
    }
    png_set_interlace_handling(ps);
    png_read_update_info(ps, info);
    if (png_get_rowbytes(ps, info) != std::size_t(d.width) * d.channels) {
        d.failure = ReadFailure::PixelFormat;
        png_destroy_read_struct(&ps, &info, nullptr);
        return;
    }
    try {
        d.pixels.resize(std::size_t(d.width) * d.height * d.channels);
        d.rows.resize(d.height);
    } catch (const std::bad_alloc&) {
        d.failure = ReadFailure::OutOfMemory;
        png_destroy_read_struct(&ps, &info, nullptr);
        return;
    }
    for (png_uint_32 y = 0; y < d.height; ++y) d.rows[y] = d.pixels.data() + std::size_t(y) * d.width * d.channels;
    // What follows the image data is not read: a file cut after it still
    // holds the whole picture.
    png_read_image(ps, d.rows.data());
    png_destroy_read_struct(&ps, &info, nullptr);
}

}  // namespace

bool read(const fs::path& file, Picture& out, const Limits& limits, ReadError& why) {
    why = {};
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        why = {ReadFailure::CannotOpen, std::strerror(errno)};
        return false;
    }
    Decoding d;
    decode(f, limits, d);
    std::fclose(f);
    switch (d.failure) {
    case ReadFailure::None: break;
    case ReadFailure::TooLarge: why = {d.failure, "too large"}; return false;
    case ReadFailure::PixelFormat: why = {d.failure, "unexpected pixel format"}; return false;
    case ReadFailure::OutOfMemory: why = {d.failure, "out of memory"}; return false;
    default: why = {d.failure, d.message}; return false;
    }
    out.width = int(d.width);
    out.height = int(d.height);
    if (d.channels == 3) {
        out.rgb = std::move(d.pixels);
        return true;
    }
    // What is transparent shows the paper, by its coverage.
    out.rgb.resize(std::size_t(d.width) * d.height * 3);
    const std::uint8_t* s = d.pixels.data();
    for (std::size_t i = 0, n = std::size_t(d.width) * d.height; i < n; ++i, s += 4) {
        const unsigned a = s[3];
        for (int k = 0; k < 3; ++k) out.rgb[3 * i + k] = std::uint8_t((s[k] * a + 255 * (255 - a) + 127) / 255);
    }
    return true;
}

namespace {

enum class Encoded { Done, OutOfMemory, Failed };

// The jump target of a failed write; nothing of this frame changes after it.
Encoded encode(std::FILE* f, int width, int height, const RowSource& row) {
    png_structp ps = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = ps ? png_create_info_struct(ps) : nullptr;
    if (!info) {
        png_destroy_write_struct(&ps, nullptr);
        return Encoded::OutOfMemory;
    }
    if (setjmp(png_jmpbuf(ps))) {
        png_destroy_write_struct(&ps, &info);
        return Encoded::Failed;
    }
    png_init_io(ps, f);
    png_set_compression_level(ps, 3);
    png_set_IHDR(ps, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(ps, info);
    for (int y = 0; y < height; ++y) png_write_row(ps, row(y));
    png_write_end(ps, nullptr);
    png_destroy_write_struct(&ps, &info);
    return Encoded::Done;
}

}  // namespace

bool write(const fs::path& file, int width, int height, const RowSource& row, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "nothing to write to " + file.string() + ": the picture is empty";
        return false;
    }
    const fs::path temp = file.string() + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot create " + temp.string();
        return false;
    }
    const Encoded e = encode(f, width, height, row);
    std::error_code ec;
    if (e != Encoded::Done) {
        std::fclose(f);
        fs::remove(temp, ec);
        error = e == Encoded::OutOfMemory ? "libpng: out of memory" : "libpng failed writing " + file.string();
        return false;
    }
    const bool closed = std::fclose(f) == 0;
    if (closed) fs::rename(temp, file, ec);
    if (!closed || ec) {
        fs::remove(temp, ec);
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool write(const fs::path& file, const Picture& picture, std::string& error) {
    const std::size_t stride = std::size_t(picture.width > 0 ? picture.width : 0) * 3;
    if (picture.rgb.size() < stride * std::size_t(picture.height > 0 ? picture.height : 0)) {
        error = "cannot write " + file.string() + ": the picture holds fewer pixels than its size";
        return false;
    }
    return write(file, picture.width, picture.height, [&](int y) { return picture.rgb.data() + std::size_t(y) * stride; },
                 error);
}

}  // namespace kit::png
