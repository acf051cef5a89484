// The main road as a person walks it, in the real main window in-process:
// commands by id, keys through the frame's shortcut filter, message boxes
// through the scripted interaction, the emulator stand-in on a pty in the
// test's own port folder. At each stop the panes are compared with s51 on
// the same program. Stages whose windows or commands are not in the program
// yet are skipped with the name of what is missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "abi/Messages.h"
#include "driver/tests/PluginRig.h"
#include "outside/reg/DockBarReg.h"
#include "platform/ui/MessageBus.h"
#include "platform/ui/ScriptedInteraction.h"
#include "shell/CommandRouter.h"
#include "shell/KivMainFrame.h"
#include "shell/KivoraApp.h"
#include "project/ProjectCtrl.h"
#include "project/tree/WorkSpaceTree2.h"
#include "shell/ProjectTreeAdapter.h"
#include "shell/ShellTiming.h"
#include "shell/WorkSpaceTreeLink.h"
#include "shell/tests/road/RoadRig.h"
#include "shell/tests/road/S51Peer.h"

namespace fs = std::filesystem;

namespace {

// <build>/tests/artifacts/road, the build found from its program folder.
QString ArtifactFolder() {
    std::string base = road::Env("KIV_ARTIFACT_DIR");
    if (base.empty())
        base = (fs::path(road::Env("KIV_BIN_DIR")).parent_path() / "tests" / "artifacts").string();
    const QString folder = QString::fromStdString(base) + QStringLiteral("/road");
    QDir().mkpath(folder);
    return folder;
}

class Road : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = road::Env("KIV_BIN_DIR");
        for (const char* name : {"KivEnvironment.so", "Symparse.so"})
            fs::copy_file(fs::path(bin) / name, fs::path(kiv::ProgramDir()) / name,
                          fs::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(kiv::driver::test::InstallPlugin(&ports));
        emulator = std::make_unique<kiv::driver::test::EmulatorOnPty>(ports);
    }
    void TearDown() override {
        if (app.Frame()) app.Frame()->close();
        app.ExitInstance();
        emulator.reset();
        for (const auto& e : fs::directory_iterator(kiv::ProgramDir()))
            fs::remove_all(e.path());
        ::unsetenv("KIVORA_COM_DIR");
    }

    // Start-up as the program does it, shown (offscreen), with no project.
    void Start(const std::string& project = {}) {
        CKivoraApp::Options options;
        options.singleInstance = false;
        options.commandLine = "\"kivora\"";
        if (!project.empty()) options.commandLine += " \"" + project + "\"";
        ASSERT_EQ(app.InitInstance(options), CKivoraApp::Start::Running);
        frame = app.Frame();
        frame->KillTimer(CMainFrame::kPollTimer);
        Poll(20);
        ASSERT_NE(app.Host().State().hDriver, 0u);
        ASSERT_EQ(app.Host().State().bReidentify, 0);
    }
    void Poll(int times) {
        for (int i = 0; i < times; ++i) {
            QCoreApplication::processEvents();
            frame->PollDriverState();
        }
        frame->KillTimer(CMainFrame::kPollTimer);
    }
    void Command(UINT id) {
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0);
        Poll(3);
    }
    // A key as a person presses it: through the application's shortcut
    // filter, which posts the command.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(frame, key, mods);
        QCoreApplication::processEvents();
        Poll(3);
    }
    void Shot(const char* name) {
        QCoreApplication::processEvents();
        const QString path = ArtifactFolder() + "/" + name + ".png";
        EXPECT_TRUE(frame->grab().save(path)) << path.toStdString();
    }
    int EmulatorPc(bool* running = nullptr) {
        const std::string answer = emulator->Ask("state");
        unsigned pc = 0;
        int state = 0, run = 0;
        if (std::sscanf(answer.c_str(), "state=%d pc=%X running=%d", &state, &pc, &run) != 3) return -1;
        if (running) *running = run != 0;
        return int(pc);
    }
    // The registers pane, shown, with its rows as drawn: name -> value text.
    std::map<std::string, std::string> RegisterRows() {
        std::map<std::string, std::string> rows;
        auto* pane = dynamic_cast<CDockBarReg*>(frame->PaneAt(5));
        if (!pane) return rows;
        QTreeWidget* tree = pane->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows[tree->topLevelItem(i)->text(0).trimmed().toStdString()] =
                tree->topLevelItem(i)->text(1).trimmed().toStdString();
        return rows;
    }
    // The program built with qas/qlk and written into the emulator's code
    // memory through the driver (what build and load does once it is routed).
    void LoadProgram() {
        const auto dir = road::TempFolder("road-program");
        omf = road::BuildBlink(dir);
        ASSERT_FALSE(omf.empty());
        hex = (dir / "blink.hex").string();
        std::string error;
        ASSERT_TRUE(road::OmfToHex(omf, hex, &error)) << error;
        std::vector<unsigned char> bytes = road::ProgramBytes(omf);
        ASSERT_FALSE(bytes.empty());
        std::vector<std::uint8_t> valid(bytes.size(), 0);
        _DriverCallBlock write{std::uint32_t(bytes.size()), 0x0000, 0, bytes.data(), valid.data()};
        ASSERT_EQ(app.Host().CallDriverExport("Write_Code", &write), 1);
        Poll(2);
    }
    // Compares the registers pane with s51 at the same stop.
    void ExpectPaneMatchesPeer(const road::PeerStop& stop) {
        const road::PeerState peer = road::RunPeer(hex, stop);
        ASSERT_TRUE(peer.ok) << peer.error;
        const auto rows = RegisterRows();
        ASSERT_FALSE(rows.empty()) << "the registers pane shows no rows";
        auto hexText = [](unsigned v, int digits) {
            char text[8];
            std::snprintf(text, sizeof text, "%0*X", digits, v);
            return std::string(text);
        };
        std::map<std::string, std::string> expected = {
            {"A", hexText(peer.a, 2)},   {"B", hexText(peer.b, 2)},       {"PSW", hexText(peer.psw, 2)},
            {"SP", hexText(peer.sp, 2)}, {"DPTR", hexText(peer.dptr, 4)}, {"PC", hexText(peer.pc, 4)},
        };
        expected["DPH"] = hexText(peer.dptr >> 8, 2);
        expected["DPL"] = hexText(peer.dptr & 0xFF, 2);
        for (int i = 0; i < 8; ++i)
            expected["R" + std::to_string(i)] = hexText(peer.r[size_t(i)], 2);
        // The flags, bit 7 (C) down to bit 0 (P).
        const char* flags[] = {"C", "AC", "F0", "RS1", "RS0", "OV", "F1", "P"};
        for (int i = 0; i < 8; ++i)
            expected[flags[i]] = std::to_string(peer.psw >> (7 - i) & 1);
        int compared = 0;
        for (const auto& [name, value] : expected) {
            const auto row = rows.find(name);
            if (row == rows.end()) continue;
            ++compared;
            EXPECT_EQ(row->second, value) << name << " in the registers pane against s51";
        }
        EXPECT_GE(compared, 12) << "the registers pane lacks most of the registers s51 reports";
        EXPECT_EQ(EmulatorPc(), int(peer.pc));
    }

    kiv::ui::ScriptedInteraction script;
    kiv::ui::ScopedInteraction useScript{script};
    std::string ports;
    std::unique_ptr<kiv::driver::test::EmulatorOnPty> emulator;
    CKivoraApp app;
    CMainFrame* frame = nullptr;
    std::string omf, hex;
};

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

TEST_F(Road, S05_SfrMemoryAndWatchPanesRead) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::string missing;
    if (!dynamic_cast<IDebuggerPane*>(frame->PaneAt(6))) missing += " SFR pane (P0-P3);";
    if (!dynamic_cast<IDebuggerPane*>(frame->PaneAt(7))) missing += " memory pane (IRAM 00-0F);";
    if (!frame->PaneAt(11)) missing += " watch pane (COUNT);";
    if (!missing.empty()) GTEST_SKIP() << "not in this program yet:" << missing;
    SkipUnlessProjectCommands(app, "the watch of COUNT needs the project's debug table");
    GTEST_SKIP() << "the SFR, memory and watch panes are in this program now, but this stage is not walked "
                    "yet: P0-P3, IRAM 00-0F and the watch of COUNT read from the panes and compared with s51";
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

// The faults the road checks end to end, once their windows are in:
// closing asks about unsaved sources before the driver is released and
// Cancel keeps the session stepping; F7 into DELAY after DELAY.ASM was
// removed shows 57669 and creates no file; F8 does nothing after a failed
// build until the next good build and load; a build with an untitled source
// asks its name first and Cancel stops it.
TEST_F(Road, F1_FaultsAroundSourcesBuildsAndClosing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::string missing;
    if (!frame->Template(TemplateKind::Editor))
        missing += " the editor's documents and view (F7/F8 in a source);";
    if (!app.Router()->ProjectCommands()) missing += " the shell's project commands (build and load 32808);";
    if (!missing.empty()) GTEST_SKIP() << "not in this program yet:" << missing;
    GTEST_SKIP() << "the editor and the project commands are in now, but these faults are not walked yet";
}

} // namespace
