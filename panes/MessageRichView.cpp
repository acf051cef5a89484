/*
 * Stores copies of message records and shows their text as lines, with m_LineRecord holding one
 * record index per text block, in document order. Window messages reach WindowProc once Create has
 * registered the view; adding and inserting change records, map and document in step, and Clear
 * empties all three. A go-to runs the other way, from the caret's block through the map to a
 * record, whose first line turns red and whose location, if it has one, goes to the main window.
 * Code that adds or removes blocks must update the map too, or go-tos pick the wrong record.
 */
#include "panes/MessageRichView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "abi/Messages.h"
#include "panes/DockBarMenus.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"

namespace {

// 宋体
constexpr char kViewFace[] = "\xcb\xce\xcc\xe5";
constexpr int kViewPoints = 9;
// A damaged record's level must not make a line of millions of blanks.
constexpr int kMaxLevel = 64;

// Stops at the field's end when the text fills it and leaves no terminating NUL.
std::string FieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

} // namespace

CMessageRichView::CMessageRichView(QWidget* parent) : QPlainTextEdit(parent) {
    RegisterDockBarMenus();
    kiv::ui::InstallFontSubstitutes();
    m_Font = QFont(kiv::ui::FromGbk(kViewFace), kViewPoints);
    setFont(m_Font);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // setReadOnly replaces the interaction flags, so this call has to come after it. The caret it
    // leaves in the view is what GotoCaretLine reads.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setObjectName(QStringLiteral("CMessageRichView"));
}

CMessageRichView::~CMessageRichView() = default;

// Skips a needless setParent, since Qt hides a widget whose parent changes. Success means the bus
// gave the view a window handle.
BOOL CMessageRichView::Create(QWidget* parent) {
    if (parent && parentWidget() != parent) setParent(parent);
    m_Bus.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    return m_Bus.hwnd() != 0;
}

// For the two line messages lParam points to a record that is copied, so the sender keeps its own;
// a null one is ignored.
LRESULT CMessageRichView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_ADD_MESSAGE_LINE:
        if (lParam) AddMessageLine(wParam, *reinterpret_cast<const _MessageLineItem*>(lParam));
        return 0;
    case UM_INSERT_MESSAGE_LINE:
        if (lParam) InsertMessageLine(wParam, *reinterpret_cast<const _MessageLineItem*>(lParam));
        return 0;
    case UM_GOTO_NEXT_MESSAGE:
        GotoNextMessage();
        return 0;
    case UM_OPTIONS_CHANGED:
        ApplyPaneFont();
        return 0;
    default:
        return 0;
    }
}

// Works on the GBK bytes before converting: a two-byte character never contains a CR or LF byte,
// so none is split. "a\r\nb\r\n" gives "a" and "b". Empty text still gives one empty line, so the
// result is never empty.
QStringList CMessageRichView::RecordLines(const _MessageLineItem& item, bool indent) {
    std::string text = FieldText(item.szMessage, sizeof item.szMessage);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::erase(text, '\r');
    // Negative levels count as 0; level 2 gives 6 blanks and the cap gives 192.
    const int level = indent ? std::clamp(item.nLevel, 0, kMaxLevel) : 0;
    const QString blanks(3 * level, QLatin1Char(' '));
    QStringList lines;
    for (const QString& line : kiv::ui::FromGbk(text).split(QLatin1Char('\n')))
        lines.append(blanks + line);
    return lines;
}

// Only level 0 with wParam 0 clears; a record at level -1 is appended even when wParam is 0.
void CMessageRichView::AddMessageLine(WPARAM wParam, const _MessageLineItem& item) {
    m_nAutoClear = wParam == 0;
    if (m_nAutoClear && item.nLevel == 0) Clear();
    const QStringList lines = RecordLines(item, true);
    const size_t before = m_Records.size();
    try {
        m_Records.push_back(item);
        // Reserving here means the push_back calls below cannot run out of memory after the
        // document has already changed, which would leave map and text out of step.
        m_LineRecord.reserve(m_LineRecord.size() + static_cast<size_t>(lines.size()));
    } catch (const std::bad_alloc&) {
        m_Records.resize(before); // the record is dropped, the text stays
        return;
    }
    const int record = RecordCount() - 1;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Given explicitly because inserted text otherwise takes the format beside it, and lines added
    // after a red one would turn red.
    const QTextCharFormat plain;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A continued line keeps the record that began it.
        const bool continued = i == 0 && m_bLineOpen && !m_LineRecord.empty();
        // An empty document already has one block, so the very first line fills that instead of
        // starting another. This keeps map index and block number equal.
        if (!continued && !m_LineRecord.empty()) cursor.insertBlock(QTextBlockFormat(), plain);
        cursor.insertText(lines[i], plain);
        if (!continued) m_LineRecord.push_back(record);
    }
    // Looks at the raw text again because RecordLines has dropped the final break. "abc" leaves
    // the line open, "abc\n" closes it, and so does empty text.
    const std::string text = FieldText(item.szMessage, sizeof item.szMessage);
    m_bLineOpen = !text.empty() && text.back() != '\n';
    ScheduleScroll();
}

// Puts the record at the top as number 0, without indentation, so every older record's number
// rises by one. A map of 0,1,1 with a two-line record inserted becomes 0,0,1,2,2.
void CMessageRichView::InsertMessageLine(WPARAM wParam, const _MessageLineItem& item) {
    m_nAutoClear = wParam == 0;
    if (m_nAutoClear && item.nLevel == 0) Clear();
    const QStringList lines = RecordLines(item, false);
    try {
        m_Records.insert(m_Records.begin(), item);
        try {
            // The -1 entries only hold the place until the fill below. If this fails, the record
            // is taken out again and nothing has changed in the document.
            m_LineRecord.insert(m_LineRecord.begin(), static_cast<size_t>(lines.size()), -1);
        } catch (const std::bad_alloc&) {
            m_Records.erase(m_Records.begin());
            return;
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t i = static_cast<size_t>(lines.size()); i < m_LineRecord.size(); ++i)
        ++m_LineRecord[i];
    std::fill_n(m_LineRecord.begin(), lines.size(), 0);
    // With no older lines, the last new line stays in the document's single block; a further break
    // would leave an empty block the map does not know.
    const bool wasEmpty = m_LineRecord.size() == static_cast<size_t>(lines.size());
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    const QTextCharFormat plain;
    for (int i = 0; i < lines.size(); ++i) {
        cursor.insertText(lines[i], plain);
        if (i + 1 < lines.size() || !wasEmpty) cursor.insertBlock(QTextBlockFormat(), plain);
    }
    QTextCursor caret(document());
    caret.movePosition(QTextCursor::Start);
    setTextCursor(caret);
}

void CMessageRichView::Clear() {
    m_Records.clear();
    m_LineRecord.clear();
    m_bLineOpen = false;
    // A cursor kept across the clear would end up at position 0, and HighlightedLine would report
    // the first new line as red.
    m_Highlight = QTextCursor();
    QPlainTextEdit::clear();
    setFont(m_Font);
}

void CMessageRichView::ScheduleScroll() {
    // Many lines in a row (a build) cost one scroll and one repaint, done when
    // the event loop next runs.
    if (m_bScrollPending) return;
    m_bScrollPending = true;
    // The queued call has this view as its context, so Qt drops it if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_bScrollPending) return; // a go-to placed the caret since
            m_bScrollPending = false;
            QTextCursor end(document());
            end.movePosition(QTextCursor::End);
            setTextCursor(end);
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        },
        Qt::QueuedConnection);
}

// Returns -1 for a block outside the map, such as the single block of an empty view.
int CMessageRichView::RecordOfLine(int line) const {
    if (line < 0 || static_cast<size_t>(line) >= m_LineRecord.size()) return -1;
    return m_LineRecord[static_cast<size_t>(line)];
}

int CMessageRichView::FirstLineOfRecord(int record) const {
    const auto it = std::find(m_LineRecord.begin(), m_LineRecord.end(), record);
    return it == m_LineRecord.end() ? -1 : static_cast<int>(it - m_LineRecord.begin());
}

// Qt moves the stored cursor along with text inserted before it, so the number stays right when
// InsertMessageLine pushes the red line down.
int CMessageRichView::HighlightedLine() const {
    return m_Highlight.isNull() ? -1 : m_Highlight.block().blockNumber();
}

void CMessageRichView::SetLineColour(int line, bool red) {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return;
    QTextCursor c(block);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    if (red) format.setForeground(QColor(255, 0, 0));
    // Replaces the whole character format, so passing false returns the line to the default
    // colour.
    c.setCharFormat(format);
}

// A record whose only line continued an earlier one has no map entry; for it, as for a number out
// of range, the view is just repainted.
void CMessageRichView::GotoRecord(int i) {
    const int line = FirstLineOfRecord(i);
    if (i < 0 || i >= RecordCount() || line < 0) {
        viewport()->update();
        return;
    }
    const QTextBlock block = document()->findBlockByNumber(line);
    // Cancels a queued scroll, which would otherwise move the caret from this line to the end.
    m_bScrollPending = false;
    setTextCursor(QTextCursor(block));
    const int previous = HighlightedLine();
    if (previous >= 0 && previous != line) SetLineColour(previous, false);
    SetLineColour(line, true);
    m_Highlight = QTextCursor(block);
    const _MessageLineItem& r = Record(i);
    if (r.bHasLocation) {
        // The path is copied out of the record, and the pointer sent is good only until this block
        // ends. The record reference is not used after the send, so a receiver that changes the
        // list does no harm here.
        const std::string file = FieldText(r.szFile, sizeof r.szFile);
        const LPARAM lineNumber = r.nLine;
        if (m_nMode == kBuild)
            SendMessage(GetMainFrameWindow(), UM_GOTO_ERROR_LINE, reinterpret_cast<WPARAM>(file.c_str()),
                        lineNumber);
        else if (m_nMode == kSearch)
            SendMessage(GetMainFrameWindow(), UM_EDIT_ACTIVE_VIEW, reinterpret_cast<WPARAM>(file.c_str()),
                        lineNumber);
    }
    viewport()->update();
}

void CMessageRichView::GotoCaretLine() {
    const int record = RecordOfLine(textCursor().blockNumber());
    if (record < 0 || !Record(record).bHasLocation) return;
    GotoRecord(record);
}

// Searches from record 0 on each call and stops at the first record with a location.
void CMessageRichView::GotoNextMessage() {
    for (int i = 0; i < RecordCount(); ++i)
        if (m_Records[static_cast<size_t>(i)].bHasLocation) {
            GotoRecord(i);
            return;
        }
}

void CMessageRichView::ApplyPaneFont() {
    char face[256] = {};
    const long size = GetDockFontInfo(face, sizeof face);
    QFont font = face[0] ? QFont(kiv::ui::FromGbk(face)) : m_Font;
    // Sizes 1 to 199 are used as given; 0, negative values and 200 or more become 16 points.
    font.setPointSize(size > 0 && size < 200 ? static_cast<int>(size) : 16);
    // The options' font stays for the lines that follow.
    m_Font = font;
    setFont(m_Font);
}

bool CMessageRichView::OnCmdMsg(UINT id) {
    switch (id) {
    case ID_MESSAGE_COPY:
        copy();
        return true;
    case ID_MESSAGE_CLEAR:
        Clear();
        return true;
    case ID_MESSAGE_GOTO:
        GotoCaretLine();
        return true;
    case ID_MESSAGE_STOP:
        CleanTerminate(1);
        return true;
    default:
        return false;
    }
}

// Uses the same test as GotoCaretLine, so the menu item is enabled just when the command would
// act. Other ids return false and are not touched here.
bool CMessageRichView::OnUpdateCmdUI(kiv::ui::CmdUI& ui) {
    if (ui.id != ID_MESSAGE_GOTO) return false;
    const int record = RecordOfLine(textCursor().blockNumber());
    ui.Enable(record >= 0 && Record(record).bHasLocation);
    return true;
}

// Must list the same ids as the switch in OnCmdMsg.
bool CMessageRichView::HasCommand(UINT id) const {
    return id == ID_MESSAGE_COPY || id == ID_MESSAGE_CLEAR || id == ID_MESSAGE_GOTO || id == ID_MESSAGE_STOP;
}

void CMessageRichView::ShowMenu(const QPoint& screen) {
    // While this is set, keyPressEvent leaves Escape, F5 and Enter to the base class instead of
    // running the pane's own actions.
    m_bMenuLoop = true;
    kiv::ui::TrackPopupMenu(IDR_MESSAGE_MENU, 0, screen, this, this);
    m_bMenuLoop = false;
}

void CMessageRichView::keyPressEvent(QKeyEvent* event) {
    if (!m_bMenuLoop) {
        if (event->key() == Qt::Key_Escape) {
            CleanTerminate(1);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_F5) {
            KeyF5RefreshWnd();
            event->accept();
            return;
        }
        // Unlike Escape and F5, Enter is still passed on to the base class after the go-to.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) GotoCaretLine();
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CMessageRichView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The caret goes to the clicked line; no word is selected.
    setTextCursor(cursorForPosition(event->position().toPoint()));
    GotoCaretLine();
    event->accept();
}

void CMessageRichView::contextMenuEvent(QContextMenuEvent* event) {
    ShowMenu(event->globalPos());
    event->accept();
}
