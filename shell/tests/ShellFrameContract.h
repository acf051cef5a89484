#pragma once
// What every IShellFrame answers after the same steps: the program's main
// window (shell_tests) and the headless tests' fake (shell_core_tests) both
// run it, so the fake cannot answer what the main window would not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/Messages.h"
#include "platform/core/MessageBus.h"
#include "shell/IShellFrame.h"
#include "shell/ShellHooks.h"
#include "shell/tests/HostRig.h"

// How a test brings its frame into each state.
class ShellFrameStage {
  public:
    virtual ~ShellFrameStage() = default;
    virtual IShellFrame& Frame() = 0;
    // Opens a new document whose view becomes the active view: one of the
    // editor template or one of another template.
    virtual void OpenDocument(bool editor) = 0;
    virtual void ModifyActiveDocument() = 0;
    virtual void CloseAllDocuments() = 0;
    virtual void AttachTree(IWorkSpaceTree2* tree) = 0;
    // What the views got since the last call, one "editor <n>" or "other <n>"
    // per view and message.
    virtual std::vector<std::string> TakeViewMessages() = 0;
    // The one pane number the frame has.
    virtual int PresentPane() const = 0;
};

inline void CheckShellFrameContract(ShellFrameStage& stage) {
    IShellFrame& frame = stage.Frame();
    EXPECT_TRUE(kiv::IsWindow(frame.GetSafeHwnd()));

    struct Answers {
        bool sourceEditor, activeModified, editors, modifiedEditors;
    };
    auto check = [&](const char* state, Answers want) {
        SCOPED_TRACE(state);
        EXPECT_EQ(frame.IsSourceEditorActive(), want.sourceEditor);
        EXPECT_EQ(frame.IsActiveDocumentModified(), want.activeModified);
        EXPECT_EQ(frame.HasEditorDocuments(false), want.editors);
        EXPECT_EQ(frame.HasEditorDocuments(true), want.modifiedEditors);
    };
    stage.CloseAllDocuments();
    check("no document", {false, false, false, false});
    frame.SendToEditorViews(UM_REMOVE_ALL_BOOKMARK, 0, 0);
    EXPECT_TRUE(stage.TakeViewMessages().empty());

    stage.OpenDocument(true);
    check("an editor", {true, false, true, false});
    stage.ModifyActiveDocument();
    check("a modified editor", {true, true, true, true});
    stage.OpenDocument(false);
    check("another window over it", {false, false, true, true});
    stage.ModifyActiveDocument();
    check("that window modified", {false, true, true, true});
    stage.OpenDocument(true);
    check("a second editor", {true, false, true, true});
    stage.TakeViewMessages();
    frame.SendToEditorViews(UM_EDIT_SAVE_BREAK_POINT, 0, 0);
    const std::string sent = "editor " + std::to_string(UM_EDIT_SAVE_BREAK_POINT);
    EXPECT_EQ(stage.TakeViewMessages(), (std::vector<std::string>{sent, sent}));
    stage.CloseAllDocuments();
    check("all closed", {false, false, false, false});

    // Timers 0-3 start and stop; other ids are nothing.
    for (int id = 0; id < 4; ++id) {
        SCOPED_TRACE("timer " + std::to_string(id));
        frame.KillTimer(id);
        EXPECT_FALSE(frame.IsTimerActive(id));
        frame.SetTimer(id, 100);
        EXPECT_TRUE(frame.IsTimerActive(id));
        frame.SetTimer(id, 200);
        EXPECT_TRUE(frame.IsTimerActive(id));
        frame.KillTimer(id);
        EXPECT_FALSE(frame.IsTimerActive(id));
    }
    for (int id : {-1, 4}) {
        frame.SetTimer(id, 100);
        EXPECT_FALSE(frame.IsTimerActive(id)) << id;
        frame.KillTimer(id);
    }

    // Panes: only a pane the frame has shows; numbers outside 0-16 are none.
    const int pane = stage.PresentPane();
    EXPECT_TRUE(frame.HasPane(pane));
    frame.SetPaneVisible(pane, true);
    EXPECT_TRUE(frame.IsPaneVisible(pane));
    frame.SetPaneVisible(pane, false);
    EXPECT_FALSE(frame.IsPaneVisible(pane));
    for (int n = -1; n <= DOCKBAR_COUNT; ++n) {
        if (n == pane) continue;
        SCOPED_TRACE("pane " + std::to_string(n));
        EXPECT_FALSE(frame.HasPane(n));
        frame.SetPaneVisible(n, true);
        EXPECT_FALSE(frame.IsPaneVisible(n));
        frame.RefreshPane(n);
    }

    IdleWorkSpaceTree tree;
    stage.AttachTree(nullptr);
    EXPECT_EQ(frame.WorkSpaceTree(), nullptr);
    stage.AttachTree(&tree);
    EXPECT_EQ(frame.WorkSpaceTree(), &tree);
    stage.AttachTree(nullptr);
}
