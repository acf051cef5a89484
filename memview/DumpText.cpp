/*
 * Builds the row texts of the control and maps its marks to colour pairs. The row builders read
 * data and valid in parallel and fill the cells past shown with blanks of equal width, so columns
 * line up on a short last row. For disassembly, LineMark reduces a set of marks to one, whose
 * colours Of finds in the table that Load filled.
 */
#include "memview/DumpText.h"

#include "memview/DumpLineLayout.h"

#include <algorithm>
#include <cstdio>

namespace kiv::memview {

// The format gives a minimum of digits, so a larger address widens the text instead of being cut.
// Code 1 with address 1FH and headChars 8 gives " 001F " plus two blanks.
std::string FormatAddress(int formatCode, int headChars, std::int64_t address) {
    static const char* const kFormats[] = {" %02X ", " %04X ", " %06X ", " %08X "};
    if (formatCode < 0 || formatCode > 3) formatCode = 1;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, kFormats[formatCode], static_cast<unsigned>(address & 0xFFFFFFFF));
    std::string text = buffer;
    // The clamp keeps a negative width from becoming a huge unsigned one.
    const std::size_t width = static_cast<std::size_t>(std::clamp(headChars, 0, 64));
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

namespace {
bool IsAsciiAlnum(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

std::string FormatDumpRow(const DumpState& s, const std::uint8_t* data, const std::uint8_t* valid,
                          int shown) {
    const int group = s.displayWidth == kWidthDword ? 4 : s.displayWidth == kWidthWord ? 2 : 1;
    std::string row, text;
    for (int i = 0; i < s.bytesPerRow; ++i) {
        // The dash before byte 8 appears only in rows of 16 bytes or more, and turns blank when
        // the row ends earlier.
        if (s.bytesPerRow / 8 > 1 && i == 8) row += i < shown ? " -" : "  ";
        // The blank opens each group, and bytes stay in memory order: 12 34 56 78 in word width
        // gives " 1234 5678".
        if (i % group == 0) row += ' ';
        if (i < shown) {
            if (valid[i] == 1) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", data[i]);
                row += hex;
            } else {
                row += "??";
            }
            // An unread byte shows as a dot here, whatever data holds for it.
            text += IsAsciiAlnum(data[i]) && valid[i] == 1 ? static_cast<char>(data[i]) : '.';
        } else {
            row += "  ";
            text += ' ';
        }
    }
    if (s.textPart) row += "   " + text;
    return row;
}

std::string FormatBitRow(const DumpState& s, const std::uint8_t* data, const std::uint8_t* valid, int shown) {
    std::string row;
    for (int i = 0; i < s.bytesPerRow; ++i) {
        if (s.bytesPerRow / 8 > 1 && i == 8) row += i < shown ? " -" : "  ";
        if (i >= shown)
            row += "  ";
        else if (valid[i] == 1)
            row += data[i] ? " 1" : " 0";
        else
            row += " ?";
    }
    return row;
}

std::string DisasmAddressText(const DumpState& s, const DisasmLine& line) {
    if (line.kind == kLineSource) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "    LINE:%d", line.line + 1);
        return buffer;
    }
    if (line.kind == kLineInstruction) return FormatAddress(s.AddressFormat(), s.HeadChars(), line.address);
    return {};
}

COLORREF ContrastColor(COLORREF background) {
    COLORREF out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned v = (background >> shift) & 0xFF;
        // Plain inversion fails for middle values: 7DH would give 82H, almost the same shade. Such
        // values go to an extreme instead, here FFH.
        const unsigned c = v >= 0x61 && v <= 0x80 ? 0xFF : v >= 0x81 && v <= 0xA0 ? 0x00 : 255 - v;
        out |= COLORREF(c) << shift;
    }
    return out;
}

void ColorTable::Load(bool disasm, const _ColorOption* c) {
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    _ColorOption defaults{};
    if (!c) {
        defaults.Head_BG = RGB(125, 125, 125);
        defaults.Head_FG = white;
        defaults.SrcText_BG = RGB(255, 255, 224);
        defaults.SrcText_FG = RGB(0, 0, 128);
        defaults.PaneText_BG = white;
        defaults.PaneText_FG = black;
        defaults.PanePC_BG = RGB(255, 255, 0);
        defaults.Caret_BG = RGB(0, 0, 128);
        defaults.BkPt_BG = RGB(255, 0, 0);
        // c now points at a local, which is enough because the table stores the colour values
        // themselves.
        c = &defaults;
    }
    table_.clear();
    // Only the disassembly takes its normal and head colours from the options; the dump modes use
    // fixed ones. Changed and selected are fixed in both.
    table_[kMarkNormal] = disasm ? MarkColors{c->PaneText_BG, c->PaneText_FG} : MarkColors{white, black};
    table_[kMarkHead] = disasm ? MarkColors{c->Head_BG, c->Head_FG} : MarkColors{RGB(125, 125, 125), white};
    table_[kMarkChanged] = {white, RGB(255, 0, 0)};
    table_[kMarkSelected] = {black, white};
    table_[kMarkSource] = {c->SrcText_BG, c->SrcText_FG};
    table_[kMarkPc] = {c->PanePC_BG, ContrastColor(c->PanePC_BG)};
    table_[kMarkCaret] = {c->Caret_BG, ContrastColor(c->Caret_BG)};
    table_[kMarkBreakpoint] = {c->BkPt_BG, ContrastColor(c->BkPt_BG)};
}

MarkColors ColorTable::Of(std::uint16_t mark) const {
    auto it = table_.find(mark);
    if (it == table_.end()) it = table_.find(kMarkNormal);
    // Before Load the table is empty, and every mark gets black on white.
    return it == table_.end() ? MarkColors{RGB(255, 255, 255), 0} : it->second;
}

std::uint16_t ColorTable::LineMark(std::uint16_t marks) {
    if (marks & kMarkCaret) return kMarkCaret;
    if (marks & kMarkPc) return kMarkPc;
    // This compares the whole value, so breakpoint colours apply only when no other mark is set;
    // the caret and the program counter have already won above.
    if (marks == kMarkBreakpoint) return kMarkBreakpoint;
    if (marks & kMarkSource) return kMarkSource;
    return kMarkNormal;
}

} // namespace kiv::memview
