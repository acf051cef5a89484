#pragma once
// With KIVORA_TIMING=1 in the environment the shell prints one line for each
// moment a person waits for: the main window's first paint and the end of
// every refresh of all windows. The line is "kivora-timing: <what> <ms>",
// the milliseconds counted from the program's start.
#include <cstdint>

namespace kiv::shell {

bool TimingEnabled();
void TimingLine(const char* what);
// Refreshes of all windows finished since the start (counted always).
std::uint64_t RefreshesDone();
void NoteRefreshDone();

} // namespace kiv::shell
