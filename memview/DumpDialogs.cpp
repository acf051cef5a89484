/*
 * Turns what the user types or picks into memory addresses, search settings and area or format
 * choices. A typed address takes one path everywhere: the box drops a non-hexadecimal character as
 * it is typed, CutToEnd shortens the text to the digit count of the end address, and
 * ParseHexAddress makes the number. The bar passes its choices on at once as UM_SEL_CHANGE
 * messages, while the two dialogs keep theirs for the caller to read after closing. The dialogs'
 * histories are static, so they outlive each dialog. Strings are GBK in std::string and are
 * converted where they meet a Qt widget.
 */
#include "memview/DumpDialogs.h"

#include "abi/Messages.h"
#include "platform/core/MessageBus.h"
#include "platform/ui/QtText.h"

#include <QKeyEvent>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace kiv::memview {

using kiv::ui::FromGbk;
using kiv::ui::ToGbk;

namespace {
bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}
} // namespace

CHistoryComboBox::CHistoryComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) { FilterDigits(text); });
}

// Tests just the character left of the caret, which is the one last typed. Typing G after 12 gives
// the text 12G with the caret at 3; text[2] is not a digit, so the text becomes 12 and the caret
// 2. With the caret at 0 there is nothing to test.
void CHistoryComboBox::FilterDigits(const QString& text) {
    QLineEdit* edit = lineEdit();
    if (!edit) return;
    const int caret = edit->cursorPosition();
    if (caret <= 0 || caret > text.size() || IsHexDigit(text[caret - 1])) return;
    QString kept = text;
    kept.remove(caret - 1, 1);
    // Blocks the combo box, not its line edit: setText would otherwise raise editTextChanged again
    // and reenter this filter.
    const QSignalBlocker block(this);
    edit->setText(kept);
    edit->setCursorPosition(caret - 1);
}

void CHistoryComboBox::AddHistory(const QString& text) {
    const int found = findText(text, Qt::MatchFixedString); // case-insensitive
    if (found >= 0) {
        setCurrentIndex(found);
        return;
    }
    // New entries go to the end of the list, unlike PushHistory, which puts them in front.
    addItem(text);
    setCurrentIndex(count() - 1);
}

// Keeps the history free of duplicates and newest first. The text must not be a reference to an
// element of the same history, because the erase shifts or destroys elements before the insert
// reads it.
void PushHistory(std::vector<std::string>& history, const std::string& text) {
    history.erase(std::remove(history.begin(), history.end(), text), history.end());
    history.insert(history.begin(), text);
}

// Limits the number of digits, not the value: an end of 0xFFFF has four digits, so 12345 becomes
// 1234, and an end of 0x7FFF still lets FFFF through. A negative end counts as 0 and leaves one
// digit. Shorter text comes back whole.
std::string CutToEnd(const std::string& text, std::int64_t end) {
    char limit[24];
    const int digits = std::snprintf(limit, sizeof limit, "%llX",
                                     static_cast<unsigned long long>(std::max<std::int64_t>(end, 0)));
    return text.substr(0, static_cast<std::size_t>(digits));
}

std::int64_t ParseHexAddress(const std::string& text) {
    std::int64_t value = 0;
    // Eight digits at most are read, so the result stays within 0xFFFFFFFF and cannot overflow.
    for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
        const char c = text[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        // The first character that is not a digit ends the number: 1G2 gives 1, and G gives 0.
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

// ---------------------------------------------------------------- selection bar

CDumpMainFrameDlg::CDumpMainFrameDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("8504");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    address_ = new CHistoryComboBox(this);
    address_->setObjectName("1002");
    area_ = new QComboBox(this);
    area_->setObjectName("1004");
    format_ = new QComboBox(this);
    format_->setObjectName("1005");
    label_ = new QLineEdit(this);
    label_->setObjectName("9005");
    label_->setReadOnly(true);
    const struct {
        const char* text;
        QWidget* field;
    } fields[] = {{"地址", address_}, {"区域", area_}, {"格式", format_}, {"标号", label_}};
    for (const auto& f : fields) {
        row->addWidget(new QLabel(QString::fromUtf8(f.text), this));
        row->addWidget(f.field, 1);
    }
    // The bar listens to activated, which Qt emits for a user's choice and not for
    // setCurrentIndex, so filling the lists from code sends no messages.
    connect(format_, QOverload<int>::of(&QComboBox::activated), this, [this](int) { Notify(true, 0, 0); });
    connect(area_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { Notify(true, 2, static_cast<LPARAM>(index)); });
    // Choosing a remembered address only moves the focus on.
    connect(address_, QOverload<int>::of(&QComboBox::activated), this, [this](int) { area_->setFocus(); });
}

// SendMessage returns after the receiver has handled the message, so the frame is done before the
// parent hears of it. A zero handle is skipped. Format and area choices go to both windows, Enter
// in the bar to the parent alone.
void CDumpMainFrameDlg::Notify(bool frameToo, WPARAM code, LPARAM value) {
    if (frameToo && frame_) ::SendMessage(frame_, UM_SEL_CHANGE, code, value);
    if (parent_) ::SendMessage(parent_, UM_SEL_CHANGE, code, value);
}

// The position in this list is the format number that GetFormatIndex hands to the view, so the
// order of the entries matters. Each refill goes back to the first format.
void CDumpMainFrameDlg::FillFormatList(int kind) {
    const QSignalBlocker block(format_);
    format_->clear();
    if (kind == 2)
        format_->addItem(QStringLiteral("Bit"));
    else
        for (const char* text : {"字节", "单字", "双字"})
            format_->addItem(QString::fromUtf8(text));
    format_->setCurrentIndex(0);
}

void CDumpMainFrameDlg::FillAreaList(const std::vector<std::string>& names, const _MemoryItem* current) {
    const QSignalBlocker block(area_);
    area_->clear();
    QStringList sorted;
    for (const std::string& name : names)
        sorted << FromGbk(name);
    // Sorting makes the list position differ from the position in names, so a receiver should
    // identify the space by AreaText and not by the index sent with code 2.
    sorted.sort();
    area_->addItems(sorted);
    // A name that is not in the list gives -1, which leaves no area selected.
    if (current)
        area_->setCurrentIndex(area_->findText(FromGbk(FieldText(current->szName)), Qt::MatchFixedString));
}

void CDumpMainFrameDlg::SetLabel(const char* text) {
    label_->setText(text ? FromGbk(text) : QString());
}

std::string CDumpMainFrameDlg::AreaText() const {
    return ToGbk(area_->currentText());
}

int CDumpMainFrameDlg::GetFormatIndex() const {
    return format_->currentIndex();
}

// An empty box yields 0 and adds nothing to the history.
long CDumpMainFrameDlg::ParseAddress() {
    const std::string text = CutToEnd(ToGbk(address_->currentText()), limit_);
    if (text.empty()) return 0;
    const QString kept = FromGbk(text);
    address_->AddHistory(kept);
    // Needed after AddHistory, which may select an older entry in another case: with abcd
    // remembered and ABCD typed, the box would otherwise switch to abcd.
    address_->setEditText(kept);
    return static_cast<long>(ParseHexAddress(text));
}

void CDumpMainFrameDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Parsing comes first because it also rewrites the box with the shortened text. The parent
    // then gets code 1 with the address, followed by code 4 without a value.
    const long address = ParseAddress();
    Notify(false, 1, static_cast<LPARAM>(address));
    Notify(false, 4, 0);
}

// ---------------------------------------------------------------- find

int CDumpFindDialog::s_direction = 1;
// Holds 0 or 1 as last used in a search, so the next dialog opens with the same choice.
int CDumpFindDialog::s_mismatch = 0;
std::vector<std::string> CDumpFindDialog::s_history;

CDumpFindDialog::CDumpFindDialog(const std::string& initial, QWidget* parent) : QDialog(parent) {
    setObjectName("8507");
    setWindowTitle(QString::fromUtf8("查找"));
    auto* label = new QLabel(QString::fromUtf8("查找内容(&N)"), this);
    text_ = new QComboBox(this);
    text_->setObjectName("1010");
    text_->setEditable(true);
    text_->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(text_);
    mismatch_ = new QCheckBox(QString::fromUtf8("与查找内容不匹配"), this);
    mismatch_->setObjectName("1011");
    auto* group = new QGroupBox(QString::fromUtf8("方向"), this);
    up_ = new QRadioButton(QString::fromUtf8("向上"), group);
    up_->setObjectName("1012");
    down_ = new QRadioButton(QString::fromUtf8("向下"), group);
    down_->setObjectName("1013");
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(up_);
    groupLayout->addWidget(down_);
    find_ = new QPushButton(QString::fromUtf8("查找下一个(&F)"), this);
    find_->setObjectName("1009");
    find_->setDefault(true);
    auto* close = new QPushButton(QString::fromUtf8("关闭(&C)"), this);
    close->setObjectName("2");

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(text_, 0, 1);
    grid->addWidget(find_, 0, 2);
    grid->addWidget(mismatch_, 1, 0, 1, 2);
    grid->addWidget(close, 1, 2);
    grid->addWidget(group, 2, 1);

    mismatch_->setChecked(s_mismatch != 0);
    (s_direction ? down_ : up_)->setChecked(true);
    // The initial text must enter the history before the list is filled, so that it becomes item 0
    // and is shown. It stays remembered even if the dialog is cancelled.
    if (!initial.empty()) PushHistory(s_history, initial);
    for (const std::string& entry : s_history)
        text_->addItem(FromGbk(entry));
    if (text_->count() > 0) text_->setCurrentIndex(0);
    // The entry is selected when the dialog opens: what is typed replaces it.
    text_->setFocus();
    text_->lineEdit()->selectAll();
    // The first state is set by hand, because the connection that follows sees later edits only.
    find_->setEnabled(!text_->currentText().isEmpty());
    connect(text_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { find_->setEnabled(!text.isEmpty()); });
    connect(find_, &QPushButton::clicked, this, [this] { OnFind(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Direction, mismatch and history are stored here alone, so closing the dialog in another way
// discards changed choices.
void CDumpFindDialog::OnFind() {
    const std::string text = ToGbk(text_->currentText());
    if (text.empty()) return;
    s_direction = down_->isChecked() ? 1 : 0;
    s_mismatch = mismatch_->isChecked() ? 1 : 0;
    PushHistory(s_history, text);
    result_ = {text, s_direction, s_mismatch};
    accept();
}

// Leaves out untouched when the dialog is cancelled.
bool CDumpFindDialog::Run(QWidget* parent, const std::string& initial, FindSettings& out) {
    CDumpFindDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    out = dialog.Result();
    return true;
}

// ---------------------------------------------------------------- go to

std::vector<std::string> CGotoDialog::m_arrHistory;

void CGotoDialog::AppendHistory(const char* text) {
    if (text) PushHistory(m_arrHistory, text);
}

CGotoDialog::CGotoDialog(long address, long endAddress, QWidget* parent)
    : QDialog(parent), address_(address), endAddress_(endAddress) {
    setObjectName("8505");
    setWindowTitle(QString::fromUtf8("转到"));
    auto* label = new QLabel(QString::fromUtf8("地址(&A)"), this);
    box_ = new CHistoryComboBox(this);
    box_->setObjectName("1000");
    label->setBuddy(box_);
    auto* go = new QPushButton(QString::fromUtf8("转到(&G)"), this);
    go->setObjectName("1");
    go->setDefault(true);
    auto* close = new QPushButton(QString::fromUtf8("关闭(&C)"), this);
    close->setObjectName("2");
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(box_, 0, 1);
    grid->addWidget(go, 0, 2);
    grid->addWidget(close, 1, 2);

    {
        // Keeps the digit filter quiet while the box is filled. The first item added may become
        // the shown text, so the address is written after the loop.
        const QSignalBlocker block(box_);
        for (const std::string& entry : m_arrHistory)
            box_->addItem(FromGbk(entry));
        char text[24];
        // Pads to at least four digits: 0x1F is shown as 001F.
        std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(address));
        box_->setEditText(QString::fromLatin1(text));
    }
    // Typing goes in front of the shown address, and CutToEnd keeps the leading digits: with an
    // end of 0xFFFF, entering 1234 before 0000 gives 12340000, which is cut to 1234.
    box_->lineEdit()->setCursorPosition(0);
    connect(go, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// An empty box counts as cancelling and leaves address_ at the value given to the constructor.
// Otherwise the shortened text is what gets parsed and remembered.
void CGotoDialog::OnOK() {
    const std::string text = CutToEnd(ToGbk(box_->currentText()), endAddress_);
    if (text.empty()) {
        reject();
        return;
    }
    address_ = static_cast<long>(ParseHexAddress(text));
    AppendHistory(text.c_str());
    accept();
}

} // namespace kiv::memview
