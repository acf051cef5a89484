// The fakes tests stand in for the program's panes and modules, held to the
// real ones: a fake pane implements no interface of the shell that the
// program's pane of its number lacks, and a fake module exports no entry
// point the module it stands in for lacks (besides the tests' own controls).
// A fake that offers more than the real object hides the very fault a test
// with it should catch.
#include "shell/tests/ShellRig.h"

#include <functional>
#include <set>

#include <QApplication>

#include "platform/testing/TestSupport.h"
#include "platform/ui/Commands.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/Pane.h"
#include "shell/KivoraApp.h"
#include "shell/tests/ShellFrameContract.h"
#include "shell/tests/fakes/FakePanes.h"

namespace {

// The interfaces through which the shell reaches a pane.
struct PaneInterface {
    const char* name;
    std::function<bool(kiv::ui::Pane*)> implementedBy;
};
const PaneInterface kPaneInterfaces[] = {
    {"IDebuggerPane: the frame reads it again after a stop and when it is shown",
     [](kiv::ui::Pane* p) { return dynamic_cast<IDebuggerPane*>(p) != nullptr; }},
    {"CommandTarget: commands go to it while it has the focus",
     [](kiv::ui::Pane* p) { return dynamic_cast<kiv::ui::CommandTarget*>(p) != nullptr; }},
};

class FakeContract : public ShellRig {};

TEST_F(FakeContract, AFakePaneImplementsNothingTheProgramsPaneOfItsNumberLacks) {
    const std::vector<int> registered = RegisterProgramPaneFactories();
    auto make = [this](const PaneFactory* factory, int n) {
        return std::unique_ptr<kiv::ui::Pane>(factory ? (*factory)(n, frame.get()).pane : nullptr);
    };
    for (int n = 0; n < CMainFrame::kPaneCount; ++n) {
        SCOPED_TRACE("pane " + std::to_string(n));
        const std::unique_ptr<kiv::ui::Pane> fake(MakeFakePane(n, frame.get()).pane);
        const std::unique_ptr<kiv::ui::Pane> real = make(FindPaneFactory(n), n);
        for (const PaneInterface& i : kPaneInterfaces)
            if (i.implementedBy(fake.get())) {
                ASSERT_NE(real, nullptr) << "the fake stands in for a pane the program does not make";
                EXPECT_TRUE(i.implementedBy(real.get()))
                    << "the fake has, the program's pane lacks: " << i.name;
            }
    }
    // The panes that show the target: the frame reads them again after each
    // stop and when they are shown.
    for (int n : {DOCKBAR_REGISTER, DOCKBAR_SFR, DOCKBAR_DUMP, DOCKBAR_DISASM}) {
        const std::unique_ptr<kiv::ui::Pane> real = make(FindPaneFactory(n), n);
        ASSERT_NE(real, nullptr) << n;
        EXPECT_TRUE(kPaneInterfaces[0].implementedBy(real.get())) << "pane " << n;
    }
    for (int n : registered)
        UnregisterPaneFactory(n);
}

// The program's main window under the contract the headless tests' fake
// frame passes too (shell/tests/headless/FrameContractTest.cpp).
class NotingView : public kiv::ui::View {
  public:
    NotingView(std::vector<std::string>& log, std::string kind) {
        window_.Register(
            [&log, kind](UINT m, WPARAM, LPARAM) -> LRESULT {
                log.push_back(kind + " " + std::to_string(m));
                return 0;
            },
            this);
    }

  private:
    kiv::ui::MessageWindow window_;
};

class MainFrameStage : public ShellFrameStage {
  public:
    explicit MainFrameStage(CMainFrame& frame) : frame_(frame) {
        auto add = [&](TemplateKind kind, const char* name, const char* viewKind) {
            auto* t = frame.Area()->AddDocTemplate(std::make_unique<kiv::ui::DocTemplate>(
                name, "", [] { return new kiv::ui::Document; },
                [this, viewKind] { return new NotingView(log_, viewKind); }));
            frame.SetTemplate(kind, t);
            return t;
        };
        editors_ = add(TemplateKind::Editor, "Src", "editor");
        others_ = add(TemplateKind::Disasm, "Dis", "other");
    }
    ~MainFrameStage() override {
        CloseAllDocuments();
        frame_.SetTemplate(TemplateKind::Editor, nullptr);
        frame_.SetTemplate(TemplateKind::Disasm, nullptr);
    }
    IShellFrame& Frame() override { return frame_; }
    void OpenDocument(bool editor) override {
        ASSERT_NE((editor ? editors_ : others_)->OpenDocumentFile(""), nullptr);
    }
    void ModifyActiveDocument() override { frame_.Area()->ActiveDocument()->SetModifiedFlag(true); }
    void CloseAllDocuments() override {
        for (kiv::ui::DocTemplate* t : {editors_, others_})
            for (kiv::ui::Document* d : t->Documents())
                d->SetModifiedFlag(false);
        frame_.Area()->CloseAllDocuments(true);
        QApplication::processEvents();
    }
    void AttachTree(IWorkSpaceTree2* tree) override { frame_.SetWorkSpaceTree(tree); }
    std::vector<std::string> TakeViewMessages() override { return std::exchange(log_, {}); }
    int PresentPane() const override { return DOCKBAR_BUILD; }

  private:
    CMainFrame& frame_;
    kiv::ui::DocTemplate* editors_ = nullptr;
    kiv::ui::DocTemplate* others_ = nullptr;
    std::vector<std::string> log_;
};

class MainFrameContract : public ShellRig {
  protected:
    void SetUp() override {
        RegisterPaneFactory(DOCKBAR_BUILD, MakeFakePane);
        ShellRig::SetUp();
        UnregisterPaneFactories();
    }
};

TEST_F(MainFrameContract, TheMainWindowAnswersAsTheHeadlessTestsFakeFrameDoes) {
    MainFrameStage stage(*frame);
    CheckShellFrameContract(stage);
}

// The C entry points of a module (the linker's and C++'s own names start with "_").
std::set<std::string> EntryPoints(const std::string& path) {
    std::set<std::string> names;
    for (const std::string& name : kiv::test::ModuleExports(path))
        if (name[0] != '_') names.insert(name);
    return names;
}

TEST(FakeModules, AFakeExportsNothingTheModuleItStandsInForLacks) {
    struct Pair {
        std::string fake;
        const char* real;
        // What only the fake exports: the tests' controls, and read exports
        // named by the fake's own descriptors (the host calls whatever a
        // descriptor names).
        std::set<std::string> fakeOnly;
    };
    const std::string shellFakes = KIV_SHELL_FAKE_DIR;
    const Pair pairs[] = {
        {shellFakes + "/FakeDriver1.so",
         "TQ38UX.so",
         {"FakeControl", "FakeVersion", "Read_Fake", "Read_Chunk", "Status_Fake"}},
        {shellFakes + "/FakeHaltlist.so", "Haltlist.so", {}},
        {shellFakes + "/FakeSetupdesk.so", "Setupdesk.so", {}},
#ifdef KIV_FAKE_DUMP_DRIVER
        {KIV_FAKE_DUMP_DRIVER, "TQ38UX.so", {"FakeDriver_State"}},
#endif
#ifdef KIV_FAKE_TARGET
        {KIV_FAKE_TARGET,
         "TQ38UX.so",
         {"FakeTarget_Fail", "FakeTarget_LastCount", "FakeTarget_Memory", "FakeTarget_Reset"}},
#endif
#ifdef KIV_FAKE_SYMPARSE
        {KIV_FAKE_SYMPARSE,
         "Symparse.so",
         {"FakeSymparse_AddEntry", "FakeSymparse_AddVariable", "FakeSymparse_Reset"}},
#endif
#ifdef KIV_FAKE_SCAFFOLD
        {KIV_FAKE_SCAFFOLD, "Scaffold.so", {}},
#endif
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.fake);
        const std::set<std::string> fake = EntryPoints(pair.fake);
        const std::set<std::string> real = EntryPoints(kiv::test::FindBuiltProgram(pair.real));
        ASSERT_FALSE(fake.empty()) << "no exports read";
        ASSERT_FALSE(real.empty()) << "no exports read from " << pair.real;
        for (const std::string& name : fake)
            if (!pair.fakeOnly.count(name)) {
                EXPECT_TRUE(real.count(name)) << pair.real << " lacks " << name;
            }
        for (const std::string& name : pair.fakeOnly)
            EXPECT_TRUE(fake.count(name)) << "the fake no longer exports " << name;
    }
}

} // namespace
