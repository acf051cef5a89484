#pragma once
// The texts a watch row derives from its _WatchItem: the value in binary,
// decimal or hexadecimal, the attribute (space, address, type), the error
// text of a failed evaluation, the default display format, the value
// description of the editor's tooltips, and the shortening of a text to its
// cell. Window-free, so the grid and its tests share them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "abi/MessageRecords.h"

// Display formats of a watch row; the format icons use the same codes.
enum : int { WATCH_FORMAT_BINARY = 0, WATCH_FORMAT_DECIMAL = 1, WATCH_FORMAT_HEX = 2 };

// Values of the watch panes' display option (View_Value_Display).
enum : int { WATCH_DISPLAY_BY_TYPE = 0, WATCH_DISPLAY_HEX = 1, WATCH_DISPLAY_DECIMAL = 2 };

// The module whose string table holds the watch rows' error texts.
inline constexpr const char* kDockBarStrings = "KivDockBar";
// The text of a string number of the panes' table (GBK).
std::string DockBarString(unsigned number);
// The watch grid's string numbers.
enum : unsigned { IDS_WATCH_PROMPT = 32062 };

// True for the type codes whose value is a float: WATCH_TYPE_FLOAT and
// WATCH_TYPE_FLOAT_ALT (a double is not shown as one).
bool IsWatchFloatType(int type);

// True when the row shows a value of its own: pointers always, otherwise
// objects in code, xdata, data, idata or bit space that are not compound
// (an array, or a type with a debug-information descriptor).
bool IsWatchScalar(const _WatchItem& item);

// The format a freshly evaluated row starts with: the option fixes it, or
// hexadecimal for unsigned types and types from struct on, else decimal.
int WatchDefaultFormat(const _WatchItem& item, int displayOption);

// The value in one display format; "????" when the read failed.
std::string WatchValueText(const _WatchItem& item, int format);

// The attribute column: "space(type)" for constants and numbers,
// "space:ADDR, type" (plus the character of a printable char) otherwise,
// empty for rows without a value to show.
std::string WatchAttributeText(const _WatchItem& item);

// The error text of a string number; empty for a number without a text.
std::string WatchErrorText(int number);

// The value and attribute columns of a row in its display format.
struct WatchRowTexts {
    std::string value;
    std::string attribute;
};
WatchRowTexts FormatWatchRow(const _WatchItem& item, int format);

// The tooltip description of an evaluated record: decimal and hexadecimal
// (and, in assembler style, binary for one byte), followed by the space and
// address. assemblerStyle selects "0..H" / "..B" over "0x..".
std::string WatchValueDescription(const _WatchItem& item, bool assemblerStyle);

// Shortens a GBK text to fit a cell of cellWidth pixels (with 5 pixels of
// margin): characters are dropped from the end and the new last character
// becomes '.', down to one character and its full stop. measure gives the
// width of a text in pixels.
std::string ShortenTextToCell(std::string_view text, int cellWidth,
                              const std::function<int(std::string_view)>& measure);

// The watch record of a local variable as the debug-information reader
// lists it; a name that fills its field is cut at a character boundary so
// the record's name stays terminated.
_WatchItem WatchItemFromLocal(const _LocalVariableItem& local);

// Element index of an array read in bulk: element0 is the evaluator's
// element record, data and flags its dump of dumpSize bytes (each element
// most significant byte first, a flag of 1 per byte read). Elements beyond
// the dump, or with any byte unread, are marked as failed reads.
_WatchItem WatchArrayElement(const _WatchItem& element0, int index, const std::uint8_t* data,
                             const std::uint8_t* flags, std::uint32_t dumpSize);
