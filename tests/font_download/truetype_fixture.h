// The fixture of the TrueType download tests: the kit's fonts in the tree, a
// recording sink, and a device ready to download into a roomy budget.
#pragma once

#include "driver/core/pdevice.h"
#include "platform/kernel/memory.h"
#include "tests/driver_core/sink.h"
#include "tests/font_download/download_fixtures.h"
#include "tests/support/windows_test.h"

namespace morvexa::test {

class TrueTypeDownloadTest : public kit::test::WindowsTest {
protected:
    win::TreeOptions tree_options() const override {
        win::TreeOptions o;
        o.fonts = true;
        return o;
    }
    void SetUp() override {
        WindowsTest::SetUp();
        InstallSink();
        pdev = NewDevice();
        PrepareDownloads(pdev, 4000000);
    }
    void TearDown() override {
        if (pdev->text.hTrueTypeFonts) win::GlobalFree(pdev->text.hTrueTypeFonts);
        if (pdev->owned.hGlyphBuffer) win::GlobalFree(pdev->owned.hGlyphBuffer);
        WindowsTest::TearDown();
    }
    PDEVICE* pdev = nullptr;
};

}  // namespace morvexa::test
