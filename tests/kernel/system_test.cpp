/*
 * Checks what the layer reports about the machine it imitates: Windows version, processor flags,
 * free memory, DPMI answers and the printer environment store. The answers come from a shared
 * configuration that a test edits through system_config() and then reads back through the public
 * calls. The fixture and reset_layer() bring back the defaults, on which the first expectations of
 * a test depend.
 */
#include "platform/kernel/system.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/reset.h"
#include "tests/kernel/fresh_layer.h"

namespace {

using namespace win;

using System = FreshLayer;

TEST_F(System, VersionsFollowTheFlavourInBothFaces) {
    DWORD v = face16::GetVersion();
    // The major version is in the low byte and the minor in the high byte: 0x0A03 is 3 and 10. The
    // DOS word is the other way round, 0x0616 being 6 and 22.
    EXPECT_EQ(LOWORD(v), 0x0A03);  // 3.10
    EXPECT_EQ(HIWORD(v), 0x0616);  // DOS 6.22
    EXPECT_NE(HIBYTE(LOWORD(v)), 0);  // "minor != 0"
    EXPECT_EQ(LOWORD(face32::GetVersion()), 0x0A03);
    set_windows_version(WindowsVersion::Win95);
    v = face16::GetVersion();
    EXPECT_EQ(LOWORD(v), 0x5F03);  // 3.95
    EXPECT_EQ(HIWORD(v), 0x0700);
    // (major << 8 | minor) as the launcher compares it.
    EXPECT_EQ((LOBYTE(LOWORD(v)) << 8) | HIBYTE(LOWORD(v)), 0x035F);
    // The two faces disagree under this flavour: 3.95 for 16-bit code, 4.0 for 32-bit code.
    EXPECT_EQ(LOWORD(face32::GetVersion()), 0x0004);  // 4.0
    EXPECT_NE(face32::GetVersion() & 0x80000000u, 0u);
    // The reset also drops the chosen flavour, so the version is 3.10 again.
    reset_layer();
    EXPECT_EQ(LOWORD(face16::GetVersion()), 0x0A03);
}

TEST_F(System, WinFlagsAndFreeSpaceAreConfigurable) {
    EXPECT_EQ(GetWinFlags(), 0x0429u);
    // Masking with these four flags removes nothing, so the default value holds no other bit.
    EXPECT_EQ(GetWinFlags() & (WF_ENHANCED | WF_CPU486 | WF_PMODE | WF_80x87), 0x0429u);
    system_config().win_flags = WF_STANDARD | WF_CPU386 | WF_PMODE;
    EXPECT_EQ(GetWinFlags(), 0x0015u);
    system_config().free_space = 3u * 65'536;
    EXPECT_EQ(GetFreeSpace(0), 3u * 65'536);
}

// The estimate of 7.104 in units of 64 KB, with the 64-bit product.
DWORD free_ram_estimate() {
    // Kept at 64 bits because 2 * lockable is formed below and would overflow 32 bits from 2 GB
    // upwards.
    std::uint64_t lockable = 0;
    DpmiFreeMemInfo info{};
    if (!dpmi_get_free_memory_info(&info)) return 0;
    // Without a known page count the largest free block decides, in units of 128 KB.
    if (!dpmi_lockable_bytes(&lockable)) return info.largest_free_block / 131'072;
    // With the defaults, 4096 pages of 4096 bytes are 16777216 bytes; two thirds is 11184810,
    // which holds 170 whole units of 65536, and adding 3 gives 173. At 262144 bytes or less the
    // answer is a flat 4.
    return lockable > 262'144 ? static_cast<DWORD>((2 * lockable / 3) / 65'536 + 3) : 4;
}

TEST_F(System, DpmiAnswersAreConfigurableAndNeed64BitProducts) {
    DWORD page = 0;
    ASSERT_TRUE(dpmi_get_page_size(&page));
    EXPECT_EQ(page, 4096u);
    DpmiFreeMemInfo info{};
    ASSERT_TRUE(dpmi_get_free_memory_info(&info));
    EXPECT_EQ(info.max_locked_pages, 4096u);
    EXPECT_EQ(info.paging_file_pages, kDpmiUnknown);
    EXPECT_EQ(free_ram_estimate(), 173u);  // "Free RAM=173"

    // 1,048,576 lockable pages: 4 GB, which a 32-bit product makes 0.
    system_config().dpmi_free.max_locked_pages = 1'048'576;
    std::uint64_t bytes = 0;
    ASSERT_TRUE(dpmi_lockable_bytes(&bytes));
    EXPECT_EQ(bytes, 4'294'967'296ull);
    // The same product cut to 32 bits is 0, which would have sent the estimate to its minimum of
    // 4.
    EXPECT_EQ(static_cast<DWORD>(system_config().dpmi_free.max_locked_pages * page), 0u);
    EXPECT_EQ(free_ram_estimate(), 43'690u + 3);

    // An unknown count makes the byte query fail, while the other DPMI calls still succeed.
    system_config().dpmi_free.max_locked_pages = kDpmiUnknown;
    EXPECT_FALSE(dpmi_lockable_bytes(&bytes));
    EXPECT_EQ(free_ram_estimate(), 128u);  // 16 MB / 128 KB

    system_config().dpmi_present = false;
    EXPECT_FALSE(dpmi_get_page_size(&page));
    EXPECT_FALSE(dpmi_get_free_memory_info(&info));
}

TEST_F(System, EnvironmentStoreByNameCaseBlind) {
    const char* key = "Varnock KT-9050K series,LPT1";
    const char devmode[] = "device mode bytes";
    // A null buffer with size 0 asks for the stored size; 0 means there is no such entry.
    EXPECT_EQ(GetEnvironment(key, nullptr, 0), 0);  // absent
    // The stored data includes the terminator, 18 bytes in all.
    EXPECT_EQ(SetEnvironment(key, devmode, sizeof devmode), static_cast<INT16>(sizeof devmode));
    EXPECT_EQ(GetEnvironment("VARNOCK kt-9050k SERIES,lpt1", nullptr, 0), static_cast<INT16>(sizeof devmode));
    char buf[64] = {};
    // A short buffer gets as many bytes as it asks for, and the return value is the number copied.
    EXPECT_EQ(GetEnvironment(key, buf, 6), 6);
    EXPECT_EQ(std::memcmp(buf, "device", 6), 0);
    EXPECT_EQ(buf[6], '\0');  // nothing past the count
    EXPECT_EQ(GetEnvironment(key, buf, sizeof buf), static_cast<INT16>(sizeof devmode));
    EXPECT_STREQ(buf, devmode);

    // The wake-up marker: 4 bytes, a tick count.
    const DWORD ticks = 0x12345678;
    // A name that differs in its ending is an entry of its own, and deleting the first key below
    // leaves it alone.
    EXPECT_EQ(SetEnvironment("Varnock KT-9050K1", &ticks, 4), 4);
    DWORD back = 0;
    EXPECT_EQ(GetEnvironment("Varnock KT-9050K1", &back, 4), 4);
    EXPECT_EQ(back, ticks);

    // Setting with no data deletes the entry and answers -1, to be told from 0, the answer for a
    // refused name.
    EXPECT_EQ(SetEnvironment(key, nullptr, 0), -1);  // deleted
    EXPECT_EQ(GetEnvironment(key, buf, sizeof buf), 0);

    // The limit itself is still accepted; one character more is refused and stores nothing.
    const std::string longest(kEnvironmentNameMax, 'n');
    const std::string too_long(kEnvironmentNameMax + 1, 'n');
    EXPECT_EQ(SetEnvironment(longest.c_str(), "x", 1), 1);
    EXPECT_EQ(SetEnvironment(too_long.c_str(), "x", 1), 0);
    EXPECT_EQ(GetEnvironment(too_long.c_str(), nullptr, 0), 0);

    reset_layer();  // Windows restarted: the store is empty
    // This entry was never deleted by the test, so its absence shows that the reset emptied the
    // store.
    EXPECT_EQ(GetEnvironment("Varnock KT-9050K1", nullptr, 0), 0);
}

}  // namespace
