// The two API faces. The 16-bit face (Windows 3.1 programs, the driver, the
// libraries) has 16-bit int, UINT, BOOL and WPARAM; the 32-bit face (the 32-bit
// installer, built from the same source as the 16-bit one) has 32-bit ones.
//
// Both faces' types exist in every program (one binary holds both installers),
// in win::face16 and win::face32. A target picks its face: the 16-bit one
// unless it defines KIT_FACE32; then `win::INT`, `win::RECT`, `win::MulDiv`,
// `win::wsprintf`, ... name that face's. A function whose behaviour depends on
// the face is declared in both namespaces by its module's header, with
// fixed-width types; everything else is declared once in `win` with fixed
// widths (INT16, BOOL16, WORD, ...) so either face calls the same code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

// Records whose natural layout is already the packed one stay unpacked, so
// their members can be bound to references; the asserts prove the layout.
template <class I>
struct FacePoint {
    I x;
    I y;
};
template <class I>
struct FaceRect {
    I left;
    I top;
    I right;
    I bottom;
};
template <class I>
struct FaceSize {
    I cx;
    I cy;
};

template <class I>
constexpr bool face_records_packed = sizeof(FacePoint<I>) == 2 * sizeof(I) && sizeof(FaceRect<I>) == 4 * sizeof(I) &&
                                     offsetof(FaceRect<I>, bottom) == 3 * sizeof(I) &&
                                     sizeof(FaceSize<I>) == 2 * sizeof(I);
static_assert(face_records_packed<std::int16_t> && face_records_packed<std::int32_t>);

namespace face16 {
using INT = std::int16_t;
using UINT = std::uint16_t;
using BOOL = std::int16_t;
using WPARAM = std::uint16_t;
using POINT = FacePoint<INT>;
using RECT = FaceRect<INT>;
using SIZE = FaceSize<INT>;
}  // namespace face16

namespace face32 {
using INT = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using WPARAM = std::uint32_t;
using POINT = FacePoint<INT>;
using RECT = FaceRect<INT>;
using SIZE = FaceSize<INT>;
}  // namespace face32

#if defined(KIT_FACE32)
using namespace face32;
constexpr bool kFace32 = true;
#else
using namespace face16;
constexpr bool kFace32 = false;
#endif

using LPINT = INT*;
using LPRECT = RECT*;
using LPPOINT = POINT*;

}  // namespace win
