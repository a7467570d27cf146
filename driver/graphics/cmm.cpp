// The colour-matching module entries (see cmm.h).
#include "driver/graphics/cmm.h"

#include "platform/module/module.h"

namespace morvexa {

namespace {

// GDI's entry by ordinal, as the module's import of it; nullptr when GDI or
// the entry is not there (the call then answers 0).
template <class F>
F* GdiEntry(win::WORD ordinal, const char* signature) {
    const win::HMODULE gdi = win::GetModuleHandle("GDI");
    if (gdi == 0) return nullptr;
    return win::module::get_proc<F>(gdi, win::MAKEINTRESOURCE(ordinal), signature);
}

}  // namespace

DWORD CMGETINFO(DWORD query) {
    switch (query) {
    case 0: return 0x00040000;  // version 4.0
    case 1: return 0x4B434D53;  // the module identifier
    case 2: return 1;
    default: return 0;          // also every query with a high word
    }
}

DWORD CMCREATETRANSFORM(DWORD a, DWORD b, DWORD c) {
    auto f = GdiEntry<DWORD(DWORD, DWORD, DWORD)>(820, cmm_sig::kThree);
    return f ? f(a, b, c) : 0;
}

DWORD CMDELETETRANSFORM(DWORD a) {
    auto f = GdiEntry<DWORD(DWORD)>(821, cmm_sig::kOne);
    return f ? f(a) : 0;
}

DWORD CMTRANSLATERGB(DWORD a, DWORD b, DWORD c, DWORD d) {
    auto f = GdiEntry<DWORD(DWORD, DWORD, DWORD, DWORD)>(822, cmm_sig::kFour);
    return f ? f(a, b, c, d) : 0;
}

DWORD CMTRANSLATERGBS(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f, DWORD g, DWORD h) {
    auto fn = GdiEntry<DWORD(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)>(823, cmm_sig::kEight);
    return fn ? fn(a, b, c, d, e, f, g, h) : 0;
}

DWORD CMCHECKCOLORSINGAMUT(DWORD a, DWORD b, DWORD c, DWORD d) {
    auto f = GdiEntry<DWORD(DWORD, DWORD, DWORD, DWORD)>(824, cmm_sig::kFour);
    return f ? f(a, b, c, d) : 0;
}

}  // namespace morvexa
