// The fixture of the resource-library tests: a fresh Windows tree with the
// kit's three resource libraries installed in C:\WINDOWS\SYSTEM, as the
// driver and the font installer find them there.
#pragma once

#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kit::test {

inline constexpr const char* kSystemDir = "C:\\WINDOWS\\SYSTEM";

class ResLibTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        for (const char* f : {"MORVEXPX.DLL", "FELDLEXA.DLL", "FELDLEXB.DLL"})
            ASSERT_TRUE(win::module::install_embedded(f, kSystemDir)) << f;
    }
    void TearDown() override {
        for (win::HINSTANCE h : loaded_) win::FreeLibrary(h);
        WindowsTest::TearDown();
    }
    // LoadLibrary that fails the test on an error and frees at the end.
    win::HINSTANCE load(const char* name) {
        const win::HINSTANCE h = win::LoadLibrary(name);
        EXPECT_GE(h, 32) << name;
        if (h >= 32) loaded_.push_back(h);
        return h;
    }
    // The module file's bytes as the build made them.
    static std::string embedded(std::string_view file) {
        const auto* f = win::module::find_embedded(file);
        return f ? std::string(reinterpret_cast<const char*>(f->data), f->size) : std::string();
    }
    // The bytes of a resource through FindResource/LoadResource/LockResource.
    static std::string resource(win::HINSTANCE h, win::WORD type, win::WORD id) {
        const win::HRSRC r = win::FindResource(h, win::MAKEINTRESOURCE(id), win::rt(type));
        if (r == 0) return {};
        const win::DWORD size = win::SizeofResource(h, r);
        const win::HGLOBAL g = win::LoadResource(h, r);
        const auto* p = static_cast<const char*>(win::LockResource(g));
        std::string out = p ? std::string(p, size) : std::string();
        win::UnlockResource(g);
        win::FreeResource(g);
        return out;
    }
    // A string of the library, with its exact bytes (an empty result when missing).
    static std::string text(win::HINSTANCE h, win::WORD id) {
        char buf[300];
        const int n = win::LoadString(h, id, buf, sizeof buf);
        return std::string(buf, static_cast<std::size_t>(n < 0 ? 0 : n));
    }
    // The container's entries of one type.
    static std::vector<win::module::ResourceEntry> entries(win::HINSTANCE h, win::WORD type) {
        win::module::ModuleView v;
        std::vector<win::module::ResourceEntry> out;
        if (!win::module::view(h, &v) || v.container == nullptr) return out;
        for (const auto& e : v.container->entries)
            if (e.type == win::module::ResName::number(type)) out.push_back(e);
        return out;
    }

private:
    std::vector<win::HINSTANCE> loaded_;
};

}  // namespace kit::test
