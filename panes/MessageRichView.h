#pragma once
// The read-only line view of the build (mode 0), find-in-files (mode 1) and
// debugger message (mode 3) panes. Lines arrive as whole _MessageLineItem
// records, which the view copies; a line that names a source position takes
// the user there (double click, Enter, the menu, UM_GOTO_NEXT_MESSAGE).
#include <QFont>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <vector>

#include "abi/MessageRecords.h"
#include "panes/DockBarView.h"
#include "platform/ui/Commands.h"
#include "platform/ui/WidgetWindow.h"

class CMessageRichView : public QPlainTextEdit, public CDockBarView, public kiv::ui::CommandTarget {
    Q_OBJECT
  public:
    enum Mode { kBuild = 0, kSearch = 1, kDebug = 3 };

    explicit CMessageRichView(QWidget* parent = nullptr);
    ~CMessageRichView() override;

    void SetMode(int mode) { m_nMode = mode; }
    int GetMode() const { return m_nMode; }

    BOOL Create(QWidget* parent) override;
    QWidget* Widget() override { return this; }
    HWND GetHwnd() const override { return m_Bus.hwnd(); }
    void ShowMenu(const QPoint& screen) override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // wParam 0: a level-0 record clears the view first.
    void AddMessageLine(WPARAM wParam, const _MessageLineItem& item);
    void InsertMessageLine(WPARAM wParam, const _MessageLineItem& item);
    void Clear();
    // Highlights record i's first line and, for a record with a location,
    // sends the main window the build or search go-to (mode 3 sends nothing).
    void GotoRecord(int i);
    // The record of the caret line, when it has a location.
    void GotoCaretLine();
    void GotoNextMessage();
    void ApplyPaneFont();

    int RecordCount() const { return static_cast<int>(m_Records.size()); }
    const _MessageLineItem& Record(int i) const { return m_Records[static_cast<size_t>(i)]; }
    // The record shown on text line (block) line, -1 for none.
    int RecordOfLine(int line) const;
    int FirstLineOfRecord(int record) const;
    // The red line, -1 for none.
    int HighlightedLine() const;
    bool InMenuLoop() const { return m_bMenuLoop; }

    // Commands of the popup menu.
    bool OnCmdMsg(UINT id) override;
    bool OnUpdateCmdUI(kiv::ui::CmdUI& ui) override;
    bool HasCommand(UINT id) const override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // Text lines of a record: its text (within the field) split at line
    // breaks, the final break dropped, indented by level.
    static QStringList RecordLines(const _MessageLineItem& item, bool indent);
    void ScheduleScroll();
    void SetLineColour(int line, bool red);

    std::vector<_MessageLineItem> m_Records;
    std::vector<int> m_LineRecord; // record of each text line
    // The last appended record ended without a line break: the next one
    // goes on in its line (a stage's text, then its result at level -1).
    bool m_bLineOpen = false;
    QFont m_Font;
    int m_nAutoClear = 0;
    int m_nMode = kBuild;
    bool m_bMenuLoop = false;
    QTextCursor m_Highlight; // at the start of the red line; null for none
    bool m_bScrollPending = false;
    kiv::ui::MessageWindow m_Bus;
};
