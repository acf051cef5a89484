#pragma once
// The variable list's rows: the raw cell values of a symbol record, the
// memory-space filter, and the texts drawn in the flat and tree views. No Qt.
#include "outside/symparse/Symparse.h"

#include <array>
#include <string>
#include <vector>

namespace kiv::symscope {

// The symbols as the reader gives them: the publics, then each module's
// private symbols.
struct SymbolLists {
    std::vector<SymVariableRecord> publics;
    std::vector<std::vector<SymVariableRecord>> modules;
};

// A 32-byte name field that may lack its NUL, read within its 32 bytes.
std::string FieldText(const char (&field)[32]);

// The memory-space boxes, in the order Code, XData, Data, Bit, PData, IData.
struct SpaceFilter {
    bool code = true, xdata = true, data = true, bit = true, pdata = true, idata = true;
};
// Spaces 0-4 follow their boxes, 7 follows PData; all others never pass.
bool PassesFilter(const SymVariableRecord& record, const SpaceFilter& filter);

// The raw values of the list's columns, in column order: ID, flag, module,
// type, name, scope kind, space, bank, address, further value.
enum Column { ID, Flag, Module, Type, Name, BLoc, Field, Bank, Addr, Ptr, ColumnCount };
using RawRow = std::array<std::string, ColumnCount>;
// loadPosition gives the ID (ten decimal digits); a public symbol's module is
// "Public".
RawRow RawCells(const SymVariableRecord& record, long loadPosition, bool isPublic);

// The texts drawn for the flat view's cells (hexDisplay: HexDisplay of the
// general options, 0 "0100H", 1 "0x0100").
std::string FlatTypeText(const RawRow& row);
std::string FlatNameText(const RawRow& row);                  // "main()" for a function, "buf[]" for an array
std::string FlatSpaceText(const RawRow& row, int hexDisplay); // "code(0100H)" or "code(0x0100)"
std::string FlatAddressText(const RawRow& row, int hexDisplay); // "0100H" or "0x0100"
std::string FlatScopeText(const RawRow& row);
// The line a symbol row draws in the tree view's module column.
std::string TreeLineText(const RawRow& row, int hexDisplay);

} // namespace kiv::symscope
