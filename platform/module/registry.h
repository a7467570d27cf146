// The code registry: the compiled-in code of every module, by link name.
//
// A module file in the tree names its code by a link name; the loader binds it
// only to a descriptor registered here. A file can select code that was
// compiled into the binary, never bring code of its own: there is no host path
// and no dynamic loading behind a link name.
//
// A module registers itself from a static initialiser in its own source file:
//
//     namespace {
//     const win::module::Export kExports[] = {
//         {23, "WEP", win::module::proc(&WEP), "WEP"},
//         {401, "INSTALLSOFTFONT", win::module::proc(&INSTALLSOFTFONT), "InstallSoftFont"},
//     };
//     const win::module::CodeDescriptor kCode{
//         .link = "FELDRANO", .kind = win::module::CodeKind::Library,
//         .lib_main = &LibMain, .wep = &WEP, .exports = kExports, .reset = &reset_state};
//     win::module::CodeRegistration reg(kCode);
//     }
#pragma once

#include "platform/kernel/types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// A far procedure as GetProcAddress hands it out; the caller casts it to the
// entry's real type (or uses module::get_proc<F>, which checks the signature
// tag first).
using FARPROC = void (*)();

namespace module {

enum class CodeKind : BYTE { Library, Program };

// LibMain(hInstance, wDataSeg, cbHeapSize, lpszCmdLine): non-zero for success.
using LibMainProc = INT16 (*)(HINSTANCE instance, WORD data_segment, WORD heap_size, LPSTR command_line);
// WEP(nExitType): 0 (WEP_FREE_DLL) when the library is freed.
using WepProc = INT16 (*)(INT16 exit_type);
// WinMain(hInstance, hPrevInstance, lpszCmdLine, nCmdShow).
using WinMainProc = INT16 (*)(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, INT16 show);
// Puts the module-wide state back to its load-time values.
using ResetProc = void (*)();

struct Export {
    WORD ordinal = 0;            // 1..65535
    const char* name = nullptr;  // compared case-blind; may be nullptr (ordinal only)
    FARPROC proc = nullptr;
    const char* signature = "";  // a tag naming the function type, checked by get_proc
};

template <class F>
FARPROC proc(F* f) {
    return reinterpret_cast<FARPROC>(f);
}

struct CodeDescriptor {
    const char* link = "";  // the link name module files carry (compared case-blind)
    CodeKind kind = CodeKind::Library;
    LibMainProc lib_main = nullptr;  // libraries; nullptr means "nothing to initialise"
    WepProc wep = nullptr;           // libraries; may be nullptr
    WinMainProc win_main = nullptr;  // programs
    std::span<const Export> exports{};
    ResetProc reset = nullptr;       // called at unload and by reset_layer()
    WORD heap_size = 0;              // what the loader passes LibMain as cbHeapSize
};

// Registers a descriptor (it must outlive the process: a static). A second
// descriptor with the same link name replaces the first, so a test can
// register a double of a module.
void register_code(const CodeDescriptor* code);
struct CodeRegistration {
    explicit CodeRegistration(const CodeDescriptor& code) { register_code(&code); }
};

// The descriptor of a link name (case-blind), or nullptr. Links a test has
// removed (remove_code) are not found.
const CodeDescriptor* find_code(std::string_view link);
// The same, restricted to programs: what WinExec binds a program file's code with.
const CodeDescriptor* find_program(std::string_view link);
// Every registered link name, sorted (for `kit` listings and tests).
std::vector<std::string> code_links();

// The export of a descriptor by name (case-blind) or by ordinal; nullptr when
// missing or removed.
const Export* find_export(const CodeDescriptor& code, std::string_view name);
const Export* find_export(const CodeDescriptor& code, WORD ordinal);

// Test controls for "the function or the library is missing": a removed export
// is not found by GetProcAddress, a removed link fails every later load with 11.
// reset_layer() restores both.
void remove_export(std::string_view link, std::string_view name);
void remove_code(std::string_view link);

}  // namespace module
}  // namespace win
