/*
 * Connects a modal form to the host: its main window becomes the owner, and the form's message
 * handle is published in the work buffer while it shows. A WM_CLOSE sent to that handle ends the
 * form as Cancel.
 */
#include "driver/dialogs/DialogHost.h"

#include "abi/Messages.h"
#include "driver/WorkBuffer.h"
#include "platform/ui/Form.h"
#include "plugin-common/GlobalAccess.h"

#include <QPointer>

namespace kiv::driver {

HWND HostMainWindow(GLOBALDATA* p) {
    const _SystemState* s = kiv::plugin::GetSystemState(p);
    return s ? s->hMainWnd : 0;
}

QWidget* HostOwner(GLOBALDATA* p) {
    HWND main = HostMainWindow(p);
    return main ? kiv::ui::WidgetFromHandle(main) : nullptr;
}

static DriverWorkBuffer* WorkOf(GLOBALDATA* p) {
    return reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
}

DialogSlot::DialogSlot(GLOBALDATA* p, kiv::ui::Form& form) : p_(p) {
    // The guarded pointer turns null when the form is deleted, so a late WM_CLOSE does not touch a
    // dead form.
    QPointer<kiv::ui::Form> target(&form);
    window_.Register(
        [target](UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_CLOSE && target) target->setModalResult(kiv::ui::mrCancel);
            return 0;
        },
        &form);
    if (DriverWorkBuffer* w = WorkOf(p_)) w->dialogWnd = window_.hwnd();
}

DialogSlot::~DialogSlot() {
    DriverWorkBuffer* w = WorkOf(p_);
    // Clears the slot only if it still holds this handle, so another dialog's entry survives.
    if (w && w->dialogWnd == window_.hwnd()) w->dialogWnd = 0;
}

int ShowDriverDialog(GLOBALDATA* p, kiv::ui::Form& form) {
    DialogSlot slot(p, form);
    return form.ShowModal();
}

} // namespace kiv::driver
