/*
 * Provides a small set of system modules and records how they are used. The GDI entries and the
 * two programs are registered statically and log each call into one shared state, which the
 * accessors at the end of the code read. install_system_files writes embedded module files into an
 * existing tree, putting the user name into USER.EXE's string table on the way, and on request
 * goes on to install_typeface_engine, which adds a DLL, its profile settings and its support
 * directory.
 */
#include "platform/module/standins.h"

#include "platform/kernel/profile.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "platform/module/container.h"
#include "platform/module/embedded.h"
#include "platform/module/registry.h"

#include <cstring>
#include <map>

namespace win::module {

namespace {

struct StandinState {
    std::vector<GdiCmCall> calls;
    std::map<WORD, DWORD> results;
    std::map<std::string, std::vector<std::string>> runs;
};

StandinState& sstate() {
    static StandinState s;
    return s;
}
// Clears the preset results along with the logs, so results must be set again after a reset.
void reset_standins() { sstate() = StandinState{}; }
ResetRegistration reset_hook(&reset_standins);

// Logs the call, then returns the value set for that ordinal with set_gdi_cm_result, or 0 when
// none was set.
DWORD record(WORD ordinal, std::vector<DWORD> args) {
    sstate().calls.push_back({ordinal, std::move(args)});
    auto it = sstate().results.find(ordinal);
    return it == sstate().results.end() ? 0 : it->second;
}

// GDI's colour-matching entries: the arguments are the colour-matching
// engine's, passed through unchanged by the driver.
DWORD cm_create_transform(DWORD a, DWORD b, DWORD c) { return record(820, {a, b, c}); }
DWORD cm_delete_transform(DWORD a) { return record(821, {a}); }
DWORD cm_translate_rgb(DWORD a, DWORD b, DWORD c, DWORD d) { return record(822, {a, b, c, d}); }
DWORD cm_translate_rgbs(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f, DWORD g, DWORD h) {
    return record(823, {a, b, c, d, e, f, g, h});
}
DWORD cm_check_colors_in_gamut(DWORD a, DWORD b, DWORD c, DWORD d) { return record(824, {a, b, c, d}); }

// With no names, these can be found by ordinal only. Each tag spells out the parameter list of its
// function, so the two must be changed together.
const Export kGdiExports[] = {
    {820, nullptr, proc(&cm_create_transform), "DWORD(DWORD,DWORD,DWORD)"},
    {821, nullptr, proc(&cm_delete_transform), "DWORD(DWORD)"},
    {822, nullptr, proc(&cm_translate_rgb), "DWORD(DWORD,DWORD,DWORD,DWORD)"},
    {823, nullptr, proc(&cm_translate_rgbs), "DWORD(DWORD,DWORD,DWORD,DWORD,DWORD,DWORD,DWORD,DWORD)"},
    {824, nullptr, proc(&cm_check_colors_in_gamut), "DWORD(DWORD,DWORD,DWORD,DWORD)"},
};
// The registry stores a pointer to the descriptor, so it has to be a static, defined before the
// registration that uses it.
const CodeDescriptor kGdiCode{.link = "GDI", .kind = CodeKind::Library, .exports = kGdiExports};
CodeRegistration gdi_registration(kGdiCode);

// The two programs only note how they were started: the diagnostics program
// opens its report with one of them.
INT16 notepad_main(HINSTANCE, HINSTANCE, LPSTR command_line, INT16) {
    // A null command line is logged as an empty one, because a std::string cannot be built from a
    // null pointer.
    sstate().runs["NOTEPAD"].push_back(command_line ? command_line : "");
    return 0;
}
INT16 write_main(HINSTANCE, HINSTANCE, LPSTR command_line, INT16) {
    sstate().runs["WRITE"].push_back(command_line ? command_line : "");
    return 0;
}
const CodeDescriptor kNotepadCode{.link = "NOTEPAD", .kind = CodeKind::Program, .win_main = &notepad_main};
const CodeDescriptor kWriteCode{.link = "WRITE", .kind = CodeKind::Program, .win_main = &write_main};
CodeRegistration notepad_registration(kNotepadCode);
CodeRegistration write_registration(kWriteCode);

}  // namespace

std::vector<StandinFile> system_files(bool windows95) {
    // The first field is a key, not a path: install_system_files maps "SYSTEM" to the system
    // directory and anything else to the Windows directory.
    std::vector<StandinFile> files = {
        {"SYSTEM", "GDI.EXE"},      {"SYSTEM", "USER.EXE"},     {"SYSTEM", "COMM.DRV"},
        {"SYSTEM", "LZEXPAND.DLL"}, {"WINDOWS", "NOTEPAD.EXE"}, {"WINDOWS", "WRITE.EXE"},
        {"WINDOWS", "PROGMAN.EXE"},
    };
    if (windows95) {
        files.push_back({"SYSTEM", "COMMCTRL.DLL"});
        files.push_back({"SYSTEM", "lpt.vxd"});
    }
    return files;
}

// Rebuilds a module file with one string changed, carrying over its info and other resources.
// Returns nullopt when the text is too long or the file is not a readable container.
std::optional<std::vector<BYTE>> with_string(std::span<const BYTE> file, WORD id, const std::string& text) {
    // A string in a 16-bit string block has a one-byte length, so 255 is the longest that fits.
    if (text.size() > 255) return std::nullopt;
    auto c = read_container(file);
    if (!c) return std::nullopt;
    const ResName block_name = ResName::number(static_cast<WORD>(id / 16 + 1));
    std::vector<BuildResource> resources;
    bool replaced = false;
    for (const auto& e : c->entries) {
        BuildResource r{e.type, e.name, std::vector<BYTE>(file.begin() + e.offset, file.begin() + e.offset + e.size)};
        if (e.type == ResName::number(RT_STRING) && e.name == block_name) {
            // A block is packed as a whole, so all 16 strings are unpacked, one is replaced and
            // the block is built again. The other 15 keep their text.
            std::vector<std::string> strings(16);
            for (unsigned i = 0; i < 16; ++i) strings[i] = std::string(*string_from_block(r.data, i));
            strings[id % 16] = text;
            r.data = make_string_block(strings);
            replaced = true;
        }
        resources.push_back(std::move(r));
    }
    // The file had no block for this id, so one is added in which the other 15 strings are empty.
    if (!replaced) {
        std::vector<std::string> strings(16);
        strings[id % 16] = text;
        resources.push_back({ResName::number(RT_STRING), block_name, make_string_block(strings)});
    }
    return build_container(c->info, std::move(resources));
}

// Stops at the first failure and leaves the files already written in place, so false can mean a
// partly filled tree.
bool install_system_files(const StandinOptions& options) {
    if (!tree::exists()) return false;
    const bool w95 = tree::flavour() == WindowsFlavour::Win95;
    const char* variant = w95 ? "win95" : "win31";
    for (const StandinFile& f : system_files(w95)) {
        const std::string dir = std::string(f.directory) == "SYSTEM" ? tree::system_dir() : tree::windows_dir();
        const EmbeddedFile* e = find_embedded(f.file_name, variant);
        if (e == nullptr) return false;
        const std::string path = dir + "\\" + f.file_name;
        std::span<const BYTE> bytes(e->data, e->size);
        if (std::string(f.file_name) == "USER.EXE") {
            // String 514 is at index 2 of block 33 (514 / 16 + 1, 514 % 16). A user name over 255
            // characters makes the whole installation fail.
            auto rebuilt = with_string(bytes, 514, options.user_name);
            if (!rebuilt || !write_tree_file(path.c_str(), *rebuilt)) return false;
            continue;
        }
        if (!write_tree_file(path.c_str(), bytes)) return false;
    }
    return !options.typeface_engine || install_typeface_engine();
}

bool install_typeface_engine() {
    if (!tree::exists() || !install_embedded("PCLEO.DLL", tree::system_dir())) return false;
    char support[80];
    GetProfileString("Intellifont", "SupportFiles", "", support, sizeof support);
    // Only an empty setting is filled in, so a value already in the profile is kept.
    if (!support[0]) {
        // Stored in the local buffer as well as the profile, because the directory made at the end
        // is taken from this buffer.
        std::strcpy(support, "C:\\TD");
        if (!WriteProfileString("Intellifont", "SupportFiles", support)) return false;
    }
    char status[16];
    GetProfileString("Intellifont", "ifwstatus", "", status, sizeof status);
    if (!status[0] && !WriteProfileString("Intellifont", "ifwstatus", "0")) return false;
    return tree::make_directories(support);
}

const std::vector<GdiCmCall>& gdi_cm_calls() { return sstate().calls; }
void set_gdi_cm_result(WORD ordinal, DWORD result) { sstate().results[ordinal] = result; }

const std::vector<std::string>& standin_program_runs(const std::string& program) {
    // Indexing creates an empty list for a program that has not run, so there is always something
    // to refer to. Upper-casing lets "notepad" find the runs logged under "NOTEPAD".
    return sstate().runs[ansi_upper(program)];
}

}  // namespace win::module
