#include "shell/ShortcutTable.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QWidget>

#include "abi/CommandIds.h"
#include "platform/ui/KeyFilter.h"
#include "platform/core/MessageBus.h"
#include "shell/KivMainFrame.h"

// clang-format off
const ShortcutEntry kShortcutEntries[kShortcutCount] = {
    {ID_FILE_SAVE,                'S', 1, 0, 0}, // save
    {ID_FILE_SAVE_ALL,            'S', 1, 0, 2}, // save all
    {ID_FILE_PRINT,               'P', 1, 0, 0}, // print
    {ID_PROJECT_BUILD,            116, 1, 0, 0}, // Ctrl+F5 build
    {ID_PROJECT_REBUILD,          117, 1, 0, 0}, // Ctrl+F6 rebuild all
    {ID_PROJECT_COMPILE,          118, 1, 0, 0}, // Ctrl+F7 compile or assemble
    {ID_PROJECT_BUILD_AND_LOAD,   119, 1, 0, 0}, // Ctrl+F8 build and load
    {ID_PROJECT_REBUILD_AND_LOAD, 120, 1, 0, 0}, // Ctrl+F9 rebuild and load
    {ID_DEBUG_MONITOR,             27, 0, 0, 0}, // Esc return to monitor
    {ID_DEBUG_RESET,              113, 1, 0, 0}, // Ctrl+F2 reset
    {ID_BREAK_SET_AT,             113, 0, 3, 0}, // Alt+F2 breakpoint at an address
    {ID_DEBUG_TRACE,              118, 0, 0, 0}, // F7 trace
    {ID_DEBUG_TRACE_SOURCE,       118, 0, 0, 2}, // Shift+F7 source trace
    {ID_DEBUG_STEP,               119, 0, 0, 0}, // F8 step
    {ID_DEBUG_STEP_SOURCE,        119, 0, 0, 2}, // Shift+F8 source step
    {ID_DEBUG_RUN,                120, 0, 0, 0}, // F9 run
    {ID_DEBUG_RUN_BREAK_COUNT,    122, 0, 0, 0}, // F11 breakpoint counter and run
    {ID_DEBUG_RUN_TO_RETURN,      123, 0, 0, 0}, // F12 run until return
    {ID_DEBUG_GROUP_RUN1,         116, 0, 3, 0}, // Alt+F5 breakpoint group 1 and run
    {ID_DEBUG_GROUP_RUN2,         117, 0, 3, 0}, // Alt+F6 group 2
    {ID_DEBUG_GROUP_RUN3,         118, 0, 3, 0}, // Alt+F7 group 3
    {ID_DEBUG_GROUP_RUN4,         119, 0, 3, 0}, // Alt+F8 group 4
    {ID_DEBUG_RUN_NO_BREAK,       120, 0, 3, 0}, // Alt+F9 run with breakpoints disabled
    {ID_DEBUG_SET_PC,             'N', 1, 0, 0}, // set the program counter
    {ID_WINDOW_REFRESH,           116, 0, 0, 0}, // F5 refresh all windows
    {ID_VIEW_PROJECT_MANAGER,     '0', 1, 0, 0}, // project manager
    {ID_VIEW_FILE_MANAGER,        '1', 1, 0, 0}, // file manager
    {ID_VIEW_FUNCTION_LIST,       '2', 1, 0, 0}, // function list
    {ID_VIEW_PROGRAM,             '3', 1, 0, 0}, // program
    {ID_VIEW_MEMORY,              '4', 1, 0, 0}, // memory
    {ID_VIEW_FIND_IN_FILES,       '5', 1, 0, 0}, // find in files
    {ID_VIEW_BOOKMARKS,           '6', 1, 0, 0}, // bookmarks
    {ID_VIEW_BREAKPOINTS,         '7', 1, 0, 0}, // breakpoints
    {ID_VIEW_DEBUG_MESSAGES,      '8', 1, 0, 0}, // debug messages
    {ID_VIEW_BUILD,               '9', 1, 0, 0}, // build
};
// clang-format on

namespace {
constexpr int kEscape = 27;
}

ShortcutTable::ShortcutTable(CMainFrame* frame) : frame_(frame) {}

ShortcutTable::~ShortcutTable() {
    if (installed_ && qApp) qApp->removeEventFilter(this);
}

int ShortcutTable::ModifiersOf(const QKeyEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    return (m & Qt::ControlModifier ? kCtrl : 0) | (m & Qt::ShiftModifier ? kShift : 0) |
           (m & Qt::AltModifier ? kAlt : 0);
}

bool ShortcutTable::TranslateKey(int key, int modifiers) {
    if (modifiers < 0) {
        const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
        modifiers = (m & Qt::ControlModifier ? kCtrl : 0) | (m & Qt::ShiftModifier ? kShift : 0) |
                    (m & Qt::AltModifier ? kAlt : 0);
    }
    shift_ = (modifiers & kShift) != 0;
    ctrl_ = (modifiers & kCtrl) != 0;
    alt_ = (modifiers & kAlt) != 0;
    for (const ShortcutEntry& row : kShortcutEntries) {
        if (int(row.key) != key || (row.ctrl == 1) != bool(ctrl_) || (row.shift == 2) != bool(shift_) ||
            (row.alt == 3) != bool(alt_))
            continue;
        if (poster_)
            poster_(row.command);
        else if (frame_)
            PostMessage(frame_->GetSafeHwnd(), WM_COMMAND, row.command, 0);
        // Esc also reaches the focused window (to close its popup, say).
        return key != kEscape;
    }
    return false;
}

void ShortcutTable::Install() {
    if (installed_ || !qApp) return;
    qApp->installEventFilter(this);
    installed_ = true;
}

bool ShortcutTable::IsFrameWindow(QObject* watched) const {
    if (!frame_ || !watched->isWidgetType()) return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    QWidget* top = static_cast<QWidget*>(watched)->window();
    if (top == frame_) return true;
    // A floating pane is a window of its own, still one of the frame's.
    auto* pane = qobject_cast<QDockWidget*>(top);
    return pane && pane->parentWidget() == frame_;
}

bool ShortcutTable::IsHandledForward(int key) const {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
    return delivering_ && deliveringKey_ == key;
}

bool ShortcutTable::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
        delivering_ = nullptr;
        return false;
    }
    if (type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The press travels from the focused control up its parents; the filter
    // sees it at each stop but handles it once.
    if (event == delivering_ && key->timestamp() == deliveringTime_ &&
        kiv::ui::VirtualKeyOf(key) == deliveringKey_)
        return false;
    delivering_ = nullptr;
    if (!IsFrameWindow(watched)) return false;
    const int vk = kiv::ui::VirtualKeyOf(key);
    delivering_ = event;
    deliveringTime_ = key->timestamp();
    deliveringKey_ = vk;
    if (!frame_->PreprocessKey(vk, ModifiersOf(key))) return false;
    key->accept();
    delivering_ = nullptr;
    return true;
}
