/*
 * Turns resource script text into tokens and runs the preprocessor on the way: conditionals,
 * simple macros and includes. After a file or text is pushed, next delivers tokens one by one:
 * first macro replacements waiting in pending_, then the source on top of stack_, returning to the
 * includer when that source ends. Macros, the once set and the dependency list are shared by the
 * sources, while open conditionals belong to a single source. Eval computes integer expressions
 * for #if and for callers of eval_tokens. Errors leave as a thrown Error with a location.
 */
#include "tools/rc/lexer.h"

#include "tools/rc/rc.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace rc::detail {

namespace {

[[noreturn]] void fail(const Location& at, std::string msg) { throw Error{at, std::move(msg)}; }

bool is_ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// A recursive-descent evaluator over a token list.
struct Eval {
    // Borrowed, so the token list must outlive the evaluator.
    const std::vector<Token>& t;
    std::size_t i = 0;
    Location at;

    const Token* peek() const { return i < t.size() ? &t[i] : nullptr; }
    bool punct(const char* p) {
        const Token* k = peek();
        if (k && k->kind == Tk::Punct && k->text == p) {
            ++i;
            return true;
        }
        return false;
    }
    // Reads one operand with its unary operators. They recurse here and not into expr, so they
    // bind tighter than binary ones: -2 + 3 is (-2) + 3.
    std::int64_t primary() {
        const Token* k = peek();
        if (!k) fail(at, "expression expected");
        if (k->kind == Tk::Number) {
            ++i;
            return k->value;
        }
        if (k->kind == Tk::Ident) {
            ++i;
            // NOT acts as ~ on one operand. Any other name still present counts as 0, as in a C
            // #if.
            if (k->text == "NOT") return ~primary();
            return 0;
        }
        if (punct("(")) {
            const std::int64_t v = expr(0);
            if (!punct(")")) fail(k->at, "')' expected");
            return v;
        }
        if (punct("-")) return -primary();
        if (punct("+")) return primary();
        if (punct("~")) return ~primary();
        if (punct("!")) return !primary();
        fail(k->at, "unexpected '" + k->text + "' in expression");
    }
    // Higher binds tighter, in C's order, so a & b == c means a & (b == c). 0 marks what is not a
    // binary operator, which is how a closing bracket ends an expression.
    static int precedence(const std::string& op) {
        if (op == "||") return 1;
        if (op == "&&") return 2;
        if (op == "|") return 3;
        if (op == "^") return 4;
        if (op == "&") return 5;
        if (op == "==" || op == "!=") return 6;
        if (op == "<" || op == ">" || op == "<=" || op == ">=") return 7;
        if (op == "+" || op == "-") return 8;
        if (op == "*" || op == "/" || op == "%") return 9;
        return 0;
    }
    // Precedence climbing: takes operators that bind tighter than min and leaves the rest to the
    // caller. Passing p for the right side groups equal levels from the left: in 10 - 3 - 2 the
    // inner call returns 3 at the second minus, as 8 <= 8, so lhs becomes 7 and then 5.
    std::int64_t expr(int min) {
        std::int64_t lhs = primary();
        for (;;) {
            const Token* k = peek();
            if (!k || k->kind != Tk::Punct) return lhs;
            const int p = precedence(k->text);
            if (p == 0 || p <= min) return lhs;
            const std::string op = k->text;
            ++i;
            const std::int64_t rhs = expr(p);
            // Both sides of || and && are evaluated too, so a zero divisor is reported even where
            // the left side already decides the result.
            if ((op == "/" || op == "%") && rhs == 0) fail(k->at, "division by zero");
            if (op == "||") lhs = lhs || rhs;
            else if (op == "&&") lhs = lhs && rhs;
            else if (op == "|") lhs |= rhs;
            else if (op == "^") lhs ^= rhs;
            else if (op == "&") lhs &= rhs;
            else if (op == "==") lhs = lhs == rhs;
            else if (op == "!=") lhs = lhs != rhs;
            else if (op == "<") lhs = lhs < rhs;
            else if (op == ">") lhs = lhs > rhs;
            else if (op == "<=") lhs = lhs <= rhs;
            else if (op == ">=") lhs = lhs >= rhs;
            else if (op == "+") lhs += rhs;
            else if (op == "-") lhs -= rhs;
            else if (op == "*") lhs *= rhs;
            else if (op == "/") lhs /= rhs;
            else lhs %= rhs;
        }
    }
};

}  // namespace

// Expands no macros, so callers do that first. The whole list must be one expression: 1 2 is
// refused at the 2. The location at serves when tokens run out.
std::int64_t eval_tokens(const std::vector<Token>& tokens, const Location& at) {
    Eval e{tokens, 0, at};
    const std::int64_t v = e.expr(0);
    if (e.i != tokens.size()) fail(tokens[e.i].at, "unexpected '" + tokens[e.i].text + "' in expression");
    return v;
}

// Text is consumed through here so that line, col and at_line_start stay in step with pos; moving
// pos directly would give wrong locations and hide directives. It stops at the end of the text, so
// n may overshoot.
void Lexer::advance(Source& s, std::size_t n) {
    for (std::size_t k = 0; k < n && s.pos < s.text.size(); ++k) {
        const char c = s.text[s.pos++];
        if (c == '\n') {
            ++s.line;
            s.col = 1;
            s.at_line_start = true;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++s.col;  // columns count characters, not UTF-8 bytes
        }
    }
}

// The pushed file is read to its end before its includer goes on. The limit turns endless
// self-inclusion into an error: a push is refused once 33 sources are open.
void Lexer::push_file(const std::string& path, const Location& from) {
    if (stack_.size() > 32) fail(from, "#include nested too deeply");
    std::error_code ec;
    const std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (once_.count(key)) return;
    Source s;
    if (!read_whole(path, s.text)) fail(from, "cannot read " + path);
    s.path = path;
    s.dir = std::filesystem::path(path).parent_path().string();
    deps_.push_back(path);
    stack_.push_back(std::move(s));
}

// Unlike push_file, records no dependency and checks neither the depth nor the once set. The name
// serves for messages and as the base of relative includes.
void Lexer::push_text(const std::string& text, const std::string& name) {
    Source s;
    s.text = text;
    s.path = name;
    s.dir = std::filesystem::path(name).parent_path().string();
    stack_.push_back(std::move(s));
}

// Macros inside the value are resolved when the name is used, so definitions may come in any
// order. A later one replaces an earlier one.
void Lexer::define(const std::string& name, const std::string& value) {
    macros_[name] = tokenize(value, Location{"<command line>", 0, 0});
}

// Stores a ready token, which lets the value be negative; tokenized text would give a minus sign
// and a number.
void Lexer::define_number(const std::string& name, std::int64_t value, const Location& at) {
    Token t;
    t.kind = Tk::Number;
    t.value = value;
    t.text = std::to_string(value);
    t.at = at;
    macros_[name] = {t};
}

// The including file's directory is searched first, then include_dirs_ in order, so a neighbour
// wins over a file of the same name elsewhere. Quoted and angled names are treated alike. Empty
// means not found.
std::string Lexer::find_file(const std::string& name, const Location& from) const {
    namespace fs = std::filesystem;
    const fs::path p(name);
    if (p.is_absolute()) return fs::is_regular_file(p) ? name : std::string();
    std::vector<std::string> dirs;
    dirs.push_back(fs::path(from.file).parent_path().string());
    for (const auto& d : include_dirs_) dirs.push_back(d);
    for (const auto& d : dirs) {
        const fs::path c = d.empty() ? p : fs::path(d) / p;
        std::error_code ec;
        if (fs::is_regular_file(c, ec)) return c.string();
    }
    return {};
}

// Newlines set at_line_start, and nothing here clears it; next does that once something other than
// a directive follows. So a # after indentation or a comment still starts a directive.
void Lexer::skip_space(Source& s) {
    while (s.pos < s.text.size()) {
        const char c = s.text[s.pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            advance(s);
        } else if (c == '\\' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '\n') {
            advance(s, 2);
        } else if (c == '/' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '/') {
            while (s.pos < s.text.size() && s.text[s.pos] != '\n') advance(s);
        } else if (c == '/' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '*') {
            const Location at{s.path, s.line, s.col};
            const bool was_start = s.at_line_start;
            advance(s, 2);
            while (s.pos + 1 < s.text.size() && !(s.text[s.pos] == '*' && s.text[s.pos + 1] == '/')) advance(s);
            if (s.pos + 1 >= s.text.size()) fail(at, "unterminated comment");
            advance(s, 2);
            if (was_start) s.at_line_start = true;
        } else {
            return;
        }
    }
}

// Reads one token at pos. Callers skip blanks and check for the end first, because the first
// character is read without a test.
Token Lexer::lex(Source& s) {
    Token t;
    t.at = Location{s.path, s.line, s.col};
    const char c = s.text[s.pos];
    if (is_ident_start(c)) {
        const std::size_t start = s.pos;
        while (s.pos < s.text.size() && is_ident_char(s.text[s.pos])) advance(s);
        t.kind = Tk::Ident;
        t.text = s.text.substr(start, s.pos - start);
        return t;
    }
    if (c >= '0' && c <= '9') {
        const std::size_t start = s.pos;
        // Unsigned, so sixteen hex digits fit; 0xFFFFFFFFFFFFFFFF then becomes -1 in the signed
        // value. A leading 0 does not mean octal: 010 is ten.
        std::uint64_t v = 0;
        if (c == '0' && s.pos + 1 < s.text.size() && (s.text[s.pos + 1] == 'x' || s.text[s.pos + 1] == 'X')) {
            advance(s, 2);
            int digits = 0;
            while (s.pos < s.text.size() && std::isxdigit(static_cast<unsigned char>(s.text[s.pos]))) {
                const char d = s.text[s.pos];
                // Setting bit 20h folds case: F is 46h, becomes 66h, and 66h - 61h + 10 is 15.
                v = v * 16 + static_cast<unsigned>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
                if (++digits > 16) fail(t.at, "number too large");
                advance(s);
            }
            if (digits == 0) fail(t.at, "hex digits expected");
        } else {
            while (s.pos < s.text.size() && s.text[s.pos] >= '0' && s.text[s.pos] <= '9') {
                v = v * 10 + static_cast<unsigned>(s.text[s.pos] - '0');
                // Tested after each digit, so the next multiplication by ten cannot overflow 64
                // bits. The largest decimal number is 1099511627775.
                if (v > 0xFFFFFFFFFFull) fail(t.at, "number too large");
                advance(s);
            }
        }
        // Suffixes do not change the value; L is remembered in is_long and U is dropped. A name
        // character after them makes 12ab an error and not two tokens.
        while (s.pos < s.text.size() && (s.text[s.pos] == 'L' || s.text[s.pos] == 'l' || s.text[s.pos] == 'U' ||
                                         s.text[s.pos] == 'u')) {
            if (s.text[s.pos] == 'L' || s.text[s.pos] == 'l') t.is_long = true;
            advance(s);
        }
        if (s.pos < s.text.size() && is_ident_char(s.text[s.pos])) fail(t.at, "bad number");
        t.kind = Tk::Number;
        t.value = static_cast<std::int64_t>(v);
        t.text = s.text.substr(start, s.pos - start);
        return t;
    }
    if (c == '"') {
        advance(s);
        t.kind = Tk::String;
        // The collected text is Windows-1252: source characters are converted, while escapes add
        // their byte unchanged.
        for (;;) {
            if (s.pos >= s.text.size() || s.text[s.pos] == '\n') fail(t.at, "unterminated string");
            const char d = s.text[s.pos];
            const Location here{s.path, s.line, s.col};
            if (d == '"') {
                if (s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '"') {  // "" is one quote
                    t.text.push_back('"');
                    advance(s, 2);
                    continue;
                }
                advance(s);
                break;
            }
            if (d == '\\') {
                if (s.pos + 1 >= s.text.size()) fail(here, "unterminated string");
                const char e = s.text[s.pos + 1];
                advance(s, 2);
                switch (e) {
                case 'r': t.text.push_back('\r'); break;
                case 'n': t.text.push_back('\n'); break;
                case 't': t.text.push_back('\t'); break;
                case 'a': t.text.push_back('\a'); break;
                case '\\': t.text.push_back('\\'); break;
                case '"': t.text.push_back('"'); break;
                case 'x': case 'X': {
                    int v = 0, n = 0;
                    // Takes two digits at most, so \x41B is the byte 41h and the letter B. This
                    // matches escape_string, which writes two.
                    while (n < 2 && s.pos < s.text.size() && std::isxdigit(static_cast<unsigned char>(s.text[s.pos]))) {
                        const char h = s.text[s.pos];
                        v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                        ++n;
                        advance(s);
                    }
                    if (n == 0) fail(here, "\\x needs hex digits");
                    t.text.push_back(static_cast<char>(v));
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // \101 runs through 1, 8 and 65. Three digits can reach 511, hence the
                        // test: \400 would be 256.
                        int v = e - '0', n = 1;
                        while (n < 3 && s.pos < s.text.size() && s.text[s.pos] >= '0' && s.text[s.pos] <= '7') {
                            v = v * 8 + (s.text[s.pos] - '0');
                            ++n;
                            advance(s);
                        }
                        if (v > 255) fail(here, "octal escape above \\377");
                        t.text.push_back(static_cast<char>(v));
                    } else {
                        fail(here, std::string("unknown escape \\") + e);
                    }
                }
                continue;
            }
            // One source character: its UTF-8 bytes, converted.
            std::size_t n = 1;
            // The lead byte gives the length: E2h starts a three-byte character. A stray
            // continuation byte counts as one and is refused by the conversion, as is a character
            // cut off by the end of the text.
            const auto b = static_cast<unsigned char>(d);
            if (b >= 0xF0) n = 4;
            else if (b >= 0xE0) n = 3;
            else if (b >= 0xC0) n = 2;
            const std::string_view ch(s.text.data() + s.pos, std::min(n, s.text.size() - s.pos));
            std::string conv;
            if (!utf8_to_cp1252(ch, conv, nullptr) || conv.size() != 1)
                fail(here, "character '" + std::string(ch) + "' has no Windows-1252 code");
            t.text += conv;
            advance(s, ch.size());
        }
        return t;
    }
    // Tried before single characters, or <= would come out as two tokens.
    static const char* two[] = {"||", "&&", "==", "!=", "<=", ">="};
    for (const char* p : two) {
        if (s.text.compare(s.pos, 2, p) == 0) {
            t.kind = Tk::Punct;
            t.text = p;
            advance(s, 2);
            return t;
        }
    }
    if (std::string_view(",|&()+-~*/{}=;<>!^%:.[]").find(c) != std::string_view::npos) {
        t.kind = Tk::Punct;
        t.text = std::string(1, c);
        advance(s);
        return t;
    }
    std::size_t n = 1;
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
    fail(t.at, "unexpected character '" + s.text.substr(s.pos, n) + "'");
}

// For the text of directives and definitions; macros stay unexpanded. Tokens get the given
// location, since positions within the extracted text would not match the file.
std::vector<Token> Lexer::tokenize(const std::string& text, const Location& at) {
    Source s;
    s.text = text;
    s.path = at.file;
    s.line = at.line;
    std::vector<Token> out;
    for (;;) {
        skip_space(s);
        if (s.pos >= s.text.size()) break;
        Token t = lex(s);
        t.at = at;
        out.push_back(std::move(t));
    }
    return out;
}

// Stops before the newline, so that skip_space passes it and marks a new line. A backslash-newline
// becomes a space, which keeps the words on either side apart.
std::string Lexer::rest_of_line(Source& s) {
    std::string out;
    while (s.pos < s.text.size() && s.text[s.pos] != '\n') {
        if (s.text[s.pos] == '\\' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '\n') {
            advance(s, 2);
            out.push_back(' ');
            continue;
        }
        if (s.text.compare(s.pos, 2, "//") == 0) {
            while (s.pos < s.text.size() && s.text[s.pos] != '\n') advance(s);
            break;
        }
        out.push_back(s.text[s.pos]);
        advance(s);
    }
    return out;
}

// Expands a complete list for #if, where the token stream uses expand and pending_. depth counts
// nesting, so a macro that names itself gives an error instead of endless recursion.
std::vector<Token> Lexer::expand_all(std::vector<Token> in, int depth) {
    if (depth > 32) fail(in.empty() ? Location{} : in[0].at, "macro expands too deep");
    std::vector<Token> out;
    for (auto& t : in) {
        auto it = t.kind == Tk::Ident ? macros_.find(t.text) : macros_.end();
        if (it == macros_.end()) {
            out.push_back(std::move(t));
            continue;
        }
        auto more = expand_all(it->second, depth + 1);
        for (auto& m : more) m.at = t.at;
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

std::int64_t Lexer::eval_condition(std::vector<Token> tokens, const Location& at) {
    // defined is settled before expansion: with FOO defined as 1, expanding first would turn
    // defined(FOO) into defined(1) and lose the name.
    std::vector<Token> resolved;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Tk::Ident && tokens[i].text == "defined") {
            std::size_t j = i + 1;
            const bool paren = j < tokens.size() && tokens[j].kind == Tk::Punct && tokens[j].text == "(";
            if (paren) ++j;
            if (j >= tokens.size() || tokens[j].kind != Tk::Ident) fail(at, "defined needs a name");
            Token v;
            v.kind = Tk::Number;
            v.value = macros_.count(tokens[j].text) ? 1 : 0;
            v.at = tokens[i].at;
            resolved.push_back(v);
            if (paren) {
                ++j;
                if (j >= tokens.size() || tokens[j].text != ")") fail(at, "')' expected");
            }
            i = j;
            continue;
        }
        resolved.push_back(tokens[i]);
    }
    auto expanded = expand_all(std::move(resolved), 0);
    // Reached by a bare #if and also when the macros in it expand to nothing.
    if (expanded.empty()) fail(at, "#if needs an expression");
    return eval_tokens(expanded, at);
}

// Runs one directive, with pos on the #. Conditionals come before the active test because skipped
// text must still pair its nested #if and #endif; otherwise an inner #endif would close the outer
// block. Other directives are ignored there, even unknown ones.
void Lexer::directive(Source& s) {
    const Location at{s.path, s.line, s.col};
    advance(s);  // '#'
    while (s.pos < s.text.size() && (s.text[s.pos] == ' ' || s.text[s.pos] == '\t')) advance(s);
    std::string name;
    while (s.pos < s.text.size() && is_ident_char(s.text[s.pos])) {
        name.push_back(s.text[s.pos]);
        advance(s);
    }
    const std::string rest = rest_of_line(s);
    // Called on demand, so the words of a skipped branch are not tokenized and cannot raise
    // errors.
    auto words = [&] { return tokenize(rest, at); };

    if (name == "if" || name == "ifdef" || name == "ifndef") {
        const bool parent = active(s);
        bool value = false;
        if (parent) {
            if (name == "if") {
                value = eval_condition(words(), at) != 0;
            } else {
                auto w = words();
                if (w.size() != 1 || w[0].kind != Tk::Ident) fail(at, "#" + name + " needs one name");
                value = macros_.count(w[0].text) != 0;
                if (name == "ifndef") value = !value;
            }
        }
        // Under an inactive parent the condition is not evaluated; parent_active then keeps a
        // later #elif or #else from switching the block on.
        s.conds.push_back(Cond{parent && value, value, parent, false});
        return;
    }
    if (name == "elif" || name == "else" || name == "endif") {
        if (s.conds.empty()) fail(at, "#" + name + " without #if");
        Cond& c = s.conds.back();
        if (name == "endif") {
            s.conds.pop_back();
            return;
        }
        if (c.seen_else) fail(at, "#" + name + " after #else");
        if (name == "else") {
            c.seen_else = true;
            c.active = c.parent_active && !c.taken;
            c.taken = true;
            return;
        }
        // Evaluated only while this branch can still be chosen, so after #if 1 an #elif 1 / 0
        // passes. taken stays set once a branch was used, so at most one is read.
        const bool value = c.parent_active && !c.taken && eval_condition(words(), at) != 0;
        c.active = value;
        c.taken = c.taken || value;
        return;
    }
    if (!active(s)) return;
    if (name == "define") {
        std::size_t i = 0;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < rest.size() && is_ident_char(rest[j])) ++j;
        if (j == i || !is_ident_start(rest[i])) fail(at, "#define needs a name");
        // Only a bracket directly after the name is a parameter list; in #define A (1) it belongs
        // to the value.
        if (j < rest.size() && rest[j] == '(') fail(at, "function-like macros are not supported");
        // Without a value the list is empty: the name counts as defined and vanishes where it is
        // used.
        macros_[rest.substr(i, j - i)] = tokenize(rest.substr(j), at);
        return;
    }
    if (name == "undef") {
        auto w = words();
        if (w.size() != 1 || w[0].kind != Tk::Ident) fail(at, "#undef needs one name");
        macros_.erase(w[0].text);
        return;
    }
    if (name == "include") {
        std::size_t i = rest.find_first_of("\"<");
        if (i == std::string::npos) fail(at, "#include needs a file name");
        const char close = rest[i] == '"' ? '"' : '>';
        const std::size_t j = rest.find(close, i + 1);
        if (j == std::string::npos) fail(at, "#include: unterminated file name");
        const std::string file = rest.substr(i + 1, j - i - 1);
        const std::string found = find_file(file, at);
        if (found.empty()) fail(at, "cannot find include file " + file);
        push_file(found, at);
        return;
    }
    if (name == "pragma") {
        auto w = words();
        if (w.size() == 1 && w[0].kind == Tk::Ident && w[0].text == "once") {
            std::error_code ec;
            once_.insert(std::filesystem::weakly_canonical(s.path, ec).string());
        }
        return;
    }
    if (name == "line" || name.empty()) return;
    if (name == "error") fail(at, "#error" + rest);
    fail(at, "unknown directive #" + name);
}

// Puts the replacement at the front of pending_, where next looks first, so macros inside it are
// expanded in turn. False means that the name is no macro.
bool Lexer::expand(const Token& t) {
    auto it = macros_.find(t.text);
    if (it == macros_.end()) return false;
    if (t.depth > 32) fail(t.at, "macro expands too deep");
    // Runs backwards because each push_front lands before the last: pushing c, b, a leaves a b c.
    for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
        Token copy = *r;
        copy.at = t.at;
        // With A defined as B and B as 3, the tokens have depths 0, 1 and 2. A macro that leads
        // back to itself keeps raising the depth until the test above stops it.
        copy.depth = t.depth + 1;
        pending_.push_front(std::move(copy));
    }
    return true;
}

Token Lexer::next() {
    for (;;) {
        if (!pending_.empty()) {
            Token t = std::move(pending_.front());
            pending_.pop_front();
            if (t.kind == Tk::Ident && expand(t)) continue;
            return t;
        }
        if (stack_.empty()) {
            Token end;
            end.kind = Tk::End;
            return end;
        }
        Source& s = stack_.back();
        skip_space(s);
        if (s.pos >= s.text.size()) {
            // An #if must be closed in the source that opened it.
            if (!s.conds.empty()) fail(Location{s.path, s.line, s.col}, "#if without #endif");
            stack_.pop_back();
            continue;
        }
        if (s.at_line_start && s.text[s.pos] == '#') {
            directive(s);
            // directive may have pushed an included file, so the loop fetches the top of stack_
            // again instead of going on with s.
            continue;
        }
        s.at_line_start = false;
        if (!active(s)) {
            // Skipped lines are not tokens; strings and comments in them may be anything.
            while (s.pos < s.text.size() && s.text[s.pos] != '\n') advance(s);
            continue;
        }
        Token t = lex(s);
        if (t.kind == Tk::Ident && expand(t)) continue;
        return t;
    }
}

}  // namespace rc::detail
