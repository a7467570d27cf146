// Dynamic data exchange as real messages between windows: the WM_DDE_*
// numbers, and the packed lParams of the 32-bit face. A 16-bit program puts
// two 16-bit values into lParam (MAKELPARAM(status, hCommands) for an
// acknowledgement, MAKELPARAM(0, hCommands) for an execute); a 32-bit program
// posts an execute with the handle alone and an acknowledgement with a packed
// pair (PackDDElParam), which the receiver unpacks and frees. A message posted
// between programs of different faces is repacked on the way; an
// acknowledgement sent in answer to WM_DDE_INITIATE carries two atoms in both
// faces and is left alone.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace win {

constexpr UINT16 WM_DDE_TERMINATE = 0x03E1;
constexpr UINT16 WM_DDE_ADVISE = 0x03E2;
constexpr UINT16 WM_DDE_UNADVISE = 0x03E3;
constexpr UINT16 WM_DDE_ACK = 0x03E4;
constexpr UINT16 WM_DDE_DATA = 0x03E5;
constexpr UINT16 WM_DDE_REQUEST = 0x03E6;
constexpr UINT16 WM_DDE_POKE = 0x03E7;
constexpr UINT16 WM_DDE_EXECUTE = 0x03E8;
static_assert(WM_DDE_LAST == WM_DDE_EXECUTE);

// Two 16-bit values in one lParam, as the 16-bit face packs DDE messages.
constexpr DWORD MAKELPARAM(WORD low, WORD high) { return MAKELONG(low, high); }

// The status word of an acknowledgement.
constexpr WORD DDE_FACK = 0x8000;
constexpr WORD DDE_FBUSY = 0x4000;

namespace face32 {
// ACK, ADVISE, DATA and POKE get a packed pair (a handle of the layer's
// table); EXECUTE the high value alone; every other message MAKELPARAM.
LPARAM PackDDElParam(UINT32 msg, std::uintptr_t low, std::uintptr_t high);
// FALSE for a packed lParam the layer does not know.
INT32 UnpackDDElParam(UINT32 msg, LPARAM lParam, std::uintptr_t* low, std::uintptr_t* high);
INT32 FreeDDElParam(UINT32 msg, LPARAM lParam);
}  // namespace face32

}  // namespace win

namespace win::user::detail {
// A DDE message posted from one face to a window of the other.
void RepackPostedDde(std::uint32_t msg, LPARAM& lParam, bool from16, bool to16);
}  // namespace win::user::detail
