/*
 * Checks the code map form through what a user sees: label texts, tab and button states, and pixel
 * colours taken from a grabbed image. ThreeBanks supplies a small layout whose sizes and
 * percentages are easy to work out by hand. The first test walks one form through zooming and a
 * page change, so its steps build on each other; the second covers pages without a range and a
 * form without banks.
 */
#include "plugins/symbols/CodeMapForm.h"

#include "platform/ui/Fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>

using namespace kiv::symscope;
namespace fs = std::filesystem;

namespace {

// Bank 0 holds 1000H bytes from address 0, bank 1 the same from 8000H, and bank 2 only 100H. Bank
// 0 gives an empty range, while the paged banks cover the upper 32K.
TFrm_CodeMap::Source ThreeBanks() {
    TFrm_CodeMap::Source s;
    s.bankCount = 3;
    s.entries = {{0, 0x0000, 0x1000}, {1, 0x8000, 0x1000}, {2, 0x8000, 0x100}};
    s.range = [](int bank) { return bank == 0 ? BankRange{} : BankRange{0x8000, 0xFFFF}; };
    return s;
}

// An absent label gives a text no caption has, so the comparison fails with a readable message
// instead of the test crashing on a null pointer.
QString Text(QWidget& form, const char* name) {
    auto* l = form.findChild<QLabel*>(name);
    return l ? l->text() : QString("<missing>");
}

// The colour drawn at the middle of cell (column, row) of the grid.
QColor CellPixel(QWidget& form, const QImage& shot, int column, int row) {
    // Cells are 4 by 4 pixels, and adding 2 lands inside the cell, away from its edges. The image
    // is of the whole form, so the grid's point is mapped to the form first.
    QWidget* grid = form.findChild<QWidget*>("Grd_CodeMap");
    return shot.pixelColor(grid->mapTo(&form, QPoint(column * 4 + 2, row * 4 + 2)));
}

} // namespace

TEST(CodeMapForm, ThreeBanksGiveTwoPagesWithLabelsColoursAndStatistics) {
    kiv::ui::InstallFontSubstitutes();
    TFrm_CodeMap form;
    form.Load(ThreeBanks());
    form.show();
    // Layout and painting have to be done before the labels are read and the image is grabbed.
    QApplication::processEvents();
    auto* tabs = form.findChild<QTabBar*>("Tab_Bank");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("页面存贮器 1"));
    EXPECT_EQ(Text(form, "Lab_Analy_1"), QString::fromUtf8("页面存贮器地址范围 8000-FFFF"));
    // The share is taken of 32K: 4096 / 32768 = 12.50%.
    EXPECT_EQ(Text(form, "Lab_Analy_2"), QString::fromUtf8("公共程序尺寸: 4096 (12.50%)"));

    // Zoom 0: labels every 2000H, bank 0 red at 0000H, bank 1 green at 8000H, white at 4000H.
    EXPECT_EQ(Text(form, "Lab_Addr1"), "0000");
    EXPECT_EQ(Text(form, "Lab_Addr2"), "2000");
    EXPECT_EQ(Text(form, "Lab_Addr8"), "E000");
    QImage shot = form.grab().toImage();
    // KIV_BIN_DIR must be set for this test; the picture goes under tests/artifacts next to the
    // folder it names.
    const fs::path folder = fs::path(std::getenv("KIV_BIN_DIR")).parent_path() / "tests/artifacts/symscope";
    fs::create_directories(folder);
    shot.save(QString::fromStdString((folder / "code-map.png").string()));
    // At zoom 0 a row of 128 cells covers 400H bytes, 8 to a cell, so row 32 starts at 8000H and
    // row 16 at 4000H.
    EXPECT_EQ(CellPixel(form, shot, 0, 0), QColor(255, 0, 0));
    EXPECT_EQ(CellPixel(form, shot, 0, 32), QColor(0, 160, 0));
    EXPECT_EQ(CellPixel(form, shot, 0, 16), QColor(255, 255, 255));

    // The zoom buttons stop at 0 and 3; at 3 the labels step by 400H.
    auto* zoomIn = form.findChild<QPushButton*>("Cmd_ZoomIn");
    auto* zoomOut = form.findChild<QPushButton*>("Cmd_ZoomOut");
    EXPECT_FALSE(zoomIn->isEnabled());
    // Five clicks are two more than the three steps from 0 to 3, so the limit itself is tested.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(zoomOut, Qt::LeftButton);
    EXPECT_EQ(form.Zoom(), 3);
    EXPECT_FALSE(zoomOut->isEnabled());
    EXPECT_EQ(Text(form, "Lab_Addr2"), "0400");
    // Setting the zoom in code must respect the same limit as the buttons.
    form.SetZoom(4);
    EXPECT_EQ(form.Zoom(), 3);
    QApplication::processEvents();
    shot = form.grab().toImage();
    EXPECT_EQ(CellPixel(form, shot, 0, 0), QColor(255, 0, 0));
    // At zoom 3 a cell is one byte and a row 80H bytes: row 31, column 127 is 31 * 128 + 127 =
    // 4095, the last byte of bank 0's code.
    EXPECT_EQ(CellPixel(form, shot, 127, 31), QColor(255, 0, 0)) << "0FFFH";
    EXPECT_EQ(CellPixel(form, shot, 0, 32), QColor(255, 255, 255)) << "1000H";
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(zoomIn, Qt::LeftButton);
    EXPECT_EQ(form.Zoom(), 0);

    // Page 1 shows bank 2.
    tabs->setCurrentIndex(1);
    // 256 / 32768 = 0.78%, which shows that the page's figures now come from bank 2, not bank 1.
    EXPECT_EQ(Text(form, "Lab_Analy_3"), QString::fromUtf8("页面程序尺寸: 256 (0.78%)"));
}

TEST(CodeMapForm, APageWithoutARange) {
    TFrm_CodeMap form;
    TFrm_CodeMap::Source s = ThreeBanks();
    s.range = [](int) { return BankRange{}; };
    form.Load(s);
    EXPECT_EQ(Text(form, "Lab_Analy_1"), QString::fromUtf8("页面存贮器未使"));
    // Bank 1 still has its 1000H entry, but without a range none of it counts towards the page.
    EXPECT_EQ(Text(form, "Lab_Analy_3"), QString::fromUtf8("页面程序尺寸: 0 (0.00%)"));
    // No banks: no tabs, all unused.
    TFrm_CodeMap empty;
    empty.Load({});
    EXPECT_EQ(empty.findChild<QTabBar*>("Tab_Bank")->count(), 0);
    // The whole map is compared, so a single cell marked as used would fail the test.
    EXPECT_EQ(empty.page(), CodeSpaceMap(kCodeSpace, kUnused));
}
