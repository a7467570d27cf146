// Stand-ins for the settings interface's control classes, subclassing and
// administrator lock, with their real signatures; the settings interface
// replaces this file.
#include <cstring>

#include "driver/core/layer.h"
#include "driver/core/modstate.h"
#include "driver/core/uihooks.h"

namespace morvexa {

namespace {

win::LRESULT StandInProc(win::HWND hwnd, win::UINT16 msg, win::UINT16 wParam, win::LPARAM lParam) {
    return layer::DefWindowProc(hwnd, msg, wParam, lParam);
}

// A class already registered answers 1 instead of an atom, so callers may take the result as zero
// or non-zero but not as a class identifier; a repeated start registers nothing twice.
win::ATOM RegisterOnce(win::HINSTANCE instance, const char* name, win::UINT16 style) {
    layer::WNDCLASS wc{};
    if (layer::GetClassInfo(instance, name, &wc)) return 1;
    wc.style = style;
    wc.lpfnWndProc = &StandInProc;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    return layer::RegisterClass(&wc);
}

}  // namespace

win::ATOM RegisterFrameClass(win::HINSTANCE instance) {
    return gModule.controls.frameClass = RegisterOnce(instance, kFrameClassName, 0x400B);
}

win::ATOM RegisterMicroScrollClass(win::HINSTANCE instance) {
    return gModule.controls.microScrollClass = RegisterOnce(instance, kMicroScrollClassName, 0x400B);
}

win::BOOL16 RegisterBitmapClass(win::HINSTANCE instance) {
    return gModule.controls.bitmapClassRegistered = RegisterOnce(instance, kBitmapClassName, 0x4003) != 0;
}

// Remembers the window procedure each of the six classes has at this moment. A class that
// GetClassInfo does not find leaves a null entry, and the ready flag is set all the same, so a
// reader must test the entry too.
void InitControlSubclassing(win::HINSTANCE instance) {
    auto& c = gModule.controls;
    for (int i = 0; i < 6; ++i) {
        layer::WNDCLASS wc{};
        c.classProcs[i] = layer::GetClassInfo(instance, kSubclassedClasses[i], &wc) ? wc.lpfnWndProc : nullptr;
    }
    c.subclassingReady = 1;
}

void FreeControlSubclassing() {
    auto& c = gModule.controls;
    for (auto& p : c.classProcs) p = nullptr;
    c.subclassingReady = 0;
}

// Clears the flags before marking them loaded, and reports 0 without reading anything.
std::int16_t LoadAdminLock() {
    gModule.adminLock.gLockFlags = 0;
    gModule.adminLock.bLockLoaded = 1;
    return 0;
}

}  // namespace morvexa
