/*
 * Runs one program or library entry on the simulated Windows layer, feeds it a script of user
 * input and reports what came of it. main reads the options, checks the script, opens or makes the
 * tree, maps the drives and notes the state of their files before it starts the target. Library
 * entries are looked up in a list that static EntryCaller objects fill, and are called from a task
 * of their own. Once the script or the tasks are through, the exit status is settled first, then
 * the report is printed from the layer's records. The closing reset_layer comes last because the
 * report still reads those records.
 */
#include "host/run/run.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "host/command.h"
#include "host/fonts/tree_fonts.h"
#include "host/printkit/printkit.h"
#include "platform/advapi/registry.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/dialog/shot.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/dospath.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/rewrite.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/system.h"
#include "platform/kernel/tree.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "platform/vpd/vpd.h"

namespace kit::run {

namespace fs = std::filesystem;
using namespace win;

// The text states facts that live in the code below: the 512-byte sectors with one per cluster are
// set in parse, the removable A: and B: in main, and the exit statuses are chosen by Io, parse and
// main. Change them together.
const char* const kHelp =
    "usage: kit run PROGRAM [ARGS...] [OPTIONS]\n"
    "       kit run MODULE!Export [ARGS...] [OPTIONS]\n"
    "\n"
    "Runs a program of the Windows tree (found by its file name as WinExec finds\n"
    "it, e.g. LAYERTST.EXE or A:\\SETUP.EXE; ARGS are its command line), or calls\n"
    "a library's entry as its caller would, in a small owner window (ARGS are the\n"
    "entry's arguments after the window: text as it stands, numbers in decimal;\n"
    "omitted ones are passed as its callers pass them). Its messages are pumped\n"
    "until it ends or the script ends. Then it reports what a user would have\n"
    "seen: message boxes with their text and answer, files written or deleted,\n"
    "programs started (WinExec), help asked for (WinHelp) and pictures taken.\n"
    "\n"
    "options:\n"
    "  --win95 | --win31      the tree's Windows version (default --win95)\n"
    "  --fresh                first make a new tree holding Windows and its\n"
    "                         stand-ins only, nothing of the kit (where the\n"
    "                         installers start); it replaces the old tree\n"
    "  --pcleo                install the typeface engine stand-in PCLEO.DLL and\n"
    "                         [Intellifont] SupportFiles and ifwstatus of WIN.INI\n"
    "                         (the scalable-typeface road of FELDRANO.DLL)\n"
    "  --drive X:=DIR         map drive X: onto a host directory (A: and B: as\n"
    "                         removable drives: the kit's disks); repeatable\n"
    "  --space X:=FREE/TOTAL  a drive of TOTAL KB with FREE KB left (512-byte\n"
    "                         sectors, one per cluster): how full disks behave\n"
    "  --script FILE          user input, one action a line ('#' starts a comment):\n"
    "                           click ID|X,Y [shift] [ctrl] [alt]   dblclick ...   rclick ...\n"
    "                           move ID|X,Y   key NAME [shift] [ctrl] [alt]   type ID TEXT\n"
    "                           select ID TEXT   selectindex ID N [ctrl]   menu ID [system]   close\n"
    "                           scroll ID lineup|linedown|pageup|pagedown|thumb [POS]   tab N\n"
    "                           answer IDOK|IDCANCEL|IDYES|IDNO|IDABORT|IDRETRY|IDIGNORE [TEXT]\n"
    "                                 the message box open then; TEXT, when given, must\n"
    "                                 match its text ('*' and '?' as wildcards)\n"
    "                           answer dialog ID IDOK|IDCANCEL   a dialog asked by template id\n"
    "                           answer file DOSPATH|cancel       the file name for a FILE: port\n"
    "                           disk X: DIR|none   a disk put in drive X:, or the drive emptied\n"
    "                           wait MS          time passes (timers fire meanwhile)\n"
    "                           shot NAME        the active window as NAME.png\n"
    "                         IDs are control ids of the active window; X,Y client pixels\n"
    "  --shots DIR            where `shot NAME` writes (default: the current\n"
    "                         directory); with --shots the last state is also\n"
    "                         written, as last.png, when a window is left\n"
    "  --answer fail|default  a message box the script does not answer: fail (the\n"
    "                         default) or take its default button\n"
    "  --clock virtual|real   the layer's clock (default virtual: time moves only\n"
    "                         with `wait`, and two runs do the same)\n"
    "\n"
    "$KIT_HOME (default ./.kit) holds the trees (tree-win95, tree-win31) of every\n"
    "kit command: what `kit run --fresh` installed is what `kit print` prints\n"
    "through. Without --fresh the tree is the kit's default one, made on first\n"
    "use with the kit and the printer on LPT1:; a tree that exists is used as it\n"
    "stands. The simulated printer stands behind LPT1: to LPT4:.\n"
    "\n"
    "A program that waits for input the script does not give is not left\n"
    "hanging: the run ends with a message and the window tree.\n"
    "\n"
    "exit status: 0 the program ended (the entry returned) with the script done;\n"
    "1 it could not start, a script step failed (no such control, a box the\n"
    "script does not answer, ...) or it ended before the script did; 2 usage or\n"
    "a script line that cannot be read; 3 the script ended while the program\n"
    "still waited for input\n";

// ---- Library entries ----

namespace {
// The list is a local static because EntryCaller objects at namespace scope in other source files
// add themselves before main runs, in an order the language leaves open across files. Built on
// first use, it exists for whichever comes first; a plain global might not be constructed yet.
std::vector<const EntryCaller*>& callers() {
    static std::vector<const EntryCaller*> list;
    return list;
}
}  // namespace

// Only the address goes into the list and nothing takes it out again, so an EntryCaller must live
// as long as the process, as the namespace-scope `reg` objects do.
EntryCaller::EntryCaller(const char* l, const char* e, const char* h, CallEntry c) : link(l), export_name(e), args_help(h), call(c) {
    callers().push_back(this);
}

// Compares both names without regard to case, so "morvexa" and "EXTDEVICEMODE" find the entry too.
// The first match wins; since registration order across files is open, a pair of names should be
// registered once only. Null means no caller is known, which call_entry turns into a message.
const EntryCaller* find_entry_caller(std::string_view link, std::string_view export_name) {
    // The views are copied into strings because strcasecmp needs a terminating NUL, which a
    // string_view does not promise.
    for (const EntryCaller* c : callers())
        if (strcasecmp(std::string(link).c_str(), c->link) == 0 && strcasecmp(std::string(export_name).c_str(), c->export_name) == 0)
            return c;
    return nullptr;
}

const std::vector<const EntryCaller*>& entry_callers() { return callers(); }

// Accepts decimal digits with an optional leading '-', within lo to hi inclusive. Blanks, a '+'
// and hex are refused. On false `out` is left untouched, so a caller's default stays in place.
bool parse_number(const std::string& text, long lo, long hi, long* out) {
    // Twelve characters at most keeps the value well inside a 64-bit long, so std::stol below has
    // no overflow to throw on.
    if (text.empty() || text.size() > 12) return false;
    // Skips the sign. For "-" alone i becomes 1, which equals the size, and the next line refuses
    // it; without that test all_of would pass on an empty range and std::stol would throw.
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size() || !std::all_of(text.begin() + static_cast<long>(i), text.end(), ::isdigit)) return false;
    long v = std::stol(text);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// ---- Pictures ----

bool write_window_png(HWND window, int scale, const fs::path& file, std::string* error) {
    user::Picture p;
    if (!user::RenderWindow(window, scale, &p)) {
        *error = "the window cannot be drawn";
        return false;
    }
    printkit::Image img;
    img.width = p.width;
    img.height = p.height;
    // The pixels are moved, not copied; `p` has no use after this.
    img.rgb = std::move(p.rgb);
    // write_png gets the error string itself, so its own message reaches the caller along with the
    // result.
    return printkit::write_png(file, img, *error);
}

namespace {

// ---- Options ----

struct Drive {
    // Upper case, as parse stores it, and not C, which parse refuses because the tree holds that
    // letter.
    char letter;
    // Absolute and normalised by parse, so a later change of directory does not alter what it
    // means.
    fs::path dir;
};

// What parse makes of the command line. The defaults here are the defaults of the options: Windows
// 95, the kit's existing tree, a virtual clock and message boxes that fail when the script has no
// answer.
struct Options {
    std::string program;  // PROGRAM, or MODULE!Export
    std::vector<std::string> args;
    // `lenient` is `--answer default`; main turns it into the layer's answer mode.
    bool win31 = false, fresh = false, real_clock = false, lenient = false, pcleo = false;
    std::vector<Drive> drives;
    std::vector<std::pair<char, tree::DriveSpace>> spaces;
    // The file's name and then its whole contents. The contents stay empty without --script, and
    // main queues them as an empty script all the same.
    std::string script_file, script;
    fs::path shots;
    // Kept apart from the path because giving --shots does more than name a place: main checks the
    // directory up front and takes a last picture. Without it, the script's own shots go to the
    // current directory.
    bool shots_given = false;
};

// Where output goes: the report and the help to `out`, the messages about what went wrong to
// `err`. usage and fail hand back the exit status that fits their message, so a caller can print
// and leave in one `return`.
struct Io {
    std::FILE* out;
    std::FILE* err;
    int usage(const std::string& msg) const {
        std::fprintf(err, "kit run: %s\n(kit run --help for the options)\n", msg.c_str());
        return kUsage;
    }
    int fail(const std::string& msg) const {
        std::fprintf(err, "kit run: %s\n", msg.c_str());
        return kFailed;
    }
};

// -1 to go on, else the status to end with.
int parse(const std::vector<std::string>& args, Options& o, const Io& io) {
    // Set by a bare "--". Everything after it is taken as the program or its arguments, which is
    // how a program gets an argument that itself starts with "--".
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves the loop past it, so it is not
        // read again as an option or a program argument. It is taken whatever it looks like, even
        // when it starts with "--". False means the command line ended; `a` still refers to the
        // option.
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size()) return false;
            *v = args[++i];
            return true;
        };
        // A word with a single dash, such as "-x", is no option here and goes to the program. The
        // first such word names the program and the later ones are its arguments, so options may
        // stand before, between or after them.
        if (options_end || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            if (o.program.empty()) o.program = a;
            else o.args.push_back(a);
            continue;
        }
        std::string v;
        if (a == "--") options_end = true;
        else if (a == "--help") {
            std::fputs(kHelp, io.out);
            std::fputs("\nlibrary entries it can call (by the module's code link; name the file,\n"
                       "as MORVEXA.DRV!ExtDeviceMode):\n",
                       io.out);
            // The list comes from the registered callers, so a new EntryCaller shows up in the
            // help without a change here.
            for (const EntryCaller* c : entry_callers())
                std::fprintf(io.out, "  %s!%s %s\n", c->link, c->export_name, c->args_help);
            return kEnded;
        } else if (a == "--win31") o.win31 = true;
        else if (a == "--win95") o.win31 = false;
        else if (a == "--fresh") o.fresh = true;
        else if (a == "--pcleo") o.pcleo = true;
        else if (a == "--drive") {
            if (!value(&v)) return io.usage("--drive needs X:=DIR");
            // Four characters is the shortest form, as in "A:=d", so the three characters tested
            // after the size are there to read and the directory name is not empty.
            if (v.size() < 4 || !std::isalpha(static_cast<unsigned char>(v[0])) || v[1] != ':' || v[2] != '=')
                return io.usage("--drive is X:=DIR, as A:=disks/disk1");
            char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
            if (letter == 'C') return io.usage("--drive: C: is the Windows tree");
            std::error_code ec;
            fs::path dir = v.substr(3);
            if (!fs::is_directory(dir, ec)) return io.usage("--drive: " + dir.string() + " is not a directory");
            for (const Drive& d : o.drives)
                if (d.letter == letter) return io.usage(std::string("--drive: ") + letter + ": is mapped twice");
            o.drives.push_back({letter, fs::absolute(dir, ec).lexically_normal()});
        } else if (a == "--space") {
            unsigned long free_kb = 0, total_kb = 0;
            char letter = 0, colon = 0, eq = 0, slash = 0;
            // The pattern must fill all six fields: "C:=800/8000" gives 'C', ':', '=', 800, '/'
            // and 8000. The punctuation is read into characters and compared afterwards, so a
            // wrong sign is refused just like a missing number.
            if (!value(&v) || std::sscanf(v.c_str(), "%c%c%c%lu%c%lu", &letter, &colon, &eq, &free_kb, &slash, &total_kb) != 6 ||
                !std::isalpha(static_cast<unsigned char>(letter)) || colon != ':' || eq != '=' || slash != '/' ||
                free_kb > total_kb || total_kb * 2 > 0xFFFF)
                return io.usage("--space is X:=FREE/TOTAL in KB, as C:=800/8000 (at most 32767 KB)");
            tree::DriveSpace space;
            space.sectors_per_cluster = 1;
            space.bytes_per_sector = 512;
            // With 512-byte clusters each KB is two clusters, and the count must fit a 16-bit
            // WORD. 8000 KB gives 16000 clusters; 32767 KB gives 65534, the largest accepted,
            // while 32768 KB would give 65536 and is refused above. The 800 KB free of the same
            // example become 819200 bytes.
            space.total_clusters = static_cast<WORD>(total_kb * 2);
            space.free_bytes = free_kb * 1024ull;
            o.spaces.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), space);
        } else if (a == "--script") {
            if (!value(&o.script_file)) return io.usage("--script needs a file");
        } else if (a == "--shots") {
            if (!value(&v)) return io.usage("--shots needs a directory");
            o.shots = v;
            o.shots_given = true;
        } else if (a == "--clock") {
            if (!value(&v) || (v != "virtual" && v != "real")) return io.usage("--clock is virtual or real");
            o.real_clock = v == "real";
        } else if (a == "--answer") {
            if (!value(&v) || (v != "fail" && v != "default")) return io.usage("--answer is fail or default");
            o.lenient = v == "default";
        } else {
            return io.usage("unknown option " + a);
        }
    }
    if (o.program.empty()) return io.usage("name a program (e.g. LAYERTST.EXE) or a library's entry (MODULE.DLL!Export)");
    // Both sides of the '!' must have text, so "!Export" and "MODULE.DLL!" are refused. From here
    // on a '!' in the name alone decides that main calls an entry instead of starting a program.
    if (std::size_t bang = o.program.find('!'); bang != std::string::npos && (bang == 0 || bang + 1 == o.program.size()))
        return io.usage("a library's entry is MODULE.DLL!Export");
    if (!o.script_file.empty()) {
        std::ifstream in(o.script_file, std::ios::binary);
        // A script that cannot be read ends with the failure status, not the usage status. What
        // its lines say is checked later, in main.
        if (!in) return io.fail("cannot read " + o.script_file);
        std::stringstream ss;
        ss << in.rdbuf();
        o.script = ss.str();
    }
    return -1;
}

// ---- The tree ----

const char* tree_name(bool win31) { return win31 ? "tree-win31" : "tree-win95"; }

// A new tree with Windows and its stand-ins only. An old tree there is
// replaced; anything else there is left alone.
bool make_fresh_tree(const fs::path& root, bool win31, std::string* error) {
    std::error_code ec;
    if (fs::exists(root, ec)) {
        // An existing directory may be replaced when it is empty or has a WINDOWS directory in it.
        // A plain file at this path is not empty by this test and has no WINDOWS below it, so it
        // is refused as well.
        bool empty = fs::is_directory(root, ec) && fs::directory_iterator(root, ec) == fs::directory_iterator();
        if (!empty && !fs::is_directory(root / "WINDOWS", ec)) {
            *error = root.string() + " is not a Windows tree of the kit; it is left as it is";
            return false;
        }
        // This deletes the whole directory, so it must stay behind the test above, which is what
        // keeps a mistyped home from losing other data.
        fs::remove_all(root, ec);
        if (ec) {
            *error = "cannot remove the old tree " + root.string() + ": " + ec.message();
            return false;
        }
    }
    // The mark tells open_tree that the tree is the kit's own and may be brought up to date. It
    // must go here, or the next run without --fresh would hand this tree to open_default_tree
    // instead of using it as the installer left it. A failure to remove it is not looked at, since
    // the next call sets `ec` anew.
    fs::remove(printkit::kit_made_mark(root), ec);
    fs::create_directories(root, ec);
    TreeOptions t;
    t.flavour = win31 ? WindowsFlavour::Win31 : WindowsFlavour::Win95;
    set_windows_version(win31 ? WindowsVersion::Win31 : WindowsVersion::Win95);
    if (ec || !tree::create(root, t) || !module::install_system_files()) {
        *error = "cannot make a new tree at " + root.string();
        return false;
    }
    // Windows 95 comes with its registry as its setup leaves it, so that what
    // a program adds to it shows against the tree as it was.
    if (!win31) {
        // The registry is written out now, before the program starts, so the snapshot main takes
        // later already holds this file and it shows in the report only when the run changes it.
        const auto store = dospath::resolve(reg::file_path());
        if (store.error != 0 || !files::replace_host_file(store, reg::dump())) {
            *error = "cannot write the registry of the new tree at " + root.string();
            return false;
        }
    }
    // Windows comes with its fonts and its ports.
    std::vector<std::string> missing;
    tree_fonts::install(&missing);
    tree_fonts::report_missing(missing);
    printkit::install_ports();
    return true;
}

// The kit's default tree: made on first use with the kit and the printer, and
// brought up to the build's files of the kit while it is the kit's own; one
// that an installer made (`--fresh`) is used as it stands.
bool open_tree(const fs::path& home, bool win31, std::string* error) {
    const fs::path root = home / tree_name(win31);
    std::error_code ec;
    // The two cases for the kit's default tree: there is no Windows tree yet, or there is one that
    // bears the kit's mark. A tree without the mark falls through and is only opened.
    if (!fs::is_directory(root / "WINDOWS", ec) || fs::exists(printkit::kit_made_mark(root), ec))
        return printkit::open_default_tree(home, win31, "LPT1:", *error);
    TreeOptions t;
    t.flavour = win31 ? WindowsFlavour::Win31 : WindowsFlavour::Win95;
    set_windows_version(win31 ? WindowsVersion::Win31 : WindowsVersion::Win95);
    if (!tree::create(root, t)) {
        *error = "cannot open the tree at " + root.string();
        return false;
    }
    return true;
}

// ---- Files: what the run changed, from the drives' contents before and after ----

struct FileState {
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    ino_t inode = 0;
    // Two states are equal when size, time and inode all agree. The inode catches a file replaced
    // by another of the same size and time. Contents are not compared, so a file rewritten with
    // the same bytes counts as written once its time moves.
    bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::string, FileState>;  // host path -> state

// The host directories of the drives that are ready now, in letter order. A drive that is mapped
// but empty is left out, so the result can change while a script swaps disks; main therefore asks
// again at the end.
std::vector<fs::path> drive_roots() {
    std::vector<fs::path> roots;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (auto r = tree::drive_root(c); r && tree::drive_ready(c)) roots.push_back(*r);
    return roots;
}

void add_to_snapshot(const fs::path& root, Snapshot* snap) {
    std::error_code ec;
    std::size_t budget = 200000;  // a drive mapped onto a huge directory is not walked whole
    // Each step costs one from the budget, directories included. Directories that may not be read
    // are passed over; another error ends the walk with what was gathered so far.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator() && budget > 0; it.increment(ec), --budget) {
        struct stat st {};
        // lstat looks at a link itself and not at its target, so links, like directories and
        // devices, are left out of the snapshot.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Seconds and nanoseconds are folded into one number, 2 s and 5 ns giving 2000000005, so
        // that two writes within the same second can still differ. Should two roots overlap, the
        // later state replaces the earlier one under the same path.
        snap->insert_or_assign(it->path().string(),
                               FileState{static_cast<std::uintmax_t>(st.st_size),
                                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_ino});
    }
}

Snapshot take_snapshot(const std::vector<fs::path>& roots) {
    Snapshot s;
    for (const fs::path& r : roots) add_to_snapshot(r, &s);
    return s;
}

// A host path as the tree names it (C:\WINDOWS\WIN.INI), C: first.
std::string dos_name(const std::string& host) {
    std::string best;
    // C: is tried first and the other letters follow in order, so a directory reachable through
    // several drives is named by C: when that is one of them.
    for (char c : std::string("CABDEFGHIJKLMNOPQRSTUVWXYZ")) {
        auto r = tree::drive_root(c);
        if (!r) continue;
        std::string root = r->string();
        // The character after the root must be a '/', or a root "/k/c" would also claim
        // "/k/c2/X.TXT". With that root, "/k/c/WINDOWS/WIN.INI" becomes C:\WINDOWS\WIN.INI.
        if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/') {
            std::string rel = host.substr(root.size() + 1);
            std::replace(rel.begin(), rel.end(), '/', '\\');
            return std::string(1, c) + ":\\" + rel;
        }
    }
    // A path below none of the current drive roots is reported by its host name.
    return host;
}

// ---- The report ----

// The system's texts are Windows-1252; the report is read on a UTF-8 terminal.
std::string quoted(const std::string& s) { return dospath::to_host(user::QuoteText(s)); }

const char* answer_word(INT16 a) {
    switch (a) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "Abort";
        case IDRETRY: return "Retry";
        case IDIGNORE: return "Ignore";
        case IDYES: return "Yes";
        case IDNO: return "No";
        default: return "?";
    }
}

const char* buttons_of(UINT16 style) {
    // The mask leaves only the bits that choose the buttons, since the style also carries the icon
    // and the default button. A plain OK box takes the default case.
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return "OK Cancel";
        case MB_ABORTRETRYIGNORE: return "Abort Retry Ignore";
        case MB_YESNOCANCEL: return "Yes No Cancel";
        case MB_YESNO: return "Yes No";
        case MB_RETRYCANCEL: return "Retry Cancel";
        default: return "OK";
    }
}

std::string help_command(UINT16 c) {
    switch (c) {
        case HELP_CONTEXT: return "HELP_CONTEXT";
        case HELP_QUIT: return "HELP_QUIT";
        case HELP_CONTENTS: return "HELP_CONTENTS";
        case HELP_HELPONHELP: return "HELP_HELPONHELP";
        case HELP_SETINDEX: return "HELP_SETINDEX";
        case HELP_CONTEXTPOPUP: return "HELP_CONTEXTPOPUP";
        case HELP_CONTEXTMENU: return "HELP_CONTEXTMENU";
        case HELP_WM_HELP: return "HELP_WM_HELP";
        case 0x0101: return "HELP_KEY";
        case 0x0102: return "HELP_COMMAND";
        case 0x0105: return "HELP_PARTIALKEY";
        default: return "command " + std::to_string(c);
    }
}

std::string exec_result(UINT16 r) {
    // WinExec and LoadLibrary share this convention: a value below 32 is an error code and
    // anything else an instance handle. call_entry and main use the same limit.
    if (r >= 32) return "started";
    switch (r) {
        case 0: return "error 0: out of memory, or the command line is too long";
        case 2: return "error 2: file not found";
        case 3: return "error 3: path not found";
        case 5: return "error 5: not a library";
        case 11: return "error 11: not a module of the kit, or a damaged file";
        case 19: return "error 19: a compressed file";
        case 20: return "error 20: the library refused to start";
        default: return "error " + std::to_string(r);
    }
}

// Prompts, programs started and help asked for, in the order they came.
void report_events(std::FILE* out, std::size_t own_exec, std::size_t shell_exec) {
    // Prompts, program starts and help calls are kept in three separate lists. Each line goes in
    // with its record's sequence number, and sorting by that number puts the three back into one
    // order of events.
    std::vector<std::pair<std::uint64_t, std::string>> lines;
    for (const user::PromptRecord& r : user::Prompts()) {
        std::string answer = r.answer == 0 ? "no answer" : answer_word(r.answer);
        // An answer the script did not give, as can happen under `--answer default`, is marked, so
        // a reader does not take it for a scripted step.
        if (r.answer != 0 && !r.scripted) answer += " (not the script's)";
        std::string line;
        switch (r.kind) {
            case user::PromptKind::message_box:
                line = "message box " + quoted(r.caption) + ": " + quoted(r.text) + " [" + buttons_of(r.style) + "] -> " + answer;
                break;
            case user::PromptKind::file_name:
                line = "file name asked " + quoted(r.caption) + ": " + quoted(r.text) + " -> " + answer +
                       (r.answer_text.empty() ? "" : " " + quoted(r.answer_text));
                break;
            case user::PromptKind::dialog:
                line = "dialog " + std::to_string(r.id) + (r.caption.empty() ? "" : " " + quoted(r.caption)) + " -> " + answer;
                break;
        }
        lines.emplace_back(r.seq, line);
    }
    const auto& calls = user::ExecCalls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const user::ExecRecord& e = calls[i];
        if (i == own_exec || i == shell_exec) continue;  // the run's own starts of the shell and the program
        lines.emplace_back(e.seq, "WinExec " + quoted(e.command) + " by " + e.caller + " -> " + exec_result(e.result));
    }
    for (const user::HelpRecord& h : user::HelpCalls()) {
        // The number is printed only for the two commands listed here; a record that has a key
        // shows the key in its place.
        std::string data = h.command == HELP_CONTEXT || h.command == HELP_CONTEXTPOPUP ? " " + std::to_string(h.data) : "";
        if (!h.key.empty()) data = " " + quoted(h.key);
        lines.emplace_back(h.seq, "WinHelp " + quoted(h.file) + " " + help_command(h.command) + data);
    }
    // Only the numbers are compared. The sort is stable, so lines with equal numbers keep the
    // order in which they were added.
    std::stable_sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (const auto& l : lines) std::fprintf(out, "%s\n", l.second.c_str());
}

// Works from the two snapshots alone: a path only in `after` is new, one in both with another
// state was written, one only in `before` was deleted. A file both made and removed during the run
// leaves no line. DOS names are worked out here, by the drives as they stand at the end of the
// run.
void report_files(std::FILE* out, const Snapshot& before, const Snapshot& after) {
    std::vector<std::pair<std::string, std::string>> lines;  // DOS name, line
    for (const auto& [path, st] : after) {
        auto it = before.find(path);
        if (it == before.end()) lines.emplace_back(dos_name(path), "file written: " + dos_name(path) + " (" + std::to_string(st.size) + " bytes, new)");
        else if (!(it->second == st))
            lines.emplace_back(dos_name(path), "file written: " + dos_name(path) + " (" + std::to_string(st.size) + " bytes)");
    }
    for (const auto& [path, st] : before)
        if (!after.count(path)) lines.emplace_back(dos_name(path), "file deleted: " + dos_name(path));
    // Sorts by DOS name, which mixes written and deleted files into one list and gives the same
    // order on every run.
    std::sort(lines.begin(), lines.end());
    for (const auto& l : lines) std::fprintf(out, "%s\n", l.second.c_str());
}

// ---- Running ----

std::vector<user::TaskInfo> live_tasks() {
    std::vector<user::TaskInfo> out;
    // Tasks started by the program count too, so the run goes on while one of them is alive.
    // Counting the shell would keep the script loop in main going after the program had ended.
    for (const user::TaskInfo& t : user::Tasks())
        if (t.running && t.module != "HOST" && t.module != "PROGMAN") out.push_back(t);  // the shell stays
    return out;
}

const user::PromptRecord* open_prompt() {
    const auto& p = user::Prompts();
    // Searched from the newest record back, because when boxes are nested the latest one is what
    // holds the program up. Null means that no prompt is open.
    for (auto it = p.rbegin(); it != p.rend(); ++it)
        if (it->answer == 0) return &*it;
    return nullptr;
}

std::string describe_open(const user::PromptRecord& r) {
    if (r.kind == user::PromptKind::message_box)
        return "the message box " + quoted(r.caption) + ": " + quoted(r.text) + " [" + buttons_of(r.style) + "]";
    if (r.kind == user::PromptKind::file_name) return "a file name (" + quoted(r.text) + ")";
    return "dialog " + std::to_string(r.id);
}

// What one run gathers. The caller's task and the shot hook write into it through references, so
// it must stay in main's frame until both are done with. `o` and `io` are references to main's own
// objects as well.
struct Run {
    const Options& o;
    const Io& io;
    std::string what;  // the program or entry, as the report names it
    std::vector<std::string> shots;
    // Set only when the caller reports success. While it is false, entry_error says why the call
    // was refused, or is empty if the entry has not come back.
    bool entry_returned = false;
    std::string entry_result, entry_error;
    // Kept so that main can free the library when the arguments turn out to be wrong.
    HINSTANCE library = 0;
    std::size_t own_exec = static_cast<std::size_t>(-1);  // the run's own WinExec of the program
    std::size_t shell_exec = static_cast<std::size_t>(-1);  // and of the tree's shell
    HINSTANCE instance = 0;                                // the program's instance
};

void take_shot(Run& run, const fs::path& dir, const std::string& name, bool from_script) {
    HWND h = user::Resolve(user::Win());
    // Having no window is a failure only for a shot the script asked for. The closing "last"
    // picture is simply skipped when the program has left nothing on the screen.
    if (!h) {
        if (from_script) user::ReportFailure("the script's shot " + name + " finds no window to take");
        return;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path file = dir / (name + ".png");
    std::string err;
    if (!write_window_png(h, 1, file, &err)) {
        // A script's shot that cannot be made is reported like a failed script step. For the last
        // picture only a message is printed, and the exit status stays as it was decided.
        if (from_script) user::ReportFailure("the script's shot " + name + ": " + err);
        else std::fprintf(run.io.err, "kit run: the last state: %s\n", err.c_str());
        return;
    }
    run.shots.push_back(file.string());
}

// The owner window of a library entry: what an application's main window is to it.
LRESULT OwnerProc(HWND hwnd, UINT16 msg, UINT16 wp, LPARAM lp) { return DefWindowProc(hwnd, msg, wp, lp); }

HWND make_owner(HINSTANCE inst, const std::string& title) {
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = inst;
    // By the Windows convention a class brush can be a system colour index plus one; the added one
    // keeps index 0 apart from "no brush".
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "KitRunOwner";
    RegisterClass(&wc);
    HWND h = CreateWindow("KitRunOwner", title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 10, 10, 240, 80, 0, 0, wc.hInstance,
                          nullptr);
    if (h) ShowWindow(h, SW_SHOWNORMAL);
    return h;
}

// Returns -1 when the entry's task was started, else the status to end with. Up to that point each
// way out that follows a successful load frees the library first.
int call_entry(Run& run) {
    const Options& o = run.o;
    std::size_t bang = o.program.find('!');
    std::string file = o.program.substr(0, bang), name = o.program.substr(bang + 1);
    HINSTANCE lib = LoadLibrary(file.c_str());
    if (lib < 32) return run.io.fail("cannot load " + file + ": " + exec_result(lib));
    module::ModuleView v;
    // The caller is found by the link name of the module's code and not by the file name typed, so
    // a renamed copy of the library still finds it. Without a view or code the name is empty.
    std::string link = module::view(lib, &v) && v.code ? v.code->link : "";
    const EntryCaller* caller = find_entry_caller(link, name);
    if (!caller) {
        std::string known;
        for (const EntryCaller* c : entry_callers())
            known += std::string(known.empty() ? "" : ", ") + c->link + "!" + c->export_name;
        // Asked before the library is freed. It only picks the wording: an export that no caller
        // is registered for, or a name the library does not have.
        bool exported = GetProcAddress(lib, name.c_str()) != nullptr;
        FreeLibrary(lib);
        return run.io.fail(file + (exported ? " exports " + name + ", but kit run does not know how its callers call it"
                                            : " has no entry " + name) +
                           " (entries kit run can call: " + (known.empty() ? "none" : known) + ")");
    }
    // The entry is called from a task of its own, as an application calls it
    // from its main window: its modal loops wait there, and the script runs
    // as it does for a program.
    run.library = lib;
    std::string title = file + "!" + name;
    std::vector<std::string> words = o.args;
    // The task can still be running after call_entry has returned, so the title, the arguments and
    // the library handle are captured by value. `run` is captured by reference, as it lives in
    // main and carries the result back.
    run.instance = user::StartHostTask("CALLER", [&run, caller, title, words, lib](HINSTANCE inst) -> INT16 {
        EntryCall call{lib, make_owner(inst, title), words};
        if (!call.owner) {
            run.entry_error = "cannot make the owner window";
            return 1;
        }
        // A caller returns false when it could not make the call, for instance over a bad number.
        // The argument list it expects is added to its message, and main ends the run as a usage
        // error.
        if (caller->call(call, &run.entry_result, &run.entry_error)) run.entry_returned = true;
        else run.entry_error += std::string(" (it takes ") + caller->args_help + ")";
        // The owner goes only after the call is over, because the entry's dialogs have it as their
        // parent while they run.
        DestroyWindow(call.owner);
        return 0;
    });
    if (!run.instance) {
        FreeLibrary(lib);
        return run.io.fail("cannot start the entry's caller");
    }
    return -1;
}

}  // namespace

// Adds to the layer's window dump the prompts that wait for an answer. With a `top` given, prompts
// owned by another top-level window are left out; with none, all open prompts are listed.
std::string dump_windows(HWND top) {
    std::string out = user::DumpWindows(top);
    auto root = [](HWND h) {
        while (h && IsWindow(h) && (GetWindowLong(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
        // The climb stops at the first window that is not a child. A null or destroyed window
        // gives 0, which the tests below treat as "no owner".
        return h && IsWindow(h) ? h : HWND(0);
    };
    const HWND within = root(top);
    for (const user::PromptRecord& r : user::Prompts()) {
        if (r.answer != 0) continue;
        // A box without an owner stands over every window.
        const HWND owner_top = root(r.owner);
        // Skips a prompt only when both top windows are known and differ, so a box without an
        // owner is listed whichever window was asked for.
        if (within && owner_top && owner_top != within) continue;
        std::string line = describe_open(r);
        // describe_open words its text for the middle of a sentence; here it starts one, so "the
        // message box" becomes "The message box".
        line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
        if (owner_top) {
            char title[128] = {};
            GetWindowText(owner_top, title, sizeof title);
            line += ", over " + quoted(title);
        }
        out += line + ", waiting for an answer\n";
    }
    return out;
}

// An empty result means that nothing is waiting, and main tests for exactly that when it settles
// the status.
std::string left_unanswered(const std::string& what) {
    const user::PromptRecord* p = open_prompt();
    return p ? what + " waits for an answer to " + describe_open(*p) + ", which the script does not give" : std::string();
}

bool prepare_shots_dir(const fs::path& dir, std::string* error) {
    std::error_code ec;
    // A directory that already exists is no error here, so the test that follows looks both at
    // `ec` and at what the path really is.
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        *error = "cannot make the directory " + dir.string() + " for the pictures" + (ec ? ": " + ec.message() : "");
        return false;
    }
    // Making a file in a directory takes write and search permission together, so both are asked
    // for.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write pictures into " + dir.string();
        return false;
    }
    return true;
}

int main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Io io{out, err};
    Options o;
    // A status of 0 or more ends the run here; that includes 0 after --help, which is not an
    // error.
    if (int r = parse(args, o, io); r >= 0) return r;
    // A directory that cannot take the pictures is found now, not at the first one.
    if (std::string why; o.shots_given && !prepare_shots_dir(o.shots, &why)) return io.usage("--shots: " + why);
    const bool entry = o.program.find('!') != std::string::npos;
    const fs::path shots = o.shots_given ? o.shots : fs::path(".");
    Run run{o, io, o.program, {}, false, {}, {}, 0, static_cast<std::size_t>(-1), 0};
    for (const std::string& a : o.args) run.what += " " + a;

    // The script is read whole before anything changes: a bad line is a usage error.
    reset_layer();
    user::ScriptHooks hooks;
    hooks.shot = [&run, shots](const std::string& name) { take_shot(run, shots, name, true); };
    // A disk the script puts in counts as it was when it came: files already
    // on it are not the program's, and the disk taken out is still compared.
    Snapshot before;
    std::vector<fs::path> walked;
    hooks.disk = [&before, &walked](char, const std::string& dir) {
        // An empty name means that the drive was emptied. Nothing is removed from `walked` then,
        // and a directory seen before is not read again, so its first recorded state remains the
        // one compared with.
        if (dir.empty() || std::find(walked.begin(), walked.end(), fs::path(dir)) != walked.end()) return;
        walked.emplace_back(dir);
        Snapshot disk;
        add_to_snapshot(dir, &disk);
        // insert leaves paths that are already present alone, so a disk overlapping a directory
        // walked earlier does not overwrite the older state with a later one.
        before.insert(disk.begin(), disk.end());
    };
    std::string script_error;
    if (!user::QueueShotScript(o.script, "", &script_error, hooks))
        return io.usage(o.script_file + ": " + script_error);
    // The first queueing served only to check the lines. The steps are dropped here and queued
    // again once the tree, the drives and the clock are in place.
    user::ClearScript();

    std::string tree_error;
    const fs::path home = kit::kit_home();
    if (o.fresh ? !make_fresh_tree(home / tree_name(o.win31), o.win31, &tree_error) : !open_tree(home, o.win31, &tree_error))
        return io.fail(tree_error);
    if (o.pcleo && !module::install_typeface_engine()) return io.fail("cannot install the typeface engine stand-in");
    for (const Drive& d : o.drives)
        if (!tree::map_drive(d.letter, d.dir, d.letter == 'A' || d.letter == 'B'))
            return io.fail(std::string("cannot map ") + d.letter + ": onto " + d.dir.string());
    for (const auto& [letter, space] : o.spaces) tree::set_drive_space(letter, space);
    vpd::connect_spooler();
    if (o.real_clock) clock_use_real();
    // Script steps that fail are reported at the end, with the session dump.
    user::SetFailureHandler([](const std::string&) {});
    user::SetAnswerMode(o.lenient ? user::AnswerMode::lenient : user::AnswerMode::scripted);
    // Reads the mode back, since the script queued next and its waits depend on the clock that was
    // asked for.
    if (o.real_clock != (clock_mode() == ClockMode::Real)) return io.fail("the clock cannot be set");
    user::QueueShotScript(o.script, "", &script_error, hooks);  // the clock decides what `wait` does

    // Windows runs with its shell, the Program Manager, when the tree has one.
    if (const std::string shell = tree::windows_dir() + "\\PROGMAN.EXE";
        dospath::resolve(shell).exists && !FindWindow("Progman", nullptr)) {
        run.shell_exec = user::ExecCalls().size();
        WinExec(shell.c_str(), SW_SHOWMINIMIZED);
        // Lets the shell start up and come to rest before the snapshot below, so files it writes
        // while starting are not put down to the program.
        user::Pump();
    }

    walked = drive_roots();
    before = take_snapshot(walked);

    if (entry) {
        if (int r = call_entry(run); r >= 0) {
            reset_layer();
            return r;
        }
    } else {
        std::string tail;
        for (const std::string& a : o.args) tail += (tail.empty() ? "" : " ") + a;
        // Only the arguments and the blanks between them are counted, not the program's name: "a"
        // and "bc" make "a bc", 4 bytes. Checking here gives a clear message, where a failed
        // WinExec would only offer error 0, which can also mean too little memory.
        if (tail.size() > 127) return io.fail("the command line is longer than a program can take (127 bytes)");
        // Taken before the call, so it is the index at which the record of this WinExec will
        // stand; report_events uses it to leave the run's own start out of the report.
        run.own_exec = user::ExecCalls().size();
        UINT16 r = WinExec((o.program + (tail.empty() ? "" : " " + tail)).c_str(), SW_SHOWNORMAL);
        if (r < 32) {
            reset_layer();
            return io.fail("cannot start " + o.program + ": " + exec_result(r));
        }
        // From 32 up the result is the instance handle, by which the report later finds the
        // program's task and its exit code.
        run.instance = r;
    }
    // The script's steps, each when every task waits, while the program lives.
    user::RunScriptWhile([] { return !live_tasks().empty(); });
    // The caller turned the arguments down and its task is over. This is a usage error, so the run
    // ends without a report on events or files.
    if (entry && !run.entry_returned && !run.entry_error.empty() && live_tasks().empty()) {
        FreeLibrary(run.library);
        reset_layer();
        return io.usage(run.what + ": " + run.entry_error);
    }

    // The end: how it went, decided before anything winds down.
    int status = kEnded;
    std::string end_message, tree_dump;
    std::vector<std::string> failures = user::TakeFailures();
    std::vector<user::TaskInfo> live = live_tasks();
    // The order of these tests matters. A failed step explains whatever followed it, so the first
    // failure is the message. An open prompt comes before live tasks, because the task behind it
    // is live too and would otherwise be reported as merely waiting, with status 3 instead of 1.
    // Steps left over count only when nothing is running any more.
    if (!failures.empty()) {
        status = kFailed;
        end_message = failures.front();
    } else if (std::string waiting = left_unanswered(run.what); !waiting.empty()) {
        status = kFailed;
        end_message = std::move(waiting);
        tree_dump = dump_windows();
    } else if (!live.empty()) {
        status = kStillWaiting;
        end_message = "the script ended; " + (entry ? o.program : live.front().module) + " still waits for input";
        tree_dump = dump_windows();
    } else if (user::ScriptStepsLeft() > 0) {
        status = kFailed;
        end_message = run.what + " ended before the script did (" + std::to_string(user::ScriptStepsLeft()) + " steps left)";
    }
    if (o.shots_given) take_shot(run, shots, "last", false);
    // What the simulated printers received, kept in the tree as kit print
    // keeps it: the bytes of every job and the printer's log.
    std::vector<std::string> printers;
    for (int lpt = 1; lpt <= 4; ++lpt) {
        const auto jobs = vpd::jobs(lpt);
        // A port that received nothing is skipped, so the files an earlier run left for it in the
        // tree stay as they were.
        if (jobs.empty()) continue;
        const std::string base = "C:\\WINDOWS\\PRINTER" + std::to_string(lpt);
        std::string bytes;
        // The jobs are joined back to back with nothing between them, so the file is the plain
        // stream the port received. For LPT1: it is C:\WINDOWS\PRINTER1.PRN, with PRINTER1.LOG
        // beside it.
        for (const auto& job : jobs) bytes.append(job.begin(), job.end());
        if (FILE* f = std::fopen(dospath::resolve(base + ".PRN").host.string().c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        vpd::write_printer_log(lpt, (base + ".LOG").c_str());
        printers.push_back("printer on LPT" + std::to_string(lpt) + ": " + std::to_string(jobs.size()) + " job(s), " +
                           std::to_string(bytes.size()) + " bytes in " + base + ".PRN");
    }

    // Adds drives that became ready during the run. Roots already in the list stay even when their
    // drive has gone; dropping them would make every file on a disk that was taken out look
    // deleted.
    for (const fs::path& r : drive_roots())
        if (std::find(walked.begin(), walked.end(), r) == walked.end()) walked.push_back(r);
    // Taken after the printer files were written, so PRINTER1.PRN and its log can appear among the
    // written files too, besides the line for the printer.
    const Snapshot after = take_snapshot(walked);
    std::fprintf(out, "kit run: %s (Windows %s tree %s)\n", run.what.c_str(), o.win31 ? "3.1" : "95",
                 (home / tree_name(o.win31)).string().c_str());
    report_events(out, run.own_exec, run.shell_exec);
    report_files(out, before, after);
    for (const std::string& s : printers) std::fprintf(out, "%s\n", s.c_str());
    for (const std::string& s : run.shots) std::fprintf(out, "picture: %s\n", s.c_str());
    if (entry) {
        if (run.entry_returned) std::fprintf(out, "%s returned %s\n", o.program.c_str(), run.entry_result.c_str());
    } else if (failures.empty()) {  // after a failure it was wound down, not ended
        for (const user::TaskInfo& t : user::Tasks())
            if (t.instance == run.instance && !t.running) std::fprintf(out, "%s ended (exit code %d)\n", t.module.c_str(), t.exit_code);
    }
    // Flushed before anything goes to `err`, so that the report comes first when both streams end
    // up in the same place.
    std::fflush(out);
    if (!end_message.empty()) std::fprintf(err, "kit run: %s\n", end_message.c_str());
    if (!tree_dump.empty()) std::fprintf(err, "Windows:\n%s", tree_dump.c_str());
    // Everything still running winds down (its waits return WM_QUIT).
    user::SetFailureHandler([](const std::string&) {});
    reset_layer();
    return status;
}

}  // namespace kit::run
