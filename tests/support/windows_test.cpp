/*
 * Builds the throwaway Windows tree a test runs in, and gives tests helpers that take DOS paths
 * and act on the host files behind them. SetUp resets the layer, creates the tree and ends with
 * the leak snapshot that new_resources compares against. The helpers go through win::dospath to
 * find the host path and then use plain host I/O, so they need the tree in place. TearDown
 * collects open handles and end checks before it resets the layer, because the reset closes what
 * was left open.
 */
#include "tests/support/windows_test.h"

#include "host/fonts/tree_fonts.h"
#include "platform/kernel/profile.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace kit::test {

namespace fs = std::filesystem;

void WindowsTest::SetUp() {
    win::reset_layer();
    std::string templ = (fs::temp_directory_path() / "kit-tree-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer with its own terminating
    // null.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr) << "cannot make a temporary directory";
    base_ = buf.data();
    // Drive C is a subdirectory, so the directories map_drive makes lie beside it and go with the
    // same remove_all.
    root_ = base_ / "C";
    fs::create_directory(root_);
    win::TreeOptions options = tree_options();
    ASSERT_TRUE(win::tree::create(root_, options)) << "cannot build the Windows tree in " << root_;
    // The version answer goes with the tree's flavour.
    win::set_windows_version(options.flavour == win::WindowsFlavour::Win95 ? win::WindowsVersion::Win95
                                                                           : win::WindowsVersion::Win31);
    if (options.fonts) {
        std::vector<std::string> missing;
        ASSERT_TRUE(kit::tree_fonts::install(&missing)) << "cannot install the kit's fonts";
        for (const std::string& m : missing) ADD_FAILURE() << "font package file missing: " << m;
        win::profile::drop_cache();
    }
    // Taken last, so that nothing the tree or the font install left alive counts as the test's
    // own.
    start_ = win::leak_snapshot();
}

void WindowsTest::TearDown() {
    std::vector<std::string> open = win::files::open_handles();
    std::string list;
    for (const std::string& name : open) list += "\n  " + name;
    EXPECT_TRUE(open.empty()) << "file handles left open:" << list;
    const std::string late = win::run_end_checks();
    EXPECT_TRUE(late.empty()) << late;
    win::reset_layer();  // closes whatever was left, so the directory can go
    std::error_code ec;
    // base_ is still empty when SetUp failed before mkdtemp succeeded. The error_code overload
    // keeps a failed removal from throwing.
    if (!base_.empty()) fs::remove_all(base_, ec);
}

fs::path WindowsTest::host_path(std::string_view dos) const {
    win::dospath::Resolved r = win::dospath::resolve(dos);
    EXPECT_EQ(r.error, 0) << "no host path for " << dos;
    return r.host;
}

void WindowsTest::plant(std::string_view dos, std::string_view bytes) const {
    win::dospath::Resolved p = win::dospath::parse(dos);
    ASSERT_EQ(p.error, 0) << dos;
    std::string parent = p.dos.substr(0, p.dos.find_last_of('\\'));
    // A file in the root, such as C:\A.TXT, leaves the parent "C:", which names a drive and not
    // its root directory; the backslash makes it "C:\".
    if (parent.size() == 2) parent += '\\';
    ASSERT_TRUE(win::tree::make_directories(parent)) << "cannot make " << parent;
    fs::path host = host_path(dos);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << host;
}

std::string WindowsTest::read_file(std::string_view dos) const {
    win::dospath::Resolved r = win::dospath::resolve(dos);
    if (r.error != 0 || !r.exists) {
        ADD_FAILURE() << "no file " << dos;
        return std::string();
    }
    std::ifstream in(r.host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WindowsTest::file_exists(std::string_view dos) const {
    win::dospath::Resolved r = win::dospath::resolve(dos);
    return r.error == 0 && r.exists && !r.is_dir;
}

std::string WindowsTest::ini(std::string_view name) const {
    std::string path(name);
    if (win::dospath::is_bare_name(path)) path = win::tree::windows_dir() + "\\" + path;
    return read_file(path);
}

void WindowsTest::set_read_only(std::string_view dos, bool read_only) const {
    fs::path host = host_path(dos);
    struct stat st{};
    ASSERT_EQ(::stat(host.c_str(), &st), 0) << dos;
    mode_t mode = st.st_mode & 07777u;
    // Read-only clears all three write bits, while clearing it gives back the owner's alone: 0664
    // becomes 0444 and then 0644.
    ASSERT_EQ(::chmod(host.c_str(), read_only ? (mode & ~0222u) : (mode | 0200u)), 0);
}

void WindowsTest::remove(std::string_view dos) const {
    std::error_code ec;
    // A file that is already gone is no error here, and other host failures are dropped with ec.
    fs::remove(host_path(dos), ec);
}

fs::path WindowsTest::map_drive(char letter, bool removable) {
    // The counter, not the letter, names the directory, so mapping one letter twice gives drive1
    // and then drive2.
    fs::path dir = base_ / ("drive" + std::to_string(++drives_made_));
    fs::create_directories(dir);
    EXPECT_TRUE(win::tree::map_drive(letter, dir, removable));
    return dir;
}

std::string WindowsTest::new_resources() const {
    return win::leak_report(win::leak_diff(start_, win::leak_snapshot()));
}

}  // namespace kit::test
