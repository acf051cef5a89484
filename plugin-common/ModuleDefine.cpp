#include "plugin-common/ModuleDefine.h"

#include <algorithm>

namespace kiv::plugin {

const std::array<std::string_view, 91> kAsmWords = {
    "ACALL", "ADD",    "ADDC", "AJMP", "AND",     "ANL",  "BIT",  "BSEG",   "CALL", "CJNE", "CLR",   "CODE",
    "CPL",   "CSEG",   "DA",   "DATA", "DB",      "DBIT", "DEC",  "DIV",    "DJNZ", "DS",   "DSEG",  "DW",
    "ELSE",  "ELSEIF", "EQ",   "END",  "ENDIF",   "ENDM", "EQU",  "EXTRN",  "GE",   "GT",   "HIGH",  "IDATA",
    "IF",    "INC",    "ISEG", "JB",   "JBC",     "JC",   "JMP",  "JNB",    "JNC",  "JNZ",  "JZ",    "LCALL",
    "LE",    "LJMP",   "LOW",  "LT",   "MACRO",   "MOD",  "MOV",  "MOVC",   "MOVX", "MUL",  "NAME",  "NE",
    "NOT",   "NOP",    "OR",   "ORL",  "ORG",     "POP",  "PUSH", "PUBLIC", "RET",  "RETI", "RESET", "RL",
    "RLC",   "RR",     "RRC",  "RSEG", "SEGMENT", "SET",  "SETB", "SHL",    "SHR",  "SJMP", "SUBB",  "SWAP",
    "USING", "XDATA",  "XOR",  "XCH",  "XCHD",    "XRL",  "XSEG",
};

const std::array<std::string_view, 55> kCWords = {
    "alien",    "asm",    "auto",      "bdata",    "bit",       "break",  "case",    "cdecl",
    "char",     "code",   "compact",   "const",    "continue",  "data",   "default", "do",
    "double",   "else",   "enum",      "extern",   "far",       "float",  "for",     "goto",
    "huge",     "idata",  "if",        "int",      "interrupt", "large",  "long",    "near",
    "pascal",   "pdata",  "reentrant", "register", "return",    "sbit",   "sfr",     "sfr16",
    "short",    "signed", "sizeof",    "small",    "static",    "struct", "switch",  "typedef",
    "unsigned", "union",  "using",     "void",     "volatile",  "while",  "xdata",
};

const std::array<std::string_view, 9> kPreprocessorWords = {
    "define", "else", "endif", "if", "ifdef", "ifndef", "include", "pragma", "undef",
};

template <std::size_t N>
static bool Contains(const std::array<std::string_view, N>& table, std::string_view text) {
    return std::find(table.begin(), table.end(), text) != table.end();
}

bool IsAsmWord(std::string_view text) {
    return Contains(kAsmWords, text);
}
bool IsCWord(std::string_view text) {
    return Contains(kCWords, text);
}
bool IsPreprocessorWord(std::string_view text) {
    return Contains(kPreprocessorWords, text);
}

} // namespace kiv::plugin
