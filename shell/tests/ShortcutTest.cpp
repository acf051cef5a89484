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
    bool forward = false;
    std::vector<int> received;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        received.push_back(event->key());
        if (forward)
            SendMessage(GetMainFrameWindow(), UM_FORWARD_KEY, WPARAM(kiv::ui::VirtualKeyOf(event)), 0);
        event->ignore();
    }
};

class ShortcutTest : public ShellRig {
  protected:
    void SetUp() override {
        ShellRig::SetUp();
        router = std::make_unique<CommandRouter>(host, *frame);
        frame->SetApplicationTarget(router.get());
        frame->SetAutoStepStopper([this] { router->RunControl().StopOnKey(); });
        keys = std::make_unique<ShortcutTable>(frame.get());
        keys->SetPoster([this](UINT id) { posted.push_back(id); });
        frame->SetShortcutTranslator([this](int key, int mods) { return keys->TranslateKey(key, mods); });
        frame->SetForwardedKeyCheck([this](int key) { return keys->IsHandledForward(key); });
        keys->Install();
        target = new KeyWidget(frame.get());
    }
    void TearDown() override {
        frame->SetShortcutTranslator({});
        frame->SetForwardedKeyCheck({});
        frame->SetAutoStepStopper({});
        frame->SetApplicationTarget(nullptr);
        keys.reset();
        router.reset();
        ShellRig::TearDown();
    }
    std::vector<UINT> Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        posted.clear();
        QTest::keyClick(target, key, mods);
        return posted;
    }

    std::unique_ptr<CommandRouter> router;
    std::unique_ptr<ShortcutTable> keys;
    KeyWidget* target = nullptr;
    std::vector<UINT> posted;
};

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
    const Row rows[] = {
        {Qt::Key_S, kCtrl, 57603},
        {Qt::Key_S, kCtrl | kShift, 32000},
        {Qt::Key_P, kCtrl, 57607},
        {Qt::Key_F5, kCtrl, 32805},
        {Qt::Key_F6, kCtrl, 32806},
        {Qt::Key_F7, kCtrl, 32807},
        {Qt::Key_F8, kCtrl, 32808},
        {Qt::Key_F9, kCtrl, 32809},
        {Qt::Key_Escape, kNone, 32151},
        {Qt::Key_F2, kCtrl, 32150},
        {Qt::Key_F2, kAlt, 32195},
        {Qt::Key_F7, kNone, 32152},
        {Qt::Key_F7, kShift, 32154},
        {Qt::Key_F8, kNone, 32155},
        {Qt::Key_F8, kShift, 32157},
        {Qt::Key_F9, kNone, 32158},
        {Qt::Key_F11, kNone, 32167},
        {Qt::Key_F12, kNone, 32161},
        {Qt::Key_F5, kAlt, 32169},
        {Qt::Key_F6, kAlt, 32170},
        {Qt::Key_F7, kAlt, 32171},
        {Qt::Key_F8, kAlt, 32172},
        {Qt::Key_F9, kAlt, 32162},
        {Qt::Key_N, kCtrl, 32166},
        {Qt::Key_F5, kNone, 32243},
        {Qt::Key_0, kCtrl, 32073},
        {Qt::Key_1, kCtrl, 32074},
        {Qt::Key_2, kCtrl, 32084},
        {Qt::Key_3, kCtrl, 32093},
        {Qt::Key_4, kCtrl, 32078},
        {Qt::Key_5, kCtrl, 32080},
        {Qt::Key_6, kCtrl, 32081},
        {Qt::Key_7, kCtrl, 32082},
        {Qt::Key_8, kCtrl, 32094},
        {Qt::Key_9, kCtrl, 32079},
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
        SCOPED_TRACE(QKeySequence(int(r.key) | int(r.mods & ~Qt::KeypadModifier)).toString().toStdString() +
                     ((r.mods & Qt::KeypadModifier) ? " (keypad)" : ""));
        target->received.clear();
        EXPECT_EQ(Press(r.key, r.mods), r.command ? std::vector<UINT>{r.command} : std::vector<UINT>{});
        // A translated key is consumed, except Esc; others reach the control.
        const bool reached =
            std::find(target->received.begin(), target->received.end(), int(r.key)) != target->received.end();
        EXPECT_EQ(reached, r.command == 0 || r.key == Qt::Key_Escape);
    }
}

// A key shown beside a main-menu item never posts another command: the key
// table gives it that item's command, or it is one the views keep. The File
// menu's commands are the frame's alone, so every key it shows posts its item.
TEST_F(ShortcutTest, TheKeysTheMainMenuShowsPostTheirOwnItems) {
    std::size_t count = 0;
    const kiv::ui::MenuEntry* entries = MainMenuEntries(count);
    int menu = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const kiv::ui::MenuEntry& e = entries[i];
        if (e.depth == 0) ++menu;
        const char* tab = e.text ? std::strchr(e.text, '\t') : nullptr;
        if (!tab) continue;
        const QKeySequence keys =
            QKeySequence::fromString(QString::fromLatin1(tab + 1), QKeySequence::PortableText);
        ASSERT_EQ(keys.count(), 1) << tab + 1;
        SCOPED_TRACE(tab + 1);
        const std::vector<UINT> posted = Press(keys[0].key(), keys[0].keyboardModifiers());
        if (menu == 0 || !posted.empty()) {
            EXPECT_EQ(posted, std::vector<UINT>{e.id});
        }
    }
}

TEST_F(ShortcutTest, EscSetsTheStopRequestAndStillReachesTheFocusedControl) {
    host.State().bStopRequest = 0;
    EXPECT_EQ(Press(Qt::Key_Escape), std::vector<UINT>{32151});
    EXPECT_EQ(host.State().bStopRequest, 1);
    EXPECT_EQ(target->received, std::vector<int>{Qt::Key_Escape});
    // Another module's stop request acts as Esc.
    host.State().bStopRequest = 0;
    posted.clear();
    SendMessage(frame->GetSafeHwnd(), UM_CLEAN_TERMINATE, 5, 7);
    EXPECT_EQ(posted, std::vector<UINT>{32151});
    EXPECT_EQ(host.State().bStopRequest, 1);
}

TEST_F(ShortcutTest, AForwardedKeyIsTranslatedOnce) {
    target->forward = true;
    EXPECT_EQ(Press(Qt::Key_F5), std::vector<UINT>{32243}) << "consumed before the control";
    EXPECT_EQ(Press(Qt::Key_Escape), std::vector<UINT>{32151}) << "reaches the control, which forwards it";
    EXPECT_EQ(target->received, std::vector<int>{Qt::Key_Escape});
    // The skip never outlives its key: a forward on its own is translated.
    posted.clear();
    SendMessage(frame->GetSafeHwnd(), UM_FORWARD_KEY, 27, 0);
    EXPECT_EQ(posted, std::vector<UINT>{32151});
}

TEST_F(ShortcutTest, OtherWindowsDialogsAndMenusKeepTheirKeys) {
    KeyWidget alone; // a window of its own
    posted.clear();
    QTest::keyClick(&alone, Qt::Key_F9);
    EXPECT_TRUE(posted.empty());

    QDialog dialog(frame.get());
    auto* inside = new KeyWidget(&dialog);
    bool tried = false;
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
    EXPECT_EQ(Press(Qt::Key_F9), std::vector<UINT>{32158}) << "the frame's own again";

    // A floating pane is a window of its own but still one of the frame's.
    auto* pane = frame->AddPane(new kiv::ui::Pane(900, QStringLiteral("pane")), Qt::LeftDockWidgetArea);
    auto* inPane = new KeyWidget;
    pane->SetView(inPane);
    pane->setFloating(true);
    ASSERT_EQ(inPane->window(), pane);
    posted.clear();
    QTest::keyClick(inPane, Qt::Key_F8);
    EXPECT_EQ(posted, std::vector<UINT>{32155});
}

TEST_F(ShortcutTest, AnyKeyStopsAutoTraceATranslatedOneAlsoPosts) {
    DebugRunControl& run = router->RunControl();
    run.StartAutoTrace();
    EXPECT_TRUE(Press(Qt::Key_A).empty());
    EXPECT_FALSE(run.IsAutoTrace());
    EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kAutoStepTimer));
    run.StartAutoStep();
    EXPECT_EQ(Press(Qt::Key_F9), std::vector<UINT>{32158});
    EXPECT_FALSE(run.IsAutoStep());
}

TEST_F(ShortcutTest, AMatchReachesTheCommandRouteAsAPostedCommand) {
    ShortcutTable posting(frame.get());
    int reached = 0;
    frame->OnCommand(32243, [&](UINT) { ++reached; });
    EXPECT_TRUE(posting.TranslateKey(116, 0));
    EXPECT_EQ(reached, 0) << "posted, not sent";
    QApplication::processEvents();
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(posting.ShiftDown() + posting.CtrlDown() + posting.AltDown(), 0);
    EXPECT_FALSE(posting.TranslateKey(116, ShortcutTable::kCtrl | ShortcutTable::kAlt));
    EXPECT_EQ(posting.CtrlDown(), 1);
    EXPECT_EQ(posting.AltDown(), 1);
}

} // namespace
