// A test of the kit command in-process: a temporary $KIT_HOME of its own,
// removed afterwards, and `kit run` called with its output and errors caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/run/run.h"

namespace kit::test {

struct KitRunResult {
    int status = -1;
    std::string out, err;
};

// `kit run ARGS` as the command line gives it.
inline KitRunResult run_kit(const std::vector<std::string>& args) {
    KitRunResult r;
    char *out = nullptr, *err = nullptr;
    std::size_t nout = 0, nerr = 0;
    std::FILE* fo = ::open_memstream(&out, &nout);
    std::FILE* fe = ::open_memstream(&err, &nerr);
    r.status = kit::run::main(args, fo, fe);
    std::fclose(fo);
    std::fclose(fe);
    r.out.assign(out, nout);
    r.err.assign(err, nerr);
    std::free(out);
    std::free(err);
    return r;
}

class KitHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "kit-home-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        base_ = buf.data();
        ::setenv("KIT_HOME", (base_ / "home").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KIT_HOME");
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    std::filesystem::path tree() const { return base_ / "home" / "tree-win95"; }

    std::filesystem::path base_;
};

}  // namespace kit::test
