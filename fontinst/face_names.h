// Typeface names as the type vendors' metrics files give them ("CGTimesBdIt")
// turned into the face names the font lists show ("CG Times").
#pragma once

#include "platform/kernel/kernel.h"

namespace feldrano {

using namespace win;

// The name is cut at 19 characters first; the result, at most size - 1
// characters, goes to `output`. Returns 1.
INT16 NormalizeFaceName(LPSTR output, LPCSTR name, INT16 size);

}  // namespace feldrano
