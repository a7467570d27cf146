// Files of the Windows tree: OpenFile and the _l functions, temporary names,
// share modes, DOS attributes, failure injection and open-handle accounting.
//
// One process holds every task, so share modes are enforced across all the
// layer's handles. Read-only is the host's write permission (checked by the
// layer itself, so it holds for root too); hidden, system and archive live in
// a host-side store keyed by the host path.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/inject.h"
#include "platform/kernel/types.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace win {

#pragma pack(push, 1)
struct OFSTRUCT {
    BYTE cBytes;         // sizeof(OFSTRUCT)
    BYTE fFixedDisk;     // 0 on a removable drive
    WORD nErrCode;       // DOS error of the failed call
    BYTE reserved[4];    // DOS time and date of the file, for OF_VERIFY
    CHAR szPathName[128];
};
#pragma pack(pop)
static_assert(sizeof(OFSTRUCT) == 136);
static_assert(offsetof(OFSTRUCT, fFixedDisk) == 1);
static_assert(offsetof(OFSTRUCT, nErrCode) == 2);
static_assert(offsetof(OFSTRUCT, reserved) == 4);
static_assert(offsetof(OFSTRUCT, szPathName) == 8);

constexpr UINT16 OF_READ = 0x0000;
constexpr UINT16 OF_WRITE = 0x0001;
constexpr UINT16 OF_READWRITE = 0x0002;
constexpr UINT16 OF_SHARE_COMPAT = 0x0000;
constexpr UINT16 OF_SHARE_EXCLUSIVE = 0x0010;
constexpr UINT16 OF_SHARE_DENY_WRITE = 0x0020;
constexpr UINT16 OF_SHARE_DENY_READ = 0x0030;
constexpr UINT16 OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT16 OF_PARSE = 0x0100;
constexpr UINT16 OF_DELETE = 0x0200;
constexpr UINT16 OF_VERIFY = 0x0400;
constexpr UINT16 OF_CANCEL = 0x0800;
constexpr UINT16 OF_CREATE = 0x1000;
constexpr UINT16 OF_PROMPT = 0x2000;
constexpr UINT16 OF_EXIST = 0x4000;
constexpr UINT16 OF_REOPEN = 0x8000;

// _lopen modes are the OF_ access and share bits.
constexpr INT16 READ = 0;
constexpr INT16 WRITE = 1;
constexpr INT16 READ_WRITE = 2;

// DOS attributes.
constexpr WORD FA_NORMAL = 0x00;
constexpr WORD FA_RDONLY = 0x01;
constexpr WORD FA_HIDDEN = 0x02;
constexpr WORD FA_SYSTEM = 0x04;
constexpr WORD FA_LABEL = 0x08;
constexpr WORD FA_DIREC = 0x10;
constexpr WORD FA_ARCH = 0x20;

constexpr BYTE TF_FORCEDRIVE = 0x80;

// OpenFile. A bare name is searched in the current directory, the Windows
// directory, the system directory, the current task's executable directory
// and the PATH (OF_CREATE uses the current directory). OF_EXIST and
// OF_DELETE return a value >= 0 and leave nothing open; OF_PARSE only fills
// the record. Failure: HFILE_ERROR with nErrCode 2, 3, 4, 5 or 20h.
// szPathName receives the full DOS path. OF_PROMPT and OF_CANCEL show nothing.
HFILE OpenFile(LPCSTR name, OFSTRUCT* of, UINT16 style);

HFILE _lopen(LPCSTR path, INT16 mode);        // no search
HFILE _lcreat(LPCSTR path, INT16 attribute);  // creates or truncates, read-write; attribute 1/2/4
LONG _llseek(HFILE file, LONG offset, INT16 origin);  // -1 for a position before 0
HFILE _lclose(HFILE file);                            // 0, or HFILE_ERROR for a bad handle

namespace files {
// Handle numbers of the LZ expansion library (LZInit's handles, which stand
// where file handles do): the file layer never hands these out, whatever
// max_open allows.
constexpr HFILE kLzFirstHandle = 400;
constexpr HFILE kLzHandleCount = 16;
constexpr bool is_lz_number(HFILE file) { return file >= kLzFirstHandle && file < kLzFirstHandle + kLzHandleCount; }

// The work of _lread and _lwrite for both faces: the count, or -1.
std::int64_t read(HFILE file, void* buffer, std::uint32_t count);
std::int64_t write(HFILE file, const void* buffer, std::uint32_t count);
}  // namespace files

// _lread gives short counts at the end; _lwrite of 0 bytes sets the file's
// size to the position; both give HFILE_ERROR in the face's UINT on failure.
namespace face16 {
inline UINT16 _lread(HFILE file, LPVOID buffer, UINT16 count) {
    return static_cast<UINT16>(files::read(file, buffer, count));
}
inline UINT16 _lwrite(HFILE file, const void* buffer, UINT16 count) {
    return static_cast<UINT16>(files::write(file, buffer, count));
}
}  // namespace face16
namespace face32 {
inline UINT32 _lread(HFILE file, LPVOID buffer, UINT32 count) {
    return static_cast<UINT32>(files::read(file, buffer, count));
}
inline UINT32 _lwrite(HFILE file, const void* buffer, UINT32 count) {
    return static_cast<UINT32>(files::write(file, buffer, count));
}
}  // namespace face32

// The 32-bit face's file times of an open file. The host keeps the last
// write time only: GetFileTime gives it for all three, SetFileTime sets it
// (and a later close without writing keeps it). 1, or 0 for a bad handle.
INT32 GetFileTime(HFILE file, FILETIME* creation, FILETIME* access, FILETIME* write);
INT32 SetFileTime(HFILE file, const FILETIME* creation, const FILETIME* access, const FILETIME* write);

// "~" + up to 3 prefix characters + 4 hex digits + ".TMP" in the TEMP
// directory (else the Windows directory). unique 0: a number from the clock,
// the next one while taken, and the file is created empty (exclusively, mode
// 0600) and closed; else only the name is made. Returns the number used, 0 on
// failure. buffer needs 128 bytes.
UINT16 GetTempFileName(BYTE drive, LPCSTR prefix, UINT16 unique, LPSTR buffer);

namespace files {

// The DOS error of the last failing call of this module (0 after success).
WORD last_error();

// DOS attributes of a file (43h): FA_RDONLY from the host's write bits,
// FA_HIDDEN/FA_SYSTEM/FA_ARCH from the store, FA_DIREC for directories.
WORD get_attributes(LPCSTR dos_path, WORD* attributes);
WORD set_attributes(LPCSTR dos_path, WORD attributes);
WORD stored_attributes(const std::filesystem::path& host);  // hidden/system/archive bits
void forget_attributes(const std::filesystem::path& host);  // the file was deleted or replaced

// Deletes a file as DOS 41h does: 5 for a read-only file, a directory or an
// open file; 2/3 when missing.
WORD delete_file(LPCSTR dos_path);

// Renames or moves a file or directory within one drive as DOS 56h does: 2
// when the source is missing, 3 when a directory on either path is missing,
// 5 when the target exists (read-only or not) or the source is open, 11h
// across drives. No wildcards.
WORD rename_file(LPCSTR from, LPCSTR to);

// Every layer write, truncation, delete or rename bumps this number; caches
// of file contents compare it.
std::uint64_t write_epoch();
void note_write();

// Another program holds the file (a loaded driver, say): opens that conflict
// with `style`'s access and share bits fail with 20h until it is released.
bool hold_file(LPCSTR dos_path, UINT16 style = OF_READ | OF_SHARE_DENY_WRITE);
void release_file(LPCSTR dos_path);

// Writes bytes to a host file through the layer's checks (injected failures,
// free space of the drive); used by the layer's own rewrites. `dos` is the
// file's full DOS path. Returns the number of bytes written, or -1.
long layer_write(int fd, char drive, std::string_view dos, const void* data, std::size_t count);

// Open handles, for leak accounting: their full DOS paths.
std::vector<std::string> open_handles();
std::size_t open_handle_count();

// Failure injection, off until a test arms it; reset_layer() clears it. The
// calls fail the way DOS reports it: HFILE_ERROR, or a short count when the
// disk is full. Read, write and seek can be narrowed to one file:
//     win::files::file_faults().write.fail_nth(2);   // the 2nd write from now fails
//     win::files::file_faults().short_count = 0;     // ... writing nothing: the disk is full
//     win::files::file_faults().only_on("IF.DSC");   // ... counting only writes of IF.DSC
struct FileFaults {
    FaultPoint write;          // _lwrite (of 0 bytes too) and the layer's own rewrites (profile files)
    long short_count = -1;     // a failing write still writes this many bytes (a 0-byte one
                               // can then shrink the file, not grow it); -1: it fails
    FaultPoint read;           // _lread
    FaultPoint seek;           // _llseek: HFILE_ERROR, the position kept
    std::size_t max_open = 250;  // handles beyond this fail with error 4
    // Read, write and seek count (and fail) only the calls on this file: a
    // full DOS path, or a bare name that matches in any directory. Empty:
    // every file.
    void only_on(std::string_view name);
    std::string only;          // upper-case; set by only_on
    // OpenFile, _lopen and _lcreat of this name fail with the error code. The
    // name is a full DOS path, or a bare name that matches in any directory.
    void fail_open(std::string_view name, WORD error_code = 2);
    struct FailOpen {
        std::string name;  // upper-case; full DOS path or bare name
        WORD error;
    };
    std::vector<FailOpen> open_failures;
};
FileFaults& file_faults();

}  // namespace files
}  // namespace win
