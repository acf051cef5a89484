// What a person sees: a dump with a changed byte, a selection and the
// unfocused caret outline, and a disassembly page with the program-counter,
// caret and breakpoint lines; sampled pixels show each mark's colours.
#include "memview/CustomDumpCtrl.h"
#include "memview/tests/FakeHost.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/WidgetWindow.h"
#include "shared/HostHelpers.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>

namespace kiv::memview {
namespace {

using test::FakeHost;

QColor Color(COLORREF c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The pixels of a cell area: its background at the corner, and whether a
// pixel close to the text colour is drawn inside.
struct Cell {
    QColor background;
    bool hasText;
};
Cell Sample(const QImage& image, QRect rect, QColor text) {
    Cell cell{image.pixelColor(rect.left() + 1, rect.top() + 1), false};
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - text.red()) + std::abs(p.green() - text.green()) +
                    std::abs(p.blue() - text.blue()) <
                90)
                cell.hasText = true;
        }
    return cell;
}

QString ArtifactPath(const char* name) {
    const QString dir = kiv::test::ArtifactFolder(QStringLiteral("memview"));
    return dir + "/" + name;
}

class ShotTest : public ::testing::Test {
  protected:
    ShotTest() {
        window_.Register([this](UINT m, WPARAM w, LPARAM l) { return host.Handle(m, w, l); }, &frame);
        SetMainFrameWindow(window_.hwnd());
        _ColorOption& c = *host.Global()->pColorOption;
        c.PaneText_BG = RGB(255, 255, 255);
        c.PaneText_FG = RGB(0, 0, 0);
        c.Head_BG = RGB(200, 200, 200);
        c.Head_FG = RGB(0, 0, 0);
        c.SrcText_BG = RGB(230, 255, 230);
        c.SrcText_FG = RGB(0, 80, 0);
        c.PanePC_BG = RGB(255, 255, 0); // contrast text: blue
        c.Caret_BG = RGB(0, 0, 0x70);   // contrast text: white, white, FFH (70H lies in 61H-80H)
        c.BkPt_BG = RGB(0xC0, 0x20, 0x20);
        frame.resize(720, 340);
        ctrl = new CCustomDumpCtrl(&frame);
        ctrl->setGeometry(0, 0, 720, 340);
        other = new QWidget(&frame);
        other->setGeometry(0, 0, 1, 1);
        other->setFocusPolicy(Qt::StrongFocus);
        frame.show();
        QApplication::processEvents();
    }
    ~ShotTest() override { SetMainFrameWindow(0); }

    QRect CellRect(std::int64_t line, int column, int cells) const {
        const QPoint p = ctrl->GetCaretPosFormOffset(line, column) + ctrl->viewport()->pos();
        return QRect(p.x(), p.y(), cells * ctrl->GetLineRectWidth(), ctrl->GetLineRectHeight());
    }

    QWidget frame;
    FakeHost host;
    kiv::ui::MessageWindow window_;
    CCustomDumpCtrl* ctrl = nullptr;
    QWidget* other = nullptr;
};

TEST_F(ShotTest, DumpMarksAndUnfocusedCaret) {
    for (int i = 0; i < 256; ++i)
        host.Driver().memory[i] = static_cast<std::uint8_t>(i);
    _MemoryItem m{};
    std::strcpy(m.szName, "XData");
    std::strcpy(m.szReadExport, "Read_XData");
    std::strcpy(m.szWriteExport, "Write_XData");
    m.nHighAddress = 0xFF;
    m.nCellKind = 2;
    m.nAddrFormat = 1;
    m.nHeadWidth = 6;
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    host.Driver().memory[0x13] = 0xEE; // row 1, byte 3
    ctrl->Refresh(true);
    // The caret on byte 2 of row 4, outlined while the focus is elsewhere.
    other->setFocus();
    ctrl->GoToAddress(0x42);
    QApplication::processEvents();
    const QImage unfocused = ctrl->grab().toImage();
    // A selection of bytes 5-7 of row 2 hides the outline.
    DumpState& s = ctrl->State();
    s.selKind = kSelectHex;
    s.selAnchor = 0x25;
    s.selEnd = 0x28;
    ctrl->viewport()->update();
    QApplication::processEvents();
    const QImage image = ctrl->grab().toImage();
    ASSERT_TRUE(image.save(ArtifactPath("dump.png")));
    ASSERT_TRUE(unfocused.save(ArtifactPath("dump-unfocused.png")));

    const int byte3 = 10, byte5 = 16, byte2 = 7;
    const Cell changed = Sample(image, CellRect(1, byte3, 2), QColor(255, 0, 0));
    EXPECT_EQ(changed.background, QColor(255, 255, 255));
    EXPECT_TRUE(changed.hasText) << "changed byte in red";
    const Cell normal = Sample(image, CellRect(1, byte5, 2), QColor(255, 0, 0));
    EXPECT_FALSE(normal.hasText) << "unchanged bytes are not red";
    const Cell selected = Sample(image, CellRect(2, byte5, 2), QColor(255, 255, 255));
    EXPECT_EQ(selected.background, QColor(0, 0, 0));
    EXPECT_TRUE(selected.hasText) << "selected bytes white on black";
    // Every character sits in its own cell, to the end of a long run.
    EXPECT_TRUE(Sample(image, CellRect(0, 68, 1), QColor(0, 0, 0)).hasText) << "last text character of row 0";
    EXPECT_TRUE(Sample(image, CellRect(1, 56, 1), QColor(255, 0, 0)).hasText) << "changed character";
    const Cell head = Sample(image, QRect(0, ctrl->GetLineRectHeight() * 2, 8, 8), QColor(255, 255, 255));
    EXPECT_EQ(head.background, QColor(125, 125, 125));
    // The outline: a dark pixel on the caret cell's border (top edge), none with the selection.
    const QRect caret = CellRect(4, byte2, 2);
    auto outlined = [&](const QImage& img) {
        for (int x = caret.left(); x < caret.right(); ++x)
            if (img.pixelColor(x, caret.top()).lightness() < 100) return true;
        return false;
    };
    EXPECT_TRUE(outlined(unfocused));
    EXPECT_FALSE(outlined(image));
}

TEST_F(ShotTest, DisassemblyLinesInTheirColours) {
    _DisasmItem d{};
    std::strcpy(d.szLineExport, "LineDiassemble");
    d.nHighAddress = 0xFFFF;
    d.nAddrFormat = 1;
    d.nHeadWidth = 6;
    host.Global()->pSystemState->nPcAddress = 6; // line 2
    host.Driver().breakpoints[12] = 1;           // line 4
    host.Driver().breakpoints[6] = 1;            // the PC line too: the PC wins
    host.Driver().breakpoints[3] = 1;            // line 1: the caret line
    ctrl->SetDisasmInfo(&d, 0);
    ctrl->Refresh(false);
    ctrl->State().caretLine = 1;
    ctrl->setFocus();
    QApplication::processEvents();
    // The caret on the PC line as well: the caret colour wins.
    const QImage image = ctrl->grab().toImage();
    ASSERT_TRUE(image.save(ArtifactPath("disasm.png")));
    ctrl->State().caretLine = 2;
    ctrl->viewport()->update();
    QApplication::processEvents();
    const QImage caretOnPc = ctrl->grab().toImage();
    ASSERT_TRUE(caretOnPc.save(ArtifactPath("disasm-caret-on-pc.png")));

    const _ColorOption& c = *host.Global()->pColorOption;
    const int textColumn = 2;
    auto line = [&](const QImage& img, int n, COLORREF text) {
        return Sample(img, CellRect(n, textColumn, 20), Color(text));
    };
    const Cell caret = line(image, 1, ContrastColor(c.Caret_BG));
    EXPECT_EQ(caret.background, Color(c.Caret_BG));
    EXPECT_TRUE(caret.hasText);
    const Cell pc = line(image, 2, ContrastColor(c.PanePC_BG));
    EXPECT_EQ(pc.background, Color(c.PanePC_BG));
    EXPECT_TRUE(pc.hasText) << "contrast text on the PC line";
    const Cell breakpoint = line(image, 4, ContrastColor(c.BkPt_BG));
    EXPECT_EQ(breakpoint.background, Color(c.BkPt_BG));
    EXPECT_TRUE(breakpoint.hasText);
    const Cell plain = line(image, 3, c.PaneText_FG);
    EXPECT_EQ(plain.background, Color(c.PaneText_BG));
    const Cell head = Sample(image, QRect(2, ctrl->GetLineRectHeight() * 3 + 2, 4, 4), Color(c.Head_FG));
    EXPECT_EQ(head.background, Color(c.Head_BG));
    EXPECT_EQ(line(caretOnPc, 2, ContrastColor(c.Caret_BG)).background, Color(c.Caret_BG));
}

TEST_F(ShotTest, SourceLinesWithChineseText) {
    // "中文" in GBK after each line's code.
    host.sourceReply = [](std::uint32_t address) {
        std::vector<std::uint8_t> reply;
        test::AppendSourceRecord(reply, static_cast<int>(address) / 3 + 4, "mov a,#1 ; \xD6\xD0\xCE\xC4");
        return reply;
    };
    _DisasmItem d{};
    std::strcpy(d.szLineExport, "LineDiassemble");
    d.nHighAddress = 0xFFFF;
    d.nAddrFormat = 1;
    d.nHeadWidth = 6;
    ctrl->SetDisasmInfo(&d, 1);
    ctrl->Refresh(false);
    ctrl->State().caretLine = 5;
    QApplication::processEvents();
    EXPECT_EQ(ctrl->GetHeadRectWidth(), 0);
    const QImage image = ctrl->grab().toImage();
    ASSERT_TRUE(image.save(ArtifactPath("disasm-source.png")));
    const _ColorOption& c = *host.Global()->pColorOption;
    // Line 2 is the source line of address 3: "    LINE:6", two blanks, the text.
    const DumpState& s = ctrl->State();
    ASSERT_EQ(s.lines[2].kind, kLineSource);
    EXPECT_EQ(DisasmAddressText(s, s.lines[2]), "    LINE:6");
    const Cell chinese = Sample(image, CellRect(2, 23, 4), Color(c.SrcText_FG));
    EXPECT_EQ(chinese.background, Color(c.SrcText_BG));
    EXPECT_TRUE(chinese.hasText) << "the two Chinese characters are drawn";
    const Cell label = Sample(image, CellRect(2, 4, 5), Color(c.SrcText_FG));
    EXPECT_TRUE(label.hasText) << "LINE:";
}

} // namespace
} // namespace kiv::memview
