// The register pane in a fake main window that answers the parameter block
// and serves Read_SFR / Write_SFR from a register image: values, bit images,
// unreadable registers, group order and sorts, the step commands, changed
// marks, edits, the display toggle, the status text and add-to-watch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "panes/sfr/DockBarSFR.h"
#include "panes/sfr/tests/SfrRows.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/ui/MenuTable.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/QtText.h"

namespace {

using sfrtest::Row;

class SfrPaneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(kiv::AllocateSharedBuffers(g), 1);
        host.resize(420, 400);
        frame.Register(
            [this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == UM_GET_GLOBALDATA) {
                    *reinterpret_cast<GLOBALDATA**>(l) = &g;
                    return 0;
                }
                if (m == UM_CALL_DRIVER_EXPORT)
                    return Driver(reinterpret_cast<const char*>(w), *reinterpret_cast<_DriverCallBlock*>(l));
                if (m == UM_ADD_WATCH_EXPRESSION) watched.push_back(reinterpret_cast<const char*>(w));
                if (m == UM_SET_STATUS_TEXT) status.push_back(g.pSystemState->szCaretStatus);
                return 0;
            },
            &host);
        // Two groups, the second placed first by its order; a bit register
        // under PSW; a register of the first group again after the second
        // group, which forms a group node of its own.
        rows = {
            Row("Ports", "P1", 0x90, 3, 2, 0, 0, "Port 1"),
            Row("Ports", "p0", 0x80, 3, 2),
            Row("Core", "PSW", 0xD0, 3, 1, 0, 0, "Program status word"),
            Row("Core", "ACC", 0xE0, 3, 1),
            Row("", "CY", 0xD7, 1, -1, 0xD0, 7),
            Row("Ports", "P3", 0xB0, 3, 2),
            Row("Core", "DPTR", 0x82, 5, 1),
        };
        table.pSfrView = rows.data();
        table.nSfrViewCount = int(rows.size());
        ownTable = g.pSfrTable;
        g.pSfrTable = &table;
        image[0x90] = 0xA5;
        image[0x80] = 0xFF;
        image[0xD0] = 0x80;
        image[0xE0] = 0x12;
        image[0xB0] = 0x00;
        unreadable = 0xB0;
    }
    void TearDown() override {
        g.pSfrTable = ownTable;
        pane.reset();
        kiv::FreeSharedBuffers(g);
    }

    long Driver(const std::string& name, _DriverCallBlock& b) {
        calls.push_back(name);
        if (name == "Write_SFR") {
            writes.push_back({b.nAddress, b.pData[0]});
            image[b.nAddress & 0xFF] = b.pData[0];
            return 1;
        }
        if (name != "Read_SFR" || b.nAddress == unreadable) return 0;
        for (std::uint32_t i = 0; i < b.nCount; ++i) {
            if (b.nType == 1) { // a bit: the bit's value in the byte at its byte address
                const _SfrViewItem* row = nullptr;
                for (const auto& r : rows)
                    if (r.nAddress == b.nAddress && r.nType == 1) row = &r;
                b.pData[i] = row ? (image[row->nByteAddress] >> row->nBit) & 1 : 0;
            } else {
                b.pData[i] = image[(b.nAddress + i) & 0xFF];
            }
            b.pValid[i] = 1;
        }
        return 1;
    }

    CDockBarSFR& Make(int displayModel, int expand = 1) {
        g.pWindowOption->View_SFR_DisplayModel = displayModel;
        g.pWindowOption->View_SFR_Expend = expand;
        pane = std::make_unique<CDockBarSFR>(32456, QStringLiteral("特殊功能寄存器"), &host);
        EXPECT_TRUE(pane->Create());
        pane->resize(400, 380);
        host.show();
        pane->show();
        pane->RefreshWindow(1);
        return *pane;
    }

    static std::vector<std::string> Texts(const QTreeWidget* list, int column, bool withChildren = false) {
        std::vector<std::string> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            out.push_back(item->text(column).toStdString());
            if (withChildren)
                for (int c = 0; c < item->childCount(); ++c) {
                    out.push_back(" " + item->child(c)->text(column).toStdString());
                    for (int b = 0; b < item->child(c)->childCount(); ++b)
                        out.push_back("  " + item->child(c)->child(b)->text(column).toStdString());
                }
        }
        return out;
    }
    QTreeWidgetItem* Find(QTreeWidget* list, const char* name) {
        const auto found =
            list->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }

    GLOBALDATA g{};
    QWidget host;
    kiv::ui::MessageWindow frame;
    std::vector<_SfrViewItem> rows;
    _SfrTable table{};
    _SfrTable* ownTable = nullptr;
    std::uint8_t image[256] = {};
    std::uint32_t unreadable = 0x100;
    std::vector<std::string> calls, watched, status;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
    std::unique_ptr<CDockBarSFR> pane;
};

using V = std::vector<std::string>;

TEST_F(SfrPaneTest, FlatListShowsByteRegistersWithTheirBits) {
    CDockBarSFR& p = Make(0);
    ASSERT_EQ(p.DisplayMode(), SFR_MODE_LIST);
    EXPECT_TRUE(p.List(SFR_MODE_LIST)->isVisible());
    EXPECT_FALSE(p.List(SFR_MODE_TREE)->isVisible());
    const QTreeWidget* list = p.List(SFR_MODE_LIST);
    // Byte registers only, by name ignoring case; an unreadable one shows "??".
    EXPECT_EQ(Texts(list, 0), (V{"ACC", "p0", "P1", "P3", "PSW"}));
    EXPECT_EQ(Texts(list, 1), (V{"12", "FF", "A5", "??", "80"}));
    const SfrNode& p1 = p.Nodes(SFR_MODE_LIST)[2];
    const int expected[8] = {3, 2, 3, 2, 2, 3, 2, 3}; // A5: 1010 0101
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(p1.images[j], expected[j]) << j;
    EXPECT_EQ(p.Nodes(SFR_MODE_LIST)[3].images[0], SFR_IMAGE_UNKNOWN);
    EXPECT_TRUE(list->topLevelItem(2)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(list->topLevelItem(3)->flags() & Qt::ItemIsEditable);
    // The first read is not a change; a new value is, and shows red.
    EXPECT_FALSE(p.Nodes(SFR_MODE_LIST)[0].changed);
    image[0xE0] = 0x13;
    p.RefreshWindowData();
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("13"));
    EXPECT_TRUE(p.Nodes(SFR_MODE_LIST)[0].changed);
    EXPECT_EQ(list->topLevelItem(0)->foreground(1).color(), QColor(255, 0, 0));
    EXPECT_FALSE(p.Nodes(SFR_MODE_LIST)[1].changed);

    // Sorting by address.
    p.OnCmdMsg(ID_SFR_TAXIS_ADDR);
    EXPECT_EQ(Texts(list, 0), (V{"p0", "P1", "P3", "PSW", "ACC"}));
    EXPECT_EQ(Texts(list, 1), (V{"FF", "A5", "??", "80", "13"}));
}

TEST_F(SfrPaneTest, GroupTreeInGroupOrderWithBitsUnderTheirRegister) {
    CDockBarSFR& p = Make(1);
    ASSERT_EQ(p.DisplayMode(), SFR_MODE_TREE);
    const QTreeWidget* tree = p.List(SFR_MODE_TREE);
    // A group goes after the last one with a smaller order, else first; a
    // group's rows that are not adjacent make two nodes.
    EXPECT_EQ(Texts(tree, 0, true),
              (V{"Core", " DPTR", "Core", " ACC", " PSW", "  CY", "Ports", " P3", "Ports", " p0", " P1"}));
    EXPECT_EQ(Texts(tree, 1, true), (V{"", " ", "", " 12", " 80", "  1", "", " ??", "", " FF", " A5"}));
    EXPECT_FALSE(p.IsCollapsed());
    // A bit row edits with the 0/1 list, a byte with two digits.
    EXPECT_EQ(p.NodeOf(Find(p.List(SFR_MODE_TREE), "CY"))->edit, SfrEdit::Combo);
    EXPECT_EQ(p.NodeOf(Find(p.List(SFR_MODE_TREE), "DPTR"))->editDigits, 4);
    // Collapse and expand follow the flag.
    std::unique_ptr<QMenu> menu(p.BuildMenu());
    auto state = [&](UINT id) {
        kiv::ui::UpdateMenu(menu.get(), &p);
        for (QAction* a : menu->actions())
            if (kiv::ui::CommandOf(a) == id) return std::make_pair(a->isEnabled(), a->isChecked());
        return std::make_pair(false, false);
    };
    EXPECT_EQ(state(ID_SFR_SHRINK_ALL), std::make_pair(true, false));
    EXPECT_EQ(state(ID_SFR_EXPAND_ALL), std::make_pair(false, false));
    EXPECT_EQ(state(ID_SFR_TAXIS_LETTER), std::make_pair(true, true));
    EXPECT_EQ(state(ID_SFR_DISPLAY_LIST), std::make_pair(true, false));
    p.OnCmdMsg(ID_SFR_SHRINK_ALL);
    EXPECT_TRUE(p.IsCollapsed());
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(state(ID_SFR_EXPAND_ALL), std::make_pair(true, false));

    // Toggling twice comes back to the tree and reads the values again.
    calls.clear();
    p.OnCmdMsg(ID_SFR_DISPLAY_LIST);
    EXPECT_EQ(p.DisplayMode(), SFR_MODE_LIST);
    EXPECT_TRUE(p.List(SFR_MODE_LIST)->isVisible());
    p.OnCmdMsg(ID_SFR_DISPLAY_LIST);
    EXPECT_EQ(p.DisplayMode(), SFR_MODE_TREE);
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(Texts(tree, 1, true)[3], " 12");
}

// The tree's name and value columns follow the pane's width, also when it
// was laid out while smaller (docked narrow, or hidden at start-up).
TEST_F(SfrPaneTest, TreeColumnsShareTheWidthAfterTheyWereLaidOutSmall) {
    CDockBarSFR& p = Make(1);
    QTreeWidget* tree = p.List(SFR_MODE_TREE);
    for (int width : {120, 500}) {
        p.resize(width, 380);
        QApplication::processEvents();
        const int room = tree->viewport()->width() - 25;
        // Half each, unless the names need more.
        EXPECT_GE(tree->columnWidth(0), std::max(20, room / 2)) << width;
        if (width == 500) {
            EXPECT_EQ(tree->columnWidth(0), room / 2);
        }
        EXPECT_EQ(tree->columnWidth(1), std::max(35, room - tree->columnWidth(0))) << width;
    }
}

TEST_F(SfrPaneTest, StepCommandsAndEditsWriteThroughTheMainWindow) {
    CDockBarSFR& p = Make(1);
    QTreeWidget* tree = p.List(SFR_MODE_TREE);
    struct Case {
        const char* name;
        UINT command;
        std::uint8_t before;
        std::uint32_t address;
        int written; // -1: nothing
    } cases[] = {
        {"ACC", ID_SFR_INCREASE, 0xFF, 0xE0, 0x00}, {"ACC", ID_SFR_DECREASE, 0x00, 0xE0, 0xFF},
        {"ACC", ID_SFR_ZERO, 0x42, 0xE0, 0x00},     {"CY", ID_SFR_INCREASE, 0x80, 0xD7, 0x00},
        {"CY", ID_SFR_ZERO, 0x80, 0xD7, 0x00},      {"P3", ID_SFR_INCREASE, 0x00, 0xB0, -1},
        {"DPTR", ID_SFR_INCREASE, 0x00, 0x82, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.command));
        image[c.address == 0xD7 ? 0xD0 : c.address] = c.before;
        p.RefreshWindowData();
        tree->setCurrentItem(Find(tree, c.name));
        writes.clear();
        p.OnCmdMsg(c.command);
        if (c.written < 0) {
            EXPECT_TRUE(writes.empty());
        } else {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].first, c.address);
            EXPECT_EQ(writes[0].second, c.written);
        }
    }
    // Edits: two hex digits on a byte register, the list on a bit.
    tree->setCurrentItem(Find(tree, "ACC"));
    writes.clear();
    p.m_strEditText = "3c";
    SendMessage(p.GetHwnd(), UM_END_EDIT, 0, 0);
    p.m_strEditText = "zz";
    SendMessage(p.GetHwnd(), UM_END_EDIT, 0, 0);
    tree->setCurrentItem(Find(tree, "CY"));
    p.RefreshWindowData();
    p.m_strEditText = "1"; // CY shows 1 already: nothing to write
    SendMessage(p.GetHwnd(), UM_END_COMBO, 0, 0);
    p.m_strEditText = "0";
    SendMessage(p.GetHwnd(), UM_END_COMBO, 0, 0);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(std::uint32_t(0xE0), std::uint8_t(0x3C)));
    EXPECT_EQ(writes[1], std::make_pair(std::uint32_t(0xD7), std::uint8_t(0)));
}

TEST_F(SfrPaneTest, SelectionStatusTextAndAddToWatch) {
    CDockBarSFR& p = Make(0);
    QTreeWidget* list = p.List(SFR_MODE_LIST);
    status.clear();
    list->setCurrentItem(Find(list, "PSW"));
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Program status word");
    QKeyEvent ctrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    QApplication::sendEvent(list, &ctrlW);
    p.OnCmdMsg(ID_DEBUG_ADD_WATCH);
    EXPECT_EQ(watched, (V{"PSW", "PSW"}));
    // A group node is no register.
    p.OnCmdMsg(ID_SFR_DISPLAY_LIST);
    p.List(SFR_MODE_TREE)->setCurrentItem(p.List(SFR_MODE_TREE)->topLevelItem(0));
    SendMessage(p.GetHwnd(), UM_ADD_WATCH, 0, 0);
    EXPECT_EQ(watched.size(), 2u);
}

TEST_F(SfrPaneTest, ReplacedTableIsReachedOnlyByIndex) {
    CDockBarSFR& p = Make(0);
    // The main program replaces the rows with a shorter table before the
    // pane is rebuilt: nodes past its end show as unreadable.
    std::vector<_SfrViewItem> shorter(rows.begin(), rows.begin() + 2);
    rows.clear();
    rows.shrink_to_fit();
    table.pSfrView = shorter.data();
    table.nSfrViewCount = 2;
    p.RefreshWindowData();
    const QTreeWidget* list = p.List(SFR_MODE_LIST);
    EXPECT_EQ(Texts(list, 1), (V{"??", "FF", "A5", "??", "??"}));
    p.RefreshWindow(1);
    EXPECT_EQ(Texts(list, 0), (V{"p0", "P1"}));
    // No table at all: an empty list.
    g.pSfrTable = nullptr;
    p.RefreshWindow(1);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    std::unique_ptr<QMenu> menu(p.BuildMenu());
    kiv::ui::UpdateMenu(menu.get(), &p);
    for (QAction* a : menu->actions())
        if (kiv::ui::CommandOf(a) == ID_SFR_INCREASE) {
            EXPECT_FALSE(a->isEnabled());
        }
}

// Both views show long register and bit names whole at the pane's usual width.
TEST_F(SfrPaneTest, LongNamesShowWhole) {
    rows.push_back(Row("Timer 2", "T2CON", 0xC8, 3, 3));
    rows.push_back(Row("", "CP_RL2", 0xC8, 1, -1, 0xC8, 0));
    rows.push_back(Row("Timer 2", "RCAP2L", 0xCA, 3, 3));
    table.pSfrView = rows.data();
    table.nSfrViewCount = int(rows.size());
    for (int mode : {1, 0}) {
        CDockBarSFR& p = Make(mode);
        p.resize(240, 380);
        QApplication::processEvents();
        QTreeWidget* list = p.List(p.DisplayMode());
        ASSERT_TRUE(list && list->isVisible());
        EXPECT_EQ(kiv::test::ElidedCells(list).join('\n').toStdString(), "") << mode;
    }
}

TEST_F(SfrPaneTest, ScreenshotOfBothViews) {
    CDockBarSFR& p = Make(0);
    QApplication::processEvents();
    const QString dir = QStringLiteral(KIV_ARTIFACT_DIR "/panes");
    QDir().mkpath(dir);
    QImage list = p.grab().toImage();
    list.save(dir + "/sfr-list.png");
    // Set bits are drawn in green, clear ones as white boxes.
    EXPECT_GT(
        kiv::test::CountPixels(list, list.rect(),
                               [](QColor c) { return c.green() > 120 && c.red() < 60 && c.blue() < 60; }),
        50);
    p.OnCmdMsg(ID_SFR_DISPLAY_LIST);
    QApplication::processEvents();
    p.grab().toImage().save(dir + "/sfr-tree.png");
}

} // namespace
