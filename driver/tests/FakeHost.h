#pragma once
// A host for the driver in tests: the parameter block with every buffer
// allocated, a main window and the two message panes, recording what the
// driver sends them.
#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"
#include "abi/Messages.h"
#include "driver/WorkBuffer.h"
#include "platform/core/MessageBus.h"

#include <string>
#include <vector>

namespace kiv::driver::test {

class FakeHost {
  public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    GLOBALDATA* block() { return &g_; }
    _SystemState& state() { return *g_.pSystemState; }
    DriverWorkBuffer& work() { return *static_cast<DriverWorkBuffer*>(g_.pDriverBuffer->pWorkBuffer); }
    _CommandState& flags() { return *g_.pCommandState; }

    struct Message {
        UINT number;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> mainMessages;
    std::vector<std::string> buildLines;
    std::vector<std::string> debugLines; // in arrival order (each was inserted at the top)
    std::vector<_MemoryItem> memoryItems;
    std::vector<_DisasmItem> disasmItems;
    std::vector<_SfrViewItem> sfrViewItems;
    std::vector<WPARAM> stops; // wParam of each UM_TARGET_STOPPED

    int Count(UINT number) const;

  private:
    GLOBALDATA g_{};
    kiv::MessageWindow main_, build_, debug_;
};

} // namespace kiv::driver::test
