// A seeded mutation loop over font directory files: flipped and inserted
// bytes, cut files, doubled pieces and the characters the grammar turns on,
// each parsed with error reports on. Under the sanitizer build a read outside
// a buffer fails the run; everywhere a parse must end with its records given
// back.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fontinst/dirfile.h"
#include "fontinst/fontlist.h"
#include "fontinst/records.h"
#include "fontinst/state.h"
#include "platform/lzexpand/lzexpand.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/support/windows_test.h"

namespace {

using namespace win;

// Parses damaged copies of this one text with ParseDirectoryFile and checks the result and the
// records left behind. The seed mixes the forms of the grammar, with a nested family, a cartridge
// block and an inner DRIVE 1 that repeats an outer number, so edits can hit each of them. The
// libraries are set up once before the loop. Every round plants a file, parses it, frees the list,
// looks for held records and then drops the record store, so that no record reaches the next
// round.
constexpr char kSeed[] =
    "PACKAGE /* a package */\r\n"
    "DRIVE 1 = DISK1.LBL, Disk one\r\n"
    "DRIVE 2: = DISK2.LBL\r\n"
    "96:48 = CGA fonts, CGA.FON\r\n"
    "96:96, 120:120 = VGA fonts, VGA.FON\r\n"
    "FAMILY \"Times\" {\r\n"
    "  \"Times 10\" = PL, 1:TR100RPN.USP, 1:TR100RPN.PFM\r\n"
    "  \"Times 12\" = P, 2:SUB\\TR120RPN.USP\r\n"
    "  FAMILY \"Inner\" {\r\n"
    "    DRIVE 1 = OTHER.LBL\r\n"
    "    \"Inner\" = L, XY:IN.SFP, IN.PFM\r\n"
    "  }\r\n"
    "}\r\n"
    "CARTRIDGE {\r\n"
    "  \"Forms\" = 1:FORMS.PCM\r\n"
    "}\r\n";

class DirectoryFileFuzz : public kit::test::WindowsTest {};

TEST_F(DirectoryFileFuzz, MutatedDirectoryFilesParseOrFailCleanly) {
    ASSERT_TRUE(module::install_system_files());
    ASSERT_TRUE(module::install_embedded("FELDLEXA.DLL", "C:\\WINDOWS\\SYSTEM"));
    feldrano::ResetInstallerState();
    feldrano::installer().language_library = LoadLibrary("feldlexa.DLL");
    ASSERT_EQ(feldrano::LoadLzExpand(), 0);
    user::SetAnswerMode(user::AnswerMode::lenient);
    user::SetIdlePeekLimit(1 << 30);
    // A fixed seed repeats the same inputs on each run, so a round number in a failure can be
    // traced.
    std::mt19937 rng(9050);
    // Returns 0 for an empty range, where the remainder would divide by zero.
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
    static const char special[] = "\"{}:,=\\./*\r\n\t\x1A\0\xFF";
    const std::string seed(kSeed);
    for (int round = 0; round < 400; ++round) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(pick(8));
        for (int e = 0; e < edits; ++e) {
            // May equal the length, which is a valid place to insert at the end.
            const std::size_t at = pick(text.size() + 1);
            switch (pick(6)) {
            case 0:
                if (!text.empty()) text[pick(text.size())] ^= static_cast<char>(1 << pick(8));
                break;
            // The 1 taken off is the literal's own terminator; the null byte inside the list stays
            // a candidate.
            case 1: text.insert(at, 1, special[pick(sizeof special - 1)]); break;
            case 2: text.resize(at); break;
            // substr stops at the end of the text, and on an empty text it starts at 0, which is
            // allowed.
            case 3: text.insert(at, text.substr(pick(text.size()), pick(200))); break;
            case 4: text.insert(at, std::string(pick(700), static_cast<char>('A' + pick(26)))); break;
            default: text.erase(at, pick(40)); break;
            }
        }
        plant("C:\\PKG\\FINSTALL.DIR", text);
        OFSTRUCT of{};
        const HFILE file = LZOpenFile("C:\\PKG\\FINSTALL.DIR", &of, OF_READ);
        ASSERT_GE(file, 0);
        // Starts at -1 so that a parse that never sets the count fails the check below.
        INT16 count = -1;
        HGLOBAL list = feldrano::ParseDirectoryFile(0, feldlex::IDC_RIGHT_LIST, file, "C:\\PKG\\FINSTALL.DIR",
                                                    "C:\\FINSTALL.ERR", round % 2 == 0, &count);
        LZClose(file);
        EXPECT_GE(count, 0);
        EXPECT_EQ(list != 0, count > 0);
        feldrano::FreeFontList(list);
        // Every record the parse made was given back with the list.
        WORD kind = 0, uses = 0;
        // A slot counts as held when it is not marked free and still has uses.
        for (INT16 n = 0; n < 400; ++n)
            if (feldrano::GetFontRecordInfo(n, &kind, &uses) && !(kind & feldrano::RECORD_FREE) && uses != 0)
                ADD_FAILURE() << "record " << n << " still held in round " << round;
        feldrano::FreeFontRecordStore();
    }
    feldrano::FreeLzExpand();
    // The handle is read from the installer state, so this must come before the reset.
    FreeLibrary(feldrano::installer().language_library);
    feldrano::ResetInstallerState();
}

}  // namespace
