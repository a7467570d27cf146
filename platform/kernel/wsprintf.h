// wsprintf, checked. The 16-bit wsprintf takes its arguments off the stack by
// the format's word, so a LONG where the format says %d, or an int where it
// says %s, used to shift or crash everything after it. Here the arguments are
// a variadic template: each one is captured with its type, and the formatter
// checks every conversion against the argument it meets. A mismatch (or a
// missing argument) prints "?" in its place and calls the fault handler,
// which asserts in debug builds and notes the fault in the diagnostics in
// release builds. Floating point, std::string and other pointers do not
// compile.
//
// Conversions: %d %i %u %x %X %c take the face's int (16 bits in the 16-bit
// face: %d of 40000 prints -25536, %u of -1 prints 65535), with 'l' 32 bits
// (never a host long's 64), with 'h' 16 bits; %s (NULL prints nothing, a
// precision caps it); flags '-', '0', '#'; a width; a precision (minimum
// digits for numbers); %% prints '%'. Any other character after '%' prints
// itself. Output stops at 1,024 bytes with the NUL, or at the size of the
// destination when it is an array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/kernel/types.h"

namespace win {

constexpr std::size_t kWsprintfMax = 1024;

struct FormatArg {
    enum class Kind : std::uint8_t { Integer, String };
    Kind kind = Kind::Integer;
    std::uint64_t bits = 0;      // the integer, sign-extended to 64 bits
    const char* text = nullptr;  // the string (may be NULL)

    static constexpr FormatArg integer(std::uint64_t v) { return {Kind::Integer, v, nullptr}; }
    static constexpr FormatArg string(const char* s) { return {Kind::String, 0, s}; }
};

// Called for each argument that does not fit its conversion.
using WsprintfFaultHandler = void (*)(LPCSTR format, std::size_t argument, const char* problem);
// Installs a handler (nullptr: the default) and returns the previous one.
WsprintfFaultHandler set_wsprintf_fault_handler(WsprintfFaultHandler handler);

// The formatter behind both faces: at most cap-1 bytes and a NUL into out;
// returns the bytes written without the NUL.
std::size_t format_checked(char* out, std::size_t cap, LPCSTR format, std::span<const FormatArg> args, bool int32);

namespace format_detail {

template <class T>
constexpr bool is_text_pointer = std::is_pointer_v<T> && (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char> ||
                                                          std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, unsigned char> ||
                                                          std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, signed char>);
template <class>
constexpr bool unsupported = false;

template <class T>
FormatArg capture(const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, std::nullptr_t>) {
        return FormatArg::string(nullptr);
    } else if constexpr (is_text_pointer<D>) {
        const std::remove_pointer_t<D>* text = value;  // an array decays here
        return FormatArg::string(reinterpret_cast<const char*>(text));
    } else if constexpr (std::is_enum_v<D>) {
        return capture(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        return FormatArg::integer(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    } else if constexpr (std::is_integral_v<D>) {
        return FormatArg::integer(static_cast<std::uint64_t>(value));
    } else {
        static_assert(unsupported<D>, "wsprintf takes integers, characters and char strings only");
        return {};
    }
}

template <class Out>
std::size_t capacity() {
    using O = std::remove_reference_t<Out>;
    if constexpr (std::is_array_v<O>) {
        static_assert(std::is_same_v<std::remove_extent_t<O>, char>, "wsprintf writes into char buffers");
        return std::extent_v<O> < kWsprintfMax ? std::extent_v<O> : kWsprintfMax;
    } else {
        static_assert(std::is_convertible_v<O, char*>, "wsprintf writes into char buffers");
        return kWsprintfMax;
    }
}

template <class Out, class... Args>
std::size_t format(Out&& out, LPCSTR fmt, bool int32, const Args&... args) {
    const FormatArg captured[sizeof...(Args) + 1] = {capture(args)..., FormatArg{}};
    char* dst = out;
    return format_checked(dst, capacity<Out>(), fmt, std::span<const FormatArg>(captured, sizeof...(Args)), int32);
}

}  // namespace format_detail

namespace face16 {
template <class Out, class... Args>
INT16 wsprintf(Out&& out, LPCSTR fmt, const Args&... args) {
    return static_cast<INT16>(format_detail::format(out, fmt, false, args...));
}
// The va_list form cannot be checked; callers that forward pass captured
// arguments instead (format_detail::capture).
inline INT16 wvsprintf(LPSTR out, LPCSTR fmt, std::span<const FormatArg> args) {
    return static_cast<INT16>(format_checked(out, kWsprintfMax, fmt, args, false));
}
}  // namespace face16

namespace face32 {
template <class Out, class... Args>
INT32 wsprintf(Out&& out, LPCSTR fmt, const Args&... args) {
    return static_cast<INT32>(format_detail::format(out, fmt, true, args...));
}
inline INT32 wvsprintf(LPSTR out, LPCSTR fmt, std::span<const FormatArg> args) {
    return static_cast<INT32>(format_checked(out, kWsprintfMax, fmt, args, true));
}
}  // namespace face32

}  // namespace win
