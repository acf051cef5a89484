#include "driver/EmulatorCommand.h"

#include "platform/core/Gbk.h"

#include <cstring>

namespace kiv::driver {

EmulatorCommand MakeCommand(const EmulatorCommandRow& row) {
    EmulatorCommand c{};
    kiv::GbkCopyToField(c.name, row.name);
    c.code = row.code;
    c.kind = row.kind;
    c.attempts = row.attempts;
    c.timeoutMs = 500;
    return c;
}

bool LookupEmulatorCommand(std::string_view name, std::uint32_t address, std::uint32_t length,
                           EmulatorCommand& command) {
    bool found = false;
    for (const EmulatorCommandRow& row : kEmulatorCommands) {
        if (kiv::GbkEqualNoCase(row.name, name)) {
            command = MakeCommand(row);
            found = true;
            break;
        }
    }
    command.dataSize = 64;
    command.address = address;
    command.length = length;
    return found;
}

EmulatorCommand MakeControlCommand(std::uint8_t kind, std::uint32_t attempts, std::uint32_t timeoutMs) {
    EmulatorCommand c{};
    c.kind = kind;
    c.attempts = attempts;
    c.timeoutMs = timeoutMs;
    c.dataSize = 64;
    return c;
}

} // namespace kiv::driver
