// Whole runs of the wizard: the file it writes, the questions it asks, how it ends.
#include "tests/calibrate/fixture.h"

namespace caltest {
namespace {

using namespace tintarol;

class Run : public CalibrationTest {};

TEST_F(Run, StandardRunWritesGreyFourTimes) {
    ASSERT_NE(Start(), 0);
    EXPECT_EQ(S().page, 0);
    Press(VK_RETURN);  // Next from the method page
    EXPECT_EQ(S().page, 1);
    for (int i = 0; i < 10; ++i) user::ScriptScroll(user::Ctl(0, kClassName), SB_LINEDOWN);
    user::RunScript();
    EXPECT_EQ(S().values[Slot(kGrey)].black, 10);
    Press('N');
    EXPECT_EQ(S().page, 2);
    for (int i = 125; i < 165; ++i) user::ScriptScroll(user::Ctl(1, kClassName), SB_LINEDOWN);
    user::RunScript();
    EXPECT_EQ(S().values[Slot(kGrey)].slider, 165);
    Press('N', user::kAlt);
    EXPECT_EQ(S().page, 3);
    user::ScriptClick(user::Ctl(8, kClassName));
    user::ExpectBox(user::Match::Exact(Text(0, 13)), user::Match::Exact("Varnock Monitor Calibration"),
                    MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK);
    user::RunScript();
    const float g = 2.1875f;
    EXPECT_EQ(Dat(), Record({10, 10, 10, 10}, {g, g, g, g}));
    ExpectEndedClean();
}

}  // namespace
}  // namespace caltest
