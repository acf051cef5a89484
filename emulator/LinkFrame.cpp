#include "emulator/LinkFrame.h"

namespace kiv::emu {
namespace {

uint8_t sum(std::span<const uint8_t> b) {
    unsigned s = 0;
    for (uint8_t v : b)
        s += v;
    return uint8_t(s);
}

void putAddress(std::vector<uint8_t>& out, uint32_t a) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(a >> (8 * i)));
}

} // namespace

std::vector<uint8_t> encodeRequest(const Request& r) {
    size_t n = std::min(r.payload.size(), kMaxData);
    std::vector<uint8_t> out(std::begin(kSync), std::end(kSync));
    out.push_back(uint8_t(n + 6));
    out.push_back(r.code);
    out.push_back(r.kind);
    putAddress(out, r.address);
    out.insert(out.end(), r.payload.begin(), r.payload.begin() + long(n));
    out.push_back(uint8_t(-sum({out.data() + 4, out.size() - 4})));
    return out;
}

std::vector<uint8_t> encodeReply(uint8_t echo, uint8_t status, uint32_t address,
                                 std::span<const uint8_t> data) {
    size_t n = std::min(data.size(), kMaxData);
    std::vector<uint8_t> out;
    out.reserve(n + 8);
    out.push_back(uint8_t(n + 6));
    out.push_back(echo);
    out.push_back(status);
    putAddress(out, address);
    out.insert(out.end(), data.begin(), data.begin() + long(n));
    out.push_back(uint8_t(-sum(out)));
    return out;
}

void FrameReader::reset() {
    state_ = State::Hunt;
    syncMatched_ = 0;
    frame_.clear();
    need_ = 0;
}

void FrameReader::expire(uint64_t nowMs) {
    while (state_ != State::Hunt && nowMs - lastByteMs_ > timeoutMs_)
        drop();
}

void FrameReader::drop() {
    ++rejected_;
    // The bytes after the dropped frame's sync may hold the next frame's
    // start (a request cut short by a purge, the next one sent whole behind
    // it): they are hunted through again. Each frame found there is shorter
    // than the one dropped, so this ends.
    std::vector<uint8_t> held = std::move(frame_);
    reset();
    for (uint8_t b : held)
        take(b);
}

void FrameReader::take(uint8_t b) {
    switch (state_) {
    case State::Hunt:
        if (b == kSync[syncMatched_]) {
            if (++syncMatched_ == 4) state_ = State::Length;
        } else {
            // "00 00 00 81 7F" must still sync: a zero keeps the first two matched.
            syncMatched_ = b == 0x00 ? (syncMatched_ == 2 ? 2 : 1) : 0;
        }
        break;
    case State::Length:
        frame_.assign(1, b);
        if (b < 6 || b > 70) {
            drop();
            break;
        }
        need_ = size_t(b) + 2; // the length byte, L bytes, the checksum
        state_ = State::Body;
        break;
    case State::Body:
        frame_.push_back(b);
        if (frame_.size() == need_) {
            if (sum(frame_) != 0) {
                drop();
                break;
            }
            Request r;
            r.code = frame_[1];
            r.kind = frame_[2];
            r.address = uint32_t(frame_[3]) | uint32_t(frame_[4]) << 8 | uint32_t(frame_[5]) << 16 |
                        uint32_t(frame_[6]) << 24;
            r.payload.assign(frame_.begin() + 7, frame_.end() - 1);
            r.checksum = frame_.back();
            ready_.push_back(std::move(r));
            reset();
        }
        break;
    }
}

void FrameReader::feed(std::span<const uint8_t> bytes, uint64_t nowMs) {
    if (!bytes.empty()) expire(nowMs);
    for (uint8_t b : bytes) {
        lastByteMs_ = nowMs;
        take(b);
    }
}

std::optional<Request> FrameReader::next() {
    if (ready_.empty()) return std::nullopt;
    Request r = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return r;
}

} // namespace kiv::emu
