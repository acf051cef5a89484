/*
 * Moves the form once, in FormCreate, using its frame size at that moment, so the size should be
 * settled before then.
 */
#include "plugin-common/forms/Base1.h"

#include "plugin-common/forms/CentrePosition.h"

namespace kiv::plugin {

TFrm_Base_1::TFrm_Base_1(QWidget* owner, HWND hostMainWindow) : Form(owner), host_(hostMainWindow) {
    setObjectName(QStringLiteral("Frm_Base_1"));
}

void TFrm_Base_1::FormCreate() {
    const WindowPoint p = GetCentrePosition(host_, frameGeometry().width(), frameGeometry().height());
    move(p.x, p.y);
}

} // namespace kiv::plugin
