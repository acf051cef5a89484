/*
 * Brackets the controller's build with the two busy messages, so the stop message follows a failed
 * build too, and returns the build's result whatever Convert and SaveProject give.
 */
#include "project/BuildSequence.h"

#include "abi/Messages.h"
#include "platform/core/MessageBus.h"
#include "project/ProjectCtrl.h"
#include "shared/HostHelpers.h"

int BuildProjectOutputs(CProjectCtrl& ctrl, int rebuild, HWND notify) {
    // wParam 0 starts the animation, 1 stops it; lParam 1 is the build's.
    SendMessage(GetMainFrameWindow(), UM_BUSY_ANIMATION, 0, 1);
    const int result = ctrl.Build(rebuild, notify);
    if (result) {
        ctrl.Convert(nullptr);
        ctrl.SaveProject(0);
    }
    SendMessage(GetMainFrameWindow(), UM_BUSY_ANIMATION, 1, 1);
    return result;
}
