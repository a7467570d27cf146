// The scripted user: script steps, prompts (message boxes, file names, dialogs
// by id) with their modal loop, failures and the session dump.
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/reset.h"
#include "platform/user/internal.h"

namespace win::user::detail {

namespace {

// One scripted action in a flat record: kind selects which fields count, and the rest keep their
// defaults. A reply step acts on nothing itself; it describes the prompt it expects and carries
// the answer to give.
struct Step {
    enum Kind { advance, post, send, call, key, cursor, reply } kind = advance;
    DWORD ms = 0;
    HWND hwnd = 0;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    std::function<void()> fn;
    std::string what;
    INT vk = 0;
    bool down = false;
    INT x = 0, y = 0;
    PromptKind pkind = PromptKind::message_box;
    Match text, caption;
    // When unset, a box of whatever style is accepted. When set, the whole value must be equal,
    // icon and default-button bits included.
    std::optional<UINT> style;
    INT id = 0;
    INT answer = 0;
    std::string answer_text;
};

// A prompt whose AskUser call has not returned yet. It holds an index into the log and not a
// pointer, because the log can reallocate when another prompt is raised meanwhile.
struct OpenPrompt {
    long index;
    bool answered = false;
};

// All state of the scripted session. Log entries are only appended until ResetPrompts replaces the
// whole state, so an index into the log stays valid for as long as a prompt is up.
struct PromptState {
    std::vector<Step> script;
    std::size_t next = 0;  // steps done
    std::vector<PromptRecord> log;
    // Newest at the back. Searches for the prompt to answer or to blame run from the back, so a
    // box raised on top of another comes first.
    std::vector<OpenPrompt> open;
    std::vector<BeepRecord> beeps;
    std::vector<HelpRecord> help;
    std::vector<std::string> failures;
    FailureHandler handler;
    // Stays set after TakeFailures has emptied the failures list; ResetPrompts clears it.
    bool failed = false;
    // While set, the script stops and, outside terminal mode, new prompts are answered at once
    // without a modal loop.
    bool winding = false;
    long wind_calls = 0;
    // How often each box came back while the session winds down.
    std::map<std::string, int> wind_repeats;
    AnswerMode mode = AnswerMode::scripted;
    std::uint64_t events = 0;  // EventNumber's sequence
};

// Built on first use, so code that runs during static initialization can reach it whatever the
// order of the source files.
PromptState& PS() {
    static PromptState p;
    return p;
}

const char* answer_name(INT a) {
    switch (a) {
        case IDOK: return "IDOK";
        case IDCANCEL: return "IDCANCEL";
        case IDABORT: return "IDABORT";
        case IDRETRY: return "IDRETRY";
        case IDIGNORE: return "IDIGNORE";
        case IDYES: return "IDYES";
        case IDNO: return "IDNO";
        default: return "?";
    }
}

// Only the type bits of the style decide; icon and default-button bits are masked off. The order
// matters, since default_button and the terminal menu index into it. An unknown type counts as a
// plain OK box.
std::vector<INT> buttons(UINT style) {
    switch (style & MB_TYPEMASK) {
        case MB_OK: return {IDOK};
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

bool offers(UINT style, INT answer) {
    for (INT b : buttons(style))
        if (b == answer) return true;
    return false;
}

// The default-button bits, shifted down by 8, form a zero-based index: MB_YESNO | MB_DEFBUTTON2
// gives 0x0100 >> 8 = 1, so IDNO. An index past the last button, such as MB_DEFBUTTON3 on a Yes/No
// box, falls back to the first one.
INT default_button(UINT style) {
    auto b = buttons(style);
    std::size_t i = (style & MB_DEFMASK) >> 8;
    return i < b.size() ? b[i] : b.front();
}

// The answer that ends a prompt nobody answered: the way out where there is one.
INT way_out(const PromptRecord& r) {
    if (r.kind != PromptKind::message_box) return IDCANCEL;
    // First match wins: a Yes/No/Cancel box gives IDCANCEL, Yes/No gives IDNO, Abort/Retry/Ignore
    // gives IDABORT, and a plain OK box gives IDOK.
    for (INT pref : {IDCANCEL, IDNO, IDABORT, IDOK})
        if (offers(r.style, pref)) return pref;
    return IDOK;
}

// The answer of a message box that comes back for the n-th time while the
// session winds down: its buttons in turn, the way out first. A program
// that asks again until it hears the other answer ("Cancel" - "Do you
// really want to cancel?" No - "Cancel" ...) would spin for ever on the
// one way out; dialogs keep their Cancel.
INT way_out_again(const PromptRecord& r, int n) {
    if (r.kind != PromptKind::message_box || n == 0) return way_out(r);
    // For a Yes/No/Cancel box the order becomes Cancel, Yes, No, so n = 1 answers Yes, n = 2 No,
    // and n = 3 wraps round to Cancel.
    std::vector<INT> order{way_out(r)};
    for (INT b : buttons(r.style))
        if (b != order.front()) order.push_back(b);
    return order[static_cast<std::size_t>(n) % order.size()];
}

// Makes program text readable on one line of a report: a line feed turns into \x0A, while quotes
// and backslashes get a backslash. The loop variable is unsigned so that bytes from 0x80 up are
// not taken for negative control characters; they pass through unchanged.
std::string quote_bytes(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

const char* kind_name(PromptKind k) {
    switch (k) {
        case PromptKind::message_box: return "MessageBox";
        case PromptKind::file_name: return "file name prompt";
        case PromptKind::dialog: return "dialog";
    }
    return "?";
}

std::string describe_prompt(const PromptRecord& r) {
    char buf[96];
    std::string out = kind_name(r.kind);
    if (r.kind == PromptKind::dialog) out += " id " + std::to_string(r.id);
    std::snprintf(buf, sizeof buf, " owner 0x%04X style 0x%04X", r.owner, r.style);
    out += buf;
    out += " caption " + quote_bytes(r.caption) + " text " + quote_bytes(r.text);
    return out;
}

std::string describe_step(const Step& s) {
    char buf[160];
    switch (s.kind) {
        case Step::advance: return "advance the clock " + std::to_string(s.ms) + " ms";
        case Step::post:
        case Step::send:
            std::snprintf(buf, sizeof buf, "%s message 0x%04X to 0x%04X", s.kind == Step::post ? "post" : "send", s.msg, s.hwnd);
            return buf;
        case Step::call: return "call " + s.what;
        case Step::key: return std::string("key 0x") + std::to_string(s.vk) + (s.down ? " down" : " up");
        case Step::cursor: return "cursor to " + std::to_string(s.x) + "," + std::to_string(s.y);
        case Step::reply: {
            std::string out = std::string("answer a ") + kind_name(s.pkind);
            if (s.pkind == PromptKind::dialog) out += " id " + std::to_string(s.id);
            if (s.pkind == PromptKind::message_box) {
                if (s.text.kind != Match::any) out += " text " + quote_bytes(s.text.text);
                if (s.caption.kind != Match::any) out += " caption " + quote_bytes(s.caption.text);
            }
            return out + " with " + answer_name(s.answer);
        }
    }
    return "?";
}

// Tells whether a reply step may answer this prompt, and fills why only when it returns false. The
// kind is compared first because the later checks depend on it. A file name prompt is matched by
// kind alone, a dialog also by its id.
bool step_fits(const Step& s, const PromptRecord& r, std::string* why) {
    if (s.pkind != r.kind) {
        *why = "the script expects a " + std::string(kind_name(s.pkind));
        return false;
    }
    if (r.kind == PromptKind::message_box) {
        if (!s.text.matches(r.text)) {
            *why = "the text differs from the script's " + quote_bytes(s.text.text);
            return false;
        }
        if (!s.caption.matches(r.caption)) {
            *why = "the caption differs from the script's " + quote_bytes(s.caption.text);
            return false;
        }
        if (s.style && *s.style != r.style) {
            char b[64];
            std::snprintf(b, sizeof b, "the style differs from the script's 0x%04X", *s.style);
            *why = b;
            return false;
        }
        // An answer without a button on the box counts as a mismatch, so a script cannot reply
        // IDYES to an OK/Cancel box.
        if (!offers(r.style, s.answer)) {
            *why = std::string("the box does not offer the script's answer ") + answer_name(s.answer);
            return false;
        }
    }
    if (r.kind == PromptKind::dialog && s.id != r.id) {
        *why = "the script expects dialog id " + std::to_string(s.id);
        return false;
    }
    return true;
}

// Records the answer but does not close the prompt. The modal loop in AskUser notices the answered
// flag through PromptAnswered, takes the entry off the open list and returns the answer to the
// program.
void answer_prompt(long index, INT answer, const std::string& text, bool scripted) {
    auto& p = PS();
    for (auto& op : p.open)
        if (op.index == index) op.answered = true;
    PromptRecord& r = p.log[static_cast<std::size_t>(index)];
    r.answer = answer;
    r.answer_text = text;
    r.scripted = scripted;
}

// Puts the message on the input queue of the task that owns the window, stamped with the current
// clock and cursor. Input for a window that is gone or has no task is dropped.
void post_input(HWND target, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = FindWnd(target);
    if (!w || !w->task) return;
    QueuedMessage q{target, msg, wp, lp, Now(), CoreCursor(), Face::win16};
    w->task->input.push_back(q);
}

INT ask_terminal(PromptRecord& r) {
    std::cerr << "\n[" << r.caption << "] " << r.text << "\n";
    if (r.kind == PromptKind::file_name) {
        std::cerr << "File name (empty to cancel): " << std::flush;
        std::string line;
        // End of input counts as a cancel, just like an empty line.
        if (!std::getline(std::cin, line) || line.empty()) return IDCANCEL;
        r.answer_text = line;
        return IDOK;
    }
    std::vector<INT> b = r.kind == PromptKind::message_box ? buttons(r.style) : std::vector<INT>{IDOK, IDCANCEL};
    for (;;) {
        // The labels are the constant names without their first two letters, so IDRETRY shows as
        // RETRY. Each value in b has a name in answer_name that begins with ID, which the substr
        // relies on.
        for (std::size_t i = 0; i < b.size(); ++i) std::cerr << "  " << (i + 1) << ") " << std::string(answer_name(b[i])).substr(2);
        std::cerr << "\nChoice: " << std::flush;
        std::string line;
        // At end of input no later read could succeed, so the loop has to leave here with the way
        // out instead of asking again.
        if (!std::getline(std::cin, line)) return way_out(r);
        if (line.empty()) return r.kind == PromptKind::message_box ? default_button(r.style) : IDOK;
        // Text that is not a number parses as 0, which is outside 1..size and repeats the
        // question.
        unsigned long k = std::strtoul(line.c_str(), nullptr, 10);
        if (k >= 1 && k <= b.size()) return b[k - 1];
    }
}

}  // namespace

// Runs the next script step. Each action step is counted as done before it is carried out, because
// the action can run window code that raises a prompt and comes back here for the following step;
// counting afterwards would run the same step twice. Returns none when the script is used up and
// failed when the session winds down or a reply does not fit.
StepResult RunIdleStep() {
    auto& p = PS();
    if (p.winding) return StepResult::failed;
    if (p.next >= p.script.size()) return StepResult::none;
    Step& s = p.script[p.next];
    switch (s.kind) {
        case Step::advance: ++p.next; AdvanceClock(s.ms); break;
        case Step::post: ++p.next; PostMessage(s.hwnd, s.msg, s.wp, s.lp); break;
        case Step::send: ++p.next; SendMessage(s.hwnd, s.msg, s.wp, s.lp); break;
        case Step::call: {
            ++p.next;
            // Copied out of the step because the function may add steps or clear the script, which
            // would move or destroy the step while it is running.
            auto fn = s.fn;
            if (fn) fn();
            break;
        }
        case Step::key: {
            ++p.next;
            user::SetKeyDown(s.vk, s.down);
            // Keys go to the focus window, or to the active window when nothing has the focus.
            HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
            // The low word of lParam is a repeat count of 1. A key-up also sets the top two bits,
            // which mark the key as previously down and now being released.
            post_input(target, s.down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(s.vk), s.down ? 1 : static_cast<LPARAM>(0xC0000001u));
            break;
        }
        case Step::cursor: ++p.next; SetCursorPos(s.x, s.y); break;
        case Step::reply: {
            long top = -1;
            // The newest unanswered prompt is the one on top. One that is already answered may
            // still be listed because its AskUser loop has not run again yet, so it is skipped.
            for (auto it = p.open.rbegin(); it != p.open.rend(); ++it)
                if (!it->answered) {
                    top = it->index;
                    break;
                }
            if (top < 0) {
                ReportFailure("every task waits, and the script's next step (" + describe_step(s) +
                              ") answers a prompt, but none is open");
                return StepResult::failed;
            }
            const PromptRecord& r = p.log[static_cast<std::size_t>(top)];
            std::string why;
            if (!step_fits(s, r, &why)) {
                // The mismatched step is used up before the report is made, so the dump counts it
                // as done and names the one after it as next.
                ++p.next;
                ReportFailure("unexpected " + describe_prompt(r) + ": " + why);
                return StepResult::failed;
            }
            ++p.next;
            answer_prompt(top, s.answer, s.answer_text, true);
            break;
        }
    }
    return StepResult::ran;
}

// Makes the step just taken run again at the next idle turn. The guard matters when that step
// cleared the script, which leaves next at 0.
void ScriptRepeatStep() {
    auto& p = PS();
    if (p.next > 0) --p.next;
}

bool PromptAnswered(long index) {
    for (auto& op : PS().open)
        if (op.index == index) return op.answered;
    return true;  // no longer open
}

// Called for a session that has nothing left to run. An unanswered prompt is the likelier cause,
// so the newest one is named; the caller's description of the wait is used only when there is
// none.
void ReportIdle(const char* where) {
    auto& p = PS();
    for (auto it = p.open.rbegin(); it != p.open.rend(); ++it)
        if (!it->answered) {
            ReportFailure("unexpected " + describe_prompt(p.log[static_cast<std::size_t>(it->index)]) +
                          ": the script has no answer for it");
            return;
        }
    ReportFailure(std::string(where) + ", and the script has no step left");
}

// The count covers the whole session and goes back to zero only in ResetPrompts. The call after
// the two-millionth prints the dump and aborts the process.
void WindDownBackstop() {
    auto& p = PS();
    // Code that ignores WM_QUIT and the way-out answers would spin here for ever.
    if (++p.wind_calls > 2000000) {
        std::fputs("USER: the session keeps looping after a failure; stopping.\n", stderr);
        std::fputs(DumpSession().c_str(), stderr);
        std::abort();
    }
}

// Starts a fresh session: script, logs, failures, counters and the event sequence all go. The
// failure handler survives, and so does terminal mode, while lenient mode falls back to scripted.
void ResetPrompts() {
    auto& p = PS();
    FailureHandler h = std::move(p.handler);
    AnswerMode mode = p.mode;
    p = PromptState{};
    p.handler = std::move(h);
    p.mode = mode == AnswerMode::terminal ? mode : AnswerMode::scripted;
}

const std::vector<PromptRecord>& PromptLog() { return PS().log; }

void SetWinding(bool on) { PS().winding = on; }

namespace {
// A failure that the test did not take (an unexpected box, a loop that would
// wait for ever, ...) fails the test.
std::string failures_check() {
    // Reading the failures also empties the list, so each is reported once. Those already fetched
    // with TakeFailures do not show up here.
    std::string out;
    for (const std::string& f : PS().failures) out += "USER: " + f + "\n";
    PS().failures.clear();
    return out;
}
EndCheckRegistration end_check(&failures_check);
}  // namespace

}  // namespace win::user::detail

namespace win::user {

using namespace detail;

bool Match::matches(const std::string& s) const {
    switch (kind) {
        case any: return true;
        case exact: return s == text;
        case glob: {
            // Iterative glob with backtracking to the last '*'.
            std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
            while (t < s.size()) {
                if (p < text.size() && (text[p] == '?' || text[p] == s[t])) {
                    ++p, ++t;
                } else if (p < text.size() && text[p] == '*') {
                    // Remembers where the star stands and how far the subject had been read, and
                    // first lets the star match nothing.
                    star = p++;
                    mark = t;
                } else if (star != std::string::npos) {
                    // Mismatch after a star: let the star swallow one more character and retry.
                    // With pattern *ab and subject aab, the first a matches, then b fails against
                    // the second a; the pattern returns to its a, the subject to position 1, and
                    // ab fits.
                    p = star + 1;
                    t = ++mark;
                } else {
                    return false;
                }
            }
            while (p < text.size() && text[p] == '*') ++p;
            // Stars left over at the end match nothing, so they are skipped above; another
            // leftover pattern character means no match.
            return p == text.size();
        }
    }
    return false;
}

void SetFailureHandler(FailureHandler handler) { PS().handler = std::move(handler); }

// Stores the failure together with a dump, then puts the session into its winding-down state. The
// dump is taken first so that it shows the state at the failure, and the flags are set before the
// handler runs, so a prompt raised from the handler no longer waits for the script. Without a
// handler the report goes to stderr.
void ReportFailure(const std::string& what) {
    auto& p = PS();
    std::string report = what + "\n" + DumpSession();
    p.failures.push_back(report);
    p.failed = true;
    p.winding = true;
    if (p.handler) p.handler(report);
    else std::fprintf(stderr, "USER failure: %s\n", report.c_str());
}

std::vector<std::string> TakeFailures() {
    auto out = std::move(PS().failures);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. The failed and
    // winding flags stay as they are.
    PS().failures.clear();
    return out;
}

bool Failed() { return PS().failed; }

std::string QuoteText(const std::string& bytes) { return quote_bytes(bytes); }
bool WindingDown() { return PS().winding; }

std::string DumpSession() {
    auto& p = PS();
    std::string out = "---- session dump (clock " + std::to_string(Now()) + " ms) ----\nTop-level windows:\n";
    char buf[256];
    std::vector<HWND> top = TopLevelWindows();
    if (top.empty()) out += "  (none)\n";
    // A std::function because the lambda calls itself for the children. The shared buffer is
    // appended to the output before the recursion overwrites it.
    std::function<void(HWND, int)> child = [&](HWND h, int depth) {
        Window* w = FindWnd(h);
        if (!w) return;
        std::snprintf(buf, sizeof buf, "%*sid %u hwnd 0x%04X class %s text %s style 0x%08X%s%s\n", depth * 2, "", w->id, h,
                      quote_bytes(w->cls->name).c_str(), quote_bytes(w->text).c_str(), w->style,
                      (w->style & WS_VISIBLE) ? "" : " hidden", (w->style & WS_DISABLED) ? " disabled" : "");
        out += buf;
        for (HWND c : w->children) child(c, depth + 1);
    };
    for (HWND h : top) {
        Window* w = FindWnd(h);
        if (!w) continue;
        std::snprintf(buf, sizeof buf, "  hwnd 0x%04X class %s title %s style 0x%08X task 0x%04X (%s)%s%s\n", h,
                      quote_bytes(w->cls->name).c_str(), quote_bytes(w->text).c_str(), w->style, w->task ? w->task->htask : 0,
                      w->task ? w->task->module.c_str() : "?", (w->style & WS_VISIBLE) ? "" : " hidden",
                      (w->style & WS_DISABLED) ? " disabled" : "");
        out += buf;
        for (HWND c : w->children) child(c, 2);
    }
    out += "Tasks:\n";
    for (Task* t : LiveTasks()) {
        std::snprintf(buf, sizeof buf, "  task 0x%04X %s instance 0x%04X cmd %s\n", t->htask, t->module.c_str(), t->instance,
                      quote_bytes(t->cmd_line).c_str());
        out += buf;
        out += DescribeQueue(t);
    }
    out += "Prompts so far:\n";
    if (p.log.empty()) out += "  (none)\n";
    for (std::size_t i = 0; i < p.log.size(); ++i) {
        const PromptRecord& r = p.log[i];
        bool open = false;
        for (auto& op : p.open)
            if (op.index == static_cast<long>(i) && !op.answered) open = true;
        // Prompts are numbered from 1 here, while the log index starts at 0. A prompt that has its
        // answer but is still on the open list is shown with that answer.
        out += "  #" + std::to_string(i + 1) + " " + describe_prompt(r) + " -> " +
               (open ? std::string("open, unanswered") : std::string(answer_name(r.answer)) + (r.scripted ? "" : " (not scripted)")) +
               "\n";
    }
    out += "Script: " + std::to_string(p.next) + " of " + std::to_string(p.script.size()) + " steps done";
    if (p.next < p.script.size()) out += "; next: " + describe_step(p.script[p.next]);
    out += "\n";
    return out;
}

// Logs the prompt, then gets its answer in one of four ways: at once while winding down, from the
// terminal, by default in lenient mode, or from the script through a modal loop. An answer of 0 in
// the record means none yet. Records are looked up by index again after window code has run, since
// nested prompts can reallocate the log.
INT AskUser(PromptKind kind, HWND owner, const std::string& text, const std::string& caption, UINT style, INT id,
            std::string* answer_text) {
    auto& p = PS();
    PromptRecord rec;
    rec.kind = kind;
    rec.owner = owner;
    rec.text = text;
    rec.caption = caption;
    rec.style = style;
    rec.id = id;
    // Prompts and help calls draw from the same sequence, so their numbers show which came first.
    rec.seq = EventNumber();
    long index = static_cast<long>(p.log.size());
    p.log.push_back(rec);
    auto finish = [&](INT answer) {
        PromptRecord& r = PS().log[static_cast<std::size_t>(index)];
        // Keeps an answer that the record already holds and fills in the given one only when there
        // is none.
        if (r.answer == 0) r.answer = answer;
        if (answer_text) *answer_text = r.answer_text;
        return r.answer;
    };
    if (p.mode != AnswerMode::terminal && p.winding) {
        WindDownBackstop();
        const std::string key = std::to_string(static_cast<int>(kind)) + '\n' + rec.caption + '\n' + rec.text + '\n' +
                                std::to_string(style) + '\n' + std::to_string(id);
        // The post-increment passes 0 for the first appearance, which gives the plain way out.
        // Later appearances with the same kind, caption, text, style and id move through the other
        // buttons.
        return finish(way_out_again(rec, p.wind_repeats[key]++));
    }
    // The box is the active window while it is up; when it goes, the
    // activation goes back as after a modal dialog, and the window that gets
    // it puts its focus back.
    const HWND was_active = DeactivateForBox();
    auto reactivate = [&](INT answer) {
        ActivateAfterModal(owner, was_active);
        return answer;
    };
    // (The deactivation ran the window's own code: the log may have grown.)
    if (p.mode == AnswerMode::terminal) return reactivate(finish(ask_terminal(p.log[static_cast<std::size_t>(index)])));
    // Lenient mode still honours a reply that is next in the script. With another kind of step
    // next, or none, a message box takes its default button and other prompts are cancelled,
    // without a modal loop.
    bool scripted_next = p.next < p.script.size() && p.script[p.next].kind == Step::reply;
    if (p.mode == AnswerMode::lenient && !scripted_next)
        return reactivate(finish(kind == PromptKind::message_box ? default_button(style) : IDCANCEL));

    // The owner stays disabled while the prompt is up.
    bool disabled_owner = false;
    // An owner that was disabled beforehand is left alone, so that it is not enabled by mistake
    // when the prompt closes.
    if (owner && IsWindow(owner) && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled_owner = true;
    }
    p.open.push_back(OpenPrompt{index});
    // The modal loop: the task's messages go on being dispatched until the answer comes.
    for (;;) {
        if (PromptAnswered(index)) break;
        MSG m;
        if (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            if (m.message == WM_QUIT) {
                // While winding down the quit message is simply dropped. Otherwise it is posted
                // again, since PeekMessage has removed it and the caller's loop would not see it.
                // In both cases the prompt ends without an answer and gets the way out below.
                if (WindingDown()) break;
                PostQuitMessage(static_cast<INT>(m.wParam));  // left for the caller's own loop
                break;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        // Reached only when the queue has nothing to dispatch. A false result ends the prompt even
        // though it has no answer.
        if (!WaitForWork(0, 0, 0, index)) break;
    }
    auto& ps = PS();
    bool answered = false;
    // Looked up by index and not popped from the back, so removal does not depend on the prompts
    // closing in the reverse order of opening.
    for (auto it = ps.open.begin(); it != ps.open.end(); ++it)
        if (it->index == index) {
            answered = it->answered;
            ps.open.erase(it);
            break;
        }
    (void)answered;
    // The owner may have been destroyed by a message dispatched in the loop, hence the second
    // IsWindow. It is enabled before the activation is handed back, so that it can take input
    // again by then.
    if (disabled_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    PromptRecord& r = ps.log[static_cast<std::size_t>(index)];
    if (r.answer == 0) r.answer = way_out(r);
    if (answer_text) *answer_text = r.answer_text;
    return reactivate(r.answer);
}

const std::vector<PromptRecord>& Prompts() { return PS().log; }
// The first number handed out is 1.
std::uint64_t EventNumber() { return ++PS().events; }
const std::vector<BeepRecord>& Beeps() { return PS().beeps; }
const std::vector<HelpRecord>& HelpCalls() { return PS().help; }

void SetAnswerMode(AnswerMode mode) { PS().mode = mode; }

namespace {
void push(Step s) { PS().script.push_back(std::move(s)); }
}  // namespace

void ScriptAdvance(DWORD ms) {
    Step s;
    s.kind = Step::advance;
    s.ms = ms;
    push(std::move(s));
}

void ScriptPost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Step s;
    s.kind = Step::post;
    s.hwnd = hwnd, s.msg = msg, s.wp = wParam, s.lp = lParam;
    push(std::move(s));
}

void ScriptSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Step s;
    s.kind = Step::send;
    s.hwnd = hwnd, s.msg = msg, s.wp = wParam, s.lp = lParam;
    push(std::move(s));
}

// The text in what serves only to name the step in reports; a step with an empty function is
// counted as done and does nothing.
void ScriptCall(std::string what, std::function<void()> fn) {
    Step s;
    s.kind = Step::call;
    s.what = std::move(what);
    s.fn = std::move(fn);
    push(std::move(s));
}

void ScriptKey(INT vk, bool down) {
    Step s;
    s.kind = Step::key;
    s.vk = vk;
    s.down = down;
    push(std::move(s));
}

void ScriptCursor(INT x, INT y) {
    Step s;
    s.kind = Step::cursor;
    s.x = x, s.y = y;
    push(std::move(s));
}

void ExpectBox(Match text, Match caption, INT answer) {
    Step s;
    s.kind = Step::reply;
    s.pkind = PromptKind::message_box;
    s.text = std::move(text);
    s.caption = std::move(caption);
    s.answer = answer;
    push(std::move(s));
}

void ExpectBox(Match text, Match caption, UINT style, INT answer) {
    ExpectBox(std::move(text), std::move(caption), answer);
    // Relies on the other overload having just appended its step, so the last one in the script is
    // the box to restrict.
    PS().script.back().style = style;
}

void ExpectPrompt(PromptKind kind, INT id, INT answer, std::string answer_text) {
    Step s;
    s.kind = Step::reply;
    s.pkind = kind;
    s.id = id;
    s.answer = answer;
    s.answer_text = std::move(answer_text);
    push(std::move(s));
}

// The subtraction cannot wrap: next advances only while it is below the script size, and
// ClearScript resets both together.
std::size_t ScriptStepsLeft() { return PS().script.size() - PS().next; }

// May be called from a scripted function: its step was counted before it ran, so nothing advances
// next past the emptied script afterwards.
void ClearScript() {
    PS().script.clear();
    PS().next = 0;
}

void RunScript() {
    RunScriptWhile([] { return true; });
}

// Pumps before the first step and again after each one, so go_on judges the state that the
// previous step led to. It stops on a failure, at the end of the script, or when go_on returns
// false, leaving the remaining steps for a later call.
void RunScriptWhile(const std::function<bool()>& go_on) {
    Pump();
    while (!WindingDown() && ScriptStepsLeft() > 0 && go_on()) {
        if (RunIdleStep() != StepResult::ran) break;
        Pump();
    }
}

}  // namespace win::user

namespace win {

INT MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // A null caption becomes "Error", the title Windows gives such a box; null text becomes empty.
    return user::AskUser(user::PromptKind::message_box, owner, text ? text : "", caption ? caption : "Error", type, 0, nullptr);
}

void MessageBeep(UINT type) { user::detail::PS().beeps.push_back({type}); }

// Starts no help viewer: the call is recorded for HelpCalls and reported as successful. What data
// points to is copied into the record for the commands handled below, since only its address is
// kept otherwise.
BOOL WinHelp(HWND hwnd, LPCSTR file, UINT cmd, std::uintptr_t data) {
    user::HelpRecord r{hwnd, file ? file : "", cmd, data, {}, user::EventNumber(), {}};
    // The keyword commands pass text that need not outlive the call.
    if ((cmd == 0x0101 || cmd == 0x0102 || cmd == 0x0105) && data) r.key = reinterpret_cast<const char*>(data);
    if ((cmd == HELP_CONTEXTMENU || cmd == HELP_WM_HELP) && data) {
        // The array is flat, two values to a pair: 10, 100, 11, 101, 0, 0 is recorded as (10, 100)
        // and (11, 101).
        const DWORD* ids = reinterpret_cast<const DWORD*>(data);
        // Pairs of control id and help id, up to (0, 0); bounded against a missing end.
        for (int i = 0; i < 4096; ++i, ids += 2) {
            if (ids[0] == 0 && ids[1] == 0) break;
            r.ids.emplace_back(ids[0], ids[1]);
        }
    }
    user::detail::PS().help.push_back(std::move(r));
    return TRUE;
}

}  // namespace win
