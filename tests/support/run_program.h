// Runs a host program for a test, without a shell: argv[0] is the program's
// path. Its standard output is collected; standard error goes to the test's;
// standard input is the given file (none: the test's).
#pragma once

#include <string>
#include <vector>

namespace kit::test {

// The exit status (-1 when it could not be started or did not exit).
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr, const std::string& input_file = {});

}  // namespace kit::test
