// Routines of later parts of the driver that ENABLE, the escapes and the spool
// job call, with their real signatures. standins.cpp holds definitions that do
// the least their callers rely on; each is replaced by the part named on it,
// which deletes its entry here.
#pragma once

#include <cstdint>

#include "driver/core/copies.h"
#include "driver/core/devmode.h"
#include "driver/core/escseq.h"
#include "driver/core/jit.h"
#include "driver/core/pdevice.h"
#include "driver/core/statuslink.h"
#include "driver/fonts/download.h"
#include "driver/fonts/ttdownload.h"
#include "platform/kernel/types.h"

namespace morvexa {

// ---- font downloads and metrics ----
}  // namespace morvexa

