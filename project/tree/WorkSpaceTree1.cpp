/*
 * Shows the list of known projects as a tree and turns menu choices, keys and double clicks into
 * actions on the selected one. The constructor binds each command to a handler and an enable rule;
 * Create then registers the window and fills the tree from the global manager list. The tree is
 * only a view: entry 0 of that list is the root, so the project handlers reject an index below 1.
 * Opening and closing are sent to the main frame as messages, while removal edits the list here
 * and saves it.
 */
#include "project/tree/WorkSpaceTree1.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cstring>
#include <mutex>
#include <string>

#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "platform/ui/MenuTable.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectCtrl.h"
#include "project/ProjectCtrlHost.h"
#include "project/tree/WorkSpaceTree2.h"
#include "project/tree/WorkspaceGlobals.h"
#include "shared/HostHelpers.h"

namespace {

// The first number of an entry is its depth, so the three depth 2 entries must come straight after
// modes to land in its submenu. The once flag keeps a second tree from registering the menus
// again.
void RegisterManagerMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        using kiv::ui::MenuEntry;
        const MenuEntry top{0, 0, "popup"};
        const MenuEntry sep{1, 0, nullptr};
        const MenuEntry activate{1, ID_MANAGER_ACTIVATE, "\xbc\xa4\xbb\xee(&A)\tEnter"};
        const MenuEntry close{1, ID_MANAGER_CLOSE, "\xb9\xd8\xb1\xd5(&C)"};
        const MenuEntry remove{1, ID_MANAGER_REMOVE, "\xd2\xc6\xb3\xfd(&R)\tDelete"};
        const MenuEntry exportProject{1, ID_MANAGER_EXPORT, "\xb5\xbc\xb3\xf6\xcf\xee\xc4\xbf..."};
        const MenuEntry property{1, ID_MANAGER_PROPERTY, "\xca\xf4\xd0\xd4(&P)..."};
        const MenuEntry modes{1, 0, "\xcf\xd4\xca\xbe\xc4\xa3\xca\xbd"};
        const MenuEntry name{2, ID_MANAGER_SHOW_NAME, "\xcf\xee\xc4\xbf\xc3\xfb\xb3\xc6"};
        const MenuEntry alias{2, ID_MANAGER_SHOW_ALIAS, "\xcf\xee\xc4\xbf\xb1\xf0\xc3\xfb"};
        const MenuEntry both{2, ID_MANAGER_SHOW_BOTH,
                             "\xcf\xee\xc4\xbf\xc3\xfb\xb3\xc6\xba\xcd\xb1\xf0\xc3\xfb"};
        kiv::ui::RegisterMenuResource(
            IDR_MANAGER_PROJECT_MENU,
            {top, activate, close, sep, remove, sep, exportProject, sep, property, modes, name, alias, both});
        kiv::ui::RegisterMenuResource(IDR_MANAGER_MENU, {top, activate, close, sep, remove, sep,
                                                         exportProject, modes, name, alias, both});
    });
}

} // namespace

CWorkSpaceTree1::CWorkSpaceTree1(QWidget* parent) : CWorkSpaceTreeBase(parent) {
    setObjectName(QStringLiteral("CWorkSpaceTree1"));
    RegisterManagerMenus();
    OnCommand(ID_MANAGER_ACTIVATE, [this](UINT) { DoProjectActive(-1); });
    // For a listed project, this rule and the one for closing are opposites: the selected project
    // that is active and open can only be closed, any other can only be activated.
    OnUpdateCommand(ID_MANAGER_ACTIVATE, [this](kiv::ui::CmdUI& ui) {
        ui.Enable(SelectionIsProject() && !(IsSelectActive() && IsFirstActive()));
    });
    OnCommand(ID_MANAGER_CLOSE,
              [](UINT) { SendMessage(GetMainFrameWindow(), WM_COMMAND, ID_PROJECT_CLOSE, 0); });
    OnUpdateCommand(ID_MANAGER_CLOSE, [this](kiv::ui::CmdUI& ui) {
        ui.Enable(SelectionIsProject() && IsSelectActive() && IsFirstActive());
    });
    OnCommand(ID_MANAGER_REMOVE, [this](UINT) { DoProjectRemove(-1); });
    OnUpdateCommand(ID_MANAGER_REMOVE, [this](kiv::ui::CmdUI& ui) { ui.Enable(SelectionIsProject()); });
    OnCommand(ID_MANAGER_EXPORT, [this](UINT) { DoProjectOutPut(-1); });
    OnUpdateCommand(ID_MANAGER_EXPORT, [this](kiv::ui::CmdUI& ui) { ui.Enable(SelectionIsProject()); });
    OnCommand(ID_MANAGER_PROPERTY, [this](UINT) { DoProjectProperty(-1); });
    OnUpdateCommand(ID_MANAGER_PROPERTY, [this](kiv::ui::CmdUI& ui) { ui.Enable(SelectionIsProject()); });
    // The mode is the distance from the first id, so the ids must stay consecutive and in menu
    // order: name gives 0, alias 1, both 2.
    OnCommandRange(ID_MANAGER_SHOW_NAME, ID_MANAGER_SHOW_BOTH,
                   [this](UINT id) { SetDisplayMode(static_cast<int>(id - ID_MANAGER_SHOW_NAME)); });
    OnUpdateCommandRange(ID_MANAGER_SHOW_NAME, ID_MANAGER_SHOW_BOTH, [](kiv::ui::CmdUI& ui) {
        ui.SetCheck(PaneDisplayMode() == static_cast<int>(ui.id - ID_MANAGER_SHOW_NAME));
    });
}

CWorkSpaceTree1::~CWorkSpaceTree1() {
    m_Bus.Unregister();
}

// Returns 0 with the tree left unfilled when registration fails.
BOOL CWorkSpaceTree1::Create(QWidget* parent) {
    if (!RegisterWindow(parent)) return 0;
    InitManager();
    return 1;
}

LRESULT CWorkSpaceTree1::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_OPTIONS_CHANGED:
    case UM_REFRESH_DOCK_WINDOW:
        RefreshDcokWindow();
        return 0;
    case WM_COMMAND:
        // The main frame gets the command first; this tree's own handlers run once that call has
        // returned.
        SendMessage(GetMainFrameWindow(), WM_COMMAND, wParam, lParam);
        OnCmdMsg(static_cast<UINT>(wParam));
        return 0;
    default:
        return 0;
    }
}

void CWorkSpaceTree1::InitManager() {
    InitTreeParameter(0, 1, 4);
    RefreshManager();
}

void CWorkSpaceTree1::RefreshManager() {
    CManagerCtrl* list = GetGlobalManagerCtrl();
    if (!list) return;
    // Index 0 is the root, so only an index above 0 can name an active project.
    KivItem* active = list->GetActiveIndex() > 0 ? list->GetActiveItem() : nullptr;
    // The active image is lent to the entry just for the load. It is put back to 1 afterwards, so
    // the list does not keep the mark once the project is closed or another becomes active.
    if (active && IsFirstActive()) active->nImage = kImageActive;
    LoadDataWorkspace1(list->GetKivGroup());
    if (active) active->nImage = 1;
    setIndentation(12);
}

void CWorkSpaceTree1::RefreshDcokWindow() {
    if (!CustomGetGlobalData()) return;
    RefreshManager();
}

// Without the selection test, the -1 that GetSelAbsoult gives for no selection would match an
// active index of -1.
int CWorkSpaceTree1::IsSelectActive() const {
    const CManagerCtrl* list = GetGlobalManagerCtrl();
    return list && SelectedItem() && GetSelAbsoult() == list->GetActiveIndex();
}

// Tells whether a project is open at all, whatever is selected; callers pair it with
// IsSelectActive to mean the selected one.
int CWorkSpaceTree1::IsFirstActive() const {
    const CProjectCtrl* ctrl = GetGlobalProjectCtrl();
    return ctrl && ctrl->GetProjectState() == CProjectCtrl::kStateOpen;
}

void CWorkSpaceTree1::DoProjectActive(int index) {
    CManagerCtrl* list = GetGlobalManagerCtrl();
    index = IndexOf(index);
    // The root is no project: opening its text could only fail.
    if (!list || index < 1) return;
    const KivItem* entry = list->GetItem(index);
    if (!entry) return;
    // The path field may fill its array without a terminating zero, so the length is bounded by
    // the array size. The copy also stays valid during the send, even if the list changes
    // meanwhile.
    const std::string path(entry->szPath, strnlen(entry->szPath, sizeof entry->szPath));
    SendMessage(GetMainFrameWindow(), UM_OPEN_PROJECT, reinterpret_cast<WPARAM>(path.c_str()), 0);
}

void CWorkSpaceTree1::DoProjectRemove(int index) {
    CManagerCtrl* list = GetGlobalManagerCtrl();
    index = IndexOf(index);
    if (!list || index < 1 || !list->GetItem(index)) return;
    // An open project is closed while its entry and tree item still exist. The index was resolved
    // earlier, so deleting the item does not disturb it, and saving comes last so that the stored
    // list lacks the entry.
    if (IsSelectActive() && IsFirstActive())
        SendMessage(GetMainFrameWindow(), WM_COMMAND, ID_PROJECT_CLOSE, 0);
    DeleteSelItem();
    list->RemoveItem(index);
    list->SaveData();
}

void CWorkSpaceTree1::DoProjectOutPut(int index) {
    CManagerCtrl* list = GetGlobalManagerCtrl();
    CProjectCtrl* ctrl = GetGlobalProjectCtrl();
    index = IndexOf(index);
    if (!list || !ctrl || index < 1) return;
    if (const KivItem* entry = list->GetItem(index)) {
        const std::string path(entry->szPath, strnlen(entry->szPath, sizeof entry->szPath));
        ctrl->OutputProject(path.c_str());
    }
}

void CWorkSpaceTree1::DoProjectProperty(int index) {
    CManagerCtrl* list = GetGlobalManagerCtrl();
    index = IndexOf(index);
    if (!list || index < 1 || !list->GetItem(index)) return;
    if (IProjectCtrlHost* host = GetProjectCtrlHost()) host->RunPropertyDialog(GetHwnd(), 0x11, index);
}

// The mode goes into the shared option block, not into this object. Without that block nothing is
// stored, but the message is still sent.
void CWorkSpaceTree1::SetDisplayMode(int mode) {
    if (GLOBALDATA* g = CustomGetGlobalData(); g && g->pWindowOption)
        g->pWindowOption->View_Scaffold_DisplayModel = mode;
    SendMessage(GetMainFrameWindow(), UM_OPTIONS_CHANGED, 0, 0);
}

QMenu* CWorkSpaceTree1::BuildMenu() {
    const QTreeWidgetItem* sel = SelectedItem();
    // The root and an empty selection both get the shorter menu, which has no property entry.
    const UINT menu = sel && Level(sel) != 0 ? IDR_MANAGER_PROJECT_MENU : IDR_MANAGER_MENU;
    return PopupMenu(menu);
}

void CWorkSpaceTree1::keyPressEvent(QKeyEvent* event) {
    // While m_bMenuLoop is set, these shortcuts are off and the keys go to the base class.
    if (!m_bMenuLoop) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            DoProjectActive(-1);
            return;
        case Qt::Key_Escape:
            CleanTerminate(1);
            return;
        case Qt::Key_Delete:
            DoProjectRemove(-1);
            return;
        case Qt::Key_F5:
            KeyF5RefreshWnd();
            return;
        default:
            break;
        }
    }
    CWorkSpaceTreeBase::keyPressEvent(event);
}

void CWorkSpaceTree1::mouseDoubleClickEvent(QMouseEvent* event) {
    // Selecting by position first means a double click on empty space clears the selection; the
    // data is then -1, not 0x11 (level 1, group 1), and nothing opens. The base handler is not
    // called, so its default double click action does not run.
    RclickSelected(event->position().toPoint());
    if (GetSelItemData() == 0x11) DoProjectActive(-1);
    event->accept();
}
