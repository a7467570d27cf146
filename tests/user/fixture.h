// A fresh layer and Windows tree for every test, with the layer's failures
// collected: a test that expects one takes it; any other fails the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/module/container.h"
#include "platform/module/registry.h"
#include "platform/user/layer.h"
#include "tests/support/windows_test.h"

namespace usertest {

class UserTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        win::user::SetFailureHandler([](const std::string&) {});
    }
    void TearDown() override {
        for (auto& f : win::user::TakeFailures()) ADD_FAILURE() << "layer failure: " << f;
        WindowsTest::TearDown();
        for (auto& f : win::user::TakeFailures()) ADD_FAILURE() << "layer failure while resetting: " << f;
    }
    // The failures reported so far (and forgets them).
    static std::vector<std::string> failures() { return win::user::TakeFailures(); }

    // A module file at `dos_path` whose code is `win_main`, registered under
    // the module name as its link (a program), or a library without code.
    void plant_program(const std::string& dos_path, const std::string& module_name, win::WINMAINPROC win_main) {
        static std::deque<std::string> links;
        static std::deque<win::module::CodeDescriptor> codes;
        links.push_back(module_name);
        win::module::CodeDescriptor d;
        d.link = links.back().c_str();
        d.kind = win::module::CodeKind::Program;
        d.win_main = win_main;
        codes.push_back(d);
        win::module::register_code(&codes.back());
        plant_module(dos_path, {module_name, win::module::ModuleKind::Program, module_name, ""});
    }
    void plant_library(const std::string& dos_path, const std::string& module_name) {
        plant_module(dos_path, {module_name, win::module::ModuleKind::Library, "", ""});
    }

private:
    void plant_module(const std::string& dos_path, const win::module::ModuleInfo& info) {
        auto bytes = win::module::build_container(info, {});
        ASSERT_TRUE(bytes.has_value());
        plant(dos_path, std::string(bytes->begin(), bytes->end()));
    }
};

}  // namespace usertest
