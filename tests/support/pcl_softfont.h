// The tests write soft fonts with the project's soft-font writer.
#pragma once

#include "tools/fontfiles/pcl_softfont.h"

namespace kit::test {
using namespace kit::fontfiles;
}  // namespace kit::test
