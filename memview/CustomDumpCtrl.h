#pragma once
// The control behind every memory, bit-memory, binary-file and disassembly
// window: modes and set-up, drawing, keys, mouse, selection, data entry and
// the commands its containers bind to their menus.
#include "memview/CustomScrollCtrl.h"
#include "memview/DumpLineLayout.h"
#include "memview/DumpOperations.h"
#include "memview/DumpPageModel.h"
#include "memview/DumpState.h"
#include "memview/DumpText.h"
#include "platform/ui/KeyFilter.h"

#include <functional>
#include <string>

class QKeyEvent;

namespace kiv::memview {

using kiv::ui::VirtualKeyOf;

class CCustomDumpCtrl : public CCustomScrollCtrl {
  public:
    explicit CCustomDumpCtrl(QWidget* parent = nullptr, MainWindowSender sender = DefaultMainWindowSender());
    ~CCustomDumpCtrl() override;

    // ---- set-up
    void SetDumpInfo(const _MemoryItem* item);
    void SetDisasmInfo(const _DisasmItem* item, int sourceDisplay);
    void SetBinaryFile(const char* path);
    void SetDisplayFormat(int width);
    void Refresh(bool full);
    void ReloadOptions(bool full);

    bool IsDumpWindow() const { return state_.mode == kModeDump || state_.mode == kModeBit; }
    bool IsDisasmWindow() const { return state_.mode == kModeDisasm; }
    bool IsBinaryFile() const { return state_.mode == kModeFile; }
    int GetDisplayWidth() const { return state_.displayWidth; }
    int GetSourceDisplay() const { return state_.sourceDisplay; }
    bool IsAdvanceAfterModify() const { return !state_.stayAfterModify; }

    // ---- commands
    void ToggleBreakpoint();
    void RunToCursor();
    void SetProgramCounter();
    void GoTo();
    void GoToAddress(std::int64_t address);
    void GoToDisasmAddress(std::int64_t address);
    void AddWatch();
    void SelectAll();
    void InvertBit();
    void ToggleStayAfterModify();
    void ToggleSourceDisplay();

    // ---- memory operations (clipboard, find, and go to in a file)
    virtual void Copy();
    // Asks for the search with the find dialog and runs it from the caret.
    virtual void Find();
    // Searches for text forwards for an equal byte (the toolbar's find).
    void Find(const std::string& text);
    virtual void FindNext();
    // Searches for the value of the byte under the caret.
    void FindSame(bool forward);
    virtual void GoToInFile();
    // Hand the selection (or the caret byte) to the driver's fill dialog,
    // and the space to its load and save dialogs (hex: Intel HEX, else binary).
    void Fill();
    void LoadFile(bool hex);
    void SaveFile(bool hex);
    // Writes the binary file's image to path as a whole (the old file stays
    // when the write fails); false with *error naming what failed.
    bool SaveBinaryFile(const std::string& path, std::string* error = nullptr);

    // Shows the find dialog with the initial text; false when it was not
    // confirmed. Tests put a scripted answer in its place.
    using FindDialogFn = std::function<bool(QWidget* parent, const std::string& initial, FindSettings& out)>;
    void SetFindDialog(FindDialogFn dialog) { findDialog_ = std::move(dialog); }
    const FindSettings& FindState() const { return find_; }
    bool IsSearching() const { return searching_; }
    // The clock that spaces the search's message pumps (the system's by default).
    void SetClock(Clock* clock) { clock_ = clock; }
    // Reads the shown space: the driver in the dump modes, the image of a
    // binary file; fails otherwise.
    RangeReader Reader();

    // The watch expression of the selection, or of the caret without one.
    std::string WatchExpression() const;
    std::int64_t CaretAddress() const;
    std::int64_t CaretBoundary() const;

    DumpState& State() { return state_; }
    const DumpState& State() const { return state_; }
    CDumpPageModel& Model() { return model_; }
    const CDumpLineLayout& Layout() const { return layout_; }
    const ColorTable& Colors() const { return colors_; }

    void UpdateSizes() override;
    void PlaceCaret(bool scroll) override;
    long RowOffset() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LoadColors();
    bool Accelerator(int vk, bool ctrl, bool shift);
    void FinishEdit();
    void StartSelection();
    void ExtendSelection();
    void CancelSelection();
    void UpdateLabel();
    void UpdateStatus();
    void Escape();
    void LeftDown(QPoint point);
    void AfterSetUp();
    void SendToParent(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void PaintDump(QPainter& painter);
    void PaintDisasm(QPainter& painter);
    // fill: paint the run's background first (false where it is painted already).
    void DrawRun(QPainter& painter, int x, int y, const std::string& text, std::uint16_t mark,
                 bool fill = true) const;

    DumpState state_;
    CDumpPageModel model_;
    CDumpLineLayout layout_;
    ColorTable colors_;
    QFont runFont_; // the grid's font spaced so that each character takes one cell
    bool Search(std::int64_t start);

    FindSettings find_;
    FindDialogFn findDialog_;
    Clock* clock_ = nullptr;
    bool searching_ = false;
    bool dragPending_ = false;
    QPoint dragStart_;
};

} // namespace kiv::memview
