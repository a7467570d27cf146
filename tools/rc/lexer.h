// The compiler's preprocessor and tokenizer (internal to tools/rc).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rc::detail {

struct Location {
    std::string file;
    int line = 0;
    int col = 0;
};

// Thrown inside the compiler only; compile_file turns it into a message.
struct Error {
    Location at;
    std::string message;
};

enum class Tk { End, Ident, Number, String, Punct };

struct Token {
    Tk kind = Tk::End;
    std::string text;  // identifier, punctuation, or the string's cp1252 bytes
    std::int64_t value = 0;
    bool is_long = false;  // a number with an L suffix
    Location at;
    int depth = 0;  // macro expansion depth
};

class Lexer {
public:
    Lexer(std::vector<std::string> include_dirs) : include_dirs_(std::move(include_dirs)) {}

    void push_file(const std::string& path, const Location& from);
    void push_text(const std::string& text, const std::string& name);
    void define(const std::string& name, const std::string& value);
    void define_number(const std::string& name, std::int64_t value, const Location& at);

    Token next();
    const std::vector<std::string>& dependencies() const { return deps_; }
    // A file named by a script (BITMAP "x.bmp"): the including file's folder
    // first, then the include folders. "" when not found.
    std::string find_file(const std::string& name, const Location& from) const;

private:
    struct Cond {
        bool active;        // this branch is taken
        bool taken;         // some branch of this #if was taken
        bool parent_active;
        bool seen_else;
    };
    struct Source {
        std::string path;
        std::string dir;
        std::string text;
        std::size_t pos = 0;
        int line = 1;
        int col = 1;
        bool at_line_start = true;
        std::vector<Cond> conds;
    };

    bool active(const Source& s) const { return s.conds.empty() || s.conds.back().active; }
    void skip_space(Source& s);
    Token lex(Source& s);
    std::vector<Token> tokenize(const std::string& text, const Location& at);
    void directive(Source& s);
    std::string rest_of_line(Source& s);
    bool expand(const Token& t);
    std::vector<Token> expand_all(std::vector<Token> in, int depth);
    std::int64_t eval_condition(std::vector<Token> tokens, const Location& at);
    void advance(Source& s, std::size_t n = 1);

    std::vector<std::string> include_dirs_;
    std::vector<Source> stack_;
    std::deque<Token> pending_;
    std::map<std::string, std::vector<Token>> macros_;
    std::vector<std::string> deps_;
    std::set<std::string> once_;  // files that said #pragma once
};

// Evaluates a C-like integer expression (|, ^, &, ==, !=, <, >, <=, >=, +, -,
// *, /, %, unary - ~ ! and NOT, parentheses). Identifiers are 0 (for #if).
std::int64_t eval_tokens(const std::vector<Token>& tokens, const Location& at);

}  // namespace rc::detail
