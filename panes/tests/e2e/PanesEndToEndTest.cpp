// The watch pane and the register pane against the real driver plug-in and
// the emulator stand-in on a pseudo-terminal: the register pane shows ACC,
// its "increase" writes ACC + 1 into the emulator, and the watch pane's next
// refresh shows the new value in red; stepping over an INC of a data byte
// the pane watches shows that byte one higher and red.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

#include <cstring>
#include <vector>

#include "abi/DriverExports.h"
#include "abi/Messages.h"
#include "driver/DeviceLibraryWriter.h"
#include "driver/tests/FakeHost.h"
#include "driver/tests/PluginRig.h"
#include "panes/DockBar.h"
#include "panes/sfr/DockBarSFR.h"
#include "platform/core/ModuleLoader.h"
#include "project/CalcExpress.h"
#include "shared/HostHelpers.h"

namespace {

using namespace kiv::driver::test;

TEST(PanesEndToEnd, RegisterIncreaseReachesTheEmulatorAndShowsRedInTheWatchPane) {
    LoadedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Load());
    const kiv::ModuleHandle module = plugin.module;
    // The device library the program comes with, so the panes show its groups.
    WriteLibrary(kiv::ProgramDir(), BuildLibrary(kiv::driver::StandardLibrary()));
    auto driveFree = Export<PFN_DriverSession>(module, "DriveFree");
    auto readState = Export<PFN_DriverSession>(module, "Read_State");
    auto readSfr = Export<PFN_DriverBlock>(module, "Read_SFR");
    auto writeSfr = Export<PFN_DriverBlock>(module, "Write_SFR");
    auto writeCode = Export<PFN_DriverBlock>(module, "Write_Code");
    auto newPc = Export<PFN_Cmd_NewPC>(module, "Cmd_NewPC");
    auto stepOver = Export<PFN_DriverSession>(module, "Cmd_Step_Disasm");

    FakeHost host;
    GLOBALDATA* p = host.block();
    host.state().hDriver = module;
    ASSERT_NO_FATAL_FAILURE(plugin.Connect(p, [&] { return !host.stops.empty(); }));
    ASSERT_FALSE(host.sfrViewItems.empty());

    // The tables as the main program publishes them from what the driver sent.
    _SfrTable saved = *p->pSfrTable;
    std::vector<_SfrItem> sfrs;
    for (const _SfrViewItem& row : host.sfrViewItems)
        if (row.nType == 3) {
            _SfrItem item{};
            std::memcpy(item.szName, row.szName, sizeof item.szName);
            item.nAddress = row.nAddress;
            item.nType = 3;
            sfrs.push_back(item);
        }
    p->pSfrTable->pSfrView = host.sfrViewItems.data();
    p->pSfrTable->nSfrViewCount = int(host.sfrViewItems.size());
    p->pSfrTable->pSfr = sfrs.data();
    p->pSfrTable->nSfrCount = int(sfrs.size());
    p->pDebugWindowTable->pMemoryItems = host.memoryItems.data();
    p->pDebugWindowTable->nMemoryItems = int(host.memoryItems.size());
    p->pWindowOption->View_SFR_DisplayModel = 0;

    // ACC starts at 41H.
    std::uint8_t acc = 0x41, valid = 0;
    _DriverCallBlock write{1, 0xE0, 3, &acc, nullptr};
    ASSERT_EQ(writeSfr(p, &write), 1);

    // The main window: the parameter block and the driver's exports by name;
    // the file tree: the evaluator.
    QWidget frame;
    kiv::ui::MessageWindow main(
        [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(lParam) = p;
            if (message != UM_CALL_DRIVER_EXPORT) return 0;
            kiv::ModuleCall call(module);
            auto fn = kiv::FindExportAs<PFN_DriverBlock>(module, reinterpret_cast<const char*>(wParam));
            return fn ? fn(p, reinterpret_cast<_DriverCallBlock*>(lParam)) : 0;
        },
        &frame);
    SetMainFrameWindow(main.hwnd());
    kiv::ui::MessageWindow tree([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return message == UM_CALC_EXPRESS ? CalcExpressDispatch(p, wParam, lParam) : 0;
    });
    p->pPaneTable->hWorkspace2Wnd = tree.hwnd();

    {
        CDockBarSFR sfr(32456, QStringLiteral("特殊功能寄存器"), &frame);
        CDockBarWatch watch(32461, QStringLiteral("观察窗口1"), &frame);
        watch.SetWatchNumb(0);
        ASSERT_TRUE(sfr.Create());
        ASSERT_TRUE(watch.Create());
        frame.resize(600, 400);
        frame.show();
        sfr.show();
        sfr.RefreshWindow(1);
        QTreeWidget* list = sfr.List(SFR_MODE_LIST);
        const auto found = list->findItems(QStringLiteral("ACC"), Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0]->text(1), QStringLiteral("41"));

        CWatchGridCtrl* grid = watch.GetView();
        ASSERT_TRUE(grid->AddExpression("ACC", -1));
        const CGridNodeItem* row = grid->FindRow(0);
        ASSERT_EQ(row->m_pItem->nStatus, 15) << row->Cell(1).strText;
        EXPECT_EQ(row->Cell(1).strText, "41");

        list->setCurrentItem(found[0]);
        sfr.OnCmdMsg(ID_SFR_INCREASE);
        _DriverCallBlock read{1, 0xE0, 3, &acc, &valid};
        ASSERT_EQ(readSfr(p, &read), 1);
        EXPECT_EQ(valid, 1);
        EXPECT_EQ(acc, 0x42);

        SendMessage(grid->GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
        EXPECT_EQ(row->Cell(1).strText, "42");
        EXPECT_EQ(row->m_bChanged, 1);
        sfr.RefreshWindowData();
        EXPECT_EQ(found[0]->text(1), QStringLiteral("42"));
        EXPECT_EQ(found[0]->foreground(1).color(), QColor(255, 0, 0));

        // MOV 30H,#5 ; INC 30H ; SJMP $
        std::uint8_t program[] = {0x75, 0x30, 0x05, 0x05, 0x30, 0x80, 0xFE};
        std::uint8_t flags[sizeof program] = {};
        _DriverCallBlock code{sizeof program, 0x0000, 0, program, flags};
        ASSERT_EQ(writeCode(p, &code), 1);
        newPc(p, 0, 0);
        auto step = [&] {
            const std::size_t stops = host.stops.size();
            ASSERT_EQ(stepOver(p), 1);
            kiv::driver::test::ReadStateUntil(readState, p, [&] { return host.stops.size() != stops; });
            ASSERT_GT(host.stops.size(), stops);
        };
        ASSERT_NO_FATAL_FAILURE(step());
        ASSERT_TRUE(grid->AddExpression("DATA:30", -1));
        const CGridNodeItem* counter = grid->FindRow(1);
        EXPECT_EQ(counter->Cell(1).strText, "05");
        ASSERT_NO_FATAL_FAILURE(step());
        SendMessage(grid->GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
        EXPECT_EQ(counter->Cell(1).strText, "06");
        EXPECT_EQ(counter->m_bChanged, 1);
        EXPECT_EQ(row->m_bChanged, 0); // ACC did not change this time

        // The group tree of the rows the driver sent: each group of the
        // device library once, in the library's order, none of them empty;
        // the bits below their register.
        p->pWindowOption->View_SFR_Expend = 1;
        sfr.OnCmdMsg(ID_SFR_DISPLAY_LIST);
        EXPECT_EQ(sfr.DisplayMode(), SFR_MODE_TREE);
        QTreeWidget* groups = sfr.List(SFR_MODE_TREE);
        QStringList names;
        for (int i = 0; i < groups->topLevelItemCount(); ++i) {
            names << groups->topLevelItem(i)->text(0);
            EXPECT_GT(groups->topLevelItem(i)->childCount(), 0) << names.back().toStdString();
        }
        EXPECT_EQ(names, (QStringList{QStringLiteral("CPU"), QStringLiteral("端口"), QStringLiteral("定时器"),
                                      QStringLiteral("串行口"), QStringLiteral("中断")}));
        const auto psw = groups->findItems(QStringLiteral("PSW"), Qt::MatchExactly | Qt::MatchRecursive, 0);
        EXPECT_EQ(psw.size(), 1);
        if (psw.size() == 1) {
            EXPECT_EQ(psw[0]->parent(), groups->topLevelItem(0));
            EXPECT_EQ(psw[0]->childCount(), 7); // CY AC F0 RS1 RS0 OV P
        }
        frame.resize(300, 400);
        sfr.resize(300, 400);
        QApplication::processEvents();
        const QString dir = QStringLiteral(KIV_ARTIFACT_DIR "/panes");
        QDir().mkpath(dir);
        EXPECT_TRUE(sfr.grab().save(dir + "/sfr-driver-tree.png"));
    }
    SetMainFrameWindow(0);
    *p->pSfrTable = saved;
    p->pDebugWindowTable->pMemoryItems = nullptr;
    p->pDebugWindowTable->nMemoryItems = 0;
    EXPECT_EQ(driveFree(p), 1);
    EXPECT_TRUE(kiv::FreeModule(module));
}

} // namespace
