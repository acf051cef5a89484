#pragma once
// THexEdit: a one-line edit for hexadecimal and binary numbers. In the
// fixed-width types it works like a calculator display: digits come in at the
// right and push the oldest digit out at the left, and the caret stays at the
// end. The free types edit normally, limited to their digits and length.
#include <QLineEdit>

#include <functional>

namespace kiv::plugin {

enum TValueType {
    vtByte = 0,       // "00"
    vtZByte = 1,      // "000"
    vtWord = 2,       // "0000"
    vtZWord = 3,      // "00000"
    vtDWord = 4,      // "00000000"
    vtZDWord = 5,     // "000000000"
    vtNormalByte = 6, // free, hexadecimal, at most 2
    vtNormalBit = 7,  // free, binary, at most 8
};

class THexEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit THexEdit(QWidget* owner = nullptr);

    TValueType ValueType() const { return valueType_; }
    // Stores the type, sets the text to its zero text, the maximum length to
    // that text's length and the caret to the end.
    void SetValueType(TValueType type);
    bool IsFixedWidth() const { return valueType_ <= vtZDWord; }

    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment alignment) { setAlignment(alignment); }

    // The zero text of a type ("" for an unknown one).
    static QString ZeroText(TValueType type);

    // Pastes the clipboard's text through the typing rules (see Paste).
    void Paste();
    // Deletes the selection, then types each character of text when every one
    // is a digit of the type; otherwise types nothing.
    void PasteText(const QString& text);

    // Run on a click and a double click; preset to put the caret at the end
    // with nothing selected in the fixed-width types. A form may replace them.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    void CaretToEnd();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void TypeCharacter(QChar c);
    bool IsDigitOfType(QChar c) const;

    TValueType valueType_ = vtByte;
    bool snapping_ = false;
};

} // namespace kiv::plugin
