// The Windows 95 registry: return codes, sizes, order, the recursive delete,
// the seeds of a fresh tree and the store that outlives a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/advapi/registry.h"
#include "platform/kernel/files.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "tests/support/windows_test.h"

namespace {

using namespace win;

class RegistryTest : public kit::test::Windows95Test {
protected:
    // Returns an open handle that the caller closes. A failure is only recorded, with the path,
    // and the test runs on.
    static HKEY Create(const char* path) {
        HKEY k = 0;
        EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, path, &k), 0) << path;
        return k;
    }
    // The stored size counts the closing zero, so "hello" is stored as 6 bytes. The sizes expected
    // of later queries rest on this.
    static void SetString(HKEY k, const char* name, const std::string& s) {
        EXPECT_EQ(RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                                static_cast<DWORD>(s.size() + 1)),
                  0);
    }
    // Folds each outcome into one string, so that a test needs a single comparison: the value
    // itself, "<no key>" when the key does not open, or the code in angle brackets, such as "<2>"
    // for a missing value. The key is closed before the result is examined, so a failed query
    // leaves no handle open.
    static std::string GetString(HKEY root, const char* path, const char* name) {
        HKEY k = 0;
        if (RegOpenKey(root, path, &k) != 0) return "<no key>";
        char buf[300] = {};
        DWORD size = sizeof buf;
        const LONG r = RegQueryValueEx(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(k);
        return r == 0 ? std::string(buf) : "<" + std::to_string(r) + ">";
    }
};

TEST_F(RegistryTest, FreshTreeHoldsTheSetupSeeds) {
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "ICMPath"),
              "C:\\WINDOWS\\SYSTEM\\COLOR");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "ENUM\\root\\*pnp0401\\0000", "PortName"), "LPT1");
    HKEY fonts = 0;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts", &fonts), 0);
    RegCloseKey(fonts);
    EXPECT_TRUE(file_exists("C:\\WINDOWS\\REGISTRY.DAT"));
}

TEST_F(RegistryTest, ReturnCodesOfOpenQueryEnumAndDelete) {
    HKEY k = Create("Software\\Kit\\A");
    SetString(k, "Text", "hello");
    // The four digits pairs differ, so a swapped or lost byte would show when the number is read
    // back below.
    const DWORD number = 0x12345678;
    EXPECT_EQ(RegSetValueEx(k, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), 0);
    const BYTE blob[3] = {0, 0xFF, 7};
    EXPECT_EQ(RegSetValueEx(k, "Blob", 0, REG_BINARY, blob, 3), 0);
    // A REG_DWORD must be 4 bytes long; the 3 bytes of the blob are refused for that type, though
    // they were accepted as REG_BINARY.
    EXPECT_EQ(RegSetValueEx(k, "Bad", 0, REG_DWORD, blob, 3), static_cast<LONG>(ERROR_INVALID_PARAMETER));

    struct Query {
        const char* name;
        DWORD buffer;  // 0: NULL buffer
        LONG result;
        DWORD size_after;
        DWORD type;
    };
    // The size after the call is the size the value needs, both on success and when the buffer is
    // too small: "Text" needs 6, so a buffer of 5 gives 234 and the size 6. A NULL buffer asks for
    // the size alone and succeeds. For a missing value the size passed in, 10, stays as it was.
    const Query queries[] = {
        {"text", 100, 0, 6, REG_SZ},  {"TEXT", 6, 0, 6, REG_SZ},        {"Text", 5, 234, 6, REG_SZ},
        {"Text", 0, 0, 6, REG_SZ},    {"Number", 4, 0, 4, REG_DWORD},   {"Blob", 3, 0, 3, REG_BINARY},
        {"Blob", 2, 234, 3, REG_BINARY}, {"Missing", 10, 2, 10, 0},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.name + std::string(" ") + std::to_string(q.buffer));
        BYTE buf[100];
        // The fill is a byte that none of the stored values begins with, so an untouched buffer
        // can be told from a written one after a 234.
        std::memset(buf, 0xCD, sizeof buf);
        DWORD size = q.buffer, type = 0;
        EXPECT_EQ(RegQueryValueEx(k, q.name, nullptr, &type, q.buffer ? buf : nullptr, &size), q.result);
        EXPECT_EQ(size, q.size_after);
        // A missing value has no type to compare, so only the code and the size count for it.
        if (q.result != 2) {
            EXPECT_EQ(type, q.type);
        }
        if (q.result == 234) {
            EXPECT_EQ(buf[0], 0xCD);  // nothing copied
        }
    }
    DWORD got = 0, size = 4;
    RegQueryValueEx(k, "Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size);
    EXPECT_EQ(got, number);
    RegCloseKey(k);

    HKEY none = 0;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Kit\\Missing", &none), 2);
    EXPECT_EQ(none, 0u);
    // The handle opened here serves the three calls on it further down: closed once, closed again,
    // then queried.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\kit\\a", 0, KEY_READ, &none), 0);  // case-blind
    char name[16];
    EXPECT_EQ(RegEnumKey(HKEY_LOCAL_MACHINE, 99, name, sizeof name), static_cast<LONG>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(RegCloseKey(none), 0);
    // No key is opened between the two closes, so the old handle number cannot have been given to
    // another key and must be refused.
    EXPECT_EQ(RegCloseKey(none), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegQueryValueEx(none, "Text", nullptr, nullptr, nullptr, &size), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Kit\\Nothing"), 2);
}

TEST_F(RegistryTest, SubKeysEnumerateInCreationOrderAndDeleteRecursively) {
    HKEY base = Create("Software\\Order");
    // Creation order differs here from both sorted orders: by byte value it would be Mid, Zeta,
    // alpha, and without regard to case alpha, Mid, Zeta. A list that was sorted anywhere would
    // therefore fail.
    for (const char* n : {"Zeta", "alpha", "Mid"}) {
        HKEY c = 0;
        EXPECT_EQ(RegCreateKey(base, n, &c), 0);
        RegCloseKey(c);
    }
    // One call creates both x and y, since the path may name several missing levels.
    HKEY deep = Create("Software\\Order\\alpha\\x\\y");
    SetString(deep, "v", "deep");
    RegCloseKey(deep);
    std::vector<std::string> names;
    char name[16];
    // Enumeration runs from index 0 until the first code other than success, so a gap in the
    // indexes would cut the list short.
    for (DWORD i = 0; RegEnumKey(base, i, name, sizeof name) == 0; ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    // A name buffer one byte short.
    DWORD size = 4;
    // The size counts the closing zero on the way in but not on the way out: "Zeta" needs 5 bytes,
    // so 4 is refused, and after success the size reads 4.
    EXPECT_EQ(RegEnumKeyEx(base, 0, name, &size, nullptr, nullptr, nullptr, nullptr), static_cast<LONG>(ERROR_MORE_DATA));
    size = 5;
    EXPECT_EQ(RegEnumKeyEx(base, 0, name, &size, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(size, 4u);
    // The key with every sub-key and value below it.
    HKEY open_below = 0;
    // This handle is held across the delete on purpose. The delete must succeed all the same, and
    // the handle must then answer that its key is gone rather than reach stale values.
    ASSERT_EQ(RegOpenKey(base, "ALPHA\\x", &open_below), 0);
    EXPECT_EQ(RegDeleteKey(base, "Alpha"), 0);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\Order\\alpha\\x\\y", "v"), "<no key>");
    EXPECT_EQ(RegQueryValueEx(open_below, "v", nullptr, nullptr, nullptr, &size), static_cast<LONG>(ERROR_KEY_DELETED));
    RegCloseKey(open_below);
    // The list is filled again from empty. With "alpha" gone, "Mid" moves up to index 1, so the
    // indexes stay without gaps.
    names.clear();
    for (DWORD i = 0; RegEnumKey(base, i, name, sizeof name) == 0; ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "Mid"}));
    RegCloseKey(base);
}

TEST_F(RegistryTest, StoreOutlivesARestartAndAFailedWriteUndoesTheChange) {
    HKEY k = Create("Software\\Keep\\Me");
    // The blanks, the percent sign and the backslash in the name must come back from the stored
    // file unchanged, or the lookup after the restart finds nothing.
    SetString(k, "Name with blanks % and \\", "value");
    HKEY c = 0;
    RegCreateKey(k, "Second", &c);
    RegCloseKey(c);
    RegCloseKey(k);
    // This text of the whole registry is the yardstick twice: after the restart, and after the
    // write that fails.
    const std::string before = reg::dump();

    // Windows restarted: the layer forgets everything but the tree's files.
    const auto host_root = root();
    reset_layer();
    TreeOptions o;
    o.flavour = WindowsFlavour::Win95;
    // The directory already holds a store, so creating the tree must load it instead of starting
    // again from the seeds; the equal dump proves both.
    ASSERT_TRUE(tree::create(host_root, o));
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\Keep\\Me", "Name with blanks % and \\"), "value");
    EXPECT_EQ(reg::dump(), before);

    files::file_faults().write.fail_always();
    // The key exists already, so creating it again only opens it and succeeds although writes now
    // fail.
    k = Create("Software\\Keep\\Me");
    EXPECT_EQ(RegSetValueEx(k, "New", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              static_cast<LONG>(ERROR_WRITE_FAULT));
    // Faults are cleared before the checks that follow. The value must be missing from the live
    // registry too, not only from the file, or the two would disagree until the next restart.
    files::file_faults() = {};
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(k, "New", nullptr, nullptr, nullptr, &size), 2);
    RegCloseKey(k);
    EXPECT_EQ(reg::dump(), before);
}

TEST_F(RegistryTest, InjectedQueryFailureHitsOnlyTheNamedValueOnce) {
    // The query for "Other" in between gets its own answer, 2, and does not use up the injected
    // failure. The name is matched without regard to case, and the third query shows that the
    // failure is spent after one hit.
    reg::fail_next_query("ICMPath", 5);
    HKEY k = 0;
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup", &k), 0);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(k, "Other", nullptr, nullptr, nullptr, &size), 2);
    EXPECT_EQ(RegQueryValueEx(k, "icmpath", nullptr, nullptr, nullptr, &size), 5);
    EXPECT_EQ(RegQueryValueEx(k, "ICMPath", nullptr, nullptr, nullptr, &size), 0);
    RegCloseKey(k);
}

class Registry31Test : public kit::test::WindowsTest {};

TEST_F(Registry31Test, WindowsThreeOneHasNoRegistry) {
    HKEY k = 0;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Software", &k), static_cast<LONG>(ERROR_CALL_NOT_IMPLEMENTED));
    // A tree of this flavour must not carry the store file either, which the Windows 95 tree has
    // from the start.
    EXPECT_FALSE(file_exists("C:\\WINDOWS\\REGISTRY.DAT"));
}

}  // namespace
