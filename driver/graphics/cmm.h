// MORVEXA as a colour-matching module of Windows 95: six exports at ordinals
// 401 to 406. CMGETINFO answers itself; the others hand their arguments, in
// order, to GDI's own colour-matching entries (ordinals 820 to 824) and
// return their results. None reads or changes driver state.
#pragma once

#include "platform/kernel/types.h"

namespace morvexa {

using win::DWORD;

DWORD CMGETINFO(DWORD query);
DWORD CMCREATETRANSFORM(DWORD a, DWORD b, DWORD c);
DWORD CMDELETETRANSFORM(DWORD a);
DWORD CMTRANSLATERGB(DWORD a, DWORD b, DWORD c, DWORD d);
DWORD CMTRANSLATERGBS(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f, DWORD g, DWORD h);
DWORD CMCHECKCOLORSINGAMUT(DWORD a, DWORD b, DWORD c, DWORD d);

// Signature tags of the exports (checked by get_proc).
namespace cmm_sig {
inline constexpr const char* kOne = "DWORD(DWORD)";
inline constexpr const char* kThree = "DWORD(DWORD,DWORD,DWORD)";
inline constexpr const char* kFour = "DWORD(DWORD,DWORD,DWORD,DWORD)";
inline constexpr const char* kEight = "DWORD(DWORD,DWORD,DWORD,DWORD,DWORD,DWORD,DWORD,DWORD)";
}  // namespace cmm_sig

}  // namespace morvexa
