// Hostile and damaged input on the link: random and mutated frames, lengths,
// addresses and counts at and beyond every range, fed through the frame reader
// into the target. The sanitizer build turns any stray access into a failure;
// the checks here make sure every answer is still a well-formed frame.
#include "emulator/EmulatorTarget.h"
#include "emulator/LinkFrame.h"
#include "emulator/PtyServer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

using namespace kiv::emu;

namespace {

// Codes the driver sends, a few it never sends, and the ends of the byte.
const uint8_t kCodes[] = {0x00, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2A, 0x2C,
                          0x2E, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x39, 0x3F, 0x40, 0x41, 0x42,
                          0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4D, 0x4E, 0x50, 0x51,
                          0x52, 0x53, 0x54, 0x55, 0x58, 0x5F, 0x60, 0x7F, 0x80, 0xFF};
const uint8_t kKinds[] = {0, 2, 4, 5, 6, 7, 8, 0x10, 0x20, 0x80, 1, 3, 0xFF};
const uint32_t kAddresses[] = {0,      1,       0x7F,    0x80,       0xFF,       0x100,
                               0x7F,   128,     135,     191,        192,        0xFFC0,
                               0xFFFF, 0x10000, 0x1FFF8, 0xFFFFFFC0, 0xFFFFFFFF, 0x80000000};

template <typename T, size_t N> T pick(std::mt19937& rng, const T (&v)[N]) {
    return v[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

uint8_t byte(std::mt19937& rng) {
    return uint8_t(rng());
}

Request randomRequest(std::mt19937& rng, size_t maxPayload) {
    Request r;
    r.code = rng() % 8 ? pick(rng, kCodes) : byte(rng);
    r.kind = rng() % 4 ? pick(rng, kKinds) : byte(rng);
    r.address = rng() % 2 ? pick(rng, kAddresses) : uint32_t(rng());
    size_t n = std::uniform_int_distribution<size_t>(0, maxPayload)(rng);
    for (size_t i = 0; i < n; ++i)
        r.payload.push_back(byte(rng));
    // Reads carry a chunk size: make it often one at or past the limit.
    static const uint8_t kSizes[] = {0, 1, 63, 64, 65, 70, 255};
    if (!r.payload.empty() && rng() % 2) r.payload[0] = pick(rng, kSizes);
    return r;
}

// Every answer is one well-formed reply to that request.
void expectWellFormedReply(const Request& r, const std::vector<uint8_t>& reply) {
    ASSERT_GE(reply.size(), 8u);
    ASSERT_LE(reply.size(), 72u);
    EXPECT_EQ(size_t(reply[0]) + 2, reply.size());
    EXPECT_EQ(reply[1], r.checksum);
    EXPECT_EQ(std::accumulate(reply.begin(), reply.end(), 0u) % 256, 0u);
}

} // namespace

TEST(LinkFuzz, RandomRequestsAlwaysGetWellFormedReplies) {
    std::mt19937 rng(20261217);
    EmulatorTarget target;
    for (int i = 0; i < 10000; ++i) {
        Request r = randomRequest(rng, 64);
        r.checksum = encodeRequest(r).back();
        std::vector<uint8_t> reply = target.handle(r);
        expectWellFormedReply(r, reply);
        if (HasFatalFailure()) FAIL() << "request " << i << ": " << target.log().back();
        if (target.running()) target.service(rng() % 5000);
        if (i % 97 == 0) {
            // Stop now and then, or a runaway program keeps refusing the commands.
            Request moni;
            moni.code = req::CmdMoni;
            target.handle(moni);
        }
    }
}

TEST(LinkFuzz, OversizedPayloadsFromInProcessCallersStayInBounds) {
    // handle() is public: a caller in the same process may pass more than a
    // frame can carry. Writes wrap in their space; replies stay one frame.
    std::mt19937 rng(7);
    EmulatorTarget target;
    for (int i = 0; i < 2000; ++i) {
        Request r = randomRequest(rng, 300);
        r.checksum = byte(rng);
        std::vector<uint8_t> reply = target.handle(r);
        expectWellFormedReply(r, reply);
        if (HasFatalFailure()) FAIL() << "request " << i << ": " << target.log().back();
        if (target.running()) {
            Request moni;
            moni.code = req::CmdMoni;
            target.handle(moni);
        }
    }
}

TEST(LinkFuzz, DamagedByteStreamsNeverYieldBadFrames) {
    std::mt19937 rng(42);
    FrameReader reader;
    EmulatorTarget target;
    uint64_t now = 0;
    size_t sent = 0, accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        std::vector<uint8_t> stream;
        bool intact = false;
        switch (rng() % 4) {
        case 0: // noise, sometimes with a sync sequence inside
            for (size_t n = rng() % 100; n > 0; --n)
                stream.push_back(rng() % 5 ? byte(rng) : kSync[rng() % 4]);
            break;
        case 1: { // a good frame, or one with a damaged length byte
            Request r = randomRequest(rng, 64);
            stream = encodeRequest(r);
            if (rng() % 3 == 0)
                stream[4] = byte(rng);
            else
                intact = true;
            break;
        }
        case 2: { // a good frame with flipped or dropped bytes
            Request r = randomRequest(rng, 64);
            stream = encodeRequest(r);
            size_t at = 4 + rng() % (stream.size() - 4);
            if (rng() % 2)
                stream[at] ^= uint8_t(1 + rng() % 255);
            else
                stream.erase(stream.begin() + long(at));
            break;
        }
        case 3: { // a frame cut short
            Request r = randomRequest(rng, 64);
            stream = encodeRequest(r);
            stream.resize(rng() % stream.size());
            break;
        }
        }
        sent += intact;
        // Delivered in random pieces, as a pty hands them over.
        for (size_t at = 0; at < stream.size();) {
            size_t n = std::min(stream.size() - at, size_t(1 + rng() % 16));
            reader.feed({stream.data() + at, n}, now);
            at += n;
            now += rng() % 3;
        }
        // After anything but a good frame the sender hears nothing back and
        // retries only after its reply time-out.
        if (!intact) now += 600;
        reader.expire(now);
        while (auto r = reader.next()) {
            ++accepted;
            ASSERT_LE(r->payload.size(), kMaxData);
            // What the reader accepted re-encodes to the same checksum.
            EXPECT_EQ(encodeRequest(*r).back(), r->checksum);
            expectWellFormedReply(*r, target.handle(*r));
            if (target.running()) {
                Request moni;
                moni.code = req::CmdMoni;
                target.handle(moni);
            }
        }
    }
    // The reader finds its way back: every good frame after a time-out gets through.
    EXPECT_GE(accepted, sent);
}

TEST(LinkFuzz, ControlLinesOfAnyShapeAnswerOneLine) {
    std::mt19937 rng(3);
    EmulatorTarget target;
    const char* words[] = {"silence", "bad-checksum", "wrong-echo", "short-frame", "busy",  "bit5",
                           "bit6",    "serial",       "message",    "power-down",  "state", "x"};
    const std::string args[] = {"",    "1",   "-1",  "99999999999999999999", "on",
                                "off", "abc", "256", std::string(200, 'S')};
    for (int i = 0; i < 500; ++i) {
        std::string line = pick(rng, words);
        if (rng() % 2) line += " " + pick(rng, args);
        bool quit = false;
        std::string answer = applyControl(target, line, quit);
        EXPECT_EQ(answer.find('\n'), std::string::npos) << line;
        EXPECT_FALSE(answer.empty()) << line;
        EXPECT_FALSE(quit);
    }
    EXPECT_GE(target.faults().silence, 0);
    EXPECT_LE(target.identity().serial.size(), 63u);
}
