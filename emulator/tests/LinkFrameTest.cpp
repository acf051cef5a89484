/*
 * Checks the byte layout of link requests and replies, then how FrameReader recovers whole
 * requests from a broken stream. Requests built by encodeRequest are fed in as raw bytes with a
 * time, and next() hands out the decoded frames in order until none is left. The times are plain
 * numbers chosen by the tests, so time-outs need no real waiting.
 */
#include "emulator/LinkFrame.h"

#include <gtest/gtest.h>

using namespace kiv::emu;

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

} // namespace

// The length byte 08H counts what lies between it and the checksum: 6 fixed bytes and the 2 of
// payload. The checksum brings the sum to zero modulo 256: 08H + 40H + 01H + B7H = 100H.
TEST(LinkFrame, RequestLayoutMatchesTheRunExample) {
    Request r;
    r.code = 0x40;
    r.payload = {0x00, 0x01};
    EXPECT_EQ(encodeRequest(r),
              bytes({0x00, 0x00, 0x81, 0x7F, 0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xB7}));
}

TEST(LinkFrame, ReplySumsToZeroAndEchoesTheChecksum) {
    std::vector<uint8_t> data = {1, 2, 3};
    auto reply = encodeReply(0xB7, 0x02, 0x1234, data);
    // One length byte, the 9 bytes it counts (6 fixed, 3 of data) and the checksum.
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[0], 9);
    EXPECT_EQ(reply[1], 0xB7);
    EXPECT_EQ(reply[2], 0x02);
    // The 16-bit value travels low byte first.
    EXPECT_EQ(reply[3], 0x34);
    EXPECT_EQ(reply[4], 0x12);
    unsigned sum = 0;
    for (uint8_t b : reply)
        sum += b;
    EXPECT_EQ(sum % 256, 0u);
    // Data beyond 64 bytes never goes into one frame.
    std::vector<uint8_t> big(100, 7);
    // 70 is the 6 fixed bytes plus the 64 of data that fit.
    EXPECT_EQ(encodeReply(0, 0, 0, big)[0], 70);
}

TEST(LinkFrameReader, FindsFramesInNoiseAndAcrossFeeds) {
    Request a;
    a.code = 0x21;
    a.kind = 2;
    a.address = 0x80;
    a.payload = {16};
    Request b;
    b.code = 0x33;
    b.address = 0x0100;
    b.payload = {0x74, 0x55};
    std::vector<uint8_t> stream = bytes({0x00, 0x81, 0x7F, 0x55, 0x00}); // noise, a false start
    auto fa = encodeRequest(a), fb = encodeRequest(b);
    stream.insert(stream.end(), fa.begin(), fa.end());
    stream.insert(stream.end(), fb.begin(), fb.end());

    FrameReader reader;
    for (size_t i = 0; i < stream.size(); ++i)
        reader.feed({&stream[i], 1}, 0); // one byte at a time
    auto ra = reader.next();
    auto rb = reader.next();
    ASSERT_TRUE(ra && rb);
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(ra->code, 0x21);
    EXPECT_EQ(ra->kind, 2);
    EXPECT_EQ(ra->address, 0x80u);
    EXPECT_EQ(ra->payload, std::vector<uint8_t>{16});
    EXPECT_EQ(ra->checksum, fa.back());
    EXPECT_EQ(rb->payload, (std::vector<uint8_t>{0x74, 0x55}));
    // Skipped noise does not count as a rejected frame.
    EXPECT_EQ(reader.rejected(), 0u);
}

TEST(LinkFrameReader, DropsDamagedFramesAndRecovers) {
    Request good;
    good.code = 0x24;
    good.kind = 2;
    good.payload = {2};
    auto ok = encodeRequest(good);

    struct Case {
        const char* what;
        std::vector<uint8_t> damaged;
    };
    auto badSum = ok;
    badSum.back() ^= 0x01;
    // A length of 5 cannot hold the 6 fixed bytes; 71 is one more than they and 64 bytes of
    // payload need. The second is refused on the length byte alone, without waiting for a body.
    auto badLengthLow = bytes({0x00, 0x00, 0x81, 0x7F, 0x05, 1, 2, 3, 4, 5, 6});
    auto badLengthHigh = bytes({0x00, 0x00, 0x81, 0x7F, 0x47});
    const Case cases[] = {{"bad checksum", badSum}, {"length 5", badLengthLow}, {"length 71", badLengthHigh}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader reader;
        reader.feed(c.damaged, 0);
        EXPECT_FALSE(reader.next());
        EXPECT_EQ(reader.rejected(), 1u);
        reader.feed(ok, 1);
        auto r = reader.next();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, 0x24);
    }

    // A frame cut short is given up after the time-out; the next one is read.
    FrameReader reader(500);
    // Three bytes are missing at 1000; the next feed comes 600 later, past the limit of 500.
    reader.feed({ok.data(), ok.size() - 3}, 1000);
    reader.feed(ok, 1600);
    auto r = reader.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x24);
    EXPECT_EQ(reader.rejected(), 1u);
}

// A request cut short (by a purge at the sender) does not swallow the whole
// request sent behind it: that one is read at once, or once the cut one is
// given up when it waits for more bytes than follow.
TEST(LinkFrameReader, ARequestCutShortDoesNotSwallowTheNext) {
    Request query;
    query.kind = 0x10;
    Request shortRead;
    shortRead.kind = 0x05;
    shortRead.payload = {64};
    Request longWrite;
    longWrite.code = 0x33;
    longWrite.payload.assign(64, 0x5A);
    const auto q = encodeRequest(query), r = encodeRequest(shortRead), w = encodeRequest(longWrite);
    struct Case {
        const char* what;
        std::vector<uint8_t> cut;
        bool atOnce;
    };
    // After the bare sync, the query's first 00H is read as a length and refused. In the next two
    // cases the query's first bytes complete the cut frame, whose checksum then fails, so the
    // reader must search those bytes again for a sync. The long write still lacks 66 bytes and the
    // query has only 12, so it keeps waiting.
    const Case cases[] = {
        {"cut after its sync", {r.begin(), r.begin() + 4}, true},
        {"cut after its length and code", {r.begin(), r.begin() + 6}, true},
        {"cut before its checksum", {r.begin(), r.end() - 1}, true},
        {"a long one cut early", {w.begin(), w.begin() + 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader reader(500);
        reader.feed(c.cut, 1000);
        reader.feed(q, 1001);
        if (!c.atOnce) {
            EXPECT_FALSE(reader.next()) << "read before the cut request was given up";
            // Giving up on the cut frame must keep the query already buffered behind it, as
            // nothing more is fed.
            reader.expire(1600);
        }
        auto got = reader.next();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->kind, 0x10);
        EXPECT_EQ(got->checksum, q.back());
        EXPECT_FALSE(reader.next());
        EXPECT_GE(reader.rejected(), 1u);
    }
}
