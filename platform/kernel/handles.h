// The layer's handle table. Every HGLOBAL, HLOCAL, HWND, HDC, GDI object, ...
// is a 16-bit value from this one table, never a host pointer; values below 32
// are never handed out, so a caller's "h < 32 means failure" test holds.
//
// Each slot keeps a kind tag and a generation. A freed value is not handed out
// again until every other value has been used once (the allocator walks the
// table round-robin), so a stale handle finds a free slot or, much later, a
// slot of a newer generation; either way handle_get() refuses a handle of the
// wrong kind or one that is not live, and the refusal is noted in the
// diagnostics.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace win {

enum class HandleKind : std::uint8_t {
    Free = 0,
    Global,
    Local,
    Module,
    Task,
    Window,
    Menu,
    Dc,
    GdiObject,
    Resource,
    Accelerator,
    Hook,
    Other,
};

const char* handle_kind_name(HandleKind kind);

constexpr WORD kFirstHandle = 32;

// A new handle for `object` (not null); 0 when the table is full.
HANDLE handle_alloc(HandleKind kind, void* object);
// The object of a live handle of that kind; nullptr (and a diagnostic naming
// `caller`) otherwise.
void* handle_get(HANDLE h, HandleKind kind, const char* caller = nullptr);
// The same without a diagnostic, for callers that probe.
void* handle_peek(HANDLE h, HandleKind kind);
// Frees a live handle of that kind; false (and a diagnostic) otherwise.
bool handle_free(HANDLE h, HandleKind kind, const char* caller = nullptr);
HandleKind handle_kind(HANDLE h);
// How many times the slot of h has been handed out.
std::uint32_t handle_generation(HANDLE h);
std::size_t handle_live_count(HandleKind kind);

template <class T>
T* handle_object(HANDLE h, HandleKind kind, const char* caller = nullptr) {
    return static_cast<T*>(handle_get(h, kind, caller));
}

}  // namespace win
