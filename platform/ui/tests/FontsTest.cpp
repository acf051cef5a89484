#include "platform/ui/Fonts.h"
#include "platform/ui/Form.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TreeList.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QVBoxLayout>

using namespace kiv::ui;

namespace {

// GBK: "仿真CPU", "程序空间(片内)", "中文描述"
const char* const kGbkTexts[] = {"\xB7\xC2\xD5\xE6"
                                 "CPU",
                                 "\xB3\xCC\xD0\xF2\xBF\xD5\xBC\xE4(\xC6\xAC\xC4\xDA)",
                                 "\xD6\xD0\xCE\xC4\xC3\xE8\xCA\xF6"};

QImage Render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The bounding box of pixels that differ from the background colour.
QRect InkBox(const QImage& image) {
    const QRgb bg = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != bg) box |= QRect(x, y, 1, 1);
    return box;
}

QImage Glyph(const QFont& font, QChar c) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, QString(c));
    return img;
}

} // namespace

TEST(Fonts, FormWithTreeListDrawsChineseGlyphsNotBoxes) {
    InstallFontSubstitutes();
    Form form;
    form.setFont(DefaultUiFont());
    auto* layout = new QVBoxLayout(&form);
    auto* title = new QLabel(FromGbk(kGbkTexts[2]), &form);
    auto* list = new TreeList(&form);
    list->AddColumn("Column_Name", FromGbk(kGbkTexts[0]), 120);
    list->AddColumn("Column_ChipRom", FromGbk(kGbkTexts[1]), 160);
    list->AddNode({"TQ38PX", FromGbk(kGbkTexts[1])});
    layout->addWidget(title);
    layout->addWidget(list);
    form.resize(360, 200);
    form.show();

    // Every character shown is in the font the form really uses.
    const QFont used = title->font();
    const QRawFont raw = QRawFont::fromFont(used);
    ASSERT_TRUE(raw.isValid());
    for (const char* gbk : kGbkTexts) {
        const QString text = FromGbk(gbk);
        for (QChar c : text) {
            EXPECT_TRUE(QFontMetrics(used).inFontUcs4(c.unicode())) << QFontInfo(used).family().toStdString();
            EXPECT_TRUE(raw.supportsCharacter(c)) << "U+" << std::hex << int(c.unicode());
        }
    }

    // The screenshot has ink where the texts are, and different characters
    // are drawn differently (missing glyphs would all be the same box).
    const QImage shot = Render(form);
    EXPECT_FALSE(InkBox(Render(*title)).isEmpty());
    EXPECT_FALSE(InkBox(shot).isEmpty());
    const QImage zhong = Glyph(used, QChar(0x4E2D)), wen = Glyph(used, QChar(0x6587));
    const QImage missing = Glyph(used, QChar(0xE000)); // private use: nothing there
    EXPECT_NE(zhong, wen);
    EXPECT_NE(zhong, missing);
    EXPECT_FALSE(InkBox(zhong).isEmpty());
}

TEST(Fonts, CellGridGivesTwoCellsToAChineseCharacter) {
    const CellGrid grid(FixedFont("\xCB\xCE\xCC\xE5", 12)); // 宋体
    EXPECT_TRUE(IsFixedPitch(grid.font()));
    EXPECT_GT(grid.CellWidth(), 0);
    const std::string line = "a\xD6\xD0"
                             "b"; // a中b
    EXPECT_EQ(CellGrid::Columns(line), 4);
    EXPECT_EQ(CellGrid::CharacterColumn(line, 2), 1) << "the second cell of 中 belongs to it";
    EXPECT_EQ(CellGrid::CharacterColumn(line, 3), 3);
    EXPECT_EQ(CellGrid::CharacterColumn(line, 9), 9);
    EXPECT_EQ(grid.ColumnAt(grid.CellWidth() * 3 + 1), 3);
    EXPECT_EQ(grid.ColumnAt(-5), 0);

    // 中 stays inside its two cells and b starts at the fourth.
    QImage img(grid.CellWidth() * 6, grid.CellHeight(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setPen(Qt::black);
        grid.DrawText(p, 0, 0, line);
    }
    const QRect wide = InkBox(img.copy(grid.CellRect(1, 0).united(grid.CellRect(2, 0))));
    EXPECT_FALSE(wide.isEmpty());
    const QRect b = InkBox(img.copy(grid.CellRect(3, 0)));
    EXPECT_FALSE(b.isEmpty());
    EXPECT_TRUE(InkBox(img.copy(grid.CellRect(4, 0))).isEmpty());
}

TEST(Fonts, CellGridDrawsALoneLeadByteInOneCell) {
    // B0H before "1" is no two-byte character: it converts to "?" and takes
    // one cell, so the run draws as "?1Z" does, "Z" included.
    const CellGrid grid(FixedFont("\xCB\xCE\xCC\xE5", 12)); // 宋体
    auto draw = [&](std::string_view gbk) {
        QImage img(grid.CellWidth() * 4, grid.CellHeight(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::black);
        grid.DrawRun(p, 0, 0, gbk);
        p.end();
        return img;
    };
    const QImage lone = draw("\xB0"
                             "1Z");
    EXPECT_EQ(lone, draw("?1Z"));
    EXPECT_FALSE(InkBox(lone.copy(grid.CellRect(2, 0))).isEmpty());
}
