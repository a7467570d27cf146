// `kit shot`: a window or dialog of the kit, after a scripted set of actions,
// written as a PNG for a person to look at.
#include "host/shot/shot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/run.h"
#include "host/fonts/tree_fonts.h"
#include "host/reader/image.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/dialog/shot.h"
#include "platform/gdi/gdidefs.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/system.h"
#include "platform/kernel/tree.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/module/standins.h"
#include "platform/module/templates.h"
#include "platform/spooler/printerdata.h"
#include "platform/user/layer.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

const char* kHelp =
    "usage: kit shot WHAT [OPTIONS]\n"
    "\n"
    "Shows a window or dialog of the kit in a fresh Windows tree, runs a script of\n"
    "user actions on it, and writes it as a PNG.\n"
    "\n"
    "what to show (one of):\n"
    "  --template MODULE:ID   a dialog template of a module file of the tree (ID a\n"
    "                         number or a name), run with a neutral dialog procedure;\n"
    "                         a program's templates are read without starting it\n"
    "  --test-dialog          the layer's own dialog with every kind of control\n"
    "  --run \"PROGRAM ARGS\"   start a program of the kit (registered programs only)\n"
    "  --all                  every dialog template of every module: each must render\n"
    "                         (with --out DIR, one PNG each); a program's template\n"
    "                         with controls that only the running program registers\n"
    "                         is named, not drawn\n"
    "  --settings             the printer's settings as an application opens them\n"
    "                         (EXTDEVICEMODE with DM_COPY | DM_PROMPT): the frame on\n"
    "                         Windows 3.1, the property sheet on 95; then Cancel, so\n"
    "                         nothing is stored\n"
    "\n"
    "options:\n"
    "  --load MODULE          load this library first (the classes its dialogs use)\n"
    "  --page N               with --settings: page N (1 to 4), chosen by a click on\n"
    "                         its tab before the script runs\n"
    "  --script FILE          user actions, one per line, run before the shot:\n"
    "                           click ID|X,Y [shift] [ctrl] [alt]   dblclick ...   rclick ...\n"
    "                           move ID|X,Y   key NAME [shift] [ctrl] [alt]   type ID TEXT\n"
    "                           select ID TEXT   selectindex ID N   menu ID [system]   close\n"
    "                           scroll ID lineup|linedown|pageup|pagedown|thumb [POS]\n"
    "                           tab N   wait MS        ('#' starts a comment)\n"
    "                           answer IDOK|IDCANCEL|IDYES|IDNO|IDABORT|IDRETRY|IDIGNORE [TEXT]\n"
    "                           answer dialog ID IDOK|IDCANCEL   answer file DOSPATH|cancel\n"
    "                           disk X: DIR|none       shot NAME   (see kit run --help)\n"
    "                         IDs are control ids of the window shown; X,Y client pixels\n"
    "  --shots DIR            where `shot NAME` writes NAME.png (default: beside --out)\n"
    "  --window CLASS|TITLE   the top-level window to write (default: the one shown)\n"
    "  --scale N              each pixel as N x N (1 to 8, default 1)\n"
    "  --win31 | --win95      the tree's Windows version (default --win95)\n"
    "  --dump                 print the window tree (classes, ids, texts, states) too\n"
    "  --answer fail|default  a message box the script does not answer: fail (the\n"
    "                         default) or take its default button\n"
    "  --out FILE             the PNG (default shot.png)\n"
    "\n"
    "exit status: 0 written, 1 not found / script failed / unanswered box / a failure\n"
    "the layer reported (on stderr), 2 usage\n";

struct Options {
    std::string templ, run, load, script, window, out = "shot.png", shots;
    bool test_dialog = false, all = false, dump = false, win31 = false, lenient = false, settings = false;
    int scale = 1, page = 1;
};

int usage_error(const std::string& msg) {
    std::fprintf(stderr, "kit shot: %s\n(kit shot --help for the options)\n", msg.c_str());
    return 2;
}

// A fresh tree in a temporary directory with the system files and the kit's modules.
struct Tree {
    fs::path base;
    bool ok = false;
    explicit Tree(bool win31) {
        reset_layer();
        std::string templ = (fs::temp_directory_path() / "kit-shot-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) return;
        base = buf.data();
        fs::create_directory(base / "C");
        TreeOptions o;
        o.flavour = win31 ? WindowsFlavour::Win31 : WindowsFlavour::Win95;
        if (!tree::create(base / "C", o)) return;
        set_windows_version(win31 ? WindowsVersion::Win31 : WindowsVersion::Win95);
        if (!module::install_system_files()) return;
        std::vector<std::string> missing;
        kit::tree_fonts::install(&missing);
        kit::tree_fonts::report_missing(missing);
        // The kit's own modules (not the stand-ins, which are in place already).
        auto standins = module::system_files(!win31);
        for (const module::EmbeddedFile* f : module::embedded_files()) {
            if (*f->variant) continue;
            bool standin = false;
            for (const auto& sf : standins) standin = standin || strcasecmp(sf.file_name, f->file_name) == 0;
            if (!standin) module::install_embedded(f->file_name, tree::system_dir());
        }
        ok = true;
    }
    ~Tree() {
        reset_layer();
        std::error_code ec;
        if (!base.empty()) fs::remove_all(base, ec);
    }
};

BOOL16 NeutralProc(HWND, UINT16 msg, UINT16, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

HWND find_top(const std::string& window, HWND fallback) {
    if (window.empty()) return fallback;
    return user::Resolve(user::Win(window));
}

struct Outcome {
    bool shot = false;
    std::string error;
    std::string unanswered;  // the question the script left waiting, with the window tree
};

// A question the script leaves waiting fails the shot as it fails kit run:
// named, with the window tree that lists it. Empty when none waits.
std::string unanswered_report(const std::string& what) {
    const std::string said = kit::run::left_unanswered(what);
    return said.empty() ? said : said + "\nWindows:\n" + kit::run::dump_windows();
}

// The shot step of a dialog or the settings, which runs once the script's
// own steps are done: a question still waiting then has no answer coming, so
// there is no shot; the session winds down (the box takes its way out) and
// the command fails.
bool shot_is_due(const std::string& what, Outcome* out) {
    out->unanswered = unanswered_report(what);
    if (out->unanswered.empty()) return true;
    user::ReportFailure(out->unanswered);
    return false;
}

// Says on stderr every failure the layer reported since the last call;
// true when there was one.
bool say_failures() {
    const std::vector<std::string> failures = user::TakeFailures();
    for (const std::string& f : failures) std::fprintf(stderr, "kit shot: %s\n", f.c_str());
    return !failures.empty();
}

// How a dialog or the settings ended: 0 with the shot written and no failure
// reported by the layer, else 1 with what went wrong. A failure the layer
// reports after the picture was taken (the wind-down, a step that finds no
// window) still fails the command: the picture may show a session that went
// wrong. After a question left waiting, the session's one failure is the
// wind-down that question started: the question is said alone.
int finish(const Outcome& out) {
    if (!out.unanswered.empty()) {
        user::TakeFailures();
        std::fprintf(stderr, "kit shot: %s", out.unanswered.c_str());
        return 1;
    }
    const bool failed = say_failures();
    if (!out.shot) {
        std::fprintf(stderr, "kit shot: %s\n", out.error.empty() ? "the script did not reach the shot" : out.error.c_str());
        return 1;
    }
    return failed ? 1 : 0;
}

// Shoots `top` (or the window named by --window) into the file.
void shoot(const Options& o, HWND top, Outcome* out) {
    HWND target = find_top(o.window, top);
    if (!target) {
        out->error = "no window \"" + o.window + "\"";
        return;
    }
    if (o.dump) std::fputs(kit::run::dump_windows(target).c_str(), stdout);
    std::string err;
    if (!kit::run::write_window_png(target, o.scale, o.out, &err)) {
        out->error = err;
        return;
    }
    out->shot = true;
}

// `shot NAME` lines of the script: the window shown, as NAME.png in --shots
// (default: beside --out).
user::ScriptHooks shot_hooks(const Options& o) {
    user::ScriptHooks h;
    fs::path dir = !o.shots.empty() ? fs::path(o.shots) : fs::path(o.out).parent_path();
    std::string window = o.window;
    int scale = o.scale;
    h.shot = [dir, window, scale](const std::string& name) {
        HWND target = user::Resolve(user::Win(window));
        std::string err;
        std::error_code ec;
        if (!dir.empty()) fs::create_directories(dir, ec);
        if (!target) user::ReportFailure("the script's shot " + name + " finds no window to take");
        else if (!kit::run::write_window_png(target, scale, dir / (name + ".png"), &err))
            user::ReportFailure("the script's shot " + name + ": " + err);
    };
    return h;
}

// A module of the tree opened for its dialog templates. A library is loaded,
// so that its LibMain registers the control classes its dialogs use, as when
// it shows them itself; a program is opened for its resources only, since
// LoadLibrary refuses a program (as Windows does) and a picture of its
// templates is no reason to start it.
struct TemplateSource {
    HINSTANCE inst = 0;   // 32 or above when open
    HINSTANCE error = 0;  // the load's code otherwise
    bool program = false;
    explicit TemplateSource(const std::string& module) {
        HINSTANCE h = LoadLibrary(module.c_str());
        if (h == LOAD_IS_PROGRAM) {
            program = true;
            h = module::load_resources(module.c_str());
        }
        if (h >= 32) inst = h;
        else error = h;
    }
    ~TemplateSource() {
        if (inst < 32) return;
        if (program) module::free_resources(inst);
        else FreeLibrary(inst);
    }
    TemplateSource(const TemplateSource&) = delete;
    TemplateSource& operator=(const TemplateSource&) = delete;
};

// The template as the shot shows it. A child template (a settings page, which
// a host frame or property sheet holds) is shown on its own as a framed popup
// of its size. A program's template that names the program's own dialog class
// (its main window, made by the program at its start) is shown with the
// dialog manager's class: the layout and controls are the template's, what the
// program's class procedure fills in at run time is not there. A control of a
// class that only the running program registers cannot be made here: nullopt,
// with *why saying so.
std::optional<std::vector<BYTE>> shown_template(std::span<const BYTE> bytes, const TemplateSource& src, std::string* why) {
    auto d = module::parse_dialog(bytes);
    if (!d) return std::vector<BYTE>(bytes.begin(), bytes.end());  // the dialog manager says what is wrong
    bool changed = false;
    if (d->style & WS_CHILD) {
        d->style = (d->style & ~WS_CHILD) | WS_POPUP | WS_DLGFRAME;
        changed = true;
    }
    if (src.program) {
        if (d->class_name.kind == module::NameOrOrdinal::Kind::Text &&
            !user::ClassAvailable(src.inst, d->class_name.text.c_str())) {
            d->class_name = module::NameOrOrdinal::none();
            changed = true;
        }
        for (const module::DialogItem& it : d->items)
            if (it.class_id == 0 && !user::ClassAvailable(src.inst, it.class_name.c_str())) {
                *why = "its control class \"" + it.class_name + "\" is the program's own, registered when the program runs (kit run shows it)";
                return std::nullopt;
            }
    }
    if (!changed) return std::vector<BYTE>(bytes.begin(), bytes.end());
    auto out = module::build_dialog(*d);
    return out ? *out : std::vector<BYTE>(bytes.begin(), bytes.end());
}

// Runs a dialog template modally: the script's steps, then the shot, then the end.
int show_dialog(const Options& o, const std::string& what, HINSTANCE inst, std::span<const BYTE> bytes,
                const std::string& script, face16::DLGPROC proc = NeutralProc) {
    std::string err;
    if (!user::QueueShotScript(script, "", &err, shot_hooks(o))) {
        std::fprintf(stderr, "kit shot: %s: %s\n", o.script.c_str(), err.c_str());
        return 2;
    }
    static Outcome outcome;
    static const Options* opts;
    static const std::string* shown_what;
    outcome = Outcome{};
    opts = &o;
    shown_what = &what;
    user::ScriptCall("shot", [] {
        if (!shot_is_due(*shown_what, &outcome)) return;
        HWND dlg = user::Resolve(user::Win());
        shoot(*opts, dlg, &outcome);
        if (dlg) EndDialog(dlg, 0);
    });
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    INT16 r = DialogBoxIndirectParam(inst, h, 0, proc, 0);
    GlobalFree(h);
    if (r == -1 && outcome.unanswered.empty()) {
        say_failures();
        std::fprintf(stderr, "kit shot: the dialog cannot be created (a damaged template or an unknown control class)\n");
        return 1;
    }
    return finish(outcome);
}

// The printer's settings through the driver's EXTDEVICEMODE as an
// application's Print Setup opens them, page N chosen by a click on its tab,
// the script, the shot, and then Cancel on whatever is still open.
int show_settings(const Options& o, const std::string& script) {
    static constexpr WORD kPaperPageTabs[4] = {10124, 10125, 10126, 10137};
    constexpr const char* kDevice = "Varnock KT-9050K series";
    const HINSTANCE driver = LoadLibrary("MORVEXA.DRV");
    if (driver < 32) {
        std::fprintf(stderr, "kit shot: cannot load MORVEXA.DRV (error %u)\n", driver);
        return 1;
    }
    if (!o.win31) spool::AddPrinter(kDevice, kDevice);
    auto* entry = module::get_proc<std::remove_pointer_t<ExtDeviceModeProc>>(driver, "EXTDEVICEMODE",
                                                                             driver_sig::EXTDEVICEMODE);
    if (entry == nullptr) {
        std::fprintf(stderr, "kit shot: MORVEXA.DRV has no EXTDEVICEMODE\n");
        return 1;
    }
    static HWND settings_window;
    static Outcome outcome;
    static const Options* opts;
    settings_window = 0;
    outcome = Outcome{};
    opts = &o;
    user::ScriptCall("the settings", [] { settings_window = user::Resolve(user::Win()); });
    if (o.page > 1) {
        if (o.win31) user::ScriptClick(user::Ctl(kPaperPageTabs[o.page - 1]));
        else user::ScriptSheetTab("", o.page - 1);
    }
    std::string err;
    if (!user::QueueShotScript(script, "", &err, shot_hooks(o))) {
        std::fprintf(stderr, "kit shot: %s: %s\n", o.script.c_str(), err.c_str());
        return 2;
    }
    user::ScriptCall("shot", [] {
        if (shot_is_due("the settings", &outcome)) shoot(*opts, user::Resolve(user::Win()), &outcome);
    });
    // Cancel, from the innermost dialog the script left open outwards.
    for (int i = 0; i < 8; ++i)
        user::ScriptCall("cancel", [] {
            const HWND active = user::Resolve(user::Win());
            if (active != 0) PostMessage(active, WM_COMMAND, IDCANCEL, 0);
            else if (settings_window != 0 && IsWindow(settings_window)) PostMessage(settings_window, WM_COMMAND, IDCANCEL, 0);
        });
    std::vector<BYTE> record(407);
    const INT16 r = entry(0, driver, record.data(), kDevice, "LPT1:", nullptr, nullptr, DM_COPY | DM_PROMPT);
    user::ClearScript();
    if (r < 0 && outcome.unanswered.empty()) {
        say_failures();
        std::fprintf(stderr, "kit shot: the settings cannot be opened (EXTDEVICEMODE returned %d)\n", r);
        return 1;
    }
    return finish(outcome);
}

std::span<const BYTE> template_of(HINSTANCE inst, const std::string& name) {
    LPCSTR n = name.c_str();
    WORD id = 0;
    if (name.size() > 1 && name[0] == '#') id = static_cast<WORD>(std::atoi(name.c_str() + 1));
    else if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) id = static_cast<WORD>(std::atoi(name.c_str()));
    if (id) n = MAKEINTRESOURCE(id);
    return module::resource_bytes(inst, n, MAKEINTRESOURCE(module::RT_DIALOG));
}

}  // namespace

int kit::shot::main(const std::vector<std::string>& args) {
    Options o;
    int what = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--template") {
            if (!value(&o.templ)) return usage_error("--template needs MODULE:ID");
            ++what;
        } else if (a == "--run") {
            if (!value(&o.run)) return usage_error("--run needs a program and its arguments");
            ++what;
        } else if (a == "--test-dialog") {
            o.test_dialog = true;
            ++what;
        } else if (a == "--all") {
            o.all = true;
            ++what;
        } else if (a == "--settings") {
            o.settings = true;
            ++what;
        } else if (a == "--page") {
            std::string v;
            if (!value(&v) || v.size() != 1 || v[0] < '1' || v[0] > '4') return usage_error("--page is 1 to 4");
            o.page = v[0] - '0';
        } else if (a == "--load") {
            if (!value(&o.load)) return usage_error("--load needs a module");
        } else if (a == "--script") {
            if (!value(&o.script)) return usage_error("--script needs a file");
        } else if (a == "--window") {
            if (!value(&o.window)) return usage_error("--window needs a class or title");
        } else if (a == "--out") {
            if (!value(&o.out)) return usage_error("--out needs a file");
        } else if (a == "--shots") {
            if (!value(&o.shots)) return usage_error("--shots needs a directory");
        } else if (a == "--scale") {
            std::string v;
            if (!value(&v)) return usage_error("--scale needs a number");
            o.scale = std::atoi(v.c_str());
            if (o.scale < 1 || o.scale > 8) return usage_error("--scale is 1 to 8");
        } else if (a == "--win31") {
            o.win31 = true;
        } else if (a == "--win95") {
            o.win31 = false;
        } else if (a == "--dump") {
            o.dump = true;
        } else if (a == "--answer") {
            std::string v;
            if (!value(&v) || (v != "fail" && v != "default")) return usage_error("--answer is fail or default");
            o.lenient = v == "default";
        } else {
            return usage_error("unknown option " + a);
        }
    }
    if (what != 1) return usage_error("name one thing to show: --template, --test-dialog, --run, --settings or --all");
    // A directory that cannot take the script's pictures is found now, not at the first one.
    if (std::string why; !o.shots.empty() && !kit::run::prepare_shots_dir(o.shots, &why)) return usage_error("--shots: " + why);
    std::string script;
    if (!o.script.empty()) {
        std::ifstream in(o.script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kit shot: cannot read %s\n", o.script.c_str());
            return 1;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        script = ss.str();
    }
    Tree t(o.win31);
    if (!t.ok) {
        std::fprintf(stderr, "kit shot: cannot build a Windows tree\n");
        return 1;
    }
    user::SetFailureHandler([](const std::string&) {});
    user::SetAnswerMode(o.lenient ? user::AnswerMode::lenient : user::AnswerMode::scripted);
    HINSTANCE loaded = 0;
    if (!o.load.empty()) {
        loaded = LoadLibrary(o.load.c_str());
        if (loaded < 32) {
            std::fprintf(stderr, "kit shot: cannot load %s (error %u)\n", o.load.c_str(), loaded);
            return 1;
        }
    }
    if (o.settings) return show_settings(o, script);
    if (o.test_dialog) {
        std::vector<BYTE> bytes = user::TestDialogTemplate();
        return show_dialog(o, "the test dialog", 0, bytes, script, user::TestDialogProc);
    }
    if (!o.templ.empty()) {
        std::size_t colon = o.templ.rfind(':');
        if (colon == std::string::npos || colon == 0) return usage_error("--template is MODULE:ID");
        std::string mod = o.templ.substr(0, colon), name = o.templ.substr(colon + 1);
        const TemplateSource src(mod);
        if (src.inst < 32) {
            std::fprintf(stderr, "kit shot: cannot load %s (error %u)\n", mod.c_str(), src.error);
            return 1;
        }
        auto bytes = template_of(src.inst, name);
        if (bytes.empty()) {
            std::fprintf(stderr, "kit shot: %s has no dialog %s\n", mod.c_str(), name.c_str());
            return 1;
        }
        std::string why;
        auto shown = shown_template(bytes, src, &why);
        if (!shown) {
            std::fprintf(stderr, "kit shot: the dialog %s cannot be drawn without its program: %s\n", o.templ.c_str(), why.c_str());
            return 1;
        }
        return show_dialog(o, "the dialog " + o.templ, src.inst, *shown, script);
    }
    if (o.all) {
        // The driver's templates use its own control classes, which exist
        // once the driver is loaded.
        if (o.load.empty()) loaded = LoadLibrary("MORVEXA.DRV");
        int failed = 0, done = 0, programs_only = 0;
        std::string dir = o.out == "shot.png" ? std::string() : o.out;
        for (const user::TemplateRef& ref : user::AllDialogTemplates()) {
            ++done;
            const TemplateSource src(ref.module);
            std::span<const BYTE> bytes;
            if (src.inst >= 32) bytes = template_of(src.inst, ref.name);
            std::string why;
            std::optional<std::vector<BYTE>> shown;
            if (!bytes.empty()) shown = shown_template(bytes, src, &why);
            if (!shown && !why.empty()) {
                std::printf("%s %s: %s\n", ref.module.c_str(), ref.name.c_str(), why.c_str());
                ++programs_only;
                continue;
            }
            Options one = o;
            std::string base = fs::path(ref.module.substr(ref.module.find_last_of('\\') + 1)).stem().string();
            one.out = dir.empty() ? (fs::temp_directory_path() / "kit-shot-all.png").string()
                                  : (fs::path(dir) / (base + "-" + ref.name.substr(ref.name[0] == '#') + ".png")).string();
            if (!shown || show_dialog(one, ref.module + " " + ref.name, src.inst, *shown, "") != 0) {
                std::fprintf(stderr, "kit shot: %s %s does not render\n", ref.module.c_str(), ref.name.c_str());
                ++failed;
            }
        }
        std::printf("%d dialog templates, %d failed", done, failed);
        if (programs_only) std::printf(", %d drawn only by their running programs", programs_only);
        std::printf("\n");
        return failed ? 1 : 0;
    }
    // A program of the kit: started by name, then the script, then the shot.
    UINT16 r = WinExec(o.run.c_str(), SW_SHOWNORMAL);
    if (r < 32) {
        std::fprintf(stderr, "kit shot: cannot start \"%s\" (error %u)\n", o.run.c_str(), r);
        return 1;
    }
    std::string err;
    if (!user::QueueShotScript(script, o.window, &err, shot_hooks(o))) {
        std::fprintf(stderr, "kit shot: %s: %s\n", o.script.c_str(), err.c_str());
        return 2;
    }
    user::RunScript();
    if (say_failures()) return 1;
    if (const std::string waiting = unanswered_report(o.run); !waiting.empty()) {
        std::fprintf(stderr, "kit shot: %s", waiting.c_str());
        return 1;
    }
    Outcome out;
    shoot(o, user::Resolve(user::Win(o.window)), &out);
    if (!out.shot) {
        std::fprintf(stderr, "kit shot: %s\n", out.error.c_str());
        return 1;
    }
    // Painting the window for the picture runs the program's code too.
    return say_failures() ? 1 : 0;
}
