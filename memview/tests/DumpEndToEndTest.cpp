// The control against the real driver plug-in and the emulator stand-in on a
// pseudo-terminal, under a main window that dispatches the driver calls.
#include "abi/DriverExports.h"
#include "driver/tests/FakeHost.h"
#include "driver/tests/PluginRig.h"
#include "memview/CustomDumpCtrl.h"
#include "platform/core/ModuleLoader.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace kiv::memview {
namespace {

using namespace kiv::driver::test;

TEST(DumpCtrlEndToEnd, TypingWritesTheEmulatorAndTheDisassemblyShowsItsProgram) {
    std::string ports;
    ASSERT_NO_FATAL_FAILURE(InstallPlugin(&ports));
    EmulatorOnPty emulator(ports);
    std::string error;
    const kiv::ModuleHandle module = kiv::LoadModule("TQ38UX.dll", &error);
    ASSERT_NE(module, 0u) << error;
    auto driveInit = Export<PFN_DriverSession>(module, "DriveInit");
    auto driveFree = Export<PFN_DriverSession>(module, "DriveFree");
    auto readState = Export<PFN_DriverSession>(module, "Read_State");
    auto writeCode = Export<PFN_DriverBlock>(module, "Write_Code");
    auto readXData = Export<PFN_DriverBlock>(module, "Read_XData");
    auto getBreakPoint = Export<PFN_GetBreakPoint>(module, "GetBreakPoint");

    FakeHost host;
    GLOBALDATA* p = host.block();
    host.state().hDriver = module;
    ASSERT_EQ(driveInit(p), 1);
    for (int i = 0; i < 20 && (host.state().bReidentify || host.stops.empty()); ++i)
        readState(p);
    ASSERT_EQ(host.state().bReidentify, 0);
    ASSERT_FALSE(host.disasmItems.empty());
    const _MemoryItem* xdata = nullptr;
    for (const auto& m : host.memoryItems)
        if (std::strcmp(m.szName, "XData") == 0) xdata = &m;
    ASSERT_TRUE(xdata);

    // The main window: the parameter block and the driver's memory exports.
    int driverCalls = 0;
    auto sender = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(lParam) = p;
        if (message != UM_CALL_DRIVER_EXPORT) return 0;
        ++driverCalls;
        kiv::ModuleCall call(module);
        auto fn = kiv::FindExportAs<PFN_DriverBlock>(module, reinterpret_cast<const char*>(wParam));
        return fn ? fn(p, reinterpret_cast<_DriverCallBlock*>(lParam)) : 0;
    };
    QWidget frame;
    frame.resize(700, 360);
    auto* ctrl = new CCustomDumpCtrl(&frame, sender);
    ctrl->setGeometry(0, 0, 700, 360);
    frame.show();
    QApplication::processEvents();

    // XData 0010H: type 1, 2.
    ctrl->SetDumpInfo(xdata);
    ctrl->Refresh(true);
    ctrl->GoToAddress(0x10);
    QTest::keyClick(ctrl, '1');
    QTest::keyClick(ctrl, '2');
    std::uint8_t byte = 0, valid = 0;
    _DriverCallBlock read{1, 0x10, 0, &byte, &valid};
    ASSERT_EQ(readXData(p, &read), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(byte, 0x12);
    EXPECT_GT(driverCalls, 0);

    // MOV A,#12H ; INC A ; SJMP $
    std::uint8_t program[] = {0x74, 0x12, 0x04, 0x80, 0xFE};
    std::uint8_t flags[5] = {};
    _DriverCallBlock write{5, 0x0000, 0, program, flags};
    ASSERT_EQ(writeCode(p, &write), 1);
    for (int i = 0; i < 5; ++i)
        readState(p);
    _ColorOption& colors = *p->pColorOption;
    colors.BkPt_BG = RGB(0xC0, 0x20, 0x20);
    colors.Caret_BG = RGB(0, 0, 0x70);
    colors.PaneText_BG = RGB(255, 255, 255);
    ctrl->SetDisasmInfo(&host.disasmItems[0], 0);
    ctrl->ReloadOptions(true);
    ctrl->GoToDisasmAddress(0);
    const DumpState& s = ctrl->State();
    ASSERT_GE(s.texts.size(), 3u);
    EXPECT_NE(s.texts[0].find("MOV"), std::string::npos) << s.texts[0];
    EXPECT_NE(s.texts[0].find("#12H"), std::string::npos) << s.texts[0];
    EXPECT_NE(s.texts[1].find("INC"), std::string::npos) << s.texts[1];
    EXPECT_NE(s.texts[2].find("SJMP"), std::string::npos) << s.texts[2];
    EXPECT_EQ(s.lines[1].address, 2);

    // F2 on the INC line sets a breakpoint there; the line paints in its colour.
    QTest::keyClick(ctrl, Qt::Key_Down);
    QTest::keyClick(ctrl, Qt::Key_F2);
    EXPECT_EQ(getBreakPoint(p, 0, 2), 2);
    QTest::keyClick(ctrl, Qt::Key_Down);
    QApplication::processEvents();
    const QImage image = ctrl->grab().toImage();
    const int y = ctrl->GetLineRectHeight() * 1 + 2;
    const QColor bg = image.pixelColor(ctrl->GetHeadRectWidth() + 2, y);
    EXPECT_EQ(bg, QColor(0xC0, 0x20, 0x20));

    delete ctrl;
    EXPECT_EQ(driveFree(p), 1);
    EXPECT_TRUE(kiv::FreeModule(module));
}

} // namespace
} // namespace kiv::memview
