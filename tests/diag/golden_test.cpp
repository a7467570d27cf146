// One automatic run of VKDIAG on the golden tree: the report byte for byte,
// the port driver's calls in their order, every port free at the end, the
// editor's command lines and the Print question.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/diag/fixture.h"
#include "utils/diag/vkdiag_ids.h"

namespace diagtest {
namespace {

using namespace win;
using user::ExpectBox;

std::string Golden(const char* name) {
    std::ifstream in(std::string(DIAG_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GoldenTest : public DiagTest {};

TEST_F(GoldenTest, AutomaticRunWritesTheReport) {
    GoldenPorts();
    user::ScriptClick(user::Ctl(IDOK, "Diagnostics Start"));
    AnswerPrint(IDYES);
    vpd::clear_calls();
    Start();
    RunToEnd();
    EXPECT_EQ(Window(), 0);
    const std::string report = read_file("C:\\WINDOWS\\vkdiag.log");
    if (const char* dump = std::getenv("DIAG_DUMP")) {
        std::ofstream(dump, std::ios::binary) << report;
    }
    EXPECT_EQ(report, Golden("automatic.log"));
    const std::vector<std::string> want = {
        "10h",
        "17h 8101 -> 0", "1Ch", "12h 0001",     // the first pass, released at once
        "11h 0001 -> 0", "1Ch", "12h 0001",     // the second pass, released by the chain
        "11h 0001 -> 0", "1Fh 0001", "1Fh 0001", "12h 0001",  // two identification reads
    };
    EXPECT_EQ(CallNames(), want);
    ExpectNoPortHeld();
    // Notepad from the Windows directory, then the same to print, minimised.
    std::vector<std::pair<std::string, INT16>> lines;
    for (const auto& e : user::ExecCalls())
        if (e.caller == "VKDIAG") lines.emplace_back(e.command, e.show);
    const std::vector<std::pair<std::string, INT16>> editor = {
        {"C:\\WINDOWS\\notepad.exe C:\\WINDOWS\\vkdiag.log", SW_SHOWNORMAL},
        {"C:\\WINDOWS\\notepad.exe /p C:\\WINDOWS\\vkdiag.log", SW_SHOWMINIMIZED}};
    EXPECT_EQ(lines, editor);
}

}  // namespace
}  // namespace diagtest
