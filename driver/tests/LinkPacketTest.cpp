/*
 * Pins down the command table and the packet format without a port or an emulator. The table tests
 * look up rows by name and check rules across the whole table; the packet test builds a request,
 * then checks replies that echo its checksum.
 */
#include "driver/EmulatorCommand.h"
#include "driver/LinkPacket.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace kiv::driver;

TEST(CommandTable, LookupCopiesTheRowAndSetsTheTransfer) {
    EmulatorCommand c{};
    // The run-time lookup ignores case and returns the table's spelling. The length stays 130
    // although one packet carries 64 bytes, so it describes the whole transfer.
    ASSERT_TRUE(LookupEmulatorCommand("read_code", 0x1000, 130, c));
    EXPECT_STREQ(c.name, "Read_Code");
    EXPECT_EQ(c.code, 0x23u);
    EXPECT_EQ(c.kind, 2u);
    EXPECT_EQ(c.attempts, 3u);
    EXPECT_EQ(c.timeoutMs, 500u);
    EXPECT_EQ(c.dataSize, 64u);
    EXPECT_EQ(c.address, 0x1000u);
    EXPECT_EQ(c.length, 130u);

    ASSERT_TRUE(LookupEmulatorCommand("CommDetect", 0, 0, c));
    EXPECT_EQ(c.kind, 0x80u);
    EXPECT_EQ(c.attempts, 1u);

    // An unknown name changes only the three transfer fields.
    EmulatorCommand before = c;
    // After a failed lookup the struct still holds CommDetect's code, so callers must test the
    // result before sending.
    EXPECT_FALSE(LookupEmulatorCommand("Read_Everything", 7, 8, c));
    EXPECT_EQ(c.code, before.code);
    EXPECT_EQ(c.address, 7u);
    EXPECT_EQ(c.length, 8u);
}

// The check that makes a misspelt request fail to compile (the test
// driver_misspelt_request_fails_to_compile shows the failure itself).
static_assert(IsEmulatorCommandName("Cmd_Run") && IsEmulatorCommandName("CommDetect"));
// Unlike the lookup, the compile-time check is case-sensitive.
static_assert(!IsEmulatorCommandName("Cmd_Rnu") && !IsEmulatorCommandName("cmd_run") &&
              !IsEmulatorCommandName(""));

TEST(CommandTable, RowsAreConsistent) {
    std::set<std::string> names;
    int oneAttempt = 0;
    for (const EmulatorCommandRow& row : kEmulatorCommands) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        std::string n = row.name;
        if (row.code >= 0x20) {
            // Kind 2 marks the requests that bring data back. Codes below 0x20 are exempt, as
            // CommDetect has kind 0x80.
            EXPECT_EQ(row.kind,
                      n.rfind("Read_", 0) == 0 || n == "EmulFunction" || n == "HardWareCfg" ? 2u : 0u)
                << n;
        }
        if (row.attempts == 1) ++oneAttempt;
    }
    EXPECT_EQ(names.size(), 63u);
    // Repeating a step or run after a lost reply could execute it twice, so these get one attempt.
    EXPECT_EQ(oneAttempt, 6) << "Cmd_Run, Cmd_Trace, Cmd_Step, Cmd_Rtn, Cmd_Here, CommDetect";
}

TEST(Packets, GoldenRequestAndReplyChecks) {
    EmulatorCommand run{};
    LookupEmulatorCommand("Cmd_Run", 0, 2, run);
    const std::uint8_t payload[] = {0x00, 0x01};
    std::uint8_t buf[kPacketBufferSize];
    ASSERT_EQ(BuildRequest(buf, run, payload, 2), 10u);
    // Length 8 is six header bytes plus two of payload, leaving out itself and the checksum. The
    // sum 08+40+01 is 49, and B7 brings it to 100 (hex).
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 10),
              (std::vector<std::uint8_t>{0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xB7}));

    // The sync bytes add up to 0x100 and leave the checksum alone.
    EXPECT_EQ((kSerialSync[0] + kSerialSync[1] + kSerialSync[2] + kSerialSync[3]) & 0xFF, 0);

    // Reply: length 7, echo B7, stopped, one data byte.
    std::uint8_t reply[] = {7, 0xB7, 0x02, 0, 0, 0, 0, 0x55, 0};
    reply[8] = PacketChecksum(reply, 8);
    EXPECT_EQ(CheckReply(reply, 0xB7), ReplyFault::None);
    // An echo that differs is refused even though the sum is right.
    std::uint8_t wrongEcho[] = {7, 0xB6, 0x03, 0, 0, 0, 0, 0x55, 0};
    // Echo one lower and status one higher give the same sum as the good reply, so only the echo
    // check can refuse it.
    wrongEcho[8] = PacketChecksum(wrongEcho, 8);
    EXPECT_EQ(CheckReply(wrongEcho, 0xB7), ReplyFault::BadEcho);
    reply[7] ^= 0x10;
    EXPECT_EQ(CheckReply(reply, 0xB7), ReplyFault::BadSum);

    EmulatorCommand c{};
    c.minReply = kMinReplyLength;
    c.maxReply = kMaxReplyLength;
    // The limits are six header bytes with no data and with 64 data bytes.
    EXPECT_FALSE(ReplyLengthAccepted(5, c));
    EXPECT_TRUE(ReplyLengthAccepted(6, c));
    EXPECT_TRUE(ReplyLengthAccepted(70, c));
    EXPECT_FALSE(ReplyLengthAccepted(71, c));
}
