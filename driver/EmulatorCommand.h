#pragma once
// The emulator's command vocabulary: one descriptor per request the driver
// can send, and the lookup that turns a row into a working copy.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv::driver {

// Both the table row and the working copy a request is built from (80 bytes).
struct EmulatorCommand {
    char name[40];           // 0
    std::uint32_t dataSize;  // 40: 64 after a lookup
    std::uint32_t maxReply;  // 44: largest accepted reply length byte (70 per exchange)
    std::uint32_t minReply;  // 48: smallest accepted reply length byte (6 per exchange)
    std::uint32_t code;      // 52: low byte sent
    std::uint32_t kind;      // 56: low byte sent
    std::uint32_t address;   // 60: sent little-endian
    std::uint32_t length;    // 64: transfer length in bytes
    std::uint32_t reserved;  // 68
    std::uint32_t attempts;  // 72: tries in all
    std::uint32_t timeoutMs; // 76: wait for the first reply byte (serial link)
};
static_assert(sizeof(EmulatorCommand) == 80);
static_assert(offsetof(EmulatorCommand, dataSize) == 40);
static_assert(offsetof(EmulatorCommand, code) == 52);
static_assert(offsetof(EmulatorCommand, address) == 60);
static_assert(offsetof(EmulatorCommand, attempts) == 72);
static_assert(offsetof(EmulatorCommand, timeoutMs) == 76);

// Request kinds.
inline constexpr std::uint8_t kKindRead = 2;
inline constexpr std::uint8_t kKindBusyPoll = 0x08;
inline constexpr std::uint8_t kKindStatusQuery = 0x10;
inline constexpr std::uint8_t kKindDetect = 0x80;

// A row of the constant command table; every row waits 500 ms for a reply.
struct EmulatorCommandRow {
    const char* name;
    std::uint32_t code;
    std::uint32_t kind;
    std::uint32_t attempts;
};
// The table in its fixed order.
std::span<const EmulatorCommandRow> EmulatorCommandTable();
// The row as a descriptor (name, code, kind, attempts, time-out 500; the rest 0).
EmulatorCommand MakeCommand(const EmulatorCommandRow& row);

// Copies the row whose name equals name (ASCII case ignored) into command,
// then sets data size 64, address and length. An unknown name changes only
// those three fields and returns false.
bool LookupEmulatorCommand(std::string_view name, std::uint32_t address, std::uint32_t length,
                           EmulatorCommand& command);

// A code-0 request without a table row (status query, busy poll, detection).
EmulatorCommand MakeControlCommand(std::uint8_t kind, std::uint32_t attempts, std::uint32_t timeoutMs);

} // namespace kiv::driver
