/*
 * Connects the dump control to the document, view and frame framework, for live memory,
 * disassembly and binary files alike. The view owns the control and forwards commands and window
 * messages to it; the frame holds the bar and relays UM_SEL_CHANGE to its active view. Saving runs
 * from the document to the view showing a binary file, and only such a view marks the document as
 * modified. Escape takes a detour from the control through the frame and back, guarded by
 * relaying_. View and frame register a window handle on construction and must unregister it on
 * destruction.
 */
#include "memview/DumpDocument.h"

#include "abi/CommandIds.h"
#include "memview/DumpMenus.h"
#include "memview/DumpPanes.h"
#include "platform/core/Paths.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"
#include "platform/core/UserInteraction.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <cstring>

namespace kiv::memview {

namespace {
// 文件"%1"无法保存！ / 错误
constexpr const char* kSaveFailed = "\xce\xc4\xbc\xfe\"%1\"\xce\xde\xb7\xa8\xb1\xa3\xb4\xe6\xa3\xa1";
constexpr const char* kErrorCaption = "\xb4\xed\xce\xf3";
} // namespace

// ---------------------------------------------------------------- document

bool CDumpDoc::OnOpenDocument(const std::string& path) {
    // Records the path without reading the file; the contents reach the control through
    // SetBinaryFileInfo.
    dumpName_ = path;
    return true;
}

// Returns the first view that shows a binary file, or null if the document has none.
CDumpView* CDumpDoc::BinaryView() const {
    for (kiv::ui::View* view : Views())
        if (auto* dump = dynamic_cast<CDumpView*>(view); dump && dump->IsBinaryFile()) return dump;
    return nullptr;
}

bool CDumpDoc::OnSaveDocument(const std::string& path) {
    if (CDumpView* view = BinaryView()) {
        // A failed write returns before the name and the modified flag change, so the document
        // still counts as unsaved under its old name. Without a binary view nothing is written and
        // the flag is simply cleared.
        if (!view->SaveBinaryFile(path)) return false;
        dumpName_ = path;
    }
    SetModifiedFlag(false);
    return true;
}

void CDumpDoc::SetTitle(const std::string& title) {
    // Once a file name is known it wins over the title passed in.
    Document::SetTitle(dumpName_.empty() ? title : kiv::FileNameOf(dumpName_));
}

// ---------------------------------------------------------------- view

CDumpView::CDumpView(QWidget* parent, MainWindowSender sender) : kiv::ui::View(parent) {
    RegisterDumpMenus();
    setObjectName(QStringLiteral("CDumpView"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ctrl_ = new CCustomDumpCtrl(this, std::move(sender));
    ctrl_->setObjectName(QStringLiteral("1140"));
    layout->addWidget(ctrl_);
    // Focus given to the view goes to the control, which handles the keys.
    setFocusProxy(ctrl_);
    // Lets eventFilter see the control's key presses before the control does.
    ctrl_->installEventFilter(this);
    BindDumpCommands(*this, ctrl_,
                     {ID_EDIT_COPY,
                      ID_DUMP_FILL,
                      ID_EDIT_FIND,
                      ID_EDIT_FIND_NEXT,
                      ID_DUMP_GOTO,
                      ID_DUMP_LOAD_HEX,
                      ID_DUMP_LOAD_BINARY,
                      ID_DUMP_SAVE_HEX,
                      ID_DUMP_SAVE_BINARY,
                      ID_BREAK_TOGGLE,
                      ID_DEBUG_RUN_TO_CURSOR,
                      ID_DEBUG_SET_PC,
                      ID_DUMP_WIDTH_BYTE,
                      ID_DUMP_WIDTH_WORD,
                      ID_DUMP_WIDTH_DWORD,
                      ID_DUMP_ADVANCE_AFTER_MODIFY,
                      ID_DEBUG_ADD_WATCH,
                      ID_DUMP_SHOW_SOURCE,
                      ID_EDIT_DIRECT_FIND_NEXT,
                      ID_EDIT_DIRECT_FIND_PREV,
                      ID_DUMP_INVERT_BIT,
                      ID_DUMP_LINE_ASSEMBLE,
                      ID_DUMP_NOTHING1,
                      ID_DUMP_NOTHING2});
    OnCommand(ID_FILE_SAVE, [this](UINT) { OnFileSave(); });
    // Save stays enabled in every mode; OnFileSave itself ignores views without a binary file.
    OnUpdateCommand(ID_FILE_SAVE, [](kiv::ui::CmdUI& ui) { ui.Enable(true); });
    window_.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
}

CDumpView::~CDumpView() {
    window_.Unregister();
    // The control is a child widget that the base class deletes after this body has run. Events it
    // receives then must not reach a filter whose derived part is already gone.
    ctrl_->removeEventFilter(this);
}

void CDumpView::SetDumpInfomation(const _MemoryItem* item) {
    ctrl_->SetDumpInfo(item);
}

void CDumpView::SetDisasmInfomation(const _DisasmItem* item) {
    ctrl_->SetDisasmInfo(item, -1);
}

void CDumpView::SetBinaryFileInfo(const char* path) {
    ctrl_->SetBinaryFile(path);
}

// The model's pointer is read only after its GetGlobalData has succeeded; on failure the caller's
// struct is left alone. The copy is flat, so any pointers inside still refer to the same data.
bool CDumpView::GetGlobalData(GLOBALDATA* global) {
    if (!global || !ctrl_->Model().GetGlobalData()) return false;
    std::memcpy(static_cast<void*>(global), ctrl_->Model().Global(), sizeof(GLOBALDATA));
    return true;
}

// Switches the control to the space named in the bar's area list. If the frame, the global data or
// the space is missing, it returns false before changing anything.
bool CDumpView::PressComboRange() {
    auto* frame = dynamic_cast<CDumpWnd*>(GetParentFrame());
    GLOBALDATA global{};
    if (!frame || !GetGlobalData(&global)) return false;
    const _MemoryItem* found = FindMemorySpace(global, frame->GetMainDlg()->AreaText());
    if (!found) return false;
    // The limit sets how many digits the address box keeps: a high address of 0xFF leaves two.
    frame->GetMainDlg()->SetAddressLimit(long(found->nHighAddress));
    ctrl_->SetDumpInfo(found);
    // A cell kind of 1 selects the list with the single Bit entry; other kinds get byte, word and
    // double word.
    frame->GetMainDlg()->FillFormatList(found->nCellKind == 1 ? 2 : 1);
    return true;
}

LRESULT CDumpView::OnMsgSelChange(WPARAM code, LPARAM) {
    // The focus returns to the control for every code, so typing continues there after a choice in
    // the bar. Code 0 then reads the format from the bar, since the message itself does not carry
    // it, and code 5 delivers Escape.
    ctrl_->setFocus();
    if (code == 0) {
        if (auto* frame = dynamic_cast<CDumpWnd*>(GetParentFrame()))
            ctrl_->SetDisplayFormat(frame->GetMainDlg()->GetFormatIndex());
    } else if (code == 5) {
        SendEscape();
    }
    return 0;
}

// The text parameter carries a pointer to a null-terminated string, which is copied before the
// search; null is ignored. The sender must keep it valid until the message returns.
LRESULT CDumpView::OnMsgDriectFindNext(WPARAM text, LPARAM) {
    if (text) ctrl_->Find(std::string(reinterpret_cast<const char*>(text)));
    return 0;
}

LRESULT CDumpView::OnSetDumpModifyFlag(WPARAM, LPARAM) {
    // Edits to live memory leave the document unmodified, as there is no file to save them to.
    if (ctrl_->IsBinaryFile())
        if (kiv::ui::Document* doc = GetDocument()) doc->SetModifiedFlag(true);
    return 0;
}

void CDumpView::OnFileSave() {
    if (!ctrl_->IsBinaryFile()) return;
    if (kiv::ui::Document* doc = GetDocument()) doc->DoFileSave();
}

// Reports the failure to the user here, so OnSaveDocument only has to pass the false result on.
bool CDumpView::SaveBinaryFile(const std::string& path) {
    std::string error;
    if (ctrl_->SaveBinaryFile(path, &error)) return true;
    kiv::Interaction().MessageBox(this, kiv::InsertArgument(kSaveFailed, path), kErrorCaption,
                                  MB_OK | MB_ICONERROR);
    return false;
}

void CDumpView::OnUpdate(kiv::ui::View*, LPARAM, void*) {
    ctrl_->Refresh(true);
}

void CDumpView::SendEscape() {
    // sendEvent runs the event filter before it returns. Without the flag, the filter would catch
    // this key too and relay it again without end.
    relaying_ = true;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(ctrl_, &press);
    relaying_ = false;
}

bool CDumpView::eventFilter(QObject* watched, QEvent* event) {
    // Escape reaches the control only through the frame's relay (code 5),
    // which sends it a fresh key-down.
    if (watched == ctrl_ && event->type() == QEvent::KeyPress && !relaying_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The frame sends code 5 to its active view, whose SendEscape creates the new key press.
        // Without a dump frame the view does this itself.
        if (auto* frame = dynamic_cast<CDumpWnd*>(GetParentFrame()))
            ::SendMessage(frame->GetSafeHwnd(), UM_SEL_CHANGE, 5, 0);
        else
            SendEscape();
        // The original key press stops here, so the control handles Escape once and not twice.
        return true;
    }
    return kiv::ui::View::eventFilter(watched, event);
}

void CDumpView::ShowContextMenu(const QPoint& global) {
    // Points outside the control, such as other parts of the view, open no menu.
    if (!ctrl_->rect().contains(ctrl_->mapFromGlobal(global))) return;
    UINT menu = 0;
    switch (ctrl_->State().mode) {
    case kModeDump:
        menu = IDR_DUMP_MENU;
        break;
    case kModeBit:
        menu = IDR_BIT_MENU;
        break;
    case kModeFile:
        menu = IDR_BINARY_MENU;
        break;
    case kModeDisasm:
        menu = IDR_DISASM_MENU;
        break;
    default:
        return;
    }
    kiv::ui::TrackPopupMenu(menu, 0, global, this, this);
}

void CDumpView::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->globalPos());
    // Accepted even when no menu was shown, so that the event does not travel on to the parent
    // widgets.
    event->accept();
}

LRESULT CDumpView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_SEL_CHANGE:
        return OnMsgSelChange(wParam, lParam);
    case UM_DIRECT_FIND_NEXT:
        return OnMsgDriectFindNext(wParam, lParam);
    case UM_SET_DUMP_MODIFY_FLAG:
        return OnSetDumpModifyFlag(wParam, lParam);
    case UM_REDRAW_DISASM:
        // A scroll area paints in its viewport, so the viewport has to be updated, not the control
        // itself.
        ctrl_->viewport()->update();
        return 0;
    case UM_OPTIONS_CHANGED:
        ctrl_->ReloadOptions(true);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- frame

CDumpWnd::CDumpWnd(QWidget* parent) : kiv::ui::DocumentFrame(parent) {
    setObjectName(QStringLiteral("CDumpWnd"));
    bar_ = new CDumpMainFrameDlg(this);
    bar_->hide();
    window_.Register(
        [this](UINT m, WPARAM w, LPARAM l) { return m == UM_SEL_CHANGE ? OnMsgSelChange(w, l) : 0; }, this);
    // Comes after Register, which provides the handle. With the parent set to 0, the bar's format
    // and area choices reach this frame once.
    bar_->SetTargets(window_.hwnd(), 0);
}

CDumpWnd::~CDumpWnd() {
    window_.Unregister();
}

// Passes code and value on unchanged and returns the view's answer, or 0 without an active view.
LRESULT CDumpWnd::OnMsgSelChange(WPARAM code, LPARAM value) {
    if (kiv::ui::View* view = GetActiveView())
        return ::SendMessage(kiv::ui::HandleFromWidget(view), UM_SEL_CHANGE, code, value);
    return 0;
}

void CDumpWnd::contextMenuEvent(QContextMenuEvent* event) {
    // Swallows the event, so a right click on the frame does not open a menu of a parent window.
    event->accept();
}

// ---------------------------------------------------------------- templates

std::unique_ptr<kiv::ui::DocTemplate> MakeDumpTemplate(TemplateKind kind) {
    // The kinds differ in name alone and share the same document, view and frame classes. An
    // unknown kind gives null, which the caller must check.
    const char* name = nullptr;
    switch (kind) {
    case TemplateKind::Disasm:
        name = "Disasm";
        break;
    case TemplateKind::Memory:
        name = "Memory";
        break;
    case TemplateKind::Memory2:
        name = "Memory2";
        break;
    case TemplateKind::Binary:
        name = "Binary";
        break;
    default:
        return nullptr;
    }
    return std::make_unique<kiv::ui::DocTemplate>(
        name, "", [] { return new CDumpDoc; }, [] { return new CDumpView; }, [] { return new CDumpWnd; });
}

} // namespace kiv::memview
