/*
 * Builds the option pages for Keil projects: a common base and pages for target, linker, output,
 * assembler, C compiler, single file and plain text. LoadData binds a page to its project item or
 * record and fills the widgets while filling_ is set, so that change handlers do not write
 * half-filled widgets back. Later user changes mostly go straight to the bound data, but the
 * target page's text fields are transferred only by CheckData and SaveData. UM_REFRESH_PAGE leads
 * to OnRefreshPage, which re-initialises the data and fills the page again. Widgets hold QString
 * while the data holds GBK bytes, so texts are converted on each crossing.
 */
#include "builder/dialogs/KeilOptionPages.h"

#include "abi/Messages.h"
#include "builder/KeilControls.h"
#include "builder/KeilProjectCtrl.h"
#include "builder/KeilStrings.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UserInteraction.h"
#include "platform/ui/Utf8Text.h"
#include "shared/HostHelpers.h"
#include "shared/KivoraCfgCtrl.h"
#include "shared/dialogs/ProjectCustomDirDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

using kiv::ui::FromGbk;
using kiv::ui::ToGbk;

namespace {

using kiv::ui::U;

// A label whose "&" letter moves the focus to its control.
QLabel* Buddy(const char* utf8, QWidget* control) {
    // The label takes the control's parent at the time of the call, so the control must already
    // have its parent.
    auto* label = new QLabel(QString::fromUtf8(utf8), control->parentWidget());
    label->setBuddy(control);
    return label;
}

// Formats the low 16 bits as four hex digits: 0 gives "0X0000", 0x7FFF gives "0X7FFF" and -1 gives
// "0XFFFF". Higher bits are dropped.
QString Hex4(std::int32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0X%04X", unsigned(value) & 0xFFFFu);
    return QString::fromLatin1(buf);
}

QPlainTextEdit* NewControlText(QWidget* parent, int id) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(QString::number(id));
    e->setReadOnly(true);
    e->setMaximumHeight(70);
    return e;
}

// The language table of the build library, or one of our own when the
// project controller has given none.
const CKivoraCfgCtrl& LanguageTable() {
    // Asked on each call, so a table supplied later by the project controller takes over from the
    // fallback below.
    if (const CKivoraCfgCtrl* cfg = GetKeilConfigCtrl()) return *cfg;
    static CKivoraCfgCtrl own;
    // The comma expression makes LoadData part of a static initialiser, so it runs once, on the
    // first call that needs the fallback. It must stay below own, which has to be constructed
    // first.
    static const bool loaded = (own.LoadData(), true);
    (void)loaded;
    return own;
}

} // namespace

// ---------------------------------------------------------------------------
// CKeilOptionPage

CKeilOptionPage::CKeilOptionPage(int dialogId, QWidget* parent) : QWidget(parent) {
    RegisterKivKeilStrings();
    setObjectName(QString::number(dialogId));
    // Delivers UM_REFRESH_PAGE to OnRefreshPage, which the individual pages define. The callback
    // holds a bare this, so it may be called only while the page exists.
    window_.Register(
        [this](UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == UM_REFRESH_PAGE) OnRefreshPage();
            return 0;
        },
        this);
}

int CKeilOptionPage::Create(QWidget* parent) {
    setParent(parent);
    return 1;
}

// Enter and Esc are accepted here so that they do not propagate to the parent dialog, where Enter
// could trigger a default button. Other keys follow the usual QWidget handling.
void CKeilOptionPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A page has no default button: Enter does nothing.
        event->accept();
        return;
    case Qt::Key_Escape:
        // Esc cancels the whole dialog the page lives in, not just the page.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* dialog = qobject_cast<QDialog*>(w)) {
                dialog->reject();
                event->accept();
                return;
            }
        // Without a QDialog among the ancestors, Esc closes the top-level window, but a page that
        // is its own window stays open.
        if (window() != this) window()->close();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Shows the predefined message when messageId is nonzero and the text in r otherwise. The control
// id is kept in failedControl_ so that the focus can be put there, now or on a later call of
// FocusFailedControl.
void CKeilOptionPage::ShowCheckFailure(const PageCheckResult& r) {
    if (r.messageId)
        CustomErrorMessage(GetSafeHwnd(), r.messageId);
    else
        kiv::ui::Interaction().MessageBox(this, r.message, "\xB4\xED\xCE\xF3", MB_OK | MB_ICONERROR); // 错误
    failedControl_ = r.control;
    FocusFailedControl();
}

// Selecting the whole text lets the user overtype the rejected entry at once. An id that matches
// no control leaves the focus where it is.
void CKeilOptionPage::FocusFailedControl() {
    if (QWidget* w = Control<QWidget>(failedControl_)) {
        w->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    }
}

// Takes the mode from the global compile info if there is one, then from the item's compile
// settings, and falls back to 0. A null item is allowed.
int CKeilOptionPage::ToolMode(CKeilProjectItem* item) {
    if (GLOBALDATA* g = CustomGetGlobalData(); g && g->pCompileInfo) return g->pCompileInfo->nToolMode;
    if (item && item->GetCompileCtrl()) return item->GetCompileCtrl()->nToolMode;
    return 0;
}

// The object name is the decimal control id, such as "1016". Callers that drop the returned
// pointer reach the field later by that id through Control.
QLineEdit* CKeilOptionPage::NewEdit(int id) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    return e;
}

QCheckBox* CKeilOptionPage::NewCheck(int id, const char* utf8Label) {
    auto* c = new QCheckBox(U(utf8Label), this);
    c->setObjectName(QString::number(id));
    return c;
}

QComboBox* CKeilOptionPage::NewList(int id) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::number(id));
    return c;
}

// ---------------------------------------------------------------------------
// Target page

CKeilTargetPage::CKeilTargetPage(QWidget* parent) : CKeilOptionPage(9605, parent) {
    ramSize_ = NewList(1043);
    ramSize_->setEditable(true);
    // The box is editable, but a typed size must not become a new list entry.
    ramSize_->setInsertPolicy(QComboBox::NoInsert);
    ramSize_->addItems({"128", "256"});
    ramModal_ = NewList(1053);
    ramModal_->addItems(
        {"Small: variables in Data", "Compact: variables in PData", "Large: variables in XData"});
    programModal_ = NewList(1054);
    programModal_->addItems(
        {"Small: program 2K or less", "Compact: 2K functions, 64K program", "Large: 64K program"});
    rtos_ = NewList(1055);
    rtos_->addItems({"None", "PTX_51 Tiny", "PTX_51 Full"});
    // Gives ids 1044-1046 to the code bases, 1047-1049 to the XDATA bases, 1050-1052 to the XDATA
    // lengths and 1056-1058 to the code lengths. The gap is taken by the lists 1053-1055.
    for (int i = 0; i < 3; ++i) {
        codeBase_[i] = NewEdit(1044 + i);
        codeLen_[i] = NewEdit(1056 + i);
        xdataBase_[i] = NewEdit(1047 + i);
        xdataLen_[i] = NewEdit(1050 + i);
    }
    useBank_ = NewCheck(1062, "使用代码页面");
    bankCount_ = NewList(1061);
    bankCount_->addItems({"2", "4", "8", "16", "32", "64"});
    bankBase_ = NewEdit(1059);
    bankEnd_ = NewEdit(1060);

    auto* models = new QGridLayout;
    models->addWidget(new QLabel(U("片内RAM长度"), this), 0, 0);
    models->addWidget(ramSize_, 0, 1);
    models->addWidget(Buddy("存储变量模式(&R)", ramModal_), 1, 0);
    models->addWidget(ramModal_, 1, 1);
    models->addWidget(Buddy("程序代码模式(&C)", programModal_), 2, 0);
    models->addWidget(programModal_, 2, 1);
    models->addWidget(Buddy("操作系统内核(&O)", rtos_), 3, 0);
    models->addWidget(rtos_, 3, 1);

    auto* memory = new QGroupBox(this);
    auto* grid = new QGridLayout(memory);
    grid->addWidget(new QLabel(U("偏移地址"), memory), 0, 1);
    grid->addWidget(new QLabel(U("长度"), memory), 0, 2);
    // CODE areas fill grid rows 1 to 3 and XDATA areas rows 4 to 6. Adding the fields to this grid
    // also moves them from the page into the group box.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("CODE"), memory), 1 + i, 0);
        grid->addWidget(codeBase_[i], 1 + i, 1);
        grid->addWidget(codeLen_[i], 1 + i, 2);
        grid->addWidget(new QLabel(QStringLiteral("XDATA"), memory), 4 + i, 0);
        grid->addWidget(xdataBase_[i], 4 + i, 1);
        grid->addWidget(xdataLen_[i], 4 + i, 2);
    }

    auto* bank = new QGridLayout;
    bank->addWidget(useBank_, 0, 0);
    bank->addWidget(new QLabel(U("页面数："), this), 0, 1);
    bank->addWidget(bankCount_, 0, 2);
    bank->addWidget(new QLabel(U("起始地址"), this), 1, 1);
    bank->addWidget(bankBase_, 1, 2);
    bank->addWidget(new QLabel(U("结束地址"), this), 2, 1);
    bank->addWidget(bankEnd_, 2, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(models);
    layout->addWidget(memory);
    layout->addLayout(bank);
    layout->addStretch(1);

    // Connects a list whose index is itself the stored value. A cleared selection arrives as -1
    // and is stored as 0.
    auto storeList = [this](QComboBox* list, std::int32_t CKeilTargetCtrl::*member) {
        connect(list, &QComboBox::currentIndexChanged, this, [this, list, member](int index) {
            if (filling_ || !target_) return;
            target_->*member = index < 0 ? 0 : index;
            item_->SetModified();
        });
    };
    storeList(ramModal_, &CKeilTargetCtrl::RamModal);
    storeList(programModal_, &CKeilTargetCtrl::ProgramModal);
    storeList(rtos_, &CKeilTargetCtrl::Rtos);
    connect(bankCount_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_ || !target_) return;
        // The list holds powers of two, so the count follows from the index: 0 gives 2, 1 gives 4
        // and 5 gives 64. LoadData makes the reverse search, so the entries and this formula must
        // change together.
        target_->BankNumbles = index < 0 ? 0 : 2 << index;
        item_->SetModified();
    });
    connect(useBank_, &QCheckBox::toggled, this, [this] { OnUseBank(); });
}

// Binds the page to the item's target settings. With no item or no settings, target_ is null, the
// widgets keep their content and the handlers store nothing. item_ is set whenever target_ is,
// which lets the handlers use it after testing target_ alone.
void CKeilTargetPage::LoadData(CKeilProjectItem* item) {
    item_ = item;
    target_ = item ? item->GetTargetCtrl() : nullptr;
    if (!target_) return;
    filling_ = true;
    ramSize_->setEditText(QString::number(target_->RamSize));
    // A stored value outside 0 to 2 shows no selection. SaveData would then write 0 for it.
    ramModal_->setCurrentIndex(target_->RamModal >= 0 && target_->RamModal < 3 ? target_->RamModal : -1);
    programModal_->setCurrentIndex(
        target_->ProgramModal >= 0 && target_->ProgramModal < 3 ? target_->ProgramModal : -1);
    rtos_->setCurrentIndex(target_->Rtos >= 0 && target_->Rtos < 3 ? target_->Rtos : -1);
    // Base and length alternate, so area i has its base at 2 * i and its length at 2 * i + 1: for
    // i = 1 these are CodeBase2 and CodeLen2.
    const std::string* code[6] = {&target_->CodeBase1, &target_->CodeLen1,  &target_->CodeBase2,
                                  &target_->CodeLen2,  &target_->CodeBase3, &target_->CodeLen3};
    const std::string* xdata[6] = {&target_->XdataBase1, &target_->XdataLen1,  &target_->XdataBase2,
                                   &target_->XdataLen2,  &target_->XdataBase3, &target_->XdataLen3};
    for (int i = 0; i < 3; ++i) {
        codeBase_[i]->setText(FromGbk(*code[2 * i]));
        codeLen_[i]->setText(FromGbk(*code[2 * i + 1]));
        xdataBase_[i]->setText(FromGbk(*xdata[2 * i]));
        xdataLen_[i]->setText(FromGbk(*xdata[2 * i + 1]));
    }
    useBank_->setChecked(target_->UseBank != 0);
    // Looks for the index whose count matches, for example BankNumbles 8 is found at k = 2. A
    // count that is not in the list leaves nothing selected.
    int bankIndex = -1;
    for (int k = 0; k < 6; ++k)
        if (target_->BankNumbles == (2 << k)) bankIndex = k;
    bankCount_->setCurrentIndex(bankIndex);
    bankBase_->setText(Hex4(target_->BankBase));
    bankEnd_->setText(Hex4(target_->BankEnd));
    // Called directly because setChecked sends no signal when the box already had that state, and
    // the fields would then keep an outdated enabled state.
    EnableBank();
    filling_ = false;
}

void CKeilTargetPage::EnableBank() {
    const bool on = useBank_->isChecked();
    bankCount_->setEnabled(on);
    bankBase_->setEnabled(on);
    bankEnd_->setEnabled(on);
}

// The enabled state follows the box even while the page is being filled; only the storing below is
// reserved for user input.
void CKeilTargetPage::OnUseBank() {
    EnableBank();
    if (filling_ || !target_) return;
    target_->UseBank = useBank_->isChecked() ? 1 : 0;
    // Both addresses at 0 count as not set yet, so the range starts out as 0X0000 to 0X7FFF.
    // Addresses already stored are left alone.
    if (target_->BankBase == 0 && target_->BankEnd == 0) {
        target_->BankEnd = 0x7FFF;
        bankBase_->setText(Hex4(0));
        bankEnd_->setText(Hex4(0x7FFF));
    }
    item_->SetModified();
}

// Takes a GBK snapshot of the text entries and the bank flag, which serves both CheckData and
// SaveData, so both see the fields in the same form.
TargetPageTexts CKeilTargetPage::Texts() const {
    TargetPageTexts t;
    t.ramSize = ToGbk(ramSize_->currentText());
    for (int i = 0; i < 3; ++i) {
        t.codeBase[i] = ToGbk(codeBase_[i]->text());
        t.codeLen[i] = ToGbk(codeLen_[i]->text());
        t.xdataBase[i] = ToGbk(xdataBase_[i]->text());
        t.xdataLen[i] = ToGbk(xdataLen_[i]->text());
    }
    t.useBank = useBank_->isChecked() ? 1 : 0;
    t.bankBase = ToGbk(bankBase_->text());
    t.bankEnd = ToGbk(bankEnd_->text());
    return t;
}

// Writes checked texts back into the area fields. The RAM size is not among them, and its box
// keeps what the user typed.
void CKeilTargetPage::SetTexts(const TargetPageTexts& t) {
    filling_ = true;
    for (int i = 0; i < 3; ++i) {
        codeBase_[i]->setText(FromGbk(t.codeBase[i]));
        codeLen_[i]->setText(FromGbk(t.codeLen[i]));
        xdataBase_[i]->setText(FromGbk(t.xdataBase[i]));
        xdataLen_[i]->setText(FromGbk(t.xdataLen[i]));
    }
    // With banking off, the disabled address fields keep what they show.
    if (t.useBank) {
        bankBase_->setText(FromGbk(t.bankBase));
        bankEnd_->setText(FromGbk(t.bankEnd));
    }
    filling_ = false;
}

// Moves the widget contents into the target settings. The bank addresses are not handled here:
// CheckData stores them after parsing, so a complete save needs both calls.
void CKeilTargetPage::SaveData() {
    if (!target_) return;
    const TargetPageTexts t = Texts();
    std::uint32_t ram = 0;
    // Text that ReadPageNumber refuses, or a number above 0xFFFF such as 70000, leaves the
    // previous RamSize in place.
    if (ReadPageNumber(t.ramSize, ram) && ram <= 0xFFFF) target_->RamSize = std::int32_t(ram);
    // No selection is index -1, which max turns into 0 so that a negative mode is never stored
    // here.
    target_->RamModal = std::max(0, ramModal_->currentIndex());
    target_->ProgramModal = std::max(0, programModal_->currentIndex());
    target_->Rtos = std::max(0, rtos_->currentIndex());
    target_->UseBank = t.useBank;
    // Same mapping as in the list's handler: index 3 gives 16 banks, no selection gives 0.
    target_->BankNumbles = bankCount_->currentIndex() < 0 ? 0 : 2 << bankCount_->currentIndex();
    target_->CodeBase1 = t.codeBase[0];
    target_->CodeLen1 = t.codeLen[0];
    target_->CodeBase2 = t.codeBase[1];
    target_->CodeLen2 = t.codeLen[1];
    target_->CodeBase3 = t.codeBase[2];
    target_->CodeLen3 = t.codeLen[2];
    target_->XdataBase1 = t.xdataBase[0];
    target_->XdataLen1 = t.xdataLen[0];
    target_->XdataBase2 = t.xdataBase[1];
    target_->XdataLen2 = t.xdataLen[1];
    target_->XdataBase3 = t.xdataBase[2];
    target_->XdataLen3 = t.xdataLen[2];
}

// Returns 1 when the texts pass and 0 after reporting the failure.
int CKeilTargetPage::CheckData() {
    const TargetPageCheck r = CheckTargetPageTexts(Texts());
    // The texts returned by the check go back into the fields before the result is tested, so the
    // user sees them on failure too.
    SetTexts(r.texts);
    if (!r.ok) {
        ShowCheckFailure(r);
        return 0;
    }
    // The parsed bank addresses are taken over only when banking is on; otherwise the stored ones
    // survive.
    if (target_ && r.texts.useBank) {
        target_->BankBase = r.bankBase;
        target_->BankEnd = r.bankEnd;
    }
    return 1;
}

// Reloading after InitCtrl replaces whatever was typed in the text fields but not yet saved.
void CKeilTargetPage::OnRefreshPage() {
    if (!target_) return;
    target_->InitCtrl();
    LoadData(item_);
    item_->SetModified();
}

// ---------------------------------------------------------------------------
// Linker page

namespace {

struct LinkEdit {
    int id;
    std::string CKeilLinkCtrl::*member;
};

// Single list of the linker page's text fields: creation, filling, signal hookup and the lookup in
// Member all run over it. The ids are also used as literals in the layout and in the range
// handling, so a renumbering must cover those places.
constexpr LinkEdit kLinkEdits[] = {
    {1016, &CKeilLinkCtrl::BitBase},   {1017, &CKeilLinkCtrl::Bit},        {1018, &CKeilLinkCtrl::Code},
    {1019, &CKeilLinkCtrl::DataBase},  {1020, &CKeilLinkCtrl::Data},       {1021, &CKeilLinkCtrl::IdataBase},
    {1022, &CKeilLinkCtrl::Idata},     {1023, &CKeilLinkCtrl::Pdata},      {1024, &CKeilLinkCtrl::Precede},
    {1025, &CKeilLinkCtrl::Stack},     {1026, &CKeilLinkCtrl::Xdata},      {1027, &CKeilLinkCtrl::Misc},
    {1028, &CKeilLinkCtrl::CodeRange}, {1029, &CKeilLinkCtrl::XdataRange},
};

} // namespace

CKeilLinkPage::CKeilLinkPage(QWidget* parent) : CKeilOptionPage(9603, parent) {
    // The fields are created before the layout code, which fetches them by id; the returned
    // pointers are not kept.
    for (const LinkEdit& e : kLinkEdits)
        NewEdit(e.id);
    useTarget_ = NewCheck(1030, "使用目标窗口定义");
    controls_ = NewControlText(this, 1031);

    auto* segments = new QGroupBox(U("段地址分配"), this);
    auto* grid = new QGridLayout(segments);
    // Adds one labelled row. With second equal to 0 the only field spans columns 1 and 2, as for
    // "Code"; "Data" puts 1019 and 1020 next to each other.
    auto row = [&](int r, const char* label, int first, int second) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), segments), r, 0);
        grid->addWidget(Control<QLineEdit>(first), r, 1, 1, second ? 1 : 2);
        if (second) grid->addWidget(Control<QLineEdit>(second), r, 2);
    };
    row(0, "Bit", 1016, 1017);
    row(1, "Code", 1018, 0);
    row(2, "Data", 1019, 1020);
    row(3, "Idata", 1021, 1022);
    row(4, "Pdata", 1023, 0);
    row(5, "Precede", 1024, 0);
    row(6, "Stack", 1025, 0);
    row(7, "Xdata", 1026, 0);

    auto* lower = new QGridLayout;
    lower->addWidget(new QLabel(U("杂项"), this), 0, 0);
    lower->addWidget(Control<QLineEdit>(1027), 0, 1);
    lower->addWidget(useTarget_, 1, 0, 1, 2);
    lower->addWidget(new QLabel(U("Code地址范围"), this), 2, 0);
    lower->addWidget(Control<QLineEdit>(1028), 2, 1);
    lower->addWidget(new QLabel(U("Xdata地址范围"), this), 3, 0);
    lower->addWidget(Control<QLineEdit>(1029), 3, 1);
    lower->addWidget(new QLabel(U("控制选项"), this), 4, 0);
    lower->addWidget(controls_, 4, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(segments);
    layout->addLayout(lower);

    // The loop copies the id into the closure, so each field reports its own id to OnEdit.
    for (const LinkEdit& e : kLinkEdits) {
        const int id = e.id;
        connect(Control<QLineEdit>(id), &QLineEdit::textChanged, this, [this, id] { OnEdit(id); });
    }
    connect(useTarget_, &QCheckBox::toggled, this, [this] { OnUseTargetLayout(); });
}

// Maps a control id to the string inside the bound link settings. The result is null when nothing
// is bound or the id is not in the table, and it points into link_, so it must not be kept across
// a new LoadData.
std::string* CKeilLinkPage::Member(int id) const {
    if (!link_) return nullptr;
    for (const LinkEdit& e : kLinkEdits)
        if (e.id == id) return &(link_->*e.member);
    return nullptr;
}

// Binds link and target settings of the same item, since the ranges and the control text draw on
// both. A null item leaves the page unbound.
void CKeilLinkPage::LoadData(CKeilProjectItem* item) {
    item_ = item;
    link_ = item ? item->GetLinkCtrl() : nullptr;
    target_ = item ? item->GetTargetCtrl() : nullptr;
    if (!link_) return;
    filling_ = true;
    for (const LinkEdit& e : kLinkEdits)
        Control<QLineEdit>(e.id)->setText(FromGbk(link_->*e.member));
    useTarget_->setChecked(link_->UseTargetLayout != 0);
    // Cleared before ShowRanges, which sets and clears the flag itself rather than restoring an
    // earlier value.
    filling_ = false;
    ShowRanges();
    RefreshControlText();
}

// With the target layout in use, the two range fields are locked and show ranges derived from the
// target settings. Otherwise they are editable and their text is left untouched.
void CKeilLinkPage::ShowRanges() {
    if (!link_) return;
    const bool layout = link_->UseTargetLayout != 0;
    QLineEdit* code = Control<QLineEdit>(1028);
    QLineEdit* xdata = Control<QLineEdit>(1029);
    code->setEnabled(!layout);
    xdata->setEnabled(!layout);
    if (!layout) return;
    // Guards the two setText calls, whose textChanged signals would otherwise run OnEdit for
    // derived text.
    filling_ = true;
    code->setText(FromGbk(FormatRangeList(target_, true)));
    xdata->setText(FromGbk(FormatRangeList(target_, false)));
    filling_ = false;
}

void CKeilLinkPage::OnEdit(int id) {
    if (filling_ || !link_) return;
    // While the target layout is in use the stored ranges stay as they are, because the fields
    // show derived text.
    if ((id == 1028 || id == 1029) && link_->UseTargetLayout) return;
    if (std::string* member = Member(id)) *member = ToGbk(Control<QLineEdit>(id)->text());
    if (id != 1017) item_->SetModified();
    RefreshControlText();
}

// Switching the option on leaves the stored ranges alone. Switching it off overwrites them with
// the text on screen, so the user goes on from the derived ranges.
void CKeilLinkPage::OnUseTargetLayout() {
    if (filling_ || !link_) return;
    link_->UseTargetLayout = useTarget_->isChecked() ? 1 : 0;
    if (!link_->UseTargetLayout) {
        // The ranges shown so far become the stored ones.
        link_->CodeRange = ToGbk(Control<QLineEdit>(1028)->text());
        link_->XdataRange = ToGbk(Control<QLineEdit>(1029)->text());
    }
    // Needs the new UseTargetLayout value, and must come after the texts were read above, as it
    // may replace them.
    ShowRanges();
    item_->SetModified();
    RefreshControlText();
}

// Puts the target's controls first and the linker's after them, separated by a space and built for
// the same tool mode. Returns an empty string when no link settings are bound.
std::string CKeilLinkPage::ControlText() const {
    if (!link_) return {};
    const int mode = ToolMode(item_);
    std::string text = BuildTargetControls(target_, mode);
    AppendControl(text, BuildLinkControls(link_, target_, mode), " ");
    return text;
}

void CKeilLinkPage::RefreshControlText() {
    controls_->setPlainText(FromGbk(ControlText()));
}

// The target settings feed both the derived ranges and the control text, and the target page can
// change them while this page is hidden. Both are therefore refreshed at each show.
void CKeilLinkPage::showEvent(QShowEvent* event) {
    CKeilOptionPage::showEvent(event);
    ShowRanges();
    RefreshControlText();
}

// Goes through LoadData so that fields, ranges and control text all reflect the re-initialised
// settings.
void CKeilLinkPage::OnRefreshPage() {
    if (!link_) return;
    link_->InitCtrl();
    LoadData(item_);
    item_->SetModified();
}

// ---------------------------------------------------------------------------
// Output page

CKeilOutputPage::CKeilOutputPage(QWidget* parent) : CKeilOptionPage(9604, parent) {
    hex_ = NewCheck(1033, "Intel &HEX");
    bin_ = NewCheck(1032, "&Binary");
    hexPath_ = NewEdit(1035);
    binPath_ = NewEdit(1034);
    // The image paths are results, computed from the project item, so the user can read and copy
    // but not edit them.
    hexPath_->setReadOnly(true);
    binPath_->setReadOnly(true);
    name_ = NewEdit(1036);
    path_ = NewEdit(2029);
    path_->setReadOnly(true);
    auto* browsePath = new QPushButton(U("浏览"), this);
    browsePath->setObjectName(QStringLiteral("2030"));
    fill_ = NewEdit(2036);
    before_ = NewCheck(1039, "构建项目前执行(&B)");
    after_ = NewCheck(1040, "构建项目后执行(&A)");
    beforeExe_ = NewEdit(1037);
    afterExe_ = NewEdit(1038);
    beforeBrowse_ = new QPushButton(U("浏览"), this);
    beforeBrowse_->setObjectName(QStringLiteral("1041"));
    afterBrowse_ = new QPushButton(U("浏览"), this);
    afterBrowse_->setObjectName(QStringLiteral("1042"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(hex_, 0, 0);
    grid->addWidget(hexPath_, 0, 1, 1, 2);
    grid->addWidget(bin_, 1, 0);
    grid->addWidget(binPath_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(U("项目输出"), this), 2, 0);
    grid->addWidget(name_, 2, 1, 1, 2);
    grid->addWidget(new QLabel(U("输出路径"), this), 3, 0);
    grid->addWidget(path_, 3, 1);
    grid->addWidget(browsePath, 3, 2);
    grid->addWidget(new QLabel(U("无代码区域填充"), this), 4, 0);
    grid->addWidget(fill_, 4, 1, 1, 2);
    grid->addWidget(before_, 5, 0);
    grid->addWidget(beforeExe_, 5, 1);
    grid->addWidget(beforeBrowse_, 5, 2);
    grid->addWidget(after_, 6, 0);
    grid->addWidget(afterExe_, 6, 1);
    grid->addWidget(afterBrowse_, 6, 2);
    grid->setRowStretch(7, 1);

    // Connects a check box to an integer flag. The dependent fields are enabled or disabled even
    // during a fill, but the flag is stored only for user input.
    auto flag = [this](QCheckBox* box, std::int32_t CKeilOutPutCtrl::*member) {
        connect(box, &QCheckBox::toggled, this, [this, box, member] {
            EnableControls();
            if (filling_ || !output_) return;
            output_->*member = box->isChecked() ? 1 : 0;
            item_->SetModified();
        });
    };
    flag(hex_, &CKeilOutPutCtrl::HexFile);
    flag(bin_, &CKeilOutPutCtrl::BinFile);
    flag(before_, &CKeilOutPutCtrl::OutPutBeforExeCheck);
    flag(after_, &CKeilOutPutCtrl::OutPutAfterExeCheck);
    // Stores a text field in its setting at each change. The name field has its own handler
    // because further values depend on it.
    auto text = [this](QLineEdit* edit, std::string CKeilOutPutCtrl::*member) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit, member] {
            if (!filling_ && output_) output_->*member = ToGbk(edit->text());
        });
    };
    text(beforeExe_, &CKeilOutPutCtrl::OutPutBeforExe);
    text(afterExe_, &CKeilOutPutCtrl::OutPutAfterExe);
    text(fill_, &CKeilOutPutCtrl::BinFileFill);
    connect(name_, &QLineEdit::textChanged, this, [this] { OnNameChanged(); });
    connect(browsePath, &QPushButton::clicked, this, [this] { OnBrowsePath(); });
    connect(beforeBrowse_, &QPushButton::clicked, this, [this] { OnBrowseCommand(beforeExe_); });
    connect(afterBrowse_, &QPushButton::clicked, this, [this] { OnBrowseCommand(afterExe_); });
}

// A null item, or one without output settings, leaves output_ null; Fill then does nothing and the
// handlers store nothing.
void CKeilOutputPage::LoadData(CKeilProjectItem* item) {
    item_ = item;
    output_ = item ? item->GetOutPutCtrl() : nullptr;
    Fill();
}

// Copies the output settings into the widgets. filling_ matters for more than the flags: without
// it, setting the name would run OnNameChanged and mark the name as chosen by the user.
void CKeilOutputPage::Fill() {
    if (!output_) return;
    filling_ = true;
    hex_->setChecked(output_->HexFile != 0);
    bin_->setChecked(output_->BinFile != 0);
    hexPath_->setText(FromGbk(output_->strHexFile));
    binPath_->setText(FromGbk(output_->strBinFile));
    // An empty name stands for the project's name, which is what a build uses.
    name_->setText(FromGbk(output_->OutPutName.empty() && item_ ? std::string(item_->GetProjectName())
                                                                : output_->OutPutName));
    // Adds the closing slash for display only, so "out" is shown as "out/" while OutPutPath stays
    // unchanged. An empty path stays empty, as a lone slash would mean the root directory.
    QString folder = FromGbk(output_->OutPutPath);
    if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
    path_->setText(folder);
    fill_->setText(FromGbk(output_->BinFileFill));
    before_->setChecked(output_->OutPutBeforExeCheck != 0);
    after_->setChecked(output_->OutPutAfterExeCheck != 0);
    beforeExe_->setText(FromGbk(output_->OutPutBeforExe));
    afterExe_->setText(FromGbk(output_->OutPutAfterExe));
    // Needed although the toggled handlers do the same: a box whose state did not change sends no
    // signal.
    EnableControls();
    filling_ = false;
}

void CKeilOutputPage::EnableControls() {
    hexPath_->setEnabled(hex_->isChecked());
    binPath_->setEnabled(bin_->isChecked());
    fill_->setEnabled(bin_->isChecked());
    beforeExe_->setEnabled(before_->isChecked());
    beforeBrowse_->setEnabled(before_->isChecked());
    afterExe_->setEnabled(after_->isChecked());
    afterBrowse_->setEnabled(after_->isChecked());
}

// Asks the item for the HEX and BIN paths and shows them. Callers change the name or folder first,
// so that the paths reflect the new values.
void CKeilOutputPage::RecomputeImages() {
    if (!item_) return;
    const std::string hex = item_->GetProjectOutPutHexFile();
    const std::string bin = item_->GetProjectOutPutBinFile();
    // Restoring the former value instead of clearing the flag lets this be called from within a
    // fill without ending it.
    const bool was = filling_;
    filling_ = true;
    hexPath_->setText(FromGbk(hex));
    binPath_->setText(FromGbk(bin));
    filling_ = was;
}

// Runs for each typed character: the new name is stored before the image paths and the item's
// output files are worked out from it.
void CKeilOutputPage::OnNameChanged() {
    if (filling_ || !output_) return;
    output_->OutPutName = ToGbk(name_->text());
    RecomputeImages();
    item_->InitOutputFiles();
    // From now on SetOutPutFileInit leaves the output name and path alone.
    userSetName_ = true;
    item_->SetModified();
}

// Cancelling the picker changes nothing. After OK, the folder is stored before the image paths are
// recomputed, and Fill then shows it with its closing slash.
void CKeilOutputPage::OnBrowsePath() {
    if (!output_) return;
    CProjectCustomDirDialog picker(output_->OutPutPath.c_str(), 0, this);
    if (picker.DoModal() != IDOK) return;
    output_->OutPutPath = picker.GetPathName();
    RecomputeImages();
    Fill();
    item_->SetModified();
}

void CKeilOutputPage::OnBrowseCommand(QLineEdit* edit) {
    const std::string path = GetOpenFile("\xD1\xA1\xD4\xF1\xD3\xC3\xBB\xA7\xB3\xCC\xD0\xF2", // 选择用户程序
                                         CKivoraCfgCtrl::GetExeFileFilter(), nullptr);
    // Setting the text fires textChanged, whose handler stores the path, so no separate store is
    // needed. An empty result keeps the present command.
    if (!path.empty()) edit->setText(FromGbk(path));
}

// Checks only the output name and the fill value. The result is the check's ok value, returned
// after any failure has been shown.
int CKeilOutputPage::CheckData() {
    const PageCheckResult r = CheckOutputPageTexts(ToGbk(name_->text()), ToGbk(fill_->text()));
    if (!r.ok) ShowCheckFailure(r);
    return r.ok;
}

// Sets output name and folder from the project, for example after these have changed there. It
// does nothing once the user has typed a name of their own.
void CKeilOutputPage::SetOutPutFileInit() {
    if (!output_ || userSetName_) return;
    output_->OutPutName = item_->GetProjectName();
    output_->OutPutPath = item_->GetProjectOutputPath();
    RecomputeImages();
    Fill();
}

// InitCtrl comes first, then name and folder are taken from the project, and only then are the
// image paths computed, since they build on both.
void CKeilOutputPage::OnRefreshPage() {
    if (!output_) return;
    output_->InitCtrl();
    output_->OutPutName = item_->GetProjectName();
    output_->OutPutPath = item_->GetProjectOutputPath();
    RecomputeImages();
    Fill();
    item_->InitOutputFiles();
    item_->SetModified();
}

// ---------------------------------------------------------------------------
// Assembler page

CKeilAsmPage::CKeilAsmPage(QWidget* parent) : CKeilOptionPage(9601, parent) {
    mod51_ = NewCheck(1009, "汇编程序使用标准的80&C51 SFR定义");
    useSet_ = NewCheck(1013, "Set");
    set_ = NewEdit(1012);
    useReset_ = NewCheck(1014, "Reset");
    reset_ = NewEdit(1011);
    headPath_ = NewEdit(1010);
    misc_ = NewEdit(1008);
    controls_ = NewControlText(this, 1015);

    auto* note = new QLabel(U("对于非80C51定义的SFR，编写程序时必须自行定义或嵌入包含文件：\n"
                              "1. T2CON DATA 0C8H, TH2   DATA 0C9H\n"
                              "2. $include(reg52.inc)"),
                            this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(mod51_, 0, 0, 1, 2);
    grid->addWidget(note, 1, 0, 1, 2);
    grid->addWidget(useSet_, 2, 0);
    grid->addWidget(set_, 2, 1);
    grid->addWidget(useReset_, 3, 0);
    grid->addWidget(reset_, 3, 1);
    grid->addWidget(new QLabel(U("头文件路径"), this), 4, 0);
    grid->addWidget(headPath_, 4, 1);
    grid->addWidget(new QLabel(U("杂项控制"), this), 5, 0);
    grid->addWidget(misc_, 5, 1);
    grid->addWidget(new QLabel(U("控制选项"), this), 6, 0);
    grid->addWidget(controls_, 6, 1);
    grid->setRowStretch(7, 1);

    for (QCheckBox* c : {mod51_, useSet_, useReset_})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    // Check boxes and text fields share one handler, which stores the whole page rather than the
    // field that changed.
    for (QLineEdit* e : {set_, reset_, headPath_, misc_})
        connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
}

// Binds the page to the record being edited, the target settings used for the control text, and an
// optional second record from which controls and initial values are also drawn.
void CKeilAsmPage::LoadData(KivItem* record, CKeilTargetCtrl* target, KivItem* from) {
    record_ = record;
    target_ = target;
    from_ = from;
    Fill();
}

void CKeilAsmPage::Fill() {
    if (!record_) return;
    // Changed stores all widgets at once, so without the flag the first setChecked would overwrite
    // the record with values that are not filled in yet.
    filling_ = true;
    mod51_->setChecked(record_->bMod51 != 0);
    useSet_->setChecked(record_->bUseSet != 0);
    set_->setText(FromGbk(kiv::FieldText(record_->szSet)));
    useReset_->setChecked(record_->bUseReSet != 0);
    reset_->setText(FromGbk(kiv::FieldText(record_->szReSet)));
    headPath_->setText(FromGbk(kiv::FieldText(record_->szHeadPath)));
    misc_->setText(FromGbk(kiv::FieldText(record_->szMisc)));
    // Set here as well as in Changed, which does not run when the check boxes already had the
    // right state.
    set_->setEnabled(useSet_->isChecked());
    reset_->setEnabled(useReset_->isChecked());
    controls_->setPlainText(FromGbk(ControlText()));
    filling_ = false;
}

// The enabled state is brought up to date even during a fill; storing starts below the test. Set
// and Reset texts are kept in the record when their box is off, so switching it on again brings
// them back.
void CKeilAsmPage::Changed() {
    set_->setEnabled(useSet_->isChecked());
    reset_->setEnabled(useReset_->isChecked());
    if (filling_ || !record_) return;
    record_->bMod51 = mod51_->isChecked() ? 1 : 0;
    record_->bUseSet = useSet_->isChecked() ? 1 : 0;
    record_->bUseReSet = useReset_->isChecked() ? 1 : 0;
    StorePageText(record_->szSet, ToGbk(set_->text()));
    StorePageText(record_->szReSet, ToGbk(reset_->text()));
    StorePageText(record_->szHeadPath, ToGbk(headPath_->text()));
    StorePageText(record_->szMisc, ToGbk(misc_->text()));
    record_->bModified = 1;
    controls_->setPlainText(FromGbk(ControlText()));
}

// With from_ present it goes first and the edited record is passed as the third argument; without
// it the edited record stands alone.
std::string CKeilAsmPage::ControlText() const {
    if (!record_) return {};
    return from_ ? BuildAsmControls(from_, target_, record_) : BuildAsmControls(record_, target_, nullptr);
}

// The control text also depends on the target settings, which may have changed while the page was
// hidden.
void CKeilAsmPage::showEvent(QShowEvent* event) {
    CKeilOptionPage::showEvent(event);
    controls_->setPlainText(FromGbk(ControlText()));
}

// Fill shows the values that InitKeilAsmCtrl put into the record. As the handlers are muted during
// a fill, bModified has to be set here.
void CKeilAsmPage::OnRefreshPage() {
    if (!record_) return;
    InitKeilAsmCtrl(record_, from_);
    record_->bModified = 1;
    Fill();
}

// ---------------------------------------------------------------------------
// C page

CKeilC51Page::CKeilC51Page(QWidget* parent) : CKeilOptionPage(9602, parent) {
    level_ = NewList(1065);
    // The position of an entry is the stored level, so the order must not change; index 10 is
    // "<default>".
    level_->addItems({"0: Constant folding", "1: Dead code elimination", "2: Data overlaying",
                      "3: Peephole optimization", "4: Register variables",
                      "5: Common subexpression elimination", "6: Loop rotation",
                      "7: Extended index access optimizing", "8: Reuse common entry code",
                      "9: Common Block Subroutines", "<default>"});
    emphasis_ = NewList(1066);
    // The index is stored as it is here too: 0 for SIZE, 1 for SPEED and 2 for "<default>".
    emphasis_->addItems({"SIZE", "SPEED", "<default>"});
    src_ = NewCheck(1067, "嵌入汇编(SRC)");
    noAregs_ = NewCheck(1072, "不使用绝对寄存器");
    useDefine_ = NewCheck(1071, "Define");
    define_ = NewEdit(1069);
    useUndefine_ = NewCheck(1073, "Undefine");
    undefine_ = NewEdit(1070);
    headPath_ = NewEdit(1068);
    misc_ = NewEdit(1064);
    controls_ = NewControlText(this, 1063);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(U("优化级数"), this), 0, 0);
    grid->addWidget(level_, 0, 1);
    grid->addWidget(new QLabel(U("优化内容"), this), 1, 0);
    grid->addWidget(emphasis_, 1, 1);
    grid->addWidget(src_, 2, 0);
    grid->addWidget(noAregs_, 2, 1);
    grid->addWidget(useDefine_, 3, 0);
    grid->addWidget(define_, 3, 1);
    grid->addWidget(useUndefine_, 4, 0);
    grid->addWidget(undefine_, 4, 1);
    grid->addWidget(new QLabel(U("头文件路径"), this), 5, 0);
    grid->addWidget(headPath_, 5, 1);
    grid->addWidget(new QLabel(U("杂项控制"), this), 6, 0);
    grid->addWidget(misc_, 6, 1);
    grid->addWidget(new QLabel(U("控制选项"), this), 7, 0);
    grid->addWidget(controls_, 7, 1);
    grid->setRowStretch(8, 1);

    // The same handler serves lists, boxes and text fields, and each signal stores the complete
    // page.
    for (QComboBox* c : {level_, emphasis_})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    for (QCheckBox* c : {src_, noAregs_, useDefine_, useUndefine_})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    for (QLineEdit* e : {define_, undefine_, headPath_, misc_})
        connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
}

void CKeilC51Page::LoadData(KivItem* record, CKeilTargetCtrl* target, KivItem* from) {
    record_ = record;
    target_ = target;
    from_ = from;
    Fill();
}

// Mirrors the record in the widgets. Define and Undefine use the fields bUseSet, szSet, bUseReSet
// and szReSet, the ones the assembler page uses for Set and Reset.
void CKeilC51Page::Fill() {
    if (!record_) return;
    filling_ = true;
    // Levels above 10 fall back to "<default>": 7 selects entry 7, while 200 selects entry 10. The
    // next line does the same with 2 as its limit.
    level_->setCurrentIndex(record_->nOptimizeLayer <= 10 ? record_->nOptimizeLayer : 10);
    emphasis_->setCurrentIndex(record_->nOptimize <= 2 ? record_->nOptimize : 2);
    src_->setChecked(record_->bGenerateSrc != 0);
    noAregs_->setChecked(record_->bNoAregs != 0);
    useDefine_->setChecked(record_->bUseSet != 0);
    define_->setText(FromGbk(kiv::FieldText(record_->szSet)));
    useUndefine_->setChecked(record_->bUseReSet != 0);
    undefine_->setText(FromGbk(kiv::FieldText(record_->szReSet)));
    headPath_->setText(FromGbk(kiv::FieldText(record_->szHeadPath)));
    misc_->setText(FromGbk(kiv::FieldText(record_->szMisc)));
    define_->setEnabled(useDefine_->isChecked());
    undefine_->setEnabled(useUndefine_->isChecked());
    controls_->setPlainText(FromGbk(ControlText()));
    filling_ = false;
}

// Adjusts the enabled fields first, then, for user input only, stores the whole page in the record
// and rebuilds the control text from it. The text must come last because it is built from the
// record, not from the widgets.
void CKeilC51Page::Changed() {
    define_->setEnabled(useDefine_->isChecked());
    undefine_->setEnabled(useUndefine_->isChecked());
    if (filling_ || !record_) return;
    // An index of -1, meaning no selection, becomes 0 before the cast; cast directly it would be
    // stored as 255.
    record_->nOptimizeLayer = std::uint8_t(std::max(0, level_->currentIndex()));
    record_->nOptimize = std::uint8_t(std::max(0, emphasis_->currentIndex()));
    record_->bGenerateSrc = src_->isChecked() ? 1 : 0;
    record_->bNoAregs = noAregs_->isChecked() ? 1 : 0;
    record_->bUseSet = useDefine_->isChecked() ? 1 : 0;
    record_->bUseReSet = useUndefine_->isChecked() ? 1 : 0;
    StorePageText(record_->szSet, ToGbk(define_->text()));
    StorePageText(record_->szReSet, ToGbk(undefine_->text()));
    StorePageText(record_->szHeadPath, ToGbk(headPath_->text()));
    StorePageText(record_->szMisc, ToGbk(misc_->text()));
    record_->bModified = 1;
    controls_->setPlainText(FromGbk(ControlText()));
}

// Passes from_ first and the edited record third when from_ is set, otherwise the edited record
// alone. An unbound page gives an empty string.
std::string CKeilC51Page::ControlText() const {
    if (!record_) return {};
    return from_ ? BuildC51Controls(from_, target_, record_) : BuildC51Controls(record_, target_, nullptr);
}

// Rebuilt at each show because the target settings take part in the text and can be changed on
// another page.
void CKeilC51Page::showEvent(QShowEvent* event) {
    CKeilOptionPage::showEvent(event);
    controls_->setPlainText(FromGbk(ControlText()));
}

// Marks the record itself, since Fill suppresses Changed, which would otherwise set bModified.
void CKeilC51Page::OnRefreshPage() {
    if (!record_) return;
    InitKeilC51Ctrl(record_, from_);
    record_->bModified = 1;
    Fill();
}

// ---------------------------------------------------------------------------
// File page

CKeilFilePage::CKeilFilePage(QWidget* parent) : CKeilOptionPage(9606, parent) {
    path_ = NewEdit(1002);
    path_->setReadOnly(true);
    type_ = NewList(1001);
    length_ = NewEdit(1003);
    length_->setReadOnly(true);
    time_ = NewEdit(1004);
    time_->setReadOnly(true);
    bank_ = NewList(1000);
    exclude_ = NewCheck(1005, "产生代码时不包含当前文件");
    debug_ = NewCheck(1006, "产生调试信息");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(U("文件路径"), this), 0, 0);
    grid->addWidget(path_, 0, 1);
    grid->addWidget(Buddy("文件类型(&T)", type_), 1, 0);
    grid->addWidget(type_, 1, 1);
    grid->addWidget(new QLabel(U("文件长度"), this), 2, 0);
    grid->addWidget(length_, 2, 1);
    grid->addWidget(new QLabel(U("修改时间"), this), 3, 0);
    grid->addWidget(time_, 3, 1);
    grid->addWidget(Buddy("程序代码页面选择(&B)", bank_), 4, 0);
    grid->addWidget(bank_, 4, 1);
    auto* options = new QGroupBox(U("选项"), this);
    auto* box = new QVBoxLayout(options);
    box->addWidget(exclude_);
    box->addWidget(debug_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(options);
    layout->addStretch(1);

    // The index is the stored bank number, with 0 for COMMON and k + 1 for BANKk. Clearing the
    // list reports -1, which must not reach the record.
    connect(bank_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && file_ && index >= 0) file_->nBankNumb = std::uint8_t(index);
    });
    connect(exclude_, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_ && file_) file_->bExcludeBuild = on ? 1 : 0;
    });
    connect(debug_, &QCheckBox::toggled, this, [this](bool on) {
        if (filling_ || !file_) return;
        file_->bDebug = on ? 1 : 0;
        file_->bModified = 1;
    });
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) { OnType(index); });
}

// Fills the page for one file, with a null file giving an empty, disabled page. Which controls are
// enabled depends on the file's group and, for the language, on its extension. The target settings
// decide whether a bank can be chosen.
void CKeilFilePage::LoadData(KivItem* file, CKeilTargetCtrl* target) {
    file_ = file;
    target_ = target;
    filling_ = true;
    // The language names are added on the first load only and reused for later files.
    if (type_->count() == 0) {
        std::vector<std::string> names;
        LanguageTable().GetAllLanguageName(names);
        for (const std::string& n : names)
            type_->addItem(FromGbk(n));
    }
    // Off by default; only a source or library file in a target that uses banks turns it on again
    // below.
    bank_->setEnabled(false);
    if (!file_) {
        path_->clear();
        length_->clear();
        time_->clear();
        type_->setCurrentIndex(-1);
        type_->setEnabled(false);
        exclude_->setEnabled(false);
        debug_->setEnabled(false);
        filling_ = false;
        return;
    }
    const int language = file_->nFileType & 0x0F;
    // The low four bits number the languages from 1, and 0 means none. Language 3 selects entry 2;
    // a number beyond the list, say 9 with four entries, selects the last one.
    type_->setCurrentIndex(language == 0 ? -1 : std::min(language, type_->count()) - 1);

    const int group = Group();
    const bool source = group == (KIV_GROUP_SOURCE & 0x0F);
    const bool library = group == (KIV_GROUP_LIBRARY & 0x0F);
    if (source || library) {
        bank_->clear();
        if (target_ && target_->UseBank) {
            bank_->setEnabled(true);
            bank_->addItem(QStringLiteral("COMMON"));
            // Adds one entry per bank after COMMON, so four banks give BANK0 to BANK3 at indexes 1
            // to 4.
            for (int k = 0; k < target_->BankNumbles; ++k)
                bank_->addItem(QStringLiteral("BANK%1").arg(k));
            // Bank numbers run up to and including BankNumbles because 0 is COMMON: with four
            // banks, 4 is still BANK3, while 5 is reset to COMMON. The reset is written into the
            // record.
            if (file_->nBankNumb > target_->BankNumbles) file_->nBankNumb = 0;
            bank_->setCurrentIndex(file_->nBankNumb);
        }
    }

    // The record may come from a damaged file: its path is read only up to
    // the end of its field.
    const std::string path = kiv::FieldText(file_->szPath);
    path_->setText(FromGbk(path));
    struct stat st {};
    // Size and time come from the file on disk, the time in local time. When the lookup fails, the
    // length is emptied and the time field says that the file does not exist.
    if (kiv::SysStat(path, &st) == 0) {
        length_->setText(QStringLiteral("%1 byte").arg(qlonglong(st.st_size)));
        char when[64] = {};
        std::tm local{};
        localtime_r(&st.st_mtime, &local);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        time_->setText(QString::fromLatin1(when));
    } else {
        length_->clear();
        time_->setText(U("文件不存在"));
    }

    exclude_->setEnabled(source || library);
    // Files outside the source and library groups show the box unticked whatever the record holds,
    // and filling_ keeps that from being stored.
    exclude_->setChecked((source || library) && file_->bExcludeBuild);
    debug_->setEnabled(source);
    debug_->setChecked(source && file_->bDebug);

    // The user tells the language only of a source file whose extension
    // does not name one.
    const int known = LanguageTable().GetFileType(path.c_str());
    // A negative result means the type is not known and counts as language 0, which leaves the
    // choice open for a source file. Languages 1 and 2 lock it.
    const int knownLanguage = known < 0 ? 0 : known & 0x0F;
    type_->setEnabled(source && knownLanguage != 1 && knownLanguage != 2);
    filling_ = false;
}

void CKeilFilePage::OnType(int index) {
    if (filling_ || !file_ || index < 0) return;
    // Replaces the language in the low four bits and keeps the upper four: 0x21 with index 2
    // becomes 0x23. It is stored before the message goes out, because SendMessage runs the
    // receiver at once.
    file_->nFileType = std::uint8_t((file_->nFileType & 0xF0) | ((index + 1) & 0x0F));
    // The dialog around the tab frame rebuilds its option tab.
    if (HWND dialog = kiv::ui::HandleFromWidget(parentWidget(), true))
        SendMessage(dialog, UM_FILE_TYPE_CHANGED, 0, 0);
}

// Puts the file's build options back to their starting values, limited to those that apply to its
// group, and then reloads the page to show them.
void CKeilFilePage::OnRefreshPage() {
    if (!file_) return;
    const int group = Group();
    if (group == (KIV_GROUP_SOURCE & 0x0F) || group == (KIV_GROUP_LIBRARY & 0x0F)) {
        file_->bExcludeBuild = 0;
        file_->nImage = 5;
    }
    if (group == (KIV_GROUP_SOURCE & 0x0F)) file_->bDebug = 1;
    // Bank 0 is COMMON. Without banking the stored number is left as it was.
    if (target_ && target_->UseBank) file_->nBankNumb = 0;
    LoadData(file_, target_);
}

// ---------------------------------------------------------------------------
// Blank page

CKeilBlankPage::CKeilBlankPage(QWidget* parent) : CKeilOptionPage(9607, parent) {
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("1007"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addStretch(1);
}

// Expects GBK text; a null pointer clears the label.
void CKeilBlankPage::SetText(const char* gbkText) {
    text_->setText(FromGbk(gbkText ? gbkText : ""));
}
