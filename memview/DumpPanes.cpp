/*
 * Puts the memory control into two docking panes and routes work to it. Menu commands go through
 * the pane's command map to RunDumpCommand and UpdateDumpCommand, while messages sent to the
 * view's handle arrive in the derived pane's WindowProc. RefreshWindow(1) copies the parameter
 * block and lets the derived pane take its first descriptor before the control refreshes. In the
 * memory pane, memory_ is the pane's own copy of the shown descriptor, and both the control and
 * the selection bar are set from it.
 */
#include "memview/DumpPanes.h"

#include "abi/CommandIds.h"
#include "memview/DumpMenus.h"
#include "platform/core/Gbk.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cstring>

namespace kiv::memview {

// ---------------------------------------------------------------- commands

bool RunDumpCommand(CCustomDumpCtrl* ctrl, UINT id) {
    switch (id) {
    case ID_EDIT_COPY:
        ctrl->Copy();
        return true;
    case ID_DUMP_LOAD_HEX:
    case ID_DUMP_LOAD_BINARY:
        ctrl->LoadFile(id == ID_DUMP_LOAD_HEX);
        return true;
    case ID_DUMP_SAVE_HEX:
    case ID_DUMP_SAVE_BINARY:
        ctrl->SaveFile(id == ID_DUMP_SAVE_HEX);
        return true;
    case ID_DUMP_FILL:
        ctrl->Fill();
        return true;
    case ID_DUMP_GOTO:
        ctrl->GoTo();
        return true;
    case ID_EDIT_FIND: {
        // The QPointer turns null if the control is destroyed while Find runs, so the focus goes
        // back only to a control that still exists.
        QPointer<CCustomDumpCtrl> alive(ctrl);
        ctrl->Find();
        if (alive) ctrl->setFocus();
        return true;
    }
    case ID_EDIT_FIND_NEXT:
        ctrl->FindNext();
        return true;
    case ID_EDIT_DIRECT_FIND_NEXT:
    case ID_EDIT_DIRECT_FIND_PREV:
        ctrl->FindSame(id == ID_EDIT_DIRECT_FIND_NEXT);
        return true;
    case ID_DUMP_INVERT_BIT:
        ctrl->InvertBit();
        return true;
    case ID_DUMP_WIDTH_BYTE:
    case ID_DUMP_WIDTH_WORD:
    case ID_DUMP_WIDTH_DWORD:
        // The offset from the byte id is the DisplayWidth value: byte 0, word 1, dword 2. The
        // three ids must therefore stay consecutive and in this order; UpdateDumpCommand relies on
        // the same offset for its check mark.
        ctrl->SetDisplayFormat(int(id - ID_DUMP_WIDTH_BYTE));
        return true;
    case ID_DUMP_ADVANCE_AFTER_MODIFY:
        ctrl->ToggleStayAfterModify();
        return true;
    case ID_DEBUG_ADD_WATCH:
        ctrl->AddWatch();
        return true;
    case ID_DEBUG_RUN_TO_CURSOR:
        ctrl->RunToCursor();
        return true;
    case ID_DEBUG_SET_PC:
        ctrl->SetProgramCounter();
        return true;
    case ID_BREAK_TOGGLE:
        ctrl->ToggleBreakpoint();
        return true;
    case ID_DUMP_SHOW_SOURCE:
        ctrl->ToggleSourceDisplay();
        return true;
    case ID_DUMP_LINE_ASSEMBLE:
    case ID_DUMP_NOTHING1:
    case ID_DUMP_NOTHING2:
        // These ids are claimed without doing anything, so the caller does not take them for
        // unknown commands.
        return true;
    default:
        return false;
    }
}

bool UpdateDumpCommand(const CCustomDumpCtrl* ctrl, kiv::ui::CmdUI& ui) {
    switch (ui.id) {
    case ID_DUMP_WIDTH_BYTE:
    case ID_DUMP_WIDTH_WORD:
    case ID_DUMP_WIDTH_DWORD:
        ui.SetCheck(ctrl->GetDisplayWidth() == int(ui.id - ID_DUMP_WIDTH_BYTE));
        return true;
    case ID_DUMP_ADVANCE_AFTER_MODIFY:
        ui.SetCheck(ctrl->IsAdvanceAfterModify());
        return true;
    case ID_DUMP_SHOW_SOURCE:
        ui.SetCheck(ctrl->GetSourceDisplay() != 0);
        return true;
    case ID_DUMP_LINE_ASSEMBLE:
        // Greyed out to match RunDumpCommand, which does nothing for this id.
        ui.Enable(false);
        return true;
    default:
        ui.Enable(true);
        return true;
    }
}

// The handlers keep the bare ctrl pointer and drop the returned bool. The control must therefore
// live for as long as the map can still dispatch one of these ids.
void BindDumpCommands(kiv::ui::CommandMap& map, CCustomDumpCtrl* ctrl, std::initializer_list<UINT> ids) {
    for (UINT id : ids) {
        map.OnCommand(id, [ctrl](UINT command) { RunDumpCommand(ctrl, command); });
        map.OnUpdateCommand(id, [ctrl](kiv::ui::CmdUI& ui) { UpdateDumpCommand(ctrl, ui); });
    }
}

std::vector<std::string> MemorySpaceNames(const GLOBALDATA& global) {
    std::vector<std::string> names;
    const _DebugWindowTable* table = global.pDebugWindowTable;
    // A missing table and a table without memory items both give an empty list, so callers need no
    // check of their own.
    if (!table || !table->pMemoryItems) return names;
    for (int i = 0; i < table->nMemoryItems; ++i)
        names.push_back(FieldText(table->pMemoryItems[i].szName));
    return names;
}

// The result points into the published table and is not a copy, so it is good only while that
// table stands. PressComboRange copies the item at once for this reason.
const _MemoryItem* FindMemorySpace(const GLOBALDATA& global, const std::string& name) {
    const _DebugWindowTable* table = global.pDebugWindowTable;
    if (!table || !table->pMemoryItems) return nullptr;
    for (int i = 0; i < table->nMemoryItems; ++i)
        if (kiv::GbkEqualNoCase(FieldText(table->pMemoryItems[i].szName), name))
            return &table->pMemoryItems[i];
    return nullptr;
}

// ---------------------------------------------------------------- pane base

namespace {

// The widget the pane shows: it takes the keys the control left (so the
// docking frame does not act on them) and asks for the pane's menu.
class PaneView : public QWidget {
  public:
    PaneView(CDumpPaneBase* pane, QWidget* parent) : QWidget(parent), pane_(pane) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        CCustomDumpCtrl* ctrl = pane_->Control();
        // A key for the pane itself goes to the control; one the control
        // left is handled here.
        if (ctrl && !ctrl->hasFocus() && focusWidget() != ctrl && hasFocus()) {
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
            QCoreApplication::sendEvent(ctrl, &copy);
        }
        event->accept();
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        pane_->ShowContextMenu(event->globalPos());
        event->accept();
    }

  private:
    CDumpPaneBase* pane_;
};

} // namespace

CDumpPaneBase::CDumpPaneBase(int id, const QString& caption, UINT menu, QWidget* parent,
                             MainWindowSender sender)
    : kiv::ui::Pane(id, caption, parent), menu_(menu) {
    RegisterDumpMenus();
    view_ = new PaneView(this, this);
    view_->setObjectName(QStringLiteral("PaneView"));
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    ctrl_ = new CCustomDumpCtrl(view_, std::move(sender));
    ctrl_->setObjectName(QStringLiteral("1140"));
    // The stretch of 1 gives the control all the height that is left, also when the memory pane
    // later inserts its bar above it.
    layout->addWidget(ctrl_, 1);
    // Focus given to the view lands in the control, so activating the pane lets the user type
    // there directly.
    view_->setFocusProxy(ctrl_);
    SetView(view_);
    // The handler calls WindowProc, which is pure virtual in this class. No message may be
    // delivered before the derived constructor has taken over, or the call has no implementation
    // to reach.
    window_.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, view_);
}

// The copy is bytewise, so the pointers inside it, such as pDebugWindowTable, still lead to the
// original tables. On failure global is left untouched.
bool CDumpPaneBase::GetGlobalData(GLOBALDATA* global) {
    if (!global || !ctrl_->Model().GetGlobalData()) return false;
    std::memcpy(static_cast<void*>(global), ctrl_->Model().Global(), sizeof(GLOBALDATA));
    return true;
}

void CDumpPaneBase::RefreshWindow(int mode) {
    if (mode == 1) {
        GLOBALDATA global{};
        // The table pointer is tested here because both TakeFirstDescriptor overrides dereference
        // it unchecked. Without a table the control keeps its present descriptor and is still
        // refreshed below.
        if (GetGlobalData(&global) && global.pDebugWindowTable) TakeFirstDescriptor(global);
    }
    RefreshWindow();
}

void CDumpPaneBase::ShowContextMenu(const QPoint& global) {
    // A click on the selection bar or on the margin lies outside the control and opens no menu.
    if (!ctrl_->rect().contains(ctrl_->mapFromGlobal(global))) return;
    kiv::ui::TrackPopupMenu(menu_, 0, global, this, this);
}

// ---------------------------------------------------------------- disassembly pane

CDockBarDisasm::CDockBarDisasm(int id, const QString& caption, QWidget* parent, MainWindowSender sender)
    : CDumpPaneBase(id, caption, IDR_DISASM_PANE_MENU, parent, std::move(sender)) {
    BindDumpCommands(*this, Control(),
                     {ID_DEBUG_RUN_TO_CURSOR, ID_DEBUG_SET_PC, ID_BREAK_TOGGLE, ID_DUMP_GOTO});
}

CDockBarDisasm::~CDockBarDisasm() = default;

void CDockBarDisasm::SetDisasmInfo(const _DisasmItem* item) {
    Control()->SetDisasmInfo(item, 0);
}

void CDockBarDisasm::TakeFirstDescriptor(const GLOBALDATA& global) {
    const _DebugWindowTable& table = *global.pDebugWindowTable;
    if (table.pDisasmItems && table.nDisasmItems > 0) SetDisasmInfo(&table.pDisasmItems[0]);
}

LRESULT CDockBarDisasm::WindowProc(UINT message, WPARAM, LPARAM) {
    switch (message) {
    case UM_REDRAW_DISASM:
        // The control paints on its viewport, as Qt scroll areas do, so the update has to be asked
        // of that widget. It only queues a repaint and does not go through RefreshWindow.
        Control()->viewport()->update();
        return 0;
    case UM_OPTIONS_CHANGED:
        Control()->ReloadOptions(true);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- memory pane

CDockBarDump::CDockBarDump(int id, const QString& caption, QWidget* parent, MainWindowSender sender)
    : CDumpPaneBase(id, caption, IDR_DUMP_PANE_MENU, parent, std::move(sender)) {
    bar_ = new CDumpMainFrameDlg(ViewWidget());
    // The cast holds because the base constructor gives the view a QVBoxLayout. Index 0 places the
    // bar above the control, so a change of the layout class there must be matched here.
    static_cast<QVBoxLayout*>(ViewWidget()->layout())->insertWidget(0, bar_);
    ViewWidget()->layout()->setContentsMargins(1, 1, 1, 0);
    // The view's handle can be passed on here because the base constructor has already registered
    // the window.
    bar_->SetTargets(0, GetViewHwnd());
    // ID_DEBUG_ADD_WATCH adds the watch expression as Ctrl+W does.
    BindDumpCommands(*this, Control(),
                     {ID_EDIT_COPY, ID_DUMP_LOAD_HEX, ID_DUMP_LOAD_BINARY, ID_DUMP_SAVE_HEX,
                      ID_DUMP_SAVE_BINARY, ID_DUMP_FILL, ID_DUMP_GOTO, ID_EDIT_FIND, ID_EDIT_FIND_NEXT,
                      ID_EDIT_DIRECT_FIND_NEXT, ID_EDIT_DIRECT_FIND_PREV, ID_DUMP_INVERT_BIT,
                      ID_DUMP_WIDTH_BYTE, ID_DUMP_WIDTH_WORD, ID_DUMP_WIDTH_DWORD,
                      ID_DUMP_ADVANCE_AFTER_MODIFY, ID_DEBUG_ADD_WATCH});
}

CDockBarDump::~CDockBarDump() = default;

// Null is ignored and leaves the shown space as it was. Otherwise the descriptor is copied first,
// and the control and the bar are then set from the copy, so they do not depend on the caller's
// item.
void CDockBarDump::SetDumpInfo(const _MemoryItem* item) {
    if (!item) return;
    std::memcpy(&memory_, item, sizeof memory_);
    Control()->SetDumpInfo(&memory_);
    bar_->SetAddressLimit(long(memory_.nHighAddress));
    // Cell kind 1 selects format list 2 and any other kind selects list 1. PressComboRange makes
    // the same choice, so the two places must change together.
    bar_->FillFormatList(memory_.nCellKind == 1 ? 2 : 1);
    GLOBALDATA global{};
    // Without global data the area list is filled from an empty set of names, but the current
    // descriptor is still passed along.
    bar_->FillAreaList(GetGlobalData(&global) ? MemorySpaceNames(global) : std::vector<std::string>{},
                       &memory_);
}

// Looks the bar's area text up among the published spaces and switches to the match. The area list
// is not refilled, since the choice came from it. On either failure memory_, the bar and the
// control keep the previous space.
bool CDockBarDump::PressComboRange() {
    GLOBALDATA global{};
    if (!GetGlobalData(&global)) return false;
    const _MemoryItem* found = FindMemorySpace(global, bar_->AreaText());
    if (!found) return false;
    std::memcpy(&memory_, found, sizeof memory_);
    bar_->SetAddressLimit(long(memory_.nHighAddress));
    Control()->SetDumpInfo(&memory_);
    bar_->FillFormatList(memory_.nCellKind == 1 ? 2 : 1);
    return true;
}

// The focus returns to the control whatever the code, so typing continues there after a choice in
// the bar. Code 0 applies the format, 1 jumps to the address in value, and 2 switches the space;
// only code 1 uses value.
LRESULT CDockBarDump::OnMsgSelChange(WPARAM code, LPARAM value) {
    Control()->setFocus();
    switch (code) {
    case 0:
        Control()->SetDisplayFormat(bar_->GetFormatIndex());
        break;
    case 1:
        Control()->GoToAddress(std::int64_t(value));
        break;
    case 2:
        // The result is dropped: an area name that matches no space simply leaves the current one
        // on show.
        PressComboRange();
        break;
    default:
        break;
    }
    return 0;
}

// The text travels as a pointer inside WPARAM, so the sender's buffer must still be valid when the
// message is handled.
LRESULT CDockBarDump::OnMsgDumpVar(WPARAM text, LPARAM) {
    bar_->SetLabel(reinterpret_cast<const char*>(text));
    return 0;
}

void CDockBarDump::TakeFirstDescriptor(const GLOBALDATA& global) {
    const _DebugWindowTable& table = *global.pDebugWindowTable;
    // An empty item list leaves the pane's descriptor unchanged.
    if (table.pMemoryItems && table.nMemoryItems > 0) SetDumpInfo(&table.pMemoryItems[0]);
}

LRESULT CDockBarDump::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_SEL_CHANGE:
        return OnMsgSelChange(wParam, lParam);
    case UM_DUMP_VAR:
        return OnMsgDumpVar(wParam, lParam);
    default:
        return 0;
    }
}

PaneParts CreateDumpPane(int number, const QString& caption, QWidget* frame) {
    CDumpPaneBase* pane = nullptr;
    // The number picks the class and also becomes the pane's id.
    if (number == 7)
        pane = new CDockBarDump(number, caption, frame);
    else if (number == 8)
        pane = new CDockBarDisasm(number, caption, frame);
    if (!pane) return {};
    // The handle returned is the view's, so messages sent to it reach the pane's WindowProc.
    return PaneParts{pane, pane->GetViewHwnd()};
}

} // namespace kiv::memview
