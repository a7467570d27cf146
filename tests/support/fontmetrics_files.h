// The tests build and dump PFM and PCM files with the project's font-file writer.
#pragma once

#include "tools/fontfiles/fontmetrics_files.h"

namespace kit::test {
using namespace kit::fontfiles;
}  // namespace kit::test
