// Tokens of a printer-data stream: the Universal Exit Language, PJL lines, PCL
// commands (with their binary payloads), text bytes and HP-GL/2 commands.
//
// The tokenizer is the reader's first line of defence against what a driver
// (or a damaged file) sends: every step consumes at least one byte, nothing is
// trusted before it is checked against the bytes left, and a malformed stream
// stops with an error that names the byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace reader {

using ByteSpan = std::span<const std::uint8_t>;

// Something the data does that the driver never should (or that the reader
// does not interpret); the stream goes on. `code` is a short stable name
// that tests assert on, `text` says what happened.
struct Finding {
    std::size_t offset = 0;
    std::string code;
    std::string text;
};

// Why reading stopped: `offset` is the failing byte, `command_offset` the
// start of the command (or line) it belongs to.
struct ReadError {
    std::size_t offset = 0;
    std::size_t command_offset = 0;
    std::string message;
};

// "offset 120 (command at 117): ..."
std::string format_error(const ReadError& e);

enum class TokenKind : std::uint8_t {
    Nul,    // NUL bytes before the job's first command
    Uel,    // ESC % - 1 2 3 4 5 X
    Pjl,    // one "@PJL" line
    Pcl,    // an escape sequence (two-byte or parameterised, combined groups)
    Plane,  // ESC CR "!12350P" mask: the plane command
    Text,   // a run of bytes that are not commands (characters, CR, LF, FF, ...)
    Hpgl,   // one HP-GL/2 command
};

// One value-and-letter group of a parameterised PCL command. `ESC*v1oT`
// holds two: (1, 'o') and (empty, 'T').
struct PclGroup {
    std::size_t offset = 0;   // of the value's first byte
    std::string text;         // the value as written: "05", "-12345", "1026.2"
    char letter = 0;          // as sent: lower case inside a combined command
    bool has_sign = false;    // a sign makes cursor moves relative
    bool negative = false;
    std::int64_t integer = 0; // signed integer part (at most 10 digits)
    std::string decimals;     // digits after the point, at most 4
    double number = 0;        // the whole value
    std::size_t payload_offset = 0;  // binary data that follows the group
    std::size_t payload_length = 0;

    char upper() const { return letter >= 'a' && letter <= 'z' ? char(letter - 32) : letter; }
    int as_int() const { return int(integer); }
};

struct PjlLine {
    std::string raw;      // the line without its line end, byte for byte
    bool crlf = false;    // ended with CR LF (else LF alone)
    std::string command;  // first word after "@PJL", upper case; "" for "@PJL "
    std::string key;      // the words before "=", upper case, blanks folded: "RESOLUTION", "ITEM"
    std::string value;    // after "="; for a quoted value the text between the quotes
    bool quoted = false;
    std::string rest;     // anything after a quoted value's closing quote
};

// A point of an encoded polyline (PE), in plotter units as sent.
struct PePoint {
    double x = 0, y = 0;
    bool pen_up = false;
    bool absolute = false;
};

struct HpglCommand {
    std::string mnemonic;           // upper case, two letters
    std::vector<double> params;     // numeric parameters
    std::string label;              // LB: the bytes before the terminator
    std::vector<PePoint> points;    // PE
    int pe_pen = -1;                // PE ':' pen selection, -1 when none
};

struct Token {
    TokenKind kind = TokenKind::Text;
    std::size_t offset = 0;
    std::size_t length = 0;
    // PCL: `param` is the byte after ESC ('E' for ESC E, '*' for ESC*b...);
    // `group` the group character (0 when there is none).
    char param = 0;
    char group = 0;
    std::vector<PclGroup> groups;
    std::uint8_t plane_mask = 0;  // Plane
    PjlLine pjl;                  // Pjl
    HpglCommand hpgl;             // Hpgl
};

enum class Context : std::uint8_t { Start, Pjl, Pcl, Hpgl };

struct Tokenizer {
    ByteSpan data;
    std::size_t pos = 0;
    Context context = Context::Start;
    std::uint8_t label_terminator = 0x03;  // HP-GL/2 DT
    std::vector<Finding>* findings = nullptr;  // optional: where flags go
};

enum class Next : std::uint8_t { Token, End, Error };

// Reads the next token. At Error, `error` says where and why and the
// tokenizer must not be called again.
Next next_token(Tokenizer& t, Token& token, ReadError& error);

struct TokenList {
    std::vector<Token> tokens;
    std::vector<Finding> findings;
    bool ok = true;
    ReadError error;
};

// Every token of a stream (for dumps and tests).
TokenList tokenize(ByteSpan data);

// One line describing a token, for `kit render --dump`.
std::string describe_token(const Token& t, ByteSpan data);

// Raw bytes made printable: ESC as "ESC", other control bytes as <0D>.
std::string printable(ByteSpan bytes, std::size_t max_bytes = 64);

}  // namespace reader
