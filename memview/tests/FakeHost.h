#pragma once
// The host side of the memory-view tests: a parameter block, the fake driver
// plug-in loaded from the program folder, and a main window that answers
// the parameter-block and driver-call messages and records the others.
#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "memview/tests/FakeDriver.h"
#include "platform/core/ModuleLoader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv::memview::test {

struct Recorded {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text; // wParam as text for 1241 and 1246
};

class FakeHost {
  public:
    FakeHost();
    ~FakeHost();

    GLOBALDATA* Global() { return global_; }
    FakeDriverState& Driver() { return *driver_; }
    kiv::ModuleHandle Module() const { return module_; }

    // Answers a message sent to the main window.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    std::vector<Recorded> Messages(UINT message) const;
    void ClearMessages() { recorded_.clear(); }

    // The reply to UM_EDIT_GET_SRC_FILE_TEXT for an address (raw bytes
    // copied into the 10,240-byte buffer); none by default.
    std::function<std::vector<std::uint8_t>(std::uint32_t address)> sourceReply;
    int driverCalls = 0;
    // Runs before every driver call the host passes on.
    std::function<void()> onDriverCall;

  private:
    GLOBALDATA* global_ = nullptr;
    kiv::ModuleHandle module_ = 0;
    FakeDriverState* driver_ = nullptr;
    std::vector<Recorded> recorded_;
};

// One source record of a reply.
void AppendSourceRecord(std::vector<std::uint8_t>& reply, int line, const std::string& text);

} // namespace kiv::memview::test
