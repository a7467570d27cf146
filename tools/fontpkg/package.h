// The sample font package of the soft-font installer's flows: two disks
// made from the readable description in package.cpp (a FINSTALL.DIR with
// two logical drives, label files, soft fonts with and without PFM, a
// cartridge PCM and a screen font, some of them SZDD-compressed), so that
// tests and `./kit run` scripts install the same package a user would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kit::fontpkg {

struct PackageFile {
    int disk;               // 1 or 2
    std::string name;       // 8.3, as the directory file names it
    std::string bytes;      // as stored on the disk (compressed when `compressed`)
    std::string expanded;   // the bytes an installed copy holds
    bool compressed;
};

// Every file of the package, disk 1 first.
std::vector<PackageFile> SamplePackage();

// Writes DISK1 and DISK2 under `out`; false when a file cannot be written.
bool WriteSamplePackage(const std::filesystem::path& out);

}  // namespace kit::fontpkg
