/*
 * Carries out an add, delete or query of a colour profile as one operation on a registry value
 * under a fixed key. The key is opened for the call and closed before it returns, so no handle
 * outlives it.
 */
#include "platform/advapi/icm.h"

#include "platform/advapi/registry.h"

namespace win {
namespace {

constexpr char kProfilesKey[] = "System\\CurrentControlSet\\Control\\ICM\\Profiles";

}  // namespace

INT32 UpdateICMRegKey(DWORD, LPCSTR cmid, LPCSTR file_name, UINT32 command) {
    if (file_name == nullptr || *file_name == '\0') return FALSE;
    HKEY key = 0;
    switch (command) {
        case ICM_ADDPROFILE: {
            if (RegCreateKey(HKEY_LOCAL_MACHINE, kProfilesKey, &key) != 0) return FALSE;
            // A null cmid is stored as an empty string, which is one NUL byte: size 0 + 1.
            const std::string id = cmid ? cmid : "";
            const LONG r = RegSetValueEx(key, file_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                                         static_cast<DWORD>(id.size() + 1));
            RegCloseKey(key);
            return r == 0 ? TRUE : FALSE;
        }
        case ICM_DELETEPROFILE:
        case ICM_QUERYPROFILE: {
            if (RegOpenKey(HKEY_LOCAL_MACHINE, kProfilesKey, &key) != 0) return FALSE;
            DWORD size = 0;
            // Without a data buffer the query only tests that the value exists; for a delete,
            // RegDeleteValue's result then replaces the query's.
            LONG r = RegQueryValueEx(key, file_name, nullptr, nullptr, nullptr, &size);
            if (r == 0 && command == ICM_DELETEPROFILE) r = RegDeleteValue(key, file_name);
            RegCloseKey(key);
            return r == 0 ? TRUE : FALSE;
        }
        default: return FALSE;
    }
}

}  // namespace win
