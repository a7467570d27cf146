// `kit shot`: a window or dialog of the kit as a PNG (host/shot).
#include "host/command.h"
#include "host/shot/shot.h"

namespace {
kit::KitCommand command("shot", "a window or dialog of the kit after scripted actions, as a PNG", &kit::shot::main);
}  // namespace
