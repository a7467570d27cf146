// `kit shot`: a window or dialog of the kit in a fresh Windows tree of its
// own, after a script of user actions, written as a PNG (the help text in
// shot.cpp lists what it shows and the options).
#pragma once

#include <string>
#include <vector>

namespace kit::shot {

// `kit shot ARGS...` (the words after "shot"): messages on stdout and stderr.
// 0 when the picture is written and the layer reported no failure, 1 when
// something was not found, the script or the layer failed or a box was left
// unanswered, 2 for a usage error.
int main(const std::vector<std::string>& args);

}  // namespace kit::shot
