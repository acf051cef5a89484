// The driver's binary settings value: data bytes followed by one check byte
// that makes all of them add up to 0 modulo 256.
#include "plugin-common/ModuleFunction.h"

#include "platform/core/Registry.h"

#include <cstring>

namespace kiv::plugin {

// last is the index of the last data byte, so 0 stores one byte plus the check byte. For the data
// 01 02 the sum is 3 and the check byte FD; a sum of 0 gives 0x100, which the cast turns into 00.
bool WriteDriveSetting(std::string_view valueName, const std::uint8_t* buffer, int last) {
    if (last < 0 || !buffer) return false;
    std::string bytes(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(last) + 1);
    unsigned sum = 0;
    for (unsigned char b : bytes)
        sum += b;
    bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(0x100 - (sum & 0xFF))));
    kiv::Registry registry;
    return registry.SetBinary(kDriveSettingKey, valueName, bytes);
}

bool ReadDriveSetting(std::string_view valueName, std::uint8_t* buffer, int last) {
    if (last < 0 || !buffer) return false;
    kiv::Registry registry;
    std::optional<std::string> bytes = registry.GetBinary(kDriveSettingKey, valueName);
    // The exact length is checked before copying, so the copy cannot read past the stored value.
    if (!bytes || bytes->size() != static_cast<std::size_t>(last) + 2) return false;
    unsigned sum = 0;
    for (unsigned char b : *bytes)
        sum += b;
    // The sum includes the check byte, which is then left out of the copy.
    if ((sum & 0xFF) != 0) return false;
    std::memcpy(buffer, bytes->data(), static_cast<std::size_t>(last) + 1);
    return true;
}

} // namespace kiv::plugin
