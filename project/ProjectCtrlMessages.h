#pragma once
// Numbered texts of the project controller and the known-projects list, and
// the message boxes that show them (through the user-interaction service,
// so tests script the answers).
#include <string>
#include <string_view>

enum : unsigned {
    KIVPRJ_MSG_OPEN_FAILED = 52002,     // reading the project file failed
    KIVPRJ_MSG_REPLACE_KNOWN = 52004,   // a listed project has the same name
    KIVPRJ_MSG_LIST_FULL = 52048,       // the known-projects list is full
    KIVPRJ_MSG_NOT_IN_PROJECT = 52051,  // compile a file that is not in the project?
    KIVPRJ_MSG_NOT_SOURCE = 52052,      // the file is in another group
    KIVPRJ_MSG_LIBRARY_MISSING = 52060, // a library or its export is missing
    KIVPRJ_MSG_FILE_IN_PROJECT = 54003, // the file is already in the project
    KIVPRJ_MSG_REPLACE_PROJECT = 52090, // a conversion would replace a project file
    KIVPRJ_MSG_RUN_COMMANDS = 52091,    // run the project's own build commands?
};

// The texts above (GBK); "" for an unknown number.
std::string ProjectCtrlString(unsigned id);
// "Kivora 项目管理器": the root text of the known-projects list.
const char* ManagerRootText();
// "打开" followed by "项目文件": the title of the project open dialog.
std::string ProjectOpenTitle();

// "错误" box with the error icon; "%1" in the text takes arg.
void ProjectCtrlError(unsigned id, std::string_view arg);
// "询问" box with OK and Cancel; IDOK or IDCANCEL.
int ProjectCtrlQuestion(unsigned id, std::string_view arg);
