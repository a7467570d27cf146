/*
 * Reads a package's directory file into the font list and list box of a dialog, writes such a file
 * from a font list, and asks the user for its name. In parsing, characters pass from the reader
 * through a lexer with one token of look-ahead to the parser, which picks a handler by a
 * statement's first token and turns entries into font records. Drive and screen font definitions
 * gather in a context that each block inherits and that closing the block sets back. Those records
 * are counted references, so every copy of the context takes its own holds and gives them back. A
 * syntax error costs one statement, while lack of memory or too many drives throws the whole list
 * away.
 */
#include "fontinst/dirfile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fontinst/fontlist.h"
#include "fontinst/records.h"
#include "fontinst/utils.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiscreen/screen.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/strings.h"
#include "platform/user/user.h"
#include "resources/fontlang-en/feldlex_ids.h"

namespace feldrano {

using namespace feldlex;

namespace {

// Counts the closing NUL, so a token keeps at most 511 characters; raw text is held to the same
// length.
constexpr int kTokenSize = 512;
constexpr int kReadBlock = 2048;
constexpr INT16 kMaxDrives = 50;
constexpr int kMaxPath = 128;
// Longer drive and screen font descriptions are cut to this length, not refused.
constexpr int kMaxDescription = 127;
// Larger than any distance two resolutions can have, so the first pair that fits the screen wins
// against it.
constexpr LONG kNoDistance = 0x7FFFFFFF;

// The state decides what a quoted text at the start of a statement means: an error at the top, a
// font in a family block, a cartridge in a cartridge block.
constexpr INT16 STATE_TOP = 0;
constexpr INT16 STATE_FAMILY = 4;
constexpr INT16 STATE_CARTRIDGE = 8;

// The bytes of a package's directory file: read through LZ in blocks (so a
// compressed copy reads as the plain one), CR LF counted as one line end, the
// column the count of characters of the current line read so far. A failed
// read ends the file: none of its bytes are taken.
class Reader {
public:
    explicit Reader(HFILE file) : file_(file) {}
    // A character put back is returned without being counted again. CR and LF both come out as
    // '\n': in "a\r\nb" the CR ends the line, the LF behind it is dropped and 'b' has column 1. A
    // CR without LF ends a line too.
    int get() {
        if (pushed_ != kNone) {
            const int c = pushed_;
            pushed_ = kNone;
            return c;
        }
        for (;;) {
            const int c = raw();
            if (c < 0) return -1;
            if (c == '\n' && after_cr_) {
                after_cr_ = false;
                continue;
            }
            after_cr_ = c == '\r';
            if (c == '\r' || c == '\n') {
                ++line_;
                column_ = 0;
                return '\n';
            }
            ++column_;
            return c;
        }
    }
    // The character read last goes back; it stays counted, as the reader
    // had to see it to know where the token before it ended.
    void unget(int c) { pushed_ = c; }
    // Moves on as soon as a line end is read, so right after one it already gives the following
    // line, with column 0.
    LONG line() const { return line_; }
    LONG column() const { return column_; }

private:
    static constexpr int kNone = -2;
    int raw() {
        if (at_ >= length_) {
            // The end is remembered: once a read gave nothing or failed, no further read is tried
            // and every later call gives -1.
            if (ended_) return -1;
            const LZReadProc read = installer().lz_read;
            // Without an LZ read procedure the file reads as empty, by the same path as a failed
            // read.
            const INT16 n = read ? read(file_, buffer_, kReadBlock) : INT16{-1};
            if (n <= 0) {
                ended_ = true;
                return -1;
            }
            length_ = n;
            at_ = 0;
        }
        return buffer_[at_++];
    }
    HFILE file_;
    BYTE buffer_[kReadBlock];
    int at_ = 0, length_ = 0;
    bool ended_ = false;
    bool after_cr_ = false;
    int pushed_ = kNone;
    LONG line_ = 1, column_ = 0;
};

// Excluded among others are '"', ',', '.', '/', ':', '=', '\\' and the braces, so "C:\\X.PFM"
// arrives as six tokens that read_file_name joins again. A negative value, the file's end, is no
// word character either.
bool is_word_char(int c) {
    return c == '!' || (c >= '#' && c <= '*') || c == '-' || (c >= '0' && c <= '9') || (c >= '?' && c <= 'Z') ||
           (c >= '^' && c <= 'z') || c == '~' || c >= 127;
}

enum class Tok { Word, Quoted, Punct, LineEnd, End };

// The lexer owns a single token and fills it anew with each read; whoever needs its text longer
// has to copy it.
struct Token {
    Tok kind = Tok::End;
    char punct = 0;
    bool spaced = false;    // blanks or a comment stood before it
    // Only the first 511 characters are in `text` then; the rest was read and dropped, so the next
    // token still starts in the right place.
    bool too_long = false;  // the text did not fit the token buffer
    bool closed = true;     // a quoted text ended with its quote
    int terminator = 0;     // the character that ended a word (-1 the file's end)
    int length = 0;
    char text[kTokenSize] = {};
};

// Tokens with one token of look-ahead.
class Lexer {
public:
    explicit Lexer(HFILE file) : reader_(file) {}
    // With skip_line_ends a line end already looked at is thrown away and reading goes on. The
    // reference points to the lexer's one token, which the next read overwrites.
    const Token& peek(bool skip_line_ends = false) {
        while (!has_look_ || (skip_line_ends && look_.kind == Tok::LineEnd)) {
            read(look_, skip_line_ends);
            has_look_ = true;
        }
        return look_;
    }
    // The token counts as consumed but its text stays readable until the next peek or next. Its
    // kind is kept in last_, from which skip_line knows whether the line is over.
    Token& next(bool skip_line_ends = false) {
        peek(skip_line_ends);
        has_look_ = false;
        last_ = look_.kind;
        return look_;
    }
    // The rest of the current line is dropped, unless the line ended already.
    void skip_line() {
        // A token looked at but not taken belongs to the dropped part. If it is the line end
        // itself, nothing more is read; otherwise the following line would be lost.
        if (has_look_) {
            has_look_ = false;
            last_ = look_.kind;
        }
        if (last_ == Tok::LineEnd || last_ == Tok::End) return;
        for (int c; (c = reader_.get()) >= 0 && c != '\n';) {
        }
        last_ = Tok::LineEnd;
    }
    // The raw text up to the line end or (when given) a stop character,
    // which is consumed; the answer is the character that ended it (-1 at the
    // end of the file).
    int raw_until(int stop, std::string* out) {
        if (has_look_) return -1;  // callers take raw text only after a separator
        for (;;) {
            const int c = reader_.get();
            if (c < 0 || c == '\n' || c == stop) {
                last_ = c == stop ? Tok::Punct : Tok::LineEnd;
                return c;
            }
            // Characters past the limit are read but not stored, so the text gets cut while the
            // search for the stop character goes on.
            if (out->size() < kTokenSize - 1) out->push_back(static_cast<char>(c));
        }
    }
    LONG line() const { return reader_.line(); }
    LONG column() const { return reader_.column(); }

private:
    // Blanks, comments and control characters in front of a token only set `spaced`. Line ends do
    // the same when the caller skips them, and are a token of their own otherwise.
    void read(Token& t, bool skip_line_ends) {
        t.spaced = false;
        t.too_long = false;
        t.closed = true;
        t.length = 0;
        t.text[0] = 0;
        t.punct = 0;
        for (;;) {
            int c = reader_.get();
            if (c < 0) {
                t.kind = Tok::End;
                after_token_ = false;
                return;
            }
            if (c == '\n') {
                after_token_ = false;
                if (skip_line_ends) {
                    t.spaced = true;
                    continue;
                }
                t.kind = Tok::LineEnd;
                return;
            }
            if (c == ' ' || c == '\t') {
                t.spaced = true;
                after_token_ = false;
                continue;
            }
            if (c < 0x20) {
                // Right behind a token a control character ends the line.
                if (after_token_ && !skip_line_ends) {
                    after_token_ = false;
                    t.kind = Tok::LineEnd;
                    return;
                }
                t.spaced = true;
                after_token_ = false;
                continue;
            }
            if (c == '/') {
                // Telling a comment from a plain '/' takes one character more, which goes back
                // unless it is '*'. Reading d uses the reader's single place for a returned
                // character, so nothing else may be put back here.
                const int d = reader_.get();
                if (d == '*') {
                    skip_comment();
                    t.spaced = true;
                    after_token_ = false;
                    continue;
                }
                if (d >= 0) reader_.unget(d);
                t.kind = Tok::Punct;
                t.punct = '/';
                after_token_ = true;
                return;
            }
            after_token_ = true;
            if (c == '"') {
                t.kind = Tok::Quoted;
                for (;;) {
                    c = reader_.get();
                    if (c == '"') break;
                    if (c < 0 || c == '\n') {
                        // The line end goes back and becomes the next token. For a line holding
                        // just \"Tms the parser gets the text Tms and then the line end, and
                        // reports the missing equal sign on that line instead of running into the
                        // next.
                        if (c == '\n') reader_.unget(c);
                        t.closed = false;
                        break;
                    }
                    // The text is NUL-terminated, so a NUL inside the quotes would hide all that
                    // follows it.
                    if (c == 0) c = ' ';
                    append(t, c);
                }
                return;
            }
            if (is_word_char(c)) {
                t.kind = Tok::Word;
                // The character that ends the word is kept in `terminator` and put back, so a
                // statement can see the ':' behind \"100\" without looking ahead.
                for (; c >= 0 && is_word_char(c); c = reader_.get()) append(t, c);
                t.terminator = c;
                if (c >= 0) reader_.unget(c);
                return;
            }
            t.kind = Tok::Punct;
            t.punct = static_cast<char>(c);
            return;
        }
    }
    static void append(Token& t, int c) {
        if (t.length < kTokenSize - 1) {
            // The NUL is written with each character, so the text is a valid string at every
            // moment.
            t.text[t.length++] = static_cast<char>(c);
            t.text[t.length] = 0;
        } else {
            t.too_long = true;
        }
    }
    void skip_comment() {
        for (int c = reader_.get(), prev = 0; c >= 0; prev = c, c = reader_.get())
            if (prev == '*' && c == '/') return;
    }

    Reader reader_;
    Token look_;
    bool has_look_ = false;
    // True directly behind a token, with no blank between; it decides whether a control character
    // ends the line or counts as a blank.
    bool after_token_ = false;
    // Starts as a line end so that skip_line drops nothing before the first token is read.
    Tok last_ = Tok::LineEnd;
};

// A file name as read: the drive id before its ':' and the rest.
struct FileName {
    bool empty = true;
    bool bad = false;
    bool has_drive = false;
    std::string drive;
    std::string path;
};

// The parser's context of one block; the enclosing block's copy is a store
// record while an inner block is open, so nesting takes no C++ stack.
#pragma pack(push, 1)
struct FamilyContext {
    DirectoryFileBlockRefs refs;  // drive table and current screen font, which the store follows
    INT16 state;
    INT16 saved;  // the record of the enclosing block's context; -1 at top level
    // An inner block inherits this together with the screen font, so a font line there replaces
    // the inherited font only when it is strictly closer to the screen.
    LONG best_distance;
    char name[64];
};
#pragma pack(pop)

// The content of a logical drive record behind its number.
#pragma pack(push, 1)
struct LogicalDriveHead {
    INT16 number;
    INT16 drive_number;
    WORD label;        // offsets counted from the drive id's first byte
    WORD description;
};
#pragma pack(pop)

bool equal_nocase(const std::string& a, const std::string& b) { return lstrcmpi(a.c_str(), b.c_str()) == 0; }

// Takes off blanks and tabs only; callers turn control characters into blanks before.
std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

bool all_digits(const char* s) {
    // An empty text is no number, and neither is one with a sign.
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// A number field of a resolution pair: digits only, at most 32,767; -1 otherwise.
LONG pair_value(const Token& t) {
    // The length test comes before the conversion, so at most 99,999 is converted. The limit of
    // 32,767 matters because make_screen_font stores both values of a pair as INT16.
    if (t.kind != Tok::Word || !all_digits(t.text) || t.length > 5) return -1;
    const LONG v = ParseDigits(t.text);
    return v > 32767 ? -1 : v;
}

class Parser {
public:
    Parser(HWND dialog, INT16 list_id, HFILE file, LPCSTR directory_file, LPCSTR error_file, BOOL16 report)
        : dialog_(dialog), list_id_(list_id), lex_(file), report_(report) {
        directory_file_ = directory_file ? directory_file : "";
        error_file_ = error_file ? error_file : "";
        // Error file names are held to 63 characters; a longer one is cut.
        if (error_file_.size() > 63) error_file_.resize(63);
        // The directory keeps its separator, so a name can be appended directly:
        // \"A:\\FONTS\\X.DIR\" gives \"A:\\FONTS\\\". A name without '\\' or ':' gives an empty
        // base.
        const std::size_t cut = directory_file_.find_last_of("\\:");
        base_ = cut == std::string::npos ? std::string() : directory_file_.substr(0, cut + 1);
        std::memset(&ctx_, 0, sizeof ctx_);
        ctx_.refs.number = 0;
        ctx_.refs.drive_count = 0;
        ctx_.refs.screen_font = -1;
        ctx_.state = STATE_TOP;
        ctx_.saved = -1;
        ctx_.best_distance = kNoDistance;
        // Has to stay in the order of the enum in reserved_word, which uses the index as the
        // word's meaning.
        static const WORD kWords[] = {IDS_WORD_PACKAGE, IDS_WORD_FAMILY, IDS_WORD_DRIVE,
                                      IDS_WORD_PORTRAIT, IDS_WORD_LANDSCAPE, IDS_WORD_CARTRIDGE};
        for (int i = 0; i < 6; ++i) words_[i] = TextOf(kWords[i]);
    }

    // Runs the whole parse and hands the list to the caller, or 0 when it holds no font. A cancel
    // keeps the fonts listed so far; an abort empties list, count and list box.
    HGLOBAL run(INT16* count) {
        measure_screen();
        BeginLongOperation(dialog_);
        const std::size_t cut = directory_file_.find_last_of("\\:");
        // At the top level the directory file's own name stands in the status line; a family block
        // puts its name there until it is closed.
        set_name(cut == std::string::npos ? directory_file_ : directory_file_.substr(cut + 1));
        show_status();
        bool cancelled = false;
        while (!aborted_) {
            // A copy: the statement looks ahead, which reuses the lexer's token.
            const Token t = lex_.next(true);
            if (t.kind == Tok::End) break;
            statement(t);
            if (aborted_) break;
            // Asked once a statement, between complete entries, so a cancel leaves no half-made
            // record.
            if (!YieldLongOperation(dialog_)) {
                cancelled = true;
                break;
            }
        }
        // Blocks left open are closed; each is an error once fonts were listed.
        while (ctx_.state != STATE_TOP && ctx_.saved >= 0) {
            if (!aborted_ && !cancelled && count_ > 0) error(IDS_PARSE_MISSING_CLOSE, false);
            // Each round returns to the enclosing context, so the loop ends at the top level. A
            // failed close already sets the top state, and the holds left are given back below.
            if (!close_block()) break;
        }
        release_context();
        EndLongOperation(dialog_);
        // The list box is emptied too, so it shows no entries of a list that is gone. list_ is
        // already 0 here when the failure came from inserting an entry.
        if (aborted_) {
            if (list_) FreeFontList(list_);
            list_ = 0;
            count_ = 0;
            SendDlgItemMessage(dialog_, list_id_, LB_RESETCONTENT, 0, 0);
        }
        // The handle is open only if at least one error was written, so a clean parse shows no
        // message.
        if (error_handle_ != HFILE_ERROR) {
            _lclose(error_handle_);
            const std::string text = TextOf(IDS_PARSE_ERRORS_WRITTEN) + error_file_;
            MessageBox(dialog_, text.c_str(), directory_file_.c_str(), MB_OK | MB_ICONEXCLAMATION);
        }
        if (count_ == 0) SetItemToString(dialog_, IDC_STATUS, IDS_NO_COMPATIBLE_FONTS);
        if (count_ == 0 && list_) {
            FreeFontList(list_);
            list_ = 0;
        }
        if (count) *count = count_;
        return list_;
    }

private:
    // ---- screen ----
    void measure_screen() {
        const HDC dc = GetDC(dialog_);
        const LONG hs = GetDeviceCaps(dc, HORZSIZE), vs = GetDeviceCaps(dc, VERTSIZE);
        // Dots per 25 mm, about an inch: 640 dots on 240 mm give 66. The product is taken in LONG,
        // as 1,600 dots times 25 is 40,000 and too much for 16 bits.
        screen_h_ = hs > 0 ? LONG{GetDeviceCaps(dc, HORZRES)} * 25 / hs : 0;
        screen_v_ = vs > 0 ? LONG{GetDeviceCaps(dc, VERTRES)} * 25 / vs : 0;
        ReleaseDC(dialog_, dc);
        // With class 0, for a device that reports no size, no resolution pair matches and no
        // screen font is chosen.
        screen_class_ = hs > 0 && vs > 0 ? ScreenClass(screen_h_, screen_v_) : 0;
        if (!report_) return;
        const WORD class_text = screen_class_ == 2   ? IDS_SCREEN_CGA
                                : screen_class_ == 4 ? IDS_SCREEN_EGA
                                : screen_class_ == 8 ? IDS_SCREEN_SQUARE
                                                     : IDS_SCREEN_UNKNOWN;
        const std::string text = TextOf(IDS_ASPECT_RATIO) + std::to_string(screen_h_) + ":" +
                                 std::to_string(screen_v_) + TextOf(IDS_TYPE_IS) + TextOf(class_text);
        MessageBox(dialog_, text.c_str(), TextOf(IDS_SCREEN_CLASSIFICATION).c_str(), MB_OK | MB_ICONINFORMATION);
    }

    // ---- reporting ----
    void error(WORD id, bool skip = true) {
        if (report_ && !error_failed_) {
            // The file is created with the first error. If that fails, error_failed_ keeps later
            // errors from trying again, and parsing goes on without a report.
            if (error_handle_ == HFILE_ERROR) {
                OFSTRUCT of{};
                error_handle_ = OpenFile(error_file_.c_str(), &of, OF_CREATE | OF_WRITE);
                if (error_handle_ == HFILE_ERROR) error_failed_ = true;
            }
            if (error_handle_ != HFILE_ERROR) {
                std::string line = TextOf(IDS_PARSE_LINE);
                if (lex_.column() != 0) {
                    line += std::to_string(lex_.line()) + TextOf(IDS_PARSE_AROUND_CHAR) +
                            std::to_string(lex_.column());
                } else {
                    line += std::to_string(lex_.line() - 1) + TextOf(IDS_PARSE_AROUND_LAST);
                }
                line += ": " + TextOf(id) + "\r\n";
                _lwrite(error_handle_, line.data(), static_cast<UINT16>(line.size()));
            }
        }
        if (skip) lex_.skip_line();
    }

    void out_of_memory() {
        MessageBox(dialog_, TextOf(IDS_PARSE_NO_MEMORY).c_str(), TextOf(IDS_OUT_OF_MEMORY).c_str(),
                   MB_OK | MB_ICONSTOP);
        // Only marks the parse as failed: handlers return normally, and run stops its loop and
        // throws the list away.
        aborted_ = true;
    }

    void set_name(const std::string& name) {
        std::strncpy(ctx_.name, name.c_str(), sizeof ctx_.name - 1);
        ctx_.name[sizeof ctx_.name - 1] = 0;
    }
    void show_status() {
        // Unchanged text is not set again: every change repaints the line.
        std::string text = TextOf(IDS_SCANNING) + ctx_.name;
        if (text == status_) return;
        SetDlgItemText(dialog_, IDC_STATUS, text.c_str());
        status_ = std::move(text);
    }

    // ---- statements ----
    void statement(const Token& first) {
        switch (first.kind) {
        case Tok::Word: {
            // Acting on the word's own terminator keeps the error column there.
            if (first.terminator == ':') {
                // The only statements that begin with a word and ':' are screen font lines, whose
                // first word is a number such as the 100 of 100:75.
                if (!all_digits(first.text)) return error(IDS_PARSE_RESERVED_WORD);
                return screen_font_line(first);
            }
            return reserved_word(first.text);
        }
        case Tok::Quoted:
            // An empty text comes from two quotes in a row or from a single quote at the end of
            // the line.
            if (first.length == 0 && !first.too_long) return error(IDS_PARSE_UNMATCHED_QUOTE);
            if (ctx_.state == STATE_CARTRIDGE) return cartridge_entry(first);
            if (ctx_.state == STATE_FAMILY) return font_entry(first);
            return error(IDS_PARSE_STRING_OUTSIDE_FAMILY);
        case Tok::Punct:
            if (first.punct == '}') {
                if (ctx_.state == STATE_TOP) return error(IDS_PARSE_UNMATCHED_CLOSE);
                close_block();
                return;
            }
            // A lone '/' is passed over without dropping its line; what follows is read as a new
            // statement.
            if (first.punct == '/') return;
            return error(IDS_PARSE_RESERVED_WORD);
        case Tok::LineEnd:
        case Tok::End: return;
        }
    }

    void reserved_word(const std::string& word) {
        enum { PACKAGE, FAMILY, DRIVE, PORTRAIT, LANDSCAPE, CARTRIDGE };
        int which = -1;
        // The words come from the text resources and so depend on the language. A text that is
        // empty matches nothing.
        for (int i = 0; i < 6; ++i)
            if (!words_[i].empty() && equal_nocase(word, words_[i])) which = i;
        switch (which) {
        // Only the word itself is taken; the token behind it starts the next statement. The two
        // orientation words below drop their whole line instead.
        case PACKAGE: return;
        case PORTRAIT:
        case LANDSCAPE: lex_.skip_line(); return;
        case DRIVE: return drive_statement();
        case FAMILY: return open_block(true);
        case CARTRIDGE: return open_block(false);
        default: return error(IDS_PARSE_RESERVED_WORD);
        }
    }

    bool expect(char c) {
        // The token is consumed even when it is the wrong one. If it was the line end, the error
        // that follows leaves the next line alone.
        const Token& t = lex_.next();
        return t.kind == Tok::Punct && t.punct == c;
    }
    bool at_line_end() {
        const Tok k = lex_.next().kind;
        return k == Tok::LineEnd || k == Tok::End;
    }

    // Words joined by one drive ':' after a first part, '\' and '.'; the
    // name is refused when it could leave the package's directory (a ".."
    // part or a leading '\' without a real drive) or has two extensions.
    FileName read_file_name() {
        FileName f;
        int words = 0;
        bool first = true;
        for (;;) {
            const Token& t = lex_.peek();
            if (!first && t.spaced) break;
            if (t.kind == Tok::Word) {
                if (t.too_long) f.bad = true;
                f.path += t.text;
                ++words;
            } else if (t.kind == Tok::Punct && t.punct == ':') {
                // A drive id is exactly one word in front of the first ':'; \"A.B:X\" and
                // \"A:B:X\" are both refused.
                if (f.has_drive || words != 1 || f.path.find_first_of("\\.") != std::string::npos) f.bad = true;
                f.has_drive = true;
                f.drive = f.path;
                f.path.clear();
            } else if (t.kind == Tok::Punct && (t.punct == '\\' || t.punct == '.')) {
                f.path += t.punct;
            } else {
                break;
            }
            f.empty = false;
            lex_.next();
            first = false;
        }
        if (f.empty) return f;
        // Refuses a drive without a file (\"A:\"), a path of 128 characters or more, and one that
        // ends in '\\' and so names no file.
        if (f.path.empty() || f.path.size() >= kMaxPath || f.path.back() == '\\') f.bad = true;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = f.path.find('\\', start);
            const std::string part = f.path.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part == "." || part == "..") f.bad = true;
            if (end == std::string::npos) {
                // Only the last part is held to one dot: \"A.B.PFM\" is refused, \"X.Y.Z\\F.PFM\"
                // is not.
                if (std::count(part.begin(), part.end(), '.') > 1) f.bad = true;
                break;
            }
            start = end + 1;
        }
        return f;
    }

    // The logical drive record whose id is `id` (case-blind, ':' ignored), or -1.
    INT16 find_drive(const std::string& id, INT16* slot = nullptr) {
        for (INT16 i = 0; i < ctx_.refs.drive_count; ++i) {
            const INT16 rec = ctx_.refs.drives[i];
            BYTE* room = LockFontRecord(rec);
            if (!room) continue;
            // The id is copied while the record is locked, and the ':' that drive_statement stores
            // behind it is taken off for the comparison.
            std::string text = reinterpret_cast<LPCSTR>(room + sizeof(LogicalDriveHead));
            UnlockFontRecord(rec);
            if (!text.empty() && text.back() == ':') text.pop_back();
            if (equal_nocase(text, id)) {
                if (slot) *slot = i;
                return rec;
            }
        }
        return -1;
    }

    // UnknownDrive still comes with a usable path: callers report it and make the entry without a
    // drive. Bad means no entry.
    enum class Resolved { Ok, UnknownDrive, Bad };
    // The complete path of a file name and the logical drive it lies on.
    Resolved resolve(const FileName& f, std::string* path, INT16* drive) {
        *drive = -1;
        // A leading '\\' is accepted only with a real drive letter. Together with a logical drive
        // or with none it would leave the package's directory, as the name is appended to that
        // directory.
        const bool rooted = !f.path.empty() && f.path[0] == '\\';
        Resolved result = Resolved::Ok;
        if (f.has_drive) {
            *drive = find_drive(f.drive);
            if (*drive < 0) {
                const char d = f.drive.empty() ? '\0' : f.drive[0];
                // Logical drives are searched first, so a package's own drive \"A\" takes
                // precedence over the disk A:. A single letter that names no logical drive is a
                // real disk, and the path is then taken as written.
                const bool letter = f.drive.size() == 1 && ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z'));
                if (letter) {
                    *path = f.drive + ":" + f.path;
                    return path->size() < kMaxPath ? Resolved::Ok : Resolved::Bad;
                }
                result = Resolved::UnknownDrive;
            }
        }
        if (rooted) return Resolved::Bad;
        *path = base_ + f.path;
        // Checked again because the directory in front may push a name that was short enough by
        // itself over the limit.
        if (path->size() >= kMaxPath) return Resolved::Bad;
        AnsiUpper(path->data());
        return result;
    }

    // Takes over the caller's hold on the record. Inserting can give a new list handle, so the
    // result replaces list_; when it fails, the record is released and the parse aborted.
    bool list_record(INT16 record, BYTE flags) {
        char text[256];
        HGLOBAL grown = InsertFontListItem(dialog_, list_, list_id_, -1, record, flags, text, sizeof text, nullptr);
        if (!grown) {
            ReleaseFontRecord(record);
            list_ = 0;
            out_of_memory();
            return false;
        }
        list_ = grown;
        ++count_;
        return true;
    }

    // Reads a line such as: description = P, download file, PFM file. One of the two files may be
    // left out, and everything is checked before a record is made, so a refused line leaves
    // nothing behind.
    void font_entry(const Token& quoted) {
        if (quoted.too_long) return error(IDS_PARSE_STRING_TOO_BIG);
        const std::string description = quoted.text;
        if (!expect('=')) return error(IDS_PARSE_EQUAL_SIGN);
        const Token& o = lex_.next();
        BYTE orientation = 0xFF;
        if (o.kind == Tok::Word) {
            // equal_nocase takes strings, and the copy also outlives the token, which the next
            // read overwrites.
            const std::string w = o.text;
            if (equal_nocase(w, "P")) orientation = 1;
            else if (equal_nocase(w, "L")) orientation = 2;
            else if (equal_nocase(w, "PL") || equal_nocase(w, "LP")) orientation = 0;
        }
        if (orientation == 0xFF) return error(IDS_PARSE_ORIENTATION);
        if (!expect(',')) return error(IDS_PARSE_DOWNLOAD_FILE);
        const FileName download = read_file_name();
        if (download.bad) return error(IDS_PARSE_DOWNLOAD_FILE);
        FileName pfm;
        const Token& t = lex_.next();
        if (t.kind == Tok::LineEnd || t.kind == Tok::End) {
            // A line that ends here needs the download file. With \"P, , X.PFM\" the name is empty
            // but a ',' follows, so the PFM alone is enough; WriteDirectoryFile writes fonts
            // without a download file in this form.
            if (download.empty) return error(IDS_PARSE_DOWNLOAD_FILE, false);
        } else if (t.kind == Tok::Punct && t.punct == ',') {
            pfm = read_file_name();
            if (pfm.empty || pfm.bad) return error(IDS_PARSE_PFM_FILE);
            if (!at_line_end()) return error(IDS_PARSE_COMMA);
        } else {
            return error(IDS_PARSE_COMMA);
        }
        std::string paths[2];
        INT16 drives[2] = {-1, -1};
        bool warn = false;
        const FileName* names[2] = {&download, &pfm};
        for (int k = 0; k < 2; ++k) {
            // A file left out keeps an empty path and drive -1.
            if (names[k]->empty) continue;
            const Resolved r = resolve(*names[k], &paths[k], &drives[k]);
            if (r == Resolved::Bad) return error(k == 0 ? IDS_PARSE_DOWNLOAD_FILE : IDS_PARSE_PFM_FILE, false);
            warn = warn || r == Resolved::UnknownDrive;
        }
        // The record has room for one logical drive, so two files on logical drives must share it.
        // A file without one goes with the drive of the other.
        if (drives[0] >= 0 && drives[1] >= 0 && drives[0] != drives[1]) return error(IDS_PARSE_TWO_DRIVES, false);
        if (warn) error(IDS_PARSE_DRIVE_ID, false);
        const INT16 drive = drives[0] >= 0 ? drives[0] : drives[1];
        const INT16 record = MakeFontRecord(description.c_str(), orientation, 0, paths[0].c_str(), paths[1].c_str(),
                                            drive, ctx_.refs.screen_font);
        if (record < 0) return out_of_memory();
        list_record(record, 0);
    }

    // Like font_entry but with a single file, no orientation and no screen font, listed with the
    // flags of a permanent cartridge entry.
    void cartridge_entry(const Token& quoted) {
        if (quoted.too_long) return error(IDS_PARSE_STRING_TOO_BIG);
        const std::string title = quoted.text;
        if (!expect('=')) return error(IDS_PARSE_EQUAL_SIGN);
        const FileName pcm = read_file_name();
        if (pcm.empty || pcm.bad) return error(IDS_PARSE_PCM_FILE);
        if (!at_line_end()) return error(IDS_PARSE_COMMA);
        std::string path;
        INT16 drive = -1;
        const Resolved r = resolve(pcm, &path, &drive);
        if (r == Resolved::Bad) return error(IDS_PARSE_PCM_FILE, false);
        if (r == Resolved::UnknownDrive) error(IDS_PARSE_DRIVE_ID, false);
        const INT16 record = MakeFontRecord(title.c_str(), 0, 1, nullptr, path.c_str(), drive, -1);
        if (record < 0) return out_of_memory();
        list_record(record, ENTRY_PERMANENT | ENTRY_CARTRIDGE);
    }

    void drive_statement() {
        const Token& id_token = lex_.next();
        if (id_token.kind != Tok::Word || id_token.length > 15) return error(IDS_PARSE_LOGICAL_DRIVE);
        // Copied before the look at the ':', which reuses the token the id stands in.
        std::string id = id_token.text;
        AnsiUpper(id.data());
        {
            const Token& colon = lex_.peek();
            // The ':' may be left out, but when present it has to stand directly behind the id.
            if (colon.kind == Tok::Punct && colon.punct == ':' && !colon.spaced) lex_.next();
        }
        if (!expect('=')) return error(IDS_PARSE_EQUAL_SIGN);
        const FileName label = read_file_name();
        if (label.empty || label.bad || label.has_drive || label.path.find('\\') != std::string::npos)
            return error(IDS_PARSE_LBL_NAME);
        std::string description;
        const Token& t = lex_.next();
        if (t.kind == Tok::Punct && t.punct == ',') {
            std::string rest;
            // Taken raw to the line end, so commas, quotes and slashes belong to the description.
            // That works only because the ',' was consumed and no token is held.
            lex_.raw_until(-1, &rest);
            for (char& c : rest)
                if (static_cast<BYTE>(c) < 0x20) c = ' ';
            description = trim(rest);
            if (description.empty()) return error(IDS_PARSE_DESCRIPTION, false);
            if (description.size() > kMaxDescription) description.resize(kMaxDescription);
        } else if (t.kind != Tok::LineEnd && t.kind != Tok::End) {
            return error(IDS_PARSE_COMMA);
        }
        INT16 slot = -1;
        const INT16 old = find_drive(id, &slot);
        // Only a new id counts against the limit, as a known one reuses its place in the table.
        // Going over the limit ends the whole parse, not just this statement.
        if (old < 0 && ctx_.refs.drive_count >= kMaxDrives) {
            error(IDS_PARSE_TOO_MANY_DRIVES, false);
            aborted_ = true;
            return;
        }
        std::string label_name = label.path;
        AnsiUpper(label_name.data());
        const std::string id_text = id + ":";
        std::string content(sizeof(LogicalDriveHead), '\0');
        // The offsets include the NULs of the texts before: with \"A:\" and \"DISK1\" the label
        // starts at 2 + 1 = 3 and the description at 2 + 5 + 2 = 9.
        LogicalDriveHead head{0, next_drive_number_, static_cast<WORD>(id_text.size() + 1),
                              static_cast<WORD>(id_text.size() + label_name.size() + 2)};
        std::memcpy(content.data(), &head, sizeof head);
        content += id_text;
        content += '\0';
        content += label_name;
        content += '\0';
        content += description;
        content += '\0';
        const INT16 record = AddFontRecord(content.data(), RECORD_LOGICAL_DRIVE, static_cast<WORD>(content.size()));
        if (record < 0) return out_of_memory();
        // Counts through the whole file and is not set back when a block closes, so a drive
        // defined again gets a new number.
        ++next_drive_number_;
        if (old >= 0) {
            // Gives up only the open block's hold. An enclosing block has its own in its saved
            // context and finds the old drive again when this block closes.
            ReleaseFontRecord(old);
            ctx_.refs.drives[slot] = record;
        } else {
            ctx_.refs.drives[ctx_.refs.drive_count++] = record;
        }
    }

    // Reads width:height pairs up to '=', then a description and a file. Of the pairs in the
    // screen's class the one with the nearest height counts, and the font becomes current only if
    // it beats the block's best so far.
    void screen_font_line(const Token& first) {
        LONG best = kNoDistance;
        LONG best_h = 0, best_v = 0;
        LONG h = pair_value(first);
        for (;;) {
            if (h <= 0) return error(IDS_PARSE_ASPECT_WIDTH);
            if (!expect(':')) return error(IDS_PARSE_ASPECT_HEIGHT);
            const LONG v = pair_value(lex_.next());
            if (v < 0) return error(IDS_PARSE_ASPECT_HEIGHT);
            if (screen_class_ != 0 && ScreenClass(h, v) == screen_class_) {
                // On a screen with height 66, the pair 100:100 is 34 away and 75:75 is 9 away, so
                // the second wins. With equal distances the earlier pair stays.
                const LONG distance = v > screen_v_ ? v - screen_v_ : screen_v_ - v;
                if (distance < best) best = distance, best_h = h, best_v = v;
            }
            const Token& t = lex_.peek();
            if (t.kind == Tok::Punct && t.punct == '=') break;
            // The ',' between pairs is optional; blanks alone separate them as well.
            if (t.kind == Tok::Punct && t.punct == ',') lex_.next();
            const Token& w = lex_.peek();
            if (w.kind != Tok::Word) {
                lex_.next();
                return error(IDS_PARSE_EQUAL_SIGN);
            }
            h = pair_value(lex_.next());
        }
        // Has to be consumed before the raw read, which gives up at once while a looked-at token
        // is held.
        lex_.next();  // '='
        std::string raw;
        if (lex_.raw_until(',', &raw) != ',') return error(IDS_PARSE_SCREEN_FONT, false);
        // The description becomes a key name of [fonts]: nothing in it may
        // start a section, end the key or begin a comment there.
        for (char& c : raw)
            if (c == '=' || c == '[' || c == ']' || c == ';' || static_cast<BYTE>(c) < 0x20 || c == 0x7F) c = ' ';
        std::string description = trim(raw);
        // Outer quotes are removed as a pair only, and the inside is trimmed again; a single quote
        // mark stays part of the description.
        if (description.size() >= 2 && description.front() == '"' && description.back() == '"')
            description = trim(description.substr(1, description.size() - 2));
        if (description.size() > kMaxDescription) description.resize(kMaxDescription);
        if (description.empty()) return error(IDS_PARSE_SCREEN_FONT);
        const FileName file = read_file_name();
        if (file.empty || file.bad) return error(IDS_PARSE_SCREEN_FONT);
        if (!at_line_end()) return error(IDS_PARSE_SCREEN_FONT);
        // Comes after all syntax checks, so a faulty line is reported even when its font does not
        // fit the screen. Without a matching pair `best` is still kNoDistance and the line ends
        // here.
        if (best >= ctx_.best_distance) return;
        FileName bare = file;
        bare.has_drive = false;  // a screen font is copied from the disk its font lies on
        std::string path;
        INT16 drive = -1;
        if (resolve(bare, &path, &drive) == Resolved::Bad) return error(IDS_PARSE_SCREEN_FONT, false);
        const INT16 record = make_screen_font(description, path, best_h, best_v);
        if (record < 0) return out_of_memory();
        // The new record exists before the old one is let go, so a failure above leaves the
        // current font in place.
        if (ctx_.refs.screen_font >= 0) ReleaseFontRecord(ctx_.refs.screen_font);
        ctx_.refs.screen_font = record;
        ctx_.best_distance = best;
    }

    // The record layout of a printer font is reused with other meanings: screen_font holds the
    // width, directory[0] the height, name[0] the screen class, directory[1] the directory record
    // and name[1] the offset of the file name.
    INT16 make_screen_font(const std::string& description, const std::string& path, LONG h, LONG v) {
        FontRecord r{};
        r.orientation = 0;
        r.cartridge_mark = 0;
        r.logical_drive = -1;
        r.screen_font = static_cast<INT16>(h);
        r.directory[0] = static_cast<INT16>(v);
        r.name[0] = static_cast<WORD>(screen_class_);
        LPCSTR name = nullptr;
        INT16 directory = -1;
        if (!AddDirectoryRecord(path.c_str(), &directory, &name)) return -1;
        r.directory[1] = directory;
        std::string content(sizeof r, '\0');
        content += description;
        content += '\0';
        // Counted from the first byte of the description: \"Tms Rmn\" takes 7 bytes and a NUL, so
        // the offset is 8. It is known only now, which is why the fixed part is copied in last.
        r.name[1] = static_cast<WORD>(content.size() - sizeof r);
        content += name;
        content += '\0';
        std::memcpy(content.data(), &r, sizeof r);
        const INT16 n = AddFontRecord(content.data(), RECORD_SCREEN_FONT, static_cast<WORD>(content.size()));
        // The directory record would have belonged to the new record; without one its hold is
        // given back here.
        if (n < 0 && directory >= 0) ReleaseFontRecord(directory);
        return n;
    }

    // A family block needs a quoted name, a cartridge block keeps the current one. The brace may
    // stand on a later line. Blocks can be opened inside either kind, as the enclosing context
    // goes into a record first.
    void open_block(bool family) {
        std::string name = ctx_.name;
        if (family) {
            const Token& t = lex_.next();
            if (t.kind != Tok::Quoted) return error(IDS_PARSE_OPEN_BRACE);
            name = t.text;
        }
        const Token& brace = lex_.next(true);
        if (brace.kind != Tok::Punct || brace.punct != '{') return error(IDS_PARSE_OPEN_BRACE);
        ctx_.refs.number = 0;
        const INT16 saved = AddFontRecord(&ctx_, RECORD_DIRECTORY_FILE_BLOCK | RECORD_NEVER_SHARE, sizeof ctx_);
        if (saved < 0) return out_of_memory();
        // The saved copy holds its drives and screen font as the open block does.
        for (INT16 i = 0; i < ctx_.refs.drive_count; ++i) AddFontReference(ctx_.refs.drives[i]);
        if (ctx_.refs.screen_font >= 0) AddFontReference(ctx_.refs.screen_font);
        ctx_.saved = saved;
        ctx_.state = family ? STATE_FAMILY : STATE_CARTRIDGE;
        // Set only after the context was saved, so the record keeps the enclosing block's name for
        // the status line.
        set_name(name);
        show_status();
    }

    // The enclosing block's context back from its record.
    bool close_block() {
        const INT16 saved = ctx_.saved;
        BYTE* room = LockFontRecord(saved);
        if (!room) {
            // Without the saved context nothing can be restored; the top state and -1 make run's
            // closing loop stop.
            ctx_.state = STATE_TOP;
            ctx_.saved = -1;
            return false;
        }
        release_context();
        std::memcpy(&ctx_, room, sizeof ctx_);
        UnlockFontRecord(saved);
        for (INT16 i = 0; i < ctx_.refs.drive_count; ++i) AddFontReference(ctx_.refs.drives[i]);
        if (ctx_.refs.screen_font >= 0) AddFontReference(ctx_.refs.screen_font);
        ReleaseFontRecord(saved);
        show_status();
        return true;
    }

    // The open block's holds on its drives and screen font given back.
    void release_context() {
        for (INT16 i = 0; i < ctx_.refs.drive_count; ++i) ReleaseFontRecord(ctx_.refs.drives[i]);
        if (ctx_.refs.screen_font >= 0) ReleaseFontRecord(ctx_.refs.screen_font);
        // The table is emptied as well, so a second call gives nothing back twice.
        ctx_.refs.drive_count = 0;
        ctx_.refs.screen_font = -1;
    }

    HWND dialog_;
    INT16 list_id_;
    Lexer lex_;
    BOOL16 report_;
    std::string directory_file_, error_file_, base_;
    std::string words_[6];
    std::string status_;
    FamilyContext ctx_;
    HGLOBAL list_ = 0;
    // The number of entries put into the list; run also uses it to decide whether unclosed blocks
    // are worth an error.
    INT16 count_ = 0;
    INT16 next_drive_number_ = 0;
    bool aborted_ = false;
    HFILE error_handle_ = HFILE_ERROR;
    bool error_failed_ = false;
    LONG screen_h_ = 0, screen_v_ = 0;
    INT16 screen_class_ = 0;
};

}  // namespace

// Sorts a resolution by height over width, times 10,000: 66:33 gives 5,000 and class 2, 66:50
// gives 7,575 and class 4, 66:66 gives 10,000 and class 8. The bounds 6,250 and 9,374 themselves
// belong to class 4. A width of 0 or less has no class and gives 0.
INT16 ScreenClass(LONG horizontal, LONG vertical) {
    if (horizontal <= 0) return 0;
    const LONG ratio = Divide32(Multiply32(vertical, 10000), horizontal);
    if (ratio < 6250) return 2;
    if (ratio > 9374) return 8;
    return 4;
}

// The file has to be open already and is not closed here. The count is set to 0 first, so it is
// valid on every way out.
HGLOBAL ParseDirectoryFile(HWND dialog, INT16 list_id, HFILE file, LPCSTR directory_file, LPCSTR error_file,
                           BOOL16 report, INT16* count) {
    if (count) *count = 0;
    // The parser holds a 2 KB read block and two 512-byte tokens: on the heap,
    // not on the dialog's stack.
    auto parser = std::make_unique<Parser>(dialog, list_id, file, directory_file, error_file, report);
    return parser->run(count);
}

}  // namespace feldrano

namespace feldrano {

namespace {

// Limits a written entry without its line end. A piece that would go over it is left out whole, so
// no file name is cut in the middle.
constexpr std::size_t kMaxLine = 511;

// A description as the directory file can hold it: a '"' would end the
// quoted text early, so it is written as an apostrophe; a control character
// would end the line.
std::string quotable(LPCSTR text) {
    std::string s = text;
    for (char& c : s) {
        if (c == '"') c = '\'';
        if (static_cast<BYTE>(c) < 0x20) c = ' ';
    }
    return s;
}

// The line of one list entry; empty when the entry is not written.
std::string entry_line(const FontListEntry& e, bool cartridges) {
    BYTE* room = LockFontRecord(e.record);
    if (!room) return {};
    auto* r = reinterpret_cast<FontRecord*>(room);
    std::string line;
    const bool cartridge = r->cartridge_mark == 1;
    if (cartridge == cartridges && (cartridges ? e.font_id < 0 : e.font_id >= 0)) {
        LPCSTR description = RecordDescription(r);
        // Offsets counted from the description's first byte; 0 means the record has no such file.
        const WORD name0 = r->name[0], name1 = r->name[1];
        std::string pieces[3];
        pieces[0] = "  \"" + quotable(description) + "\" = ";
        if (cartridges) {
            if (name1) pieces[1] = description + name1;
        } else if (name0 || name1) {
            const BYTE o = r->orientation;
            // The same letters font_entry reads: 1 is P, 2 is L and any other value is written as
            // PL.
            pieces[0] += o == 1 ? "P, " : o == 2 ? "L, " : "PL, ";
            if (name0) pieces[1] = description + name0;
            // The comma belongs to this piece, so a font without a download file gives \"P, ,
            // X.PFM\", which font_entry reads back as a PFM alone.
            if (name1) pieces[2] = std::string(", ") + (description + name1);
        }
        // An entry that names no file at all is not written, as the parser would refuse it.
        if (!pieces[1].empty() || !pieces[2].empty()) {
            for (const std::string& p : pieces)
                if (line.size() + p.size() <= kMaxLine) line += p;
            line += "\r\n";
        }
    }
    // Comes after the last use of the description and the names, which point into the locked
    // record.
    UnlockFontRecord(e.record);
    return line;
}

}  // namespace

// Builds the whole text in memory before it creates the file. Fonts go into one family block named
// after the port; a cartridge block follows only when there are cartridges. Every failure is shown
// to the user and gives FALSE.
BOOL16 WriteDirectoryFile(HWND dialog, LPCSTR file_name, HGLOBAL list, LPCSTR port) {
    const std::string name = file_name ? file_name : "";
    auto refuse = [&] {
        const std::string text = TextOf(IDS_DIRFILE_NOT_BUILT) + name;
        MessageBox(dialog, text.c_str(), TextOf(IDS_TITLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    };
    if (name.empty()) return refuse();
    std::vector<FontListEntry> entries;
    if (auto* h = static_cast<FontListHeader*>(list ? GlobalLock(list) : nullptr)) {
        // A copy, so the list is unlocked again before the records are locked one by one. Without
        // a list the family block is written empty.
        entries.assign(ListEntries(h), ListEntries(h) + h->count);
        GlobalUnlock(list);
    }
    // The resource text has to bring the opening quote, since only the closing one is added here.
    std::string text = TextOf(IDS_DIRFILE_FAMILY) + quotable(port ? port : "") + "\" {\r\n";
    for (const FontListEntry& e : entries) text += entry_line(e, false);
    text += "}\r\n";
    std::string cartridges;
    for (const FontListEntry& e : entries) cartridges += entry_line(e, true);
    // This resource text has to include the '{', as only the entries and the '}' are added to it.
    if (!cartridges.empty()) text += TextOf(IDS_DIRFILE_CARTRIDGE) + cartridges + "}\r\n";
    OFSTRUCT of{};
    const HFILE file = OpenFile(name.c_str(), &of, OF_CREATE | OF_WRITE);
    if (file == HFILE_ERROR) return refuse();
    bool written = true;
    for (std::size_t at = 0; at < text.size() && written;) {
        // One write takes a 16-bit count, so the text goes out in parts: 70,000 bytes become
        // 32,767, 32,767 and 4,466. A part written short ends the loop and counts as a failure.
        const UINT16 n = static_cast<UINT16>(std::min<std::size_t>(text.size() - at, 0x7FFF));
        written = _lwrite(file, text.data() + at, n) == n;
        at += n;
    }
    _lclose(file);
    if (!written) return refuse();
    return TRUE;
}

namespace {

// `name` is the caller's buffer of `size` bytes, which the dialog fills directly.
struct DirectoryFileDialog {
    std::string proposal;
    LPSTR name;
    INT16 size;
};
// The dialog procedure finds its data through this pointer. It is set only while
// AskDirectoryFileName runs the dialog, so just one such dialog can be open at a time.
DirectoryFileDialog* g_dirfile_dialog = nullptr;

}  // namespace

BOOL16 DIRDLGFN(HWND dialog, UINT16 message, UINT16 wparam, LPARAM) {
    DirectoryFileDialog* d = g_dirfile_dialog;
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        if (d) SetDlgItemText(dialog, IDC_DIRFILE_NAME, d->proposal.c_str());
        return TRUE;
    case WM_COMMAND:
        if (wparam == IDOK && d) {
            GetDlgItemText(dialog, IDC_DIRFILE_NAME, d->name, d->size);
            AnsiUpper(d->name);
            OFSTRUCT of{};
            // OF_EXIST only tests for the file and leaves no handle open. Any answer but Yes
            // returns without ending the dialog, so the user can change the name. An empty name
            // skips the question and is accepted; WriteDirectoryFile refuses it later.
            if (d->name[0] && OpenFile(d->name, &of, OF_EXIST) != HFILE_ERROR &&
                MessageBox(dialog, TextOf(IDS_REPLACE_DIRFILE).c_str(), TextOf(IDS_TITLE).c_str(),
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
                return TRUE;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (wparam == IDCANCEL) {
            // Wipes what an earlier OK with a refused replacement left in the buffer.
            if (d && d->size > 0) d->name[0] = 0;
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL16 AskDirectoryFileName(HWND owner, LPCSTR batch_file, LPSTR name, INT16 size) {
    if (!name || size <= 0) return FALSE;
    name[0] = 0;
    std::string batch = batch_file ? batch_file : "";
    // Proposes the default file name in the directory of the batch file: for \"C:\\FONTS\\X.BAT\"
    // the part \"C:\\FONTS\\\" goes in front. Without a directory the name stands alone.
    const std::size_t cut = batch.find_last_of("\\:");
    DirectoryFileDialog d{(cut == std::string::npos ? std::string() : batch.substr(0, cut + 1)) +
                              TextOf(IDS_FILE_FINSTALL_DIR),
                          name, size};
    // Points to a local, so it has to be cleared before this function returns.
    g_dirfile_dialog = &d;
    const INT16 r = RunDialog(installer().language_library, DLG_MAKE_DIRFILE, owner, DIRDLGFN);
    g_dirfile_dialog = nullptr;
    // Also covers a dialog that could not be run, where the dialog procedure had no chance to
    // empty the name.
    if (r != IDOK) name[0] = 0;
    return r == IDOK ? TRUE : FALSE;
}

}  // namespace feldrano
