// The emulator status window as a person opens it, on the emulator stand-in:
// the driver's status text drawn whole, its rules of 31 dashes included.
#include "shell/tests/road/RoadFixture.h"

#include <QMenu>
#include <QScreen>

#include "platform/testing/GlyphCheck.h"
#include "platform/ui/QtText.h"
#include "shell/InfoWindows.h"

namespace {

using road::Road;

class RoadStatusWindow : public Road {};

// View > 仿真器状态 (Alt+V, A) once the emulator is identified: every line
// of the driver's text and the clock fit the window in its font, all lines
// are drawn above the clock strip, and each rule is drawn to its end inside
// the window, which lies on the screen.
TEST_F(RoadStatusWindow, ShowsEveryLineOfTheDriversTextWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    frame->show();
    QTest::keyClick(frame, Qt::Key_V, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+V opened no menu";
    QTest::keyClick(menu, Qt::Key_A);
    Poll(3);
    CStatusScratchpad* window = frame->StatusWindow();
    ASSERT_TRUE(window->isVisible()) << "View > 仿真器状态 did not show the status window";

    const std::vector<std::string>& lines = window->Lines();
    const std::string rule(31, '-');
    ASSERT_EQ(std::count(lines.begin(), lines.end(), rule), 3) << "the driver's text has three rules";
    const QFontMetrics metrics(window->TextFont());
    for (const std::string& line : lines)
        EXPECT_LE(10 + metrics.horizontalAdvance(kiv::ui::FromGbk(line)), window->width())
            << "cut: " << line << " in a window " << window->width() << " wide";
    EXPECT_EQ(window->VisibleLineCount(), int(lines.size())) << "lines hidden behind the clock strip";
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));

    // Each rule's dashes reach as far as the font lays them out, clear of the
    // window's border.
    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(shot.save(road::ArtifactFolder() + "/status-window.png"));
    const QColor ground = window->palette().color(QPalette::ToolTipBase);
    const int h = window->LineHeight();
    const int ruleEnd = 10 + metrics.horizontalAdvance(QString::fromStdString(rule));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] != rule) continue;
        // The line's own band: its box is 25 high, the text centred in it.
        const QRect band(10, 10 + int(k) * h + (25 - h) / 2, window->width() - 10, h);
        EXPECT_GT(kiv::test::PixelsApart(shot, QRect(ruleEnd - 6, band.top(), 5, h), ground, 60), 0)
            << "the rule on line " << k << " stops short";
        EXPECT_EQ(kiv::test::PixelsApart(
                      shot, QRect(ruleEnd + 1, band.top(), window->width() - ruleEnd - 2, h), ground, 60),
                  0)
            << "ink right of the rule on line " << k;
    }
}

} // namespace
