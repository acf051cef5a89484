#include "panes/WatchGridCtrl.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "abi/Messages.h"
#include "abi/WatchCalc.h"
#include "panes/DockBarMenus.h"
#include "panes/WatchTexts.h"
#include "platform/core/Gbk.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"
#include "shared/ValueConverters.h"

namespace {

std::uint32_t ValueOf(const _WatchItem& item) {
    std::uint32_t v;
    std::memcpy(&v, item.Value, 4);
    return v;
}

std::string NameOf(const _WatchItem& item) {
    return std::string(item.szName, strnlen(item.szName, sizeof item.szName));
}

} // namespace

std::string DockBarString(unsigned number) {
    return kiv::LoadString(kDockBarStrings, number);
}

CWatchGridCtrl::CWatchGridCtrl(QWidget* parent) : CGridCtrl(parent) {
    RegisterDockBarMenus();
    setObjectName(QStringLiteral("CWatchGridCtrl"));
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(false);
    viewport()->setAcceptDrops(true);
    SetUpCommands();
}

BOOL CWatchGridCtrl::Create(QWidget* parent) {
    if (!CGridCtrl::Create(parent)) return FALSE;
    InsertColumn(0, "\xb1\xed\xb4\xef\xca\xbd", 300); // 表达式
    InsertColumn(1, "\xd6\xb5", 120);                 // 值
    InsertColumn(2, "\xb8\xf1\xca\xbd", 60);          // 格式
    InsertColumn(3, "\xca\xf4\xd0\xd4", 100);         // 属性
    EnableGridLines(true);
    DeleteAllRows();
    AddPromptRow();
    return TRUE;
}

std::string CWatchGridCtrl::PromptText() const {
    return DockBarString(IDS_WATCH_PROMPT);
}

void CWatchGridCtrl::SetLocalMode(bool local) {
    if (local == m_bFixedRows) return;
    m_bFixedRows = local;
    BeginChange();
    // The local-variable pane has no prompt row.
    if (local)
        std::erase_if(m_Rows, [](const auto& row) { return row->m_bPrompt; });
    else if (!PromptRow())
        AddPromptRow();
    EndChange();
}

// ---------------------------------------------------------------- evaluation

void CWatchGridCtrl::Calc(WPARAM operation, void* argument) const {
    GLOBALDATA* g = CustomGetGlobalData();
    const HWND tree = g && g->pPaneTable ? g->pPaneTable->hWorkspace2Wnd : 0;
    SendMessage(tree, UM_CALC_EXPRESS, operation, reinterpret_cast<LPARAM>(argument));
}

int CWatchGridCtrl::DisplayOption() const {
    GLOBALDATA* g = CustomGetGlobalData();
    return g && g->pWindowOption ? g->pWindowOption->View_Value_Display : WATCH_DISPLAY_BY_TYPE;
}

void CWatchGridCtrl::EvaluateRow(CGridNodeItem* row) {
    const std::string text = row->m_strName;
    Calc(reinterpret_cast<WPARAM>(text.c_str()), row->m_pItem.get());
}

void CWatchGridCtrl::InitRowCells(CGridNodeItem* row) {
    row->ResetRow();
    if (!m_bFixedRows) row->EnableNameEdit(0, true);
    const _WatchItem& item = row->Item();
    if (item.nStatus != WATCH_STATE_VALUE) return;
    if (item.nSpace != WATCH_SPACE_NONE) {
        row->SetIcon(2, row->m_nFormat);
        row->EnableCombo(2, true);
    }
    if (IsWatchScalar(item)) row->EnableValueEdit(1, true);
    if (item.nChildren > 0) row->m_nFlags = GRID_ROW_EXPANDABLE | GRID_ROW_COLLAPSED;
}

void CWatchGridCtrl::FormatRow(CGridNodeItem* row, bool fresh) {
    const _WatchItem& item = row->Item();
    if (fresh && item.nStatus == WATCH_STATE_VALUE) {
        row->m_nFormat = WatchDefaultFormat(item, DisplayOption());
        if (row->Cell(2).nFlags & GRID_CELL_ICON) row->Cell(2).nImage = std::uint32_t(row->m_nFormat);
    }
    WatchRowTexts texts = FormatWatchRow(item, row->m_nFormat);
    row->Cell(1).strText = std::move(texts.value);
    row->Cell(3).strText = std::move(texts.attribute);
}

CGridNodeItem* CWatchGridCtrl::PromptRow() const {
    for (const auto& row : m_Rows)
        if (row->m_bPrompt) return row.get();
    return nullptr;
}

int CWatchGridCtrl::PromptIndex() const {
    return VisibleIndexOf(PromptRow());
}

bool CWatchGridCtrl::Owns(const CGridNodeItem* node) const {
    std::vector<const CGridNodeItems*> lists{&m_Rows};
    while (!lists.empty()) {
        const CGridNodeItems* list = lists.back();
        lists.pop_back();
        for (const auto& row : *list) {
            if (row.get() == node) return true;
            lists.push_back(&row->m_Children);
        }
    }
    return false;
}

// ---------------------------------------------------------------- rows

void CWatchGridCtrl::AddPromptRow() {
    if (m_bFixedRows || PromptRow()) return;
    const CGridNodeItem* selected = GetSelectedRow();
    if (!m_Rows.empty() && selected && selected != m_Rows.back().get()) return;
    BeginChange();
    auto row = std::make_unique<CGridNodeItem>();
    row->m_strName = PromptText();
    row->m_bPrompt = true;
    InitRowCells(row.get());
    m_Rows.push_back(std::move(row));
    EndChange();
}

bool CWatchGridCtrl::AddExpression(const std::string& text, int index) {
    if (m_bFixedRows || text.empty()) return false;
    if (index < 0) index = PromptIndex();
    int position = index < 0 ? -1 : TopLevelPosition(index);
    if (position < 0) position = int(m_Rows.size());
    // Never below the prompt row.
    if (const CGridNodeItem* prompt = PromptRow()) {
        for (int i = 0; i < int(m_Rows.size()); ++i)
            if (m_Rows[std::size_t(i)].get() == prompt) position = std::min(position, i);
    }
    BeginChange();
    auto row = std::make_unique<CGridNodeItem>();
    row->m_strName = text;
    CGridNodeItem* raw = row.get();
    EvaluateRow(raw);
    InitRowCells(raw);
    FormatRow(raw, true);
    m_Rows.insert(m_Rows.begin() + position, std::move(row));
    SelectRow(raw);
    EndChange();
    return true;
}

void CWatchGridCtrl::DeleteRow() {
    DeleteRowAt(GetSelectedIndex());
}

void CWatchGridCtrl::DeleteRowAt(int index) {
    if (m_bFixedRows) return;
    const CGridNodeItem* row = FindRow(index);
    if (!row || row->m_bPrompt || row->m_pParent) return;
    BeginChange();
    std::erase_if(m_Rows, [row](const auto& r) { return r.get() == row; });
    m_pKeepSelected = nullptr;
    EndChange();
    SelectIndex(std::min(index, GetItemCount() - 1));
}

void CWatchGridCtrl::InsertRow() {
    if (m_bFixedRows) return;
    int index = GetSelectedIndex();
    if (index < 0) index = PromptIndex();
    int position = index < 0 ? int(m_Rows.size()) : TopLevelPosition(index);
    if (position < 0) position = int(m_Rows.size());
    BeginChange();
    auto row = std::make_unique<CGridNodeItem>();
    row->m_strName = PromptText();
    CGridNodeItem* raw = row.get();
    InitRowCells(raw);
    m_Rows.insert(m_Rows.begin() + position, std::move(row));
    SelectRow(raw);
    EndChange();
    m_nCurColumn = 0;
    BeginEdit();
}

void CWatchGridCtrl::MoveRowUp() {
    if (m_bFixedRows) return;
    const int s = GetSelectedIndex();
    const CGridNodeItem* row = FindRow(s);
    if (s < 1 || !row || row->m_pParent) return;
    if (row->m_bPrompt) {
        SelectIndex(s - 1);
        return;
    }
    MoveRow(s, s - 1);
}

void CWatchGridCtrl::MoveRowDown() {
    if (m_bFixedRows) return;
    const int s = GetSelectedIndex();
    const CGridNodeItem* row = FindRow(s);
    if (!row || row->m_bPrompt || row->m_pParent) return;
    const int target = s + 1 + VisibleDescendants(row);
    const CGridNodeItem* at = FindRow(target);
    if (!at) return;
    if (at->m_bPrompt) {
        SelectIndex(target);
        return;
    }
    MoveRow(s, target);
}

void CWatchGridCtrl::MoveRow(int from, int to) {
    if (m_bFixedRows) return;
    const int source = TopLevelPosition(from);
    if (source < 0) return;
    // Never below the prompt row.
    const int prompt = PromptIndex();
    if (prompt >= 0 && to >= prompt) to = prompt - 1;
    int target = to < 0 ? int(m_Rows.size()) : TopLevelPosition(to);
    if (target < 0) target = int(m_Rows.size());
    if (const CGridNodeItem* p = PromptRow())
        for (int i = 0; i < int(m_Rows.size()); ++i)
            if (m_Rows[std::size_t(i)].get() == p && target > i) target = i;
    if (target == source) return;
    BeginChange();
    std::unique_ptr<CGridNodeItem> row = std::move(m_Rows[std::size_t(source)]);
    CGridNodeItem* raw = row.get();
    m_Rows.erase(m_Rows.begin() + source);
    target = std::min(target, int(m_Rows.size()));
    m_Rows.insert(m_Rows.begin() + target, std::move(row));
    SelectRow(raw);
    EndChange();
}

void CWatchGridCtrl::ClearAll() {
    if (m_bFixedRows) return;
    DeleteAllRows();
    AddPromptRow();
}

void CWatchGridCtrl::CleanList() {
    // The pane keeps no prompt row until the list is loaded or cleared again.
    DeleteAllRows();
}

void CWatchGridCtrl::LoadList(const std::vector<std::string>& expressions) {
    BeginChange();
    DeleteAllRows();
    AddPromptRow();
    for (const std::string& e : expressions)
        AddExpression(e, -1);
    EndChange();
}

void CWatchGridCtrl::SaveList(std::vector<std::string>& expressions) const {
    expressions.clear();
    for (const auto& row : m_Rows)
        if (!row->m_bPrompt) expressions.push_back(row->m_strName);
}

// ---------------------------------------------------------------- values

void CWatchGridCtrl::ShowRow(CGridNodeItem* row, bool refresh) {
    const _WatchItem& item = row->Item();
    if (!refresh) {
        row->m_strName = NameOf(item);
        if (IsWatchScalar(item)) row->EnableValueEdit(1, true);
        if (item.nChildren > 0) row->m_nFlags = GRID_ROW_CHILD_EXPANDABLE | GRID_ROW_COLLAPSED;
        if (item.nSpace != WATCH_SPACE_NONE) {
            row->SetIcon(2, row->m_nFormat);
            row->EnableCombo(2, true);
        }
        FormatRow(row, true);
        return;
    }
    if (IsWatchScalar(item)) {
        const std::uint32_t before = ValueOf(item);
        const int failedBefore = item.bReadFailed;
        Calc(CALC_REFRESH, row->m_pItem.get());
        row->m_bChanged = ValueOf(row->Item()) != before || row->Item().bReadFailed != failedBefore;
    }
    FormatRow(row, false);
    if (row->IsExpanded())
        for (auto& child : row->m_Children)
            ShowRow(child.get(), true);
}

void CWatchGridCtrl::RefreshRow(CGridNodeItem* row, const _WatchItem& previous) {
    const _WatchItem& item = row->Item();
    const bool same = item.nStatus == previous.nStatus && item.nAddress == previous.nAddress &&
                      item.nSpace == previous.nSpace && item.nTypeDesc == previous.nTypeDesc &&
                      item.nType == previous.nType;
    if (same) {
        if (IsWatchScalar(item))
            row->m_bChanged = ValueOf(item) != ValueOf(previous) || item.bReadFailed != previous.bReadFailed;
        FormatRow(row, false);
        if (row->IsExpanded())
            for (auto& child : row->m_Children)
                ShowRow(child.get(), true);
        return;
    }
    // The expression names another object now: the row starts again.
    BeginChange();
    row->m_bChanged = 0;
    InitRowCells(row);
    FormatRow(row, true);
    EndChange();
}

void CWatchGridCtrl::RefreshValues() {
    if (m_bFixedRows) {
        RefreshLocals();
        return;
    }
    for (auto& row : m_Rows) {
        if (row->m_bPrompt) continue;
        const _WatchItem previous = row->Item();
        EvaluateRow(row.get());
        RefreshRow(row.get(), previous);
    }
    Repaint();
}

void CWatchGridCtrl::RefreshLocals() {
    std::int32_t count = 0;
    Calc(CALC_LOCAL_COUNT, &count);
    if (count < 0) count = 0;
    std::vector<_LocalVariableItem> locals(std::size_t(count) + 1);
    WatchLocalListRequest request{count, locals.data()};
    if (count > 0) Calc(CALC_LOCAL_LIST, &request);
    BeginChange();
    for (int i = 0; i < count; ++i) {
        _WatchItem item = WatchItemFromLocal(locals[std::size_t(i)]);
        item.nStatus = WATCH_STATE_VALUE;
        Calc(CALC_REFRESH, &item);
        Calc(CALC_CHILD_COUNT, &item);
        const std::string name = NameOf(item);
        int found = -1;
        // Earlier positions are taken by variables already placed.
        for (int r = i; r < int(m_Rows.size()); ++r)
            if (m_Rows[std::size_t(r)]->m_strName == name) {
                found = r;
                break;
            }
        if (found >= 0) {
            std::unique_ptr<CGridNodeItem> row = std::move(m_Rows[std::size_t(found)]);
            m_Rows.erase(m_Rows.begin() + found);
            const _WatchItem previous = row->Item();
            row->Item() = item;
            RefreshRow(row.get(), previous);
            m_Rows.insert(m_Rows.begin() + i, std::move(row));
        } else {
            auto row = std::make_unique<CGridNodeItem>();
            row->m_strName = name;
            row->Item() = item;
            InitRowCells(row.get());
            FormatRow(row.get(), true);
            m_Rows.insert(m_Rows.begin() + std::min(i, int(m_Rows.size())), std::move(row));
        }
    }
    if (int(m_Rows.size()) > count) m_Rows.resize(std::size_t(count));
    EndChange();
}

void CWatchGridCtrl::BuildChildren(CGridNodeItem* row) {
    if (!row || !Owns(row)) return;
    BeginChange();
    Calc(CALC_CHILD_COUNT, row->m_pItem.get());
    const int n = row->Item().nChildren;
    const _WatchItem& item = row->Item();
    const bool bulk = item.nType == WATCH_TYPE_ARRAY &&
                      (item.nTypeDesc == 0 || item.nTypeDesc == -1 || item.nElements == 1);
    auto append = [&](const _WatchItem& record) {
        auto child = std::make_unique<CGridNodeItem>();
        child->Item() = record;
        child->m_nLevel = std::uint8_t(row->m_nLevel + 1);
        child->m_pParent = row;
        CGridNodeItem* raw = child.get();
        row->m_Children.push_back(std::move(child));
        ShowRow(raw, false);
    };
    if (bulk) {
        _WatchItem element0{};
        WatchDumpRequest request{row->m_pItem.get(), &element0, nullptr, nullptr};
        Calc(CALC_DUMP, &request);
        // Only the bytes the evaluator read are looked at: elements beyond them show as unread.
        const std::uint32_t size = request.pData && request.pFlags ? WatchDumpSize(row->Item(), element0) : 0;
        row->m_Children.reserve(std::size_t(std::max(0, n)));
        for (int i = 0; i < n; ++i)
            append(WatchArrayElement(element0, i, request.pData, request.pFlags, size));
        std::free(request.pData);
        std::free(request.pFlags);
    } else {
        for (int i = 0; i < n; ++i) {
            _WatchItem child = row->Item();
            child.nChildren = i;
            Calc(CALC_GET_CHILD, &child);
            Calc(CALC_CHILD_COUNT, &child);
            append(child);
        }
    }
    EndChange();
}

// ---------------------------------------------------------------- commits

void CWatchGridCtrl::CommitEdit() {
    CGridNodeItem* row = GetSelectedRow();
    if (!row) return;
    const std::string text = GetEditText();
    if (m_nCurColumn == 0) {
        if (m_bFixedRows || row->m_pParent || kiv::GbkEqualNoCase(text, row->m_strName)) return;
        BeginChange();
        if (!text.empty()) {
            const bool wasPrompt = row->m_bPrompt;
            row->m_bPrompt = false;
            row->m_strName = text;
            row->m_bChanged = 0;
            std::memset(row->m_pItem.get(), 0, sizeof(_WatchItem));
            EvaluateRow(row);
            InitRowCells(row);
            FormatRow(row, true);
            EndChange();
            if (wasPrompt) {
                SelectRow(row);
                AddPromptRow();
            }
            return;
        }
        if (row->m_bPrompt) {
            row->m_strName = PromptText();
            std::memset(row->m_pItem.get(), 0, sizeof(_WatchItem));
            InitRowCells(row);
            FormatRow(row, false);
            EndChange();
            return;
        }
        EndChange();
        DeleteRow();
        return;
    }
    if (m_nCurColumn != 1 || !(row->Cell(1).nFlags & GRID_CELL_VALUE_EDIT)) return;
    if (text.empty() || kiv::GbkEqualNoCase(text, row->Cell(1).strText)) return;
    std::string number = text;
    const int type = row->Item().nType;
    if (row->m_nFormat == WATCH_FORMAT_DECIMAL && (type == WATCH_TYPE_FLOAT || type == 12) &&
        number.find_first_of("hHxX.") == std::string::npos)
        number += ".";
    std::uint32_t value = 0;
    if (!IsConstantData(number, value, static_cast<unsigned char>(row->m_nFormat))) return;
    const std::uint32_t before = ValueOf(row->Item());
    std::memcpy(row->Item().Value, &value, 4);
    Calc(CALC_WRITE_VALUE, row->m_pItem.get());
    Calc(CALC_REFRESH, row->m_pItem.get());
    FormatRow(row, false);
    if (ValueOf(row->Item()) != before) row->m_bChanged = 1;
    Repaint();
}

void CWatchGridCtrl::CommitCombo() {
    CGridNodeItem* row = GetSelectedRow();
    const int format = GetComboSel();
    if (!row || format < 0 || format > 2) return;
    row->m_nFormat = format;
    if (row->Cell(2).nFlags & GRID_CELL_ICON) row->Cell(2).nImage = std::uint32_t(format);
    FormatRow(row, false);
    Repaint();
}

void CWatchGridCtrl::SetUnifiedFormat(int format) {
    for (int i = 0; CGridNodeItem* row = FindRow(i); ++i) {
        row->m_nFormat = format;
        if (row->m_bPrompt || row->Item().nStatus != WATCH_STATE_VALUE) continue;
        if (row->Cell(2).nFlags & GRID_CELL_ICON) row->Cell(2).nImage = std::uint32_t(format);
        FormatRow(row, false);
    }
    Repaint();
}

std::string CWatchGridCtrl::RowPath(const CGridNodeItem* row) const {
    if (!row) return {};
    std::string path = row->m_strName;
    for (const CGridNodeItem* a = row->m_pParent; a; a = a->m_pParent)
        path = a->m_strName + (a->Item().nType == WATCH_TYPE_ARRAY ? "" : ".") + path;
    return path;
}

void CWatchGridCtrl::GotoMemory() {
    const CGridNodeItem* row = GetSelectedRow();
    if (!row) return;
    const std::string path = RowPath(row);
    Calc(CALC_INFO_WINDOW, const_cast<char*>(path.c_str()));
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
    case UM_FORMAT_WATCH_VALUE: {
        auto* buffer = reinterpret_cast<char*>(wParam);
        const auto* item = reinterpret_cast<const _WatchItem*>(lParam);
        if (!buffer || !item) return 1;
        const std::string text = WatchValueDescription(*item, buffer[0] == 1);
        std::snprintf(buffer, kWatchTextBufferSize, "%s", text.c_str());
        return 1;
    }
    case WM_COMMAND:
        OnCmdMsg(UINT(wParam & 0xFFFF));
        return 1;
    default:
        return CGridCtrl::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- commands

void CWatchGridCtrl::SetUpCommands() {
    OnCommand(ID_WATCH_EDIT, [this](UINT) { BeginEdit(); });
    OnUpdateCommand(ID_WATCH_EDIT, [this](kiv::ui::CmdUI& ui) {
        const CGridNodeItem* row = GetSelectedRow();
        ui.Enable(row && (row->Cell(m_nCurColumn).nFlags &
                          (GRID_CELL_NAME_EDIT | GRID_CELL_VALUE_EDIT | GRID_CELL_COMBO)));
    });
    OnCommand(ID_WATCH_DELETE, [this](UINT) { DeleteRow(); });
    OnUpdateCommand(ID_WATCH_DELETE, [this](kiv::ui::CmdUI& ui) {
        const CGridNodeItem* row = GetSelectedRow();
        ui.Enable(!m_bFixedRows && row && !row->m_bPrompt);
    });
    OnCommand(ID_WATCH_CLEAR, [this](UINT) { ClearAll(); });
    OnUpdateCommand(ID_WATCH_CLEAR, [this](kiv::ui::CmdUI& ui) { ui.Enable(!m_bFixedRows); });
    OnCommandRange(ID_WATCH_FORMAT_BINARY, ID_WATCH_FORMAT_HEX,
                   [this](UINT id) { SetUnifiedFormat(int(id - ID_WATCH_FORMAT_BINARY)); });
    OnUpdateCommandRange(ID_WATCH_FORMAT_BINARY, ID_WATCH_FORMAT_HEX,
                         [](kiv::ui::CmdUI& ui) { ui.Enable(); });
    OnCommand(ID_WATCH_MEMORY, [this](UINT) { GotoMemory(); });
    OnUpdateCommand(ID_WATCH_MEMORY, [this](kiv::ui::CmdUI& ui) { ui.Enable(GetSelectedRow() != nullptr); });
    OnCommand(ID_WATCH_MOVE_UP, [this](UINT) { MoveRowUp(); });
    OnUpdateCommand(ID_WATCH_MOVE_UP, [this](kiv::ui::CmdUI& ui) {
        const int s = GetSelectedIndex();
        const CGridNodeItem* row = GetSelectedRow();
        ui.Enable(!m_bFixedRows && s > 0 && s < GetItemCount() - 1 && row && !row->m_pParent);
    });
    OnCommand(ID_WATCH_MOVE_DOWN, [this](UINT) { MoveRowDown(); });
    OnUpdateCommand(ID_WATCH_MOVE_DOWN, [this](kiv::ui::CmdUI& ui) {
        const int s = GetSelectedIndex();
        const CGridNodeItem* row = GetSelectedRow();
        ui.Enable(!m_bFixedRows && s >= 0 && s < GetItemCount() - 2 && row && !row->m_pParent);
    });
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
    if (ColumnCount() < 4) return;
    QHeaderView* h = header();
    if (m_bFirstSize) {
        m_bFirstSize = false;
        h->resizeSection(0, 300);
        h->resizeSection(1, 120);
        h->resizeSection(2, 60);
    }
    const int rest = viewport()->width() - h->sectionSize(0) - h->sectionSize(1) - h->sectionSize(2);
    h->resizeSection(3, std::max(100, rest));
}

// ---------------------------------------------------------------- drag and drop

QMimeData* CWatchGridCtrl::BeginRowDrag(int index) {
    const CGridNodeItem* row = FindRow(index);
    if (m_bFixedRows || !row || row->m_pParent || row->m_bPrompt) return nullptr;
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
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    EndRowDrag();
}

Qt::DropAction CWatchGridCtrl::DragAction(bool ctrlHeld) const {
    if (m_bDragging) return ctrlHeld ? Qt::CopyAction : Qt::MoveAction;
    return Qt::CopyAction;
}

void CWatchGridCtrl::dragEnterEvent(QDragEnterEvent* event) {
    setFocus(Qt::OtherFocusReason);
    if (m_bFixedRows || (!m_bDragging && !event->mimeData()->hasText())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CWatchGridCtrl::dragMoveEvent(QDragMoveEvent* event) {
    if (m_bFixedRows || (!m_bDragging && !event->mimeData()->hasText())) {
        event->ignore();
        return;
    }
    event->setDropAction(DragAction((event->modifiers() & Qt::ControlModifier) != 0));
    event->accept();
}

void CWatchGridCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void CWatchGridCtrl::dropEvent(QDropEvent* event) {
    const QModelIndex hit = indexAt(event->position().toPoint());
    const int target =
        hit.isValid() ? VisibleIndexOf(static_cast<CGridNodeItem*>(hit.internalPointer())) : -1;
    const Qt::DropAction action = DragAction((event->modifiers() & Qt::ControlModifier) != 0);
    if (DropAt(target, action, event->mimeData())) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

bool CWatchGridCtrl::DropAt(int target, Qt::DropAction action, const QMimeData* data) {
    m_nDropTarget = target;
    bool done = false;
    if (m_bFixedRows) {
        done = false;
    } else if (m_bDragging) {
        if (action == Qt::CopyAction) {
            const int source = TopLevelPosition(m_nDragSource);
            if (source >= 0) {
                int position = target < 0 ? -1 : TopLevelPosition(target);
                if (position < 0 || m_Rows[std::size_t(position)]->m_bPrompt) {
                    const int prompt = PromptIndex();
                    position = prompt < 0 ? int(m_Rows.size()) : TopLevelPosition(prompt);
                }
                BeginChange();
                std::unique_ptr<CGridNodeItem> copy = m_Rows[std::size_t(source)]->Copy(nullptr);
                CGridNodeItem* raw = copy.get();
                m_Rows.insert(m_Rows.begin() + position, std::move(copy));
                SelectRow(raw);
                EndChange();
                done = true;
            }
        } else {
            MoveRow(m_nDragSource, target < 0 ? PromptIndex() : target);
            done = true;
        }
    } else if (data && data->hasText()) {
        done = AddExpression(kiv::ui::ToGbk(data->text()), target);
    }
    m_bDragging = false;
    return done;
}
