#pragma once
// Conversions between the texts of the system's INI files and typed values,
// and the parser of 8051-style number literals that every number field uses.
// Numbers are 32 bits, as in the stored files.
#include "platform/core/RadixNumber.h"

#include <cstdint>
#include <string>

// Radix codes of LongtoString, WriteLong/WriteInt and IsConstantData.
enum : unsigned char { KIV_RADIX_BIN = 0, KIV_RADIX_DEC = 1, KIV_RADIX_HEX = 2, KIV_RADIX_OCT = 3 };

// "T"/"TRUE" -> 1 and "F"/"FALSE" -> 0 in any case, else a number (non-zero
// -> 1). Returns 0, out untouched, when the text is none of these.
int StringtoBool(const std::string& text, int& out);
// Any literal form, decimal by default. Returns 0, out untouched, when invalid.
int StringtoLong(const std::string& text, std::int32_t& out);
int StringtoRealString(const std::string& text, std::string& out);
std::string BooltoString(int value);
// Binary: the low four bits as four digits and "B"; hexadecimal "0X%X";
// octal "%oO"; any other radix decimal.
std::string LongtoString(std::int32_t value, unsigned char radix);
std::string RealStringtoString(const std::string& text);

// Parses a number literal: an optional sign, "0X" prefix or a radix suffix
// B, D, H or O (a suffix wins over defaultRadix: 0 binary, 2 hexadecimal,
// 3 octal, else decimal), a decimal point for a single-precision value (its
// bit pattern is the value). The whole text counts, however long. On success
// text becomes "0X%04X" of the low 16 bits and 1 is returned; an empty text is
// valid and changes nothing; otherwise 0 and value untouched.
int IsConstantData(std::string& text, std::uint32_t& value, unsigned char defaultRadix);

// The scanning rules of IsConstantData.
kiv::RadixRules ConstantDataRules(unsigned char defaultRadix);
