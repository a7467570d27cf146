// A fresh layer for every test, with the layer's failures collected: a test
// that expects one takes it; any other fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/reset.h"
#include "platform/user/layer.h"

namespace usertest {

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::reset_layer();
        win::user::SetFailureHandler([](const std::string&) {});
    }
    void TearDown() override {
        auto left = win::user::TakeFailures();
        for (auto& f : left) ADD_FAILURE() << "layer failure: " << f;
        win::reset_layer();
        for (auto& f : win::user::TakeFailures()) ADD_FAILURE() << "layer failure while resetting: " << f;
    }
    // The failures reported so far (and forgets them).
    static std::vector<std::string> failures() { return win::user::TakeFailures(); }
};

}  // namespace usertest
