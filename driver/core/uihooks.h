// Start-up and unload calls into the settings user interface: the driver's
// control classes and the subclassing of the standard controls, the
// administrator lock, and the string slots of the dialogs.
//
// The control classes and the subclass procedures are the toolkit's
// (driver/ui/controls.cpp); the lock record's loader is the lock's own
// (driver/ui/adminlock.cpp).
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace morvexa {

inline constexpr const char kFrameClassName[] = "KT9050KFrame";
inline constexpr const char kBitmapClassName[] = "bCLStelkan4c";
inline constexpr const char kMicroScrollClassName[] = "KT9050KMUScroll";

// The standard classes whose controls the driver's dialogs subclass, in the
// order of the subclassing table; the spin class must be registered first.
inline constexpr const char* kSubclassedClasses[6] = {"Button",    "ComboBox",  "Edit",
                                                      "ListBox",   "ScrollBar", kMicroScrollClassName};

// Each registers its class once and returns it (the bitmap class: whether it is registered).
win::ATOM RegisterFrameClass(win::HINSTANCE instance);
win::ATOM RegisterMicroScrollClass(win::HINSTANCE instance);
win::BOOL16 RegisterBitmapClass(win::HINSTANCE instance);
void InitControlSubclassing(win::HINSTANCE instance);
void FreeControlSubclassing();

// Loads the administrator lock record into the module's lock state: 1 when a
// record is in effect (a valid lock file, or the locked state of a machine
// without one), 0 when the file says no lock.
std::int16_t LoadAdminLock();

// A string of the language library in one of the three 224-byte module slots
// (slot 0, 1 or 2; the next call with the same slot overwrites it). The text
// is empty when the library or the string is missing.
char* LoadUiString(win::UINT16 id, int slot);

}  // namespace morvexa
