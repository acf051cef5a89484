#pragma once
// The emulator settings without their window: the 64-byte configuration
// block as read from the emulator, the block the dialog's choices make of it,
// and the apply that writes the differing bytes, the program memory map and
// the change flags back.
#include "abi/GlobalData.h"
#include "driver/DeviceLibrary.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv::driver {

class Tq38Driver;
class MemoryMap;

using ConfigBlock = std::array<std::uint8_t, 64>;

// "SetConfig" change flags.
inline constexpr std::uint8_t kChangedOptions = 1, kChangedClock = 2, kChangedMode = 4, kChangedCodeMap = 8;

// What the dialog's controls hold.
struct SettingsChoice {
    std::optional<LibraryCpu> cpu; // the focused row of the CPU list, none without one
    int clock = 0;                 // 0-4
    int mode = 0;                  // 0-3
    bool respondReset = false;     // byte 6 bit 0
    bool runAfterReset = false;    // bit 1, only with bit 0
    bool aleInMonitor = false;     // bit 2
    bool fiveVolt = false;         // bit 3
};

class EmulatorSettings {
  public:
    // "Read_Config" of the block (128, 64 bytes): into the image and the work
    // buffer's copy. False on a link failure.
    bool Read(Tq38Driver& driver, GLOBALDATA* p);
    bool haveBlock() const { return haveBlock_; }
    const ConfigBlock& block() const { return block_; }
    // The controls as the block sets them (no CPU: the dialog chooses it by key).
    SettingsChoice ChoiceFromBlock() const;
    std::string CpuKey() const;

    // The block the choice makes: the block as read with bytes 2, 4, 5, 6 and
    // 32-63 replaced; without a CPU bytes 2 and 32-63 keep their values.
    ConfigBlock BlockFor(const SettingsChoice& choice) const;

    // Writes what differs, the program map (when codeMap is given), the change
    // flags, publishes the CPU's registers and reads the block again (the
    // caller reads the maps). True
    // when every write went through and the final read succeeded. Without a
    // block read beforehand nothing is written and the result is false.
    bool Apply(Tq38Driver& driver, GLOBALDATA* p, const SettingsChoice& choice, MemoryMap* codeMap);
    std::uint8_t changeFlags() const { return changeFlags_; }

  private:
    ConfigBlock block_{};
    bool haveBlock_ = false;
    std::uint8_t changeFlags_ = 0;
};

} // namespace kiv::driver
