#pragma once
// Keeping the window alive during a long operation on the UI thread.
#include <atomic>

namespace kiv::ui {

// Dispatches the events waiting for the UI thread except user input (timers,
// posted messages, painting) and looks for Esc. When Esc was pressed since the
// last call, stores 1 in *stopRequest (when given) and returns true.
// Other keyboard and mouse input that arrives meanwhile is dropped, so
// nothing the user clicked on the busy window fires after the operation;
// a modal window opened from within the operation gets its input normally.
bool PumpWaitingMessages(std::atomic<int>* stopRequest = nullptr);

} // namespace kiv::ui
