/*
 * Writes the absolute output module from the bytes kept by pass 1. Each module is walked again
 * from its header to its end record: content moves to its final address, the fixup record behind
 * it is applied to the bytes in memory, and then the content is emitted. Debug records are made
 * absolute, listed in the map and copied if the command asks for it. Segments must already have
 * their bases and publics their absolute values, because both are used here as they stand. The
 * header record has to come before the modules' records and the end record after them.
 */
#include "tools/linker/Pass2Writer.h"

#include "tools/omf51/OmfRecords.h"

#include <span>

namespace qlk {
namespace {

// Only a view: the loaded file data must stay in the tables until the modules have been written.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The byte addresses whose bits can be addressed: 20H-2FH and the SFRs at multiples of 8.
bool IsBitAddressableByte(uint32_t v) {
    return (v >= 0x20 && v <= 0x2F) || (v >= 0x80 && v <= 0xF8 && v % 8 == 0);
}

} // namespace

// An undefined or unplaced segment counts as base 0, which leaves the caller's offset as it is.
// Pass a pointer in placed to tell this from a real base of 0.
uint32_t Pass2Writer::PartBase(const LinkModule& module, uint8_t segment, bool* placed) const {
    int index = module.segmentOf[segment];
    if (index < 0) {
        if (placed) *placed = false;
        return 0;
    }
    const LinkSegment& part = tables_.segments[static_cast<size_t>(index)];
    if (placed) *placed = part.placed;
    return part.placed ? part.base : 0;
}

void Pass2Writer::WriteHeader(const std::string& moduleName) {
    omf51::ModuleHeader header;
    header.name = moduleName;
    // Marks the output as absolute. Pass 1 accepts only the relocatable mark, so a linked file
    // given as input again ends with error 229.
    header.translatorId = omf51::kTranslatorAbsolute;
    Emit(omf51::encode(header));
}

void Pass2Writer::WriteEnd(const std::string& moduleName) {
    omf51::ModuleEnd end;
    end.name = moduleName;
    end.bankMask = tables_.bankMask;
    Emit(omf51::encode(end));
}

// Adds the operand's final value to the fixup's offset and patches data in place. The address is
// the final one and serves for distances; contentOffset is the one from the object file, used only
// in message 121. An operand that cannot be used leaves the bytes as they were, while a value out
// of range is reported after its low bits are stored.
void Pass2Writer::ApplyFixup(int moduleIndex, const std::string& segmentName, uint16_t contentOffset,
                             uint32_t address, std::vector<uint8_t>& data, const omf51::FixupEntry& f) {
    const LinkModule& module = tables_.modules[static_cast<size_t>(moduleIndex)];
    const std::string& file = command_.inputs[static_cast<size_t>(module.file)].displayName;
    uint32_t reference = (address + f.location) & 0xFFFF;
    unsigned unrelocated = (contentOffset + f.location) & 0xFFFF;
    auto improper = [&] {
        log_.Report(121, file.c_str(), module.name.c_str(), segmentName.c_str(), unrelocated);
    };

    if (f.type > omf51::kFixConv) return;
    // Checked with the width, as some types patch two bytes: a word at location 3 of four data
    // bytes needs 3 + 2 = 5 and is refused.
    if (static_cast<size_t>(f.location) + omf51::fixupWidth(f.type) > data.size()) {
        improper(); // the entry points outside its content record
        return;
    }

    uint32_t v = 0;
    bool byteSegment = false; // the operand is a byte segment (for BIT fixups)
    if (f.block == omf51::kBlockSegment || f.block == omf51::kBlockValue) {
        if (f.block == omf51::kBlockValue && f.id == 0) {
            v = 0;
        } else {
            int index = module.segmentOf[f.id];
            if (index < 0) {
                improper(); // names a segment the module never defined
                return;
            }
            const LinkSegment& part = tables_.segments[static_cast<size_t>(index)];
            if (!part.placed) {
                log_.Report(119, part.name.c_str(), file.c_str(), module.name.c_str(), reference);
                return;
            }
            // A segment operand counts from the start of the combined segment, a value operand
            // from this module's own part. With the head at 100H, the part at 140H and offset 4,
            // they give 104H and 144H.
            v = f.block == omf51::kBlockSegment ? tables_.segments[static_cast<size_t>(part.head)].base
                                                : part.base;
            byteSegment = part.type != kBit;
        }
    } else if (f.block == omf51::kBlockExternal) {
        if (f.id >= module.externals.size()) {
            improper();
            return;
        }
        const ExternalSlot& slot = module.externals[f.id];
        // A type mismatch found in pass 1 gets a message of its own, separate from a name that no
        // module defined.
        if (slot.erroneous) {
            log_.Report(118, slot.name.c_str(), file.c_str(), module.name.c_str(), reference);
            return;
        }
        if (slot.resolved < 0) {
            log_.Report(2, slot.name.c_str(), file.c_str(), module.name.c_str(), reference);
            return;
        }
        v = tables_.publics[static_cast<size_t>(slot.resolved)].value;
    }

    uint32_t result = (f.offset + v) & 0xFFFF;
    uint8_t& byte = data[f.location];
    switch (f.type) {
    case omf51::kFixLow:
        byte = result & 0xFF;
        break;
    case omf51::kFixByte:
        byte = result & 0xFF;
        if (result >= 256) improper();
        break;
    case omf51::kFixRelative: {
        // The program counter wraps at 64 KB: a jump back to a target at 0
        // gives an offset-plus-value of FFFFH, still only a short way back.
        int difference = static_cast<int16_t>(static_cast<uint16_t>(result - reference));
        // The distance counts from the fixup byte itself. A jump byte at 0005H to target 0 has the
        // result FFFFH; FFFFH - 0005H is -6, stored as FAH, and 0006H - 6 is 0 again.
        byte = static_cast<uint8_t>(difference & 0xFF);
        if (difference < -128 || difference > 127) improper();
        break;
    }
    case omf51::kFixHigh:
        byte = (result >> 8) & 0xFF;
        break;
    case omf51::kFixWord:
        // High byte first, as the 8051 expects: 1234H is stored as 12H 34H.
        data[f.location] = (result >> 8) & 0xFF;
        data[f.location + 1u] = result & 0xFF;
        break;
    case omf51::kFixInBlock:
        // Address bits 8 to 10 go into the top three bits of the opcode: target 0345H turns 01H
        // into 61H, followed by 45H. They are added, so the object file must hold zeros there.
        data[f.location] = static_cast<uint8_t>(data[f.location] + (((result >> 8) & 7) << 5));
        data[f.location + 1u] = result & 0xFF;
        // The target must lie in the 2 KB block of the next instruction, not of this one: from
        // 07FEH the reachable block is 0800H to 0FFFH.
        if ((result & 0xF800) != ((reference + 2) & 0xF800)) improper();
        break;
    case omf51::kFixBit:
        // A bit of a bit-addressable byte segment: its offset counts bits from
        // the segment's first byte, so the byte base becomes a bit address.
        if (byteSegment && v < 0x80) result = (v * 8 + f.offset - 256) & 0xFFFF;
        // Base 21H with bit offset 3 gives 21H * 8 + 3 - 256 = 0BH. A byte base below 20H wraps to
        // a large value and is reported; a BIT segment's base is a bit address already and is used
        // unchanged.
        byte = result & 0xFF;
        if (result >= 256) improper();
        break;
    case omf51::kFixConv:
        // Here the offset is added as a bit number to the byte address v: 88H with 3 gives 8BH,
        // and 22H with 1 gives 22H * 8 + 1 - 256 = 11H.
        byte = static_cast<uint8_t>((v >= 0x80 ? v + f.offset : v * 8 + f.offset - 256) & 0xFF);
        if (!IsBitAddressableByte(v)) improper();
        break;
    }
}

// Makes the items absolute and lists them in the map, whether or not they are copied. Returns true
// only if framed holds a record to write.
bool Pass2Writer::RelocateDebug(int moduleIndex, uint8_t recordType, const std::vector<uint8_t>& contents,
                                std::vector<uint8_t>& framed) {
    const LinkModule& module = tables_.modules[static_cast<size_t>(moduleIndex)];
    omf51::Record rec;
    rec.type = omf51::kDebugItems; // 22H items are read in the same layout
    rec.contents = std::span<const uint8_t>(contents.data(), contents.size());
    omf51::DebugItems items;
    if (omf51::parse(rec, items)) return false;

    if (items.itemType == omf51::kDebugLines) {
        for (omf51::DebugLine& line : items.lines) {
            if (line.segment != 0) {
                line.offset = static_cast<uint16_t>(line.offset + PartBase(module, line.segment));
                line.segment = 0;
            }
            map_.LineNumberLine(line.offset, line.line);
        }
    } else {
        for (omf51::DebugSymbol& s : items.symbols) {
            if (s.segment != 0) {
                int index = module.segmentOf[s.segment];
                const LinkSegment* part =
                    index >= 0 ? &tables_.segments[static_cast<size_t>(index)] : nullptr;
                uint32_t base = part && part->placed ? part->base : 0;
                // A segment symbol gets the base of the whole combined segment, not of this
                // module's part, and its old offset is dropped.
                if (items.itemType == omf51::kDebugSegments) {
                    s.offset =
                        part && part->placed
                            ? static_cast<uint16_t>(tables_.segments[static_cast<size_t>(part->head)].base)
                            : 0;
                } else if (s.type == kBit && part && part->type == kData) {
                    // A bit inside a DATA segment counts from the segment's first byte, so it is
                    // turned into a bit address with the same sum as a BIT fixup.
                    s.offset = static_cast<uint16_t>((s.offset & 0xFF) + base * 8 - 256);
                } else {
                    s.offset = static_cast<uint16_t>(s.offset + base);
                }
                s.segment = 0;
            }
            int kind = items.itemType == omf51::kDebugSegments  ? 2
                       : items.itemType == omf51::kDebugPublics ? 1
                                                                : 0;
            // Item types above the segment symbols are relocated too, but get no line in the map.
            if (items.itemType <= omf51::kDebugSegments) map_.SymbolLine(kind, s.type, s.offset, s.name);
        }
    }

    // Locals, publics and lines each have their own switch in the command; the remaining item
    // types follow the general one.
    bool copy = CopyDebug();
    switch (items.itemType) {
    case omf51::kDebugLocals:
        copy = command_.debugSymbols;
        break;
    case omf51::kDebugPublics:
        copy = command_.debugPublics;
        break;
    case omf51::kDebugLines:
        copy = command_.debugLines;
        break;
    default:
        break;
    }
    if (!copy) return false;
    framed = omf51::encode(items);
    // The encoder frames the items as a standard debug record. To keep another record type, the
    // first byte is replaced, and the checksum has to be taken off and computed again because it
    // covers that byte.
    if (recordType != omf51::kDebugItems && !framed.empty()) {
        framed[0] = recordType;
        framed.pop_back();
        framed.push_back(omf51::checksumOf(framed));
    }
    return true;
}

// Reads one record ahead after content: haveRecord says that rec already holds the next record and
// the reader must not advance.
void Pass2Writer::WriteModule(int moduleIndex) {
    const LinkModule& module = tables_.modules[static_cast<size_t>(moduleIndex)];
    const std::string& data = tables_.fileData[static_cast<size_t>(module.file)];
    // Cut at the module's end, so the reader cannot run on into the next module of the same file.
    std::span<const uint8_t> bytes = Bytes(data).first(module.endOffset);
    omf51::RecordReader reader(bytes, module.beginOffset);
    omf51::Record rec;
    bool haveRecord = false;

    for (;;) {
        if (!haveRecord) {
            if (reader.atEnd() || reader.next(rec, true)) return; // pass 1 checked every record
        }
        haveRecord = false;
        switch (rec.type) {
        case omf51::kModuleEnd:
            return;
        case omf51::kContent: {
            omf51::Content content;
            if (omf51::parse(rec, content)) break;
            std::string segmentName;
            // Saved before relocation, because fixup messages show the position as it was in the
            // object file.
            uint16_t originalOffset = content.offset;
            if (content.segment != 0) {
                // Not negative here: pass 1 refused content that names an undefined segment.
                int index = module.segmentOf[content.segment];
                const LinkSegment& part = tables_.segments[static_cast<size_t>(index)];
                segmentName = part.name;
                if (!part.placed) {
                    log_.Report(120, part.name.c_str(),
                                command_.inputs[static_cast<size_t>(module.file)].displayName.c_str(),
                                module.name.c_str());
                    // Drops the content. Its fixup record is then met by the main loop as a lone
                    // one and dropped too, without further messages.
                    break;
                }
                content.offset = static_cast<uint16_t>(content.offset + part.base);
                content.segment = 0;
            }
            omf51::Record following;
            if (!reader.atEnd() && !reader.next(following, true)) {
                if (following.type == omf51::kFixup) {
                    std::vector<omf51::FixupEntry> entries;
                    if (!omf51::parse(following, entries))
                        for (const omf51::FixupEntry& f : entries)
                            ApplyFixup(moduleIndex, segmentName, originalOffset, content.offset, content.data,
                                       f);
                } else {
                    // The reader is already past this record, so it is kept for the next turn of
                    // the loop; otherwise it would be lost.
                    rec = following;
                    haveRecord = true;
                }
            }
            // Emitted only now, when the fixups have changed the bytes, so that the checksum is
            // made from the final data.
            Emit(omf51::encode(content));
            break;
        }
        case omf51::kScopeDefinition: {
            omf51::ScopeDefinition scope;
            if (omf51::parse(rec, scope)) break;
            // The map gets the scope even if debug records are not copied. A scope holds no
            // address to relocate, so its bytes are copied as they are.
            map_.ScopeLine(scope.blockType, scope.name);
            if (CopyDebug())
                Emit(std::vector<uint8_t>(bytes.begin() + static_cast<long>(rec.offset),
                                          bytes.begin() + static_cast<long>(rec.offset + rec.size())));
            break;
        }
        case omf51::kDebugItems:
        case omf51::kExtDebugItems: {
            std::vector<uint8_t> contents(rec.contents.begin(), rec.contents.end());
            std::vector<uint8_t> framed;
            if (RelocateDebug(moduleIndex, rec.type, contents, framed)) Emit(framed);
            break;
        }
        // Copied unchanged, whatever the debug settings are.
        case 0x20:
            Emit(std::vector<uint8_t>(bytes.begin() + static_cast<long>(rec.offset),
                                      bytes.begin() + static_cast<long>(rec.offset + rec.size())));
            break;
        case omf51::kSourceName:
            if (CopyDebug())
                Emit(std::vector<uint8_t>(bytes.begin() + static_cast<long>(rec.offset),
                                          bytes.begin() + static_cast<long>(rec.offset + rec.size())));
            break;
        default:
            break; // 02H, a lone 08H, 0EH, 16H, 18H, 2EH and others are dropped
        }
    }
}

} // namespace qlk
