/*
 * Pins the settings record at 407 bytes, an odd size that requires byte alignment.
 */
#include "driver/core/devmode.h"

#include <gtest/gtest.h>

namespace {

TEST(DevMode, PlaceholderBuilds) { EXPECT_EQ(sizeof(morvexa::PrivateDevMode), 407u); }

}  // namespace
