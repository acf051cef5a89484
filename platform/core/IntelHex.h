#pragma once
// Intel HEX, the image format of every HEX file the system writes or reads:
// data records of at most 16 bytes with 16-bit addresses, upper-case digits,
// each line ended by CR LF, and ":00000001FF" at the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// One record line with its checksum and CR LF.
std::string IntelHexRecord(std::uint16_t address, std::uint8_t type, const std::uint8_t* data,
                           std::size_t count);
// The end record.
inline constexpr std::string_view kIntelHexEnd = ":00000001FF\r\n";

// Data records of 16 bytes (the last one shorter) for length bytes from
// address on, appended to out; addresses wrap at 64 KB.
void AppendIntelHexData(std::string& out, std::uint32_t address, const std::uint8_t* data,
                        std::size_t length);

// A whole file: the data records of length bytes that start at address start,
// then the end record.
std::string IntelHexText(const std::uint8_t* data, std::uint32_t start, std::uint32_t length);

// One data record of a HEX file that passed every check.
struct HexRecord {
    std::uint32_t address;
    std::vector<std::uint8_t> data;
};
struct HexFile {
    std::vector<HexRecord> records; // in file order, up to the end record
    bool unsupportedType = false;   // stopped at a record of another type, or past 64 KB
    int badLine = 0;                // 1-based line of the first bad record, 0 when none
    bool beyondSpace = false;       // badLine is a record outside the space
};
// Parses text up to its end record. A line that is not a record, whose length
// byte disagrees with the line, whose checksum is wrong, or whose data run
// past highest sets badLine; empty lines are passed over. An extended-address
// record (type 02 or 04) moves the addresses after it; a base that takes them
// past 64 KB stops the parse as another type does. A start-address record
// (type 03 or 05) is passed over.
HexFile ParseIntelHex(std::string_view text, std::uint32_t highest);

} // namespace kiv
