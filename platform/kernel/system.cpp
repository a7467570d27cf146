/*
 * Answers questions about the machine the layer presents, mostly from one System object that is
 * built on first use: versions, free resources, DPMI figures, network connections and environment
 * entries. Drive types are the exception and come from the tree module. Callers change the
 * configuration through system_config() or set_windows_version(), and the reset hook puts all of
 * it back to its defaults.
 */
#include "platform/kernel/system.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/reset.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/tree.h"

namespace win {

namespace {

// Case-blind order of names, by the layer's cp1252 folding.
struct FoldedLess {
    // Names that differ only in case are one key: "Path" finds an entry stored as "PATH".
    bool operator()(const std::string& a, const std::string& b) const {
        return face32::lstrcmpi(a.c_str(), b.c_str()) < 0;
    }
};

struct System {
    SystemConfig config;
    std::map<std::string, std::vector<BYTE>, FoldedLess> environment;
    std::map<std::string, std::string, FoldedLess> connections;  // "LPT3" -> "\\\\SERVER\\LASER"
};

// A device name without its one trailing ':'.
std::string device_key(LPCSTR name) {
    // "LPT1:" and "LPT1" give the same key. The name must not be NULL here; WNetGetConnection
    // checks it first.
    std::string d = name;
    if (!d.empty() && d.back() == ':') d.pop_back();
    return d;
}

System& sys() {
    static System s;
    return s;
}

// Assigns into the same object, so a reference from system_config() stays valid over a reset and
// then shows the defaults.
void reset_system() { sys() = System{}; }
const ResetRegistration registration(&reset_system);

bool valid_name(LPCSTR name) { return name && name[0] && std::strlen(name) <= kEnvironmentNameMax; }

}  // namespace

SystemConfig& system_config() { return sys().config; }

void set_windows_version(WindowsVersion version) {
    auto& c = sys().config;
    c.version = version;
    // The major number is in the high byte and the minor in the low one: 0x0616 is 6.22.
    c.dos_version = version == WindowsVersion::Win95 ? 0x0700 : 0x0616;
}

DWORD GetWinFlags() { return sys().config.win_flags; }

UINT16 GetDriveType(INT16 drive) {
    // 0 to 25 stand for A to Z, so drive 2 is 'C'.
    if (drive < 0 || drive > 25) return 0;
    const char letter = static_cast<char>('A' + drive);
    if (!tree::drive_mapped(letter)) return 0;
    return tree::drive_removable(letter) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

DWORD GetFreeSpace(WORD) { return sys().config.free_space; }

UINT16 GetFreeSystemResources(UINT16 flag) {
    const auto& c = sys().config;
    switch (flag) {
        case GFSR_SYSTEMRESOURCES: return c.free_system_resources;
        case GFSR_GDIRESOURCES: return c.free_gdi_resources;
        case GFSR_USERRESOURCES: return c.free_user_resources;
        // Any other flag gives the scarcest of the three: 80, 60 and 70 answer 60.
        default: return std::min({c.free_system_resources, c.free_gdi_resources, c.free_user_resources});
    }
}

UINT16 WNetGetConnection(LPCSTR local, LPSTR remote, UINT16* size) {
    if (local == nullptr || remote == nullptr || size == nullptr) return WN_BAD_POINTER;
    const auto it = sys().connections.find(device_key(local));
    if (it == sys().connections.end()) return WN_NOT_CONNECTED;
    // The size counts the NUL: \\SERVER\LASER has 14 characters and needs 15. With *size at 14 the
    // caller gets 15 back and remote stays untouched; on success *size is left as it was.
    const std::size_t need = it->second.size() + 1;
    if (need > *size) {
        *size = static_cast<UINT16>(need);
        return WN_MORE_DATA;
    }
    std::memcpy(remote, it->second.c_str(), need);
    return WN_SUCCESS;
}

void set_network_connection(const std::string& local, const std::string& remote) {
    const std::string key = device_key(local.c_str());
    if (remote.empty()) sys().connections.erase(key);
    else sys().connections[key] = remote;
}

namespace face16 {
DWORD GetVersion() {
    const auto& c = sys().config;
    // The low word holds the Windows version with the major number in its low byte, the reverse of
    // the DOS word above it: 0x0A03 is 3.10.
    const WORD windows = c.version == WindowsVersion::Win95 ? 0x5F03 : 0x0A03;
    return MAKELONG(windows, c.dos_version);
}
}  // namespace face16

namespace face32 {
DWORD GetVersion() {
    const auto& c = sys().config;
    return c.version == WindowsVersion::Win95 ? 0x80000004u : 0x80000A03u;
}
}  // namespace face32

bool dpmi_get_page_size(DWORD* bytes) {
    const auto& c = sys().config;
    if (!c.dpmi_present) return false;
    if (bytes) *bytes = c.dpmi_page_size;
    return true;
}

bool dpmi_get_free_memory_info(DpmiFreeMemInfo* out) {
    const auto& c = sys().config;
    if (!c.dpmi_present) return false;
    if (out) *out = c.dpmi_free;
    return true;
}

bool dpmi_lockable_bytes(std::uint64_t* bytes) {
    const auto& c = sys().config;
    // The unknown marker must be caught before the multiplication, which would turn it into a huge
    // but plausible byte count.
    if (!c.dpmi_present || c.dpmi_free.max_locked_pages == kDpmiUnknown) return false;
    // Widened before multiplying: 0x100000 pages of 0x1000 bytes make 0x100000000, which no longer
    // fits 32 bits.
    if (bytes) *bytes = static_cast<std::uint64_t>(c.dpmi_free.max_locked_pages) * c.dpmi_page_size;
    return true;
}

INT16 GetEnvironment(LPCSTR name, LPVOID buffer, WORD size) {
    if (!valid_name(name)) return 0;
    auto& env = sys().environment;
    const auto it = env.find(name);
    if (it == env.end()) return 0;
    const std::vector<BYTE>& data = it->second;
    if (!buffer) return static_cast<INT16>(data.size());
    // A small buffer gets a cut copy and no NUL is added: 10 stored bytes with size 4 copy 4 and
    // return 4. A NULL buffer, handled above, asks for the full size instead.
    const std::size_t n = data.size() < size ? data.size() : size;
    std::memcpy(buffer, data.data(), n);
    return static_cast<INT16>(n);
}

// Returns the count stored, 0 when refused, and -1 for a deletion, whether or not the entry
// existed.
INT16 SetEnvironment(LPCSTR name, LPCVOID data, WORD count) {
    if (!valid_name(name)) return 0;
    auto& env = sys().environment;
    if (count == 0) {
        env.erase(name);
        return -1;
    }
    // The count comes back as a 16-bit int; a larger one would read as an error.
    if (!data || count > 0x7FFF) return 0;
    const auto* bytes = static_cast<const BYTE*>(data);
    // A changed spelling of the name replaces the entry under the new one.
    env.erase(name);
    // emplace() leaves an existing entry as it is, so without the erase neither the new spelling
    // nor the new bytes would go in.
    env.emplace(name, std::vector<BYTE>(bytes, bytes + count));
    return static_cast<INT16>(count);
}

}  // namespace win
