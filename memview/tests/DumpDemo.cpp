// A small program that shows the memory pane and the disassembly pane side
// by side over the fake driver, for looking at them on a real X server.
#include "memview/DumpPanes.h"
#include "memview/tests/FakeHost.h"
#include "platform/ui/WidgetWindow.h"
#include "shared/HostHelpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>

#include <cstring>

// Builds one frame whose memory pane and disassembly pane share a single fake host, then hands
// over to the Qt event loop. The host's memory, colours, program counter and breakpoint are filled
// in first, so that the panes have something to show once they are loaded. Each pane then gets its
// descriptor, followed by a refresh or an option reload, before the frame is shown.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget frame;
    frame.setWindowTitle("Memory and disassembly");
    kiv::memview::test::FakeHost host;
    kiv::ui::MessageWindow window([&](UINT m, WPARAM w, LPARAM l) { return host.Handle(m, w, l); }, &frame);
    SetMainFrameWindow(window.hwnd());
    for (int i = 0; i < 0x200; ++i)
        host.Driver().memory[i] = static_cast<std::uint8_t>(i * 7);
    _ColorOption& c = *host.Global()->pColorOption;
    c.PaneText_BG = RGB(255, 255, 255);
    c.Head_BG = RGB(200, 200, 200);
    c.PanePC_BG = RGB(255, 255, 0);
    c.Caret_BG = RGB(0, 0, 0x70);
    c.BkPt_BG = RGB(0xC0, 0x20, 0x20);
    host.Global()->pSystemState->nPcAddress = 9;
    host.Driver().breakpoints[15] = 1;

    auto* dumpPane = new kiv::memview::CDockBarDump(7, QString::fromUtf8("存储器窗口"), &frame);
    auto* disasmPane = new kiv::memview::CDockBarDisasm(8, QString::fromUtf8("程序窗口"), &frame);
    auto* layout = new QHBoxLayout(&frame);
    layout->addWidget(dumpPane, 3);
    layout->addWidget(disasmPane, 2);
    kiv::memview::CCustomDumpCtrl* dump = dumpPane->Control();
    kiv::memview::CCustomDumpCtrl* disasm = disasmPane->Control();
    frame.resize(1200, 520);

    _MemoryItem m{};
    std::strcpy(m.szName, "XData");
    std::strcpy(m.szReadExport, "Read_XData");
    std::strcpy(m.szWriteExport, "Write_XData");
    // The last address is inclusive: 0x1F4 gives 501 bytes, so with 16 to a row the last row holds
    // just 5.
    m.nHighAddress = 0x1F4;
    m.nCellKind = 2;
    m.nAddrFormat = 1;
    m.nHeadWidth = 6;
    dumpPane->SetDumpInfo(&m);
    dump->Refresh(true);
    // Address 0x23 held 35 * 7 = 0xF5 at the first refresh, so the second refresh meets a single
    // changed byte.
    host.Driver().memory[0x23] = 0xEE;
    dump->Refresh(true);
    dump->GoToAddress(0x42);

    _DisasmItem d{};
    std::strcpy(d.szLineExport, "LineDiassemble");
    d.nHighAddress = 0xFFFF;
    d.nAddrFormat = 1;
    d.nHeadWidth = 6;
    disasm->SetDisasmInfo(&d, 0);
    disasm->ReloadOptions(true);
    frame.show();
    dump->setFocus();
    return app.exec();
}
