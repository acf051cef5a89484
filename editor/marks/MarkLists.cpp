/*
 * Fills the fixed text fields of mark records through one bounded copy, and frees and searches the
 * function list. InsertAt and Add don't sort, so name order holds only if callers insert at the
 * index the search gives.
 */
#include "editor/marks/MarkLists.h"

#include "platform/core/Gbk.h"

namespace {
// At most 2048 bytes of the line, never half a character.
template <std::size_t N> void CopyMarkText(char (&dst)[N], const std::string& text) {
    kiv::GbkCopyToField(dst, kiv::GbkCut(text, 2048));
}
} // namespace

CBookMarkItem::CBookMarkItem() : bValid(0), nLine(0), nBank(0), nAddress(0) {
    szText[0] = '\0';
}
void CBookMarkItem::SetText(const std::string& text) {
    CopyMarkText(szText, text);
}

CBreakPointItem::CBreakPointItem() : nLine(0), bValid(0), nKind(0), nBank(0), nAddress(0) {
    szText[0] = '\0';
}
void CBreakPointItem::SetText(const std::string& text) {
    CopyMarkText(szText, text);
}

void CFuncSeekItems::ReleaseAllItems() {
    for (CFuncSeekItem* item : m_Items)
        delete item;
    m_Items.clear();
}

// Scans linearly past null slots; when no name qualifies it gives GetSize(), which InsertAt
// accepts as the end.
int CFuncSeekItems::SortedPosition(const std::string& name) const {
    int i = 0;
    for (; i < GetSize(); ++i)
        if (m_Items[i] && kiv::GbkCompareNoCase(m_Items[i]->m_strName, name) >= 0) break;
    return i;
}
