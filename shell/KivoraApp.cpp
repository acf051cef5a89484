#include "shell/KivoraApp.h"

#include <QApplication>

#include "abi/EnvironmentExports.h"
#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "memview/DumpDocument.h"
#include "memview/DumpPanes.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Registry.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScreenFit.h"
#include "platform/core/UserInteraction.h"
#include "shared/HostHelpers.h"
#include "editor/view/EditorDocument.h"
#include "outside/reg/DockBarReg.h"
#include "shell/AboutBox.h"
#include "shell/CommandRouter.h"
#include "shell/InfoWindows.h"
#include "shell/KivMainFrame.h"
#include "shell/PaneSet.h"
#include "shell/PaneTable.h"
#include "shell/ProjectCommands.h"
#include "shell/ProjectTreeAdapter.h"
#include "shell/ShellTexts.h"
#include "shell/ShortcutTable.h"
#include "shell/SingleInstance.h"
#include "shell/WorkSpaceTreeLink.h"
#include "panes/WorkspaceDockBars.h"

namespace {
constexpr const char* kLayoutKey = "Software\\Tarvos\\Kivora\\V3";
}

std::vector<int> RegisterProgramPaneFactories() {
    std::vector<int> registered;
    // The register pane, the memory and disassembly panes and the pane
    // library's panes come with the program.
    if (!FindPaneFactory(DOCKBAR_REGISTER)) {
        RegisterPaneFactory(DOCKBAR_REGISTER, [](int number, QWidget* frame) {
            auto* pane =
                new DebuggerPane<CDockBarReg>(number, kiv::ui::FromGbk(kDockPaneInfo[number].caption),
                                              kiv::ui::HandleFromWidget(frame), frame);
            return PaneParts{pane, 0};
        });
        registered.push_back(DOCKBAR_REGISTER);
    }
    for (int number : {DOCKBAR_DUMP, DOCKBAR_DISASM})
        if (!FindPaneFactory(number)) {
            RegisterPaneFactory(number, [](int n, QWidget* frame) {
                return kiv::memview::CreateDumpPane(n, kiv::ui::FromGbk(kDockPaneInfo[n].caption), frame);
            });
            registered.push_back(number);
        }
    for (int n : RegisterDockBarFactories())
        registered.push_back(n);
    return registered;
}

CKivoraApp::CKivoraApp() : commands_(std::make_unique<ProjectCommands>(host_)) {}

CKivoraApp::~CKivoraApp() {
    ExitInstance();
}

std::string CKivoraApp::CommandLine(int argc, char** argv, std::string* refused) {
    std::string line;
    const std::string program =
        argc > 0 && argv[0] ? kiv::FromSystemName(argv[0]).value_or("kivora") : "kivora";
    line.append(1, '"').append(program).append(1, '"');
    if (argc > 1 && argv[1]) {
        if (std::optional<std::string> project = kiv::FromSystemName(argv[1]))
            line.append(" \"").append(*project).append(1, '"');
        else if (refused)
            *refused = argv[1];
    }
    return line;
}

IWorkSpaceTree2* CKivoraApp::WorkSpaceTree() const {
    return tree_;
}

void CKivoraApp::SetWorkSpaceTree(IWorkSpaceTree2* tree) {
    tree_ = tree;
    if (frame_) frame_->SetWorkSpaceTree(tree);
}

CKivoraApp::Start CKivoraApp::InitInstance(const Options& options) {
    RegisterShellTexts();
    // 1. One instance per user and program name.
    if (options.singleInstance) {
        instance_ = std::make_unique<CSingleInstance>(options.instanceName);
        if (!instance_->Acquire()) {
            instance_->AskFirstToActivate();
            instance_.reset();
            return Start::SecondInstance;
        }
    }
    // 2-3. The registry; a stored layout of another version is dropped.
    registry_ = std::make_unique<kiv::Registry>();
    if (registry_->GetDword(kLayoutKey, "Version").value_or(0) != std::uint32_t(kiv::ui::kWorkspaceVersion)) {
        registry_->DeleteKey(kiv::ui::kWorkspaceKey);
        registry_->SetDword(kLayoutKey, "Version", std::uint32_t(kiv::ui::kWorkspaceVersion));
    }
    // 4-7. Parameter block, environment, debug state, debug-information reader.
    if (!host_.AllocateBlock()) {
        kiv::ErrorMessage(42019);
        return Start::Failed;
    }
    host_.CallPluginExport(kEnvironmentLibraryName, "InitKivoraParameter");
    kiv::ResetDebugState(*host_.Block());
    host_.LoadSymparse();

    for (int n : RegisterProgramPaneFactories())
        ownPaneFactories_.push_back(n);
    // The memory and disassembly windows come with the program.
    for (TemplateKind kind :
         {TemplateKind::Disasm, TemplateKind::Memory, TemplateKind::Memory2, TemplateKind::Binary})
        if (!FindTemplateMaker(kind)) {
            RegisterTemplateMaker(kind, [kind] { return kiv::memview::MakeDumpTemplate(kind); });
            ownTemplates_.push_back(kind);
        }
    // 9. The frame: its handle is published before its panes are made, since
    // they ask for the parameter block while being created.
    frame_ = std::make_unique<CMainFrame>(host_);
    frame_->setWindowTitle(QStringLiteral("Kivora"));
    QApplication::setWindowIcon(ProgramWindowIcon());
    SetMainFrameWindow(frame_->GetSafeHwnd());
    host_.State().hMainWnd = frame_->GetSafeHwnd();
    // 8. Document templates, in their fixed order; the editor's comes with the program.
    if (!FindTemplateMaker(TemplateKind::Editor)) {
        RegisterTemplateMaker(TemplateKind::Editor, [] { return kiv::editor::MakeEditorDocTemplate(); });
        ownTemplates_.push_back(TemplateKind::Editor);
    }
    kiv::editor::InstallBusEditorHost();
    panes_ = std::make_unique<PaneSet>(*frame_);
    commands_->Attach(frame_.get(), panes_.get());
    commands_->InitDocTemplates();
    // The end of the command route, the options library it keeps, the run
    // control on timer 3 and the global keys.
    router_ = std::make_unique<CommandRouter>(host_, *frame_);
    router_->Prefpanel().Load();
    router_->SetProjectCommands(commands_.get());
    router_->SetAboutBox([this] { ShowAboutBox(frame_.get()); });
    router_->SetStatusWindowToggle([this] {
        if (CStatusScratchpad* w = frame_->StatusWindow()) w->setVisible(!w->isVisible());
    });
    frame_->SetApplicationTarget(router_.get());
    DebugRunControl& run = router_->RunControl();
    frame_->SetAutoStepHandler([&run] { return run.OnAutoTimer(); });
    frame_->SetAutoStepStopper([&run] { run.StopOnKey(); });
    frame_->SetPollListener([router = router_.get()] { router->AfterPoll(); });
    shortcuts_ = std::make_unique<ShortcutTable>(frame_.get());
    frame_->SetShortcutTranslator(
        [keys = shortcuts_.get()](int key, int modifiers) { return keys->TranslateKey(key, modifiers); });
    frame_->SetForwardedKeyCheck([keys = shortcuts_.get()](int key) { return keys->IsHandledForward(key); });
    shortcuts_->Install();
    frame_->SetFileCheckThread(&fileCheck_);
    if (instance_) {
        const UINT activate = RegisterWindowMessage(instance_->MessageName());
        frame_->SetActivateMessage(activate);
        const HWND hwnd = frame_->GetSafeHwnd();
        instance_->Listen([hwnd, activate] { SendMessage(hwnd, activate, 0, 0); });
    }
    if (options.show) frame_->ShowStartPicture();
    if (!frame_->Create()) {
        kiv::ErrorMessage(42019);
        return Start::Failed;
    }
    // Projects go through the docked file tree; without it, through the stand-in.
    if (!tree_)
        if (auto* files = dynamic_cast<CDockBarWorkspace2*>(frame_->PaneAt(DOCKBAR_WORKSPACE2))) {
            treeLink_ = std::make_unique<CWorkSpaceTreeLink>(*files->GetPageCtrl());
            tree_ = treeLink_.get();
        }
    if (!adapter_ && !tree_) adapter_ = std::make_unique<CProjectTreeAdapter>();
    if (!tree_) tree_ = adapter_.get();
    frame_->SetWorkSpaceTree(tree_);
    services_ = std::make_unique<CShellServices>(*commands_, *panes_, frame_->ValueWindow());
    frame_->SetServices(services_.get());
    frame_->SetLayoutSaver([this] { return panes_->SaveLayout(); });
    frame_->resize(1024, 720);
    frame_->LoadWorkspace(*registry_);
    // The whole window on the screen, the window manager's frame counted: a
    // size or place stored on another screen (or at another scale), or the
    // size asked on a small one, must not put the status bar or the title
    // bar out of reach.
    kiv::ui::PlaceInsideScreen(frame_.get());
    QObject::connect(frame_.get(), &CMainFrame::frameClosed, frame_.get(),
                     [this] { frame_->SaveWorkspace(*registry_); });
    if (options.show) {
        frame_->show();
        frame_->LayoutStatusBar();
        // Painted now, as a synchronous update would, not only once the event
        // loop runs after the session and the project are up: the window
        // system's exposure is taken first (no input), then the frame is drawn.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        frame_->repaint();
    }
    // 10-11. Start-up picture away; the panes apply the display options.
    frame_->CloseStartPicture();
    frame_->WindowProc(UM_OPTIONS_CHANGED, 0, 0);
    // 12-13. The driver session and the file check's timer.
    frame_->StartDebugSession();
    frame_->SetTimer(CMainFrame::kFileCheckTimer, 1000);
    // 14. The start-up project.
    commands_->OpenStartupProject(options.commandLine.c_str());
    // 15-16. The file-check thread; every debugger window once.
    fileCheck_.Start(host_.Block()->pOpenFileList, frame_->GetSafeHwnd());
    frame_->RefreshAllWindows(0);
    return Start::Running;
}

int CKivoraApp::ExitInstance() {
    fileCheck_.Stop();
    if (frame_) {
        frame_->SetFileCheckThread(nullptr);
        if (!frame_->IsClosing() && host_.IsAllocated()) host_.UnloadEmulatorDriver();
        frame_->SetServices(nullptr);
        frame_->SetApplicationTarget(nullptr);
        frame_->SetAutoStepHandler({});
        frame_->SetAutoStepStopper({});
        frame_->SetPollListener({});
        frame_->SetShortcutTranslator({});
        frame_->SetForwardedKeyCheck({});
        shortcuts_.reset();
        router_.reset();
        commands_->Detach();
        frame_.reset();
    }
    services_.reset();
    panes_.reset();
    for (int n : ownPaneFactories_)
        UnregisterPaneFactory(n);
    ownPaneFactories_.clear();
    for (TemplateKind kind : ownTemplates_)
        UnregisterTemplateMaker(kind);
    ownTemplates_.clear();
    SetMainFrameWindow(0);
    tree_ = nullptr;
    treeLink_.reset();
    adapter_.reset();
    host_.FreeBlock();
    instance_.reset();
    return 0;
}
