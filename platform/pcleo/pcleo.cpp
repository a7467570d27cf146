#include "platform/pcleo/pcleo.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/reset.h"
#include "platform/module/registry.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace win::pcleo {
namespace {

struct EngineState {
    std::map<LONG, Typeface> typefaces;
    std::map<std::string, WORD> failures;
    std::map<std::string, int> calls;
    Config config{};
    std::vector<BYTE> context;
    bool configured = false;
    LONG current = -1;
    WORD current_code = 0;
};

EngineState& state() {
    static EngineState s;
    return s;
}
void reset_state() { state() = EngineState{}; }
ResetRegistration reset_registration(&reset_state);

// Counts the call; the status a test made the entry answer, else 0.
WORD enter(const char* entry) {
    EngineState& s = state();
    ++s.calls[entry];
    const auto it = s.failures.find(entry);
    return it == s.failures.end() ? 0 : it->second;
}

DWORD le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

WORD CGIFinit() { return enter("CGIFinit"); }

WORD CGIFconfig(const Config* config) {
    if (const WORD status = enter("CGIFconfig")) return status;
    if (!config) return 1;
    EngineState& s = state();
    s.config = *config;
    const bool ok = config->version == 750 && config->mode == 2 && config->buffer && config->buffer_size == 40960 &&
                    config->kind == 3 && config->directory[0];
    s.configured = ok;
    return ok ? 0 : 2;
}

WORD CGIFfund(WORD kind, void* buffer, DWORD size, WORD* word) {
    if (const WORD status = enter("CGIFfund")) return status;
    if (kind != 1 || !buffer || size != 32768 || !word || !state().configured) return 3;
    std::memset(buffer, 0, size);
    *word = 0;
    return 0;
}

WORD CGIFenter() {
    if (const WORD status = enter("CGIFenter")) return status;
    return state().configured ? 0 : 4;
}

WORD CGIFfont(const BYTE* context) {
    if (const WORD status = enter("CGIFfont")) return status;
    if (!context) return 5;
    EngineState& s = state();
    s.context.assign(context, context + kFontContextSize);
    const LONG number = static_cast<LONG>(le32(context));
    if (!s.configured || !s.typefaces.contains(number)) return 6;
    s.current = number;
    s.current_code = static_cast<WORD>(context[44] | (context[45] << 8));
    return 0;
}

WORD CGIFsegments(LONG typeface, WORD code, WORD* size, BYTE* buffer) {
    if (const WORD status = enter("CGIFsegments")) return status;
    if (!size) return 7;
    EngineState& s = state();
    const auto tf = s.typefaces.find(typeface);
    const std::vector<BYTE>* segment = nullptr;
    if (tf != s.typefaces.end()) {
        const auto it = tf->second.segments.find(code);
        if (it != tf->second.segments.end()) segment = &it->second;
    }
    if (!buffer) {
        *size = segment ? static_cast<WORD>(std::min<std::size_t>(segment->size(), 0xFFFF)) : 0;
        return 0;
    }
    if (!segment) return 8;
    std::memcpy(buffer, segment->data(), std::min<std::size_t>(*size, segment->size()));
    return 0;
}

WORD CGIFwidth(WORD first, WORD last, WORD buffer_size, WORD* widths) {
    if (const WORD status = enter("CGIFwidth")) return status;
    EngineState& s = state();
    const auto tf = s.typefaces.find(s.current);
    if (tf == s.typefaces.end() || !widths || first > last || last > 255) return 9;
    const std::size_t count = std::min<std::size_t>(last - first + 1u, buffer_size / 2u);
    std::copy_n(tf->second.widths.begin() + first, count, widths);
    return 0;
}

WORD CGIFpcleo(LPCSTR path, DWORD* location) {
    if (const WORD status = enter("CGIFpcleo")) return status;
    EngineState& s = state();
    if (!path || !location || !s.typefaces.contains(s.current)) return 10;
    const std::vector<BYTE> bytes = font_file_bytes(s.current, s.current_code);
    const HFILE file = _lcreat(path, 0);
    if (file < 0) return 11;
    const bool ok = _lwrite(file, bytes.data(), static_cast<UINT32>(bytes.size())) == bytes.size();
    if (_lclose(file) != 0 || !ok) return 12;
    *location = static_cast<DWORD>(bytes.size());
    return 0;
}

WORD CGIFexit() {
    const WORD status = enter("CGIFexit");
    state().configured = false;
    state().current = -1;
    return status;
}

const module::Export kExports[] = {
    {1, "CGIFinit", module::proc(&CGIFinit)},         {2, "CGIFconfig", module::proc(&CGIFconfig)},
    {3, "CGIFfund", module::proc(&CGIFfund)},         {4, "CGIFenter", module::proc(&CGIFenter)},
    {5, "CGIFfont", module::proc(&CGIFfont)},         {6, "CGIFsegments", module::proc(&CGIFsegments)},
    {7, "CGIFwidth", module::proc(&CGIFwidth)},       {8, "CGIFpcleo", module::proc(&CGIFpcleo)},
    {9, "CGIFexit", module::proc(&CGIFexit)},
};
const module::CodeDescriptor kCode{.link = "PCLEO", .kind = module::CodeKind::Library, .exports = kExports};
module::CodeRegistration registration(kCode);

}  // namespace

void add_typeface(LONG number, Typeface typeface) { state().typefaces[number] = std::move(typeface); }

void fail_entry(const std::string& entry, WORD status) {
    if (status == 0) state().failures.erase(entry);
    else state().failures[entry] = status;
}

int calls(const std::string& entry) {
    const auto it = state().calls.find(entry);
    return it == state().calls.end() ? 0 : it->second;
}

const Config& last_config() { return state().config; }
const std::vector<BYTE>& last_font_context() { return state().context; }

std::vector<BYTE> font_file_bytes(LONG typeface, WORD code) {
    // The stand-in's own form: a mark, the typeface number and the code.
    std::string text = "KIT SCALABLE FONT " + std::to_string(typeface) + " " + static_cast<char>(code & 0xFF) +
                       static_cast<char>(code >> 8) + "\r\n";
    return std::vector<BYTE>(text.begin(), text.end());
}

}  // namespace win::pcleo
