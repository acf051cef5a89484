/*
 * Prints timing lines when the environment asks for them and counts finished refreshes in an
 * atomic, whether printing is on or not.
 */
#include "shell/ShellTiming.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiv::shell {

namespace {
// Set during static initialisation; a steady clock keeps the times from jumping when the system
// time changes.
const auto kStart = std::chrono::steady_clock::now();
std::atomic<std::uint64_t> refreshes{0};
} // namespace

bool TimingEnabled() {
    // The environment is read once, at the first call; later changes have no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("KIVORA_TIMING");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

void TimingLine(const char* what) {
    if (!TimingEnabled()) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
    std::printf("kivora-timing: %s %.3f\n", what, ms);
    std::fflush(stdout);
}

std::uint64_t RefreshesDone() {
    return refreshes.load();
}

void NoteRefreshDone() {
    refreshes.fetch_add(1);
    TimingLine("refresh");
}

} // namespace kiv::shell
