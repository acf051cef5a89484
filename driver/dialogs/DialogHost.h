#pragma once
// How the driver shows its dialogs: owned by the host's main window, and
// recorded in the work buffer's dialog slot while they show, so that the
// driver's WM_CLOSE (from DriveFree) closes them as Cancel.
#include "abi/GlobalData.h"
#include "platform/ui/WidgetWindow.h"

class QWidget;

namespace kiv::ui {
class Form;
}

namespace kiv::driver {

// The host's main window as a widget (nullptr when it has none).
QWidget* HostOwner(GLOBALDATA* p);
HWND HostMainWindow(GLOBALDATA* p);

// While it lives the form's handle sits in the dialog slot; WM_CLOSE to it
// closes the form with the cancel result.
class DialogSlot {
  public:
    DialogSlot(GLOBALDATA* p, kiv::ui::Form& form);
    ~DialogSlot();
    DialogSlot(const DialogSlot&) = delete;
    DialogSlot& operator=(const DialogSlot&) = delete;
    HWND hwnd() const { return window_.hwnd(); }

  private:
    GLOBALDATA* p_;
    kiv::ui::MessageWindow window_;
};

// Shows the form modally with its handle in the dialog slot; the modal result.
int ShowDriverDialog(GLOBALDATA* p, kiv::ui::Form& form);

} // namespace kiv::driver
