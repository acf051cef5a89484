// The control against the real driver plug-in and the emulator stand-in on a
// pseudo-terminal, under a main window that dispatches the driver calls.
#include "abi/CommandIds.h"
#include "abi/DriverExports.h"
#include "driver/tests/FakeHost.h"
#include "driver/tests/PluginRig.h"
#include "memview/CustomDumpCtrl.h"
#include "memview/DumpMenus.h"
#include "memview/DumpPanes.h"
#include "memview/tests/MenuProbe.h"
#include "platform/core/ModuleLoader.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/testing/ModalDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kiv::memview {
namespace {

using namespace kiv::driver::test;

// Connects the loaded driver to the emulator and lets the control reach it through a sender
// function that plays the main window. The first test types into memory, shows a program and sets
// a breakpoint on the bare control; the second works through the panes' menus and the driver's
// dialogs. Results are checked on both sides, in what the control holds and in what the driver
// reads back. The control or panes are deleted first, then the driver is freed, and the module is
// unloaded last.
TEST(DumpCtrlEndToEnd, TypingWritesTheEmulatorAndTheDisassemblyShowsItsProgram) {
    LoadedPlugin plugin;
    // A fatal assertion inside a helper returns from the helper alone; this wrapper makes the test
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(plugin.Load());
    const kiv::ModuleHandle module = plugin.module;
    auto driveFree = Export<PFN_DriverSession>(module, "DriveFree");
    auto readState = Export<PFN_DriverSession>(module, "Read_State");
    auto writeCode = Export<PFN_DriverBlock>(module, "Write_Code");
    auto readXData = Export<PFN_DriverBlock>(module, "Read_XData");
    auto getBreakPoint = Export<PFN_GetBreakPoint>(module, "GetBreakPoint");

    FakeHost host;
    GLOBALDATA* p = host.block();
    host.state().hDriver = module;
    // The callback tells the connection when it may stop waiting: once the host has recorded a
    // first stop.
    ASSERT_NO_FATAL_FAILURE(plugin.Connect(p, [&] { return !host.stops.empty(); }));
    ASSERT_FALSE(host.disasmItems.empty());
    // This points into the host's own list, so that list must not change while the pointer is in
    // use.
    const _MemoryItem* xdata = nullptr;
    for (const auto& m : host.memoryItems)
        if (std::strcmp(m.szName, "XData") == 0) xdata = &m;
    ASSERT_TRUE(xdata);

    // The main window: the parameter block and the driver's memory exports.
    int driverCalls = 0;
    // Two messages are answered. One writes the parameter block's address through lParam; the
    // other takes an export name in wParam and a call block in lParam and returns the export's
    // result. An unknown export name gives 0, as does an unknown message.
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
    // Each key supplies one hex digit, so both are needed for the byte 0x12.
    QTest::keyClick(ctrl, '1');
    QTest::keyClick(ctrl, '2');
    std::uint8_t byte = 0, valid = 0;
    // The byte is read straight from the driver, not through the control, so a value that was
    // merely shown and never written would be noticed.
    _DriverCallBlock read{1, 0x10, 0, &byte, &valid};
    ASSERT_EQ(readXData(p, &read), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(byte, 0x12);
    // Shows that the control went through the sender above.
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
    // Fatal, because the lines below index the first three texts.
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
    // The caret has to leave the line first, since its colour takes precedence over the
    // breakpoint's.
    QTest::keyClick(ctrl, Qt::Key_Down);
    QApplication::processEvents();
    const QImage image = ctrl->grab().toImage();
    // The sample is taken two pixels inside the top left corner of the second line's text area, to
    // meet background and not a glyph.
    const int y = ctrl->GetLineRectHeight() * 1 + 2;
    const QColor bg = image.pixelColor(ctrl->GetHeadRectWidth() + 2, y);
    EXPECT_EQ(bg, QColor(0xC0, 0x20, 0x20));

    // The frame would delete the control at the end of the scope, when the module is already
    // unloaded; deleting it here keeps any last call to the driver valid.
    delete ctrl;
    EXPECT_EQ(driveFree(p), 1);
    EXPECT_TRUE(kiv::FreeModule(module));
}

using kiv::test::WhenModal;

void Type(QWidget* w, const char* field, const char* text) {
    // A missing field ends just this helper with a failure; the caller goes on to its next step.
    auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(QString::fromLatin1(text));
}

void Click(QWidget* w, const char* button) {
    auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// The panes on the driver and the emulator, their commands chosen from their
// menus and the driver's own dialogs answered as a user would.
TEST(DumpPanesEndToEnd, LoadSaveFillAndGoToThroughTheDriversDialogs) {
    // The test needs this external tool to make its input file and to read the saved one back.
    if (!kiv::test::HaveTool("srec_cat")) GTEST_SKIP() << "srec_cat missing";
    LoadedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Load());
    const kiv::ModuleHandle module = plugin.module;
    auto session = [&](const char* name) { return Export<PFN_DriverSession>(module, name); };
    auto readXData = Export<PFN_DriverBlock>(module, "Read_XData");

    FakeHost host;
    GLOBALDATA* p = host.block();
    host.state().hDriver = module;
    ASSERT_NO_FATAL_FAILURE(plugin.Connect(p, [&] { return !host.stops.empty(); }));
    ASSERT_FALSE(host.memoryItems.empty());
    ASSERT_FALSE(host.disasmItems.empty());
    // The table holds bare pointers into the host's vectors, so those must neither grow nor go
    // away while the panes use it.
    _DebugWindowTable& table = *p->pDebugWindowTable;
    table.pMemoryItems = host.memoryItems.data();
    table.nMemoryItems = int(host.memoryItems.size());
    table.pDisasmItems = host.disasmItems.data();
    table.nDisasmItems = int(host.disasmItems.size());

    auto sender = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(lParam) = p;
        if (message != UM_CALL_DRIVER_EXPORT) return 0;
        kiv::ModuleCall call(module);
        auto fn = kiv::FindExportAs<PFN_DriverBlock>(module, reinterpret_cast<const char*>(wParam));
        return fn ? fn(p, reinterpret_cast<_DriverCallBlock*>(lParam)) : 0;
    };
    // Answers to file dialogs come from this script. Each has to be queued before the menu command
    // that asks for it.
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scoped(script);
    const kiv::test::TempDir scratch;
    const std::filesystem::path folder = scratch.path();

    QWidget frame;
    frame.resize(760, 420);
    auto* pane = new CDockBarDump(7, QStringLiteral("Dump"), &frame, sender);
    pane->setGeometry(0, 0, 760, 420);
    frame.show();
    QApplication::processEvents();
    // The XData space, chosen in the area list.
    pane->RefreshWindow(1);
    QComboBox* area = pane->SelectionBar()->findChild<QComboBox*>(QStringLiteral("1004"));
    // Setting the index from code does not emit activated, which Qt keeps for choices by the user,
    // so the signal is sent by hand.
    area->setCurrentIndex(area->findText(QStringLiteral("XData")));
    emit area->activated(area->currentIndex());
    CCustomDumpCtrl* ctrl = pane->Control();
    ASSERT_EQ(FieldText(ctrl->State().memory.szName), "XData");
    const QPoint inside = ctrl->mapToGlobal(QPoint(60, 30));
    auto show = [&] { pane->ShowContextMenu(inside); };

    // Load: a HEX file written by srec_cat, chosen in the file dialog.
    std::vector<std::uint8_t> bytes(0x40);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 13 + 5);
    const std::string bin = (folder / "in.bin").string(), hex = (folder / "in.hex").string();
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The offset places the 64 bytes at 0x300 to 0x33F; the quotes allow for blanks in the
    // folder's path.
    ASSERT_EQ(std::system(("srec_cat '" + bin + "' -binary -offset 0x300 -o '" + hex + "' -intel").c_str()),
              0);
    script.AnswerFiles({hex});
    test::OpenMenu(show, ID_DUMP_LOAD_HEX);
    ctrl->GoToAddress(0x300);
    pane->RefreshWindow();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t shown = 0;
        ASSERT_TRUE(ctrl->Model().GetByte(std::int64_t(0x300 + i), shown)) << i;
        EXPECT_EQ(shown, bytes[i]) << i;
    }

    // Save a range as HEX: the file holds what srec_cat reads as the same bytes.
    const std::string saved = (folder / "range.hex").string();
    script.AnswerSave(saved);
    // The last argument arms the answer to the dialog that the menu command opens.
    test::OpenMenu(show, ID_DUMP_SAVE_HEX, [] {
        WhenModal([](QWidget* w) {
            Type(w, "Txt_Addr_0", "310H");
            Type(w, "Txt_Length_0", "25H");
            Click(w, "Cmd_Ok");
        });
    });
    // 25H is 37 bytes, 0x310 to 0x334, which are the elements 0x10 to 0x34 of the pattern. The end
    // iterator at 0x35 is exclusive.
    EXPECT_EQ(kiv::test::SrecCatHexBytes(saved, 0x310, 0x25),
              std::vector<std::uint8_t>(bytes.begin() + 0x10, bytes.begin() + 0x35));

    // Fill 400H-40FH with 5AH: the pane shows it.
    ctrl->GoToAddress(0x400);
    test::OpenMenu(show, ID_DUMP_FILL, [] {
        WhenModal([](QWidget* w) {
            Type(w, "Txt_SAddr_0", "400H");
            Type(w, "Txt_EAddr_0", "40FH");
            Type(w, "Txt_Value_0", "5AH");
            Click(w, "Cmd_Ok");
        });
    });
    // The driver reports the change at its next poll; the frame then refreshes the pane.
    const std::size_t stops = host.stops.size();
    session("Read_State")(p);
    EXPECT_GT(host.stops.size(), stops);
    pane->RefreshWindow();
    std::uint8_t shown = 0;
    // The end address of a fill is included: 40FH must hold the value, and 410H, read from the
    // driver below, must not.
    ASSERT_TRUE(ctrl->Model().GetByte(0x40F, shown));
    EXPECT_EQ(shown, 0x5A);
    std::uint8_t data = 0, valid = 0;
    _DriverCallBlock read{1, 0x410, 0, &data, &valid};
    ASSERT_EQ(readXData(p, &read), 1);
    EXPECT_NE(data, 0x5A);

    // The disassembly pane's go-to item opens the driver's go-to dialog.
    auto* disasm = new CDockBarDisasm(8, QStringLiteral("Disasm"), &frame, sender);
    disasm->setGeometry(0, 0, 760, 420);
    disasm->show();
    // Both panes cover the same area of the frame, so the new one is brought to the front before
    // its menu is opened.
    disasm->raise();
    QApplication::processEvents();
    disasm->RefreshWindow(1);
    ASSERT_TRUE(disasm->Control()->IsDisasmWindow());
    // Set inside the dialog's answer and checked afterwards, so the test also fails if no dialog
    // opens.
    bool asked = false;
    test::OpenMenu([&] { disasm->ShowContextMenu(disasm->Control()->mapToGlobal(QPoint(60, 30))); },
                   ID_DUMP_GOTO,
                   [&] {
                       WhenModal([&](QWidget* w) {
                           asked = w->objectName() == QStringLiteral("Frm_GoTo");
                           Type(w, "Txt_Addr_0", "120H");
                           Click(w, "Cmd_Ok");
                       });
                   });
    EXPECT_TRUE(asked);
    EXPECT_EQ(DisasmCaretAddress(disasm->Control()->State()), 0x120);

    // The panes go while their sender can still reach the driver. The table is emptied before
    // DriveFree is given the block that refers to it, and the module is unloaded last.
    delete disasm;
    delete pane;
    table = _DebugWindowTable{};
    EXPECT_EQ(session("DriveFree")(p), 1);
    EXPECT_TRUE(kiv::FreeModule(module));
}

} // namespace
} // namespace kiv::memview
