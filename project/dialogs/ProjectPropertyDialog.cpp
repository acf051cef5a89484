/*
 * Shows a project's entries in a tree beside option pages that follow the selection, and
 * separately a small read-only window for a known project. The property dialog runs in a fixed
 * order: Setup switches the controller to its temporary copy, DoModal creates the pages and loads
 * the tree, then the event loop starts. Apply writes the copy back and goes on, while OK and
 * Cancel end the temporary mode. m_bTemp records whether that mode is still to be ended, so that
 * the destructor can do it when neither button was used.
 */
#include "project/dialogs/ProjectPropertyDialog.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "abi/Messages.h"
#include "platform/ui/QtText.h"
#include "project/ProjectCtrl.h"
#include "project/dialogs/DialogControls.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

using kiv::ui::U;

using kiv::projectdialogs::Button;

} // namespace

CProjectPropertyDialog::CProjectPropertyDialog(QWidget* parent)
    : QDialog(parent), m_pStep3(CreateProjectOptionPages()) {
    setWindowTitle(U("属性"));
    setModal(true);
    resize(660, 420);
    m_Tree = new CKivTreeCtrl(this);
    m_Tree->setObjectName(QString::number(IDC_TREE));
    m_Tree->setFixedWidth(200);
    m_Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Frame = new QFrame(this);
    m_Frame->setObjectName(QString::number(IDC_FRAME));
    m_Frame->setFrameShape(QFrame::Box);

    auto* pageHost = new QWidget(this);
    m_PageLayout = new QGridLayout(pageHost);
    m_PageLayout->setContentsMargins(0, 0, 0, 0);
    // The frame is a placeholder in cell 0,0; it stays visible when no option pages are shown.
    m_Frame->setParent(pageHost);
    m_PageLayout->addWidget(m_Frame, 0, 0);

    QPushButton* ok = Button(this, "IDOK", "确定");
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "IDCANCEL", "取消");
    QPushButton* defaults = Button(this, "1022", "缺省(&D)");
    QPushButton* apply = Button(this, "1023", "应用(&A)");

    auto* top = new QHBoxLayout;
    top->addWidget(m_Tree);
    top->addWidget(pageHost, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CProjectPropertyDialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CProjectPropertyDialog::OnCancel);
    connect(defaults, &QPushButton::clicked, this, &CProjectPropertyDialog::OnDefault);
    connect(apply, &QPushButton::clicked, this, &CProjectPropertyDialog::OnApply);
    connect(m_Tree, &QTreeWidget::itemSelectionChanged, this, &CProjectPropertyDialog::OnSelchangedTree);
    connect(m_Tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_Tree->RclickSelected(pos); });
    // At 100 ms the tree is compared with the model about ten times a second, but only once
    // OnInitDialog has started the timer.
    m_Timer.setInterval(kTimerPeriod);
    connect(&m_Timer, &QTimer::timeout, this, &CProjectPropertyDialog::OnTimer);
    // Registering with this widget lets the file page find the dialog as the nearest message
    // window above it.
    m_Window.Register([this](UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); }, this);
}

CProjectPropertyDialog::~CProjectPropertyDialog() {
    m_Timer.stop();
    // A dialog destroyed without OK or Cancel still ends the temporary mode.
    if (m_bTemp && m_pCtrl) m_pCtrl->CleanTempModule();
    // The registered handler captures this, so it is removed before the members it uses are
    // destroyed.
    m_Window.Unregister();
}

void CProjectPropertyDialog::Setup(CProjectCtrl& ctrl, HWND owner, int itemData, int itemIndex) {
    m_pCtrl = &ctrl;
    m_pOwner = owner;
    m_nItemData = itemData;
    m_nItemIndex = itemIndex;
    ctrl.SetTempModule();
    ctrl.DumpProjectToTemp();
    m_bTemp = true;
    if (PagesShown()) {
        // The item is fetched after the switch to the temporary copy. InitData only chooses what
        // to show; the tabs are built later by InitPages in OnInitDialog.
        m_pStep3->SetProjectItem(ctrl.GetKeilProjectItem());
        m_pStep3->InitData(static_cast<unsigned long>(itemData), itemIndex);
    }
}

bool CProjectPropertyDialog::PagesShown() const {
    // The pages need a page set, a controller and project format 0. Before Setup the controller is
    // null, so this is false and the other methods leave the pages alone.
    return m_pStep3 && m_pCtrl && m_pCtrl->GetProjectFormat() == 0;
}

bool CProjectPropertyDialog::Create() {
    // A second call must not create the pages or load the tree again, so calling Create and then
    // DoModal is fine.
    if (m_bCreated) return true;
    if (PagesShown()) {
        // On failure m_bCreated stays false and DoModal returns -1 without running; the temporary
        // mode then ends in the destructor.
        if (!m_pStep3->Create(this)) return false;
        // The pages take the placeholder's place.
        QWidget* pages = m_pStep3->Widget();
        m_PageLayout->addWidget(pages, 0, 0);
        m_Frame->hide();
        pages->show();
    }
    m_bCreated = true;
    OnInitDialog();
    return true;
}

int CProjectPropertyDialog::DoModal() {
    if (!Create()) return -1;
    return exec();
}

void CProjectPropertyDialog::OnInitDialog() {
    m_Tree->InitTreeParameter(0, 0, 2);
    {
        // Loading and the first selection are set up below, not by the pages' own rebuild.
        QSignalBlocker block(m_Tree);
        if (m_pCtrl) m_Tree->LoadData(m_pCtrl->GetKivGroup());
        m_Tree->SetSelect(static_cast<unsigned>(m_nItemData), m_nItemIndex);
    }
    // Setup has already passed the first entry to InitData, and the blocked selection signal did
    // not build the tabs, so they are built once here.
    if (PagesShown()) m_pStep3->InitPages();
    m_Timer.start();
}

void CProjectPropertyDialog::OnTimer() {
    // Only entries whose text or image changed are touched: the selection and
    // the pages (with what the user is typing) stay as they are.
    if (m_pCtrl) m_Tree->RefreshTree(m_pCtrl->GetKivGroup(), 0);
}

void CProjectPropertyDialog::OnSelchangedTree() {
    const QTreeWidgetItem* sel = m_Tree->SelectedItem();
    const unsigned data = sel ? CKivTreeCtrl::ItemData(sel) : 0;
    // Only level 2 entries have a place in a group. An entry at level 1 with data 0x12 gives
    // InitData(0x12, -1); with no selection the call is InitData(0, -1), which stands for the
    // project.
    const int index = sel && CKivTreeCtrl::Level(sel) == 2 ? m_Tree->GetTreeItem(sel) : -1;
    if (!PagesShown()) return;
    m_pStep3->InitData(data, index);
    m_pStep3->InitPages();
}

LRESULT CProjectPropertyDialog::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message == UM_FILE_TYPE_CHANGED && PagesShown()) m_pStep3->AddLanguagePage();
    return 0;
}

void CProjectPropertyDialog::OnDefault() {
    if (!PagesShown()) return;
    // The message goes to the page shown now, so the other tabs keep their values. Without an
    // active page nothing happens.
    if (QWidget* page = m_pStep3->GetActivePage())
        SendMessage(kiv::ui::HandleFromWidget(page), UM_REFRESH_PAGE, 0, 0);
}

void CProjectPropertyDialog::OnApply() {
    if (!m_pCtrl) return;
    // A refused value returns 0 after the check has shown its message; the project stays untouched
    // and the dialog open.
    if (PagesShown() && !m_pStep3->SaveProjectTargetPage()) return;
    // The temporary copy is written back and stays in use for further edits.
    m_pCtrl->DumpTempToProject();
    m_pCtrl->RefreshProjectFilesChanged();
    // Views are told after the write-back, so that a refresh reads the new project data.
    SendMessage(GetMainFrameWindow(), UM_EDIT_REFRESH_VIEW, 0, 0);
    SendMessage(m_pOwner, UM_REFRESH_DOCK_WINDOW, 0, 0);
}

void CProjectPropertyDialog::OnOK() {
    if (PagesShown() && !m_pStep3->SaveProjectTargetPage()) return;
    // Stopped only after the check has passed, since a refused OK leaves the dialog running and
    // its tree still needs refreshing.
    m_Timer.stop();
    if (m_pCtrl) {
        if (m_pCtrl->GetProjectFormat() == 0) m_pCtrl->DumpTempToProject();
        // The copy must be written back before this call ends the temporary mode. Clearing m_bTemp
        // next keeps the destructor from ending it a second time.
        m_pCtrl->CleanTempModule();
        m_bTemp = false;
        m_pCtrl->RefreshProjectFilesChanged();
    }
    // accept() is overridden to call OnOK, so the dialog is closed with done() to avoid recursion.
    done(IDOK);
}

// Escape and the window's close button also arrive here, through reject(). What an earlier Apply
// wrote back remains in the project.
void CProjectPropertyDialog::OnCancel() {
    m_Timer.stop();
    if (m_pCtrl && m_bTemp) m_pCtrl->CleanTempModule();
    m_bTemp = false;
    done(IDCANCEL);
}

// ------------------------------------------------------------ project info

CProjectInfoDialog::CProjectInfoDialog(const KivItem& entry, QWidget* parent) : QDialog(parent) {
    // One buffer serves all three parts, so each result is copied into its string before the next
    // call overwrites it.
    char text[KIV_PATH_BUFFER] = {};
    GetPathFileName(text, entry.szPath);
    m_strName = text;
    GetPathFilePath(text, entry.szPath);
    m_strFolder = text;
    GetPathFileName(text, entry.szHeadPath);
    m_strAlias = text;

    setWindowTitle(U("项目属性"));
    setModal(true);
    auto* form = new QFormLayout;
    // The rows point at the member strings, which therefore have to be filled before the loop
    // reads them.
    const struct {
        int id;
        const char* label;
        const std::string* value;
    } rows[] = {{IDC_NAME, "项目名称", &m_strName},
                {IDC_FOLDER, "项目路径", &m_strFolder},
                {IDC_ALIAS, "假名", &m_strAlias}};
    for (const auto& r : rows) {
        auto* edit = new QLineEdit(kiv::ui::FromGbk(*r.value), this);
        edit->setObjectName(QString::number(r.id));
        edit->setReadOnly(true);
        edit->setMinimumWidth(300);
        form->addRow(U(r.label), edit);
    }
    QPushButton* ok = Button(this, "IDOK", "确定(&O)");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
}
