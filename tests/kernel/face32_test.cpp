// This file is built with the 32-bit face, as the 32-bit installer is; the
// rest of the test binary uses the 16-bit face.
#define KIT_FACE32 1
#include "platform/kernel/types.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(Face32, WidthsAreThoseOfThe32BitApi) {
    static_assert(win::kFace32);
    static_assert(std::is_same_v<win::INT, std::int32_t>);
    static_assert(std::is_same_v<win::UINT, std::uint32_t>);
    static_assert(std::is_same_v<win::WPARAM, std::uint32_t>);
    static_assert(sizeof(win::RECT) == 16 && sizeof(win::POINT) == 8);
    // Both faces' records stay reachable by their namespaces.
    static_assert(sizeof(win::face16::RECT) == 8);
    static_assert(!std::is_same_v<win::face16::RECT, win::RECT>);
    win::RECT r{0, 0, 100000, 50000};
    EXPECT_EQ(r.right - r.left, 100000);
}

}  // namespace
