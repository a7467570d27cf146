/*
 * Sizes, takes and frees the buffers for printing a page in bands, under different memory budgets
 * and under injected allocation failures. A4() supplies the page record, SetupBandBitmap prepares
 * g for it, and AllocBandBuffers then fills mem and may change g.wBandHeight, so they run in that
 * order. AllocBandBuffers and PreparePageBuffers return 1 on success and -5 when memory cannot be
 * had. The tests share g, mem and page through the fixture, whose TearDown frees what a test still
 * holds.
 */
#include "driver/core/bandgeom.h"

#include "platform/kernel/memory.h"
#include "platform/kernel/system.h"
#include "tests/driver_paper/fixture.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using morvexa::BandGeometry;
using morvexa::BandMemory;
using morvexa::BandPage;
using morvexa::PaperRecord;

// Looks A4 up at 600 dpi; orientation 1 is portrait, 2 landscape. The check is an EXPECT because a
// gtest ASSERT cannot be used in a function that returns a value, so after a failed lookup the
// caller still goes on with the record.
PaperRecord A4(win::INT orientation) {
    morvexa::PrivateDevMode dm = paper_test::Settings(orientation, 600);
    morvexa::BandPaperRecord out{};
    EXPECT_TRUE(morvexa::FindPaperFormat(paper_test::PaperTable(), out, dm, morvexa::DMPAPER_A4));
    return out.rec;
}

class BandMemoryTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // Ample memory: the band budget reaches its cap of 2,097,152 bytes.
        win::system_config().free_space = 64u << 20;
        // A starting height, not a fixed one: AllocBandBuffers may raise it, as the mono page
        // below does to 384.
        g.wBandHeight = 96;
        page.color = true;
    }
    void TearDown() override {
        // Also runs after tests that hold nothing or have already freed, so FreeBandMemory must
        // accept an empty mem.
        morvexa::FreeBandMemory(g, mem);
        WindowsTest::TearDown();
    }

    BandGeometry g{};
    BandMemory mem{};
    BandPage page;
};

TEST_F(BandMemoryTest, A4ColourAt600TakesNinetySixRowsUnderTheCap) {
    const PaperRecord rc = A4(1);
    morvexa::SetupBandBitmap(g, page, rc, 0, false);
    // A return of 1 does not prove that band memory exists: hBand is still 0 here.
    EXPECT_EQ(morvexa::AllocBandBuffers(g, mem, page, rc, 0, false), 1);  // page not marked: nothing
    EXPECT_EQ(mem.hBand, 0);

    ASSERT_EQ(morvexa::AllocBandBuffers(g, mem, page, rc, morvexa::kBandFlagDrawn, false), 1);
    EXPECT_EQ(g.wBandHeight, 96);
    // A row is 4676 bytes and 12 rows go into a 65,536-byte segment, so 96 rows take 8 segments.
    // Three planes make 24 segments, 1,572,864 bytes, and one more row of 4676 is added. The sum,
    // 1,577,540, is under the cap.
    EXPECT_EQ(mem.cbBand, 1572864u + 4676);
    EXPECT_EQ(win::GlobalSize(mem.hBand), mem.cbBand);
    ASSERT_NE(g.bmBand.bmBits, nullptr);
    // Plane 2, row 95 is the last row of the last plane, so clearing to 0xFF has to reach the end
    // of the band.
    EXPECT_EQ(*morvexa::BandRowPtr(g.bmBand, 2, 95), 0xFF);
    // The segments' fill bytes are cleared too: a shorter band laid over
    // the same block takes them as rows.
    EXPECT_EQ(g.bmBand.bmBits[56112], 0xFF);
    EXPECT_EQ(g.bmBand.bmBits[65535], 0xFF);

    // Band memory exists: a second call changes nothing.
    const win::HGLOBAL h = mem.hBand;
    EXPECT_EQ(morvexa::AllocBandBuffers(g, mem, page, rc, morvexa::kBandFlagDrawn, false), 1);
    EXPECT_EQ(mem.hBand, h);
}

TEST_F(BandMemoryTest, WorkBuffersAreWholeAndFreedOnFailure) {
    const PaperRecord rc = A4(1);
    page.compression = 1;
    morvexa::SetupBandBitmap(g, page, rc, 0, false);

    // The third work buffer fails: the two taken are given back.
    win::memory_faults().global_alloc.fail_nth(3);
    EXPECT_EQ(morvexa::AllocBandBuffers(g, mem, page, rc, morvexa::kBandFlagDrawn, false), -5);
    EXPECT_EQ(mem.hBandBufs[0], 0);
    EXPECT_EQ(mem.hBandBufs[1], 0);
    EXPECT_EQ(new_resources(), "");

    // The same g and mem serve for the retry, so a failed call must leave them usable. With
    // compression 1 four work buffers are taken, indexes 0 to 3, and index 4 stays 0.
    ASSERT_EQ(morvexa::AllocBandBuffers(g, mem, page, rc, morvexa::kBandFlagDrawn, false), 1);
    EXPECT_EQ(mem.cbBandBufs[1], 75264u);
    EXPECT_EQ(win::GlobalSize(mem.hBandBufs[3]), 75264u);
    EXPECT_NE(mem.lpBandBufs[3], nullptr);
    EXPECT_EQ(mem.hBandBufs[4], 0);
}

TEST_F(BandMemoryTest, EveryBandAllocationFailing) {
    const PaperRecord rc = A4(2);
    page.landscape = true;
    page.hpgl2 = true;
    morvexa::SetupBandBitmap(g, page, rc, 0, false);
    win::memory_faults().global_alloc.fail_always();
    EXPECT_EQ(morvexa::AllocBandBuffers(g, mem, page, rc, morvexa::kBandFlagDrawn, false), -5);
    EXPECT_EQ(mem.hBand, 0);
    // The failed call must not alter the page: it is still landscape afterwards.
    EXPECT_TRUE(page.landscape);
    win::memory_faults().global_alloc.clear();
    EXPECT_EQ(new_resources(), "");
}

TEST_F(BandMemoryTest, BudgetFromTheSystem) {
    const PaperRecord rc = A4(1);
    // Standard mode on a 386: size class 8, a budget of 231,424 bytes (below
    // the standard-mode limit of 1,024,000); a mono page takes 384 rows.
    page.color = false;
    win::system_config().win_flags = win::WF_STANDARD | win::WF_PMODE | win::WF_CPU386;
    morvexa::SetupBandBitmap(g, page, rc, 0, false);
    ASSERT_EQ(morvexa::AllocBandBuffers(g, mem, page, rc, morvexa::kBandFlagDrawn, false), 1);
    EXPECT_EQ(g.wBandHeight, 384);
    // A mono row of 4676 dots is 584.5 bytes, taken up to 586. 111 such rows fit a segment, so 384
    // rows fill three segments and leave 51 rows, plus one extra row: 227,080 bytes, within the
    // budget of 231,424.
    EXPECT_EQ(mem.cbBand, 3 * 65536u + 51 * 586 + 586);
    morvexa::FreeBandMemory(g, mem);

    // Real mode: size class 1, a budget of (65,536 - 61,440) / 2 bytes, which
    // holds no band of this page.
    win::system_config().win_flags = win::WF_CPU086;
    EXPECT_EQ(morvexa::GetMemorySizeClass(morvexa::ReadMemoryFacts()), 1u);
    // The mono band above left 384 here, so the starting height is put back.
    g.wBandHeight = 96;
    EXPECT_EQ(morvexa::AllocBandBuffers(g, mem, page, rc, morvexa::kBandFlagDrawn, false), -5);
    EXPECT_EQ(mem.hBand, 0);
}

TEST_F(BandMemoryTest, PageBuffers) {
    const PaperRecord rc = A4(2);
    page.landscape = true;
    mem.cbMonoRow = 744;
    ASSERT_EQ(morvexa::PreparePageBuffers(mem, page, rc), 1);
    // The landscape page is 4752 printable dots high; 4768 is the next multiple of 32.
    EXPECT_EQ(mem.cbRotateBand, 3u * 4768);
    EXPECT_EQ(win::GlobalSize(mem.hRotateBand), 3u * 4768);
    EXPECT_NE(mem.hMonoRow, 0);
    morvexa::FreeBandMemory(g, mem);

    mem.cbMonoRow = 744;
    // The first allocation succeeds and the second fails, so what was already taken must be given
    // back and hRotateBand must read 0.
    win::memory_faults().global_alloc.fail_nth(2);
    EXPECT_EQ(morvexa::PreparePageBuffers(mem, page, rc), -5);
    EXPECT_EQ(mem.hRotateBand, 0);
    EXPECT_EQ(new_resources(), "");
}

}  // namespace
