/*
 * Loads module files into a table of records keyed by handle and answers the Windows loader calls
 * from it. A library or program load resolves the name to a DOS path, checks the file, reuses a
 * loaded module of the same name, or else finds the compiled-in code and registers a new record.
 * Libraries live by a use count, programs by their instance list, and resource-only loads until
 * free_resources. On unload the code is reset before the record, its handles and its memory go. A
 * failed load returns a LOAD_ code where the handle would be.
 */
#include "platform/module/module.h"

#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/module/loaded.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win {

namespace module {

using detail::LoadedModule;

namespace {

struct LoaderState {
    // Owns the records. The pointers in instances refer to them, so an instance entry must go
    // before its module does.
    std::map<HMODULE, std::unique_ptr<LoadedModule>> modules;  // by module handle
    std::map<HINSTANCE, LoadedModule*> instances;              // program instance handles
    // Keyed by name rather than handle, so the counts outlast an unload and add up over repeated
    // loads.
    std::map<std::string, LoaderCounts> counts;                // by module name
    FileReader reader = nullptr;
};

LoaderState& state() {
    static LoaderState s;
    return s;
}

std::string upper(std::string_view s) { return ansi_upper(s); }

std::string base_name(std::string_view path) {
    // The colon counts as a separator too, so "A:foo.dll" gives "FOO.DLL" just as
    // "C:\\WINDOWS\\foo.dll" does.
    const std::size_t cut = path.find_last_of("\\/:");
    return upper(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Compares bytewise, so the caller must pass an upper-case name. A module in the middle of
// unloading is skipped, so a load made from its WEP cannot pick up a record about to vanish.
LoadedModule* by_name(std::string_view name) {
    for (auto& [h, m] : state().modules)
        if (m->name == name && !m->unloading && !m->resources_only) return m.get();
    return nullptr;
}

// Frees what a module holds and drops it. The caller has run WEP (or decided
// not to) and reset the code's state.
void drop_module(HMODULE handle) {
    auto& s = state();
    auto it = s.modules.find(handle);
    if (it == s.modules.end()) return;
    LoadedModule& m = *it->second;
    for (auto& r : m.resources) {
        if (r.block != 0) GlobalFree(r.block);
        if (r.hrsrc != 0) handle_free(r.hrsrc, HandleKind::Resource, "unload");
    }
    for (HINSTANCE inst : m.instances) {
        // The shared map holds a raw pointer to this record; left in place, it would make
        // find_module return freed memory.
        s.instances.erase(inst);
        handle_free(inst, HandleKind::Module, "unload");
    }
    if (m.data_segment != 0) GlobalFree(m.data_segment);
    local_heap_destroy(handle);
    handle_free(handle, HandleKind::Module, "unload");
    // Destroys the record and leaves m dangling, so it must come after the last use of m.
    s.modules.erase(it);
}

void reset_code(const CodeDescriptor* code) {
    if (code != nullptr && code->reset != nullptr) code->reset();
}

// Runs an entry of a module's code with the module as memory owner and heap.
template <class F>
auto in_module(HMODULE handle, F&& f) {
    // Both scopes last until f has returned, so what the code allocates while it runs is charged
    // to the module and its local heap calls reach the module's heap.
    MemoryOwnerScope owner(handle);
    LocalHeapScope heap(handle);
    return f();
}

void unload(LoadedModule& m, bool run_wep) {
    // Set before WEP runs: a FreeLibrary on the same handle from inside WEP then returns at once
    // instead of starting a second unload.
    m.unloading = true;
    // Copied out because the record is destroyed by drop_module, and WEP itself may call back into
    // the loader.
    const HMODULE handle = m.handle;
    const CodeDescriptor* code = m.code;
    const std::string name = m.name;
    if (run_wep && code != nullptr && code->wep != nullptr) {
        ++state().counts[name].wep;
        in_module(handle, [&] { return code->wep(WEP_FREE_DLL); });
    }
    reset_code(code);
    drop_module(handle);
}

bool has_extension(std::string_view name) {
    const std::size_t cut = name.find_last_of("\\/:");
    // Looks at the last path component alone, so the dot in "C:\\WIN.3\\FOO" does not count and
    // the default extension is still added.
    const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    return last.find('.') != std::string_view::npos;
}

// Narrows DOS errors to the two codes a load reports: a missing path keeps its code, and
// everything else, such as a sharing error, becomes file not found.
WORD load_error_of(WORD dos_error) {
    return dos_error == LOAD_PATH_NOT_FOUND ? LOAD_PATH_NOT_FOUND : LOAD_FILE_NOT_FOUND;
}

struct FileLoad {
    // The load functions return this value directly as their handle, which works because
    // find_module refuses values below 32.
    HANDLE error = 0;  // a LOAD_ code when the file cannot serve
    std::string path;
    std::vector<BYTE> bytes;
    Container container;
};

// Finds, reads and checks a module file.
FileLoad read_module_file(LPCSTR name, const char* extension) {
    FileLoad f;
    WORD dos_error = 0;
    f.path = resolve_module_path(name, extension, &dos_error);
    if (f.path.empty()) {
        f.error = load_error_of(dos_error);
        return f;
    }
    if (!read_tree_file(f.path.c_str(), f.bytes)) {
        f.error = load_error_of(files::last_error());
        return f;
    }
    // Tested before the container check, which would otherwise reject the file for its signature
    // and report a bad format instead of a compressed file.
    if (is_compressed_file(f.bytes)) {
        f.error = LOAD_COMPRESSED;
        return f;
    }
    auto c = read_container(f.bytes);
    if (!c) {
        f.error = LOAD_BAD_FORMAT;
        return f;
    }
    f.container = std::move(*c);
    return f;
}

// Makes a module record for a checked file: 0 when the handle table is full.
LoadedModule* register_module(FileLoad&& f, const CodeDescriptor* code) {
    auto m = std::make_unique<LoadedModule>();
    // The handle comes first because the data segment below is charged to it. The record is not in
    // the table yet, so a failure after this point has to free the handle by hand.
    const HMODULE h = handle_alloc(HandleKind::Module, m.get());
    if (h == 0) return nullptr;
    m->handle = h;
    {
        // The data segment is the one allocation a load makes: when memory is
        // short (or a test says so) the load fails with 0.
        MemoryOwnerScope owner(h);
        // A module without code, or whose code asks for no heap, still gets a 16-byte segment, so
        // such a load can also run out of memory.
        const DWORD heap = code != nullptr && code->heap_size != 0 ? code->heap_size : 16;
        m->data_segment = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, heap);
        if (m->data_segment == 0) {
            handle_free(h, HandleKind::Module, "load");
            return nullptr;
        }
    }
    m->name = upper(f.container.info.module_name);
    m->path = f.path;
    m->base = base_name(f.path);
    m->kind = f.container.info.kind;
    m->code = code;
    m->bytes = std::move(f.bytes);
    m->container = std::move(f.container);
    // One slot per directory entry, in the same order, so slot i describes entry i. The deque gets
    // its full size here, before handles point into it.
    m->resources.resize(m->container.entries.size());
    for (std::size_t i = 0; i < m->resources.size(); ++i) m->resources[i].entry = i;
    // Stays valid after the move into the map, since the map holds a unique_ptr and the record
    // itself does not change address.
    LoadedModule* raw = m.get();
    state().modules.emplace(h, std::move(m));
    return raw;
}

void reset_loader() {
    auto& s = state();
    // Windows restarts: no WEP runs, but every module's state starts afresh.
    for (auto& [h, m] : s.modules) reset_code(m->code);
    s.modules.clear();
    s.instances.clear();
    s.counts.clear();
    // Back to default_file_reader, so a reader set before the restart does not carry over.
    s.reader = nullptr;
}
ResetRegistration reset_hook(&reset_loader);

void list_modules(std::vector<LiveResource>& out) {
    for (auto& [h, m] : state().modules) {
        LiveResource r;
        r.kind = "module";
        r.owner = 0;
        r.handle = h;
        // Puts the handle's generation above its low 16 bits, so a reused handle value with a new
        // generation gets another serial: generation 2 and handle 0x40 give 0x20040.
        r.serial = handle_generation(h) * 0x10000ull + h;
        r.size = static_cast<DWORD>(m->bytes.size());
        r.what = m->name + " (" + m->path + ")" + (m->resources_only ? ", resources only" : "");
        out.push_back(std::move(r));
    }
}
LeakRegistration leak_hook(&list_modules);

}  // namespace

namespace detail {

// Takes a module handle or a program's instance handle; both lead to the same record. Values below
// 32 are load error codes, so a caller may pass on a failed load's result and get nullptr.
LoadedModule* find_module(HANDLE handle) {
    if (handle < 32) return nullptr;
    auto& s = state();
    if (auto it = s.modules.find(handle); it != s.modules.end()) return it->second.get();
    if (auto it = s.instances.find(handle); it != s.instances.end()) return it->second;
    return nullptr;
}

std::vector<LoadedModule*> all_modules() {
    std::vector<LoadedModule*> out;
    for (auto& [h, m] : state().modules) out.push_back(m.get());
    return out;
}

}  // namespace detail

bool default_file_reader(const char* dos_path, std::vector<BYTE>& out) {
    out.clear();
    const HFILE f = _lopen(dos_path, READ);
    if (f == HFILE_ERROR) return false;
    BYTE chunk[32768];
    for (;;) {
        const UINT16 n = _lread(f, chunk, sizeof chunk);
        // 0xFFFF is the error return and cannot be a byte count here, as a read asks for at most
        // 32768.
        if (n == 0xFFFF) {
            _lclose(f);
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
        // A short read marks the end. A file of exactly 32768 bytes takes a second read, which
        // returns 0.
        if (n < sizeof chunk) break;
    }
    _lclose(f);
    return true;
}

void set_file_reader(FileReader reader) { state().reader = reader; }

bool read_tree_file(const char* dos_path, std::vector<BYTE>& out) {
    return state().reader ? state().reader(dos_path, out) : default_file_reader(dos_path, out);
}

std::string resolve_module_path(LPCSTR name, const char* default_extension, WORD* error) {
    if (error) *error = LOAD_FILE_NOT_FOUND;
    if (name == nullptr || *name == '\0') return {};
    std::string wanted(name);
    // "FOO" becomes "FOO.DLL" when the default is ".DLL"; a name that already has a dot in its
    // last component stays as given.
    if (default_extension != nullptr && *default_extension != '\0' && !has_extension(wanted)) wanted += default_extension;
    OFSTRUCT of{};
    // OF_EXIST tests for the file without leaving it open; what is wanted is the full path that
    // OpenFile puts into the OFSTRUCT.
    if (OpenFile(wanted.c_str(), &of, OF_EXIST | OF_READ) == HFILE_ERROR) {
        if (error) *error = of.nErrCode == 0 ? LOAD_FILE_NOT_FOUND : of.nErrCode;
        return {};
    }
    if (error) *error = 0;
    return std::string(of.szPathName, strnlen(of.szPathName, sizeof of.szPathName));
}

LoaderCounts loader_counts(std::string_view module_name) {
    // Uses find rather than operator[], so asking about a module never loaded adds no entry and
    // gives zero counts.
    auto it = state().counts.find(upper(module_name));
    return it == state().counts.end() ? LoaderCounts{} : it->second;
}

std::optional<ResName> name_from_arg(LPCSTR arg) {
    // Must precede the IS_INTRESOURCE test, which a null pointer would pass, giving the number 0
    // that ResName reserves for string names.
    if (arg == nullptr) return std::nullopt;
    if (IS_INTRESOURCE(arg)) return ResName::number(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(arg)));
    return ResName::parse(arg);
}

bool view(HINSTANCE handle, ModuleView* out) {
    LoadedModule* m = detail::find_module(handle);
    // With a null out the call just tells whether the handle is known.
    if (m == nullptr || out == nullptr) return m != nullptr;
    out->handle = m->handle;
    out->module_name = m->name;
    out->path = m->path;
    out->kind = m->kind;
    out->code = m->code;
    // Points into the module's record, so the view must not be used after the module is unloaded.
    out->container = &m->container;
    out->bytes = m->bytes;
    out->usage = m->kind == ModuleKind::Program ? static_cast<WORD>(m->instances.size()) : m->usage;
    return true;
}

HMODULE module_of(HINSTANCE handle) {
    LoadedModule* m = detail::find_module(handle);
    return m ? m->handle : 0;
}

std::vector<std::string> loaded_module_names() {
    std::vector<std::string> out;
    for (auto& [h, m] : state().modules) out.push_back(m->name);
    std::sort(out.begin(), out.end());
    return out;
}

// Finds an export by ordinal or by name. An ordinal may come as an integer in the pointer or as
// text, so the value 12 and "#12" reach the same export.
FARPROC get_proc_checked(HINSTANCE module, LPCSTR name, const char* signature) {
    LoadedModule* m = detail::find_module(module);
    if (m == nullptr || m->code == nullptr || name == nullptr) return nullptr;
    const Export* e = nullptr;
    if (IS_INTRESOURCE(name)) {
        e = find_export(*m->code, static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)));
    } else if (name[0] == '#') {
        auto id = ResName::parse(name);
        if (!id || !id->is_number()) return nullptr;
        e = find_export(*m->code, id->id);
    } else {
        e = find_export(*m->code, std::string_view(name));
    }
    if (e == nullptr) return nullptr;
    // A null signature skips this check. An export without a recorded signature compares as "", so
    // it matches a caller who passes "" and no other text.
    if (signature != nullptr && std::strcmp(signature, e->signature ? e->signature : "") != 0) return nullptr;
    return e->proc;
}

// ---- programs ----

HMODULE load_program(LPCSTR path) {
    FileLoad f = read_module_file(path, ".EXE");
    if (f.error != 0) return f.error;
    if (f.container.info.kind != ModuleKind::Program) return LOAD_BAD_FORMAT;
    if (LoadedModule* m = by_name(upper(f.container.info.module_name))) {
        return m->kind == ModuleKind::Program ? m->handle : LOAD_BAD_FORMAT;
    }
    const CodeDescriptor* code = find_program(f.container.info.code_link);
    if (code == nullptr || code->win_main == nullptr) return LOAD_BAD_FORMAT;
    LoadedModule* m = register_module(std::move(f), code);
    return m ? m->handle : LOAD_OUT_OF_MEMORY;
}

HINSTANCE add_instance(HMODULE program) {
    auto& s = state();
    auto it = s.modules.find(program);
    if (it == s.modules.end() || it->second->kind != ModuleKind::Program || it->second->unloading ||
        it->second->resources_only)
        return 0;
    LoadedModule* m = it->second.get();
    // The new handle refers to the program's shared record, so instances have separate handles but
    // one copy of the file, code and resources.
    const HINSTANCE inst = handle_alloc(HandleKind::Module, m);
    if (inst == 0) return 0;
    m->instances.push_back(inst);
    s.instances.emplace(inst, m);
    return inst;
}

HINSTANCE previous_instance(HINSTANCE instance) {
    auto it = state().instances.find(instance);
    if (it == state().instances.end()) return 0;
    const auto& list = it->second->instances;
    auto pos = std::find(list.begin(), list.end(), instance);
    // The list runs from oldest to newest. With instances A, B and C, the one before C is B, and A
    // has none; once B is removed, C's predecessor is A.
    return pos == list.begin() ? 0 : *(pos - 1);
}

HINSTANCE newest_instance(HMODULE program) {
    LoadedModule* m = detail::find_module(program);
    if (m == nullptr || m->kind != ModuleKind::Program || m->instances.empty()) return 0;
    return m->instances.back();
}

void remove_instance(HINSTANCE instance) {
    auto& s = state();
    auto it = s.instances.find(instance);
    if (it == s.instances.end()) return;
    LoadedModule* m = it->second;
    s.instances.erase(it);
    m->instances.erase(std::remove(m->instances.begin(), m->instances.end(), instance), m->instances.end());
    handle_free(instance, HandleKind::Module, "remove_instance");
    // The last instance takes the program with it, without a WEP call. The handle is already out
    // of the map and the list, so drop_module does not free it twice. m is dangling afterwards.
    if (m->instances.empty()) unload(*m, false);
}

// For a caller whose load_program succeeded but who got no instance: the record would otherwise
// stay, since remove_instance is never reached for it.
void release_program_if_idle(HMODULE program) {
    auto it = state().modules.find(program);
    if (it == state().modules.end() || it->second->kind != ModuleKind::Program || it->second->resources_only) return;
    if (it->second->instances.empty()) unload(*it->second, false);
}

// ---- resources without code ----

HINSTANCE load_resources(LPCSTR name) {
    FileLoad f = read_module_file(name, ".DLL");
    if (f.error != 0) return f.error;
    LoadedModule* m = register_module(std::move(f), nullptr);
    if (m == nullptr) return LOAD_OUT_OF_MEMORY;
    // Keeps the record out of name lookups. Its use count also stays 0, so FreeLibrary ignores the
    // handle and free_resources has to release it.
    m->resources_only = true;
    return m->handle;
}

void free_resources(HINSTANCE handle) {
    LoadedModule* m = detail::find_module(handle);
    if (m == nullptr || !m->resources_only || m->handle != handle) return;
    drop_module(handle);
}

}  // namespace module

using module::detail::LoadedModule;
using module::ModuleKind;

// The file is read even when the module is already loaded, because its module name, not its path,
// decides whether they are the same. Two files in different directories with one module name
// therefore share the first one's record.
HINSTANCE LoadLibrary(LPCSTR name) {
    module::FileLoad f = module::read_module_file(name, ".DLL");
    if (f.error != 0) return f.error;
    const ModuleKind kind = f.container.info.kind;
    if (kind == ModuleKind::Program) return LOAD_IS_PROGRAM;
    if (kind != ModuleKind::Library) return LOAD_BAD_FORMAT;
    // Taken before f is moved into register_module, since it is needed again for the counts.
    const std::string name_upper = module::upper(f.container.info.module_name);
    if (LoadedModule* m = module::by_name(name_upper)) {
        if (m->kind != ModuleKind::Library) return LOAD_IS_PROGRAM;
        ++m->usage;
        return m->handle;
    }
    const module::CodeDescriptor* code = nullptr;
    if (!f.container.info.code_link.empty()) {
        code = module::find_code(f.container.info.code_link);
        if (code == nullptr || code->kind != module::CodeKind::Library) return LOAD_BAD_FORMAT;
    }
    LoadedModule* m = module::register_module(std::move(f), code);
    if (m == nullptr) return LOAD_OUT_OF_MEMORY;
    // Set before LibMain runs, so a nested LoadLibrary of the same module raises the count to 2
    // instead of loading it again.
    m->usage = 1;
    const HMODULE h = m->handle;
    if (code != nullptr && code->lib_main != nullptr) {
        ++module::state().counts[name_upper].lib_main;
        char command_line[1] = {0};
        const INT16 ok = module::in_module(h, [&] { return code->lib_main(h, h, code->heap_size, command_line); });
        if (ok == 0) {
            // The load failed: the library's state goes back to its start and WEP
            // is not called, for the entry never said it was ready.
            if (LoadedModule* again = module::detail::find_module(h)) module::unload(*again, false);
            return LOAD_INIT_FAILED;
        }
    }
    return h;
}

void FreeLibrary(HINSTANCE handle) {
    auto& s = module::state();
    // Searches the module table directly, so a program's instance handle is not accepted here.
    auto it = s.modules.find(handle);
    if (handle < 32 || it == s.modules.end()) return;
    LoadedModule& m = *it->second;
    if (m.kind != ModuleKind::Library || m.unloading || m.usage == 0) return;
    if (--m.usage == 0) module::unload(m, true);
}

HMODULE GetModuleHandle(LPCSTR name) {
    if (name == nullptr || *name == '\0') return 0;
    const std::string_view n(name);
    // A dot or backslash makes it a file name: "C:\\X\\FOO.DLL" is compared as "FOO.DLL" with the
    // base names, ignoring the directory, while "FOO" is compared with the module names.
    const bool by_file = n.find_first_of(".\\") != std::string_view::npos;
    const std::string key = by_file ? module::base_name(n) : module::upper(n);
    for (auto& [h, m] : module::state().modules) {
        if (m->unloading || m->resources_only) continue;
        if (by_file ? m->base == key : m->name == key) return h;
    }
    return 0;
}

INT16 GetModuleUsage(HINSTANCE handle) {
    module::ModuleView v;
    if (!module::view(handle, &v)) return 0;
    return static_cast<INT16>(v.usage);
}

INT16 GetModuleFileName(HINSTANCE handle, LPSTR buffer, INT16 size) {
    LoadedModule* m = module::detail::find_module(handle);
    if (m == nullptr || buffer == nullptr || size <= 0) return 0;
    // One byte is kept for the terminator: with size 5, at most 4 characters are copied and a
    // longer path is cut. The result does not count the terminator.
    const std::size_t n = std::min<std::size_t>(m->path.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, m->path.data(), n);
    buffer[n] = '\0';
    return static_cast<INT16>(n);
}

FARPROC GetProcAddress(HINSTANCE module, LPCSTR name) { return module::get_proc_checked(module, name, nullptr); }

INT16 GetInstanceData(HINSTANCE instance, BYTE* data, INT16 count) {
    (void)instance;
    (void)data;
    (void)count;
    return 0;
}

}  // namespace win
