#pragma once
// The emulator stand-in's target as the brain of a scripted serial port.
#include "driver/tests/ScriptedPeer.h"
#include "emulator/EmulatorTarget.h"

namespace kiv::driver::test {

struct EmuPeer {
    kiv::emu::EmulatorTarget target;
    bool finishRuns = true; // run a started target to its stop before the next request
    // Raw status byte that replaces the emulator's in every reply (-1: none).
    int forcedStatus = -1;

    Bytes Answer(const Request& r) {
        kiv::emu::Request q;
        q.code = r.code();
        q.kind = r.kind();
        q.address = r.address();
        q.payload = r.payload();
        q.checksum = r.checksum();
        Bytes reply = target.handle(q);
        for (int i = 0; finishRuns && i < 1000 && target.service(1u << 20); ++i) {
        }
        if (forcedStatus >= 0 && reply.size() >= 8) {
            reply[2] = static_cast<std::uint8_t>(forcedStatus);
            unsigned sum = 0;
            for (std::size_t i = 0; i + 1 < reply.size(); ++i)
                sum += reply[i];
            reply.back() = static_cast<std::uint8_t>(-sum);
        }
        return reply;
    }
};

} // namespace kiv::driver::test
