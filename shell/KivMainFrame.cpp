/*
 * Runs the debugger's main window: it builds menus, toolbars, status panes and docked panes, and
 * turns window messages into calls on the plug-in host, the project tree or the views. Create has
 * to run first; StartDebugSession then loads the driver and starts the poll timer. Each poll reads
 * the driver's state into the host's shared block, and UpdateStatusDisplay copies it to the bars,
 * writing a widget only when its text or picture has changed. The block may be absent, so code
 * here tests IsAllocated before reading it. Closing asks its questions first, then stops the
 * timers and unloads the driver.
 */
#include "shell/KivMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <cstring>

#include "abi/CommandIds.h"
#include "abi/DriverExports.h"
#include "abi/EnvironmentExports.h"
#include "abi/Messages.h"
#include "outside/reg/DockBarReg.h"
#include "platform/core/Gbk.h"
#include "platform/ui/Images.h"
#include "platform/ui/Pane.h"
#include "platform/ui/QtText.h"
#include "platform/core/UserInteraction.h"
#include "project/FindEngine.h"
#include "shell/CheckFileThread.h"
#include "shell/InfoWindows.h"
#include "shell/MainMenu.h"
#include "shell/PaneTable.h"
#include "shell/PluginHost.h"
#include "shell/ShellTexts.h"
#include "shell/ShellTiming.h"
#include "shell/StatusDisplay.h"

using kiv::ui::FromGbk;
using kiv::ui::ToGbk;

namespace {

constexpr int kEsc = 27;
// Marks the actions BuildDynamicEntries makes. The next opening of the menu removes the marked
// ones and leaves the fixed entries and the placeholders in place.
constexpr const char* kDynamic = "dynamicEntry";
constexpr const char* kCommand = "command";
// These limits also bound the command ids, since an entry's id is the first id of its group plus
// its index: 18 memory entries use ID_VIEW_MEMORY_ITEM_FIRST up to that id plus 17. Raising a
// limit needs as many free ids behind the first one.
constexpr std::size_t kMaxMemoryEntries = 18;
constexpr std::size_t kMaxDisasmEntries = 8;
constexpr std::size_t kMaxStatusEntries = 6;
constexpr std::size_t kMaxRecentEntries = 5;

// Reads a fixed-size text field that may be full to its last byte with no closing zero: "ABCD" in
// a char[4] gives four characters. The view points into the record itself, so it must be used
// before the record is read again or freed.
template <std::size_t N> std::string_view FieldView(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}
// An owned copy of the field, for texts that are kept or converted after the record may have
// changed, such as the captions LayoutStatusBar remembers.
template <std::size_t N> std::string Field(const char (&field)[N]) {
    return std::string(FieldView(field));
}

// A string of static life, because ShowCaretStatus hands out a view of it; a temporary would leave
// that view dangling.
const std::string kUnknownCaret = "Ln ??,Col ??";
// A status pane's margins and the gap between its icon and text.
constexpr int kPaneChrome = 6;

} // namespace

// The pictures live in a static library: register them explicitly.
static void InitShellResources() {
    // The macro declares the resource's start function itself and cannot be used inside a
    // namespace, so this small function stands at file scope and the constructor calls it.
    Q_INIT_RESOURCE(Shell);
}

CMainFrame::CMainFrame(CPluginHost& host, QWidget* parent) : kiv::ui::MainFrame(parent), host_(host) {
    InitShellResources();
    setAcceptDrops(true);
    setObjectName(QStringLiteral("CMainFrame"));
    // A timer's place in the array is its id, and that id is what OnTimer receives. The poll timer
    // repeats by itself; the other three fire once and are armed again by OnTimer after their
    // work, so a slow handler never finds its next tick waiting. The index is captured by value,
    // as the loop variable is gone when a timer fires.
    for (int i = 0; i < 4; ++i) {
        timers_[size_t(i)] = new QTimer(this);
        timers_[size_t(i)]->setSingleShot(i != kPollTimer);
        connect(timers_[size_t(i)], &QTimer::timeout, this, [this, i] { OnTimer(i); });
    }
    // The status poll repeats on its own rather than being armed anew after
    // each poll: a tick then costs no timer registration.
    timers_[kPollTimer]->setTimerType(Qt::PreciseTimer);
}

// The timers are children of the frame and are deleted by the base class, after this class's own
// members are gone. Stopping them here keeps a tick from reaching OnTimer in between.
CMainFrame::~CMainFrame() {
    for (QTimer* t : timers_)
        t->stop();
}

// ---------------------------------------------------------------- creation

bool CMainFrame::Create() {
    std::size_t count = 0;
    const kiv::ui::MenuEntry* menu = MainMenuEntries(count);
    SetMenuTable(menu, count);
    std::size_t barMenuCount = 0;
    const kiv::ui::MenuEntry* barMenu = ToolbarMenuEntries(barMenuCount);
    // CreateToolBars passes the same number, 107, to TrackPopupMenu when a toolbar is
    // right-clicked, so the two must change together.
    kiv::ui::RegisterMenuResource(107, std::vector<kiv::ui::MenuEntry>(barMenu, barMenu + barMenuCount));
    // SetMenuTable must have filled the menu bar by now, since the loop connects the menus that
    // exist at this moment. Building the variable entries on each opening lets them follow the
    // driver's descriptor tables and the recent files without anyone having to announce a change.
    for (QAction* top : menuBar()->actions())
        if (QMenu* m = top->menu())
            connect(m, &QMenu::aboutToShow, this, [this, m] { BuildDynamicEntries(m); });
    ApplySheetModel();
    CreateToolBars();
    CreateStatusBar();
    RegisterCommands();
    CreateDockingPanes();
    // Both windows are made together and stay for the frame's life, so one test covers the pair
    // and a second call of Create makes no second set.
    if (!valueWindow_) {
        valueWindow_ = new CValueScratchpad(this, GetSafeHwnd());
        statusWindow_ = new CStatusScratchpad(this, GetSafeHwnd());
        valueWindow_->hide();
        statusWindow_->hide();
    }
    return statusBar() != nullptr;
}

void CMainFrame::CreateToolBars() {
    bool first = true;
    for (const ToolbarInfo& info : Toolbars()) {
        const QString title = FromGbk(ShellText(info.titleString));
        QToolBar* bar = nullptr;
        // Each toolbar docks on a row of its own, so one that is shown later
        // shows all its buttons instead of squeezing into the standard bar's row.
        if (!first) addToolBarBreak(Qt::TopToolBarArea);
        first = false;
        if (info.buttons)
            bar = AddToolBarTable(QString::fromLatin1(info.objectName), title, info.id, info.imageWidth,
                                  info.buttons, info.count);
        else {
            bar = addToolBar(title);
            bar->setObjectName(QString::fromLatin1(info.objectName));
        }
        // Must be set before ResetToolBar, which finds the bar again through this property;
        // without it the find box and the time and PC boxes would not be added.
        bar->setProperty("toolbarId", info.id);
        ResetToolBar(info.id);
        bar->setVisible(info.visible);
        // Replaces the toolbar's own context menu by a signal, so that the registered menu opens
        // instead and its commands come to this frame.
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QToolBar::customContextMenuRequested, this, [this, bar](const QPoint& p) {
            kiv::ui::TrackPopupMenu(107, 0, bar->mapToGlobal(p), this, this);
        });
    }
}

// Searches all descendants by their id property, which also finds a bar the user has floated, as
// it stays a child of the frame. A toolbar without the property reads as 0, so 0 must not be used
// as a toolbar id.
QToolBar* CMainFrame::ToolBarById(int id) const {
    for (QToolBar* bar : findChildren<QToolBar*>())
        if (bar->property("toolbarId").toInt() == id) return bar;
    return nullptr;
}

// Adds the boxes that the button tables cannot describe. Each Rebuild function returns at once
// while its box pointer is set, so whoever empties a bar must clear those pointers before calling
// this, as the customize window's reset button does.
void CMainFrame::ResetToolBar(int id) {
    QToolBar* bar = ToolBarById(id);
    if (!bar) return;
    if (id == 100) RebuildFindBox(bar);
    if (id == 105) RebuildTimeBar(bar);
    if (id == 217) RebuildPcBar(bar);
}

void CMainFrame::RebuildFindBox(QToolBar* bar) {
    if (findCombo_) return;
    findCombo_ = new QComboBox(bar);
    findCombo_->setObjectName(QStringLiteral("FindCombo_32087"));
    // The line edit exists only in an editable combo box, so this comes before the connection to
    // returnPressed below.
    findCombo_->setEditable(true);
    findCombo_->setMinimumContentsLength(16);
    // Enter must not add the typed text by itself: the list is a copy of the stored search texts,
    // and the UM_TOOLBAR_FIND_COMBO handler adds a new one to both the store and the box.
    findCombo_->setInsertPolicy(QComboBox::NoInsert);
    bar->addWidget(findCombo_);
    // Enter takes the same road as a message sent from elsewhere with wParam 0, so storing,
    // selecting and searching are written once, in WindowProc.
    connect(findCombo_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { WindowProc(UM_TOOLBAR_FIND_COMBO, 0, 0); });
    ReloadFindCombo();
}

namespace {
QLineEdit* ReadOnlyBox(QToolBar* bar, const char* name, int width) {
    auto* box = new QLineEdit(bar);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setFixedWidth(width);
    bar->addWidget(box);
    return box;
}
} // namespace

void CMainFrame::RebuildTimeBar(QToolBar* bar) {
    if (totalTimeBox_) return;
    auto label = [&](UINT id, unsigned text) {
        QAction* a = bar->addAction(FromGbk(ShellText(text)));
        a->setProperty(kCommand, id);
        connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    };
    label(ID_TIME_RESET_TOTAL, 42034);
    totalTimeBox_ = ReadOnlyBox(bar, "Box_32490", 100);
    // A new box is empty, so the remembered text is forgotten with it. Otherwise Take would find
    // an unchanged run time equal to the last one shown and the new box would stay blank until the
    // time changed.
    totalShown_ = {};
    label(ID_TIME_RESET_LAST, 42033);
    lastTimeBox_ = ReadOnlyBox(bar, "Box_32491", 100);
    lastShown_ = {};
}

void CMainFrame::RebuildPcBar(QToolBar* bar) {
    if (pcBox_) return;
    QAction* a = bar->addAction(FromGbk(ShellText(42032)));
    a->setProperty(kCommand, UINT(ID_PC_SET));
    connect(a, &QAction::triggered, this, [this] { ExecuteCommand(ID_PC_SET); });
    pcBox_ = ReadOnlyBox(bar, "Box_32488", 120);
    pcShown_ = {};
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar_59393"));
    // Panes 0 and 1 show the link and the target with an icon, 2 takes messages, 3 the caret
    // position, and 4 to 6 carry fixed texts. These widths hold until LayoutStatusBar first
    // computes others from the window's width and the driver's texts.
    const int widths[7] = {80, 80, 200, 100, 35, 35, 35};
    const unsigned texts[7] = {0, 0, 0, 0, 42029, 42030, 42031};
    for (int i = 0; i < 7; ++i) {
        StatusPane& p = status_[size_t(i)];
        p.box = new QWidget(bar);
        p.box->setObjectName(QStringLiteral("StatusPane_%1").arg(i));
        auto* row = new QHBoxLayout(p.box);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(2);
        if (i < 2) {
            p.icon = new QLabel(p.box);
            p.icon->setFixedSize(16, 16);
            row->addWidget(p.icon);
            // The labels inside do not take a double click, so Qt passes it up to the box, and one
            // filter there serves the icon, the text and the space between them.
            p.box->installEventFilter(this);
        }
        p.text = new QLabel(p.box);
        p.text->setFrameShape(QFrame::NoFrame);
        // The pane's width decides; a long text is cut at the pane's edge, never hidden.
        p.text->setMinimumWidth(0);
        p.text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (texts[i]) p.text->setText(FromGbk(ShellText(texts[i])));
        row->addWidget(p.text, 1);
        p.box->setFixedWidth(widths[i]);
        bar->addPermanentWidget(p.box, 0);
    }
    const QPixmap idle = kiv::ui::ResourceImage(452);
    if (!idle.isNull()) {
        status_[0].icon->setPixmap(idle);
        status_[1].icon->setPixmap(idle);
        shownIcon0_ = shownIcon1_ = 452;
    }
    // Grey stands for overwrite mode being off. ShowCaretStatus recolours this pane only when the
    // mode differs from overwriteShown_, so the colour set here has to agree with that member's
    // starting value.
    QPalette grey = status_[4].text->palette();
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
    status_[4].text->setPalette(grey);
}

// Gives null for a number outside 0 to 6. SetStatusPaneText relies on this check before it uses
// the same number as an index into statusShown_.
QLabel* CMainFrame::StatusPaneLabel(int pane) const {
    return pane >= 0 && pane < 7 ? status_[size_t(pane)].text : nullptr;
}

// Creates the docked panes in the order of their numbers and leaves them hidden. A number without
// a factory, or whose factory gives no pane, keeps an empty slot; the code that uses a pane goes
// through a null test for this reason.
void CMainFrame::CreateDockingPanes() {
    for (int n = 0; n < kPaneCount; ++n) {
        const PaneFactory* factory = FindPaneFactory(n);
        if (!factory) continue;
        PaneParts parts = (*factory)(n, this);
        if (!parts.pane) continue;
        const DockPaneInfo& info = kDockPaneInfo[n];
        // The handle of the view inside the pane, kept with the pane. PublishViewHandles and
        // SendToDisasmViews read it back from here.
        parts.pane->setProperty("viewHwnd", parts.view);
        AddPane(parts.pane, info.side);
        // The pane must already be docked by AddPane before it can be tabbed with another. The
        // partner must have a lower number, since panes are made in ascending order: with pane 3
        // attached to pane 5, slot 5 would still be empty and pane 3 would keep a place of its
        // own.
        if (info.attachTo >= 0 && panes_[size_t(info.attachTo)])
            tabifyDockWidget(panes_[size_t(info.attachTo)], parts.pane);
        parts.pane->hide();
        panes_[size_t(n)] = parts.pane;
    }
    PublishViewHandles();
}

void CMainFrame::PublishViewHandles() {
    if (!host_.IsAllocated()) return;
    _PaneTable& t = *host_.Block()->pPaneTable;
    for (int n = 0; n < kPaneCount; ++n) {
        const int word = kDockPaneInfo[n].paneTableWord;
        if (word < 0 || !panes_[size_t(n)]) continue;
        const HWND view = HWND(panes_[size_t(n)]->property("viewHwnd").toUInt());
        // Indexed by paneTableWord, so the order of this list is fixed by the numbers in
        // kDockPaneInfo: word 0 is the bookmark view, 5 and 6 the workspaces, 10 to 14 the five
        // watch views. Words 3 and 4 have no handle to fill here and are skipped, as is a word
        // past the end.
        HWND* words[] = {&t.hBookMarkWnd, &t.hBreakPointWnd,   &t.hFuncListWnd,   nullptr,
                         nullptr,         &t.hWorkspace1Wnd,   &t.hWorkspace2Wnd, &t.hMessageWnd,
                         &t.hSearchWnd,   &t.hDebugMessageWnd, &t.hWatchWnd[0],   &t.hWatchWnd[1],
                         &t.hWatchWnd[2], &t.hWatchWnd[3],     &t.hWatchWnd[4]};
        if (word < int(std::size(words)) && words[word]) *words[word] = view;
    }
}

kiv::ui::Pane* CMainFrame::PaneAt(int number) const {
    return number >= 0 && number < kPaneCount ? panes_[size_t(number)] : nullptr;
}

// Shows or hides the dock and then tells the shell services. SetPaneVisible does the first half
// alone, for callers that want no such notice. With no services set, noServices_ receives the
// call, so no null test is needed.
void CMainFrame::ShowPane(int number, bool show) {
    SetPaneVisible(number, show);
    (services_ ? services_ : &noServices_)->ShowPane(number, show);
}

bool CMainFrame::IsPaneVisible(int number) const {
    const kiv::ui::Pane* pane = PaneAt(number);
    return pane && pane->IsPaneVisible();
}

void CMainFrame::SetPaneVisible(int number, bool show) {
    if (kiv::ui::Pane* pane = PaneAt(number)) pane->ShowPane(show, show);
}

// ---------------------------------------------------------------- commands

void CMainFrame::RegisterCommands() {
    OnCommandRange(ID_VIEW_TOOLBAR_STANDARD, ID_VIEW_TOOLBAR_PC,
                   [this](UINT id) { ToggleToolBar(ToolbarOfToggle(id)); });
    OnUpdateCommandRange(ID_VIEW_TOOLBAR_STANDARD, ID_VIEW_TOOLBAR_PC, [this](kiv::ui::CmdUI& ui) {
        QToolBar* bar = ToolBarById(ToolbarOfToggle(ui.id));
        // isHidden asks whether the bar itself was hidden. isVisible would also be false while the
        // whole frame is not on screen, and the menu would then show a bar as switched off that is
        // merely waiting for its window.
        ui.SetCheck(bar && !bar->isHidden());
    });
    OnCommand(ID_PC_SET, [this](UINT) { host_.CallDriver(kCmd_SetPC); });
    // The boxes are redrawn straight after the driver call rather than at the next poll.
    OnCommandRange(ID_TIME_RESET_TOTAL, ID_TIME_RESET_LAST, [this](UINT) {
        host_.CallDriver(kResetRunTime);
        ShowRunTimes();
    });
    // Posted, not run here, so the double click or menu choice that led to it has been dealt with
    // before the settings command starts.
    OnCommand(ID_STATUS_EMULATOR_SETTINGS,
              [this](UINT) { PostMessage(GetSafeHwnd(), WM_COMMAND, ID_SETTINGS_EMULATOR, 0); });
    OnCommand(ID_EDIT_FIND_IN_FILES, [this](UINT) {
        const std::string text = SearchText();
        if (tree_) tree_->DoFilesSearch(text.c_str());
    });
    OnCommand(ID_EDIT_FIND_IN_PROJECT, [this](UINT) {
        const std::string text = SearchText();
        if (tree_) tree_->DoProjectSearch(text.c_str());
    });
    OnCommand(ID_SETTINGS_ENVIRONMENT, [this](UINT) { OpenToolbarCustomize(); });
}

// Gives the text to search for: what is typed in the find box or, when that is empty, the word the
// active view reports. UM_GET_WORD carries an address but no length, so the view must be given a
// buffer of the full agreed size, kSearchBufferSize, however short the word is.
std::string CMainFrame::SearchText() {
    std::vector<char> buffer(kSearchBufferSize, '\0');
    const std::string typed =
        findCombo_ ? CutGbkText(ToGbk(findCombo_->currentText()), kSearchBufferSize - 1) : "";
    std::memcpy(buffer.data(), typed.data(), typed.size());
    if (typed.empty())
        if (kiv::ui::View* view = Area()->ActiveView())
            SendMessage(kiv::ui::HandleFromWidget(view), UM_GET_WORD, 0, LPARAM(buffer.data()));
    // Closes the text even if the view filled the buffer to the end, since the return value is
    // built by reading up to the first zero byte.
    buffer.back() = '\0';
    return buffer.data();
}

// Opens the first dropped file and ignores the others. A path of exactly kMaxDroppedPath bytes is
// refused as well, with a message that names it.
void CMainFrame::HandleDroppedFiles(const std::vector<std::string>& paths) {
    if (paths.empty() || paths.front().empty()) return;
    const std::string& path = paths.front();
    // A path longer than the system's paths is refused whole, never cut.
    if (path.size() >= kMaxDroppedPath) {
        kiv::ErrorMessage1(57669, path, GetSafeHwnd());
        return;
    }
    (services_ ? services_ : &noServices_)->OpenFileByContent(path);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the entering drag was accepted, so without this dropEvent would
    // not be called for files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Links to anything other than local files are passed over, while a local name that
        // PathFromQt cannot convert ends the whole drop with a message, even when names before it
        // were fine. Nothing is opened in that case.
        if (!url.isLocalFile()) continue;
        std::optional<std::string> path = kiv::ui::PathFromQt(url.toLocalFile());
        if (!path) {
            event->acceptProposedAction();
            kiv::ui::RefuseNameNotGbk(this, url.toLocalFile());
            return;
        }
        paths.push_back(std::move(*path));
    }
    HandleDroppedFiles(paths);
    event->acceptProposedAction();
}

void CMainFrame::ApplySheetModel() {
    const bool tabs = host_.IsAllocated() && host_.Block()->pGeneralOption->SheetModel != 0;
    // Has to be read before setViewMode changes the mode. It limits the rearranging below to a
    // real change from tabs to windows; this function also runs on each UM_OPTIONS_CHANGED, and
    // windows the user has placed would otherwise be moved every time.
    const bool leavingTabs = !tabs && Area()->viewMode() == QMdiArea::TabbedView;
    Area()->setViewMode(tabs ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    if (tabs) Area()->setTabPosition(QTabWidget::South);
    if (!leavingTabs || Area()->subWindowList().isEmpty()) return;
    // Windows opened as tabs have no size of their own yet: they are shown
    // maximised as new windows are, or else cascaded, never as bare title bars.
    if (host_.IsAllocated() && host_.Block()->pGeneralOption->WindowStatus == 0) {
        for (QMdiSubWindow* w : Area()->subWindowList())
            w->showMaximized();
    } else {
        for (QMdiSubWindow* w : Area()->subWindowList())
            w->showNormal();
        Area()->cascadeSubWindows();
    }
}

void CMainFrame::ToggleToolBar(int id) {
    if (QToolBar* bar = ToolBarById(id)) bar->setVisible(bar->isHidden());
}

void CMainFrame::ReloadFindCombo() {
    if (!findCombo_ || !host_.IsAllocated()) return;
    const _ListTable& lists = *host_.Block()->pListTable;
    findCombo_->clear();
    // The count comes from a shared record and is held to the 32 texts read at most: a count of 40
    // loads 32 of them, and -1 loads none.
    const int n = std::clamp(lists.nFindText, 0, 32);
    for (int i = 0; i < n; ++i)
        findCombo_->addItem(FromGbk(Field(lists.szFindText[i])));
    if (n > 0) findCombo_->setCurrentIndex(0);
}

// Selects the entry equal to the text apart from letter case, or adds the text at the end. After
// typing "LOOP" with "loop" in the list, the box therefore shows "loop".
void CMainFrame::SelectFindComboText(const std::string& gbk) {
    if (!findCombo_) return;
    for (int i = 0; i < findCombo_->count(); ++i)
        if (kiv::GbkEqualNoCase(ToGbk(findCombo_->itemText(i)), gbk)) {
            findCombo_->setCurrentIndex(i);
            return;
        }
    findCombo_->addItem(FromGbk(gbk));
    findCombo_->setCurrentIndex(findCombo_->count() - 1);
}

void CMainFrame::OpenToolbarCustomize() {
    // A window of its own opened by a command takes the keys, as a dialog does.
    if (customize_) {
        customize_->show();
        customize_->raise();
        customize_->activateWindow();
        return;
    }
    customize_ = new QDialog(this);
    customize_->setObjectName(QStringLiteral("ToolbarCustomize"));
    customize_->setWindowTitle(FromGbk(ShellText(42041)));
    auto* grid = new QGridLayout(customize_);
    int row = 0;
    for (const ToolbarInfo& info : Toolbars()) {
        auto* check = new QCheckBox(FromGbk(ShellText(info.titleString)), customize_);
        check->setObjectName(QStringLiteral("Chk_%1").arg(info.id));
        QToolBar* bar = ToolBarById(info.id);
        check->setChecked(bar && !bar->isHidden());
        connect(check, &QCheckBox::toggled, this, [this, id = info.id](bool on) {
            if (QToolBar* b = ToolBarById(id)) b->setVisible(on);
        });
        auto* reset = new QPushButton(FromGbk(ShellText(42042)), customize_);
        reset->setObjectName(QStringLiteral("Cmd_Reset_%1").arg(info.id));
        // The toolbar's description is captured as a copy, because the click comes long after the
        // loop has ended.
        connect(reset, &QPushButton::clicked, this, [this, info] {
            QToolBar* old = ToolBarById(info.id);
            const bool visible = old && !old->isHidden();
            if (old) {
                // The box pointers are cleared before the bar is filled again. While they are set,
                // the Rebuild functions take the box as present and return, and the refilled bar
                // would come back without it.
                if (info.id == 100) findCombo_ = nullptr;
                if (info.id == 105) totalTimeBox_ = lastTimeBox_ = nullptr;
                if (info.id == 217) pcBox_ = nullptr;
                // The buttons made again follow the commands' availability
                // as the first ones did.
                FillToolBarTable(old, info.id, info.imageWidth, info.buttons, info.buttons ? info.count : 0);
            }
            ResetToolBar(info.id);
            if (old) old->setVisible(visible);
            UpdateCommandUI(true);
        });
        grid->addWidget(check, row, 0);
        grid->addWidget(reset, row, 1);
        ++row;
    }
    auto* close = new QPushButton(FromGbk(ShellText(42043)), customize_);
    connect(close, &QPushButton::clicked, customize_, &QDialog::hide);
    grid->addWidget(close, row, 1);
    customize_->setModal(false);
    customize_->show();
    customize_->activateWindow();
}

// Fills a menu's variable entries as it opens. Each group has a placeholder in the fixed menu: it
// is hidden, and its entries go in front of it, except for the recent files, which go to the top
// of the menu.
void CMainFrame::BuildDynamicEntries(QMenu* popup) {
    // actions() returns a list of its own, so removing an action does not disturb the loop. The
    // action is deleted later, from the event loop, in case something up the call chain still uses
    // it. This clean-up comes before the test for the block, so a menu opened without one shows no
    // stale entries.
    for (QAction* a : popup->actions())
        if (a->property(kDynamic).toBool()) {
            popup->removeAction(a);
            a->deleteLater();
        }
    if (!host_.IsAllocated()) return;
    const _DebugWindowTable& d = *host_.Block()->pDebugWindowTable;
    const _ListTable& lists = *host_.Block()->pListTable;
    auto findPlaceholder = [popup](UINT id) -> QAction* {
        for (QAction* a : popup->actions())
            if (kiv::ui::CommandOf(a) == id && !a->property(kDynamic).toBool()) return a;
        return nullptr;
    };
    // Each entry is put directly before the same action, so entries inserted in ascending order
    // also appear in that order. The entry runs the command id it was made with.
    auto insert = [&](QAction* before, UINT id, const QString& text) {
        auto* a = new QAction(text, popup);
        a->setProperty(kCommand, id);
        a->setProperty(kDynamic, true);
        connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        popup->insertAction(before, a);
        return a;
    };
    if (QAction* ph = findPlaceholder(ID_VIEW_DISASM_ITEMS)) {
        ph->setVisible(false);
        // The table may be missing and its count is not taken on trust: a null table or a negative
        // count gives no entries, and a count of 12 gives the first 8. The status and memory
        // groups below are limited in the same way.
        const std::size_t n = d.pDisasmItems ? std::min<std::size_t>(std::size_t(std::max(0, d.nDisasmItems)),
                                                                     kMaxDisasmEntries)
                                             : 0;
        for (std::size_t i = 0; i < n; ++i)
            insert(ph, UINT(ID_VIEW_DISASM_ITEM_FIRST + i), FromGbk(Field(d.pDisasmItems[i].szMenuText)));
    }
    if (QAction* ph = findPlaceholder(ID_VIEW_STATUS_ITEMS)) {
        ph->setVisible(false);
        const std::size_t n = d.pStatusItems ? std::min<std::size_t>(std::size_t(std::max(0, d.nStatusItems)),
                                                                     kMaxStatusEntries)
                                             : 0;
        for (std::size_t i = 0; i < n; ++i)
            insert(ph, UINT(ID_VIEW_STATUS_ITEM_FIRST + i), FromGbk(Field(d.pStatusItems[i].szMenuText)));
    }
    if (QAction* ph = findPlaceholder(ID_VIEW_MEMORY_ITEMS)) {
        ph->setVisible(false);
        const std::size_t n = d.pMemoryItems ? std::min<std::size_t>(std::size_t(std::max(0, d.nMemoryItems)),
                                                                     kMaxMemoryEntries)
                                             : 0;
        for (std::size_t i = 0; i < n; ++i)
            insert(ph, UINT(ID_VIEW_MEMORY_ITEM_FIRST + i), FromGbk(Field(d.pMemoryItems[i].szMenuText)));
        // The line that sets the memory entries off is marked as dynamic too; unmarked, one more
        // would pile up at each opening of the menu.
        if (n > 0) {
            QAction* sep = popup->insertSeparator(ph);
            sep->setProperty(kDynamic, true);
        }
    }
    if (QAction* ph = findPlaceholder(ID_FILE_RECENT)) {
        ph->setVisible(false);
        const std::size_t n =
            std::min<std::size_t>(std::size_t(std::clamp(lists.nRecentFile, 0, 10)), kMaxRecentEntries);
        // The menu's first action is remembered before anything is inserted, so all recent files
        // go in front of it in list order. Index 0 becomes "&1" followed by the path, which makes
        // the digit its access key.
        QAction* first = popup->actions().isEmpty() ? nullptr : popup->actions().first();
        for (std::size_t i = 0; i < n; ++i) {
            const QString text =
                QStringLiteral("&%1  %2").arg(i + 1).arg(FromGbk(Field(lists.szRecentFile[i])));
            insert(first, UINT(ID_FILE_RECENT_FIRST + i), text);
        }
    }
}

// ---------------------------------------------------------------- the session

void CMainFrame::StartDebugSession() {
    host_.LoadEmulatorDriver();
    host_.ReadState();
    // The driver is loaded and its state read once before polling begins. The 100 ms serve for the
    // first tick; that poll then moves the timer to periods_[kPollTimer] if it is different.
    SetTimer(kPollTimer, 100);
    RefreshRegisterPane(true);
    // The memory and disassembly panes take the driver's first descriptors.
    for (int n : {DOCKBAR_DUMP, DOCKBAR_DISASM})
        if (auto* pane = dynamic_cast<IDebuggerPane*>(PaneAt(n))) pane->RefreshWindow(1);
    host_.LoadBreakpointLibrary();
}

void CMainFrame::ChangeDriver() {
    // Polling stops before the old driver is unloaded, so no tick can call into it while it is
    // being replaced. StartDebugSession starts the timer again once the new driver has been taken.
    KillTimer(kPollTimer);
    host_.UnloadEmulatorDriver();
    host_.TakeNewDriver();
    StartDebugSession();
}

void CMainFrame::PollDriverState() {
    // While a poll runs its timer does not fire again, not even from a loop
    // the poll opens (a message box, say).
    const int r = host_.IsAllocated() ? host_.ReadState() : 0;
    UpdateStatusDisplay();
    if (statusWindow_ && host_.IsAllocated())
        statusWindow_->SetText(host_.State().szEmulatorStatus, int(sizeof host_.State().szEmulatorStatus));
    // On the way out the display is still brought up to date, but the poll ends before it calls
    // the listener, starts the timer again or opens the driver manager.
    if (closing_) {
        KillTimer(kPollTimer);
        return;
    }
    if (pollListener_) pollListener_();
    // Armed anew only when stopped or on another period. (After a poll that
    // outlasted the period the toolkit's timer waits a whole period, so the
    // window has its time between any two polls.)
    const QTimer* timer = timers_[kPollTimer];
    if (!timer->isActive() || timer->interval() != periods_[kPollTimer])
        SetTimer(kPollTimer, periods_[kPollTimer]);
    // driverManager_ is 2 while the manager is open and 0 otherwise. With a result of 1 it is set
    // to 2 before OpenDriverManager runs its loop, so polls inside that loop open no second one.
    // When such a poll reads 0 it sends WM_CLOSE and sets 0; the loop ends, and the outer poll
    // returns from OpenDriverManager and sets 0 again.
    if (r == 0) {
        if (driverManager_ == 2) {
            SendMessage(host_.State().hDriverManagerWnd, WM_CLOSE, 0, 0);
            driverManager_ = 0;
        }
    } else if (r == 1 && driverManager_ == 0) {
        driverManager_ = 2;
        // The manager's loop runs the polls that close it: a timer armed
        // anew is not the one firing now, so it fires inside that loop.
        SetTimer(kPollTimer, periods_[kPollTimer]);
        host_.OpenDriverManager(1);
        driverManager_ = 0;
    }
}

// With layout set, the register pane is rebuilt even while hidden, so it is right when it is next
// shown. Without it the call goes through RefreshPane, which passes over a hidden pane.
void CMainFrame::RefreshRegisterPane(bool layout) {
    if (auto* reg = dynamic_cast<CDockBarReg*>(PaneAt(DOCKBAR_REGISTER))) {
        if (layout)
            reg->RefreshWindow(1);
        else
            RefreshPane(DOCKBAR_REGISTER);
    }
}

// Brings one pane up to date, and does nothing for a hidden one, which saves driver reads. The
// watch panes are reached by message through the pane table, kFirstWatchPane + 2 being
// hWatchWnd[2]; the others are called directly, the register and SFR panes for their data alone.
void CMainFrame::RefreshPane(int number) {
    kiv::ui::Pane* pane = PaneAt(number);
    if (!pane || !pane->IsPaneVisible()) return;
    if (number >= kFirstWatchPane && number < kFirstWatchPane + 5) {
        if (host_.IsAllocated())
            SendMessage(host_.Block()->pPaneTable->hWatchWnd[number - kFirstWatchPane],
                        UM_REFRESH_WATCH_VALUES, 0, 0);
        return;
    }
    auto* debugger = dynamic_cast<IDebuggerPane*>(pane);
    if (!debugger) return;
    if (number == DOCKBAR_DUMP || number == DOCKBAR_DISASM)
        debugger->RefreshWindow(0);
    else if (number == DOCKBAR_REGISTER || number == DOCKBAR_SFR)
        debugger->RefreshWindowData();
}

// Redraws whatever shows target data. With mode 1 the disassembly is repainted where it stands and
// the editors are left alone; with other modes the disassembly is updated, the editors are
// refreshed and, when debugging by source with an editor in front, the current line is shown.
void CMainFrame::RefreshAllWindows(int mode) {
    auto updateDocuments = [this](TemplateKind kind) {
        if (kiv::ui::DocTemplate* t = Template(kind))
            for (kiv::ui::Document* doc : t->Documents())
                doc->UpdateAllViews(nullptr);
    };
    // After a breakpoint change or a memory write (mode 1) the program
    // counter is not followed: the pane, like the windows, only repaints.
    if (mode != 1) RefreshPane(DOCKBAR_DISASM);
    if (mode == 1)
        SendToDisasmViews(UM_REDRAW_DISASM, 0, 0);
    else {
        updateDocuments(TemplateKind::Disasm);
        kiv::ui::View* active = Area()->ActiveView();
        const bool editorActive = active && active->GetDocument() &&
                                  active->GetDocument()->GetDocTemplate() == Template(TemplateKind::Editor);
        if (host_.IsAllocated() && host_.Block()->pDebugState->bSourceDebug && editorActive)
            (services_ ? services_ : &noServices_)->ShowPcLine();
        SendMessage(GetSafeHwnd(), UM_EDIT_REFRESH_VIEW, 0, 0);
    }
    updateDocuments(TemplateKind::Memory);
    updateDocuments(TemplateKind::Memory2);
    for (int n : {DOCKBAR_DUMP, DOCKBAR_SFR, DOCKBAR_REGISTER})
        RefreshPane(n);
    if (valueWindow_ && valueWindow_->isVisible()) valueWindow_->Refresh();
    for (int i = 0; i < 5; ++i)
        RefreshPane(kFirstWatchPane + i);
    // Cleared near the end, so a mark set before the refresh stays set until the windows have been
    // gone through.
    if (host_.IsAllocated()) host_.Block()->pDebugState->nRefreshMark = 0;
    ShowRunTimes();
    kiv::shell::NoteRefreshDone();
}

void CMainFrame::paintEvent(QPaintEvent* event) {
    kiv::ui::MainFrame::paintEvent(event);
    if (painted_) return;
    painted_ = true;
    kiv::shell::TimingLine("first paint");
}

// ---------------------------------------------------------------- timers

void CMainFrame::SetTimer(int id, int milliseconds) {
    // Starting a timer that already runs restarts it with the new period. An id outside 0 to 3 is
    // ignored here and in KillTimer, so callers need no check of their own.
    if (id >= 0 && id < 4) timers_[size_t(id)]->start(milliseconds);
}

void CMainFrame::KillTimer(int id) {
    if (id >= 0 && id < 4) timers_[size_t(id)]->stop();
}

bool CMainFrame::IsTimerActive(int id) const {
    return id >= 0 && id < 4 && timers_[size_t(id)]->isActive();
}

// The poll timer needs no arming here. For the others the period counts from the end of the work,
// not from its start. The periods are picked by the plain indexes 1, 2 and 3, which have to stay
// in step with the timer ids.
void CMainFrame::OnTimer(int id) {
    switch (id) {
    case kPollTimer:
        PollDriverState();
        break;
    case kFileCheckTimer:
        KillTimer(id);
        if (fileCheck_) fileCheck_->Resume();
        // CanClose sets closing_ and stops the timers; without this test a check that was under
        // way at that moment would start its timer again.
        if (!closing_) SetTimer(id, periods_[1]);
        break;
    case kBusyTimer:
        KillTimer(id);
        AdvanceBusyFrame();
        SetTimer(id, periods_[2]);
        break;
    case kAutoStepTimer:
        // Killed while the trace or step runs (the driver's wait dispatches
        // timers), armed again after it when the mode still runs.
        KillTimer(id);
        // The callback does one step and tells whether the mode still runs; false, or no callback,
        // leaves the timer stopped.
        if (autoStep_ && autoStep_()) SetTimer(id, periods_[3]);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- status bar

bool CMainFrame::ShownText::Take(std::string_view text) {
    // Remembers the text and answers whether the widget has to be written. Until something has
    // been taken, any text counts as new, even an empty one. Texts that differ in letter case
    // alone count as equal: "Ready" after "READY" is not written.
    if (valid && kiv::GbkEqualNoCase(gbk, text)) return false;
    valid = true;
    gbk.assign(text);
    return true;
}

void CMainFrame::SetStatusPaneText(int pane, std::string_view gbk) {
    QLabel* label = StatusPaneLabel(pane);
    // A number without a label leaves before the remembered text is touched. statusWrites_ counts
    // the changes that really reach a widget, so polls with an unchanged state add nothing to it.
    if (!label || !statusShown_[size_t(pane)].Take(gbk)) return;
    label->setText(FromGbk(gbk));
    ++statusWrites_;
}

std::string CMainFrame::StatusPaneText(int pane) const {
    QLabel* label = StatusPaneLabel(pane);
    return label ? ToGbk(label->text()) : std::string();
}

int CMainFrame::StatusPaneWidth(int pane) const {
    return pane >= 0 && pane < 7 ? status_[size_t(pane)].box->width() : 0;
}

void CMainFrame::LayoutStatusBar() {
    if (!host_.IsAllocated()) return;
    const _SystemState& s = host_.State();
    // Copies of the two texts the widths are computed from. UpdateStatusDisplay compares the
    // driver's current texts with them and calls this function again only if one has changed.
    layoutLink_ = Field(s.szLinkCaption);
    layoutTarget_ = Field(s.szTargetText);
    const QFontMetrics fm(statusBar()->font());
    const StatusPaneWidths w = LayoutStatusWidths(
        statusBar()->width(), fm.horizontalAdvance(QLatin1Char('U')),
        fm.horizontalAdvance(FromGbk(layoutLink_)), layoutLink_.empty(),
        fm.horizontalAdvance(FromGbk(layoutTarget_)), layoutTarget_.empty(), isMaximized());
    auto set = [this](int pane, int width) {
        QWidget* box = status_[size_t(pane)].box;
        // The computed widths cover the contents; the 6 added pixels are the row's two margins of
        // 2 and its gap of 2 from CreateStatusBar. A computed width of 100 gives a box of 106.
        width += kPaneChrome;
        // A fixed width is stored as equal minimum and maximum, so both are compared. Setting the
        // same width again would cost a new layout of the status bar.
        if (box->minimumWidth() != width || box->maximumWidth() != width) {
            box->setFixedWidth(width);
            ++statusWrites_;
        }
    };
    set(0, w.link);
    set(1, w.target);
    set(2, w.message);
    set(3, w.caret);
    if (status_[4].box->minimumWidth() != w.flag)
        for (int p = 4; p < 7; ++p)
            set(p, w.flag);
}

void CMainFrame::SetBoxText(QLineEdit* box, ShownText& shown, std::string_view gbk) {
    // The box is tested before Take. In the other order a text would be remembered as shown while
    // there is no box, and be skipped once the box exists.
    if (!box || !shown.Take(gbk)) return;
    box->setText(FromGbk(gbk));
    ++statusWrites_;
}

void CMainFrame::ShowRunTimes() {
    if (!host_.IsAllocated()) return;
    const _SystemState& s = host_.State();
    SetBoxText(totalTimeBox_, totalShown_, FieldView(s.szTotalRunTime));
    SetBoxText(lastTimeBox_, lastShown_, FieldView(s.szLastRunTime));
}

void CMainFrame::ShowCaretStatus() {
    if (!host_.IsAllocated()) return;
    const _SystemState& s = host_.State();
    // The driver's caret text is shown when some window can hold the caret: an active document
    // view, or the SFR or memory pane while visible. With none of these the pane shows question
    // marks instead of an old position.
    const bool caretWindow = Area()->ActiveView() ||
                             (PaneAt(DOCKBAR_SFR) && PaneAt(DOCKBAR_SFR)->IsPaneVisible()) ||
                             (PaneAt(DOCKBAR_DUMP) && PaneAt(DOCKBAR_DUMP)->IsPaneVisible());
    SetStatusPaneText(3, caretWindow ? FieldView(s.szCaretStatus) : std::string_view(kUnknownCaret));
    const bool overwrite = s.bOverwrite != 0;
    if (overwrite != overwriteShown_) {
        overwriteShown_ = overwrite;
        QPalette pal = status_[4].text->palette();
        pal.setColor(QPalette::WindowText, overwrite ? pal.color(QPalette::Active, QPalette::Text)
                                                     : pal.color(QPalette::Disabled, QPalette::WindowText));
        status_[4].text->setPalette(pal);
        ++statusWrites_;
    }
}

void CMainFrame::UpdateStatusDisplay() {
    if (!host_.IsAllocated()) return;
    const _SystemState& s = host_.State();
    // The state is remembered only after its picture was found and set, so a missing picture is
    // looked for again at the next poll. Because an unchanged state writes nothing, a poll does
    // not paint over the busy pictures in pane 0.
    if (s.nRunState != lastRunState_) {
        const int icon = RunStateIcon(s.nRunState);
        const QPixmap pm = kiv::ui::ResourceImage(icon);
        if (!pm.isNull()) {
            status_[0].icon->setPixmap(pm);
            shownIcon0_ = icon;
            lastRunState_ = s.nRunState;
            ++statusWrites_;
        }
    }
    SetStatusPaneText(0, FieldView(s.szLinkCaption));
    if (s.nTargetState != lastTargetState_) {
        const int icon = TargetStateIcon(s.nTargetState);
        const QPixmap pm = kiv::ui::ResourceImage(icon);
        if (!pm.isNull()) {
            status_[1].icon->setPixmap(pm);
            shownIcon1_ = icon;
            lastTargetState_ = s.nTargetState;
            ++statusWrites_;
        }
    }
    SetStatusPaneText(1, FieldView(s.szTargetText));
    SetBoxText(pcBox_, pcShown_, FieldView(s.szPcText));
    ShowRunTimes();
    ShowCaretStatus();
    if (!kiv::GbkEqualNoCase(FieldView(s.szLinkCaption), layoutLink_) ||
        !kiv::GbkEqualNoCase(FieldView(s.szTargetText), layoutTarget_))
        LayoutStatusBar();
    // The first status shown with a block present ends the start-up picture; until then it stays
    // on screen.
    if (startPicture_ && startPicture_->isVisible()) CloseStartPicture();
}

void CMainFrame::StartBusyAnimation(int kind) {
    // A restart keeps pane 0 as it is: the next frame replaces the picture,
    // and no poll in between puts the run-state icon back.
    KillTimer(kBusyTimer);
    busyKind_ = kind;
    busyFrame_ = 0;
    // The first busy picture appears after half a second, so work that ends sooner shows none.
    // Later pictures follow at periods_[2].
    SetTimer(kBusyTimer, 500);
}

void CMainFrame::StopBusyAnimation() {
    KillTimer(kBusyTimer);
    // Forgets the run state, so the next UpdateStatusDisplay puts its picture back over the last
    // busy one even though the state itself has not changed.
    lastRunState_ = -1;
}

void CMainFrame::AdvanceBusyFrame() {
    busyFrame_ = NextBusyFrame(busyFrame_);
    const int icon = BusyFrameIcon(busyFrame_);
    const QPixmap pm = kiv::ui::ResourceImage(icon);
    if (pm.isNull()) return;
    status_[0].icon->setPixmap(pm);
    shownIcon0_ = icon;
}

// ---------------------------------------------------------------- start-up picture

void CMainFrame::ShowStartPicture() {
    // CloseStartPicture hides the dialog but keeps the pointer, so the picture is shown once and
    // later calls do nothing.
    if (startPicture_) return;
    startPicture_ = new QDialog(this, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog);
    startPicture_->setObjectName(QStringLiteral("CStartPictureDlg"));
    auto* picture = new QLabel(startPicture_);
    picture->setPixmap(kiv::ui::ResourceImage(232));
    picture->setGeometry(0, 0, 450, 321);
    startPicture_->setFixedSize(450, 321);
    // Half the picture's size, 225 by 160, is taken from the screen's centre: on a 1920 by 1080
    // screen at the origin the centre is (959, 539) and the picture starts at (734, 379).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        startPicture_->move(screen->geometry().center() - QPoint(225, 160));
    startPicture_->show();
}

void CMainFrame::CloseStartPicture() {
    if (!startPicture_) return;
    startPicture_->hide();
    startPicture_->close();
}

bool CMainFrame::IsStartPictureVisible() const {
    return startPicture_ && startPicture_->isVisible();
}

// ---------------------------------------------------------------- keys

bool CMainFrame::PreprocessKey(int key, int modifiers) {
    // Escape raises the driver's stop request before the shortcuts see the key, so it counts
    // whether or not one of them uses it. autoStop_ is likewise called after each key, handled or
    // not. The result says whether a shortcut took the key.
    if (key == kEsc && host_.IsAllocated()) AtomicField(host_.State().bStopRequest).store(1);
    const bool handled = shortcuts_ ? shortcuts_(key, modifiers) : false;
    if (autoStop_) autoStop_();
    return handled;
}

void CMainFrame::ActivateInstance() {
    // showNormal is kept for a minimised window; called on a maximised one it would shrink it.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    if (QWindow* w = windowHandle()) w->requestActivate();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == status_[0].box || watched == status_[1].box)) {
        ExecuteCommand(ID_STATUS_EMULATOR_SETTINGS);
        return true;
    }
    return kiv::ui::MainFrame::eventFilter(watched, event);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    kiv::ui::MainFrame::resizeEvent(event);
    // Qt may send a resize before CreateStatusBar has made the panes, and there is nothing to lay
    // out then.
    if (status_[0].box) LayoutStatusBar();
}

// ---------------------------------------------------------------- messages

bool CMainFrame::IsSourceEditorActive() const {
    kiv::ui::View* view = Area()->ActiveView();
    kiv::ui::DocTemplate* editors = Template(TemplateKind::Editor);
    // The editor template is tested for null first; otherwise a document without a template would
    // compare equal to it and pass as an editor.
    return view && editors && view->GetDocument() && view->GetDocument()->GetDocTemplate() == editors;
}

bool CMainFrame::IsActiveDocumentModified() const {
    kiv::ui::Document* doc = Area()->ActiveDocument();
    return doc && doc->IsModified();
}

bool CMainFrame::HasEditorDocuments(bool modifiedOnly) const {
    kiv::ui::DocTemplate* editors = Template(TemplateKind::Editor);
    if (!editors) return false;
    for (kiv::ui::Document* doc : editors->Documents())
        if (!modifiedOnly || doc->IsModified()) return true;
    return false;
}

void CMainFrame::SendToEditorViews(UINT message, WPARAM wParam, LPARAM lParam) {
    kiv::ui::DocTemplate* editors = Template(TemplateKind::Editor);
    if (!editors) return;
    // Both loops run over copies of the lists, so their iterators stay valid if a handler opens or
    // closes a document or a view while the message is being sent.
    for (kiv::ui::Document* doc : std::vector<kiv::ui::Document*>(editors->Documents()))
        for (kiv::ui::View* view : std::vector<kiv::ui::View*>(doc->Views()))
            SendMessage(kiv::ui::HandleFromWidget(view), message, wParam, lParam);
}

void CMainFrame::SendToDisasmViews(UINT message, WPARAM wParam, LPARAM lParam) {
    if (kiv::ui::DocTemplate* disasm = Template(TemplateKind::Disasm))
        for (kiv::ui::Document* doc : disasm->Documents())
            for (kiv::ui::View* view : doc->Views())
                SendMessage(kiv::ui::HandleFromWidget(view), message, wParam, lParam);
    // The docked disassembly is not a document view, so it is reached separately through the
    // handle stored with the pane, and only while visible.
    kiv::ui::Pane* pane = PaneAt(DOCKBAR_DISASM);
    if (pane && pane->IsPaneVisible())
        SendMessage(HWND(pane->property("viewHwnd").toUInt()), message, wParam, lParam);
}

// Passes a message on to the editor of one file. The open flag goes on to FindEditorDocument: true
// for jumps to a line, false for a mere query about the source text. One view receives the message
// even if the file has several windows, so its effect happens once.
void CMainFrame::RelayToDocument(UINT message, const char* path, WPARAM wParam, LPARAM lParam, bool open) {
    if (!path || !*path) return;
    kiv::ui::Document* doc = (services_ ? services_ : &noServices_)->FindEditorDocument(path, open);
    if (doc && !doc->Views().empty())
        SendMessage(kiv::ui::HandleFromWidget(doc->Views().front()), message, wParam, lParam);
}

void CMainFrame::SendToPaneViews(UINT message) {
    if (!host_.IsAllocated()) return;
    const _PaneTable& t = *host_.Block()->pPaneTable;
    const HWND views[] = {t.hWorkspace1Wnd, t.hWorkspace2Wnd, t.hBookMarkWnd, t.hWatchWnd[0],
                          t.hWatchWnd[1],   t.hWatchWnd[2],   t.hWatchWnd[3], t.hWatchWnd[4],
                          t.hBreakPointWnd, t.hMessageWnd,    t.hSearchWnd,   t.hFuncListWnd};
    for (HWND view : views)
        SendMessage(view, message, 0, 0);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The number is tested for zero first; unset, it would otherwise match message 0.
    if (activateMessage_ && message == activateMessage_) {
        ActivateInstance();
        return 0;
    }
    IShellServices& services = services_ ? *services_ : noServices_;
    const bool block = host_.IsAllocated();
    switch (message) {
    case UM_GET_GLOBALDATA:
        // Without a block the caller's pointer is set to null rather than left as it was, so the
        // caller can tell.
        if (lParam) *reinterpret_cast<GLOBALDATA**>(lParam) = block ? host_.Block() : nullptr;
        return 0;
    case UM_CHECK_FILE_MODIFY:
        SendToEditorViews(UM_EDIT_CHECK_FILE_MODIFY, 0, 0);
        return 0;
    case UM_EDIT_GET_SRC_FILE_TEXT: {
        if (!tree_ || !block) return 0;
        // Packs bank and address into one number, the bank in the top byte: bank 2 and address
        // 0x1234 give 0x02001234. UM_EDIT_MODIFY_BREAK_POINT below takes such a number apart
        // again, so both must keep the same layout.
        const unsigned long key =
            (unsigned long)(std::uint32_t(host_.State().nPcBank) << 24) | (wParam & 0xFFFFFF);
        char file[256] = {};
        unsigned long line = 0;
        if (tree_->GetSrcFile((unsigned char)host_.State().nPcBank, wParam & 0xFFFFFF, file, line))
            RelayToDocument(message, file, key, lParam, false);
        return 0;
    }
    case UM_CALL_DRIVER_EXPORT:
        if (!block || !wParam) return 0;
        return host_.CallDriverExport(reinterpret_cast<const char*>(wParam),
                                      reinterpret_cast<_DriverCallBlock*>(lParam));
    case UM_GET_ALL_SOURCE_FILES: {
        char* buffer = reinterpret_cast<char*>(wParam);
        const std::string path = tree_ ? tree_->GetActiveProject() : std::string();
        // The message carries no length, so the sender's buffer must hold 256 bytes.
        // UM_GET_PROJECT_SYS_PATH has the same rule.
        if (buffer) CopyWholeText(buffer, 256, path);
        if (tree_ && lParam) tree_->GetAllSourceFiles(reinterpret_cast<std::vector<std::string>*>(lParam));
        return 0;
    }
    case UM_DRIVER_CHANGED:
        // This message can arrive from inside a driver call, where unloading would remove code
        // that is still on the stack. The change therefore waits until no call is running, and the
        // returned 1 does not mean it has already happened.
        host_.WhenNoDriverCall([this] { ChangeDriver(); });
        return 1;
    case UM_ADD_WATCH_EXPRESSION: {
        if (!block) return 0;
        const int n = host_.Block()->pPaneTable->nActiveWatch;
        // The number picks both the pane to show and the handle to send to, so anything outside 0
        // to 3 is dropped before either is used.
        if (n < 0 || n > 3) return 0;
        ShowPane(DOCKBAR_WATCH1 + n, true);
        SendMessage(host_.Block()->pPaneTable->hWatchWnd[n], message, wParam, lParam);
        return 0;
    }
    case UM_CLEAN_TERMINATE:
        PreprocessKey(kEsc, 0);
        return 0;
    case UM_BUSY_ANIMATION:
        if (wParam == 0)
            StartBusyAnimation(int(lParam));
        else if (wParam == 1)
            StopBusyAnimation();
        return 0;
    case UM_SHOW_OUTPUT_PANE:
        if (wParam == 0) ShowPane(DOCKBAR_BUILD, true);
        if (wParam == 1) ShowPane(DOCKBAR_SEARCH, true);
        return 0;
    case UM_KEY_F5_REFRESH_WND:
        host_.CallDriver(kClearMap);
        RefreshAllWindows(0);
        return 0;
    case UM_FORWARD_KEY:
        // The shortcut filter has usually seen this key press on its way to
        // the control: it is handled once.
        if (!(forwardedHandled_ && forwardedHandled_(int(wParam)))) PreprocessKey(int(wParam));
        return 0;
    case UM_SHOW_DEBUG_MESSAGE_PANE:
        ShowPane(DOCKBAR_DEBUG_MESSAGE, true);
        return 0;
    case UM_TRANSLATE_FILE:
        // The shell services are offered the file first; the project tree translates it only if
        // they decline.
        if (wParam && !services.CompileFile(reinterpret_cast<const char*>(wParam)) && tree_)
            tree_->TranslateFile(reinterpret_cast<const char*>(wParam));
        return 0;
    case UM_SHOW_BUILD_PANE:
        ShowPane(DOCKBAR_BUILD, true);
        return 0;
    case UM_SET_DISASM_ITEMS:
    case UM_SET_MEMORY_ITEMS:
    case UM_SET_BIT_SFR_ITEMS:
    case UM_SET_SFR_ITEMS:
    case UM_SET_STATUS_ITEMS:
        host_.SetDescriptors(message, reinterpret_cast<const void*>(wParam), long(lParam));
        return 0;
    case UM_SET_SFR_VIEW_ITEMS:
        host_.SetDescriptors(message, reinterpret_cast<const void*>(wParam), long(lParam));
        if (auto* sfr = dynamic_cast<IDebuggerPane*>(PaneAt(DOCKBAR_SFR))) sfr->RefreshWindow(1);
        return 0;
    case UM_TARGET_STOPPED:
        RefreshAllWindows(int(wParam));
        return 0;
    case UM_OPTIONS_CHANGED:
        WindowProc(UM_EDIT_REFRESH_VIEW, 0, 0);
        RefreshRegisterPane(true);
        if (auto* sfr = dynamic_cast<IDebuggerPane*>(PaneAt(DOCKBAR_SFR))) sfr->RefreshWindow(1);
        SendToDisasmViews(UM_OPTIONS_CHANGED, wParam, lParam);
        ApplySheetModel();
        SendToPaneViews(UM_OPTIONS_CHANGED);
        return 0;
    case UM_REDRAW_DISASM:
        SendToDisasmViews(UM_REDRAW_DISASM, 0, 0);
        WindowProc(UM_EDIT_REFRESH_VIEW, 0, 0);
        return 0;
    case UM_REMOVE_BREAK_PNT:
        if (block) SendMessage(host_.Block()->pPaneTable->hWorkspace2Wnd, message, wParam, lParam);
        SendToDisasmViews(message, wParam, lParam);
        return 0;
    case UM_ADD_FILE:
        if (block) SendMessage(host_.Block()->pPaneTable->hWorkspace2Wnd, message, wParam, lParam);
        return 0;
    case UM_REFRESH_DOCK_WINDOW:
        if (block) SendMessage(host_.Block()->pPaneTable->hWorkspace1Wnd, message, wParam, lParam);
        return 0;
    case UM_OPEN_PROJECT:
        if (tree_ && wParam) tree_->OpenProject(reinterpret_cast<const char*>(wParam));
        return 0;
    case UM_SHOW_INFO_WINDOW:
        if (wParam) services.ShowValueWindow(reinterpret_cast<const void*>(wParam));
        return 0;
    case UM_EDIT_ACTIVE_VIEW:
    case UM_GOTO_ERROR_LINE:
    case UM_GOTO_FUNCTION:
        RelayToDocument(message, reinterpret_cast<const char*>(wParam), wParam, lParam, true);
        return 0;
    case UM_EDIT_MODIFY_BREAK_POINT: {
        if (!tree_) return 0;
        char file[256] = {};
        unsigned long line = 0;
        if (tree_->GetSrcFile((unsigned char)(wParam >> 24), wParam & 0xFFFFFF, file, line))
            RelayToDocument(message, file, wParam, lParam, true);
        return 0;
    }
    case UM_EDIT_REFRESH_VIEW:
    case UM_EDIT_LOAD_FORMAT_DATA:
    case UM_EDIT_CHECK_FILE_MODIFY:
    case UM_EDIT_SAVE_BREAK_POINT:
    case UM_REMOVE_BREAK_POINT_FROM_MANAGER:
        SendToEditorViews(message, wParam, lParam);
        return 0;
    case UM_SET_DEBUG_STATIC:
        // Editors leaving debug state: the loaded program no longer matches
        // the debug information, so stepping by source must stop.
        if (wParam == 0 && block) host_.Block()->pDebugState->bSourceDebug = 0;
        SendToEditorViews(message, wParam, lParam);
        return 0;
    case UM_SET_STATUS_TEXT:
        // With wParam 0 the caret pane is read again from the driver's state; with 1 or 2 lParam
        // points to a text for the message pane, cut to 255 bytes at most. Other values are
        // ignored.
        if (wParam == 0)
            ShowCaretStatus();
        else if ((wParam == 1 || wParam == 2) && lParam)
            SetStatusPaneText(2, CutGbkText(reinterpret_cast<const char*>(lParam), 255));
        return 0;
    case UM_GET_LANGUAGE_IN_SOURCE_GROUP:
        // The answer is the language in the low 16 bits with 0x10000 added: language 3 gives
        // 0x10003, and no project or no name gives 0x10000. The added bit lets a sender that
        // started with 0 tell an answer of 0 from no answer.
        if (lParam)
            *reinterpret_cast<std::uint32_t*>(lParam) =
                0x10000u +
                (std::uint32_t(tree_ && wParam
                                   ? tree_->GetLanguageInSourceGroup(reinterpret_cast<const char*>(wParam))
                                   : 0) &
                 0xFFFFu);
        return 0;
    case UM_GET_PROJECT_SYS_PATH:
        if (wParam)
            CopyWholeText(reinterpret_cast<char*>(wParam), 256,
                          tree_ ? tree_->GetProjectSysPath() : std::string());
        return 0;
    case UM_SHOW_FUNCTION_LIST:
        ShowPane(DOCKBAR_FUNCLIST, true);
        return 0;
    case UM_TOOLBAR_FIND_COMBO:
        if (wParam == 1) ReloadFindCombo();
        if (wParam == 0 && findCombo_ && block) {
            // Taken before the box is changed, so the search uses the spelling just typed even if
            // SelectFindComboText picks an older entry in other letter case. The view gets a
            // pointer to this local text; that works because SendMessage returns after the view is
            // done, and a posted message would find it gone.
            const std::string text = CutGbkText(ToGbk(findCombo_->currentText()), 255);
            if (!text.empty()) StoreFindText(*host_.Block()->pListTable, text);
            SelectFindComboText(text);
            if (kiv::ui::View* view = Area()->ActiveView())
                SendMessage(kiv::ui::HandleFromWidget(view), UM_DIRECT_FIND_NEXT, WPARAM(text.c_str()), 0);
        }
        return 0;
    case WM_COMMAND:
        // The low 16 bits hold the command id. A focused memory or disassembly pane is asked
        // first, and if it does not take the command the usual routing goes on.
        if (RunInFocusedPane(UINT(wParam & 0xFFFF))) return 1;
        return kiv::ui::MainFrame::WindowProc(message, wParam, lParam);
    default:
        return kiv::ui::MainFrame::WindowProc(message, wParam, lParam);
    }
}

bool CMainFrame::RunInFocusedPane(UINT id) {
    // The commands the memory and disassembly views carry out at their caret
    // (a key pressed in the docked pane comes back as one of them): where
    // the focus is in such a pane they act there, not in the document
    // window behind it.
    if (id != ID_DEBUG_RUN_TO_CURSOR && id != ID_DEBUG_SET_PC && id != ID_DEBUG_ADD_WATCH &&
        id != ID_BREAK_TOGGLE)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    // Looks for the docked pane that holds the focus and can take commands. The answer is that
    // pane's own: if it does not carry out the command, false is returned and the command goes on
    // to the document window.
    for (kiv::ui::Pane* pane : panes_)
        if (auto* map = dynamic_cast<kiv::ui::CommandMap*>(pane); map && pane && pane->isAncestorOf(focus))
            return kiv::ui::RouteCommand({map}, id);
    return false;
}

// ---------------------------------------------------------------- closing

bool CMainFrame::CanClose() {
    // Without a block nothing has been loaded that needs an orderly end. Otherwise each check that
    // can refuse comes before closing_ is set, so a refused close leaves the session running as it
    // was.
    if (!host_.IsAllocated()) return true;
    _SystemState& s = host_.State();
    if (s.bProgramRunning) {
        kiv::ErrorMessage(42036, GetSafeHwnd());
        return false;
    }
    if (host_.CallDepth() > 0) {
        // Driver code is on the stack (its wait pumps messages): close after it returns.
        host_.WhenNoDriverCall([this] { close(); });
        return false;
    }
    for (const auto& t : Area()->Templates())
        for (kiv::ui::Document* doc : t->Documents())
            if (doc->IsModified() && !doc->SaveModified()) return false;
    // The window layout is saved only along with a project that was saved. If saving fails the
    // user is asked, and any answer but Yes keeps the frame open.
    if (tree_ && !tree_->IsProjectClose()) {
        if (tree_->SaveProject()) {
            if (layoutSaver_) layoutSaver_();
        } else if (kiv::Interaction().MessageBox(this, ShellText(42040), ShellText(42044),
                                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    // Set before the timers are stopped, so a handler already under way does not start its timer
    // again. The driver is unloaded after that, when no further tick can reach it.
    closing_ = true;
    for (int t = 0; t < 4; ++t)
        KillTimer(t);
    host_.UnloadEmulatorDriver();
    host_.Block()->pDebugState->nStarted = 1;
    host_.CallPluginExport(kEnvironmentLibraryName, "WriteEnvironment");
    host_.UnloadSymparse();
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Once a close has been accepted the driver is gone, so a second close event must not go
    // through CanClose again.
    if (!closeAccepted_ && !CanClose()) {
        event->ignore();
        return;
    }
    closeAccepted_ = true;
    if (fileCheck_) fileCheck_->Stop();
    // The user has already been asked about changed documents in CanClose. Clearing the flags
    // means none still counts as modified when CloseAllDocuments closes them.
    for (const auto& t : Area()->Templates())
        for (kiv::ui::Document* doc : t->Documents())
            doc->SetModifiedFlag(false);
    Area()->CloseAllDocuments(true);
    emit frameClosed();
    event->accept();
}
