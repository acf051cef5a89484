/*
 * Builds the target page and moves its values between the controls and the target record of the
 * project item. Lists and the banking box write to the record as soon as the user changes them,
 * while typed texts wait for CheckData and SaveData. CheckData puts the rewritten texts into the
 * controls and stores the bank bounds; SaveData stores the rest and has to come after it. While
 * the page fills its own controls, filling_ keeps the change handlers from writing back.
 */
#include "builder/dialogs/KeilOptionPages.h"

#include "platform/ui/QtText.h"
#include "platform/ui/Utf8Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using kiv::ui::FromGbk;
using kiv::ui::ToGbk;
using kiv::ui::U;

namespace {

QString Hex4(std::int32_t value) {
    char buf[16];
    // Only the low 16 bits are shown, so the text always has four digits: 7FFFH gives 0X7FFF and a
    // negative -1 gives 0XFFFF.
    std::snprintf(buf, sizeof buf, "0X%04X", unsigned(value) & 0xFFFFu);
    return QString::fromLatin1(buf);
}

// The three external code and data ranges of the target settings.
struct Range {
    std::string CKeilTargetCtrl::*base;
    std::string CKeilTargetCtrl::*length;
};
constexpr Range kCodeRanges[3] = {{&CKeilTargetCtrl::CodeBase1, &CKeilTargetCtrl::CodeLen1},
                                  {&CKeilTargetCtrl::CodeBase2, &CKeilTargetCtrl::CodeLen2},
                                  {&CKeilTargetCtrl::CodeBase3, &CKeilTargetCtrl::CodeLen3}};
constexpr Range kXdataRanges[3] = {{&CKeilTargetCtrl::XdataBase1, &CKeilTargetCtrl::XdataLen1},
                                   {&CKeilTargetCtrl::XdataBase2, &CKeilTargetCtrl::XdataLen2},
                                   {&CKeilTargetCtrl::XdataBase3, &CKeilTargetCtrl::XdataLen3}};

} // namespace

CKeilTargetPage::CKeilTargetPage(QWidget* parent) : CKeilOptionPage(9605, parent) {
    // The controls must exist before the three helpers place them in layouts. The handlers are
    // connected last, so filling the lists, which selects their first entry, reaches no handler.
    NewControls();
    QLayout* models = ModelRows();
    QGroupBox* memory = MemoryBox();
    QLayout* bank = BankRows();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(models);
    layout->addWidget(memory);
    layout->addLayout(bank);
    layout->addStretch(1);
    ConnectControls();
}

// Every control in Tab order, before any label.
void CKeilTargetPage::NewControls() {
    // The ids given in this method must agree with those in the page checks: a failed check names
    // its control by id, and the focus goes there.
    ramSize_ = NewList(1043);
    ramSize_->setEditable(true);
    // The user may type a size that isn't listed, and NoInsert keeps it from being added to the
    // list.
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
    for (int i = 0; i < 3; ++i) {
        // Row i takes consecutive ids, as the row check expects: the third CODE row is 1046 for
        // the base and 1058 for the length.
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
}

// RAM size, memory and code models, kernel.
QLayout* CKeilTargetPage::ModelRows() {
    // Created without a parent; the constructor's addLayout hands it over to the page layout.
    auto* models = new QGridLayout;
    models->addWidget(new QLabel(U("片内RAM长度"), this), 0, 0);
    models->addWidget(ramSize_, 0, 1);
    models->addWidget(Buddy("存储变量模式(&R)", ramModal_), 1, 0);
    models->addWidget(ramModal_, 1, 1);
    models->addWidget(Buddy("程序代码模式(&C)", programModal_), 2, 0);
    models->addWidget(programModal_, 2, 1);
    models->addWidget(Buddy("操作系统内核(&O)", rtos_), 3, 0);
    models->addWidget(rtos_, 3, 1);
    return models;
}

// Three external code and three external data ranges.
QGroupBox* CKeilTargetPage::MemoryBox() {
    auto* memory = new QGroupBox(this);
    auto* grid = new QGridLayout(memory);
    grid->addWidget(new QLabel(U("偏移地址"), memory), 0, 1);
    grid->addWidget(new QLabel(U("长度"), memory), 0, 2);
    // Row 0 holds the headings, CODE fills rows 1 to 3 and XDATA rows 4 to 6. Adding the edits to
    // this grid also makes the group box their parent.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("CODE"), memory), 1 + i, 0);
        grid->addWidget(codeBase_[i], 1 + i, 1);
        grid->addWidget(codeLen_[i], 1 + i, 2);
        grid->addWidget(new QLabel(QStringLiteral("XDATA"), memory), 4 + i, 0);
        grid->addWidget(xdataBase_[i], 4 + i, 1);
        grid->addWidget(xdataLen_[i], 4 + i, 2);
    }
    return memory;
}

// Code banking.
QLayout* CKeilTargetPage::BankRows() {
    auto* bank = new QGridLayout;
    bank->addWidget(useBank_, 0, 0);
    bank->addWidget(new QLabel(U("页面数："), this), 0, 1);
    bank->addWidget(bankCount_, 0, 2);
    bank->addWidget(new QLabel(U("起始地址"), this), 1, 1);
    bank->addWidget(bankBase_, 1, 2);
    bank->addWidget(new QLabel(U("结束地址"), this), 2, 1);
    bank->addWidget(bankEnd_, 2, 2);
    return bank;
}

// No handler is attached to the RAM size or to the address and length edits, so a half-typed
// number never reaches the record.
void CKeilTargetPage::ConnectControls() {
    auto storeList = [this](QComboBox* list, std::int32_t CKeilTargetCtrl::*member) {
        connect(list, &QComboBox::currentIndexChanged, this, [this, list, member](int index) {
            // Without the first test, loading a project would mark it as modified. A set target_
            // also guarantees item_, because LoadData sets both together.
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
        // The list holds powers of two from 2 to 64, so entry 0 stores 2 and entry 5 stores 64. No
        // selection stores 0, which also avoids a shift by a negative count.
        target_->BankNumbles = index < 0 ? 0 : 2 << index;
        item_->SetModified();
    });
    connect(useBank_, &QCheckBox::toggled, this, [this] { OnUseBank(); });
}

void CKeilTargetPage::LoadData(CKeilProjectItem* item) {
    item_ = item;
    target_ = item ? item->GetTargetCtrl() : nullptr;
    // Without a record the controls keep what they show, and the handlers and SaveData do nothing.
    if (!target_) return;
    filling_ = true;
    ramSize_->setEditText(QString::number(target_->RamSize));
    // A stored value outside the three entries shows as no selection. SaveData later stores such a
    // list as 0.
    ramModal_->setCurrentIndex(target_->RamModal >= 0 && target_->RamModal < 3 ? target_->RamModal : -1);
    programModal_->setCurrentIndex(
        target_->ProgramModal >= 0 && target_->ProgramModal < 3 ? target_->ProgramModal : -1);
    rtos_->setCurrentIndex(target_->Rtos >= 0 && target_->Rtos < 3 ? target_->Rtos : -1);
    for (int i = 0; i < 3; ++i) {
        codeBase_[i]->setText(FromGbk(target_->*kCodeRanges[i].base));
        codeLen_[i]->setText(FromGbk(target_->*kCodeRanges[i].length));
        xdataBase_[i]->setText(FromGbk(target_->*kXdataRanges[i].base));
        xdataLen_[i]->setText(FromGbk(target_->*kXdataRanges[i].length));
    }
    useBank_->setChecked(target_->UseBank != 0);
    // Reverses the shift of the handler: a stored 16 equals 2 << 3 and selects entry 3. A count
    // that isn't in the list leaves nothing selected.
    int bankIndex = -1;
    for (int k = 0; k < 6; ++k)
        if (target_->BankNumbles == (2 << k)) bankIndex = k;
    bankCount_->setCurrentIndex(bankIndex);
    bankBase_->setText(Hex4(target_->BankBase));
    bankEnd_->setText(Hex4(target_->BankEnd));
    // Called directly because setChecked sends no toggled signal when the box already has that
    // state.
    EnableBank();
    filling_ = false;
}

void CKeilTargetPage::EnableBank() {
    const bool on = useBank_->isChecked();
    bankCount_->setEnabled(on);
    bankBase_->setEnabled(on);
    bankEnd_->setEnabled(on);
}

void CKeilTargetPage::OnUseBank() {
    // Stands before the guard so that the bank controls follow the box during loading as well.
    EnableBank();
    if (filling_ || !target_) return;
    target_->UseBank = useBank_->isChecked() ? 1 : 0;
    // Both bounds at 0 mean that no area has been set yet, so 0 to 7FFFH is put in. The test reads
    // the record, not the edits.
    if (target_->BankBase == 0 && target_->BankEnd == 0) {
        target_->BankEnd = 0x7FFF;
        bankBase_->setText(Hex4(0));
        bankEnd_->setText(Hex4(0x7FFF));
    }
    item_->SetModified();
}

// The texts are taken just as typed, without trimming, and in GBK, the encoding in which the
// record keeps its range texts.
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

// The RAM size isn't written back, because the check leaves its text alone.
void CKeilTargetPage::SetTexts(const TargetPageTexts& t) {
    filling_ = true;
    for (int i = 0; i < 3; ++i) {
        codeBase_[i]->setText(FromGbk(t.codeBase[i]));
        codeLen_[i]->setText(FromGbk(t.codeLen[i]));
        xdataBase_[i]->setText(FromGbk(t.xdataBase[i]));
        xdataLen_[i]->setText(FromGbk(t.xdataLen[i]));
    }
    // With banking off the bank texts were neither checked nor rewritten, so the edits are left as
    // they are.
    if (t.useBank) {
        bankBase_->setText(FromGbk(t.bankBase));
        bankEnd_->setText(FromGbk(t.bankEnd));
    }
    filling_ = false;
}

// The bank bounds are missing here on purpose of the split with CheckData, which stores them as
// numbers. The range texts are stored as they stand in the edits, so they are in normal form only
// after a passed check.
void CKeilTargetPage::SaveData() {
    if (!target_) return;
    const TargetPageTexts t = Texts();
    std::uint32_t ram = 0;
    // A size that can't be read or is above FFFFH leaves the stored one unchanged.
    if (ReadPageNumber(t.ramSize, ram) && ram <= 0xFFFF) target_->RamSize = std::int32_t(ram);
    target_->RamModal = std::max(0, ramModal_->currentIndex());
    target_->ProgramModal = std::max(0, programModal_->currentIndex());
    target_->Rtos = std::max(0, rtos_->currentIndex());
    target_->UseBank = t.useBank;
    target_->BankNumbles = bankCount_->currentIndex() < 0 ? 0 : 2 << bankCount_->currentIndex();
    for (int i = 0; i < 3; ++i) {
        target_->*kCodeRanges[i].base = t.codeBase[i];
        target_->*kCodeRanges[i].length = t.codeLen[i];
        target_->*kXdataRanges[i].base = t.xdataBase[i];
        target_->*kXdataRanges[i].length = t.xdataLen[i];
    }
}

int CKeilTargetPage::CheckData() {
    const TargetPageCheck r = CheckTargetPageTexts(Texts());
    // Done before the result is looked at, so after a failure the user sees the rows that passed
    // in normal form next to the one to correct.
    SetTexts(r.texts);
    if (!r.ok) {
        ShowCheckFailure(r);
        return 0;
    }
    // With banking off the result holds 0 for both bounds; skipping the store keeps the area set
    // earlier for when banking is switched on again.
    if (target_ && r.texts.useBank) {
        target_->BankBase = r.bankBase;
        target_->BankEnd = r.bankEnd;
    }
    return 1;
}

void CKeilTargetPage::OnRefreshPage() {
    if (!target_) return;
    target_->InitCtrl();
    // The reload runs with filling_ set, so no handler reports the changed values and the item has
    // to be marked as modified here.
    LoadData(item_);
    item_->SetModified();
}
