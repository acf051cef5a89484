#pragma once
// The tables pass 1 builds and the locator and pass 2 work from.
#include "tools/omf51/OmfFrame.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qlk {

// Segment types and relocation types are the object format's, OVERLAYABLE
// as the tools keep it (kRelOverlayable).
using omf51::kBit;
using omf51::kCode;
using omf51::kData;
using omf51::kIData;
using omf51::kNumber;
using omf51::kRelAbsolute;
using omf51::kRelBitAddressable;
using omf51::kRelInBlock;
using omf51::kRelInPage;
using omf51::kRelOverlayable;
using omf51::kRelPage;
using omf51::kRelUnit;
using omf51::kXData;

// The type the map shows for a register bank ("REG").
inline constexpr uint8_t kTypeReg = 0xF0;

// One part of a combined segment (one module's relocatable segment entry).
// Sizes and bases of BIT segments are in bits, of all others in bytes.
struct LinkSegment {
    std::string name;
    uint8_t type = 0;
    uint8_t relocation = kRelUnit;
    uint32_t size = 0;
    int module = -1;
    int head = -1;          // first part of the combined segment (itself for a head)
    int next = -1;          // next part of the same combined segment
    bool erroneous = false; // not combined (error 101): never placed

    // Kept on the head for the whole combined segment.
    int tail = -1;
    uint32_t totalSize = 0;
    uint8_t totalRelocation = kRelUnit;
    bool placed = false; // every part follows its head
    bool failed = false; // a placement was tried and refused
    bool stack = false;
    uint32_t base = 0; // this part's base once placed
};

struct AbsoluteSegment {
    uint8_t type = 0;
    uint32_t base = 0;
    uint32_t size = 0;
    int module = -1;
};

struct LinkSymbol {
    std::string name;
    uint8_t segment = 0; // the module's segment number, 0 for absolute
    uint8_t type = kNumber;
    uint32_t value = 0;
    bool referenced = false;
    int module = -1;
};

struct ExternalSlot {
    std::string name;
    uint8_t type = kNumber;
    int resolved = -1; // index into the public table
    bool erroneous = false;
};

struct LinkModule {
    std::string name;
    int file = -1;                                          // index of the input file
    size_t beginOffset = 0;                                 // its 02H record in the file
    size_t endOffset = 0;                                   // one past its 04H record
    std::vector<int> segmentOf = std::vector<int>(256, -1); // segment number -> LinkSegment
    std::vector<int> publics;
    std::vector<ExternalSlot> externals;
    uint8_t bankMask = 0;
};

struct LinkTables {
    std::vector<std::string> fileData;           // each input file's bytes, kept for pass 2
    std::vector<LinkModule> modules;             // in the order taken
    std::vector<LinkSegment> segments;           // every part
    std::vector<int> heads;                      // combined segments in order of first appearance
    std::vector<AbsoluteSegment> absolutes;      // in input order
    std::vector<LinkSymbol> publics;             // in order of definition
    std::map<std::string, int> publicByName;     // byte order
    std::vector<std::pair<int, int>> unresolved; // (module, external slot)
    uint8_t bankMask = 0;

    const LinkSymbol* FindPublic(const std::string& name) const {
        auto it = publicByName.find(name);
        return it == publicByName.end() ? nullptr : &publics[static_cast<size_t>(it->second)];
    }
    // The combined segment (its head) of that name, ignoring ASCII case; -1 when none.
    int FindSegment(const std::string& name) const;
};

} // namespace qlk
