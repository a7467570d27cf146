// kit_disks: lays out the distribution disks from the setup files' own
// [SourceDisksFiles]: every listed file taken from where the build made it,
// compressed under its '_' name unless it must stay plain, the tag files of
// INSTALL.INF's [DISKn], and the disk copy of INSTALL.INF with the figures
// its placeholders stand for. It also makes lpt.bz, the kit's parallel-port
// driver for Windows 95.
//
//   kit_disks --data install/data --out build/kitdisks --gen build/kitgen
//             --search DIR ... --file NAME=PATH ...
//
// A listed file that no search directory holds fails the build.
#include "install/setupinf/setupinf.h"
#include "platform/kernel/kernel.h"
#include "platform/user/layer.h"
#include "tests/support/exe/exe_files.h"
#include "tools/kitdisks/layout.h"
#include "tools/szdd/szdd.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

int fail(const std::string& what) {
    std::fprintf(stderr, "kit_disks: %s\n", what.c_str());
    return 1;
}

bool read_host(const fs::path& p, Bytes& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool write_host(const fs::path& p, const Bytes& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Changes only a to z, whatever the locale; the maps of named files and sizes use its result as
// key.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// The file of that name (case-blind) in the first search directory that has it.
fs::path find_source(const std::string& name, const std::vector<fs::path>& dirs,
                     const std::map<std::string, fs::path>& files) {
    if (auto it = files.find(upper(name)); it != files.end()) return it->second;
    for (const fs::path& d : dirs) {
        // A directory that cannot be listed counts as empty and the search goes on; when nothing
        // matches, the empty path tells main that the source is missing.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(d, ec))
            if (e.is_regular_file() && upper(e.path().filename().string()) == upper(name)) return e.path();
    }
    return {};
}

// lpt.bz: an LE virtual device driver of version 4.0.0.951 (one above the
// system's lpt.vxd, so a second run leaves the replacement alone), its "MZ"
// turned into "BZ" (the installer writes "MZ" back), stored compressed.
Bytes make_lpt_bz() {
    // 0x3B7 is 951, the same number as in the FileVersion text; change both together.
    const auto root = kit::test::version_tree(0x00040000, 0x000003B7, 5,
                                              {{"CompanyName", "Varnock"},
                                               {"FileDescription", "Parallel port virtual device for bi-directional printers"},
                                               {"FileVersion", "4.00.951"},
                                               {"OriginalFilename", "lpt.vxd"}});
    Bytes le = kit::test::write_le(root);
    le[0] = 'B';
    le[1] = 'Z';
    return kit::szdd::compress(le, 0);
}

// The files of every install section's CopyFiles lists, per install section.
std::map<std::string, std::vector<std::string>> driver_file_sets(win::LPSTR oem) {
    using namespace setupinf;
    // Follows the setup file from [Manufacturer] to the model sections, from each model to its
    // install section, and from that section's CopyFiles to the file lists. The result is keyed by
    // install section.
    std::map<std::string, std::vector<std::string>> sets;
    for (win::LPSTR lang = FindInfSection(oem, "Manufacturer"); lang; lang = NextInfLine(lang)) {
        std::string list;
        if (!InfField(lang, 1, list)) continue;
        for (win::LPSTR model = FindInfSection(oem, list.c_str()); model; model = NextInfLine(model)) {
            std::string install, copy_files;
            if (!InfField(model, 1, install) || !FindInfKeyValue(oem, install.c_str(), "CopyFiles", copy_files)) continue;
            auto& files = sets[install];
            std::string section;
            // CopyFiles can name several sections, so fields are read from 1 until none is left.
            for (int k = 1; InfField(copy_files.c_str(), k, section); ++k)
                for (win::LPSTR line = FindInfSection(oem, section.c_str()); line; line = NextInfLine(line)) {
                    std::string name;
                    InfField(line, 1, name);
                    files.push_back(name);
                }
        }
    }
    return sets;
}

}  // namespace

// Runs in a fixed order: make lpt.bz, read both setup files, check the list of files, find and
// measure the sources, and only then clear and write the disks. An error in [SourceDisksFiles] or
// a missing source therefore leaves the earlier disks untouched.
int main(int argc, char** argv) {
    fs::path data, out, gen;
    std::vector<fs::path> search;
    std::map<std::string, fs::path> named;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument. At the end of the line it gives an empty string, so a bare
        // --out ends in the usage message.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--data") data = next();
        else if (a == "--out") out = next();
        else if (a == "--gen") gen = next();
        else if (a == "--search") search.emplace_back(next());
        else if (a == "--file") {
            const std::string v = next();
            const auto eq = v.find('=');
            if (eq == std::string::npos) return fail("--file needs NAME=PATH");
            // Split at the first '=', so the path may hold further ones; a repeated name keeps the
            // last path.
            named[upper(v.substr(0, eq))] = v.substr(eq + 1);
        } else {
            return fail("unknown argument " + a);
        }
    }
    if (data.empty() || out.empty() || gen.empty()) return fail("usage: kit_disks --data DIR --out DIR --gen DIR [--search DIR] [--file NAME=PATH]");

    fs::create_directories(gen);
    if (!write_host(gen / "lpt.bz", make_lpt_bz())) return fail("cannot write " + (gen / "lpt.bz").string());
    // The generated directory goes first, so that the lpt.bz just made is found before any
    // namesake in the given directories.
    search.insert(search.begin(), gen);

    // The setup files are read as the installers read them, through the
    // kit's own reader in a Windows tree of its own.
    const fs::path work = fs::temp_directory_path() / ("kit-disks-" + std::to_string(::getpid()));
    // The process number keeps parallel runs apart; a tree left under the same number is cleared
    // before use.
    fs::remove_all(work);
    fs::create_directories(work);
    win::reset_layer();
    win::user::SetFailureHandler([](const std::string&) {});
    if (!win::tree::create(work) || !win::tree::map_drive('D', fs::absolute(data)))
        return fail("cannot make a tree in " + work.string());
    using namespace setupinf;
    win::LPSTR oem = LoadInfFile("D:\\OEMSETUP.INF");
    win::LPSTR inf = LoadInfFile("D:\\INSTALL.INF");
    if (!oem || oem == InfEmptyFile() || !inf || inf == InfEmptyFile())
        return fail("cannot read OEMSETUP.INF and INSTALL.INF in " + data.string());

    struct Entry {
        std::string name;
        int disk;
        fs::path source;
    };
    std::vector<Entry> entries;
    std::set<int> disks;
    for (win::LPSTR line = FindInfSection(oem, "SourceDisksFiles"); line; line = NextInfLine(line)) {
        std::string name, disk;
        InfField(line, 0, name);
        InfField(line, 1, disk);
        // The name becomes part of paths below data and the disk directories, so it has to be a
        // bare file name.
        if (!IsPlainFileName(name.c_str())) return fail("[SourceDisksFiles]: \"" + name + "\" is not a plain file name");
        // One digit from 1 to 9, so the subtraction below gives the disk number: '2' - '0' is 2,
        // while "12" is refused.
        if (disk.size() != 1 || disk[0] < '1' || disk[0] > '9') return fail("[SourceDisksFiles]: bad disk for " + name);
        Entry e{name, disk[0] - '0', {}};
        // The two setup files come straight from the data directory, the same ones just read; no
        // search directory or --file entry can replace them.
        if (upper(name) != "INSTALL.INF" && upper(name) != "OEMSETUP.INF") {
            e.source = find_source(name, search, named);
            if (e.source.empty()) return fail(name + " is listed in [SourceDisksFiles] but no build step makes it");
        } else {
            e.source = data / name;
        }
        entries.push_back(e);
        disks.insert(e.disk);
    }
    if (entries.empty()) return fail("OEMSETUP.INF has no [SourceDisksFiles]");

    // Kilobytes as the installers' space checks count them.
    std::map<std::string, std::uintmax_t> sizes;
    // Measured on the sources, thus before compression and before INSTALL.INF's marks are
    // replaced.
    for (const Entry& e : entries) sizes[upper(e.name)] = fs::file_size(e.source);
    // Rounds up: 1 and 1024 bytes count as 1, 1025 bytes as 2, and 0 stays 0.
    auto kb = [](std::uintmax_t bytes) { return std::to_string((bytes + 1023) / 1024); };
    std::uintmax_t driver_bytes = 0;
    for (const auto& [install, files] : driver_file_sets(oem)) {
        std::uintmax_t total = 0;
        for (const std::string& f : files) {
            const auto it = sizes.find(upper(f));
            if (it == sizes.end()) return fail(install + " copies " + f + ", which [SourceDisksFiles] does not list");
            total += it->second;
        }
        // The largest set counts, not the sum: sets of 300,000 and 420,000 bytes give 420,000,
        // which becomes 411 KB.
        driver_bytes = std::max(driver_bytes, total);
    }

    std::error_code ec;
    // Clears old disks first, so a disk no longer listed does not survive. The test is for a name
    // beginning with DISK, so other directories in the output named that way are deleted too. A
    // missing output directory just gives no entries.
    for (const auto& d : fs::directory_iterator(out, ec))
        if (d.is_directory() && d.path().filename().string().rfind("DISK", 0) == 0) fs::remove_all(d.path());
    for (int d : disks) {
        fs::create_directories(out / kit::disks::disk_dir(d));
        std::string tag;
        const std::string section = "DISK" + std::to_string(d);
        // Field 1 of the [DISKn] line is the label written into the tag file, field 2 the tag
        // file's name.
        win::LPSTR line = FindInfSection(inf, section.c_str());
        if (!line || !InfField(line, 2, tag) || !IsPlainFileName(tag.c_str()))
            return fail("INSTALL.INF has no tag file in [" + section + "]");
        std::string label;
        InfField(line, 1, label);
        const std::string text = label + "\r\n";
        if (!write_host(out / kit::disks::disk_dir(d) / tag, Bytes(text.begin(), text.end())))
            return fail("cannot write the tag file " + tag);
    }

    for (const Entry& e : entries) {
        Bytes bytes;
        if (!read_host(e.source, bytes)) return fail("cannot read " + e.source.string());
        if (upper(e.name) == "INSTALL.INF") {
            std::string text(bytes.begin(), bytes.end());
            // Digits replace the mark and contain no '@', so each pass leaves one mark fewer and
            // the loop ends.
            for (std::size_t at; (at = text.find(kit::disks::kDriverKbMark)) != std::string::npos;)
                text.replace(at, std::strlen(kit::disks::kDriverKbMark), kb(driver_bytes));
            // A file of 2500 bytes turns @KB:NAME@ into 3. The closing '@' is searched from behind
            // the mark and goes with it, else it would stay in the text.
            for (std::size_t at; (at = text.find(kit::disks::kFileKbMark)) != std::string::npos;) {
                const std::size_t name_at = at + std::strlen(kit::disks::kFileKbMark);
                const std::size_t end = text.find('@', name_at);
                if (end == std::string::npos) return fail("INSTALL.INF: unterminated " + text.substr(at, 20));
                const auto it = sizes.find(upper(text.substr(name_at, end - name_at)));
                if (it == sizes.end()) return fail("INSTALL.INF counts " + text.substr(name_at, end - name_at) + ", which is on no disk");
                text.replace(at, end + 1 - at, kb(it->second));
            }
            bytes.assign(text.begin(), text.end());
        }
        const fs::path dir = out / kit::disks::disk_dir(e.disk);
        bool ok;
        if (kit::disks::stays_plain(e.name)) {
            ok = write_host(dir / e.name, bytes);
        } else {
            char replaced = 0;
            // packed_name also hands back the character that '_' takes the place of; compress
            // receives it, so it has to be called second.
            const std::string packed = kit::szdd::packed_name(e.name, &replaced);
            ok = write_host(dir / packed, kit::szdd::compress(bytes, replaced));
        }
        if (!ok) return fail("cannot write " + (dir / e.name).string());
    }
    // Texts first, then the layer they were loaded through, then its directory tree.
    FreeInfText(oem);
    FreeInfText(inf);
    win::reset_layer();
    fs::remove_all(work);
    return 0;
}
