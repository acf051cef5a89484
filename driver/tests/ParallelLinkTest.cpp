/*
 * Runs the emulator link against a simulated parallel-port peer. The fixture attaches the peer at
 * the base address and opens the link there; a test then scripts the peer's state byte and its
 * replies, makes a call and checks the result along with the requests the peer has logged. That
 * log is not cleared between calls, so the counts within a test add up. Time comes from a clock
 * under the test's control.
 */
#include "driver/EmulatorLink.h"
#include "outside/pinwire/SimulatedParallelPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kiv::driver;
using pinwire::SimulatedParallelPeer;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kParallel = 0;
constexpr int kBase = 0x378;

// A clock that moves a little every time it is read, so loops bounded by
// time end without anyone sleeping.
class SteppingClock : public kiv::Clock {
  public:
    // Returns the time after the step. While step is 0, only SleepMs moves the clock.
    std::uint64_t NowMs() override { return now_ += step; }
    void SleepMs(std::uint32_t ms) override { now_ += ms; }
    std::uint64_t step = 0;
    std::uint64_t now_ = 0;
};

// A request is seven header bytes, the payload and a checksum byte, so the loop starts at 7 and
// stops before the last byte. A request of 8 bytes gives an empty payload.
Bytes PayloadOf(const Bytes& request) {
    Bytes payload;
    for (std::size_t i = 7; i + 1 < request.size(); ++i)
        payload.push_back(request[i]);
    return payload;
}

// The reply is built from the request's last byte, its checksum, so the request must not be empty.
Bytes Answer(const Bytes& request, std::uint8_t status, const Bytes& data = {}) {
    return SimulatedParallelPeer::MakeReply(request.back(), status, data);
}

struct ParallelLink : ::testing::Test {
    SteppingClock clock;
    SimulatedParallelPeer peer;
    std::unique_ptr<EmulatorLink> link;
    std::vector<std::uint8_t> work = std::vector<std::uint8_t>(8192, 0);

    void SetUp() override {
        pinwire::PinwireAttachPeer(kBase, &peer);
        LinkOptions options;
        options.clock = &clock;
        link = std::make_unique<EmulatorLink>(options);
        ASSERT_TRUE(link->OpenLink(kParallel, 2, "", kBase));
    }
    // The peer is a fixture member, so the port lets go of it here, after the link is closed and
    // before the peer is destroyed.
    void TearDown() override {
        link->CloseLink(kParallel);
        pinwire::PinwireAttachPeer(kBase, nullptr);
    }
};

} // namespace

// A state byte is accepted if its two nibbles add up to 15. E1 then gives status 2, D2 gives 1 and
// the other two good pairs 0x20, while 77 adds up to 14 and is refused.
TEST_F(ParallelLink, StateBytesWithoutAPacket) {
    struct Case {
        std::uint8_t byte;
        bool ok;
        std::uint8_t status;
    };
    const Case cases[] = {{0xE1, true, 2},    {0xD2, true, 1},  {0x0F, true, 0x20},
                          {0x5A, true, 0x20}, {0x77, false, 0}, {0x00, false, 0}};
    for (const Case& c : cases) {
        peer.SetStateByte(c.byte);
        // Differs from the expected values, so a status that the query left unset shows up.
        std::uint8_t status = 0xEE;
        EXPECT_EQ(link->QueryLinkStatus(kParallel, status), c.ok) << int(c.byte);
        if (c.ok) {
            EXPECT_EQ(status, c.status) << int(c.byte);
        }
        EXPECT_TRUE(peer.requests().empty()) << int(c.byte);
    }
}

TEST_F(ParallelLink, PacketStatusQuery) {
    // A5 adds up to 15 too, but it makes the link ask with a packet.
    peer.SetStateByte(0xA5);
    peer.SetHandler([](const Bytes& req) { return Answer(req, 0x03); });
    std::uint8_t status = 0;
    EXPECT_TRUE(link->QueryLinkStatus(kParallel, status));
    EXPECT_EQ(status, 0x03);
    ASSERT_EQ(peer.requests().size(), 1u);
    // The first byte is the request's size less two, here 8 - 2. The last brings the sum to zero
    // modulo 256: in hex, 06 + 10 + EA = 100.
    EXPECT_EQ(peer.requests()[0], (Bytes{6, 0, 0x10, 0, 0, 0, 0, 0xEA}));

    // No answer to any of the four packets: the query fails.
    peer.SetHandler({});
    EXPECT_FALSE(link->QueryLinkStatus(kParallel, status));
    EXPECT_EQ(peer.requests().size(), 5u);
}

TEST_F(ParallelLink, RequestsGoWithoutSyncBytes) {
    peer.SetHandler([](const Bytes& req) { return Answer(req, 0x01, PayloadOf(req)); });
    EmulatorCommand run{};
    LookupEmulatorCommand("Cmd_Run", 0, 2, run);
    work[0] = 0x00;
    work[1] = 0x01;
    EXPECT_EQ(link->ExchangeWrite(0, 0, kParallel, run, work.data()), 1);
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0], (Bytes{0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xB7}));

    // A 130-byte read arrives whole over the nibble handshake.
    peer.SetHandler([](const Bytes& req) {
        // Byte 7 of a read request is the size wanted from that packet and byte 3 the low byte of
        // its address. The 130 bytes are read as 64 + 64 + 2, which with the run command makes
        // four requests.
        Bytes data(req[7]);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(req[3] + i * 3);
        return Answer(req, 0x02, data);
    });
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_Code", 0x1000, 130, read);
    EXPECT_EQ(link->ExchangeRead(0, 0, kParallel, read, work.data()), 2);
    EXPECT_EQ(peer.requests().size(), 4u);
    EXPECT_EQ(work[3], 9);
    EXPECT_EQ(work[64], 0x40);
    // Index 129 is the second byte of the third packet, whose low address byte is 0x80.
    EXPECT_EQ(work[129], static_cast<std::uint8_t>(0x80 + 3));
}

// The bad bytes add up to 14, 16, 30 and 0. The handler is ready to answer, so it is the identity
// check that stops the command, and the same link works again once the byte is right.
TEST_F(ParallelLink, IdentityNibblesMustAddUpTo15) {
    peer.SetHandler([](const Bytes& req) { return Answer(req, 0x02); });
    EmulatorCommand moni{};
    LookupEmulatorCommand("Cmd_Moni", 0, 0, moni);
    for (std::uint8_t bad : {0x59, 0x97, 0xFF, 0x00}) {
        peer.SetStateByte(bad);
        EXPECT_EQ(link->ExchangeWrite(0, 0, kParallel, moni, work.data()), kLinkFailed) << int(bad);
    }
    EXPECT_TRUE(peer.requests().empty()) << "no request follows a bad identity byte";
    peer.SetStateByte(0xE1);
    EXPECT_EQ(link->ExchangeWrite(0, 0, kParallel, moni, work.data()), 2);
}

TEST_F(ParallelLink, DamagedAndSilentPeersFailWithinBounds) {
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_PC", 0, 2, read);
    peer.SetHandler([](const Bytes& req) {
        Bytes r = Answer(req, 0x02, {1, 2});
        // One flipped bit spoils the reply; the read is sent three times in all before it fails.
        r[8] ^= 0x40;
        return r;
    });
    EXPECT_EQ(link->ExchangeRead(0, 0, kParallel, read, work.data()), kLinkFailed);
    EXPECT_EQ(peer.requests().size(), 3u);

    peer.SetHandler([](const Bytes& req) { return Answer(req, 0x02, Bytes(3, 0)); });
    EXPECT_EQ(link->ExchangeRead(0, 0, kParallel, read, work.data()), kLinkFailed) << "wrong data length";

    peer.SetSilent(true);
    EXPECT_EQ(link->ExchangeRead(0, 0, kParallel, read, work.data()), kLinkFailed);
    std::uint8_t status = 0;
    EXPECT_FALSE(link->QueryLinkStatus(kParallel, status));
}

TEST_F(ParallelLink, BusyPollIsBoundedByTheClock) {
    EmulatorCommand step{};
    LookupEmulatorCommand("Cmd_Step", 0, 1, step);

    // Busy twice, then free.
    int busy = 2;
    peer.SetHandler([&](const Bytes& req) {
        // Status 09 means busy. With busy at 2, the step and the first poll are answered busy and
        // the second poll is not, which makes three requests. Polls carry 08 in byte 2 and get no
        // data back.
        std::uint8_t status = busy-- > 0 ? 0x09 : 0x02;
        return Answer(req, status, req[2] == 0x08 ? Bytes{} : PayloadOf(req));
    });
    EXPECT_EQ(link->ExchangeWrite(0, 0, kParallel, step, work.data()), 2);
    EXPECT_EQ(peer.requests().size(), 3u);
    EXPECT_EQ(peer.requests()[1], (Bytes{6, 0, 0x08, 0, 0, 0, 0, 0xF2}));

    // Busy for ever: about six seconds of polling, then failure.
    clock.step = 50;
    busy = 1 << 30;
    std::uint64_t start = clock.now_;
    EXPECT_EQ(link->ExchangeWrite(0, 0, kParallel, step, work.data()), kLinkFailed);
    EXPECT_GE(clock.now_ - start, kBusyPollLimitMs);
    EXPECT_LT(clock.now_ - start, kBusyPollLimitMs + 500);

    // The polls themselves fail (the peer goes quiet after its busy answer):
    // retried until the same bound.
    int answers = 0;
    peer.SetHandler([&](const Bytes& req) {
        // Only the first request gets an answer. A count above two therefore means that at least
        // two polls went out after it.
        if (answers++ > 0) return Bytes{};
        return Answer(req, 0x09, PayloadOf(req));
    });
    start = clock.now_;
    EXPECT_EQ(link->ExchangeWrite(0, 0, kParallel, step, work.data()), kLinkFailed);
    EXPECT_GE(clock.now_ - start, kBusyPollLimitMs);
    EXPECT_GT(answers, 2);
}

TEST(ParallelOpen, NeedsPortAccess) {
    int inits = 0;
    // The callbacks capture nothing, so they reach the count through a static pointer.
    static int* counter;
    counter = &inits;
    PortAccess none{[]() {
                        ++*counter;
                        return 0;
                    },
                    []() {}, [](unsigned short) -> unsigned char { return 0xFF; },
                    [](unsigned short, unsigned char) {}};
    LinkOptions options;
    options.ports = none;
    EmulatorLink link(options);
    // An init function that returns 0 means no port access: the open fails after asking once.
    EXPECT_FALSE(link.OpenLink(0, 2, "", 0x378));
    EXPECT_EQ(inits, 1);
}
