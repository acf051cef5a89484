// The value and emulator status windows, and the About box.
#include "shell/tests/CommandsRig.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/testing/LayoutCheck.h"
#include "platform/ui/Fonts.h"
#include "platform/core/Registry.h"
#include "shell/AboutBox.h"
#include "shell/InfoWindows.h"

namespace {

using Strings = std::vector<std::string>;

// Drives the value window, the status window and the About box through real messages and mouse
// events, then checks their texts, sizes, positions and pixels. Value tests build a record and
// hand it to the window, directly or by way of the frame, and the fake driver's counters show
// which reads followed. Status tests check the line splitter on its own and then the window fed by
// the frame's poll. The counters carry over from one read to the next, so a test zeroes them
// before each step that it counts.
class InfoWindowsTest : public CommandsRig {
  protected:
    // Starts from a zeroed record, and snprintf cuts caption and export name to their fields with
    // a terminating zero. Callers pass the record's address, so they keep the result in a named
    // local.
    _ValueInfoItem Value(const char* caption, std::uint32_t address, std::uint32_t count,
                         const char* exportName) {
        _ValueInfoItem v{};
        std::snprintf(v.szCaption, sizeof v.szCaption, "%s", caption);
        v.nAddress = address;
        v.nCount = count;
        v.bValid = 1;
        std::snprintf(v.szReadExport, sizeof v.szReadExport, "%s", exportName);
        return v;
    }
    // The event is delivered before the call returns, so its effect can be checked on the next
    // line. A move has no button of its own; the held ones go in buttons. The global point is
    // worked out from where the widget stands at this moment, so after a drag the same local point
    // maps to a different global one.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(InfoWindowsTest, ValueLinesShowEachByteOrQuestionMarks) {
    const std::uint8_t data[9] = {0x00, 0x1F, 0xA0, 0xFF, 1, 2, 3, 4, 5};
    // Only the flag 1 counts as read: the 0 at index 2 and the 2 at index 8 both come out as
    // question marks, whatever the data byte is.
    const std::uint8_t valid[9] = {1, 1, 0, 1, 1, 1, 1, 1, 2};
    struct Row {
        std::uint32_t count;
        int perLine;
        Strings lines;
    } rows[] = {
        {4, 8, {" 00 1F ?? FF"}},
        {9, 8, {" 00 1F ?? FF 01 02 03 04", " ??"}},
        {9, 3, {" 00 1F ??", " FF 01 02", " 03 04 ??"}},
        {0, 8, {}},
    };
    for (const Row& r : rows) {
        // Labels a failure with both inputs in one number: count 9 with 3 per line gives 903.
        SCOPED_TRACE(r.count * 100 + r.perLine);
        EXPECT_EQ(CValueScratchpad::FormatByteLines(data, valid, r.count, r.perLine), r.lines);
    }
}

TEST_F(InfoWindowsTest, ValueIsReadInChunksThroughTheFrameAndCapped) {
    LoadFakeDriver();
    CValueScratchpad* window = frame->ValueWindow();
    ASSERT_NE(window, nullptr);
    // A read is cut into pieces of at most 4096 bytes: 10000 is 4096 + 4096 + 1808, and exactly
    // 4096 needs no empty second call. The capped row ends after 16 full pieces, 16 * 4096 =
    // 65536.
    struct Row {
        std::uint32_t count;
        std::vector<unsigned> chunks;
    } rows[] = {
        {10000, {4096, 4096, 1808}},
        {4096, {4096}},
        {1, {1}},
        {70000, std::vector<unsigned>(16, 4096)}, // capped at 65,536
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        Control()->chunkCalls = 0;
        const _ValueInfoItem v = Value("XDATA 0100..N", 0x100, r.count, "Read_Chunk");
        SendMessage(frame->GetSafeHwnd(), UM_SHOW_INFO_WINDOW, WPARAM(&v), 0);
        EXPECT_TRUE(window->isVisible());
        // Fatal on a mismatch, because the loop below indexes the recorded calls by the expected
        // number.
        ASSERT_EQ(Control()->chunkCalls, int(r.chunks.size()));
        // Each piece must start where the one before ended: for 10000 bytes at 0x100, 0x1100 and
        // 0x2100.
        unsigned address = 0x100;
        for (std::size_t i = 0; i < r.chunks.size(); ++i) {
            EXPECT_EQ(Control()->chunkCount[i], r.chunks[i]) << i;
            EXPECT_EQ(Control()->chunkAddress[i], address) << i;
            address += r.chunks[i];
        }
        EXPECT_EQ(window->Count(), std::min<std::uint32_t>(r.count, 65536));
    }
    // The fake reads even addresses only: the odd ones show as unread.
    const _ValueInfoItem small = Value("IDATA 0030", 0x30, 5, "Read_Chunk");
    window->SetInfo(&small);
    window->resize(250, 100);
    const Strings lines = window->ByteLines();
    ASSERT_FALSE(lines.empty());
    // Four bytes at three characters each make the 12 compared, so the check doesn't depend on
    // whether the fifth byte fits on the first line.
    EXPECT_EQ(lines.front().substr(0, 12), " 30 ?? 32 ??");

    // A refresh reads again; an empty export name (evaluation failed) reads nothing.
    Control()->chunkCalls = 0;
    frame->RefreshAllWindows(0);
    // Five bytes fit in one piece, so one refresh is one call.
    EXPECT_EQ(Control()->chunkCalls, 1);
    const _ValueInfoItem failed = Value("error", 0x30, 5, "");
    Control()->chunkCalls = 0;
    window->SetInfo(&failed);
    window->Refresh();
    EXPECT_EQ(Control()->chunkCalls, 0);
    // The count drops to zero although the record asks for 5, which leaves no lines, not even
    // question marks.
    EXPECT_EQ(window->Count(), 0u);
    EXPECT_TRUE(window->ByteLines().empty());

    // Without the export the bytes stay unread.
    const _ValueInfoItem absent = Value("XDATA 0000", 0, 3, "Read_Nothing");
    window->SetInfo(&absent);
    // Unlike an empty export name, a name the driver lacks keeps the count: three bytes, all
    // unread.
    EXPECT_EQ(window->ByteLines(), Strings{" ?? ?? ??"});
}

TEST_F(InfoWindowsTest, StatusTextSplitsIntoLinesAndLongRunsOnCharacterBoundaries) {
    // A plain cut after 255 bytes would part the two-byte character. The first line therefore
    // stops at 254 and the character opens the next one.
    const std::string gbk254 =
        std::string(254, 'a') + "\xb0\xa1" + "tail"; // the character straddles byte 255
    // max bounds the bytes looked at, and a zero ends the text sooner. Empty lines are left out,
    // and a last run counts only if a line break or a zero closes it: "CD" fills the 6 bytes
    // without either and is dropped. 600 characters split as 255 + 255 + 90.
    struct Row {
        const char* name;
        std::string text;
        int max;
        Strings lines;
    } rows[] = {
        {"separators", std::string("A\r\nB\r\n\r\nC\0", 10), 512, {"A", "B", "C"}},
        {"open run dropped", "AB\r\nCD", 6, {"AB"}},
        {"empty", std::string("\0", 1), 512, {}},
        {"long ascii",
         std::string(600, 'x') + '\0',
         700,
         {std::string(255, 'x'), std::string(255, 'x'), std::string(90, 'x')}},
        {"gbk boundary", gbk254 + '\0', 512, {std::string(254, 'a'), "\xb0\xa1tail"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CStatusScratchpad::SplitText(r.text.c_str(), r.max), r.lines);
    }

    // The frame hands the driver's status text over on every poll.
    std::snprintf(host.State().szEmulatorStatus, sizeof host.State().szEmulatorStatus, "RUN\r\nPC=0100\r\n");
    frame->PollDriverState();
    // With the timer stopped, no timed poll can replace the text set below.
    frame->KillTimer(CMainFrame::kPollTimer);
    EXPECT_EQ(frame->StatusWindow()->Lines(), (Strings{"RUN", "PC=0100"}));

    // In a window sized smaller than its text, lines that would reach into
    // the clock strip are not drawn.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "line " + std::to_string(i) + "\r\n";
    // The extra one takes in the terminating zero of c_str().
    frame->StatusWindow()->SetText(many.c_str(), int(many.size()) + 1);
    frame->StatusWindow()->resize(200, 200);
    // All lines are kept whatever the window's size; the size limits only how many are drawn.
    EXPECT_EQ(frame->StatusWindow()->Lines().size(), 40u);
    EXPECT_LT(frame->StatusWindow()->VisibleLineCount(), 40);
    EXPECT_GT(frame->StatusWindow()->VisibleLineCount(), 0);
}

TEST_F(InfoWindowsTest, DamagedValueRecordsAndStatusTextsStayInsideTheirFields) {
    LoadFakeDriver();
    CValueScratchpad* window = frame->ValueWindow();
    // No terminating zero anywhere: caption and export name are cut at their fields.
    _ValueInfoItem v;
    std::memset(&v, 'A', sizeof v);
    // An address this high passes the end of 32 bits after 16 bytes, and the count is the largest
    // there is; the cap must still give 65536.
    v.nAddress = 0xFFFFFFF0u;
    v.nCount = 0xFFFFFFFFu;
    window->SetInfo(&v);
    EXPECT_EQ(window->Count(), 65536u);
    // The last byte of the field has to be the zero, or strlen would run on into the next field.
    EXPECT_EQ(std::strlen(window->Info().szCaption), sizeof v.szCaption - 1);
    window->resize(250, 100);
    window->show();
    // Paints at once, so the damaged record goes through the drawing code within this test.
    window->repaint();
    // Rounds up so that a part-filled last line counts: 10 bytes per line would give 6554 lines.
    EXPECT_EQ(window->ByteLines().size(), (65536u + window->BytesPerLine() - 1) / window->BytesPerLine());
    window->hide();

    // A status text of 512 bytes without a zero, ending in a lead byte.
    std::string text(511, 'x');
    text.push_back('\xb0');
    const Strings lines = CStatusScratchpad::SplitText(text.c_str(), int(text.size()));
    // Full 255-byte pieces are kept without a closing zero. The remaining two bytes, one 'x' and
    // the lone lead byte, are an open run and are dropped.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[1].size(), 255u);
    // Nothing past maxLength is read (ASan checks the heap copy).
    std::unique_ptr<char[]> exact(new char[4]{'A', '\r', 'B', 'C'});
    // A carriage return alone ends a line; "BC" stays open at the limit and is dropped.
    EXPECT_EQ(CStatusScratchpad::SplitText(exact.get(), 4), Strings{"A"});
    EXPECT_TRUE(CStatusScratchpad::SplitText(nullptr, 512).empty());
    EXPECT_TRUE(CStatusScratchpad::SplitText("abc", 0).empty());
}

TEST_F(InfoWindowsTest, WindowsMoveByTheirBodyAndTheCloseBoxHides) {
    frame->resize(800, 600);
    frame->show();
    CStatusScratchpad* w = frame->StatusWindow();
    // A fixed time source keeps the current time out of the saved picture.
    w->SetClock([] { return std::time_t(1700000000); });
    // 512 is more than the literal holds; its terminating zero ends the reading and closes the
    // second line.
    w->SetText("EMULATOR READY\r\n\xb7\xc2\xd5\xe6\xc6\xf7\xd7\xb4\xcc\xac", 512);
    w->show();
    QApplication::processEvents();
    const QPoint start = w->pos();
    Mouse(w, QEvent::MouseButtonPress, QPoint(60, 40), Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, QPoint(90, 65), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(90, 65), Qt::NoButton);
    // The window follows the pointer: (90, 65) less (60, 40) is (30, 25). The release, whose
    // global point has shifted with the window, must add nothing.
    EXPECT_EQ(w->pos(), start + QPoint(30, 25));
    const QSize size = w->size();

    const QImage shot = w->grab().toImage();
    ASSERT_TRUE(shot.save(ArtifactFolder() + "/status-window.png"));
    EXPECT_GT(InkIn(shot, QRect(10, 12, shot.width() - 20, 40)), 40) << "the status lines are drawn";

    // The close box hides; showing again keeps the place and the size.
    Mouse(w, QEvent::MouseButtonPress, w->CloseBox().center(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    const QPoint moved = w->pos();
    w->show();
    EXPECT_EQ(w->pos(), moved);
    EXPECT_EQ(w->size(), size);

    // The right edge resizes instead of moving.
    Mouse(w, QEvent::MouseButtonPress, QPoint(w->width() - 2, 100), Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, QPoint(w->width() + 38, 100), Qt::LeftButton);
    // width() has grown by now, so this point lies further right than the move's. The width must
    // still be only 40 more, from -2 to +38, so a release doesn't resize.
    Mouse(w, QEvent::MouseButtonRelease, QPoint(w->width() + 38, 100), Qt::NoButton);
    EXPECT_EQ(w->width(), size.width() + 40);
    EXPECT_EQ(w->pos(), moved);
}

// The about box at its own size: each control whole, none over another.
TEST_F(InfoWindowsTest, AboutBoxShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    CAboutBox box(AboutSettings{"\xb0\xe6\xc8\xa8\xcb\xf9\xd3\xd0 Tarvos", "https://example.org/kivora"},
                  frame.get());
    box.show();
    // Compared with an empty string so that a failure prints whatever the check reports.
    EXPECT_EQ(kiv::test::CheckPage(&box, "shell", "about-box"), "");
}

TEST_F(InfoWindowsTest, AboutBoxShowsItsTextsAndHidesTheLinkWithoutAnAddress) {
    const std::string notice = "\xb0\xe6\xc8\xa8\xcb\xf9\xd3\xd0 Tarvos"; // 版权所有 Tarvos
    AboutSettings settings{notice, "https://example.org/kivora"};
    CAboutBox box(settings, frame.get());
    QString opened;
    // Records the address in place of opening it, so the click below starts no browser.
    box.SetLinkOpener([&](const QString& url) { opened = url; });
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.windowTitle(), QString::fromUtf8("关于Kivora"));
    // The notice is given as double-byte text and must reach the label converted to Unicode.
    EXPECT_EQ(box.NoticeLabel()->text(), QString::fromUtf8("版权所有 Tarvos"));
    ASSERT_TRUE(box.LinkButton()->isVisible());
    box.LinkButton()->click();
    EXPECT_EQ(opened, QStringLiteral("https://example.org/kivora"));
    const auto* ok = box.findChild<QPushButton*>(QStringLiteral("Button_1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString::fromUtf8("确定(&O)"));
    EXPECT_TRUE(ok->isDefault());
    const auto* version = box.findChild<QLabel*>(QStringLiteral("Text_Version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Kivora Version 3.0 Beta 2"));

    const QImage shot = box.grab().toImage();
    ASSERT_TRUE(shot.save(ArtifactFolder() + "/about-box.png"));
    // Ink alone wouldn't prove readable text, since placeholder boxes for missing glyphs leave ink
    // too; hence both checks.
    EXPECT_TRUE(AllGlyphsDrawn(box.NoticeLabel()->text(), box.NoticeLabel()->font()));
    EXPECT_TRUE(AllGlyphsDrawn(QString::fromUtf8("确定"), ok->font()));
    EXPECT_GT(InkIn(shot, box.NoticeLabel()->geometry()), 30) << "the notice is drawn";
    // The inset of 4 pixels keeps the button's frame out of the count.
    EXPECT_GT(InkIn(shot, ok->geometry().adjusted(4, 4, -4, -4)), 30) << "the button's text is drawn";
    box.accept();

    // No address, or one that is not a web address: no link button.
    for (const char* link : {"", "file:///etc/passwd", "javascript:alert(1)", "https://"}) {
        SCOPED_TRACE(link);
        CAboutBox plain(AboutSettings{notice, link}, frame.get());
        // A child of a hidden window is never visible, so the box must be shown for the check
        // below to mean anything.
        plain.show();
        EXPECT_FALSE(plain.LinkButton()->isVisible());
        plain.accept();
    }

    // The settings are read from the program's store.
    kiv::Registry registry(dir + "/store");
    ASSERT_TRUE(registry.SetString(CAboutBox::kSettingsKey, "Notice", notice));
    ASSERT_TRUE(registry.SetString(CAboutBox::kSettingsKey, "Link", "http://example.org/"));
    const AboutSettings read = AboutSettings::Read(registry);
    EXPECT_EQ(read.notice, notice);
    EXPECT_EQ(read.link, "http://example.org/");
}

} // namespace
