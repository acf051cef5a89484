#pragma once
// Where the shell meets the project file tree through which it drives
// projects, and the services the frame's relays use (until the command router
// takes them over they do nothing). The panes and document templates plug in
// through platform/ui/FrameHooks.h.
#include <string>
#include <vector>

#include "abi/WinTypes.h"
#include "platform/ui/FrameHooks.h"

namespace kiv::ui {
class Document;
} // namespace kiv::ui

// What the shell calls on the project file tree. The tree pane implements
// it; until it is docked, an adapter over the project controller stands in.
class IWorkSpaceTree2 {
  public:
    virtual ~IWorkSpaceTree2() = default;
    virtual HWND GetSafeHwnd() const { return 0; }
    // Opens the project named after the second double quote of commandLine
    // (or the last one when the options ask for it).
    virtual int InitDialog(const char* commandLine) = 0;
    // 0 while a project is open and idle.
    virtual int IsProjectClose() = 0;
    virtual std::string GetActiveProject() = 0;
    virtual std::string GetProjectSysPath() = 0;
    virtual int GetAllSourceFiles(std::vector<std::string>* out) = 0;
    virtual int GetLanguageInSourceGroup(const char* path) = 0;
    // file: at least 256 bytes. 1 when the address has a source line.
    virtual int GetSrcFile(unsigned char bank, unsigned long address, char* file, unsigned long& line) = 0;
    virtual int NewProject() = 0;
    virtual int OpenProject(const char* path) = 0;
    virtual int SaveProject() = 0;
    virtual int CloseProject() = 0;
    virtual int OutputProject() = 0;
    virtual int InputProject() = 0;
    virtual int TranslateFile(const char* path) = 0;
    // Builds (rebuild 1: everything); after a successful build the HEX and
    // binary images are written, the debug table published and the project
    // saved. 1 when built.
    virtual int Build(int rebuild) = 0;
    virtual void CleanProject() = 0;
    virtual int AddFile(int item) = 0;
    virtual int CopyFileA(int item) = 0;
    virtual void DoProjectProperty(int item) = 0;
    virtual void DoProjectSearch(const char* text) = 0;
    virtual void DoFilesSearch(const char* text) = 0;
};

// What the frame's relays ask of the document side. The default does nothing.
class IShellServices {
  public:
    virtual ~IShellServices() = default;
    // The editor document of path; opens the file when open is true and it is
    // not open. Null when it cannot be resolved.
    virtual kiv::ui::Document* FindEditorDocument(const std::string& path, bool open) { return nullptr; }
    // Shows and activates pane n (0-16) of the pane set.
    virtual void ShowPane(int number, bool show) {}
    // Hands a value record (_ValueInfoItem) to the floating value window.
    virtual void ShowValueWindow(const void* valueInfo) {}
    // Follows the program counter to its source line.
    virtual void ShowPcLine() {}
    // Opens a dropped file by its content.
    virtual void OpenFileByContent(const std::string& path) {}
    // Compiles one file (UM_TRANSLATE_FILE); false when it is not handled here.
    virtual bool CompileFile(const char* path) { return false; }
};
