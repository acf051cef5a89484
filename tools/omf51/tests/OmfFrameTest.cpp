/*
 * Exercises the OMF-51 record layer in both directions, from fields to framed bytes and back.
 * Bytes come from a RecordWriter, an encoder or a literal list; RecordReader checks the frame and
 * yields a Record, and parse turns its contents into a typed struct. onlyRecord covers the reading
 * step, so a test that uses it hands the parser a frame already checked. Damage is therefore
 * tested at two levels: broken frames against the reader, and short contents inside good frames
 * against the parsers.
 */
#include "tools/omf51/OmfRecords.h"

#include <gtest/gtest.h>

using namespace omf51;

namespace {

// Reads the single frame in bytes and checks that nothing follows it. It uses EXPECT because
// gtest's ASSERT macros need a function returning void, so after a failed read the caller still
// gets a record and goes on.
Record onlyRecord(const std::vector<uint8_t>& bytes) {
    RecordReader r(bytes);
    Record rec;
    EXPECT_FALSE(r.next(rec));
    EXPECT_TRUE(r.atEnd());
    return rec;
}

} // namespace

TEST(OmfFrame, WriterComputesLengthAndChecksum) {
    RecordWriter w(kModuleHeader);
    // name puts a length byte before the text, so the contents are 1 + 4 + 1 + 1 = 7 bytes.
    w.name("MAIN").u8(0xFD).u8(0);
    auto bytes = w.framed();
    ASSERT_EQ(bytes.size(), 3u + 7u + 1u); // frame, contents, checksum
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 8); // contents 7 + checksum
    EXPECT_EQ(bytes[2], 0);
    uint8_t sum = 0;
    for (auto b : bytes)
        sum = uint8_t(sum + b);
    // The checksum byte brings the sum of the whole frame, type and length included, to 0 modulo
    // 256.
    EXPECT_EQ(sum, 0);
}

TEST(OmfFrame, DamagedFramesAreRefusedWithoutReadingPastTheEnd) {
    // Several cases start from this valid frame and change one thing, so the expected code has a
    // single cause.
    auto good = encode(ModuleHeader{"M", kTranslatorRelocatable});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ErrorCode expected;
    };
    auto offByOne = good;
    offByOne.back() = uint8_t(offByOne.back() + 1);
    // The length field now claims one byte more than the frame has. The "cut" case makes the same
    // mismatch by removing a byte instead.
    auto pastEnd = good;
    pastEnd[1] = uint8_t(pastEnd[1] + 1);
    // The length counts the checksum, so even a record without contents has length 1.
    auto zero = good;
    zero[1] = 0;
    std::vector<Case> cases = {
        {"empty", {}, ErrorCode::Truncated},
        {"two bytes", {0x02, 0x05}, ErrorCode::Truncated},
        {"checksum off by one", offByOne, ErrorCode::BadChecksum},
        {"length past end", pastEnd, ErrorCode::LengthPastEnd},
        {"huge length", {0x06, 0xFF, 0xFF, 0x00}, ErrorCode::LengthPastEnd},
        {"zero length", zero, ErrorCode::ZeroLength},
        {"cut", std::vector<uint8_t>(good.begin(), good.end() - 1), ErrorCode::LengthPastEnd},
    };
    for (const auto& c : cases) {
        RecordReader r(c.bytes);
        Record rec;
        auto e = r.next(rec);
        EXPECT_EQ(e.code, c.expected) << c.what;
        // A refused frame is not consumed: the position stays at its start.
        EXPECT_EQ(r.position(), 0u) << c.what;
    }
}

TEST(OmfFrame, FieldsRunningPastTheRecordAreTruncationErrors) {
    // Each record claims a name longer than what follows.
    std::vector<std::vector<uint8_t>> damaged = {
        RecordWriter(kModuleHeader).u8(10).u8('A').framed(),
        RecordWriter(kPublicDefinitions).u8(0).u8(5).u16(0).u8(0).u8(4).u8('X').framed(),
        RecordWriter(kExternalDefinitions).u8(2).u8(0).u8(5).framed(),
        RecordWriter(kSegmentDefinitions).u8(1).u8(0).u8(1).u8(0).u16(0).u16(4).u8(200).framed(),
        RecordWriter(kFixup).u16(0).u8(1).u8(1).u8(0).u8(0).framed(), // 6 of 7 bytes
        RecordWriter(kDebugItems).u8(kDebugLines).u8(0).u16(0).framed(),
        RecordWriter(kLibModuleLocations).u16(1).framed(),
        RecordWriter(kLibDictionary).u8(3).u8('A').framed(),
        RecordWriter(kContent).u8(0).framed(),
        RecordWriter(kSourceName).u8(0).framed(),
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        // The frames themselves are valid, with matching length and checksum, so a Truncated
        // result below comes from the parser and not from the reader.
        Record rec = onlyRecord(damaged[i]);
        Error e;
        // The output type selects the parse overload, so each kind needs its own case. A new entry
        // in damaged without one would leave e as constructed and never reach a parser.
        switch (rec.type) {
        case kModuleHeader: {
            ModuleHeader r;
            e = parse(rec, r);
            break;
        }
        case kPublicDefinitions: {
            std::vector<PublicDefinition> r;
            e = parse(rec, r);
            break;
        }
        case kExternalDefinitions: {
            std::vector<ExternalDefinition> r;
            e = parse(rec, r);
            break;
        }
        case kSegmentDefinitions: {
            std::vector<SegmentDefinition> r;
            e = parse(rec, r);
            break;
        }
        case kFixup: {
            std::vector<FixupEntry> r;
            e = parse(rec, r);
            break;
        }
        case kDebugItems: {
            DebugItems r;
            e = parse(rec, r);
            break;
        }
        case kLibModuleLocations: {
            std::vector<LibModuleLocation> r;
            e = parse(rec, r);
            break;
        }
        case kLibDictionary: {
            std::vector<std::vector<std::string>> r;
            e = parseLibDictionary(rec, r);
            break;
        }
        case kContent: {
            Content r;
            e = parse(rec, r);
            break;
        }
        case kSourceName: {
            SourceName r;
            e = parse(rec, r);
            break;
        }
        }
        EXPECT_EQ(e.code, ErrorCode::Truncated) << "record " << i;
    }
}

TEST(OmfFrame, TypedRecordsRoundTrip) {
    {
        std::vector<SegmentDefinition> segs = {
            {0, kCode, kRelAbsolute, 0x0100, 3, ""},
            {1, kData, kRelAbsolute, 0, 8, "VARS"},
            {2, uint8_t(kCode | kSegInfoEmpty), kRelInBlock, 0, 0, "?PR?X"},
        };
        // The tools' OVERLAYABLE goes into the file as UNIT with the info bit.
        segs[1].setRelocationCode(kRelOverlayable);
        std::vector<SegmentDefinition> back;
        // All of this is one full expression, so the encoded temporary outlives the parse even if
        // the Record only refers to its bytes.
        ASSERT_FALSE(parse(onlyRecord(encode(segs)), back));
        ASSERT_EQ(back.size(), 3u);
        EXPECT_EQ(back[0].base, 0x0100);
        EXPECT_EQ(back[0].size, 3);
        EXPECT_TRUE(back[1].overlayable());
        EXPECT_EQ(back[1].relocation, kRelUnit);
        EXPECT_EQ(back[1].relocationCode(), kRelOverlayable);
        EXPECT_EQ(back[1].type(), kData);
        EXPECT_EQ(back[1].name, "VARS");
        EXPECT_TRUE(back[2].isEmpty());
        EXPECT_EQ(back[2].relocationCode(), kRelInBlock);
    }
    {
        // Offset FFFFH fills both bytes of the field, so a lost high byte would show in the
        // comparison of whole entries.
        std::vector<FixupEntry> fx = {{1, kFixWord, kBlockExternal, 0, 0},
                                      {5, kFixRelative, kBlockValue, 2, 0xFFFF}};
        std::vector<FixupEntry> back;
        ASSERT_FALSE(parse(onlyRecord(encode(fx)), back));
        EXPECT_EQ(back, fx);
    }
    {
        std::vector<ExternalDefinition> ex = {{2, 0, kCode, "PUTC"}, {2, 1, kNumber, "K"}};
        std::vector<ExternalDefinition> back;
        ASSERT_FALSE(parse(onlyRecord(encode(ex)), back));
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[1].name, "K");
        EXPECT_EQ(back[1].index, 1);
        EXPECT_EQ(back[0].type, kCode);
    }
    {
        // 2000H and 300 (012CH) need two bytes each, so a dropped or swapped byte changes the
        // value read back.
        DebugItems lines{kDebugLines, {}, {{1, 0x10, 7}, {0, 0x2000, 300}}};
        DebugItems back;
        ASSERT_FALSE(parse(onlyRecord(encode(lines)), back));
        ASSERT_EQ(back.lines.size(), 2u);
        EXPECT_EQ(back.lines[1].offset, 0x2000);
        EXPECT_EQ(back.lines[1].line, 300);
    }
    {
        // 0DH is 1101 in binary: register banks 0, 2 and 3 are used.
        ModuleEnd end{"MAIN", 0x0D};
        ModuleEnd back;
        ASSERT_FALSE(parse(onlyRecord(encode(end)), back));
        EXPECT_EQ(back.name, "MAIN");
        EXPECT_EQ(back.bankMask, 0x0D);
    }
}

TEST(OmfFrame, EmptyDefinitionRecordsHoldNoEntries) {
    // Length 1 covers the checksum alone, and 16H + 01H + 00H + E9H = 100H, which is 0 in a byte.
    std::vector<uint8_t> empty = {0x16, 0x01, 0x00, 0xE9};
    Record rec = onlyRecord(empty);
    // Starts with one default entry, so finding the vector empty afterwards shows that parse
    // replaces old entries and does not append.
    std::vector<PublicDefinition> pubs{{}};
    EXPECT_FALSE(parse(rec, pubs));
    EXPECT_TRUE(pubs.empty());
    std::vector<SegmentDefinition> segs;
    // The type is checked even when there are no entries to misread.
    EXPECT_EQ(parse(rec, segs).code, ErrorCode::WrongRecordType);
}

TEST(OmfFrame, LibraryLocationSplitsIntoBlocksOf128) {
    // 0380H is 896 = 7 * 128 + 0, and 0385H is five bytes further into the same block.
    auto l = libLocationOf(0x0380);
    EXPECT_EQ(l.block, 7);
    EXPECT_EQ(l.byte, 0);
    EXPECT_EQ(libLocationOf(0x0385).byte, 5);
    EXPECT_EQ(LibHeader({2, 7, 0}).tableOffset(), 0x0380u);
}
