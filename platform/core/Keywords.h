#pragma once
// The built-in keyword tables of the editor, the option pages and the
// plug-ins: 91 assembler words, 55 C words and 9 preprocessor directives
// (without the '#'). A first start stores them; membership tests are exact
// and case-sensitive.
#include <algorithm>
#include <array>
#include <string_view>

namespace kiv {

// The built-in words, each table sorted byte-wise as the editor's binary
// search expects.
inline constexpr std::array<std::string_view, 91> kAsmKeywords = {
    "ACALL",  "ADD",  "ADDC",  "AJMP",   "AND",  "ANL",   "BIT",  "BSEG",  "CALL",  "CJNE",  "CLR",
    "CODE",   "CPL",  "CSEG",  "DA",     "DATA", "DB",    "DBIT", "DEC",   "DIV",   "DJNZ",  "DS",
    "DSEG",   "DW",   "ELSE",  "ELSEIF", "END",  "ENDIF", "ENDM", "EQ",    "EQU",   "EXTRN", "GE",
    "GT",     "HIGH", "IDATA", "IF",     "INC",  "ISEG",  "JB",   "JBC",   "JC",    "JMP",   "JNB",
    "JNC",    "JNZ",  "JZ",    "LCALL",  "LE",   "LJMP",  "LOW",  "LT",    "MACRO", "MOD",   "MOV",
    "MOVC",   "MOVX", "MUL",   "NAME",   "NE",   "NOP",   "NOT",  "OR",    "ORG",   "ORL",   "POP",
    "PUBLIC", "PUSH", "RESET", "RET",    "RETI", "RL",    "RLC",  "RR",    "RRC",   "RSEG",  "SEGMENT",
    "SET",    "SETB", "SHL",   "SHR",    "SJMP", "SUBB",  "SWAP", "USING", "XCH",   "XCHD",  "XDATA",
    "XOR",    "XRL",  "XSEG"};

inline constexpr std::array<std::string_view, 55> kCKeywords = {
    "alien",  "asm",      "auto",      "bdata",    "bit",       "break",  "case",    "cdecl",
    "char",   "code",     "compact",   "const",    "continue",  "data",   "default", "do",
    "double", "else",     "enum",      "extern",   "far",       "float",  "for",     "goto",
    "huge",   "idata",    "if",        "int",      "interrupt", "large",  "long",    "near",
    "pascal", "pdata",    "reentrant", "register", "return",    "sbit",   "sfr",     "sfr16",
    "short",  "signed",   "sizeof",    "small",    "static",    "struct", "switch",  "typedef",
    "union",  "unsigned", "using",     "void",     "volatile",  "while",  "xdata"};

inline constexpr std::array<std::string_view, 9> kPreprocessorKeywords = {
    "define", "else", "endif", "if", "ifdef", "ifndef", "include", "pragma", "undef"};

namespace detail {
template <std::size_t N> constexpr bool SortedByBytes(const std::array<std::string_view, N>& a) {
    for (std::size_t i = 1; i < N; ++i)
        if (!(a[i - 1] < a[i])) return false;
    return true;
}

} // namespace detail
static_assert(detail::SortedByBytes(kAsmKeywords));
static_assert(detail::SortedByBytes(kCKeywords));
static_assert(detail::SortedByBytes(kPreprocessorKeywords));

template <std::size_t N>
constexpr bool IsKeywordOf(const std::array<std::string_view, N>& table, std::string_view word) {
    return std::binary_search(table.begin(), table.end(), word);
}

} // namespace kiv
