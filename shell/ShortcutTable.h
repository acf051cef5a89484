#pragma once
// The program's global keys: a constant table of 35 rows (command, virtual
// key, Ctrl, Alt, Shift) and the translator that posts the first matching
// row's command to the main window as WM_COMMAND. As an application event
// filter it sees each key press in the main window or one of its panes
// before the focused control does; modal dialogs and open menus keep their
// keys.
#include <QObject>

#include <cstdint>
#include <functional>

#include "abi/WinTypes.h"

class QKeyEvent;
class CMainFrame;

struct ShortcutEntry {
    std::uint32_t command;
    std::uint32_t key;   // virtual-key code
    std::uint32_t ctrl;  // 1: Ctrl down, 0: up
    std::uint32_t alt;   // 3: Alt down, 0: up
    std::uint32_t shift; // 2: Shift down, 0: up
};
inline constexpr int kShortcutCount = 35;
extern const ShortcutEntry kShortcutEntries[kShortcutCount];

class ShortcutTable : public QObject {
  public:
    // Modifier bits of a translation.
    enum Modifier : int { kCtrl = 1, kShift = 2, kAlt = 4 };
    using Poster = std::function<void(UINT command)>;

    // Posts to frame's window; frame may be null when a poster is set.
    explicit ShortcutTable(CMainFrame* frame);
    ~ShortcutTable() override;

    // Replaces the WM_COMMAND post (benchmarks count instead).
    void SetPoster(Poster poster) { poster_ = std::move(poster); }

    // True when key with these modifiers (kCtrl | kShift | kAlt; -1 reads the
    // keyboard's state now) was translated into a command and is consumed.
    // Esc posts its command but is never consumed.
    bool TranslateKey(int key, int modifiers = -1);

    // Filters the application's key presses from now on.
    void Install();
    // Whether a key a control forwards to the frame has been handled already:
    // the filter is delivering that very key press, or a modal dialog or menu
    // has the keyboard. Only the key press being delivered counts.
    bool IsHandledForward(int key) const;

    // The modifier bits of a key event.
    static int ModifiersOf(const QKeyEvent* event);

    // The state the last translation read.
    int ShiftDown() const { return shift_; }
    int CtrlDown() const { return ctrl_; }
    int AltDown() const { return alt_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool IsFrameWindow(QObject* watched) const;

    std::int32_t shift_ = 0;
    std::int32_t ctrl_ = 0;
    std::int32_t alt_ = 0;
    CMainFrame* frame_;
    Poster poster_;
    bool installed_ = false;
    // The key press the filter handled, while it is being delivered.
    const QEvent* delivering_ = nullptr;
    std::uint64_t deliveringTime_ = 0;
    int deliveringKey_ = -1;
};
