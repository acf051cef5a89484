#pragma once
// A filter on the characters typed into a control, run before the control
// sees them: the handler may let a character through, change it or swallow it
// (by setting it to a null QChar). Control keys without text pass untouched.
#include <QObject>

class QKeyEvent;

#include <functional>

namespace kiv::ui {

using KeyPressHandler = std::function<void(QChar& key)>;

class KeyFilter : public QObject {
  public:
    // Installs itself on control and is owned by it.
    KeyFilter(QObject* control, KeyPressHandler handler);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    KeyPressHandler handler_;
    bool resending_ = false;
};

// The virtual-key code of a key event (letters as upper-case codes, the
// digit row as digits, keypad digits 60H-69H, F1 70H ...); 0 for keys
// without one.
int VirtualKeyOf(const QKeyEvent* event);

inline KeyFilter* InstallKeyFilter(QObject* control, KeyPressHandler handler) {
    return new KeyFilter(control, std::move(handler));
}

} // namespace kiv::ui
