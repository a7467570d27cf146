// The driver and the font installer must name a port's section alike, or the
// fonts one installs are fonts the other never sees.
#include "driver/core/drvfile.h"
#include "fontinst/utils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SharedSection, DriverAndInstallerNameThePortsSectionAlike) {
    for (const char* port : {"LPT1", "LPT1:", "LPT1.DOS", "FILE:", "COM2:", "\\\\SERVER\\QUEUE.1", "LPT1::", "C:\\OUT.PRN"}) {
        char driver[120];
        char installer[64];
        morvexa::MakeDevicePortKey("MORVEXA", port, driver, sizeof driver);
        ASSERT_GT(feldrano::MakeSectionName("MORVEXA", port, installer, sizeof installer), 0) << port;
        EXPECT_STREQ(installer, driver) << port;
    }
}

}  // namespace
