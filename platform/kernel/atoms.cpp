/*
 * Keeps reference-counted names under 16-bit atom values, in one global table and one table per
 * local heap. The exported calls pick a table and pass it to shared helpers; the local ones use
 * whichever heap is current at the time of the call. Integer atoms are answered by arithmetic and
 * are never stored. All tables live in one static object, which the registered reset replaces with
 * an empty one.
 */
#include "platform/kernel/atoms.h"

#include <cstring>
#include <map>

#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/strings.h"

namespace win {

namespace {

struct Table {
    std::map<ATOM, AtomEntry> entries;
    ATOM next = kFirstStringAtom;  // round-robin, so a deleted atom's value is not soon reused
};

struct Atoms {
    Table global;
    std::map<WORD, Table> local;  // by local heap
};

Atoms& atoms() {
    static Atoms a;
    return a;
}

void reset_atoms() { atoms() = Atoms{}; }
const ResetRegistration registration(&reset_atoms);

Table& local_table() { return atoms().local[local_heap_current()]; }

// A null name also counts as a pointer atom, with value 0, so callers test for null first where it
// matters.
bool is_pointer_atom(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

// An integer atom named by MAKEINTATOM or "#digits": its value, else -1 (a
// string name) or 0 (an integer atom out of range).
long integer_atom(LPCSTR name) {
    if (is_pointer_atom(name)) {
        const auto v = static_cast<long>(reinterpret_cast<std::uintptr_t>(name));
        return v >= 1 && v < kFirstStringAtom ? v : 0;
    }
    if (name[0] != '#' || name[1] == '\0') return -1;
    long v = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        // Stops growing past 0xFFFF so a long digit string cannot overflow, yet the scan goes on:
        // "#99999999" yields 0, while "#99999999x" is still a string name.
        if (v < 0x10000) v = v * 10 + (*p - '0');
    }
    return v >= 1 && v < kFirstStringAtom ? v : 0;
}

ATOM find(Table& t, LPCSTR name) {
    // A linear, case-blind search; the spelling first added is the one kept.
    for (const auto& [atom, e] : t.entries)
        if (face32::lstrcmpi(e.name.c_str(), name) == 0) return atom;
    return 0;
}

ATOM add(Table& t, LPCSTR name) {
    if (!name) return 0;
    if (const long v = integer_atom(name); v >= 0) return static_cast<ATOM>(v);
    const std::size_t len = std::strlen(name);
    if (len == 0 || len > kMaxAtomName) return 0;
    if (const ATOM a = find(t, name)) {
        auto& e = t.entries[a];
        // Holds at the top, since wrapping to 0 would upset the count that remove() relies on.
        if (e.count < 0xFFFF) ++e.count;
        return a;
    }
    // Guarantees a free value, without which the search loop below would never end.
    if (t.entries.size() >= 0x10000u - kFirstStringAtom) return 0;
    ATOM a = t.next;
    while (t.entries.count(a)) a = a == 0xFFFF ? kFirstStringAtom : static_cast<ATOM>(a + 1);
    t.next = a == 0xFFFF ? kFirstStringAtom : static_cast<ATOM>(a + 1);
    t.entries[a] = AtomEntry{a, std::string(name, len), 1};
    return a;
}

ATOM find_atom(Table& t, LPCSTR name) {
    if (!name) return 0;
    if (const long v = integer_atom(name); v >= 0) return static_cast<ATOM>(v);
    return find(t, name);
}

ATOM remove(Table& t, ATOM atom) {
    if (atom != 0 && atom < kFirstStringAtom) return 0;
    auto it = t.entries.find(atom);
    // Zero means success here, so an unknown atom is handed back as the failure result.
    if (it == t.entries.end()) return atom;
    if (--it->second.count == 0) t.entries.erase(it);
    return 0;
}

WORD name_of(Table& t, ATOM atom, LPSTR buffer, INT32 size) {
    if (!buffer || size <= 0 || atom == 0) return 0;
    std::string name;
    if (atom < kFirstStringAtom) {
        name = "#" + std::to_string(atom);
    } else {
        auto it = t.entries.find(atom);
        if (it == t.entries.end()) return 0;
        name = it->second.name;
    }
    // Cuts the name to leave room for the NUL: "#123" with size 4 gives "#12" and returns 3.
    const std::size_t n = name.size() < static_cast<std::size_t>(size - 1) ? name.size() : static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<WORD>(n);
}

}  // namespace

ATOM GlobalAddAtom(LPCSTR name) { return add(atoms().global, name); }
ATOM GlobalFindAtom(LPCSTR name) { return find_atom(atoms().global, name); }
ATOM GlobalDeleteAtom(ATOM atom) { return remove(atoms().global, atom); }
WORD GlobalGetAtomName(ATOM atom, LPSTR buffer, INT32 size) { return name_of(atoms().global, atom, buffer, size); }

BOOL16 InitAtomTable(INT16) {
    // The lookup itself creates the current heap's table; the requested size is unused.
    local_table();
    return 1;
}
ATOM AddAtom(LPCSTR name) { return add(local_table(), name); }
ATOM FindAtom(LPCSTR name) { return find_atom(local_table(), name); }
ATOM DeleteAtom(ATOM atom) { return remove(local_table(), atom); }
WORD GetAtomName(ATOM atom, LPSTR buffer, INT32 size) { return name_of(local_table(), atom, buffer, size); }

std::vector<AtomEntry> global_atom_list() {
    std::vector<AtomEntry> out;
    for (const auto& [atom, e] : atoms().global.entries) out.push_back(e);
    return out;
}

WORD global_atom_count(LPCSTR name) {
    auto& t = atoms().global;
    const ATOM a = name && !is_pointer_atom(name) ? find(t, name) : 0;
    return a ? t.entries[a].count : 0;
}

// Without this, a later heap given the same number would inherit the old atoms.
void local_atoms_destroy(WORD heap) { atoms().local.erase(heap); }

}  // namespace win
