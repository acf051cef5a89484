#include "outside/pinwire/Pinwire.h"
#include "outside/pinwire/SimulatedParallelPeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Reads one byte from the peer the way a host does: four bits at a time.
int ReceiveByte(unsigned short base) {
    auto waitReady = [&](bool high) {
        for (int i = 0; i < 100; ++i)
            if (((ReadByte(base + 1) & 0x80) != 0) == high) return true;
        return false;
    };
    if (!waitReady(true)) return -1;
    int low = (ReadByte(base + 1) >> 3) & 0x0F;
    WriteByte(base + 2, 1);
    if (!waitReady(false)) return -1;
    WriteByte(base + 2, 0);
    if (!waitReady(true)) return -1;
    int high = (ReadByte(base + 1) << 1) & 0xF0;
    WriteByte(base + 2, 1);
    if (!waitReady(false)) return -1;
    WriteByte(base + 2, 0);
    return high | low;
}

} // namespace

TEST(Pinwire, NoDevicesMeansNoAccess) {
    std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    // A regular file named like a port is not a port: it cannot be claimed.
    std::ofstream(dir + "/parport0") << "x";
    ::setenv("PINWIRE_DEVICE_DIR", dir.c_str(), 1);
    EXPECT_EQ(InitWinIo(), 0);
    EXPECT_EQ(ReadByte(0x379), 0xFF);
    WriteByte(0x37A, 4); // ignored, no crash
    EXPECT_EQ(ReadByte(0x1234), 0xFF) << "not a parallel port address";
    Shutdown();
}

TEST(Pinwire, SimulatedPeerAnswersAClaimWithItsStateByte) {
    pinwire::SimulatedParallelPeer peer;
    peer.SetStateByte(0xE1);
    pinwire::PinwireAttachPeer(0x278, &peer);
    EXPECT_EQ(InitWinIo(), 1);

    WriteByte(0x27A, 4);
    EXPECT_EQ(ReadByte(0x279) & 0x80, 0) << "idle after release";
    WriteByte(0x27A, 0);
    EXPECT_EQ(peer.claims(), 1);
    EXPECT_EQ(ReceiveByte(0x278), 0xE1);
    WriteByte(0x27A, 4);

    // The data register reads back what was written.
    WriteByte(0x278, 0x5A);
    EXPECT_EQ(ReadByte(0x278), 0x5A);

    peer.SetSilent(true);
    WriteByte(0x27A, 0);
    EXPECT_EQ(ReceiveByte(0x278), -1) << "a silent peer never signals ready";

    pinwire::PinwireAttachPeer(0x278, nullptr);
    Shutdown();
}

TEST(Pinwire, ReplyFramesAddUpToZero) {
    auto reply = pinwire::SimulatedParallelPeer::MakeReply(0xB7, 0x02, {1, 2, 3});
    ASSERT_EQ(reply.size(), 3u + 8u);
    EXPECT_EQ(reply[0], 9);
    EXPECT_EQ(reply[1], 0xB7);
    unsigned sum = 0;
    for (auto b : reply)
        sum += b;
    EXPECT_EQ(sum & 0xFF, 0u);
}
