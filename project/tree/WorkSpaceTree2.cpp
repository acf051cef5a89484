/*
 * Drives the open project from the tree: menu commands, keys, double clicks and bus messages
 * become calls on the project controller, and RefreshProjectView then brings the rows in line with
 * its model. An item's data carries its level above the low four bits and its group in them (0x21
 * is a file in group 1), and menus, moves and removals are chosen from that. The constructor
 * publishes the controller, manager and configuration through file-wide pointers, and the
 * destructor withdraws them. Model changes come before the view refresh, because the rows are
 * rebuilt from the model or matched to it by position.
 */
#include "project/tree/WorkSpaceTree2.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cstring>
#include <mutex>

#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "platform/core/FileLookup.h"
#include "platform/core/Gbk.h"
#include "platform/ui/MenuTable.h"
#include "platform/core/UserInteraction.h"
#include "project/BuildSequence.h"
#include "project/ProjectCtrlHost.h"
#include "project/ProjectCtrlMessages.h"
#include "project/tree/WorkspaceGlobals.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

// These pointers own nothing. The tree's constructor aims them at its own members and its
// destructor clears them, so the getters below return null before a tree exists.
CProjectCtrl* g_pCtrl = nullptr;
CManagerCtrl* g_pManager = nullptr;
CKivoraCfgCtrl* g_pCfg = nullptr;

// 选择的文件不存在或无法打开，您确信将该文件项从项目中移除: ... %1
constexpr char kMissingFileQuestion[] =
    "\n\xd1\xa1\xd4\xf1\xb5\xc4\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda\xbb\xf2\xce\xde\xb7\xa8\xb4\xf2\xbf"
    "\xaa"
    "\xa3\xac\xc4\xfa\xc8\xb7\xd0\xc5\xbd\xab\xb8\xc3\xce\xc4\xbc\xfe\xcf\xee\xb4\xd3\xcf\xee\xc4\xbf\xd6\xd0"
    "\xd2\xc6\xb3\xfd:     \n\n %1";
// 询问
constexpr char kQuestionCaption[] = "\xd1\xaf\xce\xca";

// Registration runs once per process, however many trees are constructed. The labels are GBK
// bytes, and the text after the tab only displays a shortcut: the keys themselves are handled in
// keyPressEvent.
void RegisterTreeMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        using kiv::ui::MenuEntry;
        // 打开(&O), 移除(&R), 上移, 下移, 排除在构建之外, 汇编/编译, 属性
        const MenuEntry open{1, ID_TREE_OPEN, "\xb4\xf2\xbf\xaa(&O)\tEnter"};
        const MenuEntry remove{1, ID_TREE_REMOVE, "\xd2\xc6\xb3\xfd(&R)\tDelete"};
        const MenuEntry up{1, ID_TREE_MOVE_UP, "\xc9\xcf\xd2\xc6\tShift+Up"};
        const MenuEntry down{1, ID_TREE_MOVE_DOWN, "\xcf\xc2\xd2\xc6\tShift+Down"};
        const MenuEntry exclude{1, ID_TREE_EXCLUDE, "\xb2\xbb\xb2\xce\xd3\xeb\xb9\xb9\xbd\xa8"};
        const MenuEntry translate{1, ID_TREE_TRANSLATE, "\xb1\xe0\xd2\xeb"};
        const MenuEntry newFile{1, ID_TREE_NEW_FILE, "\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe(&N)..."};
        const MenuEntry autoHeaders{1, ID_TREE_AUTO_HEADERS,
                                    "\xd7\xd4\xb6\xaf\xcb\xd1\xcb\xf7\xcd\xb7\xce\xc4\xbc\xfe"};
        const MenuEntry stop{1, ID_TREE_STOP_BUILD, "\xcd\xa3\xd6\xb9\xb9\xb9\xbd\xa8"};
        const MenuEntry sep{1, 0, nullptr};
        // Each resource list starts with this entry, the only one whose first field is 0; the real
        // items and the separators follow it.
        const MenuEntry top{0, 0, "popup"};
        kiv::ui::RegisterMenuResource(IDR_TREE_FILE_MENU,
                                      {top, open, translate, sep, up, down, sep, exclude, remove});
        kiv::ui::RegisterMenuResource(IDR_TREE_SOURCE_GROUP_MENU, {top, open, newFile, sep, stop});
        kiv::ui::RegisterMenuResource(IDR_TREE_GROUP_MENU, {top, open});
        kiv::ui::RegisterMenuResource(IDR_TREE_HEADER_GROUP_MENU, {top, open, autoHeaders});
        kiv::ui::RegisterMenuResource(IDR_TREE_ROOT_MENU, {top, autoHeaders, sep, stop});
    });
}

// Strips blanks from the end first, then counts those at the front. A string of blanks only is
// already empty after the first loop, so i stays 0 and substr returns an empty string.
std::string Trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    return s.substr(i);
}

} // namespace

CProjectCtrl* GetGlobalProjectCtrl() {
    return g_pCtrl;
}
CManagerCtrl* GetGlobalManagerCtrl() {
    return g_pManager;
}
CKivoraCfgCtrl* GetGlobalCfgCtrl() {
    return g_pCfg;
}
void SetWorkspaceGlobals(CProjectCtrl* ctrl, CManagerCtrl* manager, CKivoraCfgCtrl* cfg) {
    g_pCtrl = ctrl;
    g_pManager = manager;
    g_pCfg = cfg;
}

CWorkSpaceTree2::CWorkSpaceTree2(QWidget* parent) : CWorkSpaceTreeBase(parent) {
    setObjectName(QStringLiteral("CWorkSpaceTree2"));
    // The pointers are set before InitGlobalVars runs, and the configuration is loaded before the
    // controller is given it.
    SetWorkspaceGlobals(&m_Ctrl, &m_Manager, &m_Cfg);
    m_Cfg.LoadData();
    m_Ctrl.InitGlobalVars(&m_Cfg, &m_Manager);
    InitTreeParameter(1, 2, 2);
    RegisterTreeMenus();

    // Commands look up the selection when they run, not when the menu opens. The update handlers
    // only grey or check items, so methods such as MoveSelected and ToggleExclude repeat their own
    // tests for calls that come from keys or the mouse.
    OnCommand(ID_TREE_OPEN, [this](UINT) { OpenFile(); });
    OnCommand(ID_TREE_REMOVE, [this](UINT) { RemoveFile(1); });
    OnCommand(ID_TREE_MOVE_UP, [this](UINT) { MoveSelected(-1); });
    OnUpdateCommand(ID_TREE_MOVE_UP, [this](kiv::ui::CmdUI& ui) { ui.Enable(CanMove(-1)); });
    OnCommand(ID_TREE_MOVE_DOWN, [this](UINT) { MoveSelected(1); });
    OnUpdateCommand(ID_TREE_MOVE_DOWN, [this](kiv::ui::CmdUI& ui) { ui.Enable(CanMove(1)); });
    OnCommand(ID_TREE_NEW_FILE, [this](UINT) { NewFile(-1); });
    OnUpdateCommand(ID_TREE_NEW_FILE, [this](kiv::ui::CmdUI& ui) {
        ui.Enable(SelectedItem() && (GetSelItemData() & 0x0F) == 1);
    });
    OnCommand(ID_TREE_STOP_BUILD, [](UINT) {
        // This only raises a shared flag; the click itself ends nothing. The item is enabled only
        // between the two assignments to m_bBuild in Build.
        if (GLOBALDATA* g = CustomGetGlobalData(); g && g->pSystemState) g->pSystemState->bStopRequest = 1;
    });
    OnUpdateCommand(ID_TREE_STOP_BUILD, [this](kiv::ui::CmdUI& ui) { ui.Enable(m_bBuild != 0); });
    OnCommand(ID_TREE_AUTO_HEADERS, [this](UINT) { ProjectHeadFileAutoSearch(); });
    OnCommand(ID_TREE_EXCLUDE, [this](UINT) { ToggleExclude(); });
    OnUpdateCommand(ID_TREE_EXCLUDE, [this](kiv::ui::CmdUI& ui) {
        const KivItem* e = SelectedEntry();
        const unsigned group = GetSelItemData() & 0x0F;
        // Exclusion applies to files of groups 1 and 3 only, the same test that ToggleExclude and
        // the double click on an icon make.
        ui.Enable(e && Level(SelectedItem()) == 2 && (group == 1 || group == 3));
        ui.SetCheck(e && e->bExcludeBuild);
    });
    OnCommand(ID_TREE_TRANSLATE, [this](UINT) {
        if (const KivItem* e = SelectedEntry()) {
            // strnlen stops at the size of the field, so a path that fills szPath without a
            // terminator is still read within bounds. The copy adds the terminator and lives until
            // SendMessage returns.
            const std::string path(e->szPath, strnlen(e->szPath, sizeof e->szPath));
            SendMessage(GetMainFrameWindow(), UM_TRANSLATE_FILE, reinterpret_cast<WPARAM>(path.c_str()), 0);
        }
    });
    OnUpdateCommand(ID_TREE_TRANSLATE, [this](kiv::ui::CmdUI& ui) {
        const KivItem* e = SelectedEntry();
        ui.Enable(e && Level(SelectedItem()) == 2 && (GetSelItemData() & 0x0F) == 1 && !e->bExcludeBuild);
        if (!e) return;
        const std::string path(e->szPath, strnlen(e->szPath, sizeof e->szPath));
        // The low four bits of the file type choose the caption: 1 and 2 each get their own verb
        // with the quoted path, and other values keep the text set at registration.
        const int language = e->nFileType & 0x0F;
        // 汇编 / 编译
        if (language == 1)
            ui.SetText("\xbb\xe3\xb1\xe0\"" + path + "\"");
        else if (language == 2)
            ui.SetText("\xb1\xe0\xd2\xeb\"" + path + "\"");
    });
}

CWorkSpaceTree2::~CWorkSpaceTree2() {
    // The lists belong to m_Ctrl, which is destroyed after this body, so the shared table must not
    // go on pointing at them. Each pointer is cleared only if it is still this controller's, which
    // leaves lists published by another owner in place.
    if (GLOBALDATA* g = CustomGetGlobalData(); g && g->pPaneTable) {
        if (g->pPaneTable->pBookMarkList == m_Ctrl.GetBookMarkList()) g->pPaneTable->pBookMarkList = nullptr;
        if (g->pPaneTable->pBreakPointList == m_Ctrl.GetBreakPointList())
            g->pPaneTable->pBreakPointList = nullptr;
    }
    m_Bus.Unregister();
    // A tree constructed later has already replaced the pointers. The comparison keeps the end of
    // the older tree from wiping out the newer one's.
    if (g_pCtrl == &m_Ctrl) SetWorkspaceGlobals(nullptr, nullptr, nullptr);
}

BOOL CWorkSpaceTree2::Create(QWidget* parent) {
    return RegisterWindow(parent);
}

// Does nothing while the global data or its pane table is missing. InitDialog and each showEvent
// call it again, so the lists are published once the table exists.
void CWorkSpaceTree2::PublishLists() {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g || !g->pPaneTable) return;
    g->pPaneTable->pBookMarkList = m_Ctrl.GetBookMarkList();
    g->pPaneTable->pBreakPointList = m_Ctrl.GetBreakPointList();
}

void CWorkSpaceTree2::showEvent(QShowEvent* event) {
    CWorkSpaceTreeBase::showEvent(event);
    PublishLists();
}

LRESULT CWorkSpaceTree2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_OPTIONS_CHANGED:
    case UM_REFRESH_DOCK_WINDOW:
        RefreshDcokWindow();
        return 0;
    case UM_REMOVE_BREAK_PNT:
        m_Ctrl.RemoveBreakPnt(static_cast<unsigned>(wParam), static_cast<long>(lParam));
        return 0;
    case UM_REMOVE_ALL_BOOKMARK:
        m_Ctrl.RemoveAllBookMark();
        return 0;
    case UM_REFRESH_TREE:
        RefreshTree(m_Ctrl.GetKivGroup(), 1);
        return 0;
    case UM_ADD_FILE:
        // lParam must point to a vector of path strings, and the low byte of wParam is the group
        // code, as in EditAskFileProperty, which makes the same call directly.
        AddFile(wParam, lParam);
        return 0;
    case UM_EDIT_ASK_FILE_PROPERTY:
        EditAskFileProperty(reinterpret_cast<const char*>(wParam));
        return 0;
    case UM_TREE_DRAG_FILE:
        TreeDragFile(wParam, lParam);
        return 0;
    case UM_CALC_EXPRESS:
        m_Ctrl.CalcExpress(wParam, lParam);
        return 0;
    case WM_COMMAND:
        // Commands in the project range belong to the main frame and are passed on to it; other
        // ids are looked up among the handlers registered in the constructor.
        if (wParam >= ID_PROJECT_NEW && wParam <= ID_PROJECT_VARIABLES)
            SendMessage(GetMainFrameWindow(), WM_COMMAND, wParam, lParam);
        else
            OnCmdMsg(static_cast<UINT>(wParam));
        return 0;
    default:
        return 0;
    }
}

void CWorkSpaceTree2::RefreshDcokWindow() {
    RefreshProjectView(9, -1);
}

// ------------------------------------------------------------------ projects

int CWorkSpaceTree2::InitDialog(const char* commandLine) {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g) return 0;
    PublishLists();
    const std::string line = commandLine ? commandLine : "";
    // The program name must be quoted, because the project path is taken as everything after the
    // second quote. From "a.exe" "d:\p q.prj" the remainder loses its quotes and outer blanks and
    // becomes d:\p q.prj. A line with fewer than two quotes returns 0, so not even the last
    // project is opened.
    const size_t first = line.find('"');
    const size_t second = first == std::string::npos ? first : line.find('"', first + 1);
    if (second == std::string::npos) return 0;
    std::string path = line.substr(second + 1);
    std::erase(path, '"');
    path = Trimmed(path);
    int opened = 0;
    if (path.empty()) {
        // Without a path on the command line, the last project is opened only if the option asks
        // for it.
        if (!g->pGeneralOption || !g->pGeneralOption->OpenLastProject) return 0;
        opened = InitProject();
    } else {
        m_Ctrl.SaveProject(0);
        opened = m_Ctrl.OpenProject(path, true);
        if (opened) {
            RefreshProjectView(2, -1);
            m_Ctrl.LoadProjectFileList(path.c_str());
        }
    }
    if (!opened) return 0;
    // Reached for both ways of opening, so the option's build-and-load command also follows a
    // project named on the command line.
    if (IsOpenLastProjectAction())
        SendMessage(GetMainFrameWindow(), WM_COMMAND, ID_PROJECT_BUILD_AND_LOAD, 0);
    return 1;
}

int CWorkSpaceTree2::InitProject() {
    const std::string active = m_Manager.GetActiveProjectFile();
    // The manager may answer with the text of its root entry, which is no project file and must
    // not be opened.
    if (active.empty() || active == ManagerRootText()) return 0;
    return OpenProject(active.c_str());
}

int CWorkSpaceTree2::NewProject() {
    if (!m_Ctrl.NewProject()) return 0;
    RefreshProjectView(1, -1);
    return 1;
}

int CWorkSpaceTree2::OpenProject(const char* path) {
    // The current project is saved before the controller takes up another, and this happens even
    // when the opening then fails or is given up.
    m_Ctrl.SaveProject(0);
    const int ok = path ? m_Ctrl.OpenProject(std::string(path)) : m_Ctrl.OpenProject();
    if (!ok) return 0;
    RefreshProjectView(2, -1);
    // Without a path the controller finds the project by itself, so the file name has to be read
    // back from the manager, after the opening has succeeded.
    const std::string list = path ? std::string(path) : m_Manager.GetActiveProjectFile();
    m_Ctrl.LoadProjectFileList(list.c_str());
    return 1;
}

int CWorkSpaceTree2::InputProject() {
    m_Ctrl.SaveProject(0);
    if (!m_Ctrl.InputProject()) return 0;
    RefreshProjectView(2, -1);
    m_Ctrl.LoadProjectFileList(m_Manager.GetActiveProjectFile().c_str());
    return 1;
}

int CWorkSpaceTree2::OutputProject() {
    m_Ctrl.SaveProject(0);
    return m_Ctrl.OutputProject(nullptr);
}

int CWorkSpaceTree2::SaveProject() {
    // Only the open state counts here and in IsProjectClose, whereas GetActiveProject returns an
    // empty string for the closed state alone. A state that is neither therefore reports as closed
    // yet still has an active file.
    if (m_Ctrl.GetProjectState() != CProjectCtrl::kStateOpen) return 0;
    m_Ctrl.SaveProject(0);
    return 1;
}

int CWorkSpaceTree2::CloseProject() {
    // 0: the user kept the project (Cancel at a save question); the tree stays.
    if (!m_Ctrl.CloseProject()) return 0;
    RefreshProjectView(3, -1);
    return 1;
}

int CWorkSpaceTree2::IsProjectClose() const {
    return m_Ctrl.GetProjectState() != CProjectCtrl::kStateOpen;
}

std::string CWorkSpaceTree2::GetActiveProject() {
    if (m_Ctrl.GetProjectState() == CProjectCtrl::kStateClosed) return {};
    return m_Manager.GetActiveProjectFile();
}

std::string CWorkSpaceTree2::GetProjectSysPath() {
    return m_Ctrl.GetProjectSysPath();
}

int CWorkSpaceTree2::GetAllSourceFiles(std::vector<std::string>* out) {
    return m_Ctrl.GetAllSourceFiles(out);
}

int CWorkSpaceTree2::IsFileInProject(const char* path) {
    return m_Ctrl.IsFileInProject(path) ? 1 : 0;
}

int CWorkSpaceTree2::GetLanguageInSourceGroup(const char* path) {
    return m_Ctrl.GetLanguageInSourceGroup(path);
}

int CWorkSpaceTree2::AddGivenFile(const char* path) {
    m_Ctrl.AddGivenFile(GetHwnd(), path);
    return 1;
}

// Turns a selection into a group code: a group keeps its own data and a file is mapped to its
// group, so 0x22 - 0x10 gives 0x12. With nothing selected the result is -1. For the root or a
// level 3 item, forAdd gives -1 and otherwise the data comes back unchanged.
int CWorkSpaceTree2::GroupOf(int itemData, bool forAdd) const {
    const QTreeWidgetItem* sel = SelectedItem();
    const unsigned data =
        itemData == -1 ? (sel ? ItemData(sel) : 0xFFFFFFFFu) : static_cast<unsigned>(itemData);
    if (data == 0xFFFFFFFFu) return -1;
    const unsigned level = data >> 4;
    if (level == 1) return static_cast<int>(data);
    if (level == 2) return static_cast<int>(data - 0x10);
    return forAdd ? -1 : static_cast<int>(data);
}

int CWorkSpaceTree2::AddFile(int itemData) {
    const int group = GroupOf(itemData, true);
    // Group 4 takes no files by hand: the call ends here and still returns 1, so the Insert key
    // counts as handled. CopyFileA follows the same rule and differs only in the last argument of
    // GetAddFile.
    if (group != -1 && (group & 0x0F) == 4) return 1;
    m_Ctrl.GetAddFile(GetHwnd(), group, 0);
    return 1;
}

int CWorkSpaceTree2::CopyFileA(int itemData) {
    const int group = GroupOf(itemData, true);
    if (group != -1 && (group & 0x0F) == 4) return 1;
    m_Ctrl.GetAddFile(GetHwnd(), group, 1);
    return 1;
}

int CWorkSpaceTree2::AddFile(WPARAM code, LPARAM files) {
    const auto* paths = reinterpret_cast<const std::vector<std::string>*>(files);
    if (!paths) return 0;
    m_Ctrl.AddFiles(static_cast<unsigned char>(code), paths, true);
    m_Ctrl.RefreshProjectFiles();
    // The view uses only the low four bits of the code, so 0xA2 expands the second group, child
    // index 1.
    RefreshProjectView(5, static_cast<int>(code));
    return 1;
}

int CWorkSpaceTree2::NewFile(int itemData) {
    const int group = GroupOf(itemData, false);
    if (!m_Ctrl.NewFile(group)) return 0;
    // A group of -1 is allowed here: the tree is rebuilt and no group is expanded.
    RefreshProjectView(4, group);
    return 1;
}

int CWorkSpaceTree2::TranslateFile(const char* path) {
    std::string file;
    // A given path wins over the selected file. With neither there is nothing to translate, and
    // the call still returns 1.
    if (path) {
        file = path;
    } else if (const KivItem* e = SelectedEntry()) {
        file.assign(e->szPath, strnlen(e->szPath, sizeof e->szPath));
    } else {
        return 1;
    }
    // The two messages bracket the translation, wParam 0 before it and 1 after it. A return added
    // between them would leave out the closing one.
    SendMessage(GetMainFrameWindow(), UM_BUSY_ANIMATION, 0, 1);
    m_Ctrl.Translate(file.c_str(), GetHwnd());
    SendMessage(GetMainFrameWindow(), UM_BUSY_ANIMATION, 1, 1);
    return 1;
}

int CWorkSpaceTree2::Build(int rebuild) {
    // The menus' stop-build item is enabled while the build runs.
    m_bBuild = 1;
    const int result = BuildProjectOutputs(m_Ctrl, rebuild, GetHwnd());
    m_bBuild = 0;
    return result;
}

void CWorkSpaceTree2::CleanProject() {
    m_Ctrl.Clean();
}

void CWorkSpaceTree2::DoProjectProperty(int itemData) {
    // With nothing selected (a project just opened) the properties asked for
    // are the project's own, as if its root entry were selected.
    unsigned data = static_cast<unsigned>(itemData);
    if (itemData == -1) data = SelectedItem() ? GetSelItemData() : 0u;
    // Only a file has a position within its group; for the root and the groups the dialog receives
    // -1.
    const int position = (data >> 4) == 2 ? GetTreeItem(SelectedItem()) : -1;
    IProjectCtrlHost* host = GetProjectCtrlHost();
    if (host && host->RunPropertyDialog(GetHwnd(), data, position) == IDOK) RefreshProjectView(9, -1);
}

void CWorkSpaceTree2::EditAskFileProperty(const char* path) {
    if (!path || !*path || m_Ctrl.GetProjectState() != CProjectCtrl::kStateOpen) return;
    int group = 0;
    int position = m_Ctrl.IsFileInProject(path, group);
    if (position < 0) {
        IProjectCtrlHost* host = GetProjectCtrlHost();
        int code = 0xA1;
        if (!host || host->RunAddToGroupDialog(path, code) != IDOK) return;
        // The dialog's answer is used only if it names one of the three groups, 1 to 3 in the low
        // bits.
        if (code < 0xA1 || code > 0xA3) return;
        const std::vector<std::string> one{path};
        AddFile(static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(&one));
        // Looked up again because the add may not have taken the file, and because group and
        // position are known only once it is in the project.
        position = m_Ctrl.IsFileInProject(path, group);
        if (position < 0) return;
    }
    // Groups count from 1 and child rows from 0, so group code 3 is child 2. A missing row yields
    // null and ends the call.
    QTreeWidgetItem* groupItem = Root() ? Root()->child((group & 0x0F) - 1) : nullptr;
    QTreeWidgetItem* file = groupItem ? groupItem->child(position) : nullptr;
    if (!file) return;
    // The file must be selected first, since DoProjectProperty(-1) works out its target from the
    // selection.
    Select(file);
    DoProjectProperty(-1);
}

void CWorkSpaceTree2::DoProjectSearch(const char* text) {
    if (IProjectCtrlHost* host = GetProjectCtrlHost()) host->RunFindDialog(false, text, "");
}

void CWorkSpaceTree2::DoFilesSearch(const char* text) {
    if (IProjectCtrlHost* host = GetProjectCtrlHost())
        host->RunFindDialog(true, text, m_Ctrl.GetProjectState() ? m_Ctrl.GetProjectPath() : "");
}

int CWorkSpaceTree2::GetSrcFile(unsigned char bank, unsigned long address, char* fileOut,
                                unsigned long& lineOut) {
    return m_Ctrl.GetSrcFile(bank, address, fileOut, lineOut);
}

int CWorkSpaceTree2::ProjectHeadFileAutoSearch() {
    m_Ctrl.AutoSearchHeadFile();
    m_Ctrl.SaveProject(0);
    return 1;
}

// ------------------------------------------------------------------ files

KivItem* CWorkSpaceTree2::SelectedEntry() {
    // The row's absolute index is also its index in the model's flat list, where entry 0 is the
    // root. The result points into the model and is null for anything but a file row, so callers
    // test it.
    const QTreeWidgetItem* sel = SelectedItem();
    if (!sel || Level(sel) != 2) return nullptr;
    return m_Ctrl.GetKivGroup()->GetItem(GetSelAbsoult(sel));
}

int CWorkSpaceTree2::OpenFile() {
    QTreeWidgetItem* sel = SelectedItem();
    if (!sel) return 1;
    IProjectCtrlHost* host = GetProjectCtrlHost();
    switch (Level(sel)) {
    case 1:
        // Opening a group means adding files to it.
        AddFile(-1);
        break;
    case 2: {
        const KivItem* e = SelectedEntry();
        if (!e) break;
        // The path is copied out before anything else runs, because RemoveFile can take away the
        // entry it came from.
        const std::string path(e->szPath, strnlen(e->szPath, sizeof e->szPath));
        if (IsPathFileExists(path.c_str()) && !IsPathDirectory(path.c_str())) {
            if (host) host->OpenDocumentFile(path.c_str());
        } else if (kiv::Interaction().MessageBox(this, kiv::InsertArgument(kMissingFileQuestion, path),
                                                 kQuestionCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            // Reached when the file is missing or the path is a directory, and only after the user
            // agrees. It passes flag 0, while the menu and the Delete key pass 1.
            RemoveFile(0);
        }
        break;
    }
    case 3: {
        // The tools write listing names in their own case ("MAIN.LST").
        const std::string folder = m_Ctrl.GetProjectDebugPath();
        const std::string name = ItemText(sel);
        const auto found = kiv::FindFileIgnoringCase(folder, name);
        // If no name matches, the plain combination is used, so the host still receives a path.
        const std::string path = found ? *found : kiv::misc::CombinePath(folder, name);
        if (host) host->OpenDocumentFile(path.c_str());
        break;
    }
    default:
        break;
    }
    return 1;
}

int CWorkSpaceTree2::RemoveFile(int flag) {
    const QTreeWidgetItem* sel = SelectedItem();
    if (!sel || Level(sel) != 2) return 1;
    // The controller goes first, while the row still gives the group and position. If it refuses,
    // 0 is returned and the row stays.
    if (!m_Ctrl.RemoveFile(static_cast<int>(GetParentData(sel)), GetTreeItem(sel), flag)) return 0;
    RefreshProjectView(7, -1);
    return 1;
}

bool CWorkSpaceTree2::CanMove(int step) const {
    const QTreeWidgetItem* sel = SelectedItem();
    if (!sel || Level(sel) != 2 || !sel->parent()) return false;
    const int at = sel->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(sel)) + step;
    return at >= 0 && at < sel->parent()->childCount();
}

void CWorkSpaceTree2::MoveSelected(int step) {
    if (!CanMove(step)) return;
    const int position = GetTreeItem(SelectedItem());
    // The target is the row after which the file is placed. From position 3, down gives 4 and up
    // gives 1, since the file lands behind row 1; from position 1, up gives -1, ahead of the first
    // row.
    ExchangeFile(position, step < 0 ? position - 2 : position + 1, GetParentData(SelectedItem()));
}

int CWorkSpaceTree2::ExchangeFile(int from, int to, unsigned groupData) {
    // Model and tree make the same move with the same numbers, so no rebuild is needed. Changing
    // only one of them would leave rows pointing at the wrong entries.
    m_Ctrl.ExchangeFile(static_cast<int>(groupData), from, to);
    MovTreeItem(from, to, groupData);
    m_Ctrl.SaveProject(0);
    return 1;
}

int CWorkSpaceTree2::TreeDragFile(WPARAM wParam, LPARAM lParam) {
    const int from = static_cast<int>(wParam), to = static_cast<int>(lParam);
    if (from == -1 && (to == -1 || to == 0)) return 1; // start and end of a drag
    if (!m_Ctrl.ExchangeFileIgnoreGroup(from, to)) return 0;
    // Finds where the file landed. Dragged from 2 to 5 it leaves a gap above the target, so it
    // ends at 5 + 1 - 1 = 5; dragged from 5 to 2 it ends at 2 + 1 = 3.
    RefreshProjectView(8, to + 1 - (from < to ? 1 : 0));
    return 1;
}

void CWorkSpaceTree2::ToggleExclude() {
    KivItem* e = SelectedEntry();
    if (!e) return;
    const unsigned group = GetSelItemData() & 0x0F;
    if (group != 1 && group != 3) return;
    e->bExcludeBuild = !e->bExcludeBuild;
    e->bModified = 1;
    RefreshTree(m_Ctrl.GetKivGroup(), 1);
}

// ------------------------------------------------------------------ refresh

void CWorkSpaceTree2::RefreshProjectView(int kind, int itemData) {
    QTreeWidgetItem* groupItem = nullptr;
    if (itemData != -1 && Root()) groupItem = Root()->child((itemData & 0x0F) - 1);
    CKivGroup* model = m_Ctrl.GetKivGroup();
    switch (kind) {
    case 1:
    case 2:
        RefreshTree(model, 1);
        ExpandGroups();
        RefreshProjectManager();
        break;
    case 3:
        clear();
        RefreshProjectManager();
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        if (kind == 7) {
            // Only the selected row is deleted, without a rebuild, so the selection must still be
            // the file that was just removed from the model.
            DeleteSelItem();
        } else {
            RefreshTree(model, 1);
            if (groupItem) groupItem->setExpanded(true);
        }
        ItemImageChange();
        m_Ctrl.RefreshProjectFilesChanged();
        break;
    case 8: {
        RefreshTree(model, 1);
        QTreeWidgetItem* item = Root();
        // Steps forward from the root, so 0 would select the root itself. The rows were rebuilt
        // just above, which makes item pointers from before the drag useless.
        for (int i = 0; i < itemData && item; ++i)
            item = GetNextItem(item, 2);
        Select(item);
        break;
    }
    case 9: {
        // The alias is copied into the root entry and, unless the project is closed, into the
        // manager's active entry before either tree is refreshed, so that both read the new text.
        // A null alias is stored as an empty string.
        if (KivItem* root = model->GetItem(0)) {
            const char* alias = m_Ctrl.GetProjectAlias();
            KivCopyText(root->szHeadPath, alias ? alias : "");
            if (m_Ctrl.GetProjectState() != CProjectCtrl::kStateClosed)
                if (KivItem* active = m_Manager.GetActiveItem())
                    KivCopyText(active->szHeadPath, alias ? alias : "");
        }
        RefreshTree(model, 1);
        RefreshProjectManager();
        break;
    }
    default:
        break;
    }
}

void CWorkSpaceTree2::RefreshProjectManager() {
    SendMessage(GetMainFrameWindow(), UM_REFRESH_DOCK_WINDOW, 0, 0);
}

// ------------------------------------------------------------------ menus and keys

QMenu* CWorkSpaceTree2::BuildMenu() {
    const QTreeWidgetItem* sel = SelectedItem();
    if (!sel) return nullptr;
    const unsigned data = ItemData(sel);
    UINT menu = 0;
    // The level picks the menu, and for groups the low bits refine it: group 1 can create a file,
    // group 2 can search for headers and the rest can only be opened. Level 3 items have no menu.
    switch (data >> 4) {
    case 0:
        menu = IDR_TREE_ROOT_MENU;
        break;
    case 1:
        menu = (data & 0x0F) == 1   ? IDR_TREE_SOURCE_GROUP_MENU
               : (data & 0x0F) == 2 ? IDR_TREE_HEADER_GROUP_MENU
                                    : IDR_TREE_GROUP_MENU;
        break;
    case 2:
        menu = IDR_TREE_FILE_MENU;
        break;
    default:
        return nullptr;
    }
    return PopupMenu(menu);
}

void CWorkSpaceTree2::keyPressEvent(QKeyEvent* event) {
    // While a popup is open the tree's own shortcuts are off, so Enter or Delete meant for the
    // menu does not also open or remove a file.
    if (m_bMenuLoop) {
        CWorkSpaceTreeBase::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenFile();
        return;
    case Qt::Key_Escape:
        CleanTerminate(1);
        return;
    case Qt::Key_F5:
        KeyF5RefreshWnd();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Only with Shift do the arrows move the file; without it they fall through to the base
        // class for normal navigation.
        if (shift) {
            MoveSelected(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        break;
    case Qt::Key_Insert:
        if (AddFile(-1)) return;
        break;
    case Qt::Key_Delete:
        // RemoveFile also returns 1 when no file is selected, so the key reaches the base class
        // only when the controller refuses the removal.
        if (RemoveFile(1)) return;
        break;
    default:
        break;
    }
    CWorkSpaceTreeBase::keyPressEvent(event);
}

void CWorkSpaceTree2::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = RclickSelected(pos);
    if (!item) return;
    if (Level(item) == 0) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    // The icon of a source or library file takes it out of the build or back.
    const QRect rect = visualItemRect(item);
    // The icon zone is four pixels wider than the icon. With the row starting at 40 and an icon 16
    // wide, x from 40 to 59 counts as the icon.
    const bool onIcon = pos.x() >= rect.left() && pos.x() < rect.left() + iconSize().width() + 4;
    if (onIcon) {
        const unsigned group = ItemData(item) & 0x0F;
        if (Level(item) == 2 && (group == 1 || group == 3)) ToggleExclude();
        // A double click on an icon ends here for each kind of item, so it never opens the file,
        // even where there is nothing to toggle.
        return;
    }
    OpenFile();
}
