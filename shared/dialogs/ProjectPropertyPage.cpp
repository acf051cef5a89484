/*
 * Shows a project record in a form and writes edits back as they are typed. SetDataCtrl keeps the
 * pointer and fills the controls; from then on a change in an editable control stores that
 * control's whole text in the record. A flag keeps the filling itself from being taken for an
 * edit. Texts are GBK in the record and Unicode in the controls, so they are converted on the way
 * in and out.
 */
#include "shared/dialogs/ProjectPropertyPage.h"

#include "platform/ui/QtText.h"
#include "shared/dialogs/ProjectCustomDirDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using kiv::ui::FromGbk;
using kiv::ui::ToGbk;

namespace {

QLineEdit* ReadOnly(QWidget* parent, int id) {
    auto* e = new QLineEdit(parent);
    // The object name is the control id in decimal, so a control can be looked up by its id.
    e->setObjectName(QString::number(id));
    e->setReadOnly(true);
    return e;
}

// The multi-line edit holds lines ended by LF; the record keeps CR LF, as
// the description file does.
std::string ToRecordText(const QString& text) {
    QString t = text;
    // Pairs are reduced to LF first, since replacing LF directly would turn "a\r\nb" into
    // "a\r\r\nb". This way both "a\nb" and "a\r\nb" end as "a\r\nb".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToGbk(t);
}

QString FromRecordText(const char* text) {
    // A record without a description has a null pointer here and shows as empty text.
    QString t = FromGbk(text ? text : "");
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

} // namespace

CProjectPropertyPage::CProjectPropertyPage(QWidget* parent) : QWidget(parent) {
    resize(435, 325);
    auto* group = new QGroupBox(QString::fromUtf8("项目"), this);
    alias_ = new QLineEdit(group);
    alias_->setObjectName(QString::number(IDC_ALIAS));
    description_ = new QPlainTextEdit(group);
    description_->setObjectName(QString::number(IDC_DESCRIPTION));
    format_ = ReadOnly(group, IDC_FORMAT);
    name_ = ReadOnly(group, IDC_NAME);
    location_ = ReadOnly(group, IDC_LOCATION);
    headPath_ = new QLineEdit(group);
    headPath_->setObjectName(QString::number(IDC_HEAD_PATH));
    browse_ = new QPushButton(QString::fromUtf8("浏览"), group);
    browse_->setObjectName(QString::number(IDC_HEAD_PATH_BROWSE));

    auto* form = new QFormLayout(group);
    form->addRow(QString::fromUtf8("别名(&A)"), alias_);
    form->addRow(QString::fromUtf8("描述(&D)"), description_);
    form->addRow(QString::fromUtf8("格式(&F)"), format_);
    form->addRow(QString::fromUtf8("名称(&N)"), name_);
    form->addRow(QString::fromUtf8("位置(&L)"), location_);
    auto* head = new QHBoxLayout;
    head->addWidget(headPath_, 1);
    head->addWidget(browse_);
    // A row of a layout gets a label without a buddy: tie it to the path
    // edit so Alt+P reaches it and the "&" is drawn as an underline.
    auto* headLabel = new QLabel(QString::fromUtf8("头文件路径(&P)"), group);
    headLabel->setBuddy(headPath_);
    form->addRow(headLabel, head);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    // textChanged also fires when the program sets the text, which is why the handlers test
    // filling_. The three read-only edits have no handler and never reach the record.
    connect(alias_, &QLineEdit::textChanged, this, &CProjectPropertyPage::OnChangeProjectByname);
    connect(description_, &QPlainTextEdit::textChanged, this, &CProjectPropertyPage::OnChangeProjectDepicion);
    connect(headPath_, &QLineEdit::textChanged, this, &CProjectPropertyPage::OnChangeProjectHeadPath);
    connect(browse_, &QPushButton::clicked, this, &CProjectPropertyPage::OnButtonProjectHeadPath);
}

int CProjectPropertyPage::Create(QWidget* parent) {
    setParent(parent);
    return 1;
}

void CProjectPropertyPage::SetDataCtrl(KivProject* project) {
    // The record is not copied, so it must outlive the page's use of it. After a null pointer the
    // controls keep their old texts, and the edit handlers store nothing.
    project_ = project;
    InitPage();
}

void CProjectPropertyPage::InitPage() {
    if (!project_) return;
    // Filling the controls writes nothing back into the record.
    filling_ = true;
    alias_->setText(FromGbk(project_->szAlias));
    description_->setPlainText(FromRecordText(project_->pDepict));
    // A format other than 0 or 1 leaves the field blank.
    format_->setText(project_->nFormat == 1   ? QStringLiteral("UBROF FORMAT")
                     : project_->nFormat == 0 ? QStringLiteral("OMF FORMAT")
                                              : QString());
    name_->setText(FromGbk(project_->szName));
    location_->setText(FromGbk(project_->szPath));
    headPath_->setText(FromGbk(project_->szHeadPath));
    // Cleared last, because the signals from the calls above arrive while those calls run and must
    // find the flag set.
    filling_ = false;
}

void CProjectPropertyPage::OnChangeProjectByname() {
    if (project_ && !filling_) SetProjectAlias(project_, ToGbk(alias_->text()).c_str());
}

void CProjectPropertyPage::OnChangeProjectDepicion() {
    // Runs on each change and stores the full text, not the difference, with line ends in the
    // record's form.
    if (project_ && !filling_)
        SetProjectDepict(project_, ToRecordText(description_->toPlainText()).c_str(), true);
}

void CProjectPropertyPage::OnChangeProjectHeadPath() {
    if (project_ && !filling_) SetProjectHeadPath(project_, ToGbk(headPath_->text()).c_str());
}

void CProjectPropertyPage::OnButtonProjectHeadPath() {
    const std::string start = ToGbk(headPath_->text());
    // The flags are 0, so the picker keeps no status text. It starts at the path now in the edit,
    // which may have been typed by hand.
    CProjectCustomDirDialog picker(start.c_str(), 0, nullptr);
    // On a cancel the picker's path is the initial folder, so the result code must be tested
    // before the path is used.
    if (picker.DoModal() != IDOK) return;
    headPath_->setText(FromGbk(picker.GetPathName()));
    // If the text changed, setText has already stored it through the handler. This call stores the
    // picker's own bytes, without the trip through Unicode, and also covers a choice equal to the
    // text shown, for which no signal comes.
    if (project_) SetProjectHeadPath(project_, picker.GetPathName().c_str());
}
