// The memory and disassembly panes and the memory document window offscreen,
// under the fake main window: menus and their marks, the selection bar, the
// window messages, and saving an edited binary file.
#include "abi/CommandIds.h"
#include "memview/DumpDocument.h"
#include "memview/DumpMenus.h"
#include "memview/DumpPanes.h"
#include "memview/tests/DumpRig.h"
#include "memview/tests/MenuProbe.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/core/Clock.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/MenuTable.h"
#include "platform/core/MessageBus.h"
#include "platform/core/ScriptedInteraction.h"
#include "shared/HostHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace kiv::memview {
namespace {

using test::FakeHost;
namespace fs = std::filesystem;

using test::CodeItem;
using test::HostWindow;
using test::Space;

using test::MenuState;
using test::OpenMenu;

QPoint InControl(CCustomDumpCtrl* ctrl) {
    return ctrl->mapToGlobal(QPoint(40, 20));
}

class DumpWindows : public ::testing::Test {
  protected:
    DumpWindows() {
        spaces[0] = Space("XData", "Read_XData", 0xFFFF, 2);
        spaces[1] = Space("Bit", "Read_Bit", 0xFF, 1);
        spaces[2] = Space("Small", "Read_XData", 0xFF, 2);
        _DebugWindowTable& table = *host.Global()->pDebugWindowTable;
        table.pMemoryItems = spaces;
        table.nMemoryItems = 3;
        table.pDisasmItems = &code;
        table.nDisasmItems = 1;
        for (int i = 0; i < 0x100; ++i)
            host.Driver().memory[i] = std::uint8_t(i);
    }
    ~DumpWindows() override {
        _DebugWindowTable& table = *host.Global()->pDebugWindowTable;
        table.pMemoryItems = nullptr;
        table.pDisasmItems = nullptr;
    }

    HostWindow window;
    FakeHost& host = window.host;
    _MemoryItem spaces[3];
    _DisasmItem code = CodeItem();
};

QComboBox* Combo(QWidget* bar, const char* id) {
    return bar->findChild<QComboBox*>(QString::fromLatin1(id));
}

QStringList Items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

TEST_F(DumpWindows, MemoryPaneFollowsTheSelectionBar) {
    CDockBarDump pane(7, QStringLiteral("Dump"), &window);
    pane.setGeometry(0, 0, 760, 400);
    window.show();
    pane.show();
    QApplication::processEvents();
    CDumpMainFrameDlg* bar = pane.SelectionBar();
    CCustomDumpCtrl* ctrl = pane.Control();

    // Before a descriptor arrives the control shows nothing and offers no work.
    pane.RefreshWindow();
    EXPECT_FALSE(ctrl->IsDumpWindow());

    // The first descriptor, as the frame hands it over after the session started.
    pane.RefreshWindow(1);
    ASSERT_TRUE(ctrl->IsDumpWindow());
    EXPECT_EQ(Items(Combo(bar, "1005")), (QStringList{"字节", "单字", "双字"}));
    EXPECT_EQ(Items(Combo(bar, "1004")), (QStringList{"Bit", "Small", "XData"}));
    EXPECT_EQ(Combo(bar, "1004")->currentText(), "XData");

    // A bit space fills the format list with "Bit" alone.
    pane.SetDumpInfo(&spaces[1]);
    EXPECT_EQ(Items(Combo(bar, "1005")), (QStringList{"Bit"}));
    EXPECT_EQ(ctrl->State().mode, kModeBit);

    // An area chosen (its name in another case) selects the space; the
    // address box is then cut to its two digits: "1234" goes to 12H.
    QComboBox* area = Combo(bar, "1004");
    area->addItem(QStringLiteral("small"));
    area->setCurrentIndex(area->count() - 1);
    emit area->activated(area->count() - 1);
    EXPECT_EQ(FieldText(ctrl->State().memory.szName), "Small");
    EXPECT_EQ(ctrl->State().EndAddress(), 0xFF);
    EXPECT_EQ(Items(Combo(bar, "1005")).size(), 3);
    area->addItem(QStringLiteral("Nowhere"));
    area->setCurrentIndex(area->count() - 1);
    EXPECT_FALSE(pane.PressComboRange());
    EXPECT_EQ(FieldText(ctrl->State().memory.szName), "Small");

    host.ClearMessages();
    bar->AddressBox()->setEditText(QStringLiteral("1234"));
    QTest::keyClick(bar, Qt::Key_Return);
    EXPECT_EQ(ctrl->CaretAddress(), 0x12);
    EXPECT_TRUE(ctrl->hasFocus());
    // The label shows the caret's symbol or address.
    EXPECT_EQ(bar->findChild<QLineEdit*>(QStringLiteral("9005"))->text(), "0012");

    // The format list sets the display width.
    QComboBox* format = Combo(bar, "1005");
    format->setCurrentIndex(1);
    emit format->activated(1);
    EXPECT_EQ(ctrl->GetDisplayWidth(), 1);
}

TEST_F(DumpWindows, MemoryPaneMenuRunsOnTheControl) {
    CDockBarDump pane(7, QStringLiteral("Dump"), &window);
    pane.setGeometry(0, 0, 760, 400);
    window.show();
    QApplication::processEvents();
    CCustomDumpCtrl* ctrl = pane.Control();
    pane.SetDumpInfo(&spaces[0]);
    pane.RefreshWindow();
    ctrl->GoToAddress(0x21);

    MenuState menu = OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_DUMP_WIDTH_DWORD);
    ASSERT_FALSE(menu.empty());
    for (UINT id :
         {ID_EDIT_COPY, ID_DUMP_LOAD_HEX, ID_DUMP_LOAD_BINARY, ID_DUMP_SAVE_HEX, ID_DUMP_SAVE_BINARY,
          ID_DUMP_FILL, ID_DUMP_GOTO, ID_EDIT_FIND, ID_EDIT_FIND_NEXT, ID_DEBUG_ADD_WATCH})
        EXPECT_TRUE(menu.count(id) && menu[id].enabled) << id;
    EXPECT_EQ(menu[ID_DUMP_WIDTH_BYTE].checked, true);
    EXPECT_EQ(menu[ID_DUMP_WIDTH_WORD].checked, false);
    EXPECT_EQ(menu[ID_DUMP_ADVANCE_AFTER_MODIFY].checked, ctrl->IsAdvanceAfterModify());
    EXPECT_EQ(menu.count(ID_EDIT_DIRECT_FIND_NEXT), 0u); // the window's menu has them, the pane's not
    EXPECT_EQ(ctrl->GetDisplayWidth(), 2);
    menu = OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_DUMP_ADVANCE_AFTER_MODIFY);
    EXPECT_EQ(menu[ID_DUMP_WIDTH_DWORD].checked, true);
    EXPECT_EQ(menu[ID_DUMP_WIDTH_BYTE].checked, false);
    const bool advance = !*menu[ID_DUMP_ADVANCE_AFTER_MODIFY].checked;
    EXPECT_EQ(ctrl->IsAdvanceAfterModify(), advance);

    // The watch item does what Ctrl+W does.
    host.ClearMessages();
    OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_DEBUG_ADD_WATCH);
    ASSERT_EQ(host.Messages(UM_ADD_WATCH_EXPRESSION).size(), 1u);
    EXPECT_EQ(host.Messages(UM_ADD_WATCH_EXPRESSION)[0].text, ctrl->WatchExpression());

    // Fill, load and save reach the driver's exports.
    host.Driver().fillCalls = 0;
    host.Driver().loadFormat = host.Driver().saveFormat = -1;
    OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_DUMP_FILL);
    OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_DUMP_LOAD_HEX);
    OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_DUMP_SAVE_BINARY);
    EXPECT_EQ(host.Driver().fillCalls, 1);
    EXPECT_EQ(host.Driver().loadFormat, 1);
    EXPECT_EQ(host.Driver().saveFormat, 0);

    // A point on the selection bar opens nothing.
    const QPoint onBar = pane.SelectionBar()->mapToGlobal(QPoint(5, 5));
    EXPECT_TRUE(OpenMenu([&] { pane.ShowContextMenu(onBar); }).empty());
}

TEST_F(DumpWindows, DisassemblyPaneMenuAndMessages) {
    CDockBarDisasm pane(8, QStringLiteral("Disasm"), &window);
    pane.setGeometry(0, 0, 760, 400);
    window.show();
    QApplication::processEvents();
    CCustomDumpCtrl* ctrl = pane.Control();
    EXPECT_TRUE(OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }).size() ==
                4u); // modeless, but offered
    pane.RefreshWindow(1);
    ASSERT_TRUE(ctrl->IsDisasmWindow());
    EXPECT_EQ(ctrl->GetSourceDisplay(), 0);

    // The go-to item asks the driver's go-to export (the fake answers 30H).
    host.Driver().gotoResult = 0x30;
    MenuState menu = OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_DUMP_GOTO);
    for (UINT id : {ID_DEBUG_RUN_TO_CURSOR, ID_DEBUG_SET_PC, ID_BREAK_TOGGLE, ID_DUMP_GOTO})
        EXPECT_TRUE(menu[id].enabled) << id;
    EXPECT_EQ(DisasmCaretAddress(ctrl->State()), 0x30);
    OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_BREAK_TOGGLE);
    EXPECT_EQ(host.Driver().breakpoints[0x30], 1);
    OpenMenu([&] { pane.ShowContextMenu(InControl(ctrl)); }, ID_DEBUG_RUN_TO_CURSOR);
    EXPECT_EQ(host.Driver().hereAddress, 0x30);

    // The frame's option change reloads the source display from the options.
    host.Global()->pWindowOption->View_Disasm_DisplayModel = 1;
    ::SendMessage(pane.GetViewHwnd(), UM_OPTIONS_CHANGED, 0, 0);
    EXPECT_EQ(ctrl->GetSourceDisplay(), 1);
    EXPECT_EQ(::SendMessage(pane.GetViewHwnd(), UM_REDRAW_DISASM, 0, 0), 0);

    // The shell finds the panes by number.
    PaneParts parts = CreateDumpPane(8, QStringLiteral("Disasm"), &window);
    ASSERT_NE(parts.pane, nullptr);
    EXPECT_EQ(parts.view, static_cast<CDockBarDisasm*>(parts.pane)->GetViewHwnd());
    EXPECT_NE(dynamic_cast<IDebuggerPane*>(parts.pane), nullptr);
    delete parts.pane;
    EXPECT_EQ(CreateDumpPane(6, QStringLiteral("x"), &window).pane, nullptr);
}

QString Artifact(const char* name) {
    const QString dir = kiv::test::ArtifactFolder(QStringLiteral("memview"));
    return dir + "/" + name;
}

TEST_F(DumpWindows, MemoryPaneScreenshotDrawsItsChineseLabels) {
    _ColorOption& c = *host.Global()->pColorOption;
    c.PaneText_BG = RGB(255, 255, 255);
    c.PaneText_FG = RGB(0, 0, 0);
    c.Head_BG = RGB(200, 200, 200);
    c.Head_FG = RGB(0, 0, 0);
    c.PanePC_BG = RGB(255, 255, 0);
    c.Caret_BG = RGB(0, 0, 0x70);
    CDockBarDump pane(7, QString::fromUtf8("存储器窗口"), &window);
    pane.setGeometry(0, 0, 760, 300);
    window.show();
    pane.show();
    pane.SetDumpInfo(&spaces[0]);
    pane.RefreshWindow();
    pane.Control()->GoToAddress(0x10); // the label shows the symbol there
    QApplication::processEvents();
    const QImage shot = pane.grab().toImage();
    ASSERT_TRUE(shot.save(Artifact("memory-pane.png")));
    EXPECT_EQ(pane.SelectionBar()->findChild<QLineEdit*>(QStringLiteral("9005"))->text(), "counter");
    // Each label of the bar, as drawn in the pane, against the same label
    // drawn with boxes: glyphs differ from boxes and are not blank.
    for (QLabel* label : pane.SelectionBar()->findChildren<QLabel*>()) {
        const QRect rect(label->mapTo(&pane, QPoint(0, 0)), label->size());
        const QImage drawn = shot.copy(rect);
        const QString text = label->text();
        label->setText(QString(text.size(), QChar(0xE000)));
        const QImage boxes = label->grab().toImage().convertToFormat(drawn.format());
        label->setText(text);
        EXPECT_GT(kiv::test::DarkerPixels(drawn, drawn.rect(), drawn.pixel(0, 0)), 0) << text.toStdString();
        EXPECT_NE(drawn, boxes) << text.toStdString();
    }

    CDockBarDisasm disasm(8, QString::fromUtf8("程序窗口"), &window);
    disasm.setGeometry(0, 0, 760, 300);
    disasm.show();
    disasm.RefreshWindow(1);
    QApplication::processEvents();
    ASSERT_TRUE(disasm.grab().save(Artifact("disasm-pane.png")));
}

// ---------------------------------------------------------------- document window

class DumpDocuments : public DumpWindows {
  protected:
    DumpDocuments() : interaction_(script) {
        area = new kiv::ui::DocumentArea(&window);
        area->setGeometry(0, 0, 780, 460);
        for (TemplateKind kind :
             {TemplateKind::Disasm, TemplateKind::Memory, TemplateKind::Memory2, TemplateKind::Binary})
            templates[kind] = area->AddDocTemplate(MakeDumpTemplate(kind));
        window.show();
    }
    ~DumpDocuments() override {
        area->CloseAllDocuments(true);
        QApplication::processEvents();
    }
    CDumpView* Open(TemplateKind kind, const std::string& path) {
        kiv::ui::Document* doc = templates[kind]->OpenDocumentFile(path);
        if (!doc || doc->Views().empty()) return nullptr;
        QApplication::processEvents();
        return dynamic_cast<CDumpView*>(doc->Views().front());
    }
    std::string Binary(int size) {
        const std::string path = (folder / "image.bin").string();
        std::string bytes(size_t(size), '\0');
        for (int i = 0; i < size; ++i)
            bytes[size_t(i)] = char(i * 7);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    kiv::ScriptedInteraction script;
    kiv::ui::DocumentArea* area;
    std::map<TemplateKind, kiv::ui::DocTemplate*> templates;
    kiv::test::TempDir scratch; // removed after the documents are closed
    fs::path folder = scratch.path();

  private:
    kiv::ScopedInteraction interaction_;
};

TEST_F(DumpDocuments, BinaryFileIsMarkedAfterAnEditAndSavedWhole) {
    const std::string path = Binary(501);
    CDumpView* view = Open(TemplateKind::Binary, path);
    ASSERT_NE(view, nullptr);
    view->SetBinaryFileInfo(path.c_str());
    view->GetDocument()->UpdateAllViews(nullptr);
    kiv::ui::Document* doc = view->GetDocument();
    EXPECT_TRUE(view->IsBinaryFile());
    EXPECT_FALSE(view->IsDumpWindow() || view->IsDisasmWindow());
    EXPECT_EQ(doc->GetTitle(), "image.bin");
    EXPECT_EQ(static_cast<CDumpDoc*>(doc)->GetDumpName(), path);
    EXPECT_EQ(static_cast<CDumpDoc*>(doc)->GetDumpID(), 0);

    // One byte typed at 1F4H (the last): the title is marked.
    CCustomDumpCtrl* ctrl = view->Control();
    ctrl->setFocus();
    ctrl->GoToAddress(500);
    QTest::keyClicks(ctrl, "AB");
    EXPECT_EQ(doc->GetTitle(), "image.bin *");
    EXPECT_TRUE(doc->IsModified());
    QApplication::processEvents();
    ASSERT_TRUE(area->grab().save(Artifact("binary-window.png")));

    // The file grew on disk meanwhile: Ctrl+S still writes exactly the image.
    { std::ofstream(path, std::ios::binary | std::ios::app) << std::string(100, 'z'); }
    OpenMenu([&] { view->ShowContextMenu(InControl(ctrl)); }, ID_FILE_SAVE);
    std::string saved = kiv::test::ReadFile(path);
    ASSERT_EQ(saved.size(), 501u);
    EXPECT_EQ(std::uint8_t(saved[500]), 0xAB);
    EXPECT_EQ(std::uint8_t(saved[499]), std::uint8_t(499 * 7));
    EXPECT_EQ(doc->GetTitle(), "image.bin");
    EXPECT_FALSE(doc->IsModified());

    // A folder that cannot be written: the message names the file, the mark stays.
    ctrl->GoToAddress(0);
    QTest::keyClicks(ctrl, "11");
    ASSERT_EQ(doc->GetTitle(), "image.bin *");
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const bool writable = ::access(folder.c_str(), W_OK) == 0; // root writes anyway
    if (writable) fs::remove_all(folder);
    script.AnswerMessage(IDOK);
    view->OnFileSave();
    ASSERT_EQ(script.requests().size(), 1u);
    EXPECT_NE(script.requests()[0].text.find(path), std::string::npos) << script.requests()[0].text;
    EXPECT_EQ(doc->GetTitle(), "image.bin *");
    EXPECT_TRUE(doc->IsModified());
    if (!writable) {
        EXPECT_EQ(kiv::test::ReadFile(path), saved);
    }
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);

    // Closing with Yes to "save changes?" saves.
    script.Take();
    script.AnswerMessage(IDYES);
    QPointer<kiv::ui::DocumentFrame> frame(view->GetParentFrame());
    ASSERT_TRUE(frame);
    frame->close();
    QApplication::processEvents();
    ASSERT_EQ(script.requests().size(), 1u);
    saved = kiv::test::ReadFile(path);
    ASSERT_EQ(saved.size(), 501u);
    EXPECT_EQ(std::uint8_t(saved[0]), 0x11);
}

TEST_F(DumpDocuments, MenusFollowTheModeAndTheirMarks) {
    // A window whose mode is not set shows no menu.
    CDumpView* view = Open(TemplateKind::Memory, "XData");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument()->GetTitle(), "XData");
    EXPECT_TRUE(OpenMenu([&] { view->ShowContextMenu(InControl(view->Control())); }).empty());

    struct Case {
        const char* name;
        std::function<void(CDumpView*)> setUp;
        std::vector<UINT> items;
    };
    const Case cases[] = {
        {"dump",
         [&](CDumpView* v) { v->SetDumpInfomation(&spaces[0]); },
         {ID_EDIT_COPY, ID_DUMP_LOAD_HEX, ID_DUMP_FILL, ID_DUMP_GOTO, ID_DEBUG_ADD_WATCH,
          ID_EDIT_DIRECT_FIND_NEXT, ID_EDIT_DIRECT_FIND_PREV, ID_DUMP_WIDTH_BYTE}},
        {"bit",
         [&](CDumpView* v) { v->SetDumpInfomation(&spaces[1]); },
         {ID_DUMP_GOTO, ID_DUMP_INVERT_BIT, ID_DEBUG_ADD_WATCH, ID_DUMP_ADVANCE_AFTER_MODIFY}},
        {"disassembly",
         [&](CDumpView* v) { v->SetDisasmInfomation(&code); },
         {ID_DEBUG_RUN_TO_CURSOR, ID_DEBUG_SET_PC, ID_BREAK_TOGGLE, ID_DUMP_GOTO, ID_DUMP_LINE_ASSEMBLE,
          ID_DUMP_SHOW_SOURCE}},
    };
    for (const Case& c : cases) {
        c.setUp(view);
        view->OnUpdate(nullptr, 0, nullptr);
        const MenuState menu = OpenMenu([&] { view->ShowContextMenu(InControl(view->Control())); });
        for (UINT id : c.items)
            EXPECT_TRUE(menu.count(id)) << c.name << " " << id;
        if (menu.count(ID_DUMP_LINE_ASSEMBLE)) {
            EXPECT_FALSE(menu.at(ID_DUMP_LINE_ASSEMBLE).enabled) << c.name;
        }
    }

    // The source item is checked exactly while source lines are shown, and toggles them.
    host.Global()->pWindowOption->View_Disasm_DisplayModel = 0;
    view->SetDisasmInfomation(&code);
    CCustomDumpCtrl* ctrl = view->Control();
    MenuState menu = OpenMenu([&] { view->ShowContextMenu(InControl(ctrl)); }, ID_DUMP_SHOW_SOURCE);
    EXPECT_EQ(menu[ID_DUMP_SHOW_SOURCE].checked, false);
    EXPECT_EQ(ctrl->GetSourceDisplay(), 1);
    menu = OpenMenu([&] { view->ShowContextMenu(InControl(ctrl)); });
    EXPECT_EQ(menu[ID_DUMP_SHOW_SOURCE].checked, true);
    // The window takes the options' source display when set up.
    host.Global()->pWindowOption->View_Disasm_DisplayModel = 1;
    view->SetDisasmInfomation(&code);
    EXPECT_EQ(ctrl->GetSourceDisplay(), 1);
    EXPECT_TRUE(view->IsDisasmWindow());
}

TEST_F(DumpDocuments, FrameRelaysEscapeAndSelectionChanges) {
    CDumpView* view = Open(TemplateKind::Memory, "XData");
    ASSERT_NE(view, nullptr);
    view->SetDumpInfomation(&spaces[0]);
    view->OnUpdate(nullptr, 0, nullptr);
    CCustomDumpCtrl* ctrl = view->Control();
    ctrl->setFocus();
    ctrl->GoToAddress(0x10);

    // Escape in the window reaches the control once, through the frame: the
    // typed half byte is dropped and the main window hears 1242 once.
    host.ClearMessages();
    QTest::keyClick(ctrl, 'C');
    QTest::keyClick(ctrl, Qt::Key_Escape);
    EXPECT_EQ(host.Messages(UM_CLEAN_TERMINATE).size(), 1u);
    EXPECT_EQ(host.Driver().memory[0x10], 0x10);
    EXPECT_EQ(ctrl->CaretAddress(), 0x10);

    // The frame's selection bar chooses the width through the frame.
    auto* frame = dynamic_cast<CDumpWnd*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    QComboBox* format = Combo(frame->GetMainDlg(), "1005");
    frame->GetMainDlg()->FillFormatList(1);
    format->setCurrentIndex(2);
    emit format->activated(2);
    EXPECT_EQ(ctrl->GetDisplayWidth(), 2);
    // ... and its area list the space.
    frame->GetMainDlg()->FillAreaList({"XData", "Bit"}, &spaces[0]);
    QComboBox* area = Combo(frame->GetMainDlg(), "1004");
    area->setCurrentIndex(area->findText("Bit"));
    EXPECT_TRUE(view->PressComboRange());
    EXPECT_EQ(ctrl->State().mode, kModeBit);

    // The toolbar's find: forwards for an equal byte.
    view->SetDumpInfomation(&spaces[0]);
    ctrl->GoToAddress(0);
    ::SendMessage(view->GetSafeHwnd(), UM_DIRECT_FIND_NEXT, reinterpret_cast<WPARAM>("7f"), 0);
    EXPECT_EQ(ctrl->CaretAddress(), 0x7F);
    // The modified mark is for binary files only.
    ::SendMessage(view->GetSafeHwnd(), UM_SET_DUMP_MODIFY_FLAG, 0, 0);
    EXPECT_FALSE(view->GetDocument()->IsModified());
}

TEST_F(DumpDocuments, EscapeOrClosingTheWindowEndsASearchOverALargeFile) {
    const std::string path = Binary(1);
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(1 << 20, '\0');
    }
    CDumpView* view = Open(TemplateKind::Binary, path);
    ASSERT_NE(view, nullptr);
    view->SetBinaryFileInfo(path.c_str());
    QPointer<CCustomDumpCtrl> ctrl(view->Control());
    QPointer<kiv::ui::DocumentFrame> frame(view->GetParentFrame());
    // Every look at the clock finds 25 ms gone, so the search pumps at its
    // first chance; the pending close runs then.
    struct Ticking : Clock {
        std::uint64_t NowMs() override { return ++calls * 25; }
        void SleepMs(std::uint32_t) override {}
        std::uint64_t calls = 0;
    } ticking;
    ctrl->SetClock(&ticking);

    // Escape pressed while the search runs stops it: the caret stays, the
    // main window hears 1242, and the busy animation stops after it started.
    ctrl->GoToAddress(5);
    host.ClearMessages();
    QTimer::singleShot(0, [&] {
        QCoreApplication::postEvent(ctrl, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    ::SendMessage(view->GetSafeHwnd(), UM_DIRECT_FIND_NEXT, reinterpret_cast<WPARAM>("01"), 0);
    EXPECT_EQ(ctrl->CaretAddress(), 5);
    EXPECT_FALSE(ctrl->IsSearching());
    EXPECT_EQ(host.Messages(UM_CLEAN_TERMINATE).size(), 1u);
    std::vector<std::pair<WPARAM, LPARAM>> busy;
    for (const auto& m : host.Messages(UM_BUSY_ANIMATION))
        busy.emplace_back(m.wParam, m.lParam);
    EXPECT_EQ(busy, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 4}, {1, 4}}));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents(); // the Escape itself was dropped

    // The window closed while the search pumps: it goes once the search ended.
    QTimer::singleShot(0, [&] {
        if (frame) frame->close();
    });
    host.ClearMessages();
    ::SendMessage(view->GetSafeHwnd(), UM_DIRECT_FIND_NEXT, reinterpret_cast<WPARAM>("01"), 0);
    EXPECT_GT(ticking.calls, 1u);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(ctrl.isNull());
    // The run was framed by the busy animation and ended.
    const auto framed = host.Messages(UM_BUSY_ANIMATION);
    ASSERT_EQ(framed.size(), 2u);
    EXPECT_EQ(framed[1].wParam, 1u);
}

} // namespace
} // namespace kiv::memview
