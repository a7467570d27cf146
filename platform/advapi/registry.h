// The Windows 95 registry of the 32-bit face: keys under HKEY_LOCAL_MACHINE
// and HKEY_CURRENT_USER, names case-blind and kept in the caller's spelling,
// values of type REG_SZ (kept with their NUL), REG_DWORD and REG_BINARY kept
// as bytes.
//
// One store per Windows 95 tree, the file REGISTRY.DAT in the Windows
// directory (the layer's own text format), loaded at the first call after the
// tree opens and rewritten whole after every change, so that a later program
// run (another process too) sees what an earlier one stored. A reset of the
// layer ("Windows restarted") keeps the file. A fresh tree's store starts with
// the keys Windows 95 setup leaves (the Setup key's ICMPath, the Fonts key, the
// parallel port LPT1 under Enum\\Root\\*PNP0401). Windows 3.1 trees
// have no registry: every call there answers ERROR_CALL_NOT_IMPLEMENTED.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/types.h"
#include "platform/kernel/winerror.h"

namespace win {

using HKEY = DWORD;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// 0, or ERROR_FILE_NOT_FOUND for a missing key (ERROR_INVALID_HANDLE for a
// key handle that is not open, ERROR_KEY_DELETED for one whose key is gone).
LONG RegOpenKeyEx(HKEY key, LPCSTR sub_key, DWORD options, DWORD access, HKEY* result);
LONG RegOpenKey(HKEY key, LPCSTR sub_key, HKEY* result);
// Opens the key, making every missing one on the way.
LONG RegCreateKeyEx(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options, DWORD access,
                    void* security, HKEY* result, DWORD* disposition);
LONG RegCreateKey(HKEY key, LPCSTR sub_key, HKEY* result);
// ERROR_FILE_NOT_FOUND for a missing value. With `data` null only the size is
// given; a buffer smaller than the value gives ERROR_MORE_DATA and the size
// needed in *size, and copies nothing.
LONG RegQueryValueEx(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Sub-keys in the order they were made, then ERROR_NO_MORE_ITEMS. *name_size
// is the buffer's size in bytes with the NUL on the way in and the name's
// length on the way out; too small: ERROR_MORE_DATA.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* name_size, DWORD* reserved, LPSTR key_class,
                  DWORD* class_size, FILETIME* last_write);
LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD size);
// Deletes the key with every sub-key and value below it (as Windows 95 does).
LONG RegDeleteKey(HKEY key, LPCSTR sub_key);
LONG RegDeleteValue(HKEY key, LPCSTR name);
LONG RegCloseKey(HKEY key);

}  // namespace win

// The layer's side: inspection, seeding and failure injection.
namespace win::reg {

// The store's file (DOS path).
std::string file_path();
// The whole store in its file's text form.
std::string dump();
// Sets a value under HKEY_LOCAL_MACHINE ("Software\\...") without a handle.
bool seed(const std::string& key_path, const std::string& name, DWORD type, const std::vector<BYTE>& data);
bool seed_string(const std::string& key_path, const std::string& name, const std::string& text);
// The next RegQueryValueEx of a value of that name (case-blind) fails with
// `error`.
void fail_next_query(const std::string& value_name, LONG error);
// Changes made between begin_batch and end_batch are written to the file
// once, at the end (layer modules that make many changes per call); false
// when that write failed, and then the changes are undone.
void begin_batch();
bool end_batch();
// A change whose file cannot be rewritten (files::file_faults().write too)
// is undone and answers ERROR_WRITE_FAULT.

}  // namespace win::reg
