// The typeface loader: builds the typeface file (.typ) of a typeface listed
// by a library index from the library's attribute (FA) and character (FD)
// files. It takes its input as an argument vector, as a command line would:
// program, output path (optionally ending "/d", "/n" or "/v"), typeface
// number, second number, then the value option ("300" or "/o=300") and the
// source option ("/d=A:\LIB\"). Answers 0 or a result code.
#pragma once

#include "platform/kernel/kernel.h"

namespace feldrano {

using namespace win;

INT16 RunTypefaceLoader(INT16 argc, const LPCSTR* argv);

}  // namespace feldrano
