// Resource 256/1 of both language libraries, the DOS yes/no program
// PCLSF0YN.EXE, and the libraries' version blocks.
#include "platform/kernel/files.h"
#include "platform/ver/ver.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/dos86/dos86.h"
#include "tests/reslib/reslib_test.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace kit::test {
namespace {

using win::DWORD;
using win::WORD;

std::string host_file(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
WORD u16(const std::string& b, std::size_t at) {
    return static_cast<WORD>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

struct Edition {
    const char* file;
    const char* built;  // the assembler's output
    std::size_t size;
};
const Edition kEditions[] = {{"FELDLEXA.DLL", PCLSF0YN_EN, 3408}, {"FELDLEXB.DLL", PCLSF0YN_NL, 3312}};

class Feldlex256 : public ResLibTest {};

// The installer reads the program with FindResource, SizeofResource and
// AccessResource and copies it out in 512-byte blocks: those bytes are the
// assembled program, a whole MZ file whose header describes its size.
TEST_F(Feldlex256, CarriesTheAssembledProgram) {
    std::string program[2];
    for (int i = 0; i < 2; ++i) {
        const Edition& e = kEditions[i];
        SCOPED_TRACE(e.file);
        const win::HINSTANCE h = load(e.file);
        const win::HRSRC r =
            win::FindResource(h, win::MAKEINTRESOURCE(feldlex::ID_PCLSF0YN), win::MAKEINTRESOURCE(feldlex::RT_PCLSF0YN));
        ASSERT_NE(r, 0);
        EXPECT_EQ(win::SizeofResource(h, r), e.size);
        const std::string locked = resource(h, feldlex::RT_PCLSF0YN, feldlex::ID_PCLSF0YN);

        const win::HFILE f = win::AccessResource(h, r);
        ASSERT_NE(f, win::HFILE_ERROR);
        std::string accessed;
        char block[512];
        for (std::size_t left = e.size; left > 0;) {
            const auto want = static_cast<win::UINT16>(std::min<std::size_t>(left, sizeof block));
            const auto got = win::_lread(f, block, want);
            ASSERT_EQ(got, want);
            accessed.append(block, got);
            left -= got;
        }
        win::_lclose(f);

        const std::string built = host_file(e.built);
        ASSERT_EQ(built.size(), e.size);
        EXPECT_EQ(locked, built);
        EXPECT_EQ(accessed, built);
        EXPECT_EQ(built.substr(0, 2), "MZ");
        const WORD last = u16(built, 2), pages = u16(built, 4);
        EXPECT_EQ((pages - 1) * 512u + (last ? last : 512), e.size);
        EXPECT_EQ(pages, 7);
        EXPECT_EQ(u16(built, 6), 0);  // no relocations
        program[i] = built;
    }
    // One program at two sizes: the header's size fields and the stack top at
    // the end of the image differ, the rest of the larger copy is zeros.
    std::string en = program[0], nl = program[1];
    for (std::size_t at : {2, 3, 16, 17}) en[at] = nl[at] = 0;
    EXPECT_EQ(en.substr(0, nl.size()), nl);
    EXPECT_EQ(en.find_first_not_of('\0', nl.size()), std::string::npos);
    EXPECT_EQ(u16(program[0], 16), 3408 - 32);
    EXPECT_EQ(u16(program[1], 16), 3312 - 32);
}

// The program as the library ships it, run on scripted keys: the prompt and
// answers go to the error handle only, y/Y downloads (0), n/N and Ctrl+C skip
// (1), an extended key is dropped with one reminder, no argument skips at once.
TEST_F(Feldlex256, ShippedProgramAnswersTheKeys) {
    const std::string prompt1 = "Download PCL fonts to LPT1? [Y/N] ";
    const std::string reminder = "Please press 'y' for yes or 'n' for no.\r\n\r\n";
    const struct {
        std::string tail;
        std::vector<std::uint8_t> keys;
        std::string err;
        int exit;
    } cases[] = {
        {"", {}, "", 1},
        {" LPT1:", {'x', 'Y'}, prompt1 + "x\r\n" + reminder + prompt1 + "Y\r\n", 0},
        {" LPT2", {'n'}, "Download PCL fonts to LPT2? [Y/N] n\r\n", 1},
        {" LPT1", {'y'}, prompt1 + "y\r\n", 0},
        {" LPT1", {'N'}, prompt1 + "N\r\n", 1},
        {" LPT1", {0x03}, prompt1 + "\r\n", 1},
        {" LPT1", {0x00, 0x3B, 'y'}, prompt1 + "\r\n" + reminder + prompt1 + "y\r\n", 0},
    };
    for (const Edition& e : kEditions) {
        const win::HINSTANCE h = load(e.file);
        const std::string exe = resource(h, feldlex::RT_PCLSF0YN, feldlex::ID_PCLSF0YN);
        ASSERT_EQ(exe.size(), e.size);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(exe.data()), exe.size());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.file) + " tail '" + c.tail + "'");
            dos86::Options o;
            o.tail = c.tail;
            o.keys = c.keys;
            const dos86::Result r = dos86::RunExe(bytes, o);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.stderrText, c.err);
            EXPECT_EQ(r.stdoutText, "");
            EXPECT_EQ(r.exitCode, c.exit);
        }
    }
}

// Both editions: version 1.0.0.0, a DOS/Windows 16-bit library, US English in
// code page 1252 (the Dutch edition too).
TEST_F(Feldlex256, VersionBlocks) {
    for (const Edition& e : kEditions) {
        SCOPED_TRACE(e.file);
        DWORD handle = 1;
        const DWORD size = win::GetFileVersionInfoSize(e.file, &handle);
        ASSERT_GT(size, 0u);
        EXPECT_EQ(handle, 0u);
        std::vector<char> block(size);
        ASSERT_TRUE(win::GetFileVersionInfo(e.file, 0, size, block.data()));
        void* value = nullptr;
        win::UINT16 len = 0;
        ASSERT_TRUE(win::VerQueryValue(block.data(), "\\", &value, &len));
        ASSERT_EQ(len, 52);
        win::VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, value, sizeof fixed);
        EXPECT_EQ(DWORD{fixed.dwSignature}, 0xFEEF04BDu);
        EXPECT_EQ(DWORD{fixed.dwFileVersionMS}, 0x00010000u);
        EXPECT_EQ(DWORD{fixed.dwFileVersionLS}, 0u);
        EXPECT_EQ(DWORD{fixed.dwProductVersionMS}, 0x00010000u);
        EXPECT_EQ(DWORD{fixed.dwProductVersionLS}, 0u);
        EXPECT_EQ(DWORD{fixed.dwFileOS}, 0x00010001u);
        EXPECT_EQ(DWORD{fixed.dwFileType}, 2u);
        ASSERT_TRUE(win::VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &len));
        ASSERT_EQ(len, 4);
        const auto* t = static_cast<const unsigned char*>(value);
        EXPECT_EQ(t[0] | t[1] << 8, 0x0409);
        EXPECT_EQ(t[2] | t[3] << 8, 0x04E4);
        EXPECT_TRUE(win::VerQueryValue(block.data(), "\\StringFileInfo\\040904E4\\FileDescription", &value, &len));

        win::module::ModuleView v;
        ASSERT_TRUE(win::module::view(load(e.file), &v));
        EXPECT_EQ(v.container->info.description, "Varnock Font Installer Language Resource DLL");
        EXPECT_EQ(v.code, nullptr);  // resources only: loading always succeeds
    }
}

// A library without the program, or a damaged one: the installer's
// FindResource fails and it writes no program beside the batch file.
TEST_F(Feldlex256, MissingProgramFailsCleanly) {
    const win::HINSTANCE h = load("feldlexa.DLL");
    EXPECT_EQ(win::FindResource(h, win::MAKEINTRESOURCE(2), win::MAKEINTRESOURCE(feldlex::RT_PCLSF0YN)), 0);
    EXPECT_EQ(win::AccessResource(h, 0), win::HFILE_ERROR);
    const std::string whole = embedded("FELDLEXB.DLL");
    plant("C:\\WINDOWS\\SYSTEM\\SHORT.DLL", whole.substr(0, whole.size() - 3312 / 2));
    const win::HINSTANCE bad = win::LoadLibrary("short.dll");
    EXPECT_LT(bad, 32);
    EXPECT_EQ(win::FindResource(bad, win::MAKEINTRESOURCE(1), win::MAKEINTRESOURCE(feldlex::RT_PCLSF0YN)), 0);
    EXPECT_EQ(win::AccessResource(bad, 0), win::HFILE_ERROR);
}

}  // namespace
}  // namespace kit::test
