// `kit render JOB --out DIR`: a printer-data file read back into page images
// with the kit's own reader.
#include "host/command.h"
#include "host/reader/job.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: kit render JOB [--out DIR] [--dump] [--quiet]\n"
                 "\n"
                 "Reads a printer-data file (PJL, PCL, HP-GL/2) back into pages as the printer\n"
                 "would print them and prints a summary: pages, paper, resolution, raster bytes\n"
                 "per method, fonts downloaded, PJL settings and findings.\n"
                 "\n"
                 "  --out DIR   write page-N.png for each page into DIR (created when missing)\n"
                 "  --dump      list every command with its byte offset\n"
                 "  --quiet     no findings in the summary\n"
                 "  --help      this text\n"
                 "\n"
                 "Exit status: 0 when the job was read to its end, 1 when it is malformed\n"
                 "(the error names the byte offset), 2 for bad arguments or files.\n");
}

// Opens in binary mode so the printer data's bytes arrive unchanged. An empty file succeeds and
// leaves `out` empty; `error` is set only when the result is false.
bool read_file(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Works in a fixed order: arguments, the job's bytes, the output directory, the optional dump,
// then the pages and the summary. Anything wrong up to the directory step returns 2 before a byte
// of the job is interpreted.
int run_render(const std::vector<std::string>& args) {
    std::string job, out_dir;
    bool dump = false, quiet = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--dump") {
            dump = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--out" || a.rfind("--out=", 0) == 0) {
            if (a == "--out") {
                // The next argument is taken as the directory whatever it looks like, so `--out
                // --dump` names a directory "--dump" and does not turn the dump on.
                if (++i >= args.size()) {
                    std::fprintf(stderr, "kit render: --out needs a directory\n");
                    return 2;
                }
                out_dir = args[i];
            } else {
                // Six is the length of "--out=", so "--out=pages" gives "pages".
                out_dir = a.substr(6);
            }
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "kit render: unknown option '%s' (see kit render --help)\n", a.c_str());
            return 2;
        } else if (job.empty()) {
            job = a;
        } else {
            std::fprintf(stderr, "kit render: one job at a time ('%s')\n", a.c_str());
            return 2;
        }
    }
    if (job.empty()) {
        std::fprintf(stderr, "kit render: no job given (see kit render --help)\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!read_file(job, bytes, error)) {
        std::fprintf(stderr, "kit render: %s\n", error.c_str());
        return 2;
    }
    // An existing directory is no error here. With no `--out` the job is still read in full, but
    // no image is written.
    if (!out_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(out_dir, ec);
        if (ec) {
            std::fprintf(stderr, "kit render: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
            return 2;
        }
    }
    reader::ByteSpan data(bytes.data(), bytes.size());

    if (dump) {
        // The dump is a pass of its own over the same bytes. Findings and the error come after all
        // the tokens instead of between them, and `--quiet` does not hide them. An error found
        // here does not set the exit status; read_job below runs regardless and decides it.
        reader::TokenList list = reader::tokenize(data);
        for (const auto& t : list.tokens) std::printf("%s\n", reader::describe_token(t, data).c_str());
        for (const auto& f : list.findings) std::printf("%8zu  finding %s: %s\n", f.offset, f.code.c_str(), f.text.c_str());
        if (!list.ok) std::printf("%8zu  error: %s\n", list.error.offset, list.error.message.c_str());
    }

    // Pages are written as they finish, so a long 600-dpi job never holds
    // more than one page image.
    bool write_failed = false;
    // The counter rewrites its own line with a carriage return, so it is shown only when stderr is
    // a terminal, which keeps logs and pipes clean.
    bool progress = isatty(STDERR_FILENO) != 0;
    std::string lines;
    reader::ReadOptions opt;
    // The page's summary line is collected before any early return, so it appears with or without
    // `--out`. After the first failed write no more files are tried: if page 3 fails, pages 1 and
    // 2 stay on disk and page 4 gets only its line. The lambda holds references to locals of this
    // function, so `opt` must not outlive them.
    opt.on_page = [&](reader::Page& p) {
        lines += reader::format_page(p);
        if (progress) std::fprintf(stderr, "\rkit render: page %d", p.number);
        if (out_dir.empty() || write_failed) return;
        std::string path = (std::filesystem::path(out_dir) / ("page-" + std::to_string(p.number) + ".png")).string();
        std::string err;
        if (!reader::write_png(path, p.raster, p.marks, err, p.text_cells)) {
            std::fprintf(stderr, "kit render: %s\n", err.c_str());
            write_failed = true;
        }
    };
    reader::JobResult r = reader::read_job(data, opt);
    // Ends the counter's line, so that what follows starts on a fresh one.
    if (progress && r.page_count) std::fputc('\n', stderr);
    std::string summary = reader::format_summary(r, !quiet);
    // The per-page lines go after the page count.
    std::size_t at = summary.find('\n', summary.find("pages:"));
    summary.insert(at + 1, lines);
    std::fputs(summary.c_str(), stdout);
    // A malformed job still gets its summary first, covering what was read. Its status 1 takes
    // precedence over the 2 of a failed page write.
    if (!r.ok) {
        std::fprintf(stderr, "kit render: %s: %s\n", job.c_str(), reader::format_error(r.error).c_str());
        return 1;
    }
    return write_failed ? 2 : 0;
}

const kit::KitCommand render_command("render", "read a printer-data file back into page images", run_render);

}  // namespace
