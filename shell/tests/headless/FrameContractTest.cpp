// The fake main window held to the contract the program's main window also
// passes (FakeContractTest in shell_tests).
#include "shell/tests/ShellFrameContract.h"
#include "shell/tests/headless/FakeShellFrame.h"

namespace {

// Adapts the fake to the stage through which the shared contract checks act, so those checks need
// not know which frame they drive.
class FakeStage : public ShellFrameStage {
  public:
    IShellFrame& Frame() override { return frame; }
    void OpenDocument(bool editor) override { frame.Open(editor); }
    // Needs an open document, as Active() is null without one.
    void ModifyActiveDocument() override { frame.Active()->modified = true; }
    void CloseAllDocuments() override { frame.CloseAll(); }
    void AttachTree(IWorkSpaceTree2* tree) override { frame.tree = tree; }
    // Drains the records: a second call without new messages returns nothing. The result is
    // grouped by document in opening order, not by the time of sending.
    std::vector<std::string> TakeViewMessages() override {
        std::vector<std::string> got;
        for (FakeShellFrame::Document& d : frame.documents) {
            for (UINT m : d.messages)
                got.push_back((d.editor ? "editor " : "other ") + std::to_string(m));
            d.messages.clear();
        }
        return got;
    }
    // Has to name a pane the frame below was built with; every other number counts as absent
    // there.
    int PresentPane() const override { return DOCKBAR_BUILD; }

    FakeShellFrame frame{{DOCKBAR_BUILD}};
};

TEST(FakeShellFrame, AnswersAsTheProgramsMainWindowDoes) {
    FakeStage stage;
    CheckShellFrameContract(stage);
}

} // namespace
