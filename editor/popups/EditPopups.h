#pragma once
// The editor view's two popups, children of the main window: a tooltip that
// shows a value or a contracted function's text, and the list of words to
// complete while typing (labels and functions, keywords, instruction
// templates), ten rows painted here with the icons of picture 599.
#include <string>

#include <QFont>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "platform/ui/WidgetWindow.h"

class QScrollBar;
class CFuncSeekItems;

namespace kiv::editor {

class CEditToolTipWnd : public QWidget {
    Q_OBJECT
  public:
    explicit CEditToolTipWnd(QWidget* parent);
    // Shows text (GBK, lines separated by "\n") with its top-left corner 4
    // pixels right of and below the global point; hides after keepMs.
    void ShowAt(const std::string& gbk, int lines, int columns, QPoint global, int keepMs);
    const std::string& Text() const { return m_strText; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QFont m_Font;
    std::string m_strText;
    int m_nLines = 1, m_nColumns = 1;
    QTimer m_KeepTimer;
};

// The list's selection and scrolling, without a window.
struct ListMembersState {
    const CFuncSeekItems* list = nullptr;
    bool filter = true;
    int rows = 10;
    int top = 0;
    int selected = -1;
    int rangeFirst = -1, rangeLast = -1;

    int Count() const;
    std::string NameAt(int i) const;
    int First() const { return filter && rangeFirst >= 0 ? rangeFirst : 0; }
    int Last() const { return filter && rangeFirst >= 0 ? rangeLast : Count() - 1; }
    // The entry shown in row r, -1 for an empty row.
    int EntryOfRow(int r) const;
    // Seeks the typed text (null: none); false when the popup closes.
    bool Seek(const char* text);
    // Moves the selection by delta rows (clamped) and keeps it visible.
    void MoveSelection(int delta);
    void SelectEdge(bool last);
    void MakeVisible(int entry);
    void ScrollTo(int newTop);
};

class CListMembersWnd : public QWidget {
    Q_OBJECT
  public:
    // owner: the view that gets the chosen word (1549).
    CListMembersWnd(QWidget* parent, HWND owner);
    HWND GetSafeHwnd() const { return window_.hwnd(); }

    void SetList(const CFuncSeekItems* list, QPoint global);
    // Prepares font, scroll bar and place, and shows the popup.
    void Open(const std::string& gbkFontFace, int fontSize);
    void Close() { hide(); }
    // The view passes keys while the popup shows; true when consumed.
    bool FilterKey(int qtKey);
    bool FilterWheel(int angleDeltaY);
    void Choose();
    const ListMembersState& State() const { return m_State; }
    int RowHeight() const { return m_nCharHeight + 2; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void UpdateScrollBar();
    void Refresh();

    kiv::ui::MessageWindow window_;
    HWND m_hOwner;
    ListMembersState m_State;
    QScrollBar* m_pBar;
    QFont m_Font;
    int m_nCharWidth = 8, m_nCharHeight = 16;
    QPoint m_ShowPos;
    QList<QPixmap> m_Icons;
    bool m_bSettingBar = false;
};

} // namespace kiv::editor
