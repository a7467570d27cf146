// What the disk tool and the checks of its product agree on: which files of
// the distribution disks stay uncompressed, the disk directories' names and
// the figures the tool writes into the disk copy of INSTALL.INF.
#pragma once

#include <string>

namespace kit::disks {

// The launcher and both setup files are read before any LZ expansion runs:
// they stay plain. So do the tag files (INSTALL.INF's [DISKn]).
inline bool stays_plain(const std::string& name) {
    std::string upper;
    for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return upper == "INSTALL.INF" || upper == "OEMSETUP.INF" || upper == "PERLOMA.EXE";
}

// DISK1, DISK2, ...: the name ends in the disk number, so an installation
// from a hard-disk copy finds DISK2 beside DISK1.
inline std::string disk_dir(int disk) { return "DISK" + std::to_string(disk); }

// Placeholders of install/data/INSTALL.INF that the disk copy gets as figures:
// the driver files' kilobytes, and a file's kilobytes.
constexpr const char* kDriverKbMark = "@DRIVER_KB@";
constexpr const char* kFileKbMark = "@KB:";  // followed by the file name and '@'

}  // namespace kit::disks
