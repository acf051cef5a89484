#pragma once
// The parts of the host's block the driver works in, and the fixed-size text
// fields it fills there.
#include "driver/WorkBuffer.h"
#include "platform/core/Gbk.h"
#include "plugin-common/GlobalAccess.h"

#include <cstddef>
#include <string_view>

namespace kiv::driver {

inline _SystemState& State(GLOBALDATA* p) {
    return *kiv::plugin::GetSystemState(p);
}

inline DriverWorkBuffer& Work(GLOBALDATA* p) {
    return *reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
}

// Whether the block holds what State() and Work() reach.
inline bool Ready(GLOBALDATA* p) {
    return kiv::plugin::GetSystemState(p) && kiv::plugin::GetDriverBuffer(p);
}

// text in a zero-filled field, cut on a character boundary to leave room for
// the terminating zero.
template <std::size_t N> void SetText(char (&field)[N], std::string_view text) {
    kiv::GbkCopyToField(field, text);
}

} // namespace kiv::driver
