// The tokenizer: contexts PJL, PCL and HP-GL/2 and the switches between them.
#include "host/reader/tokens.h"

#include <cstdio>

namespace reader {

namespace {

// Cuts a job's bytes into tokens, one per next_token call, with the Tokenizer's context deciding
// how the bytes at its position are read. UEL leads to PJL, ENTER or a line without @PJL leads to
// PCL, and ESC%#B and ESC%#A move into HP-GL/2 and back. Malformed data goes through fail and
// stops the reading, while odd but readable data goes through flag and reading goes on. The
// parsers work on a local index and move the position only once a token is complete. Tokens hold
// offsets into the data, so describe_token needs the same bytes again.
constexpr std::uint8_t ESC = 0x1B;
constexpr char kUel[] = "\x1B%-12345X";
constexpr std::size_t kUelLength = 9;
// Ten digits can spell 9999999999, which is above kMaxCount, so data counts need their own limit
// besides this one.
constexpr std::size_t kMaxDigits = 10;
constexpr std::size_t kMaxDecimals = 4;
constexpr std::int64_t kMaxCount = 0x7FFFFFFF;

std::string hex_byte(std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", b);
    return buf;
}

bool at_uel(ByteSpan d, std::size_t pos) {
    // The subtraction relies on pos not being past the end; otherwise it would wrap and the loop
    // would read outside the data.
    if (d.size() - pos < kUelLength) return false;
    for (std::size_t i = 0; i < kUelLength; ++i)
        if (d[pos + i] != std::uint8_t(kUel[i])) return false;
    return true;
}

// Returns false in every case, so a parser can record the error and give up in one return
// statement.
bool fail(ReadError& e, std::size_t offset, std::size_t command, std::string message) {
    e.offset = offset;
    e.command_offset = command;
    e.message = std::move(message);
    return false;
}

void flag(Tokenizer& t, std::size_t offset, const char* code, std::string text) {
    // Findings are optional: without a list the remark is dropped and tokenizing runs the same
    // way.
    if (t.findings) t.findings->push_back({offset, code, std::move(text)});
}

// Changes ASCII letters only, independent of the locale; bytes above 7Fh in names pass through
// unchanged.
std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// ---- PJL ----------------------------------------------------------------

// The commands and variables the driver sends; anything else is flagged, so
// that a name or a setting that slipped into a line shows up in the tests.
bool known_pjl(const PjlLine& l) {
    static const char* const commands[] = {"", "JOB", "EOJ", "PRINTLOG", "ENTER", "SET", "DEFAULT"};
    static const char* const variables[] = {
        "RAS1200MODE", "RESOLUTION", "GAMMA", "AUTOSLEEP", "TIMEOUTSLEEP", "ECONOMODE", "ECONOLEVEL",
        "RENDERMODE", "PAPER", "RIGHTMARGIN", "MEDIATYPE", "SMALLPAPER", "LANG", "PAGEPROTECT", "RET",
        "APTMODE"};
    bool found = false;
    for (const char* c : commands) found = found || l.command == c;
    if (!found) return false;
    // For SET and DEFAULT the variable name must be in the list too; its value is not looked at
    // here.
    if (l.command == "SET" || l.command == "DEFAULT") {
        for (const char* v : variables)
            if (l.key == v) return true;
        return false;
    }
    if (l.command == "ENTER") return l.key == "LANGUAGE";
    if (l.command == "JOB" || l.command == "EOJ") return l.key == "NAME";
    if (l.command == "PRINTLOG") return l.key == "ITEM";
    // What is left is a bare @PJL line, which is known only when it carries no key.
    return l.key.empty();
}

// Splits a line into command, key and value. "@PJL SET PAPER = A4" gives SET, PAPER and A4. The
// command and key are upper-cased for comparison, the value keeps its case. The caller has already
// matched "@PJL", so raw has at least the four characters cut off here.
void parse_pjl_words(PjlLine& l) {
    // raw = "@PJL" + rest; the command is the first word of the rest.
    std::string rest = l.raw.substr(4);
    std::size_t p = rest.find_first_not_of(' ');
    if (p == std::string::npos) return;
    // A '=' also ends the command word, so the '=' stays in the tail and is found there even when
    // no blank precedes it.
    std::size_t e = rest.find_first_of(" =", p);
    l.command = upper(rest.substr(p, e == std::string::npos ? std::string::npos : e - p));
    if (e == std::string::npos) return;
    std::string tail = rest.substr(e);
    std::size_t eq = tail.find('=');
    if (eq == std::string::npos) {
        l.key = upper(trim(tail));
        return;
    }
    // Keys of one or more words ("PRINTLOG ITEM = 1,PRINTER"): fold blanks.
    std::string key = trim(tail.substr(0, eq));
    std::string folded;
    for (char c : key)
        if (c != ' ' || (!folded.empty() && folded.back() != ' ')) folded += c;
    l.key = upper(folded);
    std::string value = tail.substr(eq + 1);
    std::size_t v = value.find_first_not_of(' ');
    if (v == std::string::npos) return;
    if (value[v] == '"') {
        std::size_t close = value.find('"', v + 1);
        l.quoted = true;
        if (close == std::string::npos) {
            l.value = value.substr(v + 1);
        } else {
            l.value = value.substr(v + 1, close - v - 1);
            // Text after the closing quote is kept apart so that read_pjl_line can notice it:
            // "a"b" gives the value a and the rest b".
            l.rest = value.substr(close + 1);
        }
    } else {
        std::size_t end = value.find_last_not_of(' ');
        l.value = value.substr(v, end - v + 1);
    }
}

bool read_pjl_line(Tokenizer& t, Token& tok, ReadError& e) {
    ByteSpan d = t.data;
    std::size_t start = t.pos;
    std::size_t lf = start;
    while (lf < d.size() && d[lf] != '\n') ++lf;
    if (lf == d.size()) return fail(e, d.size(), start, "PJL line cut by the end of the data (no LF)");
    std::size_t end = lf;
    // The CR is left out of raw but counted in the token's length, so offsets still add up to the
    // next line.
    bool crlf = end > start && d[end - 1] == '\r';
    if (crlf) --end;
    tok.kind = TokenKind::Pjl;
    tok.offset = start;
    tok.length = lf + 1 - start;
    tok.pjl = {};
    tok.pjl.raw.assign(reinterpret_cast<const char*>(d.data() + start), end - start);
    tok.pjl.crlf = crlf;
    parse_pjl_words(tok.pjl);
    t.pos = lf + 1;

    const PjlLine& l = tok.pjl;
    for (char c : l.raw)
        if (std::uint8_t(c) < 0x20 || c == 0x7F) {
            flag(t, start, "pjl-control-byte", "PJL line holds a control byte");
            break;
        }
    if (l.key == "NAME" && (!l.rest.empty() || !l.quoted))
        flag(t, start, "pjl-name-quote", "PJL NAME is not one quoted text (a quote inside the name?)");
    if (!known_pjl(l)) flag(t, start, "pjl-unknown", "PJL line outside the driver's set: " + l.raw);
    if (l.command == "ENTER") {
        // Whatever language is named, the bytes that follow are read as PCL; another name only
        // adds a finding.
        if (upper(l.value) != "PCL")
            flag(t, start, "pjl-language", "ENTER LANGUAGE=" + l.value + " read as PCL");
        t.context = Context::Pcl;
    }
    return true;
}

// ---- PCL ----------------------------------------------------------------

bool is_payload(char param, char group, char upper_letter) {
    if (upper_letter == 'W') return true;
    if (upper_letter == 'V') return param == '*' && group == 'b';
    if (upper_letter == 'X') return param == '&' && group == 'p';
    return false;
}

// Reads an optional sign, digits and decimals, leaving i on the first byte after them. No digits
// at all is accepted and reads as 0, as PCL allows a missing value. The range checks belong to the
// caller.
bool parse_value(ByteSpan d, std::size_t& i, std::size_t cmd, PclGroup& g, ReadError& e) {
    g.offset = i;
    std::size_t start = i;
    if (i < d.size() && (d[i] == '+' || d[i] == '-')) {
        g.has_sign = true;
        // The flag is needed besides the number: for "-0.5" the integer part is 0 and cannot carry
        // the sign.
        g.negative = d[i] == '-';
        ++i;
    }
    std::size_t digits = 0;
    while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
        if (++digits > kMaxDigits) return fail(e, i, cmd, "value with more than 10 digits");
        g.integer = g.integer * 10 + (d[i] - '0');
        ++i;
    }
    if (i < d.size() && d[i] == '.') {
        ++i;
        while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
            if (g.decimals.size() >= kMaxDecimals) return fail(e, i, cmd, "value with more than 4 decimals");
            g.decimals += char(d[i]);
            ++i;
        }
    }
    // The text keeps the value as sent, so "1026.2" stays exact where the floating-point number
    // may not.
    g.text.assign(reinterpret_cast<const char*>(d.data() + start), i - start);
    double frac = 0, scale = 1;
    for (char c : g.decimals) {
        scale /= 10;
        frac += (c - '0') * scale;
    }
    g.number = double(g.integer) + frac;
    // The sign goes on last, after the fraction was added: "-1.5" is built as 1 + 0.5 and then
    // negated; negating the integer first would give -0.5.
    if (g.negative) {
        g.integer = -g.integer;
        g.number = -g.number;
    }
    return true;
}

// Tells three forms apart by the byte after ESC: 0Dh starts the fixed plane command, 30h to 7Eh is
// a complete two-byte command such as ESC E, and 21h to 2Fh opens a command with values. UEL also
// fits the third form, so next_token must look for it first.
bool parse_pcl(Tokenizer& t, Token& tok, ReadError& e) {
    ByteSpan d = t.data;
    std::size_t cmd = t.pos;
    tok = {};
    tok.kind = TokenKind::Pcl;
    tok.offset = cmd;
    if (cmd + 1 >= d.size()) return fail(e, cmd, cmd, "ESC at the end of the data");
    std::uint8_t p = d[cmd + 1];
    if (p == 0x0D) {
        static const char tail[] = "!12350P";
        // The form is always ten bytes: ESC, 0Dh, the seven tail bytes and the mask at index 9.
        if (d.size() - cmd < 10) return fail(e, d.size(), cmd, "plane command cut by the end of the data");
        for (std::size_t i = 0; i < 7; ++i)
            if (d[cmd + 2 + i] != std::uint8_t(tail[i]))
                return fail(e, cmd + 2 + i, cmd, "byte " + hex_byte(d[cmd + 2 + i]) + " in the plane command");
        tok.kind = TokenKind::Plane;
        tok.plane_mask = d[cmd + 9];
        tok.length = 10;
        t.pos = cmd + 10;
        std::uint8_t m = tok.plane_mask;
        // Another mask still yields a Plane token; it is only reported.
        if (m != 0x0F && m != 0x03 && m != 0x05 && m != 0x09)
            flag(t, cmd, "plane-mask", "plane command with mask " + hex_byte(m));
        return true;
    }
    if (p >= 0x30 && p <= 0x7E) {
        tok.param = char(p);
        tok.length = 2;
        t.pos = cmd + 2;
        return true;
    }
    if (p < 0x21 || p > 0x2F) return fail(e, cmd + 1, cmd, "byte " + hex_byte(p) + " after ESC");
    tok.param = char(p);
    std::size_t i = cmd + 2;
    // The group character is optional: ESC%1B has none, and group then stays 0, which the language
    // switch tests for.
    if (i < d.size() && d[i] >= 0x60 && d[i] <= 0x7E) tok.group = char(d[i++]);
    // Each turn reads one value with its letter, and a lower-case letter means that another
    // follows. ESC*b2m3W with three data bytes gives the groups 2m and 3W, ten bytes in all. The
    // prefix is stored once on the token and holds for each group.
    for (;;) {
        PclGroup g;
        if (!parse_value(d, i, cmd, g, e)) return false;
        if (i >= d.size()) return fail(e, d.size(), cmd, "command cut by the end of the data");
        std::uint8_t letter = d[i];
        bool more = letter >= 0x60 && letter <= 0x7E;
        bool last = letter >= 0x40 && letter <= 0x5E;
        if (!more && !last) return fail(e, i, cmd, "byte " + hex_byte(letter) + " out of range in a command");
        g.letter = char(letter);
        ++i;
        // The upper form of the letter is tested, so a data count also works in mid-command; the
        // next value then starts after the data.
        if (is_payload(tok.param, tok.group, g.upper())) {
            if (g.negative || !g.decimals.empty())
                return fail(e, g.offset, cmd, "negative or fractional data count " + g.text);
            if (g.integer > kMaxCount) return fail(e, g.offset, cmd, "data count " + g.text + " too large");
            std::size_t n = std::size_t(g.integer);
            // Comparing with what is left avoids adding n to i. A count equal to the remaining
            // bytes is accepted.
            if (n > d.size() - i)
                return fail(e, d.size(), cmd,
                            "data of " + std::to_string(n) + " bytes cut by the end of the data (" +
                                std::to_string(d.size() - i) + " left)");
            g.payload_offset = i;
            g.payload_length = n;
            // Skipping the data here keeps an ESC byte inside it from being taken for a new
            // command.
            i += n;
        }
        tok.groups.push_back(std::move(g));
        if (last) break;
    }
    tok.length = i - cmd;
    t.pos = i;
    return true;
}

// ESC%#A and ESC%#B switch languages.
void apply_language_switch(Tokenizer& t, const Token& tok) {
    // A switch counts only as a single group without a group character; any other shape leaves the
    // context as it is.
    if (tok.kind != TokenKind::Pcl || tok.param != '%' || tok.group != 0 || tok.groups.size() != 1) return;
    const PclGroup& g = tok.groups[0];
    if (g.letter == 'A') t.context = Context::Pcl;
    if (g.letter == 'B') t.context = Context::Hpgl;
    // The switch has already happened by now; a value other than 0 or 1 is only reported.
    if ((g.letter == 'A' || g.letter == 'B') && g.integer != 0 && g.integer != 1)
        flag(t, tok.offset, "language-switch", "language switch with value " + g.text);
}

// ---- HP-GL/2 --------------------------------------------------------------

bool is_letter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool is_blank(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// The caller must make sure that i is inside the data, because the first byte is read unchecked.
// Reading stops at the first byte that does not fit, so "10-5" gives 10 and leaves "-5" for the
// next call.
bool parse_hpgl_number(ByteSpan d, std::size_t& i, std::size_t cmd, double& out, ReadError& e) {
    std::size_t start = i;
    bool neg = false;
    if (d[i] == '+' || d[i] == '-') {
        neg = d[i] == '-';
        ++i;
    }
    double v = 0;
    std::size_t digits = 0, decimals = 0;
    while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
        if (++digits > kMaxDigits) return fail(e, i, cmd, "HP-GL/2 number with more than 10 digits");
        v = v * 10 + (d[i++] - '0');
    }
    if (i < d.size() && d[i] == '.') {
        ++i;
        double scale = 1;
        while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
            if (++decimals > kMaxDecimals) return fail(e, i, cmd, "HP-GL/2 number with more than 4 decimals");
            scale /= 10;
            v += (d[i++] - '0') * scale;
        }
    }
    // "5." and ".5" pass, while a lone sign or point fails here.
    if (digits == 0 && decimals == 0) return fail(e, start, cmd, "HP-GL/2 number without digits");
    out = neg ? -v : v;
    return true;
}

// PE: flags and base-32/64 numbers up to a mandatory ';'.
bool parse_pe(Tokenizer& t, std::size_t& i, std::size_t cmd, HpglCommand& h, ReadError& e) {
    ByteSpan d = t.data;
    bool seven_bit = false, pen_up = false, absolute = false;
    int fraction_bits = 0;
    std::vector<double> pending;  // the x of a pair waiting for its y
    enum { None, Pen, Fraction } wants = None;
    for (;;) {
        if (i >= d.size()) return fail(e, d.size(), cmd, "PE cut by the end of the data (no ';')");
        std::uint8_t b = d[i];
        if (b == ';') {
            // An x without its y, or a ':' or '>' without its number, is malformed at this point.
            if (!pending.empty() || wants != None)
                return fail(e, i, cmd, "PE ends with an odd count of numbers");
            ++i;
            return true;
        }
        if (b == ':' || b == '<' || b == '=' || b == '>' || b == '7') {
            if (!pending.empty() || wants != None) return fail(e, i, cmd, "PE flag inside a coordinate pair");
            // The driver sends only '<' and '=' (8-bit numbers).
            if (b == ':' || b == '>' || b == '7')
                flag(t, i, "pe-flag", std::string("PE flag '") + char(b) + "' the driver never sends");
            if (b == ':') wants = Pen;
            if (b == '<') pen_up = true;
            if (b == '=') absolute = true;
            if (b == '>') wants = Fraction;
            if (b == '7') seven_bit = true;
            ++i;
            continue;
        }
        // One encoded number, least significant digit first.
        std::size_t start = i;
        std::int64_t n = 0;
        int shift = 0;
        for (;;) {
            if (i >= d.size()) return fail(e, d.size(), cmd, "PE number cut by the end of the data");
            std::uint8_t c = d[i];
            bool final_digit;
            std::int64_t digit;
            if (seven_bit && c >= 63 && c <= 94) {
                final_digit = false, digit = c - 63;
            } else if (seven_bit && c >= 95 && c <= 126) {
                final_digit = true, digit = c - 95;
            } else if (!seven_bit && c >= 63 && c <= 126) {
                // Eight-bit digits carry six bits, from 63 for more to come and from 191 for the
                // last. The bytes 71 and 194 give 8 + 3 * 64 = 200. Seven-bit digits carry five
                // bits and start their last digit at 95.
                final_digit = false, digit = c - 63;
            } else if (!seven_bit && c >= 191 && c <= 254) {
                final_digit = true, digit = c - 191;
            } else {
                return fail(e, i, cmd, "byte " + hex_byte(c) + " inside PE");
            }
            // The limit allows seven six-bit digits (42 bits) or eight five-bit ones (40 bits),
            // well inside the 64-bit sum.
            if (shift > 36) return fail(e, start, cmd, "PE number with too many digits");
            n |= digit << shift;
            shift += seven_bit ? 5 : 6;
            ++i;
            if (final_digit) break;
        }
        // The lowest bit is the sign: 200 stands for 100, and 7 for (1 - 7) / 2 = -3.
        double v = (n % 2 == 0) ? double(n / 2) : double((1 - n) / 2);
        // A pen number or fraction count is taken before the scaling below and never becomes a
        // coordinate.
        if (wants == Pen) {
            h.pe_pen = int(v);
            wants = None;
            continue;
        }
        if (wants == Fraction) {
            if (v < 0 || v > 26) return fail(e, start, cmd, "PE fraction bits out of range");
            fraction_bits = int(v);
            wants = None;
            continue;
        }
        // With two fraction bits, a decoded 10 becomes 10 / 4 = 2.5.
        v /= double(std::int64_t(1) << fraction_bits);
        if (pending.empty()) {
            pending.push_back(v);
            continue;
        }
        h.points.push_back({pending[0], v, pen_up, absolute});
        pending.clear();
        pen_up = absolute = false;
    }
}

// Reads one mnemonic and what belongs to it. The caller must have a byte at the position. LB, PE,
// DT and CO have their own syntax, since their content may hold letters or semicolons that would
// end an ordinary parameter list.
bool parse_hpgl(Tokenizer& t, Token& tok, ReadError& e) {
    ByteSpan d = t.data;
    std::size_t cmd = t.pos;
    tok = {};
    tok.kind = TokenKind::Hpgl;
    tok.offset = cmd;
    if (!is_letter(d[cmd])) return fail(e, cmd, cmd, "byte " + hex_byte(d[cmd]) + " where an HP-GL/2 mnemonic starts");
    if (cmd + 1 >= d.size() || !is_letter(d[cmd + 1]))
        return fail(e, cmd + 1 < d.size() ? cmd + 1 : d.size(), cmd, "HP-GL/2 mnemonic is not two letters");
    HpglCommand& h = tok.hpgl;
    h.mnemonic = upper(std::string{char(d[cmd]), char(d[cmd + 1])});
    std::size_t i = cmd + 2;
    if (h.mnemonic == "LB") {
        while (i < d.size() && d[i] != t.label_terminator) h.label += char(d[i++]);
        if (i >= d.size()) return fail(e, d.size(), cmd, "label cut by the end of the data");
        ++i;
    } else if (h.mnemonic == "PE") {
        if (!parse_pe(t, i, cmd, h, e)) return false;
    } else if (h.mnemonic == "DT") {
        // DT<c>[,mode]; "DT;" restores ETX.
        if (i >= d.size()) return fail(e, d.size(), cmd, "DT cut by the end of the data");
        if (d[i] == ';') {
            t.label_terminator = 0x03;
            ++i;
        } else {
            // The terminator lives in the Tokenizer, not in the token, so it holds for later
            // labels until the next DT. Any byte but ';' is taken.
            t.label_terminator = d[i];
            h.label = std::string(1, char(d[i]));
            ++i;
            if (i < d.size() && d[i] == ',') {
                ++i;
                double mode = 0;
                // The number parser reads its first byte unchecked, so the end of the data must be
                // ruled out first.
                if (i >= d.size()) return fail(e, d.size(), cmd, "DT cut by the end of the data");
                if (!parse_hpgl_number(d, i, cmd, mode, e)) return false;
                h.params.push_back(mode);
            }
            if (i < d.size() && d[i] == ';') ++i;
        }
    } else if (h.mnemonic == "CO") {
        while (i < d.size() && is_blank(d[i])) ++i;
        if (i < d.size() && d[i] == '"') {
            ++i;
            while (i < d.size() && d[i] != '"') h.label += char(d[i++]);
            if (i >= d.size()) return fail(e, d.size(), cmd, "comment cut by the end of the data");
            ++i;
        }
        if (i < d.size() && d[i] == ';') ++i;
    } else {
        for (;;) {
            while (i < d.size() && (is_blank(d[i]) || d[i] == ',')) ++i;
            if (i >= d.size()) break;
            std::uint8_t b = d[i];
            if (b == ';') {
                ++i;
                break;
            }
            // The ';' is optional: in "PU100,200PD" the P ends the list. The letter or ESC is left
            // for the next token.
            if (is_letter(b) || b == ESC) break;
            if (b == '"') {  // a quoted string parameter (BP, WD and friends)
                std::size_t close = i + 1;
                while (close < d.size() && d[close] != '"') ++close;
                if (close >= d.size()) return fail(e, d.size(), cmd, "quoted string cut by the end of the data");
                // A string goes to label, not params; of several strings in one command the last
                // one stays.
                h.label.assign(reinterpret_cast<const char*>(d.data() + i + 1), close - i - 1);
                i = close + 1;
                continue;
            }
            if ((b >= '0' && b <= '9') || b == '-' || b == '+' || b == '.') {
                double v = 0;
                if (!parse_hpgl_number(d, i, cmd, v, e)) return false;
                h.params.push_back(v);
                continue;
            }
            return fail(e, i, cmd, "byte " + hex_byte(b) + " in HP-GL/2 parameters");
        }
    }
    tok.length = i - cmd;
    t.pos = i;
    return true;
}

// Call only where at_uel matched. It moves to PJL from any context, so a job may end in the middle
// of HP-GL/2.
Next uel_token(Tokenizer& t, Token& tok) {
    tok = {};
    tok.kind = TokenKind::Uel;
    tok.offset = t.pos;
    tok.length = kUelLength;
    t.pos += kUelLength;
    t.context = Context::Pjl;
    return Next::Token;
}

}  // namespace

std::string format_error(const ReadError& e) {
    std::string s = "offset " + std::to_string(e.offset);
    // The command's own offset is added only when the fault lies further inside it, as in "offset
    // 12 (command at 5): ...".
    if (e.command_offset != e.offset) s += " (command at " + std::to_string(e.command_offset) + ")";
    return s + ": " + e.message;
}

// Gives one token per call. The UEL test comes before the context branches, since UEL ends every
// language. End is returned only on a token border; data that stops inside a command is an error.
Next next_token(Tokenizer& t, Token& tok, ReadError& e) {
    ByteSpan d = t.data;
    if (t.context == Context::Start) {
        std::size_t i = t.pos;
        while (i < d.size() && d[i] == 0) ++i;
        // Leading NULs form one token and the context stays Start, so the next call examines the
        // byte after them. Past this block i equals the position.
        if (i > t.pos) {
            tok = {};
            tok.kind = TokenKind::Nul;
            tok.offset = t.pos;
            tok.length = i - t.pos;
            t.pos = i;
            return Next::Token;
        }
        if (i >= d.size()) {
            fail(e, i, i, "no job in the data: neither UEL nor ESC E");
            return Next::Error;
        }
        if (at_uel(d, i)) return uel_token(t, tok);
        if (d.size() - i >= 2 && d[i] == ESC && d[i + 1] == 'E') {
            // ESC E is not consumed here; the PCL branch below turns it into a normal token.
            t.context = Context::Pcl;
        } else {
            fail(e, i, i, "a job starts with UEL or ESC E, not byte " + hex_byte(d[i]));
            return Next::Error;
        }
    }
    if (t.pos >= d.size()) return Next::End;
    if (at_uel(d, t.pos)) return uel_token(t, tok);

    if (t.context == Context::Pjl) {
        static const char at[] = "@PJL";
        bool pjl = d.size() - t.pos >= 4;
        for (std::size_t i = 0; pjl && i < 4; ++i) pjl = d[t.pos + i] == std::uint8_t(at[i]);
        if (pjl) return read_pjl_line(t, tok, e) ? Next::Token : Next::Error;
        // The line is not consumed: the context changes and the same bytes go on to the PCL branch
        // below.
        flag(t, t.pos, "pjl-implicit-end", "PJL ended by a line without @PJL");
        t.context = Context::Pcl;
    }

    if (t.context == Context::Hpgl) {
        while (t.pos < d.size() && (is_blank(d[t.pos]) || d[t.pos] == ';')) ++t.pos;
        if (t.pos >= d.size()) return Next::End;
        if (d[t.pos] != ESC) return parse_hpgl(t, tok, e) ? Next::Token : Next::Error;
        // Needed a second time because the skipping above may have moved the position onto a UEL.
        // Without it parse_pcl would take the UEL for an ordinary ESC% command.
        if (at_uel(d, t.pos)) return uel_token(t, tok);
        if (!parse_pcl(t, tok, e)) return Next::Error;
        bool is_switch = tok.kind == TokenKind::Pcl && tok.param == '%';
        bool is_reset = tok.kind == TokenKind::Pcl && tok.param == 'E' && tok.groups.empty();
        // ESC E resets the printer, which also leaves HP-GL/2. Other PCL commands give a token and
        // a finding but keep the context.
        if (is_reset) t.context = Context::Pcl;
        if (is_switch) apply_language_switch(t, tok);
        if (!is_switch && !is_reset)
            flag(t, tok.offset, "pcl-in-hpgl", "PCL command inside HP-GL/2");
        return Next::Token;
    }

    // PCL
    if (d[t.pos] == ESC) {
        if (!parse_pcl(t, tok, e)) return Next::Error;
        apply_language_switch(t, tok);
        return Next::Token;
    }
    tok = {};
    tok.kind = TokenKind::Text;
    tok.offset = t.pos;
    std::size_t i = t.pos;
    while (i < d.size() && d[i] != ESC) ++i;
    tok.length = i - t.pos;
    t.pos = i;
    return Next::Token;
}

TokenList tokenize(ByteSpan data) {
    TokenList out;
    Tokenizer t;
    t.data = data;
    // Findings go straight into the result, so they survive an error, as do the tokens read before
    // it.
    t.findings = &out.findings;
    for (;;) {
        Token tok;
        Next n = next_token(t, tok, out.error);
        if (n == Next::End) break;
        if (n == Next::Error) {
            out.ok = false;
            break;
        }
        out.tokens.push_back(std::move(tok));
    }
    return out;
}

std::string printable(ByteSpan bytes, std::size_t max_bytes) {
    std::string s;
    // The limit counts input bytes, not characters of output: a control byte such as 0Ah becomes
    // the four characters <0A>.
    std::size_t n = bytes.size() < max_bytes ? bytes.size() : max_bytes;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = bytes[i];
        if (b == ESC) {
            s += "ESC";
        } else if (b >= 0x20 && b < 0x7F) {
            s += char(b);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", b);
            s += buf;
        }
    }
    if (n < bytes.size()) s += "...";
    return s;
}

// Gives one line per token for listings. The data must be what the token was cut from, as most
// kinds are printed from their offset and length.
std::string describe_token(const Token& t, ByteSpan data) {
    char head[32];
    std::snprintf(head, sizeof head, "%8zu  ", t.offset);
    std::string s = head;
    switch (t.kind) {
    case TokenKind::Nul:
        return s + "NUL x" + std::to_string(t.length);
    case TokenKind::Uel:
        return s + "UEL";
    case TokenKind::Pjl:
        return s + "PJL   " + printable(ByteSpan(data.data() + t.offset, t.length), 256);
    case TokenKind::Plane:
        return s + "PLANE " + hex_byte(t.plane_mask);
    case TokenKind::Text:
        return s + "TEXT  " + printable(data.subspan(t.offset, t.length));
    case TokenKind::Hpgl: {
        std::string line = s + "HPGL  " + t.hpgl.mnemonic;
        if (t.hpgl.mnemonic == "PE") return line + " (" + std::to_string(t.hpgl.points.size()) + " points)";
        // A label is shown alone, without the parameters; otherwise the raw bytes after the
        // two-letter mnemonic are printed.
        if (!t.hpgl.label.empty())
            line += " \"" + printable(ByteSpan(reinterpret_cast<const std::uint8_t*>(t.hpgl.label.data()),
                                               t.hpgl.label.size())) + "\"";
        else if (t.length > 2)
            line += " " + printable(data.subspan(t.offset + 2, t.length - 2));
        return line;
    }
    case TokenKind::Pcl:
        break;
    }
    s += "PCL   ESC";
    s += t.param;
    if (t.group) s += t.group;
    std::size_t data_bytes = 0;
    for (const auto& g : t.groups) {
        s += g.text;
        s += g.letter;
        // Data bytes are counted and not printed: ESC*b2m3W with its data reads "ESC*b2m3W[3]  (3
        // data bytes)".
        if (g.payload_length) s += "[" + std::to_string(g.payload_length) + "]";
        data_bytes += g.payload_length;
    }
    if (data_bytes) s += "  (" + std::to_string(data_bytes) + " data bytes)";
    return s;
}

}  // namespace reader
