// The road's debugger panes and the faults around sources, builds and
// closing, walked in the real main window on the example project: opened on
// the command line, built and loaded by Ctrl+F8, MAIN.ASM opened through the
// open dialog, caret moves, breakpoints and steps by key. The SFR, memory and
// watch panes are read from their widgets and compared with s51 at the same
// stop.
#include "shell/tests/road/RoadFixture.h"

#include <QAbstractItemModel>
#include <QComboBox>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "memview/DumpPanes.h"
#include "memview/DumpText.h"
#include "panes/DockBar.h"
#include "panes/sfr/DockBarSFR.h"
#include "platform/core/Gbk.h"
#include "platform/ui/DocumentArea.h"
#include "platform/core/UserInteraction.h"
#include "shell/ShellTexts.h"

namespace {

namespace fs = std::filesystem;
using road::Hex2;
using Kind = kiv::ScriptedInteraction::Kind;

using namespace road::commands;

// Source lines of MAIN.ASM (1-based, as the editor's margin counts them).
constexpr int kCallLine = 28; // CALL DELAY
constexpr int kLoopEnd = 29;  // SJMP LOOP

class RoadPanesAndFaults : public road::Road {
  protected:
    // The device library the program ships (every register of the 8051
    // core, the ports among them) in place of the rig's small sample.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(road::Road::SetUp());
        fs::copy_file(fs::path(road::EnvOrEmpty("KIV_BIN_DIR")) / "TQ38UX.LIB",
                      fs::path(kiv::ProgramDir()) / "TQ38UX.LIB", fs::copy_options::overwrite_existing);
    }

    // The example copied into a temporary folder and opened on the command
    // line, with the system's own assembler and linker as its tools.
    void OpenExample() {
        dir = road::FreshFolder(scratch, "road-panes");
        fs::copy(fs::path(road::EnvOrEmpty("KIV_SOURCE_DIR")) / "examples" / "blink", dir,
                 fs::copy_options::recursive);
        ASSERT_NO_FATAL_FAILURE(Start((dir / "BLINK.kpf").string()));
        UseBuiltTools();
    }
    fs::path Source(const char* name) const { return dir / "BLINK" / name; }

    CProjectCtrl* Controller() {
        if (auto* link = dynamic_cast<CWorkSpaceTreeLink*>(app.WorkSpaceTree())) return &link->Tree().Ctrl();
        if (auto* adapter = dynamic_cast<CProjectTreeAdapter*>(app.WorkSpaceTree()))
            return &adapter->Controller();
        return nullptr;
    }

    // Ctrl+F8 as a user presses it; true when the linked program was written
    // and downloaded (the editors are then in source debugging).
    bool BuildAndLoad() {
        Key(Qt::Key_F8, Qt::ControlModifier);
        Poll(3);
        CProjectCtrl* controller = Controller();
        if (!controller) return false;
        omf = controller->GetOutPutName();
        if (!app.Host().Block()->pDebugState->bSourceDebug || !fs::exists(omf)) return false;
        hex = (dir / "blink.hex").string();
        std::string error;
        EXPECT_TRUE(road::OmfToHex(omf, hex, &error)) << error;
        return true;
    }

    // A source opened through the open dialog; its view, active and focused.
    kiv::ui::View* OpenSource(const char* name) {
        script.AnswerFiles({Source(name).string()});
        Command(kOpenDocuments);
        kiv::ui::View* view = frame->Area()->ActiveView();
        if (view) view->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        return view;
    }
    kiv::ui::View* Editor() { return frame->Area()->ActiveView(); }

    // Caret to the start of line (1-based) by Ctrl+Home and Down.
    void CaretToLine(int line) {
        kiv::ui::View* view = Editor();
        ASSERT_NE(view, nullptr);
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < line; ++i)
            QTest::keyClick(view, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    void EditorKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        kiv::ui::View* view = Editor();
        ASSERT_NE(view, nullptr);
        KeyIn(view, key, mods);
    }

    // Polls the driver until the emulator has stopped; its PC, -1 when it
    // keeps running.
    int WaitForStop() {
        int pc = -1;
        const auto stopped = [&] {
            bool running = true;
            pc = EmulatorPc(&running);
            return !running;
        };
        Poll(1);
        if (!kiv::test::RepeatUntil(stopped, [this] {
                Poll(1);
                QTest::qWait(5);
            }))
            return -1;
        Poll(3);
        return pc;
    }

    // Whether the message of id (with its argument) was shown.
    bool Shown(UINT id, const std::string& argument) {
        for (const auto& r : script.requests())
            if (r.kind == Kind::Message && r.text == kiv::InsertArgument(ShellText(id), argument))
                return true;
        return false;
    }

    fs::path dir;
};

// At a breakpoint on line 29 the SFR pane shows P0-P3, the memory pane on
// Data shows IRAM 00-0F and the watch of COUNT (added by Ctrl+W on the word
// in the editor) shows its value, each as s51 has them at the same stop.
TEST_F(RoadPanesAndFaults, S05_SfrMemoryAndWatchPanesMatchS51AtABreakpoint) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    ASSERT_TRUE(BuildAndLoad()) << "Ctrl+F8 did not build and load the example";
    ASSERT_NE(OpenSource("MAIN.ASM"), nullptr);
    for (UINT show : {kShowRegisters, kShowSfr, kShowMemory})
        Command(show);

    // The memory pane on Data, chosen in its area list.
    ASSERT_TRUE(ChooseMemorySpace("Data")) << "the memory pane offers no Data space";
    ASSERT_EQ(dynamic_cast<kiv::memview::CDockBarDump*>(frame->PaneAt(DOCKBAR_DUMP))->Control()->State().mode,
              kiv::memview::kModeDump);

    // Ctrl+W on COUNT in "INC COUNT" (line 25) adds the watch.
    ASSERT_NO_FATAL_FAILURE(CaretToLine(25));
    for (int i = 0; i < 18; ++i)
        EditorKey(Qt::Key_Right);
    EditorKey(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(frame->PaneAt(DOCKBAR_WATCH1)->IsPaneVisible()) << "Ctrl+W shows the first watch pane";
    ASSERT_EQ(WatchRows().count("COUNT"), 1u) << "Ctrl+W on COUNT adds its watch";

    // F2 on line 29, F9 to it from reset.
    ASSERT_NO_FATAL_FAILURE(CaretToLine(kLoopEnd));
    EditorKey(Qt::Key_F2);
    Key(Qt::Key_F2, Qt::ControlModifier);
    Key(Qt::Key_F9);
    const int pc = WaitForStop();
    ASSERT_GE(pc, 0) << "F9 did not stop at the breakpoint";
    // What a person sees: the panes painted at the stop.
    Shot("05-panes");

    const road::PeerState peer = road::RunPeer(hex, {0, pc});
    ASSERT_TRUE(peer.ok) << peer.error;
    EXPECT_EQ(unsigned(pc), peer.pc);
    for (int i = 0; i < 4; ++i) {
        const std::string name = "P" + std::to_string(i);
        EXPECT_EQ(SfrValue(name.c_str()), Hex2(peer.p[size_t(i)])) << name << " in the SFR pane against s51";
    }
    const auto bytes = MemoryPaneBytes(0, 16);
    ASSERT_EQ(bytes.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes.at(i), Hex2(peer.iram[size_t(i)]))
            << "D:" << Hex2(unsigned(i)) << " in the memory pane";
    const int count = CountAddress(dir);
    ASSERT_GE(count, 0) << "COUNT is not in the map of " << omf;
    ASSERT_LT(count, 16) << "COUNT lies outside the compared IRAM 00-0F";
    const auto watches = WatchRows();
    ASSERT_EQ(watches.count("COUNT"), 1u);
    EXPECT_EQ(watches.at("COUNT"), Hex2(peer.iram[size_t(count)])) << "COUNT in the watch pane against s51";
    // The memory pane shares its place with the watch pane: brought to the front for a look.
    frame->PaneAt(DOCKBAR_DUMP)->raise();
    Shot("05-panes-memory");
}

// A message box that notes what was still loaded when it asked.
class LoadedAtQuestion : public kiv::ScriptedInteraction {
  public:
    explicit LoadedAtQuestion(CKivoraApp& app) : app_(app) {}
    int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT style) override {
        const _SystemState& s = app_.Host().State();
        driverLoaded.push_back(s.hDriver != 0 && s.hSymparse != 0);
        return ScriptedInteraction::MessageBox(owner, text, caption, style);
    }
    std::vector<bool> driverLoaded;

  private:
    CKivoraApp& app_;
};

// Closing with an edited source asks "save changes?" while the driver and
// Symparse are still loaded; Cancel keeps the window and the session (F8
// still steps in the editor); No closes without writing the source and
// releases the driver.
TEST_F(RoadPanesAndFaults, F1_CloseAsksBeforeReleasingAndCancelKeepsTheSessionStepping) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    ASSERT_TRUE(BuildAndLoad());
    ASSERT_NE(OpenSource("MAIN.ASM"), nullptr);
    const std::string before = kiv::test::ReadFile(Source("MAIN.ASM"));
    ASSERT_NO_FATAL_FAILURE(CaretToLine(30));
    QTest::keyClicks(Editor(), "; edited");
    ASSERT_TRUE(Editor()->GetDocument()->IsModified());

    LoadedAtQuestion asking(app);
    kiv::ScopedInteraction use(asking);
    asking.AnswerMessage(IDCANCEL);
    EXPECT_FALSE(frame->close()) << "Cancel at the save question keeps the window";
    ASSERT_EQ(asking.driverLoaded.size(), 1u) << "one question, the save question";
    EXPECT_TRUE(asking.driverLoaded[0]) << "asked after the driver or Symparse was released";
    EXPECT_NE(app.Host().State().hDriver, 0u);
    EXPECT_NE(app.Host().State().hSymparse, 0u);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(Editor()->GetDocument()->IsModified());

    // The session still works: reset and a source step from line 19.
    Key(Qt::Key_F2, Qt::ControlModifier);
    ASSERT_EQ(EmulatorPc(), 0);
    EditorKey(Qt::Key_F8);
    const int pc = WaitForStop();
    EXPECT_GT(pc, 0) << "F8 in the editor steps after a cancelled close";
    EXPECT_EQ(asking.driverLoaded.size(), 1u) << "stepping asks nothing";

    // No closes: the source keeps its old text, the driver is released.
    asking.AnswerMessage(IDNO);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(kiv::test::ReadFile(Source("MAIN.ASM")), before);
    EXPECT_EQ(app.Host().State().hDriver, 0u);
}

// F7 from the CALL on line 28 into DELAY after DELAY.ASM was removed from
// disk: the step is taken, 57669 names the missing file and no file or
// window is made for it.
TEST_F(RoadPanesAndFaults, F1_TraceIntoARemovedSourceShowsCannotOpenAndCreatesNoFile) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    ASSERT_TRUE(BuildAndLoad());
    ASSERT_NE(OpenSource("MAIN.ASM"), nullptr);
    Key(Qt::Key_F2, Qt::ControlModifier);
    // F8 by source line from line 19 to the call on line 28.
    for (int i = 0; i < kCallLine - 21; ++i)
        EditorKey(Qt::Key_F8);
    ASSERT_EQ(WaitForStop(), int(road::RunPeer(hex, {7, -1}).pc)) << "seven source steps reach the call";

    const fs::path delay = Source("DELAY.ASM");
    ASSERT_TRUE(fs::remove(delay));
    script.Take();
    EditorKey(Qt::Key_F7);
    const int pc = WaitForStop();
    const road::PeerState peer = road::RunPeer(hex, {8, -1});
    ASSERT_TRUE(peer.ok) << peer.error;
    EXPECT_EQ(unsigned(pc), peer.pc) << "F7 traced into DELAY";
    EXPECT_TRUE(Shown(57669, delay.string())) << [this] {
        std::string shown;
        for (const auto& r : script.requests())
            shown += "\n  " + r.text;
        return "shown:" + shown;
    }();
    EXPECT_FALSE(fs::exists(delay)) << "the missing source was created";
    for (kiv::ui::Document* d : frame->Template(TemplateKind::Editor)->Documents())
        EXPECT_EQ(d->GetPathName().find("DELAY"), std::string::npos) << "a window for the missing source";
}

// After a build that fails (a syntax error put in and taken out again) F8 in
// the editor does nothing; the next good build and load makes it step again.
TEST_F(RoadPanesAndFaults, F1_StepInTheEditorWaitsForTheNextGoodBuildAfterAFailedOne) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    ASSERT_TRUE(BuildAndLoad());
    ASSERT_NE(OpenSource("MAIN.ASM"), nullptr);
    Key(Qt::Key_F2, Qt::ControlModifier);

    ASSERT_NO_FATAL_FAILURE(CaretToLine(30));
    QTest::keyClicks(Editor(), "        BOGUS   @@");
    EXPECT_FALSE(BuildAndLoad()) << "a syntax error builds";
    EXPECT_EQ(app.Host().Block()->pDebugState->bSourceDebug, 0);
    // The error taken out again, not yet built.
    ASSERT_NO_FATAL_FAILURE(CaretToLine(30));
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(Editor(), Qt::Key_Delete);
    ASSERT_EQ(EmulatorPc(), 0);
    for (int i = 0; i < 3; ++i) {
        EditorKey(Qt::Key_F8);
        EXPECT_EQ(WaitForStop(), 0) << "F8 stepped on the line table of a failed build";
    }

    ASSERT_TRUE(BuildAndLoad()) << "the mended source builds and loads";
    Key(Qt::Key_F2, Qt::ControlModifier);
    EditorKey(Qt::Key_F8);
    EXPECT_GT(WaitForStop(), 0) << "F8 steps again after the next good build and load";
}

// Ctrl+F8 with an untitled, unsaved source asks for its name before
// anything is built; Cancel stops the build.
TEST_F(RoadPanesAndFaults, F1_BuildWithAnUntitledSourceAsksItsNameAndCancelStopsIt) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    Command(kNewDocument);
    kiv::ui::View* untitled = Editor();
    ASSERT_NE(untitled, nullptr);
    ASSERT_TRUE(untitled->GetDocument()->GetPathName().empty());
    untitled->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(untitled, "        NOP");
    ASSERT_TRUE(untitled->GetDocument()->IsModified());
    script.Take();

    Key(Qt::Key_F8, Qt::ControlModifier); // the save dialog is cancelled
    const auto asked = script.Take();
    ASSERT_FALSE(asked.empty()) << "Ctrl+F8 asked nothing";
    EXPECT_EQ(asked.front().kind, Kind::SaveFile) << "the name is asked first";
    EXPECT_EQ(asked.size(), 1u) << "Cancel stops the build without a message";
    for (const char* made : {"MAIN.OBJ", "DELAY.OBJ", "MAIN.LST"})
        EXPECT_FALSE(fs::exists(Source(made))) << made << ": the build went on after Cancel";
    CProjectCtrl* controller = Controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(fs::exists(controller->GetOutPutName())) << "linked after Cancel";
    EXPECT_EQ(app.Host().Block()->pDebugState->bSourceDebug, 0);
    EXPECT_TRUE(untitled->GetDocument()->IsModified());
    EXPECT_TRUE(untitled->GetDocument()->GetPathName().empty());
    untitled->GetDocument()->SetModifiedFlag(false);
}

} // namespace
