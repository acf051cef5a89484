/*
 * Assembles typed records into whole modules and library tables, and checks the references between
 * them. readObjectFile calls readModule until the data is used up; readModule sorts each record
 * into a local Module and runs checkModule once the end record has been parsed. readLibrary reads
 * the header, jumps to the tables and compares their counts, without parsing the modules they
 * point to. The readers build their result locally and move it to the caller only on success, so a
 * failed call leaves the output as it was.
 */
#include "tools/omf51/OmfModule.h"

namespace omf51 {
namespace {

// Runs after the end record, when the segment and external lists are complete, so a fixup may name
// something defined later in the module. Errors carry the offset of the content record, even when
// a fixup in a following record is at fault.
Error checkModule(const Module& m) {
    auto segmentKnown = [&](uint8_t n) { return m.segment(n) != nullptr; };
    for (const auto& block : m.contents) {
        // Segment 0 needs no definition; other numbers must match one.
        if (block.content.segment != 0 && !segmentKnown(block.content.segment))
            return {ErrorCode::IdOutOfRange, block.offset};
        for (const auto& f : block.fixups) {
            if (f.type > kFixConv) return {ErrorCode::IdOutOfRange, block.offset};
            // Locations count from the first data byte, not from the start of the record. With 5
            // data bytes, a one-byte fixup at 4 fits, but a word fixup there needs 4 + 2 = 6 bytes
            // and is refused.
            if (size_t(f.location) + fixupWidth(f.type) > block.content.data.size())
                return {ErrorCode::BadFixupLocation, block.offset};
            bool ok = false;
            switch (f.block) {
            case kBlockSegment:
                // Id 0 fails here because segment(0) is nullptr, while a value operand below
                // accepts it.
                ok = segmentKnown(f.id);
                break;
            case kBlockValue:
                ok = f.id == 0 || segmentKnown(f.id);
                break;
            case kBlockExternal:
                // The id is a zero-based position in the module's external list, counted across
                // its external records; the `index` field of the entry plays no part in the check.
                ok = f.id < m.externals.size();
                break;
            default:
                ok = false;
            }
            if (!ok) return {ErrorCode::IdOutOfRange, block.offset};
        }
    }
    return {};
}

} // namespace

// Number 0 marks absolute entries, which have no number of their own to be found by. For
// duplicates the first one wins. The pointer goes into `segments`, so adding to that vector can
// invalidate it.
const SegmentDefinition* Module::segment(uint8_t number) const {
    if (number == 0) return nullptr;
    for (const auto& s : segments)
        if (s.number == number) return &s;
    return nullptr;
}

// `pos` moves only when the module was read and checked, so after an error it still marks the
// start of the module.
Error readModule(std::span<const uint8_t> data, size_t& pos, Module& out) {
    RecordReader reader(data, pos);
    Module m;
    Record rec;
    bool haveHeader = false;
    uint8_t previous = 0;
    while (true) {
        size_t at = reader.position();
        // Data that runs out before a header was never a module; after a header it is a module
        // without its end record.
        if (reader.atEnd()) return {haveHeader ? ErrorCode::Truncated : ErrorCode::NotAnObject, at};
        if (auto e = reader.next(rec)) return e;
        if (!haveHeader) {
            if (rec.type == kAlternateStart) {
                m.others.push_back({rec.type, rec.offset, {rec.contents.begin(), rec.contents.end()}});
                continue;
            }
            if (rec.type != kModuleHeader) return {ErrorCode::NotAnObject, rec.offset};
            if (auto e = parse(rec, m.header)) return e;
            m.beginOffset = rec.offset;
            haveHeader = true;
            // Recorded here because `continue` skips the assignment at the bottom of the loop. A
            // fixup record right after the header is thus Misplaced.
            previous = rec.type;
            continue;
        }
        Error e;
        switch (rec.type) {
        case kModuleHeader:
            return {ErrorCode::Misplaced, rec.offset};
        case kModuleEnd:
            if ((e = parse(rec, m.end))) return e;
            if ((e = checkModule(m))) return e;
            m.endOffset = reader.position();
            pos = m.endOffset;
            out = std::move(m);
            return {};
        case kContent: {
            ContentBlock block;
            block.offset = rec.offset;
            if ((e = parse(rec, block.content))) return e;
            m.contents.push_back(std::move(block));
            break;
        }
        case kFixup: {
            // Fixups belong to the latest content record, and only other fixup records may come
            // between. 06H 08H 08H puts both lists on one block, while 06H 0EH 08H is Misplaced.
            if ((previous != kContent && previous != kFixup) || m.contents.empty())
                return {ErrorCode::Misplaced, rec.offset};
            std::vector<FixupEntry> entries;
            if ((e = parse(rec, entries))) return e;
            auto& list = m.contents.back().fixups;
            list.insert(list.end(), entries.begin(), entries.end());
            break;
        }
        case kSegmentDefinitions: {
            std::vector<SegmentDefinition> entries;
            if ((e = parse(rec, entries))) return e;
            m.segments.insert(m.segments.end(), entries.begin(), entries.end());
            break;
        }
        case kExternalDefinitions: {
            std::vector<ExternalDefinition> entries;
            if ((e = parse(rec, entries))) return e;
            // Appended in file order, since fixups refer to externals by their position in this
            // list.
            m.externals.insert(m.externals.end(), entries.begin(), entries.end());
            break;
        }
        case kPublicDefinitions: {
            std::vector<PublicDefinition> entries;
            if ((e = parse(rec, entries))) return e;
            m.publics.insert(m.publics.end(), entries.begin(), entries.end());
            break;
        }
        case kScopeDefinition: {
            ScopeDefinition s;
            if ((e = parse(rec, s))) return e;
            m.scopes.push_back(std::move(s));
            break;
        }
        case kDebugItems: {
            DebugItems d;
            if ((e = parse(rec, d))) return e;
            m.debugItems.push_back(std::move(d));
            break;
        }
        case kSourceName: {
            SourceName s;
            if ((e = parse(rec, s))) return e;
            // A later source name record replaces an earlier one.
            m.sourceName = std::move(s);
            break;
        }
        // Also takes 22H records, although the DebugItems parser could read them, and 70H records
        // found after the header.
        default:
            m.others.push_back({rec.type, rec.offset, {rec.contents.begin(), rec.contents.end()}});
            break;
        }
        previous = rec.type;
    }
}

Error readObjectFile(std::span<const uint8_t> data, std::vector<Module>& out) {
    std::vector<Module> modules;
    size_t pos = 0;
    if (data.empty()) return {ErrorCode::NotAnObject, 0};
    // Looks at the type byte before any framing, so other kinds of file report NotAnObject instead
    // of a length or checksum error.
    if (data[0] != kModuleHeader && data[0] != kAlternateStart) return {ErrorCode::NotAnObject, 0};
    // Each successful pass moves `pos` past at least a header and an end record, so the loop ends.
    // Bytes after the last module are read as another module and fail the whole file.
    while (pos < data.size()) {
        Module m;
        if (auto e = readModule(data, pos, m)) return e;
        modules.push_back(std::move(m));
    }
    out = std::move(modules);
    return {};
}

Error readLibrary(std::span<const uint8_t> data, Library& out) {
    RecordReader reader(data);
    Record rec;
    Library lib;
    if (data.empty() || data[0] != kLibHeader) return {ErrorCode::NotAnObject, 0};
    if (auto e = reader.next(rec)) return e;
    if (auto e = parse(rec, lib.header)) return e;
    size_t tables = lib.header.tableOffset();
    // `rec` is still the header here, so the error points at the record that holds the bad offset.
    if (tables >= data.size()) return {ErrorCode::LengthPastEnd, rec.offset};
    reader.seek(tables);
    if (auto e = reader.next(rec)) return e;
    // The three tables are expected back to back in this order: names, locations, dictionary. Each
    // next() starts where the previous table ended.
    if (auto e = parseLibModuleNames(rec, lib.moduleNames)) return e;
    if (auto e = reader.next(rec)) return e;
    if (auto e = parse(rec, lib.locations)) return e;
    if (auto e = reader.next(rec)) return e;
    if (auto e = parseLibDictionary(rec, lib.dictionary)) return e;
    size_t n = lib.header.moduleCount;
    // Names and locations must match the module count exactly, but the dictionary may have fewer
    // lists.
    if (lib.moduleNames.size() != n || lib.locations.size() != n || lib.dictionary.size() > n)
        return {ErrorCode::IdOutOfRange, tables};
    // Pads with empty lists, so that one module number indexes all three tables.
    lib.dictionary.resize(n);
    for (const auto& l : lib.locations)
        if (l.offset() >= data.size() || data[l.offset()] != kModuleHeader)
            return {ErrorCode::IdOutOfRange, tables};
    out = std::move(lib);
    return {};
}

} // namespace omf51
