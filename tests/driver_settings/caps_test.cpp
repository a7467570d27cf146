// DEVICECAPABILITIES over every index, on both systems, for the printer's
// own record and for a caller's.
#include <cstring>
#include <vector>

#include "platform/gdi/gdidefs.h"
#include "tests/driver_settings/fixture.h"

namespace morvexa::test {
namespace {

// Compares DEVICECAPABILITIES answers with a table, then reads the lists behind some indexes. The
// template sits on either the 3.1 or the 95 fixture, so one body runs on both systems and only the
// size rows differ. Caps makes the raw call and Words builds on it. Without a record the answers
// describe the printer's own settings; later checks pass altered copies, and the last test passes
// a bare 68-byte record.
template <class Base>
class CapsT : public Base {
protected:
    win::DWORD Caps(win::WORD index, void* out = nullptr, const void* dm = nullptr) {
        return DEVICECAPABILITIES(kDevice, "LPT1:", index, static_cast<char*>(out), dm);
    }
    // Asks twice, as an application must: without a buffer for the count, then with one.
    // DC_PAPERSIZE counts papers but writes a width and a height for each, so 10 papers need 20
    // words.
    std::vector<WORD> Words(win::WORD index, const void* dm = nullptr) {
        const win::DWORD n = Caps(index, nullptr, dm);
        // The bound keeps the failure answer 0xFFFFFFFF from being taken as a length.
        std::vector<WORD> w(n < 1000 ? n * (index == win::DC_PAPERSIZE ? 2 : 1) : 0);
        EXPECT_EQ(Caps(index, w.data(), dm), n);
        return w;
    }
    void EveryIndex(bool windows95) {
        const PrivateDevMode dm = this->Current();
        struct Row {
            win::WORD index;
            win::DWORD answer;
        };
        // 68 + 339 and 148 + 259 both make 407: the record keeps its total size and only the
        // border between public and private part moves. 0xFFFFFFFF is -1, the answer for an index
        // that is not supported.
        const Row rows[] = {
            {win::DC_FIELDS, dm.dmFields},
            {win::DC_PAPERS, 10},
            {win::DC_PAPERSIZE, 10},
            {win::DC_BINS, 4},
            {win::DC_DUPLEX, 1},
            {win::DC_SIZE, windows95 ? 148u : 68u},
            {win::DC_EXTRA, windows95 ? 259u : 339u},
            {win::DC_VERSION, 0x0400},
            {win::DC_DRIVER, 0x0019},
            {win::DC_BINNAMES, 4},
            {win::DC_TRUETYPE, 3},
            {win::DC_PAPERNAMES, 10},
            {win::DC_ORIENTATION, 90},
            {win::DC_COPIES, 999},
            {win::DC_EMF_COMPLIANT, 1},
            {win::DC_MANUFACTURER, 0x4E524156},
            {win::DC_MODEL, 0x33424338},
            {win::DC_MINEXTENT, 0xFFFFFFFF},
            {win::DC_MAXEXTENT, 0xFFFFFFFF},
            {win::DC_ENUMRESOLUTIONS, 0xFFFFFFFF},
            {win::DC_COLLATE, 0xFFFFFFFF},
            {0, 0xFFFFFFFF},
            {0x7FFF, 0xFFFFFFFF},
        };
        for (const Row& r : rows) EXPECT_EQ(Caps(r.index), r.answer) << "index " << r.index;

        EXPECT_EQ(Words(win::DC_BINS), (std::vector<WORD>{1, 2, 4, 7}));
        const std::vector<WORD> papers = Words(win::DC_PAPERS);
        EXPECT_EQ(papers, (std::vector<WORD>{1, 5, 7, 9, 11, 13, 20, 27, 34, 262}));
        // Bin names lie 24 bytes apart and paper names 64, so the fourth ones start at bytes 72
        // and 192.
        char names[4 * 24] = {};
        EXPECT_EQ(Caps(win::DC_BINNAMES, names), 4u);
        EXPECT_STREQ(names, "Upper tray");
        EXPECT_STREQ(names + 3 * 24, "Automatic selection");
        std::vector<char> paperNames(10 * 64);
        EXPECT_EQ(Caps(win::DC_PAPERNAMES, paperNames.data()), 10u);
        EXPECT_STREQ(paperNames.data(), "Letter 8 1/2 x 11 in");
        EXPECT_STREQ(paperNames.data() + 3 * 64, "A4 210 x 297 mm");

        // Sizes in tenths of a millimetre, portrait, whatever the layout.
        const std::vector<WORD> sizes = Words(win::DC_PAPERSIZE);
        ASSERT_EQ(sizes.size(), 20u);
        EXPECT_NEAR(sizes[0], 2159, 1);
        EXPECT_NEAR(sizes[1], 2794, 1);
        // Words 6 and 7 are the fourth paper, A4, whose number 9 is fourth in the DC_PAPERS list.
        EXPECT_NEAR(sizes[6], 2100, 1);
        EXPECT_NEAR(sizes[7], 2970, 1);
        PrivateDevMode land = dm;
        land.dmOrientation = DMORIENT_LANDSCAPE;
        PrivateDevMode quarter = dm;
        quarter.wScale = 25;  // an area of 25 % is half the side
        PrivateDevMode twoUp = dm;
        twoUp.wPagesPerSheet = 2;
        for (const PrivateDevMode* other : {&land, &quarter, &twoUp}) {
            const std::vector<WORD> same = Words(win::DC_PAPERSIZE, other);
            ASSERT_EQ(same.size(), sizes.size());
            // Half a percent plus one absorbs rounding: 2970 may be off by 15.
            for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_NEAR(same[i], sizes[i], sizes[i] / 200 + 1) << i;
        }

        // The model flag alone decides the copy limit.
        PrivateDevMode few = dm;
        // Clearing 0x40 lowers the limit from 999 to 99.
        few.wModelFlags = static_cast<WORD>(few.wModelFlags & ~0x40);
        EXPECT_EQ(Caps(win::DC_COPIES, nullptr, &few), 99u);
        few.wModelCaps = 0x0020;
        EXPECT_EQ(Words(win::DC_BINS, &few), (std::vector<WORD>{1}));
        few.bAutoSource = 0;
        few.wModelCaps = 0xFB88;
        EXPECT_EQ(Words(win::DC_BINS, &few), (std::vector<WORD>{1, 4}));
    }
};

using Caps31 = CapsT<SettingsTest>;
using Caps95 = CapsT<Settings95Test>;

TEST_F(Caps31, EveryIndexOfTheDefaultRecord) { EveryIndex(false); }
TEST_F(Caps95, EveryIndexOfTheDefaultRecord) { EveryIndex(true); }

// A plain 68-byte DEVMODE of another driver: the printer's own record is
// used, the caller's bytes are neither read past their end nor written.
TEST_F(Caps31, AForeignShortRecordIsOnlyLookedAt) {
    std::vector<BYTE> small(kDmSize31, 0);
    const WORD header[] = {kSpecVersion31, kDriverVersion, kDmSize31, 0};
    // Offset 32 follows the device name: spec version, driver version, dmSize, and a dmDriverExtra
    // of 0.
    std::memcpy(small.data() + 32, header, sizeof header);
    const INT quarter = 25;
    // Offset 52 is dmScale.
    std::memcpy(small.data() + 52, &quarter, 2);
    const std::vector<BYTE> before = small;
    EXPECT_EQ(Caps(win::DC_SIZE, nullptr, small.data()), 68u);
    EXPECT_EQ(Caps(win::DC_EXTRA, nullptr, small.data()), 339u);
    EXPECT_EQ(Words(win::DC_PAPERSIZE, small.data()).size(), 20u);
    EXPECT_EQ(small, before);
}

}  // namespace
}  // namespace morvexa::test
