// The colour-matching module entries of the driver module.
#include <gtest/gtest.h>

#include "driver/graphics/cmm.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "tests/support/windows_test.h"

namespace {

using namespace win;
using namespace win::module;

// Exercises the driver's CM entries from both sides: called directly by name and looked up through
// the module's export table. The info entry has to answer from its own constants, so the recorded
// GDI calls must stay empty, while the other five must reach GDI ordinals 820 to 824. Those tests
// set a result per ordinal first, call the entry, then compare the returned value and the recorded
// arguments.
class Cmm : public kit::test::Windows95Test {};

TEST_F(Cmm, InfoAnswersByItself) {
    const std::pair<DWORD, DWORD> cases[] = {{0, 0x00040000}, {1, 0x4B434D53}, {2, 1},          {3, 0},
                                            {0xFFFF, 0},     {0x10000, 0},     {0x10001, 0},    {0xFFFFFFFF, 0}};
    for (auto [q, want] : cases) EXPECT_EQ(morvexa::CMGETINFO(q), want) << std::hex << q;
    EXPECT_TRUE(gdi_cm_calls().empty());
}

TEST_F(Cmm, ForwardersPassTheirArgumentsInOrderAndTheResultBack) {
    ASSERT_TRUE(install_system_files());
    const HINSTANCE gdi = LoadLibrary("GDI.EXE");
    ASSERT_GE(gdi, 32);
    // Adding the ordinal gives each entry its own result, so a call sent to the wrong ordinal
    // shows. With 0xFFFFFFFF the sum wraps to 819 for ordinal 820, on both sides alike.
    for (DWORD result : {0u, 0xFFFFFFFFu, 0x1234u}) {
        for (WORD ord = 820; ord <= 824; ++ord) set_gdi_cm_result(ord, result + ord);
        // The call record keeps growing over the three rounds, so each round indexes from the size
        // it found.
        const std::size_t before = gdi_cm_calls().size();
        EXPECT_EQ(morvexa::CMCREATETRANSFORM(1, 2, 3), result + 820);
        EXPECT_EQ(morvexa::CMDELETETRANSFORM(0xDEADBEEF), result + 821);
        EXPECT_EQ(morvexa::CMTRANSLATERGB(4, 5, 6, 7), result + 822);
        EXPECT_EQ(morvexa::CMTRANSLATERGBS(8, 9, 10, 11, 12, 13, 14, 0xFFFFFFFF), result + 823);
        EXPECT_EQ(morvexa::CMCHECKCOLORSINGAMUT(15, 16, 17, 18), result + 824);
        const auto& calls = gdi_cm_calls();
        ASSERT_EQ(calls.size(), before + 5);
        const std::vector<std::vector<DWORD>> args = {
            {1, 2, 3}, {0xDEADBEEF}, {4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 0xFFFFFFFF}, {15, 16, 17, 18}};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(calls[before + i].ordinal, 820 + i);
            EXPECT_EQ(calls[before + i].args, args[i]);
        }
    }
    FreeLibrary(gdi);
}

TEST_F(Cmm, TheDriverModuleExportsThemAt401To406) {
    const CodeDescriptor* code = find_code("MORVEXA");
    ASSERT_NE(code, nullptr);
    const char* names[] = {"CMGETINFO", "CMCREATETRANSFORM", "CMDELETETRANSFORM", "CMTRANSLATERGB", "CMTRANSLATERGBS",
                           "CMCHECKCOLORSINGAMUT"};
    for (WORD i = 0; i < 6; ++i) {
        const Export* e = find_export(*code, static_cast<WORD>(401 + i));
        ASSERT_NE(e, nullptr) << 401 + i;
        EXPECT_STREQ(e->name, names[i]);
    }
    // The table's pointer is called through a cast, so the signature here must match the entry's.
    EXPECT_EQ(reinterpret_cast<DWORD (*)(DWORD)>(find_export(*code, WORD(401))->proc)(1), 0x4B434D53u);
}

}  // namespace
