#pragma once
// Gives every combined segment an absolute address and makes publics absolute.
#include "tools/linker/LinkCommand.h"
#include "tools/linker/LinkMessages.h"
#include "tools/linker/LinkTables.h"

#include <string>
#include <vector>

namespace qlk {

// One row of a space list. Base and size of a BIT segment are in bits.
struct PlacedEntry {
    enum Kind { kSegment, kAbsolute, kRegBank };
    Kind kind = kSegment;
    int index = -1; // head segment, absolute segment or bank number
    uint8_t type = 0;
    uint8_t relocation = 0;
    uint32_t base = 0;
    uint32_t size = 0;
    bool stack = false;
    std::string name;

    bool IsBit() const { return type == kBit; }
    // Positions in bits: a byte segment from base * 8, a BIT segment from 256 + base.
    uint32_t BitStart() const { return IsBit() ? 256 + base : base * 8; }
    uint32_t BitEnd() const { return IsBit() ? 256 + base + size : (base + size) * 8; }
    // Byte range; a BIT segment covers the bytes holding its bits.
    uint32_t ByteStart() const { return IsBit() ? 0x20 + base / 8 : base; }
    uint32_t ByteEnd() const {
        if (!IsBit()) return base + size;
        return size == 0 ? ByteStart() : 0x20 + (base + size - 1) / 8 + 1;
    }
};

class Locator {
  public:
    Locator(const LinkCommand& command, LinkTables& tables, MessageLog& log)
        : command_(command), tables_(tables), log_(log) {}

    void Locate();

    // Address-ordered space lists (the data list by bit position).
    std::vector<PlacedEntry> code, xdata, data;

  private:
    struct Space {
        uint32_t start;
        uint32_t limit;
        const char* name;
        std::vector<PlacedEntry>* list;
    };
    Space SpaceOf(const LinkSegment& head);
    bool SizeCheck(LinkSegment& head);
    uint32_t Align(const LinkSegment& head, uint32_t candidate) const;
    void Allocate(int head);
    void AllocateBytes(int head);
    void AllocateBits(int head);
    void PlaceFixed(int head, uint32_t address);
    void Place(int head, uint32_t base);
    void Insert(std::vector<PlacedEntry>& list, PlacedEntry entry, bool byBits);
    void ApplyControl(int control);
    void AllocateRemaining(bool (*filter)(const LinkSegment&));
    void PlaceStacks();
    void MakePublicsAbsolute();

    const LinkCommand& command_;
    LinkTables& tables_;
    MessageLog& log_;
    std::vector<int> stacks_;
};

} // namespace qlk
