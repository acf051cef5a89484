#pragma once
// Entry points that C callers reach (plug-in exports, the stand-ins' exported
// functions) must never let an exception out: one crossing into a C caller
// ends the program. Each such entry point runs its body through GuardedCall,
// which turns any exception into the entry point's failure value and a line
// on standard error naming the entry point. Header-only, so that every
// plug-in can use it whatever it links.
#include <cstdio>
#include <exception>
#include <type_traits>
#include <utility>

namespace kiv {

inline void ReportEscapedException(const char* entry, const char* what) noexcept {
    std::fprintf(stderr, "%s: %s\n", entry ? entry : "entry point", what ? what : "unknown exception");
}

// Runs body and gives its result, or failed when body throws.
template <class R, class F> R GuardedCall(const char* entry, R failed, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        ReportEscapedException(entry, e.what());
    } catch (...) {
        ReportEscapedException(entry, nullptr);
    }
    return failed;
}

// The same for an entry point without a result.
template <class F> void GuardedCall(const char* entry, F&& body) noexcept {
    static_assert(std::is_void_v<decltype(std::forward<F>(body)())>);
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        ReportEscapedException(entry, e.what());
    } catch (...) {
        ReportEscapedException(entry, nullptr);
    }
}

} // namespace kiv
