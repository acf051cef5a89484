// The global keys: every row of the table through real key presses, the near
// misses, Esc passing on, forwarded keys translated once, windows that keep
// their keys, and keys ending auto trace.
#include "shell/tests/ShellRig.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>
#include <QTimer>

#include "abi/CommandIds.h"
#include "abi/Messages.h"
#include "platform/ui/KeyFilter.h"
#include "platform/core/MessageBus.h"
#include "platform/ui/Pane.h"
#include "shell/CommandRouter.h"
#include "shell/MainMenu.h"
#include "shell/ShortcutTable.h"

namespace {

// A focused control inside the frame; it records the keys that reach it and,
// like a memory view, may forward each one to the frame.
class KeyWidget : public QWidget {
  public:
    using QWidget::QWidget;
    // Off by default, so a key reaches the frame only by the normal path; the forwarding test
    // switches it on.
    bool forward = false;
    std::vector<int> received;

  protected:
    // Records the key before forwarding it, so received shows what got this far, whatever the
    // frame then does with it.
    void keyPressEvent(QKeyEvent* event) override {
        received.push_back(event->key());
        if (forward)
            SendMessage(GetMainFrameWindow(), UM_FORWARD_KEY, WPARAM(kiv::ui::VirtualKeyOf(event)), 0);
        // Qt passes an ignored key press on to the parent widget, so the control never ends a
        // key's journey itself.
        event->ignore();
    }
};

class ShortcutTest : public ShellRig {
  protected:
    // The base SetUp comes first because the router and the key table are built on its frame. The
    // hooks look up router and keys through this at each call, so both must exist for as long as
    // the hooks are set.
    void SetUp() override {
        ShellRig::SetUp();
        router = std::make_unique<CommandRouter>(host, *frame);
        frame->SetApplicationTarget(router.get());
        frame->SetAutoStepStopper([this] { router->RunControl().StopOnKey(); });
        keys = std::make_unique<ShortcutTable>(frame.get());
        // Matched commands are only collected here, not carried out, so a test can compare them
        // without running anything.
        keys->SetPoster([this](UINT id) { posted.push_back(id); });
        frame->SetShortcutTranslator([this](int key, int mods) { return keys->TranslateKey(key, mods); });
        frame->SetForwardedKeyCheck([this](int key) { return keys->IsHandledForward(key); });
        keys->Install();
        // The frame is the Qt parent and deletes the widget, which is why the pointer is raw and
        // TearDown leaves it alone.
        target = new KeyWidget(frame.get());
    }
    // The frame outlives keys and router, as the base class destroys it last. Its hooks are
    // emptied first, or a late key would call through a pointer already reset.
    void TearDown() override {
        frame->SetShortcutTranslator({});
        frame->SetForwardedKeyCheck({});
        frame->SetAutoStepStopper({});
        frame->SetApplicationTarget(nullptr);
        keys.reset();
        router.reset();
        ShellRig::TearDown();
    }
    // The result holds the commands of this one key, as posted is emptied first. target->received
    // is not emptied: a test that presses several keys does that itself.
    std::vector<UINT> Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        posted.clear();
        QTest::keyClick(target, key, mods);
        return posted;
    }

    std::unique_ptr<CommandRouter> router;
    std::unique_ptr<ShortcutTable> keys;
    KeyWidget* target = nullptr;
    // Filled by the poster from SetUp. A test that sends a message or clicks another widget,
    // without Press, clears it by hand.
    std::vector<UINT> posted;
};

// Qt's modifiers, for simulated key presses; TranslateKey takes the separate ShortcutTable::kCtrl
// and kAlt bits.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

TEST_F(ShortcutTest, EveryRowPostsItsCommandAndNearMissesPostNothing) {
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        UINT command; // 0: nothing
    };
    // Modifiers must match exactly: F7 traces alone, traces source with Shift, runs group 3 with
    // Alt, compiles with Ctrl, and posts nothing with Ctrl+Shift. Digits count only without the
    // keypad bit.
    const Row rows[] = {
        {Qt::Key_S, kCtrl, ID_FILE_SAVE},
        {Qt::Key_S, kCtrl | kShift, ID_FILE_SAVE_ALL},
        {Qt::Key_P, kCtrl, ID_FILE_PRINT},
        {Qt::Key_F5, kCtrl, ID_PROJECT_BUILD},
        {Qt::Key_F6, kCtrl, ID_PROJECT_REBUILD},
        {Qt::Key_F7, kCtrl, ID_PROJECT_COMPILE},
        {Qt::Key_F8, kCtrl, ID_PROJECT_BUILD_AND_LOAD},
        {Qt::Key_F9, kCtrl, ID_PROJECT_REBUILD_AND_LOAD},
        {Qt::Key_Escape, kNone, ID_DEBUG_MONITOR},
        {Qt::Key_F2, kCtrl, ID_DEBUG_RESET},
        {Qt::Key_F2, kAlt, ID_BREAK_SET_AT},
        {Qt::Key_F7, kNone, ID_DEBUG_TRACE},
        {Qt::Key_F7, kShift, ID_DEBUG_TRACE_SOURCE},
        {Qt::Key_F8, kNone, ID_DEBUG_STEP},
        {Qt::Key_F8, kShift, ID_DEBUG_STEP_SOURCE},
        {Qt::Key_F9, kNone, ID_DEBUG_RUN},
        {Qt::Key_F11, kNone, ID_DEBUG_RUN_BREAK_COUNT},
        {Qt::Key_F12, kNone, ID_DEBUG_RUN_TO_RETURN},
        {Qt::Key_F5, kAlt, ID_DEBUG_GROUP_RUN1},
        {Qt::Key_F6, kAlt, ID_DEBUG_GROUP_RUN2},
        {Qt::Key_F7, kAlt, ID_DEBUG_GROUP_RUN3},
        {Qt::Key_F8, kAlt, ID_DEBUG_GROUP_RUN4},
        {Qt::Key_F9, kAlt, ID_DEBUG_RUN_NO_BREAK},
        {Qt::Key_N, kCtrl, ID_DEBUG_SET_PC},
        {Qt::Key_F5, kNone, ID_WINDOW_REFRESH},
        {Qt::Key_0, kCtrl, ID_VIEW_PROJECT_MANAGER},
        {Qt::Key_1, kCtrl, ID_VIEW_FILE_MANAGER},
        {Qt::Key_2, kCtrl, ID_VIEW_FUNCTION_LIST},
        {Qt::Key_3, kCtrl, ID_VIEW_PROGRAM},
        {Qt::Key_4, kCtrl, ID_VIEW_MEMORY},
        {Qt::Key_5, kCtrl, ID_VIEW_FIND_IN_FILES},
        {Qt::Key_6, kCtrl, ID_VIEW_BOOKMARKS},
        {Qt::Key_7, kCtrl, ID_VIEW_BREAKPOINTS},
        {Qt::Key_8, kCtrl, ID_VIEW_DEBUG_MESSAGES},
        {Qt::Key_9, kCtrl, ID_VIEW_BUILD},
        // Near misses: no row has both modifiers, or the key is another one.
        {Qt::Key_S, kCtrl | kAlt, 0},
        {Qt::Key_S, kNone, 0},
        {Qt::Key_F7, kCtrl | kShift, 0},
        {Qt::Key_F9, kShift, 0},
        {Qt::Key_F2, kNone, 0},
        {Qt::Key_N, kCtrl | kShift, 0},
        {Qt::Key_1, kCtrl | Qt::KeypadModifier, 0},
        {Qt::Key_9, kCtrl | Qt::KeypadModifier, 0},
        {Qt::Key_5, kNone, 0},
        {Qt::Key_Escape, kCtrl, 0},
    };
    for (const Row& r : rows) {
        // The keypad bit is masked out of the sequence and spelled out instead, so that row reads
        // "Ctrl+1 (keypad)" in a failure.
        SCOPED_TRACE(QKeySequence(int(r.key) | int(r.mods & ~Qt::KeypadModifier)).toString().toStdString() +
                     ((r.mods & Qt::KeypadModifier) ? " (keypad)" : ""));
        // Press leaves this list alone. Without the clearing, the S of the Ctrl+Alt+S row would
        // still be there for the plain S row and make it pass unseen.
        target->received.clear();
        // Comparing whole vectors also catches a command posted twice.
        EXPECT_EQ(Press(r.key, r.mods), r.command ? std::vector<UINT>{r.command} : std::vector<UINT>{});
        // A translated key is consumed, except Esc; others reach the control.
        const bool reached =
            std::find(target->received.begin(), target->received.end(), int(r.key)) != target->received.end();
        // Ctrl+Esc has command 0 and so must arrive like any unmatched key; plain Esc must both
        // post and arrive.
        EXPECT_EQ(reached, r.command == 0 || r.key == Qt::Key_Escape);
    }
}

// A key shown beside a main-menu item never posts another command: the key
// table gives it that item's command, or it is one the views keep. The File
// menu's commands are the frame's alone, so every key it shows posts its item.
TEST_F(ShortcutTest, TheKeysTheMainMenuShowsPostTheirOwnItems) {
    std::size_t count = 0;
    const kiv::ui::MenuEntry* entries = MainMenuEntries(count);
    // Each entry of depth 0 starts the next top-level menu, so the first one raises this to 0, the
    // File menu tested for below.
    int menu = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const kiv::ui::MenuEntry& e = entries[i];
        if (e.depth == 0) ++menu;
        const char* tab = e.text ? std::strchr(e.text, '\t') : nullptr;
        if (!tab) continue;
        // This local hides the fixture's key table, as posted below hides the fixture's list;
        // Press still works on the members. The text must give exactly one key combination, since
        // only keys[0] is pressed.
        const QKeySequence keys =
            QKeySequence::fromString(QString::fromLatin1(tab + 1), QKeySequence::PortableText);
        ASSERT_EQ(keys.count(), 1) << tab + 1;
        SCOPED_TRACE(tab + 1);
        const std::vector<UINT> posted = Press(keys[0].key(), keys[0].keyboardModifiers());
        // Outside the File menu an empty result is accepted, because the key may belong to a view;
        // a posted command must still be the item's own.
        if (menu == 0 || !posted.empty()) {
            EXPECT_EQ(posted, std::vector<UINT>{e.id});
        }
    }
}

TEST_F(ShortcutTest, EscSetsTheStopRequestAndStillReachesTheFocusedControl) {
    host.State().bStopRequest = 0;
    EXPECT_EQ(Press(Qt::Key_Escape), std::vector<UINT>{ID_DEBUG_MONITOR});
    EXPECT_EQ(host.State().bStopRequest, 1);
    EXPECT_EQ(target->received, std::vector<int>{Qt::Key_Escape});
    // Another module's stop request acts as Esc.
    host.State().bStopRequest = 0;
    // The message does not go through Press, so the command left by the Esc above would otherwise
    // be counted as a second one.
    posted.clear();
    SendMessage(frame->GetSafeHwnd(), UM_CLEAN_TERMINATE, 5, 7);
    EXPECT_EQ(posted, std::vector<UINT>{ID_DEBUG_MONITOR});
    EXPECT_EQ(host.State().bStopRequest, 1);
}

TEST_F(ShortcutTest, AForwardedKeyIsTranslatedOnce) {
    target->forward = true;
    EXPECT_EQ(Press(Qt::Key_F5), std::vector<UINT>{ID_WINDOW_REFRESH}) << "consumed before the control";
    // The key is translated on its way to the control and then comes back as UM_FORWARD_KEY. The
    // check installed in SetUp must recognise it, or ID_DEBUG_MONITOR would appear twice.
    EXPECT_EQ(Press(Qt::Key_Escape), std::vector<UINT>{ID_DEBUG_MONITOR})
        << "reaches the control, which forwards it";
    // F5 is missing from the list because it was consumed before the control saw it.
    EXPECT_EQ(target->received, std::vector<int>{Qt::Key_Escape});
    // The skip never outlives its key: a forward on its own is translated.
    posted.clear();
    // 27 is the virtual key code of Esc, sent here with no key press before it.
    SendMessage(frame->GetSafeHwnd(), UM_FORWARD_KEY, 27, 0);
    EXPECT_EQ(posted, std::vector<UINT>{ID_DEBUG_MONITOR});
}

TEST_F(ShortcutTest, OtherWindowsDialogsAndMenusKeepTheirKeys) {
    KeyWidget alone; // a window of its own
    posted.clear();
    QTest::keyClick(&alone, Qt::Key_F9);
    EXPECT_TRUE(posted.empty());

    QDialog dialog(frame.get());
    auto* inside = new KeyWidget(&dialog);
    bool tried = false;
    // Queued before exec(), which blocks, so the clicks run inside the dialog's own event loop;
    // reject() then ends it. tried proves that they ran, as an empty posted alone would also fit a
    // timer that never fired.
    QTimer::singleShot(0, [&] {
        QTest::keyClick(inside, Qt::Key_F9); // inside the modal dialog
        QTest::keyClick(target, Qt::Key_F9); // the frame, while the dialog is up
        tried = true;
        dialog.reject();
    });
    posted.clear();
    dialog.exec();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(Press(Qt::Key_F9), std::vector<UINT>{ID_DEBUG_RUN}) << "the frame's own again";

    // A floating pane is a window of its own but still one of the frame's.
    auto* pane = frame->AddPane(new kiv::ui::Pane(900, QStringLiteral("pane")), Qt::LeftDockWidgetArea);
    auto* inPane = new KeyWidget;
    pane->SetView(inPane);
    pane->setFloating(true);
    // Unless the floating pane really is the control's window, the F8 below would only repeat the
    // docked case.
    ASSERT_EQ(inPane->window(), pane);
    posted.clear();
    QTest::keyClick(inPane, Qt::Key_F8);
    EXPECT_EQ(posted, std::vector<UINT>{ID_DEBUG_STEP});
}

TEST_F(ShortcutTest, AnyKeyStopsAutoTraceATranslatedOneAlsoPosts) {
    // The stopper set in SetUp leads from the frame to StopOnKey. A matches no row, so it stops
    // the trace and posts nothing; F9 stops auto step and posts its own command too.
    DebugRunControl& run = router->RunControl();
    run.StartAutoTrace();
    EXPECT_TRUE(Press(Qt::Key_A).empty());
    EXPECT_FALSE(run.IsAutoTrace());
    EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kAutoStepTimer));
    run.StartAutoStep();
    EXPECT_EQ(Press(Qt::Key_F9), std::vector<UINT>{ID_DEBUG_RUN});
    EXPECT_FALSE(run.IsAutoStep());
}

TEST_F(ShortcutTest, AMatchReachesTheCommandRouteAsAPostedCommand) {
    // A table without a poster, so a match takes the default way through the frame's message
    // queue.
    ShortcutTable posting(frame.get());
    int reached = 0;
    frame->OnCommand(ID_WINDOW_REFRESH, [&](UINT) { ++reached; });
    EXPECT_TRUE(posting.TranslateKey(116, 0));
    EXPECT_EQ(reached, 0) << "posted, not sent";
    // The queued command reaches the handler only when events are processed.
    QApplication::processEvents();
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(posting.ShiftDown() + posting.CtrlDown() + posting.AltDown(), 0);
    // No row matches F5 with Ctrl and Alt, yet the modifier state is still updated from the call.
    EXPECT_FALSE(posting.TranslateKey(116, ShortcutTable::kCtrl | ShortcutTable::kAlt));
    EXPECT_EQ(posting.CtrlDown(), 1);
    EXPECT_EQ(posting.AltDown(), 1);
}

} // namespace
