/*
 * Finds resources in loaded modules and hands them out as global blocks, file handles, strings or
 * objects. FindResource turns a name and type into an HRSRC tied to one LoadedResource record;
 * LoadResource, SizeofResource and AccessResource accept that handle only with the module it came
 * from. LoadBitmap, LoadIcon, LoadMenu and LoadAccelerators skip the HRSRC: they view the bytes in
 * the module and pass them to a per-kind factory. Objects of the default factory live in
 * ResourceState until destroyed or reset, independently of the module, because their bytes are
 * copied.
 */
#include "platform/module/resource.h"

#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/leaks.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/module/loaded.h"
#include "platform/module/templates.h"

#include <cstring>
#include <map>

namespace win {

namespace module {

using detail::LoadedModule;
using detail::LoadedResource;

namespace {

struct ObjectRecord {
    ObjectKind kind;
    std::vector<BYTE> bytes;
};

struct ResourceState {
    std::map<HANDLE, std::unique_ptr<ObjectRecord>> objects;
    // Indexed by ObjectKind, so a new kind needs a slot here, a name in list_objects and a case in
    // handle_kind_of.
    ObjectFactory factories[4] = {nullptr, nullptr, nullptr, nullptr};
    HICON stock_icon = 0;
};

ResourceState& rstate() {
    static ResourceState s;
    return s;
}

// Installed factories are dropped as well: after a reset every kind is made by default_factory
// until set_object_factory is called again.
void reset_resources() {
    // The handle table is reset on its own; only our records go.
    rstate() = ResourceState{};
}
ResetRegistration reset_hook(&reset_resources);

void list_objects(std::vector<LiveResource>& out) {
    static const char* names[] = {"bitmap", "icon", "menu", "accelerators"};
    for (auto& [h, r] : rstate().objects) {
        if (h == rstate().stock_icon) continue;  // stock objects belong to nobody
        LiveResource l;
        l.kind = std::string("resource ") + names[static_cast<int>(r->kind)];
        l.handle = h;
        // The generation sits above the low 16 bits, which tells a reused handle value from its
        // earlier owner: generation 3 of handle 0x0120 gives 0x30120.
        l.serial = handle_generation(h) * 0x10000ull + h;
        l.size = static_cast<DWORD>(r->bytes.size());
        out.push_back(std::move(l));
    }
}
LeakRegistration leak_hook(&list_objects);

HandleKind handle_kind_of(ObjectKind k) {
    switch (k) {
    case ObjectKind::Bitmap: return HandleKind::GdiObject;
    case ObjectKind::Icon: return HandleKind::Other;
    case ObjectKind::Menu: return HandleKind::Menu;
    case ObjectKind::Accelerators: return HandleKind::Accelerator;
    }
    return HandleKind::Other;
}

// Copies the bytes, so the object does not depend on the module's file image. The handle table
// gets the record's raw address, which stays the same when the unique_ptr moves into the map. If
// no handle is available, the record is freed on return.
HANDLE default_factory(ObjectKind kind, std::span<const BYTE> bytes) {
    auto rec = std::make_unique<ObjectRecord>(ObjectRecord{kind, std::vector<BYTE>(bytes.begin(), bytes.end())});
    const HANDLE h = handle_alloc(handle_kind_of(kind), rec.get());
    if (h == 0) return 0;
    rstate().objects.emplace(h, std::move(rec));
    return h;
}

HANDLE make_object(ObjectKind kind, std::span<const BYTE> bytes) {
    ObjectFactory f = rstate().factories[static_cast<int>(kind)];
    return f ? f(kind, bytes) : default_factory(kind, bytes);
}

// A view into m.bytes, not a copy: it must not be kept past the module's unload.
std::span<const BYTE> entry_bytes(const LoadedModule& m, std::size_t index) {
    const ResourceEntry& e = m.container.entries[index];
    return std::span<const BYTE>(m.bytes).subspan(e.offset, e.size);
}

// The loaded resource behind an HRSRC of module m (nullptr when it belongs to
// another module or is not one).
LoadedResource* resource_of(LoadedModule* m, HRSRC h) {
    if (m == nullptr || h < 32) return nullptr;
    auto* r = static_cast<LoadedResource*>(handle_peek(h, HandleKind::Resource));
    if (r == nullptr) return nullptr;
    // The record's address must be one of this module's own, which is what refuses a valid HRSRC
    // paired with the wrong module.
    for (auto& mine : m->resources)
        if (&mine == r) return r;
    return nullptr;
}

// The loaded resource whose block is h, in any module.
LoadedResource* resource_of_block(HGLOBAL h) {
    // Resources that are not loaded have block 0, so without this test a null handle would match
    // the first of them.
    if (h == 0) return nullptr;
    for (LoadedModule* m : detail::all_modules())
        for (auto& r : m->resources)
            if (r.block == h) return &r;
    return nullptr;
}

// Finds a typed resource and hands its bytes to `check` and the factory.
template <class Check>
HANDLE load_object(HINSTANCE module_handle, LPCSTR name, WORD type, ObjectKind kind, Check&& check) {
    const auto bytes = resource_bytes(module_handle, name, MAKEINTRESOURCE(type));
    // A zero-length resource is treated like a missing one. The check runs before the factory, so
    // malformed data never becomes an object.
    if (bytes.empty() || !check(bytes)) return 0;
    return make_object(kind, bytes);
}

std::optional<std::size_t> find_entry(const LoadedModule& m, LPCSTR name, LPCSTR type) {
    auto n = name_from_arg(name);
    auto t = name_from_arg(type);
    if (!n || !t) return std::nullopt;
    const ResourceEntry* e = m.container.find(*t, *n);
    if (e == nullptr) return std::nullopt;
    // find returns a pointer into entries, so the pointer difference is the index.
    return static_cast<std::size_t>(e - m.container.entries.data());
}

}  // namespace

}  // namespace module

using module::detail::LoadedModule;
using module::detail::LoadedResource;

HRSRC FindResource(HINSTANCE module_handle, LPCSTR name, LPCSTR type) {
    LoadedModule* m = module::detail::find_module(module_handle);
    if (m == nullptr) return 0;
    auto index = module::find_entry(*m, name, type);
    if (!index) return 0;
    // The resources vector runs parallel to container.entries, so one index serves both. The
    // handle table keeps the address of r, so the vector must not be resized while handles exist.
    LoadedResource& r = m->resources[*index];
    // One HRSRC per resource: repeated finds return the same handle. If the allocation fails,
    // hrsrc stays 0 and the next call tries again.
    if (r.hrsrc == 0) r.hrsrc = handle_alloc(HandleKind::Resource, &r);
    return r.hrsrc;
}

HGLOBAL LoadResource(HINSTANCE module_handle, HRSRC resource) {
    LoadedModule* m = module::detail::find_module(module_handle);
    LoadedResource* r = module::resource_of(m, resource);
    if (r == nullptr) return 0;
    if (r->block != 0) {
        ++r->loads;
        return r->block;
    }
    const auto bytes = module::entry_bytes(*m, r->entry);
    // Must be in force before GlobalAlloc, so that the block is charged to the module and not to
    // whoever is calling.
    MemoryOwnerScope owner(m->handle);
    // An empty resource still gets a one-byte block, so there is something to lock; SizeofResource
    // goes on reporting 0.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : static_cast<DWORD>(bytes.size()));
    if (block == 0) return 0;
    void* p = GlobalLock(block);
    if (p == nullptr) {
        GlobalFree(block);
        return 0;
    }
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    // Recorded only after the copy has succeeded, so every failure above leaves the resource
    // unloaded and a later call starts afresh.
    r->block = block;
    r->loads = 1;
    return block;
}

LPVOID LockResource(HGLOBAL resource) { return resource == 0 ? nullptr : GlobalLock(resource); }

BOOL16 UnlockResource(HGLOBAL resource) { return GlobalUnlock(resource); }

BOOL16 FreeResource(HGLOBAL resource) {
    LoadedResource* r = module::resource_of_block(resource);
    if (r == nullptr) return TRUE;
    if (--r->loads == 0) {
        GlobalFree(r->block);
        // Without this, resource_of_block would still match the freed handle, and another
        // FreeResource would count down from 0. Clearing it also makes the next LoadResource
        // allocate a new block.
        r->block = 0;
    }
    return FALSE;
}

DWORD SizeofResource(HINSTANCE module_handle, HRSRC resource) {
    LoadedModule* m = module::detail::find_module(module_handle);
    LoadedResource* r = module::resource_of(m, resource);
    return r ? m->container.entries[r->entry].size : 0;
}

HFILE AccessResource(HINSTANCE module_handle, HRSRC resource) {
    LoadedModule* m = module::detail::find_module(module_handle);
    LoadedResource* r = module::resource_of(m, resource);
    if (r == nullptr) return HFILE_ERROR;
    // A handle on the module file itself, so absolute positions inside the
    // file (recorded by callers that read past the resource) stay valid.
    const HFILE f = _lopen(m->path.c_str(), READ | OF_SHARE_DENY_WRITE);
    if (f == HFILE_ERROR) return HFILE_ERROR;
    const LONG at = static_cast<LONG>(m->container.entries[r->entry].offset);
    // _llseek returns the new position, so any value but the offset is a failure. The file is
    // closed here because the caller only sees HFILE_ERROR and could not close it.
    if (_llseek(f, at, 0) != at) {
        _lclose(f);
        return HFILE_ERROR;
    }
    return f;
}

INT16 LoadString(HINSTANCE module_handle, UINT16 id, LPSTR buffer, INT16 size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Emptied before any lookup, so each failure below leaves a valid empty string.
    buffer[0] = '\0';
    LoadedModule* m = module::detail::find_module(module_handle);
    if (m == nullptr) return 0;
    // Strings are stored in blocks of 16, numbered from 1. String 40 is in block 40 / 16 + 1 = 3,
    // at index 40 % 16 = 8.
    const module::ResourceEntry* e = m->container.find(module::ResName::number(module::RT_STRING),
                                                       module::ResName::number(static_cast<WORD>(id / 16 + 1)));
    if (e == nullptr) return 0;
    const auto s = module::string_from_block(std::span<const BYTE>(m->bytes).subspan(e->offset, e->size), id % 16);
    if (!s) return 0;
    // One byte is kept for the NUL: with size 5 and a 10-character string, 4 bytes are copied and
    // buffer[4] ends them.
    const std::size_t n = std::min<std::size_t>(s->size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, s->data(), n);
    buffer[n] = '\0';
    return static_cast<INT16>(n);
}

HBITMAP LoadBitmap(HINSTANCE module_handle, LPCSTR name) {
    return module::load_object(module_handle, name, module::RT_BITMAP, module::ObjectKind::Bitmap,
                               [](std::span<const BYTE> b) { return module::parse_dib(b).has_value(); });
}

HICON LoadIcon(HINSTANCE module_handle, LPCSTR name) {
    constexpr WORD kFirstStockIcon = 32512, kLastStockIcon = 32516;  // IDI_APPLICATION .. IDI_ASTERISK
    if (module_handle == 0 && IS_INTRESOURCE(name)) {
        const auto id = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
        if (id < kFirstStockIcon || id > kLastStockIcon) return 0;
        auto& s = module::rstate();
        // All five stock ids share this one icon, which is made on first use from an empty span. A
        // factory for icons therefore has to cope with no bytes. A failed creation leaves 0 and is
        // retried on the next call.
        if (s.stock_icon == 0) s.stock_icon = module::make_object(module::ObjectKind::Icon, {});
        return s.stock_icon;
    }
    // A group directory: 6-byte header, then 14-byte entries whose last word
    // names the RT_ICON image. The first image serves.
    const auto group = module::resource_bytes(module_handle, name, MAKEINTRESOURCE(module::RT_GROUP_ICON));
    // 20 bytes are the least that hold the header and one entry, and the word at offset 4 is the
    // number of images. Both must hold before the image id at offset 18 means anything.
    if (group.size() < 6 + 14 || module::get_u16(group.data() + 4) == 0) return 0;
    const WORD image = module::get_u16(group.data() + 6 + 12);
    const auto bytes = module::resource_bytes(module_handle, MAKEINTRESOURCE(image), MAKEINTRESOURCE(module::RT_ICON));
    // The image is not parsed as the other kinds are; only a missing or empty one is refused here.
    if (bytes.empty()) return 0;
    return module::make_object(module::ObjectKind::Icon, bytes);
}

HMENU LoadMenu(HINSTANCE module_handle, LPCSTR name) {
    return module::load_object(module_handle, name, module::RT_MENU, module::ObjectKind::Menu,
                               [](std::span<const BYTE> b) { return module::parse_menu(b).has_value(); });
}

HACCEL LoadAccelerators(HINSTANCE module_handle, LPCSTR name) {
    return module::load_object(module_handle, name, module::RT_ACCELERATOR, module::ObjectKind::Accelerators,
                               [](std::span<const BYTE> b) { return module::parse_accelerators(b).has_value(); });
}

namespace module {

std::span<const BYTE> resource_bytes(HINSTANCE module_handle, LPCSTR name, LPCSTR type) {
    LoadedModule* m = detail::find_module(module_handle);
    if (m == nullptr) return {};
    auto index = find_entry(*m, name, type);
    if (!index) return {};
    return entry_bytes(*m, *index);
}

DWORD resource_offset(HINSTANCE module_handle, HRSRC resource) {
    LoadedModule* m = detail::find_module(module_handle);
    LoadedResource* r = resource_of(m, resource);
    return r ? m->container.entries[r->entry].offset : 0;
}

// Affects later loads only. Handles made by an installed factory are not in the objects map, so
// resource_object and destroy_resource_object do not recognise them.
void set_object_factory(ObjectKind kind, ObjectFactory factory) { rstate().factories[static_cast<int>(kind)] = factory; }

const std::vector<BYTE>* resource_object(HANDLE object, ObjectKind kind) {
    auto it = rstate().objects.find(object);
    if (it == rstate().objects.end() || it->second->kind != kind) return nullptr;
    return &it->second->bytes;
}

bool destroy_resource_object(HANDLE object, ObjectKind kind) {
    auto it = rstate().objects.find(object);
    if (it == rstate().objects.end() || it->second->kind != kind) return false;
    // Reports success without destroying anything, since every caller of LoadIcon for a stock id
    // holds the same handle.
    if (object == rstate().stock_icon) return true;  // stock objects stay
    // The handle goes first, because the handle table still points at the record that the erase
    // below deletes.
    handle_free(object, handle_kind_of(kind), "destroy_resource_object");
    rstate().objects.erase(it);
    return true;
}

}  // namespace module
}  // namespace win
