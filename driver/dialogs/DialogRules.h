#pragma once
// The result rules of the driver's address, range and fill dialogs, apart
// from their windows.
#include <algorithm>
#include <cstdint>

namespace kiv::driver {

// Go-to: the largest address is a mask (1FFH in a space up to FFH gives FFH).
inline std::uint32_t GoToAddress(std::uint32_t parsed, std::uint32_t largest) {
    return parsed & largest;
}

// Data range: the address limited to the largest one, the length to what is
// left of the space from there.
inline void LimitDataRange(std::uint32_t parsedAddress, std::uint32_t parsedLength, std::uint32_t largest,
                           std::uint32_t& address, std::uint32_t& length) {
    address = std::min(parsedAddress, largest);
    length = std::min<std::uint64_t>(parsedLength, std::uint64_t(largest) - address + 1);
}

// Two typed addresses as a range: each limited to the largest address, the
// smaller first.
inline void OrderRange(std::uint32_t a, std::uint32_t b, std::uint32_t largest, std::uint32_t& first,
                       std::uint32_t& last) {
    a = std::min(a, largest);
    b = std::min(b, largest);
    first = std::min(a, b);
    last = std::max(a, b);
}

// A fill value cut to the data type: 0 byte, 1 word, 2 double word.
inline std::uint32_t CutFillValue(std::uint32_t value, int type) {
    return type == 0 ? (value & 0xFF) : type == 1 ? (value & 0xFFFF) : value;
}

// The default fill text of a data type for fill choice 0 (zeros) or 1 (ones).
inline const char* DefaultFillText(int type, int choice) {
    static const char* const texts[3][2] = {{"00", "FF"}, {"0000", "FFFF"}, {"00000000", "FFFFFFFF"}};
    return texts[std::clamp(type, 0, 2)][choice == 1 ? 1 : 0];
}

} // namespace kiv::driver
