// The toolbars: each bar's buttons in their order, and what a button says
// when hovered is what it does.
#include "shell/tests/ShellRig.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolTip>

#include <map>

#include "abi/CommandIds.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/QtText.h"

namespace {

using Ids = std::vector<UINT>;

// A menu item's text as a button says it: no mnemonic, shortcut or dots.
QString Plain(QString text) {
    text = text.section('\t', 0, 0);
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove('&');
    if (text.endsWith(QLatin1String("..."))) text.chop(3);
    return text.trimmed();
}

void CollectMenuTexts(QMenu* menu, std::map<UINT, QString>& texts) {
    for (QAction* a : menu->actions()) {
        if (a->menu())
            CollectMenuTexts(a->menu(), texts);
        else if (const UINT id = kiv::ui::CommandOf(a))
            texts.emplace(id, Plain(a->text()));
    }
}

class ToolbarTest : public ShellRig {
  protected:
    // The bar's commands in order, 0 for a separator; boxes left out.
    Ids Buttons(int bar) {
        Ids ids;
        for (QAction* a : frame->ToolBarById(bar)->actions())
            if (a->isSeparator())
                ids.push_back(0);
            else if (const UINT id = kiv::ui::CommandOf(a))
                ids.push_back(id);
        return ids;
    }
    std::map<UINT, QString> MainMenuTexts() {
        std::map<UINT, QString> texts;
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu()) CollectMenuTexts(top->menu(), texts);
        return texts;
    }
};

TEST_F(ToolbarTest, EachBarHoldsItsCommandsInOrder) {
    const std::pair<int, Ids> bars[] = {
        {100, {57600, 57601, 57603, 32000, 0,     57607, 0,     57635, 57634, 57637,
               0,     32029, 0,     57643, 57644, 0,     57636, 0,     32021, 32059}},
        {104, {32022, 32024, 32023, 32014, 32037, 32038}},
        {102,
         {32150, 0, 32158, 32384, 32151, 0, 32153, 32154, 32156, 32157, 32161, 32159, 0, 32166, 0, 32190}},
        {103, {32073, 32074, 32084, 0,     32078, 32088, 32089, 32090, 32091, 32092, 32093,
               0,     32081, 32082, 32070, 32071, 0,     32094, 32079, 32080, 32086}},
        {106, {32805, 32806, 0, 32807, 0, 32808, 32809}},
        {215, {32220, 32222, 32223, 32225, 32224, 32229}},
    };
    for (const auto& [bar, ids] : bars)
        EXPECT_EQ(Buttons(bar), ids) << "toolbar " << bar;
    EXPECT_NE(frame->ToolBarById(100)->findChild<QWidget*>(QStringLiteral("FindCombo_32087")), nullptr)
        << "the standard bar ends with the find box";
}

// A hovered button names its command as the main menu does; a command the
// main menu lacks is named by its own text (the editor's context menu, the
// memory window's menu, or the bar's own word where no menu has it).
TEST_F(ToolbarTest, EveryButtonSaysWhatItsCommandDoes) {
    const std::map<UINT, QString> own = {
        {ID_EDIT_TOGGLE_BOOKMARK, QString::fromUtf8("设置或清除书签")},
        {ID_EDIT_PREV_BOOKMARK, QString::fromUtf8("定位到前一个书签")},
        {ID_EDIT_NEXT_BOOKMARK, QString::fromUtf8("定位到后一个书签")},
        {ID_EDIT_CLEAR, QString::fromUtf8("删除")},
        {ID_EDIT_DIRECT_FIND_PREV, QString::fromUtf8("向前查找")},
        {ID_EDIT_DIRECT_FIND_NEXT, QString::fromUtf8("向后查找")},
        {ID_DEBUG_PAUSE, QString::fromUtf8("暂停")},
        {ID_DEBUG_TRACE_DISASM, QString::fromUtf8("反汇编跟踪")},
        {ID_DEBUG_TRACE_SOURCE, QString::fromUtf8("源程序跟踪")},
        {ID_DEBUG_STEP_DISASM, QString::fromUtf8("反汇编单步")},
        {ID_DEBUG_STEP_SOURCE, QString::fromUtf8("源程序单步")},
    };
    const std::map<UINT, QString> menu = MainMenuTexts();
    for (const auto& [id, text] : own)
        EXPECT_EQ(menu.count(id), 0u) << id << " is in the main menu: its text there decides";

    for (const int barId : {100, 104, 102, 103, 106, 215}) {
        QToolBar* bar = frame->ToolBarById(barId);
        std::vector<std::pair<UINT, QImage>> pictures;
        for (QAction* a : bar->actions()) {
            const UINT id = kiv::ui::CommandOf(a);
            if (!id) continue;
            const bool inMenu = menu.count(id) != 0;
            ASSERT_TRUE(inMenu || own.count(id))
                << "button " << id << " on bar " << barId << " has no text to check";
            const QString expected = inMenu ? menu.at(id) : own.at(id);
            QWidget* button = bar->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolTip(), expected) << "button " << id << " on bar " << barId;
            EXPECT_TRUE(AllGlyphsDrawn(button->toolTip(), QToolTip::font())) << id;

            // Each button of a bar has a picture of its own.
            const QImage image = a->icon().pixmap(16, 16).toImage();
            ASSERT_FALSE(image.isNull()) << "button " << id << " has no picture";
            for (const auto& [other, picture] : pictures)
                EXPECT_NE(picture, image)
                    << "buttons " << other << " and " << id << " on bar " << barId << " look the same";
            pictures.emplace_back(id, image);
        }
    }
}

// The bars as a person sees them, each on its row.
TEST_F(ToolbarTest, PictureOfAllToolbars) {
    for (UINT id : {ID_VIEW_TOOLBAR_EDIT, ID_VIEW_TOOLBAR_VIEW, ID_VIEW_TOOLBAR_DEBUG,
                    ID_VIEW_TOOLBAR_PROJECT, ID_VIEW_TOOLBAR_SETTINGS})
        ASSERT_TRUE(frame->ExecuteCommand(id));
    frame->resize(1000, 400);
    frame->show();
    QApplication::processEvents();
    QWidget* edit = frame->ToolBarById(104);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_TRUE(kiv::test::SavePicture(frame.get(), QStringLiteral("shell"), QStringLiteral("toolbars")));
    // The edit bar's first button draws its flag in light blue.
    QWidget* first = frame->ToolBarById(104)->widgetForAction(frame->ToolBarById(104)->actions().value(0));
    ASSERT_NE(first, nullptr);
    const QImage shot = first->grab().toImage();
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            blue += c.blue() > 180 && c.red() < 120 && c.green() > 130;
        }
    EXPECT_GT(blue, 10);
}

} // namespace
