// Atoms. The global table is one for all tasks and lives as long as Windows
// runs: unloading and reloading a module leaves it alone, so names such as
// "VKWINVER_31" keep their atoms and counts. Local atom tables belong to a
// module's local heap (memory.h) and go with it.
//
// Names compare case-blind (cp1252 folding) and keep the first spelling.
// String atoms are C000h-FFFFh and reference-counted: adding twice needs
// deleting twice. "#123" (and MAKEINTATOM(123)) is the integer atom 123, for
// 1..BFFFh; it is not counted and deleting it always succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/types.h"

namespace win {

constexpr ATOM kFirstStringAtom = 0xC000;
constexpr std::size_t kMaxAtomName = 255;

// 16-bit code passes integer atoms as a pointer with a zero selector.
inline LPCSTR MAKEINTATOM(WORD value) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(value)); }

// 0 for an empty name, one longer than 255 bytes or a bad integer atom.
ATOM GlobalAddAtom(LPCSTR name);
ATOM GlobalFindAtom(LPCSTR name);
// 0 on success; the atom when it is not in the table.
ATOM GlobalDeleteAtom(ATOM atom);
// Copies at most size-1 bytes and a NUL; returns the bytes copied (0: bad atom).
WORD GlobalGetAtomName(ATOM atom, LPSTR buffer, INT32 size);

// The current module's local table (local_heap_current()).
BOOL16 InitAtomTable(INT16 size);
ATOM AddAtom(LPCSTR name);
ATOM FindAtom(LPCSTR name);
ATOM DeleteAtom(ATOM atom);
WORD GetAtomName(ATOM atom, LPSTR buffer, INT32 size);

struct AtomEntry {
    ATOM atom = 0;
    std::string name;
    WORD count = 0;
};
// The global table in atom order, for tests.
std::vector<AtomEntry> global_atom_list();
// The reference count of a global string atom by name (0: absent).
WORD global_atom_count(LPCSTR name);
// Called when a module's local heap goes away.
void local_atoms_destroy(WORD heap);

}  // namespace win
