// Whole-module and library readers over the typed records. They check what a
// single record cannot: fixup ids against the module's segments and externals,
// fixup locations against their content record, library offsets against the
// file. Records of other types (20H, 22H, 2EH, ...) are kept raw in `others`.
#pragma once

#include "tools/omf51/OmfRecords.h"

#include <optional>
#include <span>
#include <vector>

namespace omf51 {

struct ContentBlock {
    Content content;
    std::vector<FixupEntry> fixups; // from the 08H records right after the 06H
    size_t offset = 0;              // file offset of the 06H record
};

struct RawRecord {
    uint8_t type = 0;
    size_t offset = 0;
    std::vector<uint8_t> contents;
};

struct Module {
    ModuleHeader header;
    ModuleEnd end;
    std::vector<SegmentDefinition> segments;
    std::vector<ExternalDefinition> externals;
    std::vector<PublicDefinition> publics;
    std::vector<ContentBlock> contents;
    std::vector<ScopeDefinition> scopes;
    std::vector<DebugItems> debugItems;
    std::optional<SourceName> sourceName;
    std::vector<RawRecord> others;
    size_t beginOffset = 0; // the 02H record
    size_t endOffset = 0;   // one past the 04H record

    // The relocatable segment with this number, or nullptr.
    const SegmentDefinition* segment(uint8_t number) const;
};

// Reads one module starting at `pos` (its 02H record, optionally preceded by
// 70H records) up to and including its 04H record, and moves `pos` past it.
Error readModule(std::span<const uint8_t> data, size_t& pos, Module& out);

// Reads an object file: one or more modules, nothing after the last 04H.
Error readObjectFile(std::span<const uint8_t> data, std::vector<Module>& out);

struct Library {
    LibHeader header;
    std::vector<std::string> moduleNames;
    std::vector<LibModuleLocation> locations;
    std::vector<std::vector<std::string>> dictionary; // public names per module
};

// Reads a library's header and its three tables (names, locations, dictionary)
// at the header's offset. The counts must agree with the header's module count
// and every location must lie inside the file.
Error readLibrary(std::span<const uint8_t> data, Library& out);

} // namespace omf51
