/*
 * Holds the storage and bookkeeping for block stacks, a growing byte buffer, the selection and the
 * typing history of one line. The two malloc-based containers report a failed allocation as false
 * or null and keep what they already hold. Extending the selection moves the edge with the caret
 * and turns the other edge into the anchor, swapping roles when the caret crosses it. The history
 * pairs its items with a cursor, so undone items have to be dropped before new text is appended.
 */
#include "editor/engine/Containers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "editor/engine/LineState.h"

// A capacity of zero or less still allocates one slot, but m_nCapacity stays as given, so Push
// refuses every block.
CPtrStack::CPtrStack(int capacity)
    : m_nCapacity(capacity),
      m_pBlocks(static_cast<void**>(std::calloc(capacity > 0 ? capacity : 1, sizeof(void*)))) {}

CPtrStack::~CPtrStack() {
    std::free(m_pBlocks);
}

// The stack takes the block only on true; after false the caller still has to free it.
bool CPtrStack::Push(void* block) {
    if (!m_pBlocks || m_nCount + 1 > m_nCapacity) return false;
    m_pBlocks[m_nCount++] = block;
    return true;
}

void* CPtrStack::GetAt(int index) const {
    if (!m_pBlocks) return nullptr;
    if (index == -1) return m_nCount > 0 ? m_pBlocks[m_nCount - 1] : nullptr;
    if (index < 0 || index >= m_nCount) return nullptr;
    return m_pBlocks[index];
}

// A negative or too large n means the whole stack. The count drops before each free, so GetAt
// cannot reach a freed block.
void CPtrStack::FreeTop(int n) {
    if (!m_pBlocks) return;
    if (n < 0 || n > m_nCount) n = m_nCount;
    for (int i = 0; i < n; ++i) {
        --m_nCount;
        std::free(m_pBlocks[m_nCount]);
        m_pBlocks[m_nCount] = nullptr;
    }
}

CMemDump::CMemDump() : m_pData(static_cast<char*>(std::malloc(1024))), m_nCapacity(m_pData ? 1024 : 0) {}
CMemDump::~CMemDump() {
    std::free(m_pData);
}

// Growth at least doubles: with 1024 bytes, a request for 1100 gives 2048. When realloc fails the
// old buffer and capacity stay valid.
bool CMemDump::Reserve(std::size_t room) {
    if (room <= m_nCapacity) return true;
    room = std::max(room, m_nCapacity * 2);
    char* p = static_cast<char*>(std::realloc(m_pData, room));
    if (!p) return false;
    m_pData = p;
    m_nCapacity = room;
    return true;
}

// Keeps 1024 bytes spare beyond n, so small appends that follow seldom reallocate.
bool CMemDump::Resize(std::size_t n) {
    if (!Reserve(n + 1024)) return false;
    m_nSize = n;
    return true;
}

bool CMemDump::Write(const void* src, std::size_t n, std::size_t at) {
    std::size_t end = at + n;
    if (end > m_nSize && !Resize(end)) return false;
    if (n) std::memcpy(m_pData + at, src, n);
    return true;
}

void CBlockArea::Reset() {
    m_bDefined = m_bCaretAtEnd = m_bColumn = 0;
    m_nStartLine = m_nStartCol = m_nEndLine = m_nEndCol = -1;
}

void CBlockArea::Set(int startLine, int startCol, int endLine, int endCol, int caretAtEnd, int column) {
    m_nStartLine = startLine;
    m_nStartCol = startCol;
    m_nEndLine = endLine;
    m_nEndCol = endCol;
    m_bCaretAtEnd = caretAtEnd;
    m_bColumn = column;
    m_bDefined = 1;
}

void CBlockArea::DefineBlockBegin(int line, int col, int column) {
    m_nStartLine = m_nEndLine = line;
    m_nStartCol = m_nEndCol = col;
    m_bDefined = 0;
    m_bCaretAtEnd = 1;
    m_bColumn = column;
}

// With the anchor at (5,3), moving to (4,7) gives (4,7)-(5,3) with the caret at the start; moving
// on to (6,1) gives (5,3)-(6,1) with the caret at the end again.
void CBlockArea::SetBlock(int line, int col) {
    auto before = [](int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); };
    if (m_bCaretAtEnd) {
        if (before(line, col, m_nStartLine, m_nStartCol)) {
            m_nEndLine = m_nStartLine;
            m_nEndCol = m_nStartCol;
            m_nStartLine = line;
            m_nStartCol = col;
            m_bCaretAtEnd = 0;
        } else {
            m_nEndLine = line;
            m_nEndCol = col;
        }
    } else {
        if (before(m_nEndLine, m_nEndCol, line, col)) {
            m_nStartLine = m_nEndLine;
            m_nStartCol = m_nEndCol;
            m_nEndLine = line;
            m_nEndCol = col;
            m_bCaretAtEnd = 1;
        } else {
            m_nStartLine = line;
            m_nStartCol = col;
        }
    }
    m_bDefined = 1;
}

bool CBlockArea::InBlock(int line, int col) const {
    if (!m_bDefined || line < m_nStartLine || line > m_nEndLine) return false;
    if (m_bColumn) {
        // SetBlock orders positions by line first, so the start column of a column block may be
        // the larger one.
        int a = std::min(m_nStartCol, m_nEndCol), b = std::max(m_nStartCol, m_nEndCol);
        return col >= a && col <= b;
    }
    if (line == m_nStartLine && col < m_nStartCol) return false;
    if (line == m_nEndLine && col > m_nEndCol) return false;
    return true;
}

void CBlockArea::GetLineSpan(int line, int* from, int* to, const char* text) const {
    if (m_nStartLine == m_nEndLine) {
        *from = m_nStartCol;
        *to = m_nEndCol;
        return;
    }
    if (m_bColumn) {
        int a = std::min(m_nStartCol, m_nEndCol), b = std::max(m_nStartCol, m_nEndCol);
        if (text) {
            std::string_view t(text);
            // An edge that falls inside a multi-byte character moves past it, so the span never
            // starts or ends on half a character.
            if (a > 0 && a < static_cast<int>(t.size()) && !kiv::editor::IsCharBoundary(t, a)) ++a;
            if (b > 0 && b < static_cast<int>(t.size()) && !kiv::editor::IsCharBoundary(t, b)) ++b;
        }
        *from = a;
        *to = b;
        return;
    }
    if (line == m_nStartLine) {
        *from = m_nStartCol;
        *to = -1;
    } else if (line == m_nEndLine) {
        *from = 0;
        *to = m_nEndCol;
    } else {
        *from = 0;
        *to = -1;
    }
}

bool CBlockArea::IsEqual(const CBlockArea& o) const {
    return m_nStartLine == o.m_nStartLine && m_nStartCol == o.m_nStartCol && m_nEndLine == o.m_nEndLine &&
           m_nEndCol == o.m_nEndCol;
}

void CLineEditHistory::Append(std::string text, int caretCol) {
    m_Items.push_back({std::move(text), caretCol});
    m_nCursor = static_cast<int>(m_Items.size()) - 1;
}

// Stepping back from the first item leaves the cursor at -1 and *item untouched. Next then returns
// the first item again.
CLineEditHistory::Step CLineEditHistory::Prev(const Item** item) {
    if (m_nCursor < 0) return Step::None;
    --m_nCursor;
    if (m_nCursor < 0) return Step::BeforeFirst;
    if (item) *item = &m_Items[m_nCursor];
    return Step::Item;
}

CLineEditHistory::Step CLineEditHistory::Next(const Item** item) {
    if (m_nCursor + 1 >= static_cast<int>(m_Items.size())) return Step::None;
    ++m_nCursor;
    if (item) *item = &m_Items[m_nCursor];
    return Step::Item;
}

void CLineEditHistory::Clear() {
    m_Items.clear();
    m_nCursor = -1;
    m_nRunTopLine = -1;
    m_nRunStartCol = -1;
}

// With the cursor at -1 this empties the list.
void CLineEditHistory::DropUndone() {
    m_Items.resize(static_cast<std::size_t>(m_nCursor + 1));
}
