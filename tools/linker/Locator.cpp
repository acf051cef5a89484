/*
 * Finds addresses for the combined segments of pass 1, then turns relocatable public symbols into
 * absolute ones. Locate drives the work: register banks and absolute segments enter the lists
 * first, then the command's controls are applied, with searches for leftover segments between and
 * after them. A request with an address goes to PlaceFixed, one without to Allocate, which seeks
 * the first gap that fits. Success ends in Place, which stores the bases and adds a sorted entry
 * that later searches step around. DATA, IDATA, BIT and register banks share one list because they
 * overlap in on-chip memory.
 */
#include "tools/linker/Locator.h"

#include <algorithm>

namespace qlk {
namespace {

// A refused type becomes error 112 in ApplyControl. The BIT control also takes byte segments,
// whose bit address ApplyControl converts to a byte address first.
bool ControlAccepts(int control, uint8_t type) {
    switch (control) {
    case kLocPrecede:
        return type == kData || type == kIData;
    case kLocBit:
        return type == kBit || type == kData || type == kIData;
    case kLocData:
        return type == kData || type == kIData;
    case kLocIdata:
    case kLocStack:
        return type == kIData;
    case kLocXdata:
        return type == kXData;
    case kLocCode:
        return type == kCode;
    default:
        return false;
    }
}

bool NeedsPageStart(uint8_t relocation) {
    return relocation == kRelPage || relocation == kRelInPage;
}

} // namespace

Locator::Space Locator::SpaceOf(const LinkSegment& head) {
    switch (head.type) {
    case kCode:
        return {command_.start[kSpaceCode], 65536, "CODE", &code};
    case kXData:
        return {command_.start[kSpaceXdata], 65536, "XDATA", &xdata};
    case kData:
        // Bit-addressable bytes exist only at 0x20 to 0x2F, so this range is fixed and the DATA
        // start address of the command does not apply.
        if (head.totalRelocation == kRelBitAddressable) return {0x20, 0x30, "DATA", &data};
        return {command_.start[kSpaceData], 128, "DATA", &data};
    case kIData:
        return {command_.start[kSpaceIdata], static_cast<uint32_t>(command_.ramSize), "IDATA", &data};
    default:
        // Start and limit are bit addresses here, 0 to 127, unlike the byte values of the other
        // spaces.
        return {command_.start[kSpaceBit], 128, "BIT", &data};
    }
}

// Judges the size alone, before any address is known. With a DATA start of 0x20, a 120-byte
// segment passes against the limit of 128, and is refused only by the search, which finds just 96
// bytes left.
bool Locator::SizeCheck(LinkSegment& head) {
    uint32_t size = head.totalSize;
    int error = 0;
    switch (head.totalRelocation) {
    case kRelBitAddressable:
        error = size > 16 ? 117 : 0;
        break;
    case kRelInPage:
        error = size > 256 ? 115 : 0;
        break;
    case kRelInBlock:
        error = size > 2048 ? 116 : 0;
        break;
    case kRelAbsolute:
        break;
    default: {
        // The size check knows the space's full extent; RAMSIZE only limits
        // where IDATA segments can go (a too large one is 107 there).
        uint32_t limit = head.type == kIData ? 256 : SpaceOf(head).limit;
        error = size > limit ? 106 : 0;
        break;
    }
    }
    if (error) {
        log_.Report(error, head.name.c_str());
        head.failed = true;
        return false;
    }
    return true;
}

uint32_t Locator::Align(const LinkSegment& head, uint32_t candidate) const {
    // Rounds up to the next 256-byte page: 0x1234 becomes 0x1300, while 0x1200 stays.
    if (NeedsPageStart(head.totalRelocation)) candidate = (candidate + 0xFF) & ~0xFFu;
    // An INBLOCK segment must not cross a 2 KB block: its jumps are 11-bit.
    if (head.totalRelocation == kRelInBlock && head.totalSize > 0 &&
        (candidate >> 11) != ((candidate + head.totalSize - 1) >> 11))
        candidate = ((candidate >> 11) + 1) << 11;
    return candidate;
}

void Locator::Insert(std::vector<PlacedEntry>& list, PlacedEntry entry, bool byBits) {
    // The shared on-chip list mixes BIT entries, based in bits, with byte entries, so it needs the
    // common bit scale; CODE and XDATA sort by plain base.
    auto key = [byBits](const PlacedEntry& e) { return byBits ? e.BitStart() : e.base; };
    // upper_bound puts an entry behind those with an equal key, so ties keep the order of
    // insertion.
    auto it = std::upper_bound(list.begin(), list.end(), entry,
                               [&](const PlacedEntry& a, const PlacedEntry& b) { return key(a) < key(b); });
    list.insert(it, std::move(entry));
}

// The caller has already checked the range. Parts are laid end to end along the chain: sizes 5 and
// 3 at base 0x30 give bases 0x30 and 0x35. Only the head gets a list entry, covering the total
// size.
void Locator::Place(int headIndex, uint32_t base) {
    LinkSegment& head = tables_.segments[static_cast<size_t>(headIndex)];
    head.placed = true;
    uint32_t at = base;
    for (int p = headIndex; p >= 0; p = tables_.segments[static_cast<size_t>(p)].next) {
        LinkSegment& part = tables_.segments[static_cast<size_t>(p)];
        part.placed = true;
        part.base = at;
        at += part.size;
    }
    PlacedEntry entry;
    entry.kind = PlacedEntry::kSegment;
    entry.index = headIndex;
    entry.type = head.type;
    entry.relocation = head.totalRelocation;
    entry.base = base;
    entry.size = head.totalSize;
    // Copied at this moment, so the head's stack flag must be set before placing.
    entry.stack = head.stack;
    entry.name = head.name;
    Space space = SpaceOf(head);
    Insert(*space.list, std::move(entry), space.list == &data);
}

void Locator::AllocateBytes(int headIndex) {
    LinkSegment& head = tables_.segments[static_cast<size_t>(headIndex)];
    Space space = SpaceOf(head);
    uint32_t size = head.totalSize;
    uint32_t candidate = Align(head, space.start);
    // The list is in address order, so the candidate only moves up. For 10 bytes from 0 with 0-7
    // and 0x10-0x17 taken, it goes to 8, finds a gap of only 8, and settles at 0x18.
    for (const PlacedEntry& e : *space.list) {
        uint32_t start = e.ByteStart(), end = e.ByteEnd();
        if (candidate < start && start - candidate >= size) {
            if (candidate + size <= space.limit) {
                Place(headIndex, candidate);
                return;
            }
            // Later gaps lie higher still, so none can end within the limit; the test after the
            // loop fails too and reports 107.
            break;
        }
        // An entry lying wholly below the candidate, such as one nested in a larger entry, must
        // not pull it back. The new position is aligned again because an entry may end anywhere.
        if (candidate < end) candidate = Align(head, end);
    }
    if (candidate < space.limit && space.limit - candidate >= size) {
        Place(headIndex, candidate);
        return;
    }
    head.failed = true;
    log_.Report(107, space.name, head.name.c_str());
}

void Locator::AllocateBits(int headIndex) {
    LinkSegment& head = tables_.segments[static_cast<size_t>(headIndex)];
    uint32_t size = head.totalSize;
    // Works in bits counted from byte 0 of the memory, where bit address 0 is bit 0 of byte 0x20,
    // or 256. Place gets the bit address, hence the subtraction of 256 below.
    uint32_t candidate = 256 + command_.start[kSpaceBit];
    for (const PlacedEntry& e : data) {
        uint32_t start, end;
        if (e.IsBit()) {
            start = e.BitStart();
            end = e.BitEnd();
        } else {
            if (e.ByteEnd() <= 0x20) continue;
            if (e.ByteStart() >= 0x30) break;
            // Bytes 0x21 and 0x22 block bits 264 to 279. A 10-bit segment starting at 256 has only
            // 8 free bits before them, so it moves to 280, bit address 24.
            start = e.ByteStart() * 8;
            end = e.ByteEnd() * 8;
        }
        if (candidate < start && start - candidate >= size) {
            Place(headIndex, candidate - 256);
            return;
        }
        if (candidate < end) candidate = end;
    }
    // 0x180 is bit 0 of byte 0x30, the first one past the bit-addressable area.
    if (candidate < 0x180 && 0x180 - candidate >= size) {
        Place(headIndex, candidate - 256);
        return;
    }
    head.failed = true;
    log_.Report(107, "BIT", head.name.c_str());
}

void Locator::Allocate(int headIndex) {
    LinkSegment& head = tables_.segments[static_cast<size_t>(headIndex)];
    // Makes repeated calls harmless: a segment is placed once, and a refused one is not reported
    // again.
    if (head.placed || head.failed) return;
    if (!SizeCheck(head)) return;
    if (head.type == kBit)
        AllocateBits(headIndex);
    else
        AllocateBytes(headIndex);
}

void Locator::PlaceFixed(int headIndex, uint32_t address) {
    LinkSegment& head = tables_.segments[static_cast<size_t>(headIndex)];
    if (head.placed || head.failed) return;
    if (!SizeCheck(head)) return;
    Space space = SpaceOf(head);
    uint32_t size = head.totalSize;
    if (address < space.start || address >= space.limit || address + size > space.limit) {
        head.failed = true;
        log_.Report(114, head.name.c_str(), address, size);
        return;
    }
    bool misaligned = NeedsPageStart(head.totalRelocation) && (address & 0xFF) != 0;
    if (head.totalRelocation == kRelInBlock && size > 0 && (address >> 11) != ((address + size - 1) >> 11))
        misaligned = true;
    // Only a warning: the address given in the command wins over the alignment, and the segment is
    // placed there anyway.
    if (misaligned) log_.Report(3, head.name.c_str());
    Place(headIndex, address);
}

void Locator::ApplyControl(int control) {
    for (const LocateItem& item : command_.locate[control]) {
        int h = tables_.FindSegment(item.name);
        if (h < 0) {
            log_.Report(110, item.name.c_str());
            continue;
        }
        LinkSegment& head = tables_.segments[static_cast<size_t>(h)];
        if (!ControlAccepts(control, head.type)) {
            log_.Report(112, item.name.c_str());
            continue;
        }
        // The first control to place a segment wins; naming it again later changes nothing.
        if (head.placed || head.failed) continue;
        // Set before placing, so that the entry carries the flag and AllocateRemaining leaves the
        // segment alone.
        if (control == kLocStack) head.stack = true;
        if (item.address == kNoAddress) {
            if (control == kLocStack)
                stacks_.push_back(h);
            else
                Allocate(h);
            continue;
        }
        uint32_t address = item.address;
        if (control == kLocBit && head.type != kBit) {
            // A byte segment in the BIT control is given by the bit address of its bit 0.
            if (address % 8 != 0 || address >= 128) {
                log_.Report(111, item.name.c_str());
                continue;
            }
            // Bit address 8 stands for byte 0x21; 127 is the highest bit address, so the result
            // stays within 0x20 to 0x2F.
            address = 0x20 + address / 8;
        }
        PlaceFixed(h, address);
    }
}

void Locator::AllocateRemaining(bool (*filter)(const LinkSegment&)) {
    for (int h : tables_.heads) {
        const LinkSegment& head = tables_.segments[static_cast<size_t>(h)];
        if (!head.placed && !head.failed && !head.stack && filter(head)) Allocate(h);
    }
}

void Locator::PlaceStacks() {
    for (int h : stacks_) {
        // Measured afresh for each stack, so a second one lands above the first. PlaceFixed then
        // checks the end against RAMSIZE and reports 114 if it does not fit.
        uint32_t top = 0;
        for (const PlacedEntry& e : data)
            top = std::max(top, e.ByteEnd());
        PlaceFixed(h, top);
    }
}

// Adds bases to the values in place and leaves the segment numbers as they are, so it must run
// just once, after all placing.
void Locator::MakePublicsAbsolute() {
    for (const LinkModule& module : tables_.modules) {
        for (int p : module.publics) {
            LinkSymbol& symbol = tables_.publics[static_cast<size_t>(p)];
            if (symbol.segment == 0) continue;
            int partIndex = module.segmentOf[symbol.segment];
            const LinkSegment& part = tables_.segments[static_cast<size_t>(partIndex)];
            if (!part.placed) {
                log_.Report(105, symbol.name.c_str(), part.name.c_str());
                continue;
            }
            if (symbol.type == kBit && part.type == kData)
                symbol.value = ((symbol.value & 0xFF) + part.base * 8 - 256) & 0xFFFF;
            else
                symbol.value = (symbol.value + part.base) & 0xFFFF;
        }
    }
}

void Locator::Locate() {
    // Each bank in the mask takes its 8 bytes, bank 2 for example 0x10 to 0x17, before any search
    // runs.
    for (int bank = 0; bank < 4; ++bank) {
        if (!(tables_.bankMask & (1u << bank))) continue;
        PlacedEntry entry;
        entry.kind = PlacedEntry::kRegBank;
        entry.index = bank;
        entry.type = kTypeReg;
        entry.relocation = kRelAbsolute;
        entry.base = static_cast<uint32_t>(bank) * 8;
        entry.size = 8;
        entry.name = "\"REG BANK " + std::to_string(bank) + "\"";
        Insert(data, std::move(entry), true);
    }
    for (size_t i = 0; i < tables_.absolutes.size(); ++i) {
        const AbsoluteSegment& a = tables_.absolutes[i];
        PlacedEntry entry;
        entry.kind = PlacedEntry::kAbsolute;
        entry.index = static_cast<int>(i);
        entry.type = a.type;
        entry.relocation = kRelAbsolute;
        entry.base = a.base;
        entry.size = a.size;
        if (a.type == kCode)
            Insert(code, std::move(entry), false);
        else if (a.type == kXData)
            Insert(xdata, std::move(entry), false);
        else
            Insert(data, std::move(entry), true);
    }

    ApplyControl(kLocPrecede);
    ApplyControl(kLocBit);
    // BIT and bit-addressable segments can live in just 16 bytes, so they are settled before
    // ordinary DATA segments could fill these.
    AllocateRemaining(
        [](const LinkSegment& s) { return s.type == kBit || s.totalRelocation == kRelBitAddressable; });
    ApplyControl(kLocData);
    AllocateRemaining([](const LinkSegment& s) { return s.type == kData; });
    ApplyControl(kLocIdata);
    ApplyControl(kLocStack);
    ApplyControl(kLocXdata);
    ApplyControl(kLocCode);
    for (int h : tables_.heads) {
        LinkSegment& head = tables_.segments[static_cast<size_t>(h)];
        if (head.type != kIData || head.placed || head.failed || head.stack) continue;
        // A segment of this name is treated as a stack even when no STACK control names it; one
        // already placed or marked was skipped above.
        if (head.name == "?STACK") {
            head.stack = true;
            stacks_.push_back(h);
        } else {
            Allocate(h);
        }
    }
    // Has to follow the loop above, since any IDATA segment placed later could not be counted in
    // the top address.
    PlaceStacks();
    AllocateRemaining([](const LinkSegment& s) { return s.type == kXData; });
    AllocateRemaining([](const LinkSegment& s) { return s.type == kCode; });
    MakePublicsAbsolute();
}

} // namespace qlk
