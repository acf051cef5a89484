#include "platform/core/IntelHex.h"

#include "platform/testing/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace kiv;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

TEST(IntelHex, RecordLineChecksumAndEndRecord) {
    const std::uint8_t data[] = {0x74, 0x12};
    EXPECT_EQ(IntelHexRecord(0x0100, 0, data, 2), ":02010000741277\r\n");
    EXPECT_EQ(IntelHexRecord(0, 1, nullptr, 0), kIntelHexEnd);
    EXPECT_EQ(kIntelHexEnd, ":00000001FF\r\n");
}

// srec_cat writes the same bytes for the same image, line for line.
TEST(IntelHex, ByteForByteWhatSrecCatWrites) {
    TempDir dir;
    const struct {
        std::uint32_t start, length;
    } cases[] = {{0, 16}, {0x1FFF, 17}, {0x7F13, 1000}, {0xFF00, 256}, {0x0100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::string bytes(c.length, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 37 + c.start);
        WriteFile(dir / "in.bin", bytes);
        char command[256];
        std::snprintf(command, sizeof command,
                      "srec_cat in.bin -binary -offset 0x%X -o out.hex -intel -obs=16 -address-length=2 "
                      "-line-termination=crlf",
                      unsigned(c.start));
        ASSERT_EQ(std::system(("cd " + dir.path() + " && " + command).c_str()), 0);
        EXPECT_EQ(IntelHexText(reinterpret_cast<const std::uint8_t*>(bytes.data()), c.start, c.length),
                  ReadFile(dir / "out.hex"));
    }
}

TEST(IntelHex, RecordsOfSixteenBytesInCapitalsWithCrLf) {
    std::vector<std::uint8_t> bytes(17);
    std::iota(bytes.begin(), bytes.end(), 0xA0);
    EXPECT_EQ(IntelHexText(bytes.data(), 0x00, 16),
              ":10000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF78\r\n:00000001FF\r\n");
    EXPECT_EQ(IntelHexText(bytes.data(), 0x1FFF, 17),
              ":101FFF00A0A1A2A3A4A5A6A7A8A9AAABACADAEAF5A\r\n:01200F00B020\r\n:00000001FF\r\n");
    EXPECT_EQ(IntelHexText(bytes.data(), 0, 0), ":00000001FF\r\n");
}

TEST(IntelHex, DamagedFilesAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        std::uint32_t highest;
        int badLine;
        bool beyond;
    };
    const Case cases[] = {
        {":0300300002337A1E\r\n:00000001FF\r\n", 0xFFFF, 0, false},          // good
        {":0300300002337A1F\r\n", 0xFFFF, 1, false},                         // checksum
        {":0400300002337A1D\r\n", 0xFFFF, 1, false},                         // length byte says 4, line has 3
        {":03003000023G7A1E\r\n", 0xFFFF, 1, false},                         // not hexadecimal
        {"\r\n0300300002337A1E\r\n", 0xFFFF, 2, false},                      // no colon (after a blank line)
        {":0300300002337A1\r\n", 0xFFFF, 1, false},                          // odd length
        {":00000001\r\n", 0xFFFF, 1, false},                                 // too short
        {":0300FE00010203F9\r\n", 0xFF, 1, true},                            // runs past the space
        {":0300FD00010203FA\r\n:00000001FF\r\ngarbage\r\n", 0xFF, 0, false}, // after the end record
    };
    for (const Case& c : cases) {
        HexFile f = ParseIntelHex(c.text, c.highest);
        EXPECT_EQ(f.badLine, c.badLine) << c.text;
        EXPECT_EQ(f.beyondSpace, c.beyond) << c.text;
    }
    HexFile f = ParseIntelHex(":0300300002337A1E\n:020000040001F9\n:0300300002337A1E\n", 0xFFFF);
    EXPECT_TRUE(f.unsupportedType);
    EXPECT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].address, 0x30u);
    EXPECT_EQ(f.records[0].data, (std::vector<std::uint8_t>{0x02, 0x33, 0x7A}));
}

namespace {

// One record with its checksum: ":" length, address, type, data.
std::string HexRecordLine(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                       static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    char hex[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + "\r\n";
}

} // namespace

// Extended-address records (02 segment, 04 linear) are taken while the data
// stays inside 64 KB; a base past it stops the parse as before.
TEST(IntelHex, ExtendedAddressInside64KIsTaken) {
    struct Case {
        std::uint8_t type;
        std::uint16_t value;
        std::uint16_t address; // of the data record after it
        bool unsupported;
        std::uint32_t loadedAt; // when taken
    };
    const Case cases[] = {
        {4, 0x0000, 0x0100, false, 0x0100}, {2, 0x0000, 0x0100, false, 0x0100},
        {2, 0x0100, 0x0020, false, 0x1020}, {2, 0x0FFF, 0x000C, false, 0xFFFC},
        {2, 0x0FFF, 0x000E, true, 0}, // the data would end past FFFFH
        {2, 0x1000, 0x0000, true, 0},       {4, 0x0001, 0x0000, true, 0},
        {4, 0xFFFF, 0xFFF0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.value) + " " +
                     std::to_string(c.address));
        std::string text = HexRecordLine(0x10, 0, {0xAA}) +
                           HexRecordLine(0, c.type, {std::uint8_t(c.value >> 8), std::uint8_t(c.value)}) +
                           HexRecordLine(c.address, 0, {1, 2, 3}) + HexRecordLine(0, 1, {});
        HexFile f = ParseIntelHex(text, 0xFFFF);
        EXPECT_EQ(f.badLine, 0);
        EXPECT_EQ(f.unsupportedType, c.unsupported);
        ASSERT_EQ(f.records.size(), c.unsupported ? 1u : 2u);
        EXPECT_EQ(f.records[0].address, 0x10u);
        if (!c.unsupported) {
            EXPECT_EQ(f.records[1].address, c.loadedAt);
            EXPECT_EQ(f.records[1].data, (std::vector<std::uint8_t>{1, 2, 3}));
        }
    }
    // A base that takes data past a smaller space is a bad address, as without one.
    HexFile f = ParseIntelHex(HexRecordLine(0, 2, {0x00, 0x10}) + HexRecordLine(0xF0, 0, {1}), 0xFF);
    EXPECT_EQ(f.badLine, 2);
    EXPECT_TRUE(f.beyondSpace);
    // An extended record of the wrong length is another type.
    f = ParseIntelHex(HexRecordLine(0, 4, {0, 0, 0}) + HexRecordLine(0x10, 0, {1}), 0xFFFF);
    EXPECT_TRUE(f.unsupportedType);
}

// srec_cat -execution-start-address (and other tools) end a HEX file with a
// start-address record; it holds no data, and everything before and after it
// is loaded without the 64 KB message.
TEST(IntelHex, StartAddressRecordsArePassedOver) {
    for (std::uint8_t type : {3, 5}) {
        SCOPED_TRACE(int(type));
        HexFile f =
            ParseIntelHex(HexRecordLine(0x10, 0, {0xAA}) + HexRecordLine(0, type, {0, 0, 0x01, 0x00}) +
                              HexRecordLine(0x20, 0, {0xBB}) + HexRecordLine(0, 1, {}),
                          0xFFFF);
        EXPECT_EQ(f.badLine, 0);
        EXPECT_FALSE(f.unsupportedType);
        ASSERT_EQ(f.records.size(), 2u);
        EXPECT_EQ(f.records[1].address, 0x20u);
        // With a length other than four it is another type, as before.
        f = ParseIntelHex(HexRecordLine(0, type, {0, 0}) + HexRecordLine(0x20, 0, {0xBB}), 0xFFFF);
        EXPECT_TRUE(f.unsupportedType);
    }
    // The file srec_cat writes for a linked program.
    const std::string text = ":0300000002000CEF\r\n:0400000500000000F7\r\n:00000001FF\r\n";
    HexFile f = ParseIntelHex(text, 0xFFFF);
    EXPECT_FALSE(f.unsupportedType);
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].data, (std::vector<std::uint8_t>{0x02, 0x00, 0x0C}));
}
