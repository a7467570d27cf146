#include "platform/ver/ver.h"

#include "platform/kernel/reset.h"
#include "platform/module/container.h"
#include "platform/module/module.h"

#include <cstring>

namespace win {

namespace ver {
namespace {

using module::get_u16;
using module::put_u16;

std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

// The parts of one node, checked against the bytes it may use. `bytes` is
// bounded by the parent's cbBlock (or the root's own).
struct NodeView {
    std::span<const BYTE> whole;  // cbBlock bytes
    std::string_view key;
    std::span<const BYTE> value;
    std::size_t children_at = 0;
};

std::optional<NodeView> view_node(std::span<const BYTE> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const std::size_t cb_block = get_u16(bytes.data());
    const std::size_t cb_value = get_u16(bytes.data() + 2);
    if (cb_block < 5 || cb_block > bytes.size()) return std::nullopt;
    NodeView v;
    v.whole = bytes.subspan(0, cb_block);
    const auto* key = reinterpret_cast<const char*>(v.whole.data() + 4);
    const void* nul = std::memchr(key, 0, cb_block - 4);
    if (nul == nullptr) return std::nullopt;
    v.key = std::string_view(key, static_cast<std::size_t>(static_cast<const char*>(nul) - key));
    const std::size_t value_at = align4(4 + v.key.size() + 1);
    if (cb_value > 0 && (value_at > cb_block || cb_value > cb_block - value_at)) return std::nullopt;
    v.value = cb_value > 0 ? v.whole.subspan(value_at, cb_value) : std::span<const BYTE>();
    v.children_at = align4(value_at + cb_value);
    return v;
}

// Calls f(child) for each child in order until f returns true; false when a
// child is damaged.
template <class F>
bool for_each_child(const NodeView& node, F&& f) {
    std::size_t at = node.children_at;
    while (at < node.whole.size()) {
        auto child = view_node(node.whole.subspan(at));
        if (!child) return false;
        if (f(*child)) return true;
        at = align4(at + child->whole.size());
    }
    return true;
}

bool parse_into(const NodeView& v, VerNode& out, int depth) {
    if (depth > 8) return false;
    out.key.assign(v.key);
    out.value.assign(v.value.begin(), v.value.end());
    bool ok = true;
    const bool walked = for_each_child(v, [&](const NodeView& c) {
        VerNode child;
        if (!parse_into(c, child, depth + 1)) {
            ok = false;
            return true;
        }
        out.children.push_back(std::move(child));
        return false;
    });
    return ok && walked;
}

void build_into(const VerNode& n, std::vector<BYTE>& out) {
    const std::size_t start = out.size();
    put_u16(out, 0);
    put_u16(out, static_cast<WORD>(n.value.size()));
    out.insert(out.end(), n.key.begin(), n.key.end());
    out.push_back(0);
    while ((out.size() - start) % 4) out.push_back(0);
    out.insert(out.end(), n.value.begin(), n.value.end());
    for (const VerNode& c : n.children) {
        while ((out.size() - start) % 4) out.push_back(0);
        build_into(c, out);
    }
    const std::size_t size = out.size() - start;
    out[start] = static_cast<BYTE>(size);
    out[start + 1] = static_cast<BYTE>(size >> 8);
}

ByteSource g_source = nullptr;
void reset_ver() { g_source = nullptr; }
ResetRegistration reset_hook(&reset_ver);

bool read_file(const char* path, std::vector<BYTE>& out) {
    return g_source ? g_source(path, out) : module::read_tree_file(path, out);
}

// The module file's version block, copied out; empty when there is none.
std::vector<BYTE> file_block(LPCSTR file_name) {
    if (file_name == nullptr || *file_name == '\0') return {};
    WORD error = 0;
    const std::string path = module::resolve_module_path(file_name, "", &error);
    if (path.empty()) return {};
    std::vector<BYTE> bytes;
    if (!read_file(path.c_str(), bytes)) return {};
    const auto block = block_in_module(bytes);
    const auto root = view_node(block);
    if (!root || root->key != "VS_VERSION_INFO") return {};
    return std::vector<BYTE>(root->whole.begin(), root->whole.end());
}

}  // namespace

std::vector<BYTE> build_block(const VerNode& root) {
    std::vector<BYTE> out;
    build_into(root, out);
    return out;
}

std::optional<VerNode> parse_block(std::span<const BYTE> block) {
    auto v = view_node(block);
    if (!v) return std::nullopt;
    VerNode n;
    if (!parse_into(*v, n, 0)) return std::nullopt;
    return n;
}

VS_FIXEDFILEINFO make_fixed(DWORD file_ms, DWORD file_ls, DWORD product_ms, DWORD product_ls, DWORD flags_mask,
                            DWORD flags, DWORD os, DWORD type, DWORD subtype) {
    return VS_FIXEDFILEINFO{0xFEEF04BDu, 0x00010000u, file_ms, file_ls, product_ms, product_ls, flags_mask, flags,
                            os,          type,        subtype, 0,       0};
}

std::vector<BYTE> fixed_bytes(const VS_FIXEDFILEINFO& f) {
    std::vector<BYTE> out;
    for (DWORD v : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS, f.dwProductVersionMS,
                    f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags, f.dwFileOS, f.dwFileType, f.dwFileSubtype,
                    f.dwFileDateMS, f.dwFileDateLS})
        module::put_u32(out, v);
    return out;
}

std::span<const BYTE> block_in_module(std::span<const BYTE> file) {
    const auto c = module::read_container(file);
    if (!c) return {};
    for (const auto& e : c->entries)
        if (e.type == module::ResName::number(module::RT_VERSION)) return file.subspan(e.offset, e.size);
    return {};
}

void set_byte_source(ByteSource source) { g_source = source; }

}  // namespace ver

DWORD GetFileVersionInfoSize(LPCSTR file_name, DWORD* handle) {
    if (handle) *handle = 0;
    return static_cast<DWORD>(ver::file_block(file_name).size());
}

BOOL16 GetFileVersionInfo(LPCSTR file_name, DWORD, DWORD len, LPVOID data) {
    if (data == nullptr || len == 0) return FALSE;
    const auto block = ver::file_block(file_name);
    if (block.empty()) return FALSE;
    const std::size_t n = std::min<std::size_t>(len, block.size());
    std::memcpy(data, block.data(), n);
    if (n < block.size() && n >= 2) {
        // The copy is cut: its cbBlock says so, so nothing reads past it.
        auto* p = static_cast<BYTE*>(data);
        p[0] = static_cast<BYTE>(n);
        p[1] = static_cast<BYTE>(n >> 8);
    }
    return TRUE;
}

BOOL16 VerQueryValue(const void* block, LPCSTR sub_block, LPVOID* value, UINT16* length) {
    if (value) *value = nullptr;
    if (length) *length = 0;
    if (block == nullptr || sub_block == nullptr) return FALSE;
    const auto* p = static_cast<const BYTE*>(block);
    const std::size_t cb_block = ver::get_u16(p);
    auto node = ver::view_node(std::span<const BYTE>(p, cb_block));
    if (!node) return FALSE;
    std::string_view path(sub_block);
    while (!path.empty()) {
        while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
        if (path.empty()) break;
        const std::size_t cut = path.find('\\');
        const std::string_view key = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut);
        std::optional<ver::NodeView> found;
        ver::for_each_child(*node, [&](const ver::NodeView& c) {
            if (module::equal_ci(c.key, key)) found = c;
            return found.has_value();
        });
        if (!found) return FALSE;
        node = found;
    }
    if (value) *value = const_cast<BYTE*>(node->value.data());
    if (length) *length = static_cast<UINT16>(node->value.size());
    return node->value.empty() ? FALSE : TRUE;
}

}  // namespace win
