// The calls of the 16-bit and the 32-bit face: one source (face_impl.inc)
// compiled in each face's namespace over the face-neutral core.
#include "platform/user/internal.h"

namespace win::face16 {
constexpr user::detail::Face kFace = user::detail::Face::win16;
#include "platform/user/face_impl.inc"
}  // namespace win::face16

namespace win::face32 {
constexpr user::detail::Face kFace = user::detail::Face::win32;
#include "platform/user/face_impl.inc"
}  // namespace win::face32
