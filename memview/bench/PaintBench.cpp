// Painting the memory control over the in-process fake driver:
// 1. a line-by-line scroll through a 64 KB XData space in a 40-row control:
//    ms per paint against a bare QPainter loop drawing the same row texts as
//    runs, and driver reads per scrolled line; the scroll bar must show the
//    end position (a path as the first argument saves the scrolled window);
// 2. a 40-line disassembly page, half of it source lines with Chinese
//    comments (the fake window answers 1236), built and painted.
#include "memview/CustomDumpCtrl.h"
#include "memview/DumpText.h"
#include "memview/tests/FakeHost.h"
#include "platform/ui/WidgetWindow.h"
#include "shared/HostHelpers.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using BenchClock = std::chrono::steady_clock;
using namespace kiv::memview;

namespace {

double Ms(BenchClock::time_point from) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - from).count();
}

// The bare loop: each row's address and its text, each a filled run, in the
// control's font and cell size.
class BareRows : public QWidget {
  public:
    BareRows(const CCustomDumpCtrl& ctrl, QWidget* parent) : QWidget(parent), ctrl_(ctrl) {
        font_ = ctrl.Grid().font();
        const qreal advance = QFontMetricsF(font_).horizontalAdvance(QLatin1Char('0'));
        font_.setLetterSpacing(QFont::AbsoluteSpacing, ctrl.GetLineRectWidth() - advance);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    std::vector<QString> heads, rows;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font_);
        const int lh = ctrl_.GetLineRectHeight(), cw = ctrl_.GetLineRectWidth();
        const int head = ctrl_.GetHeadRectWidth(), ascent = ctrl_.Grid().Ascent();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int y = int(i) * lh;
            painter.fillRect(QRect(0, y, head, lh), QColor(200, 200, 200));
            painter.setPen(Qt::black);
            painter.drawText(QPoint(0, y + ascent), heads[i]);
            painter.fillRect(QRect(head, y, int(rows[i].size()) * cw, lh), Qt::white);
            painter.drawText(QPoint(head, y + ascent), rows[i]);
        }
    }

  private:
    const CCustomDumpCtrl& ctrl_;
    QFont font_;
};

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The fake driver lies in the program folder beside the benchmarks' folder.
    const std::string bin = (QCoreApplication::applicationDirPath() + "/../bin").toStdString();
    ::setenv("KIV_BIN_DIR", bin.c_str(), 0);
    QWidget frame;
    test::FakeHost host;
    kiv::ui::MessageWindow window([&](UINT m, WPARAM w, LPARAM l) { return host.Handle(m, w, l); }, &frame);
    SetMainFrameWindow(window.hwnd());
    for (int i = 0; i < 0x10000; ++i)
        host.Driver().memory[i] = static_cast<std::uint8_t>(i * 7);
    _ColorOption& c = *host.Global()->pColorOption;
    c.PaneText_BG = RGB(255, 255, 255);
    c.Head_BG = RGB(200, 200, 200);
    c.Caret_BG = RGB(0, 0, 0x70);

    auto* ctrl = new CCustomDumpCtrl(&frame);
    const int height = 39 * ctrl->GetLineRectHeight() + ctrl->horizontalScrollBar()->sizeHint().height() + 4;
    ctrl->setGeometry(0, 0, 720, height);
    frame.resize(1440, height);
    frame.show();
    QApplication::processEvents();

    // ---- 1. scrolling a 64 KB space line by line
    _MemoryItem m{};
    std::strcpy(m.szName, "XData");
    std::strcpy(m.szReadExport, "Read_XData");
    m.nHighAddress = 0xFFFF;
    m.nCellKind = 2;
    m.nAddrFormat = 1;
    m.nHeadWidth = 6;
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    ctrl->viewport()->repaint();
    // The space in four stretches, each timed alone: the fastest stretch
    // counts (the machine is shared; slow stretches are others' load).
    const int lines = int(ctrl->GetMaxRangeVert()) - ctrl->GetPageLines();
    const int stretch = lines / 4;
    auto scrollMs = [&] {
        double best = 1e9;
        ctrl->SetVertHead(0);
        for (int part = 0; part < 4; ++part) {
            const auto start = BenchClock::now();
            for (int i = 0; i < stretch; ++i) {
                ctrl->OnVScroll(kScrollLineDown);
                ctrl->viewport()->repaint();
            }
            best = std::min(best, Ms(start) / stretch);
        }
        return best;
    };
    const int readsBefore = host.Driver().reads;
    const double scroll = scrollMs();

    const double readsPerLine = double(host.Driver().reads - readsBefore) / (4 * stretch);
    // The bar took part: it stands at the head's position, and what the
    // window shows of it is what a fresh paint of it gives.
    QScrollBar* bar = ctrl->verticalScrollBar();
    const QImage shown = frame.screen()->grabWindow(frame.winId()).toImage();
    const QImage fresh = bar->grab().toImage();
    const bool barShown =
        ctrl->GetHeadPosVert() == 4 * stretch &&
        bar->value() == std::min(ctrl->GetVertPosFromOffset(ctrl->GetHeadPosVert()), bar->maximum()) &&
        shown.copy(QRect(bar->mapTo(&frame, QPoint(0, 0)), bar->size())).convertToFormat(fresh.format()) ==
            fresh;
    if (argc > 1) shown.save(QString::fromLocal8Bit(argv[1])); // a picture of the scrolled window
    // The same without the vertical bar, to show what the bar costs.
    ctrl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QApplication::processEvents();
    const double scrollNoBar = scrollMs();
    ctrl->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The same rows through the bare loop.
    auto* bare = new BareRows(*ctrl, &frame);
    bare->setGeometry(720, 0, ctrl->viewport()->width(), ctrl->viewport()->height());
    bare->show();
    QApplication::processEvents();
    const DumpState& s = ctrl->State();
    const int bpr = s.bytesPerRow;
    std::vector<std::uint8_t> valid(std::size_t(bpr), 1);
    auto fill = [&](int top) {
        bare->heads.clear();
        bare->rows.clear();
        for (int r = 0; r < ctrl->GetPageLines(); ++r) {
            const std::int64_t address = std::int64_t(top + r) * bpr;
            if (address > 0xFFFF) break;
            bare->heads.push_back(
                QString::fromLatin1(FormatAddress(s.AddressFormat(), s.HeadChars(), address)));
            bare->rows.push_back(
                QString::fromLatin1(FormatDumpRow(s, host.Driver().memory + address, valid.data(), bpr)));
        }
    };
    double baseline = 1e9;
    for (int part = 0; part < 4; ++part) {
        const auto start = BenchClock::now();
        for (int i = part * stretch; i < (part + 1) * stretch; ++i) {
            fill(i + 1);
            bare->repaint();
        }
        baseline = std::min(baseline, Ms(start) / stretch);
    }
    std::printf("dump scroll over 64 KB, %d rows: %.3f ms per line, bare QPainter %.3f ms (ratio %.2f), "
                "%.2f driver reads per line; without the scroll bar %.3f ms (ratio %.2f)\n",
                ctrl->GetPageLines(), scroll, baseline, scroll / baseline, readsPerLine, scrollNoBar,
                scrollNoBar / baseline);
    if (!barShown) {
        std::printf("the scroll bar does not show the head's position after the scroll\n");
        return 1;
    }

    // ---- 2. a disassembly page with source lines
    // 主循环：读取端口 (the main loop: read the port)
    const std::string comment = "; \xd6\xf7\xd1\xad\xbb\xb7\xa3\xba\xb6\xc1\xc8\xa1\xb6\xcb\xbf\xda";
    host.sourceReply = [&](std::uint32_t address) {
        std::vector<std::uint8_t> reply;
        test::AppendSourceRecord(reply, int(address), "        MOV A,P1      " + comment);
        return reply;
    };
    _DisasmItem d{};
    std::strcpy(d.szLineExport, "LineDiassemble");
    d.nHighAddress = 0xFFFF;
    d.nAddrFormat = 1;
    d.nHeadWidth = 6;
    ctrl->SetDisasmInfo(&d, 1);
    ctrl->Refresh(false);
    const int pages = 200;
    const auto start = BenchClock::now();
    for (int i = 0; i < pages; ++i) {
        ctrl->State().topAddress = (i * 61) & 0x7FFF;
        ctrl->State().pageLines = ctrl->GetPageLines() / 2; // each address brings a source line
        ctrl->Model().BuildDisasmPage(ctrl->State(), true);
        ctrl->viewport()->repaint();
    }
    const double page = Ms(start) / pages;
    std::size_t source = 0;
    for (const DisasmLine& line : ctrl->State().lines)
        source += line.kind != kLineInstruction;
    std::printf("disassembly page of %zu lines (%zu source): built and painted in %.3f ms\n",
                ctrl->State().lines.size(), source, page);
    SetMainFrameWindow(0);
    return 0;
}
