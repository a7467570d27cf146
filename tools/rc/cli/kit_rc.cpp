// kit_rc: compiles a resource script into a module file (and, for the
// binaries, a C++ source that embeds it), or dumps a module file as text.
#include "tools/rc/dump.h"
#include "tools/rc/rc.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The stream is a parameter because requested help goes to stdout and help after a mistake goes to
// stderr.
void usage(std::FILE* to) {
    std::fputs(
        "usage: kit_rc SCRIPT.rc -o FILE [options]\n"
        "       kit_rc --dump FILE\n"
        "\n"
        "  -o FILE              the module file to write\n"
        "  --module NAME        module name (default: the output's base name)\n"
        "  --kind KIND          library (default), program or device\n"
        "  --code LINK          the code link of a module with code\n"
        "  --description TEXT   the module description\n"
        "  -I DIR               look for #include and resource files in DIR too\n"
        "  -D NAME[=VALUE]      define NAME\n"
        "  --cpp FILE           also write a C++ source embedding the module\n"
        "  --file-name NAME     the Windows file name the embedded module installs as\n"
        "  --variant NAME       the variant the embedded module serves (e.g. win31)\n"
        "  --depfile FILE       write the files read, for the build\n",
        to);
}

// Readers of path see either the old content or the complete new one, since the data goes to a
// neighbouring file that is then renamed over it. False means that path was not replaced.
bool write_atomically(const std::string& path, const void* data, std::size_t size) {
    const std::string tmp = path + ".tmp";
    {
        // The block closes the stream before the rename.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!f) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// A damaged module still returns 0: dump_container describes the damage in its text, and just an
// unreadable file counts as a failure.
int dump(const char* path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "kit_rc: cannot read %s\n", path);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<win::BYTE> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::fputs(rc::dump_container(bytes).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string script, out, cpp, depfile, file_name, variant, kind = "library";
    rc::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and advances i, so the loop does not see it again. It is taken
        // even if it starts with a dash: in -o -x, the output is named -x.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kit_rc: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--dump") {
            // Dumps at once; arguments after the file name are not looked at.
            return dump(value().c_str());
        } else if (a == "-o") {
            out = value();
        } else if (a == "--module") {
            options.module.module_name = value();
        } else if (a == "--kind") {
            kind = value();
        } else if (a == "--code") {
            options.module.code_link = value();
        } else if (a == "--description") {
            std::string converted;
            const std::string d = value();
            // The description is stored in Windows-1252, like the script's strings, so a character
            // without a code there is refused instead of being replaced.
            if (!rc::utf8_to_cp1252(d, converted, nullptr)) {
                std::fprintf(stderr, "kit_rc: the description has a character Windows-1252 lacks\n");
                return 1;
            }
            options.module.description = converted;
        } else if (a == "-I") {
            options.include_dirs.push_back(value());
        } else if (a == "-D") {
            const std::string d = value();
            const auto eq = d.find('=');
            // Splits at the first equals sign: A=b=c defines A as b=c, A= defines it as empty, and
            // A alone as 1, as C compilers do.
            options.defines.emplace_back(d.substr(0, eq), eq == std::string::npos ? "1" : d.substr(eq + 1));
        } else if (a == "--cpp") {
            cpp = value();
        } else if (a == "--file-name") {
            file_name = value();
        } else if (a == "--variant") {
            variant = value();
        } else if (a == "--depfile") {
            depfile = value();
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "kit_rc: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else if (script.empty()) {
            script = a;
        } else {
            std::fprintf(stderr, "kit_rc: one script at a time\n");
            return 2;
        }
    }
    // Both names are required even with --cpp, because the embedded source is an addition to the
    // module file and does not replace it.
    if (script.empty() || out.empty()) {
        usage(stderr);
        return 2;
    }
    // Kind and defaults are settled after the loop, so options may come in any order.
    if (kind == "library") options.module.kind = win::module::ModuleKind::Library;
    else if (kind == "program") options.module.kind = win::module::ModuleKind::Program;
    else if (kind == "device") options.module.kind = win::module::ModuleKind::Device;
    else {
        std::fprintf(stderr, "kit_rc: unknown kind %s\n", kind.c_str());
        return 2;
    }
    // For the output build/sample.fon the module name becomes sample and the installed file name
    // sample.fon, unless they were given.
    if (options.module.module_name.empty()) options.module.module_name = std::filesystem::path(out).stem().string();
    if (file_name.empty()) file_name = std::filesystem::path(out).filename().string();

    const rc::Result result = rc::compile_file(script, options);
    // Messages are printed before ok is tested, so those that accompany a successful compile
    // appear as well.
    for (const auto& e : result.errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!result.ok) return 1;
    std::string error;
    auto bytes = rc::build(result, options, &error);
    if (!bytes) {
        std::fprintf(stderr, "%s: error: %s\n", script.c_str(), error.c_str());
        return 1;
    }
    // The module comes first, then the C++ source, then the depfile. A failure ends the run and
    // leaves the files already written in place.
    if (!write_atomically(out, bytes->data(), bytes->size())) {
        std::fprintf(stderr, "kit_rc: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!cpp.empty()) {
        const std::string src = rc::embed_source(*bytes, file_name, variant);
        if (!write_atomically(cpp, src.data(), src.size())) {
            std::fprintf(stderr, "kit_rc: cannot write %s\n", cpp.c_str());
            return 1;
        }
    }
    if (!depfile.empty()) {
        // The rule names the C++ source as its target when one is made, otherwise the module.
        const std::string d = rc::depfile_text(cpp.empty() ? out : cpp, result.dependencies);
        if (!write_atomically(depfile, d.data(), d.size())) {
            std::fprintf(stderr, "kit_rc: cannot write %s\n", depfile.c_str());
            return 1;
        }
    }
    return 0;
}
