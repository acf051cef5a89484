// Shows a watch pane and the special-function-register pane with sample
// rows, for a look under a real X server (xvfb-shot). The watch pane asks a
// stand-in evaluator; the register pane reads a register image. Keys reach
// the panes as usual: typing on the watch pane adds an expression.
#include <QApplication>
#include <QMainWindow>

#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "panes/DockBar.h"
#include "panes/sfr/DockBarSFR.h"
#include "panes/sfr/tests/SfrRows.h"
#include "panes/tests/FakeWatchEvaluator.h"
#include "platform/ui/WidgetWindow.h"
#include "shared/HostHelpers.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    GLOBALDATA g{};
    kiv::AllocateSharedBuffers(g);
    // The allocated table is remembered because g.pSfrTable is pointed at a local one below.
    _SfrTable* ownTable = g.pSfrTable;
    std::vector<_SfrViewItem> rows;
    // Only the bit rows pass byte and bit: the register's address and the position within it. CY
    // at 0xD7 is bit 7 of 0xD0.
    auto add = [&](const char* group, const char* name, unsigned address, int type, int order,
                   unsigned byte = 0, unsigned bit = 0) {
        rows.push_back(sfrtest::Row(group, name, address, type, order, byte, bit, name));
    };
    // As the driver sends them: the bits first, each naming its register's group.
    add("CPU", "CY", 0xD7, 1, -1, 0xD0, 7);
    add("CPU", "AC", 0xD6, 1, -1, 0xD0, 6);
    add("TIMER", "TF0", 0x8D, 1, -1, 0x88, 5);
    add("CPU", "ACC", 0xE0, 3, 0);
    add("CPU", "B", 0xF0, 3, 0);
    add("CPU", "PSW", 0xD0, 3, 0);
    add("PORT", "P0", 0x80, 3, 1);
    add("PORT", "P1", 0x90, 3, 1);
    add("TIMER", "TH0", 0x8C, 3, 2);
    add("TIMER", "TL0", 0x8A, 3, 2);
    _SfrTable table{};
    // Taken after the last add, since a later push_back could move the rows and leave this pointer
    // dangling.
    table.pSfrView = rows.data();
    table.nSfrViewCount = int(rows.size());
    g.pSfrTable = &table;
    g.pWindowOption->View_SFR_DisplayModel = 1;
    g.pWindowOption->View_SFR_Expend = 1;
    std::uint8_t image[256] = {};
    image[0xE0] = 0x5A;
    // 0xC1 is 1100 0001, so CY (bit 7) and AC (bit 6) both read as 1, while TF0 reads 0 from the
    // untouched 0x88.
    image[0xD0] = 0xC1;
    image[0x80] = 0xFF;
    image[0x90] = 0x3C;

    QMainWindow window;
    kiv::ui::MessageWindow frame(
        [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
            if (m != UM_CALL_DRIVER_EXPORT) return 0;
            auto* b = reinterpret_cast<_DriverCallBlock*>(l);
            // Every export name other than Write_SFR is served as a read.
            const bool write = std::strcmp(reinterpret_cast<const char*>(w), "Write_SFR") == 0;
            for (std::uint32_t i = 0; i < b->nCount; ++i) {
                // The mask wraps addresses at 256, which keeps the index inside image.
                const std::uint32_t a = (b->nAddress + i) & 0xFF;
                if (write) {
                    image[a] = b->pData[i];
                    continue;
                }
                b->pData[i] = image[a];
                // A bit has no byte of its own to show, so its value is taken from its register:
                // for 0xD7 the result is (0xC1 >> 7) & 1, which is 1.
                for (const auto& r : rows)
                    if (r.nType == 1 && r.nAddress == a) b->pData[i] = (image[r.nByteAddress] >> r.nBit) & 1;
                b->pValid[i] = 1;
            }
            return 1;
        },
        &window);
    SetMainFrameWindow(frame.hwnd());
    kiv::ui::MessageWindow tree([](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == UM_CALC_EXPRESS ? kiv::test::FakeCalc(w, l) : 0;
    });
    // Must be set before the first AddExpression, whose evaluation goes to this window.
    g.pPaneTable->hWorkspace2Wnd = tree.hwnd();

    window.resize(900, 420);
    // Both panes are locals declared after window, so they are destroyed before it and leave its
    // child list. In the other order, window would try to delete objects on the stack.
    CDockBarWatch watch(32461, QStringLiteral("观察窗口1"), &window);
    watch.SetWatchNumb(0);
    watch.Create();
    CDockBarSFR sfr(32456, QStringLiteral("特殊功能寄存器"), &window);
    sfr.Create();
    window.addDockWidget(Qt::BottomDockWidgetArea, &watch);
    window.addDockWidget(Qt::RightDockWidgetArea, &sfr);
    window.setCentralWidget(new QWidget);
    CWatchGridCtrl* grid = watch.GetView();
    for (const char* e : {"status", "i_count", "i_delay"})
        grid->AddExpression(e, -1);
    grid->Expand(grid->FindRow(0));
    SendMessage(grid->GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
    window.show();
    g.pWindowOption->View_SFR_DisplayModel = 1; // the group tree, opened
    g.pWindowOption->View_SFR_Expend = 1;
    sfr.RefreshWindow(1);
    // ACC goes from 5A to 5B between the two refreshes, so the second one finds exactly one
    // register changed.
    image[0xE0] = 0x5B;
    sfr.RefreshWindowData();
    grid->setFocus();
    const int result = app.exec();
    SetMainFrameWindow(0);
    // The allocated table goes back before the buffers are freed, so that FreeSharedBuffers meets
    // its own table and not the local one.
    g.pSfrTable = ownTable;
    kiv::FreeSharedBuffers(g);
    return result;
}
