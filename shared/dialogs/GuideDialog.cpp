/*
 * Drives a step-by-step wizard around pages that a derived class supplies. The constructor builds
 * the controls, and Create then lets the derived class add its pages, so it has to run before the
 * dialog is shown. Showing the dialog picks the page of the current step; Back and Next then
 * change the step number and let SelCurStep swap the pages. Pages reach the buttons by message
 * instead of by pointer. Finish closes the dialog when the derived class agrees, while Cancel, Esc
 * and the close box share one road out.
 */
#include "shared/dialogs/GuideDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CGuideDialog::CGuideDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowTitle(QString::fromUtf8("项目向导"));
    resize(609, 423);
    MakePicture();
    MakePageArea();
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    MakeButtons();
    LayOut(separator);

    // This window is the address pages send their button requests to. Messages other than
    // UM_REFRESH_BUTTON are answered with 0 and change nothing.
    window_.Register(
        [this](UINT message, WPARAM w, LPARAM l) -> LRESULT {
            if (message == UM_REFRESH_BUTTON) return OnRefrestButton(w, l);
            return 0;
        },
        this);
}

void CGuideDialog::MakePicture() {
    picture_ = new QLabel(this);
    picture_->setObjectName(QString::number(IDC_PICTURE));
    picture_->setScaledContents(true); // the picture is stretched over the whole control
    picture_->setFixedWidth(150);
    picture_->setFrameShape(QFrame::Panel);
    picture_->setFrameShadow(QFrame::Sunken);
}

// The pages lie on one another in the page host; the page area's frame is
// the template's and stays hidden.
void CGuideDialog::MakePageArea() {
    pageHost_ = new QWidget(this);
    pageLayout_ = new QGridLayout(pageHost_);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    pageArea_ = new QFrame(pageHost_);
    pageArea_->setObjectName(QString::number(IDC_PAGE_AREA));
    pageArea_->setFrameShape(QFrame::Box);
    pageLayout_->addWidget(pageArea_, 0, 0);
    pageArea_->hide();
}

// Back, Next and Finish start disabled; none is a default button.
void CGuideDialog::MakeButtons() {
    back_ = new QPushButton(QString::fromUtf8("<<上一步(&B)"), this);
    back_->setObjectName(QString::number(IDC_BACK));
    next_ = new QPushButton(QString::fromUtf8("下一步(&N)>>"), this);
    next_->setObjectName(QString::number(IDC_NEXT));
    finish_ = new QPushButton(QString::fromUtf8("完成(&O)"), this);
    finish_->setObjectName(QStringLiteral("IDOK"));
    cancel_ = new QPushButton(QString::fromUtf8("取消(&C)"), this);
    cancel_->setObjectName(QStringLiteral("IDCANCEL"));
    for (QPushButton* b : {back_, next_, finish_})
        b->setEnabled(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter typed in a
    // page's edit would then press one of them.
    for (QPushButton* b : {back_, next_, finish_, cancel_})
        b->setAutoDefault(false);
    connect(back_, &QPushButton::clicked, this, &CGuideDialog::OnGuideButtonBack);
    connect(next_, &QPushButton::clicked, this, &CGuideDialog::OnGuideButtonNext);
    connect(finish_, &QPushButton::clicked, this, &CGuideDialog::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &CGuideDialog::OnCancel);
}

// The picture beside the pages, the separator, the buttons at the right.
void CGuideDialog::LayOut(QFrame* separator) {
    auto* top = new QHBoxLayout;
    top->addWidget(picture_);
    top->addWidget(pageHost_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(finish_);
    buttons->addWidget(cancel_);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(separator);
    main->addLayout(buttons);
}

CGuideDialog::~CGuideDialog() = default;

bool CGuideDialog::Create() {
    if (created_) return true;
    if (InitCreate() == -1) return false;
    // Set before OnInitDialog, so a Create called from inside InitPages returns at once instead of
    // adding the pages twice. A refused creation leaves it false, and a later call asks InitCreate
    // again.
    created_ = true;
    OnInitDialog();
    return true;
}

int CGuideDialog::DoModal() {
    if (!Create()) return -1;
    return exec();
}

void CGuideDialog::AddPage(QWidget* page) {
    page->setParent(pageHost_);
    // The pages share cell (0, 0), so a page must stay hidden until SelCurStep has hidden the one
    // before it. The page host is now the page's parent and deletes it.
    pageLayout_->addWidget(page, 0, 0);
    page->hide();
}

void CGuideDialog::OnInitDialog() {
    InitPages();
}

void CGuideDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OnShowWindow();
}

void CGuideDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    OnShowWindow();
}

// Runs on hiding as well as on showing, so a derived InitShow must bear repeated calls. InitShow
// comes first because it may set the bitmap and the step that the next lines read. activePage_
// must be filled before SelCurStep, which shows nothing while it is null.
void CGuideDialog::OnShowWindow() {
    pageArea_->hide();
    InitShow();
    picture_->setPixmap(m_Bitmap);
    activePage_ = GetShowPage();
    SelCurStep();
}

int CGuideDialog::SelCurStep() {
    // Buttons are only ever disabled here; the wizard enables them itself.
    if (m_nCurStep == 0) back_->setEnabled(false);
    // With three steps, step 2 gives 2 + 1 == 3 and Next goes off.
    if (m_nCurStep + 1 == m_nStepCount) next_->setEnabled(false);
    if (!activePage_) return 0;
    activePage_->hide();
    QWidget* page = GetShowPage();
    if (!page) return 0;
    activePage_ = page;
    page->show();
    page->setFocus();
    return 1;
}

void CGuideDialog::OnGuideButtonBack() {
    // The step is not checked here; the range rests on SelCurStep disabling Back at step 0 and
    // Next at the last step.
    --m_nCurStep;
    SelCurStep();
}

void CGuideDialog::OnGuideButtonNext() {
    ++m_nCurStep;
    SelCurStep();
}

LRESULT CGuideDialog::OnRefrestButton(WPARAM button, LPARAM enable) {
    QPushButton* target = button == 1 ? back_ : button == 2 ? next_ : button == 3 ? finish_ : nullptr;
    if (target) target->setEnabled(enable != 0);
    return 0;
}

void CGuideDialog::OnOK() {
    // done hides the dialog, so hideEvent runs OnShowWindow once more before DoModal returns.
    if (DoOk()) done(IDOK);
}

void CGuideDialog::OnCancel() {
    Cancel();
    done(IDCANCEL);
}

// QDialog's own reject would close the dialog without calling the derived class's Cancel.
void CGuideDialog::reject() {
    // Esc and the close box take the Cancel road.
    OnCancel();
}
