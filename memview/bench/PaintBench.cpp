// Time to draw one 40-row page of a memory dump (with a changed byte and a
// selection, so rows hold several runs of marks) and one of a disassembly,
// over the fake driver. Prints milliseconds per page.
#include "memview/CustomDumpCtrl.h"
#include "memview/tests/FakeHost.h"
#include "platform/ui/MessageBus.h"
#include "shared/HostHelpers.h"

#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using Clock = std::chrono::steady_clock;

namespace {
double MsPerPage(kiv::memview::CCustomDumpCtrl* ctrl, int pages) {
    ctrl->viewport()->repaint();
    const auto start = Clock::now();
    for (int i = 0; i < pages; ++i)
        ctrl->viewport()->repaint();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / pages;
}
} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QWidget frame;
    kiv::memview::test::FakeHost host;
    kiv::ui::MessageWindow window([&](UINT m, WPARAM w, LPARAM l) { return host.Handle(m, w, l); }, &frame);
    SetMainFrameWindow(window.hwnd());
    for (int i = 0; i < 0x1000; ++i)
        host.Driver().memory[i] = static_cast<std::uint8_t>(i * 7);

    auto* ctrl = new kiv::memview::CCustomDumpCtrl(&frame);
    const int height = 39 * ctrl->GetLineRectHeight() + ctrl->horizontalScrollBar()->sizeHint().height() + 4;
    ctrl->setGeometry(0, 0, 720, height);
    frame.resize(720, height);
    frame.show();
    QApplication::processEvents();

    _MemoryItem m{};
    std::strcpy(m.szName, "XData");
    std::strcpy(m.szReadExport, "Read_XData");
    m.nHighAddress = 0xFFFF;
    m.nCellKind = 2;
    m.nAddrFormat = 1;
    m.nHeadWidth = 6;
    ctrl->SetDumpInfo(&m);
    ctrl->Refresh(true);
    for (int i = 0; i < 0x400; i += 37)
        host.Driver().memory[i] ^= 0xFF;
    ctrl->Refresh(true);
    ctrl->State().selKind = kiv::memview::kSelectHex;
    ctrl->State().selAnchor = 0x31;
    ctrl->State().selEnd = 0x95;
    std::printf("dump page of %d rows: %.3f ms\n", ctrl->GetPageLines(), MsPerPage(ctrl, 200));

    _DisasmItem d{};
    std::strcpy(d.szLineExport, "LineDiassemble");
    d.nHighAddress = 0xFFFF;
    d.nAddrFormat = 1;
    d.nHeadWidth = 6;
    ctrl->SetDisasmInfo(&d, 0);
    ctrl->Refresh(false);
    std::printf("disassembly page of %d rows: %.3f ms\n", ctrl->GetPageLines(), MsPerPage(ctrl, 200));
    SetMainFrameWindow(0);
    return 0;
}
