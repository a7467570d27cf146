/*
 * Small helpers for an installer: memory and DOS wrappers, 32-bit arithmetic with defined results
 * at its edges, number and text conversion, path building, and font size and scaling sums. They
 * are mostly independent, but several arithmetic and parsing routines compute in 64 bits or double
 * and pass through one of the saturate overloads, so too large a result sticks at the LONG limits
 * instead of wrapping. The path helpers measure before they write and report failure by their
 * return value. Only the file opener and the directory replacement read shared state, through
 * installer().
 */
#include "fontinst/utils.h"

#include "fontinst/state.h"
#include "platform/module/module.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>

namespace feldrano {
namespace {

constexpr LONG kMin = std::numeric_limits<LONG>::min();
constexpr LONG kMax = std::numeric_limits<LONG>::max();

LONG saturate(std::int64_t v) { return v > kMax ? kMax : v < kMin ? kMin : static_cast<LONG>(v); }

// Truncates toward zero, so -7.5 gives -7, and turns NaN into 0. The range tests must precede the
// cast, because converting an out-of-range double to an integer is undefined.
LONG saturate(double v) {
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    if (t >= static_cast<double>(kMax)) return kMax;
    if (t <= static_cast<double>(kMin)) return kMin;
    return static_cast<LONG>(t);
}

// Digits from `p` on, saturating; the position behind the last digit.
std::int64_t digits_value(LPCSTR& p) {
    std::int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once v exceeds 2147483648 it stops growing, but p still walks over the remaining digits.
        // A frozen value lies beyond both LONG limits, so the caller's saturate clamps it
        // correctly with either sign, and v cannot overflow 64 bits.
        if (v <= static_cast<std::int64_t>(kMax) + 1) v = v * 10 + (*p - '0');
    }
    return v;
}

}  // namespace

LPVOID MoveBytes(LPVOID destination, const void* source, WORD count) {
    std::memmove(destination, source, count);
    return destination;
}

void FillBytes(LPVOID buffer, BYTE value, WORD count) { std::memset(buffer, value, count); }

INT16 GetDiskFreeInfo(INT16 drive, DiskFreeInfo* info) {
    const dos::DiskFree r = dos::get_disk_free(static_cast<BYTE>(drive));
    // On this failure `info` is left untouched, so callers must test the result before reading it.
    if (r.ax == 0xFFFF) return 15;
    info->available_clusters = r.bx;
    info->total_clusters = r.dx;
    info->bytes_per_sector = r.cx;
    info->sectors_per_cluster = r.ax;
    return 0;
}

WORD FindFirstFile(dos::DTA* find, LPCSTR pattern, WORD attributes) { return dos::find_first(find, pattern, attributes); }
WORD FindNextFile(dos::DTA* find) { return dos::find_next(find); }
WORD DeleteDosFile(LPCSTR path) { return dos::delete_file(path); }
WORD MakeDosDirectory(LPCSTR path) { return dos::make_directory(path); }

LONG Multiply32(LONG a, LONG b) {
    // Multiplying as unsigned keeps the low 32 bits, where signed overflow would be undefined:
    // 65536 * 65536 gives 0.
    return static_cast<LONG>(static_cast<std::uint32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b)));
}

LONG Divide32(LONG a, LONG b) {
    if (b == 0) return 0;
    // The true quotient, 2^31, does not fit a LONG, and the division itself would overflow.
    if (a == kMin && b == -1) return kMin;
    return a / b;
}

LONG Remainder32(LONG a, LONG b) {
    // Dividing by -1 leaves no remainder, and answering early avoids the overflow of the smallest
    // LONG % -1.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

LONG DivideInPlace(LONG divisor, LONG* value) {
    // A zero divisor returns 0 but leaves *value as it was.
    if (divisor == 0) return 0;
    *value = Divide32(*value, divisor);
    return *value;
}

LONG EstimateFontMemory(LONG count, LONG total_width, LONG height) {
    // Each row is rounded up to whole bytes. With count 2, width 10 and height 16, a row takes 2
    // bytes and the result is 2 * (16 * 2 + 63) = 190.
    const std::int64_t row = (static_cast<std::int64_t>(total_width) + 7) / 8;
    return saturate(static_cast<std::int64_t>(count) * (static_cast<std::int64_t>(height) * row + 63));
}

INT16 FormatLong(LONG value, LPSTR buffer) {
    // Widened first: -2^31 has no 32-bit negation.
    std::int64_t v = value;
    INT16 n = 0;
    if (v < 0) {
        buffer[n++] = '-';
        v = -v;
    }
    // Digits come out lowest first, so only the part behind the sign is reversed: -120 is built as
    // "-021". The buffer needs up to 12 bytes, for "-2147483648" and its NUL.
    const INT16 first = n;
    do {
        buffer[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    buffer[n] = '\0';
    ReverseText(buffer + first);
    return n;
}

INT16 FormatInt(INT16 value, LPSTR buffer) { return FormatLong(value, buffer); }

LONG TextToLong(LPCSTR text) {
    LPCSTR p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const std::int64_t v = digits_value(p);
    return saturate(negative ? -v : v);
}

// Unlike TextToLong, accepts no leading blanks or sign: " 12" and "-12" both give 0.
LONG ParseDigits(LPCSTR text) {
    LPCSTR p = text;
    return saturate(digits_value(p));
}

void ReverseText(LPSTR text) {
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n / 2; ++i) {
        const char c = text[i];
        text[i] = text[n - 1 - i];
        text[n - 1 - i] = c;
    }
}

INT16 CopyPadded(LPSTR buffer, LPCSTR text, INT16 count) {
    INT16 n = 0;
    for (; n < count && text[n] != '\0'; ++n) buffer[n] = text[n];
    // Fills the rest with NULs; a text of `count` characters or more leaves the buffer without a
    // terminator.
    for (INT16 i = n; i < count; ++i) buffer[i] = '\0';
    return n;
}

HFILE OpenFileOrModuleDir(LPCSTR name, OFSTRUCT* of, UINT16 style) {
    const HFILE h = OpenFile(name, of, style);
    if (h != HFILE_ERROR) return h;
    // Not where it was named: the installer's own directory holds the files it
    // was shipped with.
    LPCSTR base = name;
    for (LPCSTR p = name; *p != '\0'; ++p) {
        if (*p == '\\' || *p == ':') base = p + 1;
    }
    char path[260];
    const INT16 n = GetModuleFileName(installer().own_instance, path, sizeof path);
    if (n <= 0) return HFILE_ERROR;
    std::size_t dir = 0;
    for (INT16 i = 0; i < n; ++i) {
        if (path[i] == '\\' || path[i] == ':') dir = static_cast<std::size_t>(i) + 1;
    }
    const std::size_t base_len = std::strlen(base);
    // Also keeps the copy, with its NUL, inside the 260-byte path.
    if (dir + base_len > 128) return HFILE_ERROR;
    std::memcpy(path + dir, base, base_len + 1);
    return OpenFile(path, of, style);
}

INT16 MakeSectionName(LPCSTR module_name, LPCSTR port, LPSTR buffer, INT16 size) {
    if (size <= 0) return 0;
    buffer[0] = '\0';
    std::size_t module_len = 0;
    while (module_name[module_len] != '\0' && module_name[module_len] != '.') ++module_len;
    std::size_t port_len = 0;
    while (port[port_len] != '\0' && port[port_len] != '.') ++port_len;
    // "ABC.DRV" and "LPT1:" give "ABC,LPT1", which needs a size of 9. When the size is too small
    // the buffer stays an empty string and 0 is returned.
    if (port_len > 0 && port[port_len - 1] == ':') --port_len;
    const std::size_t total = module_len + 1 + port_len;
    if (total + 1 > static_cast<std::size_t>(size)) return 0;
    std::memcpy(buffer, module_name, module_len);
    buffer[module_len] = ',';
    std::memcpy(buffer + module_len + 1, port, port_len);
    buffer[total] = '\0';
    return static_cast<INT16>(total);
}

BOOL16 PathReplaceDir(LPCSTR directory, LPSTR path, INT16 size, BOOL16 keep_subdirectories) {
    if (directory == nullptr) directory = installer().source_directory;
    if (std::strchr(directory, ':') == nullptr || size <= 0) return FALSE;
    const std::size_t path_len = std::strlen(path);
    // Where the kept part of the path begins.
    std::size_t keep = 0;
    // With directory "C:\NEW", the path "A:\FONTS\X.SFS" becomes "C:\NEW\FONTS\X.SFS" when
    // subdirectories are kept, else "C:\NEW\X.SFS".
    if (keep_subdirectories) {
        const char* colon = std::strrchr(path, ':');
        if (colon != nullptr) {
            keep = static_cast<std::size_t>(colon - path) + 1;
            if (path[keep] == '\\') ++keep;
        } else if (path[0] == '\\') {
            keep = 1;
        }
    } else {
        for (std::size_t i = 0; i < path_len; ++i) {
            if (path[i] == '\\' || path[i] == ':') keep = i + 1;
        }
    }
    const std::size_t dir_len = std::strlen(directory);
    const bool add_slash = dir_len > 0 && directory[dir_len - 1] != '\\' && directory[dir_len - 1] != ':';
    const std::size_t new_dir_len = dir_len + (add_slash ? 1 : 0);
    const std::size_t rest = path_len - keep;
    if (new_dir_len + rest + 1 > static_cast<std::size_t>(size)) return FALSE;
    // The kept tail moves first, NUL included, since copying the directory first could overwrite
    // it. `directory` must not overlap `path`, which changes here before the directory is read.
    std::memmove(path + new_dir_len, path + keep, rest + 1);
    std::memcpy(path, directory, dir_len);
    if (add_slash) path[dir_len] = '\\';
    return TRUE;
}

BOOL16 JoinPath(LPSTR out, std::size_t size, LPCSTR directory, LPCSTR name) {
    const std::size_t d = std::strlen(directory);
    const bool separator = d > 0 && directory[d - 1] != '\\' && directory[d - 1] != ':';
    const int n = std::snprintf(out, size, "%s%s%s", directory, separator ? "\\" : "", name);
    // snprintf returns the full length wanted, so a result of `size` or more means the text was
    // cut, and `out` then holds the shortened path.
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

LONG ScaleTfmValue(const TfmScaleRatios* ratios, LONG points, LONG value) {
    if (ratios == nullptr || ratios->scale_denominator == 0 || ratios->master_numerator == 0 ||
        ratios->master_denominator == 0)
        return 0;
    const double a = static_cast<double>(ratios->scale_numerator) / ratios->scale_denominator;
    const double units = static_cast<double>(ratios->master_numerator) / ratios->master_denominator;
    // Working in double avoids integer overflow and rounds only once, at the end. With scale 1/1,
    // master 1000/1, 12 points and value 500 the result is 500 * 12 * 300 / 1000 = 1800.
    return saturate(static_cast<double>(value) * points * 300.0 * a / units);
}

// Computes a * b * c / (d * e), truncated: 2, 3, 5, 4, 1 gives 30 / 4, so 7. A zero d or e gives
// 0.
LONG ScaleRatio(LONG a, LONG b, LONG c, LONG d, LONG e) {
    const double divisor = static_cast<double>(e) * d;
    if (divisor == 0) return 0;
    return saturate(static_cast<double>(c) * b * a / divisor);
}

}  // namespace feldrano
