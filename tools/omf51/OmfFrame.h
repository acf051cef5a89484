// Intel OMF-51 record frame: type byte, 16-bit length (little-endian, counting
// the contents and the checksum), contents, checksum byte. The sum of all bytes
// of a record is 0 modulo 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace omf51 {

enum RecordType : uint8_t {
    kModuleHeader = 0x02,
    kModuleEnd = 0x04,
    kContent = 0x06,
    kFixup = 0x08,
    kSegmentDefinitions = 0x0E,
    kScopeDefinition = 0x10,
    kDebugItems = 0x12,
    kPublicDefinitions = 0x16,
    kExternalDefinitions = 0x18,
    kExtDebugItems = 0x22, // debug items with a type index; read like 12H
    kSourceName = 0x24,
    kLibModuleLocations = 0x26,
    kLibModuleNames = 0x28,
    kLibDictionary = 0x2A,
    kLibHeader = 0x2C,
    kAlternateStart = 0x70, // a file starting with this byte is taken as an object file too
};

// Segment types; symbol types add kNumber.
enum SegmentType : uint8_t { kCode = 0, kXData = 1, kData = 2, kIData = 3, kBit = 4, kNumber = 5 };

enum RelocationType : uint8_t {
    kRelAbsolute = 0,
    kRelUnit = 1,
    kRelBitAddressable = 2,
    kRelInPage = 3,
    kRelInBlock = 4,
    kRelPage = 5,
    // No code of the file: the tools' code for an overlayable segment, which
    // the file holds as UNIT with the overlayable bit of the segment info.
    kRelOverlayable = 6,
};

enum FixupType : uint8_t {
    kFixLow = 0,
    kFixByte = 1,
    kFixRelative = 2,
    kFixHigh = 3,
    kFixWord = 4,
    kFixInBlock = 5,
    kFixBit = 6,
    kFixConv = 7,
};

// Bytes a fixup of this type patches.
constexpr size_t fixupWidth(uint8_t type) {
    return type == kFixWord || type == kFixInBlock ? 2 : 1;
}

enum OperandBlock : uint8_t { kBlockSegment = 0, kBlockValue = 1, kBlockExternal = 2 };

enum class ErrorCode : uint8_t {
    None,
    Truncated,        // fewer than 3 header bytes, or a field runs past its record
    LengthPastEnd,    // the length field points past the end of the data
    ZeroLength,       // a length of 0 leaves no room for the checksum
    BadChecksum,      // the bytes of the record do not sum to 0
    WrongRecordType,  // a typed reader was given another record type
    IdOutOfRange,     // a segment, external or module id names nothing
    BadFixupLocation, // a fixup patches bytes outside its content record
    NotAnObject,      // the first record is neither 02H nor 70H
    Misplaced,        // a record where the module structure forbids it
};

struct Error {
    ErrorCode code = ErrorCode::None;
    size_t offset = 0; // file offset of the record in question
    explicit operator bool() const { return code != ErrorCode::None; }
};

// A short English description, for a caller's own message.
const char* describe(ErrorCode code);

// Computes the checksum byte for the given record bytes (everything but the checksum).
uint8_t checksumOf(std::span<const uint8_t> bytes);

// Builds one record. Fill the contents, then call bytes() for the framed record
// with its length and checksum computed.
class RecordWriter {
  public:
    explicit RecordWriter(uint8_t type) : type_(type) {}

    uint8_t type() const { return type_; }
    // Number of contents bytes written so far (without frame and checksum).
    size_t contentSize() const { return contents_.size(); }
    bool empty() const { return contents_.empty(); }
    const std::vector<uint8_t>& contents() const { return contents_; }

    RecordWriter& u8(uint8_t v);
    RecordWriter& u16(uint16_t v);   // low byte first
    RecordWriter& u16be(uint16_t v); // high byte first
    RecordWriter& bytes(std::span<const uint8_t> data);
    // Length byte then the characters; names longer than 255 bytes are cut at 255.
    RecordWriter& name(std::string_view text);
    // Overwrites a contents byte written earlier.
    void patch(size_t position, uint8_t v) { contents_.at(position) = v; }
    void clear() { contents_.clear(); }

    // The framed record: type, length, contents, checksum.
    std::vector<uint8_t> framed() const;
    void appendTo(std::vector<uint8_t>& out) const;

  private:
    uint8_t type_;
    std::vector<uint8_t> contents_;
};

// One record as found in a file. `contents` excludes the checksum byte.
struct Record {
    uint8_t type = 0;
    size_t offset = 0; // file offset of the type byte
    std::span<const uint8_t> contents;
    size_t size() const { return contents.size() + 4; }
};

// Walks the records of an in-memory file. Never reads outside `data`.
class RecordReader {
  public:
    explicit RecordReader(std::span<const uint8_t> data, size_t start = 0) : data_(data), pos_(start) {}

    bool atEnd() const { return pos_ >= data_.size(); }
    size_t position() const { return pos_; }
    void seek(size_t pos) { pos_ = pos; }

    // Reads the record at the current position and moves past it. On error the
    // position is left unchanged and `record` is untouched.
    Error next(Record& record, bool verifyChecksum = true);

  private:
    std::span<const uint8_t> data_;
    size_t pos_;
};

// Bounds-checked cursor over a record's contents. Once a read fails, ok() stays
// false and further reads return zero values.
class FieldReader {
  public:
    explicit FieldReader(std::span<const uint8_t> contents) : data_(contents) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    size_t position() const { return pos_; }

    uint8_t u8();
    uint16_t u16();
    uint16_t u16be();
    std::string name();
    std::span<const uint8_t> rest();
    void skip(size_t n);

  private:
    bool need(size_t n);
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace omf51
