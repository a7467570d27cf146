/*
 * Runs a windowed program that takes command strings over DDE and applies them to a list of
 * program groups. ProgmanMain loads the groups, creates the window and dispatches messages;
 * ProgmanProc hands each command block to execute, which has parse split it and run carry out the
 * commands in turn. The groups live in one shared State while the window exists, and changes to
 * groups that have a file are written to that file, with the files listed in PROGMAN.INI. The
 * functions at the end set the answering mode, expose the event log and start the program.
 */
#include "platform/progman/progman.h"

#include <cstring>

#include "platform/kernel/atoms.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/rewrite.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"
#include "platform/module/embedded.h"
#include "platform/module/registry.h"
#include "platform/user/dde.h"
#include "platform/user/layer.h"
#include "platform/user/user.h"

namespace win::progman {
namespace {

constexpr char kClass[] = "Progman";
constexpr char kIni[] = "PROGMAN.INI";
// Slots Group1 to Group40 of the [Groups] section are the ones read and written.
constexpr int kMaxGroups = 40;

struct State {
    Mode mode = Mode::normal;
    std::vector<std::string> log;
    LogObserver observer = nullptr;
    void* observer_context = nullptr;
    std::vector<Group> groups;
    // Index into groups that additem and replaceitem act on, -1 for none. Anything that removes a
    // group has to reset it, because later indices shift.
    int current = -1;
    // Nonzero from creation to WM_DESTROY; groups() uses it to choose between this list and the
    // files.
    HWND window = 0;
};
State& state() {
    static State s;
    return s;
}
void reset_state() { state() = State{}; }
ResetRegistration reset_registration(&reset_state);

void note(std::string line) {
    state().log.push_back(std::move(line));
    // The observer receives a reference into the log itself, which stays valid only until the log
    // is next changed.
    if (state().observer) state().observer(state().log.back(), state().observer_context);
}

// Case is ignored, so "Main" and "MAIN" name the same group, item or file.
bool same(const std::string& a, const std::string& b) { return a.size() == b.size() && lstrcmpi(a.c_str(), b.c_str()) == 0; }

std::string windows_dir() { return tree::windows_dir(); }
std::string ini_path() { return windows_dir() + "\\" + kIni; }

// ---- group files ----------------------------------------------------------------

std::string group_text(const Group& g) {
    // Lines end in CR LF and item fields are split by tabs. run refuses parameters with control
    // characters, so none of them can break a line or a field. The shown number is not written and
    // is 0 again after loading.
    std::string t = "KITGROUP 1\r\nName=" + g.name + "\r\n";
    for (const auto& i : g.items)
        t += "Item=" + i.name + "\t" + i.command + "\t" + i.icon + "\t" + std::to_string(i.index) + "\r\n";
    return t;
}

bool save_group(const Group& g) {
    // A group created without a file name exists in memory only, which counts as saved.
    if (g.file.empty()) return true;
    const auto r = dospath::resolve(g.file);
    return r.error == 0 && files::replace_host_file(r, group_text(g));
}

bool load_group(const std::string& file, Group& g) {
    const auto r = dospath::resolve(file);
    std::string text;
    if (r.error != 0 || !r.exists || !files::read_host_file(r.host, text)) return false;
    // The header must stand at the very first byte; up to here the caller's group is untouched.
    if (text.rfind("KITGROUP 1\r\n", 0) != 0) return false;
    g = Group{};
    g.file = file;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find("\r\n", at);
        // A last line without CR LF still counts; at then moves past the end and stops the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.rfind("Name=", 0) == 0) g.name = line.substr(5);
        if (line.rfind("Item=", 0) != 0) continue;
        Item item;
        std::string rest = line.substr(5);
        std::string* parts[] = {&item.name, &item.command, &item.icon};
        // Each pass cuts one field off the front and what is left after three is the index. A line
        // that ends early leaves the remaining fields empty and the index 0.
        for (std::string* p : parts) {
            const auto tab = rest.find('\t');
            *p = rest.substr(0, tab);
            rest = tab == std::string::npos ? "" : rest.substr(tab + 1);
        }
        item.index = std::atoi(rest.c_str());
        g.items.push_back(item);
    }
    // A file without a name line is refused, although g has been overwritten by then.
    return !g.name.empty();
}

std::vector<Group> load_groups() {
    std::vector<Group> out;
    const std::string ini = ini_path();
    // All slots are tried because deleting a group leaves a gap in the numbering. A listed file
    // that cannot be loaded is passed over and stays listed.
    for (int n = 1; n <= kMaxGroups; ++n) {
        char key[16], file[260] = {};
        std::snprintf(key, sizeof key, "Group%d", n);
        GetPrivateProfileString("Groups", key, "", file, sizeof file, ini.c_str());
        Group g;
        if (file[0] && load_group(file, g)) out.push_back(g);
    }
    return out;
}

void list_in_ini(const std::string& file, bool add) {
    const std::string ini = ini_path();
    int free_slot = 0;
    for (int n = 1; n <= kMaxGroups; ++n) {
        char key[16], value[260] = {};
        std::snprintf(key, sizeof key, "Group%d", n);
        GetPrivateProfileString("Groups", key, "", value, sizeof value, ini.c_str());
        if (value[0] && same(value, file)) {
            // A null value removes the key from the section.
            if (!add) WritePrivateProfileString("Groups", key, nullptr, ini.c_str());
            return;
        }
        // Only remembered, since the file may be listed further on: with Group1 free and the file
        // in Group2, adding must not list it twice.
        if (!value[0] && free_slot == 0) free_slot = n;
    }
    // With all 40 slots taken by other files, nothing is written.
    if (add && free_slot) {
        char key[16];
        std::snprintf(key, sizeof key, "Group%d", free_slot);
        WritePrivateProfileString("Groups", key, file.c_str(), ini.c_str());
    }
}

// Position of the first group with this name, or -1.
int find_group(const std::string& name) {
    auto& gs = state().groups;
    for (std::size_t i = 0; i < gs.size(); ++i)
        if (same(gs[i].name, name)) return static_cast<int>(i);
    return -1;
}

// ---- commands -----------------------------------------------------------------

struct Command {
    std::string name;
    std::vector<std::string> params;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "[cmd(a,b)][cmd2]..."; false for text that is not a command list.
bool parse(const std::string& text, std::vector<Command>& out) {
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && is_blank(text[i])) ++i;
    };
    for (;;) {
        skip();
        // The text may end only here, between commands, and must have held at least one.
        if (i == text.size()) return !out.empty();
        if (text[i] != '[') return false;
        ++i;
        Command c;
        while (i < text.size() && text[i] != '(' && text[i] != ']') c.name += text[i++];
        c.name = std::string(c.name.begin(), c.name.end());
        while (!c.name.empty() && is_blank(c.name.back())) c.name.pop_back();
        // Without parentheses the command has no parameters, but "()" yields one empty parameter,
        // which run can tell apart.
        if (i < text.size() && text[i] == '(') {
            ++i;
            for (;;) {
                skip();
                std::string p;
                // Quoted text is taken as it stands, blanks, ',' and ')' included, up to the next
                // quote; there is no way to write a quote inside it. Unquoted text loses its
                // trailing blanks.
                if (i < text.size() && text[i] == '"') {
                    ++i;
                    while (i < text.size() && text[i] != '"') p += text[i++];
                    if (i == text.size()) return false;
                    ++i;
                    skip();
                } else {
                    while (i < text.size() && text[i] != ',' && text[i] != ')') p += text[i++];
                    while (!p.empty() && is_blank(p.back())) p.pop_back();
                }
                c.params.push_back(p);
                if (i == text.size()) return false;
                if (text[i] == ',') {
                    ++i;
                    continue;
                }
                // Only ',' or ')' may follow a closing quote. [additem("A.EXE /x,y",Editor)] gives
                // the two parameters A.EXE /x,y and Editor.
                if (text[i] != ')') return false;
                ++i;
                break;
            }
        }
        skip();
        if (i == text.size() || text[i] != ']') return false;
        ++i;
        // On a later syntax error out still holds the commands read so far, so callers must not
        // use it when the result is false.
        out.push_back(std::move(c));
    }
}

bool has_control(const std::string& s) {
    // Read as unsigned so that accented characters from 0x80 up do not turn negative and pass for
    // control codes.
    for (unsigned char c : s)
        if (c < 0x20) return true;
    return false;
}

// A group file's full path in the Windows directory; empty when it lies elsewhere.
std::string group_file(const std::string& given) {
    if (given.empty() || has_control(given)) return {};
    // A bare name is placed in the Windows directory; a name with a backslash or colon is taken as
    // a path.
    std::string path = given.find_first_of("\\:") == std::string::npos ? windows_dir() + "\\" + given : given;
    const auto r = dospath::parse(path);
    if (r.error != 0) return {};
    const auto slash = r.dos.find_last_of('\\');
    const auto wr = dospath::parse(windows_dir());
    // The directory part must equal the Windows directory itself. If that is C:\WINDOWS,
    // C:\WINDOWS\SUB\A.GRP is refused because C:\WINDOWS\SUB differs.
    if (slash == std::string::npos || !same(r.dos.substr(0, slash), wr.dos)) return {};
    return r.dos;
}

bool run(const Command& c) {
    State& s = state();
    const auto& p = c.params;
    // Parameters end up in line- and tab-separated group files, where a control character would be
    // read back as structure.
    for (const auto& v : p)
        if (has_control(v)) return false;
    if (same(c.name, "creategroup")) {
        if (p.empty() || p[0].empty()) return false;
        std::string file;
        if (p.size() > 1) {
            file = group_file(p[1]);
            if (file.empty()) return false;
        }
        // A group that already exists just becomes the current one; its file and items stay as
        // they are.
        int g = find_group(p[0]);
        if (g < 0) {
            Group fresh;
            // A file that already holds a group of this name is adopted with its items. Otherwise
            // a new, empty group is written over it.
            if (!file.empty() && load_group(file, fresh) && same(fresh.name, p[0])) {
                s.groups.push_back(fresh);
            } else {
                fresh = Group{};
                fresh.name = p[0];
                fresh.file = file;
                s.groups.push_back(fresh);
                // If the file cannot be written, the group is taken back out so that memory does
                // not show a group the client was told failed.
                if (!save_group(fresh)) {
                    s.groups.pop_back();
                    return false;
                }
            }
            g = static_cast<int>(s.groups.size() - 1);
            if (!file.empty()) list_in_ini(file, true);
        }
        s.current = g;
        return true;
    }
    if (same(c.name, "deletegroup")) {
        const int g = p.empty() ? -1 : find_group(p[0]);
        if (g < 0) return false;
        const std::string file = s.groups[static_cast<std::size_t>(g)].file;
        if (!file.empty()) {
            dos::delete_file(file.c_str());
            list_in_ini(file, false);
        }
        s.groups.erase(s.groups.begin() + g);
        // Indices after the erased group have moved down, so additem is refused until creategroup
        // or showgroup picks a group again.
        s.current = -1;
        return true;
    }
    if (same(c.name, "showgroup")) {
        const int g = p.empty() ? -1 : find_group(p[0]);
        if (g < 0) return false;
        // Without a second parameter the number is 1.
        s.groups[static_cast<std::size_t>(g)].shown = p.size() > 1 ? std::atoi(p[1].c_str()) : 1;
        s.current = g;
        return true;
    }
    if (same(c.name, "additem") || same(c.name, "replaceitem")) {
        if (s.current < 0 || p.empty()) return false;
        Group& g = s.groups[static_cast<std::size_t>(s.current)];
        if (same(c.name, "replaceitem")) {
            // Removes all items of that name and adds nothing; the client supplies the replacement
            // with a later additem. Finding no such item is not a failure.
            std::erase_if(g.items, [&](const Item& i) { return same(i.name, p[0]); });
            return save_group(g);
        }
        Item item;
        item.command = p[0];
        item.name = p.size() > 1 ? p[1] : std::string();
        item.icon = p.size() > 2 ? p[2] : std::string();
        item.index = p.size() > 3 ? std::atoi(p[3].c_str()) : 0;
        // Items are not checked for duplicates, so adding the same name twice gives two items.
        g.items.push_back(item);
        return save_group(g);
    }
    if (same(c.name, "exitprogman")) return true;  // the shell stays
    return false;
}

WORD execute(HGLOBAL block) {
    const char* text = static_cast<const char*>(GlobalLock(block));
    if (text == nullptr) return 0;
    // The length is bounded by the block's size because the sender's text may lack a terminating
    // NUL.
    const std::string command(text, strnlen(text, GlobalSize(block)));
    GlobalUnlock(block);
    // Logged before the mode is looked at, so refused commands appear in the log too.
    note("execute " + command);
    if (state().mode == Mode::refusing) return 0;
    std::vector<Command> list;
    // The whole text has to parse before its first command runs.
    if (!parse(command, list)) return 0;
    // Stops at the first command that fails, without undoing the earlier ones:
    // [creategroup(Tools)][nosuch] answers 0 but leaves Tools in place.
    for (const auto& c : list)
        if (!run(c)) return 0;
    return DDE_FACK;
}

bool is_progman(ATOM a) {
    // In WM_DDE_INITIATE a null atom asks for any application or topic.
    if (a == 0) return true;
    char name[32] = {};
    GlobalGetAtomName(a, name, sizeof name);
    return lstrcmpi(name, "PROGMAN") == 0;
}

LRESULT ProgmanProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_DDE_INITIATE: {
            const HWND client = static_cast<HWND>(wp);
            if (client == hwnd || !is_progman(LOWORD(lp)) || !is_progman(HIWORD(lp))) return 0;
            const ATOM app = GlobalAddAtom("PROGMAN"), topic = GlobalAddAtom("PROGMAN");
            // Sent rather than posted, as DDE expects: the client learns of this window before its
            // own WM_DDE_INITIATE call returns. The atoms added above pass to the client with the
            // message.
            SendMessage(client, WM_DDE_ACK, static_cast<WPARAM>(hwnd), MAKELPARAM(app, topic));
            return 0;
        }
        case WM_DDE_EXECUTE: {
            const HWND client = static_cast<HWND>(wp);
            const auto block = static_cast<HGLOBAL>(HIWORD(lp));
            const WORD status = execute(block);
            // Mute mode drops only the answer; the commands have already been carried out.
            if (state().mode == Mode::mute) return 0;
            note("ack " + std::string(status ? "8000" : "0000"));
            // Status goes in the low word and the block's handle in the high word, so that the
            // client can match the answer to its command and release the block.
            PostMessage(client, WM_DDE_ACK, static_cast<WPARAM>(hwnd), MAKELPARAM(status, block));
            return 0;
        }
        case WM_DDE_TERMINATE:
            note("terminate");
            PostMessage(static_cast<HWND>(wp), WM_DDE_TERMINATE, static_cast<WPARAM>(hwnd), 0);
            return 0;
        case WM_ENABLE: note(std::string("enable ") + (wp ? "1" : "0")); return 0;
        case WM_SIZE: note("size " + std::to_string(wp)); return 0;
        case WM_DESTROY:
            // From here on groups() reads the files again, and the quit message ends the loop in
            // ProgmanMain.
            state().window = 0;
            PostQuitMessage(0);
            return 0;
        default: return DefWindowProc(hwnd, msg, wp, lp);
    }
}

INT16 ProgmanMain(HINSTANCE instance, HINSTANCE previous, LPSTR, INT16 show) {
    // A window class is shared by the instances of a 16-bit program, so only the first one
    // registers it.
    if (!previous) {
        WNDCLASS wc{};
        wc.lpfnWndProc = &ProgmanProc;
        wc.hInstance = instance;
        wc.lpszClassName = kClass;
        if (!RegisterClass(&wc)) return 1;
    }
    // Loaded before the window exists, because from then on groups() reports this list and
    // commands may arrive.
    state().groups = load_groups();
    state().current = -1;
    const HWND hwnd = CreateWindow(kClass, "Program Manager", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, instance, nullptr);
    if (!hwnd) return 1;
    state().window = hwnd;
    ShowWindow(hwnd, show);
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return static_cast<INT16>(m.wParam);
}

const module::CodeDescriptor kCode{.link = "PROGMAN", .kind = module::CodeKind::Program, .win_main = &ProgmanMain};
module::CodeRegistration registration(kCode);

}  // namespace

void set_mode(Mode mode) { state().mode = mode; }
const std::vector<std::string>& log() { return state().log; }
void clear_log() { state().log.clear(); }
void set_log_observer(LogObserver observer, void* context) {
    state().observer = observer;
    state().observer_context = context;
}

std::vector<Group> groups() { return state().window ? state().groups : load_groups(); }

bool start() {
    const std::string cmd = windows_dir() + "\\PROGMAN.EXE";
    const auto r = dospath::resolve(cmd);
    const char* variant = tree::flavour() == WindowsFlavour::Win95 ? "win95" : "win31";
    // An existing PROGMAN.EXE is left alone; the embedded one is written only when none is found.
    if (!(r.error == 0 && r.exists) && !module::install_embedded("PROGMAN.EXE", windows_dir(), variant)) return false;
    // WinExec reports errors as values below 32.
    if (WinExec(cmd.c_str(), SW_SHOWNORMAL) < 32) return false;
    user::Pump();
    return FindWindow(kClass, nullptr) != 0;
}

}  // namespace win::progman
