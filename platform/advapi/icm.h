// GDI's registration of colour profiles on Windows 95 (UpdateICMRegKey): the
// list of profiles the system knows, kept in the registry so that it lasts
// from one program run to the next like every other registration there.
//
// Each registered profile is one string value under HKEY_LOCAL_MACHINE
// "System\CurrentControlSet\Control\ICM\Profiles": the value's name is the
// profile's full path as the caller gave it (names are case-blind), its data
// the colour-matching module's identifier (empty for the default one).
// On a Windows 3.1 tree there is no registry and every command fails.
#pragma once

#include "platform/kernel/types.h"

namespace win {

constexpr UINT32 ICM_ADDPROFILE = 1;
constexpr UINT32 ICM_DELETEPROFILE = 2;
constexpr UINT32 ICM_QUERYPROFILE = 3;

// ICM_ADDPROFILE: TRUE once the profile is registered (also when it was);
// ICM_DELETEPROFILE: TRUE when a registered profile was removed;
// ICM_QUERYPROFILE: TRUE when the profile is registered. Other commands, an
// empty file name or a registry failure: FALSE.
INT32 UpdateICMRegKey(DWORD reserved, LPCSTR cmid, LPCSTR file_name, UINT32 command);

}  // namespace win
