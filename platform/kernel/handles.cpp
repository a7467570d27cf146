/*
 * Maps 16-bit handle values to object pointers through one table indexed directly by the value.
 * Allocation tags a slot with its kind, and lookup and freeing go through the same kind check,
 * which reports a mismatch as a diagnostic. The table stores pointers only: neither freeing a
 * handle nor a reset destroys the object behind it.
 */
#include "platform/kernel/handles.h"

#include <array>
#include <string>

#include "platform/kernel/diag.h"
#include "platform/kernel/reset.h"

namespace win {

namespace {

struct Slot {
    void* object = nullptr;
    // Raised on allocation, not on freeing, so a freed slot still shows the number of its last
    // use.
    std::uint32_t generation = 0;
    HandleKind kind = HandleKind::Free;
};

constexpr std::size_t kSlots = 0x10000;

struct Table {
    std::array<Slot, kSlots> slots{};
    WORD next = kFirstHandle;  // where the round-robin search resumes
    std::size_t live = 0;
    // Indexed by HandleKind, so a kind numbered 16 or more would need a larger array.
    std::array<std::size_t, 16> live_by_kind{};
};

Table& table() {
    static Table* t = new Table;  // 1 MB: not on the static data segment's budget
    return *t;
}

void reset_handles() {
    auto& t = table();
    // Generations survive a reset, so a handle kept from before the restart
    // is as stale as it would be on a real machine.
    for (auto& s : t.slots) {
        s.object = nullptr;
        s.kind = HandleKind::Free;
    }
    t.next = kFirstHandle;
    t.live = 0;
    t.live_by_kind.fill(0);
}

const ResetRegistration registration(&reset_handles);

// Expects a handle that handle_peek has just refused; the slot's present state picks the reason
// given in the text.
void note_bad(HANDLE h, HandleKind want, const char* caller) {
    const Slot& s = table().slots[h];
    std::string text = caller ? caller : "handle";
    text += ": invalid ";
    text += handle_kind_name(want);
    text += " handle " + std::to_string(h);
    if (h < kFirstHandle) {
        text += " (not a handle)";
    } else if (s.kind == HandleKind::Free) {
        text += " (freed or never allocated)";
    } else {
        text += " (a ";
        text += handle_kind_name(s.kind);
        text += " handle)";
    }
    diag_note(std::move(text));
}

}  // namespace

const char* handle_kind_name(HandleKind kind) {
    switch (kind) {
        case HandleKind::Free: return "free";
        case HandleKind::Global: return "global";
        case HandleKind::Local: return "local";
        case HandleKind::Module: return "module";
        case HandleKind::Task: return "task";
        case HandleKind::Window: return "window";
        case HandleKind::Menu: return "menu";
        case HandleKind::Dc: return "DC";
        case HandleKind::GdiObject: return "GDI object";
        case HandleKind::Resource: return "resource";
        case HandleKind::Accelerator: return "accelerator";
        case HandleKind::Hook: return "hook";
        case HandleKind::Other: return "other";
    }
    return "?";
}

HANDLE handle_alloc(HandleKind kind, void* object) {
    auto& t = table();
    // The live limit of 65536 - 32 = 65504 also makes the search below end: under it, at least one
    // slot from 32 up is free.
    if (kind == HandleKind::Free || object == nullptr || t.live >= kSlots - kFirstHandle) return 0;
    WORD h = t.next;
    while (t.slots[h].kind != HandleKind::Free) h = h == 0xFFFF ? kFirstHandle : static_cast<WORD>(h + 1);
    Slot& s = t.slots[h];
    s.object = object;
    s.kind = kind;
    ++s.generation;
    ++t.live;
    ++t.live_by_kind[static_cast<std::size_t>(kind)];
    // Resuming after h, not at the lowest free slot, delays reuse of freed values. After 0xFFFF
    // the search wraps to 32, skipping the reserved values.
    t.next = h == 0xFFFF ? kFirstHandle : static_cast<WORD>(h + 1);
    return h;
}

void* handle_peek(HANDLE h, HandleKind kind) {
    if (h < kFirstHandle) return nullptr;
    const Slot& s = table().slots[h];
    // Asking for kind Free matches no slot, so handle_free can't release a slot twice and drive
    // the counts below zero.
    return s.kind == kind && kind != HandleKind::Free ? s.object : nullptr;
}

void* handle_get(HANDLE h, HandleKind kind, const char* caller) {
    void* object = handle_peek(h, kind);
    if (!object) note_bad(h, kind, caller);
    return object;
}

bool handle_free(HANDLE h, HandleKind kind, const char* caller) {
    if (!handle_peek(h, kind)) {
        note_bad(h, kind, caller);
        return false;
    }
    auto& t = table();
    Slot& s = t.slots[h];
    s.object = nullptr;
    s.kind = HandleKind::Free;
    --t.live;
    --t.live_by_kind[static_cast<std::size_t>(kind)];
    return true;
}

HandleKind handle_kind(HANDLE h) { return h < kFirstHandle ? HandleKind::Free : table().slots[h].kind; }

std::uint32_t handle_generation(HANDLE h) { return table().slots[h].generation; }

// Free gives 0 here, not the number of unused slots, since handle_alloc refuses that kind.
std::size_t handle_live_count(HandleKind kind) { return table().live_by_kind[static_cast<std::size_t>(kind)]; }

}  // namespace win
