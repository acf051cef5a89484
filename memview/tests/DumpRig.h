#pragma once
// What the memory-view window tests share: a main window on the bus that
// answers through a fake host, and the memory and disassembly spaces the
// fake driver serves.
#include "abi/Messages.h"
#include "memview/tests/FakeHost.h"
#include "platform/ui/WidgetWindow.h"
#include "shared/HostHelpers.h"

#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kiv::memview::test {

// The main window: registered on the bus and published as the frame.
class HostWindow : public QWidget {
  public:
    explicit HostWindow(int width = 800, int height = 480) {
        window_.Register([this](UINT m, WPARAM w, LPARAM l) { return host.Handle(m, w, l); }, this);
        SetMainFrameWindow(window_.hwnd());
        resize(width, height);
    }
    ~HostWindow() override { SetMainFrameWindow(0); }
    FakeHost host;

  private:
    kiv::ui::MessageWindow window_;
};

// A memory space read by reader ("Read_XData"), written by its Write_ twin.
inline _MemoryItem Space(const char* name, const char* reader, std::uint32_t end, std::uint8_t kind) {
    _MemoryItem m{};
    std::strcpy(m.szName, name);
    std::strcpy(m.szReadExport, reader);
    std::snprintf(m.szWriteExport, sizeof m.szWriteExport, "Write_%s", reader + 5);
    std::strcpy(m.szVariableExport, "GetVariable_XData");
    std::strcpy(m.szGotoExport, "Goto_XData");
    std::strcpy(m.szFillExport, "Fill_XData");
    std::strcpy(m.szLoadExport, "Load_XData");
    std::strcpy(m.szSaveExport, "Save_XData");
    m.nHighAddress = end;
    m.nCellKind = kind;
    m.nAddrFormat = 1;
    m.nHeadWidth = 6;
    return m;
}

inline _DisasmItem CodeItem() {
    _DisasmItem d{};
    std::strcpy(d.szName, "Code");
    std::strcpy(d.szLineExport, "LineDiassemble");
    std::strcpy(d.szGotoExport, "Goto_Diassemble");
    d.nHighAddress = 0xFFFF;
    d.nAddrFormat = 1;
    d.nHeadWidth = 6;
    return d;
}

} // namespace kiv::memview::test
