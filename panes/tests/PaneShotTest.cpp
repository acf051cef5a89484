// Screenshots for a person to look at (out/tests/artifacts/panes): the build
// pane with Chinese lines and its red line, the bookmark tree. Checked: the
// font holds the Chinese glyphs, the red line is drawn red, the tree images
// are drawn.
#include <QFontMetrics>
#include <QTextBlock>

#include "panes/DockBar.h"
#include "panes/tests/PaneRig.h"
#include "platform/core/Gbk.h"
#include "platform/testing/GlyphCheck.h"

namespace kiv::test {
namespace {

using PaneShotTest = PaneRig;

// Unlike an empty record, the result always ends with \r\n, so the texts given here need no line
// break. Only a non-empty file name gives the record a location.
_MessageLineItem Line(const std::string& utf8, int level, const std::string& file = "", int line = 0) {
    _MessageLineItem item{};
    item.nLevel = level;
    std::snprintf(item.szMessage, sizeof item.szMessage, "%s\r\n", kiv::Utf8ToGbk(utf8).c_str());
    if (!file.empty()) {
        item.bHasLocation = 1;
        std::snprintf(item.szFile, sizeof item.szFile, "%s", file.c_str());
        item.nLine = line;
    }
    return item;
}

// Checks characters above 127 only and takes each QChar by itself, which covers the Chinese
// characters used here, as each fits in one code unit.
bool HasGlyphs(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    for (QChar c : text)
        if (c.unicode() > 127 && !metrics.inFontUcs4(c.unicode())) return false;
    return true;
}

TEST_F(PaneShotTest, BuildPaneWithChineseLinesAndItsRedLine) {
    CDockBarMessage pane(32460, QStringLiteral("构建窗口"));
    ASSERT_TRUE(pane.Create());
    CMessageRichView* view = pane.GetView();
    const _MessageLineItem lines[] = {
        Line("构建 项目：闪灯", 0),
        Line("汇编 MAIN.ASM ...", 1),
        Line("MAIN.ASM(12): 错误：未定义的符号 LOOP1", 2, "/p/MAIN.ASM", 12),
        Line("汇编 DELAY.ASM ...", 1),
        Line("编译结束：1 个错误", 1),
    };
    // All lines go out with wParam 0. Only the first has level 0 and clears the pane; the others
    // have level 1 or 2 and are appended.
    for (const auto& l : lines)
        SendMessage(pane.GetViewHwnd(), UM_ADD_MESSAGE_LINE, 0, reinterpret_cast<LPARAM>(&l));
    SendMessage(pane.GetViewHwnd(), UM_GOTO_NEXT_MESSAGE, 0, 0);
    pane.resize(520, 160);
    pane.show();
    QApplication::processEvents();
    EXPECT_TRUE(HasGlyphs(view->font(), view->toPlainText())) << view->font().family().toStdString();
    QImage shot;
    SaveShot(pane, "build-pane.png", &shot);
    // The red line is red, the others are not.
    const QTextBlock red = view->document()->findBlockByNumber(2);
    const QRect caret = view->cursorRect(QTextCursor(red));
    // Takes the height of the caret and the full width of the view, so the strip covers exactly
    // one line of text.
    const QRect redRect(0, caret.top(), view->viewport()->width(), caret.height());
    // The rectangles are in viewport coordinates, but the picture is of the whole pane with its
    // frame, so they have to be shifted.
    const QPoint origin = view->viewport()->mapTo(&pane, QPoint(0, 0));
    // The limits are wider than pure red because smoothed glyph edges are mixed with the
    // background.
    auto isRed = [](QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
    auto isDark = [](QColor c) { return c.lightness() < 100; };
    EXPECT_GT(CountPixels(shot, redRect.translated(origin), isRed), 30);
    // The line below holds an ordinary message. It must have no red pixels but enough dark ones,
    // which shows that text was drawn there at all.
    const QRect other = redRect.translated(0, redRect.height());
    EXPECT_EQ(CountPixels(shot, other.translated(origin), isRed), 0);
    EXPECT_GT(CountPixels(shot, other.translated(origin), isDark), 30);
}

TEST_F(PaneShotTest, BookmarkTreeWithChineseTextsAndImages) {
    // The list lives on the stack of this test, so the shared table's pointer to it is taken out
    // again at the end.
    CBookMarkList list;
    g.pPaneTable->pBookMarkList = &list;
    // Two bookmarks in one file and one in the other give the three rows expected below.
    for (const auto& [file, lines] : std::vector<std::pair<std::string, std::vector<int>>>{
             {"/work/proj/MAIN.ASM", {3, 17}}, {"/work/proj/src/DELAY.ASM", {8}}}) {
        auto* items = new CBookMarkItems;
        items->m_strFileName = file;
        for (int line : lines) {
            auto* item = new CBookMarkItem;
            item->nLine = line;
            item->SetText(kiv::Utf8ToGbk("        MOV  A,#0FFH    ; 闪灯主循环"));
            items->Add(item);
        }
        list.Add(items);
    }
    CDockBarBookMark pane(32451, QStringLiteral("书签窗口"));
    ASSERT_TRUE(pane.Create());
    SendMessage(pane.GetViewHwnd(), UM_UPDATE_VIEW, 0, 0);
    pane.resize(560, 120);
    pane.show();
    // Lets the layout and painting happen before the row's rectangle is asked for and the picture
    // is taken.
    QApplication::processEvents();
    CBookMarkListTreeCtrl* tree = pane.GetView();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_TRUE(HasGlyphs(tree->font(), tree->topLevelItem(0)->text(0)));
    QImage shot;
    SaveShot(pane, "bookmark-tree.png", &shot);
    // The bookmark image (a blue tag) is drawn at the start of each line.
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    const QPoint origin = tree->viewport()->mapTo(&pane, QPoint(0, 0));
    // Text and background are nearly grey, so strong saturation singles out the image.
    auto coloured = [](QColor c) { return c.saturation() > 80 && c.value() > 60; };
    // Only the first 24 pixels of the row are searched, the place of the image, so nothing further
    // along the row can count.
    EXPECT_GT(CountPixels(shot, QRect(row.left(), row.top(), 24, row.height()).translated(origin), coloured),
              10);
    g.pPaneTable->pBookMarkList = nullptr;
}

} // namespace
} // namespace kiv::test
