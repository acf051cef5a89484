// A debug session across what breaks it, walked in the real main window: the
// emulator going away and coming back (what the user is told while it is
// away, the session taking up again once it answers), and the project closed
// and opened again (its breakpoints still stop the program), in the example
// and in a project of Chinese names.
#include "shell/tests/road/RoadFixture.h"

#include <QLineEdit>

#include "abi/CommandIds.h"
#include "platform/core/Gbk.h"

namespace {

namespace fs = std::filesystem;
using road::Road;

class RoadSession : public Road {
  protected:
    // The emulator stopped; polls until the program has seen the link go.
    bool StopEmulator() {
        emulator.reset();
        return kiv::test::RepeatUntil([this] { return app.Host().State().nRunState == 0; },
                                      [this] {
                                          Poll(1);
                                          QTest::qWait(5);
                                      });
    }
    // The debug-message pane's text (GBK), and how many times it says
    // 仿真器通讯错误，出现错误！
    std::string MessagePane() {
        kiv::ui::Pane* pane = frame->PaneAt(DOCKBAR_DEBUG_MESSAGE);
        QPlainTextEdit* text = pane ? pane->findChild<QPlainTextEdit*>() : nullptr;
        return text ? kiv::Utf8ToGbk(text->toPlainText().toStdString()) : std::string();
    }
    int LinkFailures() {
        const std::string words = "\xB7\xC2\xD5\xE6\xC6\xF7\xCD\xA8\xD1\xB6\xB4\xED\xCE\xF3\xA3\xAC"
                                  "\xB3\xF6\xCF\xD6\xB4\xED\xCE\xF3\xA3\xA1";
        const std::string text = MessagePane();
        int n = 0;
        for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
            ++n;
        return n;
    }
    std::string BuildPane() {
        QPlainTextEdit* text = road::BuildPaneText(frame);
        return text ? kiv::Utf8ToGbk(text->toPlainText().toStdString()) : std::string();
    }
    // F2 on line 26 of source (MOV R7,COUNT) after a build and load, the
    // project (projectFile) closed and opened again and built and loaded with
    // no source open: F9 stops on the line, and source opened shows the
    // breakpoint and the marker there.
    void ExpectBreakpointToSurviveReopening(const fs::path& projectFile, const fs::path& source) {
        ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
        kiv::editor::CKivEditorView* view = OpenSource(source, 26);
        ASSERT_NE(view, nullptr);
        KeyIn(view, Qt::Key_F2);
        ASSERT_TRUE(view->Buffer().GetLineInfo(25)->wMarkState & kiv::editor::HasBreakpoint);
        const int address = LineAddress(view, 26);
        ASSERT_GT(address, 0);
        Command(ID_FILE_CLOSE);
        Command(ID_PROJECT_CLOSE);
        ASSERT_EQ(app.WorkSpaceTree()->IsProjectClose(), 1);

        script.AnswerFiles({Gbk(projectFile)});
        Command(ID_PROJECT_OPEN);
        ASSERT_EQ(app.WorkSpaceTree()->IsProjectClose(), 0) << "the project did not open again";
        ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
        Key(Qt::Key_F9);
        ASSERT_TRUE(PollUntilStopped()) << "F9 ran past the breakpoint set before the project was closed";
        EXPECT_EQ(EmulatorPc(), address);
        view = OpenSource(source, 1);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(MarkerLine(view), 26);
        EXPECT_TRUE(view->Buffer().GetLineInfo(25)->wMarkState & kiv::editor::HasBreakpoint);
    }
};

// Ctrl+F8 while the emulator is away builds, and the build pane says the
// program was not loaded; F8 does not step. With the emulator back, Ctrl+F8
// loads, each stage of the load reported on one line, and F8 steps.
TEST_F(RoadSession, BuildAndLoadWhileAwaySaysSoAndLoadsOnceItIsBack) {
    const fs::path folder = StartWithExample();
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 19);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(StopEmulator()) << "the program did not see the emulator go";

    UseBuiltTools();
    Key(Qt::Key_F8, Qt::ControlModifier);
    ASSERT_TRUE(fs::exists(OnDisk(Controller()->GetOutPutName()))) << "Ctrl+F8 built nothing";
    EXPECT_EQ(app.Host().Block()->pDebugState->bSourceDebug, 0);
    const std::string pane = BuildPane();
    // 正在下载程序代码到仿真器... / 仿真器通讯错误，出现错误！
    EXPECT_NE(
        pane.find("\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8\xB3\xCC\xD0\xF2\xB4\xFA\xC2\xEB\xB5\xBD\xB7\xC2\xD5\xE6"
                  "\xC6\xF7"),
        std::string::npos)
        << "the build pane does not name the download";
    EXPECT_NE(pane.find("\xB7\xC2\xD5\xE6\xC6\xF7\xCD\xA8\xD1\xB6\xB4\xED\xCE\xF3\xA3\xAC"
                        "\xB3\xF6\xCF\xD6\xB4\xED\xCE\xF3\xA3\xA1"),
              std::string::npos)
        << "the build pane does not say that the download failed:\n"
        << pane;
    // F8 in the source says what the load said: the link failed.
    main->setFocus(Qt::OtherFocusReason);
    KeyIn(main, Qt::Key_F8);
    EXPECT_EQ(MarkerLine(main), 0) << "F8 stepped with nothing loaded";
    EXPECT_TRUE(frame->PaneAt(DOCKBAR_DEBUG_MESSAGE)->IsPaneVisible()) << "F8 does not show the message pane";
    EXPECT_EQ(LinkFailures(), 1) << "F8 does not say that the link failed:\n"
                                 << kiv::GbkToUtf8(MessagePane());
    Shot("session-f8-while-away");

    emulator = std::make_unique<kiv::driver::test::EmulatorOnPty>(ports);
    ASSERT_TRUE(PollUntilIdentified()) << "the emulator back was not identified";
    Poll(5);
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    // Each stage's result follows its text on one line: 下载程序代码到仿真器......完成！
    EXPECT_NE(BuildPane().find("\xCF\xC2\xD4\xD8\xB3\xCC\xD0\xF2\xB4\xFA\xC2\xEB\xB5\xBD\xB7\xC2\xD5\xE6"
                               "\xC6\xF7......\xCD\xEA\xB3\xC9\xA3\xA1\n"),
              std::string::npos)
        << BuildPane();
    main->setFocus(Qt::OtherFocusReason);
    KeyIn(main, Qt::Key_F8);
    EXPECT_EQ(MarkerLine(main), 22) << "F8 does not step after the emulator came back";
    EXPECT_EQ(EmulatorPc(), LineAddress(main, 22));
    EXPECT_EQ(LinkFailures(), 1) << "F8 with the emulator back says the link failed";
}

// Ctrl+F2 while the program runs: the time toolbar shows the time of the
// reset, the run counter read after it (nothing has run since), as a reset
// of the stopped program does, not the time of the run the reset ended.
TEST_F(RoadSession, AResetWhileRunningShowsTheResetsRunTime) {
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 19);
    ASSERT_NE(main, nullptr);
    // The time toolbar shown for the test, and hidden again after it: the
    // program keeps its toolbars for the next start.
    const bool shown = frame->ToolBarById(105)->isVisible();
    if (!shown) Command(ID_VIEW_TOOLBAR_TIME);
    auto* total = frame->findChild<QLineEdit*>("Box_32490");
    auto* last = frame->findChild<QLineEdit*>("Box_32491");
    ASSERT_TRUE(total && last && total->isVisible());
    KeyIn(main, Qt::Key_F2, Qt::ControlModifier);
    const QString resetTotal = total->text(), resetLast = last->text();
    ASSERT_FALSE(resetTotal.isEmpty());

    KeyIn(main, Qt::Key_F9);
    ASSERT_TRUE(kiv::test::RepeatUntil([&] { return last->text() != resetLast; },
                                       [this] {
                                           Poll(1);
                                           QTest::qWait(5);
                                       }))
        << "the run's time is not shown while it runs";
    const QString running = last->text();
    KeyIn(main, Qt::Key_F2, Qt::ControlModifier);
    Poll(5);
    bool stillRunning = true;
    EXPECT_EQ(EmulatorPc(&stillRunning), 0);
    EXPECT_FALSE(stillRunning);
    EXPECT_EQ(total->text().toStdString(), resetTotal.toStdString())
        << "while running: " << running.toStdString();
    EXPECT_EQ(last->text().toStdString(), resetLast.toStdString());
    Shot("session-reset-while-running");
    if (!shown) Command(ID_VIEW_TOOLBAR_TIME);
}

TEST_F(RoadSession, ABreakpointStopsTheProgramAfterTheExampleIsOpenedAgain) {
    const fs::path folder = StartWithExample();
    ExpectBreakpointToSurviveReopening(folder.parent_path() / "BLINK.kpf", folder / "MAIN.ASM");
}

TEST_F(RoadSession, ABreakpointStopsTheProgramAfterAProjectOfChineseNamesIsOpenedAgain) {
    const std::string work = "\xE9\xA1\xB9\xE7\x9B\xAE \xE7\x9B\xAE\xE5\xBD\x95"; // 项目 目录
    const std::string project = "\xE9\x97\xAA\xE7\x81\xAF";                       // 闪灯
    const std::string main = "\xE4\xB8\xBB\xE7\xA8\x8B\xE5\xBA\x8F.ASM";          // 主程序.ASM
    const std::string delay = "\xE5\xBB\xB6\xE6\x97\xB6.ASM";                     // 延时.ASM
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path place = road::FreshFolder(scratch, "road-cn") / work;
    fs::create_directories(place);
    const fs::path folder = NewProject(place, project);
    ASSERT_FALSE(folder.empty());
    fs::copy_file(road::ExampleSources() / "MAIN.ASM", folder / main);
    fs::copy_file(road::ExampleSources() / "DELAY.ASM", folder / delay);
    AddFiles(folder, {main, delay});
    ExpectBreakpointToSurviveReopening(folder.parent_path() / (project + ".kpf"), folder / main);
}

} // namespace
