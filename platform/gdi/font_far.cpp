// Far pointers of font records: (selector, offset) pairs whose selector is a
// global block's handle, or 0 for "this record's own segment".
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/memory.h"

#include <cstring>

namespace win {
namespace {

// Base and size of a live global block, without changing its lock count for
// longer than the look.
bool block_extent(HGLOBAL h, const BYTE** base, DWORD* size) {
    if (h == 0) return false;
    const DWORD n = GlobalSize(h);
    if (n == 0) return false;
    auto* p = static_cast<const BYTE*>(GlobalLock(h));
    if (!p) return false;
    GlobalUnlock(h);
    *base = p;
    *size = n;
    return true;
}

}  // namespace

const BYTE* font_far_address(const void* record, DWORD field, DWORD bytes) {
    const WORD selector = HIWORD(field);
    const DWORD offset = LOWORD(field);
    const BYTE* base = nullptr;
    DWORD size = 0;
    if (selector != 0) {
        if (!block_extent(selector, &base, &size)) return nullptr;
    } else {
        if (!record) return nullptr;
        HGLOBAL h = 0;
        DWORD at = 0;
        if (!global_block_of(record, &h, &at)) return static_cast<const BYTE*>(record) + offset;
        const BYTE* block = nullptr;
        DWORD block_size = 0;
        if (!block_extent(h, &block, &block_size)) return nullptr;
        base = block + at;
        size = block_size - at;
    }
    if (offset > size || bytes > size - offset) return nullptr;
    return base + offset;
}

std::size_t font_far_string(const void* record, DWORD field, char* out, std::size_t max) {
    if (max == 0) return 0;
    out[0] = '\0';
    std::size_t n = 0;
    // The offset is 16 bits: a name running past the segment ends there.
    while (n + 1 < max && LOWORD(field) + n <= 0xFFFF) {
        const BYTE* p = font_far_address(record, MAKELONG(static_cast<WORD>(LOWORD(field) + n), HIWORD(field)), 1);
        if (!p || *p == 0) break;
        out[n++] = static_cast<char>(*p);
    }
    out[n] = '\0';
    return n;
}

DWORD font_far_pointer(const void* address) {
    HGLOBAL h = 0;
    DWORD offset = 0;
    if (!global_block_of(address, &h, &offset) || offset > 0xFFFF) return 0;
    return MAKELONG(static_cast<WORD>(offset), h);
}

}  // namespace win
