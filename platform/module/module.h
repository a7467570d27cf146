// KERNEL's module functions: loading libraries from module files of the
// Windows tree, module handles and names, exports, and the program modules
// that WinExec starts.
//
// A module's identity is its module name (the name inside the file), as on the
// 16-bit platform: loading a file whose module is already loaded returns that
// module's handle and adds one use. A library has one handle that serves as
// both HINSTANCE and HMODULE; a program has one HMODULE and one HINSTANCE per
// running instance, and every function here that takes an instance accepts
// either.
#pragma once

#include "platform/kernel/types.h"
#include "platform/module/container.h"
#include "platform/module/registry.h"

#include <span>
#include <string>
#include <vector>

namespace win {

// Load results below 32 (HINSTANCE values that are errors).
constexpr HINSTANCE LOAD_OUT_OF_MEMORY = 0;
constexpr HINSTANCE LOAD_FILE_NOT_FOUND = 2;
constexpr HINSTANCE LOAD_PATH_NOT_FOUND = 3;
constexpr HINSTANCE LOAD_IS_PROGRAM = 5;     // the file is a program (or a device), not a library
constexpr HINSTANCE LOAD_BAD_FORMAT = 11;    // damaged module file, or an unknown code link
constexpr HINSTANCE LOAD_COMPRESSED = 19;    // the file is compressed ("SZDD")
constexpr HINSTANCE LOAD_INIT_FAILED = 20;   // LibMain returned 0

constexpr INT16 WEP_SYSTEM_EXIT = 1;
constexpr INT16 WEP_FREE_DLL = 0;

// LoadLibrary(name): ".DLL" is added to a name without an extension; a name
// without a drive or '\' is searched in the current directory, the Windows
// directory, the system directory, the current task's executable directory and
// the PATH. A handle of 32 or above, else one of the LOAD_ codes.
HINSTANCE LoadLibrary(LPCSTR name);
// A handle below 32 or not a loaded library is ignored. The last release runs
// WEP(0), resets the module's state and unloads it.
void FreeLibrary(HINSTANCE module);
// By module name (case-blind); a name with '.' or '\' matches the base name
// of the file the module was loaded from. 0 when not loaded.
HMODULE GetModuleHandle(LPCSTR name);
// Uses of a library; running instances of a program. 0 for an unknown handle.
INT16 GetModuleUsage(HINSTANCE module);
// The full DOS path the module was loaded from, cut to size-1 characters and
// NUL-terminated; returns the number of characters copied (0 for an unknown
// handle or size 0).
INT16 GetModuleFileName(HINSTANCE module, LPSTR buffer, INT16 size);
// An export by name (case-blind), by ordinal (a value below 65,536 passed as
// the pointer, see MAKEINTRESOURCE) or by "#n". nullptr when missing.
FARPROC GetProcAddress(HINSTANCE module, LPCSTR name);
// Copies `count` bytes at `offset` of the newest other instance's data block
// of a program into `data`. Programs of this layer keep their per-instance
// state in their own records, so there is no data segment to copy from: the
// call returns 0 (nothing copied), which the 16-bit platform also returns when
// there is no previous instance.
INT16 GetInstanceData(HINSTANCE instance, BYTE* data, INT16 count);

// 16-bit procedure-instance calls: thunks are not needed for native code.
template <class F>
F* MakeProcInstance(F* proc, HINSTANCE) {
    return proc;
}
template <class F>
void FreeProcInstance(F*) {}

// An integer resource or ordinal passed where a name is expected.
inline LPCSTR MAKEINTRESOURCE(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return reinterpret_cast<std::uintptr_t>(p) < 0x10000; }

namespace module {

// GetProcAddress with the export's signature tag checked first: nullptr when
// the export is missing or its tag is not `signature`.
FARPROC get_proc_checked(HINSTANCE module, LPCSTR name, const char* signature);
template <class F>
F* get_proc(HINSTANCE module, LPCSTR name, const char* signature) {
    return reinterpret_cast<F*>(get_proc_checked(module, name, signature));
}

// The resource name or type a caller passed: an id below 65,536, "#n", or a
// string (case-blind). nullopt for nullptr or a malformed "#".
std::optional<ResName> name_from_arg(LPCSTR arg);

// What the module functions know about a loaded module.
struct ModuleView {
    HMODULE handle = 0;
    std::string module_name;  // upper case
    std::string path;         // full DOS path
    ModuleKind kind = ModuleKind::Library;
    const CodeDescriptor* code = nullptr;  // nullptr for a resource-only module
    const Container* container = nullptr;
    std::span<const BYTE> bytes;           // the whole module file as loaded
    WORD usage = 0;
};
// The module of a library handle, a program's module handle or one of its
// instance handles; false for anything else (below 32, unknown, freed).
bool view(HINSTANCE handle, ModuleView* out);
// The module handle of an instance (the handle itself for a library); 0 when unknown.
HMODULE module_of(HINSTANCE handle);
// Loaded modules, for the leak report ("modules still loaded").
std::vector<std::string> loaded_module_names();

// ---- programs (WinExec, task start-up and exit are USER's) ----

// Resolves a program file the way WinExec does (".EXE" added to a name without
// an extension, then the LoadLibrary search order), loads its module when it is
// not loaded and checks that it is a program with a registered WinMain. Does
// not count a use: the module stays loaded while it has instances (or until
// release_program_if_idle). Returns the HMODULE, else a code below 32 (2, 3,
// 11, 19; LOAD_IS_PROGRAM's opposite: a library file gives 11).
HMODULE load_program(LPCSTR path);
// A new instance of a loaded program: its HINSTANCE (the module's use count
// grows by one), or 0.
HINSTANCE add_instance(HMODULE program);
// The newest running instance before `instance` was added (hPrevInstance), or
// 0 for the first.
HINSTANCE previous_instance(HINSTANCE instance);
// The newest running instance of a program, or 0.
HINSTANCE newest_instance(HMODULE program);
// An instance ended; when it was the last, the program's state is reset and the
// module unloaded.
void remove_instance(HINSTANCE instance);
// Unloads a program module that has no instance (a WinExec whose start failed).
void release_program_if_idle(HMODULE program);

// ---- resources without code ----

// Opens a module file for its resources only, as a viewer of its dialog
// templates, icons and strings does: the file is found and checked as
// LoadLibrary finds and checks it (".DLL" added to a name without an
// extension), but a module of any kind serves, a program too, no code is bound
// and no entry runs. Each call gives a handle of its own, which the resource
// functions and a dialog's instance accept; LoadLibrary, WinExec,
// GetModuleHandle and GetProcAddress never see it. A handle of 32 or above,
// else LOAD_OUT_OF_MEMORY, 2, 3, LOAD_BAD_FORMAT or LOAD_COMPRESSED.
HINSTANCE load_resources(LPCSTR name);
// Drops a handle of load_resources with every resource block it holds; any
// other handle is ignored.
void free_resources(HINSTANCE module);

// ---- where module files come from ----

// Reads a whole file of the tree (a full DOS path) into `out`; false when it
// cannot be read. The layer's default opens the file with _lopen; the LZ
// expansion module may install a reader that expands compressed files.
using FileReader = bool (*)(const char* dos_path, std::vector<BYTE>& out);
void set_file_reader(FileReader reader);  // nullptr restores the default
bool read_tree_file(const char* dos_path, std::vector<BYTE>& out);
bool default_file_reader(const char* dos_path, std::vector<BYTE>& out);

// Resolves a module name the way LoadLibrary does: `default_extension` (".DLL"
// or ".EXE") added to a name without one, a bare name along the search order.
// The full DOS path, or "" with *error set to 2 or 3.
std::string resolve_module_path(LPCSTR name, const char* default_extension, WORD* error);

// Test hook: how often the loader has run a module's LibMain and WEP (by
// module name) since the last reset.
struct LoaderCounts {
    unsigned lib_main = 0;
    unsigned wep = 0;
};
LoaderCounts loader_counts(std::string_view module_name);

}  // namespace module
}  // namespace win
