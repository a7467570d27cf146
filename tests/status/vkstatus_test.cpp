// VKSTATUS on the simulated port driver and printer, on the virtual clock.
#include <gtest/gtest.h>

#include "tests/status/fixture.h"
#include "utils/status/vkstatus.h"
#include "utils/status/vkstatus_ids.h"

namespace statustest {
namespace {

using namespace win;

class VkStatusTest : public StatusTest {};

TEST_F(VkStatusTest, Smoke) {
    HWND h = Start("KT-9050K on LPT1:1");
    ASSERT_NE(h, 0);
    user::RunFor(2000);
    std::printf("%s\n%s\n", user::DumpWindows().c_str(), vpd::describe_calls().c_str());
}

}  // namespace
}  // namespace statustest
