// Settings-section and environment keys of a device on a port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/core/drvfile.h"
#include "platform/kernel/system.h"
#include "tests/support/windows_test.h"

namespace morvexa {
namespace {

// The buffer starts full of 'x' so that a byte written at index size shows up. That read needs
// size below 256, the buffer's length. The returned length must match strlen and stay under size,
// which leaves room for the NUL.
std::string Key(const char* name, const char* port, win::WORD size) {
    char key[256];
    std::memset(key, 'x', sizeof key);
    const int len = MakeDevicePortKey(name, port, key, size);
    EXPECT_EQ(len, static_cast<int>(std::strlen(key)));
    EXPECT_LT(len, size);
    EXPECT_EQ(key[size], 'x') << "wrote past the key";  // nothing beyond size
    return key;
}

// The section name is the device name, a comma and the port without its final ":" or its
// extension, as "LPT1:" gives "LPT1" and "QUEUE.1" gives "QUEUE". An empty port still leaves the
// comma.
TEST(DevicePortKey, FormsTheSectionName) {
    EXPECT_EQ(Key("Printer", "\\\\SERVER\\QUEUE.1", 120), "Printer,\\\\SERVER\\QUEUE");
    EXPECT_EQ(Key("Printer", "COM1:", 120), "Printer,COM1");
    EXPECT_EQ(Key("Varnock KT-9050K", "LPT1:", 120), "Varnock KT-9050K,LPT1");
    EXPECT_EQ(Key("Printer", "FILE:", 120), "Printer,FILE");
    EXPECT_EQ(Key("Printer", "C:\\OUT.PRN", 120), "Printer,C:\\OUT");
    EXPECT_EQ(Key("Printer", "LPT1::", 120), "Printer,LPT1:");  // one colon only
    EXPECT_EQ(Key("Printer", "", 120), "Printer,");
    EXPECT_EQ(Key("A.B", "LPT2:", 120), "A.B,LPT2");  // the name is never cut at its "."
}

// Name, comma, port and NUL must fit together or the port is dropped whole, never cut short.
TEST(DevicePortKey, TooLongGivesTheNameAlone) {
    const std::string port(200, 'P');
    EXPECT_EQ(Key("Printer", port.c_str(), 120), "Printer");
    // Exactly fitting: 7 + 1 + 4 + NUL = 13.
    EXPECT_EQ(Key("Printer", "LPT1", 13), "Printer,LPT1");
    // One byte less than the exact fit: the NUL has no room, so comma and port both go.
    EXPECT_EQ(Key("Printer", "LPT1", 12), "Printer");
    const std::string name(150, 'N');
    // Here even the name is too long for the size, so it is cut to 119 characters plus the NUL.
    EXPECT_EQ(Key(name.c_str(), "LPT1:", 120), std::string(119, 'N'));
}

}  // namespace
}  // namespace morvexa

namespace morvexa {
namespace {

class DeviceEnvironment : public kit::test::WindowsTest {};

// Writing with the colon and reading without it must meet at one key. The counts include the NUL,
// so "settings" makes 9 bytes.
TEST_F(DeviceEnvironment, StoredUnderTheDevicePortKey) {
    const char data[] = "settings";
    EXPECT_EQ(SetDeviceEnvironment("Varnock KT-9050K", data, sizeof data, "LPT1:"), static_cast<int>(sizeof data));
    char back[32] = {};
    // "LPT1:" and "LPT1" name the same key.
    EXPECT_EQ(GetDeviceEnvironment("Varnock KT-9050K", back, sizeof back, "LPT1"), static_cast<int>(sizeof data));
    EXPECT_STREQ(back, "settings");
    EXPECT_EQ(GetDeviceEnvironment("Varnock KT-9050K", back, sizeof back, "LPT2:"), 0);
    char raw[16] = {};
    // Reading through the platform call with the key spelled out shows the exact name the data is
    // stored under.
    EXPECT_EQ(win::GetEnvironment("Varnock KT-9050K,LPT1", raw, sizeof raw), static_cast<int>(sizeof data));
}

}  // namespace
}  // namespace morvexa
