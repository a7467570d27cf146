// Module-wide state of the job-interval learning and the printer wake-up.
#pragma once

namespace morvexa {

constexpr int kDateTimeTextSize = 32;

struct JitModuleState {
    // DateTimeText's buffer: "Mon,05 Jan 1998 14:03:07".
    char szDateTime[kDateTimeTextSize];
};

}  // namespace morvexa
