#include "memview/DumpOperations.h"

#include "platform/core/Clock.h"

#include <cstdio>
#include <cstring>

namespace kiv::memview {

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
    const std::int64_t off = low % perRow;
    const bool multiRow = count + off > perRow;
    const int group = GroupOf(s.displayWidth);
    enum { kHex, kText, kBit } form = s.mode == kModeBit ? kBit : (s.selKind == kSelectText ? kText : kHex);
    char cell[8];
    for (std::int64_t i = 0; i < count + off; ++i) {
        if (i != 0 && i % perRow == 0) out.Append("\r\n", 2);
        const bool before = i < off;
        if (before && !multiRow) continue;
        const std::int64_t k = i - off;
        const bool read = !before && valid[k] == 1;
        switch (form) {
        case kHex:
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
    if (text.empty() || digit(text[0]) < 0) return false;
    int v = digit(text[0]);
    if (text.size() > 1 && digit(text[1]) >= 0) v = v * 16 + digit(text[1]);
    value = static_cast<std::uint8_t>(v);
    return true;
}

SearchResult SearchByte(const FindSettings& find, std::int64_t start, std::int64_t end,
                        const SearchHooks& hooks) {
    SearchResult result;
    std::uint8_t value = 0;
    if (end < 0 || !hooks.read || !SearchValue(find.text, value)) return result;
    const bool forward = find.direction != 0;
    auto step = [&](std::int64_t a) {
        a += forward ? 1 : -1;
        if (a > end) return std::int64_t{0};
        if (a < 0) return end;
        return a;
    };
    std::int64_t address = step(start);
    if (hooks.clearStop) hooks.clearStop();
    auto readByte = [&](std::int64_t a, std::uint8_t& byte) {
        std::uint8_t valid = 0;
        return hooks.read(a, &byte, &valid, 1) && valid == 1;
    };
    std::uint8_t byte = 0;
    if (!readByte(address, byte)) return result;
    result.started = true;
    if (hooks.busy) hooks.busy(true);
    Clock& clock = hooks.clock ? *hooks.clock : Clock::System();
    std::uint64_t lastPump = clock.NowMs();
    for (;;) {
        if (hooks.stopRequested && hooks.stopRequested()) break;
        if (!readByte(address, byte)) break;
        if ((byte == value) != (find.mismatch != 0)) {
            result.found = true;
            result.address = address;
            break;
        }
        ++result.examined;
        address = step(address);
        if (result.examined > end) break;
        // The clock is looked at every few bytes: reading it costs more than a byte.
        if (!hooks.pump || (result.examined & 63) != 0) continue;
        const std::uint64_t now = clock.NowMs();
        if (now - lastPump >= hooks.pumpIntervalMs) {
            lastPump = now;
            hooks.pump();
        }
    }
    if (hooks.busy) hooks.busy(false);
    return result;
}

} // namespace kiv::memview
