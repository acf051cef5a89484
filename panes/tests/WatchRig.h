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
#include "panes/tests/WatchTarget.h"
#include "platform/ui/QtText.h"
#include "project/CalcExpress.h"

namespace kiv::test {

class WatchRig : public PaneRig, protected WatchTarget {
  protected:
    void SetUp() override {
        PaneRig::SetUp();
        ASSERT_NO_FATAL_FAILURE(Load(g));
        tree.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m != UM_CALC_EXPRESS) return 0;
            ops.push_back(w < 10 ? int(w) : -1);
            if (w == CALC_INFO_WINDOW) memoryPaths.push_back(reinterpret_cast<const char*>(l));
            return CalcExpressDispatch(&g, w, l);
        });
        g.pPaneTable->hWorkspace2Wnd = tree.hwnd();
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

    kiv::ui::MessageWindow tree;
    std::vector<int> ops;
    std::vector<std::string> memoryPaths;
};

} // namespace kiv::test
