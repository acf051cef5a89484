/*
 * Turns the input files into the link tables that pass 2 works from. The file's first byte picks
 * the object or library path, and both hand module after module to one record walker, which stores
 * segments, publics and externals and checks the records as it goes. Segments of one name are
 * chained into a combined segment as they arrive, and externals still open are tried again at the
 * end of each module taken. File bytes stay in the tables because pass 2 reads the modules again
 * by their offsets. A fatal error travels up as a nonzero number, while lesser problems go to the
 * message log and reading continues.
 */
#include "tools/linker/ObjectReader.h"

#include "tools/linker/LinkFiles.h"
#include "tools/omf51/OmfModule.h"

#include "platform/core/Gbk.h"

#include <algorithm>
#include <set>
#include <span>

namespace qlk {
namespace {

// A view that owns nothing: the string must stay alive and unchanged while a reader or record made
// from it is in use.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The records a module may hold that the linker reads, in this pass or in
// pass 2 (20H and 2EH are never written by the assembler; pass 2 copies or
// drops them). Any other type is passed over with a warning.
bool IsLinkerRecord(uint8_t type) {
    switch (type) {
    case omf51::kModuleEnd:
    case omf51::kContent:
    case omf51::kFixup:
    case omf51::kSegmentDefinitions:
    case omf51::kScopeDefinition:
    case omf51::kDebugItems:
    case omf51::kPublicDefinitions:
    case omf51::kExternalDefinitions:
    case 0x20:
    case omf51::kExtDebugItems:
    case omf51::kSourceName:
    case 0x2E:
        return true;
    default:
        return false;
    }
}

} // namespace

// Wraps the vector so that the header can name this type in a declaration without including the
// OMF definitions. It must stay in namespace qlk, outside the unnamed one, to be the type declared
// there.
struct SegmentList {
    std::vector<omf51::SegmentDefinition> entries;
};

// Stores the arguments of the fatal message and returns the number, so a caller can fail and leave
// in one statement. The file comes from file_, which ReadFile sets first; the module stays empty
// when no header has been read.
int ObjectReader::Fail(int number, const std::string& module) {
    fatal_.number = number;
    fatal_.file = FileName(static_cast<int>(file_));
    fatal_.module = module;
    return number;
}

int ObjectReader::ReadFile(size_t index) {
    file_ = index;
    InputFile& input = command_.inputs[index];
    // Grows to the full input count at once, so reading a later file of the same command does not
    // move the strings already loaded.
    if (tables_.fileData.size() <= index) tables_.fileData.resize(command_.inputs.size());
    std::string& data = tables_.fileData[index];
    // A record takes at least four bytes (type, two length bytes, checksum), so a shorter file
    // gets the same error as one that cannot be read.
    if (!ReadWholeFile(input.name, data) || data.size() <= 3) return Fail(210);
    uint8_t first = static_cast<uint8_t>(data[0]);
    if (first == omf51::kModuleHeader || first == omf51::kAlternateStart) return ReadObject(index);
    if (first == omf51::kLibHeader) return ReadLibrary(index);
    return Fail(218);
}

int ObjectReader::ReadObject(size_t index) {
    const std::string& data = tables_.fileData[index];
    InputFile& input = command_.inputs[index];
    // Without a module list the file is read from end to end; ReadModule moves pos behind each
    // module's end record, which is what ends the loop.
    if (input.modules.empty()) {
        size_t pos = 0;
        while (pos < data.size()) {
            bool taken = false;
            if (int rc = ReadModule(index, pos, std::string(), taken)) return rc;
        }
        return 0;
    }
    // Each wanted name starts a new walk from offset 0, so modules enter the link in command
    // order: for a file holding A, B, C and the list C, A, module C comes first.
    for (const std::string& wanted : input.modules) {
        size_t pos = 0;
        bool taken = false;
        std::string headerName;
        bool seen = false;
        while (pos < data.size() && !seen) {
            if (int rc = ReadModule(index, pos, wanted, taken, &headerName)) return rc;
            // Compares the header name instead of using taken: a module passed over because its
            // name is already linked was still found and must not be reported as missing.
            seen = headerName == wanted;
        }
        if (!seen) log_.Report(122, input.displayName.c_str(), wanted.c_str());
    }
    return 0;
}

int ObjectReader::ReadLibrary(size_t index) {
    const std::string& data = tables_.fileData[index];
    InputFile& input = command_.inputs[index];
    omf51::Library library;
    if (omf51::Error e = omf51::readLibrary(Bytes(data), library))
        return Fail(e.code == omf51::ErrorCode::BadChecksum ? 215 : 220);
    // One flag per library module, shared by the named modules and the search below, so that a
    // module is read at most once from this library.
    std::vector<bool> read(library.moduleNames.size(), false);

    // Modules named in the command are read first, whether or not an external asks for them. Their
    // own open externals then join the search that follows.
    for (const std::string& wanted : input.modules) {
        auto it = std::find(library.moduleNames.begin(), library.moduleNames.end(), wanted);
        if (it == library.moduleNames.end()) {
            log_.Report(122, input.displayName.c_str(), wanted.c_str());
            continue;
        }
        size_t i = static_cast<size_t>(it - library.moduleNames.begin());
        if (read[i]) continue;
        read[i] = true;
        size_t pos = library.locations[i].offset();
        bool taken = false;
        if (int rc = ReadModule(index, pos, std::string(), taken)) return rc;
    }

    // Take modules that define a name still wanted, until a full walk finds none.
    while (!tables_.unresolved.empty()) {
        // Built anew in each round, because the module just read may have settled some names and
        // brought in others.
        std::map<std::string, bool> wanted;
        for (auto [m, slot] : tables_.unresolved) {
            const ExternalSlot& ext =
                tables_.modules[static_cast<size_t>(m)].externals[static_cast<size_t>(slot)];
            if (!ext.erroneous) wanted[ext.name] = true;
        }
        bool tookOne = false;
        // Stops at the first module read and starts again from the front, so library order does
        // not matter. If module 0 defines F, and module 1 defines G and needs F, a wish for G
        // reads module 1 in the first round and module 0 in the second.
        for (size_t i = 0; i < library.dictionary.size() && i < read.size() && !tookOne; ++i) {
            if (read[i]) continue;
            for (const std::string& name : library.dictionary[i]) {
                if (wanted.count(name)) {
                    // Set before reading, and it stays set even if ReadModule passes the module
                    // over as a duplicate name. Without it the same dictionary entry would match
                    // again and the loop would not end.
                    read[i] = true;
                    size_t pos = library.locations[i].offset();
                    bool taken = false;
                    if (int rc = ReadModule(index, pos, std::string(), taken)) return rc;
                    tookOne = true;
                    break;
                }
            }
        }
        // Names still open stay in tables_.unresolved, so a file read later can settle them.
        if (!tookOne) break;
    }
    return 0;
}

// A plain number on either side matches whatever type the other side has; otherwise the two types
// must be equal.
bool ObjectReader::TypesMatch(uint8_t externalType, uint8_t publicType) const {
    return externalType == publicType || externalType == kNumber || publicType == kNumber;
}

// Walks the records from pos to the end record and stores pos only there, so after a failure it
// still points at the module's start. A module that is passed over is walked too, since its end is
// found no other way; it returns 0 with taken false.
int ObjectReader::ReadModule(size_t index, size_t& pos, const std::string& requested, bool& taken,
                             std::string* headerName) {
    const std::string& data = tables_.fileData[index];
    InputFile& input = command_.inputs[index];
    omf51::RecordReader reader(Bytes(data), pos);
    bool haveHeader = false;
    bool passOver = false;
    std::string name;
    int moduleIndex = -1;
    taken = false;
    // Record types passed over in this module, and whether it defined
    // anything the link can use: segments, content, publics or externals.
    std::set<uint8_t> passedOver;
    bool linkable = false;

    for (;;) {
        if (reader.atEnd()) return Fail(220, name); // the module ends without its 04H record
        omf51::Record rec;
        if (omf51::Error e = reader.next(rec, true))
            return Fail(e.code == omf51::ErrorCode::BadChecksum ? 215 : 220, name);

        if (!haveHeader) {
            if (rec.type == omf51::kAlternateStart) continue;
            if (rec.type != omf51::kModuleHeader) return Fail(220, name);
            omf51::ModuleHeader header;
            if (omf51::parse(rec, header)) return Fail(220);
            haveHeader = true;
            name = header.name;
            // Handed out before the checks below, so the caller learns the name even if the module
            // is then passed over.
            if (headerName) *headerName = name;
            if (header.translatorId != omf51::kTranslatorRelocatable) return Fail(229, name);
            // A name that was not asked for is skipped silently, while a second module of a linked
            // name is skipped with message 7. Both comparisons are case-sensitive, unlike those of
            // segment names.
            if (!requested.empty() && name != requested) {
                passOver = true;
            } else if (std::any_of(tables_.modules.begin(), tables_.modules.end(),
                                   [&](const LinkModule& m) { return m.name == name; })) {
                log_.Report(7, input.displayName.c_str(), name.c_str());
                passOver = true;
            } else {
                LinkModule module;
                module.name = name;
                module.file = static_cast<int>(index);
                // Pass 2 starts reading again at this header record and stops at endOffset, which
                // is set when the end record arrives.
                module.beginOffset = rec.offset;
                tables_.modules.push_back(std::move(module));
                moduleIndex = static_cast<int>(tables_.modules.size()) - 1;
            }
            continue;
        }

        if (rec.type == omf51::kModuleHeader) return Fail(220, name);
        if (rec.type == omf51::kModuleEnd) {
            omf51::ModuleEnd end;
            // The end record must repeat the header's name; a difference means the module is
            // damaged.
            if (omf51::parse(rec, end) || end.name != name) return Fail(220, name);
            pos = reader.position();
            if (passOver) return 0;
            // A module whose every part lies in records the linker cannot
            // read would link into an empty program: that is no link.
            if (!linkable && !passedOver.empty()) return Fail(227, name);
            LinkModule& module = tables_.modules[static_cast<size_t>(moduleIndex)];
            module.endOffset = pos;
            module.bankMask = end.bankMask;
            // The masks of the modules taken are joined by OR: 01H and 04H give 05H, which pass 2
            // writes into the end record of the output.
            tables_.bankMask |= end.bankMask;
            ++input.modulesTaken;
            taken = true;
            // Done once the module is complete, so an external is also settled by a public that
            // follows it in the same module, and older modules get their turn as well.
            ResolvePending();
            return 0;
        }
        if (passOver) continue;

        if (!IsLinkerRecord(rec.type)) {
            // Named once per type and module: a module of another tool's
            // records holds many of each.
            if (passedOver.insert(rec.type).second)
                log_.Report(10, int(rec.type), input.displayName.c_str(), name.c_str());
            continue;
        }
        LinkModule& module = tables_.modules[static_cast<size_t>(moduleIndex)];
        switch (rec.type) {
        case omf51::kSegmentDefinitions: {
            SegmentList list;
            if (omf51::parse(rec, list.entries)) return Fail(220, name);
            linkable |= !list.entries.empty();
            if (int rc = DefineSegments(module, moduleIndex, list)) return rc;
            break;
        }
        case omf51::kPublicDefinitions: {
            std::vector<omf51::PublicDefinition> entries;
            if (omf51::parse(rec, entries)) return Fail(220, name);
            linkable |= !entries.empty();
            for (const omf51::PublicDefinition& p : entries) {
                // Segment 0 marks an absolute public. Any other number must have been defined
                // earlier in this module, since a negative segmentOf entry means no definition so
                // far.
                if (p.segment != 0 && module.segmentOf[p.segment] < 0) return Fail(220, name);
                LinkSymbol symbol;
                symbol.name = p.name;
                symbol.segment = p.segment;
                symbol.type = p.type;
                symbol.value = p.offset;
                symbol.module = moduleIndex;
                // The first definition stands. A later one is reported and enters neither the
                // public table nor the module's own list.
                if (tables_.publicByName.count(p.name)) {
                    log_.Report(104, p.name.c_str(), input.displayName.c_str(), name.c_str());
                    continue;
                }
                tables_.publics.push_back(std::move(symbol));
                int publicIndex = static_cast<int>(tables_.publics.size()) - 1;
                tables_.publicByName.emplace(p.name, publicIndex);
                module.publics.push_back(publicIndex);
            }
            break;
        }
        case omf51::kExternalDefinitions: {
            std::vector<omf51::ExternalDefinition> entries;
            if (omf51::parse(rec, entries)) return Fail(220, name);
            linkable |= !entries.empty();
            for (const omf51::ExternalDefinition& x : entries) {
                ExternalSlot slot;
                slot.name = x.name;
                slot.type = x.type;
                auto it = tables_.publicByName.find(x.name);
                if (it != tables_.publicByName.end()) {
                    LinkSymbol& symbol = tables_.publics[static_cast<size_t>(it->second)];
                    if (TypesMatch(x.type, symbol.type)) {
                        slot.resolved = it->second;
                        symbol.referenced = true;
                    } else {
                        log_.Report(103, x.name.c_str(), input.displayName.c_str(), name.c_str());
                        slot.erroneous = true;
                    }
                    module.externals.push_back(std::move(slot));
                } else {
                    // Slots are stored in record order, with or without a match, because a fixup
                    // names its external by position in this vector. Leaving one out would shift
                    // the meaning of the ones after it.
                    module.externals.push_back(std::move(slot));
                    // Kept as a pair of indexes, which stay valid when the module and external
                    // vectors grow; pointers would not.
                    tables_.unresolved.emplace_back(moduleIndex,
                                                    static_cast<int>(module.externals.size()) - 1);
                }
            }
            break;
        }
        case omf51::kContent: {
            // A content record must name a segment of this module.
            if (rec.contents.size() < 3) return Fail(220, name);
            uint8_t segment = rec.contents[0];
            if (segment != 0 && module.segmentOf[segment] < 0) return Fail(220, name);
            linkable = true;
            break;
        }
        // Pass 2 reads these again; a damaged one is refused now, before any
        // output, rather than dropped there without a word.
        case omf51::kFixup: {
            std::vector<omf51::FixupEntry> entries;
            if (omf51::parse(rec, entries)) return Fail(220, name);
            break;
        }
        case omf51::kScopeDefinition: {
            omf51::ScopeDefinition scope;
            if (omf51::parse(rec, scope)) return Fail(220, name);
            break;
        }
        case omf51::kDebugItems: {
            omf51::DebugItems items;
            if (omf51::parse(rec, items)) return Fail(220, name);
            // Each line and symbol must refer to a segment already defined in this module, or to 0
            // for an absolute address.
            for (const omf51::DebugLine& line : items.lines)
                if (line.segment != 0 && module.segmentOf[line.segment] < 0) return Fail(220, name);
            for (const omf51::DebugSymbol& symbol : items.symbols)
                if (symbol.segment != 0 && module.segmentOf[symbol.segment] < 0) return Fail(220, name);
            break;
        }
        default:
            break; // the others are read in pass 2
        }
    }
}

namespace {
// The size field holds 16 bits: a CODE or XDATA segment of the whole 64 KB
// space has the size 0 without the empty flag.
uint32_t SegmentSize(const omf51::SegmentDefinition& s) {
    // The empty flag is tested first, because an empty segment and a full 64 KB one both carry the
    // size 0. A DATA segment of size 0 without the flag stays 0; a CODE one becomes 10000H, which
    // needs more than 16 bits.
    if (s.isEmpty()) return 0;
    if (s.size == 0 && (s.type() == kCode || s.type() == kXData)) return 0x10000;
    return s.size;
}
} // namespace

// Sorts the definitions into two tables: number 0 is an absolute area with a fixed base that is
// not combined by name, and other numbers become parts that go through Combine.
int ObjectReader::DefineSegments(LinkModule& module, int moduleIndex, const SegmentList& list) {
    for (const omf51::SegmentDefinition& s : list.entries) {
        if (s.number == 0) {
            AbsoluteSegment a;
            a.type = s.type();
            a.base = s.base;
            a.size = SegmentSize(s);
            a.module = moduleIndex;
            if (a.type > kBit) return Fail(220, module.name);
            tables_.absolutes.push_back(a);
            continue;
        }
        // Refuses a number used twice in the module, as well as types and relocations beyond the
        // known range, before anything is stored for the entry.
        if (module.segmentOf[s.number] >= 0 || s.type() > kBit || s.relocation > omf51::kRelPage)
            return Fail(220, module.name);
        LinkSegment part;
        part.name = s.name;
        part.type = s.type();
        part.relocation = s.relocationCode();
        part.size = SegmentSize(s);
        part.module = moduleIndex;
        // The part must be in the table before Combine runs: Combine takes references into this
        // vector, and a later push_back could make them invalid.
        tables_.segments.push_back(std::move(part));
        int index = static_cast<int>(tables_.segments.size()) - 1;
        module.segmentOf[s.number] = index;
        Combine(index);
    }
    return 0;
}

// Appends a part to the chain of its name, or starts a chain with the part as both head and tail.
// Names that differ only in the case of ASCII letters share a chain. The head carries the totals
// for the whole chain.
void ObjectReader::Combine(int index) {
    LinkSegment& part = tables_.segments[static_cast<size_t>(index)];
    std::string key = kiv::GbkUpperAscii(part.name);
    auto it = headByName_.find(key);
    if (it == headByName_.end()) {
        part.head = index;
        part.tail = index;
        part.totalSize = part.size;
        part.totalRelocation = part.relocation;
        headByName_.emplace(key, index);
        tables_.heads.push_back(index);
        return;
    }
    LinkSegment& head = tables_.segments[static_cast<size_t>(it->second)];
    // The new part is compared with the last one in the chain, which is the head itself while the
    // chain has a single part.
    LinkSegment& found = tables_.segments[static_cast<size_t>(head.tail)];
    bool mismatch = found.type != part.type;
    if (!mismatch && found.relocation != part.relocation) {
        // Different relocations go together only if one of them is UNIT and neither is
        // OVERLAYABLE: UNIT after PAGE is accepted, UNIT after OVERLAYABLE is not.
        bool overlayable = found.relocation == kRelOverlayable || part.relocation == kRelOverlayable;
        bool unit = found.relocation == kRelUnit || part.relocation == kRelUnit;
        mismatch = overlayable || !unit;
    }
    if (mismatch) {
        const LinkModule& module = tables_.modules[static_cast<size_t>(part.module)];
        log_.Report(101, part.name.c_str(), FileName(module.file).c_str(), module.name.c_str());
        // The part stays out of the chain and the totals, but keeps its table entry, so the
        // module's segment number still leads to it.
        part.erroneous = true;
        return;
    }
    found.next = index;
    part.head = it->second;
    head.tail = index;
    // A plain sum without alignment gaps: parts of 30H and 12H bytes give 42H. The relocation
    // total is the largest code in the chain.
    head.totalSize += part.size;
    head.totalRelocation = std::max(head.totalRelocation, part.relocation);
}

// Goes through the open externals and keeps, in their old order, just those without a public. A
// type mismatch is final: the slot is marked, reported once and leaves the list.
void ObjectReader::ResolvePending() {
    auto& list = tables_.unresolved;
    std::vector<std::pair<int, int>> still;
    for (auto [m, slotIndex] : list) {
        LinkModule& module = tables_.modules[static_cast<size_t>(m)];
        ExternalSlot& slot = module.externals[static_cast<size_t>(slotIndex)];
        auto it = tables_.publicByName.find(slot.name);
        if (it == tables_.publicByName.end()) {
            still.emplace_back(m, slotIndex);
            continue;
        }
        LinkSymbol& symbol = tables_.publics[static_cast<size_t>(it->second)];
        if (TypesMatch(slot.type, symbol.type)) {
            slot.resolved = it->second;
            symbol.referenced = true;
        } else {
            // The file name is looked up through the slot's module, since the external may come
            // from an earlier file than the one being read.
            log_.Report(103, slot.name.c_str(), FileName(module.file).c_str(), module.name.c_str());
            slot.erroneous = true;
        }
    }
    list = std::move(still);
}

// Searches the heads only and ignores the case of ASCII letters. Returns an index into segments,
// or -1 if no combined segment has the name.
int LinkTables::FindSegment(const std::string& name) const {
    std::string key = kiv::GbkUpperAscii(name);
    for (int h : heads)
        if (kiv::GbkUpperAscii(segments[static_cast<size_t>(h)].name) == key) return h;
    return -1;
}

} // namespace qlk
