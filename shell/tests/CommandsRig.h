/*
 * Builds the fixture that runs project commands against fakes a test can steer and listen to.
 * SetUp registers pane and template factories before ShellRig makes the frame, then hangs the
 * tree, commands and services on that frame; TearDown takes those pointers off the frame before
 * their objects go. A test sets results on the tree or the document class, runs a command, then
 * reads traffic, the save list or a view's info. Traffic and the document's static fields outlive
 * a single test, so SetUp clears them.
 */
#pragma once
// ProjectCommands over the shell rig: a fake file tree, test templates whose
// views log the messages they get, seventeen plain panes (the build pane's
// view is a logging window) and a temporary folder of files.
#include "shell/tests/ShellRig.h"

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <functional>
#include <map>

#include "abi/Messages.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/Gbk.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/Pane.h"
#include "platform/ui/QtText.h"
#include "shell/PaneSet.h"
#include "shell/ProjectCommands.h"
#include "shell/ProjectTreeAdapter.h"

// Everything the fakes heard, in order.
inline std::vector<std::string> traffic;

class TestDoc : public kiv::ui::Document {
  public:
    // Static because a template creates the documents, so a test can order a failure before any
    // document exists.
    static inline bool failSave = false;
    static inline std::vector<std::string> saves;
    bool OnOpenDocument(const std::string&) override { return true; }
    bool OnSaveDocument(const std::string& path) override {
        // A refused save leaves before the file, the list and the modified flag are touched, so
        // the document still counts as changed.
        if (failSave) return false;
        std::ofstream(path) << "saved";
        saves.push_back(path);
        SetModifiedFlag(false);
        return true;
    }
};

// kind: 0 editor, 1 disassembly, 2 memory, 3 binary file.
class TestView : public kiv::ui::View, public IDumpView {
  public:
    explicit TestView(int kind) : kind_(kind) {
        window_.Register(
            [this](UINT m, WPARAM w, LPARAM) -> LRESULT {
                // Message 1500 with w = 2 is logged as "editor 1500 2". Views of the other kinds
                // answer 0 and log nothing, so such entries count editor messages alone.
                if (kind_ == 0) traffic.push_back("editor " + std::to_string(m) + " " + std::to_string(w));
                return 0;
            },
            this);
    }
    int IsDisasmWindow() const override { return kind_ == 1; }
    int IsDumpWindow() const override { return kind_ == 2; }
    int IsBinaryFile() const override { return kind_ == 3; }
    void SetBinaryFileInfo(const char* path) override { info = std::string("binary ") + path; }
    void SetDumpInfomation(const _MemoryItem* item) override { info = std::string("dump ") + item->szName; }
    void SetDisasmInfomation(const _DisasmItem* item) override {
        info = std::string("disasm ") + item->szName;
    }
    // Holds the last setter's call; the prefix "binary", "dump" or "disasm" tells which setter it
    // was.
    std::string info;

  private:
    int kind_;
    kiv::ui::MessageWindow window_;
};

class FakeTree : public IWorkSpaceTree2 {
  public:
    bool open = false;
    std::string project, sys;
    // Zero makes the matching call fail. For open, new and input a failure also leaves the open
    // flag as it was.
    int buildResult = 1, translateResult = 1, openResult = 1, newResult = 1, inputResult = 1;
    bool srcFound = false;
    std::string srcFile;
    unsigned long srcLine = 0;

    // The start-up opens the project named on the command line.
    int InitDialog(const char* commandLine) override {
        // An empty path answers 0 without touching the tree; otherwise the result is that of
        // OpenProject, so openResult governs the start-up too.
        const std::string path = StartupProjectOf(commandLine);
        return path.empty() ? 0 : OpenProject(path.c_str());
    }
    int IsProjectClose() override { return open ? 0 : 1; }
    // CloseProject keeps the old path and folder in their fields; the open flag alone makes a
    // closed tree answer with empty strings.
    std::string GetActiveProject() override { return open ? project : std::string(); }
    std::string GetProjectSysPath() override { return open ? sys : std::string(); }
    int GetAllSourceFiles(std::vector<std::string>*) override { return 0; }
    int GetLanguageInSourceGroup(const char*) override { return 0; }
    int GetSrcFile(unsigned char, unsigned long, char* file, unsigned long& line) override {
        // Without a source position neither output is written, so the caller's file and line keep
        // their values.
        if (!srcFound) return 0;
        // The caller's buffer must hold 256 bytes; a longer path is cut to 255 characters and the
        // terminator.
        std::snprintf(file, 256, "%s", srcFile.c_str());
        line = srcLine;
        return 1;
    }
    int NewProject() override {
        // Opens without giving a path: the active project then reads as whatever the field held,
        // which is empty in a fresh tree.
        if (newResult) open = true;
        return newResult;
    }
    int OpenProject(const char* path) override {
        if (!openResult || !path) return 0;
        open = true;
        project = path;
        sys = kiv::FolderOf(project) + "/System";
        // The folder is made on disk, with its parents, and one that exists already is no error.
        fs::create_directories(sys);
        return 1;
    }
    int SaveProject() override { return open ? 1 : 0; }
    int CloseProject() override {
        open = false;
        return 1;
    }
    int OutputProject() override { return 1; }
    int InputProject() override {
        if (inputResult) open = true;
        return inputResult;
    }
    int TranslateFile(const char* path) override {
        // Logged before the result is returned, so a translation told to fail is still heard.
        traffic.push_back(std::string("translate ") + path);
        return translateResult;
    }
    int Build(int rebuild) override {
        traffic.push_back("build " + std::to_string(rebuild));
        return buildResult;
    }
    void CleanProject() override {}
    int AddFile(int) override { return 0; }
    int CopyFileA(int) override { return 0; }
    void DoProjectProperty(int) override {}
    void DoProjectSearch(const char*) override {}
    void DoFilesSearch(const char*) override {}
};

class CommandsRig : public ShellRig {
  protected:
    void SetUp() override {
        traffic.clear();
        TestDoc::failSave = false;
        TestDoc::saves.clear();
        // Registered before ShellRig::SetUp, because the build pane's factory hands out this
        // window's handle. LPARAM is read as a message line for UM_ADD_MESSAGE_LINE alone.
        buildView.Register([](UINT m, WPARAM, LPARAM l) -> LRESULT {
            if (m == UM_ADD_MESSAGE_LINE)
                traffic.push_back(std::string("line ") +
                                  reinterpret_cast<const _MessageLineItem*>(l)->szMessage);
            if (m == UM_GOTO_NEXT_MESSAGE) traffic.push_back("goto");
            return 0;
        });
        // The frame makes its panes while ShellRig sets it up, so every factory must be in place
        // by then. Only the build pane reports a view window; the others give 0.
        for (int n = 0; n < DOCKBAR_COUNT; ++n)
            RegisterPaneFactory(n, [this](int number, QWidget* f) {
                auto* pane = new kiv::ui::Pane(number, kiv::ui::FromGbk(kDockPaneInfo[number].caption), f);
                return PaneParts{pane, number == DOCKBAR_BUILD ? buildView.hwnd() : 0};
            });
        // Works in two stages: the outer call fixes kind and filter, the returned closure makes
        // the template when asked. Both memory templates get kind 2 and so share the name "T2".
        auto maker = [](int kind, std::string filter) {
            return [kind, filter] {
                return std::make_unique<kiv::ui::DocTemplate>(
                    "T" + std::to_string(kind), filter, [] { return new TestDoc; },
                    [kind] { return new TestView(kind); });
            };
        };
        // The filter is two fields, each ended by a NUL: 18 + 1 and 9 + 1 make 29. Without the
        // explicit length the string would stop at the first NUL.
        RegisterTemplateMaker(TemplateKind::Editor,
                              maker(0, std::string("Source (*.asm;*.c)\0*.asm;*.c\0", 29)));
        RegisterTemplateMaker(TemplateKind::Disasm, maker(1, ""));
        RegisterTemplateMaker(TemplateKind::Memory, maker(2, ""));
        RegisterTemplateMaker(TemplateKind::Memory2, maker(2, ""));
        RegisterTemplateMaker(TemplateKind::Binary, maker(3, ""));
        ShellRig::SetUp();
        frame->SetWorkSpaceTree(&tree);
        panes = std::make_unique<PaneSet>(*frame);
        commands = std::make_unique<ProjectCommands>(host);
        commands->Attach(frame.get(), panes.get());
        commands->InitDocTemplates();
        // Built after the commands and the panes because it is given both by dereferencing their
        // pointers.
        services = std::make_unique<CShellServices>(*commands, *panes, frame->ValueWindow());
        frame->SetServices(services.get());
        frame->SetApplicationTarget(commands.get());
    }
    void TearDown() override {
        // The frame is still alive here, so its pointers are emptied before the services and
        // commands they name are destroyed.
        frame->SetServices(nullptr);
        frame->SetApplicationTarget(nullptr);
        frame->SetWorkSpaceTree(nullptr);
        commands.reset();
        services.reset();
        ShellRig::TearDown();
        panes.reset();
        UnregisterPaneFactories();
        UnregisterTemplateMakers();
    }

    std::string WriteFile(const std::string& name, const std::string& content) {
        const std::string path = dir + "/" + name;
        WriteFileAt(path, content);
        return path;
    }
    static void WriteFileAt(const std::string& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
    static int Count(const std::string& entry) {
        return int(std::count(traffic.begin(), traffic.end(), entry));
    }
    int QuestionsAsked() const {
        int n = 0;
        // Each comparison adds 0 or 1. The low four bits of the style name the button set, so an
        // added icon does not matter: 0x23 & 0xF is 3, which is MB_YESNOCANCEL.
        for (const auto& r : script.requests())
            n += r.kind == kiv::ScriptedInteraction::Kind::Message && (r.style & 0xF) == MB_YESNOCANCEL;
        return n;
    }
    static TestView* ViewOf(kiv::ui::Document* doc) {
        // The unchecked cast holds because all templates registered here make a TestView.
        return static_cast<TestView*>(ProjectCommands::GetFirstView(doc));
    }
    void OpenProject(const std::string& path) {
        tree.openResult = 1;
        tree.OpenProject(path.c_str());
    }
    void LoadFakeDriver() {
        Install("FakeDriver1.so", "FakeDrv.so");
        Configure("FakeDrv.so");
        frame->StartDebugSession();
        // Without the timer no poll reaches the driver between a test's own steps; the counters
        // are zeroed below so that the session's start does not count either.
        frame->KillTimer(CMainFrame::kPollTimer);
        ASSERT_NE(Control(), nullptr);
        Control()->downloadResult = 1;
        Control()->downloadCalls = 0;
        Control()->chunkCalls = 0;
    }
    static QString ArtifactFolder() { return kiv::test::ArtifactFolder(QStringLiteral("shell")); }
    // Pixels clearly darker than the image's top-right corner.
    static int InkIn(const QImage& image, const QRect& area) {
        // The background is sampled two pixels from the right edge in the third row, so that spot
        // must be free of drawing.
        return DarkerPixels(image, area, image.pixel(image.width() - 2, 2));
    }

    FakeTree tree;
    kiv::ui::MessageWindow buildView;
    std::unique_ptr<PaneSet> panes;
    std::unique_ptr<ProjectCommands> commands;
    std::unique_ptr<CShellServices> services;
    kiv::test::TempDir scratch;
    // Must stay below scratch: members are initialised in the order they are declared.
    std::string dir = scratch.path();
};
