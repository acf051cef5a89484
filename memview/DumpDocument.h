#pragma once
// Memory spaces, bit spaces, binary files and the disassembly opened as
// document windows: the document, the view holding one memory control, the
// frame, and the templates the shell registers for them.
#include "memview/CustomDumpCtrl.h"
#include "memview/DumpDialogs.h"
#include "platform/ui/Commands.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/FrameHooks.h"
#include "platform/ui/WidgetWindow.h"

#include <memory>
#include <string>

namespace kiv::memview {

class CDumpView;

class CDumpDoc : public kiv::ui::Document {
  public:
    // Keeps path (a file, or the name of a memory space) as the dump name;
    // nothing is read here, the view reads a binary file itself.
    bool OnOpenDocument(const std::string& path) override;
    // A binary file is written by its view; false (the edits kept and marked)
    // when that fails. The other windows have nothing to save.
    bool OnSaveDocument(const std::string& path) override;
    // The title is the file-name part of the dump name (" *" while modified).
    void SetTitle(const std::string& title) override;
    const std::string& GetDumpName() const { return dumpName_; }
    int GetDumpID() const { return 0; }

  private:
    CDumpView* BinaryView() const;
    std::string dumpName_;
};

// The view is what the shell sets up after opening a window of these
// templates (IDumpView): the space, the disassembly or the file it shows.
class CDumpView : public kiv::ui::View, public kiv::ui::CommandMap, public IDumpView {
  public:
    explicit CDumpView(QWidget* parent = nullptr, MainWindowSender sender = DefaultMainWindowSender());
    ~CDumpView() override;

    void SetDumpInfomation(const _MemoryItem* item) override;
    // Source lines as the options say.
    void SetDisasmInfomation(const _DisasmItem* item) override;
    void SetBinaryFileInfo(const char* path) override;
    int IsDumpWindow() const override { return ctrl_->IsDumpWindow(); }
    int IsDisasmWindow() const override { return ctrl_->IsDisasmWindow(); }
    int IsBinaryFile() const override { return ctrl_->IsBinaryFile(); }
    bool GetGlobalData(GLOBALDATA* global);
    // Shows the space chosen in the frame's area list.
    bool PressComboRange();

    LRESULT OnMsgSelChange(WPARAM code, LPARAM value);
    LRESULT OnMsgDriectFindNext(WPARAM text, LPARAM);
    LRESULT OnSetDumpModifyFlag(WPARAM, LPARAM);
    // Saves a binary file through its document (the save command).
    void OnFileSave();
    // Writes the binary file to path; a failure shows a message naming it.
    bool SaveBinaryFile(const std::string& path);

    void OnUpdate(kiv::ui::View* sender, LPARAM hint, void* hintObject) override;
    CCustomDumpCtrl* Control() const { return ctrl_; }
    HWND GetSafeHwnd() const { return window_.hwnd(); }
    // The menu of the control's mode at a screen point in the control; none
    // before a mode is set.
    void ShowContextMenu(const QPoint& global);
    // Sends the control an Escape key-down.
    void SendEscape();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    CCustomDumpCtrl* ctrl_;
    bool relaying_ = false;
    kiv::ui::MessageWindow window_;
};

class CDumpWnd : public kiv::ui::DocumentFrame {
  public:
    explicit CDumpWnd(QWidget* parent = nullptr);
    ~CDumpWnd() override;
    // The selection bar the frame keeps but does not show.
    CDumpMainFrameDlg* GetMainDlg() const { return bar_; }
    HWND GetSafeHwnd() const { return window_.hwnd(); }
    LRESULT OnMsgSelChange(WPARAM code, LPARAM value);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    CDumpMainFrameDlg* bar_;
    kiv::ui::MessageWindow window_;
};

// The template of one kind of memory window (not the editor's: null).
std::unique_ptr<kiv::ui::DocTemplate> MakeDumpTemplate(TemplateKind kind);

} // namespace kiv::memview
