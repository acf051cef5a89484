/*
 * Keeps the rows of a watch pane in step with the evaluator and with what the user types. An
 * expression becomes a row in three ordered steps: EvaluateRow fills its record, InitRowCells sets
 * up the cells from that record, and FormatRow turns it into text. A refresh evaluates again and
 * compares with a copy of the old record, to decide between marking a change and starting the row
 * over. The methods share m_Rows, which owns the rows, and m_bLocal, which shuts out expression
 * editing. Visible indexes count expanded children, so they are turned into top-level positions
 * before m_Rows is indexed.
 */
#include "panes/WatchList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "abi/WatchCalc.h"
#include "panes/WatchTexts.h"
#include "platform/core/Gbk.h"
#include "shared/ValueConverters.h"

namespace {

// The four value bytes in host order. The result is compared with another reading of the same
// kind, so byte order does not matter here.
std::uint32_t ValueOf(const _WatchItem& item) {
    std::uint32_t v;
    std::memcpy(&v, item.Value, 4);
    return v;
}

// The length is bounded by the field, so a name that fills szName without a terminator does not
// run on into the next member.
std::string NameOf(const _WatchItem& item) {
    return std::string(item.szName, strnlen(item.szName, sizeof item.szName));
}

} // namespace

void WatchList::SetLocalMode(bool local) {
    if (local == m_bLocal) return;
    // Stored before the rows change, because AddPromptRow returns at once while m_bLocal is set;
    // with the old value, leaving local mode would bring no prompt row back.
    m_bLocal = local;
    m_Host.BeginChange();
    // The local-variable pane has no prompt row.
    if (local)
        std::erase_if(m_Rows, [](const auto& row) { return row->m_bPrompt; });
    else if (!PromptRow())
        AddPromptRow();
    m_Host.EndChange();
}

std::string WatchList::PromptText() const {
    return DockBarString(IDS_WATCH_PROMPT);
}

// ---------------------------------------------------------------- evaluation

void WatchList::EvaluateRow(CGridNodeItem* row) {
    // The operation argument doubles as a pointer to the expression's text, and the result goes
    // into the row's own record. The text is a local copy, so the pointer holds just for the
    // duration of this call.
    const std::string text = row->m_strName;
    Calc(reinterpret_cast<std::uintptr_t>(text.c_str()), row->m_pItem.get());
}

// Reads the record, so a new expression must be evaluated before this call. Without a value in the
// record, the row gets no format combo, value editing or expansion mark here.
void WatchList::InitRowCells(CGridNodeItem* row) {
    row->ResetRow();
    if (!m_bLocal) row->EnableNameEdit(0, true);
    const _WatchItem& item = row->Item();
    if (item.nStatus != WATCH_STATE_VALUE) return;
    if (item.nSpace != WATCH_SPACE_NONE) {
        row->SetIcon(2, row->m_nFormat);
        row->EnableCombo(2, true);
    }
    if (IsWatchScalar(item)) row->EnableValueEdit(1, true);
    if (item.nChildren > 0) row->m_nFlags = GRID_ROW_EXPANDABLE | GRID_ROW_COLLAPSED;
}

void WatchList::FormatRow(CGridNodeItem* row, bool fresh) {
    const _WatchItem& item = row->Item();
    // A fresh row takes the default for its type and the pane's display option. Otherwise
    // m_nFormat stays, so a format chosen by the user survives a refresh.
    if (fresh && item.nStatus == WATCH_STATE_VALUE) {
        row->m_nFormat = WatchDefaultFormat(item, m_Host.DisplayOption());
        if (row->Cell(2).nFlags & GRID_CELL_ICON) row->Cell(2).nImage = std::uint32_t(row->m_nFormat);
    }
    WatchRowTexts texts = FormatWatchRow(item, row->m_nFormat);
    row->Cell(1).strText = std::move(texts.value);
    row->Cell(3).strText = std::move(texts.attribute);
}

CGridNodeItem* WatchList::PromptRow() const {
    for (const auto& row : m_Rows)
        if (row->m_bPrompt) return row.get();
    return nullptr;
}

int WatchList::PromptIndex() const {
    return VisibleIndexIn(m_Rows, PromptRow());
}

bool WatchList::Owns(const CGridNodeItem* node) const {
    return ContainsRow(m_Rows, node);
}

// ---------------------------------------------------------------- rows

void WatchList::AddPromptRow() {
    if (m_bLocal || PromptRow()) return;
    const CGridNodeItem* selected = m_Host.SelectedRow();
    // With rows present, the prompt is appended if nothing is selected or if the last top-level
    // row is. CommitName selects its row first for this reason.
    if (!m_Rows.empty() && selected && selected != m_Rows.back().get()) return;
    m_Host.BeginChange();
    auto row = std::make_unique<CGridNodeItem>();
    row->m_strName = PromptText();
    row->m_bPrompt = true;
    InitRowCells(row.get());
    m_Rows.push_back(std::move(row));
    m_Host.EndChange();
}

bool WatchList::AddExpression(const std::string& text, int index) {
    if (m_bLocal || text.empty()) return false;
    // A visible index counts the children of expanded rows, a position in m_Rows does not. With a,
    // b and the prompt, and a showing 3 children, index -1 becomes visible index 5 and then
    // position 2, just before the prompt.
    if (index < 0) index = PromptIndex();
    int position = index < 0 ? -1 : TopLevelPositionIn(m_Rows, index);
    if (position < 0) position = int(m_Rows.size());
    // Never below the prompt row.
    if (const CGridNodeItem* prompt = PromptRow()) {
        for (int i = 0; i < int(m_Rows.size()); ++i)
            if (m_Rows[std::size_t(i)].get() == prompt) position = std::min(position, i);
    }
    m_Host.BeginChange();
    auto row = std::make_unique<CGridNodeItem>();
    row->m_strName = text;
    CGridNodeItem* raw = row.get();
    // The record has to be filled before the cells are set up and formatted. An expression the
    // evaluator rejects still becomes a row, showing the error text.
    EvaluateRow(raw);
    InitRowCells(raw);
    FormatRow(raw, true);
    m_Rows.insert(m_Rows.begin() + position, std::move(row));
    m_Host.SelectRow(raw);
    m_Host.EndChange();
    return true;
}

void WatchList::DeleteRowAt(int index) {
    if (m_bLocal) return;
    const CGridNodeItem* row = FindVisibleRow(m_Rows, index);
    // A child exists through its parent's expansion, and the prompt has to stay for typing, so
    // neither can be deleted here.
    if (!row || row->m_bPrompt || row->m_pParent) return;
    m_Host.BeginChange();
    std::erase_if(m_Rows, [row](const auto& r) { return r.get() == row; });
    // The erased row is destroyed with its unique_ptr, so the selection is dropped before the
    // change ends and the view looks at the rows again.
    m_Host.SelectRow(nullptr);
    m_Host.EndChange();
    // The following row has moved up to the same index. If the deleted row was the last visible
    // one the index is clamped: deleting index 4 of 5 rows selects index 3.
    m_Host.SelectRow(FindVisibleRow(m_Rows, std::min(index, ItemCount() - 1)));
}

CGridNodeItem* WatchList::InsertRow() {
    if (m_bLocal) return nullptr;
    int index = SelectedIndex();
    if (index < 0) index = PromptIndex();
    int position = index < 0 ? int(m_Rows.size()) : TopLevelPositionIn(m_Rows, index);
    if (position < 0) position = int(m_Rows.size());
    m_Host.BeginChange();
    auto row = std::make_unique<CGridNodeItem>();
    // The row borrows the prompt's wording, but m_bPrompt is not set, so committing text into it
    // does not append another prompt row. Nothing is evaluated until that commit.
    row->m_strName = PromptText();
    CGridNodeItem* raw = row.get();
    InitRowCells(raw);
    m_Rows.insert(m_Rows.begin() + position, std::move(row));
    m_Host.SelectRow(raw);
    m_Host.EndChange();
    return raw;
}

void WatchList::MoveRowUp() {
    if (m_bLocal) return;
    const int s = SelectedIndex();
    const CGridNodeItem* row = FindVisibleRow(m_Rows, s);
    if (s < 1 || !row || row->m_pParent) return;
    // The prompt stays where it is; moving up from it moves just the selection.
    if (row->m_bPrompt) {
        m_Host.SelectRow(FindVisibleRow(m_Rows, s - 1));
        return;
    }
    MoveRow(s, s - 1);
}

void WatchList::MoveRowDown() {
    if (m_bLocal) return;
    const int s = SelectedIndex();
    const CGridNodeItem* row = FindVisibleRow(m_Rows, s);
    if (!row || row->m_bPrompt || row->m_pParent) return;
    // Steps over the row's own expanded subtree: from index 2 with 3 visible descendants, the next
    // row is at 6.
    const int target = s + 1 + VisibleDescendants(row);
    const CGridNodeItem* at = FindVisibleRow(m_Rows, target);
    if (!at) return;
    if (at->m_bPrompt) {
        m_Host.SelectRow(at);
        return;
    }
    MoveRow(s, target);
}

void WatchList::MoveRow(int from, int to) {
    if (m_bLocal) return;
    const int source = TopLevelPositionIn(m_Rows, from);
    if (source < 0) return;
    // Never below the prompt row.
    const int prompt = PromptIndex();
    if (to < 0) to = prompt;
    // With the prompt at 3, a request for 3 or more becomes 2, the place directly above it.
    if (prompt >= 0 && to >= prompt) to = prompt - 1;
    int target = to < 0 ? int(m_Rows.size()) : TopLevelPositionIn(m_Rows, to);
    if (target < 0) target = int(m_Rows.size());
    if (const CGridNodeItem* p = PromptRow())
        for (int i = 0; i < int(m_Rows.size()); ++i)
            if (m_Rows[std::size_t(i)].get() == p && target > i) target = i;
    if (target == source) return;
    m_Host.BeginChange();
    // The row is taken out before it is put back, so target is its index after the move. Moving b
    // in a, b, c, prompt from 1 to 2 first leaves a, c, prompt, and inserting at 2 gives a, c, b,
    // prompt.
    std::unique_ptr<CGridNodeItem> row = std::move(m_Rows[std::size_t(source)]);
    CGridNodeItem* raw = row.get();
    m_Rows.erase(m_Rows.begin() + source);
    // Without a prompt row target may be the old size. Taking the row out shortened the vector, so
    // 4 becomes 3, the new end.
    target = std::min(target, int(m_Rows.size()));
    m_Rows.insert(m_Rows.begin() + target, std::move(row));
    m_Host.SelectRow(raw);
    m_Host.EndChange();
}

bool WatchList::CopyRow(int sourceIndex, int target) {
    const int source = TopLevelPositionIn(m_Rows, sourceIndex);
    if (m_bLocal || source < 0) return false;
    int position = target < 0 ? -1 : TopLevelPositionIn(m_Rows, target);
    if (position < 0 || m_Rows[std::size_t(position)]->m_bPrompt) {
        const int prompt = PromptIndex();
        position = prompt < 0 ? int(m_Rows.size()) : TopLevelPositionIn(m_Rows, prompt);
    }
    m_Host.BeginChange();
    // The copy is made before the insertion, which can shift the source or reallocate the vector.
    // No evaluation is run for it.
    std::unique_ptr<CGridNodeItem> copy = m_Rows[std::size_t(source)]->Copy(nullptr);
    CGridNodeItem* raw = copy.get();
    m_Rows.insert(m_Rows.begin() + position, std::move(copy));
    m_Host.SelectRow(raw);
    m_Host.EndChange();
    return true;
}

void WatchList::ClearAll() {
    if (m_bLocal) return;
    CleanList();
    AddPromptRow();
}

void WatchList::CleanList() {
    m_Host.BeginChange();
    m_Rows.clear();
    // The rows are already destroyed, so a selection kept past this change would point at freed
    // memory.
    m_Host.SelectRow(nullptr);
    m_Host.EndChange();
}

void WatchList::LoadList(const std::vector<std::string>& expressions) {
    m_Host.BeginChange();
    CleanList();
    // The prompt goes in first: AddExpression with -1 then inserts directly above it, so the rows
    // keep the order of the vector. Empty strings are skipped there. The nested changes reach the
    // view together at the outer EndChange.
    AddPromptRow();
    for (const std::string& e : expressions)
        AddExpression(e, -1);
    m_Host.EndChange();
}

void WatchList::SaveList(std::vector<std::string>& expressions) const {
    expressions.clear();
    // Just the top-level texts are written; children are derived from them again by BuildChildren.
    for (const auto& row : m_Rows)
        if (!row->m_bPrompt) expressions.push_back(row->m_strName);
}

bool WatchList::CanDelete(const CGridNodeItem* selected) const {
    return !m_bLocal && selected && !selected->m_bPrompt;
}

bool WatchList::CanMoveUp(int s) const {
    const CGridNodeItem* row = FindVisibleRow(m_Rows, s);
    // The last visible row is left out as the prompt's place. With three plain expressions and the
    // prompt ItemCount is 4: rows 1 and 2 may move up, and CanMoveDown admits 0 and 1, since row 2
    // already stands directly above the prompt.
    return !m_bLocal && s > 0 && s < ItemCount() - 1 && row && !row->m_pParent;
}

bool WatchList::CanMoveDown(int s) const {
    const CGridNodeItem* row = FindVisibleRow(m_Rows, s);
    return !m_bLocal && s >= 0 && s < ItemCount() - 2 && row && !row->m_pParent;
}

// ---------------------------------------------------------------- values

void WatchList::ShowRow(CGridNodeItem* row, bool refresh) {
    const _WatchItem& item = row->Item();
    // A child takes its name from the evaluator's record. InitRowCells would not do here: outside
    // local mode it makes the name editable, and it sets the top-level expansion flag.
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
        // Calc overwrites the record in place, so the old value and failure flag are saved first.
        // A value that becomes unreadable, or readable again, counts as a change too.
        const std::uint32_t before = ValueOf(item);
        const int failedBefore = item.bReadFailed;
        Calc(CALC_REFRESH, row->m_pItem.get());
        row->m_bChanged = ValueOf(row->Item()) != before || row->Item().bReadFailed != failedBefore;
    }
    FormatRow(row, false);
    // Recursion follows expanded rows, so a collapsed branch costs no evaluator calls.
    if (row->IsExpanded())
        for (auto& child : row->m_Children)
            ShowRow(child.get(), true);
}

void WatchList::RefreshRow(CGridNodeItem* row, const _WatchItem& previous) {
    const _WatchItem& item = row->Item();
    // Equal status, address, space and type mean the same object, so format and expansion are kept
    // and the value comparison sets the change mark. If the address differs, say because the index
    // in a[i] went from 2 to 3, the row is rebuilt without a change mark even when the values
    // differ.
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
    m_Host.BeginChange();
    row->m_bChanged = 0;
    InitRowCells(row);
    FormatRow(row, true);
    m_Host.EndChange();
}

void WatchList::RefreshValues() {
    if (m_bLocal) {
        RefreshLocals();
        return;
    }
    for (auto& row : m_Rows) {
        if (row->m_bPrompt) continue;
        // EvaluateRow writes over the record, so the comparison needs a copy by value from before.
        const _WatchItem previous = row->Item();
        EvaluateRow(row.get());
        RefreshRow(row.get(), previous);
    }
    m_Host.Repaint();
}

void WatchList::RefreshLocals() {
    std::int32_t count = 0;
    Calc(CALC_LOCAL_COUNT, &count);
    // A negative count would turn into a huge size in the conversion below. The extra element
    // keeps the buffer non-empty at count 0.
    if (count < 0) count = 0;
    std::vector<_LocalVariableItem> locals(std::size_t(count) + 1);
    WatchLocalListRequest request{count, locals.data()};
    if (count > 0) Calc(CALC_LOCAL_LIST, &request);
    m_Host.BeginChange();
    // Before step i, rows 0 to i-1 hold the first i variables. With rows a, b, c and locals c, a,
    // row c moves from 2 to 0, a is found at 1 and stays, and the final resize drops b. Reusing
    // rows preserves format and expansion while RefreshRow sees the same object. Two variables of
    // equal name get separate rows.
    for (int i = 0; i < count; ++i) {
        _WatchItem item = WatchItemFromLocal(locals[std::size_t(i)]);
        // WatchItemFromLocal leaves status, value and child count at zero. The status is set here
        // and the two calls supply the rest, which InitRowCells and FormatRow depend on.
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
            // While the row is out of m_Rows this local pointer owns it, until it is inserted at
            // its new place.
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
    m_Host.EndChange();
}

void WatchList::BuildChildren(CGridNodeItem* row) {
    // Membership is tested before the pointer is used, as the row may have been removed since the
    // caller obtained it.
    if (!row || !Owns(row)) return;
    m_Host.BeginChange();
    Calc(CALC_CHILD_COUNT, row->m_pItem.get());
    const int n = row->Item().nChildren;
    const _WatchItem& item = row->Item();
    // Such arrays are read with a single dump; for 100 elements the other branch would make 200
    // evaluator calls. Descriptors 0 and -1 are the ones IsWatchScalar treats as not compound.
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
        // The evaluator hands over both buffers and they are released below with std::free, so
        // they must come from the C allocator; null is accepted by free. element0 becomes the
        // pattern for the elements.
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
            // nChildren carries the child's index into CALC_GET_CHILD. CALC_CHILD_COUNT then
            // replaces it with the child's own count, which ShowRow needs for the expansion mark.
            child.nChildren = i;
            Calc(CALC_GET_CHILD, &child);
            Calc(CALC_CHILD_COUNT, &child);
            append(child);
        }
    }
    m_Host.EndChange();
}

// ---------------------------------------------------------------- commits

void WatchList::CommitName(const std::string& text) {
    CGridNodeItem* row = m_Host.SelectedRow();
    if (!row || m_bLocal || row->m_pParent || kiv::GbkEqualNoCase(text, row->m_strName)) return;
    m_Host.BeginChange();
    if (!text.empty()) {
        const bool wasPrompt = row->m_bPrompt;
        row->m_bPrompt = false;
        row->m_strName = text;
        row->m_bChanged = 0;
        // Clears what the previous expression left, so none of it can show up as part of the new
        // result.
        std::memset(row->m_pItem.get(), 0, sizeof(_WatchItem));
        EvaluateRow(row);
        InitRowCells(row);
        FormatRow(row, true);
        m_Host.EndChange();
        // Selecting the row comes before AddPromptRow, which declines when a row other than the
        // last is selected. The former prompt is normally the last row, so a new prompt follows
        // it.
        if (wasPrompt) {
            m_Host.SelectRow(row);
            AddPromptRow();
        }
        return;
    }
    if (row->m_bPrompt) {
        row->m_strName = PromptText();
        std::memset(row->m_pItem.get(), 0, sizeof(_WatchItem));
        InitRowCells(row);
        FormatRow(row, false);
        m_Host.EndChange();
        return;
    }
    // The change is closed before the deletion, which opens its own. The row is destroyed there,
    // so it must not be used afterwards.
    m_Host.EndChange();
    DeleteRowAt(SelectedIndex());
}

void WatchList::CommitValue(const std::string& text) {
    CGridNodeItem* row = m_Host.SelectedRow();
    if (!row || !(row->Cell(1).nFlags & GRID_CELL_VALUE_EDIT)) return;
    if (text.empty() || kiv::GbkEqualNoCase(text, row->Cell(1).strText)) return;
    std::string number = text;
    const int type = row->Item().nType;
    // A whole number typed for a float gets a decimal point: "12" is passed on as "12.", while
    // "0x41" stays as typed because of its x.
    if (row->m_nFormat == WATCH_FORMAT_DECIMAL && IsWatchFloatType(type) &&
        number.find_first_of("hHxX.") == std::string::npos)
        number += ".";
    std::uint32_t value = 0;
    if (!IsConstantData(number, value, static_cast<unsigned char>(row->m_nFormat))) return;
    const std::uint32_t before = ValueOf(row->Item());
    // Written in the same host order as ValueOf reads. The refresh after the write takes the value
    // back from the target, so the cell shows what is stored there and not what was typed.
    std::memcpy(row->Item().Value, &value, 4);
    Calc(CALC_WRITE_VALUE, row->m_pItem.get());
    Calc(CALC_REFRESH, row->m_pItem.get());
    FormatRow(row, false);
    if (ValueOf(row->Item()) != before) row->m_bChanged = 1;
    m_Host.Repaint();
}

void WatchList::SetRowFormat(int format) {
    CGridNodeItem* row = m_Host.SelectedRow();
    if (!row || format < 0 || format > 2) return;
    row->m_nFormat = format;
    if (row->Cell(2).nFlags & GRID_CELL_ICON) row->Cell(2).nImage = std::uint32_t(format);
    // Passing false matters: a fresh format would put the default back in place of the one just
    // chosen.
    FormatRow(row, false);
    m_Host.Repaint();
}

void WatchList::SetUnifiedFormat(int format) {
    for (int i = 0; CGridNodeItem* row = FindVisibleRow(m_Rows, i); ++i) {
        // The prompt and rows without a value take the format too, but have no value text to redo.
        row->m_nFormat = format;
        if (row->m_bPrompt || row->Item().nStatus != WATCH_STATE_VALUE) continue;
        if (row->Cell(2).nFlags & GRID_CELL_ICON) row->Cell(2).nImage = std::uint32_t(format);
        FormatRow(row, false);
    }
    m_Host.Repaint();
}

std::string WatchList::RowPath(const CGridNodeItem* row) const {
    if (!row) return {};
    std::string path = row->m_strName;
    // Built from the row outwards. For element [01] of array a in s, the array adds no dot, giving
    // a[01], and the structure adds one, giving s.a[01].
    for (const CGridNodeItem* a = row->m_pParent; a; a = a->m_pParent)
        path = a->m_strName + (a->Item().nType == WATCH_TYPE_ARRAY ? "" : ".") + path;
    return path;
}

void WatchList::GotoMemory() {
    const CGridNodeItem* row = m_Host.SelectedRow();
    if (!row) return;
    const std::string path = RowPath(row);
    Calc(CALC_INFO_WINDOW, const_cast<char*>(path.c_str()));
}
