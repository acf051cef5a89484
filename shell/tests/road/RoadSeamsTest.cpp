// Where the debug session's pieces meet in the real main window: panes shown
// after the target moved, an emulator that answers late, the port settings'
// detection, a new project after another, Ctrl+N in the docked disassembly
// pane and the caret status. Each walked by menu command, toolbar button or
// key, and compared with the emulator or s51 at the same stop.
#include "shell/tests/road/RoadFixture.h"

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include "abi/CommandIds.h"
#include "memview/CustomDumpCtrl.h"
#include "platform/core/Gbk.h"
#include "platform/core/ModuleLoader.h"

namespace {

namespace fs = std::filesystem;
using road::Hex2;
using road::Road;

using namespace road::commands;
constexpr UINT kViewToolbar = ID_VIEW_TOOLBAR_VIEW, kPortSettings = ID_SETTINGS_COMMUNICATION;

class RoadSeams : public Road {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Road::SetUp());
        // The device library the program ships, with every register of the core.
        fs::copy_file(fs::path(road::EnvOrEmpty("KIV_BIN_DIR")) / "TQ38UX.LIB",
                      fs::path(kiv::ProgramDir()) / "TQ38UX.LIB", fs::copy_options::overwrite_existing);
    }
    // A command's button on the toolbars, null when none has it.
    QToolButton* ToolButton(UINT id) {
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (action->property("command").toUInt() == id)
                    return qobject_cast<QToolButton*>(bar->widgetForAction(action));
        return nullptr;
    }
    void Hide(int pane, UINT command) {
        if (frame->PaneAt(pane) && frame->PaneAt(pane)->IsPaneVisible()) Command(command);
        ASSERT_FALSE(frame->PaneAt(pane)->IsPaneVisible());
    }
    std::string CaretStatus() { return frame->StatusPaneText(3); }
    // What a source view writes as its caret status (GBK): its address, line
    // and column, or line and column on a line without code.
    static std::string EditorCaretStatus(kiv::editor::CKivEditorView* view) {
        char text[64];
        const int line = view->m_nCaretLine + 1, column = view->m_nCaretPos + 1;
        const int address = LineAddress(view, line);
        if (address >= 0)
            std::snprintf(text, sizeof text, "\xB5\xD8\xD6\xB7 %04X,\xD0\xD0 %d,\xC1\xD0 %d", address, line,
                          column);
        else
            std::snprintf(text, sizeof text, "\xD0\xD0 %d,\xC1\xD0 %d", line, column);
        return text;
    }
};

// The register pane shown by View > 寄存器 after two steps, and by its
// toolbar button after seven more while it was hidden, shows the registers
// of the stop, as s51 has them.
TEST_F(RoadSeams, D1_RegisterPaneShownByMenuOrButtonReadsTheStop) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(LoadProgram());
    ASSERT_NO_FATAL_FAILURE(Hide(5, kShowRegisters));
    Key(Qt::Key_F2, Qt::ControlModifier);
    Key(Qt::Key_F8);
    Key(Qt::Key_F8);
    Command(kShowRegisters);
    ASSERT_TRUE(frame->PaneAt(DOCKBAR_REGISTER)->IsPaneVisible());
    {
        SCOPED_TRACE("shown by the menu after two steps");
        ExpectPaneMatchesPeer({2, -1});
    }
    Command(kShowRegisters);
    ASSERT_FALSE(frame->PaneAt(DOCKBAR_REGISTER)->IsPaneVisible());
    for (int i = 0; i < 7; ++i)
        Key(Qt::Key_F7);
    Command(kViewToolbar);
    QToolButton* button = ToolButton(kShowRegisters);
    ASSERT_NE(button, nullptr) << "the view toolbar has no register button";
    QTest::mouseClick(button, Qt::LeftButton);
    Poll(3);
    ASSERT_TRUE(frame->PaneAt(DOCKBAR_REGISTER)->IsPaneVisible());
    SCOPED_TRACE("shown by the toolbar button after seven more");
    ExpectPaneMatchesPeer({9, -1});
    Shot("seams-registers-shown");
}

// An emulator that answers only from its third detection request, as one
// slow to come up: the link comes up on a later poll. The two answers it
// held back then arrive late; they are not taken for the answers of later
// requests, so Ctrl+F8 downloads and F8 steps.
TEST_F(RoadSeams, D2_EmulatorAnsweringFromItsThirdDetectionComesUpAndDownloads) {
    ASSERT_EQ(emulator->Ask("late 2"), "ok");
    const fs::path folder = CopyExample().parent_path() / "BLINK";
    ASSERT_NO_FATAL_FAILURE(Launch(Gbk(folder.parent_path() / "BLINK.kpf")));
    ASSERT_TRUE(PollUntilIdentified()) << "the emulator was not identified";
    EXPECT_EQ(frame->StatusPaneText(0), "USB:TQ38PX");
    ASSERT_EQ(emulator->Ask("release"), "ok");
    Poll(2);
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 19);
    ASSERT_NE(main, nullptr);
    Key(Qt::Key_F2, Qt::ControlModifier);
    ASSERT_EQ(MarkerLine(main), 19);
    Key(Qt::Key_F8);
    EXPECT_EQ(MarkerLine(main), 22) << "F8 did not step";
    EXPECT_EQ(EmulatorPc(), LineAddress(main, 22));
}

// Settings > port settings, Detect, then Cancel while a program is loaded,
// stepped and has a breakpoint set in the docked disassembly pane: nothing
// is downloaded again, the PC stays, the breakpoint stays and F8 steps on
// from where it was.
TEST_F(RoadSeams, D3_DetectThenCancelInThePortSettingsLeavesTheSessionAsItWas) {
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 19);
    ASSERT_NE(main, nullptr);
    Key(Qt::Key_F2, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_F8);
    ASSERT_EQ(MarkerLine(main), 24);
    const int pc = EmulatorPc();
    ASSERT_GT(pc, 0);

    // F2 in the disassembly pane on the line after the PC's.
    Command(kShowDisasm);
    auto* disasm = dynamic_cast<kiv::memview::CDumpPaneBase*>(frame->PaneAt(DOCKBAR_DISASM));
    ASSERT_NE(disasm, nullptr);
    kiv::memview::CCustomDumpCtrl* ctrl = disasm->Control();
    ctrl->setFocus(Qt::OtherFocusReason);
    KeyIn(ctrl, Qt::Key_Down);
    const std::int64_t mark = kiv::memview::DisasmCaretAddress(ctrl->State());
    ASSERT_GT(mark, pc);
    KeyIn(ctrl, Qt::Key_F2);
    using GetBreakPointFn = int (*)(GLOBALDATA*, int, int);
    auto getBreakPoint =
        reinterpret_cast<GetBreakPointFn>(kiv::FindExport(app.Host().State().hDriver, "GetBreakPoint"));
    ASSERT_NE(getBreakPoint, nullptr);
    ASSERT_NE(getBreakPoint(app.Host().Block(), 0, int(mark)), 0) << "F2 set no breakpoint";

    bool detected = false, cancelled = false;
    WhenModalNamed(QStringLiteral("Frm_Drive_Config"), [&](QWidget* dialog) {
        if (auto* detect = dialog->findChild<QPushButton*>(QStringLiteral("Cmd_Detect"))) {
            detect->click();
            detected = true;
        }
        if (auto* close = dialog->findChild<QPushButton*>(QStringLiteral("Cmd_Close"))) {
            close->click();
            cancelled = true;
        }
    });
    Command(kPortSettings);
    ASSERT_TRUE(detected && cancelled) << "the port settings did not open with Detect and Cancel";
    Poll(10);

    EXPECT_EQ(EmulatorPc(), pc) << "the program was downloaded again";
    EXPECT_EQ(app.Host().State().bReidentify, 0);
    EXPECT_EQ(app.Host().Block()->pDebugState->bSourceDebug, 1);
    EXPECT_NE(getBreakPoint(app.Host().Block(), 0, int(mark)), 0) << "the breakpoint is gone";
    main->setFocus(Qt::OtherFocusReason);
    Key(Qt::Key_F8);
    EXPECT_EQ(MarkerLine(main), 25) << "F8 does not step on from line 24";
}

// The files under folder with extension ext, and their text.
std::map<fs::path, std::string> FilesWithExtension(const fs::path& folder, const std::string& ext) {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().extension() == ext) files[e.path()] = kiv::test::ReadFile(e.path());
    return files;
}

// A watch of COUNT typed into the example's watch pane, then a new project made
// with the wizard: the watch pane is empty and the new project's watch list
// holds nothing of the example's, which keeps its own.
TEST_F(RoadSeams, D4_ANewProjectAfterTheExampleStartsWithAnEmptyWatchList) {
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(TypeWatch("COUNT"));
    ASSERT_EQ(WatchRows().count("COUNT"), 1u) << "typing COUNT in the watch pane adds its watch";

    const fs::path fresh = NewProjectWithSources("FRESH");
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(WatchRows().count("COUNT"), 0u) << "the new project shows the example's watch";
    Command(ID_PROJECT_CLOSE); // close the project: its lists are written
    const auto lists = FilesWithExtension(fresh, ".wf");
    for (const auto& [path, text] : lists)
        EXPECT_EQ(text.find("COUNT"), std::string::npos) << path << " holds the example's watch:\n" << text;
    bool kept = false;
    for (const auto& [path, text] : FilesWithExtension(folder.parent_path(), ".wf"))
        kept |= text.find("COUNT") != std::string::npos;
    EXPECT_TRUE(kept) << "the example's own watch list lost COUNT";
}

// Ctrl+N in the docked disassembly pane sets the PC to the caret's line,
// as in the disassembly window; Ctrl+N in the source editor still reaches
// the editor.
TEST_F(RoadSeams, D5_CtrlNInTheDockedDisassemblyPaneSetsThePc) {
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    Key(Qt::Key_F2, Qt::ControlModifier);
    ASSERT_EQ(EmulatorPc(), 0);
    Command(kShowDisasm);
    auto* disasm = dynamic_cast<kiv::memview::CDumpPaneBase*>(frame->PaneAt(DOCKBAR_DISASM));
    ASSERT_NE(disasm, nullptr);
    kiv::memview::CCustomDumpCtrl* ctrl = disasm->Control();
    ctrl->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 3; ++i)
        KeyIn(ctrl, Qt::Key_Down);
    const std::int64_t target = kiv::memview::DisasmCaretAddress(ctrl->State());
    ASSERT_GT(target, 0);
    KeyIn(ctrl, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(EmulatorPc(), int(target)) << "Ctrl+N in the disassembly pane";

    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 22);
    ASSERT_NE(main, nullptr);
    KeyIn(main, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(EmulatorPc(), LineAddress(main, 22)) << "Ctrl+N in the editor";
}

// Status-bar pane 3 names the caret of the view in use only: with the source
// in front, the docked disassembly pane refreshed by a reset and a step
// leaves it alone; the pane names its own caret once clicked; a source
// closed and opened again names its caret at once.
TEST_F(RoadSeams, D6_OnlyTheViewInUseWritesTheCaretStatus) {
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    Command(kShowDisasm);
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 19);
    ASSERT_NE(main, nullptr);
    const auto utf8 = [](const std::string& gbk) { return kiv::GbkToUtf8(gbk); };
    EXPECT_EQ(utf8(CaretStatus()), utf8(EditorCaretStatus(main)));
    Key(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(utf8(CaretStatus()), utf8(EditorCaretStatus(main))) << "after Ctrl+F2";
    KeyIn(main, Qt::Key_F8);
    ASSERT_EQ(main->m_nCaretLine + 1, 22) << "the caret follows the step";
    EXPECT_EQ(utf8(CaretStatus()), utf8(EditorCaretStatus(main))) << "after F8";

    auto* disasm = dynamic_cast<kiv::memview::CDumpPaneBase*>(frame->PaneAt(DOCKBAR_DISASM));
    ASSERT_NE(disasm, nullptr);
    QTest::mouseClick(disasm->Control()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 4));
    Poll(1);
    EXPECT_EQ(CaretStatus().rfind("Disasm:", 0), 0u)
        << "the clicked pane names its caret: " << utf8(CaretStatus());

    main->setFocus(Qt::OtherFocusReason);
    KeyIn(main, Qt::Key_Down);
    KeyIn(main, Qt::Key_Down);
    EXPECT_EQ(utf8(CaretStatus()), utf8(EditorCaretStatus(main)));
    const std::string before = CaretStatus();
    Command(kCloseDocument);
    script.AnswerFiles({Gbk(folder / "MAIN.ASM")});
    Command(kOpenDocuments);
    Poll(2);
    kiv::editor::CKivEditorView* again = ActiveEditor();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(utf8(CaretStatus()), utf8(EditorCaretStatus(again)))
        << "the source opened again, after " << utf8(before);
    Shot("seams-caret-status");
}

// A source open when its project closes comes back with the caret in view,
// also when the caret's last move (Ctrl+End) scrolled the view.
TEST_F(RoadSeams, D7_AReopenedSourceShowsItsCaret) {
    const fs::path folder = StartWithExample();
    const std::string project = (folder.parent_path() / "BLINK.kpf").string();
    {
        std::ofstream more(folder / "MAIN.ASM", std::ios::app);
        for (int i = 0; i < 80; ++i)
            more << "; a comment line, one of many\r\n";
    }
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM");
    ASSERT_NE(main, nullptr);
    const auto caretShown = [](kiv::editor::CKivEditorView* view) {
        const int row = view->GetDistance(view->m_nCaretLine, view->m_nVertHead);
        return row >= 0 && row < view->ViewLineCount() - 1;
    };
    KeyIn(main, Qt::Key_End, Qt::ControlModifier);
    const int last = main->Buffer().GetLastLine();
    ASSERT_EQ(main->m_nCaretLine, last);
    ASSERT_TRUE(caretShown(main)) << "top line " << main->m_nVertHead;
    Shot("seams-caret-before-close");

    Command(kCloseProject);
    script.AnswerFiles({project});
    Command(kOpenProject);
    Poll(2);
    kiv::editor::CKivEditorView* again = ActiveEditor();
    ASSERT_NE(again, nullptr);
    again->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(again->m_nCaretLine, last);
    EXPECT_TRUE(caretShown(again)) << "caret line " << again->m_nCaretLine + 1 << ", top line "
                                   << again->m_nVertHead + 1 << ", " << again->ViewLineCount() << " rows";
    EXPECT_FALSE(again->CaretRect().isEmpty()) << "the caret is drawn";
    Shot("seams-caret-reopened");
}

// The special function registers of the 8052 the SFR pane is compared on,
// by name (SBUF left out: reading it is not reading what was sent).
constexpr std::pair<const char*, unsigned> kSfrAddresses[] = {
    {"P0", 0x80},   {"SP", 0x81},   {"DPL", 0x82},   {"DPH", 0x83},    {"PCON", 0x87},
    {"TCON", 0x88}, {"TMOD", 0x89}, {"TL0", 0x8A},   {"TL1", 0x8B},    {"TH0", 0x8C},
    {"TH1", 0x8D},  {"P1", 0x90},   {"SCON", 0x98},  {"P2", 0xA0},     {"IE", 0xA8},
    {"P3", 0xB0},   {"IP", 0xB8},   {"T2CON", 0xC8}, {"RCAP2L", 0xCA}, {"RCAP2H", 0xCB},
    {"TL2", 0xCC},  {"TH2", 0xCD},  {"PSW", 0xD0},   {"ACC", 0xE0},    {"B", 0xF0}};

// The memory pane's spaces, how much of each s51 reports (from address 0),
// and what it holds there: the byte (or bit) at an address.
struct MemorySpace {
    const char* name;
    unsigned end;
    unsigned reported;
    std::function<unsigned(const road::PeerState&, unsigned)> peer;
};
const MemorySpace kMemorySpaces[] = {
    {"IData", 0xFF, 0x100, [](const road::PeerState& p, unsigned a) { return p.idata[a]; }},
    {"Data", 0xFF, 0x100,
     [](const road::PeerState& p, unsigned a) { return a < 0x80 ? p.idata[a] : p.sfr[a - 0x80]; }},
    {"XData", 0xFFFF, 0x100, [](const road::PeerState& p, unsigned a) { return p.xdata[a]; }},
    // P2 is FFH from reset: the page of external RAM the paged space shows.
    {"PData", 0xFF, 0x100, [](const road::PeerState& p, unsigned a) { return p.pdata[a]; }},
    {"Code", 0xFFFF, 0x40, [](const road::PeerState& p, unsigned a) { return p.code[a]; }},
    {"Bit", 0xFF, 0x100,
     [](const road::PeerState& p, unsigned a) {
         const unsigned byte = a < 0x80 ? p.idata[0x20 + a / 8] : p.sfr[(a & 0xF8) - 0x80];
         return byte >> (a % 8) & 1;
     }},
};

class RoadSweep : public RoadSeams {
  protected:
    void ExpectSfrPaneMatches(const road::PeerState& peer) {
        int compared = 0;
        for (const auto& [name, address] : kSfrAddresses) {
            const std::string shown = SfrValue(name);
            if (shown.empty()) continue;
            ++compared;
            EXPECT_EQ(shown, Hex2(peer.sfr[address - 0x80])) << name << " in the SFR pane";
        }
        EXPECT_GE(compared, 20) << "the SFR pane lacks most of the 8052's registers";
    }
    // The memory pane as it was shown (its last space), then in each space
    // chosen in its area list: every cell of its page against s51.
    void ExpectMemoryPaneMatches(const road::PeerState& peer) {
        auto* dump = dynamic_cast<kiv::memview::CDockBarDump*>(frame->PaneAt(DOCKBAR_DUMP));
        ASSERT_NE(dump, nullptr);
        auto* area = dump->SelectionBar()->findChild<QComboBox*>(QStringLiteral("1004"));
        ASSERT_NE(area, nullptr);
        auto comparePage = [&](const MemorySpace& space) {
            SCOPED_TRACE(space.name);
            const kiv::memview::DumpState& s = dump->Control()->State();
            ASSERT_EQ(s.EndAddress(), space.end);
            const int top = int(dump->Control()->GetHeadPosVert()) * s.bytesPerRow;
            const int count =
                std::min(dump->Control()->GetPageLines() * s.bytesPerRow, int(space.end) + 1 - top);
            ASSERT_GE(count, 64) << "the memory pane shows less than four rows";
            const bool bits = s.mode == kiv::memview::kModeBit;
            const auto cells = MemoryPaneBytes(top, count);
            ASSERT_EQ(int(cells.size()), count);
            int compared = 0;
            for (const auto& [address, cell] : cells) {
                if (unsigned(address) >= space.reported) continue;
                ++compared;
                const unsigned expected = space.peer(peer, unsigned(address));
                EXPECT_EQ(cell, bits ? std::to_string(expected) : Hex2(expected))
                    << space.name << ":" << Hex2(unsigned(address) >> 8) << Hex2(unsigned(address));
            }
            EXPECT_GE(compared, 64);
        };
        const QString shownSpace = area->currentText();
        for (const MemorySpace& space : kMemorySpaces)
            if (shownSpace.compare(QLatin1String(space.name), Qt::CaseInsensitive) == 0) comparePage(space);
        for (const MemorySpace& space : kMemorySpaces) {
            ASSERT_TRUE(ChooseMemorySpace(space.name))
                << "the memory pane offers no " << space.name << " space";
            comparePage(space);
        }
    }
    // The disassembly pane shows the page at the PC: its instruction lines
    // against s51's disassembly (bytes and mnemonic) where s51 lists them.
    void ExpectDisassemblyPaneMatches(const road::PeerState& peer) {
        auto* disasm = dynamic_cast<kiv::memview::CDumpPaneBase*>(frame->PaneAt(DOCKBAR_DISASM));
        ASSERT_NE(disasm, nullptr);
        const kiv::memview::DumpState& s = disasm->Control()->State();
        bool pcShown = false;
        int compared = 0;
        for (std::size_t i = 0; i < s.lines.size() && i < s.texts.size(); ++i) {
            if (s.lines[i].kind != kiv::memview::kLineInstruction) continue;
            const unsigned address = unsigned(s.lines[i].address);
            pcShown |= address == peer.pc;
            const auto found = peer.instructions.find(address);
            if (found == peer.instructions.end()) continue;
            std::istringstream words(s.texts[i]);
            std::string bytes, mnemonic;
            words >> bytes >> mnemonic;
            EXPECT_EQ(bytes, found->second.bytes) << "bytes at " << Hex2(address >> 8) << Hex2(address);
            EXPECT_EQ(mnemonic, found->second.mnemonic) << "at " << Hex2(address >> 8) << Hex2(address);
            ++compared;
        }
        EXPECT_TRUE(pcShown) << "the disassembly pane does not show the PC's line";
        EXPECT_GE(compared, 3) << "the disassembly pane shows too little of the program";
    }
};

// The example stopped at three points: reset, the breakpoint on line 29 and
// inside DELAY. At each, every pane of the View menu (registers, SFR, the
// memory pane in each space, disassembly, the watches of COUNT, P3 and INT0)
// hidden while the target moved, then shown by its menu item, shows what s51
// has at the same stop.
TEST_F(RoadSweep, P1_EveryViewPaneShownAfterTheTargetMovedMatchesS51) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 29);
    ASSERT_NE(main, nullptr);
    const int afterCall = LineAddress(main, 29);
    ASSERT_GT(afterCall, 0);
    ASSERT_NO_FATAL_FAILURE(TypeWatch("COUNT"));
    const int count = CountAddress(folder.parent_path());
    ASSERT_GE(count, 0) << "COUNT is not in the linker's map";
    // A port and one of its pins, by the names the device library gives them.
    ASSERT_NO_FATAL_FAILURE(TypeWatch("P3"));
    ASSERT_NO_FATAL_FAILURE(TypeWatch("INT0"));

    struct PaneRow {
        const char* name;
        int pane;
        UINT command;
        std::function<void(const road::PeerState&)> expectMatches;
    };
    const PaneRow panes[] = {
        {"registers", DOCKBAR_REGISTER, kShowRegisters,
         [this](const road::PeerState& p) { ExpectRegistersMatch(p); }},
        {"SFR", DOCKBAR_SFR, kShowSfr, [this](const road::PeerState& p) { ExpectSfrPaneMatches(p); }},
        {"memory", DOCKBAR_DUMP, kShowMemory,
         [this](const road::PeerState& p) { ExpectMemoryPaneMatches(p); }},
        {"disassembly", DOCKBAR_DISASM, kShowDisasm,
         [this](const road::PeerState& p) { ExpectDisassemblyPaneMatches(p); }},
        {"watch", DOCKBAR_WATCH1, kShowWatch1,
         [this, count](const road::PeerState& p) {
             const auto rows = WatchRows();
             ASSERT_EQ(rows.count("COUNT"), 1u);
             EXPECT_EQ(rows.at("COUNT"), Hex2(p.idata[size_t(count)]));
             ASSERT_EQ(rows.count("P3"), 1u);
             EXPECT_EQ(rows.at("P3"), Hex2(p.sfr[0xB0 - 0x80]));
             ASSERT_EQ(rows.count("INT0"), 1u);
             const std::string int0 = rows.at("INT0");
             ASSERT_TRUE(int0 == "0" || int0 == "1" || int0 == "00" || int0 == "01")
                 << "INT0 is not watched as a bit: " << int0;
             EXPECT_EQ(unsigned(int0.back() - '0'), p.sfr[0xB0 - 0x80] >> 2 & 1u) << "INT0 is P3.2";
         }},
    };
    struct Stop {
        const char* name;
        std::function<road::PeerStop()> reach;
    };
    const Stop stops[] = {
        {"reset",
         [&] {
             Key(Qt::Key_F2, Qt::ControlModifier);
             return road::PeerStop{0, -1};
         }},
        {"the breakpoint on line 29",
         [&] {
             main->setFocus(Qt::OtherFocusReason);
             main->MoveOnly(28, 0);
             KeyIn(main, Qt::Key_F2);
             Key(Qt::Key_F9);
             EXPECT_TRUE(PollUntilStopped()) << "F9 did not stop at the breakpoint";
             KeyIn(main, Qt::Key_F2);
             return road::PeerStop{0, afterCall};
         }},
        {"inside DELAY",
         [&] {
             Key(Qt::Key_F2, Qt::ControlModifier);
             main->setFocus(Qt::OtherFocusReason);
             for (int i = 0; i < 7; ++i)
                 Key(Qt::Key_F8);
             Key(Qt::Key_F7); // into DELAY: PUSH ACC
             Key(Qt::Key_F7); // MOV R6,#0
             EXPECT_EQ(ActiveFileName(), "DELAY.ASM");
             return road::PeerStop{9, -1};
         }},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        for (const PaneRow& row : panes)
            ASSERT_NO_FATAL_FAILURE(Hide(row.pane, row.command));
        const road::PeerState peer = road::RunPeer(hex, stop.reach());
        ASSERT_TRUE(peer.ok) << peer.error;
        ASSERT_EQ(EmulatorPc(), int(peer.pc));
        for (const PaneRow& row : panes) {
            SCOPED_TRACE(row.name);
            Command(row.command);
            ASSERT_TRUE(frame->PaneAt(row.pane)->IsPaneVisible());
            row.expectMatches(peer);
            Command(row.command);
        }
    }
}

} // namespace
