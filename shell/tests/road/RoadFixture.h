#pragma once
// The road's fixture: the real main window started in-process with the
// emulator stand-in on a pty in the test's own port folder, keys through the
// frame's shortcut filter, the registers pane read from its widget and
// compared with s51 at the same stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <QAbstractItemModel>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "abi/CommandIds.h"
#include "abi/Messages.h"
#include "driver/tests/PluginRig.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/LineState.h"
#include "editor/view/KivEditorView.h"
#include "editor/view/LineFormatter.h"
#include "memview/CustomDumpCtrl.h"
#include "memview/DumpPanes.h"
#include "memview/DumpText.h"
#include "panes/DockBar.h"
#include "panes/sfr/DockBarSFR.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/DocumentArea.h"
#include "outside/reg/DockBarReg.h"
#include "platform/core/MessageBus.h"
#include "platform/core/ScriptedInteraction.h"
#include "shell/CommandRouter.h"
#include "shell/KivMainFrame.h"
#include "shell/KivoraApp.h"
#include "project/ProjectCtrl.h"
#include "project/dialogs/NewProjectDialog.h"
#include "project/tree/WorkSpaceTree2.h"
#include "shared/dialogs/KivFileDialog.h"
#include "shell/ProjectCommands.h"
#include "shell/ProjectTreeAdapter.h"
#include "shell/ShellTiming.h"
#include "shell/WorkSpaceTreeLink.h"
#include "shell/tests/InProcessStart.h"
#include "shell/tests/road/RoadRig.h"
#include "shell/tests/road/S51Peer.h"

namespace road {

namespace fs = std::filesystem;

// Commands of the menus the road uses.
namespace commands {
inline constexpr UINT kNewDocument = ID_FILE_NEW, kOpenDocuments = ID_FILE_OPEN,
                      kCloseDocument = ID_FILE_CLOSE, kExit = ID_APP_EXIT;
inline constexpr UINT kOpenProject = ID_PROJECT_OPEN, kCloseProject = ID_PROJECT_CLOSE;
inline constexpr UINT kShowRegisters = ID_VIEW_REGISTERS, kShowSfr = ID_VIEW_SFR,
                      kShowMemory = ID_VIEW_MEMORY, kShowWatch1 = ID_VIEW_WATCH1,
                      kShowDisasm = ID_VIEW_PROGRAM;
// View menu items of the first memory space (IData) and the first
// disassembly window.
inline constexpr UINT kFirstMemoryWindow = ID_VIEW_MEMORY_ITEM_FIRST,
                      kFirstDisasmWindow = ID_VIEW_DISASM_ITEM_FIRST;
} // namespace commands

// Two upper-case hexadecimal digits, as the panes show a byte.
inline std::string Hex2(unsigned v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// <build>/tests/artifacts/road.
inline QString ArtifactFolder() {
    return kiv::test::ArtifactFolder(QStringLiteral("road"));
}

// The build pane's text box, null when the pane has none.
inline QPlainTextEdit* BuildPaneText(CMainFrame* frame) {
    kiv::ui::Pane* pane = frame->PaneAt(DOCKBAR_BUILD);
    return pane ? pane->findChild<QPlainTextEdit*>() : nullptr;
}

// Checks that text is drawn in the build pane with real glyphs: every
// character is in the font the pane uses there, and the area the text takes
// in the window's picture differs from the same run drawn with the font's
// missing-glyph box.
inline void ExpectDrawnWithGlyphs(QPlainTextEdit* pane, QWidget* window, const QImage& shot,
                                  const QString& text) {
    ASSERT_TRUE(window->isAncestorOf(pane)) << "the build pane is docked in the main window";
    const QTextCursor found = pane->document()->find(text);
    ASSERT_FALSE(found.isNull()) << "the build pane does not show " << text.toStdString();
    QTextCursor at(pane->document());
    at.setPosition(found.selectionStart());
    at.movePosition(QTextCursor::NextCharacter);
    const QFont font = at.charFormat().font().resolve(pane->font());
    const QFontMetrics metrics(font);
    for (const uint c : text.toUcs4())
        EXPECT_TRUE(metrics.inFontUcs4(c))
            << "U+" << std::hex << c << " is not in " << font.family().toStdString();
    // The text's area: from the caret rectangle at its start to the one at its end.
    at.setPosition(found.selectionStart());
    const QRect first = pane->cursorRect(at);
    at.setPosition(found.selectionEnd());
    const QRect last = pane->cursorRect(at);
    const QRect area = QRect(first.topLeft(), QPoint(last.left(), first.bottom()))
                           .translated(pane->viewport()->mapTo(window, QPoint(0, 0)));
    ASSERT_GT(area.width(), 4 * text.size()) << "the headline takes no room";
    ASSERT_TRUE(QRect(pane->viewport()->mapTo(window, QPoint(0, 0)), pane->viewport()->size()).contains(area))
        << "the headline is scrolled out of the build pane";
    const QImage drawn = shot.copy(area).convertToFormat(QImage::Format_RGB32);
    // The same run with glyph 0 of the same font, same colours, same baseline.
    QImage boxes(drawn.size(), QImage::Format_RGB32);
    boxes.fill(pane->palette().color(QPalette::Base));
    {
        QPainter painter(&boxes);
        const QRawFont raw = QRawFont::fromFont(font);
        QGlyphRun run;
        run.setRawFont(raw);
        QList<quint32> glyphs(text.size(), 0);
        QList<QPointF> positions;
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        qreal x = 0;
        for (const QPointF& a : advances) {
            positions.append(QPointF(x, 0));
            x += a.x();
        }
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.setPen(pane->palette().color(QPalette::Text));
        painter.drawGlyphRun(QPointF(0, metrics.ascent()), run);
    }
    int differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differ += drawn.pixel(x, y) != boxes.pixel(x, y);
    EXPECT_GT(kiv::test::PixelsApart(drawn, drawn.rect(), pane->palette().color(QPalette::Base)),
              4 * text.size())
        << "nothing drawn where the headline is";
    EXPECT_GT(differ, area.width() * area.height() / 20)
        << "the headline looks like the font's missing-glyph boxes";
}

class Road : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = EnvOrEmpty("KIV_BIN_DIR");
        for (const char* name : {"KivEnvironment.so", "Symparse.so"})
            fs::copy_file(fs::path(bin) / name, fs::path(kiv::ProgramDir()) / name,
                          fs::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(kiv::driver::test::InstallPlugin(&ports));
        emulator = std::make_unique<kiv::driver::test::EmulatorOnPty>(ports);
    }
    void TearDown() override {
        modalTimer.stop();
        if (app.Frame()) app.Frame()->close();
        app.ExitInstance();
        emulator.reset();
        kiv::test::EmptyFolder(kiv::ProgramDir());
        kiv::test::EmptyFolder(kiv::UserStoreDir());
        // The settings too (the registry's toolbars and layouts, the
        // environment's options): each test starts as a first start does,
        // whatever ran before it.
        kiv::test::EmptyFolder(kiv::KivoraConfigDir());
        ::unsetenv("KIVORA_COM_DIR");
    }

    // Start-up as the program does it, shown (offscreen), with no project;
    // the polls that follow are the test's.
    void Launch(const std::string& project = {}) {
        ASSERT_EQ(app.InitInstance(InProcessOptions(true, project)), CKivoraApp::Start::Running);
        frame = app.Frame();
        frame->KillTimer(CMainFrame::kPollTimer);
    }
    // Start-up with the emulator identified by the polls, and as many polls
    // again after.
    void Start(const std::string& project = {}) {
        ASSERT_NO_FATAL_FAILURE(Launch(project));
        ASSERT_NE(app.Host().State().hDriver, 0u);
        ASSERT_TRUE(PollUntilIdentified()) << "the emulator was not identified";
        Poll(20);
    }
    // Polls until the driver has identified the emulator; whether it has. On
    // a loaded machine an answer may come too late, and the link is then
    // tried again only a second later: the wait is for the state, not for a
    // number of polls.
    bool PollUntilIdentified() {
        return kiv::test::RepeatUntil([this] { return app.Host().State().bReidentify == 0; },
                                      [this] {
                                          Poll(1);
                                          QTest::qWait(5);
                                      });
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
        auto* pane = dynamic_cast<CDockBarReg*>(frame->PaneAt(DOCKBAR_REGISTER));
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
        const auto dir = FreshFolder(scratch, "road-program");
        omf = BuildBlink(dir);
        ASSERT_FALSE(omf.empty());
        hex = (dir / "blink.hex").string();
        std::string error;
        ASSERT_TRUE(OmfToHex(omf, hex, &error)) << error;
        std::vector<unsigned char> bytes = ProgramBytes(omf);
        ASSERT_FALSE(bytes.empty());
        std::vector<std::uint8_t> valid(bytes.size(), 0);
        _DriverCallBlock write{std::uint32_t(bytes.size()), 0x0000, 0, bytes.data(), valid.data()};
        ASSERT_EQ(app.Host().CallDriverExport("Write_Code", &write), 1);
        Poll(2);
    }
    // Compares the registers pane with s51 at the same stop.
    void ExpectPaneMatchesPeer(const PeerStop& stop) {
        const PeerState peer = RunPeer(hex, stop);
        ASSERT_TRUE(peer.ok) << peer.error;
        ExpectRegistersMatch(peer);
    }
    void ExpectRegistersMatch(const PeerState& peer) {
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

    // ---- shared steps of the road: a project opened or made, built and
    // loaded by Ctrl+F8, a source shown in the editor, the execution marker

    // The project controller behind the docked file tree (or the stand-in
    // adapter when the tree is not docked); null without a main window.
    CProjectCtrl* Controller() {
        if (auto* link = dynamic_cast<CWorkSpaceTreeLink*>(app.WorkSpaceTree())) return &link->Tree().Ctrl();
        if (auto* adapter = dynamic_cast<CProjectTreeAdapter*>(app.WorkSpaceTree()))
            return &adapter->Controller();
        return nullptr;
    }
    // Builds go to the system's own assembler and linker of this build.
    void UseBuiltTools() {
        GLOBALDATA& g = *app.Host().Block();
        g.pCompileInfo->nToolMode = 0;
        std::snprintf(g.pCompileInfo->szAssembler, sizeof g.pCompileInfo->szAssembler, "%s/qas",
                      EnvOrEmpty("KIV_BIN_DIR").c_str());
        std::snprintf(g.pCompileInfo->szLinker, sizeof g.pCompileInfo->szLinker, "%s/qlk",
                      EnvOrEmpty("KIV_BIN_DIR").c_str());
    }
    // Runs action on the first shown modal window of type Dialog, from the
    // modal loop of whatever opens it next.
    template <class Dialog> void WhenModal(std::function<void(Dialog*)> action) {
        WhenModalMatching([](QWidget* w) { return qobject_cast<Dialog*>(w) != nullptr; },
                          [action = std::move(action)](QWidget* w) { action(qobject_cast<Dialog*>(w)); });
    }
    // The same for a modal window known by its object name (a plug-in's,
    // whose class the test cannot name).
    void WhenModalNamed(const QString& name, std::function<void(QWidget*)> action) {
        WhenModalMatching([name](QWidget* w) { return w->objectName() == name; }, std::move(action));
    }
    void WhenModalMatching(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action) {
        modalTimer.disconnect();
        modalTimer.setInterval(1);
        QObject::connect(&modalTimer, &QTimer::timeout,
                         [this, matches = std::move(matches), action = std::move(action)] {
                             QWidget* dialog = QApplication::activeModalWidget();
                             if (!dialog || !dialog->isVisible() || !matches(dialog)) return;
                             modalTimer.stop();
                             action(dialog);
                         });
        modalTimer.start();
    }
    // Text typed into a widget: keys for ASCII, and what an input method
    // commits for the rest (Chinese comes through one).
    static void Type(QWidget* target, const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(target, QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QCoreApplication::sendEvent(target, &commit);
            }
        }
    }
    // The program's spelling (GBK) of a path the test made on disk, and the
    // disk's spelling of a path the program gives.
    static std::string Gbk(const fs::path& onDisk) {
        return kiv::FromSystemName(onDisk.string()).value_or("");
    }
    static fs::path OnDisk(const std::string& gbk) { return kiv::SysPath(gbk); }
    // The example copied into dir (a temporary folder when empty) and opened
    // at start-up, as ./kiv run opens it; the project's folder.
    fs::path StartWithExample(fs::path dir = {}) {
        const fs::path project = CopyExample(std::move(dir));
        Start(Gbk(project));
        return project.parent_path() / "BLINK";
    }
    // The example copied into dir (a temporary folder when empty); its project file.
    fs::path CopyExample(fs::path dir = {}) {
        if (dir.empty()) dir = FreshFolder(scratch, "road-example");
        fs::create_directories(dir);
        fs::copy(fs::path(EnvOrEmpty("KIV_SOURCE_DIR")) / "examples" / "blink", dir,
                 fs::copy_options::recursive);
        return dir / "BLINK.kpf";
    }
    // New project name (ID_PROJECT_NEW, the wizard: Next, the name typed, Finish)
    // under the work folder work. The project's folder, empty on failure.
    fs::path NewProject(const fs::path& work, const std::string& name) {
        kiv::CopyWholeToField(app.Host().Block()->pWorkPath->szWorkDir, Gbk(work));
        WhenModal<CNewProjectDialog>([name](CNewProjectDialog* wizard) {
            wizard->findChild<QPushButton*>(QString::number(CGuideDialog::IDC_NEXT))->click();
            auto* edit = wizard->findChild<QLineEdit*>(QString::number(CProjectLocationPage::IDC_NAME));
            if (edit) Type(edit, QString::fromStdString(name));
            wizard->findChild<QPushButton*>("IDOK")->click();
        });
        Command(ID_PROJECT_NEW);
        const fs::path folder = work / name;
        if (!fs::is_directory(folder) || !Controller() || app.WorkSpaceTree()->IsProjectClose() != 0) {
            ADD_FAILURE() << "the new-project wizard made no project in " << folder;
            return {};
        }
        return folder;
    }
    // The files of folder added (ID_PROJECT_ADD_FILE, the add-files dialog: each chosen
    // and added, then closed).
    void AddFiles(const fs::path& folder, const std::vector<std::string>& files) {
        WhenModal<CKivFileDialog>([folder, files](CKivFileDialog* dialog) {
            for (const std::string& file : files) {
                dialog->selectFile(QString::fromStdString((folder / file).string()));
                dialog->accept();
            }
            dialog->reject();
        });
        Command(ID_PROJECT_ADD_FILE);
    }
    // A new project under a temporary work folder with MAIN.ASM and
    // DELAY.ASM copied into its folder and added. Its folder, empty on failure.
    fs::path NewProjectWithSources(const std::string& name = "BLINK") {
        const fs::path folder = NewProject(FreshFolder(scratch, "road-work"), name);
        if (folder.empty()) return {};
        for (const char* file : {"MAIN.ASM", "DELAY.ASM"})
            fs::copy_file(ExampleSources() / file, folder / file, fs::copy_options::overwrite_existing);
        AddFiles(folder, {"MAIN.ASM", "DELAY.ASM"});
        return folder;
    }
    // Ctrl+F8: the sources saved, qas and qlk, the program downloaded. The
    // linked program in omf and as Intel HEX in hex for the peer.
    void BuildAndLoad() {
        UseBuiltTools();
        Key(Qt::Key_F8, Qt::ControlModifier);
        ASSERT_EQ(app.Host().Block()->pDebugState->bSourceDebug, 1) << "Ctrl+F8 built and loaded the project";
        ASSERT_NE(Controller(), nullptr);
        omf = OnDisk(Controller()->GetOutPutName());
        ASSERT_TRUE(fs::exists(omf)) << omf;
        hex = omf + ".hex";
        std::string error;
        ASSERT_TRUE(OmfToHex(omf, hex, &error)) << error;
    }
    // The memory or disassembly control in front, null when another window is.
    kiv::memview::CCustomDumpCtrl* ActiveDumpControl() {
        kiv::ui::View* view = frame->Area()->ActiveView();
        return view ? view->findChild<kiv::memview::CCustomDumpCtrl*>() : nullptr;
    }
    // The editor view in front, null when another window is.
    kiv::editor::CKivEditorView* ActiveEditor() {
        return dynamic_cast<kiv::editor::CKivEditorView*>(frame->Area()->ActiveView());
    }
    // The source opened through the open dialog (ID_FILE_OPEN, the scripted
    // answer), its view in front with the caret on line (from 1).
    kiv::editor::CKivEditorView* OpenSource(const fs::path& file, int line = 1) {
        script.AnswerFiles({Gbk(file)});
        Command(ID_FILE_OPEN);
        kiv::editor::CKivEditorView* view = ActiveEditor();
        if (!view || !kiv::SamePath(view->GetDocument()->GetPathName(), Gbk(file))) {
            ADD_FAILURE() << "the open dialog did not bring " << file << " to the front";
            return nullptr;
        }
        view->setFocus(Qt::OtherFocusReason);
        view->MoveOnly(line - 1, 0);
        QCoreApplication::processEvents();
        return view;
    }
    // The line (from 1) the view marks as the program counter's, 0 for none:
    // the view's own options (the state it paints from) against its lines.
    static int MarkerLine(kiv::editor::CKivEditorView* view) {
        if (!view) return 0;
        view->ReadOptions();
        const auto& options = view->Options();
        if (!options.sourceDebug) return 0;
        for (int i = 0; i <= view->Buffer().GetLastLine(); ++i)
            if (const EDITLINEINFO* info = view->Buffer().GetLineInfo(i))
                if (kiv::editor::IsProgramCounter(*info, options)) return i + 1;
        return 0;
    }
    // A key pressed in a window of the main window (the editor view for F2):
    // the shortcut filter sees it first, as it sees every key.
    void KeyIn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(target, key, mods);
        QCoreApplication::processEvents();
        Poll(3);
    }
    // Polls until the emulator reports the program stopped and the program
    // knows it; false when it still runs.
    bool PollUntilStopped() {
        const auto stopped = [this] {
            bool running = true;
            return EmulatorPc(&running) >= 0 && !running && !app.Host().State().bProgramRunning;
        };
        Poll(1);
        if (!kiv::test::RepeatUntil(stopped, [this] {
                Poll(1);
                QTest::qWait(5);
            }))
            return false;
        Poll(3);
        return true;
    }
    // The code address the view's line (from 1) carries, -1 for a line without code.
    static int LineAddress(kiv::editor::CKivEditorView* view, int line) {
        const EDITLINEINFO* info = view ? view->Buffer().GetLineInfo(line - 1) : nullptr;
        return info && (info->wMarkState & kiv::editor::HasCode) ? int(info->nAddress) : -1;
    }
    // The file of the view in front, its name only.
    std::string ActiveFileName() {
        kiv::editor::CKivEditorView* view = ActiveEditor();
        return view ? fs::path(view->GetDocument()->GetPathName()).filename().string() : std::string();
    }

    // COUNT's address in internal RAM from the linker's map ("D:0008H
    // PUBLIC COUNT"), the map found under folder.
    static int CountAddress(const fs::path& folder) {
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            std::string ext = e.path().extension().string();
            for (char& c : ext)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (ext != ".m51") continue;
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) {
                std::istringstream words(line);
                std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
                if (w.size() < 2 || w.back() != "COUNT" || w.front().compare(0, 2, "D:") != 0) continue;
                char* end = nullptr;
                const long v = std::strtol(w.front().c_str() + 2, &end, 16);
                if (end && (*end == 'H' || *end == 'h') && v >= 0 && v < 0x100) return int(v);
            }
        }
        return -1;
    }

    // The SFR pane's value of a register, as shown.
    std::string SfrValue(const char* name) {
        auto* pane = dynamic_cast<CDockBarSFR*>(frame->PaneAt(DOCKBAR_SFR));
        if (!pane) return {};
        QTreeWidget* list = pane->List(pane->DisplayMode());
        if (!list) return {};
        const auto found =
            list->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? std::string() : found.front()->text(1).trimmed().toStdString();
    }

    // The memory pane's rows as the control draws them, from the bytes it
    // read for its page: address -> two hex digits, or a bit's 0 or 1 ("??"
    // or "?" when unread).
    std::map<int, std::string> MemoryPaneBytes(int from, int count) {
        std::map<int, std::string> bytes;
        auto* pane = dynamic_cast<kiv::memview::CDockBarDump*>(frame->PaneAt(DOCKBAR_DUMP));
        if (!pane) return bytes;
        kiv::memview::CCustomDumpCtrl* ctrl = pane->Control();
        const kiv::memview::DumpState& s = ctrl->State();
        const int bpr = s.bytesPerRow;
        if (bpr <= 0) return bytes;
        std::vector<std::uint8_t> data(static_cast<std::size_t>(bpr)), valid(static_cast<std::size_t>(bpr));
        for (int row = from / bpr; row * bpr < from + count; ++row) {
            std::fill(data.begin(), data.end(), 0);
            std::fill(valid.begin(), valid.end(), 0);
            ctrl->Model().GetRow(s, row * bpr, data.data(), valid.data(), bpr);
            const std::string text = s.mode == kiv::memview::kModeBit
                                         ? kiv::memview::FormatBitRow(s, data.data(), valid.data(), bpr)
                                         : kiv::memview::FormatDumpRow(s, data.data(), valid.data(), bpr);
            // The row's byte cells in order, the " -" after the eighth skipped.
            std::istringstream cells(text);
            std::string cell;
            for (int i = 0; i < bpr && cells >> cell;) {
                if (cell == "-") continue;
                if (row * bpr + i >= from && row * bpr + i < from + count) bytes[row * bpr + i] = cell;
                ++i;
            }
        }
        return bytes;
    }

    // The memory pane's space chosen in its area list as a person does it
    // (the list focused, arrow keys); false when the list has no such space.
    bool ChooseMemorySpace(const char* name) {
        auto* dump = dynamic_cast<kiv::memview::CDockBarDump*>(frame->PaneAt(DOCKBAR_DUMP));
        auto* area = dump ? dump->SelectionBar()->findChild<QComboBox*>(QStringLiteral("1004")) : nullptr;
        if (!area) return false;
        const int index = area->findText(QString::fromLatin1(name), Qt::MatchFixedString);
        if (index < 0) return false;
        area->setFocus(Qt::OtherFocusReason);
        while (area->currentIndex() != index) {
            const int before = area->currentIndex();
            QTest::keyClick(area, before < index ? Qt::Key_Down : Qt::Key_Up);
            if (area->currentIndex() == before) return false;
        }
        QCoreApplication::processEvents();
        return dump->Control()->State().memory.szName == std::string_view(area->currentText().toStdString());
    }
    // An expression typed on the prompt row of a watch pane (11-14, shown by
    // its View menu item when hidden) and entered: End, the first character
    // opens the edit box, the rest and Enter there.
    void TypeWatch(const std::string& expression, int pane = DOCKBAR_WATCH1) {
        if (!frame->PaneAt(pane)->IsPaneVisible()) Command(ID_VIEW_WATCH1 + UINT(pane - DOCKBAR_WATCH1));
        auto* watch = dynamic_cast<CDockBarWatch*>(frame->PaneAt(pane));
        ASSERT_NE(watch, nullptr);
        CWatchGridCtrl* grid = watch->GetView();
        grid->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(grid, Qt::Key_End);
        QTest::keyClicks(grid, QString::fromStdString(expression.substr(0, 1)));
        ASSERT_TRUE(grid->EditBox()->isVisible()) << "typing on the prompt row opens no edit box";
        QTest::keyClicks(grid->EditBox(), QString::fromStdString(expression.substr(1)));
        QTest::keyClick(grid->EditBox(), Qt::Key_Return);
        Poll(2);
    }
    // The watch pane's rows as shown: expression -> value text.
    std::map<std::string, std::string> WatchRows(int pane = 11) {
        std::map<std::string, std::string> rows;
        auto* watch = dynamic_cast<CDockBarWatch*>(frame->PaneAt(pane));
        if (!watch) return rows;
        QAbstractItemModel* model = watch->GetView()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const std::string name = model->index(r, 0).data().toString().trimmed().toStdString();
            if (!name.empty()) rows[name] = model->index(r, 1).data().toString().trimmed().toStdString();
        }
        return rows;
    }

    // First, so that it is removed after everything that may use it.
    kiv::test::TempDir scratch;
    QTimer modalTimer;
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction useScript{script};
    std::string ports;
    std::unique_ptr<kiv::driver::test::EmulatorOnPty> emulator;
    CKivoraApp app;
    CMainFrame* frame = nullptr;
    std::string omf, hex;
};

} // namespace road
