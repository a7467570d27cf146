/*
 * Holds the one state record that the installer's dialogs share and binds the decompression
 * library to it. LoadLzExpand stores the library handle last, once all five entry points are
 * found, and callers may use the pointers through installer() only after it returned 0.
 * FreeLzExpand puts handle and pointers back to null.
 */
#include "fontinst/state.h"

#include "platform/module/module.h"

namespace feldrano {
namespace {

InstallerState gState{};

void reset_state() { gState = InstallerState{}; }

void forget_lz(InstallerState& st) {
    st.lz_library = 0;
    st.lz_open_file = nullptr;
    st.lz_init = nullptr;
    st.lz_read = nullptr;
    st.lz_seek = nullptr;
    st.lz_close = nullptr;
}
ResetRegistration reset_registration(&reset_state);

}  // namespace

InstallerState& installer() { return gState; }
void ResetInstallerState() { reset_state(); }

INT16 LoadLzExpand() {
    InstallerState& st = installer();
    const HINSTANCE lib = LoadLibrary("lzexpand.dll");
    // In Win16 a handle below 32 is an error code, so the test is not for null.
    if (lib < 32) return -1;
    st.lz_open_file = reinterpret_cast<LZOpenFileProc>(GetProcAddress(lib, "LZOpenFile"));
    st.lz_init = reinterpret_cast<LZInitProc>(GetProcAddress(lib, "LZInit"));
    st.lz_read = reinterpret_cast<LZReadProc>(GetProcAddress(lib, "LZRead"));
    st.lz_seek = reinterpret_cast<LZSeekProc>(GetProcAddress(lib, "LZSeek"));
    st.lz_close = reinterpret_cast<LZCloseProc>(GetProcAddress(lib, "LZClose"));
    if (!st.lz_open_file || !st.lz_init || !st.lz_read || !st.lz_seek || !st.lz_close) {
        FreeLibrary(lib);
        forget_lz(st);
        return -2;
    }
    st.lz_library = lib;
    return 0;
}

void FreeLzExpand() {
    InstallerState& st = installer();
    if (st.lz_library >= 32) FreeLibrary(st.lz_library);
    forget_lz(st);
}

}  // namespace feldrano
