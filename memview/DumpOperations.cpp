/*
 * Turns a selected range of bytes into clipboard text and searches an address space for a byte
 * value, both through a caller-supplied range reader, so memory and file images take the same
 * path. A copy reads the whole selection at once and then lays it out by display row. A search
 * reads runs of bytes, scans each run for a match or an unreadable byte, and wraps at the end of
 * the space. In both, a byte counts as read only when its valid flag is exactly 1. No state is
 * kept between calls.
 */
#include "memview/DumpOperations.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kiv::memview {

// The reader captures the vector by reference, so the image must outlive it. A range that is only
// partly inside the image fails as a whole and leaves both output arrays untouched.
RangeReader ImageReader(const std::vector<std::uint8_t>& image) {
    return [&image](std::int64_t address, std::uint8_t* data, std::uint8_t* valid, std::uint32_t count) {
        if (address < 0 || address + count > static_cast<std::int64_t>(image.size())) return false;
        std::memcpy(data, image.data() + address, count);
        std::memset(valid, 1, count);
        return true;
    };
}

namespace {

bool IsAsciiAlnum(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes per hex group; a width that is neither word nor dword puts a space at each byte.
int GroupOf(int width) {
    switch (width) {
    case kWidthWord:
        return 2;
    case kWidthDword:
        return 4;
    default:
        return 1;
    }
}

} // namespace

CDumpTextBuffer ComposeCopyText(const DumpState& s, std::int64_t low, std::int64_t high,
                                const std::uint8_t* data, const std::uint8_t* valid) {
    CDumpTextBuffer out;
    const std::int64_t perRow = s.bytesPerRow > 0 ? s.bytesPerRow : 16;
    if (high <= low) return out;
    const std::int64_t count = high - low;
    // Columns follow the address, not the start of the selection. With 16 bytes per row, low 0x12
    // and high 0x22 give off 2 and count 16; 18 cells exceed one row, so the first line gets two
    // blank cells and the last two bytes go on a second line.
    const std::int64_t off = low % perRow;
    const bool multiRow = count + off > perRow;
    const int group = GroupOf(s.displayWidth);
    // Bit mode wins over the selection kind; text form is possible only in the other modes.
    enum { kHex, kText, kBit } form = s.mode == kModeBit ? kBit : (s.selKind == kSelectText ? kText : kHex);
    char cell[8];
    for (std::int64_t i = 0; i < count + off; ++i) {
        if (i != 0 && i % perRow == 0) out.Append("\r\n", 2);
        const bool before = i < off;
        // A selection within one row needs no padding, as there is no second line to align with.
        if (before && !multiRow) continue;
        // The loop index i counts cells from the row start, while k indexes data and valid. It is
        // negative for padding cells, so those must not touch the arrays.
        const std::int64_t k = i - off;
        const bool read = !before && valid[k] == 1;
        switch (form) {
        case kHex:
            // Grouping uses i, so word and dword groups stay aligned to the row even when the
            // selection starts inside one.
            if (i % perRow != 0 && i % group == 0) out.Append(" ", 1);
            if (before)
                out.Append("  ", 2);
            else if (read)
                out.Append(cell, std::snprintf(cell, sizeof cell, "%02X", data[k]));
            else
                out.Append("??", 2);
            break;
        case kText:
            if (before)
                out.Append(" ", 1);
            else {
                // Only ASCII letters and digits are copied as they are. Spaces, punctuation and
                // unread bytes all become a dot, which keeps one character per byte.
                const char c = read && IsAsciiAlnum(data[k]) ? static_cast<char>(data[k]) : '.';
                out.Append(&c, 1);
            }
            break;
        case kBit:
            if (before) {
                out.Append("  ", 2);
                break;
            }
            if (i % perRow != 0) out.Append(" ", 1);
            if (read)
                out.Append(cell, std::snprintf(cell, sizeof cell, "%01X", data[k]));
            else
                out.Append("?", 1);
            break;
        }
    }
    return out;
}

std::string SelectionText(const DumpState& s, const RangeReader& read) {
    std::int64_t low = 0, high = 0;
    if (!s.SelectionRange(low, high) || high <= low || !read) return {};
    const std::uint32_t count = static_cast<std::uint32_t>(high - low);
    std::vector<std::uint8_t> data(count, 0), valid(count, 0);
    // After a failed read the flags may be partly set, so they are cleared and the text shows
    // placeholders for the whole selection.
    if (!read(low, data.data(), valid.data(), count)) std::fill(valid.begin(), valid.end(), 0);
    return ComposeCopyText(s, low, high, data.data(), valid.data()).Text();
}

bool SearchValue(const std::string& text, std::uint8_t& value) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // On failure value is left unchanged. "1F" gives 31, "5G" gives 5 and "123" gives 0x12, since
    // anything after the second character is ignored.
    if (text.empty() || digit(text[0]) < 0) return false;
    int v = digit(text[0]);
    if (text.size() > 1 && digit(text[1]) >= 0) v = v * 16 + digit(text[1]);
    value = static_cast<std::uint8_t>(v);
    return true;
}

namespace {

// Index of the first byte of [0, n) that is not `value`.
std::size_t FirstOther(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
    // Compares 256 bytes at a time, then finishes bytewise. The second loop finds the exact
    // position inside a block that differed and handles a tail shorter than 256. The result is n
    // when all bytes equal the value.
    std::uint8_t same[256];
    std::memset(same, value, sizeof same);
    std::size_t i = 0;
    while (i + sizeof same <= n && std::memcmp(p + i, same, sizeof same) == 0)
        i += sizeof same;
    while (i < n && p[i] == value)
        ++i;
    return i;
}

// Index of the first byte of [0, n) that stops a search: one equal to (or,
// with mismatch, different from) the value, or one whose valid flag is not 1.
std::size_t FirstStop(const std::uint8_t* data, const std::uint8_t* valid, std::size_t n, std::uint8_t value,
                      bool mismatch) {
    std::size_t hit = n;
    if (mismatch) {
        hit = FirstOther(data, n, value);
    } else if (const void* at = std::memchr(data, value, n)) {
        hit = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data);
    }
    // Flags are checked up to and including the hit, because an unreadable byte before it must end
    // the search first. With a hit at 5 and an invalid flag at 3 the result is 3, and the caller
    // tells the two cases apart by the flag.
    return std::min(hit, FirstOther(valid, std::min(hit + 1, n), 1));
}

} // namespace

SearchResult SearchByte(const FindSettings& find, std::int64_t start, std::int64_t end,
                        const SearchHooks& hooks) {
    SearchResult result;
    std::uint8_t value = 0;
    if (end < 0 || !hooks.read || !SearchValue(find.text, value)) return result;
    const bool forward = find.direction != 0;
    const bool mismatch = find.mismatch != 0;
    std::int64_t address = start + (forward ? 1 : -1);
    // Wraps the first address: forward from end begins at 0, and backward from 0 begins at end.
    if (address > end) address = 0;
    if (address < 0) address = end;
    if (hooks.clearStop) hooks.clearStop();
    std::uint8_t byte = 0, flag = 0;
    // One byte is probed before the run begins. If it can't be read, the result has started false
    // and the busy hook is never called.
    if (!hooks.read(address, &byte, &flag, 1) || flag != 1) return result;
    result.started = true;
    if (hooks.busy) hooks.busy(true);
    Clock& clock = hooks.clock ? *hooks.clock : Clock::System();
    std::uint64_t lastPump = clock.NowMs();
    const std::int64_t space = end + 1; // each byte is examined at most once, the start byte last
    // A read size of 0 is raised to 1, as an empty run would never advance the search.
    const std::int64_t block = std::max<std::uint32_t>(hooks.readSize, 1);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min(block, space)));
    std::vector<std::uint8_t> valid(data.size());
    for (;;) {
        if (hooks.stopRequested && hooks.stopRequested()) break;
        // A run of bytes from address in the search direction, up to the wrap.
        const std::int64_t room = forward ? end - address + 1 : address + 1;
        // The run also stops at the bytes still left to examine. With end 0xFF, start 0x10 and
        // 256-byte reads, a forward search takes 239 bytes from 0x11, wraps, and then takes the 17
        // bytes from 0 to 0x10.
        const std::size_t n = static_cast<std::size_t>(std::min({block, room, space - result.examined}));
        const std::int64_t low = forward ? address : address - static_cast<std::int64_t>(n) + 1;
        if (!hooks.read(low, data.data(), valid.data(), static_cast<std::uint32_t>(n))) {
            // Failed as a whole: byte by byte, so the search ends where the reads do.
            std::fill_n(valid.begin(), n, 0);
            // Retries in the search direction and stops at the first failure. The bytes beyond it
            // keep flag 0, so the scan below ends there.
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = forward ? k : n - 1 - k;
                if (!hooks.read(low + static_cast<std::int64_t>(i), &data[i], &valid[i], 1)) {
                    valid[i] = 0;
                    break;
                }
            }
        }
        // Puts the bytes in search order, so that index k is k steps from address in both
        // directions and one scan serves both.
        if (!forward) {
            std::reverse(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
            std::reverse(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
        }
        const std::size_t k = FirstStop(data.data(), valid.data(), n, value, mismatch);
        result.examined += static_cast<std::int64_t>(k);
        // A stop inside the run ends the search, as a match or as an unreadable byte; the latter
        // leaves found false.
        if (k < n) {
            if (valid[k] == 1) {
                result.found = true;
                result.address =
                    forward ? address + static_cast<std::int64_t>(k) : address - static_cast<std::int64_t>(k);
            }
            break;
        }
        address = forward ? address + static_cast<std::int64_t>(n) : address - static_cast<std::int64_t>(n);
        if (address > end) address = 0;
        if (address < 0) address = end;
        if (result.examined >= space) break;
        if (!hooks.pump) continue;
        const std::uint64_t now = clock.NowMs();
        if (now - lastPump >= hooks.pumpIntervalMs) {
            lastPump = now;
            hooks.pump();
        }
    }
    // Every exit from the loop is a break, so the busy hook gets its false after a match, a stop
    // request or a full pass.
    if (hooks.busy) hooks.busy(false);
    return result;
}

} // namespace kiv::memview
