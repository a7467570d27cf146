// One input through everything that reads module files: the container check,
// each resource's parser by its type, version queries and the dumper. Shared
// by the seeded mutation test and the libFuzzer target.
#pragma once

#include "platform/module/container.h"
#include "platform/module/templates.h"
#include "platform/ver/ver.h"
#include "tools/rc/dump.h"

#include <cstring>
#include <vector>

namespace kit::fuzz {

inline void run_exactly(const win::BYTE* data, std::size_t size) {
    using namespace win::module;
    // A copy of exactly `size` bytes, so the sanitizers see any read past it.
    std::vector<win::BYTE> bytes(data, data + size);
    const std::span<const win::BYTE> file(bytes.data(), bytes.size());
    (void)rc::dump_container(file);
    const auto c = read_container(file);
    if (!c) return;
    for (const auto& e : c->entries) {
        const std::vector<win::BYTE> res(file.begin() + e.offset, file.begin() + e.offset + e.size);
        if (!e.type.is_number()) continue;
        switch (e.type.id) {
        case RT_DIALOG: (void)parse_dialog(res); break;
        case RT_MENU: (void)parse_menu(res); break;
        case RT_ACCELERATOR: (void)parse_accelerators(res); break;
        case RT_BITMAP: (void)parse_dib(res); break;
        case RT_STRING:
            for (unsigned i = 0; i < 16; ++i) (void)string_from_block(res, i);
            break;
        case RT_VERSION: {
            (void)win::ver::parse_block(res);
            if (res.size() >= 2 && win::module::get_u16(res.data()) <= res.size()) {
                void* p = nullptr;
                win::UINT16 len = 0;
                for (const char* q : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\FileVersion"})
                    (void)win::VerQueryValue(res.data(), q, &p, &len);
            }
            break;
        }
        default: break;
        }
    }
}

// The input as it is, and again with its checksum made right, so mutations
// also reach the checks and parsers behind the checksum.
inline void run_one(const win::BYTE* data, std::size_t size) {
    run_exactly(data, size);
    if (size < 16) return;
    std::vector<win::BYTE> fixed(data, data + size);
    win::module::set_u32(fixed, 12, 0);
    win::module::set_u32(fixed, 12, win::module::crc32(fixed));
    run_exactly(fixed.data(), fixed.size());
}

// One input as an executable file: the NE, PE or LE version reader, the block
// parser and the queries of both block forms.
inline void run_version_file(const win::BYTE* data, std::size_t size) {
    const std::vector<win::BYTE> bytes(data, data + size);
    const auto block = win::ver::block_in_file(bytes);
    if (block.empty()) return;
    // A copy of exactly the block, as GetFileVersionInfo hands it out.
    const std::vector<win::BYTE> copy(block.begin(), block.end());
    (void)win::ver::parse_block(copy);
    if (copy.size() < 2 || win::module::get_u16(copy.data()) > copy.size()) return;
    void* p = nullptr;
    win::UINT16 len = 0;
    for (const char* q : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\FileVersion"})
        (void)win::VerQueryValue(copy.data(), q, &p, &len);
}

}  // namespace kit::fuzz
