// The dialog entry points of the loaded plug-in against the emulator
// stand-in on a pseudo-terminal; the test plays the user in each dialog.
#include "driver/DriverExports.h"
#include "driver/WorkBuffer.h"
#include "driver/tests/FakeHost.h"
#include "driver/tests/PluginRig.h"

#include "platform/ui/QtText.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Registry.h"
#include "platform/testing/ModalDialogs.h"
#include "plugin-common/ModuleFunction.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace kiv::driver::test;

namespace {

using kiv::test::WhenModal;

// findChild searches the whole tree below w, so a field is found however deeply its group boxes
// nest. A missing widget records a failure without ending the test and comes back as null, which
// is why Type, Click and ClickItem test the result before using it.
template <typename T> T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void Type(QWidget* w, const char* field, const char* text) {
    if (QLineEdit* e = Child<QLineEdit>(w, field)) e->setText(QString::fromLatin1(text));
}

void Click(QWidget* w, const char* button) {
    if (QPushButton* b = Child<QPushButton>(w, button)) b->click();
}

// item counts from 0 in the order findChildren returns the radio buttons. The size check comes
// before the indexing; when it fails it returns from this helper alone, and the dialog stays as it
// was.
void ClickItem(QWidget* w, const char* group, int item) {
    QGroupBox* g = Child<QGroupBox>(w, group);
    if (!g) return;
    auto items = g->findChildren<QRadioButton*>();
    ASSERT_GT(items.size(), item);
    items[item]->click();
}

// Hidden windows are passed over, so null means either that no such window exists or that it is
// not shown.
QWidget* TopLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
}

// p points into host, so host must be declared first. The destructor body runs before the members
// are destroyed, which keeps the block alive while DriveFree still uses it.
struct PluginSession : LoadedPlugin {
    FakeHost host;
    GLOBALDATA* p = host.block();

    // The stored drive setting is deleted first, so a port saved by an earlier test cannot
    // influence Connect. The ASSERTs leave only this function, so callers wrap Start in
    // ASSERT_NO_FATAL_FAILURE as well.
    void Start() {
        kiv::Registry().DeleteKey(kiv::plugin::kDriveSettingKey);
        ASSERT_NO_FATAL_FAILURE(Load());
        ASSERT_NO_FATAL_FAILURE(Connect(p));
        Session("Read_State");
    }
    // -100 stands for an export that was not found; it differs from the results -1, 0 and 1 that
    // the tests expect.
    int Session(const char* name) {
        auto fn = Export<PFN_DriverSession>(module, name);
        return fn ? fn(p) : -100;
    }
    // DriveFree has to run while the module is still loaded. Setting module to 0 makes a second
    // call do nothing, so a test may stop early and leave the destructor to call this again.
    void Stop() {
        if (!module) return;
        EXPECT_EQ(Session("DriveFree"), 1);
        EXPECT_TRUE(kiv::FreeModule(module));
        module = 0;
    }
    ~PluginSession() { Stop(); }
};

} // namespace

TEST(DriverDialogPlugin, EmulatorSettingChangesClockModeAndCodeMap) {
    PluginSession s;
    ASSERT_NO_FATAL_FAILURE(s.Start());
    // The handler is set up before the call that opens the dialog, because Session returns only
    // after the dialog has closed.
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->objectName(), QStringLiteral("Frm_EmulatorSet"));
        ClickItem(w, "GBox_Clock", 1);
        ClickItem(w, "GBox_Model", 2);
        // The inner handler must be waiting before Cmd_NewCode is clicked, since that click opens
        // the second dialog.
        WhenModal([](QWidget* map) {
            // The range is typed backwards, 9FFFH to 8000H. The second visit below expects the row
            // to read 8000H to 9FFFH.
            Type(map, "Txt_StartAddr1", "9FFFH");
            Type(map, "Txt_EndAddr1", "8000H");
            ClickItem(map, "GBox_Target", 1);
            Click(map, "Cmd_OK");
        });
        Click(w, "Cmd_NewCode");
        // The OK click is posted to the event loop and so runs after this handler has returned,
        // not from inside it.
        QTimer::singleShot(0, [w] { Click(w, "Cmd_OK"); });
    });
    EXPECT_EQ(s.Session("EmulatorSetting"), 1);
    const auto& config = s.host.work().config; // as read back after the apply
    // The low bits hold the index of the chosen radio button: item 1 of GBox_Clock and item 2 of
    // GBox_Model.
    EXPECT_EQ(config[4] & 7, 1);
    EXPECT_EQ(config[5] & 3, 2);

    WhenModal([](QWidget* w) {
        QTreeWidget* rows = Child<QTreeWidget>(Child<QWidget>(w, "FFrame_CodeMap"), "TView_Map");
        ASSERT_EQ(rows->topLevelItemCount(), 3);
        EXPECT_EQ(rows->topLevelItem(1)->text(0), QStringLiteral(" 8000H"));
        EXPECT_EQ(rows->topLevelItem(1)->text(1), QStringLiteral(" 9FFFH"));
        Click(w, "Cmd_Cancel");
    });
    // The result is 1 here too, although the dialog was cancelled.
    EXPECT_EQ(s.Session("EmulatorSetting"), 1);
    EXPECT_EQ(s.host.work().dialogWnd, 0u);
}

TEST(DriverDialogPlugin, DriveSettingsStoresUsbAndFindsThePortAgain) {
    PluginSession s;
    ASSERT_NO_FATAL_FAILURE(s.Start());
    WhenModal([](QWidget* w) {
        // Item 0 is stored as interface 1. The port name is not typed; Com3 has to come from the
        // driver's own search.
        ClickItem(w, "GBox_Port", 0);
        Click(w, "Cmd_OK");
    });
    EXPECT_EQ(s.Session("DriveSettings"), 1);
    std::uint8_t stored[17] = {};
    ASSERT_TRUE(kiv::plugin::ReadDriveSetting("TQ38UX", stored, 15));
    kiv::driver::DrivePortSettings port;
    std::memcpy(&port, stored, sizeof port);
    EXPECT_EQ(port.interface, 1);
    EXPECT_STREQ(port.portName, "Com3");
    EXPECT_STREQ(s.host.work().port.portName, "Com3");
    EXPECT_EQ(s.host.state().bReidentify, 1);

    // Closing without OK gives 0, where OK gave 1.
    WhenModal([](QWidget* w) { Click(w, "Cmd_Close"); });
    EXPECT_EQ(s.Session("DriveSettings"), 0);
}

TEST(DriverDialogPlugin, FillGoToAndExecuteTo) {
    // script is declared before scoped, so it is destroyed after it and outlives its use as the
    // current interaction.
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    PluginSession s;
    ASSERT_NO_FATAL_FAILURE(s.Start());
    auto fill = Export<int (*)(GLOBALDATA*, int, int)>(s.module, "Fill_XData");
    auto readX = Export<PFN_DriverBlock>(s.module, "Read_XData");
    auto goBit = Export<int (*)(GLOBALDATA*, int)>(s.module, "Goto_Bit");
    ASSERT_TRUE(fill && readX && goBit);

    WhenModal([](QWidget* w) {
        // Again the range is typed end first: 209H to 200H must fill the ten bytes from 200H on.
        Type(w, "Txt_SAddr_0", "209H");
        Type(w, "Txt_EAddr_0", "200H");
        ClickItem(w, "GBox_A", 1);
        Type(w, "Txt_Value_0", "1234H");
        Click(w, "Cmd_Ok");
    });
    EXPECT_EQ(fill(s.p, 0, 0), 1);
    s.Session("Read_State");
    std::uint8_t data[12] = {}, valid[12] = {};
    // Twelve bytes from 1FFH reach 20AH, one byte beyond the filled range on each side. Those two
    // must still be 0, and the five words between them lie high byte first, 12 34.
    _DriverCallBlock b{12, 0x1FF, 3, data, valid};
    ASSERT_EQ(readX(s.p, &b), 1);
    const std::uint8_t expect[12] = {0, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0};
    EXPECT_EQ(std::memcmp(data, expect, 12), 0);

    struct Case {
        const char* text;
        int result;
    };
    // Only the low eight bits of the typed number count: 1A3H gives A3H.
    for (Case c : {Case{"9AH", 0x9A}, Case{"1A3H", 0xA3}}) {
        WhenModal([c](QWidget* w) {
            Type(w, "Txt_Addr_0", c.text);
            Click(w, "Cmd_Ok");
        });
        EXPECT_EQ(goBit(s.p, 0), c.result) << c.text;
    }
    WhenModal([](QWidget* w) { Click(w, "Cmd_Cancel"); });
    // Cancel gives -1, which cannot be mistaken for a bit address from 00H to FFH.
    EXPECT_EQ(goBit(s.p, 0x10), -1);

    // Run to 0005H over a row of NOPs.
    auto writeCode = Export<PFN_DriverBlock>(s.module, "Write_Code");
    // NOP is opcode 00H, so the zeroed array is already the program.
    std::uint8_t nops[16] = {}, flags[16] = {};
    _DriverCallBlock code{16, 0, 3, nops, flags};
    ASSERT_EQ(writeCode(s.p, &code), 1);
    s.Session("Read_State");
    WhenModal([&script](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8("运行到..."));
        Type(w, "Txt_Addr_0", "MAIN"); // not a number: says so and stays open
        Click(w, "Cmd_Ok");
        EXPECT_TRUE(w->isVisible());
        ASSERT_FALSE(script.requests().empty());
        EXPECT_EQ(kiv::ui::FromGbk(script.requests().back().text),
                  QString::fromUtf8("地址“MAIN”不是有效的数值"));
        Type(w, "Txt_Addr_0", "0005H");
        Click(w, "Cmd_Ok");
    });
    EXPECT_EQ(s.Session("Cmd_ExecuteTo"), 1);
    std::string state;
    // The number of polls is limited, so a target that never stops cannot hang the test; the check
    // after the loop then prints the last answer.
    for (int i = 0; i < 200; ++i) {
        s.Session("Read_State");
        state = s.emulator->Ask("state");
        if (state.find("running=0") != std::string::npos) break;
    }
    EXPECT_NE(state.find("pc=0005"), std::string::npos) << state;
}

TEST(DriverDialogPlugin, PowerDownWindowFollowsTheEmulatorAndGoesWithDriveFree) {
    PluginSession s;
    ASSERT_NO_FATAL_FAILURE(s.Start());
    s.emulator->Ask("power-down on");
    s.Session("Read_State");
    QWidget* window = TopLevel("Frm_PowerDown");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("仿真器状态"));
    EXPECT_NE(s.host.work().powerDownWnd, 0u);
    s.emulator->Ask("power-down off");
    s.Session("Read_State");
    EXPECT_EQ(TopLevel("Frm_PowerDown"), nullptr);
    EXPECT_EQ(s.host.work().powerDownWnd, 0u);

    s.emulator->Ask("power-down on");
    s.Session("Read_State");
    ASSERT_NE(TopLevel("Frm_PowerDown"), nullptr);
    // Freed right after DriveFree: the window is gone before the module is.
    s.Stop();
    EXPECT_EQ(TopLevel("Frm_PowerDown"), nullptr);
}

TEST(DriverDialogPlugin, BreakAddressAndManagerThroughThePlugin) {
    PluginSession s;
    ASSERT_NO_FATAL_FAILURE(s.Start());
    auto getBreak = Export<int (*)(GLOBALDATA*, int, int)>(s.module, "GetBreakPoint");
    ASSERT_TRUE(getBreak);
    WhenModal([](QWidget* w) {
        Type(w, "Txt_Addr_0", "0010H");
        Click(w, "Cmd_Ok");
    });
    EXPECT_EQ(s.Session("SetAtBreakPoint"), 1);
    EXPECT_EQ(getBreak(s.p, 0, 0x10), 2);

    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->objectName(), QStringLiteral("Frm_BPManager"));
        QTreeWidget* list = Child<QTreeWidget>(w, "TView_BreakPoint");
        // The one entry is the breakpoint set at 0010H above.
        EXPECT_EQ(list->topLevelItemCount(), 1);
        Click(w, "Cmd_Close");
    });
    EXPECT_EQ(s.Session("BreakPointManager"), 0);

    // The driver's WM_CLOSE (from DriveFree) closes the manager as well.
    PluginSession* session = &s;
    // DriveFree is called here while BreakPointManager is still waiting in its dialog. The
    // destructor of s calls DriveFree a second time and again expects 1.
    WhenModal([session](QWidget*) { EXPECT_EQ(session->Session("DriveFree"), 1); });
    EXPECT_EQ(s.Session("BreakPointManager"), 0);
    EXPECT_EQ(s.host.work().dialogWnd, 0u);
}
