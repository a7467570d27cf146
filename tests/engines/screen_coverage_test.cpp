// The four-bit phase screens put down as much ink as the level asks for: the
// mean coverage over whole screen periods follows the level and never falls as
// it rises, down to the lightest levels (a near-white must stay near white).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/graphics/engines.h"

namespace morvexa {
namespace {

// Mean coverage (0 to 1) of a constant level over 120 x 120 device pixels,
// a whole number of periods of every screen (8, 20, 20, 6).
double Coverage(int screen, int level) {
    constexpr int kSize = 120;
    std::vector<BYTE> row(kSize, static_cast<BYTE>(level));
    const BYTE* rows[4] = {row.data(), row.data(), row.data(), row.data()};
    std::vector<BYTE> out(4 * kSize / 2);
    double sum = 0;
    for (int y = 0; y < kSize; y += 4) {
        ScreenPhase(rows, 4, out.data(), kSize / 2, kSize, y, true, screen);
        for (BYTE b : out) sum += (b >> 4) + (b & 15);
    }
    return sum / 14.0 / (kSize * kSize);
}

TEST(CmykScreens, CoverageFollowsTheLevel) {
    for (int screen = 0; screen < 4; ++screen) {
        SCOPED_TRACE(screen);
        double last = 0;
        for (int level = 0; level < 256; ++level) {
            const double c = Coverage(screen, level);
            EXPECT_GE(c + 1e-9, last) << "coverage falls at level " << level;
            EXPECT_NEAR(c, level / 255.0, 0.12) << "level " << level;
            last = c;
        }
        // The lightest levels (a near-white separates to inks of 1 or 2)
        // stay within 3 % of their level.
        for (int level = 1; level <= 8; ++level)
            EXPECT_LE(Coverage(screen, level), level / 255.0 + 0.03)
                << "a near-white level " << level << " prints visibly grey";
    }
}

}  // namespace
}  // namespace morvexa
