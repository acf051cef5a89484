/*
 * Builds the map text by appending to one shared string, so its parts appear in the order the
 * methods are called: head, memory map, unresolved externals, symbol table head, then the symbol
 * lines. Section also walks the placed entries to find overlaps and passes them to the message
 * log, even when no map is wanted. WriteUnresolved likewise logs a warning for each symbol it
 * lists. The command and the link tables are only read.
 */
#include "tools/linker/LinkMap.h"

#include "tools/omf51/OmfRecords.h"

#include <algorithm>

namespace qlk {
namespace {

// The stack flag comes before the type, so such an entry shows IDATA whatever its type; types
// without a case show REG.
const char* TypeName(const PlacedEntry& e) {
    if (e.stack) return "IDATA";
    switch (e.type) {
    case kCode:
        return "CODE";
    case kXData:
        return "XDATA";
    case kData:
        return "DATA";
    case kIData:
        return "IDATA";
    case kBit:
        return "BIT";
    default:
        return "REG";
    }
}

const char* RelocationName(uint8_t relocation) {
    switch (relocation) {
    case kRelAbsolute:
        return "ABSOLUTE";
    case kRelBitAddressable:
        return "BIT_ADDR";
    case kRelInPage:
        return "INPAGE";
    case kRelInBlock:
        return "INBLOCK";
    case kRelPage:
        return "PAGE";
    default:
        return "UNIT"; // UNIT and OVERLAYABLE
    }
}

// Indexed by the type number, so the order of the letters matters. The ten letters cover 0 to 9,
// and SymbolLine prints a dash for anything higher.
const char kTypeLetters[] = "CXDIBNSPF-";

} // namespace

void LinkMap::WriteHead(const std::tm& date, const std::string& commandText) {
    std::string dateText =
        FormatText(std::string("DATE  %02d/%02d/%04d"), date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
    out_ += FormatText(std::string("MCS-51 LINKER / LOCATER  QLK V1.08%75s\r\n\r\n\r\n"), dateText.c_str());
    out_ += "MCS-51 LINKER / LOCATER  QLK V1.08, INVOKED BY:\r\n";
    out_ += commandText;
    out_ += "\r\n\r\nINPUT MODULES INCLUDED:\r\n  ";
    for (const LinkModule& m : tables_.modules) {
        out_ += command_.inputs[static_cast<size_t>(m.file)].displayName;
        out_ += " (" + m.name + ")\r\n  ";
    }
    out_ += "\r\n";
}

void LinkMap::Row(const PlacedEntry& e, bool overlap) {
    std::string& o = out_;
    o += overlap ? "* OVERLAP * " : "            ";
    // A bit entry counts base and size in bits, with bit 0 at byte 20H: base 10 prints as 0021H.2
    // and size 10 as 0001H.2.
    if (e.IsBit()) {
        o += FormatText(std::string("%-8s%04XH.%d   %04XH.%d   %-13s%s\r\n"), TypeName(e), 0x20 + e.base / 8,
                        e.base % 8, e.size / 8, e.size % 8, RelocationName(e.relocation), e.name.c_str());
    } else {
        o += FormatText(std::string("%-8s%04XH     %04XH     %-13s%s\r\n"), TypeName(e), e.base, e.size,
                        RelocationName(e.relocation), e.name.c_str());
    }
}

// Walks the list once with the furthest end so far in highest, which works only for entries
// ordered by start: one that starts above it leaves a gap, one that starts below it overlaps. With
// code at 0 to 2 and at 10H to 2FH, the gap line shows 0003H and 000DH; an entry from 28H to 37H
// is then reported as overlapping from 0028H to 002FH.
void LinkMap::Section(const std::vector<PlacedEntry>& list, bool dataSection, int overlapWarning) {
    // Positions: bits in the data section, bytes elsewhere.
    uint32_t highest = 0;
    const PlacedEntry* highestEntry = nullptr;
    for (const PlacedEntry& e : list) {
        uint32_t start = dataSection ? e.BitStart() : e.base;
        uint32_t end = dataSection ? e.BitEnd() : e.base + e.size;
        // Empty entries never overlap, and nothing can overlap until an entry with a size has been
        // seen.
        bool overlap = highestEntry && e.size > 0 && start < highest;
        if (command_.map && start > highest) {
            uint32_t length = start - highest;
            // One edge off a byte boundary is enough for the bit form: from bit 261 to 264 the gap
            // prints as 0020H.5 with length 0000H.3.
            if (dataSection && (highest % 8 != 0 || length % 8 != 0))
                out_ += FormatText(
                    std::string("                    %04XH.%d   %04XH.%d                *** GAP ***\r\n"),
                    highest / 8, highest % 8, length / 8, length % 8);
            else if (dataSection)
                out_ += FormatText(
                    std::string("                    %04XH     %04XH                  *** GAP ***\r\n"),
                    highest / 8, length / 8);
            else
                out_ += FormatText(
                    std::string("                    %04XH     %04XH                  *** GAP ***\r\n"),
                    highest, length);
        }
        if (command_.map) Row(e, overlap);
        if (overlap) {
            // Message 4 has room for whole byte addresses only, so an overlap that touches a bit
            // segment gets its text built here and bypasses the message table.
            if (dataSection && (e.IsBit() || highestEntry->IsBit())) {
                uint32_t last = highest - 1;
                log_.AddRawWarning(FormatText(std::string("\r\n*** WARNING 4: DATA SPACE MEMORY OVERLAP\r\n  "
                                                          "  FROM: %04XH.%d\r\n    TO:   %04XH.%d\r\n"),
                                              start / 8, start % 8, last / 8, last % 8));
            } else if (dataSection) {
                // base is in bytes but highest in bits, so the last occupied position is divided
                // back: a highest of 448 gives byte 37H.
                log_.Report(overlapWarning, e.base, (highest - 1) / 8);
            } else {
                log_.Report(overlapWarning, e.base, highest - 1);
            }
        }
        // An empty segment still ends where it starts: the next gap begins there.
        if (end > highest) {
            highest = end;
            if (e.size > 0) highestEntry = &e;
        } else if (!highestEntry && e.size > 0) {
            highestEntry = &e;
        }
    }
}

void LinkMap::WriteMemoryMap(const Locator& locator, const std::string& outputName,
                             const std::string& moduleName) {
    if (command_.map) {
        out_ += "\r\nLINK MAP OF MODULE:  " + outputName + " (" + moduleName + ")\r\n\r\n\r\n";
        out_ += "            TYPE    BASE      LENGTH    RELOCATION   SEGMENT NAME\r\n";
        out_ += "            -----------------------------------------------------\r\n\r\n";
        out_ += "            * * * * * * *   D A T A   M E M O R Y   * * * * * * *\r\n";
    }
    Section(locator.data, true, 4);
    if (command_.map) out_ += "\r\n            * * * * * * *  X D A T A   M E M O R Y  * * * * * * *\r\n";
    Section(locator.xdata, false, 6);
    if (command_.map) out_ += "\r\n            * * * * * * *   C O D E   M E M O R Y   * * * * * * *\r\n";
    Section(locator.code, false, 5);
}

void LinkMap::WriteUnresolved() {
    if (tables_.unresolved.empty()) return;
    out_ += "\r\n\r\n\r\nUNRESOLVED EXTERNAL SYMBOLS:\r\n";
    for (auto [m, slot] : tables_.unresolved) {
        const LinkModule& module = tables_.modules[static_cast<size_t>(m)];
        const ExternalSlot& ext = module.externals[static_cast<size_t>(slot)];
        out_ += "  " + ext.name + "\r\n";
        log_.Report(1, ext.name.c_str(),
                    command_.inputs[static_cast<size_t>(module.file)].displayName.c_str(),
                    module.name.c_str());
    }
}

void LinkMap::WriteSymbolTableHead(const std::string& outputName, const std::string& moduleName) {
    if (!SymbolTableOn()) return;
    out_ += "\r\n\r\n\r\nSYMBOL TABLE OF MODULE:  " + outputName + " (" + moduleName + ")\r\n\r\n";
    out_ += "VALUE           TYPE          NAME\r\n";
    out_ += "----------------------------------";
    out_ += "\r\n";
}

void LinkMap::ScopeLine(uint8_t blockType, const std::string& name) {
    static const char* const kScopes[] = {
        "\r\n-------         MODULE        ", "-------         DO            ",
        "-------         PROC          ",     "-------         ENDMOD        ",
        "-------         ENDDO         ",     "-------         ENDPROC       ",
    };
    // kScopes needs an entry for each block type up to kScopeProcEnd; higher types are dropped
    // before they index it.
    if (!SymbolTableOn() || blockType > omf51::kScopeProcEnd) return;
    out_ += kScopes[blockType];
    out_ += name;
    out_ += "\r\n";
}

void LinkMap::SymbolLine(int kind, uint8_t type, uint32_t value, const std::string& name) {
    if (!SymbolTableOn()) return;
    // Segment lines have no switch of their own and appear whenever the symbol table is on.
    if (kind == 0 && !command_.symbols) return;
    if (kind == 1 && !command_.publics) return;
    out_ += type <= 9 ? kTypeLetters[type] : '-';
    if (type == kBit) {
        // Bit addresses above 127 belong to special function registers whose address is a multiple
        // of 8, so 97H prints as 0090H.7; lower ones count from byte 20H, so 0AH prints as
        // 0021H.2.
        uint32_t byte = value > 127 ? (value & ~7u) : 0x20 + value / 8;
        out_ += FormatText(std::string(":%04XH.%d       "), byte, value & 7);
    } else {
        out_ += FormatText(std::string(":%02X%02XH         "), (value >> 8) & 0xFF, value & 0xFF);
    }
    out_ += kind == 0 ? "SYMBOL " : kind == 1 ? "PUBLIC " : "SEGMENT";
    out_ += "       " + name + "\r\n";
}

void LinkMap::LineNumberLine(uint32_t address, uint32_t line) {
    if (!SymbolTableOn() || !command_.lines) return;
    out_ += FormatText(std::string("C:%02X%02XH         LINE#         %-d\r\n"), (address >> 8) & 0xFF,
                       address & 0xFF, static_cast<int>(line));
}

} // namespace qlk
