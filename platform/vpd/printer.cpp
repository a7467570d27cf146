// The printer behind each parallel port: its condition and status lines, the
// PJL and PCL it understands, and the replies it puts on the back channel.
#include <algorithm>
#include <cstring>

#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/reset.h"
#include "platform/parport/parport.h"
#include "platform/spooler/spooler.h"
#include "platform/vpd/internal.h"

namespace win::vpd {

namespace detail {

namespace {

// Declared ahead of its definition because the static initializer of attached below takes its
// address.
parport::Lines lines_of(int lpt);

// Assigns a fresh State over the old one in place, so references from state(), printer() or
// setup() stay usable after a reset but see default values, empty logs and no holder.
void reset_vpd() { state() = State{}; }
const ResetRegistration registration(&reset_vpd);
// The comma expression exists to run attach_device during static initialization; the bool just
// gives the call a variable to initialize.
const bool attached = (parport::attach_device(&lines_of), true);

}  // namespace

// A function-local static is built on first use, so static initializers in other files can call
// this whatever order they run in.
State& state() {
    static State s;
    return s;
}

// An out-of-range port is clamped, not refused: 0 gives port 1 and 9 gives port 4. Readers such as
// status() lean on this, while the functions that set a condition or feed bytes test valid()
// first, so that a bad port does not alter a neighbour.
Printer& printer(int port) { return state().printers[static_cast<std::size_t>(std::clamp(port, 1, kPorts) - 1)]; }
Port& port_state(int port) { return state().ports[static_cast<std::size_t>(std::clamp(port, 1, kPorts) - 1)]; }

namespace {

bool valid(int port) { return port >= 1 && port <= kPorts; }

// The first matching condition wins: absent, paper out, off line, then busy. The last three follow
// the same order as derive(), so the lines and the status code agree after a knob is turned.
parport::Lines lines_of(int lpt) {
    const Printer& p = printer(lpt);
    parport::Lines l;  // idle
    if (!p.present) return parport::Lines{true, true, true, true, true};
    if (p.paper_out) return parport::Lines{false, true, true, false, false};
    if (!p.online) return parport::Lines{false, true, false, false, false};
    if (p.busy) l.busy = true;
    return l;
}

// Bytes as a readable line for the text log: ESC as <ESC>, controls escaped.
std::string printable(const std::vector<BYTE>& bytes, std::size_t limit = 160) {
    std::string out;
    // The limit counts input bytes, not output characters, so the result can be longer than the
    // limit once escapes are expanded.
    const std::size_t n = std::min(bytes.size(), limit);
    for (std::size_t i = 0; i < n; ++i) {
        const BYTE c = bytes[i];
        switch (c) {
        case 0x1B: out += "<ESC>"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                static const char hex[] = "0123456789ABCDEF";
                out += "\\x";
                // High nibble first, low nibble second: 0xE4 gives index 14 and then 4, which
                // prints as \xE4.
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    if (bytes.size() > n) out += "...";
    return out;
}

const char* road_name(Road r) { return r == Road::job ? "job" : "port driver"; }

void note(Printer& p, std::string text) { p.journal.push_back(std::move(text)); }

// The road comes from the parser, where feed() stores it before the first byte, so this is meant
// to be called while bytes are being parsed. The journal line is built before text is moved into
// the command list.
void command(Printer& p, std::string text) {
    note(p, std::string("command (") + road_name(p.parser.road) + "): " + text);
    p.commands.push_back(Command{p.parser.road, std::move(text)});
}

std::vector<BYTE> bytes_of(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// ---- replies ----

std::string online_text(bool online) { return online ? "TRUE" : "FALSE"; }

// {1, 5, 20} becomes "1,5,20"; an empty list gives an empty string, which reply_pcl_list replaces
// with ERROR=NONE before it gets here.
std::string id_list(const std::vector<int>& ids) {
    std::string s;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(ids[i]);
    }
    return s;
}

void reply_info_status(int port) {
    const Printer& p = printer(port);
    send_reply(port, "R1",
               bytes_of("@PJL INFO STATUS\r\nCODE=" + std::to_string(p.code) + "\r\nDISPLAY=\"" + status_display(p) +
                        "\"\r\nONLINE=" + online_text(p.online) + "\r\n\f"),
               true);
}

void reply_info_config(int port) {
    const Printer& p = printer(port);
    // memory_text, when set, replaces the number as it stands. An empty text then drops the whole
    // MEMORY line on the next step, so three replies are possible: the number, custom text, or no
    // line.
    const std::string value = p.setup.memory_text ? *p.setup.memory_text : std::to_string(p.setup.memory_installed);
    const std::string memory = value.empty() ? std::string() : "MEMORY=" + value + "\r\n";
    send_reply(port, "R2",
               bytes_of("@PJL INFO CONFIG\r\nIN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\n" + memory +
                        "DISPLAY LINES=1\r\nDISPLAY CHARACTER SIZE=16\r\n\f"),
               true);
}

// Shared tail of the PJL and the PCL memory replies; the callers put their own heading in front,
// and the closing form feed is already included here.
std::string memory_lines(const Printer& p) {
    return "TOTAL=" + std::to_string(p.setup.memory_free) + "\r\nLARGEST=" + std::to_string(p.setup.memory_largest) +
           "\r\n\f";
}

void reply_pcl_list(int port, const std::string& kind, const std::string& what, const std::vector<int>& ids) {
    send_reply(port, kind,
               bytes_of("PCL\r\nINFO " + what + "\r\n" +
                        (ids.empty() ? std::string("ERROR=NONE") : "IDLIST=\"" + id_list(ids) + "\"") + "\r\n\f"),
               true);
}

// Serves both the direct answer to the -31212 request and the later change reports, so both have
// the same layout.
std::string maker_status_text(const Printer& p) {
    return "VKSTAT\r\nCODE=" + std::to_string(p.code) + "\r\nMESSAGE=\"" + status_display(p) + "\"\r\n\f";
}

std::string unsolicited_text(const Printer& p) {
    return "@PJL USTATUS DEVICE\r\nCODE=" + std::to_string(p.code) + "\r\nDISPLAY=\"" + status_display(p) +
           "\"\r\nONLINE=" + online_text(p.online) + "\r\n\f";
}

// ---- the parser ----

constexpr BYTE kEsc = 0x1B;

void feed_byte(int port, Printer& p, BYTE c);

// A PCL number: sign and integer part; the fraction is ignored, large values saturate.
std::int64_t value_of(const std::string& v) {
    std::int64_t n = 0;
    bool negative = false;
    std::size_t i = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    // Stops at the first character that is not a digit, so "1.7" gives 1 and an empty value gives
    // 0. Digits stop counting once n reaches 10^12, which keeps n below 10^13 and rules out
    // overflow even with the 24 characters escape_byte may collect.
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        if (n < 1'000'000'000'000) n = n * 10 + (v[i] - '0');
    return negative ? -n : n;
}

// Changes ASCII letters only, independent of locale; bytes above 0x7F pass through untouched.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void process_pjl_line(int port, Printer& p) {
    Parser& ps = p.parser;
    // The line is copied and the parser's own fields are cleared before anything is decided, so
    // each early return below leaves the parser ready for the next line.
    std::string line = ps.line;
    const bool too_long = ps.line_too_long;
    ps.line.clear();
    ps.line_too_long = false;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // An overlong line is logged but not run, because its tail was thrown away and the rest could
    // match a different command.
    if (too_long) {
        command(p, "PJL (line too long)");
        return;
    }
    const std::string u = upper(line);
    // The prefix must stand alone: "@PJLX" is refused by the test on the fifth character, while a
    // bare "@PJL" passes and is logged as a command with no effect.
    if (u.compare(0, 4, "@PJL") != 0 || (u.size() > 4 && u[4] != ' ' && u[4] != '\t')) {
        command(p, "PJL ? " + line);
        return;
    }
    // Words and '=' signs, blanks free around both; matched in upper case,
    // logged as sent.
    std::vector<std::string> t;
    std::string joined = "PJL";
    std::string word;
    // Closes the word being collected, if there is one; the empty test lets runs of blanks pass
    // without adding empty words. For "@PJL ustatus device=on" the list becomes USTATUS, DEVICE,
    // =, ON and the logged text "PJL ustatus device = on".
    const auto end_word = [&] {
        if (word.empty()) return;
        joined += " " + word;
        t.push_back(upper(word));
        word.clear();
    };
    for (std::size_t i = 4; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '=') {
            end_word();
            if (c == '=') {
                t.emplace_back("=");
                joined += " =";
            }
        } else {
            word += c;
        }
    }
    // The last word has no separator behind it, so it has to be closed here.
    end_word();
    // Logged before the command is acted on, so the journal shows a request ahead of its reply.
    command(p, joined);
    // Matches the whole word list, so an extra word after INFO STATUS means no match and no reply.
    // The size test comes first and keeps the indexing in range.
    const auto is = [&](std::initializer_list<const char*> words) {
        if (t.size() != words.size()) return false;
        std::size_t i = 0;
        for (const char* w : words)
            if (t[i++] != w) return false;
        return true;
    };
    if (is({"INFO", "STATUS"})) {
        reply_info_status(port);
    } else if (is({"INFO", "CONFIG"})) {
        reply_info_config(port);
    } else if (is({"INFO", "MEMORY"})) {
        send_reply(port, "R3", bytes_of("@PJL INFO MEMORY\r\n" + memory_lines(p)), true);
    } else if (t.size() == 4 && t[0] == "USTATUS" && t[1] == "DEVICE" && t[2] == "=") {
        // Any other value leaves the reporting switch as it was.
        if (t[3] == "ON" || t[3] == "VERBOSE") p.ustatus = true;
        if (t[3] == "OFF") p.ustatus = false;
    } else if (is({"USTATUSOFF"})) {
        p.ustatus = false;
    } else if (is({"ENTER", "LANGUAGE", "=", "PCL"})) {
        ps.mode = Parser::Mode::pcl;
    } else if (t.size() == 4 && t[0] == "SET" && t[1] == "LANG" && t[2] == "=") {
        // An unlisted name keeps the current language. The choice shows up the next time
        // status_display() builds a text from the code.
        static const std::pair<const char*, Language> names[] = {
            {"ENGLISH", Language::english}, {"GERMAN", Language::german},       {"FRENCH", Language::french},
            {"DUTCH", Language::dutch},     {"NORWEGIAN", Language::norwegian}, {"SWEDISH", Language::swedish}};
        for (const auto& [name, lang] : names)
            if (t[3] == name) p.language = lang;
    }
}

// Rebuilds the sequence for the log from its parsed pieces: parameter '*', group 's', value "1"
// and final 'M' give "ESC*s1M". In a combined sequence each part is therefore logged as a full
// command of its own.
std::string sequence_name(const Parser& ps, char final) {
    std::string s = "ESC";
    s += ps.param;
    if (ps.group) s += ps.group;
    s += ps.value;
    s += final;
    return s;
}

// One parameterized command (final upper-cased).
void execute(int port, Printer& p, char final) {
    Parser& ps = p.parser;
    const std::int64_t v = value_of(ps.value);
    // Handled ahead of the HP-GL/2 test further down, since these sequences must still work in
    // that mode; they are the way out of it.
    if (ps.param == '%') {
        // The universal exit puts the parser in PJL mode from any mode and drops collected line
        // text, so the next byte starts a fresh line.
        if (final == 'X' && v == -12345) {
            command(p, "UEL");
            ps.mode = Parser::Mode::pjl;
            ps.line.clear();
            return;
        }
        if (ps.mode == Parser::Mode::pjl) ps.mode = Parser::Mode::pcl;
        command(p, "PCL " + sequence_name(ps, final));
        // Turns the change reports on and also answers at once with the current status; changed()
        // sends the later ones.
        if (final == 'X' && v == -31212) {
            p.maker_status = true;
            send_reply(port, "R7", bytes_of(maker_status_text(p)), true);
        } else if (final == 'X' && v == -31221) {
            p.maker_status = false;
        } else if (final == 'A') {
            ps.mode = Parser::Mode::pcl;
        } else if (final == 'B') {
            ps.mode = Parser::Mode::hpgl;
        }
        return;
    }
    if (ps.mode == Parser::Mode::hpgl) return;  // only ESC% leaves HP-GL/2
    // A PCL sequence met in PJL mode ends that mode, so what follows is no longer read as PJL
    // lines.
    ps.mode = Parser::Mode::pcl;
    command(p, "PCL " + sequence_name(ps, final));
    // The value is the number of data bytes that follow: after ESC*b3W the next three bytes are
    // passed over by feed_byte. A missing, zero or negative value skips nothing.
    if (final == 'W' || (ps.param == '&' && ps.group == 'p' && final == 'X')) ps.skip = v > 0 ? static_cast<std::uint64_t>(v) : 0;
    if (ps.param == '*' && ps.group == 's') {
        if (final == 'I') {
            // Value 1 lists macros and 0 lists fonts; ESC*sI without a number also counts as 0.
            // Anything else gets the invalid entity reply.
            if (v == 1)
                reply_pcl_list(port, "R5", "MACROS", p.setup.macros);
            else if (v == 0)
                reply_pcl_list(port, "FONTS", "FONTS", p.setup.fonts);
            else
                send_reply(port, "R6", bytes_of("PCL\r\nERROR=INVALID ENTITY\r\n\f"), true);
        } else if (final == 'M') {
            send_reply(port, "R4", bytes_of("PCL\r\nINFO MEMORY\r\n" + memory_lines(p)), true);
        }
    }
}

void escape_byte(int port, Printer& p, BYTE c) {
    Parser& ps = p.parser;
    switch (ps.esc) {
    case Parser::Esc::start:
        // A byte in this range opens a parameterized sequence, so group and value are cleared of
        // what the previous one left behind.
        if (c >= 0x21 && c <= 0x2F) {
            ps.param = static_cast<char>(c);
            ps.group = 0;
            ps.value.clear();
            ps.esc = Parser::Esc::group;
            return;
        }
        // Otherwise the sequence is just two characters, such as ESC E. It is over after this
        // byte, and is logged unless the byte is out of range or the mode is HP-GL/2.
        ps.esc = Parser::Esc::none;
        if (c >= 0x30 && c <= 0x7E && ps.mode != Parser::Mode::hpgl) {
            ps.mode = Parser::Mode::pcl;
            command(p, std::string("PCL ESC ") + static_cast<char>(c));
        }
        return;
    case Parser::Esc::group:
        // There is at most one group character, so the state moves on whether or not this byte is
        // one. In ESC%-12345X the '-' is not, and it falls through to be read as the first
        // character of the value.
        ps.esc = Parser::Esc::value;
        if (c >= 0x60 && c <= 0x7E) {
            ps.group = static_cast<char>(c);
            return;
        }
        [[fallthrough]];
    case Parser::Esc::value:
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            // Characters past 24 are dropped, but the sequence still runs on to its final
            // character, so its end is found correctly.
            if (ps.value.size() < 24) ps.value += static_cast<char>(c);
            return;
        }
        if (c >= 0x60 && c <= 0x7E) {  // combined: the group goes on
            // A lower-case ending runs the command and keeps parameter and group for the next.
            // ESC&l1o2A runs as ESC&l1O, since 'o' minus 0x20 is 'O', and then as ESC&l2A; the
            // value is cleared between the two.
            execute(port, p, static_cast<char>(c - 0x20));
            ps.value.clear();
            return;
        }
        // Here the sequence is over either way: a final character in range runs it, any other byte
        // abandons it without effect.
        ps.esc = Parser::Esc::none;
        if (c >= 0x40 && c <= 0x5E) execute(port, p, static_cast<char>(c));
        return;
    case Parser::Esc::none:
        return;
    }
}

void feed_byte(int port, Printer& p, BYTE c) {
    Parser& ps = p.parser;
    // Must come before every other test: skipped binary data can contain the escape byte, which
    // would otherwise start a bogus sequence. In a combined sequence the escape state survives the
    // skip and carries on after it.
    if (ps.skip > 0) {
        --ps.skip;
        return;
    }
    if (ps.esc != Parser::Esc::none) {
        escape_byte(port, p, c);
        return;
    }
    // Outside PJL nothing but an escape matters; page text and HP-GL/2 data are dropped here.
    if (ps.mode != Parser::Mode::pjl) {
        if (c == kEsc) ps.esc = Parser::Esc::start;
        return;
    }
    // PJL: lines of "@PJL ..."; anything else hands over to PCL.
    if (ps.line.empty()) {
        // Blank space and line ends between PJL lines are passed over, so a line that reaches
        // process_pjl_line is never empty and begins with '@'.
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') return;
        if (c == kEsc) {
            ps.esc = Parser::Esc::start;
            return;
        }
        if (c != '@') {
            // The mode changes before the byte is fed again, so the recursion goes one level deep
            // and no further.
            ps.mode = Parser::Mode::pcl;
            feed_byte(port, p, c);
            return;
        }
    }
    // Lets "@PJL INFO STATUS" followed directly by a universal exit still be answered: the
    // unfinished line is run first, then the escape begins.
    if (c == kEsc) {  // a line cut short by an escape
        process_pjl_line(port, p);
        ps.esc = Parser::Esc::start;
        return;
    }
    if (c == '\n') {
        process_pjl_line(port, p);
        return;
    }
    // A carriage return is stored like any other character and trimmed in process_pjl_line. Past
    // 512 characters the text stops growing and the flag makes that function refuse the line.
    if (ps.line.size() < 512)
        ps.line += static_cast<char>(c);
    else
        ps.line_too_long = true;
}

// ---- delivery ----

bool due(DWORD when, DWORD now) { return static_cast<std::int32_t>(when - now) <= 0; }

void deliver(int port, std::vector<BYTE> bytes) {
    Port& ps = port_state(port);
    Printer& p = printer(port);
    Delivery d;
    d.tick = GetTickCount();
    d.holder = ps.holder;
    // Fills the receive buffer up to its limit and drops the newest bytes: with 4,000 bytes
    // waiting, an arrival of 200 keeps 96 and loses 104. Without a holder, accepted stays 0 and
    // the whole arrival counts as dropped. The subtraction relies on the buffer never exceeding
    // kReceiveBuffer.
    if (ps.holder) {
        d.accepted = std::min(bytes.size(), kReceiveBuffer - ps.rx.size());
        ps.rx.insert(ps.rx.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(d.accepted));
    }
    ps.dropped += bytes.size() - d.accepted;
    note(p, "delivered " + std::to_string(bytes.size()) + " bytes, " + std::to_string(d.accepted) + " kept" +
                (ps.holder ? "" : " (no holder)"));
    d.bytes = std::move(bytes);
    // Holder and decision are copied to locals and the delivery is recorded before the call, since
    // the thunk may release the port or cause further deliveries.
    VxdThunk* holder = ps.holder;
    const bool call = d.accepted > 0;
    p.deliveries.push_back(std::move(d));
    // The thunk may call back into the driver: nothing of ours is held across it.
    if (call && holder->enter) holder->enter(holder);
}

}  // namespace

// A text given through set_status wins, even an empty one. Next comes the code's text in the
// printer's language, and a code without one shows its number, so 12345 reads "12345".
std::string status_display(const Printer& p) {
    if (p.text) return *p.text;
    std::string t = display_text(p.code, p.language);
    return t.empty() ? std::to_string(p.code) : t;
}

// Replies made while bytes are being parsed go out when the parse is done, so a
// thunk that calls back into the driver never meets a half-parsed request.
static int feeding = 0;

void feed(int port, Road road, const BYTE* data, std::size_t n) {
    if (!valid(port)) return;
    Printer& p = printer(port);
    // Set before parsing, because command() labels each command with this road. The rest of the
    // parser state is kept from the previous call, which is what lets a request continue across
    // calls.
    p.parser.road = road;
    p.received.push_back(Received{road, std::vector<BYTE>(data, data + n)});
    note(p, std::string("received (") + road_name(road) + "): " + std::to_string(n) + " bytes: " +
                printable(p.received.back().bytes));
    // While the counter is above zero, deliver_due_chunks() returns at once, so replies made by
    // feed_byte just queue up. It is back down before the final delivery, which may run the
    // holder's thunk and through it enter feed() again.
    ++feeding;
    for (std::size_t i = 0; i < n; ++i) feed_byte(port, p, data[i]);
    --feeding;
    deliver_due_chunks();
}

void send_reply(int port, const std::string& kind, std::vector<BYTE> bytes, bool solicited) {
    Printer& p = printer(port);
    Reply r{kind, {}, solicited, true};
    // A missing printer or back channel silences unsolicited messages too; the fault knobs below
    // apply to answers only.
    if (!p.present || !p.setup.bidi) {
        r.sent = false;
    } else if (solicited) {
        if (p.setup.no_answer) r.sent = false;
        // Garbage replaces the content before the form feed is removed, so with both knobs set the
        // garbage loses its closing form feed as well.
        if (p.setup.garbage) bytes = *p.setup.garbage;
        if (p.setup.never_complete && !bytes.empty() && bytes.back() == '\f') bytes.pop_back();
    }
    r.bytes = r.sent ? bytes : std::vector<BYTE>{};
    note(p, "reply " + kind + (solicited ? "" : " (unsolicited)") + (r.sent ? ": " + printable(bytes) : " swallowed"));
    // Swallowed replies are recorded too, with empty bytes and sent false, so the log shows that a
    // request was understood though nothing came back.
    p.replies.push_back(std::move(r));
    if (!p.replies.back().sent || bytes.empty()) return;

    Port& ps = port_state(port);
    const DWORD now = GetTickCount();
    DWORD when = now + p.setup.delay_ms;
    // A reply never overtakes the one before it.
    if (!ps.pending.empty() && !due(ps.pending.back().due, when)) when = ps.pending.back().due;
    // With 120 bytes, chunk size 50, delay 100 and interval 10 at tick 1000, chunks of 50, 50 and
    // 20 bytes fall due at 1100, 1110 and 1120. A second reply made at 1005 would be due at 1105
    // but is held until 1120.
    const std::size_t size = p.setup.chunk_size ? p.setup.chunk_size : bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += size) {
        const std::size_t n = std::min(size, bytes.size() - at);
        ps.pending.push_back(Chunk{when, std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                           bytes.begin() + static_cast<std::ptrdiff_t>(at + n))});
        when += p.setup.chunk_interval_ms;
    }
    // With no delay this hands the reply over right away, unless a parse is under way, in which
    // case feed() does it at the end.
    deliver_due_chunks();
}

void deliver_due_chunks() {
    if (feeding > 0) return;
    for (int port = 1; port <= kPorts; ++port) {
        for (;;) {
            Port& ps = port_state(port);
            // due() compares the signed difference of the ticks, so it holds across the 32-bit
            // wrap: at 0xFFFFFFF0 a chunk due at 0x10 is still 32 ms away. The clock is read again
            // on each pass, since a thunk may have run in between.
            if (ps.pending.empty() || !due(ps.pending.front().due, GetTickCount())) break;
            // The chunk leaves the queue before it is delivered: the thunk can re-enter this
            // function, and a chunk still queued would be delivered twice.
            std::vector<BYTE> bytes = std::move(ps.pending.front().bytes);
            ps.pending.pop_front();
            deliver(port, std::move(bytes));
        }
    }
}

namespace {

struct Condition {
    DWORD code;
    std::string display;
    bool online;
};

Condition condition(const Printer& p) { return Condition{p.code, status_display(p), p.online}; }

// After a knob: report a change as the printer would.
void changed(int port, const Condition& before) {
    // The caller takes its snapshot before altering the printer. If code, text and on-line state
    // all match it, nothing is logged or sent, so setting the same condition again stays silent.
    Printer& p = printer(port);
    const Condition now = condition(p);
    if (now.code == before.code && now.display == before.display && now.online == before.online) return;
    note(p, "status " + std::to_string(now.code) + " \"" + now.display + "\" " + (now.online ? "on line" : "off line"));
    // The two switches are independent, so one change can send both messages. Both go out as
    // unsolicited, which keeps them clear of the answer fault knobs.
    if (p.ustatus) send_reply(port, "U1", bytes_of(unsolicited_text(p)), false);
    if (p.maker_status) send_reply(port, "R7", bytes_of(maker_status_text(printer(port))), false);
}

// The flags decide code, text and on-line state.
void derive(int port) {
    Printer& p = printer(port);
    const Condition before = condition(p);
    // Drops a text left by set_status so that the code's own text shows again; the snapshot above
    // has to be taken first, or that change would go unnoticed.
    p.text.reset();
    if (p.paper_out) {
        p.code = kCodeLoadPaper;
        // Paper out forces the printer off line, so set_online(true) does not last while the paper
        // is out; set_paper_out(port, false) brings it back.
        p.online = false;
    } else if (!p.online) {
        p.code = kCodeOffLine;
    } else if (p.busy) {
        p.code = kCodePrinting;
    } else {
        p.code = kCodeReady;
    }
    changed(port, before);
}

}  // namespace

}  // namespace detail

using namespace detail;

std::string display_text(DWORD code, Language language) {
    struct Row {
        DWORD code;
        const char* text[6];  // english, german, french, dutch, norwegian, swedish (Roman-8)
    };
    // Columns are indexed by the numeric value of Language, so they must keep the order of that
    // enum. The literal split before CHAUFFAGE keeps its C from being read as part of the hex
    // escape.
    static const Row rows[] = {
        {kCodeReady, {"00 READY", "00 BEREIT", "00 PR\xA4T", "00 GEREED", "00 KLAR", "00 KLAR"}},
        {kCodeOffLine,
         {"00 OFF LINE", "00 OFFLINE", "00 HORS LIGNE", "00 OFF-LINE", "00 FRAKOBLET", "00 FR\xD0NKOPPLAD"}},
        {kCodeWarmingUp,
         {"02 WARMING UP", "02 AUFW\xD8RMEN", "02 PR\xDC" "CHAUFFAGE", "02 OPWARMEN", "02 OPPVARMING",
          "02 UPPV\xD8RMNING"}},
        {kCodePrinting, {"05 PRINTING", "05 DRUCKT", "05 IMPRESSION", "05 AFDRUKKEN", "05 SKRIVER UT", "05 SKRIVER UT"}},
        {kCodePaperJam,
         {"40 PAPER JAM", "40 PAPIERSTAU", "40 BOURRAGE PAPIER", "40 PAPIERSTORING", "40 PAPIRSTOPP",
          "40 PAPPERSTOPP"}},
        {kCodeLoadPaper,
         {"41 LOAD PAPER", "41 PAPIER EINLEGEN", "41 CHARGER PAPIER", "41 PAPIER LADEN", "41 LEGG I PAPIR",
          "41 FYLL P\xD0 PAPPER"}},
    };
    for (const Row& r : rows)
        if (r.code == code) return r.text[static_cast<int>(language)];
    return "";
}

// Gives direct access to the live set-up, so a change affects the next reply; chunks already
// queued keep their bytes and times.
PrinterSetup& setup(int port) { return printer(port).setup; }

std::vector<BYTE> default_garbage() {
    static const BYTE junk[] = {0x9F, 0x03, '#', '@', 0xFF, 0x00, 'Q', 'Z', 0x1B, 0x7F, '=', '=',
                                0x81, 'x', 'J', 0xE4, 0x00, 0x10, '\r', 0xC3, 0x0A, '\f'};
    // The length comes from the array bounds, because the data contains zero bytes and would be
    // cut short as a C string.
    return std::vector<BYTE>(std::begin(junk), std::end(junk));
}

void set_present(int port, bool present) {
    if (!valid(port)) return;
    // Leaves code and on-line state alone and reports nothing; the absence shows in lines_of() and
    // in send_reply() swallowing replies.
    printer(port).present = present;
    note(printer(port), present ? "printer connected" : "printer removed");
}

void set_online(int port, bool online) {
    if (!valid(port)) return;
    printer(port).online = online;
    derive(port);
}

void set_busy(int port, bool busy) {
    if (!valid(port)) return;
    // The flag is remembered even when a stronger condition hides it: set while off line, it shows
    // as printing once the printer is back on line.
    printer(port).busy = busy;
    derive(port);
}

void set_paper_out(int port, bool out) {
    if (!valid(port)) return;
    Printer& p = printer(port);
    // Loading paper brings the printer back on line.
    if (p.paper_out && !out) p.online = true;
    // Assigned after the test above, which needs the old value to tell loading paper from a
    // repeated call.
    p.paper_out = out;
    derive(port);
}

// Holds until the next set_online, set_busy or set_paper_out, whose derive() works out code and
// text again from the flags.
void set_status(int port, DWORD code, std::optional<std::string> text, bool online) {
    if (!valid(port)) return;
    Printer& p = printer(port);
    const Condition before = condition(p);
    p.code = code;
    p.text = std::move(text);
    p.online = online;
    changed(port, before);
}

PrinterStatus status(int port) {
    const Printer& p = printer(port);
    return PrinterStatus{p.code, status_display(p), p.online, p.ustatus, p.maker_status, p.language};
}

void send_unsolicited(int port) {
    if (!valid(port)) return;
    send_reply(port, "U1", bytes_of(unsolicited_text(printer(port))), false);
}

void flood_unsolicited(int port, std::size_t bytes) {
    if (!valid(port)) return;
    const std::vector<BYTE> message = bytes_of(unsolicited_text(printer(port)));
    // Sends whole messages until the total reaches the request: with an 80-byte message, 200 bytes
    // takes three, or 240 bytes. A request of 0 sends none, and messages swallowed by send_reply
    // still count.
    for (std::size_t sent = 0; sent < bytes; sent += message.size()) send_reply(port, "U1", message, false);
}

bool printer_receive_job(int port, const std::vector<BYTE>& bytes) {
    if (!valid(port) || !printer(port).present) return false;
    feed(port, Road::job, bytes.data(), bytes.size());
    // A job ends wherever its bytes leave the parser; the next one starts clean.
    Parser& ps = printer(port).parser;
    // A job cut off inside a sequence or its data must not eat into the next one: ESC*b500W
    // followed by just 100 bytes would otherwise swallow the next 400.
    ps.esc = Parser::Esc::none;
    ps.skip = 0;
    return true;
}

void connect_spooler() {
    // Each handler captures its port by value, since it runs long after the loop variable is gone.
    // The result of printer_receive_job is ignored, so a job for an absent printer is lost
    // silently.
    for (int port = 1; port <= kPorts; ++port)
        spool::AttachPrinter("LPT" + std::to_string(port),
                             [port](const spool::JobRecord&, const std::vector<BYTE>& bytes) {
                                 printer_receive_job(port, bytes);
                             });
}

// Returns the live list, which grows with each feed and is emptied by a reset; copy it to compare
// before and after.
const std::vector<Received>& received(int port) { return printer(port).received; }

std::vector<BYTE> received_bytes(int port) {
    std::vector<BYTE> all;
    for (const auto& r : printer(port).received) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
    return all;
}

// Each feed() call stores one entry and printer_receive_job feeds a job in a single call, so
// entries on the job road correspond to jobs one to one.
std::vector<std::vector<BYTE>> jobs(int port) {
    std::vector<std::vector<BYTE>> out;
    for (const auto& r : printer(port).received)
        if (r.road == Road::job) out.push_back(r.bytes);
    return out;
}

const std::vector<Command>& commands(int port) { return printer(port).commands; }
const std::vector<Reply>& replies(int port) { return printer(port).replies; }
const std::vector<Delivery>& deliveries(int port) { return printer(port).deliveries; }

std::string printer_log_text(int port) {
    const Printer& p = printer(port);
    std::size_t job_bytes = 0, vpd_bytes = 0, job_count = 0;
    for (const auto& r : p.received) {
        (r.road == Road::job ? job_bytes : vpd_bytes) += r.bytes.size();
        if (r.road == Road::job) ++job_count;
    }
    std::string out = "Printer on LPT" + std::to_string(port) + "\n";
    out += "jobs: " + std::to_string(job_count) + ", " + std::to_string(job_bytes) + " bytes\n";
    out += "port driver: " + std::to_string(vpd_bytes) + " bytes\n";
    out += "commands: " + std::to_string(p.commands.size()) + ", replies: " + std::to_string(p.replies.size()) + "\n";
    // The journal is kept in order of events, so commands, replies, deliveries and status changes
    // appear interleaved as they happened.
    for (const auto& line : p.journal) out += line + "\n";
    return out;
}

bool write_printer_log(int port, LPCSTR dos_path) {
    const std::string text = printer_log_text(port);
    const HFILE f = _lcreat(dos_path, 0);
    if (f == HFILE_ERROR) return false;
    // A short write counts as failure, not just an error return.
    const bool written = files::write(f, text.data(), static_cast<std::uint32_t>(text.size())) ==
                         static_cast<std::int64_t>(text.size());
    // The close stands first in the condition so that it runs even after a failed write; the other
    // way round, short-circuiting would leave the file open.
    return _lclose(f) == 0 && written;
}

}  // namespace win::vpd
