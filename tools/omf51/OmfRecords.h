// Typed OMF-51 records: one struct per record kind, an encoder that returns the
// framed record bytes and a parser that reads a Record's contents. Parsers
// check every field against the record's length and return an Error instead
// of reading past it; they never check ids against other records (see
// OmfModule.h for that).
#pragma once

#include "tools/omf51/OmfFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace omf51 {

inline constexpr uint8_t kTranslatorRelocatable = 0xFD; // modules written by the assembler
inline constexpr uint8_t kTranslatorAbsolute = 0xFF;    // the linker's absolute module

// 02H
struct ModuleHeader {
    std::string name;
    uint8_t translatorId = kTranslatorRelocatable;
};
// 04H
struct ModuleEnd {
    std::string name;
    uint8_t bankMask = 1; // bit n: register bank n used
};
// 06H
struct Content {
    uint8_t segment = 0; // 0: absolute code, offset is the address
    uint16_t offset = 0;
    std::vector<uint8_t> data;
};
// 08H entry (7 bytes)
struct FixupEntry {
    uint16_t location = 0; // first byte to patch, from the first data byte of the content record
    uint8_t type = kFixByte;
    uint8_t block = kBlockValue;
    uint8_t id = 0;
    uint16_t offset = 0;
    bool operator==(const FixupEntry&) const = default;
};
inline constexpr size_t kFixupEntrySize = 7;

// 0EH entry
inline constexpr uint8_t kSegInfoOverlayable = 0x20;
inline constexpr uint8_t kSegInfoEmpty = 0x80;
struct SegmentDefinition {
    uint8_t number = 0; // 0: absolute segment
    uint8_t info = 0;   // bits 0-2 type, bit 5 overlayable, bit 7 empty
    uint8_t relocation = kRelAbsolute;
    uint16_t base = 0;
    uint16_t size = 0;
    std::string name; // empty for an absolute segment
    uint8_t type() const { return info & 7; }
    bool overlayable() const { return info & kSegInfoOverlayable; }
    bool isEmpty() const { return info & kSegInfoEmpty; }
    // The relocation type as the tools keep it: kRelOverlayable for an
    // overlayable segment, else the relocation field.
    uint8_t relocationCode() const { return overlayable() ? uint8_t(kRelOverlayable) : relocation; }
    // Sets the relocation field, and for kRelOverlayable UNIT and the overlayable bit.
    void setRelocationCode(uint8_t code) {
        if (code == kRelOverlayable) {
            info |= kSegInfoOverlayable;
            relocation = kRelUnit;
        } else {
            relocation = code;
        }
    }
};

// 10H
enum ScopeBlock : uint8_t {
    kScopeModuleBegin = 0,
    kScopeDoBegin,
    kScopeProcBegin,
    kScopeModuleEnd,
    kScopeDoEnd,
    kScopeProcEnd
};
struct ScopeDefinition {
    uint8_t blockType = kScopeModuleBegin;
    std::string name;
};

// 12H
enum DebugItemType : uint8_t { kDebugLocals = 0, kDebugPublics = 1, kDebugSegments = 2, kDebugLines = 3 };
struct DebugSymbol {
    uint8_t segment = 0;
    uint8_t type = 0; // symbol type, or the segment type for segment items
    uint16_t offset = 0;
    std::string name;
};
struct DebugLine {
    uint8_t segment = 0;
    uint16_t offset = 0;
    uint16_t line = 0;
};
struct DebugItems {
    uint8_t itemType = kDebugLocals;
    std::vector<DebugSymbol> symbols; // item types 0-2
    std::vector<DebugLine> lines;     // item type 3
};

// 16H entry
struct PublicDefinition {
    uint8_t segment = 0;
    uint8_t type = kNumber;
    uint16_t offset = 0;
    std::string name;
};
// 18H entry
struct ExternalDefinition {
    uint8_t block = kBlockExternal;
    uint8_t index = 0;
    uint8_t type = kNumber;
    std::string name;
};
// 24H
struct SourceName {
    std::string name;
};

// 2CH
struct LibHeader {
    uint16_t moduleCount = 0;
    uint16_t block = 0;
    uint16_t byte = 0;
    size_t tableOffset() const { return size_t(block) * 128 + byte; }
};
// 26H entry
struct LibModuleLocation {
    uint16_t block = 0;
    uint16_t byte = 0;
    size_t offset() const { return size_t(block) * 128 + byte; }
};

// Splits a file offset into the library's block (128 bytes) and byte numbers.
LibModuleLocation libLocationOf(size_t offset);

// Encoders: each returns the framed record.
std::vector<uint8_t> encode(const ModuleHeader& r);
std::vector<uint8_t> encode(const ModuleEnd& r);
std::vector<uint8_t> encode(const Content& r);
std::vector<uint8_t> encode(const std::vector<FixupEntry>& entries);
std::vector<uint8_t> encode(const std::vector<SegmentDefinition>& entries);
std::vector<uint8_t> encode(const ScopeDefinition& r);
std::vector<uint8_t> encode(const DebugItems& r);
std::vector<uint8_t> encode(const std::vector<PublicDefinition>& entries);
std::vector<uint8_t> encode(const std::vector<ExternalDefinition>& entries);
std::vector<uint8_t> encode(const SourceName& r);
std::vector<uint8_t> encode(const LibHeader& r);
std::vector<uint8_t> encodeLibModuleNames(const std::vector<std::string>& names);
std::vector<uint8_t> encode(const std::vector<LibModuleLocation>& entries);
std::vector<uint8_t> encodeLibDictionary(const std::vector<std::vector<std::string>>& publicsPerModule);

// Entry appenders for callers that fill a RecordWriter themselves (to split records by size).
void appendEntry(RecordWriter& w, const FixupEntry& e);
void appendEntry(RecordWriter& w, const SegmentDefinition& e);
void appendEntry(RecordWriter& w, const PublicDefinition& e);
void appendEntry(RecordWriter& w, const ExternalDefinition& e);
void appendEntry(RecordWriter& w, const DebugSymbol& e);
void appendEntry(RecordWriter& w, const DebugLine& e);

// Parsers: the record must be of the matching type (WrongRecordType otherwise;
// the DebugItems parser also takes 22H, whose entries have the same layout);
// a field running past the contents is Truncated. Error.offset is the record's.
Error parse(const Record& rec, ModuleHeader& out);
Error parse(const Record& rec, ModuleEnd& out);
Error parse(const Record& rec, Content& out);
Error parse(const Record& rec, std::vector<FixupEntry>& out);
Error parse(const Record& rec, std::vector<SegmentDefinition>& out);
Error parse(const Record& rec, ScopeDefinition& out);
Error parse(const Record& rec, DebugItems& out);
Error parse(const Record& rec, std::vector<PublicDefinition>& out);
Error parse(const Record& rec, std::vector<ExternalDefinition>& out);
Error parse(const Record& rec, SourceName& out);
Error parse(const Record& rec, LibHeader& out);
Error parseLibModuleNames(const Record& rec, std::vector<std::string>& out);
Error parse(const Record& rec, std::vector<LibModuleLocation>& out);
// Each module's list ends at a 00H byte; a missing final 00H ends the last list.
Error parseLibDictionary(const Record& rec, std::vector<std::vector<std::string>>& out);

} // namespace omf51
