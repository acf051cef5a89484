#pragma once
// The build as a project file tree runs it for the main program, whichever
// tree that is (the docked file tree or the shell's stand-in while it is not
// docked): the busy animation in the main frame around the work, the
// controller's build and, after a successful one, the HEX and binary images
// the output options ask for with the debug table (the controller's Convert)
// and the project saved with the file and object times the build set. Each
// tree keeps only its own window work around it.
#include "platform/core/WindowTypes.h"

class CProjectCtrl;

// rebuild: 0 what changed, 1 everything. notify: the window the build engine
// tells to refresh its file tree (0 for none). The controller's Build result:
// 1 built, and only then are the images written and the project saved.
int BuildProjectOutputs(CProjectCtrl& ctrl, int rebuild, HWND notify);
