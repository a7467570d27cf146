/*
 * Maps upper-cased link names to compiled-in descriptors and answers lookups of code and exports
 * from that map. Static initialisers fill it through register_code; the two removal sets only mask
 * entries, so reset_registry restores everything by clearing them, without any module registering
 * again. Storing and looking up both go through ansi_upper, which makes link names case-blind.
 */
#include "platform/module/registry.h"

#include "platform/kernel/reset.h"
#include "platform/module/container.h"

#include <map>
#include <set>
#include <utility>

namespace win::module {

namespace {

struct Registry {
    std::map<std::string, const CodeDescriptor*> code;  // by upper-case link name
    std::set<std::string> removed_links;                // upper case
    // Keyed by link and by the Export's address, so a removal does not carry over to another
    // descriptor registered later under the same link.
    std::set<std::pair<std::string, const Export*>> removed_exports;
};

Registry& registry() {
    static Registry r;  // built on first use: static initialisers register into it
    return r;
}

void reset_registry() {
    registry().removed_links.clear();
    registry().removed_exports.clear();
}
ResetRegistration reset_hook(&reset_registry);

bool export_removed(const CodeDescriptor& code, const Export* e) {
    return registry().removed_exports.count({ansi_upper(code.link), e}) != 0;
}

}  // namespace

void register_code(const CodeDescriptor* code) {
    if (code == nullptr || code->link == nullptr || *code->link == '\0') return;
    registry().code[ansi_upper(code->link)] = code;
}

const CodeDescriptor* find_code(std::string_view link) {
    const std::string key = ansi_upper(link);
    if (registry().removed_links.count(key)) return nullptr;
    auto it = registry().code.find(key);
    return it == registry().code.end() ? nullptr : it->second;
}

const CodeDescriptor* find_program(std::string_view link) {
    const CodeDescriptor* code = find_code(link);
    return code != nullptr && code->kind == CodeKind::Program ? code : nullptr;
}

// Reads the map directly, so links masked by remove_code are still listed.
std::vector<std::string> code_links() {
    std::vector<std::string> out;
    for (const auto& [name, code] : registry().code) out.push_back(name);
    return out;
}

const Export* find_export(const CodeDescriptor& code, std::string_view name) {
    for (const Export& e : code.exports)
        if (e.name != nullptr && equal_ci(e.name, name) && !export_removed(code, &e)) return &e;
    return nullptr;
}

const Export* find_export(const CodeDescriptor& code, WORD ordinal) {
    for (const Export& e : code.exports)
        if (e.ordinal == ordinal && !export_removed(code, &e)) return &e;
    return nullptr;
}

// Marks every entry of that name. Both find_export overloads test the same mark, so the ordinal
// stops working along with the name. The map is searched directly, because find_code would hide a
// link that is itself removed.
void remove_export(std::string_view link, std::string_view name) {
    auto it = registry().code.find(ansi_upper(link));
    if (it == registry().code.end()) return;
    for (const Export& e : it->second->exports)
        if (e.name != nullptr && equal_ci(e.name, name)) registry().removed_exports.insert({it->first, &e});
}

void remove_code(std::string_view link) { registry().removed_links.insert(ansi_upper(link)); }

}  // namespace win::module
