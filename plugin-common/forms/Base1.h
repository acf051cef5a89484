#pragma once
// TFrm_Base_1: a plain form that centres itself on the host's main window.
#include "platform/ui/Form.h"
#include "platform/core/WindowTypes.h"

namespace kiv::plugin {

class TFrm_Base_1 : public kiv::ui::Form {
    Q_OBJECT
  public:
    // hostMainWindow: the host's main window (0: centre on the screen).
    explicit TFrm_Base_1(QWidget* owner = nullptr, HWND hostMainWindow = 0);
    HWND hostMainWindow() const { return host_; }

  protected:
    // Moves the form to the centre of the host's main window; derived forms
    // that override this call it first.
    void FormCreate() override;

  private:
    HWND host_;
};

} // namespace kiv::plugin
