// FELDRANO.DLL: the library's start and end, and its exports. The language
// library is loaded once here and kept for the life of the process, as every
// later call takes its texts and templates from it.
#include "fontinst/fontlist.h"
#include "fontinst/installer.h"
#include "platform/kernel/memory.h"
#include "platform/module/module.h"
#include "platform/module/registry.h"

namespace feldrano {
namespace {

INT16 LibMain(HINSTANCE instance, WORD data_segment, WORD heap_size, LPSTR) {
    installer().own_instance = instance;
    if (heap_size != 0) LocalInit(data_segment, 0, heap_size);
    UnlockSegment(0xFFFF);
    // Not checked: a missing library shows up as the memory box of the first dialog.
    installer().language_library = LoadLibrary("feldlexa.DLL");
    return 1;
}

INT16 WEP(INT16) { return 1; }

INT16 INSTALLSOFTFONT(HWND parent, LPCSTR module_name, LPCSTR port, INT16 shift_ctrl, INT16 counter, INT16 type) {
    return InstallSoftFont(parent, module_name, port, shift_ctrl, counter, type);
}
static_assert(std::is_same_v<decltype(&INSTALLSOFTFONT), InstallSoftFontProc>);

const module::Export kExports[] = {
    {1, "WEP", module::proc(&WEP), "WEP"},
    {3, "INSTALLSOFTFONT", module::proc(&INSTALLSOFTFONT), kInstallSoftFontSignature},
    {100, "SFDLGFN", module::proc(&SFDLGFN), "DLGPROC"},
    {102, "NODLDLGFN", module::proc(&NODLDLGFN), "DLGPROC"},
    {111, "ENUMFUNC", module::proc(&ENUMFUNC), "FONTENUMPROC"},
    {112, "GENERICWNDPROC", module::proc(&GENERICWNDPROC), "DLGPROC"},
};

const module::CodeDescriptor kCode{
    .link = "FELDRANO",
    .kind = module::CodeKind::Library,
    .lib_main = &LibMain,
    .wep = &WEP,
    .exports = kExports,
    .reset = &ResetInstallerState,
    .heap_size = 0x800,
};
const module::CodeRegistration kRegistration(kCode);

}  // namespace
}  // namespace feldrano
