// The merge of a caller's record into the printer's: which fields a caller
// may change, by its dmFields, and what the model and the lock allow.
#include <functional>

#include "driver/core/modstate.h"
#include "driver/ui/settings_ui.h"
#include "tests/driver_settings/fixture.h"

namespace morvexa::test {
namespace {

// Tests the merge at three levels: MergeDevMode called directly on a target and an input, the
// helpers SyncIcmFields and TakeForeignRecord on their own, and the whole way through
// EXTDEVICEMODE. Targets for the direct merges start from Current(), the printer's own record, and
// the input is a copy of the target that is then altered. The input's dmFields says which public
// fields are offered, while its version and form decide whether the private part counts. The lock
// flags are global, so rows that share them must reset them.
class Merge : public SettingsTest {};

// One case of the merge: setup may alter both the target t and the input i, and check compares the
// target before and after.
struct MergeRow {
    const char* what;
    std::function<void(PrivateDevMode& t, PrivateDevMode& i)> setup;
    std::function<void(const PrivateDevMode& before, const PrivateDevMode& after)> check;
};

// A caller's record that only carries public fields: the private part of
// another driver's version is never taken.
void Foreign(PrivateDevMode& i) { i.dmDriverVersion = 0x0018; }

TEST_F(Merge, RulesOfTheFields) {
    const MergeRow rows[] = {
        {"quality 300 is a dpi value: ignored",
         [](PrivateDevMode&, PrivateDevMode& i) { i.dmFields = DM_PRINTQUALITY; i.dmPrintQuality = 300; },
         [](const PrivateDevMode& b, const PrivateDevMode& a) { EXPECT_EQ(V(a.dmPrintQuality), V(b.dmPrintQuality)); }},
        {"quality -3 taken, resolution shift cleared",
         [](PrivateDevMode& t, PrivateDevMode& i) {
             // Preset to a value other than 0, so that the clearing can be seen.
             t.wResolutionShift = 2;
             i.dmFields = DM_PRINTQUALITY;
             i.dmPrintQuality = -3;
         },
         [](const PrivateDevMode&, const PrivateDevMode& a) {
             EXPECT_EQ(V(a.dmPrintQuality), -3);
             EXPECT_EQ(V(a.wResolutionShift), 0);
         }},
        {"orientation 3 ignored",
         [](PrivateDevMode&, PrivateDevMode& i) { i.dmFields = DM_ORIENTATION; i.dmOrientation = 3; },
         [](const PrivateDevMode& b, const PrivateDevMode& a) { EXPECT_EQ(V(a.dmOrientation), V(b.dmOrientation)); }},
        {"orientation 2 taken",
         [](PrivateDevMode&, PrivateDevMode& i) { i.dmFields = DM_ORIENTATION; i.dmOrientation = 2; },
         [](const PrivateDevMode&, const PrivateDevMode& a) { EXPECT_EQ(V(a.dmOrientation), 2); }},
        {"a paper outside the set ignored",
         [](PrivateDevMode&, PrivateDevMode& i) { i.dmFields = DM_PAPERSIZE; i.dmPaperSize = 200; },
         [](const PrivateDevMode& b, const PrivateDevMode& a) { EXPECT_EQ(V(a.dmPaperSize), V(b.dmPaperSize)); }},
        {"A5 taken",
         [](PrivateDevMode&, PrivateDevMode& i) { i.dmFields = DM_PAPERSIZE; i.dmPaperSize = DMPAPER_A5; },
         [](const PrivateDevMode&, const PrivateDevMode& a) { EXPECT_EQ(V(a.dmPaperSize), DMPAPER_A5); }},
        {"copies taken",
         [](PrivateDevMode&, PrivateDevMode& i) { i.dmFields = DM_COPIES; i.dmCopies = 7; },
         [](const PrivateDevMode&, const PrivateDevMode& a) { EXPECT_EQ(V(a.dmCopies), 7); }},
        {"the lock's one copy and monochrome",
         [](PrivateDevMode&, PrivateDevMode& i) {
             // Set here and not before the loop, which zeroes the lock ahead of every setup. The
             // caller asks for 7 copies in colour and must end up with one copy in monochrome.
             gModule.adminLock.gLockFlags = 0x85;
             i.dmFields = DM_COPIES;
             i.dmCopies = 7;
             i.dmColor = DMCOLOR_COLOR;
         },
         [](const PrivateDevMode&, const PrivateDevMode& a) {
             EXPECT_EQ(V(a.dmCopies), 1);
             EXPECT_EQ(V(a.dmColor), DMCOLOR_MONOCHROME);
         }},
        {"the private part of another version is not taken",
         [](PrivateDevMode&, PrivateDevMode& i) { i.wScale = 77; i.bTonerSave = 1; Foreign(i); },
         [](const PrivateDevMode& b, const PrivateDevMode& a) {
             EXPECT_EQ(V(a.wScale), V(b.wScale));
             EXPECT_EQ(V(a.bTonerSave), V(b.bTonerSave));
         }},
        {"nor that of the other system's form",
         [](PrivateDevMode&, PrivateDevMode& i) { i.wScale = 77; SetDevModeForm(i, true); },
         [](const PrivateDevMode& b, const PrivateDevMode& a) { EXPECT_EQ(V(a.wScale), V(b.wScale)); }},
        {"the private part of a valid record is",
         [](PrivateDevMode&, PrivateDevMode& i) {
             // dmFields is 0 in this row and the values still arrive: the private part is governed
             // by the version and form of the record, not by the field bits.
             i.wScale = 77;
             i.cContrast = -20;
             i.wBaseQuality = -1;
             SetText(i.szUserPaperName, "Card");
         },
         [](const PrivateDevMode&, const PrivateDevMode& a) {
             EXPECT_EQ(V(a.wScale), 77);
             EXPECT_EQ(V(a.cContrast), -20);
             EXPECT_EQ(V(a.wBaseQuality), -1);
             EXPECT_STREQ(V(a.szUserPaperName), "Card");
         }},
        {"HP-GL/2 off for models with flag 20h",
         [](PrivateDevMode& t, PrivateDevMode& i) {
             // The flag goes on the target, since the printer's own model decides. The caller's
             // request for HP-GL/2 is then turned into 0.
             t.wModelFlags = static_cast<WORD>(t.wModelFlags | 0x20);
             i.bHpgl2 = 1;
         },
         [](const PrivateDevMode&, const PrivateDevMode& a) { EXPECT_EQ(V(a.bHpgl2), 0); }},
    };
    for (const MergeRow& row : rows) {
        SCOPED_TRACE(row.what);
        // An earlier row may have set the lock, which would otherwise force its limits on the rows
        // after it.
        gModule.adminLock.gLockFlags = 0;
        PrivateDevMode t = Current();
        PrivateDevMode i = t;
        // Starting from no offered fields makes each row test just the bits its setup turns on.
        i.dmFields = 0;
        row.setup(t, i);
        // Taken after setup, because setup may change the target too, and such changes must not
        // look like the work of the merge.
        const PrivateDevMode before = t;
        WORD masks[kPaperMaskCount] = {};
        // The paper rows need the real masks. The duplex and source tests below pass zeroed ones,
        // as they offer no paper size.
        FillPaperMasks(masks);
        MergeDevMode(masks, t, i);
        row.check(before, t);
    }
    // gModule outlives the loop, so the lock is not left set for whatever runs next.
    gModule.adminLock.gLockFlags = 0;
}

TEST_F(Merge, DuplexAndSourceRows) {
    // The first two columns are the input, the next two the target, the last two the expected
    // target. The target always starts with dmDuplex 1.
    struct Row {
        INT dmDuplex;
        BYTE inDuplexByte;
        BYTE targetDuplexByte;
        bool targetHasDuplex;
        INT wantDmDuplex;
        BYTE wantByte;
    };
    // With dmDuplex 1 a byte of 3 is taken, but 7 is refused and the target's 0x85 loses its high
    // bit, giving 0x05. The values 2 and 3 set the byte to 128 and 129 whatever the caller had
    // there. With -1 the byte decides: 131 is taken, while 5 is refused and the target keeps 1 and
    // 9. The last row offers duplex to a target without it, and nothing changes.
    const Row duplex[] = {
        {1, 3, 0x85, true, 1, 3},       {1, 7, 0x85, true, 1, 0x05},   {2, 0, 0, true, 2, 128},
        {3, 0, 0, true, 3, 129},        {-1, 131, 0, true, -1, 131},   {-1, 5, 9, true, 1, 9},
        {2, 0, 9, false, 1, 9},
    };
    for (const Row& r : duplex) {
        SCOPED_TRACE(testing::Message() << "dmDuplex " << r.dmDuplex << " bDuplex " << int{r.inDuplexByte});
        PrivateDevMode t = Current();
        t.dmDuplex = 1;
        t.bDuplex = r.targetDuplexByte;
        // The target's own DM_DUPLEX bit says whether the printer can print on both sides.
        t.dmFields = r.targetHasDuplex ? (t.dmFields | DM_DUPLEX) : (t.dmFields & ~DM_DUPLEX);
        PrivateDevMode i = t;
        // A foreign version keeps the private copy out, so the rows show the duplex rule alone.
        Foreign(i);
        i.dmFields = DM_DUPLEX;
        i.dmDuplex = r.dmDuplex;
        i.bDuplex = r.inDuplexByte;
        WORD masks[kPaperMaskCount] = {};
        MergeDevMode(masks, t, i);
        EXPECT_EQ(V(t.dmDuplex), r.wantDmDuplex);
        EXPECT_EQ(V(t.bDuplex), r.wantByte);
    }
    // The private copy of bDuplex takes the value the rule gave the input.
    {
        PrivateDevMode t = Current();
        t.dmFields |= DM_DUPLEX;
        PrivateDevMode i = t;
        i.dmFields = DM_DUPLEX;
        i.dmDuplex = 2;
        // dmDuplex 2 makes the byte 128. If the later private copy took the caller's raw byte, 4
        // would come out instead.
        i.bDuplex = 4;
        WORD masks[kPaperMaskCount] = {};
        MergeDevMode(masks, t, i);
        EXPECT_EQ(V(t.bDuplex), 128);
    }

    struct Source {
        WORD caps;
        INT source;
        bool taken;
    };
    // With 0xFB88 the listed sources are accepted; with 0x0020 they are refused and the target
    // stays at its starting source, 1.
    const Source sources[] = {
        {0xFB88, 1, true}, {0xFB88, 2, true}, {0xFB88, 4, true},  {0xFB88, 7, true},  {0xFB88, 3, true},
        {0x0020, 2, false}, {0x0020, 4, false}, {0x0020, 7, false}, {0x0020, 3, false}, {0x0020, 5, false},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(testing::Message() << "caps " << s.caps << " source " << s.source);
        PrivateDevMode t = Current();
        t.wModelCaps = s.caps;
        t.dmDefaultSource = 1;
        t.dmFields |= DM_DEFAULTSOURCE;
        PrivateDevMode i = t;
        Foreign(i);
        i.dmFields = DM_DEFAULTSOURCE;
        i.dmDefaultSource = s.source;
        WORD masks[kPaperMaskCount] = {};
        MergeDevMode(masks, t, i);
        EXPECT_EQ(V(t.dmDefaultSource), s.taken ? s.source : 1);
    }
}

TEST_F(Merge, ColourManagementFollowsTheColourMode) {
    struct Row {
        INT mode, matching;
        DWORD method, intent, dither;
    };
    // Method 2 appears only for matching 3 in modes 129 and 130, and intent 1 only for mode 130
    // with matching 3. Dither 257 goes with mode 130 whatever the matching; mode 131 ignores
    // matching 3.
    const Row rows[] = {{129, 1, 1, 2, 259}, {129, 3, 2, 2, 259}, {129, 0, 1, 2, 259}, {130, 1, 1, 2, 257},
                        {130, 3, 2, 1, 257}, {130, 2, 1, 2, 257}, {131, 3, 1, 2, 259}};
    for (const Row& r : rows) {
        PrivateDevMode dm{};
        dm.wColorMode = r.mode;
        dm.wColorMatching = r.matching;
        SyncIcmFields(dm);
        EXPECT_EQ(V(dm.dmICMMethod), r.method) << r.mode << "/" << r.matching;
        EXPECT_EQ(V(dm.dmICMIntent), r.intent) << r.mode << "/" << r.matching;
        EXPECT_EQ(V(dm.dmDitherType), r.dither) << r.mode << "/" << r.matching;
    }
}

// The caller's input record is read, never written, and a short or foreign
// record is read only as far as its own sizes reach.
TEST_F(Merge, CallersRecordIsOnlyRead) {
    PrivateDevMode in = Current();
    in.dmFields = DM_DUPLEX | DM_COPIES | DM_PAPERSIZE;
    in.dmDuplex = 2;
    in.bDuplex = 3;
    in.dmCopies = 4;
    const PrivateDevMode copy = in;
    PrivateDevMode out{};
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, kDevice, "LPT1:", &in, nullptr, DM_COPY | DM_MODIFY), 1);
    EXPECT_TRUE(SameBytes(in, copy));
    EXPECT_EQ(V(out.dmCopies), 4);

    // A 68-byte record of another driver whose dmFields claims every field:
    // only what lies inside it counts, and nothing past it is read (the
    // sanitizer build would see it).
    const PrivateDevMode mine = Current();
    std::vector<BYTE> small(kDmSize31, 0);
    std::memcpy(small.data(), "Other", 6);
    // The driver version differs from this driver's and the extra size is 0, so the record has no
    // private part to offer.
    const WORD header[] = {kSpecVersion31, 0x0100, kDmSize31, 0};
    std::memcpy(small.data() + 32, header, sizeof header);
    const DWORD all = 0xFFFFFFFF;
    std::memcpy(small.data() + 40, &all, 4);
    const INT copies = 3;
    // Offset 54 is dmCopies, within the 68 bytes.
    std::memcpy(small.data() + 54, &copies, 2);
    const PrivateDevMode taken = TakeForeignRecord(small.data(), small.size());
    EXPECT_EQ(V(taken.dmCopies), 3);
    // wScale lies in the private part, which the short record lacks, so it comes out as 0.
    EXPECT_EQ(V(taken.wScale), 0);
    // A short dmSize drops the fields beyond it.
    std::vector<BYTE> shortRec(small);
    // A size of 50 ends before dmCopies at 54, so its bit is taken out of dmFields. dmOrientation
    // at 44 still lies inside and keeps its bit.
    const WORD shortSize = 50;
    std::memcpy(shortRec.data() + 36, &shortSize, 2);
    const PrivateDevMode cut = TakeForeignRecord(shortRec.data(), shortRec.size());
    EXPECT_EQ(V(cut.dmFields) & DM_COPIES, 0u);
    EXPECT_NE(V(cut.dmFields) & DM_ORIENTATION, 0u);
    PrivateDevMode out2{};
    // The cast merely suits the prototype: behind the pointer are 68 bytes, not a whole
    // PrivateDevMode.
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out2, kDevice, "LPT1:", reinterpret_cast<const PrivateDevMode*>(small.data()),
                            nullptr, DM_COPY),
              1);
    EXPECT_EQ(V(out2.wScale), V(mine.wScale));

    // A garbage private part with a valid header of another version: public
    // fields by the rules, the private part untouched.
    PrivateDevMode garbage;
    // Fill first, then repair the header, or the fill would destroy it. Orientation and paper size
    // are left as 0xA5A5, which the rules refuse, so the printer's own values must come back.
    std::memset(&garbage, 0xA5, sizeof garbage);
    SetDevModeForm(garbage, false);
    garbage.dmDriverVersion = 0x0017;
    garbage.dmFields = DM_ORIENTATION | DM_PRINTQUALITY | DM_PAPERSIZE | DM_DEFAULTSOURCE;
    PrivateDevMode out3{};
    EXPECT_EQ(EXTDEVICEMODE(0, 0, &out3, kDevice, "LPT1:", &garbage, nullptr, DM_COPY | DM_MODIFY), 1);
    EXPECT_EQ(V(out3.wScale), V(mine.wScale));
    EXPECT_EQ(V(out3.dmOrientation), V(mine.dmOrientation));
    EXPECT_EQ(V(out3.dmPaperSize), V(mine.dmPaperSize));
}

}  // namespace
}  // namespace morvexa::test
