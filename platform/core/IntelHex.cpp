/*
 * Writes byte ranges as Intel HEX text and reads such text back into checked records. All writing
 * ends in AppendRecord, which formats one line and its checksum; the slicing into 16-byte records
 * and the end record are layered on top. Reading goes line by line through checks in a fixed
 * order: shape, digits, length byte, checksum, then record type and address. A bad line returns at
 * once, while an end record or an unsupported one leaves the loop; either way the records gathered
 * so far are returned.
 */
#include "platform/core/IntelHex.h"

namespace kiv {

namespace {

// Uses the low eight bits of v, so a whole 16-bit address may be passed to write its low byte.
void AppendByte(std::string& out, unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[(v >> 4) & 15];
    out += kDigits[v & 15];
}

int FromHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendRecord(std::string& out, std::uint16_t address, std::uint8_t type, const std::uint8_t* data,
                  std::size_t count) {
    unsigned sum = unsigned(count) + (address >> 8) + (address & 0xFF) + type;
    out += ':';
    AppendByte(out, unsigned(count));
    AppendByte(out, address >> 8);
    AppendByte(out, address);
    AppendByte(out, type);
    for (std::size_t i = 0; i < count; ++i) {
        AppendByte(out, data[i]);
        sum += data[i];
    }
    // The checksum brings the sum of all bytes to 0 modulo 256. Data 12 34 at 0x0100 sum to
    // 02+01+00+00+12+34 = 0x49, so B7 follows and the line is :020100001234B7.
    AppendByte(out, -sum & 0xFF);
    out += "\r\n";
}

} // namespace

std::string IntelHexRecord(std::uint16_t address, std::uint8_t type, const std::uint8_t* data,
                           std::size_t count) {
    std::string line;
    // Two digits per data byte, plus 13: colon, count 2, address 4, type 2, checksum 2, CR LF 2.
    line.reserve(2 * count + 13);
    AppendRecord(line, address, type, data, count);
    return line;
}

void AppendIntelHexData(std::string& out, std::uint32_t address, const std::uint8_t* data,
                        std::size_t length) {
    // A full record takes 2 * 16 + 13 = 45 characters; 20 bytes round up to two records, so 90 are
    // reserved.
    out.reserve(out.size() + (length + 15) / 16 * 45);
    for (std::size_t done = 0; done < length; done += 16) {
        const std::size_t n = length - done < 16 ? length - done : 16;
        AppendRecord(out, std::uint16_t(address + done), 0, data + done, n);
    }
}

std::string IntelHexText(const std::uint8_t* data, std::uint32_t start, std::uint32_t length) {
    std::string out;
    AppendIntelHexData(out, start, data, length);
    out += kIntelHexEnd;
    return out;
}

HexFile ParseIntelHex(std::string_view text, std::uint32_t highest) {
    HexFile file;
    int lineNumber = 0;
    std::uint32_t extended = 0; // base from the last extended-address record
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed; the text then becomes empty and ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty()) continue;

        auto bad = [&](bool beyond) {
            file.badLine = lineNumber;
            file.beyondSpace = beyond;
            return file;
        };
        // ":" LL AAAA TT data CC: at least 11 characters, an odd count in all.
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return bad(false);
        std::vector<std::uint8_t> bytes((line.size() - 1) / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            int hi = FromHex(line[1 + 2 * i]), lo = FromHex(line[2 + 2 * i]);
            if (hi < 0 || lo < 0) return bad(false);
            bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
        }
        // The length byte counts data alone; count, two address bytes, type and checksum make the
        // other 5.
        if (bytes[0] + 5u != bytes.size()) return bad(false);
        unsigned sum = 0;
        for (std::uint8_t b : bytes)
            sum += b;
        if (sum & 0xFF) return bad(false);

        const std::uint8_t type = bytes[3];
        if (type == 1) break;
        if ((type == 2 || type == 4) && bytes[0] == 2) {
            // An extended address (a segment base, or the upper 16 bits of a
            // linear one): tools write one of 0 at the start. It is taken as
            // long as the data after it stays inside 64 KB.
            const std::uint32_t value = std::uint32_t(bytes[4]) << 8 | bytes[5];
            // A type 02 value of 0x0100 gives base 0x1000; 0x1000 gives 0x10000 and stops the
            // parse, as does any non-zero type 04 value.
            extended = type == 2 ? value << 4 : value << 16;
            if (extended > 0xFFFF) {
                file.unsupportedType = true;
                break;
            }
            continue;
        }
        // A start address (03 segment, 05 linear) names where a program begins,
        // not data: tools write one before the end record when asked to.
        if ((type == 3 || type == 5) && bytes[0] == 4) continue;
        if (type != 0) {
            file.unsupportedType = true;
            break;
        }
        HexRecord r;
        r.address = extended + (std::uint32_t(bytes[1]) << 8 | bytes[2]);
        r.data.assign(bytes.begin() + 4, bytes.end() - 1);
        // The address of the last byte is tested, so 16 bytes at 0xFFF0 still fit. Without the
        // empty test, the -1 would wrap for an empty record at address 0. This test precedes the
        // one against highest, so data past 64 KB count as unsupported, not as a bad line.
        if (!r.data.empty() && r.address + r.data.size() - 1 > 0xFFFF) {
            file.unsupportedType = true;
            break;
        }
        if (!r.data.empty() && r.address + r.data.size() - 1 > highest) return bad(true);
        file.records.push_back(std::move(r));
    }
    return file;
}

} // namespace kiv
