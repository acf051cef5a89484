// The whole start-up and close of the program in-process, with the fake
// driver installed under the configured driver's name.
#include "shell/tests/ShellRig.h"

#include <QGuiApplication>
#include <QScreen>

#include "abi/Messages.h"
#include "shell/KivoraApp.h"
#include "shell/tests/InProcessStart.h"

namespace {

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program = kiv::ProgramDir();
        logPath = (fs::path(std::getenv("TMPDIR")) / "app.log").string();
        ::setenv("KIV_FAKE_LOG", logPath.c_str(), 1);
        const std::string bin = std::getenv("KIV_BIN_DIR");
        for (const char* name : {"KivEnvironment.so", "Symparse.so"})
            fs::copy_file(fs::path(bin) / name, fs::path(program) / name,
                          fs::copy_options::overwrite_existing);
        // The environment's first start configures "TQ38UX.DLL": the fake stands in for it.
        fs::copy_file(fs::path(KIV_SHELL_FAKE_DIR) / "FakeDriver1.so", fs::path(program) / "TQ38UX.so",
                      fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        kiv::test::EmptyFolder(program);
        kiv::test::EmptyFolder(kiv::UserStoreDir());
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction useScript{script};
    std::string program, logPath;
};

TEST_F(AppTest, StartsInOrderRunsASessionAndClosesCleanly) {
    CKivoraApp app;
    ASSERT_EQ(app.InitInstance(InProcessOptions(false)), CKivoraApp::Start::Running);
    CPluginHost& host = app.Host();
    CMainFrame* frame = app.Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(host.State().hMainWnd, frame->GetSafeHwnd());
    EXPECT_EQ(GetMainFrameWindow(), frame->GetSafeHwnd());
    EXPECT_STREQ(host.State().szDriverFile, "TQ38UX.DLL") << "filled by the environment";
    EXPECT_NE(host.State().hSymparse, 0u);
    EXPECT_NE(host.State().hDriver, 0u);
    EXPECT_EQ(host.CallLog(), (std::vector<std::string>{"DriveBufferSize", "DriveInit", "Read_State"}));
    EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kPollTimer));
    EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kFileCheckTimer));
    EXPECT_TRUE(app.FileCheck().IsRunning());
    EXPECT_FALSE(frame->IsStartPictureVisible());
    GLOBALDATA* asked = nullptr;
    SendMessage(frame->GetSafeHwnd(), UM_GET_GLOBALDATA, 0, LPARAM(&asked));
    EXPECT_EQ(asked, host.Block());
    // The memory and disassembly panes and the four memory-window templates come with the program.
    for (int n : {DOCKBAR_DUMP, DOCKBAR_DISASM})
        EXPECT_NE(dynamic_cast<IDebuggerPane*>(frame->PaneAt(n)), nullptr) << n;
    for (TemplateKind kind :
         {TemplateKind::Disasm, TemplateKind::Memory, TemplateKind::Memory2, TemplateKind::Binary})
        EXPECT_NE(frame->Template(kind), nullptr) << int(kind);

    EXPECT_TRUE(frame->close());
    EXPECT_EQ(host.State().hDriver, 0u);
    EXPECT_EQ(host.State().hSymparse, 0u);
    EXPECT_FALSE(app.FileCheck().IsRunning()) << "joined before the block goes";
    EXPECT_EQ(Log(), (std::vector<std::string>{"init 1", "free 1", "unload 1"}));
    EXPECT_TRUE(script.requests().empty());
    app.ExitInstance();
    EXPECT_FALSE(host.IsAllocated());
    EXPECT_EQ(GetMainFrameWindow(), 0u);
}

// The main window opens inside the screen's available area, status bar,
// title bar and borders and all: the first time (1024 x 720 asked for) and
// when it comes back from a size stored larger than the screen and partly
// off it (1400 x 950, as kept at twice the scale of a 2880 x 1800 screen).
// The offscreen test screen is 800 x 800; a window manager's own placement
// is tried under a real X server (shell/tests/desktop).
TEST_F(AppTest, TheMainWindowOpensInsideTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(area.width(), 1024);
    for (const char* start : {"first", "restored"}) {
        SCOPED_TRACE(start);
        CKivoraApp app;
        ASSERT_EQ(app.InitInstance(InProcessOptions(true)), CKivoraApp::Start::Running);
        CMainFrame* frame = app.Frame();
        QCoreApplication::processEvents();
        const QRect outer = frame->frameGeometry();
        EXPECT_TRUE(area.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        frame->setGeometry(300, 200, 1400, 950);
        EXPECT_TRUE(frame->close());
        app.ExitInstance();
    }
}

} // namespace
