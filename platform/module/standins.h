// The system files of a fresh Windows tree (GDI.EXE, USER.EXE, COMM.DRV,
// LZEXPAND.DLL, NOTEPAD.EXE, WRITE.EXE, PROGMAN.EXE; on Windows 95 also COMMCTRL.DLL and
// lpt.vxd), built from resource scripts with version information of the
// tree's Windows version, and the compiled-in code some of them link to.
//
// The files are embedded by the res_system library: a binary that installs
// them links it (tests: DEPS res_system).
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace win::module {

struct StandinOptions {
    // String 514 of USER.EXE, the user name Windows set-up registered
    // (Windows-1252, at most 255 bytes).
    std::string user_name = "Kit User";
    // Also the typeface engine stand-in (install_typeface_engine), which a
    // fresh tree does not hold.
    bool typeface_engine = false;
};

// Writes the stand-ins into the current tree's Windows and system directories
// (the variant follows tree::flavour()). False when a tree is missing, a file
// is not linked in or cannot be written.
bool install_system_files(const StandinOptions& options = {});

// The files install_system_files writes for a flavour: (directory, file name),
// directory "WINDOWS" or "SYSTEM".
struct StandinFile {
    const char* directory;
    const char* file_name;
};
std::vector<StandinFile> system_files(bool windows95);

// Writes the typeface engine stand-in PCLEO.DLL into the system directory and
// seeds [Intellifont] of WIN.INI (SupportFiles C:\TD, made when missing, and
// ifwstatus 0), which no program of the kit writes; keys already there stay.
bool install_typeface_engine();

// Rebuilds a module file with one string replaced (or added); nullopt when the
// file is not a valid module or the text is over 255 bytes.
std::optional<std::vector<BYTE>> with_string(std::span<const BYTE> module_file, WORD id, const std::string& text);

// GDI's colour-matching entries 820 to 824 of the stand-in: each records its
// arguments and returns the result a test scripted (0 by default).
struct GdiCmCall {
    WORD ordinal;
    std::vector<DWORD> args;
};
const std::vector<GdiCmCall>& gdi_cm_calls();
void set_gdi_cm_result(WORD ordinal, DWORD result);

// The command lines NOTEPAD.EXE and WRITE.EXE were started with, in order.
const std::vector<std::string>& standin_program_runs(const std::string& program);  // "NOTEPAD" or "WRITE"

}  // namespace win::module
