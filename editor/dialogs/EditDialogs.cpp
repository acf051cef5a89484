/*
 * Builds the find, replace, confirmation and go-to dialogs and turns their buttons into messages
 * to the view. Find and replace put the initial text at the front of the shared find history when
 * they open, then load the stored options into their controls. A command button first runs
 * CommonSteps, which writes the combo text and the options back to that shared state, and sends
 * its message afterwards; the message carries no search text, so this order matters. Cancelling
 * takes a newly pushed initial text out again. The go-to dialog works without the histories and
 * passes its target in the message itself.
 */
#include "editor/dialogs/EditDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "abi/Messages.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "platform/core/MessageBus.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Utf8Text.h"

namespace kiv::editor {

using kiv::ui::FromGbk;

// Hands out a reference to one shared runner, which starts empty; assigning through the reference
// installs a replacement for later dialogs.
DialogRunner& EditDialogRunner() {
    static DialogRunner runner;
    return runner;
}

// With no runner installed the dialog runs its own modal loop. Otherwise the result is whatever
// the runner returns.
int RunEditDialog(QDialog& dialog) {
    if (EditDialogRunner()) return EditDialogRunner()(dialog);
    return dialog.exec();
}

namespace {

using kiv::ui::U;

// Returns the pointer with its own type, so a new control can be named and stored in one
// expression. An id is unique within its dialog only: 9023 is used in the find, the confirmation
// and the go-to dialog.
template <typename W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// Item i of the combo box is entry i of the history. ResetHistoryFromCombo relies on this when it
// removes by index, so the box has to be filled again after the history changes. The front entry
// is preselected; an empty history leaves the box blank.
void FillCombo(QComboBox* combo, bool find) {
    combo->clear();
    const int n = find ? GetFindHistoryCount() : GetReplaceHistoryCount();
    for (int i = 0; i < n; ++i)
        combo->addItem(FromGbk(find ? GetFindHistory(i) : GetReplaceHistory(i)));
    if (n > 0) combo->setCurrentIndex(0);
}

// Compares the stored bytes exactly, case included, and gives -1 when there is no such entry.
int FindExact(bool find, const std::string& text) {
    const int n = find ? GetFindHistoryCount() : GetReplaceHistoryCount();
    for (int i = 0; i < n; ++i)
        if ((find ? GetFindHistory(i) : GetReplaceHistory(i)) == text) return i;
    return -1;
}

// The initial text goes to the front of the find history; true when it
// was new (so Cancel or another choice takes it out again).
bool PushInitial(const std::string& initial) {
    if (initial.empty()) return false;
    const int at = FindExact(true, initial);
    // The old entry goes first, so the text does not stand in the history twice. With the entries
    // A and B, pushing B gives B, A and returns false; pushing C gives C, A, B and returns true.
    if (at >= 0) RemoveFindHistory(at);
    AddFindHistory(initial);
    return at < 0;
}

// SendMessage returns after the view has handled the message, so a pointer passed in l has to stay
// valid only for the duration of the call.
void SendToView(HWND view, UINT message, WPARAM w = 0, LPARAM l = 0) {
    ::SendMessage(view, message, w, l);
}

void ToolbarFindChanged() {
    // Without a host there is no main window to tell, and the change goes unannounced.
    if (EditorHost* host = GetEditorHost()) host->SendToMainWindow(UM_TOOLBAR_FIND_COMBO, 1, 0);
}

// Text made up of blanks and tabs alone becomes empty and is then not pushed to the history. Other
// text comes back unchanged, leading blanks included.
std::string Blankless(const std::string& s) {
    return s.find_first_not_of(" \t") == std::string::npos ? std::string() : s;
}

// An editable history list; what is typed is not added to its items.
QComboBox* HistoryCombo(int id) {
    auto* combo = Named(new QComboBox, id);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(260);
    return combo;
}

// The dialog's buttons, one under the other.
QVBoxLayout* ButtonColumn(std::initializer_list<QPushButton*> buttons) {
    // The layout has no parent yet. The grid it is added to takes it over, and the buttons become
    // children of the dialog at that point.
    auto* column = new QVBoxLayout;
    for (QPushButton* b : buttons)
        column->addWidget(b);
    column->addStretch();
    return column;
}

// A titled box of controls, one under the other.
QGroupBox* OptionGroup(const char* title, std::initializer_list<QWidget*> controls) {
    auto* box = new QGroupBox(U(title));
    auto* column = new QVBoxLayout(box);
    for (QWidget* c : controls)
        column->addWidget(c);
    return box;
}

} // namespace

void ResetHistoryFromCombo(QComboBox* combo, bool find, bool pendingInitial) {
    const QString typed = combo->currentText();
    int chosen = combo->currentIndex();
    // An editable combo box can keep its current index while the user types over the text, so the
    // index counts only if the item still reads the same as what was typed.
    if (chosen >= 0 && combo->itemText(chosen) != typed) chosen = -1;
    // Typing foo when the list holds FOO finds that entry, so the new spelling replaces the old
    // one instead of standing beside it.
    if (chosen < 0) chosen = combo->findText(typed, Qt::MatchFixedString); // ignores case
    if (chosen >= 0) find ? RemoveFindHistory(chosen) : RemoveReplaceHistory(chosen);
    // With tmp pushed in front of A and B, choosing B removes entry 2 and then entry 0, which
    // leaves A; adding B gives B, A. The chosen entry is removed first because index 0 stays right
    // after a later entry goes. If entry 0 itself was chosen it is already gone, and a second
    // removal would hit an unrelated one.
    if (pendingInitial && chosen != 0) {
        find ? RemoveFindHistory(0) : RemoveReplaceHistory(0);
    }
    // The histories hold GBK bytes; FillCombo converts them back for display.
    const std::string text = kiv::ui::ToGbk(typed);
    find ? AddFindHistory(text) : AddReplaceHistory(text);
}

// ---------------------------------------------------------------- find

CEditFindDlg::CEditFindDlg(HWND view, std::string initialText, QWidget* parent)
    : QDialog(parent), m_hView(view), m_strInitial(Blankless(initialText)) {
    setObjectName("8600");
    setWindowTitle(U("查找"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(U("查找内容(&T)")), 0, 0);
    m_pFind = HistoryCombo(9016);
    grid->addWidget(m_pFind, 0, 1, 1, 2);
    grid->addLayout(MakeButtons(), 0, 3, 3, 1);
    MakeOptionGroups(grid);
    LoadOptions();
    // Has to be set before InitFindWhat, which pushes the initial text only while this flag is on.
    m_bPending = true;
    InitFindWhat();
}

QLayout* CEditFindDlg::MakeButtons() {
    auto* next = Named(new QPushButton(U("查找下一个(&N)")), 9019);
    next->setDefault(true);
    auto* mark = Named(new QPushButton(U("标记为书签(&B)")), 9023);
    auto* remark = Named(new QPushButton(U("标记为注释(&M)")), 9028);
    auto* cancel = Named(new QPushButton(U("取消 (&C)")), 2);
    connect(next, &QPushButton::clicked, this, [this] { OnFindNext(); });
    connect(mark, &QPushButton::clicked, this, [this] { OnMarkAll(); });
    connect(remark, &QPushButton::clicked, this, [this] { OnRemarkAll(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    return ButtonColumn({next, mark, remark, cancel});
}

// The conditions, the direction and what a found text becomes.
void CEditFindDlg::MakeOptionGroups(QGridLayout* grid) {
    m_pWholeWord = Named(new QCheckBox(U("完整词匹配")), 9006);
    m_pMatchCase = Named(new QCheckBox(U("大小写匹配")), 9007);
    m_pAround = Named(new QCheckBox(U("循环查找")), 9025);
    grid->addWidget(OptionGroup("查找条件", {m_pWholeWord, m_pMatchCase, m_pAround}), 1, 0, 1, 1);
    // Both buttons end up in the same group box, and sharing a parent is what makes Qt radio
    // buttons exclude each other.
    m_pUp = Named(new QRadioButton(U("向上")), 9011);
    m_pDown = Named(new QRadioButton(U("向下")), 9012);
    grid->addWidget(OptionGroup("查找方向", {m_pUp, m_pDown}), 1, 1, 1, 1);
    m_pMarkBlock = Named(new QCheckBox(U("将被查找的对象标记为块选择")), 9021);
    // The label speaks of a caret placed before the found text, whatever the member's name
    // suggests.
    m_pCaretAtEnd = Named(new QCheckBox(U("光标位于查找对象之前")), 9022);
    m_pCloseAfter = Named(new QCheckBox(U("自动关闭查找窗口")), 9024);
    grid->addWidget(OptionGroup("查找对象", {m_pMarkBlock, m_pCaretAtEnd, m_pCloseAfter}), 2, 0, 1, 3);
}

// The settings live in two places, the shared search options and the editor options. CommonSteps
// writes each one back to the place it was read from.
void CEditFindDlg::LoadOptions() {
    const SearchOptions& o = GetSearchOptions();
    m_pWholeWord->setChecked(o.wholeWord);
    m_pMatchCase->setChecked(o.matchCase);
    m_pMarkBlock->setChecked(o.markAsBlock);
    (o.directionDown ? m_pDown : m_pUp)->setChecked(true);
    m_pAround->setChecked(GetEditorOption(EditorOption::SearchAround) != 0);
    m_pCaretAtEnd->setChecked(GetEditorOption(EditorOption::AfterFindCursPos) != 0);
    m_pCloseAfter->setChecked(GetEditorOption(EditorOption::SearchCloseWindow) != 0);
}

void CEditFindDlg::InitFindWhat() {
    if (m_bPending && !m_strInitial.empty()) {
        // Clearing the string marks that there is no new entry to take back, so neither Cancel nor
        // CommonSteps removes an entry that was in the history before the dialog opened.
        if (!PushInitial(m_strInitial)) m_strInitial.clear(); // moved: nothing to undo
    }
    FillCombo(m_pFind, true);
}

// With an empty search text it returns false before anything is changed; the callers then send
// nothing and leave the dialog open.
bool CEditFindDlg::CommonSteps() {
    if (m_pFind->currentText().isEmpty()) return false;
    ResetHistoryFromCombo(m_pFind, true, m_bPending && !m_strInitial.empty());
    // The search text is now in the history on the user's command. Dropping the pending state
    // keeps a later Cancel from removing entry 0.
    m_bPending = false;
    m_strInitial.clear();
    SetEditorOption(EditorOption::SearchCloseWindow, m_pCloseAfter->isChecked());
    SetEditorOption(EditorOption::AfterFindCursPos, m_pCaretAtEnd->isChecked());
    SearchOptions& o = GetSearchOptions();
    o.matchCase = m_pMatchCase->isChecked();
    o.wholeWord = m_pWholeWord->isChecked();
    o.markAsBlock = m_pMarkBlock->isChecked();
    SetEditorOption(EditorOption::SearchAround, m_pAround->isChecked());
    o.directionDown = m_pDown->isChecked();
    ToolbarFindChanged();
    return true;
}

void CEditFindDlg::OnFindNext() {
    if (!CommonSteps()) return;
    SendToView(m_hView, UM_EDIT_FIND_NEXT);
    // When the dialog stays open the combo box is filled again, because CommonSteps has reordered
    // the history and the item indexes have to match it for the next search.
    if (!m_pCloseAfter->isChecked()) {
        m_bPending = false;
        InitFindWhat();
    } else {
        accept();
    }
}

void CEditFindDlg::OnMarkAll() {
    if (!CommonSteps()) return;
    SendToView(m_hView, UM_EDIT_MARK_ALL);
    // Closes whether or not the auto-close box is ticked; that option matters to Find Next alone.
    accept();
}

void CEditFindDlg::OnRemarkAll() {
    if (!CommonSteps()) return;
    SendToView(m_hView, UM_EDIT_REMARK_ALL);
    accept();
}

void CEditFindDlg::OnCancel() {
    reject();
}

void CEditFindDlg::reject() {
    // While the text is pending it is still entry 0, as this dialog changes the history only in
    // CommonSteps, which ends the pending state. The state is cleared here too, so a second call
    // removes nothing.
    if (m_bPending && !m_strInitial.empty()) RemoveFindHistory(0);
    m_bPending = false;
    m_strInitial.clear();
    QDialog::reject();
}

// ---------------------------------------------------------------- replace

CEditReplaceDlg::CEditReplaceDlg(HWND view, std::string initialText, bool selectionDefined, QWidget* parent)
    : QDialog(parent), m_hView(view) {
    setObjectName("8601");
    setWindowTitle(U("替换"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(U("查找内容(&T)")), 0, 0);
    m_pFind = HistoryCombo(9016);
    grid->addWidget(new QLabel(U("替换内容(&R):")), 1, 0);
    m_pReplace = HistoryCombo(9013);
    grid->addWidget(m_pFind, 0, 1);
    grid->addWidget(m_pReplace, 1, 1);
    grid->addLayout(MakeButtons(), 0, 2, 3, 1);
    MakeOptionGroups(grid);
    LoadOptions(selectionDefined);

    // The push comes before the combo box is filled, so the initial text is entry 0 and gets
    // preselected. The flag alone records whether there is a new entry to take back.
    m_bPushedNew = PushInitial(Blankless(initialText));
    FillCombo(m_pFind, true);
    FillCombo(m_pReplace, false);
}

QLayout* CEditReplaceDlg::MakeButtons() {
    auto* replace = Named(new QPushButton(U("替换(&R)")), 9014);
    auto* all = Named(new QPushButton(U("全部替换(&A)")), 9015);
    auto* cancel = Named(new QPushButton(U("取消(&C)")), 2);
    replace->setDefault(true);
    connect(replace, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(all, &QPushButton::clicked, this, [this] { OnReplaceAll(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    return ButtonColumn({replace, all, cancel});
}

// The conditions and the range.
void CEditReplaceDlg::MakeOptionGroups(QGridLayout* grid) {
    m_pWholeWord = Named(new QCheckBox(U("完整词匹配")), 9006);
    m_pMatchCase = Named(new QCheckBox(U("大小写匹配")), 9007);
    m_pAround = Named(new QCheckBox(U("循环替换")), 9025);
    m_pAsk = Named(new QCheckBox(U("询问确信替换窗口")), 9020);
    grid->addWidget(OptionGroup("替换条件", {m_pWholeWord, m_pMatchCase, m_pAround, m_pAsk}), 2, 0);
    m_pSelection = Named(new QRadioButton(U("块选择区域")), 9017);
    m_pWhole = Named(new QRadioButton(U("全部文档")), 9018);
    grid->addWidget(OptionGroup("替换范围", {m_pSelection, m_pWhole}), 2, 1);
}

// The range is the selection when there is one; the rest as the last
// replace left it.
void CEditReplaceDlg::LoadOptions(bool selectionDefined) {
    m_pSelection->setEnabled(selectionDefined);
    (selectionDefined ? m_pSelection : m_pWhole)->setChecked(true);
    const SearchOptions& o = GetSearchOptions();
    m_pWholeWord->setChecked(o.wholeWord);
    m_pMatchCase->setChecked(o.matchCase);
    m_pAround->setChecked(GetEditorOption(EditorOption::SearchAround) != 0);
    m_pAsk->setChecked(GetEditorOption(EditorOption::ReplaceQuestion) != 0);
}

bool CEditReplaceDlg::CommonSteps() {
    if (m_pFind->currentText().isEmpty()) return false;
    // Needs the flag as it was set on opening, so the flag is cleared only after this call; from
    // then on Cancel leaves the history alone.
    ResetHistoryFromCombo(m_pFind, true, m_bPushedNew);
    m_bPushedNew = false;
    SetEditorOption(EditorOption::ReplaceQuestion, m_pAsk->isChecked());
    // The direction and the block marking have no controls here and keep the values they had.
    SearchOptions& o = GetSearchOptions();
    o.matchCase = m_pMatchCase->isChecked();
    o.wholeWord = m_pWholeWord->isChecked();
    SetEditorOption(EditorOption::SearchAround, m_pAround->isChecked());
    ToolbarFindChanged();
    // Only the search text is checked for being empty. An empty replacement passes, so matches can
    // be replaced with nothing.
    ResetHistoryFromCombo(m_pReplace, false, false);
    return true;
}

void CEditReplaceDlg::OnReplace() {
    if (!CommonSteps()) return;
    // Hides this dialog before the confirmation opens in its place. The confirmation gets this
    // dialog's parent as its own, since this dialog is no longer on screen.
    accept();
    if (m_pAsk->isChecked()) {
        CReplaceConfirmDlg confirm(m_hView, parentWidget());
        RunEditDialog(confirm);
    } else {
        SendToView(m_hView, UM_EDIT_REPLACE);
    }
}

void CEditReplaceDlg::OnReplaceAll() {
    if (!CommonSteps()) return;
    // The word parameter carries the range: 1 for the selection, 0 for the whole document.
    SendToView(m_hView, UM_EDIT_REPLACE_ALL, m_pSelection->isChecked() ? 1 : 0);
    accept();
}

void CEditReplaceDlg::OnCancel() {
    reject();
}

void CEditReplaceDlg::reject() {
    if (m_bPushedNew) RemoveFindHistory(0);
    m_bPushedNew = false;
    QDialog::reject();
}

// ---------------------------------------------------------------- confirmation

CReplaceConfirmDlg::CReplaceConfirmDlg(HWND view, QWidget* parent) : QDialog(parent), m_hView(view) {
    setObjectName("8602");
    setWindowTitle(U("确信替换？"));
    auto* row = new QHBoxLayout(this);
    auto* yes = Named(new QPushButton(U("替换(&Y)")), 9027);
    auto* no = Named(new QPushButton(U("不替换(&N)")), 9023);
    auto* all = Named(new QPushButton(U("全部替换(&A)")), 9026);
    auto* cancel = Named(new QPushButton(U("取消(&C)")), 2);
    yes->setDefault(true);
    for (QPushButton* b : {yes, no, all, cancel})
        row->addWidget(b);
    // Replace and skip leave the dialog open, so the user can go on from match to match; skipping
    // is simply a Find Next. Replace-all closes it after sending, and Cancel closes it without
    // sending anything.
    connect(yes, &QPushButton::clicked, this, [this] { SendToView(m_hView, UM_EDIT_REPLACE); });
    connect(no, &QPushButton::clicked, this, [this] { SendToView(m_hView, UM_EDIT_FIND_NEXT); });
    connect(all, &QPushButton::clicked, this, [this] {
        SendToView(m_hView, UM_EDIT_REPLACE_ALL, 0);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---------------------------------------------------------------- go to

namespace {
// Indexed by list row, and not in numeric order: row 2 is 44010 and row 3 is 44007. The same
// number names the string shown in the list and goes to the view as the kind of target.
constexpr int kGotoKinds[] = {44006, 44008, 44010, 44007, 44009};
} // namespace

CEditGotoDlg::CEditGotoDlg(HWND view, int initialKind, QWidget* parent)
    : QDialog(parent), m_hView(view), m_nInitialKind(initialKind) {
    setObjectName("8603");
    setWindowTitle(U("定位到"));
    auto* grid = new QGridLayout(this);
    m_pKinds = Named(new QListWidget, 9029);
    for (int kind : kGotoKinds)
        m_pKinds->addItem(FromGbk(EditorString(kind)));
    grid->addWidget(m_pKinds, 0, 0, 4, 1);
    grid->addWidget(new QLabel(U("查找内容(&T)")), 0, 1);
    m_pTarget = Named(new QComboBox, 9005);
    m_pTarget->setEditable(true);
    m_pTarget->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(m_pTarget, 1, 1);
    m_pShow = Named(new QLineEdit, 9030);
    m_pShow->setEnabled(false);
    grid->addWidget(m_pShow, 2, 1);
    m_pGo = Named(new QPushButton(U("定位到(&G)")), 1);
    m_pPrev = Named(new QPushButton(U("上一个(&P)")), 9023);
    m_pNext = Named(new QPushButton(U("下一个(&N)")), 9031);
    auto* cancel = Named(new QPushButton(U("取消(&C)")), 2);
    m_pGo->setDefault(true);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_pGo, m_pPrev, m_pNext, cancel})
        buttons->addWidget(b);
    grid->addLayout(buttons, 0, 2, 4, 1);
    // An initial kind outside the list is brought to its nearest end: 7 selects row 4 and -1
    // selects row 0. The row is set before the signal is connected, so UpdateButtons runs once, at
    // the end, when the controls exist.
    m_pKinds->setCurrentRow(std::clamp(initialKind, 0, 4));
    connect(m_pKinds, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(m_pGo, &QPushButton::clicked, this, [this] {
        // The local string owns the bytes whose address is sent. It lives until Send returns,
        // which is long enough because the message is handled within the call.
        const std::string text = kiv::ui::ToGbk(m_pTarget->currentText());
        Send(reinterpret_cast<std::intptr_t>(text.c_str()));
        accept();
    });
    // The value that holds a text address for Go holds 0 for previous and 1 for next here. The
    // kind sent along tells the two uses apart, and UpdateButtons enables these buttons only for
    // the kinds that step.
    connect(m_pPrev, &QPushButton::clicked, this, [this] { Send(0); });
    connect(m_pNext, &QPushButton::clicked, this, [this] { Send(1); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A key press can reach the combo box or the line edit inside it, so the filter watches both.
    m_pTarget->installEventFilter(this);
    if (m_pTarget->lineEdit()) m_pTarget->lineEdit()->installEventFilter(this);
    UpdateButtons();
}

// Gives 0 when no row is selected, which matches none of the kinds.
int CEditGotoDlg::ChosenKind() const {
    const int row = m_pKinds->currentRow();
    return row >= 0 && row < 5 ? kGotoKinds[row] : 0;
}

void CEditGotoDlg::UpdateButtons() {
    const int kind = ChosenKind();
    bool text = true, go = true, steps = false;
    // Rows 3 and 4 step to the previous or next place and take no text. Row 2 is switched off when
    // the dialog was opened with kind 0, which leaves only Cancel; the test uses the value as
    // passed in, not the clamped row. The other cases take a text and Go.
    if (kind == 44007 || kind == 44009) {
        text = go = false;
        steps = true;
    } else if (kind == 44010 && m_nInitialKind == 0) {
        text = go = steps = false;
    }
    m_pTarget->setEnabled(text);
    m_pGo->setEnabled(go);
    m_pPrev->setEnabled(steps);
    m_pNext->setEnabled(steps);
}

void CEditGotoDlg::Send(std::intptr_t value) {
    SendToView(m_hView, UM_EDIT_GOTO, WPARAM(ChosenKind()), LPARAM(value));
}

// Goes by the row, not the kind: row 0 takes decimal digits, row 2 hexadecimal digits in either
// case. The other rows, and no selection at all, take any character.
bool CEditGotoDlg::AcceptsChar(QChar c) const {
    const int row = m_pKinds->currentRow();
    if (row == 0) return c >= '0' && c <= '9';
    if (row == 2) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return true;
}

bool CEditGotoDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString text = k->text();
        // Keys without printable text, such as the arrows and Backspace, pass through, and so do
        // Ctrl combinations. With row 2 chosen, F gets in and g is dropped.
        if (!text.isEmpty() && text[0].isPrint() && !(k->modifiers() & Qt::ControlModifier)) {
            for (QChar c : text)
                if (!AcceptsChar(c)) return true; // dropped
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kiv::editor
