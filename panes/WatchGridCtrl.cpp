/*
 * Connects a four-column grid to a WatchList that works on the grid's own rows. Window messages,
 * menu commands, finished edits and drops all end as calls on m_List, which holds the row rules;
 * through Host the list reaches back for the selection, repainting, the display option and the
 * evaluator behind the project tree window. Create must run before the grid is used, as it adds
 * the columns and the prompt row. A row drag sets m_bDragging, which the drop handlers use to tell
 * the grid's own rows from text dragged in from elsewhere.
 */
#include "panes/WatchGridCtrl.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

#include "abi/Messages.h"
#include "abi/WatchCalc.h"
#include "panes/DockBarMenus.h"
#include "panes/WatchTexts.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"

CWatchGridCtrl::CWatchGridCtrl(QWidget* parent) : CGridCtrl(parent) {
    RegisterDockBarMenus();
    setObjectName(QStringLiteral("CWatchGridCtrl"));
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(false);
    // In a Qt scroll area the drag events arrive at the viewport, so it must accept drops as well.
    viewport()->setAcceptDrops(true);
    SetUpCommands();
}

BOOL CWatchGridCtrl::Create(QWidget* parent) {
    if (!CGridCtrl::Create(parent)) return FALSE;
    // The column numbers are relied on elsewhere: CommitEdit takes 0 as the name and 1 as the
    // value, and resizeEvent stretches 3.
    InsertColumn(0, "\xb1\xed\xb4\xef\xca\xbd", 300); // 表达式
    InsertColumn(1, "\xd6\xb5", 120);                 // 值
    InsertColumn(2, "\xb8\xf1\xca\xbd", 60);          // 格式
    InsertColumn(3, "\xca\xf4\xd0\xd4", 100);         // 属性
    EnableGridLines(true);
    DeleteAllRows();
    AddPromptRow();
    return TRUE;
}

// ---------------------------------------------------------------- the list's host

void CWatchGridCtrl::Host::Calc(std::uintptr_t operation, void* argument) {
    // The window handle is looked up for each request and not kept, so a tree window created later
    // is found. It is 0 while the global data or pane table does not exist.
    GLOBALDATA* g = CustomGetGlobalData();
    const HWND tree = g && g->pPaneTable ? g->pPaneTable->hWorkspace2Wnd : 0;
    SendMessage(tree, UM_CALC_EXPRESS, WPARAM(operation), reinterpret_cast<LPARAM>(argument));
}

int CWatchGridCtrl::Host::DisplayOption() const {
    GLOBALDATA* g = CustomGetGlobalData();
    return g && g->pWindowOption ? g->pWindowOption->View_Value_Display : WATCH_DISPLAY_BY_TYPE;
}

// ---------------------------------------------------------------- editing

void CWatchGridCtrl::InsertRow() {
    // When the list refuses the row, no editor opens. Otherwise column 0 is made current first, so
    // that CommitEdit hands the typed text to CommitName.
    if (!m_List.InsertRow()) return;
    m_nCurColumn = 0;
    BeginEdit();
}

// The current column decides where the text goes, so it must still be the edited one when
// UM_END_EDIT arrives. Text from columns other than 0 and 1 is ignored; the format list commits
// through UM_END_COMBO.
void CWatchGridCtrl::CommitEdit() {
    if (m_nCurColumn == 0)
        m_List.CommitName(GetEditText());
    else if (m_nCurColumn == 1)
        m_List.CommitValue(GetEditText());
}

// ---------------------------------------------------------------- messages

LRESULT CWatchGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_ADD_WATCH_EXPRESSION:
        if (wParam) AddExpression(reinterpret_cast<const char*>(wParam), -1);
        return 1;
    case UM_REFRESH_WATCH_VALUES:
        RefreshValues();
        return 1;
    case UM_END_EDIT:
        CommitEdit();
        return 1;
    case UM_END_COMBO:
        CommitCombo();
        return 1;
    case UM_ADD_WATCH:
        BuildChildren(reinterpret_cast<CGridNodeItem*>(wParam));
        return 1;
    // wParam is the caller's vector and lParam the direction: nonzero writes the rows' expressions
    // into it, zero loads the rows from it.
    case UM_WATCH_LIST: {
        auto* list = reinterpret_cast<std::vector<std::string>*>(wParam);
        if (!list) return 1;
        if (lParam)
            SaveList(*list);
        else
            LoadList(*list);
        return 1;
    }
    case UM_CLEAN_WATCH_LIST:
        CleanList();
        return 1;
    case UM_CLOSE_IN_PLACE_EDITOR:
        CloseInPlaceEditor(int(wParam));
        return 1;
    // The buffer carries input as well as output: its first byte, compared with 1, is an option
    // for the description and must be read before the text overwrites it. The caller has to
    // provide kWatchTextBufferSize bytes; longer text is cut to fit with its NUL.
    case UM_FORMAT_WATCH_VALUE: {
        auto* buffer = reinterpret_cast<char*>(wParam);
        const auto* item = reinterpret_cast<const _WatchItem*>(lParam);
        if (!buffer || !item) return 1;
        const std::string text = WatchValueDescription(*item, buffer[0] == 1);
        std::snprintf(buffer, kWatchTextBufferSize, "%s", text.c_str());
        return 1;
    }
    case WM_COMMAND:
        // Only the low 16 bits are the command id, so 0x00010005 runs command 5.
        OnCmdMsg(UINT(wParam & 0xFFFF));
        return 1;
    default:
        return CGridCtrl::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- commands

void CWatchGridCtrl::SetUpCommands() {
    OnCommand(ID_WATCH_EDIT, [this](UINT) { BeginEdit(); });
    // Enabled by the cell in the current column, not by the row alone: a row can allow editing in
    // one column and not in another.
    OnUpdateCommand(ID_WATCH_EDIT, [this](kiv::ui::CmdUI& ui) {
        const CGridNodeItem* row = GetSelectedRow();
        ui.Enable(row && (row->Cell(m_nCurColumn).nFlags &
                          (GRID_CELL_NAME_EDIT | GRID_CELL_VALUE_EDIT | GRID_CELL_COMBO)));
    });
    OnCommand(ID_WATCH_DELETE, [this](UINT) { DeleteRow(); });
    OnUpdateCommand(ID_WATCH_DELETE,
                    [this](kiv::ui::CmdUI& ui) { ui.Enable(m_List.CanDelete(GetSelectedRow())); });
    OnCommand(ID_WATCH_CLEAR, [this](UINT) { ClearAll(); });
    OnUpdateCommand(ID_WATCH_CLEAR, [this](kiv::ui::CmdUI& ui) { ui.Enable(!IsLocalMode()); });
    // The format number is the distance from the first id, so the first command gives 0 and the
    // next 1. The ids must stay consecutive and in the order of the format numbers.
    OnCommandRange(ID_WATCH_FORMAT_BINARY, ID_WATCH_FORMAT_HEX,
                   [this](UINT id) { SetUnifiedFormat(int(id - ID_WATCH_FORMAT_BINARY)); });
    OnUpdateCommandRange(ID_WATCH_FORMAT_BINARY, ID_WATCH_FORMAT_HEX,
                         [](kiv::ui::CmdUI& ui) { ui.Enable(); });
    OnCommand(ID_WATCH_MEMORY, [this](UINT) { GotoMemory(); });
    OnUpdateCommand(ID_WATCH_MEMORY, [this](kiv::ui::CmdUI& ui) { ui.Enable(GetSelectedRow() != nullptr); });
    OnCommand(ID_WATCH_MOVE_UP, [this](UINT) { MoveRowUp(); });
    OnUpdateCommand(ID_WATCH_MOVE_UP,
                    [this](kiv::ui::CmdUI& ui) { ui.Enable(m_List.CanMoveUp(GetSelectedIndex())); });
    OnCommand(ID_WATCH_MOVE_DOWN, [this](UINT) { MoveRowDown(); });
    OnUpdateCommand(ID_WATCH_MOVE_DOWN,
                    [this](kiv::ui::CmdUI& ui) { ui.Enable(m_List.CanMoveDown(GetSelectedIndex())); });
}

QMenu* CWatchGridCtrl::BuildMenu() {
    return kiv::ui::BuildPopupMenu(IDR_WATCH_MENU, 0, this, this);
}

void CWatchGridCtrl::ShowMenu(const QPoint& screen) {
    m_bMenuLoop = true;
    kiv::ui::TrackPopupMenu(IDR_WATCH_MENU, 0, screen, this, this);
    m_bMenuLoop = false;
}

// ---------------------------------------------------------------- sizing

void CWatchGridCtrl::resizeEvent(QResizeEvent* event) {
    CGridCtrl::resizeEvent(event);
    // Resizes can come before Create has added the columns. Returning here also keeps m_bFirstSize
    // set until there are columns to size.
    if (ColumnCount() < 4) return;
    QHeaderView* h = header();
    // The starting widths are applied once, so widths the user drags later survive further
    // resizes.
    if (m_bFirstSize) {
        m_bFirstSize = false;
        h->resizeSection(0, 300);
        h->resizeSection(1, 120);
        h->resizeSection(2, 60);
    }
    // The last column takes what the others leave, but at least 100. With 300, 120 and 60 taken, a
    // 700 wide viewport gives it 220; at 500 only 20 would remain, so it gets 100 and the grid is
    // wider than its viewport.
    const int rest = viewport()->width() - h->sectionSize(0) - h->sectionSize(1) - h->sectionSize(2);
    h->resizeSection(3, std::max(100, rest));
}

// ---------------------------------------------------------------- drag and drop

QMimeData* CWatchGridCtrl::BeginRowDrag(int index) {
    const CGridNodeItem* row = FindRow(index);
    if (IsLocalMode() || !row || row->m_pParent || row->m_bPrompt) return nullptr;
    m_bDragging = true;
    m_nDragSource = index;
    auto* data = new QMimeData;
    data->setText(kiv::ui::FromGbk(row->m_strName));
    return data;
}

void CWatchGridCtrl::EndRowDrag() {
    m_bDragging = false;
    m_nDragSource = -1;
}

void CWatchGridCtrl::startDrag(Qt::DropActions) {
    QMimeData* data = BeginRowDrag(GetSelectedIndex());
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Returns when the drag is over. The result is not needed, because DropAt has by then moved or
    // copied the row in the list itself. EndRowDrag follows in either case, which also resets the
    // state after a cancelled drag.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    EndRowDrag();
}

Qt::DropAction CWatchGridCtrl::DragAction(bool ctrlHeld) const {
    if (m_bDragging) return ctrlHeld ? Qt::CopyAction : Qt::MoveAction;
    // Foreign text is always copied, so the source is not told to remove it.
    return Qt::CopyAction;
}

void CWatchGridCtrl::dragEnterEvent(QDragEnterEvent* event) {
    setFocus(Qt::OtherFocusReason);
    if (IsLocalMode() || (!m_bDragging && !event->mimeData()->hasText())) {
        event->ignore();
        return;
    }
    // Only a first answer; dragMoveEvent sets the action that fits the Ctrl key.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CWatchGridCtrl::dragMoveEvent(QDragMoveEvent* event) {
    if (IsLocalMode() || (!m_bDragging && !event->mimeData()->hasText())) {
        event->ignore();
        return;
    }
    event->setDropAction(DragAction((event->modifiers() & Qt::ControlModifier) != 0));
    event->accept();
}

// The drag state is kept, so a row dragged out of the grid can come back and still be dropped as a
// row.
void CWatchGridCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void CWatchGridCtrl::dropEvent(QDropEvent* event) {
    const QModelIndex hit = indexAt(event->position().toPoint());
    // A drop on no row gives -1, which for text means above the prompt row.
    const int target =
        hit.isValid() ? VisibleIndexOf(static_cast<CGridNodeItem*>(hit.internalPointer())) : -1;
    const Qt::DropAction action = DragAction((event->modifiers() & Qt::ControlModifier) != 0);
    // The action is reported back only when something was done; a refused drop is ignored.
    if (DropAt(target, action, event->mimeData())) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

// A copy or added text reports whether the list took it, while a move counts as done whatever
// MoveRow did. The drag flag is cleared on every path, including refusal in local mode.
bool CWatchGridCtrl::DropAt(int target, Qt::DropAction action, const QMimeData* data) {
    m_nDropTarget = target;
    bool done = false;
    if (IsLocalMode()) {
        done = false;
    } else if (m_bDragging) {
        if (action == Qt::CopyAction) {
            done = m_List.CopyRow(m_nDragSource, target);
        } else {
            m_List.MoveRow(m_nDragSource, target);
            done = true;
        }
    } else if (data && data->hasText()) {
        done = AddExpression(kiv::ui::ToGbk(data->text()), target);
    }
    m_bDragging = false;
    return done;
}
