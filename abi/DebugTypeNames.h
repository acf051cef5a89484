// The debug table's type codes 0-41 (the codes Symparse hands out, carried
// by a _WatchItem and the symbol viewers' records) and their names as the
// watch pane and the symbol viewers show them; a code without a name has an
// empty text.
#pragma once

#include <array>
#include <string_view>

// Codes 13-31 are unused; from 32 on a code names a kind of compound or
// derived type.
enum : int {
    WATCH_TYPE_NULL = 0,
    WATCH_TYPE_BIT = 1,
    WATCH_TYPE_CHAR = 2,
    WATCH_TYPE_UCHAR = 3,
    WATCH_TYPE_INT = 4,
    WATCH_TYPE_UINT = 5,
    WATCH_TYPE_LONG = 6,
    WATCH_TYPE_ULONG = 7,
    WATCH_TYPE_FLOAT = 8,
    WATCH_TYPE_DOUBLE = 9,
    WATCH_TYPE_LABEL = 10,
    WATCH_TYPE_VOID = 11,
    // The debug table's second code for a 4-byte float: named, sized and
    // shown as WATCH_TYPE_FLOAT.
    WATCH_TYPE_FLOAT_ALT = 12,
    WATCH_TYPE_STRUCT = 32,
    WATCH_TYPE_UNION = 33,
    WATCH_TYPE_ENUM = 34,
    WATCH_TYPE_POINTER = 35,
    WATCH_TYPE_GENERIC_POINTER = 36,
    WATCH_TYPE_FUNCTION = 37,
    WATCH_TYPE_ARRAY = 38,
    WATCH_TYPE_LIST = 39,
    WATCH_TYPE_TYPEDEF = 40,
    WATCH_TYPE_ADDRESS = 41,
};

// clang-format off
inline constexpr std::array<std::string_view, WATCH_TYPE_ADDRESS + 1> kDebugTypeNames = {
    // 0-12
    "null", "bit", "char", "unsigned char",
    "int", "unsigned int", "long", "unsigned long",
    "float", "double", "label", "void", "float",
    // 13-31: unused
    "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "",
    // 32-41
    "struct", "union", "enum", "pointer", "general pointer",
    "function", "array", "list", "typedef", "address",
};
// clang-format on
