#include "editor/marks/MarkLists.h"

#include <algorithm>
#include <cstring>

namespace {
void CopyMarkText(char* dst, const std::string& text) {
    std::size_t n = std::min<std::size_t>(text.size(), 2048);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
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

int CompareNoCase(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CFuncSeekItems::SortedPosition(const std::string& name) const {
    int i = 0;
    for (; i < GetSize(); ++i)
        if (m_Items[i] && CompareNoCase(m_Items[i]->m_strName, name) >= 0) break;
    return i;
}
