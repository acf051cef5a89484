// The emulator going away and coming back during a session, walked in the
// real main window on the example: what the user is told while it is away,
// and the session taking up again once it answers.
#include "shell/tests/road/RoadFixture.h"

#include "abi/CommandIds.h"
#include "platform/core/Gbk.h"

namespace {

namespace fs = std::filesystem;
using road::Road;

class RoadEmulatorAway : public Road {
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
    std::string BuildPane() {
        QPlainTextEdit* text = road::BuildPaneText(frame);
        return text ? kiv::Utf8ToGbk(text->toPlainText().toStdString()) : std::string();
    }
};

// Ctrl+F8 while the emulator is away builds, and the build pane says the
// program was not loaded; F8 does not step. With the emulator back, Ctrl+F8
// loads, each stage of the load reported on one line, and F8 steps.
TEST_F(RoadEmulatorAway, BuildAndLoadWhileAwaySaysSoAndLoadsOnceItIsBack) {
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
    Key(Qt::Key_F8);
    EXPECT_EQ(MarkerLine(main), 0) << "F8 stepped with nothing loaded";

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
    Key(Qt::Key_F8);
    EXPECT_EQ(MarkerLine(main), 22) << "F8 does not step after the emulator came back";
    EXPECT_EQ(EmulatorPc(), LineAddress(main, 22));
}

} // namespace
