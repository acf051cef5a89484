#pragma once
// What every IProjectWindows answers after the same steps: the program's
// ProjectCommands (shell_tests) and the headless tests' fake
// (shell_core_tests) both run it, so the fake cannot do what the windows
// would not.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "abi/MessageRecords.h"
#include "abi/Messages.h"
#include "platform/testing/TestSupport.h"
#include "shell/ProjectSequence.h"
#include "shell/ShellHooks.h"

// How a test brings its windows into each state.
class ProjectWindowsStage {
  public:
    virtual ~ProjectWindowsStage() = default;
    virtual IProjectWindows& Windows() = 0;
    // Opens the project file at path (its folders made), or closes it.
    virtual void OpenProject(const std::string& path) = 0;
    virtual void CloseProject() = 0;
    // Opens the file in a new editor window, which becomes the active one.
    virtual void OpenEditor(const std::string& path) = 0;
    virtual void ModifyActiveDocument() = 0;
    // Whether saving a document fails from now on.
    virtual void FailSaves(bool fail) = 0;
    virtual bool IsPaneShown(int number) = 0;
    // What the editor views got since the last call: "<message> <wParam>" each.
    virtual std::vector<std::string> TakeEditorMessages() = 0;
    virtual int DisassemblyWindows() = 0;
};

// The "editor ..." lines of a test's log without that word; the log is emptied.
inline std::vector<std::string> TakeEditorLines(std::vector<std::string>& log) {
    std::vector<std::string> got;
    for (const std::string& line : log)
        if (line.rfind("editor ", 0) == 0) got.push_back(line.substr(7));
    log.clear();
    return got;
}

inline void CheckProjectWindowsContract(ProjectWindowsStage& stage, const std::string& folder) {
    namespace fs = std::filesystem;
    IProjectWindows& windows = stage.Windows();
    EXPECT_NE(windows.Tree(), nullptr);

    // Without a project there is no layout to write or read.
    stage.CloseProject();
    EXPECT_EQ(windows.LayoutPath(), "");
    EXPECT_FALSE(windows.SaveLayout());
    EXPECT_FALSE(windows.ReadLayout());

    // A project's layout: a missing file reads as empty; written, it reads.
    stage.OpenProject(folder + "/P/P.kpf");
    const std::string layout = windows.LayoutPath();
    ASSERT_FALSE(layout.empty());
    EXPECT_FALSE(kiv::test::FileExists(layout));
    EXPECT_TRUE(windows.ReadLayout());
    EXPECT_TRUE(windows.SaveLayout());
    EXPECT_TRUE(kiv::test::FileExists(layout));
    EXPECT_TRUE(windows.ReadLayout());
    // A layout that is a folder is neither written nor read.
    fs::remove(layout);
    fs::create_directory(layout);
    EXPECT_FALSE(windows.SaveLayout());
    EXPECT_FALSE(windows.ReadLayout());
    fs::remove(layout);

    windows.ShowPane(DOCKBAR_BUILD);
    EXPECT_TRUE(stage.IsPaneShown(DOCKBAR_BUILD));

    // Editors: the active one's path; saving stops at a failed save.
    EXPECT_EQ(windows.ActiveEditorPath(), "");
    EXPECT_TRUE(windows.SaveSourceDocuments(false)) << "nothing to save";
    const std::string source = folder + "/P/main.asm";
    kiv::test::WriteFile(source, "NOP\r\n");
    stage.OpenEditor(source);
    EXPECT_EQ(windows.ActiveEditorPath(), source);
    stage.FailSaves(true);
    EXPECT_TRUE(windows.SaveSourceDocuments(false)) << "nothing modified";
    stage.ModifyActiveDocument();
    EXPECT_FALSE(windows.SaveSourceDocuments(false));
    stage.FailSaves(false);
    EXPECT_TRUE(windows.SaveSourceDocuments(false));
    stage.FailSaves(true);
    EXPECT_TRUE(windows.SaveSourceDocuments(false)) << "saved already";
    EXPECT_FALSE(windows.SaveSourceDocuments(true)) << "with force every one is saved";
    stage.FailSaves(false);

    stage.TakeEditorMessages();
    windows.SendToEditorViews(UM_SET_DEBUG_STATIC, 1, 0);
    EXPECT_EQ(stage.TakeEditorMessages(),
              std::vector<std::string>{std::to_string(UM_SET_DEBUG_STATIC) + " 1"});

    // Each call opens a window of its own.
    _DisasmItem item{};
    std::snprintf(item.szName, sizeof item.szName, "Program");
    const int before = stage.DisassemblyWindows();
    windows.OpenDisassembly(item);
    windows.OpenDisassembly(item);
    EXPECT_EQ(stage.DisassemblyWindows(), before + 2);
    stage.CloseProject();
}
