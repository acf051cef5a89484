#pragma once
// Helpers shared by the plug-in libraries: bit operations, number parsing and
// formatting, fixed-width padding, comma fields, parameter-block access, the
// driver's stored port settings and a few checks.
//
// Texts are GBK byte strings. To trim is to remove leading and trailing bytes
// up to and including the blank (blanks and control characters). No function
// keeps state between calls and none throws: every failure is a result value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::plugin {

// ---- bits of the low byte (n = 0..7) -------------------------------------
int GetBit(int value, int n);
int ClearBit(int value, int n); // bits above the low byte stay as they are
int SetBit(int value, int n);
int ToggleBit(int value, int n);

// ---- unaligned little-endian reads ----------------------------------------
std::uint32_t GetDWordAt(const void* buffer, std::size_t offset);
std::int16_t GetWordAt(const void* buffer, std::size_t offset);

// ---- number texts ------------------------------------------------------------
std::string Trim(std::string_view text);

// Lenient hexadecimal: one trailing "H" allowed, no prefix; any other
// character, or an empty text, gives 0. Wraps at 32 bits.
std::int32_t HexStrToInt(std::string_view text);
// The trimmed text is a signed decimal that fits in 32 bits.
bool IsIntegerText(std::string_view text);
// The number syntax of address, length and value fields: a leading decimal
// digit, then 0x.. or ..H hexadecimal, ..B binary, ..D or plain decimal.
// Hexadecimal and binary wrap at 32 bits; a decimal out of range fails.
// value is meaningful only after a true result.
bool StrToValue(std::string_view text, std::uint32_t& value);
// mode 0: signed decimal. mode 1: at least `digits` upper-case hexadecimal
// digits, style 0 "0FFH" (a "0" before a leading A-F), 1 "0x00FF", 2 bare
// "00FF". Any other mode or style gives "".
std::string ValueToText(std::int32_t value, int mode, int style, int digits);
std::string IntToHexText(std::int32_t value, int style, int digits);
// A run time given as microseconds and quarter microseconds (0-3):
// "1.000001S", "1.001mS", "1000.25uS".
std::string FormatRunTime(std::int32_t microseconds, int quarter);

// ---- padding -------------------------------------------------------------------
// Trim, then cut to width or pad with fill to width (left-justified for
// PadStringRight, right-justified for PadStringLeft). An empty trimmed text
// gives "". A cut never splits a two-byte character; the byte it frees is
// filled.
std::string PadStringRight(char fill, std::string_view text, int width);
std::string PadStringLeft(char fill, std::string_view text, int width);

// ---- comma fields ----------------------------------------------------------------
// Field `index` (from 0) with blanks around it removed; an index beyond the
// last field gives the last field.
std::string GetCommaField(std::string_view text, int index);
bool GetCommaFieldValue(std::string_view text, int index, std::uint32_t& value);
// Exactly "T"/"TRUE" → 1 and "F"/"FALSE" → 0; anything else fails and leaves flag alone.
bool StrToBoolean(std::string_view text, std::uint8_t& flag);
bool GetCommaFieldBoolean(std::string_view text, int index, std::uint8_t& flag);

// The first four fields of a breakpoint file value: state, then three numbers
// (bank, code address, group flags as the project writes them).
struct BreakPointValue {
    std::uint8_t enabled = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
};
// True only when all four fields parse; a failure stops at that field.
bool ParseBreakPointValue(std::string_view text, BreakPointValue& record);

// ---- windows and files --------------------------------------------------------------
struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
struct WindowPoint {
    int x = 0, y = 0;
};
// The top-left point that centres a width x height rectangle on rect
// (halves rounded toward zero).
WindowPoint GetCentrePosition(const WindowRect& rect, int width, int height);

// 1 for the old direct-port-access family, 2 for the family where every
// parallel port access goes through the port library. This system always
// reports 2: its port I/O goes through Pinwire.
int GetPlatform();

// "1" for 378H, "2" for 278H, "3" for any other base port.
std::string GetLptNumberText(int basePort);

// Scaffold's checks.
bool IsFloatText(std::string_view text);
bool IsAsmIdentifier(std::string_view text);
bool IsCIdentifier(std::string_view text);
// Libraries here carry no version resource: always "" (the file is not read).
std::string GetFileVersionText(std::string_view path);

// ---- the driver's stored settings value ------------------------------------------------
// Key of the driver's binary values in the registry store.
inline constexpr const char* kDriveSettingKey = "Software\\Tarvos\\Kivora\\V3\\Drive";
// Writes last + 1 bytes of buffer followed by a check byte that makes all
// of them add up to 0 modulo 256. False when the store cannot be written.
bool WriteDriveSetting(std::string_view valueName, const std::uint8_t* buffer, int last);
// Copies the last + 1 data bytes into buffer when the value exists, is exactly
// last + 2 bytes long and adds up to 0; otherwise false and buffer untouched.
bool ReadDriveSetting(std::string_view valueName, std::uint8_t* buffer, int last);

} // namespace kiv::plugin
