// A small 8086 interpreter with the few DOS services that the kit's DOS
// programs use, for running them in tests: the program's own bytes, scripted
// keys in, what it writes out, its exit code. Anything it does not know (an
// opcode, a DOS call, a write outside the program's memory) ends the run with a
// failure that names the address, never a guess.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit::dos86 {

struct Options {
    std::string tail;                 // the command tail after the program name
    std::vector<std::uint8_t> keys;   // what INT 21h function 08h reads, in order
    long budget = 1'000'000;          // instructions before the run counts as runaway
};

struct Result {
    bool ok = false;        // false: the run failed, see error
    std::string error;      // what went wrong, with CS:IP
    int exitCode = -1;
    std::string stdoutText;  // handle 1
    std::string stderrText;  // handle 2
    std::string console;     // what DOS itself wrote ("^C" CR LF)
    long steps = 0;
};

// Loads an MZ executable as DOS would (PSP, relocations, CS:IP and SS:SP from
// the header) and runs it.
Result RunExe(std::span<const std::uint8_t> exe, const Options& options);
// Runs a .COM image (loaded at PSP:0100h, SP at the end of its segment).
Result RunCom(std::span<const std::uint8_t> image, const Options& options);

}  // namespace kit::dos86
