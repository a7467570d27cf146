// A device on a fresh HP-GL/2 page whose stream bytes the test reads back,
// and helpers that show HP-GL/2 as readable lines (through the printer-data
// reader, so PE points appear decoded).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/pdevice.h"
#include "driver/graphics/hpgl.h"
#include "host/reader/job.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {

class HpglTest : public kit::test::WindowsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A device of the given colour word (1 mono, 2 colour) and resolution,
    // Letter paper, the page header sent and the page state reset.
    PDEVICE* Device(int colour = 1, int resolution = 300);
    // Every byte sent since the last call.
    std::string Take();
    PDEVICE dev_{};
};

// The bytes as one line per command: HP-GL/2 as "MN p,p" (PE as its points:
// "PE =<10,20 5,-3"), PCL as printable text.
std::vector<std::string> Lines(const std::string& bytes);
// The same joined by blanks.
std::string Text(const std::string& bytes);

// A whole job of the device's page: reset, the page set-up, `body`, form feed.
std::string PageJob(PDEVICE* pdev, const std::string& body);
reader::Page ReadPage(const std::string& job);

}  // namespace morvexa::test
