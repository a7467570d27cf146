// A fresh Windows for each test of the kernel's own pieces.
#pragma once

#include <gtest/gtest.h>

#include "platform/kernel/reset.h"

class FreshLayer : public ::testing::Test {
protected:
    void SetUp() override { win::reset_layer(); }
    void TearDown() override { win::reset_layer(); }
};
