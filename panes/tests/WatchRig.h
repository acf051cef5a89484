#pragma once
// A watch pane against the real evaluator: a fake file-tree window answers
// UM_CALC_EXPRESS with CalcExpressDispatch over the stand-in target (see
// WatchTarget.h). Every operation code the pane asks for is recorded.
#include <QApplication>
#include <QKeyEvent>

#include <cstring>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "panes/WatchGridCtrl.h"
#include "panes/tests/PaneRig.h"
<<<<<<< HEAD
#include "platform/testing/FakeTarget.h"
=======
#include "panes/tests/WatchTarget.h"
>>>>>>> main
#include "platform/ui/QtText.h"
#include "project/CalcExpress.h"

namespace kiv::test {

<<<<<<< HEAD
class WatchRig : public PaneRig {
  protected:
    void SetUp() override {
        PaneRig::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            target.Load(g, KIV_TEST_HELPER_DIR, {"CODE", "XData", "Data", "IData", "bit"}));
        ASSERT_NO_FATAL_FAILURE(symparse.Load(g, KIV_TEST_HELPER_DIR));

=======
class WatchRig : public PaneRig, protected WatchTarget {
  protected:
    void SetUp() override {
        PaneRig::SetUp();
        Load(g);
>>>>>>> main
        tree.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m != UM_CALC_EXPRESS) return 0;
            ops.push_back(w < 10 ? int(w) : -1);
            if (w == CALC_INFO_WINDOW) memoryPaths.push_back(reinterpret_cast<const char*>(l));
            return CalcExpressDispatch(&g, w, l);
        });
        g.pPaneTable->hWorkspace2Wnd = tree.hwnd();
    }
<<<<<<< HEAD
    void AddVariable(const _WatchItem& w) { symparse.AddVariable(w); }
    void AddEntry(int handle, const _WatchItem& w) { symparse.AddEntry(handle, w); }

    // unsigned int counter (data 30H) = 1234H; struct {char a; int b;
    // unsigned char arr[3];} rec (xdata 100H); int tbl[4] (code 200H) =
    // {1000..1003}; float fl (data 70H); unsigned char ch (data 34H) = 41H;
    // int big[3000] (xdata 1000H).
    void AddProgram() {
        AddVariable(Var("counter", 5, 2, 0x30, 2));
        AddVariable(Var("rec", 32, 1, 0x100, 6, 10, 3));
        AddEntry(10, Var("a", 2, 255, 0, 1));
        AddEntry(10, Var("b", 4, 255, 1, 2));
        AddEntry(10, Var("arr", 38, 255, 3, 3, 20, 1));
        AddEntry(20, Var("", 3, 255, 3, 1));
        AddVariable(Var("tbl", 38, 0, 0x200, 8, 50, 1));
        AddEntry(50, Var("", 4, 255, 4, 2));
        AddVariable(Var("fl", 8, 2, 0x70, 4, 0));
        AddVariable(Var("ch", 2, 2, 0x34, 1, 0));
        AddVariable(Var("big", 38, 1, 0x1000, 6000, 60, 1));
        AddEntry(60, Var("", 4, 255, 3000, 2));
        mem[2][0x30] = 0x12;
        mem[2][0x31] = 0x34;
        mem[1][0x100] = 0xFE;
        mem[1][0x101] = 0x01;
        mem[1][0x102] = 0x02;
        mem[1][0x103] = 7;
        mem[1][0x104] = 8;
        mem[1][0x105] = 9;
        for (int i = 0; i < 4; ++i) {
            mem[0][0x200 + 2 * i] = static_cast<std::uint8_t>((1000 + i) >> 8);
            mem[0][0x201 + 2 * i] = static_cast<std::uint8_t>((1000 + i) & 0xFF);
        }
        mem[2][0x34] = 0x41;
        for (int i = 0; i < 3000; ++i) {
            mem[1][0x1000 + 2 * i] = static_cast<std::uint8_t>(i >> 8);
            mem[1][0x1001 + 2 * i] = static_cast<std::uint8_t>(i & 0xFF);
        }
=======
    void TearDown() override {
        Unload(g);
        PaneRig::TearDown();
        FreeModules();
>>>>>>> main
    }

    // A created grid, shown at a useful size.
    void Make(CWatchGridCtrl& grid) {
        ASSERT_TRUE(grid.Create(nullptr));
        grid.resize(640, 300);
        grid.show();
        QApplication::processEvents();
    }

    static std::string Name(const CGridNodeItem* row) { return row ? row->m_strName : "<none>"; }
    static std::string Value(const CGridNodeItem* row) { return row ? row->Cell(1).strText : "<none>"; }
    static std::vector<std::string> Names(const CWatchGridCtrl& grid) {
        std::vector<std::string> out;
        for (int i = 0; CGridNodeItem* row = grid.FindRow(i); ++i)
            out.push_back(row->m_bPrompt ? "<prompt>" : row->m_strName);
        return out;
    }
    static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
    }
    // Types text into the grid: the first character opens the edit box,
    // the rest goes into it, Enter commits.
    void Type(CWatchGridCtrl& grid, const std::string& text) {
        Key(&grid, 0, Qt::NoModifier, QString::fromStdString(text.substr(0, 1)));
        ASSERT_TRUE(grid.EditBox()->isVisible()) << text;
        for (char c : text.substr(1))
            Key(grid.EditBox(), 0, Qt::NoModifier, QString(QLatin1Char(c)));
        Key(grid.EditBox(), Qt::Key_Return);
    }
    int Count(int op) const { return int(std::count(ops.begin(), ops.end(), op)); }

<<<<<<< HEAD
    FakeTarget target;
    FakeSymparse symparse;
    std::uint8_t* (&mem)[5] = target.mem;
=======
>>>>>>> main
    kiv::ui::MessageWindow tree;
    std::vector<int> ops;
    std::vector<std::string> memoryPaths;
};

} // namespace kiv::test
