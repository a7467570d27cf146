// A fresh Windows tree per test, in a host directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"

namespace morvexa::test {

// Gives each test a Windows tree in a host directory named after suite, test and process id, so
// that parallel test processes do not share one. A test that needs another flavour calls MakeTree
// again, which resets the layer and replaces the tree.
class TreeTest : public ::testing::Test {
protected:
    void MakeTree(win::WindowsFlavour flavour) {
        win::reset_layer();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("morvexa-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        win::TreeOptions options;
        options.flavour = flavour;
        ASSERT_TRUE(win::tree::create(root_, options));
    }
    void SetUp() override { MakeTree(win::WindowsFlavour::Win31); }
    void TearDown() override {
        win::reset_layer();
        // With an error code the removal cannot throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path root_;
};

}  // namespace morvexa::test
