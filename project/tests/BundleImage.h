#pragma once
// A project bundle as the archive reads it, built by hand for the tests: the
// header, then records of (name length, name, 32-bit little-endian size,
// contents).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "project/ProjectArchive.h"

namespace kiv::test {

inline std::string Bundle(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string b(kBundleHeaderSize, 'h');
    for (const auto& [name, data] : records) {
        b += static_cast<char>(name.size());
        b += name;
        const auto n = static_cast<std::uint32_t>(data.size());
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>((n >> (8 * i)) & 0xFF);
        b += data;
    }
    return b;
}

} // namespace kiv::test
