// The message views: record copies, indentation, clear rules, insertion at
// the top, the red line, go-to messages per mode, damaged records, the pane
// font, keys and the popup menu.
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTextBlock>

#include "panes/DockBar.h"
#include "panes/DockBarMenus.h"
#include "panes/tests/PaneRig.h"
#include "platform/core/Gbk.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"

namespace kiv::test {
namespace {

// The record starts zeroed, so it has no location unless a file is given. Text is converted to GBK
// and cut to the field by snprintf. No line break is added: callers write \r\n themselves, because
// some tests need a record without one.
_MessageLineItem Line(const std::string& utf8, int level = 1, const std::string& file = "", int line = 0) {
    _MessageLineItem item{};
    item.nLevel = level;
    const std::string text = kiv::Utf8ToGbk(utf8);
    std::snprintf(item.szMessage, sizeof item.szMessage, "%s", text.c_str());
    if (!file.empty()) {
        item.bHasLocation = 1;
        std::snprintf(item.szFile, sizeof item.szFile, "%s", file.c_str());
        item.nLine = line;
    }
    return item;
}

// Holds the pane by pointer, not as a member object, so that TearDown can destroy it at a chosen
// moment.
class MessageViewTest : public PaneRig {
  protected:
    void SetUp() override {
        PaneRig::SetUp();
        pane = std::make_unique<CDockBarMessage>(32460, QStringLiteral("构建窗口"));
        ASSERT_TRUE(pane->Create());
        view = pane->GetView();
        pane->resize(500, 200);
        pane->show();
        // The pane is shown and its events handled here, because DoubleClick needs a view that is
        // laid out.
        QApplication::processEvents();
    }
    void TearDown() override {
        // The pane goes before the base TearDown unregisters the main window and frees the shared
        // buffers it was created with.
        pane.reset();
        PaneRig::TearDown();
    }
    // Passing the address of a temporary record works because SendMessage returns only after the
    // view has handled it. The default wParam of 1 keeps the older lines even for a level-0
    // record.
    void Add(const _MessageLineItem& item, WPARAM w = 1) {
        SendMessage(pane->GetViewHwnd(), UM_ADD_MESSAGE_LINE, w, reinterpret_cast<LPARAM>(&item));
    }
    void Insert(const _MessageLineItem& item, WPARAM w = 1) {
        SendMessage(pane->GetViewHwnd(), UM_INSERT_MESSAGE_LINE, w, reinterpret_cast<LPARAM>(&item));
    }
    QString Text(int line) const { return view->document()->findBlockByNumber(line).text(); }
    // Looks at the first piece of text in the line only, which is enough as long as a line is
    // coloured as a whole.
    QColor Colour(int line) const {
        const QTextBlock b = view->document()->findBlockByNumber(line);
        return b.begin().fragment().charFormat().foreground().color();
    }
    bool Red(int line) const {
        const QTextBlock b = view->document()->findBlockByNumber(line);
        // A line without a colour of its own has no foreground brush. Its colour would still read
        // as some value, so the style is checked first.
        return b.begin().fragment().charFormat().foreground().style() != Qt::NoBrush &&
               Colour(line) == QColor(255, 0, 0);
    }
    void CaretTo(int line) { view->setTextCursor(QTextCursor(view->document()->findBlockByNumber(line))); }
    // Places the caret first, because the caret's rectangle is what gives the click its position
    // within the line.
    void DoubleClick(int line) {
        CaretTo(line);
        const QRect r = view->cursorRect();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }

    std::unique_ptr<CDockBarMessage> pane;
    CMessageRichView* view = nullptr;
};

// Each level indents by three blanks: level 2 gives 6, level 3 gives 9, while 0 and -1 give none.
// Clearing needs both conditions: level 0 with wParam 1 keeps the lines, and so does level 3 with
// wParam 0.
TEST_F(MessageViewTest, LinesAreIndentedByLevelAndClearedOnlyByLevelZeroWithWParamZero) {
    struct Case {
        int level;
        WPARAM w;
        QString shown;
        bool cleared;
    } cases[] = {
        {2, 1, "      two", false},  {-1, 1, "minus", false},         {0, 1, "zero kept", false},
        {0, 0, "zero clears", true}, {3, 0, "         three", false},
    };
    for (const Case& c : cases) {
        // Guarantees that something is there to be cleared; otherwise a count of 1 afterwards
        // would prove nothing.
        Add(Line("earlier\r\n"));
        const int before = view->RecordCount();
        Add(Line(c.shown.trimmed().toStdString() + "\r\n", c.level), c.w);
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(view->RecordCount(), c.cleared ? 1 : before + 1);
        EXPECT_EQ(Text(view->RecordCount() - 1 + (c.cleared ? 0 : 0)), c.shown);
        // Each record here ends with a line break, so there is one text line per record and no
        // empty line at the end.
        EXPECT_EQ(view->document()->blockCount(), view->RecordCount());
    }
}

TEST_F(MessageViewTest, DoubleClickSendsTheRecordsFileAndLineAndTurnsItRed) {
    Add(Line("构建 项目：闪灯\r\n", 0), 0);
    Add(Line("错误：未定义的符号 LOOP1\r\n", 2, "/p/MAIN.ASM", 12));
    Add(Line("完成！\r\n", 1));
    DoubleClick(1);
    ASSERT_EQ(Sent(UM_GOTO_ERROR_LINE).size(), 1u);
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE)[0].text, "/p/MAIN.ASM");
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE)[0].lParam, 12);
    EXPECT_EQ(view->HighlightedLine(), 1);
    EXPECT_TRUE(Red(1));
    // A line without a location changes nothing; the red line stays red.
    DoubleClick(2);
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE).size(), 1u);
    EXPECT_EQ(view->HighlightedLine(), 1);
    EXPECT_TRUE(Red(1));
    EXPECT_FALSE(Red(2));
}

TEST_F(MessageViewTest, EachModeSendsItsOwnGotoAndTheDebugPaneNone) {
    struct Case {
        int mode;
        UINT expected; // 0: none
    } cases[] = {{CMessageRichView::kBuild, UM_GOTO_ERROR_LINE},
                 {CMessageRichView::kSearch, UM_EDIT_ACTIVE_VIEW},
                 {CMessageRichView::kDebug, 0}};
    for (const Case& c : cases) {
        // Messages, lines and red mark of the previous mode have to go first, or the counts below
        // would include them.
        messages.clear();
        view->Clear();
        view->SetMode(c.mode);
        Add(Line("a.asm(3): hit\r\n", 1, "/p/a.asm", 3));
        CaretTo(0);
        QTest::keyClick(view, Qt::Key_Return);
        // The line turns red in all three modes, so in the debug pane the key is handled even
        // though no message goes out.
        EXPECT_TRUE(Red(0)) << c.mode;
        EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE).size(), c.expected == UM_GOTO_ERROR_LINE ? 1u : 0u);
        EXPECT_EQ(Sent(UM_EDIT_ACTIVE_VIEW).size(), c.expected == UM_EDIT_ACTIVE_VIEW ? 1u : 0u);
    }
}

TEST_F(MessageViewTest, InsertAtTheTopPushesOlderRecordsDown) {
    SendMessage(pane->GetViewHwnd(), UM_INSERT_MESSAGE_LINE, 1, 0); // no record: ignored
    Insert(Line("older\r\n", 0, "/p/old.asm", 1));
    EXPECT_EQ(Text(0), "older");
    EXPECT_EQ(view->document()->blockCount(), 1);
    Insert(Line("newer\r\n", 3, "/p/new.asm", 2));
    EXPECT_EQ(Text(0), "newer"); // no indentation at the top
    EXPECT_EQ(Text(1), "older");
    DoubleClick(1);
    ASSERT_EQ(Sent(UM_GOTO_ERROR_LINE).size(), 1u);
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE)[0].text, "/p/old.asm");
    // The red line follows its text when another line comes in above it.
    Insert(Line("newest\r\n", 1));
    EXPECT_EQ(view->HighlightedLine(), 2);
    EXPECT_TRUE(Red(2));
    // A level-0 record with wParam 0 clears first.
    Insert(Line("fresh\r\n", 0), 0);
    EXPECT_EQ(view->RecordCount(), 1);
    // The value -1 means that no line is highlighted; the clear resets it together with the
    // records.
    EXPECT_EQ(view->HighlightedLine(), -1);
}

// With only a plain record there is nothing to jump to, and no line is marked. Then records 1 and
// 2 have locations and the earlier one is taken.
TEST_F(MessageViewTest, GotoNextMessageTakesTheFirstLocatedRecordOrNothing) {
    Add(Line("plain\r\n"));
    SendMessage(pane->GetViewHwnd(), UM_GOTO_NEXT_MESSAGE, 0, 0);
    EXPECT_TRUE(Sent(UM_GOTO_ERROR_LINE).empty());
    EXPECT_EQ(view->HighlightedLine(), -1);
    Add(Line("first\r\n", 1, "/p/a.asm", 7));
    Add(Line("second\r\n", 1, "/p/b.asm", 9));
    SendMessage(pane->GetViewHwnd(), UM_GOTO_NEXT_MESSAGE, 0, 0);
    ASSERT_EQ(Sent(UM_GOTO_ERROR_LINE).size(), 1u);
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE)[0].text, "/p/a.asm");
    EXPECT_EQ(view->HighlightedLine(), 1);
    // The scroll to the end that the appends asked for does not take the caret away.
    QApplication::processEvents();
    EXPECT_EQ(view->textCursor().blockNumber(), 1);
}

// A record without a final line break is continued by the next one, as the
// download writes a stage and then its result at level -1; the line keeps
// the record that began it.
TEST_F(MessageViewTest, LinesFindTheirRecordEvenWithEmbeddedOrMissingBreaks) {
    Add(Line("one\ntwo\r\n", 1, "/p/first.asm", 1)); // two text lines, one record
    Add(Line("three......", 1, "/p/second.asm", 2)); // no line break
    Add(Line("完成！\r\n", -1));
    Add(Line("four\r\n", 1, "/p/third.asm", 3));
    ASSERT_EQ(view->document()->blockCount(), 4);
    EXPECT_EQ(Text(2), QStringLiteral("   three......完成！"));
    EXPECT_EQ(Text(3), QStringLiteral("   four"));
    EXPECT_EQ(view->RecordOfLine(1), 0);
    EXPECT_EQ(view->RecordOfLine(2), 1);
    EXPECT_EQ(view->RecordOfLine(3), 3);
    DoubleClick(3);
    ASSERT_EQ(Sent(UM_GOTO_ERROR_LINE).size(), 1u);
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE)[0].text, "/p/third.asm");
    DoubleClick(2);
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE).back().text, "/p/second.asm");
    DoubleClick(1);
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE).back().text, "/p/first.asm");
    // An open line does not outlive a clear.
    Add(Line("open", 0), 0);
    Add(Line("fresh\r\n", 0), 0);
    EXPECT_EQ(view->document()->blockCount(), 1);
    EXPECT_EQ(Text(0), QStringLiteral("fresh"));
}

// Each field is filled to its last byte with a letter of its own. A read that ran past the end of
// a field would bring in foreign letters or too many of them.
TEST_F(MessageViewTest, FullFieldsWithoutTerminatorsAreReadWithinTheirSize) {
    _MessageLineItem item{};
    item.nLevel = 1 << 30; // damaged level: indentation stays bounded
    std::memset(item.szMessage, 'm', sizeof item.szMessage);
    item.bHasLocation = 1;
    std::memset(item.szFile, 'f', sizeof item.szFile);
    item.nLine = 5;
    std::memset(item.reserved784, 'r', sizeof item.reserved784);
    Add(item);
    EXPECT_EQ(Text(0).count(QLatin1Char('m')), 512);
    // Three blanks for each of 2^30 levels would be more than three billion characters; the limit
    // tested allows fewer than 100 levels' worth.
    EXPECT_LT(Text(0).size(), 512 + 3 * 100);
    DoubleClick(0);
    ASSERT_EQ(Sent(UM_GOTO_ERROR_LINE).size(), 1u);
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE)[0].text, std::string(256, 'f'));
}

// The font comes from the options when UM_OPTIONS_CHANGED arrives. Appending, inserting and
// clearing all rebuild text, and none of them may bring back the former font.
TEST_F(MessageViewTest, ThePaneFontOfTheOptionsStaysForLaterLines) {
    std::snprintf(g.pGeneralOption->DockFontName, sizeof g.pGeneralOption->DockFontName, "Courier New");
    g.pGeneralOption->DockFontSize = 14;
    SendMessage(pane->GetViewHwnd(), UM_OPTIONS_CHANGED, 0, 0);
    EXPECT_EQ(view->font().pointSize(), 14);
    Add(Line("after\r\n"));
    Insert(Line("top\r\n"));
    view->Clear();
    EXPECT_EQ(view->font().pointSize(), 14);
}

TEST_F(MessageViewTest, EscStopsF5RefreshesAndTheMenuFollowsTheCaretLine) {
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(g.pSystemState->bStopRequest, 1);
    EXPECT_EQ(Sent(UM_CLEAN_TERMINATE).size(), 1u);
    QTest::keyClick(view, Qt::Key_F5);
    EXPECT_EQ(Sent(UM_KEY_F5_REFRESH_WND).size(), 1u);

    Add(Line("plain\r\n"));
    Add(Line("located\r\n", 1, "/p/a.asm", 4));
    // Builds a fresh menu for each call and sets its states for the line the caret is on at that
    // moment.
    auto gotoEnabled = [&] {
        std::unique_ptr<QMenu> menu(kiv::ui::BuildPopupMenu(IDR_MESSAGE_MENU, 0, view, view));
        kiv::ui::UpdateMenu(menu.get(), view);
        for (QAction* a : menu->actions())
            if (kiv::ui::CommandOf(a) == ID_MESSAGE_GOTO) return a->isEnabled();
        // A missing item is reported as a failure, so that the false returned below is not taken
        // for a disabled item.
        ADD_FAILURE() << "no go-to item";
        return false;
    };
    CaretTo(0);
    EXPECT_FALSE(gotoEnabled());
    CaretTo(1);
    EXPECT_TRUE(gotoEnabled());
    // The caret is still on the located line, so the command jumps there, just as a double-click
    // would.
    EXPECT_TRUE(view->OnCmdMsg(ID_MESSAGE_GOTO));
    EXPECT_EQ(Sent(UM_GOTO_ERROR_LINE).size(), 1u);
    EXPECT_TRUE(view->OnCmdMsg(ID_MESSAGE_CLEAR));
    EXPECT_EQ(view->RecordCount(), 0);
    EXPECT_EQ(view->toPlainText(), QString());
}

} // namespace
} // namespace kiv::test
