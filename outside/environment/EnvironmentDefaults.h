#pragma once
// First-start settings: the values the options pages call their defaults,
// the built-in keyword tables and a work directory under the home folder.
#include <array>
#include <string_view>

#include "abi/GlobalData.h"

namespace kiv::env {

// The built-in words, each table sorted byte-wise as the editor's binary
// search expects.
inline constexpr std::array<std::string_view, 91> kDefaultAsmKeywords = {
    "ACALL",  "ADD",  "ADDC",  "AJMP",   "AND",  "ANL",   "BIT",  "BSEG",  "CALL",  "CJNE",  "CLR",
    "CODE",   "CPL",  "CSEG",  "DA",     "DATA", "DB",    "DBIT", "DEC",   "DIV",   "DJNZ",  "DS",
    "DSEG",   "DW",   "ELSE",  "ELSEIF", "END",  "ENDIF", "ENDM", "EQ",    "EQU",   "EXTRN", "GE",
    "GT",     "HIGH", "IDATA", "IF",     "INC",  "ISEG",  "JB",   "JBC",   "JC",    "JMP",   "JNB",
    "JNC",    "JNZ",  "JZ",    "LCALL",  "LE",   "LJMP",  "LOW",  "LT",    "MACRO", "MOD",   "MOV",
    "MOVC",   "MOVX", "MUL",   "NAME",   "NE",   "NOP",   "NOT",  "OR",    "ORG",   "ORL",   "POP",
    "PUBLIC", "PUSH", "RESET", "RET",    "RETI", "RL",    "RLC",  "RR",    "RRC",   "RSEG",  "SEGMENT",
    "SET",    "SETB", "SHL",   "SHR",    "SJMP", "SUBB",  "SWAP", "USING", "XCH",   "XCHD",  "XDATA",
    "XOR",    "XRL",  "XSEG"};

inline constexpr std::array<std::string_view, 55> kDefaultCKeywords = {
    "alien",  "asm",      "auto",      "bdata",    "bit",       "break",  "case",    "cdecl",
    "char",   "code",     "compact",   "const",    "continue",  "data",   "default", "do",
    "double", "else",     "enum",      "extern",   "far",       "float",  "for",     "goto",
    "huge",   "idata",    "if",        "int",      "interrupt", "large",  "long",    "near",
    "pascal", "pdata",    "reentrant", "register", "return",    "sbit",   "sfr",     "sfr16",
    "short",  "signed",   "sizeof",    "small",    "static",    "struct", "switch",  "typedef",
    "union",  "unsigned", "using",     "void",     "volatile",  "while",  "xdata"};

inline constexpr std::array<std::string_view, 9> kDefaultPreKeywords = {
    "define", "else", "endif", "if", "ifdef", "ifndef", "include", "pragma", "undef"};

namespace detail {
template <std::size_t N> constexpr bool SortedByBytes(const std::array<std::string_view, N>& a) {
    for (std::size_t i = 1; i < N; ++i)
        if (!(a[i - 1] < a[i])) return false;
    return true;
}

} // namespace detail
static_assert(detail::SortedByBytes(kDefaultAsmKeywords));
static_assert(detail::SortedByBytes(kDefaultCKeywords));
static_assert(detail::SortedByBytes(kDefaultPreKeywords));

// Writes the defaults into every field the environment keeps (the option
// records, _ListTable, _WorkPath, _CompileInfo and szDriverFile). Other
// fields are left alone. Null slots are skipped.
void ApplyDefaults(GLOBALDATA& g);

} // namespace kiv::env
