// The Windows 95 spooler's configuration calls: what each one answers, the
// packing of the enumerations into the caller's block, the WIN.INI lines of
// a printer and the state that outlives a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/profile.h"
#include "platform/kernel/reset.h"
#include "platform/kernel/tree.h"
#include "platform/spooler/printerdata.h"
#include "platform/winspool/winspool.h"
#include "tests/support/windows_test.h"

namespace {

using namespace win;

// The Win32 structures declare their string fields as LPSTR, so the cast lets literals go in. The
// memory stays read-only, and a write through such a field would be undefined behaviour.
LPSTR S(const char* s) { return const_cast<LPSTR>(s); }

class WinspoolTest : public kit::test::Windows95Test {
protected:
    void SetUp() override {
        Windows95Test::SetUp();
        // AddPrinterDriver, AddMonitor and AddPrintProcessor fail with error 2 when a named file
        // is missing, so the files that the succeeding cases name are planted before each test.
        // NONE.DLL is left out on purpose, for the failing rows.
        for (const char* f : {"MORVEXA.DRV", "VKMON.DLL", "VKPROC.DLL"}) plant(std::string("C:\\WINDOWS\\SYSTEM\\") + f, "x");
    }
    // The structure holds pointers, not copies, so the name passed in must outlive it; the tests
    // pass literals.
    static DRIVER_INFO_3 Driver(const char* name = "Varnock KT-9050K series") {
        DRIVER_INFO_3 d{};
        d.cVersion = 0x400;
        d.pName = S(name);
        d.pEnvironment = S("Windows 4.0");
        d.pDriverPath = d.pDataFile = d.pConfigFile = S("MORVEXA.DRV");
        d.pHelpFile = S("MORVEXA.HLP");
        // A list of strings, each closed by a null, with one more null ending the list. The last
        // \0 written here closes DEMO.PRN, and the literal's own terminator ends the list: 13 + 19
        // + 9 + 1 = 42 bytes.
        d.pDependentFiles = S("TINTAROL.EXE\0Color\\VKCL30DP.ICM\0DEMO.PRN\0");
        d.pMonitorName = S("VK Monitor");
        d.pDefaultDataType = S("RAW");
        return d;
    }
    // Fields not set here stay null. The share name, comment, location, separator file and
    // parameters come back from a level 2 enumeration as empty strings that still take one byte
    // each.
    static PRINTER_INFO_2 Printer(const char* name, const char* driver = "Varnock KT-9050K series") {
        PRINTER_INFO_2 p{};
        p.pPrinterName = S(name);
        p.pPortName = S("LPT1:");
        p.pDriverName = S(driver);
        p.pPrintProcessor = S("WinPrint");
        p.pDatatype = S("RAW");
        // The default attribute is what makes AddPrinter rewrite the device line of WIN.INI. The
        // local attribute is not set here, yet the enumeration reports it, so the spooler adds it.
        p.Attributes = PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_ENABLE_BIDI;
        p.Priority = p.DefaultPriority = 1;
        return p;
    }
    // Returns 0 when the spooler refuses the printer; otherwise the caller owns the handle and has
    // to close it. The driver must have been added first, or the call fails with 1797.
    static HPRINTER Add(const char* name) {
        const PRINTER_INFO_2 p = Printer(name);
        return AddPrinter(nullptr, 2, reinterpret_cast<const BYTE*>(&p));
    }
    // A failed ASSERT_EQ returns from this helper only, so the calling test would run on and fail
    // again at its first printer.
    static void AddDriver() {
        const DRIVER_INFO_3 d = Driver();
        ASSERT_EQ(AddPrinterDriver(nullptr, 3, reinterpret_cast<const BYTE*>(&d)), 1);
    }
};

// The rows share one spooler state and run in table order, so a row may depend on those before it.
// For example, "driver in use" needs the printer added earlier, and the last row succeeds only
// because that printer has been deleted by then.
TEST_F(WinspoolTest, EachCallAnswersWithItsCodes) {
    MONITOR_INFO_2 m{S("VK Monitor"), S("Windows 4.0"), S("VKMON.DLL")};
    MONITOR_INFO_2 missing{S("Other"), S("Windows 4.0"), S("NONE.DLL")};
    MONITOR_INFO_2 nt{S("NT"), S("Windows NT x86"), S("VKMON.DLL")};
    auto mon = [](const MONITOR_INFO_2& i) { return AddMonitor(nullptr, 2, reinterpret_cast<const BYTE*>(&i)); };
    // Only the configuration file is missing, and the name is new, so error 2 comes from checking
    // that one file. It also shows that the driver path being present is not enough.
    DRIVER_INFO_3 no_file = Driver("Other");
    no_file.pConfigFile = S("NONE.DLL");
    auto drv = [](const DRIVER_INFO_3& i) { return AddPrinterDriver(nullptr, 3, reinterpret_cast<const BYTE*>(&i)); };
    struct Case {
        const char* what;
        std::function<INT32()> call;
        INT32 result;
        DWORD error;
    };
    // The error column counts only for rows whose result is 0. Several rows repeat a name in
    // another letter case, such as "vk proc" after "VK Proc", to show that names are matched
    // without regard to case.
    const Case cases[] = {
        {"processor", [] { return AddPrintProcessor(nullptr, "Windows 4.0", "VKPROC.DLL", "VK Proc"); }, 1, 0},
        {"processor again", [] { return AddPrintProcessor(nullptr, nullptr, "VKPROC.DLL", "vk proc"); }, 0, 3005},
        {"processor file missing", [] { return AddPrintProcessor(nullptr, nullptr, "NONE.DLL", "P2"); }, 0, 2},
        {"processor environment", [] { return AddPrintProcessor(nullptr, "Windows NT x86", "VKPROC.DLL", "P3"); }, 0, 1805},
        {"monitor", [&] { return mon(m); }, 1, 0},
        {"monitor again", [&] { return mon(m); }, 0, 3006},
        {"monitor file missing", [&] { return mon(missing); }, 0, 2},
        {"monitor environment", [&] { return mon(nt); }, 0, 1805},
        {"driver", [&] { return drv(Driver()); }, 1, 0},
        {"driver replaced", [&] { return drv(Driver()); }, 1, 0},
        {"driver file missing", [&] { return drv(no_file); }, 0, 2},
        {"printer", [] { HPRINTER h = Add("Varnock KT-9050K series"); return h ? ClosePrinter(h) : 0; }, 1, 0},
        {"printer name taken", [] { return static_cast<INT32>(Add("VARNOCK KT-9050K SERIES")); }, 0, 1802},
        {"printer unknown driver", [] {
             // The printer name is free, so the refusal can only concern the driver name.
             const PRINTER_INFO_2 p = Printer("P", "No Such Driver");
             return static_cast<INT32>(AddPrinter(nullptr, 2, reinterpret_cast<const BYTE*>(&p)));
         }, 0, 1797},
        {"open unknown", [] { HPRINTER h = 0; return OpenPrinter("Nobody", &h, nullptr); }, 0, 1801},
        {"driver in use", [] { return DeletePrinterDriver(nullptr, nullptr, "Varnock KT-9050K series"); }, 0, 3001},
        {"monitor unknown", [] { return DeleteMonitor(nullptr, nullptr, "Nobody"); }, 0, 3000},
        {"monitor deleted", [] { return DeleteMonitor(nullptr, nullptr, "vk monitor"); }, 1, 0},
        {"printer deleted", [] {
             HPRINTER h = 0;
             if (!OpenPrinter("Varnock KT-9050K series", &h, nullptr)) return 0;
             // The result is kept before the handle is closed, because deleting the printer does
             // not replace ClosePrinter. A failed open returns 0 and so fails the row.
             const INT32 r = DeletePrinter(h);
             ClosePrinter(h);
             return r;
         }, 1, 0},
        {"driver deleted once unused", [] { return DeletePrinterDriver(nullptr, nullptr, "Varnock KT-9050K series"); }, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the error left by the previous row, which could otherwise satisfy the check below
        // for a call that set none.
        SetLastError(0);
        EXPECT_EQ(c.call(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // Every call is logged with its fields.
    const auto& log = winspool::call_log();
    ASSERT_FALSE(log.empty());
    // Index 8 is the first driver row: four processor and four monitor calls come before it, and
    // the refused ones are logged too. A row inserted ahead of it shifts this index. The version
    // 0x400 is logged in decimal as 1024.
    EXPECT_EQ(log[8],
              "AddPrinterDriver(3) pName=(null) cVersion=1024 pDriverName=Varnock KT-9050K series "
              "pEnvironment=Windows 4.0 pDriverPath=MORVEXA.DRV pDataFile=MORVEXA.DRV pConfigFile=MORVEXA.DRV "
              "pHelpFile=MORVEXA.HLP pDependentFiles=[TINTAROL.EXE|Color\\VKCL30DP.ICM|DEMO.PRN] "
              "pMonitorName=VK Monitor pDefaultDataType=RAW -> 1");
    // The file exists and the name "New" is unused, so the call would otherwise succeed; the 0 and
    // the error 5 come from the injected failure.
    winspool::fail_next("AddPrintProcessor", 5);
    EXPECT_EQ(AddPrintProcessor(nullptr, nullptr, "VKPROC.DLL", "New"), 0);
    EXPECT_EQ(GetLastError(), 5u);
}

TEST_F(WinspoolTest, EnumerationsPackIntoTheCallersBlockOrSayHowMuchTheyNeed) {
    AddDriver();
    for (const char* n : {"First", "Second printer"}) {
        HPRINTER h = Add(n);
        ASSERT_NE(h, 0);
        ClosePrinter(h);
    }
    struct Case {
        DWORD level;
        DWORD record;
        std::vector<std::string> strings;  // every string of both records
    };
    const Case cases[] = {
        {5, sizeof(PRINTER_INFO_5), {"First", "LPT1:", "Second printer", "LPT1:"}},
        {2, sizeof(PRINTER_INFO_2),
         {"First", "", "LPT1:", "Varnock KT-9050K series", "", "", "", "WinPrint", "RAW", "", "Second printer", "",
          "LPT1:", "Varnock KT-9050K series", "", "", "", "WinPrint", "RAW", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // The exact size is both fixed records plus each string with its terminator. At level 5
        // the strings take 6 + 6 + 15 + 6 = 33 bytes, at level 2 they take 117.
        DWORD want = 2 * c.record;
        for (const auto& s : c.strings) want += static_cast<DWORD>(s.size() + 1);
        // The 7 is a marker: reading 0 afterwards proves that the failing call wrote the count.
        DWORD needed = 0, returned = 7;
        EXPECT_EQ(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, c.level, nullptr, 0, &needed, &returned), 0);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(needed, want);
        EXPECT_EQ(returned, 0u);
        // One byte short, then exactly the size: the block is filled to its last byte.
        std::vector<BYTE> block(want + 16, 0xEE);
        EXPECT_EQ(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, c.level, block.data(), want - 1, &needed, &returned), 0);
        // The first byte still has its fill value, so a block that is one byte short receives no
        // partial record.
        EXPECT_EQ(block[0], 0xEE);
        ASSERT_EQ(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, c.level, block.data(), want, &needed, &returned), 1);
        EXPECT_EQ(returned, 2u);
        EXPECT_EQ(block[want], 0xEE);  // nothing written past the given size
        // Strings must lie after the two records and before the end of the given size. The
        // pointers refer to the caller's block, so the copied records below are usable only while
        // that block lives.
        auto inside = [&](const char* p) {
            return reinterpret_cast<const BYTE*>(p) >= block.data() + 2 * c.record &&
                   reinterpret_cast<const BYTE*>(p) < block.data() + want;
        };
        if (c.level == 5) {
            PRINTER_INFO_5 r[2];
            std::memcpy(r, block.data(), sizeof r);
            EXPECT_STREQ(r[0].pPrinterName, "First");
            EXPECT_STREQ(r[1].pPrinterName, "Second printer");
            EXPECT_TRUE(inside(r[1].pPortName));
            EXPECT_EQ(r[0].Attributes, PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_LOCAL);
            // The timeouts are in milliseconds here, while the PrinterPorts line of WIN.INI holds
            // the same values in seconds, as 15 and 45.
            EXPECT_EQ(r[0].DeviceNotSelectedTimeout, 15000u);
            EXPECT_EQ(r[0].TransmissionRetryTimeout, 45000u);
        } else {
            PRINTER_INFO_2 r[2];
            std::memcpy(r, block.data(), sizeof r);
            EXPECT_STREQ(r[1].pDriverName, "Varnock KT-9050K series");
            EXPECT_STREQ(r[1].pPrintProcessor, "WinPrint");
            EXPECT_TRUE(inside(r[0].pDatatype));
            EXPECT_EQ(r[0].Priority, 1u);
        }
    }

    // The drivers at level 1 and 3, and one printer's driver.
    DWORD needed = 0, returned = 0;
    // This call only asks for the size, so its failure is expected and its result is not checked.
    EnumPrinterDrivers(nullptr, nullptr, 3, nullptr, 0, &needed, &returned);
    std::vector<BYTE> block(needed);
    ASSERT_EQ(EnumPrinterDrivers(nullptr, "Windows 4.0", 3, block.data(), needed, &needed, &returned), 1);
    DRIVER_INFO_3 d;
    std::memcpy(&d, block.data(), sizeof d);
    EXPECT_EQ(d.cVersion, 0x400u);
    // The explicit length of 42 makes the comparison run past the embedded nulls, up to and
    // including the one that ends the list.
    EXPECT_EQ(std::string(d.pDependentFiles, 42), std::string("TINTAROL.EXE\0Color\\VKCL30DP.ICM\0DEMO.PRN\0\0", 42));
    // The refused call gets the same size variable that is compared with GetPrinterDriver's answer
    // below, so it has to leave the value there intact.
    EXPECT_EQ(EnumPrinterDrivers(nullptr, "Windows NT x86", 1, block.data(), needed, &needed, &returned), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
    HPRINTER h = 0;
    ASSERT_EQ(OpenPrinter("second PRINTER", &h, nullptr), 1);
    DWORD small = 0;
    EXPECT_EQ(GetPrinterDriver(h, nullptr, 3, block.data(), 10, &small), 0);
    // Just one driver is installed, so one printer's driver needs as many bytes as the whole
    // enumeration.
    EXPECT_EQ(small, needed);
    EXPECT_EQ(GetPrinterDriver(h, nullptr, 3, block.data(), needed, &small), 1);
    ClosePrinter(h);
}

TEST_F(WinspoolTest, PrinterKeepsItsWinIniLinesAndPrinterDataInStep) {
    // Another printer starts out as the default, so the test can tell the lines that AddPrinter
    // and DeletePrinter change from those they must leave alone.
    plant("C:\\WINDOWS\\WIN.INI", "[windows]\r\ndevice=Old,OLD,LPT2:\r\n[devices]\r\nOld=OLD,LPT2:\r\n");
    AddDriver();
    HPRINTER h = Add("Varnock KT-9050K series");
    ASSERT_NE(h, 0);
    char buf[128];
    GetProfileString("devices", "Varnock KT-9050K series", "", buf, sizeof buf);
    // The driver part is the driver file's name without its extension.
    EXPECT_STREQ(buf, "MORVEXA,LPT1:");
    GetProfileString("PrinterPorts", "Varnock KT-9050K series", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "MORVEXA,LPT1:,15,45");
    GetProfileString("windows", "device", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "Varnock KT-9050K series,MORVEXA,LPT1:");
    const auto model = spool::PrinterDataEntry("Varnock KT-9050K series", INT_PD_PRINTER_MODEL());
    ASSERT_TRUE(model.has_value());
    // Going through c_str() cuts the stored bytes at the first null, so a terminator kept in the
    // data does not spoil the comparison.
    EXPECT_EQ(std::string(model->begin(), model->end()).c_str(), std::string("Varnock KT-9050K series"));

    // Windows restarted: the printer is still there.
    ClosePrinter(h);
    // The root is taken before the reset so that the new tree is built over the same directory,
    // where the state that survives must be found.
    const auto host = root();
    reset_layer();
    TreeOptions o;
    o.flavour = WindowsFlavour::Win95;
    ASSERT_TRUE(tree::create(host, o));
    ASSERT_EQ(OpenPrinter("Varnock KT-9050K series", &h, nullptr), 1);
    EXPECT_EQ(DeletePrinter(h), 1);
    ClosePrinter(h);
    // The fallback "gone" comes back only when the key is absent; a line left with an empty value
    // would give an empty string and fail.
    GetProfileString("devices", "Varnock KT-9050K series", "gone", buf, sizeof buf);
    EXPECT_STREQ(buf, "gone");
    // Deleting the default printer removes the device line and does not bring back the earlier
    // default, although that printer's own line is still present.
    GetProfileString("windows", "device", "gone", buf, sizeof buf);
    EXPECT_STREQ(buf, "gone");
    GetProfileString("devices", "Old", "", buf, sizeof buf);
    EXPECT_STREQ(buf, "OLD,LPT2:");
    EXPECT_FALSE(spool::PrinterDataEntry("Varnock KT-9050K series", INT_PD_PRINTER_MODEL()).has_value());
}

}  // namespace
