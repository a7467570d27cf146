/*
 * Runs the atom calls of the Windows layer and checks the values, counts and spellings they give.
 * The calls share one layer state, so the tests stand on the FreshLayer fixture and expect an
 * empty global table at their start. Local atom tables belong to a module's heap, so those calls
 * run inside a LocalHeapScope.
 */
#include "platform/kernel/atoms.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/memory.h"
#include "platform/kernel/reset.h"
#include "tests/kernel/fresh_layer.h"

namespace {

using namespace win;

using Atoms = FreshLayer;

// The marker text tells a call that wrote nothing from one that wrote an empty name.
std::string name_of(ATOM a) {
    char buf[300] = "unchanged";
    GlobalGetAtomName(a, buf, sizeof buf);
    return buf;
}

TEST_F(Atoms, StringAtomsAreCaseBlindAndCounted) {
    const ATOM a = GlobalAddAtom("GetMemoryFromPrinter");
    ASSERT_GE(a, kFirstStringAtom);
    EXPECT_EQ(GlobalAddAtom("getmemoryFROMprinter"), a);
    EXPECT_EQ(global_atom_count("GETMEMORYFROMPRINTER"), 2);
    EXPECT_EQ(name_of(a), "GetMemoryFromPrinter");  // the first spelling stays
    // Deleting twice is needed; the third delete fails with the atom.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("GetMemoryFromPrinter"), a);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("GetMemoryFromPrinter"), 0);
    EXPECT_EQ(GlobalDeleteAtom(a), a);
    EXPECT_EQ(GlobalGetAtomName(a, nullptr, 0), 0);
    // cp1252 folding, not ASCII only.
    const ATOM e = GlobalAddAtom("Caf\xE9");
    // E9 and C9 are the small and capital e acute.
    EXPECT_EQ(GlobalFindAtom("CAF\xC9"), e);
    // A deleted atom's value is not handed straight back.
    EXPECT_NE(GlobalAddAtom("Varnock1StatusReadBack"), a);
}

TEST_F(Atoms, IntegerAtomsAreNotCounted) {
    struct Row {
        LPCSTR name;
        ATOM want;
    };
    // 0xBFFF is the last integer atom; 49152 is 0xC000, where string atoms begin, so it gives 0
    // like a number too large, not a string atom.
    const Row rows[] = {
        {"#123", 123}, {"#1", 1}, {"#49151", 0xBFFF}, {"#49152", 0}, {"#0", 0}, {"#99999999999", 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GlobalAddAtom(r.name), r.want) << r.name;
        EXPECT_EQ(GlobalFindAtom(r.name), r.want) << r.name;
    }
    EXPECT_EQ(GlobalAddAtom(MAKEINTATOM(77)), 77);
    // Succeeds however often it is called, as no use count can run out.
    EXPECT_EQ(GlobalDeleteAtom(123), 0);
    EXPECT_EQ(GlobalDeleteAtom(123), 0);
    EXPECT_EQ(name_of(123), "#123");
    EXPECT_TRUE(global_atom_list().empty());
    // "#12a" and "#" are names, not numbers.
    EXPECT_GE(GlobalAddAtom("#12a"), kFirstStringAtom);
    EXPECT_GE(GlobalAddAtom("#"), kFirstStringAtom);
    EXPECT_EQ(GlobalAddAtom(""), 0);
    EXPECT_EQ(GlobalAddAtom(std::string(256, 'x').c_str()), 0);
    EXPECT_GE(GlobalAddAtom(std::string(255, 'x').c_str()), kFirstStringAtom);
}

TEST_F(Atoms, NamesAreCutToTheBuffer) {
    const ATOM a = GlobalAddAtom("Varnock KT-9050K2");
    char buf[8];
    // Seven characters and the terminator fill the 8 bytes; the result leaves the terminator out.
    EXPECT_EQ(GlobalGetAtomName(a, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Varnock");
    EXPECT_EQ(GlobalGetAtomName(a, buf, 1), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(Atoms, TheGlobalTableOutlivesModulesAndLocalTablesDoNot) {
    const WORD module = 0x0300;
    ATOM local = 0;
    {
        LocalHeapScope heap(module);
        ASSERT_TRUE(InitAtomTable(37));
        // The driver marks the Windows version once and never deletes it.
        GlobalAddAtom("VKWINVER_31");
        local = AddAtom("Temp");
        EXPECT_EQ(FindAtom("TEMP"), local);
        EXPECT_EQ(GlobalFindAtom("Temp"), 0);
    }
    EXPECT_EQ(FindAtom("Temp"), 0);  // another module's table
    local_heap_destroy(module);      // unloaded
    {
        LocalHeapScope heap(module);  // and loaded again
        // The new heap starts without the old table, though the module number is the same.
        EXPECT_EQ(FindAtom("Temp"), 0);
        GlobalAddAtom("VKWINVER_31");
    }
    const auto list = global_atom_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "VKWINVER_31");
    // One add per load, with no delete between.
    EXPECT_EQ(list[0].count, 2);
    reset_layer();  // Windows restarted
    EXPECT_EQ(GlobalFindAtom("VKWINVER_31"), 0);
}

}  // namespace
