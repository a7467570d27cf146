// Small dialogs built in memory for the tests, a modal run on the host task
// with the scripted user, and a log of what the dialog procedure saw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/layer.h"
#include "platform/kernel/memory.h"
#include "platform/module/templates.h"
#include "platform/user/layer.h"
#include "tests/support/windows_test.h"

namespace dlgtest {

using namespace win;

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

inline std::string cmd(UINT16 id, UINT16 code) { return "cmd " + std::to_string(id) + "/" + std::to_string(code); }

// A template item.
inline module::DialogItem item(BYTE cls, WORD id, DWORD style, INT16 x, INT16 y, INT16 cx, INT16 cy, std::string text = {}) {
    module::DialogItem it;
    it.class_id = cls;
    it.id = id;
    it.style = style | WS_CHILD | WS_VISIBLE;
    it.x = x, it.y = y, it.cx = cx, it.cy = cy;
    it.text = module::NameOrOrdinal::of(std::move(text));
    return it;
}

inline module::DialogTemplate dialog(std::vector<module::DialogItem> items, std::string caption = "Test") {
    module::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.x = 10, t.y = 10, t.cx = 200, t.cy = 120;
    t.caption = module::NameOrOrdinal::of(std::move(caption));
    t.point_size = 8;
    t.face = "Helv";
    t.items = std::move(items);
    return t;
}

// The template's bytes in a global block, as programs that build templates hand them over.
inline HGLOBAL block_of(const std::vector<BYTE>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

inline HGLOBAL block_of(const module::DialogTemplate& t) {
    auto bytes = module::build_dialog(t);
    EXPECT_TRUE(bytes.has_value());
    return block_of(*bytes);
}

class DialogTest : public kit::test::WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        user::SetFailureHandler([](const std::string&) {});
        Log().clear();
    }
    void TearDown() override {
        for (auto& f : user::TakeFailures()) ADD_FAILURE() << "layer failure: " << f;
        EXPECT_EQ(GetCapture(), 0) << "a capture was left";
        EXPECT_EQ(gdi::screen::LiveDcs(), 0u) << "a DC was not released";
        WindowsTest::TearDown();
        for (auto& f : user::TakeFailures()) ADD_FAILURE() << "layer failure while resetting: " << f;
    }
    static std::vector<std::string> failures() { return user::TakeFailures(); }

    // Runs the dialog modally on the host task; the script steps run while it waits.
    INT16 run(const module::DialogTemplate& t, face16::DLGPROC proc, LPARAM param = 0, HWND owner = 0) {
        HGLOBAL h = block_of(t);
        INT16 r = DialogBoxIndirectParam(0x0100, h, owner, proc, param);
        GlobalFree(h);
        return r;
    }
};

class Dialog95Test : public DialogTest {
protected:
    TreeOptions tree_options() const override {
        TreeOptions o;
        o.flavour = WindowsFlavour::Win95;
        return o;
    }
};

// A dialog procedure that logs commands and ends on IDOK / IDCANCEL.
inline BOOL16 LoggingProc(HWND h, UINT16 msg, UINT16 wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: Log().push_back("init"); return TRUE;
        case WM_COMMAND:
            // Focus notes of edits (EN_SETFOCUS, EN_KILLFOCUS) are left out.
            if (HIWORD(lp) == 0x100 || HIWORD(lp) == 0x200) return TRUE;
            Log().push_back(cmd(wp, HIWORD(lp)));
            if (wp == IDOK || wp == IDCANCEL) EndDialog(h, static_cast<INT16>(wp));
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace dlgtest
