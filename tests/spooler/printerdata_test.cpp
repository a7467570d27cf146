// The Windows 95 printer data: one store per tree, read and written by
// printer name and entry, bounded on every read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/spooler/printerdata.h"
#include "tests/support/windows_test.h"

namespace {

using namespace win;

// Exercises the printer data calls on a fresh tree, then the file that holds them. Entries go in
// through DRVSETPRINTERDATA and come back through DRVGETPRINTERDATA or spool::PrinterDataEntry,
// and each needs a printer made by AddPrinter first. The later cases damage PRINTERS.DAT or arm a
// fault before a call, so the order of steps inside a test matters.
class PrinterData : public kit::test::Windows95Test {};

TEST_F(PrinterData, EntriesByNameAndNumber) {
    ASSERT_TRUE(spool::AddPrinter("KT Printer", "KT Model"));
    DWORD type = 0, needed = 0;
    char model[32] = {};
    EXPECT_EQ(DRVGETPRINTERDATA("kt printer", INT_PD_PRINTER_MODEL(), &type, reinterpret_cast<BYTE*>(model),
                                sizeof model, &needed),
              ERROR_SUCCESS);
    EXPECT_STREQ(model, "KT Model");
    // The size counts the terminator: eight characters of "KT Model" and one zero.
    EXPECT_EQ(needed, 9u);
    // The model belongs to AddPrinter: it can be read as an entry but not set through this call.
    EXPECT_EQ(DRVSETPRINTERDATA("KT Printer", INT_PD_PRINTER_MODEL(), REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_ACCESS_DENIED);

    const std::vector<BYTE> record(407, 0x42);
    EXPECT_EQ(DRVSETPRINTERDATA("KT Printer", INT_PD_DEFAULT_DEVMODE(), REG_BINARY, record.data(), 407), 0u);
    EXPECT_EQ(DRVSETPRINTERDATA("KT Printer", "Office", REG_BINARY, record.data(), 10), 0u);
    std::vector<BYTE> small(100, 0xEE);
    // A short buffer still learns the size it needs, so a caller can allocate 407 bytes and ask
    // again.
    EXPECT_EQ(DRVGETPRINTERDATA("KT Printer", INT_PD_DEFAULT_DEVMODE(), &type, small.data(), 100, &needed),
              ERROR_MORE_DATA);
    EXPECT_EQ(needed, 407u);
    EXPECT_EQ(small, std::vector<BYTE>(100, 0xEE)) << "a short buffer gets nothing";
    std::vector<BYTE> back(407);
    EXPECT_EQ(DRVGETPRINTERDATA("KT Printer", INT_PD_DEFAULT_DEVMODE(), &type, back.data(), 407, &needed), 0u);
    EXPECT_EQ(back, record);
    EXPECT_EQ(type, REG_BINARY);
    // Entry names match without regard to case, and the 10 bytes stored under "Office" have left
    // the 407-byte record alone.
    EXPECT_EQ(DRVGETPRINTERDATA("KT Printer", "OFFICE", &type, back.data(), 407, &needed), 0u);
    EXPECT_EQ(needed, 10u);
    EXPECT_EQ(DRVGETPRINTERDATA("KT Printer", "Home", &type, back.data(), 407, &needed), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DRVGETPRINTERDATA("Other", INT_PD_DEFAULT_DEVMODE(), &type, back.data(), 407, &needed),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DRVSETPRINTERDATA("Other", INT_PD_DEFAULT_DEVMODE(), REG_BINARY, record.data(), 407),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(PrinterData, TheStoreSurvivesAndFailsWhole) {
    ASSERT_TRUE(spool::AddPrinter("KT Printer", "KT Model"));
    const std::vector<BYTE> a(50, 1), b(50, 2);
    ASSERT_EQ(DRVSETPRINTERDATA("KT Printer", "E", REG_BINARY, a.data(), 50), 0u);
    const std::string stored = read_file("C:\\WINDOWS\\PRINTERS.DAT");
    files::file_faults().write.fail_nth(1);
    // The same bytes again are nothing to write: the failing write is not even tried.
    EXPECT_EQ(DRVSETPRINTERDATA("KT Printer", "E", REG_BINARY, a.data(), 50), 0u);
    // The armed fault is still waiting here because the call above used no write. The refused
    // change must leave both the file and the value read back at the old bytes.
    EXPECT_EQ(DRVSETPRINTERDATA("KT Printer", "E", REG_BINARY, b.data(), 50), ERROR_WRITE_FAULT);
    EXPECT_EQ(read_file("C:\\WINDOWS\\PRINTERS.DAT"), stored);
    EXPECT_EQ(spool::PrinterDataEntry("KT Printer", "E"), a);

    // Every cut of the file reads as an empty store, never past its end.
    for (std::size_t n = 0; n < stored.size(); ++n) {
        plant("C:\\WINDOWS\\PRINTERS.DAT", stored.substr(0, n));
        EXPECT_FALSE(spool::PrinterDataEntry("KT Printer", "E")) << n;
    }
    std::string huge = stored;
    // The entry's 50 data bytes end the file, so the byte 51 from the end is the last, highest
    // byte of its little-endian size.
    huge[huge.size() - 51] = '\x7F';  // the entry's size claims far more bytes than follow
    plant("C:\\WINDOWS\\PRINTERS.DAT", huge);
    EXPECT_FALSE(spool::PrinterDataEntry("KT Printer", "E"));

    spool::FailGetPrinterData(ERROR_NOT_ENOUGH_MEMORY);
    DWORD needed = 0;
    EXPECT_EQ(DRVGETPRINTERDATA("KT Printer", "E", nullptr, nullptr, 0, &needed), ERROR_NOT_ENOUGH_MEMORY);
}

// Runs on the plain WindowsTest tree, where no printer can be added and the read call reports
// itself as not implemented.
class PrinterData31 : public kit::test::WindowsTest {};

TEST_F(PrinterData31, TheCallsAreNotThere) {
    EXPECT_FALSE(spool::AddPrinter("KT Printer", "KT Model"));
    DWORD needed = 0;
    EXPECT_EQ(DRVGETPRINTERDATA("KT Printer", INT_PD_DEFAULT_DEVMODE(), nullptr, nullptr, 0, &needed),
              ERROR_CALL_NOT_IMPLEMENTED);
}

}  // namespace
