#pragma once
// The program started in-process by a test: no single-instance guard (test
// programs run side by side), the main window shown or not, and a project on
// the command line when one is given.
#include <string>

#include "shell/KivoraApp.h"

inline CKivoraApp::Options InProcessOptions(bool show, const std::string& project = {}) {
    CKivoraApp::Options options;
    options.singleInstance = false;
    options.show = show;
    options.commandLine = "\"kivora\"";
    if (!project.empty()) options.commandLine += " \"" + project + "\"";
    return options;
}
