#pragma once
// Where a plug-in's form opens: centred on the host's window.
#include "platform/core/WindowTypes.h"
#include "plugin-common/ModuleFunction.h"

namespace kiv::plugin {

// Centres a width x height rectangle on the registered window (its screen
// rectangle); the screen's centre when the handle has no widget. The point
// is moved as far as it takes to keep the rectangle inside the screen.
WindowPoint GetCentrePosition(HWND window, int width, int height);

} // namespace kiv::plugin
