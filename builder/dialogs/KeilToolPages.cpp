/*
 * Shows one tool's option record as a form and writes each edit straight back to it, with separate
 * pages for the assembler and the C51 compiler. Fill copies the record to the widgets; a widget
 * signal then runs Changed, which stores the whole page, marks the record and rebuilds the control
 * text shown at the bottom. The base class handles the fields both tools share, and each page adds
 * its own through FillOwn and StoreOwn. Until LoadData has supplied a record, edits change the
 * widgets alone.
 */
#include "builder/dialogs/KeilOptionPages.h"

#include "builder/KeilControls.h"
#include "platform/core/Gbk.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Utf8Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

using kiv::ui::FromGbk;
using kiv::ui::ToGbk;
using kiv::ui::U;

CKeilToolPage::CKeilToolPage(int dialogId, BuildControls build, InitRecord init, QWidget* parent)
    : CKeilOptionPage(dialogId, parent), build_(build), init_(init) {}

// Must run before AddSharedRows, which places the widgets made here. The signals are connected
// here too, so a page connects just its own extra widgets to Changed.
void CKeilToolPage::NewSharedControls(const SharedIds& ids) {
    useSet_ = NewCheck(ids.useSet, ids.useSetLabel);
    set_ = NewEdit(ids.set);
    useReset_ = NewCheck(ids.useReset, ids.useResetLabel);
    reset_ = NewEdit(ids.reset);
    headPath_ = NewEdit(ids.headPath);
    misc_ = NewEdit(ids.misc);
    controls_ = NewControlText(ids.controls);
    for (QCheckBox* c : {useSet_, useReset_})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    for (QLineEdit* e : {set_, reset_, headPath_, misc_})
        connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
}

void CKeilToolPage::AddSharedRows(QGridLayout* grid, int row) {
    grid->addWidget(useSet_, row, 0);
    grid->addWidget(set_, row, 1);
    grid->addWidget(useReset_, row + 1, 0);
    grid->addWidget(reset_, row + 1, 1);
    grid->addWidget(new QLabel(U("头文件路径"), this), row + 2, 0);
    grid->addWidget(headPath_, row + 2, 1);
    grid->addWidget(new QLabel(U("杂项控制"), this), row + 3, 0);
    grid->addWidget(misc_, row + 3, 1);
    grid->addWidget(new QLabel(U("控制选项"), this), row + 4, 0);
    grid->addWidget(controls_, row + 4, 1);
    grid->setRowStretch(row + 5, 1);
}

// The pointers are kept, so the records must outlive their use by the page. A non-null from is the
// record that defaults and the control text start from.
void CKeilToolPage::LoadData(KivItem* record, CKeilTargetCtrl* target, KivItem* from) {
    record_ = record;
    target_ = target;
    from_ = from;
    Fill();
}

void CKeilToolPage::Fill() {
    if (!record_) return;
    // Setting a widget emits its signal and so runs Changed. Without this flag the first changed
    // widget would store the others' old contents over fields not yet shown.
    filling_ = true;
    FillOwn();
    useSet_->setChecked(record_->bUseSet != 0);
    set_->setText(FromGbk(kiv::FieldText(record_->szSet)));
    useReset_->setChecked(record_->bUseReSet != 0);
    reset_->setText(FromGbk(kiv::FieldText(record_->szReSet)));
    headPath_->setText(FromGbk(kiv::FieldText(record_->szHeadPath)));
    misc_->setText(FromGbk(kiv::FieldText(record_->szMisc)));
    EnableTexts();
    controls_->setPlainText(FromGbk(ControlText()));
    filling_ = false;
}

// An unticked box disables its edit but leaves the text there, and Changed goes on storing it, so
// ticking the box again brings the text back into use.
void CKeilToolPage::EnableTexts() {
    set_->setEnabled(useSet_->isChecked());
    reset_->setEnabled(useReset_->isChecked());
}

void CKeilToolPage::Changed() {
    EnableTexts();
    if (filling_ || !record_) return;
    StoreOwn();
    record_->bUseSet = useSet_->isChecked() ? 1 : 0;
    record_->bUseReSet = useReset_->isChecked() ? 1 : 0;
    StorePageText(record_->szSet, ToGbk(set_->text()));
    StorePageText(record_->szReSet, ToGbk(reset_->text()));
    StorePageText(record_->szHeadPath, ToGbk(headPath_->text()));
    StorePageText(record_->szMisc, ToGbk(misc_->text()));
    record_->bModified = 1;
    // Comes after the stores because the text is built from the record, not from the widgets.
    controls_->setPlainText(FromGbk(ControlText()));
}

std::string CKeilToolPage::ControlText() const {
    if (!record_) return {};
    // With from_ set, the build starts from it and takes record_ as the second layer; otherwise
    // record_ stands alone.
    return from_ ? build_(from_, target_, record_, false) : build_(record_, target_, nullptr, false);
}

// The target settings may have been edited on another page while this one was hidden, so the text
// is built again.
void CKeilToolPage::showEvent(QShowEvent* event) {
    CKeilOptionPage::showEvent(event);
    controls_->setPlainText(FromGbk(ControlText()));
}

void CKeilToolPage::OnRefreshPage() {
    if (!record_) return;
    // Fill suppresses the storing in Changed, so the modified mark has to be set here by hand.
    init_(record_, from_);
    record_->bModified = 1;
    Fill();
}

CKeilAsmPage::CKeilAsmPage(QWidget* parent) : CKeilToolPage(9601, BuildAsmControls, InitKeilAsmCtrl, parent) {
    mod51_ = NewCheck(1009, "汇编程序使用标准的80&C51 SFR定义");
    NewSharedControls({1013, "Set", 1012, 1014, "Reset", 1011, 1010, 1008, 1015});

    auto* note = new QLabel(U("对于非80C51定义的SFR，编写程序时必须自行定义或嵌入包含文件：\n"
                              "1. T2CON DATA 0C8H, TH2   DATA 0C9H\n"
                              "2. $include(reg52.inc)"),
                            this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(mod51_, 0, 0, 1, 2);
    grid->addWidget(note, 1, 0, 1, 2);
    AddSharedRows(grid, 2);

    connect(mod51_, &QCheckBox::toggled, this, [this] { Changed(); });
}

void CKeilAsmPage::FillOwn() {
    mod51_->setChecked(record_->bMod51 != 0);
}

void CKeilAsmPage::StoreOwn() {
    record_->bMod51 = mod51_->isChecked() ? 1 : 0;
}

CKeilC51Page::CKeilC51Page(QWidget* parent) : CKeilToolPage(9602, BuildC51Controls, InitKeilC51Ctrl, parent) {
    level_ = NewList(1065);
    // The position in the list is the stored number, so the order is part of the data: 0 to 9 are
    // levels and 10 is "<default>".
    level_->addItems({"0: Constant folding", "1: Dead code elimination", "2: Data overlaying",
                      "3: Peephole optimization", "4: Register variables",
                      "5: Common subexpression elimination", "6: Loop rotation",
                      "7: Extended index access optimizing", "8: Reuse common entry code",
                      "9: Common Block Subroutines", "<default>"});
    emphasis_ = NewList(1066);
    emphasis_->addItems({"SIZE", "SPEED", "<default>"});
    src_ = NewCheck(1067, "嵌入汇编(SRC)");
    noAregs_ = NewCheck(1072, "不使用绝对寄存器");
    NewSharedControls({1071, "Define", 1069, 1073, "Undefine", 1070, 1068, 1064, 1063});

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(U("优化级数"), this), 0, 0);
    grid->addWidget(level_, 0, 1);
    grid->addWidget(new QLabel(U("优化内容"), this), 1, 0);
    grid->addWidget(emphasis_, 1, 1);
    grid->addWidget(src_, 2, 0);
    grid->addWidget(noAregs_, 2, 1);
    AddSharedRows(grid, 3);

    for (QComboBox* c : {level_, emphasis_})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    for (QCheckBox* c : {src_, noAregs_})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
}

void CKeilC51Page::FillOwn() {
    // A value past the list falls on "<default>": a stored 99 shows entry 10, and the next edit on
    // the page stores that 10.
    level_->setCurrentIndex(record_->nOptimizeLayer <= 10 ? record_->nOptimizeLayer : 10);
    emphasis_->setCurrentIndex(record_->nOptimize <= 2 ? record_->nOptimize : 2);
    src_->setChecked(record_->bGenerateSrc != 0);
    noAregs_->setChecked(record_->bNoAregs != 0);
}

void CKeilC51Page::StoreOwn() {
    // With nothing selected the index is -1, which would become 255 as a byte; the lower bound
    // makes it 0.
    record_->nOptimizeLayer = std::uint8_t(std::max(0, level_->currentIndex()));
    record_->nOptimize = std::uint8_t(std::max(0, emphasis_->currentIndex()));
    record_->bGenerateSrc = src_->isChecked() ? 1 : 0;
    record_->bNoAregs = noAregs_->isChecked() ? 1 : 0;
}
