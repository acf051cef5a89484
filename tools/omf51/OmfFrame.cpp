/*
 * Frames records for writing and unframes them for reading. A RecordWriter gathers contents bytes,
 * then adds type, length and checksum when it is emitted; the chained calls append in call order,
 * which is the byte order in the file. On the way back, a RecordReader cuts one record at a time
 * out of the file data and a FieldReader decodes its contents. Neither reader copies bytes to find
 * a record, so the file data must outlive the records and the readers.
 */
#include "tools/omf51/OmfFrame.h"

namespace omf51 {

// Returns string literals, so the caller never frees the result. The text after the switch answers
// values that match no enumerator.
const char* describe(ErrorCode code) {
    switch (code) {
    case ErrorCode::None:
        return "no error";
    case ErrorCode::Truncated:
        return "record truncated";
    case ErrorCode::LengthPastEnd:
        return "record length past the end of the file";
    case ErrorCode::ZeroLength:
        return "record length 0";
    case ErrorCode::BadChecksum:
        return "checksum error";
    case ErrorCode::WrongRecordType:
        return "unexpected record type";
    case ErrorCode::IdOutOfRange:
        return "segment or external id out of range";
    case ErrorCode::BadFixupLocation:
        return "fixup outside its content record";
    case ErrorCode::NotAnObject:
        return "not an object file";
    case ErrorCode::Misplaced:
        return "record out of place";
    }
    return "unknown error";
}

uint8_t checksumOf(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = uint8_t(sum + b);
    // The negated sum brings the whole record to 0 modulo 256: bytes 02 03 00 sum to 05, so the
    // checksum is FB.
    return uint8_t(-sum);
}

RecordWriter& RecordWriter::u8(uint8_t v) {
    contents_.push_back(v);
    return *this;
}

RecordWriter& RecordWriter::u16(uint16_t v) {
    contents_.push_back(uint8_t(v));
    contents_.push_back(uint8_t(v >> 8));
    return *this;
}

RecordWriter& RecordWriter::u16be(uint16_t v) {
    contents_.push_back(uint8_t(v >> 8));
    contents_.push_back(uint8_t(v));
    return *this;
}

RecordWriter& RecordWriter::bytes(std::span<const uint8_t> data) {
    contents_.insert(contents_.end(), data.begin(), data.end());
    return *this;
}

RecordWriter& RecordWriter::name(std::string_view text) {
    if (text.size() > 255) text = text.substr(0, 255);
    contents_.push_back(uint8_t(text.size()));
    contents_.insert(contents_.end(), text.begin(), text.end());
    return *this;
}

void RecordWriter::appendTo(std::vector<uint8_t>& out) const {
    // Taken before anything is appended, so that the checksum covers this record alone when `out`
    // already holds earlier ones.
    size_t start = out.size();
    // The extra 1 counts the checksum byte: 5 contents bytes give the length bytes 06 00.
    size_t length = contents_.size() + 1;
    out.push_back(type_);
    out.push_back(uint8_t(length));
    out.push_back(uint8_t(length >> 8));
    out.insert(out.end(), contents_.begin(), contents_.end());
    out.push_back(checksumOf(std::span<const uint8_t>(out).subspan(start)));
}

std::vector<uint8_t> RecordWriter::framed() const {
    std::vector<uint8_t> out;
    out.reserve(contents_.size() + 4);
    appendTo(out);
    return out;
}

Error RecordReader::next(Record& record, bool verifyChecksum) {
    // The first test guards the subtraction: seek() accepts any position, and past the end the
    // unsigned difference would wrap to a huge number.
    if (pos_ >= data_.size() || data_.size() - pos_ < 3) return {ErrorCode::Truncated, pos_};
    size_t length = data_[pos_ + 1] | (size_t(data_[pos_ + 2]) << 8);
    // Must come before the contents are cut, where length - 1 would wrap.
    if (length == 0) return {ErrorCode::ZeroLength, pos_};
    // Compares with what is left after the 3 header bytes instead of adding to pos_. With 10 bytes
    // left, 7 is the largest length accepted.
    if (length > data_.size() - pos_ - 3) return {ErrorCode::LengthPastEnd, pos_};
    auto whole = data_.subspan(pos_, 3 + length);
    if (verifyChecksum) {
        uint8_t sum = 0;
        for (uint8_t b : whole)
            sum = uint8_t(sum + b);
        if (sum != 0) return {ErrorCode::BadChecksum, pos_};
    }
    record.type = whole[0];
    record.offset = pos_;
    // A view into the file data, not a copy. Length 5 means 4 contents bytes and the checksum.
    record.contents = whole.subspan(3, length - 1);
    pos_ += 3 + length;
    return {};
}

// Gate for the other reads. A failed request leaves pos_ where it was, so a loop that tests only
// atEnd() would not end after a short field; such loops must test ok() too.
bool FieldReader::need(size_t n) {
    if (!ok_ || remaining() < n) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t FieldReader::u8() {
    if (!need(1)) return 0;
    return data_[pos_++];
}

uint16_t FieldReader::u16() {
    if (!need(2)) return 0;
    uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint16_t FieldReader::u16be() {
    if (!need(2)) return 0;
    uint16_t v = uint16_t((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
}

std::string FieldReader::name() {
    // A failed length read gives 0, and need(0) then still refuses because ok_ is already false.
    uint8_t len = u8();
    if (!need(len)) return {};
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), len);
    pos_ += len;
    return s;
}

std::span<const uint8_t> FieldReader::rest() {
    if (!ok_) return {};
    auto r = data_.subspan(pos_);
    pos_ = data_.size();
    return r;
}

// Skips all n bytes or none; asking for too many marks the reader as failed.
void FieldReader::skip(size_t n) {
    if (need(n)) pos_ += n;
}

} // namespace omf51
