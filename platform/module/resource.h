// KERNEL's and USER's resource functions over module files.
//
// Names and types are ids below 65,536 (MAKEINTRESOURCE), "#n" strings, or
// strings compared case-blind. A handle below 32 (a failed LoadLibrary the
// caller kept) or an unknown one means "no module": the functions return 0 and
// leave nothing half-done.
#pragma once

#include "platform/kernel/types.h"
#include "platform/module/module.h"

#include <span>

namespace win {

// Standard types as the pointer-valued arguments FindResource takes.
inline LPCSTR rt(WORD type) { return MAKEINTRESOURCE(type); }

HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type);
// A global block holding the resource's bytes. Loading the same resource again
// returns the same block and counts one more use; the blocks are charged to
// the module and freed at unload at the latest.
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
// The block's address (GlobalLock); treat the bytes as read-only.
LPVOID LockResource(HGLOBAL resource);
BOOL16 UnlockResource(HGLOBAL resource);
// One use less; the block is freed at 0. FALSE (0) on success, TRUE for a
// handle that is not a loaded resource.
BOOL16 FreeResource(HGLOBAL resource);
// The exact size of the resource's data; 0 for a bad handle.
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
// A read-only file handle on the module file, positioned at the resource's
// data; absolute seeks address the whole file. HFILE_ERROR on failure. The
// caller closes it with _lclose.
HFILE AccessResource(HINSTANCE module, HRSRC resource);
// Copies at most size-1 bytes of string `id` and a NUL; returns the number of
// bytes copied. A missing string, a bad module or size 0 gives 0 (and an empty
// buffer when size > 0).
INT16 LoadString(HINSTANCE module, UINT16 id, LPSTR buffer, INT16 size);

// These find the resource and hand its bytes on. Until GDI and USER build
// bitmaps, icons, menus and accelerator tables as their own objects, the
// handles are layer records that hold the bytes (module::resource_object).
// A hook lets those modules take over (set_object_factory).
HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name);
HICON LoadIcon(HINSTANCE module, LPCSTR name);
HMENU LoadMenu(HINSTANCE module, LPCSTR name);
HACCEL LoadAccelerators(HINSTANCE module, LPCSTR name);

namespace module {

enum class ObjectKind : BYTE { Bitmap, Icon, Menu, Accelerators };

// A resource's bytes without a global block (for the layer's own parsers, the
// dumper and the dialog manager): empty span when not found.
std::span<const BYTE> resource_bytes(HINSTANCE module, LPCSTR name, LPCSTR type);
// The absolute offset of a resource's data in its module file (what
// AccessResource positions at); 0 for a bad handle.
DWORD resource_offset(HINSTANCE module, HRSRC resource);

// Makes the object LoadBitmap & co. return from the resource's bytes (a packed
// DIB; an icon image; a menu template; an accelerator table). 0 on failure.
using ObjectFactory = HANDLE (*)(ObjectKind kind, std::span<const BYTE> bytes);
void set_object_factory(ObjectKind kind, ObjectFactory factory);  // nullptr: the layer record

// The bytes behind a handle of the default factory (nullptr when it is not one
// of its records), and its release (true when it was one).
const std::vector<BYTE>* resource_object(HANDLE object, ObjectKind kind);
bool destroy_resource_object(HANDLE object, ObjectKind kind);

}  // namespace module
}  // namespace win
