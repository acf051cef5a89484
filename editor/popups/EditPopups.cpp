/*
 * Implements a tooltip that hides itself on a timer and a word-completion list. ListMembersState
 * holds the list's selection, scroll position and matched range, and searches a sorted list it
 * does not own; the window paints that state and turns messages, keys, wheel and mouse into calls
 * on it. SetList has to precede Open, which uses its position and clears the range. Each seek
 * message then moves the range or hides the popup, and a chosen word goes back to the owner window
 * as a message.
 */
#include "editor/popups/EditPopups.h"

#include <algorithm>
#include <cstring>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "abi/Messages.h"
#include "editor/engine/EditorLink.h"
#include "editor/marks/MarkLists.h"
#include "platform/core/Gbk.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Images.h"
#include "platform/ui/QtText.h"

namespace kiv::editor {

// ---------------------------------------------------------------- tooltip

CEditToolTipWnd::CEditToolTipWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("EditToolTip");
    // Mouse events pass through to the widget beneath, so the tooltip doesn't block the text it
    // covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    setPalette(pal);
    m_Font = kiv::ui::FixedFont("", 10);
    m_KeepTimer.setSingleShot(true);
    connect(&m_KeepTimer, &QTimer::timeout, this, [this] { hide(); });
    hide();
}

// The text isn't measured: the caller's line and column counts set the size, plus a 4-pixel margin
// on each side. With 3 lines and a font height of 14, the 16-pixel minimum gives 3 * 16 + 8 = 56
// pixels. The line height must be computed as in paintEvent, or lines would be cut off.
void CEditToolTipWnd::ShowAt(const std::string& gbk, int lines, int columns, QPoint global, int keepMs) {
    m_strText = gbk;
    m_nLines = std::max(lines, 1);
    m_nColumns = std::max(columns, 1);
    const QFontMetrics fm(m_Font);
    const int cw = fm.averageCharWidth(), ch = std::max(fm.height(), 16);
    QPoint at = global + QPoint(4, 4);
    if (parentWidget()) at = parentWidget()->mapFromGlobal(at);
    setGeometry(at.x(), at.y(), m_nColumns * cw + 8, m_nLines * ch + 8);
    raise();
    show();
    // Starting a running timer restarts it, so a second call gets its full display time.
    m_KeepTimer.start(std::max(keepMs, 0));
}

void CEditToolTipWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(m_Font);
    const QFontMetrics fm(m_Font);
    const int ch = std::max(fm.height(), 16);
    const QStringList lines = kiv::ui::FromGbk(m_strText).split('\n');
    int y = 4;
    for (const QString& line : lines) {
        p.drawText(QRect(4, y, width() - 8, ch), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
        y += ch;
    }
}

// ---------------------------------------------------------------- list state

int ListMembersState::Count() const {
    return list ? list->GetSize() : 0;
}

std::string ListMembersState::NameAt(int i) const {
    const CFuncSeekItem* item = list ? list->GetAt(i) : nullptr;
    return item ? item->m_strName : std::string();
}

// In filter mode rows outside the matched range count as empty: with top 1 and range 1 to 3, row 2
// gives entry 3 and row 3 gives -1.
int ListMembersState::EntryOfRow(int r) const {
    const int e = top + r;
    if (e < 0 || e >= Count()) return -1;
    if (filter && rangeFirst >= 0 && (e < rangeFirst || e > rangeLast)) return -1;
    return e;
}

namespace {
bool BeginsWithNoCase(const std::string& name, const std::string& text) {
    return name.size() >= text.size() &&
           kiv::GbkEqualNoCase(std::string_view(name).substr(0, text.size()), text);
}
} // namespace

// A binary search finds the text or its neighbour, then a forward scan collects the names that
// begin with it. For "mov" in add, mov, movc, movx, nop, found is 1 and the range 1 to 3. The
// search needs the list sorted by kiv::GbkCompareNoCase.
bool ListMembersState::Seek(const char* typed) {
    rangeFirst = rangeLast = -1;
    const int n = Count();
    if (n == 0) return false;
    // Null text selects nothing and puts the whole list in range.
    if (!typed) {
        selected = -1;
        top = 0;
        rangeFirst = 0, rangeLast = n - 1;
        return true;
    }
    const std::string text = typed;
    int low = 0, high = n - 1, found = -1;
    bool equal = false;
    while (low + 1 < high) {
        const int mid = (low + high) / 2;
        const int c = kiv::GbkCompareNoCase(text, NameAt(mid));
        if (c == 0) {
            found = mid, equal = true;
            break;
        }
        (c < 0 ? high : low) = mid;
    }
    // The loop stops with low and high adjacent or equal, without comparing both ends. Text above
    // NameAt(low) takes high, so text beyond every name lands on the last entry.
    if (found < 0) {
        found = kiv::GbkCompareNoCase(text, NameAt(low)) > 0 ? high : low;
        equal = kiv::GbkCompareNoCase(text, NameAt(found)) == 0;
    }
    const int last = n - 1;
    // Without a match, filter mode closes the popup; otherwise the list stays open, scrolled to
    // the nearest name with nothing selected.
    if (!equal && !BeginsWithNoCase(NameAt(found), text)) {
        selected = -1;
        if (filter) return false;
    } else {
        selected = found;
        rangeFirst = rangeLast = found;
        // Followers that continue with a blank or tab, such as "mov a,b" after "mov", don't count
        // as longer words. If there are no others, the range shrinks to the found entry, and an
        // exact match closes the popup.
        bool onlyDescriptions = true;
        for (int i = found + 1; i < n && BeginsWithNoCase(NameAt(i), text); ++i) {
            rangeLast = i;
            const std::string name = NameAt(i);
            const char next = name.size() > text.size() ? name[text.size()] : '\0';
            if (next != ' ' && next != '\t') onlyDescriptions = false;
        }
        if (onlyDescriptions) rangeLast = found;
        if (equal && rangeLast == found) return false; // the word is complete
    }
    if (filter) {
        top = found;
    } else {
        // Near the end, top is pulled back so that the last entry sits on the second-last row.
        // With 20 entries, 10 rows and found 15, top becomes 11 and entry 19 is on row 8.
        top = found + rows - 2 > last ? std::max(last - (rows - 2), 0) : found;
    }
    MakeVisible(found);
    return true;
}

void ListMembersState::MakeVisible(int entry) {
    if (entry < 0) return;
    if (entry < top) top = entry;
    if (entry > top + rows - 1) top = entry - rows + 1;
}

void ListMembersState::MoveSelection(int delta) {
    if (Count() == 0) return;
    // With nothing selected, a move in either direction picks the first entry of the range and
    // ignores delta.
    selected = std::clamp(selected < 0 ? First() : selected + delta, First(), std::max(First(), Last()));
    MakeVisible(selected);
}

void ListMembersState::SelectEdge(bool last) {
    if (Count() == 0) return;
    selected = last ? Last() : First();
    MakeVisible(selected);
}

void ListMembersState::ScrollTo(int newTop) {
    // A range shorter than the window can't scroll: for range 1 to 3 and 10 rows the upper limit
    // is max(1, -6) = 1. The inner max also keeps the clamp bounds ordered for an empty list.
    top = std::clamp(newTop, First(), std::max(First(), Last() - rows + 1));
}

// ---------------------------------------------------------------- list window

CListMembersWnd::CListMembersWnd(QWidget* parent, HWND owner) : QWidget(parent), m_hOwner(owner) {
    setObjectName("EditListMembers");
    // Neither the popup nor its bar takes the keyboard focus, so typing can go on in the editor;
    // keys reach the list through FilterKey.
    setFocusPolicy(Qt::NoFocus);
    m_pBar = new QScrollBar(Qt::Vertical, this);
    m_pBar->setFocusPolicy(Qt::NoFocus);
    connect(m_pBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_bSettingBar) return;
        // In filter mode the bar counts from the start of the range, so the range's first index is
        // added back.
        m_State.ScrollTo(v + (m_State.filter && m_State.rangeFirst >= 0 ? m_State.rangeFirst : 0));
        update();
    });
    m_Icons = kiv::ui::ImageStrip(599, 18);
    window_.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    hide();
}

LRESULT CListMembersWnd::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    if (message == UM_SEEK_LIST_MEMBER) {
        // Seek copies the text, so the sender's pointer is needed only during the call. This path
        // never shows a hidden popup; Open does that.
        if (!m_State.Seek(reinterpret_cast<const char*>(wParam))) {
            hide();
            return 0;
        }
        Refresh();
    }
    return 0;
}

// Keeps the pointer only, so the list must outlive its use here.
void CListMembersWnd::SetList(const CFuncSeekItems* list, QPoint global) {
    m_State.list = list;
    m_State.top = 0;
    m_State.selected = -1;
    m_ShowPos = global;
}

void CListMembersWnd::Open(const std::string& gbkFontFace, int fontSize) {
    m_State.filter = GetShowListMemberSelect() != 0;
    m_Font = kiv::ui::FixedFont(gbkFontFace, fontSize > 0 ? fontSize : 10);
    const QFontMetrics fm(m_Font);
    m_nCharWidth = std::max(fm.averageCharWidth(), 1);
    m_nCharHeight = std::max(fm.height(), 1);
    // Clearing the old range makes all entries available until the first seek.
    m_State.rangeFirst = m_State.rangeLast = -1;
    if (m_State.Count() == 0) {
        hide();
        return;
    }
    QPoint at = m_ShowPos;
    if (parentWidget()) at = parentWidget()->mapFromGlobal(at);
    // The size must be set before UpdateScrollBar, which places the bar from width() and height().
    // The extra 2 pixels are for the frame.
    setGeometry(at.x(), at.y(), 50 * m_nCharWidth, m_State.rows * RowHeight() + 2);
    UpdateScrollBar();
    raise();
    show();
}

void CListMembersWnd::UpdateScrollBar() {
    const int shown = m_State.filter && m_State.rangeFirst >= 0 ? m_State.rangeLast - m_State.rangeFirst + 1
                                                                : m_State.Count();
    // Setting the range or value emits valueChanged, which would write back into top. With 20
    // entries the bar ends at 10 while Seek may set top to 11; the flag keeps that 11.
    m_bSettingBar = true;
    const int barWidth = 16;
    m_pBar->setGeometry(width() - barWidth - 1, 1, barWidth, height() - 2);
    if (shown >= m_State.rows) {
        m_pBar->setRange(0, std::max(0, shown - m_State.rows));
        m_pBar->setPageStep(m_State.rows);
        m_pBar->setValue(m_State.top - (m_State.filter && m_State.rangeFirst >= 0 ? m_State.rangeFirst : 0));
        m_pBar->show();
    } else {
        m_pBar->setValue(0);
        m_pBar->hide();
    }
    m_bSettingBar = false;
}

void CListMembersWnd::Refresh() {
    UpdateScrollBar();
    update();
}

void CListMembersWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setFont(m_Font);
    const int rh = RowHeight();
    const QColor highlight = palette().color(QPalette::Highlight);
    const int textRight = m_pBar->isVisible() ? m_pBar->x() : width() - 1;
    for (int r = 0; r < m_State.rows; ++r) {
        const QRect row(1, 1 + r * rh, textRight - 1, rh);
        const int e = m_State.EntryOfRow(r);
        if (e < 0) continue;
        const CFuncSeekItem* item = m_State.list->GetAt(e);
        if (!item) continue;
        const bool sel = e == m_State.selected;
        // Matters only with the filter off, where entries outside the match stay listed but grey.
        // A negative rangeFirst means no match is set, and all are black.
        const bool inRange = m_State.rangeFirst < 0 || (e >= m_State.rangeFirst && e <= m_State.rangeLast);
        p.fillRect(row, sel ? highlight : QColor(Qt::white));
        p.setPen(sel ? QColor(Qt::white) : inRange ? QColor(Qt::black) : QColor(150, 150, 150));
        const int icon = item->m_nLine == -1 ? 3 : item->m_nLine == -2 ? 0 : 1;
        if (icon < m_Icons.size())
            p.drawPixmap(row.x() + m_nCharWidth, row.y() + (rh - 17) / 2, m_Icons[icon]);
        std::string name;
        for (char c : item->m_strName) {
            if (c == '`') continue;
            name += c == '\t' ? ' ' : c;
        }
        p.drawText(QRect(row.x() + m_nCharWidth + 20, row.y(), row.width(), rh),
                   Qt::AlignVCenter | Qt::AlignLeft, kiv::ui::FromGbk(name));
    }
    p.setPen(Qt::black);
    // Drawn last because the text rectangles extend beyond the row's right end and could cover the
    // frame.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CListMembersWnd::mousePressEvent(QMouseEvent* event) {
    // Subtracts the 1-pixel frame before dividing. A click on an empty row leaves the selection
    // alone.
    const int e = m_State.EntryOfRow((int(event->position().y()) - 1) / RowHeight());
    if (e >= 0) m_State.selected = e;
    update();
}

void CListMembersWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    Choose();
}

void CListMembersWnd::Choose() {
    const int e = m_State.selected;
    if (e >= 0 && e < m_State.Count()) {
        // The local copy stays valid throughout SendMessage, which returns only after the owner
        // has handled the word.
        const std::string name = m_State.NameAt(e);
        hide();
        ::SendMessage(m_hOwner, UM_ADD_WORD_FROM_LIST_MEMBER, reinterpret_cast<WPARAM>(name.c_str()), 0);
        return;
    }
    hide();
}

bool CListMembersWnd::FilterWheel(int angleDeltaY) {
    // Scrolls about 48 pixels' worth of rows: 3 at a character height of 16, and at least 1 for
    // very tall fonts.
    const int step = std::max(1, 48 / std::max(m_nCharHeight, 1));
    m_State.ScrollTo(m_State.top + (angleDeltaY < 0 ? step : -step));
    Refresh();
    return true;
}

// Left and Right close the popup and are still consumed. Unlisted keys return false with the state
// unchanged, so the view can handle them.
bool CListMembersWnd::FilterKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Choose();
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
        hide();
        return true;
    case Qt::Key_Up:
        m_State.MoveSelection(-1);
        break;
    case Qt::Key_Down:
        m_State.MoveSelection(1);
        break;
    case Qt::Key_PageUp:
        // A page is one row less than the window, 9 of 10 rows, so successive pages overlap by a
        // row.
        m_State.MoveSelection(-(m_State.rows - 1));
        break;
    case Qt::Key_PageDown:
        m_State.MoveSelection(m_State.rows - 1);
        break;
    case Qt::Key_Home:
        m_State.SelectEdge(false);
        break;
    case Qt::Key_End:
        m_State.SelectEdge(true);
        break;
    default:
        return false;
    }
    Refresh();
    return true;
}

} // namespace kiv::editor
