// The kit's resource compiler: a subset of the .rc language, UTF-8 source,
// Windows-1252 output, written into a module container.
//
// Statements: STRINGTABLE, DIALOG (STYLE, CAPTION, CLASS, MENU, FONT and the
// control statements), MENU, ACCELERATORS, BITMAP, ICON, VERSIONINFO, RCDATA
// and custom types from a file or inline data. The preprocessor knows
// #define (object-like), #undef, #include, #if/#ifdef/#ifndef/#elif/#else/
// #endif and #pragma (ignored); an included header may also define constants
// as C++ `constexpr TYPE NAME = value;` lines, which is how the layer's shared
// constants header (platform/include/winres.h) reaches scripts. RC_INVOKED is
// defined.
#pragma once

#include "platform/module/container.h"

#include <optional>
#include <string>
#include <vector>

namespace rc {

struct Options {
    std::vector<std::string> include_dirs;                     // searched after the including file's folder
    std::vector<std::pair<std::string, std::string>> defines;  // -D NAME=VALUE
    win::module::ModuleInfo module;                            // header of the container
};

struct Result {
    bool ok = false;
    std::vector<std::string> errors;  // "file:line:col: error: message"
    std::vector<win::module::BuildResource> resources;
    std::vector<std::string> dependencies;  // every file read, the script first
};

// Compiles a script file.
Result compile_file(const std::string& path, const Options& options);
// Compiles script text given in memory (`name` is used in messages and as the
// base for relative file names: its folder).
Result compile_text(const std::string& text, const std::string& name, const Options& options);

// Compiles and writes the container bytes; nullopt (errors in `result`) on failure.
std::optional<std::vector<win::BYTE>> build(const Result& result, const Options& options, std::string* error);

// UTF-8 to Windows-1252. False at the first character that cp1252 cannot
// hold (or a malformed sequence); *bad_at is its byte offset.
bool utf8_to_cp1252(std::string_view utf8, std::string& out, std::size_t* bad_at);

// The default styles of the control statements (LTEXT, PUSHBUTTON, ...): what
// the compiler puts in a control's style before the script's own bits.
struct ControlDefault {
    const char* statement;
    win::BYTE class_id;
    win::DWORD style;  // includes WS_CHILD | WS_VISIBLE
    bool has_text;
};
const std::vector<ControlDefault>& control_defaults();

// The C++ source that embeds a container and registers it (EmbeddedFile).
std::string embed_source(const std::vector<win::BYTE>& container, const std::string& file_name,
                         const std::string& variant);
// A Makefile-style dependency file for `target`.
std::string depfile_text(const std::string& target, const std::vector<std::string>& dependencies);

}  // namespace rc
