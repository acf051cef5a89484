#include "plugin-common/forms/HexEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace kiv::plugin {
namespace {

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

THexEdit::THexEdit(QWidget* owner) : QLineEdit(owner) {
    // Text gets in only through typing and the filtered paste: no input
    // method composition, no dropped text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    OnClick = [this] { CaretToEnd(); };
    OnDblClick = [this] { CaretToEnd(); };
    SetValueType(vtByte);
    // The caret never leaves the end of a fixed-width text, however it was moved.
    auto snap = [this] {
        if (!IsFixedWidth() || snapping_) return;
        if (cursorPosition() != text().size() || hasSelectedText()) {
            snapping_ = true;
            deselect();
            setCursorPosition(int(text().size()));
            snapping_ = false;
        }
    };
    connect(this, &QLineEdit::cursorPositionChanged, this, snap);
    connect(this, &QLineEdit::selectionChanged, this, snap);
}

QString THexEdit::ZeroText(TValueType type) {
    switch (type) {
    case vtByte:
        return QStringLiteral("00");
    case vtZByte:
        return QStringLiteral("000");
    case vtWord:
        return QStringLiteral("0000");
    case vtZWord:
        return QStringLiteral("00000");
    case vtDWord:
        return QStringLiteral("00000000");
    case vtZDWord:
        return QStringLiteral("000000000");
    case vtNormalByte:
        return QStringLiteral("00");
    case vtNormalBit:
        return QStringLiteral("00000000");
    }
    return {};
}

void THexEdit::SetValueType(TValueType type) {
    valueType_ = type;
    const QString zero = ZeroText(type);
    setMaxLength(int(zero.size()));
    setText(zero);
    setCursorPosition(int(zero.size()));
}

void THexEdit::CaretToEnd() {
    if (!IsFixedWidth()) return;
    deselect();
    setCursorPosition(int(text().size()));
}

bool THexEdit::IsDigitOfType(QChar c) const {
    if (valueType_ == vtNormalBit) return c == u'0' || c == u'1';
    return IsHexDigit(c);
}

void THexEdit::TypeCharacter(QChar c) {
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    keyPressEvent(&typed);
}

void THexEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // Enter, Esc and Tab belong to the form.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    const bool backspace = key == Qt::Key_Backspace || text == QStringLiteral("\b");

    if (IsFixedWidth()) {
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End) return;
        if (!backspace && text.isEmpty()) {
            QLineEdit::keyPressEvent(event); // keys without a character (Delete, function keys)
            return;
        }
        if (isReadOnly()) return; // the text is set here, not by the edit, so read-only is checked here
        QString value = this->text();
        if (backspace)
            value = QStringLiteral("0") + value.left(value.size() - 1);
        else if (text.size() == 1 && IsHexDigit(text[0]))
            value = value.mid(1) + text[0];
        // any other character leaves the digits as they are (upper-cased)
        setText(value.toUpper());
        setCursorPosition(int(value.size()));
        return;
    }

    // Free types: only Backspace and the type's digits reach the control.
    if (backspace || text.isEmpty() || (text.size() == 1 && IsDigitOfType(text[0]))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
}

void THexEdit::Paste() {
    PasteText(QApplication::clipboard()->text());
}

void THexEdit::PasteText(const QString& text) {
    if (isReadOnly()) return;
    if (hasSelectedText()) {
        const int start = selectionStart();
        del();
        setCursorPosition(start);
    }
    if (text.isEmpty()) return;
    for (QChar c : text)
        if (!IsDigitOfType(c)) return;
    for (QChar c : text)
        TypeCharacter(c);
}

void THexEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // No selecting all on entry; the fixed types also put the caret at the end.
    if (hasSelectedText()) {
        const int end = int(text().size());
        deselect();
        setCursorPosition(end);
    }
    CaretToEnd();
}

void THexEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (OnClick) OnClick();
}

void THexEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    if (OnDblClick) OnDblClick();
}

void THexEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Our own edit menu, so that pasting goes through the same filter as typing.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool fixed = IsFixedWidth();
    const bool selection = hasSelectedText();
    auto add = [&](const char* name, const char* text, bool enabled, auto slot) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled && isEnabled());
        connect(a, &QAction::triggered, this, slot);
    };
    add("edit-cut", "剪切(&T)", !fixed && selection && !isReadOnly(), [this] { cut(); });
    add("edit-copy", "复制(&C)", selection, [this] { copy(); });
    add("edit-paste", "粘贴(&P)", !isReadOnly(), [this] { Paste(); });
    add("edit-delete", "删除(&D)", !fixed && selection && !isReadOnly(), [this] { del(); });
    menu->addSeparator();
    add("select-all", "全选(&A)", !fixed && !text().isEmpty(), [this] { selectAll(); });
    menu->popup(event->globalPos());
}

} // namespace kiv::plugin
