/*
 * Formats text from arguments that carry their own types, so each conversion can be checked before
 * its value is used. format_checked() parses a conversion into a Spec, pairs it with the next
 * argument and passes it to emit(), numbers by way of emit_number(). Output goes through a Sink
 * that drops what does not fit, so the whole format is still parsed and checked once the buffer is
 * full. The fault handler is shared by the process and returns to the default on a reset.
 */
#include "platform/kernel/wsprintf.h"

#include <cassert>
#include <string>

#include "platform/kernel/diag.h"
#include "platform/kernel/reset.h"

namespace win {

namespace {

void default_fault(LPCSTR format, std::size_t argument, const char* problem) {
    // argument counts from 0, the message from 1. The note is made before the assert, which may
    // end the process.
    diag_note(std::string("wsprintf: argument ") + std::to_string(argument + 1) + " of \"" + (format ? format : "") +
              "\": " + problem);
    // A string literal is never null, so this fails wherever asserts are compiled in. With NDEBUG
    // the function returns and formatting goes on.
    assert(!"wsprintf argument does not match its conversion");
}

WsprintfFaultHandler& handler() {
    static WsprintfFaultHandler h = &default_fault;
    return h;
}

void reset_wsprintf() { handler() = &default_fault; }
const ResetRegistration registration(&reset_wsprintf);

// Appends to a bounded buffer, always leaving room for the NUL.
struct Sink {
    char* out;
    std::size_t cap;
    std::size_t n = 0;
    // With cap 4, three characters are stored and n stops at 3, the place of the NUL. cap must be
    // at least 1.
    void put(char c) {
        if (n + 1 < cap) out[n++] = c;
    }
    void put(const char* s, std::size_t len) {
        for (std::size_t i = 0; i < len; ++i) put(s[i]);
    }
    void pad(char c, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) put(c);
    }
};

struct Spec {
    bool left = false;
    bool zero = false;
    bool alt = false;
    std::size_t width = 0;
    // Tells a precision of 0 from none: "%.0s" prints nothing, "%s" the whole string.
    bool has_precision = false;
    std::size_t precision = 0;
    int bits = 0;  // 16 or 32
};

std::size_t digits(const char*& p) {
    std::size_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<std::size_t>(*p - '0');
        // Clamping after each digit keeps v small enough that the next multiplication cannot
        // overflow, however long the digit run.
        if (v > kWsprintfMax) v = kWsprintfMax;  // wider than any output
        ++p;
    }
    return v;
}

// Writes body (already with its sign or prefix split off) with width padding.
void emit(Sink& sink, const Spec& spec, const char* prefix, std::size_t prefix_len, const char* body,
          std::size_t body_len, std::size_t min_digits) {
    // "%6.3d" of -5: the body "5" gets 2 zeros, the total with the sign is 4, the fill is 2, and
    // the result is "  -005".
    const std::size_t zeros = min_digits > body_len ? min_digits - body_len : 0;
    const std::size_t total = prefix_len + zeros + body_len;
    const std::size_t fill = spec.width > total ? spec.width - total : 0;
    if (!spec.left && !(spec.zero && !spec.has_precision)) sink.pad(' ', fill);
    sink.put(prefix, prefix_len);
    // Zero fill goes between sign and digits, so "%05d" of -42 gives "-0042". A precision or '-'
    // turns it off.
    if (!spec.left && spec.zero && !spec.has_precision) sink.pad('0', fill);
    sink.pad('0', zeros);
    sink.put(body, body_len);
    if (spec.left) sink.pad(' ', fill);
}

void emit_number(Sink& sink, const Spec& spec, char type, std::uint64_t raw) {
    const std::uint64_t mask = spec.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    std::uint64_t v = raw & mask;
    bool negative = false;
    if (type == 'd' || type == 'i') {
        const std::uint64_t sign = spec.bits == 16 ? 0x8000u : 0x80000000u;
        if (v & sign) {
            negative = true;
            // Worked in 64 bits so that the lowest value has a magnitude too: 8000h gives 10000h -
            // 8000h = 32768.
            v = (mask + 1) - v;
        }
    }
    char buf[24];
    std::size_t len = 0;
    const bool hex = type == 'x' || type == 'X';
    const char* set = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first, so the buffer is filled from its end. The body runs at least
    // once, which gives 0 its one digit.
    do {
        buf[sizeof buf - 1 - len++] = set[hex ? v % 16 : v % 10];
        v = hex ? v / 16 : v / 10;
    } while (v);
    const char* prefix = "";
    std::size_t prefix_len = 0;
    if (negative) {
        prefix = "-";
        prefix_len = 1;
    } else if (hex && spec.alt && (raw & mask) != 0) {
        // The test uses raw because the loop has run v down to 0. In 16 bits, 10000h counts as
        // zero and gets no prefix.
        prefix = type == 'X' ? "0X" : "0x";
        prefix_len = 2;
    }
    emit(sink, spec, prefix, prefix_len, buf + sizeof buf - len, len, spec.has_precision ? spec.precision : 0);
}

}  // namespace

WsprintfFaultHandler set_wsprintf_fault_handler(WsprintfFaultHandler h) {
    WsprintfFaultHandler old = handler();
    // The stored handler is never null, so format_checked() calls it without a test.
    handler() = h ? h : &default_fault;
    return old;
}

std::size_t format_checked(char* out, std::size_t cap, LPCSTR format, std::span<const FormatArg> args, bool int32) {
    if (!out || cap == 0) return 0;
    Sink sink{out, cap};
    std::size_t next = 0;
    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            sink.put(*p++);
            continue;
        }
        ++p;
        Spec spec;
        spec.bits = int32 ? 32 : 16;
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '0') spec.zero = true;
            else if (*p == '#') spec.alt = true;
            else break;
        }
        spec.width = digits(p);
        if (*p == '.') {
            ++p;
            spec.has_precision = true;
            spec.precision = digits(p);
        }
        // One size letter is read; in "%lld" the second 'l' becomes the conversion and prints
        // itself.
        if (*p == 'l' || *p == 'L') {
            spec.bits = 32;
            ++p;
        } else if (*p == 'h') {
            spec.bits = 16;
            ++p;
        }
        const char type = *p;
        // A format that ends inside a conversion stops here; going on would step past its NUL.
        if (type == '\0') break;
        ++p;
        const bool numeric = type == 'd' || type == 'i' || type == 'u' || type == 'x' || type == 'X';
        if (!numeric && type != 'c' && type != 's') {
            sink.put(type);  // "%%" and unknown conversions print the character
            continue;
        }
        // Taken before the checks, so a mismatched argument is used up and later conversions stay
        // in step.
        const std::size_t index = next++;
        const FormatArg* arg = index < args.size() ? &args[index] : nullptr;
        const char* problem = nullptr;
        if (!arg) problem = "missing";
        else if (type == 's' && arg->kind == FormatArg::Kind::Integer && arg->bits != 0) problem = "an integer for %s";
        else if (type != 's' && arg->kind == FormatArg::Kind::String) problem = "a string for a number or character";
        if (problem) {
            handler()(format, index, problem);
            sink.put('?');
            continue;
        }
        if (type == 's') {
            // A 0 integer is the NULL of 16-bit code; it prints nothing.
            const char* s = arg->kind == FormatArg::Kind::String ? arg->text : nullptr;
            std::size_t len = 0;
            if (s)
                while (s[len] && (!spec.has_precision || len < spec.precision)) ++len;
            Spec text = spec;
            // Strings are padded with spaces even under the '0' flag.
            text.zero = false;
            text.has_precision = false;
            emit(sink, text, "", 0, s ? s : "", len, 0);
        } else if (type == 'c') {
            // A zero byte is stored and counted like any other, so the returned length can exceed
            // what strlen finds.
            const char c = static_cast<char>(arg->bits & 0xFF);
            Spec text = spec;
            text.has_precision = false;
            emit(sink, text, "", 0, &c, 1, 0);
        } else {
            emit_number(sink, spec, type, arg->bits);
        }
    }
    out[sink.n] = '\0';
    return sink.n;
}

}  // namespace win
