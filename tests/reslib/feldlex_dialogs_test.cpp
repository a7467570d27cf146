// The dialog templates of both editions of the font installer's language
// library: the controls the installer addresses, with the kinds and style
// bits it relies on, the captions, sizes and frames.
#include "platform/include/winres.h"
#include "platform/module/templates.h"
#include "resources/fontlang-en/feldlex_ids.h"
#include "tests/reslib/reslib_test.h"

#include <map>
#include <set>

namespace kit::test {
namespace {

using namespace win;
using module::DialogItem;
using module::DialogTemplate;
// The number of the standard resource type RT_DIALOG, under which the templates are stored.
constexpr WORD kDialog = 5;

// What a control does for the installer, coarser than its class and style. Two controls of one
// class can differ in kind: FontList and PickList are both list boxes, and OemEdit is an Edit
// whose text is converted through the OEM character set.
enum Kind { Text, Centred, RightText, FontList, PickList, Radio, Check, Push, Default, Edit, OemEdit };

// The kind of a compiled control, from its class and style: the bits the
// installer's code depends on.
std::optional<Kind> kind_of(const DialogItem& it) {
    // The low four bits of a static or button style are a number, not separate flags, so they are
    // masked and compared as a whole. SS_LEFT is 0 and could not be found by testing a bit.
    const DWORD s = it.style;
    switch (it.class_id) {
        case module::CLASS_STATIC:
            if ((s & 0xF) == SS_LEFT) return Text;
            if ((s & 0xF) == SS_CENTER) return Centred;
            if ((s & 0xF) == SS_RIGHT) return RightText;
            return std::nullopt;
        case module::CLASS_LISTBOX: {
            // A font list needs every one of these bits, and more may be set. A pick list needs
            // notification and a scroll bar, and none of the bits in multi. Since LBS_MULTIPLESEL
            // is in both masks, no style can match both kinds.
            const DWORD font = LBS_SORT | LBS_MULTIPLESEL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL;
            const DWORD multi = LBS_MULTIPLESEL | LBS_EXTENDEDSEL | LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE;
            if ((s & font) == font) return FontList;
            if ((s & (LBS_NOTIFY | WS_VSCROLL)) == (LBS_NOTIFY | WS_VSCROLL) && (s & multi) == 0) return PickList;
            return std::nullopt;
        }
        case module::CLASS_BUTTON:
            switch (s & 0xF) {
                case BS_RADIOBUTTON: return Radio;
                case BS_CHECKBOX: return Check;
                case BS_PUSHBUTTON: return Push;
                case BS_DEFPUSHBUTTON: return Default;
                default: return std::nullopt;  // automatic kinds would toggle twice
            }
        case module::CLASS_EDIT:
            // An edit field without horizontal scrolling or a tab stop gets no kind, so the
            // template test reports it instead of accepting it as a lesser edit.
            if (!(s & ES_AUTOHSCROLL) || !(s & WS_TABSTOP)) return std::nullopt;
            return (s & ES_OEMCONVERT) ? OemEdit : Edit;
        default: return std::nullopt;
    }
}

// The expected contents of one template for both editions. A null en_caption makes the dialog a
// notice, which is checked for a plain frame, a title and a rule in place of a caption. The
// controls map holds the controls with an id of their own; fixed texts and lines with id 0xFFFF
// are left out.
struct DialogSpec {
    WORD id;
    const char* en_caption;  // nullptr: a notice
    const char* nl_caption;
    int cx, cy;              // FELDLEXA's size; FELDLEXB's is at least as large
    std::map<WORD, Kind> controls;
};

const std::vector<DialogSpec>& specs() {
    // Built on the first call and shared by later ones, so a caller that needs a variation copies
    // the entry's map first. The Dutch texts are in code page 1252, where \xEB is one byte. The
    // escape ends there because the r after it is no hex digit; before a letter from a to f the
    // literal would have to be split.
    static const std::vector<DialogSpec> d = {
        {1, "Varnock Font Installer", "Varnock Font Installatie", 292, 167,
         {{100, Text}, {101, Text}, {102, Centred}, {115, Text}, {103, FontList}, {104, FontList}, {110, Radio},
          {111, Radio}, {112, Radio}, {113, Radio}, {105, Push}, {106, Push}, {107, Push}, {108, Push}, {2, Default},
          {114, Push}, {202, Push}, {203, Push}, {204, Push}}},
        {3, "Add Fonts", "Lettertypen toevoegen", 220, 74, {{261, Text}, {38, OemEdit}, {1, Default}, {2, Push}}},
        {4, "Add Fonts", "Lettertypen toevoegen", 220, 128,
         {{38, OemEdit}, {39, OemEdit}, {41, OemEdit}, {40, Check}, {1, Default}, {2, Push}}},
        {5, "Copy Fonts to New Port", "Kopi\xEBren tussen poorten", 144, 68, {{161, PickList}, {1, Default}, {2, Push}}},
        {6, "Edit", "Bewerken", 232, 146,
         {{172, Text}, {171, Text}, {173, OemEdit}, {174, Edit}, {175, Radio}, {176, Radio}, {177, Radio}, {178, Radio},
          {179, Radio}, {180, Radio}, {181, Radio}, {182, Radio}, {183, Check}, {1, Default}, {2, Push}, {184, Push}}},
        {7, "Edit", "Bewerken", 232, 152,
         {{172, Text}, {171, Text}, {173, Edit}, {177, Radio}, {178, Radio}, {179, Radio}, {180, Radio}, {181, Radio},
          {182, Radio}, {183, Check}, {1, Default}, {2, Push}, {184, Push}}},
        {8, "Add Fonts", "Lettertypen toevoegen", 184, 44, {{49, OemEdit}, {1, Default}, {2, Push}}},
        {9, "Download options", "Opties voor laden van lettertypen", 188, 94,
         {{64, Text}, {16, Check}, {32, Check}, {1, Default}, {2, Push}, {237, Push}}},
        {10, nullptr, nullptr, 260, 140, {{1, Default}}},
        {11, nullptr, nullptr, 220, 50, {{1, Default}, {237, Push}}},
        {12, nullptr, nullptr, 260, 160, {{1, Default}}},
        {13, nullptr, nullptr, 260, 70, {{1, Default}}},
        {14, nullptr, nullptr, 260, 70, {{10, RightText}, {1, Default}, {2, Push}}},
        {15, nullptr, nullptr, 260, 90, {{1, Default}}},
        {16, nullptr, nullptr, 224, 110, {{1, Default}, {5, Push}, {2, Push}}},
        {17, nullptr, nullptr, 220, 100, {{151, Text}, {152, Text}, {153, OemEdit}, {1, Default}, {2, Push}}},
        {18, nullptr, nullptr, 264, 90, {{185, Text}, {1, Default}, {2, Push}}},
        {19, nullptr, nullptr, 256, 132, {{248, OemEdit}, {1, Default}, {2, Push}}},
        {20, "About", "Info", 199, 116, {{1, Default}}},
        {21, "Symbol Set Selection", "Tekenset keuze", 250, 150, {{251, PickList}, {1, Default}, {204, Push}}},
        {22, "Add Fonts", "Toevoegen lettertypen", 184, 88, {{252, OemEdit}, {253, OemEdit}, {1, Default}, {2, Push}}},
        {23, "Add Fonts", "Toevoegen lettertypen", 184, 44, {{254, OemEdit}, {1, Default}, {2, Push}}},
        {24, nullptr, nullptr, 200, 80, {{1, Default}}},
    };
    return d;
}

class FeldlexDialogs : public ResLibTest {
protected:
    void SetUp() override {
        ResLibTest::SetUp();
        en_ = load("feldlexa.DLL");
        nl_ = load("FELDLEXB.DLL");
    }
    // Fetches and parses one template. A template that does not parse is recorded as a failure
    // without ending the test, and the caller gets an empty template, in which item finds nothing.
    static DialogTemplate dialog(HINSTANCE h, WORD id) {
        const std::string bytes = resource(h, kDialog, id);
        auto d = module::parse_dialog(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
        EXPECT_TRUE(d) << "dialog " << id;
        return d ? *d : DialogTemplate{};
    }
    // Gives the first control with this id, or null. The pointer leads into d.items, so the
    // template must be held in a variable for as long as the control is used; the result of
    // dialog() passed in directly would be gone after the statement.
    static const DialogItem* item(const DialogTemplate& d, WORD id) {
        for (const auto& it : d.items)
            if (it.id == id) return &it;
        return nullptr;
    }
    HINSTANCE en_ = 0, nl_ = 0;
};

TEST_F(FeldlexDialogs, EveryTemplateHasItsControlsKindsAndFrame) {
    for (const bool dutch : {false, true}) {
        const HINSTANCE h = dutch ? nl_ : en_;
        // Comparing whole sets catches a surplus template as well as a missing one.
        std::set<WORD> ids;
        for (const auto& e : entries(h, kDialog)) ids.insert(e.name.id);
        std::set<WORD> want;
        for (const auto& s : specs()) want.insert(s.id);
        EXPECT_EQ(ids, want) << (dutch ? "FELDLEXB" : "FELDLEXA");  // 23 templates, no 2

        for (const DialogSpec& s : specs()) {
            SCOPED_TRACE(std::string(dutch ? "FELDLEXB" : "FELDLEXA") + " dialog " + std::to_string(s.id));
            const DialogTemplate d = dialog(h, s.id);
            std::map<WORD, Kind> controls;
            int defaults = 0;
            for (const DialogItem& it : d.items) {
                // A predefined class has a nonzero id. The check comes before the skip below, so
                // it covers the fixed texts and lines too.
                EXPECT_NE(it.class_id, 0) << "control " << it.id << " of class " << it.class_name;
                const auto k = kind_of(it);
                // Counted before controls without an id are skipped, so a default button among
                // those would count as well. An empty kind compares unequal to Default.
                if (k == Default) ++defaults;
                // Such items may be frames or black lines, for which kind_of has no kind, so they
                // must leave the loop before the assertion below.
                if (it.id == 0xFFFF) continue;  // fixed texts and lines
                // A failure here ends the whole test, so the dialogs and the edition after this
                // one go unchecked in that run.
                ASSERT_TRUE(k) << "control " << it.id << " style " << std::hex << it.style;
                controls[it.id] = *k;
            }
            // A copy, because the specs are shared by both editions. Only the Dutch dialog 3
            // departs from its list, by lacking the port line.
            auto want_controls = s.controls;
            if (dutch && s.id == 3) want_controls.erase(static_cast<WORD>(feldlex::IDC_PORT_LINE));
            EXPECT_EQ(controls, want_controls);
            // Enter presses the default button, so there must be one and no second to compete with
            // it.
            EXPECT_EQ(defaults, 1);

            // Dialog units are derived from the font, so the sizes below mean the same on screen
            // only with this face and point size.
            EXPECT_EQ(d.point_size, 8);
            EXPECT_EQ(d.face, "Helv");
            EXPECT_TRUE(d.style & WS_POPUP);
            EXPECT_TRUE(d.style & DS_MODALFRAME);
            if (dutch) {
                // Translated texts may need more room, so the Dutch size has only a lower bound.
                // Dialog 1 must be exactly 292 by 167 in English and at least that in Dutch.
                EXPECT_GE(d.cx, s.cx);
                EXPECT_GE(d.cy, s.cy);
            } else {
                EXPECT_EQ(d.cx, s.cx);
                EXPECT_EQ(d.cy, s.cy);
            }
            if (s.en_caption) {
                // WS_CAPTION is made of two bits, the border and the dialog frame. Testing for a
                // nonzero result would accept a window that has just one of them.
                EXPECT_EQ(d.style & WS_CAPTION, WS_CAPTION);
                EXPECT_TRUE(d.style & WS_SYSMENU);
                EXPECT_EQ(d.caption.text, dutch ? s.nl_caption : s.en_caption);
            } else {
                // A notice: plain frame, a title line, then a one-unit black line.
                EXPECT_EQ(d.style & (WS_CAPTION | WS_SYSMENU), 0u);
                EXPECT_TRUE(d.caption.text.empty());
                // A title and a rule make two items at least. This must hold before items[0] is
                // read.
                ASSERT_GE(d.items.size(), 2u);
                EXPECT_EQ(d.items[0].class_id, module::CLASS_STATIC);
                EXPECT_FALSE(d.items[0].text.text.empty());
                const DialogItem* rule = nullptr;
                for (const auto& it : d.items)
                    if (it.class_id == module::CLASS_STATIC && (it.style & 0xF) == SS_BLACKRECT) rule = &it;
                // Stops here when there is no black rectangle, since the height is read through
                // this pointer next.
                ASSERT_NE(rule, nullptr);
                EXPECT_EQ(rule->cy, 1);
            }
        }
    }
}

// The first radio of each group starts the group and holds its tab stop, so
// the arrow keys move within Permanent/Temporary and within the families.
TEST_F(FeldlexDialogs, RadioGroupsStartAtTheirFirstButton) {
    // Dialog 7 has only the family group: its template has no 175 and 176, the Permanent/Temporary
    // pair of dialog 6.
    const struct {
        WORD dialog;
        std::vector<WORD> group;
    } groups[] = {{1, {110, 111}}, {1, {112, 113}}, {6, {175, 176}}, {6, {177, 178, 179, 180, 181, 182}},
                  {7, {177, 178, 179, 180, 181, 182}}};
    for (HINSTANCE h : {en_, nl_})
        for (const auto& g : groups) {
            const DialogTemplate d = dialog(h, g.dialog);
            for (std::size_t i = 0; i < g.group.size(); ++i) {
                const DialogItem* it = item(d, g.group[i]);
                ASSERT_NE(it, nullptr) << g.group[i];
                // Both bits are compared at once, and in both directions: the first button must
                // have the two, the others neither. For 110 and 111 that means first and 0. A
                // WS_GROUP on a later button would split the group, and the one on 112 is what
                // ends the group of 110.
                const DWORD first = WS_GROUP | WS_TABSTOP;
                EXPECT_EQ(it->style & first, i == 0 ? first : 0u) << "dialog " << g.dialog << " radio " << g.group[i];
            }
        }
}

TEST_F(FeldlexDialogs, ControlTexts) {
    // The & marks the access key and is part of the compared text, so moving it to another letter
    // fails the case just as a changed word does.
    struct Case {
        WORD dialog, control;
        const char* en;
        const char* nl;  // nullptr: not fixed for the Dutch edition
    };
    const Case cases[] = {
        {1, 105, "&Move", "&Verplaatsen"},
        {1, 106, "&Copy", "&Kopi\xEBren"},
        {1, 107, "&Delete", "Ver&wijderen"},
        {1, 108, "&Edit...", "&Bewerken..."},
        {1, 2, "E&xit", "&Afsluiten"},
        {1, 110, "*&Permanent", "*&Permanent"},
        {1, 111, "&Temporary", "&Tijdelijk"},
        {1, 112, "*Perma&nent", "*Perma&nent"},
        {1, 113, "Temp&orary", "Tij&delijk"},
        {1, 203, "A&bout...", "&Info..."},
        {1, 204, "&Help...", "&Help..."},
        {1, 114, "&Add Fonts...", "&Lettertypen toevoegen..."},
        {1, 202, "&Copy Fonts to New Port...", "Kopieer t&ussen poorten..."},
        {3, 261, "files you want to add", nullptr},
        {4, 40, "Report &errors to:", nullptr},
        {6, 175, "*&Permanent", nullptr},
        {6, 176, "&Temporary", nullptr},
        {6, 177, "&Roman", nullptr},
        {6, 178, "S&wiss", nullptr},
        {6, 179, "&Modern", nullptr},
        {6, 180, "&Script", nullptr},
        {6, 181, "&Decorative", nullptr},
        {6, 182, "D&on't care", nullptr},
        {6, 183, "Changes &apply to all selected fonts", nullptr},
        {6, 184, "Ne&xt", nullptr},
        {7, 183, "Changes &apply to all unknown fonts", nullptr},
        {9, 16, "Download &now", nullptr},
        {9, 32, "Download at &startup", nullptr},
        {9, 237, "&Help", nullptr},
        {11, 237, "&Help", nullptr},
        {16, 5, "Co&ntinue", nullptr},
        {21, 204, "&Help...", nullptr},
    };
    for (const Case& c : cases) {
        // Both templates are held in variables because en and nl point into their items.
        const DialogTemplate en_dialog = dialog(en_, c.dialog), nl_dialog = dialog(nl_, c.dialog);
        const DialogItem* en = item(en_dialog, c.control);
        ASSERT_NE(en, nullptr) << c.dialog << "/" << c.control;
        EXPECT_EQ(en->text.text, c.en) << c.dialog << "/" << c.control;
        // Without a Dutch text only the English one is compared, and the Dutch control is not even
        // looked up.
        if (c.nl) {
            const DialogItem* nl = item(nl_dialog, c.control);
            ASSERT_NE(nl, nullptr);
            EXPECT_EQ(nl->text.text, c.nl) << c.dialog << "/" << c.control;
        }
    }
    // The notices' titles and the About lines the installer's readers know.
    std::map<WORD, std::string> titles = {{10, "Help for download options"}, {11, "First permanent font"},
                                          {12, "Help for permanent fonts"},  {13, "Matching screen fonts installed"},
                                          {14, "Your disk is "},             {15, "Maximum number of fonts loaded"},
                                          {16, "Missing FINSTALL directory file"}, {17, "Unknown download file"},
                                          {18, "Duplicate ID value"}, {19, "Create installer directory file"},
                                          {24, "Maximum number of typeface files"}};
    // The title is the first item of a notice's template, so a control placed before it would
    // break this check. The text is compared in full, down to the trailing space of "Your disk is
    // ".
    for (const auto& [id, title] : titles) EXPECT_EQ(dialog(en_, id).items[0].text.text, title) << id;
    // Gathers the centred texts in template order. The first, second and last are compared; the
    // lines between them are only counted, through the minimum of six.
    std::vector<std::string> about;
    for (const auto& it : dialog(en_, 20).items)
        if (it.class_id == module::CLASS_STATIC && (it.style & 0xF) == SS_CENTER) about.push_back(it.text.text);
    ASSERT_GE(about.size(), 6u);
    EXPECT_EQ(about.front(), "Varnock Font Installer");
    EXPECT_EQ(about[1], "Version 1.1");
    EXPECT_EQ(about.back(), "All Rights Reserved.");
}

// The About patch of the installer looks for "bitmapClassx" in the first 128
// bytes of template 20; the libraries hold no such control, so the patch
// finds nothing and the dialog needs no class of the caller's.
TEST_F(FeldlexDialogs, AboutTemplateHoldsNoClassPlaceholder) {
    for (HINSTANCE h : {en_, nl_}) {
        // The whole template is searched, which includes the 128 bytes the patch looks at. The
        // string carries its length, so zero bytes inside the template do not end the search
        // early.
        const std::string bytes = resource(h, kDialog, 20);
        EXPECT_EQ(bytes.find("bitmapClassx"), std::string::npos);
    }
}

// The Dutch dialog 3 has no port line: the installer's SetDlgItemText(261)
// then addresses no control, which the dialog layer must shrug off.
TEST_F(FeldlexDialogs, DutchAddFontsDialogHasNoPortLine) {
    // The English half shows that 261 is the right id, so the null from the Dutch template means a
    // missing control and not a mistyped number. If the Dutch edition gains the line, the
    // exception for dialog 3 in EveryTemplateHasItsControlsKindsAndFrame has to go too.
    const DialogTemplate en = dialog(en_, 3), nl = dialog(nl_, 3);
    EXPECT_NE(item(en, 261), nullptr);
    EXPECT_EQ(item(nl, 261), nullptr);
}

// The dialogs every installer road opens exist in both editions; template 2
// exists in neither, and a damaged library gives the installer no template at
// all, so its memory message box shows instead.
TEST_F(FeldlexDialogs, MissingTemplatesFailCleanly) {
    for (HINSTANCE h : {en_, nl_}) EXPECT_EQ(FindResource(h, MAKEINTRESOURCE(2), rt(kDialog)), 0);
    const std::string whole = embedded("FELDLEXA.DLL");
    // Planted under the system directory without its last 100 bytes, so the load by bare name
    // below finds the file but cannot accept it.
    plant("C:\\WINDOWS\\SYSTEM\\CUT.DLL", whole.substr(0, whole.size() - 100));
    const HINSTANCE bad = LoadLibrary("cut.dll");
    // Results below 32 are error codes, not handles.
    EXPECT_LT(bad, 32);
    // The error code is passed on as if it were a handle, as a caller that does not check
    // LoadLibrary would do. The lookup must answer 0 and resource_bytes must give nothing.
    EXPECT_EQ(FindResource(bad, MAKEINTRESOURCE(1), rt(kDialog)), 0);
    EXPECT_TRUE(module::resource_bytes(bad, MAKEINTRESOURCE(1), rt(kDialog)).empty());
}

}  // namespace
}  // namespace kit::test
