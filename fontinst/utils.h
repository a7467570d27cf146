// Small routines every part of the installer uses: byte moves, the DOS file
// services, 32-bit arithmetic, number texts, path handling and the scaling of
// tagged font metrics. The arithmetic never traps: a division by 0 gives 0,
// products and sums that leave 32 bits saturate (or wrap, for Multiply32).
#pragma once

#include "platform/kernel/kernel.h"

#include <cstddef>

namespace feldrano {

using namespace win;

LPVOID MoveBytes(LPVOID destination, const void* source, WORD count);  // overlapping ranges move correctly
void FillBytes(LPVOID buffer, BYTE value, WORD count);

struct DiskFreeInfo {
    WORD available_clusters;
    WORD total_clusters;
    WORD bytes_per_sector;
    WORD sectors_per_cluster;
};
// drive 1 = A:; 15 when DOS reports an invalid drive, else 0.
INT16 GetDiskFreeInfo(INT16 drive, DiskFreeInfo* info);
// 0 when found, else the DOS error (2, 3 or 18; 18 at the end).
WORD FindFirstFile(dos::DTA* find, LPCSTR pattern, WORD attributes);
WORD FindNextFile(dos::DTA* find);
WORD DeleteDosFile(LPCSTR path);
WORD MakeDosDirectory(LPCSTR path);

LONG Multiply32(LONG a, LONG b);   // the low 32 bits of the product
LONG Divide32(LONG a, LONG b);     // 0 for b = 0; INT32_MIN / -1 is INT32_MIN
LONG Remainder32(LONG a, LONG b);  // 0 for b = 0
// Divides *value in place and returns the quotient; a divisor of 0 leaves it.
LONG DivideInPlace(LONG divisor, LONG* value);
// count x (height x ((total width + 7) / 8) + 63): the printer memory of a
// bitmap font, saturated to 32 bits.
LONG EstimateFontMemory(LONG count, LONG total_width, LONG height);

INT16 FormatInt(INT16 value, LPSTR buffer);   // returns the text's length
INT16 FormatLong(LONG value, LPSTR buffer);   // the buffer needs 12 bytes
LONG TextToLong(LPCSTR text);                  // blanks, tabs, a sign, digits
LONG ParseDigits(LPCSTR text);                 // the leading digits' value
void ReverseText(LPSTR text);
// At most count characters (stopping at the NUL), the rest of the count
// zero-filled; returns the characters copied.
INT16 CopyPadded(LPSTR buffer, LPCSTR text, INT16 count);

// OpenFile as named; when that fails, the name's last component in the
// directory of the installer's own module file, when that path fits 128
// characters.
HFILE OpenFileOrModuleDir(LPCSTR name, OFSTRUCT* of, UINT16 style);
// The printer section: the module up to its first '.', ',', the port up to
// its first '.' without one trailing ':'. Its length, or 0 (and an empty
// buffer) when it does not fit.
INT16 MakeSectionName(LPCSTR module_name, LPCSTR port, LPSTR buffer, INT16 size);
// Replaces the directory part of `path` (in place, within `size`) by
// `directory` (null: the current source directory); a '\' is added to a
// directory that ends neither in '\' nor ':'. Keeping subdirectories only the
// drive ("X:" and one '\') is replaced. False, the path unchanged, when the
// directory holds no ':' or the result does not fit.
BOOL16 PathReplaceDir(LPCSTR directory, LPSTR path, INT16 size, BOOL16 keep_subdirectories);

// directory, a '\' unless it ends in '\' or ':', and name; false when the
// result does not fit `size`.
BOOL16 JoinPath(LPSTR out, std::size_t size, LPCSTR directory, LPCSTR name);

// The two ratios of a tagged font metrics file that scaling needs: the scale
// ratio A (tag 406) and the master units (tag 408) of its first font.
struct TfmScaleRatios {
    LONG scale_numerator;
    LONG scale_denominator;
    LONG master_numerator;
    LONG master_denominator;
};
// value x points x 300 x (A numerator / A denominator) / (master numerator /
// master denominator) in real numbers, truncated; 0 when a ratio has a zero
// term that would divide.
LONG ScaleTfmValue(const TfmScaleRatios* ratios, LONG points, LONG value);
// c x b x a / (e x d) in real numbers, truncated; 0 when e x d is 0.
LONG ScaleRatio(LONG a, LONG b, LONG c, LONG d, LONG e);

}  // namespace feldrano
