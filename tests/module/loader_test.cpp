// Loading libraries and programs from module files of the tree.
#include "platform/kernel/memory.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/module/standins.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <cstring>

namespace win::module {
namespace {

// A library double whose entries count what the loader did to it.
struct TestLibState {
    int lib_mains = 0;
    int weps = 0;
    int resets = 0;
    int value = 0;  // module state: must start at 0 after a reload
    HINSTANCE instance = 0;
    WORD heap = 0;
} g_lib;
// What test_lib_main returns. A test sets it to 0 to make the load fail, and SetUp puts it back to
// 1.
INT16 g_lib_main_result = 1;

// Records the handle and heap size the loader passes in, so a test can compare them with the
// returned handle and the descriptor. The command line must be a valid pointer even though a
// library load has none to give.
INT16 test_lib_main(HINSTANCE instance, WORD, WORD heap, LPSTR command_line) {
    ++g_lib.lib_mains;
    g_lib.instance = instance;
    g_lib.heap = heap;
    EXPECT_NE(command_line, nullptr);
    return g_lib_main_result;
}
INT16 test_wep(INT16 exit_type) {
    EXPECT_EQ(exit_type, WEP_FREE_DLL);
    ++g_lib.weps;
    return 1;
}
// Clears the module's own state but leaves the counters, which have to outlive an unload so that
// tests can read them afterwards.
void test_reset() {
    ++g_lib.resets;
    g_lib.value = 0;
}
// Returns the running total, which makes surviving state visible: after a call with 5, a call with
// 1 gives 6 unless a reset came between.
LONG bump(LONG by) { return g_lib.value += by; }
LONG answer() { return 42; }

// Each row is ordinal, name, entry and signature tag. The tag is what get_proc compares, so it
// must be spelled exactly as callers ask for it.
const Export kExports[] = {
    {23, "WEP", proc(&test_wep), "INT16(INT16)"},
    {401, "InstallSoftFont", proc(&bump), "LONG(LONG)"},
    {402, "ANSWER", proc(&answer), "LONG()"},
};
// The link text ties a module file to this code: a container whose code link is "TESTLIB" is bound
// to these entries. heap_size is what reaches test_lib_main as its heap argument.
const CodeDescriptor kTestLib{.link = "TESTLIB",
                              .kind = CodeKind::Library,
                              .lib_main = &test_lib_main,
                              .wep = &test_wep,
                              .exports = kExports,
                              .reset = &test_reset,
                              .heap_size = 1024};
// Registers during static initialisation, before a test can run. It has to follow kTestLib, since
// objects in one source file are initialised in order of definition.
CodeRegistration test_lib_registration(kTestLib);

INT16 test_win_main(HINSTANCE, HINSTANCE, LPSTR, INT16) { return 0; }
const CodeDescriptor kTestProgram{.link = "TESTPROG", .kind = CodeKind::Program, .win_main = &test_win_main};
CodeRegistration test_program_registration(kTestProgram);

// Returns the container as a string because plant takes file contents in that form. Copying by
// iterators keeps the zero bytes inside it.
std::string module_bytes(const char* name, ModuleKind kind, const char* link,
                         std::vector<BuildResource> resources = {}) {
    auto b = build_container({name, kind, link, ""}, std::move(resources));
    EXPECT_TRUE(b);
    return std::string(b->begin(), b->end());
}

class Loader : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // g_lib is global, so without this the counts of one test would carry over into the next.
        g_lib = TestLibState{};
        g_lib_main_result = 1;
        plant("C:\\WINDOWS\\SYSTEM\\TESTLIB.DLL", module_bytes("TESTLIB", ModuleKind::Library, "TESTLIB"));
    }
};

TEST_F(Loader, LoadsByNameAlongTheSearchOrderAndByPath) {
    // No extension and no directory are given: the loader has to supply ".DLL" and find the file
    // in the system directory.
    const HINSTANCE h = LoadLibrary("testlib");
    ASSERT_GE(h, 32);
    EXPECT_EQ(g_lib.lib_mains, 1);
    EXPECT_EQ(g_lib.instance, h);
    EXPECT_EQ(g_lib.heap, 1024);
    char path[128];
    // The result is the length without the terminating NUL: 29 characters here.
    EXPECT_EQ(GetModuleFileName(h, path, sizeof path), 29);
    EXPECT_STREQ(path, "C:\\WINDOWS\\SYSTEM\\TESTLIB.DLL");
    // Cut to size - 1 and NUL-terminated.
    EXPECT_EQ(GetModuleFileName(h, path, 8), 7);
    EXPECT_STREQ(path, "C:\\WIND");

    // The same module by path and under another spelling: one handle, more uses.
    EXPECT_EQ(LoadLibrary("c:\\windows\\system\\TestLib.dll"), h);
    EXPECT_EQ(GetModuleUsage(h), 2);
    EXPECT_EQ(g_lib.lib_mains, 1);
    EXPECT_EQ(GetModuleHandle("TESTLIB"), h);
    EXPECT_EQ(GetModuleHandle("testlib.dll"), h);
    EXPECT_EQ(GetModuleHandle("C:\\ELSEWHERE\\TESTLIB.DLL"), h);  // a name with '\' matches the file's base name
    EXPECT_EQ(GetModuleHandle("OTHER"), 0);
    // Two loads succeeded, so two frees are needed before the name stops resolving.
    FreeLibrary(h);
    FreeLibrary(h);
    EXPECT_EQ(GetModuleHandle("TESTLIB"), 0);
}

TEST_F(Loader, IdentityIsTheModuleName) {
    // A copy under another file name is the same module.
    plant("C:\\WINDOWS\\COPY.DLL", read_file("C:\\WINDOWS\\SYSTEM\\TESTLIB.DLL"));
    // COPY.DLL carries the module name TESTLIB in its header, so the second load adds a use to the
    // loaded module instead of making a new one.
    const HINSTANCE h = LoadLibrary("TESTLIB.DLL");
    EXPECT_EQ(LoadLibrary("C:\\WINDOWS\\COPY.DLL"), h);
    EXPECT_EQ(GetModuleUsage(h), 2);
    FreeLibrary(h);
    FreeLibrary(h);
}

TEST_F(Loader, FailuresGiveTheirCodes) {
    plant("C:\\WINDOWS\\PROG.EXE", module_bytes("PROG", ModuleKind::Program, "TESTPROG"));
    plant("C:\\WINDOWS\\NOCODE.DLL", module_bytes("NOCODE", ModuleKind::Library, "NO_SUCH_LINK"));
    plant("C:\\WINDOWS\\SYSTEM\\lpt.vxd", module_bytes("LPT", ModuleKind::Device, ""));
    // The length is passed because the data contains zero bytes: 8 of signature, the "A" and five
    // zeros make 14. The literal is split before "A" because that letter is a hex digit and would
    // be read as part of \x33.
    plant("C:\\WINDOWS\\PACKED.DLL", std::string("SZDD\x88\xF0\x27\x33" "A\0\0\0\0\0", 14));
    std::string damaged = read_file("C:\\WINDOWS\\SYSTEM\\TESTLIB.DLL");
    // One bit changes and the checksum is not repaired, so the file no longer matches it.
    damaged[damaged.size() / 2] ^= 0x40;
    plant("C:\\WINDOWS\\DAMAGED.DLL", damaged);
    plant("C:\\WINDOWS\\TEXT.DLL", "not a module at all");
    // The header's entry count occupies offsets 28 to 31, so 30 bytes cannot hold a complete
    // header.
    plant("C:\\WINDOWS\\SHORT.DLL", damaged.substr(0, 30));
    // A missing file and a missing directory have separate codes, and a valid program is told
    // apart from a broken file. NOCODE is a well-formed container, but no code is registered under
    // its link.
    const struct {
        const char* name;
        HINSTANCE expected;
    } cases[] = {
        {"MISSING.DLL", LOAD_FILE_NOT_FOUND},  {"C:\\NODIR\\X.DLL", LOAD_PATH_NOT_FOUND},
        {"PROG.EXE", LOAD_IS_PROGRAM},         {"NOCODE", LOAD_BAD_FORMAT},
        {"lpt.vxd", LOAD_BAD_FORMAT},          {"PACKED.DLL", LOAD_COMPRESSED},
        {"DAMAGED.DLL", LOAD_BAD_FORMAT},      {"TEXT.DLL", LOAD_BAD_FORMAT},
        {"SHORT.DLL", LOAD_BAD_FORMAT},        {"", LOAD_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadLibrary(c.name), c.expected) << c.name;
    EXPECT_EQ(LoadLibrary(nullptr), LOAD_FILE_NOT_FOUND);
    // A refused load must leave no module behind, including the program that was readable but of
    // the wrong kind.
    EXPECT_TRUE(loaded_module_names().empty());
    // A link a test removed is unknown.
    remove_code("TESTLIB");
    // The file itself is still intact; the load fails because its link no longer leads to any
    // code.
    EXPECT_EQ(LoadLibrary("TESTLIB.DLL"), LOAD_BAD_FORMAT);
}

// Damage a valid file behind a repaired checksum, so the later checks decide.
TEST_F(Loader, DamagedContainersFailCleanly) {
    std::vector<BuildResource> res;
    res.push_back({ResName::number(RT_STRING), ResName::number(1), make_string_block({"a", "b"})});
    res.push_back({ResName::number(258), ResName::number(1), std::vector<BYTE>(40, 7)});
    // The empty link makes this a library of resources alone, so no code lookup can influence the
    // result.
    const std::string good = module_bytes("DMG", ModuleKind::Library, "", std::move(res));
    const DWORD dir = get_u32(reinterpret_cast<const BYTE*>(good.data()) + 24);
    // Reads the data offset of the first directory entry, which the test takes to be the string
    // block.
    const DWORD strings = get_u32(reinterpret_cast<const BYTE*>(good.data()) + dir + 8);
    // dir + 16 + 12 is the size field of the second entry. The count 0x40000000 times 16 bytes is
    // zero in 32 bits, so a check done in that width would let it pass. The string table value
    // puts 0xFF in the block's first byte, a length far beyond its two short strings.
    const struct {
        const char* what;
        std::size_t at;  // where a 32-bit value goes (or the cut for "truncated")
        DWORD value;
    } cases[] = {
        {"entry outside the file", dir + 16 + 12, 0x7FFFFFF0u},
        {"absurd count", 28, 0x40000000u},
        {"directory outside", 24, 0xFFFFFF00u},
        {"bad string table", strings, 0x000000FFu},
        {"name outside the pool", dir + 4, 0x80FFFFFFu},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> f(good.begin(), good.end());
        set_u32(f, c.at, c.value);
        // The checksum counts its own field as zero, so the field is cleared before the sum is
        // taken.
        set_u32(f, 12, 0);
        set_u32(f, 12, crc32(f));
        plant("C:\\WINDOWS\\DMG.DLL", std::string(f.begin(), f.end()));
        const HINSTANCE h = LoadLibrary("DMG.DLL");
        EXPECT_EQ(h, LOAD_BAD_FORMAT) << c.what;
        // The handle here is the error code from the failed load; looking up a resource through it
        // must give 0.
        EXPECT_EQ(FindResource(h, MAKEINTRESOURCE(1), MAKEINTRESOURCE(258)), 0) << c.what;
    }
    plant("C:\\WINDOWS\\DMG.DLL", good.substr(0, good.size() - 4));
    EXPECT_EQ(LoadLibrary("DMG.DLL"), LOAD_BAD_FORMAT);
    plant("C:\\WINDOWS\\DMG.DLL", good);
    // The intact file now loads from the same path, so the earlier failures left nothing behind
    // under that path or name.
    const HINSTANCE h = LoadLibrary("DMG.DLL");
    EXPECT_NE(FindResource(h, MAKEINTRESOURCE(1), MAKEINTRESOURCE(258)), 0);
    FreeLibrary(h);
}

TEST_F(Loader, LibMainReturningZeroFailsTheLoadWithoutWep) {
    g_lib_main_result = 0;
    EXPECT_EQ(LoadLibrary("TESTLIB.DLL"), LOAD_INIT_FAILED);
    EXPECT_EQ(g_lib.lib_mains, 1);
    EXPECT_EQ(g_lib.weps, 0);
    // Although WEP is skipped, the module state is still reset, because test_lib_main has already
    // run and may have changed it.
    EXPECT_EQ(g_lib.resets, 1);
    EXPECT_EQ(GetModuleHandle("TESTLIB"), 0);
    // Whatever the loader had allocated before the entry refused must be given back as well.
    EXPECT_EQ(new_resources(), "");
}

TEST_F(Loader, OutOfMemoryGivesZero) {
    // Makes the first global allocation fail. The load stops before the library's entry runs, and
    // the fault is spent, so the next attempt succeeds.
    memory_faults().global_alloc.fail_nth(1);
    EXPECT_EQ(LoadLibrary("TESTLIB.DLL"), LOAD_OUT_OF_MEMORY);
    EXPECT_EQ(g_lib.lib_mains, 0);
    EXPECT_GE(LoadLibrary("TESTLIB.DLL"), 32);
    FreeLibrary(GetModuleHandle("TESTLIB"));
}

TEST_F(Loader, WepRunsOnceAtTheLastReleaseAndAReloadStartsAfresh) {
    const HINSTANCE h = LoadLibrary("TESTLIB.DLL");
    // The cast must match the real signature of bump, since a plain GetProcAddress does not
    // compare the tag.
    auto add = reinterpret_cast<LONG (*)(LONG)>(GetProcAddress(h, "InstallSoftFont"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(5), 5);
    EXPECT_EQ(LoadLibrary("TESTLIB.DLL"), h);
    FreeLibrary(h);
    // One use remains after the first free, so the exit entry must not have run yet.
    EXPECT_EQ(g_lib.weps, 0);
    FreeLibrary(h);
    EXPECT_EQ(g_lib.weps, 1);
    EXPECT_EQ(g_lib.resets, 1);
    FreeLibrary(h);  // already gone: nothing happens
    FreeLibrary(0);
    FreeLibrary(11);  // a failed load's result is no module
    EXPECT_EQ(g_lib.weps, 1);
    EXPECT_EQ(loader_counts("TESTLIB").wep, 1u);
    EXPECT_EQ(new_resources(), "");

    const HINSTANCE again = LoadLibrary("TESTLIB.DLL");
    // The address is looked up again after the reload, this time in capitals, as export names
    // ignore case.
    add = reinterpret_cast<LONG (*)(LONG)>(GetProcAddress(again, "INSTALLSOFTFONT"));
    EXPECT_EQ(add(1), 1);  // the state did not survive the unload
    EXPECT_EQ(g_lib.lib_mains, 2);
    FreeLibrary(again);
}

TEST_F(Loader, GetProcAddressByNameOrdinalAndNumberText) {
    const HINSTANCE h = LoadLibrary("TESTLIB.DLL");
    const FARPROC by_name = GetProcAddress(h, "installsoftfont");
    EXPECT_NE(by_name, nullptr);
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(401)), by_name);
    // Text of the form "#401" is taken as an ordinal, so name, integer and number text all lead to
    // one entry.
    EXPECT_EQ(GetProcAddress(h, "#401"), by_name);
    EXPECT_EQ(GetProcAddress(h, "WEP"), GetProcAddress(h, MAKEINTRESOURCE(23)));
    EXPECT_EQ(GetProcAddress(h, "Missing"), nullptr);
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(999)), nullptr);
    EXPECT_EQ(GetProcAddress(h, "#"), nullptr);
    // 11 is below 32, the lowest value a real handle has in these tests, so it names no module.
    EXPECT_EQ(GetProcAddress(11, "WEP"), nullptr);
    // The typed lookup refuses a wrong signature tag.
    EXPECT_NE(get_proc<LONG()>(h, "ANSWER", "LONG()"), nullptr);
    // ANSWER exists, but its tag is "LONG()". The mismatch gives null instead of a pointer that
    // would be called with the wrong arguments.
    EXPECT_EQ(get_proc<LONG()>(h, "ANSWER", "LONG(LONG)"), nullptr);
    // A test can take one export away.
    remove_export("TESTLIB", "InstallSoftFont");
    // Removing the export by name takes its ordinal with it.
    EXPECT_EQ(GetProcAddress(h, "InstallSoftFont"), nullptr);
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(401)), nullptr);
    FreeLibrary(h);
}

TEST_F(Loader, ResourceOnlyLibraryHasNoExports) {
    plant("C:\\WINDOWS\\RES.DLL", module_bytes("RES", ModuleKind::Library, ""));
    const HINSTANCE h = LoadLibrary("RES");
    ASSERT_GE(h, 32);
    EXPECT_EQ(GetProcAddress(h, "WEP"), nullptr);
    FreeLibrary(h);
    EXPECT_EQ(GetModuleHandle("RES"), 0);
}

TEST_F(Loader, ProgramsHaveOneModuleAndAnInstancePerRun) {
    plant("C:\\WINDOWS\\PROG.EXE", module_bytes("PROG", ModuleKind::Program, "TESTPROG"));
    EXPECT_EQ(load_program("C:\\WINDOWS\\SYSTEM\\TESTLIB.DLL"), LOAD_BAD_FORMAT);
    EXPECT_EQ(load_program("NOPE"), LOAD_FILE_NOT_FOUND);
    // Loading a program creates no instance yet; each add_instance below stands for one run.
    const HMODULE m = load_program("prog");
    ASSERT_GE(m, 32);
    EXPECT_EQ(load_program("PROG.EXE"), m);
    ASSERT_NE(find_program("TESTPROG"), nullptr);
    EXPECT_EQ(find_program("TESTLIB"), nullptr);  // a library is no program
    const HINSTANCE a = add_instance(m);
    const HINSTANCE b = add_instance(m);
    ASSERT_GE(a, 32);
    ASSERT_GE(b, 32);
    EXPECT_NE(a, b);
    EXPECT_NE(a, m);
    // The first run has no predecessor and gets 0; the second gets the first one's handle, as
    // WinMain expects for its previous instance argument.
    EXPECT_EQ(previous_instance(a), 0);
    EXPECT_EQ(previous_instance(b), a);
    EXPECT_EQ(newest_instance(m), b);
    // For a program the usage is its number of instances, and the answer is the same through the
    // module or an instance handle.
    EXPECT_EQ(GetModuleUsage(m), 2);
    EXPECT_EQ(GetModuleUsage(a), 2);
    EXPECT_EQ(module_of(b), m);
    char path[128];
    EXPECT_GT(GetModuleFileName(a, path, sizeof path), 0);
    EXPECT_STREQ(path, "C:\\WINDOWS\\PROG.EXE");
    EXPECT_EQ(GetModuleHandle("PROG.EXE"), m);
    EXPECT_EQ(LoadLibrary("PROG.EXE"), LOAD_IS_PROGRAM);
    remove_instance(b);
    EXPECT_EQ(newest_instance(m), a);
    // Removing the last instance unloads the module; no separate free is needed.
    remove_instance(a);
    EXPECT_EQ(GetModuleHandle("PROG"), 0);
    EXPECT_EQ(new_resources(), "");
}

// A viewer's load: any module file, a program too, opened for its resources
// with no code bound and no entry run, apart from what LoadLibrary and
// WinExec see, and gone with everything it holds when freed.
TEST_F(Loader, ResourcesOnlyOpenAnyModuleWithoutItsCode) {
    // A string block holds 16 consecutive IDs and block 1 starts at ID 0, so slot 1 is string ID
    // 1.
    std::vector<std::string> texts(16);
    texts[1] = "Shown";
    std::vector<BuildResource> strings{{ResName::number(RT_STRING), ResName::number(1), make_string_block(texts)}};
    plant("C:\\WINDOWS\\PROG.EXE", module_bytes("PROG", ModuleKind::Program, "TESTPROG", strings));
    const HINSTANCE prog = load_resources("C:\\WINDOWS\\PROG.EXE");
    ASSERT_GE(prog, 32);
    char text[16];
    EXPECT_EQ(LoadString(prog, 1, text, sizeof text), 5);
    EXPECT_STREQ(text, "Shown");
    // The block is deliberately not freed here, so the final leak check shows that free_resources
    // also releases what was loaded through the handle.
    HGLOBAL block = LoadResource(prog, FindResource(prog, MAKEINTRESOURCE(1), rt(RT_STRING)));
    EXPECT_NE(block, 0);
    EXPECT_EQ(GetModuleHandle("PROG"), 0);
    EXPECT_EQ(add_instance(prog), 0);  // it cannot run
    EXPECT_EQ(LoadLibrary("C:\\WINDOWS\\PROG.EXE"), LOAD_IS_PROGRAM);
    // Loading the program to run gives a second module beside the resource view, with its own
    // handle.
    const HMODULE running = load_program("C:\\WINDOWS\\PROG.EXE");
    ASSERT_GE(running, 32);
    EXPECT_NE(running, prog);
    // This module never received an instance, so no remove_instance would unload it and it is
    // released explicitly.
    release_program_if_idle(running);

    const HINSTANCE lib = load_resources("TESTLIB");
    ASSERT_GE(lib, 32);
    EXPECT_EQ(g_lib.lib_mains, 0);
    EXPECT_EQ(GetProcAddress(lib, "ANSWER"), nullptr);
    EXPECT_EQ(GetModuleHandle("TESTLIB"), 0);
    FreeLibrary(lib);  // not a library load: no WEP, still open
    EXPECT_EQ(g_lib.weps, 0);
    const HINSTANCE loaded = LoadLibrary("TESTLIB.DLL");
    EXPECT_NE(loaded, lib);
    EXPECT_EQ(g_lib.lib_mains, 1);
    FreeLibrary(loaded);

    EXPECT_EQ(load_resources("NOPE"), LOAD_FILE_NOT_FOUND);
    plant("C:\\WINDOWS\\BAD.DLL", "not a module file");
    EXPECT_EQ(load_resources("C:\\WINDOWS\\BAD.DLL"), LOAD_BAD_FORMAT);
    // Both views are still open at this point, and the report marks such a module as holding
    // resources only.
    EXPECT_NE(new_resources().find("PROG (C:\\WINDOWS\\PROG.EXE), resources only"), std::string::npos);
    free_resources(prog);
    free_resources(lib);
    EXPECT_EQ(new_resources(), "");
}

TEST_F(Loader, LoadedModulesAppearInTheLeakReport) {
    const HINSTANCE h = LoadLibrary("TESTLIB.DLL");
    EXPECT_NE(new_resources().find("TESTLIB"), std::string::npos);
    FreeLibrary(h);
    EXPECT_EQ(new_resources(), "");
}

class Gdi95 : public kit::test::Windows95Test {};

TEST_F(Gdi95, GdiExportsItsColourMatchingOrdinals) {
    ASSERT_TRUE(install_system_files());
    const HINSTANCE gdi = LoadLibrary("GDI.EXE");
    ASSERT_GE(gdi, 32);
    // Sets the value ordinal 820 will return, so the call below shows that the result passes
    // through unchanged.
    set_gdi_cm_result(820, 0x12345678);
    auto create = get_proc<DWORD(DWORD, DWORD, DWORD)>(gdi, MAKEINTRESOURCE(820), "DWORD(DWORD,DWORD,DWORD)");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(1, 2, 3), 0x12345678u);
    for (WORD ord = 821; ord <= 824; ++ord) EXPECT_NE(GetProcAddress(gdi, MAKEINTRESOURCE(ord)), nullptr) << ord;
    // Ordinals 821 to 824 were looked up but not called, so the record holds the single call to
    // 820 with its arguments in order.
    ASSERT_EQ(gdi_cm_calls().size(), 1u);
    EXPECT_EQ(gdi_cm_calls()[0].args, (std::vector<DWORD>{1, 2, 3}));
    FreeLibrary(gdi);
}

}  // namespace
}  // namespace win::module

namespace win::module {
namespace {

class Standins31 : public kit::test::WindowsTest {};

TEST_F(Standins31, AFreshTreeHoldsTheSystemFilesOfItsVersion) {
    ASSERT_TRUE(install_system_files());
    for (const auto& f : system_files(false)) {
        // Files marked "SYSTEM" belong in the system directory; the rest are expected in the
        // Windows directory.
        const std::string dir = std::string(f.directory) == "SYSTEM" ? tree::system_dir() : tree::windows_dir();
        EXPECT_TRUE(file_exists(dir + "\\" + f.file_name)) << f.file_name;
    }
    EXPECT_FALSE(file_exists(tree::system_dir() + "\\COMMCTRL.DLL"));  // its absence marks Windows 3.1
    // USER.EXE loads as a library; the programs are programs with code.
    const HINSTANCE user = LoadLibrary((tree::system_dir() + "\\USER.EXE").c_str());
    // The .EXE extension does not make a file a program: this one loads as a library, while
    // PROG.EXE above is refused.
    EXPECT_GE(user, 32);
    FreeLibrary(user);
    const HMODULE notepad = load_program("NOTEPAD.EXE");
    ASSERT_GE(notepad, 32);
    ModuleView v;
    ASSERT_TRUE(view(notepad, &v));
    ASSERT_NE(v.code, nullptr);
    // A writable array, because the entry takes its command line as a non-const LPSTR.
    char line[] = "C:\\VKDIAG.TXT";
    v.code->win_main(add_instance(notepad), 0, line, 1);
    EXPECT_EQ(standin_program_runs("notepad"), std::vector<std::string>{"C:\\VKDIAG.TXT"});
    // Removes the instance created in the call above; it was the last one, so the module goes too.
    remove_instance(newest_instance(notepad));
    EXPECT_EQ(GetModuleHandle("NOTEPAD"), 0);
}

}  // namespace
}  // namespace win::module
