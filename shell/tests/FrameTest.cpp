// The main frame: message dispatch, the dynamic menu entries, the status bar,
// the busy animation and closing.
#include "shell/tests/ShellRig.h"

#include <QLabel>
#include <QLayout>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextLayout>
#include <QLineEdit>
#include <map>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include "abi/CommandIds.h"
#include "abi/Messages.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Document.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/QtText.h"
#include "shell/StatusDisplay.h"

namespace {

using Strings = std::vector<std::string>;

// Drives the frame by messages and reads its menus without opening them. The menu helpers rebuild
// the dynamic entries first, so they show what the user would see at that moment.
class FrameTest : public ShellRig {
  protected:
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessage(frame->GetSafeHwnd(), m, w, l); }
    std::vector<QString> PopupTexts(const char* title) {
        // Titles are matched by their beginning because the menu's text goes on after the word
        // with its access key. An unknown title gives an empty list.
        for (QAction* top : frame->menuBar()->actions())
            if (top->text().startsWith(kiv::ui::FromGbk(title)) && top->menu()) {
                frame->BuildDynamicEntries(top->menu());
                std::vector<QString> texts;
                // Hidden entries and separators are left out, so a position in the result is a
                // position among the visible commands.
                for (QAction* a : top->menu()->actions())
                    if (a->isVisible() && !a->isSeparator()) texts.push_back(a->text());
                return texts;
            }
        return {};
    }
    std::vector<UINT> PopupIds(const char* title) {
        std::vector<UINT> ids;
        for (QAction* top : frame->menuBar()->actions())
            if (top->text().startsWith(kiv::ui::FromGbk(title)) && top->menu()) {
                // No popup opens in the test, so the entries are built by a direct call before the
                // ids are read.
                frame->BuildDynamicEntries(top->menu());
                for (QAction* a : top->menu()->actions())
                    if (a->isVisible() && !a->isSeparator()) ids.push_back(kiv::ui::CommandOf(a));
            }
        return ids;
    }
    static bool Has(const std::vector<UINT>& ids, UINT id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
};

// GBK bytes, as the helpers convert their title from GBK before comparing.
constexpr const char* kView = "\xca\xd3\xcd\xbc"; // 视图
constexpr const char* kFile = "\xce\xc4\xbc\xfe"; // 文件

TEST_F(FrameTest, DescriptorMessagesKeepOnlyPlausibleCopies) {
    _MemoryItem items[5] = {};
    for (int i = 0; i < 5; ++i)
        std::snprintf(items[i].szMenuText, sizeof items[i].szMenuText, "M%d", i);
    const _DebugWindowTable& d = *host.Block()->pDebugWindowTable;
    // The rows build on one another. The count goes to 3, then 5; a null array, -1 and 5000 are
    // each refused and leave 5; a count of 0 is valid and empties the list.
    struct Row {
        const void* array;
        LPARAM count;
        int expected;
    } rows[] = {{items, 3, 3},  {items, 5, 5},    {nullptr, 2, 5},
                {items, -1, 5}, {items, 5000, 5}, {items, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        EXPECT_EQ(Send(UM_SET_MEMORY_ITEMS, WPARAM(r.array), r.count), 0);
        EXPECT_EQ(d.nMemoryItems, r.expected);
        // The pointer is null exactly when the count is 0, so a reader may test either one.
        EXPECT_EQ(d.pMemoryItems != nullptr, r.expected > 0);
    }
    Send(UM_SET_MEMORY_ITEMS, WPARAM(items), 2);
    items[0].szMenuText[0] = 'X'; // the frame keeps its own copy
    // Still "M0" although the sender's array now begins with 'X', so a sender may reuse or free
    // its array after the call.
    EXPECT_STREQ(d.pMemoryItems[0].szMenuText, "M0");
}

TEST_F(FrameTest, CallDriverExportClearsTheValidFlagsAndReturnsTheResult) {
    // Installed as .so but configured as .dll: the host has to find the module under the changed
    // ending.
    Install("FakeDriver1.so", "FakeOne.so");
    Configure("FakeOne.dll");
    std::uint8_t data[4] = {}, valid[4] = {1, 1, 1, 1};
    _DriverCallBlock block{4, 0, 3, data, valid};
    EXPECT_EQ(Send(UM_CALL_DRIVER_EXPORT, WPARAM("Read_Fake"), LPARAM(&block)), 0) << "no driver";
    // The flags are cleared before a driver is looked for, so a failed read cannot leave old bytes
    // marked as valid.
    EXPECT_EQ(valid[0], 0) << "cleared all the same";
    frame->StartDebugSession();
    std::memset(valid, 1, 4);
    EXPECT_EQ(Send(UM_CALL_DRIVER_EXPORT, WPARAM("Read_Fake"), LPARAM(&block)), 7);
    EXPECT_EQ(data[3], 0x43);
    // A name the loaded driver does not export answers 0, the same as having no driver.
    EXPECT_EQ(Send(UM_CALL_DRIVER_EXPORT, WPARAM("Read_Nothing"), LPARAM(&block)), 0);
    // A block without flags is allowed: the clearing is skipped and the export's result, 1, still
    // comes back.
    _DriverCallBlock noFlags{4, 0, 3, data, nullptr};
    EXPECT_EQ(Send(UM_CALL_DRIVER_EXPORT, WPARAM("ClearMap"), LPARAM(&noFlags)), 1);
    EXPECT_EQ(Send(UM_DRIVER_CHANGED), 1);
}

TEST_F(FrameTest, DriverMenuEntriesAreCappedAndNeverTakeAnotherPlaceholdersId) {
    // Each array is larger than its menu range takes: 20 entries against 18, 10 against 8 and 9
    // against 6.
    _MemoryItem memory[20] = {};
    _DisasmItem disasm[10] = {};
    _StatusItem status[9] = {};
    for (int i = 0; i < 20; ++i)
        std::snprintf(memory[i].szMenuText, sizeof memory[i].szMenuText, "Mem%d", i);
    for (int i = 0; i < 10; ++i)
        std::snprintf(disasm[i].szMenuText, sizeof disasm[i].szMenuText, "Dis%d", i);
    for (int i = 0; i < 9; ++i)
        std::snprintf(status[i].szMenuText, sizeof status[i].szMenuText, "St%d", i);
    Send(UM_SET_MEMORY_ITEMS, WPARAM(memory), 20);
    Send(UM_SET_DISASM_ITEMS, WPARAM(disasm), 10);
    Send(UM_SET_STATUS_ITEMS, WPARAM(status), 9);
    const std::vector<UINT> ids = PopupIds(kView);
    auto count = [&](UINT first, UINT last) {
        // Both ends are included. The first two ranges stop one below the next placeholder's id,
        // since an entry that took that id would be mistaken for the placeholder.
        return std::count_if(ids.begin(), ids.end(), [&](UINT id) { return id >= first && id <= last; });
    };
    EXPECT_EQ(count(ID_VIEW_MEMORY_ITEM_FIRST, ID_VIEW_DISASM_ITEMS - 1), 18);
    EXPECT_EQ(count(ID_VIEW_DISASM_ITEM_FIRST, ID_VIEW_STATUS_ITEMS - 1), 8);
    EXPECT_EQ(count(ID_VIEW_STATUS_ITEM_FIRST, ID_VIEW_LAST), 6);
    // Once real entries exist, the placeholders they stand in for are no longer visible.
    EXPECT_FALSE(Has(ids, ID_VIEW_STATUS_ITEMS));
    EXPECT_FALSE(Has(ids, ID_VIEW_MEMORY_ITEMS));
    // Opened twice: no entry doubles.
    EXPECT_EQ(PopupIds(kView).size(), ids.size());

    // Without descriptors: none of them.
    Send(UM_SET_MEMORY_ITEMS, WPARAM(memory), 0);
    Send(UM_SET_DISASM_ITEMS, WPARAM(disasm), 0);
    Send(UM_SET_STATUS_ITEMS, WPARAM(status), 0);
    const std::vector<UINT> none = PopupIds(kView);
    EXPECT_EQ(count(ID_VIEW_MEMORY_ITEM_FIRST, ID_VIEW_LAST), 18 + 8 + 6); // still the old list in ids
    // The range starts above ID_VIEW_MEMORY_ITEMS, so that placeholder itself may show again while
    // the ids after it up to ID_VIEW_LAST must be gone.
    EXPECT_FALSE(std::any_of(none.begin(), none.end(),
                             [](UINT id) { return id > ID_VIEW_MEMORY_ITEMS && id <= ID_VIEW_LAST; }));
}

TEST_F(FrameTest, TheFileMenuListsFiveOfTenRecentFilesNumbered) {
    _ListTable& lists = *host.Block()->pListTable;
    // Ten slots are filled to show that the menu's limit of five is its own and not the length of
    // the list.
    lists.nRecentFile = 10;
    for (int i = 0; i < 10; ++i)
        std::snprintf(lists.szRecentFile[i], sizeof lists.szRecentFile[i], "/p/f%d.asm", i);
    const std::vector<QString> texts = PopupTexts(kFile);
    ASSERT_GE(texts.size(), 5u);
    // Numbering starts at 1, so slot 0 gets "&1" and slot 4 gets "&5".
    EXPECT_EQ(texts[0], QStringLiteral("&1  /p/f0.asm"));
    EXPECT_EQ(texts[4], QStringLiteral("&5  /p/f4.asm"));
    // Counts the numbered entries alone: they begin with the ampersand, while the fixed commands
    // have theirs further on.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith('&'); }),
              5);
}

TEST_F(FrameTest, StatusWidthsFollowTheBarAndTheTexts) {
    struct Row {
        int bar;
        bool maximised;
        bool emptyLink;
        int message;
        int link;
    } rows[] = {
        {600, false, false, 200, 56},
        {699, true, false, 200, 56},
        {1000, false, false, 1000 - 29 * 8 - 56 - 46, 56},
        {1000, true, false, 1000 - 28 * 8 - 56 - 46, 56},
        {1000, false, true, 1000 - 29 * 8 - 16 - 46, 16},
    };
    for (const Row& r : rows) {
        // A text pane is its text plus 16 for the icon: 40 + 16 = 56 for the link and 30 + 16 = 46
        // for the target. Caret and flag are multiples of the 8 passed in: 15 and 3 of them.
        const StatusPaneWidths w = LayoutStatusWidths(r.bar, 8, 40, r.emptyLink, 30, false, r.maximised);
        EXPECT_EQ(w.message, r.message);
        EXPECT_EQ(w.link, r.link);
        EXPECT_EQ(w.target, 46) << "the target text and its icon";
        EXPECT_EQ(w.caret, 120);
        EXPECT_EQ(w.flag, 24);
    }
    // With both texts empty the target pane shrinks to the 16 of its icon.
    EXPECT_EQ(LayoutStatusWidths(1000, 8, 0, true, 0, true, false).target, 16);
}

TEST_F(FrameTest, StatusDisplayShowsStateIconsAndRepaintsNothingWhenIdle) {
    _SystemState& s = host.State();
    struct Row {
        int run, target, icon0, icon1;
    } rows[] = {{0, 0, 452, 452}, {1, 1, 451, 453}, {2, 0, 453, 452}, {3, 7, 450, 452}, {9, 1, 452, 453}};
    // Run states 0 to 3 give 452, 451, 453 and 450, and the unknown 9 falls back to 452. The
    // second icon is 453 for target state 1 and 452 for the others, 7 included.
    for (const Row& r : rows) {
        s.nRunState = r.run;
        s.nTargetState = r.target;
        frame->UpdateStatusDisplay();
        EXPECT_EQ(frame->StatusIcon(0), r.icon0);
        EXPECT_EQ(frame->StatusIcon(1), r.icon1);
    }
    std::snprintf(s.szLinkCaption, sizeof s.szLinkCaption, "USB Com3");
    // The driver's text without an emulator, the longest it writes.
    const std::string noEmulator = "\xce\xde\xb7\xa8\xbb\xf1\xc8\xa1\xb7\xc2\xd5\xe6\xc6\xf7\xd7\xb4\xcc\xac";
    std::snprintf(s.szTargetText, sizeof s.szTargetText, "%s", noEmulator.c_str());
    frame->UpdateStatusDisplay();
    EXPECT_EQ(frame->StatusPaneText(0), "USB Com3");
    EXPECT_EQ(frame->StatusPaneText(1), noEmulator);
    // Each text shows whole beside its icon once the panes are laid out.
    frame->show();
    for (int pane : {0, 1}) {
        QLabel* label = frame->StatusPaneLabel(pane);
        // Qt puts layout work off until events run; activating it here gives the label its final
        // width before it is measured.
        label->parentWidget()->layout()->activate();
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << "pane " << pane << " cuts its text";
    }
    QLabel* target = frame->StatusPaneLabel(1);
    EXPECT_TRUE(AllGlyphsDrawn(target->text(), target->font()));
    const QString folder = kiv::test::ArtifactFolder(QStringLiteral("shell"));
    EXPECT_TRUE(frame->statusBar()->grab().save(folder + "/status-bar-no-emulator.png"));
    EXPECT_EQ(frame->StatusPaneText(3), "Ln ??,Col ??");
    // The counter is compared and not the text, because writing the same text again would look
    // right and still repaint the bar.
    const long writes = frame->StatusWrites();
    frame->UpdateStatusDisplay();
    frame->UpdateStatusDisplay();
    EXPECT_EQ(frame->StatusWrites(), writes) << "nothing changed, nothing repainted";
    std::snprintf(s.szLinkCaption, sizeof s.szLinkCaption, "usb com3");
    frame->UpdateStatusDisplay();
    // The label therefore goes on showing "USB Com3" until the text differs in more than case.
    EXPECT_EQ(frame->StatusWrites(), writes) << "a change of case only is no change";
}

TEST_F(FrameTest, StatusTextsOfTheEnginesAndOthersShowInPaneTwo) {
    const std::string tooLong = "line too long";
    struct Row {
        WPARAM w;
        const char* text;
        const char* shown;
    } rows[] = {{2, "first", "first"},
                {1, "not found", "not found"},
                {0, "ignored", "not found"},
                {7, "ignored", "not found"},
                {1, tooLong.c_str(), "line too long"}};
    for (const Row& r : rows) {
        Send(UM_SET_STATUS_TEXT, r.w, LPARAM(r.text));
        EXPECT_EQ(frame->StatusPaneText(2), r.shown);
    }
    // A null text is ignored even with a code that shows text, and the last one stays.
    Send(UM_SET_STATUS_TEXT, 2, 0); // no text: nothing
    EXPECT_EQ(frame->StatusPaneText(2), "line too long");
}

TEST_F(FrameTest, BusyAnimationRunsItsFramesAndGivesPaneZeroBack) {
    // Gives pane 0 a known icon, 451, to return to when the animation ends.
    host.State().nRunState = 1;
    frame->UpdateStatusDisplay();
    EXPECT_EQ(frame->StatusIcon(0), 451);
    // The first argument 0 starts the animation and 1 stops it; 5, tried at the end, does not
    // start one.
    Send(UM_BUSY_ANIMATION, 0, 2);
    EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kBusyTimer));
    std::vector<int> shown;
    for (int i = 0; i < 9; ++i) {
        // The timer is called by hand, so the frames come in a fixed order without waiting.
        frame->OnTimer(CMainFrame::kBusyTimer);
        shown.push_back(frame->StatusIcon(0));
        frame->UpdateStatusDisplay(); // the poll leaves the busy picture alone
        EXPECT_EQ(frame->StatusIcon(0), shown.back());
    }
    // Eight pictures make one round: the first tick shows 246 and the ninth comes back to it. The
    // numbers are not consecutive, so the order cannot be had by counting up.
    EXPECT_EQ(shown, (std::vector<int>{246, 247, 248, 249, 457, 458, 459, 250, 246}));
    Send(UM_BUSY_ANIMATION, 1, 4); // another kind stops it all the same
    EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kBusyTimer));
    // After the stop the pane belongs to the status display again, and this update brings 451
    // back.
    frame->UpdateStatusDisplay();
    EXPECT_EQ(frame->StatusIcon(0), 451);
    Send(UM_BUSY_ANIMATION, 5, 2);
    EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kBusyTimer));
}

TEST_F(FrameTest, EscAndForwardedKeysSetTheStopRequestOnce) {
    int stops = 0;
    // The stopper runs for both messages, so two calls are expected, although the forwarded 'A'
    // does not set the stop request.
    frame->SetAutoStepStopper([&] { ++stops; });
    Send(UM_CLEAN_TERMINATE);
    EXPECT_EQ(host.State().bStopRequest, 1);
    host.State().bStopRequest = 0;
    Send(UM_FORWARD_KEY, 'A');
    EXPECT_EQ(host.State().bStopRequest, 0);
    EXPECT_EQ(stops, 2);
}

TEST_F(FrameTest, PathAnswersAreWholeOrEmpty) {
    // Derives both paths from one field, so the loop below can set the answer's length exactly.
    struct FakeTree : IdleWorkSpaceTree {
        std::string sys;
        std::string GetActiveProject() override { return sys + ".kpf"; }
        std::string GetProjectSysPath() override { return sys; }
        int GetAllSourceFiles(std::vector<std::string>* out) override { return out->push_back("a.asm"), 1; }
        int GetLanguageInSourceGroup(const char*) override { return 1; }
    } tree;
    frame->SetWorkSpaceTree(&tree);
    char buffer[256];
    // The buffer holds 256 bytes with the terminator: 255 characters fit, while 256 and 400 give
    // an empty answer. A shortened path could name some other folder.
    for (std::size_t length : {10u, 255u, 256u, 400u}) {
        tree.sys = "/" + std::string(length - 1, 'p');
        // Filled with 'x' so that a buffer left unwritten cannot pass for an empty answer.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(Send(UM_GET_PROJECT_SYS_PATH, WPARAM(buffer)), 0);
        EXPECT_EQ(std::string(buffer), length < 256 ? tree.sys : std::string()) << length;
    }
    std::vector<std::string> files;
    // One message answers twice: the active project's path goes into the buffer and the source
    // files into the vector passed as LPARAM.
    tree.sys = "/p";
    EXPECT_EQ(Send(UM_GET_ALL_SOURCE_FILES, WPARAM(buffer), LPARAM(&files)), 0);
    EXPECT_STREQ(buffer, "/p.kpf");
    EXPECT_EQ(files, std::vector<std::string>{"a.asm"});
    std::uint32_t language = 0;
    Send(UM_GET_LANGUAGE_IN_SOURCE_GROUP, WPARAM("/p/a.asm"), LPARAM(&language));
    // The tree's answer of 1 arrives as 0x10001, with a 1 in the low 16 bits and another in the
    // high 16.
    EXPECT_EQ(language, 0x10001u);
    // The tree lives on this test's stack and the frame does not, so the pointer is taken back
    // before the tree goes.
    frame->SetWorkSpaceTree(nullptr);
}

// A document that reports itself modified and answers "save changes?" as told.
class ModifiedDoc : public kiv::ui::Document {
  public:
    bool answer = false;
    // Tells a question that was refused from one that was never put.
    int asked = 0;
    bool IsModified() const override { return true; }
    bool SaveModified() override { return ++asked, answer; }
};

TEST_F(FrameTest, ClosingAsksFirstAndACancelTearsNothingDown) {
    Install("FakeDriver1.so", "FakeOne.so");
    Configure("FakeOne.dll");
    frame->StartDebugSession();
    host.State().hSymparse = 0;
    auto doc = new ModifiedDoc;
    // The factory hands out one document made beforehand, so the test can change its answer later.
    // That allows a single opening: a second would give the same object again.
    auto* t = frame->Area()->AddDocTemplate(std::make_unique<kiv::ui::DocTemplate>(
        "Src", "", [doc] { return doc; }, [] { return new kiv::ui::View; },
        [] { return new kiv::ui::DocumentFrame; }));
    ASSERT_NE(t->OpenDocumentFile(""), nullptr);

    struct Row {
        int programRunning;
        bool answer;
        bool closes;
    } rows[] = {{1, true, false}, {0, false, false}, {0, true, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.programRunning * 10 + r.answer);
        // Drops what the row before recorded, since Shown would otherwise find an old message.
        script.Take();
        host.State().bProgramRunning = r.programRunning;
        doc->answer = r.answer;
        const HMODULE driver = host.State().hDriver;
        EXPECT_EQ(frame->CanClose(), r.closes);
        EXPECT_EQ(Shown(42036), r.programRunning == 1);
        // The driver is released in the closing row alone; a refused close must leave the session
        // usable with the same handle.
        EXPECT_EQ(host.State().hDriver == 0, r.closes);
        if (!r.closes) {
            EXPECT_EQ(host.State().hDriver, driver);
        }
    }
    // Two questions for three rows, because the first row never reaches the document.
    EXPECT_EQ(doc->asked, 2);
    // A single free and unload over three attempts: the refused closes did not touch the driver.
    EXPECT_EQ(Log(), (Strings{"init 1", "free 1", "unload 1"}));
}

TEST_F(FrameTest, AFailedProjectSaveAtCloseAsksBeforeLosingChanges) {
    struct SaveTree : IdleWorkSpaceTree {
        // A result of 0 makes each save fail; the question that follows decides whether the frame
        // closes.
        int saves = 0, result = 0;
        int SaveProject() override { return ++saves, result; }
    } tree;
    frame->SetWorkSpaceTree(&tree);
    int layouts = 0;
    frame->SetLayoutSaver([&] { return ++layouts, true; });
    // Answers are given in advance, as the question comes up inside CanClose. No keeps the window
    // open and Yes gives the changes up.
    script.AnswerMessage(IDNO);
    EXPECT_FALSE(frame->CanClose());
    EXPECT_TRUE(Shown(42040));
    EXPECT_EQ(layouts, 0);
    script.AnswerMessage(IDYES);
    EXPECT_TRUE(frame->CanClose());
    EXPECT_EQ(layouts, 0) << "no layout for a project that was not saved";
    frame->SetWorkSpaceTree(nullptr);
}

TEST_F(FrameTest, ASavedProjectAlsoSavesItsLayout) {
    // The idle tree's save succeeds, so no question comes up and the layout is saved once.
    IdleWorkSpaceTree tree;
    frame->SetWorkSpaceTree(&tree);
    int layouts = 0;
    frame->SetLayoutSaver([&] { return ++layouts, true; });
    EXPECT_TRUE(frame->CanClose());
    EXPECT_EQ(layouts, 1);
    EXPECT_FALSE(Shown(42040));
    frame->SetWorkSpaceTree(nullptr);
}

TEST_F(FrameTest, ScreenshotShowsTheChineseMenuTitlesDrawn) {
    frame->resize(1000, 700);
    frame->show();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    const QString folder = kiv::test::ArtifactFolder(QStringLiteral("shell"));
    ASSERT_TRUE(shot.save(folder + "/main-frame.png"));

    QStringList titles;
    for (QAction* top : frame->menuBar()->actions())
        titles << top->text();
    ASSERT_EQ(titles.size(), 10);
    EXPECT_TRUE(titles[0].startsWith(QString::fromUtf8("文件")));
    // The ampersand only marks the access key and is not drawn as such, so it is removed before
    // the glyphs are checked.
    for (const QString& title : titles)
        EXPECT_TRUE(AllGlyphsDrawn(QString(title).remove('&'), frame->menuBar()->font()))
            << title.toStdString();

    // The title strip holds ink, not an empty bar.
    const QImage bar = frame->menuBar()->grab().toImage();
    // Looks at the left half, where the titles start, and takes the background from the right end
    // at mid-height, which must stay empty. More than 200 darker pixels count as text.
    EXPECT_GT(DarkerPixels(bar, QRect(0, 0, bar.width() / 2, bar.height()),
                           bar.pixel(bar.width() - 2, bar.height() / 2)),
              200);
}

} // namespace

namespace {

// Keeps the paths in the order they were asked for, so a file opened too often or out of turn
// shows up.
class RecordingServices : public IShellServices {
  public:
    std::vector<std::string> opened;
    void OpenFileByContent(const std::string& path) override { opened.push_back(path); }
};

// A view that answers UM_GET_WORD with the word at its caret.
class WordView : public kiv::ui::View {
  public:
    WordView() {
        window.Register(
            [](UINT m, WPARAM, LPARAM l) -> LRESULT {
                // Writes six bytes with the terminator into the buffer the sender passes as
                // LPARAM.
                if (m == UM_GET_WORD) std::strcpy(reinterpret_cast<char*>(l), "LOOP1");
                return 0;
            },
            this);
    }
    kiv::ui::MessageWindow window;
};

TEST_F(FrameTest, OnlyTheFirstDroppedFileOpensAndAPathTooLongIsRefusedWhole) {
    RecordingServices services;
    frame->SetServices(&services);
    frame->HandleDroppedFiles({"/p/a.asm", "/p/b.asm", "/p/c.asm"});
    // An empty drop is allowed and opens nothing.
    frame->HandleDroppedFiles({});
    // 301 characters. The path is refused with a message that names it in full, and not cut, since
    // a cut path could open another file.
    const std::string tooLong = "/" + std::string(300, 'd');
    frame->HandleDroppedFiles({tooLong});
    EXPECT_EQ(services.opened, std::vector<std::string>{"/p/a.asm"});
    EXPECT_TRUE(Shown(57669, tooLong));
    frame->SetServices(nullptr);
}

TEST_F(FrameTest, TheFindBoxRemembersWhatWasSearchedAndAnEmptyBoxTakesTheCaretsWord) {
    _ListTable& lists = *host.Block()->pListTable;
    lists.nFindText = 2;
    std::strcpy(lists.szFindText[0], "older");
    std::strcpy(lists.szFindText[1], "oldest");
    // The argument 1 fills the box from the stored list; 0 takes the box's text into the list.
    Send(UM_TOOLBAR_FIND_COMBO, 1);
    ASSERT_NE(frame->FindCombo(), nullptr);
    EXPECT_EQ(frame->FindCombo()->count(), 2);
    frame->FindCombo()->setEditText(QStringLiteral("OLDER"));
    Send(UM_TOOLBAR_FIND_COMBO, 0);
    EXPECT_EQ(frame->FindCombo()->count(), 2) << "found ignoring case, not added";
    // The new spelling replaces the old one in the first slot, so the list stays at two entries.
    EXPECT_STREQ(lists.szFindText[0], "OLDER");
    frame->FindCombo()->setEditText(QString(400, QChar('x')));
    Send(UM_TOOLBAR_FIND_COMBO, 0);
    // 400 characters are cut to 255, which leaves room for the terminator.
    EXPECT_EQ(std::strlen(lists.szFindText[0]), 255u) << "a history entry fits its field";

    frame->FindCombo()->setEditText(QString());
    // An empty box needs a view to ask for a word; without one the result is empty.
    EXPECT_EQ(frame->SearchText(), "") << "no view: nothing to search for";
    auto* t = frame->Area()->AddDocTemplate(std::make_unique<kiv::ui::DocTemplate>(
        "Src", "", [] { return new kiv::ui::Document; }, [] { return new WordView; }));
    ASSERT_NE(t->OpenDocumentFile(""), nullptr);
    EXPECT_EQ(frame->SearchText(), "LOOP1");
    // Typed text goes before the caret's word, even with the view still open.
    frame->FindCombo()->setEditText(QStringLiteral("typed"));
    EXPECT_EQ(frame->SearchText(), "typed");
}

// The toolbar dialog at its own size: each control whole, none over another.
TEST_F(FrameTest, ToolbarCustomisationShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    frame->OpenToolbarCustomize();
    auto* dialog = frame->findChild<QDialog*>("ToolbarCustomize");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(kiv::test::CheckPage(dialog, "shell", "toolbar-customize"), "");
}

TEST_F(FrameTest, ToolbarCustomisationShowsAndResetsEachToolbar) {
    frame->OpenToolbarCustomize();
    auto* dialog = frame->findChild<QDialog*>("ToolbarCustomize");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChildren<QCheckBox*>().size(), 8);
    auto* pcCheck = dialog->findChild<QCheckBox*>("Chk_217");
    ASSERT_NE(pcCheck, nullptr);
    // The frame is not shown in this test, so isVisible would be false for all toolbars.
    // isVisibleTo asks whether the bar would show if the frame did.
    EXPECT_FALSE(frame->ToolBarById(217)->isVisibleTo(frame.get()));
    pcCheck->setChecked(true);
    EXPECT_TRUE(frame->ToolBarById(217)->isVisibleTo(frame.get()));
    // The bar was just shown by the check box, so the toggle must hide it: both act on the bar's
    // real state and not on a copy.
    ASSERT_TRUE(frame->ExecuteCommand(ID_VIEW_TOOLBAR_PC));
    EXPECT_FALSE(frame->ToolBarById(217)->isVisibleTo(frame.get())) << "the toggle command agrees";

    QToolBar* standard = frame->ToolBarById(100);
    standard->clear(); // a user's customisation took the find box away
    // A changed run state gives the update something to write while the bar's boxes are missing.
    host.State().nRunState = 1;
    frame->UpdateStatusDisplay(); // skipped boxes do not fail
    // Reset makes the widgets anew, so pointers to the old find box must not be kept across it.
    dialog->findChild<QPushButton*>("Cmd_Reset_100")->click();
    ASSERT_NE(frame->FindCombo(), nullptr);
    EXPECT_GT(standard->actions().size(), 15);
    EXPECT_NE(standard->findChild<QComboBox*>("FindCombo_32087"), nullptr);

    // The buttons made again keep following the commands: the debug bar's
    // button without a handler (ID_DEBUG_PAUSE) shows disabled, a handled one enabled.
    frame->OnCommand(ID_DEBUG_RUN, [](UINT) {});
    dialog->findChild<QPushButton*>("Cmd_Reset_102")->click();
    QToolBar* debug = frame->ToolBarById(102);
    for (UINT id : {32384u, 32158u}) {
        // Searched by command id after the reset, because the actions from before were replaced.
        QAction* button = nullptr;
        for (QAction* a : debug->actions())
            if (kiv::ui::CommandOf(a) == id) button = a;
        ASSERT_NE(button, nullptr) << id;
        // Of the two buttons the one with a handler is enabled, and the other is disabled for want
        // of one.
        EXPECT_EQ(button->isEnabled(), id == ID_DEBUG_RUN) << id;
    }
}

} // namespace

namespace {

TEST_F(FrameTest, RegisteredPanesAreDockedHiddenPublishedAndRefreshed) {
    std::map<UINT, int> received;
    kiv::ui::MessageWindow watchView([&](UINT m, WPARAM, LPARAM) -> LRESULT { return ++received[m], 0; });
    RegisterPaneFactory(DOCKBAR_WATCH1, [&](int number, QWidget* parent) {
        auto* pane = new kiv::ui::Pane(number, QStringLiteral("W1"), parent);
        pane->SetView(new QWidget);
        return PaneParts{pane, watchView.hwnd()};
    });
    // This number lies one past the last pane. The frame must still be created, without a place
    // for it.
    RegisterPaneFactory(DOCKBAR_COUNT, [](int n, QWidget* p) {
        return PaneParts{new kiv::ui::Pane(n, "x", p), 0};
    });
    // The rig's own frame was made before these factories existed, so a second one is needed to
    // pick them up.
    CMainFrame second(host);
    ASSERT_TRUE(second.Create());
    // The panes exist by now. The watch factory refers to locals of this test and must not outlast
    // it.
    UnregisterPaneFactories();
    ASSERT_NE(second.PaneAt(DOCKBAR_WATCH1), nullptr);
    EXPECT_EQ(second.PaneAt(DOCKBAR_BUILD), nullptr);
    EXPECT_FALSE(second.PaneAt(DOCKBAR_WATCH1)->IsPaneVisible());
    // The first watch pane is published at index 0, the place its watch number selects below.
    EXPECT_EQ(host.Block()->pPaneTable->hWatchWnd[0], watchView.hwnd());

    SendMessage(second.GetSafeHwnd(), UM_TARGET_STOPPED, 0, 0);
    EXPECT_EQ(received[UM_REFRESH_WATCH_VALUES], 0) << "hidden panes are not refreshed";
    second.PaneAt(DOCKBAR_WATCH1)->ShowPane(true);
    SendMessage(second.GetSafeHwnd(), UM_TARGET_STOPPED, 0, 0);
    // One and not two: the stop that came while the pane was hidden is not made up for when it is
    // shown.
    EXPECT_EQ(received[UM_REFRESH_WATCH_VALUES], 1);
    SendMessage(second.GetSafeHwnd(), UM_OPTIONS_CHANGED, 0, 0);
    EXPECT_EQ(received[UM_OPTIONS_CHANGED], 1);
    host.Block()->pPaneTable->nActiveWatch = 0;
    SendMessage(second.GetSafeHwnd(), UM_ADD_WATCH_EXPRESSION, WPARAM("R0"), 0);
    EXPECT_EQ(received[UM_ADD_WATCH_EXPRESSION], 1);
    // Index 4 has no pane behind it, so the expression is dropped and the count stays at 1.
    host.Block()->pPaneTable->nActiveWatch = 4;
    SendMessage(second.GetSafeHwnd(), UM_ADD_WATCH_EXPRESSION, WPARAM("R0"), 0);
    EXPECT_EQ(received[UM_ADD_WATCH_EXPRESSION], 1) << "no watch pane of that number";
    // The second frame is destroyed when the test ends, so the shared handle is pointed back at
    // the rig's frame, which lives on.
    host.State().hMainWnd = frame->GetSafeHwnd();
}

TEST_F(FrameTest, ToolbarBoxesFollowThePcAndRunTimes) {
    _SystemState& s = host.State();
    std::snprintf(s.szPcText, sizeof s.szPcText, "0100H");
    std::snprintf(s.szTotalRunTime, sizeof s.szTotalRunTime, "12.5us");
    frame->UpdateStatusDisplay();
    auto* pc = frame->findChild<QLineEdit*>("Box_32488");
    auto* total = frame->findChild<QLineEdit*>("Box_32490");
    ASSERT_TRUE(pc && total);
    EXPECT_EQ(pc->text(), QStringLiteral("0100H"));
    EXPECT_EQ(total->text(), QStringLiteral("12.5us"));
    const long writes = frame->StatusWrites();
    // Only the case of the last letter differs, so nothing is written; the change to "0103H" below
    // is.
    std::snprintf(s.szPcText, sizeof s.szPcText, "0100h");
    frame->UpdateStatusDisplay();
    EXPECT_EQ(frame->StatusWrites(), writes);
    std::snprintf(s.szPcText, sizeof s.szPcText, "0103H");
    frame->UpdateStatusDisplay();
    EXPECT_EQ(pc->text(), QStringLiteral("0103H"));
}

} // namespace

namespace {

// An editor view that counts the messages it gets.
class CountingView : public kiv::ui::View {
  public:
    // Shared by all views of the class, because the template creates them and the test holds no
    // pointer. Two views that each hear a message once count as 2.
    static std::map<UINT, int>& Received() {
        static std::map<UINT, int> received;
        return received;
    }
    CountingView() {
        window.Register([](UINT m, WPARAM, LPARAM) -> LRESULT { return ++Received()[m], 0; }, this);
    }
    kiv::ui::MessageWindow window;
};

TEST_F(FrameTest, EditorBroadcastsReachEveryEditorViewAndTheCaretPaneFollowsThem) {
    CountingView::Received().clear();
    auto* editors = frame->Area()->AddDocTemplate(std::make_unique<kiv::ui::DocTemplate>(
        "Src", "", [] { return new kiv::ui::Document; }, [] { return new CountingView; }));
    // Names the template whose views count as editors for the frame; adding it to the area alone
    // does not say so.
    frame->SetTemplate(TemplateKind::Editor, editors);
    ASSERT_NE(editors->OpenDocumentFile(""), nullptr);
    ASSERT_NE(editors->OpenDocumentFile(""), nullptr);
    std::snprintf(host.State().szCaretStatus, sizeof host.State().szCaretStatus, "Ln 3,Col 7");

    Send(UM_CHECK_FILE_MODIFY);
    Send(UM_SET_DEBUG_STATIC, 1);
    Send(UM_SET_STATUS_TEXT, 0);
    // The frame passes the file check on under another number, UM_EDIT_CHECK_FILE_MODIFY, while
    // UM_SET_DEBUG_STATIC goes through unchanged.
    EXPECT_EQ(CountingView::Received()[UM_EDIT_CHECK_FILE_MODIFY], 2);
    EXPECT_EQ(CountingView::Received()[UM_SET_DEBUG_STATIC], 2);
    EXPECT_EQ(frame->StatusPaneText(3), "Ln 3,Col 7");
    frame->Area()->CloseAllDocuments(true);
    // Closed windows may be destroyed from the event loop, so it runs before the pane is checked.
    QApplication::processEvents();
    frame->UpdateStatusDisplay();
    // The state still holds "Ln 3,Col 7", but without an editor view the pane must not show a
    // stale position.
    EXPECT_EQ(frame->StatusPaneText(3), "Ln ??,Col ??");
}

// Opened from the menu, the toolbar dialog takes the keys at once, the first
// time and when shown again: Space on its first box hides or shows a toolbar.
TEST_F(FrameTest, ToolbarCustomisationTakesTheKeysWhenItOpens) {
    // Activation reaches the application through events, so the condition is tried again with 5 ms
    // waits between.
    auto activeIs = [](QWidget* w) {
        return kiv::test::RepeatUntil([w] { return QApplication::activeWindow() == w; },
                                      [] { QTest::qWait(5); });
    };
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(activeIs(frame.get()));
    // The first round makes the dialog and the second shows the hidden one again; the two can
    // differ in where the focus goes.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(frame->ExecuteCommand(ID_SETTINGS_ENVIRONMENT));
        auto* dialog = frame->findChild<QDialog*>("ToolbarCustomize");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(activeIs(dialog)) << round;
        // The cast gives null unless a check box has the focus; the next check makes sure it is
        // one of this dialog's.
        auto* check = qobject_cast<QCheckBox*>(QApplication::focusWidget());
        ASSERT_NE(check, nullptr) << round;
        ASSERT_EQ(check->window(), dialog);
        const bool was = check->isChecked();
        QTest::keyClick(check, Qt::Key_Space);
        // Compared with the state before the key, as Space turns the box back in the second round.
        EXPECT_NE(check->isChecked(), was) << round;
        dialog->hide();
        // The frame must be active again, or the next round could pass with the dialog never
        // having taken the keys.
        frame->activateWindow();
        ASSERT_TRUE(activeIs(frame.get()));
    }
}

} // namespace
