/*
 * Shows and edits the output settings of one project: image files, output name and folder, fill
 * byte and the two commands run around a build. LoadData takes the record from the project item
 * and Fill copies it into the controls; from then on signal handlers write edits straight back to
 * the record. The filling_ flag separates the two directions, so that loading is not mistaken for
 * typing. A change of name or folder also asks the project item for the image paths again.
 */
#include "builder/dialogs/KeilOptionPages.h"

#include "platform/ui/QtText.h"
#include "platform/ui/Utf8Text.h"
#include "shared/HostHelpers.h"
#include "shared/KivoraCfgCtrl.h"
#include "shared/dialogs/ProjectCustomDirDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using kiv::ui::FromGbk;
using kiv::ui::ToGbk;
using kiv::ui::U;

CKeilOutputPage::CKeilOutputPage(QWidget* parent) : CKeilOptionPage(9604, parent) {
    // The order is fixed: the control pointers have no value until NewControls has run, and both
    // later steps use them.
    NewControls();
    LayOut();
    ConnectControls();
}

// Every control in Tab order, before any label.
void CKeilOutputPage::NewControls() {
    hex_ = NewCheck(1033, "Intel &HEX");
    bin_ = NewCheck(1032, "&Binary");
    hexPath_ = NewEdit(1035);
    binPath_ = NewEdit(1034);
    // The image paths are computed, not typed. Read-only stops the user but not setText, so
    // RecomputeImages and Fill can still write them.
    hexPath_->setReadOnly(true);
    binPath_->setReadOnly(true);
    name_ = NewEdit(1036);
    path_ = NewEdit(2029);
    path_->setReadOnly(true);
    browsePath_ = new QPushButton(U("浏览"), this);
    // Buttons are made without a New helper, so each gets its id as object name by hand; Control()
    // finds a control by that name only.
    browsePath_->setObjectName(QStringLiteral("2030"));
    fill_ = NewEdit(2036);
    before_ = NewCheck(1039, "构建项目前执行(&B)");
    after_ = NewCheck(1040, "构建项目后执行(&A)");
    beforeExe_ = NewEdit(1037);
    afterExe_ = NewEdit(1038);
    beforeBrowse_ = new QPushButton(U("浏览"), this);
    beforeBrowse_->setObjectName(QStringLiteral("1041"));
    afterBrowse_ = new QPushButton(U("浏览"), this);
    afterBrowse_->setObjectName(QStringLiteral("1042"));
}

// Images, name and folder, fill byte, then the two commands.
void CKeilOutputPage::LayOut() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(hex_, 0, 0);
    grid->addWidget(hexPath_, 0, 1, 1, 2);
    grid->addWidget(bin_, 1, 0);
    grid->addWidget(binPath_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(U("项目输出"), this), 2, 0);
    grid->addWidget(name_, 2, 1, 1, 2);
    grid->addWidget(new QLabel(U("输出路径"), this), 3, 0);
    grid->addWidget(path_, 3, 1);
    grid->addWidget(browsePath_, 3, 2);
    grid->addWidget(new QLabel(U("无代码区域填充"), this), 4, 0);
    grid->addWidget(fill_, 4, 1, 1, 2);
    grid->addWidget(before_, 5, 0);
    grid->addWidget(beforeExe_, 5, 1);
    grid->addWidget(beforeBrowse_, 5, 2);
    grid->addWidget(after_, 6, 0);
    grid->addWidget(afterExe_, 6, 1);
    grid->addWidget(afterBrowse_, 6, 2);
    // The empty row below the last one takes all spare height and keeps the rows together at the
    // top.
    grid->setRowStretch(7, 1);
}

void CKeilOutputPage::ConnectControls() {
    auto flag = [this](QCheckBox* box, std::int32_t CKeilOutPutCtrl::*member) {
        connect(box, &QCheckBox::toggled, this, [this, box, member] {
            // Runs before the filling_ test, so the dependent fields follow the box during a load
            // too; only the write to the record is skipped.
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
    auto text = [this](QLineEdit* edit, std::string CKeilOutPutCtrl::*member) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit, member] {
            if (!filling_ && output_) output_->*member = ToGbk(edit->text());
        });
    };
    text(beforeExe_, &CKeilOutPutCtrl::OutPutBeforExe);
    text(afterExe_, &CKeilOutPutCtrl::OutPutAfterExe);
    text(fill_, &CKeilOutPutCtrl::BinFileFill);
    // The name has its own handler because a new name also changes the image paths.
    connect(name_, &QLineEdit::textChanged, this, [this] { OnNameChanged(); });
    connect(browsePath_, &QPushButton::clicked, this, [this] { OnBrowsePath(); });
    connect(beforeBrowse_, &QPushButton::clicked, this, [this] { OnBrowseCommand(beforeExe_); });
    connect(afterBrowse_, &QPushButton::clicked, this, [this] { OnBrowseCommand(afterExe_); });
}

// Sets item_ and output_ together, so a non-null output_ implies a non-null item_, and the
// handlers test only output_. The page keeps pointers, not copies, so the item must outlive their
// use. With a null item the controls keep their old content and edits are ignored.
void CKeilOutputPage::LoadData(CKeilProjectItem* item) {
    item_ = item;
    output_ = item ? item->GetOutPutCtrl() : nullptr;
    Fill();
}

void CKeilOutputPage::Fill() {
    if (!output_) return;
    // setChecked and setText emit their signals at once. Without the flag, showing the name would
    // run OnNameChanged, which sets userSetName_ and marks the project modified.
    filling_ = true;
    hex_->setChecked(output_->HexFile != 0);
    bin_->setChecked(output_->BinFile != 0);
    hexPath_->setText(FromGbk(output_->strHexFile));
    binPath_->setText(FromGbk(output_->strBinFile));
    // An empty name stands for the project's name, which is what a build uses.
    name_->setText(FromGbk(output_->OutPutName.empty() && item_ ? std::string(item_->GetProjectName())
                                                                : output_->OutPutName));
    QString folder = FromGbk(output_->OutPutPath);
    // Only the shown text gets the slash: "out" appears as "out/", "out/" stays as it is, and an
    // empty folder stays empty. The record is not changed.
    if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
    path_->setText(folder);
    fill_->setText(FromGbk(output_->BinFileFill));
    before_->setChecked(output_->OutPutBeforExeCheck != 0);
    after_->setChecked(output_->OutPutAfterExeCheck != 0);
    beforeExe_->setText(FromGbk(output_->OutPutBeforExe));
    afterExe_->setText(FromGbk(output_->OutPutAfterExe));
    // Needed even though the boxes' handlers call it: toggled is not emitted when a box already
    // has the wanted state.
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

void CKeilOutputPage::RecomputeImages() {
    if (!item_) return;
    const std::string hex = item_->GetProjectOutPutHexFile();
    const std::string bin = item_->GetProjectOutPutBinFile();
    // Puts back the earlier value instead of false, so a call made during a fill would not end
    // that fill's protection.
    const bool was = filling_;
    filling_ = true;
    hexPath_->setText(FromGbk(hex));
    binPath_->setText(FromGbk(bin));
    filling_ = was;
}

// Reached on every keystroke. The record gets the name before the paths are asked for again. An
// emptied field is stored as empty and stays empty on screen until the next Fill shows the
// project's name.
void CKeilOutputPage::OnNameChanged() {
    if (filling_ || !output_) return;
    output_->OutPutName = ToGbk(name_->text());
    RecomputeImages();
    item_->InitOutputFiles();
    userSetName_ = true;
    item_->SetModified();
}

void CKeilOutputPage::OnBrowsePath() {
    if (!output_) return;
    CProjectCustomDirDialog picker(output_->OutPutPath.c_str(), 0, this);
    // Any result but OK leaves record, controls and modified state as they were.
    if (picker.DoModal() != IDOK) return;
    output_->OutPutPath = picker.GetPathName();
    RecomputeImages();
    Fill();
    item_->SetModified();
}

void CKeilOutputPage::OnBrowseCommand(QLineEdit* edit) {
    const std::string path = GetOpenFile("\xD1\xA1\xD4\xF1\xD3\xC3\xBB\xA7\xB3\xCC\xD0\xF2", // 选择用户程序
                                         CKivoraCfgCtrl::GetExeFileFilter(), nullptr);
    // setText triggers the edit's textChanged handler, which stores the path in the record. An
    // empty result keeps the present command.
    if (!path.empty()) edit->setText(FromGbk(path));
}

int CKeilOutputPage::CheckData() {
    // Checks the texts on screen, not the record, so where the record's name is empty, the
    // project's name put there by Fill is what gets checked.
    const PageCheckResult r = CheckOutputPageTexts(ToGbk(name_->text()), ToGbk(fill_->text()));
    if (!r.ok) ShowCheckFailure(r);
    return r.ok;
}

void CKeilOutputPage::SetOutPutFileInit() {
    // userSetName_ is set by the first edit of the name and not cleared by a reload, so from then
    // on this call leaves the user's name and folder alone.
    if (!output_ || userSetName_) return;
    output_->OutPutName = item_->GetProjectName();
    output_->OutPutPath = item_->GetProjectOutputPath();
    RecomputeImages();
    Fill();
}

void CKeilOutputPage::OnRefreshPage() {
    if (!output_) return;
    // Comes first, so that the project's name and folder written next are what remains, whatever
    // the reset puts in those fields. Unlike SetOutPutFileInit, this replaces a typed name too.
    output_->InitCtrl();
    output_->OutPutName = item_->GetProjectName();
    output_->OutPutPath = item_->GetProjectOutputPath();
    RecomputeImages();
    Fill();
    item_->InitOutputFiles();
    item_->SetModified();
}
