/*
 * Turns symbol records into the strings of the variable list. RawCells writes a record's fields as
 * text once, and the flat and tree texts are then made from that row alone, reading its
 * hexadecimal codes back into numbers to look up their names. PassesFilter works on the record
 * itself, so it can be asked before a row is made.
 */
#include "plugins/symbols/VariableTexts.h"

#include "platform/core/Gbk.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/symbols/OperateTable.h"

#include <cstdio>
#include <cstring>

namespace kiv::symscope {

namespace {

// value in upper-case hexadecimal, at least digits long (leading zeros).
std::string Hex(unsigned long value, int digits) {
    // Digits are written from the end backwards. The do loop gives 0 its one digit, and the second
    // loop pads: 10 with two digits becomes "A", then "0A".
    char text[32];
    char* end = text + sizeof text;
    char* p = end;
    do {
        *--p = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value);
    while (end - p < digits && p > text)
        *--p = '0';
    return std::string(p, end);
}

// An empty cell gives -1 because 0 is a real code, such as the code space.
int Code(const std::string& hex) {
    return hex.empty() ? -1 : plugin::HexStrToInt(hex);
}

std::string Suffix(const RawRow& row) {
    return std::string(TypeSuffix(Code(row[Type])));
}

std::string AddressIn(const RawRow& row, int hexDisplay) {
    return hexDisplay == 1 ? "(0x" + row[Addr] + ")" : "(" + row[Addr] + "H)";
}

// A name of more than 20 characters is cut to 17 and followed by "...", then
// padded with blanks to 20; the cut never splits a two-byte character.
std::string TreeName(const std::string& name) {
    std::string out = name;
    if (out.size() > 20) {
        // If byte 17 is the second half of a character, the cut moves back to 16; with the dots
        // that makes 19 bytes, and the padding below adds one blank.
        std::size_t cut = 17;
        if (!IsGbkCharBoundary(out, cut)) cut = GbkCharStart(out, cut);
        out = out.substr(0, cut) + "...";
    }
    if (out.size() < 20) out.append(20 - out.size(), ' ');
    return out;
}

} // namespace

std::string FieldText(const char (&field)[32]) {
    return std::string(field, strnlen(field, sizeof field));
}

// The space numbers do not follow the order of the boxes: 3 is IData and 4 is Bit.
bool PassesFilter(const SymVariableRecord& r, const SpaceFilter& f) {
    switch (r.nSpace) {
    case 0:
        return f.code;
    case 1:
        return f.xdata;
    case 2:
        return f.data;
    case 3:
        return f.idata;
    case 4:
        return f.bit;
    case 7:
        return f.pdata;
    default:
        return false;
    }
}

RawRow RawCells(const SymVariableRecord& r, long loadPosition, bool isPublic) {
    RawRow row;
    char id[16];
    std::snprintf(id, sizeof id, "%010ld", loadPosition);
    row[ID] = id;
    row[Flag] = "False";
    row[Module] = isPublic ? "Public" : FieldText(r.szModule);
    row[Type] = Hex(r.nType, 2);
    row[Name] = FieldText(r.szName);
    row[BLoc] = Hex(r.nKind, 2);
    row[Field] = Hex(r.nSpace, 2);
    row[Bank] = Hex(r.nBank, 2);
    std::uint16_t address;
    // Copied by bytes because an offset such as 67 need not be aligned for a direct read.
    std::memcpy(&address, reinterpret_cast<const char*>(&r) + 67, sizeof address);
    row[Addr] = Hex(address, 4);
    std::int32_t further;
    std::memcpy(&further, reinterpret_cast<const char*>(&r) + 70, sizeof further);
    // Going through 32 unsigned bits stops a negative value from being widened with its sign: -1
    // gives FFFFFFFF where long has 64 bits too.
    row[Ptr] = Hex(std::uint32_t(further), 4);
    return row;
}

std::string FlatTypeText(const RawRow& row) {
    return std::string(TypeName(Code(row[Type])));
}

std::string FlatNameText(const RawRow& row) {
    return row[Name] + Suffix(row);
}

std::string FlatSpaceText(const RawRow& row, int hexDisplay) {
    const std::string_view space = SpaceName(Code(row[Field]));
    // A space without a name leaves the cell empty, address included; TreeLineText still shows the
    // address.
    if (space.empty()) return {};
    return std::string(space) + AddressIn(row, hexDisplay);
}

std::string FlatAddressText(const RawRow& row, int hexDisplay) {
    return hexDisplay == 1 ? "0x" + row[Addr] : row[Addr] + "H";
}

std::string FlatScopeText(const RawRow& row) {
    return std::string(ScopeKindName(Code(row[BLoc])));
}

// For a function main at 0100H in code space the line is "main" padded to 20, then "
// ==>code(0100H),", the type name with "()", a comma and the scope kind.
std::string TreeLineText(const RawRow& row, int hexDisplay) {
    std::string line = TreeName(row[Name]) + "  ==>" + std::string(SpaceName(Code(row[Field])));
    line += hexDisplay == 1 ? "(0x" + row[Addr] + ")," : "(" + row[Addr] + "H),";
    line += std::string(TypeName(Code(row[Type]))) + Suffix(row) + "," +
            std::string(ScopeKindName(Code(row[BLoc])));
    return line;
}

} // namespace kiv::symscope
