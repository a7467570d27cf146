// ZANDRIS's in-memory templates in their 16-bit form, checked against an
// independent writer, and the routines of the 16-bit build that carry logic.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/installer16/direct.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/tree.h"
#include "platform/module/embedded.h"
#include "platform/module/module.h"
#include "platform/module/standins.h"
#include "platform/user/layer.h"
#include "tools/szdd/szdd.h"
#include "tests/support/windows_test.h"

namespace {

namespace zs = installer::zandris;

// A second, independent writer of the Win16 template form: DWORD style, BYTE
// item count, four WORDs, menu, class and caption as ANSI strings, the font;
// items of four WORDs, the id, a DWORD style, a class byte, the text and a
// byte of extra bytes.
struct Writer16 {
    // Fields land here back to back with no padding, so the calls must come in exactly the order
    // of the form; one missed byte shifts everything after it.
    std::vector<std::uint8_t> b;
    void byte(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    // Writes a 16-bit value low byte first and drops the higher bits: 180 goes out as B4 00.
    void w(unsigned v) {
        byte(v & 0xFF);
        byte((v >> 8) & 0xFF);
    }
    void d(unsigned long v) {
        w(static_cast<unsigned>(v & 0xFFFF));
        w(static_cast<unsigned>(v >> 16));
    }
    void s(const std::string& t) {
        for (char c : t) byte(static_cast<unsigned char>(c));
        byte(0);
    }
    // Coordinates are masked to 16 bits, so a negative one would go out in two's complement. The
    // class is a one-byte code, 0x80 for a button or 0x82 for a static, and the closing zero says
    // that no extra bytes follow.
    void item(int x, int y, int cx, int cy, unsigned id, unsigned long style, unsigned cls, const std::string& text) {
        for (int v : {x, y, cx, cy}) w(static_cast<unsigned>(v) & 0xFFFF);
        w(id);
        d(0x50000000ul | style);  // WS_CHILD | WS_VISIBLE
        byte(cls);
        s(text);
        byte(0);
    }
};

using Zandris16Test = installer16test::ZandrisDirect;

TEST_F(Zandris16Test, LanguageTemplateIsByteExactInTheSixteenBitForm) {
    // Three lines: the same vertical figures as the 32-bit form; 180 wide,
    // statics 160 wide, 10 point, the button texts written in.
    Writer16 e;
    e.d(0x80000000ul | 0x80 | 0x00C00000ul | 0x04 | 0x10000000ul | 0x40);
    // Two buttons, then one static and one radio button for each line: 2 + 2 * 3 = 8. The count
    // must agree with the item() calls below.
    e.byte(2 + 2 * 3);
    for (int v : {0, 0, 180, 117}) e.w(static_cast<unsigned>(v));
    e.byte(0);  // menu
    e.byte(0);  // class
    e.s("");    // caption (set when the dialog opens)
    e.w(10);
    e.s("MS Sans Serif");
    e.item(30, 97, 50, 14, 1, 0x0001 | 0x00010000ul, 0x80, "OK");
    e.item(90, 97, 50, 14, 2, 0x00010000ul, 0x80, "Cancel");
    const int radio_y[] = {42, 56, 70};
    // Each line puts its static before its radio button, and the byte comparison depends on that
    // order. For k = 1 they are id 4 at y = 17 and id 21 at y = 56: statics step by 10, radio
    // buttons by 14.
    for (int k = 0; k < 3; ++k) {
        e.item(17, 7 + 10 * k, 160, 8, static_cast<unsigned>(3 + k), 0, 0x82, "");
        e.item(50, radio_y[k], 50, 10, static_cast<unsigned>(20 + k), 0x0009, 0x80, "");
    }
    EXPECT_EQ(zs::TemplateBytes(zs::LanguageDialogTemplate(3, 0)), e.b);
    // In German the buttons carry the German texts.
    const auto german = win::module::parse_dialog(zs::TemplateBytes(zs::LanguageDialogTemplate(3, 2)));
    ASSERT_TRUE(german.has_value());
    EXPECT_EQ(german->items[1].text, win::module::NameOrOrdinal::of(std::string("Abbrechen")));
}

TEST_F(Zandris16Test, RestartTemplateIsByteExactInTheSixteenBitForm) {
    Writer16 e;
    e.d(0x80000000ul | 0x10000000ul | 0x00C00000ul | 0x00080000ul | 0x80 | 0x04 | 0x40);
    e.byte(3);
    for (int v : {0, 0, 230, 100}) e.w(static_cast<unsigned>(v));
    e.byte(0);
    e.byte(0);
    e.s("Varnock Driver Installation");
    e.w(10);
    e.s("MS Sans Serif");
    e.item(10, 60, 100, 14, 1020, 0x0001 | 0x00010000ul, 0x80, "&Restart Windows");
    e.item(120, 60, 100, 14, 1021, 0x00010000ul, 0x80, "Return to current &Windows");
    e.item(25, 20, 190, 26, 145, 0, 0x82, "You must restart Windows so that the installed programs can take effect !!");
    EXPECT_EQ(zs::TemplateBytes(zs::RestartDialogTemplate()), e.b);
}

TEST(Zandris16, VersionCheckDateIsBuiltFromTheDosDateAndTime) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* text;
    };
    // The DOS date holds no weekday, so the routine has to work it out; the cases include the
    // first DOS day and a leap day. The day is not padded, and two blanks stand before the time.
    const Case cases[] = {
        {1995, 12, 31, 0, 50, 2, "Sun Dec 31  00:50:02 1995"},
        {1980, 1, 1, 23, 59, 58, "Tue Jan 1  23:59:58 1980"},
        {2000, 2, 29, 12, 0, 0, "Tue Feb 29  12:00:00 2000"},
        {2026, 3, 1, 9, 5, 4, "Sun Mar 1  09:05:04 2026"},
    };
    for (const auto& c : cases) {
        // Years count from 1980 in the top seven bits, then come four bits for the month and five
        // for the day: 1995-12-31 gives 15 << 9 | 12 << 5 | 31 = 0x1F9F.
        const auto date = static_cast<win::WORD>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
        // Seconds are stored halved, so 58 is kept as 29. A new case with an odd second would come
        // back one lower and fail.
        const auto time = static_cast<win::WORD>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
        EXPECT_EQ(zs::DosDateTimeText(date, time), c.text);
    }
    EXPECT_EQ(zs::DosDateTimeText(0, 0), "");  // month 0: no date
}

// The routines of the 16-bit build that no step calls, once each.
TEST_F(Zandris16Test, RoutinesBesideTheSteps) {
    auto& s = zs::I();
    EXPECT_EQ(zs::FontResourceName("C:\\VKFONTS\\DJVSANS.TTF"), "C:\\WINDOWS\\SYSTEM\\DJVSANS.FOT");
    EXPECT_EQ(zs::FontResourceName("C:\\X\\ABC"), "");

    struct PathCase {
        char digit;
        const char* path;
    };
    // The digit picks a base directory from the record that SetUp filled: 1 source_path, 2
    // font_path, 3 system_dir, 4 the sample directory below font_path. Digit 5 gives an empty
    // path.
    for (const PathCase c : {PathCase{'1', "A:\\DEMO.PRN"}, PathCase{'2', "C:\\VKFONTS\\DEMO.PRN"},
                             PathCase{'3', "C:\\WINDOWS\\SYSTEM\\DEMO.PRN"}, PathCase{'4', "C:\\VKFONTS\\sample\\DEMO.PRN"},
                             PathCase{'5', ""}})
        EXPECT_EQ(zs::DemoFilePath(c.digit, "DEMO.PRN"), c.path) << c.digit;

    EXPECT_EQ(zs::FindText("device=bi-di.386", "bi-di"), 7);
    EXPECT_EQ(zs::FindText("device=bi-di.386", "vxd"), -1);
    // Here 1 means equal, the reverse of strcmp. The names share "MORVEXA.D", nine characters, so
    // they match over 8 and differ at the tenth.
    EXPECT_EQ(zs::CompareChars("MORVEXA.DRV", "MORVEXA.DLL", 8), 1);
    EXPECT_EQ(zs::CompareChars("MORVEXA.DRV", "MORVEXA.DLL", 10), 0);
    EXPECT_EQ(zs::CompareChars("AB", "AB", 9), 1);  // both end before n
    EXPECT_TRUE(zs::EndsInDollar("TEMP$$$$.$$$"));
    EXPECT_FALSE(zs::EndsInDollar("TEMP.TMP"));
    EXPECT_FALSE(zs::EndsInDollar(""));
    map_drive('A', true);
    EXPECT_TRUE(zs::IsRemovableDrive('a'));
    EXPECT_FALSE(zs::IsRemovableDrive('C'));
    EXPECT_FALSE(zs::IsRemovableDrive('Q'));  // no such drive

    char small[6];
    zs::FarStringCopy(small, "SYSTEM.INI", sizeof small);
    EXPECT_STREQ(small, "SYSTE");
    EXPECT_EQ(zs::WithoutTrailingBackslash("C:\\WINDOWS\\"), "C:\\WINDOWS");
    // A root keeps its backslash, since C: alone would mean the current directory of that drive;
    // JoinPath in turn adds no second one after a root.
    EXPECT_EQ(zs::WithoutTrailingBackslash("C:\\"), "C:\\");
    EXPECT_EQ(zs::JoinPath("C:\\", "WIN.INI"), "C:\\WIN.INI");
    EXPECT_EQ(zs::JoinPath("C:\\WINDOWS", "WIN.INI"), "C:\\WINDOWS\\WIN.INI");

    // The printer lines take [windows]' timeouts.
    plant("C:\\WINDOWS\\WIN.INI", "[windows]\r\nDeviceNotSelectedTimeout=20\r\n");
    // Only the first timeout is planted, so the 20 in the expected line is read from WIN.INI and
    // the 45 is a default.
    zs::WriteDevicesLines("Varnock KT-9050K", "MORVEXA");
    char value[128];
    win::GetProfileString("devices", "Varnock KT-9050K", "", value, sizeof value);
    EXPECT_STREQ(value, "MORVEXA,LPT1:,FILE:");
    win::GetProfileString("PrinterPorts", "Varnock KT-9050K", "", value, sizeof value);
    EXPECT_STREQ(value, "MORVEXA,LPT1:,20,45,FILE:,20,45");

    // The allocation halves after each refusal and says so each time.
    win::memory_faults().fail_at_least = 10000;
    win::DWORD size = 0;
    win::HGLOBAL block = 0;
    // The call runs as a script step because its message boxes are answered by the steps after it.
    // Two refusals and a final size of 7680 mean requests of 30720, 15360 and 7680, the last being
    // the first one below the limit of 10000.
    win::user::ScriptCall("alloc", [&] { block = zs::AllocHalving(size); });
    win::user::ExpectBox(win::user::Match::Exact("Retry Alloc!!"), win::user::Match::Exact("Information"), win::IDOK);
    win::user::ExpectBox(win::user::Match::Exact("Retry Alloc!!"), win::user::Match::Exact("Information"), win::IDOK);
    win::user::RunScript();
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_NE(block, 0);
    EXPECT_EQ(size, 7680u);
    zs::FreeHalving(block);
    win::memory_faults().clear();
    (void)s;
}

TEST_F(Zandris16Test, BlockCopyReportsEachPieceAndStopsOnTheAbortFlag) {
    std::string bytes;
    // 1300 bytes make two full pieces of 512 and a last one of 276, so both a full and a short
    // piece are covered.
    for (int i = 0; i < 1300; ++i) bytes += static_cast<char>('A' + i % 26);
    // The 'N' is the character that the underscore replaces in the packed name, DATA.BI_ for
    // DATA.BIN.
    const auto packed = kit::szdd::compress(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 'N');
    plant("C:\\KIT\\DATA.BI_", std::string(packed.begin(), packed.end()));
    struct Progress {
        std::vector<long> seen;
        bool abort = false;
        long abort_after = 0;
    } p;
    // The lambda captures nothing, so it can pass as a plain callback; its state arrives through
    // c. The number n is the running total, not the piece size, and abort_after = 0 leaves the
    // flag alone.
    auto report = [](void* c, long n) {
        auto* q = static_cast<Progress*>(c);
        q->seen.push_back(n);
        if (q->abort_after != 0 && n >= q->abort_after) q->abort = true;
    };
    EXPECT_EQ(zs::CopyCompressedBlocks("C:\\KIT\\DATA.BI_", "C:\\KIT\\DATA.BIN", report, &p, &p.abort), 1300);
    EXPECT_EQ(p.seen, (std::vector<long>{512, 1024, 1300}));
    EXPECT_EQ(read_file("C:\\KIT\\DATA.BIN"), bytes);

    // The flag set after the first piece: no half file stays.
    p = Progress{};
    p.abort_after = 512;
    // The report at 512 raises the flag through p.abort, and the copy sees it before a second
    // piece is reported and returns -5.
    EXPECT_EQ(zs::CopyCompressedBlocks("C:\\KIT\\DATA.BI_", "C:\\KIT\\HALF.BIN", report, &p, &p.abort), -5);
    EXPECT_EQ(p.seen, std::vector<long>{512});
    EXPECT_FALSE(file_exists("C:\\KIT\\HALF.BIN"));
    EXPECT_EQ(zs::CopyCompressedBlocks("C:\\KIT\\NONE.BI_", "C:\\KIT\\NONE.BIN", nullptr, nullptr, nullptr), -1);
}

// [RegistIni]: each line's key=value at the top of its section, from a
// numbered backup, with [DeleteIni]'s rule for the file named.
TEST_F(Zandris16Test, RegistIniAddsAtTheTopAndRefusesOtherFiles) {
    auto& s = zs::I();
    // The pass records the name of its backup in this file, so it must be set before the call.
    s.private_ini = "C:\\WINDOWS\\VKINST.INI";
    plant("C:\\WINDOWS\\WIN.INI", "[Varnock]\r\nold=1\r\n[other]\r\nx=2\r\n");
    plant("C:\\WINDOWS\\INST.TXT",
          "[RegistIni]\r\nline=21:WIN.INI,Varnock,Mode,Fast\r\nline=21:..\\AUTOEXEC.BAT,x,y,z\r\n"
          "line=21:WIN.INI,\"a]b\",k,v\r\n");
    s.inf_text = setupinf::LoadInfFile("C:\\WINDOWS\\INST.TXT");
    ASSERT_NE(s.inf_text, nullptr);
    int result = -1;
    win::user::ScriptCall("pass", [&] { result = zs::RegistIniPass(0); });
    // Two boxes for two refused lines: one names its file through a parent directory, the other
    // has a ] in its section name. The first line is still applied and the pass still returns 1.
    win::user::ExpectBox(win::user::Match::Glob("*strings = RegistIni"), win::user::Match::Any(),
                         win::IDOK);
    win::user::ExpectBox(win::user::Match::Glob("*strings = RegistIni"), win::user::Match::Any(),
                         win::IDOK);
    win::user::RunScript();
    EXPECT_EQ(win::user::ScriptStepsLeft(), 0u);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file("C:\\WINDOWS\\WIN.INI"), "[Varnock]\r\nMode=Fast\r\nold=1\r\n[other]\r\nx=2\r\n");
    EXPECT_EQ(read_file("C:\\WINDOWS\\WIN.B00"), "[Varnock]\r\nold=1\r\n[other]\r\nx=2\r\n");
    char backup[64] = {};
    win::GetPrivateProfileString("Install", "BFileWinIni", "", backup, sizeof backup, s.private_ini.c_str());
    EXPECT_STREQ(backup, "C:\\WINDOWS\\WIN.B00");
    // SetUp replaces the record without freeing anything, so the text must be released here.
    setupinf::FreeInfText(s.inf_text);
    s.inf_text = nullptr;
}

}  // namespace
