// Texts compared with golden files kept beside a test's sources. With
// KIT_UPDATE_GOLDENS=1 in the environment the text is written as the new
// golden instead (review the difference before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kit::test {

inline void ExpectGolden(const std::string& directory, const std::string& name, const std::string& text) {
    const std::string path = directory + "/" + name;
    if (const char* update = std::getenv("KIT_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden " << path << " (KIT_UPDATE_GOLDENS=1 writes it)";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << "differs from " << path;
}

}  // namespace kit::test
