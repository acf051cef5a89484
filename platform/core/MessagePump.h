#pragma once
// Keeping the window alive during a long operation on the user-interface thread.
#include <atomic>

namespace kiv {

// Dispatches the events waiting for the user-interface thread except user
// input (timers, posted messages, painting) and looks for Esc. When Esc was
// pressed since the last call, stores 1 in *stopRequest (when given) and
// returns true. Other keyboard and mouse input that arrives meanwhile is
// dropped, so nothing the user clicked on the busy window fires after the
// operation; a modal window opened from within the operation gets its input
// normally. Without a message loop (see MessageBus.h) it returns false.
bool PumpWaitingMessages(std::atomic<int>* stopRequest = nullptr);

} // namespace kiv
