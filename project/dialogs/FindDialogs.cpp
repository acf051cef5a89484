/*
 * Shows the two search dialogs, one for the project's files and one for a folder, and starts the
 * search engine when they are confirmed. Option boxes write each click straight into shared
 * settings, while the typed texts go into shared histories only on a valid Find. The static Search
 * methods then read those settings and the first history entries instead of the controls. Text
 * must therefore be stored before a search runs, which the two entry functions at the end ensure
 * by searching only after IDOK.
 */
#include "project/dialogs/FindDialogs.h"

#include "platform/core/UserInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include <functional>

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/ui/QtText.h"
#include "project/FindEngine.h"
#include "project/ProjectCtrl.h"
#include "project/dialogs/DialogControls.h"
#include "shared/HostHelpers.h"
#include "shared/dialogs/ProjectCustomDirDialog.h"

namespace {

using kiv::ui::U;

// The object name is the decimal control id. NoInsert keeps Enter from adding typed text to the
// drop-down list; the entries come only from the histories.
QComboBox* Combo(QWidget* parent, int id) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::number(id));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(300);
    return c;
}

using kiv::projectdialogs::Button;

// One option box: loaded from its value, storing each click through store.
QCheckBox* OptionBox(QWidget* parent, int id, const char* text, int value, std::function<void(int)> store) {
    auto* box = new QCheckBox(U(text), parent);
    box->setObjectName(QString::number(id));
    box->setChecked(value != 0);
    // Connected to clicked, not toggled: setChecked does not emit clicked, so the sync functions
    // below can set boxes without calling store again.
    QObject::connect(box, &QCheckBox::clicked, parent,
                     [store = std::move(store)](bool on) { store(on ? 1 : 0); });
    return box;
}

// The stores and the search engine work with GBK, so the typed text is converted here.
std::string Text(const QComboBox* combo) {
    return kiv::ui::ToGbk(combo->currentText());
}

// The find history of the parameter block into combo; text (GBK) selected
// when listed, else typed in.
void FillFindTexts(QComboBox* combo, const char* text) {
    const std::string initial = text ? text : "";
    if (const GLOBALDATA* g = CustomGetGlobalData(); g && g->pListTable) {
        // The count comes from the shared list table, so it is limited to 0 to 32 before it
        // indexes szFindText.
        const int count = std::clamp(g->pListTable->nFindText, 0, 32);
        for (int i = 0; i < count; ++i)
            combo->addItem(kiv::ui::FromGbk(kiv::FieldText(g->pListTable->szFindText[i])));
    }
    // The match is exact and minds case, so with "Init" in the history the text "init" is typed in
    // as new instead of selecting the old entry.
    const int at = combo->findText(kiv::ui::FromGbk(initial), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        combo->setCurrentIndex(at);
    else
        combo->setEditText(kiv::ui::FromGbk(initial));
}

// Selects the first entry, the one Search later takes through First(). An empty history leaves the
// box empty.
void FillHistory(QComboBox* combo, const CFindHistory& history) {
    for (const std::string& entry : history.Entries())
        combo->addItem(kiv::ui::FromGbk(entry));
    if (combo->count() > 0) combo->setCurrentIndex(0);
}

// Has to run before the boxes are filled from the histories. Without an option block a zeroed one
// takes its place, so the histories are prepared in either case.
void PrepareHistories() {
    if (const GLOBALDATA* g = CustomGetGlobalData(); g && g->pGeneralOption) {
        PrepareFindHistories(*g->pGeneralOption);
    } else {
        _GeneralOption none{};
        PrepareFindHistories(none);
    }
}

// Does nothing when the list table is missing; FirstFindText then gives an empty string.
void StoreFind(const std::string& text) {
    if (GLOBALDATA* g = CustomGetGlobalData(); g && g->pListTable) StoreFindText(*g->pListTable, text);
}

// Slot 0 is what Search looks for, so StoreFind must have run for the text just typed.
std::string FirstFindText() {
    const GLOBALDATA* g = CustomGetGlobalData();
    if (!g || !g->pListTable || g->pListTable->nFindText <= 0) return {};
    return kiv::FieldText(g->pListTable->szFindText[0]);
}

// Adds the Cancel and Find buttons at the bottom right. Only Cancel is connected here; each dialog
// connects find to its own OnFind.
void ButtonRow(QVBoxLayout* main, QDialog* dialog, QPushButton* find) {
    QPushButton* cancel = Button(dialog, "IDCANCEL", "取消");
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(IDCANCEL); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(find);
    row->addWidget(cancel);
    main->addLayout(row);
}

} // namespace

// ------------------------------------------------------------ find in project

CProjectFindDialog::CProjectFindDialog(const char* text, QWidget* owner) : QDialog(owner) {
    setWindowTitle(U("项目中查找"));
    setModal(true);
    // Comes first because FillHistory below reads the histories.
    PrepareHistories();
    m_Text = Combo(this, IDC_TEXT);
    FillFindTexts(m_Text, text);
    m_Types = Combo(this, IDC_TYPES);
    FillHistory(m_Types, FileTypeHistory());
    m_Find = Button(this, "9019", "查找(&F)");
    m_Find->setDefault(true);
    // Must follow the creation of m_Types, which it enables or disables, and precede the layout,
    // where Box() looks up the check boxes made here.
    LoadOptions();

    auto* grid = new QGridLayout;
    auto* textLabel = new QLabel(U("查找内容(&N):"), this);
    textLabel->setBuddy(m_Text);
    grid->addWidget(textLabel, 0, 0);
    grid->addWidget(m_Text, 0, 1);
    grid->addWidget(Box(IDC_TYPE_LIMIT), 1, 0);
    grid->addWidget(m_Types, 1, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    for (int id : {IDC_MATCH_CASE, IDC_WHOLE_WORD, IDC_ONLY_COMMENT, IDC_IGNORE_COMMENT, IDC_ONLY_SOURCE,
                   IDC_ONLY_HEADER, IDC_CLEAR_PANE})
        main->addWidget(Box(id));
    ButtonRow(main, this, m_Find);
    connect(m_Find, &QPushButton::clicked, this, &CProjectFindDialog::OnFind);
}

// Finds a box by the object name OptionBox gave it. The result is null for an id that LoadOptions
// has not created, and the callers use it without a test.
QCheckBox* CProjectFindDialog::Box(int id) const {
    return findChild<QCheckBox*>(QString::number(id));
}

// Each click changes the shared settings at once, so Cancel does not take back options changed in
// the dialog. They also carry over to the next dialog that is opened.
void CProjectFindDialog::LoadOptions() {
    ProjectFindOptions& o = ProjectFindSettings();
    // The two exclusive pairs: setting one clears the other, on screen too.
    auto sync = [this] {
        // Reads the settings again after the change, because a setter such as SetOnlyInComments
        // may have altered the other option of its pair as well.
        const ProjectFindOptions& now = ProjectFindSettings();
        Box(IDC_ONLY_COMMENT)->setChecked(now.nOnlyComment);
        Box(IDC_IGNORE_COMMENT)->setChecked(now.nIgnoreComment);
        Box(IDC_ONLY_SOURCE)->setChecked(now.nOnlySource);
        Box(IDC_ONLY_HEADER)->setChecked(now.nOnlyHeader);
        m_Types->setEnabled(now.nFileTypeLimit);
    };
    OptionBox(this, IDC_MATCH_CASE, "匹配大小写", o.nMatchCase,
              [](int on) { ProjectFindSettings().nMatchCase = on; });
    OptionBox(this, IDC_WHOLE_WORD, "全字匹配", o.nWholeWord,
              [](int on) { ProjectFindSettings().nWholeWord = on; });
    // The order matters: the setter first settles both options of the pair, then sync shows the
    // result on screen.
    OptionBox(this, IDC_ONLY_COMMENT, "只在文件注释中查找", o.nOnlyComment, [sync](int on) {
        SetOnlyInComments(ProjectFindSettings(), on);
        sync();
    });
    OptionBox(this, IDC_IGNORE_COMMENT, "忽略注释", o.nIgnoreComment, [sync](int on) {
        SetIgnoreComments(ProjectFindSettings(), on);
        sync();
    });
    OptionBox(this, IDC_ONLY_SOURCE, "只在源文件组中查找", o.nOnlySource, [sync](int on) {
        SetOnlySourceGroup(ProjectFindSettings(), on);
        sync();
    });
    OptionBox(this, IDC_ONLY_HEADER, "只在头文件组中查找", o.nOnlyHeader, [sync](int on) {
        SetOnlyHeaderGroup(ProjectFindSettings(), on);
        sync();
    });
    OptionBox(this, IDC_TYPE_LIMIT, "文件类型约束条件(&T)", o.nFileTypeLimit, [sync](int on) {
        ProjectFindSettings().nFileTypeLimit = on;
        sync();
    });
    // FindClearPaneFirst() gives a reference to one value that both dialogs use, so a change here
    // also shows in the other dialog.
    OptionBox(this, IDC_CLEAR_PANE, "自动清除查找窗口内容", FindClearPaneFirst(),
              [](int on) { FindClearPaneFirst() = on; });
    // sync runs only on clicks, so the starting state of the type box is set here.
    m_Types->setEnabled(o.nFileTypeLimit);
}

// Says which box is empty and puts the focus there.
static void RefuseEmpty(QComboBox* box, const char* what) {
    // The message is the fixed "请输入" followed by the name of the empty box, such as "查找内容". It is
    // joined as Unicode and then converted to GBK for the interaction service.
    kiv::Interaction().MessageBox(box->window(), kiv::ui::ToGbk(U("请输入") + U(what)),
                                  kiv::ui::ToGbk(U("提示")), MB_OK | MB_ICONINFORMATION);
    box->setFocus();
}

// Checks both boxes before storing anything, so a refused Find leaves the histories unchanged and
// the dialog open. The focus goes to the first box that is empty.
void CProjectFindDialog::OnFind() {
    const std::string text = Text(m_Text);
    const std::string types = Text(m_Types);
    if (text.empty()) return RefuseEmpty(m_Text, "查找内容");
    if (types.empty()) return RefuseEmpty(m_Types, "文件类型");
    StoreFind(text);
    FileTypeHistory().Store(types);
    done(IDOK);
}

int CProjectFindDialog::Search(const std::vector<std::string>& sources,
                               const std::vector<std::string>& headers) {
    // Static, and without access to the controls: the text and types come from the first history
    // entries, which OnFind has just stored. The engine's result is passed on unchanged.
    CFindEngine engine(CustomGetGlobalData());
    return engine.SearchProject(sources, headers, FirstFindText(), FileTypeHistory().First(),
                                ProjectFindSettings(), FindClearPaneFirst() != 0);
}

// ------------------------------------------------------------ find in files

CFilesFindDialog::CFilesFindDialog(const char* text, const char* folder, QWidget* owner) : QDialog(owner) {
    setWindowTitle(U("在文件中查找"));
    setModal(true);
    PrepareHistories();
    m_Text = Combo(this, IDC_TEXT);
    FillFindTexts(m_Text, text);
    m_Types = Combo(this, IDC_TYPES);
    FillHistory(m_Types, FileTypeHistory());
    m_Folder = Combo(this, IDC_FOLDER);
    // The caller's folder counts only while the folder history is empty; after that the first
    // history entry is shown instead.
    if (FolderHistory().Empty()) {
        std::string initial = folder ? folder : "";
        // Without a folder the current one is used as it is. A given folder gets a closing slash
        // if it lacks one, so "D:/src" becomes "D:/src/".
        if (initial.empty()) {
            initial = kiv::CurrentDir();
        } else if (initial.back() != '/') {
            initial += '/';
        }
        m_Folder->setEditText(kiv::ui::FromGbk(initial));
    } else {
        FillHistory(m_Folder, FolderHistory());
    }
    auto* browse = Button(this, "9034", "浏览");
    m_Find = Button(this, "1092", "查找(&F)");
    m_Find->setDefault(true);
    // The option boxes must exist before Box() is called for the layout below.
    LoadOptions();

    auto* grid = new QGridLayout;
    // The order of the rows fixes the grid row: the folder is row 2, where the browse button is
    // added beside it.
    const struct {
        const char* label;
        QComboBox* combo;
    } rows[] = {{"查找内容(&N):", m_Text}, {"文件类型(&T):", m_Types}, {"查找目录(&D):", m_Folder}};
    for (int r = 0; r < 3; ++r) {
        auto* label = new QLabel(U(rows[r].label), this);
        label->setBuddy(rows[r].combo);
        grid->addWidget(label, r, 0);
        grid->addWidget(rows[r].combo, r, 1);
    }
    grid->addWidget(browse, 2, 2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    for (int id : {IDC_MATCH_CASE, IDC_WHOLE_WORD, IDC_ONLY_COMMENT, IDC_IGNORE_COMMENT, IDC_SUBFOLDERS,
                   IDC_CLEAR_PANE})
        main->addWidget(Box(id));
    ButtonRow(main, this, m_Find);
    connect(browse, &QPushButton::clicked, this, &CFilesFindDialog::OnBrowse);
    connect(m_Find, &QPushButton::clicked, this, &CFilesFindDialog::OnFind);
}

QCheckBox* CFilesFindDialog::Box(int id) const {
    return findChild<QCheckBox*>(QString::number(id));
}

// Works like the project dialog's version but on settings of its own. Here only the two comment
// options exclude each other, and the file types box stays enabled.
void CFilesFindDialog::LoadOptions() {
    FilesFindOptions& o = FilesFindSettings();
    auto sync = [this] {
        Box(IDC_ONLY_COMMENT)->setChecked(FilesFindSettings().nOnlyComment);
        Box(IDC_IGNORE_COMMENT)->setChecked(FilesFindSettings().nIgnoreComment);
    };
    OptionBox(this, IDC_MATCH_CASE, "匹配大小写", o.nMatchCase,
              [](int on) { FilesFindSettings().nMatchCase = on; });
    OptionBox(this, IDC_WHOLE_WORD, "完整词匹配", o.nWholeWord,
              [](int on) { FilesFindSettings().nWholeWord = on; });
    OptionBox(this, IDC_ONLY_COMMENT, "只在文件注释中查找", o.nOnlyComment, [sync](int on) {
        SetOnlyInComments(FilesFindSettings(), on);
        sync();
    });
    OptionBox(this, IDC_IGNORE_COMMENT, "忽略注释", o.nIgnoreComment, [sync](int on) {
        SetIgnoreComments(FilesFindSettings(), on);
        sync();
    });
    OptionBox(this, IDC_SUBFOLDERS, "包含子目录文件中查找", o.nSubFolder,
              [](int on) { FilesFindSettings().nSubFolder = on; });
    OptionBox(this, IDC_CLEAR_PANE, "自动清除查找窗口内容", FindClearPaneFirst(),
              [](int on) { FindClearPaneFirst() = on; });
}

void CFilesFindDialog::OnBrowse() {
    // Browsing starts at the current folder, not at the one typed in the box. Cancelling keeps the
    // typed text.
    CProjectCustomDirDialog dialog(kiv::CurrentDir().c_str(), BIF_STATUSTEXT, this);
    if (dialog.DoModal() == IDOK) m_Folder->setEditText(kiv::ui::FromGbk(dialog.GetPathName()));
}

// All three texts have to be filled before any of them is stored. Whether the folder exists is not
// tested here.
void CFilesFindDialog::OnFind() {
    const std::string text = Text(m_Text);
    const std::string types = Text(m_Types);
    const std::string folder = Text(m_Folder);
    if (text.empty()) return RefuseEmpty(m_Text, "查找内容");
    if (types.empty()) return RefuseEmpty(m_Types, "文件类型");
    if (folder.empty()) return RefuseEmpty(m_Folder, "查找目录");
    // Search reads these three histories after the dialog closes, so they are stored before done()
    // ends it.
    StoreFind(text);
    FileTypeHistory().Store(types);
    FolderHistory().Store(folder);
    done(IDOK);
}

int CFilesFindDialog::Search() {
    // Takes its input from the histories and settings, as the project search does, with the folder
    // in place of the file lists.
    CFindEngine engine(CustomGetGlobalData());
    return engine.SearchFolder(FolderHistory().First(), FirstFindText(), FileTypeHistory().First(),
                               FilesFindSettings(), FindClearPaneFirst() != 0);
}

// ------------------------------------------------------------ entry points

int RunProjectFindDialog(CProjectCtrl* ctrl, const char* text, QWidget* owner) {
    CProjectFindDialog dialog(text, owner);
    // Anything other than IDOK, such as closing the window, is reported to the caller as IDCANCEL.
    if (dialog.exec() != IDOK) return IDCANCEL;
    // Without a controller or an open project both lists stay empty and the search still runs on
    // them.
    std::vector<std::string> sources, headers;
    if (ctrl && ctrl->GetProjectState() != CProjectCtrl::kStateClosed) {
        CKivGroup* model = ctrl->GetKivGroup();
        // One loop fills both lists: each pair joins a group of the project with the list that
        // receives its paths.
        for (auto [group, list] :
             {std::pair{KIV_GROUP_SOURCE, &sources}, std::pair{KIV_GROUP_HEADER, &headers}}) {
            const int n = model->GetItemChildCount(group);
            for (int k = 0; k < n; ++k)
                if (const KivItem* e = model->GetItem(group, k))
                    list->emplace_back(e->szPath, strnlen(e->szPath, sizeof e->szPath));
        }
    }
    // The lists are copies of the paths, so the search does not depend on the project's items. Its
    // result is dropped: IDOK tells only that a search was started.
    CProjectFindDialog::Search(sources, headers);
    return IDOK;
}

int RunFilesFindDialog(const char* text, const char* folder, QWidget* owner) {
    CFilesFindDialog dialog(text, folder, owner);
    if (dialog.exec() != IDOK) return IDCANCEL;
    // The dialog's Find has already stored the text, types and folder that this search uses.
    CFilesFindDialog::Search();
    return IDOK;
}
