// The colour-profile registration: the commands' answers, case-blind paths,
// a registration that outlives a restart, and no registry on Windows 3.1.
#include <gtest/gtest.h>

#include "platform/advapi/icm.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "tests/support/windows_test.h"

namespace {

using namespace win;

// The directory is in capitals and the file name in small letters, so the steps that spell either
// part the other way only match if case is ignored.
constexpr char kProfile[] = "C:\\WINDOWS\\SYSTEM\\COLOR\\vkcl30dp.icm";

class IcmTest : public kit::test::Windows95Test {};

TEST_F(IcmTest, CommandsAnswerAsTheRegistrationStands) {
    struct Step {
        UINT32 command;
        const char* file;
        INT32 result;
    };
    // The steps share one registration and must run in this order. After two adds a single delete
    // leaves the query FALSE, which shows that the second add made no second entry.
    const Step steps[] = {
        {ICM_QUERYPROFILE, kProfile, FALSE},
        {ICM_DELETEPROFILE, kProfile, FALSE},  // nothing to remove
        {ICM_ADDPROFILE, kProfile, TRUE},
        {ICM_ADDPROFILE, kProfile, TRUE},  // again: still one registration
        {ICM_QUERYPROFILE, "c:\\windows\\system\\color\\VKCL30DP.ICM", TRUE},
        {ICM_ADDPROFILE, "", FALSE},
        {ICM_ADDPROFILE, nullptr, FALSE},
        {7, kProfile, FALSE},  // a command this layer does not carry out
        {ICM_DELETEPROFILE, "C:\\WINDOWS\\SYSTEM\\COLOR\\VKCL30DP.ICM", TRUE},
        {ICM_QUERYPROFILE, kProfile, FALSE},
        {ICM_DELETEPROFILE, kProfile, FALSE},
    };
    int n = 0;
    for (const Step& s : steps) {
        // Names the failing step by its index from 0, since several steps differ only in their
        // place in the sequence.
        SCOPED_TRACE(n++);
        EXPECT_EQ(UpdateICMRegKey(0, nullptr, s.file, s.command), s.result);
    }
}

TEST_F(IcmTest, RegistrationOutlivesARestart) {
    ASSERT_EQ(UpdateICMRegKey(0, "VKCM", kProfile, ICM_ADDPROFILE), TRUE);
    // Taken before the reset, so that the new tree is created over the same host directory and
    // finds the registration stored there.
    const auto host_root = root();
    reset_layer();
    TreeOptions o;
    o.flavour = WindowsFlavour::Win95;
    ASSERT_TRUE(tree::create(host_root, o));
    EXPECT_EQ(UpdateICMRegKey(0, nullptr, kProfile, ICM_QUERYPROFILE), TRUE);
}

class Icm31Test : public kit::test::WindowsTest {};

TEST_F(Icm31Test, WindowsThreeOneHasNoRegistration) {
    EXPECT_EQ(UpdateICMRegKey(0, nullptr, kProfile, ICM_ADDPROFILE), FALSE);
    // The add before it was refused, so there is nothing for the query to find.
    EXPECT_EQ(UpdateICMRegKey(0, nullptr, kProfile, ICM_QUERYPROFILE), FALSE);
}

}  // namespace
