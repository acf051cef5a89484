// The main road as a person walks it, in the real main window in-process:
// commands by id, keys through the frame's shortcut filter, message boxes
// through the scripted interaction, the emulator stand-in on a pty in the
// test's own port folder. At each stop the panes are compared with s51 on
// the same program. Stages whose windows or commands are not in the program
// yet are skipped with the name of what is missing.
#include "shell/tests/road/RoadFixture.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

using road::Road;
namespace fs = std::filesystem;

TEST_F(Road, S01_StartUpShowsTheMainWindowPaintedWithTheDriverUp) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_GE(kiv::shell::RefreshesDone(), 1u) << "start-up refreshes every window once";
    ASSERT_NE(frame->PaneAt(DOCKBAR_REGISTER), nullptr) << "the registers pane comes with the program";
    Shot("01-startup");
}

TEST_F(Road, S02_NewProjectAddFilesBuildAndLoad) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path folder = NewProjectWithSources("BLINK");
    ASSERT_FALSE(folder.empty());
    CKivGroup* group = Controller()->GetKivGroup();
    ASSERT_EQ(group->GetItemChildCount(KIV_GROUP_SOURCE), 2) << "MAIN.ASM and DELAY.ASM in the source group";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(fs::path(group->GetItem(KIV_GROUP_SOURCE, i)->szPath).filename().string(),
                  i == 0 ? "MAIN.ASM" : "DELAY.ASM");
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    frame->PaneAt(DOCKBAR_REGISTER)->ShowPane(true, false);
    Poll(2);
    ExpectPaneMatchesPeer({0, -1});

    QPlainTextEdit* pane = road::BuildPaneText(frame);
    ASSERT_NE(pane, nullptr) << "the build pane has a text box";
    EXPECT_TRUE(pane->isVisible()) << "Ctrl+F8 shows the build pane";
    // The download report fills the pane: scrolled to its top, as a person
    // scrolls up to read what was built.
    pane->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    shot.save(road::ArtifactFolder() + "/02-new-project-built.png");
    road::ExpectDrawnWithGlyphs(pane, frame, shot, QString::fromUtf8("产生代码并装入"));
}

// What the shell offers now: the program in code memory, with no source
// window F7 traces one instruction and F8 steps over a call, Ctrl+F2 resets;
// the registers pane follows and shows what s51 shows at the same stop.
TEST_F(Road, S03_InstructionStepsAndResetByKeyMatchS51InTheRegistersPane) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(LoadProgram());
    frame->PaneAt(DOCKBAR_REGISTER)->ShowPane(true, false);
    Key(Qt::Key_F2, Qt::ControlModifier);
    ASSERT_EQ(EmulatorPc(), 0);
    ExpectPaneMatchesPeer({0, -1});
    // F7 traces one instruction: through the set-up and the loop to the call.
    const unsigned stops[] = {1, 2, 3, 6, 7};
    unsigned done = 0;
    for (unsigned steps : stops) {
        SCOPED_TRACE("after " + std::to_string(steps) + " instructions");
        for (; done < steps; ++done)
            Key(Qt::Key_F7);
        ExpectPaneMatchesPeer({steps, -1});
    }
    // F8 steps over the call (LCALL DELAY, three bytes): s51 runs to the
    // first arrival after it.
    const int call = EmulatorPc();
    ASSERT_GT(call, 0);
    Key(Qt::Key_F8);
    {
        SCOPED_TRACE("F8 over the call");
        ExpectPaneMatchesPeer({0, call + 3});
    }
    Shot("03-steps");
    // A reset keeps internal RAM (R7 and COUNT stay counted), so only the
    // registers a reset sets are compared.
    Key(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(EmulatorPc(), 0);
    const auto rows = RegisterRows();
    for (const auto& [name, value] :
         std::map<std::string, std::string>{{"PC", "0000"}, {"SP", "07"}, {"A", "00"}})
        if (rows.count(name)) {
            EXPECT_EQ(rows.at(name), value) << name << " after Ctrl+F2";
        }
    Shot("04-reset");
}

// Until the project commands are routed: the example opened on the command
// line (as ./kiv run opens it), built through the project controller with
// qas and qlk, loaded by the driver's own download, and traced.
TEST_F(Road, S02b_ExampleOpenedAtStartUpBuildsThroughTheControllerAndLoads) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    const auto dir = road::FreshFolder(scratch, "road-example");
    fs::copy(fs::path(road::EnvOrEmpty("KIV_SOURCE_DIR")) / "examples" / "blink", dir,
             fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(Start((dir / "BLINK.kpf").string()));
    CProjectCtrl* controller = Controller();
    ASSERT_NE(controller, nullptr);
    UseBuiltTools();
    ASSERT_EQ(controller->Build(1, 0), 1);
    omf = controller->GetOutPutName();
    ASSERT_TRUE(fs::exists(omf)) << omf;
    ASSERT_EQ(controller->Convert(nullptr), 1);
    ASSERT_EQ(app.Host().CallDriver("DownLoadCode"), 1);
    Poll(3);
    hex = (dir / "blink.hex").string();
    std::string error;
    ASSERT_TRUE(road::OmfToHex(omf, hex, &error)) << error;
    frame->PaneAt(DOCKBAR_REGISTER)->ShowPane(true, false);
    Key(Qt::Key_F2, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_F7);
    ExpectPaneMatchesPeer({3, -1});
    Shot("02-example-built-loaded");
}

// Two places that run one program folder (an installed program, or one build
// run from two checkouts), each with its own data folder as ./kiv run gives
// it: the second opens its own copy of the example without being asked
// whether to replace the first one's in the project manager.
TEST_F(Road, S02c_ASecondPlaceOpensItsOwnExampleWithoutTheReplaceQuestion) {
    struct RestoreData {
        std::string before = road::EnvOrEmpty("XDG_DATA_HOME");
        ~RestoreData() { ::setenv("XDG_DATA_HOME", before.c_str(), 1); }
    } restore;
    const fs::path data = road::FreshFolder(scratch, "road-data");
    const fs::path first = road::FreshFolder(scratch, "road-first");
    fs::copy(fs::path(road::EnvOrEmpty("KIV_SOURCE_DIR")) / "examples" / "blink", first,
             fs::copy_options::recursive);
    ::setenv("XDG_DATA_HOME", (data / "first").c_str(), 1);
    {
        CKivoraApp earlier;
        ASSERT_EQ(earlier.InitInstance(InProcessOptions(false, (first / "BLINK.kpf").string())),
                  CKivoraApp::Start::Running);
        ASSERT_EQ(earlier.WorkSpaceTree()->IsProjectClose(), 0) << "the first place opened its example";
        earlier.Frame()->close();
        earlier.ExitInstance();
    }
    ::setenv("XDG_DATA_HOME", (data / "second").c_str(), 1);
    const fs::path second = StartWithExample().parent_path();
    for (const auto& r : script.requests())
        ADD_FAILURE() << "asked: " << kiv::GbkToUtf8(r.text);
    ASSERT_NE(Controller(), nullptr);
    EXPECT_TRUE(kiv::SamePath(Controller()->GetProjectFile(), (second / "BLINK.kpf").string()))
        << Controller()->GetProjectFile();
}

// In MAIN.ASM of the example, F8 by source line from the reset vector: each
// line one instruction, the last over the call to DELAY; F7 on the call goes
// into DELAY.ASM; a breakpoint set by F2 stops F9 there. The execution marker
// is read from the editor view, and each stop compared with s51.
TEST_F(Road, S04_SourceLineStepsTraceIntoDelayAndBreakpointOnLine29) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    frame->PaneAt(DOCKBAR_REGISTER)->ShowPane(true, false);
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 19);
    ASSERT_NE(main, nullptr);
    Key(Qt::Key_F2, Qt::ControlModifier);
    ASSERT_EQ(MarkerLine(main), 19) << "after a reset the marker is on LJMP START";
    const int afterCall = LineAddress(main, 29);
    ASSERT_GT(afterCall, 0);

    const int lines[] = {22, 23, 24, 25, 26, 27, 28, 29};
    unsigned steps = 0;
    for (const int line : lines) {
        SCOPED_TRACE("F8 to line " + std::to_string(line));
        Key(Qt::Key_F8);
        ASSERT_EQ(ActiveEditor(), main) << "stepping in MAIN.ASM keeps it in front";
        ASSERT_EQ(MarkerLine(main), line)
            << "emulator at " << EmulatorPc() << ", the line at " << LineAddress(main, line);
        ++steps;
        // The last line is reached over the call: s51 runs to its address.
        ExpectPaneMatchesPeer(line == 29 ? road::PeerStop{0, afterCall} : road::PeerStop{steps, -1});
    }
    Shot("04-source-steps");

    // Reset, F8 to the call, F7 into DELAY: DELAY.ASM comes to the front with
    // the marker on its first instruction.
    Key(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(MarkerLine(main), 19);
    for (int i = 0; i < 7; ++i)
        Key(Qt::Key_F8);
    ASSERT_EQ(MarkerLine(main), 28);
    Key(Qt::Key_F7);
    EXPECT_EQ(ActiveFileName(), "DELAY.ASM");
    EXPECT_EQ(MarkerLine(ActiveEditor()), 10) << "DELAY: PUSH ACC";
    EXPECT_EQ(MarkerLine(main), 0) << "no marker left in MAIN.ASM";
    {
        SCOPED_TRACE("F7 into DELAY");
        ExpectPaneMatchesPeer({8, -1});
    }
    Shot("04-into-delay");

    // Reset, F2 on line 29, F9 runs to it.
    Key(Qt::Key_F2, Qt::ControlModifier);
    main = OpenSource(folder / "MAIN.ASM", 29);
    ASSERT_NE(main, nullptr);
    KeyIn(main, Qt::Key_F2);
    ASSERT_TRUE(main->Buffer().GetLineInfo(28)->wMarkState & kiv::editor::HasBreakpoint)
        << "F2 set a breakpoint on line 29";
    Key(Qt::Key_F9);
    ASSERT_TRUE(PollUntilStopped()) << "F9 stops at the breakpoint";
    EXPECT_EQ(MarkerLine(main), 29);
    {
        SCOPED_TRACE("F9 to the breakpoint");
        ExpectPaneMatchesPeer({0, afterCall});
    }
    Shot("04-breakpoint");
}

// Run without breakpoints by Alt+F9; Esc stops it inside the program, and
// the registers pane shows the stop the emulator reports.
TEST_F(Road, S06_RunWithoutBreakpointsAndEscStopsInsideTheProgram) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(LoadProgram());
    frame->PaneAt(DOCKBAR_REGISTER)->ShowPane(true, false);
    Key(Qt::Key_F2, Qt::ControlModifier);
    Key(Qt::Key_F9, Qt::AltModifier);
    bool running = false;
    EmulatorPc(&running);
    EXPECT_TRUE(running) << "Alt+F9 runs the program";
    Shot("06-running");
    Key(Qt::Key_Escape);
    const int pc = EmulatorPc(&running);
    EXPECT_FALSE(running) << "Esc returns to the monitor";
    EXPECT_GE(pc, 0);
    EXPECT_LE(pc, 0x21) << "stopped inside the program";
    const auto rows = RegisterRows();
    if (rows.count("PC")) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", unsigned(pc));
        EXPECT_EQ(rows.at("PC"), text);
    }
    Shot("07-stopped");
}

// A source edited after a build and load, then the main window closed: the
// save question comes before the driver, the environment and the symbol
// reader are released, so Cancel leaves the session stepping; Yes saves and
// closes.
TEST_F(Road, S07_EditAndCloseCancelKeepsYesSavesAndCloses) {
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 1);
    ASSERT_NE(main, nullptr);
    Key(Qt::Key_F2, Qt::ControlModifier);
    main->MoveOnly(0, int(main->GetLineText(0).size()));
    QTest::keyClicks(main, " - edited");
    QCoreApplication::processEvents();
    kiv::ui::Document* doc = main->GetDocument();
    ASSERT_TRUE(doc->IsModified());
    Shot("07-edited");

    script.Take();
    script.AnswerMessage(IDCANCEL);
    frame->close();
    QCoreApplication::processEvents();
    const auto asked = script.Take();
    ASSERT_EQ(asked.size(), 1u) << "one question about the modified source";
    EXPECT_EQ(asked[0].style & 0xF, UINT(MB_YESNOCANCEL));
    EXPECT_NE(asked[0].text.find("MAIN.ASM"), std::string::npos) << asked[0].text;
    EXPECT_TRUE(frame->isVisible()) << "Cancel keeps the main window";
    EXPECT_TRUE(doc->IsModified()) << "Cancel keeps the edit";
    ASSERT_NE(app.Host().State().hDriver, 0u) << "Cancel keeps the driver";
    // The session still steps: F8 moves the execution marker on.
    main->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(MarkerLine(main), 19);
    Key(Qt::Key_F8);
    EXPECT_EQ(MarkerLine(main), 22) << "F8 after Cancel still steps";
    EXPECT_EQ(EmulatorPc(), LineAddress(main, 22));
    Shot("07-cancelled-and-stepped");

    script.AnswerMessage(IDYES);
    frame->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible()) << "Yes saves and closes";
    EXPECT_TRUE(script.AllAnswersUsed());
    const std::string text = kiv::test::ReadFile(folder / "MAIN.ASM");
    const std::string edited = "counts the toggles in R7. - edited";
    const std::size_t at = text.find(edited);
    ASSERT_NE(at, std::string::npos) << "the edit is on disk";
    EXPECT_TRUE(text[at + edited.size()] == '\r' || text[at + edited.size()] == '\n')
        << "at the end of its line";
}

} // namespace
