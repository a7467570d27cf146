// The loader's records, shared by the module and resource functions.
#pragma once

#include "platform/module/container.h"
#include "platform/module/registry.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win::module::detail {

struct LoadedResource {
    std::size_t entry = 0;  // index into the container's entries
    HRSRC hrsrc = 0;
    HGLOBAL block = 0;      // while loaded
    unsigned loads = 0;     // LoadResource calls not yet matched by FreeResource
};

struct LoadedModule {
    HMODULE handle = 0;
    std::string name;  // module name, upper case
    std::string path;  // full DOS path
    std::string base;  // file name of the path, upper case
    ModuleKind kind = ModuleKind::Library;
    const CodeDescriptor* code = nullptr;
    std::vector<BYTE> bytes;
    Container container;
    WORD usage = 0;                    // libraries
    std::vector<HINSTANCE> instances;  // programs, oldest first
    bool unloading = false;
    bool resources_only = false;       // load_resources: no code, no use count, invisible to the loader
    HGLOBAL data_segment = 0;          // the module's data segment, charged to it
    std::deque<LoadedResource> resources;  // stable addresses: handles point here
};

// The module behind a library handle, a program's module handle or an
// instance handle; nullptr otherwise (also for values below 32).
LoadedModule* find_module(HANDLE handle);
// Every loaded module, in handle order.
std::vector<LoadedModule*> all_modules();

}  // namespace win::module::detail
