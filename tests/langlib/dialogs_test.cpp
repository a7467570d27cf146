// The dialog templates of MORVEXLX.DLL against the inventory of what the
// driver's dialog code addresses: every id with its kind and the style bits
// the code relies on, the spins' ranges, the typed fields that scroll, the
// picture groups, the hint line, the geometry (inside the dialog, no two
// interactive controls on each other, the double-click bands free), the
// frame's accelerators, and that each template creates with the driver's
// own window classes.
#include "platform/dialog/dialog.h"
#include "platform/include/winres.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "platform/module/standins.h"
#include "platform/module/templates.h"
#include "resources/langlib-en/morvexlx_ids.h"
#include "tests/support/windows_test.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace win;
using module::DialogItem;
using module::DialogTemplate;
namespace ml = morvexlx;

// Pic: an owner-drawn button the toolkit paints. Label: a text or a group box
// known only from the hint or help maps.
enum Kind { Pic, Push, Check, Radio, Group, Text, Label, Edit, Secret, DropList, DropEdit, CartList, HScroll, Spin, Panel };

// Maps one template item to the kind the inventory speaks of. An empty result means a class or
// style outside the accepted set; the inventory test fails on it, while interactive() just answers
// false. Label is never returned, because it exists only on the expected side.
std::optional<Kind> kind_of(const DialogItem& it) {
    const DWORD s = it.style;
    if (it.class_id == 0) {
        if (it.class_name == "KT9050KMUScroll") return Spin;
        if (it.class_name == "KT9050KFrame") return Panel;
        return std::nullopt;
    }
    switch (it.class_id) {
        case module::CLASS_BUTTON:
            // The low four bits of a button style are one number for the button type, not separate
            // flags. Masking them keeps bits such as WS_TABSTOP out of the comparison.
            switch (s & 0xF) {
                case BS_OWNERDRAW: return Pic;
                case BS_PUSHBUTTON:
                case BS_DEFPUSHBUTTON: return Push;
                case BS_CHECKBOX: return Check;
                case BS_RADIOBUTTON: return Radio;
                case BS_GROUPBOX: return Group;
                default: return std::nullopt;  // the automatic kinds would fight the pages' own state
            }
        // Left, centred and right-aligned texts have the values 0, 1 and 2, so one comparison
        // takes these three and refuses icons, frames and the other static types.
        case module::CLASS_STATIC: return (s & 0xF) <= SS_RIGHT ? std::optional(Text) : std::nullopt;
        case module::CLASS_EDIT: return (s & ES_PASSWORD) ? Secret : Edit;
        case module::CLASS_COMBOBOX:
            // The low two bits form a number too: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3.
            // Testing CBS_DROPDOWN as a flag would also accept the list type, hence the equality.
            if ((s & 3) == CBS_DROPDOWNLIST) return DropList;
            if ((s & 3) == CBS_DROPDOWN) return DropEdit;
            return std::nullopt;
        case module::CLASS_LISTBOX: {
            // All four bits must be present together. LBS_HASSTRINGS must be absent, since an
            // owner-drawn list without it stores the item values it is given instead of copying
            // text.
            const DWORD need = LBS_OWNERDRAWFIXED | LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL;
            if ((s & need) == need && !(s & LBS_HASSTRINGS)) return CartList;
            return std::nullopt;
        }
        // SBS_HORZ is zero, so a horizontal bar can be recognised only by the missing SBS_VERT
        // bit.
        case module::CLASS_SCROLLBAR: return (s & SBS_VERT) ? std::nullopt : std::optional(HScroll);
        default: return std::nullopt;
    }
}

// The order of the arguments matters: only the wanted side may be loose. A wanted Label accepts a
// Text or a Group, but a wanted Text does not accept a Group.
bool matches(Kind want, Kind got) { return want == got || (want == Label && (got == Text || got == Group)); }

using Controls = std::vector<std::pair<WORD, Kind>>;

// Both ends are included: range(10518, 10526, HScroll, 2) gives 10518, 10520, 10522, 10524 and
// 10526. A first id above the last gives an empty list. The id is a WORD, so last plus step must
// stay below 65536, or the counter wraps round and the loop does not end.
Controls range(WORD first, WORD last, Kind k, WORD step = 1) {
    Controls c;
    for (WORD id = first; id <= last; id = static_cast<WORD>(id + step)) c.emplace_back(id, k);
    return c;
}
// The left list is taken by value and extended, so the shared page constants stay unchanged when
// they are combined. Duplicates are kept.
Controls operator+(Controls a, const Controls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The controls shared by templates 5102, 5109 and 5112. An id belongs here only if each of the
// three has it; the two lists below hold what differs.
const Controls kPage1 = Controls{{10100, Text}, {10101, DropList}, {10102, Pic}, {10103, Text}, {10104, Label},
                                 {10107, Label}, {10112, Label}, {10118, Label}, {10105, Pic}, {10106, Pic},
                                 {10108, Edit}, {10123, Spin}, {10109, Check}, {10110, Check}, {10111, Pic},
                                 {10116, Text}, {10117, DropList}, {10134, Text}, {10135, Text}, {10136, DropList},
                                 {65, Text}} +
                        range(10113, 10115, Pic) + range(10119, 10122, Pic);
// Added for 5102 alone. The pictures 10124 to 10126 and 10137 are its tab row, whose tab stops the
// picture group test checks.
const Controls kPage1Only31 =
    Controls{{10127, Push}, {10128, Push}, {10129, Push}, {10130, Push}, {10131, Push}, {10137, Pic}} +
    range(10124, 10126, Pic);
// Templates 5109 and 5112 keep just these two of the five push buttons that 5102 has.
const Controls kPage1Only95 = {{10129, Push}, {10131, Push}};

// Shared by 5103 and 5110. Label entries accept either a plain text or a group box, while the Text
// entries insist on a static control.
const Controls kPage2 = Controls{{10200, Label}, {10204, Pic}, {10207, Label}, {10208, DropList}, {10209, Label},
                                 {10242, Text}, {10243, Push}, {10219, Label}, {10220, Push}, {10237, Label},
                                 {10909, Label}, {10138, DropList}, {10139, Check}, {10908, Text}, {65, Text},
                                 {10240, Pic}, {10233, Pic}} +
                        range(10201, 10203, Pic) + range(10210, 10211, Pic) + range(10212, 10215, Label) +
                        range(10216, 10218, Pic) + range(10234, 10236, Text) + range(10230, 10232, Pic);
// Template 5103 adds five push buttons and its four tab pictures; 5110 takes the shorter list
// below instead.
const Controls kPage2Only31 = range(10224, 10228, Push) + range(10221, 10223, Pic) + Controls{{10238, Pic}};
const Controls kPage2Only95 = {{10226, Push}, {10228, Push}};

// Shared by 5104 and 5111. Its two spins, 10305 and 10308, also need an entry per template in
// kSpins.
const Controls kPage3 = Controls{{10300, Check}, {10304, Edit}, {10305, Spin}, {10306, Check}, {10307, Edit},
                                 {10308, Spin}, {10309, Label}, {10312, Label}, {10310, Pic}, {10311, Pic},
                                 {10313, Pic}, {10314, Pic}, {10315, Pic}, {10316, Push}, {10317, Text},
                                 {10318, Label}, {10319, Label}, {10333, Check}, {10334, Push}, {10336, Push},
                                 {65, Text}} +
                        range(10301, 10303, Label) + range(10328, 10332, Text);
const Controls kPage3Only31 = range(10323, 10327, Push) + range(10320, 10322, Pic) + Controls{{10335, Pic}};
const Controls kPage3Only95 = {{10325, Push}, {10327, Push}};

// Shared by 5116 and 5117, with the same split into a common part and two variants as the other
// pages.
const Controls kPage4 = Controls{{140, Check}, {119, Check}, {154, Label}, {121, Edit}, {10830, Radio},
                                 {10831, Radio}, {102, Text}, {103, Text}, {10800, Pic}, {10805, Label}, {65, Text}} +
                        range(142, 147, Pic);
const Controls kPage4Only31 = range(10819, 10823, Push) + range(10816, 10818, Pic) + Controls{{10824, Pic}};
const Controls kPage4Only95 = {{10821, Push}, {10823, Push}};

const Controls kOkCancel = {{IDOK, Push}, {IDCANCEL, Push}};

// Templates 5120 to 5124 differ only in the id of their one picture, so the rest of the list is
// built here.
Controls reinsert(WORD pic) { return Controls{{pic, Pic}} + kOkCancel; }

// One row of expectations. The id is both the resource id and the name shown in failure traces;
// the page flag selects the expected frame styles and the parent used at creation.
struct Template {
    WORD id;
    Controls controls;
    bool page;  // a child page (no caption; the host frames it)
};

// Built on the first call and then shared by the tests. A new row is picked up by each test that
// loops over the inventory. If its template holds a spin, kSpins needs a matching entry as well,
// or the spin test fails.
const std::vector<Template>& inventory() {
    static const std::vector<Template> t = {
        {9, Controls{{200, Text}, {201, Text}}, false},
        {5101, Controls{{65, Text}} + range(10005, 10008, Pic) + range(10000, 10004, Push), false},
        {5102, kPage1 + kPage1Only31, true},
        {5109, kPage1 + kPage1Only95, true},
        {5112, kPage1 + kPage1Only95, true},
        {5103, kPage2 + kPage2Only31, true},
        {5110, kPage2 + kPage2Only95, true},
        {5104, kPage3 + kPage3Only31, true},
        {5111, kPage3 + kPage3Only95, true},
        {5116, kPage4 + kPage4Only31, true},
        {5117, kPage4 + kPage4Only95, true},
        {5105,
         Controls{{10410, Edit}, {10411, Spin}, {10400, Push}, {10401, Push}, {10412, Text}, {65, Text}} + kOkCancel,
         false},
        {5106,
         Controls{{10544, Panel}, {10504, Pic}, {10505, Label}, {10506, Radio}, {10507, Radio}, {10540, Radio},
                  {10509, Check}, {10510, Check}, {10511, Label}, {10517, Label}, {10512, Radio}, {10513, Radio},
                  {10515, Radio}, {10529, Text}, {10531, Text}, {10530, Text}, {10532, Text}, {10546, DropList},
                  {65, Text}} +
             range(10541, 10543, Text) + range(10518, 10526, HScroll, 2) + range(10519, 10527, Text, 2) +
             range(10534, 10538, Text) + range(10500, 10503, Push) + Controls{{10539, Push}},
         false},
        {5108,
         Controls{{65, Text}, {48, Text}, {10704, Label}, {10705, DropList}, {10709, DropList}, {10710, DropList},
                  {10712, DropList}, {10706, Edit}, {10707, Spin}, {10708, Label}, {10711, Label}, {10713, Check}} +
             range(10700, 10703, Push),
         false},
        {5113, Controls{{10801, Text}, {10802, Text}} + kOkCancel, false},
        {5115,
         Controls{{65, Text}, {31, Label}, {89, CartList}, {10, Push}, {202, Label}, {66, Label}, {67, DropList},
                  {162, Check}, {163, Radio}, {164, Radio}, {165, Check}, {166, Radio}, {167, Radio}, {168, Edit},
                  {169, Label}, {161, DropEdit}, {16, Push}, {13, Push}} +
             kOkCancel,
         false},
        {5118, range(10900, 10902, Check) + Controls{{10903, Secret}, {10904, Push}, {10905, Push}} + kOkCancel, false},
        {5119, Controls{{10906, Secret}, {10907, Secret}} + kOkCancel, false},
        {5120, reinsert(10825), false},
        {5121, reinsert(10826), false},
        {5122, reinsert(10827), false},
        {5123, reinsert(10828), false},
        {5124, reinsert(10829), false},
        {5130, range(10245, 10247, Pic) + kOkCancel, false},
        {32000, Controls{{32001, Text}} + kOkCancel, false},
        {21,
         Controls{{65, Text}, {99, Label}, {100, Radio}, {101, Radio}, {106, Edit}, {107, Edit}, {109, Label},
                  {108, DropEdit}, {110, Push}, {111, Push}} +
             range(102, 105, Text) + kOkCancel,
         false},
    };
    return t;
}

// Spin ranges as their window texts: minimum, maximum, position.
const std::map<std::pair<WORD, WORD>, std::string> kSpins = {
    {{5102, 10123}, "1,999,1"},  {{5109, 10123}, "1,999,1"},  {{5112, 10123}, "1,999,1"},
    {{5104, 10305}, "1,99,30"},  {{5104, 10308}, "1,99,30"},  {{5111, 10305}, "1,99,30"},
    {{5111, 10308}, "1,99,30"},  {{5105, 10411}, "25,100,100"}, {{5108, 10707}, "16,112,16"},
};

// Pictures of one group: the first starts the group and holds its tab stop.
const std::vector<std::pair<std::vector<WORD>, std::vector<WORD>>> kPictureGroups = {
    {{5102, 5109, 5112}, {10105, 10106}},
    {{5102, 5109, 5112}, {10113, 10114, 10115}},
    {{5102, 5109, 5112}, {10119, 10120, 10121, 10122}},
    {{5103, 5110}, {10201, 10202, 10203, 10233}},
    {{5103, 5110}, {10210, 10211, 10240}},
    {{5103, 5110}, {10216, 10217, 10218}},
    {{5103, 5110}, {10230, 10231, 10232}},
    {{5104, 5111}, {10310, 10311}},
    {{5104, 5111}, {10313, 10314, 10315}},
    {{5116, 5117}, {142, 143, 144, 145, 146, 147}},
    {{5130}, {10245, 10246, 10247}},
};

// Left and top are inside the rectangle, right and bottom are just outside it.
struct Rect {
    int x0, y0, x1, y1;
    // The comparisons are strict, so controls that merely touch do not meet: with one spanning x 0
    // to 10 and the next 10 to 20, the test 10 < 10 fails.
    bool meets(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

Rect rect_of(const DialogItem& it) {
    // A combo box's template height includes its drop-down list; the closed
    // control is one line.
    const int cy = it.class_id == module::CLASS_COMBOBOX ? std::min<int>(it.cy, 12) : it.cy;
    // A combo box at y 20 with a template height of 60 ends at 32 here, not at 80. Its opened list
    // therefore takes no part in the bounds or overlap checks.
    return {it.x, it.y, it.x + it.cx, it.y + cy};
}

// Decides which controls the overlap test compares. The default branch makes a newly added kind
// count as interactive until it is listed among the passive ones.
bool interactive(const DialogItem& it) {
    const auto k = kind_of(it);
    if (!k) return false;
    switch (*k) {
        case Group:
        case Text:
        case Label:
        case Panel: return false;
        default: return true;
    }
}

class LangLibDialogs : public kit::test::WindowsTest {
protected:
    // The files must be installed before the library is loaded from the system directory. A failed
    // assertion here keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(module::install_system_files());
        ASSERT_TRUE(module::install_embedded("MORVEXLX.DLL", "C:\\WINDOWS\\SYSTEM"));
        lib_ = LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXLX.DLL");
        // LoadLibrary of 16-bit Windows reports failure as a value below 32, so a test against
        // zero would not be enough.
        ASSERT_GE(lib_, 32);
    }
    // The check covers a SetUp that stopped early, when lib_ is still zero or holds an error code.
    // The library is released before the base class takes down its environment.
    void TearDown() override {
        if (lib_ >= 32) FreeLibrary(lib_);
        WindowsTest::TearDown();
    }
    // Returns a copy of the raw resource bytes, or an empty string when the resource is not found
    // or cannot be locked.
    std::string resource(WORD type, WORD id) const {
        const HRSRC r = FindResource(lib_, MAKEINTRESOURCE(id), rt(type));
        if (r == 0) return {};
        const DWORD size = SizeofResource(lib_, r);
        const HGLOBAL g = LoadResource(lib_, r);
        const auto* p = static_cast<const char*>(LockResource(g));
        // The explicit size keeps zero bytes within the binary data, and the copy is made before
        // the resource is unlocked and freed below.
        std::string out = p ? std::string(p, size) : std::string();
        UnlockResource(g);
        FreeResource(g);
        return out;
    }
    // Type 5 is the dialog resource type. The byte string ends with this call, so callers depend
    // on the parsed template not pointing into it. They must check the result before use.
    std::optional<DialogTemplate> dialog(WORD id) const {
        const std::string bytes = resource(5, id);
        return module::parse_dialog(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
    }
    HINSTANCE lib_ = 0;
};

// Compares both ways: each expected id must be in the template, and each named control in the
// template must be expected. Either kind of drift between templates and inventory shows up.
TEST_F(LangLibDialogs, EveryTemplateHoldsItsControlsWithTheirKinds) {
    for (const Template& t : inventory()) {
        SCOPED_TRACE("template " + std::to_string(t.id));
        const auto d = dialog(t.id);
        ASSERT_TRUE(d);
        std::map<WORD, Kind> got;
        for (const DialogItem& it : d->items) {
            const auto k = kind_of(it);
            ASSERT_TRUE(k) << "control " << it.id << " class " << int(it.class_id) << it.class_name << " style "
                           << std::hex << it.style;
            // Controls with the id 0xFFFF are skipped after their kind is checked, so they may
            // occur several times without counting as duplicates.
            if (it.id == 0xFFFF) {
                EXPECT_TRUE(*k == Text || *k == Group) << "an unnamed control is a fixed text";
                continue;
            }
            // emplace refuses an id already in the map, so a duplicate is reported and the kind of
            // the first control is the one compared later.
            EXPECT_TRUE(got.emplace(it.id, *k).second) << "id " << it.id << " twice";
        }
        std::set<WORD> want_ids;
        for (const auto& [id, k] : t.controls) {
            want_ids.insert(id);
            const auto g = got.find(id);
            // The loop goes on after a missing control, so one run lists all that are missing from
            // this template.
            if (g == got.end()) {
                ADD_FAILURE() << "missing control " << id;
                continue;
            }
            // Kinds print as their position in the enum, counted from zero: a 3 in the message is
            // Radio and a 7 is Edit.
            EXPECT_TRUE(matches(k, g->second)) << "control " << id << " is of kind " << g->second << ", not " << k;
        }
        for (const auto& [id, k] : got) EXPECT_TRUE(want_ids.count(id)) << "control " << id << " is not used";

        // Frames: pages are bare children; the rest are popups with a caption.
        if (t.page) {
            EXPECT_TRUE(d->style & WS_CHILD);
            // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so this also refuses a
            // page that has only a border.
            EXPECT_FALSE(d->style & (WS_POPUP | WS_CAPTION));
        } else {
            EXPECT_TRUE(d->style & WS_POPUP);
            // For the same reason the popup is compared with the full mask; a nonzero test would
            // accept a border without a title bar.
            EXPECT_EQ(d->style & WS_CAPTION, WS_CAPTION);
        }
        EXPECT_TRUE(d->face == "MS Sans Serif" || d->face == "Helv") << d->face;
    }
}

TEST_F(LangLibDialogs, TypedFieldsScrollAndTheHintLineShowsTextAsItIs) {
    for (const Template& t : inventory()) {
        SCOPED_TRACE("template " + std::to_string(t.id));
        const auto d = dialog(t.id);
        ASSERT_TRUE(d);
        for (const DialogItem& it : d->items) {
            const bool edit = it.class_id == module::CLASS_EDIT;
            const bool combo = it.class_id == module::CLASS_COMBOBOX;
            // Each check reads as "if it is this kind, then it has this bit", so controls of other
            // kinds pass without a branch.
            EXPECT_TRUE(!edit || (it.style & ES_AUTOHSCROLL)) << it.id;
            // Only the CBS_DROPDOWN type has a field to type in; a drop-down list has none and
            // needs no scrolling style.
            EXPECT_TRUE(!combo || (it.style & 3) != CBS_DROPDOWN || (it.style & CBS_AUTOHSCROLL)) << it.id;
            EXPECT_TRUE(!combo || (it.style & WS_TABSTOP)) << it.id;
            const bool shown = it.id == ml::IDC_HINT || it.id == ml::IDC_PR_TEXT;
            // Without SS_NOPREFIX a static control swallows an ampersand and underlines the next
            // letter, which would alter text set at run time.
            EXPECT_TRUE(!shown || (it.style & SS_NOPREFIX)) << it.id;
        }
    }
}

TEST_F(LangLibDialogs, EverySpinCarriesItsRangeAsText) {
    std::set<std::pair<WORD, WORD>> seen;
    for (const Template& t : inventory()) {
        const auto d = dialog(t.id);
        ASSERT_TRUE(d);
        for (const DialogItem& it : d->items) {
            // An item with no recognised kind compares unequal to Spin and is skipped.
            if (kind_of(it) != Spin) continue;
            SCOPED_TRACE("template " + std::to_string(t.id) + " spin " + std::to_string(it.id));
            seen.insert({t.id, it.id});
            const auto want = kSpins.find({t.id, it.id});
            // This has to be fatal, because the next line reads through the iterator.
            ASSERT_NE(want, kSpins.end());
            EXPECT_EQ(it.text.text, want->second);
            EXPECT_EQ(it.style & 0x1F, 0x09u) << "vertical, range in the text";
            // The sleep spin is reached through its edit only.
            EXPECT_EQ((it.style & WS_TABSTOP) != 0, it.id != ml::IDC_P3_SLEEP_SPIN);
        }
    }
    // Every spin seen was found in kSpins, so equal counts prove that every entry there was met
    // too. A stale entry makes the sizes differ.
    EXPECT_EQ(seen.size(), kSpins.size());
}

TEST_F(LangLibDialogs, PictureGroupsStartAtTheirFirstPicture) {
    for (const auto& [templates, group] : kPictureGroups)
        for (WORD tid : templates) {
            const auto d = dialog(tid);
            ASSERT_TRUE(d);
            for (std::size_t i = 0; i < group.size(); ++i) {
                const DialogItem* it = nullptr;
                for (const auto& c : d->items)
                    if (c.id == group[i]) it = &c;
                // A picture absent from the template stops the test here, before its style is
                // read.
                ASSERT_NE(it, nullptr) << tid << " " << group[i];
                const DWORD first = WS_GROUP | WS_TABSTOP;
                // For the group 10105, 10106 the first must have both bits and the second neither.
                // A later WS_GROUP would split the group for the arrow keys, and a later
                // WS_TABSTOP would add a second stop for the Tab key.
                EXPECT_EQ(it->style & first, i == 0 ? first : 0u) << "template " << tid << " picture " << group[i];
            }
        }
    // A Windows 3.1 page's own tab button is the one tab stop of its tab row.
    const struct {
        WORD page;
        WORD tabs[4];
        // Index into tabs of the button that stands for the page itself: for 5103 it is 1, so
        // 10222 must be a tab stop and the other three must not.
        int own;
    } rows[] = {{5102, {10124, 10125, 10126, 10137}, 0},
                {5103, {10221, 10222, 10223, 10238}, 1},
                {5104, {10320, 10321, 10322, 10335}, 2},
                {5116, {10816, 10817, 10818, 10824}, 3}};
    for (const auto& r : rows) {
        const auto d = dialog(r.page);
        ASSERT_TRUE(d);
        for (int i = 0; i < 4; ++i)
            for (const auto& c : d->items) {
                // A tab button missing from the template goes unnoticed in this loop; the
                // inventory test reports it, as the page lists include these ids.
                if (c.id != r.tabs[i]) continue;
                EXPECT_EQ((c.style & WS_TABSTOP) != 0, i == r.own) << r.page << " " << c.id;
            }
    }
}

TEST_F(LangLibDialogs, ControlsLieInsideAndInteractiveOnesDoNotOverlap) {
    for (const Template& t : inventory()) {
        SCOPED_TRACE("template " + std::to_string(t.id));
        const auto d = dialog(t.id);
        ASSERT_TRUE(d);
        const Rect inside{0, 0, d->cx, d->cy};
        std::vector<const DialogItem*> active;
        for (const DialogItem& it : d->items) {
            const Rect r = rect_of(it);
            // Also refuses controls of zero or negative size, which could otherwise lie "inside"
            // without being visible.
            EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= inside.x1 && r.y1 <= inside.y1 && r.x1 > r.x0 && r.y1 > r.y0)
                << "control " << it.id << " at " << it.x << "," << it.y << " " << it.cx << "x" << it.cy;
            // The pointers refer to items of d, which lives until the end of this pass of the
            // loop.
            if (interactive(it)) active.push_back(&it);
        }
        // Starting j after i compares each pair once and never a control with itself.
        for (std::size_t i = 0; i < active.size(); ++i)
            for (std::size_t j = i + 1; j < active.size(); ++j) {
                // The colour preview is drawn inside its bevelled panel; it is
                // the only control allowed over another (a panel paints only).
                EXPECT_FALSE(rect_of(*active[i]).meets(rect_of(*active[j])))
                    << "controls " << active[i]->id << " and " << active[j]->id << " overlap";
            }
    }
}

// The bands that take the Ctrl+Shift double click hold a 40 x 20 area that no
// other control covers.
TEST_F(LangLibDialogs, DoubleClickBandsAreFreeOfControls) {
    const std::pair<WORD, WORD> bands[] = {{5102, 10100}, {5109, 10100}, {5112, 10100}, {5104, 10317}, {5111, 10317}};
    for (const auto& [tid, band] : bands) {
        const auto d = dialog(tid);
        ASSERT_TRUE(d);
        const DialogItem* b = nullptr;
        for (const auto& c : d->items)
            if (c.id == band) b = &c;
        ASSERT_NE(b, nullptr);
        bool found = false;
        // Slides a 40 x 20 area over the band and stops at the first free place. In a band 100
        // wide starting at x 0, the left edge runs from 0 to 60. A band smaller than the area
        // gives no position at all, so the test fails.
        for (int y = b->y; !found && y + 20 <= b->y + b->cy; ++y)
            for (int x = b->x; !found && x + 40 <= b->x + b->cx; x += 2) {
                const Rect area{x, y, x + 40, y + 20};
                bool free = true;
                for (const auto& c : d->items)
                    if (&c != b && rect_of(c).meets(area)) free = false;
                found = free;
            }
        EXPECT_TRUE(found) << "template " << tid << " band " << band;
    }
}

TEST_F(LangLibDialogs, FrameAcceleratorsStepAndPickTheTabs) {
    // Type 9 is the accelerator table resource.
    const std::string bytes = resource(9, ml::ACC_SETUP_FRAME);
    const auto table = module::parse_accelerators(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(table);
    // With FVIRTKEY the key field is a virtual key code; for the digits this equals the character
    // code, so '1' can be written directly below.
    const BYTE ctrl = FVIRTKEY | FCONTROL;
    const std::vector<module::Accelerator> want = {
        {ctrl, VK_TAB, ml::CMD_NEXT_TAB},  {static_cast<BYTE>(ctrl | FSHIFT), VK_TAB, ml::CMD_PREVIOUS_TAB},
        {ctrl, '1', ml::IDC_TAB_PAPER},    {ctrl, '2', ml::IDC_TAB_GRAPHICS},
        {ctrl, '3', ml::IDC_TAB_DEVICE},   {ctrl, '4', ml::IDC_TAB_DUPLEX},
        {FVIRTKEY, VK_F1, ml::IDC_FRAME_HELP},
    };
    // The vectors are compared entry by entry, so order, flags and the absence of extra
    // accelerators are all checked.
    EXPECT_EQ(*table, want);
}

// The property sheet names icon 1 of the library in its header.
TEST_F(LangLibDialogs, IconOneIsThereForThePropertySheet) {
    const HICON icon = LoadIcon(lib_, MAKEINTRESOURCE(ml::ICON_DRIVER));
    EXPECT_NE(icon, 0);
    // Type 14 is the group icon. Reading it directly shows that the library itself holds the
    // directory, besides LoadIcon returning a handle.
    EXPECT_FALSE(resource(14, ml::ICON_DRIVER).empty()) << "a group icon directory";
}

// Returning zero for each message leaves it to the default dialog handling, so the templates are
// created without any page code.
BOOL16 KeepDialog(HWND, UINT16, UINT16, LPARAM) { return 0; }

// The templates name the driver's classes, which exist once MORVEXA.DRV is
// loaded: every template then creates with all its controls.
TEST_F(LangLibDialogs, EveryTemplateCreatesWithTheDriversClasses) {
    ASSERT_TRUE(module::install_embedded("MORVEXA.DRV", "C:\\WINDOWS\\SYSTEM"));
    ASSERT_TRUE(module::install_embedded("vkcolor.dat", "C:\\WINDOWS\\SYSTEM"));  // no lock set, as installed
    // This must come before the first template that uses a driver class, because a dialog cannot
    // create a control whose class is not registered.
    const HINSTANCE driver = LoadLibrary("C:\\WINDOWS\\SYSTEM\\MORVEXA.DRV");
    ASSERT_GE(driver, 32);
    // Pages are child windows and cannot be created without a parent, so this dialog serves as
    // their host. The popups are created without an owner.
    const HWND host = CreateDialog(lib_, MAKEINTRESOURCE(ml::DLG_PROMPT), 0, KeepDialog);
    ASSERT_NE(host, 0);
    for (const Template& t : inventory()) {
        SCOPED_TRACE("template " + std::to_string(t.id));
        const HWND w = CreateDialog(lib_, MAKEINTRESOURCE(t.id), t.page ? host : HWND(0), KeepDialog);
        ASSERT_NE(w, 0);
        // GetDlgItem takes a signed id. The largest one listed is 32001, below 32768, so the cast
        // changes none of them.
        for (const auto& c : t.controls) EXPECT_NE(GetDlgItem(w, static_cast<INT16>(c.first)), 0) << c.first;
        DestroyWindow(w);
    }
    // The windows go before the driver is freed, since its window classes must not disappear under
    // windows that still use them.
    DestroyWindow(host);
    FreeLibrary(driver);
}

}  // namespace
