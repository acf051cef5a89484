// The main road as a person walks it, in the real main window in-process:
// commands by id, keys through the frame's shortcut filter, message boxes
// through the scripted interaction, the emulator stand-in on a pty in the
// test's own port folder. At each stop the panes are compared with s51 on
// the same program. Stages whose windows or commands are not in the program
// yet are skipped with the name of what is missing.
#include "shell/tests/road/RoadFixture.h"

namespace {

using road::Road;
namespace fs = std::filesystem;

TEST_F(Road, S01_StartUpShowsTheMainWindowPaintedWithTheDriverUp) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_GE(kiv::shell::RefreshesDone(), 1u) << "start-up refreshes every window once";
    ASSERT_NE(frame->PaneAt(5), nullptr) << "the registers pane comes with the program";
    Shot("01-startup");
}

// The project commands of the shell (new project, add files, build and load)
// are routed once the shell's project and document commands are in.
void SkipUnlessProjectCommands(CKivoraApp& app, const char* stage) {
    if (!app.Router()->ProjectCommands())
        GTEST_SKIP() << stage
                     << ": the shell's project and document commands (new project 32800, add files 32810, "
                        "build and load 32808) are not routed in this program yet";
}

TEST_F(Road, S02_NewProjectAddFilesBuildAndLoad) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SkipUnlessProjectCommands(app, "new project, add MAIN.ASM and DELAY.ASM, Ctrl+F8");
    GTEST_SKIP()
        << "the project commands are routed now, but this stage is not walked yet: 32800 in a "
           "temporary folder, 32810 with MAIN.ASM and DELAY.ASM, Ctrl+F8 and the build pane's headline";
}

// What the shell offers now: the program in code memory, with no source
// window F7 traces one instruction and F8 steps over a call, Ctrl+F2 resets;
// the registers pane follows and shows what s51 shows at the same stop.
TEST_F(Road, S03_InstructionStepsAndResetByKeyMatchS51InTheRegistersPane) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(LoadProgram());
    frame->PaneAt(5)->ShowPane(true, false);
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
    const auto dir = road::TempFolder("road-example");
    fs::copy(fs::path(road::Env("KIV_SOURCE_DIR")) / "examples" / "blink", dir, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(Start((dir / "BLINK.kpf").string()));
    // The project controller behind the docked file tree (or the stand-in
    // adapter when the tree is not docked).
    CProjectCtrl* controller = nullptr;
    if (auto* link = dynamic_cast<CWorkSpaceTreeLink*>(app.WorkSpaceTree()))
        controller = &link->Tree().Ctrl();
    else if (auto* adapter = dynamic_cast<CProjectTreeAdapter*>(app.WorkSpaceTree()))
        controller = &adapter->Controller();
    ASSERT_NE(controller, nullptr);
    GLOBALDATA& g = *app.Host().Block();
    g.pCompileInfo->nToolMode = 0;
    std::snprintf(g.pCompileInfo->szAssembler, sizeof g.pCompileInfo->szAssembler, "%s/qas",
                  road::Env("KIV_BIN_DIR").c_str());
    std::snprintf(g.pCompileInfo->szLinker, sizeof g.pCompileInfo->szLinker, "%s/qlk",
                  road::Env("KIV_BIN_DIR").c_str());
    ASSERT_EQ(controller->Build(1, 0), 1);
    omf = controller->GetOutPutName();
    ASSERT_TRUE(fs::exists(omf)) << omf;
    ASSERT_EQ(controller->Convert(nullptr), 1);
    ASSERT_EQ(app.Host().CallDriver("DownLoadCode"), 1);
    Poll(3);
    hex = (dir / "blink.hex").string();
    std::string error;
    ASSERT_TRUE(road::OmfToHex(omf, hex, &error)) << error;
    frame->PaneAt(5)->ShowPane(true, false);
    Key(Qt::Key_F2, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_F7);
    ExpectPaneMatchesPeer({3, -1});
    Shot("02-example-built-loaded");
}

TEST_F(Road, S04_SourceLineStepsTraceIntoDelayAndBreakpointOnLine29) {
    ASSERT_NO_FATAL_FAILURE(Start());
    if (!frame->Template(TemplateKind::Editor))
        GTEST_SKIP() << "F8 by source line 19 to 29, F7 into DELAY, F2 on line 29 and F9: the editor's "
                        "view (source window, F2/F7/F8 keys, execution marker) is not in this program yet";
    SkipUnlessProjectCommands(app, "source-level steps need a build and load by Ctrl+F8");
    GTEST_SKIP() << "the editor and the project commands are in this program now, but this stage is not "
                    "walked yet: F8 by source line 19 to 29, F7 into DELAY, F2 on line 29 and F9";
}

// Run without breakpoints by Alt+F9; Esc stops it inside the program, and
// the registers pane shows the stop the emulator reports.
TEST_F(Road, S06_RunWithoutBreakpointsAndEscStopsInsideTheProgram) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(LoadProgram());
    frame->PaneAt(5)->ShowPane(true, false);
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

TEST_F(Road, S07_EditAndCloseCancelKeepsYesSavesAndCloses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    if (!frame->Template(TemplateKind::Editor))
        GTEST_SKIP() << "edit a source and close with the save question: the editor's documents and view "
                        "are not in this program yet";
    SkipUnlessProjectCommands(app, "editing a project's source needs the project open by 32800");
    GTEST_SKIP() << "the editor and the project commands are in this program now, but this stage is not "
                    "walked yet: edit a source, close, Cancel keeps everything, Yes saves and closes";
}

} // namespace
