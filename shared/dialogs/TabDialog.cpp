/*
 * Switches child pages under a tab bar. Create runs the derived class's set-up, and a tab change
 * then asks GetPageHandle for the page to show. Since tab signals are blocked during set-up, the
 * derived class names the first page itself with SetActivePage.
 */
#include "shared/dialogs/TabDialog.h"

#include <QGridLayout>
#include <QTabBar>
#include <QVBoxLayout>

CTabDialog::CTabDialog(QWidget* parent) : QWidget(parent) {
    resize(435, 341);
    tab_ = new QTabBar(this);
    tab_->setObjectName(QString::number(IDC_TAB));
    pageHost_ = new QWidget(this);
    pageLayout_ = new QGridLayout(pageHost_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tab_);
    layout->addWidget(pageHost_, 1);
    connect(tab_, &QTabBar::currentChanged, this, [this](int) { OnSelchangeTabDialogTab(); });
}

int CTabDialog::Create(QWidget* parent) {
    // The parent is set before InitCreate, so a refused dialog is still a child of parent.
    setParent(parent);
    if (InitCreate() == -1) return 0;
    OnInitDialog();
    return 1;
}

void CTabDialog::AddPage(QWidget* page) {
    page->setParent(pageHost_);
    pageLayout_->addWidget(page, 0, 0);
    page->hide();
}

int CTabDialog::GetCurSel() {
    return tab_->currentIndex();
}

void CTabDialog::OnInitDialog() {
    // The tabs a derived dialog adds now must not switch pages yet.
    QSignalBlocker block(tab_);
    InitPages();
}

void CTabDialog::OnSelchangeTabDialogTab() {
    QWidget* page = GetPageHandle(GetCurSel());
    if (!page) return;
    // There is no page to hide until one has been set or chosen.
    if (activePage_) activePage_->hide();
    activePage_ = page;
    page->show();
}

void CTabDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OnShowWindow();
}

void CTabDialog::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    OnShowWindow();
}

// Runs on hiding too, so InitShow can be called repeatedly. AddPage left the first page hidden,
// and it becomes visible here.
void CTabDialog::OnShowWindow() {
    InitShow();
    if (activePage_) activePage_->show();
}
