/*
 * Tests the DOS file tree that the layer lays over a host directory: where Windows and its system
 * directory lie, how the current directory is kept, and how DOS paths are parsed and translated.
 * The fixtures build a fresh tree in the 3.1 or the 95 flavour, and root() gives its place on the
 * host. Some tests create the tree again with other options, or swap the holder of the current
 * directories through a hook.
 */
#include "tests/support/windows_test.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Tree : public kit::test::WindowsTest {};
class Tree95 : public kit::test::Windows95Test {};

TEST_F(Tree, WindowsAndSystemDirectories) {
    char buf[64];
    std::memset(buf, 'X', sizeof buf);
    // The return value is the length without the NUL, 3 + 7 characters here.
    EXPECT_EQ(win::GetWindowsDirectory(buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    EXPECT_EQ(win::GetSystemDirectory(buf, sizeof buf), 17);
    EXPECT_STREQ(buf, "C:\\WINDOWS\\SYSTEM");
    std::memset(buf, 'X', sizeof buf);
    // One byte short: the path has 17 characters and needs 18 bytes.
    EXPECT_EQ(win::GetSystemDirectory(buf, 17), 18) << "the size needed, with the NUL";
    EXPECT_EQ(buf[0], 'X') << "nothing copied";
    EXPECT_TRUE(fs::is_directory(root() / "WINDOWS" / "SYSTEM"));
    EXPECT_TRUE(fs::is_directory(root() / "TEMP"));
    EXPECT_FALSE(fs::exists(root() / "WINDOWS" / "FONTS"));
    EXPECT_EQ(win::tree::env("temp").value_or(""), "C:\\TEMP");

    // Another layout: the dot in the name and a root as the Windows directory.
    win::TreeOptions o;
    // Lower case and a closing backslash are both put right, leaving nine characters.
    o.windows_dir = "c:\\win.95\\";
    ASSERT_TRUE(win::tree::create(root(), o));
    EXPECT_EQ(win::GetWindowsDirectory(buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "C:\\WIN.95");
    win::GetSystemDirectory(buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\WIN.95\\SYSTEM");
    // A root keeps its backslash, so the length is 3 here.
    o.windows_dir = "C:\\";
    o.system_dir = "C:\\SYS";
    ASSERT_TRUE(win::tree::create(root(), o));
    EXPECT_EQ(win::GetWindowsDirectory(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "C:\\");
}

TEST_F(Tree95, TheWindows95FlavourHasColourAndFonts) {
    EXPECT_EQ(win::tree::flavour(), win::WindowsFlavour::Win95);
    EXPECT_TRUE(fs::is_directory(root() / "WINDOWS" / "SYSTEM" / "COLOR"));
    EXPECT_TRUE(fs::is_directory(root() / "WINDOWS" / "FONTS"));
}

// The hook is a plain function without context, so the directories it hands out must be static.
struct TaskDirs {
    static win::tree::CurrentDirectories dirs;
    static win::tree::CurrentDirectories& get() { return dirs; }
};
win::tree::CurrentDirectories TaskDirs::dirs;

TEST_F(Tree, ATaskSystemCanOwnTheCurrentDirectory) {
    plant("C:\\A\\F.TXT", "a");
    plant("C:\\B\\F.TXT", "b");
    ASSERT_EQ(win::dos::set_current_directory("C:\\A"), 0);
    // Starts from empty directories, so nothing from an earlier use shows through.
    TaskDirs::dirs = win::tree::CurrentDirectories{};
    win::tree::set_current_dirs_hook(&TaskDirs::get);
    // With the hook in place this change lands in the task's own directories, and the process-wide
    // one stays at A.
    ASSERT_EQ(win::dos::set_current_directory("C:\\B"), 0);
    EXPECT_EQ(read_file("F.TXT"), "b");
    win::tree::set_current_dirs_hook(nullptr);
    EXPECT_EQ(read_file("F.TXT"), "a") << "the process-wide directory was not touched";
    // Index 2 is drive C, counting from A as 0; the directory is kept without drive or leading
    // backslash.
    EXPECT_EQ(TaskDirs::dirs.dir[2], "B");
}

TEST_F(Tree, DosPathsParseAsDosDoes) {
    struct Row {
        const char* path;
        win::WORD error;
        const char* dos;
    } rows[] = {
        {"c:/Windows//System/", 0, "C:\\WINDOWS\\SYSTEM"},
        {"C:\\..", 0, "C:\\"},
        {"README.", 0, "C:\\README"},
        {"C:\\A*B", 2, ""},
        {"C:\\A?B\\C", 3, ""},
        {"C:\\CON\\X", 3, ""},
        {"AUX.DAT", 5, ""},
        {"CLOCK$", 5, ""},
        {"COM10", 0, "C:\\COM10"},
        {"", 2, ""},
    };
    for (const Row& row : rows) {
        win::dospath::Resolved r = win::dospath::parse(row.path);
        EXPECT_EQ(r.error, row.error) << row.path;
        // The path is compared for rows that parse; a failing row is judged by its error alone.
        if (row.error == 0) {
            EXPECT_EQ(r.dos, row.dos) << row.path;
        }
    }
    // 3 + 124 is 127 characters, the longest path accepted.
    std::string just = "C:\\" + std::string(124, 'X');
    EXPECT_EQ(win::dospath::parse(just).error, 0);
    EXPECT_EQ(win::dospath::parse(just + "Y").error, 3) << "128 characters";

    std::string cp;
    // Each byte from 0x80 up must survive the trip to a host name and back, including those for
    // which Windows-1252 defines no character.
    for (int c = 0x80; c <= 0xFF; ++c) {
        std::string one(1, static_cast<char>(c));
        ASSERT_TRUE(win::dospath::from_host(win::dospath::to_host(one), cp)) << c;
        EXPECT_EQ(cp, one) << c;
    }
    EXPECT_FALSE(win::dospath::from_host("\xF0\x9F\x98\x80", cp)) << "no Windows-1252 spelling";
    EXPECT_TRUE(win::dospath::equal_nocase("\x9A\xFF\xE9", "\x8A\x9F\xC9"));
    // The two differ by 0x20 like many letter pairs, yet they are not case partners.
    EXPECT_FALSE(win::dospath::equal_nocase("\xF7", "\xD7"));
}

}  // namespace
