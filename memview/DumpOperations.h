#pragma once
// The memory control's operations over more than one byte: the clipboard
// text of a selection and the byte search. Plain C++ over the control's
// state and a range reader, so they run without a window.
#include "memview/DumpState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {
class Clock;
}

namespace kiv::memview {

// A growing text of bytes; reading past its used size is refused.
class CDumpTextBuffer {
  public:
    static constexpr std::size_t kInitialCapacity = 1024;
    CDumpTextBuffer() { bytes_.reserve(kInitialCapacity); }
    void Append(const char* text, std::size_t size) { bytes_.append(text, size); }
    void Append(const std::string& text) { bytes_ += text; }
    std::size_t Size() const { return bytes_.size(); }
    // Throws std::out_of_range past the used size.
    char operator[](std::size_t index) const { return bytes_.at(index); }
    const std::string& Text() const { return bytes_; }

  private:
    std::string bytes_;
};

// Reads count bytes at an address with their valid flags (1: read); false
// when the read failed as a whole.
using RangeReader =
    std::function<bool(std::int64_t address, std::uint8_t* data, std::uint8_t* valid, std::uint32_t count)>;

// A reader over a binary file's image: every byte inside it is valid.
RangeReader ImageReader(const std::vector<std::uint8_t>& image);

// The clipboard text of the selection [low, high) in the form its mode and
// selection kind ask for (hex, text or bit); data/valid hold its bytes.
CDumpTextBuffer ComposeCopyText(const DumpState& s, std::int64_t low, std::int64_t high,
                                const std::uint8_t* data, const std::uint8_t* valid);
// Reads the selection and composes its text; empty without a selection.
std::string SelectionText(const DumpState& s, const RangeReader& read);

struct FindSettings {
    std::string text;
    int direction = 1; // 1 towards higher addresses, 0 towards lower
    int mismatch = 0;  // 1: find a byte different from the value
};

// The value a search text stands for: up to two leading hexadecimal digits;
// false when the text does not begin with one.
bool SearchValue(const std::string& text, std::uint8_t& value);

// Read sizes of a search: a target's memory over its link, a file's image.
constexpr std::uint32_t kDeviceSearchRead = 256;
constexpr std::uint32_t kImageSearchRead = 64 * 1024;

struct SearchHooks {
    RangeReader read;
    // The stop request; cleared when a search starts, polled between bytes.
    std::function<bool()> stopRequested;
    std::function<void()> clearStop;
    // Keeps the interface alive; called at most once per pumpIntervalMs.
    std::function<void()> pump;
    // Busy animation: true at the start of a run, false at its end.
    std::function<void(bool)> busy;
    Clock* clock = nullptr; // the system clock when null
    std::uint32_t pumpIntervalMs = 20;
    // Bytes asked of read at once; the stop request and the clock are looked
    // at between reads.
    std::uint32_t readSize = kDeviceSearchRead;
};

struct SearchResult {
    bool found = false;
    std::int64_t address = -1;
    std::int64_t examined = 0; // bytes examined without a match
    bool started = false;      // the busy animation ran
};

// Searches from the byte after (or before) start, wrapping over the space
// [0, end], for a byte equal to (or, with mismatch, different from) the value.
SearchResult SearchByte(const FindSettings& find, std::int64_t start, std::int64_t end,
                        const SearchHooks& hooks);

} // namespace kiv::memview
