// The Windows tree: host directories that stand for the drives of the DOS
// machine the kit runs on, the Windows and system directories, the DOS
// environment (TEMP, PATH) and the current drive and directory.
//
// C: is always a host directory made by tree::create(). Other drives are
// mapped where a test or the host program says; A: and B: are normally mapped
// as removable, which means they may be remapped between calls (a disk change)
// and may be set "not ready".
#pragma once

#include "platform/kernel/types.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace win {

enum class WindowsFlavour : BYTE { Win31, Win95 };

struct TreeOptions {
    WindowsFlavour flavour = WindowsFlavour::Win31;
    std::string windows_dir = "C:\\WINDOWS";  // DOS path; C:\WIN.95 is allowed, and so on
    std::string system_dir;                  // "" means <windows_dir>\SYSTEM
    std::string temp_dir = "C:\\TEMP";       // TEMP of the DOS environment; "" means no TEMP
    // The kit's font files in the font directory with their WIN.INI entries.
    // tree::create leaves them to whoever builds trees with fonts (the test
    // fixture, the kit command), which knows where the packages put them.
    bool fonts = false;
};

// GetWindowsDirectory/GetSystemDirectory: the path without a trailing '\'
// (a root keeps its '\'); returns its length, or the size needed with the NUL
// when the buffer is too small, in which case nothing is copied.
UINT16 GetWindowsDirectory(LPSTR buffer, UINT32 size);
UINT16 GetSystemDirectory(LPSTR buffer, UINT32 size);

namespace tree {

// Makes host_root stand for C:\ and creates WINDOWS, SYSTEM and TEMP (and, in
// the Windows 95 flavour, SYSTEM\COLOR and WINDOWS\FONTS) in it. Replaces any
// earlier tree and clears the other drives, the environment and the current
// directories. Returns false when the root is not a directory or a directory
// cannot be made.
bool create(const std::filesystem::path& host_root, const TreeOptions& options = {});
bool exists();  // a tree has been created since the last reset
// Makes every missing directory of a full DOS path, new ones in the spelling given.
bool make_directories(std::string_view dos_path);
const TreeOptions& options();  // windows_dir and system_dir upper-cased and filled in
WindowsFlavour flavour();
const std::string& windows_dir();
const std::string& system_dir();

// Drives. A drive letter is 'A'..'Z' (either case).
bool map_drive(char letter, const std::filesystem::path& host_dir, bool removable = false);
void unmap_drive(char letter);
bool drive_mapped(char letter);
bool drive_removable(char letter);
void set_drive_ready(char letter, bool ready);  // removable drives only
bool drive_ready(char letter);
std::optional<std::filesystem::path> drive_root(char letter);  // host directory of the drive

// Disk space as DOS function 36h reports it. Until a test sets it, a drive
// reports a roomy default and writes are not limited. Once set, every byte a
// file grows by through the layer is taken from the free space, and a write
// beyond it comes out short.
struct DriveSpace {
    WORD sectors_per_cluster = 8;
    WORD bytes_per_sector = 512;
    WORD total_clusters = 65000;
    std::uint64_t free_bytes = 200ull * 1024 * 1024;
};
void set_drive_space(char letter, const DriveSpace& space);
DriveSpace drive_space(char letter);
bool drive_space_limited(char letter);
// Takes up to `wanted` bytes of growth from the drive's free space; returns
// how many bytes may be written (all of them on an unlimited drive).
std::uint64_t take_drive_space(char letter, std::uint64_t wanted);
void give_drive_space(char letter, std::uint64_t bytes);

// The DOS environment of the tree (TEMP, PATH, ...), names case-blind.
void set_env(std::string_view name, std::string_view value);  // "" removes the variable
std::optional<std::string> env(std::string_view name);

// The current drive and directory. They belong to the running task; until a
// task system installs its own storage with set_current_dirs_hook, there is
// one set for the process.
struct CurrentDirectories {
    char drive = 'C';
    // Per drive: the directory below the root in DOS form, upper-case, without
    // drive and without leading or trailing '\' ("" is the root, "WINDOWS\SYSTEM").
    std::array<std::string, 26> dir{};
};
using CurrentDirsHook = CurrentDirectories& (*)();
void set_current_dirs_hook(CurrentDirsHook hook);  // nullptr restores the process-wide set
CurrentDirectories& current_dirs();
std::string current_directory(char drive = 0);  // full DOS form "C:\WINDOWS", drive 0 = current drive

// The directory of the current task's executable, in full DOS form, or "" when
// there is none. OpenFile searches it fourth.
using ExeDirHook = std::string (*)();
void set_exe_dir_hook(ExeDirHook hook);
std::string exe_directory();

}  // namespace tree
}  // namespace win
