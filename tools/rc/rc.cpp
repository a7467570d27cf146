#include "tools/rc/rc.h"

#include "platform/include/winres.h"
#include "platform/module/templates.h"
#include "platform/ver/ver.h"
#include "tools/rc/lexer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace rc {

using namespace win;
using namespace win::module;
using detail::Error;
using detail::Location;
using detail::Tk;
using detail::Token;

const std::vector<ControlDefault>& control_defaults() {
    constexpr DWORD base = WS_CHILD | WS_VISIBLE;
    static const std::vector<ControlDefault> table = {
        {"LTEXT", CLASS_STATIC, base | SS_LEFT | WS_GROUP, true},
        {"RTEXT", CLASS_STATIC, base | SS_RIGHT | WS_GROUP, true},
        {"CTEXT", CLASS_STATIC, base | SS_CENTER | WS_GROUP, true},
        {"PUSHBUTTON", CLASS_BUTTON, base | BS_PUSHBUTTON | WS_TABSTOP, true},
        {"DEFPUSHBUTTON", CLASS_BUTTON, base | BS_DEFPUSHBUTTON | WS_TABSTOP, true},
        {"CHECKBOX", CLASS_BUTTON, base | BS_CHECKBOX | WS_TABSTOP, true},
        {"AUTOCHECKBOX", CLASS_BUTTON, base | BS_AUTOCHECKBOX | WS_TABSTOP, true},
        {"RADIOBUTTON", CLASS_BUTTON, base | BS_RADIOBUTTON, true},
        {"AUTORADIOBUTTON", CLASS_BUTTON, base | BS_AUTORADIOBUTTON, true},
        {"STATE3", CLASS_BUTTON, base | BS_3STATE | WS_TABSTOP, true},
        {"AUTO3STATE", CLASS_BUTTON, base | BS_AUTO3STATE | WS_TABSTOP, true},
        {"GROUPBOX", CLASS_BUTTON, base | BS_GROUPBOX, true},
        {"EDITTEXT", CLASS_EDIT, base | ES_LEFT | WS_BORDER | WS_TABSTOP, false},
        {"LISTBOX", CLASS_LISTBOX, base | LBS_NOTIFY | WS_BORDER, false},
        {"COMBOBOX", CLASS_COMBOBOX, base | CBS_SIMPLE | WS_TABSTOP, false},
        {"SCROLLBAR", CLASS_SCROLLBAR, base | SBS_HORZ, false},
        {"ICON", CLASS_STATIC, base | SS_ICON, true},
    };
    return table;
}

namespace {

[[noreturn]] void fail(const Location& at, std::string msg) { throw Error{at, std::move(msg)}; }

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool read_binary(const std::string& path, std::vector<BYTE>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

class Parser {
public:
    Parser(detail::Lexer& lx) : lx_(lx) {}

    void run() {
        while (peek().kind != Tk::End) statement();
        flush_strings();
    }

    std::vector<BuildResource> resources;

private:
    detail::Lexer& lx_;
    std::deque<Token> ahead_;
    std::map<WORD, std::pair<std::string, Location>> strings_;
    std::set<std::pair<std::string, std::string>> seen_;  // (type, name) as displayed
    WORD next_icon_image_ = 1;

    const Token& peek(std::size_t k = 0) {
        while (ahead_.size() <= k) ahead_.push_back(lx_.next());
        return ahead_[k];
    }
    Token take() {
        peek();
        Token t = std::move(ahead_.front());
        ahead_.pop_front();
        return t;
    }
    bool is_word(const Token& t, const char* w) const { return t.kind == Tk::Ident && upper_ascii(t.text) == w; }
    bool is_punct(const Token& t, const char* p) const { return t.kind == Tk::Punct && t.text == p; }
    bool accept_word(const char* w) {
        if (is_word(peek(), w)) {
            take();
            return true;
        }
        return false;
    }
    bool accept_punct(const char* p) {
        if (is_punct(peek(), p)) {
            take();
            return true;
        }
        return false;
    }
    void comma() { accept_punct(","); }
    void expect_comma() {
        if (!accept_punct(",")) fail(peek().at, "',' expected");
    }
    [[noreturn]] void unexpected(const char* what) {
        const Token& t = peek();
        fail(t.at, std::string(what) + " expected, found " +
                       (t.kind == Tk::End ? std::string("end of file") : "'" + t.text + "'"));
    }
    void begin() {
        if (!accept_word("BEGIN") && !accept_punct("{")) unexpected("BEGIN");
    }
    bool at_end() {
        if (accept_word("END") || accept_punct("}")) return true;
        if (peek().kind == Tk::End) unexpected("END");
        return false;
    }

    // ---- expressions ----
    bool starts_expression(const Token& t) {
        return t.kind == Tk::Number || is_punct(t, "(") || is_punct(t, "-") || is_punct(t, "~") ||
               is_punct(t, "+") || is_word(t, "NOT");
    }
    std::int64_t primary() {
        const Token t = take();
        if (t.kind == Tk::Number) return t.value;
        if (is_punct(t, "(")) {
            const std::int64_t v = expr(0);
            if (!accept_punct(")")) unexpected("')'");
            return v;
        }
        if (is_punct(t, "-")) return -primary();
        if (is_punct(t, "+")) return primary();
        if (is_punct(t, "~") || is_word(t, "NOT")) return ~primary();
        if (t.kind == Tk::Ident) fail(t.at, "undefined name '" + t.text + "'");
        fail(t.at, "number expected, found '" + t.text + "'");
    }
    static int precedence(const Token& t) {
        if (t.kind != Tk::Punct) return 0;
        if (t.text == "|") return 1;
        if (t.text == "^") return 2;
        if (t.text == "&") return 3;
        if (t.text == "+" || t.text == "-") return 4;
        if (t.text == "*" || t.text == "/" || t.text == "%") return 5;
        return 0;
    }
    std::int64_t expr(int min) {
        std::int64_t lhs = primary();
        for (;;) {
            const int p = precedence(peek());
            if (p == 0 || p <= min) return lhs;
            const Token op = take();
            const std::int64_t rhs = expr(p);
            if ((op.text == "/" || op.text == "%") && rhs == 0) fail(op.at, "division by zero");
            if (op.text == "|") lhs |= rhs;
            else if (op.text == "^") lhs ^= rhs;
            else if (op.text == "&") lhs &= rhs;
            else if (op.text == "+") lhs += rhs;
            else if (op.text == "-") lhs -= rhs;
            else if (op.text == "*") lhs *= rhs;
            else if (op.text == "/") lhs /= rhs;
            else lhs %= rhs;
        }
    }
    std::int64_t number() {
        if (!starts_expression(peek())) {
            if (peek().kind == Tk::Ident) fail(peek().at, "undefined name '" + peek().text + "'");
            unexpected("number");
        }
        return expr(0);
    }
    WORD word_value() {
        const Location at = peek().at;
        const std::int64_t v = number();
        if (v < -32768 || v > 65535) fail(at, "value does not fit in 16 bits");
        return static_cast<WORD>(v);
    }
    INT16 coord() { return static_cast<INT16>(word_value()); }
    DWORD dword_value() {
        const Location at = peek().at;
        const std::int64_t v = number();
        if (v < -2147483648LL || v > 0xFFFFFFFFLL) fail(at, "value does not fit in 32 bits");
        return static_cast<DWORD>(v);
    }
    // `base` then "| a | NOT b ...": plain terms add bits, NOT terms clear them.
    DWORD style(DWORD base) {
        DWORD v = base;
        do {
            if (accept_word("NOT")) {
                v &= ~static_cast<DWORD>(expr(1));
            } else {
                v |= static_cast<DWORD>(expr(1));
            }
        } while (accept_punct("|"));
        return v;
    }
    std::string string_literal() {
        if (peek().kind != Tk::String) unexpected("string");
        std::string s = take().text;
        while (peek().kind == Tk::String) s += take().text;  // adjacent literals join
        return s;
    }

    // ---- names ----
    ResName resource_name() {
        const Token& t = peek();
        if (t.kind == Tk::String || t.kind == Tk::Ident) {
            const Token n = take();
            auto r = ResName::parse(n.text);
            if (!r) fail(n.at, "bad resource name");
            return *r;
        }
        const Location at = t.at;
        const std::int64_t v = number();
        if (v < 1 || v > 65535) fail(at, "resource id must be 1 to 65535");
        return ResName::number(static_cast<WORD>(v));
    }
    void skip_memory_options() {
        static const char* opts[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE",
                                     "PURE", "IMPURE", "SHARED", "NONSHARED"};
        for (;;) {
            bool any = false;
            for (const char* o : opts) any = any || accept_word(o);
            if (!any) return;
        }
    }
    void add(ResName type, ResName name, std::vector<BYTE> data, const Location& at) {
        if (!seen_.insert({type.display(), name.display()}).second)
            fail(at, "duplicate resource " + type.display() + " " + name.display());
        resources.push_back({std::move(type), std::move(name), std::move(data)});
    }
    std::vector<BYTE> file_bytes(const Token& name_token) {
        const std::string path = lx_.find_file(name_token.text, name_token.at);
        if (path.empty()) fail(name_token.at, "cannot find file " + name_token.text);
        std::vector<BYTE> bytes;
        if (!read_binary(path, bytes)) fail(name_token.at, "cannot read " + path);
        deps_.push_back(path);
        return bytes;
    }

public:
    std::vector<std::string> deps_;

private:
    // ---- statements ----
    void statement() {
        const Token& t = peek();
        if (is_punct(t, ";")) {
            take();
            return;
        }
        if (is_word(t, "STRINGTABLE")) return stringtable();
        if (is_word(t, "LANGUAGE")) {
            take();
            number();
            expect_comma();
            number();
            return;
        }
        if (t.kind == Tk::Ident && (t.text == "constexpr" || t.text == "inline")) return constant();
        const Location at = t.at;
        ResName name = resource_name();
        const Token type = peek();
        if (is_word(type, "DIALOG")) return take(), dialog(name, at);
        if (is_word(type, "MENU")) return take(), menu(name, at);
        if (is_word(type, "ACCELERATORS")) return take(), accelerators(name, at);
        if (is_word(type, "BITMAP")) return take(), bitmap(name, at);
        if (is_word(type, "ICON")) return take(), icon(name, at);
        if (is_word(type, "VERSIONINFO")) return take(), versioninfo(name, at);
        if (is_word(type, "RCDATA")) return take(), custom(ResName::number(RT_RCDATA), name, at);
        if (is_word(type, "DIALOGEX") || is_word(type, "MENUEX") || is_word(type, "CURSOR") || is_word(type, "FONT") ||
            is_word(type, "MESSAGETABLE"))
            fail(type.at, type.text + " resources are not supported");
        if (type.kind == Tk::End) fail(type.at, "resource type expected after the name");
        return custom(resource_name(), name, at);
    }

    // constexpr TYPE NAME = value;  (from the shared constants header)
    void constant() {
        if (peek().kind == Tk::Ident && peek().text == "inline") take();
        const Token kw = take();
        if (kw.text != "constexpr") fail(kw.at, "constexpr expected");
        if (peek().kind != Tk::Ident) unexpected("type");
        take();
        if (peek().kind != Tk::Ident) fail(peek().at, "constant name expected (is it defined twice?)");
        const Token name = take();
        if (!accept_punct("=")) unexpected("'='");
        const std::int64_t v = number();
        if (!accept_punct(";")) unexpected("';'");
        lx_.define_number(name.text, v, name.at);
    }

    void stringtable() {
        take();
        skip_memory_options();
        begin();
        while (!at_end()) {
            const Location at = peek().at;
            const std::int64_t id = number();
            if (id < 0 || id > 65535) fail(at, "string id must be 0 to 65535");
            comma();
            const Location sat = peek().at;
            std::string s = string_literal();
            if (s.size() > 255) fail(sat, "string longer than 255 bytes");
            auto [it, fresh] = strings_.emplace(static_cast<WORD>(id), std::make_pair(s, at));
            if (!fresh)
                fail(at, "duplicate string id " + std::to_string(id) + " (first at line " +
                             std::to_string(it->second.second.line) + ")");
        }
    }

    void flush_strings() {
        std::map<WORD, std::vector<std::string>> blocks;
        for (const auto& [id, s] : strings_) {
            auto& b = blocks[static_cast<WORD>(id / 16 + 1)];
            b.resize(16);
            b[id % 16] = s.first;
        }
        for (auto& [block, list] : blocks)
            add(ResName::number(RT_STRING), ResName::number(block), make_string_block(list), Location{});
    }

    NameOrOrdinal text_or_ordinal() {
        if (peek().kind == Tk::String) return NameOrOrdinal::of(string_literal());
        return NameOrOrdinal::of(word_value());
    }

    void dialog(const ResName& name, const Location& at) {
        skip_memory_options();
        DialogTemplate d;
        d.x = coord();
        expect_comma();
        d.y = coord();
        expect_comma();
        d.cx = coord();
        expect_comma();
        d.cy = coord();
        bool styled = false, captioned = false, font = false;
        DWORD given_style = 0;
        for (;;) {
            if (accept_word("STYLE")) {
                given_style = style(0);
                styled = true;
            } else if (accept_word("CAPTION")) {
                d.caption = NameOrOrdinal::of(string_literal());
                captioned = true;
            } else if (accept_word("CLASS")) {
                d.class_name = text_or_ordinal();
            } else if (accept_word("MENU")) {
                const ResName m = resource_name();
                d.menu = m.is_number() ? NameOrOrdinal::of(m.id) : NameOrOrdinal::of(m.text);
            } else if (accept_word("FONT")) {
                d.point_size = word_value();
                expect_comma();
                d.face = string_literal();
                font = true;
            } else if (accept_word("LANGUAGE")) {
                number();
                expect_comma();
                number();
            } else if (accept_word("CHARACTERISTICS") || accept_word("VERSION")) {
                number();
            } else if (is_word(peek(), "EXSTYLE")) {
                fail(peek().at, "EXSTYLE has no place in a 16-bit dialog template");
            } else {
                break;
            }
        }
        d.style = styled ? given_style : (WS_POPUP | WS_BORDER | WS_SYSMENU);
        if (captioned) d.style |= WS_CAPTION;
        if (font) d.style |= DS_SETFONT;
        begin();
        while (!at_end()) d.items.push_back(control());
        auto bytes = build_dialog(d);
        if (!bytes) fail(at, "a dialog holds at most 255 controls");
        add(ResName::number(RT_DIALOG), name, std::move(*bytes), at);
    }

    DialogItem control() {
        const Token kw = take();
        if (kw.kind != Tk::Ident) fail(kw.at, "control statement expected, found '" + kw.text + "'");
        const std::string word = upper_ascii(kw.text);
        DialogItem it;
        if (word == "CONTROL") {
            it.text = text_or_ordinal();
            expect_comma();
            it.id = word_value();
            expect_comma();
            const Token cls = take();
            if (cls.kind == Tk::String || cls.kind == Tk::Ident) {
                it.class_id = predefined_class_id(cls.text);
                if (it.class_id == 0) {
                    if (cls.text.empty()) fail(cls.at, "empty class name");
                    it.class_name = cls.text;
                }
            } else {
                fail(cls.at, "class name expected");
            }
            expect_comma();
            it.style = style(WS_CHILD | WS_VISIBLE);
            expect_comma();
            rect(it);
            if (accept_punct(",")) number();  // extended style: none in 16-bit templates
            return it;
        }
        const auto& table = control_defaults();
        auto def = std::find_if(table.begin(), table.end(), [&](const ControlDefault& c) { return word == c.statement; });
        if (def == table.end()) fail(kw.at, "unknown control statement " + kw.text);
        it.class_id = def->class_id;
        if (def->has_text) {
            it.text = text_or_ordinal();
            expect_comma();
        }
        it.id = word_value();
        expect_comma();
        it.x = coord();
        expect_comma();
        it.y = coord();
        if (word == "ICON") {
            // ICON name, id, x, y [, cx, cy [, style]]
            it.style = def->style;
            if (accept_punct(",")) {
                it.cx = coord();
                expect_comma();
                it.cy = coord();
                if (accept_punct(",")) it.style = style(def->style);
            }
            return it;
        }
        expect_comma();
        it.cx = coord();
        expect_comma();
        it.cy = coord();
        it.style = def->style;
        if (accept_punct(",")) {
            it.style = style(def->style);
            if (accept_punct(",")) number();
        }
        return it;
    }
    void rect(DialogItem& it) {
        it.x = coord();
        expect_comma();
        it.y = coord();
        expect_comma();
        it.cx = coord();
        expect_comma();
        it.cy = coord();
    }

    WORD menu_options() {
        WORD flags = 0;
        for (;;) {
            comma();
            if (accept_word("CHECKED")) flags |= MENU_CHECKED;
            else if (accept_word("GRAYED")) flags |= MENU_GRAYED;
            else if (accept_word("INACTIVE")) flags |= MENU_DISABLED;
            else if (accept_word("MENUBARBREAK")) flags |= MENU_MENUBARBREAK;
            else if (accept_word("MENUBREAK")) flags |= MENU_MENUBREAK;
            else if (accept_word("HELP")) flags |= MENU_HELP;
            else return flags;
        }
    }
    std::vector<MenuItem> menu_level(int depth) {
        if (depth > 16) fail(peek().at, "menus nest at most 16 levels");
        begin();
        std::vector<MenuItem> items;
        while (!at_end()) {
            MenuItem m;
            if (accept_word("MENUITEM")) {
                if (accept_word("SEPARATOR")) {
                    items.push_back(m);
                    continue;
                }
                m.text = string_literal();
                expect_comma();
                m.id = word_value();
                m.flags = menu_options();
            } else if (accept_word("POPUP")) {
                m.text = string_literal();
                m.flags = static_cast<WORD>(menu_options() | MENU_POPUP);
                m.children = menu_level(depth + 1);
            } else {
                unexpected("MENUITEM or POPUP");
            }
            items.push_back(std::move(m));
        }
        return items;
    }
    void menu(const ResName& name, const Location& at) {
        skip_memory_options();
        add(ResName::number(RT_MENU), name, build_menu(menu_level(0)), at);
    }

    void accelerators(const ResName& name, const Location& at) {
        skip_memory_options();
        begin();
        std::vector<Accelerator> table;
        while (!at_end()) {
            const Token ev = peek();
            Accelerator a;
            bool from_string = false;
            int ch = 0;
            if (ev.kind == Tk::String) {
                take();
                from_string = true;
                const std::string& s = ev.text;
                if (s.size() == 2 && s[0] == '^') {
                    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
                    if (c < '@' || c > '_') fail(ev.at, "^ needs a letter");
                    ch = c & 0x1F;
                } else if (s.size() == 1) {
                    ch = static_cast<unsigned char>(s[0]);
                } else {
                    fail(ev.at, "an accelerator key is one character");
                }
            } else {
                ch = word_value();
            }
            expect_comma();
            a.command = word_value();
            bool virt = false, ascii = false;
            while (accept_punct(",")) {
                if (accept_word("VIRTKEY")) virt = true;
                else if (accept_word("ASCII")) ascii = true;
                else if (accept_word("NOINVERT")) a.flags |= ACCEL_NOINVERT;
                else if (accept_word("SHIFT")) a.flags |= ACCEL_SHIFT;
                else if (accept_word("CONTROL")) a.flags |= ACCEL_CONTROL;
                else if (accept_word("ALT")) a.flags |= ACCEL_ALT;
                else unexpected("accelerator option");
            }
            if (virt && ascii) fail(ev.at, "an accelerator is VIRTKEY or ASCII, not both");
            if (virt) {
                a.flags |= ACCEL_VIRTKEY;
                if (from_string) ch = std::toupper(ch);
            } else if (a.flags & (ACCEL_SHIFT | ACCEL_CONTROL)) {
                fail(ev.at, "SHIFT and CONTROL need VIRTKEY");
            }
            a.key = static_cast<WORD>(ch);
            table.push_back(a);
        }
        if (table.empty()) fail(at, "an accelerator table needs an entry");
        add(ResName::number(RT_ACCELERATOR), name, build_accelerators(table), at);
    }

    void bitmap(const ResName& name, const Location& at) {
        skip_memory_options();
        if (peek().kind != Tk::String) unexpected("file name");
        const Token f = take();
        auto bytes = file_bytes(f);
        if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') fail(f.at, f.text + " is not a BMP file");
        // The file header is the file's, not the resource's.
        std::vector<BYTE> dib(bytes.begin() + 14, bytes.end());
        if (!parse_dib(dib)) fail(f.at, f.text + ": bad or truncated bitmap");
        add(ResName::number(RT_BITMAP), name, std::move(dib), at);
    }

    void icon(const ResName& name, const Location& at) {
        skip_memory_options();
        if (peek().kind != Tk::String) unexpected("file name");
        const Token f = take();
        const auto bytes = file_bytes(f);
        if (bytes.size() < 6 || get_u16(bytes.data()) != 0 || get_u16(bytes.data() + 2) != 1)
            fail(f.at, f.text + " is not an icon file");
        const WORD count = get_u16(bytes.data() + 4);
        if (count == 0 || bytes.size() < 6 + 16ull * count) fail(f.at, f.text + ": bad icon directory");
        std::vector<BYTE> group;
        put_u16(group, 0);
        put_u16(group, 1);
        put_u16(group, count);
        for (WORD i = 0; i < count; ++i) {
            const BYTE* e = bytes.data() + 6 + 16 * i;
            const DWORD size = get_u32(e + 8), offset = get_u32(e + 12);
            if (static_cast<std::uint64_t>(offset) + size > bytes.size() || size == 0)
                fail(f.at, f.text + ": icon image outside the file");
            const WORD image = next_icon_image_++;
            add(ResName::number(RT_ICON), ResName::number(image),
                std::vector<BYTE>(bytes.begin() + offset, bytes.begin() + offset + size), at);
            group.insert(group.end(), e, e + 12);  // width .. bytes in resource
            put_u16(group, image);
        }
        add(ResName::number(RT_GROUP_ICON), name, std::move(group), at);
    }

    void custom(const ResName& type, const ResName& name, const Location& at) {
        skip_memory_options();
        if (peek().kind == Tk::String) {
            add(type, name, file_bytes(take()), at);
            return;
        }
        begin();
        std::vector<BYTE> data;
        while (!at_end()) {
            if (peek().kind == Tk::String) {
                const std::string s = take().text;
                data.insert(data.end(), s.begin(), s.end());
            } else {
                const bool is_long = peek().is_long;
                const DWORD v = dword_value();
                if (is_long) put_u32(data, v);
                else put_u16(data, static_cast<WORD>(v));
            }
            comma();
        }
        add(type, name, std::move(data), at);
    }

    void version_numbers(DWORD& ms, DWORD& ls) {
        WORD v[4] = {0, 0, 0, 0};
        v[0] = word_value();
        for (int i = 1; i < 4 && accept_punct(","); ++i) v[i] = word_value();
        ms = MAKELONG(v[1], v[0]);
        ls = MAKELONG(v[3], v[2]);
    }
    std::vector<ver::VerNode> version_children(int depth) {
        if (depth > 6) fail(peek().at, "version blocks nest too deeply");
        begin();
        std::vector<ver::VerNode> out;
        while (!at_end()) {
            ver::VerNode n;
            if (accept_word("BLOCK")) {
                n.key = string_literal();
                n.children = version_children(depth + 1);
            } else if (accept_word("VALUE")) {
                n.key = string_literal();
                while (accept_punct(",")) {
                    if (peek().kind == Tk::String) {
                        const std::string s = string_literal();
                        n.value.insert(n.value.end(), s.begin(), s.end());
                        n.value.push_back(0);
                    } else {
                        const bool is_long = peek().is_long;
                        const DWORD v = dword_value();
                        if (is_long) put_u32(n.value, v);
                        else put_u16(n.value, static_cast<WORD>(v));
                    }
                }
            } else {
                unexpected("BLOCK or VALUE");
            }
            if (n.value.size() > 0xFFFF) fail(peek().at, "version value too long");
            out.push_back(std::move(n));
        }
        return out;
    }
    void versioninfo(const ResName& name, const Location& at) {
        DWORD fms = 0, fls = 0, pms = 0, pls = 0, mask = 0, flags = 0, os = 0, type = 0, subtype = 0;
        for (;;) {
            if (accept_word("FILEVERSION")) version_numbers(fms, fls);
            else if (accept_word("PRODUCTVERSION")) version_numbers(pms, pls);
            else if (accept_word("FILEFLAGSMASK")) mask = dword_value();
            else if (accept_word("FILEFLAGS")) flags = dword_value();
            else if (accept_word("FILEOS")) os = dword_value();
            else if (accept_word("FILETYPE")) type = dword_value();
            else if (accept_word("FILESUBTYPE")) subtype = dword_value();
            else break;
        }
        ver::VerNode root;
        root.key = "VS_VERSION_INFO";
        root.value = ver::fixed_bytes(ver::make_fixed(fms, fls, pms, pls, mask, flags, os, type, subtype));
        root.children = version_children(0);
        auto block = ver::build_block(root);
        if (block.size() > 0xFFFF) fail(at, "version block larger than 64 KB");
        add(ResName::number(RT_VERSION), name, std::move(block), at);
    }
};

std::string format_error(const Error& e) {
    std::string out = e.at.file.empty() ? std::string("<input>") : e.at.file;
    if (e.at.line > 0) out += ":" + std::to_string(e.at.line) + ":" + std::to_string(e.at.col);
    return out + ": error: " + e.message;
}

Result compile(const std::function<void(detail::Lexer&)>& start, const Options& options) {
    Result r;
    detail::Lexer lx(options.include_dirs);
    try {
        lx.define_number("RC_INVOKED", 1, Location{});
        for (const auto& [name, value] : options.defines) lx.define(name, value);
        start(lx);
        Parser p(lx);
        p.run();
        r.resources = std::move(p.resources);
        r.dependencies = lx.dependencies();
        r.dependencies.insert(r.dependencies.end(), p.deps_.begin(), p.deps_.end());
        r.ok = true;
    } catch (const Error& e) {
        r.errors.push_back(format_error(e));
        r.dependencies = lx.dependencies();
    }
    return r;
}

}  // namespace

Result compile_file(const std::string& path, const Options& options) {
    return compile([&](detail::Lexer& lx) { lx.push_file(path, Location{path, 0, 0}); }, options);
}

Result compile_text(const std::string& text, const std::string& name, const Options& options) {
    return compile([&](detail::Lexer& lx) { lx.push_text(text, name); }, options);
}

std::optional<std::vector<BYTE>> build(const Result& result, const Options& options, std::string* error) {
    if (!result.ok) {
        if (error) *error = result.errors.empty() ? "compile failed" : result.errors.front();
        return std::nullopt;
    }
    return build_container(options.module, result.resources, error);
}

std::string embed_source(const std::vector<BYTE>& container, const std::string& file_name, const std::string& variant) {
    std::string out;
    out += "// Generated by kit_rc from a resource script; do not edit.\n";
    out += "#include \"platform/module/embedded.h\"\n\nnamespace {\n";
    out += "const win::BYTE kData[] = {";
    char buf[8];
    for (std::size_t i = 0; i < container.size(); ++i) {
        if (i % 20 == 0) out += "\n   ";
        std::snprintf(buf, sizeof buf, " %u,", container[i]);
        out += buf;
    }
    out += "\n};\n";
    auto quote = [](const std::string& s) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    };
    out += "const win::module::EmbeddedFile kFile{" + quote(file_name) + ", " + quote(variant) +
           ", kData, sizeof kData};\n";
    out += "const win::module::EmbeddedRegistration kRegistration(kFile);\n}  // namespace\n";
    return out;
}

std::string depfile_text(const std::string& target, const std::vector<std::string>& dependencies) {
    auto escape = [](const std::string& s) {
        std::string o;
        for (char c : s) {
            if (c == ' ' || c == '#') o += '\\';
            if (c == '$') o += '$';
            o += c;
        }
        return o;
    };
    std::string out = escape(target) + ":";
    for (const auto& d : dependencies) out += " \\\n  " + escape(d);
    return out + "\n";
}

}  // namespace rc
