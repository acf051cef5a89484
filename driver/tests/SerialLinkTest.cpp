#include "driver/tests/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace kiv::driver;
using namespace kiv::driver::test;

namespace {

constexpr int kSerial = 1;

struct SerialLink : ::testing::Test {
    PeerBench bench;
    std::vector<std::uint8_t> work = std::vector<std::uint8_t>(8192, 0);
    PtyPeer* peer = nullptr;

    void SetUp() override {
        peer = &bench.AddPort("Com3");
        ASSERT_TRUE(bench.link->OpenLink(kSerial, 2, "Com3", 0));
    }
    std::uint8_t* data() { return work.data() + kDataAreaOffset; }
    std::uint8_t* valid() { return work.data() + kValidAreaOffset; }
};

// Answers reads with bytes equal to the low address byte, and echoes writes.
Bytes MemoryPeer(const Request& r, std::uint8_t status = 0x02) {
    if (r.kind() == kKindRead) {
        Bytes data(r.payload().at(0));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(r.address() + i);
        return Reply(r, status, data);
    }
    return Reply(r, status, r.payload());
}

} // namespace

TEST_F(SerialLink, GoldenRunCommandFrame) {
    peer->script = [](const Request& r) { return MemoryPeer(r, 0x01); };
    EmulatorCommand run{};
    LookupEmulatorCommand("Cmd_Run", 0, 2, run);
    data()[0] = 0x00;
    data()[1] = 0x01;
    EXPECT_EQ(bench.link->ExchangeWrite(0, 0, kSerial, run, work.data()), 1);
    ASSERT_EQ(peer->rawFrames.size(), 1u);
    EXPECT_EQ(peer->rawFrames[0],
              (Bytes{0x00, 0x00, 0x81, 0x7F, 0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xB7}));
}

TEST_F(SerialLink, ARequestNameTheTableLacksPutsNothingOnTheWire) {
    peer->script = [](const Request& r) { return MemoryPeer(r); };
    using Exchange = EmulatorLink::Exchange;
    for (Exchange exchange : {Exchange::Read, Exchange::ReadInto, Exchange::Write})
        EXPECT_EQ(bench.link->ExchangeNamed(exchange, 0, 0, kSerial, "Cmd_Rnu", 0, 2, work.data()),
                  kLinkFailed);
    EXPECT_TRUE(peer->rawFrames.empty());
    pollfd waiting{peer->master(), POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "bytes were sent";

    // The table's name, in any case, goes out as its row.
    EXPECT_EQ(bench.link->ExchangeNamed(Exchange::Write, 0, 0, kSerial, "cmd_run", 0, 2, work.data()), 2);
    ASSERT_EQ(peer->requests.size(), 1u);
    EXPECT_EQ(peer->requests[0].code(), 0x40);
}

TEST_F(SerialLink, ReadOf130BytesGoesAs64And64And2) {
    peer->script = [](const Request& r) { return MemoryPeer(r); };
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_Code", 0x1000, 130, read);
    std::memset(data(), 0xEE, kDataAreaSize);
    EXPECT_EQ(bench.link->ExchangeRead(0, 0, kSerial, read, work.data()), 2);
    ASSERT_EQ(peer->requests.size(), 3u);
    const std::uint32_t addresses[] = {0x1000, 0x1040, 0x1080};
    const std::uint8_t sizes[] = {64, 64, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(peer->requests[i].code(), 0x23);
        EXPECT_EQ(peer->requests[i].kind(), 2);
        EXPECT_EQ(peer->requests[i].address(), addresses[i]);
        EXPECT_EQ(peer->requests[i].payload(), Bytes{sizes[i]});
    }
    EXPECT_EQ(data()[0], 0x00);
    EXPECT_EQ(data()[129], 0x81);
    EXPECT_EQ(valid()[129], 1);
    EXPECT_EQ(data()[130], 0) << "the data area is cleared first";
    EXPECT_EQ(valid()[130], 0);
}

TEST_F(SerialLink, NothingToTransferAndSuppression) {
    peer->script = [](const Request& r) { return MemoryPeer(r); };
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_XData", 0, 0, read);
    EXPECT_EQ(bench.link->ExchangeRead(0, 0, kSerial, read, work.data()), 2);
    EXPECT_TRUE(peer->requests.empty());

    // Suppressed transfers fail and put nothing on the wire.
    LookupEmulatorCommand("Read_XData", 0, 4, read);
    EXPECT_EQ(bench.link->ExchangeRead(1, 0, kSerial, read, work.data()), kLinkFailed);
    EXPECT_EQ(bench.link->ExchangeReadInto(0, 1, kSerial, read, work.data()), kLinkFailed);
    EXPECT_EQ(bench.link->ExchangeWrite(1, 1, kSerial, read, work.data()), kLinkFailed);
    EXPECT_TRUE(peer->requests.empty());

    // More than the data area holds is refused before anything is sent.
    LookupEmulatorCommand("Read_XData", 0, 4097, read);
    EXPECT_EQ(bench.link->ExchangeRead(0, 0, kSerial, read, work.data()), kLinkFailed);
    EXPECT_TRUE(peer->requests.empty());

    // A write of 0 bytes is one request without payload; a negative length is 16.
    EmulatorCommand moni{};
    LookupEmulatorCommand("Cmd_Moni", 0, 0, moni);
    EXPECT_EQ(bench.link->ExchangeWrite(0, 0, kSerial, moni, work.data()), 2);
    ASSERT_EQ(peer->requests.size(), 1u);
    EXPECT_EQ(peer->requests[0].frame[0], 6);
    LookupEmulatorCommand("Write_Code", 0, 0xFFFFFFFF, moni);
    EXPECT_EQ(bench.link->ExchangeWrite(0, 0, kSerial, moni, work.data()), kLinkNegativeLength);
    EXPECT_EQ(peer->requests.size(), 1u);
}

TEST_F(SerialLink, WritesGoInChunksAndTakeTheEcho) {
    peer->script = [](const Request& r) {
        Bytes echo = r.payload();
        echo[0] ^= 0xFF; // the emulator reports what it actually wrote
        return Reply(r, 0x02, echo);
    };
    EmulatorCommand write{};
    LookupEmulatorCommand("Write_XData", 0x8000, 130, write);
    for (int i = 0; i < 130; ++i)
        data()[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(bench.link->ExchangeWrite(0, 0, kSerial, write, work.data()), 2);
    ASSERT_EQ(peer->requests.size(), 3u);
    EXPECT_EQ(peer->requests[1].address(), 0x8040u);
    EXPECT_EQ(peer->requests[1].payload().size(), 64u);
    EXPECT_EQ(peer->requests[1].payload()[0], 64);
    EXPECT_EQ(peer->requests[2].payload(), (Bytes{128, 129}));
    EXPECT_EQ(data()[64], 64 ^ 0xFF);
    EXPECT_EQ(data()[128], 128 ^ 0xFF);
    EXPECT_EQ(valid()[129], 1);
}

TEST_F(SerialLink, CachedReadFetchesOnlyMissingBytes) {
    peer->script = [](const Request& r) { return MemoryPeer(r); };
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_Data", 0x00, 100, read);
    std::memset(valid(), 1, 100);
    valid()[10] = 0;
    valid()[90] = 0;
    EXPECT_EQ(bench.link->ExchangeReadInto(0, 0, kSerial, read, work.data()), 2);
    ASSERT_EQ(peer->requests.size(), 2u);
    EXPECT_EQ(peer->requests[0].address(), 10u);
    EXPECT_EQ(peer->requests[0].payload(), Bytes{64});
    EXPECT_EQ(peer->requests[1].address(), 90u) << "74..89 came with the first chunk";
    EXPECT_EQ(peer->requests[1].payload(), Bytes{10});

    // Nothing missing: nothing sent.
    EXPECT_EQ(bench.link->ExchangeReadInto(0, 0, kSerial, read, work.data()), 2);
    EXPECT_EQ(peer->requests.size(), 2u);
}

TEST_F(SerialLink, SilenceCostsFourStatusQueriesOf100ms) {
    std::uint8_t status = 0x55;
    EXPECT_FALSE(bench.link->QueryLinkStatus(kSerial, status));
    EXPECT_EQ(status, 0x55);
    ASSERT_EQ(peer->requests.size(), 4u);
    for (const Request& r : peer->requests)
        EXPECT_EQ(r.frame, (Bytes{6, 0, 0x10, 0, 0, 0, 0, 0xEA}));
    EXPECT_EQ(bench.clock.NowMs(), 400u);

    // A read of three attempts waits 500 ms for each.
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_PC", 0, 2, read);
    EXPECT_EQ(bench.link->ExchangeRead(0, 0, kSerial, read, work.data()), kLinkFailed);
    EXPECT_EQ(peer->requests.size(), 7u);
    EXPECT_EQ(bench.clock.NowMs(), 1900u);
}

TEST_F(SerialLink, StatusQueryAndDetectionFrames) {
    peer->script = [](const Request& r) { return Reply(r, 0x42); };
    std::uint8_t status = 0;
    EXPECT_TRUE(bench.link->QueryLinkStatus(kSerial, status));
    EXPECT_EQ(status, 0x42) << "the whole status byte, no busy polling";
    EXPECT_TRUE(bench.link->DetectLink(status));
    ASSERT_EQ(peer->rawFrames.size(), 2u);
    EXPECT_EQ(peer->rawFrames[0], (Bytes{0x00, 0x00, 0x81, 0x7F, 6, 0, 0x10, 0, 0, 0, 0, 0xEA}));
    EXPECT_EQ(peer->rawFrames[1], (Bytes{0x00, 0x00, 0x81, 0x7F, 6, 0, 0x80, 0, 0, 0, 0, 0x7A}));
}

TEST_F(SerialLink, BadLengthPausesPurgesAndRetries) {
    int calls = 0;
    peer->script = [&](const Request& r) {
        if (++calls == 1) {
            Bytes bad = Reply(r, 0x02);
            bad[0] = 5;
            bad.insert(bad.end(), {1, 2, 3, 4, 5, 6, 7}); // junk the purge must drop
            return bad;
        }
        return MemoryPeer(r);
    };
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_PC", 0, 2, read);
    EXPECT_EQ(bench.link->ExchangeRead(0, 0, kSerial, read, work.data()), 2);
    EXPECT_EQ(peer->requests.size(), 2u);
    EXPECT_EQ(bench.clock.NowMs(), 200u) << "the pause before the purge, and no other wait";
    EXPECT_EQ(data()[0], 0x00);
    EXPECT_EQ(data()[1], 0x01);
}

// Bytes that came with a good reply and after it (here the same reply
// twice) are not taken for the next request's.
TEST_F(SerialLink, BytesAfterAReplyAreNotTakenForTheNext) {
    int calls = 0;
    peer->script = [&](const Request& r) {
        Bytes b = MemoryPeer(r);
        if (++calls == 1) b.insert(b.end(), b.begin(), b.end());
        return b;
    };
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_Data", 0x30, 2, read);
    EXPECT_EQ(bench.link->ExchangeRead(0, 0, kSerial, read, work.data()), 2);
    LookupEmulatorCommand("Read_Data", 0x40, 2, read);
    const std::uint64_t sent = bench.link->serial().framesSent();
    EXPECT_EQ(bench.link->ExchangeRead(0, 0, kSerial, read, work.data()), 2);
    EXPECT_EQ(bench.link->serial().framesSent(), sent + 1)
        << "the second request was answered at the first try";
    EXPECT_EQ(data()[0], 0x40);
    EXPECT_EQ(data()[1], 0x41);
}

TEST_F(SerialLink, DamagedRepliesAreRetriedThenFail) {
    // Each damaged reply is one failed attempt; the third answer is good.
    struct Case {
        const char* what;
        std::function<Bytes(const Request&)> damage;
    };
    const Case cases[] = {
        {"bad sum",
         [](const Request& r) {
             Bytes b = MemoryPeer(r);
             b[7] ^= 1;
             return b;
         }},
        {"bad echo",
         [](const Request& r) {
             Request other = r;
             other.frame.back() ^= 0x5A;
             return MemoryPeer(other);
         }},
        {"short data", [](const Request& r) { return Reply(r, 0x02, Bytes{1}); }},
        {"long data", [](const Request& r) { return Reply(r, 0x02, Bytes(64, 0xAA)); }},
        {"length 71", [](const Request& r) { return Reply(r, 0x02, Bytes(65, 0xAA)); }},
        {"cut short",
         [](const Request& r) {
             Bytes b = MemoryPeer(r);
             b.pop_back();
             b.pop_back();
             return b;
         }},
    };
    for (const Case& c : cases) {
        PeerBench local;
        PtyPeer& p = local.AddPort("Com9");
        ASSERT_TRUE(local.link->OpenLink(kSerial, 2, "Com9", 0));
        int calls = 0;
        p.script = [&](const Request& r) { return ++calls < 3 ? c.damage(r) : MemoryPeer(r); };
        EmulatorCommand read{};
        LookupEmulatorCommand("Read_Data", 0x30, 2, read);
        std::vector<std::uint8_t> buf(8192, 0);
        EXPECT_EQ(local.link->ExchangeRead(0, 0, kSerial, read, buf.data()), 2) << c.what;
        EXPECT_EQ(p.requests.size(), 3u) << c.what;
        EXPECT_EQ(buf[0], 0x30) << c.what;
        EXPECT_EQ(buf[2], 0) << c.what << ": nothing copied past the request";

        // Always damaged: all three attempts fail and the result is failure.
        p.script = c.damage;
        EXPECT_EQ(local.link->ExchangeRead(0, 0, kSerial, read, buf.data()), kLinkFailed) << c.what;
        EXPECT_EQ(p.requests.size(), 6u) << c.what;
    }
}

TEST_F(SerialLink, BusyRepliesArePolledUntilFreeAndBounded) {
    int busy = 3;
    peer->script = [&](const Request& r) {
        bench.clock.Advance(100);
        return Reply(r, busy-- > 0 ? 0x0A : 0x01, r.kind() == kKindBusyPoll ? Bytes{} : r.payload());
    };
    EmulatorCommand run{};
    LookupEmulatorCommand("Cmd_Step", 0, 1, run);
    EXPECT_EQ(bench.link->ExchangeWrite(0, 0, kSerial, run, work.data()), 1);
    ASSERT_EQ(peer->requests.size(), 4u);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(peer->requests[i].frame, (Bytes{6, 0, 0x08, 0, 0, 0, 0, 0xF2}));

    // Busy for ever: given up after about six seconds (Cmd_Step has one attempt).
    busy = 1 << 30;
    std::uint64_t start = bench.clock.NowMs();
    EXPECT_EQ(bench.link->ExchangeWrite(0, 0, kSerial, run, work.data()), kLinkFailed);
    EXPECT_GE(bench.clock.NowMs() - start, kBusyPollLimitMs);
    EXPECT_LE(bench.clock.NowMs() - start, kBusyPollLimitMs + 200);

    // The stop request ends the poll at once.
    busy = 1 << 30;
    bench.stop = true;
    std::size_t before = peer->requests.size();
    EXPECT_EQ(bench.link->ExchangeWrite(0, 0, kSerial, run, work.data()), kLinkFailed);
    EXPECT_EQ(peer->requests.size(), before + 1);
}

TEST_F(SerialLink, StopRequestEndsTheRetries) {
    bench.stop = true;
    EmulatorCommand read{};
    LookupEmulatorCommand("Read_PC", 0, 2, read);
    EXPECT_EQ(bench.link->ExchangeRead(0, 0, kSerial, read, work.data()), kLinkFailed);
    EXPECT_EQ(peer->requests.size(), 1u);
}

TEST(SerialPorts, FindsTheFirstPortThatAnswers) {
    PeerBench bench;
    PtyPeer& silent = bench.AddPort("Com4");
    PtyPeer& live = bench.AddPort("Com5");
    live.script = [](const Request& r) { return Reply(r, 0x02); };
    EXPECT_EQ(bench.link->FindEmulatorComPort(), "Com5");
    EXPECT_EQ(silent.requests.size(), 1u);
    ASSERT_EQ(live.requests.size(), 1u);
    EXPECT_EQ(live.requests[0].kind(), kKindDetect);
    EXPECT_EQ(bench.clock.NowMs(), 100u) << "only Com4's silence costs time";
    EXPECT_FALSE(bench.link->serial().IsOpen());

    live.script = nullptr;
    EXPECT_EQ(bench.link->FindEmulatorComPort(), "");
}

TEST(SerialPorts, NamesDevicesAndExclusiveUse) {
    PeerBench bench;
    bench.AddPort("Com7");
    for (const char* bad : {"", "Com", "COM7", "Com1234", "Com7/", "Com../Com7", "Com-1", "com7x"})
        EXPECT_FALSE(SerialTransport::IsValidPortName(bad)) << bad;
    EXPECT_TRUE(SerialTransport::IsValidPortName("Com255"));
    EXPECT_FALSE(bench.link->OpenLink(1, 2, "Com../Com7", 0));
    EXPECT_FALSE(bench.link->OpenLink(1, 2, "Com8", 0)) << "no such port";

    // A regular file in the folder is no port.
    std::ofstream(bench.folder + "/Com9") << "not a device";
    EXPECT_FALSE(bench.link->OpenLink(1, 2, "Com9", 0));

    ASSERT_TRUE(bench.link->OpenLink(1, 2, "Com7", 0));
    PeerBench other;
    ::symlink((bench.folder + "/Com7").c_str(), (other.folder + "/Com7").c_str());
    EXPECT_FALSE(other.link->OpenLink(1, 2, "Com7", 0)) << "the port is not shared";
    EXPECT_TRUE(bench.link->CloseLink(1));
    EXPECT_TRUE(other.link->OpenLink(1, 2, "Com7", 0));
}

// The link as the program has it: no waiter, the real clock.
struct ProgramLink : ::testing::Test {
    PeerBench bench;
    PtyPeer& peer = bench.AddPort("Com3");
    EmulatorLink link{[this] {
        LinkOptions options;
        options.portFolder = bench.folder;
        return options;
    }()};
    void SetUp() override { ASSERT_TRUE(link.OpenLink(kSerial, 2, "Com3", 0)); }
};
struct SerialReads : ProgramLink {};
struct SerialWrites : ProgramLink {};

// The program's link has no waiter: each read itself waits for the reply,
// bounded by the port's read timer, on the real clock. An answer that takes
// a while is waited for; silence costs the request its time-out and not much
// more; an answer that comes after the time-out is not taken for the next
// request's, though the two requests are alike.
TEST_F(SerialReads, WithoutAWaiterAReadWaitsForTheReplyUntilItsTimeOut) {
    using namespace std::chrono;
    // Answers the next request after delay with the given status (none: silent).
    auto answer = [this](milliseconds delay, int status) {
        return std::thread([this, delay, status] {
            if (!peer.ReceiveFrame() || status < 0) return;
            std::this_thread::sleep_for(delay);
            peer.Send(Reply(peer.requests.back(), std::uint8_t(status)));
        });
    };
    struct Case {
        const char* what;
        milliseconds delay;
        int status;
        bool answered;
    };
    const Case cases[] = {
        {"answered at once", 0ms, 2, true},
        {"answered after 40 ms", 40ms, 3, true},
        {"silent", 0ms, -1, false},
        {"answered after its time-out", 400ms, 5, false},
        {"answered at once after a late answer", 0ms, 2, true},
    };
    for (const Case& c : cases) {
        std::thread emulator = answer(c.delay, c.status);
        std::uint8_t status = 0xFF;
        const auto start = steady_clock::now();
        const bool answered = link.DetectLink(status);
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
        emulator.join();
        EXPECT_EQ(answered, c.answered) << c.what;
        if (c.answered) {
            EXPECT_EQ(status, c.status) << c.what;
            EXPECT_GE(took, c.delay) << c.what;
        } else {
            EXPECT_GE(took, 100ms) << c.what;
            EXPECT_LT(took, 400ms) << c.what << ": waited far past the time-out";
        }
    }
}

// A peer that stops reading: once the port's queue toward it is full (filled
// here from the peer's side of the pty, as by a long time of not reading), a
// request gives up within the write budget instead of waiting for room for
// ever on the window's thread; later requests while it stays full give up at
// once. When the peer reads again, the link answers. The requests run on a
// worker, so that a write that waits for ever fails the test (the peer then
// reads, to let it go) rather than hanging it.
TEST_F(SerialWrites, APeerThatStopsReadingCostsARequestItsBudgetAndNoMore) {
    using namespace std::chrono;

    ASSERT_EQ(::fcntl(peer.slave(), F_SETFL, ::fcntl(peer.slave(), F_GETFL) | O_NONBLOCK), 0);
    // Full: no room even after the kernel moved what it could toward the peer.
    std::vector<std::uint8_t> filler(4096, 0x55);
    for (pollfd room{peer.slave(), POLLOUT, 0}; ::poll(&room, 1, 50) > 0;)
        for (std::size_t chunk : {filler.size(), std::size_t(1)})
            while (::write(peer.slave(), filler.data(), chunk) > 0) {
            }

    auto drain = [this] {
        std::uint8_t buf[4096];
        while (::read(peer.master(), buf, sizeof buf) > 0) {
        }
    };
    // One detection request on a worker: whether it was answered and how long it took.
    auto detect = [this, &drain](const char* what) {
        std::promise<bool> answered;
        std::future<bool> result = answered.get_future();
        const auto start = steady_clock::now();
        std::thread worker([&] {
            std::uint8_t status = 0;
            answered.set_value(link.DetectLink(status));
        });
        const bool inTime = result.wait_for(3s) == std::future_status::ready;
        while (result.wait_for(10ms) != std::future_status::ready)
            drain();
        worker.join();
        EXPECT_TRUE(inTime) << what << ": the request waited for room until the peer read";
        EXPECT_FALSE(result.get()) << what;
        return duration_cast<milliseconds>(steady_clock::now() - start);
    };
    const milliseconds first = detect("first request");
    EXPECT_GE(first, 900ms) << "the write was not given its budget";
    EXPECT_LT(first, 2000ms);
    EXPECT_LT(detect("second request"), 300ms) << "known full: no second wait for room";

    // The peer reads again: the next request is answered.
    drain();
    std::thread emulator([this] {
        if (peer.ReceiveFrame()) peer.Send(Reply(peer.requests.back(), 0x02));
    });
    std::uint8_t status = 0;
    EXPECT_TRUE(link.DetectLink(status));
    emulator.join();
    EXPECT_EQ(status, 0x02);
}
