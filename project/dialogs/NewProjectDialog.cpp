/*
 * Runs a five-step wizard that collects a new project's tool format, location, options and files,
 * then creates its folder. The pages share one project record and write each edit into it at once,
 * so later steps read the record rather than the widgets of earlier pages. InitCreate must build
 * the pages before InitPages binds them to the record, the file model and the wizard window.
 * SelCurStep checks the step being left and prepares the one being entered. Page edits switch the
 * wizard's buttons through UM_REFRESH_BUTTON, and DoOk repeats the checks of the current step
 * before it touches the disk.
 */
#include "project/dialogs/NewProjectDialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <cstdio>
#include <cstdlib>

#include "abi/Messages.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/ui/Images.h"
#include "platform/ui/QtText.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectArchive.h"
#include "project/ProjectCtrl.h"
#include "project/dialogs/DialogControls.h"
#include "shared/KivoraCfgCtrl.h"
#include "shared/PathHelpers.h"
#include "shared/dialogs/ProjectCustomDirDialog.h"

namespace {

using kiv::ui::U;

// Enter presses no button on the wizard's pages.
using kiv::projectdialogs::Button;

// The id becomes the object name as decimal text, so a control can be found again with findChild,
// the way SetPicture finds its label.
QLineEdit* Edit(QWidget* parent, int id) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    return e;
}

// An empty folder becomes "/", "/home/u" becomes "/home/u/", and a path that already ends in a
// slash is returned unchanged. Used for the displayed location; the record gets the path without
// this step.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string CurrentFolder() {
    return kiv::CurrentDir();
}

} // namespace

// ------------------------------------------------------------ tool format

CToolFormatPage::CToolFormatPage(QWidget* parent) : QWidget(parent) {
    m_Omf = new QRadioButton(U("OMF格式编译工具。如Tarvos QAS/QLK，Keil C51/A51/BL51。"), this);
    m_Omf->setObjectName(QString::number(IDC_OMF));
    m_Ubrof = new QRadioButton(U("UBROF格式的编译工具。如IAR C8051。"), this);
    m_Ubrof->setObjectName(QString::number(IDC_UBROF));
    // The button ids 0 and 1 are the format values themselves: OnFormat receives the id and stores
    // it in the record unchanged.
    auto* group = new QButtonGroup(this);
    group->addButton(m_Omf, 0);
    group->addButton(m_Ubrof, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(U("请选择项目使用的编译工具格式："), this));
    layout->addWidget(m_Omf);
    layout->addWidget(m_Ubrof);
    layout->addStretch(1);
    // idClicked reports clicks, not setChecked, so SetData can preselect a button without writing
    // the record or messaging the wizard.
    connect(group, &QButtonGroup::idClicked, this, &CToolFormatPage::OnFormat);
    // The wizard focuses the page it shows: the keyboard lands on a control.
    setFocusProxy(m_Omf);
}

// Without a record the format is -1 and neither button gets checked; the keyboard focus then falls
// to the first one. SelCurStep reads m_nFormat for step 0, so it has to be in step with the
// record.
void CToolFormatPage::SetData(KivProject* record, HWND wizard) {
    m_pRecord = record;
    m_hWizard = wizard;
    m_nFormat = record ? GetProjectFormat(record) : -1;
    if (m_nFormat == 0) m_Omf->setChecked(true);
    if (m_nFormat == 1) m_Ubrof->setChecked(true);
    setFocusProxy(m_nFormat == 1 ? m_Ubrof : m_Omf);
}

void CToolFormatPage::OnFormat(int value) {
    m_nFormat = value;
    if (m_pRecord) SetProjectFormat(m_pRecord, value);
    (value == 0 ? m_Omf : m_Ubrof)->setChecked(true);
    setFocusProxy(value == 0 ? m_Omf : m_Ubrof);
    // Button 2 is enabled for format 0 and disabled for format 1, the same rule SelCurStep applies
    // on entering step 0. Change both places together.
    SendMessage(m_hWizard, UM_REFRESH_BUTTON, 2, value == 0 ? 1 : 0);
}

// ------------------------------------------------------------ location

CProjectLocationPage::CProjectLocationPage(QWidget* parent) : QWidget(parent) {
    m_Name = Edit(this, IDC_NAME);
    m_Location = Edit(this, IDC_LOCATION);
    // The location is derived from the base folder and the name by Recompute. It is read-only
    // because typed text would be overwritten at the next name change and would not reach the
    // record.
    m_Location->setReadOnly(true);
    m_Depict = new QPlainTextEdit(this);
    m_Depict->setObjectName(QString::number(IDC_DEPICT));
    m_Depict->setTabChangesFocus(true);
    m_Alias = Edit(this, IDC_ALIAS);
    m_HeadPath = Edit(this, IDC_HEAD_PATH);
    QPushButton* browseFolder = Button(this, IDC_BROWSE_FOLDER, "浏览");
    QPushButton* browseHead = Button(this, IDC_BROWSE_HEAD, "浏览");

    auto* grid = new QGridLayout(this);
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(U(text), this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("项目名称(&M):", m_Name), 0, 0);
    grid->addWidget(m_Name, 0, 1);
    grid->addWidget(label("项目位置:", m_Location), 1, 0);
    grid->addWidget(m_Location, 1, 1);
    grid->addWidget(browseFolder, 1, 2);
    grid->addWidget(label("项目描述:", m_Depict), 2, 0, Qt::AlignTop);
    grid->addWidget(m_Depict, 2, 1, 1, 2);
    grid->addWidget(label("项目假名:", m_Alias), 3, 0);
    grid->addWidget(m_Alias, 3, 1);
    grid->addWidget(label("头文件路径:", m_HeadPath), 4, 0);
    grid->addWidget(m_HeadPath, 4, 1);
    grid->addWidget(browseHead, 4, 2);

    setFocusProxy(m_Name);
    connect(m_Name, &QLineEdit::textChanged, this, &CProjectLocationPage::OnNameChanged);
    // Only the user's own typing stops the alias from following the name.
    connect(m_Alias, &QLineEdit::textEdited, this, [this] { m_bAliasEdited = 1; });
    // textChanged also fires for setText, so an alias copied from the name by OnNameChanged
    // reaches the record the same way as a typed one.
    connect(m_Alias, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_pRecord) SetProjectAlias(m_pRecord, kiv::ui::ToGbk(text).c_str());
    });
    connect(m_Depict, &QPlainTextEdit::textChanged, this, [this] {
        if (m_pRecord) SetProjectDepict(m_pRecord, kiv::ui::ToGbk(m_Depict->toPlainText()).c_str(), true);
    });
    connect(m_HeadPath, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_pRecord) SetProjectHeadPath(m_pRecord, kiv::ui::ToGbk(text).c_str());
    });
    connect(browseFolder, &QPushButton::clicked, this, &CProjectLocationPage::OnBrowseFolder);
    connect(browseHead, &QPushButton::clicked, this, &CProjectLocationPage::OnBrowseHeadPath);
}

// Binds the page to the record and shows the bare base folder. The record's path is not written
// here; that happens in Recompute, at the first name change or folder choice.
void CProjectLocationPage::SetData(const char* baseFolder, KivProject* record, CProjectCtrl* ctrl,
                                   HWND wizard) {
    m_strBaseFolder = baseFolder ? baseFolder : "";
    m_pRecord = record;
    m_pCtrl = ctrl;
    m_hWizard = wizard;
    m_Location->setText(kiv::ui::FromGbk(WithSlash(m_strBaseFolder)));
}

// Joins base folder and name, stores the result in the record and shows it with a closing slash.
// If the joined folder is /home/u/demo, the record gets just that and the field shows
// /home/u/demo/.
void CProjectLocationPage::Recompute() {
    const std::string name = kiv::ui::ToGbk(m_Name->text());
    const std::string folder = kiv::misc::CombinePath(m_strBaseFolder, name);
    if (m_pRecord) SetProjectPath(m_pRecord, folder.c_str());
    m_Location->setText(kiv::ui::FromGbk(WithSlash(folder)));
}

void CProjectLocationPage::OnNameChanged() {
    Recompute();
    // setText does not emit textEdited, so copying the name leaves m_bAliasEdited at 0 and the
    // alias keeps following until the user types in it.
    if (!m_bAliasEdited) m_Alias->setText(m_Name->text());
    const bool named = !m_Name->text().isEmpty();
    // Buttons 2 and 3 are on while the name is not empty. SelCurStep sets the same states when
    // step 1 is entered, since no text change happens then.
    SendMessage(m_hWizard, UM_REFRESH_BUTTON, 2, named ? 1 : 0);
    SendMessage(m_hWizard, UM_REFRESH_BUTTON, 3, named ? 1 : 0);
    if (m_pRecord) {
        SetProjectName(m_pRecord, kiv::ui::ToGbk(m_Name->text()).c_str());
        SetProjectAlias(m_pRecord, kiv::ui::ToGbk(m_Alias->text()).c_str());
    }
}

// Decides whether the wizard may leave the location step. The checks run from cheap to dear: the
// name's form, whether the record holds name and folder in full, whether the project file exists,
// and last whether the manager accepts it. The first failure ends it with the name selected for
// retyping.
bool CProjectLocationPage::Validate() {
    const std::string name = kiv::ui::ToGbk(m_Name->text());
    // An id of 0 refuses without showing a message here; the refusal by the manager uses that.
    auto refuse = [this](unsigned id) {
        if (id) ProjectErrorMessage(id);
        m_Name->setFocus();
        m_Name->selectAll();
        return false;
    };
    if (const unsigned problem = ProjectNameProblem(name)) return refuse(problem);
    // A folder too long for the project record is refused like a bad name.
    const std::string folder = kiv::misc::CombinePath(m_strBaseFolder, name);
    // The setters have already run while the user typed, so a difference means the record does not
    // hold the full text. The 4 is the length of ".kpf": with a buffer of N bytes the longest
    // folder accepted is N - 5, which leaves room for the extension and the ending zero.
    if (!m_pRecord || folder != GetProjectPath(m_pRecord) || name != GetProjectName(m_pRecord) ||
        folder.size() + 4 >= KIV_PATH_BUFFER)
        return refuse(KIVPROJECT_MSG_PROJECT_NAME_CHARS);
    // The extension is appended to the folder path itself: folder /home/u/demo is tested as
    // /home/u/demo.kpf. An existing folder without that file does not fail this test.
    const std::string projectFile = folder + ".kpf";
    if (IsPathFileExists(projectFile.c_str())) return refuse(KIVPROJECT_MSG_PROJECT_EXISTS);
    CManagerCtrl* manager = m_pCtrl ? m_pCtrl->GetManagerCtrl() : nullptr;
    if (manager && !manager->CheckNewProject(projectFile.c_str())) return refuse(0);
    return true;
}

void CProjectLocationPage::OnBrowseFolder() {
    const std::string location = m_pRecord ? GetProjectPath(m_pRecord) : m_strBaseFolder;
    CProjectCustomDirDialog dialog(location.c_str(), BIF_STATUSTEXT, this);
    if (dialog.DoModal() != IDOK) return;
    // The choice replaces the base folder, not the whole location. Recompute then appends the name
    // again: with the name demo, choosing /work leads to /work/demo. Cancelling leaves base and
    // record as they were.
    m_strBaseFolder = dialog.GetPathName();
    Recompute();
}

void CProjectLocationPage::OnBrowseHeadPath() {
    CProjectCustomDirDialog dialog(m_strBaseFolder.c_str(), BIF_STATUSTEXT, this);
    if (dialog.DoModal() != IDOK) return;
    // Setting the text is enough to store the path, because the field's textChanged handler writes
    // it to the record.
    m_HeadPath->setText(kiv::ui::FromGbk(dialog.GetPathName()));
}

// ------------------------------------------------------------ file-group list

CFileGroupListPage::CFileGroupListPage(CProjectCtrl& ctrl, unsigned char group, QWidget* parent)
    : QWidget(parent), m_Ctrl(ctrl), m_nGroup(group) {
    m_List = new QTableWidget(0, 3, this);
    m_List->setObjectName(QString::number(IDC_LIST));
    m_List->setHorizontalHeaderLabels({U("文件"), U("语言"), U("编译顺序")});
    // The language and the order take what their texts need, the path the
    // rest, cut in its middle when long: no sideways scrolling.
    m_List->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_List->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_List->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_List->setTextElideMode(Qt::ElideMiddle);
    m_List->setShowGrid(true);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_List->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_List);
    // The output group raises no callback: UpdateButtons keeps its editing buttons off whatever
    // row is selected.
    connect(m_List, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_nGroup != KIV_GROUP_OUTPUT && onSelectionChanged) onSelectionChanged();
    });
    // The add-files dialog hands its choice over as UM_ADD_FILE.
    m_Window.Register(
        [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // wParam names the target group and lParam is the address of a vector of paths, which
            // must stay alive until this handler returns. The group comes from the message, yet
            // Refresh redraws this page's group, so the sender should name the group of the page
            // it addresses. Other messages return 0.
            if (message != UM_ADD_FILE) return 0;
            m_Ctrl.AddFiles(static_cast<unsigned char>(wParam),
                            reinterpret_cast<const std::vector<std::string>*>(lParam), true);
            Refresh();
            return 1;
        },
        this);
}

// A selected row yields one item per column, all with the same row number, so the first is enough.
// -1 means nothing is selected, and callers test for it.
int CFileGroupListPage::SelectedRow() const {
    const QList<QTableWidgetItem*> sel = m_List->selectedItems();
    return sel.isEmpty() ? -1 : sel.front()->row();
}

void CFileGroupListPage::SelectRow(int row) {
    // Out-of-range rows are ignored, so OnDelete can pass -1 when the last file has gone.
    if (row < 0 || row >= m_List->rowCount()) return;
    m_List->selectRow(row);
    m_List->scrollToItem(m_List->item(row, 0));
}

// Fills one row from a model entry. The flag skips path and language when the row already shows
// this file. The order column is set regardless, since a row's number changes when files before it
// are removed or moved; source files count from 0 and other groups show "--".
void CFileGroupListPage::SetRow(int row, const KivItem& entry, bool pathAndLanguage) {
    auto set = [this, row](int column, const QString& text) {
        QTableWidgetItem* item = m_List->item(row, column);
        if (!item) m_List->setItem(row, column, item = new QTableWidgetItem);
        // Unchanged text is not set again, which spares the table needless change signals and
        // repaints during a refresh.
        if (item->text() != text) item->setText(text);
    };
    if (pathAndLanguage) {
        set(0, kiv::ui::FromGbk(std::string(entry.szPath, strnlen(entry.szPath, sizeof entry.szPath))));
        const CKivoraCfgCtrl* cfg = m_Ctrl.GetCfgCtrl();
        set(1, cfg ? kiv::ui::FromGbk(cfg->GetFileLangDepict(entry.nFileType)) : QString());
    }
    set(2, m_nGroup == KIV_GROUP_SOURCE ? QString::number(row) : QStringLiteral("--"));
}

// Brings the table in line with the model row by row instead of clearing it, so rows that still
// match keep their items and the selection is not reset. With A, B, C shown and A, C in the model,
// row 1 is rewritten to C and the surplus row 2 is removed from the end.
void CFileGroupListPage::Refresh() {
    CKivGroup* model = m_Ctrl.GetKivGroup();
    const int count = model->GetItemChildCount(m_nGroup);
    int row = 0;
    for (; row < count; ++row) {
        const KivItem* entry = model->GetItem(m_nGroup, row);
        // A missing entry ends the walk early; row then counts the entries really shown, and the
        // loop at the end trims the table to that.
        if (!entry) break;
        if (row < m_List->rowCount()) {
            const QTableWidgetItem* shown = m_List->item(row, 0);
            // strnlen bounds the read to the array, so a path that fills szPath without an ending
            // zero is still copied correctly.
            const std::string path(entry->szPath, strnlen(entry->szPath, sizeof entry->szPath));
            const bool same = shown && kiv::GbkEqualNoCase(kiv::ui::ToGbk(shown->text()), path);
            SetRow(row, *entry, !same);
        } else {
            m_List->insertRow(row);
            SetRow(row, *entry, true);
        }
    }
    while (m_List->rowCount() > row)
        m_List->removeRow(m_List->rowCount() - 1);
}

void CFileGroupListPage::OnDelete() {
    const int row = SelectedRow();
    if (row < 0 || !m_Ctrl.RemoveFile(m_nGroup, row, 1)) return;
    // The model has dropped the file already. Removing the same table row first keeps the rest
    // aligned, so Refresh mainly has to renumber.
    m_List->removeRow(row);
    Refresh();
    // Selects the row that moved up into the gap, or the new last one. Deleting row 2 of three
    // gives min(2, 1) = 1; deleting the sole row gives -1, which SelectRow ignores.
    SelectRow(std::min(row, m_List->rowCount() - 1));
}

// "to" is the model's target and newRow is where the file ends up in the table; they differ when
// moving up. If the model refuses the exchange, table and selection stay untouched.
void CFileGroupListPage::Move(int row, int to, int newRow) {
    if (!m_Ctrl.ExchangeFile(m_nGroup, row, to)) return;
    Refresh();
    SelectRow(newRow);
}

void CFileGroupListPage::OnUp() {
    const int row = SelectedRow();
    // The arguments fit a target that names the entry to land behind: row 3 goes behind row 1 and
    // becomes row 2, and row 1 passes -1 to become the first. OnDown passes row + 1 for both
    // values, since landing behind the next entry puts the file at that index.
    if (row > 0) Move(row, row - 2, row - 1);
}

void CFileGroupListPage::OnDown() {
    const int row = SelectedRow();
    if (row >= 0 && row + 1 < m_List->rowCount()) Move(row, row + 1, row + 1);
}

// ------------------------------------------------------------ file groups

CFileGroupsPage::CFileGroupsPage(CProjectCtrl& ctrl, QWidget* parent) : QWidget(parent), m_Ctrl(ctrl) {
    m_Tab = new QTabWidget(this);
    m_Tab->setObjectName(QString::number(IDC_TAB));
    for (int g = 0; g < 4; ++g) {
        // Tab index g and group KIV_GROUP_SOURCE + g run in parallel, so the group constants must
        // stay consecutive and in tab order.
        m_Lists[g] = new CFileGroupListPage(ctrl, static_cast<unsigned char>(KIV_GROUP_SOURCE + g), m_Tab);
        m_Lists[g]->onSelectionChanged = [this] { UpdateButtons(); };
        m_Tab->addTab(m_Lists[g], QString());
    }
    m_Add = Button(this, IDC_ADD, "添加(&A)");
    m_Import = Button(this, IDC_IMPORT, "导入(&Y)");
    m_New = Button(this, IDC_NEW, "新建(&N)");
    m_New->hide();
    m_Delete = Button(this, IDC_DELETE, "删除(&D)");
    m_Up = Button(this, IDC_UP, "上移(&U)");
    m_Down = Button(this, IDC_DOWN, "下移(&W)");
    m_AutoAdd = Button(this, IDC_AUTO_ADD, "自动添加");

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_Add, m_Import, m_New, m_Delete, m_Up, m_Down, m_AutoAdd}) {
        b->setFixedWidth(100);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Tab, 1);
    layout->addLayout(buttons);

    setFocusProxy(m_Tab);
    // Connected after the tabs and buttons exist: adding the first tab already changes the current
    // index, and UpdateButtons would then use button pointers not yet set. m_nCurGroup counts from
    // 1, hence index + 1.
    connect(m_Tab, &QTabWidget::currentChanged, this, [this](int index) {
        m_nCurGroup = index + 1;
        UpdateButtons();
    });
    connect(m_Add, &QPushButton::clicked, this, [this] { OnAdd(0); });
    connect(m_Import, &QPushButton::clicked, this, [this] { OnAdd(1); });
    connect(m_New, &QPushButton::clicked, this, &CFileGroupsPage::OnNew);
    connect(m_Delete, &QPushButton::clicked, this, [this] {
        ShownPage()->OnDelete();
        // The selection signal alone is not enough, as the Down button also depends on the row
        // count. Deleting row 0 of two leaves row 0 selected, but it is now the last row and Down
        // must go off.
        UpdateButtons();
    });
    connect(m_Up, &QPushButton::clicked, this, [this] {
        ShownPage()->OnUp();
        UpdateButtons();
    });
    connect(m_Down, &QPushButton::clicked, this, [this] {
        ShownPage()->OnDown();
        UpdateButtons();
    });
    connect(m_AutoAdd, &QPushButton::clicked, this, &CFileGroupsPage::OnAutoAdd);
}

// Takes each tab's title from the group's own entry in the model, where szPath holds the group
// name, and fills its list. A group without an entry gets an empty title.
void CFileGroupsPage::InitGroups() {
    CKivGroup* model = m_Ctrl.GetKivGroup();
    for (int g = 0; g < 4; ++g) {
        const KivItem* entry =
            model->GetItem(model->GetItemIndex(static_cast<unsigned char>(KIV_GROUP_SOURCE + g)));
        m_Tab->setTabText(g, entry ? kiv::ui::FromGbk(std::string(entry->szPath, strnlen(entry->szPath, 256)))
                                   : QString());
        m_Lists[g]->Refresh();
    }
    SelectGroup(m_nCurGroup);
}

// Sets m_nCurGroup and the buttons itself, because setCurrentIndex emits nothing when the tab is
// already current. Values outside 1 to 4 are ignored, which protects the array index in ShownPage.
void CFileGroupsPage::SelectGroup(int group) {
    if (group < 1 || group > 4) return;
    m_nCurGroup = group;
    m_Tab->setCurrentIndex(group - 1);
    UpdateButtons();
}

CFileGroupListPage* CFileGroupsPage::ShownPage() const {
    return m_Lists[m_nCurGroup - 1];
}

QPushButton* CFileGroupsPage::ButtonById(int id) const {
    for (QPushButton* b : {m_Add, m_Import, m_New, m_Delete, m_Up, m_Down, m_AutoAdd})
        if (b->objectName() == QString::number(id)) return b;
    return nullptr;
}

// Derives the button states from the shown group, its selected row and its row count. With three
// rows and row 2 selected, Up is on and Down is off because 2 + 1 is not below 3. No selection is
// -1, which turns off Delete, Up and Down.
void CFileGroupsPage::UpdateButtons() {
    const CFileGroupListPage* page = ShownPage();
    const bool output = page->Group() == KIV_GROUP_OUTPUT;
    const int row = page->SelectedRow();
    const int rows = page->List()->rowCount();
    m_Add->setEnabled(!output);
    m_Import->setEnabled(!output);
    m_Delete->setEnabled(!output && row >= 0);
    m_Up->setEnabled(!output && row > 0);
    m_Down->setEnabled(!output && row >= 0 && row + 1 < rows);
    m_AutoAdd->setVisible(page->Group() == KIV_GROUP_HEADER);
}

void CFileGroupsPage::OnAdd(int import) {
    CFileGroupListPage* page = ShownPage();
    // The page's window handle is passed so that the chosen files can come back to it as
    // UM_ADD_FILE. The refresh afterwards brings the list in line with the model however the call
    // ended.
    m_Ctrl.GetAddFile(page->GetSafeHwnd(), page->Group(), import);
    page->Refresh();
    UpdateButtons();
}

void CFileGroupsPage::OnNew() {
    m_Ctrl.NewFile(ShownPage()->Group());
    ShownPage()->Refresh();
}

void CFileGroupsPage::OnAutoAdd() {
    m_Ctrl.AutoSearchHeadFile();
    // ListPage counts from 1, so 2 is the second tab, the one next to the sources.
    ListPage(2)->Refresh();
    UpdateButtons();
}

// ------------------------------------------------------------ summary

CProjectSummaryPage::CProjectSummaryPage(QWidget* parent) : QWidget(parent) {
    m_Text = new QPlainTextEdit(this);
    m_Text->setObjectName(QString::number(IDC_SUMMARY));
    m_Text->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Text);
    setFocusProxy(m_Text);
}

// Rebuilds the text from scratch on each call, so going back and changing something leaves no old
// lines. m_strSummary stays GBK with CRLF line ends; the conversion to Unicode and plain newlines
// applies to the displayed copy. Without a model the page is empty.
void CProjectSummaryPage::Build() {
    m_strSummary.clear();
    if (m_pModel) {
        const KivProject* record = m_pModel->GetKivProject();
        char line[600];
        std::snprintf(line, sizeof line, "%s: %d\r\n", kiv::Utf8ToGbk("格式").c_str(),
                      GetProjectFormat(record));
        m_strSummary += line;
        const std::pair<const char*, const char*> rows[] = {{"名字", GetProjectName(record)},
                                                            {"路径", GetProjectPath(record)},
                                                            {"假名", GetProjectAlias(record)},
                                                            {"项目描述", GetProjectDepict(record)}};
        // A null value is written as an empty text, since appending a null pointer to a string is
        // undefined.
        for (const auto& [label, value] : rows)
            m_strSummary += kiv::Utf8ToGbk(label) + ": " + (value ? value : "") + "\r\n";
        m_strSummary += std::string(38, '=') + "\r\n";
        // Walks the model by its flat index rather than group by group, and stops at the first
        // missing entry.
        for (int i = 0; i < m_pModel->GetUsedCounts(); ++i) {
            const KivItem* entry = m_pModel->GetItem(i);
            if (!entry) break;
            m_strSummary +=
                std::string(entry->szPath, strnlen(entry->szPath, sizeof entry->szPath)) + "\t\r\n";
        }
    }
    QString shown = kiv::ui::FromGbk(m_strSummary);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_Text->setPlainText(shown);
}

// ------------------------------------------------------------ the wizard

CNewProjectDialog::CNewProjectDialog(CProjectCtrl& ctrl, const char* initialFolder, QWidget* parent)
    : CGuideDialog(parent), m_Ctrl(ctrl), m_pStep3(CreateProjectOptionPages()) {
    // The caller's folder is taken if it is an existing directory, otherwise HOME under the same
    // condition, and the current directory as the last resort.
    if (initialFolder && *initialFolder && IsPathDirectory(initialFolder)) {
        m_strInitialFolder = initialFolder;
    } else {
        // The program's folder is not the user's to write in: propose home.
        const std::string home = kiv::SysGetEnv("HOME");
        m_strInitialFolder = !home.empty() && IsPathDirectory(home.c_str()) ? home : CurrentFolder();
    }
    // Must match the pages added in InitCreate and the cases 0 to 4 in GetShowPage and SelCurStep.
    m_nStepCount = 5;
    if (m_pStep3) {
        m_pStep3->SetProjectItem(ctrl.GetKeilProjectItem());
        m_pStep3->InitData(4, -1);
    }
}

CNewProjectDialog::~CNewProjectDialog() = default;

// Creates the pages in step order. When the option pages cannot be created it returns -1 before
// any page has been added.
int CNewProjectDialog::InitCreate() {
    m_pFormat = new CToolFormatPage(this);
    m_pLocation = new CProjectLocationPage(this);
    if (m_pStep3) {
        if (!m_pStep3->Create(this)) return -1;
        m_pOptions = m_pStep3->Widget();
    } else {
        // An empty widget stands in when there are no option pages, so the file groups and the
        // summary keep their positions as steps 3 and 4.
        m_pOptions = new QWidget(this);
    }
    m_pGroups = new CFileGroupsPage(m_Ctrl, this);
    m_pSummary = new CProjectSummaryPage(this);
    for (QWidget* page : {static_cast<QWidget*>(m_pFormat), static_cast<QWidget*>(m_pLocation), m_pOptions,
                          static_cast<QWidget*>(m_pGroups), static_cast<QWidget*>(m_pSummary)})
        AddPage(page);
    return 0;
}

void CNewProjectDialog::InitShow() {
    if (m_nPicture == 0) SetPicture(852);
    setWindowTitle(U("新建项目"));
}

void CNewProjectDialog::InitPages() {
    m_pProject = m_Ctrl.GetKivProject();
    m_pFormat->SetData(m_pProject, GetSafeHwnd());
    m_pLocation->SetData(m_strInitialFolder.c_str(), m_pProject, &m_Ctrl, GetSafeHwnd());
    m_pSummary->SetData(m_Ctrl.GetKivGroup());
    // Has to precede InitGroups, which ends by selecting the group stored here.
    m_pGroups->m_nCurGroup = 1;
    m_pGroups->InitGroups();
    if (m_pStep3) m_pStep3->InitPages();
}

QWidget* CNewProjectDialog::GetShowPage() {
    switch (m_nCurStep) {
    case 0:
        return m_pFormat;
    case 1:
        return m_pLocation;
    case 2:
        // The options belong to format 0; for other formats, or before a record is bound, step 2
        // has no page.
        return m_pProject && GetProjectFormat(m_pProject) == 0 ? m_pOptions : nullptr;
    case 3:
        return m_pGroups;
    case 4:
        return m_pSummary;
    default:
        return nullptr;
    }
}

void CNewProjectDialog::SetPicture(int id) {
    m_nPicture = id;
    m_Bitmap = kiv::ui::ResourceImage(id);
    // The bitmap is kept even if the picture label does not exist yet.
    if (auto* picture = findChild<QLabel*>(QString::number(IDC_PICTURE))) picture->setPixmap(m_Bitmap);
}

// Runs with m_nCurStep already set to the step being entered, so cases 2 and 3 check the page
// before it. On failure they put the step number back and return 0 without calling the base class,
// so the frame does not switch pages. No direction is tracked: going back into step 2 or 3 runs
// the same checks again.
int CNewProjectDialog::SelCurStep() {
    // Hiding the wizard runs the frame's step handling too; only a shown
    // wizard checks and prepares its steps.
    if (!isVisible() || !m_pProject) return CGuideDialog::SelCurStep();
    const bool omf = GetProjectFormat(m_pProject) == 0;
    const bool named = !m_pLocation->NameEdit()->text().isEmpty();
    switch (m_nCurStep) {
    case 0:
        SetPicture(852);
        OnRefrestButton(2, m_pFormat->m_nFormat == 0 ? 1 : 0);
        OnRefrestButton(3, 0);
        break;
    case 1:
        SetPicture(853);
        OnRefrestButton(1, 1);
        OnRefrestButton(2, named);
        OnRefrestButton(3, named);
        break;
    case 2:
        if (!m_pLocation->Validate()) {
            m_nCurStep = 1;
            return 0;
        }
        SetPicture(854);
        OnRefrestButton(3, named);
        if (omf && m_pStep3) m_pStep3->SetOutPutFileInit();
        break;
    case 3:
        // Saves the option pages on the way out of step 2. For other formats that step has no
        // page, so there is nothing to save.
        if (omf && m_pStep3 && !m_pStep3->SaveProjectTargetPage()) {
            m_nCurStep = 2;
            return 0;
        }
        SetPicture(855);
        // Comes before the refresh below, so that the lists show the output entries as they stand
        // after this call.
        if (omf) m_Ctrl.GetKeilProjectItem()->InitOutputFiles();
        for (int g = 1; g <= 4; ++g)
            m_pGroups->ListPage(g)->Refresh();
        m_pGroups->UpdateButtons();
        OnRefrestButton(2, 1);
        break;
    case 4:
        SetPicture(856);
        // Built on entry, when the record and the file model hold the edits of the earlier steps.
        m_pSummary->Build();
        break;
    default:
        break;
    }
    return CGuideDialog::SelCurStep();
}

// The wizard can be finished before the last step, in which case SelCurStep has not yet checked
// the current page. Steps 1 and 2 therefore repeat the check that leaving them would run. A return
// of 0 keeps the wizard unfinished.
int CNewProjectDialog::DoOk() {
    const bool omf = m_pProject && GetProjectFormat(m_pProject) == 0;
    if (m_nCurStep == 1 && !m_pLocation->Validate()) return 0;
    if (m_nCurStep == 2 && omf && m_pStep3 && !m_pStep3->SaveProjectTargetPage()) return 0;
    if (!m_pProject || !CreateProjectFolder(GetProjectPath(m_pProject))) {
        ProjectErrorMessage(KIVPROJECT_MSG_FOLDER_FAILED);
        return 0;
    }
    // Set after the folder has been created, so a failed creation does not leave the wizard marked
    // as finished.
    m_bFinished = 1;
    return 1;
}
