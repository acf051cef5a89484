/*
 * Converts between record structs and their bytes, with an encoder and a parser per record type
 * that must agree on field order and width. Encoders fill a RecordWriter and return a complete
 * framed record; list records go through one appendEntry overload per entry type. Parsers check
 * the record type, read the fields into a local value and hand it over only if no read ran short,
 * so `out` is unchanged on error. They check layout only; whether ids and offsets make sense is
 * left to the module and library readers.
 */
#include "tools/omf51/OmfRecords.h"

#include <type_traits>

namespace omf51 {
namespace {

Error expectType(const Record& rec, uint8_t type) {
    if (rec.type != type) return {ErrorCode::WrongRecordType, rec.offset};
    return {};
}

// Reports a short read from any earlier field, because the reader's failure state sticks. This
// lets parsers read field after field without testing each one. Bytes left over after the last
// field are not an error.
Error finish(const FieldReader& f, const Record& rec) {
    if (!f.ok()) return {ErrorCode::Truncated, rec.offset};
    return {};
}

} // namespace

// Splits a file offset into 128-byte blocks and a remainder: 1000 gives block 7, byte 104, as 7 *
// 128 = 896. The block number has 16 bits, so offsets must not exceed 8388607.
LibModuleLocation libLocationOf(size_t offset) {
    return {uint16_t(offset / 128), uint16_t(offset % 128)};
}

void appendEntry(RecordWriter& w, const FixupEntry& e) {
    // 7 bytes per entry with no variable part, which is what lets the parser check a record by its
    // size alone.
    w.u16(e.location).u8(e.type).u8(e.block).u8(e.id).u16(e.offset);
}

void appendEntry(RecordWriter& w, const SegmentDefinition& e) {
    w.u8(e.number)
        .u8(e.info)
        .u8(e.relocation)
        .u8(0)
        .u16(e.base)
        .u16(e.size)
        .name(e.number == 0 ? std::string_view() : e.name);
}

void appendEntry(RecordWriter& w, const PublicDefinition& e) {
    // 5 fixed bytes, then the name: "AB" makes an entry of 5 + 3 = 8 bytes.
    w.u8(e.segment).u8(e.type).u16(e.offset).u8(0).name(e.name);
}

void appendEntry(RecordWriter& w, const ExternalDefinition& e) {
    w.u8(e.block).u8(e.index).u8(e.type).u8(0).name(e.name);
}

void appendEntry(RecordWriter& w, const DebugSymbol& e) {
    w.u8(e.segment).u8(e.type).u16(e.offset).u8(0).name(e.name);
}

void appendEntry(RecordWriter& w, const DebugLine& e) {
    w.u8(e.segment).u16(e.offset).u16(e.line);
}

std::vector<uint8_t> encode(const ModuleHeader& r) {
    RecordWriter w(kModuleHeader);
    w.name(r.name).u8(r.translatorId).u8(0);
    return w.framed();
}

std::vector<uint8_t> encode(const ModuleEnd& r) {
    RecordWriter w(kModuleEnd);
    // The parser skips two bytes to reach bankMask, so the two zeros before it must stay.
    w.name(r.name).u8(0).u8(0).u8(r.bankMask).u8(0);
    return w.framed();
}

std::vector<uint8_t> encode(const Content& r) {
    RecordWriter w(kContent);
    // The data has no count of its own; the record length alone tells the parser where it ends.
    w.u8(r.segment).u16(r.offset).bytes(r.data);
    return w.framed();
}

// Picks the appendEntry overload by entry type and puts all entries into one record. The frame's
// 16-bit length leaves room for 65534 contents bytes, so a caller with more has to divide the
// list. An empty list still gives a valid record with no contents.
template <typename Entry>
static std::vector<uint8_t> encodeEntries(uint8_t type, const std::vector<Entry>& entries) {
    RecordWriter w(type);
    for (const auto& e : entries)
        appendEntry(w, e);
    return w.framed();
}

std::vector<uint8_t> encode(const std::vector<FixupEntry>& entries) {
    return encodeEntries(kFixup, entries);
}
std::vector<uint8_t> encode(const std::vector<SegmentDefinition>& entries) {
    return encodeEntries(kSegmentDefinitions, entries);
}
std::vector<uint8_t> encode(const std::vector<PublicDefinition>& entries) {
    return encodeEntries(kPublicDefinitions, entries);
}
std::vector<uint8_t> encode(const std::vector<ExternalDefinition>& entries) {
    return encodeEntries(kExternalDefinitions, entries);
}

std::vector<uint8_t> encode(const ScopeDefinition& r) {
    RecordWriter w(kScopeDefinition);
    w.u8(r.blockType).name(r.name);
    return w.framed();
}

std::vector<uint8_t> encode(const DebugItems& r) {
    // Items parsed from a 22H record are written back as 12H.
    RecordWriter w(kDebugItems);
    w.u8(r.itemType);
    // itemType decides which list is written; entries in the other one are ignored.
    if (r.itemType == kDebugLines) {
        for (const auto& l : r.lines)
            appendEntry(w, l);
    } else {
        for (const auto& s : r.symbols)
            appendEntry(w, s);
    }
    return w.framed();
}

std::vector<uint8_t> encode(const SourceName& r) {
    RecordWriter w(kSourceName);
    // Three filler bytes come before the name, matched by skip(3) in the parser.
    w.u8(0).u8(0).u8(0).name(r.name);
    return w.framed();
}

std::vector<uint8_t> encode(const LibHeader& r) {
    RecordWriter w(kLibHeader);
    w.u16(r.moduleCount).u16(r.block).u16(r.byte);
    return w.framed();
}

// A name's position is its module's number, so the order must be that of the location table.
std::vector<uint8_t> encodeLibModuleNames(const std::vector<std::string>& names) {
    RecordWriter w(kLibModuleNames);
    for (const auto& n : names)
        w.name(n);
    return w.framed();
}

std::vector<uint8_t> encode(const std::vector<LibModuleLocation>& entries) {
    RecordWriter w(kLibModuleLocations);
    for (const auto& e : entries)
        w.u16(e.block).u16(e.byte);
    return w.framed();
}

std::vector<uint8_t> encodeLibDictionary(const std::vector<std::vector<std::string>>& publicsPerModule) {
    RecordWriter w(kLibDictionary);
    for (const auto& list : publicsPerModule) {
        for (const auto& n : list)
            w.name(n);
        // A 0 byte closes each module's list, also an empty one: {{"A", "B"}, {}} becomes 01 41 01
        // 42 00 00. Public names must therefore not be empty, as an empty name would read back as
        // the end of a list.
        w.u8(0);
    }
    return w.framed();
}

Error parse(const Record& rec, ModuleHeader& out) {
    if (auto e = expectType(rec, kModuleHeader)) return e;
    FieldReader f(rec.contents);
    ModuleHeader r;
    r.name = f.name();
    r.translatorId = f.u8();
    // The value is dropped, but the read still requires the byte: a record that stops before it is
    // Truncated.
    f.u8();
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, ModuleEnd& out) {
    if (auto e = expectType(rec, kModuleEnd)) return e;
    FieldReader f(rec.contents);
    ModuleEnd r;
    r.name = f.name();
    f.skip(2);
    r.bankMask = f.u8();
    f.u8();
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, Content& out) {
    if (auto e = expectType(rec, kContent)) return e;
    FieldReader f(rec.contents);
    Content r;
    r.segment = f.u8();
    r.offset = f.u16();
    // Yields nothing if a field before it failed, and finish() then reports the error. A record of
    // exactly 3 contents bytes is valid and has empty data.
    auto rest = f.rest();
    r.data.assign(rest.begin(), rest.end());
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, std::vector<FixupEntry>& out) {
    if (auto e = expectType(rec, kFixup)) return e;
    // Checked up front, so the loop can rely on whole entries and needs no ok() test: 14 bytes are
    // two entries, 10 are Truncated. kFixupEntrySize must stay equal to the 7 bytes read per pass.
    if (rec.contents.size() % kFixupEntrySize != 0) return {ErrorCode::Truncated, rec.offset};
    FieldReader f(rec.contents);
    std::vector<FixupEntry> r;
    while (!f.atEnd()) {
        FixupEntry e;
        e.location = f.u16();
        e.type = f.u8();
        e.block = f.u8();
        e.id = f.u8();
        e.offset = f.u16();
        r.push_back(e);
    }
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, std::vector<SegmentDefinition>& out) {
    if (auto e = expectType(rec, kSegmentDefinitions)) return e;
    FieldReader f(rec.contents);
    std::vector<SegmentDefinition> r;
    // The ok() test ends the loop after a short entry, where the position no longer moves. That
    // partial entry is still pushed, but finish() fails and the list is dropped.
    while (f.ok() && !f.atEnd()) {
        SegmentDefinition s;
        s.number = f.u8();
        s.info = f.u8();
        s.relocation = f.u8();
        f.u8();
        s.base = f.u16();
        s.size = f.u16();
        if (s.number == 0)
            f.skip(1); // an absolute entry is 9 bytes whatever its name byte says
        else
            s.name = f.name();
        r.push_back(std::move(s));
    }
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, ScopeDefinition& out) {
    if (auto e = expectType(rec, kScopeDefinition)) return e;
    FieldReader f(rec.contents);
    ScopeDefinition r;
    r.blockType = f.u8();
    r.name = f.name();
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, DebugItems& out) {
    // Both debug record types share this layout and pass; others are reported as WrongRecordType.
    if (rec.type != kExtDebugItems)
        if (auto e = expectType(rec, kDebugItems)) return e;
    FieldReader f(rec.contents);
    DebugItems r;
    r.itemType = f.u8();
    // Tested before the range check below, since line items have entries of a fixed 5 bytes and no
    // name.
    if (r.itemType == kDebugLines) {
        while (f.ok() && !f.atEnd()) {
            DebugLine l;
            l.segment = f.u8();
            l.offset = f.u16();
            l.line = f.u16();
            r.lines.push_back(l);
        }
    } else if (r.itemType <= kDebugSegments) {
        while (f.ok() && !f.atEnd()) {
            DebugSymbol s;
            s.segment = f.u8();
            s.type = f.u8();
            s.offset = f.u16();
            f.u8();
            s.name = f.name();
            r.symbols.push_back(std::move(s));
        }
    } else {
        f.rest(); // item types of other translators are passed over
    }
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

// Shared by publics and externals, whose entries both start with four bytes and end with a name;
// only the meaning of the bytes between differs.
template <typename Entry>
static Error parseNamedEntries(const Record& rec, uint8_t type, std::vector<Entry>& out) {
    if (auto e = expectType(rec, type)) return e;
    FieldReader f(rec.contents);
    std::vector<Entry> r;
    while (f.ok() && !f.atEnd()) {
        Entry e;
        // Each declarator is evaluated before the next, so the bytes arrive in file order. Passing
        // the four reads as arguments of one call would not guarantee that.
        uint8_t a = f.u8(), b = f.u8(), c = f.u8(), d = f.u8();
        // Resolved at compile time, so each branch may use fields that only its own entry type
        // has.
        if constexpr (std::is_same_v<Entry, PublicDefinition>) {
            e.segment = a;
            e.type = b;
            // The third and fourth bytes form the offset, low byte first: 34 12 gives 1234H. A
            // public entry then has a filler byte before its name, while an external's filler is
            // the fourth byte itself.
            e.offset = uint16_t(c | (d << 8));
            f.u8();
        } else {
            e.block = a;
            e.index = b;
            e.type = c;
            (void)d;
        }
        e.name = f.name();
        r.push_back(std::move(e));
    }
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, std::vector<PublicDefinition>& out) {
    return parseNamedEntries(rec, kPublicDefinitions, out);
}
Error parse(const Record& rec, std::vector<ExternalDefinition>& out) {
    return parseNamedEntries(rec, kExternalDefinitions, out);
}

Error parse(const Record& rec, SourceName& out) {
    if (auto e = expectType(rec, kSourceName)) return e;
    FieldReader f(rec.contents);
    f.skip(3);
    SourceName r{f.name()};
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, LibHeader& out) {
    if (auto e = expectType(rec, kLibHeader)) return e;
    FieldReader f(rec.contents);
    LibHeader r;
    r.moduleCount = f.u16();
    r.block = f.u16();
    r.byte = f.u16();
    if (auto e = finish(f, rec)) return e;
    out = r;
    return {};
}

Error parseLibModuleNames(const Record& rec, std::vector<std::string>& out) {
    if (auto e = expectType(rec, kLibModuleNames)) return e;
    FieldReader f(rec.contents);
    std::vector<std::string> r;
    while (f.ok() && !f.atEnd())
        r.push_back(f.name());
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

Error parse(const Record& rec, std::vector<LibModuleLocation>& out) {
    if (auto e = expectType(rec, kLibModuleLocations)) return e;
    // Two 16-bit fields per entry. As with fixups, the size test makes an ok() check in the loop
    // unnecessary.
    if (rec.contents.size() % 4 != 0) return {ErrorCode::Truncated, rec.offset};
    FieldReader f(rec.contents);
    std::vector<LibModuleLocation> r;
    while (!f.atEnd()) {
        LibModuleLocation l;
        l.block = f.u16();
        l.byte = f.u16();
        r.push_back(l);
    }
    out = std::move(r);
    return {};
}

// Rebuilds one list of names per module from a flat run of names, where a zero length byte ends a
// list. 01 41 00 00 gives {"A"} and then an empty list.
Error parseLibDictionary(const Record& rec, std::vector<std::vector<std::string>>& out) {
    if (auto e = expectType(rec, kLibDictionary)) return e;
    FieldReader f(rec.contents);
    std::vector<std::vector<std::string>> r;
    std::vector<std::string> current;
    // True while `current` holds names whose closing 0 has not been seen.
    bool open = false;
    while (f.ok() && !f.atEnd()) {
        uint8_t len = f.u8();
        if (len == 0) {
            r.push_back(std::move(current));
            // A moved-from vector has an unspecified state, so it is cleared before the next list
            // uses it.
            current.clear();
            open = false;
            continue;
        }
        auto bytes = f.ok() && f.remaining() >= len ? true : false;
        if (!bytes) {
            // This skip is meant to fail: it puts the reader in its error state, so finish()
            // returns Truncated. With only the break, a cut-off name would pass as a good end.
            f.skip(len);
            break;
        }
        std::string s;
        for (unsigned i = 0; i < len; ++i)
            s.push_back(char(f.u8()));
        current.push_back(std::move(s));
        open = true;
    }
    // Keeps a last list that the record ends without its 0 byte. After a proper 0 nothing is open,
    // so no extra empty list appears.
    if (open) r.push_back(std::move(current));
    if (auto e = finish(f, rec)) return e;
    out = std::move(r);
    return {};
}

} // namespace omf51
