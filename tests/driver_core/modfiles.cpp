/*
 * Turns a ModuleSpec into the bytes of a module file that tests can plant on their file tree. The
 * strings are packed into string-table blocks, a version resource is added when one is asked for,
 * and the container builder joins them with the module's name and code link. If the container
 * cannot be built, the result is an empty string.
 */
#include "tests/driver_core/modfiles.h"

#include <vector>

#include "platform/ver/ver.h"

namespace morvexa::test {

using namespace win::module;

std::string ModuleBytes(const ModuleSpec& spec) {
    std::vector<BuildResource> resources;
    std::map<win::WORD, std::vector<std::string>> blocks;
    for (const auto& [id, text] : spec.strings) {
        // A string table holds 16 strings per block, with blocks numbered from 1. String 514 goes
        // to block 514 / 16 + 1 = 33, slot 2; slots without a text stay empty.
        auto& block = blocks[static_cast<win::WORD>(id / 16 + 1)];
        block.resize(16);
        block[id % 16] = text;
    }
    for (const auto& [block, texts] : blocks)
        resources.push_back({ResName::number(RT_STRING), ResName::number(block), make_string_block(texts)});
    if (spec.versionMS != 0) {
        win::ver::VerNode root;
        root.key = "VS_VERSION_INFO";
        root.value = win::ver::fixed_bytes(
            win::ver::make_fixed(spec.versionMS, 0, spec.versionMS, 0, 0x3F, 0, 0x1, 1, 0));
        // A length other than 52 cuts or zero-pads the finished block, which is how a test gets a
        // damaged version.
        root.value.resize(spec.fixedLength);
        resources.push_back({ResName::number(RT_VERSION), ResName::number(1), win::ver::build_block(root)});
    }
    ModuleInfo info{spec.name, spec.kind, spec.codeLink, ""};
    const auto bytes = build_container(info, resources);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace morvexa::test
