#pragma once
// The texts of the control's rows and the colours of its marks.
#include "abi/GlobalData.h"
#include "memview/DumpState.h"

#include <cstdint>
#include <map>
#include <string>

namespace kiv::memview {

// " %04X " and the like by format code (0-3, anything else counts as 1),
// padded with blanks to headChars characters.
std::string FormatAddress(int formatCode, int headChars, std::int64_t address);

// A dump row of the dump and binary-file modes: shown bytes of data/valid
// (the row's bytes within the space), the rest blank; with the text part.
std::string FormatDumpRow(const DumpState& s, const std::uint8_t* data, const std::uint8_t* valid, int shown);
// A bit row: one digit per bit, " ?" when unread.
std::string FormatBitRow(const DumpState& s, const std::uint8_t* data, const std::uint8_t* valid, int shown);
// The address column of a disassembly page entry.
std::string DisasmAddressText(const DumpState& s, const DisasmLine& line);

struct MarkColors {
    COLORREF background = 0;
    COLORREF text = 0;
};

// Each channel on its own: 61H-80H gives FFH, 81H-A0H gives 00H, any other v gives FFH - v.
COLORREF ContrastColor(COLORREF background);

class ColorTable {
  public:
    // The table of the dump modes or of the disassembly mode; colours the
    // options give are read from colors (defaults when it is null).
    void Load(bool disasm, const _ColorOption* colors);
    MarkColors Of(std::uint16_t mark) const;
    // The mark whose colours a disassembly line with these marks takes.
    static std::uint16_t LineMark(std::uint16_t marks);

  private:
    std::map<std::uint16_t, MarkColors> table_;
};

} // namespace kiv::memview
