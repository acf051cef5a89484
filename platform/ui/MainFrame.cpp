/*
 * Builds the main window and carries commands from menus, toolbars and WM_COMMAND messages to
 * whichever target handles them. Menu items and buttons made from tables are entered in actions_
 * under their command id, and triggering one calls ExecuteCommand with that id. UpdateCommandUI
 * walks the same map and asks the same chain of targets for the state of each action. Whoever
 * deletes an action must therefore take it out of actions_ first. Panes are kept by id, status
 * panes by position, and the layout is saved to and restored from the registry store.
 */
#include "platform/ui/MainFrame.h"

#include "abi/CommandIds.h"
#include "platform/core/Registry.h"
#include "platform/ui/Images.h"
#include "platform/ui/QtText.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace kiv::ui {

namespace {

// A modal window the user was in gives the keys back when it closes: to the
// modal window under it, else to its owner, as the system activates the
// owner of a closed dialog. Where nothing does that for us (no window
// manager), no window would be active and the next key would go nowhere.
class ModalReturn : public QObject {
  public:
    // Filters the whole application's events, since the dialogs to watch are windows of their own
    // and not known in advance.
    explicit ModalReturn(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        auto* closed = static_cast<QWidget*>(watched);
        if (!closed->isWindow() || !closed->isModal()) return false;
        // The closed window may delete itself before the timer fires, and its owner may go too, so
        // both are held by pointers that turn null. The owner is read now, while the closed window
        // can still be asked for it.
        QPointer<QWidget> gone = closed;
        QPointer<QWidget> owner = closed->parentWidget() ? closed->parentWidget()->window() : nullptr;
        // Waits for the next turn of the event loop: during the hide event the closing window may
        // still count as active or modal, and the window manager has had no chance to choose a
        // successor.
        QTimer::singleShot(0, this, [gone, owner] {
            QWidget* active = QApplication::activeWindow();
            if (active && active != gone && active->isVisible()) return; // taken care of
            QWidget* next = QApplication::activeModalWidget();
            if (!next) next = owner;
            // Asked of the window itself: while the closed one still counts as
            // the focus window, its owner counts as active and would not ask.
            if (next && next->isVisible() && next->windowHandle()) next->windowHandle()->requestActivate();
        });
        return false;
    }
};

} // namespace

MainFrame::MainFrame(QWidget* parent) : QMainWindow(parent) {
    area_ = new DocumentArea(this);
    setCentralWidget(area_);
    setDockNestingEnabled(true);
    // The handler captures this, so the handle must not outlive the frame's members; the
    // destructor sees to that.
    window_.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    new ModalReturn(this);

    // The standard commands every main window offers: closing the active
    // document (asking to save it first), cascading and tiling the document
    // windows, and leaving the program through the window's own close path.
    OnCommand(ID_FILE_CLOSE, [this](UINT) {
        View* view = area_->ActiveView();
        Document* doc = view ? view->GetDocument() : nullptr;
        // A false answer from SaveModified leaves the document open.
        if (doc && doc->SaveModified()) doc->OnCloseDocument();
    });
    OnUpdateCommand(ID_FILE_CLOSE, [this](CmdUI& ui) { ui.Enable(area_->ActiveView() != nullptr); });
    OnCommand(ID_WINDOW_CASCADE, [this](UINT) { area_->cascadeSubWindows(); });
    OnCommand(ID_WINDOW_TILE, [this](UINT) { area_->tileSubWindows(); });
    // Arranging needs free-standing document windows, so both commands are disabled in tabbed mode
    // and while no document window exists.
    OnUpdateCommandRange(ID_WINDOW_CASCADE, ID_WINDOW_TILE, [this](CmdUI& ui) {
        ui.Enable(area_->viewMode() == QMdiArea::SubWindowView && !area_->subWindowList().isEmpty());
    });
    OnCommand(ID_APP_EXIT, [this](UINT) { close(); });
}

MainFrame::~MainFrame() {
    // Done before the members are destroyed: window_ would otherwise unregister itself after
    // actions_ and panes_ are gone, and a message arriving in between would run the handler on
    // them.
    window_.Unregister();
}

LRESULT MainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    // The command id is the low word of wParam; the high word is dropped, so 0x00018003 runs
    // command 0x8003. The answer is 1 when a target took the command.
    if (message == WM_COMMAND) return ExecuteCommand(UINT(wParam & 0xFFFF)) ? 1 : 0;
    return 0;
}

// Separators and other actions without an id are passed over. A menu item and a toolbar button may
// share an id, hence the multimap; the slot captures the id and looks for the target anew at each
// trigger.
void MainFrame::Connect(QAction* action) {
    const UINT id = CommandOf(action);
    if (!id) return;
    actions_.emplace(id, action);
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
}

void MainFrame::SetMenuTable(const MenuEntry* entries, size_t count) {
    menuBar()->clear();
    // Forgets the actions that belong to menus; toolbar buttons have the bar as parent and stay
    // connected.
    for (auto it = actions_.begin(); it != actions_.end();)
        it = qobject_cast<QMenu*>(it->second->parent()) ? actions_.erase(it) : std::next(it);
    FillMenuBar(menuBar(), entries, count);
    std::function<void(QMenu*)> connectAll = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                connectAll(a->menu());
            else
                Connect(a);
        }
    };
    // Menus update through the whole command route just before they open.
    for (QAction* top : menuBar()->actions())
        if (QMenu* m = top->menu()) {
            // Only the top-level menus need the signal, because one update covers all of actions_,
            // including the items of nested submenus.
            connectAll(m);
            connect(m, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
        }
}

QToolBar* MainFrame::AddToolBarTable(const QString& objectName, const QString& caption, int stripId,
                                     int imageWidth, const ToolEntry* entries, size_t count) {
    QToolBar* bar = addToolBar(caption);
    // Qt's saveState and restoreState recognise a toolbar by its object name, so it must be unique
    // and stay the same between sessions.
    bar->setObjectName(objectName);
    FillToolBarTable(bar, stripId, imageWidth, entries, count);
    return bar;
}

void MainFrame::FillToolBarTable(QToolBar* bar, int stripId, int imageWidth, const ToolEntry* entries,
                                 size_t count) {
    std::vector<QAction*> made;
    // The old buttons leave actions_ before they are deleted, so that neither an update nor
    // ActionFor meets a deleted action.
    for (auto it = actions_.begin(); it != actions_.end();)
        if (it->second->parent() == bar) {
            made.push_back(it->second);
            it = actions_.erase(it);
        } else {
            ++it;
        }
    bar->clear();
    for (QAction* a : made)
        delete a;
    const QList<QPixmap> images = ImageStrip(stripId, imageWidth);
    for (size_t i = 0; i < count; ++i) {
        const ToolEntry& e = entries[i];
        if (!e.id) {
            bar->addSeparator();
            continue;
        }
        QAction* a = bar->addAction(e.tip ? FromGbk(e.tip) : QString());
        // An index outside the strip, such as -1, or a missing strip leaves the button without an
        // icon, showing its tip as text.
        if (e.image >= 0 && e.image < images.size()) a->setIcon(QIcon(images[e.image]));
        // Must be set before Connect, which reads the id back through CommandOf and ignores an
        // action without one.
        a->setProperty("command", e.id);
        Connect(a);
    }
}

QAction* MainFrame::ActionFor(UINT id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void MainFrame::SetStatusPanes(const StatusPaneInfo* panes, size_t count) {
    for (QLabel* l : statusPanes_)
        delete l;
    statusPanes_.clear();
    for (size_t i = 0; i < count; ++i) {
        auto* label = new QLabel(panes[i].text ? FromGbk(panes[i].text) : QString(), statusBar());
        label->setObjectName(QStringLiteral("StatusPane_%1").arg(panes[i].id));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (panes[i].width > 0) label->setFixedWidth(panes[i].width);
        // A pane with a width keeps it (stretch 0); one with width 0 shares the remaining room
        // (stretch 1). The id goes into the object name alone: SetPaneText and PaneText count by
        // position.
        statusBar()->addPermanentWidget(label, panes[i].width > 0 ? 0 : 1);
        statusPanes_.push_back(label);
    }
}

void MainFrame::SetPaneText(int index, const std::string& gbk) {
    if (index >= 0 && size_t(index) < statusPanes_.size()) statusPanes_[size_t(index)]->setText(FromGbk(gbk));
}

QString MainFrame::PaneText(int index) const {
    return index >= 0 && size_t(index) < statusPanes_.size() ? statusPanes_[size_t(index)]->text()
                                                             : QString();
}

Pane* MainFrame::AddPane(Pane* pane, Qt::DockWidgetArea where) {
    pane->setParent(this);
    addDockWidget(where, pane);
    // A later pane with the same id takes over the entry, and FocusedPaneTarget then no longer
    // accepts the earlier one.
    panes_[pane->PaneId()] = pane;
    return pane;
}

Pane* MainFrame::FindPane(int id) const {
    auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : it->second;
}

CommandTarget* MainFrame::FocusedPaneTarget() const {
    // The window's own focus child counts while another program is active.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) focus = focusWidget();
    // Climbs from the focused widget to the nearest enclosing pane. That pane counts if it is the
    // one registered under its id; the cast gives null if it takes no commands.
    for (QWidget* w = focus; w && w != this; w = w->parentWidget())
        if (auto* pane = qobject_cast<Pane*>(w)) {
            auto it = panes_.find(pane->PaneId());
            return it != panes_.end() && it->second == pane ? dynamic_cast<CommandTarget*>(pane) : nullptr;
        }
    return nullptr;
}

bool MainFrame::ExecuteCommand(UINT id) {
    View* view = area_->ActiveView();
    auto* viewTarget = dynamic_cast<CommandTarget*>(view);
    auto* docTarget = view ? dynamic_cast<CommandTarget*>(view->GetDocument()) : nullptr;
    // The route runs from the most specific target to the most general, and entries may be null.
    // Keep it the same as in UpdateCommandUI, or an item could be enabled by a target that is not
    // asked to run it.
    return RouteCommand(
        {FocusedPaneTarget(), viewTarget, docTarget, static_cast<CommandMap*>(this), appTarget_}, id);
}

void MainFrame::UpdateCommandUI(bool toolbarsOnly) {
    View* view = area_->ActiveView();
    auto* viewTarget = dynamic_cast<CommandTarget*>(view);
    auto* docTarget = view ? dynamic_cast<CommandTarget*>(view->GetDocument()) : nullptr;
    CommandTarget* paneTarget = FocusedPaneTarget();
    // The update handlers run while actions_ is being walked, so they must not rebuild a menu or
    // toolbar.
    for (auto& [id, action] : actions_) {
        if (toolbarsOnly && !qobject_cast<QToolBar*>(action->parent())) continue;
        const CmdUI ui =
            RouteUpdate({paneTarget, viewTarget, docTarget, static_cast<CommandMap*>(this), appTarget_}, id);
        action->setEnabled(ui.enabled);
        // An unset check or text means the handler had nothing to say about it, and the action
        // keeps what it has. The action is made checkable first, since a check shows on checkable
        // actions alone.
        if (ui.checked) {
            action->setCheckable(true);
            action->setChecked(*ui.checked);
        }
        if (ui.text) action->setText(FromGbk(*ui.text));
    }
}

bool MainFrame::SaveWorkspace(Registry& registry, const std::string& key) const {
    const QByteArray state = saveState(kWorkspaceVersion);
    const QByteArray geometry = saveGeometry();
    // One rewrite: the state and the geometry never come from two sessions.
    return registry.SetBinaries(key,
                                {{"WindowState", state.toStdString()}, {"Geometry", geometry.toStdString()}});
}

bool MainFrame::LoadWorkspace(const Registry& registry, const std::string& key) {
    // Without a stored state nothing is changed, while a missing geometry is tolerated. The
    // geometry goes first so that docks and toolbars are laid out in a window of the right size;
    // restoreState refuses a state saved under another version number.
    const auto state = registry.GetBinary(key, "WindowState");
    if (!state) return false;
    if (const auto geometry = registry.GetBinary(key, "Geometry"))
        restoreGeometry(QByteArray(geometry->data(), qsizetype(geometry->size())));
    return restoreState(QByteArray(state->data(), qsizetype(state->size())), kWorkspaceVersion);
}

} // namespace kiv::ui
